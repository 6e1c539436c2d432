/*
 * Keeps edit history as two lists of row replacements, one for undo and one for redo, both used
 * from the back. Applying an entry also yields the data that reverses it, so Undo and Redo feed
 * each other's list. Neighbouring entries with the same nonzero group form one step, and the step
 * counter that enforces the history limit counts steps, not entries. Re-wrapping adds its entries
 * to the step before it and keeps the redo list usable.
 */
#include "editor/undo.h"
#include "editor/screen_strings.h"

namespace qv {

// Stores an entry holding only caret and group and returns a reference to it; the caller fills in
// the row data, as Redo does.
TUndoData& TEditorUndoObj::AddUndoData()
{
    TUndoData d;
    if (TEditorStoreClient* c = m_list->ActiveClient()) {
        d.Row = c->Row();
        d.Col = c->Col();
    }
    d.Group = m_groupDepth > 0 ? m_groupId : 0;
    if (d.Group == 0 || m_undoList.empty() || m_undoList.back().Group != d.Group)
        ++m_undoSteps;
    m_undoList.push_back(std::move(d));
    // The oldest step goes as a whole, since half a group could not be undone properly. With a
    // limit of 2 and groups 4, 4, 0, a new entry of group 0 makes three steps, so both entries of
    // group 4 are dropped.
    while (m_undoSteps > m_listMax) {
        const int g = m_undoList.front().Group;
        m_undoList.pop_front();
        while (g != 0 && !m_undoList.empty() && m_undoList.front().Group == g)
            m_undoList.pop_front();
        --m_undoSteps;
    }
    // A new edit makes the redo entries stale. Redo still needs the rest of its list, and
    // EndRewrap extends it, so both are exempt.
    if (!m_redoing && !m_rewrapping)
        m_redoList.clear();
    return m_undoList.back();
}

void TEditorUndoObj::AddRedoData(const TUndoData& data)
{
    // The step as it is, at the active client's caret (at 0, 0 without one).
    TUndoData d = data;
    TEditorStoreClient* c = m_list->ActiveClient();
    d.Row = c ? c->Row() : 0;
    d.Col = c ? c->Col() : 0;
    m_redoList.push_back(std::move(d));
}

void TEditorUndoObj::Clear()
{
    m_undoSteps = 0;
    m_undoList.clear();
    m_redoList.clear();
}

// Replaces DeleteCount rows at DataRow with the entry's text. On return t, a, n and lengths
// describe the reverse entry: old text, old attribute, rows now to be replaced and old row
// lengths.
void TEditorUndoObj::Apply(const TUndoData& d, QString& t, TRowAttribute& a, int& n, std::vector<int>& lengths)
{
    int r = 0;
    lengths.clear();
    // A key's step in a long row reads and moves the units it changes, not the row.
    if (m_list->ApplyStepInRow(d, t)) {
        a = d.RowAttribute;
        n = 1;
        return;
    }
    if (d.DeleteCount != 0) {
        m_list->GetLineData(d.DataRow, d.DeleteCount, a, r, t);
        lengths = m_list->RowLengthsUnlessWrapped(d.DataRow, r, t);
    } else {
        // Nothing is replaced, so the reverse entry must delete the inserted rows; raInvalid
        // selects that branch below.
        t.clear();
        a = raInvalid;
    }
    // KeepHead and KeepTail count characters at both ends that the entry leaves out of InsertStr.
    // Limiting the tail keeps them from overlapping: 5 characters with head 4 and tail 3 give a
    // tail of 1.
    const int head = std::min<int>(d.KeepHead, int(t.size()));
    const int tail = std::min<int>(d.KeepTail, int(t.size()) - head);
    if (d.RowAttribute == raInvalid) {
        const TRowMarks marks = m_list->DeleteRows(d.DataRow, r);
        // Marks of the deleted rows are merged into the row now at that place, or the last row if
        // the deletion reached the end.
        if (m_list->Count() == 0)
            m_list->ExcludeRowMarks(marks);
        else if (marks)
            m_list->SetRowMarks(std::min(d.DataRow, m_list->Count() - 1),
                                m_list->GetRowMarks(std::min(d.DataRow, m_list->Count() - 1)) | marks);
        n = 0;
    } else if (head == 0 && tail == 0 && d.RowLengths.empty()) {
        n = m_list->PutTextRows(d.DataRow, r, d.InsertStr, d.RowAttribute, true);
    } else if (head == 0 && tail == 0) {
        n = m_list->PutRowsOfLengths(d.DataRow, r, d.InsertStr, d.RowAttribute, d.RowLengths);
    } else {
        QString old;
        old.reserve(head + d.InsertStr.size() + tail);
        old.append(QStringView(t).left(head));
        old.append(d.InsertStr);
        old.append(QStringView(t).right(tail));
        n = d.RowLengths.empty() ? m_list->PutTextRows(d.DataRow, r, old, d.RowAttribute, true)
                                 : m_list->PutRowsOfLengths(d.DataRow, r, old, d.RowAttribute, d.RowLengths);
    }
    // Only the replaced middle goes into the reverse entry, which uses the same head and tail.
    // With "abcdef", head 2, tail 1 and "X" inserted, the rows get "abXf" and t becomes "cde".
    if (head != 0 || tail != 0)
        t = t.mid(head, t.size() - head - tail);
    const int invalid = m_list->UpdateBrackets(d.DataRow, true);
    m_list->SetDrawInfo(d.DataRow, r, invalid, n);
}

// Groups 0, 0, 3, 3, 5 count as four steps.
int TEditorUndoObj::StepCount(const std::deque<TUndoData>& list)
{
    int n = 0;
    int prev = 0;
    for (const TUndoData& d : list) {
        if (d.Group == 0 || d.Group != prev)
            ++n;
        prev = d.Group;
    }
    return n;
}

void TEditorUndoObj::BeginRewrap()
{
    m_rewrapping = true;
    m_rewrapFrom = m_undoList.size();
    m_rewrapDepth = m_groupDepth;
    m_rewrapId = m_groupId;
    // Outside an open group the steps join the last one's group.
    if (m_groupDepth == 0 && !m_undoList.empty()) {
        TUndoData& last = m_undoList.back();
        // An ungrouped entry needs a nonzero id before others can join it; the step count stays
        // the same.
        if (last.Group == 0)
            last.Group = m_nextGroup++;
        m_groupDepth = 1;
        m_groupId = last.Group;
    }
}

void TEditorUndoObj::EndRewrap()
{
    m_rewrapping = false;
    m_groupDepth = m_rewrapDepth;
    m_groupId = m_rewrapId;
    if (m_undoList.size() <= m_rewrapFrom)
        return;
    if (!m_redoList.empty()) {
        // Each step's undo data puts the rows back as they were cut: redone first, the last
        // re-wrap first (the redo list is taken from its back).
        TUndoData& next = m_redoList.back();
        if (next.Group == 0)
            next.Group = m_nextGroup++;
        const int group = next.Group;
        for (size_t i = m_rewrapFrom; i < m_undoList.size(); ++i) {
            TUndoData d = m_undoList[i];
            d.Group = group;
            m_redoList.push_back(std::move(d));
        }
    }
    // Recorded outside a group, each of these entries counted as one step, so the list size is the
    // number to subtract.
    if (m_rewrapFrom == 0 && m_groupDepth == 0) {
        // No step before them: they were steps of their own, and nothing needs them.
        m_undoSteps -= int(m_undoList.size());
        m_undoList.clear();
    }
}

// Nested calls share the outermost id, so everything up to the matching last EndGroup is one step.
void TEditorUndoObj::BeginGroup()
{
    if (m_groupDepth++ == 0)
        m_groupId = m_nextGroup++;
}

void TEditorUndoObj::EndGroup()
{
    if (m_groupDepth > 0 && --m_groupDepth == 0)
        m_groupId = 0;
}

void TEditorUndoObj::Undo()
{
    if (m_undoList.empty())
        return;
    TEditorStoreClient* active = m_list->ActiveClient();
    if (active)
        active->BeginCaretUpdate();
    m_list->BeginUpdate();
    const int group = m_undoList.back().Group;
    TUndoData d;
    do {
        d = m_undoList.back();
        QString t;
        TRowAttribute a;
        int n;
        std::vector<int> lengths;
        Apply(d, t, a, n, lengths);
        TUndoData redo = d;
        redo.DeleteCount = n;
        redo.RowAttribute = a;
        redo.InsertStr = t;
        redo.RowLengths = std::move(lengths);
        AddRedoData(redo);
        // Popped only after use; d keeps the last entry undone, the step's earliest, whose caret
        // is restored below.
        m_undoList.pop_back();
    } while (group != 0 && !m_undoList.empty() && m_undoList.back().Group == group);
    --m_undoSteps;
    m_list->EndUpdate();
    if (active) {
        active->SetRow(d.Row);
        active->SetCol(d.Col);
        active->EndCaretUpdate();
    }
}

void TEditorUndoObj::Redo()
{
    if (m_redoList.empty())
        return;
    TEditorStoreClient* active = m_list->ActiveClient();
    if (active)
        active->BeginCaretUpdate();
    m_list->BeginUpdate();
    const int group = m_redoList.back().Group;
    TUndoData r;
    do {
        r = m_redoList.back();
        m_redoList.pop_back();
        QString t;
        TRowAttribute a;
        int n;
        std::vector<int> lengths;
        Apply(r, t, a, n, lengths);
        m_redoing = true;
        const int savedDepth = m_groupDepth, savedId = m_groupId;
        // Borrows the redo entry's group for AddUndoData, so a redone group again counts as one
        // step; the caller's open group is put back right after.
        m_groupDepth = group != 0 ? 1 : 0;
        m_groupId = group;
        TUndoData& u = AddUndoData();
        m_groupDepth = savedDepth;
        m_groupId = savedId;
        u.DataRow = r.DataRow;
        u.DeleteCount = n;
        u.RowAttribute = a;
        u.InsertStr = t;
        u.KeepHead = r.KeepHead;
        u.KeepTail = r.KeepTail;
        u.RowLengths = std::move(lengths);
        m_redoing = false;
    } while (group != 0 && !m_redoList.empty() && m_redoList.back().Group == group);
    m_list->EndUpdate();
    if (active) {
        active->SetRow(r.Row);
        active->SetCol(r.Col);
        active->EndCaretUpdate();
    }
}

} // namespace qv
