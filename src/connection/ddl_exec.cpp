#include "connection/ddl_exec.h"

#include "services/ended_transaction.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/sqlmemo/memo_settings.h"
#include "platform/db/connection.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "platform/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QWindow>

#include <optional>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {
QList<TfrmDDLExec*>& windows()
{
    static QList<TfrmDDLExec*> list;
    return list;
}
// Whether the last run of any window ran every batch without error (read after the window may
// already be closed).
bool& lastRunClean()
{
    static bool clean = false;
    return clean;
}
// The error texts of that run.
QStringList& lastRunErrors()
{
    static QStringList errors;
    return errors;
}
const QString kLogKey = SettingsRootKey + QStringLiteral("\\GUI\\LOG");

// After a run that ended normally: commit what is open and, with automatic transactions, start
// the next one. A failure of either is shown with the server's message.
void ShowFailure(const std::exception& e)
{
    const auto* own = dynamic_cast<const Exception*>(&e);
    ShowMessageBox(own ? own->message() : QString::fromUtf8(e.what()), MB_ICONERROR);
}

void CommitAfterRun(db::Connection* c)
{
    try {
        if (c->InTransaction())
            c->Commit();
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
    try {
        if (qvOption.AutoTran && !c->InTransaction())
            c->StartTransaction();
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}
} // namespace

std::function<int(QWidget*, const QString&)> TfrmDDLExec::AskHook = [](QWidget*, const QString& text) {
    return ShowMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
};

TfrmDDLExec::TfrmDDLExec(TObjectSession* owner, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window), m_owner(owner), m_mainWindow(mainWindow)
{
    setWindowTitle(QStringLiteral("スクリプト実行"));
    setWindowIcon(imgMain(10));
    setAttribute(Qt::WA_DeleteOnClose, false);
    txtLog = new TqvMemo(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    ApplyMemoSettings(*txtLog, nullptr);
    txtLog->SetReadOnly(true);
    // A server message longer than the window is scrolled to, not cut.
    txtLog->SetScrollBars(ssBoth);
    txtLog->Leftbar().SetVisible(false);
    txtLog->Ruler().SetVisible(false);
    PlainLogColours(*txtLog);
    chkErrorStop = new QCheckBox(QStringLiteral("エラー発生時に処理を中断する"), this);
    chkErrorStop->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("継続(&U)"), this);
    btnCancel = new QPushButton(QStringLiteral("中止(&A)"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkErrorStop);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtLog, 1);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        try {
            btnOKClick();
        } catch (const EAbort&) {
            // The run stopped on purpose; its log says where.
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDDLExec::btnCancelClick);
    resize(640, 420);
    // The window stands for a modal step: it is kept above the main window it disables (a
    // window behind a disabled main window would leave the program looking frozen).
    if (mainWindow) {
        winId();
        if (QWindow* handle = windowHandle(); handle && mainWindow->window()->windowHandle())
            handle->setTransientParent(mainWindow->window()->windowHandle());
    }

    db::Connection* session = m_owner && m_owner->dmSQLServer ? m_owner->dmSQLServer->Connection : nullptr;
    m_run = std::make_unique<DdlScriptRun>([this](const QString& sql) { m_owner->ExecuteAsWritten(sql); },
                                           [this](const QString& line) { AddLog(line); }, session);
    m_run->setEndedCheck([this, session](const RunFailure& f) -> QString {
        // The error's own text says how the transaction ended; a lost link says it itself. A
        // definition window's run (ShowWindowStrict) never goes on: nothing is promised.
        if (!session || f.kind != RunFailure::Kind::Ended || m_strict)
            return {};
        return GoOnAfterEndedText(QStringLiteral("継続"), QStringLiteral("残りのバッチの実行"), *session);
    });
    windows().append(this);
}

TfrmDDLExec::~TfrmDDLExec()
{
    windows().removeAll(this);
}

QList<TfrmDDLExec*> TfrmDDLExec::OpenWindows()
{
    return windows();
}

QStringList TfrmDDLExec::LogLines() const
{
    return txtLog->Lines().ToStringList();
}

void TfrmDDLExec::AddLog(const QString& line)
{
    txtLog->Lines().Add(line);
    txtLog->SetRow(txtLog->Lines().Count() - 1);
    QApplication::processEvents();
}

bool TfrmDDLExec::RunBatches()
{
    btnOK->setEnabled(false);
    const DdlScriptRun::Outcome outcome = m_run->run(chkErrorStop->isChecked());
    lastRunClean() = outcome == DdlScriptRun::Outcome::Completed && m_run->errorCount() == 0;
    lastRunErrors() = m_run->errorTexts();
    if (outcome == DdlScriptRun::Outcome::StoppedAtError) {
        btnOK->setEnabled(true);
        btnOK->setFocus();
        return false;
    }
    if (outcome == DdlScriptRun::Outcome::Completed) {
        btnCancel->setText(QStringLiteral("終了(&X)"));
        btnCancel->setFocus();
        m_endProc = true;
        if (m_run->errorCount() == 0 && qvOption.CloseDDL && !m_closeAfterRun)
            close();
    }
    if (m_closeAfterRun)
        close();
    return true;
}

void TfrmDDLExec::btnOKClick()
{
    if (!RunBatches())
        Abort();
}

void TfrmDDLExec::ShowWindow(TObjectSession* owner, const QStringList& sql, QWidget* mainWindow)
{
    auto* w = new TfrmDDLExec(owner, mainWindow);
    if (mainWindow) {
        mainWindow->setEnabled(false);
    }
    auto cursor = std::make_optional<WaitCursor>();
    w->m_run->setScript(sql);
    w->m_run->resetErrors();
    w->LoadGeometry();
    w->ShowInFront();
    QPointer<TfrmDDLExec> guard(w);
    const bool normal = w->RunBatches();
    cursor.reset();
    if (!normal)
        Abort();
    // A run that returned normally leaves no transaction open; with automatic transactions
    // the next one starts at once.
    if (owner && owner->dmSQLServer && owner->dmSQLServer->Connection) {
        CommitAfterRun(owner->dmSQLServer->Connection);
    }
}

bool TfrmDDLExec::ShowWindowStrict(TObjectSession* owner, const QStringList& sql, QWidget* mainWindow,
                                   const std::function<QString()>& beforeCommit)
{
    auto* w = new TfrmDDLExec(owner, mainWindow);
    if (mainWindow)
        mainWindow->setEnabled(false);
    auto cursor = std::make_optional<WaitCursor>();
    w->chkErrorStop->setChecked(true);
    w->chkErrorStop->setEnabled(false);
    w->m_strict = true;
    w->m_run->setScript(sql);
    w->m_run->resetErrors();
    w->LoadGeometry();
    w->ShowInFront();
    QPointer<TfrmDDLExec> guard(w);
    lastRunClean() = false;
    lastRunErrors().clear();
    w->RunBatches();
    if (lastRunClean() && beforeCommit) {
        QString refusal;
        try {
            refusal = beforeCommit();
        } catch (const std::exception& e) {
            const auto* own = dynamic_cast<const Exception*>(&e);
            refusal = own ? own->message() : QString::fromUtf8(e.what());
        }
        if (!refusal.isEmpty()) {
            lastRunClean() = false;
            lastRunErrors() << refusal;
            if (guard)
                w->AddLog(refusal);
        }
    }
    cursor.reset();
    const bool clean = lastRunClean();
    if (!clean && guard && !w->m_closed) {
        // The rest of the script never runs: only the way out is left.
        w->btnOK->setEnabled(false);
        w->m_endProc = true;
        w->btnCancel->setText(QStringLiteral("終了(&X)"));
        w->btnCancel->setFocus();
    }
    if (clean && owner && owner->dmSQLServer && owner->dmSQLServer->Connection) {
        CommitAfterRun(owner->dmSQLServer->Connection);
    }
    return clean;
}

bool TfrmDDLExec::LastRunClean() { return lastRunClean(); }

QStringList TfrmDDLExec::LastRunErrors() { return lastRunErrors(); }

void TfrmDDLExec::WaitProc()
{
    while (!windows().isEmpty()) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void TfrmDDLExec::RunAndWait(TObjectSession* owner, const QStringList& sql, QWidget* mainWindow)
{
    try {
        ShowWindow(owner, sql, mainWindow);
    } catch (...) {
        WaitProc();
        throw;
    }
    WaitProc();
}

void TfrmDDLExec::ShowInFront()
{
    show();
    raise();
    activateWindow();
}

void TfrmDDLExec::closeEvent(QCloseEvent* e)
{
    if (!m_endProc) {
        if (AskHook(this, QStringLiteral("処理を中断しますか？")) != 6) {
            e->ignore();
            return;
        }
        m_endProc = true;
        m_run->requestStop();
    }
    if (m_run->running()) {
        // The loop below us still uses the window: close once it has returned.
        m_closeAfterRun = true;
        e->ignore();
        return;
    }
    if (m_closed) {
        e->accept();
        return;
    }
    m_closed = true;
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
    SaveGeometry();
    e->accept();
    windows().removeAll(this);
    deleteLater();
}

// The window's place is its client rectangle (the frame is the window manager's and is not known
// before the window shows: a frame position stored and given back moved the window by the frame
// on each run). It opens over the main window: a stored place outside it, or none, is centred
// on it, no larger than it.
void TfrmDDLExec::LoadGeometry()
{
    QRect g(QPoint(), size());
    bool stored = false;
    TqvRegistry reg;
    if (reg.OpenKeyReadOnly(kLogKey)) {
        g = QRect(reg.GetInteger(QStringLiteral("Left"), 0), reg.GetInteger(QStringLiteral("Top"), 0),
                  reg.GetInteger(QStringLiteral("Width"), g.width()), reg.GetInteger(QStringLiteral("Height"), g.height()));
        stored = true;
    }
    if (m_mainWindow) {
        const QRect area = m_mainWindow->window()->geometry();
        g.setSize(g.size().boundedTo(area.size() - QSize(40, 60)));
        if (!stored || !area.contains(g))
            g.moveCenter(area.center());
    }
    setGeometry(g);
}

void TfrmDDLExec::SaveGeometry()
{
    try {
        TqvRegistry reg;
        if (!reg.OpenKey(kLogKey, true))
            return;
        const QRect g = geometry();
        reg.WriteInteger(QStringLiteral("Left"), g.x());
        reg.WriteInteger(QStringLiteral("Top"), g.y());
        reg.WriteInteger(QStringLiteral("Width"), g.width());
        reg.WriteInteger(QStringLiteral("Height"), g.height());
    } catch (const std::exception& e) {
        // Only the window's place is lost; the settings store reports its own write failures.
        DropError("ddlExec.saveGeometry", e);
    }
}

} // namespace qv
