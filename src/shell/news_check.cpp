/*
 * Finds out whether the news file on the web is newer than the time kept in the settings and marks
 * the menu item accordingly. CheckAtStart and MenuCommand share one path: an online test, the
 * stored time, then a HEAD request in readFileInfo whose answer arrives later through a callback.
 * The start check only sets or clears the mark; the menu command also stores the new time, removes
 * the mark and opens the page. Both leave their findings in m_internetConnected and
 * m_fileAnswered, which decide whether a later start check runs again, and both end with finished.
 */
#include "shell/news_check.h"

#include "shell/menu_bar.h"
#include "services/message_box.h"
#include "platform/dropped_errors.h"
#include "platform/registry.h"

#include <QAction>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace qv {

QString DefaultNewsFileUrl() { return QStringLiteral("https://qorvel.velmora.example/info/qvinfo.txt"); }
QString DefaultNewsPageUrl() { return QStringLiteral("https://qorvel.velmora.example/info/"); }

namespace {
QString rootString(const QString& name, const QString& def)
{
    // The key is opened for reading only, so asking for an address creates nothing in the
    // settings. A key that cannot be opened gives def, and def is also handed on to GetString.
    TqvRegistry reg;
    if (!reg.OpenKeyReadOnly(SettingsRootKey))
        return def;
    return reg.GetString(name, def);
}
} // namespace

QUrl NewsFileUrl() { return QUrl(rootString(QStringLiteral("QvInfoFileURL"), DefaultNewsFileUrl())); }
QUrl NewsPageUrl() { return QUrl(rootString(QStringLiteral("QvInfoPageURL"), DefaultNewsPageUrl())); }

QDateTime NewsDefaultTime() { return QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)); }

QDateTime StoredNewsTime()
{
    TqvRegistry reg;
    if (!reg.OpenKeyReadOnly(SettingsRootKey))
        return NewsDefaultTime();
    return reg.GetDateTime(QStringLiteral("NewQvInfoTime"), NewsDefaultTime());
}

void StoreNewsTime(const QDateTime& t)
{
    try {
        TqvRegistry reg;
        if (reg.OpenKey(SettingsRootKey, true))
            reg.WriteDateTime(QStringLiteral("NewQvInfoTime"), t);
    } catch (const std::exception& e) {
        // Only the time of the last news read; the settings store reports its own write failures.
        DropError("news.storeTime", e);
    }
}

bool HasNewNews(const QDateTime& stored, const QDateTime& lastModified)
{
    // A file time equal to the stored one is not new: after a visit that stored 10:00, a file
    // still dated 10:00 gives false and one dated 10:01 gives true. The default time gives true
    // whatever the file's time is.
    return stored == NewsDefaultTime() || stored < lastModified;
}

QString NewsOfflineStartWarning()
{
    return QStringLiteral("インターネットに繋がりませんでした。\r\n現在、インターネットに接続できない環境でご利用の場合は\r\n"
             "オプション画面 - 詳細設定 にて\r\n[Qorvel起動時にインターネット接続可能かチェックする]の\r\n"
             "チェックをOFFにしてください。");
}

QString NewsOfflineWarning() { return QStringLiteral("インターネットに接続できませんでした。"); }

QString NewsUnansweredWarning(const QUrl& file, const QString& reason)
{
    return QStringLiteral("Qorvel情報のサイトから応答がありませんでした。\r\n") + file.toDisplayString() + QStringLiteral("\r\n")
        + reason + QStringLiteral("\r\nページをブラウザで開きますが、表示されないことがあります。");
}

QString NewsPageNotOpenedWarning(const QUrl& page)
{
    return QStringLiteral("ブラウザでページを開けませんでした。\r\n") + page.toDisplayString();
}

bool SystemReportsOnline()
{
    // The system's own view where it has one (the network manager's reachability) ...
    if (QNetworkInformation::instance() || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        // Local and Site count as offline because they do not reach the internet. Unknown decides
        // nothing and falls through to the interface list below.
        switch (QNetworkInformation::instance()->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return true;
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
            return false;
        case QNetworkInformation::Reachability::Unknown:
            break;
        }
    }
    // ... else a running interface other than the loopback with an address beyond the link.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto f = i.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || (f & QNetworkInterface::IsLoopBack))
            continue;
        const QList<QNetworkAddressEntry> entries = i.addressEntries();
        for (const QNetworkAddressEntry& e : entries)
            if (e.ip().isGlobal())
                return true;
    }
    return false;
}

std::function<bool()> NewsCheck::SystemOnline;

NewsCheck::NewsCheck(QAction* menuItem, QObject* parent)
    : QObject(parent), m_item(menuItem), m_net(new QNetworkAccessManager(this))
{
    // The plain caption is kept once, so that setMark builds from it each time and repeated
    // marking does not pile up blanks.
    if (m_item)
        m_caption = m_item->text();
    warn = [](const QString& text) { ShowMessageBox(text, MB_ICONWARNING); };
    // SystemOnline is looked at when the check runs, not here, so a replacement set after
    // construction still counts.
    isOnline = [] { return SystemOnline ? SystemOnline() : SystemReportsOnline(); };
    openUrl = [this](const QUrl& url) {
        if (!QDesktopServices::openUrl(url))
            warn(NewsPageNotOpenedWarning(url));
    };
}

NewsCheck::~NewsCheck() = default;

QString NewsMarkedCaption(const QString& caption) { return MenuMarkedCaption(caption); }

void NewsCheck::setMark(bool on)
{
    m_existNew = on;
    if (!m_item)
        return;
    // The main menu bar draws image 166 in the room the marked caption leaves at its start.
    m_item->setText(on ? NewsMarkedCaption(m_caption) : m_caption);
    // -1 rather than 0 means unmarked, because TqvMenuBar::markRect turns down negative values and
    // takes 0 as an image index.
    m_item->setData(on ? 166 : -1);
    m_item->setProperty(kMenuMarkProperty, on ? 166 : -1);
}

void NewsCheck::readFileInfo(const QUrl& url, std::function<void(const QDateTime&, qint64, const QString&)> next)
{
    QNetworkRequest req(url);
    // A cached answer could carry an old Last-Modified time and hide newer news.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = m_net->head(req);
    // With this as context the callback is dropped when the NewsCheck is destroyed first, so next
    // cannot run on a dead object.
    connect(reply, &QNetworkReply::finished, this, [reply, next] {
        reply->deleteLater();
        QDateTime modified;
        qint64 size = 0;
        QString reason;
        if (reply->error() != QNetworkReply::NoError) {
            reason = reply->errorString();
        } else {
            const QVariant lm = reply->header(QNetworkRequest::LastModifiedHeader);
            const QVariant cl = reply->header(QNetworkRequest::ContentLengthHeader);
            // Both headers are needed. If one is missing, the time stays invalid, the size 0 and
            // the reason empty, which the callers treat as no answer.
            if (lm.isValid() && cl.isValid()) {
                modified = lm.toDateTime().toLocalTime();
                size = cl.toLongLong();
            }
        }
        next(modified, size, reason);
    });
}

void NewsCheck::CheckAtStart()
{
    if (m_checking)
        return;
    // The first call passes. A repeat goes ahead only if the last check or menu command found the
    // machine online and got an answer from the file, so an offline user is not warned again and
    // again.
    if (!m_firstCheck && !(m_internetConnected && m_fileAnswered))
        return;
    m_checking = true;
    m_firstCheck = false;
    m_existNew = false;
    const QUrl file = NewsFileUrl();
    m_internetConnected = isOnline();
    if (!m_internetConnected) {
        // Cleared before warn, which by default shows a message box, so the check already counts
        // as ended while the box is open.
        m_checking = false;
        warn(NewsOfflineStartWarning());
        emit finished();
        return;
    }
    const QDateTime stored = StoredNewsTime();
    // An unreachable news file only leaves the item unmarked.
    readFileInfo(file, [this, stored](const QDateTime& modified, qint64 size, const QString&) {
        if (!modified.isValid() && size == 0) {
            m_fileAnswered = false;
        } else {
            m_fileAnswered = true;
            // This also removes an older mark when the file turns out not to be newer.
            setMark(HasNewNews(stored, modified));
        }
        m_checking = false;
        emit finished();
    });
}

void NewsCheck::MenuCommand()
{
    if (m_commandRunning)
        return;
    m_commandRunning = true;
    const QUrl file = NewsFileUrl();
    m_internetConnected = isOnline();
    if (!m_internetConnected) {
        m_commandRunning = false;
        warn(NewsOfflineWarning());
        emit finished();
        return;
    }
    const QDateTime stored = StoredNewsTime();
    // The page opens whether or not the news file answered.
    readFileInfo(file, [this, stored, file](const QDateTime& modified, qint64 size, const QString& reason) {
        // One of the two values is enough to count as answered; the start check applies the same
        // test the other way round.
        m_fileAnswered = size != 0 || modified.isValid();
        if (m_fileAnswered && HasNewNews(stored, modified)) {
            // The file's own time is stored, not the time of the visit, so the next comparison
            // sets like against like.
            StoreNewsTime(modified);
            setMark(false);
        }
        m_commandRunning = false;
        // The warning comes before the page opens. An empty reason means the request itself
        // succeeded but the headers were incomplete, hence the text of its own.
        if (!m_fileAnswered)
            warn(NewsUnansweredWarning(file, reason.isEmpty() ? QStringLiteral("更新日時と長さが返されませんでした。") : reason));
        openUrl(NewsPageUrl());
        emit finished();
    });
}

} // namespace qv
