#pragma once
// The statements of the shared schedule window, without any window: CREATE (sp_add_schedule
// with its job attachments, or sp_add_jobschedule on SQL Server 2000), ALTER, DROP, the delete
// statement, the new id's look-up and the catalog reads. Every call names msdb.dbo. itself.
#include "admin/jobs/jobs_schedule_text.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::jobs {

// One row of the job assignment grid.
struct ScheduleJobTick {
    QString job;
    bool ticked = false;
    bool loadedTicked = false; // the tick at the last load
};

struct SharedScheduleInput {
    int version = 9;
    QString id;
    QString name;
    QString loadedName; // the name at the last load
    ScheduleValues values;
    QList<ScheduleJobTick> jobs;
    // The first ticked job; empty when none.
    QString FirstTickedJob() const;
    bool Attached() const;
};

// keepNewId (the create command, from version 9 on): the batch always takes the id
// sp_add_schedule gives back and leaves it in the session's table #new_schedule_id, which
// SharedScheduleNewIdQuery reads.
QStringList SharedScheduleCreate(const SharedScheduleInput& in, bool keepNewId = false);
QStringList SharedScheduleAlter(const SharedScheduleInput& in);
QStringList SharedScheduleDrop(const SharedScheduleInput& in);
// The delete command's statement: the DROP statement without "go".
QString SharedScheduleDelete(const SharedScheduleInput& in);
// The new schedule's id after a create: column 0 of the first row (from version 9 on the id the
// create batch kept; the statement after it, SharedScheduleNewIdDrop, removes the table).
QString SharedScheduleNewIdQuery(const SharedScheduleInput& in);
QString SharedScheduleNewIdDrop();
// The schedules of one name (parameter :NAME): a script the user wrote himself keeps no id.
QString SharedScheduleIdByNameQuery();

// Every job with "1" in its second column when it uses the schedule; parameter :SCID.
QString ScheduleJobsQuery();
// The schedule's columns (0 name … 11 active_end_time); parameter :SCHEDULE_ID, below version 9
// also :JOB_NAME first.
QString ScheduleReadQuery(int version);
// A ScheduleReadQuery row (its cells as texts): the schedule's name and msdb's schedule columns;
// any cell after active_end_time (the uid from version 9 on) is not read.
struct LoadedSchedule {
    QString name;
    MsdbSchedule schedule;
};
LoadedSchedule ScheduleFromCatalog(const QStringList& row);
// Parameter names of ScheduleReadQuery in their order.
QStringList ScheduleReadParams(int version);

} // namespace qv::jobs
