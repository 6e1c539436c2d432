// The job list's statements and texts without a window.
#include "admin/jobs/jobs_list_text.h"

#include <gtest/gtest.h>

using namespace qv::jobs;

TEST(JobsListText, LastRunAndState)
{
    EXPECT_EQ(LastRunText("20240105", "93000"), "2024/01/05 09:30:00");
    EXPECT_EQ(LastRunText("0", "0"), ""); // never ran
    EXPECT_EQ(StateText(true), "有効");
    EXPECT_EQ(StateText(false), "無効");
}

TEST(JobsListText, StatementsByVersion)
{
    const struct {
        QString sql, expected;
    } cases[] = {
        {EnableJobStatement("A-1", true), "EXEC msdb.dbo.sp_update_job @job_id = 'A-1', @enabled = 1"},
        {EnableJobStatement("A-1", false), "EXEC msdb.dbo.sp_update_job @job_id = 'A-1', @enabled = 0"},
        {EnableScheduleStatement(15, "", "s", "12", false), "EXEC msdb.dbo.sp_update_schedule @schedule_id =12, @enabled = 0"},
        {EnableScheduleStatement(8, "A-1", "夜'間", "3", true),
         "EXEC msdb.dbo.sp_update_jobschedule @job_id = 'A-1', @name = N'夜''間', @enabled = 1"},
        {DeleteJobStatement("A-1", 15), "EXEC msdb.dbo.sp_delete_job @job_id = 'A-1', @delete_unused_schedule = 0"},
        {DeleteJobStatement("A-1", 8), "EXEC msdb.dbo.sp_delete_job @job_id = 'A-1'"},
        {DeleteScheduleStatement(15, "", "s", "12", true), "EXEC msdb.dbo.sp_delete_schedule 12, NULL, 1"},
        {DeleteScheduleStatement(15, "", "s", "12", false), "EXEC msdb.dbo.sp_delete_schedule 12, NULL, 0"},
        {DeleteScheduleStatement(8, "A-1", "夜間", "3", false), "EXEC msdb.dbo.sp_delete_jobschedule 'A-1', NULL, N'夜間'"},
        {ScheduleListQuery(8), "EXEC msdb.dbo.sp_help_jobschedule NULL, :JOBNAME"},
        {ScheduleListQuery(9), "EXEC msdb.dbo.sp_help_schedule"},
        {JobScriptFileName(97, "nightly", ""), "nightly.SQL"},
        {JobScriptFileName(117, "daily", "12"), "daily(ID_12).SQL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.sql, c.expected);
    EXPECT_TRUE(JobListQuery().startsWith("set nocount on create table #Categorytemp"));
    EXPECT_TRUE(JobListQuery().endsWith("on job.job_id = jserv.job_id drop table #Categorytemp set nocount off"));
}
