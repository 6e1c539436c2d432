/*
 * Lists a connection's Agent jobs and schedules on two tabs and runs commands on the selected
 * rows. Reload fills both lists, and the commands later take names, ids and states back out of the
 * cells and JobIdRole, so the column order in the constructor, Reload and the commands has to
 * agree. Open, run, enable and script go through Walk, which deselects each finished row, so what
 * stays selected is what was not done. Deleting goes through RunDelete with hooks of its own and
 * takes the deleted rows out of the list directly.
 */
#include "admin/jobs/jobs_list_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "admin/jobs/jobs_history_window.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/jobs/jobs_list_text.h"
#include "admin/jobs/jobs_run_window.h"
#include "admin/jobs/jobs_schedule_window.h"
#include "admin/jobs/jobs_statement_text.h"
#include "services/application.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/transaction_rule.h"
#include "services/wait_cursor.h"
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/script_output.h"
#include "connection/script_output_options.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/permission_error.h"
#include "platform/dropped_errors.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

using namespace jobs;

namespace {

// A creation date and time to the second, as the last-run column shows its moment: msdb keeps
// milliseconds that tell the user nothing.
QString CreatedText(const db::Field* f)
{
    // A null date gives an empty cell; a value that does not convert to a valid date is shown as
    // the server's own text.
    if (f->IsNull())
        return QString();
    const QDateTime t = f->AsDateTime();
    return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : f->AsString();
}

// Does nothing for a null window or without a main window, so callers can pass on a factory's
// result as it is.
void AddWindow(QWidget* w)
{
    if (w)
        if (IMainWindow* main = MainWindow())
            main->AddChildWindow(w);
}

void SetColumns(TqvListView* list, const QList<QPair<const char*, int>>& columns, const QList<int>& rightAligned)
{
    list->setColumnCount(int(columns.size()));
    QStringList headers;
    for (const auto& c : columns)
        headers << S(c.first);
    list->setHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i) {
        // The date column is recognised by its heading, so the heading here and in the constructor
        // must stay the same. Its given width is a minimum: 160 grows to 175 if
        // DateTimeColumnWidth asks for that much.
        const bool dateTime = headers.at(i) == QStringLiteral("作成日時");
        list->setColumnWidth(i, dateTime ? std::max(columns.at(i).second, DateTimeColumnWidth(list)) : columns.at(i).second);
    }
    for (int c : rightAligned)
        list->SetColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}
} // namespace

// One Ui is made at the first call and shared by all windows of this class. It is returned by
// reference, so replacing one of its functions affects them all.
TfrmJobList::Ui& TfrmJobList::ui()
{
    static Ui u = DefaultListWindowUi();
    return u;
}

TfrmJobList::TfrmJobList(TfrmObject* owner)
    : TAdminListWindow(owner, {&staticMetaObject, S("ジョブ情報"), QStringLiteral("JOBLIST"), true, false},
                       {ObjType::Job, [this] { mnuNewClick(); }, [this] { mnuOpenClick(); }, [this] { mnuSaveClick(); },
                        [this] { mnuDelClick(); }})
{
    setObjectName(QStringLiteral("frmJobList"));
    actEnabled = MakeGuardedAction(this, -1, S("有効にする(&E)"), [this] { mnuUnBrokenClick(); });
    actDisabled = MakeGuardedAction(this, -1, S("無効にする(&C)"), [this] { mnuBrokenClick(); });
    actRun = MakeGuardedAction(this, -1, S("即時実行(&R)"), [this] { mnuRunClick(); });
    actShowHist = MakeGuardedAction(this, 86, S("履歴(&H)"), [this] { actShowHistExecute(); });
    tolCmd->insertAction(actExit, actShowHist);
    SetToolButtonMinWidth(tolCmd);

    popObject = new QMenu(this);
    popObject->setObjectName(QStringLiteral("popObject"));
    popObject->addActions({actNew, actOpen, actScript, actShowHist, actDelete});
    // The menu item is an action of its own, with its own icon and caption, that triggers actRun.
    // The connection below copies the enabled state, which would otherwise not follow.
    QAction* runItem = popObject->addAction(imgMain(28), S("実行(&R)"), actRun, &QAction::trigger);
    connect(actRun, &QAction::changed, runItem, [this, runItem] { runItem->setEnabled(actRun->isEnabled()); });
    popObject->addSeparator();
    popObject->addActions({actEnabled, actDisabled});
    // Brings the commands up to date with the selection just before the menu is seen.
    connect(popObject, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

    pagJobList = new QTabWidget(this);
    pagJobList->setObjectName(QStringLiteral("pagJobList"));
    tabJob = new QWidget(pagJobList);
    tabSchedule = new QWidget(pagJobList);
    lstJob = MakeCommandList(tabJob, QStringLiteral("lstJob"));
    SetColumns(lstJob,
               {{"ジョブ名", 160}, {"所有者", 100}, {"カテゴリ", 160}, {"状態", 60}, {"作成日時", 160},
                {"最終実行日", 160}, {"説明", 200}},
               {4, 5});
    lstSchedule = MakeCommandList(tabSchedule, QStringLiteral("lstSchedule"));
    SetColumns(lstSchedule, {{"スケジュール名", 160}, {"ID", 60}, {"作成日時", 160}, {"状態", 60}, {"割当済みジョブ", 500}},
               {2});
    // Both lists get the same menu; the handlers find out from the page or the list which kind of
    // row is meant.
    for (auto [tab, list] : {std::pair{tabJob, lstJob}, std::pair{tabSchedule, lstSchedule}}) {
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(list);
        AddList(list, popObject);
    }
    pagJobList->addTab(tabJob, imgMain(ObjType::Job), S("ジョブ"));
    pagJobList->addTab(tabSchedule, imgMain(ObjType::Schedule), S("スケジュール"));
    pagJobList->setCurrentIndex(0);
    // Connected only after the tabs are added, because adding the first tab already emits
    // currentChanged and would start a read in the middle of construction.
    connect(pagJobList, &QTabWidget::currentChanged, this, [this] { RunGuarded([this] { Reload(); }); });

    FinishListWindow(pagJobList, ObjType::Job, 860, 440);
}

// Without a connection 99 is returned, which makes the version tests take the branch for 9 and
// above.
int TfrmJobList::Version() const
{
    TfrmObject* conn = Connection();
    return conn ? conn->DBVer() : 99;
}

bool TfrmJobList::OnSchedulePage() const { return pagJobList->currentWidget() == tabSchedule; }

TqvListView* TfrmJobList::ActiveList() const { return OnSchedulePage() ? lstSchedule : lstJob; }

QList<QTreeWidgetItem*> TfrmJobList::Selected(TqvListView* list)
{
    return SelectedTopLevelItems(list);
}

void TfrmJobList::UpdateActions()
{
    const bool schedulePage = OnSchedulePage();
    actNew->setIcon(imgMain(schedulePage ? ObjType::Schedule : ObjType::Job));
    // Below version 9 a schedule belongs to a job, so with an empty job list there is nothing a
    // new one could be attached to.
    actNew->setEnabled(!(schedulePage && Version() < 9 && lstJob->topLevelItemCount() == 0));
    // Selections on both pages count, since opening and scripting walk both lists, whichever page
    // is in front.
    const bool any = !Selected(lstJob).isEmpty() || !Selected(lstSchedule).isEmpty();
    actOpen->setEnabled(any);
    actScript->setEnabled(any);
    actDelete->setEnabled(any);
    // The state column: 3 on the job page, 3 on the schedule page (sub-item 2).
    bool anyOn = false, anyOff = false;
    // With one enabled and one disabled row selected, both commands are on. The state is compared
    // as displayed text, so Reload must fill the column through StateText.
    for (QTreeWidgetItem* item : Selected(ActiveList())) {
        const QString state = item->text(3);
        anyOn = anyOn || state == StateText(true);
        anyOff = anyOff || state == StateText(false);
    }
    actEnabled->setEnabled(anyOff);
    actDisabled->setEnabled(anyOn);
    // Running needs the job page and at least one enabled job in the selection.
    actRun->setEnabled(!schedulePage && anyOn);
}

// Reads both lists again whichever page is in front. For servers below version 9 the schedules
// depend on the job list, so the jobs must be read first.
void TfrmJobList::Reload()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    TObjectSession* s = conn->session();
    WaitCursor cursor;
    UpdateCaption();
    actNew->setIcon(imgMain(OnSchedulePage() ? ObjType::Schedule : ObjType::Job));
    // Kept outside the reading function, because the notice is shown only after the reading has
    // ended.
    bool committedUsersWork = false;
    RunListRead([&] {
        {
            // clear drops the selection; the blocker stops the signals that would update the
            // commands against a half-filled list.
            const QSignalBlocker block(lstJob);
            lstJob->clear();
        }
        db::Query* q = s->OpenSQL(JobListQuery());
        // Uncommitted work of the user's (a typed BEGIN TRANSACTION, edited records) committed
        // here is said, as the close would ask of it.
        const db::Connection* c = s->dmSQLServer->Connection;
        // Must be asked before Commit, after which no open work is left to see. Commit stands on
        // the left of the && so that it runs even when the user had nothing pending.
        const bool usersWork = c->PendingWrites() || c->ServerReportedTransaction();
        // by the session's rule: with AutoTran the next transaction begins with it. A commit the
        // server refused (or a lost link) ends the reading with the server's message: what became of
        // the user's work is the server's to say, and a listing read on would hide it.
        committedUsersWork = conn->Commit() && usersWork;
        // The indexes follow the select list of JobListQuery: 5 and 6, the date and time of the
        // last run, share one column, and 8, the job id, is stored under JobIdRole instead of
        // being shown.
        db::ForEachRow(q, [this](const db::DataSet& job) {
            const auto col = [&job](int i) { return job.Fields().at(i)->AsString(); };
            QTreeWidgetItem* item = lstJob->AddItem(
                col(0), {col(1), CategoryJa(col(2)), StateText(col(3) == QLatin1String("1")), CreatedText(job.Fields().at(4)),
                         LastRunText(col(5), col(6)), col(7)});
            item->setIcon(0, imgMain(ObjType::Job));
            item->setData(0, JobIdRole, col(8));
        });
        // Below version 9 the loop further down walks the jobs in this sorted order to read their
        // schedules.
        lstJob->SortItems();

        {
            const QSignalBlocker block(lstSchedule);
            lstSchedule->clear();
        }
        const int ver = Version();
        // Both version branches add rows through this, so the columns are the same for each. The
        // job id is empty from version 9 on, where the statements use the schedule id.
        const auto addSchedule = [this](const QString& name, const QStringList& subItems, const QString& jobId) {
            QTreeWidgetItem* item = lstSchedule->AddItem(name, subItems);
            item->setIcon(0, imgMain(ObjType::Schedule));
            item->setData(0, JobIdRole, jobId);
        };
        if (ver < 9) {
            // One query per job, since the procedure lists the schedules of a single job; the
            // job's name and id are kept in the row because later statements need them.
            for (int i = 0; i < lstJob->topLevelItemCount(); ++i) {
                QTreeWidgetItem* job = lstJob->topLevelItem(i);
                db::ForEachRow(s, ScheduleListQuery(ver), {job->text(0)}, [&](const db::DataSet& schedule) {
                    const auto col = [&schedule](int c) { return schedule.Fields().at(c)->AsString(); };
                    addSchedule(col(1), {col(0), CreatedText(schedule.Fields().at(13)), StateText(col(2) == QLatin1String("1")), job->text(0)},
                                job->data(0, JobIdRole).toString());
                });
            }
        } else {
            // sp_help_schedule has a uid in column 1, so name, enabled flag and creation date come
            // one place later than below version 9: 2, 3 and 14 instead of 1, 2 and 13. The last
            // cell shows the number of jobs using the schedule, not a job name.
            db::ForEachRow(s, ScheduleListQuery(ver), {}, [&addSchedule](const db::DataSet& schedule) {
                const auto col = [&schedule](int c) { return schedule.Fields().at(c)->AsString(); };
                addSchedule(col(2), {col(0), CreatedText(schedule.Fields().at(14)), StateText(col(3) == QLatin1String("1")), col(16)},
                            QString());
            });
        }
    }, ui().message);
    // The lists were cleared with their signals blocked, so the commands have to be updated by
    // hand.
    UpdateActions();
    if (committedUsersWork)
        ui().message(OpenTransactionCommittedText(S("ジョブ情報を読む時")), MB_OK | MB_ICONINFORMATION);
}

// Calls each for the selected rows, taken as a copy beforehand because deselecting changes the
// selection. A row is deselected only after each has returned true; one that returns false or
// throws stays selected with all that follow it.
void TfrmJobList::Walk(TqvListView* list, bool scroll, const std::function<bool(QTreeWidgetItem*)>& each)
{
    IMainWindow* main = MainWindow();
    const IdleMessageOnExit idle;
    const QList<QTreeWidgetItem*> items = Selected(list);
    const int total = int(items.size());
    int count = 0;
    for (QTreeWidgetItem* item : items) {
        // Escape is looked at between rows and never interrupts one: with five selected and Escape
        // pressed during the second, two are finished and three remain selected.
        if (EscapePressed())
            break;
        if (scroll)
            list->scrollToItem(item);
        if (main)
            main->SetLoopMessage(++count, total);
        if (!each(item))
            break;
        item->setSelected(false);
    }
}

// The page in front decides whether a schedule or a job is made; the empty names and ids open the
// definition window for a new object.
void TfrmJobList::mnuNewClick()
{
    TfrmObject* conn = CommandConnection(actNew);
    if (!conn)
        return;
    // A window that cannot be read throws: its error reaches the error box.
    if (OnSchedulePage())
        AddWindow(OwnedByConnection(conn, new Tfrmjobschedule(conn, QString(), QString(), omDefine)));
    else
        AddWindow(OwnedByConnection(conn, new TfrmJob(conn, QString(), omDefine)));
}

void TfrmJobList::mnuOpenClick()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    for (TqvListView* list : {lstJob, lstSchedule}) {
        const bool schedule = list == lstSchedule;
        // Carries the reason for the stop out of Walk, which returns nothing. Without it the
        // schedules would go on opening over the window that has just come forward.
        bool ended = false;
        Walk(list, false, [&](QTreeWidgetItem* item) {
            const bool more = OpenRowWindow(
                [&]() -> QWidget* {
                    if (schedule) // the schedule id is the second column
                        return OwnedByConnection(conn, new Tfrmjobschedule(conn, item->text(1), item->text(0), omDefine));
                    return OwnedByConnection(conn, new TfrmJob(conn, item->text(0), omDefine));
                },
                AddWindow, ui().message);
            ended = !more; // an open window came forward
            return more;
        });
        if (ended)
            return;
    }
}

void TfrmJobList::mnuRunClick()
{
    TfrmObject* conn = Connection();
    if (!conn || Selected(lstJob).isEmpty())
        return;
    try {
        // The run window is given only the name and works on the stored job. When one refuses to
        // open, the exception leaves Walk and the remaining jobs stay selected.
        Walk(lstJob, true, [&](QTreeWidgetItem* item) {
            AddWindow(new TfrmExecJOB(conn, item->text(0)));
            return true;
        });
    } catch (const EAbort&) {
        return; // a run window refused to open: no reload
    }
    Reload();
}

// The list the row belongs to decides the kind of statement, not the page in front. For a schedule
// the second column is its id.
QString TfrmJobList::StatementFor(QTreeWidgetItem* item, bool enable) const
{
    if (item->treeWidget() == lstJob)
        return EnableJobStatement(item->data(0, JobIdRole).toString(), enable);
    return EnableScheduleStatement(Version(), item->data(0, JobIdRole).toString(), item->text(0), item->text(1), enable);
}

void TfrmJobList::SetEnabled(bool enable)
{
    TfrmObject* conn = Connection();
    if (!conn || (Selected(lstJob).isEmpty() && Selected(lstSchedule).isEmpty()))
        return;
    const QString kind = OnSchedulePage() ? S("スケジュール") : S("ジョブ");
    const QString question = kind + (enable ? S("を有効にしますか？") : S("を無効にしますか？"));
    // No is the default button, so pressing Enter changes nothing on the server.
    if (ui().message(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    {
        WaitCursor cursor;
        // An error from ExecuteSQL leaves Walk and skips the reload; the rows already changed are
        // deselected by then, though their state column still shows the old text.
        Walk(ActiveList(), true, [&](QTreeWidgetItem* item) {
            conn->session()->ExecuteSQL(StatementFor(item, enable));
            return true;
        });
    }
    Reload();
}

// Asks once for all selected rows of the page in front, then leaves order, errors and progress to
// RunDelete, which calls back through the hooks.
void TfrmJobList::mnuDelClick()
{
    TfrmObject* conn = Connection();
    if (!conn || (Selected(lstJob).isEmpty() && Selected(lstSchedule).isEmpty()))
        return;
    const bool schedulePage = OnSchedulePage();
    const int ver = Version();
    const QString kind = schedulePage ? S("スケジュール") : S("ジョブ");
    // Stays false for jobs and below version 9, where the check box is not offered.
    bool attached = false;
    bool delErr = qvOption.DelErr;
    CheckList checks;
    if (schedulePage && ver >= 9)
        checks << CheckItem{S("ジョブにアタッチされたスケジュールを削除する"), &attached};
    checks << CheckItem{S("削除時のエラーを無視する"), &delErr};
    const int answer = ui().confirm(kind + S("を削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks);
    // Stored before the answer is tested, so the setting of the check box is kept even when the
    // user says No.
    qvOption.DelErr = delErr;
    if (answer != IDYES)
        return;

    TqvListView* list = ActiveList();
    // Fixed before the first delete. rows is built from it in the same order, so an index into one
    // is valid for the other.
    const QList<QTreeWidgetItem*> items = Selected(list);
    QList<actions::Row> rows;
    for (QTreeWidgetItem* item : items)
        rows << actions::Row{item->text(0), schedulePage ? ObjType::Schedule : ObjType::Job, {}};
    IMainWindow* main = MainWindow();
    const IdleMessageOnExit idle;
    TObjectSession* s = conn->session();
    actions::DeleteHooks hooks;
    hooks.drop = [&](const actions::Row& r) {
        // The index comes from the address of r, so RunDelete must pass a reference to an element
        // of rows itself; a copy would give a meaningless index. For the third row the difference
        // is 2, which picks items.at(2).
        QTreeWidgetItem* item = items.at(&r - rows.constData());
        list->scrollToItem(item);
        s->ExecuteSQL(schedulePage ? DeleteScheduleStatement(ver, item->data(0, JobIdRole).toString(), item->text(0),
                                                             item->text(1), attached)
                                   : DeleteJobStatement(item->data(0, JobIdRole).toString(), ver));
    };
    hooks.escape = [] { return EscapePressed(); };
    hooks.progress = [main](int i, int n) {
        if (main)
            main->SetLoopMessage(i, n);
    };
    hooks.session = s->dmSQLServer->Connection;
    hooks.onePass = schedulePage;
    actions::DeleteOutcome out;
    {
        WaitCursor cursor;
        out = actions::RunDelete(rows, delErr, hooks);
        // Deleting a tree item also takes it out of its list. The indexes of the other rows stay
        // valid because items itself does not shrink.
        for (int idx : out.deleted)
            delete items.at(idx);
    }
    UpdateActions();
    if (out.error) {
        // A failure with which the server ended the session's transaction: the deletes before it
        // may have gone with it, and the lists show what the server holds. After a lost link
        // nothing more is read; the error names what is not known.
        if (out.stopKind == RunFailure::Kind::Ended) {
            try {
                Reload();
            } catch (const std::exception& e) {
                // The delete's own error, shown next, is the one that counts; the lists stay as
                // they were.
                DropError("job delete: reload after an ended transaction", e);
            }
        }
        // Thrown only after the deleted rows have left the list, so what is shown agrees with the
        // work done, and the success message below is not reached.
        std::rethrow_exception(out.error);
    }
    // Ignored failures leave their rows selected.
    ui().message(kind + S("が削除されました。"), MB_OK | MB_ICONINFORMATION);
}

// Scripts the selected rows of both lists, jobs first, either into one file or into a file per
// object.
void TfrmJobList::mnuSaveClick()
{
    WriteListScripts(ui().scriptOptions, ui().message,
                     [&](TfrmObject*, const QString& path, bool one, const ScriptContext& context,
                         ListScriptOutcome& outcome) {
        for (TqvListView* list : {lstJob, lstSchedule}) {
            const int type = list == lstSchedule ? ObjType::Schedule : ObjType::Job;
            Walk(list, true, [&](QTreeWidgetItem* item) {
                const QString name = item->text(0);
                const QString id = type == ObjType::Schedule ? item->text(1) : QString();
                QString target = path;
                // With one file for all, target stays the chosen path. Otherwise schedule Daily
                // with id 7 goes to Daily(ID_7).SQL, inside a folder named after its type if
                // ScriptOption.Dir is set.
                if (!one) {
                    const QString file = JobScriptFileName(type, name, id);
                    target = ScriptOption.Dir ? JoinSafePath(path, {GetObjectTypeName(type), file})
                                              : JoinSafePath(path, {file});
                }
                QFile out(target);
                // A shared schedule is scripted by its id, which comes as the schema. A failure is
                // noted, the next one follows.
                WriteListScriptObject(outcome, name, out, !one, context, type, QString(), id, name);
                return true;
            });
        }
    });
}

void TfrmJobList::actShowHistExecute()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    // Exactly one selected job opens its own history; none or several pass an empty name. The job
    // list is read even when the schedule page is in front.
    const QList<QTreeWidgetItem*> jobs = Selected(lstJob);
    AddWindow(new TfrmJobHistory(conn, jobs.size() == 1 ? jobs.first()->text(0) : QString()));
}

// The command asks for no minimum version, so the window has to keep working both below version 9
// and from 9 on.
void RegisterJobListWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmJobList", NewForOwner<TfrmJobList>)
        .Command({"actAdminJob", "ジョブ情報(&J)", "", ObjType::Job}, CommandMenu::Admin, 60, CommandNeeds::AnySqlServer)
        .Help("jobs");
}

} // namespace qv
