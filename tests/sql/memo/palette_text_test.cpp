/*
 * Checks the SQL and identifier text built for the palette: split captions, catalog queries by
 * server version, the column-name search, and the text inserted from a tree or a list. Expected
 * strings are mostly compared whole, so even the spacing inside a statement counts. The search is
 * also tested by its effect: LikePattern cuts the pattern out of the generated statement and Like
 * runs it over sample names, so no server is needed.
 */
#include "sql/palette_text.h"

#include <ostream>

#include <gtest/gtest.h>
#include "support/qt_print.h"


using namespace qv;
using namespace qv::palette;

TEST(PaletteText, SplitsDottedCaptions)
{
    // Only the last two parts are kept, so db.dbo.t yields schema dbo and name t. A space does not
    // split a name.
    const struct {
        QString text, schema, name;
    } cases[] = {
        {"t", "", "t"},
        {"dbo.t", "dbo", "t"},
        {"db.dbo.t", "dbo", "t"},
        {"sales.Order Lines", "sales", "Order Lines"},
    };
    for (const auto& c : cases) {
        const ObjName n = SplitObjName(c.text);
        EXPECT_EQ(n.schema, c.schema) << c.text.toStdString();
        EXPECT_EQ(n.name, c.name) << c.text.toStdString();
    }
}

TEST(PaletteText, CatalogStatementsByServerVersion)
{
    EXPECT_EQ(KindTypeLiterals(45, false), QStringList{"'U'"});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(KindTypeLiterals(45, true), (QStringList{"'U'", "'S'"}));
    EXPECT_EQ(KindTypeLiterals(52, false), (QStringList{"'FN'", "'IF'", "'TF'"}));
    EXPECT_EQ(ObjectListSql(15, {"'V'"}),
              " select name,schema_name(schema_id) from sys.objects where type in('V') order by schema_name(schema_id),    name");
    // SQL Server 2000 has no schema_name(): the owner is a user.
    EXPECT_EQ(ObjectListSql(8, {"'U'"}), " select name,user_name(uid) from sysobjects where xtype in('U') order by user_name(uid),    name");
    EXPECT_EQ(ColumnListSql("dbo", "O'Brien"),
              " select COLUMN_NAME from INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = N'dbo' AND  TABLE_NAME = N'O''Brien' ORDER BY ORDINAL_POSITION");
    EXPECT_EQ(UseSql("Sales Demo"), "use [Sales Demo]");
}

TEST(PaletteText, ReverseSearchUpperCasesAsciiAndQuotesLiterals)
{
    const QString sql = ReverseSearchSql(15, "Sales'Demo", QStringLiteral("id_ä"));
    EXPECT_TRUE(sql.startsWith("select  'COLUMN' AS \"OBJ_TYPE\" "));
    // Only ASCII letters are upper-cased, so ä stays as typed. The underscore becomes [_] because
    // a bare one would match any character.
    EXPECT_TRUE(sql.endsWith(" a.TABLE_CATALOG = (N'Sales''Demo') AND UPPER(COLUMN_NAME) LIKE N'%ID[_]ä%'")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("object_id(QUOTENAME(TABLE_CATALOG) + '.' + QUOTENAME(TABLE_SCHEMA) + '.' + QUOTENAME(TABLE_NAME)) = b.object_id"));
    EXPECT_EQ(ReverseSearchSql(9, "d", "x").isEmpty(), false);
    EXPECT_TRUE(ReverseSearchSql(8, "d", "x").isEmpty()); // no catalog views before 2005
}

namespace {

// SQL Server's LIKE over one value: "%", "_" and bracketed sets ("[_]", "[[]", "[a-c]").
bool Like(QStringView value, QStringView pattern)
{
    if (pattern.isEmpty())
        return value.isEmpty();
    const QChar p = pattern.front();
    if (p == u'%') {
        // k runs up to size() inclusive, so % can take nothing, a part, or the whole rest of the
        // value.
        for (qsizetype k = 0; k <= value.size(); ++k)
            if (Like(value.mid(k), pattern.mid(1)))
                return true;
        return false;
    }
    if (value.isEmpty())
        return false;
    if (p == u'_')
        return Like(value.mid(1), pattern.mid(1));
    if (p == u'[') {
        // Searching from 2 lets a ] right after the [ count as a member. In "[[]" the close is
        // found at 2, which leaves "[" as the set.
        const qsizetype close = pattern.indexOf(u']', 2);
        if (close < 0)
            return false;
        const QStringView set = pattern.mid(1, close - 1);
        bool in = false;
        for (qsizetype k = 0; k < set.size(); ++k) {
            // A hyphen forms a range only with a character on both sides; otherwise it is an
            // ordinary member.
            if (k + 2 < set.size() && set[k + 1] == u'-') {
                in = in || (value.front() >= set[k] && value.front() <= set[k + 2]);
                k += 2;
            } else {
                in = in || value.front() == set[k];
            }
        }
        return in && Like(value.mid(1), pattern.mid(close + 1));
    }
    return value.front() == p && Like(value.mid(1), pattern.mid(1));
}

// The N'...' pattern after LIKE in a reverse-search statement.
QString LikePattern(const QString& sql)
{
    // The pattern is the statement's last literal. Skipping the seven characters of LIKE N' and
    // chopping the closing quote leaves its body, where doubled quotes are then undone.
    const qsizetype at = sql.lastIndexOf(QStringLiteral("LIKE N'"));
    return at < 0 ? QString() : sql.mid(at + 7).chopped(1).replace(QStringLiteral("''"), QStringLiteral("'"));
}

} // namespace

TEST(PaletteText, ReverseSearchFindsTheTypedTextLiterally)
{
    // The server upper-cases the column names; the search finds those that hold the typed text.
    const QStringList names{"CUSTOMER_ID", "CUSTOMERXID", "RATE%", "RATE1", "A[B]C", "AB", "O'BRIEN_NO"};
    // r_id must miss CUSTOMERXID, which a bare _ would match through its X. Likewise [b] read as a
    // set would find any name holding a B, such as AB.
    const struct {
        QString typed;
        QStringList found;
    } cases[] = {
        {"r_id", {"CUSTOMER_ID"}},
        {"%", {"RATE%"}},
        {"e%", {"RATE%"}},
        {"[b]", {"A[B]C"}},
        {"[", {"A[B]C"}},
        {"o'b", {"O'BRIEN_NO"}},
        {"id", {"CUSTOMER_ID", "CUSTOMERXID"}},
    };
    for (const auto& c : cases) {
        const QString pattern = LikePattern(ReverseSearchSql(15, "SalesDemo", c.typed));
        QStringList found;
        for (const QString& n : names)
            if (Like(n, pattern))
                found << n;
        EXPECT_EQ(found, c.found) << c.typed.toStdString() << " -> " << pattern.toStdString();
    }
}

TEST(PaletteText, TreeInsertTextQuotesAndQualifies)
{
    auto col = [](const QString& text, int index) { return NodeSel{text, {}, kColumnImage, 4, index, 0, true}; };
    auto table = [](const QString& text, int index, const QString& db = {}) {
        return NodeSel{text, db, 45, 3, index, 0, true};
    };
    const NodeSel loginDb{"SalesDemo", {}, kLoginDatabaseImage, 1, 0, 0, true};
    const NodeSel otherDb{"archive", {}, kDatabaseImage, 1, 1, 0, true};
    // Output does not follow the order of selection: columns given with indexes 2, 0, 1 come out
    // as c1, c2, c3, and a table precedes its column. Columns are joined by commas, as are tables,
    // while a table and its column get a space. The login database becomes a dotted prefix when
    // its table is selected too.
    const struct {
        const char* what;
        std::vector<NodeSel> nodes;
        QString text;
    } cases[] = {
        {"three columns", {col("c3", 2), col("c1", 0), col("c2", 1)}, "[c1], [c2], [c3]"},
        {"a bracket in a name", {col("a]b", 0)}, "[a]]b]"},
        {"a table", {table("dbo.Orders", 1)}, "[dbo].[Orders]"},
        {"two tables", {table("dbo.A", 0), table("dbo.B", 1)}, "[dbo].[A], [dbo].[B]"},
        {"a table of another database", {table("dbo.t", 0, "archive")}, "[archive].[dbo].[t]"},
        {"the login database with its table", {table("dbo.Orders", 1), loginDb}, "[SalesDemo].[dbo].[Orders]"},
        {"the login database alone", {loginDb}, "[SalesDemo]"},
        {"the login database and another", {otherDb, loginDb}, "[SalesDemo] [archive]"},
        {"a table and its column", {col("id", 0), table("dbo.t", 0)}, "[dbo].[t] [id]"},
        {"a hidden node takes no part", {table("dbo.t", 0), NodeSel{"x", {}, kColumnImage, 4, 0, 3, false}}, "[dbo].[t]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TreeInsertText(c.nodes), c.text) << c.what;
}

TEST(PaletteText, ListInsertTextQualifiesOtherDatabases)
{
    // The database is prefixed only when it differs from the current one, and an empty one adds no
    // prefix. A caption that already starts with archive does not get it twice.
    EXPECT_EQ(ListInsertText({{"dbo.Orders", "SalesDemo"}, {"archive.dbo.Old", "archive"}}, "SalesDemo"),
              "[dbo].[Orders] [archive].[dbo].[Old]");
    EXPECT_EQ(ListInsertText({{"dbo.x]y", ""}}, "SalesDemo"), "[dbo].[x]]y]");
    EXPECT_EQ(ListInsertText({}, "SalesDemo"), "");
}
