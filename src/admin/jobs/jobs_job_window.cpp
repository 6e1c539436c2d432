/*
 * Edits one SQL Server Agent job and turns the state of its controls into the msdb scripts that
 * create, alter or drop it. The private constructor checks for an open window of the same job,
 * builds the controls and only then calls Start. ShowData fills the header fields and the grids
 * from the catalog, and the script methods read the same widgets back through Header and fraGrids,
 * so the widgets hold the edited job. The start step is an entry of a list derived from the step
 * grid and has to be rebuilt after the grid changes. Running and deleting work on the stored job
 * by its name.
 */
#include "admin/jobs/jobs_job_window.h"

#include "admin/jobs/jobs_grid_text.h"
#include "admin/jobs/jobs_grids.h"
#include "admin/admin_tool_window.h"
#include "admin/jobs/jobs_run_window.h"
#include "admin/jobs/jobs_statement_text.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/ui_helpers.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "controls/grid/string_grid.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/dropped_errors.h"
#include "tables/definition_registry.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace qv {

using namespace jobs;

namespace {
// A job is known by its name alone, hence hasSchema false. The windowClass is the same meta object
// the constructor passes to BringOpenForward.
DefineKind JobKind()
{
    return {.windowClass = &TfrmJob::staticMetaObject, .objType = ObjType::Job, .word = QStringLiteral("JOB"),
            .settingsKey = QStringLiteral("JOB"), .menuTitle = QStringLiteral("JOB(&O)"), .hasSchema = false};
}
} // namespace

namespace {
// One window per job and connection, whoever owns the job: the caption carries the owner,
// which may differ from the login of the connection, so the windows are compared by job name.
TqvForm::SameWindow SameJob(QObject* owner, const QString& jobName, bool scriptMode)
{
    // With no predicate there is nothing to match: a script run must not stop at an open window of
    // the job, and a new job has no name yet, so several new windows can stand side by side.
    if (scriptMode || jobName.isEmpty())
        return {};
    // A window still in the new state is passed over even if the same name has been typed into it,
    // since it does not yet stand for a stored job. The name comparison is exact, letter case
    // included.
    return [owner, jobName](const QWidget* w) {
        auto* job = qobject_cast<const TfrmJob*>(w);
        if (!job || job->IsNew() || job->txtName->text() != jobName)
            return false;
        IConnectionWindow* conn = job->OwnerForm();
        return conn && conn->connectionWidget() == owner;
    };
}
} // namespace

TfrmJob::TfrmJob(QObject* owner, const QString& jobName, TOpenMode mode) : TfrmJob(owner, jobName, mode, false) {}

// BringOpenForward runs while the base class argument is evaluated, so when it raises for a job
// already open, no part of this window has been built.
TfrmJob::TfrmJob(QObject* owner, const QString& jobName, TOpenMode mode, bool scriptMode)
    : TfrmAgentDefine(BringOpenForward(owner, staticMetaObject, SameJob(owner, jobName, scriptMode)), JobKind(),
                      DefineArgs{QString(), QString(), jobName, mode}, scriptMode)
{
    setObjectName(QStringLiteral("frmJob"));
    BuildControls();
    ScrollPage(tabDefine); // a main window smaller than the page scrolls it
    // Wide enough for every column of the step grid, as far as the main window's area allows
    // (the area bounds a new window).
    int columns = 0;
    // Each column counts with its grid line, and 80 pixels are added for what surrounds the grid:
    // columns adding up to 900 ask for a width of 980, while a window already 1000 wide keeps its
    // width.
    for (int c = 0; c < fraGrids->grdStep->ColCount(); ++c)
        columns += fraGrids->grdStep->ColWidths(c) + fraGrids->grdStep->GridLineWidth();
    resize(std::max(width(), columns + 80), std::max(height(), 600));
    // This is the default owner for a new job; for a stored job ShowData replaces it with the
    // owner read from the catalog.
    if (IConnectionWindow* conn = OwnerForm())
        cmbLogin->setEditText(conn->Login());
    // Must stay last: ShowData, CheckNames and the script methods use the combos and fraGrids
    // without testing them for null.
    Start();
}

// Adds the job's own controls to the page and toolbar the base class has made. Lists that need the
// server get a drop-down callback instead of being filled here, so building the window runs none
// of their queries.
void TfrmJob::BuildControls()
{
    // A job belongs to no user database, its procedures being in msdb, so the inherited database
    // choice is hidden.
    lblDatabase->hide();
    cmbDatabase->hide();
    // pnlName must carry a QHBoxLayout: the cast is not checked, and the insertWidget calls below
    // depend on it.
    auto* names = static_cast<QHBoxLayout*>(pnlName->layout());
    auto* lblLogin = new QLabel(QStringLiteral("ログイン"), pnlName);
    cmbLogin = new TqvDropDownCombo(pnlName);
    cmbLogin->setObjectName(QStringLiteral("cmbLogin"));
    cmbLogin->setEditable(true);
    cmbLogin->setMinimumContentsLength(12);
    cmbLogin->OnDropDown = [this] {
        FillDropDown(cmbLogin, [this] { return db::ColumnTexts(Session(), JobLoginQuery(Version()), {}); });
    };
    // Positions 0 and 1 put the login ahead of the name controls already in the row, in the
    // owner.name order that the caption uses too.
    names->insertWidget(0, lblLogin);
    names->insertWidget(1, cmbLogin, 2);
    TrackChanges(cmbLogin);

    // Tight rows: the page fits the main area of a 1024 x 720 main window with both grids.
    auto* layout = new QVBoxLayout(tabDefine);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* header = new QGridLayout;
    header->setVerticalSpacing(2);
    cmbCategory = new TqvDropDownCombo(tabDefine);
    cmbCategory->setObjectName(QStringLiteral("cmbCategory"));
    cmbCategory->setEditable(true);
    // The list shows the CategoryJa text and Header converts the chosen one back with CategoryEn.
    // The two must undo each other, or a script would name a category the server does not have.
    cmbCategory->OnDropDown = [this] {
        FillDropDown(cmbCategory, [this] {
            QStringList list = db::ColumnTexts(Session(), JobCategoryQuery(), {}, 2);
            for (QString& category : list)
                category = CategoryJa(category);
            return list;
        });
    };
    chkEnabled = new TqvCheckBox(tabDefine);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled->setText(QStringLiteral("有効"));
    chkEnabled->setChecked(true);
    txtDescription = new TqvStrEdit(tabDefine);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    // 512 characters is the length of the @description parameter of sp_add_job.
    txtDescription->setMaxLength(512);
    cmbStartStep = new TqvDropDownCombo(tabDefine);
    cmbStartStep->setObjectName(QStringLiteral("cmbStartStep"));
    // A step of the list (its number is what the statements pass): no free text.
    cmbStartStep->setEditable(false);
    cmbStartStep->setMinimumContentsLength(16);
    cmbStartStep->OnDropDown = [this] { FillStartSteps(); };
    header->addWidget(new QLabel(QStringLiteral("カテゴリ"), tabDefine), 0, 0);
    header->addWidget(cmbCategory, 0, 1);
    header->addWidget(chkEnabled, 0, 2);
    header->addWidget(new QLabel(QStringLiteral("コメント"), tabDefine), 1, 0);
    header->addWidget(txtDescription, 1, 1, 1, 2);
    header->addWidget(new QLabel(QStringLiteral("開始ステップ"), tabDefine), 2, 0);
    header->addWidget(cmbStartStep, 2, 1);
    header->setColumnStretch(1, 1);
    layout->addLayout(header);
    fraGrids = new TfraJobGrids(tabDefine);
    fraGrids->Session = [this] { return Session(); };
    fraGrids->Version = [this] { return Version(); };
    fraGrids->Modified = [this] { return Modified(); };
    fraGrids->SetModified = [this] {
        // Filling the grids also reaches this callback. Without the test a job just read would
        // count as modified, and 実行 would be off from the start.
        if (m_loading)
            return;
        SetModified(true);
        UpdateActions(); // 作成 on and 実行 off with the change, as for the header fields
    };
    fraGrids->Databases = [this] {
        QStringList list;
        Session()->GetDatabase(list);
        return list;
    };
    layout->addWidget(fraGrids, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{cmbCategory, chkEnabled, txtDescription, cmbStartStep})
        TrackChanges(w);

    // The job's own delete question and note.
    disconnect(actDelete, &QAction::triggered, nullptr, nullptr);
    // The disconnect before this removes every receiver of triggered, including the base class's
    // handler. Without it one click would start two deletes.
    connect(actDelete, &QAction::triggered, this, [this] { DeleteJob(); });

    actRun = new QAction(imgMain(28), QStringLiteral("実行(&R)"), this);
    actRun->setObjectName(QStringLiteral("actRun"));
    connect(actRun, &QAction::triggered, this, [this] { Guard([this] { RunJob(); }); });
    // 実行 goes directly after 作成: with actCompile at index 1 of 4 actions, it is inserted before
    // the one at index 2. If actCompile is last or absent, before is null and insertAction
    // appends.
    const QList<QAction*> bar = tolCmd->actions();
    const qsizetype at = bar.indexOf(actCompile);
    QAction* before = at >= 0 && at + 1 < bar.size() ? bar.at(at + 1) : nullptr;
    tolCmd->insertAction(before, actRun);
    if (QWidget* b = tolCmd->widgetForAction(actRun))
        b->setMinimumWidth(78);
    mnuTool->insertAction(actRefresh, actRun);
    // Changes of actCompile and actDelete serve as the signal that the new or modified state may
    // have changed. The direct call at the end sets the first state, before either action has
    // changed.
    const auto updateRun = [this] { actRun->setEnabled(!IsNew() && !Modified()); };
    connect(actCompile, &QAction::changed, this, updateRun);
    connect(actDelete, &QAction::changed, this, updateRun);
    updateRun();
}

void TfrmJob::RunJob()
{
    // Tested again here because the method is public and can be called without the action. The run
    // window receives only the name, so unsaved edits would not be part of the run.
    if (IsNew() || Modified())
        return;
    IConnectionWindow* conn = OwnerForm();
    QWidget* owner = conn ? conn->connectionWidget() : nullptr;
    if (!owner)
        return;
    auto* w = new TfrmExecJOB(owner, txtName->text());
    if (IMainWindow* main = MainWindow())
        main->AddChildWindow(w);
}

// Runs as the list drops down, so that steps added, moved or renamed in the grid since the last
// fill appear while the choice is kept.
void TfrmJob::FillStartSteps() { SetStartStep(cmbStartStep->currentText()); }

// Entries have the form number:name, counted from 1, so a second step called Load becomes
// "2:Load". The number keeps entries distinct even when two steps share a name.
void TfrmJob::SetStartStep(const QString& text)
{
    QStringList list;
    const QList<JobStepRow> steps = fraGrids->Steps();
    for (int i = 0; i < steps.size(); ++i)
        list << QString::number(i + 1) + QLatin1Char(':') + steps[i].name;
    // Refilling the list is not an edit by the user; the blocker keeps clear and setCurrentIndex
    // from being tracked as a change.
    const QSignalBlocker block(cmbStartStep);
    // If "2:Load" was chosen and the step is now called Import, the text is not found, but index 1
    // is still inside the list and "2:Import" gets chosen.
    int at = int(list.indexOf(text));
    // A step renamed in the grid since: the start step stays the step at its place.
    if (at < 0 && !text.isEmpty() && cmbStartStep->currentIndex() >= 0 && cmbStartStep->currentIndex() < list.size())
        at = cmbStartStep->currentIndex();
    // The old index has to be read before this, because clear resets it to -1. When neither text
    // nor place fits, at stays -1 and no entry is chosen.
    cmbStartStep->clear();
    cmbStartStep->addItems(list);
    cmbStartStep->setCurrentIndex(at);
}

void TfrmJob::ChangedIsNew()
{
    TfrmDefine::ChangedIsNew();
    UpdateCaption();
    // actRun is null until late in BuildControls; a change before that is passed over, and
    // BuildControls sets the state itself.
    if (actRun)
        actRun->setEnabled(!IsNew() && !Modified());
}

// Job Nightly owned by sa gives "JOB - sa.Nightly @ server.database". A new job's title is left
// alone, and without a connection the server and database parts stay empty.
void TfrmJob::UpdateCaption()
{
    if (ScriptMode())
        return;
    IConnectionWindow* conn = OwnerForm();
    if (!IsNew())
        setWindowTitle(QStringLiteral("JOB - ") + cmbLogin->currentText() + QLatin1Char('.') + txtName->text() +
                       QStringLiteral(" @ ") + (conn ? conn->Server() : QString()) + QLatin1Char('.') +
                       (conn ? conn->DataBase() : QString()));
}

namespace {
// Gathers the header fields for the script builders as they stand on screen, saved or not.
JobHeader Header(const TfrmJob& w, int version)
{
    JobHeader h;
    h.name = w.txtName->text();
    h.enabled = w.chkEnabled->isChecked();
    h.description = w.txtDescription->text();
    h.category = CategoryEn(w.cmbCategory->currentText());
    h.login = w.cmbLogin->currentText();
    // A zero-based index: "2:Load" as second entry gives 1, and no choice gives -1.
    h.startStepIndex = w.cmbStartStep->findText(w.cmbStartStep->currentText(), Qt::MatchExactly);
    h.version = version;
    return h;
}
} // namespace

QStringList TfrmJob::CreateLines(bool) const
{
    return CreateScript(Header(*this, Version()), fraGrids->Steps(), fraGrids->Schedules());
}

// LoadedSchedules passes the schedules as read beside those now in the grid, so that the script
// can be built from the difference.
QStringList TfrmJob::AlterLines() const
{
    return AlterScript(Header(*this, Version()), fraGrids->Steps(), fraGrids->Schedules(),
                       fraGrids->LoadedSchedules());
}

QStringList TfrmJob::DropLines() const { return DropScript(Header(*this, Version())); }

void TfrmJob::ShowData(bool isDrop)
{
    WaitCursor cursor;
    // Lasts until the method returns, so every field and grid filled below counts as loading and
    // not as editing.
    const Loading loading(this);
    TObjectSession* s = Session();
    QString startStep;
    int startId = 0;
    if (!IsNew()) {
        const QStringList cols = ReadDefinitionRow(JobHeaderQuery(), {txtName->text()}, 5);
        const LoadedJob job = JobFromCatalog(cols);
        cmbLogin->setEditText(job.login);
        cmbCategory->setEditText(CategoryJa(job.category));
        txtDescription->setText(job.description);
        chkEnabled->setChecked(job.enabled);
        startId = job.startStepId;
        try {
            // The text must have exactly the form SetStartStep builds, or it will not be found:
            // start step id 3 with the name Load gives "3:Load".
            if (const auto step = db::FirstRow(s, JobStepQuery(), {txtName->text(), QString::number(startId)}, db::RowStrings))
                startStep = cols.value(4) + QLatin1Char(':') + step->value(1);
        } catch (const std::exception& e) {
            // The start step's name is a caption only: its number still picks the step in the grid.
            DropError("job window start step", e);
        }
        txtDescription->Save();
    }
    fraGrids->Clear();
    if (!IsNew()) {
        fraGrids->LoadSteps(txtName->text());
        fraGrids->LoadSchedules(txtName->text());
    }
    // Has to follow LoadSteps, since the entries are taken from the step grid.
    SetStartStep(startStep);
    // Used when the name could not be read or does not match: a start id of 2 in a list of three
    // picks index 1. An id of 0 or beyond the list leaves the start step unchosen.
    if (cmbStartStep->currentIndex() < 0 && startId >= 1 && startId <= cmbStartStep->count()) {
        const QSignalBlocker block(cmbStartStep);
        cmbStartStep->setCurrentIndex(startId - 1);
    }
    // Taken after both loads, so that the snapshots hold the stored state later edits are compared
    // with.
    fraGrids->SaveSnapshots();
    // The script is built from the controls, so this must come after they are filled.
    if (SourcePageActive() || SourceMode == smText)
        SetSourceLines(ScriptText(isDrop));
    UpdateCaption(); // the owner as loaded
}

void TfrmJob::CheckNames()
{
    if (txtName->text().isEmpty())
        Warn(QStringLiteral("名前を入力して下さい。"), txtName);
    if (cmbLogin->currentText().isEmpty())
        Warn(QStringLiteral("ログイン名を入力して下さい。"), cmbLogin);
    if (cmbCategory->currentText().isEmpty())
        Warn(QStringLiteral("カテゴリ名を入力して下さい。"), cmbCategory);
    TqvStringGrid* g = fraGrids->grdStep;
    // Row 0 holds the headings and the last row is left out too: a RowCount of 5 checks rows 1 to
    // 3.
    for (int r = 1; r < g->RowCount() - 1; ++r) {
        if (!g->Cells(scName, r).isEmpty())
            continue;
        // A row without a name is refused only if some other cell from scDatabase on is filled; a
        // wholly blank row passes.
        for (int c = scDatabase; c < StepColCount; ++c)
            if (!g->Cells(c, r).isEmpty())
                Warn(QStringLiteral("ステップ名を入力して下さい。"), g);
    }
    TqvStringGrid* at = nullptr;
    // An empty answer means the cells are accepted. Otherwise at is expected to point to the grid
    // the message belongs to.
    if (const QString refusal = fraGrids->CheckCells(&at); !refusal.isEmpty())
        Warn(refusal, at);
}

QString TfrmJob::NameAfterApply() const
{
    // Only text on the source page can name another job; the scripts built from the controls use
    // txtName itself.
    if (IsNew() || !SourcePageActive())
        return {};
    // Exact comparison: a job renamed in letter case only is stored under the case written.
    const QString created = AddedJobName(SourceLines());
    // With Nightly loaded and NIGHTLY in the text, NIGHTLY is returned; identical names give an
    // empty string, meaning no change.
    return created == txtName->text() ? QString() : created;
}

QString TfrmJob::DeleteStatement() { return JobDeleteStatement(txtName->text()); }

void TfrmJob::DeleteJob()
{
    if (IsNew())
        return;
    if (Box(QStringLiteral("ジョブを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // done is set only after ExecuteSQL has returned, so a failure handled inside Guard leaves the
    // window open with its contents.
    bool done = false;
    Guard([&] {
        WaitCursor cursor;
        Session()->ExecuteSQL(DeleteStatement());
        done = true;
    });
    if (!done)
        return;
    Box(QStringLiteral("ジョブが削除されました。"), MB_OK | MB_ICONINFORMATION);
    // Cleared before the close, because edits to a job that no longer exists cannot be saved.
    SetModified(false);
    frame()->close();
}

void TfrmJob::GetScript(IConnectionWindow* owner, const QString& jobName, QIODevice& stream)
{
    // scriptMode true keeps the constructor from stopping at an open window of the job. The
    // unique_ptr frees this window even when reading or writing raises.
    std::unique_ptr<TfrmJob> w(new TfrmJob(owner ? owner->connectionWidget() : nullptr, jobName, omDefine, true));
    w->WriteScriptTo(stream);
    Abort();
}

void RegisterJobWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmJob", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmJob(owner, r.name, r.mode);
    })
        .Opens({ObjType::Job})
        .Script<TfrmJob>({ObjType::Job})
        .Help("jobs");
}

} // namespace qv
