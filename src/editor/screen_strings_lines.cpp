/*
 * Reads text and positions out of rows kept in blocks, where a line is a run of raWrapped rows
 * plus the row that ends it. Row and line numbers are turned into one another through prefix
 * counts per block, with a walk over rows inside one block to finish. The text readers go block by
 * block, adding a CR LF only after raCrlf rows. LineToRow also keeps the last line and row it
 * found, valid only while m_layoutVersion stays the same, so const calls here can change that
 * cache.
 */
#include "editor/screen_strings.h"

#include "editor/screen_strings_blocks.h"

#include <algorithm>

namespace qv {

// ---- line helpers ------------------------------------------------------------------------

namespace {
// Writes rows R0 .. R1 - 1 of block B to Dst, a CR LF after each row that ends its line;
// returns where the writing ended.
char16_t* WriteBlockRows(const TEditorScreenStrings::Block& b, int r0, int r1, char16_t* dst)
{
    // Room in Dst is not checked here: GetLineData sizes it exactly through TextLengthOfRows,
    // JoinRows by an upper bound.
    for (int r = r0; r < r1; ++r) {
        const uint32_t from = b.start(r), len = b.ends[size_t(r)] - from;
        b.text.CopyTo(dst, from, len);
        dst += len;
        if ((b.item[size_t(r)] & 3u) == raCrlf) {
            *dst++ = u'\r';
            *dst++ = u'\n';
        }
    }
    return dst;
}
} // namespace

// A few rows are walked; further (a long wrapped line) the line index answers, so that the
// start or end of a line of many rows costs a block, not the line.
constexpr int kLineWalk = 64;

int TEditorScreenStrings::LineStartRow(int index) const
{
    // The row before decides: while it is raWrapped, this row continues its line. An index equal
    // to m_rowCount is accepted, so the row after the last can also be walked back.
    for (int steps = 0; index > 0 && index - 1 < m_rowCount && GetRows(index - 1) == raWrapped; --index)
        if (++steps == kLineWalk && index < m_rowCount)
            return LineToRow(RowToLine(index));
    return index;
}

int TEditorScreenStrings::LineEndRow(int index) const
{
    if (index < 0 || index >= m_rowCount)
        return index;
    for (int steps = 0; index < m_rowCount - 1 && GetRows(index) == raWrapped; ++index) {
        if (++steps < kLineWalk)
            continue;
        // On block by block: a block without a line end is passed whole.
        const Loc l = Locate(index);
        // Reached after 63 rows passed one by one. In the first block the search starts at the
        // current row, since line ends before it belong to earlier lines.
        const int nb = int(m_blocks.size());
        for (int bi = l.block; bi < nb; ++bi) {
            EnsurePrefixTo(bi + 1);
            const Block& b = *m_blocks[size_t(bi)];
            if (b.lineEnds == 0)
                continue;
            for (int r = bi == l.block ? l.row : 0; r < b.rows(); ++r)
                if (!IsWrappedItem(b.itemAt(r)))
                    return std::min(m_rowPrefix[size_t(bi)] + r, m_rowCount - 1);
        }
        // No line end follows, as when the last row is itself raWrapped: the line stops at the
        // last row.
        return m_rowCount - 1;
    }
    return index;
}

// A negative rowCount reads from index to the end of its line, a positive one that many rows, cut
// at the last row. With zero or an index out of range the outputs stay empty, 0 and raInvalid.
// Otherwise rowAttribute is that of the last row read.
void TEditorScreenStrings::GetLineData(int index, int rowCount, TRowAttribute& rowAttribute, int& count,
                                       QString& s) const
{
    s.clear();
    count = 0;
    rowAttribute = raInvalid;
    if (index < 0 || index >= m_rowCount || rowCount == 0)
        return;
    const int last = rowCount < 0 ? LineEndRow(index) : std::min(index + rowCount - 1, m_rowCount - 1);
    // Must match what WriteBlockRows writes, line breaks included, because the loop below fills
    // this buffer through a bare pointer.
    s.resize(TextLengthOfRows(index, last));
    g_rowUnitsRead += long(s.size());
    // Block by block: one look-up for the first row; the rows written straight into the text.
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    const Loc l = Locate(index);
    int left = last - index + 1;
    for (size_t bi = size_t(l.block); bi < m_blocks.size() && left > 0; ++bi) {
        const Block& b = *m_blocks[bi];
        const int r0 = bi == size_t(l.block) ? l.row : 0;
        const int r1 = std::min(b.rows(), r0 + left);
        d = WriteBlockRows(b, r0, r1, d);
        left -= r1 - r0;
    }
    rowAttribute = GetRows(last);
    count = last - index + 1;
}

qsizetype TEditorScreenStrings::TextLengthOfRows(int first, int last) const
{
    if (first < 0 || first > last || first >= m_rowCount)
        return 0;
    const Loc l = Locate(first);
    qsizetype len = 0;
    int left = std::min(last, m_rowCount - 1) - first + 1;
    for (size_t bi = size_t(l.block); bi < m_blocks.size() && left > 0; ++bi) {
        const Block& b = *m_blocks[bi];
        const int r0 = bi == size_t(l.block) ? l.row : 0;
        const int r1 = std::min(b.rows(), r0 + left);
        // Rows lie one after another in a block's text, so one subtraction covers the run. Two
        // rows "ab" (raCrlf) and "cde" (raEof) give 5 here and 7 with the break.
        len += qsizetype(b.ends[size_t(r1 - 1)] - b.start(r0));
        for (int r = r0; r < r1; ++r)
            if ((b.item[size_t(r)] & 3u) == raCrlf)
                len += 2;
        left -= r1 - r0;
    }
    return len;
}

// The running length carries over from block to block, as a line may span them; line breaks are
// not counted. Wrapped rows of 80 and 80 followed by a closing row of 5 give 165.
qsizetype TEditorScreenStrings::LongestLineLength() const
{
    qsizetype longest = 0, line = 0;
    for (const auto& b : m_blocks) {
        for (int r = 0; r < b->rows(); ++r) {
            line += qsizetype(b->ends[size_t(r)] - b->start(r));
            if (!IsWrappedItem(b->item[size_t(r)])) {
                longest = std::max(longest, line);
                line = 0;
            }
        }
    }
    // Takes in a last line whose final row is raWrapped and so never closed it in the loop.
    return std::max(longest, line);
}

void TEditorScreenStrings::AddRowBreak(int index, QString& s) const
{
    if (index >= 0 && index < m_rowCount && GetRows(index) == raCrlf)
        s.append(u"\r\n");
}

int TEditorScreenStrings::LineCount() const
{
    if (m_rowCount == 0)
        return 0;
    EnsurePrefix();
    // The prefix counts line ends, so a line left open by a raWrapped last row is added by hand.
    return m_linePrefix.back() + (GetRows(m_rowCount - 1) == raWrapped ? 1 : 0);
}

// The line just past the last maps to m_rowCount; anything further, or negative, throws.
int TEditorScreenStrings::LineToRow(int line) const
{
    const int lc = LineCount();
    if (line == lc)
        return m_rowCount;
    if (line < 0 || line > lc)
        throw EStringListError(line);
    if (line == 0)
        return 0;
    // Reading the lines in order: the next line starts after the end of the last one.
    if (m_cacheLine >= 0 && m_cacheVersion == m_layoutVersion) {
        if (line == m_cacheLine)
            return m_cacheRow;
        if (line == m_cacheLine + 1 && m_cacheRow < m_rowCount) {
            m_cacheRow = LineEndRow(m_cacheRow) + 1;
            m_cacheLine = line;
            return m_cacheRow;
        }
    }
    m_cacheVersion = m_layoutVersion;
    m_cacheLine = line;
    // Row of the line-th line end (1-based), then the row after it.
    const int nb = int(m_blocks.size());
    while (m_prefixValid < nb && m_linePrefix[size_t(m_prefixValid)] < line)
        EnsurePrefixTo(m_prefixValid + 1);
    const auto it = std::lower_bound(m_linePrefix.begin(), m_linePrefix.begin() + m_prefixValid + 1, line);
    const int b = int(it - m_linePrefix.begin()) - 1;
    const Block& blk = *m_blocks[size_t(b)];
    int k = m_linePrefix[size_t(b)];
    for (int r = 0; r < blk.rows(); ++r) {
        if (!IsWrappedItem(blk.item[size_t(r)]) && ++k == line)
            return m_cacheRow = m_rowPrefix[size_t(b)] + r + 1;
    }
    return m_cacheRow = m_rowCount;
}

// Counts the line ends before the row, so a continuation row gives the same line as the row that
// starts it.
int TEditorScreenStrings::RowToLine(int row) const
{
    if (row <= 0 || m_rowCount == 0)
        return 0;
    if (row >= m_rowCount)
        return LineCount();
    const Loc l = Locate(row);
    const Block& blk = *m_blocks[size_t(l.block)];
    int k = m_linePrefix[size_t(l.block)];
    for (int r = 0; r < l.row; ++r)
        if (!IsWrappedItem(blk.item[size_t(r)]))
            ++k;
    return k;
}

QString TEditorScreenStrings::LineText(int line) const
{
    const int row = LineToRow(line);
    // LineToRow accepts a line equal to the count without throwing, so that case is refused here.
    if (row >= m_rowCount)
        throw EStringListError(line);
    const int last = LineEndRow(row);
    if (last == row)
        return RowView(row).toString();
    QString s;
    for (int r = row; r <= last; ++r)
        s.append(RowView(r));
    return s;
}

// Allocates two units of break for each row, then cuts to what was written: 10 units in 3 rows
// with one raCrlf take 16 and keep 12.
QString TEditorScreenStrings::JoinRows() const
{
    qsizetype len = 0;
    for (const auto& b : m_blocks)
        len += b->text.size() + 2 * b->rows();
    QString s(len, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(s.data());
    char16_t* d = begin;
    for (const auto& b : m_blocks)
        d = WriteBlockRows(*b, 0, b->rows(), d);
    s.truncate(d - begin);
    return s;
}

void TEditorScreenStrings::ForEachTextChunk(int chunkUnits, const std::function<void(QStringView)>& chunk) const
{
    QString s;
    s.reserve(chunkUnits + 1024);
    for (const auto& b : m_blocks) {
        for (int r = 0; r < b->rows(); ++r) {
            b->text.AppendTo(s, b->start(r), b->ends[size_t(r)] - b->start(r));
            if ((b->item[size_t(r)] & 3u) == raCrlf)
                s.append(u"\r\n");
        }
        // Checked only between blocks, so a chunk can exceed chunkUnits but never splits a row or
        // its CR LF. The view is good only during the call, as the buffer is reused.
        if (s.size() >= chunkUnits) {
            chunk(s);
            s.resize(0);
        }
    }
    if (!s.isEmpty())
        chunk(s);
}

int TEditorScreenStrings::GetTextLen() const
{
    if (m_rowCount == 0)
        return 0;
    EnsurePrefix();
    qint64 len = 0;
    for (const auto& b : m_blocks)
        len += b->text.size();
    // Line ends are raCrlf rows and the raEof last row.
    const int breaks = m_linePrefix.back() - (GetRows(m_rowCount - 1) == raEof ? 1 : 0);
    return int(len + 2 * qint64(breaks));
}

qint64 TEditorScreenStrings::StoredBytes() const
{
    qint64 n = TRowText::DecodedBytesHeld();
    for (const auto& b : m_blocks) {
        n += b->text.BytesHeld();
        // Capacities are counted, not sizes, so reserved but unused room is included.
        n += qint64(b->ends.capacity() + b->item.capacity() + b->item2.capacity()) * qint64(sizeof(uint32_t));
        if (b->data)
            n += qint64(b->data->capacity() * sizeof(quintptr));
        if (b->dataStr)
            for (const QString& d : *b->dataStr)
                n += qint64(sizeof(QString)) + d.capacity() * qint64(sizeof(QChar));
    }
    return n;
}

int TEditorScreenStrings::GetLineNumberCount() const
{
    if (m_rowCount == 0)
        return 1;
    // Unless the last row is raEof, one more number is given for the place after it: a single
    // raCrlf row yields 2.
    return m_rowCount + (GetRows(m_rowCount - 1) != raEof ? 1 : 0);
}

// The result counts from the start of the line, not of the row. A bad row or column gives -1, and
// the place after the last row gives 0.
int TEditorScreenStrings::ColToChar(int row, int col) const
{
    if (row < 0 || row > m_rowCount || col < 0)
        return -1;
    if (row == m_rowCount)
        return 0;
    const QStringView text = RowView(row);
    const QString map = GetColumnMap(text, ColumnSettings());
    int c = col;
    // A column in the second cell of a character moves to its first cell, so both give the same
    // index.
    if (c < map.size() && IsSecondCell(map[c]))
        --c;
    while (c > 0 && c < map.size() && map[c] == u'3')
        --c;
    // Cells that ColumnMapExtra reports are taken off the column; a column beyond the text is held
    // to the row's end.
    int index = std::min<int>(int(text.size()), c - ColumnMapExtra(map, c + 1));
    // Earlier rows of the line add their lengths alone, as wrapped rows carry no break: index 5
    // after one wrapped row of 80 becomes 85.
    for (int r = row - 1; r >= 0 && GetRows(r) == raWrapped; --r)
        index += RowLength(r);
    return index;
}

} // namespace qv
