/*
 * Finds what a database object references and what references it, as trees of nodes, and keeps the
 * list of databases to search. Walker takes SQL from the query functions, runs it through the
 * reader it was given and descends into rows that pass the type filter. The query functions fix
 * the order of columns and parameters, and the walk methods read rows by position and bind in that
 * order, so the two sides must change together. The last functions turn the database choice into
 * stored text and back, and fit it to the databases that exist.
 */
#include "tables/cross_ref_text.h"

#include "services/object_types.h"
#include "services/qvstrings.h"
#include "connection/catalog_queries.h"
#include "platform/registry.h"

#include <QRegularExpression>

namespace qv::cross {

namespace {

// An object's name for object_id(): both parts bracketed, so that names with dots, blanks or
// brackets still name the object.
QString Bracketed(const QString& schema, const QString& name)
{
    return QuoteIdentifier(schema, true) + QStringLiteral(".") + QuoteIdentifier(name, true);
}
// N'[schema].[name]'
QString ObjLiteral(const QString& schema, const QString& name)
{
    return QuoteNLiteral(Bracketed(schema, name));
}
QString Lit(const QString& s) { return QuoteLiteral(s); }
// The catalog pads one-letter types to two characters, so a table arrives as "U " and has to be
// trimmed before the lookup.
int Code(const QString& xtype) { return int(XTypeToObjectType(xtype.trimmed())); }

// Null and blank both become empty text. AddReferences relies on this to recognise rows of the
// cross-database select, whose type column is a single blank.
QString Text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }
// A schema, object or database name as the catalog holds it: " v" is not v.
QString Name(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

// The types that have a button on the page.
const QList<int>& FilterTypes()
{
    static const QList<int> types{ObjType::Table,    ObjType::Index,   ObjType::View,     ObjType::Procedure,
                                  ObjType::Function, ObjType::Trigger, ObjType::Sequence, ObjType::Synonym};
    return types;
}

// Counts the levels below this node: 0 for a leaf, 2 for a node whose child has a child. The
// deepest branch decides.
int Node::Depth() const
{
    int d = 0;
    for (const Node& c : children)
        d = qMax(d, c.Depth() + 1);
    return d;
}

// Writes a node before its children, one tab more per level, which is the form
// TfraCross::TreeLines() gives for the finished trees.
QStringList Node::Lines(int level) const
{
    QStringList out{QString(level, u'\t') + text};
    for (const Node& c : children)
        out << c.Lines(level + 1);
    return out;
}

// Binds :OWNER, then :NAME. quotename() brackets both on the server, so a dot inside a name does
// not split it. The database text goes first because sysobjects and object_id() look in the
// current database.
QString KindQuery(const QString& database)
{
    return catalog::UseText(database) +
           QStringLiteral("select xtype from sysobjects where id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
}

// The same lookup with the names written into the text as a literal, so it is run without
// parameters. AddReferences uses it for rows that arrive without a type.
QString KindQueryLiteral(const QString& database, const QString& schema, const QString& name)
{
    return catalog::UseText(database) + QStringLiteral("select xtype from sysobjects where id = object_id(") +
           ObjLiteral(schema, name) + QStringLiteral(")");
}

// Each branch yields schema, name, type and database, in the order AddReferences reads them. When
// withSelf is set, :PARENT occurs once, in the first select, and drops a row that is the object
// itself; the union parts are not limited by it. An empty xtype, left by an object that was not
// found, takes the general select and gets no index part.
QString ReferencesQuery(const ReferencesInput& in)
{
    const QString q = ObjLiteral(in.schema, in.name);
    const QString x = in.xtype.trimmed();
    const bool table = x == QLatin1String("U") || x == QLatin1String("S");
    QString s;
    // Lists a table's indexes under the table's schema. sys.indexes has no object type, so the
    // constant 'IX' fills that column. Rows without a name are heaps and are left out.
    auto indexPart = [&](const QString& d) {
        return QStringLiteral("union select schema_name(b.schema_id), a.name, 'IX', ") + d +
               QStringLiteral(" from sys.indexes a inner join sys.objects b on a.object_id = b.object_id "
                              "where a.object_id = object_id(") +
               q + QStringLiteral(") and a.name is not null and a.name not like N'_WA_Sys%' ");
    };
    // On Azure the database column is a constant, the window's database.
    if (in.dbVer > 9 && in.azure) {
        const QString d = Lit(in.windowDatabase);
        if (x != QLatin1String("SN")) {
            s = QStringLiteral("select schema_name(b.schema_id), a.referenced_entity_name, b.type, ") + d +
                QStringLiteral(" from sys.sql_expression_dependencies a inner join sys.objects b "
                               "on b.object_id = object_id(a.referenced_entity_name) "
                               "where a.referencing_id = object_id(") +
                q + QStringLiteral(") ");
            if (in.withSelf)
                s += QStringLiteral("and object_id(a.referenced_entity_name) <> object_id(:PARENT) ");
        } else {
            // A synonym's one reference is its base object, which sys.synonyms holds as a name, so
            // object_id() has to resolve it.
            s = QStringLiteral("select schema_name(b.schema_id), object_name(b.object_id), b.type, ") + d +
                QStringLiteral(" from sys.synonyms a inner join sys.objects b "
                               "on b.object_id = object_id(a.base_object_name) where a.object_id = object_id(") +
                q + QStringLiteral(") ");
            if (in.withSelf)
                s += QStringLiteral("and b.object_id <> object_id(:PARENT) ");
        }
        // What the triggers on this object use is listed as used by the object itself.
        s += QStringLiteral("union select schema_name(c.schema_id), object_name(c.object_id), c.type, ") + d +
             QStringLiteral(" from sys.triggers a inner join sys.sql_expression_dependencies b "
                            "on a.object_id = b.referencing_id inner join sys.objects c "
                            "on b.referenced_id = c.object_id where a.parent_id = object_id(") +
             q + QStringLiteral(") ");
        // Tables that this object's foreign keys point to.
        s += QStringLiteral("union select schema_name(b.schema_id), object_name(a.referenced_object_id), b.type, ") +
             d +
             QStringLiteral(" from sys.foreign_keys a inner join sys.objects b "
                            "on a.referenced_object_id = b.object_id where a.parent_object_id = object_id(") +
             q + QStringLiteral(") ");
        if (table)
            s += indexPart(d);
        return s;
    }
    if (in.dbVer > 9) {
        // The walk may have moved to another database by now, so rows are marked with the database
        // being read, not with the window's.
        const QString d = QuoteNLiteral(in.callDatabase);
        if (x != QLatin1String("TR")) {
            s = QStringLiteral("select distinct schema_name(b.uid), object_name(a.depid), b.xtype, ") + d +
                QStringLiteral(" from sysdepends a join sysobjects b on a.depid = b.id where a.id = object_id(") + q +
                QStringLiteral(") and b.xtype <> 'V' ");
            if (in.withSelf)
                s += QStringLiteral("and a.depid <> object_id(:PARENT) ");
        } else {
            // For a trigger this select gives the object it is attached to, found through
            // parent_obj.
            s = QStringLiteral("select schema_name(b.uid), object_name(a.parent_obj), b.xtype, ") + d +
                QStringLiteral(" from sysobjects a join sysobjects b on a.parent_obj = b.id where a.id = object_id(") +
                q + QStringLiteral(") ");
            if (in.withSelf)
                s += QStringLiteral("and a.parent_obj <> object_id(:PARENT) ");
        }
        // Adds what the triggers on this object use. A trigger often names its own table, so rows
        // whose joined schema and name equal this object's are dropped.
        s += QStringLiteral("union select schema_name(b.uid), object_name(a.depid), c.xtype, ") + d +
             QStringLiteral(" from sysdepends a inner join sysobjects b on a.id = b.id "
                            "inner join sysobjects c on a.depid = c.id where b.xtype = 'TR' "
                            "and schema_name(b.uid) + '.' + object_name(a.depid) <> ") +
             QuoteNLiteral(in.schema) + QStringLiteral(" + '.' + ") + QuoteNLiteral(in.name) +
             QStringLiteral(" and b.parent_obj = object_id(") + q + QStringLiteral(") ");
        s += QStringLiteral("union select schema_name(c.uid), object_name(a.rkeyid), c.xtype, ") + d +
             QStringLiteral(" from sysreferences a inner join sysconstraints b on a.constid = b.constid "
                            "inner join sysobjects c on a.rkeyid = c.id where b.id = object_id(") +
             q + QStringLiteral(") ");
        // References into other databases.
        const bool onlyOwn = in.chosen.size() == 1 && in.chosen.first() == in.windowDatabase;
        // Left out when the window's database is the only one chosen. The type is selected as a
        // blank, because the catalog of this database does not know the type of an object in
        // another one; AddReferences looks it up there.
        if (!onlyOwn) {
            s += QStringLiteral("union select referenced_schema_name, referenced_entity_name, ' ', "
                                "referenced_database_name from sys.sql_expression_dependencies "
                                "where referencing_id = object_id(") +
                 q + QStringLiteral(")");
            QStringList others;
            for (const QString& c : in.chosen)
                if (c != in.windowDatabase)
                    others << QuoteNLiteral(c);
            // With A and B chosen in a window on A, the filter reads in(N'B'). With nothing chosen
            // there is no filter, and references inside the same database come along with a null
            // database name; AddReferences skips those.
            if (!others.isEmpty())
                s += QStringLiteral(" and referenced_database_name in(") + others.join(u',') + QStringLiteral(")");
            // In this branch a part ends with a blank and the next starts directly with "union",
            // so without this blank the index part would run into the text before it.
            s += QStringLiteral(" ");
        }
        if (table)
            s += indexPart(d);
        return s;
    }
    // SQL Server 2000 and 2005.
    const QString d = Lit(in.windowDatabase);
    // Objects belong to schemas from version 9 on and to users before; SQL Server 2000 has no
    // schema_name().
    const QString o = catalog::VerStr(in.dbVer, 9, QStringLiteral("schema_name(b.uid)"), QStringLiteral("user_name(b.uid)"));
    const QString oc = catalog::VerStr(in.dbVer, 9, QStringLiteral("schema_name(c.uid)"), QStringLiteral("user_name(c.uid)"));
    if (x != QLatin1String("TR")) {
        s = QStringLiteral("select distinct ") + o + QStringLiteral(", object_name(a.depid), b.xtype, ") + d +
            QStringLiteral(" from sysdepends a join sysobjects b on a.depid = b.id where a.id = object_id(") + q +
            QStringLiteral(")");
        if (in.withSelf)
            s += QStringLiteral(" and a.depid <> object_id(:PARENT)");
    } else {
        s = QStringLiteral("select ") + o + QStringLiteral(", object_name(a.parent_obj), b.xtype, ") + d +
            QStringLiteral(" from sysobjects a join sysobjects b on a.parent_obj = b.id where a.id = object_id(") + q +
            QStringLiteral(")");
        if (in.withSelf)
            s += QStringLiteral(" and a.parent_obj <> object_id(:PARENT)");
    }
    // Here only user tables get the trigger and foreign key parts. The selects above end without a
    // blank, so each part begins with one.
    if (x == QLatin1String("U")) {
        s += QStringLiteral(" union select ") + o + QStringLiteral(", object_name(a.depid), c.xtype, ") + d +
             QStringLiteral(" from sysdepends a inner join sysobjects b on a.id = b.id "
                            "inner join sysobjects c on a.depid = c.id where b.xtype = 'TR' and ") +
             o + QStringLiteral(" + '.' + object_name(a.depid) <> ") + QuoteNLiteral(in.schema) + QStringLiteral(" + '.' + ") +
             QuoteNLiteral(in.name) + QStringLiteral(" and b.parent_obj = object_id(") + q + QStringLiteral(")");
        s += QStringLiteral(" union select ") + oc + QStringLiteral(", object_name(a.rkeyid), c.xtype, ") + d +
             QStringLiteral(" from sysreferences a inner join sysconstraints b on a.constid = b.constid "
                            "inner join sysobjects c on a.rkeyid = c.id where b.id = object_id(") +
             q + QStringLiteral(")");
    }
    return s;
}

// Yields schema, name and type. There is no database column, since AddReferencedBy runs this in
// the window's database only. :TYPE stands before :PARENT in both variants, and the caller has to
// bind them in that order.
QString ReferencedByQuery(int dbVer, bool azure, const QString& schema, const QString& name, bool withType,
                          bool withSelf)
{
    const QString q = ObjLiteral(schema, name);
    QString s;
    if (azure) {
        // Primary key, unique, foreign key, default and check constraints are catalog objects too
        // and would come up as nodes, so they are shut out by type here and in the other variant.
        s = QStringLiteral("select schema_name(b.schema_id), object_name(a.referencing_id), b.type "
                           "from sys.sql_expression_dependencies a inner join sys.objects b "
                           "on a.referencing_id = b.object_id inner join sys.objects c "
                           "on object_id(a.referenced_entity_name) = c.object_id "
                           "where object_id(a.referenced_entity_name) = object_id(") +
            q + QStringLiteral(") and b.type not in ('PK', 'UQ', 'F', 'D', 'C') ");
        // Tests the type of the referenced object, which is the node being expanded, not the type
        // of the rows returned.
        if (withType)
            s += QStringLiteral(" and c.type = :TYPE");
        if (withSelf)
            s += QStringLiteral(" and b.object_id <> object_id(:PARENT) ");
        s += QStringLiteral("union select schema_name(schema_id), name, type from sys.synonyms "
                            "where object_id(base_object_name) = object_id(") +
             q + QStringLiteral(") ");
        s += QStringLiteral("union select schema_name(b.schema_id), a.name, a.type from sys.triggers a "
                            "inner join sys.objects b on a.parent_id = b.object_id where a.parent_id = object_id(") +
             q + QStringLiteral(") ");
        s += QStringLiteral("union select schema_name(b.schema_id), object_name(a.parent_object_id), b.type "
                            "from sys.foreign_keys a inner join sys.objects b on a.parent_object_id = b.object_id "
                            "where referenced_object_id = object_id(") +
             q + QStringLiteral(") ");
        return s;
    }
    const QString o = catalog::VerStr(dbVer, 9, QStringLiteral("schema_name(b.uid)"), QStringLiteral("user_name(b.uid)"));
    const QString oc = catalog::VerStr(dbVer, 9, QStringLiteral("schema_name(c.uid)"), QStringLiteral("user_name(c.uid)"));
    // Version 9 and 10 servers and later ones off Azure share this text with SQL Server 2000; only
    // the owner function and the synonym part depend on the version.
    s = QStringLiteral("select distinct ") + o +
        QStringLiteral(", object_name(a.id), b.xtype from sysdepends a join sysobjects b on a.id = b.id "
                       "where a.depid = object_id(") +
        q + QStringLiteral(") and b.xtype not in ('PK', 'UQ', 'F', 'D', 'C')");
    // The referenced object (the node itself) has the node's type, as on Azure.
    if (withType)
        s += QStringLiteral(" and (select t.xtype from sysobjects t where t.id = a.depid) = :TYPE");
    if (withSelf)
        s += QStringLiteral(" and a.id <> object_id(:PARENT) ");
    // Tables whose foreign keys point here, then triggers attached to the object. union removes
    // repeated rows, so a table with two foreign keys to this one appears once.
    s += QStringLiteral("\r\nunion select ") + o +
         QStringLiteral(", object_name(a.fkeyid), b.xtype from sysreferences a inner join sysobjects b "
                        "on a.fkeyid = b.id where a.rkeyid = object_id(") +
         q + QStringLiteral(") union select ") + oc +
         QStringLiteral(", c.name, c.xtype from sysobjects c inner join sysobjects d "
                        "on c.parent_obj = d.id and c.xtype = 'TR' where c.parent_obj = object_id(") +
         q + QStringLiteral(")");
    // sys.synonyms exists from version 9 on, so the part must stay out of the text for older
    // servers.
    if (dbVer >= 9)
        s += QStringLiteral("\r\nunion select schema_name(f.uid), e.name, f.xtype from sys.synonyms e "
                            "inner join sysobjects f on e.object_id = f.id "
                            "where object_id(e.base_object_name) = object_id(") +
             q + QStringLiteral(")");
    return s;
}

// Runs in the chosen database and finds objects there that refer to database.schema.name. The
// inner select fills gaps in a stored reference: no database means the chosen one, no schema means
// dbo. So a reference to T in A stored without a schema matches A, dbo, T. The filter sits in an
// outer select because a where clause cannot use aliases of its own select. Of the six columns the
// walker reads 0, 1 and 5.
QString OtherDbReferencedByQuery(const QString& chosen, const QString& database, const QString& schema,
                                 const QString& name)
{
    return catalog::UseText(chosen) +
           QStringLiteral("select * from (select object_name(a.referencing_id) object_name "
                          ",schema_name(b.schema_id) schema_name ,isnull(a.referenced_database_name,") +
           QuoteNLiteral(chosen) + QStringLiteral(") referenced_database_name ,isnull(a.referenced_schema_name, ") +
           QuoteNLiteral(QStringLiteral("dbo")) +
           QStringLiteral(") referenced_schema_name ,a.referenced_entity_name ,b.type "
                          "from sys.sql_expression_dependencies a inner join sys.objects b "
                          "on a.referencing_id = b.object_id ) aa where aa.referenced_database_name = ") +
           QuoteNLiteral(database) + QStringLiteral(" and aa.referenced_schema_name = ") + QuoteNLiteral(schema) +
           QStringLiteral(" and aa.referenced_entity_name = ") + QuoteNLiteral(name);
}

// ---- the walks ------------------------------------------------------------------------

bool Walker::Passes(int code) const
{
    // A type without a button passes whatever is unticked; a type with a button passes unless its
    // code is in the hidden set.
    return !FilterTypes().contains(code) || !m_ctx.hiddenTypes.contains(code);
}

// The root gets no sub items, which is what keeps popOpenClick from opening it. It is searched
// without the self filter, so a root that references itself shows up as its own child.
Node Walker::References(const QString& schema, const QString& name, int rootImage)
{
    Node root;
    root.text = schema + QStringLiteral(".") + name;
    root.image = rootImage;
    AddReferences(root, 0, m_ctx.database, schema, name, false);
    return root;
}

// Searches the window's database first and then, if CrossDatabase() holds, the chosen ones,
// appending both to the same root. The root is searched without a type and without the self
// filter.
Node Walker::ReferencedBy(const QString& schema, const QString& name, int rootImage)
{
    Node root;
    root.text = schema + QStringLiteral(".") + name;
    root.subItems = {m_ctx.database, schema, name};
    root.image = rootImage;
    AddReferencedBy(root, 0, schema, name, false, QString());
    if (CrossDatabase())
        AddOtherDbReferencedBy(root, 0, m_ctx.database, schema, name);
    return root;
}

// Reads the object's type, builds the matching query and makes a child of each row, going deeper
// before the next row is handled. The self filter drops direct self references only; a circle such
// as A, B, A is ended by the level limit.
void Walker::AddReferences(Node& node, int level, const QString& database, const QString& schema,
                           const QString& name, bool withSelf)
{
    const QList<QVariantList> kind = m_read(KindQuery(database), {schema, name});
    ReferencesInput in;
    in.dbVer = m_ctx.dbVer;
    in.azure = m_ctx.azure;
    in.xtype = kind.isEmpty() || kind.first().isEmpty() ? QString() : Text(kind.first().first());
    in.schema = schema;
    in.name = name;
    in.callDatabase = database;
    in.windowDatabase = m_ctx.database;
    in.chosen = m_ctx.chosen;
    in.withSelf = withSelf;
    QStringList params;
    // Bound only when the query contains :PARENT; the condition here must stay the same as in
    // ReferencesQuery.
    if (withSelf)
        params << Bracketed(schema, name);
    const QList<QVariantList> rows = m_read(catalog::UseText(database) + ReferencesQuery(in), params);
    for (const QVariantList& row : rows) {
        // Shorter rows are skipped, since four columns are read by position below.
        if (row.size() < 4)
            continue;
        const QString rs = Name(row.at(0));
        const QString rn = Name(row.at(1));
        const QString type = Text(row.at(2));
        QString rowDb = Name(row.at(3));
        int code;
        // Only the cross-database select leaves the type blank. Without a database name there is
        // nowhere to look the type up, so the row is dropped.
        if (type.isEmpty()) {
            if (rowDb.isEmpty())
                continue;
            // Asks the other database for the type. An object that is not found there keeps the
            // code 255 and stays in the tree if the filter lets it pass.
            const QList<QVariantList> k = m_read(KindQueryLiteral(rowDb, rs, rn), {});
            code = k.isEmpty() || k.first().isEmpty() ? 255 : Code(Text(k.first().first()));
        } else {
            code = Code(type);
        }
        // A hidden type is dropped before the descent, so whatever lies below it is not read
        // either.
        if (!Passes(code))
            continue;
        if (rowDb.isEmpty())
            rowDb = database;
        Node child;
        child.image = code;
        // Order for the left tree: schema, name, database. popOpenClick reads it by position.
        child.subItems = {rs, rn, rowDb};
        // The database is shown only when it is not the window's: in a window on A, "dbo.T" is A's
        // table and "B.dbo.T" is B's.
        child.text = (rowDb != m_ctx.database ? rowDb + QStringLiteral(".") : QString()) + rs + QStringLiteral(".") + rn;
        // With crossLevel 2 the root's children, at level 1, are searched once more, while their
        // children, at level 2, are not. The root itself is searched even at 0.
        if (level + 1 < m_ctx.crossLevel)
            AddReferences(child, level + 1, rowDb, rs, rn, true);
        // The child is stored by value, so it has to be complete with its subtree before it is
        // added.
        node.children << child;
    }
}

// Lists the objects of the window's database that reference schema.name. type is the catalog type
// of the object being expanded, as the level above read it; empty leaves the type condition out.
void Walker::AddReferencedBy(Node& node, int level, const QString& schema, const QString& name, bool withSelf,
                             const QString& type)
{
    const bool withType = !type.isEmpty();
    QStringList params;
    // The type goes in before the name, as :TYPE precedes :PARENT in the query text.
    if (withType)
        params << type;
    if (withSelf)
        params << Bracketed(schema, name);
    const QList<QVariantList> rows =
        m_read(catalog::UseText(m_ctx.database) +
                   ReferencedByQuery(m_ctx.dbVer, m_ctx.azure, schema, name, withType, withSelf),
               params);
    for (const QVariantList& row : rows) {
        if (row.size() < 3)
            continue;
        const QString rs = Name(row.at(0));
        const QString rn = Name(row.at(1));
        const QString rowType = Text(row.at(2));
        const int code = Code(rowType);
        if (!Passes(code))
            continue;
        Node child;
        child.image = code;
        child.text = rs + QStringLiteral(".") + rn; // for the eye: the node opens by its sub items
        // Order for the right tree: database, schema, name, unlike in AddReferences.
        child.subItems = {m_ctx.database, rs, rn};
        // References from other databases come first among a child's children, ahead of those
        // AddReferencedBy finds.
        if (CrossDatabase())
            AddOtherDbReferencedBy(child, level + 1, m_ctx.database, rs, rn);
        if (level + 1 <= m_ctx.crossLevel)
            AddReferencedBy(child, level + 1, rs, rn, true, rowType);
        node.children << child;
    }
}

// Runs one query per chosen database for each node, so the number of reads grows with the
// databases chosen as well as with the depth.
void Walker::AddOtherDbReferencedBy(Node& node, int level, const QString& database, const QString& schema,
                                    const QString& name)
{
    for (const QString& c : m_ctx.chosen) {
        const QList<QVariantList> rows = m_read(OtherDbReferencedByQuery(c, database, schema, name), {});
        for (const QVariantList& row : rows) {
            if (row.size() < 6)
                continue;
            // The object name comes before the schema in this query, the reverse of the other two.
            const QString objectName = Name(row.at(0));
            const QString schemaName = Name(row.at(1));
            const int code = Code(Text(row.at(5)));
            if (!Passes(code))
                continue;
            // Objects of the window's own database right below the root are already listed.
            if (c == m_ctx.database && level == 0)
                continue;
            Node child;
            child.image = code;
            // The database is part of the caption here even when it is the window's own.
            child.text = c + QStringLiteral(".") + schemaName + QStringLiteral(".") + objectName;
            child.subItems = {c, schemaName, objectName};
            // The search goes on for the object just found, so its database c takes the place of
            // the one searched for; all chosen databases are asked again.
            if (level + 1 < m_ctx.crossLevel)
                AddOtherDbReferencedBy(child, level + 1, c, schemaName, objectName);
            node.children << child;
        }
    }
}

// ---- the stored choice ------------------------------------------------------------------

QString ChoiceKey(const QString& server) { return SettingsRootKey + QStringLiteral("\\CROSSDB\\") + server; }

// Accepts each kind of line break. Empty parts are dropped, so the break that ChoiceText puts
// after the last name adds no empty name: "A\r\nB\r\n" gives A and B.
QStringList ParseChoice(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
}

// Ends each name, the last included, with CR LF; an empty list gives empty text, which ParseChoice
// reads back as an empty list.
QString ChoiceText(const QStringList& names)
{
    QString out;
    for (const QString& n : names)
        out += n + QStringLiteral("\r\n");
    return out;
}

// Keeps the order of the chosen names and returns them as the server spells them. With no
// databases given, nothing is kept.
QStringList KeepExisting(const QStringList& chosen, const QStringList& databases)
{
    QStringList out;
    for (const QString& n : chosen) {
        if (databases.contains(n)) {
            out << n;
            continue;
        }
        // A name stored in another letter case stands for the one database that differs from it
        // only so; beside a case-only twin it stands for neither.
        QStringList alike;
        // For the stored name "sales", the databases Sales and Stock give one match, so Sales is
        // taken; Sales and SALES give two, and the name is dropped.
        for (const QString& d : databases)
            if (d.compare(n, Qt::CaseInsensitive) == 0)
                alike << d;
        // The two lookups prevent doubles: out covers two stored spellings of one database, chosen
        // covers a correct spelling that is in the list too and enters by itself.
        if (alike.size() == 1 && !out.contains(alike.front()) && !chosen.contains(alike.front()))
            out << alike.front();
    }
    return out;
}

// A key that cannot be opened gives an empty list, the same result as a stored empty choice.
QStringList LoadChoice(const QString& server)
{
    TqvRegistry reg;
    if (!reg.OpenKey(ChoiceKey(server), false))
        return {};
    const QStringList names = ParseChoice(reg.GetString(QStringLiteral("DataBase"), QString()));
    reg.CloseKey();
    return names;
}

// Replaces the whole stored list of this server under the value name that LoadChoice reads. If
// OpenKey returns false, nothing is written and the caller is not told.
void SaveChoice(const QString& server, const QStringList& names)
{
    TqvRegistry reg;
    if (reg.OpenKey(ChoiceKey(server), true)) {
        reg.WriteString(QStringLiteral("DataBase"), ChoiceText(names));
        reg.CloseKey();
    }
}

} // namespace qv::cross
