/*
 * Builds the text needed to drop a database principal and create it again without losing what
 * hangs on it: catalog queries, a refusal message, and the T-SQL to run before the drop and after
 * the create. PermissionsFromCatalog turns the rows of PermissionQuery into the permissions of a
 * DatabaseKeep, which RecreateRefusal, BeforeDrop and AfterCreate read. RecreateRefusal has to be
 * asked first: the other two write ALTER ROLE … MEMBER without looking at the server version, and
 * AfterCreate passes over permissions it has no statement for. BeforeDrop uses the old name,
 * AfterCreate the new one.
 */
#include "objects/principal_keep.h"

#include "objects/principal_script.h"
#include "connection/source_text.h"
#include "services/qvstrings.h"

namespace qv::keep {

using principal::NameRule;

QString MemberOfQuery(int dbVer)
{
    // Below 9 (before SQL Server 2005) there are no sys.database_* views, so sysmembers is read
    // and its ids are turned into names. Both forms give one column of names in name order.
    if (dbVer < 9)
        return QStringLiteral("select user_name(groupuid) from sysmembers where memberuid = user_id(:NAME) order by 1");
    return QStringLiteral("select r.name from sys.database_role_members rm "
                          "inner join sys.database_principals r on r.principal_id = rm.role_principal_id "
                          "inner join sys.database_principals m on m.principal_id = rm.member_principal_id "
                          "where m.name = :NAME order by r.name");
}

// The mirror of MemberOfQuery: same joins, with the filtered and the returned side swapped. A
// change to one usually belongs in the other.
QString MembersQuery(int dbVer)
{
    if (dbVer < 9)
        return QStringLiteral("select user_name(memberuid) from sysmembers where groupuid = user_id(:NAME) order by 1");
    return QStringLiteral("select m.name from sys.database_role_members rm "
                          "inner join sys.database_principals r on r.principal_id = rm.role_principal_id "
                          "inner join sys.database_principals m on m.principal_id = rm.member_principal_id "
                          "where r.name = :NAME order by m.name");
}

QString PermissionQuery()
{
    // The column order is a contract with PermissionsFromCatalog, which reads by index 0 to 7.
    // Each left join also tests p.class, because major_id is an id of a different kind in each
    // class and could otherwise hit an unrelated row. The joins are outer so that a class without
    // a name lookup still returns its row; RecreateRefusal needs it to refuse.
    return QStringLiteral(
        "select p.state, p.permission_name, p.class, "
        "case p.class when 1 then schema_name(o.schema_id) when 6 then schema_name(t.schema_id) end, "
        "case p.class when 1 then o.name when 3 then schema_name(p.major_id) when 4 then pr.name when 6 then t.name end, "
        "case when p.class = 1 and p.minor_id <> 0 then col_name(p.major_id, p.minor_id) end, "
        "g.name, case p.class when 4 then pr.type end "
        "from sys.database_permissions p "
        "inner join sys.database_principals g on g.principal_id = p.grantee_principal_id "
        "left outer join sys.objects o on p.class = 1 and o.object_id = p.major_id "
        "left outer join sys.database_principals pr on p.class = 4 and pr.principal_id = p.major_id "
        "left outer join sys.types t on p.class = 6 and t.user_type_id = p.major_id "
        "where g.name = :NAME or (p.class = 4 and pr.name = :NAME) "
        "order by p.class, p.permission_name, g.name");
}

QString OtherGrantorQuery()
{
    // GrantorLimitText reads these columns by index: grantor, permission, grantee, connection's
    // user. The state filter lists the same three letters that KeptState accepts, so only
    // permissions that would be written back are asked about.
    return QStringLiteral(
        "select gr.name, p.permission_name, g.name, user_name() from sys.database_permissions p "
        "inner join sys.database_principals g on g.principal_id = p.grantee_principal_id "
        "inner join sys.database_principals gr on gr.principal_id = p.grantor_principal_id "
        "left outer join sys.database_principals pr on p.class = 4 and pr.principal_id = p.major_id "
        "where (g.name = :NAME or (p.class = 4 and pr.name = :NAME)) and p.grantor_principal_id <> database_principal_id() "
        "and p.state in ('G', 'W', 'D') and not (p.class = 0 and p.permission_name = 'CONNECT') "
        "order by gr.name, p.permission_name, g.name");
}

QString GrantorLimitText(const QList<QStringList>& rows, const QString& kind)
{
    QStringList lines;
    QString current;
    for (const QStringList& row : rows) {
        // A row without a grantor has nothing to report and must not set the current user either.
        if (row.value(0).trimmed().isEmpty())
            continue;
        current = row.value(3); // as the server names it: " lg" is another user than lg
        // The three-argument arg() fills all places in one pass, so a name that itself contains %2
        // is not expanded.
        lines << QStringLiteral("・%1 の %2（許可者 %3）")
                     .arg(QuoteTrimmed(row.value(2)), row.value(1).trimmed().toUpper(), QuoteTrimmed(row.value(0)));
    }
    // The line leaves out the securable, so one permission granted on five tables by the same
    // grantor to the same grantee gives five equal lines, of which one stays.
    lines.removeDuplicates();
    if (lines.isEmpty())
        return QString();
    return QStringLiteral("次の権限の許可者（GRANT … AS）は作成し直すと引き継がれず、現在の%1（%2）が許可者になります。\r\n")
               .arg(kind, QuoteTrimmed(current)) +
           lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n処理を続行しますか？");
}

// The single test of which states are written back; PermissionsFromCatalog drops a row for which
// this returns "".
QString KeptState(const QStringList& row)
{
    const QString state = row.value(0).trimmed().toUpper();
    return state == QLatin1String("G") || state == QLatin1String("W") || state == QLatin1String("D") ? state : QString();
}

QList<DatabasePermission> PermissionsFromCatalog(const QList<QStringList>& rows)
{
    QList<DatabasePermission> out;
    for (const QStringList& row : rows) {
        // A state such as "R" (revoked) has no GRANT or DENY to go with it and is left out here,
        // so neither the refusal nor the statements see it.
        const QString state = KeptState(row);
        if (state.isEmpty())
            continue;
        // The names as the catalog gives them: " t" is not "t".
        out << DatabasePermission{state,           row.value(1).trimmed().toUpper(), row.value(2).trimmed().toInt(),
                                  TypedName(row.value(3)), TypedName(row.value(4)), TypedName(row.value(5)),
                                  TypedName(row.value(6)), row.value(7).trimmed().toUpper()};
    }
    return out;
}

QString OwnedSchemaQuery()
{
    return QStringLiteral("select s.name from sys.schemas s inner join sys.database_principals p on p.principal_id = s.principal_id "
                          "where p.name = :NAME order by s.name");
}

// Only a count is read, because permissions of these servers are not written back: any number
// above 0 makes RecreateRefusal refuse.
QString LegacyPermissionCountQuery() { return QStringLiteral("select count(*) from sysprotects where uid = user_id(:NAME)"); }

// Decides for two callers at once: RecreateRefusal reports the classes outside this list and
// AfterCreate skips them. A class added here also needs a case in Securable and its name lookup in
// PermissionQuery.
bool Writable(int securableClass)
{
    return securableClass == 0 || securableClass == 1 || securableClass == 3 || securableClass == 4 || securableClass == 6;
}

namespace {
// Maps the loaded name to the new one and leaves other names as they are. With principal bob and
// recreatedAs rob, "bob" gives "rob" and "amy" stays "amy"; without a recreatedAs nothing changes.
QString Renamed(const QString& name, const DatabaseKeep& keep, const NameRule& names)
{
    return names.Same(name, keep.principal) && !keep.recreatedAs.isEmpty() ? keep.recreatedAs : name;
}

QString NewName(const DatabaseKeep& keep) { return keep.recreatedAs.isEmpty() ? keep.principal : keep.recreatedAs; }

QString Securable(const DatabasePermission& p, const QString& principal, const QString& loaded, const NameRule& names)
{
    // Only in class 4 is the securable a principal. A table that happens to be called like the
    // principal must keep its name.
    const QString name = p.securableClass == 4 && names.Same(p.securable, loaded) ? principal : p.securable;
    switch (p.securableClass) {
    case 1:
        return QStringLiteral(" ON OBJECT::") + QuoteTrimmed(p.schema) + u'.' + QuoteTrimmed(name) +
               (p.column.isEmpty() ? QString() : QStringLiteral(" (") + QuoteTrimmed(p.column) + u')');
    case 3: return QStringLiteral(" ON SCHEMA::") + QuoteTrimmed(name);
    case 4:
        return (p.onType == QLatin1String("R")   ? QStringLiteral(" ON ROLE::")
                : p.onType == QLatin1String("A") ? QStringLiteral(" ON APPLICATION ROLE::")
                                                 : QStringLiteral(" ON USER::")) +
               QuoteTrimmed(name);
    case 6: return QStringLiteral(" ON TYPE::") + QuoteTrimmed(p.schema) + u'.' + QuoteTrimmed(name);
    // For class 0 the missing ON clause is right: the permission is on the database. Another class
    // ending up here would turn into a database-wide permission, so callers must test Writable
    // first.
    default: return {};
    }
}

// CREATE USER gives the new user CONNECT.
bool GivenByCreate(const DatabasePermission& p, const DatabaseKeep& keep, const NameRule& names)
{
    // Only the plain grant is left to CREATE USER. A denied CONNECT, or one with grant option, has
    // another state and is still written back.
    return !keep.role && p.state == QLatin1String("G") && p.securableClass == 0 && p.permission == QLatin1String("CONNECT") &&
           names.Same(p.grantee, keep.principal);
}
} // namespace

// Puts the parts together in T-SQL order. State W, SELECT, class 1 on dbo.orders, column id,
// grantee bob recreated as rob gives, apart from quoting: GRANT SELECT ON OBJECT::dbo.orders (id)
// TO rob WITH GRANT OPTION.
QString PermissionStatement(const DatabasePermission& p, const QString& principal, const QString& loaded, const NameRule& names)
{
    const QString grantee = names.Same(p.grantee, loaded) ? principal : p.grantee;
    QString line = (p.state == QLatin1String("D") ? QStringLiteral("DENY ") : QStringLiteral("GRANT ")) + p.permission +
                   Securable(p, principal, loaded, names) + QStringLiteral(" TO ") + QuoteTrimmed(grantee);
    if (p.state == QLatin1String("W"))
        line += QStringLiteral(" WITH GRANT OPTION");
    return line;
}

// Gathers every reason instead of stopping at the first, so the user can deal with all of them in
// one go.
QString RecreateRefusal(const DatabaseKeep& keep)
{
    QStringList why;
    if (!keep.ownedSchemas.isEmpty())
        why << QStringLiteral("・スキーマ（%1）を所有しています。所有者を移すとスキーマの権限が失われます。")
                   .arg(keep.ownedSchemas.join(QStringLiteral(", ")));
    // From 11 (SQL Server 2012) on, ALTER ROLE … ADD MEMBER can put memberships back inside the
    // transaction, so they are no obstacle there.
    if (keep.dbVer < 11) {
        if (!keep.members.isEmpty())
            why << QStringLiteral("・メンバー（%1）がいます。").arg(keep.members.join(QStringLiteral(", ")));
        if (!keep.memberOf.isEmpty())
            why << QStringLiteral("・ロール（%1）のメンバーです。").arg(keep.memberOf.join(QStringLiteral(", ")));
        if (!keep.members.isEmpty() || !keep.memberOf.isEmpty())
            why << QStringLiteral("　SQL Server 2012 より前のサーバーでは、ロールのメンバーをトランザクション内で戻すことができません。");
    }
    if (keep.legacyPermissions > 0)
        why << QStringLiteral("・権限が %1 件あります。SQL Server 2005 より前のサーバーでは作成し直した後に戻すことができません。")
                   .arg(keep.legacyPermissions);
    QStringList classes;
    // One unwritable permission is enough to refuse. EXECUTE on class 10 is listed as "EXECUTE
    // (class 10)".
    for (const DatabasePermission& p : keep.permissions)
        if (!Writable(p.securableClass))
            classes << QStringLiteral("%1 (class %2)").arg(p.permission, QString::number(p.securableClass));
    if (!classes.isEmpty())
        why << QStringLiteral("・作成し直した後に戻せない権限があります: %1").arg(classes.join(QStringLiteral(", ")));
    if (!keep.procedures.isEmpty()) {
        why << QStringLiteral("・次のシステムストアドプロシージャはトランザクション内で実行できません: %1")
                   .arg(keep.procedures.join(QStringLiteral(", ")));
        if (keep.dbVer >= 11)
            why << QStringLiteral("　ロールのメンバーは ALTER ROLE … ADD MEMBER / DROP MEMBER、ユーザーは CREATE USER / DROP USER "
                                  "で書いて下さい。");
        else if (keep.dbVer >= 9)
            why << QStringLiteral("　ユーザーは CREATE USER / DROP USER、ロールは CREATE ROLE / DROP ROLE で書いて下さい。"
                                  "SQL Server 2012 より前のサーバーにはメンバーを変更する文がありません。");
        else
            why << QStringLiteral("　SQL Server 2005 より前のサーバーでは、ユーザーとロールを作成・削除する文がありません。");
    }
    if (why.isEmpty())
        return {};
    return QStringLiteral("%1 を削除して作成し直すことはできません。\r\n").arg(QuoteTrimmed(keep.principal)) + why.join(QStringLiteral("\r\n"));
}

// Runs while the old principal still exists, hence keep.principal and not the new name. Roles the
// principal belongs to need no step, as the drop itself ends those memberships.
QStringList BeforeDrop(const DatabaseKeep& keep)
{
    QStringList out;
    if (keep.role)
        for (const QString& m : keep.members)
            out << QStringLiteral("ALTER ROLE ") + QuoteTrimmed(keep.principal) + QStringLiteral(" DROP MEMBER ") + QuoteTrimmed(m);
    return out;
}

QStringList AfterCreate(const DatabaseKeep& keep, const QStringList& script, const QStringList& loaded, const NameRule& names)
{
    const QString name = NewName(keep);
    // The go line keeps the last statement of the script and the first of the loaded text in
    // separate batches.
    const QStringList stated = script + QStringList{QStringLiteral("go")} + loaded;
    const QList<principal::Membership> memberships = principal::MembershipsStated(stated);
    const auto membershipStated = [&](const QString& role, const QString& member) {
        // Each name is compared as written and after renaming. If bob becomes rob, a loaded "ALTER
        // ROLE sales ADD MEMBER bob" therefore counts as a statement about rob. Server role
        // memberships never match a database role of the same name.
        for (const principal::Membership& m : memberships)
            if (!m.server && (names.Same(m.role, role) || names.Same(Renamed(m.role, keep, names), role)) &&
                (names.Same(m.member, member) || names.Same(Renamed(m.member, keep, names), member)))
                return true;
        return false;
    };
    QStringList out;
    for (const QString& r : keep.memberOf)
        if (!membershipStated(r, name))
            out << QStringLiteral("ALTER ROLE ") + QuoteTrimmed(r) + QStringLiteral(" ADD MEMBER ") + QuoteTrimmed(name);
    if (keep.role)
        for (const QString& m : keep.members)
            if (!membershipStated(name, m))
                out << QStringLiteral("ALTER ROLE ") + QuoteTrimmed(name) + QStringLiteral(" ADD MEMBER ") + QuoteTrimmed(m);
    const QList<principal::PermissionStatement> permissions = principal::PermissionsStated(stated);
    for (const DatabasePermission& p : keep.permissions) {
        // CONNECT already came with the CREATE USER, and unwritable classes were reported by
        // RecreateRefusal.
        if (GivenByCreate(p, keep, names) || !Writable(p.securableClass))
            continue;
        const QString grantee = Renamed(p.grantee, keep, names);
        const QString securable = p.securableClass == 4 ? Renamed(p.securable, keep, names) : p.securable;
        bool said = false;
        for (const principal::PermissionStatement& st : permissions) {
            bool named = false;
            for (const QString& who : st.principals)
                named = named || names.Same(who, grantee) || names.Same(Renamed(who, keep, names), grantee);
            // A permission on the database itself is matched by a statement without an ON clause.
            const bool on = p.securableClass == 0 ? st.securable.isEmpty()
                                                  : names.Same(st.securable, securable) || names.Same(Renamed(st.securable, keep, names), securable);
            // The verb is not compared: a DENY or REVOKE of the same permission in the script also
            // counts, so a kept GRANT does not undo what the script decided.
            said = said || (named && on && st.permissions.contains(p.permission));
        }
        if (!said)
            out << PermissionStatement(p, name, keep.principal, names);
    }
    // Comes last because the properties are attached to the new principal; it is given the script
    // alone, without the loaded text.
    out << source::PropertyStatements(keep.dbVer, {source::Holder::Principal, QString(), QString(), name}, keep.properties, script);
    return out;
}

} // namespace qv::keep
