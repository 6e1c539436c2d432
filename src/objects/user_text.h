#pragma once
// The statements and catalog reads of the user window, without any window: which panels a
// user may edit, the CREATE, difference and DROP text (sp_grantdbaccess before SQL Server
// 2005, CREATE USER from 2005 on) with their database switch, and the user and login reads.
// Names are bracket-quoted with "]" doubled.
#include "objects/owned_schema_grid.h"
#include "objects/principal_script.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::user {

// "dbo", "sys", "guest", "INFORMATION_SCHEMA" (exact, case-sensitive).
bool IsSpecial(const QString& name);
// The login can be chosen for a new user, and for an existing user without a login that is
// not special (an orphaned user is mapped to a login).
bool LoginEditable(bool isNew, const QString& login, const QString& name);
// The default schema can be chosen for a new user and for any user but "dbo", "sys" and
// "INFORMATION_SCHEMA" ("guest" can get one).
bool DefaultSchemaEditable(bool isNew, const QString& name);
// Compile needs a login for every user but "sys", "guest" and "INFORMATION_SCHEMA".
bool LoginRequired(const QString& name);

using OwnedSchema = grants::OwnedSchema;

struct TextInput {
    QString database;
    QString user;
    QString login;          // empty: a user without a login
    QString defaultSchema;
    QString certificate;    // a user mapped to a certificate (no login)
    QString asymmetricKey;  // a user mapped to an asymmetric key (no login)
    int dbVer = 15;
    bool isNew = false;
    bool scriptMode = false;
    int databaseOption = 3; // ScriptOption.Database in script mode
    bool azure = false;
    QString connectionDatabase;
    bool loginEditable = false;         // LoginEditable
    bool defaultSchemaEditable = false; // DefaultSchemaEditable
    bool schemaPanel = false;           // the owned-schema panel is shown (2005 and later)
    QList<OwnedSchema> schemas;
};

// The switch pair (window: always; script: by the Database option), then for a new or
// non-special user "EXEC sp_grantdbaccess [login], [user]" (before 2005) or
// "CREATE USER [user] FOR LOGIN [login]" (" WITH DEFAULT_SCHEMA = [s]" when one is given);
// a user without a login is "CREATE USER [user] WITHOUT LOGIN", one mapped to a certificate or
// an asymmetric key "CREATE USER [user] FOR CERTIFICATE [c]" / "FOR ASYMMETRIC KEY [k]" (such a
// user has no default schema). Then ownership of every ticked schema.
QStringList CreateText(const TextInput& in);
// The switch pair, "EXEC sp_change_users_login update_one, [user], [login]" for an orphaned
// user, "ALTER USER [user] WITH DEFAULT_SCHEMA = [s]" (from 2005, when the schema may be
// edited and is not empty), ownership of every changed schema (TO [dbo] when unticked).
QStringList AlterText(const TextInput& in);
// The switch pair, "EXEC sp_revokedbaccess [user]" or "DROP USER [user]", "go".
QStringList DropText(const TextInput& in);
// The delete statement after the "use" line.
QString DropStatement(const QString& user, int dbVer);

// The login and default schema of :NAME.
QString UserQuery(const QString& database, int dbVer, bool azure);
// The logins for the login list.
QString LoginQuery(int dbVer, bool azure);
// The certificate and asymmetric key of :NAME when it is mapped to one (2005 on, after the
// database's "use" line; no row for any other user).
QString MappingQuery(const QString& database);

// The user as loaded, for the apply of its source page.
struct Loaded {
    QString user;
    QString login;
    QString certificate;
    QString asymmetricKey;
    QString defaultSchema;
    QStringList ownedSchemas;
    int dbVer = 15;
};
// The source page's script read by the T-SQL tokens; the names compare by `names` (the user's
// database's collation, the login's by the server's). When its one CREATE USER (sp_grantdbaccess
// before 2005) of the user keeps the user's name and its login, certificate or key, nothing needs
// a drop: that statement becomes "ALTER USER [user] WITH DEFAULT_SCHEMA = [s]" when the default
// schema it writes (dbo when none) differs from the loaded one, else it goes, and an "ALTER
// AUTHORIZATION ON SCHEMA::[s] TO [user]" of a schema the user owns already goes too; the rest
// of the script stays. A special user ("dbo", "guest", …) is never dropped. A script that drops
// the user itself (DROP USER [IF EXISTS], sp_revokedbaccess, sp_dropuser) is never read as a change
// in place: it runs whole as the drop and create, so its CREATE is never edited away behind its DROP.
struct SourceRead {
    bool inPlace = false;
    QStringList lines;  // inPlace: the statements to run instead of the drop and create
    QString createdAs;  // the name the script's CREATE USER gives ("" when it has none)
    bool dropsUser = false; // the script drops the user itself (the window adds no DROP of its own)
};
SourceRead ReadSource(const QStringList& script, const Loaded& loaded, const principal::NameRule& names);

// What a script that drops and creates the user states against the user as loaded, read by the
// T-SQL tokens from its CREATE USER of the user's name (else its first; sp_grantdbaccess before
// 2005) and its ALTER USER … WITH of that name: what the change covers in the check before COMMIT.
struct Stated {
    bool otherMapping = false;    // mapped otherwise than loaded: another login, certificate or key, or none
    bool newSid = false;          // WITHOUT LOGIN as loaded (no login, or its login is gone): a new SID
    bool sid = false;             // a SID written (a contained user with a password)
    bool password = false;        // a PASSWORD written (a contained user)
    bool defaultSchema = false;   // a DEFAULT_SCHEMA written
    bool defaultLanguage = false; // a DEFAULT_LANGUAGE written
};
Stated ReadStated(const QStringList& script, const Loaded& loaded, const principal::NameRule& names);

} // namespace qv::user
