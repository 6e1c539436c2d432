/*
 * Builds the SQL and the message texts of the bulk grant as plain strings, keeping no state
 * between calls. PrivilegeRows supplies the names that label the grid, PermissionSql reads the
 * same names back with a numeric state, and AfterTick keeps the three ticks of a row consistent
 * until ApplyStatements turns them into statements. The name made by ObjectEntry goes unchanged
 * both into the query parameter and into the statement text. StoppedRunText lists statements built
 * here and relies on their leading use line to cut it off.
 */
#include "tools/grant/grant_text.h"

#include "services/object_types.h"
#include "services/qvstrings.h"
#include "connection/catalog_queries.h"

namespace qv::grant {

// The spelling has to match the PRIVILEGE texts of PermissionSql: the window finds the grid row of
// a permission by looking its text up in this list, so a name spelled differently would not get
// its tick. The position in the list serves as the row number.
QStringList PrivilegeRows(int objectType, bool version9)
{
    switch (objectType) {
    case ObjType::Table:
    case ObjType::View:
        return version9 ? QStringList{"ALTER", "CONTROL", "DELETE", "INSERT", "REFERENCES", "SELECT", "TAKE OWNERSHIP",
                                      "UPDATE", "VIEW DEFINITION"}
                        : QStringList{"DELETE", "INSERT", "REFERENCES", "SELECT", "UPDATE"};
    case ObjType::Procedure:
        return version9 ? QStringList{"ALTER", "CONTROL", "EXECUTE", "TAKE OWNERSHIP", "VIEW DEFINITION"}
                        : QStringList{"EXECUTE"};
    case ObjType::Function:
        return version9 ? QStringList{"ALTER", "CONTROL", "EXECUTE", "REFERENCES", "TAKE OWNERSHIP", "VIEW DEFINITION"}
                        : QStringList{"EXECUTE", "REFERENCES"};
    case ObjType::Synonym:
        return version9 ? QStringList{"CONTROL", "DELETE", "EXECUTE", "INSERT", "SELECT", "TAKE OWNERSHIP", "UPDATE",
                                      "VIEW DEFINITION"}
                        : QStringList{};
    case ObjType::Sequence:
        return {"ALTER", "CONTROL", "TAKE OWNERSHIP", "VIEW DEFINITION"};
    default:
        return {};
    }
}

// The dots stay outside the quoting, so a dot inside a name cannot split it into two parts.
// ApplyStatements and RevokeStatement insert the result as it is, without quoting it again.
QString ObjectEntry(const QString& database, const QString& schema, const QString& name)
{
    return QuoteIdentifier(database) + QLatin1Char('.') + QuoteIdentifier(schema) + QLatin1Char('.') +
           QuoteIdentifier(name);
}

// Both branches return the same three columns in the same order, because the callers read them by
// position. The object and the principal are parameters; only the database goes into the text,
// through the use line.
QString PermissionSql(const QString& database, bool version9, bool forUser)
{
    const QString use = catalog::UseText(database);
    if (version9) {
        // A permission type outside this list gives a NULL privilege. The states are turned into
        // 204, 205 and 206 so that they match what protecttype holds in the other branch, and
        // minor_id = 0 leaves out permissions on single columns.
        QStringList lines = {
            "select d.name GRANTEE",
            ", case when b.type = 'AL' then 'ALTER'",
            " when b.type = 'CL' then 'CONTROL'",
            " when b.type = 'DL' then 'DELETE'",
            " when b.type = 'EX' then 'EXECUTE'",
            " when b.type = 'IN' then 'INSERT'",
            " when b.type = 'RF' then 'REFERENCES'",
            " when b.type = 'SL' then 'SELECT'",
            " when b.type = 'TO' then 'TAKE OWNERSHIP'",
            " when b.type = 'UP' then 'UPDATE'",
            " when b.type = 'VW' then 'VIEW DEFINITION'",
            " end PRIVILEGE",
            ", case when b.state_desc = 'GRANT_WITH_GRANT_OPTION' then 204",
            " when b.state_desc = 'GRANT' then 205",
            " when b.state_desc = 'DENY' then 206",
            " when b.state_desc = 'REVOKE' then NULL",
            " end PRIVTYPE",
            "from sys.objects as a",
            "inner join sys.database_permissions as b",
            "on b.major_id=a.object_id",
            "and b.minor_id = 0",
            "and b.class = 1",
            "inner join sys.database_principals as c",
            "on c.principal_id = b.grantor_principal_id",
            "inner join sys.database_principals as d",
            "on d.principal_id = b.grantee_principal_id",
            "where (b.minor_id = 0)",
            "and (a.object_id = object_id(:FULLNAME))"};
        if (forUser)
            lines << "and (d.name = :USER)";
        return use + lines.join(QStringLiteral("\r\n"));
    }
    // The action numbers are translated by the server, and protecttype is passed on untouched
    // since it already uses the numbers that StateText expects.
    QStringList lines = {"select user_name(uid) GRANTEE,",
                         "case action when 26 then 'REFERENCES'",
                         " when 178 then 'CREATE FUNCTION'",
                         " when 193 then 'SELECT'",
                         " when 195 then 'INSERT'",
                         " when 196 then 'DELETE'",
                         " when 197 then 'UPDATE'",
                         " when 198 then 'CREATE TABLE'",
                         " when 203 then 'CREATE DATABASE'",
                         " when 207 then 'CREATE VIEW'",
                         " when 222 then 'CREATE PROCEDURE'",
                         " when 224 then 'EXECUTE'",
                         " when 228 then 'BACKUP DATABASE'",
                         " when 233 then 'CREATE DEFAULT'",
                         " when 235 then 'BACKUP LOG'",
                         " when 236 then 'CREATE RULE'",
                         " else NULL end PRIVILEGE,",
                         "protecttype PRIVTYPE",
                         "from sysprotects",
                         "where id = object_id(:FULLNAME)"};
    if (forUser)
        lines << "  and uid = user_id(:USER)";
    return use + lines.join(QStringLiteral("\r\n"));
}

// A caller that reads a NULL state passes 0, which ends in the default and shows an empty text.
QString StateText(int privType)
{
    switch (privType) {
    case 204: return QStringLiteral("許可/許可の付与");
    case 205: return QStringLiteral("許可");
    case 206: return QStringLiteral("拒否");
    default: return {};
    }
}

// Returns two flags, and the caller takes the principal for a user when either is 1 and for a role
// otherwise.
QString PrincipalTypeSql(const QString& database)
{
    return catalog::UseText(database) + QStringLiteral("select issqluser, islogin from sysusers where name = :NAME");
}

// Joins the principals to themselves: a is the role, b the principal that owns it. The inner join
// gives no row when the role is not found, so the caller has to test for the end of the data
// first.
QString RoleOwnerSql(const QString& database, bool version9OrAzure)
{
    if (version9OrAzure)
        return catalog::UseText(database) + QStringLiteral("select b.name from sys.database_principals a inner join sys.database_principals b on "
                              "a.OWning_Principal_id = b.Principal_id where a.type = N'R' and a.name = :ROLE");
    return catalog::UseText(database) + QStringLiteral("select b.name from sysusers a inner join sysusers b on a.altuid = b.uid where "
                          "a.issqlrole = 1 and a.name = :ROLE");
}

// The first matching case wins, so a row gives one statement, or two for a plain grant. The object
// must come already quoted, while the principal is quoted here.
QStringList ApplyStatements(const QString& database, const QString& privilege, const QString& object,
                            const QString& principal, const Ticks& ticks)
{
    const QString use = catalog::UseText(database);
    const QString u = QuoteIdentifier(principal);
    const QString on = privilege + QStringLiteral(" ON ") + object + QStringLiteral(" TO ") + u;
    if (ticks.grant && ticks.withGrant)
        return {use + QStringLiteral("GRANT ") + on + QStringLiteral(" WITH GRANT OPTION")};
    // GRANT alone would leave an earlier grant option in place, so the privilege is revoked first.
    // The order matters: the other way round the REVOKE would take away what was just granted. For
    // SELECT the list is REVOKE SELECT ... CASCADE, then GRANT SELECT ... without the option.
    if (ticks.grant)
        return {use + QStringLiteral("REVOKE ") + on + QStringLiteral(" CASCADE"), use + QStringLiteral("GRANT ") + on};
    if (ticks.deny)
        return {use + QStringLiteral("DENY ") + on + QStringLiteral(" CASCADE")};
    // No tick means that the principal shall have neither a grant nor a denial, and REVOKE removes
    // both.
    return {use + QStringLiteral("REVOKE ") + on + QStringLiteral(" CASCADE")};
}

// The texts come from cells of the list, hence the trimming. CASCADE also takes the privilege from
// those who received it through this grantee.
QString RevokeStatement(const QString& database, const QString& privilege, const QString& object,
                        const QString& grantee)
{
    return catalog::UseText(database) + QStringLiteral("REVOKE ") + privilege.trimmed() + QStringLiteral(" ON ") +
           object.trimmed() + QStringLiteral(" FROM ") + QuoteIdentifier(grantee) + QStringLiteral(" CASCADE");
}

namespace {
// A statement as the box shows it: without the use line that leads it.
QString WithoutUse(const QString& sql)
{
    // Cuts only when the text both starts with "use " and has a line break; a statement on a
    // single line is kept whole apart from outer blanks.
    const qsizetype nl = sql.indexOf(u'\n');
    return sql.startsWith(QLatin1String("use "), Qt::CaseInsensitive) && nl >= 0 ? sql.mid(nl + 1).trimmed() : sql.trimmed();
}
} // namespace

// The order of the lines is the failure, a blank line, what had run, the failing statement, and
// the advice to read the permissions again. The statements in `ran` keep the order in which they
// were sent.
QString StoppedRunText(const QString& failure, const QStringList& ran, const QString& failing, bool outcomeUnknown)
{
    QStringList lines{failure, QString()};
    if (ran.isEmpty()) {
        lines << QStringLiteral("実行した文はありません。");
    } else {
        lines << QStringLiteral("次の %1 文は実行しました。").arg(ran.size());
        for (const QString& sql : ran)
            lines << QStringLiteral("  ") + WithoutUse(sql);
    }
    lines << (outcomeUnknown ? QStringLiteral("次の文がサーバーで実行されたかどうかは分かりません。")
                             : QStringLiteral("次の文はエラーになりました。"))
          << QStringLiteral("  ") + WithoutUse(failing)
          << QStringLiteral("これ以降の文は実行していません。権限の一覧を読み直して確かめてください。");
    return lines.join(u'\n');
}

// Keeps two rules: the grant option implies the grant, and a denial excludes both. From grant and
// option ticked, ticking column 3 gives {false, false, true}; unticking column 1 instead clears
// the option too. Unticking column 2 leaves the plain grant. Other columns change nothing.
Ticks AfterTick(Ticks t, int column, bool on)
{
    switch (column) {
    case 1:
        t.grant = on;
        if (on)
            t.deny = false;
        else
            t.withGrant = false;
        break;
    case 2:
        t.withGrant = on;
        if (on) {
            t.grant = true;
            t.deny = false;
        }
        break;
    case 3:
        t.deny = on;
        if (on) {
            t.grant = false;
            t.withGrant = false;
        }
        break;
    default:
        break;
    }
    return t;
}

} // namespace qv::grant
