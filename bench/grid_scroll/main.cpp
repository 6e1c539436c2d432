// A record-per-row grid over an in-memory result: the time to open it (grid made and shown, data
// set open, layout, first painted screen, the events that leaves) at 100,000, 1,000,000 and
// 4,000,000 rows, each first call in a fresh process, inside a window already painted and as the
// process's first window, in turn; then Page Down key presses through 1,000,000 rows, each posted
// to the focused grid and delivered and painted by the event loop as a key press is, beside the
// same loop with an event the grid ignores (the machine's floor); and how many records the grid
// made readable while scrolling.
// Usage: bench_grid_scroll [page steps]   (default 2000)
#include "bench_util.h"

#include "controls/grid/data_grid.h"
#include "platform/db/dataset.h"
#include "platform/db/result_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <cstdio>
#include <memory>

using namespace qv;

namespace {

std::shared_ptr<db::ResultTable> makeTable(int records)
{
    std::vector<db::ColumnDesc> cols;
    for (const char* n : {"id", "code", "name", "qty", "price", "note"}) {
        db::ColumnDesc d;
        d.name = QString::fromLatin1(n);
        d.typeName = QStringLiteral("nvarchar");
        d.size = 20;
        cols.push_back(d);
    }
    auto table = std::make_shared<db::ResultTable>(cols);
    table->reserve(records);
    for (int r = 0; r < records; ++r) {
        table->appendText(0, QString::number(r + 1));
        table->appendText(1, QStringLiteral("C%1").arg(r % 9973));
        table->appendText(2, QStringLiteral("名前 %1").arg(r));
        if (r % 7 == 0) table->appendNull(3); else table->appendText(3, QString::number(r % 100));
        table->appendText(4, QString::number((r % 1000) * 1.25, 'f', 2));
        table->appendText(5, QStringLiteral("note"));
        table->endRow();
    }
    return table;
}

// Child "open <rows> [window]": the table is built first (not timed); the cold clock covers
// what a user waits for when a result comes: the grid made and shown, the data set opened under
// it, the first screen painted and the events that leaves processed. Without "window" the grid
// is the fresh process's first window (the process's first paint is on the clock: its paint
// threads started, its first glyphs drawn); with it, the grid is made inside a window already
// shown and painted, as a result grid is inside the program's painted main window. Then a second
// grid made the same way over a data set of its own (the code run once already in the process).
// Warm: the data set closed and opened again under the first grid (best of 5).
int openChild(int records, bool inWindow)
{
    auto table = makeTable(records);
    db::TableDataSet ds;
    db::DataSource src;
    src.SetDataSet(&ds);
    QWidget window;
    if (inWindow) {
        window.resize(1000, 700);
        auto* label = new QLabel(QStringLiteral("結果 1 件目 result"), &window);
        label->move(8, 8);
        window.show();
        QApplication::processEvents();
        window.repaint();
    }
    std::unique_ptr<TqvDBGridV> grid;
    const auto makeGrid = [&](std::unique_ptr<TqvDBGridV>& into, db::TableDataSet& set, db::DataSource& source) {
        return bench::TimeMs([&] {
            into = std::make_unique<TqvDBGridV>(inWindow ? &window : nullptr);
            into->setGeometry(0, 40, 900, 600);
            into->show();
            into->SetDataSource(&source);
            set.SetTable(table);
            set.Open();
            into->viewport()->repaint();
            QApplication::processEvents();
        });
    };
    const double cold = makeGrid(grid, ds, src);
    {
        // A second grid made the same way in this process, over a data set of its own: what
        // making a grid costs once the process has run that code before.
        db::TableDataSet ds2;
        db::DataSource src2;
        src2.SetDataSet(&ds2);
        std::unique_ptr<TqvDBGridV> second;
        bench::Report("second_ms", makeGrid(second, ds2, src2));
        second.reset();
    }
    const auto open = [&] {
        ds.Close();
        ds.SetTable(table);
        ds.Open();
        grid->viewport()->repaint();
        QApplication::processEvents();
    };
    double warm = 1e300;
    for (int i = 0; i < 5; ++i)
        warm = std::min(warm, bench::TimeMs(open));
    bench::Report("cold_ms", cold);
    bench::Report("warm_ms", warm);
    bench::Report("records", ds.RecordCount());
    return 0;
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// Child "scroll <rows> <steps>".
int scrollChild(int records, int steps)
{
    auto table = makeTable(records);
    db::TableDataSet ds;
    ds.SetTable(table);
    db::DataSource src;
    src.SetDataSet(&ds);
    TqvDBGridV grid;
    grid.resize(900, 600);
    grid.show();
    grid.SetDataSource(&src);
    ds.Open();
    QApplication::processEvents();
    grid.setFocus();
    QApplication::setActiveWindow(&grid);
    QApplication::processEvents();
    grid.DataLink()->SetReadLog(true);
    // A key press as the window system hands it over: posted to the focused widget, delivered by
    // the event loop, the update it asks for painted by the loop too. The clock runs from the
    // post until the grid's screen is painted.
    PaintCounter painted(grid.viewport());
    const auto press = [&](int key, Qt::KeyboardModifiers mods) {
        return bench::TimeMs([&] {
            const int before = painted.count;
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, mods));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, mods));
            for (int spin = 0; painted.count == before && spin < 1000; ++spin)
                QApplication::processEvents();
        });
    };
    std::vector<double> times;
    times.reserve(static_cast<size_t>(steps));
    for (int i = 0; i < steps; ++i)
        times.push_back(press(Qt::Key_PageDown, Qt::NoModifier));
    double total = 0, worst = 0;
    for (double ms : times) {
        total += ms;
        worst = std::max(worst, ms);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    bench::Report("step_mean_ms", steps ? total / steps : 0.0);
    bench::Report("step_median_ms", bench::Median(times));
    bench::Report("step_p99_ms", sorted.empty() ? 0.0 : sorted[sorted.size() * 99 / 100]);
    bench::Report("step_worst_ms", worst);
    bench::Report("step_first_ms", times.empty() ? 0.0 : times.front());
    bench::Report("reached", ds.RecNo());
    bench::Report("read", double(grid.DataLink()->ReadLog().size()));
    bench::Report("visible", grid.VisibleRowCount());
    bench::Report("paints", painted.count);
    // The machine's own floor under the same loop: an event the grid ignores, posted and
    // processed as many times, nothing painted. Its worst is what the scheduler alone adds.
    double floorWorst = 0, floorTotal = 0;
    for (int i = 0; i < steps; ++i) {
        const double ms = bench::TimeMs([&] {
            QCoreApplication::postEvent(&grid, new QEvent(QEvent::User));
            QApplication::processEvents();
        });
        floorWorst = std::max(floorWorst, ms);
        floorTotal += ms;
    }
    bench::Report("floor_mean_ms", steps ? floorTotal / steps : 0.0);
    bench::Report("floor_worst_ms", floorWorst);
    const double cpu0 = bench::ProcessCpuMs();
    const double wall0 = bench::TimeMs([&] {
        for (int i = 0; i < 200; ++i)
            press(Qt::Key_PageUp, Qt::NoModifier);
    });
    bench::Report("cpu_share", wall0 > 0 ? (bench::ProcessCpuMs() - cpu0) / wall0 : 0.0);
    const double last = press(Qt::Key_End, Qt::ControlModifier);
    bench::Report("ctrl_end_ms", last);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString child;
    if (bench::IsChild(args, &child)) {
        const QStringList a = bench::ChildArgs(args);
        const int records = a.value(0).toInt();
        if (child == QLatin1String("open"))
            return openChild(records, a.contains(QStringLiteral("window")));
        return scrollChild(records, a.value(1).toInt());
    }
    const int steps = args.size() > 1 ? args.at(1).toInt() : 2000;

    std::printf("load average at the start: %s\n", qPrintable(bench::LoadAverage()));
    std::printf("grid open over an in-memory result (6 text columns): grid made and shown + data set open + layout + "
                "first paint + the events it leaves; 5 rounds of fresh processes, the two cases in turn; "
                "median (min .. max)\n");
    // The headline is the grid as the process's first window: its clock holds the process's
    // first paint, which a user who opens a result in a fresh program waits for too.
    std::printf("%10s  %-40s %-30s %-26s %-26s %10s\n", "rows", "first window of the process (headline, ms)",
                "inside a painted window (ms)", "pairs: first window / in", "second grid, same process", "warm (ms)");
    for (int records : {100000, 1000000, 4000000}) {
        std::vector<double> in, first, warm, second;
        for (int i = 0; i < 5; ++i) {
            const auto w = bench::RunChild({QStringLiteral("--child"), QStringLiteral("open"), QString::number(records),
                                            QStringLiteral("window")});
            const auto f = bench::RunChild({QStringLiteral("--child"), QStringLiteral("open"), QString::number(records)});
            in.push_back(w.value(QStringLiteral("cold_ms")));
            first.push_back(f.value(QStringLiteral("cold_ms")));
            warm.push_back(w.value(QStringLiteral("warm_ms")));
            second.push_back(w.value(QStringLiteral("second_ms")));
        }
        std::printf("%10d  %-40s %-30s %-26s %-26s %10.2f\n", records, qPrintable(bench::Spread(first, 2)),
                    qPrintable(bench::Spread(in, 2)), qPrintable(bench::Spread(bench::Ratios(first, in), 2)),
                    qPrintable(bench::Spread(second, 2)), bench::Median(warm));
    }
    const int records = 1000000;
    const auto s = bench::RunChild({QStringLiteral("--child"), QStringLiteral("scroll"), QString::number(records), QString::number(steps)});
    std::printf("%d Page Down key presses through the event loop over %d rows (%d visible), key posted to painted: "
                "first %.3f ms, median %.3f ms, mean %.3f ms, 99th percentile %.3f ms, worst %.3f ms; now at record %d\n",
                steps, records, int(s.value(QStringLiteral("visible"))), s.value(QStringLiteral("step_first_ms")),
                s.value(QStringLiteral("step_median_ms")), s.value(QStringLiteral("step_mean_ms")),
                s.value(QStringLiteral("step_p99_ms")), s.value(QStringLiteral("step_worst_ms")),
                int(s.value(QStringLiteral("reached"))));
    std::printf("the same loop with an event the grid ignores (the machine's floor): mean %.3f ms, worst %.3f ms\n",
                s.value(QStringLiteral("floor_mean_ms")), s.value(QStringLiteral("floor_worst_ms")));
    std::printf("processor time / wall time over 200 Page Up presses: %.2f (below 1: the process waited for a processor)\n",
                s.value(QStringLiteral("cpu_share")));
    std::printf("Ctrl+End through the event loop, painted: %.2f ms\n", s.value(QStringLiteral("ctrl_end_ms")));
    std::printf("records made readable while scrolling: %d (%.4f%% of the result)\n", int(s.value(QStringLiteral("read"))),
                100.0 * s.value(QStringLiteral("read")) / records);
    std::printf("load average at the end: %s\n", qPrintable(bench::LoadAverage()));
    return 0;
}
