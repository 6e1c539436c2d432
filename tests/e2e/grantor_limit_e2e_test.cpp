// The grantor of a permission a re-create writes back, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, the user Tanaka, the role SalesReaders and the login
// Tanaka hold a permission another principal than the connection's granted (GRANT … AS). A
// re-create from the source page writes it back under the connection's principal, so the window
// asks before anything is sent, in a real message box naming each such permission and its grantor:
// いいえ sends nothing and keeps the edit (Esc leaves the question open), はい runs the re-create. A change the user makes in
// place (nothing dropped) asks nothing.
#include "shell/main_window.h"
#include "objects/login_window.h"
#include "objects/role_window.h"
#include "objects/user_window.h"
#include "define_window_e2e_helper.h"
#include "boxed_recreate_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct GrantorLimitE2E : BoxedRecreateE2E {
    explicit GrantorLimitE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/grantor_limit"),
                                                           QStringLiteral("e2e/fixtures/principal_recreate")})
        : BoxedRecreateE2E(folders)
    {
    }
    // Every real box noted: the grantor's question answered with `answer` (Escape: the Esc key),
    // any other box with はい or OK.
    void AnswerBoxes(QMessageBox::StandardButton answer)
    {
        AnswerQuestion([](QMessageBox* box) { return box->text().contains(QString::fromUtf8("許可者（GRANT … AS）")); }, answer,
                       [](QMessageBox* box) { saveGrab(box, QStringLiteral("grantor_limit_question")); });
    }
};

const QString kIntro = QString::fromUtf8("次の権限の許可者（GRANT … AS）は作成し直すと引き継がれず、");

// The same with the connection's user in SalesDemo named " lg" (a blank in front).
struct GrantorLimitBlankUserE2E : GrantorLimitE2E {
    GrantorLimitBlankUserE2E()
        : GrantorLimitE2E({QStringLiteral("e2e/fixtures/grantor_limit_blank_user"), QStringLiteral("e2e/fixtures/grantor_limit"),
                           QStringLiteral("e2e/fixtures/principal_recreate")})
    {
    }
};

} // namespace

// The question names the connection's user as the server does: " lg", not lg. いいえ sends nothing.
TEST_F(GrantorLimitBlankUserE2E, TheQuestionNamesTheCurrentUserAsTheServerDoes)
{
    auto* w = OpenInMain<TfrmUser>(ObjType::User, "SalesDemo", "", "Tanaka");
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    EditScriptLine(w, "FOR LOGIN [Tanaka]", 33, 6, "Suzuki");
    ASSERT_TRUE(w->Modified());
    const QString log = Apply(w, [&] { AnswerBoxes(QMessageBox::No); });
    const QStringList asked = shown.filter(kIntro);
    ASSERT_EQ(asked.size(), 1) << Problems();
    EXPECT_TRUE(asked.first().contains(QString::fromUtf8("現在のユーザー（[ lg]）が許可者になります。"))) << Problems();
    for (const char* word : {"begin transaction", "DROP ", "CREATE ", "ALTER ", "GRANT ", "commit"})
        EXPECT_FALSE(log.contains(word)) << word << "\n" << log.toStdString();
    EXPECT_TRUE(w->Modified()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(CloseWithoutApplying(w)) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(GrantorLimitE2E, APermissionsGrantorThatCannotBeWrittenBackIsAskedAboutBeforeAnythingIsSent)
{
    const auto anotherLogin = [](TfrmDefine* w) { EditScriptLine(w, "FOR LOGIN [Tanaka]", 33, 6, "Suzuki"); };
    const auto inPlace = [](TfrmDefine* w) { EditScriptLine(w, "DEFAULT_SCHEMA = [Reports]", 1, 7, "dbo"); };
    const auto roleAsItStands = [](TfrmDefine* w) { w->SetModified(true); };
    const auto loginDatabase = [](TfrmDefine* w) { EditScriptLine(w, "DEFAULT_DATABASE = [SalesDemo]", 1, 9, "master"); };
    const struct {
        const char* what;
        int type;
        const char* name;
        std::function<void(TfrmDefine*)> change;
        QMessageBox::StandardButton answer;
        QStringList asked;    // lines of the question; empty: no question
        QStringList expected; // received after the answer, in this order; empty: nothing sent
        bool kept;            // the window still holds the edit
    } cases[] = {
        {"a user mapped to another login, いいえ", ObjType::User, "Tanaka", anotherLogin, QMessageBox::No,
         {QString::fromUtf8("現在のユーザー（[dbo]）が許可者になります。"), QString::fromUtf8("・[Tanaka] の SELECT（許可者 [Suzuki]）")},
         {},
         true},
        {"the same, Esc first: the question stays, then いいえ", ObjType::User, "Tanaka", anotherLogin, QMessageBox::Escape,
         {QString::fromUtf8("・[Tanaka] の SELECT（許可者 [Suzuki]）")}, {}, true},
        {"the same, はい", ObjType::User, "Tanaka", anotherLogin, QMessageBox::Yes,
         {QString::fromUtf8("・[Tanaka] の SELECT（許可者 [Suzuki]）")},
         {"begin transaction request", "DROP USER [Tanaka]", "CREATE USER [Tanaka] FOR LOGIN [Suzuki]",
          "GRANT SELECT ON OBJECT::[dbo].[Orders] TO [Tanaka]", "commit request"},
         false},
        {"a user changed in place drops nothing and asks nothing", ObjType::User, "Tanaka", inPlace, QMessageBox::No, {},
         {"ALTER USER [Tanaka] WITH DEFAULT_SCHEMA = [dbo]"}, false},
        {"a role, はい", ObjType::Role, "SalesReaders", roleAsItStands, QMessageBox::Yes,
         {QString::fromUtf8("・[SalesReaders] の SELECT（許可者 [AuditL1]）")},
         {"begin transaction request", "DROP ROLE [SalesReaders]", "GRANT SELECT ON OBJECT::[dbo].[Customers] TO [SalesReaders]",
          "commit request"},
         false},
        {"a login, いいえ", ObjType::OwnLogin, "Tanaka", loginDatabase, QMessageBox::No,
         {QString::fromUtf8("現在のログイン（[demo]）が許可者になります。"),
          QString::fromUtf8("・[Tanaka] の VIEW SERVER STATE（許可者 [sa]）")},
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* opened = conn->OpenObject(c.type, c.type == ObjType::OwnLogin ? "" : "SalesDemo",
                                           c.type == ObjType::Role ? "dbo" : "", c.name, omDefine, false, 0, QString());
        if (opened)
            main.AddChildWindow(opened);
        auto* w = qobject_cast<TfrmDefine*>(opened);
        ASSERT_TRUE(w) << Problems();
        ShowSourcePage(w);
        c.change(w);
        ASSERT_TRUE(w->Modified());
        const QString log = Apply(w, [&] { AnswerBoxes(c.answer); });

        const QStringList asked = shown.filter(kIntro);
        if (c.asked.isEmpty()) {
            EXPECT_TRUE(asked.isEmpty()) << Problems();
        } else {
            ASSERT_EQ(asked.size(), 1) << Problems();
            for (const QString& line : c.asked)
                EXPECT_TRUE(asked.first().contains(line)) << line.toStdString() << "\n" << Problems();
            // Each permission once, however often the catalog lists it.
            EXPECT_EQ(asked.first().count(QString::fromUtf8("（許可者 ")), 1) << Problems();
            EXPECT_TRUE(asked.first().endsWith(QString::fromUtf8("処理を続行しますか？"))) << Problems();
        }
        if (c.expected.isEmpty()) {
            // Nothing that changes anything reached the server.
            for (const char* word : {"begin transaction", "DROP ", "CREATE ", "ALTER ", "GRANT ", "commit"})
                EXPECT_FALSE(log.contains(word)) << word << "\n" << log.toStdString();
        } else {
            qsizetype at = 0;
            for (const QString& e : c.expected) {
                const qsizetype found = log.indexOf(e, at);
                EXPECT_GE(found, 0) << e.toStdString() << "\n" << log.toStdString();
                at = found < 0 ? at : found + 1;
            }
        }
        EXPECT_FALSE(shown.contains(kEscClosed)) << Problems();
        EXPECT_EQ(w->Modified(), c.kept) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        errors.clear();
        EXPECT_TRUE(CloseWithoutApplying(w)) << Problems();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
