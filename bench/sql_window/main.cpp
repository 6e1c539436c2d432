// The SQL window as a user drives it: a generated T-SQL script opened through the window's open
// command (in the main window's area, editor focused, settings loaded as at program start), then
// 100 caret moves (Down) and 100 keystrokes, each step with the editor repainted. Anchor: the
// same file loaded into a bare editor. The open is measured cold (first call in a fresh process,
// the headline) and warm (best of 2 more in that process); its clock runs until the events the
// open leaves are processed, so the first caret step after it starts from a settled window. Goals: open of 50 MB < 2 s, every
// caret move and keystroke < 16 ms.
//
//   bench_sql_window [--mb N] [--rounds R]   the window and the bare editor in turn, R rounds (3)
//   bench_sql_window --format-mb N     the format command on N MB against the formatter alone
//                                      and sql-formatter's first call (goal: >= 100x faster)
//   bench_sql_window --format-file F   the same on the script F
//   bench_sql_window --long-line-mb N [--rounds R] [--anchor B]
//                                      keys and caret moves in one line of N MB, word wrap off and on,
//                                      beside another build's bench B run in turn
//   bench_sql_window --one-line-mb N   the open of N MB in one line against the same in lines
#include "bench_util.h"
#include "format_anchor.h"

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
#include "editor/row_text.h"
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
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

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

// The image the benchmark repaints the editor into, written once before any clock runs: its
// pages are the process's own from then on, so that a timed repaint does not take the page faults
// of fresh memory (what the allocator hands out there depends on what the run freed before).
QImage PaintTarget(const QSize& size)
{
    QImage target(size, QImage::Format_RGB32);
    target.fill(0);
    return target;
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

// `count` steps of `op` (100 unless given), each with the events it leaves processed (posted updates, the idle
// highlighting walk's slice that runs before the next key is read) and a repaint: reports
// <name>_first_ms, <name>_worst_ms, <name>_mean_ms.
void Steps(const char* name, QWidget* viewport, const std::function<void()>& op, int count = 100)
{
    QImage target = PaintTarget(viewport->size());
    double worst = 0, total = 0, first = 0;
    for (int i = 0; i < count; ++i) {
        const double cpu = bench::ProcessCpuMs();
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const double ms = bench::TimeMs([&] {
            op();
            QApplication::processEvents();
            Repaint(viewport, target);
        });
        if (i == 0) {
            // What the first step's time holds: the processor's time and the page faults.
            getrusage(RUSAGE_SELF, &after);
            bench::Report((QByteArray(name) + "_first_cpu_ms").constData(), bench::ProcessCpuMs() - cpu);
            bench::Report((QByteArray(name) + "_first_faults").constData(), double(after.ru_minflt - before.ru_minflt));
            first = ms;
        }
        worst = std::max(worst, ms);
        total += ms;
    }
    bench::Report((QByteArray(name) + "_first_ms").constData(), first);
    bench::Report((QByteArray(name) + "_worst_ms").constData(), worst);
    bench::Report((QByteArray(name) + "_mean_ms").constData(), total / count);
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
        // Files are opened as UTF-8: set once the main window has loaded its settings, which
        // would put the saved encoding back.
        qvOption.Encoding = 2;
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
    SqlWindowBench bench(file);
    TfrmSQL* sql = bench.sql;
    QMdiSubWindow* sub = bench.sub;
    TqvMemo* memo = bench.memo;
    QImage target = PaintTarget(memo->viewport()->size());
    bench::ResetPeak();
    // The open's clock runs until the events it leaves are processed (the window's deferred
    // layout, posted updates, the idle highlighting walk's first slice): they are the open's
    // work, not the first caret step's.
    const bench::ColdWarm open = bench::MeasureColdWarm(
        [&] {
            sql->actOpenExecute();
            QApplication::processEvents();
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
    // Each clock below runs from the user's action (the click on the dialog's replace-all
    // button, the main window's undo command as Ctrl+Z triggers it) to the repaint, the events
    // the action leaves processed on the way.
    auto replaceAll = [&](const QString& value, const QString& with) {
        TfrmEditSearchBase::ShowHook = [&](TfrmEditSearchBase* d) {
            d->cmbSearch->setEditText(value);
            d->cmbReplace->setEditText(with);
            d->btnAllReplace->click();
        };
        memo->ShowReplaceDialog();
        TfrmEditSearchBase::ShowHook = nullptr;
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    };
    QAction* const undo = bench.main.action(QStringLiteral("actEditUndo"));
    // The editor has the focus back after the replace dialog, as the window system gives it.
    const auto undoStep = [&] {
        QApplication::setActiveWindow(&bench.main);
        memo->setFocus();
        undo->trigger();
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    };
    bench::ResetPeak();
    bench::Report("replace2_ms", bench::TimeMs([&] { replaceAll(QStringLiteral("QQMARK"), QStringLiteral("MARKED")); }));
    bench::Report("replace2_undo_ms", bench::TimeMs(undoStep));
    bench::Report("replace2_undone", memo->Lines()[0].startsWith(QStringLiteral("QQMARK")) ? 1 : 0);
    TEditorScreenStrings& rows = memo->InternalList();
    // The work of a replace-all besides its time: rows parsed, blocks visited, rows looked up.
    auto work = [&](const char* name, const std::function<void()>& fn) {
        const qint64 parsed = rows.ParsedRowCount(), walked = rows.BlocksWalked(), lookups = rows.RowLookups();
        fn();
        bench::Report((std::string(name) + "_parsed").c_str(), double(rows.ParsedRowCount() - parsed));
        bench::Report((std::string(name) + "_blocks").c_str(), double(rows.BlocksWalked() - walked));
        bench::Report((std::string(name) + "_lookups").c_str(), double(rows.RowLookups() - lookups));
    };
    work("replace_many", [&] {
        bench::Report("replace_many_ms", bench::TimeMs([&] { replaceAll(QStringLiteral("block 1"), QStringLiteral("BLOCK 1")); }));
    });
    bench::Report("replace_many_undo_ms", bench::TimeMs(undoStep));
    bench::Report("replace_peak_mb", bench::PeakMb());
    // The same once the idle highlighting walk has computed every row's state, as it has when
    // the user has looked at the text for a while.
    // The walk is the editor's idle timer's, slice by slice as the event loop runs it; its clock
    // runs until the timer stops (every row's state computed, the rows below the screen settled).
    auto idleWalk = [&] {
        QApplication::processEvents();
        while (memo->ParseAheadPending())
            QApplication::processEvents();
    };
    bench::Report("idle_walk_ms", bench::TimeMs(idleWalk));
    bench::Report("walked_replace2_ms",
                  bench::TimeMs([&] { replaceAll(QStringLiteral("QQMARK"), QStringLiteral("MARKED")); }));
    bench::Report("walked_replace2_undo_ms", bench::TimeMs(undoStep));
    idleWalk();
    int hits = 0;
    work("walked_replace_many", [&] { bench::Report("walked_replace_many_ms", bench::TimeMs([&] {
        TfrmEditSearchBase::ShowHook = [&](TfrmEditSearchBase* d) {
            d->cmbSearch->setEditText(QStringLiteral("block 1"));
            d->cmbReplace->setEditText(QStringLiteral("BLOCK 1"));
            d->btnAllReplace->click();
        };
        memo->ShowReplaceDialog();
        TfrmEditSearchBase::ShowHook = nullptr;
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    })); });
    hits = memo->Lines().GetTextStr().count(QStringLiteral("BLOCK 1"));
    bench::Report("replace_hits", hits);
    idleWalk();
    bench::Report("walked_replace_many_undo_ms", bench::TimeMs(undoStep));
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
            QApplication::processEvents();
            Repaint(memo->viewport(), target);
        }));
    bench::Report("open_warm_ms", best);
    delete sub; // the window goes before the main window
    return 0;
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

// The format command of the main window over the whole script (the window's text in, the
// formatted text shown, its events processed, the rows painted once), or, with `alone`, the formatter's call
// on the same text, each the first call in a fresh process.
int FormatChild(const QString& file, bool alone)
{
    SqlWindowBench bench(file);
    TfrmMain& main = bench.main;
    TfrmSQL* sql = bench.sql;
    QMdiSubWindow* sub = bench.sub;
    TqvMemo* memo = bench.memo;
    sql->actOpenExecute();
    QApplication::processEvents();
    QImage target = PaintTarget(memo->viewport()->size());
    Repaint(memo->viewport(), target);
    if (alone) {
        const QString text = memo->Lines().GetTextStr();
        qsizetype size = 0;
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        bench::Report("format_ms", bench::TimeMs([&] { size = FormatSQLText(text, FormatOption).size(); }));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        bench::Report("format_faults", double(after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt));
        bench::Report("formatted_chars", double(size));
    } else {
        QAction* format = main.action(QStringLiteral("actEditFormat"));
        const long whole = TEditorStrings::WholeTextReads(), lines = TEditorStrings::LineReads();
        const qint64 lookups = memo->InternalList().RowLookups();
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const double cpu = bench::ProcessCpuMs();
        PaintCounter paints(memo->viewport());
        double triggerMs = 0, eventsMs = 0;
        bench::Report("format_ms", bench::TimeMs([&] {
            triggerMs = bench::TimeMs([&] { format->trigger(); });
            eventsMs = bench::TimeMs([&] { QApplication::processEvents(); });
            // The clock stops when the formatted rows are painted once: by the events, or here.
            if (paints.count == 0)
                Repaint(memo->viewport(), target);
        }));
        bench::Report("format_trigger_ms", triggerMs);
        bench::Report("format_events_ms", eventsMs);
        bench::Report("paints", double(paints.count));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        bench::Report("format_cpu_ms", bench::ProcessCpuMs() - cpu);
        bench::Report("format_faults", double(after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt));
        bench::Report("whole_reads", double(TEditorStrings::WholeTextReads() - whole));
        bench::Report("line_reads", double(TEditorStrings::LineReads() - lines));
        bench::Report("row_lookups", double(memo->InternalList().RowLookups() - lookups));
        bench::Report("rows", double(memo->Lines().Count()));
        bench::Report("formatted_chars", double(memo->Lines().GetTextStr().size()));
    }
    delete sub;
    return 0;
}

// One logical line of about `bytes` (a minified script), no line break.
void WriteLongLine(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    qint64 written = 0;
    for (int i = 0; written < bytes; ++i)
        written += f.write("select o.name,o.object_id,N'顧客" + QByteArray::number(i)
                           + "' as c from sys.objects o where o.id=" + QByteArray::number(i) + ";");
}

// Keys and caret moves in one long line, as the user meets them: the file opened through the
// window's open command, word wrap switched on in the window or left off (the line is then one
// row), each step from the key event to the repaint with its events processed.
constexpr int kLongLineSteps = 40;
constexpr int kUndoSteps = 5;

int LongLineChild(const QString& file, bool wrap)
{
    SqlWindowBench bench(file);
    TqvMemo* memo = bench.memo;
    QImage target = PaintTarget(memo->viewport()->size());
    bench.sql->actOpenExecute();
    QApplication::processEvents();
    if (wrap)
        bench::Report("wrap_on_ms", bench::TimeMs([&] {
            memo->SetWordWrap(true);
            QApplication::processEvents();
            Repaint(memo->viewport(), target);
        }));
    bench::Report("rows", memo->ListCount());
    // At the start of the line, in its middle, then caret moves down from the middle and
    // Backspace there. Without word wrap the line is one row: the middle is its middle column.
    const int midRow = wrap ? memo->ListCount() / 2 : 0;
    const int midCol = wrap ? 5 : memo->InternalList().RowLength(0) / 2;
    // The caret is placed as a click places it: the screen it shows painted (its events
    // processed) before the first key, whose clock then holds the key alone.
    const auto place = [&](int row, int col) {
        memo->SetRowCol(row, col);
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    };
    bench::Report("place_top_ms", bench::TimeMs([&] { place(0, 5); }));
    Steps("top_key", memo->viewport(), [&] { Key(memo, Qt::Key_X, QStringLiteral("x")); }, kLongLineSteps);
    {
        // The last keys undone one by one from the main window's undo command (Ctrl+Z), then
        // redone (Ctrl+Y); the text's length says whether they took effect.
        QAction* const undo = bench.main.action(QStringLiteral("actEditUndo"));
        QAction* const redo = bench.main.action(QStringLiteral("actEditRedo"));
        const qsizetype typed = memo->InternalList().TextLengthOfRows(0, memo->ListCount() - 1);
        Steps("top_undo", memo->viewport(), [&] { undo->trigger(); }, kUndoSteps);
        const qsizetype undone = memo->InternalList().TextLengthOfRows(0, memo->ListCount() - 1);
        Steps("top_redo", memo->viewport(), [&] { redo->trigger(); }, kUndoSteps);
        const qsizetype redone = memo->InternalList().TextLengthOfRows(0, memo->ListCount() - 1);
        bench::Report("undo_redo_took_effect", undone == typed - kUndoSteps && redone == typed ? 1 : 0);
    }
    {
        TEditorScreenStrings& rows = memo->InternalList();
        const qint64 parsed = rows.ParsedRowCount();
        const long written = TEditorScreenStrings::RowsWritten();
        bench::Report("place_mid_ms", bench::TimeMs([&] { place(midRow, midCol); }));
        bench::Report("place_mid_parsed", double(rows.ParsedRowCount() - parsed));
        bench::Report("place_mid_written", double(TEditorScreenStrings::RowsWritten() - written));
    }
    Steps("mid_key", memo->viewport(), [&] { Key(memo, Qt::Key_X, QStringLiteral("x")); }, kLongLineSteps);
    Steps("mid_back", memo->viewport(), [&] { Key(memo, Qt::Key_Backspace); }, kLongLineSteps);
    {
        // At the line's end: the last column of its last row.
        const int endRow = memo->ListCount() - 1;
        bench::Report("place_end_ms", bench::TimeMs([&] { place(endRow, memo->InternalList().RowLength(endRow)); }));
        Steps("end_key", memo->viewport(), [&] { Key(memo, Qt::Key_X, QStringLiteral("x")); }, kLongLineSteps);
    }
    place(midRow, midCol);
    Steps("mid_down", memo->viewport(), [&] { Key(memo, wrap ? Qt::Key_Down : Qt::Key_Right); }, kLongLineSteps);
    place(0, 5);
    Steps("top_down", memo->viewport(), [&] { Key(memo, wrap ? Qt::Key_Down : Qt::Key_Right); }, kLongLineSteps);
    // Keys at the line's start as the user types after a pause: before each, the idle walk has
    // run to its end (outside the clock); with word wrap it then re-wraps, slice by slice, the
    // rows below the screen that the key left cut short.
    {
        const auto idle = [&] {
            for (int i = 0; i < 10'000'000 && memo->ParseAheadPending(); ++i)
                QApplication::processEvents();
        };
        place(0, 5);
        idle();
        double worst = 0, total = 0, first = 0;
        for (int i = 0; i < kLongLineSteps; ++i) {
            const double ms = bench::TimeMs([&] {
                Key(memo, Qt::Key_X, QStringLiteral("x"));
                QApplication::processEvents();
                Repaint(memo->viewport(), target);
            });
            first = i == 0 ? ms : first;
            worst = std::max(worst, ms);
            total += ms;
            idle();
        }
        bench::Report("idle_key_first_ms", first);
        bench::Report("idle_key_worst_ms", worst);
        bench::Report("idle_key_mean_ms", total / kLongLineSteps);
    }
    delete bench.sub;
    return 0;
}

// With `anchor` (another build's bench_sql_window), its children run in turn with this one's,
// each round the anchor's process first, so that each figure is printed beside the anchor's of
// the same minutes; a step the anchor's bench does not have is printed without one.
int LongLineMain(double mb, int rounds, const QString& anchor)
{
    const QString file = QString::fromUtf8(qgetenv("QORVEL_BENCH_HOME")) + QStringLiteral("/long_line.sql");
    WriteLongLine(file, qint64(mb * 1024 * 1024));
    static const char* const kSteps[] = {"top_key", "mid_key", "mid_back", "end_key", "top_undo", "top_redo", "mid_down", "top_down", "idle_key"};
    static const char* const kWrapNames[] = {"keystroke at the line's start", "keystroke in the line's middle",
                                             "Backspace in the line's middle", "keystroke at the line's end",
                                             "undo of a key at the start", "redo of it", "caret Down from the middle",
                                             "caret Down from the start", "key at the start, each after idle"};
    static const char* const kRowNames[] = {"keystroke at the line's start", "keystroke in the row's middle",
                                            "Backspace in the row's middle", "keystroke at the row's end",
                                            "undo of a key at the start", "redo of it", "caret Right from the middle",
                                            "caret Right from the start", "key at the start, each after idle"};
    const auto isKey = [](const QString& k) { return !k.endsWith(QLatin1String("_down")); };
    const auto stepCount = [](const QString& k) {
        return k == QLatin1String("top_undo") || k == QLatin1String("top_redo") ? kUndoSteps : kLongLineSteps;
    };
    std::printf("load average at the start: %s\n", qPrintable(bench::LoadAverage()));
    if (!anchor.isEmpty())
        std::printf("anchor: %s, its process and this one's in turn, %d rounds\n", qPrintable(anchor), rounds);
    for (const bool wrap : {false, true}) {
        const QStringList childArgs = {QStringLiteral("--child"), QLatin1String(wrap ? "long-line" : "long-line-nowrap"),
                                       QStringLiteral("--file"), file};
        QMap<QString, std::vector<double>> own, anchored;
        if (anchor.isEmpty()) {
            for (int r = 0; r < rounds; ++r) {
                const auto f = bench::RunChild(childArgs);
                for (auto it = f.begin(); it != f.end(); ++it)
                    own[it.key()].push_back(it.value());
            }
        } else {
            for (int r = 0; r < rounds; ++r) {
                const auto a = bench::RunChild(childArgs, anchor);
                const auto f = bench::RunChild(childArgs);
                for (auto it = a.begin(); it != a.end(); ++it)
                    anchored[it.key()].push_back(it.value());
                for (auto it = f.begin(); it != f.end(); ++it)
                    own[it.key()].push_back(it.value());
            }
        }
        const auto values = [&](const QString& key) { return own.value(key); };
        // The anchor's figure of Key beside this one's: its median and range and the pairs' ratio.
        const auto beside = [&](const QString& key, int digits = 2) {
            if (anchor.isEmpty())
                return QString();
            const std::vector<double> a = anchored.value(key);
            if (a.empty())
                return QStringLiteral("\n      anchor: not measured by its bench");
            const std::vector<double> n = own.value(key);
            int slower = 0;
            for (size_t i = 0; i < std::min(a.size(), n.size()); ++i)
                slower += n[i] > a[i] ? 1 : 0;
            return QStringLiteral("\n      anchor %1 ms; this / anchor pair by pair %2, slower in %3 of %4 pairs")
                .arg(bench::Spread(a, digits), bench::Spread(bench::Ratios(n, a), 2), QString::number(slower),
                     QString::number(std::min(a.size(), n.size())));
        };
        if (wrap)
            std::printf("one line of %.1f MB, word wrap on: %.0f rows, wrap switched on in %s ms (median (min .. max) of %d fresh processes)%s\n",
                        QFileInfo(file).size() / 1048576.0, bench::Median(values("rows")),
                        qPrintable(bench::Spread(values("wrap_on_ms"), 0)), rounds, qPrintable(beside(QStringLiteral("wrap_on_ms"), 0)));
        else
            std::printf("one line of %.1f MB, word wrap off (the line is one row), %d fresh processes\n", QFileInfo(file).size() / 1048576.0, rounds);
        double worstKey = 0;
        for (size_t i = 0; i < std::size(kSteps); ++i) {
            const QString k = QString::fromLatin1(kSteps[i]);
            const std::vector<double> worst = values(k + "_worst_ms");
            const double single = worst.empty() ? 0 : *std::max_element(worst.begin(), worst.end());
            if (isKey(k))
                worstKey = std::max(worstKey, single);
            std::printf("%2d x %-34s first %s ms (%.0f page faults), mean %7.2f ms (medians); worst step %7.2f ms median, %7.2f ms the single worst (goal < 16 ms)%s\n",
                        stepCount(k), wrap ? kWrapNames[i] : kRowNames[i], qPrintable(bench::Spread(values(k + "_first_ms"), 2)),
                        bench::Median(values(k + "_first_faults")), bench::Median(values(k + "_mean_ms")), bench::Median(worst), single,
                        qPrintable(beside(k + "_first_ms")));
        }
        std::printf("caret placed as a click places it (screen painted): at the start %.2f ms, in the %s %.2f ms, at the end %.2f ms (medians)\n",
                    bench::Median(values("place_top_ms")), wrap ? "middle row" : "middle column",
                    bench::Median(values("place_mid_ms")), bench::Median(values("place_end_ms")));
        const std::vector<double> tookEffect = values("undo_redo_took_effect");
        std::printf("worst key of all (typed, Backspace, undo or redo), word wrap %s: %.2f ms; undo and redo took effect in %d of %d processes\n",
                    wrap ? "on" : "off", worstKey, int(std::count(tookEffect.begin(), tookEffect.end(), 1.0)), int(tookEffect.size()));
    }
    std::printf("load average at the end: %s\n", qPrintable(bench::LoadAverage()));
    return 0;
}

// The open and the 100 caret moves after it alone (`--child open-move --file F`): the first
// caret step after an open, for pairs of runs and profiles.
int OpenMoveChild(const QString& file)
{
    SqlWindowBench bench(file);
    TqvMemo* memo = bench.memo;
    QImage target = PaintTarget(memo->viewport()->size());
    bench::Report("open_ms", bench::TimeMs([&] {
        bench.sql->actOpenExecute();
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    }));
    Steps("move", memo->viewport(), [&] { Key(memo, Qt::Key_Down); });
    delete bench.sub;
    return 0;
}

// Children with arguments A and B in turn, each in a fresh process, `rounds` times: their figures
// collected by name.
void RunInTurn(const QStringList& a, const QStringList& b, int rounds, QMap<QString, std::vector<double>>& figuresA,
               QMap<QString, std::vector<double>>& figuresB)
{
    for (int r = 0; r < rounds; ++r) {
        const auto fa = bench::RunChild(a);
        const auto fb = bench::RunChild(b);
        for (auto it = fa.begin(); it != fa.end(); ++it)
            figuresA[it.key()].push_back(it.value());
        for (auto it = fb.begin(); it != fb.end(); ++it)
            figuresB[it.key()].push_back(it.value());
    }
}

// The open alone (`--child open-only --file F`): the window's open command until its events are
// processed and the editor is painted, the peak memory from just before it, and the widenings of
// rows and the units copied out of them on the way.
int OpenOnlyChild(const QString& file)
{
    SqlWindowBench bench(file);
    TqvMemo* memo = bench.memo;
    QImage target = PaintTarget(memo->viewport()->size());
    bench::ResetPeak();
    const qint64 widenings = TRowText::Widenings(), copied = TRowText::UnitsCopied();
    bench::Report("open_ms", bench::TimeMs([&] {
        bench.sql->actOpenExecute();
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    }));
    bench::Report("peak_mb", bench::PeakMb());
    bench::Report("widenings", double(TRowText::Widenings() - widenings));
    bench::Report("units_copied", double(TRowText::UnitsCopied() - copied));
    bench::Report("rows", memo->ListCount());
    delete bench.sub;
    return 0;
}

// The generated script of `mb` MB opened in the window as it is (many lines) and in one line
// (each CR LF two blanks, the same size), in turn in fresh processes: the one-line open against
// the open of the lines, pair by pair (goal: within 1.5x), and the peak memory of each.
int OneLineMain(double mb, int rounds)
{
    const QString home = QString::fromUtf8(qgetenv("QORVEL_BENCH_HOME"));
    const QString lines = home + QStringLiteral("/script.sql"), oneLine = home + QStringLiteral("/one_line.sql");
    WriteScript(lines, qint64(mb * 1024 * 1024));
    {
        QFile in(lines), out(oneLine);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 1;
        out.write(in.readAll().replace("\r\n", "  "));
    }
    std::printf("load average at the start: %s\n", qPrintable(bench::LoadAverage()));
    QMap<QString, std::vector<double>> many, one;
    RunInTurn({QStringLiteral("--child"), QStringLiteral("open-only"), QStringLiteral("--file"), lines},
              {QStringLiteral("--child"), QStringLiteral("open-only"), QStringLiteral("--file"), oneLine}, rounds, many, one);
    const auto fig = [](const QMap<QString, std::vector<double>>& runs, const char* key, int digits) {
        return bench::Spread(runs.value(QString::fromLatin1(key)), digits);
    };
    std::printf("%.1f MB, the SQL window's open (events and paint), %d rounds in turn in fresh processes; median (min .. max)\n",
                QFileInfo(lines).size() / 1048576.0, rounds);
    std::printf("  many lines (%.0f rows)   %s ms, peak %s MB, %s blocks widened, %s units copied\n",
                bench::Median(many.value(QStringLiteral("rows"))), qPrintable(fig(many, "open_ms", 0)),
                qPrintable(fig(many, "peak_mb", 0)), qPrintable(fig(many, "widenings", 0)), qPrintable(fig(many, "units_copied", 0)));
    std::printf("  one line                %s ms, peak %s MB, %s blocks widened, %s units copied\n", qPrintable(fig(one, "open_ms", 0)),
                qPrintable(fig(one, "peak_mb", 0)), qPrintable(fig(one, "widenings", 0)), qPrintable(fig(one, "units_copied", 0)));
    std::printf("  pairs: one line / many lines %s (goal <= 1.5)\n",
                qPrintable(bench::Spread(bench::Ratios(one.value(QStringLiteral("open_ms")), many.value(QStringLiteral("open_ms"))), 2)));
    std::printf("load average at the end: %s\n", qPrintable(bench::LoadAverage()));
    return 0;
}

// Replace-all of the 'block 1' hits and its undo alone, each from the action to the paint (for
// profiling them: `--child replace-undo --file F`).
int ReplaceUndoChild(const QString& file)
{
    SqlWindowBench bench(file);
    TqvMemo* memo = bench.memo;
    QImage target = PaintTarget(memo->viewport()->size());
    bench.sql->actOpenExecute();
    QApplication::processEvents();
    Repaint(memo->viewport(), target);
    // "--two": two hits far apart (the first and the last line) instead of the 'block 1' ones.
    const bool two = QCoreApplication::arguments().contains(QStringLiteral("--two"));
    if (two) {
        const int last = memo->Lines().Count() - 1;
        memo->Lines().Put(0, QStringLiteral("QQMARK ") + memo->Lines()[0]);
        memo->Lines().Put(last, memo->Lines()[last] + QStringLiteral(" QQMARK"));
    }
    const QString value = two ? QStringLiteral("QQMARK") : QStringLiteral("block 1");
    const QString with = two ? QStringLiteral("MARKED") : QStringLiteral("BLOCK 1");
    bench::Report("replace_ms", bench::TimeMs([&] {
        TfrmEditSearchBase::ShowHook = [&](TfrmEditSearchBase* d) {
            d->cmbSearch->setEditText(value);
            d->cmbReplace->setEditText(with);
            d->btnAllReplace->click();
        };
        memo->ShowReplaceDialog();
        TfrmEditSearchBase::ShowHook = nullptr;
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    }));
    QAction* const undo = bench.main.action(QStringLiteral("actEditUndo"));
    QApplication::setActiveWindow(&bench.main);
    memo->setFocus();
    bench::Report("undo_ms", bench::TimeMs([&] {
        undo->trigger();
        QApplication::processEvents();
        Repaint(memo->viewport(), target);
    }));
    bench::Report("undone", memo->Lines().GetTextStr().contains(with) ? 0 : 1);
    bench::Report("undo_enabled", undo->isEnabled() ? 1 : 0);
    delete bench.sub;
    return 0;
}

int EditorChild(const QString& file)
{
    TEditor ed;
    ed.resize(1000, 700);
    ed.show();
    QImage target = PaintTarget(ed.viewport()->size());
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
        if (childCase.startsWith(QLatin1String("long-line")))
            return LongLineChild(file, childCase == QLatin1String("long-line"));
        if (childCase == QLatin1String("open-move"))
            return OpenMoveChild(file);
        if (childCase == QLatin1String("open-only"))
            return OpenOnlyChild(file);
        if (childCase == QLatin1String("replace-undo"))
            return ReplaceUndoChild(file);
        if (childCase.startsWith(QLatin1String("format")))
            return FormatChild(file, childCase == QLatin1String("format-alone"));
        return childCase == QLatin1String("window") ? WindowChild(file) : EditorChild(file);
    }
    if (const qsizetype i = args.indexOf(QStringLiteral("--long-line-mb")); i > 0 && i + 1 < args.size())
        return LongLineMain(args.at(i + 1).toDouble(), qMax(1, bench::ArgValue(args, "--rounds", QStringLiteral("5")).toInt()),
                            bench::ArgValue(args, "--anchor"));
    if (const qsizetype i = args.indexOf(QStringLiteral("--one-line-mb")); i > 0 && i + 1 < args.size()) {
        const qsizetype r = args.indexOf(QStringLiteral("--rounds"));
        return OneLineMain(args.at(i + 1).toDouble(), r > 0 ? qMax(1, args.value(r + 1).toInt()) : 3);
    }
    const qsizetype formatMb = args.indexOf(QStringLiteral("--format-mb"));
    const qsizetype formatFile = args.indexOf(QStringLiteral("--format-file"));
    if ((formatMb > 0 && formatMb + 1 < args.size()) || (formatFile > 0 && formatFile + 1 < args.size())) {
        // The format command against the formatter alone and against sql-formatter's first call
        // on the same text: fresh processes, the three alternating.
        QString script;
        if (formatFile > 0) {
            script = QFileInfo(args.at(formatFile + 1)).absoluteFilePath();
        } else {
            script = QString::fromUtf8(qgetenv("QORVEL_BENCH_HOME")) + QStringLiteral("/format.sql");
            WriteScript(script, qint64(args.at(formatMb + 1).toDouble() * 1024 * 1024));
        }
        const QString nodeFolder = bench::NodeFolder();
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const bool compare = !args.contains(QStringLiteral("--no-node")) && !node.isEmpty()
                             && bench::EnsureSqlFormatter(nodeFolder);
        const QString anchorScript = compare ? bench::WriteAnchorScript(nodeFolder) : QString();
        const qsizetype roundsAt = args.indexOf(QStringLiteral("--rounds"));
        const int rounds = roundsAt > 0 ? qMax(5, args.value(roundsAt + 1).toInt()) : 5;
        std::vector<double> cmdTrigger, cmdEvents, cmdPaints;
        std::vector<double> cmd, cmdCpu, cmdFaults, alone, aloneFaults, ratio, anchor, anchorRatio;
        QMap<QString, double> last;
        int anchorFailed = 0;
        const QString loadAtStart = bench::LoadAverage();
        for (int r = 0; r < rounds; ++r) {
            if (!anchorScript.isEmpty()) {
                const auto fa = bench::RunChild({QStringLiteral("--stack-size=65500"), anchorScript, script, QStringLiteral("0")}, node);
                anchorFailed = qMax(anchorFailed, int(fa.value(QStringLiteral("failed_batches"))));
                if (fa.contains(QStringLiteral("cold_ms")))
                    anchor.push_back(fa.value(QStringLiteral("cold_ms")));
            }
            const auto a = bench::RunChild({QStringLiteral("--child"), QStringLiteral("format-alone"), QStringLiteral("--file"), script});
            last = bench::RunChild({QStringLiteral("--child"), QStringLiteral("format-command"), QStringLiteral("--file"), script});
            alone.push_back(a.value("format_ms"));
            aloneFaults.push_back(a.value("format_faults"));
            cmd.push_back(last.value("format_ms"));
            cmdCpu.push_back(last.value("format_cpu_ms"));
            cmdTrigger.push_back(last.value("format_trigger_ms"));
            cmdEvents.push_back(last.value("format_events_ms"));
            cmdPaints.push_back(last.value("paints"));
            cmdFaults.push_back(last.value("format_faults"));
            ratio.push_back(alone.back() > 0 ? cmd.back() / alone.back() : 0);
            if (anchor.size() == cmd.size() && cmd.back() > 0)
                anchorRatio.push_back(anchor.back() / cmd.back());
        }
        std::printf("load average at the start: %s, at the end: %s\n", qPrintable(loadAtStart), qPrintable(bench::LoadAverage()));
        std::printf("format %s (%.2f MB), medians of %d fresh processes each, the three alternating:\n",
                    qPrintable(QFileInfo(script).fileName()), QFileInfo(script).size() / 1048576.0, rounds);
        std::printf("  the format command (window's text in, formatted text shown)  %8.1f ms\n", bench::Median(cmd));
        std::printf("    its processor time (all threads)                          %8.1f ms, %.0f page faults\n", bench::Median(cmdCpu),
                    bench::Median(cmdFaults));
        std::printf("    the command's call (read, format, rows replaced)           %8.1f ms\n", bench::Median(cmdTrigger));
        std::printf("    the events after it (the paint of the shown rows among them) %6.1f ms (%.0f paints in all; the bench paints only when none did)\n",
                    bench::Median(cmdEvents), bench::Median(cmdPaints));
        std::printf("  FormatSQLText alone                                         %8.1f ms, %.0f page faults\n", bench::Median(alone),
                    bench::Median(aloneFaults));
        std::printf("  outside the formatter                                       %8.1f ms  (command / formatter, median of the pairs: %.2f)\n",
                    bench::Median(cmd) - bench::Median(alone), bench::Median(ratio));
        if (anchor.empty()) {
            std::printf("  sql-formatter comparison skipped (Node.js or npm not available)\n");
        } else {
            std::printf("  sql-formatter first call (npm, transactsql, split at GO)    %8.1f ms%s\n", bench::Median(anchor),
                        anchorFailed ? qPrintable(QStringLiteral("  (%1 batches it could not parse: no ratio)").arg(anchorFailed)) : "");
            if (!anchorFailed)
                std::printf("  sql-formatter / the format command, median (min .. max) of the pairs: %s x (goal >= 100x)\n",
                            qPrintable(bench::Spread(anchorRatio, 0)));
        }
        std::printf("  the command read the whole text %.0f times (the statement included), %.0f single lines, and looked up %.0f rows one by one of %.0f\n",
                    last.value("whole_reads"), last.value("line_reads"), last.value("row_lookups"), last.value("rows"));
        return 0;
    }
    qint64 mb = 50;
    if (const qsizetype i = args.indexOf(QStringLiteral("--mb")); i > 0 && i + 1 < args.size())
        mb = args.at(i + 1).toLongLong();
    const QString file = QString::fromUtf8(qgetenv("QORVEL_BENCH_HOME")) + QStringLiteral("/script.sql");
    WriteScript(file, mb * 1024 * 1024);
    std::printf("script %.1f MB (%s)\n", QFileInfo(file).size() / 1048576.0, qPrintable(file));

    const qsizetype roundsAt = args.indexOf(QStringLiteral("--rounds"));
    const int rounds = roundsAt > 0 ? qMax(1, args.value(roundsAt + 1).toInt()) : 3;
    std::printf("load average at the start: %s\n", qPrintable(bench::LoadAverage()));
    // The window and the bare editor in turn, each in a fresh process, `rounds` times.
    QMap<QString, std::vector<double>> win, ed;
    RunInTurn({QStringLiteral("--child"), QStringLiteral("window"), QStringLiteral("--file"), file},
              {QStringLiteral("--child"), QStringLiteral("editor"), QStringLiteral("--file"), file}, rounds, win, ed);
    // A figure as "median (min .. max)" over the rounds.
    const auto fig = [&](const QMap<QString, std::vector<double>>& runs, const char* key, int digits = 1) {
        return bench::Spread(runs.value(QString::fromLatin1(key)), digits);
    };
    const auto steps = [&](const char* label, const char* key) {
        const QByteArray k(key);
        std::printf("%-34s first %s, mean %s, worst %s ms (goal < 16 ms)\n", label, qPrintable(fig(win, k + "_first_ms", 2)),
                    qPrintable(fig(win, k + "_mean_ms", 2)), qPrintable(fig(win, k + "_worst_ms", 2)));
    };
    std::printf("%d rounds, the window and the bare editor in turn, each in a fresh process; median (min .. max) of the rounds\n",
                rounds);
    std::printf("%-34s %s ms cold, %s ms warm best (goal < 2000 ms; %.0f lines, peak %.0f MB)\n",
                "SQL window: open (its events too)", qPrintable(fig(win, "open_ms", 0)), qPrintable(fig(win, "open_warm_ms", 0)),
                bench::Median(win.value(QStringLiteral("lines"))), bench::Median(win.value(QStringLiteral("peak_mb"))));
    std::printf("%-34s %s ms cold, %s ms warm best\n", "anchor: bare editor, file load", qPrintable(fig(ed, "open_ms", 0)),
                qPrintable(fig(ed, "open_warm_ms", 0)));
    std::printf("%-34s %s\n", "pairs: window open / bare editor",
                qPrintable(bench::Spread(bench::Ratios(win.value(QStringLiteral("open_ms")), ed.value(QStringLiteral("open_ms"))), 2)));
    steps("100 caret moves (Down + paint)", "move");
    steps("100 keystrokes (typed + paint)", "key");
    steps("100 Page Down", "pgdn");
    steps("100 x (key at top + Ctrl+End)", "ctrlend");
    steps("100 caret moves, word wrap on", "wrapmove");
    steps("100 keystrokes, word wrap on", "wrapkey");
    std::printf("%-34s %s ms\n", "find next, wrapping round", qPrintable(fig(win, "find_wrap_ms")));
    std::printf("%-34s %s ms, undo %s ms (goal < 100 ms)%s\n", "replace all, 2 hits far apart", qPrintable(fig(win, "replace2_ms")),
                qPrintable(fig(win, "replace2_undo_ms")),
                bench::Median(win.value(QStringLiteral("replace2_undone"))) == 1 ? "" : " (the undo did NOT restore the text)");
    std::printf("%-34s %s ms, undo %s ms (peak %.0f MB from before the replace; goal < 3000 ms)\n",
                "replace all, 'block 1' hits", qPrintable(fig(win, "replace_many_ms")),
                qPrintable(fig(win, "replace_many_undo_ms")), bench::Median(win.value(QStringLiteral("replace_peak_mb"))));
    std::printf("%-34s %s ms\n", "idle highlighting walk, whole text", qPrintable(fig(win, "idle_walk_ms", 0)));
    std::printf("%-34s %s ms, undo %s ms (goal < 100 ms)\n", "after the walk: 2 hits", qPrintable(fig(win, "walked_replace2_ms")),
                qPrintable(fig(win, "walked_replace2_undo_ms")));
    std::printf("%-34s %s ms, undo %s ms (goal < 3000 ms each; %.0f hits)\n", "after the walk: 'block 1' hits",
                qPrintable(fig(win, "walked_replace_many_ms")), qPrintable(fig(win, "walked_replace_many_undo_ms")),
                bench::Median(win.value(QStringLiteral("replace_hits"))));
    // The counts do not depend on the machine: they tell the two replaces' work apart.
    for (const char* name : {"replace_many", "walked_replace_many"}) {
        const auto count = [&](const char* what) {
            return bench::Median(win.value(QString::fromLatin1(name) + QLatin1Char('_') + QLatin1String(what)));
        };
        std::printf("%-34s rows parsed %.0f, blocks walked %.0f, rows looked up %.0f\n",
                    std::string(name).starts_with("walked") ? "  work after the walk" : "  work of the first 'block 1' replace",
                    count("parsed"), count("blocks"), count("lookups"));
    }
    std::printf("load average at the end: %s\n", qPrintable(bench::LoadAverage()));
    return 0;
}
