/*
 * Turns a server name as typed, plus the user's choices for that server, into the section FreeTDS
 * connects with. ServerLinkChoiceOf lays session parameters over the stored choice,
 * LinkSecurityFor turns the result into requirements, TdsSectionFor renders them as text and
 * RegisterTdsSection writes the file and points FREETDSCONF at it. A section may name a trusted
 * certificate's file, but only WritePinnedCertificate creates that file, so it has to run before a
 * link uses the section. The sections registered so far are shared by the whole process and
 * guarded by a mutex.
 */
#include "platform/db/link_security.h"
#include "platform/db/server_certificate.h"
#include "platform/exceptions.h"
#include "platform/file_write.h"
#include "platform/registry.h"
#include "platform/system_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QSaveFile>
#include <mutex>

namespace qv::db {

// Cuts the text from the outside in: the "tcp:" prefix, then the port at the comma, then the
// instance at the backslash. "tcp:db1\inst,1500" gives host db1, instance inst and port 1500;
// cutting at the backslash first would leave ",1500" in the instance.
ServerAddress ParseServerAddress(const QString& server, const QString& port)
{
    ServerAddress a;
    QString host = server.trimmed();
    a.port = port.trimmed();
    if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        host = host.mid(4);
    const qsizetype comma = host.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        // A port given apart wins; whatever follows the comma is then dropped, but still cut off
        // the host.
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

// Looks at the same port ParseServerAddress would take: the one given apart first, then the text
// after the first comma.
QString ServerPortError(const QString& server, const QString& port)
{
    QString typed = port.trimmed();
    if (typed.isEmpty()) {
        const qsizetype comma = server.indexOf(QLatin1Char(','));
        if (comma < 0)
            return {};
        typed = server.mid(comma + 1).trimmed();
        if (typed.isEmpty())
            return {}; // "host," names no port: the default one is taken
    }
    // Checked by hand because toLongLong also accepts a sign, so "+1433" would otherwise pass.
    bool digits = true;
    for (const QChar c : typed)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool read = false; // false also for more digits than a number holds
    const qlonglong number = digits ? typed.toLongLong(&read) : 0;
    if (read && number >= 1 && number <= 65535)
        return {};
    return QStringLiteral("ポート番号「") + typed
           + QStringLiteral("」は使えません。ポート番号は 1 から 65535 までの整数で指定してください。");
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

// For a loopback host the choice is ignored altogether, a trusted certificate included, and every
// flag stays false. Elsewhere the certificate check is on even when clear links are allowed; that
// choice only lifts the demand for encryption.
LinkSecurity LinkSecurityFor(const QString& server, const ServerLinkChoice& choice)
{
    LinkSecurity s;
    s.loopback = IsLoopbackHost(ParseServerAddress(server).host);
    if (s.loopback)
        return s;
    s.encryptionRequired = !choice.allowClear;
    s.certificateChecked = true;
    s.pinnedCertificate = choice.certificate;
    return s;
}

namespace {

// The value name for both settings keys. " DB1" and "db1" share an entry, while "db1" and
// "db1,1433" are two servers here, because the port is not parsed out.
QString choiceName(const QString& server) { return server.trimmed().toLower(); }

const QString CertificateFlag = QStringLiteral("Certificate=");

// Gives lower-case hex, which is why a stored fingerprint is lowered before it is compared.
QString sha256Hex(const QByteArray& der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

} // namespace

ServerLinkChoice LoadServerLinkChoice(const QString& server)
{
    ServerLinkChoice c;
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(ServerLinksKey))
        return c;
    const QStringList flags = reg.ReadString(choiceName(server)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The same registry object opens the certificates key below, so this key is closed first.
    reg.CloseKey();
    c.allowClear = flags.contains(QLatin1String("AllowClear"));
    // A certificate counts only as the one whose fingerprint was stored with the choice. (A bare
    // "TrustCertificate" of older versions trusted no certificate in particular: it is not taken.)
    for (const QString& f : flags) {
        if (!f.startsWith(CertificateFlag))
            continue;
        if (!reg.OpenKeyReadOnly(ServerCertificatesKey))
            break;
        const QByteArray der = QByteArray::fromBase64(reg.ReadString(choiceName(server)).toLatin1());
        // A missing, undecodable or replaced certificate fails this test and leaves the field
        // empty, so the system's roots decide again.
        if (!der.isEmpty() && sha256Hex(der) == f.mid(CertificateFlag.size()).toLower())
            c.certificate = der;
        break;
    }
    return c;
}

// Stores the certificate before the flag that carries its fingerprint. If only the first step
// succeeds, the fingerprint does not match and LoadServerLinkChoice ignores the new certificate.
void SaveServerLinkChoice(const QString& server, const ServerLinkChoice& choice)
{
    const QString name = choiceName(server);
    if (name.isEmpty())
        return;
    TRegistry reg;
    const bool any = choice.allowClear || !choice.certificate.isEmpty();
    // The second argument is true only when there is a certificate to store, so clearing a choice
    // does not ask for a new key.
    if (reg.OpenKey(ServerCertificatesKey, !choice.certificate.isEmpty())) {
        if (choice.certificate.isEmpty())
            reg.DeleteValue(name);
        else
            reg.WriteString(name, QString::fromLatin1(choice.certificate.toBase64()));
        reg.CloseKey();
    }
    if (!reg.OpenKey(ServerLinksKey, any))
        return; // no key: nothing stored, and nothing to store

    QStringList flags;
    if (choice.allowClear)
        flags << QStringLiteral("AllowClear");
    if (!choice.certificate.isEmpty())
        flags << CertificateFlag + sha256Hex(choice.certificate);
    if (flags.isEmpty())
        reg.DeleteValue(name);
    else
        reg.WriteString(name, flags.join(QLatin1Char(',')));
}

// A parameter overrides just by being present: an empty "ServerCertificate" drops the stored
// certificate, and any "AllowClearLink" other than "Yes" forbids clear links.
ServerLinkChoice ServerLinkChoiceOf(const ParamList& params)
{
    ServerLinkChoice c = LoadServerLinkChoice(params.value(QStringLiteral("Server")));
    if (params.contains(QStringLiteral("AllowClearLink")))
        c.allowClear = params.value(QStringLiteral("AllowClearLink")).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    if (params.contains(QStringLiteral("ServerCertificate")))
        c.certificate = QByteArray::fromBase64(params.value(QStringLiteral("ServerCertificate")).toLatin1());
    return c;
}

TdsConfSection TdsSectionFor(const ServerAddress& address, const LinkSecurity& security, bool clear)
{
    QStringList lines;
    lines << QStringLiteral("\thost = ") + address.host;
    // A port typed after the name wins over the instance name (whose port the browser service
    // would otherwise tell).
    if (!address.port.isEmpty())
        lines << QStringLiteral("\tport = ") + address.port;
    else if (!address.instance.isEmpty())
        lines << QStringLiteral("\tinstance = ") + address.instance;
    // FreeTDS's "request" would send the server "encryption off", which encrypts the log-on
    // packet only: a link is either encrypted whole ("require") or, once the server was found to
    // offer no TLS, in clear.
    if (clear) {
        lines << QStringLiteral("\tencryption = off");
    } else {
        lines << QStringLiteral("\tencryption = require");
        // False for loopback, whose section therefore carries neither certificate line.
        if (security.certificateChecked) {
            lines << QStringLiteral("\tca file = ") + (security.pinnedCertificate.isEmpty()
                                                          ? QStringLiteral("system")
                                                          : PinnedCertificatePath(security.pinnedCertificate));
            lines << QStringLiteral("\tcheck certificate hostname = yes");
        }
    }
    const QString body = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Hashed before the name exists, since the name heads the section. The first 16 hex digits (64
    // bits) are kept; changing the port or the trusted certificate changes the body and so the
    // name.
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

// The file is rewritten from all sections registered in this run, so that links opened earlier
// under other names still find theirs.
void RegisterTdsSection(const TdsConfSection& section)
{
    static std::mutex mutex;
    static QMap<QString, QString> sections; // by name, for the whole run
    static QString writtenPath;
    std::lock_guard<std::mutex> lock(mutex);
    const QString path = TdsConfigPath();
    // The path is compared too: XDG_DATA_HOME is read on each call, and a changed folder needs the
    // file written again.
    if (sections.value(section.name) == section.text && writtenPath == path)
        return;
    sections.insert(section.name, section.text);
    QString text = QStringLiteral("# Written by the program for its own connections; rewritten at each log-on.\n");
    for (const QString& s : std::as_const(sections))
        text += s;
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile replaces the target only on commit, so a reader finds the old file or the new one,
    // not a half-written one.
    QSaveFile f(path);
    // Stays -1 when opening or setting permissions fails, and is 0 when only the commit fails;
    // WriteErrorText receives it together with the file.
    int error = -1;
    if (!f.open(QIODevice::WriteOnly)
        || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || (error = WriteAll(f, text.toUtf8())) != 0 || !f.commit()) {
        // Forgotten again, or the next call would take the section as written and return early.
        sections.remove(section.name);
        throw EDatabaseError(QStringLiteral("接続の設定ファイル %1 を書き込めませんでした: %2").arg(path, WriteErrorText(error, f)));
    }
    writtenPath = path;
    // Set only after the commit, so the variable does not name a file that failed to be written.
    qputenv("FREETDSCONF", QFile::encodeName(path));
}

// Naming the file by its content keeps different certificates from overwriting each other.
QString PinnedCertificatePath(const QByteArray& der)
{
    return QFileInfo(TdsConfigPath()).absolutePath() + QStringLiteral("/certificates/") + sha256Hex(der) + QStringLiteral(".pem");
}

void WritePinnedCertificate(const QByteArray& der)
{
    const QString path = PinnedCertificatePath(der);
    const QByteArray pem = CertificateFromDer(der).pem().toLatin1();
    QFile existing(path);
    // A file that already holds the same PEM is left untouched, so repeated log-ons do not replace
    // it.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == pem)
        return;
    existing.close();
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile f(path);
    int error = -1;
    // An empty PEM text raises the error before anything is opened, so no empty CA file is left
    // behind.
    if (pem.isEmpty() || !f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || (error = WriteAll(f, pem)) != 0 || !f.commit())
        throw EDatabaseError(QStringLiteral("信頼した証明書のファイル %1 を書き込めませんでした: %2").arg(path, WriteErrorText(error, f)));
}

// Loopback is tested first, then clear: a clear link may still carry a trusted certificate in its
// settings, and must not be reported as encrypted.
QString LinkStateText(const LinkSecurity& s, bool clear)
{
    if (s.loopback)
        return QStringLiteral("ローカル接続（暗号化は任意、証明書は確認しない）");
    if (clear)
        return QStringLiteral("暗号化なし（サーバーが TLS に対応していないため平文、証明書は確認しない）");
    if (!s.pinnedCertificate.isEmpty())
        return QStringLiteral("暗号化（TLS）、信頼した証明書と一致（SHA-256 %1…）")
            .arg(CertificateFingerprint(s.pinnedCertificate).left(23));
    return QStringLiteral("暗号化（TLS）、証明書を確認済み（信頼されたルート証明機関、サーバー名）");
}

} // namespace qv::db
