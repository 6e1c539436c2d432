/*
 * Builds the SQL for job history and job runs, and turns history rows into display records and log
 * lines. JobHistoryRecords keeps its records in loading order; GridOrder then picks the order to
 * show and GridCells gives the texts. The history rows must be added newest first, as
 * JobHistoryStatement sorts them, because a step row is tied to the run header added last before
 * it. The links between records are list indices, so records are only appended until SetNoHistory
 * replaces the whole list.
 */
#include "admin/jobs/jobs_history_text.h"

#include "services/qvstrings.h"

namespace qv::jobs {

namespace {
// A database null becomes empty text, which the record logic tests for.
QString Text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
} // namespace

QString AllJobsText() { return S("(すべて)"); }

// The limit counts rows in total: 5 jobs give "select top 500", whichever jobs those rows belong
// to.
QString JobHistoryStatement(int jobCount)
{
    // run_date and run_time are plain integers. Adding 1000000 keeps the leading zeros of the
    // time: 93005 becomes 1093005, characters 2 to 7 are 093005, and the two colons make 09:30:05.
    // Separators go in from the right, so the first insertion does not shift the position of the
    // second.
    const QStringList pieces{
        QStringLiteral("select top %1").arg(100 * jobCount),
        QStringLiteral("job.name, hist.server,"),
        QStringLiteral("CASE hist.run_date WHEN 0 THEN NULL ELSE"),
        QStringLiteral("convert(datetime,"),
        QStringLiteral("stuff(stuff(cast(hist.run_date as nchar(8)), 7, 0, N'-'), 5, 0, N'-') + N' ' +"),
        QStringLiteral("stuff(stuff(substring(cast(1000000 + hist.run_time as nchar(7)), 2, 6), 5, 0, ':'), 3, 0, ':'),"),
        QStringLiteral("120) END,"),
        QStringLiteral("hist.run_duration, hist.step_id, hist.step_name,"),
        QStringLiteral("hist.message, hist.sql_severity, hist.retries_attempted , getdate(), hist.run_status"),
        QStringLiteral("from msdb.dbo.sysjobhistory as hist"),
        QStringLiteral("inner join msdb.dbo.sysjobs as job"),
        QStringLiteral("on hist.job_id = job.job_id"),
        QStringLiteral("where hist.step_id LIKE :STID and job.name LIKE :JOBNAME"),
        QStringLiteral("order by hist.instance_id desc"),
    };
    return pieces.join(QLatin1Char(' '));
}

QString JobNamesStatement() { return QStringLiteral("select name from msdb.dbo.sysjobs order by name"); }

// The single-job form also asks for the JOB aspect, so that the procedure returns just the job
// row, with the same columns as the list of all running jobs.
QString RunningJobsStatement(const QString& jobName)
{
    QString sql = QStringLiteral("exec msdb.dbo.sp_help_job @execution_status = 0");
    if (!jobName.isEmpty())
        sql += QStringLiteral(", @job_aspect = 'JOB', @job_name = N") + QuoteLiteral(jobName);
    return sql;
}

// The digits are clock positions, not a count of seconds: 93005 becomes 09:30:05. Empty text gives
// 00:00:00.
QString HhMmSsText(const QString& digits)
{
    const QString t = digits.rightJustified(6, QLatin1Char('0'));
    return t.mid(0, 2) + QLatin1Char(':') + t.mid(2, 2) + QLatin1Char(':') + t.mid(4, 2);
}

// Cuts at fixed positions without padding, so the caller must pass all eight digits.
QString YyyyMmDdText(const QString& digits)
{
    return digits.mid(0, 4) + QLatin1Char('/') + digits.mid(4, 2) + QLatin1Char('/') + digits.mid(6, 2);
}

// Retry and running share one image. A result of -1 makes the grid draw none.
int JobStatusImage(int runStatus)
{
    switch (runStatus) {
    case 0: return 130;
    case 1: return 128;
    case 3: return 129;
    case 2:
    case 4: return 127;
    default: return -1;
    }
}

void JobHistoryRecords::AddRunning(const QString& name, const QString& server)
{
    RecJobHist r;
    r.Name = name;
    r.Server = server;
    r.Message = S("実行中");
    r.Run_status = 4;
    r.IsExecuting = true;
    // A header points to itself. m_header stays as it is, so history rows added later never attach
    // to this record.
    r.EndIndex = int(m_records.size());
    m_records << r;
}

// Example for one job, newest first: step 2, step 1, outcome (step 0), step 1. The first row is a
// step, so a running header is put in at index 0 and the two steps at 1 and 2 point to it. The
// outcome row at 3 becomes the next header, and the last step at 4 points to 3.
void JobHistoryRecords::AddHistoryRow(const QVariantList& row)
{
    const auto col = [&row](int i) { return i < row.size() ? Text(row.at(i)) : QString(); };
    const QString name = col(0);
    const QString stepId = col(4);
    const bool isStep = !stepId.isEmpty() && stepId != QLatin1String("0");
    if ((!m_hasPrevious || name != m_previousName) && isStep) {
        // The newest row of this job is a step: its run has not ended yet.
        RecJobHist running;
        running.Name = name;
        running.Server = col(1);
        running.Message = S("実行中");
        // The history has no start time for an unfinished run, so the server's current time from
        // the same row is shown.
        running.Run_Datetime = col(9);
        running.Run_status = 4;
        running.IsExecuting = true;
        running.EndIndex = int(m_records.size());
        // The step row being added, and the older ones after it, now attach to this header.
        m_header = running.EndIndex;
        m_records << running;
    }
    // Set only after the test above, which needs the name of the row before.
    m_previousName = name;
    m_hasPrevious = true;

    RecJobHist r;
    r.Name = name;
    r.Server = col(1);
    r.Run_Datetime = col(2);
    r.Run_Duration = HhMmSsText(col(3));
    r.StepID = stepId;
    r.StepName = col(5);
    r.Message = col(6);
    r.SQL_Severity = col(7);
    r.Retries_Attempted = col(8);
    // An empty status must not go through toInt, which would give 0 and show the row as failed.
    r.Run_status = col(10).isEmpty() ? -1 : col(10).toInt();
    const int index = int(m_records.size());
    if (!isStep)
        m_header = index;
    r.EndIndex = m_header;
    // For a header, index is the place it will take but does not hold yet, so reading the list
    // there would be out of range; hence the comparison with index.
    r.IsExecuting = m_header >= 0 && m_header != index ? m_records.at(m_header).IsExecuting : false;
    m_records << r;
}

// The record has no StepID and so counts as a header, which makes GridOrder return it with and
// without the step history.
void JobHistoryRecords::SetNoHistory(const QString& jobName)
{
    m_records.clear();
    RecJobHist r;
    r.Name = jobName;
    r.Message = S("実行履歴が存在しません。");
    r.EndIndex = -1;
    r.Run_status = -1;
    m_records << r;
}

// Rows are loaded newest first, so walking back from the end lists the steps of a run oldest
// first. With headers at 0 and 3 and steps 1 and 2 under 0 and 4 under 3, the order is 0, 2, 1, 3,
// 4. Starting above i keeps a header, which points to itself, from appearing twice.
QList<int> JobHistoryRecords::GridOrder(bool stepHistory) const
{
    QList<int> order;
    const int n = int(m_records.size());
    if (!stepHistory) {
        for (int i = 0; i < n; ++i)
            order << i;
        return order;
    }
    for (int i = 0; i < n; ++i) {
        if (!m_records.at(i).IsHeader())
            continue;
        order << i;
        for (int j = n - 1; j > i; --j)
            if (m_records.at(j).EndIndex == i)
                order << j;
    }
    return order;
}

// The order must match JobHistoryHeadings and JobHistoryWidths. The empty name on step rows also
// tells the window's drawing code to put the status image in the step name column.
QStringList JobHistoryRecords::GridCells(const RecJobHist& r)
{
    const bool header = r.IsHeader();
    return {header ? r.Name : QString(), header ? r.Server : QString(), r.StepID, r.StepName, r.Message,
            r.SQL_Severity, r.Run_Datetime, r.Run_Duration, r.Retries_Attempted};
}

QStringList JobHistoryHeadings()
{
    return {S("ジョブ名"), S("サーバー名"), S("ステップID"), S("ステップ名"), S("メッセージ"),
            S("SQL重大度"), S("日付"), S("実行時間"), S("再試行回数")};
}

QList<int> JobHistoryWidths() { return {150, 150, 80, 150, 350, 70, 140, 65, 75}; }

QString JobRunStepQuery()
{
    return QStringList{QStringLiteral("select js.step_name,"), QStringLiteral("case"),
                       QStringLiteral("when job.start_step_id = js.step_id then N'1' else N'0' end"),
                       QStringLiteral("from msdb.dbo.sysjobsteps js"),
                       QStringLiteral("inner join msdb.dbo.sysjobs job on (js.job_id = job.job_id)"),
                       QStringLiteral("where job.job_id = :JOBID")}
        .join(QLatin1Char(' '));
}

// The time is compared only on the same day. After a start at 23:50:00, a run at 00:05:00 has the
// smaller time 500 against 235000 and passes by its later date. The date stands under two
// parameter names, and both need a value.
QString JobRunHistoryQuery()
{
    return QStringList{
        QStringLiteral("select instance_id, step_name, message, run_status, run_date, run_time, run_duration from "
                       "msdb.dbo.sysjobhistory"),
        QStringLiteral("where job_id = :JOBID and instance_id > :ID and"),
        QStringLiteral("((run_date > :LASTDATE1) or ((run_date = :LASTDATE2) and (run_time >= :LASTTIME)))")}
        .join(QLatin1Char(' '));
}

QString JobIdQuery() { return QStringLiteral("select * from msdb.dbo.sysjobs where name = :NAME"); }

QString AgentStateStatement()
{
    return QStringLiteral("exec master.dbo.xp_servicecontrol 'QUERYSTATE', 'SQLServerAgent'");
}

// Style 112 gives the date in the digit form of run_date, and style 114 gives the time that
// ClockTimeDigits reduces to the form of run_time, so both can serve as limits in
// JobRunHistoryQuery.
QString ServerClockQuery()
{
    return QStringLiteral("select CONVERT(varchar(20), getdate(), 112), CONVERT(varchar(20), getdate(), 114)");
}

// "hh:mi:ss:mmm" to hhmmss. The seconds count: taking only "hh:mi:" would give hhmm, which the
// history filter compares against hhmmss and so would let in runs from earlier that day.
int ClockTimeDigits(const QString& time) { return time.left(8).remove(QLatin1Char(':')).toInt(); }

QString JobStateQuery()
{
    return QStringLiteral("exec msdb.dbo.sp_help_job  @job_aspect = N'JOB', @job_id = :JOBID");
}

// The job name is passed by position, so it has to stay ahead of the named step argument.
QString StartJobStatement(const QString& jobName, const QString& stepName)
{
    QString sql = QStringLiteral("EXEC msdb.dbo.sp_start_job N") + QuoteLiteral(jobName);
    if (!stepName.isEmpty())
        sql += QStringLiteral(", @step_name = N") + QuoteLiteral(stepName);
    return sql;
}

// Always a Unicode literal: a job named in Japanese must reach the server unchanged.
QString StopJobStatement(const QString& jobName)
{
    return QStringLiteral("EXEC msdb.dbo.sp_stop_job N") + QuoteLiteral(jobName);
}

QString RunStatusText(int runStatus)
{
    switch (runStatus) {
    case 0: return S("失敗");
    case 1: return S("成功");
    case 2: return S("再試行");
    case 3: return S("キャンセル");
    case 4: return S("実行中");
    default: return QString::number(runStatus);
    }
}

// The duration is in hhmmss digits like the time: 130 is shown as 00:01:30, one and a half
// minutes.
QStringList RunLogLines(const QString& runDate, const QString& runTime, const QString& runDuration,
                        const QString& stepName, int runStatus, const QString& message)
{
    return {YyyyMmDdText(runDate) + QLatin1Char(' ') + HhMmSsText(runTime) + QStringLiteral(" (") +
                HhMmSsText(runDuration) + S(" 経過)"),
            S("実行ステップ : ") + stepName, S("状態 : ") + RunStatusText(runStatus), message};
}

} // namespace qv::jobs
