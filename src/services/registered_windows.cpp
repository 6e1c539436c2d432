/*
 * Keeps one shared list of window descriptions, filled on first use, and answers the lookups by
 * command name, menu and tool bar from it. The lookups hand out pointers into that list, so adding
 * or removing entries while such pointers are held could leave them dangling.
 */
#include "services/registered_windows.h"

#include <algorithm>

namespace qv {

// Defined by the program's list of every window (shell/window_list.cpp).
void RegisterWindowDescriptions(QList<RegisteredWindow>& windows);

bool CommandEnabled(CommandNeeds needs, bool anyConnection, bool currentConnection, bool currentAzure)
{
    switch (needs) {
    case CommandNeeds::AnyConnection: return anyConnection;
    // The Azure flag describes the selected connection only, even though any open connection meets
    // the first condition.
    case CommandNeeds::AnySqlServer: return anyConnection && !currentAzure;
    case CommandNeeds::CurrentConnection: return currentConnection;
    case CommandNeeds::CurrentSqlServer: return currentConnection && !currentAzure;
    }
    return false;
}

QList<RegisteredWindow>& RegisteredWindows()
{
    static QList<RegisteredWindow> windows = [] {
        QList<RegisteredWindow> w;
        RegisterWindowDescriptions(w);
        return w;
    }();
    return windows;
}

const RegisteredWindow* RegisteredCommand(const QString& action)
{
    // Iterates by reference so that the address returned is that of the list's own entry; the
    // first match wins.
    for (const RegisteredWindow& w : RegisteredWindows())
        if (w.hasCommand() && action == QLatin1String(w.action.name))
            return &w;
    return nullptr;
}

QList<const RegisteredWindow*> RegisteredCommands(CommandMenu menu)
{
    QList<const RegisteredWindow*> out;
    for (const RegisteredWindow& w : RegisteredWindows())
        if (w.hasCommand() && w.menu == menu)
            out << &w;
    std::stable_sort(out.begin(), out.end(),
                     [](const RegisteredWindow* a, const RegisteredWindow* b) { return a->position < b->position; });
    return out;
}

QList<const RegisteredWindow*> RegisteredToolBarCommands(CommandMenu menu)
{
    QList<const RegisteredWindow*> out = RegisteredCommands(menu);
    // A tool bar position of 0 falls back to the menu position: menu 30 with tool bar 0 sorts as
    // 30, with tool bar 5 as 5. Equal places keep their menu order through the stable sort.
    auto place = [](const RegisteredWindow* w) { return w->toolBarPosition ? w->toolBarPosition : w->position; };
    std::stable_sort(out.begin(), out.end(),
                     [&](const RegisteredWindow* a, const RegisteredWindow* b) { return place(a) < place(b); });
    return out;
}

} // namespace qv
