// The random pass: the program against the demo server in a child process, 2,000 random input
// events into each of the SQL editor (with the completion list open and closed), a result's
// data grid, the table window's column grid, the data page's condition grid and the query
// builder: keys with every combination of Shift, Ctrl and Alt, input-method preedit and commits
// of Japanese text, clicks, double clicks and right clicks on cells and titles, the wheel. The
// first 1,750 come from a fixed seed, the last 250 from a new seed each run, printed at the start;
// QORVEL_WALK_SEED repeats it. A crash, a hang or a box not on the
// allow-list fails with the seed and the last 50 events.
#include "walk_child_helper.h"
#include "walk_driver_helper.h"
#include "walk_monitor_helper.h"
#include "walk_parent_helper.h"

#include "shell/main_window.h"
#include "connection/object_window.h"
#include "controls/grid/data_grid.h"
#include "controls/grid/string_grid.h"
#include "e2e/test_server_helper.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/view/editor.h"
#include "sql/sql_designer.h"
#include "sql/sql_window.h"
#include "support/child_main.h"
#include "tables/data_page.h"
#include "tables/table_window.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdio>

using namespace qvwalk;

namespace {

// Each target gets kEvents events from the fixed seed (the same on every run), then kFreshEvents
// from this run's own seed: a new one each run, printed at the start; QORVEL_WALK_SEED repeats it.
constexpr int kEvents = 1750;
constexpr int kFreshEvents = 250;
constexpr quint32 kFixedSeed = 20261212;

// This run's seed: QORVEL_WALK_SEED, else a new one (the parent passes it to the child).
quint32 FreshSeed()
{
    bool ok = false;
    const uint s = qEnvironmentVariable("QORVEL_WALK_SEED").toUInt(&ok);
    if (ok)
        return s;
    return QRandomGenerator::system()->generate();
}


template <class T>
T* Last()
{
    T* found = nullptr;
    for (QWidget* c : qv::TfrmMain::instance()->MDIChildren())
        if (auto* t = qobject_cast<T*>(c))
            found = t;
    return found;
}

qv::TfrmObject* Connection() { return Last<qv::TfrmObject>(); }

QWidget* Target(QWidget* w)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        return area->viewport();
    return w;
}

// One input stream into a widget.
class Randomiser {
public:
    Randomiser(quint32 seed, int events, const QString& target) : m_rng(seed), m_seed(seed), m_events(events), m_target(target) {}
    quint32 seed() const { return m_seed; }
    int events() const { return m_events; }

    // Sends one random event into w (keys to the focused widget inside it or to w).
    void Send(QWidget* w)
    {
        if (!w)
            return;
        static const Qt::KeyboardModifiers mods[] = {
            Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
            Qt::ShiftModifier | Qt::ControlModifier, Qt::ShiftModifier | Qt::AltModifier,
            Qt::ControlModifier | Qt::AltModifier, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier};
        static const int keys[] = {Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Z, Qt::Key_Y, Qt::Key_D,
                                   Qt::Key_I, Qt::Key_U, Qt::Key_Minus, Qt::Key_Period, Qt::Key_Comma,
                                   Qt::Key_1, Qt::Key_0, Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Tab,
                                   Qt::Key_Backtab, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                   Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Delete,
                                   Qt::Key_Backspace, Qt::Key_Insert, Qt::Key_F2, Qt::Key_F3};
        static const char* const texts[] = {"顧客", "日本語", "ｶﾅ", "ａｂｃ", "注文", "select", "'", "[", "dbo."};
        QWidget* focus = QApplication::focusWidget();
        QWidget* keyTarget = focus && (focus == w || w->isAncestorOf(focus) || qobject_cast<qv::TqvCodeAssist*>(focus)) ? focus : w;
        QWidget* mouseTarget = Target(w);
        const QRect r = mouseTarget->rect();
        const QPoint pos(int(m_rng.bounded(qMax(1, r.width()))), int(m_rng.bounded(qMax(1, r.height()))));
        // Titles: the top rows of the target.
        const QPoint title(pos.x(), int(m_rng.bounded(qMax(1, qMin(24, r.height())))));
        const int kind = int(m_rng.bounded(100));
        const Qt::KeyboardModifiers mod = mods[m_rng.bounded(8)];
        QString desc;
        if (kind < 45) {
            const int key = keys[m_rng.bounded(int(std::size(keys)))];
            QString text;
            if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde && !(mod & (Qt::ControlModifier | Qt::AltModifier)))
                text = (mod & Qt::ShiftModifier) ? QString(QChar(key)) : QString(QChar(key)).toLower();
            desc = QStringLiteral("key %1 mods %2 to %3").arg(QKeySequence(key).toString()).arg(int(mod), 0, 16).arg(Name(keyTarget));
            Note(desc);
            Monitor::sendKey(keyTarget, key, mod, text);
        } else if (kind < 58) {
            const QString t = QString::fromUtf8(texts[m_rng.bounded(int(std::size(texts)))]);
            const bool commit = m_rng.bounded(2) == 0;
            desc = QStringLiteral("input method %1 \"%2\" to %3").arg(commit ? QStringLiteral("commit") : QStringLiteral("preedit"), t, Name(keyTarget));
            Note(desc);
            QList<QInputMethodEvent::Attribute> attrs;
            if (commit) {
                QInputMethodEvent e(QString(), attrs);
                e.setCommitString(t);
                QApplication::sendEvent(keyTarget, &e);
            } else {
                attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(t.size()), 1, QVariant());
                QInputMethodEvent e(t, attrs);
                QApplication::sendEvent(keyTarget, &e);
            }
        } else if (kind < 72) {
            const bool onTitle = m_rng.bounded(3) == 0;
            desc = QStringLiteral("click %1 (%2,%3) on %4").arg(onTitle ? QStringLiteral("title") : QStringLiteral("cell")).arg((onTitle ? title : pos).x()).arg((onTitle ? title : pos).y()).arg(Name(mouseTarget));
            Note(desc);
            Monitor::click(mouseTarget, onTitle ? title : pos);
        } else if (kind < 80) {
            desc = QStringLiteral("double click (%1,%2) on %3").arg(pos.x()).arg(pos.y()).arg(Name(mouseTarget));
            Note(desc);
            Monitor::doubleClick(mouseTarget, pos);
        } else if (kind < 88) {
            desc = QStringLiteral("right click (%1,%2) on %3").arg(pos.x()).arg(pos.y()).arg(Name(mouseTarget));
            Note(desc);
            QPointer<QWidget> guard = mouseTarget;
            Monitor::click(mouseTarget, pos, Qt::RightButton);
            if (guard) {
                QContextMenuEvent e(QContextMenuEvent::Mouse, pos, mouseTarget->mapToGlobal(pos), Qt::NoModifier);
                QApplication::sendEvent(mouseTarget, &e);
            }
            // The menu that opened is closed again as a user would, with Esc.
            if (QWidget* popup = QApplication::activePopupWidget(); popup && !qobject_cast<qv::TqvCodeAssist*>(popup))
                Monitor::sendKey(popup, Qt::Key_Escape);
        } else {
            const int delta = (m_rng.bounded(2) ? 120 : -120) * int(1 + m_rng.bounded(3));
            desc = QStringLiteral("wheel %1 mods %2 at (%3,%4) on %5").arg(delta).arg(int(mod), 0, 16).arg(pos.x()).arg(pos.y()).arg(Name(mouseTarget));
            Note(desc);
            QWheelEvent e(QPointF(pos), QPointF(mouseTarget->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, mod,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(mouseTarget, &e);
        }
        CloseMenus();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        CloseMenus();
        M().progress();
    }

    // A menu that the event left open (Alt and a letter opens a menu of the main window's bar by
    // its mnemonic) is closed at once with Esc, as a user closes it before going on. Left to the
    // answerer's timer, it would stay open for as many events as the machine's speed allows
    // (each one sent with the menu up, and a focus-out to the grid's editor), so the same seed
    // would drive another pass on a loaded machine.
    void CloseMenus()
    {
        // One Esc closes one level of a chain of submenus.
        for (int level = 0; level < 8; ++level) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            M().emitLine(QStringLiteral("event"), QStringLiteral("%1 seed %2 #%3: menu %4 closed with Esc")
                                                      .arg(m_target).arg(m_seed).arg(m_count).arg(Name(menu)));
            Monitor::sendKey(menu, Qt::Key_Escape);
        }
        if (qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            M().fail(QStringLiteral("a menu stayed open after eight Esc keys"));
    }

    quint32 bounded(quint32 n) { return m_rng.bounded(n); }

private:
    static QString Name(QWidget* w)
    {
        if (!w)
            return QStringLiteral("(none)");
        const QString n = w->objectName();
        return QString::fromLatin1(w->metaObject()->className()) + (n.isEmpty() ? QString() : QLatin1Char('#') + n);
    }
    void Note(const QString& desc)
    {
        M().emitLine(QStringLiteral("event"), QStringLiteral("%1 seed %2 #%3: %4").arg(m_target).arg(m_seed).arg(++m_count).arg(desc));
    }

    QRandomGenerator m_rng;
    quint32 m_seed;
    int m_events;
    QString m_target;
    int m_count = 0;
};

// Opens a window by a step and returns the last one of class T.
template <class T>
T* OpenBy(Walker& w, const QString& command, const std::function<void()>& act)
{
    w.Step(QStringLiteral("main window"), command, act);
    return Last<T>();
}

// The SQL window on SalesDemo (chosen in its database list).
qv::TfrmSQL* OpenSql(Walker& w)
{
    qv::TfrmSQL* sql = OpenBy<qv::TfrmSQL>(w, QStringLiteral("SQL実行 [actViewSQL]"), [] {
        qv::TfrmMain::instance()->action(QStringLiteral("actViewSQL"))->trigger();
    });
    if (sql)
        w.Step(Walker::NameOf(sql), QStringLiteral("database SalesDemo"), [sql] { sql->cmbDatabase->setCurrentText(QStringLiteral("SalesDemo")); });
    return sql;
}

// Types text into the editor key by key.
void Type(QWidget* editor, const QString& text)
{
    for (const QChar c : text)
        Monitor::sendKey(editor, c.unicode() == ' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
}

qv::TfrmTable* OpenCustomers(Walker& w)
{
    qv::TfrmObject* conn = Connection();
    return OpenBy<qv::TfrmTable>(w, QStringLiteral("open Customers"), [conn] {
        // As the list's open does: the opened window goes into the main window's MDI area.
        if (QWidget* t = conn->OpenObject(qv::ObjType::Table, QStringLiteral("SalesDemo"), QStringLiteral("dbo"), QStringLiteral("Customers"),
                                          qv::omDefine, false, 0, QString()))
            qv::TfrmMain::instance()->AddChildWindow(t);
    });
}

// Sends count events into the widget that target() gives (asked again before each event: a
// window may rebuild its grids); on the way calls before() every 20 events.
void Pass(Randomiser& r, const QString& name, int count, const std::function<QWidget*()>& target,
          const std::function<void()>& before = {})
{
    M().setContext(name, QStringLiteral("random input"));
    for (int i = 0; i < count; ++i) {
        if (before && i % 20 == 0)
            before();
        QWidget* t = target();
        if (!t) {
            M().fail(QStringLiteral("the target widget is gone after %1 events").arg(i));
            return;
        }
        // Each event starts from what the seed left, never from a menu the last one opened and
        // nothing closed yet: the pass repeats with its seed, whatever the machine's speed.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            M().fail(QStringLiteral("a menu (%1 \"%2\") is open before event %3 of %4")
                         .arg(QString::fromLatin1(menu->metaObject()->className()), menu->title())
                         .arg(i + 1)
                         .arg(name));
        r.Send(t);
        if (i % 50 == 49)
            M().checkAfterStep();
    }
    M().checkAfterStep();
}

int RandomChildMain(int, char** argv)
{
    const ChildSettings s = ReadChildSettings();
    return RunProgramAndWalk(argv[0], s, [s] {
        const quint32 seed = FreshSeed();
        M().emitLine(QStringLiteral("note"), QStringLiteral("fixed seed %1 (%2 events), this run's seed %3 (%4 events)")
                                                 .arg(kFixedSeed).arg(kEvents).arg(seed).arg(kFreshEvents));
        Randomiser fixed(kFixedSeed, kEvents, s.part), fresh(seed, kFreshEvents, s.part);
        Randomiser* const streams[] = {&fixed, &fresh};
        Walker w(true);
        if (s.part == QLatin1String("sql-editor")) {
            QPointer<qv::TfrmSQL> sql = OpenSql(w);
            if (!sql)
                return M().fail(QStringLiteral("no SQL window"));
            const QString name = Walker::NameOf(sql);
            auto editor = [sql]() -> QWidget* { return sql ? static_cast<QWidget*>(sql->txtSQL) : nullptr; };
            // Half with the completion list closed (Esc before each burst), half with it open.
            int opened = 0, bursts = 0;
            for (Randomiser* rp : streams) {
            Randomiser& r = *rp;
            Pass(r, name + QStringLiteral(" (completion closed)"), r.events() / 2, editor, [editor] {
                if (QWidget* f = QApplication::focusWidget(); f && qobject_cast<qv::TqvCodeAssist*>(f))
                    Monitor::sendKey(f, Qt::Key_Escape);
            });
            bursts += r.events() / 2 / 20;
            Pass(r, name + QStringLiteral(" (completion open)"), r.events() / 2, editor, [editor, &opened] {
                QWidget* e = editor();
                if (!e || (QApplication::focusWidget() && qobject_cast<qv::TqvCodeAssist*>(QApplication::focusWidget())))
                    return;
                e->setFocus();
                Monitor::sendKey(e, Qt::Key_End, Qt::ControlModifier);
                Monitor::sendKey(e, Qt::Key_Return);
                Type(e, QStringLiteral("select * from dbo."));
                Monitor::sendKey(e, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" ")); // completion
                Monitor::settle();
                for (QWidget* t : QApplication::allWidgets())
                    if (qobject_cast<qv::TqvCodeAssist*>(t) && t->isVisible())
                        ++opened;
            });
            }
            M().emitLine(QStringLiteral("note"), QStringLiteral("completion list open at %1 of %2 bursts").arg(opened).arg(bursts));
            if (opened == 0)
                M().fail(QStringLiteral("the completion list never opened"));
        } else if (s.part == QLatin1String("result-grid")) {
            QPointer<qv::TfrmSQL> sql = OpenSql(w);
            if (!sql)
                return M().fail(QStringLiteral("no SQL window"));
            w.Step(Walker::NameOf(sql), QStringLiteral("run select * from dbo.Customers"), [sql] {
                sql->txtSQL->setFocus();
                Type(sql->txtSQL, QStringLiteral("select * from dbo.Customers"));
                if (QWidget* f = QApplication::focusWidget(); f && qobject_cast<qv::TqvCodeAssist*>(f))
                    Monitor::sendKey(f, Qt::Key_Escape);
                sql->actExec->trigger();
            });
            auto grid = [sql]() -> QWidget* {
                if (!sql)
                    return nullptr;
                for (qv::TqvDataGrid* g : sql->findChildren<qv::TqvDataGrid*>())
                    if (g->isVisible())
                        return g;
                return nullptr;
            };
            if (!grid())
                return M().fail(QStringLiteral("the statement showed no result grid"));
            for (Randomiser* r : streams)
                Pass(*r, Walker::NameOf(sql) + QStringLiteral(" result grid"), r->events(), grid);
        } else if (s.part == QLatin1String("table-columns") || s.part == QLatin1String("data-condition")) {
            QPointer<qv::TfrmTable> table = OpenCustomers(w);
            if (!table) {
                M().fail(QStringLiteral("no table window for Customers"));
                // The pass still runs, on the new-table window of the tool bar's 新規テーブル.
                table = OpenBy<qv::TfrmTable>(w, QStringLiteral("新規テーブル [btnNewTable]"), [] {
                    qv::TfrmMain::instance()->action(QStringLiteral("btnNewTable"))->trigger();
                });
            }
            if (!table)
                return M().fail(QStringLiteral("no table window"));
            const bool data = s.part == QLatin1String("data-condition");
            if (data)
                w.Step(Walker::NameOf(table), QStringLiteral("page データ"), [table] {
                    if (QTabWidget* tabs = table->findChild<QTabWidget*>())
                        for (int i = 0; i < tabs->count(); ++i)
                            if (tabs->tabText(i).contains(QStringLiteral("データ")))
                                tabs->setCurrentIndex(i);
                });
            auto grid = [table, data]() -> QWidget* {
                if (!table)
                    return nullptr;
                if (!data)
                    return table->grdColumn;
                return table->fraDataPage ? table->fraDataPage->grdWhere : nullptr;
            };
            if (!grid() || !grid()->isVisible())
                return M().fail(QStringLiteral("the grid is not shown"));
            for (Randomiser* r : streams)
                Pass(*r, Walker::NameOf(table) + (data ? QStringLiteral(" condition grid") : QStringLiteral(" column grid")), r->events(), grid);
        } else if (s.part == QLatin1String("query-builder")) {
            QPointer<qv::TfrmSQL> sql = OpenSql(w);
            if (!sql)
                return M().fail(QStringLiteral("no SQL window"));
            w.Step(Walker::NameOf(sql), QStringLiteral("show the builder"), [sql] { sql->ShowBuilder(true); });
            auto builder = [sql]() -> QWidget* { return sql ? static_cast<QWidget*>(sql->pnlBuild) : nullptr; };
            if (!builder() || !builder()->isVisible())
                return M().fail(QStringLiteral("the query builder is not shown"));
            for (Randomiser* r : streams)
                Pass(*r, Walker::NameOf(sql) + QStringLiteral(" query builder"), r->events(), builder);
        } else {
            M().fail(QStringLiteral("unknown target ") + s.part);
        }
        // The windows close with the program; their questions are answered by the answerer.
    });
}

const bool registeredRandom = qvtest::RegisterChildMain("random", RandomChildMain);

// This run's seed, one for every target of the run.
quint32 RunSeed()
{
    static const quint32 seed = FreshSeed();
    return seed;
}

void RunRandom(const QString& target)
{
    const quint32 seed = RunSeed();
    std::printf("random pass %s: fixed seed %u, then this run's seed %u (QORVEL_WALK_SEED=%u repeats it)\n",
                target.toUtf8().constData(), kFixedSeed, seed, seed);
    std::fflush(stdout);
    QTemporaryDir work;
    const QString record = work.path() + QStringLiteral("/unmatched.sql");
    qvtest::usePrivateOdbcConfig();
    QStringList folders{qvtest::demoFixtures()};
    folders << qEnvironmentVariable("QORVEL_WALK_FIXTURES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    qvtest::TestServer server(folders, {QStringLiteral("--record"), record});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QProcessEnvironment env = ChildEnvironment(target, server.port(), record);
    env.insert(QStringLiteral("QORVEL_WALK_LOG"), server.logPath());
    env.insert(QStringLiteral("QORVEL_WALK_SEED"), QString::number(seed));
    const ChildRun run = RunChild(QStringLiteral("random"), env);
    PrintSummary(QStringLiteral("random ") + target, run);
    // Statements the random text sends are the demo's concern, not this pass's: it fails on
    // crashes, hangs and boxes only. A box that shows the test server's refusal of such a
    // statement is the program showing the server's message, as it must.
    QStringList failures;
    for (const QString& f : run.failures)
        if (!f.contains(QStringLiteral("unanswered statement")) &&
            !f.contains(QStringLiteral("[SQL Server]No fixture answers the statement")) &&
            // The editor's random text is the user's own statement: the deny list is for the
            // statements the program writes.
            !(target == QLatin1String("sql-editor") && f.contains(QStringLiteral("a statement no user action may send"))))
            failures << f;
    const bool failed = !failures.isEmpty() || run.crashed || run.hung || run.timedOut || run.exitCode != 0;
    EXPECT_FALSE(failed) << "fixed seed " << kFixedSeed << ", this run's seed " << seed << " (QORVEL_WALK_SEED=" << seed
                         << " repeats it; the events name their seed)\n"
                         << failures.join(QLatin1Char('\n')).toStdString() << "\n-- the last 50 events:\n"
                         << run.lastEvents(50).toStdString() << "\n"
                         << (run.crashed || run.hung ? run.errorOutput.right(6000).toStdString() : std::string());
}

} // namespace

TEST(RandomPass, SqlEditorWithCompletionOpenAndClosed) { RunRandom(QStringLiteral("sql-editor")); }
TEST(RandomPass, ResultDataGrid) { RunRandom(QStringLiteral("result-grid")); }
TEST(RandomPass, TableColumnGrid) { RunRandom(QStringLiteral("table-columns")); }
TEST(RandomPass, DataConditionGrid) { RunRandom(QStringLiteral("data-condition")); }
TEST(RandomPass, QueryBuilder) { RunRandom(QStringLiteral("query-builder")); }
