// A login renamed on the source page of its window, end to end: logged on to the TDS test server
// through the FreeTDS ODBC driver, the demo's login Tanaka opened in the main window, its name in
// the CREATE LOGIN replaced, 作成 clicked and the real boxes answered by an event; what the server
// received read in its statement log. The fixture answers the reads of the new name as those of
// the old one once its CREATE LOGIN has run, and finds the old name no more once its DROP has run.
#include "objects/login_window.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "controls/grid/string_grid.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kNew = QStringLiteral("Tanaka]'s");

struct LoginRenamedE2E : HistoryRecreateE2E {
    LoginRenamedE2E()
        : HistoryRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/login_renamed"), QStringLiteral("e2e/fixtures/login_recreate")})
    {
    }
    // Tanaka opened in the main window on its source page, the login's name in its CREATE LOGIN
    // and in the ALTER USER that maps its user replaced by the new one.
    TfrmLogin* OpenRenamed()
    {
        auto* w = OpenShowingSource<TfrmLogin>(ObjType::OwnLogin, "", "", "Tanaka");
        if (!w)
            return nullptr;
        ReplaceInSource(w, "CREATE LOGIN [Tanaka]", "CREATE LOGIN [Tanaka]]'s]");
        return w;
    }
};

} // namespace

// 作成 of the renamed script drops Tanaka and creates Tanaka]'s with its SID, its user mapped to
// it, in one transaction that commits; the window then reads the login under its new name, its
// source history's "after" file bears the new name, and the next 作成 drops and creates the new
// name.
TEST_F(LoginRenamedE2E, TheWindowReadsTheLoginUnderItsNewNameAfterTheRun)
{
    TfrmLogin* w = OpenRenamed();
    ASSERT_TRUE(w) << Problems();
    SourceHistoryFiles(history, true); // nothing of the opening
    QString log = WithoutPrompts(Apply(w));
    ExpectInOrder(log,
                  {"begin transaction request", "DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka]]'s] WITH",
                   "ALTER USER [Tanaka] WITH LOGIN = [Tanaka]]'s]", "commit request"},
                  {"CREATE LOGIN [Tanaka] "}, "first compile");
    // The new name takes the login's SID and stored password: no box asks about a blank one.
    const qsizetype create = log.indexOf("CREATE LOGIN [Tanaka]]'s] WITH");
    const QString created = log.mid(create, log.indexOf("ALTER USER", create) - create);
    EXPECT_TRUE(created.contains(" HASHED")) << created.toStdString();
    EXPECT_TRUE(created.contains(",SID = 0x6A1E4C0B9F3D2E47A5C81B7D3E9F0A21")) << created.toStdString();
    EXPECT_FALSE(created.contains("PASSWORD = N''")) << created.toStdString();
    EXPECT_TRUE(shown.filter(QString::fromUtf8("空白")).isEmpty()) << Problems();
    const qsizetype commit = log.indexOf("commit request");
    ASSERT_GE(commit, 0) << Problems();
    EXPECT_FALSE(log.left(commit).contains("rollback request")) << log.toStdString();
    const QString reads = log.mid(commit);
    EXPECT_TRUE(reads.contains("N'Tanaka]''s'") || reads.contains("'Tanaka]''s'")) << reads.toStdString();
    EXPECT_FALSE(reads.contains("'Tanaka'")) << reads.toStdString();
    EXPECT_EQ(w->txtName->text(), kNew);
    EXPECT_TRUE(w->windowTitle().contains(kNew)) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    // The user SalesDemo has for the login follows it.
    int row = 1;
    while (row < w->grdUser->RowCount() && w->grdUser->Cells(0, row) != "SalesDemo")
        ++row;
    ASSERT_LT(row, w->grdUser->RowCount());
    EXPECT_TRUE(w->grdUser->Checked(1, row));
    EXPECT_EQ(w->grdUser->Cells(2, row), "Tanaka");
    saveGrab(&main, "login_renamed_main");
    const SourceHistoryPair saved = TakeSourceHistoryPair(history);
    ASSERT_TRUE(saved.ok);
    EXPECT_TRUE(saved.beforePath.endsWith("/Tanaka.sql")) << saved.beforePath.toStdString();
    EXPECT_TRUE(saved.afterPath.endsWith("/" + SafeFileName(kNew) + ".sql")) << saved.afterPath.toStdString();
    EXPECT_TRUE(saved.after.contains("CREATE LOGIN [Tanaka]]'s]")) << saved.after.toStdString();

    // The second 作成 addresses the login by its new name.
    ShowSourcePage(w);
    w->SetModified(true);
    log = WithoutPrompts(Apply(w));
    ExpectInOrder(log,
                  {"begin transaction request", "DROP LOGIN [Tanaka]]'s]", "CREATE LOGIN [Tanaka]]'s] WITH",
                   "ALTER USER [Tanaka] WITH LOGIN = [Tanaka]]'s]", "commit request"},
                  {"DROP LOGIN [Tanaka]\n", "CREATE LOGIN [Tanaka] "}, "second compile");
    EXPECT_EQ(w->txtName->text(), kNew);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// With the preview on, 作成 of the renamed login shows the drop of Tanaka and the CREATE of the new
// name with its SID; Esc leaves the preview and nothing of the change reaches the server (the
// login's catalog was only read), the window keeps its name and edit.
TEST_F(LoginRenamedE2E, EscInThePreviewOfTheRenameSendsNothing)
{
    TfrmLogin* w = OpenRenamed();
    ASSERT_TRUE(w) << Problems();
    ExpectEscInPreviewSendsNothing(w, {"CREATE LOGIN [Tanaka]]'s] WITH", ",SID = 0x6A1E4C0B9F3D2E47A5C81B7D3E9F0A21"},
                                   {"DROP LOGIN", "CREATE LOGIN", "ALTER USER", "begin transaction", "commit"}, "Tanaka");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
