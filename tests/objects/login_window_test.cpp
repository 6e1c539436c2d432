// The login window on the scripted session, opened through the connection window: new SQL
// Server and Windows logins, the lockout that needs a new password, the user mapping, the
// script routine without any password, delete, and the rendering.
#include "objects/login_text.h"
#include "objects/login_window.h"
#include "objects/login_perm_text.h"
#include "objects/resource_page.h"

#include "services/message_box.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_exec_run.h"
#include "controls/grid/string_grid.h"
#include "platform/exceptions.h"
#include "support/exec_window_closer.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"
#include "tables/define_script.h"
#include "tables/define_session_helper.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTabWidget>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {


// The statement as the session records it: LF line ends, ":name" as "?".
QString Sent(QString sql)
{
    // Line ends are folded first, because the query texts use CRLF while the session records LF; a
    // rule built from the raw text would never match.
    sql.replace("\r\n", "\n");
    // The replacement is case-sensitive, so both spellings need their own call. Example: "where
    // name = :Name" becomes "where name = ?".
    sql.replace(":Name", "?").replace(":NAME", "?");
    for (const char* p : {":CLASS", ":GRANTEE", ":TARGET", ":END"})
        sql.replace(p, "?");
    return sql;
}

// Expects a query whose first line is the "use" statement, since the session records that line as
// a statement of its own. The text must contain a CRLF: with none, indexOf gives -1 and the cut
// would start at character 1, losing the first character.
QString Body(const QString& query)
{
    return Sent(query.mid(query.indexOf("\r\n") + 2)); // without the "use" line
}

// Supplies the answers that the tests share. Rules that depend on a particular login are added by
// Exists(), and a test adds its own rules for the statements it expects to run, before the call
// that sends them.
struct LoginWindow : DefineSession {
    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        // The user mapping is read one database at a time, so the session must accept a switch to
        // each of the three databases.
        for (const char* db : {"use [sales]", "use [master]", "use [tempdb]"})
            session->fixture().exact(db);
        Answer(login::DefaultLanguageQuery(), "us_english");
        // By default these logins have no user in any database: the columns come back without a
        // row. The rule is tied to the login name and not to the database, so the answer is the
        // same after each "use".
        for (const char* name : {"x", "DOM\\u", "y"}) {
            FixtureRule& r = session->fixture().exact(Sent(login::UserQuery(15, false)));
            r.params = QVariantList{QString::fromUtf8(name)};
            r.returns({column("name", "sysname"), column("default_schema_name", "sysname")}, {});
        }
    }
    // An existing login: kind code, default database, language, disabled, policy, expiration,
    // locked.
    void Exists(const QString& name, const QString& kind, bool locked = false, const QString& defaultDatabase = "master")
    {
        // Body() is needed here because this query begins with its own "use" line; the queries
        // matched further down go through Sent() alone.
        FixtureRule& r = session->fixture().exact(Body(login::LoginQuery(15, false)));
        r.params = QVariantList{name};
        r.returns({column("logintype", "varchar(1)"), column("default_database_name", "sysname"),
                   column("alias", "sysname"), column("is_disabled", "bit")},
                  {{kind, defaultDatabase, "us_english", "0"}});
        FixtureRule& o = session->fixture().exact(Body(login::LoginOptionQuery(false)));
        o.params = QVariantList{name, name}; // the one parameter at both markers
        // The policy is always on and the expiration off, which is why the ALTER LOGIN texts and
        // scripts in the tests carry CHECK_POLICY = ON and CHECK_EXPIRATION = OFF.
        o.returns({column("is_policy_checked", "bit"), column("is_expiration_checked", "bit"), column("", "int")},
                  {{"1", "0", locked ? "1" : "0"}});
        // Resources: the server and the login y, on which the login holds permissions.
        FixtureRule& res = session->fixture().exact(Sent(loginperm::ResourceQuery()));
        res.params = QVariantList{name, name, name};
        // The last column decides whether a resource is listed: srv and y carry "1" and appear on
        // the page, z carries "0" and is left out.
        res.returns({column("ResName", "nvarchar(4000)"), column("ResType", "varchar(1)"), column("HasPerms", "varchar(1)")},
                    {{"srv", "0", "1"}, {"y", "3", "1"}, {"z", "3", "0"}});
        // The same grant query serves both resources and only its parameters tell them apart:
        // "100" with empty names for the server, "101" with the name y for the login.
        FixtureRule& server = session->fixture().exact(Sent(loginperm::GrantQuery()));
        server.params = QVariantList{"100", name, "", ""};
        server.returns({column("state", "char(1)"), column("name", "sysname"), column("permission_name", "nvarchar(128)")},
                       {{"G", "sa", "CONNECT SQL"}});
        FixtureRule& onY = session->fixture().exact(Sent(loginperm::GrantQuery()));
        onY.params = QVariantList{"101", name, "y", ""};
        // State W is a grant with grant option, whereas G above is a plain grant. The resource
        // page test relies on this difference.
        onY.returns({column("state", "char(1)"), column("name", "sysname"), column("permission_name", "nvarchar(128)")},
                    {{"W", "sa", "IMPERSONATE"}});
    }
    // Gives null both when no window opens and when it is of another class, so callers assert on
    // the result before using it.
    TfrmLogin* OpenLogin(const QString& name, TOpenMode mode = omDefine, int type = ObjType::Login)
    {
        return qobject_cast<TfrmLogin*>(Open(type, "", "", name, mode));
    }
    // Returns only the statements recorded during this Compile(). That includes the queries which
    // read the definition back afterwards, so tests compare the start of the list and not the
    // whole of it.
    QStringList Run(TfrmLogin* w)
    {
        const qsizetype mark = Mark();
        w->Compile();
        return StatementsFrom(mark);
    }
};

} // namespace

// Follows a new login from the empty window through CREATE LOGIN to the reloaded state, in which
// the same window shows an existing login.
TEST_F(LoginWindow, NewSqlLoginGivesTheCreateLoginLines)
{
    TfrmLogin* w = OpenLogin("");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("LOGIN - 新規"));
    EXPECT_TRUE(w->rdoSQL->isChecked());
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabResource)));
    EXPECT_FALSE(w->chkLock->isVisible());
    EXPECT_EQ(w->cmbDatabase->currentText(), "master");
    EXPECT_EQ(w->cmbLanguage->currentText(), "us_english");
    w->txtName->setText("x");
    // The apostrophe and the umlaut check quoting and Unicode together: p'ä must arrive as
    // N'p''ä'.
    w->txtPassword1->setText(QString::fromUtf8("p'ä"));
    w->txtPassword2->setText(QString::fromUtf8("p'ä"));
    w->chkPassPolicy->click();
    EXPECT_TRUE(w->chkPassPeriod->isChecked()); // ticking the policy ticks the expiration
    EXPECT_TRUE(w->chkPassPeriod->isEnabled());
    // Unticked again so that the two options differ in the statement, ON for the policy and OFF
    // for the expiration; a mix-up between them would show.
    w->chkPassPeriod->click();
    const QString create = QString::fromUtf8("CREATE LOGIN [x] WITH\n    PASSWORD = N'p''ä'\n    ,DEFAULT_DATABASE = [master]\n"
                                             "    ,DEFAULT_LANGUAGE = [us_english]\n    ,CHECK_POLICY     = ON\n"
                                             "    ,CHECK_EXPIRATION = OFF");
    session->fixture().exact(create).affects(0);
    // Registered only now, since the window reads the login back after the CREATE succeeds.
    // Without it the reload would find no definition for x.
    Exists("x", "2");
    const QStringList sent = Run(w);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), create); // no database switch before a login statement
    EXPECT_FALSE(w->IsNew());
    EXPECT_EQ(w->windowTitle(), "LOGIN - x @ srv.master");
    EXPECT_EQ(w->txtPassword1->text(), QString(10, u' ')); // the stored password is never read
    EXPECT_TRUE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabResource)));
}

// Runs the window's create script through DdlScriptRun with two collecting callbacks in place of a
// server, one for the SQL to execute and one for the log lines, so the two texts can be compared.
TEST_F(LoginWindow, TheExecutionLogShowsNoPassword)
{
    TfrmLogin* w = OpenLogin("");
    ASSERT_TRUE(w);
    w->txtName->setText("x");
    w->txtPassword1->setText(QString::fromUtf8("se'cret"));
    w->txtPassword2->setText(QString::fromUtf8("se'cret"));
    QStringList log, ran;
    DdlScriptRun run([&](const QString& sql) { ran << sql; }, [&](const QString& line) { log << line; });
    run.setScript(w->GetSourceCreate());
    EXPECT_EQ(run.run(true), DdlScriptRun::Outcome::Completed);
    // The script must be a single batch; the assertion also guards the first() below against an
    // empty list.
    ASSERT_EQ(ran.size(), 1);
    EXPECT_TRUE(ran.first().contains(QString::fromUtf8("PASSWORD = N'se''cret'"))); // the server gets it
    EXPECT_TRUE(log.contains("    PASSWORD = N'********'")) << log.join("\n").toStdString();
    // Only the tail is searched for, because the quote is doubled in the script: "cret" is found
    // in both se'cret and se''cret, while the full password would miss the second form.
    EXPECT_FALSE(log.join("\n").contains("cret"));
}

// CREATE LOGIN has no clause for a disabled login, so the window has to send a second statement,
// and in this order, as the login must exist before it can be altered.
TEST_F(LoginWindow, NewWindowsLoginAndDisabled)
{
    TfrmLogin* w = OpenLogin("");
    ASSERT_TRUE(w);
    w->txtName->setText("DOM\\u");
    w->rdoWIN->click();
    EXPECT_FALSE(w->txtPassword1->isEnabled());
    w->chkLogin->click();
    // A Windows login has no password or policy lines, so DEFAULT_DATABASE comes first in the list
    // and carries no leading comma.
    const QString create = "CREATE LOGIN [DOM\\u] FROM WINDOWS WITH\n    DEFAULT_DATABASE = [master]\n"
                           "    ,DEFAULT_LANGUAGE = [us_english]";
    session->fixture().exact(create).affects(0);
    session->fixture().exact("ALTER LOGIN [DOM\\u] DISABLE").affects(0);
    Exists("DOM\\u", "1");
    const QStringList sent = Run(w);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent.mid(0, 2), QStringList({create, "ALTER LOGIN [DOM\\u] DISABLE"}));
    EXPECT_FALSE(w->rdoSQL->isChecked()); // loaded back as a Windows login
}

// Covers two checks made before anything is sent: differing passwords are refused outright, while
// two blank ones lead to a question.
TEST_F(LoginWindow, PasswordsMustMatchAndABlankOneIsAsked)
{
    TfrmLogin* w = OpenLogin("");
    ASSERT_TRUE(w);
    w->txtName->setText("x");
    // Only the first box is filled, so "a" is compared with an empty second box.
    w->txtPassword1->setText("a");
    const qsizetype mark = Mark();
    w->Compile();
    w->txtPassword1->clear();
    // The answer must be queued before Compile(), which asks its question during the call.
    answers = {IDNO};
    w->Compile();
    // Each box is recorded as its number, a colon and its text. Comparing the whole list also
    // proves the order and that no further box appeared.
    EXPECT_EQ(boxes, QStringList({"48:" + QString::fromUtf8("パスワードが一致しません。"),
                                  "36:" + QString::fromUtf8("パスワードが空白です。\r\nこのまま実行しますか？")}));
    // An unchanged mark means that neither Compile() recorded a statement.
    EXPECT_EQ(Mark(), mark);
}

// Clearing the lock needs a password in the same statement, so the window empties the boxes and
// insists on a new one instead of offering the blank-password question used for a new login.
TEST_F(LoginWindow, ClearingTheLockoutNeverSetsAnEmptyPassword)
{
    Exists("x", "2", true);
    TfrmLogin* w = OpenLogin("x");
    ASSERT_TRUE(w);
    // isVisibleTo() asks whether the box would show if the window did, so the result does not
    // depend on the main window being on screen.
    EXPECT_TRUE(w->chkLock->isVisibleTo(w));
    w->chkLock->click();
    EXPECT_EQ(w->txtPassword1->text(), ""); // emptied for the new password
    const qsizetype mark = Mark();
    w->Compile(); // no question that could set a blank password: refused
    EXPECT_EQ(boxes, QStringList({"48:" + login::UnlockNeedsPasswordText()}));
    EXPECT_EQ(Mark(), mark);
    w->txtPassword1->setText("n");
    w->txtPassword2->setText("n");
    // UNLOCK belongs to the PASSWORD option and stands on its line, before the comma of the next
    // option.
    const QString alter = "ALTER LOGIN [x] WITH\n    PASSWORD = N'n' UNLOCK\n    ,DEFAULT_DATABASE = [master]\n"
                          "    ,DEFAULT_LANGUAGE = [us_english]\n    ,CHECK_POLICY     = ON\n    ,CHECK_EXPIRATION = OFF";
    session->fixture().exact(alter).affects(0);
    const QStringList sent = Run(w);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), alter);
}

// Ticking a row fills in a user named after the login with the schema dbo; saving then creates
// that user inside the ticked database.
TEST_F(LoginWindow, TickingADatabaseCreatesTheUser)
{
    Exists("x", "2");
    TfrmLogin* w = OpenLogin("x");
    ASSERT_TRUE(w);
    // One heading row plus master, sales and tempdb, so sales is row 2. Cells take the column
    // first, then the row.
    ASSERT_EQ(w->grdUser->RowCount(), 4);
    EXPECT_EQ(w->grdUser->Cells(0, 2), "sales");
    w->grdUser->SetChecked(1, 2, true);
    EXPECT_EQ(w->grdUser->Cells(2, 2), "x");
    EXPECT_EQ(w->grdUser->Cells(3, 2), "dbo");
    EXPECT_TRUE(w->Modified());
    // The login itself is altered before its users are handled. A pattern is enough, since the
    // exact ALTER text is checked in the lockout test.
    session->fixture().pattern("ALTER LOGIN \\[x\\] WITH.*").affects(0);
    session->fixture().exact("CREATE USER [x] FOR LOGIN [x] WITH DEFAULT_SCHEMA = [dbo]").affects(0);
    const QStringList sent = Run(w);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_GE(sent.size(), 3);
    // Entry 0 is the ALTER LOGIN. The switch must come directly before CREATE USER, which acts on
    // the current database.
    EXPECT_EQ(sent.mid(1, 2), QStringList({"use [sales]", "CREATE USER [x] FOR LOGIN [x] WITH DEFAULT_SCHEMA = [dbo]"}));
}

// The login's script routine under the Database option "when the login's database differs":
// the session is in master, so a login whose default is master writes its users without
// switches, one whose default is " master" (a blank in front, another database) switches to each.
TEST_F(LoginWindow, TheScriptSwitchesWhereTheDefaultDatabaseIsAnotherOne)
{
    // The option is shared state that the script routine reads, so it is set before the first
    // script is made.
    ScriptOption.Database = qmDiffLogin;
    const struct {
        const char* login;
        const char* defaultDatabase;
        bool switched;
    } cases[] = {{"w1", "master", false}, {"w2", " master", true}};
    for (const auto& c : cases) {
        Exists(c.login, "2", false, c.defaultDatabase);
        // The names w1 and w2 are not among those answered in SetUp. This rule maps the login to a
        // user of the same name in each database, so the script has users to write.
        FixtureRule& mapped = session->fixture().exact(Sent(login::UserQuery(15, false)));
        mapped.params = QVariantList{c.login};
        mapped.returns({column("name", "sysname"), column("default_schema_name", "sysname")}, {{c.login, "dbo"}});
        DefineScriptRequest r;
        r.objectType = ObjType::Login;
        r.name = c.login;
        QBuffer memory;
        memory.open(QIODevice::WriteOnly);
        // The routine ends with EAbort even after writing its script, so the exception is expected
        // and the buffer is read afterwards.
        EXPECT_THROW(DefinitionScripts().value(120)(conn, r, memory), EAbort);
        // The buffer holds UTF-16, two bytes to a unit, so the byte count is halved: 40 bytes are
        // 20 units.
        const QStringList lines = QString::fromUtf16(reinterpret_cast<const char16_t*>(memory.data().constData()),
                                                     memory.data().size() / 2)
                                      .split("\r\n");
        const QString create = QStringLiteral("CREATE USER [%1] FOR LOGIN [%1] WITH DEFAULT_SCHEMA = [dbo]").arg(c.login);
        ASSERT_TRUE(lines.contains(create)) << lines.join("\n").toStdString();
        EXPECT_EQ(lines.contains("use [sales]"), c.switched) << lines.join("\n").toStdString();
        // indexOf finds the first CREATE USER, and its switch is expected two lines above. The
        // assertion before this makes sure that the index is not -1.
        EXPECT_EQ(lines.at(lines.indexOf(create) - 2).startsWith("use ["), c.switched) << lines.join("\n").toStdString();
    }
}

TEST_F(LoginWindow, ScriptCarriesNoPasswordAndDeleteDropsTheLogin)
{
    Exists("x", "2");
    // Checked first because value() on a missing key gives a default-constructed entry, which
    // could not be called.
    ASSERT_TRUE(DefinitionScripts().contains(119));
    ASSERT_TRUE(DefinitionScripts().contains(120));
    DefineScriptRequest r;
    r.objectType = ObjType::Login;
    r.name = "x";
    QBuffer memory;
    memory.open(QIODevice::WriteOnly);
    EXPECT_THROW(DefinitionScripts().value(120)(conn, r, memory), EAbort);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(memory.data().constData()),
                                            memory.data().size() / 2);
    // The whole text is compared, so an extra line such as a database switch or a user would fail
    // too. The password line stays, with an empty literal in it.
    EXPECT_EQ(text, "CREATE LOGIN [x] WITH\r\n    PASSWORD = N''\r\n    ,DEFAULT_DATABASE = [master]\r\n"
                    "    ,DEFAULT_LANGUAGE = [us_english]\r\n    ,CHECK_POLICY     = ON\r\n    ,CHECK_EXPIRATION = OFF\r\ngo\r\n");

    TfrmLogin* w = OpenLogin("x", omSource);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->SourceLines().at(1), "    PASSWORD = N''");
    session->fixture().exact("DROP LOGIN [x]").affects(0);
    const qsizetype mark = Mark();
    w->actDelete->trigger();
    // The list must match entirely: the delete sends one statement, with no database switch before
    // it.
    EXPECT_EQ(StatementsFrom(mark), QStringList({"DROP LOGIN [x]"}));
    EXPECT_EQ(boxes.last(), "64:" + QString::fromUtf8("オブジェクトが削除されました。"));
}

// Changes a grant with grant option into a plain one. That takes two statements, as a plain GRANT
// does not take an existing grant option away.
TEST_F(LoginWindow, ResourcePageWritesPermissionsOnTheSecurableLogin)
{
    Exists("x", "2");
    // Taken before the window opens, because the permissions are already read during opening.
    const qsizetype opened = Mark();
    TfrmLogin* w = OpenLogin("x", omGrant);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabResource);
    ASSERT_EQ(w->fraResource->Rows().size(), 2); // z holds no permission of x
    // Each read of the server's permissions names master, wherever the session is (here in sales).
    const QStringList reads = StatementsFrom(opened);
    qsizetype grantReads = 0;
    for (qsizetype i = 0; i < reads.size(); ++i) {
        if (reads.at(i) != Sent(loginperm::GrantQuery()))
            continue;
        ++grantReads;
        // value() is used instead of at() because i may be 0: it then gives an empty string and
        // the expectation fails with a message, where at(-1) would be out of range.
        EXPECT_EQ(reads.value(i - 1), QString("use [master]")) << reads.join("|").toStdString();
    }
    // One read for each listed resource, srv and y. The count also keeps the loop above from
    // passing without having checked anything.
    EXPECT_EQ(grantReads, 2) << reads.join("|").toStdString();
    w->fraResource->SelectResource(1);            // y
    // IMPERSONATE (row 3) loaded with grant option; set to a plain grant.
    w->fraResource->grdGrantSetEditText(grants::ckWithGrant, 3, "");
    w->fraResource->grdGrantSetEditText(grants::ckGrant, 3, "1");
    EXPECT_TRUE(w->Modified());
    session->fixture().exact("REVOKE IMPERSONATE ON LOGIN::[y] TO [x] CASCADE").affects(0);
    session->fixture().exact("GRANT IMPERSONATE ON LOGIN::[y] TO [x]").affects(0);
    const QStringList sent = Run(w);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_GE(sent.size(), 3);
    // SQL Server accepts changes to server-level permissions only while master is current, hence
    // the switch first. REVOKE must precede GRANT, or it would remove the new grant as well;
    // CASCADE is required when the permission was held with grant option.
    EXPECT_EQ(sent.mid(0, 3), QStringList({"use [master]", "REVOKE IMPERSONATE ON LOGIN::[y] TO [x] CASCADE",
                                           "GRANT IMPERSONATE ON LOGIN::[y] TO [x]"}))
        << sent.join("|").toStdString();
}

TEST_F(LoginWindow, MissingLoginOpensNoWindow)
{
    Exists("y", "2");
    // The query succeeds but returns no row, which is how a login that does not exist appears to
    // the window.
    FixtureRule& r = session->fixture().exact(Body(login::LoginQuery(15, false)));
    r.params = QVariantList{"gone"};
    r.returns({column("logintype", "varchar(1)")}, {});
    EXPECT_EQ(OpenLogin("gone"), nullptr);
    EXPECT_EQ(boxes, QStringList({"16:" + QString::fromUtf8("定義情報を読み込めませんでした。")}));
}

TEST_F(LoginWindow, Renders)
{
    // Locked, so that the lockout box is shown and its position can be checked at the end.
    Exists("x", "2", true);
    main->resize(1100, 720);
    main->show();
    TfrmLogin* w = OpenLogin("");
    ASSERT_TRUE(w);
    w->parentWidget()->resize(820, 460);
    // Lets the pending resize and layout events run, so that the picture and the positions below
    // use the new size.
    QCoreApplication::processEvents();
    saveGrab(w, "login_window_new");
    TfrmLogin* e = OpenLogin("x");
    ASSERT_TRUE(e);
    e->parentWidget()->resize(820, 460);
    QCoreApplication::processEvents();
    saveGrab(e, "login_window_existing");
    for (QWidget* c : {static_cast<QWidget*>(e->txtPassword2), static_cast<QWidget*>(e->chkLock),
                       static_cast<QWidget*>(e->grdUser)}) {
        // The control's corner is translated into window coordinates because it may lie inside
        // nested pages. A control that is cut off at this size then reaches beyond the window's
        // rectangle.
        const QRect rc(c->mapTo(e, QPoint(0, 0)), c->size());
        EXPECT_TRUE(e->rect().contains(rc)) << c->objectName().toStdString();
    }
}

// A login re-created from its source page with the password left as the script shows it: where
// the server gives no hash of the stored password (NULL), the loss is named in a question before
// anything is sent; No (or Esc) sends nothing and keeps the edit, Yes runs the drop and create
// with the empty password the script writes.
TEST_F(LoginWindow, AStoredPasswordTheServerDoesNotGiveIsAskedAbout)
{
    Exists("x", "2");
    Answer(Sent(login::LoginSidQuery(false)), "0x01");
    FixtureRule& hash = session->fixture().exact(Sent(login::PasswordHashQuery()));
    hash.params = QVariantList{"x"};
    // One row holding NULL, not an empty result: the login is found but its hash is withheld.
    hash.returns({column("", "varbinary(256)")}, {{QVariant()}});
    // The roles, permissions and credentials that go with a login are answered as empty, which
    // leaves the password as the one thing that can be lost.
    session->fixture().exact(Sent(login::ServerRoleQuery(15))).returns({column("name", "sysname")}, {});
    session->fixture().exact(Sent(login::ServerPermissionQuery())).returns(
        {column("state", "char(1)"), column("permission_name", "nvarchar(128)"), column("class", "tinyint"), column("", "sysname")}, {});
    session->fixture().exact(Sent(login::HeldOnLoginQuery())).returns(
        {column("state", "char(1)"), column("permission_name", "nvarchar(128)"), column("name", "sysname")}, {});
    session->fixture().exact(Sent(login::AddedCredentialQuery())).returns({column("name", "sysname")}, {});
    TfrmLogin* w = OpenLogin("x", omSource);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
    QStringList text = w->SourceLines();
    // The edit touches the language alone, so the password line remains N'' as the script wrote
    // it.
    for (QString& line : text)
        line.replace("DEFAULT_LANGUAGE = [us_english]", "DEFAULT_LANGUAGE = [Japanese]");
    w->fraMemo->txtSQL->Lines().Assign(text);
    w->SetModified(true);
    const QString lost = login::StoredPasswordLostText("x");
    answers = {7}; // IDNO
    qsizetype mark = Mark();
    w->Compile();
    EXPECT_EQ(boxes.filter(lost).size(), 1) << boxes.join("\n").toStdString();
    // Queries may still be sent before the question, so only the two changing statements are
    // searched for.
    EXPECT_TRUE(StatementsFrom(mark).filter(QRegularExpression("DROP LOGIN|CREATE LOGIN")).isEmpty()) << StatementsFrom(mark).join("\n").toStdString();
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->SourceLines(), text);

    session->fixture().exact("DROP LOGIN [x]").affects(0);
    // The (?s) lets the dot match line ends too, as the statement spans several lines.
    session->fixture().pattern("(?s)CREATE LOGIN \\[x\\].*").affects(0);
    // Emptied so that the count of one below covers the second run alone.
    boxes.clear();
    answers = {6}; // IDYES
    mark = Mark();
    w->Compile();
    EXPECT_EQ(boxes.filter(lost).size(), 1) << boxes.join("\n").toStdString();
    const QString sent = StatementsFrom(mark).join("\n");
    EXPECT_TRUE(sent.contains("DROP LOGIN [x]")) << sent.toStdString();
    // The line end is part of the search: it shows that nothing follows the empty literal on the
    // password line.
    EXPECT_TRUE(sent.contains("PASSWORD = N''\n")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("DEFAULT_LANGUAGE = [Japanese]")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("HASHED")) << sent.toStdString();
}

// Before SQL Server 2005 sp_droplogin refuses a login that has a database user: a drop and
// create from the source page of such an SQL Server login is refused by the window with the
// databases named, and nothing reaches the server.
struct LoginWindow2000 : DefineSession {
    void SetUp() override
    {
        DefineSession::SetUp();
        // A SQL Server 2000 server: its version answers before those of the log-on's set-up.
        Answer("select SERVERPROPERTY('productversion')", "8.00.2039");
        Answer(qv::catalog::facts::ProductVersion, "8.00.2039");
        Connect();
        for (const char* db : {"use [sales]", "use [master]", "use [tempdb]"})
            session->fixture().exact(db);
        Answer(login::DefaultLanguageQuery(), "us_english");
    }
};

TEST_F(LoginWindow2000, AMappedLoginIsNotDroppedAndCreatedAgain)
{
    // The 8 is the major version from 8.00.2039. The columns differ from those in Exists(): dbname
    // and denylogin take the place of default_database_name and is_disabled.
    FixtureRule& r = session->fixture().exact(Body(login::LoginQuery(8, false)));
    r.params = QVariantList{"x"};
    r.returns({column("logintype", "varchar(1)"), column("dbname", "sysname"), column("alias", "sysname"), column("denylogin", "int")},
              {{"2", "sales", "us_english", "0"}});
    // The user query per database, in list order: master, sales (the user x_user), tempdb.
    for (const bool mapped : {false, true, false}) {
        FixtureRule& u = session->fixture().exact(Sent(login::UserQuery(8, false)));
        u.params = QVariantList{"x"};
        // once() lets each rule answer a single time, so three rules with identical text and
        // parameters can give three different results in turn.
        u.once().returns({column("name", "sysname")}, mapped ? std::vector<QVariantList>{{"x_user"}} : std::vector<QVariantList>{});
    }
    TfrmLogin* w = qobject_cast<TfrmLogin*>(Open(ObjType::Login, "", "", "x", omSource));
    ASSERT_TRUE(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
    // Row 2 is sales. This confirms that the mapping was loaded, since the refusal below depends
    // on it.
    EXPECT_TRUE(w->grdUser->Checked(1, 2)) << w->grdUser->Cells(0, 2).toStdString();
    QStringList text = w->SourceLines();
    // A new password is put in the script, so the edit is a real change and the empty password is
    // no longer there.
    for (QString& line : text)
        line.replace("N'x', N''", "N'x', N'new'");
    w->fraMemo->txtSQL->Lines().Assign(text);
    w->SetModified(true);
    // A run that should not have started stops at its error and waits: its window is closed.
    ExecWindowCloser closer;
    const qsizetype mark = Mark();
    w->Compile();
    closer.stop();
    const QStringList sent = StatementsFrom(mark);
    // Matched without regard to case, so the procedure names are found however the script spells
    // them.
    EXPECT_TRUE(sent.filter(QRegularExpression("sp_droplogin|sp_addlogin", QRegularExpression::CaseInsensitiveOption)).isEmpty())
        << sent.join("\n").toStdString();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().contains(QString::fromUtf8("データベースユーザーが割り当てられているため（sales）"))) << boxes.join("\n").toStdString();
    // The refusal must leave the edit unsaved and still marked as changed, so that the user can go
    // on from it.
    EXPECT_TRUE(w->Modified());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}
