// A login that must change its password at the next log-on, re-created from the login window's
// source page, end to end: logged on to the TDS test server through the FreeTDS ODBC driver, the
// login Tanaka (password policy and expiration on, MUST_CHANGE set) opened in the main window, its
// script edited with real keys, 作成 clicked and the real boxes answered by an event. Where the
// statements write MUST_CHANGE (from 2008 on with the policy and its expiration on) nothing is
// asked and the check before COMMIT compares it. Where they do not (SQL Server 2005, where a hash
// goes in only without the policy; the policy or expiration switched off; a new password written
// without MUST_CHANGE), the window asks before anything is sent: いいえ sends nothing and keeps
// the edit (Esc leaves the question open), はい runs the re-create, which ends MUST_CHANGE, and the
// check takes that as the change and commits. The fixture's check reads MUST_CHANGE set until a
// CREATE LOGIN of Tanaka without it has been received; each case has a server of its own.
#include "shell/main_window.h"
#include "objects/login_window.h"
#include "boxed_recreate_e2e_helper.h"
#include "define_window_e2e_helper.h"
#include "support/modal_helper.h"

#include <QMessageBox>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kQuestion = QString::fromUtf8("ログイン [Tanaka] は次回ログオン時のパスワード変更（MUST_CHANGE）が設定されていますが、"
                                            "作成し直したログインには引き継がれません。\r\n処理を続行しますか？");
const QString kNotAWarning = QStringLiteral("the question is no warning with いいえ as its default");
const QString kHash = "PASSWORD = 0x020056F1A2B3C4D5E6F708192A3B4C5D6E7F HASHED";

struct MustChangeCase {
    const char* name; // the case's name in the test's name
    bool on2005;
    std::function<void(TfrmDefine*)> edit;
    QString edited;                    // a text of the edit the window keeps where nothing is sent
    QMessageBox::StandardButton answer; // to the question; Escape: the Esc key, then いいえ
    bool asked;
    QStringList sent; // received in this order where the run goes
};

// A failing case is named, not dumped as bytes.
void PrintTo(const MustChangeCase& c, std::ostream* os) { *os << c.name; }

void DefaultDatabaseToMaster(TfrmDefine* w) { EditScriptLine(w, "DEFAULT_DATABASE = [SalesDemo]", 1, 9, "master"); }
void PolicyOff(TfrmDefine* w)
{
    EditScriptLine(w, "CHECK_POLICY     = ON", 0, 2, "OFF");
    EditScriptLine(w, "CHECK_EXPIRATION = ON", 0, 2, "OFF");
}
void ExpirationOff(TfrmDefine* w) { EditScriptLine(w, "CHECK_EXPIRATION = ON", 0, 2, "OFF"); }
void NewPassword(TfrmDefine* w) { EditScriptLine(w, "PASSWORD = N''", 1, 0, "Neu3!pass"); }
void NewPasswordMustChange(TfrmDefine* w)
{
    NewPassword(w);
    EditScriptLine(w, "PASSWORD = N'Neu3!pass'", 0, 0, " MUST_CHANGE");
}

class LoginMustChangeE2E : public BoxedRecreateE2E, public ::testing::WithParamInterface<MustChangeCase> {
protected:
    LoginMustChangeE2E() : BoxedRecreateE2E(Folders(GetParam().on2005)) {}
    static QStringList Folders(bool on2005)
    {
        QStringList out{QStringLiteral("e2e/fixtures/login_must_change"), QStringLiteral("e2e/fixtures/principal_recreate")};
        if (on2005)
            out.prepend(QStringLiteral("e2e/fixtures/login_must_change_2005"));
        return out;
    }
    // Every real box noted: the question about MUST_CHANGE answered with `answer` (Escape: the Esc
    // key first, which leaves it open with nothing sent, then いいえ) and grabbed, any other box with
    // はい or OK.
    void AnswerBoxes(QMessageBox::StandardButton answer)
    {
        AnswerQuestion([](QMessageBox* box) { return box->text() == kQuestion; }, answer, [this](QMessageBox* box) {
            saveGrab(box, QStringLiteral("login_must_change_question"));
            if (box->icon() != QMessageBox::Warning || box->defaultButton() != box->button(QMessageBox::No))
                shown << kNotAWarning;
        });
    }
};

} // namespace

TEST_P(LoginMustChangeE2E, TheLossOfMustChangeIsAskedBeforeAnythingIsSent)
{
    const MustChangeCase& c = GetParam();
    auto* w = OpenInMain<TfrmLogin>(ObjType::OwnLogin, "", "", "Tanaka");
    ASSERT_TRUE(w) << Problems();
    ASSERT_TRUE(w->chkPassPolicy->isChecked() && w->chkPassPeriod->isChecked()) << "loaded with the policy and its expiration on";
    ShowSourcePage(w);
    c.edit(w);
    ASSERT_TRUE(w->Modified());
    const QString log = Apply(w, [&] { AnswerBoxes(c.answer); });

    EXPECT_EQ(shown.count(kQuestion), c.asked ? 1 : 0) << Problems();
    EXPECT_FALSE(shown.contains(kEscClosed)) << Problems();
    EXPECT_FALSE(shown.contains(kNotAWarning)) << Problems();
    if (c.sent.isEmpty()) {
        // Nothing that changes anything reached the server; the window keeps the edit.
        for (const char* word : {"begin transaction", "DROP LOGIN", "CREATE LOGIN", "re-create check", "commit"})
            EXPECT_FALSE(log.contains(word)) << word << "\n" << log.toStdString();
        EXPECT_TRUE(w->Modified()) << Problems();
        EXPECT_TRUE(w->fraMemo->txtSQL->Lines().ToStringList().join('\n').contains(c.edited)) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        EXPECT_TRUE(CloseWithoutApplying(w)) << Problems();
    } else {
        qsizetype at = 0;
        for (const QString& s : c.sent) {
            const qsizetype found = log.indexOf(s, at);
            EXPECT_GE(found, 0) << s.toStdString() << " (in order)\n" << log.toStdString();
            at = found < 0 ? at : found + s.size();
        }
        // Both reads of the check, then the COMMIT: no rollback, no box of the check.
        ExpectCheckedCommit(w, log);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Tanaka, LoginMustChangeE2E,
    ::testing::Values(
        // From 2008 on with the policy and its expiration on, the carried hash keeps MUST_CHANGE:
        // nothing is asked and the check compares it.
        MustChangeCase{"PasswordTheLoginMustChangeStaysSoWhereThePolicyAllowsIt", false, DefaultDatabaseToMaster, "", QMessageBox::No,
                       false,
                       {"begin transaction", "DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka] WITH\n    " + kHash + " MUST_CHANGE\n",
                        "    ,DEFAULT_DATABASE = [master]\n", "    ,CHECK_POLICY     = ON\n", "    ,CHECK_EXPIRATION = ON\n"}},
        // A new password the user writes with MUST_CHANGE: nothing is asked.
        MustChangeCase{"NewPasswordWithMustChange", false, NewPasswordMustChange, "", QMessageBox::No, false,
                       {"DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka] WITH\n    PASSWORD = N'Neu3!pass' MUST_CHANGE\n"}},
        MustChangeCase{"PolicySwitchedOffNo", false, PolicyOff, "CHECK_POLICY     = OFF", QMessageBox::No, true, {}},
        MustChangeCase{"PolicySwitchedOffEscThenNo", false, PolicyOff, "CHECK_EXPIRATION = OFF", QMessageBox::Escape, true, {}},
        MustChangeCase{"PolicySwitchedOffYes", false, PolicyOff, "", QMessageBox::Yes, true,
                       {"begin transaction", "DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka] WITH\n    " + kHash + "\n",
                        "    ,CHECK_POLICY     = OFF\n"}},
        MustChangeCase{"ExpirationSwitchedOffYes", false, ExpirationOff, "", QMessageBox::Yes, true,
                       {"DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka] WITH\n    " + kHash + "\n", "    ,CHECK_EXPIRATION = OFF\n"}},
        MustChangeCase{"NewPasswordWithoutMustChangeNo", false, NewPassword, "PASSWORD = N'Neu3!pass'", QMessageBox::No, true, {}},
        MustChangeCase{"NewPasswordWithoutMustChangeYes", false, NewPassword, "", QMessageBox::Yes, true,
                       {"DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka] WITH\n    PASSWORD = N'Neu3!pass'\n"}},
        // SQL Server 2005 takes a hash only without the policy: MUST_CHANGE cannot be written.
        MustChangeCase{"SqlServer2005No", true, DefaultDatabaseToMaster, "DEFAULT_DATABASE = [master]", QMessageBox::No, true, {}},
        MustChangeCase{"SqlServer2005Yes", true, DefaultDatabaseToMaster, "", QMessageBox::Yes, true,
                       {"DROP LOGIN [Tanaka]", "CREATE LOGIN [Tanaka] WITH\n    " + kHash + "\n",
                        "ALTER LOGIN [Tanaka] WITH CHECK_POLICY = ON, CHECK_EXPIRATION = ON"}}),
    [](const ::testing::TestParamInfo<MustChangeCase>& info) { return std::string(info.param.name); });
