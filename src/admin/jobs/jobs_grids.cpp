/*
 * Runs the step and schedule grids of a job: fills them from msdb, guards what is typed and hands
 * the rows back as statement input. In both grids row 0 is the header and the last row is a blank
 * entry row that becomes a data row once text is typed into it, so data rows run from 1 to
 * RowCount-2. A schedule row also carries a day mask and a changed mark, kept as integers in the
 * object slots of its hcDays and hcId cells. LoadSteps empties both grids, so LoadSchedules has to
 * follow it. Leaving a cell checks that cell; CheckCells goes through all data rows.
 */
#include "admin/jobs/jobs_grids.h"

#include "admin/jobs/jobs_command_editor.h"
#include "admin/jobs/jobs_grid_text.h"
#include "admin/admin_tool_window.h"
#include "services/images.h"
#include "services/message_box.h"
#include "connection/object_session.h"
#include "controls/grid/string_grid.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>

namespace qv {

using namespace jobs;

// Static, so a hook that is set answers for every instance in place of the dialog. The day hook
// gets pointers to seven flags and returns its choice by writing through them.
std::function<int(const QString&, int, const QList<bool*>&)> TfraJobGrids::DayDialogHook;
std::function<int(const QString&, int)> TfraJobGrids::MessageHook;

namespace {
const QString kTsql = QStringLiteral("TSQL");
const QString kWeekly = QStringLiteral("週ごと");

QToolButton* Button(QWidget* parent, const char* name, int image, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(imgMain(image));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(22, 20); // a bar as high as its label: the window fits a small main area
    return b;
}

void SetupGrid(TqvStringGrid* g, const QStringList& headers, const int* widths, int fixedCols)
{
    g->SetColCount(int(headers.size()));
    // One header row and one entry row, the smallest grid the row arithmetic here works with.
    g->SetRowCount(2);
    g->SetFixedRows(1);
    g->SetFixedCols(fixedCols);
    g->SetHeader(headers);
    // widths has no length of its own: it must hold at least as many entries as headers.
    for (int c = 0; c < headers.size(); ++c)
        g->SetColWidths(c, widths[c]);
    g->SetGridMode(TqvGridEditorMode::geAccess);
    // Tab and Shift+Tab move from cell to cell, as in a sheet; they do not leave the grid.
    g->SetGridOptions(g->GridOptions() | goEditing | goTabs);
}

// Rows are added and removed so that the last one stays the entry row; the loops over data rows
// stop before it for the same reason.
bool IsEntryRow(const TqvStringGrid* g, int r) { return r == g->RowCount() - 1; }

// The cell editor of g on for an editable cell; off (and hidden) for any other.
void SetCellEditing(TqvStringGrid* g, bool editable)
{
    auto opts = g->GridOptions();
    if (editable) {
        opts |= goEditing;
    } else {
        g->HideEditor();
        opts &= ~TGridOptions(goEditing | goAlwaysShowEditor);
    }
    g->SetGridOptions(opts);
}

// The grid row of the schedule on the answer's current row: id, name, then msdb's schedule columns.
JobScheduleRow ScheduleRowOf(const db::DataSet& row)
{
    // Index 2 is the first column after id and name. Both the job's schedule list and the shared
    // schedule lookup are read through this function, so both must deliver that column order.
    const QStringList cells = db::RowStrings(row);
    return RowOfSchedule(cells.value(0), cells.value(1), DecodeSchedule(MsdbScheduleFromCells(cells, 2)));
}

void ShadeReadOnly(TqvStringGrid* g, QPainter& p, int c, int r, const QRect& rect)
{
    // The fill covers what the grid has already drawn, so the text has to be drawn again on top.
    p.fillRect(rect, g->palette().color(QPalette::Button));
    p.setPen(g->palette().color(QPalette::ButtonText));
    const QFontMetrics fm(g->font());
    // drawText at a point takes the baseline, not the top edge: with a cell top of 40 and an
    // ascent of 12 the baseline is at 54.
    p.drawText(QPoint(rect.left() + 2, rect.top() + 2 + fm.ascent()), g->Cells(c, r));
}
} // namespace

TfraJobGrids::TfraJobGrids(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fraJobGrids"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* stepBar = new QHBoxLayout;
    stepBar->addWidget(new QLabel(QStringLiteral("ステップ"), this));
    btnColInsert = Button(this, "btnColInsert", 39, QStringLiteral("列の追加"));
    btnColDelete = Button(this, "btnColDelete", 40, QStringLiteral("列の削除"));
    btnUP = Button(this, "btnUP", 35, QString());
    btnDown = Button(this, "btnDown", 36, QString());
    for (QToolButton* b : {btnColInsert, btnColDelete, btnUP, btnDown})
        stepBar->addWidget(b);
    stepBar->addStretch();
    layout->addLayout(stepBar);
    grdStep = new TqvStringGrid(this);
    grdStep->setObjectName(QStringLiteral("grdStep"));
    // The step number is a fixed column because Renumber derives it from the row's position. The
    // schedule grid has no fixed column, since its id can be chosen.
    SetupGrid(grdStep, StepHeaders(), StepWidths(), 1);
    KeepRowsInSight(grdStep, 3);
    layout->addWidget(grdStep, 1);

    auto* scheduleBar = new QHBoxLayout;
    scheduleBar->addWidget(new QLabel(QStringLiteral("スケジュール"), this));
    btnInsSchedule = Button(this, "btnInsSchedule", 39, QStringLiteral("列の追加"));
    btnDelSchedule = Button(this, "btnDelSchedule", 40, QStringLiteral("列の削除"));
    scheduleBar->addWidget(btnInsSchedule);
    scheduleBar->addWidget(btnDelSchedule);
    scheduleBar->addStretch();
    layout->addLayout(scheduleBar);
    grdSchedule = new TqvStringGrid(this);
    grdSchedule->setObjectName(QStringLiteral("grdSchedule"));
    SetupGrid(grdSchedule, ScheduleHeaders(), ScheduleWidths(), 0);
    KeepRowsInSight(grdSchedule, 3);
    layout->addWidget(grdSchedule, 1);

    grdStep->OnSelectCell = [this](int c, int r) { return grdStepSelectCell(c, r); };
    grdStep->OnGetPickListitems = [this](int c, int r, QStringList& items) { grdStepGetPickListitems(c, r, items); };
    grdStep->OnEditButtonClick = [this] { grdStepEditButtonClick(); };
    grdStep->OnSetEditText = [this](TqvStringGrid*, int c, int r, const QString& v) { grdStepSetEditText(c, r, v); };
    grdStep->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, TGridDrawState) {
        // The header, the entry row and the number column keep the grid's own look.
        if (r < 1 || IsEntryRow(grdStep, r) || c < 1)
            return;
        if (!StepCellEditable(c, grdStep->Cells(scType, r), grdStep->Cells(scOnSuccess, r), grdStep->Cells(scOnFail, r)))
            ShadeReadOnly(grdStep, p, c, r, rect);
    };
    grdSchedule->OnSelectCell = [this](int c, int r) { return grdScheduleSelectCell(c, r); };
    grdSchedule->OnGetPickListitems = [this](int c, int r, QStringList& items) {
        grdScheduleGetPickListitems(c, r, items);
    };
    grdSchedule->OnEditButtonClick = [this] { grdScheduleEditButtonClick(); };
    grdSchedule->OnSetEditText = [this](TqvStringGrid*, int c, int r, const QString& v) {
        grdScheduleSetEditText(c, r, v);
    };
    grdSchedule->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, TGridDrawState) {
        // Name and unit are editable in every row and need no shading. hcEnabled must stay out of
        // the range, because ScheduleCellEditable says false for it although its check box works.
        if (r < 1 || IsEntryRow(grdSchedule, r) || c < hcInterval || c > hcEndTime)
            return;
        // Without a Version callback the server counts as a recent one, so the shared schedule id
        // is open. The same fallback is used wherever this class needs the version.
        const int version = Version ? Version() : 99;
        if (!ScheduleCellEditable(c, grdSchedule->Cells(hcUnit, r), grdSchedule->Cells(hcSubdayType, r), version))
            ShadeReadOnly(grdSchedule, p, c, r, rect);
    };
    connect(btnColInsert, &QToolButton::clicked, this, [this] { btnColInsertClick(); });
    connect(btnColDelete, &QToolButton::clicked, this, [this] { btnColDeleteClick(); });
    connect(btnUP, &QToolButton::clicked, this, [this] { btnUPClick(); });
    connect(btnDown, &QToolButton::clicked, this, [this] { btnDownClick(); });
    connect(btnInsSchedule, &QToolButton::clicked, this, [this] { btnInsScheduleClick(); });
    connect(btnDelSchedule, &QToolButton::clicked, this, [this] { btnDelScheduleClick(); });
    // Needs both grids to exist. The edit styles are set again on each LoadSteps, which calls
    // Clear too, so hcId then follows the server version if Version has been assigned since.
    Clear();
}

int TfraJobGrids::Box(const QString& text, int flags)
{
    return MessageHook ? MessageHook(text, flags) : ShowMessageBox(text, flags);
}

// hcDays is left out because its style depends on the unit of the selected row;
// grdScheduleSelectCell sets it.
void TfraJobGrids::SetStyles()
{
    const int version = Version ? Version() : 99;
    for (int c : {int(scDatabase), int(scUser)})
        grdStep->SetEditStyles(c, TqvGridEditStyle::gePickList);
    // The actions, the unit, the week and the subday type stand for codes: their lists only.
    for (int c : {int(scOnSuccess), int(scOnFail)})
        grdStep->SetEditStyles(c, TqvGridEditStyle::geDropList);
    grdStep->SetEditStyles(scCommand, TqvGridEditStyle::geEllipsis);
    grdSchedule->SetEditStyles(hcId, version >= 9 ? TqvGridEditStyle::gePickList : TqvGridEditStyle::geSimple);
    for (int c : {int(hcUnit), int(hcWeek), int(hcSubdayType)})
        grdSchedule->SetEditStyles(c, TqvGridEditStyle::geDropList);
    grdSchedule->SetEditStyles(hcEnabled, TqvGridEditStyle::geCheckBox);
}

void TfraJobGrids::Clear()
{
    // Row 1 is kept as the entry row, so its old contents have to be removed by hand. The object
    // slots go too: a leftover day mask or changed mark would pass to the next schedule typed
    // there.
    for (TqvStringGrid* g : {grdStep, grdSchedule}) {
        g->SetRowCount(2);
        for (int c = 0; c < g->ColCount(); ++c) {
            g->SetCells(c, 1, QString());
            g->SetObjects(c, 1, nullptr);
        }
    }
    SetStyles();
    SaveSnapshots();
}

void TfraJobGrids::SaveSnapshots()
{
    grdStep->Save();
    grdSchedule->Save();
    // Taken with masks and marks, so LoadedSchedules still returns the schedules as they stood
    // here while the user edits the grid.
    m_loadedSchedules = Schedules();
}

// ---- marks ------------------------------------------------------------------------------

int TfraJobGrids::DayMask(int row) const
{
    // The slot holds a number, not an address, and must not be dereferenced. An empty slot reads
    // as mask 0, no day.
    return int(reinterpret_cast<std::intptr_t>(grdSchedule->Objects(hcDays, row)));
}

void TfraJobGrids::SetDayMask(int row, int mask)
{
    grdSchedule->SetObjects(hcDays, row, reinterpret_cast<void*>(std::intptr_t(mask)));
}

// Any non-null slot means that the user has edited the row since it was filled; FillScheduleRow
// takes the mark away again.
bool TfraJobGrids::Changed(int row) const { return grdSchedule->Objects(hcId, row) != nullptr; }

void TfraJobGrids::SetChanged(int row, bool changed)
{
    grdSchedule->SetObjects(hcId, row, reinterpret_cast<void*>(std::intptr_t(changed ? 1 : 0)));
}

// ---- rows as statement input ------------------------------------------------------------

QList<JobStepRow> TfraJobGrids::Steps() const
{
    QList<JobStepRow> out;
    // Stops before the entry row: with RowCount 5 the rows 1 to 3 are returned, and with RowCount
    // 2 the list is empty.
    for (int r = 1; r < grdStep->RowCount() - 1; ++r) {
        const auto cell = [&](int c) { return grdStep->Cells(c, r); };
        // The initialiser is positional, so the order has to follow the fields of JobStepRow. The
        // number cell is not passed on; the place in the list stands for it.
        out << JobStepRow{cell(scName),      cell(scType),        cell(scDatabase),    cell(scUser),
                          cell(scCommand),   cell(scOnSuccess),   cell(scSuccessStep), cell(scOnFail),
                          cell(scFailStep),  cell(scRetryAttempts), cell(scRetryInterval)};
    }
    return out;
}

QList<JobScheduleRow> TfraJobGrids::Schedules() const
{
    QList<JobScheduleRow> out;
    for (int r = 1; r < grdSchedule->RowCount() - 1; ++r) {
        JobScheduleRow row;
        for (int c = 0; c < ScheduleColCount; ++c)
            row.cells[c] = grdSchedule->Cells(c, r);
        // For a weekly row the cell text is only the readable form of the days, so the mask
        // travels with it.
        row.dayMask = DayMask(r);
        row.changed = Changed(r);
        out << row;
    }
    return out;
}

QList<JobScheduleRow> TfraJobGrids::LoadedSchedules() const { return m_loadedSchedules; }

// ---- loaders ----------------------------------------------------------------------------

void TfraJobGrids::LoadSteps(const QString& jobName)
{
    // Empties the schedule grid as well, so schedules loaded before this call are lost.
    Clear();
    int count = 0;
    // Its destructor also runs when the read throws, so the grid ends with a blank entry row in
    // either case. With three steps read, the grid gets five rows and row 4 is blanked. Save comes
    // last, so that the finished rows are the stored state.
    struct Finish {
        TfraJobGrids* f;
        int& count;
        ~Finish()
        {
            f->grdStep->SetRowCount(count + 2);
            for (int c = 0; c < StepColCount; ++c)
                f->grdStep->SetCells(c, count + 1, QString());
            f->grdStep->Save();
        }
    } finish{this, count};
    db::ForEachRow(Session(), JobStepsQuery(), {jobName}, [this, &count](const db::DataSet& step) {
        const auto field = [&step](int i) { return step.Fields().at(i)->AsString(); };
        const int r = ++count;
        // Grows ahead of the writing, with one row more than the data needs for the entry row;
        // Finish sets the exact count.
        if (grdStep->RowCount() < r + 2)
            grdStep->SetRowCount(r + 2);
        QStringList row(StepColCount);
        // The fields are read by their position in the result of sp_help_jobstep, which is not the
        // order of the grid columns: database and user come at 11 and 12, after the actions.
        row[scNumber] = field(0);
        row[scName] = field(1);
        row[scType] = field(2);
        row[scDatabase] = field(11);
        row[scUser] = field(12);
        row[scCommand] = field(3);
        row[scOnSuccess] = StepActionText(field(6).toInt());
        // Action 4 is "go to step", the one action that uses a step id. For other actions the id
        // cell stays empty rather than showing the server's number.
        if (field(6).toInt() == 4)
            row[scSuccessStep] = field(7);
        row[scOnFail] = StepActionText(field(8).toInt());
        if (field(8).toInt() == 4)
            row[scFailStep] = field(9);
        row[scRetryAttempts] = field(13);
        row[scRetryInterval] = field(14);
        grdStep->SetRows(r, row);
    });
}

void TfraJobGrids::FillScheduleRow(int row, const JobScheduleRow& values)
{
    grdSchedule->SetRows(row, values.cells);
    SetDayMask(row, values.dayMask);
    // A row just filled from the server equals the stored schedule, so an earlier mark is dropped.
    // A shared schedule picked by its id relies on this to count as unchanged.
    SetChanged(row, false);
}

void TfraJobGrids::LoadSchedules(const QString& jobName)
{
    // Nothing is cleared first: rows are overwritten from 1 on, and Finish cuts off what lies
    // beyond the new entry row.
    int count = 0;
    struct Finish {
        TfraJobGrids* f;
        int& count;
        ~Finish()
        {
            f->grdSchedule->SetRowCount(count + 2);
            for (int c = 0; c < ScheduleColCount; ++c) {
                f->grdSchedule->SetCells(c, count + 1, QString());
                f->grdSchedule->SetObjects(c, count + 1, nullptr);
            }
            // Runs after the row count is final, since Schedules() leaves out the last row and
            // would otherwise miss a schedule or include a surplus one.
            f->SaveSnapshots();
        }
    } finish{this, count};
    db::ForEachRow(Session(), JobSchedulesQuery(), {jobName}, [this, &count](const db::DataSet& row) {
        const int r = ++count;
        if (grdSchedule->RowCount() < r + 2)
            grdSchedule->SetRowCount(r + 2);
        FillScheduleRow(r, ScheduleRowOf(row));
    });
}

// ---- step grid --------------------------------------------------------------------------

QString TfraJobGrids::Refusal(const TqvStringGrid* grid, int c, int r) const
{
    const QString text = grid->Cells(c, r);
    if (grid == grdStep) {
        // A cell the row does not use is not checked, so text left in it cannot hold the user up.
        // After a change of the action, for example, the closed step-id cell is passed over.
        if (!StepCellEditable(c, grid->Cells(scType, r), grid->Cells(scOnSuccess, r), grid->Cells(scOnFail, r)))
            return {};
        return StepCellRefusal(c, text);
    }
    const QString unit = grid->Cells(hcUnit, r);
    if (!ScheduleCellEditable(c, unit, grid->Cells(hcSubdayType, r), Version ? Version() : 99))
        return {};
    if (c == hcDays) // weekly: the day dialog's text; monthly relative: a day of the list
        return unit == kWeekly || text.isEmpty() || RelativeDayTexts().contains(text)
                   ? QString()
                   : QStringLiteral("「%1」は一覧から選択して下さい。").arg(ScheduleHeaders().at(hcDays));
    return ScheduleCellRefusal(c, text);
}

bool TfraJobGrids::LeaveCell(TqvStringGrid* grid, int c, int r)
{
    // Each grid remembers its own entered cell, so moving about in one does not lose the text to
    // restore in the other.
    Entered& entered = grid == grdStep ? m_enteredStep : m_enteredSchedule;
    const int col = grid->Col(), row = grid->Row();
    // c and r are the target; the grid's Col and Row still name the cell being left. Selecting the
    // same cell again skips the check, and the row test keeps the header and a position outside
    // the grid from being read.
    if ((col != c || row != r) && row >= 1 && row < grid->RowCount()) {
        const QString refusal = Refusal(grid, col, row);
        if (!refusal.isEmpty()) {
            // The old text is restored only if it was recorded for this very cell. Otherwise the
            // cell is emptied, which the checks accept, so the user can still leave it. A start
            // date of 2024/01/01 overtyped with 2024/13/01 goes back to 2024/01/01.
            const QString before = entered.col == col && entered.row == row ? entered.text : QString();
            Box(refusal, MB_OK | MB_ICONWARNING);
            grid->SetCells(col, row, before);
            // An open editor still shows the refused text and would write it back on closing.
            if (grid->InplaceEditor() && grid->InplaceEditor()->isVisible())
                grid->UpdateEditor();
            return false; // the cursor stays on the cell
        }
    }
    // Recorded before any typing in the target cell, as the text to go back to when its new
    // content is refused.
    entered = {c, r, grid->Cells(c, r)};
    return true;
}

QString TfraJobGrids::CheckCells(TqvStringGrid** grid)
{
    // Needed besides LeaveCell, which sees a cell only when the cursor moves off it: the current
    // cell has not been checked yet, and a changed unit can open cells that were skipped before.
    // FixedCols leaves out the step number but takes in the schedule id.
    for (TqvStringGrid* g : {grdStep, grdSchedule})
        for (int r = 1; r < g->RowCount() - 1; ++r)
            for (int c = g->FixedCols(); c < g->ColCount(); ++c)
                if (const QString refusal = Refusal(g, c, r); !refusal.isEmpty()) {
                    // The first refused cell gets the focus and the cursor, so the caller only has
                    // to show the returned text. An empty result means that no cell was refused.
                    g->setFocus();
                    g->MoveCurrent(c, r, false, true);
                    if (grid)
                        *grid = g;
                    return refusal;
                }
    return {};
}

bool TfraJobGrids::grdStepSelectCell(int c, int r)
{
    if (!LeaveCell(grdStep, c, r))
        return false;
    const bool editable =
        StepCellEditable(c, grdStep->Cells(scType, r), grdStep->Cells(scOnSuccess, r), grdStep->Cells(scOnFail, r));
    // Editing is an option of the whole grid, not of a cell, so it has to be set anew for each
    // selected cell.
    SetCellEditing(grdStep, editable);
    return true;
}

void TfraJobGrids::grdStepGetPickListitems(int c, int r, QStringList& items)
{
    switch (c) {
    case scDatabase:
        if (Databases)
            items = Databases();
        break;
    case scUser:
        if (grdStep->Cells(scDatabase, r).isEmpty())
            break;
        try {
            items << db::ColumnTexts(Session(), StepUserQuery(Version ? Version() : 99), {});
        } catch (const std::exception& e) {
            // A pick list only offers names: it stays empty and the cell can still be typed.
            DropError("job step users", e);
        }
        break;
    case scOnSuccess:
    case scOnFail: items = StepActionTexts(); break;
    default: break;
    }
}

void TfraJobGrids::grdStepEditButtonClick()
{
    const int r = grdStep->Row();
    // The dialog works on this copy, so a cancel leaves the cell as it was.
    QString text = grdStep->Cells(scCommand, r);
    const QString database = grdStep->Cells(scDatabase, r);
    const bool ok = EditCommand ? EditCommand(database, text)
                                : TfrmSqlMemo::ShowWindow(Session ? Session() : nullptr, database, text) == 1;
    if (!ok)
        return;
    if (text != grdStep->Cells(scCommand, r)) {
        grdStep->SetEditText(scCommand, r, text);
        if (SetModified)
            SetModified();
    }
    // The cell's open editor shows the confirmed text, so that closing it writes that back
    // and not the text it held before the dialog.
    if (grdStep->Col() == scCommand && grdStep->Row() == r)
        grdStep->UpdateEditor();
}

void TfraJobGrids::MarkModified(TqvStringGrid* grid, int c, int r)
{
    if (!SetModified)
        return;
    // A window that is already modified stays so. Otherwise the grid has to report the cell as
    // changed, so an edit that leaves the cell unchanged does not mark the window.
    const bool already = Modified && Modified();
    if (already || grid->IsChangedCell(c, r))
        SetModified();
}

void TfraJobGrids::grdStepSetEditText(int c, int r, const QString& value)
{
    // The step-id cell beside the action opens or closes with it, so its shading has to be painted
    // again.
    if (c == scOnSuccess || c == scOnFail)
        grdStep->InvalidateGrid();
    // The first non-empty text makes the entry row a step, of type TSQL so that it stays editable.
    // Typing in row 3 of a four-row grid gives five rows, and row 4 is the new entry row.
    if (IsEntryRow(grdStep, r) && !value.isEmpty()) {
        if (c != scType)
            grdStep->SetCells(scType, r, kTsql);
        grdStep->SetRowCount(grdStep->RowCount() + 1);
        for (int col = 0; col < StepColCount; ++col)
            grdStep->SetCells(col, grdStep->RowCount() - 1, QString());
    }
    // After the growth, because Renumber numbers up to the row before the last and blanks the
    // number of the last.
    Renumber();
    MarkModified(grdStep, c, r);
}

void TfraJobGrids::Renumber()
{
    for (int r = 1; r < grdStep->RowCount() - 1; ++r)
        grdStep->SetCells(scNumber, r, QString::number(r));
    grdStep->SetCells(scNumber, grdStep->RowCount() - 1, QString());
}

void TfraJobGrids::btnColInsertClick()
{
    grdStep->setFocus();
    // At least row 1, so that nothing is inserted above the header. On the entry row the new step
    // lands before it, and the entry row stays last.
    const int r = qMax(1, grdStep->Row());
    grdStep->InsertRow(r);
    grdStep->SetCells(scType, r, kTsql);
    Renumber();
}

bool TfraJobGrids::DeleteCurrentRow(TqvStringGrid* grid, int colCount, bool clearObjects)
{
    const int r = grid->Row();
    // The header and the entry row cannot be deleted; without the latter there would be no row to
    // type a new entry into. False tells the caller that the rows are as before.
    if (r < 1 || IsEntryRow(grid, r))
        return false;
    grid->setFocus();
    grid->DeleteRow(r);
    grid->InvalidateGrid();
    if (SetModified)
        SetModified();
    // The entry row that becomes current starts empty.
    if (IsEntryRow(grid, grid->Row()))
        for (int c = 0; c < colCount; ++c) {
            grid->SetCells(c, grid->Row(), QString());
            // Only the schedule grid asks for this: its slots hold day mask and changed mark,
            // while the step grid keeps nothing there.
            if (clearObjects)
                grid->SetObjects(c, grid->Row(), nullptr);
        }
    return true;
}

void TfraJobGrids::btnColDeleteClick()
{
    if (DeleteCurrentRow(grdStep, StepColCount, false))
        Renumber();
}

void TfraJobGrids::MoveStep(int delta)
{
    // Data rows only: neither above the first nor onto the entry row; the number column stays.
    const int r = grdStep->Row();
    const int to = r + delta;
    // With RowCount 5 the steps are rows 1 to 3: moving row 3 down would reach 4, the entry row,
    // and moving row 1 up would reach the header, so neither happens.
    if (r < 1 || to < 1 || r > grdStep->RowCount() - 2 || to > grdStep->RowCount() - 2)
        return;
    // Swaps cell by cell from column 1. The numbers in column 0 belong to the positions, so no
    // Renumber is needed afterwards.
    for (int c = 1; c < StepColCount; ++c) {
        const QString other = grdStep->Cells(c, to);
        grdStep->SetCells(c, to, grdStep->Cells(c, r));
        grdStep->SetCells(c, r, other);
    }
    // The cursor follows the moved step, so repeated clicks carry the same step further.
    grdStep->SetRow(to);
    if (SetModified)
        SetModified();
}

void TfraJobGrids::btnUPClick() { MoveStep(-1); }

void TfraJobGrids::btnDownClick() { MoveStep(1); }

// ---- schedule grid ----------------------------------------------------------------------

bool TfraJobGrids::grdScheduleSelectCell(int c, int r)
{
    if (!LeaveCell(grdSchedule, c, r))
        return false;
    const QString unit = grdSchedule->Cells(hcUnit, r);
    // A weekly row can have several days and needs the dialog button; a relative monthly row takes
    // one day from a list. The style is set before editing is switched on for the cell.
    if (c == hcDays)
        grdSchedule->SetEditStyles(hcDays, unit == kWeekly ? TqvGridEditStyle::geEllipsis : TqvGridEditStyle::geDropList);
    const int version = Version ? Version() : 99;
    const bool editable =
        c != hcEnabled && ScheduleCellEditable(c, unit, grdSchedule->Cells(hcSubdayType, r), version);
    // The check box needs the grid's editing option to react, so hcEnabled is let through for
    // every unit and version.
    SetCellEditing(grdSchedule, editable || c == hcEnabled);
    return true;
}

void TfraJobGrids::grdScheduleGetPickListitems(int c, int r, QStringList& items)
{
    (void)r;
    switch (c) {
    case hcId: {
        if ((Version ? Version() : 99) < 9)
            break;
        // An empty first entry lets the user take the id out of the cell again.
        items << QString();
        // Ids already in the grid, the current row's own among them, are left out, so that the
        // list does not offer a schedule the job already has.
        QStringList present;
        for (int row = 1; row < grdSchedule->RowCount() - 1; ++row)
            present << grdSchedule->Cells(hcId, row);
        for (const QString& id : db::ColumnTexts(Session(), SharedScheduleLookupQuery(), {QStringLiteral("%")}))
            if (!present.contains(id))
                items << id;
        break;
    }
    case hcUnit: items = UnitTexts(); break;
    case hcWeek: items = WeekTexts(); break;
    case hcDays: items = RelativeDayTexts(); break;
    case hcSubdayType: items = SubdayTexts(); break;
    default: break;
    }
}

void TfraJobGrids::grdScheduleEditButtonClick()
{
    const int r = grdSchedule->Row();
    // Only the weekly unit keeps its days as a mask; for any other unit the button does nothing.
    if (grdSchedule->Cells(hcUnit, r) != kWeekly)
        return;
    const int mask = DayMask(r);
    bool days[7];
    QList<bool*> pointers;
    CheckList checks;
    const QStringList names = WeekDayNames();
    for (int i = 0; i < 7; ++i) {
        // One index serves the day names, the bits and the flags, so all three must keep the same
        // day order. The flags are set from the mask before the dialog shows them, and the dialog
        // changes them in place.
        days[i] = (mask & WeekDayBit(i)) != 0;
        pointers << &days[i];
        checks << CheckItem{names[i], &days[i]};
    }
    const QString text = QStringLiteral("曜日の設定");
    const int flags = MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2;
    const int answer = DayDialogHook ? DayDialogHook(text, flags, pointers) : ShowCheckMessageBox(text, flags, checks);
    if (answer != IDOK)
        return;
    // The mask is built anew from the flags. Each bit is added at most once, so the sum equals the
    // bits combined.
    int newMask = 0;
    for (int i = 0; i < 7; ++i)
        if (days[i])
            newMask += WeekDayBit(i);
    // A weekly schedule without a day would never run. The row keeps its former days, and the user
    // has to open the dialog again.
    if (newMask == 0) {
        Box(QStringLiteral("曜日はどれか一日を必ず選択してください"), MB_OK | MB_ICONWARNING);
        return;
    }
    const QString daysText = DaysText(newMask);
    if (daysText != grdSchedule->Cells(hcDays, r)) {
        // The mask goes in before the text, so that code reacting to the new text already finds
        // the matching mask.
        SetDayMask(r, newMask);
        grdSchedule->SetEditText(hcDays, r, daysText);
        if (SetModified)
            SetModified();
    }
}

void TfraJobGrids::FillFromShared(int row, const QString& pattern)
{
    // An id without wildcards matches one schedule at most. Without a match the row keeps its
    // other cells; with several matches, as for a typed "%", the last one read stays.
    db::ForEachRow(Session(), SharedScheduleLookupQuery(), {pattern},
                   [this, row](const db::DataSet& schedule) { FillScheduleRow(row, ScheduleRowOf(schedule)); });
}

void TfraJobGrids::grdScheduleSetEditText(int c, int r, const QString& value)
{
    // The code below writes cells of the same grid; an edit event raised by that must not mark or
    // fill the row a second time.
    if (m_filling)
        return;
    m_filling = true;
    // Clears the flag on every way out, also when the lookup in FillFromShared throws; otherwise
    // later edits would be ignored.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_filling};
    if (IsEntryRow(grdSchedule, r) && !value.isEmpty()) {
        grdSchedule->SetRowCount(grdSchedule->RowCount() + 1);
        for (int col = 0; col < ScheduleColCount; ++col) {
            grdSchedule->SetCells(col, grdSchedule->RowCount() - 1, QString());
            grdSchedule->SetObjects(col, grdSchedule->RowCount() - 1, nullptr);
        }
        // A new schedule starts enabled. This comes before the lookup below, so a shared
        // schedule's own setting replaces it.
        grdSchedule->SetCells(hcEnabled, r, QStringLiteral("1"));
    }
    if (c == hcUnit && value == kWeekly) {
        // Gives the weekly row the one day it must have: mask 1 is Sunday, and the text has to say
        // the same. It replaces days left from an earlier unit.
        SetDayMask(r, 1);
        grdSchedule->SetCells(hcDays, r, QStringLiteral("日"));
    }
    // Choosing a shared schedule takes over its stored values and leaves the row unmarked. Any
    // other edit, including the removal of the id, marks the row as changed.
    if (c == hcId && !value.isEmpty() && (Version ? Version() : 99) >= 9)
        FillFromShared(r, value);
    else
        SetChanged(r, true);
    // Unit and subday type decide which other cells of the row are open, so their shading has to
    // be painted again.
    grdSchedule->InvalidateGrid();
    MarkModified(grdSchedule, c, r);
}

void TfraJobGrids::btnInsScheduleClick()
{
    grdSchedule->setFocus();
    // The same lower bound as for steps keeps the new row below the header.
    grdSchedule->InsertRow(qMax(1, grdSchedule->Row()));
}

void TfraJobGrids::btnDelScheduleClick() { DeleteCurrentRow(grdSchedule, ScheduleColCount, true); }

} // namespace qv
