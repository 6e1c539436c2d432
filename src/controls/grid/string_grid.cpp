/*
 * Keeps the grid's texts and object pointers in memory, row by row, and edits them through an
 * in-place editor whose keys depend on the grid mode. The editor writes through SetEditText, which
 * raises the edit notices; SetCells raises none of them and brings a shown editor up to date
 * instead. With EscapeRestores on, the first edit in a cell copies the whole table, and
 * CancelEditSession puts that copy back. Save keeps a separate copy of the texts for the IsChanged
 * methods. The storage has to match the row and column counts, which SizeChanged sees to.
 */
#include "controls/grid/string_grid.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace qv {

// ---------------------------------------------------------------------------------------------
// TqvInplaceEditor

TqvInplaceEditor::TqvInplaceEditor(TqvStringGrid* grid) : TInplaceEditList(grid)
{
    SetDropDownRows(20);
}

TqvStringGrid* TqvInplaceEditor::StringGrid() const
{
    return static_cast<TqvStringGrid*>(m_grid);
}

void TqvInplaceEditor::InputComplite()
{
    TqvStringGrid* g = StringGrid();
    // Only a shown editor on the cell its text came from has anything to complete.
    if (isHidden() || !HoldsCurrentCell())
        return;
    // Writing only a differing text means that passing through a cell raises no edit notices and
    // takes no undo copy.
    if (g->Cells(g->Col(), g->Row()) != text())
        g->SetEditText(g->Col(), g->Row(), text());
}

void TqvInplaceEditor::UpdateContents()
{
    // The order counts: the base class loads the cell's text, m_original keeps it for Esc, and the
    // session is opened before OnShowEditor, so the handler already works within the new session.
    TInplaceEditList::UpdateContents();
    m_original = text();
    TqvStringGrid* g = StringGrid();
    g->BeginEditSession(g->Col(), g->Row());
    if (g->OnShowEditor)
        g->OnShowEditor(g, g->Col(), g->Row(), this);
    // Comes after the handler, so this limit holds for a drop list whatever the handler has set.
    if (g->EditStyles(g->Col()) == TqvGridEditStyle::geDropList)
        SetEditLimit(-1);
}

void TqvInplaceEditor::DoGetPickListItems()
{
    // The list is filled anew for the current cell on each request, so its items may differ from
    // row to row.
    QStringList items;
    StringGrid()->GetPickListItems(StringGrid()->Col(), StringGrid()->Row(), items);
    PickList()->clear();
    PickList()->addItems(items);
}

void TqvInplaceEditor::ListAccepted(int index)
{
    TqvStringGrid* g = StringGrid();
    if (g->OnSelectListItems)
        g->OnSelectListItems(g, g->Col(), g->Row(), index);
}

void TqvInplaceEditor::mouseDoubleClickEvent(QMouseEvent* e)
{
    TqvStringGrid* g = StringGrid();
    if (EditStyle() == TEditStyle::esPickList) {
        QStringList items;
        g->GetPickListItems(g->Col(), g->Row(), items);
        // With fewer than two items there is no other value to step to, so the double click is
        // dropped before the base class sees it.
        if (items.size() < 2)
            return;
    }
    // Stepping from A to B to C: the first double click stores before = A and after = B. The
    // second starts from B, which equals after, so it keeps A and sets after = C, and Esc goes
    // back to A. Had the user typed something in between, before would start again from that text.
    const QString before = text();
    const int col = g->Col(), row = g->Row();
    TInplaceEditList::mouseDoubleClickEvent(e);
    if (EditStyle() != TEditStyle::esPickList || text() == before)
        return;
    // Steps in a row keep the value the first one started from.
    if (!m_step.active || m_step.col != col || m_step.row != row || m_step.after != before)
        m_step.before = before;
    m_step.active = true;
    m_step.col = col;
    m_step.row = row;
    m_step.after = text();
}

bool TqvInplaceEditor::CompleteFromList(QChar ch)
{
    if (EditStyle() != TEditStyle::esPickList)
        return false;
    // The selected tail is left out, as typing would replace it. After "To" was completed to
    // "Tokyo" with "kyo" selected, typing "k" looks for "Tok" and leaves "yo" selected.
    const QString prefix = (hasSelectedText() ? text().left(selectionStart()) : text()) + ch;
    QStringList items;
    StringGrid()->GetPickListItems(StringGrid()->Col(), StringGrid()->Row(), items);
    // The first match in list order wins, and its own spelling replaces what was typed. Without a
    // match nothing is changed and the key goes on as ordinary input.
    for (const QString& item : items)
        if (item.startsWith(prefix, Qt::CaseInsensitive)) {
            setText(item);
            setSelection(int(prefix.size()), int(item.size() - prefix.size()));
            StringGrid()->SetEditText(StringGrid()->Col(), StringGrid()->Row(), item);
            return true;
        }
    return false;
}

void TqvInplaceEditor::keyPressEvent(QKeyEvent* e)
{
    TqvStringGrid* g = StringGrid();
    const TqvGridEditorMode mode = g->GridMode();
    const int key = e->key();
    // An open list takes the key before anything else, so none of the cell handling below, such as
    // Esc restoring a text, applies while it is shown.
    if (ListVisible()) {
        TInplaceEditList::keyPressEvent(e);
        return;
    }
    if (key == Qt::Key_Escape && g->EscapeRestores()) {
        m_step.active = false;
        // CancelEditSession puts the table back, and the editor's text is then reset here to
        // match. Esc goes on to the grid even when there was nothing to restore.
        if (HoldsCurrentCell() && g->CancelEditSession()) {
            setText(m_original);
            selectAll();
        }
        SendKeyToGrid(e);
        return;
    }
    if (key == Qt::Key_Escape && m_step.active) {
        // Esc undoes a double click's step while the cell still shows the stepped value.
        m_step.active = false;
        // The same cell and the exact stepped text are required, so this step back does not
        // discard later typing. Outside access mode the m_original check further down still runs,
        // so the cell can go back beyond the step.
        if (g->Col() == m_step.col && g->Row() == m_step.row && text() == m_step.after) {
            setText(m_step.before);
            g->SetEditText(g->Col(), g->Row(), m_step.before);
        }
    }
    // These keys can move the current cell, and InputComplite ignores an editor that no longer
    // holds it, so the text is written before the key is handled any further.
    if (mode == TqvGridEditorMode::geAccess
        && (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape || key == Qt::Key_PageUp
            || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home || key == Qt::Key_Up
            || key == Qt::Key_Down))
        InputComplite();
    if (key == Qt::Key_Escape && mode != TqvGridEditorMode::geAccess) {
        // Esc drops what was typed into the cell since the editor came up
        if (text() != m_original) {
            setText(m_original);
            g->SetEditText(g->Col(), g->Row(), m_original);
        }
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        InputComplite();
        // In access mode the arrows go to the grid when the text is empty, or selected whole with
        // the cursor at its start. In other states they move the cursor within the text.
        if (mode == TqvGridEditorMode::geAccess && cursorPosition() == 0 && selectedText().size() == text().size()
            && (hasSelectedText() || text().isEmpty())) {
            SendKeyToGrid(e);
            return;
        }
    }
    // Access mode writes the text and moves on for every edit style. Excel mode does so for simple
    // cells only; pick list and ellipsis cells leave Enter to the base class.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (mode == TqvGridEditorMode::geAccess) {
            InputComplite();
            g->GridEnter(e);
            return;
        }
        if (mode == TqvGridEditorMode::geExcel && EditStyle() == TEditStyle::esSimple) {
            g->GridEnter(e);
            return;
        }
    }
    if (key == Qt::Key_Down && EditStyle() == TEditStyle::esPickList) {
        // In access mode plain Down is not the list's key, so opening the list takes Alt+Down
        // there.
        if (mode != TqvGridEditorMode::geAccess || (e->modifiers() & Qt::AltModifier)) {
            DropDown();
            return;
        }
    }
    const QString t = e->text();
    // CompleteFromList writes the cell itself, so a read-only editor has to be kept out here. Ctrl
    // combinations are commands, not text.
    if (t.size() == 1 && t.at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier) && !isReadOnly()) {
        if (CompleteFromList(t.at(0)))
            return;
    }
    TInplaceEditList::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// TqvStringGrid

TqvStringGrid::TqvStringGrid(QWidget* parent) : TqvCustomGrid(parent)
{
    SetGridOptions(GridOptions() | goEditing | goColSizing);
    // a bar with nothing to scroll is shown disabled rather than hidden
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The base constructor cannot reach this class's override, so the storage is sized here for
    // the starting counts.
    SizeChanged(0, 0);
    UpdateScrollBars();
}

TqvStringGrid::~TqvStringGrid() = default;

void TqvStringGrid::SizeChanged(int, int)
{
    // The old counts are not needed: resize keeps what lies within the new size and drops the
    // rest. New cells start with an empty text and a null object, new columns with the simple
    // style.
    const size_t rows = size_t(RowCount()), cols = size_t(ColCount());
    m_cells.resize(rows);
    m_objects.resize(rows);
    for (size_t r = 0; r < rows; ++r) {
        m_cells[r].resize(cols);
        m_objects[r].resize(cols, nullptr);
    }
    m_editStyles.resize(cols, TqvGridEditStyle::geSimple);
}

QString TqvStringGrid::Cells(int c, int r) const
{
    // Tested against the storage rather than the counts, so a read gives an empty text even while
    // the two differ.
    if (r < 0 || c < 0 || size_t(r) >= m_cells.size() || size_t(c) >= m_cells[size_t(r)].size())
        return {};
    return m_cells[size_t(r)][size_t(c)];
}

void TqvStringGrid::SetCells(int c, int r, const QString& v)
{
    if (r < 0 || c < 0 || r >= RowCount() || c >= ColCount())
        return;
    m_cells[size_t(r)][size_t(c)] = v;
    InvalidateCell(c, r);
    // The editor shown on the current cell follows, also while its window is not shown yet; a
    // text set before the user changed the cell is what Esc comes back to.
    if (c == Col() && r == Row() && InplaceEditor() && !InplaceEditor()->isHidden() && InplaceEditor()->text() != v) {
        InplaceEditor()->setText(v);
        if (InplaceEditorQv()->HoldsCurrentCell() && !(m_session.taken && c == m_session.col && r == m_session.row))
            InplaceEditorQv()->m_original = v;
    }
}

void* TqvStringGrid::Objects(int c, int r) const
{
    if (r < 0 || c < 0 || r >= RowCount() || c >= ColCount())
        return nullptr;
    return m_objects[size_t(r)][size_t(c)];
}

void TqvStringGrid::SetObjects(int c, int r, void* o)
{
    if (r >= 0 && c >= 0 && r < RowCount() && c < ColCount())
        m_objects[size_t(r)][size_t(c)] = o;
}

QStringList TqvStringGrid::Rows(int r) const
{
    QStringList l;
    for (int c = 0; c < ColCount(); ++c)
        l << Cells(c, r);
    return l;
}

void TqvStringGrid::SetRows(int r, const QStringList& l)
{
    // A short list empties the remaining cells and extra items are ignored: two texts for three
    // columns leave the third cell empty.
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, r, c < l.size() ? l[c] : QString());
}

QStringList TqvStringGrid::Cols(int c) const
{
    QStringList l;
    for (int r = 0; r < RowCount(); ++r)
        l << Cells(c, r);
    return l;
}

void TqvStringGrid::SetCols(int c, const QStringList& l)
{
    for (int r = 0; r < RowCount(); ++r)
        SetCells(c, r, r < l.size() ? l[r] : QString());
}

void TqvStringGrid::SetGridMode(TqvGridEditorMode m)
{
    if (m == m_gridMode)
        return;
    // The mode decides goAlwaysShowEditor, so changing the mode overrides a value set directly in
    // the options.
    if (m == TqvGridEditorMode::geAccess)
        SetGridOptions(GridOptions() | goAlwaysShowEditor);
    else
        SetGridOptions(GridOptions() & ~goAlwaysShowEditor);
    m_gridMode = m;
}

TqvGridEditStyle TqvStringGrid::EditStyles(int index) const
{
    if (index < 0 || size_t(index) >= m_editStyles.size())
        return TqvGridEditStyle::geSimple;
    return m_editStyles[size_t(index)];
}

void TqvStringGrid::SetEditStyles(int index, TqvGridEditStyle s)
{
    if (index >= 0 && size_t(index) < m_editStyles.size()) {
        m_editStyles[size_t(index)] = s;
        InvalidateCol(index);
    }
}

void TqvStringGrid::SetFlatCheckBox(bool f)
{
    if (f == m_flatCheckBox)
        return;
    m_flatCheckBox = f;
    InvalidateGrid();
}

// Both styles are drawn as a check box and get no text editor, but keys and clicks toggle
// geCheckBox only; geViewCheckBox changes through SetChecked.
static bool IsCheckStyle(TqvGridEditStyle s)
{
    return s == TqvGridEditStyle::geCheckBox || s == TqvGridEditStyle::geViewCheckBox;
}

bool TqvStringGrid::Checked(int c, int r) const
{
    return IsCheckStyle(EditStyles(c)) && Cells(c, r) == QLatin1String("1");
}

void TqvStringGrid::SetChecked(int c, int r, bool v)
{
    if (!IsCheckStyle(EditStyles(c)))
        return;
    // An unchecked box is stored as an empty text, not "0", so IsNull is true for it.
    const QString t = v ? QStringLiteral("1") : QString();
    // SetCells updates the cell and a shown editor, then SetEditText raises the notices, so
    // handlers learn of a toggle just as they do of typed text.
    SetCells(c, r, t);
    SetEditText(c, r, t);
}

bool TqvStringGrid::IsNull(int c, int r) const
{
    QString t = Cells(c, r);
    // Spaces and control characters at both ends are skipped, so a cell holding a tab and a space
    // is null while "0" is not.
    int b = 0, e = int(t.size());
    while (b < e && t.at(b).unicode() <= 32) ++b;
    while (e > b && t.at(e - 1).unicode() <= 32) --e;
    return b == e;
}

void TqvStringGrid::BeginEditSession(int c, int r)
{
    // Drops the previous session's copy. The new one is not taken until the first edit, so merely
    // showing the editor does not copy the table.
    m_session = EditSession{};
    m_session.col = c;
    m_session.row = r;
}

bool TqvStringGrid::CancelEditSession()
{
    if (!m_session.taken || m_session.col != Col() || m_session.row != Row())
        return false;
    // The copy is moved out before anything else is called, because a new session would overwrite
    // it. The row count is set before the cells are put back, since SizeChanged resizes the
    // storage: if an edit grew 5 rows to 6, the count returns to 5 and the 5 saved rows then
    // replace what is left.
    EditSession kept = std::move(m_session);
    SetRowCount(int(kept.cells.size()));
    m_cells = std::move(kept.cells);
    m_objects = std::move(kept.objects);
    InvalidateGrid();
    // A fresh session on the same cell lets the next edit take a new copy and be cancelled in
    // turn.
    BeginEditSession(kept.col, kept.row);
    if (OnEditCancelled)
        OnEditCancelled(this, kept.col, kept.row);
    return true;
}

void TqvStringGrid::SetEditText(int c, int r, const QString& value)
{
    // The copy is taken once per session, before the value is stored, and only for the cell the
    // editor holds. OnEditBegun comes after it, so whatever that handler changes in the cells is
    // undone by Esc as well.
    if (m_escapeRestores && !m_session.taken && c == m_session.col && r == m_session.row && InplaceEditorQv()
        && InplaceEditorQv()->HoldsCurrentCell()) {
        m_session.taken = true;
        m_session.cells = m_cells;
        m_session.objects = m_objects;
        if (OnEditBegun)
            OnEditBegun(this, c, r);
    }
    // This handler still reads the old text through Cells, whereas OnSetEditText below reads the
    // new one.
    if (OnBeforeSetEditText)
        OnBeforeSetEditText(this, c, r, value);
    // The range is tested after the handler has run, as the handler may have changed the row or
    // column count.
    if (r >= 0 && c >= 0 && r < RowCount() && c < ColCount()) {
        m_cells[size_t(r)][size_t(c)] = value;
        InvalidateCell(c, r);
    }
    if (OnSetEditText)
        OnSetEditText(this, c, r, value);
}

TEditStyle TqvStringGrid::GetEditStyle(int c, int)
{
    switch (EditStyles(c)) {
    case TqvGridEditStyle::geEllipsis: return TEditStyle::esEllipsis;
    case TqvGridEditStyle::gePickList: case TqvGridEditStyle::geDropList: return TEditStyle::esPickList;
    default: return TEditStyle::esSimple;
    }
}

int TqvStringGrid::GetEditLimit()
{
    return EditStyles(Col()) == TqvGridEditStyle::geDropList ? -1 : 0;
}

void TqvStringGrid::GetPickListItems(int c, int r, QStringList& items)
{
    if (OnGetPickListitems)
        OnGetPickListitems(c, r, items);
}

TInplaceEditList* TqvStringGrid::CreateEditor()
{
    return new TqvInplaceEditor(this);
}

void TqvStringGrid::ColumnMoved(int from, int to)
{
    for (size_t r = 0; r < m_cells.size(); ++r) {
        auto& row = m_cells[r];
        // The target index counts after the removal: moving column 0 to 2 in A B C leaves B C,
        // then gives B C A. Texts and objects have to shift alike, or an object would end up
        // beside another cell's text.
        QString v = row[size_t(from)];
        row.erase(row.begin() + from);
        row.insert(row.begin() + to, v);
        auto& orow = m_objects[r];
        void* o = orow[size_t(from)];
        orow.erase(orow.begin() + from);
        orow.insert(orow.begin() + to, o);
    }
}

void TqvStringGrid::RowMoved(int from, int to)
{
    // Rows are moved as whole vectors, so no cell is copied; as with columns, the target index
    // applies after the removal.
    auto row = std::move(m_cells[size_t(from)]);
    m_cells.erase(m_cells.begin() + from);
    m_cells.insert(m_cells.begin() + to, std::move(row));
    auto orow = std::move(m_objects[size_t(from)]);
    m_objects.erase(m_objects.begin() + from);
    m_objects.insert(m_objects.begin() + to, std::move(orow));
}

void TqvStringGrid::InsertRow(int index)
{
    // The row is added at the end and then moved into place: with 4 rows, InsertRow(1) empties the
    // new row 4 and moves it to 1.
    SetRowCount(RowCount() + 1);
    const int last = RowCount() - 1;
    for (int c = 0; c < ColCount(); ++c) {
        m_cells[size_t(last)][size_t(c)].clear();
        m_objects[size_t(last)][size_t(c)] = nullptr;
    }
    DoMoveRow(last, index);
}

void TqvStringGrid::DeleteRow(int index)
{
    DeleteRowAt(index);
    if (index < RowCount() - 1)
        MoveCurrent(Col(), index, false, true);
    // An open editor was filled for the deleted row, so it is closed and opened again for the cell
    // that is now current.
    if (EditorMode()) {
        SetEditorMode(false);
        SetEditorMode(true);
    }
    InvalidateGrid();
}

void TqvStringGrid::InsertCol(int index)
{
    SetColCount(ColCount() + 1);
    const int last = ColCount() - 1;
    for (int r = 0; r < RowCount(); ++r) {
        m_cells[size_t(r)][size_t(last)].clear();
        m_objects[size_t(r)][size_t(last)] = nullptr;
    }
    DoMoveColumn(last, index);
    // The new column becomes the current one, while the current row is kept.
    MoveCurrent(index, Row(), false, true);
}

void TqvStringGrid::RemoveColumn(int index)
{
    if (index >= ColCount())
        return;
    // Fixed columns are not removed; an index among them stands for the first data column. With
    // one fixed column, index 0 therefore means column 1.
    if (index < FixedCols())
        index = FixedCols();
    if (ColCount() - FixedCols() <= 1) {
        for (int r = 0; r < RowCount(); ++r)
            m_cells[size_t(r)][size_t(index)].clear();
    } else {
        // Each column takes over its right neighbour's texts and objects, which leaves a duplicate
        // in the last column for SetColCount to cut off.
        for (int c = index; c < ColCount() - 1; ++c)
            for (int r = 0; r < RowCount(); ++r) {
                m_cells[size_t(r)][size_t(c)] = m_cells[size_t(r)][size_t(c + 1)];
                m_objects[size_t(r)][size_t(c)] = m_objects[size_t(r)][size_t(c + 1)];
            }
    }
    SetColCount(ColCount() - 1);
    InvalidateGrid();
}

void TqvStringGrid::Clear()
{
    setUpdatesEnabled(false);
    // Turns updates back on and repaints on every way out, so the steps in between are not drawn
    // one by one.
    struct Redraw { TqvStringGrid* g; ~Redraw() { g->setUpdatesEnabled(true); g->InvalidateGrid(); } } redraw{this};
    for (int r = FixedRows(); r < RowCount(); ++r)
        for (int c = FixedCols(); c < ColCount(); ++c)
            m_cells[size_t(r)][size_t(c)].clear();
    // The current cell goes to the first data cell before the rows are cut, so it does not point
    // at a row that is about to vanish.
    MoveCurrent(FixedCols(), FixedRows(), false, true);
    // One data row stays below the fixed rows, with its data cells emptied; the texts of fixed
    // cells in the remaining rows are kept.
    SetRowCount(FixedRows() + 1);
    UpdateEditor();
}

// ----- snapshot

QString TqvStringGrid::RowText(int r) const
{
    if (r < 0 || r >= RowCount())
        return {};
    QString t;
    // Each cell ends with a line break, the last one included, exactly as JoinLines builds the
    // saved side; the two have to stay alike for the comparisons to work.
    for (int c = 0; c < ColCount(); ++c)
        t += m_cells[size_t(r)][size_t(c)] + QLatin1String("\r\n");
    return t;
}

void TqvStringGrid::Save()
{
    // Only texts are copied, so a change to an object or an edit style does not count as a change
    // later.
    m_saveRowCount = RowCount();
    m_saveRows.resize(size_t(m_saveRowCount));
    for (int r = 0; r < m_saveRowCount; ++r)
        m_saveRows[size_t(r)] = Rows(r);
}

QString TqvStringGrid::SaveCells(int c, int r) const
{
    // A cell outside the saved table reads as empty, which the column and cell comparisons rely
    // on.
    if (r < 0 || r >= m_saveRowCount || c < 0 || c >= m_saveRows[size_t(r)].size())
        return {};
    return m_saveRows[size_t(r)][c];
}

QStringList TqvStringGrid::SaveCols(int c) const
{
    QStringList l;
    for (int r = 0; r < m_saveRowCount; ++r)
        l << SaveCells(c, r);
    return l;
}

static QString JoinLines(const QStringList& l)
{
    QString t;
    for (const QString& s : l)
        t += s + QLatin1String("\r\n");
    return t;
}

bool TqvStringGrid::IsChanged() const
{
    if (RowCount() != m_saveRowCount)
        return true;
    // An added column counts as a change even when it is empty: two cells give two line breaks and
    // three give three.
    for (int r = 0; r < RowCount(); ++r)
        if (RowText(r) != JoinLines(m_saveRows[size_t(r)]))
            return true;
    return false;
}

bool TqvStringGrid::IsChangedRow(int r) const
{
    // A row missing on one side is an empty string there, while a blank row still has its line
    // breaks, so a row added since Save counts as changed.
    const QString now = r >= 0 && r < RowCount() ? RowText(r) : QString();
    const QString saved = r >= 0 && r < m_saveRowCount ? JoinLines(m_saveRows[size_t(r)]) : QString();
    return now != saved;
}

bool TqvStringGrid::IsChangedCol(int c) const
{
    // A different row count or a column absent from either side counts as changed without
    // comparing cells. The test for zero saved rows has to come before m_saveRows[0] is read.
    if (RowCount() != m_saveRowCount || c < 0 || c >= ColCount() || m_saveRowCount == 0
        || c >= m_saveRows[0].size())
        return true;
    for (int r = 0; r < RowCount(); ++r)
        if (Cells(c, r) != SaveCells(c, r))
            return true;
    return false;
}

bool TqvStringGrid::IsChangedCell(int c, int r) const
{
    // Missing cells read as empty on both sides, so an empty cell in an added row is unchanged
    // here although IsChangedRow reports its row.
    return Cells(c, r) != SaveCells(c, r);
}

// ----- drawing

QSize TqvStringGrid::CheckGlyphSize()
{
    const QStyle* s = QApplication::style();
    return QSize(s->pixelMetric(QStyle::PM_IndicatorWidth), s->pixelMetric(QStyle::PM_IndicatorHeight));
}

void TqvStringGrid::DrawCheck(QPainter& p, int c, int r, const QRect& rect, bool enabled)
{
    const QSize gs = CheckGlyphSize();
    // Centres the glyph in the cell: a 16 pixel glyph in a 100 pixel wide cell starts 42 pixels
    // from the left.
    const QRect gr(rect.left() + (rect.width() - gs.width()) / 2, rect.top() + (rect.height() - gs.height()) / 2,
                   gs.width(), gs.height());
    bool ok = false;
    const int v = Cells(c, r).trimmed().toInt(&ok);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = gr;
    opt.state = QStyle::State_None;
    if (enabled)
        opt.state |= QStyle::State_Enabled;
    else
        opt.state &= ~QStyle::State_Enabled;
    // 1 is drawn checked and 2 as the third, undecided state; other numbers, and texts that are
    // not numbers, are drawn unchecked.
    opt.state |= (ok && v == 1) ? QStyle::State_On : (ok && v == 2) ? QStyle::State_NoChange : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, this);
    // The flat look is painted over the style's own box: an inner frame in the base colour covers
    // its edge, and a single dark line goes round the outside. drawRect with a thin pen reaches
    // one pixel past the given size, hence the -1 and -2.
    if (m_flatCheckBox) {
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(palette().color(QPalette::Base));
        p.drawRect(gr.adjusted(1, 1, -2, -2));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(gr.adjusted(0, 0, -1, -1));
        p.restore();
    }
}

void TqvStringGrid::DrawCell(QPainter& p, int c, int r, const QRect& rect, TGridDrawState state)
{
    QColor bg = (state & gdFixed) ? palette().color(QPalette::Button) : palette().color(QPalette::Base);
    QColor fg = (state & gdFixed) ? palette().color(QPalette::ButtonText) : palette().color(QPalette::Text);
    // The current cell keeps its normal colours while the editor is visible on it, so no highlight
    // shows around the editor.
    if ((state & gdSelected) && !(state & gdFixed) && !(InplaceEditor() && InplaceEditor()->isVisible() && c == Col() && r == Row())) {
        bg = palette().color(QPalette::Highlight);
        fg = palette().color(QPalette::HighlightedText);
    }
    p.fillRect(rect, bg);
    p.setPen(fg);
    if (!(state & gdFixed) && IsCheckStyle(EditStyles(c))) {
        // Covers the selection colour again, so a check box stands on the base colour even in a
        // selected cell.
        p.fillRect(rect, palette().color(QPalette::Base));
        DrawCheck(p, c, r, rect, true);
    } else {
        const QFontMetrics fm(font());
        // drawText places the baseline, not the top, so the font's ascent is added to the 2 pixel
        // margin.
        p.drawText(QPoint(rect.left() + 2, rect.top() + 2 + fm.ascent()), Cells(c, r));
    }
    // Called last, so a handler can paint over the finished cell.
    if (OnDrawCell)
        OnDrawCell(p, c, r, rect, state);
}

// ----- keys and mouse

void TqvStringGrid::GridEnter(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // Access mode goes one column right and stops at the last one. Excel mode goes one row down,
    // or up with Shift, and only in simple columns: Shift+Enter goes from row 2 to row 1 and stays
    // there. Normal mode leaves the current cell alone.
    switch (m_gridMode) {
    case TqvGridEditorMode::geAccess:
        if (Col() < ColCount() - 1)
            MoveCurrent(Col() + 1, Row(), true, true);
        return;
    case TqvGridEditorMode::geExcel:
        if (EditStyles(Col()) == TqvGridEditStyle::geSimple) {
            if (EditorMode())
                SetEditorMode(false);
            if (shift) {
                if (Row() > 1)
                    MoveCurrent(Col(), Row() - 1, true, true);
            } else if (Row() < RowCount() - 1) {
                MoveCurrent(Col(), Row() + 1, true, true);
            }
        }
        return;
    case TqvGridEditorMode::geNormal:
        return;
    }
}

void TqvStringGrid::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    TqvCustomGrid::keyPressEvent(e);
}

void TqvStringGrid::KeyDown(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // In normal mode GridEnter does nothing; the Enter character is passed to the base class
        // by KeyPress instead.
        GridEnter(e);
        return;
    }
    TqvCustomGrid::KeyDown(e);
}

void TqvStringGrid::KeyPress(QKeyEvent* e)
{
    const QString t = e->text();
    if (t == QLatin1String("\r") || t == QLatin1String("\n")) {
        // GridEnter has already dealt with Enter in access mode, so its character is swallowed
        // here.
        if (m_gridMode == TqvGridEditorMode::geAccess)
            return;
        if (m_gridMode == TqvGridEditorMode::geExcel && EditStyles(Col()) == TqvGridEditStyle::geSimple) {
            if (EditorMode())
                SetEditorMode(false);
            return;
        }
        TqvCustomGrid::KeyPress(e);
        return;
    }
    // Any printable ASCII character toggles the box, the space included; Enter has been handled
    // above.
    if (t.size() == 1 && t.at(0).unicode() >= 32 && t.at(0).unicode() <= 126
        && EditStyles(Col()) == TqvGridEditStyle::geCheckBox) {
        SetChecked(Col(), Row(), !Checked(Col(), Row()));
        return;
    }
    // Swallows the remaining characters for both check styles, so typing on a view-only box does
    // not start a text edit.
    if (IsCheckStyle(EditStyles(Col())))
        return;
    TqvCustomGrid::KeyPress(e);
}

// A check-box cell is its glyph: no text editor covers it, so its keys reach the grid, where a
// typed character toggles it as a click does (also in access mode, where every other cell has
// its editor up).
bool TqvStringGrid::CanEditShow()
{
    return !IsCheckStyle(EditStyles(Col())) && TqvCustomGrid::CanEditShow();
}

void TqvStringGrid::GridMousePress(QMouseEvent* e)
{
    TqvCustomGrid::GridMousePress(e);
    if (EditStyles(Col()) == TqvGridEditStyle::geCheckBox && Row() >= FixedRows()) {
        // The pointer's cell is tested as well as the current one, because a click on a header can
        // leave the current cell where it was, and that cell must not be toggled.
        const TGridCoord g = MouseCoord(int(e->position().x()), int(e->position().y()));
        if (g.X >= FixedCols() && g.Y >= FixedRows())
            SetChecked(Col(), Row(), !Checked(Col(), Row()));
    }
}

void TqvStringGrid::focusInEvent(QFocusEvent* e)
{
    TqvCustomGrid::focusInEvent(e);
    // Raised on every focus gain even though the cell has not changed, so a handler can refresh
    // whatever it shows for that cell.
    if (OnSelectCell)
        OnSelectCell(Col(), Row());
    if (InplaceEditor() && OnShowEditor)
        OnShowEditor(this, Col(), Row(), InplaceEditorQv());
}

void TqvStringGrid::FocusLeft()
{
    // Text that is still only in the editor is written to its cell when the focus goes.
    if (EditorMode() && (GridOptions() & goEditing) && InplaceEditorQv())
        InplaceEditorQv()->InputComplite();
}

void TqvStringGrid::CopyToClipboard()
{
    // A focused editor copies its own selection, which may be part of the text; otherwise the
    // current cell's whole text is copied.
    if (InplaceEditor() && InplaceEditor()->isVisible() && InplaceEditor()->hasFocus()) {
        InplaceEditor()->copy();
        return;
    }
    QApplication::clipboard()->setText(Cells(Col(), Row()));
}

void SetDataRows(TqvStringGrid* grid, int rows)
{
    // Cutting down to one row first discards the old data rows, so the new ones start empty while
    // row 0 keeps its texts. Five data rows give a count of 6; zero still gives 2, the header and
    // one blank row.
    grid->SetRowCount(1);
    grid->SetRowCount(std::max(rows, 1) + 1);
    // Set after the count has grown again, so the fixed header row has a data row below it.
    grid->SetFixedRows(1);
    grid->SetFixedCols(0);
    grid->SetLeftCol(0);
    grid->SetTopRow(1);
}

TqvStringGrid* NewHeaderGrid(QWidget* parent, const QString& name, const QStringList& header)
{
    // A given parent owns the grid, as usual for Qt widgets; with a null parent the caller has to
    // delete it. The grid starts with the header and one blank data row.
    auto* grid = new TqvStringGrid(parent);
    grid->setObjectName(name);
    grid->SetColCount(int(header.size()));
    grid->SetRowCount(2);
    grid->SetFixedRows(1);
    grid->SetFixedCols(0);
    grid->SetHeader(header);
    return grid;
}

} // namespace qv
