// The job run window opened from the job window's run command on the scripted session: the
// start at the start step, the polls of the history (called directly, not through the timer),
// the end of the run, the stop question and the refusals.
#include "jobs_window_helper.h"

#include "admin/jobs/jobs_job_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/application.h"
#include "support/sent_statement.h"

#include <QAction>
#include <QComboBox>
#include <QTimer>
#include <QTimerEvent>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

struct JobRun : JobsWindowTest {
    // The history rows after instance `after` and the job's execution status.
    void History(int after, const std::vector<QVariantList>& rows)
    {
        FixtureRule& h = session->fixture().exact(AsSent(jobs::JobRunHistoryQuery()));
        h.params = QVariantList{"ID-nightly", QString::number(after), "20240105", "20240105", "93005"};
        h.returns({column("instance_id", "int"), column("step_name", "sysname"), column("message", "nvarchar(4000)"),
                   column("run_status", "int"), column("run_date", "int"), column("run_time", "int"),
                   column("run_duration", "int")},
                  rows);
    }
    void State(int status)
    {
        std::vector<ColumnDesc> cols;
        for (int i = 0; i < 26; ++i)
            cols.push_back(column(QString("c%1").arg(i), "int"));
        QVariantList row(26, 0);
        row[25] = status;
        FixtureRule& s = session->fixture().exact(AsSent(jobs::JobStateQuery()));
        s.params = QVariantList{"ID-nightly"};
        s.returns(cols, {row}).once();
    }
    void Clock()
    {
        session->fixture().exact(jobs::ServerClockQuery())
            .returns({column("", "varchar(20)"), column("", "varchar(20)")}, {{"20240105", "09:30:05:123"}});
    }
    // Opens through the connection window's job list: Run on the selected job.
    TfrmExecJOB* OpenRun()
    {
        Jobs({{"nightly", 1, 0, 0}});
        TfrmJobList* list = OpenList();
        if (!list)
            return nullptr;
        Select(list->lstJob, {"nightly"});
        list->UpdateActions();
        list->actRun->trigger();
        const QList<TfrmExecJOB*> runs = Windows<TfrmExecJOB>();
        return runs.isEmpty() ? nullptr : runs.first();
    }
};

} // namespace

TEST_F(JobRun, StartsAtTheStartStepAndFollowsTheHistoryUntilIdle)
{
    RunnableJob("nightly");
    TfrmExecJOB* w = OpenRun();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->cmbstep->isEnabled());
    EXPECT_EQ(w->cmbstep->currentText(), "load");
    EXPECT_FALSE(w->tmrEXEC->isActive());
    EXPECT_EQ(w->tmrEXEC->interval(), 1000);

    // Shown as the user has it: each poll's lines must reach the screen without a click.
    main->show();
    QCoreApplication::processEvents();
    const auto expectPainted = [w](const char* when) {
        QCoreApplication::processEvents();
        EXPECT_GE(w->txtLog->PaintedRowCount(), w->LogText().count('\n') + 1) << when;
        w->txtLog->ResetPaintedRowCount();
    };
    w->txtLog->ResetPaintedRowCount();
    Clock();
    session->fixture().exact("EXEC msdb.dbo.sp_start_job N'nightly', @step_name = N'load'").affects(0);
    History(-1, {{101, "load", "Executed as user: sa.", 1, 20240105, 93006, 115}});
    State(1); // executing
    const qsizetype mark = Mark();
    w->btnExec->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const QStringList sent = From(mark);
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent.at(1), "EXEC msdb.dbo.sp_start_job N'nightly', @step_name = N'load'");
    EXPECT_EQ(session->recorded().at(size_t(mark) + 2).values,
              (QVariantList{"ID-nightly", "-1", "20240105", "20240105", "93005"}));
    EXPECT_EQ(w->LogText(), "2024/01/05 09:30:06 (00:01:15 経過)\n実行ステップ : load\n状態 : 成功\nExecuted as user: sa.");
    EXPECT_TRUE(w->tmrEXEC->isActive());
    EXPECT_FALSE(w->btnExec->isEnabled());
    EXPECT_EQ(w->last_instance_id, 101);
    expectPainted("first poll");

    // The next poll reads only newer rows; idle with a log ends the run.
    History(101, {{102, "(ジョブ結果)", "The job succeeded.", 1, 20240105, 93000, 130}});
    State(4);
    w->tmrEXECTimer();
    EXPECT_TRUE(w->LogText().endsWith("\n\n2024/01/05 09:30:00 (00:01:30 経過)\n実行ステップ : (ジョブ結果)\n状態 : 成功\nThe job succeeded."))
        << w->LogText().toStdString();
    expectPainted("second poll");
    EXPECT_FALSE(w->tmrEXEC->isActive());
    EXPECT_TRUE(w->btnExec->isEnabled());
    EXPECT_EQ(boxes.last(), QString::number(MB_OK | MB_ICONINFORMATION) + ":実行を終了しました。");
    // The log holds the job's messages: plain text, no SQL colours.
    EXPECT_EQ(w->txtLog->View().Colors().Reserve().Color(), clNone);
    EXPECT_EQ(int(w->txtLog->View().Colors().Reserve().Style()), 0);
    EXPECT_EQ(w->txtLog->View().Colors().Comment().Color(), clNone);
    EXPECT_EQ(w->txtLog->View().Brackets().Count(), 0);
    SavePng(w, "jobs_run_window");
}

TEST_F(JobRun, AnIdleJobWithoutHistoryKeepsPolling)
{
    RunnableJob("nightly");
    TfrmExecJOB* w = OpenRun();
    ASSERT_TRUE(w);
    Clock();
    session->fixture().exact("EXEC msdb.dbo.sp_start_job N'nightly', @step_name = N'load'").affects(0);
    History(-1, {});
    State(4);
    w->btnExec->trigger();
    EXPECT_TRUE(w->tmrEXEC->isActive()); // the history is not written yet
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

// A poll whose read fails gives its error to the caller's error box; the polling goes on (the
// job still runs), and a tick while the error box is shown polls nothing.
TEST_F(JobRun, AFailingPollIsReportedAndThePollingGoesOn)
{
    RunnableJob("nightly");
    TfrmExecJOB* w = OpenRun();
    ASSERT_TRUE(w);
    Clock();
    session->fixture().exact("EXEC msdb.dbo.sp_start_job N'nightly', @step_name = N'load'").affects(0);
    History(-1, {{101, "load", "Executed as user: sa.", 1, 20240105, 93006, 115}});
    State(1);
    w->btnExec->trigger();
    ASSERT_TRUE(w->tmrEXEC->isActive());
    FixtureRule& h = session->fixture().exact(AsSent(jobs::JobRunHistoryQuery()));
    h.params = QVariantList{"ID-nightly", "101", "20240105", "20240105", "93005"};
    h.fails("The SELECT permission was denied on the object 'sysjobhistory'.", "42000", 229);
    EXPECT_THROW(w->tmrEXECTimer(), EDatabaseError);
    EXPECT_TRUE(w->tmrEXEC->isActive());
    EXPECT_FALSE(w->btnExec->isEnabled());

    // A tick inside an error box sends nothing; after it the next poll reads on.
    h.params = QVariantList{"ID-nightly", "999", "20240105", "20240105", "93005"}; // no longer matches the poll
    History(101, {{102, "(ジョブ結果)", "The job succeeded.", 1, 20240105, 93010, 5}});
    State(4);
    qsizetype mark = Mark();
    SetExceptionBox([&](const QString&, const QString&, bool) {
        w->tmrEXECTimer();
        EXPECT_EQ(From(mark), QStringList{});
    });
    HandleException(std::make_exception_ptr(EDatabaseError("another window's error")));
    SetExceptionBox(nullptr);
    EXPECT_TRUE(w->tmrEXEC->isActive());
    w->tmrEXECTimer();
    EXPECT_FALSE(w->tmrEXEC->isActive());
    EXPECT_TRUE(w->btnExec->isEnabled());
    EXPECT_TRUE(w->LogText().endsWith("The job succeeded.")) << w->LogText().toStdString();
}

// The window's timer polls while the history cannot be read: the failure is said once and the
// polls go on quietly; the first poll that reads the history again takes the run up where it
// was, and a failure after it is said again.
TEST_F(JobRun, AHistoryThatCannotBeReadIsSaidOnceWhileThePollsGoOn)
{
    RunnableJob("nightly");
    TfrmExecJOB* w = OpenRun();
    ASSERT_TRUE(w);
    Clock();
    session->fixture().exact("EXEC msdb.dbo.sp_start_job N'nightly', @step_name = N'load'").affects(0);
    History(-1, {{101, "load", "Executed as user: sa.", 1, 20240105, 93006, 115}});
    State(1);
    w->btnExec->trigger();
    ASSERT_TRUE(w->tmrEXEC->isActive());
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const auto tick = [w] {
        QTimerEvent e(w->tmrEXEC->timerId());
        QCoreApplication::sendEvent(w->tmrEXEC, &e);
    };
    const QString denied = "The SELECT permission was denied on the object 'sysjobhistory'.";
    FixtureRule& h = session->fixture().exact(AsSent(jobs::JobRunHistoryQuery()));
    h.params = QVariantList{"ID-nightly", "101", "20240105", "20240105", "93005"};
    h.fails(denied, "42000", 229);
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[0].contains(denied)) << errors[0].toStdString();
    EXPECT_TRUE(w->tmrEXEC->isActive());

    // Read again: the run goes on from the last row read.
    h.params = QVariantList{"ID-nightly", "999", "20240105", "20240105", "93005"}; // no longer matches the poll
    History(101, {{102, "copy", "Executed as user: sa.", 1, 20240105, 93008, 2}});
    State(1);
    tick();
    EXPECT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(w->LogText().contains("copy")) << w->LogText().toStdString();

    // Denied again: said again, once.
    FixtureRule& again = session->fixture().exact(AsSent(jobs::JobRunHistoryQuery()));
    again.params = QVariantList{"ID-nightly", "102", "20240105", "20240105", "93005"};
    again.fails(denied, "42000", 229);
    tick();
    tick();
    EXPECT_EQ(errors.size(), 2) << errors.join("\n").toStdString();
    EXPECT_TRUE(w->tmrEXEC->isActive());
}

TEST_F(JobRun, ClosingWhileRunningAsksEveryTime)
{
    RunnableJob("夜間");
    Jobs({{"夜間", 1, 0, 0}});
    TfrmJobList* list = OpenList();
    ASSERT_TRUE(list);
    Select(list->lstJob, {"夜間"});
    list->UpdateActions();
    list->actRun->trigger();
    ASSERT_EQ(Windows<TfrmExecJOB>().size(), 1);
    TfrmExecJOB* w = Windows<TfrmExecJOB>().first();
    w->tmrEXEC->start(); // running
    answers << IDNO;
    qsizetype mark = Mark();
    EXPECT_FALSE(w->frame()->close());
    EXPECT_EQ(boxes.last(), QString::number(MB_YESNO | MB_ICONQUESTION) + ":実行を中断しますか？");
    EXPECT_EQ(From(mark), QStringList{});

    // The second close asks again; いいえ again sends nothing, はい stops the job.
    session->fixture().exact("EXEC msdb.dbo.sp_stop_job N'夜間'").affects(0);
    for (const int answer : {IDNO, IDYES}) {
        answers << answer;
        boxes.clear();
        mark = Mark();
        EXPECT_EQ(w->frame()->close(), answer == IDYES);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes.first(), QString::number(MB_YESNO | MB_ICONQUESTION) + ":実行を中断しますか？");
        EXPECT_EQ(From(mark), answer == IDYES ? QStringList{"EXEC msdb.dbo.sp_stop_job N'夜間'"} : QStringList{});
    }
}

TEST_F(JobRun, YesStopsTheJobWithItsUnicodeName)
{
    RunnableJob("nightly");
    TfrmExecJOB* w = OpenRun();
    ASSERT_TRUE(w);
    w->tmrEXEC->start();
    session->fixture().exact("EXEC msdb.dbo.sp_stop_job N'nightly'").affects(0);
    const qsizetype mark = Mark();
    EXPECT_TRUE(w->frame()->close());
    EXPECT_EQ(From(mark), QStringList{"EXEC msdb.dbo.sp_stop_job N'nightly'"});
    EXPECT_EQ(boxes.last(), QString::number(MB_OK | MB_ICONWARNING) + ":実行を中断しました。");
}

TEST_F(JobRun, RefusedWhileTheAgentIsStopped)
{
    RunnableJob("nightly", "Stopped.");
    EXPECT_EQ(OpenRun(), nullptr);
    EXPECT_EQ(boxes.value(0), QString::number(MB_OK | MB_ICONERROR) +
                                  ":SQL Server Agentサービスが起動されていないため、\r\nジョブを実行することができません。");
}

TEST_F(JobRun, AFailingStartIsShownAndTheWindowStaysReady)
{
    RunnableJob("nightly");
    TfrmExecJOB* w = OpenRun();
    ASSERT_TRUE(w);
    Clock();
    session->fixture().exact("EXEC msdb.dbo.sp_start_job N'nightly', @step_name = N'load'")
        .fails("Request to run job nightly refused because the job is already running.");
    w->btnExec->trigger();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().startsWith(QString::number(MB_OK | MB_ICONWARNING) + ":"));
    EXPECT_TRUE(boxes.last().contains("already running")) << boxes.last().toStdString();
    EXPECT_FALSE(w->tmrEXEC->isActive());
    EXPECT_TRUE(w->btnExec->isEnabled());
    EXPECT_TRUE(errors.isEmpty());
}
