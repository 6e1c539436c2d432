/*
 * Turns a database object into T-SQL script text and writes it, with its GRANT and DENY lines, to
 * a stream. A script request goes from OutputScript or ObjectScriptText to WriteObjectScript,
 * which picks a routine through FindScriptRoutine, runs it once for the CREATE pass and, when
 * asked, once before that for the DROP pass, and hands the text to WriteScriptText. The routines
 * come from a registry, from the definition windows, or from the catalog's source text. They share
 * the global ScriptOption, whose Drop flag is changed during a run and put back afterwards.
 * Permissions take a separate road: GrantQuery builds the catalog query and GrantLines turns its
 * rows into statements.
 */
#include "connection/object_script.h"
#include "platform/tsql_tokens.h"
#include "platform/system_error.h"

#include "services/options.h"
#include "services/qvstrings.h"
#include "connection/catalog_queries.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/source_text.h"
#include "platform/dropped_errors.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/file_write.h"
#include "platform/textcodec.h"
#include "tables/define_script.h"

#include <QBuffer>
#include <QFileDevice>
#include <QHash>
#include <QIODevice>
#include <QScopeGuard>
#include <algorithm>
#include <optional>

namespace qv {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The table is built on the first call, so a registration made from another file's static
// initialiser finds it ready.
QHash<TObjectTypeCode, ScriptRoutine>& Routines()
{
    static QHash<TObjectTypeCode, ScriptRoutine> routines;
    return routines;
}

// These kinds have their source text in the catalog, so FindScriptRoutine can fall back to
// SourceScript for them. Other kinds have no such fallback.
bool IsSourceKind(TObjectTypeCode code)
{
    return code == ObjType::Procedure || code == ObjType::Function || code == ObjType::View ||
           code == ObjType::Trigger;
}

// Restores ScriptOption.Drop on every way out.
class DropGuard {
public:
    // The value is taken at construction, so the guard has to exist before anything assigns
    // ScriptOption.Drop.
    DropGuard() : m_saved(ScriptOption.Drop) {}
    ~DropGuard() { ScriptOption.Drop = m_saved; }
    bool saved() const { return m_saved; }

private:
    bool m_saved;
};

} // namespace

// A second registration for the same code replaces the first. A registered routine also takes
// precedence over the definition window's own and over SourceScript.
void RegisterScriptRoutine(TObjectTypeCode code, ScriptRoutine routine) { Routines().insert(code, std::move(routine)); }

// Afterwards the code falls back to what FindScriptRoutine finds without the registry; removing a
// code that was not registered does nothing.
void UnregisterScriptRoutine(TObjectTypeCode code) { Routines().remove(code); }

namespace {

// A definition window's class-level script routine under this registry's contract: the window
// is built invisibly for the connection window, writes UTF-16 LE into a memory stream and ends
// with the silent abort; the DROP pass is chosen through the script option it reads.
ScriptRoutine DefinitionWindowScript(DefineScriptRoutine routine)
{
    return [routine = std::move(routine)](const ScriptContext& context, const ScriptRequest& r) -> QString {
        // The window is built for the owner, so there is no way to go on without one. For source
        // kinds FindScriptRoutine turns to SourceScript before this can be reached.
        if (!context.owner)
            throw Exception(NoScriptRoutineText());
        // The request has no field for the DROP pass; that choice travels through
        // ScriptOption.Drop, set below.
        const DefineScriptRequest d{.objectType = static_cast<int>(r.type), .database = r.database, .schema = r.schema,
                                    .name = r.objectName, .newSchema = r.newSchema, .newName = r.newObjectName,
                                    .tableName = r.tableName, .withIndexes = r.index};
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The old value is captured before the next line overwrites it, and comes back on a normal
        // return as well as when the routine throws.
        const auto restore = qScopeGuard([drop = ScriptOption.Drop] { ScriptOption.Drop = drop; });
        ScriptOption.Drop = r.drop;
        // Only the silent abort is swallowed, and what was written before it stays in the buffer.
        // Any other exception passes on to the caller.
        try {
            routine(context.owner, d, buffer);
        } catch (const EAbort&) {
            // the routine's normal end
        }
        // The buffer holds UTF-16 code units of two bytes, so 10 bytes make a string of 5 units.
        // An empty buffer gives an empty string.
        const QByteArray& bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    };
}

} // namespace

// Looks in three places in turn: the registry, the definition windows' routines, and for source
// kinds the catalog text. An empty routine comes back when none of them has one, so the caller
// must test the result before calling it.
ScriptRoutine FindScriptRoutine(TObjectTypeCode code)
{
    const auto it = Routines().constFind(code);
    if (it != Routines().constEnd())
        return it.value();
    // A code without a window routine yields an empty function, which the tests of own below rely
    // on.
    const DefineScriptRoutine own = DefinitionScripts().value(static_cast<int>(code));
    if (IsSourceKind(code)) {
        if (!own)
            return SourceScript;
        // Procedures, functions, views and triggers are scripted by their windows, which need the
        // connection window; a caller without one gets the catalog's text as it stands.
        return [window = DefinitionWindowScript(own)](const ScriptContext& context, const ScriptRequest& r) {
            // The choice is made at call time, not at lookup, because the same routine may be
            // called with or without a connection window.
            if (!context.owner)
                return SourceScript(context, r);
            const QString text = window(context, r);
            // The windows end silently when the source cannot be read (gone, or encrypted): the
            // caller hears of it, as from the catalog road.
            if (text.trimmed().isEmpty())
                throw Exception(QStringLiteral("%1.%2 のソースを読めません（存在しないか、暗号化されています）。")
                                    .arg(r.schema, r.objectName));
            return text;
        };
    }
    // The definition windows script their own kinds.
    if (own)
        return DefinitionWindowScript(own);
    return {};
}

QString NoScriptRoutineText() { return QStringLiteral("この種類のスクリプト出力はまだありません"); }

// ---- source objects ----------------------------------------------------------------------

QString ReadObjectSource(TObjectSession& session, const QString& database, const QString& schema,
                         const QString& objectName)
{
    // No value means the source could not be read, which is raised as an error; a source that was
    // read but is empty is returned as it is.
    const std::optional<QString> text = source::ReadSource(session, database, schema, objectName);
    if (!text)
        throw Exception(QStringLiteral("%1.%2 のソースを読めません（存在しないか、暗号化されています）。")
                            .arg(schema, objectName));
    return *text;
}

namespace {

// A name part: a word or a quoted name.
bool IsNamePart(const TsqlToken& t)
{
    return t.kind == TsqlToken::Word || t.kind == TsqlToken::QuotedName;
}

} // namespace

// Swaps the object name in the CREATE header and leaves the rest of the text untouched. With the
// new name b.q, "CREATE PROC dbo.p;2 AS" becomes "CREATE PROC b.q;2 AS". Text that does not follow
// the expected header, such as one starting with ALTER, comes back unchanged. The new name must
// already be quoted.
QString ReplaceCreateName(const QString& source, const QString& qualifiedName)
{
    // CREATE [OR ALTER] kind name, read by the T-SQL tokens.
    TsqlToken t;
    if (!TsqlNextToken(source, 0, t) || !TsqlIsWord(source, t, QLatin1String("CREATE")) || !TsqlNextToken(source, t.end, t))
        return source;
    if (TsqlIsWord(source, t, QLatin1String("OR"))) {
        if (!TsqlNextToken(source, t.end, t) || !TsqlIsWord(source, t, QLatin1String("ALTER"))
            || !TsqlNextToken(source, t.end, t))
            return source;
    }
    // Both spellings of the procedure keyword are listed because the source keeps whichever one
    // its author typed.
    static const char* const kinds[] = {"PROC", "PROCEDURE", "FUNCTION", "VIEW", "TRIGGER"};
    if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return TsqlIsWord(source, t, QLatin1String(k)); }))
        return source;
    // The name's parts with "." between them.
    if (!TsqlNextToken(source, t.end, t) || !IsNamePart(t))
        return source;
    // The start stays at the first part while end moves on, so the whole of a name like db.dbo.p
    // is replaced and not just its last part.
    const qsizetype start = t.begin;
    qsizetype end = t.end;
    TsqlToken dot;
    // The loop looks one token ahead and moves end only past a complete ".part". A token that is
    // not a dot, such as the ";" of a numbered procedure, therefore stays in the text.
    while (TsqlNextToken(source, end, dot) && dot.kind == TsqlToken::Symbol && source.at(dot.begin) == u'.') {
        // A dot without a name after it, as in db..p, leaves the whole source unchanged.
        if (!TsqlNextToken(source, dot.end, t) || !IsNamePart(t))
            return source;
        end = t.end;
    }
    return source.left(start) + qualifiedName + source.mid(end);
}

QStringList ScriptUseLines(const TObjectSession& session, const QString& database)
{
    // Azure SQL Database cannot change database with USE, so no such line is written there.
    if (session.IsAzure || database.isEmpty())
        return {};
    // With qmDiffLogin the line appears only when the object lives in another database than the
    // session's g_DataBase; with neither setting it is left out.
    const bool write = ScriptOption.Database == qmAlways ||
                       (ScriptOption.Database == qmDiffLogin &&
                        database != session.g_DataBase);
    if (!write)
        return {};
    return {QStringLiteral("use ") + QuoteIdentifier(database, true), QStringLiteral("go")};
}

// The schema is written under qmAlways, or under qmDiffLogin when it differs from the session's
// current schema. For schema dbo and current schema dbo, qmDiffLogin gives the bare name. An empty
// schema is never written.
QString ScriptObjectName(const TObjectSession& session, const QString& schema, const QString& name)
{
    const bool qualify = !schema.isEmpty() &&
                         (ScriptOption.Owner == qmAlways ||
                          (ScriptOption.Owner == qmDiffLogin && schema != session.GetCurrentSchema()));
    return qualify ? QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(name) : QuoteIdentifier(name);
}

// Builds the script from the catalog's text without a window. One call gives either the DROP or
// the CREATE script, by r.drop, and both begin with the same use lines.
QString SourceScript(const ScriptContext& context, const ScriptRequest& r)
{
    if (!context.session)
        throw Exception(QStringLiteral("接続がありません。"));
    TObjectSession& session = *context.session;
    QString text = JoinTextLines(ScriptUseLines(session, r.database));
    if (r.drop) {
        // The DROP names the existing object by its old schema and name; newSchema and
        // newObjectName play no part in it.
        text += QStringLiteral("DROP ") + GetObjectTypeName(r.type) + QLatin1Char(' ') +
                ScriptObjectName(session, r.schema, r.objectName) + CRLF + QStringLiteral("go") + CRLF;
        return text;
    }
    // With a new schema or name the name after each CREATE is replaced (a numbered one keeps its ";n").
    const bool renamed = !r.newSchema.isEmpty() || !r.newObjectName.isEmpty();
    // A half that was not given is filled from the original: new schema b with no new name turns
    // a.p into b.p. The result carries its schema whatever ScriptOption.Owner says.
    const QString newName = QuoteIdentifier(r.newSchema.isEmpty() ? r.schema : r.newSchema) + QLatin1Char('.') +
                            QuoteIdentifier(r.newObjectName.isEmpty() ? r.objectName : r.newObjectName);
    const auto named = [&](const QString& text) { return renamed ? ReplaceCreateName(text, newName) : text; };
    // The object's own source comes first and the numbered procedures follow it, in the order they
    // were read.
    QStringList sources{named(ReadObjectSource(session, r.database, r.schema, r.objectName))};
    // A procedure's script carries the ones numbered beside it: its DROP drops them too.
    if (r.type == ObjType::Procedure)
        for (const source::NumberedSource& n : source::ReadProcedureGroupSources(session, r.database, r.schema, r.objectName))
            sources << named(n.text);
    for (const QString& one : sources) {
        text += one;
        // "go" is recognised only on a line of its own, so a source that ends without a line break
        // gets one first.
        if (!one.endsWith(QLatin1Char('\n')) && !one.endsWith(QLatin1Char('\r')))
            text += CRLF;
        text += QStringLiteral("go") + CRLF;
    }
    return text;
}

// ---- writing -----------------------------------------------------------------------------

void WriteScriptText(QIODevice* stream, const QString& text)
{
    // Empty text counts as success and leaves the stream untouched.
    if (!stream || text.isEmpty())
        return;
    // Memory buffers get UTF-16 LE whatever the user's encoding option is, because
    // ObjectScriptText decodes its buffer as that. Other streams follow the option.
    const bool memory = qobject_cast<QBuffer*>(stream) != nullptr;
    const TextEncoding& enc = memory ? TextEncoding::get(TextEncoding::Utf16LE) : TextEncoding::fromOption(qvOption.Encoding);
    const QByteArray bytes = enc.encode(text);
    if (auto* file = qobject_cast<QFileDevice*>(stream)) { // a file names why a write stops short
        if (const int error = WriteAll(*file, bytes))
            throw Exception(QStringLiteral("スクリプトを書き込めません: ") + WriteErrorText(error, *file));
        return;
    }
    // A short count is a failure too, not only the -1 of a write that failed outright.
    if (stream->write(bytes) != bytes.size())
        throw Exception(QStringLiteral("スクリプトを書き込めません: ") + SystemErrorText(stream->errorString()));
}

// Runs the routine for the CREATE script, preceded by the DROP script when appendDrop is set. A
// failed DROP pass does not keep the CREATE script from being written; the first failure is raised
// at the end, so the stream may already hold text when this throws.
void WriteObjectScript(const ScriptContext& context, TObjectTypeCode type, const QString& database,
                       const QString& schema, const QString& objectName, QIODevice* stream,
                       const QString& newSchema, const QString& newObjectName, bool appendDrop,
                       const QString& tableName)
{
    const ScriptRoutine routine = FindScriptRoutine(type);
    if (!routine)
        throw Exception(NoScriptRoutineText());
    ScriptRequest r{.type = type, .database = database, .schema = schema, .objectName = objectName,
                    .newSchema = newSchema, .newObjectName = newObjectName, .tableName = tableName,
                    .index = ScriptOption.Index};

    // Covers the assignment of ScriptOption.Drop below, so the user's setting is back however the
    // function is left.
    DropGuard guard;
    std::optional<Exception> failure;
    if (appendDrop) {
        r.drop = true;
        try {
            WriteScriptText(stream, routine(context, r));
        } catch (const std::exception& e) {
            failure.emplace(QString::fromUtf8(e.what()));
        }
    }
    // Routines may read the global option instead of the request, so both have to say that this is
    // the CREATE pass.
    ScriptOption.Drop = false;
    r.drop = false;
    try {
        WriteScriptText(stream, routine(context, r));
    } catch (const std::exception& e) {
        // When both passes fail, the message of the DROP pass is the one kept.
        if (!failure)
            failure.emplace(QString::fromUtf8(e.what()));
    }
    if (failure)
        throw *failure;
}

// Wraps WriteObjectScript for callers that want a message instead of an exception. An empty result
// means success, which is why a failure with an empty message is reported as "unknown error".
QString OutputScript(const ScriptContext& context, TObjectTypeCode type, const QString& database,
                     const QString& schema, const QString& objectName, QIODevice* stream,
                     const QString& newSchema, const QString& newObjectName, bool appendDrop,
                     const QString& tableName) noexcept
{
    try {
        WriteObjectScript(context, type, database, schema, objectName, stream, newSchema, newObjectName, appendDrop,
                          tableName);
        return {};
    } catch (const Exception& e) {
        return e.message().isEmpty() ? QStringLiteral("unknown error") : e.message();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QStringLiteral("unknown error") : text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Gives the CREATE script as a string by way of a memory buffer. On failure the result is empty,
// even if part of the script was written, and the message goes to error when the caller passed
// one.
QString ObjectScriptText(const ScriptContext& context, TObjectTypeCode type, const QString& database,
                         const QString& schema, const QString& objectName, QString* error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QString failure = OutputScript(context, type, database, schema, objectName, &buffer, {}, {}, false, {});
    if (error)
        *error = failure;
    if (!failure.isEmpty()) {
        if (!error) // the caller only searches or compares texts: an object it cannot read has no text
            DropError("script.text", failure);
        return {};
    }
    return TextEncoding::get(TextEncoding::Utf16LE).decode(buffer.data());
}

// ---- permissions -------------------------------------------------------------------------

namespace {

// The permissions of sysprotects (SQL Server 2000) by action number: every action it records. From
// 2005 on the catalog spells each permission itself (sys.database_permissions.permission_name), so
// that a permission no list here names (VIEW CHANGE TRACKING, RECEIVE …) is written back as well.
const std::pair<int, const char*> ActionNumbers[] = {
    {26, "REFERENCES"}, {178, "CREATE FUNCTION"}, {193, "SELECT"}, {195, "INSERT"}, {196, "DELETE"},
    {197, "UPDATE"}, {198, "CREATE TABLE"}, {203, "CREATE DATABASE"}, {207, "CREATE VIEW"},
    {222, "CREATE PROCEDURE"}, {224, "EXECUTE"}, {228, "BACKUP DATABASE"}, {233, "CREATE DEFAULT"},
    {235, "BACKUP LOG"}, {236, "CREATE RULE"},
};

// Builds a SQL expression such as "case b.action when 26 then N'REFERENCES' … else NULL end". A
// number outside the table becomes NULL, which GrantLines reads as an empty privilege and skips.
QString ActionCase(const QString& column)
{
    QString s = QStringLiteral("case ") + column;
    for (const auto& [number, name] : ActionNumbers)
        s += QStringLiteral(" when %1 then N'%2'").arg(number).arg(QLatin1String(name));
    return s + QStringLiteral(" else NULL end");
}

} // namespace

// The four variants return the same columns in the same order: grantee, permission, grantable and
// object or database name. GrantLines reads them by position, so a change to one variant must be
// made in the others. The object variants also expect :OWNER and :NAME to be bound.
QString GrantQuery(int dbVer, bool isDB, const QString& database)
{
    // GRANTABLE: N'YES' with grant option, N'DENY' for a denial, N'NO' for a plain grant.
    const QString state9 = QStringLiteral("case p.state_desc when N'GRANT_WITH_GRANT_OPTION' then N'YES' "
                                          "when N'DENY' then N'DENY' else N'NO' end");
    // The same three answers as state9, taken from protecttype: 204 gives YES, 206 gives DENY and
    // any other value NO.
    const QString state8 = QStringLiteral("case b.protecttype when 204 then N'YES' when 206 then N'DENY' else N'NO' end");
    QString sql;
    if (isDB && dbVer >= 9)
        sql = QStringLiteral("select user_name(p.grantee_principal_id), p.permission_name, ") + state9 +
              QStringLiteral(", db_name() from sys.database_permissions as p where p.class_desc = N'DATABASE'");
    else if (isDB)
        sql = QStringLiteral("select distinct user_name(b.uid), ") + ActionCase(QStringLiteral("b.action")) +
              QStringLiteral(", ") + state8 + QStringLiteral(", db_name() from sysprotects as b where b.id = 0");
    else if (dbVer >= 9)
        sql = QStringLiteral("select d.name, p.permission_name, ") + state9 +
              QStringLiteral(", a.name from sys.objects as a"
                             " inner join sys.database_permissions as p on p.major_id = a.object_id and p.minor_id = 0 and p.class = 1"
                             " inner join sys.database_principals as g on g.principal_id = p.grantor_principal_id"
                             " inner join sys.database_principals as d on d.principal_id = p.grantee_principal_id"
                             " where a.object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
    else
        sql = QStringLiteral("select distinct user_name(b.uid), ") + ActionCase(QStringLiteral("b.action")) +
              QStringLiteral(", ") + state8 +
              QStringLiteral(", object_name(b.id) from sysprotects as b"
                             " inner join sysobjects as c on c.id = b.id"
                             " where user_name(c.uid) = :OWNER collate database_default"
                             " and c.name = :NAME collate database_default"
                             // The object's own and those on all columns (the first bit of the
                             // column map set; the columns it leaves out are the column
                             // permissions'), not those on single columns, as minor_id = 0 above.
                             " and (b.columns is null or convert(tinyint, substring(b.columns, 1, 1)) & 1 = 1)");
    // The database switch has to come before the select, since the catalog views and functions
    // used here work on the current database. The sort keeps the script's line order steady
    // between runs.
    return catalog::UseText(database) + sql + QStringLiteral(" ORDER BY 1, 2, 3");
}

QStringList GrantLines(TObjectSession& session, const QString& database, const QString& schema,
                       const QString& objectName, bool isDB)
{
    // On Azure only the connected database can be queried, so another one yields no lines. The
    // names are compared without regard to case.
    if (session.IsAzure && database.toUpper() != session.g_DataBase.toUpper())
        return {};
    struct Row {
        QString grantee, privilege, grantable, object;
    };
    // The rows are copied out first, so the reading is over before GetUser is called on the same
    // session.
    std::vector<Row> rows;
    {
        db::ForEachRow(isDB ? session.OpenSQL(GrantQuery(session.DBVer, true, database))
                            : session.OpenSQL(GrantQuery(session.DBVer, false, database), {schema, objectName}),
                       [&rows](const db::DataSet& q) {
                           // A NULL permission is turned into an empty string here and left out in
                           // the loop below.
                           rows.push_back({q.Fields().at(0)->AsString(),
                                           q.Fields().at(1)->IsNull() ? QString() : q.Fields().at(1)->AsString(),
                                           q.Fields().at(2)->AsString(), q.Fields().at(3)->AsString()});
                       });
    }

    QStringList lines;
    if (!session.IsAzure &&
        ((ScriptOption.Database == qmAlways && !rows.empty()) ||
         (ScriptOption.Database == qmDiffLogin &&
          database != session.g_DataBase))) {
        lines << QStringLiteral("use ") + QuoteIdentifier(database, true) << QStringLiteral("go");
    }

    // Filled for database permissions only; the loop uses it to leave out grantees that GetUser
    // does not list.
    QStringList principals;
    if (isDB && !rows.empty())
        session.GetUser(principals, database, true);

    for (const Row& row : rows) {
        const QString privilege = row.privilege.trimmed();
        if (privilege.isEmpty())
            continue; // a permission the lists above do not name
        // The grantable column carries three cases: DENY changes the verb, YES adds the grant
        // option at the end, and NO leaves a plain GRANT. A denial can thus never get WITH GRANT
        // OPTION.
        const bool deny = row.grantable == QLatin1String("DENY");
        QString stmt = deny ? QStringLiteral("DENY ") : QStringLiteral("GRANT ");
        if (isDB) {
            if (!principals.contains(row.grantee))
                continue;
            stmt += privilege + QStringLiteral(" TO ") + QuoteIdentifier(row.grantee);
        } else {
            const bool qualify = ScriptOption.Owner == qmAlways ||
                                 (ScriptOption.Owner == qmDiffLogin && schema != session.GetCurrentSchema());
            stmt += privilege + QStringLiteral(" ON ");
            // The object name comes from the catalog row, not from the argument, so it is spelled
            // as the server stores it.
            stmt += qualify ? QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(row.object)
                            : QuoteIdentifier(row.object);
            stmt += QStringLiteral(" TO ") + QuoteIdentifier(row.grantee);
        }
        if (row.grantable == QLatin1String("YES"))
            stmt += QStringLiteral(" WITH GRANT OPTION");
        // With its own "go" a statement is a batch by itself, so one that the server refuses does
        // not hold back those after it.
        lines << stmt << QStringLiteral("go");
    }
    return lines;
}

// Writes nothing when there are no lines. The encoding follows WriteScriptText's rule for the kind
// of stream.
void OutputGrant(TObjectSession& session, const QString& database, const QString& schema,
                 const QString& objectName, QIODevice* stream, bool isDB)
{
    const QStringList lines = GrantLines(session, database, schema, objectName, isDB);
    if (!lines.isEmpty())
        WriteScriptText(stream, JoinTextLines(lines));
}

} // namespace qv
