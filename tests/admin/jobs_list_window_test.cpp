// The job list window from the main window's administration menu on the scripted session: the
// listing of jobs and shared schedules, one window per connection, enable and disable, the
// delete walk with its error rule, and the run and history commands.
#include "jobs_window_helper.h"

#include "controls/lists/qv_listview.h"
#include "support/list_rows.h"

#include "connection/object_script.h"
#include "platform/db/driver.h"
#include "platform/exceptions.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {
struct JobList : JobsWindowTest {};

} // namespace

TEST_F(JobList, ListsJobsAndSchedulesAndOpensOncePerConnection)
{
    Jobs({{"nightly", 1, 20240105, 93000}, {"never", 0, 0, 0}});
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "ジョブ情報 - sa @ srv.Sales");
    EXPECT_EQ(ListRows(w->lstJob),
              (QStringList{"never|sa|データベースのメンテナンス|無効|2024/01/01 10:00:00||d never",
                           "nightly|sa|データベースのメンテナンス|有効|2024/01/01 10:00:00|2024/01/05 09:30:00|d nightly"}));
    EXPECT_EQ(ListRows(w->lstSchedule), QStringList{"daily|12|2024/01/02 00:00:00|有効|2"});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    SavePng(w, "jobs_list_window");

    const qsizetype mark = Mark();
    EXPECT_EQ(OpenList(), w); // the open list comes forward, nothing is read again
    EXPECT_EQ(Windows<TfrmJobList>().size(), 1);
    EXPECT_EQ(Mark(), mark);
}

TEST_F(JobList, EnableAndDisableAskThenCallTheUpdateProcedures)
{
    Jobs({{"nightly", 1, 0, 0}, {"never", 0, 0, 0}});
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    session->fixture().pattern("EXEC msdb\\.dbo\\.sp_update_.*").affects(0);
    Select(w->lstJob, {"nightly", "never"});
    w->UpdateActions();
    EXPECT_TRUE(w->actEnabled->isEnabled());
    EXPECT_TRUE(w->actDisabled->isEnabled());
    answers << IDNO;
    qsizetype mark = Mark();
    w->actDisabled->trigger();
    EXPECT_EQ(From(mark), QStringList{});
    EXPECT_EQ(boxes.value(0), QString::number(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) + ":ジョブを無効にしますか？");

    Select(w->lstJob, {"nightly", "never"});
    mark = Mark();
    w->actDisabled->trigger();
    const QStringList sent = From(mark);
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent.mid(0, 2), (QStringList{"EXEC msdb.dbo.sp_update_job @job_id = 'ID-never', @enabled = 0",
                                           "EXEC msdb.dbo.sp_update_job @job_id = 'ID-nightly', @enabled = 0"}));
    EXPECT_TRUE(sent.contains(jobs::JobListQuery())); // listed again

    w->pagJobList->setCurrentWidget(w->tabSchedule);
    Select(w->lstSchedule, {"daily"});
    mark = Mark();
    w->actDisabled->trigger();
    EXPECT_EQ(From(mark).value(0), "EXEC msdb.dbo.sp_update_schedule @schedule_id =12, @enabled = 0");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// Deleting jobs: with DelErr on a failing job is tried again in a second pass; its error shows
// when it is the only one left, and then no closing message follows.
struct DeleteCase {
    QStringList jobs, failing;
    bool delErr;
    QStringList left; // jobs still listed afterwards
    int errorCount;   // standard error boxes
    bool closingMessage;
};
struct JobListDelete : JobList, ::testing::WithParamInterface<DeleteCase> {};

TEST_P(JobListDelete, WalkRetriesFailuresAndReportsTheLastOne)
{
    const DeleteCase& c = GetParam();
    std::vector<std::tuple<QString, int, int, int>> jobs;
    for (const QString& j : c.jobs) {
        jobs.emplace_back(j, 1, 0, 0);
        FixtureRule& del =
            session->fixture().exact("EXEC msdb.dbo.sp_delete_job @job_id = 'ID-" + j + "', @delete_unused_schedule = 0");
        if (c.failing.contains(j))
            del.fails("The job is running: " + j);
        else
            del.affects(0);
    }
    Jobs(jobs);
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    qvOption.DelErr = c.delErr;
    Select(w->lstJob, c.jobs);
    w->actDelete->trigger();
    EXPECT_EQ(boxes.value(0), QString::number(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) +
                                  ":ジョブを削除しますか？ 削除時のエラーを無視する" + (c.delErr ? "[x]" : "[ ]"));
    QStringList left;
    for (int i = 0; i < w->lstJob->topLevelItemCount(); ++i)
        left << w->lstJob->topLevelItem(i)->text(0);
    left.sort();
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(errors.size(), c.errorCount) << errors.join("\n").toStdString();
    EXPECT_EQ(boxes.contains(QString::number(MB_OK | MB_ICONINFORMATION) + ":ジョブが削除されました。"),
              c.closingMessage);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobListDelete,
                         ::testing::Values(DeleteCase{{"a", "b", "c"}, {"b"}, true, {"b"}, 1, false},
                                           DeleteCase{{"a", "b", "c", "d"}, {"b", "d"}, true, {"b", "d"}, 0, true},
                                           DeleteCase{{"a"}, {"a"}, true, {"a"}, 1, false},
                                           DeleteCase{{"a", "b"}, {"a"}, false, {"a", "b"}, 1, false}));

// With DelErr on, an error with which the server ended the session's transaction (a trigger's
// rollback in msdb) ends the walk there: the job after it is not deleted, the failing one is not
// tried again, the server's message is shown with no closing message, and the list is read
// again (the delete before it may have gone with the transaction).
TEST_F(JobList, AnErrorThatEndsTheTransactionEndsTheDeleteWalk)
{
    const QString del = "EXEC msdb.dbo.sp_delete_job @job_id = 'ID-%1', @delete_unused_schedule = 0";
    session->fixture().exact(del.arg("a")).affects(0);
    {
        FixtureRule& r = session->fixture().exact(del.arg("b"));
        r.fails("The transaction ended in the trigger. The batch has been aborted.", "25000", 3609);
        r.endsTransaction = true;
    }
    session->fixture().exact(del.arg("c")).affects(0);
    session->fixture().exact("begin transaction"); // the driver put back in step after the server's end
    Jobs({{"a", 1, 0, 0}, {"b", 1, 0, 0}, {"c", 1, 0, 0}});
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    qvOption.DelErr = true;
    conn->session()->dmSQLServer->Connection->StartTransaction(); // as automatic transactions keep one
    Select(w->lstJob, {"a", "b", "c"});
    const qsizetype mark = Mark();
    w->actDelete->trigger();
    EXPECT_EQ(From(mark).filter("sp_delete_job"), QStringList({del.arg("a"), del.arg("b")}));
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors.first().startsWith("The transaction ended in the trigger.")) << errors.first().toStdString();
    EXPECT_FALSE(boxes.contains(QString::number(MB_OK | MB_ICONINFORMATION) + ":ジョブが削除されました。"));
    EXPECT_EQ(w->lstJob->topLevelItemCount(), 3);
}

// With DelErr on, a link lost at a delete ends the walk there: the job after it is not tried, the
// lost link's error is shown and no closing message says the jobs were deleted.
TEST_F(JobList, ALostLinkEndsTheDeleteWalkWithoutTheClosingMessage)
{
    const QStringList jobs{" a.b]'", "b\"%1", "表"};
    const auto del = [](const QString& job) {
        return "EXEC msdb.dbo.sp_delete_job @job_id = 'ID-" + QString(job).replace("'", "''") + "', @delete_unused_schedule = 0";
    };
    session->fixture().exact(del(jobs[0])).affects(0);
    session->fixture().exact(del(jobs[1])).fails("[FreeTDS][SQL Server]Read from the server failed", "08S01", 0);
    session->fixture().exact(del(jobs[2])).affects(0);
    Jobs({{jobs[0], 1, 0, 0}, {jobs[1], 1, 0, 0}, {jobs[2], 1, 0, 0}});
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    qvOption.DelErr = true;
    Select(w->lstJob, jobs);
    const qsizetype mark = Mark();
    w->actDelete->trigger();
    EXPECT_EQ(From(mark).filter("sp_delete_job"), QStringList({del(jobs[0]), del(jobs[1])}));
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors.first().startsWith(db::LostLinkText())) << errors.first().toStdString();
    EXPECT_FALSE(boxes.contains(QString::number(MB_OK | MB_ICONINFORMATION) + ":ジョブが削除されました。"))
        << boxes.join("\n").toStdString();
    QStringList left;
    for (int i = 0; i < w->lstJob->topLevelItemCount(); ++i)
        left << w->lstJob->topLevelItem(i)->text(0);
    left.sort();
    EXPECT_EQ(left, QStringList({jobs[1], jobs[2]})); // the first delete was committed on its own
}

// The listing commits the session's open transaction; a transaction the user began (a typed
// BEGIN TRANSACTION with its changes pending) is said to be committed, as the definition windows
// say it in their log. A listing without one says nothing.
TEST_F(JobList, TheListingSaysItCommittedTheUsersTransaction)
{
    FixtureRule& begin = session->fixture().exact("begin transaction update dbo.t set v = N'x'");
    begin.affects(1);
    begin.beginsTransaction = true;
    session->fixture().exact("while @@trancount > 0 commit transaction").commitsTransaction = true;
    Jobs({{"nightly", 1, 0, 0}});
    conn->session()->ExecuteAsWritten("begin transaction update dbo.t set v = N'x'");
    ASSERT_TRUE(conn->session()->dmSQLServer->Connection->ServerReportedTransaction());
    const qsizetype mark = Mark();
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    EXPECT_TRUE(From(mark).contains("while @@trancount > 0 commit transaction")) << From(mark).join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList({QString::number(MB_OK | MB_ICONINFORMATION) +
                                  ":開いていたトランザクションは、コミットされていない変更とともにジョブ情報を読む時にコミットしました。"}));
    EXPECT_FALSE(conn->session()->dmSQLServer->Connection->TransactionOpen());
    boxes.clear();
    w->actRefresh->trigger(); // nothing of the user's is open any more
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// A commit the server refuses ends the reading with the server's message: nothing says the
// user's work was committed, and no list is shown as if the listing had gone as usual.
TEST_F(JobList, ACommitTheServerRefusesIsSaidAndNothingIsListed)
{
    FixtureRule& begin = session->fixture().exact("begin transaction update dbo.t set v = N'x'");
    begin.affects(1);
    begin.beginsTransaction = true;
    Jobs({{"nightly", 1, 0, 0}});
    session->fixture()
        .exact("while @@trancount > 0 commit transaction")
        .fails("The transaction cannot be committed and cannot support operations that write to the log file.", "25000", 3930)
        .once();
    session->fixture().exact("while @@trancount > 0 commit transaction").commitsTransaction = true; // the close's
    conn->session()->ExecuteAsWritten("begin transaction update dbo.t set v = N'x'");
    const qsizetype mark = Mark();
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    EXPECT_TRUE(From(mark).contains("while @@trancount > 0 commit transaction")) << From(mark).join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList({QString::number(MB_OK | MB_ICONERROR) +
                                  ":The transaction cannot be committed and cannot support operations that write to the log file."}));
    EXPECT_EQ(w->lstJob->topLevelItemCount(), 0);
}

TEST_F(JobList, ScheduleDeleteOffersTheAttachedBox)
{
    Jobs({{"nightly", 1, 0, 0}});
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    w->pagJobList->setCurrentWidget(w->tabSchedule);
    Select(w->lstSchedule, {"daily"});
    session->fixture().exact("EXEC msdb.dbo.sp_delete_schedule 12, NULL, 0").affects(0);
    qvOption.DelErr = false;
    const qsizetype mark = Mark();
    w->actDelete->trigger();
    EXPECT_EQ(boxes.value(0), QString::number(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) +
                                  ":スケジュールを削除しますか？ ジョブにアタッチされたスケジュールを削除する[ ],"
                                  "削除時のエラーを無視する[ ]");
    EXPECT_EQ(From(mark), QStringList{"EXEC msdb.dbo.sp_delete_schedule 12, NULL, 0"});
    EXPECT_EQ(w->lstSchedule->topLevelItemCount(), 0);
    EXPECT_EQ(boxes.value(1), QString::number(MB_OK | MB_ICONINFORMATION) + ":スケジュールが削除されました。");
}

TEST_F(JobList, RunAndHistoryOpenTheirWindowsForTheSelectedJob)
{
    Jobs({{"nightly", 1, 0, 0}, {"weekly", 1, 0, 0}});
    RunnableJob("nightly");
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    Select(w->lstJob, {"nightly"});
    w->UpdateActions();
    ASSERT_TRUE(w->actRun->isEnabled());
    w->actRun->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_EQ(Windows<TfrmExecJOB>().size(), 1);
    TfrmExecJOB* run = Windows<TfrmExecJOB>().first();
    EXPECT_EQ(run->windowTitle(), "ジョブ実行 - nightly @ srv.Sales");
    EXPECT_EQ(run->cmbstep->currentText(), "load"); // the job's start step

    session->fixture().exact("select name from msdb.dbo.sysjobs order by name")
        .returns({column("name", "sysname")}, {{"nightly"}, {"weekly"}});
    session->fixture().pattern("exec msdb\\.dbo\\.sp_help_job @execution_status = 0.*")
        .returns({column("job_id", "nvarchar(64)"), column("originating_server", "sysname"), column("name", "sysname")}, {});
    session->fixture().pattern("select top 200 .*").returns({column("name", "sysname")}, {});
    Select(w->lstJob, {"nightly"});
    w->actShowHist->trigger();
    ASSERT_EQ(Windows<TfrmJobHistory>().size(), 1);
    EXPECT_EQ(Windows<TfrmJobHistory>().first()->cmbJob->currentText(), "nightly");
    Select(w->lstJob, {"nightly", "weekly"});
    w->actShowHist->trigger(); // every call opens a new window, for all jobs with two selected
    ASSERT_EQ(Windows<TfrmJobHistory>().size(), 2);
    EXPECT_EQ(Windows<TfrmJobHistory>().last()->cmbJob->currentText(), "(すべて)");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// A job whose script cannot be read is named in the closing warning with the server's text and
// leaves no empty .SQL file behind; the next job is written.
TEST_F(JobList, AFailedScriptIsNamedAndTheNextJobIsWritten)
{
    Jobs({{"nightly", 1, 20240105, 93000}, {"weekly", 1, 20240105, 93000}});
    TfrmJobList* w = OpenList();
    ASSERT_TRUE(w);
    QTemporaryDir dir;
    TfrmJobList::ui().scriptOptions = [&dir](TfrmObject*, QString& path) {
        path = dir.path();
        return true;
    };
    ScriptOption.OneScript = false;
    ScriptOption.Dir = false;
    ScriptOption.Drop = false;
    qvOption.Encoding = 2;
    RegisterScriptRoutine(97, [](const ScriptContext&, const ScriptRequest& r) -> QString {
        if (r.objectName == "nightly")
            throw Exception("The SELECT permission was denied on the object 'sysjobs', database 'msdb', schema 'dbo'.");
        return "EXEC msdb.dbo.sp_add_job @job_name = N'" + r.objectName + "'\r\ngo\r\n";
    });
    w->lstJob->clearSelection();
    w->lstJob->topLevelItem(0)->setSelected(true);
    w->lstJob->topLevelItem(1)->setSelected(true);
    w->lstSchedule->clearSelection();
    w->UpdateActions();
    boxes.clear();
    w->actScript->trigger();
    UnregisterScriptRoutine(97);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList{QString::number(MB_OK | MB_ICONWARNING) + ":" +
                                 QString::fromUtf8("1 件のスクリプトが出力されました。\r\n"
                                                   "次のオブジェクトのスクリプトを出力できませんでした。\r\n"
                                                   "nightly: The SELECT permission was denied on the object 'sysjobs', "
                                                   "database 'msdb', schema 'dbo'.")});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"weekly.SQL"});
    QFile f(dir.filePath("weekly.SQL"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "EXEC msdb.dbo.sp_add_job @job_name = N'weekly'\r\ngo\r\n");
}
