// An index written back as the catalog holds it: every kind, its options by server version, its
// storage and disabled state, from the rows of the table re-create's index read.
#include "tables/index_script.h"
#include "tables/table_recreate.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::table;

namespace {

// One row of the index read: the cells after the column ones are the index's (the same on each row).
QVariantList Row(const QString& name, int id, int type, const QString& column, bool included = false,
                 const QVariantList& rest = {})
{
    QVariantList row{name, id, false, type, column, false, included, QVariant()};
    row << rest;
    return row;
}

// Cells 8–33 of an index row with the given ones set (by cell number).
QVariantList Cells(const QList<std::pair<int, QVariant>>& set)
{
    QVariantList cells(26);
    for (const auto& [at, value] : set)
        cells[at - 8] = value;
    return cells;
}

// The rows of a table's index read and the statements that write its indexes back on [dbo].[T].
struct LinesCase {
    const char* what;
    int version;
    QList<QVariantList> rows;
    QStringList lines;
};

void ExpectIndexLines(const QList<LinesCase>& cases)
{
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IndexLines(c.rows, QStringLiteral("[dbo].[T]"), c.version), c.lines);
    }
}

} // namespace

TEST(IndexScript, EveryKindWrittenAsItStands)
{
    const QList<LinesCase> cases = {
        {"options left at the server's defaults write nothing more", 15,
         {Row("IX", 2, 2, "a", false, Cells({{9, 0}, {12, true}, {13, true}, {14, false}, {15, "1:NONE"}}))},
         {"CREATE NONCLUSTERED INDEX [IX] ON [dbo].[T] ([a])", "go"}},
        {"every relational option, its file group and its disabled state", 15,
         {Row("IX", 2, 2, "a", false,
              Cells({{8, true}, {9, 80}, {10, true}, {11, true}, {12, false}, {13, false}, {14, true},
                     {15, "1:PAGE"}, {16, "FG2"}})),
          Row("IX", 2, 2, "c", true)},
         {"CREATE NONCLUSTERED INDEX [IX] ON [dbo].[T] ([a])", "INCLUDE ([c])",
          "WITH (PAD_INDEX = ON, FILLFACTOR = 80, IGNORE_DUP_KEY = ON, STATISTICS_NORECOMPUTE = ON, "
          "ALLOW_ROW_LOCKS = OFF, ALLOW_PAGE_LOCKS = OFF, DATA_COMPRESSION = PAGE)",
          "ON [FG2]", "go", "ALTER INDEX [IX] ON [dbo].[T] DISABLE", "go"}},
        {"compression by partition on a partition scheme", 13,
         {Row("CX", 1, 1, "d", false, Cells({{15, "1:ROW,2:PAGE,3:ROW,4:NONE"}, {16, "psYear"}, {17, "d"}}))},
         {"CREATE CLUSTERED INDEX [CX] ON [dbo].[T] ([d])",
          "WITH (DATA_COMPRESSION = PAGE ON PARTITIONS (2), DATA_COMPRESSION = ROW ON PARTITIONS (1, 3))",
          "ON [psYear]([d])", "go"}},
        {"2005: no compression, no filter; the rest in the WITH list", 9,
         {Row("IX", 2, 2, "a", false, Cells({{9, 90}, {11, true}, {15, "1:PAGE"}}))},
         {"CREATE NONCLUSTERED INDEX [IX] ON [dbo].[T] ([a])", "WITH (FILLFACTOR = 90, IGNORE_DUP_KEY = ON)", "go"}},
        {"2000: the old WITH list, locks by sp_indexoption", 8,
         {Row("IX", 2, 2, "a", false, Cells({{9, 70}, {10, 1}, {11, 1}, {12, 0}, {13, 0}, {14, 1}, {16, "FG2"}}))},
         {"CREATE NONCLUSTERED INDEX [IX] ON [dbo].[T] ([a])",
          "WITH PAD_INDEX, FILLFACTOR = 70, IGNORE_DUP_KEY, STATISTICS_NORECOMPUTE", "ON [FG2]", "go",
          "EXEC sp_indexoption N'[dbo].[T].[IX]', N'DisAllowRowLocks', TRUE", "go",
          "EXEC sp_indexoption N'[dbo].[T].[IX]', N'DisAllowPageLocks', TRUE", "go"}},
        {"primary XML index: its own statement, no file group", 15,
         {Row("PXML", 3, 3, "x", false, Cells({{9, 90}, {12, false}, {16, "FG2"}}))},
         {"CREATE PRIMARY XML INDEX [PXML] ON [dbo].[T] ([x])", "WITH (FILLFACTOR = 90, ALLOW_ROW_LOCKS = OFF)",
          "go"}},
        {"secondary XML index uses its primary", 15,
         {Row("SXML", 4, 3, "x", false, Cells({{18, "PXML"}, {19, "PATH"}, {20, 1}}))},
         {"CREATE XML INDEX [SXML] ON [dbo].[T] ([x])", "USING XML INDEX [PXML] FOR PATH", "go"}},
        {"geometry spatial index with its grid and bounding box", 15,
         {Row("SP", 5, 4, "g", false,
              Cells({{9, 80}, {16, "FG2"}, {21, "GEOMETRY_GRID"}, {22, 0}, {23, 0}, {24, 500}, {25, 200},
                     {26, "LOW"}, {27, "MEDIUM"}, {28, "HIGH"}, {29, "LOW"}, {30, 16}}))},
         {"CREATE SPATIAL INDEX [SP] ON [dbo].[T] ([g])", "USING GEOMETRY_GRID",
          "WITH (BOUNDING_BOX = (0, 0, 500, 200), GRIDS = (LEVEL_1 = LOW, LEVEL_2 = MEDIUM, LEVEL_3 = HIGH, "
          "LEVEL_4 = LOW), CELLS_PER_OBJECT = 16, FILLFACTOR = 80)",
          "ON [FG2]", "go"}},
        {"geography auto grid: no box, no grids", 15,
         {Row("SP", 5, 4, "g", false, Cells({{21, "GEOGRAPHY_AUTO_GRID"}, {30, 12}}))},
         {"CREATE SPATIAL INDEX [SP] ON [dbo].[T] ([g])", "USING GEOGRAPHY_AUTO_GRID", "WITH (CELLS_PER_OBJECT = 12)",
          "go"}},
        {"clustered column store with archive compression", 15,
         {Row("CCI", 1, 5, "a", true, Cells({{15, "1:COLUMNSTORE_ARCHIVE"}})), Row("CCI", 1, 5, "b", true)},
         {"CREATE CLUSTERED COLUMNSTORE INDEX [CCI] ON [dbo].[T]", "WITH (DATA_COMPRESSION = COLUMNSTORE_ARCHIVE)",
          "go"}},
        {"nonclustered column store, disabled", 11,
         {Row("NCCI", 3, 6, "a", true, Cells({{8, true}, {15, "1:COLUMNSTORE"}})), Row("NCCI", 3, 6, "b", true)},
         {"CREATE NONCLUSTERED COLUMNSTORE INDEX [NCCI] ON [dbo].[T] ([a], [b])", "go",
          "ALTER INDEX [NCCI] ON [dbo].[T] DISABLE", "go"}},
    };
    ExpectIndexLines(cases);
}

// The options sys.indexes holds from 2016, 2017 and 2019 on: read after the spatial cells on
// the versions that have them, written where the version and the kind take them, and the one no
// statement sets named as lost.
TEST(IndexScript, LaterOptionsReadAndWrittenByVersion)
{
    const QList<LinesCase> cases = {
        {"OPTIMIZE_FOR_SEQUENTIAL_KEY from 2019", 15,
         {Row("IX", 2, 2, "a", false, Cells({{11, true}, {33, true}}))},
         {"CREATE NONCLUSTERED INDEX [IX] ON [dbo].[T] ([a])",
          "WITH (IGNORE_DUP_KEY = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)", "go"}},
        {"alone it is an option of its own", 16,
         {Row("CX", 1, 1, "a", false, Cells({{33, 1}}))},
         {"CREATE CLUSTERED INDEX [CX] ON [dbo].[T] ([a])", "WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)", "go"}},
        {"a 2017 server reads none", 14,
         {Row("IX", 2, 2, "a", false, Cells({{12, true}}))},
         {"CREATE NONCLUSTERED INDEX [IX] ON [dbo].[T] ([a])", "go"}},
        {"Azure SQL Database, which reports version 12, has it read and written", 12,
         {Row("IX", 2, 2, "a", false, Cells({{33, true}}))},
         {"CREATE NONCLUSTERED INDEX [IX] ON [dbo].[T] ([a])", "WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)", "go"}},
        {"a spatial index takes none", 15,
         {Row("SP", 5, 4, "g", false, Cells({{21, "GEOGRAPHY_AUTO_GRID"}, {30, 12}, {33, true}}))},
         {"CREATE SPATIAL INDEX [SP] ON [dbo].[T] ([g])", "USING GEOGRAPHY_AUTO_GRID", "WITH (CELLS_PER_OBJECT = 12)",
          "go"}},
        {"COMPRESSION_DELAY of a clustered column store from 2016", 13,
         {Row("CCI", 1, 5, "a", true, Cells({{31, 30}}))},
         {"CREATE CLUSTERED COLUMNSTORE INDEX [CCI] ON [dbo].[T]", "WITH (COMPRESSION_DELAY = 30)", "go"}},
        {"with its archive compression", 15,
         {Row("CCI", 1, 5, "a", true, Cells({{15, "1:COLUMNSTORE_ARCHIVE"}, {31, 120}}))},
         {"CREATE CLUSTERED COLUMNSTORE INDEX [CCI] ON [dbo].[T]",
          "WITH (DATA_COMPRESSION = COLUMNSTORE_ARCHIVE, COMPRESSION_DELAY = 120)", "go"}},
        {"of a nonclustered column store", 13,
         {Row("NCCI", 3, 6, "a", true, Cells({{31, 10}})), Row("NCCI", 3, 6, "b", true)},
         {"CREATE NONCLUSTERED COLUMNSTORE INDEX [NCCI] ON [dbo].[T] ([a], [b])", "WITH (COMPRESSION_DELAY = 10)",
          "go"}},
        {"0 and NULL are the default", 15,
         {Row("CCI", 1, 5, "a", true, Cells({{31, 0}})), Row("NCCI", 3, 6, "b", true)},
         {"CREATE CLUSTERED COLUMNSTORE INDEX [CCI] ON [dbo].[T]", "go",
          "CREATE NONCLUSTERED COLUMNSTORE INDEX [NCCI] ON [dbo].[T] ([b])", "go"}},
        {"Azure SQL Database, which reports version 12, has the compression delay read and written", 12,
         {Row("CCI", 1, 5, "a", true, Cells({{31, 30}}))},
         {"CREATE CLUSTERED COLUMNSTORE INDEX [CCI] ON [dbo].[T]", "WITH (COMPRESSION_DELAY = 30)", "go"}},
        {"the suppressed duplicate key messages: no statement writes them", 15,
         {Row("UX", 2, 2, "a", false, Cells({{11, true}, {32, true}}))},
         {"CREATE NONCLUSTERED INDEX [UX] ON [dbo].[T] ([a])", "WITH (IGNORE_DUP_KEY = ON)", "go"}},
    };
    ExpectIndexLines(cases);

    // A key's ADD CONSTRAINT carries the option wherever it was read (2019 on, and Azure SQL
    // Database, which reports version 12); the default writes nothing.
    IndexOptions sequential;
    sequential.optimizeForSequentialKey = true;
    for (const auto& [version, lines] : QList<std::pair<int, QStringList>>{
             {15, {"WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)"}}, {16, {"WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)"}},
             {12, {"WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)"}}}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(KeyOptionLines(sequential, version), lines);
        EXPECT_EQ(HasFurtherOptions(sequential, version), !lines.isEmpty());
    }

    // The read names each column from the version that has it, after the cells per object.
    for (const auto& [version, columns] : QList<std::pair<int, QString>>{
             {12, "sp.cells_per_object from"},
             {13, "sp.cells_per_object, i.compression_delay from"},
             {14, "sp.cells_per_object, i.compression_delay, i.suppress_dup_key_messages from"},
             {15, "sp.cells_per_object, i.compression_delay, i.suppress_dup_key_messages, i.optimize_for_sequential_key from"}}) {
        SCOPED_TRACE(version);
        EXPECT_TRUE(IndexDefinitionQuery(version, "db").contains(columns)) << IndexDefinitionQuery(version, "db").toStdString();
    }
    EXPECT_FALSE(HasFurtherOptions(IndexOptions{}, 15));
    // Azure SQL Database reports version 12 and has every one of them.
    EXPECT_TRUE(IndexDefinitionQuery(12, "db", true, true)
                    .contains("sp.cells_per_object, i.compression_delay, i.suppress_dup_key_messages, i.optimize_for_sequential_key from"));

    // The suppressed messages are named before the re-create, with the property the check
    // leaves out once the user said yes; nothing else is.
    const QList<CatalogIndex> read = IndexesFromRows({Row("U]X", 2, 2, "a", false, Cells({{31, 5}, {32, true}, {33, true}})),
                                                      Row("IX", 3, 2, "b", false, Cells({{33, true}}))});
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.at(0).options.compressionDelay, 5);
    EXPECT_TRUE(read.at(0).options.optimizeForSequentialKey);
    const QList<UncarriedSetting> lost = UncarriedSettings(read.at(0));
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.at(0).text, QStringLiteral("インデックス U]X の重複キーメッセージの抑制（SUPPRESS_DUP_KEY_MESSAGES）"));
    EXPECT_EQ(lost.at(0).property, QStringLiteral("index [U]]X]: suppress_dup_key_messages"));
    EXPECT_TRUE(UncarriedSettings(read.at(1)).isEmpty());
    // The table window's question reads them from 2017 on.
    EXPECT_TRUE(LostPropertiesQuery(14, "db", "dbo", "T").contains("i.suppress_dup_key_messages = 1"));
    EXPECT_FALSE(LostPropertiesQuery(13, "db", "dbo", "T").contains("suppress_dup_key_messages"));
}

TEST(IndexScript, AnIndexThatCannotBeWrittenStopsTheRecreateByName)
{
    // A hash index, a selective XML index: named before anything is sent.
    for (const auto& [rows, kind] : QList<std::pair<QList<QVariantList>, QString>>{
             {{Row("HX", 2, 7, "a")}, QStringLiteral("[HX]（ハッシュインデックス）")},
             {{Row("SXI", 3, 3, "x", false, Cells({{20, 2}}))}, QStringLiteral("[SXI]（選択的XMLインデックス）")}}) {
        SCOPED_TRACE(kind.toStdString());
        try {
            IndexLines(QList<QVariantList>{Row("IX", 2, 2, "a")} + rows, QStringLiteral("[dbo].[T]"), 15);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(kind)) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("[IX]")));
        }
    }
}

TEST(IndexScript, CompressionItemsByPartition)
{
    EXPECT_EQ(CompressionItems(QString()), QStringList());
    EXPECT_EQ(CompressionItems(QStringLiteral("1:NONE,2:NONE")), QStringList());
    EXPECT_EQ(CompressionItems(QStringLiteral("1:ROW")), QStringList({QStringLiteral("DATA_COMPRESSION = ROW")}));
    EXPECT_EQ(CompressionItems(QStringLiteral("1:PAGE,2:NONE")),
              QStringList({QStringLiteral("DATA_COMPRESSION = PAGE ON PARTITIONS (1)")}));
    // An answer wrapped in elements (a server that names the unnamed column) reads the same.
    EXPECT_EQ(CompressionItems(QStringLiteral("<c>,1:ROW</c><c>,2:ROW</c>")),
              QStringList({QStringLiteral("DATA_COMPRESSION = ROW")}));
}

// A key's index changed as its constraint: the DROP CONSTRAINT takes the properties set on the
// constraint and on the foreign keys dropped with it. Those come back, each only where its
// constraint is there again and lacks it (a key the change turned into a plain index takes its
// properties with it); the index's own rows are left to the index's statements. Before 2005 the
// level 0 is the owner and the listing function the old one.
TEST(IndexScript, AKeysConstraintLevelPropertiesComeBackWhereTheConstraintIsThere)
{
    const QList<QVariantList> rows = {
        {"dbo", "Customers", "CONSTRAINT", "PK_Customers", "MS_Description", QString::fromUtf8("得意先の主キー")},
        {"dbo", "Customers", "INDEX", "PK_Customers", "MS_Description", QString::fromUtf8("索引")},
        {"sales", "Orders", "CONSTRAINT", "FK_Orders_Customers", "Owner", QVariant()},
    };
    struct Case {
        const char* what;
        int version;
        QStringList want;
    };
    const QList<Case> cases = {
        {"2019", 15,
         {QString::fromUtf8("IF OBJECT_ID(N'[dbo].[PK_Customers]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
                            "sys.fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'TABLE', N'Customers', "
                            "N'CONSTRAINT', N'PK_Customers'))\nEXEC sp_addextendedproperty @name = N'MS_Description', @value = "
                            "N'得意先の主キー', @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = "
                            "N'Customers', @level2type = N'CONSTRAINT', @level2name = N'PK_Customers'"),
          "IF OBJECT_ID(N'[sales].[FK_Orders_Customers]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
          "sys.fn_listextendedproperty(N'Owner', N'SCHEMA', N'sales', N'TABLE', N'Orders', N'CONSTRAINT', "
          "N'FK_Orders_Customers'))\nEXEC sp_addextendedproperty @name = N'Owner', @value = NULL, @level0type = N'SCHEMA', "
          "@level0name = N'sales', @level1type = N'TABLE', @level1name = N'Orders', @level2type = N'CONSTRAINT', "
          "@level2name = N'FK_Orders_Customers'"}},
        {"2000", 8,
         {QString::fromUtf8("IF OBJECT_ID(N'[dbo].[PK_Customers]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
                            "::fn_listextendedproperty(N'MS_Description', N'USER', N'dbo', N'TABLE', N'Customers', "
                            "N'CONSTRAINT', N'PK_Customers'))\nEXEC sp_addextendedproperty @name = N'MS_Description', @value = "
                            "N'得意先の主キー', @level0type = N'USER', @level0name = N'dbo', @level1type = N'TABLE', @level1name = "
                            "N'Customers', @level2type = N'CONSTRAINT', @level2name = N'PK_Customers'"),
          "IF OBJECT_ID(N'[sales].[FK_Orders_Customers]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
          "::fn_listextendedproperty(N'Owner', N'USER', N'sales', N'TABLE', N'Orders', N'CONSTRAINT', "
          "N'FK_Orders_Customers'))\nEXEC sp_addextendedproperty @name = N'Owner', @value = NULL, @level0type = N'USER', "
          "@level0name = N'sales', @level1type = N'TABLE', @level1name = N'Orders', @level2type = N'CONSTRAINT', "
          "@level2name = N'FK_Orders_Customers'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeyConstraintPropertyStatements(rows, c.version), c.want);
    }
    EXPECT_TRUE(KeyConstraintPropertyStatements({rows.at(1)}, 15).isEmpty());
}

// What the drop of a key, a unique index or a table takes from the foreign keys of other tables on
// it: their extended properties at the level of constraints are read before anything is sent.
// From 2005 on the catalog names those keys; before it fn_listextendedproperty lists one table's
// members at a time, so each key the referencing read found (a row per column) is listed under its
// own table, once. A unique index that no foreign key references reads nothing of the kind, and the
// index's own rows never become constraint statements.
TEST(IndexScript, TheForeignKeysOnADroppedKeyOrIndexHaveTheirPropertiesRead)
{
    // The referencing read's rows: schema, table, key, column, referenced column, … (one per column).
    const QList<QVariantList> referencing = {
        {"sales", "Orders", "FK_Orders_Customers", "CustomerID", "CustomerID"},
        {"sales", "Orders", "FK_Orders_Customers", "Region", "Region"},
        {"dbo", "Invoices", "FK_Invoices_Customers", "CustomerID", "CustomerID"},
    };
    const QString orders = "::fn_listextendedproperty(NULL, N'USER', N'sales', N'TABLE', N'Orders', N'CONSTRAINT', "
                           "N'FK_Orders_Customers')";
    const QString invoices = "::fn_listextendedproperty(NULL, N'USER', N'dbo', N'TABLE', N'Invoices', N'CONSTRAINT', "
                             "N'FK_Invoices_Customers')";
    enum Kind { Key, UniqueIndex, Table };
    struct Case {
        const char* what;
        Kind kind;
        int version;
        bool withKeys;
        QStringList has;   // pieces the read holds
        QStringList lacks; // and pieces it must not
        int parts;         // its "union all" parts before 2005 (0: nothing read at all)
    };
    const QString keyLevels = "N'CONSTRAINT', N'UQ_Customers')";
    const QList<Case> cases = {
        {"key, 2000, no foreign key", Key, 8, false, {keyLevels, "N'INDEX', N'UQ_Customers')"}, {orders, invoices}, 2},
        {"key, 2000, two foreign keys", Key, 8, true, {keyLevels, orders, invoices}, {}, 4},
        {"key, 2019, no foreign key", Key, 15, false,
         {"k.unique_index_id = fk.key_index_id where k.object_id = object_id(N'[dbo].[UQ_Customers]')"}, {"fn_list"}, -1},
        {"key, 2019, two foreign keys", Key, 15, true,
         {"k.unique_index_id = fk.key_index_id where k.object_id = object_id(N'[dbo].[UQ_Customers]')"}, {"fn_list"}, -1},
        {"unique index, 2000, no foreign key", UniqueIndex, 8, false, {}, {}, 0},
        {"unique index, 2000, two foreign keys", UniqueIndex, 8, true, {"N'INDEX', N'UQ_Customers')", orders, invoices},
         {keyLevels}, 3},
        {"unique index, 2019, no foreign key", UniqueIndex, 15, false, {}, {}, 0},
        {"unique index, 2019, two foreign keys", UniqueIndex, 15, true,
         {"sys.indexes k on k.object_id = fk.referenced_object_id and k.index_id = fk.key_index_id where k.object_id = "
          "object_id(N'[dbo].[Customers]') and k.name = N'UQ_Customers'",
          "i.object_id = object_id(N'[dbo].[Customers]') and i.name = N'UQ_Customers'"},
         {"fn_list"}, -1},
        {"table, 2000, no foreign key", Table, 8, false, {"N'CONSTRAINT', NULL)"}, {orders, invoices}, 3},
        {"table, 2000, two foreign keys", Table, 8, true, {"N'CONSTRAINT', NULL)", orders, invoices}, {}, 5},
        {"table, 2019, two foreign keys", Table, 15, true,
         {"sys.foreign_keys where referenced_object_id = object_id(N'[dbo].[Customers]')"}, {"fn_list"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QVariantList> keys = c.withKeys ? referencing : QList<QVariantList>();
        const QString read =
            c.kind == Table ? MemberPropertiesQuery(c.version, "db", "dbo", "Customers", keys)
                            : DroppedKeyPropertiesQuery(c.version, "db", "dbo", "Customers", "UQ_Customers", c.kind == Key, keys);
        if (c.parts == 0) {
            EXPECT_TRUE(read.isEmpty()) << read.toStdString();
            continue;
        }
        EXPECT_TRUE(read.startsWith("use [db]")) << read.toStdString();
        for (const QString& piece : c.has)
            EXPECT_EQ(read.count(piece), 1) << piece.toStdString() << "\n" << read.toStdString();
        for (const QString& piece : c.lacks)
            EXPECT_FALSE(read.contains(piece)) << piece.toStdString() << "\n" << read.toStdString();
        if (c.parts > 0)
            EXPECT_EQ(read.count(" union all ") + 1, c.parts) << read.toStdString();
    }

    // The answer of a unique index's read: its own row and a foreign key's. Only the key's row
    // becomes a statement, guarded as a key's are; an answer without a foreign key's row gives none.
    const QList<QVariantList> answer = {
        {"dbo", "Customers", "INDEX", "UQ_Customers", "MS_Description", QString::fromUtf8("索引")},
        {"sales", "Orders", "CONSTRAINT", "FK_Orders_Customers", "Owner", QString::fromUtf8("営業部")},
    };
    for (int version : {8, 15}) {
        const QStringList statements = KeyConstraintPropertyStatements(answer, version);
        ASSERT_EQ(statements.size(), 1) << version;
        EXPECT_TRUE(statements.first().startsWith("IF OBJECT_ID(N'[sales].[FK_Orders_Customers]') IS NOT NULL AND NOT EXISTS"))
            << statements.first().toStdString();
        EXPECT_TRUE(statements.first().endsWith("@level2type = N'CONSTRAINT', @level2name = N'FK_Orders_Customers'"))
            << statements.first().toStdString();
        EXPECT_TRUE(KeyConstraintPropertyStatements({answer.first()}, version).isEmpty()) << version;
    }
}
