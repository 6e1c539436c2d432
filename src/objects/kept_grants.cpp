/*
 * Carries an object's permissions over a drop as plain rows: ReadGrants runs PermissionQuery and
 * fills a list, and RegrantText later turns that list into statements. The read has to come before
 * the drop, since object_id gives NULL for a missing object and the query then returns no rows.
 */
#include "objects/kept_grants.h"

#include "services/qvstrings.h"
#include "connection/object_session.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"

#include <QRegularExpression>

namespace qv::kept {

QString PermissionQuery(const QString& database)
{
    // The select order (state, permission, grantee) is what ReadGrants reads by position, so
    // change both together.
    return QStringLiteral("use ") + QuoteIdentifier(database.trimmed(), true) +
           QStringLiteral("\r\nselect p.state, p.permission_name, u.name from sys.database_permissions p "
                          "inner join sys.database_principals u on u.principal_id = p.grantee_principal_id "
                          "where p.class = 1 and p.minor_id = 0 "
                          "and p.major_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME)) "
                          "order by u.name, p.permission_name");
}

QStringList RegrantText(const QList<Grant>& grants, const QString& schema, const QString& name)
{
    // The permission goes into the SQL unquoted, so the whole text must match: "VIEW DEFINITION"
    // passes, while a digit, a double blank or punctuation drops that grant.
    static const QRegularExpression plainWords(QStringLiteral("^[A-Z]+( [A-Z]+)*$"));
    const QString object = QStringLiteral(" ON OBJECT::") + QuoteIdentifier(schema.trimmed()) + QLatin1Char('.') +
                           QuoteIdentifier(name.trimmed());
    QStringList out;
    for (const Grant& g : grants) {
        const QString permission = g.permission.trimmed().toUpper();
        if (!plainWords.match(permission).hasMatch())
            continue;
        const QString to = QStringLiteral(" TO ") + QuoteIdentifier(g.grantee);
        const QString state = g.state.trimmed().toUpper();
        // State W with SELECT gives "GRANT SELECT ON OBJECT::… TO … WITH GRANT OPTION"; a state
        // other than G, W or D adds nothing.
        if (state == QLatin1String("G"))
            out << QStringLiteral("GRANT ") + permission + object + to;
        else if (state == QLatin1String("W"))
            out << QStringLiteral("GRANT ") + permission + object + to + QStringLiteral(" WITH GRANT OPTION");
        else if (state == QLatin1String("D"))
            out << QStringLiteral("DENY ") + permission + object + to;
    }
    // Tested on the output, not on grants, so a list whose entries were all skipped leaves no lone
    // "go".
    if (!out.isEmpty())
        out << QStringLiteral("go");
    return out;
}

QList<Grant> ReadGrants(TObjectSession& session, const QString& database, const QString& schema, const QString& name)
{
    QList<Grant> out;
    // Same order as :OWNER and :NAME in the query.
    const QStringList params{schema.trimmed(), name.trimmed()};
    db::ForEachRow(&session, PermissionQuery(database), params, [&out](const db::DataSet& grant) {
        const QList<db::Field*>& f = grant.Fields();
        out << Grant{f.at(0)->AsString(), f.at(1)->AsString(), f.at(2)->AsString()};
    });
    return out;
}

} // namespace qv::kept
