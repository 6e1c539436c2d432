// Esc during a wait on the server: how long after the Esc key the program has the window back,
// and how long the window went without an event pass (a paint) meanwhile. Through FreeTDS to the
// TDS test server, with a relay in this process between the two that can hold the server's bytes
// (a server that stopped answering). Cases: a statement whose cancel the server answers, a
// statement on a silent server, a commit on a silent server, a log-on to a silent server, and
// the SQL window inside the main window running a statement on a silent server (until the
// window takes input again, its box about the given-up statement answered at once). Each runs
// under the program's statement waiter with a window shown; Esc is sent to the window once the
// wait has shown its hint. The figures are the median and the largest of the rounds.
//   bench_escape_wait --port TEST_SERVER_PORT [--rounds R] [--driver PATH]
#include "bench_util.h"

#include "services/escape_watch.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "editor/view/editor.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "shell/main_window.h"
#include "sql/sql_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

QString freeTdsDriver()
{
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so",
                          "/usr/lib/odbc/libtdsodbc.so", "/usr/lib64/libtdsodbc.so"})
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return QString();
}

// Accepts clients on a loopback port and passes their bytes to the server's port and back;
// while silent, what the server sends is held (never passed on).
class Relay {
public:
    explicit Relay(quint16 upstream) : m_upstream(upstream)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 8) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~Relay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_fds)
            ::close(fd);
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }
    void setSilent(bool on) { m_silent = on; }

private:
    void run()
    {
        struct Pair {
            int client, server;
        };
        std::vector<Pair> pairs;
        while (!m_stop) {
            std::vector<pollfd> p{{m_listen, POLLIN, 0}};
            for (const Pair& pr : pairs) {
                p.push_back({pr.client, POLLIN, 0});
                p.push_back({pr.server, short(m_silent ? 0 : POLLIN), 0});
            }
            if (::poll(p.data(), p.size(), 20) <= 0)
                continue;
            if (p[0].revents & POLLIN) {
                const int c = ::accept(m_listen, nullptr, nullptr);
                const int s = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(m_upstream);
                if (c >= 0 && s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    pairs.push_back({c, s});
                    m_fds.push_back(c);
                    m_fds.push_back(s);
                }
            }
            char buf[65536];
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (p[1 + 2 * i].revents & POLLIN) {
                    const ssize_t n = ::read(pairs[i].client, buf, sizeof buf);
                    if (n > 0 && ::write(pairs[i].server, buf, size_t(n)) != n)
                        std::fprintf(stderr, "relay: short write to the server\n");
                }
                if (!m_silent && (p[2 + 2 * i].revents & POLLIN)) {
                    const ssize_t n = ::read(pairs[i].server, buf, sizeof buf);
                    if (n > 0 && ::write(pairs[i].client, buf, size_t(n)) != n)
                        std::fprintf(stderr, "relay: short write to the client\n");
                }
            }
        }
    }

    quint16 m_upstream;
    quint16 m_port = 0;
    int m_listen = -1;
    std::vector<int> m_fds;
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Figures {
    double escapeToBackMs = 0; // Esc key to the window back
    double longestGapMs = 0;   // the longest time without an event pass, from the call to its end
};

// Runs call with the window shown; Esc goes to the window once the wait shows its hint.
Figures Measure(QWidget& window, const std::function<void()>& call)
{
    Figures f;
    QElapsedTimer sinceEsc, sinceTick, total;
    bool sent = false;
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            f.longestGapMs = std::max(f.longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
        if (sent || !qv::EscapeWatch::active() || total.elapsed() < 300)
            return;
        sent = true;
        sinceEsc.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
    });
    total.start();
    user.start();
    try {
        call();
    } catch (const qv::Exception&) {
        // The stopped wait ends in its failure: that is the end measured.
    }
    f.escapeToBackMs = sent ? double(sinceEsc.nsecsElapsed()) / 1e6 : -1;
    if (sinceTick.isValid())
        f.longestGapMs = std::max(f.longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const quint16 serverPort = quint16(bench::ArgValue(args, "--port").toUInt());
    const int rounds = bench::ArgValue(args, "--rounds", QStringLiteral("5")).toInt();
    const QString driver = bench::ArgValue(args, "--driver", freeTdsDriver());
    if (serverPort == 0 || driver.isEmpty()) {
        std::fprintf(stderr, "usage: bench_escape_wait --port TEST_SERVER_PORT [--rounds R] [--driver PATH]\n");
        return 1;
    }
    qv::db::SetStatementWaiter(qv::WaitForStatement);
    // A session lost after Esc is not connected again (the question is answered no).
    TdmSQLServer::SetReconnectHook([](const QString&) { return false; });
    QWidget window;
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);

    const auto open = [&](qv::db::Connection& c, Relay& relay) {
        c.Params().setValue(QStringLiteral("ConnectionString"),
                            QStringLiteral("DRIVER={%1};SERVER=127.0.0.1;PORT=%2;TDS_Version=7.4;ClientCharset=UTF-8;"
                                           "UID=sa;PWD=pass")
                                .arg(driver)
                                .arg(relay.port()));
        c.Open();
    };
    struct Case {
        const char* name;
        std::function<Figures()> run;
    };
    // A statement of a minute; silent: the server's bytes are held from its start on.
    const auto statement = [&](bool silent) {
        Relay relay(serverPort);
        qv::db::Connection c;
        open(c, relay);
        qv::db::Query q;
        q.SetConnection(&c);
        q.SetSQLText(QStringLiteral("waitfor delay '00:01:00'"));
        relay.setSilent(silent);
        return Measure(window, [&] { q.ExecSQL(); });
    };
    const std::vector<Case> cases = {
        {"statement, the server answers the cancel", [&] { return statement(false); }},
        {"statement, the server silent", [&] { return statement(true); }},
        {"commit, the server silent",
         [&] {
             Relay relay(serverPort);
             qv::db::Connection c;
             open(c, relay);
             c.StartTransaction();
             relay.setSilent(true);
             return Measure(window, [&] { c.Commit(); });
         }},
        {"log-on, the server silent",
         [&] {
             Relay relay(serverPort);
             relay.setSilent(true);
             qv::db::Connection c;
             return Measure(window, [&] { open(c, relay); });
         }},
        {"SQL window in the main window, server silent",
         [&] {
             Relay relay(serverPort);
             auto main = std::make_unique<qv::TfrmMain>();
             main->resize(1280, 860);
             main->show();
             qv::TObjectSession owner;
             open(*owner.dmSQLServer->Connection, relay);
             auto* sql = new qv::TfrmSQL(&owner);
             main->AddChildWindow(sql);
             QApplication::setActiveWindow(main.get());
             sql->txtSQL->Lines().Assign({QStringLiteral("waitfor delay '00:01:00'")});
             sql->txtSQL->setFocus();
             QApplication::processEvents();
             relay.setSilent(true);
             // The run ends when the window takes input again: its box is answered at once.
             qv::TfrmSQL::MessageHook = [](QWidget*, const QString&, int, const QString&, bool*) {};
             const Figures f = Measure(*main, [&] { sql->actExec->trigger(); });
             qv::TfrmSQL::MessageHook = qv::TfrmSQL::ShowMessage;
             main.reset(); // the SQL window goes before its session
             return f;
         }},
    };
    std::printf("Esc to the window back (ms), and the longest time without an event pass (ms); %d rounds\n", rounds);
    for (const Case& k : cases) {
        std::vector<double> back, gap;
        try {
            for (int r = 0; r < rounds; ++r) {
                const Figures f = k.run();
                back.push_back(f.escapeToBackMs);
                gap.push_back(f.longestGapMs);
            }
        } catch (const qv::Exception& e) {
            std::fprintf(stderr, "%s: %s\n", k.name, qPrintable(e.message()));
            return 1;
        }
        std::printf("%-44s Esc->back median %7.1f  max %7.1f   longest gap median %6.1f  max %6.1f\n", k.name,
                    bench::Median(back), *std::max_element(back.begin(), back.end()), bench::Median(gap),
                    *std::max_element(gap.begin(), gap.end()));
    }
    qv::db::SetStatementWaiter(nullptr);
    qv::db::JoinGivenUpWorkers(5000);
    return 0;
}
