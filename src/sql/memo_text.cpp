#include "sql/memo_text.h"

#include "services/object_types.h"
#include "services/textfiles.h"
#include "editor/editor_strings.h"
#include "editor/undo.h"
#include "platform/exceptions.h"
#include "platform/file_pieces.h"
#include "platform/textcodec.h"

#include <QFile>

#include <cstring>

namespace qv {

int StrByteLength(const QString& text, int tabSpaceCount)
{
    int width = 0;
    // Code points, so a surrogate pair counts once. Only ASCII is one byte in both CP932 and
    // UTF-8: half-width katakana are one byte in CP932 but three in UTF-8.
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\t')
            width += tabSpaceCount;
        else
            width += c < 0x80 ? 1 : 2;
    }
    return width;
}

QString MemoDefaultFileName(int objType, const QString& schema, const QString& name)
{
    bool named = false, withSchema = true;
    switch (objType) {
    case ObjType::OwnUser:
    case ObjType::Role:
    case ObjType::FileGroup:
        named = true;
        withSchema = false;
        break;
    case ObjType::Table:
    case ObjType::Index:
    case ObjType::View:
    case ObjType::Trigger:
    case ObjType::Sequence:
    case ObjType::Synonym:
    case ObjType::Constraint:
        named = true;
        break;
    default:
        named = ObjType::IsStoredProgram(objType);
        break;
    }
    if (!named || name.isEmpty())
        return QStringLiteral("Script.sql");
    const QString base = withSchema && !schema.isEmpty() ? schema + QLatin1Char('.') + name : name;
    // Object names may hold "/" and other characters a file name cannot.
    return SafeFileName(base + QStringLiteral(".sql"));
}

int PaletteShowWidth(int rememberedWidth, int frameWidth)
{
    if (rememberedWidth < 100 || rememberedWidth > frameWidth)
        return kPaletteDefaultWidth;
    return rememberedWidth;
}

bool EditorTextEmpty(const TEditorStrings& lines)
{
    // A text that joins to nothing: no rows, or one empty row without a line break.
    const TEditorScreenStrings& st = lines.Store();
    const int n = st.Count();
    return n == 0 || (n == 1 && st.RowLength(0) == 0 && st.GetRows(0) != raCrlf);
}

bool EditorTextIsOneBreak(const TEditorStrings& lines)
{
    const TEditorScreenStrings& st = lines.Store();
    return st.Count() == 1 && st.RowLength(0) == 0 && st.GetRows(0) == raCrlf;
}

const TextEncoding& FileEncoding(QByteArrayView head, const TextEncoding& configured)
{
    for (const auto kind : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        const TextEncoding& e = TextEncoding::get(kind);
        if (head.startsWith(e.preamble()))
            return e;
    }
    return configured;
}

namespace {

// The first bytes of a file, where a byte-order mark stands.
QByteArray fileHead(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("ファイル \"%1\" を開けません。%2").arg(fileName, file.errorString()));
    return file.read(4);
}

} // namespace

namespace {
qint64 g_lossyCheckDecoded = 0;
}

qint64 LossyCheckDecodedBytes() { return g_lossyCheckDecoded; }

qsizetype FirstLossyLine(const QString& fileName, const TextEncoding& encoding)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("ファイル \"%1\" を開けません。%2").arg(fileName, file.errorString()));
    const bool wide = encoding.kind() == TextEncoding::Utf16LE || encoding.kind() == TextEncoding::Utf16BE;
    const int unit = wide ? 2 : 1;
    // Where a line ends (just after its line feed) and whether a unit is a NUL, in the encoding's units.
    const auto isUnit = [&](QByteArrayView b, qsizetype i, char c) {
        if (!wide)
            return b[i] == c;
        return encoding.kind() == TextEncoding::Utf16LE ? (b[i] == c && b[i + 1] == 0) : (b[i] == 0 && b[i + 1] == c);
    };
    const QByteArray bom = TextEncoding::get(TextEncoding::Utf8).preamble();
    // A piece of whole lines reads whole when it holds no NUL and every byte of it decodes to a
    // character. In UTF-8 and UTF-16 the text must also encode back to the same bytes (UTF-8
    // decoding drops a mark at the start of a piece); CP932 has more than one code for some
    // characters, and a file that holds the other code reads whole all the same.
    const auto whole = [&](QByteArrayView b) {
        if (!wide) {
            if (std::memchr(b.data(), 0, size_t(b.size())))
                return false;
        } else {
            for (qsizetype i = 0; i + unit <= b.size(); i += unit)
                if (isUnit(b, i, '\0'))
                    return false;
        }
        if (b.size() % unit != 0)
            return false;
        // Valid UTF-8 decodes and encodes back byte for byte, except a mark at the start, which
        // decoding drops: checked in place, without a decoded copy of the piece.
        if (encoding.kind() == TextEncoding::Utf8 && b.isValidUtf8() && !b.startsWith(bom))
            return true;
        g_lossyCheckDecoded += b.size();
        const QString text = encoding.decode(b);
        // A byte that decodes to no character reads as U+FFFD, which SHIFT-JIS has no code for.
        // UTF-7 spells one text in more than one way: there too only a replaced byte counts.
        if (encoding.kind() == TextEncoding::Ansi || encoding.kind() == TextEncoding::Utf7)
            return !text.contains(QChar(0xFFFD));
        return encoding.encode(text) == b;
    };
    constexpr qsizetype kPiece = 1024 * 1024;
    qsizetype linesBefore = 0;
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
        // The piece up to its last line end (all of it at the end of the file).
        qsizetype cut = last ? rest.size() : reader.LastLineEnd(unit, encoding.kind() == TextEncoding::Utf16BE);
        // A line longer than a piece is checked piece by piece, each cut after a character.
        if (cut == 0 && rest.size() >= kPiece && encoding.kind() != TextEncoding::Utf7)
            cut = reader.LastCharacterEnd(unit, encoding.kind() == TextEncoding::Utf16BE);
        const QByteArrayView piece = rest.first(cut);
        if (!whole(piece)) {
            // Line by line through the piece for the first line that does not read whole.
            qsizetype start = 0, line = linesBefore;
            for (qsizetype i = 0; i < piece.size(); i += unit) {
                const bool end = i + unit >= piece.size() || (i + unit <= piece.size() && isUnit(piece, i, '\n'));
                if (!end)
                    continue;
                ++line;
                if (!whole(piece.sliced(start, std::min(piece.size(), i + unit) - start)))
                    return line;
                start = i + unit;
            }
            return line + 1; // a dangling odd byte after the last whole unit
        }
        if (!wide) {
            for (const char* p = piece.data(), *e = p + piece.size();
                 (p = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)))) != nullptr; ++p)
                ++linesBefore;
        } else {
            for (qsizetype i = 0; i + unit <= piece.size(); i += unit)
                if (isUnit(piece, i, '\n'))
                    ++linesBefore;
        }
        reader.Take(cut);
        if (last)
            return 0;
    }
}

FilesLoaded LoadFilesIntoLines(TEditorStrings& lines, const QStringList& fileNames, const TextEncoding& encoding,
                               bool* replaced)
{
    if (replaced)
        *replaced = false;
    FilesLoaded loaded;
    // Each file's encoding and the first line it cannot read whole, before anything is loaded.
    QList<const TextEncoding*> encodings;
    for (const QString& name : fileNames) {
        const QByteArray head = fileHead(name);
        const TextEncoding& e = FileEncoding(head, encoding);
        if (encodings.isEmpty()) {
            loaded.encoding = &e;
            loaded.mark = !e.preamble().isEmpty() && head.startsWith(e.preamble());
        }
        encodings << &e;
        if (loaded.lossyFile.isEmpty()) {
            if (const qsizetype line = FirstLossyLine(name, e); line > 0) {
                loaded.lossyFile = name;
                loaded.lossyEncoding = &e;
                loaded.lossyLine = line;
            }
        }
    }
    TEditorScreenStrings& st = lines.Store();
    // Every line of a file ends with a line break, the last one too: its last row is marked
    // so, without a copy of the row (a one-line file is one row).
    auto endWithBreak = [&] {
        const int n = st.Count();
        if (n > 0 && st.GetRows(n - 1) != raCrlf)
            st.SetRows(n - 1, raCrlf);
    };
    lines.BeginUpdate();
    if (replaced)
        *replaced = true;
    try {
        if (fileNames.isEmpty())
            lines.Clear();
        for (qsizetype i = 0; i < fileNames.size(); ++i) {
            if (i == 0) {
                // The first file streams straight into the editor's rows.
                lines.LoadFromFile(fileNames[i], encodings[i]);
                endWithBreak();
                continue;
            }
            TEditorStrings file;
            file.LoadFromFile(fileNames[i], encodings[i]);
            if (file.Count() == 0)
                continue;
            QString text = file.GetTextStr();
            if (!text.endsWith(QLatin1String("\r\n")))
                text += QStringLiteral("\r\n");
            st.ReplaceRows(st.Count(), 0, text);
        }
    } catch (...) {
        st.UndoObj().Clear();
        lines.EndUpdate();
        throw;
    }
    st.UndoObj().Clear();
    lines.EndUpdate();
    return loaded;
}

} // namespace qv
