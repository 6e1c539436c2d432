#include "objects/synonym_text.h"

#include "services/object_types.h"
#include "services/qvstrings.h"
#include "platform/db/query.h"
#include "tables/define_text.h"

namespace qv::synonym {

namespace {
QString Use(const QString& database) { return DatabaseSwitchLine(database) + QStringLiteral("\r\n"); }
} // namespace

BaseObject SplitBaseName(const QString& stored, const QString& synonymDatabase)
{
    const QStringList parts = db::splitQualifiedName(stored);
    BaseObject b;
    switch (parts.size()) {
    case 2:
        b = {QString(), synonymDatabase, parts.at(0), parts.at(1), QString()};
        break;
    case 3:
        b = {QString(), parts.at(0), parts.at(1), parts.at(2), QString()};
        break;
    case 4:
        b = {parts.at(0), parts.at(1), parts.at(2), parts.at(3), QString()};
        break;
    default:
        b = {QString(), synonymDatabase, QStringLiteral("dbo"), parts.value(0), QString()};
        break;
    }
    return b;
}

QString SynonymQuery(const QString& database)
{
    return Use(database) + QStringLiteral("select schema_name(schema_id), base_object_name from sys.synonyms "
                                          "where object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
}

QString ObjectTypeQuery(const QString& baseDatabase, bool azure)
{
    return Use(baseDatabase) +
           QStringLiteral("select Xtype from sysobjects where id = object_id(quotename(:OWNER) + '.' + quotename(:NAME)) "
                          "union select N'IX' Xtype ") +
           (azure ? QStringLiteral("from sys.indexes c inner join sysobjects a on a.id = c.object_id ")
                  : QStringLiteral("from sysindexes c inner join sysobjects a on a.id = c.id ")) +
           QStringLiteral("where a.id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
}

QStringList TypeItems()
{
    return {QStringLiteral("TABLE"), QStringLiteral("VIEW"), QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION")};
}

BaseObject SynonymFromCatalog(const QStringList& row, const QString& synonymDatabase, const QStringList& typeCodes)
{
    BaseObject base = SplitBaseName(row.value(1), synonymDatabase);
    const QStringList items = TypeItems();
    for (const QString& code : typeCodes) {
        const QString type = XTypeToTypeName(code);
        if (items.contains(type)) {
            base.type = type;
            break;
        }
    }
    return base;
}

QStringList CreateText(const CreateInput& in)
{
    QStringList out;
    if (!in.switchDatabase.trimmed().isEmpty())
        out << DatabaseSwitchLine(in.switchDatabase) << GoLine();
    out << QStringLiteral("CREATE SYNONYM ") + in.schemaPrefix + QuoteTrimmed(in.name)
        << QStringLiteral("FOR ") + in.basePrefix + QuoteTrimmed(in.baseName) << GoLine();
    return out;
}

QStringList DropText(const QString& switchDatabase, const QString& schema, const QString& name)
{
    QStringList out;
    if (!switchDatabase.trimmed().isEmpty())
        out << DatabaseSwitchLine(switchDatabase) << GoLine();
    // The existence test names the synonym bracketed, so "." and "]" in its names hold.
    const QString literal =
        QuoteLiteral(QuoteIdentifier(schema, true) + QLatin1Char('.') + QuoteIdentifier(name, true));
    out << QStringLiteral("IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N") + literal + QStringLiteral("))")
        << QStringLiteral("DROP SYNONYM ") + QuoteTrimmed(schema) + QLatin1Char('.') + QuoteTrimmed(name) << GoLine();
    return out;
}

QString DeleteStatement(const QString& database, const QString& schema, const QString& name)
{
    return Use(database) + QStringLiteral("drop synonym ") + QuoteTrimmed(schema) + QLatin1Char('.') + QuoteTrimmed(name);
}

} // namespace qv::synonym
