// Shared main of every test executable: an offscreen QApplication and a private
// settings file, data and config folder per process, so no test touches the user's own.
#include "app/services/escape_watch.h"
#include "support/child_main.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <gmock/gmock.h>

namespace {
// The tests of an executable share one process (CTest runs each executable in a few shards):
// what one test leaves on the clipboard must not reach the next one's paste.
class ClearClipboard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { QGuiApplication::clipboard()->clear(); }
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClearClipboard);
    return RUN_ALL_TESTS();
}
