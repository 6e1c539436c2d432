// The user, role and login windows applied from their source pages keep what the user did not
// change, end to end: logged on to the TDS test server through the FreeTDS ODBC driver, each
// window opened in the main window on a demo principal, its script edited with real keys, 作成
// clicked, the boxes real message boxes answered by an event, and what the server received read in
// its statement log. The fixture gives the principals what a drop takes with it: Tanaka is a member
// of SalesReaders with permissions on dbo.Orders and one on itself held by AuditL1; SalesReaders
// has members (one a Windows group its script does not list), is a member of Auditors and may
// select from dbo.Customers; the login Tanaka has a stored password hash, a user in SalesDemo and
// a credential; the user Tanaka and the role SalesReaders have a description (an extended property).
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/login_window.h"
#include "objects/role_window.h"
#include "objects/user_window.h"
#include "platform/db/connection.h"
#include "sql/memo_frame.h"
#include "define_window_e2e_helper.h"
#include "boxed_recreate_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct PrincipalRecreateE2E : BoxedRecreateE2E {
    explicit PrincipalRecreateE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/principal_recreate")})
        : BoxedRecreateE2E(folders)
    {
    }
    template <class W>
    W* Open(int type, const QString& database, const QString& schema, const QString& name)
    {
        QWidget* opened = conn->OpenObject(type, database, schema, name, omDefine, false, 0, QString());
        if (opened)
            main.AddChildWindow(opened);
        return qobject_cast<W*>(opened);
    }
    // The window opened as Open does, on its source page by a click on the tab; null (the failure
    // noted) when it does not open or the page is not shown.
    template <class W>
    W* OpenOnSource(int type, const QString& database, const QString& schema, const QString& name, const char* what)
    {
        W* w = Open<W>(type, database, schema, name);
        EXPECT_TRUE(w) << what << "\n" << Problems();
        if (!w)
            return nullptr;
        ShowSourcePage(w);
        EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource) << what;
        return w->pagObject->currentWidget() == w->tabSource ? w : nullptr;
    }
    // The next real box is noted and answered with `button`.
    void Answer(QMessageBox::StandardButton button) { AnswerNextBox(shown, button); }
    // The source page's script applied with 作成, the next box answered with `answer`; the
    // statements the server received in between are `expected` in that order and none of `absent`.
    void ApplyAndExpect(TfrmDefine* w, QMessageBox::StandardButton answer, const QStringList& expected, const QStringList& absent,
                        const char* what)
    {
        Answer(answer);
        const qsizetype from = server.logText().size();
        ClickCompileButton(w);
        DropPendingModalAnswers();
        ExpectInOrder(Received(from), expected, absent, what);
    }
    // The boxes shown are `boxes` (each by a part of its text), in that order.
    void ExpectShown(const QStringList& boxes, const char* what) const
    {
        EXPECT_EQ(shown.size(), boxes.size()) << what << "\n" << Problems();
        for (qsizetype i = 0; i < std::min(shown.size(), boxes.size()); ++i)
            EXPECT_TRUE(shown.at(i).contains(boxes.at(i))) << what << "\n" << Problems();
    }
    // What the server received since `from`, with each statement's "[n] db> " prefix taken off.
    QString Received(qsizetype from) const { return WithoutPrompts(server.logText().mid(from)); }
};

// SalesReaders renamed Sales]Readers on its source page: the server answers the reads of the new
// name as those of the old, and the check's read of the old name finds nothing after the re-create.
struct RoleRenamedE2E : PrincipalRecreateE2E {
    RoleRenamedE2E()
        : PrincipalRecreateE2E({QStringLiteral("e2e/fixtures/role_renamed"), QStringLiteral("e2e/fixtures/principal_recreate")})
    {
    }
};

// Tanaka a member of " SalesReaders" (a blank in front) instead of SalesReaders.
struct BlankRoleRecreateE2E : PrincipalRecreateE2E {
    BlankRoleRecreateE2E()
        : PrincipalRecreateE2E(
              {QStringLiteral("e2e/fixtures/principal_blank_role"), QStringLiteral("e2e/fixtures/principal_recreate")})
    {
    }
};

} // namespace

// The user Tanaka from its source page: a changed default schema is an ALTER USER and nothing is
// dropped; another login needs the drop, and its membership and permissions come back in the
// same transaction.
TEST_F(PrincipalRecreateE2E, AUsersSourcePageKeepsItsMembershipsAndPermissions)
{
    struct Case {
        const char* what;
        QString marker;
        int back, erase;
        QString typed;
        QStringList expected;
        QStringList absent;
    };
    const Case cases[] = {
        {"the default schema changed", "DEFAULT_SCHEMA = [Reports]", 1, 7, "dbo",
         {"ALTER USER [Tanaka] WITH DEFAULT_SCHEMA = [dbo]"},
         {"DROP USER", "CREATE USER", "begin transaction request", "ALTER ROLE"}},
        {"another login", "FOR LOGIN [Tanaka]", 33, 6, "Suzuki",
         {"begin transaction request", "DROP USER [Tanaka]", "CREATE USER [Tanaka] FOR LOGIN [Suzuki] WITH DEFAULT_SCHEMA = [Reports]",
          "ALTER ROLE [SalesReaders] ADD MEMBER [Tanaka]\nGRANT SELECT ON OBJECT::[dbo].[Orders] TO [Tanaka]\n"
                             "GRANT UPDATE ON OBJECT::[dbo].[Orders] ([Status]) TO [Tanaka]\nGRANT IMPERSONATE ON USER::[Tanaka] TO [AuditL1]\n"
                             "EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'監査担当', @level0type = N'USER', "
                             "@level0name = N'Tanaka'\n",
          "commit request"},
         {"GRANT CONNECT", "rollback request\n[1] commit"}},
        // The user's own DROP typed in front of the CREATE: the script is the drop and create, run
        // whole (its CREATE never edited away behind its DROP), and what the drop takes comes back.
        {"the script's own DROP USER", "CREATE USER [Tanaka]", -1, 0, "DROP USER [Tanaka]\ngo\n",
         {"begin transaction request", "DROP USER [Tanaka]", "CREATE USER [Tanaka] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [Reports]",
          "ALTER ROLE [SalesReaders] ADD MEMBER [Tanaka]\nGRANT SELECT ON OBJECT::[dbo].[Orders] TO [Tanaka]\n", "commit request"},
         {"ALTER USER", "rollback request\n[1] commit"}},
    };
    for (const Case& c : cases) {
        auto* w = OpenOnSource<TfrmUser>(ObjType::User, "SalesDemo", "", "Tanaka", c.what);
        ASSERT_TRUE(w);
        if (c.back < 0) { // typed at the start of the marker's line
            EditScriptLine(w, c.marker, 0, 0, QString());
            pressKey(w->fraMemo->txtSQL, Qt::Key_Home);
            TypeText(w->fraMemo->txtSQL, c.typed);
        } else {
            EditScriptLine(w, c.marker, c.back, c.erase, c.typed);
        }
        saveGrab(w, QStringLiteral("user_source_recreate"));
        // no box is expected: one that comes is noted and answered No
        const qsizetype from = server.logText().size();
        ApplyAndExpect(w, QMessageBox::No, c.expected, c.absent, c.what);
        // The user is dropped once: by the window or by the script, never by both.
        EXPECT_LE(Received(from).count("DROP USER [Tanaka]"), 1) << c.what << "\n" << Received(from).toStdString();
        EXPECT_TRUE(shown.isEmpty()) << c.what << "\n" << Problems();
        EXPECT_FALSE(w->Modified()) << c.what << "\n" << Problems();
        EXPECT_TRUE(errors.isEmpty()) << c.what << "\n" << Problems();
        shown.clear();
        CloseWithoutApplying(w);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The user Tanaka given another login on its source page: the membership the drop takes comes
// back in the role " SalesReaders" as the catalog names it, not in SalesReaders.
TEST_F(BlankRoleRecreateE2E, AMembershipComesBackInTheRoleAsNamed)
{
    auto* w = OpenOnSource<TfrmUser>(ObjType::User, "SalesDemo", "", "Tanaka", "another login");
    ASSERT_TRUE(w);
    EditScriptLine(w, "FOR LOGIN [Tanaka]", 33, 6, "Suzuki");
    const qsizetype from = server.logText().size();
    ApplyAndExpect(w, QMessageBox::No,
                   {"begin transaction request", "DROP USER [Tanaka]", "CREATE USER [Tanaka] FOR LOGIN [Suzuki]",
                    "ALTER ROLE [ SalesReaders] ADD MEMBER [Tanaka]\n", "commit request"},
                   {"ALTER ROLE [SalesReaders]", "rollback request\n[1] commit"}, "another login");
    EXPECT_EQ(Received(from).count("ADD MEMBER"), 1) << Received(from).toStdString();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The user Tanaka's source page applied in place (its default schema changed, nothing of the
// user's dropped) with the schema Reports dropped and created again in the same batch, its DROP
// after a comment or after a full-width blank as an input method types it. The one batch is read
// as the server reads it: it drops something, so it runs inside a transaction, and its failure
// at the CREATE rolls the drop back with the ALTER USER before it; nothing is committed, the log
// says so and the window keeps the text.
TEST_F(PrincipalRecreateE2E, ADropAfterACommentOrAWideBlankRunsInOneTransaction)
{
    const QString rolledBack =
        QString::fromUtf8("エラーが発生したため、トランザクションをロールバックしました。オブジェクトは変更されていません。");
    const QString create = "EXEC (N'CREATE SCHEMA [Reports] AUTHORIZATION [NoSuchUser]')";
    const struct {
        const char* what;
        QString lead;
    } cases[] = {
        {"after a comment", QString::fromUtf8("/* 作り直す */")},
        {"after a full-width blank", QString::fromUtf8("IF SCHEMA_ID(N'Reports') IS NOT NULL\u3000")},
    };
    for (const auto& c : cases) {
        auto* w = OpenOnSource<TfrmUser>(ObjType::User, "SalesDemo", "", "Tanaka", c.what);
        ASSERT_TRUE(w);
        EditScriptLine(w, "DEFAULT_SCHEMA = [Reports]", 1, 7, "dbo");
        QWidget* editor = w->fraMemo->txtSQL;
        pressKey(editor, Qt::Key_End);
        TypeText(editor, "\n" + c.lead + "DROP SCHEMA [Reports]\n" + create);
        exec.log.clear();
        // no box is expected: one that comes is noted and answered OK
        ApplyAndExpect(w, QMessageBox::Ok,
                       {"begin transaction request",
                        "ALTER USER [Tanaka] WITH DEFAULT_SCHEMA = [dbo]\n" + c.lead + "DROP SCHEMA [Reports]\n" + create + "\n",
                        "rollback request"},
                       {"commit request", "DROP USER", "CREATE USER"}, c.what);
        EXPECT_TRUE(exec.log.contains(rolledBack)) << c.what << "\n" << Problems();
        EXPECT_TRUE(shown.isEmpty()) << c.what << "\n" << Problems();
        EXPECT_TRUE(w->Modified()) << c.what << "\n" << Problems();
        EXPECT_TRUE(w->fraMemo->txtSQL->Lines().ToStringList().contains(create)) << c.what;
        shown.clear();
        errors.clear();
        CloseWithoutApplying(w);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The role SalesReaders from its source page: its members are taken out before DROP ROLE (the
// server refuses to drop a role with members) and come back after the CREATE, with the role's own
// membership in Auditors, its permission and its description, in one transaction; a member the user
// took out of the script stays out. Memberships are written with ALTER ROLE, which takes part in
// the transaction; a membership procedure the user writes (refused inside a user transaction) stops
// the apply before anything is sent, named in the box.
TEST_F(PrincipalRecreateE2E, ARolesSourcePageKeepsItsMembersAndMemberships)
{
    struct Case {
        const char* what;
        QString marker; // "": the script as it stands
        int back;
        QString typed;
        QStringList expected;
        QStringList absent;
        QStringList boxes;
    };
    const QString tanaka = "ALTER ROLE [SalesReaders] ADD MEMBER [Tanaka]";
    const QStringList out{"begin transaction request", "ALTER ROLE [SalesReaders] DROP MEMBER [DEMO\\Sales]\nALTER ROLE [SalesReaders] DROP MEMBER [Tanaka]\n",
                          "DROP ROLE [SalesReaders]", "CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]"};
    const QStringList back{"ALTER ROLE [Auditors] ADD MEMBER [SalesReaders]\nALTER ROLE [SalesReaders] ADD MEMBER [DEMO\\Sales]\n"
                           "GRANT SELECT ON OBJECT::[dbo].[Customers] TO [SalesReaders]\n"
                           "EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'売上の閲覧', @level0type = N'USER', "
                           "@level0name = N'SalesReaders'\n",
                           "commit request"};
    const Case cases[] = {
        {"the script as it stands", "", 0, "", out + QStringList{"\n" + tanaka + "\n"} + back,
         {"sp_addrolemember", tanaka + "\n" + tanaka, "ADD MEMBER [Tanaka]\nGRANT"}, {}},
        {"Tanaka's member line taken out", tanaka, 45, "-- ", out + back, {"sp_addrolemember", "\n" + tanaka}, {}},
        {"a membership procedure written", tanaka, 0, "\nEXEC sp_addrolemember N'SalesReaders', N'AuditL1'", {},
         {"begin transaction", "DROP ROLE", "sp_addrolemember"},
         {QString::fromUtf8("次のシステムストアドプロシージャはトランザクション内で実行できません: sp_addrolemember")}},
    };
    for (const Case& c : cases) {
        auto* w = OpenOnSource<TfrmRole>(ObjType::Role, "SalesDemo", "dbo", "SalesReaders", c.what);
        ASSERT_TRUE(w);
        if (!c.marker.isEmpty())
            EditScriptLine(w, c.marker, c.back, 0, c.typed);
        ApplyAndExpect(w, QMessageBox::Ok, c.expected, c.absent, c.what);
        ExpectShown(c.boxes, c.what);
        EXPECT_EQ(w->Modified(), !c.boxes.isEmpty()) << c.what << "\n" << Problems();
        EXPECT_TRUE(errors.isEmpty()) << c.what << "\n" << Problems();
        shown.clear();
        CloseWithoutApplying(w);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The login Tanaka from its source page: a password left as the script shows it (N'') comes back
// as the stored hash, with no question; the old SID goes into the CREATE LOGIN itself even when
// the user adds a statement before the batch's end or writes "sid=" in the password; an empty
// password the user writes ('') is asked about, and No sends nothing. Its credentials come back
// unless the script names each by its exact name.
TEST_F(PrincipalRecreateE2E, ALoginsSourcePageKeepsItsPasswordAndSid)
{
    const QString sid = "    ,SID = 0x6A1E4C0B9F3D2E47A5C81B7D3E9F0A21\n";
    const QString blank = QString::fromUtf8("パスワード（PASSWORD句）が空白です。");
    struct Case {
        const char* what;
        QString marker;
        int back, erase;
        QString typed;
        QStringList expected;
        QStringList absent;
        QStringList boxes;
    };
    const Case cases[] = {
        {"only the default database changed", "DEFAULT_DATABASE = [SalesDemo]", 1, 9, "master",
         {"DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka] WITH\n    PASSWORD = 0x020056F1A2B3C4D5E6F708192A3B4C5D6E7F HASHED\n    ,DEFAULT_DATABASE = [master]\n",
          sid, "ALTER LOGIN [Tanaka] WITH CREDENTIAL = [TanakaCredential]", "ALTER LOGIN [Tanaka] ADD CREDENTIAL [TanakaEkmKey]",
          "ALTER LOGIN [Tanaka] ADD CREDENTIAL [Tanaka Vault]", "GRANT IMPERSONATE ON LOGIN::[Tanaka] TO [AuditL1]",
          "ALTER USER [Tanaka] WITH LOGIN = [Tanaka]", "commit request"},
         {"PASSWORD = N''"}, {}},
        {"another credential written", "CHECK_EXPIRATION", 0, 0, "\n,CREDENTIAL = [BatchCredential]",
         {"DROP LOGIN [Tanaka]", ",CREDENTIAL = [BatchCredential]\n" + sid, "ALTER LOGIN [Tanaka] ADD CREDENTIAL [TanakaEkmKey]",
          "commit request"},
         {"TanakaCredential"}, {}},
        {"a statement before the batch's end", "CHECK_EXPIRATION", 0, 0, "\nALTER LOGIN [Tanaka] DISABLE",
         {"DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka] WITH\n    PASSWORD = 0x020056F1A2B3C4D5E6F708192A3B4C5D6E7F HASHED\n",
          "    ,CHECK_EXPIRATION = OFF\n" + sid, "ALTER LOGIN [Tanaka] DISABLE\n", "commit request"},
         {"DISABLE\n    ,SID"}, {}},
        // A credential named with a blank in front or in other letter case is another one: the
        // mapped and added credentials come back all the same.
        {"credentials' twins named", "CHECK_EXPIRATION", 0, 0,
         "\nALTER LOGIN [Tanaka] ADD CREDENTIAL [tanakacredential]\nALTER LOGIN [Tanaka] DROP CREDENTIAL [ Tanaka Vault]",
         {"DROP LOGIN [Tanaka]", sid, "ALTER LOGIN [Tanaka] ADD CREDENTIAL [tanakacredential]\n",
          "ALTER LOGIN [Tanaka] DROP CREDENTIAL [ Tanaka Vault]\n", "ALTER LOGIN [Tanaka] WITH CREDENTIAL = [TanakaCredential]",
          "ALTER LOGIN [Tanaka] ADD CREDENTIAL [TanakaEkmKey]", "ALTER LOGIN [Tanaka] ADD CREDENTIAL [Tanaka Vault]", "commit request"},
         {}, {}},
        {"sid= in the typed password", "PASSWORD = N''", 1, 0, "a sid=0x01",
         {"CREATE LOGIN [Tanaka] WITH\n    PASSWORD = N'a sid=0x01'\n", sid, "commit request"}, {"HASHED"}, {}},
        {"an empty password written ''", "PASSWORD = N''", 2, 1, "", {}, {"DROP LOGIN", "CREATE LOGIN"}, {blank}},
    };
    for (const Case& c : cases) {
        auto* w = OpenOnSource<TfrmLogin>(ObjType::OwnLogin, "", "", "Tanaka", c.what);
        ASSERT_TRUE(w);
        EditScriptLine(w, c.marker, c.back, c.erase, c.typed);
        ApplyAndExpect(w, QMessageBox::No, c.expected, c.absent, c.what);
        ExpectShown(c.boxes, c.what);
        EXPECT_TRUE(errors.isEmpty()) << c.what << "\n" << Problems();
        shown.clear();
        if (!CloseWithoutApplying(w) && Child<TfrmLogin>() == w)
            ADD_FAILURE() << c.what << ": the window did not close";
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The login's password carried as its hash: the execution window's log shows the hash masked, as
// it shows any password, while the server receives it whole.
TEST_F(PrincipalRecreateE2E, TheExecutionLogMasksTheCarriedPasswordHash)
{
    const bool closeDDL = qvOption.CloseDDL;
    qvOption.CloseDDL = false; // the log stays for the user (and the closer notes it)
    auto* w = OpenOnSource<TfrmLogin>(ObjType::OwnLogin, "", "", "Tanaka", "the hash masked");
    ASSERT_TRUE(w);
    EditScriptLine(w, "DEFAULT_DATABASE = [SalesDemo]", 1, 9, "master");
    exec.log.clear();
    ApplyAndExpect(w, QMessageBox::No, {"PASSWORD = 0x020056F1A2B3C4D5E6F708192A3B4C5D6E7F HASHED", "commit request"}, {},
                   "the hash masked");
    qvOption.CloseDDL = closeDDL;
    const QString log = exec.log.join("\n");
    EXPECT_TRUE(log.contains("PASSWORD = 0x******** HASHED")) << log.toStdString();
    EXPECT_FALSE(log.contains("0x020056F1A2B3C4D5E6F708192A3B4C5D6E7F")) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    CloseWithoutApplying(w);
}

// A role renamed on its source page (its name replaced through the script) keeps its members and
// permissions under the new name; the check before COMMIT reads the role under the name it has
// now and commits. The window then reads the role under its new name: the reads after the commit
// name Sales]Readers and never SalesReaders, the name box and the caption show it, and a second
// 作成 drops and creates Sales]Readers.
TEST_F(RoleRenamedE2E, ARoleRenamedOnItsSourcePageIsReadAndAppliedUnderItsNewName)
{
    auto* w = OpenOnSource<TfrmRole>(ObjType::Role, "SalesDemo", "dbo", "SalesReaders", "rename");
    ASSERT_TRUE(w);
    QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
    ASSERT_TRUE(text.contains("CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]")) << text.toStdString();
    w->fraMemo->txtSQL->Lines().SetTextStr(text.replace("[SalesReaders]", "[Sales]]Readers]"));
    w->SetModified(true);
    Answer(QMessageBox::Ok);
    qsizetype from = server.logText().size();
    ClickCompileButton(w);
    DropPendingModalAnswers();
    QString log = Received(from);
    ExpectInOrder(log,
                  {"begin transaction request", "DROP ROLE [SalesReaders]", "CREATE ROLE [Sales]]Readers] AUTHORIZATION [dbo]",
                   "ALTER ROLE [Sales]]Readers] ADD MEMBER [Tanaka]", "commit request"},
                  {}, "first apply");
    const qsizetype commit = log.indexOf("commit request");
    ASSERT_GE(commit, 0) << Problems();
    EXPECT_FALSE(log.left(commit).contains("rollback request")) << log.toStdString();
    const QString reads = log.mid(commit);
    EXPECT_TRUE(reads.contains("N'Sales]Readers'")) << reads.toStdString();
    EXPECT_FALSE(reads.contains("N'SalesReaders'")) << reads.toStdString();
    EXPECT_EQ(w->txtName->text(), "Sales]Readers");
    EXPECT_TRUE(w->windowTitle().contains("Sales]Readers")) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->windowTitle().contains("SalesReaders")) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    saveGrab(w, "role_renamed");

    // A second apply of the source page as the window shows it now.
    ShowSourcePage(w);
    ASSERT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains("CREATE ROLE [Sales]]Readers]"))
        << w->fraMemo->txtSQL->Lines().GetTextStr().toStdString();
    w->SetModified(true);
    Answer(QMessageBox::Ok);
    from = server.logText().size();
    ClickCompileButton(w);
    DropPendingModalAnswers();
    log = Received(from);
    ExpectInOrder(log, {"begin transaction request", "DROP ROLE [Sales]]Readers]", "CREATE ROLE [Sales]]Readers] AUTHORIZATION [dbo]",
                        "commit request"},
                  {"[SalesReaders]", "N'SalesReaders'"}, "second apply");
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
