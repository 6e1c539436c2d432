// The anchor of the formatter's benchmarks: the npm package sql-formatter (dialect
// transactsql), installed into build/bench-format-node (never committed) and run by Node.js in a
// fresh process per sample.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cstdio>

namespace bench {

// The folder under build/ that holds the npm comparison package.
inline QString NodeFolder()
{
    QDir dir(QCoreApplication::applicationDirPath());
    while (!dir.exists(QStringLiteral("CMakeCache.txt")) && dir.cdUp()) {
    }
    return dir.absoluteFilePath(QStringLiteral("bench-format-node"));
}

inline bool EnsureSqlFormatter(const QString& folder)
{
    if (QFileInfo::exists(folder + QStringLiteral("/node_modules/sql-formatter/package.json")))
        return true;
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    if (npm.isEmpty())
        return false;
    QDir().mkpath(folder);
    std::printf("installing sql-formatter into %s ...\n", qPrintable(folder));
    std::fflush(stdout);
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(npm, {QStringLiteral("install"), QStringLiteral("--no-save"), QStringLiteral("--no-audit"),
                  QStringLiteral("--no-fund"), QStringLiteral("--prefix"), folder,
                  QStringLiteral("sql-formatter")});
    if (!p.waitForFinished(300'000) || p.exitCode() != 0) {
        std::printf("npm install failed: %s\n", p.readAll().constData());
        return false;
    }
    return QFileInfo::exists(folder + QStringLiteral("/node_modules/sql-formatter/package.json"));
}

// The anchor's child: a fresh Node.js process reads the file, loads sql-formatter, then formats
// every batch (the text split at GO lines, which sql-formatter does not know) once: that first
// pass is its cold figure; further passes give its warm best. Loading the package and reading the
// file are outside the clock, as they are for our child. A batch sql-formatter cannot parse
// throws, often early: the child counts those batches, and the table gives no ratio for a text
// the anchor did not format (its time is then the time it took to fail).
inline QString WriteAnchorScript(const QString& folder)
{
    static const char* const kScript = R"js(
const { format } = require('sql-formatter');
const fs = require('fs');
const text = fs.readFileSync(process.argv[2], 'utf8');
const warm = Number(process.argv[3] || 0);
const batches = text.split(/^[ \t]*GO[ \t]*\r?$/mi);
let failed = 0;
function pass() {
  const t0 = process.hrtime.bigint();
  let out = 0;
  failed = 0;
  for (const b of batches) {
    if (b.trim().length === 0) continue;
    try { out += format(b, { language: 'transactsql' }).length; } catch (e) { out += b.length; ++failed; }
  }
  return Number(process.hrtime.bigint() - t0) / 1e6;
}
const cold = pass();
let best = cold;
for (let i = 0; i < warm; ++i) best = Math.min(best, pass());
console.log('cold_ms=' + cold);
console.log('warm_ms=' + best);
console.log('failed_batches=' + failed);
)js";
    const QString script = folder + QStringLiteral("/time_format.js");
    QFile js(script);
    if (!js.open(QIODevice::WriteOnly))
        return QString();
    js.write(kScript);
    return script;
}

} // namespace bench
