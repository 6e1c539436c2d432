// The job list end to end: logged on to the TDS test server through the FreeTDS ODBC driver,
// the window lists msdb's jobs and shared schedules as SQL Server gives them (creation times as
// datetime, job ids as uniqueidentifier, the last run as int date and time), and disables a job
// through msdb's procedure. The server answers from the demo fixtures only (which keep no state:
// the list read again shows the job as it was), and records anything they leave unanswered.
#include "admin/jobs/jobs_list_window.h"
#include "connection/object_script.h"
#include "controls/lists/qv_listview.h"
#include "define_window_e2e_helper.h"
#include "services/options.h"
#include "tree_item_helper.h"
#include "support/list_rows.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct JobsE2E : ToolWindowE2E<TfrmJobList> {
    JobsE2E() : ToolWindowE2E(QStringList()) {}
};

// A script file written in UTF-8, its byte order mark left out.
QString ReadUtf8File(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(cannot read ") + path + QLatin1Char(')');
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}


} // namespace

TEST_F(JobsE2E, ListsJobsAndSchedulesAndDisablesAJob)
{
    main.action("actAdminJob")->trigger();
    auto* w = Child<TfrmJobList>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    ASSERT_TRUE(errors.isEmpty() && boxes.isEmpty()) << errors.join("\n").toStdString() << boxes.join("\n").toStdString()
                                                     << Unmatched().toStdString();
    const QString backup = QString::fromUtf8("SalesDemo 完全バックアップ");
    EXPECT_EQ(ListRows(w->lstJob),
              QStringList({backup + QString::fromUtf8("|sa|データベースのメンテナンス|有効|2026/11/02 09:20:11|2026/12/01 02:00:03|"
                                                      "毎晩 2 時に SalesDemo を完全バックアップします。"),
                           QString::fromUtf8("統計情報の更新|sa|[未カテゴリ化 (ローカル)]|無効|2026/11/05 17:42:08||")}));
    EXPECT_EQ(ListRows(w->lstSchedule), QStringList({QString::fromUtf8("毎晩 2 時|9|2026/11/02 09:20:11|有効|1")}));
    saveGrab(w, QStringLiteral("jobs_list_created"));

    const QString list = QString::fromUtf8("select job.name, SUSER_SNAME(job.owner_sid)");
    const qsizetype readings = server.logText().count(list);
    w->lstJob->clearSelection();
    w->lstJob->topLevelItem(0)->setSelected(true);
    w->UpdateActions();
    w->actDisabled->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("ジョブを無効にしますか？")}));
    // Known by its id (read as uniqueidentifier), and listed again afterwards.
    EXPECT_TRUE(server.logText().contains("EXEC msdb.dbo.sp_update_job @job_id = '7A1C3E52-90B4-4F6A-8C1D-2E5B9F0A3D44', @enabled = 0"));
    EXPECT_EQ(server.logText().count(list), readings + 1);
    EXPECT_EQ(w->lstJob->topLevelItemCount(), 2);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// スクリプト出力 of the shared schedule selected in the list, a file of its own: it holds the
// delete of its id and the add of its name with the job it is attached to, as the schedule window
// scripts it.
TEST_F(JobsE2E, TheScriptOfASharedScheduleHoldsTheSchedule)
{
    main.action("actAdminJob")->trigger();
    auto* w = Child<TfrmJobList>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    QTemporaryDir dir;
    const auto savedOptions = TfrmJobList::ui().scriptOptions;
    TfrmJobList::ui().scriptOptions = [&dir](TfrmObject*, QString& path) {
        path = dir.path();
        return true;
    };
    const TScriptOption savedScript = ScriptOption;
    const int savedEncoding = qvOption.Encoding;
    qvOption.Encoding = 2; // UTF-8
    ScriptOption.OneScript = false;
    ScriptOption.Dir = false;
    ScriptOption.Drop = true;
    const QString backup = QString::fromUtf8("SalesDemo 完全バックアップ");
    w->pagJobList->setCurrentWidget(w->tabSchedule);
    SelectOnly(w->lstSchedule, QString::fromUtf8("毎晩 2 時"));
    w->UpdateActions();
    boxes.clear();
    w->actScript->trigger();
    TfrmJobList::ui().scriptOptions = savedOptions;
    ScriptOption = savedScript;
    qvOption.Encoding = savedEncoding;
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_FALSE(boxes.join("\n").contains(QString::fromUtf8("できませんでした"))) << boxes.join("\n").toStdString();
    const QString scheduleFile = QString::fromUtf8("毎晩 2 時(ID_9).SQL");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{scheduleFile});
    const QString schedule = ReadUtf8File(dir.filePath(scheduleFile));
    EXPECT_TRUE(schedule.contains("EXEC msdb.dbo.sp_delete_schedule 9, NULL, 1")) << schedule.toStdString();
    EXPECT_TRUE(schedule.contains(QString::fromUtf8("EXEC msdb.dbo.sp_add_schedule @schedule_name = N'毎晩 2 時'")))
        << schedule.toStdString();
    EXPECT_TRUE(schedule.contains("sp_attach_schedule NULL, N'" + backup + "', @NewId")) << schedule.toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
