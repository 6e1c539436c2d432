#pragma once
// The main window's commands whose windows live here: the SQL window on the current
// connection's session and the user-command set-up. The shell installs them at start, beside
// the connection's commands.
namespace qv {

class IMainWindow;

void InstallSqlCommands(IMainWindow& main);

} // namespace qv
