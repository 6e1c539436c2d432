#pragma once
// The SQL and texts of the job list window, without any window: the job and schedule
// listings, the last-run text, the enable, disable and delete calls and the script file names.
#include <QString>

namespace qv::jobs {

// Jobs with owner, category, enabled flag, creation, last run date and time, description, id.
QString JobListQuery();
// Below version 9 the schedules of the job :JOBNAME, else every shared schedule.
QString ScheduleListQuery(int version);
// "有効" / "無効".
QString StateText(bool enabled);
// last_run_date of 8 digits and last_run_time padded to 6: "yyyy/mm/dd hh:mm:ss"; else empty.
QString LastRunText(const QString& runDate, const QString& runTime);

QString EnableJobStatement(const QString& jobId, bool enable);
// version below 9: by the owning job and the schedule's name; else by the schedule id.
QString EnableScheduleStatement(int version, const QString& jobId, const QString& name, const QString& scheduleId,
                                bool enable);
QString DeleteJobStatement(const QString& jobId, int version);
QString DeleteScheduleStatement(int version, const QString& jobId, const QString& name, const QString& scheduleId,
                                bool deleteAttached);
// The script file of a job (type 97) or schedule (117): "name.SQL" or "name(ID_id).SQL".
QString JobScriptFileName(int objectType, const QString& name, const QString& scheduleId);

} // namespace qv::jobs
