// The check before COMMIT of a login's re-create from its source page, end to end: logged on to
// the TDS test server through the FreeTDS ODBC driver, the login window opened in the main window,
// its script edited with real keys, 作成 clicked and the real boxes answered by an event. Tanaka is
// disabled, its default database is SalesDemo, it is mapped to a credential (which the server, as
// from SQL Server 2012 on, also lists among the login's credential rows) and AuditL1 may
// impersonate it. A setting the user's script states otherwise than loaded (its DISABLE taken out,
// another default database, another credential or none) is the user's change and the run commits;
// what the program writes back, or the script states as loaded, is compared: the server leaving it
// out rolls the run back and the box names it.
#include "shell/main_window.h"
#include "objects/login_window.h"
#include "boxed_recreate_e2e_helper.h"

#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct LoginCheckE2E : BoxedRecreateE2E {
    LoginCheckE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/login_check")) {}
};

} // namespace

TEST_F(LoginCheckE2E, WhatTheScriptStatesOtherwiseIsTheChangeAndWhatTheProgramWritesBackIsCompared)
{
    const QString disable = "ALTER LOGIN [Tanaka] DISABLE";
    struct Case {
        const char* what;
        std::function<void(TfrmDefine*)> edit;
        QStringList named;  // the lines of the check's box; none where it commits
        QStringList sent;   // each sent once
        QStringList absent; // never sent
    };
    const Case cases[] = {
        {"DISABLE taken out", [&](TfrmDefine* w) { EditScriptLine(w, disable, int(disable.size()), 0, "-- "); }, {},
         {"DROP LOGIN [Tanaka]", "ALTER LOGIN [Tanaka] WITH CREDENTIAL = [TanakaCredential]",
          "GRANT IMPERSONATE ON LOGIN::[Tanaka] TO [AuditL1]"},
         {"\n" + disable}},
        {"the server leaves out what the program writes back and the script states as loaded", CommentInFrontOfSource,
         {QString::fromUtf8("・credential [TanakaCredential]：（あり） → （なし）"),
          QString::fromUtf8("・login: credential_name：TanakaCredential → （なし）"),
          QString::fromUtf8("・login: default_database_name：SalesDemo → master"),
          QString::fromUtf8("・permission GRANT IMPERSONATE on login to [AuditL1]：（あり） → （なし）")},
         {"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [TanakaCredential]", "GRANT IMPERSONATE ON LOGIN::[Tanaka] TO [AuditL1]",
          disable},
         {}},
        {"another default database written", [](TfrmDefine* w) { EditScriptLine(w, "DEFAULT_DATABASE = [SalesDemo]", 1, 9, "master"); },
         {}, {",DEFAULT_DATABASE = [master]", disable}, {}},
        {"another credential written",
         [&](TfrmDefine* w) { EditScriptLine(w, disable, 0, 0, "\nALTER LOGIN [Tanaka] WITH CREDENTIAL = [BatchCredential]"); }, {},
         {"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [BatchCredential]", disable, "GRANT IMPERSONATE ON LOGIN::[Tanaka] TO [AuditL1]"},
         {"TanakaCredential"}},
        {"the credential taken away", [&](TfrmDefine* w) { EditScriptLine(w, disable, 0, 0, "\nALTER LOGIN [Tanaka] WITH NO CREDENTIAL"); },
         {}, {"ALTER LOGIN [Tanaka] WITH NO CREDENTIAL", disable}, {"TanakaCredential"}},
        // A credential added leaves the mapping to the program, which maps the login again; the
        // server losing it is named.
        {"another credential added, the mapping lost",
         [&](TfrmDefine* w) { EditScriptLine(w, disable, 0, 0, "\nALTER LOGIN [Tanaka] ADD CREDENTIAL [Vault]"); },
         {QString::fromUtf8("・login: credential_name：TanakaCredential → （なし）"),
          QString::fromUtf8("・credential [TanakaCredential]：（あり） → （なし）")},
         {"ALTER LOGIN [Tanaka] ADD CREDENTIAL [Vault]", "ALTER LOGIN [Tanaka] WITH CREDENTIAL = [TanakaCredential]", disable},
         {}},
    };
    qvOption.CloseDDL = false; // the execution window stays with its log for the user (restored by the fixture)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec.log.clear();
        auto* w = OpenInMain<TfrmLogin>(ObjType::OwnLogin, "", "", "Tanaka");
        ASSERT_TRUE(w) << Problems();
        ASSERT_TRUE(w->chkLogin->isChecked()) << "loaded disabled";
        ShowSourcePage(w);
        ASSERT_TRUE(w->fraMemo->txtSQL->Lines().ToStringList().contains(disable)) << Problems();
        c.edit(w);
        ASSERT_TRUE(w->Modified());
        const QString log = Apply(w);
        EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
        for (const QString& s : c.sent)
            EXPECT_EQ(log.count(s), 1) << s.toStdString() << "\n" << log.toStdString();
        for (const QString& s : c.absent)
            EXPECT_FALSE(log.contains(s)) << s.toStdString() << "\n" << log.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        if (c.named.isEmpty()) {
            EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
            EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
            EXPECT_TRUE(LossBox().isEmpty()) << Problems();
            // The execution window's log ends on the run's success, with no line of a rollback.
            const QString shownLog = exec.log.join("\n");
            EXPECT_TRUE(shownLog.endsWith(QString::fromUtf8("エラー: 0 件"))) << Problems();
            EXPECT_FALSE(shownLog.contains(QString::fromUtf8("ロールバック"))) << Problems();
            EXPECT_FALSE(w->Modified()) << Problems();
            EXPECT_TRUE(CloseWithoutApplying(w));
            continue;
        }
        EXPECT_LT(log.lastIndexOf("select /* re-create check */"), log.lastIndexOf("rollback request")) << log.toStdString();
        EXPECT_FALSE(log.contains("commit request")) << log.toStdString();
        const QString box = LossBox();
        for (const QString& n : c.named)
            EXPECT_TRUE(box.contains(n)) << n.toStdString() << "\n" << Problems();
        EXPECT_FALSE(box.contains("is_disabled")) << Problems();
        EXPECT_TRUE(w->Modified()) << "the window keeps the change";
        saveGrab(w, QStringLiteral("login_check_rolled_back"));
        EXPECT_TRUE(CloseWithoutApplying(w));
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
