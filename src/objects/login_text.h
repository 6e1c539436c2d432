#pragma once
// The statements of the login window, without any window: the catalog reads of a login, its
// CREATE, ALTER and DROP text (CREATE/ALTER/DROP LOGIN from version 9, the sp_addlogin family
// below), the user mapping per database, the delete statement and the password checks.
//
// Passwords: a literal password is always written N'…' with quotes doubled; a script of an
// existing login carries the empty literal N'' in its place (the stored password is never
// read). Names are bracket-quoted with "]" doubled.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::principal {
class NameRule;
}

namespace qv::login {

using principal::NameRule;

// One row of the user-mapping grid: the database, whether the login has a user there, the
// user and its default schema, each beside the value loaded from the server.
struct MappingRow {
    QString database;
    bool mapped = false;
    QString user;
    QString schema;
    bool loadedMapped = false;
    QString loadedUser;
    QString loadedSchema;
};

struct LoginState {
    QString name;
    bool isNew = true;
    bool sqlAuth = true;             // SQL Server authentication (else Windows)
    QString password1, password2;    // the two password fields
    bool passwordChanged = false;    // either field differs from its loaded text
    QString defaultDatabase;
    QString language;
    bool deny = false;               // deny the login / disabled
    bool denyChanged = false;
    bool policy = false;             // CHECK_POLICY
    bool expiration = false;         // CHECK_EXPIRATION
    bool unlock = false;             // clear the lockout
    int dbVer = 15;
    bool azure = false;
    bool scriptMode = false;         // a written script (else the window's own DDL)
    int databaseOption = 3;          // ScriptOption.Database in script mode
    QString connectionDatabase;      // the connection's current database
    QList<MappingRow> users;
};

// N'…' with every quote doubled; the characters are kept as they are.
QString PasswordLiteral(const QString& password);

// CREATE LOGIN … (version 9 on) or sp_addlogin / sp_grantlogin … (below), the DISABLE or
// deny, then the users of the ticked databases.
QStringList CreateText(const LoginState& s);
// ALTER LOGIN … with the changed password (or the unlock), defaults and flags, the DISABLE /
// ENABLE change, then the mapping changes per database.
QStringList AlterText(const LoginState& s);
// DROP LOGIN [x] (sp_droplogin / sp_revokelogin below version 9) and "go".
QStringList DropText(const LoginState& s);
// The delete action's statement, no database switch.
QString DeleteStatement(const QString& name, bool sqlAuth, int dbVer);

// What the apply must ask or refuse before it runs the definition page's text.
enum class PasswordCheck {
    Ok,
    Mismatch,        // "パスワードが一致しません。"
    Blank,           // "パスワードが空白です。…" (asked)
    UnlockNeedsNew,  // clearing the lockout without a new password typed twice (refused)
};
PasswordCheck CheckPasswords(const LoginState& s);
// The message of UnlockNeedsNew.
QString UnlockNeedsPasswordText();

// The source page's script is read by the T-SQL tokens (objects/principal_script.h): words in
// strings and comments count for nothing. The names compare by `names`: logins and databases by
// the server's collation, a database's users and schemas by that database's.
//
// The script of an existing login writes N'' where the stored password is (a script never shows
// it): in the CREATE LOGIN of the login itself (from 2005 on) or the password argument of its
// sp_addlogin (before), that N'' stands for the stored password. True when the script writes it so.
bool WritesStoredPassword(const QStringList& lines, int dbVer, const QString& name, const NameRule& names);
// The login the script's first CREATE LOGIN creates (from 2005 on), or before 2005 the first
// sp_addlogin, sp_grantlogin or sp_denylogin names, as the server reads the name; "" when it
// creates none.
QString CreatedName(const QStringList& lines, int dbVer);
// True when a PASSWORD of CREATE LOGIN or ALTER LOGIN (version 9 on) or the password argument of
// sp_addlogin (below) in the lines is blank; with `stored` the N'' of WritesStoredPassword for
// that login does not count (the stored password is carried or its loss asked about).
bool SourceHasBlankPassword(const QStringList& lines, int dbVer, const NameRule& names, const QString& stored = {});
// The question before a re-create whose stored password cannot be carried (not readable: Azure
// SQL Database, before SQL Server 2005, no hash read): the login would get an empty password.
QString StoredPasswordLostText(const QString& name);
// True when the last PASSWORD that a CREATE LOGIN or ALTER LOGIN of the login in the lines
// writes (from SQL Server 2005 on) is followed by MUST_CHANGE: the password must be changed at
// the next log-on after the statements.
bool WritesMustChange(const QStringList& lines, const QString& name, const NameRule& names);
// The question before a re-create of a login that must change its password at the next log-on
// whose statements do not write MUST_CHANGE for it (SQL Server 2005, where a hash goes in without
// the password policy; the policy or expiration switched off; a password written without it).
QString MustChangeLostText(const QString& name);
// True when a script calls a procedure that the server refuses inside a user transaction
// (principal::ProceduresRefusedInTransaction: sp_addlogin, sp_droplogin, sp_grantlogin,
// sp_revokelogin, sp_denylogin, sp_password, sp_defaultdb, sp_defaultlanguage: the statements
// before version 9; sp_addsrvrolemember and sp_dropsrvrolemember, the server role statements before
// version 11; the user and membership procedures such as sp_grantdbaccess and sp_addrolemember).
// CREATE, ALTER and DROP LOGIN take part in a transaction, so a drop and create of those is rolled
// back as a whole.
bool CallsLoginProcedure(const QStringList& lines);

// A server-level permission the login holds (a sys.server_permissions row): its state ("G" grant,
// "W" grant with grant option, "D" deny), the permission's name and its securable: the server
// (class 100), a login (101) or an endpoint (105) with that securable's name.
struct ServerPermission {
    QString state;
    QString permission;
    int securableClass = 100;
    QString securable;
    bool operator==(const ServerPermission&) const = default;
};

// A login dropped and created again from its script: what the server held of it before.
struct RecreateKeep {
    QString name;              // the login, under the name the script creates it
    QString formerName;        // its name before a script that renames it; "" when it keeps its name
    bool sqlAuth = true;       // an SQL Server login (a Windows login keeps its Windows SID)
    int dbVer = 15;
    QString sid;               // the login's SID as "0x…"; empty when it was not read
    QString passwordHash;      // the stored password's hash as "0x…"; empty when it was not read
    bool mustChange = false;   // the password must be changed at the next log-on (2005 on, not on Azure SQL Database)
    QString startDatabase;     // the session's database before the script's first "use"
    QList<MappingRow> users;   // the mapping as loaded (loadedMapped, loadedUser, loadedSchema)
    QStringList serverRoles;   // the server roles the login is a member of
    QList<ServerPermission> permissions; // what the login holds at server level
    QList<ServerPermission> heldOn;      // permissions on the login (class 101) that other logins hold; `securable` names the holder
    QString credential;        // the credential the login is mapped to (CREDENTIAL =); "" for none or not read
    QStringList addedCredentials; // further credentials added with ADD CREDENTIAL (2008 on)
};
// The script of a re-create with the login's database users and password kept. DROP LOGIN leaves
// the users in their databases, so, from SQL Server 2005 on:
// the CREATE LOGIN of an SQL Server login gets its old SID (", SID = 0x…" on a line of its own
// right after the statement's last option, unless the statement gives a SID), which keeps every
// user mapped, also in databases this window does not list; its PASSWORD = N'' (the stored
// password, WritesStoredPassword) becomes "PASSWORD = 0x… HASHED" when the hash was read (on
// SQL Server 2005, where HASHED takes no password policy, CHECK_POLICY and CHECK_EXPIRATION ON are
// written OFF and set ON again by an ALTER LOGIN right after), followed by MUST_CHANGE for a login
// that must change its password, from 2008 on where the statement keeps CHECK_EXPIRATION (and
// CHECK_POLICY) ON; a "CREATE USER [u] FOR LOGIN [name]"
// for a user the login has in that database becomes "ALTER USER [u] WITH LOGIN = [name]" (SQL
// Server login; a CREATE USER naming the login's former name maps the user to the new one too) and,
// when its default schema differs from the loaded one, "ALTER USER [u] WITH
// DEFAULT_SCHEMA = [s]"; nothing is left of it when neither is needed. Before 2005 (a Windows
// login: sp_revokelogin and sp_grantlogin keep its Windows SID) "EXEC sp_grantdbaccess [name],
// [u]" of a user the login has in that database goes. Anything else stays as written.
QStringList KeepUsersMapped(const QStringList& lines, const RecreateKeep& keep, const NameRule& names);
// The script of a re-create with what the login had at server level written back: DROP LOGIN (and
// sp_droplogin / sp_revokelogin before 2005) takes the login out of its server roles and drops the
// permissions granted or denied to it. Right after the batch that creates the login again come,
// under "use [master]" when a permission is among them (server permissions are granted only
// there) and then a switch back to the database that was current, when it was known: the
// credential as "ALTER LOGIN [name] WITH CREDENTIAL = [c]" (unless a statement of the script on the
// login writes a CREDENTIAL itself) and each credential added to it as "ALTER LOGIN [name] ADD
// CREDENTIAL [c]" (unless the script names that credential on the login); each server role as "ALTER SERVER ROLE [r] ADD MEMBER [name]" from
// SQL Server 2012 on, "EXEC sp_addsrvrolemember [name], [r]" before; then each permission as
// "GRANT p [ON LOGIN::[x] | ON ENDPOINT::[x]] TO [name]" (" WITH GRANT OPTION" as held) or
// "DENY …", then each permission another login held on it as "GRANT p ON LOGIN::[name] TO [holder]". A plain GRANT CONNECT SQL is left out (CREATE LOGIN gives it). A role or permission the
// script itself adds, drops, grants, denies or revokes for the login is left to the script; a
// script without the login's create gets nothing.
QStringList KeepServerLevel(const QStringList& lines, const RecreateKeep& keep, const NameRule& names);
// What the statements of a script on the login state of its settings; the last statement that
// states one counts. From SQL Server 2005 on CREATE LOGIN and ALTER LOGIN (DEFAULT_DATABASE,
// DEFAULT_LANGUAGE, CHECK_POLICY, CHECK_EXPIRATION, DISABLE / ENABLE, and any CREDENTIAL: =, NO,
// ADD, DROP); before, sp_addlogin (its database and language), sp_defaultdb, sp_defaultlanguage,
// sp_grantlogin and sp_denylogin. A login created again is enabled unless a later statement says
// otherwise.
struct SettingsStated {
    std::optional<QString> defaultDatabase;
    std::optional<QString> language;
    std::optional<bool> policy;
    std::optional<bool> expiration;
    std::optional<bool> disabled;
    bool credential = false;      // a statement on the login writes a CREDENTIAL
    bool mapping = false;         // … CREDENTIAL = or NO CREDENTIAL: the one the login is mapped to
    QStringList credentialsNamed; // the credentials it names, as the server reads each name
};
SettingsStated StatedSettings(const QStringList& lines, int dbVer, const QString& name, const NameRule& names);
// Whether the script maps the login to another credential or to none: CREDENTIAL =, NO
// CREDENTIAL, or ADD / DROP CREDENTIAL naming `mapped` (the credential it was mapped to when read,
// unquoted; "" for none), by its exact name. ADD and DROP of another credential leave the mapping
// as it was.
bool MapsCredentialAnew(const SettingsStated& stated, const QString& mapped);
// The login's settings that a re-create's script states otherwise than `loaded` holds them, by
// their names in the catalog: default_database_name, default_language_name, is_policy_checked,
// is_expiration_checked, is_disabled (denylogin before 2005). What the script leaves out or states
// as loaded is none of them. The credential is CredentialRowsChanged's.
QStringList SettingsChanged(const QStringList& lines, const LoginState& loaded, const NameRule& names);
// What of the login's credentials a re-create's script changes, as the check before COMMIT names
// it: "login: credential_name" and the rows of sys.server_principal_credentials (SQL Server 2012
// on, which lists the credential the login is mapped to and those added to it), "credential [c]".
// Where the script maps the login anew (MapsCredentialAnew): the mapping, the row of the
// credential the login was mapped to when it was read (`mapped`, unquoted; "" for none) and of
// each credential the script names; where it only adds or drops others: the rows of those it
// names. None where the script writes no CREDENTIAL: the program maps the login again and adds
// its credentials again, and all are compared.
QStringList CredentialRowsChanged(const QStringList& lines, const LoginState& loaded, const QString& mapped,
                                  const NameRule& names);
// The databases where the loaded login has a user, in grid order.
QStringList MappedDatabases(const QList<MappingRow>& users);
// Before SQL Server 2005 sp_droplogin refuses a login that has database users: the refusal of a
// re-create that would run it, naming those databases.
QString MappedLoginRecreateText(const QStringList& databases);

// Catalog reads. Each has the one parameter :Name / :NAME (the login's name).
// The login's SID (one varbinary column).
QString LoginSidQuery(bool azure);
// The credential the login is mapped to (2005 on): its id (NULL for none), then the name of a
// credential by its id (parameter :ID).
QString CredentialIdQuery();
QString CredentialNameQuery();
// The further credentials added to the login with ADD CREDENTIAL (2008 on; one name a row).
QString AddedCredentialQuery();
// The stored password's hash (one varbinary column, NULL where the server does not give it).
QString PasswordHashQuery();
// Whether the login must change its password at the next log-on (LOGINPROPERTY IsMustChange, 1).
QString MustChangeQuery();
// The server roles of the login: from SQL Server 2005 on one row per role (its name); before, the
// one syslogins row of the fixed roles' flags, in the order of FixedServerRoles.
QString ServerRoleQuery(int dbVer);
// sysadmin, securityadmin, serveradmin, setupadmin, processadmin, diskadmin, dbcreator, bulkadmin.
const QStringList& FixedServerRoles();
// The roles of a ServerRoleQuery result (its cells as texts).
QStringList ServerRolesFromCatalog(const QList<QStringList>& rows, int dbVer);
// The login's server permissions (from SQL Server 2005 on): state, permission name, class and the
// securable's name (a login's or an endpoint's; empty for the server).
QString ServerPermissionQuery();
// The permissions other logins hold on the login (class 101): state, permission name, the holder.
QString HeldOnLoginQuery();
// The server permissions granted or denied to :Name and on it (class 101) whose grantor is
// another login than the connection's (the CONNECT SQL that CREATE LOGIN gives left out):
// grantor, permission, grantee, the connection's login; rows for keep::GrantorLimitText.
QString OtherGrantorQuery();
QList<ServerPermission> HeldOnLoginFromCatalog(const QList<QStringList>& rows);
QList<ServerPermission> ServerPermissionsFromCatalog(const QList<QStringList>& rows);
QString LoginQuery(int dbVer, bool azure);
QString LoginOptionQuery(bool azure);
// The login's user in one database; the caller puts that database's "use" line before it
// (not on Azure).
QString UserQuery(int dbVer, bool azure);
QString DefaultLanguageQuery();
QString LanguageListQuery();

// The loaded flag "1" / "TRUE" (any case) reads as ticked.
bool FlagIsSet(const QString& value);

// The login as a LoginQuery row reads (its cells as texts): login type "2" is an SQL Server
// login ("0" a Windows group, "1" a Windows user), then the default database, the language
// alias and the deny / disabled flag.
struct LoginRow {
    bool sqlLogin = false;
    QString defaultDatabase;
    QString language;
    bool deny = false;
    bool operator==(const LoginRow&) const = default;
};
LoginRow LoginFromCatalog(const QStringList& row);
// The options of an SQL Server login as a LoginOptionQuery row reads: CHECK_POLICY,
// CHECK_EXPIRATION and the lockout ("1").
struct LoginOptions {
    bool policy = false;
    bool expiration = false;
    bool locked = false;
    bool operator==(const LoginOptions&) const = default;
};
LoginOptions LoginOptionsFromCatalog(const QStringList& row);

} // namespace qv::login
