// The administration and tool windows in a main window of its first-start size (1024 x 720),
// logged on to the demo: each opens from the command a user takes (the main menu, the job list,
// the connection window's object list and tree), lies inside the main area (a modal one inside
// the main window) and has at least the room its layout needs, so nothing of it is cut. Saved
// as PNGs to look at.
#include "admin/backup/dblist_window.h"
#include "admin/database/database_window.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/jobs/jobs_grids.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/jobs/jobs_history_window.h"
#include "admin/jobs/jobs_run_window.h"
#include "admin/jobs/jobs_schedule_window.h"
#include "admin/backup/backup_window.h"
#include "admin/backup/restore_window.h"
#include "admin/session/session_lock_window.h"
#include "admin/session/session_process_window.h"
#include "admin/storage/attach_window.h"
#include "admin/storage/storage_window.h"
#include "tools/adviser/adviser_window.h"
#include "tools/bcp/loader_window.h"
#include "tools/compare/compare_window.h"
#include "tools/crud/sql_crud_window.h"
#include "tools/field/field_window.h"
#include "tools/report/xls_setup_window.h"
#include "tools/trace/sql_catch_window.h"
#include "tools/generate/data_generate_window.h"
#include "objects/login_window.h"
#include "objects/security_list_window.h"
#include "tables/report_definition.h"
#include "tables/data_object_window.h"
#include "tables/table_window.h"
#include "sql/sql_designer.h"
#include "sql/sql_window.h"
#include "sql/table_list_window.h"
#include "sql/query_design.h"
#include "editor/sqlmemo/qvmemo.h"
#include "connection/object_window_actions.h"
#include "admin/session/trace_text.h"
#include "services/options.h"
#include "shell/option_commands.h"
#include "shell/window_commands.h"
#include "services/registered_windows.h"
#include "tools/field/field_window.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "controls/grid/string_grid.h"
#include "define_window_e2e_helper.h"
#include "report_definition_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "tree_item_helper.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QCursor>
#include <QSet>
#include <QToolBar>
#include <QScrollArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QSplitter>
#include <QComboBox>
#include <QStyle>
#include <QFontMetrics>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct AdminWindowFitE2E : DefineWindowE2E {
    AdminWindowFitE2E() : DefineWindowE2E(QStringList()) {}

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        // A box that comes up is noted and closed: it fails the test instead of stopping it.
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        watcher.start();
        // The main window of the first start; on a screen of the fit runs (tests/fixtures/screens)
        // placed on it as the program places it.
        main.resize(1024, 720);
        if (OnFitScreen())
            main.KeepOnScreen();
        main.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        watcher.stop();
        DefineWindowE2E::TearDown();
    }
    static bool OnFitScreen()
    {
        return QGuiApplication::primaryScreen()->name().startsWith(QLatin1String("fit-"));
    }
    static QString ScreenName()
    {
        return OnFitScreen() ? QGuiApplication::primaryScreen()->name().mid(4) + "_" : QString();
    }
    std::string Trouble() const
    {
        return ("boxes: " + boxes.join(" | ") + "\nerrors: " + errors.join(" | ") + "\nunanswered:\n" + Unmatched()).toStdString();
    }
    // The window lies inside the main area and is no smaller than its layout needs.
    void ExpectFits(QWidget* w, const char* what)
    {
        SCOPED_TRACE(what);
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        ASSERT_TRUE(sub);
        const QRect area = sub->mdiArea()->viewport()->rect();
        EXPECT_TRUE(area.contains(sub->geometry())) << "area " << area.width() << "x" << area.height() << ", window at "
                                                    << sub->x() << "," << sub->y() << " " << sub->width() << "x"
                                                    << sub->height() << ", least " << sub->minimumSizeHint().height();
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_GE(w->width(), least.width()) << "least width " << least.width();
        EXPECT_GE(w->height(), least.height()) << "least height " << least.height();
    }
    // The window fits on every page of each of its tab widgets, and no list or grid of the page
    // is squeezed below three rows.
    void ExpectFitsOnEveryPage(QWidget* w, const QString& what)
    {
        QCoreApplication::processEvents();
        ExpectFits(w, qPrintable(what));
        ExpectRows(w, what);
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()).section("::", -1) : w->objectName();
        saveGrab(w->parentWidget() ? w->parentWidget() : w, "fit_" + ScreenName() + name);
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            if (!tabs->isVisibleTo(w))
                continue;
            const int was = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                    continue;
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                const QString page = what + " / " + tabs->tabText(i);
                ExpectFits(w, qPrintable(page));
                ExpectRows(w, page);
                saveGrab(w->parentWidget() ? w->parentWidget() : w, "fit_" + ScreenName() + name + "_" + QString::number(i));
            }
            tabs->setCurrentIndex(was);
        }
    }
    // Every list, grid and text pane that is shown has room for three rows of its text.
    static void ExpectRows(QWidget* w, const QString& what)
    {
        for (QAbstractScrollArea* area : w->findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisible() || qobject_cast<QScrollArea*>(area) || qobject_cast<QHeaderView*>(area) ||
                area->inherits("QComboBoxListView") ||
                area->viewport()->height() <= 0)
                continue;
            const int least = 3 * area->fontMetrics().height();
            EXPECT_GE(area->viewport()->height(), least)
                << qPrintable(what) << ": " << area->metaObject()->className() << " " << qPrintable(area->objectName())
                << " shows " << area->viewport()->height() << " px";
        }
        // A grid's rows are taller than a line of text: each shows its rows whole, up to three.
        for (TqvStringGrid* g : w->findChildren<TqvStringGrid*>()) {
            if (!g->isVisible() || g->viewport()->height() <= 0)
                continue;
            const int rows = std::min(3, g->RowCount() - g->FixedRows());
            EXPECT_GE(g->VisibleRowCount(), rows) << qPrintable(what) << ": grid " << qPrintable(g->objectName()) << " of "
                                                   << g->RowCount() - g->FixedRows() << " rows shows "
                                                   << g->VisibleRowCount() << " whole";
        }
    }
    template <class T>
    T* FromMenu(const char* action)
    {
        main.action(action)->trigger();
        return Child<T>();
    }

    // The modal dialog that open shows: inside the main window, no smaller than its layout
    // needs, every list with room for three rows, on every page; then closed with Esc's answer.
    void ExpectModalFitsOnEveryPage(const std::function<void()>& open, const QString& what)
    {
        EXPECT_TRUE(CheckModals(open, what)) << qPrintable(what) << Trouble();
    }
    // The same for the modal dialog `open` may show: whether one came.
    bool CheckModals(const std::function<void()>& open, const QString& what)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || qobject_cast<QMessageBox*>(d) || !d->isVisible())
                return;
            poll.stop();
            seen = true;
            const auto check = [&](const QString& page, const QString& file) {
                QCoreApplication::processEvents();
                SCOPED_TRACE(qPrintable(page));
                const QRect frame = main.frameGeometry();
                const QRect at = d->frameGeometry();
                EXPECT_TRUE(frame.contains(at)) << "main " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                                << frame.height() << ", dialog at " << at.x() << "," << at.y() << " "
                                                << at.width() << "x" << at.height();
                const QSize least = d->minimumSizeHint().expandedTo(d->minimumSize());
                EXPECT_GE(d->width(), least.width()) << "least width " << least.width();
                EXPECT_GE(d->height(), least.height()) << "least height " << least.height();
                ExpectRows(d, page);
                // The dialog's own buttons (OK, キャンセル …; not those of a page that scrolls) are whole.
                for (QPushButton* b : d->findChildren<QPushButton*>()) {
                    bool paged = false;
                    for (QWidget* p = b->parentWidget(); p && p != d; p = p->parentWidget())
                        paged = paged || qobject_cast<QScrollArea*>(p);
                    if (!b->isVisible() || paged)
                        continue;
                    const QRect at(b->mapTo(d, QPoint()), b->size());
                    EXPECT_TRUE(d->rect().contains(at)) << qPrintable(b->text()) << " at " << at.x() << "," << at.y()
                                                        << " of " << d->width() << "x" << d->height();
                }
                saveGrab(d, file);
            };
            const QString name = "fit_" + ScreenName() + (d->objectName().isEmpty() ? QString::fromLatin1(d->metaObject()->className()).section("::", -1) : d->objectName());
            check(what, name);
            for (QTabWidget* tabs : d->findChildren<QTabWidget*>()) {
                if (!tabs->isVisibleTo(d))
                    continue;
                for (int i = 0; i < tabs->count(); ++i) {
                    if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                        continue;
                    tabs->setCurrentIndex(i);
                    check(what + " / " + tabs->tabText(i), name + "_" + QString::number(i));
                }
            }
            d->reject();
        });
        poll.start();
        open();
        poll.stop();
        return seen;
    }
    // A window of its own (not of the main area, not modal): whole on the free area of its
    // screen and no smaller than its layout needs.
    void ExpectOnScreen(QWidget* w, const QString& what)
    {
        SCOPED_TRACE(qPrintable(what));
        QCoreApplication::processEvents();
        const QRect free = (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        const QRect frame = w->frameGeometry();
        // (The plain offscreen screen is narrower than the main window of the first start.)
        if (OnFitScreen())
            EXPECT_TRUE(free.contains(frame)) << "screen " << free.width() << "x" << free.height() << ", window at " << frame.x()
                                          << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_GE(w->width(), least.width()) << "least width " << least.width();
        EXPECT_GE(w->height(), least.height()) << "least height " << least.height();
        ExpectRows(w, what);
    }
    QTreeWidgetItem* SalesNode(const QString& type = QString())
    {
        QTreeWidgetItem* root = conn->lstTree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == "SalesDemo") {
                QTreeWidgetItem* db = root->child(i);
                if (type.isEmpty())
                    return db;
                for (int j = 0; j < db->childCount(); ++j)
                    if (db->child(j)->text(0) == type)
                        return db->child(j);
            }
        return nullptr;
    }
    // Lists the objects of a SalesDemo folder and selects the named ones.
    bool SelectObjects(const QString& type, const QStringList& names)
    {
        QTreeWidgetItem* node = SalesNode(type);
        if (!node)
            return false;
        conn->lstTree->setCurrentItem(node);
        conn->lstObject->clearSelection();
        for (const QString& n : names) {
            QTreeWidgetItem* item = conn->lstObject->findItems(n, Qt::MatchExactly).value(0);
            if (!item)
                return false;
            conn->actions()->SetRowSelected(item, true);
            conn->lstObject->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
        return true;
    }

    QTimer watcher;
};

} // namespace

TEST_F(AdminWindowFitE2E, DatabaseWindowFitsTheMainAreaOfTheFirstStart)
{
    auto* list = FromMenu<TfrmDbList>("actAdminDatabase");
    ASSERT_TRUE(list) << Trouble();
    ExpectFits(list, "database list");
    SelectOnly(list->lstDataBase, QStringLiteral("SalesDemo"));
    list->UpdateActions();
    list->actOpen->trigger();
    auto* db = Child<Tfrmdb>();
    ASSERT_TRUE(db) << Trouble();
    QCoreApplication::processEvents();
    ExpectFits(db, "database window");
    saveGrab(&main, QStringLiteral("admin_database_window_1024x720"));
    for (int i = 0; i < db->pagObject->count(); ++i) {
        db->pagObject->setCurrentIndex(i);
        QCoreApplication::processEvents();
        ExpectFits(db, qPrintable(db->pagObject->tabText(i)));
        ExpectRows(db, db->pagObject->tabText(i));
        saveGrab(db->parentWidget(), QStringLiteral("admin_database_window_page%1").arg(i));
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

TEST_F(AdminWindowFitE2E, JobWindowsFitTheMainAreaOfTheFirstStart)
{
    auto* list = FromMenu<TfrmJobList>("actAdminJob");
    ASSERT_TRUE(list) << Trouble();
    QCoreApplication::processEvents();
    ExpectFits(list, "job list");
    saveGrab(&main, QStringLiteral("admin_job_list_1024x720"));
    list->pagJobList->setCurrentWidget(list->tabJob);
    SelectOnly(list->lstJob, QString::fromUtf8("SalesDemo 完全バックアップ"));
    list->UpdateActions();
    list->actOpen->trigger();
    auto* job = Child<TfrmJob>();
    ASSERT_TRUE(job) << Trouble();
    QCoreApplication::processEvents();
    ExpectFits(job, "job window");
    saveGrab(&main, QStringLiteral("admin_job_window_1024x720"));
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

// Every window and dialog the main window's menus and tool bars open, each from its item: the
// commands of the windows of the other parts (the registered administration and tool windows
// among them), the new-object buttons, the version window and the log-on dialog. A window of the
// main area lies inside it on every page, a modal dialog inside the main window with its own
// buttons whole, a window of its own on the screen; nothing is cut, no list squeezed to a row or
// two. Every window command of the program stands in a menu or on a tool bar.
TEST_F(AdminWindowFitE2E, EveryWindowOfTheMenusAndToolBarsFits)
{
    // Put back however the test ends: a later test must not meet this folder.
    const auto restoreTrace = qScopeGuard([saved = TrcOption] { TrcOption = saved; });
    TrcOption.Path = QStringList{"/var/opt/mssql/trace/"}; // no folder question on opening
    const qvtest::ReportDefinitionOnDisk def("objects", "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/>");
    ASSERT_TRUE(def.written());
    InstallOptionCommands(main); // as the program does at start

    // The items of the menus (their sub-menus too) and of the tool bars, in that order.
    QList<QAction*> items;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        emit menu->aboutToShow(); // the menu as the user opens it
        for (QAction* a : menu->actions()) {
            if (a->menu())
                walk(a->menu());
            else if (!a->isSeparator() && !items.contains(a))
                items << a;
        }
    };
    for (QAction* top : main.menuBar()->actions())
        if (top->menu())
            walk(top->menu());
    QSet<QAction*> newObject;
    for (QToolBar* bar : main.toolBars())
        for (QAction* a : bar->actions()) {
            if (bar->objectName() == QLatin1String("pnlNewObj"))
                newObject << a;
            if (!a->isSeparator() && !a->objectName().isEmpty() && !items.contains(a))
                items << a;
        }
    // The items that open a window: the window commands, the new-object buttons, the version
    // window and the log-on dialog.
    QStringList opened;
    for (QAction* a : items) {
        const QString name = a->objectName();
        if (!FindWindowCommand(name) && !newObject.contains(a) && name != QLatin1String("actHelpAbout") &&
            name != QLatin1String("actDBLogon"))
            continue;
        SCOPED_TRACE(qPrintable(name));
        opened << name;
        ASSERT_TRUE(a->isEnabled()) << qPrintable(name);
        QCoreApplication::processEvents();
        const QList<QWidget*> children = main.MDIChildren();
        QSet<QWidget*> windows;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible())
                windows << t;
        const bool modal = CheckModals([a] { a->trigger(); }, name);
        QCoreApplication::processEvents();
        bool window = false;
        for (QWidget* c : main.MDIChildren())
            if (!children.contains(c)) {
                window = true;
                ExpectFitsOnEveryPage(c, name);
                c->parentWidget()->close();
                QCoreApplication::processEvents();
            }
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && !windows.contains(t) && !qobject_cast<QMenu*>(t) && !qobject_cast<QMessageBox*>(t)) {
                window = true;
                ExpectOnScreen(t, name);
                saveGrab(t, "fit_" + ScreenName() + (t->objectName().isEmpty() ? name : t->objectName()));
                t->close();
                QCoreApplication::processEvents();
            }
        EXPECT_TRUE(modal || window) << qPrintable(name) << " opened nothing " << Trouble();
    }
    for (const WindowCommand& c : WindowCommands())
        EXPECT_TRUE(opened.contains(QLatin1String(c.action))) << c.action << " stands in no menu and on no tool bar";
    for (const RegisteredWindow& w : RegisteredWindows())
        if (w.hasCommand())
            EXPECT_TRUE(opened.contains(QLatin1String(w.action.name))) << w.action.name;
    EXPECT_GE(opened.size(), 9 + 2); // the new-object buttons and the two dialogs at least
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

// The windows opened from the job list: a new job, a job, its history, its run window, the
// shared schedule; each inside the main area on every page.
TEST_F(AdminWindowFitE2E, JobListWindowsFitOnEveryPage)
{
    auto* list = FromMenu<TfrmJobList>("actAdminJob");
    ASSERT_TRUE(list) << Trouble();
    list->pagJobList->setCurrentWidget(list->tabJob);
    list->UpdateActions();
    list->actNew->trigger();
    auto* fresh = Child<TfrmJob>();
    ASSERT_TRUE(fresh) << Trouble();
    ExpectFitsOnEveryPage(fresh, "new job");
    // It opens as wide as its step grid's columns, or as the whole area where that is narrower.
    int columns = 0;
    for (int c = 0; c < fresh->fraGrids->grdStep->ColCount(); ++c)
        columns += fresh->fraGrids->grdStep->ColWidths(c);
    const int area = fresh->parentWidget()->parentWidget()->width();
    EXPECT_GE(fresh->parentWidget()->width(), std::min(area, columns)) << "area " << area << ", columns " << columns;
    fresh->parentWidget()->close();
    QCoreApplication::processEvents();

    const QString job = QString::fromUtf8("SalesDemo 完全バックアップ");
    const struct {
        QAction* action;
        const char* what;
    } opens[] = {{list->actOpen, "job"}, {list->actShowHist, "job history"}, {list->actRun, "job run"}};
    for (const auto& o : opens) {
        list->pagJobList->setCurrentWidget(list->tabJob);
        SelectOnly(list->lstJob, job);
        list->UpdateActions();
        const int before = int(main.MDIChildren().size());
        o.action->trigger();
        QCoreApplication::processEvents();
        ASSERT_GT(int(main.MDIChildren().size()), before) << o.what << Trouble();
        QWidget* w = main.MDIChildren().last();
        ExpectFitsOnEveryPage(w, o.what);
        w->parentWidget()->close();
        QCoreApplication::processEvents();
    }
    list->pagJobList->setCurrentWidget(list->tabSchedule);
    SelectOnly(list->lstSchedule, QString::fromUtf8("毎晩 2 時"));
    list->UpdateActions();
    list->actOpen->trigger();
    auto* schedule = Child<Tfrmjobschedule>();
    ASSERT_TRUE(schedule) << Trouble();
    ExpectFitsOnEveryPage(schedule, "shared schedule");
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

// The report definition editor of the tool menu, a modal window, with a definition on its page.
TEST_F(AdminWindowFitE2E, ReportDefinitionEditorFitsOnEveryPage)
{
    const qvtest::ReportDefinitionOnDisk def("objects", "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/>"
                                              "<BODY NAME=\"OBJECTNAME\" ROW=\"1\" COL=\"2\"/>");
    ASSERT_TRUE(def.written());
    ExpectModalFitsOnEveryPage([this] { main.action("actToolReportSetup")->trigger(); }, "report definition editor");
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

// The administration and tool windows that open from the connection window's object list and
// tree rather than from the main menu, each on every page.
TEST_F(AdminWindowFitE2E, ObjectListWindowsFitOnEveryPage)
{
    const struct {
        const char* type;
        QStringList names;
        const char* action;
    } lists[] = {
        {"TABLE", {"Customers", "Orders"}, "actMatrix"},
        {"TABLE", {"Customers", "Orders"}, "actGrant"},
        {"PROCEDURE", {"GetCustomerOrders"}, "actComment"},
        {"TABLE", {"Customers"}, "actLoad"},
    };
    for (const auto& o : lists) {
        ASSERT_TRUE(SelectObjects(QString::fromLatin1(o.type), o.names)) << o.action << Trouble();
        conn->actions()->mnuObjectClick();
        QAction* a = conn->actions()->action(QString::fromLatin1(o.action));
        ASSERT_TRUE(a && a->isEnabled()) << o.action;
        const int before = int(main.MDIChildren().size());
        a->trigger();
        QCoreApplication::processEvents();
        ASSERT_GT(int(main.MDIChildren().size()), before) << o.action << Trouble();
        QWidget* w = main.MDIChildren().last();
        ExpectFitsOnEveryPage(w, QString::fromLatin1(o.action));
        w->parentWidget()->close();
        QCoreApplication::processEvents();
    }
    // The tree's popup on the SalesDemo node: the users, roles and schemas of the database.
    conn->lstTree->setCurrentItem(SalesNode());
    conn->actions()->popTreePopup();
    const int before = int(main.MDIChildren().size());
    conn->actions()->action("actUser")->trigger();
    QCoreApplication::processEvents();
    ASSERT_GT(int(main.MDIChildren().size()), before) << Trouble();
    auto* users = qobject_cast<TfrmUserList*>(main.MDIChildren().last());
    ASSERT_TRUE(users) << Trouble();
    ExpectFitsOnEveryPage(users, "actUser");
    // The login Tanaka from the list's login page: its definition and its server permissions.
    users->pagUsrList->setCurrentWidget(users->tabLogin);
    QCoreApplication::processEvents();
    QTreeWidgetItem* tanaka = users->lstObject->findItems("Tanaka", Qt::MatchExactly).value(0);
    ASSERT_TRUE(tanaka) << Trouble();
    users->lstObject->setCurrentItem(tanaka);
    emit users->lstObject->itemDoubleClicked(tanaka, 0);
    QCoreApplication::processEvents();
    auto* login = qobject_cast<TfrmLogin*>(main.MDIChildren().last());
    ASSERT_TRUE(login) << Trouble();
    ExpectFitsOnEveryPage(login, "login Tanaka");
    login->parentWidget()->close();
    users->parentWidget()->close();
    QCoreApplication::processEvents();

    // The statistics dialog of the selected tables, and the test-data generator of a table
    // window's data page: both modal.
    ASSERT_TRUE(SelectObjects("TABLE", {"Customers", "Orders"})) << Trouble();
    conn->actions()->mnuObjectClick();
    ExpectModalFitsOnEveryPage([this] { conn->actions()->action("actAnalyze")->trigger(); }, "actAnalyze");
    ASSERT_TRUE(SelectObjects("TABLE", {"Customers"})) << Trouble();
    emit conn->lstObject->itemDoubleClicked(conn->lstObject->currentItem(), 0);
    auto* table = Child<TfrmTable>();
    ASSERT_TRUE(table) << Trouble();
    ExpectModalFitsOnEveryPage([table] { table->actDataGenerate->trigger(); }, "test-data generator");
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

// The definition window of an object of each kind, opened by a double click in the SalesDemo
// list: inside the main area on every page, the pages a new object's window does not offer (the
// permissions, the dependencies, the data, a foreign key's) among them.
TEST_F(AdminWindowFitE2E, DefinitionWindowsOfObjectsFitOnEveryPage)
{
    for (const char* name : {"Customers", "vCustomerOrders", "GetCustomerOrders", "fnTaxIncluded", "trCustomers_Update",
                             "OrderNumbers", "Kokyaku", "IX_Orders_CustomerID", "FK_Orders_Customers",
                             "CK_Products_UnitPrice", "PK_Products"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SelectObjects(QString(), {QString::fromLatin1(name)})) << Trouble();
        const int before = int(main.MDIChildren().size());
        emit conn->lstObject->itemDoubleClicked(conn->lstObject->currentItem(), 0);
        QCoreApplication::processEvents();
        ASSERT_GT(int(main.MDIChildren().size()), before) << Trouble();
        QWidget* w = main.MDIChildren().last();
        ExpectFitsOnEveryPage(w, QString::fromLatin1(name));
        w->parentWidget()->close();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

// The main window as the program places it at the start, on the screen of the run: its frame on
// the screen's free area, the status bar at its bottom whole.
TEST_F(AdminWindowFitE2E, TheMainWindowIsWholeOnTheScreen)
{
    main.resize(1024, 720);
    main.KeepOnScreen();
    QCoreApplication::processEvents();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = main.frameGeometry();
    EXPECT_TRUE(free.contains(frame)) << "screen " << free.width() << "x" << free.height() << ", window at " << frame.x()
                                      << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    const QWidget* status = main.statusBar();
    ASSERT_TRUE(status && status->isVisible());
    EXPECT_TRUE(free.contains(QRect(status->mapToGlobal(QPoint()), status->size())));
    EXPECT_GE(status->height(), status->minimumSizeHint().height());
    saveGrab(&main, "fit_" + ScreenName() + "main");
}

// The two option dialogs of the tool menu, each on every page: inside the main window, nothing
// cut, OK and キャンセル whole.
TEST_F(AdminWindowFitE2E, OptionDialogsFitOnEveryPage)
{
    InstallOptionCommands(main); // as the program does at start
    for (const char* action : {"actToolOption", "actToolEditorOption"}) {
        ExpectModalFitsOnEveryPage([&] { main.action(action)->trigger(); }, QString::fromLatin1(action));
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

// The query builder beside a result, in the SQL window as it opens in the main window: the design
// area takes about half of the builder and shows the table box read from the statement with its
// first columns, the column grid shows its header and rows whole, and the splitter between them
// stays. The table chooser's caption is whole.
TEST_F(AdminWindowFitE2E, TheBuilderKeepsItsDesignAreaBesideAResult)
{
    main.action("actViewSQL")->trigger();
    auto* sql = Child<TfrmSQL>();
    ASSERT_TRUE(sql) << Trouble();
    const int db = sql->cmbDatabase->findText("SalesDemo");
    sql->cmbDatabase->setCurrentIndex(db);
    emit sql->cmbDatabase->activated(db);
    sql->txtSQL->Lines().Assign({"select * from dbo.Customers"});
    sql->actExec->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sql->pagData->isVisible()) << Trouble();
    sql->btnShowDesign->trigger();
    const auto restore = qScopeGuard([sql] {
        if (sql->btnShowDesign->isChecked())
            sql->btnShowDesign->trigger(); // the next SQL window of the process opens without it
    });
    QCoreApplication::processEvents();
    ExpectFits(sql, "SQL window");
    saveGrab(sql->parentWidget(), "fit_" + ScreenName() + "builder_with_result");

    TqvBuilderPage* build = sql->pnlBuild;
    TqvSQLDesigner* design = build->SQLDesign;
    ASSERT_EQ(design->Design().Tables().size(), 1u) << Trouble();
    const int room = design->height() + build->grdColumn->parentWidget()->height();
    EXPECT_GE(design->height(), room * 2 / 5) << "design area " << design->height() << " px of " << room;
    // The box's title, its alias and its first columns are in sight (its column list scrolls).
    const QRect box = design->Design().Tables().front()->Bounds;
    const TqvBoxMetrics& m = design->Design().Metrics;
    const int columns = box.top() + m.HeaderHeight + m.AliasHeight + 2 * m.ItemHeight;
    EXPECT_GE(design->viewport()->height(), columns) << "the design area shows " << design->viewport()->height() << " px";
    EXPECT_GT(build->splBuild->handle(1)->height(), 0) << "the splitter between the two is gone";
    QTableWidget* grid = build->grdColumn;
    ASSERT_GT(grid->rowCount(), 0);
    EXPECT_TRUE(grid->horizontalHeader()->isVisible());
    const int rows = std::min(3, grid->rowCount());
    EXPECT_GE(grid->viewport()->height(), grid->rowViewportPosition(rows - 1) + grid->rowHeight(rows - 1))
        << "the column grid shows " << grid->viewport()->height() << " px";
    EXPECT_GT(sql->pagData->height(), 0) << "the result gave all its room";

    bool captionWhole = false;
    const auto savedHook = TfrmTableList::ExecHook;
    TfrmTableList::ExecHook = [&](TfrmTableList* w) {
        w->show();
        QCoreApplication::processEvents();
        QFont title = w->font();
        title.setBold(true);
        const int bar = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        captionWhole = w->width() >= QFontMetrics(title).horizontalAdvance(w->windowTitle()) + 3 * bar;
        EXPECT_TRUE(captionWhole) << qPrintable(w->windowTitle()) << " in " << w->width() << " px";
        saveGrab(w, "fit_" + ScreenName() + "table_chooser");
        return int(QDialog::Rejected);
    };
    sql->actInsTable->trigger();
    TfrmTableList::ExecHook = savedHook;
    EXPECT_TRUE(captionWhole);
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

// The windows that open at the mouse pointer, 表・列 (Ctrl+T) and the builder's table chooser,
// opened with the pointer at each corner of the screen: each lies whole on the screen's free
// area, no smaller than its layout needs, the chooser wide enough for its whole caption.
TEST_F(AdminWindowFitE2E, WindowsAtThePointerLieOnTheScreenFromEveryCorner)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        QPoint at;
    } corners[] = {{"top_left", free.topLeft()},
                   {"top_right", free.topRight()},
                   {"bottom_left", free.bottomLeft()},
                   {"bottom_right", free.bottomRight()}};
    const QPoint pointerWas = QCursor::pos();
    const auto restorePointer = qScopeGuard([pointerWas] { QCursor::setPos(pointerWas); });

    // 表・列 by its key, from the connection window's object list.
    for (const auto& c : corners) {
        SCOPED_TRACE(c.name);
        QCursor::setPos(c.at);
        ASSERT_EQ(QCursor::pos(), c.at);
        QApplication::setActiveWindow(&main);
        conn->lstObject->setFocus();
        EXPECT_TRUE(pressKey(conn->lstObject, Qt::Key_T, Qt::ControlModifier));
        TfrmField* field = TfrmField::FieldWindow(conn);
        ASSERT_TRUE(field && field->isVisible()) << Trouble();
        ExpectOnScreen(field, QStringLiteral("表・列"));
        saveGrab(field, "fit_" + ScreenName() + "field_pointer_" + c.name);
        delete field; // the next one opens anew, at the pointer
        QCoreApplication::processEvents();
    }

    // The table chooser of the SQL window's builder (its stored place opens it at the pointer
    // once it has been closed).
    main.action("actViewSQL")->trigger();
    auto* sql = Child<TfrmSQL>();
    ASSERT_TRUE(sql) << Trouble();
    sql->btnShowDesign->trigger();
    const auto restore = qScopeGuard([sql] {
        if (sql->btnShowDesign->isChecked())
            sql->btnShowDesign->trigger(); // the next SQL window of the process opens without it
    });
    const auto savedHook = TfrmTableList::ExecHook;
    const auto restoreHook = qScopeGuard([savedHook] { TfrmTableList::ExecHook = savedHook; });
    TfrmTableList::ExecHook = [](TfrmTableList*) { return int(QDialog::Rejected); };
    sql->actInsTable->trigger(); // the first opening stores its place
    for (const auto& c : corners) {
        SCOPED_TRACE(c.name);
        QCursor::setPos(c.at);
        bool shown = false;
        TfrmTableList::ExecHook = [&](TfrmTableList* w) {
            w->show();
            shown = true;
            ExpectOnScreen(w, QStringLiteral("table chooser"));
            QFont title = w->font();
            title.setBold(true);
            const int bar = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
            EXPECT_GE(w->width(), QFontMetrics(title).horizontalAdvance(w->windowTitle()) + 3 * bar)
                << qPrintable(w->windowTitle()) << " in " << w->width() << " px";
            saveGrab(w, "fit_" + ScreenName() + "table_chooser_pointer_" + c.name);
            return int(QDialog::Rejected);
        };
        sql->actInsTable->trigger();
        EXPECT_TRUE(shown);
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}
