#include "admin/session/session_lockstat_text.h"

#include "services/qvstrings.h"
#include "sqltext/comments.h"

#include <QLocale>

namespace qv::lockstat {

namespace {

QString Table(const QString& path) { return QStringLiteral("from ::fn_trace_gettable(N") + QuoteLiteral(path); }

QString LockPart(const QString& path, int n)
{
    // Japanese texts and paths go as Unicode literals: a varchar literal turns them into "?" on a
    // server whose collation has no Japanese code page.
    return S("select case EventClass when 24 then N'ロック:取得' when 26 then N'ロック:キャンセル' "
             "when 27 then N'ロック:タイムアウト' when 60 then N'ロック:エスカレーション' "
             "else cast(null as varchar) end EventName ,object_name(ObjectID) ObjectName ,count(*) LockCount "
             ",min(StartTime) FirstStartDate ,max(StartTime) LastStartDate ,avg(Duration) Average , 0 as IsDeadLock "
             ",objectpropertyex(ObjectId, 'IsMSShipped') IsSysObj ") +
           Table(path) + QStringLiteral(", 1) lock%1 ").arg(n) +
           QStringLiteral("group by ObjectID, EventClass having ObjectID > 0 and EventClass in (24, 26, 27, 60) ");
}

QString DeadlockPart(const QString& path, int n)
{
    return S("select N'デッドロック' EventName ,isnull(object_name(ObjectID), N'(不明)') ObjectName ,count(*) LockCount "
             ",min(StartTime) FirstStartDate ,max(StartTime) LastStartDate ,avg(Duration) Average , 1 as IsDeadLock "
             ",objectpropertyex(ObjectId, 'IsMSShipped') IsSysObj ") +
           Table(path) + QStringLiteral(", 1) lock%1 ").arg(n) +
           QStringLiteral("group by ObjectID, EventClass having EventClass in (25, 59) ");
}
} // namespace

QString SummarySql(const QStringList& files, Kind kind, bool showSysObj)
{
    if (files.isEmpty())
        return QString();
    QString sql = QStringLiteral("select EventName, ObjectName, Sum(LockCount) LockCount, min(FirstStartDate) FirstStartDate, "
                                 "max(LastStartDate) LastStartDate, avg(Average) Average, IsDeadLock from (");
    for (int n = 0; n < files.size(); ++n) {
        if (n > 0)
            sql += QStringLiteral(" union all ");
        if (kind != Kind::DeadLock)
            sql += LockPart(files[n], n);
        if (kind == Kind::All)
            sql += QStringLiteral(" union all ");
        if (kind != Kind::Lock)
            sql += DeadlockPart(files[n], n);
    }
    sql += showSysObj ? QStringLiteral(") stat group by ObjectName, EventName, IsDeadLock order by 3 desc, 4")
                      : QStringLiteral(") stat group by ObjectName, EventName, IsDeadLock, IsSysObj having IsSysObj = 0 "
                                       "order by 3 desc, 4");
    return sql;
}

QString DetailSql(const QStringList& files, int version)
{
    // The statements' texts are Unicode: a server whose collation is not Japanese keeps every
    // Japanese character only so (nvarchar(max) from version 9).
    const QString text = version >= 9 ? QStringLiteral("nvarchar(max)") : QStringLiteral("nvarchar(4000)");
    if (files.isEmpty())
        return QString();
    QString sql = QStringLiteral("select * from (");
    for (int n = 0; n < files.size(); ++n) {
        if (n > 0)
            sql += QStringLiteral(" union all ");
        sql += QStringLiteral("select case EventClass when 12 then 'SQL:BatchCompleted' when 13 then 'SQL:BatchStarting' "
                              "when 40 then 'SQL:StmtStarting' when 41 then 'SQL:StmtCompleted' when 42 then 'SP:Starting' "
                              "when 43 then 'SP:Completed' when 44 then 'SP:StmtStarting' when 45 then 'SP:StmtCompleted' "
                              "else cast(null as varchar(8000)) end EventName ,SPID ,cast(null as varchar(8000)) ObjectName "
                              ",cast(TextData as %1) as TextData ,StartTime ,EndTime ,Duration ,0 as IsLock "
                              ",0 as IsDeadLock ").arg(text) +
               Table(files[n]) + QStringLiteral(", 1) stmt%1 where EventClass in (12, 13, 40, 41, 42, 43, 44, 45)").arg(n);
        sql += QStringLiteral(" union all ");
        sql += QStringLiteral("select case EventClass when 23 then 'Lock:Released' when 24 then 'Lock:Acquired' "
                              "when 25 then 'Lock:Deadlock' when 26 then 'Lock:Cancel' when 27 then 'Lock:Timeout' "
                              "when 59 then 'Lock:Deadlock Chain' when 60 then 'Lock:Escalation' "
                              "else cast(null as varchar(8000)) end EventName ,SPID ,object_name(ObjectID) ObjectName "
                              ",cast(null as %1) TextData ,StartTime ,EndTime ,Duration ,1 as IsLock "
                              ",case when EventClass in (25, 59) then 1 else 0 end as IsDeadLock ").arg(text) +
               Table(files[n]) +
               QStringLiteral(", 1) loc%1 where EventClass in (23, 24, 25, 26, 27, 59, 60) and ObjectID > 0 ").arg(n);
    }
    return sql + QStringLiteral(") detail order by 5 desc");
}

QString Milliseconds(const QString& microseconds)
{
    bool ok = false;
    const qlonglong v = microseconds.trimmed().toLongLong(&ok);
    if (!ok) {
        const double d = microseconds.trimmed().toDouble(&ok);
        if (!ok)
            return QString();
        return QLocale(QLocale::English).toString(qlonglong(d) / 1000);
    }
    return QLocale(QLocale::English).toString(v / 1000);
}

QStringList DetailNames(const QList<SummaryRow>& rows, int selected)
{
    QStringList names;
    if (selected < 0 || selected >= rows.size())
        return names;
    if (!rows[selected].deadlock)
        return {rows[selected].object.toUpper()};
    for (const SummaryRow& r : rows)
        if (r.deadlock && r.object != S("(不明)"))
            names << r.object.toUpper();
    return names;
}

bool DetailMatches(const QString& objectName, const QString& textData, const QStringList& names)
{
    if (names.contains(objectName.toUpper()))
        return true;
    if (textData.isEmpty())
        return false;
    QStringList lines = textData.split(QStringLiteral("\n"));
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    StripSQLComments(lines, true);
    const QString text = lines.join(u'\n').toUpper();
    for (const QString& n : names)
        if (!n.isEmpty() && text.contains(n))
            return true;
    return false;
}

QString CopyStatements(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts)
        out << t << QStringLiteral("go");
    return out.join(QStringLiteral("\r\n"));
}

} // namespace qv::lockstat
