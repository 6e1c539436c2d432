// The link to the server, end to end through FreeTDS: a server behind a TLS front with a
// self-signed certificate is refused with the reason and the choice to change, the log-on dialog
// comes back, the user ticks "このサーバーの証明書を信頼する" and the log-on goes through the TLS
// front, with the password never readable on the wire; a server that offers no TLS is refused
// until the user allows a clear link for it. The servers are addressed as "127.1": the test
// server must stay on the loopback, and only the full dotted loopback forms are taken as local by
// the program, so this name gets the checks a server elsewhere gets.
#include "shell/main_window.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "platform/db/link_security.h"
#include "support/hook_table.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "test_server_helper.h"
#include "tls_relay_helper.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

void ClickBox(QCheckBox* box)
{
    // On the box's indicator: the widget may be wider than its indicator and text.
    const QPointF at(8, box->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
}

struct LinkEncryption : ::testing::Test {
    std::unique_ptr<TestServer> server;
    std::unique_ptr<TfrmMain> main;
    QStringList boxes;
    int dialogRuns = 0;
    decltype(TfrmLogon::Message) savedMessage = TfrmLogon::Message;
    decltype(TfrmLogon::RunModal) savedRun = TfrmLogon::RunModal;

    void SetUp() override
    {
        usePrivateOdbcConfig();
        server = std::make_unique<TestServer>(QStringList{demoFixtures()});
        ASSERT_TRUE(server->ok()) << server->error().toStdString();
        TfrmLogon::Message = [this](QWidget*, const QString& text, int) { boxes << text; };
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        TfrmLogon::Message = savedMessage;
        TfrmLogon::RunModal = savedRun;
        qvtest::RestoreHook(TfrmLogon::ConnectionFactory);
    }
    // The log-on from the command line; when it is refused, the dialog that comes back gets the
    // box named by choice ticked by a click and OK.
    TfrmObject* LogOn(const QString& user, const QString& password, const QString& serverText,
                      QCheckBox* TfrmLogon::*choice)
    {
        TfrmLogon::RunModal = [this, choice](TfrmLogon& dlg) {
            if (++dialogRuns > 1)
                return false;
            dlg.show();
            EXPECT_FALSE((dlg.*choice)->isChecked());
            ClickBox(dlg.*choice);
            EXPECT_TRUE((dlg.*choice)->isChecked());
            saveGrab(&dlg, QStringLiteral("logon_link_choice"));
            return true;
        };
        main = std::make_unique<TfrmMain>();
        InstallConnectionCommands(*main);
        InstallSqlCommands(*main);
        main->setCommandLineArguments({QStringLiteral("/U=%1/%2@%3").arg(user, password, serverText)});
        main->resize(1280, 860);
        main->show();
        main->FormPaint();
        return dynamic_cast<TfrmObject*>(main->CurrentForm());
    }
};

} // namespace

TEST_F(LinkEncryption, AnUntrustedCertificateIsRefusedAndTheTrustChoiceLogsOnEncrypted)
{
    TlsRelay relay(server->port(), {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(relay.ok()) << relay.error().toStdString();
    const QString password = QStringLiteral("Tls-Secret-7");
    const QString serverText = QStringLiteral("127.1,%1").arg(relay.port());
    TfrmObject* conn = LogOn(QStringLiteral("sa"), password, serverText, &TfrmLogon::chkTrustCertificate);
    ASSERT_TRUE(conn) << boxes.join("\n").toStdString() << server->logText().toStdString();

    // The first log-on was refused in the handshake, with the reason and the choice to change.
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("暗号化された接続を確立できませんでした。"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("「このサーバーの証明書を信頼する」"))) << boxes[0].toStdString();
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_GE(relay.handshakesBroken(), 1);
    // The second went through TLS, and the choice is kept for the server.
    EXPECT_GE(relay.handshakesDone(), 1);
    EXPECT_EQ(relay.clearLinks(), 0);
    EXPECT_TRUE(db::LoadServerLinkChoice(serverText).trustCertificate);
    EXPECT_FALSE(db::LoadServerLinkChoice(serverText).allowClear);
    EXPECT_TRUE(server->logText().contains(QStringLiteral("select"), Qt::CaseInsensitive));

    // The server received the password; the wire never carried it readable.
    EXPECT_TRUE(relay.clientPlain().contains(scrambledLoginPassword(password)));
    EXPECT_FALSE(relay.clientWire().contains(scrambledLoginPassword(password)));
    EXPECT_FALSE(relay.clientWire().contains(loginPasswordBytes(password)));

    // The connection window says how the link is protected.
    EXPECT_TRUE(conn->lblLink->isVisible());
    EXPECT_EQ(conn->lblLink->text(), QStringLiteral("接続: 暗号化（必須）、証明書は確認せず信頼"));
    saveGrab(main.get(), QStringLiteral("link_trusted_certificate"));
}

TEST_F(LinkEncryption, AServerWithoutTlsIsRefusedUntilAClearLinkIsAllowed)
{
    // No password: this link ends up in clear.
    const QString serverText = QStringLiteral("127.1,%1").arg(server->port());
    TfrmObject* conn = LogOn(QStringLiteral("sa"), QString(), serverText, &TfrmLogon::chkAllowClear);
    ASSERT_TRUE(conn) << boxes.join("\n").toStdString() << server->logText().toStdString();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("「暗号化しない接続を許可する」"))) << boxes[0].toStdString();
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_TRUE(db::LoadServerLinkChoice(serverText).allowClear);
    EXPECT_EQ(conn->lblLink->text(), QStringLiteral("接続: 暗号化はサーバー次第（平文の接続を許可）、証明書を確認"));
}

TEST_F(LinkEncryption, ALoopbackServerIsReachedWithoutAskingAndSaysSo)
{
    TfrmObject* conn = LogOn(QStringLiteral("sa"), QString(), QStringLiteral("127.0.0.1,%1").arg(server->port()),
                             &TfrmLogon::chkAllowClear);
    ASSERT_TRUE(conn) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(dialogRuns, 0);
    EXPECT_EQ(conn->lblLink->text(), QStringLiteral("接続: ローカル接続（暗号化は任意、証明書は確認しない）"));
}
