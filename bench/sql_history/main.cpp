// The history window with a large entry: a script of N MB (default 20) run once in the SQL
// window is the newest history entry beside 31 small ones; the window is opened and painted the
// way the SQL window's 履歴 command opens it. Anchor: reading the large entry's file whole. The
// open is measured cold (first in the process) and warm (best of 2 more). Goal: open < 1 s.
//
//   bench_sql_history [--mb N]
#include "bench_util.h"

#include "services/options.h"
#include "sql/sql_history.h"
#include "sql/sql_log_window.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

using namespace qv;

int main(int argc, char** argv)
{
    bench::DefaultToOffscreen();
    QTemporaryDir home; // the program's settings and folders, away from the user's own
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("QORVEL_SETTINGS", (home.path() + "/QVS22.reg").toUtf8());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    qint64 mb = 20;
    if (const qsizetype i = args.indexOf(QStringLiteral("--mb")); i > 0 && i + 1 < args.size())
        mb = args.at(i + 1).toLongLong();
    qvOption.TempDir = home.path() + QStringLiteral("/temp/");
    QDir().mkpath(qvOption.TempDir);
    auto& store = SqlLogStore::instance();
    store.reset();
    const QString dir = SqlLogStore::workDir();
    for (int i = 0; i < 31; ++i)
        store.append(dir, {QStringLiteral("select * from dbo.Customers where CustomerID = %1").arg(i)}, 32);
    QStringList script;
    qint64 bytes = 0;
    for (int i = 0; bytes < mb * 1024 * 1024; ++i) {
        script << QStringLiteral("update dbo.Customers set Note = N'メモ %1' where CustomerID = %1 -- script line").arg(i);
        bytes += script.last().toUtf8().size() + 2;
    }
    store.append(dir, script, 32);
    std::printf("history: 31 small entries and one of %.1f MB (%lld lines)\n", bytes / 1048576.0,
                static_cast<long long>(script.size()));

    const auto open = [] {
        TfrmSQLLog w;
        w.resize(800, 600);
        w.show();
        QApplication::processEvents();
        QImage target(w.size(), QImage::Format_RGB32);
        QPainter p(&target);
        w.render(&p);
    };
    const bench::ColdWarm r = bench::MeasureColdWarm(open, 2);
    const double anchor = bench::TimeMs([&] { SqlLogStore::readEntry(store.historyEntryFile(dir, 0)); });
    std::printf("%-40s %8.0f ms cold %8.0f ms warm best   (goal < 1000 ms)\n", "history window: open and paint", r.coldMs,
                r.warmBestMs);
    std::printf("%-40s %8.0f ms\n", "anchor: read the large entry whole", anchor);
    return 0;
}
