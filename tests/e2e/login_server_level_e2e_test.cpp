// The login window's drop and create from its source page keeps what the login had at server
// level, end to end: logged on to the TDS test server through the FreeTDS ODBC driver, Tanaka,
// a member of sysadmin and of the server role SalesAuditors with VIEW SERVER STATE and
// IMPERSONATE on the login sa (with the grant option), gets a new password and default database
// typed into the script the window shows, and 作成 is clicked. DROP LOGIN takes a login out of
// its server roles and drops its permissions: the run adds the login to its roles again and
// grants its permissions again (in master) right after the CREATE LOGIN, in the one transaction.
// The preview left with Esc sends nothing; a CREATE the server refuses is rolled back once and
// the next try sends each statement once.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/login_window.h"
#include "platform/db/connection.h"
#include "sql/memo_frame.h"
#include "define_window_e2e_helper.h"
#include "source_page_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct LoginServerLevelE2E : SourcePageE2E {
    explicit LoginServerLevelE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/login_server_level")})
        : SourcePageE2E(folders)
    {
    }
    std::string Problems() const
    {
        return (errors.join("\n") + "\n" + boxes.join("\n") + "\n" + Unmatched() + "\n" + exec.log.join("\n")).toStdString();
    }
    TfrmLogin* OpenTanaka()
    {
        return OpenInMain<TfrmLogin>(ObjType::OwnLogin, "", "", "Tanaka");
    }
    // The password and the default database typed into Tanaka's script.
    static void EditScript(TfrmLogin* w, const QString& database)
    {
        EditScriptLine(w, "PASSWORD = N''", 1, 0, "New#2026");
        EditScriptLine(w, "DEFAULT_DATABASE = [SalesDemo]", 1, 9, database);
    }
};

// Tanaka's roles and permissions beside namesakes of what they name: the server roles " SalesAuditors"
// and SalesAuditors, IMPERSONATE on the logins " sa", SA and sa.
struct LoginServerTwinsE2E : LoginServerLevelE2E {
    LoginServerTwinsE2E()
        : LoginServerLevelE2E({QStringLiteral("e2e/fixtures/login_server_twins"), QStringLiteral("e2e/fixtures/login_server_level")})
    {
    }
};

// The run as the server logs it, from its transaction on.
QString LoggedRun(const QString& log)
{
    const qsizetype begin = log.indexOf("[1] begin transaction request\n");
    return begin < 0 ? "(no transaction)\n" + log : log.mid(begin);
}

// What comes back after the CREATE LOGIN, as the server logs it.
const char* const kServerLevelBack = "[1] master> use [master]\n"
                                 "[1] master> ALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]\n"
                                 "ALTER SERVER ROLE [sysadmin] ADD MEMBER [Tanaka]\n"
                                 "GRANT VIEW SERVER STATE TO [Tanaka]\n"
                                 "GRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka] WITH GRANT OPTION\n"
                                 "[1] master> use [SalesDemo]\n"; // the script's own, for the user

} // namespace

TEST_F(LoginServerLevelE2E, ARecreateFromTheSourcePageKeepsTheServerRolesAndPermissions)
{
    TfrmLogin* w = OpenTanaka();
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
    EditScript(w, "master");
    const QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
    ASSERT_TRUE(text.contains("PASSWORD = N'New#2026'") && text.contains("DEFAULT_DATABASE = [master]")) << text.toStdString();
    saveGrab(w, "login_source_server_level");
    const qsizetype from = server.logText().size();
    ClickCompileButton(w);
    const QString run = LoggedRun(server.logText().mid(from));
    const qsizetype create = run.indexOf("> CREATE LOGIN [Tanaka] WITH\n    PASSWORD = N'New#2026'\n");
    const qsizetype back = run.indexOf(kServerLevelBack, create);
    const qsizetype alter = run.indexOf("> ALTER USER [Tanaka] WITH LOGIN = [Tanaka]\n", back);
    const qsizetype commit = run.indexOf("[1] commit request\n", alter);
    EXPECT_TRUE(0 < create && create < back && back < alter && alter < commit) << run.toStdString();
    // CREATE LOGIN gives CONNECT SQL; nothing is rolled back.
    EXPECT_FALSE(run.contains("CONNECT SQL")) << run.toStdString();
    EXPECT_FALSE(run.left(commit).contains("rollback request")) << run.toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// With the preview on, 作成 shows the roles and permissions after the CREATE LOGIN; Esc leaves the
// preview, nothing that changes anything reaches the server and the window keeps the edit. 作成
// again, confirmed with the preview's 実行, runs it once.
TEST_F(LoginServerLevelE2E, EscInThePreviewSendsNothing)
{
    const bool savedShow = qvOption.ShowDDL;
    TfrmLogin* w = OpenTanaka();
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    EditScript(w, "master");
    qvOption.ShowDDL = true;
    QStringList previewed;
    whenModal([&previewed](QWidget* d) {
        auto* preview = qobject_cast<TfrmDDLPreview*>(d);
        if (!preview) {
            d->close();
            return;
        }
        previewed = preview->txtLog->Lines().ToStringList();
        pressKey(preview, Qt::Key_Escape);
    });
    qsizetype from = server.logText().size();
    ClickCompileButton(w);
    EXPECT_TRUE(previewed.join("\n").contains("go\nuse [master]\ngo\nALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]\n"
                                              "ALTER SERVER ROLE [sysadmin] ADD MEMBER [Tanaka]\n"
                                              "GRANT VIEW SERVER STATE TO [Tanaka]\n"
                                              "GRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka] WITH GRANT OPTION\ngo\n"
                                              "use [SalesDemo]\ngo\n"))
        << previewed.join("\n").toStdString();
    QString log = server.logText().mid(from);
    for (const char* word : {"begin transaction", "DROP LOGIN", "CREATE LOGIN", "SERVER ROLE", "GRANT VIEW", "commit", "rollback"})
        EXPECT_FALSE(log.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << "\n" << log.toStdString();
    EXPECT_TRUE(w->Modified());

    whenModal([](QWidget* d) {
        if (auto* preview = qobject_cast<TfrmDDLPreview*>(d))
            clickWidget(preview->btnOK, preview->btnOK->rect().center());
        else
            d->close();
    });
    from = server.logText().size();
    ClickCompileButton(w);
    qvOption.ShowDDL = savedShow;
    log = server.logText().mid(from);
    for (const char* statement : {"DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka]", "ALTER SERVER ROLE [sysadmin] ADD MEMBER [Tanaka]",
                                  "GRANT VIEW SERVER STATE TO [Tanaka]", "commit request"})
        EXPECT_EQ(log.count(QLatin1String(statement)), 1) << statement << "\n" << log.toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A default database the server does not have: the CREATE LOGIN is refused, one ROLLBACK ends the
// run and no role or permission statement follows it. The database typed right and 作成 again:
// that run sends the drop, the create and what comes back once each, and commits.
TEST_F(LoginServerLevelE2E, ARefusedCreateRollsBackOnceAndTheRetrySendsEachStatementOnce)
{
    TfrmLogin* w = OpenTanaka();
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    EditScript(w, "Nowhere");
    qsizetype from = server.logText().size();
    ClickCompileButton(w);
    QString run = LoggedRun(server.logText().mid(from));
    // The run's one ROLLBACK after asking @@trancount; the request after it ends the transaction
    // mode as after every run (a commit is followed by it too).
    EXPECT_TRUE(run.contains("[1] rollback request\n[1] rollback request\n")) << run.toStdString();
    EXPECT_EQ(run.count("rollback request"), 2) << run.toStdString();
    EXPECT_FALSE(run.contains("commit request")) << run.toStdString();
    EXPECT_FALSE(run.contains("SERVER ROLE")) << run.toStdString();
    EXPECT_FALSE(run.contains("GRANT")) << run.toStdString();
    EXPECT_TRUE(exec.log.join("\n").contains("The database 'Nowhere' does not exist.")) << Problems();
    EXPECT_TRUE(w->Modified());

    EditScriptLine(w, "DEFAULT_DATABASE = [Nowhere]", 1, 7, "master");
    exec.log.clear();
    from = server.logText().size();
    ClickCompileButton(w);
    run = LoggedRun(server.logText().mid(from));
    for (const char* statement : {"DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka]", "ALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]",
                                  "ALTER SERVER ROLE [sysadmin] ADD MEMBER [Tanaka]", "GRANT VIEW SERVER STATE TO [Tanaka]",
                                  "GRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka] WITH GRANT OPTION", "commit request"})
        EXPECT_EQ(run.count(QLatin1String(statement)), 1) << statement << "\n" << run.toStdString();
    EXPECT_FALSE(run.contains("[Nowhere]")) << run.toStdString();
    EXPECT_TRUE(run.contains("[1] commit request\n[1] rollback request\n")) << run.toStdString();
    EXPECT_EQ(run.count("rollback request"), 1) << run.toStdString();
    EXPECT_EQ(run.count("select @@trancount"), 0) << run.toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The script states IMPERSONATE on the login sa and the role SalesAuditors itself; their namesakes
// " sa", SA and " SalesAuditors" are other principals, and the run gives them back right after the
// CREATE LOGIN, each once, while what the script states is sent once, as the script says it.
TEST_F(LoginServerTwinsE2E, WhatTheScriptStatesCoversOnlyTheNameItSpells)
{
    TfrmLogin* w = OpenTanaka();
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    EditScript(w, "master");
    QWidget* editor = w->fraMemo->txtSQL;
    editor->setFocus();
    pressKey(editor, Qt::Key_End, Qt::ControlModifier);
    TypeText(editor, "\nuse [master]\ngo\nGRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka]\n"
                     "ALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]\ngo\n");
    const QString text = w->fraMemo->txtSQL->Lines().ToStringList().join(u'\n');
    ASSERT_TRUE(text.contains("GRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka]\nALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]"))
        << text.toStdString();
    const qsizetype from = server.logText().size();
    ClickCompileButton(w);
    const QString run = LoggedRun(server.logText().mid(from));
    const qsizetype create = run.indexOf("> CREATE LOGIN [Tanaka] WITH\n");
    const qsizetype back = run.indexOf("[1] master> ALTER SERVER ROLE [ SalesAuditors] ADD MEMBER [Tanaka]\n"
                                       "ALTER SERVER ROLE [sysadmin] ADD MEMBER [Tanaka]\n"
                                       "GRANT IMPERSONATE ON LOGIN::[ sa] TO [Tanaka]\n"
                                       "GRANT IMPERSONATE ON LOGIN::[SA] TO [Tanaka]\n",
                                       create);
    const qsizetype own = run.indexOf("GRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka]\nALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]\n",
                                      back);
    const qsizetype commit = run.indexOf("[1] commit request\n", own);
    EXPECT_TRUE(0 < create && create < back && back < own && own < commit) << run.toStdString();
    for (const char* statement : {"GRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka]", "ALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]",
                                  "GRANT IMPERSONATE ON LOGIN::[ sa] TO [Tanaka]", "GRANT IMPERSONATE ON LOGIN::[SA] TO [Tanaka]",
                                  "ALTER SERVER ROLE [ SalesAuditors] ADD MEMBER [Tanaka]"})
        EXPECT_EQ(run.count(QLatin1String(statement)), 1) << statement << "\n" << run.toStdString();
    EXPECT_FALSE(run.left(commit).contains("rollback request")) << run.toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
