#pragma once
#include <QList>
#include <QStringList>

namespace qv {

class TfrmMain;

// Starts the program: application object, process-wide state, main window, event loop.
int runProgram(int argc, char** argv);

// Wipes the password of each "/U=login/password@server" switch (from the first "/" to the last
// "@") from argv itself, so process listings (ps, /proc/<pid>/cmdline) show "/U=login/@server",
// and keeps the switch as given for TakeCommandLine. It calls only the C library: the program
// runs it as the process is loaded, before any library's or its own initialisation.
void WipePasswordArguments(int argc, char** argv);

// The command-line arguments after the program name (argv[1..argc-1]) as given, passwords
// included (those WipePasswordArguments wiped come from its copies, which are then cleared).
// Any password still in argv is wiped first.
QStringList TakeCommandLine(int argc, char** argv);

// Of the arguments `taken` from the pointers `takenFrom` (argv before the application object
// took its own options out), those still in argv[1..argc-1], in order.
QStringList KeepArgumentsLeftIn(const QStringList& taken, const QList<const char*>& takenFrom, int argc, char** argv);

// Makes the main window show the settings store's notices (a damaged file set aside, a file
// that cannot be written, …) before it opens the log-on dialog: wraps its log-on handler.
void ShowStoreNoticeBeforeLogon(TfrmMain& w);

} // namespace qv
