#include "platform/db/link_security.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/system_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QSaveFile>
#include <mutex>
#include <optional>

namespace qv::db {

ServerAddress ParseServerAddress(const QString& server, const QString& port)
{
    ServerAddress a;
    QString host = server.trimmed();
    a.port = port.trimmed();
    if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        host = host.mid(4);
    const qsizetype comma = host.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        if (a.port.isEmpty())
            a.port = host.mid(comma + 1).trimmed();
        host = host.left(comma).trimmed();
    }
    const qsizetype slash = host.indexOf(QLatin1Char('\\'));
    if (slash >= 0) {
        a.instance = host.mid(slash + 1).trimmed();
        host = host.left(slash).trimmed();
    }
    a.host = host;
    // SQL Server listens on 1433 and FreeTDS has no default of its own; a named instance's port
    // comes from the browser service, asked only when no port is given.
    if (a.port.isEmpty() && a.instance.isEmpty())
        a.port = QStringLiteral("1433");
    return a;
}

bool IsLoopbackHost(const QString& host)
{
    QString h = host.trimmed();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // Only a full dotted address counts: "127.1" and similar short forms are not taken.
    if (!address.setAddress(h))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol && h.count(QLatin1Char('.')) != 3)
        return false;
    return address.isLoopback();
}

LinkSecurity LinkSecurityFor(const QString& server, const ServerLinkChoice& choice)
{
    LinkSecurity s;
    s.loopback = IsLoopbackHost(ParseServerAddress(server).host);
    if (s.loopback)
        return s;
    s.encryptionRequired = !choice.allowClear;
    s.certificateChecked = !choice.trustCertificate;
    return s;
}

namespace {

QString choiceName(const QString& server) { return server.trimmed().toLower(); }

std::optional<bool> yesNo(const ParamList& params, const QString& name)
{
    if (!params.contains(name))
        return std::nullopt;
    return params.value(name).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
}

} // namespace

ServerLinkChoice LoadServerLinkChoice(const QString& server)
{
    ServerLinkChoice c;
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(ServerLinksKey))
        return c;
    const QStringList flags = reg.ReadString(choiceName(server)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    c.allowClear = flags.contains(QLatin1String("AllowClear"));
    c.trustCertificate = flags.contains(QLatin1String("TrustCertificate"));
    return c;
}

void SaveServerLinkChoice(const QString& server, const ServerLinkChoice& choice)
{
    const QString name = choiceName(server);
    if (name.isEmpty())
        return;
    TRegistry reg;
    const bool any = choice.allowClear || choice.trustCertificate;
    if (!reg.OpenKey(ServerLinksKey, any))
        return; // no key: nothing stored, and nothing to store

    QStringList flags;
    if (choice.allowClear)
        flags << QStringLiteral("AllowClear");
    if (choice.trustCertificate)
        flags << QStringLiteral("TrustCertificate");
    if (flags.isEmpty())
        reg.DeleteValue(name);
    else
        reg.WriteString(name, flags.join(QLatin1Char(',')));
}

ServerLinkChoice ServerLinkChoiceOf(const ParamList& params)
{
    ServerLinkChoice c = LoadServerLinkChoice(params.value(QStringLiteral("Server")));
    if (const auto v = yesNo(params, QStringLiteral("AllowClearLink")))
        c.allowClear = *v;
    if (const auto v = yesNo(params, QStringLiteral("TrustServerCertificate")))
        c.trustCertificate = *v;
    return c;
}

TdsConfSection TdsSectionFor(const ServerAddress& address, const LinkSecurity& security)
{
    QStringList lines;
    lines << QStringLiteral("\thost = ") + address.host;
    // A port typed after the name wins over the instance name (whose port the browser service
    // would otherwise tell).
    if (!address.port.isEmpty())
        lines << QStringLiteral("\tport = ") + address.port;
    else if (!address.instance.isEmpty())
        lines << QStringLiteral("\tinstance = ") + address.instance;
    lines << (security.encryptionRequired ? QStringLiteral("\tencryption = require")
                                          : QStringLiteral("\tencryption = request"));
    if (security.certificateChecked) {
        lines << QStringLiteral("\tca file = system");
        lines << QStringLiteral("\tcheck certificate hostname = yes");
    }
    const QString body = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QByteArray hash = QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    TdsConfSection s;
    s.name = QStringLiteral("qorvel-") + QString::fromLatin1(hash);
    s.text = QLatin1Char('[') + s.name + QStringLiteral("]\n") + body;
    return s;
}

QString TdsConfigPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Velmora/QVS22/freetds.conf");
}

void RegisterTdsSection(const TdsConfSection& section)
{
    static std::mutex mutex;
    static QMap<QString, QString> sections; // by name, for the whole run
    static QString writtenPath;
    std::lock_guard<std::mutex> lock(mutex);
    const QString path = TdsConfigPath();
    if (sections.value(section.name) == section.text && writtenPath == path)
        return;
    sections.insert(section.name, section.text);
    QString text = QStringLiteral("# Written by the program for its own connections; rewritten at each log-on.\n");
    for (const QString& s : std::as_const(sections))
        text += s;
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)
        || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(text.toUtf8()) < 0 || !f.commit()) {
        sections.remove(section.name);
        throw EDatabaseError(QStringLiteral("接続の設定ファイル %1 を書き込めませんでした: %2").arg(path, SystemErrorText(f.errorString())));
    }
    writtenPath = path;
    qputenv("FREETDSCONF", QFile::encodeName(path));
}

QString LinkSecurityText(const LinkSecurity& s)
{
    if (s.loopback)
        return QStringLiteral("ローカル接続（暗号化は任意、証明書は確認しない）");
    QString enc = s.encryptionRequired ? QStringLiteral("暗号化（必須）")
                                       : QStringLiteral("暗号化はサーバー次第（平文の接続を許可）");
    return enc + (s.certificateChecked ? QStringLiteral("、証明書を確認")
                                       : QStringLiteral("、証明書は確認せず信頼"));
}

QString LinkRefusalAdvice(const LinkSecurity& s)
{
    if (s.loopback)
        return QString();
    QStringList lines;
    lines << QStringLiteral("暗号化された接続を確立できませんでした。");
    if (s.encryptionRequired)
        lines << QStringLiteral("サーバーが暗号化（TLS）に対応していない場合は、ログオン画面の「暗号化しない接続を許可する」をオンにしてください（パスワードと SQL が平文で送られます）。");
    if (s.certificateChecked)
        lines << QStringLiteral("サーバーの証明書が信頼されたルート証明機関のものでないか、入力したサーバー名と一致しない場合は、証明書を確かめたうえでログオン画面の「このサーバーの証明書を信頼する」をオンにしてください。");
    if (lines.size() == 1)
        return QString();
    return lines.join(QLatin1Char('\n'));
}

} // namespace qv::db
