#pragma once
// A test executable can run as a child program of its own tests: started with
// "--qorvel-child=<name>" as its first argument, the shared test main runs the child main
// registered under that name (after the private folders are set) instead of the tests.
#include <functional>

namespace qvtest {

using ChildMain = std::function<int(int argc, char** argv)>;

// Registers a child main (from a static initialiser of the test executable).
bool RegisterChildMain(const char* name, ChildMain main);
// The child main the arguments ask for, or an empty function. The switch is taken out of argv.
ChildMain TakeChildMain(int& argc, char** argv);

} // namespace qvtest
