// The login window's re-create from its source page on a server whose login names compare by
// letter case, end to end: logged on to the TDS test server through the FreeTDS ODBC driver, the
// demo's login Tanaka opened in the main window, a CREATE LOGIN of its case-only twin TANAKA typed
// into the script, 作成 clicked and the real boxes answered by an event. The window asks the
// server whether the two names are one login, with both names as parameters, before anything
// else is sent; what the server received is read in its statement log.
#include "objects/login_window.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kLoginTwinQuestion = QStringLiteral(
    "exec [master].dbo.sp_executesql N'select case when @a = @b then 1 else 0 end', N'@a nvarchar(256), @b nvarchar(256)', ");
const QString kTanakaSidOption = QStringLiteral(",SID = 0x6A1E4C0B9F3D2E47A5C81B7D3E9F0A21");

struct LoginNamesE2E : BoxedRecreateE2E {
    explicit LoginNamesE2E(const QString& answers = QStringLiteral("e2e/fixtures/login_names"))
        : BoxedRecreateE2E(QStringList{answers, QStringLiteral("e2e/fixtures/login_recreate")})
    {
    }
    // Tanaka opened in the main window on its source page, a CREATE LOGIN of TANAKA typed after its
    // user's CREATE USER.
    TfrmLogin* OpenWithTwin()
    {
        auto* w = OpenShowingSource<TfrmLogin>(ObjType::OwnLogin, "", "", "Tanaka");
        if (!w)
            return nullptr;
        EditScriptLine(w, "CREATE USER [Tanaka] FOR LOGIN [Tanaka]", 0, 0,
                       "\ngo\nCREATE LOGIN [TANAKA] WITH PASSWORD = N'Other#2026'");
        return w->fraMemo->txtSQL->Lines().GetTextStr().contains("CREATE LOGIN [TANAKA] WITH PASSWORD = N'Other#2026'") ? w : nullptr;
    }
};

struct LoginNamesRefusedE2E : LoginNamesE2E {
    explicit LoginNamesRefusedE2E(const QString& answers = QStringLiteral("e2e/fixtures/login_names_refused")) : LoginNamesE2E(answers) {}
    // 作成 twice: each time the question goes once, nothing else is sent, the box says `message`
    // and that nothing was changed, and the window keeps its script.
    void ExpectStopsBeforeAnythingIsSent(const QString& message)
    {
        TfrmLogin* w = OpenWithTwin();
        ASSERT_TRUE(w) << Problems();
        for (const char* round : {"first", "again"}) {
            errors.clear();
            const QString log = WithoutPrompts(Apply(w));
            EXPECT_EQ(log.count(kLoginTwinQuestion + "N'TANAKA', N'Tanaka'\n"), 1) << round << "\n" << log.toStdString();
            for (const char* unsent : {"begin transaction request", "DROP LOGIN", "CREATE LOGIN", "select /* re-create check */"})
                EXPECT_FALSE(log.contains(unsent)) << round << ": " << unsent << "\n" << log.toStdString();
            const QString shownText = (errors + shown).join("\n");
            EXPECT_TRUE(shownText.contains(message)) << round << "\n" << Problems();
            EXPECT_TRUE(shownText.contains(QString::fromUtf8("オブジェクトは変更されていません。"))) << round << "\n" << Problems();
            EXPECT_TRUE(w->Modified()) << round;
            EXPECT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains("CREATE LOGIN [TANAKA]")) << round;
        }
        CloseWithoutApplying(w);
    }
};

struct LoginNamesUnansweredE2E : LoginNamesRefusedE2E {
    LoginNamesUnansweredE2E() : LoginNamesRefusedE2E(QStringLiteral("e2e/fixtures/login_names_unanswered")) {}
};

} // namespace

// The server answers that TANAKA is another login: the re-create gives Tanaka its SID, stored
// password and user back, and TANAKA is created as the script writes it, with none of them.
TEST_F(LoginNamesE2E, ACaseOnlyTwinOnACaseSensitiveServerGetsNothingOfTheLogin)
{
    TfrmLogin* w = OpenWithTwin();
    ASSERT_TRUE(w) << Problems();
    const QString log = WithoutPrompts(Apply(w));
    ExpectInOrder(log,
                  {kLoginTwinQuestion, "begin transaction request", "DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka] WITH", kTanakaSidOption,
                   "ALTER USER [Tanaka] WITH LOGIN = [Tanaka]", "CREATE LOGIN [TANAKA] WITH PASSWORD = N'Other#2026'",
                   "commit request"},
                  {"CREATE USER"}, "twin told apart");
    // Asked once, before anything else, with both names as parameters.
    EXPECT_EQ(log.count(kLoginTwinQuestion), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(kLoginTwinQuestion + "N'TANAKA', N'Tanaka'\n")) << log.toStdString();
    // The SID and the hash only once: for Tanaka.
    EXPECT_EQ(log.count(kTanakaSidOption), 1) << log.toStdString();
    const qsizetype twin = log.indexOf("CREATE LOGIN [TANAKA]");
    const QString created = log.mid(twin, log.indexOf("commit request") - twin);
    EXPECT_FALSE(created.contains("SID") || created.contains("HASHED")) << created.toStdString();
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    ExpectCommittedAndClose(w);
}

// With the preview on, the question is answered first and the preview shows TANAKA's CREATE
// without the SID; Esc in the preview sends nothing further and the window keeps its script.
TEST_F(LoginNamesE2E, EscInThePreviewAfterTheAnswerSendsNothingFurther)
{
    TfrmLogin* w = OpenWithTwin();
    ASSERT_TRUE(w) << Problems();
    const QString log = ExpectEscInPreviewSendsNothing(
        w, {"    ,SID = 0x6A1E4C0B9F3D2E47A5C81B7D3E9F0A21\ngo", "CREATE LOGIN [TANAKA] WITH PASSWORD = N'Other#2026'\ngo"},
        {"DROP LOGIN", "begin transaction request"}, "Tanaka");
    EXPECT_EQ(log.count(kLoginTwinQuestion + "N'TANAKA', N'Tanaka'\n"), 1) << log.toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    CloseWithoutApplying(w);
}

// The server refuses the question: 作成 stops with its message, nothing else is sent and the
// window keeps the script; 作成 again asks again, once, and again sends nothing else.
TEST_F(LoginNamesRefusedE2E, ARefusedQuestionStopsTheApplyBeforeAnythingIsSent)
{
    ExpectStopsBeforeAnythingIsSent(QStringLiteral("is not able to access the database \"master\""));
}

// The server answers the question with no row: the names are neither one login nor two, so 作成
// stops the same way and says which names it could not pair.
TEST_F(LoginNamesUnansweredE2E, AQuestionAnsweredWithNoRowStopsTheApplyBeforeAnythingIsSent)
{
    ExpectStopsBeforeAnythingIsSent(QString::fromUtf8("サーバーは「TANAKA」と「Tanaka」が同じ名前かどうかに答えませんでした。"));
}
