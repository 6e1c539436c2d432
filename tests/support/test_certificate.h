#pragma once
// Certificates made for a test: a key and a self-signed X.509 certificate (DER) for the names
// given (an IPv4 address in full dotted form is an IP name, anything else a DNS name), valid
// from validFromSeconds to validToSeconds around now. Each call makes a new key.
#include <QByteArray>
#include <QStringList>

namespace qvtest {

struct TestCertificate {
    QByteArray der; // the certificate
    QByteArray key; // its private key (DER), for a server that presents it
};

TestCertificate MakeTestCertificate(const QStringList& names, int validFromSeconds = -3600, int validToSeconds = 86400);
QByteArray SelfSignedCertificate(const QStringList& names, int validFromSeconds = -3600, int validToSeconds = 86400);

} // namespace qvtest
