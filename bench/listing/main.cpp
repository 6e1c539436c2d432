// Object-listing benchmark: the listing of a TABLE node fills a list view the way the connection
// window does (images per type code, Esc polled between rows, sorted at the end) and the list is
// painted once more at the end, which is when the user sees it. The headline figure is the first
// listing in a fresh process (what a user feels on the first click of a node), beside the best
// of further listings in that process. Cases, each in a process of its own, in turn, R rounds:
//   - through FreeTDS from a T-SQL server (--tsql CONNECTION_STRING or QORVEL_TSQL_CS): the
//     statements, the server and the driver on the clock; the objects are made on the server
//     first (N databases qv_listing_<n> of M tables, kept for the next run); the log-on is timed
//     apart;
//   - the server's floor: the same statements read by a plain ODBC loop, nothing shown;
//   - in process, progress off and on: a scripted session answers a database list of N databases
//     and, for each, M rows, built before the clock starts (it stands for the server and the
//     driver, not the program). Progress off suspends the list's painting for the whole listing;
//     progress on (the option's default) adds the entries among the shown rows at once, collects
//     the rest for the end (the scroll bar counts them), and repaints the list up to 30 times a
//     second.
//   - the list widget's floor: as many bare items made, put in order, added in one step and painted
//     (what the list view itself costs, whatever fills it).
// Each case prints the median and range of its rounds and its processor time; ratios are taken
// pair by pair (the cases of one round).
//
//   bench_listing [databases] [tables per database] [--rounds R] [--tsql CONNECTION_STRING]
#include "services/escape_watch.h"
#include "services/images.h"
#include "connection/catalog_queries.h"
#include "connection/listing_fill.h"
#include "connection/object_session.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"

#include "../common/bench_util.h"
#include "../common/plain_odbc.h"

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

struct Figures {
    double ms = 0;        // the whole listing, the list painted
    double cpuMs = 0;     // the process's processor time for it (less disturbed by other load)
    double listedMs = 0;  // reading the rows and making the entries
    int count = 0;
    int failedDatabases = 0;
};

Figures Fill(TqvListView& list, TObjectSession& s, bool progress)
{
    list.clear();
    Figures f;
    TObjectSession::ListingRequest req;
    req.type = QStringLiteral("TABLE");
    QElapsedTimer timer;
    const double cpu0 = bench::ProcessCpuMs();
    timer.start();
    // The connection window's fill: images per type code, Esc polled between rows.
    listing::ListFill fill(&list, progress, imgMain);
    TObjectSession::ListingHooks hooks;
    hooks.escapePressed = [] { return EscapePressed(); };
    hooks.addEntry = [&](const listing::Entry& e) {
        ++f.count;
        fill.Add(e);
    };
    hooks.databaseFailed = [&](const QString& message) {
        ++f.failedDatabases;
        std::fprintf(stderr, "bench_listing: a database's listing failed: %s\n", qPrintable(message));
    };
    // The main window's loop message watches Esc for the whole listing.
    EscapeWatch::begin();
    s.ListObjects(req, hooks);
    EscapeWatch::end();
    f.listedMs = double(timer.nsecsElapsed()) / 1e6;
    fill.Finish();
    list.viewport()->repaint();
    f.ms = double(timer.nsecsElapsed()) / 1e6;
    f.cpuMs = bench::ProcessCpuMs() - cpu0;
    return f;
}

// The list as the connection window shows it, shown and active, its events processed.
void ShowList(TqvListView& list)
{
    list.setColumnCount(9);
    list.resize(900, 600);
    list.show();
    list.activateWindow();
    QApplication::setActiveWindow(&list);
    QCoreApplication::processEvents();
}

void ReportListing(TqvListView& list, TObjectSession& s, bool progress, int warmListings = 3)
{
    const double rssBefore = double(bench::StatusKb("VmRSS:")) / 1024.0;
    const Figures cold = Fill(list, s, progress);
    bench::Report("rss_before_mb", rssBefore);
    bench::Report("rss_after_mb", double(bench::StatusKb("VmRSS:")) / 1024.0);
    double warm = 1e300;
    for (int i = 0; i < warmListings; ++i)
        warm = std::min(warm, Fill(list, s, progress).ms);
    bench::Report("cold_ms", cold.ms);
    bench::Report("cold_cpu_ms", cold.cpuMs);
    bench::Report("cold_listed_ms", cold.listedMs);
    bench::Report("warm_ms", warm);
    bench::Report("count", cold.count);
    bench::Report("failed_databases", cold.failedDatabases);
}

// A T-SQL server's address as the log-on dialog takes it ("host,port") and the login, from an
// ODBC connection string (Server=…;Port=…;UID=…;PWD=…).
struct Login {
    QString server, user, password;
};

Login LoginOf(const QString& connectionString)
{
    QMap<QString, QString> kv;
    for (const QString& part : connectionString.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0)
            kv.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
    }
    Login l;
    l.server = kv.value(QStringLiteral("server"));
    if (kv.contains(QStringLiteral("port")))
        l.server += QLatin1Char(',') + kv.value(QStringLiteral("port"));
    l.user = kv.value(QStringLiteral("uid"));
    l.password = kv.value(QStringLiteral("pwd"));
    return l;
}

QString BenchDatabase(int d) { return QStringLiteral("qv_listing_%1").arg(d); }

// Makes `databases` databases of `tables` tables each on the T-SQL server, keeping those already
// there; false (with the server's message printed) when the server refuses.
bool MakeServerObjects(const QString& cs, int databases, int tables)
{
    try {
        Connection conn;
        conn.Params().setValue(QStringLiteral("ConnectionString"), cs);
        conn.Open();
        Query q;
        q.SetConnection(&conn);
        q.SetParamCreate(false);
        for (int d = 0; d < databases; ++d) {
            const QString name = BenchDatabase(d);
            q.SQL().SetText(QStringLiteral("if db_id('%1') is null create database %1").arg(name));
            q.ExecSQL();
            q.SQL().SetText(QStringLiteral("use %1\n"
                                           "declare @i int, @s nvarchar(200)\n"
                                           "set @i = 0\n"
                                           "while @i < %2\n"
                                           "begin\n"
                                           "  set @s = N'Table_' + right('00000' + cast((@i * 7919) %% %2 as varchar(10)), 5)\n"
                                           "  if object_id(N'dbo.' + @s) is null exec(N'create table dbo.' + @s + N' (id int)')\n"
                                           "  set @i = @i + 1\n"
                                           "end")
                                .arg(name)
                                .arg(tables)
                                .replace(QLatin1String("%%"), QLatin1String("%")));
            q.ExecSQL();
        }
        conn.Close();
        return true;
    } catch (const qv::Exception& e) {
        std::printf("skipped: cannot make the objects on the T-SQL server: %s\n", e.what());
        return false;
    }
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
    ShowList(list);
    ReportListing(list, s, progress);
    return 0;
}

// The listing through FreeTDS from a T-SQL server: the session logged on as the log-on dialog
// does (not on the listing's clock; its time is reported apart), then the same fill, progress on.
int TdsChild(int argc, char** argv, const QString& cs)
{
    QApplication app(argc, argv);
    const Login login = LoginOf(cs);
    TObjectSession s;
    try {
        bench::Report("connect_ms", bench::TimeMs([&] {
            s.Connect(QStringLiteral("master"), login.user, login.password, login.server);
        }));
        TqvListView list;
        ShowList(list);
        ReportListing(list, s, true, 1);
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "bench_listing: %s\n", e.what());
        return 1;
    }
    return 0;
}
} // namespace

// The server's floor under the listing through FreeTDS: the same statements the listing sends
// (the database list, then each database's listing statement), every cell read as text by a
// plain SQLFetch + SQLGetData loop, nothing kept and nothing shown, in a fresh process.
int FloorChild(int argc, char** argv, const QString& cs, int databases)
{
    QCoreApplication app(argc, argv);
    bench::LeaveSingleThreaded();
    bench::PlainOdbc plain(cs);
    if (!plain.ok())
        return 1;
    qint64 rows = 0;
    const double cpu0 = bench::ProcessCpuMs();
    const double ms = bench::TimeMs([&] {
        QStringList names{QStringLiteral("master"), QStringLiteral("tempdb"), QStringLiteral("msdb")};
        for (int d = 0; d < databases; ++d)
            names << BenchDatabase(d);
        rows += plain.ReadAll(catalog::DatabaseListSql(false).toUtf8());
        for (const QString& name : names) {
            listing::Request r;
            r.layout = listing::Layout::Table;
            r.kind = {12, false};
            r.type = QStringLiteral("TABLE");
            r.database = name;
            rows += plain.ReadAll(listing::Statement(r).join(QStringLiteral("\r\n")).toUtf8());
        }
    });
    bench::Report("cold_ms", ms);
    bench::Report("cold_cpu_ms", bench::ProcessCpuMs() - cpu0);
    bench::Report("count", double(rows));
    return 0;
}

// The list widget's floor under the in-process figure: as many bare items as the listing makes
// entries, in a list of the same shape, shown the same way; on the clock only the items made,
// put in order by their captions (made before the clock, as the rows are), added in one step and
// the list painted. No texts, images or type codes kept in the items, no Esc poll, no rows read.
int WidgetChild(int argc, char** argv, int databases, int tables)
{
    QApplication app(argc, argv);
    const int count = databases * tables;
    QStringList captions;
    captions.reserve(count);
    for (int i = 0; i < count; ++i)
        captions << QStringLiteral("Table_%1").arg(static_cast<int>((static_cast<long long>(i) * 7919) % count), 5, 10, QLatin1Char('0'));
    TqvListView list;
    ShowList(list);
    const double cpu0 = bench::ProcessCpuMs();
    QElapsedTimer timer;
    timer.start();
    std::vector<QTreeWidgetItem*> made;
    made.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        made.push_back(new QTreeWidgetItem);
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return captions.at(a) < captions.at(b); });
    QList<QTreeWidgetItem*> items;
    items.reserve(count);
    for (int i : order)
        items << made[static_cast<size_t>(i)];
    list.addTopLevelItems(items);
    list.viewport()->repaint();
    bench::Report("cold_ms", double(timer.nsecsElapsed()) / 1e6);
    bench::Report("cold_cpu_ms", bench::ProcessCpuMs() - cpu0);
    bench::Report("count", count);
    return 0;
}

// The argument after `name`, or `fallback`.
QString ArgValue(const QStringList& args, const char* name, const QString& fallback = QString())
{
    const qsizetype i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const int databases = args.size() > 0 && !args[0].startsWith(QLatin1String("--")) ? args[0].toInt() : 20;
    const int tables = args.size() > 1 && !args[1].startsWith(QLatin1String("--")) ? args[1].toInt() : 5000;
    const QString cs = ArgValue(args, "--tsql", qEnvironmentVariable("QORVEL_TSQL_CS"));
    QString which;
    if (bench::IsChild(args, &which))
    {
        if (which == QLatin1String("floor"))
            return FloorChild(argc, argv, cs, databases);
        if (which == QLatin1String("widget"))
            return WidgetChild(argc, argv, databases, tables);
        return which == QLatin1String("tds") ? TdsChild(argc, argv, cs) : Child(argc, argv, databases, tables, which);
    }

    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, ArgValue(args, "--rounds", QStringLiteral("5")).toInt());
    const int total = databases * tables;
    std::printf("bench_listing: %d databases x %d tables = %d entries (TABLE layout), list painted at the end\n",
                databases, tables, total);
    std::printf("load average at the start: %s\n", qPrintable(bench::LoadAverage()));
    const QStringList base{QString::number(databases), QString::number(tables), QStringLiteral("--child")};
    struct Case {
        const char* key;
        const char* label;
        std::vector<double> cold, coldListed, coldCpu, warm, connect;
        int count = 0, failed = 0;
    };
    std::vector<Case> cases = {{"off", "in process, progress off (painting suspended, entries added at the end)", {}, {}, {}, {}, {}},
                               {"on", "in process, progress on (default; entries shown as they come, repainted up to ~30/s)",
                                {}, {}, {}, {}, {}},
                               {"widget", "the list widget's floor: as many bare items made, put in order by their captions, added in one step, painted",
                                {}, {}, {}, {}, {}}};
    const bool tds = !cs.isEmpty();
    if (tds) {
        std::printf("making the objects on the T-SQL server (kept from an earlier run when there)...\n");
        QElapsedTimer made;
        made.start();
        if (MakeServerObjects(cs, databases, tables)) {
            std::printf("  done in %.1f s\n", double(made.elapsed()) / 1000.0);
            cases.push_back({"tds", "through FreeTDS from the T-SQL server, progress on", {}, {}, {}, {}, {}});
            cases.push_back({"floor", "the server's floor: the same statements, every cell read by a plain ODBC loop, nothing shown",
                             {}, {}, {}, {}, {}});
        }
    }
    // Fresh processes, the cases in turn, so that a drift of the machine's speed meets each.
    for (int round = 0; round < rounds; ++round)
        for (Case& c : cases) {
            QStringList a = base + QStringList{QString::fromLatin1(c.key)};
            if (QLatin1String(c.key) == QLatin1String("tds") || QLatin1String(c.key) == QLatin1String("floor"))
                a << QStringLiteral("--tsql") << cs;
            const auto r = bench::RunChild(a);
            c.cold.push_back(r.value(QStringLiteral("cold_ms")));
            c.coldListed.push_back(r.value(QStringLiteral("cold_listed_ms")));
            c.coldCpu.push_back(r.value(QStringLiteral("cold_cpu_ms")));
            c.warm.push_back(r.value(QStringLiteral("warm_ms")));
            c.connect.push_back(r.value(QStringLiteral("connect_ms")));
            c.count = static_cast<int>(r.value(QStringLiteral("count")));
            c.failed = std::max(c.failed, static_cast<int>(r.value(QStringLiteral("failed_databases"))));
        }
    for (const Case& c : cases) {
        if (QLatin1String(c.key) == QLatin1String("widget")) {
            std::printf("  %s\n    %d items in %s ms, processor time %s ms\n", c.label, c.count, qPrintable(bench::Spread(c.cold)),
                        qPrintable(bench::Spread(c.coldCpu)));
            continue;
        }
        if (QLatin1String(c.key) == QLatin1String("floor")) {
            std::printf("  %s\n    %d rows in %s ms, client processor time %s ms\n", c.label, c.count,
                        qPrintable(bench::Spread(c.cold)), qPrintable(bench::Spread(c.coldCpu)));
            continue;
        }
        const double cold = bench::Median(c.cold), listed = bench::Median(c.coldListed);
        std::printf("  %s\n", c.label);
        std::printf("    first listing in a fresh process: %d entries in %s ms (median (min .. max) of %d processes; rows "
                    "read and entries made %.1f ms, added, sorted and painted %.1f ms; processor time %s ms)\n",
                    c.count, qPrintable(bench::Spread(c.cold)), rounds, listed, cold - listed,
                    qPrintable(bench::Spread(c.coldCpu)));
        if (QLatin1String(c.key) == QLatin1String("tds"))
            std::printf("    log-on before it (not on the listing's clock): %.1f ms; databases whose listing failed: %d\n",
                        bench::Median(c.connect), c.failed);
        std::printf("    warm (listings 2 to 4 in the same process, best of each, median): %.1f ms\n",
                    bench::Median(c.warm));
    }
    const Case& on = cases[1];
    std::printf("  pairs, first listing: progress on / off %s\n", qPrintable(bench::Spread(bench::Ratios(on.cold, cases[0].cold), 2)));
    std::printf("  pairs, first listing in process (progress off) / the list widget's floor %s\n",
                qPrintable(bench::Spread(bench::Ratios(cases[0].cold, cases[2].cold), 2)));
    if (cases.size() > 3) {
        const Case& t = cases[3];
        std::printf("  pairs, first listing: FreeTDS / in process (both progress on) %s\n",
                    qPrintable(bench::Spread(bench::Ratios(t.cold, on.cold), 2)));
        std::printf("  pairs, first listing through FreeTDS / the server's floor %s\n",
                    qPrintable(bench::Spread(bench::Ratios(t.cold, cases[4].cold), 2)));
        std::printf("  goal: first listing through FreeTDS under 250 ms: %s (median %.1f ms)\n",
                    bench::Median(t.cold) < 250.0 ? "met" : "not met", bench::Median(t.cold));
    } else {
        std::printf("  FreeTDS part skipped: no T-SQL server given (--tsql CONNECTION_STRING or QORVEL_TSQL_CS)\n");
    }
    std::printf("load average at the end: %s\n", qPrintable(bench::LoadAverage()));
    return 0;
}
