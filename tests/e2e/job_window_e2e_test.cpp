// The job window inside the main window, end to end against the demo's job "統計情報の更新":
// the step command typed in the "…" editor is what the cell keeps after its editor closes and
// what 作成 sends; an edit in the step grid turns 作成 on and 実行 off.
#include "define_window_e2e_helper.h"

#include "admin/jobs/jobs_command_editor.h"
#include "admin/jobs/jobs_grid_text.h"
#include "admin/jobs/jobs_grids.h"
#include "admin/jobs/jobs_job_window.h"
#include "connection/ddl_exec.h"
#include "controls/grid/string_grid.h"
#include "editor/sqlmemo/qvmemo.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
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
        QWidget* w = conn->OpenObject(97, "", "", name, omDefine, false, 0, QString());
        if (w)
            main.AddChildWindow(w);
        return qobject_cast<TfrmJob*>(w);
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
