#include "shell/program.h"

namespace {

// The loader runs the executable's pre-initialisation functions before the initialisers of the
// shared libraries and of the program's own static objects: the command-line password leaves
// the process's arguments as early as the process can act.
void wipePasswordAtLoad(int argc, char** argv, char**) { qv::WipePasswordArguments(argc, argv); }
[[gnu::used, gnu::section(".preinit_array")]] void (*wipePasswordEntry)(int, char**, char**) = wipePasswordAtLoad;

} // namespace

int main(int argc, char** argv)
{
    return qv::runProgram(argc, argv);
}
