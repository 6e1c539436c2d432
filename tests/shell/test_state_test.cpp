// The check of the shared test main that every test leaves the process as it found it: each kind
// of left-over state is reported as a failure of the test (and put back), a window the suite keeps
// is not, and a test that left nothing passes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "services/message_box.h"
#include "services/options.h"
#include "platform/registry.h"
#include "sql/sql_window.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/test_state.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPointer>
#include <memory>

namespace {

const ::testing::TestInfo& Current()
{
    return *::testing::UnitTest::GetInstance()->current_test_info();
}

// The guard's end-of-test check around what `leave` leaves behind.
void CheckAfter(::testing::TestEventListener& guard, const std::function<void()>& leave)
{
    guard.OnTestStart(Current());
    leave();
    guard.OnTestEnd(Current());
}

TEST(TestState, EachLeftOverIsAFailureAndIsPutBack)
{
    std::unique_ptr<::testing::TestEventListener> guard(qvtest::NewTestStateGuard());
    const auto box = qv::TfrmSQL::MessageHook;
    struct Case {
        const char* what;
        std::function<void()> leave;
        std::function<bool()> putBack;
    };
    QPointer<QWidget> window;
    const Case cases[] = {
        {"a window left open", [&] { (window = new QWidget)->show(); }, [&] { return window.isNull(); }},
        {"a hook left set: MessageHook (src/sql/sql_window.h)",
         [] { qv::TfrmSQL::MessageHook = [](QWidget*, const QString&, int, const QString&, bool*) {}; },
         [&] { return qv::TfrmSQL::MessageHook.target_type() == box.target_type(); }},
        {"a hook left set: MessageHook (src/sql/sql_window.h)", [] { qv::TfrmSQL::MessageHook = nullptr; },
         [] { return bool(qv::TfrmSQL::MessageHook); }},
        {"answer(s) for a modal window that never came", [] { qvtest::whenModal([](QWidget*) {}); },
         [] { return qvtest::DropPendingModalAnswers() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NONFATAL_FAILURE(CheckAfter(*guard, c.leave), c.what);
        EXPECT_TRUE(c.putBack());
    }
}

TEST(TestState, SettingsOptionsAndModifierKeysStartOverWithoutAFailure)
{
    std::unique_ptr<::testing::TestEventListener> guard(qvtest::NewTestStateGuard());
    const int records = qv::qvOption.DefTopRecord;
    CheckAfter(*guard, [records] {
        QWidget target;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(&target, &press);
        ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::ControlModifier);
        qv::TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\EXECSQL"), true));
        reg.WriteBool(QStringLiteral("ShowBuild"), true);
        reg.CloseKey();
        qv::qvOption.DefTopRecord = records + 7;
    });
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("QORVEL_SETTINGS")));
    qv::TqvRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\EXECSQL")));
    EXPECT_EQ(qv::qvOption.DefTopRecord, records);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

TEST(TestState, AWindowTheSuiteKeepsIsNotLeftOpen)
{
    std::unique_ptr<::testing::TestEventListener> guard(qvtest::NewTestStateGuard());
    auto* kept = new QWidget;
    CheckAfter(*guard, [kept] {
        kept->show();
        qvtest::KeepAcrossTests(kept);
    });
    delete kept;
}

// Probes for the test below, run only in its child process (QORVEL_BOX_PROBE names the probe):
// a box raised in the tear-down, as by a window that asks at its close, after a test that failed
// ("failed") or passed ("passed").
class BoxAtTearDown : public ::testing::Test {
protected:
    static QString Probe() { return qEnvironmentVariable("QORVEL_BOX_PROBE"); }
    void TearDown() override
    {
        if (!Probe().isEmpty())
            qv::ShowMessageBox(QStringLiteral("変更を保存しますか？"), qv::MB_YESNO | qv::MB_ICONQUESTION);
    }
};

TEST_F(BoxAtTearDown, Probe)
{
    if (Probe().isEmpty())
        GTEST_SKIP() << "a probe of TestState.ABoxNobodyAnswersFailsTheTestAndCloses";
    if (Probe() == QStringLiteral("failed"))
        ADD_FAILURE() << "the probe's own fault";
}

TEST(TestState, ABoxNobodyAnswersFailsTheTestAndCloses)
{
    struct Case {
        const char* probe;
        const char* cap;   // QORVEL_MODAL_HANG_CAP_MS of the child
        const char* named; // what its failure says
    };
    // After a failure the box is closed at once: the child's cap is far longer than the wait here.
    const Case cases[] = {
        {"failed", "3600000", "A modal window left open after the test failed was closed"},
        {"passed", "1000", "A modal window nobody answered for 1 s was closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QORVEL_BOX_PROBE"), QString::fromLatin1(c.probe));
        env.insert(QStringLiteral("QORVEL_MODAL_HANG_CAP_MS"), QString::fromLatin1(c.cap));
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BoxAtTearDown.Probe")});
        // A cap that only catches a hang: without the watch the child waits for a click for ever.
        ASSERT_TRUE(child.waitForFinished(120000)) << "the child still waits on its box";
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_NE(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromLatin1(c.named))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("変更を保存しますか？"))) << out.toStdString();
    }
}

} // namespace
