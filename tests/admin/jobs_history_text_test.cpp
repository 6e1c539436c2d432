// The history statement and the record logic of the job history window, and the log texts of
// the job run window, without any window.
#include "admin/jobs/jobs_history_text.h"

#include <gtest/gtest.h>

using namespace qv::jobs;

// Digits are filled with zeros to six and cut in pairs: "130" becomes "000130" and then 00:01:30,
// so it means one minute thirty and not 130 seconds. An empty text gives midnight.
TEST(JobsHistoryText, DigitsArePaddedAndSplitInPairs)
{
    const struct {
        const char* digits;
        const char* text;
    } cases[] = {{"130", "00:01:30"}, {"115", "00:01:15"}, {"5", "00:00:05"}, {"0", "00:00:00"},
                 {"93000", "09:30:00"}, {"235959", "23:59:59"}, {"", "00:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(HhMmSsText(c.digits), c.text) << c.digits;
    EXPECT_EQ(YyyyMmDdText("20240105"), "2024/01/05");
}

// The limit is a hundred rows times the number of jobs, so 3 gives 300 and 0 gives a query that
// returns no rows. It is a total for the query; one busy job can take more than a hundred of them.
TEST(JobsHistoryText, StatementReadsAHundredRowsPerJob)
{
    const QString sql = JobHistoryStatement(3);
    EXPECT_TRUE(sql.startsWith("select top 300 job.name, hist.server, CASE hist.run_date WHEN 0 THEN NULL ELSE "
                               "convert(datetime, stuff(stuff(cast(hist.run_date as nchar(8)), 7, 0, N'-'), 5, 0, "
                               "N'-') + N' ' +"))
        << sql.toStdString();
    // The descending instance_id delivers the newest row first, the order in which the record
    // logic expects its rows.
    EXPECT_TRUE(sql.endsWith("from msdb.dbo.sysjobhistory as hist inner join msdb.dbo.sysjobs as job on hist.job_id = "
                             "job.job_id where hist.step_id LIKE :STID and job.name LIKE :JOBNAME order by "
                             "hist.instance_id desc"))
        << sql.toStdString();
    EXPECT_TRUE(JobHistoryStatement(0).startsWith("select top 0 "));
    // Without a job name the filter is left out altogether; with one, the apostrophe is doubled
    // inside the literal.
    EXPECT_EQ(RunningJobsStatement(""), "exec msdb.dbo.sp_help_job @execution_status = 0");
    EXPECT_EQ(RunningJobsStatement("o'neil"),
              "exec msdb.dbo.sp_help_job @execution_status = 0, @job_aspect = 'JOB', @job_name = N'o''neil'");
}

namespace {
// job name, step id, step name, start, duration, status; server "srv", now "2024-01-05 10:00:00".
QVariantList Row(const char* job, const char* step, const char* stepName, const char* start, const char* duration,
                 int status)
{
    // The order is that of the history columns, not of the parameters: start and duration stand
    // before the step. The fixed server time near the end is what a running job is given as its
    // start.
    return {job, "srv", start, duration, step, stepName, QString("msg ") + stepName, "0", "0", "2024-01-05 10:00:00",
            QString::number(status)};
}
QStringList Names(const JobHistoryRecords& r, bool steps)
{
    QStringList out;
    // GridOrder gives indexes into Records, which keep their arrival order. Headers are printed as
    // name/message, steps are indented, and a star marks a record that is executing.
    for (int i : r.GridOrder(steps)) {
        const RecJobHist& rec = r.Records().at(i);
        out << (rec.IsHeader() ? rec.Name + "/" + rec.Message : "  " + rec.StepName) + (rec.IsExecuting ? "*" : "");
    }
    return out;
}
} // namespace

TEST(JobsHistoryText, RunningJobsComeFirstWithoutStepHistory)
{
    JobHistoryRecords r;
    // Running jobs are added before the history, and the finished run of the same job stays a
    // separate line below.
    r.AddRunning("nightly", "srv");
    r.AddHistoryRow(Row("nightly", "0", "(ジョブ結果)", "2024-01-04 01:00:00", "130", 1));
    r.AddHistoryRow(Row("weekly", "0", "(ジョブ結果)", "2024-01-03 01:00:00", "5", 0));
    EXPECT_EQ(Names(r, false), (QStringList{"nightly/実行中*", "nightly/msg (ジョブ結果)", "weekly/msg (ジョブ結果)"}));
    const RecJobHist& running = r.Records().at(0);
    EXPECT_EQ(running.Run_status, 4);
    // This way of adding a running job gives no start time, unlike a run recognised from its step
    // rows.
    EXPECT_TRUE(running.Run_Datetime.isEmpty());
    // The header is shown with job and server, and its raw duration "130" as 00:01:30.
    EXPECT_EQ(JobHistoryRecords::GridCells(r.Records().at(1)),
              (QStringList{"nightly", "srv", "0", "(ジョブ結果)", "msg (ジョブ結果)", "0", "2024-01-04 01:00:00",
                           "00:01:30", "0"}));
    EXPECT_EQ(JobStatusImage(r.Records().at(1).Run_status), 128);
    EXPECT_EQ(JobStatusImage(r.Records().at(2).Run_status), 130);
}

TEST(JobsHistoryText, StepRowsFollowTheirRunOldestFirst)
{
    JobHistoryRecords r;
    // Newest first: nightly still runs (its newest row is a step), weekly ended.
    r.AddHistoryRow(Row("nightly", "2", "load", "2024-01-05 09:59:00", "40", 1));
    // Both steps arrive before a step 0 row of their job, so no result exists for them yet and a
    // running header is put ahead of them. The later step 0 row starts a finished run, whose steps
    // follow it.
    r.AddHistoryRow(Row("nightly", "1", "copy", "2024-01-05 09:58:00", "60", 1));
    r.AddHistoryRow(Row("nightly", "0", "(ジョブ結果)", "2024-01-04 01:00:00", "200", 1));
    r.AddHistoryRow(Row("nightly", "2", "load", "2024-01-04 01:01:00", "100", 1));
    r.AddHistoryRow(Row("nightly", "1", "copy", "2024-01-04 01:00:00", "100", 1));
    // The newest row of weekly is its result, so no running header is made for it.
    r.AddHistoryRow(Row("weekly", "0", "(ジョブ結果)", "2024-01-03 01:00:00", "5", 0));
    r.AddHistoryRow(Row("weekly", "1", "scan", "2024-01-03 01:00:00", "5", 0));
    // Within a run the steps are turned round for display: load arrives before copy but is shown
    // after it.
    EXPECT_EQ(Names(r, true), (QStringList{"nightly/実行中*", "  copy*", "  load*", "nightly/msg (ジョブ結果)", "  copy",
                                           "  load", "weekly/msg (ジョブ結果)", "  scan"}));
    // Index 0 is the header made for the running job; index 1 is still load, because the reversal
    // touches the display order and not the records.
    const RecJobHist& running = r.Records().at(0);
    EXPECT_EQ(running.Run_Datetime, "2024-01-05 10:00:00"); // the server's time now
    EXPECT_EQ(running.Run_status, 4);
    // A step row shows no job name or server.
    EXPECT_EQ(JobHistoryRecords::GridCells(r.Records().at(1)).mid(0, 4), (QStringList{"", "", "2", "load"}));
}

// The line carries status -1, which has no image, so the list shows a text without an icon.
TEST(JobsHistoryText, NothingFoundIsOneLine)
{
    JobHistoryRecords r;
    r.SetNoHistory("nightly");
    ASSERT_EQ(r.Records().size(), 1);
    EXPECT_EQ(r.Records().at(0).Message, "実行履歴が存在しません。");
    EXPECT_EQ(r.Records().at(0).Run_status, -1);
    EXPECT_EQ(JobStatusImage(-1), -1);
    EXPECT_EQ(Names(r, true), QStringList{"nightly/実行履歴が存在しません。"});
}

TEST(JobsRunText, LogLinesAndStatements)
{
    // The start "5" and the duration "115" get the same padding: 00:00:05 and 00:01:15. The server
    // message comes last, unchanged.
    EXPECT_EQ(RunLogLines("20240105", "5", "115", "load", 1, "done"),
              (QStringList{"2024/01/05 00:00:05 (00:01:15 経過)", "実行ステップ : load", "状態 : 成功", "done"}));
    // A status without a text of its own is shown as its number, as 7 is here.
    const struct {
        int status;
        const char* text;
    } states[] = {{0, "失敗"}, {1, "成功"}, {2, "再試行"}, {3, "キャンセル"}, {4, "実行中"}, {7, "7"}};
    for (const auto& s : states)
        EXPECT_EQ(RunStatusText(s.status), s.text);
    // The milliseconds are dropped and the rest is read as one number, so the leading zero of 09
    // disappears: 93005.
    EXPECT_EQ(ClockTimeDigits("09:30:05:123"), 93005);
    // With an empty step name the @step_name argument is left out.
    EXPECT_EQ(StartJobStatement("o'neil", ""), "EXEC msdb.dbo.sp_start_job N'o''neil'");
    EXPECT_EQ(StartJobStatement("夜間", "読込"), "EXEC msdb.dbo.sp_start_job N'夜間', @step_name = N'読込'");
    // Both stop paths send the name as a Unicode literal.
    EXPECT_EQ(StopJobStatement("夜間"), "EXEC msdb.dbo.sp_stop_job N'夜間'");
}
