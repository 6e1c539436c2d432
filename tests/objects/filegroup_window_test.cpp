// The file group window on the scripted session, opened through the connection window as the
// object list opens it: the grid as loaded (sizes, growth, maximum, the usage bar), the exact
// statements of a new file group and of changes to an existing one, validation, the commit of
// an open transaction before the run, the folder choice on the server, the delete, and the
// stored-objects page with its drops.
#include "objects/filegroup_text.h"
#include "objects/filegroup_window.h"

#include "services/message_box.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/connection.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/open_object_map.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "platform/exceptions.h"
#include "tables/define_script.h"
#include "tables/define_session_helper.h"
#include "support/result_print.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>

using namespace qv;
using qv::db::column;
using qv::db::FixtureRule;
using namespace qv::filegroup;
using namespace qvtest;

namespace {


// The file query as the session receives it: parameters as markers, lines ended by LF.
QString Sent(QString sql)
{
    // :FILEGROUP has to be replaced before :FILE, or its first part would match and leave "?GROUP"
    // behind.
    sql.replace(":FILEGROUP", "?").replace(":DATABASE", "?").replace(":FILE", "?").replace("\r\n", "\n");
    return sql;
}
// Used both as the fixture's key and in the expected lists, so the two can't drift apart when the
// query changes.
const QString FileSelect = Sent(FileSql(15, FileGroupKind));

// Joins a list into one text so that a single comparison covers count, order and content, and a
// failure prints the statements legibly.
std::string Lines(const QStringList& l) { return l.join("\n----\n").toStdString(); }

// A scripted session that notes, for each ALTER DATABASE, whether a transaction was open.
struct TransactionWatch : qv::db::ScriptedSession {
    // One entry per ALTER DATABASE in the order sent, so its length also tells how many there
    // were.
    QList<bool> alterInTransaction;
    qv::db::ExecOutcome execute(const qv::db::StatementRequest& request) override
    {
        // Case is ignored because the delete writes "alter database" in lower case. The state is
        // read before the statement is passed on; autocommit being off counts as an open
        // transaction.
        if (request.sql.contains("ALTER DATABASE", Qt::CaseInsensitive))
            alterInTransaction << !autoCommit();
        return ScriptedSession::execute(request);
    }
};

// Runs the window against the watching session and answers its boxes from queues. A test fills the
// fixture rules and the queues first, then acts on the window, then compares the statements sent
// since a mark.
struct FileGroupWindow : DefineSession {
    QStringList checkBoxes;       // texts of the boxes with check boxes
    QList<bool> checkAnswers;     // states the next box's first check box takes
    QList<int> checkButtons;      // answers of those boxes (IDYES when none is left)

    // The same object as `session`, kept under its own type so that tests can read
    // alterInTransaction.
    std::shared_ptr<TransactionWatch> watch = std::make_shared<TransactionWatch>();

    void SetUp() override
    {
        DefineSession::SetUp();
        // The session is exchanged after the base set-up and before Connect, so that the
        // connection is opened on the watching one.
        session = watch;
        Connect();
        // The window changes the database around its work; both forms are answered here so that
        // the tests list just the statements they are about.
        for (const char* db : {"use [sales]", "use [master]"})
            session->fixture().exact(db);
        TfrmTBS::CheckBoxHook = [this](const QString& text, int, const CheckList& checks) {
            checkBoxes << text;
            // Writes through the pointer the window handed over, as a click on the box would. With
            // no answer queued the check box keeps the state the window gave it.
            if (!checks.isEmpty() && !checkAnswers.isEmpty())
                *checks.first().value = checkAnswers.takeFirst();
            return checkButtons.isEmpty() ? IDYES : checkButtons.takeFirst();
        };
    }
    void TearDown() override
    {
        // The hooks are static and the check box hook captures this fixture, so they must be
        // cleared before the fixture goes away; otherwise a later window would call into a
        // destroyed object.
        TfrmTBS::CheckBoxHook = nullptr;
        TfrmTBS::FolderHook = nullptr;
        DefineSession::TearDown();
    }
    // The files of the group `name` in sales: name, path, size, growth, maximum, used pages,
    // percent flag.
    void Files(const QString& name, const QList<QVariantList>& rows)
    {
        FixtureRule& r = session->fixture().exact(FileSelect);
        // The values follow the order of the markers in the query: first the group, then the
        // database. A window asking for another group does not get these rows.
        r.params = QVariantList{name, "sales"};
        QList<QVariantList> full;
        // Widens the seven given values to the query's ten columns: the group name is repeated,
        // the state is ONLINE and the log flag 0. A row with fewer than seven values would be read
        // past its end.
        for (const QVariantList& v : rows)
            full << QVariantList{v[0], v[1], name, v[2], v[3], v[4], v[5], "ONLINE", v[6], 0};
        // The window reads these columns by position, so their order must stay that of the file
        // query. Size, growth, maximum and used space are in pages.
        r.returns({column("name", "sysname"), column("physical_name", "nvarchar(260)"), column("fg", "sysname"),
                   column("size", "int"), column("growth", "int"), column("max_size", "int"),
                   column("used", "int"), column("state_desc", "nvarchar(60)"), column("pct", "bit"),
                   column("log", "int")},
                  std::vector<QVariantList>(full.begin(), full.end()));
    }
    TfrmTBS* OpenGroup(const QString& name, TOpenMode mode = omDefine)
    {
        // The cast gives null if nothing or another kind of window was opened, which is why the
        // tests assert the result before they use it.
        return qobject_cast<TfrmTBS*>(Open(ObjType::FileGroup, "sales", "", name, mode));
    }
    // Types into a cell as the in-place editor does.
    static void Type(TfrmTBS* w, Field f, int row, const QString& text)
    {
        // Goes through the edit path and not a plain cell assignment, so typing into the last row
        // also appends the next blank row.
        w->grdFile->SetEditText(w->Column(f), row, text);
    }
    // Row 0 is the header, so the first file is row 1.
    static QString CellOf(TfrmTBS* w, Field f, int row) { return w->grdFile->Cells(w->Column(f), row); }
};

// fg1 with two files: 10 MB half used growing by 10 %, 64 MB growing by 8 MB up to 100 MB.
void TwoFiles(FileGroupWindow& t)
{
    // The values are pages, 128 to the megabyte: 1280 is 10 MB with 640 (5 MB) used, 8192 is 64
    // MB, the growth of 1024 is 8 MB and the maximum of 12800 is 100 MB. With the percent flag
    // set, the 10 stays a percentage.
    t.Files("fg1", {{"fg1_1", "D:\\data\\fg1_1.ndf", 1280, 10, -1, 640, true},
                    {"fg1_2", "D:\\data\\fg1_2.ndf", 8192, 1024, 12800, 0, false}});
}

} // namespace

TEST_F(FileGroupWindow, NewFileGroupRunsTheExactAddStatements)
{
    // An empty name opens the window for a new group.
    TfrmTBS* w = OpenGroup("");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("FILEGROUP - 新規"));
    EXPECT_TRUE(w->IsNew());
    // There are no stored objects to list and no source to show until the group exists, so both
    // pages are hidden; after the run below the contents page is visible.
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabContents)));
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
    // The header and one blank row.
    EXPECT_EQ(w->grdFile->RowCount(), 2);
    w->txtName->setText("fg2");
    Type(w, Field::Name, 1, "fg2_1");
    EXPECT_EQ(w->grdFile->RowCount(), 3); // typing into the last row adds a blank row
    Type(w, Field::Path, 1, "D:\\data\\fg2_1.ndf");
    Type(w, Field::Size, 1, "8");
    Type(w, Field::Growth, 1, "10");
    Type(w, Field::Unit, 1, "%");
    EXPECT_TRUE(w->Modified());
    // The sizes serve the saved picture: the window sits in a frame inside the main window, and
    // both must be wide enough for the columns.
    main->resize(1400, 500);
    main->show();
    if (QWidget* f = w->parentWidget())
        f->resize(1340, 300);
    QCoreApplication::processEvents();
    saveGrab(w, "filegroup_new");

    // The script's "go" lines don't reach the session. They separate the statements, and the lines
    // of each are joined by LF.
    const QString addGroup = "ALTER DATABASE [sales]\n  ADD FILEGROUP [fg2]";
    const QString addFile = "ALTER DATABASE [sales]\n"
                            "  ADD FILE ( NAME = N'fg2_1', FILENAME = N'D:\\data\\fg2_1.ndf', SIZE = 8192KB, "
                            "FILEGROWTH = 10%)\n"
                            "   TO FILEGROUP [fg2]";
    session->fixture().exact(addGroup).affects(0);
    session->fixture().exact(addFile).affects(0);
    // The window reads the group again after creating it, so this answer has to be in place before
    // the run. 1024 pages are the 8 MB typed above.
    Files("fg2", {{"fg2_1", "D:\\data\\fg2_1.ndf", 1024, 10, -1, 0, true}});
    // Statements sent while the window opened lie before the mark and are left out of the
    // comparison.
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // The two statements run in the order of the script, and the reload follows in the chosen
    // database.
    EXPECT_EQ(Lines(StatementsFrom(mark)), Lines(QStringList({"use [sales]", addGroup, addFile, "use [sales]", FileSelect})));
    EXPECT_FALSE(w->IsNew());
    // From here on the window handles an existing group: a second run would compare with the
    // loaded files instead of creating the group again.
    EXPECT_EQ(w->windowTitle(), "FILEGROUP - sales.fg2 @ srv.master");
    EXPECT_TRUE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabContents)));
    // This 8 comes from the reloaded 1024 pages.
    EXPECT_EQ(CellOf(w, Field::Size, 1), "8");
}

TEST_F(FileGroupWindow, ExistingFileGroupShowsSizesAndAppliesOnlyTheChanges)
{
    // Opening the window loads the files at once, so the rows must be registered before it.
    TwoFiles(*this);
    TfrmTBS* w = OpenGroup("fg1");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "FILEGROUP - sales.fg1 @ srv.master");
    ASSERT_EQ(w->grdFile->RowCount(), 4); // header, two files, the blank row
    // In the column order of the group's grid, ending with used megabytes and the usage per mille:
    // 5 of 10 MB is 500.
    EXPECT_EQ(w->grdFile->Rows(1), QStringList({"fg1_1", "D:\\data\\fg1_1.ndf", "10", "10", "%", "UNLIMITED", "5.00", "500"}));
    EXPECT_EQ(w->grdFile->Rows(2), QStringList({"fg1_2", "D:\\data\\fg1_2.ndf", "64", "8", "MB", "100", "0.00", "0"}));
    EXPECT_EQ(w->grdFile->Rows(3), QStringList(8, QString()));
    // Filling the grid must not count as an edit, or closing an untouched window would look like a
    // change.
    EXPECT_FALSE(w->Modified());

    // Names and paths of loaded files are fixed; the settings are not.
    w->grdFile->SetRow(1);
    // Editing is an option of the whole grid, so it is set anew whenever the selection moves. Row
    // and column are therefore selected before the option is read.
    w->grdFile->SetCol(w->Column(Field::Name));
    EXPECT_FALSE(w->grdFile->GridOptions() & goEditing);
    w->grdFile->SetCol(w->Column(Field::Size));
    EXPECT_TRUE(w->grdFile->GridOptions() & goEditing);
    // The blank row is a new file, so its name may be typed.
    w->grdFile->SetRow(3);
    w->grdFile->SetCol(w->Column(Field::Name));
    EXPECT_TRUE(w->grdFile->GridOptions() & goEditing);

    // fg1_1: 64 MB growth; fg1_2: smaller, growth emptied; a third file in the blank row.
    Type(w, Field::Growth, 1, "64");
    Type(w, Field::Unit, 1, "MB");
    // 32 is below the loaded 64 MB, and a reduction writes no SIZE.
    Type(w, Field::Size, 2, "32");
    // An emptied growth is a change to no growth and must be written as 0KB, not left out.
    Type(w, Field::Growth, 2, "");
    Type(w, Field::Name, 3, "fg1_3");
    Type(w, Field::Path, 3, "D:\\data\\fg1_3.ndf");
    Type(w, Field::Size, 3, "8");
    Type(w, Field::Growth, 3, "10");
    Type(w, Field::Unit, 3, "%");
    // The header, two loaded files, the new one and the blank row that typing the new name
    // appended.
    EXPECT_EQ(w->grdFile->RowCount(), 5);
    // Added files come before changed ones, although the new file is in the last row. The maximum
    // is written along with the growth although it did not change: 100 MB is 102400KB.
    const QStringList ddl{
        "ALTER DATABASE [sales]\n"
        "  ADD FILE (NAME = N'fg1_3', FILENAME = N'D:\\data\\fg1_3.ndf', SIZE = 8192KB, FILEGROWTH = 10%)\n"
        "   TO FILEGROUP [fg1]",
        "ALTER DATABASE [sales]\nMODIFY FILE (NAME = N'fg1_1', MAXSIZE = UNLIMITED, FILEGROWTH = 65536KB)",
        "ALTER DATABASE [sales]\nMODIFY FILE (NAME = N'fg1_2', MAXSIZE = 102400KB, FILEGROWTH = 0KB)",
    };
    for (const QString& s : ddl)
        session->fixture().exact(s).affects(0);
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // The three statements run between one change to the database and the reload.
    EXPECT_EQ(Lines(StatementsFrom(mark)), Lines(QStringList({"use [sales]"}) + ddl + QStringList({"use [sales]", FileSelect})));
    // The fixture still answers with the two original files, so the grid now holds those values
    // again and they are the new basis for comparison.
    EXPECT_FALSE(w->Modified());

    // Unchanged: nothing is sent.
    boxes.clear();
    // The reload put back the saved state, so this run finds no difference between grid and saved
    // rows.
    const qsizetype again = Mark();
    w->Compile();
    // An entry in `boxes` is the box's flags, a colon and the text; 48 is MB_OK with
    // MB_ICONWARNING.
    EXPECT_EQ(boxes, QStringList({"48:" + QString::fromUtf8("変更箇所が見つかりませんでした。")}));
    // No ALTER DATABASE goes out, but the files are read again even when there was nothing to
    // change.
    EXPECT_EQ(Lines(StatementsFrom(again)), Lines(QStringList({"use [sales]", FileSelect})));
}

TEST_F(FileGroupWindow, OpenTransactionIsCommittedBeforeTheRunAndRestartedAfter)
{
    // The options are global to the program, so the old value is kept and put back right after the
    // run, ahead of the checks.
    const bool savedAutoTran = qvOption.AutoTran;
    qvOption.AutoTran = true;
    TwoFiles(*this);
    TfrmTBS* w = OpenGroup("fg1");
    ASSERT_TRUE(w);
    // The transaction has to be opened on the window's own connection, since that is the one the
    // run uses.
    qv::db::Connection* link = w->Session()->dmSQLServer->Connection;
    link->StartTransaction();
    ASSERT_TRUE(link->InTransaction());
    // 20 MB is above the loaded 10, so SIZE = 20480KB appears, with the unchanged maximum and
    // growth beside it.
    Type(w, Field::Size, 1, "20");
    const QString modify =
        "ALTER DATABASE [sales]\nMODIFY FILE (NAME = N'fg1_1', SIZE = 20480KB, MAXSIZE = UNLIMITED, FILEGROWTH = 10%)";
    session->fixture().exact(modify).affects(0);
    // Counts the events so far, so that opening the window and starting the transaction are not
    // part of the comparison below.
    const qsizetype events = session->events().size();
    w->Compile();
    qvOption.AutoTran = savedAutoTran;
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(session->statements().contains(modify));
    // SQL Server refuses ALTER DATABASE inside a multi-statement transaction, so the commit must
    // come first.
    EXPECT_EQ(watch->alterInTransaction, QList<bool>({false})); // committed before the run
    // The order matters: commit the user's work, run in autocommit mode, then open a new
    // transaction so that the user finds the connection as it was left.
    EXPECT_EQ(session->events().mid(events), QStringList({"Commit", "AutoCommit", "StartTransaction"}));
    EXPECT_TRUE(link->InTransaction());
}

TEST_F(FileGroupWindow, ValidationWarnsAndBlankGroupAsks)
{
    TfrmTBS* w = OpenGroup("");
    ASSERT_TRUE(w);
    w->txtName->setText("fg2");
    // A path without a name makes the row incomplete, not blank, so it is reported and not
    // skipped.
    Type(w, Field::Path, 1, "D:\\data\\x.ndf");
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_EQ(boxes, QStringList({"48:" + QString::fromUtf8("データファイル名を指定して下さい。")}));
    // The warning also moves the selection to the cell to be filled in.
    EXPECT_EQ(w->grdFile->Col(), w->Column(Field::Name));
    EXPECT_EQ(w->grdFile->Row(), 1);
    Type(w, Field::Name, 1, "x");
    Type(w, Field::Path, 1, "");
    boxes.clear();
    w->Compile();
    EXPECT_EQ(boxes, QStringList({"48:" + QString::fromUtf8("ファイルパスを指定して下さい。")}));
    // Validation comes before any statement, so a rejected input doesn't even change the database.
    EXPECT_EQ(Mark(), mark);

    // Only blank rows: the question; No creates nothing, Yes only the file group.
    Type(w, Field::Name, 1, "");
    boxes.clear();
    // Queues a single No. The next Compile finds the queue empty and goes on as after a Yes.
    answers = {IDNO};
    w->Compile();
    const QString question = QString::number(MB_YESNO | MB_ICONQUESTION) + ":" +
                             QString::fromUtf8("データファイルの入力がありません。\r\nファイルグループを新規作成しますか？");
    EXPECT_EQ(boxes, QStringList({question}));
    EXPECT_EQ(Mark(), mark);
    session->fixture().exact("ALTER DATABASE [sales]\n  ADD FILEGROUP [fg2]").affects(0);
    // The new group is read back with no files; without this rule the reload would have no answer.
    Files("fg2", {});
    w->Compile();
    // Just the first two statements are compared; the reload comes after them.
    EXPECT_EQ(Lines(StatementsFrom(mark).mid(0, 2)), Lines(QStringList({"use [sales]", "ALTER DATABASE [sales]\n  ADD FILEGROUP [fg2]"})));
    EXPECT_FALSE(w->IsNew());
}

TEST_F(FileGroupWindow, FolderOnTheServerIsTypedAndNamesTheFile)
{
    TwoFiles(*this);
    TfrmTBS* w = OpenGroup("fg1");
    ASSERT_TRUE(w);
    // The server's own folder is offered first, because the path must exist on the server and not
    // on this machine. The result has one unnamed column, so it is read by position.
    session->fixture().exact(InstallFolderSql()).returns({column("", "nvarchar(512)")}, {{"C:\\MSSQL"}});
    QString proposed;
    // Takes the place of the dialog: it receives the proposed folder and returns the chosen one,
    // or nullopt for Cancel.
    TfrmTBS::FolderHook = [&](QWidget*, const QString& folder) -> std::optional<QString> {
        proposed = folder;
        return QStringLiteral("E:\\data");
    };
    // The name goes in first because the path is built from it; without a name the cell would get
    // the bare folder.
    Type(w, Field::Name, 3, "fg1_3");
    // The button works on the selected cell, so row and column are set before the click.
    w->grdFile->SetRow(3);
    w->grdFile->SetCol(w->Column(Field::Path));
    w->grdFileEditButtonClick();
    EXPECT_EQ(proposed, "C:\\MSSQL");
    // Folder, backslash, the name in the same row and .ndf.
    EXPECT_EQ(CellOf(w, Field::Path, 3), "E:\\data\\fg1_3.ndf");
    // The dialog says why the folder is typed rather than browsed.
    const std::unique_ptr<QDialog> dlg = TfrmTBS::FolderDialog(w, "C:\\MSSQL");
    dlg->adjustSize();
    saveGrab(dlg.get(), "filegroup_folder");
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("ファイル作成先を選択して下さい。"));
    // Cancelled: the cell stays.
    TfrmTBS::FolderHook = [](QWidget*, const QString&) -> std::optional<QString> { return std::nullopt; };
    w->grdFileEditButtonClick();
    EXPECT_EQ(CellOf(w, Field::Path, 3), "E:\\data\\fg1_3.ndf");
}

TEST_F(FileGroupWindow, DeleteRemovesTheFilesAndOnRequestTheGroup)
{
    TwoFiles(*this);
    // The window closes and deletes itself after the removal; QPointer becomes null then, where a
    // plain pointer would dangle.
    QPointer<TfrmTBS> w = OpenGroup("fg1");
    ASSERT_TRUE(w);
    // The change to master is part of the first statement. The other removals follow in the same
    // session and need none.
    const QString files = "use [master]\nalter database [sales] remove file [fg1_1]";
    session->fixture().exact(files).affects(0);
    session->fixture().exact("alter database [sales] remove file [fg1_2]").affects(0);
    // The group comes last because SQL Server removes a file group only when it has no files left.
    session->fixture().exact("alter database [sales] remove filegroup [fg1]").affects(0);
    // Ticks the check box, which asks for the group to be removed along with its files.
    checkAnswers = {true};
    w->Session()->dmSQLServer->Connection->StartTransaction(); // committed before the removal
    const qsizetype mark = Mark();
    w->actDelete->trigger();
    // Deferred deletes are handled by an event loop, and none runs here, so they are carried out
    // explicitly; otherwise the pointer would still be set below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(checkBoxes, QStringList({QString::fromUtf8("オブジェクトを削除しますか？")}));
    EXPECT_EQ(Lines(StatementsFrom(mark)), Lines(QStringList({files, "alter database [sales] remove file [fg1_2]",
                                                 "alter database [sales] remove filegroup [fg1]"})));
    EXPECT_EQ(boxes.last(), QString::number(MB_OK | MB_ICONINFORMATION) + ":" + QString::fromUtf8("オブジェクトが削除されました。"));
    EXPECT_FALSE(w);
    // Three removals, each outside a transaction.
    EXPECT_EQ(watch->alterInTransaction, QList<bool>({false, false, false}));
}

namespace {

// Built for version 15 with the database bracketed in its first line.
const QString ContentsSelect = ContentsSql(15, "sales", false);

// A heap table, a table with a primary key, a nonclustered index and a unique constraint,
// whose index is listed as an index and as a key.
void Contents(FileGroupWindow& t)
{
    // The first line, "use [sales]", is cut off because the select arrives as a statement of its
    // own; SetUp already has a rule for the use statement.
    FixtureRule& r = t.session->fixture().exact(Sent(ContentsSelect.mid(ContentsSelect.indexOf('\n') + 1)));
    // One value for each of the four joined selects.
    r.params = QVariantList{"fg1", "fg1", "fg1", "fg1"};
    // Kind, description, name, schema and parent, in the order ContentFromRecord takes them.
    // Tables have a null parent, which shows as an empty text.
    r.returns({column("OBJECT_TYPE", "nvarchar(2)"), column("OBJECT_TYPE_DESC", "nvarchar(60)"),
               column("OBJECT_NAME", "sysname"), column("SCHEMA_NAME", "sysname"),
               column("PARENT_OBJECT_NAME", "nvarchar(30)")},
              {{"U ", "USER_TABLE", "Heap", "dbo", QVariant()},
               {"U ", "USER_TABLE", "Orders", "dbo", QVariant()},
               {"IX", "USER_TABLE", "IX_Orders_Date", "dbo", "Orders"},
               {"IX", "USER_TABLE", "UQ_Orders_No", "dbo", "Orders"},
               {"PK", "USER_TABLE", "PK_Orders", "dbo", "Orders"},
               {"PK", "USER_TABLE", "UQ_Orders_No", "dbo", "Orders"}});
}

QStringList Listed(TfrmTBS* w)
{
    QStringList l;
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = w->lstObject->topLevelItem(i);
        // Name, schema, type and parent, joined so that a whole row compares as one string.
        l << it->text(0) + "|" + it->text(1) + "|" + it->text(2) + "|" + it->text(3);
    }
    return l;
}

// Selects the items with these captions, and only those.
void Select(TfrmTBS* w, const QStringList& names)
{
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = w->lstObject->topLevelItem(i);
        // Sets the state of each item in both directions, so an earlier selection is cleared. A
        // name listed twice, as UQ_Orders_No is, selects both rows.
        it->setSelected(names.contains(it->text(0)));
    }
}

} // namespace

TEST_F(FileGroupWindow, StoredObjectsListsIndexesAndKeys)
{
    TwoFiles(*this);
    Contents(*this);
    TfrmTBS* w = OpenGroup("fg1", omCross); // the page of its own
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Lines(session->statements());
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabContents);
    // The list is ordered by name and not by the order of the records: Orders came second and is
    // now third. The unique constraint appears twice, once for each way of dropping it.
    EXPECT_EQ(Listed(w), QStringList({"Heap|dbo|TABLE|", "IX_Orders_Date|dbo|INDEX|Orders", "Orders|dbo|TABLE|",
                                      "PK_Orders|dbo|CONSTRAINT|Orders", "UQ_Orders_No|dbo|INDEX|Orders",
                                      "UQ_Orders_No|dbo|CONSTRAINT|Orders"}));
    EXPECT_EQ(w->lstObject->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 45);
    saveGrab(w, "filegroup_contents");

    // Open: each selected object in its own window, in the window's database; then deselected.
    QList<OpenRequest> seen;
    // The table of factories is shared by the program. It is copied here and put back right after
    // the click, since the replacements refer to the local list `seen` and must not outlive it.
    const auto saved = WindowFactories();
    for (const char* kind : {"TfrmTable", "TfrmIndex", "TfrmConst"})
        WindowFactories()[kind] = [&](TfrmObject*, const OpenRequest& r) -> QWidget* {
            seen << r;
            return new QWidget;
        };
    const qsizetype before = main->MDIChildren().size();
    // One item of each type, so each of the three replaced factories is used once.
    Select(w, {"Heap", "IX_Orders_Date", "PK_Orders"});
    w->popOpenClick();
    WindowFactories() = saved;
    EXPECT_EQ(main->MDIChildren().size(), before + 3);
    ASSERT_EQ(seen.size(), 3);
    // The requests come in the order of the list. An index also needs its table, which travels in
    // tableName.
    EXPECT_EQ(seen[1].name, "IX_Orders_Date");
    EXPECT_EQ(seen[1].tableName, "Orders");
    EXPECT_EQ(seen[2].window, "TfrmConst");
    EXPECT_TRUE(w->lstObject->selectedItems().isEmpty());
}

TEST_F(FileGroupWindow, StoredObjectsDropBracketedAndReportFailures)
{
    TwoFiles(*this);
    Contents(*this);
    TfrmTBS* w = OpenGroup("fg1", omCross);
    ASSERT_TRUE(w);
    // A table and a key in one go.
    session->fixture().exact("use [sales]\nDROP TABLE [dbo].[Heap]").affects(0);
    session->fixture().exact("use [sales]\nALTER TABLE [dbo].[Orders] DROP CONSTRAINT [PK_Orders]").affects(0);
    Select(w, {"Heap", "PK_Orders"});
    qsizetype mark = Mark();
    w->popDelClick();
    EXPECT_EQ(Lines(StatementsFrom(mark)), Lines(QStringList({"use [sales]\nDROP TABLE [dbo].[Heap]",
                                                 "use [sales]\nALTER TABLE [dbo].[Orders] DROP CONSTRAINT [PK_Orders]"})));
    EXPECT_EQ(boxes.last(), QString::number(MB_OK | MB_ICONINFORMATION) + ":" + QString::fromUtf8("オブジェクトが削除されました。"));
    // Two of the six items are gone from the list.
    EXPECT_EQ(Listed(w).size(), 4);

    // One item whose drop fails: the error shows, the item stays, no "deleted" box.
    session->fixture().exact("use [sales]\nDROP TABLE [dbo].[Orders]").fails("Could not drop object 'dbo.Orders'");
    Select(w, {"Orders"});
    // The box from the successful drop above must go, or the check for no box would fail.
    boxes.clear();
    w->popDelClick();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("Could not drop object")) << errors.first().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(Listed(w).contains("Orders|dbo|TABLE|"));

    // Several with errors ignored: what still fails after the passes is reported as not
    // deleted (here the table, and the unique constraint listed as index and as key).
    session->fixture().exact("use [sales]\nDROP INDEX [IX_Orders_Date] ON [dbo].[Orders]").affects(0);
    // The index behind a unique constraint can't be dropped directly, only through the constraint,
    // and that drop is made to fail as well.
    session->fixture().exact("use [sales]\nDROP INDEX [UQ_Orders_No] ON [dbo].[Orders]").fails("in use by constraint");
    session->fixture()
        .exact("use [sales]\nALTER TABLE [dbo].[Orders] DROP CONSTRAINT [UQ_Orders_No]")
        .fails("referenced by a foreign key");
    // Three names select four items, because the unique constraint is listed as an index and as a
    // key.
    Select(w, {"Orders", "IX_Orders_Date", "UQ_Orders_No"});
    // Ticks the box that ignores errors, so failures are collected while the remaining drops go
    // on.
    checkAnswers = {true};
    errors.clear();
    w->popDelClick();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // One box sums up what is left, with the server's reasons, instead of one message per failure.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QString::fromUtf8("削除できませんでした"))) << boxes.first().toStdString();
    // The index was dropped, but the plain success text would mislead while three items remain.
    EXPECT_FALSE(boxes.first().contains(QString::fromUtf8("オブジェクトが削除されました。")));
    EXPECT_TRUE(boxes.first().contains("referenced by a foreign key"));
    // Just the index that could be dropped has left the list.
    EXPECT_EQ(Listed(w), QStringList({"Orders|dbo|TABLE|", "UQ_Orders_No|dbo|INDEX|Orders",
                                      "UQ_Orders_No|dbo|CONSTRAINT|Orders"}));
    // Ticking the box sets this global option, which would otherwise carry over to later tests.
    qvOption.DelErr = false;
}

TEST_F(FileGroupWindow, UsageIsDrawnAsABar)
{
    TwoFiles(*this);
    TfrmTBS* w = OpenGroup("fg1");
    ASSERT_TRUE(w);
    main->resize(1400, 500);
    main->show(); // as on screen: an in-place editor the grid hides is hidden then
    if (QWidget* f = w->parentWidget())
        f->resize(1340, 360);
    w->resize(1300, 320);
    // Layout and painting happen here; the pixels read below depend on the final column widths.
    QCoreApplication::processEvents();
    saveGrab(w, "filegroup_define");
    const QImage img = w->grdFile->viewport()->grab().toImage();
    // Finds the left edge of the usage column by adding up the columns before it, each followed by
    // a grid line of one pixel.
    int left = 0;
    for (int c = 0; c < w->Column(Field::Usage); ++c)
        left += w->grdFile->ColWidths(c) + 1;
    const int width = w->grdFile->ColWidths(w->Column(Field::Usage));
    // The same for the rows: the header is the one row above the first file.
    int top = 0;
    for (int r = 0; r < 1; ++r)
        top += w->grdFile->RowHeights(r) + 1;
    const int mid = top + w->grdFile->RowHeights(1) / 2;
    // 500 per mille: blue up to the middle, silver beyond.
    EXPECT_EQ(img.pixelColor(left + width / 4, mid), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(left + width * 3 / 4, mid), QColor(192, 192, 192));
    // The second file is empty: silver only.
    const int mid2 = mid + w->grdFile->RowHeights(1) + 1;
    EXPECT_EQ(img.pixelColor(left + width / 4, mid2), QColor(192, 192, 192));

    // The source page shows the create script.
    w->pagObject->setCurrentWidget(w->tabSource);
    QCoreApplication::processEvents();
    saveGrab(w, "filegroup_source");
    // The first batch is enough to show that the page is filled; the files' statements follow it.
    EXPECT_EQ(w->SourceLines().mid(0, 3), QStringList({"ALTER DATABASE [sales]", "  ADD FILEGROUP [fg1]", "go"}));
}

TEST_F(FileGroupWindow, ScriptRoutineWritesCreateAndDrop)
{
    TwoFiles(*this);
    // The routines are found by the number of the object kind: 69 is run below for a file group,
    // and 71 is the kind of a single file.
    ASSERT_TRUE(DefinitionScripts().contains(69));
    ASSERT_TRUE(DefinitionScripts().contains(71));
    // These script options are global, so both are set here and not taken as they happen to be.
    ScriptOption.Database = qmAlways;
    ScriptOption.Drop = false;
    DefineScriptRequest r;
    r.objectType = ObjType::FileGroup;
    r.database = "sales";
    r.name = "fg1";
    QBuffer memory;
    memory.open(QIODevice::WriteOnly);
    // The routine leaves by EAbort even when it has written its text, so the exception is expected
    // and the buffer is read afterwards.
    EXPECT_THROW(DefinitionScripts().value(69)(conn, r, memory), EAbort);
    // The buffer holds UTF-16, two bytes to a unit, so the length is half the number of bytes.
    const QString create = QString::fromUtf16(reinterpret_cast<const char16_t*>(memory.data().constData()),
                                              memory.data().size() / 2);
    // The text ends its lines with CR LF. The first file has no MAXSIZE because it is unlimited;
    // the second has 100 * 1024 = 102400KB and grows by 8192KB.
    EXPECT_EQ(create.toStdString(),
              QString("ALTER DATABASE [sales]\r\n  ADD FILEGROUP [fg1]\r\ngo\r\n"
                      "ALTER DATABASE [sales]\r\n  ADD FILE ( NAME = N'fg1_1', FILENAME = N'D:\\data\\fg1_1.ndf', "
                      "SIZE = 10240KB, FILEGROWTH = 10%)\r\n   TO FILEGROUP [fg1]\r\ngo\r\n"
                      "ALTER DATABASE [sales]\r\n  ADD FILE ( NAME = N'fg1_2', FILENAME = N'D:\\data\\fg1_2.ndf', "
                      "SIZE = 65536KB, MAXSIZE = 102400KB, FILEGROWTH = 8192KB)\r\n   TO FILEGROUP [fg1]\r\ngo\r\n")
                  .toStdString());

    // The drop script asks the server for the group's file names, with the database set in the
    // same statement.
    session->fixture()
        .exact("use [sales]\nselect name from sysfiles where groupid = filegroup_id(N'fg1')")
        .returns({column("name", "sysname")}, {{"fg1_1"}, {"fg1_2"}});
    // With this set, the same routine writes the removals in place of the create script, not in
    // addition to it.
    ScriptOption.Drop = true;
    QBuffer drop;
    drop.open(QIODevice::WriteOnly);
    EXPECT_THROW(DefinitionScripts().value(69)(conn, r, drop), EAbort);
    const QString dropText = QString::fromUtf16(reinterpret_cast<const char16_t*>(drop.data().constData()),
                                                drop.data().size() / 2);
    EXPECT_EQ(dropText.toStdString(),
              QString("use [master]\r\ngo\r\nALTER DATABASE [sales] REMOVE FILE [fg1_1]\r\ngo\r\n"
                      "ALTER DATABASE [sales] REMOVE FILE [fg1_2]\r\ngo\r\n"
                      "ALTER DATABASE [sales] REMOVE FILEGROUP [fg1]\r\ngo\r\n")
                  .toStdString());
}

TEST_F(FileGroupWindow, FileWindowShowsOneFileAndModifiesIt)
{
    // The file's query takes the file name first and the database second.
    FixtureRule& r = session->fixture().exact(Sent(FileSql(15, FileKind)));
    r.params = QVariantList{"sales_log", "sales"};
    // 128 pages are 1 MB with 64 pages, 0.50 MB, in use. The maximum of 268435456 pages is 2097152
    // MB, the 2 TB limit of a log file. A log belongs to no file group, hence the null.
    r.returns({column("name", "sysname"), column("physical_name", "nvarchar(260)"), column("fg", "sysname"),
               column("size", "int"), column("growth", "int"), column("max_size", "int"), column("used", "int"),
               column("state_desc", "nvarchar(60)"), column("pct", "bit"), column("log", "int")},
              {{"sales_log", "L:\\sales_log.ldf", QVariant(), 128, 10, 268435456, 64, "ONLINE", true, 1}});
    // The storage window opens a file's window with the kind 71.
    auto* w = new TfrmTBS(conn, "sales", "sales_log", 71, omDefine);
    main->AddChildWindow(w);
    EXPECT_EQ(w->windowTitle(), "FILE - sales.sales_log @ srv.master");
    // The contents page is removed here, not just hidden as for a new group, since a single file
    // lists no objects.
    EXPECT_EQ(w->pagObject->indexOf(w->tabContents), -1);
    // The header and the file: there is no blank row, so a second file can't be added.
    ASSERT_EQ(w->grdFile->RowCount(), 2); // exactly one file
    EXPECT_EQ(w->grdFile->Rows(1), QStringList({"L:\\sales_log.ldf", QString::fromUtf8("ログ"), "", "1", "10", "%",
                                                "2097152", "0.50", "500"}));
    // The log file's file group cannot be edited; its size can.
    w->grdFile->SetRow(1);
    // The file group depends on the row's type as well as on the column, so it is the cell to
    // check for a log.
    w->grdFile->SetCol(w->Column(Field::FileGroup));
    EXPECT_FALSE(w->grdFile->GridOptions() & goEditing);
    w->grdFile->SetCol(w->Column(Field::Size));
    EXPECT_TRUE(w->grdFile->GridOptions() & goEditing);
    // Sizes are whole numbers: the editor refuses ".".
    w->grdFile->SetEditorMode(true);
    QLineEdit* editor = w->grdFile->InplaceEditor();
    ASSERT_TRUE(editor);
    editor->setText("");
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, ".");
    QKeyEvent two(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
    // The digit is sent too, to show that keys do reach the editor; otherwise an empty text would
    // prove nothing about the point.
    QCoreApplication::sendEvent(editor, &two);
    QCoreApplication::sendEvent(editor, &dot);
    EXPECT_EQ(editor->text(), "2");
    // Closes the editor before the cell is set directly, so that the two don't write to the same
    // cell.
    w->grdFile->SetEditorMode(false);

    // A log file's 2 TB maximum writes no MAXSIZE.
    Type(w, Field::Size, 1, "2");
    const QString modify = "ALTER DATABASE [sales]\nMODIFY FILE (NAME = N'sales_log', SIZE = 2048KB, FILEGROWTH = 10%)";
    session->fixture().exact(modify).affects(0);
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Lines(StatementsFrom(mark).mid(0, 2)), Lines(QStringList({"use [sales]", modify})));
}

TEST_F(FileGroupWindow, DroppingDownTheDatabasesClearsTheName)
{
    TfrmTBS* w = OpenGroup("");
    ASSERT_TRUE(w);
    w->txtName->setText("fg2");
    // Calls the handler directly, so the list is filled and the name cleared without a popup on
    // the screen.
    w->cmbDatabase->OnDropDown();
    EXPECT_TRUE(w->txtName->text().isEmpty());
    // The three databases come from the answers of the shared set-up.
    EXPECT_EQ(w->cmbDatabase->count(), 3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// The file group and the file window keep their column widths under one key: each gets back
// only the widths its own kind saved, so that a file's path never lands in a name column's width.
TEST_F(FileGroupWindow, ColumnWidthsComeBackOnlyToTheKindThatSavedThem)
{
    // Closes the window as the user does and then lets the deferred delete run, so that it is gone
    // before the next one opens and reads the stored widths.
    const auto closeWindow = [](TfrmTBS* w) {
        w->actExit->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    TfrmTBS* group = OpenGroup("");
    ASSERT_TRUE(group);
    // A width that differs from the default, so that finding it again means it was stored.
    group->grdFile->SetColWidths(0, 77); // the name column
    closeWindow(group);
    group = OpenGroup("");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->grdFile->ColWidths(0), 77);
    closeWindow(group);

    auto* file = new TfrmTBS(conn, "sales", "", filegroup::FileKind, omDefine);
    main->AddChildWindow(file);
    // Column 0 is the path here and the name in the group's window. That is the clash: by position
    // alone the path would get the stored 77.
    EXPECT_EQ(file->Column(Field::Path), 0);
    EXPECT_EQ(file->grdFile->ColWidths(0), filegroup::DefaultWidth(Field::Path));
    closeWindow(file);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}
