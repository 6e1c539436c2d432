/*
 * Checks three services: the guard around event handlers, program messages and the lookup of the
 * client tools folder. The guard turns whatever a handler throws into false and, except for a
 * silent abort, one call of the exception box, which the fixture replaces with a recorder.
 * Messages reach a small receiver object either inside the sending call or when the event queue is
 * flushed. The folder lookup reads a settings file written by the test and leaves its answer in
 * the global ClientToolsDir, which has to be emptied between lookups.
 */
#include "services/application.h"
#include "services/globals.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace qv;

namespace {

struct Shown {
    QString title, text;
    // True when the box was told that the failure came from the database; a lost connection counts
    // as one too.
    bool database = false;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda holds this fixture, so the hook must be taken out again in TearDown, before
        // the fixture is destroyed.
        SetExceptionBox([this](const QString& t, const QString& m, bool db) { shown.push_back({t, m, db}); });
    }
    void TearDown() override { SetExceptionBox(nullptr); }
    std::vector<Shown> shown;
};

TEST_F(ApplicationTest, EventExceptionsAreReportedByKind)
{
    EXPECT_TRUE(NotifyGuarded([] { return true; }));
    // An abort gives false like a failure does, but it must leave no box behind.
    EXPECT_FALSE(NotifyGuarded([]() -> bool { Abort(); }));
    EXPECT_TRUE(shown.empty());

    EXPECT_FALSE(NotifyGuarded([]() -> bool {
        throw EDatabaseError(QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'x'."), QStringLiteral("42S02"), 208);
    }));
    EXPECT_FALSE(NotifyGuarded([]() -> bool { throw EConnectionLost(QStringLiteral("link down"), QStringLiteral("08S01")); }));
    EXPECT_FALSE(NotifyGuarded([]() -> bool { throw Exception(QStringLiteral("テーブル名を入力してください")); }));
    EXPECT_FALSE(NotifyGuarded([]() -> bool { throw std::runtime_error("plain failure"); }));
    // A thrown int has no message to take over, so further down only a non-empty text is expected
    // for it.
    EXPECT_FALSE(NotifyGuarded([]() -> bool { throw 42; }));
    // An ASSERT, because the lines below index the list up to 4.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].text, QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'x'."));
    EXPECT_TRUE(shown[0].database);
    EXPECT_TRUE(shown[1].database);
    EXPECT_EQ(shown[2].text, QStringLiteral("テーブル名を入力してください"));
    EXPECT_FALSE(shown[2].database);
    EXPECT_EQ(shown[3].text, QStringLiteral("plain failure"));
    EXPECT_FALSE(shown[4].text.isEmpty());
    EXPECT_FALSE(shown[0].title.isEmpty());
}

// A receiver of program messages: answers WM_CODEASSIST with a result, counts the others.
class Receiver : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == messageEventType(WM_CODEASSIST)) {
            auto* m = static_cast<MessageEvent*>(e);
            // The answer travels back in the event itself: with 2 and 3 the sender gets 5.
            m->result = m->wParam() + m->lParam();
            return true;
        }
        if (e->type() == messageEventType(WM_RELOAD) || e->type() == messageEventType(WM_DBCHANGE)) {
            received << static_cast<MessageEvent*>(e)->message();
            return true;
        }
        return QObject::event(e);
    }
    QList<int> received;
};

TEST(ProgramMessages, SentAtOnceOrPostedForLater)
{
    EXPECT_EQ(WM_DBCHANGE, 0x8001);
    EXPECT_EQ(WM_RELOAD, 0x8002);
    EXPECT_EQ(WM_CODEASSIST, 0x8003);
    Receiver r;
    EXPECT_EQ(SendProgramMessage(&r, WM_CODEASSIST, 2, 3), 5);
    SendProgramMessage(&r, WM_DBCHANGE);
    PostProgramMessage(&r, WM_RELOAD);
    // Only the sent message has arrived; the posted one waits in the queue until sendPostedEvents
    // delivers it.
    EXPECT_EQ(r.received, QList<int>{WM_DBCHANGE});
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.received, (QList<int>{WM_DBCHANGE, WM_RELOAD}));
}

TEST(ClientTools, FoundInTheMachineSettings)
{
    const QString machine = qvtest::testHome() + QStringLiteral("/tools-machine.reg");
    QFile f(machine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("QORVEL-SETTINGS 1\n"
            "[SOFTWARE\\Microsoft\\Microsoft SQL Server\\110]\n"
            "[SOFTWARE\\Microsoft\\Microsoft SQL Server\\100]\n\"VerSpecificRootDir\"=\"/opt/tools100/\"\n"
            "[SOFTWARE\\Microsoft\\Microsoft SQL Server\\80\\Tools\\ClientSetup]\n\"SQLPath\"=\"/opt/tools80/\"\n");
    f.close();
    qputenv("QORVEL_MACHINE_SETTINGS", machine.toUtf8());
    // The stores are reset and the folder emptied before each lookup, so that neither earlier
    // settings nor an earlier result can pass for the new one.
    TRegistry::ResetStores();
    ClientToolsDir.clear();
    LookupClientTools();
    EXPECT_EQ(ClientToolsDir, QStringLiteral("/opt/tools100/")); // 110 has no folder, 100 has

    // Without version keys above 80, the ClientSetup path of 80 is taken.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("QORVEL-SETTINGS 1\n"
            "[SOFTWARE\\Microsoft\\Microsoft SQL Server\\80\\Tools\\ClientSetup]\n\"SQLPath\"=\"/opt/tools80/\"\n");
    f.close();
    TRegistry::ResetStores();
    ClientToolsDir.clear();
    LookupClientTools();
    EXPECT_EQ(ClientToolsDir, QStringLiteral("/opt/tools80/"));

    // With a settings file that does not exist, the lookup must leave the folder empty.
    qputenv("QORVEL_MACHINE_SETTINGS", (qvtest::testHome() + QStringLiteral("/absent.reg")).toUtf8());
    TRegistry::ResetStores();
    ClientToolsDir.clear();
    LookupClientTools();
    EXPECT_TRUE(ClientToolsDir.isEmpty());
    // The variable belongs to the whole process, so it is removed and the stores reset for the
    // tests that follow.
    qunsetenv("QORVEL_MACHINE_SETTINGS");
    TRegistry::ResetStores();
}

} // namespace
