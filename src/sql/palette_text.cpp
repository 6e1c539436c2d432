/*
 * Builds the catalog queries behind the object tree and the reverse search, and turns selected
 * nodes or hits into the quoted names put into the editor. Everything works on plain values and
 * returns strings; no statement is run and no widget is touched. KindTypeLiterals yields quoted
 * type codes in the form ObjectListSql joins into its IN list. Both insert functions prefer the
 * names kept from the catalog and fall back on splitting the caption with SplitObjName.
 */
#include "sql/palette_text.h"

#include "services/object_types.h"
#include "services/qvstrings.h"

#include <algorithm>
#include <tuple>

namespace qv::palette {

const std::vector<int>& ObjectKinds()
{
    static const std::vector<int> kinds{ObjType::Table,     ObjType::View,     ObjType::Synonym,
                                        ObjType::Procedure, ObjType::Function, ObjType::Trigger};
    return kinds;
}

// Without a dot the whole text is the name and the schema stays empty. With two dots the leading
// part is dropped: "db.dbo.t" first gives "db" and "dbo.t", then "dbo" and "t". Further dots stay
// in the name.
ObjName SplitObjName(const QString& text)
{
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return {QString(), text};
    ObjName out{text.left(dot), text.mid(dot + 1)};
    if (const qsizetype again = out.name.indexOf(u'.'); again >= 0) {
        out.schema = out.name.left(again);
        out.name = out.name.mid(again + 1);
    }
    return out;
}

QStringList KindTypeLiterals(int kind, bool showSysObj)
{
    QStringList types = GetXTypeList(kind);
    // Hiding system objects matters for tables only: their list shrinks to the user table type.
    if (kind == ObjType::Table && !showSysObj)
        types = {QStringLiteral("U")};
    for (QString& t : types)
        t = QuoteLiteral(t);
    return types;
}

// The literals must already be quoted and at least one is needed, since "in()" is not valid SQL.
// Both branches return the name first and the owner or schema second, so a reader can treat the
// rows alike.
QString ObjectListSql(int dbVer, const QStringList& typeLiterals)
{
    const QString list = typeLiterals.join(u',');
    if (dbVer < 9) // SQL Server 2000: owners are users
        return QStringLiteral(" select name,user_name(uid) from sysobjects where xtype in(") + list
               + QStringLiteral(") order by user_name(uid),    name");
    return QStringLiteral(" select name,schema_name(schema_id) from sys.objects where type in(") + list
           + QStringLiteral(") order by schema_name(schema_id),    name");
}

QString ColumnListSql(const QString& schema, const QString& name)
{
    return QStringLiteral(" select COLUMN_NAME from INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = N") + QuoteLiteral(schema)
           + QStringLiteral(" AND  TABLE_NAME = N") + QuoteLiteral(name) + QStringLiteral(" ORDER BY ORDINAL_POSITION");
}

// The object and column lists name no database, so they answer for whichever one is current; this
// statement selects it.
QString UseSql(const QString& database) { return QStringLiteral("use ") + QuoteIdentifier(database); }

// The catalog views belong to the current database, so `database` must be that one; otherwise the
// TABLE_CATALOG condition matches no row.
QString ReverseSearchSql(int dbVer, const QString& database, const QString& searchText)
{
    // The query needs sys.objects and its schemas, so older servers get an empty string instead of
    // a statement.
    if (dbVer < 9)
        return {};
    // The user's text is matched as it stands: LIKE's own characters in it are bracketed.
    QString text;
    for (const QChar c : searchText) {
        if (c == u'%' || c == u'_' || c == u'[')
            text += u'[' + QString(c) + u']';
        else
            text += c;
    }
    // The column name is compared in upper case, so the pattern's ASCII letters are raised too:
    // "id_" becomes "%ID[_]%". An empty search text gives "%%", which matches every column name.
    QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
    for (QChar& c : pattern)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    // Names are quoted for object_id, so that tables whose names hold blanks or dots are found.
    return QStringLiteral("select  'COLUMN' AS \"OBJ_TYPE\" "
                          "       ,a.TABLE_CATALOG AS \"OBJ_DB\" "
                          "       ,a.COLUMN_NAME AS \"OBJ_NAME\" "
                          "       ,b.type AS \"REF_OBJ_TYPE\" "
                          "       ,a.TABLE_CATALOG AS \"REF_OBJ_DB\" "
                          "       ,TABLE_SCHEMA + '.' + TABLE_NAME AS \"REF_OBJ_NAME\" "
                          "       ,'' AS \"REF_DB_LINK\" "
                          "       ,TABLE_SCHEMA AS \"REF_OBJ_SCHEMA\" "
                          "       ,TABLE_NAME AS \"REF_OBJ_TABLE\" "
                          "  from  INFORMATION_SCHEMA.COLUMNS a "
                          " inner  join sys.objects b "
                          "    on  object_id(QUOTENAME(TABLE_CATALOG) + '.' + QUOTENAME(TABLE_SCHEMA) + '.' + "
                          "QUOTENAME(TABLE_NAME)) = b.object_id "
                          " WHERE "
                          " a.TABLE_CATALOG = (N")
           + QuoteLiteral(database) + QStringLiteral(") AND UPPER(COLUMN_NAME) LIKE N") + QuoteLiteral(pattern);
}

namespace {

bool isLoginDatabase(int image) { return image == kLoginDatabaseImage || image == kAzureDatabaseImage; }

// An object node's image number is its object type, so the two can be compared directly.
bool isObjectImage(int image)
{
    switch (image) {
    case ObjType::Table:
    case ObjType::View:
    case ObjType::Procedure:
    case ObjType::Function:
    case ObjType::Trigger:
    case ObjType::Synonym: return true;
    default: return false;
    }
}

QString qualified(const ObjName& n) { return QuoteIdentifier(n.schema) + u'.' + QuoteIdentifier(n.name); }
// The node's object: the names the catalog gave it where the tree keeps them ("dbo" and "d.ot"
// are no "dbo.d" and "ot").
ObjName objectOf(const NodeSel& n) { return n.object.name.isEmpty() ? SplitObjName(n.text) : n.object; }

} // namespace

QString TreeInsertText(std::vector<NodeSel> nodes)
{
    // Sorting by level puts a login database ahead of its objects, so loginDb is set before they
    // are written.
    std::stable_sort(nodes.begin(), nodes.end(), [](const NodeSel& a, const NodeSel& b) {
        return std::tie(a.level, a.parentIndex, a.index) < std::tie(b.level, b.parentIndex, b.index);
    });
    // Nodes under a collapsed parent are not visible and take no part.
    std::erase_if(nodes, [](const NodeSel& n) { return !n.parentExpanded; });
    QString text;
    QString loginDb; // the quoted login database, once its node is among the selection
    for (size_t i = 0; i < nodes.size(); ++i) {
        const NodeSel& n = nodes[i];
        if (!text.isEmpty()) {
            const NodeSel& prev = nodes[i - 1];
            // Neighbours of one kind form a comma list. After a login database nothing is added,
            // because its branch below has written its own blank or no text at all.
            if (n.level >= 3 && prev.level == n.level && prev.image == n.image)
                text += QStringLiteral(", ");
            else if (!isLoginDatabase(prev.image))
                text += u' ';
        }
        const bool last = i + 1 == nodes.size();
        // A node that carries its own database is qualified with that one, whatever loginDb holds.
        if (!n.database.isEmpty()) {
            text += QuoteIdentifier(n.database) + u'.' + qualified(objectOf(n));
        } else if (n.level == 3 && isObjectImage(n.image)) {
            // With login database "Shop" and tables "dbo.A" and "dbo.B" selected, the result is
            // "[Shop].[dbo].[A], [Shop].[dbo].[B]".
            text += (loginDb.isEmpty() ? QString() : loginDb + u'.') + qualified(objectOf(n));
        } else if (isLoginDatabase(n.image) && !last) {
            // The name is held back as a prefix for later objects and written here only when
            // another database follows. As the last node it takes the final branch instead, which
            // also keeps nodes[i + 1] in range.
            loginDb = QuoteIdentifier(n.text);
            if (nodes[i + 1].image == kDatabaseImage)
                text += loginDb + u' ';
        } else {
            text += QuoteIdentifier(n.text);
        }
    }
    return text;
}

QString ListInsertText(const std::vector<ListSel>& items, const QString& loginDatabase)
{
    QString text;
    for (const ListSel& item : items) {
        if (!text.isEmpty())
            text += u' ';
        const ObjName n = item.object.name.isEmpty() ? SplitObjName(item.caption) : item.object;
        // Hits in the login database go without a database prefix; the comparison is
        // case-sensitive.
        if (!item.database.isEmpty() && item.database != loginDatabase)
            text += QuoteIdentifier(item.database) + u'.';
        text += qualified(n);
    }
    return text;
}

} // namespace qv::palette
