/*
 * Shows the job history of a connection in a grid and hands the grid's rows to the Excel and
 * clipboard outputs. The constructor builds the controls, fills the job combo and loads once;
 * after that the refresh action, the combo and the check box each run Reload. Reload reads the
 * server rows into a JobHistoryRecords, writes its cells to the grid and keeps the running mark
 * and status image of each grid row in m_marks. DrawCell paints from the cells and m_marks alone,
 * so the two must be filled with the same row numbering.
 */
#include "admin/jobs/jobs_history_window.h"

#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/qvstrings.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/export/grid_output.h"
#include "controls/grid/string_grid.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/permission_error.h"
#include "platform/dropped_errors.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace jobs {

// The hook is one static object returned by reference, so assigning to the result sets it for all
// callers of JobsMessage.
std::function<int(const QString&, int)>& JobsMessageHook()
{
    static std::function<int(const QString&, int)> hook;
    return hook;
}

int JobsMessage(const QString& text, int flags)
{
    return JobsMessageHook() ? JobsMessageHook()(text, flags) : ShowMessageBox(text, flags);
}

// A missing connection window and one whose widget is not a TfrmObject both end in the exception,
// so callers need not test for a missing window.
TObjectSession* ConnectionSession(const TqvForm* form)
{
    IConnectionWindow* conn = form->OwnerForm();
    auto* window = conn ? dynamic_cast<TfrmObject*>(conn->connectionWidget()) : nullptr;
    if (!window)
        throw Exception(QStringLiteral("接続ウィンドウがありません。"));
    return window->session();
}

} // namespace jobs

using namespace jobs;

namespace {
const QString SettingsKey = SettingsRootKey + QStringLiteral("\\GUI\\JOBHISTORY");
} // namespace

TfrmJobHistory::TfrmJobHistory(QObject* owner, const QString& selectedJob) : TqvForm(owner)
{
    setObjectName(QStringLiteral("frmJobHistory"));
    CreateTaskButton();
    SetIcon(86);
    setWindowTitle(S("ジョブ実行履歴"));

    const auto make = [this](int image, const QString& caption, std::function<void()> slot) {
        return MakeGuardedAction(this, image, caption, std::move(slot));
    };
    actRefresh = make(16, S("最新(&R)"), [this] { Reload(); });
    actExcel = make(44, S("Excel出力(&E)"), [this] { actExcelExecute(); });
    actCopy = make(21, S("クリップボード出力(&C)"), [this] { actCopyExecute(); });
    actExit = make(42, S("終了(&X)"), [this] { frame()->close(); });
    popOutput = new QMenu(this);
    popOutput->addActions({actExcel, actCopy});
    actOutput = new QAction(imgMain(36), S("出力(&P)"), this);
    actOutput->setMenu(popOutput);

    tolCmd = MakeCommandToolBar(this);
    tolCmd->addActions({actRefresh, actOutput, actExit});
    if (auto* b = qobject_cast<QToolButton*>(tolCmd->widgetForAction(actOutput))) {
        b->setPopupMode(QToolButton::InstantPopup);
        // Triggering the action itself, not just pressing the button, also opens the menu.
        connect(actOutput, &QAction::triggered, b, &QToolButton::showMenu);
    }
    SetToolButtonMinWidth(tolCmd);
    tolCmd->addSeparator();
    auto* pnl = new QWidget(tolCmd);
    auto* pl = new QHBoxLayout(pnl);
    pl->setContentsMargins(6, 0, 6, 0);
    pl->addWidget(new QLabel(S("ジョブ"), pnl));
    cmbJob = new QComboBox(pnl);
    cmbJob->setObjectName(QStringLiteral("cmbJob"));
    cmbJob->setMinimumContentsLength(20);
    // The width follows the 20 characters set above, so a long job name does not stretch the tool
    // bar.
    cmbJob->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pl->addWidget(cmbJob, 1);
    chkStepHist = new QCheckBox(S("ステップの実行履歴を表示する"), pnl);
    chkStepHist->setObjectName(QStringLiteral("chkStepHist"));
    pl->addWidget(chkStepHist);
    tolCmd->addWidget(pnl);

    grdJobHist = new TqvStringGrid(this);
    grdJobHist->setObjectName(QStringLiteral("grdJobHist"));
    grdJobHist->SetColCount(9);
    // One heading row and one data row; Reload never goes below this, even with nothing to show.
    grdJobHist->SetRowCount(2);
    grdJobHist->SetFixedRows(1);
    grdJobHist->SetFixedCols(0);
    grdJobHist->SetDefaultRowHeight(qMax(16, fontMetrics().height() + 4));
    grdJobHist->SetGridOptions(grdJobHist->GridOptions() | goColSizing | goDrawFocusSelected);
    // Heading cells are left to the grid's own drawing.
    grdJobHist->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, TGridDrawState state) {
        if (!(state & gdFixed))
            DrawCell(p, c, r, rect);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(grdJobHist, 1);
    resize(900, 420);

    // The combo is filled before the signals are connected and before the first load, which reads
    // the selected job and the number of names from it.
    FillJobs(selectedJob);
    connect(cmbJob, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { Reload(); }); });
    // clicked reports user action only, so setting the box from code does not reload.
    connect(chkStepHist, &QCheckBox::clicked, this, [this] { RunGuarded([this] { Reload(); }); });
    // This call is not wrapped in RunGuarded, so an exception that Reload lets through reaches the
    // code creating the window.
    Reload();
}

void TfrmJobHistory::FillJobs(const QString& selectedJob)
{
    WaitCursor cursor;
    // Clearing, filling and selecting would each change the current index; blocking the signals
    // keeps that from starting a reload.
    const QSignalBlocker block(cmbJob);
    cmbJob->clear();
    // Added before the query, so this entry is there even if reading the names fails. Its index 0
    // is what Reload takes as all jobs.
    cmbJob->addItem(AllJobsText());
    try {
        cmbJob->addItems(db::ColumnTexts(ConnectionSession(this), JobNamesStatement(), {}));
    } catch (const std::exception& e) {
        // Without rights on msdb the combo offers all jobs only; the history read reports the error.
        DropError("job history names", e);
    }
    const int index = selectedJob.isEmpty() ? -1 : cmbJob->findText(selectedJob, Qt::MatchExactly);
    // An unknown job (-1) falls back to the entry for all jobs at 0.
    cmbJob->setCurrentIndex(index > 0 ? index : 0);
}

// Clears the grid, reads the records, then fills the grid from them. The job names are not read
// again here; the combo keeps the list from the constructor.
void TfrmJobHistory::Reload()
{
    WaitCursor cursor;
    if (IConnectionWindow* conn = OwnerForm()) {
        setWindowTitle(S("ジョブ実行履歴 - ") + conn->GetConnectInfo(QString(), QString(), true));
        SetTaskCaption(conn->GetConnectInfo(QString(), QString(), false));
    }
    grdJobHist->SetEditorMode(false);
    const QStringList headings = JobHistoryHeadings();
    const QList<int> widths = JobHistoryWidths();
    // Dropping to two rows discards the old result; the loop then blanks the one data row that
    // remains.
    grdJobHist->SetRowCount(2);
    for (int c = 0; c < 9; ++c) {
        grdJobHist->SetCells(c, 0, headings.at(c));
        grdJobHist->SetColWidths(c, widths.at(c));
        grdJobHist->SetCells(c, 1, QString());
    }
    // Reset together with the rows, so a repaint while loading or behind a message box shows no
    // colours or images of the previous result.
    m_marks = {RowMark{}, RowMark{}};

    // Also covers -1, a combo without a selection.
    const bool allJobs = cmbJob->currentIndex() <= 0;
    const QString jobName = allJobs ? QString() : cmbJob->currentText();
    const bool stepHistory = chkStepHist->isChecked();
    JobHistoryRecords records;
    try {
        TObjectSession* s = ConnectionSession(this);
        // With the step history on, AddHistoryRow makes the running header itself from the newest
        // step rows, so the procedure is asked only when it is off.
        if (!stepHistory) {
            db::ForEachRow(s, RunningJobsStatement(jobName), {}, [&records](const db::DataSet& running) {
                records.AddRunning(running.Fields().at(2)->AsString(), running.Fields().at(1)->AsString());
            });
        }
        // The count leaves out the entry for all jobs. Step pattern "0" matches just the outcome
        // row of each run, "%" matches its steps too.
        db::Query* q = s->OpenSQL(JobHistoryStatement(cmbJob->count() - 1),
                                  {stepHistory ? QStringLiteral("%") : QStringLiteral("0"),
                                   allJobs ? QStringLiteral("%") : jobName});
        // Tested before the loop below reads the query to its end. A running job without any
        // history counts as a result, so the notice is left out then.
        if (q->Eof() && records.Records().isEmpty())
            records.SetNoHistory(jobName);
        db::ForEachRow(q, [&records](const db::DataSet& history) {
            QVariantList row;
            for (int c = 0; c < 11; ++c) {
                const db::Field* f = history.Fields().at(c);
                row << (f->IsNull() ? QVariant() : QVariant(f->AsString()));
            }
            records.AddHistoryRow(row);
        });
    } catch (const EAbort&) {
        // An abort is passed on before the general handler can show it as an error.
        throw;
    } catch (const std::exception& e) {
        // Loading goes on after the message, so the records read before the failure are still
        // shown. A lack of rights is a warning, other failures are errors.
        JobsMessage(ReadFailureText(e), MB_OK | (IsPermissionError(e) ? MB_ICONWARNING : MB_ICONERROR));
    }

    const QList<int> order = records.GridOrder(stepHistory);
    // One row more than the records for the heading. With no records, as after a failed read, one
    // blank data row remains.
    grdJobHist->SetRowCount(qMax(2, int(order.size()) + 1));
    m_marks = QList<RowMark>(grdJobHist->RowCount());
    for (int i = 0; i < order.size(); ++i) {
        const RecJobHist& r = records.Records().at(order.at(i));
        const QStringList cells = JobHistoryRecords::GridCells(r);
        for (int c = 0; c < 9; ++c)
            grdJobHist->SetCells(c, i + 1, cells.at(c));
        // Grid row 0 is the heading, so record order.at(0) goes to row 1 in both the cells and the
        // marks.
        m_marks[i + 1] = RowMark{r.IsExecuting, JobStatusImage(r.Run_status)};
    }
    grdJobHist->SetEditorMode(false);
    grdJobHist->viewport()->update();
}

// The range check matters because the grid gets its new row count before m_marks is resized; a row
// without a mark counts as not running.
bool TfrmJobHistory::RowIsExecuting(int row) const { return row >= 0 && row < m_marks.size() && m_marks.at(row).executing; }

int TfrmJobHistory::RowImage(int row) const { return row >= 0 && row < m_marks.size() ? m_marks.at(row).image : -1; }

// Cells of a running row are painted over in yellow. Columns 0 and 3 are then painted again in
// every row, with the text moved right for the image; other cells of rows not running keep the
// grid's own drawing.
void TfrmJobHistory::DrawCell(QPainter& p, int c, int r, const QRect& rect)
{
    const QFontMetrics fm(grdJobHist->font());
    const bool running = RowIsExecuting(r);
    if (running) {
        p.fillRect(rect, QColor(0xFF, 0xFF, 0xCC));
        p.setPen(grdJobHist->palette().color(QPalette::Text));
        p.drawText(QPoint(rect.left() + 2, rect.top() + 2 + fm.ascent()), grdJobHist->Cells(c, r));
    }
    if (c != 0 && c != 3)
        return;
    // The status image goes before the job name, or before the step name on step rows.
    const bool hasName = !grdJobHist->Cells(0, r).isEmpty();
    // Filling again removes the text just drawn at offset 2 on running rows, which would otherwise
    // show beside the text at 20.
    p.fillRect(rect, running ? QColor(0xFF, 0xFF, 0xCC) : grdJobHist->palette().color(QPalette::Base));
    p.setPen(grdJobHist->palette().color(QPalette::Text));
    p.drawText(QPoint(rect.left() + 20, rect.top() + 2 + fm.ascent()), grdJobHist->Cells(c, r));
    const int image = RowImage(r);
    // True for column 0 on rows with a job name and for column 3 on rows without one, so a row
    // shows its image once.
    if (image >= 0 && ((c == 0) == hasName)) {
        // At most 16 pixels, from offset 2 to 18, which stays clear of the text at 20. In a row 20
        // high the image starts 2 pixels down, in the middle.
        const int size = qMin(16, rect.height());
        imgMain(image).paint(&p, QRect(rect.left() + 2, rect.top() + (rect.height() - size) / 2, size, size));
    }
}

// Reads the cells as shown, so step rows come out with empty job and server names, and an empty
// grid still gives its one blank row.
QList<QStringList> TfrmJobHistory::GridRows(bool withHeading) const
{
    QList<QStringList> rows;
    for (int r = withHeading ? 0 : 1; r < grdJobHist->RowCount(); ++r)
        rows << grdJobHist->Rows(r).mid(0, 9);
    return rows;
}

// The grid from the heading row on; the message and date columns wider.
void TfrmJobHistory::actExcelExecute()
{
    // The column numbers here count from 1: 5 is the message (grid column 4) and 7 the date (grid
    // column 6).
    exporting::GridExcelOutput(this, QStringLiteral("JOBHISTORY"), GridRows(true), {{5, 100.0}, {7, 15.0}});
}

// The data rows only.
void TfrmJobHistory::actCopyExecute() { exporting::GridClipboardOutput(GridRows(false)); }

void TfrmJobHistory::LoadWindowSettings() { LoadWindowSize(this, SettingsKey); }

// Uses the same key as LoadWindowSettings, so the values saved by one history window are the ones
// the next window loads.
void TfrmJobHistory::SaveWindowSettings() { SaveWindowSize(this, SettingsKey); }

} // namespace qv
