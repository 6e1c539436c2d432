/*
 * Turns the values of a bulk copy form into text: catalog queries for the object lists, defaults
 * for the file fields, argument lists for bcp, and messages drawn from its output. No process is
 * started and no widget is touched here; results go back as values, and only the parameter file
 * with its folder is written to disk. ImportCommand and ExportCommands share PathArgument,
 * NumericSwitches and CredentialSwitches, and they keep the credentials apart from the other
 * arguments so that recordLine can write a command down without them. Folder parameters are joined
 * to names by plain concatenation, so they must arrive with their trailing separator.
 */
#include "tools/bcp/bcp_text.h"

#include "services/qvstrings.h"
#include "services/textfiles.h"
#include "connection/catalog_queries.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace qv::bcp {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The system-object filters of the object lists, by server generation.
const QString SysFilter9 =
    QStringLiteral(" and a.type <> N'S' and a.name <> N'dtproperties' and (a.is_ms_shipped <> 1 and (select major_id from "
      "sys.extended_properties where major_id = a.object_id and minor_id = 0 and class = 1 and name = "
      "N'microsoft_database_tools_support') is null) ");
// Like the filter for version 9, this begins with "and" and speaks of the alias a, so it can only
// follow a where clause over a. objectproperty yields null where a property does not apply, hence
// the null tests before the comparisons: a null inside not(...) would drop the row.
const QString SysFilter8 =
    QStringLiteral(" and a.xtype <> N'S' and a.name <> N'dtproperties' and not(a.xtype in (N'V', N'P',N'RF',N'X', N'FN', N'IF', "
      "N'TF') and (objectproperty(a.id, N'IsMSShipped') is not null and objectproperty(a.id, N'IsMSShipped') = 1 or "
      "objectproperty(a.id, N'IsSystemTable') is not null and objectproperty(a.id, N'IsSystemTable') = 1)) ");

bool HasFolder(const QString& path) { return path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\')); }

QString WithExt(const QString& path, const QString& ext)
{
    const QFileInfo fi(path);
    // QFileInfo::path() gives "." for a bare name, so the folder is added only when the text had
    // one: "T.fmt" becomes "T.DAT", not "./T.DAT".
    const QString dir = HasFolder(path) ? fi.path() + QLatin1Char('/') : QString();
    return dir + fi.completeBaseName() + ext;
}

QString Quoted(const QString& arg)
{
    // An empty argument is written as "" so that it stays visible in the recorded line. This
    // quoting serves the record alone; the program itself receives the unquoted list.
    return arg.contains(QLatin1Char(' ')) || arg.isEmpty() ? QLatin1Char('"') + arg + QLatin1Char('"') : arg;
}

} // namespace

QString ObjectListSql(const QString& database, int dbVer, bool showSysObj)
{
    const QString L = QuoteLiteral(database);
    const QString Q = QuoteIdentifier(database);
    QString sql = catalog::UseText(database);
    // The sys.tables test binds types S and U only, so a view passes on its type alone. The older
    // catalog has neither schemas nor sys.tables, so there the owner's name stands in the second
    // column.
    if (dbVer >= 9)
        sql += QStringLiteral("select N") + L + QStringLiteral(", schema_name(a.schema_id), a.name ") + QStringLiteral("from ") + Q +
               QStringLiteral(".sys.objects as a ") + QStringLiteral("left outer join ") + catalog::CommentJoin(Q) +
               QStringLiteral("where a.type in (N'S',N'U',N'V') ") +
               QStringLiteral("and (a.type not in(N'S',N'U') or a.object_id in (select object_id from ") + Q + QStringLiteral(".sys.tables)) ");
    else
        sql += QStringLiteral("select N") + L + QStringLiteral(", user_name(a.uid), a.name ") + QStringLiteral("from ") + Q +
               QStringLiteral(".dbo.sysobjects as a ") + QStringLiteral("left outer join ") + catalog::CommentJoin8(Q) +
               QStringLiteral(" where a.xtype in (N'S',N'U',N'V')");
    // The filter continues the where clause built above, so it has to be the last piece of the
    // statement.
    if (!showSysObj)
        sql += CRLF + (dbVer >= 9 ? SysFilter9 : SysFilter8);
    return sql;
}

QString SystemViewListSql(const QString& database, int dbVer, bool showSysObj)
{
    // An empty text means there is nothing to query; the caller must test for it before running
    // the statement.
    if (dbVer < 9 || !showSysObj)
        return QString();
    // A national literal, so that a database name outside the server's code page survives.
    const QString Q = QuoteIdentifier(database);
    return catalog::UseText(database) + QStringLiteral("select N") + QuoteLiteral(database) +
           QStringLiteral(", schema_name(a.schema_id), a.name ") + QStringLiteral("from ") + Q + QStringLiteral(".sys.all_views as a ") +
           QStringLiteral("left outer join ") + catalog::CommentJoin(Q);
}

QString ObjectArgument(const QString& database, const QString& schema, const QString& name)
{
    // Where the part needs it only, whatever the bracket option: a name the server reads bare keeps
    // the text (and the file names) it always had.
    const auto part = [](const QString& n) { return IsRegularIdentifier(n) ? n : QuoteForced(n); };
    return part(database) + u'.' + part(schema) + u'.' + part(name);
}

QString ObjectArgument(const QVariantList& row)
{
    // value() gives a null variant past the end of the row, so a short row yields empty parts
    // instead of an index out of range.
    return ObjectArgument(row.value(0).toString(), row.value(1).toString(), row.value(2).toString());
}

FileDefaults FormatFileDefaults(const QString& formatFile, const QString& object, const QString& logFile,
                                const QString& tempDir)
{
    FileDefaults d;
    if (formatFile.trimmed().isEmpty())
        return d;
    const QFileInfo fi(formatFile);
    // The data file is proposed whatever its field holds, while the object and the log file are
    // filled in only when missing. For "/in/auda.dbo.T.fmt" this gives "/in/auda.dbo.T.DAT".
    d.dataFile = WithExt(formatFile, QStringLiteral(".DAT"));
    // completeBaseName() drops just the last suffix, so "auda.dbo.T.fmt" gives back the full
    // "auda.dbo.T", which is how ExportFileName names the file of a plainly named object.
    if (object.isEmpty())
        d.object = fi.completeBaseName();
    if (logFile.trimmed().isEmpty())
        d.logFile = tempDir + fi.completeBaseName() + QStringLiteral(".LOG");
    return d;
}

FileDefaults DataFileDefaults(const QString& dataFile, const QString& object, const QString& logFile,
                              const QString& storedLogFile, const QString& tempDir)
{
    FileDefaults d;
    const QFileInfo fi(dataFile);
    if (object.isEmpty())
        d.object = fi.completeBaseName();
    if (logFile.trimmed().isEmpty()) {
        // A stored log file without a folder must count as unknown; path() would otherwise return
        // "." and look like a real folder.
        const QString storedDir = HasFolder(storedLogFile) ? QFileInfo(storedLogFile).path() : QString();
        // Example: data file "/in/auda.dbo.T.dat", empty object, stored log "/logs/old.LOG" gives
        // "/logs/auda.dbo.T.LOG". With an object already entered, the same call uses tempDir.
        const QString dir = object.isEmpty() && !storedDir.isEmpty() ? storedDir + QLatin1Char('/') : tempDir;
        d.logFile = dir + fi.completeBaseName() + QStringLiteral(".LOG");
    }
    return d;
}

QString Command::recordLine(const QString& tool) const
{
    // Reads arguments and leaves credentials out, so a user name or password from the switches
    // does not reach the parameter file.
    QStringList parts{Quoted(tool)};
    for (const QString& a : arguments)
        parts << Quoted(a);
    return parts.join(QLatin1Char(' '));
}

QString PathArgument(const QString& path)
{
    if (!HasFolder(path))
        return path;
    // The two parts are joined without a separator: what ShortDirName returns must end with one or
    // be empty.
    const QFileInfo fi(path);
    return ShortDirName(fi.path()) + fi.fileName();
}

QStringList NumericSwitches(const RunFields& f)
{
    // A blank field drops its switch, which leaves the program to its own default. Switch and
    // value are separate list entries: first row "2" and errors "10" give -F, 2, -m, 10. The texts
    // are passed on as typed, without a check that they are numbers.
    QStringList out;
    const std::pair<const char*, QString> switches[] = {
        {"-F", f.firstRow}, {"-L", f.lastRow}, {"-m", f.errors}, {"-b", f.rows}, {"-a", f.bindSize}};
    for (const auto& [name, value] : switches)
        if (!value.trimmed().isEmpty())
            out << QString::fromLatin1(name) << value.trimmed();
    return out;
}

QStringList CredentialSwitches(const RunFields& f, const Logon& logon)
{
    // A specified user takes precedence over the connection's log-on, and Windows authentication
    // takes precedence over a user ID that is still filled in.
    if (f.specifyUser) {
        if (f.windowsAuth)
            return {QStringLiteral("-T")};
        return {QStringLiteral("-U"), f.userId.trimmed(), QStringLiteral("-P"), f.password.trimmed()};
    }
    // Without a login there is nothing to put behind -U, so the trusted connection is used. That
    // is also the result for a Logon left at its defaults.
    if (logon.windowsAuth || logon.login.trimmed().isEmpty())
        return {QStringLiteral("-T")};
    return {QStringLiteral("-U"), logon.login.trimmed(), QStringLiteral("-P"), logon.password.trimmed()};
}

Command ImportCommand(const RunFields& f, const Logon& logon)
{
    Command c;
    if (!f.dataFile.isEmpty())
        c.arguments << f.object << QStringLiteral("in") << PathArgument(f.dataFile);
    // -n reads the native format, the one ExportCommands writes with its own -n. A format file
    // describes the columns itself and so replaces the switch.
    if (f.formatFile.trimmed().isEmpty())
        c.arguments << QStringLiteral("-n");
    else
        c.arguments << QStringLiteral("-f") << PathArgument(f.formatFile.trimmed());
    if (!f.logFile.trimmed().isEmpty())
        c.arguments << QStringLiteral("-o") << PathArgument(f.logFile.trimmed());
    if (!f.badFile.trimmed().isEmpty())
        c.arguments << QStringLiteral("-e") << PathArgument(f.badFile.trimmed());
    // The server switch closes the argument list, and the credentials go into their own list;
    // allArguments puts them behind it for the run.
    c.arguments << NumericSwitches(f) << QStringLiteral("-S") << logon.server.trimmed();
    c.credentials = CredentialSwitches(f, logon);
    return c;
}

QString ExportFileName(const QString& saveDir, const QString& object, const QString& ext)
{
    return saveDir + SafeFileName(object + ext);
}

QList<Command> ExportCommands(const RunFields& f, const Logon& logon)
{
    QList<Command> out;
    // The order of the passes is the order of the commands. Objects A and B with both boxes on
    // give A.fmt, B.fmt, A.dat, B.dat.
    const std::pair<bool, bool> passes[] = {{f.writeFormat, true}, {f.writeData, false}};
    for (const auto& [on, format] : passes) {
        if (!on)
            continue;
        for (const QString& object : f.objects) {
            Command c;
            // In format mode bcp takes "nul" where the data file would stand, and -f names the
            // file to create. Neither form passes -o: the export's log file is written by the
            // window from the lines it collected.
            if (format)
                c.arguments << object << QStringLiteral("format") << QStringLiteral("nul") << QStringLiteral("-f")
                            << PathArgument(ExportFileName(f.saveDir, object, QStringLiteral(".fmt"))) << QStringLiteral("-n");
            else
                c.arguments << object << QStringLiteral("out") << PathArgument(ExportFileName(f.saveDir, object, QStringLiteral(".dat")))
                            << QStringLiteral("-n");
            if (!f.badFile.trimmed().isEmpty())
                c.arguments << QStringLiteral("-e") << PathArgument(f.badFile.trimmed());
            c.arguments << NumericSwitches(f) << QStringLiteral("-S") << logon.server.trimmed();
            c.credentials = CredentialSwitches(f, logon);
            out << c;
        }
    }
    return out;
}

QStringList ErrorLines(const QStringList& output)
{
    // Anchored at the line start, so the word "Error" in the middle of a line of data or progress
    // text does not count.
    static const QRegularExpression error(
        QStringLiteral("^\\s*(SQLState\\s*=|Error\\s*=|Error\\b|Msg\\s+\\d+,\\s*Level\\s+\\d+|bcp:|freebcp:|Unable to|Login failed)"),
        QRegularExpression::CaseInsensitiveOption);
    // A server message of severity 10 or less is a notice ("Msg 5701, Level 0, State 1": the
    // database context changed), not an error.
    static const QRegularExpression message(QStringLiteral("^\\s*Msg\\s+\\d+,\\s*Level\\s+(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString& l : output) {
        if (!error.match(l).hasMatch())
            continue;
        // "Msg 5701, Level 0" passes the first pattern and is dropped here, while "Msg 208, Level
        // 16" stays. A level too large for an int leaves ok false, and the line is kept as an
        // error.
        if (const QRegularExpressionMatch m = message.match(l); m.hasMatch()) {
            bool ok = false;
            const int level = m.captured(1).toInt(&ok);
            if (ok && level <= 10)
                continue;
        }
        out << l.trimmed();
    }
    return out;
}

QString FailureMessage(int exitCode, bool crashed, const QStringList& errorLines)
{
    // The exit code can be 0 in this text, because a run that printed error lines counts as failed
    // too. After a crash the code says nothing and is left out.
    QString text = crashed ? QStringLiteral("BCPが異常終了しました。") : QStringLiteral("BCPが失敗しました。(終了コード %1)").arg(exitCode);
    for (const QString& l : errorLines)
        text += QStringLiteral("\r\n") + l;
    return text;
}

QString NotStartedMessage(const QString& tool, const QString& systemText)
{
    const QString program = tool.trimmed();
    QString why;
    if (program.isEmpty()) {
        why = QStringLiteral("実行するプログラムが指定されていません。");
    } else {
        // A name with a slash is used as it stands; without one it is looked up in PATH, as the
        // system does when it starts a program.
        const bool path = program.contains(u'/');
        const QString found = path ? program : QStandardPaths::findExecutable(program);
        // The tests go from missing to not runnable to the system's own text. Folders need their
        // own test, since they usually carry the execute permission as well.
        const QFileInfo info(found);
        if (found.isEmpty() || !info.exists())
            why = path ? QStringLiteral("プログラム %1 が見つかりません。").arg(program)
                       : QStringLiteral("プログラム %1 が PATH のどのフォルダーにも見つかりません。").arg(program);
        else if (info.isDir() || !info.isExecutable())
            why = QStringLiteral("%1 は実行できるファイルではありません（実行の権限がありません）。").arg(found);
        else
            why = systemText.trimmed();
    }
    QString text = tool + QStringLiteral(" の実行に失敗しました。");
    if (!why.isEmpty())
        text += CRLF + why;
    return text;
}

bool CarriesPassword(const Command& c) { return c.credentials.contains(QStringLiteral("-P")); }

QString ParameterFilePath(const QString& tempDir) { return tempDir + QStringLiteral("BCP.PRM"); }

void WriteParameterFile(const QString& tempDir, const QStringList& lines)
{
    // mkpath also succeeds when the folder is already there, so no test comes first.
    QDir().mkpath(tempDir);
    WriteTextFileLines(ParameterFilePath(tempDir), lines, TextEncoding::get(TextEncoding::Ansi), false);
}

} // namespace qv::bcp
