#include "platform/db/server_certificate.h"
#include "platform/db/link_security.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTimeZone>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::db {

namespace {

constexpr uint8_t kPrelogin = 0x12;
// The PRELOGIN ENCRYPTION values (MS-TDS 2.2.6.5).
constexpr uint8_t kEncryptOn = 0x01;
constexpr uint8_t kEncryptReq = 0x03;

QString bioText(BIO* b)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    return n > 0 ? QString::fromUtf8(data, n) : QString();
}

QString nameText(const X509_NAME* name)
{
    BIO* b = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(b, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    const QString text = bioText(b);
    BIO_free(b);
    return text;
}

QDateTime timeOf(const ASN1_TIME* t)
{
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     QTimeZone::utc());
}

QStringList namesOf(X509* x)
{
    QStringList names;
    auto* alt = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; alt && i < sk_GENERAL_NAME_num(alt); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(alt, i);
        if (g->type == GEN_DNS) {
            names << QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.dNSName)),
                                         ASN1_STRING_length(g->d.dNSName));
        } else if (g->type == GEN_IPADD) {
            const int n = ASN1_STRING_length(g->d.iPAddress);
            const unsigned char* p = ASN1_STRING_get0_data(g->d.iPAddress);
            if (n == 4)
                names << QHostAddress(qFromBigEndian<quint32>(p)).toString();
            else if (n == 16)
                names << QHostAddress(p).toString();
        }
    }
    GENERAL_NAMES_free(alt);
    if (!names.isEmpty())
        return names;
    const X509_NAME* subject = X509_get_subject_name(x);
    const int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (i >= 0) {
        const ASN1_STRING* cn = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
        unsigned char* utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, cn);
        if (n >= 0)
            names << QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
        OPENSSL_free(utf8);
    }
    return names;
}

X509* parse(const QByteArray& der)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    return d2i_X509(nullptr, &p, long(der.size()));
}

QString sslErrors()
{
    QStringList lines;
    while (const unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        lines << QString::fromLatin1(buf);
    }
    return lines.join(QLatin1Char('\n'));
}

// A socket with a deadline for each step, which a ProbeStop ends at once.
struct Link {
    int fd = -1;
    QDeadlineTimer deadline;
    const ProbeStop* stop = nullptr;
    QString error;
    bool timedOut = false;
    bool stopped = false;

    ~Link()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Waits for events on the socket at most stepMs (and never past the deadline): 1 ready,
    // 0 the step is over, -1 failed (the socket's error, the deadline or the stop).
    int waitStep(short events, qint64 stepMs)
    {
        for (;;) {
            if (stop && stop->stopped())
                return halt();
            pollfd p[2] = {{fd, events, 0}, {stop ? stop->fd() : -1, POLLIN, 0}};
            const qint64 left = deadline.remainingTime();
            const qint64 ms = left < 0 ? stepMs : qMin(left, stepMs);
            const int r = ::poll(p, 2, int(ms));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                error = QString::fromLocal8Bit(std::strerror(errno));
                return -1;
            }
            if (p[1].revents || (stop && stop->stopped()))
                return halt();
            if (r > 0)
                return 1;
            if (deadline.hasExpired()) {
                timedOut = true;
                error = QStringLiteral("Connection timed out");
                return -1;
            }
            return 0;
        }
    }

    bool wait(short events)
    {
        int r;
        while ((r = waitStep(events, 60000)) == 0) {
        }
        return r > 0;
    }

    int halt()
    {
        stopped = true;
        error = QStringLiteral("The probe was stopped");
        return -1;
    }
    // Checked before anything is sent.
    bool halted() { return stop && stop->stopped() && halt() < 0; }

    bool send(const QByteArray& data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            if (!wait(POLLOUT))
                return false;
            const ssize_t w = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
            if (w < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (w <= 0) {
                error = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            done += w;
        }
        return true;
    }

    bool read(char* p, size_t n)
    {
        while (n > 0) {
            if (!wait(POLLIN))
                return false;
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (r <= 0) {
                error = r == 0 ? QStringLiteral("The server closed the connection")
                               : QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            p += r;
            n -= size_t(r);
        }
        return true;
    }

    // One TDS packet's body; isLast tells the end-of-message bit.
    bool readPacket(QByteArray& body, bool& isLast)
    {
        char header[8];
        if (!read(header, 8))
            return false;
        const int length = (uint8_t(header[2]) << 8) | uint8_t(header[3]);
        if (length < 8) {
            error = QStringLiteral("The server's answer is not a TDS packet");
            return false;
        }
        body.resize(length - 8);
        isLast = (uint8_t(header[1]) & 0x01) != 0;
        return length == 8 || read(body.data(), size_t(length - 8));
    }

    bool sendPrelogin(const QByteArray& body) { return send(PreloginPackets(body)); }
};

// The ENCRYPTION value of a PRELOGIN answer; -1 when it holds none.
int encryptionOf(const QByteArray& body)
{
    const int at = PreloginEncryptionOffset(body);
    return at < 0 ? -1 : uint8_t(body[at]);
}

// The SQL Server browser service's port (MS-SQLR).
constexpr const char* kBrowserPort = "1434";

// Asks the browser service at address for instance's TCP port (CLNT_UCAST_INST), again each
// second until the deadline, as datagrams may be lost; false with link.error when it gives none.
bool lookUpInstance(const addrinfo* address, const QString& instance, Link& link, QString& port)
{
    link.fd = ::socket(address->ai_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Connected, so that a host where no browser listens answers "refused" at once.
    if (link.fd < 0 || ::connect(link.fd, address->ai_addr, address->ai_addrlen) != 0) {
        link.error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray request = char(0x04) + instance.toLocal8Bit().left(31) + char(0);
    for (;;) {
        if (link.halted())
            return false;
        if (::send(link.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) < 0 && errno != EINTR) {
            link.error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        int r;
        QDeadlineTimer retry(1000);
        while ((r = link.waitStep(POLLIN, qMax<qint64>(0, retry.remainingTime()))) == 1) {
            char answer[65536 + 3];
            const ssize_t n = ::recv(link.fd, answer, sizeof answer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n < 0) {
                link.error = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            port = InstancePortFromBrowser(QByteArray(answer, n), instance);
            if (!port.isEmpty())
                return true;
            link.error = QStringLiteral("The browser service lists no TCP port for instance %1").arg(instance);
            return false;
        }
        if (r < 0) {
            if (link.timedOut)
                link.error = QStringLiteral("The browser service did not answer");
            return false;
        }
    }
}

QByteArray derOf(X509* x)
{
    unsigned char* p = nullptr;
    const int n = i2d_X509(x, &p);
    QByteArray der = n > 0 ? QByteArray(reinterpret_cast<const char*>(p), n) : QByteArray();
    OPENSSL_free(p);
    return der;
}

} // namespace

ProbeStop::ProbeStop() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProbeStop::~ProbeStop()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ProbeStop::stop()
{
    m_stopped = true;
    const uint64_t one = 1;
    // The flag alone still ends the probe at its next step when the descriptor is missing.
    [[maybe_unused]] const ssize_t w = m_fd >= 0 ? ::write(m_fd, &one, sizeof one) : 0;
}

void ProbeStop::reset()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t r = m_fd >= 0 ? ::read(m_fd, &count, sizeof count) : 0;
    m_stopped = false;
}

QByteArray PreloginPackets(const QByteArray& body)
{
    QByteArray out;
    for (qsizetype pos = 0; pos < body.size() || pos == 0; pos += 4000) {
        const QByteArray part = body.mid(pos, 4000);
        const bool last = pos + part.size() >= body.size();
        const int n = int(part.size()) + 8;
        out += char(kPrelogin);
        out += char(last ? 1 : 0);
        out += char(n >> 8);
        out += char(n & 0xff);
        out += QByteArray("\0\0\1\0", 4);
        out += part;
        if (last)
            break;
    }
    return out;
}

int PreloginEncryptionOffset(const QByteArray& body)
{
    for (int i = 0; i + 5 <= body.size() && uint8_t(body[i]) != 0xFF; i += 5) {
        const int offset = (uint8_t(body[i + 1]) << 8) | uint8_t(body[i + 2]);
        const int length = (uint8_t(body[i + 3]) << 8) | uint8_t(body[i + 4]);
        if (uint8_t(body[i]) == 1 && length >= 1 && offset < body.size())
            return offset;
    }
    return -1;
}

QByteArray DrainBio(BIO* b)
{
    QByteArray out;
    char buf[16384];
    int n;
    while ((n = BIO_read(b, buf, sizeof buf)) > 0)
        out.append(buf, n);
    return out;
}

QString InstancePortFromBrowser(const QByteArray& answer, const QString& instance)
{
    if (answer.size() < 3 || uint8_t(answer[0]) != 0x05)
        return {};
    const int size = uint8_t(answer[1]) | (uint8_t(answer[2]) << 8);
    const QString data = QString::fromLocal8Bit(answer.mid(3, size));
    // One record an instance, "key;value;" pairs ended by ";;".
    for (const QString& record : data.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QStringList parts = record.split(QLatin1Char(';'));
        QString name, tcp;
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            if (parts[i].compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0)
                name = parts[i + 1];
            else if (parts[i].compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0)
                tcp = parts[i + 1];
        }
        if (name.compare(instance, Qt::CaseInsensitive) == 0)
            return tcp.toUShort() > 0 ? tcp : QString();
    }
    return {};
}

QString CertificateFingerprint(const QByteArray& der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString ServerCertificate::fingerprint() const { return CertificateFingerprint(der); }

QString ServerCertificate::pem() const
{
    QString text = QStringLiteral("-----BEGIN CERTIFICATE-----\n");
    const QByteArray b64 = der.toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 64)
        text += QString::fromLatin1(b64.mid(i, 64)) + QLatin1Char('\n');
    return text + QStringLiteral("-----END CERTIFICATE-----\n");
}

QString ServerCertificate::describe() const
{
    const QString format = QStringLiteral("yyyy/MM/dd HH:mm:ss");
    return QStringLiteral("発行先: %1\n発行者: %2\n有効期間: %3 ～ %4（UTC）\nSHA-256: %5")
        .arg(subject, issuer, notBefore.toString(format), notAfter.toString(format), fingerprint());
}

ServerCertificate CertificateFromDer(const QByteArray& der)
{
    ServerCertificate c;
    X509* x = parse(der);
    if (!x)
        return c;
    c.der = der;
    c.subject = nameText(X509_get_subject_name(x));
    c.issuer = nameText(X509_get_issuer_name(x));
    c.notBefore = timeOf(X509_get0_notBefore(x));
    c.notAfter = timeOf(X509_get0_notAfter(x));
    c.names = namesOf(x);
    X509_free(x);
    return c;
}

void CheckCertificate(LinkProbe& probe, const QString& host, const QList<QByteArray>& chain)
{
    X509* leaf = parse(probe.certificate.der);
    if (!leaf)
        return;
    probe.withinValidity = X509_cmp_current_time(X509_get0_notBefore(leaf)) < 0
                           && X509_cmp_current_time(X509_get0_notAfter(leaf)) > 0;
    QString h = host.trimmed();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    const QByteArray name = h.toUtf8();
    unsigned char ip[16];
    const bool isAddress = ::inet_pton(AF_INET, name.constData(), ip) == 1 || ::inet_pton(AF_INET6, name.constData(), ip) == 1;
    probe.nameMatches = isAddress ? X509_check_ip_asc(leaf, name.constData(), 0) == 1
                                  : X509_check_host(leaf, name.constData(), size_t(name.size()), 0, nullptr) == 1;
    // The chain apart from the time: a certificate out of its validity is told as such.
    X509_STORE* store = X509_STORE_new();
    X509_STORE_set_default_paths(store);
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    for (const QByteArray& der : chain)
        if (X509* x = parse(der))
            sk_X509_push(untrusted, x);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    if (X509_STORE_CTX_init(ctx, store, leaf, untrusted) == 1) {
        X509_STORE_CTX_set_flags(ctx, X509_V_FLAG_NO_CHECK_TIME);
        probe.chainTrusted = X509_verify_cert(ctx) == 1;
    }
    X509_STORE_CTX_free(ctx);
    sk_X509_pop_free(untrusted, X509_free);
    X509_STORE_free(store);
    X509_free(leaf);
    ERR_clear_error();
}

namespace {

// Resolves host for sockets of type at service into found; false with the probe's outcome and
// the resolver's text when it cannot.
bool resolveHost(const QString& host, int type, const char* service, addrinfo*& found, LinkProbe& probe)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), service, &hints, &found);
    if (rc == 0)
        return true;
    probe.outcome = rc == EAI_SYSTEM || rc == EAI_MEMORY || rc == EAI_SERVICE ? LinkProbe::Outcome::Failed
                                                                            : LinkProbe::Outcome::HostNotFound;
    probe.systemText = QString::fromLocal8Bit(::gai_strerror(rc));
    return false;
}

// The TCP port of address's instance from the browser service on host; false with the probe's
// outcome and text when none comes.
bool instancePort(const QString& host, const ServerAddress& address, const QDeadlineTimer& deadline,
                  const ProbeStop* stop, LinkProbe& probe, QString& port)
{
    addrinfo* browser = nullptr;
    if (!resolveHost(host, SOCK_DGRAM, kBrowserPort, browser, probe))
        return false;
    Link lookup;
    lookup.deadline = deadline;
    lookup.stop = stop;
    const bool found = lookUpInstance(browser, address.instance, lookup, port);
    ::freeaddrinfo(browser);
    if (!found) {
        probe.outcome = lookup.stopped ? LinkProbe::Outcome::Stopped : LinkProbe::Outcome::InstanceUnknown;
        probe.systemText = lookup.error;
    }
    return found;
}

// Connects link to the first of the addresses that takes the connection, in turn until the
// deadline or the stop; link.fd stays -1 when none does, link.error telling why the last failed.
void connectFirst(const addrinfo* found, Link& link)
{
    for (const addrinfo* a = found; a && link.fd < 0 && !link.halted(); a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        link.fd = fd;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        int err = errno;
        if (err == EINPROGRESS) {
            if (link.wait(POLLOUT)) {
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err == 0)
                    break;
                link.error = QString::fromLocal8Bit(std::strerror(err));
            }
        } else {
            link.error = QString::fromLocal8Bit(std::strerror(err));
        }
        ::close(fd);
        link.fd = -1;
        if (link.timedOut)
            break;
    }
}

// A step on the connected link failed: the probe tells outcome and text, or that the link was
// stopped or timed out.
void setFailure(LinkProbe& probe, const Link& link, LinkProbe::Outcome outcome, const QString& text)
{
    probe.outcome = link.stopped ? LinkProbe::Outcome::Stopped : link.timedOut ? LinkProbe::Outcome::TimedOut : outcome;
    probe.systemText = text;
}

// The PRELOGIN exchange asking for encryption; false with the probe's outcome and text when it
// fails or the server does not offer encryption.
bool offersEncryption(Link& link, LinkProbe& probe)
{
    // PRELOGIN: VERSION and ENCRYPTION (on), nothing else.
    QByteArray prelogin("\x00\x00\x0B\x00\x06"
                        "\x01\x00\x11\x00\x01"
                        "\xFF",
                        11);
    prelogin += QByteArray("\x0C\x00\x00\x00\x00\x00", 6);
    prelogin += char(kEncryptOn);
    if (!link.sendPrelogin(prelogin)) {
        setFailure(probe, link, LinkProbe::Outcome::Failed, link.error);
        return false;
    }
    QByteArray answer;
    for (bool last = false; !last;) {
        QByteArray body;
        if (!link.readPacket(body, last)) {
            setFailure(probe, link, LinkProbe::Outcome::Failed, link.error);
            return false;
        }
        answer += body;
    }
    const int encryption = encryptionOf(answer);
    if (encryption < 0) {
        setFailure(probe, link, LinkProbe::Outcome::Failed, QStringLiteral("The server's PRELOGIN answer holds no encryption option"));
        return false;
    }
    if (encryption != kEncryptOn && encryption != kEncryptReq) {
        setFailure(probe, link, LinkProbe::Outcome::NoTls, QStringLiteral("The server does not offer encryption (PRELOGIN %1)").arg(encryption));
        return false;
    }
    return true;
}

// The TLS handshake inside PRELOGIN packets; the certificate is taken as it comes into the
// probe, the rest of the chain the server sent into chain, and checked afterwards. Returns
// the handshake's error, empty when it ended well.
QString takeCertificate(Link& link, const QString& host, LinkProbe& probe, QList<QByteArray>& chain)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_security_level(ctx, 0);
    SSL* ssl = SSL_new(ctx);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_connect_state(ssl);
    QHostAddress literal;
    if (!literal.setAddress(host))
        SSL_set_tlsext_host_name(ssl, host.toUtf8().constData());
    QString handshakeError;
    for (;;) {
        const int r = SSL_do_handshake(ssl);
        const QByteArray flight = DrainBio(out);
        if (!flight.isEmpty() && !link.sendPrelogin(flight)) {
            handshakeError = link.error;
            break;
        }
        if (r == 1)
            break;
        if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ) {
            handshakeError = sslErrors();
            if (handshakeError.isEmpty())
                handshakeError = QStringLiteral("The TLS handshake failed");
            break;
        }
        QByteArray body;
        bool last = false;
        if (!link.readPacket(body, last)) {
            handshakeError = link.error;
            break;
        }
        BIO_write(in, body.constData(), int(body.size()));
    }
    if (X509* leaf = SSL_get1_peer_certificate(ssl)) {
        probe.certificate = CertificateFromDer(derOf(leaf));
        X509_free(leaf);
        if (STACK_OF(X509)* sent = SSL_get_peer_cert_chain(ssl))
            for (int i = 1; i < sk_X509_num(sent); ++i)
                chain << derOf(sk_X509_value(sent, i));
    }
    // The link is closed by its owner without a TLS close: nothing more goes to the server.
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ERR_clear_error();
    return handshakeError;
}

} // namespace

LinkProbe ProbeServerLink(const ServerAddress& address, int timeoutSeconds, const ProbeStop* stop)
{
    LinkProbe probe;
    QString host = address.host;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const QDeadlineTimer deadline(qint64(qMax(1, timeoutSeconds)) * 1000);
    QString port = address.port;
    if (port.isEmpty() && !instancePort(host, address, deadline, stop, probe, port))
        return probe;
    addrinfo* found = nullptr;
    if (!resolveHost(host, SOCK_STREAM, port.toUtf8().constData(), found, probe))
        return probe;
    Link link;
    link.deadline = deadline;
    link.stop = stop;
    connectFirst(found, link);
    ::freeaddrinfo(found);
    if (link.fd < 0) {
        probe.outcome = link.stopped    ? LinkProbe::Outcome::Stopped
                        : link.timedOut ? LinkProbe::Outcome::TimedOut
                                        : LinkProbe::Outcome::Refused;
        probe.systemText = link.error;
        return probe;
    }
    if (!offersEncryption(link, probe))
        return probe;
    QList<QByteArray> chain;
    const QString handshakeError = takeCertificate(link, host, probe, chain);
    if (probe.certificate.isNull()) {
        setFailure(probe, link, LinkProbe::Outcome::Failed,
                   handshakeError.isEmpty() ? QStringLiteral("The server presented no certificate") : handshakeError);
        return probe;
    }
    probe.outcome = LinkProbe::Outcome::Presented;
    probe.systemText = handshakeError;
    CheckCertificate(probe, host, chain);
    return probe;
}

} // namespace qv::db
