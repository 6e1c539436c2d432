// The walk's own machinery: a small window of the test, opened and walked by the same walker
// and detectors as the program, carries one planted fault per run, and the walk must report it
// naming the window and the command: an error box in the window's load, an error dropped
// through qv::DropError, a modal loop that never ends, a window left in the task bar after its
// close, an action whose image index has no drawn image, a window larger than the main window's
// client area, a crash, a statement the server does not answer. A clean window reports nothing.
#include "walk_child_helper.h"
#include "walk_driver_helper.h"
#include "walk_monitor_helper.h"
#include "walk_parent_helper.h"

#include "services/escape_watch.h"
#include "services/images.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/qvform.h"
#include "services/connection_window_iface.h"
#include "e2e/test_server_helper.h"
#include "editor/editor_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "walk_oracles_helper.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "support/child_main.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <csignal>

using namespace qvwalk;

namespace {

// A dialog that no key and no button closes.
class StuckDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

// The test's window: two pages, a tool bar with a harmless command, the planted fault, and 終了.
// Faults of what a command did: "notask" (no task-bar button), "undo" (the command replaces the
// editor's text without an undo step), "wrongbox" (a question allowed in another window only).
class TPlantWindow : public qv::TqvForm {
    Q_OBJECT
public:
    TPlantWindow(const QString& fault, QObject* owner) : qv::TqvForm(owner), m_fault(fault)
    {
        setWindowTitle(QStringLiteral("植えた窓"));
        auto* layout = new QVBoxLayout(this);
        auto* bar = new QToolBar(this);
        layout->addWidget(bar);
        auto* tabs = new QTabWidget(this);
        tabs->addTab(new QWidget, QStringLiteral("一般"));
        tabs->addTab(new QWidget, QStringLiteral("詳細"));
        layout->addWidget(tabs);
        m_memo = new qv::TqvMemo(this);
        m_memo->Lines().Assign({QStringLiteral("select 1")});
        layout->addWidget(m_memo);
        bar->addAction(qv::imgMain(17), QStringLiteral("開く"), [] {});
        QAction* planted = bar->addAction(QStringLiteral("仕掛け"));
        planted->setObjectName(QStringLiteral("actPlanted"));
        if (fault == QLatin1String("image"))
            planted->setIcon(qv::imgMain(37)); // an index the image list draws as a numbered tile
        connect(planted, &QAction::triggered, this, [this] { Trigger(); });
        // The planted blank frame: 終了 closes the window inside its frame, not the frame.
        bar->addAction(qv::imgMain(42), QStringLiteral("終了(&X)"), this, [this] {
            if (m_fault == QLatin1String("blank"))
                close();
            else
                frame()->close();
        });
        // The planted oversized window: larger than any main area even at its least size (the
        // main window shrinks a window that could be smaller).
        if (fault == QLatin1String("large"))
            setMinimumSize(2400, 1200);
        resize(fault == QLatin1String("large") ? QSize(2400, 1200) : QSize(400, 300));
    }
    ~TPlantWindow() override
    {
        // The planted listing fault: the task-bar entry outlives the window.
        if (m_stray)
            m_stray->setData(QVariant());
    }

    void Trigger()
    {
        if (m_fault == QLatin1String("drop"))
            qv::DropError("plant", QStringLiteral("planted dropped error"));
        else if (m_fault == QLatin1String("hang")) {
            // The plants that never end are told apart after 3 s without progress, counted from
            // this step; the walk up to here keeps the watchdog's own limit, so that a child
            // slowed by a loaded machine is not taken for a hung one.
            Monitor::instance().setHangSeconds(3);
            StuckDialog d(this);
            d.setWindowTitle(QStringLiteral("終わらない"));
            d.exec();
        } else if (m_fault == QLatin1String("loop")) {
            // A long loop of the program's kind: it runs until the user presses Esc.
            qv::EscapeWatch::begin();
            while (!qv::EscapePressed())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            qv::EscapeWatch::end();
        } else if (m_fault == QLatin1String("busy")) {
            // A command at work in its own turns, as a slow machine runs it: 6 s of work in
            // pieces of 150 ms, the event loop turned once between them, no Esc watched.
            for (int piece = 0; piece < 40; ++piece) {
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 150) {
                }
                QCoreApplication::processEvents();
            }
            Monitor::instance().emitLine(QStringLiteral("note"), QStringLiteral("the busy command ended"));
        } else if (m_fault == QLatin1String("spin")) {
            // A loop that nothing ends (told apart as the stuck dialog is).
            Monitor::instance().setHangSeconds(3);
            for (;;)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } else if (m_fault == QLatin1String("turns")) {
            // The same question of three buttons three times, and a different one once.
            QStringList answers;
            for (int i = 0; i < 3; ++i)
                answers << QString::number(qv::ShowMessageBox(QStringLiteral("植えた質問をしますか？"), qv::MB_YESNOCANCEL | qv::MB_ICONQUESTION));
            answers << QString::number(qv::ShowMessageBox(QStringLiteral("別の質問をしますか？"), qv::MB_YESNOCANCEL | qv::MB_ICONQUESTION));
            Monitor::instance().emitLine(QStringLiteral("note"), QStringLiteral("answers ") + answers.join(QLatin1Char(',')));
        } else if (m_fault == QLatin1String("crash"))
            std::raise(SIGSEGV);
        else if (m_fault == QLatin1String("undo"))
            m_memo->Lines().Assign({QStringLiteral("select 2")}); // no undo step
        else if (m_fault == QLatin1String("undone")) {
            // The clean way: one undo step.
            m_memo->setFocus();
            m_memo->SelectAll();
            m_memo->SetSelText(QStringLiteral("select 2"));
        } else if (m_fault == QLatin1String("wrongbox"))
            qv::ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"), qv::MB_YESNO | qv::MB_ICONQUESTION);
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        qv::TqvForm::showEvent(e);
        if (m_fault == QLatin1String("listed") && !m_stray) {
            m_stray = new QAction(windowTitle(), qv::TfrmMain::instance()->tolTask());
            qv::TfrmMain::instance()->tolTask()->addAction(m_stray);
        }
        if (m_fault == QLatin1String("errorbox") && !m_loaded) {
            m_loaded = true;
            throw qv::Exception(QStringLiteral("planted load error"));
        }
    }

private:
    QString m_fault;
    qv::TqvMemo* m_memo = nullptr;
    bool m_loaded = false;
    QPointer<QAction> m_stray;
};

int PlantChildMain(int, char** argv)
{
    const ChildSettings s = ReadChildSettings();
    return RunProgramAndWalk(argv[0], s, [s] {
        Walker w(true);
        qv::TfrmMain* main = qv::TfrmMain::instance();
        if (s.part == QLatin1String("unanswered")) {
            w.Step(QStringLiteral("main window"), QStringLiteral("planted statement"), [main] {
                try {
                    main->CurrentForm()->ExecuteSQL(QStringLiteral("select 'planted unanswered statement'"));
                } catch (const std::exception&) {
                    // The server's error is the expected answer; the walk reports the statement.
                }
            });
            return;
        }
        if (s.part == QLatin1String("slow")) {
            // A statement the server answers after 5 s: the program at work, however long.
            w.Step(QStringLiteral("main window"), QStringLiteral("planted slow statement"), [main] {
                main->CurrentForm()->ExecuteSQL(QStringLiteral("waitfor delay '00:00:05'"));
            });
            return;
        }
        if (s.part == QLatin1String("denied") || s.part == QLatin1String("recreate")) {
            // Statements no user action may send, and a drop and re-create outside a transaction.
            const QStringList statements = s.part == QLatin1String("denied")
                ? QStringList{QStringLiteral("use []"), QStringLiteral("exec sp_detach_db [msdb]")}
                : QStringList{QStringLiteral("drop synonym [dbo].[Planted]"), QStringLiteral("create synonym [dbo].[Planted] for [dbo].[Customers]")};
            w.Step(QStringLiteral("main window"), QStringLiteral("planted statements"), [main, statements] {
                for (const QString& st : statements)
                    try {
                        main->CurrentForm()->ExecuteSQL(st);
                    } catch (const std::exception&) {
                        // The server's answer is not what is checked here: the statement sent is.
                    }
            });
            return;
        }
        const auto opened = w.Step(QStringLiteral("main window"), QStringLiteral("open the planted window"), [&] {
            auto* win = new TPlantWindow(s.part, main);
            win->SetObjType(45);
            if (s.part != QLatin1String("notask"))
                win->CreateTaskButton();
            main->AddChildWindow(win)->show();
        });
        w.WalkOpened(opened, true);
    });
}

const bool registeredPlant = qvtest::RegisterChildMain("plant", PlantChildMain);

ChildRun RunPlant(const QString& fault, quint16 port = 0, const QString& record = {}, bool escape = false, const QString& log = {})
{
    QProcessEnvironment env = ChildEnvironment(fault, port, record);
    if (!log.isEmpty())
        env.insert(QStringLiteral("QORVEL_WALK_LOG"), log);
    if (escape)
        env.insert(QStringLiteral("QORVEL_WALK_ANSWER"), QStringLiteral("escape"));
    ChildRun run = RunChild(QStringLiteral("plant"), env);
    PrintSummary(QStringLiteral("plant ") + fault, run);
    return run;
}

// True when some failure names the window, the command and the detail.
bool Reported(const ChildRun& run, const QString& window, const QString& command, const QString& detail)
{
    for (const QString& f : run.failures)
        if (f.contains(window) && f.contains(command) && f.contains(detail))
            return true;
    return false;
}

const QString kWindow = QStringLiteral("TPlantWindow \"植えた窓\"");

} // namespace

TEST(WalkDetector, CleanWindowReportsNothing)
{
    const ChildRun run = RunPlant(QStringLiteral("none"));
    EXPECT_TRUE(run.failures.isEmpty()) << Describe(run).toStdString();
    EXPECT_EQ(run.exitCode, 0);
    // It was walked: opened, both pages, its commands, closed through 終了.
    const QString lines = run.lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("page 詳細"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("仕掛け [actPlanted]"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("close: 終了"))) << lines.toStdString();
}

TEST(WalkDetector, ReportsPlantedFaults)
{
    struct Case {
        const char* fault;
        const char* command;
        const char* detail;
    };
    const Case cases[] = {
        {"errorbox", "open the planted window", "unexpected message box in main window: planted load error"},
        {"drop", "仕掛け", "dropped error: plant: planted dropped error"},
        {"listed", "close: 終了", "the task bar still shows \"植えた窓\""},
        {"image", "open", "action \"仕掛け\" has image index 37, which has no drawn image"},
        {"large", "open", "does not fit in the main window's client area"},
        {"blank", "close: 終了", "a blank frame is left after \"close: 終了\""},
        {"notask", "open", "the window has no button on the task bar while it is open"},
        {"undo", "仕掛け", "after \"仕掛け [actPlanted]\" changed the editor's text, Ctrl+Z does not bring it back"},
        {"wrongbox", "仕掛け", "unexpected message box in TPlantWindow: オブジェクトを削除しますか？"},
    };
    for (const Case& c : cases) {
        const ChildRun run = RunPlant(QString::fromLatin1(c.fault));
        const QString window = QString::fromLatin1(c.fault) == QLatin1String("errorbox") ? QStringLiteral("main window") : kWindow;
        EXPECT_TRUE(Reported(run, window, QString::fromUtf8(c.command), QString::fromUtf8(c.detail)))
            << c.fault << ":\n" << Describe(run).toStdString();
        EXPECT_FALSE(run.crashed || run.hung) << c.fault << ":\n" << Describe(run).toStdString();
    }
}

// A command whose change Ctrl+Z and the menu's 元に戻す take back passes the undo check.
TEST(WalkDetector, AnUndoableEditPasses)
{
    const ChildRun run = RunPlant(QStringLiteral("undone"));
    EXPECT_TRUE(run.failures.isEmpty()) << Describe(run).toStdString();
    EXPECT_TRUE(run.lines.join(QLatin1Char('\n')).contains(QStringLiteral("undo restores"))) << "the undo check did not run";
}

// Statements that the server received are checked after each step: the deny list, and a drop
// followed by a create of the same object outside a transaction.
TEST(WalkDetector, ReportsStatementsNoActionMaySend)
{
    struct Case {
        const char* part;
        const char* detail;
    };
    const Case cases[] = {
        {"denied", "a statement no user action may send (use [] (a database without a name)): [master] use []"},
        {"denied", "a statement no user action may send (a system database detached): [master] exec sp_detach_db [msdb]"},
        {"recreate", "synonym dbo.planted is dropped and created again outside a transaction"},
    };
    for (const Case& c : cases) {
        QTemporaryDir work;
        const QString record = work.path() + QStringLiteral("/unmatched.sql");
        qvtest::usePrivateOdbcConfig();
        qvtest::TestServer server({qvtest::demoFixtures()}, {QStringLiteral("--record"), record});
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        const ChildRun run = RunPlant(QString::fromLatin1(c.part), server.port(), record, false, server.logPath());
        EXPECT_TRUE(Reported(run, QStringLiteral("main window"), QStringLiteral("planted statements"), QString::fromUtf8(c.detail)))
            << c.part << ":\n" << Describe(run).toStdString();
    }
}

// The drop-and-create oracle on statement logs: the drop and the create stand in one
// transaction, which may have begun in an earlier step (automatic transactions) or by the end
// request of the driver's manual-commit mode; an end between them leaves the object dropped.
TEST(WalkDetector, ADropAndItsCreateStandInOneTransaction)
{
    struct Case {
        const char* before; // the log of the steps before, "" for none
        const char* step;
        bool guarded;
    };
    const Case cases[] = {
        {"", "[1] db> begin tran\n[1] db> drop view v\n[1] db> create view v as select 1\n[1] db> commit", true},
        {"", "[1] db> drop view v\n[1] db> create view v as select 1", false},
        {"[1] begin transaction request", "[1] db> drop view v\n[1] db> create view v as select 1\n[1] commit request", true},
        {"[1] begin transaction request", "[1] commit request\n[1] db> drop view v\n[1] db> create view v as select 1", true},
        {"[1] begin transaction request\n[1] commit request\n[1] rollback request",
         "[1] db> drop view v\n[1] db> create view v as select 1", false},
        {"", "[1] begin transaction request\n[1] db> drop view v\n[1] commit request\n[1] db> create view v as select 1", false},
        {"", "[1] db> begin tran\n[1] db> drop view v\n[1] db> commit\n[1] db> begin tran\n[1] db> create view v as select 1", false},
        {"[2] begin transaction request", "[1] db> drop view v\n[1] db> create view v as select 1", false},
    };
    for (const Case& c : cases) {
        OpenTransactions atStart;
        for (const LoggedStatement& st : ParseStatementLog(QString::fromLatin1(c.before)))
            atStart.follow(st);
        int checked = 0;
        const QStringList found = UnguardedRecreations(ParseStatementLog(QString::fromLatin1(c.step)), &checked, atStart);
        EXPECT_EQ(checked, 1) << c.step;
        EXPECT_EQ(found, c.guarded ? QStringList() : QStringList{QStringLiteral("view dbo.v")}) << c.before << " | " << c.step;
    }
}

// A failure that the list of known open faults names is reported as known and fails nothing;
// QORVEL_WALK_NO_KNOWN=1 turns it into a failure again.
TEST(WalkDetector, KnownOpenFaultsAreReportedAndCanBeTurnedBackOn)
{
    const QList<KnownFault> list = {{"qv::TfrmSynonym", "作成", "outside a transaction", "a planted entry"}};
    const KnownFault& k = list.first();
    const QString window = QString::fromUtf8(k.window) + QStringLiteral(" \"x\"");
    EXPECT_NE(KnownFaultIn(list, window, QString::fromUtf8(k.command), QStringLiteral("… ") + QString::fromUtf8(k.detail) + QStringLiteral(" …")), nullptr);
    EXPECT_EQ(KnownFaultIn(list, QStringLiteral("qv::TfrmOther \"x\""), QString::fromUtf8(k.command), QString::fromUtf8(k.detail)), nullptr);
    EXPECT_EQ(KnownFaultIn(list, window, QStringLiteral("削除"), QString::fromUtf8(k.detail)), nullptr);
    qputenv("QORVEL_WALK_NO_KNOWN", "1");
    EXPECT_EQ(KnownFaultIn(list, window, QString::fromUtf8(k.command), QString::fromUtf8(k.detail)), nullptr);
    qunsetenv("QORVEL_WALK_NO_KNOWN");
}

// The allow-list names a box by its window and its exact text.
TEST(WalkDetector, AllowListNamesWindowAndExactText)
{
    const QString table = QStringLiteral("qv::TfrmTable \"TABLE - 新規\"");
    EXPECT_FALSE(AllowedReason(table, QStringLiteral("オブジェクトを削除しますか？")).isEmpty());
    EXPECT_TRUE(AllowedReason(QStringLiteral("qv::TfrmJobList \"ジョブ\""), QStringLiteral("オブジェクトを削除しますか？")).isEmpty());
    EXPECT_TRUE(AllowedReason(table, QStringLiteral("オブジェクトを削除しますか？ ")).isEmpty());
    EXPECT_TRUE(AllowedReason(table, QStringLiteral("別のオブジェクトを削除しますか？")).isEmpty());
    // "%v" stands for a value: the rest is exact.
    EXPECT_FALSE(AllowedReason(QStringLiteral("qv::TfrmSQL \"SQL\" result grid"), QStringLiteral("'x' は Price の値として正しくありません")).isEmpty());
    EXPECT_TRUE(AllowedReason(QStringLiteral("qv::TfrmSQL \"SQL\" result grid"), QStringLiteral("'x' は Price の値として正しくありません。再入力")).isEmpty());
    // "*": a main-window command's box, met in whatever window is in front; its text stays exact.
    const QString browser = QStringLiteral("ブラウザでページを開けませんでした。\nxdg-open");
    for (const QString& window : {table, QStringLiteral("qv::TfrmJobList \"ジョブ\""), QStringLiteral("main window")})
        EXPECT_FALSE(AllowedReason(window, browser).isEmpty()) << window.toStdString();
    EXPECT_TRUE(AllowedReason(table, QStringLiteral("ブラウザで開けませんでした。\nxdg-open")).isEmpty());
}

TEST(WalkDetector, ReportsLoopsThatNeverEnd)
{
    // A modal dialog that no key and no button closes, and a loop of events that nothing ends.
    for (const QString& fault : {QStringLiteral("hang"), QStringLiteral("spin")}) {
        const ChildRun run = RunPlant(fault);
        EXPECT_TRUE(run.hung) << Describe(run).toStdString();
        EXPECT_TRUE(Reported(run, kWindow, QStringLiteral("仕掛け"), QStringLiteral("hang: no progress for")))
            << Describe(run).toStdString();
        EXPECT_NE(run.exitCode, 0);
        // Every thread's stack is printed.
        EXPECT_TRUE(run.errorOutput.contains(QStringLiteral("Thread 1")) || run.errorOutput.contains(QStringLiteral("--- thread")))
            << run.errorOutput.right(3000).toStdString();
    }
}

TEST(WalkDetector, EndsALongLoopWithEscAsAUserDoes)
{
    QProcessEnvironment env = ChildEnvironment(QStringLiteral("loop"), 0, QString());
    const ChildRun run = RunChild(QStringLiteral("plant"), env);
    PrintSummary(QStringLiteral("plant loop"), run);
    EXPECT_TRUE(run.failures.isEmpty()) << Describe(run).toStdString();
    EXPECT_TRUE(run.of(QStringLiteral("note")).join(QLatin1Char('\n')).contains(QStringLiteral("still runs after 4 s: Esc")));
}

// A command at work in its own turns (the event loop reached only between long pieces of work, as
// on a loaded machine) is not a command that waits for its user: the walk's ladder (close, Esc,
// stop) leaves it alone, however long its work takes.
TEST(WalkDetector, LeavesACommandAtWorkInItsOwnTurnsAlone)
{
    QProcessEnvironment env = ChildEnvironment(QStringLiteral("busy"), 0, QString());
    const ChildRun run = RunChild(QStringLiteral("plant"), env);
    PrintSummary(QStringLiteral("plant busy"), run);
    EXPECT_TRUE(run.failures.isEmpty()) << Describe(run).toStdString();
    EXPECT_EQ(run.of(QStringLiteral("note")).filter(QStringLiteral("the busy command ended")).size(), 1) << Describe(run).toStdString();
    EXPECT_EQ(run.of(QStringLiteral("note")).filter(QStringLiteral("still runs")), QStringList()) << Describe(run).toStdString();
}

// A box of three buttons met again in a run is answered with its next button each time; the
// runs that answer Esc press Esc first. A box of another text counts on its own.
TEST(WalkDetector, AnswersEachButtonOfABoxInTurn)
{
    struct Case {
        bool escape;
        const char* answers; // IDYES 6, IDNO 7, IDCANCEL 2
    };
    for (const Case& c : {Case{false, "answers 6,7,2,6"}, Case{true, "answers 2,7,2,2"}}) {
        const ChildRun run = RunPlant(QStringLiteral("turns"), 0, {}, c.escape);
        EXPECT_TRUE(run.failures.isEmpty()) << Describe(run).toStdString();
        EXPECT_TRUE(run.of(QStringLiteral("note")).join(QLatin1Char('\n')).contains(QString::fromLatin1(c.answers)))
            << (c.escape ? "escape: " : "default: ") << run.of(QStringLiteral("note")).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(run.of(QStringLiteral("answer")).size(), 4);
    }
}

TEST(WalkDetector, ReportsACrash)
{
    const ChildRun run = RunPlant(QStringLiteral("crash"));
    EXPECT_TRUE(run.crashed);
    EXPECT_TRUE(Reported(run, kWindow, QStringLiteral("仕掛け"), QStringLiteral("crash"))) << Describe(run).toStdString();
}

TEST(WalkDetector, ReportsAStatementTheServerDoesNotAnswer)
{
    QTemporaryDir work;
    const QString record = work.path() + QStringLiteral("/unmatched.sql");
    qvtest::usePrivateOdbcConfig();
    qvtest::TestServer server({qvtest::demoFixtures()}, {QStringLiteral("--record"), record});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const ChildRun run = RunPlant(QStringLiteral("unanswered"), server.port(), record);
    EXPECT_TRUE(Reported(run, QStringLiteral("main window"), QStringLiteral("planted statement"),
                         QStringLiteral("unanswered statement [master]: select 'planted unanswered statement'")))
        << Describe(run).toStdString();
}

// A command that waits for a slow server is at work, not waiting for its user: the walk's
// ladder (Esc after 4 s, then a stop button) leaves it alone, and the statement runs to its end.
TEST(WalkDetector, LeavesACommandThatWaitsForASlowServerAlone)
{
    QTemporaryDir work;
    const QString record = work.path() + QStringLiteral("/unmatched.sql");
    qvtest::usePrivateOdbcConfig();
    qvtest::TestServer server({qvtest::demoFixtures()}, {QStringLiteral("--record"), record});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const ChildRun run = RunPlant(QStringLiteral("slow"), server.port(), record, false, server.logPath());
    EXPECT_TRUE(run.failures.isEmpty()) << Describe(run).toStdString();
    EXPECT_EQ(run.of(QStringLiteral("note")).filter(QStringLiteral("still runs")), QStringList()) << Describe(run).toStdString();
    const QString log = server.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("waitfor delay '00:00:05'"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("waitfor cancelled by attention"))) << log.toStdString();
}

// The log-on's last statement answers late, so the program waits for it with its windows
// painted: the walk begins after that wait, as a user can only act then. Begun inside it, the
// walk ran with the wait held under it: the session busy to every command and 終了 unable to
// close the main window.
TEST(WalkDetector, BeginsWhenTheLogOnsStatementsHaveAnswered)
{
    QTemporaryDir work;
    const QString record = work.path() + QStringLiteral("/unmatched.sql");
    qvtest::usePrivateOdbcConfig();
    qvtest::TestServer server({QStringLiteral(QORVEL_SOURCE_DIR "/tests/walk/fixtures/slow-logon"), qvtest::demoFixtures()},
                              {QStringLiteral("--record"), record});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const ChildRun run = RunPlant(QStringLiteral("none"), server.port(), record, false, server.logPath());
    EXPECT_TRUE(run.failures.isEmpty()) << Describe(run).toStdString();
    EXPECT_EQ(run.exitCode, 0) << Describe(run).toStdString();
    EXPECT_TRUE(run.lines.join(QLatin1Char('\n')).contains(QStringLiteral("close: 終了"))) << Describe(run).toStdString();
}

#include "detector_test.moc"
