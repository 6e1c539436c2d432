// The SQL window as a user drives it: a generated T-SQL script opened through the window's open
// command (in the main window's area, editor focused, settings loaded as at program start), then
// 100 caret moves (Down) and 100 keystrokes, each step with the editor repainted. Anchor: the
// same file loaded into a bare editor. The open is measured cold (first call in a fresh process,
// the headline) and warm (best of 2 more in that process). Goals: open of 50 MB < 2 s, every
// caret move and keystroke < 16 ms.
//
//   bench_sql_window [--mb N]
//   bench_sql_window --format-mb N     the format command on N MB against the formatter alone
#include "bench_util.h"

#include "shell/main_window.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "editor/search/search_dialogs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/view/editor.h"
#include "platform/db/connection.h"
#include "platform/db/scripted_session.h"
#include "platform/textcodec.h"
#include "services/options.h"
#include "sqltext/format_option.h"
#include "sqltext/sql_formatter.h"
#include "editor/editor_strings.h"
#include "sql/sql_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace qv;

namespace {

void WriteScript(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray chunk;
    qint64 written = 0;
    for (int i = 0; written < bytes; ++i) {
        chunk.clear();
        chunk += "select o.name, o.object_id, N'顧客" + QByteArray::number(i) + "' as c from sys.objects o -- row\r\n";
        chunk += "/* block " + QByteArray::number(i) + " */ update t set x = x + 1 where id = " + QByteArray::number(i) + "\r\n";
        chunk += "go\r\n";
        written += f.write(chunk);
    }
}

void Repaint(QWidget* viewport, QImage& target)
{
    QPainter p(&target);
    viewport->render(&p);
}

void Key(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
}

// 100 steps of `op`, each with the events it leaves processed (posted updates, the idle
// highlighting walk's slice that runs before the next key is read) and a repaint: reports
// <name>_first_ms, <name>_worst_ms, <name>_mean_ms.
void Steps(const char* name, QWidget* viewport, const std::function<void()>& op)
{
    QImage target(viewport->size(), QImage::Format_RGB32);
    double worst = 0, total = 0, first = 0;
    for (int i = 0; i < 100; ++i) {
        const double ms = bench::TimeMs([&] {
            op();
            QApplication::processEvents();
            Repaint(viewport, target);
        });
        if (i == 0)
            first = ms;
        worst = std::max(worst, ms);
        total += ms;
    }
    bench::Report((QByteArray(name) + "_first_ms").constData(), first);
    bench::Report((QByteArray(name) + "_worst_ms").constData(), worst);
    bench::Report((QByteArray(name) + "_mean_ms").constData(), total / 100);
}

// The main window with one SQL window on a scripted session, its editor focused; the window's
// open command reads `file`. Members go in reverse order: the session before the main window.
struct SqlWindowBench {
    TfrmMain main;
    std::shared_ptr<db::ScriptedSession> session = std::make_shared<db::ScriptedSession>();
    TObjectSession owner;
    TfrmSQL* sql = nullptr;
    QMdiSubWindow* sub = nullptr;
    TqvMemo* memo = nullptr;

    explicit SqlWindowBench(const QString& file)
    {
        main.resize(1280, 900);
        main.show();
        // The window reads the database list when it opens; unanswered, it would wait on an error box.
        session->fixture()
            .pattern(".*sysdatabases.*|select name from sys\\.databases.*")
            .returns({db::column("name", "nvarchar(128)")}, {{"master"}});
        owner.dmSQLServer->Connection->SetDriver(session);
        owner.dmSQLServer->Connection->Open();
        sql = new TfrmSQL(&owner);
        sub = main.AddChildWindow(sql);
        QApplication::setActiveWindow(&main);
        memo = sql->fraMemo->txtSQL;
        memo->setFocus();
        QApplication::processEvents();
        TfrmSQL::OpenDialogHook = [file](QWidget*) { return QStringList{file}; };
    }
};

int WindowChild(const QString& file)
{
    qvOption.Encoding = 2;
    SqlWindowBench bench(file);
    TfrmSQL* sql = bench.sql;
    QMdiSubWindow* sub = bench.sub;
    TqvMemo* memo = bench.memo;
    QImage target(memo->viewport()->size(), QImage::Format_RGB32);
    bench::ResetPeak();
    const bench::ColdWarm open = bench::MeasureColdWarm(
        [&] {
            sql->actOpenExecute();
            Repaint(memo->viewport(), target);
        },
        0);
    bench::Report("open_ms", open.coldMs);
    bench::Report("lines", memo->Lines().Count());
    bench::Report("peak_mb", bench::PeakMb());
    Steps("move", memo->viewport(), [&] { Key(memo, Qt::Key_Down); });
    Steps("key", memo->viewport(), [&] { Key(memo, Qt::Key_X, QStringLiteral("x")); });
    memo->SetRowCol(0, 0);
    Steps("pgdn", memo->viewport(), [&] { Key(memo, Qt::Key_PageDown); });
    // An edit at the top, then Ctrl+End: the rows below the edit are parsed only where shown.
    Steps("ctrlend", memo->viewport(), [&] {
        memo->SetRowCol(0, 0);
        Key(memo, Qt::Key_X, QStringLiteral("x"));
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(memo, &end);
    });

    // Search and replace over the whole script: a find that wraps round from the end to a hit
    // on the first line, then replace-all with two hits (first and last line) and its undo.
    const int last = memo->Lines().Count() - 1;
    memo->Lines().Put(0, QStringLiteral("QQMARK ") + memo->Lines()[0]);
    memo->Lines().Put(last, memo->Lines()[last] + QStringLiteral(" QQMARK"));
    memo->SetNotFindMsg(false);
    memo->SetResearch(true);
    memo->SetSearchValue(QStringLiteral("QQMARK"));
    memo->SetRowCol(last, 0);
    memo->NextSearch(); // the hit on the last line
    bench::Report("find_wrap_ms", bench::TimeMs([&] {
        memo->NextSearch(); // none below: round to the first line
        Repaint(memo->viewport(), target);
    }));
    auto replaceAll = [&](const QString& value, const QString& with) {
        TfrmEditSearchBase::ShowHook = [&](TfrmEditSearchBase* d) {
            d->cmbSearch->setEditText(value);
            d->cmbReplace->setEditText(with);
            d->btnAllReplace->click();
        };
        memo->ShowReplaceDialog();
        TfrmEditSearchBase::ShowHook = nullptr;
        Repaint(memo->viewport(), target);
    };
    bench::ResetPeak();
    bench::Report("replace2_ms", bench::TimeMs([&] { replaceAll(QStringLiteral("QQMARK"), QStringLiteral("MARKED")); }));
    bench::Report("replace2_undo_ms", bench::TimeMs([&] {
        memo->Undo();
        Repaint(memo->viewport(), target);
    }));
    bench::Report("replace_many_ms", bench::TimeMs([&] { replaceAll(QStringLiteral("block 1"), QStringLiteral("BLOCK 1")); }));
    bench::Report("replace_many_undo_ms", bench::TimeMs([&] {
        memo->Undo();
        Repaint(memo->viewport(), target);
    }));
    bench::Report("replace_peak_mb", bench::PeakMb());
    // The same once the idle highlighting walk has computed every row's state, as it has when
    // the user has looked at the text for a while.
    // The walk itself is what the editor's idle timer runs slice by slice (ParseAheadFrom), here
    // in one go over every row.
    auto idleWalk = [&] {
        TEditorScreenStrings& store = memo->InternalList();
        QApplication::processEvents();
        store.ParseAheadFrom(0, store.Count());
    };
    bench::Report("idle_walk_ms", bench::TimeMs(idleWalk));
    bench::Report("walked_replace2_ms",
                  bench::TimeMs([&] { replaceAll(QStringLiteral("QQMARK"), QStringLiteral("MARKED")); }));
    bench::Report("walked_replace2_undo_ms", bench::TimeMs([&] {
        memo->Undo();
        Repaint(memo->viewport(), target);
    }));
    idleWalk();
    int hits = 0;
    bench::Report("walked_replace_many_ms", bench::TimeMs([&] {
        TfrmEditSearchBase::ShowHook = [&](TfrmEditSearchBase* d) {
            d->cmbSearch->setEditText(QStringLiteral("block 1"));
            d->cmbReplace->setEditText(QStringLiteral("BLOCK 1"));
            d->btnAllReplace->click();
        };
        memo->ShowReplaceDialog();
        TfrmEditSearchBase::ShowHook = nullptr;
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    }));
    hits = memo->Lines().GetTextStr().count(QStringLiteral("BLOCK 1"));
    bench::Report("replace_hits", hits);
    idleWalk();
    bench::Report("walked_replace_many_undo_ms", bench::TimeMs([&] {
        memo->Undo();
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    }));
    memo->SetWordWrap(true);
    memo->SetRowCol(memo->Lines().Count() - 1, 0);
    Steps("wrapkey", memo->viewport(), [&] { Key(memo, Qt::Key_X, QStringLiteral("x")); });
    memo->SetRowCol(memo->ListCount() / 2, 0);
    Steps("wrapmove", memo->viewport(), [&] { Key(memo, Qt::Key_Down); });
    memo->SetWordWrap(false);
    // Warm: the same open twice more in this process.
    double best = 1e300;
    for (int i = 0; i < 2; ++i)
        best = std::min(best, bench::TimeMs([&] {
            sql->actOpenExecute();
            Repaint(memo->viewport(), target);
        }));
    bench::Report("open_warm_ms", best);
    delete sub; // the window goes before the main window
    return 0;
}

// The format command of the main window over the whole script (the window's text in, the
// formatted text shown, repainted, its events processed), or, with `alone`, the formatter's call
// on the same text, each the first call in a fresh process.
int FormatChild(const QString& file, bool alone)
{
    qvOption.Encoding = 2;
    SqlWindowBench bench(file);
    TfrmMain& main = bench.main;
    TfrmSQL* sql = bench.sql;
    QMdiSubWindow* sub = bench.sub;
    TqvMemo* memo = bench.memo;
    sql->actOpenExecute();
    QApplication::processEvents();
    QImage target(memo->viewport()->size(), QImage::Format_RGB32);
    Repaint(memo->viewport(), target);
    if (alone) {
        const QString text = memo->Lines().GetTextStr();
        qsizetype size = 0;
        bench::Report("format_ms", bench::TimeMs([&] { size = FormatSQLText(text, FormatOption).size(); }));
        bench::Report("formatted_chars", double(size));
    } else {
        QAction* format = main.action(QStringLiteral("actEditFormat"));
        const long whole = TEditorStrings::WholeTextReads(), lines = TEditorStrings::LineReads();
        bench::Report("format_ms", bench::TimeMs([&] {
            format->trigger();
            QApplication::processEvents();
            Repaint(memo->viewport(), target);
        }));
        bench::Report("whole_reads", double(TEditorStrings::WholeTextReads() - whole));
        bench::Report("line_reads", double(TEditorStrings::LineReads() - lines));
        bench::Report("formatted_chars", double(memo->Lines().GetTextStr().size()));
    }
    delete sub;
    return 0;
}

int EditorChild(const QString& file)
{
    TEditor ed;
    ed.resize(1000, 700);
    ed.show();
    QImage target(ed.viewport()->size(), QImage::Format_RGB32);
    auto load = [&] {
        ed.Lines().LoadFromFile(file, &TextEncoding::get(TextEncoding::Utf8));
        Repaint(ed.viewport(), target);
    };
    const bench::ColdWarm r = bench::MeasureColdWarm(load, 2);
    bench::Report("open_ms", r.coldMs);
    bench::Report("open_warm_ms", r.warmBestMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bench::DefaultToOffscreen();
    QTemporaryDir home; // the program's settings and folders, away from the user's own
    if (qEnvironmentVariableIsEmpty("QORVEL_BENCH_HOME")) {
        qputenv("QORVEL_BENCH_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        qputenv("QORVEL_SETTINGS", (home.path() + "/QVS22.reg").toUtf8());
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString childCase;
    if (bench::IsChild(args, &childCase)) {
        const QString file = args.value(args.indexOf(QStringLiteral("--file")) + 1);
        if (childCase.startsWith(QLatin1String("format")))
            return FormatChild(file, childCase == QLatin1String("format-alone"));
        return childCase == QLatin1String("window") ? WindowChild(file) : EditorChild(file);
    }
    if (const qsizetype i = args.indexOf(QStringLiteral("--format-mb")); i > 0 && i + 1 < args.size()) {
        // The format command against the formatter alone: fresh processes, alternating.
        const QString script = QString::fromUtf8(qgetenv("QORVEL_BENCH_HOME")) + QStringLiteral("/format.sql");
        WriteScript(script, qint64(args.at(i + 1).toDouble() * 1024 * 1024));
        std::vector<double> cmd, alone, ratio;
        QMap<QString, double> last;
        for (int r = 0; r < 5; ++r) {
            const auto a = bench::RunChild({QStringLiteral("--child"), QStringLiteral("format-alone"), QStringLiteral("--file"), script});
            last = bench::RunChild({QStringLiteral("--child"), QStringLiteral("format-command"), QStringLiteral("--file"), script});
            alone.push_back(a.value("format_ms"));
            cmd.push_back(last.value("format_ms"));
            ratio.push_back(alone.back() > 0 ? cmd.back() / alone.back() : 0);
        }
        std::printf("format %.2f MB: the format command %.0f ms, FormatSQLText alone %.0f ms (medians of 5 fresh processes each, "
                    "alternating); command / formatter, median of the pairs: %.2f; outside the formatter %.0f ms\n",
                    QFileInfo(script).size() / 1048576.0, bench::Median(cmd), bench::Median(alone), bench::Median(ratio),
                    bench::Median(cmd) - bench::Median(alone));
        std::printf("the command read the whole text %.0f times besides the statement, and %.0f single lines\n",
                    last.value("whole_reads"), last.value("line_reads"));
        return 0;
    }
    qint64 mb = 50;
    if (const qsizetype i = args.indexOf(QStringLiteral("--mb")); i > 0 && i + 1 < args.size())
        mb = args.at(i + 1).toLongLong();
    const QString file = QString::fromUtf8(qgetenv("QORVEL_BENCH_HOME")) + QStringLiteral("/script.sql");
    WriteScript(file, mb * 1024 * 1024);
    std::printf("script %.1f MB (%s)\n", QFileInfo(file).size() / 1048576.0, qPrintable(file));

    const auto win = bench::RunChild({QStringLiteral("--child"), QStringLiteral("window"), QStringLiteral("--file"), file});
    const auto ed = bench::RunChild({QStringLiteral("--child"), QStringLiteral("editor"), QStringLiteral("--file"), file});
    std::printf("%-34s %10s %10s\n", "", "cold", "warm best");
    std::printf("%-34s %8.0f ms %8.0f ms   (goal < 2000 ms; %.0f lines, peak %.0f MB)\n", "SQL window: open (open command)",
                win.value("open_ms"), win.value("open_warm_ms"), win.value("lines"), win.value("peak_mb"));
    std::printf("%-34s %8.0f ms %8.0f ms\n", "anchor: bare editor, file load", ed.value("open_ms"), ed.value("open_warm_ms"));
    std::printf("%-34s first %.2f ms, mean %.2f ms, worst %.2f ms (goal < 16 ms)\n", "100 caret moves (Down + paint)",
                win.value("move_first_ms"), win.value("move_mean_ms"), win.value("move_worst_ms"));
    std::printf("%-34s first %.2f ms, mean %.2f ms, worst %.2f ms (goal < 16 ms)\n", "100 keystrokes (typed + paint)",
                win.value("key_first_ms"), win.value("key_mean_ms"), win.value("key_worst_ms"));
    std::printf("%-34s first %.2f ms, mean %.2f ms, worst %.2f ms (goal < 16 ms)\n", "100 Page Down",
                win.value("pgdn_first_ms"), win.value("pgdn_mean_ms"), win.value("pgdn_worst_ms"));
    std::printf("%-34s first %.2f ms, mean %.2f ms, worst %.2f ms (goal < 16 ms)\n", "100 x (key at top + Ctrl+End)",
                win.value("ctrlend_first_ms"), win.value("ctrlend_mean_ms"), win.value("ctrlend_worst_ms"));
    std::printf("%-34s first %.2f ms, mean %.2f ms, worst %.2f ms (goal < 16 ms)\n", "100 caret moves, word wrap on",
                win.value("wrapmove_first_ms"), win.value("wrapmove_mean_ms"), win.value("wrapmove_worst_ms"));
    std::printf("%-34s first %.2f ms, mean %.2f ms, worst %.2f ms (goal < 16 ms)\n", "100 keystrokes, word wrap on",
                win.value("wrapkey_first_ms"), win.value("wrapkey_mean_ms"), win.value("wrapkey_worst_ms"));
    std::printf("%-34s %8.1f ms\n", "find next, wrapping round", win.value("find_wrap_ms"));
    std::printf("%-34s %8.1f ms, undo %.1f ms (goal < 100 ms)\n", "replace all, 2 hits far apart", win.value("replace2_ms"),
                win.value("replace2_undo_ms"));
    std::printf("%-34s %8.1f ms, undo %.1f ms (peak %.0f MB from before the replace)\n", "replace all, 'block 1' hits",
                win.value("replace_many_ms"), win.value("replace_many_undo_ms"), win.value("replace_peak_mb"));
    std::printf("%-34s %8.0f ms\n", "idle highlighting walk, whole text", win.value("idle_walk_ms"));
    std::printf("%-34s %8.1f ms, undo %.1f ms (goal < 100 ms)\n", "after the walk: 2 hits", win.value("walked_replace2_ms"),
                win.value("walked_replace2_undo_ms"));
    std::printf("%-34s %8.1f ms, undo %.1f ms (goal < 3000 ms each; %.0f hits)\n", "after the walk: 'block 1' hits",
                win.value("walked_replace_many_ms"), win.value("walked_replace_many_undo_ms"), win.value("replace_hits"));
    return 0;
}
