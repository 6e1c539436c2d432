#include "editor/screen_strings.h"

#include "editor/screen_strings_blocks.h"
#include "editor/undo.h"

#include <algorithm>

namespace qv {

// ---- re-wrap near an edit, settled later -------------------------------------------------

// Under word wrap the rows after an edit are re-wrapped only as far as they change: the wrap of
// a line from a row start on depends only on the text from there to the line's end, so where a
// new row ends at the start of an old row of the line's unchanged tail, the old rows from there
// stay. Where the cuts shift (an insert or delete in text wrapped at a fixed width), the rows are
// re-wrapped for a screen's height past the edit and the next row ends where an old row ended
// (a row narrower than the width, below the screen), so that a key in a long line costs the
// rows around it, not the rest of the line. Returns false (nothing done) where this does not
// apply; the caller then re-wraps the whole line.
bool TEditorScreenStrings::ReplaceWrappedRows(int startRow, int index, int endRow, const QString& s, int settleRows)
{
    const int tailFirst = endRow + 1;
    if (!m_wordWrap || tailFirst >= m_rowCount || s.size() > 65536)
        return false;
    const TColumnMapSettings cs = ColumnSettings();
    const TEditorWrapOption& o = *m_wrapOption;
    const int lookahead = WrapLookahead(o);

    QString t;
    for (int row = startRow; row < index; ++row) {
        t.append(RowView(row));
        AddRowBreak(row, t);
    }
    t.append(s);
    const qsizetype tailStart = t.size();
    qsizetype lineStart = tailStart;
    while (lineStart > 0 && t[lineStart - 1] != u'\r' && t[lineStart - 1] != u'\n')
        --lineStart;

    struct Piece {
        qsizetype off, len;
        TRowAttribute end;
    };
    std::vector<Piece> pieces;
    // The whole lines of the new text before the line that the tail continues.
    ForEachTextLine(QStringView(t).left(lineStart), [&](QStringView line) {
        WrapLine(
            line, cs, o,
            [&](QStringView piece, bool wrapped) {
                pieces.push_back({piece.data() - t.constData(), piece.size(), wrapped ? raWrapped : raCrlf});
            },
            [&] {
                if (!pieces.empty())
                    pieces.back().end = raCrlf;
            });
    });

    // The tail's rows are read as the cuts need them; bounds[k] is where row tailFirst + k starts in t.
    std::vector<qsizetype> bounds;
    int tailRow = tailFirst;
    bool lineDone = false;
    TRowAttribute e = raEof;
    auto readTailRow = [&] {
        bounds.push_back(t.size());
        t.append(RowView(tailRow));
        const TRowAttribute a = GetRows(tailRow);
        if (a != raWrapped || tailRow == m_rowCount - 1) {
            lineDone = true;
            e = a;
        }
        ++tailRow;
    };
    auto ensure = [&](qsizetype pos) {
        while (!lineDone && t.size() - pos < lookahead)
            readTailRow();
    };
    // Past the edit, rows for a screen's height are re-wrapped before an old row end may close.
    if (settleRows < 0)
        settleRows = ScreenRows() + 8;
    int rowsPastEdit = 0;
    int keptFrom = -1; // first old row that stays
    size_t k = 0;
    qsizetype pos = lineStart;
    ensure(pos);
    if (lineDone && t.size() == lineStart) {
        pieces.push_back({pos, 0, e});
    } else {
        for (;;) {
            ensure(pos);
            const QStringView rest = QStringView(t).mid(pos);
            const int cut = WrapCut(rest, cs, o);
            if (cut < 0) {
                if (!rest.isEmpty() || !o.FollowRetMark())
                    pieces.push_back({pos, rest.size(), e});
                break;
            }
            if (pos >= tailStart && rowsPastEdit >= settleRows) {
                // The last old row end within this row's cut closes the re-wrap.
                while (k < bounds.size() && bounds[k] <= pos)
                    ++k;
                size_t j = k;
                while (j < bounds.size() && bounds[j] <= pos + cut)
                    ++j;
                if (j > k && bounds[j - 1] < pos + cut) {
                    pieces.push_back({pos, bounds[j - 1] - pos, raWrapped});
                    keptFrom = tailFirst + int(j - 1);
                    break;
                }
            }
            pieces.push_back({pos, cut, raWrapped});
            pos += cut;
            if (pos > tailStart)
                ++rowsPastEdit;
            while (k < bounds.size() && bounds[k] < pos)
                ++k;
            if (pos >= tailStart && ((k < bounds.size() && bounds[k] == pos) || (!lineDone && pos == t.size()))) {
                keptFrom = k < bounds.size() ? tailFirst + int(k) : tailRow;
                break;
            }
        }
    }
    if (keptFrom < 0)
        pieces.back().end = e;
    const int oldRows = (keptFrom >= 0 ? keptFrom : tailRow) - startRow;
    const int n = int(pieces.size());

    TUndoData& u = m_undoObj->AddUndoData();
    u.DataRow = startRow;
    int r;
    QString old;
    GetLineData(startRow, oldRows, u.RowAttribute, r, old);
    u.RowLengths = RowLengthsUnlessWrapped(startRow, oldRows, old);
    TEditorStringList list;
    list.BeginUpdate();
    for (const Piece& p : pieces)
        list.SetRows(list.Add(t.mid(p.off, p.len)), p.end);
    list.EndUpdate();
    PutRowList(startRow, oldRows, list);
    if (keptFrom >= 0)
        MarkUnsettled(startRow + n - 1, 1);
    g_rowsWritten += n;
    u.DeleteCount = n;
    TrimUndoStep(u, std::move(old), startRow, n);
    const int invalid = UpdateBrackets(startRow, true);
    SetDrawInfo(startRow, r, invalid, n);
    return true;
}

void TEditorScreenStrings::MarkUnsettled(int index, int count)
{
    for (int row = std::max(0, index); row < std::min(index + count, m_rowCount);) {
        const Loc l = Locate(row);
        Block& b = *m_blocks[size_t(l.block)];
        b.unsettled = true;
        row += b.rows() - l.row;
    }
}

bool TEditorScreenStrings::MayHoldUnsettledRows() const
{
    if (!m_wordWrap)
        return false;
    for (const auto& b : m_blocks)
        if (b->unsettled)
            return true;
    return false;
}

bool TEditorScreenStrings::IsUnsettledRow(int index) const
{
    if (!m_wordWrap || index < 0 || index >= m_rowCount - 1 || GetRows(index) != raWrapped)
        return false;
    const TColumnMapSettings cs = ColumnSettings();
    const TEditorWrapOption& o = *m_wrapOption;
    const int lookahead = WrapLookahead(o);
    QString t = RowView(index).toString();
    const qsizetype len = t.size();
    int row = index + 1;
    for (;;) {
        t.append(RowView(row));
        if (GetRows(row) != raWrapped || row == m_rowCount - 1 || t.size() >= len + lookahead)
            break;
        ++row;
    }
    const int cut = WrapCut(t, cs, o);
    return cut < 0 ? t.size() > len : cut != len;
}

// The characters of row Index left of screen column Col.
qsizetype TEditorScreenStrings::CharsBeforeCol(int index, int col) const
{
    const QStringView text = RowView(index);
    const TColumnMapSettings cs = ColumnSettings();
    qsizetype v = 0;
    while (v < text.size() && ExpandTabLength(text.left(v + 1), cs) <= col)
        ++v;
    return v;
}

bool TEditorScreenStrings::SettleRow(int row, int settleRows)
{
    // Carets at or below the row keep their place in the text, top rows below it their row
    // of the text.
    struct Caret {
        TEditorStoreClient* client;
        int row;
        qsizetype offset; // in the text from the row on
    };
    std::vector<Caret> carets;
    std::vector<std::pair<TEditorStoreClient*, int>> tops;
    for (TEditorStoreClient* c : m_clients) {
        if (c->Row() >= row && c->Row() < m_rowCount)
            carets.push_back({c, c->Row(), TextLengthOfRows(row, c->Row() - 1) + CharsBeforeCol(c->Row(), c->Col())});
        if (c->TopRow() > row)
            tops.emplace_back(c, c->TopRow());
    }
    BeginUpdate();
    m_undoObj->BeginRewrap();
    const bool done = ReplaceWrappedRows(row, row, row, RowView(row).toString(), settleRows);
    // The rows replaced and the rows put in their place.
    const int oldEnd = done ? m_drawInfo.Start + m_drawInfo.Delete : row;
    const int moved = done ? m_drawInfo.Insert - m_drawInfo.Delete : 0;
    m_undoObj->EndRewrap();
    EndUpdate();
    if (!done)
        return false;
    if (moved != 0)
        for (const auto& [c, top] : tops)
            if (top >= oldEnd)
                c->SetTopRow(top + moved);
    for (const Caret& k : carets) {
        if (k.row >= oldEnd) { // below the rows re-cut: the same row of the text
            if (moved != 0)
                k.client->MoveCaretWithText(k.row + moved, k.client->Col());
            continue;
        }
        qsizetype v = k.offset;
        int r = row;
        for (; r < m_rowCount - 1; ++r) {
            const qsizetype take = RowLength(r) + (GetRows(r) == raCrlf ? 2 : 0);
            if (v < take)
                break;
            v -= take;
        }
        const QStringView text = RowView(r);
        k.client->MoveCaretWithText(r, ExpandTabLength(text.left(std::min(v, text.size())), ColumnSettings()));
    }
    return true;
}

int TEditorScreenStrings::SettleWrap(int first, int last)
{
    if (!m_wordWrap || m_settling || m_applyingStep)
        return 0;
    m_settling = true;
    int settled = 0;
    for (int row = std::max(0, first); row <= std::min(last, m_rowCount - 2); ++row) {
        if (!IsUnsettledRow(row))
            continue;
        if (!SettleRow(row, last - row + ScreenRows() + 8))
            break;
        ++settled;
    }
    m_settling = false;
    return settled;
}

int TEditorScreenStrings::SettleAheadFrom(int row, int last, int rows)
{
    last = std::min(last, m_rowCount - 2);
    if (!m_wordWrap || m_settling || m_applyingStep)
        return last + 1;
    m_settling = true;
    row = std::max(0, row);
    int work = 0;
    const bool parsed = ReferenceFountain() != nullptr;
    // No more than a screen: the re-parse after it (UpdateBrackets, two screens deep) then
    // reaches the rows kept below and stops there.
    auto span = [&](int from) { return std::min({rows, ScreenRows(), last - from}); };
    auto quietBelow = [&](int r) {
        r = std::min(r, m_rowCount - 1);
        return !RowStatePending(r) || Locate(r).block >= m_cleanFrom;
    };
    while (row <= last && work < rows) {
        const Loc l = Locate(row);
        Block& b = *m_blocks[size_t(l.block)];
        const int blockEnd = row + b.rows() - l.row;
        if (!b.unsettled) {
            row = blockEnd;
            continue;
        }
        // Look through the block; a block looked through from its start and holding no row
        // to settle is clean.
        bool clean = l.row == 0;
        int found = -1;
        for (; row < blockEnd && row <= last && work < rows; ++row, ++work) {
            if (!IsUnsettledRow(row))
                continue;
            // The re-wrap closes at most Last - Row rows further (on a row cut where an old row
            // was cut) and writes no row after Last; a row with no room below it waits. So does a
            // row whose state above is not computed yet (its re-parse would parse all the rows up
            // to it first), or whose rows kept below are not computed while rows further down are
            // (the re-parse would not stop on them and would mark those not computed): the idle
            // walk's parse gets there first.
            if (row < last && (row == 0 || !parsed || (!RowStatePending(row - 1) && quietBelow(row + span(row) + 1)))) {
                found = row;
                break;
            }
            clean = false;
        }
        if (found < 0) {
            if (clean && row >= blockEnd)
                b.unsettled = false;
            continue;
        }
        const int n = span(found);
        const long written = g_rowsWritten;
        const bool done = SettleRow(found, n);
        // Counted apart from what edits and scrolls write (see RowsSettledAhead).
        g_rowsSettledAhead += g_rowsWritten - written;
        g_rowsWritten = written;
        if (!done) {
            row = found + 1;
            continue;
        }
        work += n;
        // The rows up to the one that closes the re-wrap are a wrap from their start.
        row = found + n;
    }
    m_settling = false;
    return row;
}

} // namespace qv
