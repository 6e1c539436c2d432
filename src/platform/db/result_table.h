#pragma once
// Compact column storage of a fetched result: one growable buffer per column, not one object per
// cell. Values are kept in their "cell" form:
//   - 64-bit integer: bit, tinyint … bigint; decimal/numeric of up to 18 digits and money as the
//     value times 10^scale; date, time and date-time types as 100-nanosecond ticks (since
//     0001-01-01 00:00 for dates and date-times, since midnight for times)
//   - double: float, real
//   - UTF-16 text: character types, memos, uniqueidentifier, wider decimals, datetimeoffset
//   - bytes: binary types
// A cell as a QVariant holds qint64, double, QString or QByteArray; an invalid QVariant is NULL.
#include "platform/db/types.h"

#include <QString>
#include <algorithm>
#include <QVariant>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <QPair>
#include <vector>

namespace qv::db {

enum class StorageKind { Int64, Double, Text, Bytes };

// How a column of this description is stored.
StorageKind storageKindFor(const ColumnDesc& desc);
// Decimal columns stored as scaled integers: true when every value fits in 64 bits.
bool decimalFitsInt64(const ColumnDesc& desc);

constexpr qint64 kTicksPerSecond = 10000000;
constexpr qint64 kTicksPerDay = 86400LL * kTicksPerSecond;

// Conversions between the text forms and the cell form. Text forms are those SQL Server gives:
// "YYYY-MM-DD", "hh:mm:ss[.fffffff]", "YYYY-MM-DD hh:mm:ss[.fffffff]" ("T" accepted for the blank).
bool parseDateTicks(QStringView text, FieldType type, qint64& ticks);
QString formatDateTicks(qint64 ticks, FieldType type, int fractionDigits);
qint64 daysFromCivil(int y, int m, int d);
void civilFromDays(qint64 days, int& y, int& m, int& d);
// Decimal text ↔ scaled integer. parse fails on overflow or on more fraction digits than scale
// that are not zeros (they are rounded half away from zero).
bool parseScaled(QStringView text, int scale, qint64& value);
QString formatScaled(qint64 value, int scale, bool trimZeros);

// Converts any value a caller offers (text, number, QDateTime …) to the cell form of a column.
// Throws qv::Exception when the value does not fit the type.
QVariant toCell(const ColumnDesc& desc, const QVariant& value);
// The text form of a binary value: "0x" and two upper-case hexadecimal digits per byte, of
// the first maxBytes bytes when maxBytes is 0 or more. Empty bytes give "0x".
QString binaryText(const QByteArray& bytes, qsizetype maxBytes = -1);
// Reads the text form back ("0x" or "0X", an even count of hexadecimal digits of either case).
bool parseBinaryText(QStringView text, QByteArray& bytes);
// The text of a cell ("True"/"False" for bit; binary values in their text form "0x…").
QString cellText(const ColumnDesc& desc, const QVariant& cell);
// The same with the column's field type and storage kind already known (the hot path).
QString cellText(const ColumnDesc& desc, FieldType type, StorageKind kind, const QVariant& cell);
// The text of a non-NULL cell of a column stored as 64-bit integers.
QString intCellText(const ColumnDesc& desc, FieldType type, qint64 value);
// The same texts appended to out, without a string of their own (exports write every value).
void appendIntCellText(QString& out, const ColumnDesc& desc, FieldType type, qint64 value);
void appendDoubleCellText(QString& out, FieldType type, double value);
void appendCellText(QString& out, const ColumnDesc& desc, FieldType type, StorageKind kind, const QVariant& cell);
// The value a caller reads (Field::Value): bool, qint64, double, QString, QDate, QTime, QDateTime
// or QByteArray.
QVariant cellToValue(const ColumnDesc& desc, const QVariant& cell);

class ResultTable {
public:
    explicit ResultTable(std::vector<ColumnDesc> columns = {});

    const std::vector<ColumnDesc>& columns() const { return m_columns; }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    qint64 rowCount() const { return m_rows; }
    StorageKind kind(int col) const { return m_cols[static_cast<size_t>(col)].kind; }
    FieldType type(int col) const { return m_types[static_cast<size_t>(col)]; }

    // Appending, column by column; every column must receive one value per row, then endRow().
    void appendNull(int col);
    void appendInt(int col, qint64 v);
    void appendDouble(int col, double v);
    void appendText(int col, const char16_t* s, qsizetype len);
    void appendText(int col, const QString& s) { appendText(col, reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }
    void appendBytes(int col, const char* p, qsizetype len);
    void appendCell(int col, const QVariant& cell); // a cell in the form of its column
    void endRow() { ++m_rows; }
    void reserve(qint64 rows);
    // Money columns read as plain decimals (BCD fields) or as currency (the default).
    void setCurrencyAsBcd(bool on);

    bool isNull(int col, qint64 row) const
    {
        const auto& c = m_cols[static_cast<size_t>(col)];
        return (c.nulls[static_cast<size_t>(row >> 6)] >> (row & 63)) & 1U;
    }
    qint64 intAt(int col, qint64 row) const { return m_cols[static_cast<size_t>(col)].ints[static_cast<size_t>(row)]; }
    double doubleAt(int col, qint64 row) const { return m_cols[static_cast<size_t>(col)].doubles[static_cast<size_t>(row)]; }
    QString textAt(int col, qint64 row) const;
    bool textAtEquals(int col, qint64 row, QStringView text) const; // textAt() == text, read in place
    void appendTextAt(int col, qint64 row, QString& out) const; // textAt() appended to out
    QByteArray bytesAt(int col, qint64 row) const;
    QVariant cell(int col, qint64 row) const;
    QString text(int col, qint64 row) const
    {
        if (isNull(col, row))
            return QString();
        if (kind(col) == StorageKind::Text)
            return textAt(col, row);
        if (kind(col) == StorageKind::Int64)
            return intCellText(m_columns[static_cast<size_t>(col)], type(col), intAt(col, row));
        return cellText(m_columns[static_cast<size_t>(col)], type(col), kind(col), cell(col, row));
    }

    // Bytes held by the buffers (for figures and tests).
    qint64 memoryUsed() const;
    // What the column buffers of every result took from the allocator since the program
    // started, any thread: blocks allocated or resized, and the bytes asked for (for figures and
    // tests: a small answer must take in proportion to what it holds).
    struct Allocations {
        qint64 blocks = 0;
        qint64 bytes = 0;
    };
    static Allocations allocationsSoFar();

    // The database the statement that gave these rows ran in, as the driver heard it from the
    // server when the result came; empty when the driver cannot tell.
    const QString& database() const { return m_database; }
    void setDatabase(const QString& name) { m_database = name; }

private:
    // Chunks of 2 MB, but for the first: it begins at a few hundred bytes and doubles (realloc,
    // which the system does by moving pages once it is large) until it is 2 MB, so a small
    // answer (a one-row count, a catalog read of a few names) allocates in proportion to what it
    // holds, and what is copied while a long result grows stays below one chunk a column. Each
    // further chunk (a long result) is aligned to 2 MB and asked to be backed by huge pages where
    // the system offers them; once a column holds 256 KB, the pages ahead of the writes are made
    // present 64 KB at a time in one request each, just before they are written: a long fetch
    // would otherwise take one page fault per 4 KB it writes, and pages made present long before
    // their use have left the cache again.
    struct ChunkFree {
        void operator()(void* p) const { std::free(p); }
    };
    static constexpr qint64 kChunkBytes = qint64(2) << 20;
    static constexpr qint64 kFirstBytes = 256;          // the first chunk's first size
    static constexpr qint64 kPrefaultBytes = 64 * 1024;
    static constexpr qint64 kLazyBytes = 256 * 1024; // what a column writes before the prefaulting starts
    static void* allocChunk(size_t bytes, bool large);
    // The first chunk at a new size (std::realloc); its contents stay.
    static void* reallocChunk(void* p, size_t bytes);
    static void prefault(void* from, size_t bytes);
    template <typename T>
    using ChunkPtr = std::unique_ptr<T[], ChunkFree>;
    template <typename T>
    static ChunkPtr<T> newChunk(size_t count, bool large)
    {
        return ChunkPtr<T>(static_cast<T*>(allocChunk(count * sizeof(T), large)));
    }
    template <typename T>
    static void resizeChunk(ChunkPtr<T>& chunk, size_t count)
    {
        T* p = static_cast<T*>(reallocChunk(chunk.get(), count * sizeof(T)));
        (void)chunk.release(); // realloc freed or kept it; p owns the contents now
        chunk.reset(p);
    }

    template <typename T>
    class Chunked {
    public:
        static_assert(sizeof(T) == 8 || sizeof(T) == 4);
        static constexpr int kShift = sizeof(T) == 8 ? 18 : 19; // 2 MB chunks
        static constexpr qint64 kChunk = qint64(1) << kShift;
        static constexpr qint64 kFirst = kFirstBytes / static_cast<qint64>(sizeof(T));
        Chunked() = default;
        Chunked(const Chunked& o) : m_size(o.m_size), m_first(o.m_first), m_room(o.m_room)
        {
            // Only the used part of each chunk is copied.
            for (size_t i = 0; i < o.m_chunks.size(); ++i) {
                m_chunks.push_back(newChunk<T>(static_cast<size_t>(i == 0 ? m_first : kChunk), i > 0));
                const qint64 used = std::clamp<qint64>(o.m_size - static_cast<qint64>(i) * kChunk, 0, kChunk);
                std::copy(o.m_chunks[i].get(), o.m_chunks[i].get() + used, m_chunks.back().get());
            }
        }
        Chunked& operator=(const Chunked& o)
        {
            if (this != &o) {
                Chunked copy(o);
                *this = std::move(copy);
            }
            return *this;
        }
        Chunked(Chunked&&) noexcept = default;
        Chunked& operator=(Chunked&&) noexcept = default;
        void push_back(T v)
        {
            if (m_size == m_room)
                grow();
            m_chunks[static_cast<size_t>(m_size >> kShift)][m_size & (kChunk - 1)] = v;
            ++m_size;
        }
        T operator[](qint64 i) const { return m_chunks[static_cast<size_t>(i >> kShift)][i & (kChunk - 1)]; }
        qint64 size() const { return m_size; }
        qint64 bytes() const
        {
            if (m_chunks.empty())
                return 0;
            return (m_first + static_cast<qint64>(m_chunks.size() - 1) * kChunk) * static_cast<qint64>(sizeof(T));
        }

    private:
        static constexpr qint64 kWindow = kPrefaultBytes / static_cast<qint64>(sizeof(T));
        static constexpr qint64 kLazy = kLazyBytes / static_cast<qint64>(sizeof(T));
        // Called where the next element needs room or (past kLazy) its window made present;
        // sets m_room to the next such place.
        void grow()
        {
            const auto chunk = static_cast<size_t>(m_size >> kShift);
            if (chunk == m_chunks.size()) {
                if (m_chunks.empty())
                    m_first = kFirst;
                m_chunks.push_back(newChunk<T>(static_cast<size_t>(m_chunks.empty() ? kFirst : kChunk), !m_chunks.empty()));
            } else if (chunk == 0 && m_size == m_first) {
                m_first = std::min(kChunk, m_first * 2);
                resizeChunk(m_chunks[0], static_cast<size_t>(m_first));
            }
            const qint64 chunkEnd = chunk == 0 ? m_first : (static_cast<qint64>(chunk) + 1) * kChunk;
            if (m_size >= kLazy) {
                prefault(&m_chunks[chunk][m_size & (kChunk - 1)],
                         static_cast<size_t>(std::min(kWindow, chunkEnd - m_size)) * sizeof(T));
                m_room = std::min(chunkEnd, (m_size & ~(kWindow - 1)) + kWindow);
            } else {
                m_room = std::min(chunkEnd, kLazy);
            }
        }
        std::vector<ChunkPtr<T>> m_chunks;
        qint64 m_size = 0;
        qint64 m_first = 0; // elements the first chunk holds (kChunk once it is whole)
        qint64 m_room = 0;  // m_size at which push_back calls grow
    };

    // Variable-length values, each kept whole inside one chunk. A row's start is its offset in
    // its chunk (31 bits; the top bit is the caller's flag); its chunk is the last one whose first
    // row is at or before it. Its end is the next row's start in the same chunk, or the chunk's
    // end. Four bytes a row: for short texts the starts are a good part of what is stored.
    template <typename T>
    class Pool {
    public:
        static constexpr qint64 kChunk = kChunkBytes / static_cast<qint64>(sizeof(T));
        Pool() = default;
        Pool(const Pool& o) : m_starts(o.m_starts)
        {
            for (const Block& b : o.m_chunks) {
                m_chunks.push_back(Block{b.capacity > 0 ? newChunk<T>(static_cast<size_t>(b.capacity), !m_chunks.empty()) : ChunkPtr<T>(),
                                         b.size, b.capacity, b.capacity, b.firstRow});
                if (b.size > 0)
                    std::copy(b.data.get(), b.data.get() + b.size, m_chunks.back().data.get());
            }
        }
        Pool& operator=(const Pool& o)
        {
            if (this != &o) {
                Pool copy(o);
                *this = std::move(copy);
            }
            return *this;
        }
        Pool(Pool&&) noexcept = default;
        Pool& operator=(Pool&&) noexcept = default;
        // A value may carry a flag in its start (the text pool marks its one-byte values).
        static constexpr quint32 kFlag = quint32(1) << 31;
        static constexpr quint32 kOffsetMask = kFlag - 1;
        void append(const T* p, qsizetype n, quint32 flag = 0)
        {
            T* d = appendSpace(n, flag);
            if (n > 0)
                std::memcpy(d, p, static_cast<size_t>(n) * sizeof(T));
        }
        // Room for a value of n elements, written by the caller.
        T* appendSpace(qsizetype n, quint32 flag = 0)
        {
            if ((m_chunks.empty() || m_chunks.back().size + n > m_chunks.back().capacity
                 || m_chunks.back().size > static_cast<qint64>(kOffsetMask))
                && !widenFirst(n))
                newBlock(n);
            Block& c = m_chunks.back();
            m_starts.push_back(static_cast<quint32>(c.size) | flag);
            if (c.size + n > c.present) {
                const qint64 upTo = std::min(c.capacity, c.size + n + kWindow);
                prefault(c.data.get() + c.present, static_cast<size_t>(upTo - c.present) * sizeof(T));
                c.present = upTo;
            }
            T* d = c.data.get() + c.size;
            c.size += n;
            return d;
        }
        void appendEmpty()
        {
            // After a value longer than an offset can reach, the next values start a new block.
            if (!m_chunks.empty() && m_chunks.back().size > static_cast<qint64>(kOffsetMask))
                m_chunks.push_back(Block{ChunkPtr<T>(), 0, 0, 0, m_starts.size()});
            m_starts.push_back(m_chunks.empty() ? 0 : static_cast<quint32>(m_chunks.back().size));
        }
        QPair<const T*, qsizetype> at(qint64 row) const
        {
            const size_t chunk = chunkOf(row);
            if (chunk >= m_chunks.size())
                return {nullptr, 0};
            const Block& b = m_chunks[chunk];
            const quint64 off = m_starts[row] & kOffsetMask;
            quint64 end = quint64(b.size);
            if (row + 1 < m_starts.size() && (chunk + 1 == m_chunks.size() || row + 1 < m_chunks[chunk + 1].firstRow))
                end = m_starts[row + 1] & kOffsetMask;
            return {b.data.get() + off, static_cast<qsizetype>(end - off)};
        }
        bool flagged(qint64 row) const { return (m_starts[row] & kFlag) != 0; }
        qint64 bytes() const
        {
            qint64 b = m_starts.bytes();
            for (const auto& c : m_chunks)
                b += c.capacity * static_cast<qint64>(sizeof(T));
            return b;
        }

    private:
        static constexpr qint64 kWindow = kPrefaultBytes / static_cast<qint64>(sizeof(T));
        static constexpr qint64 kLazy = kLazyBytes / static_cast<qint64>(sizeof(T));
        struct Block {
            ChunkPtr<T> data;
            qint64 size = 0;
            qint64 capacity = 0;
            qint64 present = 0; // elements made present ahead of the writes
            qint64 firstRow = 0;
        };
        static constexpr qint64 kFirst = kFirstBytes / static_cast<qint64>(sizeof(T));
        // The first block, while it is the only one and smaller than a chunk, doubles until a
        // value of n elements fits (at most a chunk): true when it now does.
        bool widenFirst(qsizetype n)
        {
            if (m_chunks.size() != 1 || m_chunks.front().capacity >= kChunk || !m_chunks.front().data)
                return false;
            Block& b = m_chunks.front();
            qint64 cap = b.capacity;
            while (cap < b.size + n && cap < kChunk)
                cap = std::min(kChunk, cap * 2);
            if (b.size + n > cap)
                return false;
            resizeChunk(b.data, static_cast<size_t>(cap));
            b.capacity = cap;
            b.present = std::max(b.present, std::min(cap, kLazy));
            return true;
        }
        // A block for a value of n elements; an unused last block (only empty values so far) is
        // given its storage instead. The first block begins small (widenFirst lets it grow).
        void newBlock(qsizetype n)
        {
            const qint64 cap = std::max<qint64>(m_chunks.empty() || (m_chunks.size() == 1 && m_chunks.back().size == 0) ? kFirst : kChunk, n);
            if (!m_chunks.empty() && m_chunks.back().size == 0) {
                m_chunks.back().data = newChunk<T>(static_cast<size_t>(cap), m_chunks.size() > 1);
                m_chunks.back().capacity = cap;
                m_chunks.back().present = m_chunks.size() == 1 ? std::min(cap, kLazy) : 0;
            } else {
                // The first block stays lazy; later ones are made present ahead of the writes.
                m_chunks.push_back(Block{newChunk<T>(static_cast<size_t>(cap), !m_chunks.empty()), 0, cap,
                                         m_chunks.empty() ? std::min(cap, kLazy) : 0, m_starts.size()});
            }
        }
        // The last block whose first row is at or before row; none (the block count) before all.
        size_t chunkOf(qint64 row) const
        {
            const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), row,
                                                [](qint64 r, const Block& b) { return r < b.firstRow; });
            return after == m_chunks.begin() ? m_chunks.size() : static_cast<size_t>(after - m_chunks.begin()) - 1;
        }
        std::vector<Block> m_chunks;
        Chunked<quint32> m_starts;
    };

    struct Column {
        StorageKind kind = StorageKind::Text;
        std::vector<quint64> nulls;     // one bit per row
        Chunked<qint64> ints;
        Chunked<double> doubles;
        // Texts: a value whose characters all lie below U+0100 is kept as one byte a character
        // (flagged), any other as UTF-16 code units.
        Pool<char> chars;
        Pool<char> bytes;
    };
    void markNull(Column& c, bool null);

    std::vector<ColumnDesc> m_columns;
    std::vector<FieldType> m_types;
    std::vector<Column> m_cols;
    qint64 m_rows = 0;
    QString m_database;
};

} // namespace qv::db
