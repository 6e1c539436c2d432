/*
 * Implements the in-cell editor and the base grid that the data grids build on. The grid holds
 * column widths, row heights, the current cell and the first scrolling column and row; painting,
 * hit testing and scrolling work from these. Mouse and key input ends in MoveCurrent, which asks
 * SelectCell, scrolls the cell into view and brings the editor along. The editor is created on
 * first need, loads its text through UpdateContents and passes each user edit to SetEditText while
 * its recorded cell is still current. Whatever puts another cell under unchanged indexes has to
 * call EditorCellReplaced, so that text cannot reach the wrong cell.
 */
#include "controls/grid/grid_base.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

namespace qv {

// ---------------------------------------------------------------------------------------------
// TInplaceEditList

TInplaceEditList::TInplaceEditList(TqvCustomGrid* grid) : QLineEdit(grid->viewport()), m_grid(grid)
{
    setFrame(false);
    hide();
    // textEdited comes from user input and not from setText, so loading a cell in UpdateContents
    // does not write the value straight back. The cell check drops edits made while the editor
    // still shows a cell that is no longer the current one.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (HoldsCurrentCell())
            m_grid->SetEditText(m_grid->Col(), m_grid->Row(), t);
    });
}

TInplaceEditList::~TInplaceEditList()
{
    // The list goes first and without this filter: its own destruction must not reach
    // eventFilter, which asks the (then half-destroyed) list for its viewport.
    if (QListWidget* list = m_list) {
        // Filters are installed on the list and on its viewport, so both have to be removed. The
        // list has no Qt parent, so the editor owns it and must delete it here.
        list->removeEventFilter(this);
        if (list->viewport())
            list->viewport()->removeEventFilter(this);
        m_list = nullptr;
        delete list;
    }
}

void TInplaceEditList::SetEditStyle(TEditStyle s)
{
    if (s == m_style)
        return;
    // An open list belongs to the old style, so it is closed without taking a value before the
    // style changes.
    if (m_listVisible)
        CloseUp(false);
    m_style = s;
    UpdateButton();
}

// One button serves both button styles. It is created the first time a style needs it, and its
// click handler reads m_style at the time of the click, so a later change of style needs no new
// connection.
void TInplaceEditList::UpdateButton()
{
    if (m_style == TEditStyle::esSimple) {
        if (m_button)
            m_button->hide();
        // Gives the text the full width again; resizeEvent sets a margin only for styles with a
        // button.
        setTextMargins(0, 0, 0, 0);
        return;
    }
    if (!m_button) {
        m_button = new QToolButton(this);
        m_button->setCursor(Qt::ArrowCursor);
        m_button->setFocusPolicy(Qt::NoFocus);
        connect(m_button, &QToolButton::clicked, this, [this] {
            if (m_style == TEditStyle::esEllipsis)
                EditButtonClick();
            else if (m_listVisible)
                CloseUp(false);
            else
                DropDown();
        });
    }
    if (m_style == TEditStyle::esEllipsis) {
        m_button->setArrowType(Qt::NoArrow);
        m_button->setText(QStringLiteral("…"));
    } else {
        m_button->setText({});
        m_button->setArrowType(Qt::DownArrow);
    }
    m_button->show();
    // No resize has happened, but the button and the text margin must be placed for the present
    // size. The null event tells resizeEvent to skip the base class.
    resizeEvent(nullptr);
}

void TInplaceEditList::resizeEvent(QResizeEvent* e)
{
    if (e)
        QLineEdit::resizeEvent(e);
    if (m_button && m_style != TEditStyle::esSimple) {
        // The button is square up to 18 pixels: a cell 15 high gets 15 by 15, a cell 24 high gets
        // 18 by 24. The same width becomes the right text margin, so that text does not run under
        // the button.
        const int w = qMin(height(), 18);
        m_button->setGeometry(width() - w, 0, w, height());
        setTextMargins(0, 0, w, 0);
    }
}

QListWidget* TInplaceEditList::PickList()
{
    if (!m_list) {
        // Created without a parent, as a popup window of its own that can reach beyond the grid.
        // It takes no focus, and key presses that arrive at it come back to the editor through
        // eventFilter.
        m_list = new QListWidget;
        m_list->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->installEventFilter(this);
        m_list->viewport()->installEventFilter(this);
        connect(m_list, &QListWidget::itemClicked, this, [this] { CloseUp(true); });
    }
    return m_list;
}

void TInplaceEditList::DropDown()
{
    if (m_listVisible)
        return;
    QListWidget* list = PickList();
    // The items are fetched again at each opening, and before the size is worked out from them.
    DoGetPickListItems();
    // With a limit of 8 rows, 3 items give a list 3 rows high and 20 items give 8. An empty list
    // still gets one row, whose height then comes from the font because sizeHintForRow has no row
    // to measure.
    const int rows = qMax(1, qMin(m_dropDownRows, list->count()));
    const int rowH = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : fontMetrics().height() + 2;
    list->setFont(font());
    list->resize(qMax(width(), list->sizeHintForColumn(0) + 24), rows * rowH + 2 * list->frameWidth());
    // The fixed-string match ignores case. If the text is not among the items no row is current,
    // and closing with accept then finds index -1 and leaves the text alone.
    const auto items = list->findItems(text(), Qt::MatchFixedString);
    list->setCurrentItem(items.isEmpty() ? nullptr : items.first());
    list->move(mapToGlobal(QPoint(0, height())));
    m_listVisible = true;
    list->show();
}

void TInplaceEditList::CloseUp(bool accept)
{
    if (!m_listVisible)
        return;
    const int index = m_list->currentRow();
    // The choice is read before the list is hidden and before the grid is asked, since either step
    // may run other code.
    const QString value = index >= 0 ? m_list->item(index)->text() : QString();
    m_list->hide();
    m_listVisible = false;
    update();
    // CanEditModify is asked before the cell is compared, so if that call moves the current cell
    // or reloads the editor, the comparison sees the new state and a stale choice is dropped.
    if (accept && index >= 0 && !value.isNull() && m_grid->CanEditModify() && HoldsCurrentCell()) {
        setText(value);
        // setText does not emit textEdited, so the chosen value has to be handed to the grid
        // explicitly.
        m_grid->SetEditText(m_grid->Col(), m_grid->Row(), value);
        selectAll();
    }
    // Called for an accepting close even when the value was not written, and with -1 when no row
    // was chosen.
    if (accept)
        ListAccepted(index);
}

void TInplaceEditList::EditButtonClick()
{
    m_grid->EditButtonClick();
}

// Compares the cell recorded by the last UpdateContents with the grid's current cell. They differ
// between a move and the next reload, and after EditorCellReplaced has set the record to -1; in
// both cases the text must not be written.
bool TInplaceEditList::HoldsCurrentCell() const
{
    return m_cellCol == m_grid->Col() && m_cellRow == m_grid->Row();
}

void TInplaceEditList::UpdateContents()
{
    const int c = m_grid->Col(), r = m_grid->Row();
    // The cell is recorded together with loading its text, because HoldsCurrentCell relies on the
    // two belonging together.
    m_cellCol = c;
    m_cellRow = r;
    SetEditStyle(m_grid->GetEditStyle(c, r));
    SetEditLimit(m_grid->GetEditLimit());
    setText(m_grid->GetEditText(c, r));
    setReadOnly(m_grid->EditorReadOnly());
    selectAll();
}

void TInplaceEditList::SendKeyToGrid(QKeyEvent* e)
{
    m_grid->GridKeyDown(e);
}

// Decides for each key whether the open list, the grid or the text line gets it. An open list
// comes first, then Alt+Down, then the keys that navigate the grid; what remains edits the text.
void TInplaceEditList::keyPressEvent(QKeyEvent* e)
{
    if (m_listVisible) {
        switch (e->key()) {
        case Qt::Key_Return: case Qt::Key_Enter: CloseUp(true); return;
        case Qt::Key_Escape: CloseUp(false); return;
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown: {
            // The list moves its own selection; its key filter lets this one through (it would
            // bring the key back here, and round again without end).
            const QScopedValueRollback<bool> forwarding(m_forwardingKey, true);
            QApplication::sendEvent(m_list, e);
            return;
        }
        // Other keys go on to the normal handling below, so typing still works while the list is
        // down.
        default: break;
        }
    }
    // Has to come before the switch below, which would send Down to the grid as a move to the next
    // row.
    if (m_style == TEditStyle::esPickList && e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) {
        DropDown();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Escape: case Qt::Key_Return: case Qt::Key_Enter:
        SendKeyToGrid(e);
        return;
    case Qt::Key_Left:
        // Left leaves the cell only when the cursor cannot move further and nothing is selected.
        // UpdateContents selects the whole text, so the first Left after entering a filled cell
        // just drops the selection. Right mirrors this at the end of the text.
        if (cursorPosition() == 0 && !hasSelectedText()) { SendKeyToGrid(e); return; }
        break;
    case Qt::Key_Right:
        if (cursorPosition() == text().size() && !hasSelectedText()) { SendKeyToGrid(e); return; }
        break;
    case Qt::Key_Home: case Qt::Key_End:
        // Plain Home and End move within the text; with Ctrl they move the grid.
        if (e->modifiers() & Qt::ControlModifier) { SendKeyToGrid(e); return; }
        break;
    default: break;
    }
    QLineEdit::keyPressEvent(e);
}

void TInplaceEditList::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_style == TEditStyle::esPickList) {
        // Step to the next value of the list.
        QListWidget* list = PickList();
        DoGetPickListItems();
        if (list->count() > 0) {
            const auto items = list->findItems(text(), Qt::MatchFixedString);
            int i = items.isEmpty() ? -1 : list->row(items.first());
            // Steps on and wraps: with 3 items, row 2 leads to (2 + 1) % 3 = 0. Text that is not
            // in the list starts from -1 and so takes row 0.
            i = (i + 1) % list->count();
            list->setCurrentRow(i);
            m_listVisible = true;   // CloseUp works on a list that is "down"
            CloseUp(true);
        }
        return;
    }
    // The double click belongs to the grid as well (its cell editor, its calendar): the editor
    // lies over the cell that the first click made current.
    QLineEdit::mouseDoubleClickEvent(e);
    m_grid->GridDoubleClick(e);
}

void TInplaceEditList::focusOutEvent(QFocusEvent* e)
{
    // Opening the popup can itself take the focus from the editor with the popup reason; closing
    // on that would shut the list as it opens.
    if (m_listVisible && e->reason() != Qt::PopupFocusReason)
        CloseUp(false);
    QLineEdit::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason)
        m_grid->CheckFocusLeft();
}

bool TInplaceEditList::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // QWidget would use Tab to move the focus to the next widget before keyPressEvent saw it.
        // With goTabs the key is delivered here instead and keyPressEvent passes it to the grid.
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && (m_grid->GridOptions() & goTabs)) {
            keyPressEvent(ke);
            return true;
        }
    }
    if (e->type() == QEvent::ShortcutOverride) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Accepting the override makes these keys arrive as ordinary key presses instead of
        // triggering a shortcut of the window.
        if (ke->matches(QKeySequence::Copy) || ke->matches(QKeySequence::Paste) || ke->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

bool TInplaceEditList::eventFilter(QObject* o, QEvent* e)
{
    if (m_list && (o == m_list || o == m_list->viewport())) {
        // A key that reaches the list is handled by the editor, which decides whether the list
        // gets it. The keys that the editor forwards itself are let through by the flag.
        if (e->type() == QEvent::KeyPress && !m_forwardingKey) {
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        }
        // A popup also hides by itself, for example on a click outside it. The flag must follow,
        // or DropDown would take the list for open and refuse to show it.
        if (e->type() == QEvent::Hide && m_listVisible) {
            m_listVisible = false;
        }
    }
    return QLineEdit::eventFilter(o, e);
}

// ---------------------------------------------------------------------------------------------
// TqvCustomGrid

TqvCustomGrid::TqvCustomGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Moves must be reported without a pressed button too, so that mouseMoveEvent can change the
    // cursor over a sizing edge.
    viewport()->setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_colWidths.assign(5, m_defaultColWidth);
    m_rowHeights.assign(5, m_defaultRowHeight);
    m_scrollTimer.setInterval(60);
    connect(&m_scrollTimer, &QTimer::timeout, this, &TqvCustomGrid::OnScrollTimer);
    // actionTriggered is emitted after the slider position is set but before the bar takes it as
    // its value, which leaves OnScrollAction room to replace the step.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int a) { OnScrollAction(Qt::Vertical, a); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int a) { OnScrollAction(Qt::Horizontal, a); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this,
            [this] { VScroll(TScrollCode::ThumbPosition, verticalScrollBar()->sliderPosition()); });
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this,
            [this] { HScroll(TScrollCode::ThumbPosition, horizontalScrollBar()->sliderPosition()); });
}

TqvCustomGrid::~TqvCustomGrid()
{
    // the editor goes first, so that no focus notice of it reaches a half-destroyed grid
    m_destroying = true;
    delete m_editor;
    m_editor = nullptr;
}

// Resizes the width list, keeping the widths of the remaining columns and giving new ones the
// default. The fixed count, the first scrolling column and the current column are then brought
// back into range, and SizeChanged is called once they fit the new count.
void TqvCustomGrid::SetColCount(int n)
{
    n = qMax(n, 0);
    if (n == ColCount())
        return;
    const int old = ColCount();
    m_colWidths.resize(size_t(n), m_defaultColWidth);
    // At least one column must stay scrollable: cutting a grid with 3 fixed columns to 2 leaves 1
    // fixed.
    if (m_fixedCols >= n && n > 0)
        m_fixedCols = n - 1;
    ClampTopLeft();
    const bool cut = m_col >= n;
    // The current column is set directly, not through MoveCurrent, so SelectCell is not asked: the
    // old cell is gone and the change cannot be refused. EditorCellReplaced below then reloads or
    // hides the editor.
    if (cut)
        m_col = qMax(m_fixedCols, n - 1);
    SizeChanged(old, RowCount());
    if (cut)
        EditorCellReplaced();
    UpdateScrollBars();
    viewport()->update();
}

void TqvCustomGrid::SetRowCount(int n)
{
    n = qMax(n, 0);
    if (n == RowCount())
        return;
    const int old = RowCount();
    m_rowHeights.resize(size_t(n), m_defaultRowHeight);
    if (m_fixedRows >= n && n > 0)
        m_fixedRows = n - 1;
    ClampTopLeft();
    const bool cut = m_row >= n;
    if (cut)
        m_row = qMax(m_fixedRows, n - 1);
    SizeChanged(ColCount(), old);
    if (cut)
        EditorCellReplaced();
    UpdateScrollBars();
    viewport()->update();
}

void TqvCustomGrid::SetFixedCols(int n)
{
    // Keeps one column scrollable: with 5 columns, a request for 7 fixed ones gives 4.
    const int fixed = qBound(0, n, qMax(0, ColCount() - 1));
    // A changed count starts the columns again at the first scrolling one, so that a grid that
    // drops its fixed column shows its first column instead of starting scrolled by one.
    if (fixed != m_fixedCols)
        m_leftCol = m_col = fixed;
    m_fixedCols = fixed;
    if (m_col < m_fixedCols)
        m_col = m_fixedCols;
    ClampTopLeft();
    UpdateScrollBars();
    viewport()->update();
}

void TqvCustomGrid::SetFixedRows(int n)
{
    // Unlike SetFixedCols, a lower count leaves the top row and the current row where they are; a
    // higher count pushes both down to the first scrolling row.
    m_fixedRows = qBound(0, n, qMax(0, RowCount() - 1));
    if (m_row < m_fixedRows)
        m_row = m_fixedRows;
    ClampTopLeft();
    UpdateScrollBars();
    viewport()->update();
}

void TqvCustomGrid::SetDefaultColWidth(int w)
{
    m_defaultColWidth = w;
    // Replaces widths that were set for single columns as well. The default is also what columns
    // added later by SetColCount start with.
    std::fill(m_colWidths.begin(), m_colWidths.end(), w);
    ColWidthsChanged();
    UpdateScrollBars();
    viewport()->update();
}

void TqvCustomGrid::SetDefaultRowHeight(int h)
{
    m_defaultRowHeight = h;
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), h);
    RowHeightsChanged();
    UpdateScrollBars();
    viewport()->update();
}

void TqvCustomGrid::SetColWidths(int c, int w)
{
    // An unchanged width ends here, so it raises no ColWidthsChanged notice.
    if (c < 0 || c >= ColCount() || m_colWidths[size_t(c)] == w)
        return;
    m_colWidths[size_t(c)] = w;
    ColWidthsChanged();
    UpdateScrollBars();
    MoveEditor();
    viewport()->update();
}

void TqvCustomGrid::SetRowHeights(int r, int h)
{
    if (r < 0 || r >= RowCount() || m_rowHeights[size_t(r)] == h)
        return;
    m_rowHeights[size_t(r)] = h;
    RowHeightsChanged();
    UpdateScrollBars();
    MoveEditor();
    viewport()->update();
}

void TqvCustomGrid::SetGridOptions(TGridOptions o)
{
    if (o == m_gridOptions)
        return;
    m_gridOptions = o;
    // HideEditor keeps the editor mode while goAlwaysShowEditor is set, so the mode is cleared
    // here in addition; otherwise a grid without goEditing could stay in it.
    if (!(o & goEditing))
        HideEditor(), m_editorMode = false;
    else if (o & goAlwaysShowEditor)
        m_editorMode = true;
    UpdateScrollBars();
    viewport()->update();
}

// Counts the scrolling rows that fit completely below the fixed ones. For a height of 100, one
// fixed row and an advance of 21 per row, 79 is left after the fixed row, then 58, 37 and 16; the
// next step falls below zero, so the result is 3 although part of a fourth row shows.
int TqvCustomGrid::VisibleRowCount() const
{
    int h = viewport()->height();
    const int lw = (m_gridOptions & (goHorzLine | goFixedHorzLine)) ? m_gridLineWidth : 0;
    for (int r = 0; r < m_fixedRows && r < RowCount(); ++r)
        h -= RowAdv(r, lw);
    int n = 0;
    for (int r = m_topRow; r < RowCount(); ++r) {
        h -= RowAdv(r, lw);
        if (h < 0)
            break;
        ++n;
    }
    return n;
}

int TqvCustomGrid::VisibleColCount() const
{
    int w = viewport()->width();
    const int lw = (m_gridOptions & (goVertLine | goFixedVertLine)) ? m_gridLineWidth : 0;
    for (int c = 0; c < m_fixedCols && c < ColCount(); ++c)
        w -= ColAdv(c, lw);
    int n = 0;
    for (int c = m_leftCol; c < ColCount(); ++c) {
        w -= ColAdv(c, lw);
        if (w < 0)
            break;
        ++n;
    }
    return n;
}

// Gives the cell's place in viewport coordinates by adding up the advances of the fixed cells and
// then of those from the first scrolling one. With 1 fixed column and m_leftCol 4, column 5 starts
// after columns 0 and 4. The result is empty for indexes out of range and for cells out of view; a
// partly visible cell gets its full rectangle.
QRect TqvCustomGrid::CellRect(int c, int r) const
{
    if (c < 0 || r < 0 || c >= ColCount() || r >= RowCount())
        return {};
    // These cells are scrolled away behind the fixed ones and have no place on the screen.
    if ((c >= m_fixedCols && c < m_leftCol) || (r >= m_fixedRows && r < m_topRow))
        return {};
    const int vlw = (m_gridOptions & (goVertLine | goFixedVertLine)) ? m_gridLineWidth : 0;
    const int hlw = (m_gridOptions & (goHorzLine | goFixedHorzLine)) ? m_gridLineWidth : 0;
    int x = 0;
    for (int i = 0; i < m_fixedCols && i < c; ++i)
        x += ColAdv(i, vlw);
    if (c >= m_fixedCols)
        for (int i = m_leftCol; i < c; ++i)
            x += ColAdv(i, vlw);
    int y = 0;
    for (int i = 0; i < m_fixedRows && i < r; ++i)
        y += RowAdv(i, hlw);
    if (r >= m_fixedRows)
        for (int i = m_topRow; i < r; ++i)
            y += RowAdv(i, hlw);
    if (x > viewport()->width() || y > viewport()->height())
        return {};
    return QRect(x, y, ColWidths(c), RowHeights(r));
}

// The inverse of CellRect: walks the same advances, skips the cells scrolled away, and takes the
// cell whose span holds the point. A point that misses on either axis yields no cell at all, so
// callers need to test just one coordinate in most cases.
TGridCoord TqvCustomGrid::MouseCoord(int x, int y) const
{
    const int vlw = (m_gridOptions & (goVertLine | goFixedVertLine)) ? m_gridLineWidth : 0;
    const int hlw = (m_gridOptions & (goHorzLine | goFixedHorzLine)) ? m_gridLineWidth : 0;
    TGridCoord g;
    int pos = 0;
    for (int c = 0; c < ColCount(); ++c) {
        if (c >= m_fixedCols && c < m_leftCol)
            continue;
        const int w = ColAdv(c, vlw);
        if (x >= pos && x < pos + w) { g.X = c; break; }
        pos += w;
    }
    pos = 0;
    for (int r = 0; r < RowCount(); ++r) {
        if (r >= m_fixedRows && r < m_topRow)
            continue;
        const int h = RowAdv(r, hlw);
        if (y >= pos && y < pos + h) { g.Y = r; break; }
        pos += h;
        // Rows beyond the viewport cannot be hit, so a grid with very many rows is not walked to
        // its end.
        if (pos > viewport()->height())
            break;
    }
    if (g.X < 0 || g.Y < 0)
        return {};
    return g;
}

// Puts the first scrolling row and column back into range after a change of counts. It neither
// notifies nor repaints; its callers do that. Without scrolling cells the values rest at the fixed
// counts.
void TqvCustomGrid::ClampTopLeft()
{
    if (m_topRow < m_fixedRows)
        m_topRow = m_fixedRows;
    if (m_leftCol < m_fixedCols)
        m_leftCol = m_fixedCols;
    if (m_topRow >= RowCount())
        m_topRow = qMax(m_fixedRows, RowCount() - 1);
    if (m_leftCol >= ColCount())
        m_leftCol = qMax(m_fixedCols, ColCount() - 1);
}

void TqvCustomGrid::SetTopRow(int r)
{
    // Any scrolling row may become the top one, even the last; the tighter limit that keeps the
    // page filled is applied in VScroll.
    r = qBound(m_fixedRows, r, qMax(m_fixedRows, RowCount() - 1));
    if (r == m_topRow)
        return;
    m_topRow = r;
    TopLeftChanged();
    UpdateScrollBars();
    MoveEditor();
    viewport()->update();
}

void TqvCustomGrid::SetLeftCol(int c)
{
    c = qBound(m_fixedCols, c, qMax(m_fixedCols, ColCount() - 1));
    if (c == m_leftCol)
        return;
    m_leftCol = c;
    TopLeftChanged();
    UpdateScrollBars();
    MoveEditor();
    viewport()->update();
}

// Scrolls by the least amount that shows the current cell. It does not move the editor, so callers
// must place it afterwards.
void TqvCustomGrid::MakeCurrentVisible()
{
    bool changed = false;
    if (m_row >= m_fixedRows) {
        if (m_row < m_topRow) { m_topRow = m_row; changed = true; }
        else {
            // Moves one row at a time because rows can differ in height, so the visible count
            // changes with the top row. With top 1, 3 visible rows and current row 5 it steps to 2
            // and then 3, where 5 < 3 + 3 ends it. Counting at least one visible row lets the loop
            // settle on the current row when none fits.
            while (m_topRow < m_row && m_row >= m_topRow + qMax(1, VisibleRowCount())) { ++m_topRow; changed = true; }
        }
    }
    if (m_col >= m_fixedCols) {
        if (m_col < m_leftCol) { m_leftCol = m_col; changed = true; }
        else {
            while (m_leftCol < m_col && m_col >= m_leftCol + qMax(1, VisibleColCount())) { ++m_leftCol; changed = true; }
        }
    }
    if (changed) {
        TopLeftChanged();
        UpdateScrollBars();
        viewport()->update();
    }
}

void TqvCustomGrid::FocusCell(int c, int r, bool fireSelect)
{
    MoveCurrent(c, r, fireSelect, true);
}

// The common path for moving the current cell. Positions out of range and the present cell are
// ignored, and with fireSelect the move happens only if SelectCell agrees. The text of the old
// cell needs no saving here, since each edit was passed on as it was typed.
void TqvCustomGrid::MoveCurrent(int c, int r, bool fireSelect, bool show)
{
    if (c < 0 || r < 0 || c >= ColCount() || r >= RowCount())
        return;
    if (c == m_col && r == m_row)
        return;
    if (fireSelect && !SelectCell(c, r))
        return;
    const bool wasShown = m_editor && m_editor->isVisible();
    // Closed while the old cell is still current, so that the list does not outlive the cell it
    // was opened for.
    if (wasShown && m_editor->ListVisible())
        m_editor->CloseUp(false);
    // The old cell must be invalidated before the indexes change and before scrolling, while
    // CellRect still gives its place on the screen.
    InvalidateCell(m_col, m_row);
    if (m_gridOptions & goRowSelect)
        InvalidateRow(m_row);
    m_col = c;
    m_row = r;
    if (show)
        MakeCurrentVisible();
    InvalidateCell(m_col, m_row);
    if (m_gridOptions & goRowSelect)
        InvalidateRow(m_row);
    if (m_editorMode && CanEditShow()) {
        if (!m_editor || !m_editor->isVisible())
            ShowEditor();
        else {
            // A visible editor is reused: it loads the new cell and is then moved there, which
            // keeps the focus where it is.
            m_editor->UpdateContents();
            MoveEditor();
        }
    } else if (wasShown) {
        HideEditor();
    }
}

void TqvCustomGrid::InvalidateCell(int c, int r)
{
    const QRect rc = CellRect(c, r);
    // One pixel more on each side takes in the lines next to the cell.
    if (!rc.isEmpty())
        viewport()->update(rc.adjusted(-1, -1, 1, 1));
}

void TqvCustomGrid::InvalidateCol(int c)
{
    // Row 0 has no rectangle once it is scrolled away, which happens without fixed rows; the top
    // row then supplies the horizontal position.
    const QRect rc = CellRect(c, 0).isEmpty() ? CellRect(c, m_topRow) : CellRect(c, 0);
    if (!rc.isEmpty())
        viewport()->update(QRect(rc.left() - 1, 0, rc.width() + 2, viewport()->height()));
}

void TqvCustomGrid::InvalidateRow(int r)
{
    const QRect rc = CellRect(0, r).isEmpty() ? CellRect(m_leftCol, r) : CellRect(0, r);
    if (!rc.isEmpty())
        viewport()->update(QRect(0, rc.top() - 1, viewport()->width(), rc.height() + 2));
}

// ----- editor

TInplaceEditList* TqvCustomGrid::CreateEditor()
{
    return new TInplaceEditList(this);
}

bool TqvCustomGrid::CanEditShow()
{
    // With row selection there is no single cell to edit, and fixed cells take no editor.
    return (m_gridOptions & goEditing) && !(m_gridOptions & goRowSelect)
           && (m_editorMode || (m_gridOptions & goAlwaysShowEditor))
           && m_col >= m_fixedCols && m_row >= m_fixedRows;
}

void TqvCustomGrid::SetEditorMode(bool on)
{
    if (on) {
        m_editorMode = true;
        ShowEditor();
    } else {
        // With goAlwaysShowEditor the mode survives, so the editor is hidden now but returns with
        // the next move to a cell that may show it.
        if (!(m_gridOptions & goAlwaysShowEditor))
            m_editorMode = false;
        HideEditor();
    }
}

void TqvCustomGrid::ShowEditor()
{
    // Set first because CanEditShow tests it. It also stays set when the editor cannot be shown
    // here, so moving to a suitable cell shows it later.
    m_editorMode = true;
    if (!CanEditShow())
        return;
    if (!m_editor)
        m_editor = CreateEditor();
    // Scrolling has to come before PlaceEditor, which would otherwise find no rectangle for a cell
    // out of view.
    MakeCurrentVisible();
    m_editor->UpdateContents();
    PlaceEditor();
    m_editor->show();
    // The editor takes the focus only if the grid or one of its children has it, or no widget has
    // it, so showing the editor does not pull the focus away from another control.
    if (hasFocus() || !QApplication::focusWidget() || isAncestorOf(QApplication::focusWidget()))
        m_editor->setFocus();
}

void TqvCustomGrid::HideEditor()
{
    if (!(m_gridOptions & goAlwaysShowEditor))
        m_editorMode = false;
    if (m_editor && m_editor->isVisible()) {
        if (m_editor->ListVisible())
            m_editor->CloseUp(false);
        // Has to be read before hiding, which takes the focus away from the editor. The grid then
        // takes it, so that the keyboard keeps working in the grid.
        const bool hadFocus = m_editor->hasFocus();
        m_editor->hide();
        if (hadFocus)
            setFocus();
    }
}

void TqvCustomGrid::UpdateEditor()
{
    if (m_editor && m_editor->isVisible()) {
        m_editor->UpdateContents();
        MoveEditor();
    }
}

// For changes that leave m_col and m_row alone but put another cell there, such as moved columns
// or a cut count. MoveCurrent would see no change in the first case, so the editor is reloaded
// from here.
void TqvCustomGrid::EditorCellReplaced()
{
    if (!m_editor)
        return;
    if (m_editor->isVisible() && CanEditShow()) {
        m_editor->UpdateContents();
        PlaceEditor();
        return;
    }
    // No cell has the index -1, so HoldsCurrentCell stays false until the next UpdateContents and
    // the old text cannot be written. This is done before hiding, since hiding can run further
    // code.
    m_editor->m_cellCol = m_editor->m_cellRow = -1;
    if (m_editor->isVisible())
        HideEditor();
}

void TqvCustomGrid::MoveEditor()
{
    if (!m_editor || !m_editor->isVisible())
        return;
    PlaceEditor();
}

void TqvCustomGrid::PlaceEditor()
{
    const QRect rc = CellRect(m_col, m_row);
    if (rc.isEmpty())
        m_editor->move(-10000, -10000);
    else
        m_editor->setGeometry(rc);
}

// ----- painting

void TqvCustomGrid::DrawCell(QPainter& p, int c, int r, const QRect& rect, TGridDrawState state)
{
    (void)c; (void)r;
    p.fillRect(rect, (state & gdFixed) ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
}

// First collects the fixed and the scrolling columns and rows on screen, including a last one that
// is cut off, then draws each cell followed by its lines. Cells outside the update area are
// skipped.
void TqvCustomGrid::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    p.fillRect(e->rect(), palette().color(QPalette::Base));
    const int vlw = (m_gridOptions & (goVertLine | goFixedVertLine)) ? m_gridLineWidth : 0;
    const int hlw = (m_gridOptions & (goHorzLine | goFixedHorzLine)) ? m_gridLineWidth : 0;
    const int vw = viewport()->width(), vh = viewport()->height();
    std::vector<int> cols, rows;
    for (int c = 0; c < m_fixedCols && c < ColCount(); ++c) cols.push_back(c);
    {
        int x = 0;
        for (int c : cols) x += ColAdv(c, vlw);
        for (int c = m_leftCol; c < ColCount() && x < vw; ++c) { cols.push_back(c); x += ColAdv(c, vlw); }
    }
    for (int r = 0; r < m_fixedRows && r < RowCount(); ++r) rows.push_back(r);
    {
        int y = 0;
        for (int r : rows) y += RowAdv(r, hlw);
        for (int r = m_topRow; r < RowCount() && y < vh; ++r) { rows.push_back(r); y += RowAdv(r, hlw); }
    }
    const QColor lineColor = palette().color(QPalette::Mid);
    const QColor fixedLine = palette().color(QPalette::Dark);
    int gridRight = 0, gridBottom = 0;
    int y = 0;
    for (int r : rows) {
        int x = 0;
        const int h = RowHeights(r);
        for (int c : cols) {
            const int w = ColWidths(c);
            const QRect rc(x, y, w, h);
            if (w > 0 && h > 0 && rc.intersects(e->rect())) {
                TGridDrawState st = 0;
                const bool fixed = c < m_fixedCols || r < m_fixedRows;
                if (fixed)
                    st |= gdFixed;
                else if ((r == m_row && c == m_col) || ((m_gridOptions & goRowSelect) && r == m_row)) {
                    st |= gdSelected;
                    // While editing, the focus is in the editor and not in the grid, but the cell
                    // should still be drawn as focused.
                    if (hasFocus() || (m_editor && m_editor->hasFocus()))
                        st |= gdFocused;
                }
                p.save();
                // The clip and the saved painter state keep a DrawCell override from painting into
                // neighbouring cells or changing how the next one is drawn.
                p.setClipRect(rc);
                DrawCell(p, c, r, rc, st);
                p.restore();
            }
            if (vlw > 0 && w >= 0) {
                const bool fixed = c < m_fixedCols || r < m_fixedRows;
                if (fixed ? (m_gridOptions & goFixedVertLine) : (m_gridOptions & goVertLine)) {
                    // Runs on through the height of the horizontal line, so that no gap is left at
                    // the crossing.
                    p.fillRect(QRect(x + w, y, vlw, h + hlw), fixed ? fixedLine : lineColor);
                }
            }
            x += ColAdv(c, vlw);
        }
        gridRight = x;
        if (hlw > 0 && h >= 0) {
            int lx = 0;
            for (int c : cols) {
                const bool fixed = c < m_fixedCols || r < m_fixedRows;
                if (fixed ? (m_gridOptions & goFixedHorzLine) : (m_gridOptions & goHorzLine))
                    p.fillRect(QRect(lx, y + h, ColAdv(c, vlw), hlw), fixed ? fixedLine : lineColor);
                lx += ColAdv(c, vlw);
            }
        }
        y += RowAdv(r, hlw);
    }
    gridBottom = y;
    (void)gridRight; (void)gridBottom;
    if (m_movingCol >= 0 && m_moveTarget >= 0) {
        const QRect rc = CellRect(m_moveTarget, 0);
        if (!rc.isEmpty()) {
            // The mark stands on the side where the column will land: dragging column 2 to 4 marks
            // the right edge of 4, dragging 4 to 2 the left edge of 2. This agrees with
            // DoMoveColumn, after which the column has the index of the target.
            p.fillRect(QRect(m_moveTarget > m_movingCol ? rc.right() : rc.left() - 1, 0, 2, vh), Qt::black);
        }
    }
}

// ----- scrolling

void TqvCustomGrid::SetScrollInfo(Qt::Orientation o, const TScrollInfo& info)
{
    TScrollInfo& held = o == Qt::Vertical ? m_vInfo : m_hInfo;
    if (held == info)
        return;
    held = info;
    QScrollBar* bar = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    m_suppressScrollSignals = true;
    const int page = qMax(info.Page, 1);
    // Max is the last cell, while a Qt bar ends at the last position of its value. With Min 1, Max
    // 100 and Page 10 the bar runs to 91, where cells 91 to 100 fill the page.
    const int qmax = qMax(info.Min, info.Max - page + 1);
    bar->setRange(info.Min, qmax);
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(qBound(info.Min, info.Pos, qmax));
    // The bar is usable only when there are more cells than fit on one page; a negative Page
    // disables it.
    bar->setEnabled(info.Max - info.Min + 1 > info.Page && info.Page >= 0 && info.Max > info.Min);
    m_suppressScrollSignals = false;
}

void TqvCustomGrid::UpdateScrollBars()
{
    // An axis with its own-scroll flag set is left out, so values set for it through SetScrollInfo
    // are not overwritten here.
    if (!m_ownVScroll)
        SetScrollInfo(Qt::Vertical, {m_fixedRows, RowCount() - 1, VisibleRowCount(), m_topRow});
    if (!m_ownHScroll)
        SetScrollInfo(Qt::Horizontal, {m_fixedCols, ColCount() - 1, VisibleColCount(), m_leftCol});
}

void TqvCustomGrid::OnScrollAction(Qt::Orientation o, int action)
{
    QScrollBar* bar = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    // Must be read before the bar is set back below, or the position asked for would be lost.
    const int pos = bar->sliderPosition();
    TScrollCode code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = TScrollCode::LineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = TScrollCode::LineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = TScrollCode::PageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = TScrollCode::PageUp; break;
    case QAbstractSlider::SliderToMinimum: code = TScrollCode::Top; break;
    case QAbstractSlider::SliderToMaximum: code = TScrollCode::Bottom; break;
    case QAbstractSlider::SliderMove: code = TScrollCode::ThumbTrack; break;
    default: return;
    }
    // The grid decides the new position itself: undo the bar's own step first.
    const TScrollInfo& held = o == Qt::Vertical ? m_vInfo : m_hInfo;
    // While the thumb is dragged the bar keeps its position, so that the thumb stays under the
    // mouse.
    if (code != TScrollCode::ThumbTrack)
        bar->setSliderPosition(held.Pos);
    if (o == Qt::Vertical)
        VScroll(code, pos);
    else
        HScroll(code, pos);
}

void TqvCustomGrid::VScroll(TScrollCode code, int pos)
{
    const int vis = qMax(1, VisibleRowCount());
    // The last top row that still fills the page: with 11 rows and 4 visible it is 7, showing rows
    // 7 to 10.
    const int maxTop = qMax(m_fixedRows, RowCount() - vis);
    int top = m_topRow;
    switch (code) {
    case TScrollCode::LineUp: top = qMax(m_fixedRows, top - 1); break;
    case TScrollCode::LineDown: top = qMin(maxTop, top + 1); break;
    // A page step moves by half the visible rows, so with 9 visible it moves 4 and the rest stays
    // on screen.
    case TScrollCode::PageUp: top = qMax(m_fixedRows, top - vis / 2); break;
    case TScrollCode::PageDown: top = qMin(maxTop, top + vis / 2); break;
    case TScrollCode::ThumbPosition: case TScrollCode::ThumbTrack: top = qint16(pos); break;
    case TScrollCode::Top: top = m_fixedRows; break;
    case TScrollCode::Bottom: top = maxTop; break;
    default: return;
    }
    SetTopRow(top);
}

void TqvCustomGrid::HScroll(TScrollCode code, int pos)
{
    const int vis = qMax(1, VisibleColCount());
    const int maxLeft = qMax(m_fixedCols, ColCount() - vis);
    int left = m_leftCol;
    switch (code) {
    // The codes are shared with the vertical bar: here LineUp goes one column to the left and
    // LineDown one to the right.
    case TScrollCode::LineUp: left = qMax(m_fixedCols, left - 1); break;
    case TScrollCode::LineDown: left = qMin(maxLeft, left + 1); break;
    case TScrollCode::PageUp: left = qMax(m_fixedCols, left - vis / 2); break;
    case TScrollCode::PageDown: left = qMin(maxLeft, left + vis / 2); break;
    case TScrollCode::ThumbPosition: case TScrollCode::ThumbTrack: left = qint16(pos); break;
    case TScrollCode::Top: left = m_fixedCols; break;
    case TScrollCode::Bottom: left = maxLeft; break;
    default: return;
    }
    SetLeftCol(left);
}

void TqvCustomGrid::scrollContentsBy(int, int)
{
    // The grid scrolls by cells itself (VScroll / HScroll).
}

namespace {

// The first scrolling cell once the cells from `first` to the last fit into `space` together with
// the fixed ones: earlier cells are taken in while they still fit. Stops reading at the first
// cell past the space, so a grid of millions of rows costs no more than one screen.
template <class Advance>
int PulledBackStart(int first, int fixed, int count, int space, Advance advance)
{
    for (int i = 0; i < fixed && i < count; ++i)
        space -= advance(i);
    for (int i = first; i < count && space >= 0; ++i)
        space -= advance(i);
    // Example: space 100, each advance 20, 1 fixed cell, first 5 and count 7. The fixed cell and
    // cells 5 and 6 leave 40, cells 4 and 3 fit into that, and the result is 3. If the cells
    // already overfill the space it is negative here, and first stays as it is.
    while (first > fixed && space >= advance(first - 1))
        space -= advance(--first);
    return first;
}

} // namespace

void TqvCustomGrid::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Cells scrolled out while the grid was smaller (often before it was first shown) come back
    // once the grid has room for them, instead of leaving blank space after the last one.
    const int hw = (m_gridOptions & (goVertLine | goFixedVertLine)) ? m_gridLineWidth : 0;
    const int vh = (m_gridOptions & (goHorzLine | goFixedHorzLine)) ? m_gridLineWidth : 0;
    const int left = PulledBackStart(m_leftCol, m_fixedCols, ColCount(), viewport()->width(),
                                     [&](int c) { return ColAdv(c, hw); });
    const int top = PulledBackStart(m_topRow, m_fixedRows, RowCount(), viewport()->height(),
                                    [&](int r) { return RowAdv(r, vh); });
    if (left != m_leftCol || top != m_topRow) {
        // Both values are set directly, so that one TopLeftChanged covers a change on both axes.
        m_leftCol = left;
        m_topRow = top;
        TopLeftChanged();
        viewport()->update();
    }
    // Needed even when nothing was pulled back, because the number of visible cells sets the page
    // size of the bars.
    UpdateScrollBars();
    MoveEditor();
}

bool TqvCustomGrid::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Without goTabs the base class gets the key and Tab moves on to the next widget.
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && (m_gridOptions & goTabs)) {
            keyPressEvent(ke);
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

bool TqvCustomGrid::viewportEvent(QEvent* e)
{
    return QAbstractScrollArea::viewportEvent(e);
}

// Moves the current cell to the first one beyond the visible edge, which makes MoveCurrent scroll.
// With top row 5 and 4 visible rows, a step down selects row 9.
void TqvCustomGrid::TimedScroll(int dx, int dy)
{
    int c = m_col, r = m_row;
    if (dy < 0 && m_topRow > m_fixedRows) r = m_topRow - 1;
    if (dy > 0) r = qMin(RowCount() - 1, m_topRow + VisibleRowCount());
    if (dx < 0 && m_leftCol > m_fixedCols) c = m_leftCol - 1;
    if (dx > 0) c = qMin(ColCount() - 1, m_leftCol + VisibleColCount());
    MoveCurrent(c, r, true, true);
}

void TqvCustomGrid::OnScrollTimer()
{
    // The timer ends itself once the button is up or the pointer is back inside; mouseMoveEvent
    // starts it again when a drag leaves the viewport.
    if (!m_mouseDown) {
        m_scrollTimer.stop();
        return;
    }
    const QRect vr = viewport()->rect();
    const int dx = m_lastMouse.x() < 0 ? -1 : (m_lastMouse.x() >= vr.width() ? 1 : 0);
    const int dy = m_lastMouse.y() < 0 ? -1 : (m_lastMouse.y() >= vr.height() ? 1 : 0);
    if (dx == 0 && dy == 0) {
        m_scrollTimer.stop();
        return;
    }
    TimedScroll(dx, dy);
}

// ----- mouse

bool TqvCustomGrid::InSizingZone(int x, int y, int* col) const
{
    if (!(m_gridOptions & goColSizing))
        return false;
    const TGridCoord g = MouseCoord(x, y);
    // Columns are resized in the fixed rows only; elsewhere an edge belongs to the data cells.
    if (g.Y < 0 || g.Y >= m_fixedRows)
        return false;
    for (int c = 0; c < ColCount(); ++c) {
        const QRect rc = CellRect(c, g.Y);
        if (rc.isEmpty())
            continue;
        // Takes two pixels on either side of the edge: a column at 0 with width 50 is caught from
        // x 48 to 52. The output is written only when true is returned.
        if (qAbs(x - (rc.right() + 1)) <= 2) {
            if (col)
                *col = c;
            return true;
        }
    }
    return false;
}

void TqvCustomGrid::StartColumnSizing(int col, int x)
{
    // The starting values are kept so that mouseMoveEvent works out the width from the whole
    // distance dragged, without adding up errors from single moves.
    m_sizingCol = col;
    m_sizingStartX = x;
    m_sizingStartW = ColWidths(col);
}

void TqvCustomGrid::StartColumnMoving(int col)
{
    if (!(m_gridOptions & goColMoving) || col < m_fixedCols || !BeginColumnDrag(col))
        return;
    m_movingCol = col;
    // The target equal to the column itself means that nothing has moved yet; a release in this
    // state is treated as a click.
    m_moveTarget = col;
}

void TqvCustomGrid::GridMousePress(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    int sc;
    // Tested first because the sizing zone lies over the title cells, where a press would
    // otherwise start moving the column.
    if (e->button() == Qt::LeftButton && InSizingZone(pt.x(), pt.y(), &sc)) {
        StartColumnSizing(sc, pt.x());
        return;
    }
    const TGridCoord g = MouseCoord(pt.x(), pt.y());
    if (g.X < 0)
        return;
    if (g.Y < m_fixedRows) {
        if (e->button() == Qt::LeftButton)
            StartColumnMoving(g.X);
        return;
    }
    if (g.X < m_fixedCols)
        return;
    // Compared before MoveCurrent changes the cell: the first click selects a cell, and only a
    // click on the cell that is already current opens the editor.
    const bool same = g.X == m_col && g.Y == m_row;
    MoveCurrent(g.X, g.Y, true, true);
    if (same && e->button() == Qt::LeftButton && (m_gridOptions & goEditing))
        SetEditorMode(true);
}

void TqvCustomGrid::GridMouseRelease(QMouseEvent*) {}

void TqvCustomGrid::mousePressEvent(QMouseEvent* e)
{
    m_wasSizing = false;
    m_mouseDown = true;
    m_lastMouse = e->position().toPoint();
    // An editor with the focus keeps it; taking it away here would end up in the focus handling on
    // a mere click within the grid.
    if (!hasFocus() && !(m_editor && m_editor->hasFocus()))
        setFocus(Qt::MouseFocusReason);
    GridMousePress(e);
}

void TqvCustomGrid::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    m_lastMouse = pt;
    if (m_sizingCol >= 0) {
        // A column 80 wide grabbed at x 100 becomes 50 wide with the mouse at 70; beyond the left
        // end the width stops at 0.
        const int w = qMax(0, m_sizingStartW + pt.x() - m_sizingStartX);
        SetColWidths(m_sizingCol, w);
        return;
    }
    if (m_movingCol >= 0) {
        // The height is capped at 1, so the pointer may wander down over the data during the drag
        // and the column is still looked up in the first visible row.
        const TGridCoord g = MouseCoord(pt.x(), qMin(pt.y(), 1));
        if (g.X >= m_fixedCols && g.X != m_moveTarget) {
            m_moveTarget = g.X;
            viewport()->update();
        }
        return;
    }
    if (!m_mouseDown) {
        viewport()->setCursor(InSizingZone(pt.x(), pt.y()) ? Qt::SplitHCursor : Qt::ArrowCursor);
        return;
    }
    if (!viewport()->rect().contains(pt)) {
        if (!m_scrollTimer.isActive())
            m_scrollTimer.start();
    }
}

void TqvCustomGrid::mouseReleaseEvent(QMouseEvent* e)
{
    m_mouseDown = false;
    m_scrollTimer.stop();
    if (m_sizingCol >= 0) {
        m_sizingCol = -1;
        // Set before GridMouseRelease runs below, so that an override can tell the end of a resize
        // from a click.
        m_wasSizing = true;
    } else if (m_movingCol >= 0) {
        const int from = m_movingCol, to = m_moveTarget;
        // The drag state is cleared before DoMoveColumn, so that code run by ColumnMoved does not
        // find a drag still going on.
        m_movingCol = -1;
        m_moveTarget = -1;
        viewport()->update();
        if (to >= 0 && to != from)
            DoMoveColumn(from, to);
        else
            GridMouseRelease(e);
        return;
    }
    GridMouseRelease(e);
}

void TqvCustomGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    GridDoubleClick(e);
}

void TqvCustomGrid::wheelEvent(QWheelEvent* e)
{
    // One notch of a usual wheel is 120, so 240 scrolls two rows, and an event of less than 120
    // scrolls nothing.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0)
        return;
    for (int i = 0; i < qAbs(steps); ++i)
        VScroll(steps > 0 ? TScrollCode::LineUp : TScrollCode::LineDown, 0);
    e->accept();
}

void TqvCustomGrid::DoMoveColumn(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= ColCount() || to >= ColCount())
        return;
    const int w = m_colWidths[size_t(from)];
    m_colWidths.erase(m_colWidths.begin() + from);
    // The target index refers to the order after removal: moving A in A B C D from 0 to 2 leaves B
    // C D and then gives B C A D.
    m_colWidths.insert(m_colWidths.begin() + to, w);
    ColumnMoved(from, to);
    // Only the columns between the two ends have shifted. The current index is kept, so inside
    // that range it now names another column and the editor must be reloaded.
    if (qMin(from, to) <= m_col && m_col <= qMax(from, to))
        EditorCellReplaced();
    viewport()->update();
}

void TqvCustomGrid::DoMoveRow(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= RowCount() || to >= RowCount())
        return;
    const int h = m_rowHeights[size_t(from)];
    m_rowHeights.erase(m_rowHeights.begin() + from);
    m_rowHeights.insert(m_rowHeights.begin() + to, h);
    RowMoved(from, to);
    // As in DoMoveColumn, the current index stays and may now stand for a different row.
    if (qMin(from, to) <= m_row && m_row <= qMax(from, to))
        EditorCellReplaced();
    viewport()->update();
}

void TqvCustomGrid::DeleteRowAt(int r)
{
    if (r < 0 || r >= RowCount())
        return;
    // The row is first moved to the end and then cut off, so the other rows keep their own
    // heights. Deleting row 2 of 5 gives the order 0 1 3 4 2 before the cut. For the last row the
    // move does nothing and only the cut remains.
    DoMoveRow(r, RowCount() - 1);
    SetRowCount(RowCount() - 1);
}

void TqvCustomGrid::ColumnMoved(int, int) {}
void TqvCustomGrid::RowMoved(int, int) {}

// ----- focus

void TqvCustomGrid::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason)
        CheckFocusLeft();
}

void TqvCustomGrid::CheckFocusLeft()
{
    if (m_destroying)
        return;
    QWidget* now = QApplication::focusWidget();
    // Passing the focus between the grid and its editor does not count as leaving. If no widget of
    // the application has the focus, it does.
    if (now && (now == this || isAncestorOf(now)))
        return;
    FocusLeft();
}

// ----- keys

void TqvCustomGrid::keyPressEvent(QKeyEvent* e)
{
    KeyDown(e);
    // A KeyDown that ignores the event ends the handling, and the key's character is not passed to
    // KeyPress.
    if (!e->isAccepted() || e->key() == 0)
        return;
    if (!e->text().isEmpty())
        KeyPress(e);
}

// Works out a target cell that may lie outside the grid and bounds it at the end. With Ctrl the
// arrows go to the edge of the visible part instead of the neighbouring cell.
void TqvCustomGrid::KeyDown(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    int c = m_col, r = m_row;
    const int vis = qMax(1, VisibleRowCount());
    switch (e->key()) {
    case Qt::Key_Up: r = ctrl ? m_topRow : r - 1; break;
    case Qt::Key_Down: r = ctrl ? qMin(RowCount() - 1, m_topRow + vis - 1) : r + 1; break;
    case Qt::Key_Left: c = ctrl ? m_leftCol : c - 1; break;
    case Qt::Key_Right: c = ctrl ? qMin(ColCount() - 1, m_leftCol + VisibleColCount() - 1) : c + 1; break;
    case Qt::Key_PageUp: r -= vis; break;
    case Qt::Key_PageDown: r += vis; break;
    // The condition covers the row only; the column goes to the first scrolling one with or
    // without Ctrl.
    case Qt::Key_Home: if (ctrl) r = m_fixedRows; c = m_fixedCols; break;
    case Qt::Key_End: if (ctrl) r = RowCount() - 1; c = ColCount() - 1; break;
    case Qt::Key_Tab:
        if (!(m_gridOptions & goTabs)) { e->ignore(); return; }
        // Past the last column Tab goes on in the next row: with 5 columns and 1 fixed, column 4
        // leads to column 1.
        if (++c >= ColCount()) { c = m_fixedCols; ++r; }
        break;
    case Qt::Key_Backtab:
        if (!(m_gridOptions & goTabs)) { e->ignore(); return; }
        if (--c < m_fixedCols) { c = ColCount() - 1; --r; }
        break;
    case Qt::Key_F2: SetEditorMode(true); return;
    case Qt::Key_Escape:
        // This only hides the editor; edits were passed to SetEditText as they were typed and are
        // not undone here.
        if (m_editor && m_editor->isVisible() && !(m_gridOptions & goAlwaysShowEditor))
            HideEditor();
        return;
    default:
        return;
    }
    // Steps beyond an end stop at the last cell on that side, and MoveCurrent ignores the result
    // if it is the present cell.
    r = qBound(m_fixedRows, r, RowCount() - 1);
    c = qBound(m_fixedCols, c, ColCount() - 1);
    MoveCurrent(c, r, true, true);
}

void TqvCustomGrid::KeyPress(QKeyEvent* e)
{
    const QString t = e->text();
    if (t.isEmpty())
        return;
    const QChar ch = t.at(0);
    // Enter switches the editor on and off; with goAlwaysShowEditor it only switches it on.
    if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
        if (m_gridOptions & goEditing) {
            if (m_editor && m_editor->isVisible() && !(m_gridOptions & goAlwaysShowEditor))
                HideEditor();
            else
                SetEditorMode(true);
        }
        return;
    }
    if (ch.isPrint() && (m_gridOptions & goEditing) && CanEditAcceptKey(ch)) {
        if (!m_editor || !m_editor->isVisible())
            ShowEditor();
        if (m_editor && m_editor->isVisible() && m_editor->hasFocus() == false)
            m_editor->setFocus();
        // The character goes to the editor once. A read-only editor refuses it, and Qt hands a
        // refused key on to the editor's parents, that is back to this grid: the grid keeps it.
        if (m_editor && m_editor->isVisible() && !m_editor->isReadOnly() && !m_passingKey) {
            m_passingKey = true;
            // Clears the flag on leaving the block in any way, including an exception from the
            // event handling; a flag left set would stop typed characters from reaching the
            // editor.
            struct Reset { bool& b; ~Reset() { b = false; } } reset{m_passingKey};
            QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
            QApplication::sendEvent(m_editor, &copy);
        }
        e->accept();
    }
}

} // namespace qv
