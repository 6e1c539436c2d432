// Shared main of every test executable: an offscreen QApplication and a private
// settings file, data and config folder per process, so no test touches the user's own; and
// the same state at the start of every test (support/test_state.h), so that a test passes or
// fails whatever ran before it. A shuffled run (--gtest_shuffle, or GTEST_SHUFFLE=1) prints its
// seed; --gtest_random_seed=<seed> (or GTEST_RANDOM_SEED) runs the same order again.
#include "services/escape_watch.h"
#include "support/child_main.h"
#include "support/test_state.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>

namespace {
// The tests of an executable share one process (CTest runs each executable in a few shards):
// what one test leaves on the clipboard must not reach the next one's paste.
class ClearClipboard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { QGuiApplication::clipboard()->clear(); }
};

// The seed of a shuffled run, on every run's output (the brief printer does not show it).
class PrintSeed : public ::testing::EmptyTestEventListener {
    void OnTestIterationStart(const ::testing::UnitTest& unit, int) override
    {
        if (GTEST_FLAG_GET(shuffle))
            std::printf("Shuffled order, seed %d (the same order again: --gtest_shuffle --gtest_random_seed=%d)\n",
                        unit.random_seed(), unit.random_seed());
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("QORVEL_SETTINGS", (home.path() + "/QVS22.reg").toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    qputenv("QORVEL_TEST_HOME", home.path().toUtf8());
    // A child program of a test (the walk's program run): its own main, no tests.
    if (const qvtest::ChildMain child = qvtest::TakeChildMain(argc, argv))
        return child(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    // Tests post their key presses and poll at once: every poll handles the pending events.
    qv::EscapeWatch::setPollInterval(0);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new PrintSeed);
    listeners.Append(new ClearClipboard);
    listeners.Append(qvtest::NewTestStateGuard());
    const int rc = RUN_ALL_TESTS();
    // Statements given up by the tests finish on their threads: joined before the program ends.
    qv::db::JoinGivenUpWorkers(60000);
    return rc;
}
