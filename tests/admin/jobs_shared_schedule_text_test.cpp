// The shared schedule statements without a window, on SQL Server 2000 and from 2005 on.
#include "admin/jobs/jobs_shared_schedule_text.h"

#include "support/modal_helper.h"

#include <gtest/gtest.h>

using namespace qv::jobs;

namespace {
SharedScheduleInput Input(int version, QList<ScheduleJobTick> jobs)
{
    SharedScheduleInput in;
    in.version = version;
    in.id = "12";
    in.name = "月末'平日";
    in.loadedName = "old";
    in.values.unit = "月ごと(相対指定)";
    in.values.interval = "1";
    in.values.week = "最終週";
    in.values.relativeDay = "平日";
    in.values.subdayType = "1回のみ";
    in.values.startDate = "20240131";
    in.values.startTime = "093000";
    in.jobs = std::move(jobs);
    return in;
}
const QStringList Body{"    @freq_interval          = 9,", "    @freq_relative_interval = 16,",
                       "    @freq_recurrence_factor = 1,", "    @freq_subday_type       = 1,",
                       "    @active_start_date      = 20240131,", "    @active_start_time      = 093000,"};
QStringList WithoutLastComma(QStringList lines)
{
    lines.last().chop(1);
    return lines;
}
} // namespace

TEST(JobsSharedScheduleText, CreateAttachedToTwoJobsIsOneBatch)
{
    const auto in = Input(9, {{"a", true, false}, {"b", false, false}, {"c'x", true, false}});
    EXPECT_EQ(SharedScheduleCreate(in),
              (QStringList{"DECLARE @NewId integer",
                          "EXEC msdb.dbo.sp_add_schedule @schedule_name = N'月末''平日', @enabled = 1, @freq_type = 32,"} +
                  Body +
                  QStringList{"    @schedule_id            = @NewId output",
                              "EXEC msdb.dbo.sp_attach_schedule NULL, N'a', @NewId",
                              "EXEC msdb.dbo.sp_attach_schedule NULL, N'c''x', @NewId", "go"}));
    const auto alone = Input(9, {{"a", false, false}});
    EXPECT_EQ(SharedScheduleCreate(alone),
              (QStringList{"EXEC msdb.dbo.sp_add_schedule @schedule_name = N'月末''平日', @enabled = 1, @freq_type = 32,"} +
                  WithoutLastComma(Body) + QStringList{"go"}));
    SharedScheduleInput unnamed = alone;
    unnamed.name.clear();
    EXPECT_TRUE(SharedScheduleCreate(unnamed).isEmpty());
}

TEST(JobsSharedScheduleText, AlterAttachesAndDetachesChangedTicksOnly)
{
    const auto in = Input(9, {{"keep", true, true}, {"gone", false, true}, {"new", true, false}, {"no", false, false}});
    EXPECT_EQ(SharedScheduleAlter(in),
              (QStringList{"EXEC msdb.dbo.sp_update_schedule @schedule_id = 12, @new_name = N'月末''平日', @enabled = 1, "
                          "@freq_type = 32,"} +
                  WithoutLastComma(Body) +
                  QStringList{"EXEC msdb.dbo.sp_detach_schedule NULL, N'gone', 12, NULL, 0", "go",
                              "EXEC msdb.dbo.sp_attach_schedule NULL, N'new', 12", "go"}));
}

TEST(JobsSharedScheduleText, SqlServer2000WorksThroughTheTickedJob)
{
    const auto in = Input(8, {{"x", false, false}, {"job1", true, true}});
    EXPECT_EQ(SharedScheduleCreate(in).first(),
              "EXEC msdb.dbo.sp_add_jobschedule @job_name = N'job1', @name = N'月末''平日', @enabled = 1, @freq_type = 32,");
    EXPECT_EQ(SharedScheduleAlter(in).first(),
              "EXEC msdb.dbo.sp_update_jobschedule @job_name = N'job1', @name = N'old', @new_name = N'月末''平日', "
              "@enabled = 1, @freq_type = 32,");
    EXPECT_EQ(SharedScheduleDrop(in),
              (QStringList{"EXEC msdb.dbo.sp_delete_jobschedule NULL, N'job1', N'月末''平日'", "go"}));
    EXPECT_EQ(SharedScheduleNewIdQuery(in), "EXEC msdb.dbo.sp_help_jobschedule NULL, N'job1', N'月末''平日'");
    EXPECT_EQ(ScheduleReadParams(8), (QStringList{"JOB_NAME", "SCHEDULE_ID"}));
}

TEST(JobsSharedScheduleText, DropAndNewIdFrom2005On)
{
    const auto in = Input(9, {});
    EXPECT_EQ(SharedScheduleDrop(in), (QStringList{"EXEC msdb.dbo.sp_delete_schedule 12, NULL, 1", "go"}));
    EXPECT_EQ(SharedScheduleDelete(in), "EXEC msdb.dbo.sp_delete_schedule 12, NULL, 1");
    EXPECT_EQ(SharedScheduleNewIdQuery(in), "select schedule_id from #new_schedule_id");
    EXPECT_TRUE(ScheduleReadQuery(9).contains("where schedule_id = :SCHEDULE_ID"));
    EXPECT_TRUE(ScheduleJobsQuery().endsWith("and (sc.schedule_id = :SCID)"));
}

// The schedule row as the window reads it, under either version's column names: each cell in
// its own field (every cell of a row differs, so two fields read from swapped cells fail), the
// uid after active_end_time unread.
TEST(JobsSharedScheduleText, ReadRowDecodedByField)
{
    struct Case {
        const char* what;
        QStringList row;
        LoadedSchedule expected;
    };
    const Case cases[] = {
        {"sp_help_schedule row with its uid",
         {"夜間'集計", "0", "32", "6", "4", "15", "2", "3", "20240131", "20251231", "83000", "174500",
          "0B4D1E6A-55C2-4E0F-9F13-7A2B6C8D9E01"},
         {"夜間'集計",
          {.enabled = "0", .freqType = 32, .freqInterval = 6, .freqSubdayType = 4, .freqSubdayInterval = 15,
           .freqRelativeInterval = 2, .freqRecurrenceFactor = 3, .activeStartDate = "20240131",
           .activeEndDate = "20251231", .activeStartTime = "83000", .activeEndTime = "174500"}}},
        {"sp_help_jobschedule row",
         {"毎晩 2 時", "1", "4", "7", "8", "12", "0", "5", "20261102", "99991231", "20000", "235959"},
         {"毎晩 2 時",
          {.enabled = "1", .freqType = 4, .freqInterval = 7, .freqSubdayType = 8, .freqSubdayInterval = 12,
           .freqRelativeInterval = 0, .freqRecurrenceFactor = 5, .activeStartDate = "20261102",
           .activeEndDate = "99991231", .activeStartTime = "20000", .activeEndTime = "235959"}}},
    };
    for (const Case& c : cases) {
        const LoadedSchedule got = ScheduleFromCatalog(c.row);
        EXPECT_EQ(got.name, c.expected.name) << c.what;
        const MsdbSchedule &g = got.schedule, &e = c.expected.schedule;
        EXPECT_EQ(g.enabled, e.enabled) << c.what;
        EXPECT_EQ(g.freqType, e.freqType) << c.what;
        EXPECT_EQ(g.freqInterval, e.freqInterval) << c.what;
        EXPECT_EQ(g.freqSubdayType, e.freqSubdayType) << c.what;
        EXPECT_EQ(g.freqSubdayInterval, e.freqSubdayInterval) << c.what;
        EXPECT_EQ(g.freqRelativeInterval, e.freqRelativeInterval) << c.what;
        EXPECT_EQ(g.freqRecurrenceFactor, e.freqRecurrenceFactor) << c.what;
        EXPECT_EQ(g.activeStartDate, e.activeStartDate) << c.what;
        EXPECT_EQ(g.activeEndDate, e.activeEndDate) << c.what;
        EXPECT_EQ(g.activeStartTime, e.activeStartTime) << c.what;
        EXPECT_EQ(g.activeEndTime, e.activeEndTime) << c.what;
    }
}
