/*
 * Supplies the texts and numbers behind a list of logins, users, schemas and roles: columns,
 * catalog queries, icons, delete statements and script file paths, chosen by tab, server version
 * and Azure. The pieces depend on each other by position: a query's first column is the entry's
 * name, the rest become its sub-items, and these must line up with the column headings. Codes that
 * a query returns as digits are turned into display text later, and the delete statement for old
 * servers compares against that same text. A change to one query therefore has to be followed
 * through the headings and the sub-items.
 */
#include "objects/security_list_text.h"

#include "services/message_box.h"
#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "connection/catalog_queries.h"
#include "connection/script_output.h"
#include "platform/exceptions.h"

namespace qv::seclist {

namespace {

// Puts one blank between pieces, so a piece needs none at its edges to keep words apart.
QString Join(const QStringList& pieces) { return pieces.join(u' '); }

QString D(const QString& expr) { return AzureDateExpr(expr); }
} // namespace

bool IsMasterDatabase(const QString& database) { return database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0; }

// The numbers match those EntryIcon gives to the connection's own entries, so a tab and its
// highlighted entry show the same picture.
int TabImage(Tab tab)
{
    switch (tab) {
    case Tab::Login: return 119;
    case Tab::User: return 3;
    case Tab::Schema: return 125;
    case Tab::DBRole:
    case Tab::SRole: return 68;
    }
    return 0;
}

QString TabCaption(Tab tab)
{
    switch (tab) {
    case Tab::Login: return S("ログイン");
    case Tab::User: return S("ユーザー");
    case Tab::Schema: return S("スキーマ");
    case Tab::DBRole: return S("データベースロール");
    case Tab::SRole: return S("サーバーロール");
    }
    return {};
}

bool PerDatabase(Tab tab) { return tab == Tab::User || tab == Tab::Schema || tab == Tab::DBRole; }

// The order and count follow the select lists of ObjectSQL after the name column is counted in.
// Before version 9 the user query has no default schema, so that heading is missing there too.
QList<Column> Columns(Tab tab, int dbVer, bool hideLogin)
{
    const Column created{S("作成日時"), 160, true};
    switch (tab) {
    case Tab::Login:
        return {{S("ログイン名"), 160}, {S("ログイン種別"), 140}, {S("既定データベース"), 140}, {S("ログイン許可"), 120}, created};
    case Tab::User:
        if (dbVer < 9)
            return {{S("ユーザー名"), 160}, {S("データベース"), 110}, {S("ログイン名"), 160}, created};
        // Hiding the login sets its width to 0 and keeps the column, because removing it would
        // shift the default schema and the date one place to the left.
        return {{S("ユーザー名"), 160}, {S("データベース"), 110}, {S("ログイン名"), hideLogin ? 0 : 160},
                {S("既定スキーマ"), 160}, created};
    case Tab::Schema: return {{S("スキーマ名"), 160}, {S("データベース"), 110}, {S("所有者"), 160}, created};
    case Tab::DBRole:
        return {{S("ロール名"), 160}, {S("データベース"), 110}, {S("所有者"), 160}, {S("ロール種別"), 100}, created};
    case Tab::SRole: return {{S("ロール名"), 160}};
    }
    return {};
}

// Each branch returns the name first and the remaining columns in heading order. Where a value
// cannot be had, a typed null keeps its place, so the later columns do not move.
QString ObjectSQL(Tab tab, const QString& database, int dbVer, bool azure)
{
    // The database as the combo lists it, as the catalog named it: " sales" is not "sales".
    const QString use = catalog::UseText(database);
    switch (tab) {
    case Tab::User:
        if (azure) {
            // Only in master are the users joined to sys.sql_logins for their login name. It is an
            // inner join, so a user whose sid matches no login is not listed.
            if (IsMasterDatabase(database))
                return use + Join({"select u.name, db_name(), l.name, u.default_schema_name, " + D("u.create_date") + " ",
                                   "from sys.database_principals u inner join sys.sql_logins l ",
                                   "on u.sid = l.sid where u.type in ('U', 'S', 'G', 'C', 'K')"});
            return use + Join({"select u.name, db_name(), cast(null as varchar), u.default_schema_name, " +
                                   D("u.create_date") + " ",
                               "from sys.database_principals as u where u.type in ('U', 'S', 'G', 'C', 'K')"});
        }
        if (dbVer >= 9)
            return use + Join({"select u.name, db_name(), suser_sname(u.sid), u.default_schema_name, create_date",
                               "FROM sys.database_principals AS u WHERE u.type in ('U', 'S', 'G', 'C', 'K')"});
        return use + Join({"SELECT u.name, db_name(), suser_sname(u.sid), createdate FROM sysusers AS u",
                           "WHERE (((u.issqlrole != 1 and u.isapprole != 1 ) or (u.sid=0x00))",
                           "and u.isaliased != 1 and u.hasdbaccess != 0)"});
    case Tab::Login: {
        // Azure takes the newer catalog views below whatever dbVer says. The type codes 0 to 2
        // mean the same here as in the newer query.
        if (dbVer < 9 && !azure)
            return catalog::UseText(QStringLiteral("master")) +
                   Join({"select o.loginname,", "case", "when o.isntname = '1' and o.isntgroup = '1' then '0'",
                         "when o.isntname = '1' and o.isntgroup = '0' then '1'",
                         "when o.isntname = '0' and o.isntgroup = '0' then '2'", "end as logintype,",
                         "o.dbname, o.denylogin, o.createdate from syslogins o",
                         "where not o.name in (N'##MS_SQLResourceSigningCertificate##', "
                         "N'##MS_SQLReplicationSigningCertificate##',",
                         "N'##MS_SQLAuthenticatorCertificate##', N'##MS_AgentSigningCertificate##')",
                         "order by o.loginname"});
        // The digits are indexes into the list of kinds in SubItems: type C gives 3, the
        // certificate entry. Extend both together.
        const QStringList head{"select o.name,",
                               "case",
                               "when o.type = 'G' then '0'",
                               "when o.type = 'U' then '1'",
                               "when o.type = 'S' then '2'",
                               "when o.type = 'C' then '3'",
                               "when o.type = 'K' then '4'",
                               "end as logintype,"};
        const QStringList where{"where o.type in ('U', 'G', 'S', 'C', 'K')", "AND o.principal_id not between 101 and 255",
                                "AND o.name <> N'##MS_AgentSigningCertificate##'"};
        // No switch to master is written on Azure, so the query reads from the database the
        // connection is in.
        if (azure)
            return Join(head + QStringList{"o.default_database_name, o.is_disabled, " + D("o.create_date") + " ",
                                           "from sys.sql_logins o"} +
                        where);
        return catalog::UseText(QStringLiteral("master")) +
               Join(head + QStringList{"o.default_database_name, o.is_disabled, o.create_date", "from sys.server_principals o"} +
                    where);
    }
    case Tab::Schema:
        // sys.schemas has no creation date, so the last column carries the date of the owning
        // principal.
        if (azure)
            return use + Join({"SELECT sc.name, db_name(), ow.name, " + D("ow.create_date") + " from sys.schemas sc ",
                               "inner join sys.database_principals ow on sc.principal_id = ow.principal_id"});
        return use + Join({"SELECT sc.name, db_name(), ow.name, ow.create_date from sys.schemas sc",
                           "inner join sys.database_principals ow on sc.principal_id = ow.principal_id"});
    case Tab::SRole:
        // Gives one null row instead of a query on server roles.
        if (azure)
            return QStringLiteral("select cast(null as varchar)");
        if (dbVer >= 9)
            return Join({"select name as Rolename", "from sys.server_principals where type = N'R' order by Rolename"});
        // sp_helpsrvrole returns two columns, so the temporary table must take both though only
        // the role name is selected. Row counts are switched off so that the insert reports
        // nothing ahead of the result, and the table is dropped so that the query can run again in
        // the same session.
        return Join({"set nocount on create table #SrvRoletemp (ServerRole sysname NOT NULL, Description sysname NOT NULL) "
                     "insert into #SrvRoletemp (ServerRole, Description) exec sp_helpsrvrole",
                     "select ServerRole as Rolename from #SrvRoletemp order by Rolename",
                     "drop table #SrvRoletemp set nocount off"});
    case Tab::DBRole:
        // The code 0 marks a fixed role and 1 one made by a user; SubItems turns it into text. The
        // catalog view has a flag for this.
        if (dbVer >= 9)
            return use + Join({"select a.name as Rolename, db_name(), b.name,", "case", "when a.is_fixed_role = 1", "then '0'",
                               "else '1'",
                               azure ? "end as Roletype, " + D("a.create_date") + " " : QStringLiteral("end as Roletype, a.create_date"),
                               "from sys.database_principals a", "inner join sys.database_principals b",
                               "on a.OWning_Principal_id = b.Principal_id", "where a.type = N'R'", "order by Rolename"});
        // sysusers is tested by name instead, so the nine fixed roles are listed here.
        return use + Join({"select a.name as Rolename, db_name(), b.name,", "case",
                           "when a.name in (N'db_owner', N'db_accessadmin', N'db_datareader', N'db_datawriter', N'db_ddladmin',",
                           "N'db_securityadmin', N'db_backupoperator', N'db_denydatareader', N'db_denydatawriter')",
                           "then '0'", "else '1'", "end as Roletype, b.createdate", "from sysusers a",
                           "inner join sysusers b on a.altuid = b.uid", "where a.issqlrole = 1 order by Rolename"});
    }
    return {};
}

// An entry gets the own icon when it belongs to the current connection. Users and schemas must
// match in database too, since the same name can occur in several databases. The comparison is
// case-sensitive.
int EntryIcon(Tab tab, const QString& name, const QString& databaseColumn, const Own& own)
{
    switch (tab) {
    case Tab::User: return name == own.user && databaseColumn == own.database ? 3 : 2;
    case Tab::Login: return name == own.login ? 119 : 120;
    case Tab::Schema: return name == own.schema && databaseColumn == own.database ? 125 : 126;
    case Tab::DBRole:
    case Tab::SRole: return 68;
    }
    return 0;
}

QString FixedRoleText() { return S("固定"); }

QString SqlLoginText() { return S("SQLServer ログイン"); }

// Drops the name and rewrites the coded columns, so indexes here are one lower than in the query:
// for a role row {app, sales, dbo, 1, date} the type is out[2], and 1 becomes the text for a
// user-defined role. Rows too short to hold the code are passed through as they are.
QStringList SubItems(Tab tab, const QStringList& values)
{
    QStringList out = values.mid(1);
    if (tab == Tab::DBRole && out.size() > 2)
        out[2] = out.at(2).trimmed() == QLatin1String("0") ? FixedRoleText() : S("ユーザー定義");
    // A login row {app, 2, master, False} becomes the SQL Server login kind, master and the text
    // for permitted.
    if (tab == Tab::Login && out.size() > 2) {
        static const QStringList kinds{S("Windows グループ"), S("Windows ログイン"), SqlLoginText(),
                                       S("証明書にマップされるログイン"), S("非対称キーにマップされるログイン")};
        bool ok = false;
        const int k = out.at(0).trimmed().toInt(&ok);
        // A kind that is no number or lies outside the list keeps its raw text.
        if (ok && k >= 0 && k < kinds.size())
            out[0] = kinds.at(k);
        // The flag may arrive as a digit or as a word, so both forms of false are accepted.
        // Anything else, an empty value included, is shown as refused.
        const QString deny = out.at(2).trimmed().toUpper();
        out[2] = deny == QLatin1String("0") || deny == QLatin1String("FALSE") ? S("許可") : S("拒否");
    }
    return out;
}

// Returns an empty string for server roles, which have no delete statement. Logins belong to the
// server, so useText is left out for them.
QString DeleteStatement(Tab tab, const QString& name, const QString& useText, const QString& kindText, int dbVer)
{
    const QString n = QuoteIdentifier(name);
    switch (tab) {
    case Tab::User:
        return useText + (dbVer < 9 ? QStringLiteral(" EXEC sp_revokedbaccess ") : QStringLiteral(" DROP USER ")) + n;
    case Tab::DBRole: return useText + (dbVer < 9 ? QStringLiteral(" EXEC sp_droprole ") : QStringLiteral(" DROP ROLE ")) + n;
    case Tab::Login:
        // kindText must be the text SubItems produced, because comparing it with SqlLoginText is
        // what separates sp_droplogin from sp_revokelogin.
        if (dbVer < 9)
            return (kindText == SqlLoginText() ? QStringLiteral("EXEC sp_droplogin ") : QStringLiteral("EXEC sp_revokelogin ")) + n;
        return QStringLiteral("DROP LOGIN ") + n;
    case Tab::Schema: return useText + QStringLiteral(" DROP SCHEMA ") + n;
    case Tab::SRole: return {};
    }
    return {};
}

namespace {
bool ServerLevel(Tab tab) { return tab == Tab::Login || tab == Tab::SRole; }
} // namespace

// With dir set, user app in sales goes to root, sales, typeWord, app.SQL; a login skips the
// database level because it belongs to no database. Without dir every file lies directly in root,
// so the captions alone keep them apart.
QString ScriptFilePath(const QString& root, Tab tab, const QString& database, const QString& caption, bool dir,
                       const QString& typeWord)
{
    const QString file = caption + QStringLiteral(".SQL");
    if (!dir)
        return JoinSafePath(root, {file});
    if (ServerLevel(tab))
        return JoinSafePath(root, {typeWord, file});
    return JoinSafePath(root, {database, typeWord, file});
}

QString GrantFilePath(const QString& root, Tab tab, const QString& database, const QString& caption)
{
    const QString file = caption + QStringLiteral(".SQL");
    // Logins have no database folder, so their grants share one GRANT folder under root.
    if (tab == Tab::Login)
        return JoinSafePath(root, {QStringLiteral("GRANT"), file});
    return JoinSafePath(root, {database, QStringLiteral("GRANT"), file});
}

QString SharedGrantFilePath(const QString& root, Tab tab, const QString& database, bool dir)
{
    // With dir set each database gets its own shared file; logins, and every tab without dir,
    // write to the single one in root.
    if (dir && tab != Tab::Login)
        return JoinSafePath(root, {database, QStringLiteral("_GRANT.SQL")});
    return JoinSafePath(root, {QStringLiteral("_GRANT.SQL")});
}

} // namespace qv::seclist
