// Editing operations of TEditor: typing, replacing the selection by a string or a column
// block, indenting, line comments, row marks. Each builds the new text of a range of rows
// and hands it to the row store in one ReplaceRows (one undo step).
#include "editor/charclass.h"
#include "editor/view/editor.h"
#include "editor/wrap.h"

#include <QStringList>

namespace qv {

namespace {
// Turns caret and selection columns into character indexes, cuts or inserts there, and puts the
// caret back once the row store has taken the new text. Typing and pasting go through InsertText,
// deletion through DeleteSelection, and both get what remains of a selection from
// GetTextOutsideSelection. They remember the caret as a character offset from an anchor row,
// computed before the rows change, because rewrapping can move its row and column. Column blocks
// and row indents set the caret by row and column instead. CaretHold brackets these edits, so the
// caret update also ends on an early return.
struct CaretHold {
    TEditor* e;
    explicit CaretHold(TEditor* ed) : e(ed) { e->BeginCaretUpdate(); }
    ~CaretHold() { e->EndCaretUpdate(); }
};

// Accepts CR, LF and CRLF as one break each. A final break adds no empty line, while an empty line
// in the middle is kept: "ab\r\n\r\ncd\r\n" gives "ab", "" and "cd". An empty string gives an
// empty list.
QStringList SplitBlockLines(const QString& s)
{
    QStringList out;
    QString cur;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\r' || c == u'\n') {
            out << cur;
            cur.clear();
            // Swallows the LF of a CRLF pair, which would otherwise count as a second break and
            // add an empty line.
            if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        out << cur;
    return out;
}
} // namespace

// Returns one start column per UTF-16 unit plus a final entry with the width of the text, so the
// result has text.size() + 1 entries and back() can be read even for an empty string. Callers rely
// on both.
std::vector<int> TEditor::CharStartCols(const QString& text) const
{
    const QString map = GetColumnMap(text);
    std::vector<int> cols;
    cols.reserve(text.size() + 1);
    for (int c = 0; c < map.size(); ++c) {
        const char16_t k = map[c].unicode();
        // Columns marked '3' or '5' in the map start no character, so they add no entry.
        if (k != u'3' && k != u'5')
            cols.push_back(c);
    }
    // Characters beyond a capped map, and the end.
    int c = int(map.size());
    // Units the map does not reach count as one column each, which keeps the indexes of the result
    // in step with those of the text.
    while (cols.size() < size_t(text.size()))
        cols.push_back(c++);
    cols.resize(text.size());
    cols.push_back(c);
    return cols;
}

// Finds the first character that starts at or to the right of the column. A column inside a wide
// character or tab therefore yields the next one: with start columns 0, 4, 5, column 2 gives index
// 1. Past the end it gives the length of the row.
int TEditor::ColumnToStartChar(int row, int col) const
{
    const QString t = GetRowString(row);
    const std::vector<int> cols = CharStartCols(t);
    // The second unit of a surrogate pair starts no character: a pair starts at its first.
    for (int k = 0; k < t.size(); ++k)
        if (cols[k] >= col && !SplitsPair(t, k))
            return k;
    return int(t.size());
}

// Only a raCrlf row carries a break. A wrapped row, the raEof row and a row number out of range
// give an empty string, so callers can append the result without testing the row first.
QString TEditor::RowBreak(int row) const
{
    return row >= 0 && row < m_list->Count() && m_list->GetRows(row) == raCrlf ? QStringLiteral("\r\n") : QString();
}

int TEditor::GetIndentWidth(QStringView s) const
{
    // -1 tells an empty row from one that has text but no indent, which gives 0. NewLine and
    // BackSpace treat the two differently, so callers that need a width clamp it.
    if (s.isEmpty())
        return -1;
    const int tsc = m_caret->TabSpaceCount();
    const bool wrap = m_list->WordWrap();
    const int wb = m_list->WrapOption().WrapByte();
    int sum = 0;
    for (QChar c : s) {
        if (c == u' ')
            sum += 1;
        else if (c.unicode() == 0x3000)
            sum += 2;
        else if (c == u'\t') {
            // A tab runs to the next tab stop: with a tab size of 4, two spaces and a tab give 2 +
            // 2 = 4. Under word wrap it also stops at the wrap width.
            int w = tsc - sum % tsc;
            if (wrap && wb > 0)
                w = std::min(w, wb - sum % wb);
            sum += w;
        } else
            break;
    }
    return sum;
}

int TEditor::PrevLineIndent() const
{
    const int n = m_list->Count();
    // The caret may stand on row n, after the last break, so the search starts no lower than the
    // last row.
    int r = std::min(m_row, n) - 1;
    for (; r >= 0; --r) {
        // Continuation rows of a wrapped line are skipped, since the indent belongs to the row
        // that starts the line. A line of blanks is not empty and ends the search with its own
        // width.
        if (r > 0 && m_list->GetRows(r - 1) == raWrapped)
            continue;
        const QString t = GetRowString(r);
        if (!t.isEmpty())
            return std::max(0, GetIndentWidth(t));
    }
    return 0;
}

// Builds what stays of the selected rows, breaks included. `cut`, if given, receives the index in
// the result where the selection began, which is where InsertText puts the new string. With no
// rows the result is empty and `cut` is left as it was.
QString TEditor::GetTextOutsideSelection(int* cut) const
{
    const int n = m_list->Count();
    const TSelectedPosition& st = m_selStr;
    const TSelectedPosition& d = m_selDraw;
    if (n == 0)
        return QString();
    const int sr = std::min(st.Sr, n - 1);
    const int er = std::min(st.Er, n - 1);
    if (m_selectionMode == smBox) {
        QString out;
        for (int r = sr; r <= er; ++r) {
            const QString t = GetRowString(r);
            // The box edges are columns, so they are turned into indexes row by row. A row that
            // ends left of the box gives its length for both edges and stays whole.
            const int a = ColumnToStartChar(r, d.Sc), b = ColumnToStartChar(r, d.Ec);
            if (r == sr && cut)
                *cut = a;
            out += t.left(a) + t.mid(std::max(a, b)) + RowBreak(r);
        }
        return out;
    }
    if (cut)
        *cut = st.Sc;
    // A selection that ends past the last row (after the text's final line break) takes the
    // last row whole: nothing of it stays.
    return GetRowString(sr).left(st.Sc) + (st.Er < n ? GetRowString(er).mid(st.Ec + 1) + RowBreak(er) : QString());
}

// Clamps a row range to the rows that exist before replacing it. With 5 rows, rows 3 to 9 become
// rows 3 and 4, a count of 2. A first row past the end replaces nothing and inserts at the end.
void TEditor::ReplaceForEdit(int first, int last, const QString& text)
{
    const int n = m_list->Count();
    const int count = first >= n ? 0 : std::min(last, n - 1) - first + 1;
    m_list->ReplaceRows(std::min(first, n), std::max(0, count), text);
}

void TEditor::DeleteSelection()
{
    if (!SelectedData())
        return;
    const int n = m_list->Count();
    if (n == 0) {
        CleanSelection();
        return;
    }
    // The positions are copied because CleanSelection runs before the last of them is used.
    const TSelectedPosition st = m_selStr, d = m_selDraw;
    const int sr = std::min(st.Sr, n - 1);
    // The anchor is the row before the edit, or the edited row itself if that starts its line. It
    // never leaves the line, so a rewrap within the line does not upset an offset counted from it.
    const int f = std::max(m_list->LineStartRow(sr), sr - 1);
    // A box may start to the right of a short row's end, so its column is limited to the row width
    // before it is turned into an offset.
    const int off = RowColToOffset(f, d.Sr, m_selectionMode == smBox ? std::min(d.Sc, GetRowWidth(d.Sr)) : d.Sc);
    const QString t = GetTextOutsideSelection();
    CaretHold hold(this);
    BeginUnderlineUpdate();
    CleanSelection();
    ReplaceForEdit(sr, st.Er, t);
    SetCaretByOffset(f, off);
    EndUnderlineUpdate();
}

// Inserts `s` at the caret or in place of the selection, and leaves the caret behind it.
// `overwrite` has no effect when a selection is replaced or when the caret stands at or past the
// end of its row.
void TEditor::InsertText(const QString& s, bool overwrite)
{
    const int n = m_list->Count();
    CaretHold hold(this);
    if (SelectedData()) {
        const TSelectedPosition st = m_selStr, d = m_selDraw;
        // A selection over an empty text has no rows to rebuild, so it is dropped and the code
        // goes on to the branch for the row after the text.
        if (n == 0) {
            CleanSelection();
        } else {
            const int sr = std::min(st.Sr, n - 1);
            const int f = std::max(m_list->LineStartRow(sr), sr - 1);
            const int off = RowColToOffset(f, d.Sr, m_selectionMode == smBox ? std::min(d.Sc, GetRowWidth(d.Sr)) : d.Sc);
            int cut = 0;
            QString t = GetTextOutsideSelection(&cut);
            t.insert(cut, s);
            BeginUnderlineUpdate();
            CleanSelection();
            ReplaceForEdit(sr, st.Er, t);
            SetCaretByOffset(f, off + int(s.size()));
            EndUnderlineUpdate();
            return;
        }
    }
    if (m_row >= n) {
        // The empty row after the last line break, or an empty text.
        const QString pad(std::max(0, m_col), u' ');
        const int anchor = n == 0 ? 0 : std::max(m_list->LineStartRow(n - 1), n - 1);
        // The 2 is the CRLF that ends the last row. If that row is "abc" and is its own anchor,
        // the new row starts at offset 5, and typing "x" at column 0 puts the caret at 6.
        const int base = n == 0 ? 0 : RowColToOffset(anchor, n - 1, 0) + m_list->RowLength(n - 1) + 2;
        m_list->ReplaceRows(n, 0, pad + s);
        SetCaretByOffset(anchor, base + int(pad.size() + s.size()));
        return;
    }
    const int r = m_row;
    if (!overwrite && !m_list->WordWrap() && !s.contains(u'\r') && !s.contains(u'\n')) {
        // Without word wrap a row is its line: the text goes into the row where it stands, and
        // the columns up to the caret are all that is read of it.
        const QString head = GetRowHead(r);
        // The head may hold just part of a long row. Then its width says nothing about where the
        // row ends, so no padding is added below.
        const bool cut = m_list->RowLength(r) > head.size();
        const std::vector<int> cols = CharStartCols(head);
        const int p = ColUnit(r, m_col);
        const QString put = !cut && m_col > cols.back() ? QString(m_col - cols.back(), u' ') + s : s;
        // If the row store refuses the edit in place, nothing has been changed yet and the general
        // path below does the work.
        if (m_list->EditInRow(r, p, 0, put)) {
            SetCaretByOffset(r, p + int(put.size()));
            return;
        }
    }
    const QString text = GetRowString(r);
    const std::vector<int> cols = CharStartCols(text);
    const int w = cols.back();
    int p = 0;
    while (p < text.size() && cols[p] < m_col)
        ++p;
    QString t;
    int target;
    const int anchor = std::max(m_list->LineStartRow(r), r - 1);
    // A caret past the end of the row is reached by filling the gap with spaces, so the new text
    // lands in the column where the caret was shown.
    if (m_col >= w) {
        const QString pad(m_col - w, u' ');
        t = text + pad + s;
        target = RowColToOffset(anchor, r, 0) + int(text.size() + pad.size() + s.size());
    } else if (overwrite) {
        // Skip as many columns as the new text takes. A wrapped row is only a display break:
        // the skip goes on over the next rows of the same line, which are replaced too.
        int skipTo = m_col + ExpandTabLength(s);
        int last = r, from = p;
        QString cur = text;
        std::vector<int> curCols = cols;
        while (skipTo > curCols.back() && last + 1 < n && m_list->GetRows(last) == raWrapped) {
            // What the finished row covered is subtracted, so skipTo becomes a column of the next
            // row: 12 columns over a row 10 wide leave 2 there.
            skipTo -= curCols.back();
            ++last;
            from = 0;
            cur = GetRowString(last);
            curCols = CharStartCols(cur);
        }
        int q = from;
        while (q < cur.size() && (curCols[q] < skipTo || SplitsPair(cur, q)))
            ++q;
        QString rest = cur.mid(q);
        // Keeps the text behind a half-covered character in its column. With start columns 0, 1,
        // 3, 4 and one narrow character typed at column 1, skipTo is 2 but the next character
        // starts at 3, so a space fills column 2.
        if (q > 0 && q <= cur.size() && curCols[q] > skipTo && q - 1 >= from)
            rest.prepend(u' '); // the second half of a double-width character that was cut
        t = text.left(p) + s + rest + RowBreak(last);
        target = RowColToOffset(anchor, r, 0) + p + int(s.size());
        m_list->ReplaceRows(r, last - r + 1, t);
        SetCaretByOffset(anchor, target);
        return;
    } else {
        t = text.left(p) + s + text.mid(p);
        target = RowColToOffset(anchor, r, 0) + p + int(s.size());
    }
    // The replaced rows include their line break. Without putting it back, this line would be
    // joined to the next one.
    t += RowBreak(r);
    m_list->ReplaceRows(r, 1, t);
    SetCaretByOffset(anchor, target);
}

void TEditor::PutStringToLine(const QString& s)
{
    if (s.isEmpty())
        return;
    InsertText(s, m_overWrite);
}

// An empty buffer means deletion: a real selection goes, and one that HitSelected reports is just
// cleared. Other text is inserted and never overwrites, whatever the typing mode.
void TEditor::SetSelTextBuf(const QString& buffer)
{
    if (m_readOnly)
        return;
    if (buffer.isEmpty()) {
        if (Selected())
            DeleteSelection();
        else if (HitSelected())
            CleanSelection();
        return;
    }
    if (buffer.contains(u'\r') || buffer.contains(u'\n'))
        HideEditorCaret();
    InsertText(buffer, false);
    ShowEditorCaret();
}

void TEditor::ReplaceAllText(const QString& text, TextCaret caret)
{
    if (m_readOnly)
        return;
    CleanSelection();
    // Replacing nothing by nothing returns early, so no ReplaceRows is issued for it.
    if (m_list->Count() == 0 && text.isEmpty())
        return;
    if (caret == CaretAtStart) {
        ReplaceRowsAt(0, m_list->Count(), text, 0, 0);
        return;
    }
    ReplaceAllTextAfter(text, nullptr);
}

void TEditor::ReplaceAllText(const QString& text, const QString& oldText)
{
    if (m_readOnly)
        return;
    CleanSelection();
    if (m_list->Count() == 0 && text.isEmpty())
        return;
    ReplaceAllTextAfter(text, &oldText);
}

void TEditor::ReplaceAllTextAfter(const QString& text, const QString* oldText)
{
    // After the text: on the row after a final line break, else at the end of the last row
    // (where SetCaretByOffset would end after walking every row).
    CaretHold hold(this);
    // The overload that was given the old text passes it on to the row store; a null pointer means
    // the caller had none to give.
    if (oldText)
        m_list->ReplaceRows(0, m_list->Count(), text, *oldText);
    else
        m_list->ReplaceRows(0, m_list->Count(), text);
    // The count is read again because the rows are new. For "a\r\nb\r\n" it is 2 and the last row
    // ends in a break, so the caret goes to row 2, column 0.
    const int n = m_list->Count();
    if (n == 0)
        SetRowCol(0, 0);
    else if (m_list->GetRows(n - 1) == raCrlf)
        SetRowCol(n, 0);
    else
        SetRowCol(n - 1, ExpandTabLength(m_list->RowView(n - 1)));
}

void TEditor::SetSelTextBox(const QString& buffer)
{
    if (m_readOnly)
        return;
    const QStringList lines = SplitBlockLines(buffer);
    if (buffer.isEmpty() || lines.isEmpty()) {
        if (Selected())
            DeleteSelection();
        return;
    }
    const int n = m_list->Count();
    const int k = int(lines.size());
    int first, col, last;
    std::vector<QString> rows;   // rebuilt rows (without the inserted line)
    std::vector<int> cuts;       // insert index per rebuilt row, -1 = not yet known
    if (SelectedData() && m_selectionMode == smBox) {
        first = m_selStr.Sr;
        col = m_selDraw.Sc;
        // The rebuilt range covers whichever is longer, the inserted block or the old box, so box
        // rows without a new line still lose their selected part.
        last = std::max(first + k - 1, m_selStr.Er);
        for (int r = first; r <= std::min(m_selStr.Er, n - 1); ++r) {
            const QString t = GetRowString(r);
            const int a = ColumnToStartChar(r, m_selDraw.Sc), b = ColumnToStartChar(r, m_selDraw.Ec);
            rows.push_back(t.left(a) + t.mid(std::max(a, b)));
            cuts.push_back(a);
        }
    } else {
        if (SelectedData())
            DeleteSelection();
        first = m_row;
        col = m_col;
        last = first + k - 1;
    }
    QString text;
    int caretRow = first + k - 1, caretIndex = 0;
    for (int r = first; r <= last; ++r) {
        const int idx = r - first;
        const QString line = idx < k ? lines[idx] : QString();
        QString t;
        int at;
        if (idx < int(rows.size())) {
            t = rows[idx];
            at = cuts[idx];
        } else if (r < n) {
            t = GetRowString(r);
            const int w = ExpandTabLength(t);
            // A row that ends before the block's column is filled with spaces: with column 5,
            // "xyz" gets two spaces and the block line starts at index 5.
            if (w < col) {
                t += QString(col - w, u' ');
                at = int(t.size());
            } else {
                at = ColumnToStartChar(r, col);
            }
        } else {
            t = QString(col, u' ');
            at = col;
        }
        // Past the end of the text, rows are added just for the lines of the block.
        if (r >= n && idx >= k)
            break;
        t.insert(at, line);
        if (idx == k - 1)
            caretIndex = at + int(line.size());
        text += t;
        // A wrapped row must flow into the next one without a break. Other rows get CRLF here,
        // including rows added past the end.
        if (r < n && m_list->GetRows(r) == raWrapped)
            continue;
        text += QStringLiteral("\r\n");
    }
    CaretHold hold(this);
    BeginUnderlineUpdate();
    CleanSelection();
    ReplaceForEdit(first, std::min(last, n - 1), text);
    const QString rowText = GetRowString(caretRow);
    // caretIndex counts characters of the row, while SetRowCol wants a column, so the width of the
    // text before the index is measured.
    SetRowCol(caretRow, ExpandTabLength(QStringView(rowText).left(std::min<qsizetype>(caretIndex, rowText.size()))));
    EndUnderlineUpdate();
}

// Mode 0 indent, 1 un-indent, 2 line comment toggle.
void TEditor::IndentRows(int mode)
{
    if (m_readOnly)
        return;
    const int n = m_list->Count();
    if (n == 0)
        return;
    const int tsc = m_caret->TabSpaceCount();
    const QString unit = m_caret->SoftTab ? QString(tsc, u' ') : QStringLiteral("\t");
    const bool wrap = m_list->WordWrap();
    const int wb = m_list->WrapOption().WrapByte();
    auto wrapped = [&](int r) { return r >= 0 && r < n && m_list->GetRows(r) == raWrapped; };
    // Indenting without a selection starts one at the caret, so StartSelection can change what
    // SelectedData reports just below. It is cleared again at the end if it stayed empty.
    if (mode != 2 && !SelectedData())
        StartSelection();
    const bool box = m_selectionMode == smBox && (SelectedData() || mode == 2);
    const bool sel = SelectedData();
    int sr, er;
    if (box) {
        sr = m_selDraw.Sr;
        er = std::min(n - 1, m_selDraw.Er);
    } else if (sel) {
        sr = m_selStr.Sr;
        er = m_selStr.Er;
        // Ec is inclusive, so -1 means that the selection ends before the first character of its
        // last row. That row is left alone: from row 2 to the start of row 5, rows 2 to 4 change.
        if (m_selStr.Ec == -1)
            er = std::max(sr, er - 1);
    } else {
        sr = er = m_row;
    }
    er = std::min(er, n - 1);
    if (sr > er)
        return;
    // Two passes are needed: whether "--" is added or removed depends on all the rows, so it must
    // be known before the first one is changed.
    std::vector<QString> texts;
    std::vector<bool> qualifies;
    bool allCommented = true;
    for (int r = sr; r <= er; ++r) {
        const QString t = GetRowString(r);
        texts.push_back(t);
        const int s = box ? ColumnToStartChar(r, m_selDraw.Sc) : 0;
        bool q;
        if (box) {
            q = t.size() >= s && (!wrap || (!wrapped(r) && !wrapped(r - 1)));
        } else if (mode == 1) {
            q = !t.isEmpty() && !wrapped(r) && !wrapped(r - 1);
        } else {
            // Under word wrap a row qualifies if it is a complete line and stays below the wrap
            // width when indented. At width 80 and tab size 4, a row of 75 columns qualifies (79)
            // and one of 76 does not (80).
            q = !wrap || (!wrapped(r) && !wrapped(r - 1) && ExpandTabLength(t) + tsc < wb);
        }
        // Un-indenting removes exactly one unit, so a row that starts with a tab is not touched
        // while the unit is spaces.
        if (mode == 1)
            q = q && QStringView(t).mid(s).startsWith(unit);
        qualifies.push_back(q);
        if (mode == 2) {
            QStringView v = QStringView(t).mid(std::min<qsizetype>(s, t.size()));
            int k = 0;
            while (k < v.size() && v[k].unicode() <= 0x20)
                ++k;
            // Rows that do not qualify are tested too. An empty row has no "--", so a block that
            // contains one is commented, not uncommented.
            if (!v.mid(k).startsWith(u"--"))
                allCommented = false;
        }
    }
    QString text;
    std::vector<std::pair<int, int>> moved(texts.size(), {0, 0}); // column of the change, delta
    for (int r = sr; r <= er; ++r) {
        QString t = texts[r - sr];
        if (qualifies[r - sr]) {
            if (mode == 2 && allCommented) {
                const int k = t.indexOf(QStringLiteral("--"));
                if (k >= 0)
                    moved[r - sr] = {ExpandTabLength(QStringView(t).left(k)), -2};
            } else if (mode == 2) {
                moved[r - sr] = {0, 2};
            }
            const int s = box ? ColumnToStartChar(r, m_selDraw.Sc) : 0;
            if (mode == 0)
                t.insert(s, unit);
            else if (mode == 1)
                t.remove(s, unit.size());
            else if (allCommented) {
                const int k = t.indexOf(QStringLiteral("--"), s);
                if (k >= 0)
                    t.remove(k, 2);
            } else
                t.insert(s, QStringLiteral("--"));
        }
        text += t + RowBreak(r);
    }
    // How the selection follows (line mode).
    const int anchorRow = m_selStartRow, anchorCol = m_selStartCol;
    const int caretRow = m_row, caretCol = m_col;
    // Maps an old column of a selection end to its new one. Rows outside the range and rows that
    // were not changed keep theirs.
    auto follow = [&](int r, int col) {
        if (r < sr || r > er || !qualifies[r - sr])
            return col;
        const QString& t = texts[r - sr];
        if (mode == 2) {
            // The selection follows the inserted or removed "--".
            const auto [at, delta] = moved[r - sr];
            if (delta > 0)
                return col >= at ? col + delta : col;
            // For a "--" removed at column 2, column 6 becomes 4, while column 3, inside the mark,
            // falls back to 2.
            return col >= at + 2 ? col + delta : std::min(col, at);
        }
        if (mode == 0) {
            const int w = LeadingBlankWidth(ExpandTab(t));
            // The end lands no further left than the new indent: with an indent of 4 and a tab
            // size of 4, column 0 goes to 8.
            return std::max(w + tsc, col + tsc);
        }
        const int i = std::max(0, GetIndentWidth(t));
        return std::max(i - tsc, col - tsc);
    };
    const bool oneEmpty = !sel || (m_selStr.Sr == m_selStr.Er && m_selStr.Sc == m_selStr.Ec + 1);
    CaretHold hold(this);
    HideEditorCaret();
    // The selection state reads sstNone while the rows are replaced and is put back afterwards,
    // when the code below sets the ends itself.
    const TEditorSelectionState state = m_selectionState;
    m_selectionState = sstNone;
    m_list->ReplaceRows(sr, er - sr + 1, text);
    m_selectionState = state;
    if (!box) {
        // A selection end at column 0 lies before its row's text and stays there. The comparison
        // below tells whether that end is the anchor or the caret.
        const bool endAtZero = sel && m_selStr.Ec == -1;
        int nac = anchorCol, ncc = caretCol;
        if (mode != 2 || sel) {
            const bool anchorFirst = std::pair(anchorRow, anchorCol) <= std::pair(caretRow, caretCol);
            if (!(endAtZero && !anchorFirst))
                nac = follow(anchorRow, anchorCol);
            if (!(endAtZero && anchorFirst))
                ncc = follow(caretRow, caretCol);
        }
        if (mode == 2 && !sel)
            ncc = caretCol;
        m_selStartRow = anchorRow;
        m_selStartCol = std::max(0, nac);
        SetRowCol(caretRow, std::max(0, ncc));
        if (sel && !oneEmpty)
            UpdateSelection();
        else if (m_selectionState != sstNone) {
            // An empty selection, such as the one started above for a single row, is ended here
            // instead of being left open.
            m_selectionState = sstSelected;
            CleanSelection();
        }
    }
    ShowEditorCaret();
    viewport()->update();
}

void TEditor::SelTabIndent() { IndentRows(0); }
void TEditor::SelTabUnIndent() { IndentRows(1); }
void TEditor::SelCommentOut() { IndentRows(2); }

void TEditor::PutRowMark(int index, int mark)
{
    if (mark < 0 || mark > 15)
        return;
    const TRowMarks bit = TRowMarks(1u << mark);
    // Marks 0 to 9 exist once in the text, so the old holder loses the mark first, and one hit is
    // enough. Marks 10 to 15 may stand on several rows. With an index out of range, a mark below
    // 10 is just removed.
    if (mark < 10) {
        for (int r = 0; r < m_list->Count(); ++r)
            if (GetListRowMarks(r) & bit) {
                SetListRowMarks(r, TRowMarks(GetListRowMarks(r) & ~bit));
                break;
            }
    }
    if (index >= 0 && index < m_list->Count())
        SetListRowMarks(index, TRowMarks(GetListRowMarks(index) | bit));
}

void TEditor::DeleteRowMark(int index, int mark)
{
    if (mark < 0 || mark > 15 || index < 0 || index >= m_list->Count())
        return;
    SetListRowMarks(index, TRowMarks(GetListRowMarks(index) & ~TRowMarks(1u << mark)));
}

} // namespace qv
