#include "platform/textcodec.h"

#include "platform/exceptions.h"
#include "platform/file_pieces.h"
#include "platform/file_write.h"
#include "platform/system_error.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace qv {

namespace {

const char* hostUtf16()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

const char* iconvName(TextEncoding::Kind kind)
{
    return kind == TextEncoding::Utf7 ? "UTF-7" : "CP932";
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Output buffer that grows as iconv fills it.
class OutBuffer {
public:
    explicit OutBuffer(qsizetype initial) { m_data.resize(std::max<qsizetype>(initial, 64)); }
    char** cursor() { return &m_out; }
    size_t* left() { return &m_left; }
    void begin()
    {
        m_out = m_data.data();
        m_left = size_t(m_data.size());
    }
    void grow()
    {
        const qsizetype used = m_out - m_data.data();
        m_data.resize(m_data.size() * 2);
        m_out = m_data.data() + used;
        m_left = size_t(m_data.size() - used);
    }
    void append(const char* bytes, qsizetype n)
    {
        while (m_left < size_t(n))
            grow();
        memcpy(m_out, bytes, size_t(n));
        m_out += n;
        m_left -= size_t(n);
    }
    QByteArray take()
    {
        m_data.resize(m_out - m_data.data());
        return std::move(m_data);
    }

private:
    QByteArray m_data;
    char* m_out = nullptr;
    size_t m_left = 0;
};

// Flushes the shift state (UTF-7 closes an open base64 run).
void flushState(iconv_t cd, OutBuffer& out)
{
    while (iconv(cd, nullptr, nullptr, out.cursor(), out.left()) == size_t(-1) && errno == E2BIG)
        out.grow();
}

// The converter's own bytes: a character it cannot write becomes "?" (one it writes as another
// character is the caller's to find).
QByteArray encodeIconv(TextEncoding::Kind kind, QStringView text)
{
    Iconv cd(iconvName(kind), hostUtf16());
    if (!cd.valid() || text.isEmpty())
        return {};
    OutBuffer out(text.size() * 2 + 16);
    out.begin();
    const char16_t* units = text.utf16();
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        char* in = const_cast<char*>(reinterpret_cast<const char*>(units + pos));
        size_t inLeft = size_t(n - pos) * 2;
        const size_t before = inLeft;
        const size_t r = iconv(cd.handle(), &in, &inLeft, out.cursor(), out.left());
        pos += qsizetype(before - inLeft) / 2;
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.grow();
            continue;
        }
        // A character the code page cannot hold, or a lone surrogate: one "?".
        flushState(cd.handle(), out);
        out.append("?", 1);
        const bool pair = QChar::isHighSurrogate(units[pos]) && pos + 1 < n
                          && QChar::isLowSurrogate(units[pos + 1]);
        pos += pair ? 2 : 1;
    }
    flushState(cd.handle(), out);
    return out.take();
}

QString decodeIconv(TextEncoding::Kind kind, QByteArrayView bytes)
{
    Iconv cd(hostUtf16(), iconvName(kind));
    if (!cd.valid() || bytes.isEmpty())
        return {};
    OutBuffer out(bytes.size() * 2 + 16);
    out.begin();
    const qsizetype n = bytes.size();
    qsizetype pos = 0;
    static const char16_t replacement = 0xFFFD;
    while (pos < n) {
        char* in = const_cast<char*>(bytes.data() + pos);
        size_t inLeft = size_t(n - pos);
        const size_t before = inLeft;
        const size_t r = iconv(cd.handle(), &in, &inLeft, out.cursor(), out.left());
        pos += qsizetype(before - inLeft);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.grow();
            continue;
        }
        // Invalid or truncated sequence: one replacement character per bad byte.
        iconv(cd.handle(), nullptr, nullptr, nullptr, nullptr);
        out.append(reinterpret_cast<const char*>(&replacement), 2);
        ++pos;
    }
    flushState(cd.handle(), out);
    const QByteArray raw = out.take();
    return QString(reinterpret_cast<const QChar*>(raw.constData()), raw.size() / 2);
}

// The first unit at which back differs from text, -1 when they are the same; a difference in
// the second half of a surrogate pair is the pair's.
qsizetype firstDifference(QStringView text, QStringView back)
{
    const auto [a, b] = std::mismatch(text.begin(), text.end(), back.begin(), back.end());
    if (a == text.end() && b == back.end())
        return -1;
    qsizetype at = std::min<qsizetype>(a - text.begin(), text.size() - 1);
    if (at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
        --at;
    return at;
}

// A code page holds a character only when the character reads back as itself: its converter
// writes some characters it has no place for as others without failing (U+301C as U+FF5E, U+00A5
// as a backslash). One conversion back of the whole text tells whether every character does.
bool readsBack(TextEncoding::Kind kind, QStringView text, const QByteArray& bytes)
{
    return decodeIconv(kind, bytes) == text;
}

// The bytes of text in the code page with "?" for each character that does not read back as
// itself; first, when given, receives the position of the first of them (-1 when there is none).
// Only a text that does not read back whole is looked at piece by piece, and only the pieces that
// do not read back character by character.
QByteArray encodeHeld(TextEncoding::Kind kind, QStringView text, qsizetype* first)
{
    if (first)
        *first = -1;
    QByteArray bytes = encodeIconv(kind, text);
    const QString back = decodeIconv(kind, bytes);
    const qsizetype at = firstDifference(text, back);
    if (at < 0)
        return bytes;
    if (first)
        *first = at;
    constexpr qsizetype kPiece = 256;
    QString held = text.first(at).toString();
    held.reserve(text.size());
    qsizetype pos = at;
    while (pos < text.size()) {
        // A piece ends after a line feed or at its length, never inside a surrogate pair.
        qsizetype end = pos;
        while (end < text.size() && end - pos < kPiece && text[end] != u'\n')
            ++end;
        if (end < text.size() && text[end] == u'\n')
            ++end;
        else if (end < text.size() && text[end].isLowSurrogate() && end > pos && text[end - 1].isHighSurrogate())
            ++end;
        const QStringView piece = text.sliced(pos, end - pos);
        if (readsBack(kind, piece, encodeIconv(kind, piece))) {
            held += piece;
        } else {
            for (qsizetype i = 0; i < piece.size();) {
                const bool pair = piece[i].isHighSurrogate() && i + 1 < piece.size() && piece[i + 1].isLowSurrogate();
                const QStringView c = piece.sliced(i, pair ? 2 : 1);
                if (c[0].unicode() < 0x80 || readsBack(kind, c, encodeIconv(kind, c)))
                    held += c;
                else
                    held += u'?';
                i += c.size();
            }
        }
        pos = end;
    }
    return encodeIconv(kind, held);
}

QByteArray encodeUtf16(QStringView text, bool bigEndian)
{
    QByteArray out;
    out.resize(text.size() * 2);
    char* p = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (bigEndian)
            qToBigEndian<quint16>(u, p);
        else
            qToLittleEndian<quint16>(u, p);
        p += 2;
    }
    return out;
}

void decodeUtf16Into(QByteArrayView bytes, bool bigEndian, QString& out)
{
    const qsizetype units = bytes.size() / 2;
    out.resize(units + (bytes.size() % 2));
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const uchar* s = reinterpret_cast<const uchar*>(bytes.data());
    for (qsizetype i = 0; i < units; ++i)
        d[i] = bigEndian ? qFromBigEndian<quint16>(s + 2 * i) : qFromLittleEndian<quint16>(s + 2 * i);
    if (bytes.size() % 2)
        d[units] = 0xFFFD; // a dangling odd byte
}

QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    QString out;
    decodeUtf16Into(bytes, bigEndian, out);
    return out;
}

} // namespace

const TextEncoding& TextEncoding::get(Kind kind)
{
    static const TextEncoding encodings[] = {TextEncoding(Ansi), TextEncoding(Utf7),
                                             TextEncoding(Utf8), TextEncoding(Utf16LE),
                                             TextEncoding(Utf16BE)};
    return encodings[kind];
}

const TextEncoding& TextEncoding::fromOption(int value)
{
    if (value < Ansi || value > Utf16BE)
        return get(Ansi);
    return get(Kind(value));
}

QStringList TextEncoding::optionNames()
{
    QStringList names;
    for (int k = Ansi; k <= Utf16BE; ++k)
        names << get(Kind(k)).displayName();
    return names;
}

QString TextEncoding::displayName() const
{
    switch (m_kind) {
    case Ansi: return QStringLiteral("SHIFT-JIS");
    case Utf7: return QStringLiteral("UTF-7");
    case Utf8: return QStringLiteral("UTF-8");
    case Utf16LE: return QStringLiteral("UTF-16 (LE)");
    case Utf16BE: return QStringLiteral("UTF-16 (BE)");
    }
    return {};
}

QByteArray TextEncoding::preamble() const
{
    switch (m_kind) {
    case Utf8: return QByteArray("\xEF\xBB\xBF", 3);
    case Utf16LE: return QByteArray("\xFF\xFE", 2);
    case Utf16BE: return QByteArray("\xFE\xFF", 2);
    default: return {};
    }
}

QByteArray TextEncoding::encode(QStringView text) const
{
    switch (m_kind) {
    case Utf8: return text.toUtf8();
    case Utf16LE: return encodeUtf16(text, false);
    case Utf16BE: return encodeUtf16(text, true);
    default: return encodeHeld(m_kind, text, nullptr);
    }
}

QByteArray TextEncoding::encode(QStringView text, qsizetype* firstUnheld) const
{
    if (m_kind != Ansi && m_kind != Utf7) {
        *firstUnheld = -1;
        return encode(text);
    }
    return encodeHeld(m_kind, text, firstUnheld);
}

qsizetype TextEncoding::firstUnheld(QStringView text) const
{
    if (m_kind != Ansi && m_kind != Utf7)
        return -1;
    // Plain ASCII is held by both; only a text with anything else goes through the converter.
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() < 0x80)
        ++i;
    if (i == text.size())
        return -1;
    const QStringView rest = text.sliced(i);
    const qsizetype at = firstDifference(rest, decodeIconv(m_kind, encodeIconv(m_kind, rest)));
    return at < 0 ? -1 : i + at;
}

QString TextEncoding::decode(QByteArrayView bytes) const
{
    switch (m_kind) {
    case Utf8: return QString::fromUtf8(bytes);
    case Utf16LE: return decodeUtf16(bytes, false);
    case Utf16BE: return decodeUtf16(bytes, true);
    default: return decodeIconv(m_kind, bytes);
    }
}

void TextEncoding::decodeInto(QByteArrayView bytes, QString& out) const
{
    switch (m_kind) {
    case Utf8: {
        // Each piece on its own, as QString::fromUtf8 reads it: nothing carried over from an
        // earlier call (a sequence cut at the end is replaced) and a leading mark dropped.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out.resize(decoder.requiredSpace(bytes.size()));
        const QChar* end = decoder.appendToBuffer(out.data(), bytes);
        out.truncate(end - out.constData());
        return;
    }
    case Utf16LE: decodeUtf16Into(bytes, false, out); return;
    case Utf16BE: decodeUtf16Into(bytes, true, out); return;
    default: out = decode(bytes); return;
    }
}

QStringList SplitTextLines(QStringView text)
{
    QStringList lines;
    const qsizetype n = text.size();
    {
        // The list is made as long as it will be first: grown line by line, a list of a million
        // lines is copied again at every growth.
        qsizetype count = 1;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c == u'\n' || (c == u'\r' && (i + 1 >= n || text[i + 1] != u'\n')))
                ++count;
        }
        lines.reserve(count);
    }
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start).toString();
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines << text.mid(start).toString();
    return lines;
}

QString JoinTextLines(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    QString out;
    out.reserve(size);
    for (const QString& l : lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

const TextEncoding& MarkedEncoding(QByteArrayView head, const TextEncoding& chosen)
{
    for (const auto kind : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        const TextEncoding& e = TextEncoding::get(kind);
        if (head.startsWith(e.preamble()))
            return e;
    }
    return chosen;
}

namespace {

QFile& openForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("ファイル \"%1\" を開けません。%2")
                            .arg(file.fileName(), SystemErrorText(file.errorString())));
    return file;
}

QByteArray wholeFile(const QString& fileName)
{
    QFile file(fileName);
    const QByteArray bytes = openForReading(file).readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("ファイル \"%1\" を読み込めません。%2")
                            .arg(fileName, SystemErrorText(file.errorString())));
    return bytes;
}

qint64 g_undecodableCheckDecoded = 0;

// The search for the first line that does not read whole, over pieces of whole lines given in
// order (the last one may end without a line break).
class UndecodableScan {
public:
    explicit UndecodableScan(const TextEncoding& encoding)
        : m_encoding(encoding), m_wide(encoding.kind() == TextEncoding::Utf16LE || encoding.kind() == TextEncoding::Utf16BE)
    {
    }
    int unit() const { return m_wide ? 2 : 1; }
    // The line of piece that does not read whole, counted over every piece so far; 0 when all do.
    qsizetype take(QByteArrayView piece)
    {
        if (!whole(piece)) {
            // Line by line through the piece for the first line that does not read whole.
            const int u = unit();
            qsizetype start = 0, line = m_linesBefore;
            for (qsizetype i = 0; i < piece.size(); i += u) {
                const bool end = i + u >= piece.size() || isUnit(piece, i, '\n');
                if (!end)
                    continue;
                ++line;
                if (!whole(piece.sliced(start, std::min(piece.size(), i + u) - start)))
                    return line;
                start = i + u;
            }
            return line + 1; // a dangling odd byte after the last whole unit
        }
        if (piece.isEmpty()) // an empty view's data may be null, which memchr must not see
            return 0;
        if (!m_wide) {
            for (const char *p = piece.data(), *e = p + piece.size();
                 (p = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)))) != nullptr; ++p)
                ++m_linesBefore;
        } else {
            for (qsizetype i = 0; i + 2 <= piece.size(); i += 2)
                if (isUnit(piece, i, '\n'))
                    ++m_linesBefore;
        }
        return 0;
    }

private:
    // Whether the unit at i is the ASCII character c.
    bool isUnit(QByteArrayView b, qsizetype i, char c) const
    {
        if (!m_wide)
            return b[i] == c;
        if (i + 1 >= b.size())
            return false;
        return m_encoding.kind() == TextEncoding::Utf16LE ? (b[i] == c && b[i + 1] == 0) : (b[i] == 0 && b[i + 1] == c);
    }
    // A piece of whole lines reads whole when it holds no NUL and every byte of it decodes to a
    // character. In UTF-8 and UTF-16 the text must also encode back to the same bytes (UTF-8
    // decoding drops a mark at the start of a piece); CP932 has more than one code for some
    // characters, and a file that holds the other code reads whole all the same.
    bool whole(QByteArrayView b) const
    {
        if (!m_wide) {
            if (!b.isEmpty() && std::memchr(b.data(), 0, size_t(b.size())))
                return false;
        } else {
            for (qsizetype i = 0; i + 2 <= b.size(); i += 2)
                if (isUnit(b, i, '\0'))
                    return false;
        }
        if (b.size() % unit() != 0)
            return false;
        // Valid UTF-8 decodes and encodes back byte for byte, except a mark at the start, which
        // decoding drops: checked in place, without a decoded copy of the piece.
        if (m_encoding.kind() == TextEncoding::Utf8 && b.isValidUtf8() && !b.startsWith(m_encoding.preamble()))
            return true;
        g_undecodableCheckDecoded += b.size();
        const QString text = m_encoding.decode(b);
        // A byte that decodes to no character reads as U+FFFD, which SHIFT-JIS has no code for.
        // UTF-7 spells one text in more than one way: there too only a replaced byte counts.
        if (m_encoding.kind() == TextEncoding::Ansi || m_encoding.kind() == TextEncoding::Utf7)
            return !text.contains(QChar(0xFFFD));
        return m_encoding.encode(text) == b;
    }

    const TextEncoding& m_encoding;
    const bool m_wide;
    qsizetype m_linesBefore = 0;
};

} // namespace

const TextEncoding& FileMarkedEncoding(const QString& fileName, const TextEncoding& chosen, bool* mark)
{
    QFile file(fileName);
    const QByteArray head = openForReading(file).read(4);
    const TextEncoding& encoding = MarkedEncoding(head, chosen);
    if (mark)
        *mark = !encoding.preamble().isEmpty() && head.startsWith(encoding.preamble());
    return encoding;
}

qint64 UndecodableCheckDecodedBytes() { return g_undecodableCheckDecoded; }

qsizetype FirstUndecodableLine(QByteArrayView bytes, const TextEncoding& encoding)
{
    return UndecodableScan(encoding).take(bytes);
}

qsizetype FirstUndecodableLine(const QString& fileName, const TextEncoding& encoding)
{
    QFile file(fileName);
    openForReading(file);
    UndecodableScan scan(encoding);
    const bool wide = scan.unit() == 2;
    constexpr qsizetype kPiece = 1024 * 1024;
    // The bytes read and not yet checked (the end of a line cut by the last read) and the next
    // read, in one buffer kept for the whole file.
    FilePieceReader reader(file, kPiece);
    bool first = true;
    for (;;) {
        const bool more = reader.ReadMore();
        if (first) {
            first = false;
            const QByteArray mark = encoding.preamble();
            if (!mark.isEmpty() && reader.Rest().startsWith(mark))
                reader.Take(mark.size());
        }
        const bool last = !more || reader.AtEnd();
        const QByteArrayView rest = reader.Rest();
        const bool bigEndian = encoding.kind() == TextEncoding::Utf16BE;
        // The piece up to its last line end (all of it at the end of the file).
        qsizetype cut = last ? rest.size() : reader.LastLineEnd(scan.unit(), bigEndian);
        // A line longer than a piece is checked piece by piece, each cut after a character.
        if (cut == 0 && rest.size() >= kPiece && encoding.kind() != TextEncoding::Utf7)
            cut = reader.LastCharacterEnd(wide ? 2 : 1, bigEndian);
        if (const qsizetype line = scan.take(rest.first(cut)); line > 0)
            return line;
        reader.Take(cut);
        if (last)
            return 0;
    }
}

TextFileText DecodeTextFile(QByteArrayView bytes, const TextEncoding& chosen)
{
    TextFileText out;
    out.encoding = &MarkedEncoding(bytes, chosen);
    const QByteArray mark = out.encoding->preamble();
    out.mark = !mark.isEmpty() && bytes.startsWith(mark);
    const QByteArrayView body = out.mark ? bytes.sliced(mark.size()) : bytes;
    out.text = out.encoding->decode(body);
    out.undecodableLine = FirstUndecodableLine(body, *out.encoding);
    return out;
}

TextFileText ReadTextFileText(const QString& fileName, const TextEncoding& chosen)
{
    return DecodeTextFile(wholeFile(fileName), chosen);
}

QString ReadTextFile(const QString& fileName, const TextEncoding& chosen)
{
    const QByteArray bytes = wholeFile(fileName);
    const TextEncoding& encoding = MarkedEncoding(bytes, chosen);
    const QByteArray mark = encoding.preamble();
    return encoding.decode(!mark.isEmpty() && bytes.startsWith(mark) ? QByteArrayView(bytes).sliced(mark.size()) : QByteArrayView(bytes));
}

QStringList ReadTextFileLines(const QString& fileName, const TextEncoding& chosen)
{
    return SplitTextLines(ReadTextFile(fileName, chosen));
}

void WriteTextFile(const QString& fileName, QStringView text, const TextEncoding& encoding,
                   bool withMark)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("ファイル \"%1\" を作成できません。%2")
                            .arg(fileName, SystemErrorText(file.errorString())));
    QByteArray bytes = withMark ? encoding.preamble() : QByteArray();
    bytes += encoding.encode(text);
    const int error = WriteAll(file, bytes);
    if (error != 0 || !file.commit())
        throw Exception(QStringLiteral("ファイル \"%1\" に書き込めません。%2").arg(fileName, WriteErrorText(error, file)));
}

void WriteTextFileLines(const QString& fileName, const QStringList& lines,
                        const TextEncoding& encoding, bool withMark)
{
    WriteTextFile(fileName, JoinTextLines(lines), encoding, withMark);
}

} // namespace qv
