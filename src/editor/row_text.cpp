#include "editor/row_text.h"

#include <QtCore/qstringalgorithms.h>

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

struct DecodedEntry {
    quint64 id = 0;
    quint64 used = 0;
    QString text;
};

// The widened copies of the Latin-1 blocks read last (one set per thread, as the store is
// read by the thread that owns it).
struct DecodedCache {
    DecodedEntry entries[TRowText::kDecodedBlocks];
    int last = 0;
    quint64 nextId = 0;
    quint64 tick = 0;
    qint64 widenings = 0;
};

DecodedCache& Cache()
{
    // Never destroyed: a store that outlives the thread's locals (a static one at exit) still
    // drops its entries here.
    thread_local DecodedCache* cache = new DecodedCache;
    return *cache;
}

// Writes the characters of S as bytes to Dst; false when one of them is U+0100 or above (what
// was written then is of no use).
bool NarrowChecked(QStringView s, char* dst)
{
    const char16_t* src = s.utf16();
    const qsizetype n = s.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    __m128i seen = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
        seen = _mm_or_si128(seen, _mm_or_si128(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
    }
    const __m128i high = _mm_and_si128(seen, _mm_set1_epi16(short(0xFF00)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    char16_t tail = 0;
    for (; i < n; ++i) {
        tail |= src[i];
        dst[i] = char(uchar(src[i]));
    }
    return tail < 0x100;
}

// Characters below U+0100 as bytes (the caller has checked that they all are).
void Narrow(QStringView s, char* dst) { NarrowChecked(s, dst); }

// Latin-1 bytes into Out as UTF-16, in Out's own buffer when it is large enough and not
// shared (a cache entry takes the place of another one without a new allocation).
void Widened(QByteArrayView bytes, QString& out)
{
    const qsizetype n = bytes.size();
    if (out.isDetached() && out.capacity() >= n && out.capacity() <= 2 * n + 64)
        out.resize(n);
    else
        out = QString(n, Qt::Uninitialized);
    const uchar* src = reinterpret_cast<const uchar*>(bytes.data());
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(a, zero));
    }
#endif
    for (; i < n; ++i)
        dst[i] = src[i];
}

QByteArray Narrowed(QStringView s)
{
    QByteArray bytes(s.size(), Qt::Uninitialized);
    Narrow(s, bytes.data());
    return bytes;
}

} // namespace

TRowText::TRowText(TRowText&& other) noexcept
    : m_latin1(std::move(other.m_latin1)), m_utf16(std::move(other.m_utf16)), m_wide(other.m_wide),
      m_id(std::exchange(other.m_id, 0))
{
    other.m_wide = false;
}

TRowText& TRowText::operator=(TRowText&& other) noexcept
{
    if (this != &other) {
        DropCached();
        m_latin1 = std::move(other.m_latin1);
        m_utf16 = std::move(other.m_utf16);
        m_wide = std::exchange(other.m_wide, false);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

TRowText::~TRowText() { DropCached(); }

TRowText TRowText::FromPieces(const std::vector<QStringView>& pieces, qsizetype length)
{
    TRowText t;
    // Narrowed and checked in one pass; the first piece with a character above U+00FF stops it.
    t.m_latin1 = QByteArray(length, Qt::Uninitialized);
    char* dst = t.m_latin1.data();
    bool latin1 = true;
    for (QStringView p : pieces) {
        if (!NarrowChecked(p, dst)) {
            latin1 = false;
            break;
        }
        dst += p.size();
    }
    if (latin1)
        return t;
    t.m_latin1 = QByteArray();
    t.m_wide = true;
    t.m_utf16 = QString(length, Qt::Uninitialized);
    QChar* out = t.m_utf16.data();
    for (QStringView p : pieces) {
        std::copy(p.begin(), p.end(), out);
        out += p.size();
    }
    return t;
}

QString* TRowText::Cached() const
{
    if (m_id == 0)
        return nullptr;
    DecodedCache& c = Cache();
    if (c.entries[c.last].id == m_id)
        return &c.entries[c.last].text;
    for (int i = 0; i < kDecodedBlocks; ++i)
        if (c.entries[i].id == m_id) {
            c.last = i;
            c.entries[i].used = ++c.tick;
            return &c.entries[i].text;
        }
    return nullptr;
}

void TRowText::DropCached() const
{
    if (m_id == 0)
        return;
    DecodedCache& c = Cache();
    for (DecodedEntry& e : c.entries)
        if (e.id == m_id) {
            e.id = 0;
            e.text = QString();
        }
    m_id = 0;
}

QStringView TRowText::Whole() const
{
    if (m_wide)
        return m_utf16;
    if (QString* cached = Cached())
        return *cached;
    DecodedCache& c = Cache();
    int slot = 0;
    for (int i = 1; i < kDecodedBlocks; ++i)
        if (c.entries[i].used < c.entries[slot].used)
            slot = i;
    if (m_id == 0)
        m_id = ++c.nextId;
    DecodedEntry& e = c.entries[slot];
    e.id = m_id;
    e.used = ++c.tick;
    Widened(m_latin1, e.text);
    c.last = slot;
    ++c.widenings;
    return e.text;
}

void TRowText::AppendTo(QString& out, qsizetype pos, qsizetype length) const
{
    if (m_wide)
        out.append(m_utf16.constData() + pos, length);
    else
        out.append(QLatin1StringView(m_latin1.constData() + pos, length));
}

void TRowText::Widen()
{
    if (m_wide)
        return;
    if (QString* cached = Cached())
        m_utf16 = std::move(*cached);
    else
        m_utf16 = QString::fromLatin1(m_latin1);
    DropCached();
    m_latin1 = QByteArray();
    m_wide = true;
}

void TRowText::replace(qsizetype pos, qsizetype length, QStringView s)
{
    if (!m_wide && !QtPrivate::isLatin1(s))
        Widen();
    if (m_wide) {
        m_utf16.replace(pos, length, s.data(), s.size());
        return;
    }
    if (s.isEmpty())
        m_latin1.remove(pos, length);
    else
        m_latin1.replace(pos, length, Narrowed(s));
    if (QString* cached = Cached())
        cached->replace(pos, length, s.data(), s.size());
}

TRowText TRowText::mid(qsizetype pos, qsizetype length) const
{
    TRowText t;
    if (!m_wide) {
        t.m_latin1 = m_latin1.mid(pos, length);
        return t;
    }
    const QStringView part = QStringView(m_utf16).mid(pos, length);
    if (QtPrivate::isLatin1(part)) {
        t.m_latin1 = Narrowed(part);
    } else {
        t.m_wide = true;
        t.m_utf16 = part.toString();
    }
    return t;
}

void TRowText::truncate(qsizetype pos)
{
    if (m_wide) {
        m_utf16.truncate(pos);
        return;
    }
    m_latin1.truncate(pos);
    if (QString* cached = Cached())
        cached->truncate(pos);
}

void TRowText::squeeze()
{
    // A block that lost its last character above U+0100 goes back to one byte a character.
    if (m_wide && QtPrivate::isLatin1(QStringView(m_utf16))) {
        m_latin1 = Narrowed(m_utf16);
        m_utf16 = QString();
        m_wide = false;
        return;
    }
    if (m_wide)
        m_utf16.squeeze();
    else
        m_latin1.squeeze();
}

qsizetype TRowText::BytesHeld() const
{
    return m_wide ? m_utf16.capacity() * qsizetype(sizeof(QChar)) : m_latin1.capacity();
}

qsizetype TRowText::DecodedBytesHeld()
{
    qsizetype n = 0;
    for (const DecodedEntry& e : Cache().entries)
        n += e.text.capacity() * qsizetype(sizeof(QChar));
    return n;
}

qint64 TRowText::Widenings() { return Cache().widenings; }

} // namespace qv
