#pragma once
// The certificate a SQL Server presents, read the way a TDS 7.x client meets it: a PRELOGIN
// asking for encryption, then the TLS handshake carried inside PRELOGIN packets (OpenSSL over
// memory buffers). The probe stops as soon as the handshake is over: it sends no LOGIN7 and no
// byte after the handshake, so nothing of the user's reaches a server it has not yet trusted.
//
// The probe also tells why a link cannot be made when the driver only says it failed: the name
// does not resolve, the browser service does not give a named instance's port, the port refuses
// or stays silent, the server offers no TLS, or the certificate is not trusted, names another
// host or is outside its validity. Its checks are the ones FreeTDS makes afterwards: the
// system's trusted roots (or the one certificate the user trusted for the server) and the host
// name as typed.
//
// The PRELOGIN framing and the memory-buffer drain at the end are the ones the probe uses, for
// any code that speaks the same handshake.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <openssl/types.h>

namespace qv::db {

struct ServerAddress;

// One X.509 certificate (DER) and what the trust question shows of it.
struct ServerCertificate {
    QByteArray der;
    QString subject;       // one line, "CN=db.example.com, O=…"
    QString issuer;
    QDateTime notBefore;   // UTC
    QDateTime notAfter;
    QStringList names;     // the host names and addresses it is for (subject alternative names, else its CN)

    bool isNull() const { return der.isEmpty(); }
    // SHA-256 of the DER, upper-case hex pairs joined by ":" (what the trust question shows).
    QString fingerprint() const;
    QString pem() const;
    // The lines of the trust question: subject, issuer, validity, SHA-256.
    QString describe() const;
};

// The certificate of DER bytes; a null one when they are not a certificate.
ServerCertificate CertificateFromDer(const QByteArray& der);
// The SHA-256 fingerprint of DER bytes in the form ServerCertificate::fingerprint gives.
QString CertificateFingerprint(const QByteArray& der);

// Stops a probe from another thread: its waits end at once, it closes its socket and sends
// nothing more.
class ProbeStop {
public:
    ProbeStop();
    ~ProbeStop();
    ProbeStop(const ProbeStop&) = delete;
    ProbeStop& operator=(const ProbeStop&) = delete;
    void stop();      // any thread
    void reset();     // before a new probe
    bool stopped() const { return m_stopped.load(); }
    int fd() const { return m_fd; } // readable once stopped

private:
    int m_fd = -1;
    std::atomic<bool> m_stopped{false};
};

struct LinkProbe {
    enum class Outcome {
        HostNotFound,  // the name does not resolve
        InstanceUnknown, // the browser service (UDP 1434) gave no TCP port for the named instance
        Refused,       // no listener on the port
        TimedOut,      // no answer within the time allowed
        NoTls,         // the server answered PRELOGIN without offering encryption
        Presented,     // the handshake was done: certificate holds what the server presented
        Failed,        // anything else (not a TDS server, handshake broken …): systemText says what
        Stopped,       // ended by its ProbeStop
    };
    Outcome outcome = Outcome::Failed;
    QString systemText;              // the system's or the TLS library's own words
    ServerCertificate certificate;   // Presented
    bool chainTrusted = false;       // chains to the system's trusted roots
    bool nameMatches = false;        // names the host as typed
    bool withinValidity = false;     // now is within its validity
};

// Connects to address and reads what the server presents; waits at most timeoutSeconds for
// each step. A named instance without a port is first looked up with the server's browser
// service. stop, when given, ends the probe from another thread.
LinkProbe ProbeServerLink(const ServerAddress& address, int timeoutSeconds, const ProbeStop* stop = nullptr);

// The TCP port the browser service's answer (SVR_RESP: 0x05, length, "ServerName;…;;") gives
// for instance (case-insensitive); empty when the answer does not list it with a TCP port.
QString InstancePortFromBrowser(const QByteArray& answer, const QString& instance);

// body as TDS PRELOGIN packets (type 0x12), split at 4,000 bytes, the last one marked.
QByteArray PreloginPackets(const QByteArray& body);
// Where in a PRELOGIN message's body the ENCRYPTION option's value stands; -1 when absent.
int PreloginEncryptionOffset(const QByteArray& body);
// Everything waiting in a memory BIO (what a TLS engine over memory buffers has to send).
QByteArray DrainBio(BIO* b);

// Checks a certificate the way ProbeServerLink does (for tests of the checks themselves).
// chain: further certificates the server sent (DER), leaf first excluded.
void CheckCertificate(LinkProbe& probe, const QString& host, const QList<QByteArray>& chain = {});

} // namespace qv::db
