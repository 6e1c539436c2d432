#pragma once
// A TLS front for the test server on 127.0.0.1, as SQL Server offers TLS to TDS 7.x clients:
// it passes the client's PRELOGIN to the server, answers that encryption is on, runs the TLS
// handshake inside PRELOGIN packets with a self-signed certificate made at start (for the
// names given), then decrypts the client's stream into the server and encrypts the server's
// replies. A client that asks for no encryption is relayed in clear; one that says "encryption
// off" gets TLS for its LOGIN7 message only, as SQL Server gives it. It keeps every byte the
// clients sent, as on the wire and as the server received them, so a test can check that no
// password crossed the wire readable. Each client is served on its own thread; the relay
// stops with the object.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace qvtest {

class TlsRelay {
public:
    // The certificate: self-signed, for the names given (an IPv4 address in full dotted form is
    // an IP name, anything else a DNS name), valid from validFromSeconds to validToSeconds
    // around now.
    TlsRelay(quint16 upstreamPort, const QStringList& certificateNames, int validFromSeconds = -3600,
             int validToSeconds = 86400);
    ~TlsRelay();
    TlsRelay(const TlsRelay&) = delete;
    TlsRelay& operator=(const TlsRelay&) = delete;

    bool ok() const { return m_port != 0; }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }

    // From now on the relay presents a new certificate (new key) for the same names, as a
    // machine in the middle would.
    void presentAnotherCertificate();
    QByteArray certificateDer() const; // the certificate presented now
    // Bytes clients sent after their handshake was done (in clear links: after the PRELOGIN).
    qint64 bytesAfterHandshake() const { return m_afterHandshake.load(); }

    int handshakesDone() const { return m_done.load(); }
    int handshakesBroken() const { return m_broken.load(); } // the client broke off the handshake
    int clearLinks() const { return m_clear.load(); }        // clients that asked for no TLS
    QByteArray clientWire() const;   // every byte the clients sent
    QByteArray clientPlain() const;  // what the server received from them

private:
    void acceptLoop();
    void serve(int client);
    void keep(const QByteArray& wire, const QByteArray& plain);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    quint16 m_upstream = 0;
    quint16 m_port = 0;
    QString m_error;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_accept;
    mutable std::mutex m_lock;
    std::list<std::thread> m_clients;
    std::list<int> m_fds;
    QByteArray m_wire, m_plain;
    std::atomic<int> m_done{0}, m_broken{0}, m_clear{0};
    std::atomic<qint64> m_afterHandshake{0};
    QStringList m_names;
    int m_validFrom = 0, m_validTo = 0;
    bool makeCertificate();
    std::atomic<bool> m_stopping{false};
};

// The forms a password takes in a LOGIN7 packet: UTF-16LE, and the TDS scrambling of it
// (each byte's nibbles swapped, then XOR 0xA5).
QByteArray loginPasswordBytes(const QString& password);
QByteArray scrambledLoginPassword(const QString& password);

} // namespace qvtest
