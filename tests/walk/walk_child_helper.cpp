#include "walk_child_helper.h"

#include "walk_driver_helper.h"
#include "walk_monitor_helper.h"

#include "services/escape_watch.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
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

// The program ends with its main window: the event loop returns once the main window closed.
// A close that was refused is a failure at once; a program whose main window is gone but whose
// loop goes on (a window left that keeps it running) fails when the cap is reached, naming the
// windows still shown.
void WaitForTheEnd()
{
    if (qv::TfrmMain* main = qv::TfrmMain::instance(); main && main->isVisible()) {
        Monitor::instance().fail(QStringLiteral("the program did not end after its exit command: the main window stayed open"));
        QCoreApplication::exit(4);
        return;
    }
    auto* poll = new QTimer;
    poll->setInterval(50);
    auto* ending = new QElapsedTimer;
    ending->start();
    QObject::connect(poll, &QTimer::timeout, [poll, ending] {
        if (!ending->hasExpired(qvtest::kHangCapMs))
            return;
        poll->stop();
        QStringList shown;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible())
                shown << QString::fromLatin1(t->metaObject()->className()) + QStringLiteral(" \"") + t->windowTitle() + QLatin1Char('"');
        Monitor::instance().fail(QStringLiteral("the program did not end within %1 s of its exit command; windows shown: %2")
                                     .arg(qvtest::kHangCapMs / 1000)
                                     .arg(shown.isEmpty() ? QStringLiteral("none") : shown.join(QStringLiteral(", "))));
        QCoreApplication::exit(4);
    });
    poll->start();
}

void Begin()
{
    // Called from the application object's constructor: the walk starts once the loop runs.
    QTimer::singleShot(0, [] {
        Monitor& m = Monitor::instance();
        m.setAnswer(g_settings.escape ? Answer::Escape : Answer::Default);
        m.start(120, g_settings.record);
        m.setContext(QStringLiteral("main window"), QStringLiteral("log-on"));
        auto* catcher = new UrlCatcher;
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), catcher, "open");
        // The log-on is waited for by its state (the main window shown, or its connection
        // window); the cap only catches a hang.
        auto* poll = new QTimer;
        poll->setInterval(50);
        auto* logOn = new QElapsedTimer;
        logOn->start();
        QObject::connect(poll, &QTimer::timeout, [poll, logOn] {
            qv::TfrmMain* main = qv::TfrmMain::instance();
            // Not while a statement of the log-on is waited for: this timer then fires inside
            // that wait, and a walk started here would run with the wait held under it (the
            // session busy and no window closing until the walk ended), as no user can act.
            const bool ready = main && !qv::EscapeWatch::active() &&
                               (g_settings.port == 0 && g_settings.dsn.isEmpty() ? main->isVisible() : main->CurrentForm() != nullptr);
            if (!ready) {
                if (logOn->hasExpired(qvtest::kHangCapMs)) {
                    poll->stop();
                    Monitor::instance().fail(QStringLiteral("the program did not log on within %1 s").arg(qvtest::kHangCapMs / 1000));
                    QCoreApplication::exit(3);
                }
                return;
            }
            poll->stop();
            poll->deleteLater();
            delete logOn;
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
            WaitForTheEnd();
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
