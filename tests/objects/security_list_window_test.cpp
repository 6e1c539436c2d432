// The security list on the scripted session, opened as the connection window's "ユーザー情報"
// opens it: listing per tab, delete in passes with failures reported and kept selected, the
// script output with one shared "_GRANT.SQL", opening through the open-by-type routine, and
// the rendering.
#include "objects/login_perm_text.h"
#include "objects/login_text.h"
#include "objects/login_window.h"
#include "objects/security_list_window.h"

#include "services/escape_watch.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_listview.h"
#include "support/test_env.h"
#include "tables/define_session_helper.h"

#include <QDir>
#include <algorithm>
#include <QDirIterator>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

// Gives a query the form in which the scripted session is asked for it: plain line feeds, and "?"
// for each named parameter. A parameter name that is not in this list stays in the text, and a
// rule made from such a query would not match.
QString Sent(QString sql)
{
    sql.replace("\r\n", "\n");
    for (const char* p : {":Name", ":NAME", ":CLASS", ":GRANTEE", ":TARGET", ":END"})
        sql.replace(p, "?");
    return sql;
}

// Cuts off the first line, the switch, for queries whose switch is sent as a statement of its own.
// Use it only on text that has a line break: without one indexOf gives -1, and mid(1) would drop
// the first character of the query.
QString Body(const QString& query) { return Sent(query.mid(query.indexOf("\r\n") + 2)); }

// Replaces the list's dialogs with hooks that record their texts and answer at once, and scripts
// the server's answers for three logins and three database roles. A test adds its own rules for
// what it deletes or lets fail, acts through the window's actions, and then reads messages, errors
// and the statements sent.
struct SecurityList : DefineSession {
    // Copied while the fixture is constructed, before SetUp replaces the hooks, so it holds the
    // real ones for TearDown to put back.
    TfrmUserList::Ui savedUi = TfrmUserList::ui();
    QStringList messages;
    // Written into each check box of a confirmation, so it answers whether a delete of several
    // entries goes on past failures.
    bool ignoreErrors = true;
    // Read when the options hook runs, so a test may set it at any time before it triggers the
    // script action.
    QString scriptPath;

    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        // These switches get rules of their own because queries registered through Body() no
        // longer contain them.
        for (const char* db : {"use [sales]", "use [master]", "use [tempdb]"})
            session->fixture().exact(db);
        // Confirmations and plain messages go into the same list in the order they appear, which
        // is why the tests look at messages.last() for the closing text.
        TfrmUserList::ui().confirm = [this](const QString& text, int, const CheckList& checks) {
            messages << text;
            for (const CheckItem& c : checks)
                *c.value = ignoreErrors;
            return 6;
        };
        TfrmUserList::ui().message = [this](const QString& text, int) {
            messages << text;
            return 1;
        };
        TfrmUserList::ui().scriptOptions = [this](TfrmObject*, QString& path) {
            path = scriptPath;
            return true;
        };
        // Logins x and y, SQL Server logins, each with CONNECT SQL on the server.
        Answer(login::DefaultLanguageQuery(), "us_english");
        // The expected statement is built by the same function the window uses, so a change of the
        // query's text needs no change here; the columns and their order do have to follow it.
        session->fixture().exact(Sent(qv::seclist::ObjectSQL(qv::seclist::Tab::Login, "", 15, false)))
            .returns({column("name", "sysname"), column("logintype", "varchar(1)"), column("db", "sysname"),
                      column("is_disabled", "bit"), column("create_date", "varchar(30)")},
                     {{"sa", "2", "master", "0", "2020-01-01"}, {"x", "2", "master", "0", "2021-01-01"},
                      {"y", "2", "master", "1", "2022-01-01"}});
        // The statements are the same for all three logins, so only the bound parameters tell
        // their rules apart. sa needs the answers as well, because one test opens its window.
        for (const char* n : {"sa", "x", "y"}) {
            const QString name = QString::fromUtf8(n);
            // exact() appends to the fixture's vector of rules, so a further call may move them
            // and leave this reference dangling. Each rule is therefore filled in completely
            // before the next one is made.
            FixtureRule& l = session->fixture().exact(Body(login::LoginQuery(15, false)));
            l.params = QVariantList{name};
            l.returns({column("logintype", "varchar(1)"), column("d", "sysname"), column("alias", "sysname"),
                       column("is_disabled", "bit")},
                      {{"2", "master", "us_english", "0"}});
            FixtureRule& o = session->fixture().exact(Body(login::LoginOptionQuery(false)));
            // The name is repeated once per place where the query binds it: twice here, three
            // times for the resource query below.
            o.params = QVariantList{name, name};
            o.returns({column("p", "bit"), column("e", "bit"), column("", "int")}, {{"0", "0", "0"}});
            FixtureRule& u = session->fixture().exact(Sent(login::UserQuery(15, false)));
            u.params = QVariantList{name};
            // Columns but no rows: the login is mapped to no user, which is a valid answer and not
            // a failure.
            u.returns({column("name", "sysname"), column("s", "sysname")}, {});
            FixtureRule& res = session->fixture().exact(Sent(loginperm::ResourceQuery()));
            res.params = QVariantList{name, name, name};
            res.returns({column("ResName", "nvarchar(4000)"), column("ResType", "varchar(1)"), column("HasPerms", "varchar(1)")},
                        {{"srv", "0", "1"}});
            FixtureRule& g = session->fixture().exact(Sent(loginperm::GrantQuery()));
            g.params = QVariantList{"100", name, "", ""};
            g.returns({column("state", "char(1)"), column("grantor", "sysname"), column("permission_name", "nvarchar(128)")},
                      {{"G", "sa", "CONNECT SQL"}});
        }
        // Database roles of sales: r1 owns r2.
        session->fixture().exact(Sent(qv::seclist::ObjectSQL(qv::seclist::Tab::DBRole, "sales", 15, false)))
            .returns({column("Rolename", "sysname"), column("db", "sysname"), column("owner", "sysname"),
                      column("Roletype", "varchar(1)"), column("create_date", "varchar(30)")},
                     {{"db_owner", "sales", "dbo", "0", "2019"}, {"r1", "sales", "dbo", "1", "2020"},
                      {"r2", "sales", "r1", "1", "2021"}});
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they must be gone before it is destroyed; a later
        // test would otherwise call into a dead object.
        TfrmUserList::ui() = savedUi;
        DefineSession::TearDown();
    }
    // Goes through the registered factory, as the menu does, and adds the window to the main
    // window only if one was made. A null result means that no new list was created, which is also
    // what happens when the connection already has one open.
    TfrmUserList* OpenList(const QString& database = {})
    {
        ToolRequest r;
        r.window = "TfrmUserList";
        r.database = database;
        QWidget* w = ToolWindowFactories().value("TfrmUserList")(conn, r);
        if (w)
            main->AddChildWindow(w);
        return qobject_cast<TfrmUserList*>(w);
    }
    // スクリプト出力 of the users x and y chosen in the list, a file each with their permissions
    // written as grantMode says, UTF-8; w: the list window.
    void ScriptUsersXAndY(TScriptPartMode grantMode, TfrmUserList*& w)
    {
        // With OneScript and Dir off, each login gets a file of its own directly in scriptPath,
        // x.SQL and y.SQL.
        ScriptOption.OneScript = false;
        ScriptOption.Dir = false;
        ScriptOption.Drop = false;
        ScriptOption.Grant = true;
        ScriptOption.GrantMode = grantMode;
        ScriptOption.Database = qmNever;
        qvOption.Encoding = 2;
        w = OpenList();
        // A fatal assertion returns only from this function, which is why it is void and hands the
        // window back by reference. Callers wrap it in ASSERT_NO_FATAL_FAILURE so that they stop
        // too and never use a null window.
        ASSERT_TRUE(w);
        Select(w, {"x", "y"});
        w->actScript->trigger();
    }
    // Keeps the order of the list, so a comparison with the result checks the sorting as well as
    // the names.
    static QStringList Captions(TfrmUserList* w)
    {
        QStringList out;
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
            out << w->lstObject->topLevelItem(i)->text(0);
        return out;
    }
    // Replaces the selection instead of adding to it. A name that is not in the list is passed
    // over silently, so check Captions() first where that matters.
    static void Select(TfrmUserList* w, const QStringList& names)
    {
        w->lstObject->clearSelection();
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
            w->lstObject->topLevelItem(i)->setSelected(names.contains(w->lstObject->topLevelItem(i)->text(0)));
    }
};

} // namespace

TEST_F(SecurityList, ListsLoginsWithOwnIconAndKindTexts)
{
    TfrmUserList* w = OpenList();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("ユーザー情報 - sa @ srv.master"));
    EXPECT_EQ(w->ActiveTab(), seclist::Tab::Login);
    EXPECT_EQ(Captions(w), QStringList({"sa", "x", "y"}));
    EXPECT_EQ(w->lstObject->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 119);
    EXPECT_EQ(w->lstObject->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 120);
    // Column 0 is the name, so the third coded text stands in column 3. y's row has is_disabled
    // "1", which reads as 拒否.
    EXPECT_EQ(w->lstObject->topLevelItem(2)->text(3), QString::fromUtf8("拒否"));
    // isVisibleTo asks whether the box would show if the list did, so the check works although the
    // main window is never shown in this test.
    EXPECT_FALSE(w->cmbDatabase->isVisibleTo(w));
    EXPECT_EQ(OpenList(), nullptr); // one list per connection: the open one comes forward
}

// r1 cannot be dropped while it owns r2. The first pass fails on r1 and drops r2, and the second
// pass then succeeds with r1, so the user need not work out the order.
TEST_F(SecurityList, DeletingTwoRolesWhereTheFirstOwnsTheSecondTakesTwoPasses)
{
    TfrmUserList* w = OpenList("sales");
    ASSERT_TRUE(w);
    // Changing the tab is what sends that tab's listing query.
    w->pagUsrList->setCurrentWidget(w->tabDBRole);
    EXPECT_EQ(Captions(w), QStringList({"db_owner", "r1", "r2"}));
    Select(w, {"db_owner"});
    EXPECT_FALSE(w->actDelete->isEnabled()); // a fixed role is not deleted
    // Two rules share this text and the earlier one is asked first. once() uses it up after the
    // first attempt, so the retry falls through to the rule that succeeds; in the other order the
    // failure would never be seen.
    session->fixture().exact("use [sales]\n DROP ROLE [r1]").fails("The role owns securables").once();
    session->fixture().exact("use [sales]\n DROP ROLE [r1]").affects(0);
    session->fixture().exact("use [sales]\n DROP ROLE [r2]").affects(0);
    Select(w, {"r1", "r2"});
    // Taken after the tab and the selection are set, so the statements of the listing are not
    // counted.
    const qsizetype mark = Mark();
    w->actDelete->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const QStringList sent = StatementsFrom(mark); // the connection's tree is rebuilt afterwards
    // Only the first three are compared, and this stops the test if fewer were sent.
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.mid(0, 3),
              QStringList({"use [sales]\n DROP ROLE [r1]", "use [sales]\n DROP ROLE [r2]", "use [sales]\n DROP ROLE [r1]"}));
    // The scripted listing would still return r1 and r2, so their absence shows that deleted
    // entries are taken out of the list itself, not by reading it again.
    EXPECT_EQ(Captions(w), QStringList({"db_owner"}));
    EXPECT_EQ(messages.last(), QString::fromUtf8("オブジェクトが削除されました。"));
}

TEST_F(SecurityList, FailedDeletesAreReportedAndStaySelected)
{
    TfrmUserList* w = OpenList("sales");
    ASSERT_TRUE(w);
    w->pagUsrList->setCurrentWidget(w->tabDBRole);
    // Without once() these rules fail on each attempt, so no number of passes can help and the
    // delete has to end by itself.
    session->fixture().exact("use [sales]\n DROP ROLE [r1]").fails("The role r1 owns securables");
    session->fixture().exact("use [sales]\n DROP ROLE [r2]").fails("The role r2 owns securables");
    Select(w, {"r1", "r2"});
    w->actDelete->trigger();
    // With several entries the failures are gathered for the closing message and do not go through
    // the error handler one by one.
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Captions(w), QStringList({"db_owner", "r1", "r2"}));
    EXPECT_TRUE(w->lstObject->topLevelItem(1)->isSelected());
    EXPECT_TRUE(w->lstObject->topLevelItem(2)->isSelected());
    EXPECT_FALSE(messages.contains(QString::fromUtf8("オブジェクトが削除されました。")));
    // Both server texts must be in the one closing message, not just the last failure.
    EXPECT_TRUE(messages.last().contains("r1 owns")) << messages.last().toStdString();
    EXPECT_TRUE(messages.last().contains("r2 owns"));

    // A single entry that fails: the server's error, nothing said about a deletion.
    messages.clear();
    Select(w, {"r2"});
    w->actDelete->trigger();
    // A lone entry has no later ones to go on to, so its failure takes the ordinary error path:
    // errors was empty up to here and now holds exactly one.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(messages.contains(QString::fromUtf8("オブジェクトが削除されました。")));
    EXPECT_TRUE(w->lstObject->topLevelItem(2)->isSelected());
}

// A failed listing: the lack-of-permission warning only for the server's permission errors,
// any other failure with the server's own message.
TEST_F(SecurityList, AFailedListingSaysWhatTheServerSaid)
{
    struct Case {
        int native;
        QString message;
        QString shown;
    };
    const QString denied = QString::fromUtf8("権限が不足している為、情報を表示する事が出来ません。");
    // The server's error number decides, not the wording: 229, 262 and 297 give the permission
    // warning, while 208 and 50000 show the message as it came.
    const QList<Case> cases = {
        {229, "The SELECT permission was denied on the object 'database_principals'.", denied},
        {262, "CREATE DATABASE permission denied in database 'master'.", denied},
        {297, "The user does not have permission to perform this action.", denied},
        {208, "Invalid object name 'sys.database_principals'.", "Invalid object name 'sys.database_principals'."},
        {50000, "No fixture answers the statement", "No fixture answers the statement"},
    };
    const QString roles = Sent(qv::seclist::ObjectSQL(qv::seclist::Tab::DBRole, "sales", 15, false));
    TfrmUserList* w = OpenList("sales");
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        // The failure goes in front of the set-up's answer, and out again after the case.
        session->fixture().exact(roles).fails(c.message, "42000", c.native);
        std::vector<FixtureRule>& rules = session->fixture().rules;
        // Moves the rule just appended at the end to the front and shifts the rest back by one, so
        // {a, b, new} becomes {new, a, b}. Behind the set-up's answer for the same text it would
        // never be reached.
        std::rotate(rules.begin(), rules.end() - 1, rules.end());
        messages.clear();
        w->pagUsrList->setCurrentWidget(w->tabDBRole);
        // Takes the failure out again, so the next case does not meet it in front of its own.
        rules.erase(rules.begin());
        // One failed listing must give exactly one message; a second would mean that the query ran
        // or was reported twice.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.shown)) << messages[0].toStdString();
        EXPECT_TRUE(Captions(w).isEmpty());
        // Setting a tab that is already current signals no change and lists nothing, so each case
        // has to leave the roles tab before the next one can enter it.
        w->pagUsrList->setCurrentWidget(w->tabLogin);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(SecurityList, GrantModeTwoWritesOneSharedGrantFile)
{
    QTemporaryDir dir;
    scriptPath = dir.path();
    {
        // The inner block closes the file before the script runs, so the old text is on disk when
        // the window opens the same path.
        QFile old(dir.filePath("_GRANT.SQL")); // from an earlier run: started afresh
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old text\r\n");
    }
    TfrmUserList* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(ScriptUsersXAndY(pmSeparateFile, w));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(messages.last(), QString::fromUtf8("スクリプトが出力されました。"));
    QStringList files;
    // The iterator promises no order, hence the sort below. Searching subdirectories as well
    // proves that no GRANT directory was made.
    for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(dir.path()).relativeFilePath(it.next());
    files.sort();
    EXPECT_EQ(files, QStringList({"_GRANT.SQL", "x.SQL", "y.SQL"}));
    QFile grant(dir.filePath("_GRANT.SQL"));
    ASSERT_TRUE(grant.open(QIODevice::ReadOnly));
    // The exact text covers two rules at once: nothing of the earlier run is left, and within a
    // run y's permissions are added after x's instead of replacing them.
    EXPECT_EQ(QString::fromUtf8(grant.readAll()), "GRANT CONNECT SQL TO [x]\r\ngo\r\nGRANT CONNECT SQL TO [y]\r\ngo\r\n");
    QFile x(dir.filePath("x.SQL"));
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(x.readAll());
    // The scripted login answers carry no password, and the script has an empty literal in its
    // place.
    EXPECT_TRUE(script.startsWith("CREATE LOGIN [x] WITH\r\n    PASSWORD = N''\r\n")) << script.toStdString();
    // Entries that were written lose their selection, so what is still selected after a run is
    // what was not done.
    EXPECT_EQ(w->lstObject->selectedItems().size(), 0);
}

// The permissions of y are read for its script and refused when read again for its permission
// script: y's script is written without them, x's with them, and the closing warning names y
// with the server's text.
TEST_F(SecurityList, AFailedPermissionScriptIsNamedAndTheScriptStays)
{
    const QString refused =
        "The SELECT permission was denied on the object 'server_permissions', database 'mssqlsystemresource', schema 'sys'.";
    const QVariantList yPermissions{"100", "y", "", ""};
    // Limits the set-up's answer for y to a single use. x's rule has the same text but other
    // parameters, does not match, and goes on answering.
    for (FixtureRule& r : session->fixture().rules)
        if (r.matches(normalizeStatement(Sent(loginperm::GrantQuery())), yPermissions))
            r.once();
    // Appended after the set-up's rule, so it is reached only once that one is used up: the first
    // read for y succeeds and the second is refused.
    FixtureRule& again = session->fixture().exact(Sent(loginperm::GrantQuery()));
    again.params = yPermissions;
    again.fails(refused);
    QTemporaryDir dir;
    scriptPath = dir.path();
    TfrmUserList* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(ScriptUsersXAndY(pmSameScript, w));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // The count includes y, because its script was written; only its permissions are reported as
    // missing.
    EXPECT_EQ(messages.value(messages.size() - 1),
              QString::fromUtf8("2 件のスクリプトが出力されました。\r\n次のオブジェクトの権限を出力できませんでした。\r\ny: ") + refused);
    QFile x(dir.filePath("x.SQL")), y(dir.filePath("y.SQL"));
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    ASSERT_TRUE(y.open(QIODevice::ReadOnly));
    const QString xText = QString::fromUtf8(x.readAll()), yText = QString::fromUtf8(y.readAll());
    EXPECT_TRUE(xText.contains("GRANT CONNECT SQL TO [x]")) << xText.toStdString();
    EXPECT_TRUE(yText.startsWith("CREATE LOGIN [y] WITH")) << yText.toStdString();
    // No part of a permission statement may be left behind, so the word must not occur at all.
    EXPECT_FALSE(yText.contains("GRANT")) << yText.toStdString();
}

TEST_F(SecurityList, OpensTheLoginWindowAndStopsAtAnOpenOne)
{
    // This mode makes opening an entry lead to its definition window, here TfrmLogin.
    qvOption.OpenMode = omDefine;
    TfrmUserList* w = OpenList();
    ASSERT_TRUE(w);
    Select(w, {"x"});
    w->actOpen->trigger();
    ASSERT_NE(main->FindWindow(TfrmLogin::staticMetaObject, "LOGIN - x @ srv.master", false), nullptr);
    // An entry that was opened is deselected, and the next step relies on this to show how far the
    // loop came.
    EXPECT_TRUE(w->lstObject->selectedItems().isEmpty());
    // sa opens; x is open already and comes forward, which ends the loop: x and y stay selected.
    Select(w, {"sa", "x", "y"});
    w->actOpen->trigger();
    EXPECT_NE(main->FindWindow(TfrmLogin::staticMetaObject, "LOGIN - sa @ srv.master", false), nullptr);
    // y comes after x in the list, so a missing window for it proves that the loop ended at x and
    // did not just skip it.
    EXPECT_EQ(main->FindWindow(TfrmLogin::staticMetaObject, "LOGIN - y @ srv.master", false), nullptr);
    QStringList selected;
    for (QTreeWidgetItem* i : w->lstObject->selectedItems())
        selected << i->text(0);
    EXPECT_EQ(selected, QStringList({"x", "y"}));
}

// Writes pictures of two tabs for a person to look at. The test itself checks only that they could
// be saved, not what they show.
TEST_F(SecurityList, Renders)
{
    main->resize(1100, 700);
    main->show();
    TfrmUserList* w = OpenList("sales");
    ASSERT_TRUE(w);
    // The list sits in a frame inside the main window, and it is the frame that has to be resized
    // for the list to follow.
    w->parentWidget()->resize(900, 420);
    // Lets the pending layout and paint events run; grabbed earlier, the picture could still show
    // the old size.
    QCoreApplication::processEvents();
    // The environment variable chooses where the pictures go; without it they land in the test's
    // own home.
    const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR", testHome());
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + "/security_list_logins.png"));
    w->pagUsrList->setCurrentWidget(w->tabDBRole);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + "/security_list_roles.png"));
    // The database box belongs to tabs that list one database, so it shows for roles while it
    // stays hidden for logins.
    EXPECT_TRUE(w->cmbDatabase->isVisibleTo(w));
}
