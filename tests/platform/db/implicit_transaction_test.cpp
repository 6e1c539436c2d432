// With IMPLICIT_TRANSACTIONS on (or ANSI_DEFAULTS, which sets it) any statement may begin a
// transaction the program did not ask for: the session asks the server after every batch while
// the option is on, and holds what it answers; switched off, a plain batch costs nothing again.
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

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
        // The server's answers, in order: the insert began one; none after the commit.
        session->fixture().exact("select @@trancount").returns({column("", "int")}, {{1}}).once();
        session->fixture().exact("select @@trancount").returns({column("", "int")}, {{0}});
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
        // Asked after the insert, the commit and the switch off; not after the last insert.
        EXPECT_EQ(session->statements().count(QStringLiteral("select @@trancount")), 3) << session->statements().join("\n").toStdString();
    }
}
