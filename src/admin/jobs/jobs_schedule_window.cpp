/*
 * Builds the definition page of one SQL Server Agent schedule, fills it from msdb and turns its
 * controls back into SQL statements. ShowData loads the job grid, then the schedule row, and saves
 * the baselines that later changes are measured against. Input() takes a snapshot of the controls,
 * and every statement builder works from that snapshot. DoCompile previews and runs the
 * statements, finds the id of a schedule created anew, and refreshes name and caption. Below
 * version 9 a schedule belongs to one job, so ticking, reading and checking branch on Version().
 * The id is held in the disabled txtID field.
 */
#include "admin/jobs/jobs_schedule_window.h"

#include "admin/admin_tool_window.h"
#include "admin/jobs/jobs_statement_text.h"
#include "services/connection_window_iface.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/ui_helpers.h"
#include "services/wait_cursor.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/source_history.h"
#include "controls/grid/string_grid.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/definition_registry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

namespace qv {

using namespace jobs;

namespace {
DefineKind ScheduleKind()
{
    // With hasSchema false the schema of an open request has no meaning of its own here, which
    // leaves it free to carry the schedule id.
    return {.windowClass = &Tfrmjobschedule::staticMetaObject, .objType = ObjType::Schedule,
            .word = QStringLiteral("SCHEDULE"), .settingsKey = QStringLiteral("JOBSCHEDULE"),
            .menuTitle = QStringLiteral("SCHEDULE(&O)"), .hasSchema = false};
}

// These must stay identical to the entries of SubdayTexts(): the combo box is filled from that
// list, and cmbSubdayTypeChange compares its current text with these constants.
const QString kOnce = QStringLiteral("1回のみ");
const QString kHours = QStringLiteral("時間指定");
const QString kMinutes = QStringLiteral("分指定");

// 5 March 2024 becomes "20240305", the digit form ScheduleValues expects. Loading uses another
// form: ReadSchedule parses the decoded texts with slashes and colons.
QString DateDigits(const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")); }
// The time as the server reads it, whatever display format the option sets.
QString TimeDigits(const QTime& t) { return t.toString(QStringLiteral("HHmmss")); }
} // namespace

// The caption doubles as the key that finds an already open window, so the lookup before
// construction and the title set in ChangedIsNew must both come from here. Name "Nightly", id 12,
// server SRV and database msdb give "SCHEDULE - Nightly(ID:12) @ SRV.msdb".
QString Tfrmjobschedule::CaptionFor(const QString& name, const QString& id, const QString& server,
                                    const QString& database)
{
    return QStringLiteral("SCHEDULE - ") + name + QStringLiteral("(ID:") + id + QStringLiteral(") @ ") + server +
           QLatin1Char('.') + database;
}

namespace {
// One window per schedule and connection, by the caption (name and id); "" checks nothing.
QString OpenScheduleCaption(QObject* owner, const QString& id, const QString& name, bool scriptMode)
{
    // A new schedule has no id to match yet, and a script instance has to be built even while the
    // schedule's own window is open.
    if (scriptMode || id.isEmpty())
        return QString();
    // The cast gives null for a null owner or one that is no connection window; server and
    // database are then empty in the caption.
    auto* window = dynamic_cast<IConnectionWindow*>(owner);
    return Tfrmjobschedule::CaptionFor(name, id, window ? window->Server() : QString(),
                                       window ? window->DataBase() : QString());
}
} // namespace

Tfrmjobschedule::Tfrmjobschedule(QObject* owner, const QString& scheduleId, const QString& objectName, TOpenMode mode)
    : Tfrmjobschedule(owner, scheduleId, objectName, mode, false)
{
}

// The check for an open window runs inside the base class argument, before any control of this
// class exists, so an EAbort raised there leaves nothing half built here. An object name passed
// without an id is dropped, so a new schedule starts unnamed.
Tfrmjobschedule::Tfrmjobschedule(QObject* owner, const QString& scheduleId, const QString& objectName, TOpenMode mode,
                                 bool scriptMode)
    : TfrmAgentDefine(BringOpenForward(owner, staticMetaObject, OpenScheduleCaption(owner, scheduleId, objectName, scriptMode)),
                      ScheduleKind(),
                      DefineArgs{QString(), QString(), scheduleId.isEmpty() ? QString() : objectName, mode}, scriptMode)
{
    setObjectName(QStringLiteral("frmjobschedule"));
    BuildControls();
    ScrollPage(tabDefine); // a main window smaller than the page scrolls it
    // The id goes in after BuildControls, which creates txtID, and before Start(), because
    // ShowData and the caption read it from this field; the class keeps no other copy.
    txtID->setText(scheduleId);
    Start();
    if (scriptMode)
        SetIsNew(scheduleId.isEmpty());
}

void Tfrmjobschedule::BuildControls()
{
    BuildNamePanel();
    auto* split = new QHBoxLayout(tabDefine);
    split->setContentsMargins(6, 6, 6, 6);
    split->addWidget(BuildSchedulePanel(), 1);
    split->addWidget(BuildJobPanel(), 1);
    // Signals are connected only once both panels exist. Filling cmbType has already selected its
    // first entry by then without a handler attached, so cmbTypeChange is called by hand to set
    // the first enabled states, labels and limits.
    TrackScheduleChanges();
    cmbTypeChange();
}

void Tfrmjobschedule::BuildNamePanel()
{
    // The name panel: "ID" (never editable) and "名前"; no database.
    lblDatabase->hide();
    cmbDatabase->hide();
    lblName->setText(QStringLiteral("\u3000名前"));
    // The cast is unchecked: pnlName must already have a QHBoxLayout from the base class.
    // Inserting at positions 0 and 1 puts the id ahead of the widgets already in it.
    auto* names = static_cast<QHBoxLayout*>(pnlName->layout());
    auto* lblID = new QLabel(QStringLiteral("\u3000ID"), pnlName);
    txtID = new TqvStrEdit(pnlName);
    txtID->setObjectName(QStringLiteral("txtID"));
    txtID->setEnabled(false);
    txtID->setMaximumWidth(80);
    names->insertWidget(0, lblID);
    names->insertWidget(1, txtID);
}

QWidget* Tfrmjobschedule::BuildSchedulePanel()
{
    auto* pnlLeft = new QWidget(tabDefine);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QGridLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    // Each Add…Rows call takes the next free grid row by reference and advances it, so the order
    // of the calls is the order on screen. After the last one, row is the empty row below, which
    // gets the stretch and keeps the controls at the top.
    int row = 0;
    AddUnitRows(pnlLeft, left, row);
    AddDayRows(pnlLeft, left, row);
    AddSubdayRows(pnlLeft, left, row);
    AddPeriodRows(pnlLeft, left, row);
    left->setRowStretch(row, 1);
    left->setColumnStretch(2, 1);
    return pnlLeft;
}

void Tfrmjobschedule::AddUnitRows(QWidget* pnlLeft, QGridLayout* left, int& row)
{
    chkEnabled = new TqvCheckBox(pnlLeft);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled->setText(QStringLiteral("有効"));
    chkEnabled->setChecked(true);
    left->addWidget(chkEnabled, row++, 0, 1, 3);

    cmbType = new TqvComboBox(pnlLeft);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbType->addItems(UnitTexts());
    left->addWidget(new QLabel(QStringLiteral("単位"), pnlLeft), row, 0);
    left->addWidget(cmbType, row++, 1, 1, 2);

    spnInterval = new QSpinBox(pnlLeft);
    spnInterval->setObjectName(QStringLiteral("spnInterval"));
    // The upper limit is only a start value; cmbTypeChange sets it again for each unit.
    spnInterval->setRange(1, 100);
    spnInterval->setValue(1);
    lblExec = new QLabel(pnlLeft);
    lblExec->setObjectName(QStringLiteral("lblExec"));
    left->addWidget(new QLabel(QStringLiteral("間隔"), pnlLeft), row, 0);
    left->addWidget(spnInterval, row, 1);
    left->addWidget(lblExec, row++, 2);
}

void Tfrmjobschedule::AddDayRows(QWidget* pnlLeft, QGridLayout* left, int& row)
{
    auto* grpWeek = new QGroupBox(QStringLiteral("実行曜日(週)"), pnlLeft);
    auto* weekLayout = new QGridLayout(grpWeek);
    const QStringList dayNames = WeekDayNames();
    const char* names7[] = {"chkSunday", "chkMonday", "chkTuesday", "chkWednesday", "chkThursday", "chkFriday",
                            "chkSaturday"};
    // The index is Sunday first, as in WeekDayNames() and WeekDayBit(); Input() and ReadSchedule
    // rely on chkDays keeping that order. Only the screen position differs.
    for (int i = 0; i < 7; ++i) {
        chkDays[size_t(i)] = new TqvCheckBox(grpWeek);
        chkDays[size_t(i)]->setObjectName(QLatin1String(names7[i]));
        chkDays[size_t(i)]->setText(dayNames[i]);
        // Sunday starts ticked, which establishes the rule chkDayofWeekClick keeps: at least one
        // day is set.
        chkDays[size_t(i)]->setChecked(i == 0);
        // Monday first on screen, Sunday last.
        const int pos = (i + 6) % 7;
        // Four boxes fit in a row. Monday (i = 1) gets pos 0, row 0 column 0; Sunday (i = 0) gets
        // pos 6, row 1 column 2.
        weekLayout->addWidget(chkDays[size_t(i)], pos / 4, pos % 4);
        // clicked, unlike toggled, is not emitted by setChecked, so neither loading a schedule nor
        // the handler's own re-ticking calls the handler.
        connect(chkDays[size_t(i)], &QCheckBox::clicked, this, [this, i] { chkDayofWeekClick(i); });
    }
    left->addWidget(grpWeek, row++, 0, 1, 3);

    auto* grpDay = new QGroupBox(QStringLiteral("実行日（月）"), pnlLeft);
    auto* dayLayout = new QHBoxLayout(grpDay);
    spnDay = new QSpinBox(grpDay);
    spnDay->setObjectName(QStringLiteral("spnDay"));
    spnDay->setRange(1, 31);
    spnDay->setValue(1);
    dayLayout->addWidget(spnDay);
    dayLayout->addWidget(new QLabel(QStringLiteral("日に実行"), grpDay));
    dayLayout->addStretch();
    left->addWidget(grpDay, row++, 0, 1, 3);

    auto* grpRel = new QGroupBox(QStringLiteral("実行曜日（月）"), pnlLeft);
    auto* relLayout = new QHBoxLayout(grpRel);
    cmbWeek = new TqvComboBox(grpRel);
    cmbWeek->setObjectName(QStringLiteral("cmbWeek"));
    cmbWeek->addItems(WeekTexts());
    cmbDay = new TqvComboBox(grpRel);
    cmbDay->setObjectName(QStringLiteral("cmbDay"));
    cmbDay->addItems(RelativeDayTexts());
    relLayout->addWidget(cmbWeek);
    relLayout->addWidget(cmbDay);
    relLayout->addStretch();
    left->addWidget(grpRel, row++, 0, 1, 3);
}

void Tfrmjobschedule::AddSubdayRows(QWidget* pnlLeft, QGridLayout* left, int& row)
{
    cmbSubdayType = new TqvComboBox(pnlLeft);
    cmbSubdayType->setObjectName(QStringLiteral("cmbSubdayType"));
    cmbSubdayType->addItems(SubdayTexts());
    left->addWidget(new QLabel(QStringLiteral("一日の頻度"), pnlLeft), row, 0);
    left->addWidget(cmbSubdayType, row++, 1, 1, 2);

    spnSubdayInterval = new QSpinBox(pnlLeft);
    spnSubdayInterval->setObjectName(QStringLiteral("spnSubdayInterval"));
    spnSubdayInterval->setRange(1, 100);
    spnSubdayInterval->setValue(1);
    lblSubdayExec = new QLabel(pnlLeft);
    lblSubdayExec->setObjectName(QStringLiteral("lblSubdayExec"));
    left->addWidget(new QLabel(QStringLiteral("間隔"), pnlLeft), row, 0);
    left->addWidget(spnSubdayInterval, row, 1);
    left->addWidget(lblSubdayExec, row++, 2);
}

void Tfrmjobschedule::AddPeriodRows(QWidget* pnlLeft, QGridLayout* left, int& row)
{
    const auto datePicker = [pnlLeft](const char* name) {
        auto* d = new QDateEdit(pnlLeft);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
        return d;
    };
    const auto timePicker = [pnlLeft](const char* name) {
        auto* t = new QTimeEdit(pnlLeft);
        t->setObjectName(QLatin1String(name));
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    dtpStartDay = datePicker("dtpStartDay");
    dtpStartTime = timePicker("dtpStartTime");
    dtpEndDay = datePicker("dtpEndDay");
    // The last day of year 9999 at 23:59:59 is how msdb expresses a schedule without an end, so a
    // new schedule runs on indefinitely unless the user changes it.
    dtpEndDay->setDate(QDate(9999, 12, 31));
    dtpEndTime = timePicker("dtpEndTime");
    dtpEndTime->setTime(QTime(23, 59, 59));
    left->addWidget(new QLabel(QStringLiteral("開始日"), pnlLeft), row, 0);
    left->addWidget(dtpStartDay, row++, 1);
    left->addWidget(new QLabel(QStringLiteral("開始時間"), pnlLeft), row, 0);
    left->addWidget(dtpStartTime, row++, 1);
    left->addWidget(new QLabel(QStringLiteral("終了日"), pnlLeft), row, 0);
    left->addWidget(dtpEndDay, row++, 1);
    left->addWidget(new QLabel(QStringLiteral("終了時間"), pnlLeft), row, 0);
    left->addWidget(dtpEndTime, row++, 1);
}

QWidget* Tfrmjobschedule::BuildJobPanel()
{
    auto* pnlRight = new QGroupBox(QStringLiteral("ジョブ割当"), tabDefine);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    auto* right = new QVBoxLayout(pnlRight);
    grdJob = new TqvStringGrid(pnlRight);
    grdJob->setObjectName(QStringLiteral("grdJob"));
    grdJob->SetColCount(2);
    // Row 0 is the header and jobs start at row 1, which is why the loops over this grid begin at
    // 1. Column 0 holds "1" for a ticked job, column 1 the job name.
    SetDataRows(grdJob, 0);
    grdJob->SetHeader({QStringLiteral("割当"), QStringLiteral("ジョブ")});
    grdJob->SetColWidths(0, 40);
    grdJob->SetColWidths(1, 200);
    grdJob->SetGridMode(TqvGridEditorMode::geAccess);
    // The job names are the server's jobs, listed to be ticked: no cell takes text (the check
    // boxes toggle without the cell editor).
    grdJob->SetGridOptions(grdJob->GridOptions() & ~TGridOptions(goEditing | goAlwaysShowEditor));
    grdJob->OnSetEditText = [this](TqvStringGrid*, int c, int r, const QString& v) { grdJobSetEditText(c, r, v); };
    right->addWidget(grdJob);
    return pnlRight;
}

void Tfrmjobschedule::TrackScheduleChanges()
{
    // Every control sets Modified; the unit and subday type set the enabled states too.
    for (QWidget* w : std::initializer_list<QWidget*>{chkEnabled, cmbWeek, cmbDay})
        TrackChanges(w);
    // The controls also signal when code sets them; MarkChanged filters out the changes made
    // during loading. The weekday boxes are missing below because chkDayofWeekClick marks their
    // changes.
    const auto changed = [this] { MarkChanged(); };
    for (QSpinBox* s : {spnInterval, spnDay, spnSubdayInterval})
        connect(s, &QSpinBox::valueChanged, this, changed);
    for (QDateTimeEdit* d : std::initializer_list<QDateTimeEdit*>{dtpStartDay, dtpStartTime, dtpEndDay, dtpEndTime})
        connect(d, &QDateTimeEdit::dateTimeChanged, this, changed);
    // The enabled states and limits follow the unit even while a schedule is loading; only the
    // marking in changed() is held back then. ReadSchedule depends on this to get the right
    // interval limit.
    connect(cmbType, &QComboBox::currentTextChanged, this, [this, changed] {
        cmbTypeChange();
        changed();
    });
    connect(cmbSubdayType, &QComboBox::currentTextChanged, this, [this, changed] {
        cmbSubdayTypeChange();
        changed();
    });
}

// Derives the state of all dependent controls from the unit text alone, so it can be called at any
// time and repeatedly. Disabled controls keep their values, and Input() reads them regardless of
// their state.
void Tfrmjobschedule::cmbTypeChange()
{
    const QString unit = cmbType->currentText();
    const bool recurring = IsRecurringUnit(unit);
    spnInterval->setEnabled(recurring);
    cmbSubdayType->setEnabled(recurring);
    dtpStartDay->setEnabled(!IsStartlessUnit(unit));
    dtpStartTime->setEnabled(!IsStartlessUnit(unit));
    // Lowering the maximum clamps the value at once: an interval of 45 weeks becomes 31 on
    // switching to days, and switching back does not restore 45.
    spnInterval->setMaximum(unit == QStringLiteral("日ごと") ? 31 : 100);
    const bool weekly = unit == QStringLiteral("週ごと");
    for (TqvCheckBox* c : chkDays)
        c->setEnabled(weekly);
    spnDay->setEnabled(unit == QStringLiteral("月ごと(日付指定)"));
    cmbWeek->setEnabled(unit == QStringLiteral("月ごと(相対指定)"));
    cmbDay->setEnabled(unit == QStringLiteral("月ごと(相対指定)"));
    if (!recurring)
        lblExec->clear();
    else if (unit == QStringLiteral("日ごと"))
        lblExec->setText(QStringLiteral("日ごとに実行"));
    else if (weekly)
        lblExec->setText(QStringLiteral("週ごとに実行"));
    else
        lblExec->setText(QStringLiteral("ヶ月ごとに実行"));
    // The subday controls depend on the unit as well as on their own combo box, so they are worked
    // out again after each unit change.
    cmbSubdayTypeChange();
}

void Tfrmjobschedule::cmbSubdayTypeChange()
{
    const QString subday = cmbSubdayType->currentText();
    // An interval within the day needs both a recurring unit and a subday type other than once;
    // the subday text alone is not enough, since it stays selected while its combo box is
    // disabled.
    const bool repeats = IsRecurringUnit(cmbType->currentText()) && subday != kOnce;
    spnSubdayInterval->setEnabled(repeats);
    dtpEndDay->setEnabled(repeats);
    dtpEndTime->setEnabled(repeats);
    if (subday == kHours) {
        lblSubdayExec->setText(QStringLiteral("時間ごとに実行"));
        // The limit clamps here too: 45 minutes becomes 24 when the type changes to hours. For the
        // once type the last limit stays, as the field is then disabled.
        spnSubdayInterval->setMaximum(24);
    } else if (subday == kMinutes) {
        lblSubdayExec->setText(QStringLiteral("分ごとに実行"));
        spnSubdayInterval->setMaximum(60);
    } else {
        lblSubdayExec->clear();
    }
}

void Tfrmjobschedule::chkDayofWeekClick(int index)
{
    bool any = false;
    for (TqvCheckBox* c : chkDays)
        any = any || c->isChecked();
    // Unticking the last day is undone on the box just clicked. The selection ends as it was, so
    // the method returns without marking a change.
    if (!any) {
        chkDays[size_t(index)]->setChecked(true); // at least one day stays ticked
        return;
    }
    MarkChanged();
}

void Tfrmjobschedule::grdJobSetEditText(int c, int r, const QString& value)
{
    // Before version 9 a schedule belongs to a single job, so ticking one row clears the others,
    // much like radio buttons. The empty string counts as unticked, because Input() accepts only
    // "1".
    if (c == 0 && Version() < 9 && value == QStringLiteral("1"))
        for (int i = 1; i < grdJob->RowCount(); ++i)
            if (i != r)
                grdJob->SetCells(0, i, QString());
    MarkChanged();
}

void Tfrmjobschedule::MarkChanged()
{
    // ShowData holds the loading guard while it fills the controls; without this test, opening a
    // schedule would already show it as modified.
    if (m_loading)
        return;
    SetModified(true);
    UpdateActions(); // 作成 on with the change, as for the name field
}

SharedScheduleInput Tfrmjobschedule::Input() const
{
    SharedScheduleInput in;
    in.version = Version();
    in.id = txtID->text();
    in.name = txtName->text();
    // Both names travel along, the one loaded and the one now in the field, so a rename can be
    // told from an unchanged name.
    in.loadedName = m_loadedName;
    ScheduleValues& v = in.values;
    v.enabled = chkEnabled->isChecked();
    v.unit = cmbType->currentText();
    v.interval = QString::number(spnInterval->value());
    v.dayOfMonth = QString::number(spnDay->value());
    v.week = cmbWeek->currentText();
    v.relativeDay = cmbDay->currentText();
    // Sums one bit per ticked day onto a mask that starts at 0: Monday (2) and Wednesday (8) give
    // 10.
    for (int i = 0; i < 7; ++i)
        if (chkDays[size_t(i)]->isChecked())
            v.dayMask += WeekDayBit(i);
    v.subdayType = cmbSubdayType->currentText();
    v.subdayInterval = QString::number(spnSubdayInterval->value());
    v.startDate = DateDigits(dtpStartDay->date());
    v.startTime = TimeDigits(dtpStartTime->time());
    v.endDate = DateDigits(dtpEndDay->date());
    v.endTime = TimeDigits(dtpEndTime->time());
    for (int r = 1; r < grdJob->RowCount(); ++r) {
        if (grdJob->Cells(1, r).isEmpty())
            continue;
        // The saved copy dates from the last ShowData. Current and former tick together tell a
        // newly assigned job (ticked, was not) from a removed one (not ticked, was). The row check
        // keeps rows beyond the saved copy from being looked up; they count as not ticked before.
        const bool was = r < grdJob->SaveRowCount() && grdJob->SaveCells(0, r) == QStringLiteral("1");
        in.jobs << ScheduleJobTick{grdJob->Cells(1, r), grdJob->Cells(0, r) == QStringLiteral("1"), was};
    }
    return in;
}

void Tfrmjobschedule::ChangedIsNew()
{
    TfrmDefine::ChangedIsNew();
    // This has to follow the base class call so that the panel ends up enabled whatever that call
    // set.
    pnlName->setEnabled(true); // a rename is an edit of an existing schedule too
    if (ScriptMode())
        return;
    IConnectionWindow* conn = OwnerForm();
    if (IsNew()) {
        setWindowTitle(QStringLiteral("SCHEDULE - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else {
        // Uses the same builder as the lookup in the constructor; a title put together differently
        // would let a second window open for the same schedule.
        setWindowTitle(CaptionFor(txtName->text(), txtID->text(), conn ? conn->Server() : QString(),
                                  conn ? conn->DataBase() : QString()));
        SetTaskCaption(txtName->text() + QStringLiteral("(ID:") + txtID->text() + QLatin1Char(')'));
    }
}

void Tfrmjobschedule::ShowData(bool isDrop)
{
    WaitCursor cursor;
    // The guard lasts until the method returns, so none of the values set below reaches
    // SetModified through MarkChanged.
    const Loading loading(this);
    dtpStartDay->setDate(QDate::currentDate());
    SetDataRows(grdJob, 0);
    // Below version 9 the job of an existing schedule is only shown; it can be chosen just while
    // the schedule is new.
    grdJob->SetEditStyles(0, Version() < 9 && !IsNew() ? TqvGridEditStyle::geViewCheckBox : TqvGridEditStyle::geCheckBox);
    TObjectSession* s = Session();
    QList<QStringList> rows;
    db::ForEachRow(s, ScheduleJobsQuery(), {txtID->text()}, [&rows](const db::DataSet& job) {
        // The query returns the job name first and the tick second; the grid wants them the other
        // way round. Any flag other than "1" is stored as empty.
        rows << QStringList{job.Fields().at(1)->AsString() == QStringLiteral("1") ? QStringLiteral("1") : QString(),
                            job.Fields().at(0)->AsString()};
    });
    grdJob->setEnabled(!rows.isEmpty());
    SetDataRows(grdJob, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        grdJob->SetRows(i + 1, rows[i]);
    // The job grid must be filled by now, since ReadSchedule looks up the ticked job in it on
    // servers below version 9.
    if (!IsNew())
        ReadSchedule();
    // Needed although the combo box has a handler: Qt sends no change signal when the loaded unit
    // equals the one already selected, and a new schedule loads none.
    cmbTypeChange();
    // The baselines are taken only after everything is loaded. Saved earlier, the grid would make
    // Input() report existing assignments as new ones, and m_loadedName would hold the previous
    // name.
    txtName->Save();
    m_loadedName = txtName->text();
    grdJob->Save();
    // Comes last because the statement builders read the controls and the baselines through
    // Input().
    if (SourcePageActive() || SourceMode == smText)
        SetSourceLines(ScriptText(isDrop));
}

void Tfrmjobschedule::ReadSchedule()
{
    const int version = Version();
    QStringList params;
    // Below version 9 the query takes the job's name ahead of the schedule id, so the order of
    // these two additions matters.
    if (version < 9)
        params << Input().FirstTickedJob();
    params << txtID->text();
    const LoadedSchedule loaded = ScheduleFromCatalog(ReadDefinitionRow(ScheduleReadQuery(version), params, 12));
    {
        // Keeps the name field's own signals quiet, so that filling it in does not count as
        // typing.
        const QSignalBlocker block(txtName);
        txtName->setText(loaded.name);
    }
    const DecodedSchedule d = DecodeSchedule(loaded.schedule);
    chkEnabled->setChecked(d.enabled);
    // The unit is set before the interval because its handler sets the limit. With a daily limit
    // of 31 still in force, a weekly interval of 50 would be cut to 31. A text not in the list
    // gives index -1, which leaves nothing selected.
    cmbType->setCurrentIndex(cmbType->findText(d.unit));
    // An empty text means the row carries no such value for its unit; the control then keeps what
    // it had instead of falling to its minimum. The other isEmpty() tests below work the same way.
    if (!d.interval.isEmpty())
        spnInterval->setValue(d.interval.toInt());
    // For other units the boxes are left alone; a mask of 0 would untick them all and break the
    // rule that one day stays set. A mask of 42 (2 + 8 + 32) ticks Monday, Wednesday and Friday.
    if (d.unit == QStringLiteral("週ごと"))
        for (int i = 0; i < 7; ++i)
            chkDays[size_t(i)]->setChecked(d.dayMask & WeekDayBit(i));
    if (!d.dayOfMonth.isEmpty())
        spnDay->setValue(d.dayOfMonth.toInt());
    if (!d.week.isEmpty())
        cmbWeek->setCurrentIndex(cmbWeek->findText(d.week));
    if (!d.relativeDay.isEmpty())
        cmbDay->setCurrentIndex(cmbDay->findText(d.relativeDay));
    // Again the type goes before its interval: 45 minutes set under the limit for hours would be
    // cut to 24.
    cmbSubdayType->setCurrentIndex(cmbSubdayType->findText(d.subdayType));
    if (!d.subdayInterval.isEmpty())
        spnSubdayInterval->setValue(d.subdayInterval.toInt());
    const auto date = [](const QString& text) { return QDate::fromString(text, QStringLiteral("yyyy/MM/dd")); };
    const auto time = [](const QString& text) { return QTime::fromString(text, QStringLiteral("HH:mm:ss")); };
    // A text that is empty or does not parse gives an invalid date, and the control keeps its
    // present value, such as today's date set by ShowData.
    if (const QDate v = date(d.startDate); v.isValid())
        dtpStartDay->setDate(v);
    if (const QDate v = date(d.endDate); v.isValid())
        dtpEndDay->setDate(v);
    if (const QTime v = time(d.startTime); v.isValid())
        dtpStartTime->setTime(v);
    if (const QTime v = time(d.endTime); v.isValid())
        dtpEndTime->setTime(v);
}

void Tfrmjobschedule::CheckNames()
{
    if (txtName->text().isEmpty())
        Warn(QStringLiteral("名前を入力して下さい。"), txtName);
    // From version 9 on a schedule may exist without any job, so the assignment is required only
    // on older servers.
    if (Version() < 9 && Input().FirstTickedJob().isEmpty())
        Warn(QStringLiteral("割当先のジョブを選択して下さい。"), txtName);
}

// This and the builders below take a fresh Input() on each call, so their text reflects the
// controls at that moment.
QStringList Tfrmjobschedule::DropLines() const { return SharedScheduleDrop(Input()); }

QStringList Tfrmjobschedule::CreateLines(bool run) const { return SharedScheduleCreate(Input(), run); }

QStringList Tfrmjobschedule::AlterLines() const { return SharedScheduleAlter(Input()); }

QString Tfrmjobschedule::NameAfterApply() const
{
    // Only a source text can add the schedule under a name other than the one in the field. An
    // empty result means no different name, and DoCompile then stays with the field's name.
    if (IsNew() || !SourcePageActive())
        return {};
    // Exact comparison: a schedule renamed in letter case only is stored under the case written.
    const QString created = AddedScheduleName(SourceLines(), Version());
    return created == txtName->text() ? QString() : created;
}

QString Tfrmjobschedule::DeleteStatement() { return SharedScheduleDelete(Input()); }

void Tfrmjobschedule::Compile() { Guard([this] { DoCompile(); }); }

void Tfrmjobschedule::DoCompile()
{
    // Must precede GetDDL(), so that a value still being edited is in its control when the
    // statements are built.
    ExitActiveControl(this); // ends a cell edit
    CheckNames();
    QStringList lines = GetDDL();
    if (lines.join(QString()).trimmed().isEmpty()) {
        Box(QStringLiteral("変更箇所が見つかりませんでした。"), MB_OK | MB_ICONWARNING);
        TqvForm::SetIsNew(false);
        pagObjectChange();
        return;
    }
    const bool full = IsFullScript();
    // The definition page's create keeps the id sp_add_schedule gives back; a script of the
    // source page is the user's own.
    const bool keptId = full && DefinePageActive() && Version() >= 9;
    // Taken before the run, so it keeps the old id for SaveBeforeSource even though txtID is
    // overwritten further down.
    const SharedScheduleInput in = Input();
    // The name the schedule has after the run: a source text may add it under another one.
    const QString renamed = IsNew() ? QString() : NameAfterApply();
    const QString nameAfter = renamed.isEmpty() ? in.name : renamed;
    QWidget* main = MainWindowWidget();
    // Leaving the preview without confirming ends here: nothing has been executed, and the window
    // keeps its edits and modified state.
    if (!TfrmDDLPreview::ShowWindow(lines, QString(), QString(), in.name, main))
        return;
    TObjectSession* session = Session();
    const ScriptContext context{session, dynamic_cast<TfrmObject*>(OwnerForm())};
    // A shared schedule's name need not be unique: the schedules that bear the name before the
    // run are not the one it adds.
    const bool byName = full && !keptId && Version() >= 9;
    // Has to be read before RunAndWait; afterwards the new schedule could not be told from older
    // ones of the same name.
    const QStringList namesakes =
        byName ? db::ColumnTexts(session, SharedScheduleIdByNameQuery(), {nameAfter}) : QStringList();
    // The old definition must be fetched before the run replaces it; a new schedule has none to
    // keep.
    if (!IsNew())
        SaveBeforeSource(context, QString(), in.id, in.name, ObjType::Schedule); // the script is read by the id
    TfrmDDLExec::RunAndWait(session, lines, main);
    if (full) {
        // Never the highest id on the server: that may be a schedule someone else created
        // meanwhile, which the window would then show, change and delete.
        QString id;
        // Covers two cases: a create from the definition page, whose id was kept, and servers
        // below version 9. The kept id is dropped only after it has been read and the query
        // closed.
        if (!byName) {
            db::Query* q = session->OpenSQL(SharedScheduleNewIdQuery(in));
            id = q->Eof() ? QString() : q->Fields().at(0)->AsString();
            q->Close();
            if (keptId)
                session->ExecuteSQL(SharedScheduleNewIdDrop());
        } else {
            // Only one schedule of the name that was not there before is the one just created.
            QStringList added = db::ColumnTexts(session, SharedScheduleIdByNameQuery(), {nameAfter});
            // If ids 4 and 9 bore the name before and 4, 9 and 15 do now, 15 is left and taken.
            // With none or several left, the id stays empty.
            added.removeIf([&namesakes](const QString& found) { return namesakes.contains(found); });
            if (added.size() == 1)
                id = added.first();
        }
        txtID->setText(id);
    }
    // Follows the update of txtID, because a recreated schedule is found only under its new id.
    // When the schedule was merely altered, txtID still holds the old one.
    SaveAfterSource(context, QString(), txtID->text(), nameAfter, ObjType::Schedule);
    TqvForm::SetIsNew(false);
    ShowAppliedName(renamed); // the name panel, caption and task button name the schedule as it is now
    pagObjectChange();
}

void Tfrmjobschedule::GetScript(IConnectionWindow* owner, const QString& scheduleId, QIODevice& stream)
{
    // The window is never shown; script mode skips the check for an open one and leaves the
    // captions alone. The name is passed empty because ReadSchedule supplies it, and the
    // unique_ptr frees the window even if writing raises an exception.
    std::unique_ptr<Tfrmjobschedule> w(
        new Tfrmjobschedule(owner ? owner->connectionWidget() : nullptr, scheduleId, QString(), omDefine, true));
    w->WriteScriptTo(stream);
    Abort();
}

void RegisterJobScheduleWindow(DefinitionRegistry& registry)
{
    // The factory uses the public constructor, so a request for a schedule already on screen goes
    // through the open window check first.
    registry.Window("Tfrmjobschedule", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new Tfrmjobschedule(owner, r.schema, r.name, r.mode); // the schedule id comes as the schema
    })
        .Opens({ObjType::Schedule})
        .Script<Tfrmjobschedule>({ObjType::Schedule})
        .Help("jobs");
}

} // namespace qv
