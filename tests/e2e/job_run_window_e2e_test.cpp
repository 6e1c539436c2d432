// The job run window inside the main window, end to end through FreeTDS against the TDS test
// server, with the program's real boxes answered by key presses and clicks: a run that goes on
// while another window of its connection has a statement cancelled by Esc, and the question
// that every close of a running job asks.
#include "admin/jobs/jobs_list_window.h"
#include "admin/jobs/jobs_run_window.h"
#include "admin/session/session_analyze_dialog.h"
#include "connection/object_session.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_treeview.h"
#include "define_window_e2e_helper.h"
#include "platform/db/connection.h"
#include "platform/dropped_errors.h"
#include "services/application.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"
#include "tree_item_helper.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString RunJob = QStringLiteral("SalesDemo 完全バックアップ");
const QString StopJob = QStringLiteral("EXEC msdb.dbo.sp_stop_job N'SalesDemo 完全バックアップ'");
const QString Statistics = QStringLiteral("USE [SalesDemo] UPDATE STATISTICS [dbo].[Customers]");
const QString JobState = QStringLiteral("exec msdb.dbo.sp_help_job  @job_aspect = N'JOB', @job_id = N'7A1C3E52-90B4-4F6A-8C1D-2E5B9F0A3D44'");

struct JobRunWindowE2E : DefineWindowE2E {
    explicit JobRunWindowE2E(const QString& folder)
        : DefineWindowE2E({folder, QStringLiteral("e2e/fixtures/session_waits")}, true)
    {
    }
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        ClearDroppedErrors();
        SetExceptionBox(nullptr); // the program's own error box
        main.resize(1280, 860);
        main.show();
        QApplication::setActiveWindow(&main);
        // The user: answers the modal window in front as `answer` says, one at a time.
        user.setInterval(0);
        QObject::connect(&user, &QTimer::timeout, [this] {
            if (acting || !answer)
                return;
            acting = true;
            answer(QApplication::activeModalWidget());
            acting = false;
        });
        user.start();
    }
    void TearDown() override
    {
        user.stop();
        DefineWindowE2E::TearDown();
    }
    std::string Trouble() const
    {
        return ("boxes: " + shown.join(" | ") + "\ndropped: " + DroppedErrors().join(" | ") + "\nunanswered:\n" + Unmatched() +
                "\nlog:\n" + server.logText())
            .toStdString();
    }
    // The run window of the run job from the job list, started: its first poll found the job
    // executing with one step written.
    bool StartRun()
    {
        main.action("actAdminJob")->trigger();
        auto* list = Child<TfrmJobList>();
        if (!list)
            return false;
        SelectOnly(list->lstJob, RunJob);
        list->UpdateActions();
        list->actRun->trigger();
        run = Child<TfrmExecJOB>();
        if (!run)
            return false;
        clickWidget(run->tolCmd->widgetForAction(run->btnExec));
        return run->tmrEXEC->isActive() && run->LogText().contains(QStringLiteral("ステップ 1 を実行しました。"));
    }
    // Presses the button of a message box with the mouse; for an OK box, Enter does it.
    static void Press(QMessageBox* box, QMessageBox::StandardButton which)
    {
        if (which == QMessageBox::Ok) {
            pressKey(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
            return;
        }
        QAbstractButton* b = box->button(which);
        ASSERT_TRUE(b) << box->text().toStdString();
        clickWidget(b);
    }
    static bool Until(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 120000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }
    int Sent(const QString& text) const { return int(server.logText().count(text)); }

    QTimer user;
    bool acting = false;
    std::function<void(QWidget*)> answer;
    QStringList shown; // the texts of the boxes shown, in order
    TfrmExecJOB* run = nullptr;
};

struct JobRunAfterCancel : JobRunWindowE2E {
    JobRunAfterCancel() : JobRunWindowE2E(QStringLiteral("e2e/fixtures/job_run_cancel")) {}
};

struct JobRunClose : JobRunWindowE2E {
    JobRunClose() : JobRunWindowE2E(QStringLiteral("e2e/fixtures/job_run_close")) {}
};

} // namespace

// The statistics dialog runs UPDATE STATISTICS on the run's connection; the server holds its
// answer and Esc stops it. While the box of the stopped statement is shown the run window's
// timer ticks; then the run polls on: its next history read and job state go out and the run
// ends as the server reports it, with no other error.
TEST_F(JobRunAfterCancel, ThePollsGoOnAfterAStatementOfTheConnectionWasStoppedWithEsc)
{
    ASSERT_TRUE(StartRun()) << Trouble();
    // The run's polls come when the test ticks its timer: on a loaded machine a second of the
    // timer's own passes before the statistics go out, and that poll would end the run first.
    run->tmrEXEC->setInterval(24 * 3600 * 1000);
    const int statesBefore = Sent(JobState);

    // Customers of SalesDemo selected in the connection window's list.
    QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo");
    ASSERT_TRUE(sales);
    conn->lstTree->setCurrentItem(ChildNamed(sales, "TABLE"));
    SelectOnly(conn->lstObject, QStringLiteral("Customers"));
    ASSERT_EQ(conn->lstObject->selectedItems().size(), 1) << Trouble();

    bool started = false, escaped = false, tickedInBox = false, statsDone = false;
    answer = [&](QWidget* modal) {
        if (auto* d = qobject_cast<TfrmAnalyze*>(modal)) {
            if (!started) {
                started = true;
                // 開始, queued: the run it starts must not hold this slot (the user acts inside its wait).
                QMetaObject::invokeMethod(d->btnOk, [d] { clickWidget(d->btnOk); }, Qt::QueuedConnection);
            } else if (!escaped && conn->session()->Busy() && server.logText().contains(Statistics)) {
                // The statistics statement waits (nothing else of the session runs meanwhile).
                escaped = true;
                QApplication::setActiveWindow(d);
                pressKey(d, Qt::Key_Escape);
            } else if (!conn->session()->Busy() && statsDone) {
                clickWidget(d->btnCancel);
            }
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        if (box->icon() == QMessageBox::Critical && !tickedInBox) {
            // The run window's timer comes due while the box is shown.
            tickedInBox = true;
            QTimerEvent tick(run->tmrEXEC->timerId());
            QCoreApplication::sendEvent(run->tmrEXEC, &tick);
        }
        shown << box->text();
        statsDone = statsDone || box->text() == QStringLiteral("統計情報の収集が完了しました。");
        Press(box, QMessageBox::Ok);
    };
    conn->actions()->action("actAnalyze")->trigger();
    ASSERT_TRUE(escaped) << Trouble();
    ASSERT_TRUE(tickedInBox) << Trouble();
    ASSERT_GE(shown.size(), 1) << Trouble();
    EXPECT_TRUE(shown[0].startsWith(db::CancelledText())) << Trouble();
    EXPECT_TRUE(run->tmrEXEC->isActive()) << Trouble();
    EXPECT_EQ(Sent(JobState), statesBefore) << "nothing went out inside the box: " << Trouble();

    // The run goes on: the next poll reads the job's result and its state, and the run ends.
    QTimerEvent next(run->tmrEXEC->timerId());
    QCoreApplication::sendEvent(run->tmrEXEC, &next);
    ASSERT_TRUE(Until([this] { return !run->tmrEXEC->isActive(); })) << Trouble();
    EXPECT_TRUE(run->LogText().endsWith(QStringLiteral("ジョブは成功しました。"))) << run->LogText().toStdString();
    EXPECT_EQ(Sent(JobState), statesBefore + 1) << Trouble();
    const QString log = server.logText();
    EXPECT_GT(log.lastIndexOf(JobState), log.indexOf(Statistics));
    EXPECT_EQ(shown, QStringList({shown[0], QStringLiteral("統計情報の収集が完了しました。"), QStringLiteral("実行を終了しました。")}))
        << Trouble();
    EXPECT_TRUE(DroppedErrors().isEmpty() && Unmatched().isEmpty()) << Trouble();
}

// 終了 while the job runs asks whether to stop it, every time: いいえ leaves the job running and
// the window open and sends nothing; はい stops the job and the window closes.
TEST_F(JobRunClose, EveryCloseOfARunningJobAsksAndNoSendsNothing)
{
    ASSERT_TRUE(StartRun()) << Trouble();
    QPointer<TfrmExecJOB> window = run;
    QMessageBox::StandardButton reply = QMessageBox::No;
    answer = [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        shown << box->text();
        Press(box, box->text() == QStringLiteral("実行を中断しますか？") ? reply : QMessageBox::Ok);
    };
    QWidget* exit = run->tolCmd->widgetForAction(run->btnExit);
    for (int i = 0; i < 2; ++i) {
        shown.clear();
        clickWidget(exit);
        EXPECT_EQ(shown, QStringList{QStringLiteral("実行を中断しますか？")}) << "close " << i + 1 << ": " << Trouble();
        ASSERT_TRUE(window) << Trouble();
        EXPECT_TRUE(run->tmrEXEC->isActive());
        EXPECT_EQ(Sent(StopJob), 0) << Trouble();
    }
    // The run goes on between the closes.
    const int states = Sent(JobState);
    ASSERT_TRUE(Until([&] { return Sent(JobState) > states; })) << Trouble();

    shown.clear();
    reply = QMessageBox::Yes;
    clickWidget(exit);
    EXPECT_EQ(shown, QStringList({QStringLiteral("実行を中断しますか？"), QStringLiteral("実行を中断しました。")})) << Trouble();
    EXPECT_EQ(Sent(StopJob), 1) << Trouble();
    ASSERT_TRUE(Until([&] { return !window; })) << Trouble();
    EXPECT_TRUE(DroppedErrors().isEmpty() && Unmatched().isEmpty()) << Trouble();
}

namespace {
struct JobRunEndsWhileAsked : JobRunWindowE2E {
    JobRunEndsWhileAsked() : JobRunWindowE2E(QStringLiteral("e2e/fixtures/job_run_cancel")) {}
};
} // namespace

// 終了 while the job runs asks whether to stop it; the run ends while the question is shown (the
// timer comes due inside it): "実行を終了しました。" is said and the question is taken back, not
// left up about a run that is over. Nothing is stopped, the window stays with the run's end in
// sight, and the next 終了 closes it without a question.
TEST_F(JobRunEndsWhileAsked, TheCloseQuestionIsTakenBackWhenTheRunEnds)
{
    ASSERT_TRUE(StartRun()) << Trouble();
    QPointer<TfrmExecJOB> window = run;
    const int statesBefore = Sent(JobState);
    const QString question = QStringLiteral("実行を中断しますか？");
    const QString ended = QStringLiteral("実行を終了しました。");
    bool ticked = false;
    answer = [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        if (box->text() != question) {
            shown << box->text();
            Press(box, QMessageBox::Ok);
            return;
        }
        if (!ticked) {
            ticked = true;
            shown << box->text();
            // The run window's timer comes due while the question is shown; queued, so that the
            // poll runs in the question's wait, not inside this answer.
            QMetaObject::invokeMethod(
                run->tmrEXEC,
                [this] {
                    QTimerEvent tick(run->tmrEXEC->timerId());
                    QCoreApplication::sendEvent(run->tmrEXEC, &tick);
                },
                Qt::QueuedConnection);
        } else if (shown.contains(ended)) {
            // The question outlived the run's end: the user answers it いいえ.
            shown << "still asked: " + box->text();
            Press(box, QMessageBox::No);
        }
    };
    QWidget* exit = run->tolCmd->widgetForAction(run->btnExit);
    clickWidget(exit);
    EXPECT_EQ(shown, QStringList({question, ended})) << Trouble();
    ASSERT_TRUE(window) << Trouble();
    EXPECT_FALSE(run->tmrEXEC->isActive());
    EXPECT_EQ(Sent(StopJob), 0) << Trouble();
    EXPECT_EQ(Sent(JobState), statesBefore + 1) << Trouble();
    EXPECT_TRUE(run->LogText().endsWith(QStringLiteral("ジョブは成功しました。"))) << run->LogText().toStdString();

    shown.clear();
    clickWidget(exit);
    EXPECT_TRUE(shown.isEmpty()) << Trouble();
    ASSERT_TRUE(Until([&] { return !window; })) << Trouble();
    EXPECT_TRUE(DroppedErrors().isEmpty() && Unmatched().isEmpty()) << Trouble();
}
