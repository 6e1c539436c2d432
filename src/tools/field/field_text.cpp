#include "tools/field/field_text.h"

#include "services/qvstrings.h"
#include "connection/catalog_queries.h"

namespace qv::field {

QString KindList(bool tables, bool views, bool synonyms, int version)
{
    QString kinds;
    if (tables)
        kinds += version >= 10 ? QStringLiteral(", 'U', 'S'") : QStringLiteral(", 'U'");
    if (views)
        kinds += QStringLiteral(",'V'");
    if (synonyms)
        kinds += QStringLiteral(",'SN'");
    return kinds.mid(1);
}

QString TableSql(const QString& database, const QString& kinds, int version, bool azure)
{
    const QString use = catalog::UseText(database);
    if (azure)
        return use + QStringLiteral(" select a.name, a.xtype, null from sysobjects as a where a.xtype in (") + kinds +
               QStringLiteral(") and schema_name(a.uid) = :OWNER collate database_default ");
    return use + QStringLiteral(" select a.name, a.xtype, b.value from sysobjects as a ") +
           (version >= 9 ? QStringLiteral("left outer join sys.extended_properties as b on a.id = b.major_id and "
                                          "b.minor_id = 0 and b.name = N'MS_Description' ")
                         : QStringLiteral("left outer join sysproperties as b on a.id = b.id and b.smallid = 0 and "
                                          "b.name = N'MS_Description' ")) +
           QStringLiteral("where a.xtype in (") + kinds + QStringLiteral(") and ") +
           (version >= 9 ? QStringLiteral("schema_name(a.uid)") : QStringLiteral("user_name(a.uid)")) +
           QStringLiteral(" = :OWNER collate database_default ");
}

QString SynonymSql(const QString& database)
{
    return catalog::UseText(database) +
           QStringLiteral("select schema_name(b.uid), b.name from sys.synonyms a inner join sysobjects b on b.id = "
                          "object_id(a.base_object_name) where schema_name(a.schema_id) = :OWNER collate "
                          "database_default and a.name = :NAME ");
}

QString ColumnSql(const QString& database, int version, bool azure)
{
    QString sql = catalog::UseText(database) +
                  QStringLiteral("select distinct a.COLUMN_NAME, a.DATA_TYPE, a.CHARACTER_OCTET_LENGTH, "
                                 "a.NUMERIC_PRECISION, a.NUMERIC_SCALE, ");
    // The table of a column is named quoted, so that a dot inside a name does not split it.
    const QString objectId = QStringLiteral("object_id(quotename(a.TABLE_SCHEMA) + N'.' + quotename(a.TABLE_NAME))");
    if (azure) {
        sql += QStringLiteral("a.CHARACTER_MAXIMUM_LENGTH , null, a.ORDINAL_POSITION from INFORMATION_SCHEMA.COLUMNS as a ");
    } else {
        sql += QStringLiteral("a.CHARACTER_MAXIMUM_LENGTH , b.value, a.ORDINAL_POSITION from INFORMATION_SCHEMA.COLUMNS as a ");
        sql += version >= 9 ? QStringLiteral("left outer join sys.extended_properties as b on ") + objectId +
                                  QStringLiteral(" = b.major_id and b.minor_id = a.ORDINAL_POSITION and b.class = 1 and "
                                                 "b.name = N'MS_Description' ")
                            : QStringLiteral("left outer join sysproperties as b on ") + objectId +
                                  QStringLiteral(" = b.id and b.smallid = a.ORDINAL_POSITION and b.name = N'MS_Description' ");
    }
    return sql + QStringLiteral("where a.TABLE_SCHEMA = :OENER and a.TABLE_NAME = :NAME order by a.ORDINAL_POSITION");
}

QString KeySql(const QString& database, bool azure)
{
    return catalog::UseText(database) +
           QStringLiteral("select b.COLUMN_NAME  from sysobjects a inner join INFORMATION_SCHEMA.KEY_COLUMN_USAGE b on "
                          "a.name = b.CONSTRAINT_NAME ") +
           (azure ? QStringLiteral("inner join sys.indexes c ") : QStringLiteral("inner join sysindexes c ")) +
           QStringLiteral("on b.CONSTRAINT_NAME  = c.name where a.xtype = N'PK' and TABLE_SCHEMA = :TableSchema and "
                          "TABLE_NAME = :TableName ");
}

QString TypeText(const QString& dataType, const QString& maxLength, const QString& precision, const QString& scale,
                 int version)
{
    const QString t = dataType.toUpper();
    QString size;
    if (t == QLatin1String("CHAR") || t == QLatin1String("NCHAR") || t == QLatin1String("BINARY"))
        size = maxLength;
    else if (t == QLatin1String("VARCHAR") || t == QLatin1String("NVARCHAR") || t == QLatin1String("VARBINARY"))
        size = version > 8 && maxLength.trimmed() == QLatin1String("-1") ? QStringLiteral("max") : maxLength;
    else if (t == QLatin1String("NUMERIC") || t == QLatin1String("DECIMAL"))
        size = precision + QLatin1Char(',') + scale;
    else if (t == QLatin1String("FLOAT") || t == QLatin1String("REAL"))
        size = precision;
    else
        return dataType;
    return dataType + QLatin1Char('(') + size + QLatin1Char(')');
}

QString ColumnReference(const QString& object, const QString& column, const QMap<QString, QString>& aliases)
{
    const QString alias = aliases.value(object);
    return (alias.isEmpty() ? QString() : QuoteIdentifier(alias) + QLatin1Char('.')) + QuoteIdentifier(column);
}

QString SelectText(const QStringList& objects, const QStringList& aliases, const QStringList& columnRefs)
{
    QStringList from;
    for (qsizetype i = 0; i < objects.size(); ++i)
        // The alias bracketed, so that the layout keeps its letter case (an alias is matched by
        // case on a case-sensitive database).
        from << QuoteIdentifier(objects.at(i)) + QLatin1Char(' ') +
                    (aliases.value(i).isEmpty() ? QString() : QuoteIdentifier(aliases.value(i)));
    return QStringLiteral("SELECT ") + (columnRefs.isEmpty() ? QStringLiteral("*") : columnRefs.join(QLatin1Char(','))) +
           QStringLiteral(" FROM ") + from.join(QLatin1Char(','));
}

QString InsertText(const QString& table, const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QuoteIdentifier(c);
    const QString part = quoted.isEmpty() ? QString() : QStringLiteral(" (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("INSERT INTO ") + table + part + QStringLiteral(" VALUES()");
}

QString UpdateText(const QString& table, const QStringList& columns)
{
    QStringList entries;
    for (const QString& c : columns)
        entries << DoubleQuoteName(c) + QStringLiteral("= ");
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET\r\n") + entries.join(QStringLiteral(",\r\n"));
}

QString TargetTable(const QString& schema, const QString& name, const QString& currentSchema)
{
    return (currentSchema != schema ? QuoteIdentifier(schema) + QLatin1Char('.') : QString()) + QuoteIdentifier(name);
}

} // namespace qv::field
