#include "connection/kept_grants.h"

#include "services/qvstrings.h"
#include "connection/object_session.h"
#include "connection/source_text.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"

#include <QRegularExpression>

#include <algorithm>

namespace qv::kept {

QString PermissionQuery(const QString& database)
{
    return QStringLiteral("use ") + QuoteIdentifier(database, true) +
           QStringLiteral("\r\nselect p.state, p.permission_name, u.name from sys.database_permissions p "
                          "inner join sys.database_principals u on u.principal_id = p.grantee_principal_id "
                          "where p.class = 1 and p.minor_id = 0 "
                          "and p.major_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME)) "
                          "order by u.name, p.permission_name");
}

namespace {

bool PlainWords(const QString& permission)
{
    static const QRegularExpression plainWords(QStringLiteral("^[A-Z]+( [A-Z]+)*$"));
    return plainWords.match(permission).hasMatch();
}

// "GRANT p", "GRANT p … WITH GRANT OPTION" or "DENY p" around `on` and the grantee; "" for a
// state that is neither.
QString StateStatement(const QString& state, const QString& permission, const QString& on, const QString& grantee)
{
    const QString s = state.trimmed().toUpper();
    const QString to = QStringLiteral(" TO ") + QuoteIdentifier(grantee);
    if (s == QLatin1String("G"))
        return QStringLiteral("GRANT ") + permission + on + to;
    if (s == QLatin1String("W"))
        return QStringLiteral("GRANT ") + permission + on + to + QStringLiteral(" WITH GRANT OPTION");
    if (s == QLatin1String("D"))
        return QStringLiteral("DENY ") + permission + on + to;
    return {};
}

} // namespace

QStringList RegrantText(const QList<Grant>& grants, const QString& schema, const QString& name)
{
    const QString object = QStringLiteral(" ON OBJECT::") + QuoteIdentifier(schema) + QLatin1Char('.') +
                           QuoteIdentifier(name);
    QStringList out;
    for (const Grant& g : grants) {
        const QString permission = g.permission.trimmed().toUpper();
        if (!PlainWords(permission))
            continue;
        const QString statement = StateStatement(g.state, permission, object, g.grantee);
        if (!statement.isEmpty())
            out << statement;
    }
    if (!out.isEmpty())
        out << QStringLiteral("go");
    return out;
}

QList<Grant> ReadGrants(TObjectSession& session, const QString& database, const QString& schema, const QString& name)
{
    QList<Grant> out;
    const QStringList params{schema, name};
    db::ForEachRow(&session, PermissionQuery(database), params, [&out](const db::DataSet& grant) {
        const QList<db::Field*>& f = grant.Fields();
        out << Grant{f.at(0)->AsString(), f.at(1)->AsString(), f.at(2)->AsString()};
    });
    return out;
}

QString OwnerQuery(const QString& database)
{
    return QStringLiteral("use ") + QuoteIdentifier(database, true) +
           QStringLiteral("\r\nselect user_name(o.principal_id) from sys.objects o "
                          "where o.object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME)) "
                          "and o.principal_id is not null");
}

QStringList OwnerText(const QString& owner, const QString& schema, const QString& name)
{
    if (owner.isEmpty())
        return {};
    return {source::OwnerStatement(schema, name, owner), QStringLiteral("go")};
}

QString ReadOwner(TObjectSession& session, int version, const QString& database, const QString& schema,
                  const QString& name)
{
    if (version < 9)
        return QString();
    QString owner;
    db::ForEachRow(&session, OwnerQuery(database), {schema, name},
                   [&owner](const db::DataSet& row) { owner = row.Fields().at(0)->AsString(); });
    return owner;
}

QString ColumnPermissionQuery(int version, const QString& database)
{
    const QString object = QStringLiteral("object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
    QString sql;
    if (version < 9)
        sql = QStringLiteral("select case p.protecttype when 204 then 'W' when 205 then 'G' when 206 then 'D' end, "
                             "case p.action when 26 then 'REFERENCES' when 193 then 'SELECT' when 197 then 'UPDATE' end, "
                             "user_name(p.uid), c.name, convert(tinyint, substring(p.columns, 1, 1)) & 1 "
                             "from sysprotects p inner join syscolumns c on c.id = p.id "
                             "where p.id = %1 and p.action in (26, 193, 197) and p.columns is not null "
                             "and convert(tinyint, substring(p.columns, c.colid / 8 + 1, 1)) & power(2, c.colid % 8) <> 0 "
                             "order by user_name(p.uid), p.action, p.protecttype, c.colid")
                  .arg(object);
    else
        sql = QStringLiteral("select p.state, p.permission_name, u.name, c.name from sys.database_permissions p "
                             "inner join sys.database_principals u on u.principal_id = p.grantee_principal_id "
                             "inner join sys.columns c on c.object_id = p.major_id and c.column_id = p.minor_id "
                             "where p.class = 1 and p.minor_id <> 0 and p.major_id = %1 "
                             "order by u.name, p.permission_name, p.state, c.column_id")
                  .arg(object);
    return QStringLiteral("use ") + QuoteIdentifier(database, true) + QStringLiteral("\r\n") + sql;
}

QStringList ColumnRegrantText(int version, const QList<ColumnGrant>& grants, const QString& schema, const QString& name,
                              const QMap<QString, QString>& renamed, bool whereColumnIs)
{
    const QString object = (version >= 9 ? QStringLiteral(" ON OBJECT::") : QStringLiteral(" ON ")) +
                           QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(name);
    // One statement per state, permission and grantee, its columns in the order read; the columns
    // left out of a permission on all columns first, taken back from the grant or denial on the
    // object that the object's own permissions wrote just before.
    struct Group {
        bool leftOut;
        QString state, permission, grantee;
        QStringList columns;
    };
    QList<Group> groups;
    for (const bool leftOut : {true, false})
        for (const ColumnGrant& g : grants) {
            const QString permission = g.permission.trimmed().toUpper();
            const QString column = renamed.value(g.column, g.column);
            if (g.leftOut != leftOut || !PlainWords(permission) || column.isEmpty())
                continue;
            const QString state = g.state.trimmed().toUpper();
            auto it = whereColumnIs ? groups.end() : std::find_if(groups.begin(), groups.end(), [&](const Group& k) {
                return k.leftOut == leftOut && k.state == state && k.permission == permission && k.grantee == g.grantee;
            });
            if (it == groups.end())
                it = groups.insert(groups.end(), Group{leftOut, state, permission, g.grantee, {}});
            it->columns << column;
        }
    QStringList out;
    for (const Group& k : groups) {
        QStringList quoted;
        for (const QString& c : k.columns)
            quoted << QuoteIdentifier(c);
        const QString permission = k.permission + QStringLiteral(" (") + quoted.join(QStringLiteral(", ")) + u')';
        QString statement;
        if (!k.leftOut)
            statement = StateStatement(k.state, permission, object, k.grantee);
        else if (!StateStatement(k.state, permission, object, k.grantee).isEmpty())
            // A grant WITH GRANT OPTION is taken back from a column only with CASCADE.
            statement = QStringLiteral("REVOKE ") + permission + object + QStringLiteral(" FROM ") + QuoteIdentifier(k.grantee) +
                        (k.state == QLatin1String("W") ? QStringLiteral(" CASCADE") : QString());
        if (statement.isEmpty())
            continue;
        if (whereColumnIs)
            out << QStringLiteral("IF COLUMNPROPERTY(OBJECT_ID(%1), %2, 'ColumnId') IS NOT NULL")
                       .arg(QuoteNLiteral(QuoteIdentifier(schema, true) + QLatin1Char('.') +
                                          QuoteIdentifier(name, true)),
                            QuoteNLiteral(k.columns.first()));
        out << statement;
    }
    if (!out.isEmpty())
        out << QStringLiteral("go");
    return out;
}

QList<ColumnGrant> ReadColumnGrants(TObjectSession& session, int version, const QString& database, const QString& schema,
                                    const QString& name)
{
    QList<ColumnGrant> out;
    db::ForEachRow(&session, ColumnPermissionQuery(version, database), {schema, name},
                   [&out](const db::DataSet& grant) {
                       const QList<db::Field*>& f = grant.Fields();
                       out << ColumnGrant{f.at(0)->AsString(), f.at(1)->AsString(), f.at(2)->AsString(), f.at(3)->AsString(),
                                          f.size() > 4 && f.at(4)->AsInteger() == 1};
                   });
    return out;
}

} // namespace qv::kept
