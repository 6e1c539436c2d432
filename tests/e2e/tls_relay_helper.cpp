/*
 * Ends TLS between a TDS client and a plain server on loopback, keeping a record of what the
 * client sent. The constructor makes the certificate, opens the listener and starts an accept
 * thread, which gives each client a thread running serve(). There the PRELOGIN exchange decides
 * between a clear link, TLS for the log-on and TLS throughout, and a poll loop then carries bytes
 * both ways. Threads share the TLS context, the records and the descriptor list under m_lock,
 * while the counters are atomics. The destructor stops the accept thread before it ends the client
 * threads.
 */
#include "tls_relay_helper.h"
#include "platform/db/server_certificate.h"
#include "support/test_certificate.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvtest {

namespace {

sockaddr_in tlsLoopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// send() may take only part of the buffer, hence the loop. MSG_NOSIGNAL makes a peer that has gone
// away a false return instead of a SIGPIPE that would end the test process.
bool tlsSendAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool tlsReadExact(int fd, char* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// One TDS packet: header and body. Empty on end of stream.
QByteArray tlsReadPacket(int fd)
{
    char header[8];
    if (!tlsReadExact(fd, header, 8))
        return {};
    // The length is big-endian and counts the header itself: bytes 0x01 0x2C give 300, so 292
    // bytes of body follow.
    const int length = (uint8_t(header[2]) << 8) | uint8_t(header[3]);
    // A length below 8 would make the body size negative, and huge once cast to size_t.
    if (length < 8)
        return {};
    QByteArray packet(header, 8);
    packet.resize(length);
    if (length > 8 && !tlsReadExact(fd, packet.data() + 8, size_t(length - 8)))
        return {};
    return packet;
}

// A whole message (packets up to the one with the end-of-message bit), as on the wire.
QByteArray tlsReadMessage(int fd)
{
    QByteArray message;
    for (;;) {
        const QByteArray p = tlsReadPacket(fd);
        // Packets gathered so far are dropped, so callers get a whole message or nothing.
        if (p.isEmpty())
            return {};
        message += p;
        if (uint8_t(p[1]) & 0x01)
            return message;
    }
}

// The PRELOGIN ENCRYPTION option's byte in a message (header included); -1 when absent.
int tlsEncryptionOffset(const QByteArray& message)
{
    // The lookup works on the payload, so the header is cut off first and its 8 bytes are added
    // back: payload offset 26 becomes 34 in the message.
    const int at = message.size() > 8 ? qv::db::PreloginEncryptionOffset(message.mid(8)) : -1;
    return at < 0 ? -1 : 8 + at;
}

void tlsCloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

struct TlsRelay::Impl {
    SSL_CTX* ctx = nullptr;
    QByteArray der;
    ~Impl()
    {
        if (ctx)
            SSL_CTX_free(ctx);
    }
};

// The new context is built completely before the lock is taken, so a failure leaves the previous
// context and DER in place.
bool TlsRelay::makeCertificate()
{
    const TestCertificate made = MakeTestCertificate(m_names, m_validFrom, m_validTo);
    // The d2i functions advance the pointer they are given, so they get local ones.
    const auto* c = reinterpret_cast<const unsigned char*>(made.der.constData());
    X509* cert = d2i_X509(nullptr, &c, long(made.der.size()));
    const auto* k = reinterpret_cast<const unsigned char*>(made.key.constData());
    EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &k, long(made.key.size()));
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // TDS 7.x servers speak TLS 1.2 inside PRELOGIN; no session tickets after the handshake.
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    const bool certOk = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    // The context took its own references, so these are released on success and failure alike;
    // both calls accept null.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!certOk) {
        SSL_CTX_free(ctx);
        return false;
    }
    std::lock_guard<std::mutex> g(m_lock);
    if (m_impl->ctx)
        SSL_CTX_free(m_impl->ctx);
    m_impl->ctx = ctx;
    m_impl->der = made.der;
    return true;
}

// Links that already have their SSL object keep the old context through its reference; only a
// later SSL_new picks up the new one.
void TlsRelay::presentAnotherCertificate() { makeCertificate(); }

QByteArray TlsRelay::certificateDer() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_impl->der;
}

// Any failure returns with m_port still 0 and no accept thread, which is what ok() reports.
TlsRelay::TlsRelay(quint16 upstreamPort, const QStringList& certificateNames, int validFromSeconds, int validToSeconds)
    : m_impl(std::make_unique<Impl>()), m_upstream(upstreamPort), m_names(certificateNames), m_validFrom(validFromSeconds),
      m_validTo(validToSeconds)
{
    if (!makeCertificate()) {
        m_error = QStringLiteral("the certificate could not be made");
        return;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port; getsockname reads it back below.
    sockaddr_in a = tlsLoopback(0);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 8) != 0
        || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("the relay could not listen");
        tlsCloseFd(m_listen);
        return;
    }
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_accept = std::thread([this] { acceptLoop(); });
}

// The accept thread is joined first so that m_clients and m_fds stop growing. Shutting the sockets
// down then wakes client threads blocked in recv or poll. Descriptors are closed only after the
// joins, since a number closed earlier could be reused while a thread still works with it.
TlsRelay::~TlsRelay()
{
    m_stopping = true;
    if (m_accept.joinable()) {
        const char c = 'x';
        [[maybe_unused]] const ssize_t w = ::write(m_wake[1], &c, 1);
        m_accept.join();
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : m_clients)
        t.join();
    for (int fd : m_fds)
        ::close(fd);
    tlsCloseFd(m_listen);
    tlsCloseFd(m_wake[0]);
    tlsCloseFd(m_wake[1]);
}

QByteArray TlsRelay::clientWire() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_wire;
}

QByteArray TlsRelay::clientPlain() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_plain;
}

void TlsRelay::keep(const QByteArray& wire, const QByteArray& plain)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_wire += wire;
    m_plain += plain;
}

void TlsRelay::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Nobody reads the byte from the pipe; its being readable is the signal.
        if (fds[1].revents || m_stopping)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> g(m_lock);
        m_fds.push_back(client);
        m_clients.emplace_back([this, client] { serve(client); });
    }
}

// Exits shut the sockets down but leave closing to the destructor, which owns what is in m_fds. A
// server socket that failed to connect never got there, so it is closed here.
void TlsRelay::serve(int client)
{
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = tlsLoopback(m_upstream);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        tlsCloseFd(server);
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_fds.push_back(server);
    }
    const QByteArray prelogin = tlsReadMessage(client);
    keep(prelogin, prelogin);
    const int clientOffset = tlsEncryptionOffset(prelogin);
    // Option byte 0 means TLS for the log-on, 2 or no option a clear link, anything else TLS
    // throughout. Testing for a missing option first keeps -1 from being used as an index.
    const bool clear = clientOffset < 0 || uint8_t(prelogin[clientOffset]) == 2; // ENCRYPT_NOT_SUP
    // A client that says ENCRYPT_OFF gets what SQL Server gives it: TLS for the LOGIN7 message,
    // the clear link after it.
    const bool loginOnly = !clear && uint8_t(prelogin[clientOffset]) == 0;
    QByteArray login;
    QByteArray reply;
    if (prelogin.isEmpty() || !tlsSendAll(server, prelogin.constData(), size_t(prelogin.size()))
        || (reply = tlsReadMessage(server)).isEmpty()) {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        return;
    }
    const int replyOffset = tlsEncryptionOffset(reply);
    // The relay answers for itself here, because the link to the server stays clear whatever the
    // client is told.
    if (!clear && replyOffset >= 0)
        reply[replyOffset] = char(loginOnly ? 0 : 1); // ENCRYPT_OFF: the log-on only; ENCRYPT_ON: the whole link
    tlsSendAll(client, reply.constData(), size_t(reply.size()));

    SSL* ssl = nullptr;
    BIO* in = nullptr;
    BIO* out = nullptr;
    if (clear) {
        ++m_clear;
    } else {
        {
            std::lock_guard<std::mutex> g(m_lock);
            ssl = SSL_new(m_impl->ctx); // holds its own reference to the context
        }
        in = BIO_new(BIO_s_mem());
        out = BIO_new(BIO_s_mem());
        // OpenSSL works on memory only and this function moves the bytes to and from the socket.
        // The SSL object now owns both BIOs, so SSL_free releases them too.
        SSL_set_bio(ssl, in, out);
        SSL_set_accept_state(ssl);
        bool done = false;
        for (;;) {
            const int r = SSL_do_handshake(ssl);
            // Output is sent before the result is examined: the call that returns 1 may also have
            // produced the last flight, and a failing one an alert.
            const QByteArray flight = qv::db::PreloginPackets(qv::db::DrainBio(out));
            if (flight.size() > 8 && !tlsSendAll(client, flight.constData(), size_t(flight.size())))
                break;
            if (r == 1) {
                done = true;
                break;
            }
            if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ)
                break;
            const QByteArray packet = tlsReadPacket(client);
            if (packet.isEmpty())
                break;
            keep(packet, QByteArray());
            // Handshake data travels inside TDS packets, so the 8-byte header is removed. If a TLS
            // record is still incomplete, the next turn asks for another packet.
            BIO_write(in, packet.constData() + 8, int(packet.size() - 8));
        }
        if (!done) {
            ++m_broken;
            SSL_free(ssl);
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(server, SHUT_RDWR);
            return;
        }
        ++m_done;
    }
    char buf[32768];
    for (;;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            QByteArray plain;
            if (!ssl) {
                plain = QByteArray(buf, n);
            } else {
                // After the handshake TLS records come without TDS headers, so they go in as
                // received.
                BIO_write(in, buf, int(n));
                int got;
                char pbuf[32768];
                // Read until nothing is left: poll watches only the socket and would not report
                // data still held by OpenSSL. A partial record yields no plain bytes and waits for
                // the next recv.
                while ((got = SSL_read(ssl, pbuf, sizeof pbuf)) > 0)
                    plain.append(pbuf, got);
            }
            m_afterHandshake += n;
            keep(QByteArray(buf, n), plain);
            if (!plain.isEmpty() && !tlsSendAll(server, plain.constData(), size_t(plain.size())))
                break;
            if (ssl && loginOnly) {
                // The scan restarts from the first packet each time. With a 300-byte packet
                // arriving as 200 and then 100 bytes, the first pass stops because 300 exceeds
                // 200, and the second sees the end-of-message bit.
                login += plain;
                // The end of the LOGIN7 message ends the encryption.
                for (qsizetype at = 0; at + 8 <= login.size();) {
                    const int length = (uint8_t(login[at + 2]) << 8) | uint8_t(login[at + 3]);
                    if (length < 8 || at + length > login.size())
                        break;
                    if (uint8_t(login[at + 1]) & 0x01) {
                        SSL_free(ssl);
                        // A null ssl switches both directions to the clear path, and keeps the
                        // freed BIOs from being used.
                        ssl = nullptr;
                        break;
                    }
                    at += length;
                }
            }
        }
        if (fds[1].revents) {
            const ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            QByteArray wire(buf, n);
            if (ssl) {
                // The encrypted records land in the memory BIO, and draining it gives the bytes to
                // send.
                SSL_write(ssl, buf, int(n));
                wire = qv::db::DrainBio(out);
            }
            if (!tlsSendAll(client, wire.constData(), size_t(wire.size())))
                break;
        }
    }
    if (ssl)
        SSL_free(ssl);
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
}

QByteArray loginPasswordBytes(const QString& password)
{
    // Two bytes for each UTF-16 unit in the machine's own order, without a terminator; this is
    // UTF-16LE on a little-endian host.
    return QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
}

QByteArray scrambledLoginPassword(const QString& password)
{
    QByteArray b = loginPasswordBytes(password);
    for (char& c : b) {
        const uint8_t v = uint8_t(c);
        // For "a", 0x61 becomes 0x16 and then 0xB3, and its zero high byte becomes 0xA5.
        c = char(uint8_t(((v << 4) | (v >> 4)) & 0xFF) ^ 0xA5);
    }
    return b;
}

} // namespace qvtest
