/*
 * Gives administration windows with object lists their common commands, list keys and script
 * output. The constructor turns the functions a derived window hands in into actions and a tool
 * bar, and AddList ties a list to them. FinishListWindow comes last: it lays out the window, then
 * chooses a connection, which makes the window read its list.
 */
#include "admin/admin_list_window.h"

#include "connection/list_window_actions.h"
#include "controls/lists/qv_listview.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

TAdminListWindow::TAdminListWindow(TfrmObject* owner, const Kind& kind, const Commands& commands)
    : TAdminToolWindow(owner, kind), m_commands(commands)
{
    actNew = MakeGuardedAction(this, commands.newImage, QStringLiteral("新規(&N)"), commands.create);
    actOpen = MakeGuardedAction(this, 17, QStringLiteral("開く(&O)"), commands.open);
    actScript = MakeGuardedAction(this, 18, QStringLiteral("スクリプト出力(&S)"), commands.script);
    actDelete = MakeGuardedAction(this, 41, QStringLiteral("削除(&D)"), commands.del);
    actRefresh = MakeGuardedAction(this, 16, QStringLiteral("最新(&R)"), [this] { Reload(); });
    actExit = MakeGuardedAction(this, 42, QStringLiteral("終了(&X)"), [this] { frame()->close(); });
    tolCmd = MakeCommandToolBar(this);
    tolCmd->addActions({actNew, actOpen, actDelete, actRefresh, actExit});
    SetToolButtonMinWidth(tolCmd);
}

void TAdminListWindow::AddList(TqvListView* list, QMenu* menu)
{
    // eventFilter looks here, so Enter and Delete act as commands in these lists and not in other
    // watched objects.
    m_lists << list;
    ConnectCommandList(list, this, actOpen, menu, [this] { UpdateActions(); });
}

bool TAdminListWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_lists.contains(watched) && HandleListKeys(event, m_commands.open, m_commands.del))
        return true;
    return TAdminToolWindow::eventFilter(watched, event);
}

void TAdminListWindow::WriteListScripts(const std::function<bool(TfrmObject* conn, QString& path)>& options,
                                        const std::function<int(const QString& text, int flags)>& message,
                                        const ListScriptWriter& write)
{
    // Null also when the script action is off, so a call that bypasses the disabled action ends
    // here.
    TfrmObject* conn = CommandConnection(actScript);
    if (!conn)
        return;
    WriteListScriptsReporting(conn, options, message, [&](const QString& path, bool one, const ScriptContext& context) {
        ListScriptOutcome outcome;
        write(conn, path, one, context, outcome);
        return outcome;
    });
}

void TAdminListWindow::FinishListWindow(QWidget* body, int icon, int width, int height)
{
    QVBoxLayout* layout = MakeMainLayout(tolCmd);
    layout->addWidget(body, 1);
    SetIcon(icon);
    resize(width, height);
    EnsureWindowSettings();
    // Filling the box does not run its change handler, as activated is emitted for the user's
    // choices alone; hence the direct call after it.
    FillConnections();
    cmbConnectionChange(); // binds the window to the chosen connection and lists it
}

} // namespace qv
