#include "admin/jobs/jobs_run_window.h"

#include "connection/list_window_actions.h"
#include "admin/jobs/jobs_history_text.h"
#include "admin/jobs/jobs_history_window.h"
#include "services/application.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/qvstrings.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/memo_settings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/dropped_errors.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

using namespace jobs;

namespace {
const QString RunJobKey = SettingsRootKey + QStringLiteral("\\GUI\\EXECJOB");
} // namespace

QString TfrmExecJOB::CaptionFor(IConnectionWindow* conn, const QString& jobName)
{
    QString caption = S("ジョブ実行 - ") + jobName;
    if (auto* window = conn ? dynamic_cast<TfrmObject*>(conn->connectionWidget()) : nullptr)
        caption += QStringLiteral(" @ ") + window->session()->g_Server + QStringLiteral(".") +
                   window->session()->g_DataBase;
    return caption;
}

TfrmExecJOB::TfrmExecJOB(QObject* owner, const QString& value)
    : TqvForm(BringOpenForward(owner, staticMetaObject, CaptionFor(qobject_cast<TfrmObject*>(owner), value)))
{
    setObjectName(QStringLiteral("frmExecJOB"));
    CreateTaskButton();
    SetIcon(28);
    setWindowTitle(CaptionFor(OwnerForm(), value));
    SetTaskCaption(value);

    const auto make = [this](int image, const QString& caption, std::function<void()> slot) {
        return MakeGuardedAction(this, image, caption, std::move(slot));
    };
    btnExec = make(28, S("実行(&E)"), [this] { btnExecClick(); });
    btnExit = make(42, S("終了(&X)"), [this] { frame()->close(); });
    tolCmd = MakeCommandToolBar(this);
    tolCmd->addActions({btnExec, btnExit});
    SetToolButtonMinWidth(tolCmd);
    tolCmd->addSeparator();
    auto* pnl = new QWidget(tolCmd);
    auto* pl = new QHBoxLayout(pnl);
    pl->setContentsMargins(6, 0, 6, 0);
    pl->addWidget(new QLabel(S("名前"), pnl));
    txtName = new QLineEdit(pnl);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setEnabled(false);
    txtName->setText(value);
    txtName->setMinimumWidth(180);
    pl->addWidget(txtName, 2);
    pl->addWidget(new QLabel(S("開始ステップ"), pnl));
    cmbstep = new QComboBox(pnl);
    cmbstep->setObjectName(QStringLiteral("cmbstep"));
    cmbstep->setEnabled(false);
    cmbstep->setMaxVisibleItems(20);
    cmbstep->setMinimumContentsLength(16);
    cmbstep->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pl->addWidget(cmbstep, 1);
    tolCmd->addWidget(pnl);

    txtLog = new TqvMemo(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->SetReadOnly(true);
    PlainLogColours(*txtLog); // the job's messages, not SQL
    tmrEXEC = new QTimer(this);
    tmrEXEC->setInterval(1000);
    connect(tmrEXEC, &QTimer::timeout, this, [this] { RunGuarded([this] { tmrEXECTimer(); }); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(txtLog, 1);
    resize(620, 380);

    TObjectSession* s = ConnectionSession(this);
    try {
        db::Query* q = s->OpenSQL(JobIdQuery(), {txtName->text()});
        if (!q->Eof())
            job_id = q->Fields().at(0)->AsString();
        q->Close();
    } catch (const std::exception&) {
        JobsMessage(S("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
        Abort();
    }
    {
        db::Query* q = s->OpenSQL(AgentStateStatement());
        const QString state = q->Eof() ? QString() : q->Fields().at(0)->AsString();
        q->Close();
        if (state != QLatin1String("Running.")) {
            JobsMessage(S("SQL Server Agentサービスが起動されていないため、\r\nジョブを実行することができません。"),
                        MB_OK | MB_ICONERROR);
            Abort();
        }
    }
    db::ForEachRow(s, JobRunStepQuery(), {job_id}, [this](const db::DataSet& step) {
        cmbstep->addItem(step.Fields().at(0)->AsString());
        if (step.Fields().at(1)->AsString() == QLatin1String("1"))
            cmbstep->setCurrentIndex(cmbstep->count() - 1);
    });
    last_instance_id = -1;
    FCheckEndExecFlg = false;
}

QString TfrmExecJOB::LogText() const { return m_log.join(QLatin1Char('\n')); }

void TfrmExecJOB::AddLog(const QString& line)
{
    m_log << line;
    // Assign lays the pane out again and shows its end, so every poll's lines reach the screen
    // at once (a plain read of the lines would leave the pane painted as it was).
    txtLog->Lines().Assign(m_log);
}

void TfrmExecJOB::btnExecClick()
{
    WaitCursor cursor;
    TObjectSession* s = ConnectionSession(this);
    db::Query* q = s->OpenSQL(ServerClockQuery());
    if (!q->Eof()) {
        last_run_date = q->Fields().at(0)->AsString().toInt();
        last_run_time = ClockTimeDigits(q->Fields().at(1)->AsString());
    }
    q->Close();
    // A job without steps starts at its own start step.
    const bool known = cmbstep->findText(cmbstep->currentText(), Qt::MatchExactly) >= 0;
    try {
        s->ExecuteSQL(StartJobStatement(txtName->text(), known ? cmbstep->currentText() : QString()));
    } catch (const std::exception& e) {
        JobsMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONWARNING);
        return;
    }
    m_log.clear();
    txtLog->Lines().Assign(m_log);
    FCheckEndExecFlg = false;
    m_pollFailed = false;
    btnExec->setEnabled(false);
    tmrEXEC->start();
    txtLog->setFocus();
    tmrEXECTimer();
}

void TfrmExecJOB::tmrEXECTimer()
{
    // The tick came inside the wait of another statement of the session: the history is read at
    // the next tick, after that statement. While an error box is shown (this poll's own or
    // another's) a failed poll could have no box: the polls wait for it to be answered.
    if (m_polling || ConnectionSession(this)->Busy() || ErrorBoxShown())
        return;
    m_polling = true;
    const struct Polled {
        bool& polling;
        ~Polled() { polling = false; }
    } polled{m_polling};
    // A failed poll reaches the error box; the timer goes on and the next tick polls again. While
    // the polls keep failing the failure is said once; a poll that reads again ends that.
    try {
        PollRun();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        if (m_pollFailed) {
            DropError("job run window poll failed again", e); // said at the first failed poll
            return;
        }
        m_pollFailed = true;
        throw;
    }
    m_pollFailed = false;
}

void TfrmExecJOB::PollRun()
{
    TObjectSession* s = ConnectionSession(this);
    const QStringList since{job_id, QString::number(last_instance_id), QString::number(last_run_date),
                            QString::number(last_run_date), QString::number(last_run_time)};
    db::ForEachRow(s, JobRunHistoryQuery(), since, [this](const db::DataSet& run) {
        const auto col = [&run](int i) { return run.Fields().at(i)->AsString(); };
        if (!m_log.isEmpty())
            AddLog(QString());
        for (const QString& line : RunLogLines(col(4), col(5), col(6), col(1), col(3).toInt(), col(2)))
            AddLog(line);
        last_instance_id = col(0).toInt();
    });

    db::Query* q = s->OpenSQL(JobStateQuery(), {job_id});
    const int state = q->Eof() || q->Fields().size() <= 25 ? -1 : q->Fields().at(25)->AsString().toInt();
    q->Close();
    // Until the first history row is written the run is not taken for finished.
    if (state == 4 && !m_log.isEmpty()) {
        btnExec->setEnabled(true);
        tmrEXEC->stop();
        JobsMessage(S("実行を終了しました。"), MB_OK | MB_ICONINFORMATION);
        // A close question shown meanwhile asks about a run that is over: it is taken back.
        if (m_closeQuestion) {
            m_questionTakenBack = true;
            m_closeQuestion->done(0);
        }
    }
}

void TfrmExecJOB::FormCloseQuery(bool& canClose)
{
    if (!tmrEXEC->isActive())
        return;
    // Every close while the job runs asks: いいえ leaves the job running and the window open.
    const QString question = S("実行を中断しますか？");
    const int flags = MB_YESNO | MB_ICONQUESTION;
    m_questionTakenBack = false;
    int answer = 0;
    if (JobsMessageHook()) {
        answer = JobsMessageHook()(question, flags);
    } else {
        // The program's box, held while it is shown: the run's end may take it back.
        QMessageBox* box = createMessageBox(question, flags, MessageBoxOwner());
        m_closeQuestion = box;
        box->exec();
        answer = messageBoxResult(box->standardButton(box->clickedButton()));
        delete box;
    }
    // The run ended while the question was shown and took it back: the window stays with the
    // run's end in sight; the next close asks nothing.
    if (m_questionTakenBack) {
        m_questionTakenBack = false;
        canClose = false;
        return;
    }
    if (answer != IDYES) {
        canClose = false;
        return;
    }
    // The run ended while the question was shown: there is nothing left to stop.
    if (!tmrEXEC->isActive())
        return;
    FCheckEndExecFlg = true;
    tmrEXEC->stop();
    TObjectSession* s = nullptr;
    try {
        s = ConnectionSession(this);
    } catch (const std::exception& e) {
        // The connection window is gone: there is no session to stop the job on, the window closes.
        DropError("job run window connection", e);
    }
    try {
        if (s)
            s->ExecuteSQL(StopJobStatement(txtName->text()));
        JobsMessage(S("実行を中断しました。"), MB_OK | MB_ICONWARNING);
    } catch (const std::exception& e) {
        JobsMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
}

void TfrmExecJOB::LoadWindowSettings() { LoadWindowSize(this, RunJobKey); }

void TfrmExecJOB::SaveWindowSettings() { SaveWindowSize(this, RunJobKey); }

} // namespace qv
