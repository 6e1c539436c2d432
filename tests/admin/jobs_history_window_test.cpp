// The job history window opened from the job list's History command on the scripted session:
// the job combo, the running jobs first, the step history, the statements and their filters,
// and the rights message.
#include "jobs_window_helper.h"

#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"

#include "controls/export/export_dialogs.h"
#include "controls/export/grid_output.h"
#include "platform/xlsx/xlsx.h"
#include "support/sent_statement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

struct JobHistory : JobsWindowTest {
    const QString running0 = "exec msdb.dbo.sp_help_job @execution_status = 0";
    std::vector<ColumnDesc> HistCols() const
    {
        return {column("name", "sysname"), column("server", "sysname"), column("", "nvarchar(30)"),
                column("run_duration", "int"), column("step_id", "int"), column("step_name", "sysname"),
                column("message", "nvarchar(4000)"), column("sql_severity", "int"), column("retries_attempted", "int"),
                column("", "nvarchar(30)"), column("run_status", "int")};
    }
    // The history as the server filters it: rows of `job` (empty: all), steps only when `steps`.
    void Hist(const QString& stid, const QString& job, const std::vector<QVariantList>& rows)
    {
        FixtureRule& r = session->fixture().exact(AsSent(jobs::JobHistoryStatement(2)));
        r.params = QVariantList{stid, job};
        r.returns(HistCols(), rows);
    }
    void Running(const QString& sql, const std::vector<QVariantList>& rows)
    {
        session->fixture().exact(sql).returns(
            {column("job_id", "nvarchar(64)"), column("originating_server", "sysname"), column("name", "sysname")},
            rows);
    }
    TfrmJobHistory* OpenHistory(const QStringList& selected)
    {
        Jobs({{"nightly", 1, 0, 0}, {"weekly", 1, 0, 0}});
        session->fixture().exact("select name from msdb.dbo.sysjobs order by name")
            .returns({column("name", "sysname")}, {{"nightly"}, {"weekly"}});
        TfrmJobList* list = OpenList();
        if (!list)
            return nullptr;
        Select(list->lstJob, selected);
        list->actShowHist->trigger();
        const QList<TfrmJobHistory*> open = Windows<TfrmJobHistory>();
        return open.isEmpty() ? nullptr : open.last();
    }
    static QStringList Grid(TfrmJobHistory* w)
    {
        QStringList out;
        for (const QStringList& row : w->GridRows(false))
            out << row.join("|");
        return out;
    }
};

const QVariantList Outcome{"nightly", "SRV", "2024-01-04 01:00:00", 130, 0, "(ジョブ結果)", "ok", 0, 0,
                           "2024-01-05 10:00:00", 1};
const QVariantList Step1{"nightly", "SRV", "2024-01-04 01:00:00", 100, 1, "copy", "copied", 0, 0,
                         "2024-01-05 10:00:00", 1};
const QVariantList Running2{"nightly", "SRV", "2024-01-05 09:59:00", 40, 2, "load", "loading", 0, 0,
                            "2024-01-05 10:00:00", 1};

} // namespace

TEST_F(JobHistory, OneJobRunningFirstThenItsOutcomes)
{
    const QString running = running0 + ", @job_aspect = 'JOB', @job_name = N'nightly'";
    Running(running, {{"ID-nightly", "SRV", "nightly"}});
    Hist("0", "nightly", {Outcome});
    const qsizetype mark = Mark();
    TfrmJobHistory* w = OpenHistory({"nightly"});
    ASSERT_TRUE(w);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(w->windowTitle(), "ジョブ実行履歴 - sa @ srv.Sales");
    EXPECT_EQ(w->cmbJob->count(), 3);
    EXPECT_EQ(w->cmbJob->currentText(), "nightly");
    EXPECT_FALSE(w->chkStepHist->isChecked());
    const QStringList sent = From(mark);
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent.mid(sent.size() - 2), (QStringList{running, AsSent(jobs::JobHistoryStatement(2))}));
    EXPECT_EQ(Grid(w), (QStringList{"nightly|SRV|||実行中||||",
                                    "nightly|SRV|0|(ジョブ結果)|ok|0|2024-01-04 01:00:00|00:01:30|0"}));
    EXPECT_TRUE(w->RowIsExecuting(1));
    EXPECT_EQ(w->RowImage(1), 127);
    EXPECT_FALSE(w->RowIsExecuting(2));
    EXPECT_EQ(w->RowImage(2), 128);
    EXPECT_EQ(w->GridRows(true).first(), jobs::JobHistoryHeadings());
    SavePng(w, "jobs_history_window");
}

TEST_F(JobHistory, StepHistoryShowsARunningRunAndTheStepsUnderTheirRun)
{
    Running(running0, {});
    Hist("0", "%", {});
    TfrmJobHistory* w = OpenHistory({});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->cmbJob->currentText(), "(すべて)");
    EXPECT_EQ(Grid(w), QStringList{"||||実行履歴が存在しません。||||"});

    // Ticking the box reads every step row (no running-jobs call) and puts the steps under their run.
    Hist("%", "%", {Running2, Outcome, Step1});
    const qsizetype mark = Mark();
    w->chkStepHist->click();
    EXPECT_EQ(From(mark), QStringList{AsSent(jobs::JobHistoryStatement(2))});
    EXPECT_EQ(Grid(w), (QStringList{"nightly|SRV|||実行中||2024-01-05 10:00:00||",
                                    "||2|load|loading|0|2024-01-05 09:59:00|00:00:40|0",
                                    "nightly|SRV|0|(ジョブ結果)|ok|0|2024-01-04 01:00:00|00:01:30|0",
                                    "||1|copy|copied|0|2024-01-04 01:00:00|00:01:00|0"}));
    EXPECT_TRUE(w->RowIsExecuting(2));
    EXPECT_FALSE(w->RowIsExecuting(4));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

TEST_F(JobHistory, AFailingHistoryKeepsWhatWasReadAndSaysWhy)
{
    Running(running0, {{"ID-weekly", "SRV", "weekly"}});
    session->fixture().exact(AsSent(jobs::JobHistoryStatement(2)))
        .fails("The SELECT permission was denied on the object 'sysjobhistory'.", "42000", 229);
    TfrmJobHistory* w = OpenHistory({});
    ASSERT_TRUE(w);
    EXPECT_EQ(boxes, QStringList{QString::number(MB_OK | MB_ICONWARNING) +
                                 ":権限が不足している為、情報を表示する事が出来ません。"});
    EXPECT_EQ(Grid(w), QStringList{"weekly|SRV|||実行中||||"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(JobHistory, GridGoesToAWorkbookAndToTheClipboard)
{
    Running(running0, {});
    Hist("0", "%", {Outcome});
    TfrmJobHistory* w = OpenHistory({});
    ASSERT_TRUE(w);
    QTemporaryDir dir;
    qvOption.ExcelDir = dir.path() + "/";
    qvOption.ExcelExt = ".xlsx";
    qvOption.PasteDialog = false;
    qvOption.PasteColumn = 0;
    QString proposed;
    auto savedDialog = exporting::GridOutputHooks::message();
    auto savedFile = ExportDialogHooks::fileDialog();
    exporting::GridOutputHooks::message() = [this](const QString& text, int flags, bool*) {
        boxes << QString::number(flags) + ":" + text;
        return IDYES;
    };
    ExportDialogHooks::fileDialog() = [&](const QString&, const QString& p, const QString&) {
        proposed = p;
        return dir.filePath("hist.xlsx");
    };
    w->actExcel->trigger();
    w->actCopy->trigger();
    exporting::GridOutputHooks::message() = savedDialog;
    ExportDialogHooks::fileDialog() = savedFile;

    EXPECT_TRUE(proposed.contains("JOBHISTORY") && proposed.endsWith(".xlsx")) << proposed.toStdString();
    const auto sheets = xlsx::ReadWorkbook(dir.filePath("hist.xlsx"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].value(1, 1), "ジョブ名");
    EXPECT_EQ(sheets[0].value(2, 8), "00:01:30");
    EXPECT_EQ(sheets[0].columnWidths.at(5), 100);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "nightly\tSRV\t0\t(ジョブ結果)\tok\t0\t2024-01-04 01:00:00\t00:01:30\t0\r\n");
    EXPECT_EQ(boxes, (QStringList{QString::number(MB_ICONINFORMATION) + ":ファイルに出力しました。",
                                  QString::number(MB_ICONINFORMATION) + ":クリップボードに出力しました。"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}
