#pragma once
// Certificates made for a test: a key and a self-signed X.509 certificate (DER) for the names
// given (an IPv4 address in full dotted form is an IP name, anything else a DNS name), valid
// from validFromSeconds to validToSeconds around now.
#include <QByteArray>
#include <QStringList>

namespace qvtest {

QByteArray SelfSignedCertificate(const QStringList& names, int validFromSeconds = -3600, int validToSeconds = 86400);

} // namespace qvtest
