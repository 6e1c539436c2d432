#include "objects/object_windows.h"

#include "objects/constraint_window.h"
#include "objects/filegroup_window.h"
#include "objects/index_window.h"
#include "objects/login_window.h"
#include "objects/role_window.h"
#include "objects/schema_window.h"
#include "objects/security_list_window.h"
#include "objects/sequence_window.h"
#include "objects/source_window.h"
#include "objects/synonym_window.h"
#include "objects/trigger_window.h"
#include "objects/user_window.h"
#include "tables/definition_registry.h"

namespace qv {

void RegisterObjectWindows(DefinitionRegistry& r)
{
    RegisterSchemaWindow(r);
    RegisterFileGroupWindow(r);
    RegisterRoleWindow(r);
    RegisterUserWindow(r);
    RegisterSequenceWindow(r);
    RegisterSynonymWindow(r);
    RegisterSourceWindow(r);
    RegisterTriggerWindow(r);
    RegisterIndexWindow(r);
    RegisterConstraintWindow(r);
    RegisterLoginWindow(r);
    RegisterSecurityListWindow(r);
}

} // namespace qv
