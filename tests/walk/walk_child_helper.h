#pragma once
// The child side of the walk's tests: the program started as the user starts it (the program's
// own start routine, its application object with the exception box), logged on to the test
// server from the command line; the body runs from the event loop once the connection window
// is there, and the program then ends through its own exit command.
#include <QString>
#include <functional>

namespace qvwalk {

// Environment of a child run (set by the parent, walk_parent_helper.h).
struct ChildSettings {
    QString part;    // QORVEL_WALK_PART
    quint16 port;    // QORVEL_WALK_PORT: the test server; 0 for none
    QString dsn;     // QORVEL_WALK_LOGON: a "/U=…" switch in place of the test server's
    QString record;  // QORVEL_WALK_RECORD: the server's file of unanswered statements
    bool escape;     // QORVEL_WALK_ANSWER=escape: boxes answered with Esc
};
ChildSettings ReadChildSettings();

// Runs the program logged on as the settings say; body runs once the connection window is
// there (or at once without a server). Returns the program's exit status.
int RunProgramAndWalk(char* argv0, const ChildSettings& s, const std::function<void()>& body);

} // namespace qvwalk
