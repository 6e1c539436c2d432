// A table whose name holds "%2", partitioned by a column of mixed letter case, re-created from its
// table window end to end: logged on to the TDS test server through the FreeTDS ODBC driver, a
// column of dbo.Orders%2 (the demo's Products under that name, partitioned on PS_Products by
// ProductID) is given a type only a re-create makes. Every statement the server receives names
// that table, whole and quoted once, also the identity's check and reseed, and the partition
// column as the catalog spells it (a case-sensitive collation refuses another spelling).
#include "shell/main_window.h"
#include "services/options.h"
#include "controls/inputs/inputs.h"
#include "tables/storage_frame.h"
#include "tables/table_window.h"
#include "boxed_recreate_e2e_helper.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct RecreateAwkwardNameE2E : BoxedRecreateE2E {
    RecreateAwkwardNameE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_awkward_name")) {}
    BackupDataOn backupData;
};

} // namespace

TEST_F(RecreateAwkwardNameE2E, TheRecreateNamesTheTableWholeAndKeepsThePartitionColumnsCase)
{
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders%2");
    ASSERT_TRUE(w) << Problems();
    EXPECT_EQ(w->fraStorage->cmbPartItem->currentText(), "ProductID");
    ThirdColumnToBigint(w);
    const QString log = Apply(w);

    EXPECT_TRUE(log.contains("CREATE TABLE [dbo].[Orders%2]\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(")\nON [PS_Products]([ProductID])\n")) << log.toStdString();
    const QString object = "N'[dbo].[Orders%2]'";
    for (const QString& line : {"IF IDENT_CURRENT(" + object + ") IS NOT NULL",
                                "    IF IDENT_SEED(" + object + ") = 1 AND IDENT_INCR(" + object + ") = 1",
                                "        IF EXISTS (SELECT * FROM [dbo].[Orders%2]) DBCC CHECKIDENT (" + object + ", RESEED, 12)",
                                "        ELSE DBCC CHECKIDENT (" + object + ", RESEED, 13)"})
        EXPECT_TRUE(log.contains(line + "\n")) << line.toStdString() << "\n" << log.toStdString();
    // No other table is named (the backup is Orders%2_<time stamp>), and the column keeps its case.
    static const QRegularExpression other("Orders[0-9%]|PRODUCTID");
    EXPECT_FALSE(QString(log).remove("Orders%2").contains(other)) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
