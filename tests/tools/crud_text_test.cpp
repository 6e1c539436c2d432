// The table-access classification: which trace texts are taken, literal masking, the table
// name of a statement and the C/R/U/D marks by plan row and by text.
#include "tools/crud/crud_text.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::crud;

TEST(CrudText, LiteralMasking)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"select * from T where a = 123", "select * from T where a = 0"},
        {"select * from T1 where a = 45 and b = 'xy'", "select * from T1 where a = 0 and b = ''"},
        {"select * from T where a = 'it''s'", "select * from T where a = ''''"},
        {"select * from T where a=_1 and c = -7", "select * from T where a=_0 and c = -0"},
        {"select * from T where /* 12 */ a = 3 -- 45\n and \"c9 1\" = 8", "select * from T where /* 12 */ a = 0 -- 45\n and \"c9 1\" = 0"},
        {"select * from T where x = 3.25", "select * from T where x = 0.0"},
        // A line comment ends at a CR as at an LF: the value after it is masked.
        {"select * from T where a = 1 -- 23\r and b = 45", "select * from T where a = 0 -- 23\r and b = 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskLiterals(c.in), c.out) << c.in;
}

TEST(CrudText, GatherTakesOnlyDataStatements)
{
    const struct {
        const char* in;
        bool mask;
        const char* out; // nullptr: dropped
    } cases[] = {
        {"select * from T where id = 5", true, "select * from T where id = 0"},
        {"select * from T where id = 5", false, "select * from T where id = 5"},
        {"insert into T values (1, 'a')", true, "insert into T values (1, 'a')"},
        {" select 1", true, nullptr},
        {"exec dbo.proc 1", true, nullptr},
        {"-- c\nselect 1", true, nullptr},
        {"declare @p1 int\r\nset @p1=NULL\r\nexec sp_prepexec @p1 output,NULL,N'insert into T values (1)'\r\nselect @p1",
         true, "insert into T values (1)"},
        {"update T set a = ''q'' where b = 1", false, "update T set a = 'q' where b = 1"},
    };
    for (const auto& c : cases) {
        const auto got = GatherStatement(c.in, c.mask);
        if (!c.out)
            EXPECT_FALSE(got.has_value()) << c.in;
        else
            EXPECT_EQ(got.value_or("<dropped>"), c.out) << c.in;
    }
    QStringList list;
    AddDistinct(list, "select * from T where id = 0");
    AddDistinct(list, "SELECT * FROM t WHERE ID = 0");
    EXPECT_EQ(list.size(), 1);
}

TEST(CrudText, NameExtraction)
{
    const QStringList targets = {"ORDERS", "LINES"};
    const struct {
        const char *statement, *keyword, *name;
    } cases[] = {
        {"SELECT * FROM ORDERS WHERE A = 1", "FROM", "ORDERS"},
        {"SELECT * FROM SALES.DBO.LINES\r\nWHERE A = 1", "FROM", "LINES"},
        {"INSERT INTO DBO.ORDERS(A) VALUES (1)", "INTO", "ORDERS"},
        {"UPDATE \"MIXED\" SET A = 1", "UPDATE", "MIXED"},
        {"DELETE FROM [DBO].[ORDERS] WHERE A = 1", "FROM", "ORDERS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractName(c.statement, c.keyword, targets, nullptr), c.name) << c.statement;
    const QString ref = "|--Clustered Index Scan(OBJECT:([db].[dbo].[Lines].[PK]))";
    EXPECT_EQ(ExtractName("SELECT * FROM ORDERS O JOIN LINES L", "FROM", {"Lines"}, &ref), "LINES");
}

namespace {
PlanRow Stmt(const char* type) { return PlanRow{"stmt", "", type, ""}; }
PlanRow Op(const char* op, const char* defined = "[x]") { return PlanRow{"|--op", defined, "PLAN_ROW", op}; }
} // namespace

TEST(CrudText, PlanRowClassification)
{
    Classifier k({"ORDERS", "LINES"});
    const QString sel = "select * from Orders where id = 0";
    k.BeginStatement();
    EXPECT_TRUE(k.Plan(sel, Stmt("SELECT")).isEmpty());
    EXPECT_EQ(k.Plan(sel, Op("Table Scan")), (QList<Row>{{"ORDERS", "", "F", "", "", sel}}));
    EXPECT_EQ(k.Plan(sel, Op("Index Seek")), (QList<Row>{{"ORDERS", "", "*", "", "", sel}}));
    EXPECT_TRUE(k.Plan(sel, Op("Compute Scalar", "")).isEmpty());

    const QString upd = "update Lines set a = 0 where id = 0";
    k.BeginStatement();
    EXPECT_EQ(k.Plan(upd, Stmt("UPDATE")), (QList<Row>{{"LINES", "", "", "*", "", upd}}));
    EXPECT_TRUE(k.Plan(upd, Op("Table Scan")).isEmpty()); // no R rows under an UPDATE

    const QString ins = "insert into dbo.Orders values (1)";
    k.BeginStatement();
    EXPECT_EQ(k.Plan(ins, Stmt("INSERT")), (QList<Row>{{"ORDERS", "*", "", "", "", ins}}));

    const QString del = "delete from Orders where id = 0";
    k.BeginStatement();
    EXPECT_EQ(k.Plan(del, Stmt("DELETE")), (QList<Row>{{"ORDERS", "", "", "", "*", del}}));

    const QString other = "select * from Customers";
    k.BeginStatement();
    k.Plan(other, Stmt("SELECT"));
    EXPECT_TRUE(k.Plan(other, Op("Table Scan")).isEmpty()); // not a target
}

TEST(CrudText, FallbackByText)
{
    Classifier k({"ORDERS", "LINES"});
    const struct {
        const char* s;
        Row row;
    } cases[] = {
        {"delete from Orders where id in (select id from Lines where bad syntax", {"ORDERS", "", "*", "", "", ""}},
        {"insert into Lines values (1)", {"LINES", "*", "", "", "", ""}},
        {"update [dbo].[Lines] set a = 1", {"LINES", "", "", "*", "", ""}},
        {"select * from [Sales].[dbo].[Orders] where", {"ORDERS", "", "*", "", "", ""}},
        {"delete from Orders", {"ORDERS", "", "", "", "*", ""}},
    };
    for (const auto& c : cases) {
        k.BeginStatement();
        Row expected = c.row;
        expected.sql = c.s;
        EXPECT_EQ(k.Fallback(c.s), QList<Row>{expected}) << c.s;
    }
}

TEST(CrudText, TableListQueries)
{
    EXPECT_EQ(TableListSql("Sales", "o'ne", 15, true),
              "select  a.name   from  [Sales].sys.objects as a   left outer join [Sales].sys.extended_properties as b on "
              "b.name = N'MS_Description' and b.major_id = a.object_id and b.minor_id = 0  where  a.type in "
              "(N'S',N'U')    and  (a.type not in(N'S',N'U') or a.object_id in (select object_id from "
              "[Sales].sys.tables)) and a.schema_id =schema_id(N'o''ne')");
    EXPECT_TRUE(TableListSql("my db", "dbo", 15, false).contains("from  [my db].sys.objects"));
    EXPECT_TRUE(TableListSql("Sales", "dbo", 15, false).contains("\r\n and a.type <> N'S' and a.name <> N'dtproperties'"));
    EXPECT_TRUE(TableListSql("Sales", "dbo", 8, false).contains("from  [Sales].dbo.sysobjects as a "));
    EXPECT_TRUE(TraceStatementsSql("/t/a.trc", "Sales", 8).startsWith("select cast(TextData as nvarchar(4000)) TextData "));
    EXPECT_EQ(TraceStatementsSql("/t/a'b.trc", "Sa'les", 9),
              "select cast(TextData as nvarchar(max)) TextData   from ::fn_trace_gettable('/t/a''b.trc',1)  where   "
              "DatabaseName = N'Sa''les'   and  isnull(Error,0) = 0");
}
