// Re-create check benchmark: the check before COMMIT of a table re-create on a wide table (1,000
// columns by default), against a server given by an ODBC connection string (QORVEL_TEST_DSN, e.g.
// the T-SQL engine, or --cs). It makes a database of its own with the table (an identity key,
// columns of six types, a default constraint on every fifth, an index, a few rows), then in each
// round, inside one transaction as an apply runs it: the check's read before, the re-create's own
// statements (backup, DROP, CREATE TABLE, copy back, DROP of the backup), the check's read after
// and the comparison, then COMMIT. The figures: each read (the statement and the decoding of its
// answer), the re-create's statements, and the two reads against the re-create's time, the anchor.
// Then the same change the user makes: the table window, opened from the connection window of
// the program logged on to that server, changes a column's type and applies it (作成, every
// question answered はい), which re-creates the table with its rows; the figures are the whole
// apply, the check's two reads inside it, and the apply's own time without them (the anchor the
// reads are held against).
// It prints figures and never fails: without a server it says so and stops.
//   bench_recreate_check [--columns N] [--rounds R] [--rows N] [--parts] [--no-window] [--cs CONNECTION_STRING]
#include "bench_util.h"

#include "connection/connection_commands.h"
#include "connection/ddl_exec.h"
#include "connection/object_window.h"
#include "connection/recreate_check.h"
#include "platform/db/column_texts.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "services/application.h"
#include "services/options.h"
#include "shell/main_window.h"
#include "support/connection_string.h"
#include "sql/sql_commands.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "controls/grid/string_grid.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

namespace {

const QString Database = QStringLiteral("qv_bench_recreate_check");

QString ColumnName(int i) { return QStringLiteral("column_%1").arg(i, 4, 10, QLatin1Char('0')); }

// The table's columns after its key, with their defaults, as CREATE TABLE writes them.
QStringList ColumnDefinitions(int columns)
{
    static const char* types[] = {"int", "nvarchar(50)", "decimal(18, 2)", "datetime2", "varchar(50)", "bit"};
    QStringList out{QStringLiteral("[id] int IDENTITY(1, 1) NOT NULL CONSTRAINT [PK_Wide] PRIMARY KEY")};
    for (int i = 1; i < columns; ++i) {
        const int kind = i % 6;
        QString d = QStringLiteral("[") + ColumnName(i) + QStringLiteral("] ") + QLatin1String(types[kind]) +
                    QStringLiteral(" NULL");
        if (i % 5 == 0 && kind != 3)
            d += QStringLiteral(" CONSTRAINT [DF_Wide_") + QString::number(i) + QStringLiteral("] DEFAULT (0)");
        out << d;
    }
    return out;
}

QString CreateTable(const QString& name, int columns)
{
    return QStringLiteral("CREATE TABLE [dbo].[") + name + QStringLiteral("] (\n  ") +
           ColumnDefinitions(columns).join(QStringLiteral(",\n  ")) + QStringLiteral("\n)");
}

void Exec(db::Connection& c, const QString& sql)
{
    db::Query q;
    q.SetConnection(&c);
    q.SetSQLText(sql);
    q.ExecSQL();
}

// The check's read as the program takes it: the statement, its answer decoded.
recreate::Snapshot Read(db::Connection& c, const recreate::Target& target, int version)
{
    db::Query q;
    q.SetConnection(&c);
    q.SetSQLText(recreate::SnapshotSql(target, version));
    q.Open();
    return recreate::ReadAnswer(&q);
}

// Each part of the read alone (each select read as rows of its own, each "union all" member of
// the last), slowest first: where the read's time goes on the server at hand.
void TimeParts(db::Connection& c, const recreate::Target& target, int version)
{
    QString sql = recreate::SnapshotSql(target, version).remove(QStringLiteral(" /* re-create check */"));
    const qsizetype from = sql.indexOf(QStringLiteral("select s.k, s.v from (\n"));
    const qsizetype to = sql.lastIndexOf(QStringLiteral("\n) s where"));
    if (from < 0 || to < 0)
        return;
    QStringList parts;
    for (const QString& line : sql.left(from).split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("select ")))
            parts << line;
    const qsizetype first = parts.size();
    parts << sql.mid(from + 23, to - from - 23).split(QStringLiteral("\nunion all "));
    QList<QPair<double, QString>> times;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        db::Query q;
        q.SetConnection(&c);
        q.SetSQLText(i < first ? part : QStringLiteral("select s.k, s.v from (") + part + QStringLiteral(") s where s.v is not null"));
        const double ms = bench::TimeMs([&] {
            q.Open();
            db::ForEachRow(&q, [](const db::DataSet&) {});
            q.Close();
        });
        times << qMakePair(ms, part.simplified().left(150));
    }
    std::sort(times.begin(), times.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  each part of the read alone (%lld parts), ms:\n", static_cast<long long>(times.size()));
    for (const auto& [ms, text] : times)
        std::printf("    %7.1f  %s\n", ms, qPrintable(text));
}

// The user's way: the program logs on to the server of `cs` (its command line), opens the table
// window from the connection window, changes the type of one int column to bigint each round
// and applies it, every question answered はい. Prints the apply, the check's reads inside it
// and the apply's own time without them.
void TimeWindowApply(const QString& cs, const QString& database, int rounds)
{
    QTemporaryDir work;
    TfrmDefine::MessageHook = [](const QString&, int) { return 6; }; // はい
    TfrmDDLExec::AskHook = [](QWidget*, const QString&) { return 6; };
    QStringList log;
    QStringList errors; // what the program would show in an error box
    SetExceptionBox([&errors](const QString&, const QString& text, bool) { errors << text; });
    QTimer closer; // an execution window that has finished is closed, its log kept
    QObject::connect(&closer, &QTimer::timeout, [&log] {
        for (TfrmDDLExec* e : TfrmDDLExec::OpenWindows())
            if (e->isVisible() && !e->Run().running()) {
                log << e->LogLines();
                e->close();
            }
    });
    closer.start(20);
    const QString server = qvtest::DsnServerText(cs);
    TfrmMain main;
    // The bench's options, set once the main window has loaded its settings (which would put the
    // saved ones back) and before it logs on, so that they hold for the whole run.
    qvOption.ShowDDL = false;
    qvOption.CloseDDL = true;
    qvOption.BackupData = true;
    qvOption.TempDir = work.path() + u'/';
    qvOption.QueryTimeout = 0; // a slow catalog read of the engine's is waited for, not measured
    InstallConnectionCommands(main);
    InstallSqlCommands(main);
    main.setCommandLineArguments({qvtest::DsnLogOnSwitch(cs, server)});
    main.resize(1280, 900);
    main.show();
    main.FormPaint();
    auto* conn = dynamic_cast<TfrmObject*>(main.CurrentForm());
    if (!conn) {
        std::printf("  the table window's apply: the program did not log on to %s; not measured\n", qPrintable(server));
        return;
    }
    std::vector<double> applies, reads, own, ratios;
    double firstApply = 0, firstReads = 0;
    int committed = 0;
    for (int round = 0; round <= rounds; ++round) {
        auto* w = qobject_cast<TfrmTable*>(conn->OpenObject(ObjType::Table, database, QStringLiteral("dbo"),
                                                            QStringLiteral("Wide"), omDefine, false, 0, QString()));
        if (!w) {
            std::printf("  the table window's apply: the window did not open; not measured: %s\n", qPrintable(errors.join(u' ')));
            return;
        }
        main.AddChildWindow(w);
        // Grid row 7 + 6k is column_00(6 + 6k), an int column (the key is row 1).
        const int row = 7 + 6 * round;
        w->grdColumn->SetCells(table::colType, row, QStringLiteral("bigint"));
        w->grdColumnSetEditText(table::colType, row, QStringLiteral("bigint"));
        log.clear();
        const recreate::ReadTotals before = recreate::ReadsSoFar();
        const double ms = bench::TimeMs([&] {
            w->actCompile->trigger();
            TfrmDDLExec::WaitProc();
            QCoreApplication::processEvents();
        });
        const recreate::ReadTotals after = recreate::ReadsSoFar();
        const double readMs = after.ms - before.ms;
        // Both reads ran and nothing failed. The check may still roll the run back: the T-SQL
        // engine names every default constraint anew at its CREATE, which the check finds.
        const bool applied = after.reads - before.reads == 2 && errors.isEmpty();
        committed += w->Modified() ? 0 : 1;
        TfrmDefine::MessageHook = [](const QString&, int) { return 7; }; // a change left is given up
        w->actExit->trigger();
        TfrmDefine::MessageHook = [](const QString&, int) { return 6; };
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!applied) {
            std::printf("  the table window's apply did not go through (%lld reads): %s\n",
                        static_cast<long long>(after.reads - before.reads), qPrintable((errors + log).join(u' ').left(600)));
            return;
        }
        if (round == 0) {
            firstApply = ms, firstReads = readMs;
            continue;
        }
        applies.push_back(ms), reads.push_back(readMs), own.push_back(ms - readMs);
        ratios.push_back(readMs / (ms - readMs));
    }
    std::printf("  the table window's apply (a column's type changed, the table re-created with its rows; %d of %d "
                "committed, the rest rolled back by the check):\n",
                committed, rounds + 1);
    std::printf("    first in the session: apply %.0f ms, the check's two reads %.0f ms, its own time %.0f ms\n", firstApply,
                firstReads, firstApply - firstReads);
    std::printf("    median (min .. max) of %d further applies, ms:\n", rounds);
    std::printf("      the apply:                        %s\n", qPrintable(bench::Spread(applies, 0)));
    std::printf("      the check's two reads in it:      %s\n", qPrintable(bench::Spread(reads, 0)));
    std::printf("      anchor, the apply's own time:     %s\n", qPrintable(bench::Spread(own, 0)));
    std::printf("      the two reads / the apply's own:  %s (goal under 0.5)\n", qPrintable(bench::Spread(ratios, 2)));
    bench::Report("window_apply_ms", bench::Median(applies));
    bench::Report("window_reads_ms", bench::Median(reads));
    bench::Report("window_own_ms", bench::Median(own));
    bench::Report("window_reads_per_own", bench::Median(ratios));
}

int MajorVersion(db::Connection& c)
{
    db::Query q;
    q.SetConnection(&c);
    q.SetSQLText(QStringLiteral("select convert(nvarchar(128), serverproperty('productversion'))"));
    q.Open();
    int v = 0;
    db::ForEachRow(&q, [&v](const db::DataSet& row) { v = db::RowStrings(row).value(0).section(u'.', 0, 0).toInt(); });
    q.Close();
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    bench::DefaultToOffscreen();
    QTemporaryDir home; // the program's settings and folders, away from the user's own
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("QORVEL_SETTINGS", (home.path() + "/QVS22.reg").toUtf8());
    TqvApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int columns = bench::ArgValue(args, "--columns", QStringLiteral("1000")).toInt();
    const int rounds = bench::ArgValue(args, "--rounds", QStringLiteral("5")).toInt();
    const int rowCount = bench::ArgValue(args, "--rows", QStringLiteral("100")).toInt();
    QString cs = bench::ArgValue(args, "--cs", qEnvironmentVariable("QORVEL_TEST_DSN"));
    std::printf("bench_recreate_check: the check before COMMIT of a re-create of a table of %d columns\n", columns);
    if (cs.isEmpty()) {
        std::printf("  no server: give QORVEL_TEST_DSN or --cs (an ODBC connection string); nothing measured\n");
        return 0;
    }
    try {
        db::Connection conn;
        conn.Params().setValue(QStringLiteral("ConnectionString"), cs);
        conn.Open();
        const int version = MajorVersion(conn);
        // A database of its own, made anew.
        Exec(conn, QStringLiteral("if db_id(N'") + Database + QStringLiteral("') is not null drop database [") + Database +
                       u']');
        Exec(conn, QStringLiteral("create database [") + Database + u']');
        Exec(conn, QStringLiteral("use [") + Database + u']');
        Exec(conn, CreateTable(QStringLiteral("Wide"), columns));
        Exec(conn, QStringLiteral("CREATE NONCLUSTERED INDEX [IX_Wide_a] ON [dbo].[Wide] ([column_0001], [column_0002])"));
        for (int r = 0; r < rowCount; ++r)
            Exec(conn, QStringLiteral("insert into [dbo].[Wide] ([column_0001], [column_0002]) values (N'row %1', %1)").arg(r));
        // The user's way first, while the engine's catalog holds few rows of dropped tables (its
        // reads of a table's columns slow down with every re-create of 1,000 columns).
        if (!args.contains(QStringLiteral("--no-window"))) {
            Exec(conn, QStringLiteral("use master")); // nothing of this session stands in the program's way
            TimeWindowApply(cs, Database, rounds);
            Exec(conn, QStringLiteral("use [") + Database + u']');
        }
        const recreate::Target target{recreate::Scope::Object, Database, QStringLiteral("dbo"), QStringLiteral("Wide"), true};
        // The re-create's own statements, as the table window sends them for a change that keeps
        // the rows: the backup, the DROP, the CREATE TABLE, the copy back, the backup's DROP.
        QStringList copied;
        for (int i = 0; i < columns; ++i)
            copied << (i == 0 ? QStringLiteral("[id]") : u'[' + ColumnName(i) + u']');
        const QString list = copied.join(QStringLiteral(", "));
        const QStringList recreateStatements{
            QStringLiteral("SELECT * INTO [dbo].[Wide_backup] FROM [dbo].[Wide]"),
            QStringLiteral("DROP TABLE [dbo].[Wide]"),
            CreateTable(QStringLiteral("Wide"), columns),
            QStringLiteral("CREATE NONCLUSTERED INDEX [IX_Wide_a] ON [dbo].[Wide] ([column_0001], [column_0002])"),
            QStringLiteral("SET IDENTITY_INSERT [dbo].[Wide] ON"),
            QStringLiteral("INSERT INTO [dbo].[Wide] (") + list + QStringLiteral(") SELECT ") + list +
                QStringLiteral(" FROM [dbo].[Wide_backup]"),
            QStringLiteral("SET IDENTITY_INSERT [dbo].[Wide] OFF"),
            QStringLiteral("DROP TABLE [dbo].[Wide_backup]")};
        std::vector<double> before, after, own, compare, pairs;
        qsizetype properties = 0, differences = 0;
        // Round 0 is the first read in this session (the server's caches cold for it); it is
        // printed on its own and left out of the medians.
        double firstBefore = 0, firstAfter = 0, firstOwn = 0;
        for (int round = 0; round <= rounds; ++round) {
            conn.StartTransaction();
            recreate::Snapshot a, b;
            const double tb = bench::TimeMs([&] { a = Read(conn, target, version); });
            const double to = bench::TimeMs([&] {
                for (const QString& s : recreateStatements)
                    Exec(conn, s);
            });
            const double ta = bench::TimeMs([&] { b = Read(conn, target, version); });
            QList<recreate::Difference> d;
            const double tc = bench::TimeMs([&] { d = recreate::Compare(a, b, {}); });
            conn.Commit();
            properties = a.size();
            differences = d.size();
            if (round == 0)
                for (qsizetype i = 0; i < d.size() && i < 6; ++i)
                    std::printf("  a difference: %s: %s -> %s\n", qPrintable(d.at(i).property), qPrintable(d.at(i).before),
                                qPrintable(d.at(i).after));
            if (round == 0) {
                firstBefore = tb, firstAfter = ta, firstOwn = to;
                continue;
            }
            before.push_back(tb), after.push_back(ta), own.push_back(to), compare.push_back(tc);
            pairs.push_back(to > 0 ? (tb + ta) / to : 0);
        }
        if (args.contains(QStringLiteral("--parts")))
            TimeParts(conn, target, version);
        Exec(conn, QStringLiteral("use master"));
        std::printf("  server version %d; load average %s; %lld properties read, %lld differences after the re-create\n",
                    version, qPrintable(bench::LoadAverage()), static_cast<long long>(properties),
                    static_cast<long long>(differences));
        std::printf("  first round in the session: read before %.0f ms, re-create %.0f ms, read after %.0f ms\n", firstBefore,
                    firstOwn, firstAfter);
        std::printf("  median (min .. max) of %d further rounds, ms:\n", rounds);
        std::printf("    check's read before:               %s\n", qPrintable(bench::Spread(before, 0)));
        std::printf("    check's read after:                %s\n", qPrintable(bench::Spread(after, 0)));
        std::printf("    comparison (client):               %s\n", qPrintable(bench::Spread(compare, 1)));
        std::printf("    anchor, the re-create's statements: %s\n", qPrintable(bench::Spread(own, 0)));
        std::printf("    the two reads / the re-create:      %s (goal under 0.5)\n", qPrintable(bench::Spread(pairs, 2)));
        bench::Report("read_before_ms", bench::Median(before));
        bench::Report("read_after_ms", bench::Median(after));
        bench::Report("recreate_ms", bench::Median(own));
        bench::Report("reads_per_recreate", bench::Median(pairs));
        Exec(conn, QStringLiteral("drop database [") + Database + u']');
    } catch (const qv::Exception& e) {
        std::printf("  the server refused a step, nothing more measured: %s\n", qPrintable(e.message()));
    } catch (const std::exception& e) {
        std::printf("  stopped, nothing more measured: %s\n", e.what());
    }
    return 0;
}
