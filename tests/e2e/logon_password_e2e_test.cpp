// Passwords with the characters a connection string gives a meaning to, end to end through
// FreeTDS: the TDS test server accepts only the one password it was given and refuses the log-on
// otherwise, so a password the program passes on changed cannot open a connection window. The
// log-on dialog is typed into key by key and sent with Enter; the command line takes the
// "/U=login/password@server" switch.
#include "connection/connection_commands.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "shell/main_window.h"
#include "sql/sql_commands.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/test_state.h"
#include "test_server_helper.h"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

using namespace qvtest;
using namespace qv;

namespace {

struct LogOnWithPassword : ::testing::Test {
    QStringList boxes; // the boxes of refused log-ons
    int dialogs = 0;   // the log-on dialogs shown
    std::unique_ptr<TfrmMain> main;

    void SetUp() override
    {
        usePrivateOdbcConfig();
        TfrmLogon::Message = [this](QWidget*, const QString& text, int) { boxes << text; };
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        qvtest::RestoreHooks();
    }
    // The program's start: with commandLine its log-on switch, else the log-on dialog, typed into
    // (server, login, password) and sent with Enter; a dialog that comes back after a refused
    // log-on is cancelled.
    TfrmObject* Start(const QString& commandLine, const QString& server, const QString& password)
    {
        TfrmLogon::RunModal = [this, server, password](TfrmLogon& dlg) {
            if (dialogs++ > 0)
                return false;
            whenModal([&dlg, server, password](QWidget*) {
                typeAfresh(dlg.txtServer, server);
                typeAfresh(dlg.txtUserID, QStringLiteral("sa"));
                typeAfresh(dlg.txtPassword, password);
                EXPECT_EQ(dlg.txtPassword->text(), password);
                pressKey(dlg.txtPassword, Qt::Key_Return);
            });
            return dlg.exec() == QDialog::Accepted;
        };
        main = std::make_unique<TfrmMain>();
        InstallConnectionCommands(*main);
        InstallSqlCommands(*main);
        main->setCommandLineArguments(commandLine.isEmpty() ? QStringList() : QStringList{commandLine});
        main->resize(1280, 860);
        main->show();
        main->FormPaint();
        return dynamic_cast<TfrmObject*>(main->CurrentForm());
    }
};

} // namespace

TEST_F(LogOnWithPassword, EveryCharacterOfThePasswordReachesTheServer)
{
    const struct Case {
        const char* what;
        QString password;
        bool commandLine;
    } cases[] = {
        {"a closing brace", QStringLiteral("pa}ss1"), false},
        {"a closing brace, on the command line", QStringLiteral("pa}ss1"), true},
        {"a closing brace at the end", QStringLiteral("pass1}"), false},
        {"an opening brace first and braces inside", QStringLiteral("{pa}{ss}"), false},
        {"a brace a semicolon follows", QStringLiteral("pa};ss1"), false},
        {"a brace a semicolon follows, on the command line", QStringLiteral("pa};ss1"), true},
        {"semicolons and equals signs", QStringLiteral("a;b=c;}=;"), false},
        {"at sign, slash and blanks inside", QStringLiteral("p@ss w/rd"), false},
        {"characters beyond ASCII", QStringLiteral("ﾊﾟｽ日本語}ü"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server({demoFixtures()}, {QStringLiteral("--password"), c.password});
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        boxes.clear();
        dialogs = 0;
        const QString address = QStringLiteral("127.0.0.1,%1").arg(server.port());
        TfrmObject* conn = Start(c.commandLine ? QStringLiteral("/U=sa/%1@%2").arg(c.password, address) : QString(),
                                 address, c.password);
        EXPECT_TRUE(conn) << boxes.join("\n").toStdString() << "\n" << server.logText().toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_EQ(dialogs, c.commandLine ? 0 : 1);
        // The connection window read the server's catalog over the session.
        EXPECT_TRUE(server.logText().contains(QStringLiteral("select"), Qt::CaseInsensitive)) << server.logText().toStdString();
        main->close();
        main.reset();
    }
}

// A wrong password is still refused: the server's refusal reaches the user and no window opens.
TEST_F(LogOnWithPassword, AWrongPasswordIsRefused)
{
    TestServer server({demoFixtures()}, {QStringLiteral("--password"), QStringLiteral("pa};ss1")});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString address = QStringLiteral("127.0.0.1,%1").arg(server.port());
    for (const QString& wrong : {QStringLiteral("pa}ss1"), QStringLiteral("pa};ss")}) {
        boxes.clear();
        dialogs = 0;
        EXPECT_FALSE(Start(QString(), address, wrong)) << wrong.toStdString();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("ユーザー名とパスワード"))) << boxes[0].toStdString();
        main->close();
        main.reset();
    }
}
