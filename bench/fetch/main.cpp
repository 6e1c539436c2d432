// Fetch benchmark: 1,000,000 rows × 6 columns (int, bigint, nvarchar, decimal, datetime, NULLs)
// from a SQLite database through SQLite's ODBC driver. Query::Open into our data set against a
// plain ODBC loop (SQLFetch + SQLGetData per cell) over the same file. Each side runs in a fresh
// process of its own (neither reuses the other's heap or warmed driver); the headline is that
// process's first call (connect, run, every row read; letting the rows go again is not timed on
// either side), beside the best of the warm calls after it, and the peak memory of the first
// call. The sides alternate, several rounds in one run. Each side runs twice: in a process that
// never started a thread, and in one that has, as the program's own process on a desktop (see
// bench::LeaveSingleThreaded); each ratio compares processes in the same state. Through FreeTDS
// a second plain loop reads each column in its own type, and every side's client processor time
// is reported beside its wall time (the server's own time is a floor no client goes below).
//   bench_fetch [--rows N] [--driver PATH] [--rounds R] [--warm W] [--tsql CONNECTION_STRING [--tsql-only]]
#include "bench_util.h"
#include "plain_odbc.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Our path: a connection and Query::Open (every row into the data set). The rows stay in
// `keep` until the caller drops them, so that closing is not timed as part of reading.
struct OurSide {
    qv::db::Connection conn;
    qv::db::Query q;
};

qint64 ourOpen(const QString& cs, const QString& sql, std::unique_ptr<OurSide>& keep)
{
    keep = std::make_unique<OurSide>();
    keep->conn.Params().setValue(QStringLiteral("ConnectionString"), cs);
    keep->conn.Open();
    keep->q.SetConnection(&keep->conn);
    keep->q.SQL().SetText(sql);
    keep->q.Open();
    return keep->q.RecordCount();
}

// The storage size of the rows and the CSV size of the same rows (every value's text in UTF-8,
// "," between values, CR LF per row).
void sizes(const qv::db::Query& q, double& storageMb, double& csvMb)
{
    auto table = q.Table();
    storageMb = static_cast<double>(table->memoryUsed()) / 1048576.0;
    qint64 total = 0;
    for (qint64 r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c)
            total += table->text(c, r).toUtf8().size() + (c > 0 ? 1 : 0);
        total += 2;
    }
    csvMb = static_cast<double>(total) / 1048576.0;
}

int runChild(const QString& side, const QStringList& args)
{
    const QString cs = args.contains(QStringLiteral("--cs")) ? bench::ArgValue(args, "--cs")
                                                            : bench::SqliteConnectionString(bench::ArgValue(args, "--driver"), bench::ArgValue(args, "--db"));
    const QString sql = bench::ArgValue(args, "--sql", QStringLiteral("select * from t"));
    const int warm = bench::ArgValue(args, "--warm", QStringLiteral("2")).toInt();
    const bool plain = side == QLatin1String("plain") || side == QLatin1String("native");
    const bool native = side == QLatin1String("native");
    if (args.contains(QStringLiteral("--threaded")))
        bench::LeaveSingleThreaded();
    try {
        bench::ResetPeak();
        bench::Report("single_threaded", bench::SingleThreaded() ? 1 : 0);
        qint64 rows = 0;
        // Each call connects, runs the statement and reads every row; what it read is let go
        // after the clock, on both sides.
        std::unique_ptr<bench::PlainOdbc> plainKeep;
        std::unique_ptr<OurSide> ourKeep;
        double cpuMs = 0;
        auto call = [&] {
            const double cpu0 = bench::ProcessCpuMs();
            const double ms = bench::TimeMs([&] {
                if (plain) {
                    plainKeep = std::make_unique<bench::PlainOdbc>(cs);
                    rows = native ? plainKeep->ReadAllNative(sql.toUtf8()) : plainKeep->ReadAll(sql.toUtf8());
                } else {
                    rows = ourOpen(cs, sql, ourKeep);
                }
            });
            cpuMs = bench::ProcessCpuMs() - cpu0;
            return ms;
        };
        const double cold = call();
        bench::Report("cold_cpu_ms", cpuMs);
        bench::Report("peak_mb", bench::PeakMb());
        double warmBest = cold;
        for (int i = 0; i < warm; ++i) {
            plainKeep.reset();
            ourKeep.reset();
            warmBest = i == 0 ? call() : std::min(warmBest, call());
        }
        if (!plain && args.contains(QStringLiteral("--csv"))) {
            double storage = 0, csv = 0;
            sizes(ourKeep->q, storage, csv);
            bench::Report("storage_mb", storage);
            bench::Report("csv_mb", csv);
        }
        bench::Report("cold_ms", cold);
        bench::Report("warm_ms", warmBest);
        bench::Report("rows", static_cast<double>(rows));
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "bench_fetch (%s): %s\n", qPrintable(side), e.what());
        return 1;
    }
    return 0;
}

// Runs the sides in turn, `rounds` times, and prints them side by side with the ratios of
// Query::Open to each plain loop, pair by pair (a pair: the two in the same round). bothStates:
// the sides in a single-threaded process and in one with a thread; otherwise only the latter
// (the program's own state). native: a plain loop that reads each column in its own type beside
// the one that reads every cell as text.
void compare(const QStringList& common, int rounds, bool bothStates, bool native, double goal = 0.9)
{
    struct Side {
        const char* name;
        const char* kind; // "plain", "native" or "open"
        bool threaded;
        std::vector<double> cold, cpu, peak;
        double warm = 1e300, rows = 0;
        int singleThreaded = 0; // rounds whose process was single-threaded at the step
    };
    std::vector<Side> sides;
    for (const bool threaded : {false, true}) {
        if (!threaded && !bothStates)
            continue; // the program's own state only
        sides.push_back({threaded ? "text, thread" : "text loop", "plain", threaded, {}, {}, {}});
        if (native)
            sides.push_back({threaded ? "native, thread" : "native loop", "native", threaded, {}, {}, {}});
        sides.push_back({threaded ? "Open, thread" : "Query::Open", "open", threaded, {}, {}, {}});
    }
    const int n = static_cast<int>(sides.size());
    double storage = 0, csv = 0;
    for (int r = 0; r < rounds; ++r) {
        // Each round starts with another side, so that none always meets a cooler page cache.
        for (int k = 0; k < n; ++k) {
            Side& side = sides[static_cast<size_t>((k + r) % n)];
            QStringList a{QStringLiteral("--child"), QString::fromLatin1(side.kind)};
            a << common;
            if (side.threaded)
                a << QStringLiteral("--threaded");
            if (QLatin1String(side.kind) == QLatin1String("open") && side.threaded == !bothStates && r == 0)
                a << QStringLiteral("--csv");
            const QMap<QString, double> f = bench::RunChild(a);
            if (!f.contains(QStringLiteral("cold_ms"))) {
                std::fprintf(stderr, "bench_fetch: a child run failed\n");
                return;
            }
            side.cold.push_back(f.value(QStringLiteral("cold_ms")));
            side.cpu.push_back(f.value(QStringLiteral("cold_cpu_ms")));
            side.peak.push_back(f.value(QStringLiteral("peak_mb")));
            side.warm = std::min(side.warm, f.value(QStringLiteral("warm_ms")));
            side.rows = f.value(QStringLiteral("rows"));
            side.singleThreaded += f.value(QStringLiteral("single_threaded")) != 0 ? 1 : 0;
            if (f.contains(QStringLiteral("csv_mb"))) {
                storage = f.value(QStringLiteral("storage_mb"));
                csv = f.value(QStringLiteral("csv_mb"));
            }
        }
    }
    const auto row = [&](const char* label, const char* format, auto value) {
        std::printf("%-48s", label);
        for (const Side& side : sides)
            std::printf(format, value(side));
        std::printf("\n");
    };
    std::printf("%-48s", "");
    for (const Side& side : sides)
        std::printf(" %14s", side.name);
    std::printf("\n");
    row("rows", " %14.0f", [](const Side& s) { return s.rows; });
    row("first call in a fresh process, wall (ms, median)", " %14.1f", [](const Side& s) { return bench::Median(s.cold); });
    row("  its client processor time (ms, median)", " %14.1f", [](const Side& s) { return bench::Median(s.cpu); });
    row("warm best, wall (ms)", " %14.1f", [](const Side& s) { return s.warm; });
    row("peak memory of the first call (MB)", " %14.1f", [](const Side& s) { return bench::Median(s.peak); });
    row("single-threaded at the step (rounds)", " %14d", [](const Side& s) { return s.singleThreaded; });
    std::printf("data set storage: %.1f MB\n", storage);
    const Side* openSide = nullptr;
    for (const Side& open : sides) {
        if (QLatin1String(open.kind) != QLatin1String("open"))
            continue;
        openSide = &open;
        for (const Side& loop : sides) {
            if (loop.threaded != open.threaded || QLatin1String(loop.kind) == QLatin1String("open"))
                continue;
            std::printf("Open / %s, %s, pairs' median (min .. max): wall %s, client processor %s (goal: at most %.2f)\n",
                        loop.name, open.threaded ? "process with a thread" : "single-threaded process",
                        qPrintable(bench::Spread(bench::Ratios(open.cold, loop.cold), 2)),
                        qPrintable(bench::Spread(bench::Ratios(open.cpu, loop.cpu), 2)), goal);
        }
    }
    const double op = openSide ? bench::Median(openSide->peak) : 0.0;
    const double pp = bench::Median(sides[0].peak);
    std::printf("same rows as CSV: %.1f MB; Open peak / CSV: %.2f (goal: at most 2.00); text loop peak %.1f MB, Open peak %.1f MB\n",
                csv, csv > 0 ? op / csv : 0.0, pp, op);
    std::printf("(%d rounds, sides in turn, each call in its own process first)\n", rounds);
}

// The same comparison through FreeTDS against a T-SQL server (--tsql CONNECTION_STRING, or the
// environment's QORVEL_TSQL_CS): the rows are made on the server from a numbers CTE into a table
// of mixed types, read by both sides with the same statement, and dropped again at the end.
void fetchThroughFreeTds(const QStringList& args, qint64 rows, int rounds, const QString& warm)
{
    QString cs = bench::ArgValue(args, "--tsql", qEnvironmentVariable("QORVEL_TSQL_CS"));
    std::printf("\nFreeTDS against a T-SQL server\n");
    if (cs.isEmpty()) {
        std::printf("skipped: no T-SQL server given (--tsql CONNECTION_STRING or QORVEL_TSQL_CS, e.g. the line "
                    "tsql-engine/start prints)\n");
        return;
    }
    const QString table = QStringLiteral("dbo.qv_fetch_bench");
    // Digits 0-9 crossed with themselves: as many as the row count needs.
    int digits = 1;
    for (qint64 top = 10; top < rows; top *= 10)
        ++digits;
    QString from = QStringLiteral("d d0");
    QString number = QStringLiteral("d0.n");
    qint64 scale = 1;
    for (int i = 1; i < digits; ++i) {
        scale *= 10;
        from += QStringLiteral(" cross join d d%1").arg(i);
        number += QStringLiteral(" + %1 * d%2.n").arg(scale).arg(i);
    }
    try {
        QElapsedTimer t;
        t.start();
        qv::db::Connection conn;
        conn.Params().setValue(QStringLiteral("ConnectionString"), cs);
        conn.Open();
        qv::db::Query q;
        q.SetConnection(&conn);
        q.SetParamCreate(false);
        for (const QString& sql :
             {QStringLiteral("if object_id('%1') is not null drop table %1").arg(table),
              QStringLiteral("create table %1 (id int, big bigint, name nvarchar(40), code varchar(20), amount decimal(12,2), "
                             "rate float, stamp datetime, empty nvarchar(20))")
                  .arg(table),
              QStringLiteral("with d(n) as (select 0 union all select 1 union all select 2 union all select 3 union all select 4 "
                             "union all select 5 union all select 6 union all select 7 union all select 8 union all select 9), "
                             "c(x) as (select %2 + 1 from %3) "
                             "insert into %1 select x, cast(x as bigint) * 4294967311, N'name_' + cast(x as nvarchar(10)) + N'_名前', "
                             "'CODE-' + right('0000000' + cast(x as varchar(10)), 8), (x %% 100000) * 1.25, cast(x as float) / 7, "
                             "dateadd(second, x %% 5000000, '20240101'), null from c where x <= %4")
                  .arg(table, number, from)
                  .arg(rows)
                  .replace(QLatin1String("%%"), QLatin1String("%"))}) {
            q.SQL().SetText(sql);
            q.ExecSQL();
        }
        conn.Close();
        std::printf("%lld rows x 8 columns made on the server in %.2f s\n", static_cast<long long>(rows),
                    static_cast<double>(t.elapsed()) / 1000.0);
    } catch (const qv::Exception& e) {
        std::printf("skipped: cannot make the rows on the T-SQL server: %s\n", e.what());
        return;
    }
    compare({QStringLiteral("--cs"), cs, QStringLiteral("--sql"), QStringLiteral("select * from %1").arg(table),
             QStringLiteral("--warm"), warm},
            rounds, false, true, 0.7);
    try {
        qv::db::Connection conn;
        conn.Params().setValue(QStringLiteral("ConnectionString"), cs);
        conn.Open();
        qv::db::Query q;
        q.SetConnection(&conn);
        q.SQL().SetText(QStringLiteral("drop table %1").arg(table));
        q.ExecSQL();
    } catch (const qv::Exception& e) {
        std::printf("the table %s is left on the server: %s\n", qPrintable(table), e.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString childCase;
    if (bench::IsChild(args, &childCase))
        return runChild(childCase, args);

    const qint64 rows = bench::ArgValue(args, "--rows", QStringLiteral("1000000")).toLongLong();
    const QString driver = bench::ArgValue(args, "--driver", bench::SqliteOdbcDriver());
    const int rounds = std::max(1, bench::ArgValue(args, "--rounds", QStringLiteral("3")).toInt());
    const QString warm = bench::ArgValue(args, "--warm", QStringLiteral("2"));
    if (args.contains(QStringLiteral("--tsql-only"))) {
        std::printf("load average at the start: %s\n", qPrintable(bench::LoadAverage()));
        fetchThroughFreeTds(args, rows, rounds, warm);
        std::printf("load average at the end: %s\n", qPrintable(bench::LoadAverage()));
        return 0;
    }
    if (driver.isEmpty()) {
        std::printf("bench_fetch: SQLite's ODBC driver (libsqliteodbc) is not installed\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/fetch.db");
    try {
        QElapsedTimer t;
        t.start();
        qv::db::Connection conn;
        conn.Params().setValue(QStringLiteral("ConnectionString"), bench::SqliteConnectionString(driver, file));
        conn.Open();
        qv::db::Query q;
        q.SetConnection(&conn);
        q.SQL().SetText(QStringLiteral("create table t (id int, big bigint, name nvarchar(40), amount decimal(12,2), "
                                       "stamp datetime, empty nvarchar(20))"));
        q.ExecSQL();
        q.SetParamCreate(false);
        q.SQL().SetText(QStringLiteral(
                            "insert into t with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) "
                            "select x, x * 4294967311, 'name_' || x || '_名前', (x %% 100000) * 1.25, "
                            "datetime('2024-01-01', '+' || (x %% 5000000) || ' seconds'), null from c")
                            .arg(rows)
                            .replace(QLatin1String("%%"), QLatin1String("%")));
        q.ExecSQL();
        conn.Close();
        std::printf("bench_fetch: %lld rows x 6 columns made in %.2f s (SQLite file %.1f MB)\n", static_cast<long long>(rows),
                    static_cast<double>(t.elapsed()) / 1000.0, static_cast<double>(QFile(file).size()) / 1048576.0);
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "bench_fetch: cannot make the database: %s\n", e.what());
        return 0;
    }

    const QStringList common{QStringLiteral("--db"), file, QStringLiteral("--driver"), driver, QStringLiteral("--warm"), warm};
    std::printf("\nSQLite's ODBC driver\n");
    std::printf("load average at the start: %s\n", qPrintable(bench::LoadAverage()));
    compare(common, rounds, true, false);
    fetchThroughFreeTds(args, rows, rounds, warm);
    std::printf("load average at the end: %s\n", qPrintable(bench::LoadAverage()));
    return 0;
}
