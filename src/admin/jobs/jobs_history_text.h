#pragma once
// The SQL and the record logic of the job history and job run windows, without any window:
// the history statement, the running-jobs call, the records of one loading (running runs
// first, step rows under their run header) and the texts of the run log.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qv::jobs {

// One line of the history grid. A record is a run header when StepID is empty or "0".
struct RecJobHist {
    QString Name, Server, StepName, Message, Run_Datetime, Run_Duration, StepID, SQL_Severity, Retries_Attempted;
    int EndIndex = -1;   // index of the run header the record belongs to (-1: none)
    int Run_status = -1; // 0 failed, 1 succeeded, 2 retry, 3 cancelled, 4 running
    bool IsExecuting = false;
    bool IsHeader() const { return StepID.isEmpty() || StepID == QLatin1String("0"); }
};

// "(すべて)": the job combo's entry for every job.
QString AllJobsText();
// The history of at most 100 rows per job (jobCount: the number of job names known), newest
// first; parameters :STID and :JOBNAME (LIKE patterns). Columns: 0 job name, 1 server, 2 start
// (null when run_date is 0), 3 run_duration, 4 step_id, 5 step_name, 6 message, 7 sql_severity,
// 8 retries_attempted, 9 the server's time now, 10 run_status.
QString JobHistoryStatement(int jobCount);
// The job names of the combo.
QString JobNamesStatement();
// The jobs running now; jobName empty: all of them.
QString RunningJobsStatement(const QString& jobName);

// Digits left-padded with "0" to 6 characters, shown as "hh:mm:ss" (130 -> "00:01:30"); no
// arithmetic.
QString HhMmSsText(const QString& digits);
// "yyyymmdd" shown as "yyyy/mm/dd".
QString YyyyMmDdText(const QString& digits);
// The image of a run status in the main image list; -1 for none.
int JobStatusImage(int runStatus);

// The records of one loading, in loading order.
class JobHistoryRecords {
public:
    // A job that sp_help_job reports running (its header for the grid).
    void AddRunning(const QString& name, const QString& server);
    // One row of the history statement (columns as above).
    void AddHistoryRow(const QVariantList& row);
    // The line shown when nothing was found.
    void SetNoHistory(const QString& jobName);

    const QList<RecJobHist>& Records() const { return m_records; }
    // The record indices in grid order: loading order without the step history; with it each
    // run header followed by its steps, oldest first (steps without a header are left out).
    QList<int> GridOrder(bool stepHistory) const;
    // The nine cells of a record's grid row (name and server on run headers only).
    static QStringList GridCells(const RecJobHist& r);

private:
    QList<RecJobHist> m_records;
    QString m_previousName;
    bool m_hasPrevious = false;
    int m_header = -1;
};

// The grid headings and widths.
QStringList JobHistoryHeadings();
QList<int> JobHistoryWidths();

// --- job run window ---

// The steps of :JOBID with "1" in column 1 for the start step.
QString JobRunStepQuery();
// History rows of :JOBID newer than :ID of runs started at or after :LASTDATE1/2, :LASTTIME.
QString JobRunHistoryQuery();
// The job id by :NAME.
QString JobIdQuery();
QString AgentStateStatement();
// The server date (yyyymmdd) and time (hh:mi:ss:mmm).
QString ServerClockQuery();
// hh:mi:ss:mmm -> hhmmss as a number.
int ClockTimeDigits(const QString& time);
// The job's execution status in column 25, by :JOBID.
QString JobStateQuery();
// stepName empty: the job's own start step.
QString StartJobStatement(const QString& jobName, const QString& stepName);
QString StopJobStatement(const QString& jobName);
// "失敗" … "実行中"; the number itself for an unknown status.
QString RunStatusText(int runStatus);
// The log lines of one history row: time line, step, state, message.
QStringList RunLogLines(const QString& runDate, const QString& runTime, const QString& runDuration,
                        const QString& stepName, int runStatus, const QString& message);

} // namespace qv::jobs
