// The session's transaction is what the server answers after a batch, not a reading of its text:
// levels a procedure left open are committed with the transaction, a batch with bound values is
// followed like any other, IMPLICIT_TRANSACTIONS is the server's word, and a link lost after a
// statement or a commit was sent says that nobody knows what the server did with it.
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

namespace {

const char* const kReadFailed = "[FreeTDS][SQL Server]Read from the server failed";

// A session whose commit loses the link after it was sent.
class CommitLosesLinkSession : public ScriptedSession {
public:
    bool loseOnCommit = false;
    void commit() override
    {
        ScriptedSession::commit();
        if (loseOnCommit) {
            close();
            throw qv::EConnectionLost(QString::fromLatin1(kReadFailed), QStringLiteral("08S01"));
        }
    }
};

struct StateSession {
    std::shared_ptr<CommitLosesLinkSession> driver = std::make_shared<CommitLosesLinkSession>();
    Connection conn;
    Query q;
    explicit StateSession(bool keep)
    {
        conn.SetDriver(driver);
        conn.KeepsTransaction = [keep](Connection&) { return keep; };
        conn.Open();
        if (keep)
            conn.StartTransaction();
        q.SetConnection(&conn);
    }
    void run(const QString& sql)
    {
        q.SetSQLText(sql);
        q.ExecSQL();
    }
    void count(int n) { driver->fixture().exact("select @@trancount").returns({column("", "int")}, {{n}}).once(); }
    void state(int n, bool implicit)
    {
        driver->fixture()
            .exact(ServerStateStatement())
            .returns({column("", "int"), column("", "int")}, {{n, implicit ? 2 : 0}})
            .once();
    }
};

} // namespace

// A procedure that began a transaction and did not commit it leaves the server counting more
// than one level: the commit ends the inner ones first and reads the count after the end; a
// count above the next transaction is the failure, never a commit reported done.
TEST(ServerTransactionState, ACommitEndsEveryLevelTheServerCounts)
{
    struct Case {
        int afterCall; // @@trancount after the call
        int afterEnd;  // @@trancount after the commit
        bool ended;
    };
    for (const Case c : {Case{2, 1, true}, Case{3, 1, true}, Case{2, 2, false}}) {
        SCOPED_TRACE(c.afterCall * 10 + c.afterEnd);
        StateSession s(true);
        s.driver->fixture().exact("exec dbo.DoWork 420");
        s.driver->fixture().exact("while @@trancount > 1 commit transaction");
        s.count(c.afterCall);
        s.count(c.afterEnd);
        s.run(QStringLiteral("exec dbo.DoWork 420"));
        s.driver->clearRecord();
        if (c.ended) {
            EXPECT_TRUE(s.conn.Commit());
        } else {
            try {
                s.conn.Commit();
                FAIL() << "a commit reported that the server did not do";
            } catch (const qv::EDatabaseError& e) {
                EXPECT_EQ(e.message(), TransactionStillOpenText(true, 2));
            }
        }
        EXPECT_EQ(s.driver->statements(), (QStringList{"while @@trancount > 1 commit transaction", "select @@trancount"}));
        EXPECT_EQ(s.driver->events(), QStringList{"Commit"});
        EXPECT_TRUE(s.conn.TransactionOpen());
        // One level: the driver's commit alone.
        s.driver->clearRecord();
        if (!c.ended)
            continue;
        EXPECT_TRUE(s.conn.Commit());
        EXPECT_EQ(s.driver->statements(), QStringList{});
        EXPECT_EQ(s.driver->events(), QStringList{"Commit"});
    }
}

// IMPLICIT_TRANSACTIONS is what the server says after a batch whose text may switch it: a SET in
// the body of a procedure the batch creates, or in a branch that did not run, switched nothing.
// While the server has it on, the next plain batch is followed; off, it costs nothing.
TEST(ServerTransactionState, ImplicitTransactionsIsTheServersWord)
{
    struct Case {
        const char* batch;
        bool onBefore;  // the session's option before the batch
        bool onAfter;   // the server's answer after it
    };
    const Case cases[] = {
        {"create procedure p as set implicit_transactions off select 1", true, true},
        {"if 1 = 0 set implicit_transactions on", false, false},
        {"set implicit_transactions on", false, true},
        {"set implicit_transactions off", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        StateSession s(false);
        s.driver->fixture().exact("set implicit_transactions on");
        s.driver->fixture().exact(QString::fromLatin1(c.batch));
        s.driver->fixture().exact("insert into t values (1)").affects(1);
        if (c.onBefore) {
            s.state(0, true);
            s.run(QStringLiteral("set implicit_transactions on"));
        }
        s.state(0, c.onAfter);
        s.count(1);
        s.run(QString::fromLatin1(c.batch));
        s.driver->clearRecord();
        s.run(QStringLiteral("insert into t values (1)"));
        const QStringList followed = c.onAfter ? QStringList{"select @@trancount"} : QStringList{};
        EXPECT_EQ(s.driver->statements(), QStringList{"insert into t values (1)"} + followed);
        EXPECT_EQ(s.conn.TransactionOpen(), c.onAfter);
    }
}

// A batch with bound values that begins a transaction is followed as one without them: the
// server's count makes the transaction the session's, and a link lost then says it was lost.
TEST(ServerTransactionState, ABatchWithBoundValuesIsFollowed)
{
    StateSession s(false);
    s.driver->fixture().exact("begin transaction insert into t values (?)").affects(1);
    s.driver->fixture().exact("select * from t").fails(kReadFailed, "08S01");
    s.count(1);
    s.q.SetSQLText(QStringLiteral("begin transaction insert into t values (:id)"));
    s.q.ParamByName(QStringLiteral("id")).SetAsInteger(360);
    s.q.ExecSQL();
    EXPECT_TRUE(s.conn.TransactionOpen());
    EXPECT_EQ(s.driver->statements().last(), QStringLiteral("select @@trancount"));
    s.q.SetSQLText(QStringLiteral("select * from t"));
    try {
        s.q.Open();
        FAIL() << "no error";
    } catch (const ESessionBroken& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("開始していたトランザクションは確定されていません。"))) << e.message().toStdString();
    }
}

// A link lost once a statement or a commit was sent: the failure says that whether the server ran
// the statement, or committed, is unknown, never that nothing was committed.
TEST(ServerTransactionState, ALinkLostAfterSendingLeavesTheOutcomeUnknown)
{
    {
        StateSession s(false);
        s.driver->fixture().exact("update t set a = 1").fails(kReadFailed, "08S01");
        try {
            s.run(QStringLiteral("update t set a = 1"));
            FAIL() << "no error";
        } catch (const qv::EConnectionLost& e) {
            EXPECT_TRUE(e.message().startsWith(LostLinkText())) << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith(StatementOutcomeUnknownText())) << e.message().toStdString();
        }
    }
    StateSession s(true);
    s.driver->loseOnCommit = true;
    try {
        s.conn.Commit();
        FAIL() << "no error";
    } catch (const ECommitAbandoned& e) {
        EXPECT_TRUE(e.message().contains(CommitLinkLostText())) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("確定されていません。"))) << e.message().toStdString();
        EXPECT_TRUE(IsTransactionOutcomeUnknown(e));
    }
    EXPECT_TRUE(s.conn.Lost());
}
