// The table window's ソース page re-creates the table under the name it has: a text whose CREATE
// TABLE names another table (another name, another schema, another letter case) is refused with a
// box that names both, and a text that names the table itself however it quotes it goes on. A
// database part that is not the table's database (or a server's) names another table too.
#include "tables/table_recreate.h"

#include <gtest/gtest.h>

using namespace qv::table;

namespace {

const QString kNoSchemaMove = QString::fromUtf8("ALTER SCHEMA");
const QString kNoDatabaseMove = QString::fromUtf8("ソースから別のデータベースにテーブルを作成することはできません。");

} // namespace

TEST(SourceRenameRefusal, AnotherNameOrSchemaIsRefusedNamingBoth)
{
    const struct {
        const char* what;
        QString schema, table, text;
        QString shownFrom, shownTo; // "" for a text that keeps the table's name
        bool schemaMoved = false;
        bool databaseMoved = false;
        QString database = "sales";
    } cases[] = {
        {"another name", "dbo", "Orders", "CREATE TABLE [dbo].[Orders2] (a int)", "[dbo].[Orders]", "[dbo].[Orders2]"},
        {"a case-only twin", "dbo", "Orders", "create table dbo.orders (a int)", "[dbo].[Orders]", "[dbo].[orders]"},
        {"a blank at the start", "dbo", "Orders", "CREATE TABLE [dbo].[ Orders] (a int)", "[dbo].[Orders]", "[dbo].[ Orders]"},
        {"a bracket doubled in the text", "dbo", "Or]ders", "CREATE TABLE [dbo].[Or]]ders2] (a int)", "[dbo].[Or]]ders]",
         "[dbo].[Or]]ders2]"},
        {"an apostrophe, a dot, %1", "dbo", "O'r.d%1", "CREATE TABLE [dbo].[O'r.d%2] (a int)", "[dbo].[O'r.d%1]",
         "[dbo].[O'r.d%2]"},
        {"a double quote and Japanese, quoted identifiers", "dbo", QString::fromUtf8("注文"),
         QString::fromUtf8("CREATE TABLE \"dbo\".\"注文\"\"一覧\" (a int)"), QString::fromUtf8("[dbo].[注文]"),
         QString::fromUtf8("[dbo].[注文\"一覧]")},
        {"another schema", "dbo", "Orders", "CREATE TABLE [Sales].[Orders] (a int)", "[dbo].[Orders]", "[Sales].[Orders]", true},
        {"a schema in another letter case", "Sales", "Orders", "CREATE TABLE sales.Orders (a int)", "[Sales].[Orders]",
         "[sales].[Orders]", true},
        {"a comment naming the table before another", "dbo", "Orders",
         "-- CREATE TABLE [dbo].[Orders]\nCREATE TABLE [dbo].[Lines] (a int)", "[dbo].[Orders]", "[dbo].[Lines]"},
        {"another database", "dbo", "Orders", "CREATE TABLE [other].[dbo].[Orders] (a int)", "[sales].[dbo].[Orders]",
         "[other].[dbo].[Orders]", false, true},
        {"another database, bare, no schema", "dbo", "Orders", "create table other..Orders (a int)", "[sales].[dbo].[Orders]",
         "[other].[dbo].[Orders]", false, true},
        {"a database in another letter case", "dbo", "Orders", "CREATE TABLE [Sales].[dbo].[Orders] (a int)",
         "[sales].[dbo].[Orders]", "[Sales].[dbo].[Orders]", false, true},
        {"a database with a blank at the start", "dbo", "Orders", "CREATE TABLE [ sales].[dbo].[Orders] (a int)",
         "[sales].[dbo].[Orders]", "[ sales].[dbo].[Orders]", false, true},
        {"a database named with a bracket, a dot, an apostrophe, %1", "dbo", "Orders",
         "CREATE TABLE [s]]a.l'es%1].[dbo].[Orders] (a int)", "[s]]a.l'e%1].[dbo].[Orders]", "[s]]a.l'es%1].[dbo].[Orders]",
         false, true, "s]a.l'e%1"},
        {"a database with a double quote, and another schema", "dbo", "Orders",
         "CREATE TABLE \"o\"\"x\".[Sales].[Orders] (a int)", "[sales].[dbo].[Orders]", "[o\"x].[Sales].[Orders]", true, true},
        {"a server in front", "dbo", "Orders", "CREATE TABLE srv.sales.dbo.Orders (a int)", "[sales].[dbo].[Orders]",
         "[srv].[sales].[dbo].[Orders]", false, true},
        {"Japanese database", "dbo", "Orders", QString::fromUtf8("CREATE TABLE [販売].[dbo].[Orders] (a int)"),
         "[sales].[dbo].[Orders]", QString::fromUtf8("[販売].[dbo].[Orders]"), false, true},
        // Kept: the table's own name however written.
        {"the table's own database", "dbo", "Orders", "CREATE TABLE [sales].[dbo].[Orders] (a int)", "", ""},
        {"the table's own database, no schema", "dbo", "Orders", "CREATE TABLE sales..Orders (a int)", "", ""},
        {"the table's own awkward database", "dbo", "Orders", "CREATE TABLE [ s]]a.l'e%1].dbo.Orders (a int)", "", "", false,
         false, " s]a.l'e%1"},
        {"the same name bracketed", "dbo", "Orders", "CREATE TABLE [dbo].[Orders] (a int)", "", ""},
        {"the same name bare, after a comment naming another", "dbo", "Orders",
         "/* CREATE TABLE x */ CREATE TABLE dbo.Orders (a int)", "", ""},
        {"no schema in the text", "Sales", "Orders", "CREATE TABLE Orders (a int)", "", ""},
        {"a blank at the start kept, bracket kept", "dbo", " O]x", "CREATE TABLE [dbo].[ O]]x] (a int)", "", ""},
        {"Japanese kept", QString::fromUtf8("販売"), QString::fromUtf8("注文"),
         QString::fromUtf8("CREATE TABLE [販売].[注文] (a int)"), "", ""},
        {"no CREATE TABLE at all", "dbo", "Orders", "ALTER TABLE [dbo].[Orders2] ADD b int", "", ""},
        {"a string naming another", "dbo", "Orders", "CREATE TABLE [dbo].[Orders] (a varchar(9) DEFAULT 'CREATE TABLE x')", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString box = SourceRenameRefusal(c.text, c.database, c.schema, c.table);
        if (c.shownFrom.isEmpty()) {
            EXPECT_TRUE(box.isEmpty()) << box.toStdString();
            continue;
        }
        EXPECT_TRUE(box.startsWith(QString::fromUtf8("ソースの CREATE TABLE は、テーブルを別の名前で作成します。\r\n") + c.shownFrom +
                                   QString::fromUtf8(" → ") + c.shownTo + "\r\n"))
            << box.toStdString();
        EXPECT_TRUE(box.contains(QString::fromUtf8("オブジェクト一覧でテーブルを選んで F2 キーを押すと変更できます。"))) << box.toStdString();
        EXPECT_EQ(box.contains(kNoSchemaMove), c.schemaMoved) << box.toStdString();
        EXPECT_EQ(box.contains(kNoDatabaseMove), c.databaseMoved) << box.toStdString();
        EXPECT_TRUE(box.endsWith(QString::fromUtf8("何も実行していません。テーブルとそのデータは変更されていません。"))) << box.toStdString();
    }
}
