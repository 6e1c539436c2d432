// The table window's re-create writes what the user changed on the definition page's grid, end to
// end through FreeTDS against the TDS test server: Customers (an identity table, so that every grid
// change re-creates it) gets its key cells clicked, or a column renamed, then 作成. The server
// receives the new table's key on the columns ticked, and a renamed column's default constraint
// under its name; the check before COMMIT, whose read after the re-create finds the key's index on
// those columns (and, for a table that was a heap, the heap gone), lets the change through and the
// run commits.
#include "boxed_recreate_e2e_helper.h"
#include "define_window_e2e_helper.h"
#include "source_page_e2e_helper.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "controls/grid/string_grid.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct KeyCase {
    const char* folder;
    QList<int> clicked;  // grid rows whose key cell is clicked (1 CustomerID, 2 CustomerCode)
    QStringList ticked;  // the key columns in the grid afterwards
    const char* sent;    // the key the server receives (a regular expression)
};

class KeyTicksE2E : public BoxedRecreateE2E, public ::testing::WithParamInterface<KeyCase> {
protected:
    KeyTicksE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/") + QString::fromUtf8(GetParam().folder)) {}
    BackupDataOn backupData;
};

} // namespace

TEST_P(KeyTicksE2E, TheRecreateWritesTheKeyTheGridTicksAndCommits)
{
    const KeyCase& c = GetParam();
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    TqvStringGrid* g = w->grdColumn;
    ASSERT_EQ(g->Cells(table::colName, 1), "CustomerID");
    ASSERT_EQ(g->Cells(table::colName, 2), "CustomerCode");
    for (int row : c.clicked)
        clickWidget(g->viewport(), g->CellRect(table::colKey, row).center());
    QStringList ticked;
    for (int r = 1; r <= g->RowCount() - 2; ++r)
        if (g->Cells(table::colKey, r) == "1")
            ticked << g->Cells(table::colName, r);
    ASSERT_EQ(ticked, c.ticked);
    ASSERT_TRUE(w->IsRecreate()) << Problems();
    saveGrab(&main, QStringLiteral("table_key_ticks_") + QString::fromUtf8(c.folder));

    const QString log = Apply(w);
    const qsizetype create = log.indexOf("CREATE TABLE [dbo].[Customers]");
    ASSERT_GE(create, 0) << log.toStdString();
    const QRegularExpression key(QString::fromUtf8(c.sent));
    EXPECT_TRUE(log.mid(create).contains(key)) << c.sent << "\n" << log.toStdString();
    EXPECT_EQ(log.count(QRegularExpression("ADD CONSTRAINT \\[PK_Customers\\]")), 1) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Customers, KeyTicksE2E,
    ::testing::Values(
        // CustomerCode ticked beside CustomerID: the key keeps its name and clustering.
        KeyCase{"recreate_key_added", {2}, {"CustomerID", "CustomerCode"},
                "ALTER TABLE \\[dbo\\]\\.\\[Customers\\] ADD CONSTRAINT \\[PK_Customers\\]\\s+PRIMARY KEY "
                "\\(\\[CustomerID\\], \\[CustomerCode\\]\\)"},
        // CustomerID's tick taken away and CustomerCode ticked: the key moves.
        KeyCase{"recreate_key_moved", {1, 2}, {"CustomerCode"},
                "ALTER TABLE \\[dbo\\]\\.\\[Customers\\] ADD CONSTRAINT \\[PK_Customers\\]\\s+PRIMARY KEY "
                "\\(\\[CustomerCode\\]\\)"},
        // Customers a heap without a key, CustomerCode ticked: a clustered key named after the
        // table (no index is clustered), which takes the heap's rows.
        KeyCase{"recreate_key_heap", {2}, {"CustomerCode"},
                "ALTER TABLE \\[dbo\\]\\.\\[Customers\\] ADD CONSTRAINT \\[PK_Customers\\]\\s+PRIMARY KEY "
                "\\(\\[CustomerCode\\]\\)"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.folder); });

namespace {

struct RenamedDefaultE2E : BoxedRecreateE2E {
    RenamedDefaultE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_renamed_default")) {}
    BackupDataOn backupData;
};

} // namespace

// Customers' column Rank, whose default is the constraint DF_Customers_Rank, renamed CustomerRank
// by typing into its name cell, then 作成: the new table's column keeps the constraint's name.
TEST_F(RenamedDefaultE2E, ARenamedColumnKeepsItsDefaultConstraintsName)
{
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    TqvStringGrid* g = w->grdColumn;
    constexpr int rank = 6;
    ASSERT_EQ(g->Cells(table::colName, rank), "Rank");
    TypeIntoColumnCell(w, table::colName, rank, QStringLiteral("CustomerRank"));
    pressKey(g->InplaceEditor(), Qt::Key_Return);
    ASSERT_EQ(g->Cells(table::colName, rank), "CustomerRank");
    ASSERT_TRUE(w->IsRecreate()) << Problems();

    const QString log = Apply(w);
    EXPECT_TRUE(log.contains(QRegularExpression(
        "\\[CustomerRank\\]\\s+tinyint CONSTRAINT \\[DF_Customers_Rank\\] DEFAULT \\(\\(3\\)\\) NOT NULL")))
        << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
