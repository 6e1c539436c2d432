#include "platform/db/link_security.h"
#include "platform/db/odbc_driver.h"
#include "platform/exceptions.h"
#include "platform/system_error.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cerrno>
#include "support/qt_print.h"

using namespace qv::db;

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

// What each server and choice asks of FreeTDS: the section of the private freetds.conf and the
// connection string naming it; loopback servers keep Server= and only request TLS.
TEST(LinkSecurity, SectionsAndStringsByServerAndChoice)
{
    const QString tds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    const struct {
        const char* server;
        const char* allowClear;  // "" leaves the stored choice
        const char* trust;
        const char* section;     // the section's settings ("" for no section)
        const char* status;
    } cases[] = {
        {"db.example.com,1444", "", "",
         "\thost = db.example.com\n\tport = 1444\n\tencryption = require\n\tca file = system\n\tcheck certificate hostname = yes\n",
         "暗号化（必須）、証明書を確認"},
        {"db\\SQL2019", "No", "Yes", "\thost = db\n\tinstance = SQL2019\n\tencryption = require\n",
         "暗号化（必須）、証明書は確認せず信頼"},
        {"x.database.windows.net", "Yes", "No",
         "\thost = x.database.windows.net\n\tport = 1433\n\tencryption = request\n\tca file = system\n\tcheck certificate hostname = yes\n",
         "暗号化はサーバー次第（平文の接続を許可）、証明書を確認"},
        {"10.1.2.3,1433", "Yes", "Yes", "\thost = 10.1.2.3\n\tport = 1433\n\tencryption = request\n",
         "暗号化はサーバー次第（平文の接続を許可）、証明書は確認せず信頼"},
        {"127.0.0.1,51000", "No", "No", "", "ローカル接続（暗号化は任意、証明書は確認しない）"},
        {"localhost", "", "", "", "ローカル接続（暗号化は任意、証明書は確認しない）"},
    };
    for (const auto& c : cases) {
        ParamList p;
        p.setValue(QStringLiteral("Server"), QString::fromUtf8(c.server));
        p.setValue(QStringLiteral("User_Name"), QStringLiteral("sa"));
        p.setValue(QStringLiteral("Password"), QStringLiteral("pw"));
        if (*c.allowClear)
            p.setValue(QStringLiteral("AllowClearLink"), QString::fromUtf8(c.allowClear));
        if (*c.trust)
            p.setValue(QStringLiteral("TrustServerCertificate"), QString::fromUtf8(c.trust));
        const QString cs = buildSqlServerConnectionString(p, tds);
        const LinkSecurity security = LinkSecurityFor(p.value(QStringLiteral("Server")), ServerLinkChoiceOf(p));
        EXPECT_EQ(LinkSecurityText(security), QString::fromUtf8(c.status)) << c.server;
        if (!*c.section) {
            EXPECT_TRUE(cs.contains(QStringLiteral(";Server=") + ParseServerAddress(QString::fromUtf8(c.server)).host + ";")) << cs.toStdString();
            EXPECT_TRUE(cs.endsWith(QStringLiteral(";Encryption=request"))) << cs.toStdString();
            EXPECT_FALSE(cs.contains(QStringLiteral("Servername"))) << cs.toStdString();
            continue;
        }
        const TdsConfSection s = TdsSectionFor(ParseServerAddress(QString::fromUtf8(c.server)), security);
        EXPECT_EQ(s.text, "[" + s.name + "]\n" + QString::fromUtf8(c.section)) << c.server;
        EXPECT_TRUE(cs.startsWith("Driver=" + tds + ";Servername=" + s.name + ";UID=sa;")) << cs.toStdString();
        EXPECT_FALSE(cs.contains(QStringLiteral(";Server="))) << cs.toStdString();
        EXPECT_FALSE(cs.contains(QStringLiteral("Encryption="))) << cs.toStdString();
        // The section is in the program's file, which FreeTDS is pointed at and only the user reads.
        QFile f(TdsConfigPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(s.text)) << c.server;
        EXPECT_EQ(qEnvironmentVariable("FREETDSCONF"), TdsConfigPath());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_EQ(QFileInfo(f).permissions() & others, QFileDevice::Permissions()) << c.server;
    }
}

TEST(LinkSecurity, StoredChoicesAreKeptPerServerAndDriveTheString)
{
    const QString tds = QStringLiteral("FreeTDS");
    SaveServerLinkChoice(QStringLiteral("Db\\Inst"), {true, false});
    SaveServerLinkChoice(QStringLiteral("other"), {false, true});
    EXPECT_TRUE(LoadServerLinkChoice(QStringLiteral(" db\\INST ")).allowClear);
    EXPECT_FALSE(LoadServerLinkChoice(QStringLiteral("db\\inst")).trustCertificate);
    EXPECT_TRUE(LoadServerLinkChoice(QStringLiteral("OTHER")).trustCertificate);
    EXPECT_FALSE(LoadServerLinkChoice(QStringLiteral("third")).allowClear);

    ParamList p;
    p.setValue(QStringLiteral("Server"), QStringLiteral("other,1444"));
    // The choice is looked up by the name as typed, port included.
    EXPECT_FALSE(ServerLinkChoiceOf(p).trustCertificate);
    p.setValue(QStringLiteral("Server"), QStringLiteral("other"));
    EXPECT_TRUE(ServerLinkChoiceOf(p).trustCertificate);
    const TdsConfSection trusted = TdsSectionFor(ParseServerAddress(QStringLiteral("other")), {false, true, false});
    EXPECT_TRUE(buildSqlServerConnectionString(p, tds).contains(";Servername=" + trusted.name + ";"));

    SaveServerLinkChoice(QStringLiteral("other"), {});
    EXPECT_FALSE(LoadServerLinkChoice(QStringLiteral("other")).trustCertificate);
    const TdsConfSection checked = TdsSectionFor(ParseServerAddress(QStringLiteral("other")), {false, true, true});
    EXPECT_TRUE(buildSqlServerConnectionString(p, tds).contains(";Servername=" + checked.name + ";"));
}

TEST(LinkSecurity, RefusalAdviceNamesTheChoicesStillOff)
{
    const QString clear = QStringLiteral("「暗号化しない接続を許可する」");
    const QString trust = QStringLiteral("「このサーバーの証明書を信頼する」");
    const QString both = LinkRefusalAdvice({false, true, true});
    EXPECT_TRUE(both.contains(clear) && both.contains(trust)) << both.toStdString();
    const QString onlyTrust = LinkRefusalAdvice({false, false, true});
    EXPECT_TRUE(!onlyTrust.contains(clear) && onlyTrust.contains(trust)) << onlyTrust.toStdString();
    const QString onlyClear = LinkRefusalAdvice({false, true, false});
    EXPECT_TRUE(onlyClear.contains(clear) && !onlyClear.contains(trust)) << onlyClear.toStdString();
    EXPECT_TRUE(LinkRefusalAdvice({false, false, false}).isEmpty());
    EXPECT_TRUE(LinkRefusalAdvice({true, false, false}).isEmpty());
}

TEST(LinkSecurity, RefusedLogonGetsTheAdviceOnlyForAFailedEncryptedLink)
{
    const QString refused = QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source\n"
                                           "[FreeTDS][SQL Server]Adaptive Server connection failed");
    const QString unreachable = QStringLiteral("[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist");
    const QString login = QStringLiteral("[FreeTDS][SQL Server]Login failed for user 'sa'.");
    ParamList remote;
    remote.setValue(QStringLiteral("Server"), QStringLiteral("db.example.com"));
    ParamList local;
    local.setValue(QStringLiteral("Server"), QStringLiteral("127.0.0.1,1433"));
    const QString advised = withLinkRefusalAdvice(remote, QStringLiteral("08001"), refused);
    EXPECT_TRUE(advised.startsWith(QStringLiteral("暗号化された接続を確立できませんでした。"))) << advised.toStdString();
    EXPECT_TRUE(advised.endsWith(refused)) << advised.toStdString();
    EXPECT_EQ(withLinkRefusalAdvice(remote, QStringLiteral("08001"), unreachable), unreachable);
    EXPECT_EQ(withLinkRefusalAdvice(remote, QStringLiteral("28000"), login), login);
    EXPECT_EQ(withLinkRefusalAdvice(local, QStringLiteral("08001"), refused), refused);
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
        RegisterTdsSection({QStringLiteral("qorvel-write-test"), QStringLiteral("[qorvel-write-test]\n")});
    } catch (const qv::EDatabaseError& e) {
        message = e.message();
    }
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(qgetenv("FREETDSCONF"), savedConf);
    const QString head = QStringLiteral("接続の設定ファイル /sys/qorvel-link-test/Velmora/QVS22/freetds.conf を書き込めませんでした: ");
    ASSERT_TRUE(message.startsWith(head)) << message.toStdString();
    const QString reason = message.mid(head.size());
    EXPECT_TRUE(reason == qv::SystemErrorText(ENOENT) || reason == qv::SystemErrorText(EACCES)) << reason.toStdString();
}
