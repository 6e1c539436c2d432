// Statements under the statement waiter: a session runs them on one thread of its own, not on a
// new thread each. A statement whose cancel the server never answers is given up: the session
// counts as lost like any other lost link (one notice, the transaction reported as not committed,
// the database and options kept for the reconnect), and the driver still busy with it is closed
// by its thread once the statement returns, never by the connection under it.
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/held_session.h"
#include "support/qt_print.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unistd.h>

using namespace qv::db;

namespace {

// A session whose statement "waitfor forever" blocks until the test lets it go; a cancel is
// never answered.
class StuckSession : public ScriptedSession {
public:
    bool canCancel() const override { return true; }
    void cancel() override { ++cancels; }
    QString currentDatabase() const override { return QStringLiteral("SalesDemo"); }
    ExecOutcome execute(const StatementRequest& request) override
    {
        if (request.sql == QLatin1String("waitfor forever")) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_released; });
            throw qv::EConnectionLost(QStringLiteral("[FreeTDS][SQL Server]Read from the server failed"), QStringLiteral("08S01"));
        }
        return ScriptedSession::execute(request);
    }
    void close() override
    {
        ScriptedSession::close();
        std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
        m_wake.notify_all();
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_wake.notify_all();
    }
    void waitClosed()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return m_closed; });
    }
    bool closed()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_closed;
    }
    std::atomic<int> cancels{0};

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_released = false;
    bool m_closed = false;
};

struct GiveUpWaiter {
    GiveUpWaiter()
    {
        SetStatementWaiter([](const StatementWait& w) {
            w.cancel();
            return WaitOutcome::Abandoned;
        });
    }
    ~GiveUpWaiter() { SetStatementWaiter(nullptr); }
};

// Notes the system thread each statement runs on.
class ThreadNotingSession : public ScriptedSession {
public:
    bool canCancel() const override { return true; }
    ExecOutcome execute(const StatementRequest& request) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_threads.push_back(gettid());
        }
        return ScriptedSession::execute(request);
    }
    std::vector<pid_t> threads()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_threads;
    }

private:
    std::mutex m_lock;
    std::vector<pid_t> m_threads;
};

struct PlainWaiter {
    PlainWaiter()
    {
        SetStatementWaiter([](const StatementWait& w) {
            w.waitFor(-1);
            return WaitOutcome::Finished;
        });
    }
    ~PlainWaiter() { SetStatementWaiter(nullptr); }
};

} // namespace

TEST(StatementWaiter, ASessionRunsItsStatementsOnOneThreadOfItsOwn)
{
    PlainWaiter waiter;
    std::set<pid_t> threads;
    for (int session = 0; session < 2; ++session) {
        auto noting = std::make_shared<ThreadNotingSession>();
        noting->fixture().exact("select 1").returns({column("", "int")}, {{1}});
        Connection conn;
        conn.SetDriver(noting);
        conn.Open();
        Query q;
        q.SetConnection(&conn);
        q.SetSQLText(QStringLiteral("select 1"));
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_THROW(q.ExecSQL());
        // Each statement and the session's read of the transaction state after it.
        const std::vector<pid_t> ran = noting->threads();
        ASSERT_EQ(ran.size(), 6u);
        EXPECT_NE(ran[0], gettid());
        for (const pid_t t : ran)
            EXPECT_EQ(t, ran[0]);
        threads.insert(ran[0]);
        q.Close();
        conn.Close();
    }
    EXPECT_EQ(threads.size(), 2u); // a closed session's thread is not handed on
}

TEST(StatementWaiter, AStatementGivenUpCountsAsALostLinkAndTheWorkerClosesTheDriver)
{
    auto stuck = std::make_shared<StuckSession>();
    stuck->fixture().pattern("(?i)\\s*set\\s.*").affects(-1);
    Connection conn;
    conn.SetDriver(stuck);
    int lostCalls = 0, asked = 0;
    conn.AfterLost = [&](Connection& c) {
        ++lostCalls;
        EXPECT_FALSE(c.Connected());
    };
    conn.ReconnectQuery = [&](Connection&) { return ++asked, true; };
    conn.Open();
    Query q;
    q.SetConnection(&conn);
    q.SetSQLText(QStringLiteral("set textsize 2048"));
    ASSERT_NO_THROW(q.ExecSQL());
    conn.StartTransaction();

    {
        GiveUpWaiter waiter;
        q.SetSQLText(QStringLiteral("waitfor forever"));
        try {
            q.ExecSQL();
            FAIL() << "a statement given up came back";
        } catch (const qv::EConnectionLost& e) {
            const QStringList lines = e.message().split(QLatin1Char('\n'));
            EXPECT_EQ(lines.value(0), LostLinkText());
            EXPECT_EQ(e.message().count(LostLinkText()), 1);
            EXPECT_TRUE(e.message().contains(QStringLiteral("開始していたトランザクションは確定されていません")));
            EXPECT_TRUE(e.message().contains(CancelUnansweredText()));
            EXPECT_EQ(e.sqlState(), QStringLiteral("08S01"));
        }
    }
    EXPECT_EQ(stuck->cancels.load(), 1);
    EXPECT_EQ(lostCalls, 1);
    EXPECT_TRUE(conn.Lost());
    EXPECT_FALSE(conn.Connected());
    EXPECT_FALSE(conn.InTransaction());
    // The statement still runs on the worker: its driver is not closed under it.
    EXPECT_FALSE(stuck->closed());
    stuck->release();
    stuck->waitClosed();
    // The thread let go ends after its statement and is joined, not left running.
    EXPECT_TRUE(JoinGivenUpWorkers(120000));

    // The next statement connects again on a new driver: the database, the option, then the
    // report of the lost transaction instead of the statement.
    auto fresh = std::make_shared<ScriptedSession>();
    fresh->fixture().pattern("(?i)\\s*(set|use)\\s.*").affects(-1);
    fresh->fixture().exact("select 1").returns({column("", "int")}, {{1}});
    conn.SetDriver(fresh);
    q.SetSQLText(QStringLiteral("select 1"));
    try {
        q.Open();
        FAIL() << "ran after its transaction was lost";
    } catch (const qv::EDatabaseError& e) {
        EXPECT_EQ(e.message(), TransactionLostText());
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fresh->statements(), QStringList({"use [SalesDemo]", "set textsize 2048"}));
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(lostCalls, 1);
}

// Whatever runs inside the wait of a statement (a window's timer, a queued call) and asks the
// session or the waiting query for more is refused with ESessionBusy before anything changes:
// the waiting query keeps its text, its parameters and its answer, the session its transaction
// state, and the server receives nothing but the statement that waits. After the wait the same
// work goes through.
TEST(StatementWaiter, WorkAskedInsideTheWaitIsRefusedAndChangesNothing)
{
    const QString held = QStringLiteral("select id from dbo.T where id = :ID");
    struct Case {
        const char* what;
        std::function<void(Connection& conn, Query& waiting, Query& other)> inside;
    } cases[] = {
        {"text of the waiting query", [](Connection&, Query& q, Query&) { q.SQL().SetText(QStringLiteral("select 2")); }},
        {"lines added to the waiting query", [](Connection&, Query& q, Query&) { q.SQL().Add(QStringLiteral("or id = 2")); }},
        {"open of the waiting query", [](Connection&, Query& q, Query&) { q.Open(); }},
        {"close of the waiting query", [](Connection&, Query& q, Query&) { q.Close(); }},
        {"parameter mode of the waiting query", [](Connection&, Query& q, Query&) { q.SetParamCreate(false); }},
        {"run of the waiting query", [](Connection&, Query& q, Query&) { q.ExecSQL(); }},
        {"another query that begins a transaction",
         [](Connection&, Query&, Query& o) {
             o.SetSQLText(QStringLiteral("begin tran"));
             o.ExecSQL();
         }},
        {"another query's open",
         [](Connection&, Query&, Query& o) {
             o.SetSQLText(QStringLiteral("select 2"));
             o.Open();
         }},
        {"start of a transaction", [](Connection& c, Query&, Query&) { c.StartTransaction(); }},
        {"commit", [](Connection& c, Query&, Query&) { c.Commit(); }},
        {"rollback", [](Connection& c, Query&, Query&) { c.Rollback(); }},
        {"commit mode", [](Connection& c, Query&, Query&) { c.SetAutoCommit(false); }},
        {"key columns", [](Connection& c, Query&, Query&) { c.KeyColumns({}, QStringLiteral("dbo"), QStringLiteral("T")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto session = std::make_shared<qvtest::HeldSession>(QStringLiteral("select id from dbo.T where id = ?"));
        session->fixture().exact("select id from dbo.T where id = ?").returns({column("id", "int")}, {{7}});
        session->fixture().exact("select 2").returns({column("", "int")}, {{2}});
        session->fixture().exact("begin tran").affects(-1);
        Connection conn;
        conn.SetDriver(session);
        conn.Open();
        Query q, other;
        q.SetConnection(&conn);
        other.SetConnection(&conn);
        q.SetSQLText(held);
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(7);
        session->clearRecord();

        QString refused;
        bool busyInside = false;
        {
            qvtest::InsideTheWait waiter(
                [&] {
                    busyInside = conn.Busy() && q.Running();
                    try {
                        c.inside(conn, q, other);
                    } catch (const ESessionBusy& e) {
                        refused = e.message();
                    }
                },
                [&] { session->release(); });
            ASSERT_NO_THROW(q.Open());
        }
        EXPECT_TRUE(busyInside);
        EXPECT_EQ(refused, SessionBusyText());
        EXPECT_EQ(q.SQL().Text(), held);
        ASSERT_EQ(q.Params().Count(), 1);
        EXPECT_EQ(q.ParamByName(QStringLiteral("ID")).Value(), QVariant(qint64(7)));
        ASSERT_TRUE(q.Active());
        EXPECT_EQ(q.RecordCount(), 1);
        EXPECT_EQ(q.Fields().at(0)->AsString(), QStringLiteral("7"));
        EXPECT_EQ(session->statements(), QStringList({"select id from dbo.T where id = ?"}));
        EXPECT_TRUE(session->events().isEmpty()) << session->events().join(", ").toStdString();
        EXPECT_FALSE(conn.TransactionOpen());
        EXPECT_TRUE(conn.AutoCommit());
        EXPECT_FALSE(conn.Busy());
        EXPECT_FALSE(q.Running());

        // Once the wait is over the same work goes through.
        other.SetSQLText(QStringLiteral("select 2"));
        ASSERT_NO_THROW(other.Open());
        EXPECT_EQ(other.Fields().at(0)->AsString(), QStringLiteral("2"));
        q.Close();
        other.Close();
        conn.Close();
    }
}

// A waiter that fails (its event handling threw) is no silent give-up: the statement is
// cancelled and given up with its link, and the failure the caller reads names the wait's own
// failure beside the lost link.
TEST(StatementWaiter, AFailingWaitIsSaidAndTheStatementIsCancelled)
{
    auto stuck = std::make_shared<StuckSession>();
    Connection conn;
    conn.SetDriver(stuck);
    conn.Open();
    Query q;
    q.SetConnection(&conn);
    q.SetSQLText(QStringLiteral("waitfor forever"));
    SetStatementWaiter([](const StatementWait&) -> WaitOutcome { throw std::runtime_error("the paint failed"); });
    try {
        q.ExecSQL();
        FAIL() << "a statement whose wait failed came back";
    } catch (const qv::EConnectionLost& e) {
        EXPECT_EQ(e.message(), LostLinkText() + QStringLiteral("\n") + CancelUnansweredText() + QStringLiteral("\nthe paint failed"));
    }
    SetStatementWaiter(nullptr);
    EXPECT_EQ(stuck->cancels.load(), 1);
    EXPECT_TRUE(conn.Lost());
    EXPECT_FALSE(conn.Busy());
    stuck->release();
    stuck->waitClosed();
    EXPECT_TRUE(JoinGivenUpWorkers(120000));
}

namespace {
// A session whose commit and rollback wait until they are cancelled, then fail as the driver
// reports a cancelled call.
class HeldEndSession : public ScriptedSession {
public:
    bool canCancel() const override { return true; }
    void cancel() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancelled = true;
        m_wake.notify_all();
    }
    void commit() override { holdUntilCancelled(); }
    void rollback() override { holdUntilCancelled(); }

private:
    void holdUntilCancelled()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return m_cancelled; });
        m_cancelled = false;
        throw qv::EDatabaseError(QStringLiteral("[FreeTDS][SQL Server]Operation canceled"), QStringLiteral("HY008"));
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_cancelled = false;
};
} // namespace

// Esc on a commit or rollback the server answers: the failure says the outcome is unknown and
// how to check it, it is told apart from any other failure, and the session keeps its
// transaction as open (select @@trancount decides).
TEST(StatementWaiter, ACancelledCommitOrRollbackSaysItsOutcomeIsUnknown)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        auto session = std::make_shared<HeldEndSession>();
        Connection conn;
        conn.SetDriver(session);
        conn.Open();
        conn.StartTransaction();
        SetStatementWaiter([](const StatementWait& w) {
            w.cancel();
            w.waitFor(-1);
            return WaitOutcome::Cancelled;
        });
        try {
            commit ? conn.Commit() : conn.Rollback();
            FAIL() << "a cancelled end of the transaction came back as done";
        } catch (const ECommitCancelled& e) {
            EXPECT_TRUE(IsTransactionOutcomeUnknown(e));
            EXPECT_EQ(e.message(), CommitCancelledText(commit) + QStringLiteral("\n[FreeTDS][SQL Server]Operation canceled"));
            EXPECT_TRUE(e.message().contains(QStringLiteral("select @@trancount")));
            EXPECT_TRUE(e.message().contains(QStringLiteral("読み直して")));
        }
        SetStatementWaiter(nullptr);
        EXPECT_TRUE(conn.Connected());
        EXPECT_FALSE(conn.Lost());
        // Still open as far as the program knows: nothing switched the session back to
        // autocommit (which ends an open transaction unasked), and the command can run again.
        EXPECT_TRUE(conn.InTransaction());
        EXPECT_FALSE(session->events().contains(QStringLiteral("AutoCommit"))) << session->events().join(u',').toStdString();
        EXPECT_FALSE(IsTransactionOutcomeUnknown(qv::EDatabaseError(QStringLiteral("other"))));
        conn.Close();
    }
}

// What a batch costs the statement thread, by kind: a batch of the user's and the read of the
// server's state after it go to the server in one wait (one hand-over to the thread), a SELECT the
// program reads for itself in one wait without the read, and a failed batch is followed by the read
// in a wait of its own. The statements sent are counted with the waits.
TEST(StatementWaiter, ABatchAndTheStateReadAfterItTakeOneWait)
{
    int waits = 0;
    SetStatementWaiter([&waits](const StatementWait& w) {
        ++waits;
        w.waitFor(-1);
        return WaitOutcome::Finished;
    });
    struct Reset {
        ~Reset() { SetStatementWaiter(nullptr); }
    } reset;
    auto session = std::make_shared<ThreadNotingSession>();
    session->fixture().exact("insert into t values (1)").affects(1);
    session->fixture().exact("select name from sys.tables").returns({column("name", "nvarchar(128)")}, {{QStringLiteral("t")}});
    session->fixture().exact("insert into missing values (1)").fails("Invalid object name 'missing'.", "42S02", 208);
    session->fixture().serverState(0, false); // answered by a rule: recorded as sent
    Connection conn;
    conn.SetDriver(session);
    conn.Open();
    const QString state = ServerStateStatement();
    struct Case {
        const char* sql;
        bool ownReads;
        bool fails;
        int waits;
        QStringList sent;
    };
    const Case cases[] = {
        {"insert into t values (1)", false, false, 1, {"insert into t values (1)", state}},
        {"select name from sys.tables", true, false, 1, {"select name from sys.tables"}},
        {"select name from sys.tables", false, false, 1, {"select name from sys.tables", state}},
        {"insert into missing values (1)", false, true, 2, {"insert into missing values (1)", state}},
    };
    // The first read of the state makes it known: an own read goes without one only after it.
    Query q;
    q.SetConnection(&conn);
    q.SetSQLText(QStringLiteral("insert into t values (1)"));
    q.ExecSQL();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Query query;
        query.SetConnection(&conn);
        query.SetOwnReads(c.ownReads);
        query.SetSQLText(QString::fromLatin1(c.sql));
        session->clearRecord();
        waits = 0;
        if (c.fails)
            EXPECT_THROW(query.ExecSQL(), qv::EDatabaseError);
        else
            EXPECT_NO_THROW(query.ExecSQL());
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(session->statements(), c.sent);
    }
}
