// Script runner benchmark: a script file of many small batches ("insert into t values (…)" and a
// "go" line, N times) run by the script runner (ScriptRunner, the logic under the script window)
// on one session under the program's statement waiter, against any ODBC connection string (the
// T-SQL engine on loopback, the TDS test server). The figures are the run's wall time, the
// process's processor time (the client's share of it) and both per batch. The table is made in
// the database given (created when missing) and emptied before the run.
//   bench_script_run --cs CONNECTION_STRING [--batches N] [--database NAME] [--go-on]
// --go-on runs as the script window does with "エラーが発生した時点で処理を中断する" off: the run
// goes on after errors, and reads the server's state after every batch.
#include "bench_util.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/textcodec.h"
#include "services/escape_watch.h"
#include "sql/exec_script.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString cs = bench::ArgValue(args, "--cs");
    const int batches = bench::ArgValue(args, "--batches", QStringLiteral("10000")).toInt();
    const QString database = bench::ArgValue(args, "--database", QStringLiteral("qvbench"));
    const bool goOn = args.contains(QStringLiteral("--go-on"));
    if (cs.isEmpty()) {
        std::fprintf(stderr, "give --cs CONNECTION_STRING (the T-SQL engine's, or the TDS test server's)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("batches.sql"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        QByteArray text;
        for (int i = 0; i < batches; ++i)
            text += "insert into t values (" + QByteArray::number(i) + ", N'row " + QByteArray::number(i) + "')\r\ngo\r\n";
        f.write(text);
    }
    try {
        qv::db::Connection conn;
        conn.Params().setValue(QStringLiteral("ConnectionString"), cs);
        conn.Open();
        qv::db::Query q;
        q.SetConnection(&conn);
        q.SetParamCreate(false);
        const QString quoted = qv::db::quoteName(database);
        for (const QString& sql : {QStringLiteral("if db_id(N'") + QString(database).replace(QLatin1Char('\''), QStringLiteral("''"))
                                       + QStringLiteral("') is null create database ") + quoted,
                                   QStringLiteral("use ") + quoted,
                                   QStringLiteral("if object_id(N'dbo.t') is null create table dbo.t (a int, b nvarchar(30))"),
                                   QStringLiteral("truncate table dbo.t")}) {
            q.SetSQLText(sql);
            q.ExecSQL();
        }
        qv::db::SetStatementWaiter(qv::WaitForStatement);
        qv::ScriptRunner runner(q);
        const double cpu0 = bench::ProcessCpuMs();
        qv::ScriptRunOutcome out;
        const double ms = bench::TimeMs([&] {
            out = runner.Run(database, {path}, qv::TextEncoding::get(qv::TextEncoding::Utf8), !goOn);
        });
        const double cpu = bench::ProcessCpuMs() - cpu0;
        qv::db::SetStatementWaiter(nullptr);
        q.SetSQLText(QStringLiteral("select count(*) from dbo.t"));
        q.Open();
        const qint64 rows = q.Fields().at(0)->AsInteger();
        q.Close();
        std::printf("%d batches, %d errors, %lld rows in the table (load %s)\n", batches, out.errors, static_cast<long long>(rows),
                    qPrintable(bench::LoadAverage()));
        std::printf("run:        %.2f s wall, %.2f s client processor time\n", ms / 1000.0, cpu / 1000.0);
        std::printf("per batch:  %.1f us wall, %.1f us client processor time\n", ms * 1000.0 / batches, cpu * 1000.0 / batches);
        bench::Report("run_ms", ms);
        bench::Report("cpu_ms", cpu);
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
