#pragma once
// TAdminListWindow: the base of the administration windows that list objects of a connection
// (database list, file groups, job list). It gives them the commands new, open, script
// output, delete, refresh and exit, the tool bar with new, open, delete, refresh and exit, and
// the lists' keys and mouse: Enter opens, Delete deletes, a double click opens, the context
// menu pops up the window's menu.
#include "connection/list_window_actions.h"
#include "admin/admin_tool_window.h"

#include <functional>

#include <QAction>

class QMenu;
class QToolBar;

namespace qv {

class TqvListView;

class TAdminListWindow : public TAdminToolWindow {
    Q_OBJECT
public:
    QToolBar* tolCmd = nullptr;
    QAction *actNew = nullptr, *actOpen = nullptr, *actScript = nullptr, *actDelete = nullptr;
    QAction *actRefresh = nullptr, *actExit = nullptr;

    // The commands' enabled states from the window's selection.
    virtual void UpdateActions() = 0;
    // The connection a command acts on, after the commands' states are brought up to date; null
    // when there is none or the command is off (a key or a menu can still reach a disabled one).
    // The end of a list window's set-up: Body under the tool bar, the icon, the first size, the
    // saved place, then the connection chosen and the list read.
    void FinishListWindow(QWidget* body, int icon, int width, int height);
    TfrmObject* CommandConnection(const QAction* command)
    {
        UpdateActions();
        TfrmObject* conn = Connection();
        return conn && command->isEnabled() ? conn : nullptr;
    }
    // The script command on the connection CommandConnection(actScript) gives: the output
    // options asked through options, then write(conn, path, one, context, outcome) with the wait
    // cursor, noting in outcome what it wrote and what failed, and the summary through message
    // (WriteListScriptsReporting).
    using ListScriptWriter = std::function<void(TfrmObject* conn, const QString& path, bool one,
                                                const ScriptContext& context, ListScriptOutcome& outcome)>;
    void WriteListScripts(const std::function<bool(TfrmObject* conn, QString& path)>& options,
                          const std::function<int(const QString& text, int flags)>& message,
                          const ListScriptWriter& write);

protected:
    // What new, open, script output and delete run; newImage: the image of new.
    struct Commands {
        int newImage;
        std::function<void()> create, open, script, del;
    };
    TAdminListWindow(TfrmObject* owner, const Kind& kind, const Commands& commands);

    // list is one of the window's object lists; menu its context menu.
    void AddList(TqvListView* list, QMenu* menu);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Commands m_commands;
    QList<QObject*> m_lists;
};

} // namespace qv
