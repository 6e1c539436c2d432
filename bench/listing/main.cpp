// Object-listing benchmark: a scripted session answers a database list of N databases and, for
// each, a TABLE listing of M rows; the listing fills a list view the way the connection window
// does (images per type code, Esc polled between rows, sorted at the end) and the list is painted
// once at the end, which is when the user sees it.
//
// The headline figure is the first listing in a fresh process (what a user feels on the first
// click of a node), beside the best of further listings in that process. Progress off suspends
// the list's painting for the whole listing; progress on (the option's default) adds the entries
// among the shown rows at once, the rest at each repaint, and repaints the list up to 30 times a
// second. Each case runs in a process of its own,
// the cases alternating, twice each.
//
//   bench_listing [databases] [tables per database]
//
// The scripted session builds its answer table from the fixture rows before the clock starts:
// that stands for the server and the driver, not for the program.
#include "services/escape_watch.h"
#include "services/images.h"
#include "connection/listing_fill.h"
#include "connection/object_session.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/scripted_session.h"

#include "../common/bench_util.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace qv;
using namespace qv::db;

namespace {
std::shared_ptr<ScriptedSession> MakeServer(int databases, int tables)
{
    auto session = std::make_shared<ScriptedSession>();
    Fixture& f = session->fixture();
    auto one = [&](const QString& sql, const QString& value) {
        f.exact(sql).returns({column("", "nvarchar(128)")}, {{value}});
    };
    one(QStringLiteral("select SERVERPROPERTY('productversion')"), QStringLiteral("16.0.4135.4"));
    one(catalog::facts::Edition, QStringLiteral("Developer Edition"));
    one(catalog::facts::CurrentDatabase, QStringLiteral("db0"));
    one(catalog::facts::LoginName, QStringLiteral("sa"));
    one(catalog::facts::UserName, QStringLiteral("dbo"));
    one(catalog::facts::DefaultSchema, QStringLiteral("dbo"));
    one(catalog::facts::Spid, QStringLiteral("52"));
    f.pattern(QStringLiteral("set showplan.*")).affects(0);
    std::vector<QVariantList> dbs;
    for (int d = 0; d < databases; ++d)
        dbs.push_back({QStringLiteral("db%1").arg(d)});
    f.exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, dbs);
    std::vector<ColumnDesc> cols{column("xtype", "char(2)"),   column("name", "sysname"),  column("db", "sysname"),
                                 column("owner", "sysname"),   column("xtype2", "char(2)"), column("crdate", "datetime"),
                                 column("fg", "sysname"),      column("comment", "nvarchar(4000)"),
                                 column("temporal", "nvarchar(300)")};
    std::vector<QVariantList> rows;
    rows.reserve(static_cast<size_t>(tables));
    // Names in an order the sort has to work on (not already sorted).
    for (int t = 0; t < tables; ++t) {
        const int n = static_cast<int>((static_cast<long long>(t) * 7919) % tables);
        rows.push_back({"U ", QStringLiteral("Table_%1").arg(n, 5, 10, QLatin1Char('0')), "db", "dbo", "U ",
                        "2024-01-02 03:04:05", "PRIMARY", QVariant(), ""});
    }
    f.pattern(QStringLiteral("use \\[db\\d+\\]\nselect distinct.*")).returns(cols, rows);
    return session;
}

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Figures {
    double ms = 0;        // the whole listing, the list painted
    double cpuMs = 0;     // the process's processor time for it (less disturbed by other load)
    double listedMs = 0;  // reading the rows and making the entries
    int count = 0;
};

Figures Fill(TqvListView& list, TObjectSession& s, bool progress)
{
    list.clear();
    Figures f;
    TObjectSession::ListingRequest req;
    req.type = QStringLiteral("TABLE");
    QElapsedTimer timer;
    const double cpu0 = CpuMs();
    timer.start();
    // The connection window's fill: images per type code, Esc polled between rows.
    listing::ListFill fill(&list, progress, imgMain);
    TObjectSession::ListingHooks hooks;
    hooks.escapePressed = [] { return EscapePressed(); };
    hooks.addEntry = [&](const listing::Entry& e) {
        ++f.count;
        fill.Add(e);
    };
    // The main window's loop message watches Esc for the whole listing.
    EscapeWatch::begin();
    s.ListObjects(req, hooks);
    EscapeWatch::end();
    f.listedMs = double(timer.nsecsElapsed()) / 1e6;
    fill.Finish();
    list.viewport()->repaint();
    f.ms = double(timer.nsecsElapsed()) / 1e6;
    f.cpuMs = CpuMs() - cpu0;
    return f;
}

int Child(int argc, char** argv, int databases, int tables, const QString& which)
{
    QApplication app(argc, argv);
    const bool progress = which == QLatin1String("on");
    auto server = MakeServer(databases, tables);
    TObjectSession s;
    s.Connect(QStringLiteral("db0"), QStringLiteral("sa"), QStringLiteral("pw"), QStringLiteral("srv"), 0, server);
    {
        // The stand-in server builds its answer once, outside the clock.
        listing::Request r;
        r.layout = listing::Layout::Table;
        r.kind = s.Kind();
        r.type = QStringLiteral("TABLE");
        r.database = QStringLiteral("db0");
        StatementRequest pre;
        pre.sql = listing::Statement(r).join(QStringLiteral("\r\n"));
        server->execute(pre);
    }
    TqvListView list;
    list.setColumnCount(9);
    list.resize(900, 600);
    list.show();
    list.activateWindow();
    QApplication::setActiveWindow(&list);
    QCoreApplication::processEvents();
    const double rssBefore = double(bench::StatusKb("VmRSS:")) / 1024.0;
    const Figures cold = Fill(list, s, progress);
    bench::Report("rss_before_mb", rssBefore);
    bench::Report("rss_after_mb", double(bench::StatusKb("VmRSS:")) / 1024.0);
    double warm = 1e300;
    for (int i = 0; i < 3; ++i)
        warm = std::min(warm, Fill(list, s, progress).ms);
    bench::Report("cold_ms", cold.ms);
    bench::Report("cold_cpu_ms", cold.cpuMs);
    bench::Report("cold_listed_ms", cold.listedMs);
    bench::Report("warm_ms", warm);
    bench::Report("count", cold.count);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const int databases = args.size() > 0 && !args[0].startsWith(QLatin1String("--")) ? args[0].toInt() : 20;
    const int tables = args.size() > 1 && !args[1].startsWith(QLatin1String("--")) ? args[1].toInt() : 5000;
    QString which;
    if (bench::IsChild(args, &which))
        return Child(argc, argv, databases, tables, which);

    QCoreApplication app(argc, argv);
    const int total = databases * tables;
    std::printf("bench_listing: %d databases x %d tables = %d entries (TABLE layout), list painted at the end\n",
                databases, tables, total);
    const QStringList base{QString::number(databases), QString::number(tables), QStringLiteral("--child")};
    struct Case {
        const char* key;
        const char* label;
        std::vector<double> cold, coldListed, coldCpu, warm;
        int count = 0;
    } cases[] = {{"off", "progress off (painting suspended, entries added at the end)", {}, {}, {}, {}},
                 {"on", "progress on (default; entries shown as they come, repainted up to ~30/s)", {}, {}, {}, {}}};
    // Fresh processes, the two cases in turn, so that a drift of the machine's speed meets both.
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round)
        for (Case& c : cases) {
            const auto r = bench::RunChild(base + QStringList{QString::fromLatin1(c.key)});
            c.cold.push_back(r.value(QStringLiteral("cold_ms")));
            c.coldListed.push_back(r.value(QStringLiteral("cold_listed_ms")));
            c.coldCpu.push_back(r.value(QStringLiteral("cold_cpu_ms")));
            c.warm.push_back(r.value(QStringLiteral("warm_ms")));
            c.count = static_cast<int>(r.value(QStringLiteral("count")));
        }
    for (const Case& c : cases) {
        const double cold = bench::Median(c.cold), listed = bench::Median(c.coldListed);
        std::printf("  %s\n", c.label);
        std::printf("    first listing in a fresh process: %d entries in %.1f ms (rows read and entries made %.1f ms, "
                    "added, sorted and painted %.1f ms; processor time %.1f ms); medians of %d processes "
                    "(%.1f .. %.1f ms)\n",
                    c.count, cold, listed, cold - listed, bench::Median(c.coldCpu), kRounds,
                    *std::min_element(c.cold.begin(), c.cold.end()), *std::max_element(c.cold.begin(), c.cold.end()));
        std::printf("    warm (listings 2 to 4 in the same process, best of each, median): %.1f ms\n",
                    bench::Median(c.warm));
        std::printf("    goal: first listing of %d entries in a fresh process under 500 ms: %s\n", total,
                    cold < 500.0 ? "met" : "NOT met");
    }
    return 0;
}
