#pragma once
// Object scripts: the one road from an object-type code to script text.
//
// A script routine per object kind turns catalog contents into the DDL of one object: the
// definition windows' class-level script routines (built invisibly for the connection window),
// or a routine registered here (RegisterScriptRoutine). Procedures, functions, views and triggers
// asked for without a connection window are scripted from their catalog source (SourceScript);
// a kind without a routine raises NoScriptRoutineText.
//
// OutputScript writes an object's script to a stream (optionally after its DROP statement) and
// never raises: it returns the failure's message for its caller to report; WriteObjectScript is
// the same but raises. OutputGrant writes the GRANT/DENY statements of an object or a database.
//
// Stream rule: no byte-order mark; UTF-16 LE for a memory stream (QBuffer), else the encoding
// of the `Encoding` option. Lines end with CR LF, statements are followed by a line "go".
#include "services/object_types.h"

#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

namespace qv {

class TObjectSession;
class TfrmObject;

// What a script routine works with: the connection's session, and the connection window when
// there is one (definition windows are built invisibly for it; window-free callers pass none).
struct ScriptContext {
    TObjectSession* session = nullptr;
    TfrmObject* owner = nullptr;
};

// One object to script.
struct ScriptRequest {
    TObjectTypeCode type = ObjType::None;
    QString database;
    QString schema;
    QString objectName;
    QString newSchema;     // may be empty: write the script under this schema instead (copy)
    QString newObjectName; // may be empty: write the script under this name instead (copy)
    QString tableName;     // the table of an index
    bool drop = false;     // write the object's DROP statement instead of its CREATE script
    bool index = false;    // tables: include the table's indexes
};

// A kind's script routine: the whole script text of one pass (DROP or CREATE), lines ended by
// CR LF, written by the caller in one piece. Raises when the catalog cannot be read or the
// object is gone; nothing is written then.
using ScriptRoutine = std::function<QString(const ScriptContext&, const ScriptRequest&)>;

// Registers (or replaces) the routine of a type code. Several codes may share one routine.
void RegisterScriptRoutine(TObjectTypeCode code, ScriptRoutine routine);
// Removes a registration (the catalog-source fallback applies again where it did before).
void UnregisterScriptRoutine(TObjectTypeCode code);
// The routine used for a code: the registered one, else the definition window's (for
// procedures, functions, views and triggers the catalog source when the context has no
// connection window); empty for a kind without either.
ScriptRoutine FindScriptRoutine(TObjectTypeCode code);

// The message of a kind without a script routine.
QString NoScriptRoutineText();

// The window-free routine of source objects (procedure, function, view, trigger): the database
// switch per the Database option (never on Azure), then either the DROP statement or the
// source text exactly as the catalog holds it (sys.sql_modules from version 9, syscomments
// pieces below, each kept at its stored length), followed by "go". With a new schema or name
// the name after CREATE is replaced by the quoted new one.
QString SourceScript(const ScriptContext& context, const ScriptRequest& request);
// The source text of an object as the catalog holds it (source::ReadSource of
// connection/source_text.h). Raises when it is missing or hidden.
QString ReadObjectSource(TObjectSession& session, const QString& database, const QString& schema,
                         const QString& objectName);
// The text with the object name after its leading CREATE [OR ALTER] <kind> (comments skipped)
// replaced by `qualifiedName`; unchanged when there is no such head.
QString ReplaceCreateName(const QString& source, const QString& qualifiedName);

// The database switch lines ("use [db]", "go") when the Database option asks for them: mode 0
// always, mode 1 when the database is not the connection's, never in modes 2 and 3 or on Azure.
QStringList ScriptUseLines(const TObjectSession& session, const QString& database);
// The name as scripts write it: schema-qualified when the Owner option asks for it (mode 0
// always, mode 1 when the schema is not the connection's default schema).
QString ScriptObjectName(const TObjectSession& session, const QString& schema, const QString& name);

// Writes text to a stream by the stream rule above.
void WriteScriptText(QIODevice* stream, const QString& text);

// Runs the passes: with appendDrop the DROP pass first, then the CREATE pass. ScriptOption.Drop
// is cleared for the CREATE pass and always put back. Raises the first failure (a kind without
// routine, a failing catalog read) after the passes; what a pass wrote stays.
void WriteObjectScript(const ScriptContext& context, TObjectTypeCode type, const QString& database,
                       const QString& schema, const QString& objectName, QIODevice* stream,
                       const QString& newSchema, const QString& newObjectName, bool appendDrop,
                       const QString& tableName);
// The same without raising: the message of the first failure (a kind without routine, a
// failing catalog read, a failing write), empty when the script was written whole. What a pass
// wrote before the failure stays in the stream.
[[nodiscard]] QString OutputScript(const ScriptContext& context, TObjectTypeCode type, const QString& database,
                                   const QString& schema, const QString& objectName, QIODevice* stream,
                                   const QString& newSchema, const QString& newObjectName, bool appendDrop,
                                   const QString& tableName) noexcept;
// The script text of one object (no DROP) as OutputScript writes it; empty when it fails, the
// failure's message then in *error (dropped through DropError when error is null: callers that
// only search or compare texts).
QString ObjectScriptText(const ScriptContext& context, TObjectTypeCode type, const QString& database,
                         const QString& schema, const QString& objectName, QString* error = nullptr);

// The permission query of a database (isDB) or an object, with its database switch. The object
// form has the parameters :OWNER and :NAME and reads the permissions on the object and on all its
// columns, not those on single columns (kept_grants.h reads those). From 2005 on each permission
// comes as the catalog spells it (permission_name), whatever it is; before, by its sysprotects
// action.
QString GrantQuery(int dbVer, bool isDB, const QString& database);
// The GRANT/DENY lines of an object's (isDB false) or a database's permissions, each followed
// by "go", with the database switch the Database option asks for. Raises when the query fails.
QStringList GrantLines(TObjectSession& session, const QString& database, const QString& schema,
                       const QString& objectName, bool isDB);
// Writes GrantLines to the stream (nothing when there are none).
void OutputGrant(TObjectSession& session, const QString& database, const QString& schema,
                 const QString& objectName, QIODevice* stream, bool isDB);

} // namespace qv
