// A table's re-create while the grid renames columns: what it reads back from the server (keys,
// indexes, CHECK constraints, foreign keys) is written under the new names, a trigger's own text
// that names a renamed column is found, and the check before COMMIT reads the rewritten members
// at their new values and nothing else.
#include "connection/recreate_check.h"
#include "services/qvstrings.h"
#include "tables/table_recreate.h"

#include <gtest/gtest.h>

using namespace qv::table;
namespace recreate = qv::recreate;

namespace {

const ColumnRenames Renames{{QStringLiteral("Price"), QStringLiteral("UnitPrice")},
                            {QStringLiteral("a]b"), QStringLiteral("c d")},
                            {QStringLiteral("x"), QStringLiteral("y")},
                            {QStringLiteral("y"), QStringLiteral("x")}};

struct DefinitionCase {
    const char* name;
    const char* stored;
    const char* written;
};

class RenameBracketed : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(RenameBracketed, RewritesOnlyTheRenamedColumnsNames)
{
    EXPECT_EQ(RenameBracketedColumns(QString::fromUtf8(GetParam().stored), Renames), QString::fromUtf8(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenameBracketed,
    ::testing::Values(DefinitionCase{"check", "([Price]>=(0))", "([UnitPrice]>=(0))"},
                      DefinitionCase{"literal", "([Price]<>'[Price]' AND [Note]<>N'[x]')", "([UnitPrice]<>'[Price]' AND [Note]<>N'[x]')"},
                      DefinitionCase{"escaped", "([a]]b]>(1))", "([c d]>(1))"},
                      DefinitionCase{"swap", "([x]<[y])", "([y]<[x])"},
                      DefinitionCase{"comment", "([Price]>(0)/* [Price] */)", "([UnitPrice]>(0)/* [Price] */)"},
                      DefinitionCase{"other", "([PriceList] IS NOT NULL)", "([PriceList] IS NOT NULL)"},
                      DefinitionCase{"case", "([price]>(0))", "([UnitPrice]>(0))"},
                      DefinitionCase{"unclosed", "([Price]>'open", "([UnitPrice]>'open"}),
    [](const ::testing::TestParamInfo<DefinitionCase>& info) { return std::string(info.param.name); });

// A name in a definition keeps the letter case its author wrote; where the table has another
// column that differs from the renamed one in case only, it is that column.
TEST(RenamedColumn, LetterCaseCountsOnlyWhereTheTableTellsColumnsApartByIt)
{
    const ColumnRenames plain{{QStringLiteral("Price"), QStringLiteral("UnitPrice")}};
    const ColumnRenames kept{{QStringLiteral("Price"), QStringLiteral("UnitPrice")}, {QStringLiteral("price"), QStringLiteral("price")}};
    EXPECT_EQ(RenamedColumn(plain, QStringLiteral("Price")), QStringLiteral("UnitPrice"));
    EXPECT_EQ(RenamedColumn(plain, QStringLiteral("PRICE")), QStringLiteral("UnitPrice"));
    EXPECT_TRUE(RenamedColumn(plain, QStringLiteral("Prices")).isNull());
    EXPECT_EQ(RenamedColumn(kept, QStringLiteral("Price")), QStringLiteral("UnitPrice"));
    EXPECT_TRUE(RenamedColumn(kept, QStringLiteral("price")).isNull());
    EXPECT_TRUE(RenamedColumn(kept, QStringLiteral("PRICE")).isNull());
    EXPECT_EQ(RenameBracketedColumns(QStringLiteral("([Price]>[price])"), kept), QStringLiteral("([UnitPrice]>[price])"));
    EXPECT_EQ(ColumnsNamedIn(QStringLiteral("select price"), kept), QStringList{QStringLiteral("Price")});
}

TEST(RenameIndexColumns, KeysIncludedPartitionAndFilterFollowTheGrid)
{
    CatalogIndex index;
    index.name = QStringLiteral("IX_Price");
    index.keys = {QStringLiteral("Price DESC"), QStringLiteral("[a]]b]"), QStringLiteral("Other")};
    index.included = {QStringLiteral("x")};
    index.partitionColumn = QStringLiteral("y");
    index.filter = QStringLiteral("([Price]>(0))");
    RenameIndexColumns(index, Renames);
    // Written as IndexesFromRows writes a name read from the catalog.
    const QString unitPrice = qv::QuoteIdentifier(QStringLiteral("UnitPrice"));
    EXPECT_EQ(index.keys, (QStringList{unitPrice + QStringLiteral(" DESC"), QStringLiteral("[c d]"), QStringLiteral("Other")}));
    EXPECT_EQ(index.included, QStringList{qv::QuoteIdentifier(QStringLiteral("y"))});
    EXPECT_EQ(index.partitionColumn, QStringLiteral("x"));
    EXPECT_EQ(index.filter, QStringLiteral("([UnitPrice]>(0))"));
    const QString create = CreateIndexStatements(index, QStringLiteral("[dbo].[t]"), 15).join(u'\n');
    EXPECT_TRUE(create.contains(u'(' + unitPrice + QStringLiteral(" DESC, [c d], Other)"))) << create.toStdString();
    EXPECT_TRUE(create.contains(QStringLiteral("WHERE ([UnitPrice]>(0))"))) << create.toStdString();
}

TEST(ColumnsNamedIn, FindsEveryWayOfNamingAColumnButLiteralsAndComments)
{
    const struct {
        const char* text;
        QStringList named;
    } cases[] = {
        {"update t set UpdatedAt = 1 from inserted i where i.price > 0", {QStringLiteral("Price")}},
        {"select [Price], \"x\" from inserted", {QStringLiteral("Price"), QStringLiteral("x")}},
        {"select 'Price' -- Price\n/* x */ from inserted", {}},
        {"select PriceList, xy, @x from inserted", {}},
        {"select [a]]b] from inserted", {QStringLiteral("a]b")}},
    };
    for (const auto& c : cases) {
        QStringList named = ColumnsNamedIn(QString::fromUtf8(c.text), Renames);
        named.sort();
        QStringList want = c.named;
        want.sort();
        EXPECT_EQ(named, want) << c.text;
    }
    EXPECT_TRUE(ColumnsNamedIn(QStringLiteral("select Price"), {}).isEmpty());
}

TEST(ConstraintLines, ACheckIsWrittenUnderTheNewNames)
{
    const QList<QVariantList> rows{{QStringLiteral("CK_t_Price"), QStringLiteral("([Price]>="), 0, 0, 0},
                                   {QStringLiteral("CK_t_Price"), QStringLiteral("(0))"), 0, 0, 0}};
    const QString lines = CheckConstraintLines(rows, QStringLiteral("[dbo].[t]"), Renames).join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("CHECK ([UnitPrice]>=(0))"))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("[Price]"))) << lines.toStdString();
}

// The check compares the rewritten members with the values the renames give them: the new name
// passes, the old one left in place (or any other) is named.
TEST(RenamedMemberExpected, TheCheckReadsTheRewrittenMembersAtTheirNewValues)
{
    const ColumnRenames renames{{QStringLiteral("Price"), QStringLiteral("UnitPrice")},
                                {QStringLiteral("ID"), QStringLiteral("ProductID")}};
    const QList<QVariantList> checks{{QStringLiteral("CK_p"), QStringLiteral("([Price]>=(0))"), 0, 0, 0},
                                     {QStringLiteral("CK_q"), QStringLiteral("([Other]>(0))"), 0, 0, 0}};
    // Own keys: one to another table whose column is called ID too, one to the table itself.
    const QList<QVariantList> foreignKeys{
        {QStringLiteral("FK_other"), QStringLiteral("Price"), QStringLiteral("dbo"), QStringLiteral("Other"), QStringLiteral("ID")},
        {QStringLiteral("FK_self"), QStringLiteral("Parent"), QStringLiteral("dbo"), QStringLiteral("p"), QStringLiteral("ID")}};
    const QList<QVariantList> referencing{
        {QStringLiteral("dbo"), QStringLiteral("Lines"), QStringLiteral("FK_Lines_p"), QStringLiteral("PID"), QStringLiteral("ID")}};
    CatalogIndex filtered;
    filtered.name = QStringLiteral("IX_f");
    filtered.filter = QStringLiteral("([Price] IS NOT NULL)");
    const QList<recreate::Expected> expected = RenamedMemberExpected(renames, checks, foreignKeys, referencing, {filtered},
                                                                     QStringLiteral("dbo"), QStringLiteral("p"));

    const recreate::Snapshot before{
        {QStringLiteral("constraint [CK_p]: definition"), QStringLiteral("([Price]>=(0))")},
        {QStringLiteral("constraint [CK_q]: definition"), QStringLiteral("([Other]>(0))")},
        {QStringLiteral("index [IX_f]: filter_definition"), QStringLiteral("([Price] IS NOT NULL)")},
        {QStringLiteral("foreign key [FK_other] column 1: parent_column"), QStringLiteral("Price")},
        {QStringLiteral("foreign key [FK_other] column 1: referenced_column"), QStringLiteral("ID")},
        {QStringLiteral("foreign key [FK_self] column 1: parent_column"), QStringLiteral("Parent")},
        {QStringLiteral("foreign key [FK_self] column 1: referenced_column"), QStringLiteral("ID")},
        {QStringLiteral("foreign key [FK_Lines_p] column 1: referenced_column"), QStringLiteral("ID")},
    };
    recreate::Snapshot after = before;
    after[QStringLiteral("constraint [CK_p]: definition")] = QStringLiteral("([UnitPrice]>=(0))");
    after[QStringLiteral("index [IX_f]: filter_definition")] = QStringLiteral("([UnitPrice] IS NOT NULL)");
    after[QStringLiteral("foreign key [FK_other] column 1: parent_column")] = QStringLiteral("UnitPrice");
    after[QStringLiteral("foreign key [FK_self] column 1: referenced_column")] = QStringLiteral("ProductID");
    after[QStringLiteral("foreign key [FK_Lines_p] column 1: referenced_column")] = QStringLiteral("ProductID");
    EXPECT_TRUE(recreate::Compare(before, after, {}, expected).isEmpty());

    // The other table's ID is not this table's: renaming it there is a difference, as is a
    // renamed member that kept its old value.
    recreate::Snapshot wrong = after;
    wrong[QStringLiteral("foreign key [FK_other] column 1: referenced_column")] = QStringLiteral("ProductID");
    wrong[QStringLiteral("constraint [CK_p]: definition")] = QStringLiteral("([Price]>=(0))");
    QStringList named;
    for (const recreate::Difference& d : recreate::Compare(before, wrong, {}, expected))
        named << d.property;
    EXPECT_EQ(named, (QStringList{QStringLiteral("constraint [CK_p]: definition"),
                                  QStringLiteral("foreign key [FK_other] column 1: referenced_column")}));
    EXPECT_TRUE(RenamedMemberExpected({}, checks, foreignKeys, referencing, {filtered}, QStringLiteral("dbo"),
                                      QStringLiteral("p"))
                    .isEmpty());
}

} // namespace
