#include "editor/row_text.h"


#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

struct DecodedEntry {
    quint64 id = 0;
    quint64 used = 0;
    const TRowText* owner = nullptr;
    QString text;
};

// A part of a Latin-1 text read as UTF-16 without widening the text (TRowText::Part).
struct DecodedPart {
    quint64 id = 0;
    quint64 used = 0;
    qsizetype pos = 0;
    QString text;
};

// The widened copies of the Latin-1 blocks read last (one set per thread, as the store is
// read by the thread that owns it).
struct DecodedCache {
    DecodedEntry entries[TRowText::kDecodedBlocks];
    DecodedPart parts[TRowText::kDecodedParts];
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

// Writes S as bytes to Dst (a '?' for a character above U+00FF) and appends those characters to
// Patches at Base plus their position in S.
template <typename Patch>
void NarrowWithPatches(QStringView s, char* dst, qsizetype base, std::vector<Patch>& patches)
{
    if (NarrowChecked(s, dst))
        return;
    const char16_t* src = s.utf16();
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (src[i] < 0x100) {
            dst[i] = char(uchar(src[i]));
        } else {
            dst[i] = '?';
            patches.push_back({int32_t(base + i), src[i]});
        }
    }
}

// Latin-1 bytes to Dst as UTF-16.
void WidenInto(QByteArrayView bytes, char16_t* dst)
{
    const qsizetype n = bytes.size();
    const uchar* src = reinterpret_cast<const uchar*>(bytes.data());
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

// Texts this long keep room to spare at both ends: an edit in the first half moves the units
// before it into the room in front, one in the second half those after it into the room behind,
// so that a key in a long row moves the units between it and the row's nearer end, not the row.
constexpr qsizetype kLongText = 64 * 1024;

// Whether an edit of Length units at Pos of a text of Size units moves the units before it
// (through the room in front) rather than those after it.
bool MovesHead(qsizetype size, qsizetype pos, qsizetype length) { return size >= kLongText && pos < size - pos - length; }

// Room to spare behind a text of Size units that grows: a quarter more (memory not written is
// not taken).
qsizetype WithRoom(qsizetype size) { return size + size / 4 + 64; }

// Room to keep in front of a long text of Size units: an eighth.
qsizetype FrontRoom(qsizetype size) { return size >= kLongText ? size / 8 + 64 : 0; }

// A long text that needs more room moves to larger memory with room to spare, so that a text
// that keeps growing (a long line loaded piece by piece, keys typed into a long row) moves
// seldom: a move of a long text costs page faults of fresh or moved memory, far more than its
// copy. Room behind is reserved through the allocator's reallocation, which keeps the pages
// already written.
thread_local qint64 g_growths = 0;
thread_local qint64 g_unitsCopied = 0;

// Makes A fresh storage for Size units (their contents not set) with Front units free before
// them and Capacity units from their start on.
template <typename Array>
void LayOut(Array& a, qsizetype size, qsizetype front, qsizetype capacity)
{
    if (front + std::max(size, capacity) == 0) {
        a = Array(0, Qt::Uninitialized);
        return;
    }
    Array fresh;
    fresh.reserve(front + std::max(size, capacity));
    auto& f = fresh.data_ptr();
    f.setBegin(f.begin() + front);
    f.size = size;
    f.begin()[size] = 0;
    a = std::move(fresh);
}

// Copies N units of S to Dst (S may overlap Dst's array).
template <typename Unit>
void PutUnits(Unit* dst, const Unit* s, qsizetype n)
{
    if (n > 0)
        std::memmove(dst, s, size_t(n) * sizeof(Unit));
}

// Replaces Length units at Pos of A by the N units of S where A stands, moving the shorter
// side: the units before Pos (through the room in front) or those after it (through the room
// behind). A shared array, or one without the room the edit needs, gets it first (a growth).
template <typename Array, typename Unit>
void EditStorage(Array& a, qsizetype pos, qsizetype length, const Unit* s, qsizetype n)
{
    auto& d = a.data_ptr();
    const qsizetype size = a.size();
    const qsizetype delta = n - length;
    const qsizetype tail = size - pos - length;
    // S may be a view of A's own units, which the moves below shift: take a copy of it first.
    std::vector<Unit> own;
    if (n > 0 && d.constAllocatedCapacity() > 0) {
        const auto lo = reinterpret_cast<quintptr>(d.begin() - d.freeSpaceAtBegin());
        const auto hi = reinterpret_cast<quintptr>(d.begin() + size + d.freeSpaceAtEnd());
        const auto at = reinterpret_cast<quintptr>(s);
        if (at >= lo && at < hi) {
            own.assign(s, s + n);
            s = own.data();
        }
    }
    const bool head = MovesHead(size, pos, length);
    if (!a.isDetached()) {
        // Fresh storage with the room of a grown text, the edit made on the way.
        const qsizetype grown = size + delta;
        Array fresh;
        LayOut(fresh, grown, FrontRoom(grown), WithRoom(grown));
        Unit* out = fresh.data_ptr().begin();
        PutUnits(out, d.begin(), pos);
        PutUnits(out + pos, s, n);
        PutUnits(out + pos + n, d.begin() + pos + length, tail);
        g_unitsCopied += size - length;
        ++g_growths;
        a = std::move(fresh);
        return;
    }
    if (head && delta > d.freeSpaceAtBegin()) {
        // Room in front, once: the text moves back far enough to leave an eighth free before it.
        const qsizetype shift = FrontRoom(size + delta) + delta - d.freeSpaceAtBegin();
        if (d.freeSpaceAtEnd() < shift) {
            d->reallocate(d.constAllocatedCapacity() + shift - d.freeSpaceAtEnd() + (size + delta) / 4 + 64, QArrayData::Grow);
            ++g_growths;
        }
        Unit* b = d.begin();
        std::memmove(b + shift, b, size_t(size) * sizeof(Unit));
        d.setBegin(b + shift);
        g_unitsCopied += size;
    } else if (!head && delta > d.freeSpaceAtEnd() && size + delta >= kLongText && d.freeSpaceAtBegin() == 0) {
        // A text that grows long at its end (a long line loaded piece by piece) gets its room in
        // front on its way to larger memory, once: a key near its start then moves the units
        // before it, not the whole text.
        Array fresh;
        LayOut(fresh, size, FrontRoom(size + delta), WithRoom(size + delta));
        PutUnits(fresh.data_ptr().begin(), d.begin(), size);
        g_unitsCopied += size;
        ++g_growths;
        a = std::move(fresh);
    } else if (!head && delta > d.freeSpaceAtEnd()) {
        d->reallocate(d.freeSpaceAtBegin() + WithRoom(size + delta), QArrayData::Grow);
        ++g_growths;
    }
    Unit* b = d.begin();
    if (delta != 0) {
        if (head) {
            std::memmove(b - delta, b, size_t(pos) * sizeof(Unit));
            d.setBegin(b - delta);
            b = d.begin();
            g_unitsCopied += pos;
        } else {
            std::memmove(b + pos + n, b + pos + length, size_t(tail) * sizeof(Unit));
            g_unitsCopied += tail;
        }
    }
    PutUnits(b + pos, s, n);
    g_unitsCopied += n;
    d.size = size + delta;
    b[d.size] = Unit(0);
}

// Latin-1 bytes into Out as UTF-16, in Out's own buffer when it is large enough and not
// shared (a cache entry takes the place of another one without a new allocation). The buffer
// of a long text (a long row) has room to spare at both ends: a key typed into it then moves
// the units between it and the nearer end in place instead of moving the whole copy to larger
// memory.
void Widened(QByteArrayView bytes, QString& out)
{
    const qsizetype n = bytes.size();
    if (n == 0) {
        out.resize(0);
        return;
    }
    const qsizetype front = FrontRoom(n);
    const qsizetype room = n >= kLongText ? WithRoom(n) : n;
    const qsizetype allocated = out.data_ptr().constAllocatedCapacity();
    if (out.isDetached() && allocated >= front + room && allocated <= 2 * (front + room) + 64) {
        auto& d = out.data_ptr();
        d.setBegin(d.begin() - d.freeSpaceAtBegin() + front);
        d.size = n;
        d.begin()[n] = u'\0';
    } else {
        LayOut(out, n, front, room);
    }
    WidenInto(bytes, out.data_ptr().begin());
    g_unitsCopied += n;
}

} // namespace

// The cache entry of Id, or nullptr.
DecodedEntry* EntryOf(quint64 id)
{
    if (id == 0)
        return nullptr;
    for (DecodedEntry& e : Cache().entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

TRowText::TRowText(TRowText&& other) noexcept
    : m_latin1(std::move(other.m_latin1)), m_patches(std::move(other.m_patches)),
      m_shift(std::exchange(other.m_shift, 0)), m_utf16(std::move(other.m_utf16)),
      m_wide(std::exchange(other.m_wide, false)), m_id(std::exchange(other.m_id, 0)),
      m_stale(std::exchange(other.m_stale, false))
{
    if (DecodedEntry* e = EntryOf(m_id))
        e->owner = this;
}

TRowText& TRowText::operator=(TRowText&& other) noexcept
{
    if (this != &other) {
        DropCached();
        m_latin1 = std::move(other.m_latin1);
        m_patches = std::move(other.m_patches);
        m_shift = std::exchange(other.m_shift, 0);
        m_utf16 = std::move(other.m_utf16);
        m_wide = std::exchange(other.m_wide, false);
        m_id = std::exchange(other.m_id, 0);
        m_stale = std::exchange(other.m_stale, false);
        if (DecodedEntry* e = EntryOf(m_id))
            e->owner = this;
    }
    return *this;
}

TRowText::~TRowText() { DropCached(); }

namespace {
// Room at each end of a text built whole: none for the blocks of lines a load builds, an eighth
// for a long row (memory not written is not taken).
qsizetype RoomFor(qsizetype length) { return length >= 16 * kLongText ? length / 8 : 0; }
} // namespace

TRowText TRowText::FromPieces(const std::vector<QStringView>& pieces, qsizetype length)
{
    TRowText t;
    // Narrowed and checked in one pass; too many characters above U+00FF stop it.
    LayOut(t.m_latin1, length, RoomFor(length), length + RoomFor(length));
    char* dst = t.m_latin1.data();
    qsizetype at = 0;
    bool narrow = true;
    g_unitsCopied += length;
    for (QStringView p : pieces) {
        NarrowWithPatches(p, dst + at, at, t.m_patches);
        at += p.size();
        if (qsizetype(t.m_patches.size()) * kMaxWideShare > length) {
            narrow = false;
            break;
        }
    }
    if (narrow)
        return t;
    t.m_latin1 = QByteArray();
    t.m_patches = {};
    t.m_wide = true;
    LayOut(t.m_utf16, length, RoomFor(length), length + RoomFor(length));
    QChar* out = t.m_utf16.data();
    for (QStringView p : pieces) {
        std::copy(p.begin(), p.end(), out);
        out += p.size();
    }
    return t;
}

bool TRowText::NarrowFrom(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    std::vector<Patch> patches;
    NarrowWithPatches(text, bytes.data(), 0, patches);
    if (qsizetype(patches.size()) * kMaxWideShare > text.size())
        return false;
    DropCached();
    m_latin1 = std::move(bytes);
    m_patches = std::move(patches);
    m_shift = 0;
    m_utf16 = QString();
    m_wide = false;
    return true;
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
    m_stale = false;
    if (m_id == 0)
        return;
    DecodedCache& c = Cache();
    for (DecodedEntry& e : c.entries)
        if (e.id == m_id) {
            e.id = 0;
            e.owner = nullptr;
            e.text = QString();
        }
    DropParts();
    m_id = 0;
}

void TRowText::DropParts() const
{
    if (m_id == 0)
        return;
    for (DecodedPart& p : Cache().parts)
        if (p.id == m_id)
            p.id = 0;
}

QStringView TRowText::Part(qsizetype pos, qsizetype length) const
{
    if (m_wide)
        return QStringView(m_utf16).mid(pos, length);
    if (QString* cached = Cached())
        return QStringView(*cached).mid(pos, length);
    DecodedCache& c = Cache();
    if (m_id == 0)
        m_id = ++c.nextId;
    DecodedPart* slot = &c.parts[0];
    for (DecodedPart& p : c.parts) {
        if (p.id == m_id && p.pos == pos && p.text.size() == length) {
            p.used = ++c.tick;
            return p.text;
        }
        if (p.used < slot->used)
            slot = &p;
    }
    slot->id = m_id;
    slot->pos = pos;
    slot->used = ++c.tick;
    slot->text.resize(length);
    CopyTo(reinterpret_cast<char16_t*>(slot->text.data()), pos, length);
    return slot->text;
}

void TRowText::Sync() const
{
    if (!m_stale)
        return;
    m_stale = false;
    QString* cached = Cached();
    if (!cached)
        return; // cannot happen: an edited copy leaves the cache only through Sync
    auto* self = const_cast<TRowText*>(this);
    std::vector<Patch> patches;
    const qsizetype n = cached->size();
    if (self->m_latin1.isDetached() && self->m_latin1.capacity() >= n && self->m_latin1.capacity() <= n + n / 4 + 64)
        self->m_latin1.resize(n);
    else
        self->m_latin1 = QByteArray(n, Qt::Uninitialized);
    NarrowWithPatches(*cached, self->m_latin1.data(), 0, patches);
    g_unitsCopied += n;
    if (qsizetype(patches.size()) * kMaxWideShare > cached->size()) {
        // Edited into mostly characters above U+00FF: the copy becomes the text.
        self->m_utf16 = std::move(*cached);
        self->m_latin1 = QByteArray();
        self->m_patches = {};
        self->m_wide = true;
        DropCached();
        return;
    }
    self->m_patches = std::move(patches);
    self->m_shift = 0;
}

qsizetype TRowText::size() const
{
    if (m_wide)
        return m_utf16.size();
    if (m_stale)
        return Cached()->size();
    return m_latin1.size();
}

bool TRowText::IsWide() const
{
    Sync();
    return m_wide;
}

qsizetype TRowText::Patches() const
{
    Sync();
    return m_wide ? 0 : qsizetype(m_patches.size());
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
    // An edited copy that leaves the cache goes back into its text first.
    if (e.id != 0 && e.owner && e.owner->m_stale)
        e.owner->Sync();
    e.id = m_id;
    e.owner = this;
    e.used = ++c.tick;
    Widened(m_latin1, e.text);
    if (!m_patches.empty()) {
        char16_t* dst = reinterpret_cast<char16_t*>(e.text.data());
        for (const Patch& p : m_patches)
            dst[PosOf(p)] = p.ch;
    }
    c.last = slot;
    ++c.widenings;
    return e.text;
}

void TRowText::CopyTo(char16_t* dst, qsizetype pos, qsizetype length) const
{
    if (length <= 0)
        return;
    g_unitsCopied += length;
    if (m_wide || m_stale) {
        const QChar* src = (m_wide ? m_utf16.constData() : Cached()->constData()) + pos;
        std::copy_n(reinterpret_cast<const char16_t*>(src), length, dst);
        return;
    }
    WidenInto(QByteArrayView(m_latin1.constData() + pos, length), dst);
    for (auto it = PatchFrom(pos); it != m_patches.end() && PosOf(*it) < pos + length; ++it)
        dst[PosOf(*it) - pos] = it->ch;
}

void TRowText::AppendTo(QString& out, qsizetype pos, qsizetype length) const
{
    g_unitsCopied += length;
    if (m_wide) {
        out.append(m_utf16.constData() + pos, length);
        return;
    }
    if (m_stale) {
        out.append(Cached()->constData() + pos, length);
        return;
    }
    const qsizetype base = out.size();
    out.append(QLatin1StringView(m_latin1.constData() + pos, length));
    for (auto it = PatchFrom(pos); it != m_patches.end() && PosOf(*it) < pos + length; ++it)
        out[base + (PosOf(*it) - pos)] = QChar(it->ch);
}

void TRowText::Widen()
{
    if (m_wide)
        return;
    if (QString* cached = Cached()) {
        m_utf16 = std::move(*cached);
    } else {
        m_utf16 = QString(m_latin1.size(), Qt::Uninitialized);
        Widened(m_latin1, m_utf16);
        for (const Patch& p : m_patches)
            m_utf16[PosOf(p)] = QChar(p.ch);
    }
    DropCached();
    m_latin1 = QByteArray();
    m_patches = {};
    m_shift = 0;
    m_wide = true;
}

std::vector<TRowText::Patch>::const_iterator TRowText::PatchFrom(qsizetype pos) const
{
    return std::lower_bound(m_patches.begin(), m_patches.end(), pos + m_shift,
                            [](const Patch& p, qsizetype at) { return qsizetype(p.at) < at; });
}

void TRowText::replace(qsizetype pos, qsizetype length, QStringView s)
{
    DropParts();
    if (m_wide) {
        EditStorage(m_utf16, pos, length, s.utf16(), s.size());
        return;
    }
    // With a cached copy only the copy is edited (see Sync).
    if (QString* cached = Cached()) {
        EditStorage(*cached, pos, length, s.utf16(), s.size());
        m_stale = true;
        return;
    }
    // The patches: those in the replaced part go, those of S come, and the places of those on
    // the side whose units the edit moves change with them (the side before the edit through
    // m_shift, which leaves the others where they stand).
    const qsizetype first = PatchFrom(pos) - m_patches.cbegin();
    const qsizetype count = qsizetype(m_patches.size());
    const Patch* const all = m_patches.data();
    qsizetype last = first;
    while (last < count && PosOf(all[last]) < pos + length)
        ++last;
    const qsizetype delta = s.size() - length;
    if (delta != 0 && MovesHead(m_latin1.size(), pos, length)) {
        Patch* p = m_patches.data();
        for (qsizetype i = 0; i < first; ++i)
            p[i].at -= int32_t(delta);
        m_shift -= delta;
        g_unitsCopied += first;
    } else if (delta != 0) {
        Patch* p = m_patches.data();
        for (qsizetype i = last; i < count; ++i)
            p[i].at += int32_t(delta);
        g_unitsCopied += count - last;
    }
    std::vector<Patch> added;
    QByteArray bytes(s.size(), Qt::Uninitialized);
    NarrowWithPatches(s, bytes.data(), pos + m_shift, added);
    if (qsizetype(added.size()) == last - first) {
        std::copy(added.begin(), added.end(), m_patches.begin() + first);
    } else {
        // The entries behind move in the list.
        g_unitsCopied += count - last;
        const auto at = m_patches.erase(m_patches.begin() + first, m_patches.begin() + last);
        m_patches.insert(at, added.begin(), added.end());
    }
    // Places kept far from zero would overflow: brought back to the positions themselves.
    if (std::abs(m_shift) > (qsizetype(1) << 29)) {
        for (Patch& p : m_patches)
            p.at = int32_t(PosOf(p));
        g_unitsCopied += qsizetype(m_patches.size());
        m_shift = 0;
    }
    EditStorage(m_latin1, pos, length, bytes.constData(), bytes.size());
    if (WantsWide())
        Widen();
}

namespace {
template <typename Array>
void ReserveStorage(Array& a, qsizetype capacity)
{
    const auto& d = a.data_ptr();
    const qsizetype size = a.size();
    if (capacity <= size + d.freeSpaceAtEnd())
        return;
    // With the room to spare of a grown text, for the edits after the load.
    Array fresh;
    LayOut(fresh, size, FrontRoom(capacity), WithRoom(capacity));
    PutUnits(fresh.data_ptr().begin(), d.begin(), size);
    g_unitsCopied += size;
    ++g_growths;
    a = std::move(fresh);
}
} // namespace

void TRowText::Reserve(qsizetype capacity)
{
    Sync();
    DropParts();
    if (m_wide)
        ReserveStorage(m_utf16, capacity);
    else
        ReserveStorage(m_latin1, capacity);
}

TRowText TRowText::mid(qsizetype pos, qsizetype length) const
{
    Sync();
    TRowText t;
    if (length < 0 || pos + length > size())
        length = size() - pos;
    g_unitsCopied += length;
    if (!m_wide) {
        t.m_latin1 = m_latin1.mid(pos, length);
        for (auto it = PatchFrom(pos); it != m_patches.end() && PosOf(*it) < pos + length; ++it)
            t.m_patches.push_back({int32_t(PosOf(*it) - pos), it->ch});
        return t;
    }
    const QStringView part = QStringView(m_utf16).mid(pos, length);
    if (!t.NarrowFrom(part)) {
        t.m_wide = true;
        t.m_utf16 = part.toString();
    }
    return t;
}

void TRowText::truncate(qsizetype pos)
{
    DropParts();
    if (m_wide) {
        m_utf16.truncate(pos);
        return;
    }
    if (m_stale) {
        Cached()->truncate(pos);
        return;
    }
    m_latin1.truncate(pos);
    while (!m_patches.empty() && PosOf(m_patches.back()) >= pos)
        m_patches.pop_back();
    if (QString* cached = Cached())
        cached->truncate(pos);
}

void TRowText::squeeze()
{
    Sync();
    // A block that lost most of its characters above U+00FF goes back to one byte a character.
    if (m_wide) {
        if (!NarrowFrom(m_utf16))
            m_utf16.squeeze();
        return;
    }
    m_latin1.squeeze();
    m_patches.shrink_to_fit();
}

qsizetype TRowText::BytesHeld() const
{
    Sync();
    if (m_wide)
        return m_utf16.capacity() * qsizetype(sizeof(QChar));
    return m_latin1.capacity() + qsizetype(m_patches.capacity() * sizeof(Patch));
}

qsizetype TRowText::DecodedBytesHeld()
{
    qsizetype n = 0;
    for (const DecodedEntry& e : Cache().entries)
        n += e.text.capacity() * qsizetype(sizeof(QChar));
    return n;
}

qint64 TRowText::Widenings() { return Cache().widenings; }

qint64 TRowText::Growths() { return g_growths; }

qint64 TRowText::UnitsCopied() { return g_unitsCopied; }

} // namespace qv
