/*
 * Explains a failed log-on as an ELogonRefused, which is returned for the caller to throw or show.
 * What the driver reported is judged first; only if that settles nothing is the server contacted
 * again through the probe, whose outcome picks the message. Each result is built by one local
 * helper, which appends the driver's text and keeps its state and error number.
 */
#include "platform/db/logon_failure.h"
#include "platform/db/driver.h"

namespace qv::db {

namespace {

const QString ClearAdvice = QStringLiteral(
    "このサーバーに平文で接続してよい場合は、ログオン画面の「暗号化しない接続を許可する」をオンにしてください"
    "（パスワードと SQL が暗号化されずに送られます）。");
const QString TrustAdvice = QStringLiteral(
    "この証明書が本当にこのサーバーのものであること（SHA-256 をサーバーの管理者に確かめるなど）を確認したうえで、"
    "この証明書を信頼できます。信頼すると、このサーバーにはこの証明書を提示したときだけ接続します。");

// One sign is enough: SQLSTATE 28000, SQL Server's error 18456, or the English wording in the
// driver text when neither code came through.
bool isLogonRefusal(const FailedLogon& f)
{
    return f.sqlState == QLatin1String("28000") || f.nativeError == 18456
           || f.driverText.contains(QLatin1String("Login failed"), Qt::CaseInsensitive);
}

} // namespace

ELogonRefused ExplainFailedLogon(const FailedLogon& f, const LinkProber& probe)
{
    const ServerAddress address = ParseServerAddress(f.server);
    // The server as the messages name it: "db1" becomes "db1,1433" with the default port, while
    // "db1\inst" without a port stays as typed.
    const QString where = address.port.isEmpty() ? f.server.trimmed() : address.host + QLatin1Char(',') + address.port;
    // The certificate is passed on only by the four branches that object to it; elsewhere it stays
    // empty.
    auto refusal = [&](LogonFailure kind, const QString& text, const ServerCertificate& presented = {}) {
        return ELogonRefused(kind, text + QLatin1Char('\n') + f.driverText, f.sqlState, f.nativeError, presented);
    };
    // Comes before the probe because a server that refused the log-on was evidently reached, so
    // testing the link would explain nothing.
    if (isLogonRefusal(f))
        return refusal(LogonFailure::LogonRefused,
                       QStringLiteral("サーバーがログオンを拒否しました。ユーザー名とパスワード（またはデータベース）を確かめてください。"));
    // A named instance's port comes from the browser service: the driver's time-out may be its
    // silence, which the probe tells apart.
    if (IsTimeoutState(f.sqlState) && !address.port.isEmpty())
        return refusal(LogonFailure::TimedOut,
                       QStringLiteral("サーバー %1 からログオンの待ち時間内に応答がありません。サーバー名、ポート番号、"
                                      "ファイアウォールの設定を確かめてください。").arg(where));

    // A zero or negative time-out is replaced by 15; a set one, such as 5, also limits the probe.
    const LinkProbe p = probe(address, f.loginTimeout > 0 ? f.loginTimeout : 15);
    // Without TLS asked for, or on loopback, missing TLS or a bad certificate cannot be the cause,
    // so those outcomes fall to the general message.
    const bool tls = f.tlsAsked && !f.security.loopback;
    switch (p.outcome) {
    case LinkProbe::Outcome::HostNotFound:
        return refusal(LogonFailure::HostNotFound,
                       QStringLiteral("サーバー名「%1」が見つかりません（%2）。サーバー名を確かめてください。").arg(address.host, p.systemText));
    case LinkProbe::Outcome::InstanceUnknown:
        return refusal(LogonFailure::InstanceUnknown,
                       QStringLiteral("サーバー %1 の SQL Server Browser（UDP 1434）から、インスタンス「%2」のポート番号を"
                                      "得られませんでした（%3）。インスタンス名を確かめてください。正しい場合は、サーバーで "
                                      "SQL Server Browser が動いていて UDP 1434 が通ること、インスタンスが TCP/IP で"
                                      "待ち受けていることを確かめるか、「%1,ポート番号」の形でポート番号を指定してください。")
                           .arg(address.host, address.instance, p.systemText));
    case LinkProbe::Outcome::Refused:
        return refusal(LogonFailure::Refused,
                       QStringLiteral("サーバー %1 に接続できません（%2）。サーバー名とポート番号、SQL Server が動いていることを"
                                      "確かめてください。").arg(where, p.systemText));
    case LinkProbe::Outcome::TimedOut:
        return refusal(LogonFailure::TimedOut,
                       QStringLiteral("サーバー %1 から応答がありません（タイムアウト）。サーバー名、ポート番号、"
                                      "ファイアウォールの設定を確かめてください。").arg(where));
    // The advice to allow clear links is added only while encryption is required; a user who has
    // already allowed them is not told to do so again.
    case LinkProbe::Outcome::NoTls:
        if (!tls)
            break;
        return refusal(LogonFailure::NoTls,
                       QStringLiteral("サーバー %1 は暗号化（TLS）に対応していないため、接続しませんでした。").arg(where)
                           + (f.security.encryptionRequired ? QLatin1Char('\n') + ClearAdvice : QString()));
    case LinkProbe::Outcome::Presented: {
        if (!tls)
            break;
        const ServerCertificate& c = p.certificate;
        // The order matters: name and validity come before trust, and these two messages carry no
        // advice to trust the certificate. Trusting it would not help a wrong name, since the host
        // name is checked for a trusted certificate too.
        if (!p.nameMatches)
            return refusal(LogonFailure::NameMismatch,
                           QStringLiteral("サーバーの証明書は別のホストのものです。証明書の名前: %1（入力したサーバー名「%2」は"
                                          "含まれていません）。証明書に書かれた名前でサーバーを指定してください。\n%3")
                               .arg(c.names.join(QStringLiteral(", ")), address.host, c.describe()),
                           c);
        if (!p.withinValidity)
            return refusal(LogonFailure::Expired,
                           QStringLiteral("サーバーの証明書は有効期間外です。サーバーの管理者に証明書の更新を依頼してください。\n%1")
                               .arg(c.describe()),
                           c);
        // Compared byte for byte, whatever the chain says: a renewed certificate from a recognised
        // authority is still reported as another one.
        if (!f.security.pinnedCertificate.isEmpty() && c.der != f.security.pinnedCertificate)
            return refusal(LogonFailure::AnotherCertificate,
                           QStringLiteral("サーバーが提示した証明書は、このサーバーについて信頼した証明書と異なるため、"
                                          "接続を中止しました（ユーザー名とパスワードは送っていません）。"
                                          "第三者が接続に割り込んでいるおそれがあります。\n"
                                          "信頼した証明書の SHA-256: %1\n提示された証明書の SHA-256: %2\n\n"
                                          "提示された証明書:\n%3\n%4")
                               .arg(CertificateFingerprint(f.security.pinnedCertificate), c.fingerprint(), c.describe(), TrustAdvice),
                           c);
        // The chain counts only when no certificate was trusted for this server; a matching
        // trusted one may be self-signed.
        if (f.security.pinnedCertificate.isEmpty() && !p.chainTrusted)
            return refusal(LogonFailure::Untrusted,
                           QStringLiteral("サーバーの証明書は信頼されたルート証明機関のものではないため、確認できませんでした"
                                          "（ユーザー名とパスワードは送っていません）。\n%1\n%2")
                               .arg(c.describe(), TrustAdvice),
                           c);
        // Nothing is wrong with the certificate, so the cause lies elsewhere and the general
        // message is used.
        break;
    }
    case LinkProbe::Outcome::Stopped:
        break;
    case LinkProbe::Outcome::Failed:
        // Without a system text there is no detail to quote, and the general message below serves.
        if (!p.systemText.isEmpty())
            return refusal(LogonFailure::Other,
                           QStringLiteral("サーバー %1 に接続できませんでした（%2）。").arg(where, p.systemText));
        break;
    }
    // Reached by each break above; the driver's text, appended by the helper, is then the only
    // detail the user gets.
    return refusal(LogonFailure::Other, QStringLiteral("サーバー %1 に接続できませんでした。").arg(where));
}

} // namespace qv::db
