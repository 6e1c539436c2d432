// The check of the shared test main that every test leaves the process as it found it: each kind
// of left-over state is reported as a failure of the test (and put back), a window the suite keeps
// is not, and a test that left nothing passes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "services/options.h"
#include "platform/registry.h"
#include "sql/sql_window.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/test_state.h"

#include <QApplication>
#include <QFile>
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

} // namespace
