#pragma once
// How a SQL Server link is protected: every link asks for TLS and checks the server's
// certificate against the system's trusted roots and the host name the user typed, except
// where the server is on a loopback address (127.0.0.0/8, ::1, localhost: its traffic never
// leaves the machine, reached without encryption demanded or certificate checked).
//
// Two choices per server change that. "Clear links allowed": a server that offers no TLS is
// reached in clear; one that offers TLS is still reached encrypted and checked. "Trusted
// certificate": the user trusted one certificate the server presented (after seeing its
// subject, issuer, validity and SHA-256 fingerprint); the link is then checked against that
// certificate alone, with the host name, in place of the system's roots. A server presenting any
// other certificate is refused.
//
// The per-server choices live in the settings key ServerLinksKey, one string value per server
// (its name as typed, lower case), holding "AllowClear" and/or "Certificate=<SHA-256 hex>"
// joined by ","; the trusted certificate itself (base64 DER) is the server's value in
// ServerCertificatesKey, taken only when its SHA-256 is the one stored with the choice. The
// session parameters "AllowClearLink" ("Yes"/"No") and "ServerCertificate" (base64 DER, empty
// for none) override the stored choice.
//
// FreeTDS takes the certificate settings only from a freetds.conf section: the program writes
// its own file (TdsConfigPath(), 0600 in the data folder, never the system's), points
// FREETDSCONF at it and names the section with "Servername="; a trusted certificate is written
// beside it (PinnedCertificatePath) and named as the section's only CA file.
#include "platform/db/driver.h"

#include <QByteArray>
#include <QString>

namespace qv::db {

inline const QString ServerLinksKey = QStringLiteral("\\Software\\Velmora\\QVS22\\ServerLinks");
inline const QString ServerCertificatesKey = QStringLiteral("\\Software\\Velmora\\QVS22\\ServerCertificates");

struct ServerLinkChoice {
    bool allowClear = false;  // a server that offers no TLS is reached in clear
    QByteArray certificate;   // the trusted certificate (DER); empty: the system's roots decide
};

// The host, port and instance of a server name as typed ("tcp:host\inst,port").
struct ServerAddress {
    QString host;
    QString instance;
    QString port;
};
ServerAddress ParseServerAddress(const QString& server, const QString& port = QString());
// Empty when the server's port (after its "," or given apart) is absent or a whole number from 1
// to 65535; else the message that refuses the log-on, naming the port as typed. A driver keeps
// only the low 16 bits of a larger number and reads the digits before any other character, so
// such a port would reach another server.
QString ServerPortError(const QString& server, const QString& port = QString());

// True for 127.0.0.0/8, ::1 (also bracketed) and "localhost".
bool IsLoopbackHost(const QString& host);

// What a link asks for and checks.
struct LinkSecurity {
    bool loopback = false;
    bool encryptionRequired = false;  // a server without TLS is refused
    bool certificateChecked = false;  // the system roots (or the trusted certificate) and the typed host name
    QByteArray pinnedCertificate;     // the one certificate the server may present (DER)
};
LinkSecurity LinkSecurityFor(const QString& server, const ServerLinkChoice& choice);

// The stored choice for a server (none stored: both off).
ServerLinkChoice LoadServerLinkChoice(const QString& server);
void SaveServerLinkChoice(const QString& server, const ServerLinkChoice& choice);
// The stored choice with the parameters' overrides.
ServerLinkChoice ServerLinkChoiceOf(const ParamList& params);

// One section of the private freetds.conf: its name (derived from its settings, so the same
// link always gets the same section) and its text. clear: the section of a link in clear
// (encryption off), made only after the server was found to offer no TLS.
struct TdsConfSection {
    QString name;
    QString text;
};
TdsConfSection TdsSectionFor(const ServerAddress& address, const LinkSecurity& security, bool clear = false);
// Adds the section to the program's freetds.conf (rewritten whole, 0600) and sets FREETDSCONF.
// Raises EDatabaseError when the file cannot be written.
void RegisterTdsSection(const TdsConfSection& section);
QString TdsConfigPath();
// The file of a trusted certificate (PEM, named by its SHA-256, beside TdsConfigPath()), and
// its writing (0600; raises EDatabaseError when it cannot be written).
QString PinnedCertificatePath(const QByteArray& der);
void WritePinnedCertificate(const QByteArray& der);

// What a link that was made is: "暗号化（TLS）、証明書を確認済み", "暗号化（TLS）、信頼した証明書
// （SHA-256 …）と一致", "暗号化なし（…）", or for loopback the local line. clear: the link went
// in clear (the server offered no TLS and clear links are allowed for it).
QString LinkStateText(const LinkSecurity& security, bool clear);

} // namespace qv::db
