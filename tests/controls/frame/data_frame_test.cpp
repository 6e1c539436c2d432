// The data frame over queries of the scripted session, owned by fake windows.
#include "services/options.h"
#include "services/textfiles.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "controls/string_editor.h"
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "support/test_env.h"
#include "editor/view/editor.h"
#include <QCheckBox>
#include <QPushButton>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

// Stands in for the window that hosts a data frame; the frame learns the window's kind through
// FrameOwnerType().
class FakeOwner : public TfraDataOwner {
public:
    explicit FakeOwner(FrameOwnerKind k) : kind(k) {}
    FrameOwnerKind FrameOwnerType() const override { return kind; }
    // Public and mutable so that the fixture can reuse one owner for frames of different kinds.
    FrameOwnerKind kind;
};

// Builds a result column that traces back to column `name` of dbo.T. The bare column() helper
// serves for results without a base table, such as "select 1 as a", which the frame treats as
// read-only.
ColumnDesc tableColumn(const QString& name, const QString& type, bool nullable = true)
{
    ColumnDesc c = column(name, type, nullable);
    c.baseSchema = "dbo";
    c.baseTable = "T";
    c.baseColumn = name;
    return c;
}

// Gives each test a scripted session, an open connection and a fake owner; the test builds the
// frame itself. The session is shared with the connection, so a test can script answers and read
// back what the frame sent. The frame keeps pointers to `owner` and `conn`, so both are declared
// before it and outlive it.
struct FrameTest : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    FakeOwner owner{FrameOwnerKind::Other};
    std::unique_ptr<TfraData> frame;
    QStringList messages;
    // Copied while the fixture is being constructed, before SetUp changes the global options, so
    // TearDown can put back the untouched values.
    TqvOption savedOption = qvOption;

    void SetUp() override
    {
        // The trailing slash matters: the tests append file names directly to TempDir.
        qvOption.TempDir = qvtest::testHome() + "/work/";
        qvOption.AutoTran = false;
        qvOption.UpdateMode = false;
        conn.SetDriver(session);
        conn.Open();
        // Collects message texts instead of showing them. The lambda captures the fixture, so the
        // hook must not outlive the test; TearDown clears it.
        TfraData::MessageHook() = [this](const QString& text, TfraData::MessageKind) { messages << text; };
        // Answers yes to every confirmation, so a deletion runs without anyone at the screen.
        TfraData::ConfirmHook() = [](const QString&) { return true; };
    }
    void TearDown() override
    {
        // The frame goes first, while the hooks, the test options and the connection it uses still
        // exist.
        frame.reset();
        TfraData::MessageHook() = nullptr;
        TfraData::ConfirmHook() = nullptr;
        qvOption = savedOption;
    }
    // The owner's kind has to be set before the frame is constructed. Options read at
    // construction, such as UpdateMode, must also be set before this call. On a second call the
    // new frame is built before the assignment destroys the old one.
    void makeFrame(FrameOwnerKind kind)
    {
        owner.kind = kind;
        frame = std::make_unique<TfraData>(&owner);
        frame->resize(640, 300);
        frame->SetConnection(&conn);
    }
    // Runs the three steps in the order the frame needs: text, preparation, opening. Repeating
    // only Prepare and Open runs the same text again.
    void openFrame(const QString& sql)
    {
        frame->SetSQL(sql);
        frame->Prepare();
        frame->Open();
    }
    // With nothing recorded the index is -1, and value() then yields an empty string instead of
    // failing.
    QString lastStatement() const { return session->statements().value(session->statements().size() - 1); }
};

} // namespace

// Sorting is pure text work: trailing blanks and semicolons are cut and the column number is
// appended on a new line. The search for an existing "order by" ignores case but does not parse
// SQL, so a match inside a subquery or a string literal also leaves the statement as it is. An
// empty sort adds nothing.
TEST(DataFrameLogic, SortedStatement)
{
    // `sort` is a column position as text, counted from 1, not a column name.
    struct Case { const char* sql; const char* sort; bool desc; const char* expected; };
    const Case cases[] = {
        {"select a, b from t ;; ", "2", false, "select a, b from t\r\n ORDER BY 2"},
        {"select a from t", "1", true, "select a from t\r\n ORDER BY 1 DESC"},
        {"select a from t;\r\n\t ", "1", false, "select a from t\r\n ORDER BY 1"},
        {"select a from t order by a", "1", false, "select a from t order by a"},
        {"select a from (select top 1 a from t Order By a) x", "1", false, "select a from (select top 1 a from t Order By a) x"},
        {"select 'order by' from t", "1", false, "select 'order by' from t"},
        {"select a from t order  by a", "1", false, "select a from t order  by a\r\n ORDER BY 1"},
        {"select a from t", "", false, "select a from t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortedStatement(c.sql, c.sort, c.desc), QString::fromUtf8(c.expected)) << c.sql;
}

TEST(DataFrameLogic, AggregateTextsAndCellTexts)
{
    // The inner statement loses its outer blanks and final semicolon before it is wrapped as a
    // subquery, where a semicolon would be a syntax error.
    EXPECT_EQ(AggregateStatement(AggregateKind::Sum, "x", "  select x from t ; "), "select sum([x]) from (select x from t\r\n) as dummy");
    // A closing bracket inside a name is doubled, so a]b is quoted as [a]]b] and the name does not
    // end early.
    EXPECT_EQ(AggregateStatement(AggregateKind::Count, "a]b", "select 1"), "select count([a]]b]) from (select 1\r\n) as dummy");
    EXPECT_EQ(AggregateStatement(AggregateKind::Min, "m", "q"), "select min([m]) from (q\r\n) as dummy");
    // a line comment at the end of the statement leaves the closing parenthesis alone
    EXPECT_EQ(AggregateStatement(AggregateKind::Max, "m", "select m from t -- newest"),
              "select max([m]) from (select m from t -- newest\r\n) as dummy");
    EXPECT_EQ(AggregateMessage(AggregateKind::Average, "x", "2.5"), QStringLiteral("[x]列の平均 = 2.5"));
    // Only a text that begins with the point gets a leading zero; with a minus sign in front it
    // stays unchanged.
    EXPECT_EQ(NumberCellText(".5"), "0.5");
    EXPECT_EQ(NumberCellText("-.5"), "-.5");
    // The calendar works in whole seconds, so its start text drops the fraction.
    EXPECT_EQ(CalendarStartText("2024-01-31 10:20:30.123"), "2024/01/31 10:20:30");
    // the milliseconds survive a date change
    EXPECT_EQ(CalendarCellText("2024-01-31 10:20:30.123", QDateTime(QDate(2024, 2, 1), QTime(10, 20, 30)), "yyyy/MM/dd", "HH:mm:ss"),
              "2024/02/01 10:20:30.123");
    // An empty cell has no fraction to carry over, so the result ends at the seconds.
    EXPECT_EQ(CalendarCellText("", QDateTime(QDate(2024, 2, 1), QTime(0, 0)), "yyyy/MM/dd", "HH:mm:ss"), "2024/02/01 00:00:00");
}

// Follows the sort state through repeated title clicks: the first sorts ascending, the next on the
// same column descending, the third ascending again. Each click sends a new statement, which is
// what the test compares.
TEST_F(FrameTest, TitleClicksSortAscendingDescendingAndLeaveOrderByAlone)
{
    makeFrame(FrameOwnerKind::Other);
    // The open pattern answers the plain statement as well as both sorted forms of it.
    session->fixture().pattern("select a, b from t.*").returns({column("a", "int"), column("b", "nvarchar(10)")}, {{1, "x"}, {2, "y"}});
    session->fixture().pattern("select a from t order by a.*").returns({column("a", "int")}, {{1}});
    openFrame("select a, b from t ;; ");
    EXPECT_EQ(lastStatement(), "select a, b from t ;;"); // unsorted: as written

    // Column indexes count from 0 but ORDER BY positions from 1, so a click on index 1 sorts by 2.
    frame->TitleClick(1);
    // The session records a bare line feed where SortedStatement produces CR LF, so expected texts
    // and fixtures for sent statements use \n.
    EXPECT_EQ(lastStatement(), "select a, b from t\n ORDER BY 2");
    frame->TitleClick(1);
    EXPECT_EQ(lastStatement(), "select a, b from t\n ORDER BY 2 DESC");
    frame->TitleClick(1);
    EXPECT_EQ(lastStatement(), "select a, b from t\n ORDER BY 2");
    EXPECT_EQ(frame->Sort(), "2");

    // New SQL text drops the sort, since a position from the old result could mean another column
    // in the new one.
    frame->SetSQL("select a from t order by a");
    EXPECT_TRUE(frame->Sort().isEmpty());
    frame->Prepare();
    frame->Open();
    // The statement already has its own order, so the click sends it again unchanged and without a
    // warning.
    frame->TitleClick(0);
    EXPECT_EQ(lastStatement(), "select a from t order by a");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FrameTest, FailedSortWarnsAndReopensUnsorted)
{
    makeFrame(FrameOwnerKind::Other);
    // Only the sorted text fails. The plain text has its own answer, so the frame can fall back to
    // it after the error.
    session->fixture().exact("select n from t\n ORDER BY 1").fails("The text data type cannot be sorted");
    session->fixture().exact("select n from t").returns({column("n", "ntext")}, {{"a"}});
    openFrame("select n from t");
    frame->TitleClick(0);
    // Stops here when the count is wrong, because the next checks index into the list.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("ORDER BY 句では使用できません"));
    EXPECT_TRUE(messages[0].contains("The text data type cannot be sorted")) << messages[0].toStdString();
    // The failed sort must be forgotten, or the next opening would fail in the same way.
    EXPECT_TRUE(frame->Sort().isEmpty());
    EXPECT_TRUE(frame->qryData->Active());
    EXPECT_EQ(lastStatement(), "select n from t");
}

// Goes through a full cycle of the width file: opening the query applies stored widths to both
// grids, closing it writes the current ones back.
TEST_F(FrameTest, ColumnWidthsPerTableFile)
{
    makeFrame(FrameOwnerKind::TableWindow);
    // Database and table name form the file name, here S.D.dbo.T.ini, so both are set before the
    // query opens.
    frame->SetDBName("S.D");
    frame->SetTableName("dbo.T");
    const QString file = qvOption.TempDir + "S.D.dbo.T.ini";
    // A file left by an earlier run would bring in widths this test did not write.
    QFile::remove(file);
    QDir().mkpath(qvOption.TempDir);
    {
        // The inner scope ends this object's life once the file is written, before the frame reads
        // it.
        IniTextFile ini(file);
        ini.writeString("COLWIDTH_V", "a", "0");   // ignored
        ini.writeString("COLWIDTH_V", "B", "500"); // keys ignore case; above the limit but used
        ini.writeString("COLWIDTH_H", "(ALL)", "77");
        ini.updateFile();
    }
    session->fixture().exact("select a, b from T").returns({tableColumn("a", "int"), tableColumn("b", "nvarchar(200)")}, {{1, "x"}});
    openFrame("select a, b from T");
    TDBGridColumns* cols = frame->grdData1->Columns();
    ASSERT_EQ(cols->Count(), 2);
    EXPECT_EQ(cols->Items(1)->Width(), 500);
    // The stored 0 is not a usable width, so column a falls back to a calculated one: above zero
    // and, for an int, well below 500.
    EXPECT_GT(cols->Items(0)->Width(), 0);
    EXPECT_LT(cols->Items(0)->Width(), 500);
    // The horizontal grid has one width for all its columns, stored under the key (ALL).
    EXPECT_EQ(frame->grdData2->DefaultColWidth(), 77);

    cols->Items(0)->SetWidth(123);
    // Closing is what saves the widths, so the file may be read only after this line.
    frame->qryData->Close();
    IniTextFile after(file);
    EXPECT_EQ(after.readString("COLWIDTH_V", "a"), "123");
    EXPECT_EQ(after.readString("COLWIDTH_V", "b"), "500");
    EXPECT_EQ(after.readString("COLWIDTH_H", "(ALL)"), "77");
}

// Checks the two conditions for a width file one at a time: first a narrow result in the wrong
// kind of window, then a table window whose result has too many columns.
TEST_F(FrameTest, NoWidthFileForOtherOwnersOrWideResults)
{
    makeFrame(FrameOwnerKind::SQLWindow);
    frame->SetDBName("S.D");
    frame->SetTableName("dbo.W");
    session->fixture().exact("select 1 as a").returns({column("a", "int")}, {{1}});
    openFrame("select 1 as a");
    frame->qryData->Close();
    EXPECT_FALSE(QFile::exists(qvOption.TempDir + "S.D.dbo.W.ini"));

    // The names belong to the frame, so the new frame has to be given them again.
    makeFrame(FrameOwnerKind::TableWindow);
    frame->SetDBName("S.D");
    frame->SetTableName("dbo.Wide");
    std::vector<ColumnDesc> cols;
    QVariantList row;
    QStringList names;
    // With the right owner and valid names, only the count of 120 columns can keep the file from
    // being written.
    for (int i = 0; i < 120; ++i) {
        cols.push_back(tableColumn(QString("c%1").arg(i), "int"));
        row << i;
        names << QString("c%1").arg(i);
    }
    session->fixture().exact("select wide").returns(cols, {row});
    openFrame("select wide");
    frame->qryData->Close();
    EXPECT_FALSE(QFile::exists(qvOption.TempDir + "S.D.dbo.Wide.ini"));
}

// Each aggregate wraps the frame's current statement in a query of its own and reports exactly one
// message, whether it gets a value, a null or an error.
TEST_F(FrameTest, AggregatesSendOneStatementEach)
{
    makeFrame(FrameOwnerKind::Other);
    session->fixture().exact("select x, y from t;").returns({column("x", "int"), column("y", "int")}, {{1, QVariant()}, {2, QVariant()}});
    session->fixture().exact("select sum([x]) from (select x, y from t\n) as dummy").returns({column("", "int")}, {{3}});
    // SUM over nothing but nulls returns null, which the frame reports as "no records".
    session->fixture().exact("select sum([y]) from (select x, y from t\n) as dummy").returns({column("", "int")}, {{QVariant()}});
    // COUNT over the same column returns 0. That is a real value, so it is shown as a result and
    // not as "no records".
    session->fixture().exact("select count([y]) from (select x, y from t\n) as dummy").returns({column("", "int")}, {{0}});
    openFrame("select x, y from t;");
    // Drops the opening statement from the record, so the comparison below sees the aggregate
    // alone.
    session->clearRecord();

    frame->SelectedIndex = 0;
    frame->Aggregate(AggregateKind::Sum);
    EXPECT_EQ(session->statements(), QStringList{"select sum([x]) from (select x, y from t\n) as dummy"});
    frame->SelectedIndex = 1;
    frame->Aggregate(AggregateKind::Sum);
    frame->Aggregate(AggregateKind::Count);
    frame->Aggregate(AggregateKind::Max); // no answer: the query cannot be opened
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages.mid(0, 3), (QStringList{QStringLiteral("[x]列の合計 = 3"), QStringLiteral("レコードがありません"),
                                               QStringLiteral("[y]列の件数 = 0")}));
    // The failure says why, with the driver's message.
    EXPECT_TRUE(messages[3].startsWith(QStringLiteral("集計情報を求めることができません。\n"))) << messages[3].toStdString();
    EXPECT_TRUE(messages[3].contains(QStringLiteral("No fixture answers"))) << messages[3].toStdString();
}

// Posts the same kind of edit under both transaction modes. Without AutoTran the frame commits
// after the post; with it, the frame makes sure a transaction is active after opening and after
// each post.
TEST_F(FrameTest, EditingPostsOneUpdateAndFollowsAutoTran)
{
    // Names column a as the key of dbo.T, by which the UPDATE can find its row. The table is
    // registered in lower case.
    session->fixture().keys.insert("dbo.t", {"a"});
    session->fixture().exact("select a, b from T").returns({tableColumn("a", "int", false), tableColumn("b", "nvarchar(10)")}, {{1, "x"}, {2, "y"}});
    session->fixture().pattern("UPDATE .*").affects(1);
    // Must precede makeFrame: the edit button takes its initial state from this option.
    qvOption.UpdateMode = true;
    makeFrame(FrameOwnerKind::TableWindow);
    EXPECT_TRUE(frame->btnUpdate->isChecked());

    // AutoTran off: an open transaction is committed after the post.
    openFrame("select a, b from T");
    ASSERT_TRUE(frame->qryData->CanModify());
    EXPECT_TRUE(frame->btnIns->isEnabled());
    // Started by hand so that there is something for the post to commit.
    conn.StartTransaction();
    session->clearRecord();
    frame->qryData->Edit();
    frame->qryData->Fields()[1]->SetAsString("z");
    frame->qryData->Post();
    QStringList updates;
    for (const QString& s : session->statements())
        if (s.startsWith("UPDATE"))
            updates << s;
    // One post may send other statements too, so only the updates are counted.
    EXPECT_EQ(updates.size(), 1);
    EXPECT_TRUE(session->events().contains("Commit"));
    EXPECT_FALSE(conn.InTransaction());

    // AutoTran on: a transaction starts at open and again after a post when none is active.
    qvOption.AutoTran = true;
    session->clearRecord();
    frame->Prepare();
    frame->Open();
    EXPECT_TRUE(conn.InTransaction());
    EXPECT_TRUE(session->events().contains("StartTransaction"));
    // Ends the transaction that opening started, so the one found after the next post must be new.
    conn.Commit();
    frame->qryData->Edit();
    frame->qryData->Fields()[1]->SetAsString("w");
    frame->qryData->Post();
    EXPECT_TRUE(conn.InTransaction());
    // Leaves no transaction open when the fixture is torn down.
    conn.Rollback();
}

TEST_F(FrameTest, EditSwitchOnReadOnlyResultWarnsAndRaisesButton)
{
    makeFrame(FrameOwnerKind::SQLWindow);
    session->fixture().exact("select 1 as a").returns({column("a", "int")}, {{1}});
    openFrame("select 1 as a");
    EXPECT_FALSE(frame->btnIns->isEnabled());
    // setChecked() changes the state without emitting clicked(), so the handler is called by hand
    // to complete the click.
    frame->btnUpdate->setChecked(true);
    frame->btnUpdateClick();
    // Says that this result set cannot be written to. The button then comes up again and the query
    // stays open, so the refused switch costs the user nothing.
    EXPECT_EQ(messages, QStringList{QStringLiteral("この結果セットには書き込み出来ません。")});
    EXPECT_FALSE(frame->btnUpdate->isChecked());
    EXPECT_TRUE(frame->qryData->Active());
}

// A frame in a view window discards the key list it is given. In a table window it keeps the list
// and marks the titles of those columns with a colour of their own.
TEST_F(FrameTest, PrimaryKeptOnlyOnTableWindows)
{
    makeFrame(FrameOwnerKind::ViewWindow);
    frame->SetPrimary({"a"});
    EXPECT_TRUE(frame->Primary().isEmpty());
    makeFrame(FrameOwnerKind::TableWindow);
    frame->SetPrimary({"a"});
    EXPECT_EQ(frame->Primary(), QStringList{"a"});
    session->fixture().exact("select a, b from T").returns({tableColumn("a", "int"), tableColumn("b", "int")}, {{1, 2}});
    openFrame("select a, b from T");
    EXPECT_EQ(frame->grdData1->Columns()->Items(0)->Title()->Color(), QColor(255, 245, 135));
    EXPECT_NE(frame->grdData1->Columns()->Items(1)->Title()->Color(), QColor(255, 245, 135));
}

// Deletes by bookmark when rows are marked and by current record when none are. The rows are
// neither first in line nor all adjacent, so a deletion that simply ran on from the current record
// would show up.
TEST_F(FrameTest, DeleteMultiSelectedRecordsAndReopen)
{
    session->fixture().keys.insert("dbo.t", {"a"});
    session->fixture().exact("select a from T").returns({tableColumn("a", "int", false)}, {{1}, {2}, {3}, {4}, {5}});
    session->fixture().pattern("DELETE .*").affects(1);
    qvOption.UpdateMode = true;
    makeFrame(FrameOwnerKind::TableWindow);
    openFrame("select a from T");
    TBookmarkList* marks = frame->grdData1->SelectedRows();
    // Marking applies to the current row, so the cursor has to move to each record first.
    for (int rec : {1, 3, 4}) {
        frame->qryData->SetRecNo(rec);
        marks->SetCurrentRowSelected(true);
    }
    session->clearRecord();
    frame->btnDelClick();
    QStringList deletes;
    // The key travels as a parameter, so the deleted rows are identified by the recorded values
    // and not by the SQL text.
    for (const auto& r : session->recorded())
        if (r.sql.startsWith("DELETE"))
            deletes << r.values.value(0).toString();
    // Sorted because the order of the deletions is not part of what is checked.
    deletes.sort();
    EXPECT_EQ(deletes, (QStringList{"1", "3", "4"}));
    EXPECT_EQ(session->statements().last(), "select a from T"); // reopened

    // nothing selected: only the current record goes
    session->clearRecord();
    // The reopened query carries no marks, so only the record under the cursor is deleted.
    frame->qryData->First();
    frame->btnDelClick();
    int n = 0;
    for (const auto& r : session->recorded())
        n += r.sql.startsWith("DELETE");
    EXPECT_EQ(n, 1);
}

// Opens the memo dialog on the same cell in both modes, then checks how title clicks and double
// clicks interact.
TEST_F(FrameTest, CellEditorWritesBackOnlyWhenEditable)
{
    session->fixture().keys.insert("dbo.t", {"a"});
    session->fixture().exact("select a, b from T").returns({tableColumn("a", "int", false), tableColumn("b", "nvarchar(max)")}, {{1, "long"}});
    session->fixture().pattern("UPDATE .*").affects(1);
    makeFrame(FrameOwnerKind::TableWindow);
    openFrame("select a, b from T"); // read-only: editing is off
    frame->grdData1->SetSelectedIndex(1);
    // Starts as true, so the check for false also proves that the hook ran.
    bool okEnabled = true;
    // Takes the place of the modal dialog loop. It ticks the null box and accepts, even when OK is
    // disabled, so the read-only case shows that the frame itself refuses to write. The lambda
    // refers to a local variable and must be removed before the test ends.
    TfrmMemo::ExecHook() = [&](TfrmMemo* dlg) {
        okEnabled = dlg->btnOk->isEnabled();
        dlg->txtComment->setFocus();
        dlg->chkNull->setChecked(true);
        return int(QDialog::Accepted);
    };
    frame->CellEditor();
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(frame->qryData->State(), dsBrowse);

    frame->btnUpdate->setChecked(true);
    frame->btnUpdateClick();
    frame->grdData1->SetSelectedIndex(1);
    frame->CellEditor();
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(frame->qryData->Fields()[1]->IsNull());
    TfrmMemo::ExecHook() = nullptr;

    // A title click swallows the double click that follows it.
    int opened = 0;
    TfrmMemo::ExecHook() = [&](TfrmMemo*) { ++opened; return int(QDialog::Rejected); };
    // A double click on a title arrives as a title click followed by a double click; without this
    // guard it would sort and also open the cell editor. The guard covers one double click, so the
    // second one below opens the dialog.
    frame->TitleClick(0);
    frame->DoubleClick();
    EXPECT_EQ(opened, 0);
    frame->grdData1->SetSelectedIndex(1);
    frame->DoubleClick();
    EXPECT_EQ(opened, 1);
    TfrmMemo::ExecHook() = nullptr;
}

// The flag selects the grid: true for grdData1, false for grdData2. The second grid is turned on
// its side, so its top edge gives the record menu and its left edge the column menu, the reverse
// of the first.
TEST_F(FrameTest, PopupMenusByPointerPositionAndNoneOnGenerator)
{
    makeFrame(FrameOwnerKind::Other);
    EXPECT_EQ(frame->PopupMenuAt(true, {5, 40}), frame->popRecord);
    // The limits are inclusive: x = 10 still counts as the left edge and 11 does not, and likewise
    // y = 17 and 18 for the title row.
    EXPECT_EQ(frame->PopupMenuAt(true, {10, 40}), frame->popRecord);
    EXPECT_EQ(frame->PopupMenuAt(true, {11, 40}), nullptr);
    EXPECT_EQ(frame->PopupMenuAt(true, {50, 17}), frame->popColumn);
    EXPECT_EQ(frame->PopupMenuAt(true, {50, 18}), nullptr);
    EXPECT_EQ(frame->PopupMenuAt(false, {200, 17}), frame->popRecord);
    // Here the left edge is as wide as column 0, so the limit is read from the grid instead of
    // being fixed.
    const int w0 = frame->grdData2->GetColWidth(0);
    EXPECT_EQ(frame->PopupMenuAt(false, {w0, 40}), frame->popColumn);
    EXPECT_EQ(frame->PopupMenuAt(false, {w0 + 1, 40}), nullptr);

    // In the data generator both the menus and the cell editor stay away, even over a text column
    // that has a value.
    makeFrame(FrameOwnerKind::DataGenerator);
    frame->SetButtonVisible(frame->btnUpdate, false);
    EXPECT_EQ(frame->PopupMenuAt(true, {5, 40}), nullptr);
    session->fixture().exact("select b").returns({column("b", "nvarchar(10)")}, {{"v"}});
    openFrame("select b");
    int opened = 0;
    TfrmMemo::ExecHook() = [&](TfrmMemo*) { ++opened; return int(QDialog::Rejected); };
    frame->CellEditor();
    EXPECT_EQ(opened, 0);
    TfrmMemo::ExecHook() = nullptr;
}

TEST_F(FrameTest, ButtonsFollowTheQueryAndRender)
{
    makeFrame(FrameOwnerKind::TableWindow);
    for (QToolButton* b : {frame->btnExcel, frame->btnCopy, frame->btnFirst, frame->btnIns})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(frame->GridType());
    // isVisibleTo() tells whether the grid would appear once the frame is shown, so it works
    // before show().
    EXPECT_TRUE(frame->grdData1->isVisibleTo(frame.get()));
    frame->SetPrimary({"id"});
    session->fixture().exact("select * from T").returns(
        {tableColumn("id", "int"), tableColumn("name", "nvarchar(20)"), tableColumn("price", "decimal(10,2)"),
         tableColumn("memo", "nvarchar(max)"), tableColumn("at", "datetime")},
        {{1, QStringLiteral("りんご"), ".50", "long text", "2024-01-31 10:20:30.123"},
         {2, QStringLiteral("みかん"), "1200.00", QVariant(), QVariant()},
         {3, "grape", "-.25", "x", "2024-02-01 00:00:00"}});
    openFrame("select * from T");
    EXPECT_TRUE(frame->btnExcel->isEnabled());
    // Text and date columns offer an ellipsis button, while the plain int column has none.
    EXPECT_EQ(frame->grdData1->Columns()->Items(1)->ButtonStyle(), TColumnButtonStyle::cbsEllipsis);
    EXPECT_EQ(frame->grdData1->Columns()->Items(4)->ButtonStyle(), TColumnButtonStyle::cbsEllipsis);
    EXPECT_EQ(frame->grdData1->Columns()->Items(0)->ButtonStyle(), TColumnButtonStyle::cbsNone);
    frame->show();
    const QImage v = frame->grab().toImage();
    frame->btnGridTypeClick();
    EXPECT_FALSE(frame->GridType());
    EXPECT_TRUE(frame->grdData2->isVisibleTo(frame.get()));
    const QImage h = frame->grab().toImage();
    // Saves the pictures for viewing only when the variable names a folder; no check depends on
    // them.
    if (!qEnvironmentVariableIsEmpty("QORVEL_FRAME_PNG_DIR")) {
        v.save(qEnvironmentVariable("QORVEL_FRAME_PNG_DIR") + "/frame_v.png");
        h.save(qEnvironmentVariable("QORVEL_FRAME_PNG_DIR") + "/frame_h.png");
    }
    frame->qryData->Close();
    EXPECT_FALSE(frame->btnExcel->isEnabled());
}

// When the frame gets too low, the button area must grow by the width of its scroll bar, and
// shrink back once the bar is no longer needed.
TEST_F(FrameTest, ShortFrameScrollsTheButtonsBesideTheirScrollBar)
{
    makeFrame(FrameOwnerKind::TableWindow);
    frame->resize(500, 400);
    frame->show();
    // Layout runs through the event loop, so sizes are valid only after pending events are
    // handled. The same holds after each resize below.
    QCoreApplication::processEvents();
    const int tall = frame->scrButton->width();
    EXPECT_GE(tall, frame->tolLeft->sizeHint().width());
    frame->resize(500, 120); // lower than the button column
    QCoreApplication::processEvents();
    QScrollBar* bar = frame->scrButton->verticalScrollBar();
    // A range above zero proves that the buttons really overflow; otherwise the width check would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_GE(frame->scrButton->viewport()->width(), frame->tolLeft->sizeHint().width()); // buttons not cut
    frame->resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->scrButton->width(), tall);
}

TEST_F(FrameTest, CtrlZeroSetsNullOnlyWhileEditing)
{
    session->fixture().keys.insert("dbo.t", {"a"});
    session->fixture().exact("select a, b from T").returns({tableColumn("a", "int", false), tableColumn("b", "nvarchar(10)")}, {{1, "x"}});
    session->fixture().pattern("UPDATE .*").affects(1);
    makeFrame(FrameOwnerKind::TableWindow);
    openFrame("select a, b from T");
    frame->grdData1->SetSelectedIndex(1);
    QKeyEvent ctrl0(QEvent::KeyPress, Qt::Key_0, Qt::ControlModifier, "0");
    // The key goes straight to the grid's handler, so the test does not depend on keyboard focus.
    frame->grdData1->OnKeyDown(&ctrl0);
    EXPECT_EQ(frame->qryData->State(), dsBrowse);
    EXPECT_FALSE(frame->qryData->Fields()[1]->IsNull());

    frame->btnUpdate->setChecked(true);
    frame->btnUpdateClick();
    frame->grdData1->SetSelectedIndex(1);
    // The zero on the keypad carries an extra modifier, so the handler must not compare the
    // modifiers for exact equality with Ctrl.
    QKeyEvent keypad0(QEvent::KeyPress, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, "0");
    frame->grdData1->OnKeyDown(&keypad0);
    // The key puts the record into edit state and clears the field but does not post it.
    EXPECT_EQ(frame->qryData->State(), dsEdit);
    EXPECT_TRUE(frame->qryData->Fields()[1]->IsNull());
}

// Checks the painting by reading pixels from a picture of the frame, once for each grid.
TEST_F(FrameTest, StripesNullTextAndShowModes)
{
    qvOption.AddStripe = true;
    qvOption.ShowNull = true;
    qvOption.DataShowMode = 2;
    makeFrame(FrameOwnerKind::Other);
    session->fixture().exact("select v").returns({column("v", "nvarchar(10)")}, {{"a"}, {"b"}, {QVariant()}});
    openFrame("select v");
    frame->show();
    QImage img = frame->grab().toImage();
    // the third record is striped, the second is not (the first holds the focused cell)
    const QRect c1 = frame->grdData1->GetCellRect(1, 3), c2 = frame->grdData1->GetCellRect(1, 2);
    // Cell rectangles are relative to the grid's viewport but the picture covers the whole frame,
    // so they have to be shifted by this offset.
    const QPoint off = frame->grdData1->viewport()->mapTo(frame.get(), QPoint(0, 0));
    // Sampled 3 pixels from the right edge, away from the text at the left, so the background
    // colour is what gets read.
    EXPECT_EQ(img.pixelColor(off + QPoint(c1.right() - 3, c1.center().y())), QColor(249, 244, 255));
    EXPECT_NE(img.pixelColor(off + QPoint(c2.right() - 3, c2.center().y())), QColor(249, 244, 255));

    // "(NULL)" in blue: at the left in grdData1, at the right in grdData2 with mode 2.
    auto bluePixels = [&](const QImage& im, const QRect& cell, bool leftHalf) {
        int n = 0;
        // Looks only at a strip 12 pixels wide at one end of the cell, which is enough to tell
        // left from right alignment.
        const int x0 = leftHalf ? cell.left() : cell.right() - 12, x1 = leftHalf ? cell.left() + 12 : cell.right();
        for (int x = x0; x < x1; ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                const QColor c = im.pixelColor(x, y);
                // The thresholds leave room for smoothed glyph edges. Pure blue (0, 0, 255)
                // counts, while the stripe colour (249, 244, 255) does not because its red and
                // green are too high.
                n += c.blue() > 150 && c.red() < 100 && c.green() < 100;
            }
        return n;
    };
    const QRect n1 = frame->grdData1->GetCellRect(1, 3).translated(off);
    EXPECT_GT(bluePixels(img, n1, true), 0);
    EXPECT_EQ(bluePixels(img, n1, false), 0);
    frame->btnGridTypeClick();
    img = frame->grab().toImage();
    const QPoint off2 = frame->grdData2->viewport()->mapTo(frame.get(), QPoint(0, 0));
    // In the horizontal grid records run across, so the same null cell is now at column 3, row 1.
    const QRect n2 = frame->grdData2->GetCellRect(3, 1).translated(off2);
    EXPECT_EQ(bluePixels(img, n2, true), 0);
    EXPECT_GT(bluePixels(img, n2, false), 0);
}

// The picker holds whole seconds only, so the frame has to add the cell's own fraction back when a
// new date is chosen.
TEST_F(FrameTest, CalendarKeepsTheFractionOfSeconds)
{
    session->fixture().keys.insert("dbo.t", {"a"});
    session->fixture().exact("select a, at from T").returns({tableColumn("a", "int", false), tableColumn("at", "datetime2(3)")},
                                                             {{1, "2024-01-31 10:20:30.123"}});
    session->fixture().pattern("UPDATE .*").affects(1);
    qvOption.UpdateMode = true;
    qvOption.DateFormat = "yyyy/MM/dd";
    qvOption.TimeFormat = "HH:mm:ss";
    makeFrame(FrameOwnerKind::TableWindow);
    openFrame("select a, at from T");
    frame->show();
    frame->grdData1->SetSelectedIndex(1);
    frame->CellEditor();
    // The editor of a date cell is the picker inside the frame, not a dialog, so no hook is
    // needed.
    ASSERT_TRUE(frame->dtpInputDate->isVisible());
    if (!qEnvironmentVariableIsEmpty("QORVEL_FRAME_PNG_DIR"))
        frame->grab().save(qEnvironmentVariable("QORVEL_FRAME_PNG_DIR") + "/frame_calendar.png");
    // The format is the two options joined by a blank.
    EXPECT_EQ(frame->dtpInputDate->displayFormat(), "yyyy/MM/dd HH:mm:ss");
    EXPECT_EQ(frame->dtpInputDate->dateTime(), QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30)));
    // Changing the date is enough to start the edit and write the field: 10:20:30 from the picker
    // and .123 from the old value give 2024-02-01 10:20:30.123.
    frame->dtpInputDate->setDate(QDate(2024, 2, 1));
    EXPECT_EQ(frame->qryData->State(), dsEdit);
    const QDateTime v = frame->qryData->Fields()[1]->AsDateTime();
    EXPECT_EQ(v, QDateTime(QDate(2024, 2, 1), QTime(10, 20, 30, 123)));
    frame->dtpInputDateCloseUp();
    EXPECT_FALSE(frame->dtpInputDate->isVisible());
}
