// The job run window's timer while another statement of its connection waits, end to end
// through FreeTDS against the TDS test server: the run is started and polls its job; then a
// window of the same connection runs a statement whose answer the server holds for a while. The
// timer ticks inside that wait (the test hands the run window's timer its tick, as the event
// loop does at the interval): the tick is skipped and sends nothing, the slow statement comes
// back with its own rows, no error is shown, and after the wait the timer reads the rest of the
// run's history and ends the run.
#include "admin/jobs/jobs_history_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/jobs/jobs_run_window.h"
#include "connection/object_session.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/string_grid.h"
#include "define_window_e2e_helper.h"
#include "editor/view/editor.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "sql/sql_window.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"
#include "tree_item_helper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString RunJob = QStringLiteral("SalesDemo 完全バックアップ");
const QString OtherJob = QStringLiteral("統計情報の更新");
const QString RunHistory = QStringLiteral("from msdb.dbo.sysjobhistory where job_id");

struct SessionWaitsE2E : DefineWindowE2E, ::testing::WithParamInterface<int> {
    SessionWaitsE2E() : DefineWindowE2E({QStringLiteral("e2e/fixtures/session_waits")}, true) {}
    // For the cases' steps.
    using DefineWindowE2E::Child;
    using DefineWindowE2E::main;

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        ClearDroppedErrors();
        main.resize(1280, 860);
        main.show();
        QApplication::setActiveWindow(&main);
        // Answers every message box (noted), and while a statement of the run window's session
        // waits, hands the run window's timer its tick as the event loop does at its interval.
        user.setInterval(0);
        QObject::connect(&user, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
                return;
            }
            if (run && conn->session()->Busy() && run->tmrEXEC->isActive() && ticksInsideWait < 3) {
                ++ticksInsideWait;
                QTimerEvent tick(run->tmrEXEC->timerId());
                QCoreApplication::sendEvent(run->tmrEXEC, &tick);
            }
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
        return ("boxes: " + boxes.join(" | ") + "\nerrors: " + errors.join(" | ") + "\ndropped: " +
                DroppedErrors().join(" | ") + "\nunanswered:\n" + Unmatched() + "\nlog:\n" + server.logText())
            .toStdString();
    }
    // The job list from the main menu, the run job selected.
    TfrmJobList* JobList()
    {
        main.action("actAdminJob")->trigger();
        auto* list = Child<TfrmJobList>();
        if (!list)
            return nullptr;
        SelectOnly(list->lstJob, RunJob);
        list->UpdateActions();
        return list;
    }
    // The run window of the run job, started: its first poll found the job executing.
    bool StartRun(TfrmJobList* list)
    {
        SelectOnly(list->lstJob, RunJob);
        list->UpdateActions();
        list->actRun->trigger();
        run = Child<TfrmExecJOB>();
        if (!run)
            return false;
        run->btnExec->trigger();
        return run->tmrEXEC->isActive();
    }
    // Handles events until done() says so; false after a cap that only catches a hang.
    static bool Until(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 180000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }
    int Sent(const QString& head) const { return int(server.logText().count(head)); }

    QTimer user;
    TfrmExecJOB* run = nullptr;
    int ticksInsideWait = 0;
};

// A window of the connection and its slow statement.
struct SlowStatement {
    const char* what;
    // Opens the window (before the run starts); returns whether it could.
    std::function<bool(SessionWaitsE2E&, TfrmJobList*)> open;
    // Runs the slow statement as the user does.
    std::function<void(SessionWaitsE2E&)> act;
    // The statement's rows as the window shows them.
    std::function<void(SessionWaitsE2E&)> expectOwnRows;
};

TfrmSQL* SqlWindow(SessionWaitsE2E& t) { return t.Child<TfrmSQL>(); }
TfrmJobHistory* HistoryWindow(SessionWaitsE2E& t) { return t.Child<TfrmJobHistory>(); }

const SlowStatement Slow[] = {
    {"a statement of the SQL window",
     [](SessionWaitsE2E& t, TfrmJobList*) {
         t.main.action(QStringLiteral("actViewSQL"))->trigger();
         TfrmSQL* sql = SqlWindow(t);
         if (!sql)
             return false;
         sql->cmbDatabase->setCurrentText(QStringLiteral("SalesDemo"));
         sql->txtSQL->Lines().Assign({QStringLiteral("select * from dbo.SlowOrders")});
         return true;
     },
     [](SessionWaitsE2E& t) {
         TfrmSQL* sql = SqlWindow(t);
         sql->txtSQL->setFocus();
         pressKey(sql->txtSQL, Qt::Key_F5);
     },
     [](SessionWaitsE2E& t) {
         db::Query* q = SqlWindow(t)->fraData->qryData;
         ASSERT_TRUE(q->Active()) << t.Trouble();
         EXPECT_EQ(q->SQL().Text(), QStringLiteral("select * from dbo.SlowOrders"));
         ASSERT_EQ(q->RecordCount(), 2);
         q->First();
         EXPECT_EQ(q->Fields().at(0)->AsString(), QStringLiteral("501"));
         EXPECT_EQ(q->Fields().at(1)->AsString(), QStringLiteral("遅い応答の一行目"));
     }},
    {"the job history read through the session's shared query",
     [](SessionWaitsE2E& t, TfrmJobList* list) {
         SelectOnly(list->lstJob, OtherJob);
         list->UpdateActions();
         list->actShowHist->trigger();
         TfrmJobHistory* h = HistoryWindow(t);
         return h && h->cmbJob->currentText() == OtherJob && !h->chkStepHist->isChecked();
     },
     [](SessionWaitsE2E& t) {
         QCheckBox* step = HistoryWindow(t)->chkStepHist;
         clickWidget(step, QPoint(6, step->height() / 2));
     },
     [](SessionWaitsE2E& t) {
         TqvStringGrid* g = HistoryWindow(t)->grdJobHist;
         ASSERT_EQ(g->RowCount(), 3) << t.Trouble();
         QStringList messages;
         for (int r = 1; r < g->RowCount(); ++r)
             for (int c = 0; c < g->ColCount(); ++c)
                 if (g->Cells(c, r).startsWith(QStringLiteral("遅い応答")))
                     messages << g->Cells(c, r);
         EXPECT_EQ(messages, QStringList({QStringLiteral("遅い応答の実行結果"), QStringLiteral("遅い応答のステップ")}))
             << t.Trouble();
     }},
};

} // namespace

// One case per window and statement: a fresh server and main window each (the fixtures count
// the polls of the run).
TEST_P(SessionWaitsE2E, TheRunWindowsTimerSkipsItsTickWhileAStatementOfItsConnectionWaits)
{
    const SlowStatement& s = Slow[GetParam()];
    TfrmJobList* list = JobList();
    ASSERT_TRUE(list) << Trouble();
    ASSERT_TRUE(s.open(*this, list)) << Trouble();
    ASSERT_TRUE(StartRun(list)) << Trouble();
    EXPECT_TRUE(run->LogText().contains(QStringLiteral("ステップ 1 を実行しました。"))) << run->LogText().toStdString();
    const int pollsBefore = Sent(RunHistory);

    s.act(*this);
    EXPECT_GE(ticksInsideWait, 1) << "the statement did not wait: " << Trouble();
    s.expectOwnRows(*this);
    // The ticks inside the wait sent nothing and stopped nothing.
    EXPECT_EQ(Sent(RunHistory), pollsBefore) << Trouble();
    EXPECT_TRUE(run->tmrEXEC->isActive()) << Trouble();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();

    // After the wait the timer reads the rest of the history and ends the run, with one poll.
    ASSERT_TRUE(Until([this] { return !run->tmrEXEC->isActive(); })) << Trouble();
    EXPECT_TRUE(run->LogText().endsWith(QStringLiteral("ジョブは成功しました。"))) << run->LogText().toStdString();
    EXPECT_EQ(Sent(RunHistory), pollsBefore + 1) << Trouble();
    EXPECT_EQ(boxes, QStringList({QStringLiteral("実行を終了しました。")})) << Trouble();
    EXPECT_TRUE(errors.isEmpty() && DroppedErrors().isEmpty() && Unmatched().isEmpty()) << Trouble();
}

INSTANTIATE_TEST_SUITE_P(Session, SessionWaitsE2E, ::testing::Range(0, int(std::size(Slow))),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 0 ? std::string("SqlWindow") : std::string("JobHistory");
                         });
