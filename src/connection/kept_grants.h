#pragma once
// The permissions granted or denied on one schema object, kept across a drop and re-create:
// the windows that have to drop an object to change it (sequence source page, synonym) read
// them before the drop and write them again after the CREATE, so the object's users keep
// their rights; the table and view re-creates keep the grants on single columns the same way.
// Window-free text; the read runs on the connection's session.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qv {
class TObjectSession;
}

namespace qv::kept {

struct Grant {
    QString state;      // sys.database_permissions.state: "G", "W" (with grant option), "D"
    QString permission; // permission_name ("SELECT", "VIEW DEFINITION" …)
    QString grantee;    // the principal's name
};

// The object's permissions (class 1, no column): the "use" line and a query with the
// parameters :OWNER and :NAME (each name bracketed by quotename, so "." and "]" in names hold).
QString PermissionQuery(const QString& database);

// GRANT / DENY statements for the kept permissions, "ON OBJECT::[schema].[name]", as one batch
// ended by "go"; nothing for an empty list. A revoked state or a permission name that is not
// plain words (letters and blanks) is skipped: names go into the statement unquoted.
QStringList RegrantText(const QList<Grant>& grants, const QString& schema, const QString& name);

// Reads the permissions through the session's shared query.
QList<Grant> ReadGrants(TObjectSession& session, const QString& database, const QString& schema, const QString& name);

// The owner an ALTER AUTHORIZATION gave the object (sys.objects.principal_id, from 2005; NULL
// while the schema's owner owns it, and a DROP forgets it): the "use" line and a query with
// :OWNER and :NAME, one row with the owner's name where it has one.
QString OwnerQuery(const QString& database);

// "ALTER AUTHORIZATION ON OBJECT::[schema].[name] TO [owner]" as one batch ended by "go", to run
// right after the CREATE and before the permissions (a change of owner drops them); nothing for
// an owner "".
QStringList OwnerText(const QString& owner, const QString& schema, const QString& name);

// Reads the owner ("" for none; before 2005, where the owner is the user the name is under,
// nothing is read).
QString ReadOwner(TObjectSession& session, int version, const QString& database, const QString& schema,
                  const QString& name);

// A permission granted or denied on one column of a table or view, or (before 2005) one column
// left out of a permission on all columns.
struct ColumnGrant {
    QString state;      // as Grant
    QString permission; // SELECT, UPDATE, REFERENCES
    QString grantee;
    QString column;
    bool leftOut = false; // the permission on all columns (read with the object's own) leaves the column out
};

// The column permissions of the object (the "use" line and a query with :OWNER and :NAME),
// rows: state, permission, grantee, column, and before 2005 whether the column is left out.
// From 2005 on sys.database_permissions with a minor_id; before it the columns of the sysprotects
// column maps: with the map's first bit clear the single columns it lists, with it set (a
// permission on all columns, read with the object's own permissions) those it leaves out.
QString ColumnPermissionQuery(int version, const QString& database);

// "GRANT UPDATE ([b], [c]) ON OBJECT::[s].[t] TO [u]" (before 2005 "ON [s].[t]"), one statement
// per state, permission and grantee with its columns in the order read, as one batch ended by
// "go"; nothing for an empty list. The columns left out of a permission on all columns come
// first, as "REVOKE SELECT ([c]) ON [s].[t] FROM [u]" (with CASCADE for a grant WITH GRANT
// OPTION), to run after the object's own permissions. `renamed` maps a column's old name to its name now; a column
// mapped to "" is gone and its permissions with it. Skipped as RegrantText skips. With
// `whereColumnIs` each column's statement is its own, run only where the new object has that
// column ("IF COLUMNPROPERTY(…, 'ColumnId') IS NOT NULL"): a view's new text may leave one out.
QStringList ColumnRegrantText(int version, const QList<ColumnGrant>& grants, const QString& schema, const QString& name,
                              const QMap<QString, QString>& renamed = {}, bool whereColumnIs = false);

QList<ColumnGrant> ReadColumnGrants(TObjectSession& session, int version, const QString& database, const QString& schema,
                                    const QString& name);

} // namespace qv::kept
