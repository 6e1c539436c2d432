// The table's own options that CREATE TABLE does not state, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, the table window inside the main window re-creates
// Orders (set with LOCK_ESCALATION = DISABLE and 'large value types out of row') for a type change
// with 作成, every box answered as the user does. What the server receives sets both again on the
// new table, in the same transaction, after its CREATE TABLE and before its rows come back; the
// check before COMMIT finds them kept and the run commits.
#include "tables/table_window.h"
#include "define_window_e2e_helper.h"
#include "boxed_recreate_e2e_helper.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct TableOptionsE2E : BoxedRecreateE2E {
    TableOptionsE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_table_options")) {}
    BackupDataOn backupData;
};

} // namespace

TEST_F(TableOptionsE2E, ARecreateSetsTheTablesLockEscalationAndLargeValueOptionAgain)
{
    TfrmTable* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
    ASSERT_TRUE(w) << Problems();
    ThirdColumnToBigint(w);
    const QString log = Apply(w);

    const qsizetype create = log.indexOf("CREATE TABLE [dbo].[Orders]");
    const qsizetype escalation = log.indexOf("ALTER TABLE [dbo].[Orders] SET (LOCK_ESCALATION = DISABLE)");
    const qsizetype largeValues = log.indexOf("EXEC sp_tableoption N'[dbo].[Orders]', 'large value types out of row', 1");
    const qsizetype rowsBack = log.indexOf("INSERT INTO [dbo].[Orders]");
    EXPECT_GE(create, 0) << log.toStdString();
    EXPECT_GT(escalation, create) << log.toStdString();
    EXPECT_GT(largeValues, create) << log.toStdString();
    EXPECT_GT(rowsBack, escalation) << "the options are set before the rows come back\n" << log.toStdString();
    EXPECT_GT(rowsBack, largeValues) << log.toStdString();
    EXPECT_EQ(log.count("LOCK_ESCALATION"), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("'text in row'")) << log.toStdString();
    EXPECT_FALSE(log.contains("'table lock on bulk load'")) << log.toStdString();
    EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
    EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    ExpectCommittedAndClose(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
