#include "editor/screen_strings.h"

#include "editor/screen_strings_blocks.h"
#include "editor/undo.h"

#include <algorithm>
#include <utility>

namespace qv {

// ---- editing -----------------------------------------------------------------------------

TRowMarks TEditorScreenStrings::DeleteRows(int index, int count)
{
    if (index < 0 || index >= m_rowCount || count <= 0)
        return 0;
    count = std::min(count, m_rowCount - index);
    TRowMarks marks = 0;
    for (int r = index; r < index + count; ++r)
        marks |= GetRowMarks(r);
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
    DeleteRowsAt(index, count);
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
    return marks;
}

int TEditorScreenStrings::SplitBlockAt(int index)
{
    if (index >= m_rowCount)
        return int(m_blocks.size());
    const Loc l = Locate(index);
    if (l.row == 0)
        return l.block;
    Block& b = *m_blocks[size_t(l.block)];
    b.materialize();
    auto tail = std::make_unique<Block>();
    tail->unsettled = b.unsettled;
    const uint32_t base = b.start(l.row);
    tail->text = b.text.mid(base);
    for (int r = l.row; r < b.rows(); ++r) {
        tail->ends.push_back(b.ends[size_t(r)] - base);
        tail->item.push_back(b.item[size_t(r)]);
        tail->item2.push_back(b.item2[size_t(r)]);
        if (!IsWrappedItem(b.item[size_t(r)]))
            ++tail->lineEnds;
        if (IsComputed(b.item[size_t(r)]))
            ++tail->computed;
    }
    if (b.data)
        tail->data = std::make_unique<std::vector<quintptr>>(b.data->begin() + l.row, b.data->end());
    if (b.dataStr)
        tail->dataStr = std::make_unique<std::vector<QString>>(b.dataStr->begin() + l.row, b.dataStr->end());
    b.text.truncate(base);
    b.text.squeeze();
    b.ends.resize(size_t(l.row));
    b.item.resize(size_t(l.row));
    b.item2.resize(size_t(l.row));
    if (b.data)
        b.data->resize(size_t(l.row));
    if (b.dataStr)
        b.dataStr->resize(size_t(l.row));
    b.lineEnds -= tail->lineEnds;
    b.computed -= tail->computed;
    BlocksInserted(l.block + 1, 1);
    m_blocks.insert(m_blocks.begin() + l.block + 1, std::move(tail));
    Touch(l.block);
    m_lastBlock = 0;
    return l.block + 1;
}

namespace {

void SetFreshMarks(std::vector<std::unique_ptr<TEditorScreenStrings::Block>>& fresh, int row, TRowMarks m)
{
    for (auto& b : fresh) {
        if (row < b->rows()) {
            uint32_t& it2 = b->item2[size_t(row)];
            it2 = (it2 & 0xFFFFu) | (uint32_t(m) << 16);
            return;
        }
        row -= b->rows();
    }
}

} // namespace

std::vector<std::pair<int, TRowMarks>> TEditorScreenStrings::MarksOfNewRows(int index, int count, int l)
{
    // Row marks of the new rows, from the old rows they replace (only rows that carry any).
    std::vector<std::pair<int, TRowMarks>> out;
    // The old rows' marks, read block by block (one look-up for the first row).
    std::vector<TRowMarks> marks(size_t(std::max(0, count)));
    if (count > 0) {
        const Loc first = Locate(index);
        size_t k = 0;
        for (size_t bi = size_t(first.block); bi < m_blocks.size() && k < marks.size(); ++bi) {
            const Block& b = *m_blocks[bi];
            for (int r = bi == size_t(first.block) ? first.row : 0; r < b.rows() && k < marks.size(); ++r)
                marks[k++] = TRowMarks(b.item2[size_t(r)] >> 16);
        }
    }
    auto oldMarks = [&](int row) { return marks[size_t(row - index)]; };
    auto give = [&](int newRow, TRowMarks m) {
        if (m)
            out.emplace_back(newRow, m);
    };
    if (l < count) {
        // The first surplus rows go; new row i takes the marks of the old row after them.
        TRowMarks surplus = 0;
        for (int r = index; r < index + count - l; ++r)
            surplus |= oldMarks(r);
        if (l == 0)
            ExcludeRowMarks(surplus);
        else
            give(0, TRowMarks(surplus | oldMarks(index + count - l)));
        for (int i = 1; i < l; ++i)
            give(i, oldMarks(index + count - l + i));
    } else if (l > count) {
        if (count > 0) {
            TEditorStoreClient* a = ActiveClient();
            const bool caretInside = a && a->Col() != 0;
            give(caretInside ? 0 : l - count, oldMarks(index));
        }
        for (int i = 1; i < count; ++i)
            give(l - count + i, oldMarks(index + i));
    } else {
        for (int i = 0; i < l; ++i)
            give(i, oldMarks(index + i));
    }
    return out;
}

void TEditorScreenStrings::SpliceBlocks(int index, int count, std::vector<std::unique_ptr<Block>> fresh)
{
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
    const int bi = SplitBlockAt(index);
    DeleteRowsAt(index, count);
    for (const auto& b : fresh)
        m_rowCount += b->rows();
    const int after = bi + int(fresh.size());
    BlocksInserted(bi, int(fresh.size()));
    m_blocks.insert(m_blocks.begin() + bi, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    MayHoldStates(after - 1);
    HintsDoubtfulFrom(after);
    Touch(bi);
    m_lastBlock = 0;
}

void TEditorScreenStrings::PutRowList(int index, int count, const TRowStrings& list)
{
    const int l = list.Count();
    BeginUpdate();
    const std::vector<std::pair<int, TRowMarks>> marks = MarksOfNewRows(index, count, l);

    if (l > 256 || count > 256) {
        // Many rows: splice whole blocks instead of writing row by row.
        std::vector<std::unique_ptr<Block>> fresh;
        {
            TBlockBuilder builder(fresh);
            for (int i = 0; i < l; ++i)
                builder.AddRow(list.RowView(i), list.GetItem(i), list.GetItem2(i) & 0xFFFFu);
        }
        for (const auto& [row, m] : marks)
            SetFreshMarks(fresh, row, m);
        SpliceBlocks(index, count, std::move(fresh));
        for (int i = 0; i < l; ++i) {
            if (const quintptr d = list.GetData(i))
                PutData(index + i, d);
            const QString ds = list.GetDataStr(i);
            if (!ds.isEmpty())
                PutDataStr(index + i, ds);
        }
        EndUpdate();
        return;
    }

    if (l < count)
        DeleteRows(index, count - l);
    else if (l > count)
        InsertRowsAt(index + count, l - count);
    const bool put = !PutRowTexts(index, list);
    size_t k = 0;
    for (int i = 0; i < l; ++i) {
        const int row = index + i;
        TRowMarks m = 0;
        if (k < marks.size() && marks[k].first == i)
            m = marks[k++].second;
        if (put)
            Put(row, list.Get(i));
        PutItem(row, list.GetItem(i));
        PutItem2(row, (list.GetItem2(i) & 0xFFFFu) | (uint32_t(m) << 16));
        PutData(row, list.GetData(i));
        PutDataStr(row, list.GetDataStr(i));
    }
    EndUpdate();
}

bool TEditorScreenStrings::PutRowTexts(int index, const TRowStrings& list)
{
    const int n = list.Count();
    if (n == 0 || index < 0 || index + n > m_rowCount)
        return false;
    const Loc l = Locate(index);
    Block& b = *m_blocks[size_t(l.block)];
    if (l.row + n > b.rows())
        return false;
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
    b.materialize();
    HintsDoubtfulFrom(l.block + 1);
    QString joined;
    for (int i = 0; i < n; ++i)
        joined += list.RowView(i);
    const uint32_t start = b.start(l.row), end = b.ends[size_t(l.row + n - 1)];
    b.text.replace(qsizetype(start), qsizetype(end - start), joined);
    uint32_t at = start;
    for (int i = 0; i < n; ++i) {
        at += uint32_t(list.RowView(i).size());
        b.ends[size_t(l.row + i)] = at;
    }
    const int64_t delta = int64_t(joined.size()) - int64_t(end - start);
    for (size_t r = size_t(l.row + n); r < b.ends.size(); ++r)
        b.ends[r] = uint32_t(int64_t(b.ends[r]) + delta);
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
    return true;
}

int TEditorScreenStrings::PutTextRows(int index, int count, QStringView text, TRowAttribute last, bool dropEmptyWrapped)
{
    if (text.size() <= 65536 && count <= 256) {
        TEditorStringList list;
        WrapText(text, list);
        if (dropEmptyWrapped && last == raWrapped && list.Count() > 0 && list.Get(list.Count() - 1).isEmpty())
            list.Delete(list.Count() - 1);
        if (list.Count() > 0)
            list.SetRows(list.Count() - 1, last);
        PutRowList(index, count, list);
        return list.Count();
    }
    // A long text goes straight into blocks: no list of row strings in between.
    std::vector<std::unique_ptr<Block>> fresh;
    {
        TBlockBuilder builder(fresh);
        if (text.isEmpty()) {
            builder.AddRow(text, raCrlf, 0);
        } else if (!m_wordWrap) {
            ForEachTextLine(text, [&](QStringView line) { builder.AddRow(line, raCrlf, 0); });
        } else {
            const TColumnMapSettings cs = ColumnSettings();
            ForEachTextLine(text, [&](QStringView line) {
                WrapLine(
                    line, cs, *m_wrapOption,
                    [&](QStringView piece, bool wrapped) { builder.AddRow(piece, wrapped ? raWrapped : raCrlf, 0); },
                    [&] { builder.SetLastRowEnd(raCrlf); });
            });
        }
        builder.Flush();
        if (dropEmptyWrapped && last == raWrapped)
            builder.DropLastEmptyRow();
        builder.SetLastRowEnd(last);
    }
    int l = 0;
    for (const auto& b : fresh)
        l += b->rows();
    BeginUpdate();
    for (const auto& [row, m] : MarksOfNewRows(index, count, l))
        SetFreshMarks(fresh, row, m);
    SpliceBlocks(index, count, std::move(fresh));
    EndUpdate();
    return l;
}
long TEditorScreenStrings::RowsReplaced() { return g_rowsReplaced.load(); }
long TEditorScreenStrings::RowsWritten() { return g_rowsWritten.load(); }
long TEditorScreenStrings::RowsSettledAhead() { return g_rowsSettledAhead.load(); }
long TEditorScreenStrings::UndoCharsCopied() { return g_undoCharsCopied.load(); }

// The step keeps only what changed: the head and tail that the old text and the N new rows
// from Row share are read back from the rows when the step is applied. The new rows are
// compared where they lie, without joining them.
void TEditorScreenStrings::TrimUndoStep(TUndoData& u, QString old, int row, int n, bool readFromRows) const
{
    const qsizetype newLen = TextLengthOfRows(row, row + n - 1);
    const qsizetype m = std::min(old.size(), newLen);
    static const QChar crlf[2] = {QChar(u'\r'), QChar(u'\n')};
    // Read through a view: the text may be shared with the caller's copy, which stays as it is.
    const QStringView o = old;
    qsizetype head = 0;
    for (int r = row; r < row + n && head < m; ++r) {
        QStringView v = RowView(r);
        qsizetype k = 0;
        while (k < v.size() && head < m && o[head] == v[k])
            ++k, ++head;
        if (k < v.size())
            break;
        if (GetRows(r) == raCrlf) {
            qsizetype j = 0;
            while (j < 2 && head < m && o[head] == crlf[j])
                ++j, ++head;
            if (j < 2)
                break;
        }
    }
    qsizetype tail = 0;
    for (int r = row + n - 1; r >= row && tail < m - head; --r) {
        if (GetRows(r) == raCrlf) {
            int j = 1;
            while (j >= 0 && tail < m - head && o[o.size() - 1 - tail] == crlf[j])
                --j, ++tail;
            if (j >= 0)
                break;
        }
        QStringView v = RowView(r);
        qsizetype k = v.size() - 1;
        while (k >= 0 && tail < m - head && o[o.size() - 1 - tail] == v[k])
            --k, ++tail;
        if (k >= 0)
            break;
    }
    if (readFromRows)
        g_undoCharsCopied += long(old.size());
    const qsizetype changed = old.size() - head - tail;
    if (head + tail > 0 && changed >= old.size() / 2 && !old.isDetached()) {
        // Most of the text changed and the text is the caller's copy (read before the change):
        // the step shares it whole rather than copy the changed part out of it.
        u.InsertStr = std::move(old);
    } else if (head + tail > 0) {
        u.KeepHead = int(head);
        u.KeepTail = int(tail);
        if (changed >= old.size() / 2) {
            // Most of the text changed (a format of the whole text): the step keeps the old
            // text's buffer, cut in place, rather than a second copy of nearly all of it.
            old.truncate(old.size() - tail);
            old.remove(0, head);
            u.InsertStr = std::move(old);
        } else {
            u.InsertStr = old.mid(head, changed);
            g_undoCharsCopied += long(changed);
        }
    } else {
        u.InsertStr = std::move(old);
    }
}
std::vector<int> TEditorScreenStrings::RowLengthsUnlessWrapped(int index, int count, const QString& text) const
{
    std::vector<int> lengths;
    if (!m_wordWrap || count <= 0)
        return lengths;
    TEditorStringList list;
    WrapText(text, list);
    // As PutTextRows for a step's text: an empty last row goes when the rows end inside a line.
    const TRowAttribute last = GetRows(index + count - 1);
    if (last == raWrapped && list.Count() > 0 && list.RowView(list.Count() - 1).isEmpty())
        list.Delete(list.Count() - 1);
    bool same = list.Count() == count;
    for (int i = 0; same && i < count; ++i)
        same = list.RowView(i) == RowView(index + i) && (i + 1 == count || list.GetRows(i) == GetRows(index + i));
    if (same)
        return lengths;
    for (int i = 0; i < count; ++i)
        lengths.push_back(int(RowView(index + i).size()));
    return lengths;
}

int TEditorScreenStrings::PutRowsOfLengths(int index, int count, QStringView text, TRowAttribute last,
                                           const std::vector<int>& lengths)
{
    TEditorStringList list;
    list.BeginUpdate();
    qsizetype pos = 0;
    for (size_t k = 0; k < lengths.size(); ++k) {
        const int len = lengths[k];
        const int i = list.Add(text.mid(pos, len).toString());
        pos += len;
        // Where the last row ends its line, the break that ends the text is that row's (a row of
        // the full width and an empty last row of its line), not this one's.
        const bool lastRowsBreak = last == raCrlf && pos + 2 == text.size() && k + 1 < lengths.size();
        if (text.mid(pos, 2) == u"\r\n" && !lastRowsBreak) {
            list.SetRows(i, raCrlf);
            pos += 2;
        } else {
            list.SetRows(i, raWrapped);
        }
    }
    if (list.Count() > 0)
        list.SetRows(list.Count() - 1, last);
    list.EndUpdate();
    PutRowList(index, count, list);
    // Rows of given lengths are not a wrap of their text (see RowLengthsUnlessWrapped).
    MarkUnsettled(index, list.Count());
    return list.Count();
}

void TEditorScreenStrings::ReplaceRows(int index, int count, const QString& s)
{
    ReplaceRowsRead(index, count, s, nullptr);
}

void TEditorScreenStrings::ReplaceRows(int index, int count, const QString& s, const QString& replaced)
{
    ReplaceRowsRead(index, count, s, &replaced);
}

void TEditorScreenStrings::ReplaceRowsRead(int index, int count, const QString& s, const QString* replaced)
{
    if (count > 0)
        g_rowsReplaced += count;
    if (index < 0 || count < 0 || index + count - 1 > m_rowCount - 1 || (count == 0 && s.isEmpty()))
        return;
    BeginUpdate();
    // The wrap from two rows before the edit on stays as it is.
    int startRow = index > 0 && index - 1 < m_rowCount && GetRows(index - 1) == raWrapped ? index - 1 : index;
    // Text put after a last row without line break continues that row's line (a new row
    // behind it would leave an end-of-text row in the middle).
    if (index == m_rowCount && m_rowCount > 0 && GetRows(m_rowCount - 1) != raCrlf) {
        startRow = m_rowCount - 1;
        if (startRow > 0 && GetRows(startRow - 1) == raWrapped)
            --startRow;
    }
    const int endRow = index + count - 1;
    const bool endsLine = endRow >= 0 && (endRow == m_rowCount - 1 || GetRows(endRow) != raWrapped);
    if (index == startRow && endsLine && s.isEmpty() && count > 0) {
        TUndoData& u = m_undoObj->AddUndoData();
        u.DataRow = index;
        int n;
        GetLineData(index, count, u.RowAttribute, n, u.InsertStr);
        u.RowLengths = RowLengthsUnlessWrapped(index, count, u.InsertStr);
        const TRowMarks m = DeleteRows(index, count);
        if (m_rowCount == 0)
            ExcludeRowMarks(m);
        else if (m) {
            const int target = std::min(index, m_rowCount - 1);
            SetRowMarks(target, GetRowMarks(target) | m);
        }
        const int invalid = UpdateBrackets(index, true);
        SetDrawInfo(index, count, invalid, 0);
        EndUpdate();
        return;
    }
    if (ReplaceWrappedRows(startRow, index, endRow, s)) {
        EndUpdate();
        return;
    }
    int lineEnd = LineEndRow(endRow);
    TRowAttribute e;
    if (endRow < lineEnd) {
        e = GetRows(lineEnd);
    } else if (lineEnd + 1 < m_rowCount) {
        lineEnd = LineEndRow(lineEnd + 1);
        e = GetRows(lineEnd);
    } else {
        e = s.endsWith(u'\n') ? raCrlf : raEof;
    }
    TUndoData& u = m_undoObj->AddUndoData();
    u.DataRow = startRow;
    int r;
    QString old;
    // The caller's text of the replaced rows is taken when they are whole lines and it is as long
    // as they are.
    const bool given = replaced && startRow == index && lineEnd == endRow
                       && replaced->size() == TextLengthOfRows(startRow, lineEnd);
    if (given) {
        old = *replaced;
        r = lineEnd - startRow + 1;
        u.RowAttribute = GetRows(lineEnd);
    } else {
        GetLineData(startRow, lineEnd - startRow + 1, u.RowAttribute, r, old);
    }
    u.RowLengths = RowLengthsUnlessWrapped(startRow, r, old);

    QString t;
    for (int row = startRow; row < index; ++row) {
        t.append(RowView(row));
        AddRowBreak(row, t);
    }
    t.append(s);
    for (int row = endRow + 1; row <= lineEnd; ++row) {
        t.append(RowView(row));
        AddRowBreak(row, t);
    }
    const int n = PutTextRows(startRow, lineEnd - startRow + 1, t, e);
    g_rowsWritten += n;
    u.DeleteCount = n;
    TrimUndoStep(u, std::move(old), startRow, n, !given);
    const int invalid = UpdateBrackets(startRow, true);
    SetDrawInfo(startRow, r, invalid, n);
    EndUpdate();
}

// ---- undo --------------------------------------------------------------------------------

// The caret goes back where the step had it, and scrolling to it re-wraps no row on the way: the
// row and column would be those of rows that change under them. The editor settles the rows it
// shows afterwards.
void TEditorScreenStrings::Undo()
{
    const bool held = std::exchange(m_applyingStep, true);
    m_undoObj->Undo();
    m_applyingStep = held;
}

void TEditorScreenStrings::Redo()
{
    const bool held = std::exchange(m_applyingStep, true);
    m_undoObj->Redo();
    m_applyingStep = held;
}

} // namespace qv
