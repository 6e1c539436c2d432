/*
 * Shows and edits a data set in a grid whose records run down the rows or, when transposed, across
 * the columns. Most methods think in a field axis and a record axis; raw indexes on them count the
 * indicator and title cells, which m_indicatorOffset and m_titleOffset take off. Keys, mouse,
 * wheel and scroll bar move the data set through m_dataLink, and the link notices bring the grid's
 * current cell, scroll bar and editor text into line. Structural changes run inside BeginLayout
 * and EndLayout, which rebuild items, field mapping and sizes in InternalLayout, or are posted
 * while updates are locked.
 */
#include "controls/grid/data_grid.h"

#include "services/bound_keys.h"
#include "services/globals.h"
#include "services/message_box.h"
#include "services/wait_cursor.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

namespace qv {

namespace {

// Without Ctrl: Insert adds a record, F2 opens the cell's editor, Esc cancels the record's edit.
constexpr Qt::Key kGridInsertKey = Qt::Key_Insert, kGridEditKey = Qt::Key_F2, kGridCancelKey = Qt::Key_Escape;
QList<QKeySequence> dataGridKeys()
{
    return KeysWithModifiers({kGridInsertKey, kGridEditKey, kGridCancelKey}, {}, Qt::ShiftModifier | Qt::AltModifier);
}
const WindowKeysDeclaration dataGridKeysDeclared("TqvDataGrid", &dataGridKeys);
// Posted by RequestLayout and FieldRemoved and caught in event(); m_deferredLayoutQueued keeps a
// second one from being queued meanwhile.
constexpr QEvent::Type kDeferredLayoutEvent = QEvent::Type(QEvent::User + 0x0464);
// These two flags are shared by the grids of one orientation, so a Ctrl move in one grid also
// changes how marked records are highlighted and copied in the others.
bool g_wholeRowMode = false;     // all record-per-row grids
bool g_wholeRecordMode = false;  // all record-per-column grids
constexpr int kIndicatorWidth = 11;

// Ties EnableControls to the end of a scope, so the controls come back even when a walk over the
// records throws. The data set must not be null and must outlive the guard. BuildCopyText declares
// it before its bookmark restorer, which is therefore destroyed first and returns to the old
// record while the controls are still off.
struct ControlsGuard {
    db::DataSet* ds;
    explicit ControlsGuard(db::DataSet* d) : ds(d) { ds->DisableControls(); }
    ~ControlsGuard() { ds->EnableControls(); }
};

} // namespace

// Returns a reference to one function shared by the grids, so assigning to it replaces the
// question everywhere. The default box preselects its second button, Cancel, so a stray Enter
// deletes nothing.
std::function<bool(QWidget*, const QString&)>& TqvDataGrid::ConfirmHook()
{
    static std::function<bool(QWidget*, const QString&)> hook = [](QWidget* parent, const QString& text) {
        Q_UNUSED(parent); // the box's owner is the active window, as for every box
        return ShowMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK;
    };
    return hook;
}

// ---------------------------------------------------------------------------------------------

TqvDataGrid::TqvDataGrid(bool transposed, QWidget* parent)
    : TqvCustomGrid(parent), m_dataLink(this), m_bookmarks(this), m_transposed(transposed)
{
    // The items have to exist before the InternalLayout call at the end, which reads them.
    if (transposed)
        m_items = std::make_unique<TDBGridRows>(this);
    else
        m_items = std::make_unique<TDBGridColumns>(this);
    m_options = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator | dgColumnResize | dgColLines
                | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;
    AcquireSharedBitmap();
    if (transposed)
        m_ownHScroll = true;
    else
        m_ownVScroll = true;
    // m_options was assigned directly and not through SetOptions, so the matching options of the
    // base grid are given by hand here.
    SetGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goColMoving
                   | goEditing | goTabs | goAlwaysShowEditor);
    SetColCount(2);
    SetRowCount(2);
    SetFixedCols(1);
    SetFixedRows(1);
    m_color = palette().color(QPalette::Base);
    m_fixedColor = palette().color(QPalette::Button);
    m_titleFont = font();
    InternalLayout();
}

// The link is detached while the items and bookmarks are still alive, because members are
// destroyed after this body; a notice raised on the way out still finds them.
TqvDataGrid::~TqvDataGrid()
{
    m_destroying = true;
    m_dataLink.Detach();
    ReleaseSharedBitmap();
}

TqvDBGridV::TqvDBGridV(QWidget* parent) : TqvDataGrid(false, parent) {}
TqvDBGridH::TqvDBGridH(QWidget* parent) : TqvDataGrid(true, parent)
{
    // A column is a record here, so one default width serves the record columns; ColWidthsChanged
    // carries a resize by the user into it.
    SetDefaultColWidth(64);
}

bool TqvDBGridV::WholeMode() const { return g_wholeRowMode; }
void TqvDBGridV::SetWholeMode(bool on) { g_wholeRowMode = on; }
bool TqvDBGridH::WholeMode() const { return g_wholeRecordMode; }
void TqvDBGridH::SetWholeMode(bool on) { g_wholeRecordMode = on; }

// The marks belong to the old data set and go first. LinkActiveChanged is called by hand when both
// the old and the new source are open, because the active state then shows no change although the
// fields are different ones. Closed to closed needs a new layout and nothing more.
void TqvDataGrid::SetDataSource(db::DataSource* src)
{
    if (src == m_dataLink.DataSource())
        return;
    m_bookmarks.Clear();
    const bool wasActive = m_dataLink.Active();
    m_dataLink.SetDataSource(src);
    if (wasActive && m_dataLink.Active())
        LinkActiveChanged(true);   // another open data set: its own fields and records
    else if (!wasActive && !m_dataLink.Active())
        RequestLayout();
}

void TqvDataGrid::SetOptions(TDBGridOptions o)
{
    // Row selection wins over editing. The bits are cleared before the comparison below, so
    // setting the same combination a second time compares equal and returns early.
    if (o & dgRowSelect)
        o &= ~(dgEditing | dgAlwaysShowEditor);
    if (o == m_options)
        return;
    TGridOptions g = 0;
    if (o & dgEditing) g |= goEditing;
    if (o & dgAlwaysShowEditor) g |= goAlwaysShowEditor;
    if (o & dgColumnResize) g |= goColSizing | goColMoving;
    if (o & dgColLines) g |= goFixedVertLine | goVertLine;
    if (o & dgRowLines) g |= goFixedHorzLine | goHorzLine;
    if (o & dgTabs) g |= goTabs;
    if (o & dgRowSelect) g |= goRowSelect;
    // Compares the old options with the new ones, so it must run before m_options is overwritten.
    // Marks could no longer be seen or changed through the grid once multi-selection is off.
    if ((m_options & dgMultiSelect) && !(o & dgMultiSelect))
        m_bookmarks.Clear();
    const TDBGridOptions layoutMembers = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator | dgColLines
                                         | dgRowLines | dgRowSelect | dgAlwaysShowSelection;
    // XOR leaves the bits that differ: switching dgTitles asks for a layout, while switching
    // dgTabs or dgConfirmDelete alone gives 0 and does not.
    const bool relayout = (o ^ m_options) & layoutMembers;
    m_options = o;
    SetGridOptions(g);
    if (relayout)
        RequestLayout();
}

// A call from outside ends the following of the grid's font by clearing m_parentFont. changeEvent
// raises m_selfChangingTitleFont around its own call, so copying the grid font into the titles
// does not count as such a choice.
void TqvDataGrid::SetTitleFont(const QFont& f)
{
    m_titleFont = f;
    if (!m_selfChangingTitleFont)
        m_parentFont = false;
    if (m_options & dgTitles)
        RequestLayout();
}

void TqvDataGrid::SetGridFont(const QFont& f)
{
    setFont(f);
}

void TqvDataGrid::changeEvent(QEvent* e)
{
    TqvCustomGrid::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        if (m_parentFont) {
            m_selfChangingTitleFont = true;
            SetTitleFont(font());
            m_selfChangingTitleFont = false;
        }
        // An empty bracket forces a layout pass, since row and title heights are derived from
        // fonts. Inside an outer bracket it merely nests, and the outer one does the work.
        BeginLayout();
        EndLayout();
    }
}

// Null when the grid has no items or the current cell lies outside them, so callers test the
// result.
TGridItem* TqvDataGrid::SelectedItem() const
{
    const int i = SelectedIndex();
    return i >= 0 && i < m_items->Count() ? m_items->Item(i) : nullptr;
}

db::Field* TqvDataGrid::SelectedField() const
{
    TGridItem* item = SelectedItem();
    return item ? item->Field() : nullptr;
}

void TqvDataGrid::SetSelectedField(db::Field* f)
{
    if (!f)
        return;
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->Item(i)->Field() == f)
            MoveField(i + m_indicatorOffset, 0);
}

// Turns the raw index into an item index: with the indicator shown raw 3 is item 2, without it raw
// 3 is item 3. The result can be negative or past the last item; SelectedItem checks the range.
int TqvDataGrid::SelectedIndex() const
{
    return CurrentFieldRaw() - m_indicatorOffset;
}

void TqvDataGrid::SetSelectedIndex(int i)
{
    MoveField(i + m_indicatorOffset, 0);
}

// ----- layout brackets

void TqvDataGrid::BeginLayout()
{
    // Brackets nest through m_layoutLock, and the outermost one alone opens the items' update. The
    // grid's own BeginUpdate is called at each level, so a bracket must be closed exactly once, by
    // EndLayout or CancelLayout.
    BeginUpdate();
    if (m_layoutLock++ == 0)
        m_items->BeginUpdate();
}

void TqvDataGrid::EndLayout()
{
    // The pass runs in the outermost bracket while the lock is still 1, which makes CanEditShow
    // refuse to open the editor over half-built items. The local guard ends the items' update even
    // if InternalLayout throws.
    if (m_layoutLock == 1) {
        struct Close { TqvDataGrid* g; ~Close() { g->m_items->EndUpdate(); } } close{this};
        InternalLayout();
    }
    if (m_layoutLock > 0)
        --m_layoutLock;
    EndUpdate();
}

// Unwinds the same counters as EndLayout but skips the layout pass; FieldRemoved uses it when the
// data set cannot be laid out at that moment.
void TqvDataGrid::CancelLayout()
{
    if (m_layoutLock == 1)
        m_items->EndUpdate();
    if (m_layoutLock > 0)
        --m_layoutLock;
    EndUpdate();
}

// True means a bracket is now open and the caller must close it, usually with EndLayout. False
// means nothing was opened and there is nothing to close.
bool TqvDataGrid::AcquireLayoutLock()
{
    if (m_updateLock == 0 && m_layoutLock == 0) {
        BeginLayout();
        return true;
    }
    return false;
}

void TqvDataGrid::RequestLayout()
{
    // There are three ways on from here. With no lock held the layout runs at once; inside a
    // layout bracket the closing EndLayout does it; under a plain update lock an event is posted.
    // When that event arrives event() calls this method again, which posts once more if the lock
    // is still held.
    if (m_inLayout)
        return;
    if (AcquireLayoutLock()) {
        EndLayout();
        return;
    }
    if (m_layoutLock > 0)
        return;   // the bracket that ends last lays the grid out
    if (!m_deferredLayoutQueued) {
        m_deferredLayoutQueued = true;
        QCoreApplication::postEvent(this, new QEvent(kDeferredLayoutEvent));
    }
}

bool TqvDataGrid::event(QEvent* e)
{
    if (e->type() == kDeferredLayoutEvent) {
        m_deferredLayoutQueued = false;
        RequestLayout();
        return true;
    }
    if (e->type() == QEvent::ShortcutOverride) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Accepting the override tells Qt to deliver the combination as an ordinary key press, so
        // a window shortcut on the same keys does not take it before keyPressEvent.
        if (ke->matches(QKeySequence::Copy) || ke->matches(QKeySequence::Paste)) {
            e->accept();
            return true;
        }
    }
    return TqvCustomGrid::event(e);
}

// ----- layout pass

void TqvDataGrid::MapFields()
{
    // Fills the link's mapping, whose order later becomes the item order. Customized items name
    // their own fields; otherwise the visible fields of the data set are taken. ds is used without
    // a test, so the link must be active, as InternalLayout checks.
    db::DataSet* ds = m_dataLink.DataSet();
    if (m_items->State() == TDBGridColumnsState::csCustomized) {
        m_dataLink.SetSparseMap(true);
        for (int i = 0; i < m_items->Count(); ++i)
            m_dataLink.AddMapping(m_items->Item(i)->FieldName());
    } else {
        m_dataLink.SetSparseMap(false);
        QStringList names;
        for (db::Field* f : ds->Fields())
            if (f->Visible())
                names << f->FullName();
        // columns the user moved keep their order while the same fields are shown
        QStringList sorted = m_fieldOrder;
        std::sort(sorted.begin(), sorted.end());
        QStringList current = names;
        std::sort(current.begin(), current.end());
        // Both sides are sorted copies, so the sets of names are compared and not their order: a
        // kept order B, A, C still fits the fields A, B, C and is used, while a new field D makes
        // the lists differ and the kept order is dropped.
        if (sorted == current)
            names = m_fieldOrder;
        else
            m_fieldOrder.clear();
        for (const QString& n : names)
            m_dataLink.AddMapping(n);
    }
}

// Rebuilds everything that depends on options, fonts and fields, and the steps build on each
// other: the mapping needs the surviving items, the items need the mapping, the axis counts need
// the items, and the sizes need the axes. m_inLayout blocks nested passes and makes
// ColWidthsChanged ignore the widths set here, which would otherwise be written back into the
// columns as if the user had dragged them.
void TqvDataGrid::InternalLayout()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    struct Done { bool& b; ~Done() { b = false; } } done{m_inLayout};
    ++m_layoutPasses;
    // this pass does what a queued deferred layout would do
    QCoreApplication::removePostedEvents(this, kDeferredLayoutEvent);
    m_deferredLayoutQueued = false;

    // 1. default items go when a stored item follows one
    bool sawDefault = false, storedAfter = false;
    // Default, stored, default loses both default items; stored, default stays as it is, because
    // no stored item follows a default one.
    for (int i = 0; i < m_items->Count(); ++i) {
        if (!m_items->Item(i)->Stored()) sawDefault = true;
        else if (sawDefault) storedAfter = true;
    }
    if (storedAfter)
        for (int i = m_items->Count() - 1; i >= 0; --i)
            if (!m_items->Item(i)->Stored())
                m_items->Delete(i);

    m_indicatorOffset = (m_options & dgIndicator) ? 1 : 0;
    m_dataLink.ClearMapping();
    if (m_dataLink.Active())
        MapFields();

    if (m_items->State() == TDBGridColumnsState::csCustomized) {
        for (int i = 0; i < m_items->Count(); ++i) {
            TGridItem* it = m_items->Item(i);
            // The kept pointer may belong to a field that no longer exists, so it is dropped
            // before the item is asked for its field again.
            it->m_field = nullptr;
            it->Field();
        }
    } else {
        if (!m_dataLink.Active() && m_dataLink.DefaultFields()) {
            m_items->Clear();
        } else {
            // Removes items whose field has left the mapping. An item without a field counts as
            // unmapped, since a null f ends the inner loop at once. Going backwards keeps the
            // indexes still to be visited valid after a deletion.
            for (int i = m_items->Count() - 1; i >= 0; --i) {
                db::Field* f = m_items->Item(i)->m_field;
                bool mapped = false;
                for (int j = 0; j < m_dataLink.FieldCount() && f; ++j)
                    if (m_dataLink.Fields(j) == f)
                        mapped = true;
                if (!mapped)
                    m_items->Delete(i);
            }
        }
        const int n = m_dataLink.FieldCount();
        // The second half of the condition lets the body run once when there are neither fields
        // nor items, so the grid gets one blank item to show.
        for (int i = 0; i < n || (i == 0 && n == 0 && m_items->Count() == 0); ++i) {
            db::Field* f = m_dataLink.Fields(i);
            int found = -1;
            // Items before i are already in place, so the search starts at i. With fields A, B, C
            // and items C, A: A is found at 1 and moved to 0; B is missing, added at 2 and moved
            // to 1; C is then found at 2. The items end in mapping order and the existing ones
            // keep their settings.
            if (f)
                for (int j = i; j < m_items->Count(); ++j)
                    if (m_items->Item(j)->m_field == f) { found = j; break; }
            if (found < 0) {
                TGridItem* it = m_items->AddItem(false);
                it->m_field = f;
                if (f)
                    it->m_fieldName = f->FullName();
                found = m_items->Count() - 1;
            }
            m_items->Move(found, i);
        }
    }

    SetFieldAxisCount(m_items->Count() + m_indicatorOffset);
    if (m_transposed) SetFixedRows(m_indicatorOffset); else SetFixedCols(m_indicatorOffset);
    // Must be set before UpdateRowCount below, which sizes the record axis and its fixed cells
    // from it.
    m_titleOffset = (m_options & dgTitles) ? 1 : 0;

    // row heights
    const QFontMetrics fm(font());
    const int lineW = (m_options & dgRowLines) ? GridLineWidth() : 0;
    m_defaultRowHeightCalc = fm.height() + 3 + lineW;
    SetDefaultRowHeight(fm.height() + 3);
    if (m_options & dgTitles) {
        // The tallest title font among the showing top-level items decides the height, plus 4
        // pixels; with none showing, the grid's title font stands in. In a transposed grid row 0
        // is the indicator strip, whose height is raised if needed but not lowered.
        int h = 0;
        for (int i = 0; i < m_items->Count(); ++i)
            if (m_items->Item(i)->Showing() && m_items->Item(i)->Depth() == 0)
                h = qMax(h, QFontMetrics(m_items->Item(i)->Title()->Font()).height() + 4);
        if (h == 0)
            h = QFontMetrics(m_titleFont).height() + 4;
        if (!m_transposed)
            SetRowHeights(0, h);
        else if (m_indicatorOffset > 0)
            SetRowHeights(0, qMax(h, RowHeights(0)));
    }
    if (m_transposed && (m_options & dgTitles)) {
        // Transposed titles stand in column 0. It takes the widest caption in the grid's title
        // font plus 4 pixels, and at least 64: captions of 40 and 90 pixels give 94.
        int w = 64;
        const QFontMetrics tfm(m_titleFont);
        for (int i = 0; i < m_items->Count(); ++i)
            w = qMax(w, tfm.horizontalAdvance(m_items->Item(i)->Title()->Caption()) + 4);
        UpdateRowCount();
        SetColWidths(0, w);
    } else {
        UpdateRowCount();
    }
    ApplyColumnAttributes();
    UpdateActive();
    UpdateScrollBar();
    viewport()->update();
}

void TqvDataGrid::ApplyColumnAttributes()
{
    if (m_transposed) {
        if (m_indicatorOffset > 0 && m_titleOffset == 0)
            SetColWidths(0, kIndicatorWidth);
        return;
    }
    for (int i = 0; i < m_items->Count(); ++i) {
        auto* col = static_cast<TColumn*>(m_items->Item(i));
        db::Field* f = col->Field();
        // Only fields still at width 18 are adapted; another width is left alone. With the formats
        // "yyyy/MM/dd" and "HH:mm:ss" the new width is 10 + 1 + 8 = 19 characters. It must be set
        // before the column is asked for its width below.
        if (m_dataLink.Active() && f && db::isDateTimeType(f->DataType()) && f->DisplayWidth() == 18) {
            // the old default width of date-time fields follows the program's own formats
            f->SetDisplayWidth(int((FormatSettings.ShortDateFormat + QLatin1Char(' ') + FormatSettings.ShortTimeFormat).size()));
        }
        SetColWidths(i + m_indicatorOffset, col->Width());
    }
    if (m_indicatorOffset > 0)
        SetColWidths(0, kIndicatorWidth);
}

void TqvDataGrid::UpdateRowCount()
{
    const int oldCount = RecordAxisCount();
    // The axis has to be longer than its title cells before those are made fixed in the next step.
    if (m_titleOffset >= RecordAxisCount())
        SetRecordAxisCount(m_titleOffset + 1);
    if (m_transposed) SetFixedCols(m_titleOffset); else SetFixedRows(m_titleOffset);
    db::DataSet* ds = m_dataLink.DataSet();
    // A new record in an otherwise empty data set also needs a row to be typed into, hence the
    // test for the insert state.
    if (m_dataLink.Active() && (ds->RecordCount() > 0 || ds->State() == db::dsInsert)) {
        // The axis is first made far longer than a window shows, so that the count of visible
        // records depends on the window and not on the old axis. The link then gets that many
        // buffers, and the axis is cut to the records it really holds: room for 20 with 5 records
        // and a title gives 20 buffers and an axis of 6.
        SetRecordAxisCount(1000);
        if (m_transposed) SetLeftCol(m_titleOffset); else SetTopRow(m_titleOffset);
        m_dataLink.SetBufferCount(qMax(1, VisibleRecordCount()));
        SetRecordAxisCount(m_dataLink.RecordCount() + m_titleOffset);
        if (m_transposed) SetLeftCol(m_titleOffset); else SetTopRow(m_titleOffset);
        UpdateActive();
    } else {
        // One cell past the titles stays although there is no record; DrawCell paints it blank.
        SetRecordAxisCount(m_titleOffset + 1);
    }
    if (RecordAxisCount() != oldCount)
        viewport()->update();
}

// Takes its arguments by axis and puts them into column, row order for the base grid, so callers
// need not know the orientation.
void TqvDataGrid::MoveToCell(int fieldRaw, int recordRaw, bool show)
{
    if (m_transposed)
        MoveCurrent(recordRaw, fieldRaw, false, show);
    else
        MoveCurrent(fieldRaw, recordRaw, false, show);
}

void TqvDataGrid::UpdateActive()
{
    if (!m_dataLink.Active())
        return;
    // Follows the link's active record with the grid's current cell. The record can lie beyond the
    // axis while the count is out of date, so it is tested before the move; DataChanged corrects
    // the count first for this reason.
    const int raw = m_dataLink.ActiveRecord() + m_titleOffset;
    if (raw != CurrentRecordRaw() && raw < RecordAxisCount()) {
        if (!(m_options & dgAlwaysShowEditor))
            HideEditor();
        MoveToCell(CurrentFieldRaw(), raw, false);
        InvalidateEditor();
    }
    // Catches a new value without a new row: when the link scrolls its buffer the current row can
    // stay where it is while another record moves into it.
    db::Field* f = SelectedField();
    if (f && f->Text() != m_editText)
        InvalidateEditor();
}

void TqvDataGrid::InvalidateEditor()
{
    UpdateEditor();
}

void TqvDataGrid::UpdateScrollBars()
{
    TqvCustomGrid::UpdateScrollBars();
    UpdateScrollBar();
}

void TqvDataGrid::UpdateScrollBar()
{
    if (!m_dataLink.Active())
        return;
    // the data sets of the data-access layer know their record numbers (sequenced)
    db::DataSet* ds = m_dataLink.DataSet();
    const Qt::Orientation o = m_transposed ? Qt::Horizontal : Qt::Vertical;
    TScrollInfo info = m_transposed ? HorzScrollInfo() : VertScrollInfo();
    const int page = VisibleRecordCount();
    // Positions are record numbers from 1. A thumb of page size stops at Max - Page + 1, so adding
    // page - 1 makes the last record reachable: 100 records and a page of 10 give Max 109 and a
    // last position of 100.
    info.Min = 1;
    info.Page = page;
    info.Max = ds->RecordCount() + page - 1;
    const db::DataSetState st = ds->State();
    // In the remaining states, inserting among them, Pos keeps the value read from the scroll bar,
    // so the thumb does not jump while a new record is being filled.
    if (st == db::dsInactive || st == db::dsBrowse || st == db::dsEdit)
        info.Pos = ds->RecNo();
    SetScrollInfo(o, info);
}

// ----- link notices

void TqvDataGrid::LinkActiveChanged(bool active)
{
    if (!active)
        HideEditor();
    // fields of a closed or replaced data set are gone: no item may keep one
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->Item(i)->m_field = nullptr;
    // An order made by moving columns belongs to the data set that was shown, so the new one
    // starts in its own field order.
    m_fieldOrder.clear();
    m_bookmarks.LinkActive(active);
    RequestLayout();
    UpdateScrollBar();
    // Comes after the layout request, so that the items are bound to the new fields by then unless
    // a lock has put the layout off.
    if (active && (m_options & dgAlwaysShowEditor))
        ShowEditor();
}

void TqvDataGrid::DataChanged()
{
    // The count comes first because UpdateActive ignores an active record that lies beyond the
    // axis; with the old count a newly added last record would not become current.
    UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    InvalidateEditor();
    viewport()->update();
}

void TqvDataGrid::RecordChanged(db::Field* field)
{
    // A null field stands for a change of the whole record. For a single field just the rows or
    // columns bound to it are repainted, and there may be several.
    if (field) {
        for (int i = 0; i < m_items->Count(); ++i)
            if (m_items->Item(i)->Field() == field) {
                if (m_transposed) InvalidateRow(i + m_indicatorOffset);
                else InvalidateCol(i + m_indicatorOffset);
            }
    } else {
        viewport()->update();
    }
    db::Field* sel = SelectedField();
    // The editor is refreshed when the field's text differs from what it holds, so a notice that
    // brings nothing new does not disturb someone typing.
    if ((!field || field == sel) && sel && sel->Text() != m_editText) {
        InvalidateEditor();
        if (InplaceEditor())
            InplaceEditor()->Deselect();
    }
}

void TqvDataGrid::EditingChanged()
{
    if (m_options & dgIndicator) {
        if (m_transposed) InvalidateCell(m_selRow, 0);
        else InvalidateCell(0, m_selRow);
    }
    viewport()->update();
}

void TqvDataGrid::UpdateData()
{
    // A cell left with the text its editor opened with keeps its value: an editor over NULL
    // opens empty, and that empty text is no value the user gave.
    if (m_editText == m_editShown)
        return;
    // Uses the selected field, so it must run before the current field changes; MoveField
    // therefore calls UpdateRecord as its first step.
    if (db::Field* f = SelectedField())
        f->SetText(m_editText);
}

// Clears the stored pointer itself and does not call Field(), which could bind the item again to a
// field that is going away. The layout follows at once if the data set's controls are enabled;
// otherwise the bracket is cancelled and the layout is posted, so that it runs after the current
// change has finished.
void TqvDataGrid::FieldRemoved(db::Field* field)
{
    BeginLayout();
    bool any = false;
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->Item(i)->m_field == field) {
            m_items->Item(i)->m_field = nullptr;
            any = true;
        }
    db::DataSet* ds = m_dataLink.DataSet();
    if (any && ds && !ds->ControlsDisabled()) {
        EndLayout();
    } else {
        CancelLayout();
        if (any && !m_deferredLayoutQueued) {
            m_deferredLayoutQueued = true;
            QCoreApplication::postEvent(this, new QEvent(kDeferredLayoutEvent));
        }
    }
}

// ----- editor hooks

bool TqvDataGrid::CanEditShow()
{
    // The editor stays closed inside a layout bracket, where the item it would edit may be about
    // to be deleted or moved.
    return m_layoutLock == 0 && TqvCustomGrid::CanEditShow();
}

bool TqvDataGrid::CanEditAcceptKey(QChar ch)
{
    db::Field* f = SelectedField();
    (void)ch;
    return m_dataLink.Active() && f;
}

// More than a question: when it returns true the data set is in edit mode and the link is marked
// modified. The refusals come first, so a read-only or binary cell does not start an edit.
// MayModifyCell is the form without side effects.
bool TqvDataGrid::CanEditModify()
{
    if (m_readOnly || !m_dataLink.Active() || m_dataLink.ReadOnly())
        return false;
    TGridItem* item = SelectedItem();
    db::Field* f = item ? item->Field() : nullptr;
    if (!item || item->ReadOnly() || !f || !f->CanModify())
        return false;
    if (IsBinaryField(f->DataType()))
        return false;
    const bool editing = m_dataLink.Edit();
    if (editing)
        m_dataLink.SetModified();
    return editing;
}

// String and WideString fields give their size as the limit; other types, and a cell without a
// field, give 0.
int TqvDataGrid::GetEditLimit()
{
    db::Field* f = SelectedField();
    if (f && (f->DataType() == db::FieldType::String || f->DataType() == db::FieldType::WideString))
        return f->Size();
    return 0;
}

// The cell arguments are ignored and the selected field is read. Memo fields give their full text,
// while a blob gives the same text its cell shows. The result goes into both m_editText and
// m_editShown; UpdateData compares the two and writes to the field when they have come to differ.
QString TqvDataGrid::GetEditText(int, int)
{
    db::Field* f = SelectedField();
    QString t;
    if (m_dataLink.Active() && f) {
        if (m_transposed && f->IsNull())
            t.clear();
        else if (f->DataType() == db::FieldType::Blob)
            t = GridCellText(f);
        else if (f->DataType() == db::FieldType::Memo || f->DataType() == db::FieldType::WideMemo)
            t = f->AsString();
        else
            t = f->Text();
    }
    m_editText = m_editShown = t;
    return t;
}

// The value waits in m_editText until UpdateData writes it into the field. When the cell may not
// be modified the value is dropped and the old text stays.
void TqvDataGrid::SetEditText(int, int, const QString& value)
{
    // typing puts the record into edit mode and marks the link modified
    if (CanEditModify())
        m_editText = value;
}

TEditStyle TqvDataGrid::GetEditStyle(int, int)
{
    TGridItem* item = SelectedItem();
    if (!item)
        return TEditStyle::esSimple;
    // An explicit button style decides before the pick list is looked at: cbsNone hides the list
    // button even when the item has a list. With any other style the list needs a bound field and
    // a writable item.
    switch (item->ButtonStyle()) {
    case TColumnButtonStyle::cbsEllipsis: return TEditStyle::esEllipsis;
    case TColumnButtonStyle::cbsNone: return TEditStyle::esSimple;
    default: break;
    }
    db::Field* f = item->Field();
    if (!f)
        return TEditStyle::esSimple;
    if (item->HasPickList() && !item->ReadOnly())
        return TEditStyle::esPickList;
    return TEditStyle::esSimple;
}

void TqvDataGrid::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick();
}

// Leaves items untouched when the item has no pick list, so the caller passes in an empty list, as
// DoGetPickListItems does.
void TqvDataGrid::GetPickListItems(int, int, QStringList& items)
{
    if (TGridItem* item = SelectedItem())
        if (item->HasPickList())
            items = item->PickList();
}

TInplaceEditList* TqvDataGrid::CreateEditor()
{
    return new TDBGridInplaceEdit(this);
}

// ----- painting

QPixmap TqvDataGrid::IndicatorGlyph(int index, bool transposed)
{
    // 6 × 11 (record per row) or 11 × 6 (record per column), black on a transparent ground.
    QImage img(6, 11, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    auto arrow = [&] {
        const QPoint pts[3] = {QPoint(1, 1), QPoint(1, 9), QPoint(5, 5)};
        p.drawPolygon(pts, 3);
    };
    // DrawCell chooses the index: 0 for the current record, 1 while it is edited, 2 while it is
    // new, 3 for a marked record elsewhere, 4 for a marked current one. Any other index leaves the
    // image transparent.
    switch (index) {
    case 0: arrow(); break;
    case 1:   // I-beam
        p.fillRect(QRect(1, 1, 4, 1), Qt::black);
        p.fillRect(QRect(2, 1, 1, 9), Qt::black);
        p.fillRect(QRect(3, 1, 1, 9), Qt::black);
        p.fillRect(QRect(1, 9, 4, 1), Qt::black);
        break;
    case 2: { // asterisk
        QPen pen(Qt::black);
        pen.setWidth(1);
        p.setPen(pen);
        p.drawLine(3, 2, 3, 8);
        p.drawLine(0, 3, 5, 7);
        p.drawLine(0, 7, 5, 3);
        break;
    }
    case 3: p.drawEllipse(QRect(1, 3, 4, 4)); break;
    case 4:
        arrow();
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(1, 4, 3, 3));
        p.setBrush(Qt::black);
        p.drawEllipse(QRect(1, 4, 2, 2));
        break;
    default: break;
    }
    // The painter has to let go of the image before the image is replaced by its rotated copy.
    p.end();
    // A quarter turn clockwise makes the arrow that pointed along the row point down the column.
    if (transposed)
        img = img.transformed(QTransform().rotate(90));
    return QPixmap::fromImage(img);
}

// Looks up the data set's active bookmark, so the caller must have switched the link to the
// painted record first, as DrawCell does with ReadRecord. A marked record is highlighted whatever
// has the focus. The selected cell needs the focus in the grid or its editor, or
// dgAlwaysShowSelection, and is left plain during an update lock unless whole rows are selected.
bool TqvDataGrid::CellHighlighted(int, int, TGridDrawState st, const QString&)
{
    if ((m_options & dgMultiSelect) && m_dataLink.Active()) {
        int i;
        if (m_bookmarks.Find(m_dataLink.DataSet()->ActiveBookmark(), i))
            return true;
    }
    return (st & gdSelected) && (hasFocus() || (InplaceEditor() && InplaceEditor()->hasFocus())
                                 || (m_options & dgAlwaysShowSelection))
           && (m_updateLock == 0 || (m_options & dgRowSelect));
}

static void DrawRaisedBorder(QPainter& p, const QRect& r)
{
    p.setPen(QApplication::palette().color(QPalette::Dark));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.setPen(QApplication::palette().color(QPalette::Light));
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
}

// Fills with the brush the painter already carries. DrawCell sets brush, pen and font to the
// cell's values before it calls the draw hooks, so a hook that calls this gets the grid's look,
// including the highlight.
void TqvDataGrid::DefaultDrawItemCell(QPainter& p, const QRect& rect, int, TGridItem* item, TGridDrawState)
{
    db::Field* f = item ? item->Field() : nullptr;
    p.fillRect(rect, p.brush());
    PaintCellText(p, rect, 2, 2, GridCellText(f), item ? item->Alignment() : Qt::AlignLeft, false);
}

void TqvDataGrid::DefaultDrawDataCell(QPainter& p, const QRect& rect, db::Field* f, TGridDrawState)
{
    p.fillRect(rect, p.brush());
    PaintCellText(p, rect, 2, 2, GridCellText(f), f ? ToQtAlignment(f->Alignment()) : Qt::AlignLeft, false);
}

QString TqvDataGrid::CellText(int c, int r)
{
    const int rec = (m_transposed ? c : r) - m_titleOffset;
    const int fld = (m_transposed ? r : c) - m_indicatorOffset;
    // Titles, the indicator and cells beyond the items or records have no data text. The range is
    // tested before ReadRecord, which needs the number of a record the link holds.
    if (rec < 0 || fld < 0 || fld >= m_items->Count() || !m_dataLink.Active() || rec >= m_dataLink.RecordCount())
        return {};
    TGridItem* item = m_items->Item(fld);
    if (!item->Showing())
        return {};
    m_dataLink.ReadRecord(rec);
    // The returned text is built before the guard runs, so it belongs to record rec; afterwards
    // the link is back on its own record, even if reading the field threw.
    struct Restore { TGridDataLink& l; ~Restore() { l.RestoreRecord(); } } restore{m_dataLink};
    return GridCellText(item->Field());
}

void TqvDataGrid::DrawCell(QPainter& p, int c, int r, const QRect& rectIn, TGridDrawState state)
{
    QRect rect = rectIn;
    const int recRaw = m_transposed ? c : r;
    const int fldRaw = m_transposed ? r : c;
    // A negative number marks a title or indicator cell. With both offsets at 1, column 3 and row
    // 2 give field 2 of record 1; in a transposed grid the same cell is field 1 of record 2.
    const int rec = recRaw - m_titleOffset;
    const int fld = fldRaw - m_indicatorOffset;
    const bool bothLines = (m_options & dgColLines) && (m_options & dgRowLines);
    int frameOffs = 2;
    if ((state & gdFixed) && bothLines) {
        rect.adjust(1, 1, -1, -1);
        frameOffs = 1;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    if ((state & gdFixed) && fld < 0) {
        p.fillRect(rectIn, m_fixedColor);
        if (rec >= 0 && m_dataLink.Active()) {
            db::DataSet* ds = m_dataLink.DataSet();
            bool selected = false;
            const int oldActive = m_dataLink.ActiveRecord();
            const bool isActive = rec == oldActive;
            if (m_options & dgMultiSelect) {
                // The mark is found by bookmark, so the row being painted has to be the active
                // record while ActiveBookmark is read. The guard restores the link before the
                // glyph is chosen.
                m_dataLink.ReadRecord(rec);
                struct Restore { TGridDataLink& l; ~Restore() { l.RestoreRecord(); } } restore{m_dataLink};
                int i;
                selected = m_bookmarks.Find(ds->ActiveBookmark(), i);
            }
            if (isActive || selected) {
                int glyph = 0;
                // While a record is edited or inserted its state glyph takes precedence over its
                // mark; the other marked records show the dot.
                switch (ds->State()) {
                case db::dsBrowse: glyph = selected ? (isActive ? 4 : 3) : 0; break;
                case db::dsEdit: glyph = isActive ? 1 : 3; break;
                case db::dsInsert: glyph = isActive ? 2 : 3; break;
                default: glyph = 0; break;
                }
                const QPixmap pm = IndicatorGlyph(glyph, m_transposed);
                int x, y;
                if (!m_transposed) {
                    x = rect.right() + 1 - pm.width() - frameOffs + (rtl ? 1 : 0);
                    y = (rect.top() + rect.bottom() + 1 - pm.height()) / 2;
                } else {
                    x = rect.left() + 2 - frameOffs + (rtl ? 1 : 0);
                    y = (rect.top() + rect.bottom() + 1 - pm.height()) / 2;
                    x = (rect.left() + rect.right() + 1 - pm.width()) / 2;
                    y = rect.bottom() + 1 - pm.height() - frameOffs;
                }
                p.drawPixmap(x, y, pm);
            }
            // Remembered for EditingChanged, which repaints this indicator cell when the record
            // goes into or out of editing.
            if (isActive)
                m_selRow = m_titleOffset + rec;
        }
        if (bothLines)
            DrawRaisedBorder(p, rectIn);
        return;
    }
    if (fld < 0 || fld >= m_items->Count())
        return;
    TGridItem* item = m_items->Item(fld);
    if (!item->Showing())
        return;

    if (rec < 0) {
        // title cell
        QRect tr = rectIn;
        p.setFont(item->Title()->Font());
        p.fillRect(tr, item->Title()->Color());
        if (bothLines)
            tr.adjust(1, 1, -1, -1);
        p.setPen(palette().color(QPalette::ButtonText));
        PaintCellText(p, tr, frameOffs, frameOffs, item->Title()->Caption(), item->Title()->Alignment(), rtl);
        if (bothLines)
            DrawRaisedBorder(p, rectIn);
        return;
    }

    p.setFont(item->Font());
    QColor brush = item->Color();
    QColor pen = palette().color(QPalette::Text);
    // The row the grid keeps under its titles for an empty result holds no record: nothing of
    // a record (not even a NULL) is painted in it.
    if (!m_dataLink.Active() || rec >= m_dataLink.RecordCount()) {
        p.fillRect(rectIn, brush);
        return;
    }
    m_dataLink.ReadRecord(rec);
    struct Restore { TGridDataLink& l; ~Restore() { l.RestoreRecord(); } } restore{m_dataLink};
    db::Field* f = item->Field();
    const QString text = GridCellText(f);
    // The range can run backwards after Shift moves to the left: start 4 and end 2 cover fields 2
    // to 4. In whole mode the range does not limit the highlight.
    const int lo = qMin(m_rangeStart, m_rangeEnd), hi = qMax(m_rangeStart, m_rangeEnd);
    const bool highlighted = CellHighlighted(fld, rec, state, text) && (WholeMode() || (fld >= lo && fld <= hi));
    if (highlighted) {
        brush = palette().color(QPalette::Highlight);
        pen = palette().color(QPalette::HighlightedText);
    }
    if (!isEnabled())
        pen = palette().color(QPalette::Disabled, QPalette::Text);
    p.setBrush(brush);
    p.setPen(pen);
    if (m_defaultDrawing) {
        p.fillRect(rectIn, brush);
        PaintCellText(p, rectIn, 2, 2, text, item->Alignment(), rtl && f);
    }
    if (OnDrawDataCell && m_items->State() == TDBGridColumnsState::csDefault)
        OnDrawDataCell(p, rectIn, f, state);
    if (OnDrawItemCell)
        OnDrawItemCell(p, rectIn, fld, item, state);
    // The dotted frame marks the one current cell and is drawn after the hooks, so their painting
    // does not cover it. Row selection has no single cell to mark.
    if (m_defaultDrawing && (state & gdSelected) && (hasFocus() || (m_options & dgAlwaysShowSelection))
        && !(m_options & dgRowSelect) && m_updateLock == 0) {
        p.save();
        QPen fp(palette().color(QPalette::Text));
        fp.setStyle(Qt::DotLine);
        p.setPen(fp);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rectIn.adjusted(0, 0, -1, -1));
        p.restore();
    }
}

// ----- moves and selection

void TqvDataGrid::ClearRowSelection()
{
    // Also drops m_selecting, so the next Shift step takes a new anchor and does not extend from
    // the old one.
    if (m_options & dgMultiSelect) {
        m_bookmarks.Clear();
        m_selecting = false;
    }
}

// raw counts the indicator. With direction 0 the clamped cell is taken as it is; with 1 or -1
// cells of no size are stepped over that way, and the move is given up when none is left. After
// the move the field range, the whole mode and the record mark are brought up to date from
// m_shift, so the caller must have set that for the current key or mouse event.
void TqvDataGrid::MoveField(int raw, int direction)
{
    m_dataLink.UpdateRecord();
    const int last = FieldAxisCount() - 1;
    raw = qBound(m_indicatorOffset, raw, last);
    if (direction != 0) {
        while (raw >= m_indicatorOffset && raw <= last && FieldAxisSize(raw) <= 0)
            raw += direction;
        if (raw < m_indicatorOffset || raw > last)
            return;
    }
    if (raw != CurrentFieldRaw()) {
        // The flag keeps a handler that moves the field itself from raising OnFieldExit again. If
        // the handler did move, its target stands and the move that raised the event is dropped.
        if (!m_inColExit) {
            m_inColExit = true;
            struct Reset { bool& b; ~Reset() { b = false; } } reset{m_inColExit};
            const int before = CurrentFieldRaw();
            if (OnFieldExit)
                OnFieldExit(before - m_indicatorOffset);
            if (CurrentFieldRaw() != before)
                return;
        }
        if (!(m_options & dgAlwaysShowEditor))
            HideEditor();
        if (m_transposed)
            MoveCurrent(Col(), raw, false, true);
        else
            MoveCurrent(raw, Row(), false, true);
        if (OnFieldEnter)
            OnFieldEnter(raw - m_indicatorOffset);
    }
    const int data = CurrentFieldRaw() - m_indicatorOffset;
    // A plain move collapses the range to the new field, while Shift moves just its end: from
    // field 2, two Shift+Right steps give start 2 and end 4. Tab counts as plain, because
    // Shift+Tab means backwards and not extend.
    if (!(m_shift & Qt::ShiftModifier) || m_tabHeld) {
        m_rangeStart = data;
        m_rangeEnd = data;
    } else {
        m_rangeEnd = data;
    }
    const bool ctrl = m_shift & Qt::ControlModifier;
    SetWholeMode(ctrl);
    // The record selection follows the field only where several records can be selected; the
    // record-per-column grid marks the current record whatever Ctrl says.
    if ((m_options & dgMultiSelect) && m_dataLink.Active() && !m_dataLink.DataSet()->IsEmpty())
        m_bookmarks.SetCurrentRowSelected(m_transposed || !ctrl);
    viewport()->update();
}

// Moves one record, with direction 1 or -1, and keeps the marks in step when several can be
// selected. The first Shift step marks the record it leaves and makes it the anchor; a step
// without Shift clears the marks.
void TqvDataGrid::StepRecord(int direction, bool extend)
{
    BeginUpdate();
    struct End { TqvDataGrid* g; ~End() { g->EndUpdate(); g->viewport()->update(); } } end{this};
    bool selectAfter = false;
    if ((m_options & dgMultiSelect) && m_dataLink.Active()) {
        db::DataSet* ds = m_dataLink.DataSet();
        if (extend && (m_shift & Qt::ShiftModifier)) {
            if (!m_selecting) {
                m_selectionAnchor = ds->GetBookmark();
                m_bookmarks.SetCurrentRowSelected(true);
                m_selecting = true;
                selectAfter = true;
            } else {
                // The comparison tells on which side of the anchor the current record lies. With
                // the anchor at 5 and the cursor at 7, an Up step gives cmp 1, equal to
                // -direction: the selection shrinks and 7 is unmarked. A step away from the
                // anchor, or from the anchor itself, marks the record it arrives at.
                const int cmp = qBound(-1, ds->CompareBookmarks(ds->GetBookmark(), m_selectionAnchor), 1);
                if (cmp == -direction)
                    m_bookmarks.SetCurrentRowSelected(false);
                else
                    selectAfter = true;
            }
        } else {
            ClearRowSelection();
        }
    }
    m_dataLink.MoveBy(direction);
    // Runs after MoveBy because the mark is meant for the record reached, not for the one left.
    if (selectAfter)
        m_bookmarks.SetCurrentRowSelected(true);
}

void TqvDataGrid::NextRecord(bool extend)
{
    db::DataSet* ds = m_dataLink.DataSet();
    if (!ds)
        return;
    // An untouched new record is cancelled and not posted, and the record after it moves into its
    // place, so no step is needed. At the end nothing follows, so the new record simply stays.
    if (ds->State() == db::dsInsert && !ds->Modified() && !m_dataLink.Modified()) {
        if (!m_dataLink.Eof())
            ds->Cancel();
    } else {
        StepRecord(1, extend);
    }
    // Stepping past the last record opens a new one when editing is allowed. The state test keeps
    // a new record that is already open from being followed by another.
    if (m_dataLink.Eof() && ds->CanModify() && !m_readOnly && (m_options & dgEditing)
        && ds->State() != db::dsInsert)
        ds->Append();
}

void TqvDataGrid::PriorRecord(bool extend)
{
    db::DataSet* ds = m_dataLink.DataSet();
    if (!ds)
        return;
    // An untouched new record at the end is given up without a step, since cancelling already
    // leaves the cursor on the records before it.
    if (ds->State() == db::dsInsert && !ds->Modified() && m_dataLink.Eof() && !m_dataLink.Modified())
        ds->Cancel();
    else
        StepRecord(-1, extend);
}

// Searches cell by cell for the next stop and goes to the next or previous record when it runs off
// an end. The wrap moves the record during the search, so the surrounding update bracket holds
// back the repainting until the field is settled too.
void TqvDataGrid::TabToField(bool forward)
{
    BeginUpdate();
    struct End { TqvDataGrid* g; ~End() { g->EndUpdate(); } } end{this};
    const int start = CurrentFieldRaw();
    const int last = FieldAxisCount() - 1;
    int raw = start;
    for (;;) {
        raw += forward ? 1 : -1;
        if (raw > last) {
            NextRecord(false);
            raw = m_indicatorOffset;
        } else if (raw < m_indicatorOffset) {
            PriorRecord(false);
            raw = last;
        }
        // Ends the search when no other stop exists, which would otherwise loop for ever. A wrap
        // has moved the record by then, so in a grid with a single field Tab steps through the
        // records.
        if (raw == start)
            return;
        if (FieldAxisSize(raw) > 0) {
            // a tab stop: a showing, writable column bound to a writable field
            TGridItem* item = m_items->Count() > raw - m_indicatorOffset ? m_items->Item(raw - m_indicatorOffset) : nullptr;
            if (!item || !item->Field() || !item->Showing() || item->ReadOnly() || item->Field()->ReadOnly())
                continue;
            break;
        }
    }
    MoveField(raw, 0);
}

// ----- keys

void TqvDataGrid::keyPressEvent(QKeyEvent* e)
{
    // MoveField and StepRecord read the modifiers from m_shift and not from an argument, so it is
    // set before the key is handed on. m_tabHeld tells MoveField that Shift belongs to Shift+Tab.
    m_shift = e->modifiers();
    m_tabHeld = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    if (e->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        return;
    }
    TqvCustomGrid::keyPressEvent(e);
    m_tabHeld = false;
}

void TqvDataGrid::KeyDown(QKeyEvent* e)
{
    if (OnKeyDown) {
        OnKeyDown(e);
        // A handler keeps a key from the grid by calling ignore() on the event; a key event
        // arrives here accepted by default.
        if (!e->isAccepted() || e->key() == 0)
            return;
    }
    if (!m_dataLink.Active())
        return;
    db::DataSet* ds = m_dataLink.DataSet();
    m_shift = e->modifiers();
    int key = e->key();
    // Swapped before the key is compared with anything else, so the code below can treat left and
    // right as previous and next in either layout direction.
    if (layoutDirection() == Qt::RightToLeft) {
        if (key == Qt::Key_Left) key = Qt::Key_Right;
        else if (key == Qt::Key_Right) key = Qt::Key_Left;
    }
    // record keys and field keys by orientation
    const int recPrev = m_transposed ? Qt::Key_Left : Qt::Key_Up;
    const int recNext = m_transposed ? Qt::Key_Right : Qt::Key_Down;
    const int fldPrev = m_transposed ? Qt::Key_Up : Qt::Key_Left;
    const int fldNext = m_transposed ? Qt::Key_Down : Qt::Key_Right;
    const bool rowSelect = m_options & dgRowSelect;
    const int firstField = m_indicatorOffset, lastField = FieldAxisCount() - 1;

    // The Ctrl branch returns in every case, so a Ctrl combination not listed here does nothing
    // and does not fall through to the plain keys.
    if (e->modifiers() & Qt::ControlModifier) {
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home
            || key == Qt::Key_Up || key == Qt::Key_Down)
            ClearRowSelection();
        // Goes to the first or last record within the link's buffer and not to the ends of the
        // data: with 10 buffered records and record 3 active, the distances are -3 and 10 - 3 - 1
        // = 6.
        if (key == recPrev || (!m_transposed && key == Qt::Key_PageUp))
            m_dataLink.MoveBy(-m_dataLink.ActiveRecord());
        else if (key == recNext || (!m_transposed && key == Qt::Key_PageDown))
            m_dataLink.MoveBy(m_dataLink.BufferCount() - m_dataLink.ActiveRecord() - 1);
        else if (key == Qt::Key_Home)
            ds->First();
        else if (key == Qt::Key_End)
            ds->Last();
        else if (key == fldPrev)
            MoveField(firstField, 1);
        else if (key == fldNext)
            MoveField(lastField, -1);
        else if (key == Qt::Key_Delete)
            DeleteRecords();
        return;
    }
    switch (key) {
    case Qt::Key_Tab: case Qt::Key_Backtab:
        if (!(e->modifiers() & Qt::AltModifier))
            TabToField(key == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
        return;
    case Qt::Key_PageDown: ClearRowSelection(); m_dataLink.MoveBy(VisibleRecordCount()); return;
    case Qt::Key_PageUp: ClearRowSelection(); m_dataLink.MoveBy(-VisibleRecordCount()); return;
    case Qt::Key_End:
        // With one field, or with whole rows selected, there is nowhere to go along the field
        // axis, so End and Home run along the records.
        if (m_items->Count() == 1 || rowSelect) { ClearRowSelection(); ds->Last(); }
        else MoveField(lastField, -1);
        return;
    case Qt::Key_Home:
        if (m_items->Count() == 1 || rowSelect) { ClearRowSelection(); ds->First(); }
        else MoveField(firstField, 1);
        return;
    case kGridCancelKey:
        m_dataLink.Reset();
        ClearRowSelection();
        if (!(m_options & dgAlwaysShowEditor))
            HideEditor();
        return;
    case kGridInsertKey:
        if (ds->CanModify() && !m_readOnly && (m_options & dgEditing)) {
            ClearRowSelection();
            ds->Insert();
        }
        return;
    case kGridEditKey:
        SetEditorMode(true);
        return;
    default: break;
    }
    // Enter shares the next-field move. Past the last field MoveField clamps the index back, so
    // the cell stays there; Tab is the key that wraps to the next record.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == fldNext) {
        if (rowSelect) NextRecord(false);
        else MoveField(CurrentFieldRaw() + 1, 1);
    } else if (key == fldPrev) {
        if (rowSelect) PriorRecord(false);
        else MoveField(CurrentFieldRaw() - 1, -1);
    } else if (key == recNext) {
        // True allows extending: Shift with a record key grows or shrinks the marks, while Tab,
        // Enter and the row-select moves pass false.
        NextRecord(true);
    } else if (key == recPrev) {
        PriorRecord(true);
    }
}

void TqvDataGrid::KeyPress(QKeyEvent* e)
{
    const QString t = e->text();
    if (t == QLatin1String("\r") || t == QLatin1String("\n")) {
        if (m_options & dgAlwaysShowEditor)
            return;
        // Settles the text being edited before the base class acts on Enter.
        m_dataLink.UpdateRecord();
    }
    TqvCustomGrid::KeyPress(e);
}

// ----- mouse

bool TqvDataGrid::TakeFocus()
{
    // The in-place editor counts as the grid having the focus, so a press does not pull the focus
    // away from it.
    if (m_acquireFocus && isEnabled() && !hasFocus() && !(InplaceEditor() && InplaceEditor()->hasFocus()))
        setFocus(Qt::MouseFocusReason);
    return true;
}

void TqvDataGrid::mousePressEvent(QMouseEvent* e)
{
    m_shift = e->modifiers();
    const QPoint pt = e->position().toPoint();
    // While records are marked, a right press in the strip at the leading edge is dropped, because
    // GridMousePress would clear the marks. With the indicator shown the strip is 11 pixels wide,
    // or 18 high when transposed.
    if (e->button() == Qt::RightButton && m_bookmarks.Count() > 0) {
        const bool inStrip = m_transposed ? pt.y() < m_indicatorOffset + 17 : pt.x() < m_indicatorOffset + 10;
        if (inStrip)
            return;
    }
    TqvCustomGrid::mousePressEvent(e);
}

void TqvDataGrid::GridDoubleClick(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !OnDblClick)
        return;
    // Goes through global coordinates, so the position fits the viewport whichever widget the
    // event was delivered to.
    const QPoint at = viewport()->mapFromGlobal(e->globalPosition().toPoint());
    const TGridCoord cell = MouseCoord(at.x(), at.y());
    const int rec = m_transposed ? cell.X : cell.Y;
    // Set before the hook runs, so the handler can tell a title from a data cell.
    m_dblClickOnTitle = cell.X >= 0 && cell.Y >= 0 && rec < m_titleOffset;
    OnDblClick();
}

// Tests from the outside in: a sizing edge first, then a title, then a data cell. The edited text
// is settled before the record or field changes, and the record moves before the field does, so
// that MoveField works on the record clicked.
void TqvDataGrid::GridMousePress(QMouseEvent* e)
{
    if (!TakeFocus())
        return;
    const QPoint pt = e->position().toPoint();
    int sc;
    if (e->button() == Qt::LeftButton && InSizingZone(pt.x(), pt.y(), &sc)) {
        m_dataLink.UpdateRecord();
        StartColumnSizing(sc, pt.x());
        return;
    }
    const TGridCoord cell = MouseCoord(pt.x(), pt.y());
    m_selectedCell = cell;
    if (cell.X < 0 || cell.Y < 0)
        return;
    const int recRaw = m_transposed ? cell.X : cell.Y;
    const int fldRaw = m_transposed ? cell.Y : cell.X;
    // With resizing allowed a press on a title may start a column move and goes no further, so it
    // changes neither the current cell nor the marks.
    if (recRaw < m_titleOffset && (m_options & dgColumnResize)) {
        m_dataLink.UpdateRecord();
        if (!m_transposed && e->button() == Qt::LeftButton && fldRaw >= m_indicatorOffset)
            StartColumnMoving(cell.X);
        return;
    }
    if (!m_dataLink.Active())
        return;
    BeginUpdate();
    struct End { TqvDataGrid* g; ~End() { g->EndUpdate(); g->viewport()->update(); } } end{this};
    m_dataLink.UpdateRecord();
    if (!(m_options & dgAlwaysShowEditor))
        HideEditor();
    // Taken before anything moves; the Shift range and the same-cell test at the end both need the
    // cell that was current before the press.
    const int oldRec = CurrentRecordRaw();
    const int oldFld = CurrentFieldRaw();
    if (recRaw >= m_titleOffset && recRaw != oldRec) {
        db::DataSet* ds = m_dataLink.DataSet();
        int distance = recRaw - oldRec;
        if (ds->State() == db::dsInsert) {
            // Leaving a new record settles it first; an untouched one is given up and the
            // records after it move up a row: the record clicked is counted from before that.
            const int at = ds->RecNo(), count = ds->RecordCount();
            ds->CheckBrowseMode();
            // Example: the new record is number 3 and the press is two rows below. Once it is
            // given up, the record clicked is number 3 + 2 - 1 = 4; if the data set now stands on
            // 3, the distance left is 1. Records above the new one keep their numbers, so nothing
            // is taken off there.
            if (ds->RecordCount() < count)
                distance = (distance > 0 ? at + distance - 1 : at + distance) - ds->RecNo();
        }
        m_dataLink.MoveBy(distance);
    }
    if (fldRaw >= m_indicatorOffset)
        MoveField(fldRaw, 0);
    const bool inIndicator = fldRaw < m_indicatorOffset;
    if (m_options & dgMultiSelect) {
        m_selecting = false;
        if (e->modifiers() & Qt::ControlModifier) {
            m_bookmarks.SetCurrentRowSelected(!m_bookmarks.CurrentRowSelected());
        } else if (e->modifiers() & Qt::ShiftModifier) {
            m_bookmarks.Clear();
            if (recRaw >= m_titleOffset) {
                // Goes back to the old row and walks to the one clicked, marking as it goes, so
                // both ends are included. From row 2 to row 5: d is -3, the cursor returns to 2,
                // and four records are marked with three steps of 1, ending on the row clicked.
                const int d = oldRec - recRaw;
                m_dataLink.MoveBy(d);
                const int step = d > 0 ? -1 : 1;
                for (int i = 0; i <= qAbs(d); ++i) {
                    m_bookmarks.SetCurrentRowSelected(true);
                    if (i < qAbs(d))
                        m_dataLink.MoveBy(step);
                }
            }
            m_rangeEnd = CurrentFieldRaw() - m_indicatorOffset;
            SetWholeMode(inIndicator);
        } else {
            // A plain press starts afresh. In the indicator it marks the record and turns whole
            // mode on, so the full record is highlighted and copied; in a data cell it turns whole
            // mode off.
            m_bookmarks.Clear();
            if (inIndicator)
                m_bookmarks.SetCurrentRowSelected(true);
            SetWholeMode(inIndicator);
        }
    }
    const bool sameCell = oldRec == recRaw && oldFld == fldRaw;
    // A left press opens the editor on the cell that was already current, or on any data cell when
    // the editor is to be shown always. Other presses only refresh the editor's contents.
    if (e->button() != Qt::LeftButton || (!sameCell && !(m_options & dgAlwaysShowEditor)))
        InvalidateEditor();
    else if (fldRaw >= m_indicatorOffset)
        ShowEditor();
}

void TqvDataGrid::GridMouseRelease(QMouseEvent* e)
{
    if (WasSizing())
        return;
    // A release over the open editor belongs to the editor and is not reported as a click on the
    // cell beneath it.
    if (InplaceEditor() && InplaceEditor()->isVisible() && InplaceEditor()->geometry().contains(e->position().toPoint()))
        return;
    const TGridCoord cell = MouseCoord(int(e->position().x()), int(e->position().y()));
    if (cell.X < 0)
        return;
    const int recRaw = m_transposed ? cell.X : cell.Y;
    const int fldRaw = m_transposed ? cell.Y : cell.X;
    if (fldRaw < m_indicatorOffset || fldRaw - m_indicatorOffset >= m_items->Count())
        return;
    TGridItem* item = m_items->Item(fldRaw - m_indicatorOffset);
    if (e->button() == Qt::RightButton) {
        if (item->PopupMenu())
            item->PopupMenu()->popup(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if (recRaw < m_titleOffset) {
        if (OnTitleClick)
            OnTitleClick(item);
    } else if (OnCellClick) {
        OnCellClick(SelectedItem());
    }
}

void TqvDataGrid::wheelEvent(QWheelEvent* e)
{
    // Qt reports 120 units for one notch of a common wheel: 240 gives two steps to previous
    // records, -120 one step to the next.
    const int steps = e->angleDelta().y() / 120;
    for (int i = 0; i < qAbs(steps); ++i) {
        QKeyEvent k(QEvent::KeyPress, steps < 0 ? (m_transposed ? Qt::Key_Right : Qt::Key_Down)
                                                : (m_transposed ? Qt::Key_Left : Qt::Key_Up),
                    Qt::NoModifier);
        // The steps go through KeyDown like arrow keys. The modifiers are cleared so that turning
        // the wheel with Shift held does not extend the marks.
        m_shift = Qt::NoModifier;
        KeyDown(&k);
    }
    e->accept();
}

void TqvDataGrid::FocusLeft()
{
    if (!m_dataLink.Active())
        return;
    db::DataSet* ds = m_dataLink.DataSet();
    try {
        // A new record nobody touched is cancelled when the focus leaves; anything else has its
        // pending text settled, which can fail and throw.
        if ((m_options & dgCancelOnExit) && ds->State() == db::dsInsert && !ds->Modified()
            && !m_dataLink.Modified())
            ds->Cancel();
        else
            m_dataLink.UpdateRecord();
    } catch (...) {
        // the focus stays in the grid and the failure reaches the user
        setFocus();
        throw;
    }
}

void TqvDataGrid::resizeEvent(QResizeEvent* e)
{
    TqvCustomGrid::resizeEvent(e);
    // A new size changes how many records fit, so the link's buffer count is measured again;
    // during an update lock this is left out.
    if (m_updateLock == 0)
        UpdateRowCount();
    UpdateScrollBar();
}

void TqvDataGrid::ColumnMoved(int from, int to)
{
    const int f = from - m_indicatorOffset, t = to - m_indicatorOffset;
    if (f < 0 || t < 0 || f >= m_items->Count() || t >= m_items->Count())
        return;
    TGridItem* item = m_items->Item(f);
    // The lock is requested last, so a bracket is opened only when the branch is taken, and the
    // EndLayout below closes it. Moving the item alone would not last: the next layout sorts
    // default items by the mapping, and MapFields takes that order from m_fieldOrder.
    if (!item->Stored() && m_dataLink.Active() && AcquireLayoutLock()) {
        // a default column moves its field, so the next layout keeps the new order
        TGridItem* target = m_items->Item(t);
        // Climbs from a nested target to its ancestor on the level of the moved item, since a move
        // makes sense between items of one level.
        while (target && target->Depth() > item->Depth())
            target = target->ParentItem();
        if (target && target->Field() && item->Field()) {
            QStringList names;
            for (int i = 0; i < m_dataLink.FieldCount(); ++i)
                if (db::Field* mf = m_dataLink.Fields(i))
                    names << mf->FullName();
            const int from = names.indexOf(item->Field()->FullName());
            const int to = names.indexOf(target->Field()->FullName());
            if (from >= 0 && to >= 0) {
                // Takes the name out and puts it in at the target's place: moving A onto C in A,
                // B, C gives B, C, A.
                names.move(from, to);
                m_fieldOrder = names;
            }
        }
        m_items->Move(f, t);
        EndLayout();
    } else {
        m_items->Move(f, t);
    }
    if (OnItemMoved)
        OnItemMoved(f, t);
    viewport()->update();
}

void TqvDataGrid::RowMoved(int from, int to)
{
    if (m_transposed)
        ColumnMoved(from, to);
}

void TqvDataGrid::ColWidthsChanged()
{
    // InternalLayout sets widths itself; without this test they would come back as changes made by
    // the user.
    if (m_inLayout)
        return;
    if (m_transposed) {
        if (!m_dataLink.Active() || !AcquireLayoutLock())
            return;
        // A resize shows up as one record column that differs from the default. Its width becomes
        // the new default, so the records stay equally wide.
        int w = -1;
        for (int c = m_titleOffset; c < ColCount(); ++c)
            if (ColWidths(c) != DefaultColWidth()) { w = ColWidths(c); break; }
        if (w >= 0)
            SetDefaultColWidth(w);
        EndLayout();
        return;
    }
    if ((m_dataLink.Active() || m_items->State() == TDBGridColumnsState::csCustomized) && AcquireLayoutLock()) {
        for (int i = 0; i < m_items->Count(); ++i) {
            const int w = ColWidths(i + m_indicatorOffset);
            auto* col = static_cast<TColumn*>(m_items->Item(i));
            // Hidden columns are passed over, so that the width of their cell on the grid does not
            // replace the width they are to have when shown again.
            if (col->Showing() && w != col->Width())
                col->SetWidth(w);
        }
        EndLayout();
    }
}

void TqvDataGrid::TopLeftChanged()
{
    viewport()->update();
}

// ----- scrolling

void TqvDataGrid::ScrollByRecords(TScrollCode code, int pos)
{
    if (!m_dataLink.Active())
        return;
    TakeFocus();
    db::DataSet* ds = m_dataLink.DataSet();
    switch (code) {
    // One line means one record past the edge of the view, not one from the current record: with
    // record 3 of 10 buffered ones active, LineUp moves by -4 and LineDown by 7, which brings in
    // exactly one new record.
    case TScrollCode::LineUp: m_dataLink.MoveBy(-m_dataLink.ActiveRecord() - 1); break;
    case TScrollCode::LineDown: m_dataLink.MoveBy(m_dataLink.RecordCount() - m_dataLink.ActiveRecord()); break;
    case TScrollCode::PageUp: m_dataLink.MoveBy(-VisibleRecordCount()); break;
    case TScrollCode::PageDown: m_dataLink.MoveBy(VisibleRecordCount()); break;
    // The thumb position is a record number from 1. Both ends go through First and Last, so a
    // position at or beyond the count still lands on the last record.
    case TScrollCode::ThumbPosition:
        if (pos <= 1) ds->First();
        else if (pos < ds->RecordCount()) ds->SetRecNo(pos);
        else ds->Last();
        break;
    case TScrollCode::Top: ds->First(); break;
    case TScrollCode::Bottom: ds->Last(); break;
    default: break;
    }
    // Puts the thumb where the data set really ended up, even if a move was cut short at either
    // end.
    UpdateScrollBar();
}

void TqvDataGrid::VScroll(TScrollCode code, int pos)
{
    if (m_transposed) TqvCustomGrid::VScroll(code, pos);
    else ScrollByRecords(code, pos);
}

void TqvDataGrid::HScroll(TScrollCode code, int pos)
{
    if (m_transposed) ScrollByRecords(code, pos);
    else TqvCustomGrid::HScroll(code, pos);
}

void TqvDataGrid::TimedScroll(int dx, int dy)
{
    const int d = m_transposed ? dx : dy;
    // Scrolling along the record axis moves the data set with the same distances as a line scroll.
    // The other axis is left to the base grid, with the record part set to 0 so it is not scrolled
    // twice.
    if (m_dataLink.Active() && d != 0) {
        if (d < 0) m_dataLink.MoveBy(-m_dataLink.ActiveRecord() - 1);
        else m_dataLink.MoveBy(m_dataLink.RecordCount() - m_dataLink.ActiveRecord());
    }
    if (m_transposed ? dy : dx)
        TqvCustomGrid::TimedScroll(m_transposed ? 0 : dx, m_transposed ? dy : 0);
}

// ----- clipboard commands

QString QuoteCopyValue(const QString& text)
{
    // The counterpart of ParseRecordPaste: a value that holds a separator or a quote is wrapped in
    // quotes and its own quotes are doubled, so a"b is written as "a""b". Other values go out
    // unchanged.
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('"')))
        return text;
    QString t = text;
    // The pair goes first; replacing single CR characters first would turn one line end into two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString TqvDataGrid::BuildCopyText()
{
    if (!m_dataLink.Active())
        return {};
    // Without marks the selected field's text is given as it is, without quoting, since nothing
    // has to be told apart.
    if (m_bookmarks.Count() == 0) {
        db::Field* f = SelectedField();
        return f ? f->AsString() : QString();
    }
    // The record being edited is settled before the marks are visited (going to a marked record
    // would settle it): an untouched new record it gives up leaves the marks first.
    m_bookmarks.Refresh();
    if (m_bookmarks.Count() == 0)
        return {}; // the marked records are all gone: nothing to copy
    db::DataSet* ds = m_dataLink.DataSet();
    WaitCursor cursor;
    ControlsGuard controls(ds);
    const QByteArray saved = ds->GetBookmark();
    // The old record may have vanished, so the bookmark is checked before the return; an empty
    // bookmark means there was no place to return to.
    struct Back { db::DataSet* d; QByteArray b; ~Back() { if (!b.isEmpty() && d->BookmarkValid(b)) d->GotoBookmark(b); } } back{ds, saved};
    const bool whole = WholeMode();
    const int lo = qMin(m_rangeStart, m_rangeEnd), hi = qMax(m_rangeStart, m_rangeEnd);
    QString out;
    for (int b = 0; b < m_bookmarks.Count(); ++b) {
        ds->GotoBookmark(m_bookmarks.Items(b));
        bool first = true;   // a tab goes between the values taken, never before the first
        for (int i = 0; i < ds->FieldCount(); ++i) {
            db::Field* f = ds->Fields()[i];
            if (!f->Visible())
                continue;
            if (!(whole || (i >= lo && i <= hi)))
                continue;
            if (!first)
                out += QLatin1Char('\t');
            first = false;
            out += QuoteCopyValue(f->AsString());
        }
        // The line end follows each record when several are marked, the last one included. A
        // single record gets none, so it can be pasted as values in a line.
        if (m_bookmarks.Count() > 1)
            out += QLatin1String("\r\n");
    }
    return out;
}

void TqvDataGrid::CopyToClipboard()
{
    if (m_bookmarks.Count() == 0 && !SelectedField()) {
        if (InplaceEditor() && InplaceEditor()->isVisible())
            InplaceEditor()->copy();
        return;
    }
    // Noted beforehand, because BuildCopyText refreshes the marks and can leave none; the test
    // below compares the state before with the state after.
    const bool marked = m_bookmarks.Count() > 0;
    const QString text = BuildCopyText();
    if (marked && m_bookmarks.Count() == 0)
        return; // the marks held only records that are gone: the clipboard keeps what it had
    QGuiApplication::clipboard()->setText(text);
}

// Splits tab-separated lines into records with a small state machine. atStart means nothing of the
// value has been read, so a quote opens a quoted value; a quote further in is an ordinary
// character. afterQuote drops whatever stands between a closing quote and the next separator. any
// tells whether characters came after the last line end. Inside quotes tabs and line ends belong
// to the value.
QList<QStringList> ParseRecordPaste(const QString& text)
{
    QList<QStringList> records;
    QStringList fields;
    QString cur;
    bool inQuote = false, atStart = true, afterQuote = false, any = false;
    const int n = int(text.size());
    auto endValue = [&] {
        fields << cur;
        cur.clear();
        atStart = true;
        afterQuote = false;
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        any = true;
        if (inQuote) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one and is skipped as a pair: "b""c" is read as b"c.
                // A single quote closes the value.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    cur += c;
                    ++i;
                } else {
                    inQuote = false;
                    afterQuote = true;
                }
            } else {
                cur += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && atStart) {
            inQuote = true;
            atStart = false;
        } else if (c == QLatin1Char('\t')) {
            endValue();
        } else if (c == QLatin1Char('\n')) {
            endValue();
            records << fields;
            fields.clear();
            // A CR is swallowed here when an LF follows; elsewhere a lone CR outside quotes is
            // kept as part of the value.
            any = false;
        } else if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
            // the line end follows
        } else {
            atStart = false;
            if (!afterQuote)
                cur += c;
        }
    }
    // Takes the last record when the text does not end with a line break. After a final break any
    // is false and nothing is pending, so no empty record is added; "a" followed by a tab gives a
    // record of a and an empty value.
    if (any || !fields.isEmpty() || !cur.isEmpty()) {
        endValue();
        records << fields;
    }
    return records;
}

void TqvDataGrid::PasteRecords(const QString& text)
{
    db::DataSet* ds = m_dataLink.DataSet();
    if (!ds || !ds->CanModify() || m_readOnly)
        return;
    const QList<QStringList> records = ParseRecordPaste(text);
    WaitCursor cursor;
    struct After {
        db::DataSet* d;
        ~After()
        {
            d->EnableControls();
            // later edits on this connection stay in a transaction until committed or rolled back
            if (auto* q = qobject_cast<db::Query*>(d))
                if (db::Connection* c = q->GetConnection())
                    c->SetAutoCommit(false);
        }
    } after{ds};
    ds->DisableControls();
    // Opens the first record to be filled; the Insert at the end of each round posts it and opens
    // the next. After the last record an untouched new one is therefore left open, and with no
    // records at all the first one is.
    ds->Insert();
    for (const QStringList& rec : records) {
        // Values are matched to fields by position. Values beyond the last field are ignored, and
        // fields beyond the last value keep what the new record gave them.
        for (int i = 0; i < rec.size() && i < ds->FieldCount(); ++i)
            if (!ds->Fields()[i]->ReadOnly()) // a value the server gives (an identity) is dropped
                ds->Fields()[i]->SetText(rec.at(i));
        ds->Insert();   // posts the filled record first
    }
}

// Asks what CanEditModify asks, and in addition whether the data set itself can be modified, but
// starts no edit. The paste and clear commands use it to refuse before they touch anything.
bool TqvDataGrid::MayModifyCell() const
{
    if (m_readOnly || !m_dataLink.Active() || m_dataLink.ReadOnly() || !m_dataLink.DataSet()->CanModify())
        return false;
    TGridItem* item = SelectedItem();
    db::Field* f = item ? item->Field() : nullptr;
    if (!item || item->ReadOnly() || !f || !f->CanModify())
        return false;
    return !IsBinaryField(f->DataType());
}

void TqvDataGrid::PasteFromClipboard()
{
    if (!MayModifyCell())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    // Text without a tab or line feed is a single value and goes into the cell's editor at the
    // cursor. Anything else is taken as whole records and inserted as new ones.
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n'))) {
        ShowEditor();
        if (InplaceEditor() && InplaceEditor()->isVisible()) {
            InplaceEditor()->insert(text);
            // The editor's text is handed over explicitly, because insert() is a change by program
            // and not typing.
            SetEditText(Col(), Row(), InplaceEditor()->text());
        }
        return;
    }
    HideEditor();
    PasteRecords(text);
}

bool TqvDataGrid::ConfirmDelete()
{
    if (!(m_options & dgConfirmDelete))
        return true;
    // One marked record gets the same question as none; the wording for several starts at two.
    const QString text = m_bookmarks.Count() >= 2 ? QStringLiteral("選択されたレコードをすべて削除してよいですか？")
                                                   : QStringLiteral("レコードを削除しますか？");
    return ConfirmHook()(this, text);
}

void TqvDataGrid::DeleteRecords()
{
    db::DataSet* ds = m_dataLink.DataSet();
    // The question comes last in the chain, so the user is not asked about a deletion that could
    // not be carried out.
    if (!ds || m_readOnly || ds->IsEmpty() || !ds->CanModify() || !ConfirmDelete())
        return;
    if (m_bookmarks.Count() == 0)
        ds->Delete();
    else
        m_bookmarks.Delete();
}

void TqvDataGrid::ClearSelected()
{
    db::DataSet* ds = m_dataLink.DataSet();
    if (!ds || m_bookmarks.Count() == 0 || !ConfirmDelete())
        return;
    WaitCursor cursor;
    m_bookmarks.Delete();
}

void TqvDataGrid::SelectAll()
{
    db::DataSet* ds = m_dataLink.DataSet();
    if (!ds || !ds->Active())
        return;
    // Settled first, as for the other commands on the marks: the record to come back to must
    // outlive the walk, and marks of records that are gone go.
    m_bookmarks.Refresh();
    ControlsGuard controls(ds);
    const QByteArray saved = ds->GetBookmark();
    ds->First();
    // Walked by hand: the shown result stays open and is put back (ForEachRow would close it).
    while (!ds->Eof()) {
        m_bookmarks.Insert(ds->GetBookmark());
        // A step that moves nowhere ends the walk even if the end flag has not been raised, so the
        // loop cannot run for ever.
        if (ds->MoveBy(1) == 0)
            break;
    }
    if (!saved.isEmpty())
        ds->GotoBookmark(saved);
    // The range is stretched over the items as well, so the records are highlighted across their
    // fields even when whole mode is off.
    m_rangeStart = 0;
    m_rangeEnd = qMax(0, m_items->Count() - 1);
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// TDBGridInplaceEdit

TDBGridInplaceEdit::TDBGridInplaceEdit(TqvDataGrid* grid) : TInplaceEditList(grid) {}

void TDBGridInplaceEdit::UpdateContents()
{
    TInplaceEditList::UpdateContents();
    // One editor serves cell after cell, so the font and list length are taken from the current
    // item each time the contents are renewed.
    if (TGridItem* item = DataGrid()->SelectedItem()) {
        setFont(item->Font());
        SetDropDownRows(item->DropDownRows());
    }
}

void TDBGridInplaceEdit::DoGetPickListItems()
{
    // Starts empty, so an item without a pick list clears the choices left from the cell before.
    QStringList items;
    DataGrid()->GetPickListItems(DataGrid()->Col(), DataGrid()->Row(), items);
    PickList()->clear();
    PickList()->addItems(items);
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent* e)
{
    TqvDataGrid* g = DataGrid();
    if (e->matches(QKeySequence::Copy)) { CopyMessage(); return; }
    if (e->matches(QKeySequence::Paste)) { PasteMessage(); return; }
    // Left and Right leave the cell when the cursor is at position 0 and the selection covers the
    // whole text. An empty text qualifies too, since 0 >= 0. In any other case the keys move the
    // cursor within the text, and with the list open they stay with the editor.
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && !(e->modifiers() & Qt::ControlModifier)
        && cursorPosition() == 0 && !ListVisible()) {
        const int selLen = hasSelectedText() ? int(selectedText().size()) : 0;
        if (selLen >= text().size()) {
            g->SetEditText(g->Col(), g->Row(), text());
            g->m_shift = e->modifiers();
            SendKeyToGrid(e);
            return;
        }
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !ListVisible()) {
        // The text is handed to the grid before the key, because the key moves to another field
        // and the selected field would then be a different one.
        g->SetEditText(g->Col(), g->Row(), text());
        g->m_shift = e->modifiers();
        SendKeyToGrid(e);
        return;
    }
    // Passed on because the grid deletes records with this combination; the line edit would
    // otherwise take it as deleting text.
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
        SendKeyToGrid(e);
        return;
    }
    // Down opens the list of a pick-list cell; in other cells it is left to the base class.
    if (e->key() == Qt::Key_Down && EditStyle() == TEditStyle::esPickList && !ListVisible()) {
        DropDown();
        return;
    }
    TInplaceEditList::keyPressEvent(e);
}

bool TDBGridInplaceEdit::event(QEvent* e)
{
    return TInplaceEditList::event(e);
}

void TDBGridInplaceEdit::CopyMessage()
{
    // Marked records take precedence over text selected in the editor, so copying gives the same
    // result whether the grid or its editor has the focus.
    if (DataGrid()->SelectedRecords()->Count() > 0)
        DataGrid()->CopyToClipboard();
    else
        copy();
}

void TDBGridInplaceEdit::PasteMessage()
{
    // Goes through the grid, which decides whether the text is one value for this cell or a set of
    // new records.
    DataGrid()->PasteFromClipboard();
}

void TDBGridInplaceEdit::ClearMessage()
{
    if (!DataGrid()->MayModifyCell())
        return;
    // As with copying, marks come first: the marked records are deleted, after the usual question,
    // and only without marks is the selected text in the editor removed.
    if (DataGrid()->SelectedRecords()->Count() > 0)
        DataGrid()->ClearSelected();
    else
        del();
}

} // namespace qv
