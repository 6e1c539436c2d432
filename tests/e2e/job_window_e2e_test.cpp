// The job window inside the main window, end to end against the demo's job "統計情報の更新":
// the step command typed in the "…" editor is what the cell keeps after its editor closes and
// what 作成 sends; an edit in the step grid turns 作成 on and 実行 off. Typed cells the
// statements cannot carry (a non-date start date, a choice that is not in its list) are refused
// with a warning naming the cell; the shared schedule window's job names take no typing.
#include "define_window_e2e_helper.h"

#include "admin/jobs/jobs_command_editor.h"
#include "admin/jobs/jobs_grid_text.h"
#include "admin/jobs/jobs_grids.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/jobs/jobs_schedule_window.h"
#include "connection/ddl_exec.h"
#include "controls/grid/string_grid.h"
#include "editor/sqlmemo/qvmemo.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QMouseEvent>
#include <QToolButton>

using namespace qvtest;
using namespace qv;

namespace {

void ClickAt(QWidget* w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void PressKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

struct JobWindowE2E : DefineWindowE2E {
    JobWindowE2E() : DefineWindowE2E({QStringLiteral("e2e/fixtures/job_apply")}) {}
    void TearDown() override
    {
        TfrmSqlMemo::ExecHook = nullptr;
        DefineWindowE2E::TearDown();
    }
    TfrmJob* OpenJob(const QString& name)
    {
        main.resize(1280, 900);
        main.show();
        return OpenInMain<TfrmJob>(ObjType::Job, "", "", name);
    }
    // Puts the grid's cursor on the cell with a click, opens its editor with F2, selects the
    // text and types over it key by key (on a cell with no editor the keys go to the grid).
    static void TypeIntoCell(TqvStringGrid* g, int c, int r, const QString& text)
    {
        g->MoveCurrent(c, r, true, true);
        QCoreApplication::processEvents();
        ClickAt(g->viewport(), g->CellRect(c, r).center());
        const auto editor = [g]() -> QWidget* {
            return g->InplaceEditor() && g->InplaceEditor()->isVisible() ? static_cast<QWidget*>(g->InplaceEditor()) : nullptr;
        };
        if (!editor())
            pressKey(g, Qt::Key_F2);
        if (editor())
            pressKey(editor(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : text)
            pressKey(editor() ? editor() : g, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    }
    // Enter ends the edit and goes on to the next cell; the warning box it brings up (if any) is
    // read and answered with OK.
    QString LeaveCell(TqvStringGrid* g)
    {
        QString shown;
        bool answered = false;
        whenModal([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                shown = box->text();
                saveGrab(box, QStringLiteral("job_window_cell_refused"));
                pressKey(box, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            }
            answered = true;
        });
        QWidget* from = g->InplaceEditor() && g->InplaceEditor()->isVisible() ? static_cast<QWidget*>(g->InplaceEditor()) : g;
        pressKey(from, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        if (!answered)
            DropPendingModalAnswers();
        return shown;
    }
    std::string Trouble() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
};

} // namespace

TEST_F(JobWindowE2E, TheCommandConfirmedInTheEditorIsKeptAndSent)
{
    TfrmJob* w = OpenJob(QStringLiteral("統計情報の更新"));
    ASSERT_TRUE(w) << Trouble();
    TqvStringGrid* g = w->fraGrids->grdStep;
    ASSERT_EQ(g->Cells(jobs::scCommand, 1), "EXEC sp_updatestats");
    EXPECT_FALSE(w->actCompile->isEnabled());
    EXPECT_TRUE(w->actRun->isEnabled());
    QCoreApplication::processEvents();
    ClickAt(g->viewport(), g->CellRect(jobs::scCommand, 1).center());
    if (!g->InplaceEditor() || !g->InplaceEditor()->isVisible())
        PressKey(g, Qt::Key_F2);
    ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->isVisible());
    auto* button = g->InplaceEditor()->findChild<QToolButton*>();
    ASSERT_TRUE(button && button->isVisible());
    const QString command = QStringLiteral("EXEC sp_updatestats @resample = 'resample'");
    TfrmSqlMemo::ExecHook = [&](TfrmSqlMemo* d) {
        d->txtComment->Lines().SetTextStr(command);
        return 1;
    };
    ClickAt(button, button->rect().center());
    // The user goes on to the next cell: the open editor closes over the command cell.
    PressKey(QApplication::focusWidget() ? QApplication::focusWidget() : g, Qt::Key_Tab);
    EXPECT_EQ(g->Cells(jobs::scCommand, 1), command);
    EXPECT_TRUE(w->Modified());
    EXPECT_TRUE(w->actCompile->isEnabled());
    EXPECT_FALSE(w->actRun->isEnabled());

    const qsizetype mark = server.logText().size();
    w->actCompile->trigger();
    TfrmDDLExec::WaitProc();
    const QString sent = server.logText().mid(mark);
    EXPECT_TRUE(sent.contains("@command = N'EXEC sp_updatestats @resample = ''resample'''")
                || sent.contains("N'EXEC sp_updatestats @resample = ''resample'''"))
        << sent.toStdString();
    EXPECT_FALSE(sent.contains("N'EXEC sp_updatestats'")) << sent.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The command editor opened from the step's command cell: what is typed and then left with Esc
// (pressed in the editor, as the keyboard sends it, and on the dialog) is dropped as with
// キャンセル: the cell keeps its command and the window has nothing to apply.
TEST_F(JobWindowE2E, EscInTheCommandEditorKeepsTheCommand)
{
    TfrmJob* w = OpenJob(QStringLiteral("統計情報の更新"));
    ASSERT_TRUE(w) << Trouble();
    TqvStringGrid* g = w->fraGrids->grdStep;
    ASSERT_EQ(g->Cells(jobs::scCommand, 1), "EXEC sp_updatestats");
    for (const bool inEditor : {true, false}) {
        SCOPED_TRACE(inEditor ? "Esc in the editor" : "Esc on the dialog");
        QCoreApplication::processEvents();
        ClickAt(g->viewport(), g->CellRect(jobs::scCommand, 1).center());
        if (!g->InplaceEditor() || !g->InplaceEditor()->isVisible())
            PressKey(g, Qt::Key_F2);
        ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->isVisible());
        auto* button = g->InplaceEditor()->findChild<QToolButton*>();
        ASSERT_TRUE(button && button->isVisible());
        bool shown = false, stayed = false;
        whenModal([&](QWidget* d) {
            auto* editor = qobject_cast<TfrmSqlMemo*>(d);
            if (!editor) {
                d->close();
                return;
            }
            shown = true;
            editor->txtComment->setFocus();
            for (const QChar ch : QStringLiteral(" WITH RESAMPLE"))
                pressKey(editor->txtComment, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            EXPECT_TRUE(editor->EditorText().endsWith(" WITH RESAMPLE")) << editor->EditorText().toStdString();
            if (inEditor)
                pressKey(editor->txtComment, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
            else
                pressKey(editor->btnOk, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
            stayed = editor->isVisible();
            if (stayed)
                ClickAt(editor->btnCancel, editor->btnCancel->rect().center());
        });
        ClickAt(button, button->rect().center());
        EXPECT_TRUE(shown);
        EXPECT_FALSE(stayed) << "the editor stayed open after Esc";
        PressKey(QApplication::focusWidget() ? QApplication::focusWidget() : g, Qt::Key_Escape);
        EXPECT_EQ(g->Cells(jobs::scCommand, 1), "EXEC sp_updatestats");
        EXPECT_FALSE(w->Modified());
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
}

TEST_F(JobWindowE2E, AStartDateThatIsNoDateIsRefusedAndADateIsSent)
{
    TfrmJob* w = OpenJob(QStringLiteral("統計情報の更新"));
    ASSERT_TRUE(w) << Trouble();
    TqvStringGrid* g = w->fraGrids->grdSchedule;
    TypeIntoCell(g, jobs::hcName, 1, "nightly");
    EXPECT_EQ(LeaveCell(g), QString());
    EXPECT_EQ(g->Cells(jobs::hcName, 1), "nightly");

    // Leaving the cell: the warning names it and the cell is empty again, the cursor on it.
    TypeIntoCell(g, jobs::hcStartDate, 1, "next monday");
    EXPECT_EQ(LeaveCell(g), "「開始日」には日付を yyyy/mm/dd の形 (1990/01/01 以降) で入力して下さい。");
    EXPECT_EQ(g->Cells(jobs::hcStartDate, 1), "");
    EXPECT_EQ(g->Col(), int(jobs::hcStartDate));
    TypeIntoCell(g, jobs::hcStartDate, 1, "2031/02/30");
    EXPECT_EQ(LeaveCell(g), "「開始日」には日付を yyyy/mm/dd の形 (1990/01/01 以降) で入力して下さい。");
    EXPECT_EQ(g->Cells(jobs::hcStartDate, 1), "");

    // 作成 with the text still in the open editor: the same warning, nothing goes out.
    TypeIntoCell(g, jobs::hcStartDate, 1, "x'); drop table t --");
    qsizetype mark = server.logText().size();
    w->actCompile->trigger();
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(boxes, QStringList{"「開始日」には日付を yyyy/mm/dd の形 (1990/01/01 以降) で入力して下さい。"});
    EXPECT_FALSE(server.logText().mid(mark).contains("sp_add_jobschedule")) << server.logText().mid(mark).toStdString();
    EXPECT_EQ(g->Col(), int(jobs::hcStartDate));
    boxes.clear();

    TypeIntoCell(g, jobs::hcStartDate, 1, "2031/04/05");
    EXPECT_EQ(LeaveCell(g), QString());
    TypeIntoCell(g, jobs::hcStartTime, 1, "25:00:00");
    EXPECT_EQ(LeaveCell(g), "「開始時間」には時刻を hh:mm:ss の形で入力して下さい。");
    TypeIntoCell(g, jobs::hcStartTime, 1, "6:30:00");
    EXPECT_EQ(LeaveCell(g), QString());
    mark = server.logText().size();
    w->actCompile->trigger();
    TfrmDDLExec::WaitProc();
    const QString sent = server.logText().mid(mark);
    EXPECT_TRUE(sent.contains(QRegularExpression("sp_add_jobschedule @job_name = N'統計情報の更新', @name = N'nightly'.*"
                                                 "@active_start_date\\s*= 20310405,\\s*@active_start_time\\s*= 63000\\b",
                                                 QRegularExpression::DotMatchesEverythingOption)))
        << sent.toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(JobWindowE2E, ChoiceCellsTakeTheirListsOnly)
{
    TfrmJob* w = OpenJob(QStringLiteral("統計情報の更新"));
    ASSERT_TRUE(w) << Trouble();
    // The start step is chosen from the step list; it takes no typing.
    EXPECT_FALSE(w->cmbStartStep->isEditable());
    EXPECT_EQ(w->cmbStartStep->currentText(), "1:" + w->fraGrids->grdStep->Cells(jobs::scName, 1));

    TqvStringGrid* steps = w->fraGrids->grdStep;
    const QString onSuccess = steps->Cells(jobs::scOnSuccess, 1);
    TypeIntoCell(steps, jobs::scOnSuccess, 1, "quit");
    EXPECT_EQ(LeaveCell(steps), "「成功時」は一覧から選択して下さい。");
    EXPECT_EQ(steps->Cells(jobs::scOnSuccess, 1), onSuccess);
    const QString onFail = steps->Cells(jobs::scOnFail, 1);
    TypeIntoCell(steps, jobs::scOnFail, 1, "retry");
    EXPECT_EQ(LeaveCell(steps), "「失敗時」は一覧から選択して下さい。");
    EXPECT_EQ(steps->Cells(jobs::scOnFail, 1), onFail);
    // The first letters of an item complete it.
    TypeIntoCell(steps, jobs::scOnFail, 1, "次");
    EXPECT_EQ(LeaveCell(steps), QString());
    EXPECT_EQ(steps->Cells(jobs::scOnFail, 1), "次のステップに進む");

    TqvStringGrid* g = w->fraGrids->grdSchedule;
    TypeIntoCell(g, jobs::hcName, 1, "nightly");
    LeaveCell(g);
    TypeIntoCell(g, jobs::hcUnit, 1, "weekly");
    EXPECT_EQ(LeaveCell(g), "「単位」は一覧から選択して下さい。");
    EXPECT_EQ(g->Cells(jobs::hcUnit, 1), "");
    // With no unit the schedule runs once: its end takes no typing.
    TypeIntoCell(g, jobs::hcEndDate, 1, "2031");
    EXPECT_FALSE(g->InplaceEditor() && g->InplaceEditor()->isVisible());
    EXPECT_EQ(g->Cells(jobs::hcEndDate, 1), "");

    saveGrab(w, QStringLiteral("job_window_choices"));
    const qsizetype mark = server.logText().size();
    w->actCompile->trigger();
    TfrmDDLExec::WaitProc();
    const QString sent = server.logText().mid(mark);
    EXPECT_TRUE(sent.contains("@on_fail_action     = 3")) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QRegularExpression("@name = N'nightly', @enabled = 1, @freq_type = 1\\b"))) << sent.toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(JobWindowE2E, TheSharedScheduleWindowsJobNamesTakeNoTyping)
{
    main.resize(1280, 900);
    main.show();
    auto* w = OpenInMain<Tfrmjobschedule>(ObjType::Schedule, "", "9", QStringLiteral("毎晩 2 時"));
    ASSERT_TRUE(w) << Trouble();
    TqvStringGrid* g = w->grdJob;
    ASSERT_GE(g->RowCount(), 2);
    const QString job = g->Cells(1, 1);
    ASSERT_FALSE(job.isEmpty());
    TypeIntoCell(g, 1, 1, "renamed");
    pressKey(g, Qt::Key_Tab);
    EXPECT_EQ(g->Cells(1, 1), job);
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}
