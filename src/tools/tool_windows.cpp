#include "tools/tool_windows.h"

#include "connection/tool_window_registry.h"
#include "tools/adviser/adviser_window.h"
#include "tools/bcp/loader_window.h"
#include "tools/comment/comment_window.h"
#include "tools/compare/compare_window.h"
#include "tools/crud/sql_crud_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/grant/grant_window.h"
#include "tools/matrix/matrix_window.h"
#include "tools/trace/sql_catch_window.h"

namespace qv {

void RegisterDataToolWindows(ToolWindowRegistry& r)
{
    RegisterLoaderWindow(r);
    RegisterCompareWindow(r);
    RegisterIndexAdviserWindow(r);
    RegisterSqlCatchWindow(r);
    RegisterSqlCrudWindow(r);
    RegisterMatrixWindow(r);
    RegisterGrantWindow(r);
    RegisterCommentWindow(r);
    RegisterDataGenerateWindow(r);
}

} // namespace qv
