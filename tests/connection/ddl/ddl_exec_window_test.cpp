#include "connection/ddl_exec.h"

#include "services/options.h"
#include "connection/object_session.h"
#include "editor/editor_fountain.h"
#include "editor/sqlmemo/memo_settings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "support/test_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

struct ExecWindow : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    TObjectSession owner;
    QWidget mainWindow;
    int asked = 0;
    int answer = 6;

    void SetUp() override
    {
        owner.dmSQLServer->Connection->SetDriver(session);
        owner.dmSQLServer->Connection->Open();
        session->fixture().exact("good").affects(0);
        session->fixture().exact("bad1").fails("first failure");
        session->fixture().exact("bad2").fails("second failure");
        TfrmDDLExec::AskHook = [this](QWidget*, const QString& text) {
            EXPECT_EQ(text, "処理を中断しますか？");
            ++asked;
            return answer;
        };
        qvOption.CloseDDL = true;
    }
    void TearDown() override
    {
        for (TfrmDDLExec* w : TfrmDDLExec::OpenWindows()) {
            answer = 6;
            w->close();
        }
        TfrmDDLExec::WaitProc();
        qvtest::RestoreHooks();
    }
};

} // namespace

TEST_F(ExecWindow, OnlyGoLogsCompletionAndCloses)
{
    TfrmDDLExec::ShowWindow(&owner, {"go"}, &mainWindow);
    TfrmDDLExec::WaitProc();
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(asked, 0);
}

// The window opens over the main window, and at the same place on each run: its place is
// kept as it was, and one kept outside the main window is brought back over it.
TEST_F(ExecWindow, OpensOverTheMainWindowAtTheSamePlaceEachRun)
{
    Registry().DeleteKey(SettingsRootKey + QStringLiteral("\\GUI\\LOG"));
    qvOption.CloseDDL = false;
    mainWindow.setGeometry(200, 150, 1000, 700);
    mainWindow.show();
    QList<QRect> seen;
    const auto run = [&] {
        TfrmDDLExec::ShowWindow(&owner, {"go"}, &mainWindow);
        TfrmDDLExec* w = TfrmDDLExec::OpenWindows().value(0);
        EXPECT_TRUE(w);
        if (!w)
            return static_cast<TfrmDDLExec*>(nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(mainWindow.frameGeometry().contains(w->frameGeometry()))
            << "window at " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width()
            << "x" << w->frameGeometry().height();
        seen << w->geometry();
        return w;
    };
    for (int i = 0; i < 3; ++i) {
        TfrmDDLExec* w = run();
        ASSERT_TRUE(w);
        w->close();
        TfrmDDLExec::WaitProc();
        QApplication::processEvents();
    }
    EXPECT_EQ(seen.value(1), seen.value(0));
    EXPECT_EQ(seen.value(2), seen.value(0));
    TfrmDDLExec* w = run();
    ASSERT_TRUE(w);
    w->move(3000, 2000); // left outside, then closed
    w->close();
    TfrmDDLExec::WaitProc();
    run();
}

TEST_F(ExecWindow, StopAtErrorThenContinue)
{
    EXPECT_THROW(TfrmDDLExec::ShowWindow(&owner, {"bad1", "go", "good", "go"}, &mainWindow), EAbort);
    ASSERT_EQ(TfrmDDLExec::OpenWindows().size(), 1);
    TfrmDDLExec* w = TfrmDDLExec::OpenWindows().first();
    EXPECT_TRUE(w->btnOK->isEnabled());
    EXPECT_FALSE(mainWindow.isEnabled());
    w->btnOK->click();
    EXPECT_EQ(w->Run().errorCount(), 1);
    EXPECT_EQ(w->btnCancel->text(), "終了(&X)");
    EXPECT_EQ(w->LogLines().last(), "エラー: 1 件");
    EXPECT_EQ(session->statements(), (QStringList{"bad1", "good"}));
    EXPECT_TRUE(w->EndProc());
    w->btnCancel->click();
    EXPECT_EQ(asked, 0);
    TfrmDDLExec::WaitProc();
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(ExecWindow, ErrorsCountedWhenNotStopping)
{
    // The first failure stops the run (the box is checked by default); continuing with the box
    // cleared runs the rest and counts both errors, so the window stays open.
    EXPECT_THROW(TfrmDDLExec::ShowWindow(&owner, {"bad1", "go", "good", "go", "bad2", "go"}, &mainWindow), EAbort);
    TfrmDDLExec* w = TfrmDDLExec::OpenWindows().first();
    w->chkErrorStop->setChecked(false);
    w->btnOK->click();
    EXPECT_EQ(w->Run().errorCount(), 2);
    EXPECT_EQ(w->LogLines().last(), "エラー: 2 件");
    EXPECT_TRUE(w->LogLines().contains("second failure"));
    // The editor settings apply, but the log shows no reserved-word colour.
    EXPECT_EQ(w->txtLog->View().Colors().Reserve().Color(), clNone);
    EXPECT_FALSE(w->txtLog->Leftbar().Visible());
    // A long server message is scrolled to sideways, not cut at the window's edge.
    EXPECT_EQ(w->txtLog->ScrollBars(), ssBoth);
    EXPECT_TRUE(w->txtLog->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    // Developers look at the window with QORVEL_RENDER_DIR set.
    if (qEnvironmentVariableIsSet("QORVEL_RENDER_DIR"))
        w->grab().save(qEnvironmentVariable("QORVEL_RENDER_DIR") + "/ddl_exec.png");
    EXPECT_EQ(TfrmDDLExec::OpenWindows().size(), 1);
}

// With stop-at-error cleared, a batch whose error ended the session's transaction (a trigger's
// rollback, 3609) still pauses the run: the log says what 継続 would do (the session keeps no
// transaction here, so the rest would commit statement by statement), and only 継続 sends more.
TEST_F(ExecWindow, AnErrorThatEndsTheTransactionPausesTheRunWhateverTheBox)
{
    {
        FixtureRule& r = session->fixture().exact("ended");
        r.fails("The transaction ended in the trigger. The batch has been aborted.", "25000", 3609);
        r.endsTransaction = true;
    }
    session->fixture().exact("after").affects(0);
    session->fixture().exact("begin transaction"); // the driver put back in step after the server's end
    Connection* c = owner.dmSQLServer->Connection;
    const auto sent = [this] {
        QStringList s = session->statements();
        s.removeAll("begin transaction"); // the connection's own, not the script's
        return s;
    };
    EXPECT_THROW(TfrmDDLExec::ShowWindow(&owner, {"bad1", "go", "good", "go", "ended", "go", "after", "go"}, &mainWindow), EAbort);
    TfrmDDLExec* w = TfrmDDLExec::OpenWindows().first();
    w->chkErrorStop->setChecked(false);
    c->StartTransaction();
    w->btnOK->click();
    EXPECT_EQ(sent(), (QStringList{"bad1", "good", "ended"}));
    EXPECT_FALSE(c->TransactionOpen());
    EXPECT_TRUE(w->btnOK->isEnabled());
    EXPECT_FALSE(w->EndProc());
    const QStringList log = w->LogLines();
    const QString goOn = "「継続」を選ぶと、残りのバッチの実行をトランザクションの外で行い、1 文ずつ確定します。";
    ASSERT_TRUE(log.contains(goOn)) << log.join('\n').toStdString();
    // After the error's own lines, which say the transaction ended.
    EXPECT_TRUE(log.at(log.indexOf(goOn) - 1).startsWith("サーバーがこのエラーでトランザクションを終了しました。"))
        << log.join('\n').toStdString();
    w->btnOK->click();
    EXPECT_EQ(sent(), (QStringList{"bad1", "good", "ended", "after"}));
    EXPECT_EQ(w->Run().errorCount(), 2);
}

// A definition window's run (ShowWindowStrict) never goes on after an error: 継続 is greyed, and
// the log promises nothing of it after an error that ended the transaction.
TEST_F(ExecWindow, AStrictRunPromisesNoContinueItDoesNotOffer)
{
    {
        FixtureRule& r = session->fixture().exact("ended");
        r.fails("The transaction ended in the trigger. The batch has been aborted.", "25000", 3609);
        r.endsTransaction = true;
    }
    session->fixture().exact("good").affects(0);
    session->fixture().exact("after").affects(0);
    session->fixture().exact("begin transaction");
    owner.dmSQLServer->Connection->StartTransaction();
    EXPECT_FALSE(TfrmDDLExec::ShowWindowStrict(&owner, {"good", "go", "ended", "go", "after", "go"}, &mainWindow));
    TfrmDDLExec* w = TfrmDDLExec::OpenWindows().first();
    EXPECT_FALSE(w->btnOK->isEnabled());
    const QStringList log = w->LogLines();
    EXPECT_TRUE(log.contains("《エラー》")) << log.join('\n').toStdString();
    for (const QString& line : log)
        EXPECT_FALSE(line.contains("「継続」")) << log.join('\n').toStdString();
    EXPECT_FALSE(session->statements().contains("after"));
}

// A failing batch with its own COMMIT may have ended the transaction itself before its error:
// the run pauses as for any ended transaction (the box cleared), and the log says only that none
// is open after the batch, not that the server ended it.
TEST_F(ExecWindow, AFailingBatchWithItsOwnCommitSaysOnlyThatNoTransactionIsOpen)
{
    {
        FixtureRule& r = session->fixture().exact("insert into t values (1)\r\ncommit transaction");
        r.fails("Violation of PRIMARY KEY constraint 'PK_t'.", "23000", 2627);
        r.endsTransaction = true;
    }
    session->fixture().exact("after").affects(0);
    session->fixture().exact("begin transaction");
    Connection* c = owner.dmSQLServer->Connection;
    EXPECT_THROW(TfrmDDLExec::ShowWindow(
                     &owner, {"bad1", "go", "good", "go", "insert into t values (1)", "commit transaction", "go", "after", "go"},
                     &mainWindow),
                 EAbort);
    TfrmDDLExec* w = TfrmDDLExec::OpenWindows().first();
    w->chkErrorStop->setChecked(false);
    c->StartTransaction();
    w->btnOK->click();
    QStringList sent = session->statements();
    sent.removeAll("begin transaction");
    ASSERT_EQ(sent.size(), 3) << sent.join(" | ").toStdString(); // "after" waits for 継続
    EXPECT_TRUE(sent.at(2).contains("commit transaction")) << sent.join(" | ").toStdString();
    const QStringList log = w->LogLines();
    const QString none = "このバッチの後、トランザクションは開いていません。";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(none); }))
        << log.join('\n').toStdString();
    for (const QString& line : log)
        EXPECT_FALSE(line.startsWith("サーバーがこのエラーでトランザクションを終了")) << log.join('\n').toStdString();
    EXPECT_TRUE(w->btnOK->isEnabled()); // paused: only 継続 sends the rest
    EXPECT_FALSE(w->EndProc());
}

TEST_F(ExecWindow, CloseDuringTheRunAsksAndStopsAfterTheBatch)
{
    session->fixture().exact("slow").affects(0);
    answer = 7;
    // Ask to close while the first batch is logged: "No" keeps the run going.
    QObject ctx;
    int fired = 0;
    QTimer::singleShot(0, &ctx, [&] {
        ++fired;
        for (TfrmDDLExec* w : TfrmDDLExec::OpenWindows())
            w->close();
    });
    TfrmDDLExec::ShowWindow(&owner, {"good", "go", "slow", "go"}, &mainWindow);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(session->statements(), (QStringList{"good", "slow"}));
    TfrmDDLExec::WaitProc(); // closed by CloseDDL after the run

    // "Yes": the batch in progress completes, no later one runs, and the window goes only
    // once the run has returned.
    session->clearRecord();
    answer = 6;
    QTimer::singleShot(0, &ctx, [&] {
        for (TfrmDDLExec* w : TfrmDDLExec::OpenWindows())
            w->close();
    });
    TfrmDDLExec::ShowWindow(&owner, {"good", "go", "slow", "go"}, &mainWindow);
    EXPECT_EQ(session->statements(), QStringList{"good"});
    TfrmDDLExec::WaitProc();
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST(ExecLog, PlainColoursLeaveOnlyHitsSelectionAndLinksColoured)
{
    TqvMemo log;
    TEditorColors& c = log.View().Colors();
    for (TFountainColor* colour : std::initializer_list<TFountainColor*>{&c.Ank(), &c.DBCS(), &c.Comment(), &c.Int(), &c.Str(),
                                                                        &c.Symbol(), &c.Reserve(), &c.Hit(), &c.Select(), &c.Url()})
    {
        colour->SetColor(0x0000FF);
        colour->SetBkColor(0x00FFFF);
        colour->SetStyle(1);
    }
    log.View().Brackets().Add();
    PlainLogColours(log);
    for (const TFountainColor* colour : std::initializer_list<const TFountainColor*>{&c.Ank(), &c.DBCS(), &c.Comment(), &c.Int(),
                                                                                    &c.Str(), &c.Symbol(), &c.Reserve()}) {
        EXPECT_EQ(colour->Color(), clNone);
        EXPECT_EQ(colour->BkColor(), clNone);
        EXPECT_EQ(int(colour->Style()), 0);
    }
    for (const TFountainColor* colour : std::initializer_list<const TFountainColor*>{&c.Hit(), &c.Select(), &c.Url()})
        EXPECT_EQ(colour->Color(), 0x0000FFu);
    EXPECT_EQ(log.View().Brackets().Count(), 0);

    // The editor settings applied again (the editor options reach every open editor) keep it plain.
    ApplyMemoSettings(log, nullptr);
    for (const TFountainColor* colour : std::initializer_list<const TFountainColor*>{&c.Ank(), &c.DBCS(), &c.Comment(), &c.Int(),
                                                                                    &c.Str(), &c.Symbol(), &c.Reserve()})
        EXPECT_EQ(colour->Color(), clNone);
    EXPECT_EQ(log.View().Brackets().Count(), 0);
}
