/*
 * Turns a job's header, step rows and schedule rows into ordered msdb procedure calls, and holds
 * the queries that load a job's data. CreateScript and AlterScript share StepStatements and
 * ScheduleStatements, so steps and schedules are written alike in both; what differs is the order
 * and the clean-up around them. ValuesOfRow and RowOfSchedule convert between grid cells and
 * schedule values, and CategoryJa and CategoryEn between msdb names and captions. AddedName works
 * in the opposite direction: it reads a finished script to find the name of the object it adds.
 */
#include "admin/jobs/jobs_statement_text.h"

#include "services/qvstrings.h"
#include "objects/principal_script.h"

namespace qv::jobs {

namespace {
// Fills a positional argument, comma included. An empty text must still yield NULL, or the
// arguments after it would move up one place.
QString DescriptionArg(const QString& description)
{
    return description.isEmpty() ? QStringLiteral("NULL, ") : QuoteNLiteral(description) + QStringLiteral(", ");
}

// Pads the parameter to 19 characters, the length of "@database_user_name", so that the equals
// signs line up. Both values go into one arg() call: a "%1" inside a step's command is then left
// as it is. The closing comma is there for StepStatements to remove from the last line.
QString StepLine(const char* param, const QString& value)
{
    return QStringLiteral("    %1 = %2,").arg(QString::fromLatin1(param).leftJustified(19), value);
}
} // namespace

QStringList StepActionTexts()
{
    return {QStringLiteral("次のステップに進む"), QStringLiteral("成功を報告して終了"), QStringLiteral("失敗を報告して終了"),
            QStringLiteral("指定ステップに進む")};
}

// Codes pair with the texts by position, so the two lists must be reordered together: the first
// text, "次のステップに進む", has code 3.
static CodedTexts StepActions() { return {StepActionTexts(), {3, 1, 2, 4}}; }

int StepActionCode(const QString& text) { return StepActions().code(text); }

QString StepActionText(int code) { return StepActions().text(code); }

// Reads the cells by fixed column, the same layout that RowOfSchedule writes; a moved column has
// to be changed in both.
ScheduleValues ValuesOfRow(const JobScheduleRow& row)
{
    ScheduleValues v;
    v.enabled = row.Cell(13) == QStringLiteral("1");
    v.unit = row.Cell(2);
    v.interval = row.Cell(3);
    v.dayOfMonth = row.Cell(4);
    v.week = row.Cell(5);
    v.relativeDay = row.Cell(6);
    // The mask comes from the row itself, because cell 6 holds only text for the days.
    v.dayMask = row.dayMask;
    v.subdayInterval = row.Cell(7);
    v.subdayType = row.Cell(8);
    // msdb takes dates and times as plain digits: "2024/01/31" becomes "20240131", and below
    // "09:30:00" becomes "093000".
    v.startDate = QString(row.Cell(9)).remove(QLatin1Char('/'));
    v.startTime = QString(row.Cell(10)).remove(QLatin1Char(':'));
    v.endDate = QString(row.Cell(11)).remove(QLatin1Char('/'));
    v.endTime = QString(row.Cell(12)).remove(QLatin1Char(':'));
    return v;
}

JobScheduleRow RowOfSchedule(const QString& id, const QString& name, const DecodedSchedule& d)
{
    JobScheduleRow r;
    r.cells[0] = id;
    r.cells[1] = name;
    r.cells[2] = d.unit;
    r.cells[3] = d.interval;
    r.cells[4] = d.dayOfMonth;
    r.cells[5] = d.week;
    r.cells[6] = d.daysText;
    r.cells[7] = d.subdayInterval;
    r.cells[8] = d.subdayType;
    r.cells[9] = d.startDate;
    r.cells[10] = d.startTime;
    r.cells[11] = d.endDate;
    r.cells[12] = d.endTime;
    r.cells[13] = d.enabled ? QStringLiteral("1") : QStringLiteral("0");
    r.dayMask = d.dayMask;
    // A freshly filled row counts as unchanged, so ScheduleStatements attaches it from version 9
    // on without an update call.
    r.changed = false;
    return r;
}

// Each named row becomes one sp_add_jobstep call spread over several lines. No step id is passed,
// so the server numbers the steps in the order of the calls, and unnamed rows take no number.
QStringList StepStatements(const JobHeader& job, const QList<JobStepRow>& steps)
{
    QStringList lines;
    for (const JobStepRow& s : steps) {
        if (s.name.isEmpty())
            continue;
        lines << QStringLiteral("EXEC msdb.dbo.sp_add_jobstep @job_name = ") + QuoteNLiteral(job.name) +
                     QStringLiteral(", @step_name = ") + QuoteNLiteral(s.name) + QStringLiteral(",");
        // Values equal to the procedure's defaults are left out, here and below: TSQL as
        // subsystem, master as database, 0 for retries.
        if (!s.type.isEmpty() && s.type != QStringLiteral("TSQL"))
            lines << QStringLiteral("@subsystem = ") + QuoteLiteral(s.type) + QStringLiteral(",");
        if (!s.command.isEmpty())
            lines << StepLine("@command", QuoteNLiteral(s.command));
        // The action after the step, its step number with "指定ステップに進む"; an unknown action,
        // or a step to go to that is not given, is the default one, which goes without saying.
        const auto action = [&](const QString& text, const QString& step, int byDefault, const char* actionParam,
                                const char* stepParam) {
            int code = StepActionCode(text);
            // The default is 1 after success and 2 after failure. "成功を報告して終了" (1) is therefore
            // written for onFail but not for onSuccess. "指定ステップに進む" with an empty step falls back
            // to the default and writes nothing; with step "5" it writes action 4 and step id 5.
            if (code == 0 || (code == 4 && step.isEmpty()))
                code = byDefault;
            if (code != byDefault)
                lines << StepLine(actionParam, QString::number(code));
            if (code == 4)
                lines << StepLine(stepParam, NumberArg(step));
        };
        action(s.onSuccess, s.successStep, 1, "@on_success_action", "@on_success_step_id");
        action(s.onFail, s.failStep, 2, "@on_fail_action", "@on_fail_step_id");
        if (!s.database.isEmpty() && s.database != QStringLiteral("master"))
            lines << StepLine("@database_name", QuoteNLiteral(s.database));
        if (!s.user.isEmpty())
            lines << StepLine("@database_user_name", QuoteNLiteral(s.user));
        if (!s.retryAttempts.isEmpty() && s.retryAttempts != QStringLiteral("0"))
            lines << StepLine("@retry_attempts", NumberArg(s.retryAttempts));
        if (!s.retryInterval.isEmpty() && s.retryInterval != QStringLiteral("0"))
            lines << StepLine("@retry_interval", NumberArg(s.retryInterval));
        // Every line written for the step ends in a comma, whichever optional ones were added, so
        // removing one character from the last line closes the statement.
        lines.last().chop(1);
        lines << GoLine();
    }
    return lines;
}

QStringList ScheduleStatements(const JobHeader& job, const QList<JobScheduleRow>& schedules)
{
    QStringList lines;
    for (const JobScheduleRow& r : schedules) {
        if (r.Cell(1).isEmpty())
            continue;
        const ScheduleValues values = ValuesOfRow(r);
        // An id means the schedule already exists, and from version 9 on it only needs linking to
        // the job. A row without an id, or any named row below version 9, gets a schedule of its
        // own.
        if (!r.Cell(0).isEmpty() && job.version >= 9) {
            lines << QStringLiteral("EXEC msdb.dbo.sp_attach_schedule NULL, ") + QuoteNLiteral(job.name) + QStringLiteral(", ") +
                         NumberArg(r.Cell(0))
                  << GoLine();
            // The update changes the shared schedule itself, so other jobs that use it see the new
            // values too.
            if (r.changed)
                lines << ScheduleParamLines(QStringLiteral("EXEC msdb.dbo.sp_update_schedule @schedule_id = ") +
                                                QuoteLiteral(r.Cell(0)) + QStringLiteral(", @new_name = ") +
                                                QuoteNLiteral(r.Cell(1)) + QStringLiteral(", "),
                                            values, ScheduleForm::Grid);
        } else {
            lines << ScheduleParamLines(QStringLiteral("EXEC msdb.dbo.sp_add_jobschedule @job_name = ") + QuoteNLiteral(job.name) +
                                            QStringLiteral(", @name = ") + QuoteNLiteral(r.Cell(1)) + QStringLiteral(", "),
                                        values, ScheduleForm::Grid);
        }
    }
    return lines;
}

// The job comes first because the later calls name it, and the steps come before the call that
// picks the start step. The arguments of sp_add_job are positional, with NULL in the place of the
// category id.
QStringList CreateScript(const JobHeader& job, const QList<JobStepRow>& steps, const QList<JobScheduleRow>& schedules)
{
    QStringList lines;
    lines << QStringLiteral("EXEC msdb.dbo.sp_add_job ") + QuoteNLiteral(job.name) + QStringLiteral(", ") +
                 (job.enabled ? QStringLiteral("1, ") : QStringLiteral("0, ")) + DescriptionArg(job.description) +
                 QStringLiteral("1, ") + QuoteNLiteral(job.category) + QStringLiteral(", NULL, ") + QuoteNLiteral(job.login)
          << GoLine();
    lines << StepStatements(job, steps);
    lines << ScheduleStatements(job, schedules);
    // sp_add_job has already been given start step 1, so index 0 and -1 (none) need no call. Index
    // 2 gives @start_step_id = 3.
    if (job.startStepIndex > 0)
        lines << QStringLiteral("EXEC msdb.dbo.sp_update_job @job_name = ") + QuoteNLiteral(job.name) +
                     QStringLiteral(", @start_step_id = ") + QString::number(job.startStepIndex + 1)
              << GoLine();
    // The agent runs a job only once it has a target server, here the local one.
    lines << QStringLiteral("EXEC msdb.dbo.sp_add_jobserver NULL, ") + QuoteNLiteral(job.name) + QStringLiteral(", N'(LOCAL)'")
          << GoLine();
    return lines;
}

// Steps are not compared with the loaded ones: all are deleted and added again. Schedules are
// removed by comparison with `loaded`, then written from the current rows.
QStringList AlterScript(const JobHeader& job, const QList<JobStepRow>& steps, const QList<JobScheduleRow>& schedules,
                        const QList<JobScheduleRow>& loaded)
{
    QStringList lines;
    // Without a chosen start step the job begins at step 1; plain index + 1 would give 0, which is
    // no step.
    const QString startStep =
        job.startStepIndex == -1 ? QStringLiteral("1") : QString::number(job.startStepIndex + 1);
    // The start step is set once the steps exist again: a step added now cannot be named before.
    lines << QStringLiteral("EXEC msdb.dbo.sp_update_job NULL, ") + QuoteNLiteral(job.name) + QStringLiteral(", NULL, ") +
                 (job.enabled ? QStringLiteral("1, ") : QStringLiteral("0, ")) + DescriptionArg(job.description) +
                 QStringLiteral("NULL, ") + QuoteNLiteral(job.category) + QStringLiteral(", ") + QuoteNLiteral(job.login)
          << GoLine();
    // Step id 0 stands for all steps of the job. They must go before StepStatements, or the new
    // calls would add to the old ones.
    lines << QStringLiteral("EXEC msdb.dbo.sp_delete_jobstep NULL, ") + QuoteNLiteral(job.name) + QStringLiteral(", 0") << GoLine();
    lines << StepStatements(job, steps);
    if (!steps.isEmpty())
        lines << QStringLiteral("EXEC msdb.dbo.sp_update_job @job_name = ") + QuoteNLiteral(job.name) +
                     QStringLiteral(", @start_step_id = ") + startStep
              << GoLine();
    for (int r = 0; r < loaded.size(); ++r) {
        const JobScheduleRow& old = loaded[r];
        // Below version 9 every loaded schedule is deleted, under its old name because the grid
        // may hold a new one, and ScheduleStatements then adds the current rows again.
        if (job.version < 9) {
            lines << QStringLiteral("EXEC msdb.dbo.sp_delete_jobschedule NULL, ") + QuoteNLiteral(job.name) + QStringLiteral(", ") +
                         QuoteNLiteral(old.Cell(1))
                  << GoLine();
        } else if (r >= schedules.size() || (schedules[r].Cell(0) != old.Cell(0) && !old.Cell(0).isEmpty())) {
            // Rows are compared by position, not searched by id. With ids 5 and 7 loaded and only
            // 7 left, row 0 differs and detaches 5, and row 1 is gone and detaches 7, which
            // ScheduleStatements attaches again. The closing 0 keeps a detached schedule in msdb,
            // so that this later attach still finds it.
            lines << QStringLiteral("EXEC msdb.dbo.sp_detach_schedule NULL, ") + QuoteNLiteral(job.name) + QStringLiteral(", ") +
                         NumberArg(old.Cell(0)) + QStringLiteral(", NULL, 0")
                  << GoLine();
        }
    }
    // This must follow the loop above, since a detach or delete written after it could undo a
    // schedule that was just put back.
    lines << ScheduleStatements(job, schedules);
    return lines;
}

QStringList DropScript(const JobHeader& job)
{
    QString line = QStringLiteral("EXEC msdb.dbo.sp_delete_job @job_name = ") + QuoteNLiteral(job.name);
    // With 0, schedules that no other job uses outlive the job. The parameter is written only from
    // version 9 on, where schedules are separate objects.
    if (job.version >= 9)
        line += QStringLiteral(", @delete_unused_schedule = 0");
    return {line, GoLine()};
}

} // namespace qv::jobs

namespace qv::jobs {

namespace {
// One table serves both directions, msdb name first and caption second. Both columns must stay
// free of duplicates, because the look-ups stop at the first match.
const QList<QPair<QString, QString>>& Categories()
{
    static const QList<QPair<QString, QString>> pairs{
        {QStringLiteral("[Uncategorized (Local)]"), QStringLiteral("[未カテゴリ化 (ローカル)]")},
        {QStringLiteral("Database Engine Tuning Advisor"), QStringLiteral("データベース エンジン チューニング アドバイザ")},
        {QStringLiteral("Database Maintenance"), QStringLiteral("データベースのメンテナンス")},
        {QStringLiteral("Full-Text"), QStringLiteral("フルテキスト")},
        {QStringLiteral("Jobs from MSX"), QStringLiteral("MSX からのジョブ")},
        {QStringLiteral("Log Shipping"), QStringLiteral("ログ配布")},
        {QStringLiteral("REPL-Alert Response"), QStringLiteral("REPL-警告応答")},
        {QStringLiteral("REPL-Checkup"), QStringLiteral("REPL-照合")},
        {QStringLiteral("REPL-Distribution"), QStringLiteral("REPL-ディストリビューション")},
        {QStringLiteral("REPL-Distribution Cleanup"), QStringLiteral("REPL-ディストリビューション クリーンアップ")},
        {QStringLiteral("REPL-History Cleanup"), QStringLiteral("REPL-履歴クリーンアップ")},
        {QStringLiteral("REPL-Merge"), QStringLiteral("REPL-マージ")},
        {QStringLiteral("REPL-Snapshot"), QStringLiteral("REPL-スナップショット")},
        {QStringLiteral("REPL-Subscription Cleanup"), QStringLiteral("REPL-サブスクリプション クリーンアップ")},
        {QStringLiteral("[Uncategorized (Multi-Server)]"), QStringLiteral("[未カテゴリ化 (マルチサーバー)]")},
    };
    return pairs;
}
} // namespace

// A category that is not built in has no pair and passes through, so it shows under its own name.
QString CategoryJa(const QString& msdbName)
{
    for (const auto& p : Categories())
        if (p.first == msdbName)
            return p.second;
    return msdbName;
}

// Undoes CategoryJa before a name goes to msdb: "フルテキスト" gives "Full-Text" again.
QString CategoryEn(const QString& caption)
{
    for (const auto& p : Categories())
        if (p.second == caption)
            return p.first;
    return caption;
}

QString JobLoginQuery(int version)
{
    if (version < 9)
        return QStringLiteral("use [master]\r\n"
                              "select o.loginname from syslogins as o\r\n"
                              "where not o.name in (N'##MS_SQLResourceSigningCertificate##', "
                              "N'##MS_SQLReplicationSigningCertificate##',\r\n"
                              "N'##MS_SQLAuthenticatorCertificate##', N'##MS_AgentSigningCertificate##')\r\n"
                              "order by o.loginname");
    // The types are Windows logins (U), Windows groups (G), SQL logins (S) and logins mapped to a
    // certificate (C) or an asymmetric key (K). Server roles are left out, as they have another
    // type.
    return QStringLiteral("use [master]\r\n"
                          "select o.name\r\n"
                          "from sys.server_principals o\r\n"
                          "where o.type in ('U', 'G', 'S', 'C', 'K')\r\n"
                          "AND o.principal_id not between 101 and 255\r\n"
                          "AND o.name <> N'##MS_AgentSigningCertificate##'\r\n"
                          "order by o.name");
}

QString JobHeaderQuery()
{
    // The category list arrives through insert-exec, matched by column position. "nocount" is on
    // so that the insert's row count does not come ahead of the wanted result. The column
    // "ceatgory_type" is spelled alike in both places and must stay so.
    return QStringLiteral(
        "set nocount on create table #Categorytemp (category_id int NOT NULL, ceatgory_type sysname NOT NULL, name "
        "sysname NOT NULL)\r\n"
        "insert into #Categorytemp (category_id, ceatgory_type, name) exec msdb.dbo.sp_help_category 'JOB'\r\n"
        "select suser_sname(jobs.owner_sid), Cat.name, jobs.description, jobs.enabled, start_step_id\r\n"
        "FROM msdb.dbo.sysjobs AS jobs\r\n"
        "inner join #Categorytemp Cat on jobs.category_id = Cat.category_id\r\n"
        "where jobs.name = :NAME\r\n"
        "drop table #Categorytemp set nocount off");
}

// The fields are filled in declaration order, so the query's columns and LoadedJob's members must
// keep the same order. Missing cells give empty texts and false, and a start step that is no
// number gives 0.
LoadedJob JobFromCatalog(const QStringList& row)
{
    return {row.value(0), row.value(1), row.value(2), row.value(3) == QStringLiteral("1"), row.value(4).toInt()};
}

QString JobStepQuery() { return QStringLiteral("EXEC msdb.dbo.sp_help_jobstep NULL, :JOBNAME, :JOBNUMB"); }

QString JobCategoryQuery() { return QStringLiteral("EXEC msdb.dbo.sp_help_category 'JOB'"); }

// Unlike DropScript this passes no @delete_unused_schedule. From version 9 on the procedure's
// default of 1 applies, and schedules that no other job uses are deleted with the job.
QString JobDeleteStatement(const QString& jobName)
{
    return QStringLiteral("EXEC msdb.dbo.sp_delete_job NULL, ") + QuoteNLiteral(jobName);
}

namespace {
// msdb's procedures take a name with LTRIM(RTRIM(…)): the spaces at either end go.
QString TrimmedSpaces(const QString& name)
{
    // Only the space character is cut, as LTRIM and RTRIM do; QString::trimmed() would also take
    // tabs and line breaks. A name of nothing but spaces ends up empty.
    qsizetype begin = 0, end = name.size();
    while (begin < end && name.at(begin) == u' ')
        ++begin;
    while (end > begin && name.at(end - 1) == u' ')
        --end;
    return name.mid(begin, end - begin);
}
} // namespace

// Scans for exec or execute followed by the wanted procedure, then walks that call's arguments.
// The first matching call decides: if it gives no usable name, later calls are not tried.
QString AddedName(const QStringList& script, QStringView procedure, QStringView parameter, int position)
{
    const principal::ScriptTokens s(script);
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (!s.IsWord(i, u"exec") && !s.IsWord(i, u"execute"))
            continue;
        qsizetype at = i + 1;
        if (s.QualifiedName(i + 1, at).compare(procedure, Qt::CaseInsensitive) != 0)
            continue;
        // The arguments, each after a comma: "@p = value" or a value at its place.
        for (int place = 0; at < s.Size(); ++place) {
            // `named` stays empty for a positional argument, and that decides below whether the
            // place or the parameter name is compared.
            QString named;
            if (s.At(at).kind == TsqlToken::Variable && s.IsSymbol(at + 1, u'=')) {
                named = s.Written(at);
                at += 2;
            }
            if (at >= s.Size())
                return {};
            const TsqlToken::Kind kind = s.At(at).kind;
            const bool valueKind = kind == TsqlToken::String || kind == TsqlToken::QuotedName ||
                                   kind == TsqlToken::Word || kind == TsqlToken::Number || kind == TsqlToken::Variable;
            if (!valueKind)
                return {};
            // With N'J', N'S' after a NULL, position 2 picks S; with @job_name = N'J', @name =
            // N'S' the parameter name picks it.
            if (named.isEmpty() ? place == position : named.compare(parameter, Qt::CaseInsensitive) == 0) {
                // A variable's value is not in the text; NULL and DEFAULT name nothing.
                if (kind == TsqlToken::Variable || s.IsWord(at, u"null") || s.IsWord(at, u"default"))
                    return {};
                // A bare number is taken as it is written, so an argument 123 gives the name
                // "123".
                return TrimmedSpaces(kind == TsqlToken::Number ? s.Written(at) : s.Value(at));
            }
            ++at;
            // An output mark belongs to the argument just passed and is skipped, so that the comma
            // test sees what follows. Anything but a comma ends the argument list.
            if (s.IsWord(at, u"output") || s.IsWord(at, u"out"))
                ++at;
            if (!s.IsSymbol(at, u','))
                return {};
            ++at;
        }
        return {};
    }
    return {};
}

QString AddedJobName(const QStringList& script) { return AddedName(script, u"sp_add_job", u"@job_name", 0); }

// The positions follow the procedures' parameter order: @name is third in sp_add_jobschedule,
// after the job's id and name, and @schedule_name is first in sp_add_schedule.
QString AddedScheduleName(const QStringList& script, int version)
{
    return version < 9 ? AddedName(script, u"sp_add_jobschedule", u"@name", 2)
                       : AddedName(script, u"sp_add_schedule", u"@schedule_name", 0);
}

} // namespace qv::jobs
