// The shared schedule window on the scripted session, opened through the connection window for
// object type 117: decoding of the stored schedule into the controls, the exact msdb calls of
// a new and of a changed schedule, the delete, the script routine and the enabled states.
#include "admin/jobs/jobs_schedule_window.h"

#include "admin/jobs/jobs_shared_schedule_text.h"
#include "services/message_box.h"
#include "controls/grid/string_grid.h"
#include "platform/exceptions.h"
#include "platform/textcodec.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "tables/define_script.h"
#include "tables/define_session_helper.h"
#include "sql/memo_frame.h"
#include "editor/sqlmemo/qvmemo.h"
#include "support/sent_statement.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

// Drives the schedule window end to end: a test scripts the server's answers, opens the window,
// works its controls and compares the statements sent since a mark. Jobs and Schedule register the
// two reads that fill the window, each bound to a schedule id. A successful save reads the
// schedule again, so the answers for that reload have to be registered before the compile action
// is triggered. Message boxes and errors are collected and checked separately from the statements.
struct ScheduleWindow : DefineSession {
    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
    }
    // The jobs of the server and which of them use schedule `id`.
    void Jobs(const QString& id, const QList<QStringList>& rows)
    {
        FixtureRule& r = session->fixture().exact(AsSent(jobs::ScheduleJobsQuery()));
        // Binds the answer to this id. A new schedule asks with an empty one, so its job list is
        // scripted under "".
        r.params = QVariantList{id};
        std::vector<QVariantList> data;
        for (const QStringList& row : rows)
            data.push_back(QVariantList{row[0], row[1]});
        r.returns({column("name", "sysname"), column("attached", "varchar(1)")}, data);
    }
    // Schedule `id`: weekly on Monday and Friday every 2 weeks, every 3 hours 08:00-18:00.
    void Schedule(const QString& id, const QString& name)
    {
        FixtureRule& r = session->fixture().exact(AsSent(jobs::ScheduleReadQuery(15)));
        r.params = QVariantList{id};
        std::vector<ColumnDesc> cols;
        // The columns must stay in the order of the values in the row below, which are matched to
        // them by position.
        for (const char* c : {"schedule_name", "enabled", "freq_type", "freq_interval", "freq_subday_type",
                              "freq_subday_interval", "freq_relative_interval", "freq_recurrence_factor",
                              "active_start_date", "active_end_date", "active_start_time", "active_end_time"})
            cols.push_back(column(c, QString(c) == "schedule_name" ? "sysname" : "int"));
        // Type 8 with mask 34 (2 + 32) is weekly on Monday and Friday, and the 2 is the recurrence
        // factor in weeks. Subday type 8 with 3 means every 3 hours, and 80000 is 08:00:00 without
        // its leading zero.
        r.returns(cols, {{name, 1, 8, 34, 8, 3, 0, 2, 20240131, 99991231, 80000, 180000}});
    }
    // Gives null when no window was opened or it is of another type, so callers assert the result
    // before using it.
    Tfrmjobschedule* OpenSchedule(const QString& id, const QString& name)
    {
        return qobject_cast<Tfrmjobschedule*>(Open(ObjType::Schedule, "", id, name));
    }
    void saveGrab(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR", testHome());
        // The directory has to exist before the save, because writing the picture does not create
        // it.
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + "/" + name + ".png"));
    }
};

} // namespace

TEST_F(ScheduleWindow, ExistingScheduleIsDecodedAndItsChangesSentAsMsdbCalls)
{
    Jobs("12", {{"load", "1"}, {"backup", "0"}, {"purge", "0"}});
    Schedule("12", "weekly'run");
    Tfrmjobschedule* w = OpenSchedule("12", "weekly'run");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "SCHEDULE - weekly'run(ID:12) @ srv.master");
    EXPECT_EQ(w->cmbType->currentText(), "週ごと");
    // For a weekly schedule the interval box shows the recurrence factor 2, not the msdb interval,
    // which holds the day mask.
    EXPECT_EQ(w->spnInterval->value(), 2);
    EXPECT_FALSE(w->chkDays[0]->isChecked());
    // The index of a day box is its bit number in the mask: 34 sets bits 1 and 5, Monday and
    // Friday.
    EXPECT_TRUE(w->chkDays[1]->isChecked());
    EXPECT_TRUE(w->chkDays[5]->isChecked());
    EXPECT_EQ(w->cmbSubdayType->currentText(), "時間指定");
    EXPECT_EQ(w->spnSubdayInterval->value(), 3);
    EXPECT_EQ(w->dtpStartDay->date(), QDate(2024, 1, 31));
    EXPECT_EQ(w->dtpStartTime->time(), QTime(8, 0));
    EXPECT_EQ(w->dtpEndTime->time(), QTime(18, 0));
    EXPECT_TRUE(w->pnlName->isEnabled()); // a rename is allowed
    EXPECT_FALSE(w->txtID->isEnabled());
    EXPECT_FALSE(w->Modified());
    // The same schedule opens once.
    EXPECT_EQ(Open(ObjType::Schedule, "", "12", "weekly'run"), nullptr);

    w->txtName->setText("weekly2");
    // Grid rows count from 1 in the order the jobs were scripted: load, backup, purge. Purge is
    // left alone and must therefore produce no statement.
    w->grdJob->SetEditText(0, 1, "");  // load leaves
    w->grdJob->SetEditText(0, 2, "1"); // backup joins
    EXPECT_TRUE(w->Modified());
    // Accepts whatever msdb call is sent, so that a wrong one shows up in the exact comparisons
    // below.
    session->fixture().pattern("EXEC msdb\\.dbo\\..*").affects(0);
    // The reload after the save reads the jobs and the schedule again, now with backup attached
    // and under the new name.
    Jobs("12", {{"load", "0"}, {"backup", "1"}, {"purge", "0"}});
    Schedule("12", "weekly2");
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const QStringList sent = StatementsFrom(mark);
    ASSERT_GE(sent.size(), 3);
    // The update and the detach travel together in one statement and the attach follows as the
    // next. The name is passed as @new_name while the id selects the schedule. The end date and
    // time are present because the schedule repeats within the day.
    EXPECT_EQ(sent[0], "EXEC msdb.dbo.sp_update_schedule @schedule_id = 12, @new_name = N'weekly2', @enabled = 1, "
                       "@freq_type = 8,\n"
                       "    @freq_interval          = 34,\n"
                       "    @freq_recurrence_factor = 2,\n"
                       "    @freq_subday_type       = 8,\n"
                       "    @freq_subday_interval   = 3,\n"
                       "    @active_start_date      = 20240131,\n"
                       "    @active_start_time      = 080000,\n"
                       "    @active_end_date        = 99991231,\n"
                       "    @active_end_time        = 180000\n"
                       "EXEC msdb.dbo.sp_detach_schedule NULL, N'load', 12, NULL, 0");
    EXPECT_EQ(sent[1], "EXEC msdb.dbo.sp_attach_schedule NULL, N'backup', 12");
    // Then only the reload; no "use" line anywhere.
    EXPECT_EQ(sent.size(), 4);
    // The procedures are called with their msdb prefix, so the connection can stay in its own
    // database, which the title shows as master.
    for (const QString& s : sent)
        EXPECT_FALSE(s.startsWith("use", Qt::CaseInsensitive)) << s.toStdString();
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(w->windowTitle(), "SCHEDULE - weekly2(ID:12) @ srv.master");
}

TEST_F(ScheduleWindow, NewScheduleForTwoJobsIsOneBatchAndTakesTheNewId)
{
    Jobs("", {{"load", "0"}, {"backup", "0"}, {"purge", "0"}});
    Tfrmjobschedule* w = OpenSchedule("", "");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "SCHEDULE - 新規");
    // A schedule that is not stored yet has no source to show.
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
    // An empty name is refused before anything is sent.
    qsizetype mark = Mark();
    w->Compile();
    EXPECT_EQ(boxes.value(0), QString::number(MB_OK | MB_ICONWARNING) + ":名前を入力して下さい。");
    // The mark is the position after the last recorded statement; an unchanged one proves that the
    // refusal came before any call.
    EXPECT_EQ(Mark(), mark);
    // Cleared so that the later check for no boxes speaks only of the real save.
    boxes.clear();

    w->txtName->setText("月末");
    w->cmbType->setCurrentText("月ごと(相対指定)");
    // Becomes the relative interval 16, and the day 平日 chosen next becomes @freq_interval 9.
    w->cmbWeek->setCurrentText("最終週");
    w->cmbDay->setCurrentText("平日");
    w->dtpStartDay->setDate(QDate(2024, 1, 31));
    w->dtpStartTime->setTime(QTime(9, 30));
    w->grdJob->SetEditText(0, 1, "1");
    // Row 3 is purge; backup in row 2 stays free, so the batch must hold exactly two attach calls.
    w->grdJob->SetEditText(0, 3, "1");
    session->fixture().pattern("DECLARE @NewId integer.*").affects(0);
    // The id the create batch kept, not the highest one on the server (14: someone else's).
    Answer("select schedule_id from #new_schedule_id", "13");
    session->fixture().exact("drop table #new_schedule_id").affects(0);
    // A decoy: a window that took the highest id would end up showing 14.
    Answer("select max(schedule_id) from msdb.dbo.sysschedules", "14");
    Jobs("13", {{"load", "1"}, {"backup", "0"}, {"purge", "1"}});
    // The scripted row is the fixed weekly one, not the monthly schedule just entered, so after
    // the reload only the id and the name are compared.
    Schedule("13", "月末");
    mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const QStringList sent = StatementsFrom(mark);
    // The create batch, the id read, the drop and the two reads of the reload; this leaves no room
    // for a query of the highest id.
    ASSERT_EQ(sent.size(), 5);
    // @NewId lives only as long as its batch, so the attach calls have to be in the same one. The
    // last line copies the id into a temporary table, which outlives the batch within the session
    // and can be read by the next statement.
    EXPECT_EQ(sent[0], "DECLARE @NewId integer\n"
                       "EXEC msdb.dbo.sp_add_schedule @schedule_name = N'月末', @enabled = 1, @freq_type = 32,\n"
                       "    @freq_interval          = 9,\n"
                       "    @freq_relative_interval = 16,\n"
                       "    @freq_recurrence_factor = 1,\n"
                       "    @freq_subday_type       = 1,\n"
                       "    @freq_subday_interval   = 1,\n"
                       "    @active_start_date      = 20240131,\n"
                       "    @active_start_time      = 093000,\n"
                       "    @schedule_id            = @NewId output\n"
                       "EXEC msdb.dbo.sp_attach_schedule NULL, N'load', @NewId\n"
                       "EXEC msdb.dbo.sp_attach_schedule NULL, N'purge', @NewId\n"
                       "select @NewId as schedule_id into #new_schedule_id");
    EXPECT_EQ(sent[1], "select schedule_id from #new_schedule_id");
    // Without the drop, the next new schedule on this connection would fail, since select into
    // cannot create a table that already exists.
    EXPECT_EQ(sent[2], "drop table #new_schedule_id");
    EXPECT_EQ(w->txtID->text(), "13");
    EXPECT_FALSE(w->IsNew());
    EXPECT_EQ(w->windowTitle(), "SCHEDULE - 月末(ID:13) @ srv.master");
}

TEST_F(ScheduleWindow, EnabledStatesFollowTheUnitAndOneDayStaysTicked)
{
    Jobs("", {{"load", "0"}});
    Tfrmjobschedule* w = OpenSchedule("", "");
    ASSERT_TRUE(w);
    w->resize(760, 520);
    w->cmbType->setCurrentText("日ごと");
    EXPECT_EQ(w->lblExec->text(), "日ごとに実行");
    EXPECT_EQ(w->spnInterval->maximum(), 31);
    EXPECT_TRUE(w->spnInterval->isEnabled());
    EXPECT_FALSE(w->chkDays[1]->isEnabled());
    // The end date stays off while the schedule runs once a day, matching the parameter lines,
    // which carry an end only for repeats within the day. Choosing 分指定 below turns it on.
    EXPECT_FALSE(w->dtpEndDay->isEnabled());
    w->cmbSubdayType->setCurrentText("分指定");
    EXPECT_EQ(w->lblSubdayExec->text(), "分ごとに実行");
    EXPECT_EQ(w->spnSubdayInterval->maximum(), 60);
    EXPECT_TRUE(w->dtpEndDay->isEnabled());
    w->cmbType->setCurrentText("週ごと");
    EXPECT_TRUE(w->chkDays[1]->isEnabled());
    saveGrab(w, "jobs_schedule_weekly");
    // Unticking the only ticked day (Sunday) is refused.
    w->chkDays[0]->click();
    // The window puts the tick back, so the day mask cannot become 0, a value for which no
    // @freq_interval line would be written.
    EXPECT_TRUE(w->chkDays[0]->isChecked());
    w->cmbType->setCurrentText("CPUアイドル時");
    // The element type is spelled out because the controls are of different classes and a plain
    // braced list could not deduce a common one.
    for (QWidget* c : std::initializer_list<QWidget*>{w->dtpStartDay, w->dtpStartTime, w->dtpEndDay, w->dtpEndTime,
                                                      w->spnInterval, w->cmbSubdayType, w->spnSubdayInterval})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    // This unit has no count to repeat by, so there is no caption either.
    EXPECT_TRUE(w->lblExec->text().isEmpty());
}

TEST_F(ScheduleWindow, DeleteAndScriptCallTheScheduleById)
{
    Jobs("12", {{"load", "1"}});
    Schedule("12", "nightly");
    Tfrmjobschedule* w = OpenSchedule("12", "nightly");
    ASSERT_TRUE(w);
    saveGrab(w, "jobs_schedule_existing");

    // Script routines are looked up by object type number; 117 is the one for schedules.
    ASSERT_TRUE(DefinitionScripts().contains(117));
    DefineScriptRequest r;
    r.objectType = ObjType::Schedule;
    // The id travels in the schema field, and the script addresses the schedule by this 12, not by
    // its name.
    r.schema = "12";
    r.name = "nightly";
    QBuffer memory;
    memory.open(QIODevice::WriteOnly);
    ScriptOption.Drop = true;
    // The abort is the expected end of the routine, not a failure: the buffer already holds the
    // script when it is thrown, as the next check shows.
    EXPECT_THROW(DefinitionScripts().value(117)(conn, r, memory), EAbort);
    EXPECT_EQ(TextEncoding::get(TextEncoding::Utf16LE).decode(memory.data()),
              "EXEC msdb.dbo.sp_delete_schedule 12, NULL, 1\r\ngo\r\n");

    session->fixture().exact("EXEC msdb.dbo.sp_delete_schedule 12, NULL, 1").affects(0);
    const qsizetype mark = Mark();
    w->actDelete->trigger();
    // The same call as in the script but without go, which separates batches for client tools and
    // is not a statement the server knows. The 1 forces the delete although the job load still
    // uses the schedule.
    EXPECT_EQ(StatementsFrom(mark), QStringList{"EXEC msdb.dbo.sp_delete_schedule 12, NULL, 1"});
}

// A schedule renamed on its source page: the delete goes by the id, the script adds the new name,
// the new id is looked up by the new name, and the window shows and reads the schedule under its
// new name and id.
TEST_F(ScheduleWindow, RenamedOnTheSourcePageItIsReadUnderItsNewName)
{
    Jobs("12", {{"load", "1"}});
    Schedule("12", "weekly'run");
    Tfrmjobschedule* w = OpenSchedule("12", "weekly'run");
    ASSERT_TRUE(w);
    // With the source page in front, compiling runs the edited script instead of building calls
    // from the controls.
    w->pagObject->setCurrentWidget(w->tabSource);
    ASSERT_TRUE(w->SourcePageActive());
    QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
    // Also guards the replacement below, which would silently change nothing if the script wrote
    // the name differently.
    ASSERT_TRUE(text.contains("@schedule_name = N'weekly''run'")) << text.toStdString();
    // The new name is 週次 '2'], chosen with quotes and a bracket: inside a string literal the
    // quotes are doubled while the bracket stays single.
    w->fraMemo->txtSQL->Lines().SetTextStr(text.replace("@schedule_name = N'weekly''run'", "@schedule_name = N'週次 ''2'']'"));
    w->SetModified(true);
    session->fixture().pattern("EXEC msdb\\.dbo\\..*").affects(0);
    session->fixture().pattern("DECLARE @NewId integer.*").affects(0);
    // No schedule bears the new name before the run; the one it adds (13) after it.
    session->fixture()
        .exact(AsSent(jobs::SharedScheduleIdByNameQuery()))
        .returns({column("schedule_id", "int")}, {})
        .once()
        .params = QVariantList{"週次 '2']"};
    // Takes over when the rule above, good for one use, is spent. The same query then finds 13, so
    // the lookups before and after the run get different answers and the new id stands out from
    // existing namesakes.
    session->fixture()
        .exact(AsSent(jobs::SharedScheduleIdByNameQuery()))
        .returns({column("schedule_id", "int")}, {{13}})
        .params = QVariantList{"週次 '2']"};
    // The reload must ask for id 13; the answers for 12 belong to the schedule that the script
    // deleted.
    Jobs("13", {{"load", "1"}});
    Schedule("13", "週次 '2']");
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const QStringList sent = StatementsFrom(mark);
    ASSERT_GE(sent.size(), 2) << sent.join("\n---\n").toStdString();
    // The lookup has to come first, since after the run an older schedule of the same name could
    // not be told from the added one.
    EXPECT_TRUE(sent[0].contains("where name = ")) << sent[0].toStdString(); // the namesakes before the run
    EXPECT_TRUE(sent[1].contains("sp_delete_schedule 12, NULL, 1")) << sent[1].toStdString();
    // Searches all statements joined, so the test does not depend on which of them carries the add
    // call.
    EXPECT_TRUE(sent.join("\n").contains("@schedule_name = N'週次 ''2'']'")) << sent.join("\n").toStdString();
    EXPECT_EQ(w->txtID->text(), "13");
    // The name field shows the plain name, with the doubled quotes of the script undone.
    EXPECT_EQ(w->txtName->text(), "週次 '2']");
    EXPECT_EQ(w->windowTitle(), "SCHEDULE - 週次 '2'](ID:13) @ srv.master");
    EXPECT_FALSE(w->Modified());
    saveGrab(w, "schedule_renamed");
}
