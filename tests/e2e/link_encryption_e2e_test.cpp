// The link to the server, end to end through FreeTDS: a server behind a TLS front with a
// self-signed certificate is refused with the certificate shown (subject, issuer, validity,
// SHA-256) and the question whether to trust it; answered yes, that one certificate is kept for
// the server and the log-on goes through the TLS front, with the password never readable on the
// wire. When the front then presents another certificate, the log-on is refused with both
// fingerprints and the question again, and nothing goes to the server after the handshake. Every
// other failure of a log-on has its own message. The servers are addressed as "127.1": the test
// server must stay on the loopback, and only the full dotted loopback forms are taken as local by
// the program, so this name gets the checks a server elsewhere gets.
#include "shell/main_window.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "platform/db/connection.h"
#include "platform/db/link_security.h"
#include "platform/db/server_certificate.h"
#include "services/options.h"
#include "support/hook_table.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "test_server_helper.h"
#include "tls_relay_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qvtest;
using namespace qv;

namespace {

void TrustClick(QWidget* w)
{
    // A check box on its indicator (the widget may be wider than its indicator and text).
    const QPointF at = qobject_cast<QCheckBox*>(w) ? QPointF(8, w->height() / 2.0) : QPointF(w->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// A server for the program's own read of the certificate: a log-on's connections (their PRELOGIN
// asks for the instance, INSTOPT) are closed at once, so the log-on fails and the program reads
// the certificate; that read's PRELOGIN is taken and not answered until answer(), which sends
// the answer "encryption on" if the client is still there. Every byte the client sends after
// the answer is counted until it closes. With holdLogOn the first log-on's connection is held
// silent instead, until answer() closes it.
class SilentCertificateRead {
public:
    explicit SilentCertificateRead(bool holdLogOn = false) : m_holdLogOn(holdLogOn)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 8) != 0
            || ::pipe2(m_wake, O_CLOEXEC) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~SilentCertificateRead()
    {
        m_stopping = true;
        wake();
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    quint16 port() const { return m_port; }
    bool readWaiting() const { return m_readWaiting.load(); } // the certificate read's PRELOGIN came
    void answer()
    {
        m_answer = true;
        wake();
    }
    bool closed() const { return m_closed.load(); }  // the certificate read's client closed
    qint64 bytesAfterAnswer() const { return m_afterAnswer.load(); }
    int logOnLinks() const { return m_logOnLinks.load(); }
    bool logOnWaiting() const { return m_logOnWaiting.load(); } // the held log-on's PRELOGIN came

private:
    void wake()
    {
        const char c = 'x';
        [[maybe_unused]] const ssize_t w = ::write(m_wake[1], &c, 1);
    }
    // Waits for fd (or, with onAnswer, for answer()); false when the server stops.
    bool waitFor(int fd, bool onAnswer = false)
    {
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR)
                return false;
            if (p[1].revents) {
                char c;
                [[maybe_unused]] const ssize_t r = ::read(m_wake[0], &c, 1);
            }
            if (m_stopping)
                return false;
            if (p[0].revents || (onAnswer && m_answer))
                return true;
        }
    }
    void run()
    {
        while (waitFor(m_listen)) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            QByteArray packet;
            char buf[4096];
            while (packet.size() < 8 || packet.size() < ((uint8_t(packet[2]) << 8) | uint8_t(packet[3]))) {
                const ssize_t n = waitFor(client) ? ::recv(client, buf, sizeof buf, 0) : 0;
                if (n <= 0)
                    break;
                packet.append(buf, n);
            }
            bool asksInstance = false;
            for (int i = 8; i + 5 <= packet.size() && uint8_t(packet[i]) != 0xFF; i += 5)
                asksInstance = asksInstance || packet[i] == 2;
            if (asksInstance || packet.size() < 8) {
                ++m_logOnLinks;
                if (m_holdLogOn && !m_logOnWaiting.exchange(true))
                    while (waitFor(client, true) && !m_answer && ::recv(client, buf, sizeof buf, 0) > 0) {
                    }
                ::close(client);
                continue;
            }
            m_readWaiting = true;
            serveCertificateRead(client);
            ::close(client);
            return;
        }
    }
    void serveCertificateRead(int client)
    {
        char buf[4096];
        bool answered = false;
        while (waitFor(client, !answered)) {
            if (m_answer && !answered) {
                answered = true;
                // VERSION and ENCRYPTION (on), as a server that offers TLS answers.
                const QByteArray body = QByteArray("\x00\x00\x0B\x00\x06\x01\x00\x11\x00\x01\xFF", 11)
                                        + QByteArray("\x0F\x00\x07\xD0\x00\x00", 6) + char(1);
                QByteArray reply = QByteArray("\x04\x01", 2) + char(0) + char(body.size() + 8) + QByteArray("\0\0\1\0", 4) + body;
                [[maybe_unused]] const ssize_t w = ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            }
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                continue;
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            if (answered)
                m_afterAnswer += n;
        }
        m_closed = true;
    }

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    bool m_holdLogOn = false;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false}, m_answer{false}, m_readWaiting{false}, m_closed{false}, m_logOnWaiting{false};
    std::atomic<qint64> m_afterAnswer{0};
    std::atomic<int> m_logOnLinks{0};
};

// A browser service on UDP 127.0.0.2:1434 (so that none answers on 127.0.0.1, where the other
// tests expect none) that names one instance and its TCP port, for every request it takes; each
// request's bytes are kept.
class BrowserStandIn {
public:
    BrowserStandIn(const QByteArray& instance, quint16 tcpPort) : m_instance(instance), m_tcpPort(tcpPort)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
        a.sin_port = htons(1434);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (::pipe2(m_wake, O_CLOEXEC) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_bound = true;
        m_thread = std::thread([this] { run(); });
    }
    ~BrowserStandIn()
    {
        if (m_wake[1] >= 0) {
            const char c = 'x';
            [[maybe_unused]] const ssize_t w = ::write(m_wake[1], &c, 1);
        }
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_fd, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool bound() const { return m_bound; }
    QString error() const { return m_error; }
    QList<QByteArray> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void run()
    {
        for (;;) {
            pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            if (p[1].revents)
                return;
            if (!p[0].revents)
                continue;
            char buf[2048];
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            {
                std::lock_guard lock(m_mutex);
                m_requests << QByteArray(buf, n);
            }
            // SVR_RESP: 0x05, the size of the data (little-endian), then "key;value;" pairs ended by ";;".
            const QByteArray data = "ServerName;TESTHOST;InstanceName;" + m_instance + ";IsClustered;No;Version;16.0.1000.6;tcp;"
                                    + QByteArray::number(m_tcpPort) + ";;";
            const QByteArray answer = char(0x05) + QByteArray(1, char(data.size() & 0xFF)) + char(data.size() >> 8) + data;
            [[maybe_unused]] const ssize_t w =
                ::sendto(m_fd, answer.constData(), size_t(answer.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    QByteArray m_instance;
    quint16 m_tcpPort;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    bool m_bound = false;
    QString m_error;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
};

struct LinkEncryption : ::testing::Test {
    std::unique_ptr<TestServer> server;
    std::unique_ptr<TfrmMain> main;
    QStringList boxes;      // the stop boxes of refused log-ons
    QStringList questions;  // the trust questions, answered by a click
    enum Answer { No, Yes, Escape }; // Escape: Esc first (which leaves the box open), then No
    QList<Answer> answers;  // the answers to give, in order (none left: no)
    int dialogRuns = 0;
    decltype(TfrmLogon::Message) savedMessage = TfrmLogon::Message;
    decltype(TfrmLogon::RunModal) savedRun = TfrmLogon::RunModal;
    int savedTimeout = qvOption.LoginTimeout;

    void SetUp() override
    {
        usePrivateOdbcConfig();
        server = std::make_unique<TestServer>(QStringList{demoFixtures()}, QStringList{"--password", "Tls-Secret-7"});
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
        qvOption.LoginTimeout = savedTimeout;
        qvtest::RestoreHook(TfrmLogon::ConnectionFactory);
    }
    // The real question box, answered by a click on its Yes or No button, or by Esc.
    void AnswerQuestions(int count)
    {
        for (int i = 0; i < count; ++i)
            whenModal([this](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_TRUE(box) << modal->metaObject()->className();
                questions << box->text();
                saveGrab(box, QStringLiteral("link_trust_question"));
                const Answer answer = answers.isEmpty() ? No : answers.takeFirst();
                if (answer == Escape) {
                    // A yes/no question has no Esc answer: the box stays until a button is pressed.
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(box, &esc);
                    EXPECT_TRUE(box->isVisible());
                }
                QAbstractButton* b = box->button(answer == Yes ? QMessageBox::Yes : QMessageBox::No);
                ASSERT_TRUE(b);
                TrustClick(b);
            });
    }
    // The log-on from the command line; when it is refused, the dialog that comes back is
    // cancelled, or with choice, gets that box ticked by a click and OK.
    TfrmObject* LogOn(const QString& password, const QString& serverText, QCheckBox* TfrmLogon::*choice = nullptr)
    {
        TfrmLogon::RunModal = [this, choice](TfrmLogon& dlg) {
            if (++dialogRuns > 1 || !choice)
                return false;
            dlg.show();
            EXPECT_FALSE((dlg.*choice)->isChecked());
            TrustClick(dlg.*choice);
            EXPECT_TRUE((dlg.*choice)->isChecked());
            saveGrab(&dlg, QStringLiteral("logon_link_choice"));
            return true;
        };
        if (main)
            main->close();
        main = std::make_unique<TfrmMain>();
        InstallConnectionCommands(*main);
        InstallSqlCommands(*main);
        main->setCommandLineArguments({QStringLiteral("/U=sa/%1@%2").arg(password, serverText)});
        main->resize(1280, 860);
        main->show();
        main->FormPaint();
        return dynamic_cast<TfrmObject*>(main->CurrentForm());
    }
};

} // namespace

TEST_F(LinkEncryption, TrustingTheCertificateShownPinsItAndLogsOnEncrypted)
{
    TlsRelay relay(server->port(), {QStringLiteral("127.1")});
    ASSERT_TRUE(relay.ok()) << relay.error().toStdString();
    const QString password = QStringLiteral("Tls-Secret-7");
    const QString serverText = QStringLiteral("127.1,%1").arg(relay.port());
    const db::ServerCertificate presented = db::CertificateFromDer(relay.certificateDer());
    answers = {Yes};
    AnswerQuestions(1);
    TfrmObject* conn = LogOn(password, serverText);
    ASSERT_TRUE(conn) << boxes.join("\n").toStdString() << questions.join("\n").toStdString() << server->logText().toStdString();

    // The first log-on was refused in the handshake, and the question showed the certificate.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_EQ(questions.size(), 1);
    const QString& q = questions[0];
    EXPECT_TRUE(q.startsWith(QStringLiteral("サーバーの証明書は信頼されたルート証明機関のものではない"))) << q.toStdString();
    for (const QString& part : {QStringLiteral("発行先: O=Test,CN=127.1"), QStringLiteral("発行者: O=Test,CN=127.1"),
                                QStringLiteral("有効期間: ") + presented.notBefore.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                                QStringLiteral("SHA-256: ") + presented.fingerprint()})
        EXPECT_TRUE(q.contains(part)) << part.toStdString() << "\n" << q.toStdString();
    EXPECT_TRUE(q.endsWith(QStringLiteral("この証明書を信頼して接続しますか？"))) << q.toStdString();
    EXPECT_FALSE(q.contains(QStringLiteral("「暗号化しない接続を許可する」"))) << q.toStdString();
    EXPECT_EQ(dialogRuns, 0);
    EXPECT_GE(relay.handshakesBroken(), 1);
    // The second went through TLS, checked against the certificate now kept for the server.
    EXPECT_GE(relay.handshakesDone(), 1);
    EXPECT_EQ(relay.clearLinks(), 0);
    EXPECT_EQ(db::LoadServerLinkChoice(serverText).certificate, relay.certificateDer());
    EXPECT_FALSE(db::LoadServerLinkChoice(serverText).allowClear);
    EXPECT_TRUE(server->logText().contains(QStringLiteral("select"), Qt::CaseInsensitive));

    // The server received the password and the statements; the wire never carried them readable.
    EXPECT_TRUE(relay.clientPlain().contains(scrambledLoginPassword(password)));
    EXPECT_FALSE(relay.clientWire().contains(scrambledLoginPassword(password)));
    EXPECT_FALSE(relay.clientWire().contains(loginPasswordBytes(password)));
    const QByteArray select(reinterpret_cast<const char*>(u"select"), 12); // UTF-16LE, as a batch carries it
    EXPECT_TRUE(relay.clientPlain().toLower().contains(select));
    EXPECT_FALSE(relay.clientWire().toLower().contains(select));

    // The connection window says how the link is protected.
    EXPECT_TRUE(conn->lblLink->isVisible());
    EXPECT_EQ(conn->lblLink->text(), QStringLiteral("接続: 暗号化（TLS）、信頼した証明書と一致（SHA-256 %1…）")
                                         .arg(presented.fingerprint().left(23)));
    saveGrab(main.get(), QStringLiteral("link_trusted_certificate"));
}

TEST_F(LinkEncryption, AnotherCertificateIsRefusedWithBothFingerprintsAndNothingSent)
{
    TlsRelay relay(server->port(), {QStringLiteral("127.1")});
    ASSERT_TRUE(relay.ok()) << relay.error().toStdString();
    const QString serverText = QStringLiteral("127.1,%1").arg(relay.port());
    const QByteArray trusted = relay.certificateDer();
    db::SaveServerLinkChoice(serverText, {false, trusted});
    relay.presentAnotherCertificate();
    const QByteArray other = relay.certificateDer();
    ASSERT_NE(other, trusted);

    // Esc leaves the question open; No brings the dialog back (cancelled here); nothing reached
    // the server.
    answers = {Escape};
    AnswerQuestions(1);
    EXPECT_FALSE(LogOn(QStringLiteral("Tls-Secret-7"), serverText));
    ASSERT_EQ(questions.size(), 1) << boxes.join("\n").toStdString();
    const QString& q = questions[0];
    EXPECT_TRUE(q.contains(QStringLiteral("信頼した証明書の SHA-256: ") + db::CertificateFingerprint(trusted))) << q.toStdString();
    EXPECT_TRUE(q.contains(QStringLiteral("提示された証明書の SHA-256: ") + db::CertificateFingerprint(other))) << q.toStdString();
    EXPECT_TRUE(q.endsWith(QStringLiteral("この証明書を信頼して接続しますか？"))) << q.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_EQ(relay.bytesAfterHandshake(), 0);
    EXPECT_FALSE(server->logText().contains(QStringLiteral("log-on of")));
    EXPECT_EQ(db::LoadServerLinkChoice(serverText).certificate, trusted);

    // Asked again at the next log-on, answered yes: the new certificate replaces the old one.
    dialogRuns = 0;
    answers = {Yes};
    AnswerQuestions(1);
    TfrmObject* conn = LogOn(QStringLiteral("Tls-Secret-7"), serverText);
    ASSERT_TRUE(conn) << boxes.join("\n").toStdString();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(db::LoadServerLinkChoice(serverText).certificate, other);
}

// Each failure class of a log-on gives its own message; the advice to allow a clear link only
// where the server offers no TLS, the trust question only for an untrusted certificate.
TEST_F(LinkEncryption, EachFailedLogonSaysWhy)
{
    TlsRelay mismatch(server->port(), {QStringLiteral("db.other.example")});
    TlsRelay expired(server->port(), {QStringLiteral("127.1")}, -2 * 86400, -86400);
    TlsRelay untrusted(server->port(), {QStringLiteral("127.1")});
    QTcpServer silent; // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const QString clearAdvice = QStringLiteral("「暗号化しない接続を許可する」");
    const struct {
        const char* label;
        QString server;
        QString password;
        QString says;
        bool question;
    } cases[] = {
        {"host not found", "no-such-host.invalid,1433", "Tls-Secret-7", "サーバー名「no-such-host.invalid」が見つかりません", false},
        {"named instance, host not found", "no-such-host.invalid\\SQLEXPRESS", "Tls-Secret-7",
         "サーバー名「no-such-host.invalid」が見つかりません", false},
        // No browser service listens on the loopback: its refusal is what the user reads.
        {"named instance, no browser", "127.1\\NOSUCH", "Tls-Secret-7",
         "サーバー 127.1 の SQL Server Browser（UDP 1434）から、インスタンス「NOSUCH」のポート番号を得られませんでした"
         "（Connection refused）", false},
        {"refused", QStringLiteral("127.1,%1").arg(closedPort), "Tls-Secret-7",
         QStringLiteral("サーバー 127.1,%1 に接続できません（Connection refused）").arg(closedPort), false},
        {"timed out", QStringLiteral("127.1,%1").arg(silent.serverPort()), "Tls-Secret-7",
         "ログオンの待ち時間内に応答がありません", false},
        {"log-on refused", QStringLiteral("127.0.0.1,%1").arg(server->port()), "wrong", "サーバーがログオンを拒否しました", false},
        {"no TLS", QStringLiteral("127.1,%1").arg(server->port()), "Tls-Secret-7",
         QStringLiteral("サーバー 127.1,%1 は暗号化（TLS）に対応していないため").arg(server->port()), false},
        {"untrusted", QStringLiteral("127.1,%1").arg(untrusted.port()), "Tls-Secret-7",
         "信頼されたルート証明機関のものではない", true},
        {"name mismatch", QStringLiteral("127.1,%1").arg(mismatch.port()), "Tls-Secret-7",
         "証明書の名前: db.other.example（入力したサーバー名「127.1」は含まれていません）", false},
        {"expired", QStringLiteral("127.1,%1").arg(expired.port()), "Tls-Secret-7", "サーバーの証明書は有効期間外です", false},
    };
    qvOption.LoginTimeout = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        boxes.clear();
        questions.clear();
        dialogRuns = 0;
        if (c.question)
            AnswerQuestions(1);
        EXPECT_FALSE(LogOn(c.password, c.server));
        const QStringList shown = c.question ? questions : boxes;
        ASSERT_EQ(shown.size(), 1) << boxes.join("\n").toStdString() << questions.join("\n").toStdString();
        EXPECT_EQ((c.question ? boxes : questions).size(), 0);
        EXPECT_TRUE(shown[0].contains(c.says)) << shown[0].toStdString();
        EXPECT_EQ(shown[0].contains(clearAdvice), QString::fromUtf8(c.label) == QLatin1String("no TLS")) << shown[0].toStdString();
        EXPECT_EQ(dialogRuns, 1);
    }
}

TEST_F(LinkEncryption, AServerWithoutTlsIsRefusedUntilAClearLinkIsAllowed)
{
    const QString serverText = QStringLiteral("127.1,%1").arg(server->port());
    TfrmObject* conn = LogOn(QStringLiteral("Tls-Secret-7"), serverText, &TfrmLogon::chkAllowClear);
    ASSERT_TRUE(conn) << boxes.join("\n").toStdString() << server->logText().toStdString();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("「暗号化しない接続を許可する」"))) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("信頼"))) << boxes[0].toStdString();
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_TRUE(db::LoadServerLinkChoice(serverText).allowClear);
    EXPECT_EQ(conn->lblLink->text(), QStringLiteral("接続: 暗号化なし（サーバーが TLS に対応していないため平文、証明書は確認しない）"));
}

// A named instance without a port, whose port the browser service gives, is reached as one typed
// with its port: a server without TLS is refused with the advice, and with clear links allowed
// (chosen before, or ticked in the dialog that comes back) the log-on goes through in clear. The
// driver and the program's own read of the server both ask the browser for the instance.
TEST_F(LinkEncryption, ANamedInstanceWithoutTlsIsReachedInClearOnlyWhereAllowed)
{
    TestServer instance({demoFixtures()}, {"--password", "Tls-Secret-7", "--host", "127.0.0.2"});
    ASSERT_TRUE(instance.ok()) << instance.error().toStdString();
    BrowserStandIn browser("QVTEST", instance.port());
    if (!browser.bound())
        GTEST_SKIP() << "UDP 127.0.0.2:1434 is taken on this machine (" << browser.error().toStdString()
                     << "); the stand-in browser service needs it";
    // "127.2" is 127.0.0.2, a short form the program takes as a server elsewhere.
    const QString serverText = QStringLiteral("127.2\\qvtest");
    const QByteArray request = QByteArray("\x04qvtest", 7) + char(0); // CLNT_UCAST_INST
    const QString clearLabel = QStringLiteral("接続: 暗号化なし（サーバーが TLS に対応していないため平文、証明書は確認しない）");
    const struct {
        const char* label;
        bool allowedBefore;
        QCheckBox* TfrmLogon::*ticked;
        bool connects;
    } cases[] = {
        {"clear not allowed: refused with the advice", false, nullptr, false},
        {"clear allowed in the dialog that comes back", false, &TfrmLogon::chkAllowClear, true},
        {"clear allowed before", true, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        db::SaveServerLinkChoice(serverText, {c.allowedBefore, {}});
        boxes.clear();
        dialogRuns = 0;
        TfrmObject* conn = LogOn(QStringLiteral("Tls-Secret-7"), serverText, c.ticked);
        EXPECT_EQ(conn != nullptr, c.connects) << boxes.join("\n").toStdString();
        EXPECT_EQ(dialogRuns, c.allowedBefore ? 0 : 1);
        if (c.allowedBefore) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("サーバー 127.2\\qvtest は暗号化（TLS）に対応していないため、接続しませんでした。\n")
                                            + QStringLiteral("このサーバーに平文で接続してよい場合は、ログオン画面の「暗号化しない接続を許可する」をオンにしてください")))
                << boxes[0].toStdString();
        }
        if (conn) {
            EXPECT_EQ(conn->lblLink->text(), clearLabel);
            EXPECT_TRUE(db::LoadServerLinkChoice(serverText).allowClear);
        }
        const QList<QByteArray> asked = browser.requests();
        EXPECT_FALSE(asked.isEmpty());
        for (const QByteArray& r : asked)
            EXPECT_EQ(r, request) << r.toHex().toStdString();
    }
}

// Clear links allowed do not weaken a link to a server that offers TLS: it is encrypted whole,
// and a capture of the loopback holds neither the password nor a statement in clear.
TEST_F(LinkEncryption, AClearLinkAllowedStillEncryptsWhereTheServerOffersTls)
{
    TlsRelay relay(server->port(), {QStringLiteral("127.1")});
    ASSERT_TRUE(relay.ok()) << relay.error().toStdString();
    const QString serverText = QStringLiteral("127.1,%1").arg(relay.port());
    db::SaveServerLinkChoice(serverText, {true, relay.certificateDer()});
    TfrmObject* conn = LogOn(QStringLiteral("Tls-Secret-7"), serverText);
    ASSERT_TRUE(conn) << boxes.join("\n").toStdString();
    EXPECT_EQ(relay.clearLinks(), 0);
    const QByteArray select(reinterpret_cast<const char*>(u"select"), 12); // UTF-16LE, as a batch carries it
    EXPECT_TRUE(relay.clientPlain().toLower().contains(select));
    EXPECT_FALSE(relay.clientWire().toLower().contains(select));
    EXPECT_FALSE(relay.clientWire().contains(loginPasswordBytes(QStringLiteral("Tls-Secret-7"))));
    EXPECT_FALSE(relay.clientWire().contains(scrambledLoginPassword(QStringLiteral("Tls-Secret-7"))));
    EXPECT_TRUE(conn->lblLink->text().startsWith(QStringLiteral("接続: 暗号化（TLS）、信頼した証明書と一致"))) << conn->lblLink->text().toStdString();
}

TEST_F(LinkEncryption, ALoopbackServerIsReachedWithoutAskingAndSaysSo)
{
    TfrmObject* conn = LogOn(QStringLiteral("Tls-Secret-7"), QStringLiteral("127.0.0.1,%1").arg(server->port()));
    ASSERT_TRUE(conn) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(dialogRuns, 0);
    EXPECT_EQ(conn->lblLink->text(), QStringLiteral("接続: ローカル接続（暗号化は任意、証明書は確認しない）"));
}

namespace {

// The log-on typed into the log-on dialog the main window opens at its start, with Esc (as the
// window system delivers it) once ready() says the wait has begun; a dialog that comes back is
// cancelled. False when Esc was never sent.
bool LogOnThroughTheDialogWithEsc(LinkEncryption& t, const QString& serverText, const std::function<bool()>& ready)
{
    TfrmLogon::RunModal = [&](TfrmLogon& dlg) {
        if (++t.dialogRuns > 1)
            return false;
        whenModal([&](QWidget* modal) {
            auto* d = qobject_cast<TfrmLogon*>(modal);
            ASSERT_TRUE(d);
            for (auto [box, text] : {std::pair{d->txtServer, serverText}, std::pair{d->txtUserID, QStringLiteral("sa")},
                                     std::pair{d->txtPassword, QStringLiteral("Tls-Secret-7")}}) {
                box->clear();
                for (const QChar ch : text)
                    pressKey(box, ch.toUpper().unicode(), Qt::NoModifier, ch);
            }
            QPushButton* ok = nullptr;
            for (auto* b : d->findChildren<QPushButton*>())
                if (b->text() == d->actOk->text())
                    ok = b;
            ASSERT_TRUE(ok);
            TrustClick(ok);
        });
        return dlg.exec() == QDialog::Accepted;
    };
    t.main = std::make_unique<TfrmMain>();
    TfrmMain* main = t.main.get();
    InstallConnectionCommands(*main);
    InstallSqlCommands(*main);
    main->setCommandLineArguments({});
    main->resize(1280, 860);
    main->show();
    QApplication::setActiveWindow(main);
    bool escapeSent = false;
    QTimer esc;
    esc.setInterval(0);
    QObject::connect(&esc, &QTimer::timeout, [&] {
        if (escapeSent || !ready() || QApplication::activeModalWidget())
            return;
        escapeSent = true;
        QApplication::setActiveWindow(main);
        QWidget* focus = QApplication::focusWidget();
        pressKey(focus && focus->window() == main ? focus : main, Qt::Key_Escape);
    });
    esc.start();
    main->FormPaint();
    esc.stop();
    EXPECT_FALSE(dynamic_cast<TfrmObject*>(main->CurrentForm()));
    EXPECT_EQ(t.dialogRuns, 2);
    EXPECT_TRUE(t.questions.isEmpty()) << t.questions.join("\n").toStdString();
    EXPECT_EQ(t.boxes.size(), 1) << t.boxes.join("\n").toStdString();
    EXPECT_TRUE(t.boxes.value(0).startsWith(db::LogonCancelledText())) << t.boxes.value(0).toStdString();
    return escapeSent;
}

} // namespace

// Esc while the program reads the certificate of a server that took the connection and keeps
// silent: the wait ends as any other, the dialog comes back, and when the server answers later
// nothing more goes to it.
TEST_F(LinkEncryption, EscDuringTheCertificateReadEndsTheWaitAndSendsNothingAfter)
{
    SilentCertificateRead silent;
    ASSERT_NE(silent.port(), 0);
    qvOption.LoginTimeout = 600; // only a hang reaches it
    EXPECT_TRUE(LogOnThroughTheDialogWithEsc(*this, QStringLiteral("127.1,%1").arg(silent.port()),
                                             [&] { return silent.readWaiting(); }));
    EXPECT_GE(silent.logOnLinks(), 1);

    // The server answers now: the program has let the link go and sends it nothing.
    silent.answer();
    QElapsedTimer cap; // only a hang reaches it
    cap.start();
    while (!silent.closed() && silent.bytesAfterAnswer() == 0 && cap.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(silent.closed());
    EXPECT_EQ(silent.bytesAfterAnswer(), 0);
}

// Esc while the driver's own log-on waits on a silent server: when that log-on fails afterwards,
// on the thread the program gave up, the certificate is not read: no connection after Esc.
TEST_F(LinkEncryption, EscDuringTheDriversLogOnStartsNoCertificateReadAfterIt)
{
    SilentCertificateRead silent(true);
    ASSERT_NE(silent.port(), 0);
    qvOption.LoginTimeout = 600; // only a hang reaches it
    EXPECT_TRUE(LogOnThroughTheDialogWithEsc(*this, QStringLiteral("127.1,%1").arg(silent.port()),
                                             [&] { return silent.logOnWaiting(); }));

    // The server drops the held log-on now: the driver's log-on fails on the given-up thread.
    silent.answer();
    QElapsedTimer cap; // only a hang reaches it
    cap.start();
    while (!silent.readWaiting() && !db::JoinGivenUpWorkers(50) && cap.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(silent.readWaiting());
    EXPECT_EQ(silent.logOnLinks(), 1);
}
