/*
 * Decides from a row's cell texts whether a cell may be edited and whether its text is acceptable,
 * and builds the SQL that fills the grids. The functions keep no state, so the caller passes the
 * row's current unit, action or version with each call. A refusal looks at column and text alone,
 * so the caller first asks whether the row uses the cell at all. The choices compare displayed
 * texts, so a wording changed in the pick lists must change here as well.
 */
#include "admin/jobs/jobs_grid_text.h"

#include "admin/jobs/jobs_schedule_text.h"
#include "admin/jobs/jobs_statement_text.h"
#include "services/qvstrings.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace qv::jobs {

QStringList StepHeaders()
{
    // The order is that of StepCol, because StepCellRefusal takes the header by column index. Two
    // headers read the same, so a column cannot be found by its text.
    return {QStringLiteral(" "), QStringLiteral("名前"), QStringLiteral("種類"), QStringLiteral("データベース"),
            QStringLiteral("ユーザー"), QStringLiteral("コマンド"), QStringLiteral("成功時"),
            QStringLiteral("ステップ指定"), QStringLiteral("失敗時"), QStringLiteral("ステップ指定"),
            QStringLiteral("再試行回数"), QStringLiteral("再試行間隔")};
}

QStringList ScheduleHeaders()
{
    return {QStringLiteral(" ID"), QStringLiteral("名前"), QStringLiteral("単位"), QStringLiteral("間隔"),
            QStringLiteral("日付"), QStringLiteral("週"), QStringLiteral("曜日"), QStringLiteral("頻度"),
            QStringLiteral("間隔"), QStringLiteral("開始日"), QStringLiteral("開始時間"), QStringLiteral("終了日"),
            QStringLiteral("終了時間"), QStringLiteral("有効")};
}

const int* StepWidths()
{
    // Static, so the returned pointer outlives the call. A new column in the enum without a width
    // here would get width 0.
    static const int w[StepColCount] = {20, 150, 80, 150, 80, 150, 140, 90, 140, 90, 80, 80};
    return w;
}

const int* ScheduleWidths()
{
    static const int w[ScheduleColCount] = {50, 100, 120, 50, 50, 50, 100, 100, 70, 90, 60, 90, 60, 50};
    return w;
}

bool StepCellEditable(int col, const QString& type, const QString& onSuccess, const QString& onFail)
{
    // An empty type passes so that the entry row, which has no type yet, can be typed into.
    if (!type.isEmpty() && type != QStringLiteral("TSQL"))
        return false;
    // Must match the text that StepActionText gives for action 4, or the step-id cells of a loaded
    // row would stay closed.
    const QString jump = QStringLiteral("指定ステップに進む");
    switch (col) {
    case scType: return false;
    case scSuccessStep: return onSuccess == jump;
    case scFailStep: return onFail == jump;
    default: return true;
    }
}

bool ScheduleCellEditable(int col, const QString& unit, const QString& subdayType, int version)
{
    const bool recurring = IsRecurringUnit(unit);
    switch (col) {
    // Shared schedules exist from SQL Server 2005 (version 9) on, so an id cannot be chosen on an
    // older server.
    case hcId: return version >= 9;
    case hcName:
    case hcUnit: return true;
    case hcInterval:
    case hcSubdayType: return recurring;
    case hcDayOfMonth: return unit == QStringLiteral("月ごと(日付指定)");
    case hcWeek: return unit == QStringLiteral("月ごと(相対指定)");
    // Open for two units with different content: a set of days for the weekly one, a single day
    // from a list for the relative monthly one.
    case hcDays: return unit == QStringLiteral("週ごと") || unit == QStringLiteral("月ごと(相対指定)");
    case hcSubdayInterval:
        return recurring && (subdayType == QStringLiteral("時間指定") || subdayType == QStringLiteral("分指定"));
    case hcStartDate:
    case hcStartTime: return !IsStartlessUnit(unit);
    case hcEndDate:
    case hcEndTime:
        // Like the subday interval: an end typed anywhere else would not reach the statement.
        return recurring && (subdayType == QStringLiteral("時間指定") || subdayType == QStringLiteral("分指定"));
    // hcEnabled ends here too; the grid's select handler lets its check box through by itself.
    default: return false;
    }
}

namespace {
QString ChoiceRefusal(const QString& header) { return QStringLiteral("「%1」は一覧から選択して下さい。").arg(header); }

bool IsAgentDate(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})/(\\d{2})/(\\d{2})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    // The pattern checks only the shape: 2024/02/30 matches it and fails as a QDate, 2024/2/5
    // fails the pattern, and 1989/12/31 is a real date but too early.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return d.isValid() && d.year() >= 1990;
}

bool IsAgentTime(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = re.match(text);
    // 9:05:00 passes with its one-digit hour; 24:00:00 matches the pattern but is no valid QTime.
    return m.hasMatch() && QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid();
}
} // namespace

QString StepCellRefusal(int col, const QString& text)
{
    if (text.isEmpty())
        return {};
    if ((col == scOnSuccess || col == scOnFail) && !StepActionTexts().contains(text))
        return ChoiceRefusal(StepHeaders().at(col));
    return {};
}

QString ScheduleCellRefusal(int col, const QString& text)
{
    if (text.isEmpty())
        return {};
    const QString header = ScheduleHeaders().at(col);
    switch (col) {
    case hcUnit: return UnitTexts().contains(text) ? QString() : ChoiceRefusal(header);
    case hcWeek: return WeekTexts().contains(text) ? QString() : ChoiceRefusal(header);
    case hcSubdayType: return SubdayTexts().contains(text) ? QString() : ChoiceRefusal(header);
    case hcStartDate:
    case hcEndDate:
        return IsAgentDate(text) ? QString()
                                 : QStringLiteral("「%1」には日付を yyyy/mm/dd の形 (1990/01/01 以降) で入力して下さい。").arg(header);
    case hcStartTime:
    case hcEndTime:
        return IsAgentTime(text) ? QString() : QStringLiteral("「%1」には時刻を hh:mm:ss の形で入力して下さい。").arg(header);
    // hcDays is not checked here, because its rule depends on the row's unit, which this function
    // does not get; TfraJobGrids::Refusal handles it.
    default: return {};
    }
}

QString StepUserQuery(int version)
{
    return version >= 9 ? QStringLiteral("SELECT name FROM sys.database_principals")
                        : QStringLiteral("SELECT name FROM sysusers");
}

QString JobStepsQuery() { return QStringLiteral("EXEC msdb.dbo.sp_help_jobstep NULL, :JOBNAME"); }

QString JobSchedulesQuery() { return QStringLiteral("EXEC msdb.dbo.sp_help_jobschedule Null, :JOBNAME"); }

QString SharedScheduleLookupQuery()
{
    // The procedure's result cannot be filtered directly, so it goes through a temporary table
    // whose columns must match that result in number and order. The final select puts id and name
    // first and the schedule columns from index 2, where ScheduleRowOf expects them. LIKE compares
    // the id as text: "%" takes all schedules, "12" only number 12.
    return QStringLiteral(
        "create table #tmp_sp_help_schedule\r\n"
        "(schedule_id int null, schedule_uid uniqueidentifier null, schedule_name nvarchar(128) null,\r\n"
        "enabled int null, freq_type int null, freq_interval int null, freq_subday_type int null,\r\n"
        "freq_subday_interval int null, freq_relative_interval int null, freq_recurrence_factor int null,\r\n"
        "active_start_date int null, active_end_date int null, active_start_time int null, active_end_time int null,\r\n"
        "date_created datetime null, schedule_description nvarchar(4000) null, job_count int null)\r\n"
        "insert into #tmp_sp_help_schedule exec msdb.dbo.sp_help_schedule\r\n"
        "select schedule_id, schedule_name, enabled, freq_type, freq_interval, freq_subday_type, freq_subday_interval,\r\n"
        "freq_relative_interval, freq_recurrence_factor, active_start_date, active_end_date,\r\n"
        "active_start_time, active_end_time, schedule_uid from #tmp_sp_help_schedule\r\n"
        "where schedule_id Like :ID2\r\n"
        "drop table #tmp_sp_help_schedule");
}

} // namespace qv::jobs

namespace qv::jobs {

QString StepCommandOnOk(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const bool cr = line.endsWith(QLatin1Char('\r'));
        const QString body = cr ? line.chopped(1) : line;
        // Only a bare "go" matches, so a line already turned into "go " stays as it is and a
        // second pass changes nothing. The carriage return is set aside for the compare and put
        // back: "GO\r" becomes "go \r".
        if (body.compare(QStringLiteral("go"), Qt::CaseInsensitive) == 0)
            line = QStringLiteral("go ") + (cr ? QStringLiteral("\r") : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList StepAnalysisPrologue(const QString& database)
{
    // USE has to come first: under NOEXEC statements are compiled but not run, so the switch of
    // database would not happen.
    return {QStringLiteral("USE ") + QuoteIdentifier(database.isEmpty() ? QStringLiteral("master") : database, true),
            QStringLiteral("SET NOEXEC ON")};
}

} // namespace qv::jobs
