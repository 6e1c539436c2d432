#include "admin/session/trace_text.h"

#include "services/escape_watch.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvstrings.h"

#include "connection/object_session.h"
#include "controls/inputs/input_dialog.h"

#include <algorithm>

namespace qv::trace {

namespace {

const int StatementEvents[] = {14, 13, 12, 11, 10, 71, 72, 114};
const int StatementColumns[] = {27, 1, 10, 6, 11, 18, 16, 17, 13, 9, 12, 31, 35, 14, 15, 2, 34, 37, 40};
const int LockEvents[] = {23, 24, 25, 26, 27, 59, 60, 148, 189};
const int LockColumns[] = {13, 15, 32, 22, 1, 10, 18, 9, 35, 11, 6, 16, 12, 14, 17, 2, 57};

template <size_t E, size_t C>
QString EventCalls(const int (&events)[E], const int (&columns)[C])
{
    QString out;
    for (int e : events)
        for (int c : columns)
            out += QStringLiteral("exec sp_trace_setevent @trace_id, %1, %2, @on ").arg(e).arg(c);
    return out;
}

// Event names of servers without sys.trace_events.
const struct {
    int id;
    const char* name;
} OldEvents[] = {
    {11, "RPC:Starting"}, {12, "SQL:BatchCompleted"}, {13, "SQL:BatchStarting"}, {14, "Login"}, {15, "Logout"},
    {16, "Attention"}, {17, "ExistingConnection"}, {18, "ServiceControl"}, {19, "DTCTransaction"},
    {20, "Login Failed"}, {21, "EventLog"}, {22, "ErrorLog"}, {23, "Lock:Released"}, {24, "Lock:Acquired"},
    {25, "Lock:Deadlock"}, {26, "Lock:Cancel"}, {27, "Lock:Timeout"}, {28, "DOP Event"}, {33, "Exception"},
    {34, "SP:CacheMiss"}, {35, "SP:CacheInsert"}, {36, "SP:CacheRemove"}, {37, "SP:Recompile"},
    {38, "SP:CacheHit"}, {39, "SP:ExecContextHit"}, {40, "SQL:StmtStarting"}, {41, "SQL:StmtCompleted"},
    {42, "SP:Starting"}, {43, "SP:Completed"}, {44, "Reserved "}, {45, "Reserved "}, {46, "Object:Created"},
    {47, "Object:Deleted"}, {48, "Reserved"}, {49, "Reserved"}, {50, "SQL Transaction"}, {51, "Scan:Started"},
    {52, "Scan:Stopped"}, {53, "CursorOpen"}, {54, "Transaction Log"}, {55, "Hash Warning"},
    {58, "Auto Update Stats"}, {59, "Lock:Deadlock Chain"}, {60, "Lock:Escalation"}, {61, "OLE DB Errors"},
    {67, "Execution Warnings"}, {68, "Execution Plan"}, {69, "Sort Warnings"}, {70, "CursorPrepare"},
    {71, "Prepare SQL"}, {72, "Exec Prepared SQL"}, {73, "Unprepare SQL"}, {74, "CursorExecute"},
    {75, "CursorRecompile"}, {76, "CursorImplicitConversion"}, {77, "CursorUnprepare"}, {78, "CursorClose"},
    {79, "Missing Column Statistics"}, {80, "Missing Join Predicate"}, {81, "Server Memory Change"},
    {82, "User Configurable"}, {83, "User Configurable"}, {84, "User Configurable"}, {85, "User Configurable"},
    {86, "User Configurable"}, {87, "User Configurable"}, {88, "User Configurable"}, {89, "User Configurable"},
    {90, "User Configurable"}, {91, "User Configurable"}, {92, "Data File Auto Grow"},
    {93, "Log File Auto Grow"}, {94, "Data File Auto Shrink"}, {95, "Log File Auto Shrink"},
    {96, "Show Plan Text"}, {97, "Show Plan ALL"}, {98, "Show Plan Statistics"}, {99, "Reserved"},
    {100, "RPC Output Parameter"}, {101, "Reserved"}, {102, "Audit Statement GDR"}, {103, "Audit Object GDR"},
    {104, "Audit Add/Drop Login"}, {105, "Audit Login GDR"}, {106, "Audit Login Change Property"},
    {107, "Audit Login Change Password"}, {108, "Audit Add Login to Server Role"}, {109, "Audit Add DB User"},
    {110, "Audit Add Member to DB"}, {111, "Audit Add/Drop Role"}, {112, "App Role Pass Change"},
    {113, "Audit Statement Permission"}, {114, "Audit Object Permission"}, {115, "Audit Backup/Restore"},
    {116, "Audit DBCC"}, {117, "Audit Change Audit"}, {118, "Audit Object Derived Permission"}};
} // namespace

QString FolderSetting()
{
    return TrcOption.Path.value(0);
}

void SetFolderSetting(const QString& text)
{
    TrcOption.Path = QStringList{text};
}

QString ServerFolder(const QString& typed)
{
    QString folder = typed.trimmed();
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    const bool windows = folder.contains(u'\\') || (folder.size() >= 2 && folder.at(0).isLetter() && folder.at(1) == u':');
    return folder + (windows ? u'\\' : u'/');
}

QString TraceFileName(const QString& folderSetting, const QDateTime& now)
{
    return folderSetting + QStringLiteral("trace") + now.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString CreateTraceSql(const QString& fileName)
{
    return QStringLiteral("declare @trace_id int exec sp_trace_create @trace_id output, 2, N") + QuoteLiteral(fileName) +
           QStringLiteral(" select @trace_id go ");
}

QString SetEventsSql(int traceId, bool withLocks)
{
    QString sql = QStringLiteral("declare @trace_id int declare @on bit       set @trace_id = %1 set @on = 1 ").arg(traceId);
    sql += EventCalls(StatementEvents, StatementColumns);
    if (withLocks)
        sql += QStringLiteral("\r\n") + EventCalls(LockEvents, LockColumns);
    return sql + QStringLiteral("select @on\r\ngo");
}

QString SetStatusSql(int traceId, int status)
{
    return QStringLiteral("declare @trace_id int set @trace_id = %1 exec sp_trace_setstatus @trace_id, %2 select @trace_id\r\ngo")
        .arg(traceId)
        .arg(status);
}

QString TraceTable(const QString& path)
{
    return QStringLiteral("::fn_trace_gettable(") + QuoteLiteral(path) + QStringLiteral(",1)");
}

QString TraceFolderSql(const QString& folderSetting, const QDateTime& threshold, int version)
{
    if (version < 14)
        return QStringLiteral("exec master.dbo.xp_dirtree ") + QuoteNLiteral(folderSetting) + QStringLiteral(", 1, 1");
    return QStringLiteral("select full_filesystem_path, level, case when last_write_time >= '") +
           threshold.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("' then 1 else 0 end from sys.dm_os_enumerate_filesystem(") + QuoteNLiteral(folderSetting) +
           QStringLiteral(", N'*.trc') where is_directory = 0");
}

TraceFiles TraceFilesFromRows(const QList<QStringList>& rows, const QString& folderSetting, int version)
{
    TraceFiles out;
    if (version < 14) {
        for (const QStringList& r : rows)
            if (r.value(2).trimmed() == QLatin1String("1") && r.value(0).endsWith(QLatin1String(".trc"), Qt::CaseInsensitive))
                out.all << folderSetting + r.value(0);
        out.recent = out.all;
        return out;
    }
    int top = -1;
    for (const QStringList& r : rows) {
        const int level = r.value(1).trimmed().toInt();
        top = top < 0 ? level : std::min(top, level);
    }
    for (const QStringList& r : rows) {
        if (r.value(1).trimmed().toInt() != top)
            continue;
        out.all << r.value(0);
        if (r.value(2).trimmed() == QLatin1String("1"))
            out.recent << r.value(0);
    }
    return out;
}

QString TraceFileTimesSql(const QStringList& files, const QDateTime& threshold, int version)
{
    if (files.isEmpty())
        return {};
    const QString since = QLatin1Char('\'') + threshold.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('\'');
    QStringList parts;
    for (const QString& f : files)
        parts << QStringLiteral("select %1, case when max(isnull(EndTime, StartTime)) >= %2 then 1 else 0 end from %3")
                     .arg(QuoteNLiteral(f), since, TraceTable(f));
    parts << (version >= 9 ? QStringLiteral("select path, case when last_event_time >= %1 then 1 else 0 end from sys.traces "
                                            "where path is not null")
                                 .arg(since)
                           : QStringLiteral("select cast(value as nvarchar(260)), 1 from ::fn_trace_getinfo(default) "
                                            "where property = 2"));
    return parts.join(QStringLiteral(" union all "));
}

QStringList RecentFromTimes(const QStringList& all, const QList<QStringList>& rows)
{
    QStringList recent;
    for (const QString& f : all)
        if (std::any_of(rows.begin(), rows.end(), [&f](const QStringList& r) {
                return r.value(1).trimmed() == QLatin1String("1") && r.value(0).trimmed().compare(f, Qt::CaseInsensitive) == 0;
            }))
            recent << f;
    return recent;
}

QString CaptureReadSql(const QString& path, int version)
{
    QString sql = QStringLiteral("select  trc.EventClass ,trcev.name ");
    sql += version >= 9 ? QStringLiteral(",cast(trc.TextData as nvarchar(max)) TextData ")
                        : QStringLiteral(",cast(trc.TextData as nvarchar(4000)) TextData ");
    sql += QStringLiteral(",trc.ApplicationName ,trc.NTUserName ,trc.LoginName ,trc.CPU ,trc.Reads ,trc.Writes "
                          ",trc.Duration ,trc.ClientProcessID ,trc.SPID ,trc.Error ,trc.DatabaseName ,trc.StartTime "
                          ",trc.EndTime ,trc.BinaryData ");
    sql += QStringLiteral("FROM  ") + TraceTable(path) + QStringLiteral(" trc ");
    if (version >= 9) {
        sql += QStringLiteral("left outer join (select  trace_event_id ,name from  sys.trace_events ");
    } else {
        sql += QStringLiteral("left outer join (select 10 trace_event_id,'RPC:Completed' name ");
        for (const auto& e : OldEvents)
            sql += QStringLiteral("union select %1,%2 ").arg(e.id).arg(QuoteLiteral(QString::fromLatin1(e.name)));
    }
    sql += QStringLiteral("union select  65534,'Trace Start' union select  65533,'Trace End') trcev ");
    sql += QStringLiteral("on trc.EventClass = trcev.trace_event_id  where  trc.EventClass not in (23, 24, 65528)");
    return sql;
}

QString ErrorText(const QString& value)
{
    return value == QLatin1String("0") ? QStringLiteral("0 - OK") : value;
}

TraceUi& Ui()
{
    static TraceUi ui;
    return ui;
}

int Message(const QString& text, int flags)
{
    return Ui().message ? Ui().message(text, flags) : ShowMessageBox(text, flags);
}

bool Escape()
{
    return Ui().escape ? Ui().escape() : EscapePressed();
}

QString AskFolder(const QString& start)
{
    const QString title = S("トレースファイル格納フォルダの選択");
    if (Ui().folder)
        return Ui().folder(title, start);
    QString value = start, owner;
    if (!ShowInputDialog(title, S("トレースファイル格納フォルダ（サーバー上のパス）"), value, false, owner, {}, {}))
        return QString();
    return value;
}

bool SelectFolder()
{
    const QString folder = ServerFolder(AskFolder(FolderSetting()));
    if (folder.isEmpty())
        return false;
    SetFolderSetting(folder);
    return true;
}

QString FolderOrAsk()
{
    if (FolderSetting().isEmpty())
        SelectFolder();
    return FolderSetting();
}

bool ChooseFiles(TObjectSession* session, const QDateTime& threshold, TraceFiles& files)
{
    files = {};
    const QString folder = FolderOrAsk();
    if (folder.isEmpty())
        return false;
    const int version = session->DBVer;
    files = TraceFilesFromRows(session->OpenRows(TraceFolderSql(folder, threshold, version)), folder, version);
    if (version < 14 && !files.all.isEmpty())
        files.recent = RecentFromTimes(files.all, session->OpenRows(TraceFileTimesSql(files.all, threshold, version)));
    return true;
}

} // namespace qv::trace
