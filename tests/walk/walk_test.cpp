// The walk of the whole program against the demo server: each test runs the program in a child
// process (the test executable itself), logged on through unixODBC and FreeTDS, and drives it
// by the program's own action lists (walk_driver_helper.h). A test fails, naming window and
// command, on a crash, a hang, a box not on the allow-list (each box named by its window and
// exact text), a statement the demo does not answer, a dropped error, a window larger than the
// main window's client area, an image drawn as a numbered tile and a window still listed after
// its close; and on what the actions did (walk_oracles_helper.h): a statement of the deny list
// reaching the server, an object dropped and created again outside a transaction, a window
// without its task-bar button while open, a menu that shows other enabled items when opened by
// its Alt key than by a click, and a command that changed an editor's text which Ctrl+Z and
// 元に戻す do not take back. Boxes are answered Yes/OK on some parts and Esc on others; a box of
// three buttons or more gets each button in turn (walk_monitor_helper.h). The part "changes"
// applies one change in each definition window kind (walk_changes_helper.h), "changes-refused"
// the re-creations with their CREATE refused by the server, "typed-objects" and "typed-agent" type
// a marker into every field of a window and find it in the DDL preview (walk_typed_helper.h), "sql" queries, sorts, edits, inserts and
// exports each table in the SQL window and adds a table in its builder. Failures that the list of known open faults names are printed as known and
// fail nothing (KnownOpenFaults in walk_oracles_helper.cpp). Each test prints what it walked with
// counts: windows, commands and the checks of each oracle.
//
// Settings (environment):
//   QORVEL_WALK_PNG_DIR    a folder for a picture of every window, page, dialog and box opened
//   QORVEL_WALK_VERBOSE    prints every event of the child in its order
//   QORVEL_WALK_FIXTURES   more fixture folders (':'-separated) served with the demo's
//   QORVEL_WALK_SERVER_LOG a file for every statement the demo server received
//   QORVEL_WALK_MAIN_SIZE  the main window's size ("1280x800"; default 1920x1050)
//   QORVEL_WALK_SEED       the seed of the random pass's fresh part (random_pass_test.cpp): a new
//                          one each run, printed at its start; this repeats it
//   QORVEL_WALK_NO_KNOWN=1 the known open faults fail the run like any other failure
//   QORVEL_TEST_DSN        the walk against a real server (real_server_test.cpp)
// A part can be run by hand as the child: QORVEL_WALK_PART=main QORVEL_WALK_PORT=<port of a
// qorvel-test-server on the demo folder> QORVEL_WALK_LOG=<its --log file> qorvel_walk_tests
// --qorvel-child=walk (with ODBCSYSINI
// naming a folder whose odbcinst.ini registers the FreeTDS driver as "FreeTDS").
#include "walk_changes_helper.h"
#include "walk_child_helper.h"
#include "walk_driver_helper.h"
#include "walk_parent_helper.h"
#include "walk_typed_helper.h"

#include "e2e/test_server_helper.h"
#include "support/child_main.h"
#include "support/test_env.h"
#include "services/connection_window_iface.h"
#include "services/options.h"
#include "shell/main_window.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvwalk;

namespace {

// The parts of the walk; each runs in its own child, so that ctest -j runs them side by side.
int WalkChildMain(int, char** argv)
{
    const ChildSettings s = ReadChildSettings();
    return RunProgramAndWalk(argv[0], s, [s] {
        QString part = s.part;
        // "autotran-<part>": the part with automatic transactions on, as the option's OK leaves
        // them (the session in its transaction).
        if (part.startsWith(QLatin1String("autotran-"))) {
            part = part.mid(9);
            qv::qvOption.AutoTran = true;
            if (qv::IConnectionWindow* c = qv::TfrmMain::instance()->CurrentForm())
                c->StartTransaction();
        }
        Walker w(!part.endsWith(QStringLiteral("frame")));
        if (part == QLatin1String("main"))
            w.MainMenu();
        else if (part == QLatin1String("tree-frame") || part == QLatin1String("tree-yes"))
            w.TreeMenus();
        else if (part == QLatin1String("list"))
            w.ListMenus();
        else if (part == QLatin1String("sql"))
            w.SqlWindow();
        else if (part == QLatin1String("generate"))
            w.GeneratorRun();
        else if (part == QLatin1String("index-maintenance"))
            w.IndexMaintenance();
        else if (part == QLatin1String("changes"))
            ApplyChanges();
        else if (part == QLatin1String("changes-refused"))
            ApplyChanges(true);
        else if (part.startsWith(QLatin1String("typed-")))
            TypedIsSent(part);
        else if (part.startsWith(QLatin1String("objects")))
            // "objects-<type codes, comma separated>-<exit|frame>"
            w.OpenObjects(part.section(QLatin1Char('-'), 1, 1).split(QLatin1Char(','), Qt::SkipEmptyParts));
        else
            Monitor::instance().fail(QStringLiteral("unknown part ") + part);
    });
}

const bool registeredWalk = qvtest::RegisterChildMain("walk", WalkChildMain);

struct WalkRun {
    QTemporaryDir work;
    QString record = work.path() + QStringLiteral("/unmatched.sql");
    ChildRun run;
    QString serverLog; // every statement the server received

    // Runs one part against a fresh demo server; escape: boxes answered with Esc.
    void Run(const QString& part, bool escape, const QStringList& moreFixtures = {})
    {
        qvtest::usePrivateOdbcConfig();
        // QORVEL_WALK_FIXTURES (folders separated by ':') adds fixture folders to the demo's,
        // to see how far the walk gets with answers that are not in the demo yet.
        QStringList folders{qvtest::demoFixtures()};
        folders << moreFixtures;
        folders << qEnvironmentVariable("QORVEL_WALK_FIXTURES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        qvtest::TestServer server(folders, {QStringLiteral("--record"), record});
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        QProcessEnvironment env = ChildEnvironment(part, server.port(), record);
        env.insert(QStringLiteral("QORVEL_WALK_LOG"), server.logPath());
        if (escape)
            env.insert(QStringLiteral("QORVEL_WALK_ANSWER"), QStringLiteral("escape"));
        run = RunChild(QStringLiteral("walk"), env);
        serverLog = server.logText();
        // QORVEL_WALK_SERVER_LOG: a file for every statement the server received.
        if (const QString path = qEnvironmentVariable("QORVEL_WALK_SERVER_LOG"); !path.isEmpty()) {
            QFile log(path);
            if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
                log.write(serverLog.toUtf8());
        }
        PrintSummary(part, run);
    }
    // Fails with everything the walk found.
    void Check()
    {
        EXPECT_TRUE(run.failures.isEmpty()) << Describe(run).toStdString();
        EXPECT_FALSE(run.crashed || run.hung || run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput.right(4000).toStdString();
        EXPECT_FALSE(run.of(QStringLiteral("end")).isEmpty()) << "the program did not reach its end";
        QFile f(record);
        // (A statement that a known open fault sends may go unanswered: the walk reported it as known.)
        if (f.open(QIODevice::ReadOnly) && run.failures.filter(QStringLiteral("unanswered statement")).isEmpty() &&
            run.of(QStringLiteral("known")).filter(QStringLiteral("unanswered statement")).isEmpty()) {
            EXPECT_EQ(QString::fromUtf8(f.readAll()).toStdString(), "") << "statements the demo did not answer";
        }
    }
};

} // namespace

// Every main-menu command and tool-bar button with the connection window current; every window
// they open is walked (pages, commands) and closed through its 終了 command.
TEST(Walk, MainMenuAndToolBars)
{
    WalkRun w;
    w.Run(QStringLiteral("main"), false);
    w.Check();
}

// Every command of the tree popup on a node of each kind, in both tree orders; the windows
// close through their frames and the boxes are answered with Esc.
TEST(Walk, TreeNodeMenusClosedByFrame)
{
    WalkRun w;
    w.Run(QStringLiteral("tree-frame"), true);
    w.Check();
}

// The same commands with the boxes answered はい / OK: the destructive ones run on the demo (a
// drop, a detach, a take-off-line), and what they send passes the deny list; the windows close
// through their 終了.
TEST(Walk, TreeNodeMenusAnsweredYes)
{
    WalkRun w;
    w.Run(QStringLiteral("tree-yes"), false);
    w.Check();
}

// The SQL window on each SalesDemo table: its rows queried, formatted and taken back, sorted by a
// click on a title, a cell double-clicked, edited and written, a record inserted and edited
// again, the result exported to CSV and xlsx; then the builder on the last statement with a table
// added (Walker::SqlWindow). Its UPDATEs and INSERTs are answered by
// tests/fixtures/demo/databases/SalesDemo/walk-sql-edit.json.
TEST(Walk, SqlWindowOnEachTable)
{
    WalkRun w;
    w.Run(QStringLiteral("sql"), false);
    w.Check();
}

// Every command of the object list's popup with one SalesDemo object of each kind selected.
TEST(Walk, ObjectListMenus)
{
    WalkRun w;
    w.Run(QStringLiteral("list"), false);
    w.Check();
}

// Every SalesDemo object opened by double click and walked in full: the tables and views
// closed through 終了, the others through the frame with the boxes answered by Esc.
TEST(Walk, TablesAndViewsClosedByExit)
{
    WalkRun w;
    w.Run(QStringLiteral("objects-45,47-exit"), false);
    w.Check();
}

TEST(Walk, OtherObjectsClosedByExit)
{
    WalkRun w;
    w.Run(QStringLiteral("objects-46,51,52,57,58,60,66-exit"), false);
    w.Check();
}

TEST(Walk, EveryObjectClosedByFrame)
{
    WalkRun w;
    w.Run(QStringLiteral("objects--frame"), true);
    w.Check();
}

// One change in each definition window kind, made in the window's controls and applied with its
// 作成 command (walk_changes_helper.h): each is made and applied, and its statement reaches the
// server. (The demo keeps no state: the catalog read back is checked against a real server.)
TEST(Walk, OneChangeInEachDefinitionWindow)
{
    WalkRun w;
    w.Run(QStringLiteral("changes"), false);
    w.Check();
    const QStringList applied = w.run.of(QStringLiteral("change"));
    for (const ChangeCase& c : ChangeCases()) {
        EXPECT_EQ(applied.filter(QStringLiteral(" | ") + c.what).size(), 1) << c.what.toStdString();
        const QRegularExpression sent(c.sent, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        EXPECT_TRUE(sent.match(w.serverLog).hasMatch())
            << c.what.toStdString() << ": no statement matching \"" << c.sent.toStdString()
            << "\" reached the server (QORVEL_WALK_SERVER_LOG names a file for all it received)";
    }
}

// The same changes where the window drops the object and creates it again (the primary and
// foreign keys among them, and the login Tanaka, which has a user in SalesDemo), with the server
// refusing each CREATE or ADD CONSTRAINT (tests/walk/fixtures/refuse-create): every apply ends with exactly one
// rollback, sent before anything waits on the user, so that the object stays, and the window
// keeps the change.
TEST(Walk, RefusedReCreationRollsBack)
{
    WalkRun w;
    w.Run(QStringLiteral("changes-refused"), false, {QStringLiteral(QORVEL_SOURCE_DIR "/tests/walk/fixtures/refuse-create")});
    w.Check();
    // Each of the twelve refused (table, view, procedure, function, trigger, synonym, index, a unique
    // constraint's index, the check, primary key and foreign key constraints, and the login), or
    // for a known open fault reported as known.
    const qsizetype refused = w.run.of(QStringLiteral("change")).filter(QStringLiteral("(refused)")).size() +
                              w.run.of(QStringLiteral("known")).filter(QStringLiteral("lost the change after the refused CREATE")).size();
    EXPECT_EQ(refused, 12) << w.run.of(QStringLiteral("change")).join(QLatin1Char('\n')).toStdString();
}

// What is typed is what is sent (walk_typed_helper.h): a unique marker typed into every field of
// one window of each definition kind, the window applied with the DDL preview on, each marker
// found in the preview's script or its field on the list of fields that never reach SQL.
TEST(Walk, WhatIsTypedIntoDefinitionWindowsIsInTheirScript)
{
    WalkRun w;
    w.Run(QStringLiteral("typed-objects"), false);
    w.Check();
    EXPECT_FALSE(w.run.of(QStringLiteral("typed")).isEmpty());
}

// A cancelled edit changes nothing (walk_typed_helper.h, part "typed-cancel"): in one window
// of each definition kind every text field and grid cell is typed into and left with Esc, and the
// window holds what it held, its DDL preview unchanged.
TEST(Walk, AnEditLeftWithEscChangesNothingInDefinitionWindows)
{
    WalkRun w;
    w.Run(QStringLiteral("typed-cancel"), false);
    w.Check();
    EXPECT_FALSE(w.run.of(QStringLiteral("cancel")).isEmpty());
}

// The same for a job (its header, its step and schedule grids, the step's command through its
// editor) and a shared schedule; tests/walk/fixtures/typed answers the lookups that typing into
// the job's grids makes.
TEST(Walk, WhatIsTypedIntoJobsAndSchedulesIsInTheirScript)
{
    WalkRun w;
    w.Run(QStringLiteral("typed-agent"), false, {QStringLiteral(QORVEL_SOURCE_DIR "/tests/walk/fixtures/typed")});
    w.Check();
    EXPECT_EQ(w.run.of(QStringLiteral("typed")).size(), 2) << w.run.of(QStringLiteral("typed")).join(QLatin1Char('\n')).toStdString();
}

// Automatic transactions (自動でトランザクション開始する) on: every window that commits or rolls
// back keeps the session's rule. The main menu's windows (the job list, restore, backup, attach,
// the database list, the processes …) and コミット / ロールバック; the tree's commands answered
// はい (detach, the database commands); one change in each definition window; the tables and
// views walked in full with their data generator; the object list's commands (index
// maintenance). After each step the server's log shows a begin after every commit and rollback
// of the step, and a COMMIT or ROLLBACK the status bar reports was sent
// (Monitor::checkStepStatements).
struct AutoTranPart {
    const char* part;
    const char* name;
};
class WalkAutoTran : public ::testing::TestWithParam<AutoTranPart> {};

TEST_P(WalkAutoTran, EveryCommitAndRollbackIsFollowedByABegin)
{
    WalkRun w;
    const QString part = QString::fromLatin1(GetParam().part);
    w.Run(QStringLiteral("autotran-") + part, false);
    w.Check();
    // The oracle ran on the steps that ended a transaction.
    const QStringList checks = w.run.of(QStringLiteral("checks")).filter(QStringLiteral("a begin follows each commit and rollback"));
    ASSERT_EQ(checks.size(), 1) << w.run.of(QStringLiteral("checks")).join(QLatin1Char('\n')).toStdString();
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("\\d+")).match(checks.first());
    EXPECT_GT(count.captured(0).toInt(), 0) << checks.first().toStdString();
}

const AutoTranPart autoTranParts[] = {{"main", "MainMenu"},
                                      {"tree-yes", "TreeMenus"},
                                      {"changes", "DefinitionWindows"},
                                      {"objects-45,47-exit", "TablesAndGenerator"},
                                      {"generate", "GeneratorRun"},
                                      {"index-maintenance", "IndexMaintenance"},
                                      {"list", "ObjectListMenus"}};

INSTANTIATE_TEST_SUITE_P(Walk, WalkAutoTran, ::testing::ValuesIn(autoTranParts),
                         [](const ::testing::TestParamInfo<AutoTranPart>& info) { return std::string(info.param.name); });
