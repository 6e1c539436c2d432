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
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
