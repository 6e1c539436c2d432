// The program's list of every window that registers itself: the folders' lists and the windows
// of the folders without one. Each table of registrations (the definition windows' factories,
// openers and script routines, the tool windows' factories, the descriptions of the
// administration and tool windows) is filled once from this list by its first use, through the
// functions below, which the tables declare where they live.
#include "admin/admin_windows.h"
#include "objects/object_windows.h"
#include "sql/exec_proc_window.h"
#include "tables/definition_registry.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "tools/tool_windows.h"

namespace qv {

namespace {
void RegisterEveryWindow(DefinitionRegistry& r)
{
    RegisterTableWindow(r);
    RegisterViewWindow(r);
    RegisterExecProcWindow(r);
    RegisterObjectWindows(r);
    RegisterAdminWindows(r);
    RegisterDataToolWindows(r);
}

// Fills the table that `member` of a registry points to from every registration.
template <class Member, class Table>
void FillFromEveryWindow(Member member, Table& table)
{
    DefinitionRegistry r;
    r.*member = &table;
    RegisterEveryWindow(r);
}
} // namespace

void RegisterDefinitionWindows(QHash<QString, WindowFactory>& f) { FillFromEveryWindow(&DefinitionRegistry::windows, f); }
void RegisterDefinitionOpeners(QHash<TObjectTypeCode, Opener>& o) { FillFromEveryWindow(&DefinitionRegistry::openers, o); }
void RegisterDefinitionScripts(QHash<int, DefineScriptRoutine>& s) { FillFromEveryWindow(&DefinitionRegistry::scripts, s); }
void RegisterToolWindows(QHash<QString, ToolFactory>& f) { FillFromEveryWindow(&DefinitionRegistry::tools, f); }
void RegisterWindowDescriptions(QList<RegisteredWindow>& w) { FillFromEveryWindow(&DefinitionRegistry::described, w); }

} // namespace qv
