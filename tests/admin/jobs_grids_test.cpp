// The job window's step and schedule grids on the scripted session: entry rows, row moves,
// editable cells, the loaders, the day dialog, the shared-schedule fill and the statements the
// rows give.
#include "admin/jobs/jobs_grid_text.h"
#include "admin/jobs/jobs_grids.h"

#include "services/message_box.h"
#include "controls/grid/string_grid.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "tables/define_session_helper.h"
#include "support/sent_statement.h"

#include <QDir>
#include <QToolButton>

using namespace qv;
using namespace qv::db;
using namespace qv::jobs;
using namespace qvtest;

namespace {

// Integer columns but for the named text ones.
std::vector<ColumnDesc> IntColumns(const QStringList& names)
{
    // A column missing from this list is described as int, so a new text column in a scripted
    // result has to be added here.
    static const QStringList text{"step_name", "subsystem", "command", "server", "database_name",
                                  "database_user_name", "schedule_name", "schedule_uid"};
    std::vector<ColumnDesc> cols;
    for (const QString& n : names)
        cols.push_back(column(n, text.contains(n) ? "nvarchar(128)" : "int"));
    return cols;
}

// Drives the grids without their window: the callbacks read the fields of the fixture when they
// are called, so a test may change version or modified midway and the grids see the new value.
// Warnings are collected and answered with IDOK.
struct JobGrids : DefineSession {
    std::unique_ptr<TfraJobGrids> f;
    bool modified = false;
    QStringList warnings;
    int version = 15;

    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        f = std::make_unique<TfraJobGrids>();
        f->Session = [this] { return conn->session(); };
        f->Version = [this] { return version; };
        f->Modified = [this] { return modified; };
        f->SetModified = [this] { modified = true; };
        f->Databases = [] { return QStringList{"master", "sales"}; };
        TfraJobGrids::MessageHook = [this](const QString& text, int) {
            warnings << text;
            return IDOK;
        };
        f->resize(900, 500);
        // Leaves the heading row and one empty entry row, the state from which the tests start
        // typing at row 1.
        f->Clear();
    }
    void TearDown() override
    {
        // The message hook captures this and the day hook is set by single tests; both are static
        // and would leak into the next test. The grids go before the base teardown because their
        // Session callback reaches into conn.
        TfraJobGrids::MessageHook = nullptr;
        TfraJobGrids::DayDialogHook = nullptr;
        f.reset();
        DefineSession::TearDown();
    }
    void Type(TqvStringGrid* g, int c, int r, const QString& v)
    {
        // The cell is made current first, as a user would do, so that the edit acts on the row the
        // grid regards as current.
        g->MoveCurrent(c, r, true, true);
        g->SetEditText(c, r, v);
    }
    QStringList Column(TqvStringGrid* g, int c) const
    {
        QStringList out;
        // Starts below the heading and includes the entry row, which is why expected lists end in
        // an empty string.
        for (int r = 1; r < g->RowCount(); ++r)
            out << g->Cells(c, r);
        return out;
    }
    // Job "j" has three schedules: 1 a (daily), 2 b (weekly Mon+Fri), 3 c (CPU idle).
    void Schedules()
    {
        FixtureRule& r = session->fixture().exact("EXEC msdb.dbo.sp_help_jobschedule Null, ?");
        // The rule matches a call with this bound job name, so loading another job would not be
        // answered by it.
        r.params = QVariantList{"j"};
        // The day mask has Sunday as bit 0: Monday and Friday are 2 + 32 = 34, the interval of row
        // b. Dates and times are plain integers, 93000 standing for 09:30:00.
        r.returns(IntColumns({"schedule_id", "schedule_name", "enabled", "freq_type", "freq_interval",
                              "freq_subday_type", "freq_subday_interval", "freq_relative_interval",
                              "freq_recurrence_factor", "active_start_date", "active_end_date", "active_start_time",
                              "active_end_time"}),
                  {{1, "a", 1, 4, 1, 1, 0, 0, 0, 20240101, 99991231, 93000, 235959},
                   {2, "b", 1, 8, 34, 8, 2, 0, 1, 20240101, 99991231, 80000, 180000},
                   {3, "c", 0, 128, 0, 0, 0, 0, 0, 20240101, 99991231, 0, 235959}});
    }
};

} // namespace

TEST_F(JobGrids, StepEntryRowInsertDeleteAndMovesKeepNumbersConsecutive)
{
    TqvStringGrid* g = f->grdStep;
    // Typing in the entry row makes it a data row: it gets the type TSQL and a number, and a new
    // entry row is added below, taking the count from 2 to 3.
    Type(g, scName, 1, "first");
    EXPECT_EQ(g->RowCount(), 3);
    EXPECT_EQ(g->Cells(scType, 1), "TSQL");
    // The command comes before the name here, so a cell other than the name must also be able to
    // start a row.
    Type(g, scCommand, 2, "select 1");
    Type(g, scName, 2, "second");
    Type(g, scName, 3, "third");
    EXPECT_EQ(Column(g, scNumber), (QStringList{"1", "2", "3", ""}));
    EXPECT_EQ(Column(g, scName), (QStringList{"first", "second", "third", ""}));
    EXPECT_TRUE(modified);

    // Insert places the new row at the current one and pushes "second" down. The new row stays
    // current, so the delete that follows removes it again.
    g->MoveCurrent(scName, 2, true, true);
    f->btnColInsert->click();
    EXPECT_EQ(Column(g, scName), (QStringList{"first", "", "second", "third", ""}));
    EXPECT_EQ(g->Cells(scType, 2), "TSQL");
    EXPECT_EQ(Column(g, scNumber), (QStringList{"1", "2", "3", "4", ""}));
    f->btnColDelete->click();
    EXPECT_EQ(Column(g, scName), (QStringList{"first", "second", "third", ""}));

    // Moving up swaps the contents of rows 3 and 2 while the numbers stay in order. The current
    // row goes along with the moved step, which lets the next click continue from there.
    g->MoveCurrent(scName, 3, true, true);
    f->btnUP->click();
    EXPECT_EQ(Column(g, scName), (QStringList{"first", "third", "second", ""}));
    EXPECT_EQ(Column(g, scNumber), (QStringList{"1", "2", "3", ""}));
    EXPECT_EQ(g->Row(), 2);
    f->btnDown->click();
    f->btnDown->click(); // the last data row goes no further
    EXPECT_EQ(Column(g, scName), (QStringList{"first", "second", "third", ""}));
    // The command has travelled with its step through the insert, the delete and the moves, not
    // just the name.
    EXPECT_EQ(g->Cells(scCommand, 2), "select 1");

    // The rows in grid order are the job's steps in order.
    JobHeader h;
    h.name = "j";
    // Type, number and default actions are left out of the statements; "second" alone carries a
    // command, and so its first line ends in a comma.
    EXPECT_EQ(StepStatements(h, f->Steps()),
              (QStringList{"EXEC msdb.dbo.sp_add_jobstep @job_name = N'j', @step_name = N'first'", "go",
                           "EXEC msdb.dbo.sp_add_jobstep @job_name = N'j', @step_name = N'second',",
                           "    @command            = N'select 1'", "go",
                           "EXEC msdb.dbo.sp_add_jobstep @job_name = N'j', @step_name = N'third'", "go"}));

    // Deleting every data row leaves one empty entry row.
    for (int i = 0; i < 3; ++i) {
        // Row 1 is picked each time because the remaining rows move up after a delete.
        g->MoveCurrent(scName, 1, true, true);
        f->btnColDelete->click();
    }
    EXPECT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->Rows(1).join(""), "");
}

TEST_F(JobGrids, StepCellsAreEditableByTypeAndAction)
{
    // Two rules are combined: the step must be TSQL or have no type yet, and a step number cell
    // also needs its own action to be 指定ステップに進む. The same action in the other column does not open
    // it, as the third and last pairs show.
    const struct {
        int col;
        QString type, onSuccess, onFail;
        bool editable;
    } cases[] = {
        {scName, "TSQL", "", "", true},
        {scName, "", "", "", true},
        {scType, "TSQL", "", "", false},
        {scName, "CmdExec", "", "", false},
        {scCommand, "PowerShell", "", "", false},
        {scSuccessStep, "TSQL", "指定ステップに進む", "", true},
        {scSuccessStep, "TSQL", "次のステップに進む", "指定ステップに進む", false},
        {scFailStep, "TSQL", "", "指定ステップに進む", true},
        {scFailStep, "TSQL", "指定ステップに進む", "失敗を報告して終了", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepCellEditable(c.col, c.type, c.onSuccess, c.onFail), c.editable)
            << c.col << " " << c.type.toStdString();
    // SQL Server 2000 keeps its users in the database's sysusers table (no sys schema there).
    EXPECT_EQ(StepUserQuery(8), "SELECT name FROM sysusers");
    // Version 9 is the first to be asked through the sys schema, so 8 and 9 test both sides of the
    // limit.
    EXPECT_EQ(StepUserQuery(9), "SELECT name FROM sys.database_principals");
}

TEST_F(JobGrids, LoadedStepsShowActionsAndOtherSubsystemsAreReadOnly)
{
    FixtureRule& r = session->fixture().exact("EXEC msdb.dbo.sp_help_jobstep NULL, ?");
    r.params = QVariantList{"j"};
    // The action codes in use are 1 success, 2 failure, 3 next step and 4 a given step, so row 1
    // goes to step 2 on success and reports failure otherwise.
    r.returns(IntColumns({"step_id", "step_name", "subsystem", "command", "flags", "cmdexec_success_code",
                          "on_success_action", "on_success_step_id", "on_fail_action", "on_fail_step_id", "server",
                          "database_name", "database_user_name", "retry_attempts", "retry_interval"}),
              {{1, "load", "TSQL", "exec p", 0, 0, 4, 2, 2, 0, "", "sales", "", 1, 5},
               {2, "copy", "CmdExec", "copy a b", 0, 0, 1, 0, 3, 0, "", "", "", 0, 0}});
    f->LoadSteps("j");
    TqvStringGrid* g = f->grdStep;
    ASSERT_EQ(g->RowCount(), 4);
    // A target step id of 0 is shown as an empty cell, while the 2 belonging to action 4 is kept.
    EXPECT_EQ(g->Rows(1), (QStringList{"1", "load", "TSQL", "sales", "", "exec p", "指定ステップに進む", "2",
                                        "失敗を報告して終了", "", "1", "5"}));
    EXPECT_EQ(g->Cells(scOnSuccess, 2), "成功を報告して終了");
    EXPECT_EQ(g->Cells(scOnFail, 2), "次のステップに進む");
    EXPECT_EQ(g->Rows(3).join(""), "");
    // Column 0 holds the step number and is skipped; in the rest, selecting a cell of the CmdExec
    // step must take goEditing off the grid.
    for (int c = 1; c < StepColCount; ++c) {
        f->grdStepSelectCell(c, 2);
        EXPECT_FALSE(g->GridOptions() & goEditing) << c;
    }
    // Going back to the TSQL step must set the option again, since it belongs to the whole grid
    // and not to one cell.
    f->grdStepSelectCell(scSuccessStep, 1);
    EXPECT_TRUE(g->GridOptions() & goEditing);
    // Filling the grid from the server does not count as a change by the user.
    EXPECT_FALSE(modified);
}

TEST_F(JobGrids, WeeklyRowDaysAndTheDayDialog)
{
    TqvStringGrid* g = f->grdSchedule;
    // A new schedule starts enabled, and as in the step grid a fresh entry row appears below it.
    Type(g, hcName, 1, "w");
    EXPECT_EQ(g->Cells(hcEnabled, 1), "1");
    EXPECT_EQ(g->RowCount(), 3);
    // A weekly schedule needs at least one day, so choosing the unit presets Sunday, mask 1.
    Type(g, hcUnit, 1, "週ごと");
    EXPECT_EQ(g->Cells(hcDays, 1), "日");
    EXPECT_EQ(f->DayMask(1), 1);
    // The select handler is called directly because it sets the edit style of the column for the
    // row given: an ellipsis for weekly rows, a list for monthly-relative ones.
    f->grdScheduleSelectCell(hcDays, 1);
    EXPECT_EQ(g->EditStyles(hcDays), TqvGridEditStyle::geEllipsis);

    // An empty choice is refused.
    TfraJobGrids::DayDialogHook = [](const QString& text, int, const QList<bool*>& days) {
        EXPECT_EQ(text, "曜日の設定");
        EXPECT_TRUE(*days[0]); // preset from the mask
        for (bool* d : days)
            *d = false;
        return IDOK;
    };
    f->grdScheduleEditButtonClick();
    // OK with no day checked gives the warning and leaves both the mask and the cell text as they
    // were.
    EXPECT_EQ(warnings, QStringList{"曜日はどれか一日を必ず選択してください"});
    EXPECT_EQ(f->DayMask(1), 1);
    EXPECT_EQ(g->Cells(hcDays, 1), "日");

    // The dialog hands over pointers to seven flags, Sunday first, so setting 1 and 5 gives 2 + 32
    // = 34 and the text 月, 金.
    TfraJobGrids::DayDialogHook = [](const QString&, int, const QList<bool*>& days) {
        for (int i = 0; i < 7; ++i)
            *days[i] = i == 1 || i == 5;
        return IDOK;
    };
    f->grdScheduleEditButtonClick();
    EXPECT_EQ(g->Cells(hcDays, 1), "月, 金");
    EXPECT_EQ(f->DayMask(1), 34);
    const QList<JobScheduleRow> rows = f->Schedules();
    ASSERT_EQ(rows.size(), 1);
    // The row handed to the statement builders must carry the same mask as the grid, otherwise the
    // script would be made for other days than those shown.
    EXPECT_EQ(ValuesOfRow(rows[0]).dayMask, 34);

    // Editable cells follow the unit: monthly-relative rows pick their day from a list (its items only).
    Type(g, hcUnit, 1, "月ごと(相対指定)");
    f->grdScheduleSelectCell(hcDays, 1);
    EXPECT_EQ(g->EditStyles(hcDays), TqvGridEditStyle::geDropList);
    // Each call varies what opens a cell: the week needs the monthly-relative unit, the end date
    // is closed for a single run, the sub-day interval opens with 分指定, the idle unit has no start
    // date, and the id is closed at version 8.
    EXPECT_TRUE(ScheduleCellEditable(hcWeek, "月ごと(相対指定)", "1回のみ", 15));
    EXPECT_FALSE(ScheduleCellEditable(hcEndDate, "日ごと", "1回のみ", 15));
    EXPECT_TRUE(ScheduleCellEditable(hcSubdayInterval, "日ごと", "分指定", 15));
    EXPECT_FALSE(ScheduleCellEditable(hcStartDate, "CPUアイドル時", "", 15));
    EXPECT_FALSE(ScheduleCellEditable(hcId, "日ごと", "", 8));
}

TEST_F(JobGrids, PickingASharedIdFillsTheRowAndTheListSkipsIdsInTheGrid)
{
    Schedules();
    f->LoadSchedules("j");
    TqvStringGrid* g = f->grdSchedule;
    // Three schedules, the heading and the entry row.
    ASSERT_EQ(g->RowCount(), 5);
    EXPECT_EQ(g->Rows(2), (QStringList{"2", "b", "週ごと", "1", "", "", "月, 金", "2", "時間指定", "2024/01/01",
                                        "08:00:00", "9999/12/31", "18:00:00", "1"}));
    EXPECT_EQ(f->DayMask(2), 34);
    EXPECT_EQ(g->Cells(hcEnabled, 3), "0");

    const std::vector<ColumnDesc> cols =
        IntColumns({"schedule_id", "schedule_name", "enabled", "freq_type", "freq_interval", "freq_subday_type",
                    "freq_subday_interval", "freq_relative_interval", "freq_recurrence_factor", "active_start_date",
                    "active_end_date", "active_start_time", "active_end_time", "schedule_uid"});
    // The lookup query is shared by the list and by the pick of one id; the bound parameter tells
    // the two rules apart, "%" for all and "7" for the single row.
    FixtureRule& all = session->fixture().exact(AsSent(SharedScheduleLookupQuery()));
    all.params = QVariantList{"%"};
    all.returns(cols, {{1, "a", 1, 4, 1, 1, 0, 0, 0, 20240101, 99991231, 93000, 235959, ""},
                       {7, "month end", 1, 32, 9, 1, 0, 16, 1, 20240131, 99991231, 60000, 235959, ""}});
    QStringList items;
    f->grdScheduleGetPickListitems(hcId, 4, items);
    // Id 1 is dropped because the grid already holds it. The leading empty item lets the row go
    // without a shared id.
    EXPECT_EQ(items, (QStringList{"", "7"}));

    FixtureRule& one = session->fixture().exact(AsSent(SharedScheduleLookupQuery()));
    one.params = QVariantList{"7"};
    one.returns(cols, {{7, "month end", 1, 32, 9, 1, 0, 16, 1, 20240131, 99991231, 60000, 235959, ""}});
    // Entering the id runs the lookup and fills the other cells from the row found: 16 becomes
    // 最終週, interval 9 becomes 平日 and 60000 becomes 06:00:00.
    Type(g, hcId, 4, "7");
    EXPECT_EQ(g->Rows(4), (QStringList{"7", "month end", "月ごと(相対指定)", "1", "", "最終週", "平日", "",
                                        "1回のみ", "2024/01/31", "06:00:00", "9999/12/31", "23:59:59", "1"}));
    // A row just filled from a shared schedule equals what the server holds, so it counts as
    // unchanged until a cell is edited, as the rename below shows.
    EXPECT_FALSE(f->Changed(4));
    // The picture goes to the directory named by the environment variable, or to the test home
    // when it is unset.
    const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR", testHome());
    QDir().mkpath(dir);
    EXPECT_TRUE(f->grab().save(dir + "/jobs_grids.png"));
    EXPECT_EQ(g->RowCount(), 6); // the typed entry row became a data row
    Type(g, hcName, 4, "month end 2");
    EXPECT_TRUE(f->Changed(4));
}

TEST_F(JobGrids, DeletingTheSecondOfThreeSchedulesDetachesTheMovedOnes)
{
    Schedules();
    f->LoadSchedules("j");
    TqvStringGrid* g = f->grdSchedule;
    // Deleting row 2 moves schedule 3 up from row 3 to row 2, so the loaded and current rows no
    // longer agree by position from there on.
    g->MoveCurrent(hcName, 2, true, true);
    f->btnDelSchedule->click();
    EXPECT_TRUE(modified);
    JobHeader h;
    h.name = "j";
    h.login = "sa";
    h.category = "[Uncategorized (Local)]";
    h.version = 15;
    // Compares the current rows with those kept from loading, so LoadSchedules has to run before
    // the grid is changed.
    const QStringList lines = AlterScript(h, {}, f->Schedules(), f->LoadedSchedules());
    // The detaches come before the attaches. Id 3 is in both groups because its row moved, id 2 is
    // only detached, and id 1 is attached without a detach. The first four lines lie outside this
    // comparison.
    EXPECT_EQ(lines.mid(4), (QStringList{"EXEC msdb.dbo.sp_detach_schedule NULL, N'j', 2, NULL, 0", "go",
                                         "EXEC msdb.dbo.sp_detach_schedule NULL, N'j', 3, NULL, 0", "go",
                                         "EXEC msdb.dbo.sp_attach_schedule NULL, N'j', 1", "go",
                                         "EXEC msdb.dbo.sp_attach_schedule NULL, N'j', 3", "go"}));
    // Deleting the rest leaves one empty entry row.
    for (int i = 0; i < 2; ++i) {
        g->MoveCurrent(hcName, 1, true, true);
        f->btnDelSchedule->click();
    }
    EXPECT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->Rows(1).join(""), "");
}

TEST(JobCellRefusal, DatesTimesAndChoicesTheStatementsCanCarry)
{
    // The message names the column by its title, so the two texts differ in title as well as in
    // the form they ask for.
    const QString date = "「開始日」には日付を yyyy/mm/dd の形 (1990/01/01 以降) で入力して下さい。";
    const QString time = "「終了時間」には時刻を hh:mm:ss の形で入力して下さい。";
    // An empty refusal means the text is accepted, and an empty cell is accepted for the date. The
    // date needs two-digit parts and a real calendar day, so 2031/02/30 fails in spite of its
    // form. The time may have a one-digit hour but must have seconds and stay below 24:00:00.
    const struct {
        int col;
        QString text, refusal;
    } cases[] = {
        {hcStartDate, "", ""},
        {hcStartDate, "2031/04/05", ""},
        {hcStartDate, "1990/01/01", ""},
        {hcStartDate, "9999/12/31", ""},
        {hcStartDate, "1989/12/31", date},  // before the Agent's first date
        {hcStartDate, "2031/02/30", date},
        {hcStartDate, "2031/4/5", date},    // the slashes removed would not give yyyymmdd
        {hcStartDate, "20310405", date},
        {hcStartDate, "x'); drop table t --", date},
        {hcEndTime, "6:30:00", ""},
        {hcEndTime, "23:59:59", ""},
        {hcEndTime, "24:00:00", time},
        {hcEndTime, "6:30", time},
        {hcUnit, "週ごと", ""},
        {hcUnit, "weekly", "「単位」は一覧から選択して下さい。"},
        {hcWeek, "最終週", ""},
        {hcWeek, "第5週", "「週」は一覧から選択して下さい。"},
        {hcSubdayType, "分指定", ""},
        {hcSubdayType, "秒指定", "「間隔」は一覧から選択して下さい。"},
        {hcName, "any text", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScheduleCellRefusal(c.col, c.text), c.refusal) << c.col << " " << c.text.toStdString();
    // The list check covers the action columns; a command is free text, so the same "quit" passes
    // there.
    EXPECT_EQ(StepCellRefusal(scOnSuccess, "指定ステップに進む"), "");
    EXPECT_EQ(StepCellRefusal(scOnFail, "quit"), "「失敗時」は一覧から選択して下さい。");
    EXPECT_EQ(StepCellRefusal(scCommand, "quit"), "");
    // The end is typed only where the statement carries it.
    EXPECT_FALSE(ScheduleCellEditable(hcEndDate, "", "", 15));
    // A unit alone is not enough for the end date. A repeat within the day, such as 分指定, opens the
    // end time below.
    EXPECT_FALSE(ScheduleCellEditable(hcEndDate, "日ごと", "", 15));
    EXPECT_TRUE(ScheduleCellEditable(hcEndTime, "週ごと", "分指定", 15));
}
