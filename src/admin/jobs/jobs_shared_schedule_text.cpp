/*
 * Builds the T-SQL text that creates, changes, deletes and reads back an Agent schedule; running
 * it is left to the caller. Version 9 is the dividing line: below it a schedule belongs to one job
 * and is addressed by job and schedule name, from it on a schedule stands alone, has an id and is
 * linked to jobs by separate calls. The writing functions start from a SharedScheduleInput, while
 * a read pairs ScheduleReadQuery with ScheduleReadParams and hands the row to ScheduleFromCatalog.
 * A create that keeps its id is followed, in the same session, by the id look-up and then the drop
 * of its table.
 */
#include "admin/jobs/jobs_shared_schedule_text.h"

#include "services/qvstrings.h"

namespace qv::jobs {

namespace {
} // namespace

// Below version 9 this one name stands for the whole tick list, because the older procedures take
// a single job; further ticks have no effect there.
QString SharedScheduleInput::FirstTickedJob() const
{
    for (const ScheduleJobTick& j : jobs)
        if (j.ticked)
            return j.job;
    return {};
}

// Tells SharedScheduleCreate whether attach calls will need the new id. It looks at the ticks, not
// at the job names.
bool SharedScheduleInput::Attached() const
{
    for (const ScheduleJobTick& j : jobs)
        if (j.ticked)
            return true;
    return false;
}

QStringList SharedScheduleCreate(const SharedScheduleInput& in, bool keepNewId)
{
    QStringList lines;
    // Without a name there is nothing to create: the list comes back empty, without even the
    // closing "go".
    if (in.name.isEmpty())
        return lines;
    // Only the sp_add_schedule branch can declare @NewId and fill the temporary table, so the flag
    // is dropped below version 9.
    keepNewId = keepNewId && in.version >= 9;
    if (in.version < 9) {
        lines << ScheduleParamLines(QStringLiteral("EXEC msdb.dbo.sp_add_jobschedule @job_name = ") +
                                        QuoteNLiteral(in.FirstTickedJob()) + QStringLiteral(", @name = ") +
                                        QuoteNLiteral(in.name) + QStringLiteral(", "),
                                    in.values, ScheduleForm::Window);
    } else {
        // The new id is needed for the attach calls, for the caller, or for both. With no tick and
        // keepNewId false, @NewId is neither declared nor read. ScheduleParamLines gets the same
        // flag, so the declaration and the parameter text are decided together.
        const bool attached = in.Attached() || keepNewId;
        if (attached)
            lines << QStringLiteral("DECLARE @NewId integer");
        lines << ScheduleParamLines(QStringLiteral("EXEC msdb.dbo.sp_add_schedule @schedule_name = ") + QuoteNLiteral(in.name) +
                                        QStringLiteral(", "),
                                    in.values, ScheduleForm::Window, attached);
        // No "go" may come between these statements, since @NewId ends with its batch. Two ticked
        // jobs give two attach calls that read the same @NewId. The leading NULL is the job id's
        // place; the job is found by name.
        for (const ScheduleJobTick& j : in.jobs)
            if (j.ticked)
                lines << QStringLiteral("EXEC msdb.dbo.sp_attach_schedule NULL, ") + QuoteNLiteral(j.job) + QStringLiteral(", @NewId");
        // "select into" creates the table and fails if the session still has one, so
        // SharedScheduleNewIdDrop must run before the next create that keeps its id.
        if (keepNewId)
            lines << QStringLiteral("select @NewId as schedule_id into #new_schedule_id");
    }
    lines << QStringLiteral("go");
    return lines;
}

// The schedule is found by what was loaded, loadedName below version 9 and the id from then on.
// The current name goes out only as @new_name, which lets one call rename the schedule and change
// its values.
QStringList SharedScheduleAlter(const SharedScheduleInput& in)
{
    QStringList lines;
    if (in.version < 9) {
        lines << ScheduleParamLines(QStringLiteral("EXEC msdb.dbo.sp_update_jobschedule @job_name = ") +
                                        QuoteNLiteral(in.FirstTickedJob()) + QStringLiteral(", @name = ") +
                                        QuoteNLiteral(in.loadedName) + QStringLiteral(", @new_name = ") + QuoteNLiteral(in.name) +
                                        QStringLiteral(", "),
                                    in.values, ScheduleForm::Window);
        return lines;
    }
    lines << ScheduleParamLines(QStringLiteral("EXEC msdb.dbo.sp_update_schedule @schedule_id = ") + NumberArg(in.id) +
                                    QStringLiteral(", @new_name = ") + QuoteNLiteral(in.name) + QStringLiteral(", "),
                                in.values, ScheduleForm::Window);
    for (const ScheduleJobTick& j : in.jobs) {
        // Only differences from the last load are written: a job ticked now but not then is
        // attached, one ticked then but not now is detached, and an equal pair gives no statement.
        if (j.ticked == j.loadedTicked)
            continue;
        // The closing 0 of the detach call is @delete_unused_schedule: the schedule stays in msdb
        // even when its last job is detached.
        if (j.ticked)
            lines << QStringLiteral("EXEC msdb.dbo.sp_attach_schedule NULL, ") + QuoteNLiteral(j.job) + QStringLiteral(", ") +
                         NumberArg(in.id);
        else
            lines << QStringLiteral("EXEC msdb.dbo.sp_detach_schedule NULL, ") + QuoteNLiteral(j.job) + QStringLiteral(", ") +
                         NumberArg(in.id) + QStringLiteral(", NULL, 0");
        lines << QStringLiteral("go");
    }
    return lines;
}

QString SharedScheduleDelete(const SharedScheduleInput& in)
{
    if (in.version < 9)
        return QStringLiteral("EXEC msdb.dbo.sp_delete_jobschedule NULL, ") + QuoteNLiteral(in.FirstTickedJob()) +
               QStringLiteral(", ") + QuoteNLiteral(in.name);
    // The closing 1 is @force_delete. Without it sp_delete_schedule refuses a schedule that is
    // still attached to a job.
    return QStringLiteral("EXEC msdb.dbo.sp_delete_schedule ") + NumberArg(in.id) + QStringLiteral(", NULL, 1");
}

QStringList SharedScheduleDrop(const SharedScheduleInput& in) { return {SharedScheduleDelete(in), QStringLiteral("go")}; }

// From version 9 on this needs a preceding create with keepNewId true on the same connection,
// because a # table is visible to its own session alone. Below version 9 the schedule is looked up
// by job and name, and there is no table to drop afterwards.
QString SharedScheduleNewIdQuery(const SharedScheduleInput& in)
{
    if (in.version < 9)
        return QStringLiteral("EXEC msdb.dbo.sp_help_jobschedule NULL, ") + QuoteNLiteral(in.FirstTickedJob()) +
               QStringLiteral(", ") + QuoteNLiteral(in.name);
    return QStringLiteral("select schedule_id from #new_schedule_id");
}

QString SharedScheduleNewIdDrop() { return QStringLiteral("drop table #new_schedule_id"); }

// Schedule names are not unique in msdb, so the caller must expect several rows as well as none.
QString SharedScheduleIdByNameQuery()
{
    return QStringLiteral("select schedule_id from msdb.dbo.sysschedules where name = :NAME");
}

QString ScheduleJobsQuery()
{
    // The schedule id is tested in the join's "on" part, not in a "where": a job without this
    // schedule then stays in the result with a null schedule_id and gets '0'. In a "where" it
    // would disappear from the list.
    return QStringLiteral("select job.name,\r\n"
                          "case\r\n"
                          "when sc.schedule_id is null then '0' else '1'\r\n"
                          "end as attached\r\n"
                          "from msdb.dbo.sysjobs as job\r\n"
                          "left outer join msdb.dbo.sysjobschedules as sc\r\n"
                          "on (job.job_id = sc.job_id) and (sc.schedule_id = :SCID)");
}

QString ScheduleReadQuery(int version)
{
    // The insert has no column list, so the temporary table must match the result of
    // sp_help_schedule in number and order of columns. The procedure lists every schedule here,
    // and the "where" picks the one wanted.
    if (version >= 9)
        return QStringLiteral(
            "create table #tmp_sp_help_schedule\r\n"
            "(schedule_id int null, schedule_uid uniqueidentifier null, schedule_name nvarchar(128) null,\r\n"
            "enabled int null, freq_type int null, freq_interval int null, freq_subday_type int null,\r\n"
            "freq_subday_interval int null, freq_relative_interval int null, freq_recurrence_factor int null,\r\n"
            "active_start_date int null, active_end_date int null, active_start_time int null,\r\n"
            "active_end_time int null, date_created datetime null, schedule_description nvarchar(4000) null,\r\n"
            "job_count int null)\r\n"
            "insert into #tmp_sp_help_schedule exec msdb.dbo.sp_help_schedule\r\n"
            "select schedule_name, enabled, freq_type, freq_interval, freq_subday_type, freq_subday_interval,\r\n"
            "freq_relative_interval, freq_recurrence_factor, active_start_date, active_end_date,\r\n"
            "active_start_time, active_end_time, schedule_uid from #tmp_sp_help_schedule\r\n"
            "where schedule_id = :SCHEDULE_ID\r\n"
            "drop table #tmp_sp_help_schedule");
    // The cursor calls sp_help_jobschedule for the named job. Its rows carry no job id, so they
    // arrive with a null job_id and the update stamps them before the next fetch; the final join
    // relies on that. The selected columns keep the order of the version 9 query, so one reader
    // serves both.
    return QStringLiteral(
        "create table #tmp_sp_help_jobschedule\r\n"
        "(schedule_id int null, schedule_name nvarchar(128) null, enabled int null, freq_type int null,\r\n"
        "freq_interval int null, freq_subday_type int null, freq_subday_interval int null,\r\n"
        "freq_relative_interval int null, freq_recurrence_factor int null, active_start_date int null,\r\n"
        "active_end_date int null, active_start_time int null, active_end_time int null,\r\n"
        "date_created datetime null, schedule_description nvarchar(4000) null, next_run_date int null,\r\n"
        "next_run_time int null, job_id uniqueidentifier null)\r\n"
        "declare @job_id uniqueidentifier\r\n"
        "declare crs cursor local fast_forward\r\n"
        "for ( SELECT sv.job_id AS [JobID] FROM msdb.dbo.sysjobs_view AS sv WHERE (sv.name=:JOB_NAME) )\r\n"
        "open crs\r\n"
        "fetch crs into @job_id\r\n"
        "while @@fetch_status >= 0\r\n"
        "begin\r\n"
        "insert into #tmp_sp_help_jobschedule (schedule_id, schedule_name, enabled, freq_type, freq_interval,\r\n"
        "freq_subday_type, freq_subday_interval, freq_relative_interval, freq_recurrence_factor,\r\n"
        "active_start_date, active_end_date, active_start_time, active_end_time, date_created,\r\n"
        "schedule_description, next_run_date, next_run_time)\r\n"
        "exec msdb.dbo.sp_help_jobschedule @job_id = @job_id\r\n"
        "update #tmp_sp_help_jobschedule set job_id = @job_id where job_id is null\r\n"
        "fetch crs into @job_id\r\n"
        "end\r\n"
        "close crs\r\n"
        "deallocate crs\r\n"
        "SELECT\r\n"
        "tshj.schedule_name AS [Name],\r\n"
        "tshj.enabled AS [IsEnabled],\r\n"
        "tshj.freq_type AS [FrequencyTypes],\r\n"
        "tshj.freq_interval AS [FrequencyInterval],\r\n"
        "tshj.freq_subday_type AS [FrequencySubDayTypes],\r\n"
        "tshj.freq_subday_interval AS [FrequencySubDayInterval],\r\n"
        "tshj.freq_relative_interval AS [FrequencyRelativeIntervals],\r\n"
        "tshj.freq_recurrence_factor AS [FrequencyRecurrenceFactor],\r\n"
        "tshj.active_start_date AS [ActiveStartDateInt],\r\n"
        "tshj.active_end_date AS [ActiveEndDateInt],\r\n"
        "tshj.active_start_time AS [ActiveStartTimeOfDayInt],\r\n"
        "tshj.active_end_time AS [ActiveEndTimeOfDayInt]\r\n"
        "FROM msdb.dbo.sysjobs_view AS sv\r\n"
        "INNER JOIN #tmp_sp_help_jobschedule AS tshj ON tshj.job_id=sv.job_id\r\n"
        "WHERE (tshj.schedule_id=:SCHEDULE_ID)\r\n"
        "drop table #tmp_sp_help_jobschedule;");
}

// Cell 0 is the name, and the schedule columns are read from cell 1 on. A row without cells gives
// an empty name, as value() does not fail out of range.
LoadedSchedule ScheduleFromCatalog(const QStringList& row)
{
    return {row.value(0), MsdbScheduleFromCells(row, 1)};
}

// The names follow the order in which the placeholders appear in the query text, so a change to
// either function must be carried over to the other.
QStringList ScheduleReadParams(int version)
{
    if (version >= 9)
        return {QStringLiteral("SCHEDULE_ID")};
    return {QStringLiteral("JOB_NAME"), QStringLiteral("SCHEDULE_ID")};
}

} // namespace qv::jobs
