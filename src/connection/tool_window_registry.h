#pragma once
// The registration of one administration or tool window (a window of a connection that is not an
// object's definition window): its factory by class name (ToolWindowFactories, which the object
// list's commands, the main window's commands and other windows open it through), its command in
// the main window and its help topic (services/registered_windows.h). Each window file defines one
// `Register…Window(ToolWindowRegistry&)` that makes these entries in one call:
//     registry.Tool("TfrmJobList", NewForOwner<TfrmJobList>)
//         .Command({"actAdminJob", "ジョブ情報(&J)", "", 97}, CommandMenu::Admin, 60, CommandNeeds::AnySqlServer)
//         .Help("jobs");
// The folders' lists (objects/object_windows.cpp, admin/admin_windows.cpp, tools/tool_windows.cpp)
// hold those calls and the program's list of every window (shell/window_list.cpp) calls them. A
// registry fills the tables it was given and passes over the others, so the same list serves
// every table.
#include "connection/object_window_actions.h"
#include "platform/exceptions.h"
#include "services/registered_windows.h"

#include <QHash>
#include <QList>
#include <QString>

#include <initializer_list>

namespace qv {

// The factories of the windows built for the connection window alone, and for it and the
// request's database.
template <class W>
QWidget* NewForOwner(TfrmObject* owner, const ToolRequest&)
{
    return new W(owner);
}
template <class W>
QWidget* NewForDatabase(TfrmObject* owner, const ToolRequest& r)
{
    return new W(owner, r.database);
}

struct ToolWindowRegistry {
    QHash<QString, ToolFactory>* tools = nullptr;
    QList<RegisteredWindow>* described = nullptr;

    // The window's class name ("TfrmJobList") and what builds it for a request. A window whose
    // constructor raises EAbort (the open one of its connection came forward, or a box said why
    // not) gives no window; the factory may also return null for that.
    ToolWindowRegistry& Tool(const char* className, ToolFactory factory)
    {
        if (tools)
            tools->insert(QString::fromLatin1(className), [factory = std::move(factory)](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
                try {
                    return factory(owner, r);
                } catch (const EAbort&) {
                    return nullptr; // an open window came forward, or the window's own box said why not
                }
            });
        Describe(className);
        return *this;
    }
    // The main window's command that opens the window of the last Tool call for the current
    // connection: its action, the menu it stands in and its position there, and what it needs to
    // be enabled.
    ToolWindowRegistry& Command(MainActionDef action, CommandMenu menu, int position, CommandNeeds needs)
    {
        if (m_entry) {
            m_entry->action = action;
            m_entry->menu = menu;
            m_entry->position = position;
            m_entry->needs = needs;
        }
        return *this;
    }
    // The command's place on its menu's tool bar, where it differs from its place in the menu.
    ToolWindowRegistry& ToolBarPosition(int position)
    {
        if (m_entry)
            m_entry->toolBarPosition = position;
        return *this;
    }
    // The manual's topic of the window, and the help context numbers that lead to it.
    ToolWindowRegistry& Help(const char* anchor, std::initializer_list<int> contexts = {})
    {
        if (m_entry) {
            m_entry->helpAnchor = anchor;
            m_entry->helpContexts = QList<int>(contexts);
        }
        return *this;
    }

protected:
    // Starts the description of the window `className`; the calls after it fill it in.
    void Describe(const char* className)
    {
        m_entry = nullptr;
        if (described) {
            described->append(RegisteredWindow{});
            m_entry = &described->last();
            m_entry->windowClass = className;
        }
    }

private:
    RegisteredWindow* m_entry = nullptr;
};

// Adds the factories of the tool windows by class name (called once, by ToolWindowFactories;
// defined by the program's list of every window).
void RegisterToolWindows(QHash<QString, ToolFactory>& factories);

} // namespace qv
