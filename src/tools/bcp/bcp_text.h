#pragma once
// The bulk copy window without its widgets: the catalog statements that list the objects, the
// defaults of the file fields, and the command lines of the SQL Server bulk copy program ("bcp")
// as argument lists, with the parameter file BCP.PRM that records them without credentials.
#include "connection/catalog_queries.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qv::bcp {

// ---- object lists -----------------------------------------------------------------------------

// The databases the login can use.
inline const QString DatabaseListSql = catalog::DatabaseListSql(false); // never an Azure connection
// The tables and views of a database, behind the database's use line: a row of three columns,
// the database, the schema and the name, each as the catalog has it; the system objects are left
// out unless showSysObj.
QString ObjectListSql(const QString& database, int dbVer, bool showSysObj);
// From version 9 with the system objects shown: the system views of the database as well, in
// the same three columns (empty for the other cases).
QString SystemViewListSql(const QString& database, int dbVer, bool showSysObj);
// An object as the bulk copy program takes it, and as the lists show it: "database.schema.name"
// with each part bracketed where the server would not read it bare ("]" doubled; the option to
// bracket every name does not apply: a plain name keeps its plain text), so that a dot,
// a blank, a bracket or a quote stays inside its part (auda.dbo.[d.ot], auda.dbo.[b]]r]). The
// program reads the text as a name of T-SQL; it reaches it by argument list, never by a shell.
QString ObjectArgument(const QString& database, const QString& schema, const QString& name);
// The same of a row of the object lists.
QString ObjectArgument(const QVariantList& row);

// ---- file fields ------------------------------------------------------------------------------

struct FileDefaults {
    QString dataFile; // empty: unchanged
    QString object;   // empty: unchanged
    QString logFile;  // empty: unchanged
};
// Leaving a non-blank format file: the data file of the same name with ".DAT"; the object
// (when the field is empty) and the log file tempDir + name + ".LOG" (when blank).
FileDefaults FormatFileDefaults(const QString& formatFile, const QString& object, const QString& logFile,
                                const QString& tempDir);
// Leaving the data file: the object from its name (when empty); a blank log file becomes a
// folder + the data file's name with ".LOG": the stored log file's folder when the object was
// empty and that folder is known, else tempDir.
FileDefaults DataFileDefaults(const QString& dataFile, const QString& object, const QString& logFile,
                              const QString& storedLogFile, const QString& tempDir);

// ---- command lines ----------------------------------------------------------------------------

// What the commands are built from: the window's fields as typed.
struct RunFields {
    QString tool;                 // the bcp program
    QString saveDir;              // export: the output folder
    QStringList objects;          // export: the chosen objects, as ObjectArgument writes them
    bool writeFormat = true;      // export: format files
    bool writeData = true;        // export: data files
    QString object;               // import: the target table, as the program takes it
    QString formatFile, dataFile; // import
    QString logFile, badFile;
    QString firstRow, lastRow, errors, rows, bindSize;
    bool specifyUser = false; // "ユーザーIDを指定"
    bool windowsAuth = false; // "WINDOWS認証" under a specified user
    QString userId, password; // the specified user
};

// The log-on of the connection the commands address.
struct Logon {
    QString server;
    bool windowsAuth = false;
    QString login, password;
};

struct Command {
    QStringList arguments; // without the credential switches
    QStringList credentials; // "-T", or "-U" user "-P" password
    // The recorded line: the program and the arguments up to the server switch, each argument
    // with blanks in double quotes.
    QString recordLine(const QString& tool) const;
    QStringList allArguments() const { return arguments + credentials; }
};

// A file path as the commands take it: the folder (when it exists) and the file's own name; a
// folder that does not exist leaves the bare name.
QString PathArgument(const QString& path);
// "-F", "-L", "-m", "-b", "-a" with the field texts that are not blank, in this order.
QStringList NumericSwitches(const RunFields& f);
QStringList CredentialSwitches(const RunFields& f, const Logon& logon);
// The single "ファイル→DB" command.
Command ImportCommand(const RunFields& f, const Logon& logon);
// The "DB→ファイル" commands: every format file first, then every data file.
QList<Command> ExportCommands(const RunFields& f, const Logon& logon);
// The output file of an object in the folder: the object text + ext, made a safe file name so
// that it stays in the folder.
QString ExportFileName(const QString& saveDir, const QString& object, const QString& ext);

// The lines of the program's output that report an error: SQL Server's bcp writes
// "SQLState = …" and "Error = …", FreeTDS's freebcp "Msg …, Level …" and "Error …". A "Msg …"
// line of level 10 or less is the server's notice (informational message), not an error.
QStringList ErrorLines(const QStringList& output);
// The message of a run that failed: the exit code (or that the program crashed) and the lines
// that report the error.
QString FailureMessage(int exitCode, bool crashed, const QStringList& errorLines);
// The message when the program could not be started: "<tool> の実行に失敗しました。" and why: the
// program is not found (as a path, or in no folder of PATH), is not executable, or else the
// system's text of the failure (systemText; may be empty).
QString NotStartedMessage(const QString& tool, const QString& systemText);
// Whether a command line carries a password ("-P").
bool CarriesPassword(const Command& c);

// The parameter file: tempDir + "BCP.PRM", the lines each ended by CR LF in the ANSI code page;
// the folder is created when missing. Throws on failure.
QString ParameterFilePath(const QString& tempDir);
void WriteParameterFile(const QString& tempDir, const QStringList& lines);

} // namespace qv::bcp
