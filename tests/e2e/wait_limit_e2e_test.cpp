// The wait time-out the user set (オプション: "QueryTimeout"), end to end through FreeTDS with the
// SQL window inside the main window. A statement runs until that limit: one the server answers
// after more than half of it comes back with its rows. A server that does not answer at all is
// cancelled at the limit and, as it does not acknowledge the cancel either (its bytes held by a
// relay), given up after a bound of its own; the box says so. (The limits are short; no test
// measures time: without the limit the relay's own lifetime ends the wait and the texts differ.
// The answer after more than half the limit comes 1 s after that half and 4 s before the limit,
// room enough for a loaded machine.)
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/connection_commands.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_window.h"
#include "controls/frame/data_frame.h"
#include "editor/view/editor.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "sql/sql_commands.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "stall_proxy_helper.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "support/test_state.h"
#include "test_server_helper.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString LateOrders = QStringLiteral("select * from dbo.LateOrders"); // answered after 6 s
const QString Customers = QStringLiteral("select * from dbo.Customers");

class WaitLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
        usePrivateOdbcConfig();
        saved = qvOption;
        qvOption.TempDir = work.path() + "/";
        qvOption.QueryTimeout = 2; // read at the log-on
        SqlLogStore::instance().reset();
        TfrmSQL::MessageHook = TfrmSQL::ShowMessage; // the real boxes
    }
    void TearDown() override
    {
        main.close();
        qvOption = saved;
        TdmSQLServer::SetReconnectHook(nullptr);
        qvtest::RestoreHooks();
    }
    // Logs on through port and opens a SQL window on SalesDemo with text.
    TfrmSQL* OpenSqlWindow(quint16 port, const QString& text)
    {
        InstallConnectionCommands(main);
        InstallSqlCommands(main);
        main.setCommandLineArguments({QStringLiteral("/U=sa/pass@127.0.0.1,%1").arg(port)});
        main.show();
        main.FormPaint();
        if (!dynamic_cast<TfrmObject*>(main.CurrentForm()))
            return nullptr;
        main.action(QStringLiteral("actViewSQL"))->trigger();
        TfrmSQL* sql = nullptr;
        for (QWidget* w : main.MDIChildren())
            if (auto* s = qobject_cast<TfrmSQL*>(w))
                sql = s;
        if (!sql)
            return nullptr;
        sql->cmbDatabase->setCurrentText(QStringLiteral("SalesDemo"));
        sql->txtSQL->Lines().Assign({text});
        QApplication::setActiveWindow(&main);
        return sql;
    }
    // Runs the window's text with F5 in its editor; returns the texts of the `expected` boxes
    // shown (each answered with Enter). A box beyond them fails the test.
    QStringList Run(TfrmSQL* sql, int expected)
    {
        QStringList boxes;
        std::function<void(QWidget*)> answer = [&](QWidget* box) {
            if (auto* mb = qobject_cast<QMessageBox*>(box))
                boxes << mb->text();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            if (box->isVisible())
                box->close();
        };
        for (int i = 0; i < expected; ++i)
            whenModal(answer);
        sql->txtSQL->setFocus();
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(sql->txtSQL, &f5);
        return boxes;
    }

    TqvOption saved;
    QTemporaryDir work;
    TfrmMain main;
};

} // namespace

TEST_F(WaitLimit, AStatementAnsweredAfterHalfItsLimitBringsItsRows)
{
    TestServer server({demoFixtures(), sourceDir() + QStringLiteral("/tests/e2e/fixtures/wait_limit")});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    qvOption.QueryTimeout = 10;
    TfrmSQL* sql = OpenSqlWindow(server.port(), LateOrders);
    ASSERT_TRUE(sql) << server.logText().toStdString();

    Run(sql, 0);
    EXPECT_FALSE(server.logText().contains(QStringLiteral("delayed answer cancelled by attention"))) << server.logText().toStdString();
    db::Query* q = sql->fraData->qryData;
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->Fields().at(1)->AsString(), QStringLiteral("遅い応答の一行目"));
}

TEST_F(WaitLimit, AServerThatAnswersNeitherTheStatementNorItsCancelIsGivenUpAndTheBoxSaysSo)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 60000);
    ASSERT_TRUE(proxy.ok());
    TfrmSQL* sql = OpenSqlWindow(proxy.port(), Customers);
    ASSERT_TRUE(sql) << server.logText().toStdString();

    proxy.stallOnRequest(Customers, 0);
    const QStringList boxes = Run(sql, 1);
    EXPECT_TRUE(proxy.stalled());
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("サーバーの応答待ちが待ち時間（2 秒）に達しました（タイムアウト）。") +
                                  db::CancelUnansweredText()))
        << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("SQL を中止しました"))) << boxes[0].toStdString();

    // The link was given up: the next run offers to connect again and then runs.
    int offers = 0;
    TdmSQLServer::SetReconnectHook([&](const QString&) { return ++offers, true; });
    Run(sql, 0);
    EXPECT_EQ(offers, 1);
    ASSERT_TRUE(sql->fraData->qryData->Active());
    EXPECT_EQ(sql->fraData->qryData->RecordCount(), 5);
}

TEST_F(WaitLimit, AStatementPastItsLimitIsCancelledAndTheLinkGoesOn)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    TfrmSQL* sql = OpenSqlWindow(server.port(), QStringLiteral("waitfor delay '00:10:00'"));
    ASSERT_TRUE(sql) << server.logText().toStdString();

    const QStringList boxes = Run(sql, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("サーバーの応答待ちが待ち時間（2 秒）に達したため、SQL を中止しました（タイムアウト）。")))
        << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(db::CancelUnansweredText())) << boxes[0].toStdString();
    EXPECT_TRUE(server.logText().contains(QStringLiteral("waitfor cancelled by attention"))) << server.logText().toStdString();

    // The server acknowledged the cancel: the next statement runs on the same link.
    int offers = 0;
    TdmSQLServer::SetReconnectHook([&](const QString&) { return ++offers, true; });
    sql->txtSQL->Lines().Assign({Customers});
    Run(sql, 0);
    EXPECT_EQ(offers, 0);
    ASSERT_TRUE(sql->fraData->qryData->Active());
    EXPECT_EQ(sql->fraData->qryData->RecordCount(), 5);
}
