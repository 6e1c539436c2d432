// A database user renamed on the source page of its window, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, SalesDemo's user Tanaka opened in the main window, the
// name in its CREATE USER replaced, 作成 clicked and the real boxes answered by an event; what the
// server received read in its statement log. Tanaka is a member of SalesReaders with permissions on
// dbo.Orders and one on itself held by AuditL1 (tests/e2e/fixtures/principal_recreate); the fixture
// answers the reads of the new name as those of the old one once its CREATE USER has run.
#include "objects/user_window.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kNew = QStringLiteral("Tanaka]'s");

struct UserRenamedE2E : HistoryRecreateE2E {
    UserRenamedE2E()
        : HistoryRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/user_renamed"), QStringLiteral("e2e/fixtures/principal_recreate")})
    {
    }
};

} // namespace

// 作成 of the renamed script drops Tanaka and creates Tanaka]'s for the same login in one
// transaction; its membership, its permissions and the one AuditL1 holds on it go onto the new
// name, and the check before COMMIT reads the user under it. The window then reads the user under
// its new name, its source history's "after" file bears the new name, and the next change alters
// the user under the new name.
TEST_F(UserRenamedE2E, TheWindowReadsTheUserUnderItsNewNameAfterTheRun)
{
    auto* w = qobject_cast<TfrmUser*>(OpenOnSourcePage(ObjType::User, "", "Tanaka"));
    ASSERT_TRUE(w) << Problems();
    SourceHistoryFiles(history, true); // nothing of the opening
    ReplaceInSource(w, "CREATE USER [Tanaka]", "CREATE USER [Tanaka]]'s]");
    QString log = WithoutPrompts(Apply(w));
    ExpectInOrder(log,
                  {"begin transaction request", "DROP USER [Tanaka]",
                   "CREATE USER [Tanaka]]'s] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [Reports]",
                   "ALTER ROLE [SalesReaders] ADD MEMBER [Tanaka]]'s]", "GRANT SELECT ON OBJECT::[dbo].[Orders] TO [Tanaka]]'s]",
                   "GRANT IMPERSONATE ON USER::[Tanaka]]'s] TO [AuditL1]", "commit request"},
                  {"CREATE USER [Tanaka] ", "ADD MEMBER [Tanaka]\n", "TO [Tanaka]\n"}, "first compile");
    const qsizetype commit = log.indexOf("commit request");
    ASSERT_GE(commit, 0) << Problems();
    EXPECT_FALSE(log.left(commit).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(LossBox().isEmpty()) << Problems();
    const QString reads = log.mid(commit);
    EXPECT_TRUE(reads.contains("N'Tanaka]''s'")) << reads.toStdString();
    EXPECT_FALSE(reads.contains("name = N'Tanaka'")) << reads.toStdString();
    EXPECT_EQ(w->txtName->text(), kNew);
    EXPECT_TRUE(w->windowTitle().contains(kNew)) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    saveGrab(&main, "user_renamed_main");
    const SourceHistoryPair saved = TakeSourceHistoryPair(history);
    ASSERT_TRUE(saved.ok);
    EXPECT_TRUE(saved.beforePath.endsWith("/Tanaka.sql")) << saved.beforePath.toStdString();
    EXPECT_TRUE(saved.afterPath.endsWith("/" + SafeFileName(kNew) + ".sql")) << saved.afterPath.toStdString();
    EXPECT_TRUE(saved.after.contains("CREATE USER [Tanaka]]'s]")) << saved.after.toStdString();

    // The next change of the user addresses it by its new name: a default schema changed is an
    // ALTER USER, nothing dropped.
    ShowSourcePage(w);
    ReplaceInSource(w, "DEFAULT_SCHEMA = [Reports]", "DEFAULT_SCHEMA = [dbo]");
    log = WithoutPrompts(Apply(w));
    ExpectInOrder(log, {"ALTER USER [Tanaka]]'s] WITH DEFAULT_SCHEMA = [dbo]"}, {"[Tanaka] ", "DROP USER"}, "second compile");
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_EQ(w->txtName->text(), kNew);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
