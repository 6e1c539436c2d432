#include "support/test_certificate.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace qvtest {

namespace {

template <typename T, typename Encode>
QByteArray derOf(T* object, Encode encode)
{
    unsigned char* p = nullptr;
    const int n = encode(object, &p);
    const QByteArray der(reinterpret_cast<const char*>(p), n > 0 ? n : 0);
    OPENSSL_free(p);
    return der;
}

} // namespace

TestCertificate MakeTestCertificate(const QStringList& names, int validFromSeconds, int validToSeconds)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert), validFromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), validToSeconds);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    const QByteArray cn = names.value(0).toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    QStringList alt;
    for (const QString& n : names) {
        unsigned char ip[4];
        alt << (::inet_pton(AF_INET, n.toLatin1().constData(), ip) == 1 ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + n;
    }
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, alt.join(QLatin1Char(',')).toUtf8().constData())) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    TestCertificate made;
    made.der = derOf(cert, i2d_X509);
    made.key = derOf(key, i2d_PrivateKey);
    X509_free(cert);
    EVP_PKEY_free(key);
    return made;
}

QByteArray SelfSignedCertificate(const QStringList& names, int validFromSeconds, int validToSeconds)
{
    return MakeTestCertificate(names, validFromSeconds, validToSeconds).der;
}

} // namespace qvtest
