#pragma once
// The registration of one definition window: its factory by the window's class name (the
// connection window's OpenObject), its opener by object-type code (ResolveOpen: the codes the
// window opens and the arguments it takes), its class-level script routine by object-type code
// (the script writer) and its help topic (services/registered_windows.h, which the help reads).
// Each window file defines one `Register…Window(DefinitionRegistry&)` that makes these entries in
// one call:
//     registry.Window("TfrmIndex", factory).Opens({ObjType::Index}, rule).Script<TfrmIndex>({…}).Help("index");
// The class name is the window's kind everywhere: the openers name it, the factories are found by
// it, and the window that is not available yet shows it. The folders' lists of windows hold those
// calls (objects/object_windows.cpp, admin/admin_windows.cpp; the table and view windows in the
// program's list of every window, shell/window_list.cpp, which calls the others). The registry is also a
// ToolWindowRegistry, so one list registers the definition windows and the tool windows of a
// folder. A registry fills the tables it was given and passes over the others, so the same list
// serves every table.
#include "services/object_types.h"
#include "connection/object_window.h"
#include "connection/open_object_map.h"
#include "connection/tool_window_registry.h"
#include "tables/define_script.h"

#include <initializer_list>

namespace qv {

struct DefinitionRegistry : ToolWindowRegistry {
    QHash<QString, WindowFactory>* windows = nullptr;
    QHash<TObjectTypeCode, Opener>* openers = nullptr;
    QHash<int, DefineScriptRoutine>* scripts = nullptr;

    // The window's class name ("TfrmIndex") and what builds it for a request.
    DefinitionRegistry& Window(const char* className, WindowFactory factory)
    {
        m_window = QString::fromLatin1(className);
        if (windows)
            windows->insert(m_window, std::move(factory));
        Describe(className);
        return *this;
    }
    // The codes the window of the last Window call opens; arguments (may be empty) takes what
    // the window's constructor needs beyond database, schema, name and mode.
    DefinitionRegistry& Opens(std::initializer_list<TObjectTypeCode> codes, OpenRule arguments = {})
    {
        if (openers)
            for (TObjectTypeCode code : codes)
                openers->insert(code, Opener{m_window, arguments});
        return *this;
    }
    // W::GetScript(owner, request, stream) for every code.
    template <class W>
    DefinitionRegistry& Script(std::initializer_list<TObjectTypeCode> codes)
    {
        if (scripts)
            for (TObjectTypeCode code : codes)
                scripts->insert(code, [](IConnectionWindow* owner, const DefineScriptRequest& r, QIODevice& stream) {
                    W::GetScript(owner, r, stream);
                });
        return *this;
    }
    // The manual's topic of the window of the last Window call, and the help context numbers
    // that lead to it (the topic F1 opens in the window).
    DefinitionRegistry& Help(const char* anchor, std::initializer_list<int> contexts = {})
    {
        ToolWindowRegistry::Help(anchor, contexts);
        return *this;
    }

private:
    QString m_window;
};

} // namespace qv
