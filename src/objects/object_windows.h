#pragma once
// The list of the windows of this folder: the definition windows of the objects (index,
// constraint, trigger, procedure/function, sequence, synonym, schema, role, user, login, file
// group) and the security list. Each window registers itself from its own file in one call; a
// new window of the folder adds one line here.
namespace qv {

struct DefinitionRegistry;

void RegisterObjectWindows(DefinitionRegistry& registry);

} // namespace qv
