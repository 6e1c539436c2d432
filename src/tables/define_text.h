#pragma once
// The text side of the definition windows, without any window: captions, the database switch
// that every applied script starts with, the blank-script test and the script writer that the
// class-level script routines share.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace qv {

// The caption of a definition window: "<word> - 新規" for a new object, else
// "<word> - <db>.<schema>.<name> @ <server>.<current db>" (without "<schema>." for kinds
// without a schema), each name exactly as given. The object's database is always part of it, so that the same name in
// two databases gives two windows.
QString DefineCaption(const QString& word, bool isNew, const QString& database, const QString& schema,
                      const QString& name, const QString& server, const QString& currentDb, bool hasSchema);

// "use [db]": the database switch line (the name bracketed with "]" doubled).
QString DatabaseSwitchLine(const QString& database);
// Whether a text writes the database switch: in the window always; in a written script by
// the Database option (TQualifyMode: always unless on Azure; for another database than the
// connection's and not on Azure; otherwise never).
bool SwitchWanted(bool scriptMode, int databaseOption, bool azure, const QString& database,
                  const QString& connectionDatabase);
// An object name as the literal of object_id(): each part bracketed as it is, so that "." and
// "]" in a name stay data (and a blank at its start stays the name's), the whole an N'…' literal.
QString ObjectIdLiteral(const QStringList& parts);
// "object_id(quotename(:<owner>) + '.' + quotename(:<name>))": the object two parameters name,
// each part bracketed by the server, so that "." and "]" in a name stay data.
QString ObjectIdOfParams(const QString& owner, const QString& name);
// The columns of a table in column order (OWNER, NAME).
QString TableColumnSql();
// The script with the object's database switch and "go" in front (unless it already starts
// with that switch), repeated switches removed. Every applied script starts this way, so a
// statement never acts in whatever database the shared session happens to be in.
QStringList WithDatabaseSwitch(const QStringList& lines, const QString& database);
// True when the script holds nothing but blanks, tabs and line breaks.
bool IsBlankScript(const QStringList& lines);
// The statements of a script: its batches that are neither blank nor a database switch alone.
int StatementCount(const QStringList& lines);
// True when a batch of the script drops something (BatchDropsObject of sqltext/script_text.h:
// "DROP <word>" as the server reads it, also after a comment or a full-width blank; not a role's
// DROP MEMBER, nor a word in a comment or a string). The batches are cut as the execution
// window cuts them (entries at CR LF, "go" lines exactly). Applied to an existing object, such a
// script re-creates it and runs inside one transaction.
bool ScriptDropsObject(const QStringList& lines);
// The savepoint an apply sets when a transaction is already open on the session (the one AutoTran
// keeps, one the user began), so that a failure takes back the apply alone and the work done
// before it in that transaction stays. The session's count after it (db::Connection::
// TransactionLevels) says whether it was set: 0 when the server had no transaction open after all.
QString ApplySavepointStatement();
// Back to that savepoint while the transaction can still be written to, answering where it stands
// after: from 2005 on XACT_STATE() (1: back at the savepoint; -1: the server doomed the
// transaction, which only a ROLLBACK of all of it ends; 0: none open), before 2005 @@trancount
// (above 0: back at the savepoint).
QString ApplySavepointRollbackStatement(int version);

// The bytes a script routine writes: the lines each ended by CR LF, without a byte-order
// mark; UTF-16 LE into memory, else in the encoding of the Encoding option.
QByteArray EncodeScript(const QStringList& lines, bool toMemory);
// Writes the script to the stream: a QBuffer counts as memory.
void WriteScript(QIODevice& stream, const QStringList& lines);

} // namespace qv
