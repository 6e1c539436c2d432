// Failures reach the user, end to end through FreeTDS against the demo server: a window whose
// first catalog statement the server refuses shows the server's message in the program's own
// message box (the real box, answered by a click on its button) and opens nothing, and an object
// listing the server refuses shows its message instead of an empty list that looks complete. The
// refusals come from rules a test writes in front of the demo's answers.
#include "admin/backup/dblist_window.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "support/test_env.h"
#include "stall_proxy_helper.h"
#include "test_server_helper.h"
#include "connection/dm_sqlserver.h"
#include "platform/db/driver.h"
#include "tree_item_helper.h"
#include "support/hook_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <signal.h>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// A refusal as SQL Server 2019 sends it for a login without the right on a catalog view.
const char* const Refusal = "The SELECT permission was denied on the object 'objects', database 'mssqlsystemresource', schema 'sys'.";


// Writes a fixture per demo database into dir: in any of them, a statement that matches pattern
// (a regular expression over the whole statement) fails with the refusal.
void WriteRefusal(const QString& dir, const QString& pattern)
{
    QDir(dir).mkpath(QStringLiteral("databases"));
    for (const char* db : {"SalesDemo", "master", "model", "msdb", "tempdb"}) {
    QFile f(dir + QStringLiteral("/databases/%1.json").arg(QLatin1String(db)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QString quoted = pattern;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    f.write(QStringLiteral("{ \"description\": \"a refusal in front of the demo\", \"rules\": [ { \"pattern\": \"%1\", "
                           "\"error\": { \"message\": \"%2\", \"sqlState\": \"42000\", \"native\": 229, \"severity\": 14 } } ] }")
                .arg(quoted, QString::fromUtf8(Refusal))
                .toUtf8());
    }
}

// The program's message boxes while `act` runs: each is read and closed by a click on its
// button, the way a user answers it. Returns their texts.
QStringList AnswerBoxes(const std::function<void()>& act)
{
    QStringList texts;
    QPointer<QTimer> watch = new QTimer;
    watch->setInterval(0);
    QObject::connect(watch, &QTimer::timeout, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << box->text();
        if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
            box->grab().save(dir + QStringLiteral("/failure_box_%1.png").arg(texts.size()));
        QAbstractButton* button = box->buttons().value(0);
        if (!button)
            return;
        const QPointF at = QRectF(button->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QApplication::sendEvent(button, &release);
    });
    watch->start();
    act();
    delete watch.data();
    return texts;
}

struct FailureShown : ::testing::Test {
    QTemporaryDir work;
    QString refusals = work.path() + QStringLiteral("/refusals");
    QString unmatched = work.path() + QStringLiteral("/unmatched.sql");
    std::unique_ptr<TestServer> server;
    std::unique_ptr<TfrmMain> main;
    TfrmObject* conn = nullptr;
    QStringList logonBoxes;
    decltype(TfrmLogon::Message) savedLogonMessage = TfrmLogon::Message;
    TqvOption savedOptions = qvOption;

    // Starts the demo server with the refusal in front of its answers (and after them the
    // folders in more) and logs on.
    void Start(const QString& pattern, const QStringList& more = {}, StallProxy* proxy = nullptr,
               const std::function<void()>& beforeLogon = {})
    {
        usePrivateOdbcConfig();
        qvOption.TempDir = work.path() + QStringLiteral("/");
        WriteRefusal(refusals, pattern);
        server = std::make_unique<TestServer>(QStringList{refusals, demoFixtures()} + more,
                                              QStringList{QStringLiteral("--record"), unmatched});
        ASSERT_TRUE(server->ok()) << server->error().toStdString();
        TfrmLogon::Message = [this](QWidget*, const QString& text, int) { logonBoxes << text; };
        main = std::make_unique<TfrmMain>();
        InstallConnectionCommands(*main);
        InstallSqlCommands(*main);
        std::unique_ptr<StallProxy>& relay = relayFor(proxy);
        if (relay)
            relay.reset();
        if (proxy) {
            relay = std::make_unique<StallProxy>(server->port(), 60000);
            ASSERT_TRUE(relay->ok());
        }
        main->setCommandLineArguments({QStringLiteral("/U=sa/pass@127.0.0.1,%1").arg(relay ? relay->port() : server->port())});
        main->resize(1280, 860);
        main->show();
        if (beforeLogon)
            beforeLogon();
        main->FormPaint();
        conn = dynamic_cast<TfrmObject*>(main->CurrentForm());
        ASSERT_TRUE(conn) << logonBoxes.join("\n").toStdString() << server->logText().toStdString();
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        TfrmLogon::Message = savedLogonMessage;
        qvtest::RestoreHook(TfrmLogon::ConnectionFactory);
        qvOption = savedOptions;
    }
    // The relay between the program and the server, for tests that make the server fall silent.
    std::unique_ptr<StallProxy> relay;
    std::unique_ptr<StallProxy>& relayFor(StallProxy*) { return relay; }
    QTreeWidgetItem* SalesNode(const QString& type) { return ChildNamed(ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo"), type); }
    void Shot(const QString& name)
    {
        if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
            main->grab().save(dir + "/" + name + ".png");
    }
};

} // namespace

TEST_F(FailureShown, AWindowWhoseFirstStatementFailsShowsTheServersMessageAndOpensNothing)
{
    // The table window's first catalog read (the table's object id, comment and identity).
    Start(QStringLiteral("select a\\.id, cast\\(b\\.value as nvarchar\\(Max\\)\\) as comment, .*"));
    conn->lstTree->setCurrentItem(SalesNode("TABLE"));
    QTreeWidgetItem* customers = conn->lstObject->findItems("Customers", Qt::MatchExactly).value(0);
    ASSERT_TRUE(customers);
    conn->lstObject->clearSelection();
    customers->setSelected(true);
    conn->lstObject->setCurrentItem(customers);
    conn->lstObject->setFocus();
    const int before = static_cast<int>(main->MDIChildren().size());
    const QStringList boxes = AnswerBoxes([&] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(conn->lstObject, &enter);
    });
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(Refusal))) << boxes[0].toStdString();
    EXPECT_EQ(static_cast<int>(main->MDIChildren().size()), before);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FailureShown, ARefusedListingShowsTheServersMessage)
{
    // The listing of the tables (the only one with "a.xtype in (N'U')").
    Start(QStringLiteral("use \\[SalesDemo\\]\nselect distinct a\\.xtype, .*a\\.xtype in \\(N'U'\\).*"));
    const QStringList boxes = AnswerBoxes([&] { conn->lstTree->setCurrentItem(SalesNode("TABLE")); });
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(Refusal))) << boxes[0].toStdString();
    EXPECT_EQ(conn->lstObject->topLevelItemCount(), 0);
    // The status bar says what failed, not that there are no objects.
    const QString status = main->stsMain()->panelText(2);
    EXPECT_TRUE(status.contains(QString::fromUtf8(Refusal))) << status.toStdString();
    Shot("failure_listing");
}

TEST_F(FailureShown, TheDatabaseListGoesOnToTheNextDatabaseAfterAWindowThatFails)
{
    // The database list's own answers, where they are not yet part of the demo.
    QStringList more;
    if (const QString dblist = sourceDir() + QStringLiteral("/tests/admin/fixtures/dblist"); QDir(dblist).exists())
        more << dblist;
    // The database window's first read: the logins its owner box offers.
    Start(QStringLiteral("select loginname from master\\.\\.syslogins .*"), more);
    main->action("actAdminDatabase")->trigger();
    TfrmDbList* list = nullptr;
    for (QWidget* w : main->MDIChildren())
        if (auto* d = qobject_cast<TfrmDbList*>(w))
            list = d;
    ASSERT_TRUE(list);
    list->lstDataBase->clearSelection();
    for (int i = 0; i < list->lstDataBase->topLevelItemCount(); ++i)
        if (QStringList{"master", "SalesDemo"}.contains(list->lstDataBase->topLevelItem(i)->text(0)))
            list->lstDataBase->topLevelItem(i)->setSelected(true);
    ASSERT_EQ(list->lstDataBase->selectedItems().size(), 2);
    const int before = static_cast<int>(main->MDIChildren().size());
    const QStringList boxes = AnswerBoxes([&] {
        list->UpdateActions();
        list->actOpen->trigger();
    });
    // Each database's window failed and said so (the refusal is a permission error: the
    // program's rights text); the second was tried after the first.
    ASSERT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
    for (const QString& b : boxes)
        EXPECT_EQ(b, QString::fromUtf8("権限が不足している為、情報を表示する事が出来ません。")) << b.toStdString();
    EXPECT_EQ(static_cast<int>(main->MDIChildren().size()), before);
}

// A listing whose server falls silent in the middle: the time-out's own message reaches the user
// (it is not dropped by the optional look-up it happened in), and the reconnect the next
// statement offers, when it fails, says why each time.
TEST_F(FailureShown, AStalledListingShowsItsTimeOutAndAFailedReconnectItsReason)
{
    StallProxy marker(0, 1); // only says that a relay is wanted
    // Short waits, set after the main window loaded the stored options and before the log-on.
    Start(QStringLiteral("no statement matches this"), {}, &marker, [] {
        qvOption.QueryTimeout = 2;
        qvOption.LoginTimeout = 2;
    });
    ASSERT_TRUE(relay);
    conn->btnShowFragment->setChecked(true);
    relay->stallOnRequest(QStringLiteral("has_perms_by_name"), 0);
    int offers = 0;
    TdmSQLServer::SetReconnectHook([&](const QString&) { return ++offers, true; });
    const QStringList boxes = AnswerBoxes([&] { conn->lstTree->setCurrentItem(SalesNode("INDEX")); });
    EXPECT_TRUE(relay->stalled());
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.join("\n").contains(QStringLiteral("待ち時間（2 秒）"))) << boxes.join("\n").toStdString();

    // The server is gone for good: each reconnect fails and says why.
    const qint64 pid = server->pid();
    relay.reset();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    for (int round = 0; round < 2; ++round) {
        // What escapes the click reaches the application's error box in the program.
        QStringList escaped;
        QStringList again = AnswerBoxes([&] {
            try {
                conn->lstTree->setCurrentItem(SalesNode(round ? "TABLE" : "VIEW"));
            } catch (const qv::Exception& e) {
                escaped << e.message();
            }
        });
        again << escaped;
        ASSERT_FALSE(again.isEmpty()) << round;
        EXPECT_FALSE(again.join("\n").trimmed().isEmpty());
        EXPECT_TRUE(again.join("\n").contains(QStringLiteral("Unable to connect"))) << again.join("\n").toStdString();
    }
    TdmSQLServer::SetReconnectHook(nullptr);
}
