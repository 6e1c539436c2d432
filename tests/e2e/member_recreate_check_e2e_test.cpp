// The check before COMMIT of an index's, key's or table's re-create, end to end: logged on to the
// TDS test server through the FreeTDS ODBC driver, the index, constraint or table window opened
// inside the main window applies a change with 作成. The catalog the server answers after the
// re-create differs from the read before only where the change and what the server does with it
// go: a foreign key added back by the name the server once gave it, the partition of the index
// the source page compresses, the heap's partition when the index becomes the clustered one. The
// run commits with no box of the check. A clustered index or key re-created (which enables the
// table's disabled indexes) disables them again before the commit.
#include "shell/main_window.h"
#include "objects/constraint_window.h"
#include "objects/index_window.h"
#include "boxed_recreate_e2e_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QTabBar>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct MemberCheckE2E : BoxedRecreateE2E {
    MemberCheckE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/member_check")) {}
    TfrmIndex* OpenIndex(const QString& name, const QString& table)
    {
        return qobject_cast<TfrmIndex*>(OpenInMain(ObjType::Index, "SalesDemo", "dbo", name, omDefine, table));
    }
    // One apply that commits: both reads of the check, the statements `sent` among what the
    // server received, no rollback and no box of the check.
    void ExpectCommitted(TfrmDefine* w, const QString& log, const QStringList& sent)
    {
        EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
        for (const QString& s : sent)
            EXPECT_TRUE(log.contains(s)) << s.toStdString() << "\n" << log.toStdString();
        EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
        EXPECT_LT(log.lastIndexOf("select /* re-create check */"), log.indexOf("commit request")) << log.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        ExpectCommittedAndClose(w);
    }
};

} // namespace

// PK_Customers made nonclustered: FK_Orders_Customers, which references it, is dropped before it
// and added back after it by its name, which the server had generated.
TEST_F(MemberCheckE2E, AKeyWhoseForeignKeyComesBackByItsGeneratedNameCommits)
{
    TfrmIndex* w = OpenIndex("PK_Customers", "Customers");
    ASSERT_TRUE(w) << Problems();
    ASSERT_TRUE(w->chkCluster->isChecked());
    clickWidget(w->chkCluster, w->chkCluster->rect().center());
    ASSERT_FALSE(w->chkCluster->isChecked());
    const QString log = Apply(w);
    ExpectCommitted(w, log,
                    {"ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]",
                     "PRIMARY KEY NONCLUSTERED ([CustomerID])",
                     "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID])"});
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// IX_Orders_CustomerID of Orders, a heap: page compression written on its source page, then the
// index made clustered on its define page (the heap's partition goes).
TEST_F(MemberCheckE2E, AnIndexsCompressionAndTheHeapItReplacesAreItsChange)
{
    TfrmIndex* w = OpenIndex("IX_Orders_CustomerID", "Orders");
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    EditScriptLine(w, "ON [dbo].[Orders]", 0, 0, "\nWITH (DATA_COMPRESSION = PAGE)");
    ASSERT_TRUE(w->Modified());
    const QString compressed = Apply(w);
    EXPECT_EQ(compressed.count("select /* re-create check */"), 2) << compressed.toStdString();
    EXPECT_TRUE(compressed.contains("WITH (DATA_COMPRESSION = PAGE)")) << compressed.toStdString();
    EXPECT_EQ(compressed.count("commit request"), 1) << compressed.toStdString();
    EXPECT_TRUE(LossBox().isEmpty()) << Problems();
    ASSERT_FALSE(w->Modified()) << Problems();

    QTabBar* tabs = w->pagObject->tabBar();
    clickWidget(tabs, tabs->tabRect(w->pagObject->indexOf(w->tabDefine)).center());
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabDefine);
    ASSERT_FALSE(w->chkCluster->isChecked());
    clickWidget(w->chkCluster, w->chkCluster->rect().center());
    ASSERT_TRUE(w->chkCluster->isChecked());
    ExpectCommitted(w, Apply(w), {"CREATE CLUSTERED INDEX [IX_Orders_CustomerID]"});
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

struct TableKeyNamesE2E : BoxedRecreateE2E {
    TableKeyNamesE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/table_key_names")) {}
    BackupDataOn backupData;
};

} // namespace

// The table window re-creates Orders (a column's type changed): its foreign key, whose name the
// server had generated, is added back by that name.
TEST_F(TableKeyNamesE2E, AForeignKeyAddedBackByItsGeneratedNameCommits)
{
    auto* w = OpenInMain(ObjType::Table, "SalesDemo", "dbo", "Orders", omDefine);
    ASSERT_TRUE(w) << Problems();
    ThirdColumnToBigint(w);
    const QString log = Apply(w);
    EXPECT_TRUE(log.contains("ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY")) << log.toStdString();
    EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
    EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    ExpectCommittedAndClose(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// UQ_Customers_Code disabled: the clustered key PK_Customers re-created rebuilds it, enabled,
// unless the apply disables it again.
struct DisabledIndexE2E : BoxedRecreateE2E {
    explicit DisabledIndexE2E(const QString& fixture = QStringLiteral("e2e/fixtures/member_check_disabled"))
        : BoxedRecreateE2E(fixture)
    {
    }
    // One apply: the disabled indexes read before the transaction, the key added back, then the
    // index disabled again before the check's read after and the commit.
    void ExpectDisabledAgain(TfrmDefine* w)
    {
        const QString log = Apply(w);
        const qsizetype read = log.indexOf("i.is_disabled = 1");
        const qsizetype add = log.indexOf("ADD CONSTRAINT [PK_Customers]");
        const qsizetype disable = log.indexOf("ALTER INDEX [UQ_Customers_Code] ON [dbo].[Customers] DISABLE");
        EXPECT_GE(read, 0) << log.toStdString();
        EXPECT_LT(read, log.indexOf("begin transaction request")) << log.toStdString();
        EXPECT_LT(add, disable) << log.toStdString();
        EXPECT_LT(disable, log.lastIndexOf("select /* re-create check */")) << log.toStdString();
        EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        ExpectCommittedAndClose(w);
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    }
};

struct DisabledIndexKeyE2E : DisabledIndexE2E {
    DisabledIndexKeyE2E() : DisabledIndexE2E(QStringLiteral("e2e/fixtures/member_check_disabled_key")) {}
};

} // namespace

// The index window: PK_Customers given a fill factor.
TEST_F(DisabledIndexE2E, AClusteredIndexRecreatedLeavesTheTablesDisabledIndexesDisabled)
{
    TfrmIndex* w = qobject_cast<TfrmIndex*>(OpenInMain(ObjType::Index, "SalesDemo", "dbo", "PK_Customers", omDefine, "Customers"));
    ASSERT_TRUE(w) << Problems();
    ASSERT_TRUE(w->chkCluster->isChecked());
    clickWidget(w->chkFillFactor, w->chkFillFactor->rect().center());
    w->txtFillFactorPercent->setText("80");
    ASSERT_TRUE(w->Modified());
    ExpectDisabledAgain(w);
}

// The constraint window: PK_Customers applied again as it stands (its drop and ADD).
TEST_F(DisabledIndexKeyE2E, AClusteredKeyRecreatedLeavesTheTablesDisabledIndexesDisabled)
{
    auto* w = qobject_cast<TfrmConst*>(OpenInMain(ObjType::Constraint, "SalesDemo", "dbo", "PK_Customers", omDefine, "Customers"));
    ASSERT_TRUE(w) << Problems();
    w->SetModified(true);
    w->UpdateActions();
    ExpectDisabledAgain(w);
}

namespace {

struct PaddedIndexE2E : BoxedRecreateE2E {
    PaddedIndexE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/member_check_padded")) {}
};

} // namespace

// IX_Orders_CustomerID given a fill factor of 80 on its define page, typed key by key: the server
// answers the read after the re-create with the index padded as well, which the page shows and the
// user left alone. The check names the padding and rolls the change back; the fill factor is the
// change and is not named.
TEST_F(PaddedIndexE2E, WhatThePageShowsAndTheUserLeftAloneIsCompared)
{
    TfrmIndex* w = qobject_cast<TfrmIndex*>(OpenInMain(ObjType::Index, "SalesDemo", "dbo", "IX_Orders_CustomerID", omDefine, "Orders"));
    ASSERT_TRUE(w) << Problems();
    ASSERT_FALSE(w->chkPadIndex->isChecked());
    clickWidget(w->chkFillFactor, w->chkFillFactor->rect().center());
    ASSERT_TRUE(w->chkFillFactor->isChecked());
    clickWidget(w->txtFillFactorPercent, w->txtFillFactorPercent->rect().center());
    pressKey(w->txtFillFactorPercent, Qt::Key_A, Qt::ControlModifier);
    TypeText(w->txtFillFactorPercent, QStringLiteral("80"));
    ASSERT_EQ(w->txtFillFactorPercent->text(), "80");
    const QString log = Apply(w);
    EXPECT_TRUE(log.contains("FILLFACTOR = 80")) << log.toStdString();
    const QString box = ExpectCheckedRollback(w, log);
    EXPECT_TRUE(box.contains(QStringLiteral("index [IX_Orders_CustomerID]: is_padded"))) << Problems();
    EXPECT_FALSE(box.contains(QStringLiteral("fill_factor"))) << Problems();
    CloseWithoutApplying(w);
}
