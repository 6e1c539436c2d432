#pragma once
// What a database principal (a user or a user-defined role) holds that DROP USER / DROP ROLE
// takes with it, without any window: its membership in roles, a role's own members, the
// permissions granted or denied to it and those granted on it to others, and the schemas it
// owns; the catalog reads, and the statements that put each back around a drop and create from
// the source page, in the same transaction. Membership is written with ALTER ROLE … ADD / DROP
// MEMBER (SQL Server 2012 on): the membership procedures cannot run inside a user transaction,
// so before 2012 a drop that would need them is refused before anything is sent.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::principal {
class NameRule;
}

namespace qv::keep {

// A row of sys.database_permissions that names the principal: granted or denied to it, or (class
// 4, on the principal itself) to another principal.
struct DatabasePermission {
    QString state;      // "G", "W" (with grant option), "D"
    QString permission; // upper case
    int securableClass = 0;
    QString schema;     // of an object, type or XML schema collection
    QString securable;  // the securable's name ("" for the database)
    QString column;     // a column of an object, or ""
    QString grantee;
    QString onType;     // class 4: the type of the principal the permission is on ("R" role, "A" application role, else a user)
    bool operator==(const DatabasePermission&) const = default;
};

struct DatabaseKeep {
    QString principal;        // as loaded
    QString recreatedAs;      // the name the script creates it under ("" : the loaded name)
    bool role = false;        // a role (else a user)
    int dbVer = 15;
    QStringList memberOf;     // the roles it is a member of
    QStringList members;      // a role's members
    QList<DatabasePermission> permissions;
    QStringList ownedSchemas; // schemas it owns
    int legacyPermissions = 0; // before 2005: the rows of sysprotects that name it
    // The system procedures the drop and the script call that the server refuses inside the
    // re-create's transaction (principal::ProceduresRefusedInTransaction).
    QStringList procedures;
    // Its extended properties: the rows of source::HolderPropertyQuery (name, value).
    QList<QList<std::optional<QString>>> properties;
    // The permissions the drop takes that another principal than the connection's granted: the
    // rows of OtherGrantorQuery.
    QList<QStringList> otherGrantors;
};

// The roles :NAME is a member of; a role's members (one column, the name).
QString MemberOfQuery(int dbVer);
QString MembersQuery(int dbVer);
// The permissions granted or denied to :NAME and on it (2005 on): state, permission, class,
// schema, securable, column, grantee, type of the principal the permission is on.
QString PermissionQuery();
QList<DatabasePermission> PermissionsFromCatalog(const QList<QStringList>& rows);
// The state in the first column of a permission row of the catalog (sys.database_permissions,
// sys.server_permissions), upper case, when a re-create writes it again: "G" (GRANT), "W" (WITH
// GRANT OPTION), "D" (DENY); "" for any other.
QString KeptState(const QStringList& row);
// The permissions granted or denied to :NAME and on it (2005 on) whose grantor is another
// principal than the connection's user (GRANT … AS, or granted by someone else): grantor,
// permission, grantee, the connection's user. Written back, each gets the connection's user as
// its grantor. The CONNECT that CREATE USER gives is not among them.
QString OtherGrantorQuery();
// The question before anything is sent where such permissions exist ("" where none): the
// grantor of each cannot be written back, the connection's principal (`kind`: ユーザー for a
// database principal, ログイン for a login) becomes it. Rows as OtherGrantorQuery reads them.
QString GrantorLimitText(const QList<QStringList>& rows, const QString& kind);

// The schemas :NAME owns (2005 on; one column).
QString OwnedSchemaQuery();
// Before 2005: how many permissions name :NAME (one count).
QString LegacyPermissionCountQuery();

// The classes the statements can name: the database (0), an object or column (1), a schema (3), a
// database principal (4), an assembly (5), a type (6), an XML schema collection (10), a symmetric
// key (24), a certificate (25), an asymmetric key (26).
bool Writable(int securableClass);
// The permission as a statement naming `principal` for the principal itself (`loaded`, as `names`
// compares the database's names).
QString PermissionStatement(const DatabasePermission& p, const QString& principal, const QString& loaded,
                            const principal::NameRule& names);

// What the drop and create cannot keep, to be refused before anything is sent: owned schemas
// (moving them away drops their permissions), memberships before SQL Server 2012, permissions of
// a class no statement names, a system procedure the transaction cannot run (named, with the
// statement to write instead where the server has one). "" when nothing stands in the way.
QString RecreateRefusal(const DatabaseKeep& keep);

// Before the DROP: a role's members taken out (the server refuses DROP ROLE while it has any).
QStringList BeforeDrop(const DatabaseKeep& keep);
// After the script: every membership and permission that the script states neither itself nor
// in the text the source page was loaded with (`loaded`: what the user left out of it stays out),
// then the extended properties the script does not add itself, on the name it creates. The
// names compare by `names` (the database's collation).
QStringList AfterCreate(const DatabaseKeep& keep, const QStringList& script, const QStringList& loaded,
                        const principal::NameRule& names);

} // namespace qv::keep
