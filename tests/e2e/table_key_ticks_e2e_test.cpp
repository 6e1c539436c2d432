// The table window's re-create writes the key the grid ticks, end to end through FreeTDS against the
// TDS test server: Customers (an identity table, so that every grid change re-creates it) gets its
// key cells clicked on the definition page, then 作成. The server receives the new table's key on
// the columns ticked; the check before COMMIT, whose read after the re-create finds the key's
// index on those columns (and, for a table that was a heap, the heap gone), lets the change
// through and the run commits.
#include "boxed_recreate_e2e_helper.h"
#include "define_window_e2e_helper.h"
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
