// Editor against the anchor: the same steps (read a generated 50 MB T-SQL file and set the text,
// highlight every row, go to the end, one edit at the top, go to the end again; each move and
// edit repainted) timed in our editor and in an editor built on QScintilla, each side in its
// own fresh process, alternating, with the peak resident memory of each. Both sides highlight
// the same keywords, the program's built-in T-SQL reserved words, and the comparison runs twice:
// every row highlighted on both sides (ours makes each row's tokens as painting does, the anchor
// styles the whole text), then only what showing the rows needs on each side. The headline
// figures are the cold ones (first call in the fresh process, the median of the rounds) and the
// pair-by-pair ratio of all steps, beside the warm best; peak memory is the median of the rounds.
//
//   bench_editor_anchor [--mb N] [--rounds R] [--file PATH]
// The anchor side is bench_editor_anchor_qsci beside this program; it is built only where
// QScintilla for Qt 6 is installed (Debian: libqscintilla2-qt6-dev).
#include "steps.h"

#include "editor/editor_fountain.h"
#include "editor/row_tokens.h"
#include "sqltext/reserved_words.h"
#include "editor/view/editor.h"
#include "platform/textcodec.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

namespace {

QString Arg(const QStringList& args, const QString& name, const QString& def = QString())
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
}

int RunOurs(const QString& path, anchor::Highlight highlight)
{
    TEditor ed;
    ed.resize(1000, 800);
    // The SQL editor's highlighting: the built-in T-SQL reserved words (its default list).
    ed.View().EditorFountain().ApplySqlSyntax(DefaultReserveWords());
    ed.Leftbar().SetVisible(true);
    ed.show();
    ed.setFocus();
    anchor::Driver d;
    d.viewport = ed.viewport();
    // As the SQL window opens a file: the lines read from the file in UTF-8.
    d.load = [&](const QString& path) { ed.Lines().LoadFromFile(path, &TextEncoding::get(TextEncoding::Utf8)); };
    // Every row's tokens and colours, as painting the row computes them.
    d.styleAll = [&] {
        TEditorScreenStrings& store = ed.InternalList();
        const std::unique_ptr<TFountainParser> parser = ed.ActiveFountain()->CreateParser();
        qint64 tokens = 0;
        for (int r = 0; r < store.Count(); ++r)
            tokens += static_cast<qint64>(PaintRowTokens(store, r, *parser, false).Tokens.size());
        bench::Report("tokens", double(tokens));
    };
    d.goToEnd = [&] { ed.SetRowCol(ed.ListCount(), 0); };
    d.editAtTop = [&] {
        ed.SetRowCol(0, 0);
        ed.PutStringToLine(QStringLiteral("x"));
    };
    return anchor::RunChildSteps(d, path, 2, highlight);
}

} // namespace

int main(int argc, char** argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString childCase;
    if (bench::IsChild(args, &childCase))
        return RunOurs(Arg(args, QStringLiteral("--file")), anchor::HighlightOf(args));

    const int mb = Arg(args, QStringLiteral("--mb"), QStringLiteral("50")).toInt();
    const int rounds = std::max(1, Arg(args, QStringLiteral("--rounds"), QStringLiteral("5")).toInt());
    QString file = Arg(args, QStringLiteral("--file"));
    QTemporaryDir dir;
    if (file.isEmpty()) {
        file = dir.filePath(QStringLiteral("gen.sql"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(anchor::GenerateSql(qint64(mb) * 1024 * 1024));
    }
    const double fileMb = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    const QString anchorExe = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_editor_anchor_qsci"));
    const bool haveAnchor = QFileInfo(anchorExe).isExecutable();
    std::printf("text: %.1f MB, %s\n", fileMb, qPrintable(QFileInfo(file).fileName()));
    if (!haveAnchor)
        std::printf("anchor not built (QScintilla for Qt 6 not found): only our figures\n");

    std::printf("load average at the start: %s\n", qPrintable(bench::LoadAverage()));
    // Both sides highlight the same keywords (the program's built-in T-SQL reserved words) and
    // the same rows: first every row, then only the rows shown.
    for (const anchor::Highlight highlight : {anchor::Highlight::EveryRow, anchor::Highlight::VisibleRows}) {
        const bool every = highlight == anchor::Highlight::EveryRow;
        QStringList extra;
        if (!every)
            extra << QStringLiteral("--visible-rows");
        // Per figure the values of the rounds: warm figures give their best, the others their median.
        QMap<QString, std::vector<double>> oursRuns, theirsRuns;
        auto keep = [](QMap<QString, std::vector<double>>& into, const QMap<QString, double>& run) {
            for (auto it = run.begin(); it != run.end(); ++it)
                into[it.key()].push_back(it.value());
        };
        for (int r = 0; r < rounds; ++r) {
            keep(oursRuns, bench::RunChild(QStringList{QStringLiteral("--child"), QStringLiteral("ours"), QStringLiteral("--file"), file} + extra));
            if (haveAnchor)
                keep(theirsRuns, bench::RunChild(QStringList{QStringLiteral("--file"), file} + extra, anchorExe));
        }
        auto settle = [](const QMap<QString, std::vector<double>>& runs) {
            QMap<QString, double> out;
            for (auto it = runs.begin(); it != runs.end(); ++it)
                out[it.key()] = it.key().startsWith(QLatin1String("warm")) ? *std::min_element(it->begin(), it->end())
                                                                           : bench::Median(*it);
            return out;
        };
        const QMap<QString, double> ours = settle(oursRuns), theirs = settle(theirsRuns);
        std::printf("\n%s highlighted on both sides\n", every ? "every row" : "only the rows shown");
        std::printf("%d rounds, each side in a fresh process per round, alternating: cold figures and peak memory are "
                    "medians, warm figures the best\n",
                    rounds);

        static const struct {
            const char* key;
            const char* label;
        } rows[] = {
            {"load", "read file + set text"},
            {"style", "highlight every row"},   {"end", "go to end + repaint"},
            {"edit", "edit at top + repaint"},  {"end2", "go to end after the edit"},
            {"total", "all steps"},
        };
        std::printf("%-26s %12s %12s %12s %12s %8s\n", "step (ms)", "ours cold", "anchor cold", "ours warm", "anchor warm",
                    "cold x");
        for (const auto& row : rows) {
            if (!every && QLatin1String(row.key) == QLatin1String("style"))
                continue;
            const QString c = QStringLiteral("cold_") + row.key, w = QStringLiteral("warm_") + row.key;
            const double oc = ours.value(c), ac = theirs.value(c);
            std::printf("%-26s %12.1f %12.1f %12.1f %12.1f %8s\n", row.label, oc, ac, ours.value(w), theirs.value(w),
                        haveAnchor && ac > 0 ? qPrintable(QString::number(oc / ac, 'f', 3)) : "-");
        }
        if (haveAnchor)
            std::printf("all steps, cold, ours / anchor pair by pair: median (min .. max) %s\n",
                        qPrintable(bench::Spread(bench::Ratios(oursRuns.value(QStringLiteral("cold_total")),
                                                               theirsRuns.value(QStringLiteral("cold_total"))),
                                                 3)));
        if (every)
            std::printf("tokens our side made for every row: %.0f\n", ours.value(QStringLiteral("tokens")));
        const double op = ours.value(QStringLiteral("peak_mb")), ob = ours.value(QStringLiteral("base_mb"));
        const double ap = theirs.value(QStringLiteral("peak_mb")), ab = theirs.value(QStringLiteral("base_mb"));
        std::printf("peak resident, median (MB): ours %.1f (%.1f over the %.1f of the empty editor), anchor %.1f (%.1f over %.1f)\n",
                    op, op - ob, ob, ap, ap - ab, ab);
        if (haveAnchor && ap > 0 && ap - ab > 0)
            std::printf("peak ratio ours / anchor: %.2f of the whole process, %.2f of the growth (goal <= 0.35)\n", op / ap,
                        (op - ob) / (ap - ab));
        std::printf("goal: go to end after the edit < 16 ms: ours %.2f ms cold\n", ours.value(QStringLiteral("cold_end2")));
    }
    std::printf("load average at the end: %s\n", qPrintable(bench::LoadAverage()));
    return 0;
}
