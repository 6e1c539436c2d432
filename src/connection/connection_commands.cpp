/*
 * Hooks the log-on dialog and the main window together: one callback turns log-on values into a
 * new connection window, the other opens the dialog for a log-on request.
 */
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
        // The factory is static and can outlive the main window, so the reference is tested first.
        if (!mainPtr)
            return;
        auto* w = new TfrmObject(nullptr, v.database, v.userId, v.password, v.server, {}, ServerVersionOverride);
        mainPtr->AddChildWindow(w);
    };
    main.setLogonHandler([mainPtr](const LogonRequest& r) {
        return TfrmLogon::ShowWindow(r.database, r.userId, r.password, r.server, r.autoPass, mainPtr.widget());
    });
    InstallScriptCommands(main);
}

} // namespace qv
