#pragma once
// Why a log-on failed, in the user's words: the driver's refusal (for a link FreeTDS could not
// make it says little more than "connection failed") is told apart by the server's log-on
// error, the driver's time-out and, for the rest, a probe of the link (server_certificate.h);
// a named instance without a port is always probed, as its failure may be the browser
// service's.
// Each class has its own message; the advice to allow a clear link comes only where the
// server offers no TLS, the offer to trust a certificate only where the certificate is not
// trusted (or is another than the one trusted). The driver's own text follows on the last lines.
#include "platform/db/link_security.h"
#include "platform/db/server_certificate.h"
#include "platform/exceptions.h"

#include <functional>

namespace qv::db {

enum class LogonFailure {
    HostNotFound,        // the server name does not resolve
    InstanceUnknown,     // the browser service gave no port for the named instance
    Refused,             // nothing listens on the port (or the host is unreachable)
    TimedOut,            // no answer within the log-on time-out
    LogonRefused,        // the server refused the login (user or password)
    NoTls,               // the server offers no encryption, and the link demanded it
    Untrusted,           // the certificate does not chain to a trusted root
    AnotherCertificate,  // the server presents another certificate than the one trusted
    NameMismatch,        // the certificate names other hosts than the one typed
    Expired,             // the certificate is outside its validity
    Other,               // none of these: the driver's text
};

// A refused log-on: its class, the message, and for the certificate classes what the server
// presented (the certificate the trust question shows).
class ELogonRefused : public EDatabaseError {
public:
    ELogonRefused(LogonFailure kind, QString message, QString sqlState, int nativeError, ServerCertificate presented = {})
        : EDatabaseError(std::move(message), std::move(sqlState), nativeError), m_kind(kind), m_presented(std::move(presented))
    {
    }
    LogonFailure kind() const noexcept { return m_kind; }
    const ServerCertificate& presented() const noexcept { return m_presented; }
    // Trusting the presented certificate would let the link be made.
    bool offersTrust() const noexcept { return m_kind == LogonFailure::Untrusted || m_kind == LogonFailure::AnotherCertificate; }

private:
    LogonFailure m_kind;
    ServerCertificate m_presented;
};

struct FailedLogon {
    QString server;          // as typed
    LinkSecurity security;   // what the link asked for
    bool tlsAsked = true;    // false for the clear attempt after the server offered no TLS
    QString sqlState;
    int nativeError = 0;
    QString driverText;
    int loginTimeout = 0;    // seconds; 0: none (the probe then waits 15 seconds a step)
};

using LinkProber = std::function<LinkProbe(const ServerAddress&, int timeoutSeconds)>;

// The refusal to raise for a failed log-on; probe reads the link when the driver's diagnostics
// do not tell (ProbeServerLink in the program, a stand-in in tests).
ELogonRefused ExplainFailedLogon(const FailedLogon& failed, const LinkProber& probe = [](const ServerAddress& a, int timeoutSeconds) {
    return ProbeServerLink(a, timeoutSeconds);
});

} // namespace qv::db
