// A column renamed on the table window's definition page, where the change re-creates the table,
// end to end through FreeTDS against the TDS test server: what the re-create reads back from the
// server and writes again (a UNIQUE key, a CHECK constraint, a foreign key and an index on the
// column) names the column by its new name, and the check before COMMIT, whose read after the
// re-create finds them so, lets the run commit; a member still naming the old column after the
// re-create is named in the check's box and rolled back. A trigger whose own text names the
// renamed column stops the apply before anything is sent.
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

// The grid row renamed by typing into its name cell, left with Return: the change re-creates the
// table.
void RenameRow(TfrmTable* w, int row, const QString& name)
{
    TypeIntoColumnCell(w, table::colName, row, name);
    pressKey(w->grdColumn->InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(w->grdColumn->Cells(table::colName, row), name);
}

struct RenameCase {
    const char* folder;
    const char* table;
    int row;              // the grid row renamed
    const char* was;      // its name as loaded
    const char* now;      // the name typed
    int deleted;          // a grid row taken away besides (0: none), so that the table is re-created
    QStringList sent;     // what the server receives (regular expressions)
    const char* oldName;  // what it must not receive any more (a regular expression)
};

class RenamedColumnE2E : public BoxedRecreateE2E, public ::testing::WithParamInterface<RenameCase> {
protected:
    RenamedColumnE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/") + QString::fromUtf8(GetParam().folder)) {}
    BackupDataOn backupData;

    // The row renamed by typing into its name cell, the other one taken away with 列の削除.
    TfrmTable* OpenAndRename(const RenameCase& c)
    {
        auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", c.table);
        if (!w)
            return nullptr;
        TqvStringGrid* g = w->grdColumn;
        EXPECT_EQ(g->Cells(table::colName, c.row), QString::fromUtf8(c.was));
        RenameRow(w, c.row, QString::fromUtf8(c.now));
        if (c.deleted > 0) {
            clickWidget(g->viewport(), g->CellRect(table::colName, c.deleted).center());
            pressKey(g, Qt::Key_Escape); // the cell's editor closed, the row chosen
            EXPECT_EQ(g->Row(), c.deleted);
            pressToolButton(w->btnColDelete);
        }
        EXPECT_TRUE(w->IsRecreate()) << Problems();
        return w;
    }
};

} // namespace

TEST_P(RenamedColumnE2E, WhatTheTableHadIsWrittenUnderTheNewNameAndCommits)
{
    const RenameCase& c = GetParam();
    TfrmTable* w = OpenAndRename(c);
    ASSERT_TRUE(w) << Problems();
    saveGrab(&main, QStringLiteral("table_renamed_") + QString::fromUtf8(c.folder));

    const QString log = Apply(w);
    const qsizetype create = log.indexOf(QStringLiteral("CREATE TABLE [dbo].[") + QString::fromUtf8(c.table) + u']');
    ASSERT_GE(create, 0) << log.toStdString();
    for (const QString& sent : c.sent)
        EXPECT_TRUE(log.mid(create).contains(QRegularExpression(sent))) << sent.toStdString() << "\n" << log.toStdString();
    EXPECT_FALSE(log.mid(create).contains(QRegularExpression(QString::fromUtf8(c.oldName)))) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Demo, RenamedColumnE2E,
    ::testing::Values(
        // Customers' CustomerCode, the column of the UNIQUE key UQ_Customers_Code.
        RenameCase{"recreate_renamed_unique", "Customers", 2, "CustomerCode", "CustCode", 0,
                   {"ADD CONSTRAINT \\[UQ_Customers_Code\\] UNIQUE NONCLUSTERED \\(\\[?CustCode\\]?\\)"},
                   "UNIQUE NONCLUSTERED \\(\\[?CustomerCode"},
        // Products' UnitPrice, which the CHECK CK_Products_UnitPrice names.
        RenameCase{"recreate_renamed_check", "Products", 4, "UnitPrice", "Price", 0,
                   {"ADD CONSTRAINT \\[CK_Products_UnitPrice\\] CHECK \\(\\[Price\\]>=\\(0\\)\\)"},
                   "CHECK \\(\\[UnitPrice\\]"},
        // Orders' CustomerID, the column of the foreign key FK_Orders_Customers and the first key
        // of the index IX_Orders_CustomerID; ShipTime taken away as well.
        RenameCase{"recreate_renamed_foreign_key", "Orders", 2, "CustomerID", "CustID", 4,
                   {"ADD CONSTRAINT \\[FK_Orders_Customers\\] FOREIGN KEY \\(\\[?CustID\\]?\\)\\s*REFERENCES \\[dbo\\]\\.\\[Customers\\] "
                    "\\(\\[?CustomerID\\]?\\)",
                    "CREATE NONCLUSTERED INDEX \\[IX_Orders_CustomerID\\] ON \\[dbo\\]\\.\\[Orders\\] \\(\\[?CustID\\]?, "
                    "\\[?OrderedAt\\]? DESC\\)"},
                   "FOREIGN KEY \\(\\[?CustomerID|INDEX \\[IX_Orders_CustomerID\\] ON \\[dbo\\]\\.\\[Orders\\] \\(\\[?CustomerID"}),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.folder); });

namespace {

struct RenamedCheckKeptE2E : BoxedRecreateE2E {
    RenamedCheckKeptE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_renamed_check_kept")) {}
    BackupDataOn backupData;
};

struct RenamedTriggerColumnE2E : BoxedRecreateE2E {
    RenamedTriggerColumnE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_renamed_unique")) {}
    BackupDataOn backupData;
};

} // namespace

// The server answers the read after the re-create with the CHECK still naming UnitPrice: that is
// not what the rename makes, so the run is rolled back and the box names the definition.
TEST_F(RenamedCheckKeptE2E, ACheckStillNamingTheOldColumnIsRolledBack)
{
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Products");
    ASSERT_TRUE(w) << Problems();
    RenameRow(w, 4, QStringLiteral("Price"));
    ASSERT_TRUE(w->IsRecreate());
    const QString log = Apply(w);
    const QString box = ExpectCheckedRollback(w, log);
    EXPECT_TRUE(box.contains(QStringLiteral("constraint [CK_Products_UnitPrice]: definition"))) << Problems();
    EXPECT_TRUE(box.contains(QStringLiteral("([Price]>=(0))"))) << Problems();
    CloseWithoutApplying(w);
}

// Customers' CustomerID, which the trigger trCustomers_Update names in its own text: the box says
// so before anything is sent, and the window keeps the change.
TEST_F(RenamedTriggerColumnE2E, ARenameATriggerNamesIsRefusedBeforeAnythingIsSent)
{
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    RenameRow(w, 1, QStringLiteral("CustID"));
    ASSERT_TRUE(w->IsRecreate());
    const QString log = Apply(w);
    const QString all = shown.join(u'\n') + u'\n' + errors.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("トリガー [trCustomers_Update] が名前を変更する列を参照しているため")))
        << Problems();
    EXPECT_TRUE(all.contains(QStringLiteral("[CustomerID] → [CustID]"))) << Problems();
    for (const char* nothing : {"begin tran", "BEGIN TRAN", "DROP TABLE", "CREATE TABLE", "re-create check"})
        EXPECT_FALSE(log.contains(QString::fromUtf8(nothing))) << nothing << "\n" << log.toStdString();
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->grdColumn->Cells(table::colName, 1), "CustID");
    errors.clear();
    CloseWithoutApplying(w);
}
