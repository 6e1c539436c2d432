/*
 * Supplies the permission lists, catalog queries and GRANT / DENY / REVOKE scripts for SQL Server
 * privileges; the queries are built as text with named parameters and are not run here. GrantModel
 * covers one object or database across many principals: principals are added once the permissions
 * are set, Load takes over the query rows, Click edits, and Statements writes the difference
 * between loaded and current state. RecGrants turns this round, holding the permissions on one
 * securable per record, and RecGrantsStatements writes a list of such records for one principal.
 * Both keep parallel lists in which a position stands for a permission, so the order of the
 * permission lists must not change while states are held.
 */
#include "tables/privileges_text.h"

#include "services/object_types.h"
#include "services/qvstrings.h"
#include "connection/catalog_queries.h"

#include <utility>

namespace qv::grants {

namespace {

// Joins the pieces with CR LF but puts no break before the first or after the last, so the result
// can be glued onto text on either side. DatabaseResourceQuery relies on this to set a column
// expression directly in front of " as ResName".
QString Lines(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* l : lines)
        out << QString::fromUtf8(l);
    return out.join(QStringLiteral("\r\n"));
}

// The order here is the row order of the database-wide permissions. The spelling must match the
// names in DatabaseCodes exactly, since GrantModel::Load finds the row by comparing the name that
// the query returned.
const QStringList& DatabasePermissionNames()
{
    static const QStringList names = {
        QStringLiteral("ALTER ANY APPLICATION ROLE"),
        QStringLiteral("ALTER ANY ASSEMBLY"),
        QStringLiteral("ALTER ANY ASYMMETRIC KEY"),
        QStringLiteral("ALTER ANY CERTIFICATE"),
        QStringLiteral("ALTER ANY CONTRACT"),
        QStringLiteral("ALTER ANY DATABASE DDL TRIGGER"),
        QStringLiteral("ALTER ANY DATABASE EVENT NOTIFICATION"),
        QStringLiteral("ALTER ANY DATASPACE"),
        QStringLiteral("ALTER ANY FULLTEXT CATALOG"),
        QStringLiteral("ALTER ANY MESSAGE TYPE"),
        QStringLiteral("ALTER ANY REMOTE SERVICE BINDING"),
        QStringLiteral("ALTER ANY ROLE"),
        QStringLiteral("ALTER ANY ROUTE"),
        QStringLiteral("ALTER ANY SCHEMA"),
        QStringLiteral("ALTER ANY SERVICE"),
        QStringLiteral("ALTER ANY SYMMETRIC KEY"),
        QStringLiteral("ALTER ANY USER"),
        QStringLiteral("ALTER"),
        QStringLiteral("AUTHENTICATE"),
        QStringLiteral("BACKUP DATABASE"),
        QStringLiteral("BACKUP LOG"),
        QStringLiteral("CHECKPOINT"),
        QStringLiteral("CONNECT REPLICATION"),
        QStringLiteral("CONNECT"),
        QStringLiteral("CONTROL"),
        QStringLiteral("CREATE AGGREGATE"),
        QStringLiteral("CREATE ASSEMBLY"),
        QStringLiteral("CREATE ASYMMETRIC KEY"),
        QStringLiteral("CREATE CERTIFICATE"),
        QStringLiteral("CREATE CONTRACT"),
        QStringLiteral("CREATE DATABASE DDL EVENT NOTIFICATION"),
        QStringLiteral("CREATE DEFAULT"),
        QStringLiteral("CREATE FULLTEXT CATALOG"),
        QStringLiteral("CREATE FUNCTION"),
        QStringLiteral("CREATE MESSAGE TYPE"),
        QStringLiteral("CREATE PROCEDURE"),
        QStringLiteral("CREATE QUEUE"),
        QStringLiteral("CREATE REMOTE SERVICE BINDING"),
        QStringLiteral("CREATE ROLE"),
        QStringLiteral("CREATE ROUTE"),
        QStringLiteral("CREATE RULE"),
        QStringLiteral("CREATE SCHEMA"),
        QStringLiteral("CREATE SERVICE"),
        QStringLiteral("CREATE SYMMETRIC KEY"),
        QStringLiteral("CREATE SYNONYM"),
        QStringLiteral("CREATE TABLE"),
        QStringLiteral("CREATE TYPE"),
        QStringLiteral("CREATE VIEW"),
        QStringLiteral("CREATE XML SCHEMA COLLECTION"),
        QStringLiteral("DELETE"),
        QStringLiteral("EXECUTE"),
        QStringLiteral("INSERT"),
        QStringLiteral("REFERENCES"),
        QStringLiteral("SELECT"),
        QStringLiteral("SHOWPLAN"),
        QStringLiteral("SUBSCRIBE QUERY NOTIFICATIONS"),
        QStringLiteral("TAKE OWNERSHIP"),
        QStringLiteral("UNMASK"),
        QStringLiteral("UPDATE"),
        QStringLiteral("VIEW DATABASE STATE"),
        QStringLiteral("VIEW DEFINITION"),
    };
    return names;
}

// Permission codes of sys.database_permissions and their names.
const std::pair<const char*, const char*> DatabaseCodes[] = {
    {"AL", "ALTER"},
    {"ALAK", "ALTER ANY ASYMMETRIC KEY"},
    {"ALAR", "ALTER ANY APPLICATION ROLE"},
    {"ALAS", "ALTER ANY ASSEMBLY"},
    {"ALCF", "ALTER ANY CERTIFICATE"},
    {"ALDS", "ALTER ANY DATASPACE"},
    {"ALED", "ALTER ANY DATABASE EVENT NOTIFICATION"},
    {"ALFT", "ALTER ANY FULLTEXT CATALOG"},
    {"ALMT", "ALTER ANY MESSAGE TYPE"},
    {"ALRL", "ALTER ANY ROLE"},
    {"ALRT", "ALTER ANY ROUTE"},
    {"ALSB", "ALTER ANY REMOTE SERVICE BINDING"},
    {"ALSC", "ALTER ANY CONTRACT"},
    {"ALSK", "ALTER ANY SYMMETRIC KEY"},
    {"ALSM", "ALTER ANY SCHEMA"},
    {"ALSV", "ALTER ANY SERVICE"},
    {"ALTG", "ALTER ANY DATABASE DDL TRIGGER"},
    {"ALUS", "ALTER ANY USER"},
    {"AUTH", "AUTHENTICATE"},
    {"BADB", "BACKUP DATABASE"},
    {"BALO", "BACKUP LOG"},
    {"CL", "CONTROL"},
    {"CO", "CONNECT"},
    {"CORP", "CONNECT REPLICATION"},
    {"CP", "CHECKPOINT"},
    {"CRAG", "CREATE AGGREGATE"},
    {"CRAK", "CREATE ASYMMETRIC KEY"},
    {"CRAS", "CREATE ASSEMBLY"},
    {"CRCF", "CREATE CERTIFICATE"},
    {"CRDB", "CREATE DATABASE"},
    {"CRDF", "CREATE DEFAULT"},
    {"CRED", "CREATE DATABASE DDL EVENT NOTIFICATION"},
    {"CRFN", "CREATE FUNCTION"},
    {"CRFT", "CREATE FULLTEXT CATALOG"},
    {"CRMT", "CREATE MESSAGE TYPE"},
    {"CRPR", "CREATE PROCEDURE"},
    {"CRQU", "CREATE QUEUE"},
    {"CRRL", "CREATE ROLE"},
    {"CRRT", "CREATE ROUTE"},
    {"CRRU", "CREATE RULE"},
    {"CRSB", "CREATE REMOTE SERVICE BINDING"},
    {"CRSC", "CREATE CONTRACT"},
    {"CRSK", "CREATE SYMMETRIC KEY"},
    {"CRSM", "CREATE SCHEMA"},
    {"CRSN", "CREATE SYNONYM"},
    {"CRSV", "CREATE SERVICE"},
    {"CRTB", "CREATE TABLE"},
    {"CRTY", "CREATE TYPE"},
    {"CRVW", "CREATE VIEW"},
    {"CRXS", "CREATE XML SCHEMA COLLECTION"},
    {"DL", "DELETE"},
    {"EX", "EXECUTE"},
    {"IM", "IMPERSONATE"},
    {"IN", "INSERT"},
    {"RC", "RECEIVE"},
    {"RF", "REFERENCES"},
    {"SL", "SELECT"},
    {"SN", "SEND"},
    {"SPLN", "SHOWPLAN"},
    {"SUQN", "SUBSCRIBE QUERY NOTIFICATIONS"},
    {"TO", "TAKE OWNERSHIP"},
    {"UMSK", "UNMASK"},
    {"UP", "UPDATE"},
    {"VW", "VIEW DEFINITION"},
    {"VWDS", "VIEW DATABASE STATE"},
};

// Names for permissions on a single object. A code whose name is not among the rows of the object
// kind, such as UNMASK for a table, is turned down by GrantModel::Load.
const std::pair<const char*, const char*> ObjectCodes[] = {
    {"AL", "ALTER"},       {"CL", "CONTROL"},        {"DL", "DELETE"}, {"EX", "EXECUTE"},
    {"IN", "INSERT"},      {"RF", "REFERENCES"},     {"SL", "SELECT"}, {"TO", "TAKE OWNERSHIP"},
    {"UMSK", "UNMASK"},    {"UP", "UPDATE"},         {"VW", "VIEW DEFINITION"},
};

// sysprotects.action before SQL Server 2005.
const std::pair<int, const char*> ActionCodes[] = {
    {26, "REFERENCES"},     {178, "CREATE FUNCTION"},  {193, "SELECT"},          {195, "INSERT"},
    {196, "DELETE"},        {197, "UPDATE"},           {198, "CREATE TABLE"},    {203, "CREATE DATABASE"},
    {207, "CREATE VIEW"},   {222, "CREATE PROCEDURE"}, {224, "EXECUTE"},         {228, "BACKUP DATABASE"},
    {233, "CREATE DEFAULT"}, {235, "BACKUP LOG"},      {236, "CREATE RULE"},
};

// Turns a code table into a case expression on b.type, for example "when 'SL' then 'SELECT'".
// There is no else branch, so a code outside the table gives a NULL name, which matches no
// permission row. The type column is blank-padded, but SQL Server ignores trailing blanks in the
// comparison, so the two-letter codes match too.
template <typename Table>
QString TypeCase(const Table& table)
{
    QString s = QStringLiteral("case b.type");
    for (const auto& [code, name] : table)
        s += QStringLiteral(" when '%1' then '%2'").arg(QString::fromLatin1(code), QString::fromLatin1(name));
    return s + QStringLiteral(" end PRIVILEGE");
}

// The counterpart of TypeCase for the numeric action codes; column is the SQL expression to test,
// for example "b.action", and goes into the text as it is.
QString ActionCase(const QString& column)
{
    QString s = QStringLiteral("case ") + column;
    for (const auto& [code, name] : ActionCodes)
        s += QStringLiteral(" when %1 then '%2'").arg(code).arg(QString::fromLatin1(name));
    return s + QStringLiteral(" else NULL end PRIVILEGE");
}

// Brings the state names down to the numbers 204, 205 and 206 that sysprotects.protecttype uses,
// so StateOfPrivType can read the rows of both generations of catalog. The REVOKE state becomes
// NULL, which means no state.
const QString PrivTypeCase = QStringLiteral(
    "case b.state_desc when 'GRANT_WITH_GRANT_OPTION' then 204 when 'GRANT' then 205 when 'DENY' then 206 "
    "when 'REVOKE' then NULL end PRIVTYPE");

// The object named by the parameters DB, OWNER and NAME, each bracket-quoted so that names
// holding dots, blanks or brackets still name the object.
const QString ObjectByParams = QStringLiteral("object_id(quotename(:DB) + '.' + quotename(:OWNER) + '.' + quotename(:NAME))");

} // namespace

// Returns the permissions that can be edited for an object type code or DatabaseKind, on a server
// of major version dbVer. Version 9 (SQL Server 2005) is the dividing line between the short old
// lists and the full ones. A kind that is unknown, or that has no list for the version, gives an
// empty list rather than an error: a sequence below version 11 or a synonym below version 9, for
// example.
PermissionList Permissions(int kind, int dbVer, bool azure)
{
    PermissionList p;
    auto plain = [&p](const QStringList& names) {
        p.names = names;
        p.captions = names;
    };
    const bool v9 = dbVer >= 9;
    switch (kind) {
    case ObjType::Table:
    case ObjType::View:
        if (v9) {
            plain({"ALTER", "CONTROL", "DELETE", "INSERT", "REFERENCES", "SELECT", "TAKE OWNERSHIP", "UPDATE",
                   "VIEW DEFINITION"});
        } else {
            // Only here do captions differ from names. The two lists run in parallel, so an entry
            // added to one needs its partner at the same position in the other; the names are the
            // plain permission words that fit into a statement.
            p.names = {"DELETE", "INSERT", "REFERENCES", "SELECT", "UPDATE"};
            p.captions = {QStringLiteral("DELETE(データ削除権)"), QStringLiteral("INSERT(データ追加権)"),
                          QStringLiteral("REFERENCES(制約作成権)"), QStringLiteral("SELECT(データ問合せ権)"),
                          QStringLiteral("UPDATE(データ更新権)")};
        }
        break;
    case ObjType::Procedure:
        if (v9)
            plain({"ALTER", "CONTROL", "EXECUTE", "TAKE OWNERSHIP", "VIEW DEFINITION"});
        else
            plain({"EXECUTE"});
        break;
    case ObjType::Function:
        if (v9)
            plain({"ALTER", "CONTROL", "EXECUTE", "REFERENCES", "TAKE OWNERSHIP", "VIEW DEFINITION"});
        else
            plain({"EXECUTE", "REFERENCES"});
        break;
    case ObjType::Sequence:
        // Sequences exist from version 11 (SQL Server 2012) on.
        if (dbVer >= 11)
            plain({"ALTER", "CONTROL", "TAKE OWNERSHIP", "VIEW DEFINITION"});
        break;
    case ObjType::Synonym:
        if (v9)
            plain({"CONTROL", "DELETE", "EXECUTE", "INSERT", "SELECT", "TAKE OWNERSHIP", "UPDATE", "VIEW DEFINITION"});
        break;
    case DatabaseKind:
        if (v9) {
            // A copy, because the shared static list must keep UNMASK for the next call with
            // another server.
            QStringList names = DatabasePermissionNames();
            // UNMASK stays only for version 13 (SQL Server 2016) and later outside Azure. With
            // dbVer 12 it goes because of the version, with dbVer 13 and azure set because of the
            // flag.
            if (dbVer < 13 || azure)
                names.removeAll(QStringLiteral("UNMASK"));
            plain(names);
        } else {
            plain({"BACKUP DATABASE", "BACKUP LOG", "CREATE DEFAULT", "CREATE FUNCTION", "CREATE PROCEDURE",
                   "CREATE RULE", "CREATE TABLE", "CREATE VIEW"});
        }
        break;
    default: break;
    }
    return p;
}

// Gives the rows GRANTEE, PRIVILEGE, PRIVTYPE, the three values GrantModel::Load takes, for the
// object named by DB, OWNER and NAME. The database switch comes first because the catalog views
// show the current database. An object that can't be found makes object_id NULL, and the query
// then returns no rows. The condition minor_id = 0 leaves out permissions on single columns, which
// would otherwise look like permissions on the whole table.
QString ObjectPermissionQuery(const QString& database, int dbVer)
{
    const QString use = catalog::UseText(database);
    if (dbVer >= 9)
        return use + QStringLiteral("select d.name GRANTEE, ") + TypeCase(ObjectCodes) + QStringLiteral(", ") +
               PrivTypeCase + QStringLiteral("\r\nfrom sys.objects as a\r\n"
                                             "inner join sys.database_permissions as b on b.major_id=a.object_id "
                                             "and b.minor_id = 0 and b.class = 1\r\n"
                                             "inner join sys.database_principals as c on c.principal_id = "
                                             "b.grantor_principal_id\r\n"
                                             "inner join sys.database_principals as d on d.principal_id = "
                                             "b.grantee_principal_id\r\n"
                                             "where (b.minor_id = 0) and (a.object_id = ") +
               ObjectByParams + QStringLiteral(")");
    // Before version 9 protecttype already holds the number StateOfPrivType expects, so it passes
    // through without a case expression.
    return use + QStringLiteral("select user_name(a.grantee) GRANTEE, ") + ActionCase(QStringLiteral("b.action")) +
           QStringLiteral(", b.protecttype PRIVTYPE\r\nfrom syspermissions a\r\n"
                          "inner join sysprotects b on a.id = b.id and a.grantee = b.uid\r\n"
                          "where a.id = ") +
           ObjectByParams;
}

// Same three columns as ObjectPermissionQuery, so the rows load the same way, but without
// parameters. user_name resolves ids in the current database, which makes the leading database
// switch necessary for the names as well as for the rows.
QString DatabasePermissionQuery(const QString& database, int dbVer)
{
    const QString use = catalog::UseText(database);
    if (dbVer >= 9)
        return use + QStringLiteral("select user_name(b.grantee_principal_id) GRANTEE, ") + TypeCase(DatabaseCodes) +
               QStringLiteral(", ") + PrivTypeCase +
               QStringLiteral("\r\nfrom sys.database_permissions b where class_desc = N'DATABASE'");
    // In the old system tables the id 0 stands for the database itself, where an object's rows
    // carry the object id.
    return use + QStringLiteral("select user_name(b.uid) GRANTEE, ") + ActionCase(QStringLiteral("b.action")) +
           QStringLiteral(", b.protecttype PRIVTYPE\r\nfrom sysprotects b\r\n"
                          "inner join syspermissions a on a.id = b.id and a.grantee = b.uid\r\n"
                          "where a.id = 0");
}

// The parameter NAME takes the principal's name; issqluser is 1 for a SQL Server user and 0
// otherwise, so roles and Windows accounts give 0.
QString IsSqlUserQuery(const QString& database)
{
    return catalog::UseText(database) + QStringLiteral("select issqluser from sysusers where name = :NAME");
}

// Translates the PRIVTYPE column of both permission queries into a model state. NULL, a value that
// is not a number and an unlisted number all give the null string, which Load takes as "nothing to
// set".
QString StateOfPrivType(const QVariant& privType)
{
    if (privType.isNull())
        return QString();
    bool ok = false;
    const int v = privType.toInt(&ok);
    if (!ok)
        return QString();
    switch (v) {
    case 204: return StateWithGrant;
    case 205: return StateGrant;
    case 206: return StateDeny;
    default: return QString();
    }
}

// Adds a principal with one empty state per permission and returns its index. The permissions must
// be set beforehand, as the lists get their length here: with nine table permissions both current
// and loaded receive nine entries, and the other methods index them without checking that length.
int GrantModel::AddPrincipal(const QString& name, bool isUser)
{
    Principal p;
    p.name = name;
    p.isUser = isUser;
    for (int i = 0; i < m_permissions.size(); ++i) {
        p.current << QString();
        p.loaded << QString();
    }
    m_principals << p;
    return int(m_principals.size()) - 1;
}

// Takes over one query row and returns whether it found both the principal and the permission. The
// name comparison is case-sensitive. Call it before the user edits, since it also resets the
// baseline of the permission it touches.
bool GrantModel::Load(const QString& grantee, const QString& privilege, const QVariant& privType)
{
    for (Principal& p : m_principals) {
        if (p.name != grantee)
            continue;
        // A known principal with a permission that has no row here is not marked as matched.
        // CREATE DATABASE, for instance, has a code in DatabaseCodes but no entry in
        // DatabasePermissionNames.
        const int k = int(m_permissions.indexOf(privilege));
        if (k < 0)
            return false;
        const QString state = StateOfPrivType(privType);
        // A row without a usable state leaves what an earlier row set. If several rows name the
        // same permission, as happens with several grantors, the last one with a state wins.
        if (!state.isNull())
            p.current[k] = state;
        // Keeping both lists equal here makes the loaded state the baseline, so loading alone
        // never counts as a change.
        p.loaded[k] = p.current[k];
        p.matched = true;
        return true;
    }
    return false;
}

// Removes the principals for which no Load succeeded, leaving those with a permission row. Run it
// after the last Load; the later principals move up, so indexes handed out by AddPrincipal are no
// longer valid afterwards.
void GrantModel::DropUnmatched()
{
    m_principals.removeIf([](const Principal& p) { return !p.matched; });
}

// Combines the states of the selected principals into the three boxes of one 0-based row. A box is
// set as soon as one principal has the state, so a selection of one granted and one denied
// principal shows both Grant and Deny. Invalid indexes are skipped, and an invalid row or an empty
// selection leaves all boxes clear.
RowBoxes GrantModel::Union(const QList<int>& selected, int row) const
{
    RowBoxes b;
    for (int i : selected) {
        if (i < 0 || i >= m_principals.size() || row < 0 || row >= m_permissions.size())
            continue;
        const QString& s = m_principals.at(i).current.at(row);
        // The grant option includes the grant itself, so it sets both boxes.
        b.grant = b.grant || s == StateGrant || s == StateWithGrant;
        b.withGrant = b.withGrant || s == StateWithGrant;
        b.deny = b.deny || s == StateDeny;
    }
    return b;
}

// Works out the state after one box is set or cleared. A principal has a single state per
// permission, so setting Deny replaces a grant and setting Grant replaces a denial. The empty
// string means neither.
QString GrantModel::NextState(const QString& state, int column, bool checked)
{
    switch (column) {
    case ColGrant:
        // Clearing Grant takes the grant option away with it, since the option can't exist without
        // the grant.
        if (!checked)
            return QString();
        // Setting Grant must not downgrade a principal who already holds the grant option; this
        // matters when several principals are selected and only some have it.
        return (state == StateGrant || state == StateWithGrant) ? state : StateGrant;
    case ColWithGrant:
        if (checked)
            return StateWithGrant;
        // Clearing the grant option falls back to the plain grant; a principal without the option
        // keeps its state, a denial included.
        return state == StateWithGrant ? StateGrant : state;
    case ColDeny:
        if (checked)
            return StateDeny;
        return state == StateDeny ? QString() : state;
    default: return state;
    }
}

// Applies one click to all selected principals and tells whether at least one state changed. If
// one principal is granted and another has nothing, setting Grant leaves the first alone, changes
// the second and returns true; repeating the same click returns false.
bool GrantModel::Click(const QList<int>& selected, int row, int column, bool checked)
{
    if (row < 0 || row >= m_permissions.size())
        return false;
    bool changed = false;
    for (int i : selected) {
        if (i < 0 || i >= m_principals.size())
            continue;
        // A reference into the model, so the assignment below edits the principal in place.
        QString& s = m_principals[i].current[row];
        const QString next = NextState(s, column, checked);
        if (next != s) {
            s = next;
            changed = true;
        }
    }
    return changed;
}

// Compares with the loaded states instead of remembering clicks, so an edit that is undone by hand
// counts as no change.
bool GrantModel::IsChanged() const
{
    for (const Principal& p : m_principals)
        if (p.current != p.loaded)
            return true;
    return false;
}

// Writes the edits principal by principal, in permission order within each. Unchanged pairs add
// nothing, because ChangeStatements returns an empty list for them. objectPart is the text from
// ObjectPart and is the same for all statements.
QStringList GrantModel::Statements(const QString& objectPart) const
{
    QStringList out;
    for (const Principal& p : m_principals)
        for (int k = 0; k < m_permissions.size(); ++k)
            out << ChangeStatements(m_permissions.at(k).trimmed(), objectPart, p.name, p.loaded.at(k),
                                    p.current.at(k));
    return out;
}

// Database-wide permissions have no ON clause, so an empty schema together with an empty name
// gives an empty text, and the statement reads "GRANT ... TO ..." directly.
QString ObjectPart(const QString& schema, const QString& name)
{
    if (schema.isEmpty() && name.isEmpty())
        return QString();
    return QStringLiteral(" ON ") + QuoteIdentifier(schema) + QStringLiteral(".") + QuoteIdentifier(name);
}

// Writes the statements that lead from the loaded to the current state of one permission, each
// followed by "go" so that it runs as its own batch. From a plain grant to a denial this is one
// DENY. From the grant option to a plain grant it is REVOKE GRANT OPTION FOR ... CASCADE and then
// GRANT.
QStringList ChangeStatements(const QString& permission, const QString& objectPart, const QString& principal,
                             const QString& loaded, const QString& current)
{
    QStringList out;
    if (loaded == current)
        return out;
    const QString go = QStringLiteral("go");
    const QString u = QuoteIdentifier(principal);
    const QString target = permission + objectPart;
    // The option has to go first: a plain GRANT would not take it away, and SQL Server refuses to
    // deny or revoke a grantable permission without CASCADE. CASCADE also withdraws the permission
    // from principals who received it through this one.
    if (loaded == StateWithGrant)
        out << QStringLiteral("REVOKE GRANT OPTION FOR ") + target + QStringLiteral(" TO ") + u +
                   QStringLiteral(" CASCADE")
            << go;
    // Exactly one of the four statements follows, even after the REVOKE above; the last branch
    // covers the empty state and removes a grant or a denial alike.
    if (current == StateWithGrant)
        out << QStringLiteral("GRANT ") + target + QStringLiteral(" TO ") + u + QStringLiteral(" WITH GRANT OPTION");
    else if (current == StateGrant)
        out << QStringLiteral("GRANT ") + target + QStringLiteral(" TO ") + u;
    else if (current == StateDeny)
        out << QStringLiteral("DENY ") + target + QStringLiteral(" TO ") + u;
    else
        out << QStringLiteral("REVOKE ") + target + QStringLiteral(" FROM ") + u;
    out << go;
    return out;
}

// ---- Permission rows ------------------------------------------------------------------

QStringList ClassPermissions(int securableClass)
{
    // The position in these lists is the index into Grantor, NewAut and OldAut of a RecGrants.
    // Make, Load and RecGrantsStatements each ask for the list anew, so it must stay the same for
    // a given class. An unknown class has no permissions.
    switch (securableClass) {
    case ClassDatabaseUser: return {"CONTROL", "IMPERSONATE", "ALTER", "VIEW DEFINITION"};
    case ClassSchema:
        return {"CONTROL", "TAKE OWNERSHIP", "ALTER",  "EXECUTE",    "INSERT",
                "DELETE",  "UPDATE",         "SELECT", "REFERENCES", "VIEW DEFINITION"};
    case ClassServer:
        return {"ADMINISTER BULK OPERATIONS",
                "ALTER ANY CONNECTION",
                "ALTER ANY CREDENTIAL",
                "ALTER ANY DATABASE",
                "ALTER ANY ENDPOINT",
                "ALTER ANY EVENT NOTIFICATION",
                "ALTER ANY LINKED SERVER",
                "ALTER ANY LOGIN",
                "ALTER RESOURCES",
                "ALTER SERVER STATE",
                "ALTER SETTINGS",
                "ALTER TRACE",
                "AUTHENTICATE SERVER",
                "CONNECT SQL",
                "CONTROL SERVER",
                "CREATE ANY DATABASE",
                "CREATE DDL EVENT NOTIFICATION",
                "CREATE ENDPOINT",
                "CREATE TRACE EVENT NOTIFICATION",
                "EXTERNAL ACCESS ASSEMBLY",
                "SHUTDOWN",
                "UNSAFE ASSEMBLY",
                "VIEW ANY DATABASE",
                "VIEW ANY DEFINITION",
                "VIEW SERVER STATE"};
    case ClassLogin: return {"ALTER", "CONTROL", "IMPERSONATE", "VIEW DEFINITION"};
    case ClassEndpoint: return {"ALTER", "CONNECT", "CONTROL", "TAKE OWNERSHIP", "VIEW DEFINITION"};
    default: return {};
    }
}

// Gives the ON clause with the class prefix that these securables need. Server permissions fall to
// the default and get no clause, as they apply to the whole server.
QString SecurableClause(int securableClass, const QString& securable)
{
    switch (securableClass) {
    case ClassSchema: return QStringLiteral(" ON SCHEMA::") + QuoteIdentifier(securable);
    case ClassDatabaseUser: return QStringLiteral(" ON USER::") + QuoteIdentifier(securable);
    case ClassLogin: return QStringLiteral(" ON LOGIN::") + QuoteIdentifier(securable);
    case ClassEndpoint: return QStringLiteral(" ON ENDPOINT::") + QuoteIdentifier(securable);
    default: return QString();
    }
}

// Creates a record with one entry per permission of the class, all without a state and with the
// given grantor. An unknown class gives empty lists, for which no statement is written later.
RecGrants RecGrants::Make(int rsType, int securableClass, const QString& securable, const QString& grantor)
{
    RecGrants r;
    r.RsType = rsType;
    r.SecurableClass = securableClass;
    // Grantee holds the name of the securable, which RecGrantsStatements puts into the ON clause;
    // the principal receiving the permissions is passed there separately.
    r.Grantee = securable;
    const qsizetype n = ClassPermissions(securableClass).size();
    for (qsizetype i = 0; i < n; ++i) {
        r.Grantor << grantor;
        r.NewAut << AutNone;
        r.OldAut << AutNone;
    }
    return r;
}

// Takes over one row; the parameters follow the column order of DatabaseResourceGrantQuery. A
// permission outside the class list returns false and changes nothing.
bool RecGrants::Load(const QString& state, const QString& grantor, const QString& permission)
{
    const qsizetype i = ClassPermissions(SecurableClass).indexOf(permission.trimmed());
    if (i < 0 || i >= NewAut.size())
        return false;
    Grantor[i] = grantor;
    // Old and new state start out equal and Modified is left alone, so a loaded record yields no
    // change statements. Trimming removes padding that would break the comparison with the Aut
    // constants.
    OldAut[i] = NewAut[i] = state.trimmed();
    return true;
}

// Sets the state of the permission at 0-based index i from its three boxes; an index outside the
// lists is ignored.
void RecGrants::SetFromBoxes(int i, bool grant, bool withGrant, bool deny)
{
    if (i < 0 || i >= NewAut.size())
        return;
    // If several boxes are set, the grant option wins over the grant and the grant over the
    // denial, so the boxes always come down to one state.
    const QString s = withGrant ? AutWithGrant : grant ? AutGranted : deny ? AutDenied : AutNone;
    if (s != NewAut[i]) {
        NewAut[i] = s;
        // Modified is not taken back when the old state returns. That produces no superfluous
        // statement, because RecGrantsStatements still compares each permission.
        Modified = true;
    }
}

// Writes the statements for one principal in two ways. With scriptMode the present permissions are
// written as if for a principal that has none yet, whether edited or not; otherwise only the
// differences from the loaded state of modified records are written.
QStringList RecGrantsStatements(const QList<RecGrants>& rows, const QString& principal, bool scriptMode)
{
    QStringList out;
    const QString go = QStringLiteral("go");
    const QString to = QStringLiteral(" TO ") + QuoteIdentifier(principal);
    for (const RecGrants& r : rows) {
        if (!scriptMode && !r.Modified)
            continue;
        const QStringList perms = ClassPermissions(r.SecurableClass);
        const QString clause = SecurableClause(r.SecurableClass, r.Grantee);
        for (qsizetype i = 0; i < perms.size() && i < r.NewAut.size(); ++i) {
            const QString& oldAut = r.OldAut.at(i);
            const QString& newAut = r.NewAut.at(i);
            // In script mode a permission without a state needs no statement, so no REVOKE appears
            // there. In change mode the same state does count if it differs from the old one, and
            // leads to the REVOKE below.
            if (scriptMode ? newAut == AutNone : newAut == oldAut)
                continue;
            const QString target = perms.at(i) + clause;
            // Losing the grant option takes a full REVOKE with CASCADE, after which the new state
            // is set afresh. From the grant option to a plain grant this gives REVOKE ... CASCADE,
            // go, GRANT, go; from the grant option to nothing the REVOKE stands alone. A plain
            // grant that gains the option needs no REVOKE.
            if ((oldAut == AutWithGrant && !scriptMode) || newAut == AutNone)
                out << QStringLiteral("REVOKE ") + target + to + (oldAut == AutWithGrant ? QStringLiteral(" CASCADE") : QString())
                    << go;
            if (newAut == AutGranted || newAut == AutWithGrant)
                out << QStringLiteral("GRANT ") + target + to +
                           (newAut == AutWithGrant ? QStringLiteral(" WITH GRANT OPTION") : QString())
                    << go;
            if (newAut == AutDenied)
                out << QStringLiteral("DENY ") + target + to << go;
        }
    }
    return out;
}

// Lists the users (ResType '0') and schemas (ResType '1') of the database, with HasPerms telling
// whether the principal NAME has a permission entry on them. NAME occurs in both halves and means
// the same principal. unicodeNames only changes how the name columns are cast.
QString DatabaseResourceQuery(bool unicodeNames)
{
    const QString userName = unicodeNames ? QStringLiteral("cast(o.name as nvarchar(4000))") : QStringLiteral("o.name");
    const QString schemaName = unicodeNames ? QStringLiteral("cast(s.name as nvarchar(4000))") : QStringLiteral("s.name");
    // The conditions on class and grantee stand in the outer join and not in the where clause, so
    // users and schemas without a permission stay in the list with HasPerms '0'. "distinct" folds
    // several permissions on one securable into a single row.
    return QStringLiteral("select distinct ") + userName +
           Lines({" as ResName, '0' as ResType,",
                  "case",
                  "when perm.permission_name is null then '0' else '1'",
                  "end as HasPerms",
                  "from sys.database_principals o",
                  "left outer join sys.database_permissions perm",
                  "on perm.major_id = o.principal_id and perm.class = 4",
                  "and perm.grantee_principal_id = (select grantee.principal_id from sys.database_principals grantee",
                  "where grantee.name = :NAME)",
                  "where o.type in ('G', 'U', 'S')",
                  "union",
                  "select distinct "}) +
           schemaName +
           Lines({" as ResName, '1' as ResType,",
                  "case",
                  "when perm.permission_name is null then '0' else '1'",
                  "end as HasPerms",
                  "from sys.schemas s",
                  "left outer join sys.database_permissions perm",
                  "on perm.major_id = s.schema_id AND perm.minor_id = 0 AND perm.class = 3",
                  "and perm.grantee_principal_id = (select grantee.principal_id from sys.database_principals grantee",
                  "where grantee.name = :NAME)",
                  "order by ResName"});
}

// Reads the permissions of GRANTEE on one schema or user, SECURABLE, where CLASS is 3 for a schema
// and 4 for a database principal.
QString DatabaseResourceGrantQuery()
{
    // Each outer join applies to one class, so at most one of s.name and u.name is filled and a
    // schema and a user of the same name are not mixed up. The NULL in the other does not disturb
    // the "in" test.
    return Lines({"SELECT prms.state, grantor.name, prms.permission_name",
                  "FROM sys.database_permissions AS prms",
                  "INNER JOIN sys.database_principals AS grantor",
                  "ON grantor.principal_id = prms.grantor_principal_id",
                  "INNER JOIN sys.database_principals AS grantee",
                  "ON grantee.principal_id = prms.grantee_principal_id",
                  "left outer join sys.schemas AS s",
                  "ON prms.class = 3 AND prms.major_id = s.schema_id",
                  "left outer join sys.database_principals AS u",
                  "ON prms.class = 4 AND prms.major_id = u.principal_id",
                  "WHERE",
                  "(prms.class = :CLASS) and (grantee.name = :GRANTEE) and (prms.minor_id = 0)",
                  "and (:SECURABLE in (s.name, u.name))",
                  "order by prms.permission_name"});
}

} // namespace qv::grants
