#include "connection/connection_commands.h"

#include "services/globals.h"
#include "services/main_actions.h"
#include "services/main_window_iface.h"
#include "connection/logon_dialog.h"
#include "connection/object_script_commands.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"

#include <QPointer>

namespace qv {

void InstallConnectionCommands(IMainWindow& main)
{
    MainWindowRef mainPtr(&main);
    TfrmLogon::ConnectionFactory = [mainPtr](const LogonValues& v) {
        if (!mainPtr)
            return;
        auto* w = new TfrmObject(nullptr, v.database, v.userId, v.password, v.server, {}, ServerVersionOverride);
        mainPtr->AddChildWindow(w);
    };
    main.setLogonHandler([mainPtr](const LogonRequest& r) {
        return TfrmLogon::ShowWindow(r.database, r.userId, r.password, r.server, r.autoPass, mainPtr.widget());
    });
    // The security list of the current connection.
    SetCommandHandler(QStringLiteral("actAdminUser"), [mainPtr](IConnectionWindow* c) {
        auto* conn = dynamic_cast<TfrmObject*>(c);
        const ToolFactory factory = ToolWindowFactories().value(QStringLiteral("TfrmUserList"));
        if (!mainPtr)
            return;
        if (!conn || !factory) {
            mainPtr->OpenPendingWindow(QStringLiteral("actAdminUser"), c);
            return;
        }
        if (QWidget* w = factory(conn, ToolRequest{}))
            mainPtr->AddChildWindow(w);
    });
    InstallScriptCommands(main);
}

} // namespace qv
