// An owner given with ALTER AUTHORIZATION to a table, a sequence or a synonym, end to end: logged on
// to the TDS test server through the FreeTDS ODBC driver, SalesDemo's tables Orders and Customers,
// sequence OrderNumbers and synonym Kokyaku belong to Tanaka. Each window applies a change that
// drops and creates the object (the table's definition or source page, the sequence's and the
// synonym's source page) with 作成. The server receives the owner back right after the CREATE,
// before the permissions and the COMMIT; where the catalog read after the re-create finds the
// owner gone, the run is rolled back and a real message box names it; the next apply commits.
#include "shell/main_window.h"
#include "services/options.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "controls/grid/string_grid.h"
#include "define_window_e2e_helper.h"
#include "boxed_recreate_e2e_helper.h"
#include "support/modal_helper.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct ObjectOwnerE2E : BoxedRecreateE2E {
    ObjectOwnerE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/object_owner")) {}
    BackupDataOn backupData;
};

} // namespace

TEST_F(ObjectOwnerE2E, ARecreateGivesTheObjectItsOwnerBackAndTheCheckNamesALostOne)
{
    const struct {
        const char* what;
        int type;
        const char* name;
        std::function<void(TfrmDefine*)> change;
        const char* create; // how the CREATE the owner follows begins
    } cases[] = {
        {"a table's definition page", ObjType::Table, "Orders", ThirdColumnToBigint, "CREATE TABLE [dbo].[Orders]"},
        {"a table's source page", ObjType::Table, "Customers", CommentInFrontOfSource, "CREATE TABLE"},
        {"a sequence's source page", ObjType::Sequence, "OrderNumbers", CommentInFrontOfSource, "CREATE SEQUENCE"},
        {"a synonym's source page", ObjType::Synonym, "Kokyaku", CommentInFrontOfSource, "CREATE SYNONYM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* w = OpenInMain(c.type, "SalesDemo", "dbo", c.name);
        ASSERT_TRUE(w) << Problems();
        c.change(w);
        ASSERT_TRUE(w->Modified());
        const QString owner = QStringLiteral("ALTER AUTHORIZATION ON OBJECT::[dbo].[%1] TO [Tanaka]").arg(c.name);

        // The catalog after the re-create finds no owner: rolled back, never committed, named.
        const QString log = Apply(w);
        EXPECT_EQ(log.count(owner), 1) << log.toStdString();
        const QString box = ExpectCheckedRollback(w, log);
        ASSERT_FALSE(box.isEmpty()) << Problems();
        EXPECT_TRUE(box.contains(QStringLiteral("・object [%1]: owner_name：Tanaka → （なし）").arg(c.name)))
            << Problems();

        // Again: the owner is there after the re-create, and the run commits, sent once, with
        // the owner written after the CREATE, before the permissions and the COMMIT.
        const QString again = Apply(w);
        EXPECT_EQ(again.count(owner), 1) << again.toStdString();
        const qsizetype create = again.indexOf(c.create, 0, Qt::CaseInsensitive);
        const qsizetype at = again.indexOf(owner);
        EXPECT_GE(create, 0) << again.toStdString();
        EXPECT_GT(at, create) << again.toStdString();
        EXPECT_LT(at, again.indexOf("commit request")) << again.toStdString();
        const qsizetype grant = again.indexOf(QRegularExpression("\\b(GRANT|DENY) \\w"), create);
        if (grant >= 0)
            EXPECT_LT(at, grant) << again.toStdString();
        ExpectCheckedCommit(w, again);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
