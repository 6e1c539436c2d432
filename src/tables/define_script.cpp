#include "tables/define_script.h"

namespace qv {

// Defined by the program's list of every window (shell/window_list.cpp).
void RegisterDefinitionScripts(QHash<int, DefineScriptRoutine>& routines);

QHash<int, DefineScriptRoutine>& DefinitionScripts()
{
    static QHash<int, DefineScriptRoutine> routines = [] {
        QHash<int, DefineScriptRoutine> r;
        RegisterDefinitionScripts(r);
        return r;
    }();
    return routines;
}

} // namespace qv
