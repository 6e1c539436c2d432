/*
 * Drives a connection window on a scripted session inside a real main window and checks what each
 * does to the other: the connection list, the task buttons, the status bar, the stored geometry
 * and the windows opened from the list. A test scripts the server's answers first, because
 * building the window already connects, fills the tree and registers with the main window.
 * Listings are started by selecting a tree node or by the reload message, and objects are opened
 * through the global window factories, which tests replace to note the requests. Options,
 * factories, hooks and registry keys are shared by the whole process, so a test that changes them
 * has to leave them fit for the next one.
 */
#include "connection/object_window.h"
#include "services/main_actions.h"

#include "services/application.h"
#include "services/escape_watch.h"
#include "shell/main_window.h"
#include "connection/pickers.h"
#include "services/qvform.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/logon_dialog.h"
#include "connection/object_window_actions.h"
#include "sql/sql_window.h"

#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "services/textfiles.h"
#include "support/list_rows.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "support/test_env.h"
#include "support/test_state.h"

#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolBar>
#include <QDir>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <utility>

using namespace qv;
using namespace qv::db;

namespace {
// A child window that notes what it saw when the connection list changed.
class Child : public QWidget {
public:
    // Runs inside the broadcast, so it sees the main window exactly as the other children find it
    // at that moment. A handler that captures a test's locals or expects a certain state has to be
    // cleared before later windows come or go.
    std::function<void()> onChange;
    int changes = 0;

protected:
    // Counts the connection-change message and consumes it; other events take the normal path of
    // the widget.
    bool event(QEvent* e) override
    {
        if (e->type() == messageEventType(WM_DBCHANGE)) {
            ++changes;
            if (onChange)
                onChange();
            return true;
        }
        return QWidget::event(e);
    }
};

// Base of the window tests. A listening child joins the main window before a connection exists, so
// it hears each change from the first one on, and message texts are collected instead of shown.
struct ObjectWindow : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    TfrmMain main;
    QComboBox& combo = *main.cmbDBName();
    // Owned by the main window once SetUp has added it, hence a reference without a delete.
    // Deleting its frame ends the child too, and the reference must not be used after that.
    Child& child = *new Child;
    // Tests put their own factories into the global table, often with references to locals;
    // TearDown writes this copy back.
    QHash<QString, WindowFactory> saved = WindowFactories();
    TObjectActions::Ui savedUi = TObjectActions::ui();
    QStringList boxes; // the connection window's messages (a listing without an answer here, …)

    void SetUp() override
    {
        main.AddChildWindow(&child);
        TObjectActions::ui().message = [this](const QString& text, int) {
            boxes << text;
            return static_cast<int>(IDOK);
        };
    }
    void TearDown() override
    {
        WindowFactories() = saved;
        TObjectActions::ui() = savedUi;
        qvtest::RestoreHooks();
    }

    void Answer(const QString& sql, const QString& value)
    {
        session->fixture().exact(sql).returns({column("", "nvarchar(128)")}, {{value}});
    }
    // Scripts the answers for connecting as sa to Sales. The earliest matching rule wins, so a
    // test that needs a different answer to one of these queries registers its own before calling
    // this.
    void Server(const QString& version, const QString& edition)
    {
        Answer("select SERVERPROPERTY('productversion')", version);
        Answer(catalog::facts::ProductVersion, version);
        Answer(catalog::facts::Edition, edition);
        Answer(catalog::facts::LoginName, "sa");
        Answer(catalog::facts::CurrentDatabase, "Sales");
        Answer(catalog::facts::UserName, "dbo");
        Answer(catalog::facts::DefaultSchema, "dbo");
        Answer(catalog::facts::Spid, "55");
        session->fixture().pattern("set showplan.*").affects(0);
        // The edition decides which database query is sent, so the rule has to be built for the
        // same case or the tree would find no answer.
        const bool azure = edition == "SQL Azure";
        session->fixture().exact(catalog::DatabaseListSql(azure)).returns({column("name", "sysname")},
                                                                         {{"master"}, {"Sales"}, {"tempdb"}});
    }
    // The texts one level below the server node, which are the databases; an empty tree gives an
    // empty list.
    QStringList TopTexts(TfrmObject& w)
    {
        QStringList out;
        QTreeWidgetItem* root = w.lstTree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            out << root->child(i)->text(0);
        return out;
    }
};
} // namespace

// Checks the order of opening: the window enters the connection list before the children are told,
// so a child that reads the list during the message already finds it.
TEST_F(ObjectWindow, OpensRegistersThenNotifies)
{
    Server("16.0.4135.4", "Developer Edition");
    child.onChange = [&] { EXPECT_EQ(combo.count(), 1); };
    TfrmObject w(nullptr, "Sales", "sa", "pw", "srv", session);
    EXPECT_EQ(child.changes, 1);
    EXPECT_EQ(combo.itemText(0), "sa @ srv.Sales");
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("オブジェクトリスト - sa @ srv.Sales"));
    EXPECT_EQ(w.lstTree->topLevelItem(0)->text(0), "srv(16.0.4135.4)");
    EXPECT_EQ(TopTexts(w), QStringList({"master", "Sales", "tempdb"}));
    EXPECT_EQ(w.lstTree->currentItem()->text(0), "Sales");
    // The window is destroyed at the end of the test and notifies again, this time with an empty
    // list, so the expectation of one entry must be gone by then.
    child.onChange = nullptr;
}

// Checks the order of closing: the open transaction is committed and the window leaves the
// connection list before the children are told.
TEST_F(ObjectWindow, ClosingCommitsLeavesTheListThenNotifies)
{
    Server("16.0.4135.4", "Developer Edition");
    // The option is on only while the window is built. That is enough to start a transaction, and
    // closing still commits it after the option is off again.
    qvOption.AutoTran = true;
    auto w = std::make_unique<TfrmObject>(nullptr, "Sales", "sa", "pw", "srv", session);
    qvOption.AutoTran = false;
    ASSERT_TRUE(session->events().contains("StartTransaction"));
    // Drops the count of the opening, so that the 1 below belongs to the closing alone.
    child.changes = 0;
    bool checked = false;
    child.onChange = [&] {
        EXPECT_TRUE(session->events().contains("Commit"));
        EXPECT_EQ(combo.count(), 0);
        // The flag proves that the handler ran; without it the expectations inside could be
        // skipped unnoticed.
        checked = true;
    };
    EXPECT_EQ(main.stsMain()->panelText(0), QString::fromUtf8("srv . Sales に接続中"));
    // A long connection state is shown whole.
    main.show();
    main.stsMain()->setPanelText(0, QString::fromUtf8("sql-server-0123.corp.example.com,14330 . SalesDemo に接続中"));
    // The new text changes the panel's size hint, and the layout takes that up through posted
    // events, so they are delivered before the width is compared.
    QCoreApplication::sendPostedEvents();
    EXPECT_GE(main.stsMain()->panel(0)->width(), main.stsMain()->panel(0)->sizeHint().width());
    w->close();
    EXPECT_EQ(main.stsMain()->panelText(0), QString::fromUtf8("データベース未接続"));
    EXPECT_TRUE(checked);
    EXPECT_EQ(child.changes, 1);
    // close() does not delete the window, which the unique_ptr owns, so its session can still be
    // asked afterwards.
    EXPECT_FALSE(w->session()->dmSQLServer->Connection->Connected());
    child.onChange = nullptr;
}

// The server reports three databases, yet only the login database is shown, since an Azure
// connection cannot change to another one. The choice of displays shrinks to one entry for the
// same reason, and the fragmentation button starts off.
TEST_F(ObjectWindow, AzureShowsOnlyTheLoginDatabase)
{
    Server("12.0.2000.8", "SQL Azure");
    TfrmObject w(nullptr, "Sales", "sa", "pw", "x.database.windows.net", session);
    EXPECT_TRUE(w.session()->IsAzure);
    EXPECT_EQ(TopTexts(w), QStringList({"Sales"}));
    EXPECT_EQ(w.cmbTree->count(), 1);
    EXPECT_FALSE(w.btnShowFragment->isChecked());
}

// "設定" asks which databases to show; cancelled, the tree and the combo stay as they were.
TEST_F(ObjectWindow, ConfiguredDisplayAsksForTheDatabases)
{
    Server("16.0.4135.4", "Developer Edition");
    TfrmObject w(nullptr, "Sales", "sa", "pw", "srv", session);
    ASSERT_EQ(w.cmbTree->currentIndex(), 0);
    bool asked = false;
    // Prepared before the action that opens the dialog, because the dialog blocks inside the emit
    // until this handler has closed it.
    qvtest::whenModal([&](QWidget* d) {
        asked = qobject_cast<TfrmProject*>(d) != nullptr;
        d->close();
    });
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice. The signal is therefore emitted by hand, after the index has moved as it would for a
    // user.
    w.cmbTree->setCurrentIndex(2);
    emit w.cmbTree->activated(2);
    EXPECT_TRUE(asked);
    // The cancelled choice has to go back to 0, or the combo would name a display that the tree
    // does not show.
    EXPECT_EQ(w.cmbTree->currentIndex(), 0);
    EXPECT_EQ(TopTexts(w), QStringList({"master", "Sales", "tempdb"}));

    qvtest::whenModal([](QWidget* d) {
        auto* p = qobject_cast<TfrmProject*>(d);
        ASSERT_TRUE(p);
        // Ticks tempdb by its text, not by position, so the order of the dialog's list does not
        // matter.
        for (int i = 0; i < p->lstDatabase->count(); ++i)
            if (p->lstDatabase->item(i)->text() == "tempdb")
                p->lstDatabase->item(i)->setCheckState(Qt::Checked);
        p->btnOkClick();
    });
    w.cmbTree->setCurrentIndex(2);
    emit w.cmbTree->activated(2);
    EXPECT_EQ(w.cmbTree->currentIndex(), 2);
    // The choice is stored under the server's name, apart from the window, which is why the test
    // removes the key at its end.
    EXPECT_EQ(StoredProjectDatabases("srv"), QStringList({"tempdb"}));
    EXPECT_EQ(TopTexts(w), QStringList({"tempdb"}));
    // The other tests of this process see the server as it was.
    emit w.cmbTree->activated(0);
    TqvRegistry().DeleteKey(ProjectKey("srv"));
}

// Follows OpenObject through its outcomes. A kind without a window and a deliberate stop return
// null without counting as a failure; a real error returns null, is shown to the user and sets
// LastOpenFailed. A caller can tell the cases apart only by that flag.
TEST_F(ObjectWindow, OpenObjectByType)
{
    Server("16.0.4135.4", "Developer Edition");
    TfrmObject w(nullptr, "Sales", "sa", "pw", "srv", session);
    OpenRequest seen;
    WindowFactories()[QStringLiteral("TfrmTable")] = [&](TfrmObject*, const OpenRequest& r) {
        seen = r;
        return new QWidget;
    };
    // The partition name T.3 reaches the table window as T, without the part after the dot. The
    // 1000 passed together with the false flag does not become a limit: topRecord stays 0.
    std::unique_ptr<QWidget> table(w.OpenObject(ObjType::TablePartition, "Sales", "dbo", "T.3", omData, false, 1000, ""));
    ASSERT_TRUE(table);
    EXPECT_EQ(seen.name, "T");
    EXPECT_EQ(seen.topRecord, 0);
    // A kind without a window of its own opens nothing.
    EXPECT_EQ(w.OpenObject(ObjType::File, "Sales", "dbo", "F", omDefine, false, 0, ""), nullptr);
    EXPECT_FALSE(w.LastOpenFailed());
    // A login window whose reads have no answer here: the failure is shown (the definition
    // window frame's error box), no window.
    QStringList shown;
    SetExceptionBox([&shown](const QString&, const QString& text, bool) { shown << text; });
    EXPECT_EQ(w.OpenObject(ObjType::Login, "Sales", "", "L", omDefine, false, 0, ""), nullptr);
    // Gives the error box back to the program, because the later cases look for the real message
    // box on the screen.
    SetExceptionBox(nullptr);
    EXPECT_TRUE(w.LastOpenFailed());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("No fixture answers the statement")) << shown[0].toStdString();
    // A window that stops on purpose (the same one is open) gives none, silently.
    WindowFactories()[QStringLiteral("TfrmTable")] = [](TfrmObject*, const OpenRequest&) -> QWidget* {
        throw EAbort();
    };
    EXPECT_EQ(w.OpenObject(ObjType::Table, "Sales", "dbo", "T", omDefine, false, 0, ""), nullptr);
    EXPECT_FALSE(w.LastOpenFailed());
    // A window that fails gives none and shows the error in the program's message box.
    WindowFactories()[QStringLiteral("TfrmTable")] = [](TfrmObject*, const OpenRequest&) -> QWidget* {
        throw EDatabaseError("Invalid object name 'dbo.T'.", "42S02", 208);
    };
    QStringList boxes;
    // Two rounds: first a database error, then a standard exception that is not one of the
    // program's own. Both must end as a message and not leave OpenObject.
    for (const bool plain : {false, true}) {
        if (plain)
            WindowFactories()[QStringLiteral("TfrmTable")] = [](TfrmObject*, const OpenRequest&) -> QWidget* {
                throw std::runtime_error("out of memory");
            };
        // Set up again in each round, before the call that blocks in the box. Another kind of
        // dialog would be noted under a text of its own, so the comparison below fails with a
        // hint.
        qvtest::whenModal([&boxes](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            boxes << (box ? box->text() : QStringLiteral("(other dialog)"));
            if (box)
                box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(w.OpenObject(ObjType::Table, "Sales", "dbo", "T", omDefine, false, 0, ""), nullptr);
        EXPECT_TRUE(w.LastOpenFailed());
    }
    EXPECT_EQ(boxes, QStringList({"Invalid object name 'dbo.T'.", "out of memory"}));
    // Windows not built yet: the placeholder names the object (the job kind stands in for one).
    WindowFactories().remove(QStringLiteral("TfrmJob"));
    // With its factory removed the job kind gets the placeholder, which the caller owns like any
    // other window.
    std::unique_ptr<QWidget> job(w.OpenObject(ObjType::Job, "Sales", "dbo", "J", omDefine, false, 0, ""));
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->windowTitle().contains("dbo.J"));
    QStringList texts;
    for (const QLabel* l : job->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("このオブジェクトの定義ウィンドウ（TfrmJob）はまだ利用できません。")))
        << texts.join("|").toStdString();
}

TEST_F(ObjectWindow, ListingAndRender)
{
    Server("16.0.4135.4", "Developer Edition");
    std::vector<ColumnDesc> cols{column("xtype", "char(2)"), column("name", "sysname"),  column("db", "sysname"),
                                 column("owner", "sysname"), column("xtype2", "char(2)"), column("crdate", "nvarchar(30)"),
                                 column("fg", "sysname"),    column("comment", "nvarchar(100)"), column("t", "nvarchar(100)")};
    // The rows come with Orders before Customers, so the check on row 0 below shows that the list
    // sorts by name and does not keep the server's order.
    session->fixture().pattern("use \\[Sales\\]\nselect distinct.*").returns(
        cols, {{"U ", "Orders", "Sales", "dbo", "U ", "2024-01-02 03:04:05", "PRIMARY", QString::fromUtf8("受注"), ""},
               {"U ", "Customers", "Sales", "dbo", "U ", "2024-01-01 10:00:00", "PRIMARY", QVariant(), ""}});
    // The other two databases answer with no rows, so a listing that touches them is not an error.
    session->fixture().pattern("use \\[(master|tempdb)\\]\nselect distinct.*").returns(cols, {});
    TfrmObject w(nullptr, "Sales", "sa", "pw", "srv", session);
    QTreeWidgetItem* sales = w.lstTree->currentItem();
    ASSERT_TRUE(sales);
    // Selecting the node is what starts the listing; the rows are there when the call returns.
    w.lstTree->setCurrentItem(sales->child(0)); // TABLE
    ASSERT_EQ(w.lstObject->topLevelItemCount(), 2);
    EXPECT_EQ(w.FViewType, "TABLE");
    EXPECT_EQ(w.lstObject->topLevelItem(0)->text(0), "Customers");
    // The reload message lists the node again.
    w.lstObject->clear();
    // The list was emptied by hand, so the two rows can only come from the message. sendEvent
    // returns after the listing, with no need to run the event loop.
    MessageEvent reload(WM_RELOAD);
    QCoreApplication::sendEvent(&w, &reload);
    EXPECT_EQ(w.lstObject->topLevelItemCount(), 2);
    w.show();
    const QString out = qEnvironmentVariable("QORVEL_RENDER_DIR", qvtest::testHome());
    QDir().mkpath(out);
    EXPECT_TRUE(w.grab().save(out + "/connection_window.png"));
    // In the main window: its MDI frame, the connection list and the task button.
    main.resize(1100, 760);
    main.show();
    EXPECT_TRUE(main.grab().save(out + "/main_with_connection.png"));
}

TEST_F(ObjectWindow, FindTextFiltersAndIsRemembered)
{
    Server("16.0.4135.4", "Developer Edition");
    std::vector<ColumnDesc> cols;
    // The listing reads its columns by position here, so neutral names will do; the eight values
    // of each row follow the order of the query.
    for (int i = 0; i < 8; ++i)
        cols.push_back(column(QStringLiteral("c%1").arg(i), "nvarchar(50)"));
    // The pattern demands '%ord%' without blanks, so the statement finds an answer only if the
    // typed " ord " was trimmed. The server's comparison may ignore case, so the reply holds both
    // spellings and the window has to sort out ORDERS_V itself.
    FixtureRule& rule = session->fixture().pattern("use \\[Sales\\]\nselect a\\.type, a\\.name, N'Sales'.*'%ord%'.*");
    rule.returns(cols, {{"V ", "v_orders", "Sales", "dbo", "V ", "2024-01-01", QVariant(), QVariant()},
                        {"V ", "ORDERS_V", "Sales", "dbo", "V ", "2024-01-01", QVariant(), QVariant()}});
    TfrmObject w(nullptr, "Sales", "sa", "pw", "srv", session);
    // Entered before the node is selected, since the listing takes the find text when it starts.
    w.cmbFind->setEditText(" ord ");
    QTreeWidgetItem* sales = w.lstTree->currentItem();
    w.lstTree->setCurrentItem(sales->child(2)); // VIEW
    ASSERT_EQ(w.lstObject->topLevelItemCount(), 1); // the letter case of the find text counts
    EXPECT_EQ(w.lstObject->topLevelItem(0)->text(0), "v_orders");
    EXPECT_EQ(w.cmbFind->itemText(0), "ord");
    QStringList stored;
    // Reads the stored history itself, so the text is known to outlive the window and not just to
    // stand in its combo.
    LoadWhereHistory("%", "%", "%", "%", stored);
    EXPECT_EQ(stored.value(0), "ord");
}

// Up to 12 characters stay whole: sa@server123 has exactly 12. sa@server1234 has 13 and is cut to
// its first 10, sa@server1, followed by an ellipsis.
TEST(ObjectWindowCaption, TaskCaptionIsCutAfterTwelve)
{
    EXPECT_EQ(TfrmObject::TaskCaption("sa", "srv"), "sa@srv");
    EXPECT_EQ(TfrmObject::TaskCaption("sa", "server1234"), QString("sa@server1") + QChar(0x2026));
    EXPECT_EQ(TfrmObject::TaskCaption("sa", "server123"), "sa@server123");
}

namespace {
// A child window of the connection that may refuse to close.
class OwnedForm : public TqvForm {
public:
    using TqvForm::TqvForm;
    // The answer FormCloseQuery gives; a test flips it to let the form refuse or allow closing.
    bool allow = true;

protected:
    void FormCloseQuery(bool& canClose) override { canClose = allow; }
};
} // namespace

// The window made here becomes the main window's current connection and reports its version,
// database and caption through the interface the main window uses.
TEST_F(ObjectWindow, IsTheMainWindowsCurrentConnection)
{
    Server("16.0.4135.4", "Developer Edition");
    auto* w = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    main.AddChildWindow(w);
    EXPECT_EQ(main.CurrentForm(), static_cast<IConnectionWindow*>(w));
    EXPECT_EQ(main.ConnectionWindows().size(), 1);
    // The major number of the scripted 16.0.4135.4.
    EXPECT_EQ(w->DBVer(), 16);
    EXPECT_EQ(w->DataBase(), "Sales");
    EXPECT_EQ(w->GetConnectInfo("", "", true), "sa @ srv.Sales");
    ASSERT_EQ(main.tolTask()->actions().size(), 1);
    EXPECT_EQ(main.tolTask()->actions().at(0)->text(), "sa@srv");

    // A window it owns that refuses to close keeps the connection open.
    auto* form = new OwnedForm(w);
    main.AddChildWindow(form);
    ASSERT_EQ(form->OwnerForm(), static_cast<IConnectionWindow*>(w));
    form->allow = false;
    // The question goes on to the windows the connection owns, and one refusal is enough to
    // refuse. CloseQuery only asks, so the same window can be asked again once the form allows it.
    EXPECT_FALSE(w->CloseQuery());
    form->allow = true;
    EXPECT_TRUE(w->CloseQuery());
}

TEST_F(ObjectWindow, SqlWindowCommandOpensOnTheCurrentConnection)
{
    Server("16.0.4135.4", "Developer Edition");
    InstallConnectionCommands(main);
    InstallSqlCommands(main);
    auto* w = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    main.AddChildWindow(w);
    // The enabled states are worked out from the current connection at this point; the command
    // would do nothing while still disabled.
    main.MenuUpdate();
    ASSERT_TRUE(main.action("actViewSQL")->isEnabled());
    main.action("actViewSQL")->trigger();
    TfrmSQL* sql = nullptr;
    for (QWidget* c : main.MDIChildren())
        if (auto* s = qobject_cast<TfrmSQL*>(c))
            sql = s;
    ASSERT_TRUE(sql);
    EXPECT_EQ(sql->OwnerForm(), static_cast<IConnectionWindow*>(w));
    EXPECT_EQ(sql->windowTitle(), QString::fromUtf8("SQL 実行 - sa @ srv.Sales"));
    EXPECT_TRUE(sql->TaskButton());
    EXPECT_EQ(sql->cmbDatabase->currentText(), "Sales");
    // The database list is read again when the connections change; the choice stays.
    sql->cmbDatabase->setCurrentIndex(sql->cmbDatabase->findText("tempdb"));
    main.BroadcastMessage(WM_DBCHANGE);
    EXPECT_EQ(sql->cmbDatabase->currentText(), "tempdb");
    // The handler was put in through a table outside the main window, so it is taken out here and
    // the next test starts without it.
    SetCommandHandler("actViewSQL", nullptr);
}

// Calls the first paint directly. The factory is replaced, so the logon values are noted and no
// connection is made.
TEST_F(ObjectWindow, FirstPaintLogsOnFromTheCommandLine)
{
    InstallConnectionCommands(main);
    InstallSqlCommands(main);
    QList<LogonValues> seen;
    const auto saved = TfrmLogon::ConnectionFactory;
    TfrmLogon::ConnectionFactory = [&](const LogonValues& v) { seen << v; };
    // The argument is split into the user before the slash, the password up to the at sign and the
    // server after it. The comma and port stay part of the server's name.
    main.setCommandLineArguments({"/U=sa/secret@127.0.0.1,1433"});
    main.FormPaint();
    TfrmLogon::ConnectionFactory = saved;
    SetCommandHandler("actViewSQL", nullptr);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].userId, "sa");
    EXPECT_EQ(seen[0].password, "secret");
    EXPECT_EQ(seen[0].server, "127.0.0.1,1433");
}

namespace {
const QString GeometryKey = "\\Software\\Velmora\\QVS22\\GUI\\OBJECT";

// Prepares the stored geometry a window finds when it opens. The key is deleted first so that no
// value of an earlier test survives. States used by the tests: 0 normal, 1 minimised, 2 maximised.
void WriteGeometry(int state, int width, int height, int treeWidth)
{
    TqvRegistry reg;
    reg.DeleteKey(GeometryKey);
    ASSERT_TRUE(reg.OpenKey(GeometryKey, true));
    reg.WriteInteger("WindowState", state);
    reg.WriteInteger("Width", width);
    reg.WriteInteger("Height", height);
    reg.WriteInteger("TreeWidth", treeWidth);
}

// Gives -1 both for a missing key and for a missing value, which no stored state or size uses
// here.
int ReadGeometry(const QString& name)
{
    TqvRegistry reg;
    return reg.OpenKeyReadOnly(GeometryKey) ? reg.GetInteger(name, -1) : -1;
}

// The MDI frame around a child window, or null when the widget has no such parent. State and size
// belong to the frame, not to the window inside it.
QMdiSubWindow* FrameOf(QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }
} // namespace

// The stored state applies only to a window that is the sole MDI child, the stored size to each
// new frame. A maximised frame's size is not written back, since it would replace the normal size
// to return to.
TEST_F(ObjectWindow, StoredStateOnlyForTheFirstWindowSizeOnItsFrame)
{
    Server("16.0.4135.4", "Developer Edition");
    // The frame takes the fixture's child with it, so child must not be used in the rest of this
    // test. Left in place, it would make the first connection window the second child, and the
    // stored state would be ignored.
    delete child.parentWidget(); // the connection windows are the main window's only children
    main.show();
    // A tree width of 5 is below the smallest the window allows, so the checks below expect it to
    // be raised to TreeMinimumWidth.
    WriteGeometry(2, 640, 420, 5);
    auto* first = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    QMdiSubWindow* f1 = FrameOf(first);
    ASSERT_TRUE(f1);
    EXPECT_EQ(main.MDIChildren(), QList<QWidget*>{first});
    // The constructor has already joined the main window; adding it again must return the same
    // frame, not wrap it twice.
    EXPECT_EQ(main.AddChildWindow(first), f1); // already in its frame
    EXPECT_TRUE(f1->isMaximized());
    EXPECT_GE(first->spl1->sizes().value(0), first->TreeMinimumWidth());
    EXPECT_GT(first->TreeMinimumWidth(), 5);

    // Maximised: the state is written, the size is not.
    first->SaveWindowSettings();
    EXPECT_EQ(ReadGeometry("WindowState"), 2);
    EXPECT_EQ(ReadGeometry("Width"), 640);

    // Restored, it takes the stored size.
    f1->showNormal();
    EXPECT_EQ(f1->size(), QSize(640, 420));
    // The second window is not the only child: the stored state is not applied, the size is.
    auto* second = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    QMdiSubWindow* f2 = FrameOf(second);
    ASSERT_TRUE(f2);
    EXPECT_FALSE(f2->isMaximized());
    EXPECT_EQ(f2->size(), QSize(640, 420));

    // Normal state: the frame's size and the tree width are written.
    f2->resize(700, 450);
    // A width other than any stored so far, so the 260 read back must come from this save.
    second->spl1->setSizes({260, 400});
    second->SaveWindowSettings();
    EXPECT_EQ(ReadGeometry("WindowState"), 0);
    EXPECT_EQ(ReadGeometry("Width"), 700);
    EXPECT_EQ(ReadGeometry("Height"), 450);
    EXPECT_EQ(ReadGeometry("TreeWidth"), 260);
}

// A window stored as minimised must not open as an icon that a user could overlook: it comes up
// normal, with the stored size and tree width.
TEST_F(ObjectWindow, StoredMinimisedStateOpensNormal)
{
    Server("16.0.4135.4", "Developer Edition");
    delete child.parentWidget();
    main.show();
    WriteGeometry(1, 600, 400, 250);
    auto* w = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    QMdiSubWindow* f = FrameOf(w);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->isMinimized());
    EXPECT_FALSE(f->isMaximized());
    EXPECT_EQ(f->size(), QSize(600, 400));
    EXPECT_EQ(w->spl1->sizes().value(0), 250);
    // Minimised at close: the state is written, the size is not.
    f->showMinimized();
    f->close();
    EXPECT_EQ(ReadGeometry("WindowState"), 1);
    EXPECT_EQ(ReadGeometry("Width"), 600);
}

// Two connections with equal captions are told apart by their window, not by their text, when one
// is activated or closed.
TEST_F(ObjectWindow, ClosingTheSecondOfTwoLeavesTheFirstSelected)
{
    Server("16.0.4135.4", "Developer Edition");
    main.show();
    auto* first = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    auto* second = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    ASSERT_EQ(combo.count(), 2);
    // A new connection becomes the current one, so the combo stands on the second entry.
    EXPECT_EQ(combo.currentIndex(), 1);
    ASSERT_TRUE(second->TaskButton());
    EXPECT_TRUE(second->TaskButton()->isChecked());

    // Activating the first selects its own item (both show the same text) and presses its button.
    main.mdiArea()->setActiveSubWindow(FrameOf(first));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(main.CurrentForm(), static_cast<IConnectionWindow*>(first));
    EXPECT_TRUE(first->TaskButton()->isChecked());
    EXPECT_FALSE(second->TaskButton()->isChecked());

    // The children hear of the change once the first is selected again.
    main.mdiArea()->setActiveSubWindow(FrameOf(second));
    ASSERT_EQ(main.CurrentForm(), static_cast<IConnectionWindow*>(second));
    // Reset after both openings, so that the closing alone is counted. The handler checks that the
    // list is already down to one entry and the first window already current when the message
    // arrives.
    child.changes = 0;
    child.onChange = [&] {
        EXPECT_EQ(combo.count(), 1);
        EXPECT_EQ(main.CurrentForm(), static_cast<IConnectionWindow*>(first));
    };
    FrameOf(second)->close();
    child.onChange = nullptr;
    EXPECT_EQ(child.changes, 1);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(main.tolTask()->actions().size(), 1);
    EXPECT_EQ(main.ConnectionWindows(), QList<IConnectionWindow*>{first});

    // Closing the current one of several selects the last one left.
    auto* third = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    auto* fourth = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    // The list is now first, third, fourth. First is made current and closed, and the choice falls
    // on the last entry, fourth, not on the neighbour that takes over index 0.
    main.mdiArea()->setActiveSubWindow(FrameOf(first));
    ASSERT_EQ(combo.currentIndex(), 0);
    FrameOf(first)->close();
    EXPECT_EQ(main.CurrentForm(), static_cast<IConnectionWindow*>(fourth));
    EXPECT_EQ(main.ConnectionWindows(), (QList<IConnectionWindow*>{third, fourth}));
}

// Options and view style are read when a window is built. The two cases have opposite values in
// each field, so a window that ignored one of them would fail in at least one round.
TEST_F(ObjectWindow, FollowsTheOptionsAndTheViewMenu)
{
    Server("16.0.4135.4", "Developer Edition");
    const TqvOption saved = qvOption;
    EXPECT_TRUE(main.action("mnuDispReport")->isChecked());
    EXPECT_FALSE(main.action("mnuDispList")->isChecked());
    struct Case {
        bool find, rowSelect, showFragment, listStyle;
    };
    for (const Case c : {Case{true, true, true, false}, Case{false, false, false, true}}) {
        qvOption.Find = c.find;
        qvOption.RowSelect = c.rowSelect;
        qvOption.ShowFragment = c.showFragment;
        main.action("mnuDispList")->setChecked(c.listStyle);
        main.action("mnuDispReport")->setChecked(!c.listStyle);
        TfrmObject w(nullptr, "Sales", "sa", "pw", "srv", session);
        // isVisibleTo asks whether the panel would show if its window were shown; the window
        // itself is not shown here, so isVisible would be false in both cases.
        EXPECT_EQ(w.pnlFind->isVisibleTo(&w), c.find);
        EXPECT_EQ(w.lstObject->selectionBehavior() == QAbstractItemView::SelectRows, c.rowSelect);
        EXPECT_EQ(w.btnShowFragment->isChecked(), c.showFragment);
        EXPECT_EQ(w.lstObject->isHeaderHidden(), c.listStyle);
        EXPECT_EQ(w.windowIcon().cacheKey() != 0, true);
    }
    qvOption = saved;
}

// Building the window fails after it has joined the main window. The constructor has to undo each
// registration before the exception leaves it, or the main window would keep pointers to a
// destroyed window.
TEST_F(ObjectWindow, FailingTreeLeavesNoTraceInTheMainWindow)
{
    // Registered before Server, whose rule for the same query would otherwise answer first and the
    // tree would succeed.
    session->fixture().exact(catalog::DatabaseListSql(false)).fails("permission denied");
    Server("16.0.4135.4", "Developer Edition");
    child.changes = 0;
    EXPECT_THROW(new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session), EDatabaseError);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_TRUE(main.ConnectionWindows().isEmpty());
    EXPECT_EQ(main.MDIChildren(), QList<QWidget*>{&child});
    EXPECT_TRUE(main.tolTask()->actions().isEmpty());
    // The two messages show that the window had really been registered when the error came, so the
    // empty lists above are the result of leaving and not of a failure before joining.
    EXPECT_EQ(child.changes, 2); // joined and left
    EXPECT_FALSE(session->events().isEmpty());
}

// The button starts with the short caption and carries the full window title as its tooltip; a
// later title change goes straight to the button's text.
TEST_F(ObjectWindow, TaskButtonFollowsTheCaption)
{
    Server("16.0.4135.4", "Developer Edition");
    TfrmObject w(nullptr, "Sales", "sa", "pw", "srv", session);
    ASSERT_TRUE(w.TaskButton());
    EXPECT_EQ(w.TaskButton()->text(), "sa@srv");
    EXPECT_EQ(w.TaskButton()->toolTip(), w.windowTitle());
    w.setWindowTitle("renamed");
    EXPECT_EQ(w.TaskButton()->text(), "renamed");
}

// With an empty user and password the window logs on with the Windows account, and its captions
// show the login the server returns.
TEST_F(ObjectWindow, WindowsLogOnShowsTheLoginTheServerReports)
{
    // Comes before Server, whose later answer "sa" to the same query is then not used.
    Answer(catalog::facts::LoginName, "CORP\\kato");
    Server("16.0.4135.4", "Developer Edition");
    TfrmObject w(nullptr, "Sales", "", "", "srv", session);
    EXPECT_TRUE(w.WindowsAuthentication());
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("オブジェクトリスト - CORP\\kato @ srv.Sales"));
    EXPECT_EQ(combo.currentText(), "CORP\\kato @ srv.Sales");
    ASSERT_TRUE(w.TaskButton());
    // The caption is longer than 12 characters, so its first 10 are kept: CORP, the backslash,
    // kato and the at sign, followed by the ellipsis.
    EXPECT_EQ(w.TaskButton()->text(), QString("CORP\\kato@") + QChar(0x2026));
}

namespace {
// The TABLE listing of Sales: two tables in two schemas.
void ListTwoTables(std::shared_ptr<ScriptedSession>& session)
{
    std::vector<ColumnDesc> cols{column("xtype", "char(2)"), column("name", "sysname"),  column("db", "sysname"),
                                 column("owner", "sysname"), column("xtype2", "char(2)"), column("crdate", "nvarchar(30)"),
                                 column("fg", "sysname"),    column("comment", "nvarchar(100)"), column("t", "nvarchar(100)")};
    // Orders is sent before Customers, but the sorted list shows Customers in row 0 and Orders in
    // row 1; the tests below count on those positions.
    session->fixture().pattern("use \\[Sales\\]\nselect distinct.*").returns(
        cols, {{"U ", "Orders", "Sales", "sales", "U ", "2024-01-02 03:04:05", "PRIMARY", QVariant(), ""},
               {"U ", "Customers", "Sales", "dbo", "U ", "2024-01-01 10:00:00", "PRIMARY", QVariant(), ""}});
}

// The table window notes each request it is opened for.
void NoteOpenedTables(QList<OpenRequest>& seen)
{
    // The lambda keeps a reference to the caller's list, so the list must live as long as windows
    // may be opened. The placeholder it returns is a real child of the connection and joins the
    // main window.
    WindowFactories()[QStringLiteral("TfrmTable")] = [&seen](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        seen << r;
        return new TfrmPlaceholder(owner, r);
    };
}
} // namespace

TEST_F(ObjectWindow, DoubleClickOnAListedTableOpensItsWindow)
{
    QList<OpenRequest> seen;
    NoteOpenedTables(seen);
    Server("16.0.4135.4", "Developer Edition");
    ListTwoTables(session);
    main.resize(1000, 700);
    main.show();
    auto* w = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    w->lstTree->setCurrentItem(w->lstTree->currentItem()->child(0)); // TABLE
    ASSERT_EQ(w->lstObject->topLevelItemCount(), 2);
    // The list has to be laid out before the double click, which is aimed at the place of the row
    // on the screen.
    QCoreApplication::processEvents();
    // Counted after the connection window has joined, so the difference is the opened table alone.
    const int before = static_cast<int>(main.MDIChildren().size());
    QTreeWidgetItem* orders = w->lstObject->topLevelItem(1);
    ASSERT_EQ(orders->text(0), "Orders");
    qvtest::DoubleClickRow(w->lstObject, orders);
    // The placeholder stands for the table window until that exists: it joins the main window.
    ASSERT_EQ(main.MDIChildren().size(), before + 1);
    QWidget* opened = main.MDIChildren().last();
    ASSERT_TRUE(qobject_cast<TfrmPlaceholder*>(opened));
    EXPECT_EQ(opened->windowTitle(), "TABLE - Sales.sales.Orders");
    EXPECT_FALSE(orders->isSelected()); // a handled row is deselected
    QCoreApplication::processEvents();
    const QString out = qEnvironmentVariable("QORVEL_RENDER_DIR", qvtest::testHome());
    QDir().mkpath(out);
    EXPECT_TRUE(main.grab().save(out + "/opened_from_list.png"));
    main.close();
}

// Enter opens the selected rows from top to bottom, each with its own database and schema, on the
// page the OpenMode option names. Rows that were opened are deselected, so a second Enter finds
// nothing to open.
TEST_F(ObjectWindow, EnterInTheListOpensEverySelectedRowOnTheOptionsPage)
{
    Server("16.0.4135.4", "Developer Edition");
    ListTwoTables(session);
    QList<OpenRequest> seen;
    NoteOpenedTables(seen);
    TfrmObject w(nullptr, "Sales", "sa", "pw", "srv", session);
    w.lstTree->setCurrentItem(w.lstTree->currentItem()->child(0)); // TABLE
    ASSERT_EQ(w.lstObject->topLevelItemCount(), 2);
    // Changed just for the key press and then set back to omDefine, so that later tests open the
    // definition page.
    qvOption.OpenMode = omData;
    w.lstObject->topLevelItem(0)->setSelected(true);
    w.lstObject->topLevelItem(1)->setSelected(true);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w.lstObject, &enter);
    qvOption.OpenMode = omDefine;
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].name, "Customers");
    EXPECT_EQ(seen[0].schema, "dbo");
    EXPECT_EQ(seen[1].name, "Orders");
    EXPECT_EQ(seen[1].schema, "sales");
    EXPECT_EQ(seen[1].database, "Sales");
    EXPECT_EQ(seen[1].mode, omData);
    EXPECT_TRUE(w.lstObject->selectedItems().isEmpty());
    // Nothing selected: Enter opens nothing.
    QCoreApplication::sendEvent(w.lstObject, &enter);
    EXPECT_EQ(seen.size(), 2);
}

namespace {
// Notes the most rows the object list holds at any paint of its rows.
struct ListingPaints : QObject {
    QTreeWidget* list = nullptr;
    int mostRowsPainted = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The rows are painted on the viewport, so only its paint events count, not those of the
        // frame or header. list must be set before the filter is installed. Returning false lets
        // the paint go on as usual.
        if (e->type() == QEvent::Paint && o == list->viewport())
            mostRowsPainted = std::max(mostRowsPainted, list->topLevelItemCount());
        return false;
    }
};
} // namespace

TEST_F(ObjectWindow, ALongListingShowsItsFirstRowsAsTheyComeAndEscKeepsWhatWasListed)
{
    // With progress on (the option's default) the rows the list shows fill as the entries come;
    // the others go into the list once, sorted, when the listing ends, and until then only the
    // scroll bar counts them: the long list is not laid out again at each repaint.
    struct ProgressOn {
        // exchange turns the option on and keeps the old value in one step; the destructor
        // restores it even when an ASSERT ends the test early.
        bool saved = std::exchange(qvOption.Progress, true);
        ~ProgressOn() { qvOption.Progress = saved; }
    } progressOn;
    Server("16.0.4135.4", "Developer Edition");
    std::vector<ColumnDesc> cols{column("xtype", "char(2)"), column("name", "sysname"),  column("db", "sysname"),
                                 column("owner", "sysname"), column("xtype2", "char(2)"), column("crdate", "nvarchar(30)"),
                                 column("fg", "sysname"),    column("comment", "nvarchar(100)"), column("t", "nvarchar(100)")};
    const int tables = 100000;
    std::vector<QList<QVariant>> rows;
    rows.reserve(tables);
    // Built once and copied into the rows: copies share their text, which keeps 100000 rows of
    // nine values cheap.
    const QVariant u("U "), db("Sales"), owner("dbo"), date("2024-01-01 10:00:00"), group("PRIMARY"), none, empty("");
    // Mixes the order so that the list has to sort. 7919 shares no factor with 100000, so each
    // number comes exactly once: i = 0, 1, 2 give T000000, T007919, T015838, and i = 13 wraps from
    // 102947 to T002947. The largest product, 99999 * 7919 = 791892081, still fits an int. Six
    // digits with leading zeros make text order equal number order.
    for (int i = 0; i < tables; ++i)
        rows.push_back({u, QStringLiteral("T%1").arg((i * 7919) % tables, 6, 10, QLatin1Char('0')), db, owner, u, date, group, none, empty});
    session->fixture().pattern("use \\[Sales\\]\nselect distinct.*").returns(cols, std::move(rows));
    main.resize(1000, 700);
    main.show();
    QApplication::setActiveWindow(&main);
    auto* w = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    QCoreApplication::processEvents();
    QTreeWidget* list = w->lstObject;
    ListingPaints paints;
    paints.list = list;
    list->viewport()->installEventFilter(&paints);
    int inserted = 0;
    // Adds up the rows of each insertion, so rows that were put in, taken out and put in again
    // count twice and would exceed the bound checked below.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    // Compares neighbours with a strict less-than, so a name listed twice fails as well as a wrong
    // order.
    const auto sorted = [list] {
        for (int i = 1; i < list->topLevelItemCount(); ++i)
            if (!(list->topLevelItem(i - 1)->text(0) < list->topLevelItem(i)->text(0)))
                return false;
        return true;
    };

    // The TABLE node clicked: every table listed, once, in order.
    QTreeWidgetItem* node = w->lstTree->currentItem()->child(0);
    ASSERT_EQ(node->text(0), "TABLE");
    w->lstTree->scrollToItem(node);
    qvtest::clickWidget(w->lstTree->viewport(), w->lstTree->visualItemRect(node).center());
    ASSERT_EQ(list->topLevelItemCount(), tables);
    EXPECT_TRUE(sorted());
    EXPECT_EQ(list->topLevelItem(0)->text(0), "T000000");
    // An upper bound for the rows in view: a row is at least as tall as its text, and one more may
    // be cut off at the edge. A viewport 400 high with a font height of 16 gives 400 / 16 + 1 =
    // 26.
    const int shown = list->viewport()->height() / list->fontMetrics().height() + 1;
    EXPECT_GT(paints.mostRowsPainted, 0);
    EXPECT_LE(paints.mostRowsPainted, shown);
    EXPECT_LE(inserted, tables + shown); // the shown rows one by one, then all in one step
    EXPECT_EQ(main.stsMain()->panelText(2), QString::fromUtf8("100000個のオブジェクトがあります。"));

    // Listed again, Esc pressed once the scroll bar counts entries below the shown rows (its
    // range grows past the rows the list holds): what was listed stays, sorted, and the status
    // says how many. The loop handles its events at every entry from then on, so the press is
    // read at the next entry.
    struct PollRestored {
        // The poll interval is shared by the whole process and is set to 0 below; the destructor
        // puts it back however the test ends.
        int saved = EscapeWatch::pollInterval();
        ~PollRestored() { EscapeWatch::setPollInterval(saved); }
    } pollRestored;
    int barCounted = 0; // the scroll bar's maximum when Esc was pressed
    bool escPosted = false;
    QScrollBar* bar = list->verticalScrollBar();
    const QMetaObject::Connection counting = QObject::connect(bar, &QScrollBar::rangeChanged, [&](int, int maximum) {
        // A maximum beyond the rows held means that the bar counts entries not yet in the list, so
        // the listing is well under way. The flag limits the key press to one, as the range
        // changes many times.
        if (escPosted || maximum <= list->topLevelItemCount())
            return;
        barCounted = maximum;
        // Posted, not sent: the press waits in the queue until the listing handles events, as a
        // real key would. The event is made with new because the queue takes it over and deletes
        // it.
        QCoreApplication::postEvent(&main, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        EscapeWatch::setPollInterval(0);
        escPosted = true;
    });
    MessageEvent reload(WM_RELOAD);
    // Returns only when the listing has ended, by itself or by Esc, so the results can be checked
    // at once.
    QCoreApplication::sendEvent(w, &reload);
    // The lambda refers to local variables, and the bar's range may change again later, so it is
    // detached as soon as the listing is over.
    QObject::disconnect(counting);
    ASSERT_TRUE(escPosted);
    const int listed = list->topLevelItemCount();
    EXPECT_GT(listed, barCounted); // the bar counted what the list holds now, at most
    // Fewer than the full number shows that Esc really cut the listing short and that it did not
    // just finish before the key was read.
    EXPECT_LT(listed, tables);
    EXPECT_TRUE(sorted());
    EXPECT_EQ(main.stsMain()->panelText(2), QString::fromUtf8("%1個のオブジェクトがあります。").arg(listed));
    main.close();
}
