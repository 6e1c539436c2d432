// The table window's re-create keeps what the catalog holds beside the columns, end to end through
// FreeTDS against the TDS test server: Customers' comment added as varchar, its column Email's
// comment and the UPDATE granted on it, and its identity's NOT FOR REPLICATION. A change of the
// user's in the grid is applied with 作成; the check before COMMIT reads Customers as the server
// leaves it after what it received, so that a property written back otherwise than it was rolls
// the re-create back (the box names it) and one kept commits.
#include "boxed_recreate_e2e_helper.h"
#include "define_window_e2e_helper.h"
#include "services/options.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct KeptCase {
    const char* what;
    const char* folder;
    std::function<void(TfrmTable*)> change;
    const char* sent; // what the server receives in the re-create (a regular expression)
};

void SetCell(TfrmTable* t, int col, int row, const char* text)
{
    t->grdColumn->SetCells(col, row, text);
    t->grdColumnSetEditText(col, row, text);
}

class RecreateKeepsTypedE2E : public BoxedRecreateE2E, public ::testing::WithParamInterface<KeptCase> {
protected:
    RecreateKeepsTypedE2E()
        : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/recreate_typed"),
                                       QStringLiteral("e2e/fixtures/") + QString::fromUtf8(GetParam().folder)})
    {
    }
    BackupDataOn backupData;
};

} // namespace

TEST_P(RecreateKeepsTypedE2E, TheRecreateCommitsWithWhatTheTableHad)
{
    const KeptCase& c = GetParam();
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    c.change(w);
    ASSERT_TRUE(w->IsRecreate()) << Problems();
    const QString log = Apply(w);

    EXPECT_TRUE(log.contains(QRegularExpression(QString::fromUtf8(c.sent)))) << c.sent << "\n" << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Customers, RecreateKeepsTypedE2E,
    ::testing::Values(
        // The table's comment, unchanged, goes back as the varchar it was added as.
        KeptCase{"a varchar comment", "recreate_typed_comment", [](TfrmTable* w) { ThirdColumnToBigint(w); },
                 "DECLARE @v sql_variant SET @v = CONVERT\\(varchar\\(8\\), 0x437573746F6D6572\\) EXEC "
                 "sp_addextendedproperty N''MS_Description'', @v, N''schema'', N''dbo'', N''table'', N''Customers''"},
        // Email renamed: its comment and the UPDATE granted on it come back under the new name.
        KeptCase{"a renamed column", "recreate_renamed_column",
                 [](TfrmTable* w) { SetCell(w, table::colName, 5, "MailAddress"); },
                 "EXEC sp_addextendedproperty N'MS_Description', N'メール', N'schema', N'dbo', N'table', "
                 "N'Customers', N'column', N'MailAddress'"},
        // CustomerID made bigint keeps IDENTITY(1, 1) with NOT FOR REPLICATION.
        KeptCase{"an identity NOT FOR REPLICATION", "recreate_not_for_replication",
                 [](TfrmTable* w) { SetCell(w, table::colType, 1, "bigint"); },
                 "\\[CustomerID\\]\\s+bigint IDENTITY\\(1, 1\\) NOT FOR REPLICATION NOT NULL"}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.folder); });
