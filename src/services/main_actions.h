#pragma once
// The main window's actions by name (caption, key and image), known before the window exists,
// and the handlers of the commands whose windows live in the other parts of the program. The
// parts register their handlers here; the main window builds its actions from the table and
// runs a command through its handler.
#include <QString>

#include <functional>
#include <span>

namespace qv {

class IConnectionWindow;

struct MainActionDef {
    const char* name;
    const char* caption;
    const char* key; // portable key text, empty for none
    int image;       // index of imgMain, -1 for none
};
// Every action of the main window: the table's, then the registered windows' commands.
std::span<const MainActionDef> MainActions();

// Caption and image index (-1 for none) of a main-window action by name, also before the
// window exists (for tool bars elsewhere that run these actions); false for unknown names.
bool ActionInfo(const QString& name, QString* caption, int* image);

// Commands whose windows live elsewhere: the handler receives the current connection
// (nullptr for the commands that need none). Without a handler the command says that the
// function is not available yet. An empty handler removes the command's handler.
using CommandHandler = std::function<void(IConnectionWindow*)>;
void SetCommandHandler(const QString& actionName, CommandHandler h);
// The handler of a command; empty when none is set.
CommandHandler CommandHandlerOf(const QString& actionName);

} // namespace qv
