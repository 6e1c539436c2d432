// The session's one rule for ending a transaction: Commit and Rollback end what is open and say
// so, send nothing and say so when nothing is open, and with a kept transaction (AutoTran) the
// next one begins with the end. A failed batch with which the server undid the transaction says
// that the transaction's earlier changes are gone.
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

namespace {

struct Session {
    std::shared_ptr<ScriptedSession> driver = std::make_shared<ScriptedSession>();
    Connection conn;
    Query q;
    bool keeps = false;
    explicit Session(bool keep) : keeps(keep)
    {
        conn.SetDriver(driver);
        conn.KeepsTransaction = [this](Connection&) { return keeps; };
        conn.Open();
        q.SetConnection(&conn);
    }
    void run(const QString& sql)
    {
        q.SetSQLText(sql);
        q.ExecSQL();
    }
    // The driver's events since the last call.
    QStringList events()
    {
        const QStringList e = driver->events().mid(m_seen);
        m_seen = driver->events().size();
        return e;
    }

private:
    qsizetype m_seen = 0;
};

} // namespace

TEST(TransactionRule, EndingFollowsTheKeptTransactionAndSaysWhetherOneWasOpen)
{
    enum Op { Commit, CommitLater, Rollback };
    struct Case {
        const char* what;
        bool keeps;
        bool open;
        Op op;
        bool ended;          // the answer
        QStringList events;  // what the driver was asked
        bool openAfter;
    };
    const Case cases[] = {
        {"commit, kept: the next begins with it", true, true, Commit, true, {"Commit"}, true},
        {"rollback, kept: the next begins with it", true, true, Rollback, true, {"Rollback"}, true},
        {"commit, not kept: autocommit again", false, true, Commit, true, {"Commit", "AutoCommit"}, false},
        {"rollback, not kept: autocommit again", false, true, Rollback, true, {"Rollback", "AutoCommit"}, false},
        {"commit for outside work, kept: the next waits", true, true, CommitLater, true, {"Commit", "AutoCommit"}, false},
        {"commit, none open", false, false, Commit, false, {}, false},
        {"rollback, none open", false, false, Rollback, false, {}, false},
        {"rollback, none open, kept", true, false, Rollback, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(c.keeps);
        if (c.open)
            s.conn.StartTransaction();
        s.events();
        const quint64 serial = s.conn.TransactionSerial();
        bool ended = false;
        switch (c.op) {
        case Commit: ended = s.conn.Commit(); break;
        case CommitLater: ended = s.conn.Commit(Connection::Next::Later); break;
        case Rollback: ended = s.conn.Rollback(); break;
        }
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(s.events(), c.events);
        EXPECT_EQ(s.conn.InTransaction(), c.openAfter);
        // A transaction begun with the end is a new one.
        EXPECT_EQ(s.conn.TransactionSerial() != serial, c.openAfter);
        EXPECT_TRUE(s.driver->statements().isEmpty()) << s.driver->statements().join("\n").toStdString();
    }
}

// Held back for work outside a transaction, the next one begins at StartTransaction, and a
// reconnect meanwhile does not begin it behind the caller's back.
TEST(TransactionRule, AHeldBackTransactionBeginsOnlyWhenStarted)
{
    Session s(true);
    s.conn.StartTransaction();
    ASSERT_TRUE(s.conn.Commit(Connection::Next::Later));
    s.driver->fixture().exact("backup database d to disk = 'x'");
    s.run("backup database d to disk = 'x'");
    EXPECT_FALSE(s.conn.InTransaction());
    s.events();
    s.conn.StartTransaction();
    EXPECT_EQ(s.events(), QStringList{"StartTransaction"});
    EXPECT_TRUE(s.conn.InTransaction());
}

// A typed "begin tran" while the driver commits each statement: コミット and ロールバック end it
// with a statement and follow the server's count afterwards.
TEST(TransactionRule, ATypedTransactionIsEndedByAStatement)
{
    struct Case {
        bool commit;
        const char* sent;
    };
    for (const Case c : {Case{true, "while @@trancount > 0 commit transaction"}, Case{false, "rollback transaction"}}) {
        SCOPED_TRACE(c.sent);
        Session s(false);
        s.driver->fixture().exact("begin tran");
        s.driver->fixture().exact(QString::fromLatin1(c.sent));
        s.driver->fixture().serverState(1).once();
        s.driver->fixture().exact("select @@trancount").returns({column("", "int")}, {{0}});
        s.run("begin tran");
        ASSERT_TRUE(s.conn.TransactionOpen());
        ASSERT_FALSE(s.conn.InTransaction());
        s.events();
        EXPECT_TRUE(c.commit ? s.conn.Commit() : s.conn.Rollback());
        EXPECT_FALSE(s.conn.TransactionOpen());
        EXPECT_TRUE(s.events().isEmpty()); // the driver's mode is untouched
        EXPECT_EQ(s.driver->statements(), (QStringList{"begin tran", ServerStateStatement(), c.sent, "select @@trancount"}));
    }
}

// A failed rollback under a kept transaction leaves the session in one: the server's if it
// still holds it, else a new one.
TEST(TransactionRule, AFailedRollbackStillLeavesAKeptTransactionOpen)
{
    class RefusingSession : public ScriptedSession {
    public:
        void rollback() override
        {
            ScriptedSession::rollback();
            throw qv::EDatabaseError(QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."),
                                     QStringLiteral("25000"), 3903);
        }
    };
    for (int held : {0, 1}) {
        SCOPED_TRACE(held);
        auto driver = std::make_shared<RefusingSession>();
        Connection conn;
        conn.SetDriver(driver);
        conn.KeepsTransaction = [](Connection&) { return true; };
        conn.Open();
        conn.StartTransaction();
        driver->fixture().exact("select @@trancount").returns({column("", "int")}, {{held}});
        driver->fixture().exact("begin transaction");
        EXPECT_THROW(conn.Rollback(), qv::EDatabaseError);
        EXPECT_TRUE(conn.InTransaction());
        // Ended by the server: the driver is put in step by a begin; still held: nothing more.
        EXPECT_EQ(driver->statements().contains("begin transaction"), held == 0) << driver->statements().join("\n").toStdString();
        EXPECT_FALSE(driver->events().contains("AutoCommit"));
    }
}

TEST(TransactionRule, AFailureWithWhichTheServerEndedTheTransactionSaysItsChangesAreGone)
{
    struct Case {
        const char* what;
        bool keeps;
        const char* before; // run first, in the transaction
        const char* batch;
        int countAfter;     // @@trancount after the failure
        bool undone;
        bool ended = undone; // LastBatchEndedTransaction
    };
    const Case cases[] = {
        {"XACT_ABORT under AutoTran", true, nullptr, "insert into t values (2)", 0, true},
        {"a typed transaction ended by a deadlock", false, "begin tran", "update t set a = 1", 0, true},
        {"an error the transaction survives", true, nullptr, "insert into t values (2)", 1, false},
        // Its ROLLBACK may have run before the error or not: the end is said, not a rollback.
        {"a batch that rolls back on its own word", true, nullptr, "insert into t values (2)\nrollback", 0, false, true},
        {"no transaction open", false, nullptr, "insert into t values (2)", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(c.keeps);
        if (c.keeps)
            s.conn.StartTransaction();
        if (c.before) {
            s.driver->fixture().exact(QString::fromLatin1(c.before));
            s.driver->fixture().serverState(1).once();
            s.run(QString::fromLatin1(c.before));
        }
        s.driver->fixture().exact(QString::fromLatin1(c.batch)).fails("Transaction (Process ID 53) was deadlocked", "40001", 1205);
        s.driver->fixture().serverState(c.countAfter).once();
        s.driver->fixture().exact("begin transaction");
        const quint64 serial = s.conn.TransactionSerial();
        QString message;
        try {
            s.run(QString::fromLatin1(c.batch));
        } catch (const qv::EDatabaseError& e) {
            message = e.message();
        }
        ASSERT_TRUE(message.startsWith("Transaction (Process ID 53) was deadlocked")) << message.toStdString();
        EXPECT_EQ(message.endsWith("\n" + TransactionUndoneText()), c.undone) << message.toStdString();
        EXPECT_EQ(s.conn.LastBatchEndedTransaction(), c.ended);
        EXPECT_EQ(message.endsWith("\n" + TransactionEndedInBatchText()), c.ended && !c.undone) << message.toStdString();
        if (c.undone && c.keeps) {
            EXPECT_TRUE(s.conn.InTransaction()); // the next one, a new transaction
            EXPECT_NE(s.conn.TransactionSerial(), serial);
        }
        // The next batch's own outcome starts afresh.
        s.driver->fixture().exact("select 1");
        s.run("select 1");
        EXPECT_FALSE(s.conn.LastBatchEndedTransaction());
    }
}

TEST(TransactionRule, TheOpenStateIsSaidWhenItChanges)
{
    Session s(false);
    QList<bool> said;
    QObject::connect(&s.conn, &Connection::TransactionOpenChanged, [&said](bool open) { said << open; });
    s.driver->fixture().exact("select 1");
    s.run("select 1");            // no change
    s.conn.StartTransaction();    // open
    s.run("select 1");            // no change
    s.conn.Commit();              // closed
    s.conn.Rollback();            // nothing open: no change
    s.conn.StartTransaction();    // open
    s.conn.Close();               // closed
    EXPECT_EQ(said, (QList<bool>{true, false, true, false}));
}
