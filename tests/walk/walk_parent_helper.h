#pragma once
// The parent side of the walk's tests: starts the test server on the demo folder (recording the
// statements it cannot answer), runs the test executable itself as the program's child process
// (walk_child_helper.h), reads the child's event lines and prints what was walked with counts.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace qvwalk {

struct ChildRun {
    int exitCode = -1;
    bool crashed = false;  // ended by a signal
    bool timedOut = false; // killed by the parent
    QStringList lines;     // the WALK lines, without the prefix
    QString otherOutput;   // standard output lines that are not WALK lines
    QString errorOutput;   // standard error
    QStringList failures;  // "window | command | detail" of every fail line
    bool hung = false;     // the watchdog reported a hang

    // The lines of one kind, as "window | command | detail".
    QStringList of(const QString& kind) const;
    // The last n event lines (the random pass), for a failure message.
    QString lastEvents(int n) const;
};

// The cap of a child run: a child that keeps moving but never ends (a hang, nothing moving, is
// the child's own watchdog's: Monitor). Below CTest's limit of a shard in build.sh (600 s, under
// the sanitizers 1800 s), so that the failure names the child, and minutes beyond the longest
// part on a loaded machine: the frame walk of the object windows takes 150 s under the
// sanitizers on a free machine and ran past 540 s with a second build and test run beside it.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kChildCapSeconds = 1680;
#else
constexpr int kChildCapSeconds = 540;
#endif

// Runs the test executable as "--qorvel-child=<main>" with the environment given (QORVEL_WALK_*
// and the private ODBC set-up), waits at most timeoutSeconds.
ChildRun RunChild(const QString& main, const QProcessEnvironment& env, int timeoutSeconds = kChildCapSeconds);

// The environment of a child run against the test server on port (record: its record file).
QProcessEnvironment ChildEnvironment(const QString& part, quint16 port, const QString& record);

// Prints the windows opened, commands triggered, boxes answered and PNGs saved with counts.
void PrintSummary(const QString& title, const ChildRun& run);

// One string for a failed run: the failures, the crash or hang and the child's standard error.
QString Describe(const ChildRun& run);

} // namespace qvwalk
