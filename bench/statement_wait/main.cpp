// Statement wait benchmark: what running each statement under the program's statement waiter
// (the statement on a worker, the user-interface thread waiting with Esc watched) costs beside
// running it on the calling thread. N trivial statements ("select 1", read and dropped) on one
// session, through SQLite's ODBC driver, or through any ODBC connection string given with --cs
// (e.g. FreeTDS against the test server). The two ways alternate, several rounds in one process;
// the figure is the median time per statement of each way and their difference.
//   bench_statement_wait [--count N] [--rounds R] [--driver PATH] [--cs CONNECTION_STRING] [--sql TEXT]
#include "bench_util.h"
#include "plain_odbc.h"

#include "services/escape_watch.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

// Microseconds per statement for count statements on the session.
double perStatementUs(qv::db::Query& q, int count)
{
    const double ms = bench::TimeMs([&] {
        for (int i = 0; i < count; ++i)
            q.ExecSQL();
    });
    return ms * 1000.0 / count;
}

// Processor time (µs) and wall time (µs) per batch for count batches of sql sent straight to the
// session on the calling thread; ownRead marks them as the program's own reads, which the session
// does not follow with the read of the server's transaction state.
struct PerBatch {
    double cpuUs = 0, wallUs = 0;
};
PerBatch perBatch(qv::db::Connection& conn, const QString& sql, bool ownRead, int count)
{
    qv::db::StatementRequest r;
    r.sql = sql;
    r.direct = true;
    r.noScan = true;
    r.keepRows = false;
    r.ownRead = ownRead;
    const double cpu0 = bench::ProcessCpuMs();
    const double ms = bench::TimeMs([&] {
        for (int i = 0; i < count; ++i)
            conn.Execute(r);
    });
    return PerBatch{(bench::ProcessCpuMs() - cpu0) * 1000.0 / count, ms * 1000.0 / count};
}

} // namespace

int main(int argc, char** argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = bench::ArgValue(args, "--count", QStringLiteral("10000")).toInt();
    const int rounds = bench::ArgValue(args, "--rounds", QStringLiteral("5")).toInt();
    QTemporaryDir dir;
    QString cs = bench::ArgValue(args, "--cs");
    if (cs.isEmpty()) {
        const QString driver = bench::ArgValue(args, "--driver", bench::SqliteOdbcDriver());
        if (driver.isEmpty()) {
            std::fprintf(stderr, "SQLite's ODBC driver is not installed; give --driver or --cs\n");
            return 1;
        }
        cs = bench::SqliteConnectionString(driver, dir.filePath(QStringLiteral("wait.db")));
    }
    try {
        qv::db::Connection conn;
        conn.Params().setValue(QStringLiteral("ConnectionString"), cs);
        conn.Open();
        qv::db::Query q;
        q.SetConnection(&conn);
        q.SetSQLText(bench::ArgValue(args, "--sql", QStringLiteral("select 1")));
        q.ExecSQL(); // connected and prepared once before the clock
        std::vector<double> direct, waited;
        for (int r = 0; r < rounds; ++r) {
            qv::db::SetStatementWaiter(nullptr);
            direct.push_back(perStatementUs(q, count));
            qv::db::SetStatementWaiter(qv::WaitForStatement);
            waited.push_back(perStatementUs(q, count));
        }
        qv::db::SetStatementWaiter(nullptr);
        const double d = bench::Median(direct), w = bench::Median(waited);
        std::printf("%d statements per round, %d rounds (%s)\n", count, rounds,
                    bench::ArgValue(args, "--cs").isEmpty() ? "SQLite ODBC" : "given connection string");
        std::printf("on the calling thread:   %.2f us per statement\n", d);
        std::printf("under the waiter:        %.2f us per statement\n", w);
        std::printf("difference:              %.2f us per statement (%.1f%%)\n", w - d, d > 0 ? (w - d) * 100.0 / d : 0.0);
        bench::Report("direct_us", d);
        bench::Report("waited_us", w);
        // The read of the server's state after a batch: the same batch followed by it (a batch
        // of the user's) and not (a read of the program's own), alternating; the difference is
        // what the read costs the client and the wall clock per batch.
        std::vector<double> cpuFollowed, cpuAlone, wallFollowed, wallAlone;
        const QString sql = bench::ArgValue(args, "--sql", QStringLiteral("select 1"));
        for (int r = 0; r < rounds; ++r) {
            const PerBatch followed = perBatch(conn, sql, false, count);
            const PerBatch alone = perBatch(conn, sql, true, count);
            cpuFollowed.push_back(followed.cpuUs);
            cpuAlone.push_back(alone.cpuUs);
            wallFollowed.push_back(followed.wallUs);
            wallAlone.push_back(alone.wallUs);
        }
        const double cf = bench::Median(cpuFollowed), ca = bench::Median(cpuAlone);
        const double wf = bench::Median(wallFollowed), wa = bench::Median(wallAlone);
        std::printf("batch followed by the state read:  %.2f us client processor time, %.2f us wall\n", cf, wf);
        std::printf("the same batch without it:         %.2f us client processor time, %.2f us wall\n", ca, wa);
        std::printf("the state read:                    %.2f us client processor time (goal under 50 us), %.2f us wall\n",
                    cf - ca, wf - wa);
        std::printf("load %s\n", qPrintable(bench::LoadAverage()));
        bench::Report("state_read_cpu_us", cf - ca);
        bench::Report("state_read_wall_us", wf - wa);
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
