// The work-space panel of the main window: objects dropped from a connection window's object
// list, opened, run, renamed and deleted from it; its dock position and view style.
#include "services/object_types.h"
#include "services/workspace_rules.h"
#include "controls/inputs/input_dialog.h"

#include "services/connection_window_iface.h"
#include "shell/main_window.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/options.h"
#include "connection/object_window.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QListView>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>

namespace qv {

namespace {

// The connection window whose object list w is; nullptr for any other widget.
IConnectionWindow* objectListOwner(const QList<IConnectionWindow*>& conns, const QObject* w)
{
    // The name test comes first, so a drag whose source is null, as one from another program is,
    // ends here. The loop then asks whose window contains the widget, because each connection
    // window may have a list of this name.
    if (!w || w->objectName() != QLatin1String("lstObject"))
        return nullptr;
    for (IConnectionWindow* c : conns)
        if (c->connectionWidget()->isAncestorOf(qobject_cast<const QWidget*>(w)))
            return c;
    return nullptr;
}

// Drag and drop on the list, Enter and Delete in it.
class WorkSpaceFilter : public QObject {
public:
    // The list is the filter's parent, so the filter is deleted with it and needs no owner of its
    // own.
    WorkSpaceFilter(TfrmMain* main, QAbstractItemView* list, QAbstractItemView* icons)
        : QObject(list), m_main(main), m_list(list), m_icons(icons)
    {
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves both
            // cases.
            auto* d = static_cast<QDropEvent*>(e);
            if (objectListOwner(m_main->ConnectionWindows(), d->source())) {
                // The action is forced to copy because a Qt item view that started a drag removes
                // its rows when the drag ends as a move, and the object list must keep them.
                d->setDropAction(Qt::CopyAction);
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            // A true result means the source was an object list, not that anything was added, so
            // dropping objects that are already here is accepted too.
            if (m_main->WorkSpaceDropFrom(qobject_cast<QWidget*>(d->source()))) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            }
            // Returned for refused drops as well, so that the view's own drop handling does not
            // insert rows that have no entry in WorkSpaceList.
            return true;
        }
        case QEvent::KeyPress: {
            // While a caption is edited its editor has the focus and the keys: the Enter that ends
            // the edit comes on to the list only because the editor leaves it unhandled.
            const QWidget* focus = QApplication::focusWidget();
            const bool editing = focus && focus != o && static_cast<QWidget*>(o)->isAncestorOf(focus);
            // The filter also sits on the two viewports. Keys count only when they reach a view
            // itself, so one key press is not acted on twice.
            if ((o == m_list || o == m_icons) && !editing) {
                const int key = static_cast<QKeyEvent*>(e)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    m_main->WorkSpaceOpen(true, omDefine, false);
                    return true;
                }
                if (key == Qt::Key_Delete) {
                    m_main->WorkSpaceDelete();
                    return true;
                }
            }
            break;
        }
        default: break;
        }
        return QObject::eventFilter(o, e);
    }

private:
    TfrmMain* m_main;
    QAbstractItemView* m_list;
    QAbstractItemView* m_icons;
};

// The icon view of the work space (the list's entries as icons), made with the list.
QListView* workSpaceIcons(const TfrmMain* main)
{
    return main->findChild<QListView*>(QStringLiteral("lstWorkSpaceIcons"));
}

// Gives the selected rows from top to bottom as a separate list. The popup relies on this order
// when it takes the first row's type, and the open and run commands work through the rows in it.
QList<QTreeWidgetItem*> selectedInOrder(QTreeWidget* list)
{
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            out << list->topLevelItem(i);
    return out;
}

} // namespace


// ---- the panel --------------------------------------------------------------------------------

void TfrmMain::createWorkSpacePanel()
{
    // Both views, the stack that holds them and the dock must exist before this runs, since they
    // are used here without a null test. The order matters at the end too: the call that chooses
    // the view needs everything above in place.
    QTreeWidget* l = m_lstWorkSpace;
    l->setAcceptDrops(true);
    l->viewport()->setAcceptDrops(true);
    // Drops come only from object lists (the filter below); rows can be dragged onto the
    // query builder.
    l->setDragEnabled(true);
    l->setDragDropMode(QAbstractItemView::DragDrop);
    // With no edit triggers a double click or a key opens the object instead of editing its
    // caption. The rename command starts the editor by an explicit call, which this setting does
    // not prevent.
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QListView* icons = workSpaceIcons(this);
    icons->setAcceptDrops(true);
    icons->viewport()->setAcceptDrops(true);
    icons->setDragEnabled(true);
    icons->setDragDropMode(QAbstractItemView::DragDrop);
    icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* filter = new WorkSpaceFilter(this, l, icons);
    // Drag and drop events arrive at a view's viewport but key presses at the view, so the filter
    // has to be on both.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(l), static_cast<QAbstractItemView*>(icons)}) {
        view->viewport()->installEventFilter(filter);
        view->installEventFilter(filter);
    }
    connect(l, &QTreeWidget::itemDoubleClicked, this, [this] { WorkSpaceOpen(true, omDefine, false); });
    connect(icons, &QListView::doubleClicked, this, [this] { WorkSpaceOpen(true, omDefine, false); });
    // The signal comes for a change in any column and for changes made by code as well as by the
    // editor. Only column 0 holds the caption.
    connect(l, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0)
            WorkSpaceRenamed(item);
    });

    auto* pop = new QMenu(this);
    // popWorkSpacePopup finds the menu and its actions by these object names, so a name changed
    // here must be changed there too.
    pop->setObjectName(QStringLiteral("popWorkSpace"));
    auto add = [pop](const char* name, const QString& caption) {
        QAction* a = pop->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // The commands of this menu pass false for useOption, so the page named by the command is
    // opened whatever the option says. Double click and Enter pass true and follow the option.
    connect(add("mnuWorkSpaceOpenDefine", QStringLiteral("定義情報を開く(&O)")), &QAction::triggered, this,
            [this] { WorkSpaceOpen(false, omDefine, false); });
    connect(add("mnuWorkSpaceOpenSource", QStringLiteral("ソースを開く(&S)")), &QAction::triggered, this,
            [this] { WorkSpaceOpen(false, omSource, false); });
    connect(add("mnuWorkSpaceOpenData", QStringLiteral("データを開く(&T)")), &QAction::triggered, this,
            [this] { WorkSpaceOpen(false, omData, false); });
    connect(add("mnuWorkSpaceOpenDataTopRecord", QStringLiteral("データを開く(件数指定)(&M)")), &QAction::triggered,
            this, [this] { WorkSpaceOpen(false, omData, true); });
    connect(add("mnuWorkSpaceExec", QStringLiteral("実行(&E)")), &QAction::triggered, this, [this] { WorkSpaceExec(); });
    connect(add("mnuWorkSpaceRename", QStringLiteral("名前の変更(&R)")), &QAction::triggered, this, [this] {
        // The current row can be unselected, for example after a Ctrl+click on it. Nothing is
        // renamed then, so the command does not touch a row the user no longer sees as chosen.
        QTreeWidgetItem* item = m_lstWorkSpace->currentItem();
        if (!item || !item->isSelected())
            return;
        {
            // Changing the flags raises itemChanged for the row, which would run WorkSpaceRenamed
            // before anything was typed. The blocker's scope ends before the editor opens, so the
            // real edit is still reported.
            const QSignalBlocker block(m_lstWorkSpace);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
        // Visibility is asked relative to the parent, which tells the stack's current page even
        // while the dock is hidden. The index comes from the list because both views work on the
        // list's model, and an edit in either one therefore ends in the list's itemChanged.
        if (QListView* icons = workSpaceIcons(this); icons->isVisibleTo(icons->parentWidget()))
            icons->edit(m_lstWorkSpace->indexFromItem(item, 0));
        else
            m_lstWorkSpace->editItem(item, 0);
    });
    pop->addSeparator();
    connect(add("mnuWorkSpaceDelete", QStringLiteral("ワークスペースからオブジェクトを削除する(&D)")),
            &QAction::triggered, this, [this] { WorkSpaceDelete(); });
    pop->addSeparator();
    QMenu* align = pop->addMenu(QStringLiteral("表示位置(&A)"));
    align->setObjectName(QStringLiteral("mnuWorkSpaceAlign"));
    auto* alignGroup = new QActionGroup(align);
    // The last number is the dock position given to setWorkSpaceAlign. It is also kept as the
    // action's data, where the popup compares it with workSpaceAlign() to place the check mark.
    const struct {
        const char* name;
        const char* caption;
        int align;
    } aligns[] = {{"mnuWorkSpaceTop", "上(&T)", 1},
                  {"mnuWorkSpaceBottom", "下(&B)", 2},
                  {"mnuWorkSpaceLeft", "左(&L)", 3},
                  {"mnuWorkSpaceRight", "右(&R)", 4}};
    for (const auto& a : aligns) {
        QAction* act = align->addAction(QString::fromUtf8(a.caption));
        act->setObjectName(QLatin1String(a.name));
        act->setCheckable(true);
        act->setData(a.align);
        alignGroup->addAction(act);
        // A copy is captured because the handler outlives both the loop variable and the local
        // array.
        const int value = a.align;
        connect(act, &QAction::triggered, this, [this, value] { WorkSpaceSetAlign(value); });
    }
    QAction* icon = add("mnuWorkSpaceIcon", QStringLiteral("アイコン表示(&V)"));
    QAction* list = add("mnuWorkSpaceList", QStringLiteral("リスト表示(&L)"));
    // These two are in no action group, so nothing unchecks one when the other is chosen. The
    // popup sets both marks afresh each time it opens.
    icon->setCheckable(true);
    list->setCheckable(true);
    connect(icon, &QAction::triggered, this, [this] { WorkSpaceSetIconView(true); });
    connect(list, &QAction::triggered, this, [this] { WorkSpaceSetIconView(false); });
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(l), static_cast<QAbstractItemView*>(icons)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The states are brought up to date before the menu is shown. A scroll area reports the
        // position in viewport coordinates, so the viewport does the mapping to the screen.
        connect(view, &QWidget::customContextMenuRequested, this, [this, pop, view](const QPoint& pos) {
            popWorkSpacePopup();
            pop->popup(view->viewport()->mapToGlobal(pos));
        });
    }
    // Style 3 is the details list and any other value the icons. The call also brings the stored
    // number to 0 or 3, so a style of 2 becomes 0.
    WorkSpaceSetIconView(m_workSpaceStyle != 3);
}

void TfrmMain::popWorkSpacePopup()
{
    auto* pop = findChild<QMenu*>(QStringLiteral("popWorkSpace"));
    if (!pop)
        return;
    const QList<QTreeWidgetItem*> sel = selectedInOrder(m_lstWorkSpace);
    // The first selected row decides for the whole selection. With a table above a procedure the
    // data commands are enabled and the run command is not, and WorkSpaceExec therefore tests each
    // entry's type again.
    const int type = sel.isEmpty() ? 0 : sel.first()->data(0, Qt::UserRole).toInt();
    auto set = [pop](const char* name, bool on) {
        if (auto* a = pop->findChild<QAction*>(QLatin1String(name)))
            a->setEnabled(on);
    };
    const bool any = !sel.isEmpty();
    for (const char* n : {"mnuWorkSpaceOpenDefine", "mnuWorkSpaceOpenSource", "mnuWorkSpaceRename", "mnuWorkSpaceDelete"})
        set(n, any);
    set("mnuWorkSpaceOpenData", any && (type == ObjType::Table || type == ObjType::View));
    set("mnuWorkSpaceOpenDataTopRecord", any && (type == ObjType::Table || type == ObjType::View));
    set("mnuWorkSpaceExec", any && (type == ObjType::Procedure || type == ObjType::Function));
    if (auto* align = pop->findChild<QMenu*>(QStringLiteral("mnuWorkSpaceAlign"))) {
        // WorkSpaceSetAlign does nothing for a hidden dock, so its submenu is disabled in the same
        // case.
        align->menuAction()->setEnabled(!m_dockWorkSpace->isHidden());
        for (QAction* a : align->actions())
            a->setChecked(a->data().toInt() == workSpaceAlign());
    }
    if (auto* a = pop->findChild<QAction*>(QStringLiteral("mnuWorkSpaceIcon")))
        a->setChecked(m_workSpaceStyle != 3);
    if (auto* a = pop->findChild<QAction*>(QStringLiteral("mnuWorkSpaceList")))
        a->setChecked(m_workSpaceStyle == 3);
}

// The common end of a drop and of AddToWorkSpace. It returns false only when the source is not a
// connection's object list; when no entry is new it still returns true but neither saves nor
// redraws.
bool TfrmMain::WorkSpaceDropFrom(QWidget* source)
{
    IConnectionWindow* conn = objectListOwner(ConnectionWindows(), source);
    auto* list = qobject_cast<QTreeWidget*>(source);
    if (!conn || !list)
        return false;
    const int added = AddWorkSpaceEntries(WorkSpaceList, ConnectText(conn), SelectedDropItems(list), qvOption.TreeSort,
                                          conn->ObjectTreeLevel());
    if (added > 0) {
        SaveWorkSpace();
        ShowWorkSpace(nullptr);
    }
    return true;
}

bool TfrmMain::AddToWorkSpace(IConnectionWindow* conn)
{
    return conn && WorkSpaceDropFrom(conn->connectionWidget()->findChild<QTreeWidget*>(QStringLiteral("lstObject")));
}

// Opens the selected entries one after another. With useOption the page comes from the options and
// mode is ignored; askTopRecord asks for a record count before each object.
void TfrmMain::WorkSpaceOpen(bool useOption, TOpenMode mode, bool askTopRecord)
{
    for (QTreeWidgetItem* item : selectedInOrder(m_lstWorkSpace)) {
        const TqvWorkSpace e = WorkSpaceEntryOf(item);
        IConnectionWindow* conn = GetDBForm(e.Connect);
        // An entry whose connection has no window at the moment is passed over, and the rest of
        // the selection still opens.
        if (!conn)
            continue;
        int top = 0;
        // The question is inside the loop. If three tables are selected and the second question is
        // cancelled, the first stays open and the third is not asked about. Text that is no
        // integer ends the loop too, by the exception.
        if (askTopRecord) {
            QString value = QString::number(qvOption.DefTopRecord), owner;
            bool makeDefault = false;
            if (!ShowInputDialog(QStringLiteral("データを開く(件数指定)"), QStringLiteral("レコード件数"), value, true,
                                 owner, {}, {{QStringLiteral("既定値にする"), &makeDefault}}))
                return;
            bool ok = false;
            top = value.trimmed().toInt(&ok);
            if (!ok)
                throw Exception(QStringLiteral("'%1' は有効な整数値ではありません。").arg(value));
            // Only a positive count becomes the default. An answer of 0 or -5 is passed to
            // OpenObject for this object but not kept; a kept one is already the proposal for the
            // next entry.
            if (makeDefault && top > 0)
                qvOption.DefTopRecord = top;
        }
        const TOpenMode page = useOption ? qvOption.OpenMode : mode;
        if (QWidget* w = conn->OpenObject(e.ObjectType, e.DataBase, e.Schema, e.ObjectName, page, true, top,
                                          e.ParentObject))
            AddChildWindow(w);
        RecentObjectCheck(e.ObjectType, e.DataBase, e.Schema, e.ObjectName, e.ParentObject);
    }
}

void TfrmMain::WorkSpaceExec()
{
    for (QTreeWidgetItem* item : selectedInOrder(m_lstWorkSpace)) {
        const TqvWorkSpace e = WorkSpaceEntryOf(item);
        IConnectionWindow* conn = GetDBForm(e.Connect);
        // The menu looks only at the first row, so tables or views further down the selection are
        // skipped here.
        if (!conn || (e.ObjectType != ObjType::Procedure && e.ObjectType != ObjType::Function))
            continue;
        // The stored-program runner, one per program.
        if (conn->RunStoredProgram(e.DataBase, e.Schema, e.ObjectName, e.ObjectType))
            continue;
        // The caption names the program, its server and its database, so it can serve as the key
        // by which an open window for the same program is found and a second one avoided.
        const QString caption = QStringLiteral("ストアドプログラム実行 - ") + e.Schema + u'.' + e.ObjectName +
                                QStringLiteral(" @ ") + conn->Server() + u'.' + e.DataBase;
        if (FindWindow(TfrmPlaceholder::staticMetaObject, caption, true))
            continue;
        auto* w = new TfrmPlaceholder(conn->connectionWidget(), QStringLiteral("TfrmExecProc"), caption);
        w->resize(420, 160);
        AddChildWindow(w);
    }
}

void TfrmMain::WorkSpaceDelete()
{
    const QList<QTreeWidgetItem*> sel = selectedInOrder(m_lstWorkSpace);
    if (sel.isEmpty())
        return;
    // The loop changes WorkSpaceList and not the rows, so the item pointers in sel are still good
    // for the next round. Saving and redrawing follow once for the whole selection.
    for (QTreeWidgetItem* item : sel)
        RemoveWorkSpaceEntry(WorkSpaceList, WorkSpaceEntryOf(item));
    SaveWorkSpace();
    ShowWorkSpace(nullptr);
}

void TfrmMain::WorkSpaceRenamed(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The row already shows the new caption when this runs. The list is saved only if the rename
    // reports a change.
    if (RenameWorkSpaceEntry(WorkSpaceList, WorkSpaceEntryOf(item), item->text(0)))
        SaveWorkSpace();
}

void TfrmMain::WorkSpaceSetAlign(int align)
{
    // Without this test the show() below would bring up a dock that the user had closed.
    if (m_dockWorkSpace->isHidden())
        return;
    // Read before the move, because the dock's size is set again from it once the dock is visible
    // at its new edge.
    const int size = workSpaceSize();
    setWorkSpaceAlign(align);
    m_dockWorkSpace->show(); // moving it to another edge hid it
    setWorkSpaceSize(size);
    if (!MDIChildren().isEmpty())
        ShowWorkSpace(nullptr);
}

void TfrmMain::WorkSpaceSetIconView(bool icons)
{
    m_workSpaceStyle = icons ? 0 : 3;
    // The icon view shows the titles under large icons; the details view every column.
    auto* views = findChild<QStackedWidget*>(QStringLiteral("workSpaceViews"));
    QWidget* shown = icons ? static_cast<QWidget*>(workSpaceIcons(this)) : static_cast<QWidget*>(m_lstWorkSpace);
    // Asked before the switch, since the page that gets hidden cannot keep the focus. The focus
    // moves on only if the old view had it, so changing the style does not take it from another
    // window.
    const bool hadFocus = views->currentWidget() && views->currentWidget()->hasFocus();
    views->setCurrentWidget(shown);
    if (hadFocus)
        shown->setFocus();
}

} // namespace qv
