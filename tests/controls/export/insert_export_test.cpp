/*
 * Follows an INSERT script from the query's text to the file. InsertTableFromSql finds the one
 * table a query reads or reports that the user must be asked, QuoteTableName puts that name in
 * brackets, BuildInsertScript turns the records into statements, and WriteInsertScript saves the
 * lines. ExportData plays the data set; it takes its records through Add before Open. Bracketing
 * hangs on the global UseLowerName, so the tests whose expected text depends on it set it through
 * BracketOption.
 */
#include <gtest/gtest.h>

#include "services/options.h"
#include "services/qvstrings.h"
#include "controls/export/export_data_helper.h"
#include "controls/export/insert_export.h"
#include "platform/dropped_errors.h"

using namespace qv;
using namespace qv::exporting;
using qvtest::ExportData;

namespace {

// Sets the bracket option for one test and puts it back afterwards.
struct BracketOption {
    // The old value is saved in the initializer list, before the body overwrites it. The change
    // lasts as long as the object's scope, so a test can switch the option by opening a block or
    // declaring another object.
    explicit BracketOption(bool on) : saved(qvOption.UseLowerName) { qvOption.UseLowerName = on; }
    ~BracketOption() { qvOption.UseLowerName = saved; }
    bool saved;
};

} // namespace

TEST(InsertExport, TableNameFromTheStatement)
{
    // An empty name has two meanings, told apart by ask: true for a query that is not plainly one
    // table's, so the user has to name it; false for text that is no such query, as an UPDATE or a
    // lone comment. A name that was found comes with ask false and without its alias.
    struct Case {
        const char* sql;
        const char* name;
        bool ask;
    };
    const Case cases[] = {
        {"select a, b from dbo.t1 x", "dbo.t1", false},
        {"-- heading\nselect a from dbo.t1 x; select 1", "dbo.t1", false},
        {"select * from [my table] x", "[my table]", false},
        {"select * from [my table]", "[my table]", false},
        {"SELECT x.a FROM  dbo.[my table] AS x WHERE x.a = 1", "dbo.[my table]", false},
        {"select * from a join b on a.id = b.id", "", true},
        {"update t set a = 1", "", false},
        {"-- only a comment", "", false},
        // Queries whose rows are not one table's: the user names the table.
        {"with x as (select 1 as a) select * from x", "", true},
        {"WITH x (a) AS (SELECT a FROM dbo.t1)\nSELECT a FROM x", "", true},
        {"/* lead */ with x as (select a from dbo.t1) select * from dbo.t2 where a in (select a from x)", "", true},
        {";with x as (select 1 as a) select * from x", "", false}, // nothing before the ";"
        {"select a from dbo.t1 union all select a from dbo.t2", "", true},
        {"select a from dbo.t1 except select a from dbo.t2", "", true},
        {"select a from dbo.t1 intersect select a from dbo.t2", "", true},
        {"select a from dbo.t1 for xml auto", "", true},
        {"select a from dbo.t1 for system_time as of '2024-01-01'", "", true},
        // The same words inside parentheses, a string or a name do not count.
        {"select a from dbo.t1 x where a in (select b from dbo.t2 union select 1)", "dbo.t1", false},
        {"select 'union' as [for], a from dbo.t1", "dbo.t1", false},
        {"select a as with_x from dbo.t1", "dbo.t1", false},
        // A query without FROM reads no table.
        {"select 1 as a order by a", "", true},
        {"select 1 as a where 1 = 1", "", true},
        {"select @@version", "", true},
        {"select a, (select max(b) from dbo.t2) as m", "", true},
        // Names read as the server reads them: a "'", "," or keyword inside a quoted name is the
        // name's, a comment is no code.
        {"select b.code, a.id from [x'] a join [y'] b on b.id = a.id", "", true},
        {"select b.code from \"x'\" a, \"y'\" b", "", true},
        {"select * from [x']", "[x']", false},
        {"select * from [a,b] x where x.id = 1", "[a,b]", false},
        {"select * from [a join b]", "[a join b]", false},
        {"select * from dbo . t1 x /* , dbo.t2 */ -- join t3\nwhere x.a = 1", "dbo.t1", false},
        {"select * from db..t", "db..t", false},
        {"select * from t1 x cross apply dbo.f(x.a) y", "", true},
        {"select * from t1 pivot (max(a) for b in ([1])) p", "", true},
        {"select * from (select a from t1) x", "", true},
        {"select * from dbo.f(1)", "", true},
        {"select * from @t", "", true},
        {"select * from t1 with (nolock) where a in (select a from t2 x join t3 y on x.a = y.a)", "t1", false},
    };
    // The list may hold entries from earlier tests; emptied here, it shows at the end only what
    // this loop dropped.
    ClearDroppedErrors();
    for (const Case& c : cases) {
        bool ask = false;
        EXPECT_EQ(InsertTableFromSql(QString::fromUtf8(c.sql), &ask), QString::fromUtf8(c.name)) << c.sql;
        EXPECT_EQ(ask, c.ask) << c.sql;
    }
    // Every one of them is a normal query: none is a failure of the reading.
    EXPECT_EQ(DroppedErrors(), QStringList());
}

// Awkward names through the reading of the statement, the quoting and the script: each name
// comes out once, quoted, whole; two of them joined are no one table's.
TEST(InsertExport, AwkwardNamesReachTheScriptWhole)
{
    // Each name breaks a different shortcut: %1 and %2 would be filled by a later QString::arg, a
    // quote could open a string, brackets need doubling, and a dot or blank could split the name.
    const char* const names[] = {"Orders%1", "Orders%2", "x'", "a]b", "a[b", "my table", "a.b", "受注'明細"};
    BracketOption opt(true);
    for (const char* raw : names) {
        const QString name = QString::fromUtf8(raw);
        const QString quoted = QuoteForced(name);
        SCOPED_TRACE(name.toStdString());
        // Starts on the opposite of the expected answer, so the check fails if the function leaves
        // the flag untouched; the join below does the same with false.
        bool ask = true;
        const QString read = InsertTableFromSql("select t.id from dbo." + quoted + " t where t.id = 1", &ask);
        EXPECT_FALSE(ask);
        EXPECT_EQ(read, "dbo." + quoted);
        // Quoting a name that is already quoted must not quote it twice: only the bare dbo gains
        // brackets here.
        EXPECT_EQ(QuoteTableName(read), "[dbo]." + quoted);
        ExportData ds({"id int"});
        ds.Add({1});
        ds.Open();
        const QStringList lines = BuildInsertScript(ds, QuoteTableName(read));
        EXPECT_EQ(lines.value(0), "INSERT INTO [dbo]." + quoted + " ([id]) VALUES (1)");
        ask = false;
        EXPECT_EQ(InsertTableFromSql("select * from " + quoted + " a join [y'] b on b.id = a.id", &ask), QString());
        EXPECT_TRUE(ask);
    }
}

TEST(InsertExport, TableNamesAreQuotedPartByPart)
{
    // With the option off, only a name that needs brackets gets them: order is a keyword and x-y
    // has a hyphen, while dbo and t1 stay bare. Text after the name, such as the alias x, is
    // dropped, and a name in double quotes comes out in brackets with its doubled quotes made
    // single.
    struct Case {
        const char* text;
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {"dbo.t1", "[dbo].[t1]", "dbo.t1"},
        {"dbo.t1 x", "[dbo].[t1]", "dbo.t1"},
        {"[my table] x", "[my table]", "[my table]"},
        {"dbo.[a]]b] x", "[dbo].[a]]b]", "dbo.[a]]b]"},
        {"\"my \"\"q\"\" t\"", "[my \"q\" t]", "[my \"q\" t]"},
        {"db..t", "[db]..[t]", "db..t"},
        {"order", "[order]", "[order]"},
        {"x-y", "[x-y]", "[x-y]"},
    };
    for (bool on : {true, false}) {
        BracketOption opt(on);
        for (const Case& c : cases)
            EXPECT_EQ(QuoteTableName(QString::fromUtf8(c.text)), QString::fromUtf8(on ? c.on : c.off)) << c.text << on;
    }
    BracketOption opt(true);
    // Given as two arguments, schema and name are taken whole, so the dot does not split t.1] into
    // parts; its closing bracket is doubled and then the outer one follows, which makes three.
    EXPECT_EQ(QuoteTableName("dbo", "t.1]"), "[dbo].[t.1]]]");
}

TEST(InsertExport, ScriptOfASelectInTheSqlWindow)
{
    ExportData ds({"a int", "b nvarchar(10)", "c]d varchar(5)"});
    ds.Add({1, QStringLiteral("O'Brien"), QStringLiteral("x")});
    // A null value and an empty string are different data: the first must come out as NULL, the
    // second as N''.
    ds.Add({QVariant(), QString(""), QVariant()});
    ds.Open();
    bool ask = true;
    const QString table = InsertTableFromSql("select a, b, [c]]d] from dbo.t1 x", &ask);
    EXPECT_FALSE(ask);
    {
        BracketOption opt(true);
        const QStringList lines = BuildInsertScript(ds, QuoteTableName(table));
        // Each record adds two entries, the statement and its go. The N prefix follows the
        // column's type, not the text: nvarchar b has it, varchar c]d does not.
        EXPECT_EQ(lines, QStringList({"INSERT INTO [dbo].[t1] ([a], [b], [c]]d]) VALUES (1, N'O''Brien', 'x')", "go",
                                      "INSERT INTO [dbo].[t1] ([a], [b], [c]]d]) VALUES (NULL, N'', NULL)", "go"}));
    }
    BracketOption opt(false);
    const QStringList lines = BuildInsertScript(ds, QuoteTableName(table));
    // Brackets stay on c]d even with the option off, because the name could not be read without
    // them.
    EXPECT_EQ(lines.first(), "INSERT INTO dbo.t1 (a, b, [c]]d]) VALUES (1, N'O''Brien', 'x')");
}

TEST(InsertExport, LiteralsByType)
{
    struct Case {
        const char* type;
        QVariant value;
        const char* literal;
    };
    // The declared type decides the form. A fraction is filled up to the type's scale, so 03:04:05
    // in a datetime2(7) ends in .0000000 and in a datetime2(0) has none. Dates with a time are
    // joined by T, except datetimeoffset, which keeps its blanks. Numbers lose trailing zeros
    // (12.30 gives 12.3), and an empty binary is 0x, not NULL.
    const Case cases[] = {
        {"varchar(10)", QVariant(), "NULL"},
        {"varchar(10)", QString(""), "''"},
        {"varchar(10)", QStringLiteral("O'Brien"), "'O''Brien'"},
        {"nvarchar(10)", QVariant(), "NULL"},
        {"nvarchar(10)", QString(""), "N''"},
        {"nchar(3)", QStringLiteral("表"), "N'表'"},
        {"text", QStringLiteral("t"), "'t'"},
        {"ntext", QStringLiteral("t"), "N't'"},
        {"bit", true, "1"},
        {"bit", false, "0"},
        {"bit", QVariant(), "NULL"},
        {"int", -5, "-5"},
        {"bigint", QVariant(), "NULL"},
        {"decimal(10,2)", QStringLiteral("12.30"), "12.3"},
        {"money", QStringLiteral("-1.5"), "-1.5"},
        {"float", 0.1, "0.1"},
        {"float", 1.0 / 3.0, "0.3333333333333333"},
        {"real", 0.1, "0.1"},
        {"uniqueidentifier", QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
        {"uniqueidentifier", QVariant(), "NULL"},
        {"varbinary(10)", QByteArray("\x0A\x1B"), "0x0A1B"},
        {"varbinary(10)", QByteArray(""), "0x"},
        {"binary(2)", QByteArray("\xFF\x00", 2), "0xFF00"},
        {"image", QVariant(), "NULL"},
        {"datetime2(7)", QStringLiteral("2024-01-02 03:04:05.1234567"), "'2024-01-02T03:04:05.1234567'"},
        {"datetime2(7)", QStringLiteral("2024-01-02 03:04:05"), "'2024-01-02T03:04:05.0000000'"},
        {"datetime2(0)", QStringLiteral("2024-01-02 03:04:05"), "'2024-01-02T03:04:05'"},
        {"datetime2(3)", QStringLiteral("2024-01-02 03:04:05.100"), "'2024-01-02T03:04:05.100'"},
        {"datetime", QStringLiteral("2024-01-02 03:04:05.997"), "'2024-01-02T03:04:05.997'"},
        {"smalldatetime", QStringLiteral("2024-01-02 03:04:00"), "'2024-01-02T03:04:00'"},
        {"date", QStringLiteral("2024-01-02"), "'2024-01-02'"},
        {"time(7)", QStringLiteral("23:59:59.9999999"), "'23:59:59.9999999'"},
        {"datetimeoffset(7)", QStringLiteral("2024-01-02 03:04:05.1234567 +09:00"), "'2024-01-02 03:04:05.1234567 +09:00'"},
    };
    for (const Case& c : cases) {
        // The definition is a name and a type, so every case gets a fresh data set with the single
        // column v and one record.
        ExportData ds({QStringLiteral("v ") + QString::fromUtf8(c.type)});
        ds.Add({c.value});
        ds.Open();
        EXPECT_EQ(SqlLiteral(*ds.Fields()[0]), QString::fromUtf8(c.literal)) << c.type << " " << c.value.toString().toStdString();
    }
}

TEST(InsertExport, StopKeepsTheStatementsBuiltSoFarAndTheFileIsWritten)
{
    ExportData ds({"n int"});
    for (int i = 1; i <= 5000; ++i)
        ds.Add({i});
    ds.Open();
    BracketOption opt(true);
    int polled = 0;
    ExportOutcome r;
    // The stop function is polled before each record: polls 1 to 1000 return false and the 1001st
    // returns true, so 1000 records are done. At two lines each that is 2000 lines, with the last
    // statement at index 1998 and its go at 1999.
    const QStringList lines = BuildInsertScript(ds, "[t]", [&] { return ++polled > 1000; }, {}, &r);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.records, 1000);
    ASSERT_EQ(lines.size(), 2000);
    EXPECT_EQ(lines[1998], "INSERT INTO [t] ([n]) VALUES (1000)");
    const QString path = qvtest::exportFile("insert.sql");
    qvOption.Encoding = 2;
    WriteInsertScript(path, lines.mid(0, 2));
    // The file starts with the UTF-8 byte order mark, and each line, the last one too, ends in a
    // carriage return and line feed.
    EXPECT_EQ(qvtest::fileBytes(path), QByteArray("\xEF\xBB\xBFINSERT INTO [t] ([n]) VALUES (1)\r\ngo\r\n"));
}
