// What a failed batch says of the transaction the server ended with its error is what is known:
// rolled back where the error rolls back (XACT_ABORT, a deadlock victim), ended without knowing
// how where a COMMIT or ROLLBACK in a trigger or a procedure may have ended it, or where the
// error alone does not tell. Batches that went without their state read (a run's deferred read)
// may have begun a transaction unseen: a failure that ends one, and a link lost meanwhile, count
// one as possibly open.
#include "platform/db/batch_reading.h"
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

namespace {

struct EndSession {
    std::shared_ptr<ScriptedSession> driver = std::make_shared<ScriptedSession>();
    Connection conn;
    Query q;
    explicit EndSession(bool keep)
    {
        conn.SetDriver(driver);
        conn.KeepsTransaction = [keep](Connection&) { return keep; };
        conn.Open();
        if (keep)
            conn.StartTransaction();
        q.SetConnection(&conn);
    }
    // Runs the batch; its failure's text, or "" when it ran.
    QString run(const QString& sql, bool later = false)
    {
        q.SetStateLater(later);
        q.SetSQLText(sql);
        try {
            q.ExecSQL();
        } catch (const qv::EDatabaseError& e) {
            return e.message();
        }
        return QString();
    }
    void xactAbort(bool on)
    {
        driver->fixture().exact(XactAbortStatement()).returns({column("", "int")}, {{on ? 16384 : 0}}).once();
    }
    int asked(const QString& sql) const { return int(driver->statements().count(sql)); }
};

// The last line the connection added to a failure: which of the three, or none.
QString EndLine(const QString& message)
{
    for (const QString& line : {TransactionUndoneText(), TransactionEndedText(), TransactionMayHaveEndedText()})
        if (message.endsWith("\n" + line))
            return line;
    return QString();
}

} // namespace

TEST(TransactionEnd, AFailureSaysRolledBackOnlyWhereTheErrorIsKnownToRollBack)
{
    using End = Connection::TransactionEnd;
    struct Case {
        const char* what;
        bool keeps;      // AutoTran: the session's own transaction; else a typed one
        int native;      // the first message's number
        int xactAbort;   // XACT_ABORT as the server answers it (-1: not asked)
        int countAfter;  // @@trancount after the failure
        End end;
    };
    const Case cases[] = {
        {"a trigger's COMMIT under AutoTran", true, 3609, -1, 0, End::Ended},
        {"a trigger's COMMIT in a typed transaction", false, 3609, -1, 0, End::Ended},
        {"a trigger's COMMIT under XACT_ABORT", false, 3609, -1, 0, End::Ended},
        {"a procedure's COMMIT (266)", true, 266, -1, 0, End::Ended},
        {"a duplicate under XACT_ABORT", false, 2627, 1, 0, End::RolledBack},
        {"a duplicate under XACT_ABORT, AutoTran", true, 2627, 1, 0, End::RolledBack},
        {"an error that ended it with XACT_ABORT off", false, 8115, 0, 0, End::Ended},
        {"a deadlock victim", false, 1205, -1, 0, End::RolledBack},
        {"an informational message first", false, 0, -1, 0, End::Ended},
        {"an error the transaction survives", false, 2627, -1, 1, End::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndSession s(c.keeps);
        auto& f = s.driver->fixture();
        if (!c.keeps) {
            f.exact("begin transaction");
            f.serverState(1).once();
            ASSERT_EQ(s.run("begin transaction"), QString());
        }
        f.exact("update t set a = 1").fails("[FreeTDS][SQL Server]The failure", "42000", c.native);
        f.serverState(c.countAfter).once();
        if (c.xactAbort >= 0)
            s.xactAbort(c.xactAbort == 1);
        f.exact("begin transaction");
        const QString message = s.run("update t set a = 1");
        ASSERT_TRUE(message.startsWith("[FreeTDS][SQL Server]The failure")) << message.toStdString();
        const QString line = c.end == End::RolledBack ? TransactionUndoneText()
                             : c.end == End::Ended    ? TransactionEndedText()
                                                      : QString();
        EXPECT_EQ(EndLine(message), line) << message.toStdString();
        EXPECT_EQ(s.conn.LastBatchEnd(), c.end);
        EXPECT_EQ(s.conn.LastBatchEndedTransaction(), c.end != End::None);
        // XACT_ABORT is asked only where the error alone does not say how the transaction ended.
        EXPECT_EQ(s.asked(XactAbortStatement()), c.xactAbort >= 0 ? 1 : 0);
    }
}

// A run's batches that go without their state read may begin a transaction the session does
// not see (an INSERT whose trigger runs BEGIN TRANSACTION). A later failure with none open
// after it says that one may have ended, whatever the error; one after reads alone (a SELECT
// fires no trigger) says nothing of it.
TEST(TransactionEnd, AFailureAfterUnreadBatchesCountsATransactionAsPossiblyOpen)
{
    using End = Connection::TransactionEnd;
    struct Case {
        const char* what;
        const char* unread;  // the batch that went without its state read
        int native;
        int xactAbort;       // -1: not asked
        End end;
    };
    const Case cases[] = {
        {"an insert, then a duplicate under XACT_ABORT", "insert into t values (1)", 2627, 1, End::MaybeEnded},
        {"an insert, then a deadlock", "insert into t values (1)", 1205, -1, End::MaybeEnded},
        {"an insert, then a trigger's COMMIT", "insert into t values (1)", 3609, -1, End::MaybeEnded},
        // Whatever the error: the transaction perhaps begun unseen may have ended with it.
        {"an insert, then a duplicate with XACT_ABORT off", "insert into t values (1)", 2627, 0, End::MaybeEnded},
        {"a read, then a duplicate under XACT_ABORT", "select a from t", 2627, -1, End::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndSession s(false);
        auto& f = s.driver->fixture();
        f.exact("use [Sales]");
        f.exact(QString::fromLatin1(c.unread));
        f.serverState(0).once();
        ASSERT_EQ(s.run("use [Sales]", true), QString()); // read at once: nothing known before it
        ASSERT_EQ(s.run(QString::fromLatin1(c.unread), true), QString());
        ASSERT_TRUE(s.conn.StateOwed());
        f.exact("insert into t values (2)").fails("[FreeTDS][SQL Server]The failure", "23000", c.native);
        f.serverState(0).once();
        if (c.xactAbort >= 0)
            s.xactAbort(c.xactAbort == 1);
        const QString message = s.run("insert into t values (2)", true);
        ASSERT_TRUE(message.startsWith("[FreeTDS][SQL Server]The failure")) << message.toStdString();
        EXPECT_EQ(EndLine(message), c.end == End::MaybeEnded ? TransactionMayHaveEndedText() : QString()) << message.toStdString();
        EXPECT_EQ(s.conn.LastBatchEnd(), c.end);
        EXPECT_EQ(s.asked(XactAbortStatement()), c.xactAbort >= 0 ? 1 : 0);
        EXPECT_FALSE(s.conn.StateOwed());
    }
}

// A link lost while a state read is owed after a batch that may fire a trigger: the session may
// have held a transaction, so the loss is a broken session (a run stops unless the user goes on)
// and the first statement after the reconnect is not run; after unread SELECTs alone the loss is
// a plain lost link.
TEST(TransactionEnd, ALinkLostWhileAReadIsOwedCountsATransactionAsPossiblyOpen)
{
    for (const bool change : {true, false}) {
        SCOPED_TRACE(change ? "after an insert" : "after a select");
        EndSession s(false);
        s.conn.ReconnectQuery = [](Connection&) { return true; };
        auto& f = s.driver->fixture();
        f.exact("use [Sales]");
        f.exact("insert into t values (1)");
        f.exact("select a from t");
        f.serverState(0).once();
        ASSERT_EQ(s.run("use [Sales]", true), QString());
        ASSERT_EQ(s.run(change ? "insert into t values (1)" : "select a from t", true), QString());
        // The batch that loses the link may fire a trigger itself when it changes rows.
        const QString lost = change ? QStringLiteral("insert into t values (2)") : QStringLiteral("select b from t");
        f.exact(lost).once().fails("[FreeTDS][SQL Server]Unexpected EOF from the server", "HY000", 20017);
        s.q.SetStateLater(true);
        s.q.SetSQLText(lost);
        bool broken = false;
        try {
            s.q.ExecSQL();
            FAIL() << "no error";
        } catch (const ESessionBroken& e) {
            broken = true;
            EXPECT_TRUE(e.message().contains("それまでのバッチ（トリガーなど）がトランザクションを開始していた場合")) << e.message().toStdString();
        } catch (const qv::EConnectionLost& e) {
            EXPECT_FALSE(e.message().contains("トランザクション")) << e.message().toStdString();
        }
        EXPECT_EQ(broken, change);
        f.exact("select 1").returns({column("", "int")}, {{1}});
        EXPECT_EQ(s.run("select 1"), change ? TransactionMayBeLostText() : QString());
    }
}

// ANSI_DEFAULTS ON switches IMPLICIT_TRANSACTIONS on: a batch that says it is read at once.
TEST(TransactionEnd, AnsiDefaultsIsATransactionWord)
{
    for (const char* sql : {"select 1; set ansi_defaults on", "select a from t SET ANSI_DEFAULTS ON",
                            "insert into t values (1) set ansi_defaults, nocount on"})
        EXPECT_FALSE(ReadsOrChangesRowsOnly(QString::fromLatin1(sql))) << sql;
    EXPECT_TRUE(ReadsOrChangesRowsOnly(QStringLiteral("select 'ansi_defaults', [ansi_defaults] from t")));
    EndSession s(false);
    auto& f = s.driver->fixture();
    f.exact("use [Sales]");
    f.exact("select 1; set ansi_defaults on").returns({column("", "int")}, {{1}});
    f.serverState(0).once();
    ASSERT_EQ(s.run("use [Sales]", true), QString());
    f.serverState(0, true).once();
    s.q.SetStateLater(true);
    s.q.SetSQLText("select 1; set ansi_defaults on");
    s.q.Open();
    EXPECT_FALSE(s.conn.StateOwed());
}

// The one rule after a failing batch, on the server's count: with no transaction open after it,
// where one was open before it, its own BEGIN, IMPLICIT_TRANSACTIONS (on before it or switched on
// by it) may have begun one, the transaction counts as ended or maybe ended whatever the error's
// number and XACT_ABORT (which only choose the words). Only where none can have been there is the
// failure an ordinary one; where the count cannot be read after it, that is said.
TEST(TransactionEnd, OneRuleDecidesFromTheServersCountNotFromTheErrorsNumber)
{
    using End = Connection::TransactionEnd;
    struct Case {
        const char* what;
        const char* before;  // a batch run (and read) before the failing one, or ""
        bool implicitBefore; // the server says IMPLICIT_TRANSACTIONS on after it
        const char* failing;
        int native;
        int xactAbort;      // as the server answers it; -1: not asked
        int countAfter;     // -1: the read of the count fails
        End end;
        QString line;       // the line the failure ends with ("": none)
    };
    const Case cases[] = {
        {"its BEGIN, an error that ends it without XACT_ABORT", "", false, "begin transaction\ninsert into t values (171, N'a')\nselect convert(int, 'x') as c",
         245, 0, 0, End::MaybeEnded,
         QStringLiteral("このバッチの BEGIN TRANSACTION がこのエラーの前に実行されていた場合、サーバーはこのエラーでそのトランザクションを終了しました。"
                        "その変更が確定されたか取り消されたかは分かりません。変更した内容を読み直して確かめてください。")},
        {"its BEGIN, a number nobody lists", "", false, "begin tran\nupdate t set v = N'x'", 60001, 0, 0, End::MaybeEnded,
         QStringLiteral("このバッチの BEGIN TRANSACTION がこのエラーの前に実行されていた場合、サーバーはこのエラーでそのトランザクションを終了しました。"
                        "その変更が確定されたか取り消されたかは分かりません。変更した内容を読み直して確かめてください。")},
        {"IMPLICIT_TRANSACTIONS on before it, XACT_ABORT", "set implicit_transactions on", true,
         "insert into t values (1, N'a')\ninsert into t values (1, N'dup')", 2627, 1, 0, End::MaybeEnded,
         QStringLiteral("IMPLICIT_TRANSACTIONS がオンのため、このバッチの文がこのエラーの前にトランザクションを開始していた場合、"
                        "サーバーはこのエラーでそのトランザクションを終了したため、その変更はすべて取り消されています。")},
        {"IMPLICIT_TRANSACTIONS switched on by the batch", "", false,
         "SET NOCOUNT, IMPLICIT_TRANSACTIONS ON\ninsert into t values (1, N'a')\ninsert into t values (1, N'dup')", 2627, 0, 0,
         End::MaybeEnded,
         QStringLiteral("IMPLICIT_TRANSACTIONS がオンのため、このバッチの文がこのエラーの前にトランザクションを開始していた場合、"
                        "サーバーはこのエラーでそのトランザクションを終了しました。"
                        "その変更が確定されたか取り消されたかは分かりません。変更した内容を読み直して確かめてください。")},
        {"open before it, an error the program does not know", "begin transaction", false, "update t set v = N'x'", 60001, 0, 0,
         End::Ended,
         QStringLiteral("サーバーがこのエラーでトランザクションを終了しました。このトランザクションでそれまでに行った変更が確定されたか"
                        "取り消されたかは分かりません。変更した内容を読み直して確かめてください。")},
        {"open before it, the count cannot be read", "begin transaction", false, "update t set v = N'x'", 2627, -1, -1,
         End::MaybeEnded,
         QStringLiteral("このエラーの後、トランザクションが開いているかどうかをサーバーから読めませんでした。"
                        "トランザクションが終了したかどうか、その変更が確定されたか取り消されたかは分かりません。\nThe read failed")},
        {"none open, none begun: ordinary", "", false, "insert into t values (1, N'dup')", 2627, -1, 0, End::None, ""},
        {"none open, the option switched off: ordinary", "", false, "set implicit_transactions off\ninsert into t values (1, N'dup')",
         2627, -1, 0, End::None, ""},
        {"none open, a procedure's own: ordinary", "", false, "exec dbo.p", 50000, -1, 0, End::None, ""},
        {"none open, the count cannot be read: ordinary", "", false, "insert into t values (1, N'dup')", 2627, -1, -1, End::None, ""},
        {"its BEGIN, the transaction survives", "", false, "begin transaction\ninsert into t values (1, N'dup')", 2627, -1, 1, End::None,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndSession s(false);
        auto& f = s.driver->fixture();
        if (*c.before) {
            f.exact(QString::fromUtf8(c.before));
            f.serverState(QString::fromUtf8(c.before).startsWith("begin") ? 1 : 0, c.implicitBefore).once();
            ASSERT_EQ(s.run(QString::fromUtf8(c.before)), QString());
        }
        f.exact(QString::fromUtf8(c.failing)).fails("[FreeTDS][SQL Server]The failure", "42000", c.native);
        if (c.countAfter < 0)
            f.exact(ServerStateStatement()).once().fails("The read failed", "42000", 1);
        else
            f.serverState(c.countAfter, c.implicitBefore).once();
        if (c.xactAbort >= 0)
            s.xactAbort(c.xactAbort == 1);
        const QString message = s.run(QString::fromUtf8(c.failing));
        ASSERT_TRUE(message.startsWith("[FreeTDS][SQL Server]The failure")) << message.toStdString();
        if (c.line.isEmpty())
            EXPECT_EQ(message, "[FreeTDS][SQL Server]The failure");
        else
            EXPECT_TRUE(message.endsWith("\n" + c.line)) << message.toStdString();
        EXPECT_EQ(s.conn.LastBatchEnd(), c.end);
        EXPECT_EQ(s.asked(XactAbortStatement()), c.xactAbort >= 0 ? 1 : 0);
    }
}

TEST(TransactionEnd, ASetOfImplicitTransactionsIsReadAsTheServerReadsIt)
{
    struct Case {
        const char* sql;
        bool on;
    };
    const Case cases[] = {
        {"set implicit_transactions on", true},
        {"SET IMPLICIT_TRANSACTIONS ON;", true},
        {"set nocount, implicit_transactions, xact_abort on", true},
        {"set ansi_defaults on", true},
        {"set implicit_transactions off", false},
        {"set ansi_defaults off\nselect 1", false},
        {"select 'set implicit_transactions on' as [implicit_transactions]", false},
        {"-- set implicit_transactions on\nselect 1", false},
        {"/* set ansi_defaults on */ select 1", false},
        {"select 1", false},
        {"set implicit_transactions", true}, // no value: not known
        {"set implicit_transactions off; set implicit_transactions on", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaysImplicitTransactions(QString::fromUtf8(c.sql)), c.on) << c.sql;
}
