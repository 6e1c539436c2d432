// The index adviser's analysis without a window: names, plan arguments, candidate columns,
// proposals against a fake catalog, the statements and the cost test's texts.
#include "tools/adviser/adviser_text.h"

#include "services/options.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::adviser;

namespace {

struct OptionGuard {
    TqvOption saved = qvOption;
    OptionGuard() { qvOption.UseLowerName = true; }
    ~OptionGuard() { qvOption = saved; }
};

TEST(AdviserText, EraseStrAndCountDots)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"[dbo]", "dbo"}, {"Orders;", "Orders"}, {"\"My \"\"T\"\"\"", "My \"T\""}, {"a[b]c", "abc"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(EraseStr(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(CountDots("a.b.c"), 2);
    EXPECT_EQ(CountDots("abc"), 0);
    EXPECT_EQ(CountDots("[a.b].[c]"), 1); // a "." inside brackets is the name's
}

TEST(AdviserText, PlanArgumentGivesTheUsedIndex)
{
    UsedIndex u;
    ASSERT_TRUE(PlanUsedIndex("Clustered Index Scan", "OBJECT:([db].[dbo].[T].[PK_T])", u));
    EXPECT_EQ(u, (UsedIndex{"db", "dbo", "PK_T"}));
    ASSERT_TRUE(PlanUsedIndex("Index Seek", "OBJECT:([Sales].[dbo].[Orders].[IX_Cust] AS [o]), SEEK:([o].[CustomerID]=(5))", u));
    EXPECT_EQ(u, (UsedIndex{"Sales", "dbo", "IX_Cust"}));
    // A heap names only three parts; other operators are not index reads.
    EXPECT_FALSE(PlanUsedIndex("Table Scan", "OBJECT:([db].[dbo].[T])", u));
    EXPECT_FALSE(PlanUsedIndex("Index Scan", "OBJECT:([db].[dbo].[T])", u));
    EXPECT_FALSE(PlanUsedIndex("Sort", "ORDER BY:([db].[dbo].[T].[a] ASC)", u));
    // Names after the first ")" are not read.
    EXPECT_EQ(PlanArgumentNames("X:([a].[b]), Y:([c].[d])"), (QStringList{"a", "b"}));
    // A "]", "." or ")" inside a bracketed name is the name's.
    EXPECT_EQ(PlanArgumentNames("OBJECT:([d]]b].[dbo].[T.1)].[IX_a]]b] AS [o])"), (QStringList{"d]b", "dbo", "T.1)", "IX_a]b"}));
}

TEST(AdviserText, CandidateColumnsByDotsAndOrGroups)
{
    int ors = -1;
    const QList<CandidateColumn> c =
        CandidateColumns({"o.CustomerID", "=", "5", "OR", "[db].[dbo].[T].[c]", "x.y.z", "col"}, &ors);
    EXPECT_EQ(ors, 1);
    ASSERT_EQ(c.size(), 7);
    EXPECT_EQ(c[0].table, "o");
    EXPECT_EQ(c[0].column, "CustomerID");
    EXPECT_EQ(c[0].indexNo, 0);
    EXPECT_EQ(c[3].indexNo, 1); // the OR token opens its group
    EXPECT_EQ(c[4].table, "T");
    EXPECT_EQ(c[4].column, "c");
    EXPECT_EQ(c[5].table, "y");
    EXPECT_EQ(c[5].column, "z");
    EXPECT_TRUE(c[6].table.isEmpty());
    EXPECT_EQ(c[6].column, "col");
}

TEST(AdviserText, ProposalsWrapAroundUpToTheLimit)
{
    OptionGuard g;
    EXPECT_EQ(ProposalColumnTexts({"A", "B", "C"}, 2), (QStringList{"[A], [B]", "[B], [C]", "[C], [A]"}));
    EXPECT_EQ(ProposalColumnTexts({"A", "B", "C"}, 3), (QStringList{"[A], [B], [C]", "[B], [C], [A]", "[C], [A], [B]"}));
    EXPECT_EQ(ProposalColumnTexts({"A"}, 2), QStringList{"[A]"});
    EXPECT_TRUE(ProposalColumnTexts({}, 2).isEmpty());
}

// A catalog with tables Orders (index PK_Orders on OrderID, IX_Cust on CustomerID, OrderDate)
// and Lines (no index) in Sales, and a view V.
struct FakeCatalog {
    QStringList asked;
    Catalog make()
    {
        Catalog c;
        c.defaultSchema = [this](const QString& db) {
            asked << "schema " + db;
            return QString("dbo");
        };
        c.isTable = [this](const QString& db, const QString& s, const QString& n) {
            asked << "type " + db + "." + s + "." + n;
            return n == "Orders" || n == "Lines";
        };
        c.indexes = [](const QString&, const QString&, const QString& t) {
            QList<QStringList> rows;
            if (t == "Orders")
                rows = {{"dbo", "PK_Orders", "1"}, {"dbo", "IX_Cust", "0"}, {"dbo", "Orders", "0"}};
            return rows;
        };
        c.indexColumns = [](const QString&, const QString&, const QString&, const QString& i, bool included) {
            if (included)
                return i == "PK_Orders" ? QStringList{"Note"} : QStringList{};
            if (i == "PK_Orders")
                return QStringList{"OrderID"};
            if (i == "IX_Cust")
                return QStringList{"CustomerID", "OrderDate"};
            return QStringList{}; // the heap row
        };
        c.columnName = [this](const QString&, const QString&, const QString& t, const QString& col) -> std::optional<QString> {
            asked << "column " + t + "." + col;
            // The server ignores letter case here (Sales' collation is case-insensitive).
            for (const auto& [table, column] : {std::pair{"Orders", "CustomerID"}, {"Orders", "OrderDate"}, {"Lines", "Qty"}})
                if (t == table && col.compare(column, Qt::CaseInsensitive) == 0)
                    return QString(column);
            return std::nullopt;
        };
        return c;
    }
};

QStringList Flat(const QList<TableNode>& tree)
{
    QStringList out;
    for (const TableNode& t : tree) {
        out << t.text;
        for (const IndexNode& i : t.indexes)
            out << "  " + (QStringList{i.text} + i.sub).join("|");
    }
    return out;
}

TEST(AdviserText, CurrentIndexesMarkWhatThePlanUses)
{
    OptionGuard g;
    FakeCatalog f;
    QList<TableNode> current;
    ListCurrentIndexes({{"Orders", "o"}, {"dbo.Lines", ""}, {"V", ""}}, "Sales", {{"Sales", "dbo", "IX_Cust"}}, f.make(),
                       current);
    EXPECT_EQ(Flat(current),
              (QStringList{"Orders", "  PK_Orders|UNIQUE INDEX|[OrderID](Note)|未使用|Sales|dbo|Orders",
                           "  IX_Cust|NONUNIQUE INDEX|[CustomerID], [OrderDate]|使用|Sales|dbo|Orders", "dbo.Lines",
                           "  (インデックスがありません)"}));
}

TEST(AdviserText, ProposalsFollowAliasesAndOrGroups)
{
    OptionGuard g;
    const struct {
        QStringList tokens;
        QStringList expected;
    } cases[] = {
        // Both qualified by the alias: two two-column proposals, the second name numbered.
        {{"o.CustomerID", "=", "5", "AND", "o.OrderDate", ">", "'2024-01-01'"},
         {"Orders", "  IX_Cust|NONUNIQUE INDEX|[CustomerID], [OrderDate]|作成済|Sales|dbo|Orders",
          "  idx_Orders|NONUNIQUE INDEX|[OrderDate], [CustomerID]|未作成|Sales|dbo|Orders"}},
        // Two OR groups: one one-column proposal each.
        {{"CustomerID", "=", "5", "or", "OrderDate", ">", "'2024-01-01'"},
         {"Orders", "  idx_Orders|NONUNIQUE INDEX|[CustomerID]|未作成|Sales|dbo|Orders",
          "  idx_Orders2|NONUNIQUE INDEX|[OrderDate]|未作成|Sales|dbo|Orders"}},
        // The table's own name does not qualify a column when the statement gave an alias.
        {{"Orders.CustomerID", "=", "5"}, {}},
        // Written in another letter case, the columns are the server's: the existing index is
        // found, and two spellings of one column make one column.
        {{"o.customerid", "=", "5", "AND", "o.ORDERDATE", ">", "'2024-01-01'", "AND", "o.CustomerId", "=", "6"},
         {"Orders", "  IX_Cust|NONUNIQUE INDEX|[CustomerID], [OrderDate]|作成済|Sales|dbo|Orders",
          "  idx_Orders|NONUNIQUE INDEX|[OrderDate], [CustomerID]|未作成|Sales|dbo|Orders"}},
        // A qualified name the table has no column of is proposed for nothing.
        {{"o.Nope", "=", "5"}, {}},
    };
    for (const auto& c : cases) {
        FakeCatalog f;
        const Catalog cat = f.make();
        QList<TableNode> current, proposed;
        ListCurrentIndexes({{"Orders", "o"}}, "Sales", {}, cat, current);
        ProposeIndexes({{"Orders", "o"}}, "Sales", c.tokens, 2, cat, current, proposed);
        EXPECT_EQ(Flat(proposed), c.expected) << c.tokens.join(" ").toStdString();
    }
}

// On a database whose names count letter case, table K holds the columns ID and id and an index
// IX_K on id: a condition on ID is not what IX_K covers, and ID beside id are two columns.
TEST(AdviserText, CaseOnlyTwinColumnsAreTwoWhereTheServerSaysSo)
{
    OptionGuard g;
    Catalog cat;
    cat.defaultSchema = [](const QString&) { return QString("dbo"); };
    cat.isTable = [](const QString&, const QString&, const QString& n) { return n == "K"; };
    cat.indexes = [](const QString&, const QString&, const QString&) { return QList<QStringList>{{"dbo", "IX_K", "0"}}; };
    cat.indexColumns = [](const QString&, const QString&, const QString&, const QString&, bool included) {
        return included ? QStringList{} : QStringList{"id"};
    };
    cat.columnName = [](const QString&, const QString&, const QString&, const QString& col) -> std::optional<QString> {
        if (col == "ID" || col == "id")
            return col;
        return std::nullopt;
    };
    const struct {
        QStringList tokens;
        QStringList expected;
    } cases[] = {
        {{"ID", "=", "1"}, {"K", "  idx_K|NONUNIQUE INDEX|[ID]|未作成|Sales|dbo|K"}},
        {{"id", "=", "1"}, {"K", "  IX_K|NONUNIQUE INDEX|[id]|作成済|Sales|dbo|K"}},
        {{"k.ID", "=", "1", "AND", "k.id", "=", "2"},
         {"K", "  idx_K|NONUNIQUE INDEX|[ID], [id]|未作成|Sales|dbo|K", "  idx_K2|NONUNIQUE INDEX|[id], [ID]|未作成|Sales|dbo|K"}},
    };
    for (const auto& c : cases) {
        QList<TableNode> current, proposed;
        ListCurrentIndexes({{"K", "k"}}, "Sales", {}, cat, current);
        ProposeIndexes({{"K", "k"}}, "Sales", c.tokens, 2, cat, current, proposed);
        EXPECT_EQ(Flat(proposed), c.expected) << c.tokens.join(" ").toStdString();
    }
}

TEST(AdviserText, UnqualifiedColumnsAreLookedUpPerTable)
{
    OptionGuard g;
    FakeCatalog f;
    const Catalog cat = f.make();
    QList<TableNode> current, proposed;
    ProposeIndexes({{"Orders", ""}, {"Lines", "l"}}, "Sales", {"Qty", ">", "1"}, 2, cat, current, proposed);
    EXPECT_EQ(Flat(proposed), (QStringList{"Lines", "  idx_Lines|NONUNIQUE INDEX|[Qty]|未作成|Sales|dbo|Lines"}));
    EXPECT_TRUE(f.asked.contains("column Orders.Qty"));
    EXPECT_TRUE(f.asked.contains("column Lines.Qty"));
}

// Operators, literals (N'…' with its prefix), numbers and the condition's keywords stay in the
// list but never reach the catalog as column names; a column named N is still looked up.
TEST(AdviserText, OnlyNamesOfTheConditionAreLookedUp)
{
    OptionGuard g;
    const QStringList tokens{"Email", "=", "N", "'a@example.com'", "AND", "Rank", ">=", "-3", "OR", "Note", "IS",
                             "NOT", "NULL", "AND", "N", "<>", "1.5", "AND", "Code", "IN", "(1, 2)", "AND", "'o.x'"};
    const QList<CandidateColumn> c = CandidateColumns(tokens, nullptr);
    ASSERT_EQ(c.size(), tokens.size());
    QStringList names;
    for (const CandidateColumn& e : c)
        if (!e.value)
            names << e.column;
    EXPECT_EQ(names, (QStringList{"Email", "Rank", "Note", "N", "Code"}));
    FakeCatalog f;
    const Catalog cat = f.make();
    QList<TableNode> current, proposed;
    ProposeIndexes({{"Orders", "o"}}, "Sales", tokens, 2, cat, current, proposed);
    QStringList asked;
    for (const QString& a : f.asked)
        if (a.startsWith("column "))
            asked << a;
    EXPECT_EQ(asked, (QStringList{"column Orders.Email", "column Orders.Rank", "column Orders.Note", "column Orders.N",
                                  "column Orders.Code"}));
    EXPECT_TRUE(proposed.isEmpty()) << Flat(proposed).join("\n").toStdString();
}

TEST(AdviserText, Statements)
{
    OptionGuard g;
    EXPECT_EQ(TableTypeSql(15),
              "select xtype from sysobjects where schema_name(uid) = :OWNER collate database_default and name = :NAME");
    EXPECT_EQ(TableTypeSql(8),
              "select xtype from sysobjects where user_name(uid) = :OWNER collate database_default and name = :NAME");
    // Names reach object_id quoted, so a dot or bracket inside a name cannot split it.
    EXPECT_TRUE(IndexListSql(15, false).contains("object_id(quotename(:OWNER) + '.' + quotename(:TABLENAME))"));
    EXPECT_TRUE(IndexListSql(15, true).startsWith("select schema_name(b.uid) ,a.name"));
    EXPECT_TRUE(IndexColumnsSql(15, true).contains("a.is_included_column = 1"));
    EXPECT_TRUE(IndexColumnsSql(8, false).contains(":INDEX_NAME"));
    EXPECT_EQ(DropIndexSql(false, "Sales", "dbo", "Orders", "IX]1"), "use [Sales]\r\n drop index [dbo].[Orders].[IX]]1]");
    EXPECT_EQ(DropIndexSql(true, "Sales", "dbo", "Orders", "IX"), "use [Sales]\r\n drop index [IX] on [dbo].[Orders]");
    EXPECT_EQ(CreateIndexLines("Sales", "dbo", "Orders", "idx_Orders", "[A], [B]"),
              (QStringList{"use [Sales]", "go", "CREATE INDEX [idx_Orders]", "ON [dbo].[Orders]([A], [B])", "go"}));
    EXPECT_EQ(TestCreateIndexSql("Sales", "dbo", "Orders", "idx_Orders", "[A]"),
              "use [Sales]\r\ncreate index [idx_Orders]\r\non [dbo].[Orders]([A])");
}

TEST(AdviserText, CostDifference)
{
    const struct {
        const char *before, *after, *diff;
    } cases[] = {{"0.5", "0.2", "-0.3"}, {"0.0032831", "0.0065", "+0.003217"}, {"1", "1", " ±0"}, {"x", "0", " ±0"}};
    for (const auto& c : cases)
        EXPECT_EQ(CostDifference(c.before, c.after), QString::fromUtf8(c.diff)) << c.before << " " << c.after;
    const QString m = TestResultMessage("0.5", "0.2");
    EXPECT_TRUE(m.startsWith(QString::fromUtf8("              【テスト結果】              \r\n\r\n[インデックス作成前]　　0.5\r\n")));
    EXPECT_TRUE(m.contains(QString::fromUtf8("[　 　 　結果      　] 　-0.3\r\n\r\n※単位：コスト　(実行計画より算出します。\r\n")));
}

} // namespace
