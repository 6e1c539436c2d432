// The connection window's user-command run: reads the command's document, asks when the command
// says so, and runs it once or per selected object of the list (sql/user_command_run.h).
#include "services/escape_watch.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/qvdoc.h"
#include "services/wait_cursor.h"
#include "connection/object_script_commands.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "editor/view/editor.h"
#include "platform/textcodec.h"
#include "sql/sql_window.h"
#include "sql/user_command_run.h"
#include "platform/dropped_errors.h"

#include <QAction>

namespace qv {

void TfrmObject::UserCommandClick(QAction* item)
{
    if (!item || !item->isVisible())
        return;
    const QString name = item->text();
    UserCommand cmd;
    try {
        cmd = ReadUserCommand(UserCommandFile(UserCommandDir(), name));
    } catch (const Exception& e) {
        // An unreadable or refused document ends the command without a box, as the document's
        // menu entry was built from it; the reason is recorded.
        DropError("user command document", e);
        return;
    }
    if (cmd.Dialog && ShowMessageBox(name + QStringLiteral(" を実行しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    QList<QTreeWidgetItem*> items;
    QList<UserCommandItem> selected;
    for (QTreeWidgetItem* it : SelectedRows(lstObject)) {
        UserCommandItem u{it->text(0), {}};
        for (int c = 1; c < lstObject->columnCount(); ++c)
            u.subItems << it->text(c);
        items << it;
        selected << u;
    }
    WaitCursor wait;
    UserCommandHooks hooks;
    hooks.run = [this, &cmd](const QString& sql) {
        if (!cmd.SqlWindow) {
            m_session->ExecuteAsWritten(sql); // the user's command, its "use" lines as written
            return;
        }
        auto* w = new TfrmSQL(m_session);
        if (IMainWindow* main = MainWindow())
            main->AddChildWindow(w);
        w->txtSQL->Lines().Assign(SplitTextLines(sql));
        w->actExecExecute();
    };
    hooks.message = [](const QString& text, int icon) { ShowMessageBox(text, icon); };
    hooks.cancelled = [] { return EscapePressed(); };
    hooks.deselect = [this, &items](int i) { DeselectRow(lstObject, items[i]); };
    const QSignalBlocker block(lstObject);
    RunUserCommand(cmd, selected, hooks);
}

} // namespace qv
