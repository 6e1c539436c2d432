#pragma once
// Helpers shared by the tests.
#include <QString>
#include <QtGlobal>

namespace qvtest {

// The private folder this test process was given by the test main (removed at exit).
inline QString testHome() { return qEnvironmentVariable("QORVEL_TEST_HOME"); }
// The project's source folder, for fixtures checked into tests/fixtures.
inline QString sourceDir() { return QStringLiteral(QORVEL_SOURCE_DIR); }
inline QString fixturesDir() { return sourceDir() + QStringLiteral("/tests/fixtures"); }

// The cap of a wait for an event or a state (a window shown, a run ended, a process finished):
// long enough that only a hang reaches it, on a machine as loaded as CI and in the sanitizer
// build. A test never waits for a span of time.
inline constexpr int kHangCapMs = 180000;

} // namespace qvtest
