// The session's transaction is what the server answers after every batch, not a reading of its
// text: a trigger that leaves a transaction open is followed, levels a procedure left open are
// committed with the transaction, a batch with bound values is followed like any other,
// IMPLICIT_TRANSACTIONS is the server's word, and a link lost after a statement or a commit was
// sent says that nobody knows what the server did with it.
#include "platform/db/batch_reading.h"
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"

#include <QRegularExpression>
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
    // The count read after a commit that ended inner levels.
    void count(int n) { driver->fixture().exact("select @@trancount").returns({column("", "int")}, {{n}}).once(); }
    // The state read after the next batch.
    void state(int n, bool implicit = false) { driver->fixture().serverState(n, implicit).once(); }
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
        s.state(c.afterCall);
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

// A transaction the session begins while the server holds one the user typed (automatic
// transactions switched on after a "begin tran"): the session's level is one more, and a commit
// right after it ends every level, never only the session's own with the typed one left open.
TEST(ServerTransactionState, ATransactionBegunOverATypedOneCountsBothLevels)
{
    StateSession s(false);
    s.driver->fixture().exact("begin tran");
    s.driver->fixture().exact("while @@trancount > 1 commit transaction");
    s.state(1);
    s.count(0);
    s.run(QStringLiteral("begin tran"));
    ASSERT_TRUE(s.conn.TransactionOpen());
    s.conn.StartTransaction();
    s.driver->clearRecord();
    EXPECT_TRUE(s.conn.Commit());
    EXPECT_EQ(s.driver->statements(), (QStringList{"while @@trancount > 1 commit transaction", "select @@trancount"}));
    EXPECT_EQ(s.driver->events(), (QStringList{"Commit", "AutoCommit"}));
    EXPECT_FALSE(s.conn.TransactionOpen());
}

// IMPLICIT_TRANSACTIONS is what the server says after a batch, not what its text reads: a SET in
// the body of a procedure the batch creates, or in a branch that did not run, switched nothing,
// and a name in a SET list that is not the option is none. It decides the one batch that goes
// without the state read: the data-access layer's own check of its write, only while the server
// says the option is off.
TEST(ServerTransactionState, ImplicitTransactionsIsTheServersWord)
{
    struct Case {
        const char* batch;
        bool onAfter; // the server's answer after it
    };
    const Case cases[] = {
        {"create procedure p as set implicit_transactions on select 1", false},
        {"if 1 = 0 set implicit_transactions on", false},
        {"set identity_insert dbo.implicit_transactions on", false},
        {"set implicit_transactions_x on", false},
        {"declare @implicit_transactions int set @implicit_transactions = 1", false},
        {"set implicit_transactions on", true},
        {"exec dbo.SetsImplicitTransactions", true},
        {"set implicit_transactions off", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        StateSession s(false);
        s.driver->fixture().exact(QString::fromLatin1(c.batch));
        s.driver->fixture().exact("select count(*) from t where k = ?").returns({column("", "int")}, {{1}});
        s.state(0, c.onAfter);
        s.run(QString::fromLatin1(c.batch));
        s.driver->clearRecord();
        StatementRequest check;
        check.sql = QStringLiteral("select count(*) from t where k = ?");
        check.params.push_back(BoundParam{QStringLiteral("K"), ParamType::Integer, ParamDirection::Input, 0, -1, 7});
        check.ownRead = true;
        s.state(c.onAfter ? 1 : 0, c.onAfter);
        s.conn.Execute(check);
        const QStringList followed = c.onAfter ? QStringList{ServerStateStatement()} : QStringList{};
        EXPECT_EQ(s.driver->statements(), QStringList{check.sql} + followed);
        EXPECT_EQ(s.conn.TransactionOpen(), c.onAfter);
    }
}

// Every batch is followed by the one read of the server's state, whatever its text: an INSERT
// whose trigger began a transaction and left it open (SQL Server raises no error for a trigger
// that does so) leaves the session in the server's transaction, which コミット ends on the server
// with every level; a plain SELECT, a CREATE PROCEDURE (never given the read in its own text) and
// a failed batch are followed the same way.
TEST(ServerTransactionState, EveryBatchIsFollowedByTheServersState)
{
    struct Case {
        const char* batch;
        bool fails;
        int after; // @@trancount after it
    };
    const Case cases[] = {
        {"insert into dbo.Audited values (1)", false, 1},
        {"select * from dbo.Audited", false, 0},
        {"create procedure dbo.p as begin transaction", false, 0},
        {"insert into dbo.Audited values (2)", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        StateSession s(false);
        auto& rule = s.driver->fixture().exact(QString::fromLatin1(c.batch));
        if (c.fails)
            rule.fails("Cannot insert duplicate key row", "23000", 2601);
        s.driver->fixture().exact("while @@trancount > 0 commit transaction");
        s.state(c.after);
        s.count(0);
        try {
            s.run(QString::fromLatin1(c.batch));
            EXPECT_FALSE(c.fails);
        } catch (const qv::EDatabaseError& e) {
            EXPECT_TRUE(c.fails) << e.message().toStdString();
        }
        EXPECT_EQ(s.driver->statements(), (QStringList{QString::fromLatin1(c.batch), ServerStateStatement()}));
        EXPECT_EQ(s.conn.TransactionOpen(), c.after > 0);
        EXPECT_EQ(s.conn.ServerReportedTransaction(), c.after > 0);
        EXPECT_FALSE(s.conn.InTransaction());
        s.driver->clearRecord();
        EXPECT_EQ(s.conn.Commit(), c.after > 0);
        const QStringList ended{"while @@trancount > 0 commit transaction", "select @@trancount"};
        EXPECT_EQ(s.driver->statements(), c.after > 0 ? ended : QStringList{});
        EXPECT_FALSE(s.conn.TransactionOpen());
    }
}

// A driver that keeps its manual-commit transaction by IMPLICIT_TRANSACTIONS (FreeTDS before
// TDS 7.2: the server says the option is on and counts no level until a statement touches data):
// a count of 0 after a batch that began nothing is no end of the kept transaction, and a typed
// COMMIT that ended one sends no BEGIN TRANSACTION, which would open two levels; a transaction of
// the program that the server ended goes back to autocommit.
TEST(ServerTransactionState, ADriverThatKeepsItsTransactionByTheOptionIsNotGivenASecondLevel)
{
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        StateSession s(keep);
        if (!keep)
            s.conn.StartTransaction();
        for (const char* sql : {"select 1", "insert into t values (1)", "commit"})
            s.driver->fixture().exact(QString::fromLatin1(sql));
        s.driver->fixture().exact("begin transaction");
        s.state(0, true);
        s.run(QStringLiteral("select 1"));
        EXPECT_TRUE(s.conn.InTransaction());
        EXPECT_FALSE(s.conn.LastBatchEndedTransaction());
        const quint64 serial = s.conn.TransactionSerial();
        s.state(1, true);
        s.run(QStringLiteral("insert into t values (1)"));
        EXPECT_TRUE(s.conn.InTransaction());
        EXPECT_FALSE(s.conn.ServerReportedTransaction());
        s.state(0, true);
        s.driver->clearRecord();
        s.run(QStringLiteral("commit"));
        EXPECT_EQ(s.driver->statements(), (QStringList{"commit", ServerStateStatement()}));
        EXPECT_EQ(s.driver->events(), keep ? QStringList{} : QStringList{"AutoCommit"});
        EXPECT_EQ(s.conn.InTransaction(), keep);
        EXPECT_EQ(s.conn.TransactionOpen(), keep);
        if (keep)
            EXPECT_NE(s.conn.TransactionSerial(), serial); // the next statement begins the next one
        EXPECT_EQ(s.conn.EndFailedRun(), Connection::FailedRunEnd::EndedByServer);
    }
}

// A batch with bound values that begins a transaction is followed as one without them: the
// server's count makes the transaction the session's, and a link lost then says it was lost.
TEST(ServerTransactionState, ABatchWithBoundValuesIsFollowed)
{
    StateSession s(false);
    s.driver->fixture().exact("begin transaction insert into t values (?)").affects(1);
    s.driver->fixture().exact("select * from t").fails(kReadFailed, "08S01");
    s.state(1);
    s.q.SetSQLText(QStringLiteral("begin transaction insert into t values (:id)"));
    s.q.ParamByName(QStringLiteral("id")).SetAsInteger(360);
    s.q.ExecSQL();
    EXPECT_TRUE(s.conn.TransactionOpen());
    EXPECT_EQ(s.driver->statements().last(), ServerStateStatement());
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
    // The commit request lost; or answered, and the link lost on the count read after it (the
    // commit of levels a procedure left open in a transaction of the program, kept or not).
    struct Case {
        const char* what;
        bool keep;
        bool loseOnCommit;
    };
    const Case cases[] = {
        {"the commit request of the kept transaction", true, true},
        {"the count after the kept transaction's commit", true, false},
        {"the count after the commit of a transaction of the program", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateSession s(c.keep);
        if (!c.keep)
            s.conn.StartTransaction();
        s.driver->fixture().exact("exec dbo.DoWork 420");
        s.driver->fixture().exact("while @@trancount > 1 commit transaction");
        s.driver->fixture().exact("select @@trancount").fails(kReadFailed, "08S01");
        s.state(2);
        s.run(QStringLiteral("exec dbo.DoWork 420"));
        s.driver->loseOnCommit = c.loseOnCommit;
        try {
            s.conn.Commit();
            FAIL() << "no error";
        } catch (const ECommitAbandoned& e) {
            EXPECT_TRUE(e.message().contains(CommitLinkLostText())) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("確定されていません。"))) << e.message().toStdString();
            EXPECT_TRUE(IsTransactionOutcomeUnknown(e));
        } catch (const qv::EConnectionLost& e) {
            ADD_FAILURE() << "a lost link that does not say the commit's outcome is unknown: " << e.message().toStdString();
        }
        EXPECT_TRUE(s.conn.Lost());
    }
}

// Which batches are followed by the read of the server's state: a catalog read of the program's
// own (a query marked so, whose text is one SELECT, a "use" line before it sent as a batch of its
// own for bound values) goes without while the server last said IMPLICIT_TRANSACTIONS is off, and
// with it once the option is on (a SELECT then begins a transaction); a batch of the user's, a
// marked query's text that is no lone SELECT, and the first read before the server said anything
// are always followed.
TEST(ServerTransactionState, OnlyABatchThatCanChangeTheTransactionIsFollowedByTheStateRead)
{
    struct Case {
        const char* note;
        bool own;          // the query runs the program's own reads
        bool implicitOn;   // the server's last word on IMPLICIT_TRANSACTIONS
        const char* batch; // ":k" bound to 7
        QStringList sent;  // what reaches the server, the state read written "STATE"
    };
    const Case cases[] = {
        {"own SELECT", true, false, "select name from sys.tables", {"select name from sys.tables"}},
        {"own SELECT with a CTE and a CASE", true, false,
         "with c as (select 1 as a) select case when a = 1 then 'x' end from c", {"with c as (select 1 as a) select case when a = 1 then 'x' end from c"}},
        {"own SELECT after use, bound", true, false, "use [SalesDemo]\r\nselect name from sys.tables where object_id = :k",
         {"use [SalesDemo]", "select name from sys.tables where object_id = ?"}},
        {"own SELECT, option on", true, true, "select name from sys.tables", {"select name from sys.tables", "STATE"}},
        {"own EXEC", true, false, "exec sp_helptext 'dbo.p'", {"exec sp_helptext 'dbo.p'", "STATE"}},
        {"own SELECT then a SET", true, false, "select 1 set implicit_transactions on",
         {"select 1 set implicit_transactions on", "STATE"}},
        {"own SELECT that begins a transaction", true, false, "select 1 begin tran", {"select 1 begin tran", "STATE"}},
        {"user's SELECT", false, false, "select name from sys.tables", {"select name from sys.tables", "STATE"}},
        {"user's INSERT", false, false, "insert into t values (1)", {"insert into t values (1)", "STATE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        StateSession s(false);
        for (const QString& sql : c.sent)
            if (sql != "STATE")
                s.driver->fixture().exact(sql).returns({column("", "int")}, {{1}});
        // The server's first word: read after the first batch of the session, whatever it is.
        s.driver->fixture().exact("select 0").returns({column("", "int")}, {{0}});
        s.state(0, c.implicitOn);
        s.q.SetOwnReads(c.own);
        s.run(QStringLiteral("select 0"));
        ASSERT_EQ(s.driver->statements(), (QStringList{"select 0", ServerStateStatement()}));
        s.driver->clearRecord();
        s.state(c.implicitOn ? 1 : 0, c.implicitOn);
        s.q.SetSQLText(QString::fromLatin1(c.batch));
        if (s.q.FindParam(QStringLiteral("K")))
            s.q.ParamByName(QStringLiteral("K")).SetAsInteger(7);
        s.q.Open();
        s.q.Close();
        QStringList expected = c.sent;
        expected.replaceInStrings(QRegularExpression("^STATE$"), ServerStateStatement());
        EXPECT_EQ(s.driver->statements(), expected);
        EXPECT_EQ(s.conn.TransactionOpen(), c.implicitOn);
    }
}

// The batches the program may send without the state read: one SELECT (or a lone "use") after at
// most one leading "use"; a word that begins any other statement, outside strings and comments,
// wherever it stands, keeps the read, and an END that closes a CASE does not.
TEST(ServerTransactionState, ABatchReadsOnlyWhenItIsOneSelect)
{
    struct Case {
        const char* sql;
        bool readsOnly;
    };
    const Case cases[] = {
        {"select 1", true},
        {"SELECT name FROM sys.objects WHERE type = 'U' ORDER BY name", true},
        {"use [Sales Demo]; select 1", true},
        {"use SalesDemo\r\nselect 1", true},
        {"use [SalesDemo]", true},
        {"with t as (select 1 as a) select a from t", true},
        {"select case when 1 = 1 then 'a' else 'b' end, case 2 when 2 then 1 end", true},
        {"select 'exec', N'begin tran' /* commit */ -- set\n from t", true},
        {"select [update], \"delete\" from t", true},
        {"select update_referential_action, is_updateable from t", true},
        {"exec sp_helptext 'p'", false},
        {"sp_helptext 'p'", false},
        {"select 1 exec dbo.p", false},
        {"select 1; execute('select 2')", false},
        {"select 1 begin tran", false},
        {"select 1 commit", false},
        {"select 1 set xact_abort on", false},
        {"select 1 insert into t values (1)", false},
        {"select 1 into #t update #t set a = 2", false},
        {"select 1 end", false},
        {"declare @a int select @a = 1", false},
        {"use a use b select 1", false},
        {"use a; set implicit_transactions on", false},
        {"if 1 = 1 select 1", false},
        {"select 'not closed", false},
        {"", false},
        {"/* only a comment */", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadsOnly(QString::fromUtf8(c.sql)), c.readsOnly) << c.sql;
}

// The batches of a run whose state read may wait for the run's end: after at most one leading
// "use", a lone "use" or one beginning with a read or change of rows, with no call and no word of
// a transaction or of IMPLICIT_TRANSACTIONS as code; comments and strings say nothing.
TEST(ServerTransactionState, ARunsBatchWaitsForTheReadOnlyWhenItReadsOrChangesRows)
{
    struct Case {
        const char* sql;
        bool plain;
    };
    const Case cases[] = {
        {"insert into t values (1)", true},
        {"UPDATE t SET a = 2 WHERE b = 'exec'", true},
        {"delete from t", true},
        {"select * from t", true},
        {"with c as (select 1 as a) update t set a = c.a from c", true},
        {"-- the next row\r\ninsert into t values (1)", true},
        {"/* a /* nested */ note */ select 1", true},
        {"use [Sales Demo]\r\ninsert into t values (1)", true},
        {"use [Sales Demo]", true},
        {"use Sales; select 1", true},
        {"select [exec], 'begin tran', N'implicit_transactions' from t", true},
        {"select executed from t", true},
        {"insert into t exec dbo.p", false},
        {"insert into t execute ('select 1')", false},
        {"select 1 exec dbo.p", false},
        {"dbo.p", false},
        {"exec dbo.p", false},
        {"begin transaction insert into t values (1)", false},
        {"insert into t values (1) commit", false},
        {"set implicit_transactions on", false},
        {"select 1 set implicit_transactions on", false},
        {"use [a] use [b] select 1", false},
        {"use", false},
        {"create table t (a int)", false},
        {"if 1 = 1 insert into t values (1)", false},
        {"insert into t values ('not closed", false},
        {"", false},
        {"-- only a comment", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadsOrChangesRowsOnly(QString::fromUtf8(c.sql)), c.plain) << c.sql;
}
