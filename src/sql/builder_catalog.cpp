/*
 * Answers the query builder's questions about tables, keys, columns and synonyms by running short
 * catalog queries on one SQL Server connection. Answers about an object are remembered under a key
 * of kind, database, schema and name: single columns through objectColumn, a table's whole catalog
 * through TableCatalog. The outermost BeginSync empties these stores together with the server
 * version and default schema, and the answers then stay valid past EndSync until the next
 * outermost BeginSync. A failed version or schema query falls back to a fixed value, while errors
 * of the other queries reach the caller.
 */
#include "sql/builder_catalog.h"

#include "platform/db/connection.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "services/qvstrings.h"

namespace qv {

// The connection is borrowed and not deleted here. It may be null: look-ups then give empty
// answers, DBVer gives 99 and DefSchema gives "dbo".
TqvConnectionCatalog::TqvConnectionCatalog(db::Connection* connection, QString database, QString userName, bool isAzure)
    : m_connection(connection), m_database(std::move(database)), m_userName(std::move(userName)), m_isAzure(isAzure)
{
}

void TqvConnectionCatalog::BeginSync()
{
    // Synchronisations may nest. Only the step from 0 to 1 clears the answers; an inner call, from
    // 1 to 2, must leave them for the outer one that is still using them.
    if (m_depth++ == 0) {
        m_version.reset();
        m_defSchema.reset();
        m_cache.clear();
        m_tables.clear();
    }
}

void TqvConnectionCatalog::EndSync()
{
    // The first test keeps a surplus call from taking the depth below 0, after which the next
    // BeginSync would no longer see 0 and would keep old answers.
    if (m_depth > 0 && --m_depth == 0) {
        // Answers stay until the next synchronisation starts: drawing between two
        // synchronisations asks nothing new.
    }
}

// Runs one query and returns its first field from each row. The two lists run in parallel, so
// values needs an entry for every name in paramNames. An error in Open is left to the caller.
QStringList TqvConnectionCatalog::firstColumn(const QString& sql, const QStringList& paramNames, const QStringList& values)
{
    if (!m_connection)
        return {};
    db::Query q;
    q.SetConnection(m_connection);
    q.SetKeepsSessionDatabase(true); // the builder's own catalog reads
    q.SQL().SetText(sql);
    for (int i = 0; i < paramNames.size(); ++i)
        q.ParamByName(paramNames[i]).SetAsString(values[i]);
    q.Open();
    QStringList out;
    db::ForEachRow(&q, [&out](const db::DataSet& row) {
        if (row.FieldCount() > 0)
            out << row.Fields().at(0)->AsString();
    });
    return out;
}

int TqvConnectionCatalog::DBVer()
{
    if (!m_version) {
        int v = 99;
        try {
            const QStringList rows = firstColumn("select SERVERPROPERTY('productversion')", {}, {});
            bool ok = false;
            // Only the part before the first dot counts: "15.0.2000.5" gives 15. With no row the
            // text is empty, the conversion fails and 99 stays.
            const int n = rows.value(0).section('.', 0, 0).toInt(&ok);
            if (ok)
                v = n;
        } catch (const std::exception& e) {
            // Without the version the builder takes the newest catalog; its next look-up shows the failure.
            DropError("builder server version", e);
        }
        // The fallback is remembered like a real answer, so a server that refuses the question is
        // asked once per synchronisation and not at each call.
        m_version = v;
    }
    return *m_version;
}

QString TqvConnectionCatalog::DefSchema()
{
    if (!m_defSchema) {
        QString s = "dbo";
        try {
            // Servers before version 9 have no sys.database_principals, so the user's name stands
            // for the schema there. An unknown version counts as 99 and takes the other branch.
            if (DBVer() < 9) {
                s = m_userName;
            } else {
                const QStringList rows = firstColumn(
                    "select default_schema_name from sys.database_principals where name = user_name()", {}, {});
                if (!rows.isEmpty())
                    s = rows.first();
            }
        } catch (const std::exception& e) {
            // Names are then qualified with "dbo", the default schema of every database.
            DropError("builder default schema", e);
            s = "dbo";
        }
        m_defSchema = s;
    }
    return *m_defSchema;
}

QStringList TqvConnectionCatalog::QueryColumns(const QString& query)
{
    if (!m_connection)
        return {};
    db::Query q;
    q.SetConnection(m_connection);
    q.SetKeepsSessionDatabase(true); // the builder's own catalog reads
    q.SetParamCreate(false);
    q.SQL().SetText(query);
    // The query is really executed, though only its result columns are wanted and no row is read.
    // Nothing is remembered, so each call runs it again.
    q.Open();
    QStringList out;
    for (auto* f : q.Fields())
        out << f->DisplayName();
    q.Close();
    return out;
}

namespace {
// The catalog views and object_id look in the current database, so this line has to precede the
// query in the same text.
QString useLine(const QString& database)
{
    return "Use " + QuoteForced(database) + " \n";
}
// The names as the catalog reads them: "T" and "t" (or " t" and "t") are two objects on a server
// whose names compare by letter case, and each has its own answer.
QString cacheKey(const char* kind, const QString& d, const QString& s, const QString& n)
{
    // The separator keeps the parts apart: without it schema "a" with table "bc" and schema "ab"
    // with table "c" would share a key. The kind in front separates the keys of a table from its
    // columns.
    return QString::fromLatin1(kind) + '\x1f' + d + '\x1f' + s + '\x1f' + n;
}
} // namespace

QString BuilderTableSql(const QString& database, const QString& schema, const QString& name, bool withSynonym,
                        bool isAzure)
{
    const QString owner = QuoteNLiteral(schema), object = QuoteNLiteral(name);
    // Each part quoted: a schema or table name may hold "." or "]".
    const QString id = "object_id(quotename(" + owner + ") + '.' + quotename(" + object + "))";
    QString sql = useLine(database);
    if (withSynonym)
        sql += "select 1 as kind, 0 as colid, base_object_name collate database_default as name from sys.synonyms "
               "where object_id = " + id + "\nunion all\n";
    // In a union the first select names the result columns. With the synonym part in front the
    // names are already given, without it this select has to give them.
    sql += withSynonym ? QStringLiteral("select 2, 0, ") : QStringLiteral("select 2 as kind, 0 as colid, ");
    // The parts of the union take names from different catalog views. Bringing each to the
    // database's collation keeps them from conflicting when they are combined.
    sql += "b.COLUMN_NAME collate database_default";
    if (!withSynonym)
        sql += " as name";
    sql += " from sysobjects a inner join INFORMATION_SCHEMA.KEY_COLUMN_USAGE b on a.name = b.CONSTRAINT_NAME ";
    sql += isAzure ? QStringLiteral("inner join sys.indexes c") : QStringLiteral("inner join sysindexes c");
    sql += " on b.CONSTRAINT_NAME = c.name where a.xtype = N'PK' and TABLE_SCHEMA = " + owner +
           " and TABLE_NAME = " + object + "\nunion all\n";
    // Sorting by kind and then colid puts the synonym first, then keys, then columns in table
    // order. For a table (id, name) with key id the rows are (2, 0, id), (3, 1, id), (3, 2, name).
    sql += "select 3, colid, name collate database_default from syscolumns where id = " + id + "\norder by 1, 2";
    return sql;
}

TqvTableCatalog TqvConnectionCatalog::TableCatalog(const QString& database, const QString& schema,
                                                   const QString& name, bool withSynonym)
{
    // The batch with the synonym part can give a different answer for the same name, so it has a
    // key of its own.
    const QString key = cacheKey(withSynonym ? "tab+" : "tab", database, schema, name);
    auto it = m_tables.constFind(key);
    if (it != m_tables.constEnd())
        return *it;
    TqvTableCatalog answer;
    if (m_connection) {
        db::Query q;
        q.SetConnection(m_connection);
        q.SetKeepsSessionDatabase(true); // the builder's own catalog reads
        q.SetParamCreate(false);
        q.SQL().SetText(BuilderTableSql(database, schema, name, withSynonym, m_isAzure));
        q.Open();
        // Field 1, the colid, serves only the sorting on the server; the lists simply keep the
        // order in which the rows arrive.
        db::ForEachRow(&q, [&answer](const db::DataSet& row) {
            const int kind = row.Fields().at(0)->AsInteger();
            const QString value = row.Fields().at(2)->AsString();
            if (kind == 1 && answer.SynonymBase.isEmpty())
                answer.SynonymBase = value;
            else if (kind == 2)
                answer.Keys << value;
            else if (kind == 3)
                answer.Columns << value;
        });
    }
    // Reached only if the query did not throw, so a failed look-up is tried again at the next
    // call. An empty answer, as for an unknown table, is kept like any other.
    m_tables.insert(key, answer);
    return answer;
}

// The first column of `sql` (after the database's use line) with the schema and name as its two
// parameters, read once per object and kind until the next synchronisation.
QStringList TqvConnectionCatalog::objectColumn(const char* kind, const QString& database, const QString& schema,
                                               const QString& name, const QString& sql, const QStringList& paramNames)
{
    const QString key = cacheKey(kind, database, schema, name);
    auto it = m_cache.constFind(key);
    // The query runs before the insert, so an exception leaves no entry behind. paramNames must
    // name the schema first and the table second, matching the values passed here.
    if (it == m_cache.constEnd())
        it = m_cache.insert(key, firstColumn(useLine(database) + sql, paramNames, {schema, name}));
    return *it;
}

QString TqvConnectionCatalog::SynonymBase(const QString& database, const QString& schema, const QString& name)
{
    return objectColumn("syn", database, schema, name,
                        "select base_object_name from sys.synonyms where object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))",
                        {"OWNER", "NAME"})
        .value(0);
}

QStringList TqvConnectionCatalog::KeyColumns(const QString& database, const QString& schema, const QString& name)
{
    const QString sql =
        m_isAzure ? QStringLiteral("select b.COLUMN_NAME  from sysobjects a              inner join INFORMATION_SCHEMA.KEY_COLUMN_USAGE b     on a.name = b.CONSTRAINT_NAME                        inner join sys.indexes c                             on b.CONSTRAINT_NAME  = c.name                       where a.xtype = N'PK' and TABLE_SCHEMA = :OWNER and TABLE_NAME = :TABLE ")
                  : QStringLiteral("select b.COLUMN_NAME  from sysobjects a              inner join INFORMATION_SCHEMA.KEY_COLUMN_USAGE b     on a.name = b.CONSTRAINT_NAME                        inner join sysindexes c                              on b.CONSTRAINT_NAME  = c.name                       where a.xtype = N'PK' and TABLE_SCHEMA = :OWNER and TABLE_NAME = :TABLE ");
    // The parameter names must be those in the text above, which uses :TABLE where the other
    // queries use :NAME.
    return objectColumn("key", database, schema, name, sql, {"OWNER", "TABLE"});
}

QStringList TqvConnectionCatalog::Columns(const QString& database, const QString& schema, const QString& name)
{
    // For an unknown object object_id yields null, which equals no id, so the result is an empty
    // list and not an error.
    return objectColumn("col", database, schema, name,
                        "select name from syscolumns where id = object_id(quotename(:OWNER) + '.' + quotename(:NAME)) ORDER BY colid",
                        {"OWNER", "NAME"});
}

} // namespace qv
