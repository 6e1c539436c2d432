#pragma once
// The definition, administration and tool windows as their own registrations describe them
// (tables/definition_registry.h, connection/tool_window_registry.h), known before any of them
// exists: the window's class, its help topic and, for a window the main window opens, its
// command: the action (caption, key, image), the menu it stands in and what it needs to be
// enabled. The main window builds its commands, menus, tool bars and menu states from this list,
// the help finds a window's topic in it, the shortcut settings store each command's key.
#include "services/main_actions.h"

#include <QList>
#include <QString>

#include <initializer_list>

namespace qv {

// The main menu a window's command stands in; within a menu the commands stand in the order of
// their positions (each position used once in a menu).
enum class CommandMenu {
    None,      // no command of the main window (the window opens from the object list or a window)
    Admin,     // 管理, the information windows; the 管理 tool bar shows them too
    AdminData, // 管理, after its separator: backup, restore, bulk copy, attach
    Tool,      // ツール, the data tools; the ツール tool bar shows them too
};

// What a command needs to be enabled.
enum class CommandNeeds {
    AnyConnection,    // a connection is open
    AnySqlServer,     // a connection is open and the current one is not an Azure database
    CurrentConnection, // a connection is selected
    CurrentSqlServer, // a connection is selected and it is not an Azure database
};
// Whether a command that needs `needs` is enabled: any connection open, one selected, the
// selected one an Azure database.
bool CommandEnabled(CommandNeeds needs, bool anyConnection, bool currentConnection, bool currentAzure);

struct RegisteredWindow {
    const char* windowClass = "";   // "TfrmJobList"
    const char* helpAnchor = "";    // the manual's topic, "" for none
    QList<int> helpContexts;        // the help context numbers that lead to the topic
    MainActionDef action{nullptr, "", "", -1}; // the main window's command; name null for none
    CommandMenu menu = CommandMenu::None;
    int position = 0;               // the place in the menu, smaller first
    int toolBarPosition = 0;        // the place on the menu's tool bar, smaller first; 0: as in the menu
    CommandNeeds needs = CommandNeeds::AnyConnection;

    bool hasCommand() const { return action.name != nullptr; }
};

// Every registered definition, administration and tool window, in the order of the
// registrations (filled once, from the program's list of every window).
QList<RegisteredWindow>& RegisteredWindows();
// The window whose command is `action`; null when no registered window has it.
const RegisteredWindow* RegisteredCommand(const QString& action);
// The registered commands of one menu, by their positions.
QList<const RegisteredWindow*> RegisteredCommands(CommandMenu menu);
// The same commands in the order of the menu's tool bar (where a command's place differs).
QList<const RegisteredWindow*> RegisteredToolBarCommands(CommandMenu menu);

} // namespace qv
