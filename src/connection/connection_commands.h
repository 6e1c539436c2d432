#pragma once
// Joins the connection windows to the main window: the log-on dialog opens a connection
// window in the main window's MDI area, and the connection's own commands (the security list,
// the script commands) act on the current connection. The SQL window's commands are installed
// by sql/sql_commands.h.
namespace qv {

class IMainWindow;

void InstallConnectionCommands(IMainWindow& main);

} // namespace qv
