/*
 * Checks the path from a server name as typed to a protected link to SQL Server, and the
 * explanation given when that link fails. The name is split into host, instance and port, combined
 * with the user's choices for that server into security settings, and turned into a section of a
 * private freetds.conf and a connection string naming it. When a log-on fails, a probe of the link
 * and the driver's SQLSTATE together pick the message. The tests share state outside themselves:
 * the stored choices, the configuration file, environment variables and a global write hook, so a
 * test that changes the environment or the hook puts it back before its assertions.
 */
#include "platform/db/link_security.h"
#include "platform/db/logon_failure.h"
#include "platform/registry.h"
#include "platform/db/odbc_driver.h"
#include "platform/exceptions.h"
#include "platform/file_write.h"
#include "platform/system_error.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>
#include "support/qt_print.h"
#include "support/test_certificate.h"

using namespace qv::db;
using qv::TRegistry;

TEST(LinkSecurity, LoopbackHostsAreTheOnlyOnesReachedWithoutChecks)
{
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},     {"127.255.3.9", true}, {"localhost", true},  {"LOCALHOST", true},
        {"::1", true},           {"[::1]", true},       {"0:0:0:0:0:0:0:1", true},
        {"128.0.0.1", false},    {"10.0.0.1", false},   {"127.1", false},     {"127.0.0.1.example.com", false},
        {"localhost.evil", false}, {"::2", false},      {"db.example.com", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLoopbackHost(QString::fromUtf8(c.host)), c.loopback) << c.host;
}

TEST(LinkSecurity, ServerNamesSplitIntoHostInstanceAndPort)
{
    const struct {
        // The first two are the input, the rest the expected parts. A port given separately wins
        // over the one in the name: "db,1500" with "1433" gives 1433. Without any port the default
        // is 1433, except with an instance, where the port stays empty because it has yet to be
        // looked up. A port of 0 passes through unchanged; refusing it is left to ServerPortError.
        const char *server, *port, *host, *instance, *outPort;
    } cases[] = {
        {"db", "", "db", "", "1433"},
        {" tcp:db.example.com,1444 ", "", "db.example.com", "", "1444"},
        {"db\\SQL2019", "", "db", "SQL2019", ""},
        {"db,1500", "1433", "db", "", "1433"},
        {"127.0.0.1,0", "", "127.0.0.1", "", "0"},
    };
    for (const auto& c : cases) {
        const ServerAddress a = ParseServerAddress(QString::fromUtf8(c.server), QString::fromUtf8(c.port));
        EXPECT_EQ(a.host, QString::fromUtf8(c.host)) << c.server;
        EXPECT_EQ(a.instance, QString::fromUtf8(c.instance)) << c.server;
        EXPECT_EQ(a.port, QString::fromUtf8(c.outPort)) << c.server;
    }
}

// A port the driver would cut or misread is refused with a message naming it as typed; a whole
// number from 1 to 65535, or no port at all, is taken.
TEST(LinkSecurity, PortsOutsideOneTo65535AreRefusedByName)
{
    // Blanks around a port are dropped, blanks inside it are not, so " 65535 " is taken and "80 0"
    // refused. A comma with nothing after it counts as no port. Signs, full-width digits and
    // numbers too long for an integer are refused, and the message must show them unaltered.
    const struct {
        const char *server, *port, *refused; // refused: the port the message names, null when taken
    } cases[] = {
        {"db", "", nullptr},
        {"db\\SQL2019", "", nullptr},
        {"db,1", "", nullptr},
        {"tcp:db, 65535 ", "", nullptr},
        {"db,", "", nullptr},
        {"db", "1500", nullptr},
        {"db,0", "", "0"},
        {"db,65536", "", "65536"},
        {"127.0.0.1,81138", "", "81138"},
        {"127.0.0.1,15602x", "", "15602x"},
        {"db,-1", "", "-1"},
        {"db, 80 0", "", "80 0"},
        {"db,+80", "", "+80"},
        {"db,99999999999999999999", "", "99999999999999999999"},
        {"db,１４３３", "", "１４３３"},
        {"db", "70000", "70000"},
    };
    for (const auto& c : cases) {
        // The expected port is looked for together with its Japanese quotation marks, so a message
        // naming a longer number that merely contains it does not pass.
        const QString error = ServerPortError(QString::fromUtf8(c.server), QString::fromUtf8(c.port));
        if (!c.refused)
            EXPECT_TRUE(error.isEmpty()) << c.server << " " << error.toStdString();
        else
            EXPECT_TRUE(error.contains(QStringLiteral("「") + QString::fromUtf8(c.refused) + QStringLiteral("」")))
                << c.server << " " << error.toStdString();
    }
}

// What each server and choice asks of FreeTDS: the section of the private freetds.conf and the
// connection string naming it; loopback servers keep Server= and only request TLS. Clear links
// allowed never weaken a link to a server that offers TLS; a trusted certificate replaces the
// system's roots as the only CA, with the host name still checked.
TEST(LinkSecurity, SectionsAndStringsByServerAndChoice)
{
    const QString tds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    const QByteArray cert = qvtest::SelfSignedCertificate({QStringLiteral("db")});
    const QString pinned = PinnedCertificatePath(cert);
    const QString checkedText = QStringLiteral("暗号化（TLS）、証明書を確認済み（信頼されたルート証明機関、サーバー名）");
    // The status shows the first 23 characters of the fingerprint, which are 8 bytes: 16 hex
    // digits and the 7 separators between them.
    const QString pinnedText = QStringLiteral("暗号化（TLS）、信頼した証明書と一致（SHA-256 %1…）").arg(CertificateFingerprint(cert).left(23));
    const struct {
        const char* server;
        const char* allowClear;  // "" leaves the stored choice
        bool pin;
        QString section;         // the section's settings ("" for no section)
        QString status;
    } cases[] = {
        {"db.example.com,1444", "", false,
         "\thost = db.example.com\n\tport = 1444\n\tencryption = require\n\tca file = system\n\tcheck certificate hostname = yes\n",
         checkedText},
        {"db\\SQL2019", "No", true,
         "\thost = db\n\tinstance = SQL2019\n\tencryption = require\n\tca file = " + pinned + "\n\tcheck certificate hostname = yes\n",
         pinnedText},
        {"x.database.windows.net", "Yes", false,
         "\thost = x.database.windows.net\n\tport = 1433\n\tencryption = require\n\tca file = system\n\tcheck certificate hostname = yes\n",
         checkedText},
        {"10.1.2.3,1433", "Yes", true,
         "\thost = 10.1.2.3\n\tport = 1433\n\tencryption = require\n\tca file = " + pinned + "\n\tcheck certificate hostname = yes\n",
         pinnedText},
        {"127.0.0.1,51000", "No", false, "", "ローカル接続（暗号化は任意、証明書は確認しない）"},
        {"localhost", "", true, "", "ローカル接続（暗号化は任意、証明書は確認しない）"},
    };
    for (const auto& c : cases) {
        ParamList p;
        p.setValue(QStringLiteral("Server"), QString::fromUtf8(c.server));
        p.setValue(QStringLiteral("User_Name"), QStringLiteral("sa"));
        p.setValue(QStringLiteral("Password"), QStringLiteral("pw"));
        // With an empty value the parameter is left out altogether, which is different from "No":
        // the choice then comes from what is stored for the server.
        if (*c.allowClear)
            p.setValue(QStringLiteral("AllowClearLink"), QString::fromUtf8(c.allowClear));
        // The certificate travels in the parameter as Base64 of its DER bytes.
        if (c.pin)
            p.setValue(QStringLiteral("ServerCertificate"), QString::fromLatin1(cert.toBase64()));
        // This call has to come before the file checks below: they expect the section and the
        // pinned certificate on disk, and the test writes neither itself.
        const QString cs = buildSqlServerConnectionString(p, tds);
        // Worked out from the same parameters as the string, so the section name expected below is
        // the one the string should carry.
        const LinkSecurity security = LinkSecurityFor(p.value(QStringLiteral("Server")), ServerLinkChoiceOf(p));
        EXPECT_EQ(LinkStateText(security, false), c.status) << c.server;
        if (c.section.isEmpty()) {
            EXPECT_TRUE(cs.contains(QStringLiteral(";Server=") + ParseServerAddress(QString::fromUtf8(c.server)).host + ";")) << cs.toStdString();
            EXPECT_TRUE(cs.endsWith(QStringLiteral(";Encryption=request"))) << cs.toStdString();
            EXPECT_FALSE(cs.contains(QStringLiteral("Servername"))) << cs.toStdString();
            continue;
        }
        const TdsConfSection s = TdsSectionFor(ParseServerAddress(QString::fromUtf8(c.server)), security);
        // The section's name is taken from the result and not spelled out, so only its settings
        // are fixed here.
        EXPECT_EQ(s.text, "[" + s.name + "]\n" + c.section) << c.server;
        EXPECT_TRUE(cs.startsWith("Driver=" + tds + ";Servername=" + s.name + ";UID=sa;")) << cs.toStdString();
        // With a section, host and encryption come from the file. The string must not repeat them,
        // or there would be two places that could disagree about the protection of the link.
        EXPECT_FALSE(cs.contains(QStringLiteral(";Server="))) << cs.toStdString();
        EXPECT_FALSE(cs.contains(QStringLiteral("Encryption="))) << cs.toStdString();
        // The section is in the program's file, which FreeTDS is pointed at and only the user
        // reads; so is a trusted certificate, written as the PEM of the DER trusted.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QFile f(TdsConfigPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(s.text)) << c.server;
        EXPECT_EQ(qEnvironmentVariable("FREETDSCONF"), TdsConfigPath());
        // None of the group and other bits may be set; the owner's bits are left out of the
        // comparison.
        EXPECT_EQ(QFileInfo(f).permissions() & others, QFileDevice::Permissions()) << c.server;
        if (c.pin) {
            QFile pem(pinned);
            ASSERT_TRUE(pem.open(QIODevice::ReadOnly)) << pinned.toStdString();
            EXPECT_EQ(QString::fromLatin1(pem.readAll()), CertificateFromDer(cert).pem());
            EXPECT_EQ(QFileInfo(pem).permissions() & others, QFileDevice::Permissions());
        }
    }
    // The second attempt at a server that offers no TLS (clear links allowed) goes in clear.
    const TdsConfSection clear = TdsSectionFor(ParseServerAddress(QStringLiteral("db,1500")), {false, false, true, cert}, true);
    // A certificate is passed in here, yet the clear section has no ca file and no host name
    // check, as there is no TLS for them to apply to.
    EXPECT_EQ(clear.text, "[" + clear.name + "]\n\thost = db\n\tport = 1500\n\tencryption = off\n");
    EXPECT_EQ(LinkStateText({false, false, true, {}}, true),
              QStringLiteral("暗号化なし（サーバーが TLS に対応していないため平文、証明書は確認しない）"));
}

// The choices are kept per server as typed (letter case and blanks aside); a certificate is taken
// only with the fingerprint stored beside it, and a bare trust without a certificate (as older
// versions stored it) trusts nothing.
TEST(LinkSecurity, StoredChoicesAreKeptPerServerAndDriveTheString)
{
    const QString tds = QStringLiteral("FreeTDS");
    const QByteArray cert = qvtest::SelfSignedCertificate({QStringLiteral("other")});
    // One server gets only the clear-link choice and the other only a certificate, so the lookups
    // below also show that neither choice leaks into the other server's entry.
    SaveServerLinkChoice(QStringLiteral("Db\\Inst"), {true, {}});
    SaveServerLinkChoice(QStringLiteral("other"), {false, cert});
    EXPECT_TRUE(LoadServerLinkChoice(QStringLiteral(" db\\INST ")).allowClear);
    EXPECT_TRUE(LoadServerLinkChoice(QStringLiteral("db\\inst")).certificate.isEmpty());
    EXPECT_EQ(LoadServerLinkChoice(QStringLiteral("OTHER")).certificate, cert);
    EXPECT_FALSE(LoadServerLinkChoice(QStringLiteral("OTHER")).allowClear);
    // A server that was never saved gives the strict default.
    EXPECT_FALSE(LoadServerLinkChoice(QStringLiteral("third")).allowClear);

    // Only the server name is set in these parameters, so whatever choice comes out was read from
    // the store.
    ParamList p;
    p.setValue(QStringLiteral("Server"), QStringLiteral("other,1444"));
    // The choice is looked up by the name as typed, port included.
    EXPECT_TRUE(ServerLinkChoiceOf(p).certificate.isEmpty());
    p.setValue(QStringLiteral("Server"), QStringLiteral("other"));
    EXPECT_EQ(ServerLinkChoiceOf(p).certificate, cert);
    // The string reveals the choice only through the section it names, so the expected name is
    // derived from the same address with the certificate given directly.
    const TdsConfSection trusted = TdsSectionFor(ParseServerAddress(QStringLiteral("other")), {false, true, true, cert});
    EXPECT_TRUE(buildSqlServerConnectionString(p, tds).contains(";Servername=" + trusted.name + ";"));

    // A stored certificate that is not the one fingerprinted, or a bare trust, is not taken.
    {
        // The block closes the registry object before the choice is read again.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(ServerCertificatesKey, true));
        // Only the certificate is replaced; the fingerprint saved earlier stays. The helper is
        // relied on to make a different certificate each time, even for the same name, so the two
        // no longer belong together.
        reg.WriteString(QStringLiteral("other"), QString::fromLatin1(qvtest::SelfSignedCertificate({QStringLiteral("other")}).toBase64()));
    }
    EXPECT_TRUE(LoadServerLinkChoice(QStringLiteral("other")).certificate.isEmpty());
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(ServerLinksKey, true));
        reg.WriteString(QStringLiteral("older"), QStringLiteral("AllowClear,TrustCertificate"));
    }
    // The two words are judged separately: the clear link is still allowed, while the trust has no
    // certificate to refer to and is dropped.
    EXPECT_TRUE(LoadServerLinkChoice(QStringLiteral("older")).allowClear);
    EXPECT_TRUE(LoadServerLinkChoice(QStringLiteral("older")).certificate.isEmpty());

    // Saving an empty choice takes back the trust, and the same parameters then lead to the
    // section checked against the system's roots.
    SaveServerLinkChoice(QStringLiteral("other"), {});
    EXPECT_TRUE(LoadServerLinkChoice(QStringLiteral("other")).certificate.isEmpty());
    const TdsConfSection checked = TdsSectionFor(ParseServerAddress(QStringLiteral("other")), {false, true, true, {}});
    EXPECT_TRUE(buildSqlServerConnectionString(p, tds).contains(";Servername=" + checked.name + ";"));
}

// What the certificate checks make of names, validity and the chain: an address typed is checked
// against the certificate's IP names, anything else against its DNS names; a self-signed
// certificate chains to no trusted root.
TEST(LinkSecurity, CertificateChecksByNameValidityAndChain)
{
    const struct {
        QStringList names;
        // Start and end of validity as offsets from now: -60 to 3600 covers the present, two
        // negative values give an expired certificate and two positive ones a certificate that is
        // not valid yet.
        int from, to;
        // Host names match in any letter case and a wildcard stands for the first label. A short
        // name is not completed: "db" does not match a certificate for db.example.com.
        const char* host;
        bool nameMatches, valid;
    } cases[] = {
        {{"db.example.com"}, -60, 3600, "db.example.com", true, true},
        {{"db.example.com"}, -60, 3600, "DB.Example.com", true, true},
        {{"*.example.com"}, -60, 3600, "db.example.com", true, true},
        {{"db.example.com"}, -60, 3600, "db", false, true},
        {{"db", "10.1.2.3"}, -60, 3600, "10.1.2.3", true, true},
        {{"db", "10.1.2.3"}, -60, 3600, "10.1.2.4", false, true},
        {{"127.1"}, -60, 3600, "127.1", true, true},
        {{"db"}, -7200, -3600, "db", true, false},
        {{"db"}, 3600, 7200, "db", true, false},
    };
    for (const auto& c : cases) {
        // Only the certificate is filled in. CheckCertificate writes its three findings into the
        // same probe, each independent of the others: an expired certificate can still match by
        // name.
        LinkProbe probe;
        probe.certificate = CertificateFromDer(qvtest::SelfSignedCertificate(c.names, c.from, c.to));
        ASSERT_FALSE(probe.certificate.isNull());
        CheckCertificate(probe, QString::fromUtf8(c.host));
        EXPECT_EQ(probe.nameMatches, c.nameMatches) << c.host << " " << c.names.join(',').toStdString();
        EXPECT_EQ(probe.withinValidity, c.valid) << c.host;
        EXPECT_FALSE(probe.chainTrusted) << c.host;
    }
    const ServerCertificate c = CertificateFromDer(qvtest::SelfSignedCertificate({"db.example.com", "10.1.2.3"}));
    // DNS names and IP addresses end up in one list, in the order they were given.
    EXPECT_EQ(c.names, (QStringList{"db.example.com", "10.1.2.3"}));
    EXPECT_EQ(c.subject, QStringLiteral("O=Test,CN=db.example.com"));
    EXPECT_EQ(c.issuer, c.subject);
    // SHA-256 has 32 bytes, each written as two hex digits with a separator between bytes: 32 * 3
    // - 1 = 95 characters.
    EXPECT_EQ(c.fingerprint().size(), 32 * 3 - 1);
    EXPECT_TRUE(c.describe().endsWith(QStringLiteral("SHA-256: ") + c.fingerprint())) << c.describe().toStdString();
    // Bytes that are no certificate give a null object, not an exception, so callers have to test
    // for it.
    EXPECT_TRUE(CertificateFromDer("not a certificate").isNull());
}

// Each failure class of a log-on has its own message; the advice to allow a clear link comes only
// where the server offers no TLS, the trust only for an untrusted (or another) certificate; the
// driver's text is the last line. The link is read by a stand-in of the probe.
TEST(LinkSecurity, EachLogonFailureHasItsOwnMessage)
{
    const QString clearAdvice = QStringLiteral("「暗号化しない接続を許可する」");
    const QString trustAdvice = QStringLiteral("この証明書を信頼できます");
    const QString driverText = QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source");
    // Two certificates for the same name that differ all the same, so the "another" row can fail
    // only because the certificate is not the pinned one.
    const QByteArray selfSigned = qvtest::SelfSignedCertificate({QStringLiteral("db.example.com")});
    const QByteArray other = qvtest::SelfSignedCertificate({QStringLiteral("db.example.com")});
    using O = LinkProbe::Outcome;
    const struct {
        const char* label;
        const char* server;
        // The driver's SQLSTATE, which with the native error can settle the cause without a probe:
        // 28000 with 18456 is a refused log-on. HYT00 is a time-out, but for a named instance the
        // link is still probed, because a port that could not be found explains more.
        const char* state;
        int native;
        O outcome;
        // Several findings can be bad at once and the order of judging matters. The "name" row has
        // an untrusted chain as well as a wrong name and must report the name, so that no trust is
        // offered for a certificate issued to another host.
        bool chainTrusted, nameMatches, valid;
        // The certificate the server shows and the one the user trusted before; an empty one
        // stands for none.
        QByteArray presented, pinned;
        bool allowClear;
        LogonFailure kind;
        QString says;
        // Whether the link is expected to be probed at all.
        bool probed;
    } cases[] = {
        {"host", "no-such.example,1433", "08001", 0, O::HostNotFound, false, false, false, {}, {}, false,
         LogonFailure::HostNotFound, "サーバー名「no-such.example」が見つかりません", true},
        {"refused", "db.example.com,1500", "08001", 0, O::Refused, false, false, false, {}, {}, false,
         LogonFailure::Refused, "サーバー db.example.com,1500 に接続できません（Connection refused）", true},
        {"silent", "db.example.com", "08001", 0, O::TimedOut, false, false, false, {}, {}, false,
         LogonFailure::TimedOut, "サーバー db.example.com,1433 から応答がありません", true},
        {"driver time-out", "db.example.com", "HYT00", 0, O::Failed, false, false, false, {}, {}, false,
         LogonFailure::TimedOut, "ログオンの待ち時間内に応答がありません", false},
        {"password", "db.example.com", "28000", 18456, O::Failed, false, false, false, {}, {}, false,
         LogonFailure::LogonRefused, "サーバーがログオンを拒否しました", false},
        {"no TLS", "db.example.com", "08001", 0, O::NoTls, false, false, false, {}, {}, false,
         LogonFailure::NoTls, "暗号化（TLS）に対応していないため", true},
        {"untrusted", "db.example.com", "08001", 0, O::Presented, false, true, true, selfSigned, {}, false,
         LogonFailure::Untrusted, "信頼されたルート証明機関のものではない", true},
        {"another", "db.example.com", "08001", 0, O::Presented, false, true, true, other, selfSigned, false,
         LogonFailure::AnotherCertificate, "信頼した証明書の SHA-256: " + CertificateFingerprint(selfSigned)
             + "\n提示された証明書の SHA-256: " + CertificateFingerprint(other), true},
        {"name", "db.example.com", "08001", 0, O::Presented, false, false, true, selfSigned, {}, false,
         LogonFailure::NameMismatch, "証明書の名前: db.example.com（入力したサーバー名「db.example.com」", true},
        {"expired", "db.example.com", "08001", 0, O::Presented, true, true, false, selfSigned, {}, false,
         LogonFailure::Expired, "有効期間外です", true},
        {"instance", "db\\inst", "08001", 0, O::InstanceUnknown, false, false, false, {}, {}, false,
         LogonFailure::InstanceUnknown,
         "サーバー db の SQL Server Browser（UDP 1434）から、インスタンス「inst」のポート番号を得られませんでした（system words）", true},
        {"instance, driver time-out", "db\\inst", "HYT00", 0, O::InstanceUnknown, false, false, false, {}, {}, false,
         LogonFailure::InstanceUnknown, "インスタンス「inst」のポート番号を得られませんでした", true},
        {"instance found, refused", "db\\inst", "08001", 0, O::Refused, false, false, false, {}, {}, false,
         LogonFailure::Refused, "サーバー db\\inst に接続できません（Connection refused）", true},
        {"trusted yet refused", "db.example.com", "08001", 0, O::Presented, true, true, true, selfSigned, {}, false,
         LogonFailure::Other, "サーバー db.example.com,1433 に接続できませんでした。", true},
        {"loopback", "127.0.0.1,1500", "08001", 0, O::NoTls, false, false, false, {}, {}, false,
         LogonFailure::Other, "サーバー 127.0.0.1,1500 に接続できませんでした。", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FailedLogon f;
        f.server = QString::fromUtf8(c.server);
        // Built from the typed server name, so the loopback row gets loopback settings. That is
        // why its NoTls outcome ends as Other and no advice to allow a clear link appears.
        f.security = LinkSecurityFor(f.server, {c.allowClear, c.pinned});
        f.sqlState = QString::fromUtf8(c.state);
        f.nativeError = c.native;
        f.driverText = driverText;
        int probes = 0;
        // Replaces the network probe: it checks what it is asked for and returns the row's
        // findings, so no server or name lookup is needed.
        const ELogonRefused e = ExplainFailedLogon(f, [&](const ServerAddress& a, int timeout) {
            ++probes;
            EXPECT_EQ(a.host, ParseServerAddress(f.server).host);
            // The test sets no time-out anywhere, so the 15 comes from the code under test.
            EXPECT_EQ(timeout, 15);
            LinkProbe p;
            p.outcome = c.outcome;
            p.systemText = c.outcome == O::Refused ? QStringLiteral("Connection refused") : QStringLiteral("system words");
            p.certificate = CertificateFromDer(c.presented);
            p.chainTrusted = c.chainTrusted;
            p.nameMatches = c.nameMatches;
            p.withinValidity = c.valid;
            return p;
        });
        EXPECT_EQ(e.kind(), c.kind);
        // One probe at most, since a real one can take up to its time-out.
        EXPECT_EQ(probes, c.probed ? 1 : 0);
        EXPECT_TRUE(e.message().contains(c.says)) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QLatin1Char('\n') + driverText)) << e.message().toStdString();
        // Compared as equality, so the advice must be there for this kind and must be missing for
        // the others.
        EXPECT_EQ(e.message().contains(clearAdvice), c.kind == LogonFailure::NoTls) << e.message().toStdString();
        EXPECT_EQ(e.message().contains(trustAdvice), e.offersTrust()) << e.message().toStdString();
        EXPECT_EQ(e.offersTrust(), c.kind == LogonFailure::Untrusted || c.kind == LogonFailure::AnotherCertificate);
        if (e.offersTrust()) {
            // The certificate offered for trust has to be the one just presented, not the one
            // pinned before; in the "another" row the two differ. The message must also show its
            // details, so the user can compare them before trusting it.
            EXPECT_EQ(e.presented().der, c.presented);
            for (const QString& part : {e.presented().subject, e.presented().issuer, e.presented().fingerprint(),
                                        e.presented().notAfter.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))})
                EXPECT_TRUE(e.message().contains(part)) << part.toStdString();
        }
    }
}

// A program freetds.conf that cannot be written says why: the Japanese sentence of the cause,
// then the system's text.
TEST(LinkSecurity, ConfigWriteFailureSaysWhyInJapanese)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConf = qgetenv("FREETDSCONF");
    qputenv("XDG_DATA_HOME", "/sys/qorvel-link-test"); // no one (root included) creates files there
    QString message;
    try {
        // If nothing is thrown the message stays empty, and the check of its beginning fails.
        RegisterTdsSection({QStringLiteral("qorvel-write-test"), QStringLiteral("[qorvel-write-test]\n")});
    } catch (const qv::EDatabaseError& e) {
        message = e.message();
    }
    // Put back before the first assertion, because a failed ASSERT leaves the test at once and
    // later tests would then work with a directory that cannot be written.
    qputenv("XDG_DATA_HOME", saved);
    // A failed write must not point FreeTDS at a file that was never written.
    EXPECT_EQ(qgetenv("FREETDSCONF"), savedConf);
    const QString head = QStringLiteral("接続の設定ファイル /sys/qorvel-link-test/Velmora/QVS22/freetds.conf を書き込めませんでした: ");
    ASSERT_TRUE(message.startsWith(head)) << message.toStdString();
    const QString reason = message.mid(head.size());
    // Either cause is accepted, as it is up to the system whether it reports a missing path or a
    // refused one.
    EXPECT_TRUE(reason == qv::SystemErrorText(ENOENT) || reason == qv::SystemErrorText(EACCES)) << reason.toStdString();
}

// A disk that is full when the program's freetds.conf is rewritten: the message names the cause
// and the file written before stays whole (never cut short).
TEST(LinkSecurity, AConfigWriteOntoAFullDiskNamesTheCauseAndKeepsTheFileBefore)
{
    // Gives the test a complete file whose content can be compared after the failed rewrite.
    RegisterTdsSection({QStringLiteral("qorvel-full-a"), QStringLiteral("[qorvel-full-a]\n")});
    const auto read = [] {
        QFile f(TdsConfigPath());
        // The marker text keeps an unreadable file from looking like an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    };
    const QByteArray before = read();
    ASSERT_TRUE(before.contains("[qorvel-full-a]"));
    // Bytes the pretended disk still takes.
    qsizetype room = 20;
    // Behaves like a disk that fills up midway. With 20 bytes of room, a first write of 200 bytes
    // stores 20 and reports 20; the next call finds no room and fails with ENOSPC. The writer
    // therefore has to cope with a short write first and only then sees the error.
    qv::SystemWriteHook() = [&room](int fd, const char* data, qint64 size) -> qint64 {
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        const qint64 n = ::write(fd, data, size_t(std::min<qint64>(size, room)));
        // A real write that fails returns -1, which must not add to the room.
        room -= std::max<qint64>(n, 0);
        return n;
    };
    QString message;
    try {
        // The padding makes the new content far longer than the room left.
        RegisterTdsSection({QStringLiteral("qorvel-full-b"), QStringLiteral("[qorvel-full-b]\n") + QString(200, u'x') + u'\n'});
    } catch (const qv::EDatabaseError& e) {
        message = e.message();
    }
    // The hook is global and holds a reference to the local variable room, so it has to be removed
    // before this test returns, and before any assertion that might end it early.
    qv::SystemWriteHook() = nullptr;
    EXPECT_TRUE(message.endsWith(qv::SystemErrorText(ENOSPC))) << message.toStdString();
    // The 20 bytes that did get through must not have reached the file itself.
    EXPECT_EQ(read(), before);
}

// The browser service's answer lists instances as "key;value;" records ended by ";;": the port is
// the named instance's "tcp" value, whatever the case of the name.
TEST(LinkSecurity, TheInstancePortIsTakenFromTheBrowserAnswer)
{
    // Frames the data as the parser expects it: the byte 0x05, the length in two bytes with the
    // low one first, then the data. A length of 300 is sent as 0x2c 0x01.
    const auto answer = [](const QByteArray& data) {
        return QByteArray(1, char(0x05)) + char(data.size() & 0xff) + char(data.size() >> 8) + data;
    };
    // Only the first record has a tcp entry. Asking for REPORTS must give an empty port and not
    // the 50123 of its neighbour, so the search has to stay within one record.
    const QByteArray two = "ServerName;DB;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0.1000.6;tcp;50123;;"
                           "ServerName;DB;InstanceName;REPORTS;IsClustered;No;Version;15.0.2000.5;np;\\\\DB\\pipe\\sql;;";
    // The cut answer keeps 40 bytes, 3 of framing and 37 of data, which ends exactly after the
    // name SQLEXPRESS: the instance is recognisable but its port is gone, and the stated length no
    // longer fits. Such input gives an empty port, as does an answer with a different first byte.
    const struct {
        const char* label;
        QByteArray answer;
        const char* instance;
        const char* port;
    } cases[] = {
        {"listed", answer(two), "SQLEXPRESS", "50123"},
        {"other case", answer(two), "sqlexpress", "50123"},
        {"no TCP", answer(two), "REPORTS", ""},
        {"not listed", answer(two), "OTHER", ""},
        {"not an answer", QByteArray("\x04SQLEXPRESS", 11), "SQLEXPRESS", ""},
        {"cut short", answer(two).left(40), "SQLEXPRESS", ""},
        {"empty", QByteArray(), "SQLEXPRESS", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstancePortFromBrowser(c.answer, QString::fromUtf8(c.instance)), QString::fromUtf8(c.port)) << c.label;
}

// A stopped probe ends at once and says so, whatever step it is at; the stop is undone by reset.
TEST(LinkSecurity, AStoppedProbeEndsAtOnce)
{
    ProbeStop stop;
    EXPECT_FALSE(stop.stopped());
    // Stopped before any probe begins, and it stays so for both servers, as the stop holds until
    // reset is called.
    stop.stop();
    EXPECT_TRUE(stop.stopped());
    // One address has a port to connect to directly; the other names an instance, whose port would
    // have to be asked for first. Both paths must notice the stop.
    for (const char* server : {"127.1,9", "127.1\\NOSUCH"}) {
        // The time-out of 600 is far longer than the 15 used for a log-on, so a probe that ignored
        // the stop could not pass by simply running out of time.
        const LinkProbe p = ProbeServerLink(ParseServerAddress(QString::fromUtf8(server)), 600, &stop);
        EXPECT_EQ(p.outcome, LinkProbe::Outcome::Stopped) << server << " " << p.systemText.toStdString();
    }
    stop.reset();
    EXPECT_FALSE(stop.stopped());
}
