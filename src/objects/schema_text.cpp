/*
 * Builds the T-SQL for creating, re-owning and dropping a schema, and the catalog queries that go
 * with it, as plain text without touching a connection. The script builders return lines in which
 * each batch ends with its own go line, while the query builders return one string that starts
 * with a database switch and mostly takes the schema as the parameter :NAME. Two functions support
 * a re-create: one turns permission rows back into GRANT and DENY lines, the other reads from a
 * script which schema it creates.
 */
#include "objects/schema_text.h"

#include "objects/principal_script.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "tables/define_text.h"

#include <QRegularExpression>

namespace qv::schema {

namespace {
// The switch needs its own go, because CREATE SCHEMA must be the first statement of its batch.
void Switch(QStringList& out, const TextInput& in)
{
    out << DatabaseSwitchLine(in.database) << GoLine();
}
} // namespace

QStringList CreateText(const TextInput& in)
{
    QStringList out;
    // The blank test stands beside the rule because a switch to an empty name would be a broken
    // statement.
    if (SwitchWanted(in.scriptMode, in.databaseOption, in.azure, in.database, in.connectionDatabase) &&
        !in.database.trimmed().isEmpty())
        Switch(out, in);
    QString create = QStringLiteral("CREATE SCHEMA ") + QuoteTrimmed(in.schema);
    if (!in.owner.trimmed().isEmpty())
        create += QStringLiteral(" AUTHORIZATION ") + QuoteTrimmed(in.owner);
    out << create << GoLine();
    return out;
}

QStringList AlterText(const TextInput& in)
{
    QStringList out;
    // Script mode and the Database option play no part here: the switch is written whenever a
    // database is given.
    if (!in.database.trimmed().isEmpty())
        Switch(out, in);
    out << QStringLiteral("ALTER AUTHORIZATION ON SCHEMA::") + QuoteTrimmed(in.schema) + QStringLiteral(" TO ") + QuoteTrimmed(in.owner) << GoLine();
    return out;
}

QStringList DropText(const TextInput& in)
{
    QStringList out;
    // The DROP's switch follows the Database option alone, on Azure too.
    if (SwitchWanted(in.scriptMode, in.databaseOption, false, in.database, in.connectionDatabase) &&
        !in.database.trimmed().isEmpty())
        Switch(out, in);
    out << QStringLiteral("DROP SCHEMA ") + QuoteTrimmed(in.schema) << GoLine();
    return out;
}

QString DeleteStatement(const QString& database, const QString& schema)
{
    // USE and DROP SCHEMA can share a batch, so this stays one line without go.
    return QStringLiteral("USE ") + QuoteIdentifier(database, true) + QStringLiteral(" DROP SCHEMA ") + QuoteTrimmed(schema);
}

QString PermissionQuery(const QString& database)
{
    // RegrantText reads these columns by position: state, permission, grantee. Keep the order of
    // the select list in step with it.
    return QStringLiteral("use ") + QuoteIdentifier(database, true) +
           QStringLiteral("\r\nselect p.state, p.permission_name, u.name from sys.database_permissions p "
                          "inner join sys.database_principals u on u.principal_id = p.grantee_principal_id "
                          "where p.class = 3 and p.major_id = schema_id(:NAME) order by u.name, p.permission_name");
}

QStringList RegrantText(const QList<QStringList>& rows, const QString& schema)
{
    // Tested after upper-casing, so "view definition" passes as VIEW DEFINITION, while a text with
    // a digit, a semicolon or a double blank does not.
    static const QRegularExpression plainWords(QStringLiteral("^[A-Z]+( [A-Z]+)*$"));
    const QString on = QStringLiteral(" ON SCHEMA::") + QuoteTrimmed(schema);
    QStringList out;
    for (const QStringList& r : rows) {
        // value() gives an empty string for a column that is not there, so a short row fails the
        // word test below and is skipped.
        const QString state = r.value(0).trimmed().toUpper(), permission = r.value(1).trimmed().toUpper();
        if (!plainWords.match(permission).hasMatch())
            continue;
        const QString to = QStringLiteral(" TO ") + QuoteIdentifier(r.value(2));
        if (state == QLatin1String("G") || state == QLatin1String("W"))
            out << QStringLiteral("GRANT ") + permission + on + to +
                       (state == QLatin1String("W") ? QStringLiteral(" WITH GRANT OPTION") : QString());
        else if (state == QLatin1String("D"))
            out << QStringLiteral("DENY ") + permission + on + to;
    }
    if (!out.isEmpty())
        out << GoLine();
    return out;
}

// Walks the tokens from the start and returns at the first match. For EXEC (N'CREATE SCHEMA [a]')
// the string's content is scanned by the same function and gives a. The recursion ends because
// each inner script is shorter than the one holding it.
std::optional<QString> CreatedName(const QStringList& script)
{
    const principal::ScriptTokens s(script);
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (s.IsWord(i, u"create") && s.IsWord(i + 1, u"schema")) {
            // The owner's name stands for the schema's where the schema's is left out.
            const qsizetype at = s.IsWord(i + 2, u"authorization") ? i + 3 : i + 2;
            // A CREATE SCHEMA without a readable name ends the search; a later one in the script
            // is not tried.
            if (!s.IsName(at))
                return std::nullopt;
            return TypedName(s.Value(at));
        }
        // A CREATE SCHEMA must begin its batch: a script may run it as a string of its own.
        if ((s.IsWord(i, u"exec") || s.IsWord(i, u"execute")) && s.IsSymbol(i + 1, u'(') && i + 2 < s.Size() &&
            s.At(i + 2).kind == TsqlToken::String && s.IsSymbol(i + 3, u')'))
            if (const std::optional<QString> inner = CreatedName({s.Value(i + 2)}))
                return inner;
    }
    return std::nullopt;
}

QString DefaultSchemaUsersQuery(const QString& database)
{
    return QStringLiteral("use ") + QuoteIdentifier(database, true) +
           QStringLiteral("\r\nselect name from sys.database_principals where default_schema_name = :NAME order by name");
}

QString OwnerQuery(const QString& database)
{
    // No row means that no schema of this name was found, which the schema window takes as a
    // failed read.
    return QStringLiteral("use ") + QuoteIdentifier(database, true) +
           QStringLiteral("\r\nSELECT ow.name from sys.schemas sc\r\n"
                          "inner join sys.database_principals ow\r\n"
                          "on sc.principal_id = ow.principal_id\r\n"
                          "where sc.name = :NAME");
}

QString OwnerListQuery(const QString& database)
{
    return QStringLiteral("use ") + QuoteIdentifier(database, true) +
           QStringLiteral(" select name from sysusers order by name");
}

} // namespace qv::schema
