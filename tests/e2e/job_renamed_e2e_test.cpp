// A SQL Server Agent job renamed on the source page of its window, end to end: logged on to the
// TDS test server through the FreeTDS ODBC driver, the demo's job "統計情報の更新" opened in the main
// window, the job's name in the script's calls replaced, 作成 clicked and the real boxes answered
// by an event; what the server received read in its statement log. The fixture answers the reads
// of the new name as those of the old one once its sp_add_job has run, and finds the old name no
// more once its sp_delete_job has run.
#include "admin/jobs/jobs_job_window.h"
#include "connection/ddl_preview.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/textfiles.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <QMessageBox>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kJobOld = QString::fromUtf8("統計情報の更新");
const QString kJobNew = QString::fromUtf8("統計 'v2' ]%1");
const QString kJobOldLiteral = "N'" + kJobOld + "'";
const QString kJobNewLiteral = QString::fromUtf8("N'統計 ''v2'' ]%1'");

struct JobRenamedE2E : HistoryRecreateE2E {
    JobRenamedE2E()
        : HistoryRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/job_renamed"), QStringLiteral("e2e/fixtures/job_apply")})
    {
    }
    // The demo's job opened in the main window, on its source page, every call's job name replaced
    // by the new one.
    TfrmJob* OpenRenamed()
    {
        auto* w = OpenInMain<TfrmJob>(ObjType::Job, "", "", kJobOld);
        if (!w)
            return nullptr;
        ShowSourcePage(w);
        if (w->pagObject->currentWidget() != w->tabSource)
            return nullptr;
        ReplaceInSource(w, kJobOldLiteral, kJobNewLiteral);
        return w;
    }
};

} // namespace

// 作成 of the renamed script deletes the job under its former name and adds it under the new one;
// the window then names the job as it is now and reads it under that name, its source history's
// "after" file bears the new name, and the next 作成 deletes and adds the new name.
TEST_F(JobRenamedE2E, TheWindowReadsTheJobUnderItsNewNameAfterTheRun)
{
    TfrmJob* w = OpenRenamed();
    ASSERT_TRUE(w) << Problems();
    SourceHistoryFiles(history, true); // nothing of the opening
    QString log = Apply(w);
    ExpectInOrder(log,
                  {"sp_delete_job @job_name = " + kJobOldLiteral, "sp_add_job " + kJobNewLiteral,
                   "sp_add_jobstep @job_name = " + kJobNewLiteral, "sp_add_jobserver NULL, " + kJobNewLiteral},
                  {"sp_add_job " + kJobOldLiteral}, "first compile");
    const qsizetype added = log.indexOf("sp_add_jobserver");
    ASSERT_GE(added, 0) << log.toStdString();
    // After the run the window reads the job under its new name, never under the former one.
    const QString reads = log.mid(added);
    EXPECT_TRUE(reads.contains(kJobNewLiteral)) << reads.toStdString();
    EXPECT_FALSE(reads.contains(kJobOldLiteral)) << reads.toStdString();
    EXPECT_EQ(w->txtName->text(), kJobNew);
    EXPECT_TRUE(w->windowTitle().contains("." + kJobNew + " @ ")) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->windowTitle().contains(kJobOld)) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains("sp_add_job " + kJobNewLiteral))
        << w->fraMemo->txtSQL->Lines().GetTextStr().toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("定義情報を読み込めませんでした。"))) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    saveGrab(&main, "job_renamed_main");
    // The source history: before, the job under its former name; after, under its new one.
    const SourceHistoryPair saved = TakeSourceHistoryPair(history);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.beforePath, "JOB/" + SafeFileName(kJobOld) + ".sql");
    EXPECT_EQ(saved.afterPath, "JOB/" + SafeFileName(kJobNew) + ".sql");
    EXPECT_TRUE(saved.after.contains("sp_add_job " + kJobNewLiteral)) << saved.after.toStdString();

    // The second 作成 addresses the job by its new name.
    ReplaceInSource(w, "EXEC sp_updatestats", "EXEC sp_updatestats @resample = 'resample'");
    log = Apply(w);
    ExpectInOrder(log, {"sp_delete_job @job_name = " + kJobNewLiteral, "sp_add_job " + kJobNewLiteral},
                  {kJobOldLiteral}, "second compile");
    EXPECT_EQ(w->txtName->text(), kJobNew);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// With the preview on, 作成 of the renamed job shows the delete of the old name and the add of the
// new; Esc leaves the preview and the server receives nothing, the window keeps its name and edit.
TEST_F(JobRenamedE2E, EscInThePreviewOfTheRenameSendsNothing)
{
    TfrmJob* w = OpenRenamed();
    ASSERT_TRUE(w) << Problems();
    ExpectEscInPreviewSendsNothing(w, {"sp_delete_job @job_name = " + kJobOldLiteral, "sp_add_job " + kJobNewLiteral},
                                   {"sp_delete_job", "sp_add_job", "begin transaction", "commit", "rollback"}, kJobOld);
}
