// The check before COMMIT of a user's and a role's re-create from their source pages compares what
// the script does not state, end to end: logged on to the TDS test server through the FreeTDS ODBC
// driver, the window opened in the main window, its script edited with real keys, 作成 clicked and
// the real boxes answered by an event. The fixture answers the read after the re-create with what
// the server makes of the CREATE: a default schema or an owner (of a role or a server role) the
// script leaves out comes back otherwise, and the run is rolled back with the box naming it; the
// same property the user's script states is the user's change, and the run commits. A user without
// a login cannot keep its SID: the question before anything is sent names it.
#include "shell/main_window.h"
#include "objects/role_window.h"
#include "objects/user_window.h"
#include "boxed_recreate_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractButton>

#include <QMessageBox>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct PrincipalCheckE2E : BoxedRecreateE2E {
    PrincipalCheckE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/principal_check")) {}
};

// The user Tanaka answered as a user without a login.
struct LoginlessUserE2E : BoxedRecreateE2E {
    LoginlessUserE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/principal_check_loginless")) {}
};

const QString kSidQuestion = QString::fromUtf8(
    "ユーザーを再作成すると、次の設定は引き継がれずに失われます。\r\n"
    "・SID（ログインのないユーザーは、再作成で新しい SID になります）\r\n処理を続行しますか？");

} // namespace

// Each window's first re-create leaves a property out of its script: the server gives it another
// value, the run is rolled back and the box names it (the new SID, which every such CREATE makes or
// the other login brings, is not named). The user then writes a value of its own into the script:
// that is the change, and the run commits, sent once.
TEST_F(PrincipalCheckE2E, WhatTheScriptLeavesOutIsComparedAndWhatItStatesIsTheChange)
{
    struct Case {
        const char* what;
        int type;
        const char* database;
        const char* owner;
        const char* name;
        std::function<void(TfrmDefine*)> leaveOut; // the first edit: a property left out
        QString named;
        std::function<void(TfrmDefine*)> state; // the second: a value of the user's own
        QString sent;                           // the second run's CREATE
    };
    const Case cases[] = {
        {"user: another login, no default schema written", ObjType::User, "SalesDemo", "", "Tanaka",
         [](TfrmDefine* w) {
             EditScriptLine(w, "DEFAULT_SCHEMA = [Reports]", 0, 32, QString());
             EditScriptLine(w, "FOR LOGIN [Tanaka]", 1, 6, "Suzuki");
         },
         QString::fromUtf8("・principal: default_schema_name：Reports → dbo"),
         [](TfrmDefine* w) { EditScriptLine(w, "FOR LOGIN [Suzuki]", 0, 0, " WITH DEFAULT_SCHEMA = [Sales]"); },
         "CREATE USER [Tanaka] FOR LOGIN [Suzuki] WITH DEFAULT_SCHEMA = [Sales]"},
        {"role: no owner written", ObjType::Role, "SalesDemo", "dbo", "SalesReaders",
         [](TfrmDefine* w) { EditScriptLine(w, "CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]", 0, 20, QString()); },
         QString::fromUtf8("・principal: owner_name：dbo → Tanaka"),
         [](TfrmDefine* w) { EditScriptLine(w, "CREATE ROLE [SalesReaders]", 0, 0, " AUTHORIZATION [Tanaka]"); },
         "CREATE ROLE [SalesReaders] AUTHORIZATION [Tanaka]"},
        // A server role's script holds its member lines; the user writes its drop and create.
        {"server role: no owner written", ObjType::Role, "", "", "Auditing",
         [](TfrmDefine* w) {
             EditScriptLine(w, "ADD MEMBER [Tanaka]", 0, 0, QString());
             pressKey(w->fraMemo->txtSQL, Qt::Key_Home);
             TypeText(w->fraMemo->txtSQL, "DROP SERVER ROLE [Auditing]\ngo\nCREATE SERVER ROLE [Auditing]\ngo\n");
         },
         QString::fromUtf8("・login: owner_name：sa → Tanaka"),
         [](TfrmDefine* w) { EditScriptLine(w, "CREATE SERVER ROLE [Auditing]", 0, 0, " AUTHORIZATION [Tanaka]"); },
         "CREATE SERVER ROLE [Auditing] AUTHORIZATION [Tanaka]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* opened = conn->OpenObject(c.type, c.database, c.owner, c.name, omDefine, false, 0, QString());
        if (opened)
            main.AddChildWindow(opened);
        auto* w = qobject_cast<TfrmDefine*>(opened);
        ASSERT_TRUE(w) << Problems();
        ShowSourcePage(w);
        c.leaveOut(w);
        ASSERT_TRUE(w->Modified());
        const QString box = ExpectCheckedRollback(w, Apply(w));
        EXPECT_TRUE(box.contains(c.named)) << Problems();
        EXPECT_FALSE(box.contains("sid")) << Problems();
        saveGrab(w, QStringLiteral("principal_check_rolled_back"));

        c.state(w);
        const QString again = Apply(w);
        EXPECT_EQ(again.count(c.sent), 1) << again.toStdString();
        ExpectCheckedCommit(w, again);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A user without a login dropped and created again by its script gets a new SID that no statement
// can give back: the question names it before anything is sent. Esc leaves it open, いいえ sends
// nothing and the window keeps the script; はい runs the re-create once, the new SID is no loss
// of the check's, and it commits.
TEST_F(LoginlessUserE2E, TheNewSidOfAUserWithoutALoginIsAskedBeforeAnythingIsSent)
{
    QWidget* opened = conn->OpenObject(ObjType::User, "SalesDemo", "", "Tanaka", omDefine, false, 0, QString());
    if (opened)
        main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmUser*>(opened);
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    const QString create = "CREATE USER [Tanaka] WITHOUT LOGIN WITH DEFAULT_SCHEMA = [Reports]";
    ASSERT_TRUE(w->fraMemo->txtSQL->Lines().ToStringList().contains(create)) << Problems();
    EditScriptLine(w, create, 0, 0, QString());
    pressKey(w->fraMemo->txtSQL, Qt::Key_Home);
    TypeText(w->fraMemo->txtSQL, "DROP USER [Tanaka]\ngo\n");
    ASSERT_TRUE(w->Modified());

    // Esc leaves the question open; いいえ then sends nothing, not even the check's read.
    shown.clear();
    bool openAfterEscape = false;
    whenModal([this, &openAfterEscape](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        if (!box) {
            shown << QString("(closed %1)").arg(m->metaObject()->className());
            m->close();
            return;
        }
        shown << box->text();
        saveGrab(box, QStringLiteral("user_sid_question"));
        pressKey(box, Qt::Key_Escape);
        openAfterEscape = box->isVisible();
        if (QAbstractButton* no = box->button(QMessageBox::No))
            clickWidget(no, no->rect().center());
        else
            box->close();
    });
    const qsizetype from = server.rawLogText().size();
    ClickCompileButton(w);
    DropPendingModalAnswers();
    const QString escaped = server.rawLogText().mid(from);
    EXPECT_EQ(shown, QStringList{kSidQuestion}) << Problems();
    EXPECT_TRUE(openAfterEscape);
    for (const char* absent : {"DROP USER", "CREATE USER", "begin transaction request", "re-create check"})
        EXPECT_FALSE(escaped.contains(absent)) << absent << "\n" << escaped.toStdString();
    EXPECT_TRUE(w->Modified()) << "the window keeps the script";
    EXPECT_TRUE(errors.isEmpty()) << Problems();

    // はい: the re-create runs once and commits.
    const QString log = Apply(w);
    ASSERT_FALSE(shown.isEmpty()) << Problems();
    EXPECT_EQ(shown.first(), kSidQuestion) << Problems();
    EXPECT_EQ(log.count("DROP USER [Tanaka]"), 1) << log.toStdString();
    EXPECT_EQ(log.count(create), 1) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
