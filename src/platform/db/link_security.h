#pragma once
// How a SQL Server link is protected: every link asks for TLS and checks the server's
// certificate against the system's trusted roots and the host name the user typed, except
// where the user chose otherwise for that server (clear links allowed, the server's own
// certificate trusted) or the server is on a loopback address (127.0.0.0/8, ::1, localhost:
// its traffic never leaves the machine, reached without encryption demanded or certificate
// checked).
//
// The per-server choices live in the settings key ServerLinksKey, one string value per server
// (its name as typed, lower case), holding "AllowClear" and/or "TrustCertificate" joined by
// ",". The session parameters "AllowClearLink" and "TrustServerCertificate" ("Yes"/"No")
// override the stored choice.
//
// FreeTDS takes the certificate settings only from a freetds.conf section: the program writes
// its own file (TdsConfigPath(), 0600 in the data folder, never the system's), points
// FREETDSCONF at it and names the section with "Servername=".
#include "platform/db/driver.h"

#include <QString>

namespace qv::db {

inline const QString ServerLinksKey = QStringLiteral("\\Software\\Velmora\\QVS22\\ServerLinks");

struct ServerLinkChoice {
    bool allowClear = false;        // a server that offers no TLS is reached in clear
    bool trustCertificate = false;  // the server's certificate is taken without a check
};

// The host, port and instance of a server name as typed ("tcp:host\inst,port").
struct ServerAddress {
    QString host;
    QString instance;
    QString port;
};
ServerAddress ParseServerAddress(const QString& server, const QString& port = QString());

// True for 127.0.0.0/8, ::1 (also bracketed) and "localhost".
bool IsLoopbackHost(const QString& host);

// What a link asks for and checks.
struct LinkSecurity {
    bool loopback = false;
    bool encryptionRequired = false;  // a server without TLS is refused
    bool certificateChecked = false;  // system roots and the typed host name
};
LinkSecurity LinkSecurityFor(const QString& server, const ServerLinkChoice& choice);

// The stored choice for a server (none stored: both off).
ServerLinkChoice LoadServerLinkChoice(const QString& server);
void SaveServerLinkChoice(const QString& server, const ServerLinkChoice& choice);
// The stored choice with the parameters' overrides.
ServerLinkChoice ServerLinkChoiceOf(const ParamList& params);

// One section of the private freetds.conf: its name (derived from its settings, so the same
// link always gets the same section) and its text.
struct TdsConfSection {
    QString name;
    QString text;
};
TdsConfSection TdsSectionFor(const ServerAddress& address, const LinkSecurity& security);
// Adds the section to the program's freetds.conf (rewritten whole, 0600) and sets FREETDSCONF.
// Raises EDatabaseError when the file cannot be written.
void RegisterTdsSection(const TdsConfSection& section);
QString TdsConfigPath();

// The status text of a link: "暗号化（証明書を確認）", "暗号化（証明書は確認せず信頼）", …
QString LinkSecurityText(const LinkSecurity& security);
// The advice added to a refused log-on of a link that demanded TLS or a certificate check:
// names the log-on dialog's choices to change. Empty for loopback links.
QString LinkRefusalAdvice(const LinkSecurity& security);

} // namespace qv::db
