#pragma once
// The list of the data tools' windows: bulk copy, SQL capture, table-access matrix, object
// comparison, index adviser, dependency matrix, bulk grant, comment check and test-data
// generator. Each window registers itself from its own file in one call; a new tool window adds
// one line here.
namespace qv {

struct ToolWindowRegistry;

void RegisterDataToolWindows(ToolWindowRegistry& registry);

} // namespace qv
