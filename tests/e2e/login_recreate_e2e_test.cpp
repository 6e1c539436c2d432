// The login window's drop and create from its source page, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, Tanaka's password and default database are changed in
// the script the window shows. Tanaka is a user of SalesDemo, and a server keeps that user when
// the login is dropped (it refuses a second CREATE USER for it): the run keeps the login's old
// SID and maps the existing user to the login again instead of creating it, in one transaction
// that is committed.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/login_window.h"
#include "platform/db/connection.h"
#include "sql/memo_frame.h"
#include "define_window_e2e_helper.h"
#include "source_page_e2e_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct LoginRecreateE2E : DefineWindowE2E {
    LoginRecreateE2E() : DefineWindowE2E({QStringLiteral("e2e/fixtures/login_recreate")}, true) {}
    ExecWindowCloser exec{ExecWindowCloser::Questions::AnsweredYes, &boxes};
    std::string Problems() const
    {
        return (errors.join("\n") + "\n" + boxes.join("\n") + "\n" + Unmatched() + "\n" + exec.log.join("\n")).toStdString();
    }
    TfrmLogin* OpenTanaka()
    {
        return OpenInMain<TfrmLogin>(ObjType::OwnLogin, "", "", "Tanaka");
    }
};

// The run as the server logs it, from its transaction on.
QString RunIn(const QString& log)
{
    const qsizetype begin = log.indexOf("[1] begin transaction request\n");
    return begin < 0 ? "(no transaction)\n" + log : log.mid(begin);
}

} // namespace

TEST_F(LoginRecreateE2E, APasswordAndDefaultDatabaseChangeKeepsTheUserMapped)
{
    const auto restore = qScopeGuard([saved = qvOption.AutoTran] { qvOption.AutoTran = saved; });
    qvOption.AutoTran = false;
    db::Connection* connection = conn->session()->dmSQLServer->Connection;
    if (connection->InTransaction())
        connection->Commit();
    TfrmLogin* w = OpenTanaka();
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
    QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
    ASSERT_TRUE(text.contains("CREATE USER [Tanaka] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [Reports]")) << text.toStdString();
    text.replace("PASSWORD = N''", "PASSWORD = N'New#2026'").replace("DEFAULT_DATABASE = [SalesDemo]", "DEFAULT_DATABASE = [master]");
    w->fraMemo->txtSQL->Lines().SetTextStr(text);
    w->SetModified(true);
    const qsizetype from = server.logText().size();
    w->actCompile->trigger();
    TfrmDDLExec::WaitProc();
    const QString run = RunIn(server.logText().mid(from));
    // The drop, the CREATE with the old SID, the user mapped to the login again, the commit; no
    // CREATE USER reaches the server.
    const qsizetype drop = run.indexOf("> DROP LOGIN [Tanaka]\n");
    const qsizetype create = run.indexOf("> CREATE LOGIN [Tanaka] WITH\n    PASSWORD = N'New#2026'\n    ,DEFAULT_DATABASE = [master]\n");
    const qsizetype sid = run.indexOf("    ,SID = 0x6A1E4C0B9F3D2E47A5C81B7D3E9F0A21\n", create);
    const qsizetype use = run.indexOf("> use [SalesDemo]\n", sid);
    const qsizetype alter = run.indexOf("> ALTER USER [Tanaka] WITH LOGIN = [Tanaka]\n", use);
    const qsizetype commit = run.indexOf("[1] commit request\n", alter);
    EXPECT_TRUE(0 < drop && drop < create && create < sid && sid < use && use < alter && alter < commit) << run.toStdString();
    EXPECT_FALSE(run.contains("CREATE USER", Qt::CaseInsensitive)) << run.toStdString();
    EXPECT_FALSE(run.contains("DEFAULT_SCHEMA")) << run.toStdString(); // the schema did not change
    EXPECT_FALSE(run.left(commit).contains("rollback request")) << run.toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    if (w->Modified())
        CloseWithoutApplying(w); // a failed run leaves the change in the window
}
