// The role window's apply from its source page on a database whose role names compare by letter
// case, end to end: logged on to the TDS test server through the FreeTDS ODBC driver, SalesDemo's
// role SalesReaders opened in the main window, its script made one of the case-only twin
// SALESREADERS owned by Tanaka with real keys, 作成 clicked and the real boxes answered by an
// event. The window asks the server whether the two names are one role, with both names as
// parameters, before anything else is sent; what the server received is read in its statement
// log. A role renamed plainly, owned by another there, is applied alike with nothing asked.
// SalesReaders has the members Tanaka and DEMO\Sales, is a member of Auditors and may select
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
    explicit RoleNamesE2E(const QStringList& answers = {QStringLiteral("e2e/fixtures/role_twins")})
        : BoxedRecreateE2E(answers + QStringList{QStringLiteral("e2e/fixtures/principal_recreate")})
    {
    }
    // SalesReaders opened in the main window on its source page, its CREATE ROLE and its member
    // line typed over to name the role `quoted` (as written, "]" doubled) owned by Tanaka, 作成
    // clicked with every box answered; what the server received. `w` is null when the window did
    // not open or the script did not come out as typed.
    QString ApplyRenamedOwnedByTanaka(TfrmRole*& w, const QString& quoted)
    {
        w = OpenShowingSource<TfrmRole>(ObjType::Role, "SalesDemo", "dbo", "SalesReaders");
        if (!w)
            return {};
        TypeOver(w, "CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]", "dbo", "Tanaka");
        TypeOver(w, "CREATE ROLE [SalesReaders] AUTHORIZATION [Tanaka]", "SalesReaders", quoted);
        TypeOver(w, "ALTER ROLE [SalesReaders] ADD MEMBER [Tanaka]", "SalesReaders", quoted);
        const QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
        if (!lines.contains("CREATE ROLE [" + quoted + "] AUTHORIZATION [Tanaka]") ||
            !lines.contains("ALTER ROLE [" + quoted + "] ADD MEMBER [Tanaka]")) {
            ADD_FAILURE() << lines.join("\n").toStdString();
            w = nullptr;
            return {};
        }
        saveGrab(w, "role_owner_source");
        return WithoutPrompts(Apply(w));
    }
    // The apply went through: the role dropped and created under `quoted` owned by Tanaka, what it
    // held put on the new name, and the check before COMMIT took the owner as the script's: no
    // box, no rollback, the window reads the role under its new name `name`.
    void ExpectCreatedOwnedByTanaka(TfrmRole* w, const QString& log, const QString& quoted, const QString& name)
    {
        const QString q = "[" + quoted + "]";
        ExpectInOrder(log,
                      {"begin transaction request",
                       "ALTER ROLE [SalesReaders] DROP MEMBER [DEMO\\Sales]\nALTER ROLE [SalesReaders] DROP MEMBER [Tanaka]\n",
                       "DROP ROLE [SalesReaders]", "CREATE ROLE " + q + " AUTHORIZATION [Tanaka]\n",
                       "ALTER ROLE " + q + " ADD MEMBER [Tanaka]\n", "ALTER ROLE [Auditors] ADD MEMBER " + q + "\n",
                       "ALTER ROLE " + q + " ADD MEMBER [DEMO\\Sales]\n", "GRANT SELECT ON OBJECT::[dbo].[Customers] TO " + q + "\n",
                       "commit request"},
                      {"ADD MEMBER [SalesReaders]", "TO [SalesReaders]", "ALTER ROLE [SalesReaders] ADD"}, "owned by Tanaka");
        EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
        EXPECT_TRUE(shown.isEmpty()) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        EXPECT_EQ(w->txtName->text(), name);
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
        ExpectCommittedAndClose(w);
    }
};

// SalesReaders renamed Sales]Readers on its source page, where the server answers the reads of the
// new name as those of the old one (tests/e2e/fixtures/role_renamed).
struct RoleRenamedOwnerE2E : RoleNamesE2E {
    RoleRenamedOwnerE2E()
        : RoleNamesE2E({QStringLiteral("e2e/fixtures/role_renamed_owner"), QStringLiteral("e2e/fixtures/role_renamed")})
    {
    }
};

} // namespace

// The database answers that SALESREADERS is another role: the script creates the role again under
// that name, so the owner its CREATE ROLE names is the one the re-created role is meant to have.
// The question goes once, with both names as parameters, before anything else.
TEST_F(RoleNamesE2E, ACaseOnlyTwinsOwnerStatedInTheScriptIsTheRecreatedRolesOwner)
{
    TfrmRole* w = nullptr;
    const QString log = ApplyRenamedOwnedByTanaka(w, "SALESREADERS");
    ASSERT_TRUE(w) << Problems();
    EXPECT_EQ(log.count(kRoleTwinQuestion), 1) << log.toStdString();
    EXPECT_TRUE(log.left(log.indexOf("begin transaction request")).contains(kRoleTwinQuestion + "N'SALESREADERS', N'SalesReaders'\n"))
        << log.toStdString();
    ExpectCreatedOwnedByTanaka(w, log, "SALESREADERS", "SALESREADERS");
}

// The same under a plainly different name: nothing is asked, and the owner is the new role's too.
TEST_F(RoleRenamedOwnerE2E, TheOwnerStatedForANewNameIsTheRecreatedRolesOwner)
{
    TfrmRole* w = nullptr;
    const QString log = ApplyRenamedOwnedByTanaka(w, "Sales]]Readers");
    ASSERT_TRUE(w) << Problems();
    EXPECT_FALSE(log.contains(kRoleTwinQuestion)) << log.toStdString();
    ExpectCreatedOwnedByTanaka(w, log, "Sales]]Readers", "Sales]Readers");
}
