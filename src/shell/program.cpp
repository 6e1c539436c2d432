#include "shell/program.h"

#include "services/application.h"
#include "services/globals.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "shell/option_commands.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/object_window.h"
#include "platform/db/connection.h"
#include "platform/registry.h"

#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace qv {

QStringList TakeCommandLine(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        char* a = argv[i];
        if (!a)
            continue;
        args << QString::fromLocal8Bit(a);
        if (::strncasecmp(a, "/U=", 3) != 0)
            continue;
        char* slash = std::strchr(a + 3, '/');
        if (!slash)
            continue;
        // Move "@server" over the password and clear the bytes left over.
        char* password = slash + 1;
        const size_t length = std::strlen(password);
        char* at = std::strchr(password, '@');
        const size_t kept = at ? length - size_t(at - password) : 0;
        std::memmove(password, password + (length - kept), kept);
        std::memset(password + kept, 0, length - kept);
    }
    return args;
}

void ShowStoreNoticeBeforeLogon(TfrmMain& w)
{
    LogonHandler logon = w.logonHandler();
    w.setLogonHandler([logon](const LogonRequest& r) {
        const QString notice = TRegistry::TakeStoreNotice();
        if (!notice.isEmpty())
            ShowMessageBox(notice, MB_ICONWARNING);
        return logon ? logon(r) : false;
    });
}

QStringList KeepArgumentsLeftIn(const QStringList& taken, const QList<const char*>& takenFrom, int argc, char** argv)
{
    QStringList kept;
    for (int i = 0; i < taken.size() && i < takenFrom.size(); ++i)
        for (int j = 1; j < argc; ++j)
            if (argv[j] == takenFrom[i]) {
                kept << taken[i];
                break;
            }
    return kept;
}

namespace {

void WatchDemoSmoke(TfrmMain& w)
{
    auto* timer = new QTimer(&w);
    QObject::connect(timer, &QTimer::timeout, &w, [&w, timer, waited = 0]() mutable {
        for (QWidget* c : w.MDIChildren())
            if (qobject_cast<TfrmObject*>(c) && c->isVisible()) {
                timer->stop();
                QCoreApplication::exit(0);
                return;
            }
        QString failure;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            failure = box ? box->text() : modal->windowTitle();
        } else if (++waited > 600) {
            failure = QStringLiteral("no connection window after 60 seconds");
        }
        if (failure.isEmpty())
            return;
        std::fprintf(stderr, "qorvel: demo smoke run failed: %s\n", failure.toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(1);
    });
    timer->start(100);
}

} // namespace

int runProgram(int argc, char** argv)
{
    // The password leaves the process's arguments before anything else runs; the application
    // object then takes its own options (-platform …) out of argv, and what it leaves is ours.
    QList<const char*> takenFrom;
    for (int i = 1; i < argc; ++i)
        if (argv[i])
            takenFrom << argv[i];
    const QStringList taken = TakeCommandLine(argc, argv);
    TqvApplication app(argc, argv);
    const QStringList args = KeepArgumentsLeftIn(taken, takenFrom, argc, argv);
    // Process-wide state: folders (created when missing) and the settings store.
    InitGlobals();
    Registry().KeyExists(SettingsRootKey); // reads the settings file now

    TfrmMain w;
    w.setCommandLineArguments(args);
    InstallConnectionCommands(w);
    InstallSqlCommands(w);
    InstallOptionCommands(w);
    // A settings file that could not be read was set aside: say so over the main window,
    // before the log-on dialog of the first paint.
    ShowStoreNoticeBeforeLogon(w);
    w.show();
    // QORVEL_DEMO_SMOKE=1 (`./build.sh demo` unattended in CI): exit 0 as soon as the log-on of the
    // command line shows a connection window; exit 1 with the text on standard error when a dialog
    // or message box comes up instead, or when none is shown within 60 seconds.
    if (qEnvironmentVariable("QORVEL_DEMO_SMOKE") == QLatin1String("1"))
        WatchDemoSmoke(w);

    const int rc = app.exec();
    Registry().CloseKey();
    Registry().Flush();
    // A statement given up after Esc may still be finishing on its thread: a moment to end and
    // be joined; one the server still holds ends with the process.
    db::JoinGivenUpWorkers(2000);
    return rc;
}

} // namespace qv
