#include "shell/program.h"

#include "services/application.h"
#include "services/globals.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "shell/option_commands.h"
#include "shell/standard_dialogs.h"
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

namespace {

// The arguments whose password WipePasswordArguments wiped, as they were given, by the address
// of the argument. Plain pointers: they are filled before any static object is constructed.
struct KeptArgument {
    const char* at;
    char* text;
};
KeptArgument* keptArguments = nullptr;
int keptCount = 0;

void keepArgument(const char* at)
{
    const size_t size = std::strlen(at) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    auto* grown = static_cast<KeptArgument*>(std::realloc(keptArguments, sizeof(KeptArgument) * size_t(keptCount + 1)));
    if (!copy || !grown) {
        // Without memory the argument cannot be kept; the password is wiped all the same and
        // the log-on dialog asks for it.
        std::free(copy);
        if (grown)
            keptArguments = grown;
        return;
    }
    std::memcpy(copy, at, size);
    keptArguments = grown;
    keptArguments[keptCount++] = {at, copy};
}

} // namespace

void WipePasswordArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        char* a = argv[i];
        if (!a || ::strncasecmp(a, "/U=", 3) != 0)
            continue;
        // "/U=login/password@server": the password runs from the first "/" to the last "@".
        char* account = a + 3;
        char* at = std::strrchr(account, '@');
        char* end = at ? at : account + std::strlen(account);
        auto* slash = static_cast<char*>(std::memchr(account, '/', size_t(end - account)));
        if (!slash || slash + 1 == end)
            continue;
        keepArgument(a);
        // Move "@server" over the password and clear the bytes left over.
        char* password = slash + 1;
        const size_t length = std::strlen(password);
        const size_t kept = length - size_t(end - password);
        std::memmove(password, end, kept);
        std::memset(password + kept, 0, length - kept);
    }
}

QStringList TakeCommandLine(int argc, char** argv)
{
    WipePasswordArguments(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!a)
            continue;
        for (int k = 0; k < keptCount; ++k)
            if (keptArguments[k].at == a && keptArguments[k].text)
                a = keptArguments[k].text;
        args << QString::fromLocal8Bit(a);
    }
    // The copies are taken: their bytes are cleared before the memory goes back.
    for (int k = 0; k < keptCount; ++k) {
        std::memset(keptArguments[k].text, 0, std::strlen(keptArguments[k].text));
        std::free(keptArguments[k].text);
    }
    std::free(keptArguments);
    keptArguments = nullptr;
    keptCount = 0;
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
    // The password left the process's arguments as the process was loaded (src/main.cpp), and
    // any left is wiped here, before the application object is made; that object then takes
    // its own options (-platform …) out of argv, and what it leaves is ours.
    QList<const char*> takenFrom;
    for (int i = 1; i < argc; ++i)
        if (argv[i])
            takenFrom << argv[i];
    const QStringList taken = TakeCommandLine(argc, argv);
    TqvApplication app(argc, argv);
    // The window belongs to the installed desktop entry (qorvel.desktop: its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("qorvel"));
    const std::unique_ptr<QObject> japaneseDialogs = UseJapaneseStandardDialogs(app);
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
    w.KeepOnScreen();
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
