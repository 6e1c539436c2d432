/*
 * Keeps child mains in a map by name and picks the one the first argument asks for.
 */
#include "support/child_main.h"

#include <cstring>
#include <map>
#include <string>

namespace qvtest {

namespace {
std::map<std::string, ChildMain>& Mains()
{
    // Built on first use, so static initialisers of other source files can register in any order.
    static std::map<std::string, ChildMain> mains;
    return mains;
}
constexpr const char kSwitch[] = "--qorvel-child=";
} // namespace

bool RegisterChildMain(const char* name, ChildMain main)
{
    Mains()[name] = std::move(main);
    return true;
}

ChildMain TakeChildMain(int& argc, char** argv)
{
    if (argc < 2 || std::strncmp(argv[1], kSwitch, sizeof kSwitch - 1) != 0)
        return {};
    const auto it = Mains().find(argv[1] + sizeof kSwitch - 1);
    if (it == Mains().end())
        return {};
    for (int i = 1; i + 1 < argc; ++i)
        argv[i] = argv[i + 1];
    // {exe, switch, a} ends as {exe, a, null} with argc 2.
    argv[--argc] = nullptr;
    return it->second;
}

} // namespace qvtest
