// The administration windows against the demo server, as a user meets them: the TDS test server
// answers from the demo folder only (tests/fixtures/demo, as the README starts it), the main
// window logs on through unixODBC and FreeTDS, and each window opens from its main-menu command
// (or from the window a user opens it from), shows content, raises no message box (any box that
// comes up is noted and closed), drops no error and leaves nothing unanswered. File dialogs,
// which browse this machine, are answered with the server's paths.
#include "admin/backup/backup_window.h"
#include "admin/backup/dblist_window.h"
#include "admin/backup/restore_window.h"
#include "admin/database/database_window.h"
#include "admin/jobs/jobs_history_window.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/jobs/jobs_run_window.h"
#include "admin/jobs/jobs_schedule_window.h"
#include "admin/jobs/jobs_grids.h"
#include "admin/session/session_analyze_dialog.h"
#include "admin/session/session_lock_window.h"
#include "admin/session/session_process_window.h"
#include "admin/storage/attach_window.h"
#include "admin/storage/storage_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/object_list_view.h"
#include "connection/object_window_actions.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "define_window_e2e_helper.h"
#include "platform/dropped_errors.h"
#include "support/clipped_controls.h"
#include "support/list_rows.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "tree_item_helper.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct DemoAdminE2E : DefineWindowE2E {
    DemoAdminE2E() : DefineWindowE2E(QStringList()) {}

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        ClearDroppedErrors();
        // Any modal box that comes up is noted and closed, so that a box fails the test
        // instead of stopping it.
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        watcher.start();
        savedBackup = TfrmBackup::ui();
        savedRestore = TfrmRestore::ui();
        savedAttach = TfrmAttach::ui();
        // The file dialogs browse this machine: they answer with the server's files.
        TfrmBackup::ui().saveFile = [](const QString&) { return QStringLiteral("D:\\backup\\SalesDemo_20261201.bak"); };
        TfrmRestore::ui().openFile = [](const QString&, const QString&) {
            return QStringLiteral("\\\\nas01\\backup\\SalesDemo_copy.bak"); // any file the user picks
        };
        TfrmAttach::ui().openFile = [](const QString&) { return QStringLiteral("D:\\data\\SalesArchive.mdf"); };
    }
    void TearDown() override
    {
        watcher.stop();
        TfrmBackup::ui() = savedBackup;
        TfrmRestore::ui() = savedRestore;
        TfrmAttach::ui() = savedAttach;
        DefineWindowE2E::TearDown();
    }
    // The failures so far: boxes, error boxes, errors dropped and unanswered statements.
    std::string Trouble() const
    {
        return ("boxes: " + boxes.join(" | ") + "\nerrors: " + errors.join(" | ") + "\ndropped: " +
                DroppedErrors().join(" | ") + "\nunanswered:\n" + Unmatched())
            .toStdString();
    }
    void ExpectClean()
    {
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty() && DroppedErrors().isEmpty() && Unmatched().isEmpty())
            << Trouble();
    }
    // With QORVEL_E2E_PNG_DIR set, the window (in the main window) is saved as admin_<name>.png.
    void Shot(QWidget* w, const QString& name)
    {
        if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty()) {
            main.resize(1280, 860);
            main.show();
            QCoreApplication::processEvents();
            QWidget* frame = w && w->parentWidget() ? w->parentWidget() : w; // the window with its frame
            (frame ? frame->grab() : main.grab()).save(dir + "/admin_" + name + ".png");
        }
    }
    template <class T>
    T* FromMenu(const char* action)
    {
        main.action(action)->trigger();
        return Child<T>();
    }

    QTimer watcher;
    TfrmBackup::Ui savedBackup;
    TfrmRestore::Ui savedRestore;
    TfrmAttach::Ui savedAttach;
};

QStringList ListColumn(const QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

} // namespace

TEST_F(DemoAdminE2E, DatabaseListAndDatabaseWindow)
{
    auto* list = FromMenu<TfrmDbList>("actAdminDatabase");
    ASSERT_TRUE(list) << Trouble();
    // All five, by name with letter case ignored.
    EXPECT_EQ(ListColumn(list->lstDataBase, 0), QStringList({"master", "model", "msdb", "SalesDemo", "tempdb"}));
    ExpectClean();
    Shot(list, "dblist");

    // Every database's window, opened from the list at once.
    for (int i = 0; i < list->lstDataBase->topLevelItemCount(); ++i)
        list->lstDataBase->topLevelItem(i)->setSelected(true);
    list->UpdateActions();
    list->actOpen->trigger();
    QMap<QString, QStringList> files;
    Tfrmdb* db = nullptr;
    for (Tfrmdb* w : main.findChildren<Tfrmdb*>()) {
        for (int r = 1; r < w->grdFile->RowCount(); ++r)
            if (!w->grdFile->Cells(0, r).isEmpty())
                files[w->txtName->text()] << w->grdFile->Cells(0, r);
        for (int i = 0; i < w->pagObject->count(); ++i)
            w->pagObject->setCurrentIndex(i); // each page shows its content
        w->pagObject->setCurrentIndex(0);
        if (w->txtName->text() == "SalesDemo")
            db = w;
    }
    EXPECT_EQ(files.value("master"), QStringList({"master", "mastlog"}));
    EXPECT_EQ(files.value("model"), QStringList({"modeldev", "modellog"}));
    EXPECT_EQ(files.value("msdb"), QStringList({"MSDBData", "MSDBLog"}));
    EXPECT_EQ(files.value("tempdb"), QStringList({"tempdev", "templog"}));
    EXPECT_EQ(files.value("SalesDemo"), QStringList({"SalesDemo", "SalesDemo_log", "SalesDemo_Archive"}));
    ASSERT_TRUE(db) << Trouble();
    ExpectClean();

    // 新規: the window of a new database, with the server's defaults.
    const qsizetype before = main.findChildren<Tfrmdb*>().size();
    list->actNew->trigger();
    EXPECT_EQ(main.findChildren<Tfrmdb*>().size(), before + 1) << Trouble();
    ExpectClean();
    Shot(db, "database");
}

TEST_F(DemoAdminE2E, BackupWithItsDevicePicker)
{
    auto* w = FromMenu<TfrmBackup>("actAdminBackup");
    ASSERT_TRUE(w) << Trouble();
    EXPECT_FALSE(TableColumn(w->grdOutput, 0).isEmpty());
    // The device picker "...": the chosen file becomes the output device.
    QToolButton* pick = nullptr;
    for (QToolButton* b : w->findChildren<QToolButton*>())
        if (b->text() == "...")
            pick = b;
    ASSERT_TRUE(pick);
    w->grdOutput->setCurrentCell(0, 0);
    pick->click();
    EXPECT_EQ(TableColumn(w->grdOutput, 0), QStringList({"D:\\backup\\SalesDemo_20261201.bak"}));
    ExpectClean();
    Shot(w, "backup");
    // Run: master to its default device; the run window closes on success and a message says so.
    w->actExec->trigger();
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());
    EXPECT_TRUE(server.logText().contains("BACKUP DATABASE [master]")) << server.logText().toStdString();
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("データベース [master] のバックアップが完了しました。")}) << Trouble();
    boxes.clear();
    ExpectClean();
}

TEST_F(DemoAdminE2E, RestoreReadsTheHeaderAndTheFileList)
{
    auto* w = FromMenu<TfrmRestore>("actAdminRestore");
    ASSERT_TRUE(w) << Trouble();
    w->grdBackupFile->setCurrentCell(0, 0);
    w->btnFile->click();
    EXPECT_EQ(TableColumn(w->grdBackupSet, 4), QStringList({"1", "2"}));
    EXPECT_EQ(TableColumn(w->grdDatabaseFile, 0), QStringList({"SalesDemo", "SalesDemo_Archive", "SalesDemo_log"}));
    ExpectClean();
    Shot(w, "restore");
    // Restored over the existing database: the run window closes on success and the end is said.
    w->chkOverWrite->setChecked(true);
    w->actExec->trigger();
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());
    EXPECT_TRUE(server.logText().contains("FROM DISK = N'\\\\nas01\\backup\\SalesDemo_copy.bak'")) << server.logText().toStdString();
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("データベース [SalesDemo] の復元が完了しました。")})) << Trouble();
    boxes.clear();
    ExpectClean();
}

TEST_F(DemoAdminE2E, Attach)
{
    auto* w = FromMenu<TfrmAttach>("actAdminAttach");
    ASSERT_TRUE(w) << Trouble();
    w->btnMDFFile->click();
    EXPECT_EQ(w->txtdatabase->text(), "SalesArchive");
    // The server's files, though this machine has none of them.
    EXPECT_EQ(TableColumn(w->grdFile, 0), QStringList({"D:\\data\\SalesArchive.mdf", "D:\\data\\SalesArchive_log.ldf"}));
    ExpectClean();
    Shot(w, "attach");
}

TEST_F(DemoAdminE2E, FileGroupsAndFiles)
{
    auto* w = FromMenu<TfrmStorage>("actAdminStorage");
    ASSERT_TRUE(w) << Trouble();
    EXPECT_GT(w->lstObject->topLevelItemCount(), 0);
    w->pagStorage->setCurrentWidget(w->tabFile);
    EXPECT_GT(w->lstObject->topLevelItemCount(), 0);
    ExpectClean();
    Shot(w, "storage");
}

TEST_F(DemoAdminE2E, JobsWithStepsSchedulesHistoryAndRun)
{
    auto* w = FromMenu<TfrmJobList>("actAdminJob");
    ASSERT_TRUE(w) << Trouble();
    EXPECT_EQ(w->lstJob->topLevelItemCount(), 2);
    ExpectClean();

    // 新規 on each page: a new job, a new shared schedule.
    w->pagJobList->setCurrentWidget(w->tabJob);
    w->UpdateActions();
    w->actNew->trigger();
    EXPECT_EQ(main.findChildren<TfrmJob*>().size(), 1) << Trouble();
    w->pagJobList->setCurrentWidget(w->tabSchedule);
    w->UpdateActions();
    w->actNew->trigger();
    EXPECT_EQ(main.findChildren<Tfrmjobschedule*>().size(), 1) << Trouble();
    ExpectClean();
    w->pagJobList->setCurrentWidget(w->tabJob);

    SelectOnly(w->lstJob, QString::fromUtf8("SalesDemo 完全バックアップ"));
    w->UpdateActions();
    w->actOpen->trigger();
    auto* job = Child<TfrmJob>();
    ASSERT_TRUE(job) << Trouble();
    EXPECT_EQ(job->fraGrids->grdStep->Cells(1, 1), QString::fromUtf8("完全バックアップ"));
    EXPECT_EQ(job->fraGrids->grdSchedule->Cells(1, 1), QString::fromUtf8("毎晩 2 時"));
    ExpectClean();
    // A changed description applied: the job's procedures answer success.
    job->txtDescription->setText(QString::fromUtf8("毎晩 2 時に SalesDemo をバックアップします。"));
    job->actCompile->trigger();
    EXPECT_TRUE(server.logText().contains("@start_step_id = 1")) << server.logText().toStdString();
    ExpectClean();
    Shot(job, "job");

    SelectOnly(w->lstJob, QString::fromUtf8("SalesDemo 完全バックアップ"));
    w->UpdateActions();
    w->actShowHist->trigger();
    auto* history = Child<TfrmJobHistory>();
    ASSERT_TRUE(history) << Trouble();
    EXPECT_EQ(history->grdJobHist->Cells(0, 1), QString::fromUtf8("SalesDemo 完全バックアップ"));
    ExpectClean();
    Shot(history, "jobhistory");

    SelectOnly(w->lstJob, QString::fromUtf8("SalesDemo 完全バックアップ"));
    w->UpdateActions();
    w->actRun->trigger();
    auto* run = Child<TfrmExecJOB>();
    ASSERT_TRUE(run) << Trouble();
    EXPECT_EQ(run->cmbstep->currentText(), QString::fromUtf8("完全バックアップ"));
    ExpectClean();
    // 実行: the job starts, its history is read and the run ends (the demo's job is idle again).
    // The user has clicked into the log pane before: the run's focus on it changes nothing, so
    // only the lines themselves can have the pane painted again.
    main.show();
    main.activateWindow();
    QCoreApplication::processEvents();
    clickWidget(run->txtLog->viewport());
    QCoreApplication::processEvents();
    ASSERT_TRUE(run->txtLog->hasFocus());
    run->txtLog->ResetPaintedRowCount();
    run->btnExec->trigger();
    EXPECT_TRUE(run->LogText().contains(QString::fromUtf8("実行ステップ : 完全バックアップ"))) << run->LogText().toStdString();
    EXPECT_FALSE(run->tmrEXEC->isActive());
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("実行を終了しました。")})) << Trouble();
    boxes.clear();
    // The log pane shows the history lines as they come, without a click to repaint it.
    QCoreApplication::processEvents();
    EXPECT_GE(run->txtLog->PaintedRowCount(), run->LogText().count('\n') + 1);
    saveGrab(run->txtLog, "jobrun_log");
    Shot(run, "jobrun");
}

TEST_F(DemoAdminE2E, SharedSchedules)
{
    auto* w = FromMenu<TfrmJobList>("actAdminJob");
    ASSERT_TRUE(w) << Trouble();
    w->pagJobList->setCurrentWidget(w->tabSchedule);
    SelectOnly(w->lstSchedule, QString::fromUtf8("毎晩 2 時"));
    w->UpdateActions();
    w->actOpen->trigger();
    auto* s = Child<Tfrmjobschedule>();
    ASSERT_TRUE(s) << Trouble();
    EXPECT_EQ(s->txtName->text(), QString::fromUtf8("毎晩 2 時"));
    EXPECT_EQ(s->grdJob->Cells(1, 1), QString::fromUtf8("SalesDemo 完全バックアップ"));
    // The stored schedule as the window shows it: every day, once, at 02:00 from 2026/11/02.
    EXPECT_TRUE(s->chkEnabled->isChecked());
    EXPECT_EQ(s->cmbType->currentText(), QString::fromUtf8("日ごと"));
    EXPECT_EQ(s->spnInterval->value(), 1);
    EXPECT_EQ(s->cmbSubdayType->currentText(), QString::fromUtf8("1回のみ"));
    EXPECT_EQ(s->dtpStartDay->date().toString(Qt::ISODate), "2026-11-02");
    EXPECT_EQ(s->dtpStartTime->time().toString(Qt::ISODate), "02:00:00");
    EXPECT_EQ(s->dtpEndDay->date().toString(Qt::ISODate), "9999-12-31");
    EXPECT_EQ(s->dtpEndTime->time().toString(Qt::ISODate), "23:59:59");
    ExpectClean();
    Shot(s, "schedule");

    // 作成 on the source page: the schedule deleted and added again, its new id looked up by its
    // name, the window reading it under that id.
    s->pagObject->setCurrentWidget(s->tabSource);
    s->SetModified(true);
    const qsizetype from = server.logText().size();
    s->actCompile->trigger();
    TfrmDDLExec::WaitProc();
    QCoreApplication::processEvents();
    const QString log = server.logText().mid(from);
    EXPECT_TRUE(log.contains("EXEC msdb.dbo.sp_delete_schedule 9, NULL, 1")) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromUtf8("EXEC msdb.dbo.sp_add_schedule @schedule_name = N'毎晩 2 時'"))) << log.toStdString();
    EXPECT_EQ(s->txtID->text(), "9");
    EXPECT_FALSE(s->Modified()) << Trouble();
    ExpectClean();
}

TEST_F(DemoAdminE2E, ProcessesLocksAndLockStatistics)
{
    auto* p = FromMenu<TfrmSession>("actAdminSession");
    ASSERT_TRUE(p) << Trouble();
    EXPECT_GT(p->lstSession->topLevelItemCount(), 0);
    ExpectClean();
    Shot(p, "processes");
    auto* l = FromMenu<TfrmLock>("actAdminLock");
    ASSERT_TRUE(l) << Trouble();
    EXPECT_GT(l->lstLock->topLevelItemCount(), 0);
    ExpectClean();
    Shot(l, "locks");

    // Lock statistics over the trace files of the server's trace folder: the server lists the
    // folder and reads the file it named (nothing of it exists on this machine).
    const TTrcOption savedTrace = TrcOption;
    TrcOption.Path = QStringList{"/var/opt/mssql/trace/"};
    l->pagObject->setCurrentWidget(l->tabStats);
    l->dtpFromDate->setDate(QDate::currentDate().addDays(-1));
    l->actExec->trigger();
    EXPECT_GT(l->lstLockStats->topLevelItemCount(), 0);
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("from sys.dm_os_enumerate_filesystem(N'/var/opt/mssql/trace/', N'*.trc')")) << log.toStdString();
    EXPECT_TRUE(log.contains("from ::fn_trace_gettable(N'/var/opt/mssql/trace/trace20261212080000.trc', 1) lock0")) << log.toStdString();
    if (l->lstLockStats->topLevelItemCount() > 0)
        l->lstLockStats->topLevelItem(0)->setSelected(true);
    EXPECT_GT(l->lstLockDetail->topLevelItemCount(), 0);
    Shot(l, "lockstats");
    TrcOption = savedTrace;
    ExpectClean();
}

TEST_F(DemoAdminE2E, StatisticsDialogRunsToItsEnd)
{
    // The tables of SalesDemo in the connection window's list, two of them selected.
    QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo");
    ASSERT_TRUE(sales);
    conn->lstTree->setCurrentItem(ChildNamed(sales, "TABLE"));
    ASSERT_GE(conn->lstObject->topLevelItemCount(), 2) << Trouble();
    conn->lstObject->clearSelection();
    for (const QString name : {"Customers", "Orders"})
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            if (conn->lstObject->topLevelItem(i)->text(0) == name)
                conn->lstObject->topLevelItem(i)->setSelected(true);
    // The dialog as the user meets it: 開始, then キャンセル once the run it started is over. The
    // clicks are counted by the buttons' own signals; the next click waits for the state the run
    // leaves (its handler returned), however many turns of the watcher the run takes.
    QPointer<TfrmAnalyze> dialog;
    int runsEnded = 0;
    int cancels = 0;
    bool startQueued = false;
    bool cancelQueued = false;
    QStringList clipped;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TfrmAnalyze*>(QApplication::activeModalWidget());
        if (!d)
            return;
        if (dialog != d) {
            dialog = d;
            saveGrab(d, QStringLiteral("admin_statistics_dialog"));
            clipped = ClippedControls(d);
            // Connected after the dialog's own slot: runs once the run of the click has ended.
            QObject::connect(d->btnOk, &QPushButton::clicked, [&runsEnded] { ++runsEnded; });
            QObject::connect(d->btnCancel, &QPushButton::clicked, [&cancels] { ++cancels; });
        }
        // The click is queued: the run it starts must not hold this timer's slot.
        QPushButton* next = nullptr;
        if (!startQueued) {
            startQueued = true;
            next = d->btnOk;
        } else if (runsEnded > 0 && !cancelQueued) {
            cancelQueued = true;
            next = d->btnCancel;
        }
        if (next)
            QMetaObject::invokeMethod(next, [next] { clickWidget(next); }, Qt::QueuedConnection);
    });
    conn->actions()->action("actAnalyze")->trigger();
    EXPECT_EQ(runsEnded, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(dialog) << "the dialog outlived its modal loop";
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(", ").toStdString();
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("統計情報の収集が完了しました。")})) << Trouble();
    EXPECT_TRUE(errors.isEmpty() && Unmatched().isEmpty()) << Trouble();
    const QString log = server.logText();
    // One statement a table: the run went once.
    EXPECT_EQ(log.count("USE [SalesDemo] UPDATE STATISTICS [dbo].[Customers]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("USE [SalesDemo] UPDATE STATISTICS [dbo].[Orders]"), 1) << log.toStdString();
}
