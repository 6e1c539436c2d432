// The definition windows of the demo's objects as a user opens them, through FreeTDS against
// the test server answering from the demo folder only: every procedure, function, trigger,
// index, constraint, sequence and synonym of SalesDemo by Enter on its entry in the connection
// window's list; the schemas, users, database roles and logins from the security list
// ("ユーザー情報") by a double click; the file groups from the storage window. Each window
// shows every page with its content, no box comes up, no error is dropped, and the server's
// record of unanswered statements stays empty.
#include "support/list_rows.h"
#include "admin/storage/storage_window.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "connection/object_window.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/constraint_window.h"
#include "objects/filegroup_window.h"
#include "objects/index_window.h"
#include "objects/login_window.h"
#include "objects/resource_page.h"
#include "objects/role_window.h"
#include "objects/sample_window.h"
#include "objects/schema_window.h"
#include "objects/security_list_window.h"
#include "objects/sequence_window.h"
#include "objects/source_window.h"
#include "objects/synonym_window.h"
#include "objects/trigger_window.h"
#include "objects/user_window.h"
#include "platform/dropped_errors.h"
#include "sql/memo_frame.h"
#include "tables/cross_ref_frame.h"
#include "tables/privileges_frame.h"
#include "define_window_e2e_helper.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPair>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// Joins the window's lines with a line feed so that one contains() can search the whole source. A
// search text that spans two lines would need the \n in it.
QString SourceText(TfrmDefine* w)
{
    return w->SourceLines().join(QLatin1Char('\n'));
}

// The cells of a grid's data rows (below the title row), one "a|b|c" line each.
QStringList GridRows(TqvStringGrid* g)
{
    QStringList rows;
    // Starts at FixedRows, so the titles never count as data: with one fixed row and a RowCount of
    // 3, rows 1 and 2 are read.
    for (int r = g->FixedRows(); r < g->RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < g->ColCount(); ++c)
            cells << g->Cells(c, r);
        // The blank test joins the cells without a separator on purpose. Three empty cells give ""
        // and the row is left out, while joined with bars they would give "||" and pass as
        // content.
        if (!cells.join(QString()).trimmed().isEmpty())
            rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Every item text of a tree, depth first.
QStringList TreeTexts(QTreeWidget* tree)
{
    QStringList out;
    // A std::function rather than auto, because the lambda calls itself through the captured
    // reference. The parent's text is added before its children are walked, which gives the
    // depth-first order.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        out << item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    // The null test stands first in the condition, so a missing tree gives an empty list and the
    // caller's contains() check fails instead of the program crashing.
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return out;
}

// The fixture of all tests here. Its hooks and the box timer collect every text in `boxes`, and
// each test ends its steps by requiring that `boxes`, `errors`, the dropped errors and the
// unanswered statements are all empty. The opening helpers return null on failure and leave it to
// the caller to report that.
struct DemoObjects : DefineWindowE2E {
    DemoObjects() : DefineWindowE2E({}) {}

    // Any message box that still comes up (a path without a hook) is noted and closed, so that
    // it fails the test instead of waiting for a user.
    QTimer boxCloser;
    // Read once when the fixture is built. An unset variable gives an empty string, which turns
    // the pictures off.
    QString shotDir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR");
    TfrmUserList::Ui savedListUi = TfrmUserList::ui(); // a copy: the tear-down puts it back
    TfrmStorage::Ui savedStorageUi = TfrmStorage::ui();

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        // Cleared after the base set-up, so the later checks see only errors dropped from here on.
        ClearDroppedErrors();
        // A close question of a window that was only looked at would be a fault: noted, answered No.
        TfrmDefine::MessageHook = [this](const QString& text, int) {
            boxes << text;
            return IDNO;
        };
        // These hooks live in an object shared by all such windows and capture this fixture. They
        // are set here before a test opens the window, and the tear-down must take them out again.
        TfrmUserList::ui().message = [this](const QString& text, int) {
            boxes << text;
            return IDNO;
        };
        TfrmUserList::ui().confirm = [this](const QString& text, int, const CheckList&) {
            boxes << text;
            return IDNO;
        };
        TfrmStorage::ui().message = [this](const QString& text, int) {
            boxes << text;
            return IDNO;
        };
        // A modal box runs its own event loop inside the call that opened it, and the timer still
        // fires in that loop. This is what lets a test go on after a box that no hook caught.
        QObject::connect(&boxCloser, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                // Rejecting ends the box's loop, so the blocked call returns. The text was noted
                // just before, and that entry makes the test fail.
                box->reject();
            }
        });
        boxCloser.start(100);
    }
    void TearDown() override
    {
        // Stopped first, so that no box is noted or closed while the hooks are being put back and
        // the base fixture is taken down.
        boxCloser.stop();
        // Puts back the copies taken at construction. The hooks of SetUp hold a pointer to this
        // fixture and would outlive it in the shared object.
        TfrmUserList::ui() = savedListUi;
        TfrmStorage::ui() = savedStorageUi;
        DefineWindowE2E::TearDown();
    }

    // Gathers all four records into one failure text. The separators stay even when there is
    // nothing to report, which leaves three line feeds, so success is tested on the lists
    // themselves and not on this string.
    std::string Problems() const
    {
        return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + DroppedErrors().join("\n") + "\n" + Unmatched())
            .toStdString();
    }

    // Opens the list's entry `name` as a user does (select it, Enter) and returns the window
    // that came up.
    QWidget* Enter(QTreeWidget* list, const QString& name)
    {
        // Stays null when no entry has this exact text, case included. The loop has no break, so
        // among entries of the same name the last one is opened, while DoubleClick takes the
        // first.
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name)
                item = list->topLevelItem(i);
        if (!item)
            return nullptr;
        // The windows open before the key press. The result is the first child not among them, so
        // an entry whose window is already open and only comes to the front gives null. That is
        // why the tests close each window before the next.
        const QList<QWidget*> before = main.MDIChildren();
        list->clearSelection();
        list->setCurrentItem(item);
        item->setSelected(true);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key at once, so the event can live on the stack and the new
        // window has to exist when the call returns. A window created later from the event loop
        // would not be found.
        QCoreApplication::sendEvent(list, &enter);
        for (QWidget* w : main.MDIChildren())
            if (!before.contains(w))
                return w;
        return nullptr;
    }
    // The same by a double click.
    QWidget* DoubleClick(QTreeWidget* list, const QString& name)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (item->text(0) != name)
                continue;
            const QList<QWidget*> before = main.MDIChildren();
            list->clearSelection();
            list->setCurrentItem(item);
            item->setSelected(true);
            // The signal is emitted directly, without mouse events, so the entry needs no position
            // on screen. The handlers run inside the emit, and the window list can be compared
            // right after it.
            emit list->itemDoubleClicked(item, 0);
            for (QWidget* w : main.MDIChildren())
                if (!before.contains(w))
                    return w;
            // The entry was found but opened no new window. The search stops here and does not try
            // a later entry of the same name.
            return nullptr;
        }
        return nullptr;
    }
    // Shows every page of every page control of the window, calling `page` on each shown page,
    // and saves a picture of each when QORVEL_E2E_PNG_DIR names a folder.
    void VisitPages(QWidget* w, const QString& shotName, const std::function<void(QWidget*)>& page = {})
    {
        // findChildren searches the whole widget tree, so page controls nested inside a page or a
        // frame are collected too.
        QList<QTabWidget*> tabs = w->findChildren<QTabWidget*>();
        int shot = 0;
        // Numbers the pictures in the order they are taken: shotName_0 is the window as it opened,
        // and the shown pages follow from 1. Without a folder it returns before touching the main
        // window, so a normal run neither resizes nor shows it here.
        auto snap = [&] {
            if (shotDir.isEmpty())
                return;
            main.resize(1280, 860);
            main.show();
            QCoreApplication::processEvents();
            w->grab().save(QStringLiteral("%1/%2_%3.png").arg(shotDir, shotName).arg(shot++));
        };
        snap();
        for (QTabWidget* t : tabs) {
            // isVisibleTo asks whether the control would show if `w` were shown. Plain isVisible
            // would be false for every control while the main window is hidden, and then no page
            // would be visited.
            if (!t->isVisibleTo(w)) // a page control the window's kind does not show
                continue;
            for (int i = 0; i < t->count(); ++i) {
                // Disabled and hidden pages are passed over, because a user could not reach them
                // either.
                if (!t->isTabEnabled(i) || !t->isTabVisible(i))
                    continue;
                t->setCurrentIndex(i);
                // Lets queued work of the page change run before the callback reads the page or
                // the picture is taken.
                QCoreApplication::processEvents();
                if (page)
                    page(t->widget(i));
                snap();
            }
            // Back to the first page, so the check that the tests repeat after the visit sees the
            // window with its first page in front, as a user would return to it.
            t->setCurrentIndex(0);
        }
    }
    // Closes the window as a user does ("終了(X)") and checks that it is gone.
    void Close(QWidget* w)
    {
        // A QPointer becomes null when the widget is deleted, so the window can be asked about
        // after the close without touching freed memory.
        QPointer<QWidget> window = w;
        auto* d = qobject_cast<TfrmDefine*>(w);
        // A failed ASSERT leaves only this helper. The calling test goes on to its next check with
        // the window still open.
        ASSERT_TRUE(d && d->actExit);
        d->actExit->trigger();
        // Deletes at once what was handed to deleteLater. An ordinary processEvents call does not
        // do that for objects released at this loop level.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Two outcomes count as closed: the object is deleted, or it still exists but is no longer
        // among the main window's children. The null test has to come first.
        EXPECT_TRUE(window.isNull() || !main.MDIChildren().contains(window.data())) << Problems();
    }
};

} // namespace

// Every program object of SalesDemo from the connection window's list, each page shown.
TEST_F(DemoObjects, EveryObjectOfSalesDemoOpensFromTheConnectionWindowWithItsPages)
{
    QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo");
    ASSERT_TRUE(sales);
    // One row for each folder of the tree. `check` runs twice on each window, before and after the
    // page visit, while `pages` runs once after it and may stay empty.
    struct Case {
        QString node;
        QStringList names;
        std::function<void(QWidget*, const QString&)> check;
        std::function<void(QWidget*)> pages = {}; // what the other pages showed
    };
    // The dependency page's tree holds `name` under the object.
    auto dependsOn = [](const QString& name) {
        // Captures `name` by value, because the inner function runs long after the call of
        // dependsOn has returned and a reference would dangle. Its ASSERT leaves only this
        // function, not the test.
        return [name](QWidget* w) {
            auto* cross = w->findChild<TfraCross*>();
            ASSERT_TRUE(cross);
            const QStringList texts = TreeTexts(cross->lstTree1);
            EXPECT_TRUE(texts.contains(name)) << texts.join(",").toStdString();
        };
    };
    // The names must be complete for each folder: the loop below compares their number with the
    // list's, so an object added to the demo needs its entry here.
    const QList<Case> cases = {
        {"PROCEDURE", {"GetCustomerOrders"}, [](QWidget* w, const QString&) {
             auto* s = qobject_cast<TfrmSource*>(w);
             ASSERT_TRUE(s);
             const QString text = SourceText(s);
             EXPECT_TRUE(text.contains("CREATE PROCEDURE [dbo].[GetCustomerOrders]")) << text.toStdString();
             EXPECT_TRUE(text.contains("where CustomerID = @CustomerID")) << text.toStdString();
         },
         dependsOn("dbo.Orders")},
        {"FUNCTION", {"fnTaxIncluded"}, [](QWidget* w, const QString&) {
             auto* s = qobject_cast<TfrmSource*>(w);
             ASSERT_TRUE(s);
             const QString text = SourceText(s);
             EXPECT_TRUE(text.contains("CREATE FUNCTION [dbo].[fnTaxIncluded]")) << text.toStdString();
             EXPECT_TRUE(text.contains("return @Price * 1.10")) << text.toStdString();
         }},
        {"TRIGGER", {"trCustomers_Update"}, [](QWidget* w, const QString&) {
             auto* t = qobject_cast<TfrmTrigger*>(w);
             ASSERT_TRUE(t);
             const QString text = SourceText(t);
             EXPECT_TRUE(text.contains("CREATE TRIGGER [dbo].[trCustomers_Update]")) << text.toStdString();
             EXPECT_TRUE(text.contains("on dbo.Customers after update")) << text.toStdString();
         },
         dependsOn("dbo.Customers")},
        {"INDEX",
         {"IX_Orders_CustomerID", "PK_Customers", "PK_Orders", "PK_PriceList", "PK_Products", "UQ_Customers_Code"},
         [](QWidget* w, const QString& name) {
             auto* x = qobject_cast<TfrmIndex*>(w);
             ASSERT_TRUE(x);
             EXPECT_EQ(x->txtName->text(), name);
             // IX_Orders_CustomerID is built on two columns, each of the five other indexes on
             // one.
             EXPECT_EQ(x->lstIdxCol->count(), name == "IX_Orders_CustomerID" ? 2 : 1) << name.toStdString();
             EXPECT_GT(x->lstTabCol->count(), 0) << name.toStdString();
         }},
        {"CONSTRAINT",
         {"CK_Products_UnitPrice", "DF_Customers_CreditLimit", "DF_Customers_IsActive", "DF_Customers_Joined",
          "DF_Customers_Rank", "DF_Customers_RowGuid", "DF_Customers_UpdatedAt", "DF_Orders_OrderedAt",
          "DF_Orders_OrderID", "DF_Orders_Status", "DF_Products_Discontinued", "FK_Orders_Customers", "PK_Customers",
          "PK_Orders", "PK_PriceList", "PK_Products", "UQ_Customers_Code"},
         [](QWidget* w, const QString& name) {
             auto* c = qobject_cast<TfrmConst*>(w);
             ASSERT_TRUE(c);
             // The expected kind comes from the text before the first underscore:
             // "CK_Products_UnitPrice" gives "CK" and so Check. Default is the last branch and
             // takes every other prefix, so a constraint with a new prefix would be expected as a
             // default.
             const QString prefix = name.left(name.indexOf('_'));
             const int kind = prefix == "PK"   ? constraint::PrimaryKey
                              : prefix == "UQ" ? constraint::Unique
                              : prefix == "FK" ? constraint::ForeignKey
                              : prefix == "CK" ? constraint::Check
                                               : constraint::Default;
             EXPECT_EQ(c->ConstKind(), kind) << name.toStdString();
             EXPECT_FALSE(c->cmbTableName->currentText().isEmpty()) << name.toStdString();
         }},
        {"SEQUENCE", {"OrderNumbers"}, [](QWidget* w, const QString&) {
             auto* s = qobject_cast<TfrmSeq*>(w);
             ASSERT_TRUE(s);
             EXPECT_EQ(s->cmbDataType->currentText(), "bigint");
             EXPECT_EQ(s->txtLastNo->text(), "1001");
             // Only checked for being filled, while the data type and the last number are compared
             // with fixed values.
             EXPECT_FALSE(s->pnlCurrent->text().isEmpty());
         }},
        {"SYNONYM", {"Kokyaku"}, [](QWidget* w, const QString&) {
             auto* s = qobject_cast<TfrmSynonym*>(w);
             ASSERT_TRUE(s);
             EXPECT_EQ(s->cmbDatabaseList->currentText(), "SalesDemo");
             EXPECT_EQ(s->cmbTableOwner->currentText(), "dbo");
             EXPECT_EQ(s->cmbTableName->currentText(), "Customers");
             EXPECT_EQ(s->cmbType->currentText(), "TABLE");
         },
         [](QWidget* w) {
             auto* grant = w->findChild<TfraGrant*>();
             ASSERT_TRUE(grant);
             // The principals holding a permission: public may select.
             ASSERT_EQ(grant->lstGrant->topLevelItemCount(), 1);
             EXPECT_EQ(grant->lstGrant->topLevelItem(0)->text(0), "public");
         }},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* node = ChildNamed(sales, c.node);
        ASSERT_TRUE(node) << c.node.toStdString();
        // Selecting the folder fills the object list, which the next line counts straight away.
        conn->lstTree->setCurrentItem(node);
        // An ASSERT, as a wrong number means the names do not describe this list. It ends the
        // whole test, whereas a single window that fails to open is reported and passed over.
        ASSERT_EQ(conn->lstObject->topLevelItemCount(), c.names.size()) << c.node.toStdString();
        for (const QString& name : c.names) {
            SCOPED_TRACE((c.node + " " + name).toStdString());
            QWidget* w = Enter(conn->lstObject, name);
            if (!w) {
                ADD_FAILURE() << "no window: " << Problems();
                continue;
            }
            c.check(w, name);
            VisitPages(w, c.node.toLower() + "_" + name);
            c.check(w, name); // a page change reloads: the content stays
            if (c.pages)
                c.pages(w);
            // Closed before the records are checked, so a question that comes up on closing fails
            // this object too.
            Close(w);
            // Nothing in the loop empties these lists, so one box or error also fails the objects
            // after it. The first failure is the one to read.
            EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty() && DroppedErrors().isEmpty()) << Problems();
            EXPECT_EQ(Unmatched(), QString());
        }
    }
}

// An index opened where the list shows every kind (the database node, the server node of the
// types-first tree) takes its table from another column: the window still reads the right table.
TEST_F(DemoObjects, AnIndexOpensWithItsTableFromEveryListing)
{
    // Works like DoubleClick, but also compares the kind number stored with the entry, since a
    // list of every kind cannot be searched by name alone. If a matching entry opens no new
    // window, the search goes on to the next one. A new window of another class gives null.
    const auto openIndex = [this](QTreeWidgetItem* node) -> TfrmIndex* {
        conn->lstTree->setCurrentItem(node);
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = conn->lstObject->topLevelItem(i);
            if (item->text(0) != "IX_Orders_CustomerID" || item->data(0, Qt::UserRole).toInt() != 46)
                continue;
            const QList<QWidget*> before = main.MDIChildren();
            conn->lstObject->clearSelection();
            conn->lstObject->setCurrentItem(item);
            item->setSelected(true);
            emit conn->lstObject->itemDoubleClicked(item, 0);
            for (QWidget* w : main.MDIChildren())
                if (!before.contains(w))
                    return qobject_cast<TfrmIndex*>(w);
        }
        return nullptr;
    };
    QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo");
    ASSERT_TRUE(sales);
    TfrmIndex* w = openIndex(sales);
    ASSERT_TRUE(w) << Problems();
    EXPECT_EQ(w->lstIdxCol->count(), 2);
    EXPECT_EQ(w->lstTabCol->count(), 6); // the columns of Orders
    Close(w);
    conn->btnTree2->click();
    // The root is fetched again after the switch to the other tree, and `sales` from the first
    // tree is not used any more.
    w = openIndex(conn->lstTree->topLevelItem(0));
    ASSERT_TRUE(w) << Problems();
    EXPECT_EQ(w->lstIdxCol->count(), 2);
    EXPECT_EQ(w->lstTabCol->count(), 6);
    Close(w);
    // Switched back before the records are checked, so errors from changing the tree count as
    // well.
    conn->btnTree1->click();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty() && DroppedErrors().isEmpty()) << Problems();
    EXPECT_EQ(Unmatched(), QString());
}

// The logins, the users, schemas and database roles of SalesDemo and the server roles, from the
// security list ("管理" → "ユーザー情報") by a double click on each entry.
TEST_F(DemoObjects, EveryPrincipalAndSchemaOpensFromTheSecurityList)
{
    main.action(QStringLiteral("actAdminUser"))->trigger();
    auto* list = Child<TfrmUserList>();
    ASSERT_TRUE(list) << Problems();
    const int sales = list->cmbDatabase->findText("SalesDemo");
    // findText gives -1 when the database is not in the box. Stopping here keeps that -1 from
    // being used as an index below.
    ASSERT_GE(sales, 0);
    struct Case {
        QWidget* tab;
        QStringList names; // every entry the tab lists, sorted
        std::function<void(QWidget*, const QString&)> check;
        std::function<void(QWidget*)> pages = {}; // what the other pages showed
    };
    QList<Case> cases = {
        {list->tabLogin, {"sa", "Tanaka"}, [](QWidget* w, const QString& name) {
             auto* l = qobject_cast<TfrmLogin*>(w);
             ASSERT_TRUE(l);
             EXPECT_EQ(l->txtName->text(), name);
             EXPECT_TRUE(l->rdoSQL->isChecked());
             EXPECT_EQ(l->cmbDatabase->currentText(), name == "sa" ? "master" : "SalesDemo");
         },
         [](QWidget* w) {
             // The server permissions page: CONNECT SQL on the server.
             auto* l = qobject_cast<TfrmLogin*>(w);
             ASSERT_GT(l->fraResource->lstResource->topLevelItemCount(), 0);
             EXPECT_EQ(l->fraResource->lstResource->topLevelItem(0)->text(0), "SQLDEMO");
         }},
        {list->tabUser, {"dbo", "guest", "INFORMATION_SCHEMA", "sys", "Tanaka"}, [](QWidget* w, const QString& name) {
             auto* u = qobject_cast<TfrmUser*>(w);
             ASSERT_TRUE(u);
             EXPECT_EQ(u->txtName->text(), name);
             // Only dbo and the demo's own user belong to a login. For guest, INFORMATION_SCHEMA
             // and sys the box must be empty.
             EXPECT_EQ(u->cmbLogin->currentText(), name == "dbo" ? "sa" : name == "Tanaka" ? "Tanaka" : "");
         }},
        {list->tabSchema,
         {"db_accessadmin", "db_backupoperator", "db_datareader", "db_datawriter", "db_ddladmin", "db_denydatareader",
          "db_denydatawriter", "db_owner", "db_securityadmin", "dbo", "guest", "INFORMATION_SCHEMA", "Reports", "sys"},
         [](QWidget* w, const QString& name) {
             auto* s = qobject_cast<TfrmSchema*>(w);
             ASSERT_TRUE(s);
             EXPECT_EQ(s->txtName->text(), name);
             EXPECT_FALSE(s->cmbOwner->currentText().isEmpty());
             // Each schema belongs to the principal of its own name, except Reports, which belongs
             // to dbo.
             EXPECT_EQ(s->cmbOwner->currentText(), name == "Reports" ? "dbo" : name);
         }},
        {list->tabDBRole,
         {"db_accessadmin", "db_backupoperator", "db_datareader", "db_datawriter", "db_ddladmin", "db_denydatareader",
          "db_denydatawriter", "db_owner", "db_securityadmin", "public", "SalesReaders"},
         [](QWidget* w, const QString& name) {
             auto* r = qobject_cast<TfrmRole*>(w);
             ASSERT_TRUE(r);
             EXPECT_EQ(r->txtName->text(), name);
             const QStringList members = GridRows(r->grdMember);
             EXPECT_FALSE(members.isEmpty());
             if (name == "SalesReaders") {
                 // Picks the rows that begin with the member's name and whose last cell is 1, the
                 // mark of membership. The bar after the name keeps a longer name with the same
                 // beginning from matching.
                 EXPECT_EQ(members.filter(QRegularExpression("^Tanaka\\|.*\\|1$")).size(), 1) << members.join("\n").toStdString();
             }
         }},
    };
    cases.append({list->tabSRole,
                  {"bulkadmin", "dbcreator", "diskadmin", "processadmin", "public", "securityadmin", "serveradmin",
                   "setupadmin", "sysadmin"},
                  [](QWidget* w, const QString& name) {
                      auto* r = qobject_cast<TfrmRole*>(w);
                      ASSERT_TRUE(r);
                      EXPECT_EQ(r->txtName->text(), name);
                      const QStringList members = GridRows(r->grdMember);
                      // The optional group lets the mark follow the name directly or after further
                      // cells: "sa|1" and "sa|x|1" both match, "sa|0" does not. The member must be
                      // marked in sysadmin and in no other server role.
                      EXPECT_EQ(members.filter(QRegularExpression("^sa\\|(.*\\|)?1$")).size(), name == "sysadmin" ? 1 : 0)
                          << members.join("\n").toStdString();
                  }});
    for (const Case& c : cases) {
        list->pagUsrList->setCurrentWidget(c.tab);
        // Logins and server roles belong to the server, so the database is chosen only on the tabs
        // that depend on one.
        if (seclist::PerDatabase(list->ActiveTab())) {
            list->cmbDatabase->setCurrentIndex(sales);
            // setCurrentIndex does not raise `activated`, which Qt sends only for a user's choice.
            // Without the emit the list would not learn of the new database.
            emit list->cmbDatabase->activated(sales);
        }
        QStringList listed;
        for (int i = 0; i < list->lstObject->topLevelItemCount(); ++i)
            listed << list->lstObject->topLevelItem(i)->text(0);
        // Sorted without regard to case, as the names above are written: "guest" comes before
        // "INFORMATION_SCHEMA". A plain sort would put the capitals first and the comparison would
        // fail.
        listed.sort(Qt::CaseInsensitive);
        EXPECT_EQ(listed.join(","), c.names.join(",")) << Problems();
        for (const QString& name : c.names) {
            SCOPED_TRACE(name.toStdString());
            QWidget* w = DoubleClick(list->lstObject, name);
            if (!w) {
                ADD_FAILURE() << "no window: " << Problems();
                continue;
            }
            c.check(w, name);
            VisitPages(w, "principal_" + name);
            c.check(w, name);
            if (c.pages)
                c.pages(w);
            Close(w);
            EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty() && DroppedErrors().isEmpty()) << Problems();
            EXPECT_EQ(Unmatched(), QString());
        }
    }
}

// The security list's per-database tabs in the connection's database (master) and over all
// databases ("(すべて)"): the system databases' principals and schemas with SalesDemo's.
TEST_F(DemoObjects, TheSecurityListListsEveryDatabase)
{
    main.action(QStringLiteral("actAdminUser"))->trigger();
    auto* list = Child<TfrmUserList>();
    ASSERT_TRUE(list) << Problems();
    struct Case {
        QWidget* tab;
        int master; // entries in master
        int all;    // in every database: four system databases and SalesDemo
    };
    // SalesDemo has one entry more than a system database on each tab: its own user, the schema
    // Reports and the role SalesReaders. The totals are 16 + 5 = 21 users, 52 + 14 = 66 schemas
    // and 40 + 11 = 51 roles.
    const QList<Case> cases = {
        {list->tabUser, 4, 4 * 4 + 5},
        {list->tabSchema, 13, 13 * 4 + 14},
        {list->tabDBRole, 10, 10 * 4 + 11},
    };
    for (const Case& c : cases) {
        list->pagUsrList->setCurrentWidget(c.tab);
        EXPECT_EQ(list->cmbDatabase->currentText(), "master");
        EXPECT_EQ(list->lstObject->topLevelItemCount(), c.master) << Problems();
        list->cmbDatabase->setCurrentIndex(0);
        // Makes sure that the first entry is the one for all databases before its number is
        // compared. A changed order of the box stops the test here.
        ASSERT_EQ(list->cmbDatabase->currentText(), QString::fromUtf8("(すべて)"));
        emit list->cmbDatabase->activated(0);
        EXPECT_EQ(list->lstObject->topLevelItemCount(), c.all) << Problems();
        // Goes back to master, because the next round begins by expecting that database in the
        // box.
        const int master = list->cmbDatabase->findText("master");
        list->cmbDatabase->setCurrentIndex(master);
        emit list->cmbDatabase->activated(master);
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty() && DroppedErrors().isEmpty()) << Problems();
    EXPECT_EQ(Unmatched(), QString());
}

// The file groups of SalesDemo from the storage window ("管理" → "ファイルグループ"), with their
// files and the objects they store; the files from its files page.
TEST_F(DemoObjects, TheFileGroupsAndFilesOpenFromTheStorageWindow)
{
    main.action(QStringLiteral("actAdminStorage"))->trigger();
    auto* storage = Child<TfrmStorage>();
    ASSERT_TRUE(storage) << Problems();
    // Called as opening the box would do, before SalesDemo is looked up in it.
    storage->cmbDatabase->OnDropDown();
    const int sales = storage->cmbDatabase->findText("SalesDemo");
    ASSERT_GE(sales, 0);
    storage->cmbDatabase->setCurrentIndex(sales);
    emit storage->cmbDatabase->activated(sales);
    struct Case {
        QString name;
        QString file;     // name|path of its file
        QStringList stored; // name|kind, sorted
    };
    // UQ_Customers_Code stands twice under PRIMARY, once as a constraint and once as the index
    // behind it. FG_Archive has a file but stores no object, hence the empty list.
    const QList<Case> cases = {
        {"PRIMARY", "SalesDemo|D:\\data\\SalesDemo.mdf",
         {"Customers|TABLE", "IX_Orders_CustomerID|INDEX", "Orders|TABLE", "PK_Customers|CONSTRAINT", "PK_Orders|CONSTRAINT",
          "PK_Products|CONSTRAINT", "Products|TABLE", "UQ_Customers_Code|CONSTRAINT", "UQ_Customers_Code|INDEX"}},
        {"FG_Archive", "SalesDemo_Archive|D:\\data\\SalesDemo_Archive.ndf", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The cast passes a null on, so a missing window and a window of another class both end in
        // the failure below.
        auto* fg = qobject_cast<TfrmTBS*>(DoubleClick(storage->lstObject, c.name));
        if (!fg) {
            ADD_FAILURE() << "no window: " << Problems();
            continue;
        }
        const QStringList files = GridRows(fg->grdFile);
        ASSERT_EQ(files.size(), 1) << files.join("\n").toStdString();
        // Compares only the first two cells, name and path. The further columns of the grid are
        // left out.
        EXPECT_EQ(files[0].section('|', 0, 1), c.file);
        QStringList stored;
        // The stored objects are read while their page is in front, and the callback returns at
        // once for the other pages.
        VisitPages(fg, "filegroup_" + c.name, [&](QWidget* page) {
            if (page != fg->tabContents)
                return;
            for (int i = 0; i < fg->lstObject->topLevelItemCount(); ++i)
                stored << fg->lstObject->topLevelItem(i)->text(0) + "|" + fg->lstObject->topLevelItem(i)->text(2);
        });
        // A plain sort, unlike that of the security list. It puts "UQ_Customers_Code|CONSTRAINT"
        // before "UQ_Customers_Code|INDEX", the order in which the expected list is written.
        stored.sort();
        EXPECT_EQ(stored, c.stored);
        Close(fg);
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty() && DroppedErrors().isEmpty()) << Problems();
        EXPECT_EQ(Unmatched(), QString());
    }

    // The files page: each file's window.
    storage->pagStorage->setCurrentWidget(storage->tabFile);
    // The cells are path, kind and file group. A log file belongs to no file group, so its text
    // ends with a bar and an empty third cell.
    const QList<QPair<QString, QString>> files = {{"SalesDemo", "D:\\data\\SalesDemo.mdf|データ|PRIMARY"},
                                                  {"SalesDemo_log", "D:\\data\\SalesDemo_log.ldf|ログ|"},
                                                  {"SalesDemo_Archive", "D:\\data\\SalesDemo_Archive.ndf|データ|FG_Archive"}};
    for (const auto& [name, row] : files) {
        SCOPED_TRACE(name.toStdString());
        auto* file = qobject_cast<TfrmTBS*>(DoubleClick(storage->lstObject, name));
        if (!file) {
            ADD_FAILURE() << "no window: " << Problems();
            continue;
        }
        const QStringList rows = GridRows(file->grdFile);
        ASSERT_EQ(rows.size(), 1) << rows.join("\n").toStdString();
        EXPECT_EQ(file->txtName->text(), name);
        // In a file's window the grid begins with the path and the name stands in txtName, while a
        // file group's grid begins with the name. So here cells 0 to 2 are compared.
        EXPECT_EQ(rows[0].section('|', 0, 2), row) << rows[0].toStdString();
        VisitPages(file, "file_" + name);
        Close(file);
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty() && DroppedErrors().isEmpty()) << Problems();
        EXPECT_EQ(Unmatched(), QString());
    }
}

// The source windows' sample command shows the sample script installed beside the program.
TEST_F(DemoObjects, TheSourceWindowsSampleShowsTheScriptInstalledBesideTheProgram)
{
    QStringList warnings;
    TfrmSample::WarningHook = [&warnings](const QString& text) { warnings << text; };
    // Takes the hook out on every way out of the test, a failed ASSERT included. It is declared
    // after `warnings` and so runs before that list is destroyed, which the hook refers to.
    const auto unhook = qScopeGuard([] { TfrmSample::WarningHook = nullptr; });
    QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo");
    ASSERT_TRUE(sales);
    const struct {
        const char* node;
        const char* name;
        const char* heading;
    } cases[] = {{"PROCEDURE", "GetCustomerOrders", "ストアドプロシージャの例"},
                 {"FUNCTION", "fnTaxIncluded", "ユーザー定義関数の例"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conn->lstTree->setCurrentItem(ChildNamed(sales, c.node));
        auto* s = qobject_cast<TfrmSource*>(Enter(conn->lstObject, c.name));
        ASSERT_TRUE(s) << Problems();
        s->actSample->trigger();
        // Checked before the window, so that a warning's text appears in the report even if the
        // next line ends the test.
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
        ASSERT_TRUE(s->SampleWindow);
        EXPECT_TRUE(s->SampleWindow->isVisible());
        if (!shotDir.isEmpty())
            s->SampleWindow->grab().save(QStringLiteral("%1/sample_%2.png").arg(shotDir, c.name));
        EXPECT_TRUE(s->SampleWindow->txtSample->Lines().GetTextStr().contains(QString::fromUtf8(c.heading)));
        // The sample window is closed first, then the source window it was opened from, so that
        // the next round starts with neither open.
        s->SampleWindow->close();
        Close(s);
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty() && DroppedErrors().isEmpty()) << Problems();
        EXPECT_EQ(Unmatched(), QString());
    }
}
