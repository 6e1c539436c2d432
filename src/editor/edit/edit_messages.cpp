// TEditor's answers to the standard edit-control messages.
#include "editor/edit/edit_messages.h"

#include "editor/undo.h"
#include "editor/view/editor.h"
#include "editor/wrap.h"

#include <cstdint>

namespace qv {

using namespace editmsg;

namespace {
// Each half keeps only 16 bits, so 65537 comes back as 1. EM_GETSEL also writes its full 32-bit
// offsets through the caller's pointers.
qintptr Pack(int lo, int hi) { return qintptr((uint32_t(hi) & 0xFFFF) << 16 | (uint32_t(lo) & 0xFFFF)); }

// The character offsets of the messages count every row's text, a CR LF row's end as two
// characters, a wrapped row's end as none and the final row's end as one.
int RowContribution(const TEditorScreenStrings& list, int r)
{
    const int len = list.RowLength(r);
    const TRowAttribute a = list.GetRows(r);
    return len + (a == raCrlf ? 2 : a == raEof ? 1 : 0);
}

// The row that holds character offset `off`, and in `rest` the offset within it.
int RowOfOffset(const TEditorScreenStrings& list, int off, int& rest)
{
    // With the rows "ab" (CR LF) and "cd" (final), offset 3 is still row 0 with rest 3, inside the
    // line break, and offset 4 is row 1 with rest 0. Rest can therefore exceed the row's length.
    // The final row takes every offset beyond it; the row count is returned only when no row is
    // marked final.
    const int n = list.Count();
    int r = 0;
    rest = off;
    for (; r < n; ++r) {
        const int c = RowContribution(list, r);
        if (c > rest || list.GetRows(r) == raEof)
            return r;
        rest -= c;
    }
    return n;
}

// The character offset where row `row` starts.
int OffsetOfRow(const TEditorScreenStrings& list, int row)
{
    // Adds up the rows from the top on each call, so the cost grows with the row number. A row
    // past the end gives the total of all rows.
    int off = 0;
    for (int r = 0; r < row && r < list.Count(); ++r)
        off += RowContribution(list, r);
    return off;
}

// Copies the first `count` units of the text into the caller's UTF-16 buffer.
void CopyUnits(QStringView text, char16_t* buf, int count)
{
    // There is no bounds check here: the callers limit count to both the text's length and the
    // buffer's size.
    for (int i = 0; i < count; ++i)
        buf[i] = text[i].unicode();
}

// EM_GETLINE: the row's text into a buffer whose first unit holds its size; the units copied.
qintptr CopyRow(const TEditorScreenStrings& list, int row, qintptr lParam)
{
    if (row < 0 || row >= list.Count() || !lParam)
        return 0;
    auto* buf = reinterpret_cast<char16_t*>(lParam);
    const QStringView t = list.RowView(row);
    // The size must be read before the copy, which overwrites that first unit. No closing 0 is
    // written, so the caller has to rely on the returned count.
    const int k = std::min<int>(buf[0], int(t.size()));
    CopyUnits(t, buf, k);
    return k;
}

// WM_GETTEXT: the whole text into a buffer of `size` units, ended by a 0; the units copied.
qintptr CopyText(const QString& t, int size, qintptr lParam)
{
    if (size <= 0 || !lParam)
        return 0;
    // One unit is reserved for the closing 0: a size of 5 with "abcdefg" copies four units and
    // returns 4.
    const int k = std::min(size - 1, int(t.size()));
    auto* buf = reinterpret_cast<char16_t*>(lParam);
    CopyUnits(t, buf, k);
    buf[k] = 0;
    return k;
}
} // namespace

// Translates between the messages' character offsets and the editor's rows, both counted from 0,
// through the two lambdas, and leaves the work to the editor's own methods. Messages that change
// the text or the undo state do nothing in a read-only editor. A message without a case answers 0.
qintptr TEditor::EditMessage(unsigned msg, quintptr wParam, qintptr lParam)
{
    const int n = m_list->Count();
    auto walk = [this](int off, int& rest) { return RowOfOffset(*m_list, off, rest); };
    auto rowsAbove = [this](int row) { return OffsetOfRow(*m_list, row); };
    switch (msg) {
    case EM_GETSEL: {
        const int start = SelStart();
        const int end = start + SelLength();
        if (wParam)
            *reinterpret_cast<int32_t*>(wParam) = start;
        if (lParam)
            *reinterpret_cast<int32_t*>(lParam) = end;
        return Pack(start, end);
    }
    case EM_SETSEL: {
        const int a = int(intptr_t(wParam)), b = int(lParam);
        if (a == 0 && b == -1) {
            SelectAll();
            return 0;
        }
        // The two ends may come in either order; the smaller becomes the start, so 8 and 3 select
        // five characters from 3.
        SetSelStart(std::min(a, b));
        SetSelLength(std::max(a, b) - std::min(a, b));
        return 0;
    }
    // Scrolls only when the caret is out of view, and then puts it a third of the way in: caret
    // row 100 with 30 visible rows asks for top row 90.
    case EM_SCROLLCARET:
        if (m_row < m_topRow || m_row >= m_topRow + m_rowCount)
            SetTopRow(m_row - m_rowCount / 3);
        if (m_col < m_topCol || m_col >= m_topCol + m_colCount)
            SetTopCol(m_col - m_colCount / 3);
        return 0;
    case EM_GETMODIFY:
        return m_modified ? 1 : 0;
    case EM_SETMODIFY:
        if (!m_readOnly)
            m_modified = (wParam & 0xFF) != 0;
        return 0;
    case EM_GETLINECOUNT:
        return n;
    case EM_LINEINDEX: {
        const int row = int(intptr_t(wParam));
        // -1 asks for the row of the caret; any other row outside the text answers -1.
        if (row == -1)
            return rowsAbove(m_row);
        if (row < 0 || row >= n)
            return -1;
        return rowsAbove(row);
    }
    case EM_LINELENGTH: {
        const int off = int(intptr_t(wParam));
        if (off == -1) {
            if (SelectedData()) {
                const TSelectedPosition& s = m_selStr;
                // Counts the unselected units before the selection in its first row and after it
                // in its last. Ec is the last selected unit, hence the - 1: Sc 2, Ec 4 and a row
                // of ten units give 2 + 10 - 4 - 1 = 7.
                return s.Sc + int(GetRowString(s.Er).size()) - s.Ec - 1;
            }
            return RowUnits(m_row);
        }
        int rest;
        const int r = walk(off, rest);
        return r < n ? m_list->RowLength(r) : 0;
    }
    case EM_REPLACESEL:
        // lParam is the address of a QString here and in WM_SETTEXT, whereas EM_GETLINE and
        // WM_GETTEXT take a raw UTF-16 buffer.
        if (!m_readOnly && lParam)
            SetSelTextBuf(*reinterpret_cast<const QString*>(lParam));
        return 0;
    case EM_GETLINE:
        return CopyRow(*m_list, int(intptr_t(wParam)), lParam);
    case EM_CANUNDO:
        return !m_readOnly && CanUndo();
    case EM_UNDO:
        if (!m_readOnly && CanUndo()) {
            Undo();
            return 1;
        }
        return 0;
    case EM_LINEFROMCHAR: {
        const int off = int(intptr_t(wParam));
        // -1 stands for the first selected row, or the caret's row when nothing is selected.
        if (off == -1)
            return SelectedData() ? m_selStr.Sr : m_row;
        int rest;
        return walk(off, rest);
    }
    case EM_EMPTYUNDOBUFFER:
        if (!m_readOnly)
            m_list->UndoObj().Clear();
        return 0;
    case EM_GETFIRSTVISIBLELINE:
        return m_topRow;
    case EM_SETREADONLY:
        SetReadOnly((wParam & 0xFF) != 0);
        return 1;
    case EM_POSFROMCHAR: {
        int rest;
        const int r = walk(int(intptr_t(wParam)), rest);
        const QString t = GetRowString(r);
        // Measures the text before the character with tabs expanded. An offset inside the line
        // break is cut to the row's length and so gives the position just after the text.
        const int c = std::min(ExpandTabLength(QStringView(t).left(std::min<qsizetype>(rest, t.size()))),
                               ExpandTabLength(t));
        const int x = LeftMargin() + (c - m_topCol) * m_fontWidth;
        const int y = TopMargin() + (r - m_topRow) * RowHeight();
        return Pack(x, y);
    }
    case EM_CHARFROMPOS: {
        const int x = int(uint32_t(lParam) & 0xFFFF), y = int((uint32_t(lParam) >> 16) & 0xFFFF);
        if (!viewport()->rect().contains(x, y))
            return -1;
        int col, row;
        PosToRowCol(x, y, true, col, row);
        const QString t = GetRowString(row);
        const QString map = GetColumnMap(t);
        // A hit on the right half of a two-cell character counts as a hit on the character itself.
        if (col > 0 && col < map.size() && IsSecondCell(map[col]))
            --col;
        // Takes the cells that are not units of their own off the column to get a unit index; a
        // click beyond the text is held at the row's end.
        const int i = std::min(int(t.size()), col - ColumnMapExtra(map, col));
        return Pack(rowsAbove(row) + i, row);
    }
    case WM_SETTEXT:
        if (!m_readOnly && lParam)
            m_lines->SetTextStr(*reinterpret_cast<const QString*>(lParam));
        return 1;
    case WM_GETTEXT:
        // Checks the arguments first, so the whole text is not built for a call that can copy
        // nothing.
        return int(intptr_t(wParam)) <= 0 || !lParam ? 0 : CopyText(m_lines->GetTextStr(), int(intptr_t(wParam)), lParam);
    case WM_GETTEXTLENGTH:
        return GetTextLen();
    case WM_CUT:
        // Nothing selected or a read-only editor: the clipboard stays as it is.
        if (Selected() && !m_readOnly)
            CutToClipboard();
        return 0;
    case WM_COPY:
        if (Selected())
            CopyToClipboard();
        return 0;
    case WM_PASTE:
        if (!m_readOnly)
            PasteFromClipboard();
        return 0;
    case WM_CLEAR:
        if (!m_readOnly)
            ClearSelection();
        return 0;
    default:
        return 0;
    }
}

} // namespace qv
