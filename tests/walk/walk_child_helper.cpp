#include "walk_child_helper.h"

#include "walk_driver_helper.h"
#include "walk_monitor_helper.h"

#include "shell/main_window.h"
#include "shell/program.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QMdiArea>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace qvwalk {

namespace {

ChildSettings g_settings;
std::function<void()> g_body;

// Web pages and files the program hands to the desktop are noted, not opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { Monitor::instance().emitLine(QStringLiteral("note"), QStringLiteral("opens ") + url.toString()); }
};

void Begin()
{
    // Called from the application object's constructor: the walk starts once the loop runs.
    QTimer::singleShot(0, [] {
        Monitor& m = Monitor::instance();
        m.setAnswer(g_settings.escape ? Answer::Escape : Answer::Default);
        m.start(15, g_settings.record);
        m.setContext(QStringLiteral("main window"), QStringLiteral("log-on"));
        auto* catcher = new UrlCatcher;
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), catcher, "open");
        auto* poll = new QTimer;
        poll->setInterval(50);
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        QObject::connect(poll, &QTimer::timeout, [poll, started] {
            qv::TfrmMain* main = qv::TfrmMain::instance();
            const bool ready = main && (g_settings.port == 0 && g_settings.dsn.isEmpty() ? main->isVisible() : main->CurrentForm() != nullptr);
            if (!ready) {
                if (QDateTime::currentMSecsSinceEpoch() - started > 30000) {
                    poll->stop();
                    Monitor::instance().fail(QStringLiteral("the program did not log on within 30 s"));
                    QCoreApplication::exit(3);
                }
                return;
            }
            poll->stop();
            poll->deleteLater();
            // The main window maximised on a 1920 × 1080 desktop (its own first size, 1024 × 720,
            // leaves a client area of about 1010 × 410 under its bars and panels);
            // QORVEL_WALK_MAIN_SIZE ("1280x800") sets another.
            QSize size(1920, 1050);
            const QStringList wh = qEnvironmentVariable("QORVEL_WALK_MAIN_SIZE").split(QLatin1Char('x'));
            if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
                size = QSize(wh[0].toInt(), wh[1].toInt());
            main->resize(size);
            // The program's window is the active one, as on a desktop.
            main->raise();
            main->activateWindow();
            Monitor::settle();
            Monitor::instance().emitLine(QStringLiteral("note"),
                                         QStringLiteral("main window client area %1×%2")
                                             .arg(main->mdiArea()->viewport()->width())
                                             .arg(main->mdiArea()->viewport()->height()));
            g_body();
            Monitor::instance().checkAfterStep();
            if (qv::TfrmMain::instance()) {
                Walker w(true);
                w.Exit();
            }
            // The program ends with its main window; a close that was refused ends it here.
            QTimer::singleShot(10000, [] {
                Monitor::instance().fail(QStringLiteral("the program did not end after its exit command"));
                QCoreApplication::exit(4);
            });
        });
        poll->start();
    });
}

} // namespace

ChildSettings ReadChildSettings()
{
    ChildSettings s;
    s.part = qEnvironmentVariable("QORVEL_WALK_PART");
    s.port = quint16(qEnvironmentVariableIntValue("QORVEL_WALK_PORT"));
    s.dsn = qEnvironmentVariable("QORVEL_WALK_LOGON");
    s.record = qEnvironmentVariable("QORVEL_WALK_RECORD");
    s.escape = qEnvironmentVariable("QORVEL_WALK_ANSWER") == QLatin1String("escape");
    return s;
}

int RunProgramAndWalk(char* argv0, const ChildSettings& s, const std::function<void()>& body)
{
    g_settings = s;
    g_body = body;
    qAddPreRoutine(Begin);
    QByteArray logon;
    if (!s.dsn.isEmpty())
        logon = s.dsn.toLocal8Bit();
    else if (s.port != 0)
        logon = QStringLiteral("/U=sa/pass@127.0.0.1,%1").arg(s.port).toLocal8Bit();
    char* argv[3] = {argv0, logon.isEmpty() ? nullptr : logon.data(), nullptr};
    const int rc = qv::runProgram(logon.isEmpty() ? 1 : 2, argv);
    Monitor::instance().setContext(QStringLiteral("main window"), QStringLiteral("end"));
    Monitor::instance().checkAfterStep();
    Monitor::instance().emitChecks();
    Monitor::instance().emitLine(QStringLiteral("end"), QString::number(rc));
    return rc;
}

} // namespace qvwalk

#include "walk_child_helper.moc"
