/*
 * Registers two main-window commands: one opens an SQL window on the session of the connection
 * window it is given, the other shows the user-command window.
 */
#include "sql/sql_commands.h"

#include "services/main_actions.h"
#include "services/main_window_iface.h"
#include "connection/object_window.h"
#include "sql/sql_window.h"
#include "sql/user_command_window.h"

namespace qv {

void InstallSqlCommands(IMainWindow& main)
{
    MainWindowRef mainPtr(&main);
    SetCommandHandler(QStringLiteral("actViewSQL"), [mainPtr](IConnectionWindow* c) {
        auto* conn = dynamic_cast<TfrmObject*>(c);
        // Nothing opens when the cast fails, as with a null window.
        if (!conn || !mainPtr)
            return;
        auto* w = new TfrmSQL(conn->session());
        mainPtr->AddChildWindow(w);
    });
    SetCommandHandler(QStringLiteral("actToolCommandSetup"), [](IConnectionWindow*) { TfrmUserCommand::ShowWindow(); });
}

} // namespace qv
