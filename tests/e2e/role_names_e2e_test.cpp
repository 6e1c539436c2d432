// The role window's apply from its source page on a database whose role names compare by letter
// case, end to end: logged on to the TDS test server through the FreeTDS ODBC driver, SalesDemo's
// role SalesReaders opened in the main window, its script made one of the case-only twin
// SALESREADERS owned by Tanaka with real keys, 作成 clicked and the real boxes answered by an
// event. The window asks the server whether the two names are one role, with both names as
// parameters, before anything else is sent; what the server received is read in its statement
// log. SalesReaders has the members Tanaka and DEMO\Sales, is a member of Auditors and may select
// from dbo.Customers (tests/e2e/fixtures/principal_recreate).
#include "objects/role_window.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kRoleTwinQuestion = QStringLiteral(
    "exec [SalesDemo].dbo.sp_executesql N'select case when @a = @b then 1 else 0 end', N'@a nvarchar(256), @b nvarchar(256)', ");

struct RoleNamesE2E : BoxedRecreateE2E {
    RoleNamesE2E()
        : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/role_twins"), QStringLiteral("e2e/fixtures/principal_recreate")})
    {
    }
};

} // namespace

// The database answers that SALESREADERS is another role: the script creates the role again under
// that name, so the owner its CREATE ROLE names is the one the re-created role is meant to have.
// SalesReaders is dropped, SALESREADERS created owned by Tanaka with what SalesReaders held, and
// the check before COMMIT takes the owner as the script's: it commits with no box.
TEST_F(RoleNamesE2E, ACaseOnlyTwinsOwnerStatedInTheScriptIsTheRecreatedRolesOwner)
{
    auto* w = OpenShowingSource<TfrmRole>(ObjType::Role, "SalesDemo", "dbo", "SalesReaders");
    ASSERT_TRUE(w) << Problems();
    TypeOver(w, "CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]", "dbo", "Tanaka");
    TypeOver(w, "CREATE ROLE [SalesReaders] AUTHORIZATION [Tanaka]", "SalesReaders", "SALESREADERS");
    TypeOver(w, "ALTER ROLE [SalesReaders] ADD MEMBER [Tanaka]", "SalesReaders", "SALESREADERS");
    const QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
    ASSERT_TRUE(lines.contains("CREATE ROLE [SALESREADERS] AUTHORIZATION [Tanaka]")) << lines.join("\n").toStdString();
    ASSERT_TRUE(lines.contains("ALTER ROLE [SALESREADERS] ADD MEMBER [Tanaka]")) << lines.join("\n").toStdString();
    saveGrab(w, "role_twin_source");
    const QString log = WithoutPrompts(Apply(w));
    ExpectInOrder(log,
                  {kRoleTwinQuestion + "N'SALESREADERS', N'SalesReaders'\n", "begin transaction request",
                   "ALTER ROLE [SalesReaders] DROP MEMBER [DEMO\\Sales]\nALTER ROLE [SalesReaders] DROP MEMBER [Tanaka]\n",
                   "DROP ROLE [SalesReaders]", "CREATE ROLE [SALESREADERS] AUTHORIZATION [Tanaka]\n",
                   "ALTER ROLE [SALESREADERS] ADD MEMBER [Tanaka]\n", "ALTER ROLE [Auditors] ADD MEMBER [SALESREADERS]\n",
                   "ALTER ROLE [SALESREADERS] ADD MEMBER [DEMO\\Sales]\n", "GRANT SELECT ON OBJECT::[dbo].[Customers] TO [SALESREADERS]\n",
                   "@level0name = N'SALESREADERS'", "commit request"},
                  {"ADD MEMBER [SalesReaders]", "TO [SalesReaders]", "ALTER ROLE [SalesReaders] ADD"}, "twin told apart");
    // Asked once, before anything else, with both names as parameters.
    EXPECT_EQ(log.count(kRoleTwinQuestion), 1) << log.toStdString();
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_EQ(w->txtName->text(), "SALESREADERS");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    ExpectCommittedAndClose(w);
}
