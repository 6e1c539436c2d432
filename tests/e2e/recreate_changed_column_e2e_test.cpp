// A column changed on the table window's definition page, end to end through FreeTDS against the
// TDS test server: Customers (an identity table, so any change re-creates it) gets a change of the
// user's in one column's cell by click and keys, and 作成 with every box answered. The check
// before COMMIT leaves out of that column only what its grid row states; what no row states (a
// ROWGUIDCOL, a key's descending order) and the CREATE TABLE does not write back is named in the
// check's box and the re-create rolls back, while a change of what the row states commits.
#include "boxed_recreate_e2e_helper.h"
#include "define_window_e2e_helper.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct ChangedColumnCase {
    const char* folder;
    int row;           // the grid row changed (1: CustomerID)
    int col;           // its cell
    const char* text;  // typed into it
    const char* sent;  // what the CREATE TABLE writes of the column (a regular expression)
    const char* named; // the property the check's box names, "" where the run commits
};

class ChangedColumnE2E : public BoxedRecreateE2E, public ::testing::WithParamInterface<ChangedColumnCase> {
protected:
    ChangedColumnE2E()
        : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/recreate_typed"),
                                       QStringLiteral("e2e/fixtures/") + QString::fromUtf8(GetParam().folder)})
    {
    }
    BackupDataOn backupData;
};

} // namespace

TEST_P(ChangedColumnE2E, WhatTheRowDoesNotStateStaysCompared)
{
    const ChangedColumnCase& c = GetParam();
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    TypeIntoColumnCell(w, c.col, c.row, QString::fromUtf8(c.text));
    pressKey(w->grdColumn->InplaceEditor(), Qt::Key_Return);
    ASSERT_EQ(w->grdColumn->Cells(c.col, c.row), QString::fromUtf8(c.text));
    ASSERT_TRUE(w->IsRecreate()) << Problems();
    const QString log = Apply(w);

    EXPECT_TRUE(log.contains(QRegularExpression(QString::fromUtf8(c.sent)))) << c.sent << "\n" << log.toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    if (!*c.named) {
        ExpectCheckedCommit(w, log);
        return;
    }
    const QString box = ExpectCheckedRollback(w, log);
    EXPECT_TRUE(box.contains(QString::fromUtf8("・") + QString::fromUtf8(c.named) + QString::fromUtf8("：1 → 0"))) << Problems();
    // Only that one: what the row states (its type, its default) is the user's change.
    EXPECT_EQ(box.count(QString::fromUtf8("・")), 1) << box.toStdString();
    CloseWithoutApplying(w);
}

INSTANTIATE_TEST_SUITE_P(
    Customers, ChangedColumnE2E,
    ::testing::Values(
        // RowGuid, the ROWGUIDCOL, given another default: the CREATE TABLE writes no ROWGUIDCOL.
        ChangedColumnCase{"recreate_rowguidcol", 12, table::colDefault, "(newsequentialid())",
                          "\\[RowGuid\\]\\s+uniqueidentifier[^,\\n]*newsequentialid", "column [RowGuid]: is_rowguidcol"},
        // The key column CustomerID made bigint: the key is written in ascending order.
        ChangedColumnCase{"recreate_descending_key", 1, table::colType, "bigint", "\\[CustomerID\\]\\s+bigint IDENTITY",
                          "index [PK_Customers] column [CustomerID]: is_descending_key"},
        // CustomerID made bigint in an ascending key: its new type is the change; commits.
        ChangedColumnCase{"recreate_column_kept", 1, table::colType, "bigint", "\\[CustomerID\\]\\s+bigint IDENTITY", ""}),
    [](const ::testing::TestParamInfo<ChangedColumnCase>& info) { return std::string(info.param.folder); });
