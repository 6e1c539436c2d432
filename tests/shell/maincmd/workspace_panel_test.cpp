// The work-space panel: drops from a connection window's object list, open, rename, delete,
// persisted under WORKSPACE.
#include "shell/main_window.h"
#include "services/options.h"
#include "services/workspace.h"
#include "services/workspace_rules.h"
#include "services/found/settings_helper.h"
#include "shell/mainwin/fake_connection_helper.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::FakeConnectionWindow;

namespace {

// A connection window with an object list of three rows (table, view, index).
FakeConnectionWindow* OpenConnection(const QString& login = "sa")
{
    auto* c = new FakeConnectionWindow(login, "srv", "Sales");
    auto* list = new QTreeWidget(c);
    list->setObjectName("lstObject");
    list->setColumnCount(7);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const struct {
        int type;
        QStringList texts;
    } rows[] = {{45, {"Orders", "Sales", "dbo"}},
                {47, {"vOrders", "Sales", "dbo"}},
                {46, {"IX_Orders", "Sales", "dbo", "", "Orders", "", "OrdersOld"}}};
    for (const auto& r : rows) {
        auto* item = new QTreeWidgetItem(list, r.texts);
        item->setData(0, Qt::UserRole, r.type);
        item->setSelected(true);
    }
    c->open();
    return c;
}

QStringList Titles(TfrmMain& w)
{
    QStringList out;
    for (int i = 0; i < w.lstWorkSpace()->topLevelItemCount(); ++i)
        out << w.lstWorkSpace()->topLevelItem(i)->text(0);
    return out;
}

QTreeWidgetItem* ItemTitled(TfrmMain& w, const QString& title)
{
    for (int i = 0; i < w.lstWorkSpace()->topLevelItemCount(); ++i)
        if (w.lstWorkSpace()->topLevelItem(i)->text(0) == title)
            return w.lstWorkSpace()->topLevelItem(i);
    return nullptr;
}

void Select(TfrmMain& w, const QString& title)
{
    w.lstWorkSpace()->clearSelection();
    QTreeWidgetItem* item = ItemTitled(w, title);
    ASSERT_TRUE(item) << title.toStdString();
    item->setSelected(true);
    w.lstWorkSpace()->setCurrentItem(item);
}

struct WorkSpacePanel : qvtest::SettingsTest {};

} // namespace

TEST(WorkSpaceRules, IndexParentByTreeOrderAndLevel)
{
    const WorkSpaceDropItem ix{46, "IX", {"db", "dbo", "", "T4", "", "T6"}};
    struct Case {
        int sort, level;
        const char* parent;
    } cases[] = {{0, 2, "T4"}, {0, 1, "T6"}, {0, 3, "T6"}, {1, 1, "T4"}, {1, 2, "T4"}, {1, 3, "T6"}};
    for (const Case& c : cases)
        EXPECT_EQ(WorkSpaceParentOf(ix, c.sort, c.level), c.parent) << c.sort << " " << c.level;
    EXPECT_EQ(WorkSpaceParentOf({45, "T", {"db", "dbo", "", "x", "", "y"}}, 0, 2), "");
    // Another login gives separate entries.
    QList<TqvWorkSpace> list;
    EXPECT_EQ(AddWorkSpaceEntries(list, "sa @ srv.db", {ix}, 0, 2), 1);
    EXPECT_EQ(AddWorkSpaceEntries(list, "sa @ srv.db", {ix}, 0, 2), 0);
    EXPECT_EQ(AddWorkSpaceEntries(list, "u2 @ srv.db", {ix}, 0, 2), 1);
    EXPECT_EQ(list[0].Title, "IX (db.dbo.T4)");
}

TEST_F(WorkSpacePanel, DroppingTheSameThreeObjectsTwiceKeepsThree)
{
    TfrmMain w;
    FakeConnectionWindow* c = OpenConnection();
    c->treeLevel = 2;
    QWidget* source = c->findChild<QTreeWidget*>("lstObject");
    EXPECT_FALSE(w.WorkSpaceDropFrom(w.lstWorkSpace())); // only an object list is a source
    EXPECT_TRUE(w.WorkSpaceDropFrom(source));
    EXPECT_TRUE(w.AddToWorkSpace(c)); // the command adds the same way
    qvtest::RestartStore();
    LoadWorkSpace();
    ASSERT_EQ(WorkSpaceList.size(), 3);
    EXPECT_EQ(WorkSpaceList[2].Title, "IX_Orders (Sales.dbo.Orders)");
    EXPECT_EQ(WorkSpaceList[2].ParentObject, "Orders");
    EXPECT_EQ(WorkSpaceList[0].Connect, "sa @ srv.Sales");
    EXPECT_EQ(Titles(w).size(), 3);
    // Stored under WORKSPACE as three numbered keys.
    TqvRegistry& reg = open("WORKSPACE");
    EXPECT_EQ(reg.GetKeyNames().size(), 3);
    reg.CloseKey();
}

TEST_F(WorkSpacePanel, RenameAndDeletePersistAcrossARestart)
{
    {
        TfrmMain w;
        FakeConnectionWindow* c = OpenConnection();
        w.WorkSpaceDropFrom(c->findChild<QTreeWidget*>("lstObject"));
        ItemTitled(w, "Orders (Sales.dbo)")->setText(0, QStringLiteral("受注"));   // the edited caption
        Select(w, "vOrders (Sales.dbo)");
        w.WorkSpaceDelete();
        EXPECT_EQ(Titles(w).size(), 2);
    }
    qvtest::RestartStore();
    WorkSpaceList.clear();
    TfrmMain w;
    OpenConnection();
    QStringList titles = Titles(w);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"IX_Orders (Sales.dbo.OrdersOld)", QStringLiteral("受注")}));
}

// 名前の変更 in the list and in the icon view: the caption typed into its editor and Enter end the
// edit with the new title kept; the Enter opens nothing. Enter on the list afterwards opens.
TEST_F(WorkSpacePanel, EnterThatEndsARenameOpensNothing)
{
    TfrmMain w;
    w.resize(1000, 700);
    w.show();
    QApplication::setActiveWindow(&w);
    FakeConnectionWindow* c = OpenConnection();
    w.WorkSpaceDropFrom(c->findChild<QTreeWidget*>("lstObject"));
    auto* pop = w.findChild<QMenu*>("popWorkSpace");
    ASSERT_TRUE(pop);
    auto* icons = w.findChild<QListView*>("lstWorkSpaceIcons");
    ASSERT_TRUE(icons);
    const struct {
        const char* view;
        const char* style;
        QString title;
    } cases[] = {{"list", "mnuWorkSpaceList", QStringLiteral("受注")}, {"icons", "mnuWorkSpaceIcon", QStringLiteral("受注一覧")}};
    QString before = QStringLiteral("Orders (Sales.dbo)");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.view);
        pop->findChild<QAction*>(k.style)->trigger();
        QApplication::processEvents();
        QAbstractItemView* view = std::string(k.view) == "list" ? static_cast<QAbstractItemView*>(w.lstWorkSpace()) : icons;
        view->setFocus();
        Select(w, before);
        c->calls.clear();
        pop->findChild<QAction*>("mnuWorkSpaceRename")->trigger();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        editor->selectAll();
        for (const QChar ch : k.title) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents();
        EXPECT_TRUE(c->calls.isEmpty()) << c->calls.join("\n").toStdString();
        ASSERT_TRUE(ItemTitled(w, k.title)) << Titles(w).join(", ").toStdString();
        EXPECT_EQ(WorkSpaceList[0].Title, k.title);
        before = k.title;
        // Enter on the view itself opens the entry.
        view->setFocus();
        QKeyEvent open(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(view, &open);
        EXPECT_TRUE(c->calls.contains("OpenObject 45 Sales.dbo.Orders")) << c->calls.join("\n").toStdString();
    }
}

TEST_F(WorkSpacePanel, OpensThroughTheEntrysConnectionOnThePage)
{
    TfrmMain w;
    FakeConnectionWindow* c = OpenConnection();
    w.WorkSpaceDropFrom(c->findChild<QTreeWidget*>("lstObject"));
    Select(w, "Orders (Sales.dbo)");
    qvOption.OpenMode = omData;
    w.lstWorkSpace()->itemDoubleClicked(ItemTitled(w, "Orders (Sales.dbo)"), 0);
    EXPECT_TRUE(c->calls.contains("OpenObject 45 Sales.dbo.Orders"));
    EXPECT_EQ(c->lastMode, omData);
    qvOption.OpenMode = omDefine;
    auto* pop = w.findChild<QMenu*>("popWorkSpace");
    ASSERT_TRUE(pop);
    pop->findChild<QAction*>("mnuWorkSpaceOpenSource")->trigger();
    EXPECT_EQ(c->lastMode, omSource);
    // The record limit is asked; its box makes it the default.
    qvtest::whenModal([](QWidget* d) {
        auto* edit = d->findChild<QLineEdit*>();
        edit->setText("50");
        for (QCheckBox* b : d->findChildren<QCheckBox*>())
            b->setChecked(true);
        static_cast<QDialog*>(d)->accept();
    });
    pop->findChild<QAction*>("mnuWorkSpaceOpenDataTopRecord")->trigger();
    EXPECT_EQ(c->lastMode, omData);
    EXPECT_EQ(c->lastTopRecord, 50);
    EXPECT_EQ(qvOption.DefTopRecord, 50);
    // Enable states of the popup by the selected kind.
    w.lstWorkSpace()->customContextMenuRequested(QPoint(1, 1));
    pop->hide();
    EXPECT_TRUE(pop->findChild<QAction*>("mnuWorkSpaceOpenData")->isEnabled());
    EXPECT_FALSE(pop->findChild<QAction*>("mnuWorkSpaceExec")->isEnabled());
    // A procedure's entry runs through its connection's stored-program runner.
    c->calls.clear();
    auto* list = c->findChild<QTreeWidget*>("lstObject");
    list->clearSelection();
    auto* proc = new QTreeWidgetItem(list, {"P", "Sales", "dbo"});
    proc->setData(0, Qt::UserRole, 51);
    proc->setSelected(true);
    w.WorkSpaceDropFrom(list);
    Select(w, "P (Sales.dbo)");
    w.lstWorkSpace()->customContextMenuRequested(QPoint(1, 1));
    pop->hide();
    pop->findChild<QAction*>("mnuWorkSpaceExec")->trigger();
    EXPECT_EQ(c->calls, QStringList({"RunStoredProgram 51 Sales.dbo.P"}));
    // An entry whose connection is closed is skipped.
    c->calls.clear();
    delete c;
    WorkSpaceList = {{45, "X", "dbo", "X", "", "Sales", "sa @ srv.Sales"}};
    w.WorkSpaceOpen(false, omDefine, false);
    SUCCEED();
}

TEST_F(WorkSpacePanel, DockPositionAndRender)
{
    TfrmMain w;
    w.resize(1000, 700);
    w.show();
    FakeConnectionWindow* c = OpenConnection();
    w.WorkSpaceDropFrom(c->findChild<QTreeWidget*>("lstObject"));
    w.WorkSpaceSetIconView(false);
    QApplication::processEvents();
    qvtest::saveGrab(&w, "main_window_workspace");
    Select(w, "Orders (Sales.dbo)");
    auto* pop = w.findChild<QMenu*>("popWorkSpace");
    w.lstWorkSpace()->customContextMenuRequested(QPoint(20, 10));
    QApplication::processEvents();
    EXPECT_TRUE(pop->isVisible());
    EXPECT_TRUE(pop->findChild<QAction*>("mnuWorkSpaceList")->isChecked());
    qvtest::saveGrab(pop, "workspace_popup");
    pop->hide();
    w.WorkSpaceSetAlign(3);
    EXPECT_EQ(w.workSpaceAlign(), 3);
    EXPECT_FALSE(w.workSpaceDock()->isHidden());
    QApplication::processEvents();
    EXPECT_LT(w.workSpaceDock()->geometry().right(), w.mdiArea()->geometry().left() + 1);
    w.setWorkSpaceVisible(false);
    w.WorkSpaceSetAlign(1); // hidden: nothing happens
    EXPECT_EQ(w.workSpaceAlign(), 3);
    w.setWorkSpaceVisible(true);
    w.WorkSpaceSetAlign(2);
    w.WorkSpaceSetIconView(true);
    QApplication::processEvents();
    EXPECT_TRUE(w.workSpaceDock()->isVisible());
    EXPECT_GT(w.workSpaceDock()->geometry().top(), w.mdiArea()->geometry().bottom() - 1);
    qvtest::saveGrab(&w, "main_window_workspace_icons");
}

// "アイコン表示" shows the entries as an icon view (large icons, titles under them), the same
// entries and selection as the list; a double click on an icon opens its object, Enter opens the
// selected ones; "リスト表示" brings back the list with its columns.
TEST_F(WorkSpacePanel, IconViewShowsTheEntriesAsIcons)
{
    TfrmMain w;
    w.resize(1000, 700);
    w.show();
    FakeConnectionWindow* c = OpenConnection();
    w.WorkSpaceDropFrom(c->findChild<QTreeWidget*>("lstObject"));
    auto* pop = w.findChild<QMenu*>("popWorkSpace");
    ASSERT_TRUE(pop);
    pop->findChild<QAction*>("mnuWorkSpaceIcon")->trigger();
    QApplication::processEvents();
    auto* icons = w.findChild<QListView*>("lstWorkSpaceIcons");
    ASSERT_TRUE(icons);
    EXPECT_TRUE(icons->isVisible());
    EXPECT_FALSE(w.lstWorkSpace()->isVisible());
    EXPECT_EQ(icons->viewMode(), QListView::IconMode);
    QStringList shown;
    for (int r = 0; r < icons->model()->rowCount(); ++r)
        shown << icons->model()->index(r, 0).data().toString();
    EXPECT_EQ(shown, Titles(w));
    // Icons lie side by side, each with its image above its title.
    const QRect first = icons->visualRect(icons->model()->index(0, 0));
    const QRect second = icons->visualRect(icons->model()->index(1, 0));
    EXPECT_EQ(first.top(), second.top());
    EXPECT_GT(second.left(), first.left());
    EXPECT_GE(first.height(), icons->iconSize().height() + icons->fontMetrics().height());
    qvtest::saveGrab(&w, "main_window_workspace_icon_view");

    // A double click on the icon of Orders opens it.
    const int row = static_cast<int>(Titles(w).indexOf("Orders (Sales.dbo)"));
    ASSERT_GE(row, 0);
    const QPoint at = icons->visualRect(icons->model()->index(row, 0)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, icons->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(icons->viewport(), &e);
    }
    EXPECT_EQ(w.lstWorkSpace()->selectedItems(), QList<QTreeWidgetItem*>{ItemTitled(w, "Orders (Sales.dbo)")});
    EXPECT_TRUE(c->calls.contains("OpenObject 45 Sales.dbo.Orders")) << c->calls.join("\n").toStdString();

    // Enter in the icon view opens the selection too.
    c->calls.clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(icons, &enter);
    EXPECT_TRUE(c->calls.contains("OpenObject 45 Sales.dbo.Orders")) << c->calls.join("\n").toStdString();

    pop->findChild<QAction*>("mnuWorkSpaceList")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(w.lstWorkSpace()->isVisible());
    EXPECT_FALSE(icons->isVisible());
    EXPECT_FALSE(w.lstWorkSpace()->isHeaderHidden());
}

namespace {

// A press and release of `button` at `at` of the view's viewport, as the window system sends them.
void ClickViewport(QAbstractItemView* view, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
}

// A right click on the view at `at`: the press and release, then the context-menu event that
// pops the work space's menu up.
QMenu* RightClick(TfrmMain& w, QAbstractItemView* view, QPoint at)
{
    ClickViewport(view, at, Qt::RightButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &menu);
    QApplication::processEvents();
    auto* pop = w.findChild<QMenu*>("popWorkSpace");
    return pop && pop->isVisible() ? pop : nullptr;
}

// Clicks the item of the shown menu with the mouse.
void ClickMenuItem(QMenu* pop, const char* name)
{
    QAction* a = pop->findChild<QAction*>(name);
    ASSERT_TRUE(a && a->isVisible() && a->isEnabled()) << name;
    const QPoint at = pop->actionGeometry(a).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, pop->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pop, &e);
    }
    QApplication::processEvents();
}

} // namespace

// The entry clicked in the list, then clicked again in the icon view, is the selected entry for
// every command: the popup's open items are enabled, Enter and a double click open it.
TEST_F(WorkSpacePanel, AnEntryClickedInTheIconViewAfterTheListIsSelectedForEveryCommand)
{
    TfrmMain w;
    w.resize(1000, 700);
    w.show();
    QApplication::setActiveWindow(&w);
    FakeConnectionWindow* c = OpenConnection();
    w.WorkSpaceDropFrom(c->findChild<QTreeWidget*>("lstObject"));
    auto* icons = w.findChild<QListView*>("lstWorkSpaceIcons");
    ASSERT_TRUE(icons);
    QTreeWidget* list = w.lstWorkSpace();
    const QString orders = QStringLiteral("Orders (Sales.dbo)");
    const int row = static_cast<int>(Titles(w).indexOf(orders));
    ASSERT_GE(row, 0);

    // リスト表示 from the menu of the icon view, Orders clicked in the list.
    w.WorkSpaceSetIconView(true);
    QApplication::processEvents();
    QMenu* pop = RightClick(w, icons, QPoint(icons->viewport()->width() - 2, icons->viewport()->height() - 2));
    ASSERT_TRUE(pop);
    ClickMenuItem(pop, "mnuWorkSpaceList");
    ASSERT_TRUE(list->isVisible());
    ClickViewport(list, list->visualItemRect(ItemTitled(w, orders)).center());
    ASSERT_EQ(list->selectedItems(), QList<QTreeWidgetItem*>{ItemTitled(w, orders)});

    // アイコン表示 from the list's menu, the same entry clicked among the icons.
    pop = RightClick(w, list, list->visualItemRect(ItemTitled(w, orders)).center());
    ASSERT_TRUE(pop);
    ClickMenuItem(pop, "mnuWorkSpaceIcon");
    ASSERT_TRUE(icons->isVisible());
    const QPoint at = icons->visualRect(icons->model()->index(row, 0)).center();
    ClickViewport(icons, at);
    EXPECT_TRUE(icons->selectionModel()->isSelected(icons->model()->index(row, 0))) << "painted selected";
    EXPECT_EQ(list->selectedItems(), QList<QTreeWidgetItem*>{ItemTitled(w, orders)});

    // Its popup offers the commands of a selected table.
    pop = RightClick(w, icons, at);
    ASSERT_TRUE(pop);
    for (const char* item : {"mnuWorkSpaceOpenDefine", "mnuWorkSpaceOpenSource", "mnuWorkSpaceOpenData", "mnuWorkSpaceRename",
                             "mnuWorkSpaceDelete"})
        EXPECT_TRUE(pop->findChild<QAction*>(item)->isEnabled()) << item;
    pop->hide();

    // Enter opens it, and so does a double click.
    icons->setFocus();
    c->calls.clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(icons, &enter);
    EXPECT_EQ(c->calls, QStringList{"OpenObject 45 Sales.dbo.Orders"});
    c->calls.clear();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, icons->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(icons->viewport(), &e);
    }
    EXPECT_EQ(c->calls, QStringList{"OpenObject 45 Sales.dbo.Orders"});
    qvtest::saveGrab(&w, "workspace_icon_selected_after_list");
}
