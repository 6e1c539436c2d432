// A shared schedule renamed on the source page of its window, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, the demo's schedule "毎晩 2 時" (id 9) opened in the main
// window, the name in its sp_add_schedule replaced, 作成 clicked and the real boxes answered by an
// event; what the server received read in its statement log. The fixture answers the lookups of
// the new name as msdb would before and after each add, and finds schedule 9 no more once its
// delete was received.
#include "admin/jobs/jobs_schedule_window.h"
#include "connection/ddl_preview.h"
#include "controls/inputs/inputs.h"
#include "services/textfiles.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kOld = QString::fromUtf8("毎晩 2 時");
const QString kOldLiteral = "N'" + kOld + "'";
const QString kNew = QString::fromUtf8("週次 '2' ]%1");
const QString kNewLiteral = QString::fromUtf8("N'週次 ''2'' ]%1'");
// A name schedule 5 already bears: shared schedules' names need not be unique.
const QString kTwin = QString::fromUtf8("毎週 月曜");
const QString kIdLookup = QStringLiteral("select schedule_id from msdb.dbo.sysschedules where name = ");

struct ScheduleRenamedE2E : HistoryRecreateE2E {
    ScheduleRenamedE2E() : HistoryRecreateE2E(QStringLiteral("e2e/fixtures/schedule_renamed")) {}
    // The demo's shared schedule opened in the main window, on its source page.
    Tfrmjobschedule* OpenOnItsSourcePage()
    {
        auto* w = OpenInMain<Tfrmjobschedule>(ObjType::Schedule, "", "9", kOld);
        if (!w)
            return nullptr;
        ShowSourcePage(w);
        return w->pagObject->currentWidget() == w->tabSource ? w : nullptr;
    }
    // The reads of the schedule after the run: the statements from the last add on.
    static QString ReadsAfterTheAdd(const QString& log)
    {
        return log.mid(log.lastIndexOf(QStringLiteral("sp_add_schedule")));
    }
};

} // namespace

// 作成 of the renamed script deletes schedule 9 and adds the new name attached to its job; the
// window then finds the new schedule's id by the new name and reads it, never schedule 9 again:
// its name panel, caption and id name the schedule as it is now, the source history's "after"
// file bears the new name, and the next 作成 deletes the new id and adds the new name again.
TEST_F(ScheduleRenamedE2E, TheWindowReadsTheScheduleUnderItsNewNameAfterTheRun)
{
    Tfrmjobschedule* w = OpenOnItsSourcePage();
    ASSERT_TRUE(w) << Problems();
    SourceHistoryFiles(history, true); // nothing of the opening
    ReplaceInSource(w, "@schedule_name = " + kOldLiteral, "@schedule_name = " + kNewLiteral);
    QString log = Apply(w);
    ExpectInOrder(log,
                  {"sp_delete_schedule 9, NULL, 1", "sp_add_schedule @schedule_name = " + kNewLiteral,
                   QString::fromUtf8("sp_attach_schedule NULL, N'SalesDemo 完全バックアップ', @NewId"),
                   kIdLookup},
                  {"sp_add_schedule @schedule_name = " + kOldLiteral}, "first compile");
    // The name is looked up twice, the schedules that bear it before the run and after it.
    EXPECT_EQ(log.count(kIdLookup), 2) << log.toStdString();
    const QString reads = ReadsAfterTheAdd(log);
    EXPECT_TRUE(reads.contains("'11'")) << reads.toStdString();
    EXPECT_FALSE(reads.contains("'9'")) << reads.toStdString();
    EXPECT_EQ(w->txtID->text(), "11");
    EXPECT_EQ(w->txtName->text(), kNew);
    EXPECT_TRUE(w->windowTitle().startsWith("SCHEDULE - " + kNew + "(ID:11) @ ")) << w->windowTitle().toStdString();
    EXPECT_EQ(w->grdJob->Cells(1, 1), QString::fromUtf8("SalesDemo 完全バックアップ"));
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains("@schedule_name = " + kNewLiteral))
        << w->fraMemo->txtSQL->Lines().GetTextStr().toStdString();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    saveGrab(&main, "schedule_renamed_main");
    // The source history: before, the schedule under its former name; after, under its new one.
    // (A schedule's id is no folder of the history.)
    const SourceHistoryPair saved = TakeSourceHistoryPair(history);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.beforePath, "SCHEDULE/" + SafeFileName(kOld) + ".sql");
    EXPECT_EQ(saved.afterPath, "SCHEDULE/" + SafeFileName(kNew) + ".sql");
    EXPECT_TRUE(saved.before.contains("@schedule_name = " + kOldLiteral)) << saved.before.toStdString();
    EXPECT_TRUE(saved.after.contains("@schedule_name = " + kNewLiteral)) << saved.after.toStdString();

    // The second 作成 deletes the schedule by its new id and adds the new name once more.
    ReplaceInSource(w, "@freq_interval          = 1", "@freq_interval          = 2");
    log = Apply(w);
    ExpectInOrder(log, {"sp_delete_schedule 11, NULL, 1", "sp_add_schedule @schedule_name = " + kNewLiteral, kIdLookup},
                  {"sp_delete_schedule 9,", kOldLiteral}, "second compile");
    EXPECT_EQ(log.count("sp_delete_schedule"), 1) << log.toStdString();
    EXPECT_EQ(log.count("sp_add_schedule"), 1) << log.toStdString();
    EXPECT_EQ(w->txtID->text(), "12");
    EXPECT_EQ(w->txtName->text(), kNew);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The new name typed over the old one with real keys is one schedule 5 already bears: the window
// follows the schedule its own run added (id 11), not the namesake that was there before.
TEST_F(ScheduleRenamedE2E, ANameAnotherScheduleBearsFollowsTheOneTheRunAdded)
{
    Tfrmjobschedule* w = OpenOnItsSourcePage();
    ASSERT_TRUE(w) << Problems();
    const QString marker = "@schedule_name = " + kOldLiteral;
    const QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
    const qsizetype row = lines.indexOf(QRegularExpression(".*" + QRegularExpression::escape(marker) + ".*"));
    ASSERT_GE(row, 0) << lines.join("\n").toStdString();
    const qsizetype end = lines.at(row).indexOf(marker) + marker.size() - 1; // the closing quote
    EditScriptLine(w, marker, int(lines.at(row).size() - end), int(kOld.size()), kTwin);
    ASSERT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains("@schedule_name = N'" + kTwin + "'"))
        << w->fraMemo->txtSQL->Lines().GetTextStr().toStdString();
    ASSERT_TRUE(w->Modified());
    const QString log = Apply(w);
    ExpectInOrder(log, {"sp_delete_schedule 9, NULL, 1", "sp_add_schedule @schedule_name = N'" + kTwin + "'", kIdLookup},
                  {}, "compile");
    EXPECT_EQ(w->txtID->text(), "11");
    EXPECT_EQ(w->txtName->text(), kTwin);
    EXPECT_TRUE(w->windowTitle().startsWith("SCHEDULE - " + kTwin + "(ID:11) @ ")) << w->windowTitle().toStdString();
    EXPECT_FALSE(ReadsAfterTheAdd(log).contains("'5'")) << log.toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// With the preview on, 作成 of the renamed schedule shows the delete of id 9 and the add of the new
// name; Esc leaves the preview and the server receives nothing, the window keeps its name, id and
// edit; 作成 after it sends the run once.
TEST_F(ScheduleRenamedE2E, EscInThePreviewOfTheRenameSendsNothing)
{
    Tfrmjobschedule* w = OpenOnItsSourcePage();
    ASSERT_TRUE(w) << Problems();
    ReplaceInSource(w, "@schedule_name = " + kOldLiteral, "@schedule_name = " + kNewLiteral);
    ExpectEscInPreviewSendsNothing(w, {"sp_delete_schedule 9, NULL, 1", "sp_add_schedule @schedule_name = " + kNewLiteral},
                                   {"sp_delete_schedule", "sp_add_schedule", "sysschedules", "begin transaction", "commit"}, kOld);
    EXPECT_EQ(w->txtID->text(), "9");

    const QString log = Apply(w);
    EXPECT_EQ(log.count("sp_delete_schedule 9, NULL, 1"), 1) << log.toStdString();
    EXPECT_EQ(log.count("sp_add_schedule"), 1) << log.toStdString();
    EXPECT_EQ(w->txtID->text(), "11");
    EXPECT_EQ(w->txtName->text(), kNew);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
}
