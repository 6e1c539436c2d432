// The database list on the scripted session, opened from the main window's administration menu
// and the connection window's action: listing with icons and user counts, delete in passes
// (failures never reported as success), detach / online / offline / shrink statements with the
// commit-around rule, one-script output, and the rendering.
#include "admin/backup/dblist_text.h"
#include "admin/backup/dblist_window.h"

#include "services/qvstrings.h"
#include "connection/object_script.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_listview.h"
#include "support/test_env.h"
#include "tables/define_session_helper.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

// Runs the window without any dialog: its question, message and script option callbacks are
// replaced by ones that record the text and answer from the members below, while the server's
// replies are scripted as exact statements. A test registers further statements, opens the window,
// selects rows and triggers an action.
struct DbList : DefineSession {
    // Copied when the fixture is constructed, which is before SetUp replaces the callbacks.
    TfrmDbList::Ui savedUi = TfrmDbList::ui();
    QStringList messages;
    // May be shorter than the number of boxes; a box without an answer here keeps the value the
    // window gave it.
    QList<bool> checkAnswers; // the check boxes of the next confirmation, in order
    // A file when all scripts go to one output, a folder when each database gets its own file.
    QString scriptPath;

    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        // Rules match the exact text, so the use of master with and without a line end needs a
        // rule each.
        for (const char* db : {"use [sales]\r\n", "use [master]\r\n", "use [master]"})
            session->fixture().exact(db);
        // Answers go back through each box's value pointer. With checkAnswers = {false} the first
        // box is cleared and a second one would keep its default. The commands go ahead on the
        // returned 6.
        TfrmDbList::ui().confirm = [this](const QString& text, int, const CheckList& checks) {
            messages << text;
            for (int i = 0; i < checks.size(); ++i)
                *checks.at(i).value = checkAnswers.value(i, *checks.at(i).value);
            return 6;
        };
        TfrmDbList::ui().message = [this](const QString& text, int) {
            messages << text;
            return 6;
        };
        TfrmDbList::ui().scriptOptions = [this](TfrmObject*, QString& path) {
            path = scriptPath;
            return true;
        };
        // The rows are out of name order on purpose of the listing test, which expects them
        // sorted. Between them they cover the log-on database (master), an offline one, a
        // restoring one and two plain ones.
        session->fixture().exact(dblist::ListSQL(false, "master"))
            .returns({column("name", "sysname"), column("owner", "sysname"), column("crdate", "varchar(30)"),
                      column("state", "nvarchar(60)"), column("collation", "nvarchar(128)")},
                     {{"sales", "sa", "2024-01-02 03:04:05", "ONLINE", "Japanese_CI_AS"},
                      {"master", "sa", "2003-04-08 09:13:36", "ONLINE", "Japanese_CI_AS"},
                      {"old", "sa", "2020-01-01 00:00:00", "OFFLINE", "Japanese_CI_AS"},
                      {"rest", "sa", "2021-01-01 00:00:00", "RESTORING", ""},
                      {"hr", "sa", "2022-01-01 00:00:00", "ONLINE", "Latin1_General_CI_AS"}});
        // User counts are scripted for the ONLINE databases only, since old and rest are not asked
        // for theirs.
        Count("sales", "3");
        Count("master", "2");
        // The refused count must leave its cell empty without an error box; the listing test
        // checks both.
        session->fixture().exact(dblist::UserCountSQL("hr", 15)).fails("permission denied");
    }
    // The callbacks installed by SetUp capture this fixture, so they have to be gone before it is
    // destroyed.
    void TearDown() override
    {
        TfrmDbList::ui() = savedUi;
        DefineSession::TearDown();
    }
    // The column has no name because the statement selects a bare count(name). The version 15 must
    // agree with the one the window sees, or the rule never matches.
    void Count(const QString& db, const QString& n)
    {
        session->fixture().exact(dblist::UserCountSQL(db, 15)).returns({column("", "int")}, {{n}});
    }
    // Finds the window by class and full caption, so the caption is checked on the way. The result
    // is null when no such window opened, which is why callers assert it first.
    TfrmDbList* OpenFromMenu()
    {
        main->action("actAdminDatabase")->trigger();
        return qobject_cast<TfrmDbList*>(
            main->FindWindow(TfrmDbList::staticMetaObject, QString::fromUtf8("データベース情報 - sa @ srv.master"), false));
    }
    // Reads one column from top to bottom in the order shown, so comparing it also checks the
    // sorting.
    static QStringList Column(TfrmDbList* w, int c)
    {
        QStringList out;
        for (int i = 0; i < w->lstDataBase->topLevelItemCount(); ++i)
            out << w->lstDataBase->topLevelItem(i)->text(c);
        return out;
    }
    // Sets every row one way or the other, and a name that is not in the list is passed over
    // silently. UpdateActions is called so that the action states fit the new selection: Qt
    // ignores trigger() on an action that was explicitly disabled.
    static void Select(TfrmDbList* w, const QStringList& names)
    {
        w->lstDataBase->clearSelection();
        for (int i = 0; i < w->lstDataBase->topLevelItemCount(); ++i)
            w->lstDataBase->topLevelItem(i)->setSelected(names.contains(w->lstDataBase->topLevelItem(i)->text(0)));
        w->UpdateActions();
    }
    // The statements sent from `mark` on, up to the tree's rebuild.
    QStringList Sent(qsizetype mark) const
    {
        QStringList out;
        // Taken by value because the text is changed. The line ends are put back before the
        // comparisons, so the result can be held directly against the CRLF texts of the dblist
        // builders. The server property query and the tree's database list are dropped, as they do
        // not belong to the command under test.
        for (QString s : StatementsFrom(mark)) {
            s.replace("\n", "\r\n"); // recorded with LF line ends
            if (!s.startsWith("select SERVERPROPERTY", Qt::CaseInsensitive) && s != DatabaseListText())
                out << s;
        }
        return out;
    }
    QString DatabaseListText() const { return qv::catalog::DatabaseListSql(false); }
};

} // namespace

TEST_F(DbList, OpensFromTheAdministrationMenuAndListsTheServer)
{
    TfrmDbList* w = OpenFromMenu();
    ASSERT_TRUE(w);
    // The task caption is cut: "sa @ srv.master" has 15 characters and shows as its first 12 and
    // an ellipsis.
    EXPECT_EQ(w->TaskCaption(), QString::fromUtf8("sa @ srv.mas…"));
    EXPECT_EQ(Column(w, 0), QStringList({"hr", "master", "old", "rest", "sales"}));
    // The count of a database that cannot be read, and of one that is not online, stays empty.
    EXPECT_EQ(Column(w, 4), QStringList({"", "2", "", "", "3"}));
    EXPECT_EQ(Column(w, 3), QStringList({"ONLINE", "ONLINE", "OFFLINE", "RESTORING", "ONLINE"}));
    // The icon number is kept in the user role of the first column, so it can be compared without
    // drawing anything.
    QList<int> icons;
    for (int i = 0; i < w->lstDataBase->topLevelItemCount(); ++i)
        icons << w->lstDataBase->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    // In row order hr, master, old, rest, sales: master is the log-on database, old is offline,
    // and the restoring rest looks like an online one.
    EXPECT_EQ(icons, QList<int>({1, 116, 118, 1, 1}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    // The menu again, and the connection window's own action: the open list comes forward.
    main->action("actAdminDatabase")->trigger();
    conn->actions()->action("actDatabase")->trigger();
    // Counted by class over the MDI children, so a second list would be found whatever its
    // caption.
    int lists = 0;
    for (QWidget* c : main->MDIChildren())
        lists += qobject_cast<TfrmDbList*>(c) != nullptr;
    EXPECT_EQ(lists, 1);
}

TEST_F(DbList, DeleteRunsInPassesAndNeverReportsFailuresAsDropped)
{
    TfrmDbList* w = OpenFromMenu();
    ASSERT_TRUE(w);
    const QString history = "exec msdb.dbo.sp_delete_database_backuphistory @database_name = N'";
    // The history statement succeeds for every database here, so a failure in this test can come
    // only from the drop.
    for (const char* db : {"hr", "sales", "old", "rest"})
        session->fixture().exact(history + db + "'").affects(0);
    // Rules for the same text are used in order: this one answers the first drop of hr and is then
    // spent, and the next line's rule answers the retry.
    session->fixture().exact("use [master]\r\ndrop database [hr]").fails("hr is in use").once();
    session->fixture().exact("use [master]\r\ndrop database [hr]").affects(0);
    session->fixture().exact("use [master]\r\ndrop database [sales]").affects(0);
    session->fixture().exact("use [master]\r\ndrop database [old]").fails("old is offline");
    session->fixture().exact("use [master]\r\ndrop database [rest]").fails("rest is restoring");
    // The log-on database anywhere in the selection stops the command before any statement.
    Select(w, {"hr", "master"});
    qsizetype mark = Mark();
    w->actDelete->trigger();
    EXPECT_EQ(messages.last(), QString::fromUtf8("ログインデータベースは削除できません。"));
    EXPECT_TRUE(Sent(mark).isEmpty());

    // hr fails in the first pass and goes in the second.
    Select(w, {"hr", "sales"});
    mark = Mark();
    messages.clear();
    w->actDelete->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    QStringList sent = Sent(mark);
    // Only the first six statements are pinned; more may follow them. The assertion also keeps
    // mid() from comparing a shorter list.
    ASSERT_GE(sent.size(), 6) << sent.join("|").toStdString();
    // For each database the history goes before the drop. The second pass takes up only hr, and
    // sends its history statement again along with the drop.
    EXPECT_EQ(sent.mid(0, 6), QStringList({history + "hr'", "use [master]\r\ndrop database [hr]", history + "sales'",
                                           "use [master]\r\ndrop database [sales]", history + "hr'",
                                           "use [master]\r\ndrop database [hr]"}));
    // The scripted list query still returns all five databases, so hr and sales are gone because
    // the window removes their rows, not because the server was listed again.
    EXPECT_EQ(Column(w, 0), QStringList({"master", "old", "rest"}));
    // One question covers the whole selection, and a failure made good in a later pass leaves no
    // trace in the closing message.
    EXPECT_EQ(messages, QStringList({QString::fromUtf8("データベースを削除しますか？"),
                                     QString::fromUtf8("データベースが削除されました。")}));

    // Both fail: they stay selected and are named with the server's text, not "dropped".
    Select(w, {"old", "rest"});
    messages.clear();
    w->actDelete->trigger();
    // With several databases the failures are gathered in the closing message; the error box is
    // used only when a single one was selected, as in the last part.
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Column(w, 0), QStringList({"master", "old", "rest"}));
    // With hr and sales gone, rows 1 and 2 are old and rest.
    EXPECT_TRUE(w->lstDataBase->topLevelItem(1)->isSelected());
    EXPECT_TRUE(w->lstDataBase->topLevelItem(2)->isSelected());
    EXPECT_FALSE(messages.contains(QString::fromUtf8("データベースが削除されました。")));
    EXPECT_TRUE(messages.last().contains("old is offline")) << messages.last().toStdString();
    EXPECT_TRUE(messages.last().contains("rest is restoring"));

    // Alone, without the history: the server's error in the error box.
    Select(w, {"rest"});
    // Clears the history box, so the drop is the only statement. The runs above gave no answer and
    // kept the box's default, which sends the history statement.
    checkAnswers = {false};
    messages.clear();
    mark = Mark();
    w->actDelete->trigger();
    EXPECT_EQ(Sent(mark), QStringList({"use [master]\r\ndrop database [rest]"}));
    // Asserted, because first() on an empty list is undefined.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("rest is restoring"));
    EXPECT_FALSE(messages.contains(QString::fromUtf8("データベースが削除されました。")));
}

TEST_F(DbList, SessionCommandsSendTheirStatementsAroundACommit)
{
    TfrmDbList* w = OpenFromMenu();
    ASSERT_TRUE(w);
    // A global option, saved because the test turns it off. While it is off, no new transaction
    // may be open after a command.
    const bool savedAuto = qvOption.AutoTran;
    qvOption.AutoTran = false;
    db::Connection* con = conn->session()->dmSQLServer->Connection;
    for (const char* sql : {"sp_detach_db [hr],false, true", "sp_detach_db [sales],false, true",
                            "use [master]\r\nalter database [old] set online", "use [master]\r\nalter database [hr] set offline",
                            "use [hr]\r\ndbcc shrinkdatabase (N'hr') with no_infomsgs",
                            "use [sales]\r\ndbcc shrinkdatabase (N'sales') with no_infomsgs"})
        session->fixture().exact(sql).affects(0);
    // The free space is read twice with the same statement. This rule answers the reading before
    // the shrink with 12.00 MB and is then spent; the next one answers the reading after it with
    // 0.50 MB.
    FixtureRule& before = session->fixture().exact("use [hr]\r\n exec sp_spaceused").once();
    before.returns({column("database_name", "sysname"), column("database_size", "varchar(18)"),
                    column("unallocated space", "varchar(18)")},
                   {{"hr", "20.00 MB", "12.00 MB"}});
    session->fixture().exact("use [hr]\r\n exec sp_spaceused")
        .returns({column("database_name", "sysname"), column("database_size", "varchar(18)"),
                  column("unallocated space", "varchar(18)")},
                 {{"hr", "8.00 MB", "0.50 MB"}});

    // An empty last means that the closing message is not checked, as for bringing a database
    // online.
    struct Case {
        QAction* action;
        QStringList rows;
        QList<bool> checks;
        QStringList statements;
        QString last;
    };
    // The detach boxes are answered true and false and appear inverted in the statement, as
    // "false, true", for both databases. Shrinking two databases reads the free space of the first
    // one only, before and after, and its sizes make up the closing message.
    const Case cases[] = {
        {w->actDetach, {"hr", "sales"}, {true, false},
         {"sp_detach_db [hr],false, true", "sp_detach_db [sales],false, true"}, QString::fromUtf8("デタッチを実行しました。")},
        {w->actOnline, {"old"}, {}, {"use [master]\r\nalter database [old] set online"}, QString()},
        // The log-on database is not taken offline; the others are.
        {w->actOffline, {"hr", "master"}, {}, {"use [master]\r\nalter database [hr] set offline"},
         QString::fromUtf8("接続時に選択したDBはオフライン出来ません。")},
        {w->actShrink, {"hr", "sales"}, {},
         {"use [hr]\r\n exec sp_spaceused", "use [hr]\r\ndbcc shrinkdatabase (N'hr') with no_infomsgs",
          "use [sales]\r\ndbcc shrinkdatabase (N'sales') with no_infomsgs", "use [hr]\r\n exec sp_spaceused"},
         QString::fromUtf8("データベースを縮小しました。\r\n\r\n(空き領域：12.00 MB → 0.50 MB)")},
    };
    // The cases share one window, and the scripted server goes on listing every database, so hr
    // can be detached, taken offline and shrunk in turn.
    for (const Case& c : cases) {
        Select(w, c.rows);
        checkAnswers = c.checks;
        messages.clear();
        // Gives each command an open transaction to deal with: SQL Server refuses ALTER DATABASE
        // inside one. The check after the trigger wants it ended.
        con->StartTransaction();
        const qsizetype mark = Mark();
        c.action->trigger();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        QStringList sent = Sent(mark);
        // Reading the list and the user counts again is not what is compared here, so those
        // statements are taken out and the command's own remain.
        sent.removeAll(dblist::ListSQL(false, "master"));
        for (const char* n : {"sales", "master", "hr"})
            sent.removeAll(dblist::UserCountSQL(n, 15));
        EXPECT_EQ(sent.join("|").toStdString(), c.statements.join("|").toStdString()) << c.action->text().toStdString();
        EXPECT_FALSE(con->InTransaction()) << c.action->text().toStdString(); // committed, none started
        if (!c.last.isEmpty()) {
            EXPECT_EQ(messages.value(messages.size() - 1), c.last);
        }
    }
    // The messages are cleared for each case, so these are the ones of the shrink. It must stay
    // the last case for this check to hold.
    EXPECT_EQ(messages.first(), QString::fromUtf8("最適サイズに縮小しますか？\r\n\r\n(現在の空き領域：12.00 MB)"));
    // The code since the option was saved uses only EXPECT checks, so this line is reached after a
    // failed one too. An ASSERT in between would leave the option changed for later tests.
    qvOption.AutoTran = savedAuto;
}

TEST_F(DbList, OneScriptOutputHoldsEverySelectedDatabaseInOrder)
{
    QTemporaryDir dir;
    scriptPath = dir.filePath("all.sql");
    {
        // The target already holds text, so the comparison at the end fails if the output is
        // appended instead of replacing it.
        QFile old(scriptPath);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old text\r\n");
    }
    ScriptOption.OneScript = true;
    ScriptOption.Drop = false;
    ScriptOption.Grant = false;
    qvOption.Encoding = 2;
    // Takes the place of a real script routine, so the text depends on the name alone and no
    // catalog queries need scripting.
    RegisterScriptRoutine(1, [](const ScriptContext&, const ScriptRequest& r) -> QString {
        return "CREATE DATABASE " + QuoteIdentifier(r.objectName, true) + "\r\ngo\r\n";
    });
    // Unregistered however the test ends: a later test must not meet this routine.
    const auto unregister = qScopeGuard([] { UnregisterScriptRoutine(1); });
    TfrmDbList* w = OpenFromMenu();
    ASSERT_TRUE(w);
    Select(w, {"hr", "rest", "sales"});
    w->actScript->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(messages.last(), QString::fromUtf8("スクリプトが出力されました。"));
    QFile f(scriptPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The scripts follow each other in list order with nothing added between them; the line ends
    // come from the routine.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              "CREATE DATABASE [hr]\r\ngo\r\nCREATE DATABASE [rest]\r\ngo\r\nCREATE DATABASE [sales]\r\ngo\r\n");
    // After a full success no row stays selected, unlike a failed delete, which keeps its rows
    // selected.
    EXPECT_TRUE(w->lstDataBase->selectedItems().isEmpty());
}

// A database whose script cannot be read is named in the closing message with the server's
// text and leaves no empty .SQL file behind; those before and after it are written whole.
TEST_F(DbList, AFailedScriptIsNamedAndTheOthersAreWritten)
{
    QTemporaryDir dir;
    ScriptOption.Drop = false;
    ScriptOption.Grant = false;
    // Without type subfolders the files land directly in the chosen folder, where the check below
    // looks for them.
    ScriptOption.Dir = false;
    qvOption.Encoding = 2;
    // Fails for sales alone, so a single selection tests a run with no result and a mixed one
    // tests that the databases around it still get through.
    RegisterScriptRoutine(1, [](const ScriptContext&, const ScriptRequest& r) -> QString {
        if (r.objectName == "sales")
            throw Exception("Invalid object name 'sys.databases'.");
        return "CREATE DATABASE " + QuoteIdentifier(r.objectName, true) + "\r\ngo\r\n";
    });
    // Unregistered however the test ends: a later test must not meet this routine.
    const auto unregister = qScopeGuard([] { UnregisterScriptRoutine(1); });
    // The closing part of every expected summary: a heading, then the database name and the
    // server's text.
    const QString failed = QString::fromUtf8("次のオブジェクトのスクリプトを出力できませんでした。\r\n"
                                             "sales: Invalid object name 'sys.databases'.");
    // Each selection runs once with separate files and once with a single output. When sales is
    // the only database, even the single file must not be left behind; with hr and master around
    // it, their two scripts join without a gap and the count is 2.
    const struct {
        bool one;
        QStringList selection;
        QStringList files;     // the files left, with their texts
        // Goes with files by index.
        QStringList texts;
        QString summary;
    } cases[] = {
        {false, {"sales"}, {}, {}, QString::fromUtf8("0 件のスクリプトが出力されました。\r\n") + failed},
        {false, {"hr", "sales", "master"}, {"hr.SQL", "master.SQL"},
         {"CREATE DATABASE [hr]\r\ngo\r\n", "CREATE DATABASE [master]\r\ngo\r\n"},
         QString::fromUtf8("2 件のスクリプトが出力されました。\r\n") + failed},
        {true, {"sales"}, {}, {}, QString::fromUtf8("0 件のスクリプトが出力されました。\r\n") + failed},
        {true, {"hr", "sales", "master"}, {"all.sql"}, {"CREATE DATABASE [hr]\r\ngo\r\nCREATE DATABASE [master]\r\ngo\r\n"},
         QString::fromUtf8("2 件のスクリプトが出力されました。\r\n") + failed},
    };
    TfrmDbList* w = OpenFromMenu();
    ASSERT_TRUE(w);
    for (const auto& c : cases) {
        // The loop variable is a reference into the array, so the subtraction gives the case's
        // index. A folder for each case keeps the files of one run out of the next one's check.
        const QString folder = dir.filePath(QString("case%1").arg(&c - cases));
        QDir().mkpath(folder);
        scriptPath = c.one ? folder + "/all.sql" : folder;
        ScriptOption.OneScript = c.one;
        errors.clear();
        messages.clear();
        Select(w, c.selection);
        w->actScript->trigger();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        // The whole list is compared, so the summary has to be the only message.
        EXPECT_EQ(messages, QStringList{c.summary}) << c.selection.join(",").toStdString();
        // QDir sorts by name unless told otherwise, so the expected files have to be written in
        // that order.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), c.files) << c.selection.join(",").toStdString();
        for (int i = 0; i < c.files.size(); ++i) {
            QFile f(folder + "/" + c.files.at(i));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(f.readAll()), c.texts.at(i));
        }
    }
}

// The log-on database and an offline one are told apart from the others by their pictures.
TEST_F(DbList, TheLogOnAndOfflineDatabasesHaveTheirOwnPictures)
{
    TfrmDbList* w = OpenFromMenu();
    ASSERT_TRUE(w);
    // Compares the drawn pixels, not the icon numbers, so two numbers that led to the same picture
    // would be noticed. An unknown name gives a null image.
    const auto picture = [w](const QString& name) {
        for (int i = 0; i < w->lstDataBase->topLevelItemCount(); ++i)
            if (w->lstDataBase->topLevelItem(i)->text(0) == name)
                return w->lstDataBase->topLevelItem(i)->icon(0).pixmap(16, 16).toImage();
        return QImage();
    };
    const QImage other = picture("sales");
    // Two null images are equal, so without this check the comparison with hr would pass even if
    // no icon were drawn.
    ASSERT_FALSE(other.isNull());
    EXPECT_EQ(picture("hr"), other);
    EXPECT_NE(picture("master"), other); // the log-on database
    EXPECT_NE(picture("old"), other);    // offline
    // Each must differ from the other as well as from the plain picture.
    EXPECT_NE(picture("old"), picture("master"));
}

// Its commands leave the session where it was: closing the window sends nothing, and moves the
// session to no other database.
TEST_F(DbList, ClosingSendsNothing)
{
    TfrmDbList* w = OpenFromMenu();
    ASSERT_TRUE(w);
    // Taken after the list has loaded, so its own queries do not count. Sent still leaves out the
    // server property and tree queries.
    const qsizetype mark = Mark();
    w->frame()->close();
    EXPECT_EQ(Sent(mark), QStringList());
}

TEST_F(DbList, Renders)
{
    main->resize(1100, 700);
    main->show();
    TfrmDbList* w = OpenFromMenu();
    ASSERT_TRUE(w);
    w->parentWidget()->resize(900, 360);
    Select(w, {"sales"});
    // Lets the pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    // The folder can be set from outside to keep the picture; otherwise it goes to the test's
    // home.
    const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR", testHome());
    QDir().mkpath(dir);
    // Checks only that the picture could be written; its content is not compared with anything.
    EXPECT_TRUE(w->grab().save(dir + "/dblist.png"));
}
