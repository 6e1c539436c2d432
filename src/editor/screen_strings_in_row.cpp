#include "editor/screen_strings.h"

#include "editor/screen_strings_blocks.h"
#include "editor/undo.h"

#include <algorithm>

namespace qv {

// ---- an edit inside one row --------------------------------------------------------------

namespace {
// How far a quick scan step may read past where it stops (a bracket, a doubled quote).
constexpr qsizetype kQuickReach = 16;
// How far past the edit the old scan's token starts are kept for the new scan to meet.
constexpr qsizetype kQuickWindow = 1024;
} // namespace

struct TEditorScreenStrings::QuickEditScan {
    std::unique_ptr<TFountainParser> parser;
    int removed = 0;
    // Where both scans start: a place before the edit that no token before it reads past.
    qsizetype from = 0;
    int fromBracket = -1;
    // The old scan's token starts at or past the edit's end, each with the open pair there.
    std::vector<std::pair<qsizetype, int>> starts;
    // The state stored at the next row's start: the old row's end.
    int oldEnd = -1;
};

bool TEditorScreenStrings::QuickEditPrepare(int index, int pos, int removed, QuickEditScan& scan)
{
    const TFountain* fountain = ReferenceFountain();
    if (!fountain || m_deferStates > 0 || m_deferFrom >= 0 || index + 1 >= m_rowCount)
        return false;
    const TRowAttributeData start = GetRowData(index), next = GetRowData(index + 1);
    if (!PlainState(start) || !PlainState(next))
        return false;
    scan.parser = fountain->CreateParser();
    scan.removed = removed;
    scan.oldEnd = next.BracketIndex;
    const QStringView row = RowView(index);
    qsizetype p = 0, at = 0;
    int b = start.BracketIndex;
    // The tokens that end well before the edit are the same after it.
    for (;;) {
        const qsizetype p0 = p;
        const int b0 = b;
        const int r = scan.parser->QuickStep(row, p, at, b);
        if (r < 0)
            return false;
        if (r == 0 || p + kQuickReach >= pos) {
            scan.from = p0;
            scan.fromBracket = b0;
            break;
        }
    }
    p = scan.from;
    b = scan.fromBracket;
    const qsizetype editEnd = qsizetype(pos) + removed;
    while (p <= editEnd + kQuickWindow) {
        const int before = b;
        const int r = scan.parser->QuickStep(row, p, at, b);
        if (r < 0)
            return false;
        if (at >= editEnd)
            scan.starts.emplace_back(at, before);
        if (r == 0)
            break;
    }
    return true;
}

bool TEditorScreenStrings::QuickEditStates(int index, int pos, int inserted, QuickEditScan& scan, int& invalid)
{
    const QStringView row = RowView(index);
    const qsizetype delta = qsizetype(inserted) - scan.removed;
    const qsizetype editEnd = qsizetype(pos) + inserted;
    qsizetype p = scan.from, at = 0;
    int b = scan.fromBracket;
    size_t k = 0;
    int end = b;
    bool met = false;
    for (;;) {
        const int before = b;
        const int r = scan.parser->QuickStep(row, p, at, b);
        if (r < 0)
            return false;
        if (at >= editEnd) {
            // The same place of the unchanged tail in the same state: the rest scans alike.
            const qsizetype old = at - delta;
            while (k < scan.starts.size() && scan.starts[k].first < old)
                ++k;
            if (k < scan.starts.size() && scan.starts[k].first == old && scan.starts[k].second == before) {
                met = true;
                break;
            }
        }
        if (r == 0) {
            end = b;
            break;
        }
    }
    invalid = 1;
    if (met || end == scan.oldEnd)
        return true;
    TRowAttributeData state = InitialState();
    state.BracketIndex = end;
    state.PrevRowAttribute = GetRows(index);
    HintsDoubtfulFrom(Locate(index).block + 1);
    const int horizon = std::min(index + 1 + 2 * ScreenRows(), m_rowCount - 1);
    invalid += RunStates(index + 1, state, horizon, true, true, *scan.parser);
    return true;
}

bool TEditorScreenStrings::InRowEditFits(int index, int pos, int removed, QStringView s) const
{
    if (index < 0 || index >= m_rowCount || pos < 0 || removed < 0)
        return false;
    if (GetRows(index) == raWrapped || (index > 0 && GetRows(index - 1) == raWrapped))
        return false;
    return qsizetype(pos) + removed <= RowLength(index) && !s.contains(u'\r') && !s.contains(u'\n');
}

bool TEditorScreenStrings::EditInRow(int index, int pos, int removed, QStringView s)
{
    if (!InRowEditFits(index, pos, removed, s))
        return false;
    if (removed == 0 && s.isEmpty())
        return true;
    BeginUpdate();
    const int length = RowLength(index);
    TUndoData& u = m_undoObj->AddUndoData();
    u.DataRow = index;
    u.DeleteCount = 1;
    u.RowAttribute = GetRows(index);
    u.KeepHead = pos;
    // The step's text is the row as GetLineData reads it: its line break is part of the tail.
    u.KeepTail = length - pos - removed + (u.RowAttribute == raCrlf ? 2 : 0);
    AppendRowPart(index, pos, removed, u.InsertStr);
    g_undoCharsCopied += long(removed);
    ReplaceInRow(index, pos, removed, s);
    EndUpdate();
    return true;
}

bool TEditorScreenStrings::ApplyStepInRow(const TUndoData& d, QString& replaced)
{
    // The step's text is one whole line as GetLineData reads it, its line break in the kept
    // tail; with word wrap the text put back may take other rows.
    if (m_wordWrap || d.DeleteCount != 1 || d.RowAttribute == raInvalid || !d.RowLengths.empty()
        || (d.KeepHead == 0 && d.KeepTail == 0) || d.DataRow < 0 || d.DataRow >= m_rowCount
        || GetRows(d.DataRow) != d.RowAttribute)
        return false;
    const qsizetype length = RowLength(d.DataRow);
    const qsizetype whole = length + (d.RowAttribute == raCrlf ? 2 : 0);
    const qsizetype head = std::min<qsizetype>(d.KeepHead, whole);
    const qsizetype tail = std::min<qsizetype>(d.KeepTail, whole - head);
    const qsizetype removed = whole - head - tail;
    if (head + removed > length || !InRowEditFits(d.DataRow, int(head), int(removed), d.InsertStr))
        return false;
    replaced.clear();
    AppendRowPart(d.DataRow, head, removed, replaced);
    g_undoCharsCopied += long(removed);
    ReplaceInRow(d.DataRow, int(head), int(removed), d.InsertStr);
    return true;
}

void TEditorScreenStrings::ReplaceInRow(int index, int pos, int removed, QStringView s)
{
    g_rowsReplaced += 1;
    BeginUpdate();
    QuickEditScan scan;
    const bool quick = QuickEditPrepare(index, pos, removed, scan);
    const Loc l = Locate(index);
    Block& b = *m_blocks[size_t(l.block)];
    const uint32_t from = b.start(l.row);
    b.text.replace(qsizetype(from) + pos, removed, s);
    const int64_t delta = int64_t(s.size()) - removed;
    for (size_t r = size_t(l.row); r < b.ends.size(); ++r)
        b.ends[r] = uint32_t(int64_t(b.ends[r]) + delta);
    g_rowsWritten += 1;
    int invalid = 1;
    if (!quick || !QuickEditStates(index, pos, int(s.size()), scan, invalid)) {
        // The row's end state by a parse of the row: its start state is taken as new so that
        // the parse does not stop on it.
        if (index + 1 < m_rowCount) {
            HintsDoubtfulFrom(l.block + 1);
            MarkNotComputed(index);
            invalid = UpdateBrackets(index, true);
        }
    }
    SetDrawInfo(index, 1, invalid, 1);
    EndUpdate();
}

} // namespace qv
