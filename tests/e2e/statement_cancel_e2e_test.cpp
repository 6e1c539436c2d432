// Esc while a statement waits, end to end through FreeTDS: the SQL window inside the main window
// runs a statement the server holds; Esc in the window cancels it. A server that acknowledges the
// cancel gives "SQL を中止しました"; one that does not answer at all (its bytes held by a relay) is
// given up after a short grace, and the window says that nobody knows whether the statement ran.
// Either way the window is back long before the statement's own time-out.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_window.h"
#include "platform/db/connection.h"
#include "sql/sql_history.h"
#include "controls/frame/data_frame.h"
#include "editor/view/editor.h"
#include "platform/db/query.h"
#include "sql/sql_window.h"
#include "stall_proxy_helper.h"
#include "support/modal_helper.h"
#include "test_server_helper.h"
#include "support/test_state.h"

#include <QAction>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

class StatementCancel : public ::testing::Test {
protected:
    void SetUp() override
    {
        usePrivateOdbcConfig();
        saved = qvOption;
        qvOption.TempDir = work.path() + "/";
        qvOption.QueryTimeout = 30; // without the cancel the wait ends only with this time-out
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
    // Runs the window's text with the main window's 実行 command; Esc is pressed in the window as
    // soon as the program handles events while it waits. Returns the texts of the boxes shown
    // (each answered with Enter).
    QStringList RunAndPressEscape(TfrmSQL* sql)
    {
        QStringList boxes;
        QTimer::singleShot(0, sql, [sql] {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(sql->txtSQL);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
        });
        std::function<void(QWidget*)> answer = [&](QWidget* box) {
            if (auto* mb = qobject_cast<QMessageBox*>(box))
                boxes << mb->text();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            if (box->isVisible())
                box->close();
        };
        whenModal(answer);
        sql->actExec->trigger();
        return boxes;
    }

    TqvOption saved;
    QTemporaryDir work;
    TfrmMain main;
};

} // namespace

TEST_F(StatementCancel, EscapeStopsAStatementTheServerHolds)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    TfrmSQL* sql = OpenSqlWindow(server.port(), QStringLiteral("waitfor delay '00:10:00'"));
    ASSERT_TRUE(sql) << server.logText().toStdString();

    const QStringList boxes = RunAndPressEscape(sql);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(db::CancelledText())) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("タイムアウト"))) << boxes[0].toStdString();
    EXPECT_TRUE(server.logText().contains(QStringLiteral("waitfor cancelled by attention"))) << server.logText().toStdString();

    // The session goes on at once: the next statement runs on the same link.
    sql->txtSQL->Lines().Assign({QStringLiteral("select * from dbo.Customers")});
    int offers = 0;
    TdmSQLServer::SetReconnectHook([&](const QString&) { return ++offers, true; });
    sql->actExec->trigger();
    ASSERT_TRUE(sql->fraData->qryData->Active());
    EXPECT_EQ(sql->fraData->qryData->RecordCount(), 5);
    EXPECT_EQ(offers, 0);
}

TEST_F(StatementCancel, EscapeGivesUpAServerThatDoesNotAnswerTheCancel)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 60000);
    ASSERT_TRUE(proxy.ok());
    const QString customers = QStringLiteral("select * from dbo.Customers");
    TfrmSQL* sql = OpenSqlWindow(proxy.port(), customers);
    ASSERT_TRUE(sql) << server.logText().toStdString();

    proxy.stallOnRequest(customers, 0);
    const QStringList boxes = RunAndPressEscape(sql);
    EXPECT_TRUE(proxy.stalled());
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(db::CancelUnansweredText())) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(db::CancelledText())) << boxes[0].toStdString();

    // The link was given up: the next run offers to connect again and then runs.
    int offers = 0;
    TdmSQLServer::SetReconnectHook([&](const QString&) { return ++offers, true; });
    sql->actExec->trigger();
    EXPECT_EQ(offers, 1);
    ASSERT_TRUE(sql->fraData->qryData->Active());
    EXPECT_EQ(sql->fraData->qryData->RecordCount(), 5);
}
