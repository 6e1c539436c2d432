/*
 * Builds the T-SQL text and catalog queries for server and database roles from plain values,
 * without touching a connection or a control. CreateText, AlterText and DropText take one
 * TextInput and return the script as a list in which each statement is followed by a GoLine entry.
 * CreateText describes the state as it stands now, while AlterText writes just the differences
 * between ticked and loaded. CreatedName and StatesOwner go the other way and read names back out
 * of a script's tokens.
 */
#include "objects/role_text.h"

#include "services/qvstrings.h"
#include "objects/principal_grants.h"
#include "tables/define_text.h"
#include "objects/principal_script.h"

namespace qv::role {

namespace {
// The line ends in CR LF without a GO, so the query appended to it travels in the same batch. USE
// takes no parameter, which is why the database name is quoted into the text while the role names
// are bound.
QString UseLine(const QString& database)
{
    return QStringLiteral("use ") + QuoteIdentifier(database, true) + QStringLiteral("\r\n");
}

// Writes the switch pair once, before the first database statement.
struct Switcher {
    // Refers to the caller's list, so a Switcher must not outlive it.
    QStringList& out;
    QString database;
    // Starting it as true suppresses the pair altogether; CreateText and AlterText do so when no
    // switch is wanted.
    bool done;
    void operator()()
    {
        if (done)
            return;
        out << DatabaseSwitchLine(database) << GoLine();
        done = true;
    }
};

// A server role has no database to switch to, and a blank name gives nothing to put in the line;
// past those two tests SwitchWanted decides. CreateText and DropText use this, while AlterText has
// its own condition.
bool ScriptSwitch(const TextInput& in)
{
    return in.roleMode != rmServer && !in.database.trimmed().isEmpty() &&
           SwitchWanted(in.scriptMode, in.databaseOption, in.azure, in.database, in.connectionDatabase);
}

// From SQL Server 2012 ALTER [SERVER] ROLE, which takes part in a transaction (a re-create runs
// in one); the membership procedures before.
QString MemberLine(const TextInput& in, const QString& member, bool add)
{
    // Version 11 is SQL Server 2012. With version 15, database role r, member m and add false, the
    // result is ALTER ROLE [r] DROP MEMBER [m].
    if (in.dbVer >= 11)
        return (in.roleMode == rmServer ? QStringLiteral("ALTER SERVER ROLE ") : QStringLiteral("ALTER ROLE ")) + QuoteTrimmed(in.role) +
               (add ? QStringLiteral(" ADD MEMBER ") : QStringLiteral(" DROP MEMBER ")) + QuoteTrimmed(member);
    // The two procedure families take their arguments in opposite order: the server ones want the
    // login first, the database ones the role first.
    if (in.roleMode == rmServer)
        return (add ? QStringLiteral("EXEC sp_addsrvrolemember ") : QStringLiteral("EXEC sp_dropsrvrolemember ")) +
               QuoteTrimmed(member) + QStringLiteral(", ") + QuoteTrimmed(in.role);
    return (add ? QStringLiteral("EXEC sp_addrolemember ") : QStringLiteral("EXEC sp_droprolemember ")) + QuoteTrimmed(in.role) +
           QStringLiteral(", ") + QuoteTrimmed(member);
}

QString Authorization(const QString& schema, const QString& to)
{
    return QStringLiteral("ALTER AUTHORIZATION ON SCHEMA::") + QuoteTrimmed(schema) + QStringLiteral(" TO ") + QuoteTrimmed(to);
}
} // namespace

bool IsFixedRole(const QString& name)
{
    static const QStringList fixed{QStringLiteral("db_owner"),          QStringLiteral("db_accessadmin"),
                                   QStringLiteral("db_datareader"),     QStringLiteral("db_datawriter"),
                                   QStringLiteral("db_ddladmin"),       QStringLiteral("db_securityadmin"),
                                   QStringLiteral("db_backupoperator"), QStringLiteral("db_denydatareader"),
                                   QStringLiteral("db_denydatawriter")};
    return fixed.contains(name, Qt::CaseSensitive);
}

int DecideMode(const QString& scope, const QString& name, bool isNew)
{
    // Tested first, because a new role opened with a blank scope would otherwise come out as a
    // server role.
    if (isNew)
        return rmUser;
    if (scope.trimmed().isEmpty())
        return rmServer;
    // With scope "Sales", "db_owner" gives 1 but "DB_Owner" gives 2, since case counts; with a
    // blank scope both give 0.
    return IsFixedRole(name) ? rmFixed : rmUser;
}

QStringList CreateText(const TextInput& in)
{
    QStringList out;
    // The third field is `done`, hence the negation: when no switch is wanted, the pair counts as
    // already written.
    Switcher sw{out, in.database, !ScriptSwitch(in)};
    // Fixed and server roles get no CREATE statement, so their script holds memberships and, for a
    // fixed role, schema ownership.
    if (in.roleMode == rmUser) {
        sw();
        if (in.dbVer < 9)
            out << QStringLiteral("EXEC sp_addrole ") + QuoteTrimmed(in.role) + QStringLiteral(", ") + QuoteTrimmed(in.owner) << GoLine();
        else
            out << QStringLiteral("CREATE ROLE ") + QuoteTrimmed(in.role) + QStringLiteral(" AUTHORIZATION ") + QuoteTrimmed(in.owner) << GoLine();
    }
    for (const Member& m : in.members) {
        if (!m.ticked)
            continue;
        if (in.roleMode != rmServer)
            sw();
        out << MemberLine(in, m.name, true) << GoLine();
    }
    if (in.schemaPanel && in.roleMode != rmServer)
        for (const OwnedSchema& s : in.schemas)
            if (s.ticked) {
                sw();
                out << Authorization(s.schema, in.role) << GoLine();
            }
    return out;
}

QStringList AlterText(const TextInput& in)
{
    QStringList out;
    // The script option plays no part here: a database role with a database name gets the pair as
    // soon as one difference is written. With no differences the list stays empty, without a lone
    // USE.
    Switcher sw{out, in.database, in.roleMode == rmServer || in.database.trimmed().isEmpty()};
    for (const Member& m : in.members) {
        // Equal flags mean nothing to do. A member loaded as ticked and now unticked passes add =
        // false below and gets the drop form.
        if (m.ticked == m.loaded)
            continue;
        sw();
        out << MemberLine(in, m.name, m.ticked) << GoLine();
    }
    if (in.schemaPanel && in.roleMode != rmServer && in.dbVer >= 9)
        for (const OwnedSchema& s : in.schemas)
            if (s.ticked != s.loaded) {
                sw();
                // A schema cannot be without an owner, so taking it from the role means handing it
                // to another principal, here dbo.
                out << Authorization(s.schema, s.ticked ? in.role : QStringLiteral("dbo")) << GoLine();
            }
    return out;
}

QStringList DropText(const TextInput& in)
{
    QStringList out;
    if (ScriptSwitch(in))
        out << DatabaseSwitchLine(in.database) << GoLine();
    // DropStatement starts with a blank, which is unwanted on a line of its own.
    out << DropStatement(in.role, in.dbVer).trimmed() << GoLine();
    return out;
}

QString DropStatement(const QString& role, int dbVer)
{
    return (dbVer < 9 ? QStringLiteral(" EXEC sp_droprole ") : QStringLiteral(" DROP ROLE ")) + QuoteTrimmed(role);
}

QString CreatedName(const QStringList& script)
{
    const principal::ScriptTokens s(script);
    // Three tokens in a row must match, so CREATE SERVER ROLE is passed over. Whichever form comes
    // first in the script wins, and an sp_addrole call without arguments is skipped.
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (s.IsWord(i, u"create") && s.IsWord(i + 1, u"role") && s.IsName(i + 2))
            return s.Value(i + 2);
        principal::Call call;
        if (principal::ReadCall(s, i, call) && call.procedure == QLatin1String("sp_addrole") && !call.arguments.isEmpty())
            return call.arguments.first();
    }
    return {};
}

bool StatesOwner(const QStringList& script, const QString& role, const principal::NameRule& names)
{
    const principal::ScriptTokens s(script);
    if (principal::StatesOwner(s, u"role", role, names))
        return true;
    // value() gives an empty string for a missing argument, so EXEC sp_addrole [r] alone does not
    // count as naming an owner, while EXEC sp_addrole [r], [o] does.
    for (qsizetype i = 0; i < s.Size(); ++i) {
        principal::Call call;
        if (principal::ReadCall(s, i, call) && call.procedure == QLatin1String("sp_addrole") &&
            names.Same(call.arguments.value(0), role) && !call.arguments.value(1).isEmpty())
            return true;
    }
    return false;
}

QString MemberTypeText(const QString& issqluser, const QString& issqlrole, const QString& isntuser,
                       const QString& isntgroup)
{
    const auto on = [](const QString& v) { return v.trimmed() == QLatin1String("1"); };
    if (on(issqluser))
        return QStringLiteral("SQLServerユーザー");
    if (on(issqlrole))
        return QStringLiteral("ユーザー定義");
    if (on(isntuser))
        return QStringLiteral("Windowsユーザー");
    if (on(isntgroup))
        return QStringLiteral("Windowsグループ");
    return QString();
}

QString MemberQuery(int roleMode, bool azure, const QString& database)
{
    const QString filter = QStringLiteral(
        "where (issqluser = 1 and not (name in (N'dbo', N'INFORMATION_SCHEMA', N'sys'))) or\r\n"
        "(issqlrole = 1 and not (name in (N'db_owner', N'db_accessadmin', N'db_datareader', N'db_datawriter', N'db_ddladmin',\r\n"
        "N'db_securityadmin', N'db_backupoperator', N'db_denydatareader', N'db_denydatawriter')))\r\n");
    // Tested before the role kind, so on Azure this query is used whatever roleMode is.
    // TfrmRole::ShowMembers branches the same way and reads the columns by position, so the two
    // must change together.
    if (azure)
        return UseLine(database) +
               QStringLiteral("select a.name , issqluser, issqlrole, isntuser, isntgroup,\r\n"
                              "case\r\n"
                              "when user_name(gid) = :Name\r\n"
                              "then '1'\r\n"
                              "else '0'\r\n"
                              "end\r\n"
                              "from sysusers a\r\n") +
               filter + QStringLiteral("and not(name = :ROLE) and user_name(gid) = :Name\r\norder by name");
    // The role name sits in the join condition and not in WHERE: principals outside the role keep
    // their row with flag 0, and one that belongs to several roles still appears once.
    if (roleMode != rmServer)
        return UseLine(database) +
               QStringLiteral("select a.name , issqluser, issqlrole, isntuser, isntgroup,\r\n"
                              "case\r\n"
                              "when user_name(groupuid) = :Name\r\n"
                              "then '1'\r\n"
                              "else '0'\r\n"
                              "end\r\n"
                              "from sysusers a left outer join sysmembers b on a.uid = b.memberuid and user_name(groupuid) = :Name\r\n") +
               filter + QStringLiteral("and not(name = :ROLE)\r\norder by name");
    // The procedure returns its rows as a result set, so INSERT ... EXEC catches them in a
    // temporary table before they are joined to the logins. The table is dropped at the end so
    // that the same connection can run the query again.
    return UseLine(QStringLiteral("master")) +
           QStringLiteral("set nocount on create table #SrvRoleMembertemp\r\n"
                          "(ServerRole sysname NOT NULL, MemberName sysname NOT NULL, MemberSID varbinary(85) NOT NULL)\r\n"
                          "insert into #SrvRoleMembertemp (ServerRole, MemberName, MemberSID) exec sp_helpsrvrolemember\r\n"
                          "select distinct a.name,\r\n"
                          "case\r\n"
                          "when a.name = b.MemberName\r\n"
                          "then '1'\r\n"
                          "else '0'\r\n"
                          "end as Roletype\r\n"
                          "from syslogins a left outer join #SrvRoleMembertemp b\r\n"
                          "on a.name = b.MemberName and b.ServerRole = :Name where hasaccess = 1\r\n"
                          "and not name in (N'##MS_SQLResourceSigningCertificate##', N'##MS_SQLReplicationSigningCertificate##',\r\n"
                          "N'##MS_SQLAuthenticatorCertificate##', N'##MS_AgentSigningCertificate##')\r\n"
                          "order by name\r\n"
                          "drop table #SrvRoleMembertemp set nocount off");
}

// sp_helprole raises an error for a role that does not exist; TfrmRole::ShowData relies on that
// error and ignores the rows.
QString ExistsQuery(const QString& database) { return UseLine(database) + QStringLiteral("EXEC sp_helprole :NAME"); }

QString OwnerListQuery(const QString& database)
{
    return UseLine(database) + QStringLiteral("select name from sysusers order by name");
}

} // namespace qv::role
