/*
 * Paints a query design as boxes and join lines, turns mouse gestures into changes to it, and
 * keeps it in step with a grid of rows and an SQL text reached through callbacks. A gesture or
 * grid edit changes the design first, then DesignToSQL writes the text; in the other direction
 * SQLToDesign parses the text when the designer gains focus, and reloads the grid. The design's
 * synchronising flag stops one direction from starting the other, and m_saveSQL, the text of the
 * last synchronisation, tells whether the editor has changed since. The surface has no design of
 * its own: it works on the designer's members.
 */
#include "sql/sql_designer.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>

#include <algorithm>
#include <utility>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "services/images.h"

namespace qv {

namespace {

// Side of the square surface in pixels; the constructor also derives the design's SurfaceWidth
// from it, 1024 - 120 = 904.
const int SurfaceRange = 1024;
const int SizingBorder = 4; // pixels inside a box's edge that grab its sizing border

// Pick lists of the grid: the item column editable, sort and grouping fixed lists.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(TqvSQLDesigner* owner) : QStyledItemDelegate(owner), m_owner(owner) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int col = index.column();
        if (col != gcItem && col != gcSort && col != gcGroup)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        // The item column takes typed text as well, so an expression that is not among the
        // design's columns can be entered.
        box->setEditable(col == gcItem);
        box->addItems(col == gcItem ? m_owner->Design().PickColumns() : col == gcSort ? PickSortTypes() : PickGroupTypes());
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // In the two fixed lists setCurrentText only selects an entry that matches, so a cell text
        // outside the list leaves the box's current entry as it was.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(index.data().toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // Not owned: the designer is also the delegate's parent, so it deletes the delegate with
    // itself.
    TqvSQLDesigner* m_owner;
};

} // namespace

// ---------------------------------------------------------------------------------------------
TqvDesignSurface::TqvDesignSurface(TqvSQLDesigner* owner) : QWidget(owner), m_owner(owner)
{
    // Without tracking, move events would come only while a button is down, and the cursor could
    // not change over borders and joins.
    setMouseTracking(true);
    setAcceptDrops(true);
    setMinimumSize(SurfaceRange, SurfaceRange);
    setAutoFillBackground(false);
}

// The one-pixel inset on each side leaves the box's frame visible; the alias and item rectangles
// stack below this one with the same inset.
QRect TqvDesignSurface::HeaderRect(const TqvSQLBuildTable* t) const
{
    const auto& m = m_owner->m_design.Metrics;
    return QRect(t->Bounds.left() + 1, t->Bounds.top() + 1, t->Bounds.width() - 2, m.HeaderHeight);
}

QRect TqvDesignSurface::AliasRect(const TqvSQLBuildTable* t) const
{
    const auto& m = m_owner->m_design.Metrics;
    return QRect(t->Bounds.left() + 1, HeaderRect(t).bottom() + 1, t->Bounds.width() - 2, m.AliasHeight);
}

QRect TqvDesignSurface::ItemRect(const TqvSQLBuildTable* t, int index) const
{
    const auto& m = m_owner->m_design.Metrics;
    const int top = AliasRect(t).bottom() + 1;
    // The scroll value is the index of the first item shown: with scroll 3, item 5 sits in row 2,
    // and item 2 gets row -1 and an empty rectangle. A row that would only partly fit at the
    // bottom is left out too, so it is neither painted nor hit.
    const int row = index - m_owner->m_listScroll.value(t);
    const QRect r(t->Bounds.left() + 1, top + row * m.ItemHeight, t->Bounds.width() - 2, m.ItemHeight);
    if (row < 0 || r.bottom() > t->Bounds.bottom() - 1)
        return {};
    return r;
}

TqvSQLBuildTable* TqvDesignSurface::BoxAt(QPoint p) const
{
    const auto& tables = m_owner->m_design.Tables();
    // Searches from the back because paintEvent draws the tables from the front: where boxes
    // overlap, the one painted last is found first.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
        if ((*it)->Bounds.contains(p))
            return it->get();
    return nullptr;
}

Qt::Edges TqvDesignSurface::BorderAt(const TqvSQLBuildTable* t, QPoint p) const
{
    Qt::Edges edges;
    const QRect& b = t->Bounds;
    if (!b.contains(p))
        return edges;
    // A box with left 10 and width 100 has right() 109, so x 10 to 13 grabs the left edge and x
    // 106 to 109 the right. A corner yields one horizontal and one vertical edge together.
    if (p.x() < b.left() + SizingBorder)
        edges |= Qt::LeftEdge;
    else if (p.x() > b.right() - SizingBorder)
        edges |= Qt::RightEdge;
    if (p.y() < b.top() + SizingBorder)
        edges |= Qt::TopEdge;
    else if (p.y() > b.bottom() - SizingBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

int TqvDesignSurface::ItemAt(const TqvSQLBuildTable* t, QPoint p) const
{
    for (int i = 0; i < t->Items.size(); ++i)
        if (ItemRect(t, i).contains(p))
            return i;
    return -1;
}

// Works out the four points of a join: an end at each box, and a bend 16 pixels outside each. It
// must run again after a box moves or a list scrolls, which paintEvent does by calling it for each
// join on each paint.
void TqvDesignSurface::CalcLines(TqvSQLBuildConnect& c) const
{
    auto endY = [this](const TqvSQLBuildTable* t, const QString& column, int previous) {
        const int i = t->IndexOfColumn(column);
        // A column not found in the box keeps the height the line end had before.
        if (i < 0)
            return previous;
        const auto& m = m_owner->m_design.Metrics;
        const int listTop = AliasRect(t).bottom() + 1;
        const int listBottom = t->Bounds.bottom() - 1;
        int top = listTop + (i - m_owner->m_listScroll.value(t)) * m.ItemHeight;
        int bottom = top + m.ItemHeight;
        // An item scrolled out of view pins its line end to the nearest edge of the list. With the
        // list from 50 to 149, height 20 and scroll 3, item 1 would span 10 to 30; both ends clamp
        // to 50, and so does the line.
        top = std::clamp(top, listTop, listBottom);
        bottom = std::clamp(bottom, listTop, listBottom);
        return top + (bottom - top) / 2;
    };
    const int y0 = endY(c.FromTable, c.FromColumn, c.Lines[0].y());
    const int y3 = endY(c.ToTable, c.ToColumn, c.Lines[3].y());
    int x0, x3, x1, x2;
    // The box further left is joined by its right side and the other by its left. From a box
    // spanning 0 to 99 to one at 200, the points lie at x 100, 116, 184 and 200.
    if (c.ToTable->Bounds.left() < c.FromTable->Bounds.left()) {
        x0 = c.FromTable->Bounds.left();
        x3 = c.ToTable->Bounds.right() + 1;
        x1 = x0 - 16;
        x2 = x3 + 16;
    } else {
        x0 = c.FromTable->Bounds.right() + 1;
        x3 = c.ToTable->Bounds.left();
        x1 = x0 + 16;
        x2 = x3 - 16;
    }
    c.Lines[0] = QPoint(x0, y0);
    c.Lines[1] = QPoint(x1, y0);
    c.Lines[2] = QPoint(x2, y3);
    c.Lines[3] = QPoint(x3, y3);
}

void TqvDesignSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    auto& design = m_owner->m_design;
    const QFontMetrics fm(font());
    // Joins under the boxes.
    for (const auto& c : design.Connects()) {
        // The points are refreshed here, before drawing, since moves, resizes and wheel scrolling
        // only ask for a repaint.
        CalcLines(*c);
        p.setPen(Qt::black);
        p.drawPolyline(c->Lines, 4);
        const QString label = TqvSQLDesign::ConnectLabel(*c);
        const QPoint mid(c->Lines[1].x() + (c->Lines[2].x() - c->Lines[1].x()) / 2,
                         c->Lines[1].y() + (c->Lines[2].y() - c->Lines[1].y()) / 2);
        const QRect textRect(mid.x() - fm.horizontalAdvance(label) / 2, mid.y() - fm.height() / 2,
                             fm.horizontalAdvance(label), fm.height());
        // Fills the label's background first, so the line does not run through the text.
        p.fillRect(textRect, pal.color(QPalette::Button));
        p.drawText(textRect, Qt::AlignCenter, label);
    }
    // While the editor text differs from the last synchronised one, aliases and unselected items
    // are drawn in the disabled colour, showing that the design is behind the text.
    const bool enabled = m_owner->InSync();
    for (const auto& box : design.Tables()) {
        const TqvSQLBuildTable* t = box.get();
        p.fillRect(t->Bounds, pal.color(QPalette::Base));
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(t->Bounds.adjusted(0, 0, -1, -1));
        const bool selected = design.Selected() == t;
        const QRect head = HeaderRect(t);
        p.fillRect(head, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
        p.setPen(selected ? pal.color(QPalette::HighlightedText) : QColor(Qt::black));
        p.drawText(head.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(t->HeaderText(), Qt::ElideRight, head.width() - 4));
        const QRect alias = AliasRect(t);
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(alias.adjusted(1, 1, -2, -2));
        p.setPen(enabled ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text));
        p.drawText(alias.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, t->AliasText);
        const auto& sel = m_owner->m_selectedItems.value(t);
        for (int i = 0; i < t->Items.size(); ++i) {
            const QRect r = ItemRect(t, i);
            if (r.isEmpty())
                continue;
            QFont f = font();
            f.setBold(t->Items[i].Key);
            p.setFont(f);
            const bool on = sel.contains(i);
            if (on)
                p.fillRect(r, pal.color(QPalette::Highlight));
            p.setPen(on ? pal.color(QPalette::HighlightedText)
                        : enabled ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text));
            p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, t->Items[i].Name);
            // Back to the plain font: the next box draws its header and alias without setting one,
            // and would otherwise take the bold of a key item.
            p.setFont(font());
        }
    }
}

void TqvDesignSurface::mousePressEvent(QMouseEvent* e)
{
    // Taking the focus can run focusInEvent, which parses a changed text into the design. The box
    // is therefore looked up only after this call, so that it comes from the design as it stands
    // then.
    m_owner->setFocus();
    if (m_aliasEdit)
        m_aliasEdit->clearFocus();
    const QPoint pos = e->position().toPoint();
    TqvSQLBuildTable* t = BoxAt(pos);
    if (!t || e->button() != Qt::LeftButton) {
        return;
    }
    m_owner->SetSelected(t);
    const int item = ItemAt(t, pos);
    // The border is tested before the item because item rectangles reach to within a pixel of the
    // box's sides; the other way round, the sides could not be grabbed along the list.
    if (const Qt::Edges edges = BorderAt(t, pos)) {
        // The sizing border: the box follows the mouse with the grabbed edges.
        m_state = 4;
        m_sizing = edges;
        m_dragStart = pos;
    } else if (item >= 0) {
        auto& sel = m_owner->m_selectedItems[t];
        if (e->modifiers() & Qt::ControlModifier) {
            // Ctrl toggles an item. A plain press on an item already selected leaves the whole
            // selection standing, so a double click can still add all of it; on an unselected item
            // it starts a new selection.
            if (!sel.removeOne(item))
                sel << item;
        } else if (!sel.contains(item)) {
            sel = {item};
        }
        m_dragFrom = t;
        m_dragItem = item;
        m_dragStart = pos;
        m_state = 3;
    } else if (!AliasRect(t).contains(pos)) {
        // The frame or the header: the box comes to the front and moves with the mouse.
        m_state = 2;
        m_dragStart = pos;
    }
    update();
}

void TqvDesignSurface::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    auto& design = m_owner->m_design;
    if (m_state == 2 && design.Selected()) {
        TqvSQLBuildTable* t = design.Selected();
        const QPoint d = pos - m_dragStart;
        // Each move adds only the distance since the last event, as m_dragStart follows the mouse.
        // The box stops at the surface's left and top edges: at left 5, a step of -8 gives 0.
        t->Bounds.moveTo(std::max(0, t->Bounds.left() + d.x()), std::max(0, t->Bounds.top() + d.y()));
        m_dragStart = pos;
        update();
        return;
    }
    if (m_state == 4 && design.Selected()) {
        const auto& m = design.Metrics;
        // The least height holds the header, the alias, one item and the two frame lines.
        const int minWidth = 40, minHeight = m.HeaderHeight + m.AliasHeight + m.ItemHeight + 2;
        QRect& b = design.Selected()->Bounds;
        const QPoint d = pos - m_dragStart;
        if (m_sizing & Qt::LeftEdge)
            b.setLeft(std::clamp(b.left() + d.x(), 0, b.right() + 1 - minWidth));
        if (m_sizing & Qt::RightEdge)
            b.setRight(std::max(b.right() + d.x(), b.left() + minWidth - 1));
        if (m_sizing & Qt::TopEdge)
            b.setTop(std::clamp(b.top() + d.y(), 0, b.bottom() + 1 - minHeight));
        if (m_sizing & Qt::BottomEdge)
            b.setBottom(std::max(b.bottom() + d.y(), b.top() + minHeight - 1));
        m_dragStart = pos;
        update();
        return;
    }
    bool onLine = false;
    for (const auto& c : design.Connects())
        onLine = onLine || TqvSQLDesign::HitTest(*c, pos);
    Qt::CursorShape shape = onLine ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (TqvSQLBuildTable* t = BoxAt(pos)) {
        const Qt::Edges e = BorderAt(t, pos);
        const bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
        // Left-top and right-bottom lie on one diagonal and share a cursor; the other two corners
        // take the mirrored one.
        if (h && v)
            shape = (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge)) ? Qt::SizeFDiagCursor
                                                                                                 : Qt::SizeBDiagCursor;
        else if (h)
            shape = Qt::SizeHorCursor;
        else if (v)
            shape = Qt::SizeVerCursor;
    }
    setCursor(shape);
}

void TqvDesignSurface::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // A press with less movement than the platform's drag distance counts as a click, so selecting
    // an item never makes a join. A join also needs the release to be on an item of another box.
    if (m_state == 3 && m_dragFrom && (pos - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
        TqvSQLBuildTable* target = BoxAt(pos);
        const int item = target ? ItemAt(target, pos) : -1;
        if (target && target != m_dragFrom && item >= 0) {
            const QString from = m_dragFrom->Items[m_dragItem].Name, to = target->Items[item].Name;
            // The "*" entry and an item without a name cannot be an end of a join.
            if (from != "*" && to != "*" && !from.isEmpty() && !to.isEmpty())
                m_owner->m_design.AddConnect(m_dragFrom, target, from, to);
            m_owner->DesignToSQL();
        }
    }
    m_state = 0;
    m_dragFrom = nullptr;
    update();
}

void TqvDesignSurface::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    auto& design = m_owner->m_design;
    if (TqvSQLBuildTable* t = BoxAt(pos)) {
        if (AliasRect(t).contains(pos)) {
            editAlias(t);
        } else if (ItemAt(t, pos) >= 0 && !design.Synchronising()) {
            QList<int> sel = m_owner->m_selectedItems.value(t);
            // The selection is in the order of the clicks; sorting makes the rows follow the box's
            // list, so items clicked as 5 then 2 are added as 2, 5.
            std::sort(sel.begin(), sel.end());
            design.AddColumnRows(t, sel);
            m_owner->LoadGrid();
            m_owner->DesignToSQL();
        }
        return;
    }
    // Joins are tried only where no box lies under the mouse, since boxes are painted over the
    // lines.
    for (const auto& c : design.Connects())
        if (TqvSQLDesign::HitTest(*c, pos)) {
            emit m_owner->ConnectDblClick(c.get());
            return;
        }
}

void TqvDesignSurface::wheelEvent(QWheelEvent* e)
{
    if (TqvSQLBuildTable* t = BoxAt(e->position().toPoint())) {
        int& top = m_owner->m_listScroll[t];
        // Each wheel event moves the list by one row, whatever its angle. Ten items allow 0 to 9,
        // so the last can reach the top; an empty list stays at 0.
        top = std::clamp(top + (e->angleDelta().y() < 0 ? 1 : -1), 0, std::max(0, int(t->Items.size()) - 1));
        update();
        e->accept();
        return;
    }
    // Outside a box the base class ignores the event, so it goes on to the scroll area, which
    // scrolls the surface.
    QWidget::wheelEvent(e);
}

void TqvDesignSurface::dragEnterEvent(QDragEnterEvent* e)
{
    dragMoveEvent(e);
}

void TqvDesignSurface::dragMoveEvent(QDragMoveEvent* e)
{
    // The source is null when the drag comes from another application, so AcceptDrag has to be
    // ready for that. Without the callback, drags are refused.
    if (m_owner->AcceptDrag && m_owner->AcceptDrag(e->source())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TqvDesignSurface::dropEvent(QDropEvent* e)
{
    // A drop needs DropFrom as well, and the source is asked about again rather than relying on
    // the answer given during the drag.
    if (!m_owner->AcceptDrag || !m_owner->AcceptDrag(e->source()) || !m_owner->DropFrom) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    m_owner->DropFrom(e->source());
}

// Lays a line edit over the box's alias and takes its text over when editing finishes, by Enter or
// by loss of focus. mousePressEvent ends it by clearing its focus.
void TqvDesignSurface::editAlias(TqvSQLBuildTable* t)
{
    delete m_aliasEdit;
    m_aliasEdit = new QLineEdit(this);
    m_aliasEdit->setFrame(false);
    m_aliasEdit->setGeometry(AliasRect(t).adjusted(2, 2, -2, -2));
    m_aliasEdit->setText(t->AliasText);
    m_aliasEdit->selectAll();
    m_aliasEdit->show();
    m_aliasEdit->setFocus();
    // Read before the edit, because RenameAlias needs the old alias as well as the new one and
    // AliasText is overwritten by then.
    const QString previous = t->Alias();
    QLineEdit* edit = m_aliasEdit;
    connect(edit, &QLineEdit::editingFinished, this, [this, t, previous, edit]() {
        // editingFinished can come twice, on Enter and again when the edit loses focus. The first
        // call clears m_aliasEdit, so the second stops here and does not apply the alias again.
        if (edit != m_aliasEdit)
            return;
        t->AliasText = edit->text().trimmed();
        m_aliasEdit = nullptr;
        // Deleted later, as this code runs inside the edit's own signal.
        edit->deleteLater();
        if (t->Alias() != previous && !m_owner->m_design.Synchronising()) {
            m_owner->m_design.RenameAlias(previous, t->Alias());
            m_owner->LoadGrid();
            m_owner->DesignToSQL();
        }
        update();
    });
}

// ---------------------------------------------------------------------------------------------
TqvSQLDesigner::TqvSQLDesigner(QWidget* parent) : QScrollArea(parent)
{
    m_surface = new TqvDesignSurface(this);
    setWidget(m_surface);
    // The surface keeps its fixed size and is scrolled, instead of being fitted to the visible
    // area.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(32);
    verticalScrollBar()->setSingleStep(32);
    setFocusPolicy(Qt::StrongFocus);
    const QFontMetrics fm(font());
    // Row heights follow the font: a font height of 16 gives items of 18, headers of 20 and alias
    // fields of 24 pixels.
    m_design.Metrics.ItemHeight = fm.height() + 2;
    m_design.Metrics.HeaderHeight = fm.height() + 4;
    m_design.Metrics.AliasHeight = fm.height() + 8;
    m_design.Metrics.SurfaceWidth = SurfaceRange - 120;
}

// Sets up the caller's table and fills it. Call it once for a grid: a second call would connect
// cellChanged again, and each edit would be handled twice.
void TqvSQLDesigner::SetGrid(QTableWidget* grid)
{
    m_grid = grid;
    grid->setColumnCount(gcCount);
    // The labels must be set before LoadGrid, which changes the text of the alias column's header
    // item; that item does not exist until then.
    grid->setHorizontalHeaderLabels({QString::fromUtf8("項目名/式"), QString::fromUtf8("別名"), QString::fromUtf8("表示"),
                                     QString::fromUtf8("ソート"), QString::fromUtf8("ソート順序"),
                                     QString::fromUtf8("グルーピング"), QString::fromUtf8("抽出条件")});
    grid->verticalHeader()->setVisible(false);
    grid->setItemDelegate(new GridDelegate(this));
    connect(grid, &QTableWidget::cellChanged, this, &TqvSQLDesigner::gridChanged);
    LoadGrid();
}

void TqvSQLDesigner::LoadGrid()
{
    if (!m_grid)
        return;
    // Filling the cells raises cellChanged for them; the flag makes gridChanged ignore those
    // signals, which would otherwise write the SQL in the middle of the rebuild.
    m_loadingGrid = true;
    // The same column holds aliases for a SELECT or a view and values for the other statement
    // types.
    m_grid->horizontalHeaderItem(gcAlias)->setText(m_design.SQLType() == sqltSelect || m_design.SQLType() == sqltCreateView
                                                       ? QString::fromUtf8("別名")
                                                       : QString::fromUtf8("値"));
    const auto& rows = m_design.Rows();
    m_grid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < gcCount; ++c) {
            auto* item = new QTableWidgetItem;
            const bool applies = m_design.CellApplies(c);
            if (c == gcShow) {
                item->setFlags(applies ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
                item->setCheckState(rows[r][c] == "1" ? Qt::Checked : Qt::Unchecked);
            } else {
                item->setText(rows[r][c]);
                if (!applies)
                    item->setFlags(Qt::NoItemFlags);
            }
            if (!applies)
                item->setBackground(palette().color(QPalette::Button));
            // The table takes ownership of the new item and deletes the one it replaces, so item
            // pointers kept from before a reload are no longer valid.
            m_grid->setItem(r, c, item);
        }
    m_loadingGrid = false;
}

// Takes one edited cell into the design's rows, applies the rules that tie cells together, and
// writes the SQL. The show column is stored as "1" or an empty text.
void TqvSQLDesigner::gridChanged(int row, int column)
{
    if (m_loadingGrid || m_design.Synchronising() || row >= m_design.Rows().size())
        return;
    auto& rows = m_design.Rows();
    QTableWidgetItem* item = m_grid->item(row, column);
    const QString value = column == gcShow ? (item->checkState() == Qt::Checked ? "1" : "") : item->text();
    if (rows[row][column] == value)
        return;
    rows[row][column] = value;
    // Sort type and sort order exist only together: emptying either one empties the other.
    if (column == gcSort && value.trimmed().isEmpty())
        rows[row][gcSortOrder].clear();
    if (column == gcSortOrder && value.trimmed().isEmpty())
        rows[row][gcSort].clear();
    // The last row is the empty input row. Once it has an item or alias it becomes a real row and
    // a new empty one follows. In a SELECT or view it is also ticked as shown, unless the edit was
    // to that tick itself.
    if (row == rows.size() - 1 && (!rows[row][gcItem].trimmed().isEmpty() || !rows[row][gcAlias].trimmed().isEmpty())) {
        if (column != gcShow && (m_design.SQLType() == sqltSelect || m_design.SQLType() == sqltCreateView))
            rows[row][gcShow] = "1";
        rows << TqvSQLDesign::EmptyRow();
    }
    DesignToSQL();
    // Rebuilding the grid from inside its own change signal would pull the item out from
    // under the view: do it once control returns to the event loop.
    QMetaObject::invokeMethod(this, &TqvSQLDesigner::LoadGrid, Qt::QueuedConnection);
}

void TqvSQLDesigner::DesignToSQL()
{
    if (m_design.Synchronising() || !SetText)
        return;
    if (!m_design.Whole()) {
        // The text holds what the design cannot show: it stays as it is, and the design is
        // read from it again.
        if (Warn)
            Warn(KeepTextMessage());
        // Forgets the saved text, since SQLToDesign returns at once when the editor's text equals
        // it, and the design would keep the change that cannot be written.
        m_saveSQL.clear();
        // Warn is taken out while the text is read again, so the parse does not add its own
        // warnings to the one just shown. It is put back on both ways out, with or without an
        // exception.
        const auto warn = std::exchange(Warn, nullptr);
        try {
            SQLToDesign();
        } catch (...) {
            Warn = warn;
            throw;
        }
        Warn = warn;
        return;
    }
    m_design.SetSynchronising(true);
    QString text;
    try {
        if (m_design.Catalog)
            m_design.Catalog->BeginSync();
        // An exception leaves the editor untouched, as SetText comes only after the whole text is
        // built. The handler ends the catalog's sync and drops the flag before passing it on; a
        // flag left set would block both directions from then on.
        text = m_design.DesignToSQL();
    } catch (...) {
        if (m_design.Catalog)
            m_design.Catalog->EndSync();
        m_design.SetSynchronising(false);
        throw;
    }
    if (m_design.Catalog)
        m_design.Catalog->EndSync();
    // The flag is still set here, so a change signal from the editor that leads back to
    // SQLToDesign does nothing.
    SetText(text);
    // Saves what the editor gives back, not what was sent: if it alters the text on setting, say
    // in its line ends, the next comparison still finds it unchanged.
    m_saveSQL = GetText ? GetText() : text;
    m_design.SetSynchronising(false);
    m_surface->update();
    emit DesignChanged();
}

void TqvSQLDesigner::SQLToDesign()
{
    if (m_design.Synchronising() || !GetText)
        return;
    const QString text = GetText();
    if (text == m_saveSQL)
        return;
    m_design.SetSynchronising(true);
    // Both maps are keyed by box pointers, and parsing can replace the boxes, so selections and
    // scroll positions do not survive it.
    m_selectedItems.clear();
    m_listScroll.clear();
    // Runs on every way out from here, exceptions included. The text is saved even when parsing
    // failed, so the same faulty text is not parsed and reported again at each focus. The flag is
    // dropped before the grid is loaded from whatever the design then holds.
    struct Finish {
        TqvSQLDesigner* d;
        QString text;
        ~Finish()
        {
            if (d->m_design.Catalog)
                d->m_design.Catalog->EndSync();
            d->m_saveSQL = text;
            d->m_design.SetSynchronising(false);
            d->LoadGrid();
            d->m_surface->update();
        }
    } finish{this, text};
    if (m_design.Catalog)
        m_design.Catalog->BeginSync();
    try {
        m_design.SQLToDesign(text, Warn);
    } catch (const std::exception& e) {
        if (!Error)
            throw;
        // Finish has not run yet, so the flag is still set while the error is shown, and a focus
        // change caused by its box cannot start another parse.
        Error(QString::fromUtf8(e.what()));
    }
}

// Switches the statement type. With keepDesign the editor text is left alone; without it the text
// is emptied and the item selections are dropped. The synchronising flag gets back the value it
// had before.
void TqvSQLDesigner::SetSQLType(TqvSQLType type, bool keepDesign)
{
    if (type == m_design.SQLType())
        return;
    const bool was = m_design.Synchronising();
    m_design.SetSynchronising(keepDesign);
    m_design.SetSQLType(type);
    m_design.SetSynchronising(was);
    if (!keepDesign) {
        m_selectedItems.clear();
        m_design.SetWhole(true); // a new statement of the chosen type; the old text is one undo away
        if (SetText)
            SetText(QString());
        // Read after the text is emptied, so the new state counts as synchronised and the next
        // focus does not parse it.
        m_saveSQL = GetText ? GetText() : QString();
    }
    LoadGrid();
    m_surface->update();
}

// Adds a box within one catalog sync, which End closes even if AddTable throws; the exception goes
// on to the caller. Neither the editor text nor the grid is updated here.
TqvSQLBuildTable* TqvSQLDesigner::AddTable(const QString& name)
{
    if (m_design.Catalog)
        m_design.Catalog->BeginSync();
    struct End {
        TqvSQLDesign& d;
        ~End()
        {
            if (d.Catalog)
                d.Catalog->EndSync();
        }
    } end{m_design};
    TqvSQLBuildTable* t = m_design.AddTable(name);
    m_surface->update();
    return t;
}

void TqvSQLDesigner::RemoveSelected()
{
    if (TqvSQLBuildTable* t = m_design.Selected()) {
        // The pointer is the key in both maps, so its entries go before the design removes the
        // box.
        m_selectedItems.remove(t);
        m_listScroll.remove(t);
        m_design.RemoveTable(t);
        LoadGrid();
        DesignToSQL();
        m_surface->update();
    }
}

void TqvSQLDesigner::InsColumn()
{
    if (!m_grid)
        return;
    m_grid->setFocus();
    const int row = m_design.InsertGridRow(m_grid->currentRow());
    if (row < 0)
        return;
    LoadGrid();
    // The cell is set after the reload, when the new row exists in the table. currentColumn is -1
    // without a current cell, hence the lower limit of 0.
    m_grid->setCurrentCell(row, std::max(0, m_grid->currentColumn()));
}

void TqvSQLDesigner::DelColumn()
{
    if (!m_grid)
        return;
    // Remembered before the rows are rebuilt, so the cursor can return to the same column.
    const int column = std::max(0, m_grid->currentColumn());
    m_grid->setFocus();
    const int row = m_design.DeleteGridRow(m_grid->currentRow());
    if (row < 0)
        return;
    DesignToSQL();
    LoadGrid();
    m_grid->setCurrentCell(row, column);
}

void TqvSQLDesigner::MoveColumn(int delta)
{
    if (!m_grid)
        return;
    const int column = std::max(0, m_grid->currentColumn());
    const int row = m_design.MoveGridRow(m_grid->currentRow(), delta);
    // A negative row means nothing was moved, so neither the text nor the grid is touched.
    if (row < 0)
        return;
    m_grid->setFocus();
    DesignToSQL();
    LoadGrid(); // shows the renumbered sort orders
    m_grid->setCurrentCell(row, column);
}

void TqvSQLDesigner::SetSelected(TqvSQLBuildTable* t)
{
    if (m_design.Selected() == t)
        return;
    // Items stay selected in the newly selected box only, so Ctrl clicks gather items within one
    // box and not across several.
    for (auto it = m_selectedItems.begin(); it != m_selectedItems.end(); ++it)
        if (it.key() != t)
            it.value().clear();
    m_design.SetSelected(t);
    m_surface->update();
    emit DesignChanged();
}

void TqvSQLDesigner::focusInEvent(QFocusEvent* e)
{
    QScrollArea::focusInEvent(e);
    // The text is read when the designer gains focus, not at each keystroke in the editor; an
    // unchanged text costs only a comparison.
    SQLToDesign();
}

// ---------------------------------------------------------------------------------------------
TqvBuilderPage::TqvBuilderPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = splBuild = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splBuild"));
    split->setChildrenCollapsible(false);
    SQLDesign = new TqvSQLDesigner(split);
    auto* gridPanel = new QWidget(split);
    auto* gridLayout = new QHBoxLayout(gridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    auto* tolColumn = new QToolBar(gridPanel);
    tolColumn->setObjectName(QStringLiteral("tolColumn"));
    tolColumn->setOrientation(Qt::Vertical);
    tolColumn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    grdColumn = new QTableWidget(gridPanel);
    gridLayout->addWidget(tolColumn);
    gridLayout->addWidget(grdColumn, 1);
    const auto button = [&](int image, const char* hint, auto slot) {
        QAction* a = tolColumn->addAction(imgMain(image), QString::fromUtf8(hint));
        // The designer is the connection's context object, so the button stops calling it once it
        // is destroyed.
        connect(a, &QAction::triggered, SQLDesign, slot);
        return a;
    };
    btnInsColumn = button(39, "行挿入", [this] { SQLDesign->InsColumn(); });
    btnDelColumn = button(40, "行削除", [this] { SQLDesign->DelColumn(); });
    btnUpColumn = button(35, "上へ移動", [this] { SQLDesign->MoveColumn(-1); });
    btnDownColumn = button(36, "下へ移動", [this] { SQLDesign->MoveColumn(1); });
    split->addWidget(SQLDesign);
    split->addWidget(gridPanel);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    // Comes before the heights below, because the header's size hint depends on the labels set
    // here.
    SQLDesign->SetGrid(grdColumn);
    // Neither part is squeezed below what it shows: the design area a table box's title, alias and
    // first two columns (the box's list scrolls), the grid its header and two rows.
    const TqvBoxMetrics& m = SQLDesign->Design().Metrics;
    const int frame = 2 * SQLDesign->frameWidth();
    const int bar = SQLDesign->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, SQLDesign);
    // With a font height of 16 this is 16 + 20 + 24 + 36 + 4 = 100 pixels, plus the scroll bar and
    // the frame.
    SQLDesign->setMinimumHeight(16 + m.HeaderHeight + m.AliasHeight + 2 * m.ItemHeight + 4 + bar + frame);
    grdColumn->setMinimumHeight(grdColumn->horizontalHeader()->sizeHint().height() +
                                2 * grdColumn->verticalHeader()->defaultSectionSize() + bar + 2 * grdColumn->frameWidth());
}

void TqvBuilderPage::HalveDesignArea()
{
    const QList<int> sizes = splBuild->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // A splitter not yet laid out reports no height, and there is nothing to divide.
    if (total <= 0)
        return;
    // The design area's minimum wins over the half: of 600 pixels with a minimum of 180 it gets
    // 300, of 300 it gets 180 and the grid 120.
    const int design = std::max(total / 2, SQLDesign->minimumHeight());
    splBuild->setSizes({design, total - design});
}



} // namespace qv
