#pragma once
// The registration of one definition window: its factory by window kind (the connection
// window's OpenObject), its opener by object-type code (ResolveOpen: the codes the window opens
// and the arguments it takes) and its class-level script routine by object-type code (the script
// writer). Each window file defines one `Register…Window(DefinitionRegistry&)` that makes these
// entries in one call:
//     registry.Window(DefinitionWindow::Index, factory).Opens({ObjType::Index}, rule).Script<TfrmIndex>({…});
// objects/object_windows.cpp is the list of those calls. A registry fills the tables it was given
// and passes over the others, so the same list serves every table.
#include "services/object_types.h"
#include "connection/object_window.h"
#include "connection/open_object_map.h"
#include "tables/define_script.h"

#include <initializer_list>

namespace qv {

struct DefinitionRegistry {
    QHash<int, WindowFactory>* windows = nullptr;
    QHash<TObjectTypeCode, OpenRule>* openers = nullptr;
    QHash<int, DefineScriptRoutine>* scripts = nullptr;

    DefinitionRegistry& Window(DefinitionWindow kind, WindowFactory factory)
    {
        m_kind = kind;
        if (windows)
            windows->insert(static_cast<int>(kind), std::move(factory));
        return *this;
    }
    // The codes the window of the last Window call opens; arguments (may be empty) takes what
    // the window's constructor needs beyond database, schema, name and mode.
    DefinitionRegistry& Opens(std::initializer_list<TObjectTypeCode> codes, OpenRule arguments = {})
    {
        if (openers)
            for (TObjectTypeCode code : codes)
                openers->insert(code, [kind = m_kind, arguments](OpenRequest& r, const OpenContext& c) {
                    r.window = kind;
                    if (arguments)
                        arguments(r, c);
                });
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

private:
    DefinitionWindow m_kind = DefinitionWindow::None;
};

} // namespace qv
