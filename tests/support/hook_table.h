#pragma once
// The program's hooks for tests (static std::function slots), as the shared test main tracks
// them: changed since the process started, and put back to that value.
#include <QString>
#include <functional>
#include <vector>

namespace qvtest {

struct TrackedHook {
    QString header; // under src/, e.g. "sql/sql_window.h"
    QString name;   // the slot's own name, e.g. "MessageHook"
    const void* slot = nullptr;
    std::function<bool()> changed;
    std::function<void()> restore;
};

// Every tracked hook; the first call takes the values to compare with and restore (the test
// main calls it before the first test).
const std::vector<TrackedHook>& TrackedHooks();

// Puts one hook back to its value at the start of the process (for a fixture's TearDown; setting
// a hook to null is not that: several have a default). False when the table does not know it.
bool RestoreHookAt(const void* slot);
template <class Signature>
bool RestoreHook(std::function<Signature>& slot)
{
    return RestoreHookAt(&slot);
}

} // namespace qvtest
