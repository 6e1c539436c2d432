// With IMPLICIT_TRANSACTIONS on (or ANSI_DEFAULTS, which sets it) any statement may begin a
// transaction the program did not ask for: the session asks the server after every batch and
// holds what it answers, whatever the batch's text reads.
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <functional>
#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

TEST(ImplicitTransactions, AStatementThatBeganOneIsHeldAsTheSessionsTransaction)
{
    struct Case {
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {"set implicit_transactions on", "set implicit_transactions off"},
        {"SET ANSI_DEFAULTS ON", "SET ANSI_DEFAULTS OFF"},
        // A switch in a comment or a string is none: the last real one counts.
        {"set implicit_transactions on -- set implicit_transactions off\nselect 'set implicit_transactions off'",
         "/* set implicit_transactions on */ set implicit_transactions off"},
        // A line comment that a CR ends; SET with a list of options, as the session's settings read it.
        {"-- note\rSET IMPLICIT_TRANSACTIONS ON", "-- note\rset implicit_transactions off"},
        {"SET NOCOUNT, IMPLICIT_TRANSACTIONS ON", "SET IMPLICIT_TRANSACTIONS , NOCOUNT OFF"},
        {"set ansi_defaults, nocount on select 1", "set nocount, ansi_defaults off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        auto session = std::make_shared<ScriptedSession>();
        Connection conn;
        conn.SetDriver(session);
        conn.Open();
        session->fixture().exact(QString::fromLatin1(c.on));
        session->fixture().exact(QString::fromLatin1(c.off));
        session->fixture().exact("insert into t values (1)").affects(1);
        session->fixture().exact("commit");
        // The server's answers, in order: the switch on; the insert began one; none after the
        // commit; the switch off; nothing after the last insert.
        for (const int count : {0, 1, 0})
            session->fixture().serverState(count, true).once();
        session->fixture().serverState(0, false);
        Query q;
        q.SetConnection(&conn);
        for (const char* sql : {c.on, "insert into t values (1)"}) {
            q.SetSQLText(QString::fromLatin1(sql));
            q.ExecSQL();
        }
        EXPECT_TRUE(conn.TransactionOpen());
        EXPECT_FALSE(conn.InTransaction()); // the server's, not one the connection started
        for (const char* sql : {"commit", c.off, "insert into t values (1)"}) {
            q.SetSQLText(QString::fromLatin1(sql));
            q.ExecSQL();
        }
        EXPECT_FALSE(conn.TransactionOpen());
        // Asked once after each batch, with the option.
        EXPECT_EQ(session->statements().count(ServerStateStatement()), 5) << session->statements().join("\n").toStdString();
        EXPECT_EQ(session->statements().count(QStringLiteral("select @@trancount")), 0) << session->statements().join("\n").toStdString();
    }
}

// The driver's manual-commit mode (a transaction of the program, or the mode kept on) may hold
// IMPLICIT_TRANSACTIONS on itself, and its way back to autocommit switches the option off: once
// back in autocommit a plain batch is followed by the one read of the server's state, nothing
// more, and no transaction is left open.
TEST(ImplicitTransactions, TheDriversManualCommitModeLeavesNothingBehind)
{
    struct Case {
        const char* what;
        std::function<void(Connection&, Query&, ScriptedSession&)> steps;
    };
    auto exec = [](Query& q, const char* sql) {
        q.SetSQLText(QString::fromLatin1(sql));
        q.ExecSQL();
    };
    const Case cases[] = {
        {"a switch read while the mode is kept on",
         [&](Connection& c, Query& q, ScriptedSession&) {
             c.SetAutoCommit(false);
             exec(q, "set implicit_transactions off");
             c.SetAutoCommit(true);
         }},
        {"the option on, then the mode kept on and off",
         [&](Connection& c, Query& q, ScriptedSession&) {
             exec(q, "set implicit_transactions on");
             c.SetAutoCommit(false);
             c.SetAutoCommit(true);
         }},
        {"the option on, then a transaction of the program",
         [&](Connection& c, Query& q, ScriptedSession& s) {
             exec(q, "set implicit_transactions on");
             c.StartTransaction();
             s.fixture().rules.insert(s.fixture().rules.begin(), s.fixture().serverState(1, true).once());
             s.fixture().rules.pop_back();
             exec(q, "insert into t values (1)");
             c.Commit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto session = std::make_shared<ScriptedSession>();
        Connection conn;
        conn.SetDriver(session);
        conn.Open();
        for (const char* sql : {"set implicit_transactions on", "set implicit_transactions off", "select 1"})
            session->fixture().exact(QString::fromLatin1(sql));
        session->fixture().exact("insert into t values (1)").affects(1);
        session->fixture().pattern(".*commit.*");
        // The server says the option is on: the session's SET, or the driver's own mode.
        session->fixture().serverState(0, true);
        Query q;
        q.SetConnection(&conn);
        c.steps(conn, q, *session);
        ASSERT_TRUE(conn.AutoCommit());
        ASSERT_FALSE(conn.InTransaction());
        session->clearRecord();
        exec(q, "select 1");
        EXPECT_EQ(session->statements(), QStringList({"select 1", ServerStateStatement()}));
        EXPECT_TRUE(session->events().isEmpty()) << session->events().join(", ").toStdString();
        EXPECT_FALSE(conn.TransactionOpen());
    }
}
