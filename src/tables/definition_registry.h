#pragma once
// The registration of one definition window: its factory by window kind (the connection
// window's OpenObject) and its class-level script routine by object-type code (the script
// writer). Each window file defines one `Register…Window(DefinitionRegistry&)` that makes both
// entries in one call; objects/object_windows.cpp is the list of those calls. A registry fills
// the table it was given and passes over the other, so the same list serves both tables.
#include "services/object_types.h"
#include "connection/object_window.h"
#include "connection/open_object_map.h"
#include "tables/define_script.h"

#include <initializer_list>

namespace qv {

struct DefinitionRegistry {
    QHash<int, WindowFactory>* windows = nullptr;
    QHash<int, DefineScriptRoutine>* scripts = nullptr;

    DefinitionRegistry& Window(DefinitionWindow kind, WindowFactory factory)
    {
        if (windows)
            windows->insert(static_cast<int>(kind), std::move(factory));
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
};

} // namespace qv
