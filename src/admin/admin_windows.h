#pragma once
// The list of the administration windows: the definition windows of a database, a job and a
// shared schedule, and the windows of the 管理 menu (database list, backup, restore, file groups,
// attach, job list, processes, locks) with the statistics dialog. Each window registers itself
// from its own file in one call; a new administration window adds one line here.
namespace qv {

struct DefinitionRegistry;

void RegisterAdminWindows(DefinitionRegistry& registry);

} // namespace qv
