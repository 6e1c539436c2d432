// The runner every loop of the program's own statements goes through, on a scripted session:
// which failures a loop may go on from by itself ("ignore errors"), which only the user's choice
// in that failure's box may go on from, and which steps' work an ended transaction took with it.
#include "services/ended_transaction.h"

#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "support/scripted_connection.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include <vector>
#include "support/qt_print.h"

using namespace qv;
using namespace qv::db;

namespace {

struct Session : qvtest::ScriptedConnection {
    using ScriptedConnection::ScriptedConnection;
    std::function<void()> step(const QString& sql)
    {
        return [this, sql] { run(sql); };
    }
};

} // namespace

TEST(StepRun, OnlyAnOrdinaryFailureIsLeftToTheLoopsIgnoreErrors)
{
    using Kind = RunFailure::Kind;
    using End = Connection::TransactionEnd;
    struct Case {
        const char* what;
        bool keep;            // AutoTran: the steps run inside the session's transaction
        int native;           // the failing step's error; 20017 the link goes, -8 the cancel's HY008
        int countAfter;       // @@trancount after it
        int xactAbort;        // -1: not asked
        Kind kind;
        End end;
        QList<int> undone, unknown, done;
    };
    const Case cases[] = {
        {"a duplicate, none open", false, 2627, 0, -1, Kind::Ordinary, End::None, {}, {}, {0, 1, 3}},
        {"a duplicate the transaction survives", true, 2627, 1, -1, Kind::Ordinary, End::None, {}, {}, {0, 1, 3}},
        {"a duplicate under XACT_ABORT in the kept transaction", true, 2627, 0, 1, Kind::Ended, End::RolledBack, {0, 1}, {}, {}},
        {"an error that ends it without XACT_ABORT", true, 245, 0, 0, Kind::Ended, End::Ended, {}, {0, 1}, {}},
        {"a DDL trigger's ROLLBACK (3609)", true, 3609, 0, -1, Kind::Ended, End::Ended, {}, {0, 1}, {}},
        {"a deadlock victim", true, 1205, 0, -1, Kind::Ended, End::RolledBack, {0, 1}, {}, {}},
        {"the link lost inside the transaction", true, 20017, -1, -1, Kind::Lost, End::None, {}, {0, 1}, {}},
        {"the link lost outside any", false, 20017, -1, -1, Kind::Lost, End::None, {}, {}, {0, 1}},
        {"the statement cancelled", false, -8, 0, -1, Kind::Stopped, End::None, {}, {}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(c.keep);
        auto& f = s.driver->fixture();
        f.exact("drop table [dbo].[A]");
        f.exact("drop table [dbo].[ q'x]]]");
        f.exact("drop table [dbo].[C]");
        if (c.native == 20017)
            f.exact("drop table [dbo].[B.%1]").once().fails("[FreeTDS][SQL Server]Unexpected EOF from the server", "HY000", 20017);
        else if (c.native == -8)
            f.exact("drop table [dbo].[B.%1]").once().fails("Operation canceled", "HY008", 0);
        else
            f.exact("drop table [dbo].[B.%1]").once().fails("[FreeTDS][SQL Server]The failure", "42000", c.native);
        f.serverState(c.keep ? 1 : 0).times = 2;
        if (c.countAfter >= 0)
            f.serverState(c.countAfter).once();
        if (c.xactAbort >= 0)
            f.exact(XactAbortStatement()).returns({column("", "int")}, {{c.xactAbort ? 16384 : 0}}).once();
        f.exact("begin transaction");
        f.serverState(c.keep ? 1 : 0);
        f.exact("select 1").returns({column("", "int")}, {{1}});
        int ordinaryAsked = 0, endedAsked = 0;
        StepRun run(&s.conn, {[&](const RunFailure&) {
                                  ++ordinaryAsked;
                                  return true; // "ignore errors"
                              },
                              [&](const RunFailure&) {
                                  ++endedAsked;
                                  return false; // the box left as it came
                              }});
        const QStringList names{"[A]", "[ q'x]]]", "[B.%1]", "[C]"};
        StepRun::Next next = StepRun::Next::GoOn;
        for (int i = 0; i < names.size() && next == StepRun::Next::GoOn; ++i)
            next = run.run(i, s.step("drop table [dbo]." + names[i]));
        EXPECT_EQ(run.failure().kind, c.kind);
        EXPECT_EQ(run.failure().end, c.end);
        EXPECT_EQ(ordinaryAsked, c.kind == Kind::Ordinary ? 1 : 0);
        EXPECT_EQ(endedAsked, c.kind == Kind::Ordinary ? 0 : 1);
        // Ignore errors went on past an ordinary failure only.
        EXPECT_EQ(s.driver->statements().contains("drop table [dbo].[C]"), c.kind == Kind::Ordinary);
        // As vectors: an emptied list and an empty one compare through memcmp with a null pointer.
        const auto ints = [](const QList<int>& l) { return std::vector<int>(l.begin(), l.end()); };
        EXPECT_EQ(ints(run.undone()), ints(c.undone));
        EXPECT_EQ(ints(run.unknown()), ints(c.unknown));
        EXPECT_EQ(ints(run.done()), ints(c.done));
        EXPECT_EQ(ints(run.lastGone()), ints(c.undone + c.unknown));
    }
}

// A COMMIT the server confirmed covers every step before it: a later end takes only the steps
// after it, and the steps it covered count as committed.
TEST(StepRun, AConfirmedCommitKeepsTheStepsBeforeIt)
{
    Session s(true);
    auto& f = s.driver->fixture();
    for (const char* sql : {"insert into g values (1)", "insert into g values (2)", "insert into g values (3)"})
        f.exact(QString::fromLatin1(sql));
    f.exact("insert into g values (4)").fails("[FreeTDS][SQL Server]deadlocked", "40001", 1205);
    f.serverState(1).times = 3;
    f.serverState(0).once();
    f.exact("begin transaction");
    f.serverState(1);
    StepRun run(&s.conn);
    EXPECT_EQ(run.run(1, s.step("insert into g values (1)")), StepRun::Next::GoOn);
    EXPECT_EQ(run.run(2, s.step("insert into g values (2)")), StepRun::Next::GoOn);
    EXPECT_TRUE(run.committedSteps().isEmpty());
    ASSERT_TRUE(s.conn.Commit());
    run.committed();
    EXPECT_EQ(run.committedSteps(), (QList<int>{1, 2}));
    EXPECT_EQ(run.run(3, s.step("insert into g values (3)")), StepRun::Next::GoOn);
    // No hook: the run stops, and the deadlock took step 3 only.
    EXPECT_EQ(run.run(4, s.step("insert into g values (4)")), StepRun::Next::Stop);
    EXPECT_EQ(run.undone(), QList<int>{3});
    EXPECT_EQ(run.committedSteps(), (QList<int>{1, 2}));
}

// EAbort (a stop the program asked for itself) is no failure of the step: it passes through.
TEST(StepRun, ASilentAbortPassesThrough)
{
    StepRun run(nullptr, {[](const RunFailure&) { return true; }, [](const RunFailure&) { return true; }});
    EXPECT_THROW(run.run(0, [] { Abort(); }), EAbort);
    EXPECT_TRUE(run.done().isEmpty());
}
