/*
 * Builds the catalog statement that lists one side's objects and pairs two such lists into result
 * rows. ObjectListSql picks the SQL dialect from the server kind and joins one select per wanted
 * kind; the selects must yield the same four columns in the same order, because KeyFromCatalog
 * reads them by position. Pair matches the keys, gets the scripts through its hooks and hands out
 * each row the same way. KeyFromCatalog must be given the answer SchemasDiffer gives for the two
 * sides, since Pair works it out again and fills in schemas accordingly.
 */
#include "tools/compare/compare_text.h"

#include "services/object_types.h"
#include "services/qvstrings.h"

namespace qv::compare {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Selects the catalog the object blocks read: Azure and V9 use the sys views with type and
// schema_id, Old uses dbo.sysobjects with xtype and uid.
enum class Gen { Azure, V9, Old };

Gen GenerationOf(const catalog::ServerKind& server)
{
    // Azure is tested first, so its version number plays no part.
    if (server.azure)
        return Gen::Azure;
    return server.version >= 9 ? Gen::V9 : Gen::Old;
}

// The system-object filter (only while system objects are hidden).
QString SystemFilter(Gen gen)
{
    // Here the object properties are asked, and only for views, procedures and functions.
    // objectproperty can return NULL; without the "is not null" tests the comparison with 1 would
    // be unknown, its negation too, and the row would be lost.
    if (gen == Gen::Old)
        return QStringLiteral(
            " and a.xtype <> N'S' and a.name <> N'dtproperties' and not(a.xtype in (N'V', N'P',N'RF',N'X', N'FN', "
            "N'IF', N'TF') and (objectproperty(a.id, N'IsMSShipped') is not null and objectproperty(a.id, "
            "N'IsMSShipped') = 1 or objectproperty(a.id, N'IsSystemTable') is not null and objectproperty(a.id, "
            "N'IsSystemTable') = 1)) ");
    // Besides shipped objects this drops those marked with the tools support property on the
    // object itself (class 1, minor_id 0). For an object without that property the subquery gives
    // NULL, which lets it through.
    return QStringLiteral(
        " and a.type <> N'S' and a.name <> N'dtproperties' and (a.is_ms_shipped <> 1 and (select major_id from "
        "sys.extended_properties where major_id = a.object_id and minor_id = 0 and class = 1 and name = "
        "N'microsoft_database_tools_support') is null) ");
}

// The schema filter of the object blocks (S: the schema as a literal).
QString SchemaFilter(Gen gen, const QString& s)
{
    // s brings its own quotes, so N and s together form a Unicode literal such as N'dbo'. Before
    // version 9 an object belongs to a user, hence user_id here and schema_id below.
    if (gen == Gen::Old)
        return QStringLiteral(" and a.uid = user_id(N") + s + QStringLiteral(")");
    // No blank is needed before "and", because the text it is added to ends with a closing bracket
    // or a blank.
    return QStringLiteral("and a.schema_id =schema_id(N") + s + QStringLiteral(")");
}

// sql with the system objects left out (not on Azure, not when they are shown) and the schema
// filter (s not empty).
QString WithFilters(QString sql, Gen gen, const QString& s, bool showSys)
{
    // Both filters begin with "and", so sql must end inside its where clause. ViewBlock therefore
    // adds its union part only after this call.
    if (gen != Gen::Azure && !showSys)
        sql += SystemFilter(gen);
    if (!s.isEmpty())
        sql += SchemaFilter(gen, s);
    return sql;
}

// The fourth column is the parent, which only indexes have. The typed NULL fills it here so that
// all blocks have the same shape under "union all".
QString TableBlock(Gen gen, const QString& d, const QString& q, const QString& s, bool showSys)
{
    QString sql;
    switch (gen) {
    case Gen::Azure:
        sql = QStringLiteral("select  a.type,a.name,schema_name(schema_id), cast(null as varchar) ") +
              QStringLiteral("  from  ") + d + QStringLiteral(".sys.objects as a ") +
              QStringLiteral(" where  a.type in (N'S',N'U') ") +
              QStringLiteral("   and  (a.type not in(N'S',N'U') or a.object_id in (select object_id from ") + q +
              QStringLiteral(".sys.tables))");
        break;
    case Gen::V9:
        // The left outer join keeps a table without a matching row on the joined side, and no
        // column of that side is selected. As the type is already S or U, the last condition comes
        // down to being listed in sys.tables.
        sql = QStringLiteral("select  a.type,a.name,schema_name(schema_id), cast(null as varchar)   from  ") + d +
              QStringLiteral(".sys.objects as a ") + QStringLiteral("  left outer join ") + catalog::CommentJoin(d) +
              QStringLiteral(" where  a.type in (N'S',N'U') ") +
              QStringLiteral("   and  (a.type not in(N'S',N'U') or a.object_id in (select object_id from ") + q +
              QStringLiteral(".sys.tables))");
        break;
    case Gen::Old:
        sql = QStringLiteral("select  a.xtype,a.name,user_name(uid), cast(null as varchar)   from  ") + d +
              QStringLiteral(".dbo.sysobjects as a ") + QStringLiteral("  left outer join ") + catalog::CommentJoin8(d) +
              QStringLiteral(" where  a.xtype in (N'S',N'U') ");
        break;
    }
    return WithFilters(sql, gen, s, showSys);
}

// An index has no schema of its own, so the schema is that of its table. The table's name goes
// into the parent column, because index names are unique only within one table. No database name
// stands in this block: it reads the connection's current database, while the table block is
// qualified with d. The condition on the index id leaves out id 0, the entry of a table without a
// clustered index.
QString IndexBlock(Gen gen, const QString& s, bool showSys)
{
    QString sql;
    if (gen == Gen::Azure) {
        // The schema of the index's table: sysobjects.uid holds its schema id.
        sql = QStringLiteral("select N'IX', a.name, schema_name(b.uid), object_name(a.object_id)   from sys.indexes as a "
                             "inner join sysobjects as b on b.id = a.object_id and a.index_id > 0");
        // Added while the text is still in the join condition; with an inner join this filters as
        // a where clause would.
        if (!showSys)
            sql += QStringLiteral(" and b.xtype not in (N'S') and b.name <> N'dtproperties' ");
        sql += QStringLiteral(" where a.name not like N'_WA_Sys%' ");
        if (!s.isEmpty())
            sql += QStringLiteral("and b.uid = schema_id(N") + s + QStringLiteral(")");
        return sql;
    }
    // V9 and Old share this text and differ in how uid is read, as a schema from version 9 on and
    // as a user before.
    sql = QStringLiteral("select N'IX', a.name, ") +
          (gen == Gen::V9 ? QStringLiteral("schema_name(b.uid)") : QStringLiteral("user_name(b.uid)")) +
          QStringLiteral(", object_name(a.id)") + QStringLiteral("  from dbo.sysindexes as a") +
          QStringLiteral(" inner join dbo.sysobjects as b on b.id = a.id") + QStringLiteral(" and a.indid > 0");
    if (!showSys)
        sql += QStringLiteral(" and b.xtype <> N'S' and b.name <> N'dtproperties' ");
    sql += QStringLiteral(" where a.name not like N'_WA_Sys%' ");
    if (!s.isEmpty())
        sql += gen == Gen::V9 ? QStringLiteral("and b.uid =schema_id(N") + s + QStringLiteral(")")
                              : QStringLiteral(" and b.uid = user_id(N") + s + QStringLiteral(")");
    return sql;
}

QString ViewBlock(Gen gen, const QString& d, const QString& q, const QString& s, bool showSys)
{
    QString sql;
    switch (gen) {
    case Gen::Azure:
        sql = QStringLiteral("select  a.type,a.name,schema_name(schema_id), cast(null as varchar)   from sys.objects as "
                             "a  where  a.type in (N'S',N'V') ");
        // This condition belongs to the first select. The one added at the end covers the second
        // select when there is a union, since a where clause reaches only its own select.
        if (!s.isEmpty())
            sql += QStringLiteral("and a.schema_id = schema_id(N") + s + QStringLiteral(")");
        // A plain union, because sys.all_views also holds the views sys.objects has just listed,
        // and "union all" would give them twice.
        if (showSys)
            sql += QStringLiteral(" union select a.type, a.name, schema_name(a.schema_id), cast(null as varchar) from "
                                  "sys.all_views as a where  a.type in (N'V') ");
        else
            sql += QStringLiteral("and  (a.type not in(N'S',N'U') or a.object_id in (select object_id from ") + d +
                   QStringLiteral(".sys.tables))");
        if (!s.isEmpty())
            sql += QStringLiteral("and a.schema_id = schema_id(N") + s + QStringLiteral(")");
        return sql;
    case Gen::V9:
        sql = QStringLiteral("select  a.type,a.name,schema_name(schema_id), cast(null as varchar)   from ") + d +
              QStringLiteral(".sys.objects as a ") + QStringLiteral("  left outer join ") + catalog::CommentJoin(d) +
              QStringLiteral(" where  a.type in (N'V') ") +
              QStringLiteral("   and  (a.type not in(N'U', N'S') or a.object_id in (select object_id from ") + q +
              QStringLiteral(".sys.tables))");
        // The filters must go on before the union, or they would land in the second select.
        sql = WithFilters(sql, gen, s, showSys);
        if (showSys) {
            // The second select needs only the schema condition, in a where clause of its own;
            // this branch runs only when system objects are shown. The plain union again merges
            // the views that both selects find.
            sql += CRLF + QStringLiteral(" union ") + CRLF + QStringLiteral("select a.type, a.name, schema_name(a.schema_id), cast(null as varchar) from ") +
                   d + QStringLiteral(".sys.all_views as a ") + QStringLiteral("left outer join ") + catalog::CommentJoin(q);
            if (!s.isEmpty())
                sql += QStringLiteral("where a.schema_id =schema_id(N") + s + QStringLiteral(")");
        }
        return sql;
    case Gen::Old:
        sql = QStringLiteral("select  a.xtype,a.name,user_name(uid), cast(null as varchar)   from  ") + d +
              QStringLiteral(".dbo.sysobjects as a ") + QStringLiteral("  left outer join ") + catalog::CommentJoin8(d) +
              QStringLiteral(" where  a.xtype in (N'V') ");
        return WithFilters(sql, gen, s, showSys);
    }
    return sql;
}

// Procedures, functions, triggers, synonyms and sequences: the type list of the kind.
QString TypeList(Kind kind)
{
    // Tables, indexes and views have blocks of their own. For them the result is empty, which
    // would leave "in" without a list, so ModuleBlock must not be called with these kinds.
    switch (kind) {
    case Kind::Procedure: return QStringLiteral("(N'P',N'RF',N'X')");
    case Kind::Function: return QStringLiteral("(N'FN',N'IF',N'TF')");
    case Kind::Trigger: return QStringLiteral("(N'TR')");
    case Kind::Synonym: return QStringLiteral("(N'SN')");
    case Kind::Sequence: return QStringLiteral("(N'SO')");
    default: return {};
    }
}

QString ModuleBlock(Gen gen, Kind kind, const QString& q, const QString& s, bool showSys)
{
    QString sql;
    switch (gen) {
    case Gen::Azure:
        // Standing before the where, the sys.tables test is part of the left join's condition and
        // removes no object; the type list alone picks the kinds.
        sql = QStringLiteral("select a.type, a.name,  schema_name(a.schema_id), cast(null as varchar) from ") + q +
              QStringLiteral(".sys.objects as a ") + QStringLiteral("left outer join ") + catalog::CommentJoinAzure(q) +
              QStringLiteral("and (a.type not in(N'S',N'U') or a.object_id in (select object_id from ") + q +
              QStringLiteral(".sys.tables)) ") + QStringLiteral("where a.type in ") + TypeList(kind);
        break;
    case Gen::V9:
        sql = QStringLiteral("select a.type, a.name,  schema_name(a.schema_id), cast(null as varchar) from ") + q +
              QStringLiteral(".sys.objects as a ") + QStringLiteral("left outer join ") + catalog::CommentJoin(q) +
              QStringLiteral("and (a.type not in(N'S',N'U') or a.object_id in (select object_id from ") + q +
              QStringLiteral(".sys.tables)) ") + QStringLiteral(" where a.type in ") + TypeList(kind);
        break;
    case Gen::Old:
        // Servers before version 9 have no synonyms or sequences. The block stays valid for these
        // kinds and simply returns no rows.
        sql = QStringLiteral("select a.xtype, a.name, user_name(a.uid), cast(null as varchar) from ") + q +
              QStringLiteral(".dbo.sysobjects as a ") + QStringLiteral("left outer join ") + catalog::CommentJoin8(q) +
              QStringLiteral(" where a.xtype in ") + TypeList(kind);
        break;
    }
    return WithFilters(sql, gen, s, showSys);
}

// rightJustified does not cut by default: a longer text keeps its full length and pushes what
// follows it to the right.
QString RightAligned(const QString& text, int width) { return text.rightJustified(width, u' '); }

} // namespace

// These texts are values as well as captions: the schema tests compare with AllSchemas, and
// OpensOnSide1 and OpensOnSide2 recognise a row by its result text. Other code should call these
// functions rather than repeat the text.
QString AllSchemas() { return QStringLiteral("(全て)"); }
QString EqualText() { return QStringLiteral("内容一致"); }
QString DifferText() { return QStringLiteral("内容不一致"); }
QString Only1Text() { return QStringLiteral("比較先１にのみ存在"); }
QString Only2Text() { return QStringLiteral("比較先２にのみ存在"); }

QList<Kind> AllKinds()
{
    return {Kind::Table, Kind::Index, Kind::View, Kind::Procedure, Kind::Function, Kind::Trigger, Kind::Synonym,
            Kind::Sequence};
}

QString ObjectListSql(const catalog::ServerKind& server, const QList<Kind>& kinds, const QString& database,
                      const QString& schema, bool showSysObj)
{
    const Gen gen = GenerationOf(server);
    // The database name comes from the server's list or the user's box: always bracketed, so no
    // name (a leading '"', a ';') can put SQL of its own into the statement.
    const QString d = QuoteIdentifier(database, true);
    const QString q = d;
    // An empty s tells each block to leave out the schema condition.
    const QString s = schema == AllSchemas() ? QString() : QuoteLiteral(schema);
    QStringList blocks;
    // Walks AllKinds and not the caller's list, so the caller's order and duplicates do not
    // matter: View, Table, View gives one table block followed by one view block.
    for (Kind kind : AllKinds()) {
        if (!kinds.isEmpty() && !kinds.contains(kind))
            continue;
        switch (kind) {
        case Kind::Table: blocks << TableBlock(gen, d, q, s, showSysObj); break;
        case Kind::Index: blocks << IndexBlock(gen, s, showSysObj); break;
        case Kind::View: blocks << ViewBlock(gen, d, q, s, showSysObj); break;
        default: blocks << ModuleBlock(gen, kind, q, s, showSysObj); break;
        }
    }
    // The order is given by column position, since the blocks name their columns differently, and
    // it applies to the whole union.
    return catalog::UseText(database) + blocks.join(CRLF + QStringLiteral("union all") + CRLF) + CRLF +
           QStringLiteral("ORDER BY 1, 2, 3");
}

QString MatchKey(const Key& key)
{
    // With no field over its width the key is 30 + 256 + 30 + 256 = 572 characters long; the
    // schema "dbo" becomes 27 blanks and "dbo".
    return RightAligned(key.schema, 30) + RightAligned(key.name, 256) + RightAligned(key.type, 30) +
           RightAligned(key.parent, 256);
}

bool SameKey(const Key& a, const Key& b)
{
    // Field by field, so that a name longer than its key field cannot shift into the next one.
    return a.schema.compare(b.schema, Qt::CaseInsensitive) == 0 && a.name.compare(b.name, Qt::CaseInsensitive) == 0 &&
           a.type.compare(b.type, Qt::CaseInsensitive) == 0 && a.parent.compare(b.parent, Qt::CaseInsensitive) == 0;
}

bool SamePlace(const Side& a, const Side& b)
{
    // An exact comparison, letter case included, unlike SameKey.
    return a.connection == b.connection && a.database == b.database && a.schema == b.schema;
}

Key KeyFromCatalog(const QVariantList& cells, bool schemasDiffer)
{
    // The type code is a padded char(2); the names are the catalog's, a blank at their start
    // part of them (" Orders" and "Orders" are two objects), only a padding at their end dropped.
    const auto name = [&cells](int i) { return TypedName(cells.value(i).toString()); };
    // value() gives an invalid QVariant for a position past the end, and its text is empty, so a
    // short row yields empty fields instead of failing.
    Key k;
    k.type = cells.value(0).toString().trimmed();
    k.name = name(1);
    // Left empty, the schema cannot keep dbo.Orders on one side and sales.Orders on the other from
    // pairing.
    k.schema = schemasDiffer ? QString() : name(2);
    k.parent = name(3);
    return k;
}

bool SchemasDiffer(const Side& a, const Side& b)
{
    // True only when both sides name one schema and not the same one: dbo and sales differ. With
    // dbo against all schemas the result is false, the keys keep their schemas, and only objects
    // in dbo can pair.
    return a.schema != b.schema && a.schema != AllSchemas() && b.schema != AllSchemas();
}

// The lists are taken by value because matched keys are removed from them; what is left at the end
// exists on one side only.
bool Pair(QList<Key> keys1, QList<Key> keys2, const Side& side1, const Side& side2, const Filter& filter,
          const Hooks& hooks)
{
    const bool differ = SchemasDiffer(side1, side2);
    auto escape = [&] { return hooks.escapePressed && hooks.escapePressed(); };
    auto rowOf = [&](const Key& k, const Side& side, const QString& result) {
        Row r;
        r.name = k.name;
        r.typeName = XTypeToTypeName(k.type);
        r.objectType = GetObjectTypeCode(r.typeName);
        r.database = side.database;
        // When the schemas differ the key's schema is empty, so the side's own is shown.
        r.schema = differ ? side.schema : k.schema;
        r.result = result;
        r.parent = k.parent;
        return r;
    };
    // Runs from the end so that removing entry i does not move the entries still to come.
    for (int i = int(keys1.size()) - 1; i >= 0; --i) {
        if (escape())
            return false;
        const Key k = keys1.at(i);
        int j = -1;
        // A linear search that takes the first match. That entry is removed afterwards, so each
        // key of side 2 is paired at most once.
        for (int n = 0; n < keys2.size(); ++n)
            if (SameKey(k, keys2.at(n))) {
                j = n;
                break;
            }
        // The key stays in keys1 and is reported further down as existing on side 1 only.
        if (j < 0)
            continue;
        const int type = GetObjectTypeCode(XTypeToTypeName(k.type));
        const QString script2 =
            hooks.script ? hooks.script(2, type, side2.database, differ ? side2.schema : k.schema, k.name, k.parent) : QString();
        const QString script1 =
            hooks.script ? hooks.script(1, type, side1.database, differ ? side1.schema : k.schema, k.name, k.parent) : QString();
        // If either script is empty the two cannot be compared and no row is made. The keys are
        // still removed below, because the object does exist on both sides.
        if (!script1.isEmpty() && !script2.isEmpty()) {
            // Compares the full texts exactly, so a difference in letter case or blanks counts as
            // different.
            const bool equal = script1 == script2;
            // The filter is asked only now, since the outcome is known only once both scripts are
            // there. The row of a pair carries the database and schema of side 1.
            if (equal ? filter.equal : filter.differ)
                if (hooks.addRow)
                    hooks.addRow(rowOf(k, side1, equal ? EqualText() : DifferText()));
        }
        keys1.removeAt(i);
        keys2.removeAt(j);
    }
    // The keys of one side only, last first; false on Esc.
    auto addOnly = [&](const QList<Key>& keys, const Side& side, const QString& result) {
        for (int i = int(keys.size()) - 1; i >= 0; --i) {
            if (escape())
                return false;
            if (hooks.addRow)
                hooks.addRow(rowOf(keys.at(i), side, result));
        }
        return true;
    };
    // Rows handed to addRow before Esc are not taken back; the return value only tells that the
    // list is incomplete.
    if (filter.only1 && !addOnly(keys1, side1, Only1Text()))
        return false;
    // With only2 off the leftovers of side 2 are not walked at all and the result is true.
    return !filter.only2 || addOnly(keys2, side2, Only2Text());
}

QString OpenSchema(const Side& side, const Side& other, const QString& rowSchema)
{
    return SchemasDiffer(side, other) ? side.schema : rowSchema;
}

bool OpensOnSide1(const QString& result)
{
    // Only the text decides, so a row must carry its result unchanged. A row of a compared pair
    // passes this test and the one for side 2, and so can be opened on both.
    return result == EqualText() || result == DifferText() || result == Only1Text();
}

bool OpensOnSide2(const QString& result)
{
    return result == EqualText() || result == DifferText() || result == Only2Text();
}

} // namespace qv::compare
