/*
 * Builds the T-SQL for a login and turns catalog results back into values. The text builders read
 * a LoginState and return a list of script lines in which each batch ends with its own go entry,
 * so the order of the entries is the order of execution. AlterText compares the loaded and current
 * halves of each mapping row, while CreateText looks at the current half alone. The query
 * functions and the FromCatalog readers are tied by column position: a column moved in one must
 * move in the other. CheckPasswords has to return Ok before AlterText is used, because AlterText
 * relies on the password pair it has checked.
 */
#include "objects/login_text.h"

#include "objects/principal_keep.h"
#include "services/options.h"
#include "sqltext/batch_splitter.h"
#include "services/qvstrings.h"
#include "tables/define_text.h"


namespace qv::login {

namespace {
// Version 9 is SQL Server 2005: 9 gets the CREATE/ALTER/DROP LOGIN statements, 8 the system
// procedures. Functions that take dbVer without a LoginState repeat the same comparison, so a
// changed threshold has to change there too.
bool From2005(const LoginState& s) { return s.dbVer >= 9; }

// The database switch pair before a mapping statement of a written script.
bool ScriptSwitch(const LoginState& s)
{
    // CreateText asks this before its mappings. AlterText calls Switch without it, since its
    // statements are meant for the database of each changed row.
    return SwitchWanted(s.scriptMode, s.databaseOption, s.azure, s.defaultDatabase, s.connectionDatabase);
}

// Adds two entries, the switch and its go, so the next statement starts a batch of its own. A
// blank name adds neither, and what follows runs in whatever database is current.
void Switch(QStringList& out, const QString& database)
{
    if (!database.trimmed().isEmpty())
        out << DatabaseSwitchLine(database) << GoLine();
}

// Returns the bare statement; the caller adds the go.
QString CreateUser(const LoginState& s, const MappingRow& r)
{
    // The procedure takes the login first and the user second, the reverse of CREATE USER. It has
    // no argument for a schema, so r.schema is not used here.
    if (!From2005(s))
        return QStringLiteral("EXEC sp_grantdbaccess ") + QuoteTrimmed(s.name) + QStringLiteral(", ") + QuoteTrimmed(r.user);
    QString line = QStringLiteral("CREATE USER ") + QuoteTrimmed(r.user) + QStringLiteral(" FOR LOGIN ") + QuoteTrimmed(s.name);
    // A user without a default schema takes the server's default (dbo); "[]" would not run.
    if (!r.schema.trimmed().isEmpty())
        line += QStringLiteral(" WITH DEFAULT_SCHEMA = ") + QuoteTrimmed(r.schema);
    return line;
}

// DEFAULT_DATABASE, DEFAULT_LANGUAGE and, for SQL Server authentication, the policy lines.
void Defaults(QStringList& out, const LoginState& s, const QString& prefix)
{
    // Azure SQL Database does not take these options, so the statement ends with whatever the
    // caller wrote before.
    if (s.azure)
        return;
    // The caller's prefix is plain indentation when this is the first option after WITH, or
    // indentation and a comma when a PASSWORD line precedes it. The lines below can carry a fixed
    // comma because this one has been written by then.
    out << prefix + QStringLiteral("DEFAULT_DATABASE = ") + QuoteTrimmed(s.defaultDatabase);
    out << QStringLiteral("    ,DEFAULT_LANGUAGE = ") + QuoteTrimmed(s.language);
    // The server accepts the two CHECK options for SQL Server logins only; a Windows login with
    // them would be a syntax error.
    if (s.sqlAuth) {
        out << QStringLiteral("    ,CHECK_POLICY     = ") + (s.policy ? QStringLiteral("ON") : QStringLiteral("OFF"));
        out << QStringLiteral("    ,CHECK_EXPIRATION = ") + (s.expiration ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
}
} // namespace

QString PasswordLiteral(const QString& password) { return QuoteNLiteral(password); }

QStringList CreateText(const LoginState& s)
{
    QStringList out;
    // A script never carries a password: only a new login's typed one is written.
    const QString password = s.isNew && !s.scriptMode ? s.password1 : QString();
    if (From2005(s)) {
        // One statement spreads over several entries here, so the list must be joined with line
        // breaks and not run entry by entry.
        out << QStringLiteral("CREATE LOGIN ") + QuoteTrimmed(s.name) + (s.sqlAuth ? QString() : QStringLiteral(" FROM WINDOWS")) +
                   QStringLiteral(" WITH");
        QString prefix = QStringLiteral("    ");
        if (s.sqlAuth) {
            // PASSWORD is required for an SQL Server login, so the line is written even when the
            // password is empty, as N''. It comes first, which is why the next option then needs
            // the comma.
            out << QStringLiteral("    PASSWORD = ") + PasswordLiteral(password);
            prefix = QStringLiteral("    ,");
        }
        Defaults(out, s, prefix);
        out << GoLine();
        // CREATE LOGIN has no option for a disabled login, so this takes a second statement, after
        // the go that completes the create.
        if (s.deny)
            out << QStringLiteral("ALTER LOGIN ") + QuoteTrimmed(s.name) + QStringLiteral(" DISABLE") << GoLine();
    } else if (s.sqlAuth) {
        // The arguments are positional: login, password, default database, default language.
        out << QStringLiteral("EXEC sp_addlogin ") + QuoteNLiteral(TypedName(s.name)) + QStringLiteral(", ") + PasswordLiteral(password) +
                   QStringLiteral(", ") + QuoteNLiteral(TypedName(s.defaultDatabase)) + QStringLiteral(", ") + QuoteNLiteral(TypedName(s.language))
            << GoLine();
    } else {
        // Denying replaces granting here: one call both adds the Windows login and sets its state.
        // Neither procedure takes defaults, so two more calls follow. A bracketed name works as a
        // procedure argument because T-SQL reads a bare identifier there as a string.
        out << (s.deny ? QStringLiteral("EXEC sp_denylogin ") : QStringLiteral("EXEC sp_grantlogin ")) + QuoteTrimmed(s.name) << GoLine();
        out << QStringLiteral("EXEC sp_defaultdb ") + QuoteTrimmed(s.name) + QStringLiteral(", ") + QuoteTrimmed(s.defaultDatabase) << GoLine();
        out << QStringLiteral("EXEC sp_defaultlanguage ") + QuoteTrimmed(s.name) + QStringLiteral(", ") + QuoteTrimmed(s.language) << GoLine();
    }
    const bool useSwitch = ScriptSwitch(s);
    // loadedMapped plays no part: users that already exist on the server are written too, so the
    // text describes the login as a whole.
    for (const MappingRow& r : s.users) {
        if (!r.mapped)
            continue;
        if (useSwitch)
            Switch(out, r.database);
        out << CreateUser(s, r) << GoLine();
    }
    return out;
}

QStringList AlterText(const LoginState& s)
{
    QStringList out;
    // A pair that differs counts as no new password, without a message; telling the user is left
    // to CheckPasswords.
    const bool newPassword = s.sqlAuth && s.password1 == s.password2 && s.passwordChanged;
    if (From2005(s)) {
        // Outside Azure the header can be written unconditionally, since Defaults adds at least
        // two options under it. On Azure Defaults adds nothing, so only a password change gives
        // the statement a body.
        if (!s.azure || s.passwordChanged)
            out << QStringLiteral("ALTER LOGIN ") + QuoteTrimmed(s.name) + QStringLiteral(" WITH");
        QString prefix = QStringLiteral("    ");
        // UNLOCK is valid only as part of the PASSWORD option, so clearing the lockout writes a
        // password as well. With unlock set, password1 is used without the comparison made in
        // newPassword.
        if (newPassword || s.unlock) {
            QString line = QStringLiteral("    PASSWORD = ") + PasswordLiteral(s.password1);
            if (s.unlock && !s.azure)
                line += QStringLiteral(" UNLOCK");
            out << line;
            prefix = QStringLiteral("    ,");
        }
        Defaults(out, s, prefix);
        // On Azure with no password change nothing has been written yet, and a go without a batch
        // is avoided.
        if (!out.isEmpty())
            out << GoLine();
        if (s.denyChanged)
            out << QStringLiteral("ALTER LOGIN ") + QuoteTrimmed(s.name) + (s.deny ? QStringLiteral(" DISABLE") : QStringLiteral(" ENABLE"))
                << GoLine();
    } else {
        // The arguments are old password, new password, login. NULL stands for an old password
        // that is not given, which the server accepts from an administrator.
        if (newPassword)
            out << QStringLiteral("EXEC sp_password NULL, ") + PasswordLiteral(s.password1) + QStringLiteral(", ") + QuoteTrimmed(s.name)
                << GoLine();
        // The defaults are written even when unchanged; setting the same value again has no
        // effect.
        out << QStringLiteral("EXEC sp_defaultdb ") + QuoteTrimmed(s.name) + QStringLiteral(", ") + QuoteTrimmed(s.defaultDatabase) << GoLine();
        out << QStringLiteral("EXEC sp_defaultlanguage ") + QuoteTrimmed(s.name) + QStringLiteral(", ") + QuoteTrimmed(s.language) << GoLine();
        if (s.denyChanged)
            out << (s.deny ? QStringLiteral("EXEC sp_denylogin ") : QStringLiteral("EXEC sp_grantlogin ")) + QuoteTrimmed(s.name) << GoLine();
    }
    for (const MappingRow& r : s.users) {
        // The tick changed. A user is removed under its loaded name, the one the database still
        // knows: with loadedUser "a" and the cell edited to "b" before unticking, the text is DROP
        // USER [a].
        if (r.mapped != r.loadedMapped) {
            Switch(out, r.database);
            if (r.mapped)
                out << CreateUser(s, r);
            else if (From2005(s))
                out << QStringLiteral("DROP USER ") + QuoteTrimmed(r.loadedUser);
            else
                out << QStringLiteral("EXEC sp_revokedbaccess ") + QuoteTrimmed(r.loadedUser);
            // One go closes whichever of the three statements was chosen.
            out << GoLine();
        } else if (r.mapped && (r.user != r.loadedUser || (From2005(s) && r.schema != r.loadedSchema))) {
            // The mapping stays but its user or schema differs. Below version 9 a schema
            // difference alone does not lead here, as no statement there could carry it.
            Switch(out, r.database);
            if (From2005(s)) {
                // The user is addressed by its loaded name and given the current one, even if
                // equal: u1 moved from schema dbo to app gives ALTER USER [u1] WITH NAME = [u1],
                // DEFAULT_SCHEMA = [app].
                QString line = QStringLiteral("ALTER USER ") + QuoteTrimmed(r.loadedUser) + QStringLiteral(" WITH NAME = ") + QuoteTrimmed(r.user);
                if (!r.schema.trimmed().isEmpty())
                    line += QStringLiteral(", DEFAULT_SCHEMA = ") + QuoteTrimmed(r.schema);
                out << line;
            } else {
                // There is no rename before version 9. The revoke must come first, because a login
                // can have only one user in a database and the grant would otherwise be refused.
                out << QStringLiteral("EXEC sp_revokedbaccess ") + QuoteTrimmed(r.loadedUser) << GoLine();
                out << QStringLiteral("EXEC sp_grantdbaccess ") + QuoteTrimmed(s.name) + QStringLiteral(", ") + QuoteTrimmed(r.user) << GoLine();
            }
        }
    }
    return out;
}

QStringList DropText(const LoginState& s)
{
    QString line;
    if (From2005(s))
        line = QStringLiteral("DROP LOGIN ") + QuoteTrimmed(s.name);
    else
        line = (s.sqlAuth ? QStringLiteral("EXEC sp_droplogin ") : QStringLiteral("EXEC sp_revokelogin ")) + QuoteTrimmed(s.name);
    return {line, GoLine()};
}

// Gives the same statement as DropText but as a single string without go, which is not T-SQL and
// would fail if sent to the server as part of a statement.
QString DeleteStatement(const QString& name, bool sqlAuth, int dbVer)
{
    if (dbVer >= 9)
        return QStringLiteral("DROP LOGIN ") + QuoteTrimmed(name);
    return (sqlAuth ? QStringLiteral("EXEC sp_droplogin ") : QStringLiteral("EXEC sp_revokelogin ")) + QuoteTrimmed(name);
}

PasswordCheck CheckPasswords(const LoginState& s)
{
    if (!s.sqlAuth)
        return PasswordCheck::Ok;
    // Clearing the lockout sets a password: it must be typed, twice, never left blank.
    if (s.unlock && !s.isNew) {
        // Tested before emptiness, so one filled and one empty field is reported as a mismatch.
        if (s.password1 != s.password2)
            return PasswordCheck::Mismatch;
        // Fields that still hold their loaded text do not count as typed, hence the test of
        // passwordChanged.
        if (s.password1.isEmpty() || !s.passwordChanged)
            return PasswordCheck::UnlockNeedsNew;
        return PasswordCheck::Ok;
    }
    // An existing login with untouched fields passes both tests below, so its other settings can
    // be changed without retyping a password.
    const bool relevant = s.isNew || s.passwordChanged;
    if (relevant && s.password1 != s.password2)
        return PasswordCheck::Mismatch;
    // The pair is equal by now. Spaces count as blank: two fields of " " give Blank.
    if (relevant && s.password1.trimmed().isEmpty() && s.password2.trimmed().isEmpty())
        return PasswordCheck::Blank;
    return PasswordCheck::Ok;
}

QString UnlockNeedsPasswordText()
{
    return QStringLiteral("ロックアウトを解除するには、新しいパスワードを2回入力して下さい。");
}

// The three variants return the same four columns in the same order, which LoginFromCatalog reads
// by position: type, default database, language alias, disabled or denied flag. The language is
// matched by alias or by name, and a login with none stored gets the server's default through
// @@default_langid; without that branch such a login would return no row.
QString LoginQuery(int dbVer, bool azure)
{
    QStringList p{QStringLiteral("select"), QStringLiteral("case")};
    if (azure) {
        p << QStringLiteral("when a.type = 'G' then '0'") << QStringLiteral("when a.type = 'U' then '1'")
          << QStringLiteral("when a.type = 'S' then '2'")
          << QStringLiteral("end as logintype, a.default_database_name, b.alias, a.is_disabled")
          << QStringLiteral("from sys.sql_logins a, syslanguages b")
          << QStringLiteral("where ((a.default_language_name like b.alias or a.default_language_name like b.name) or")
          << QStringLiteral("(a.default_language_name is NULL and b.langid = @@default_langid))")
          << QStringLiteral("and a.name = :Name;");
    } else if (dbVer >= 9) {
        p << QStringLiteral("when o.type = 'G' then '0'") << QStringLiteral("when o.type = 'U' then '1'")
          << QStringLiteral("when o.type = 'S' then '2'")
          << QStringLiteral("end as logintype, o.default_database_name, l.alias , is_disabled")
          << QStringLiteral("from sys.server_principals o, syslanguages l")
          << QStringLiteral("where ((o.default_language_name like l.alias or o.default_language_name like l.name) or")
          << QStringLiteral("(o.default_language_name is NULL and l.langid = @@default_langid))")
          << QStringLiteral("and o.name = :Name;");
    } else {
        // syslogins has no type column, so the type digit is derived from two flags: isntname 1
        // with isntgroup 0 gives '1', a Windows user.
        p << QStringLiteral("when o.isntname = '1' and o.isntgroup = '1' then '0'")
          << QStringLiteral("when o.isntname = '1' and o.isntgroup = '0' then '1'")
          << QStringLiteral("when o.isntname = '0' and o.isntgroup = '0' then '2'")
          << QStringLiteral("end as logintype, o.dbname, l.alias , o.denylogin")
          << QStringLiteral("from syslogins o, syslanguages l")
          << QStringLiteral("where ((o.language like l.alias or o.language like l.name) or")
          << QStringLiteral("(o.language is NULL and l.langid = @@default_langid))") << QStringLiteral("and o.name = :Name;");
    }
    // The pieces are joined with single spaces, so none of them needs one at its ends.
    return QStringLiteral("use [master]\r\n") + p.join(u' ');
}

// On Azure a constant '0' fills the lockout column, so LoginOptionsFromCatalog sees three cells
// either way and reads the login as not locked. The other form uses :NAME twice, and both places
// need the value.
QString LoginOptionQuery(bool azure)
{
    return QStringLiteral("use [master]\r\n") +
           (azure ? QStringLiteral("select is_policy_checked, is_expiration_checked, '0' from sys.sql_logins where name = :NAME")
                  : QStringLiteral("select is_policy_checked, is_expiration_checked, LOGINPROPERTY(:NAME, 'IsLocked') "
                                   "from sys.sql_logins where name = :NAME"));
}

// User and login are matched by SID, so a user is found even when its name differs from the
// login's. Below version 9 the result has one column, the user's name, and no schema.
QString UserQuery(int dbVer, bool azure)
{
    if (azure)
        return QStringLiteral("select u.name, u.default_schema_name from sys.database_principals u inner join sys.sql_logins l "
                              "on u.sid = l.sid where (u.type in ('U', 'S', 'G', 'C', 'K')) and (l.name = :NAME)");
    if (dbVer >= 9)
        return QStringLiteral("SELECT u.name, u.default_schema_name FROM sys.database_principals AS u "
                              "WHERE (u.type in ('U', 'S', 'G', 'C', 'K')) and (u.sid = suser_sid(:NAME))");
    return QStringLiteral("SELECT u.name FROM sysusers AS u "
                          "WHERE (((u.issqlrole != 1 and u.isapprole != 1 ) or (u.sid=0x00)) and u.isaliased != 1 and "
                          "u.hasdbaccess != 0) and (u.sid = suser_sid(:NAME))");
}

QString DefaultLanguageQuery()
{
    return QStringLiteral("select alias from master.dbo.syslanguages where langid = @@default_langid");
}

QString LanguageListQuery() { return QStringLiteral("select alias from master.dbo.syslanguages"); }

// Anything else, including an empty cell, reads as not set.
bool FlagIsSet(const QString& value)
{
    const QString v = value.trimmed().toUpper();
    return v == QLatin1String("1") || v == QLatin1String("TRUE");
}

LoginRow LoginFromCatalog(const QStringList& row)
{
    // value() gives an empty string past the end of the list, so a short or empty row reads as a
    // Windows login that is not denied. {"2", "master", "us_english", "1"} gives an SQL Server
    // login that is.
    return {row.value(0).trimmed() == QLatin1String("2"), row.value(1), row.value(2), FlagIsSet(row.value(3))};
}

LoginOptions LoginOptionsFromCatalog(const QStringList& row)
{
    return {FlagIsSet(row.value(0)), FlagIsSet(row.value(1)), row.value(2).trimmed() == QLatin1String("1")};
}

// Goes by what the server held at load, so unticking a row in the grid does not take its database
// off the list.
QStringList MappedDatabases(const QList<MappingRow>& users)
{
    QStringList out;
    for (const MappingRow& r : users)
        if (r.loadedMapped)
            out << r.database;
    return out;
}

QString MappedLoginRecreateText(const QStringList& databases)
{
    return QStringLiteral("このログインにはデータベースユーザーが割り当てられているため（%1）、削除して作成し直すことはできません。\r\n"
                          "パスワード、既定のデータベース、既定の言語は定義情報タブで変更して下さい。")
        .arg(databases.join(QStringLiteral(", ")));
}

QString LoginSidQuery(bool azure)
{
    return azure ? QStringLiteral("select sid from sys.sql_logins where name = :Name")
                 : QStringLiteral("select sid from sys.server_principals where name = :Name");
}


// The order matters: ServerRoleQuery selects columns in it and ServerRolesFromCatalog maps flags
// back by index. Each name must also be a column of syslogins.
const QStringList& FixedServerRoles()
{
    static const QStringList roles{QStringLiteral("sysadmin"),    QStringLiteral("securityadmin"), QStringLiteral("serveradmin"),
                                   QStringLiteral("setupadmin"),  QStringLiteral("processadmin"),  QStringLiteral("diskadmin"),
                                   QStringLiteral("dbcreator"),   QStringLiteral("bulkadmin")};
    return roles;
}

QString ServerRoleQuery(int dbVer)
{
    if (dbVer >= 9)
        return QStringLiteral("select r.name from sys.server_role_members m "
                              "inner join sys.server_principals r on r.principal_id = m.role_principal_id "
                              "inner join sys.server_principals l on l.principal_id = m.member_principal_id "
                              "where l.name = :Name order by r.name");
    return QStringLiteral("select ") + FixedServerRoles().join(QStringLiteral(", ")) +
           QStringLiteral(" from master.dbo.syslogins where name = :Name");
}

QStringList ServerRolesFromCatalog(const QList<QStringList>& rows, int dbVer)
{
    QStringList out;
    if (dbVer >= 9) {
        for (const QStringList& row : rows)
            if (!row.value(0).trimmed().isEmpty())
                out << TypedName(row.value(0)); // as the catalog names it: " r" is not "r"
        return out;
    }
    // Without a row this is an empty list, each flag reads as not set and no role is returned.
    // Flags "1", "0", "0", "0", "0", "0", "0", "1" give sysadmin and bulkadmin.
    const QStringList flags = rows.value(0);
    for (qsizetype i = 0; i < FixedServerRoles().size(); ++i)
        if (FlagIsSet(flags.value(i)))
            out << FixedServerRoles().at(i);
    return out;
}

// The outer joins keep permissions on the server itself, which have no securable to look up. The
// class is part of each join condition because major_id is a principal id for one class and an
// endpoint id for another, and the same number can occur in both.
QString ServerPermissionQuery()
{
    return QStringLiteral("select p.state, p.permission_name, p.class, case p.class when 101 then t.name when 105 then e.name end "
                          "from sys.server_permissions p "
                          "inner join sys.server_principals g on g.principal_id = p.grantee_principal_id "
                          "left outer join sys.server_principals t on p.class = 101 and t.principal_id = p.major_id "
                          "left outer join sys.endpoints e on p.class = 105 and e.endpoint_id = p.major_id "
                          "where g.name = :Name order by p.class, p.permission_name");
}

QList<ServerPermission> ServerPermissionsFromCatalog(const QList<QStringList>& rows)
{
    QList<ServerPermission> out;
    for (const QStringList& row : rows) {
        const QString state = keep::KeptState(row);
        // Text that is not a number converts to 0, which is none of the accepted classes, so the
        // row is skipped.
        const int securableClass = row.value(2).trimmed().toInt();
        if (state.isEmpty() || (securableClass != 100 && securableClass != 101 && securableClass != 105))
            continue;
        // The securable is emptied for class 100, so two records of the same server permission
        // compare equal whatever the name cell held.
        out << ServerPermission{state, row.value(1).trimmed().toUpper(), securableClass, securableClass == 100 ? QString() : row.value(3)};
    }
    return out;
}

QString HeldOnLoginQuery()
{
    return QStringLiteral("select p.state, p.permission_name, g.name from sys.server_permissions p "
                          "inner join sys.server_principals g on g.principal_id = p.grantee_principal_id "
                          "inner join sys.server_principals t on t.principal_id = p.major_id "
                          "where p.class = 101 and t.name = :Name order by g.name, p.permission_name");
}

// The grantee or the login the permission is on may be :Name, which therefore appears twice. The
// outer join keeps server permissions in the result, and their NULL t.name then leaves only the
// grantee test to match.
QString OtherGrantorQuery()
{
    return QStringLiteral("select gr.name, p.permission_name, g.name, suser_sname() from sys.server_permissions p "
                          "inner join sys.server_principals g on g.principal_id = p.grantee_principal_id "
                          "inner join sys.server_principals gr on gr.principal_id = p.grantor_principal_id "
                          "left outer join sys.server_principals t on p.class = 101 and t.principal_id = p.major_id "
                          "where (g.name = :Name or (p.class = 101 and t.name = :Name)) and gr.name <> suser_sname() "
                          "and p.state in ('G', 'W', 'D') and not (p.class = 100 and p.permission_name = 'CONNECT SQL') "
                          "order by gr.name, p.permission_name, g.name");
}

QList<ServerPermission> HeldOnLoginFromCatalog(const QList<QStringList>& rows)
{
    QList<ServerPermission> out;
    for (const QStringList& row : rows) {
        // The query filters on class 101 without selecting it, so the class is filled in here. The
        // third cell is a name, unlike in ServerPermissionsFromCatalog, where it is the class.
        if (const QString state = keep::KeptState(row); !state.isEmpty())
            out << ServerPermission{state, row.value(1).trimmed().toUpper(), 101, TypedName(row.value(2))};
    }
    return out;
}

} // namespace qv::login
