#pragma once
// Tfrmjobschedule: the definition window of one SQL Server Agent schedule (object type 117),
// owned by a connection window. From SQL Server 2005 on a shared msdb schedule that jobs
// attach (sp_add_schedule / sp_update_schedule / sp_attach_schedule / sp_detach_schedule /
// sp_delete_schedule); on SQL Server 2000 the schedule of the one job ticked in its job list.
// Writes no "use" line: every call names msdb.dbo. itself. The statements come from
// jobs_shared_schedule_text.h.
#include "admin/jobs/jobs_define_window.h"
#include "admin/jobs/jobs_shared_schedule_text.h"
#include "tables/define_script.h"

#include <array>

class QCheckBox;
class QDateEdit;
class QGridLayout;
class QIODevice;
class QLabel;
class QSpinBox;
class QTimeEdit;

namespace qv {

class TqvStringGrid;

class Tfrmjobschedule : public TfrmAgentDefine {
    Q_OBJECT
public:
    // scheduleId empty: a new schedule. Raises EAbort when the schedule's window is already
    // open (it comes forward) or the schedule cannot be read.
    Tfrmjobschedule(QObject* owner, const QString& scheduleId, const QString& objectName, TOpenMode mode = omDefine);

    // The class-level script routine: the schedule id travels in the request's schema.
    static void GetScript(IConnectionWindow* owner, const QString& scheduleId, QIODevice& stream);
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
    {
        GetScript(owner, request.schema, stream);
    }
    // "SCHEDULE - name(ID:id) @ server.database".
    static QString CaptionFor(const QString& name, const QString& id, const QString& server, const QString& database);

    TqvStrEdit* txtID = nullptr;
    TqvCheckBox* chkEnabled = nullptr;
    TqvComboBox* cmbType = nullptr;
    QSpinBox* spnInterval = nullptr;
    QLabel* lblExec = nullptr;
    std::array<TqvCheckBox*, 7> chkDays{}; // Sunday first
    QSpinBox* spnDay = nullptr;
    TqvComboBox* cmbWeek = nullptr;
    TqvComboBox* cmbDay = nullptr;
    TqvComboBox* cmbSubdayType = nullptr;
    QSpinBox* spnSubdayInterval = nullptr;
    QLabel* lblSubdayExec = nullptr;
    QDateEdit* dtpStartDay = nullptr;
    QTimeEdit* dtpStartTime = nullptr;
    QDateEdit* dtpEndDay = nullptr;
    QTimeEdit* dtpEndTime = nullptr;
    TqvStringGrid* grdJob = nullptr;

    // The window's state as statement input.
    jobs::SharedScheduleInput Input() const;
    QStringList DropLines() const override;
    // run: with the new id read back (the definition page's create).
    QStringList CreateLines(bool run) const override;
    QStringList AlterLines() const override;
    void Compile() override;
    void ChangedIsNew() override;

protected:
    void ShowData(bool isDrop) override;
    void CheckNames() override;
    QString DeleteStatement() override;
    // The source page's text adds the schedule under another name (its sp_add_schedule): that name.
    QString NameAfterApply() const override;

private:
    Tfrmjobschedule(QObject* owner, const QString& scheduleId, const QString& objectName, TOpenMode mode,
                    bool scriptMode);
    // The definition page: the name panel with the id, the schedule panel on the left (pnlLeft:
    // unit and interval, the days of a week or a month, the frequency within a day, the period)
    // and the job assignment on the right (pnlRight).
    void BuildControls();
    void BuildNamePanel();
    QWidget* BuildSchedulePanel();
    // The rows of the schedule panel's grid from `row` on; `row` ends after them.
    void AddUnitRows(QWidget* pnlLeft, QGridLayout* left, int& row);
    void AddDayRows(QWidget* pnlLeft, QGridLayout* left, int& row);
    void AddSubdayRows(QWidget* pnlLeft, QGridLayout* left, int& row);
    void AddPeriodRows(QWidget* pnlLeft, QGridLayout* left, int& row);
    QWidget* BuildJobPanel();
    void TrackScheduleChanges();
    void ReadSchedule();
    void cmbTypeChange();
    void cmbSubdayTypeChange();
    void chkDayofWeekClick(int index);
    // A change by the user (none while loading): Modified, and the actions follow it.
    void MarkChanged();
    void grdJobSetEditText(int c, int r, const QString& value);
    void DoCompile();
    QString m_loadedName;
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of admin/admin_windows.cpp).
void RegisterJobScheduleWindow(DefinitionRegistry& registry);

} // namespace qv
