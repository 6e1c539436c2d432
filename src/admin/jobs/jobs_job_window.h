#pragma once
// TfrmJob: the definition window of one SQL Server Agent job (object type 97), owned by a
// connection window: owner login, name, category, enabled flag, description, start step, and
// the step and schedule grids (TfraJobGrids). Changes go through msdb's job procedures
// (jobs_statement_text.h); no "use" line is written. A job is known by its name.
#include "admin/jobs/jobs_define_window.h"
#include "tables/define_script.h"

class QIODevice;

namespace qv {

class TfraJobGrids;

class TfrmJob : public TfrmAgentDefine {
    Q_OBJECT
public:
    // jobName empty: a new job. Raises EAbort when a window of the job is already open on the
    // connection (it comes forward) or the job cannot be read.
    TfrmJob(QObject* owner, const QString& jobName, TOpenMode mode = omDefine);

    static void GetScript(IConnectionWindow* owner, const QString& jobName, QIODevice& stream);
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
    {
        GetScript(owner, request.name, stream);
    }

    TqvDropDownCombo* cmbLogin = nullptr;
    TqvDropDownCombo* cmbCategory = nullptr;
    TqvCheckBox* chkEnabled = nullptr;
    TqvStrEdit* txtDescription = nullptr;
    TqvDropDownCombo* cmbStartStep = nullptr;
    TfraJobGrids* fraGrids = nullptr;
    // "実行(&R)": the run window of the stored job (while it exists and nothing is modified).
    QAction* actRun = nullptr;

    QStringList DropLines() const override;
    QStringList CreateLines(bool run) const override;
    QStringList AlterLines() const override;
    void ChangedIsNew() override;
    // The delete command: asks, runs sp_delete_job, says so and closes.
    void DeleteJob();
    void RunJob();

protected:
    void ShowData(bool isDrop) override;
    void CheckNames() override;
    QString DeleteStatement() override;
    // The source page's text adds the job under another name (its sp_add_job): that name.
    QString NameAfterApply() const override;

private:
    TfrmJob(QObject* owner, const QString& jobName, TOpenMode mode, bool scriptMode);
    void BuildControls();
    void FillStartSteps();
    // The start-step list refilled from the step grid, text chosen when it is an entry.
    void SetStartStep(const QString& text);
    void UpdateCaption();
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of admin/admin_windows.cpp).
void RegisterJobWindow(DefinitionRegistry& registry);

} // namespace qv
