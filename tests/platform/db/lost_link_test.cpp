// A link to the server that breaks: every form a driver reports it in counts, the user reads
// one Japanese text, and the next statement offers to connect again.
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

TEST(LostLink, EveryDriverFormOfABrokenLinkCounts)
{
    struct Case {
        const char* state;
        const char* message;
        bool lost;
    };
    const Case cases[] = {
        {"08S01", "[FreeTDS][SQL Server]Communication link failure", true},
        {"08003", "Connection is not open", true},
        {"08007", "Connection failure during transaction", true},
        // Class 08 is not a lost link by itself: FreeTDS gives the server's "database does not
        // exist" (911) state 08004 on a live link, and 08001 comes only from a log-on.
        {"08004", "[FreeTDS][SQL Server]Database 'typo' does not exist. Make sure that the name is entered correctly.", false},
        {"08001", "[FreeTDS][SQL Server]Unable to connect to data source", false},
        {"42000", "[FreeTDS][SQL Server]Cannot open database \"Gone\" requested by the login. The login failed.", false},
        {"HY000", "[FreeTDS][SQL Server]Unexpected EOF from the server", true},
        {"01000", "[FreeTDS][SQL Server]Read from the server failed", true},
        {"HY000", "[FreeTDS][SQL Server]Write to the server failed", true},
        {"42S02", "Invalid object name 'x'.", false},
        {"HYT00", "[FreeTDS][SQL Server]Timeout expired", false}, // lost only when the link is dead
        {"HY000", "Divide by zero error encountered.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(IsLostLinkError(QString::fromLatin1(c.state), QString::fromLatin1(c.message)), c.lost);
    }
    EXPECT_TRUE(IsTimeoutState(QStringLiteral("HYT00")));
    EXPECT_TRUE(IsTimeoutState(QStringLiteral("HYT01")));
    EXPECT_FALSE(IsTimeoutState(QStringLiteral("HY000")));
}

TEST(LostLink, TheFirstFailureSaysSoOnceAndTheNextStatementOffersToConnectAgain)
{
    auto session = std::make_shared<ScriptedSession>();
    Connection conn;
    conn.SetDriver(session);
    int lostCalls = 0, asked = 0;
    bool answer = false;
    conn.AfterLost = [&](Connection& c) {
        ++lostCalls;
        EXPECT_FALSE(c.Connected());
    };
    conn.ReconnectQuery = [&](Connection&) {
        ++asked;
        return answer;
    };
    conn.Open();
    conn.StartTransaction();
    session->fixture().exact("select * from big").once().fails("[FreeTDS][SQL Server]Unexpected EOF from the server", "HY000", 20017);
    session->fixture().exact("select 1").returns({column("", "int")}, {{1}});
    Query q;
    q.SetConnection(&conn);
    q.SetSQLText(QStringLiteral("select * from big"));
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const qv::EConnectionLost& e) {
        const QStringList lines = e.message().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), LostLinkText());
        EXPECT_EQ(e.message().count(LostLinkText()), 1);
        EXPECT_TRUE(e.message().contains(QStringLiteral("トランザクション")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Unexpected EOF from the server")));
        EXPECT_EQ(e.sqlState(), QStringLiteral("08S01")); // never taken for a plain HY000 failure
    }
    EXPECT_EQ(lostCalls, 1);
    EXPECT_FALSE(conn.Connected());
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_TRUE(conn.Lost());

    // Declined: the statement fails with the state of the link, without a second notice.
    q.SetSQLText(QStringLiteral("select 1"));
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const qv::EConnectionLost& e) {
        EXPECT_EQ(e.message(), LostLinkStateText());
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lostCalls, 1);

    // Accepted: the session opens again; the transaction open when the link went is gone, so
    // the statement is not run outside it but fails saying so; the next one runs.
    answer = true;
    try {
        q.Open();
        FAIL() << "ran after its transaction was lost";
    } catch (const qv::EDatabaseError& e) {
        EXPECT_EQ(e.message(), TransactionLostText());
    }
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(session->statements().count(QStringLiteral("select 1")), 0);
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(conn.Connected());
    EXPECT_FALSE(conn.Lost());
    EXPECT_EQ(q.Fields().at(0)->AsInteger(), 1);
    EXPECT_EQ(session->events().count(QStringLiteral("Open")), 2);
}
