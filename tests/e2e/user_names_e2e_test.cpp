// The user window's apply from its source page on a database whose user names compare by letter
// case, end to end: logged on to the TDS test server through the FreeTDS ODBC driver, SalesDemo's
// user Tanaka opened in the main window, its CREATE USER made one of the case-only twin TANAKA
// with real keys, 作成 clicked and the real boxes answered by an event. The window asks the
// server whether the two names are one user, with both names as parameters, before anything else
// is sent; what the server received is read in its statement log. Tanaka is a member of
// SalesReaders with permissions on dbo.Orders and one on itself held by AuditL1
// (tests/e2e/fixtures/principal_recreate).
#include "objects/user_window.h"
#include "services/application.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kUserTwinQuestion = QStringLiteral(
    "exec [SalesDemo].dbo.sp_executesql N'select case when @a = @b then 1 else 0 end', N'@a nvarchar(256), @b nvarchar(256)', ");
const QString kLoginTwinQuestion = QStringLiteral(
    "exec [master].dbo.sp_executesql N'select case when @a = @b then 1 else 0 end', N'@a nvarchar(256), @b nvarchar(256)', ");
const QString kBothNames = QStringLiteral("N'TANAKA', N'Tanaka'\n");

struct UserNamesE2E : BoxedRecreateE2E {
    explicit UserNamesE2E(const QString& answers = QStringLiteral("e2e/fixtures/user_twins"))
        : BoxedRecreateE2E(QStringList{answers, QStringLiteral("e2e/fixtures/principal_recreate")})
    {
    }
    // Tanaka opened in the main window on its source page, the name its CREATE USER gives typed
    // over as TANAKA; with `keepLogin` false its FOR LOGIN [Tanaka] taken out too.
    TfrmUser* OpenWithTwin(bool keepLogin = true)
    {
        auto* w = OpenShowingSource<TfrmUser>(ObjType::User, "SalesDemo", "", "Tanaka");
        if (!w)
            return nullptr;
        const QString tail = " WITH DEFAULT_SCHEMA = [Reports]";
        QString line = "CREATE USER [Tanaka] FOR LOGIN [Tanaka]" + tail;
        if (!keepLogin) {
            TypeOver(w, line, " FOR LOGIN [Tanaka]", "");
            line = "CREATE USER [Tanaka]" + tail;
        }
        TypeOver(w, line, "Tanaka", "TANAKA");
        return w->fraMemo->txtSQL->Lines().ToStringList().contains(line.replace("CREATE USER [Tanaka]", "CREATE USER [TANAKA]")) ? w : nullptr;
    }
};

struct UserNamesRefusedE2E : UserNamesE2E {
    UserNamesRefusedE2E() : UserNamesE2E(QStringLiteral("e2e/fixtures/user_twins_refused")) {}
    void SetUp() override
    {
        UserNamesE2E::SetUp();
        SetExceptionBox(nullptr); // the server's message in the real error box, noted in `shown`
    }
};

} // namespace

// The database answers that TANAKA is another user: the script's CREATE is no change of Tanaka in
// place (no ALTER USER of Tanaka for it), Tanaka is dropped and TANAKA created for the login the
// script names, with what Tanaka held put on TANAKA, in one transaction.
TEST_F(UserNamesE2E, ACaseOnlyTwinOnACaseSensitiveDatabaseIsCreatedNotAltered)
{
    TfrmUser* w = OpenWithTwin();
    ASSERT_TRUE(w) << Problems();
    saveGrab(w, "user_twin_source");
    const QString log = WithoutPrompts(Apply(w));
    ExpectInOrder(log,
                  {kUserTwinQuestion + kBothNames, "begin transaction request", "DROP USER [Tanaka]",
                   "CREATE USER [TANAKA] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [Reports]", "ALTER ROLE [SalesReaders] ADD MEMBER [TANAKA]",
                   "GRANT SELECT ON OBJECT::[dbo].[Orders] TO [TANAKA]", "GRANT IMPERSONATE ON USER::[TANAKA] TO [AuditL1]",
                   "commit request"},
                  {"ALTER USER [Tanaka]", "ADD MEMBER [Tanaka]\n", "TO [Tanaka]\n", kLoginTwinQuestion}, "twin told apart");
    // Asked once, before anything else, with both names as parameters.
    EXPECT_EQ(log.count(kUserTwinQuestion), 1) << log.toStdString();
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_EQ(w->txtName->text(), "TANAKA");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    ExpectCommittedAndClose(w);
}

// With no login written, CREATE USER [TANAKA] maps TANAKA to the login of its own name: on a server
// whose login names compare by letter case too, that is not Tanaka's login. The CREATE goes as the
// script writes it, with no FOR LOGIN [Tanaka] of the loaded user's, and each scope is asked once.
TEST_F(UserNamesE2E, ATwinWithNoLoginWrittenGetsNoneOfTheLoadedUsersLogin)
{
    TfrmUser* w = OpenWithTwin(false);
    ASSERT_TRUE(w) << Problems();
    const QString log = WithoutPrompts(Apply(w));
    ExpectInOrder(log,
                  {"begin transaction request", "DROP USER [Tanaka]", "CREATE USER [TANAKA] WITH DEFAULT_SCHEMA = [Reports]\n",
                   "ALTER ROLE [SalesReaders] ADD MEMBER [TANAKA]", "commit request"},
                  {"ALTER USER [Tanaka]", "FOR LOGIN", "ADD MEMBER [Tanaka]\n"}, "no login written");
    const qsizetype begin = log.indexOf("begin transaction request");
    for (const QString& question : {kUserTwinQuestion, kLoginTwinQuestion}) {
        EXPECT_EQ(log.count(question), 1) << question.toStdString() << "\n" << log.toStdString();
        EXPECT_TRUE(log.left(begin).contains(question + kBothNames)) << question.toStdString() << "\n" << log.toStdString();
    }
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    ExpectCommittedAndClose(w);
}

// The database refuses the question: 作成 stops with its message in the error box, answered OK;
// nothing else is sent and the window keeps the script. 作成 again asks again, once, and again
// sends nothing else.
TEST_F(UserNamesRefusedE2E, ARefusedQuestionStopsTheApplyBeforeAnythingIsSent)
{
    TfrmUser* w = OpenWithTwin();
    ASSERT_TRUE(w) << Problems();
    for (const char* round : {"first", "again"}) {
        errors.clear();
        const QString log = WithoutPrompts(Apply(w, [this] {
            AnswerQuestion([](QMessageBox*) { return true; }, QMessageBox::Ok,
                           [](QMessageBox* box) { saveGrab(box, "user_twin_refused"); });
        }));
        EXPECT_EQ(log.count(kUserTwinQuestion + kBothNames), 1) << round << "\n" << log.toStdString();
        for (const char* unsent : {"begin transaction request", "DROP USER", "CREATE USER", "ALTER USER", "select /* re-create check */"})
            EXPECT_FALSE(log.contains(unsent)) << round << ": " << unsent << "\n" << log.toStdString();
        ASSERT_EQ(shown.size(), 1) << round << "\n" << Problems();
        EXPECT_TRUE(shown.first().contains("is not able to access the database \"SalesDemo\"")) << round << "\n" << Problems();
        EXPECT_TRUE(shown.first().contains(QString::fromUtf8("オブジェクトは変更されていません。"))) << round << "\n" << Problems();
        EXPECT_TRUE(errors.isEmpty()) << round << "\n" << Problems();
        EXPECT_TRUE(w->Modified()) << round;
        EXPECT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains("CREATE USER [TANAKA]")) << round;
    }
    CloseWithoutApplying(w);
}
