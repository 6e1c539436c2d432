#include "shell/main_window.h"
#include "shell/main_window_shared.h"

#include "services/application.h"
#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPointer>

#include "shell/edit_dispatch.h"
#include "shell/editor_commands.h"
#include "services/registered_windows.h"
#include "services/help.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/qvform.h"
#include "shell/version_window.h"
#include "shell/window_commands.h"
#include "platform/messages.h"
#include "editor/sqlmemo/qvmemo.h"

namespace qv {

// ---- commands ---------------------------------------------------------------------------

namespace {

// Commands that open windows of other parts and need a current connection (window_commands.h),
// besides the registered administration and tool windows' commands.
const char* const kConnectionCommands[] = {"actViewSQL", "actViewScript", "actViewField"};
// Commands that open windows of other parts without a connection.
const char* const kFreeCommands[] = {
    "actViewTemplate", "actToolCommandSetup", "actToolReportSetup", "actToolOption", "actToolEditorOption",
    "actToolScriptOption", "actHelpSupport", "mnuQvInfo", "actHelpHomePageTop", "actHelpHomePageFAQ",
    "actHelpHomePageTech"};
void notAvailable()
{
    ShowMessageBox(QStringLiteral("この機能はまだ利用できません。"), MB_ICONINFORMATION);
}

// Lays the shown windows of the area out side by side (Qt::Horizontal) or one above the other
// (Qt::Vertical), each as high or as wide as the area.
void tileSubWindows(QMdiArea* mdi, Qt::Orientation orientation)
{
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : mdi->subWindowList())
        if (!s->isMinimized() && s->isVisible())
            subs.append(s);
    if (subs.isEmpty())
        return;
    const QRect r = mdi->viewport()->rect();
    const bool sideBySide = orientation == Qt::Horizontal;
    const int step = (sideBySide ? r.width() : r.height()) / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(sideBySide ? QRect(i * step, 0, step, r.height()) : QRect(0, i * step, r.width(), step));
    }
}

} // namespace

// Ends the current connection's transaction by the session's rule (with AutoTran the next one
// begins with the end, after a failed rollback too) and says what was done: the status bar names
// the COMMIT or ROLLBACK only when one was open and ended, and says so when none was open (then
// nothing is sent; with AutoTran a transaction is started, so the next change does not commit
// at once). A failure is reported as one, with the driver's message. A commit or rollback stopped
// with Esc did not fail: it may have ended on the server or not, and a box says so in full with
// how to check it.
void TfrmMain::EndTransaction(bool commit)
{
    IConnectionWindow* c = CurrentForm();
    if (!c)
        return;
    const QString word = commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK");
    const QString where = QStringLiteral("現行データベース [ ") + ConnectText(c) + QStringLiteral(" ] ");
    const QString head = where + QStringLiteral("のトランザクションを ") + word;
    bool ended = false;
    try {
        ended = commit ? c->Commit() : c->Rollback();
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        if (db::IsTransactionOutcomeUnknown(e)) {
            const bool lost = dynamic_cast<const EConnectionLost*>(&e) != nullptr;
            m_stsMain->setPanelText(2, head + (lost ? QStringLiteral(" の途中で接続が切断されました。結果は分かりません。")
                                                    : QStringLiteral(" の途中で中止しました。結果は分かりません。")));
            ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONWARNING);
            return;
        }
        m_stsMain->setPanelText(2, head + QStringLiteral(" できませんでした: ") + QString::fromUtf8(e.what()));
        return;
    }
    QString text = ended ? head + QStringLiteral(" しました。")
                         : where + QStringLiteral("には開いているトランザクションがないため、何も ") + word +
                               QStringLiteral(" していません。");
    if (!ended && qvOption.AutoTran) {
        try {
            c->StartTransaction();
            text += QStringLiteral("新しいトランザクションを開始しました。");
        } catch (const EAbort&) {
            return;
        } catch (const std::exception& e) {
            text += QStringLiteral("新しいトランザクションを開始できませんでした: ") + QString::fromUtf8(e.what());
        }
    }
    if (!ended) {
        m_stsMain->setPanelText(2, text);
        return;
    }
    // Data shown from the rolled-back transaction is read again.
    if (!commit)
        if (QMdiSubWindow* sub = m_mdi->activeSubWindow())
            if (auto* form = qobject_cast<TqvForm*>(sub->widget()); form && form->DataPageShown()) {
                try {
                    MessageEvent ev(WM_RELOAD);
                    QCoreApplication::sendEvent(form, &ev);
                } catch (...) {
                    HandleException(std::current_exception());
                }
            }
    m_stsMain->setPanelText(2, text);
}

void TfrmMain::ArrangeMinimized()
{
    // The minimised windows in a row along the bottom of the area (more rows upwards when
    // they do not fit); the others stay where they are.
    const QRect area = m_mdi->viewport()->rect();
    int x = 0, y = area.bottom() + 1;
    bool first = true;
    for (QMdiSubWindow* s : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!s->isMinimized())
            continue;
        const QSize size = s->size();
        if (first || x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        s->move(x, y);
        x += size.width();
        first = false;
    }
}

// The 編集 menu's commands: the focused control's edit commands and those of the active SQL editor.
void TfrmMain::wireEditCommands()
{
    auto on = [this](const char* name, auto fn) {
        connect(m_actions.value(QLatin1String(name)), &QAction::triggered, this, fn);
    };
    auto edit = [this](EditCommand cmd) { sendEditCommand(EditFocus(), cmd); };
    on("actEditUndo", [edit] { edit(EditCommand::Undo); });
    // Redo is a real redo only in the SQL editor; plain edits undo (their undo toggles).
    on("actEditRedo", [this, edit] {
        edit(isTextEditorTarget(EditFocus()) ? EditCommand::Redo : EditCommand::Undo);
    });
    on("actEditCut", [edit] { edit(EditCommand::Cut); });
    on("actEditCopy", [edit] { edit(EditCommand::Copy); });
    on("actEditPaste", [edit] { edit(EditCommand::Paste); });
    on("actEditDelete", [edit] { edit(EditCommand::Clear); });
    on("actEditSelectAll", [edit] { edit(EditCommand::SelectAll); });
    // The commands of the active SQL editor; the states follow what the command changed.
    auto onEditor = [this, on](const char* name, auto fn) {
        on(name, [this, fn] {
            QPointer<TqvMemo> memo = ActiveEditor();
            if (!memo)
                return;
            fn(memo.data());
            EditorStateChanged();
        });
    };
    onEditor("actEditFind", [](TqvMemo* m) { EditorFind(m); });
    onEditor("actEditFindNext", [](TqvMemo* m) { EditorFindNext(m); });
    onEditor("actEditFindPrev", [](TqvMemo* m) { EditorFindPrev(m); });
    onEditor("actEditReplace", [](TqvMemo* m) { EditorReplace(m); });
    onEditor("actEditFindClear", [](TqvMemo* m) { EditorFindClear(m); });
    onEditor("actEditJump", [](TqvMemo* m) { EditorJump(m); });
    onEditor("actEditComment", [](TqvMemo* m) { EditorToggleComment(m); });
    onEditor("actEditSelectMode", [](TqvMemo* m) { EditorToggleBoxMode(m); });
    onEditor("actEditMacroRec", [](TqvMemo* m) { EditorMacroRecord(m); });
    onEditor("actEditMacroExec", [](TqvMemo* m) { EditorMacroRun(m); });
    onEditor("actEditMacroSave", [this](TqvMemo* m) { EditorMacroSave(m, this); });
    onEditor("actEditMacroLoad", [this](TqvMemo* m) { EditorMacroLoad(m, this); });
}

void TfrmMain::wireCommands()
{
    auto on = [this](const char* name, auto fn) {
        connect(m_actions.value(QLatin1String(name)), &QAction::triggered, this, fn);
    };
    on("actDBCommit", [this] { EndTransaction(true); });
    on("actDBRollback", [this] { EndTransaction(false); });
    on("actDBLogon", [this] { m_logon(LogonRequest{}); });
    on("actDBLogoff", [this] {
        IConnectionWindow* c = CurrentForm();
        if (!c)
            return;
        try {
            QWidget* w = c->connectionWidget();
            QWidget* f = qobject_cast<QMdiSubWindow*>(w->parentWidget()) ? w->parentWidget() : w;
            if (auto* sub = qobject_cast<QMdiSubWindow*>(f))
                m_mdi->setActiveSubWindow(sub);
            f->close();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    on("actFileExit", [this] { close(); });
    for (const auto& b : kNewButtons) {
        const int type = b.type;
        on(b.name, [this, type] { RunOnCurrentForm([type](IConnectionWindow& c) { c.NewObject(type); }); });
    }
    wireEditCommands();
    m_actions.value(QStringLiteral("mnuReload"))->installEventFilter(this);
    qApp->installEventFilter(this); // F1: see eventFilter
    on("mnuReload", [this] {
        const bool byKey = m_reloadByKey;
        m_reloadByKey = false;
        mnuReloadClick(byKey);
    });
    on("actWindowCascade", [this] { m_mdi->cascadeSubWindows(); });
    on("actWindowTileH", [this] { tileSubWindows(m_mdi, Qt::Vertical); });
    on("actWindowTileV", [this] { tileSubWindows(m_mdi, Qt::Horizontal); });
    on("actWindowMinimizeAll", [this] {
        const auto subs = m_mdi->subWindowList();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            (*it)->showMinimized();
    });
    on("actWindowArrange", [this] { ArrangeMinimized(); });
    on("actWindowClose", [this] { CloseActiveChild(); });
    on("actHelp", [] { HelpBinding::showContents(); });
    // The new-features topic; the browser shows it, so the contents are not opened after it.
    on("mnuNewFeatures", [] { HelpBinding::showContext(50); });
    on("actHelpAbout", [] { TfrmRegist::ShowWindow(); });
    for (const char* n : kConnectionCommands) {
        const QString name = QLatin1String(n);
        on(n, [this, name] { runCommand(name, true); });
    }
    for (const RegisteredWindow& w : RegisteredWindows())
        if (w.hasCommand()) {
            const QString name = QLatin1String(w.action.name);
            on(w.action.name, [this, name] { runCommand(name, true); });
        }
    for (const char* n : kFreeCommands) {
        const QString name = QLatin1String(n);
        on(n, [this, name] { runCommand(name, false); });
    }
}

void TfrmMain::runCommand(const QString& name, bool needsConnection)
{
    IConnectionWindow* c = CurrentForm();
    if (needsConnection && !c)
        return;
    const CommandHandler h = CommandHandlerOf(name);
    if (h)
        h(c);
    else if (!qv::OpenPendingWindow(*this, name, c))
        notAvailable();
    // The setup editors change the definitions the menus are built from.
    if (name == QLatin1String("actToolCommandSetup"))
        SetCommandList();
    else if (name == QLatin1String("actToolReportSetup"))
        SetReportList();
}

void TfrmMain::updateEditActions()
{
    if (m_actions.isEmpty())
        return;
    const bool readOnly = isReadOnlyEditTarget(EditFocus());
    for (const char* n : {"actEditUndo", "actEditRedo", "actEditCut", "actEditDelete"})
        m_actions.value(QLatin1String(n))->setEnabled(!readOnly);
    const QMimeData* md = QApplication::clipboard()->mimeData();
    m_actions.value(QStringLiteral("actEditPaste"))->setEnabled(md && md->hasText() && !readOnly);
    EditorStateChanged();
}

QWidget* TfrmMain::EditFocus() const
{
    QWidget* f = QApplication::focusWidget();
    return IsMenuFocus(f) ? m_editFocus.data() : f;
}

TqvMemo* TfrmMain::ActiveEditor() const
{
    return qobject_cast<TqvMemo*>(EditFocus());
}

void TfrmMain::EditorStateChanged()
{
    if (m_actions.isEmpty())
        return;
    const EditorCommandStates s = ComputeEditorCommandStates(ActiveEditor());
    for (auto it = s.enabled.cbegin(); it != s.enabled.cend(); ++it)
        m_actions.value(it.key())->setEnabled(it.value());
    m_actions.value(QStringLiteral("actEditSelectMode"))->setChecked(s.boxMode);
    // The record entry says whether it starts or ends a recording.
    QAction* rec = m_actions.value(QStringLiteral("actEditMacroRec"));
    const QString caption = s.recording ? QStringLiteral("マクロ記録終了") : QStringLiteral("マクロ記録開始");
    if (rec->text() != caption) {
        rec->setText(caption);
        rec->setToolTip(caption);
        rec->setStatusTip(s.recording ? QStringLiteral("キーボードマクロの記録を終了します。")
                                      : QStringLiteral("キーボードマクロの記録を開始します。"));
        rec->setIcon(imgMain(s.recording ? 155 : 154));
    }
}

} // namespace qv
