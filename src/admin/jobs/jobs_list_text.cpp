/*
 * Composes the T-SQL and display texts of the job list as strings, without running anything. Jobs
 * are addressed by job_id, while the schedule statements change at version 9: below it a schedule
 * is reached through its job, from 9 on it is shared and reached by its own id.
 */
#include "admin/jobs/jobs_list_text.h"

#include "admin/jobs/jobs_history_text.h"
#include "services/object_types.h"
#include "services/qvstrings.h"

#include <QStringList>

namespace qv::jobs {

QString JobListQuery()
{
    // The parts form one batch, with nocount keeping row counts ahead of the select away from the
    // client. The inner join leaves out a job whose category sp_help_category does not return; the
    // outer join keeps a job without a server row, its last run being null.
    return QStringList{
        QStringLiteral("set nocount on create table #Categorytemp (category_id int NOT NULL, ceatgory_type sysname NOT "
                       "NULL, name sysname NOT NULL)"),
        QStringLiteral("insert into #Categorytemp (category_id, ceatgory_type, name) exec msdb.dbo.sp_help_category 'JOB'"),
        QStringLiteral("select job.name, SUSER_SNAME(job.owner_sid), Cat.name, job.enabled, job.date_created,"),
        QStringLiteral("jserv.last_run_date, jserv.last_run_time, job.description, job.job_id from msdb.dbo.sysjobs job"),
        QStringLiteral("inner join #Categorytemp Cat on job.category_id = Cat.category_id"),
        QStringLiteral("left outer join msdb.dbo.sysjobservers jserv"),
        QStringLiteral("on job.job_id = jserv.job_id"),
        QStringLiteral("drop table #Categorytemp set nocount off")}
        .join(QLatin1Char(' '));
}

QString ScheduleListQuery(int version)
{
    return version < 9 ? QStringLiteral("EXEC msdb.dbo.sp_help_jobschedule NULL, :JOBNAME")
                       : QStringLiteral("EXEC msdb.dbo.sp_help_schedule");
}

QString StateText(bool enabled) { return enabled ? QString::fromUtf8("有効") : QString::fromUtf8("無効"); }

QString LastRunText(const QString& runDate, const QString& runTime)
{
    // A job that has never run has 0 as its date, one digit, and so gets an empty text. A time of
    // 93000 becomes 09:30:00.
    if (runDate.size() != 8)
        return QString();
    return YyyyMmDdText(runDate) + QLatin1Char(' ') + HhMmSsText(runTime);
}

namespace {
QString Ending(bool enable) { return enable ? QStringLiteral(", @enabled = 1") : QStringLiteral(", @enabled = 0"); }
} // namespace

QString EnableJobStatement(const QString& jobId, bool enable)
{
    return QStringLiteral("EXEC msdb.dbo.sp_update_job @job_id = ") + QuoteLiteral(jobId) + Ending(enable);
}

// Schedule names go as Unicode literals, so that names outside the server's code page match.
QString EnableScheduleStatement(int version, const QString& jobId, const QString& name, const QString& scheduleId,
                                bool enable)
{
    if (version < 9)
        return QStringLiteral("EXEC msdb.dbo.sp_update_jobschedule @job_id = ") + QuoteLiteral(jobId) +
               QStringLiteral(", @name = N") + QuoteLiteral(name) + Ending(enable);
    // The id is inserted unquoted, so it must be the schedule's number and never its name.
    return QStringLiteral("EXEC msdb.dbo.sp_update_schedule @schedule_id =") + scheduleId + Ending(enable);
}

QString DeleteJobStatement(const QString& jobId, int version)
{
    QString sql = QStringLiteral("EXEC msdb.dbo.sp_delete_job @job_id = ") + QuoteLiteral(jobId);
    // The procedure's default is 1, which would also delete schedules that no other job uses.
    if (version >= 9)
        sql += QStringLiteral(", @delete_unused_schedule = 0");
    return sql;
}

QString DeleteScheduleStatement(int version, const QString& jobId, const QString& name, const QString& scheduleId,
                                bool deleteAttached)
{
    // The arguments are positional: job id, job name, schedule name. The job name is NULL because
    // the id already picks the job.
    if (version < 9)
        return QStringLiteral("EXEC msdb.dbo.sp_delete_jobschedule ") + QuoteLiteral(jobId) + QStringLiteral(", NULL, N") +
               QuoteLiteral(name);
    // The last argument is @force_delete; with 0 the server refuses a schedule still attached to a
    // job.
    return QStringLiteral("EXEC msdb.dbo.sp_delete_schedule ") + scheduleId + QStringLiteral(", NULL, ") +
           (deleteAttached ? QStringLiteral("1") : QStringLiteral("0"));
}

QString JobScriptFileName(int objectType, const QString& name, const QString& scheduleId)
{
    // Shared schedules may have equal names, so the id keeps their files apart: Daily with id 7
    // becomes "Daily(ID_7).SQL".
    if (objectType == ObjType::Schedule)
        return name + QStringLiteral("(ID_") + scheduleId + QStringLiteral(").SQL");
    return name + QStringLiteral(".SQL");
}

} // namespace qv::jobs
