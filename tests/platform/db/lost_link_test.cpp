// A link to the server that breaks: every form a driver reports it in counts, the user reads
// one Japanese text, and the next statement offers to connect again.
#include "platform/db/connection.h"
#include "platform/db/batch_reading.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

#include <functional>

using namespace qv::db;

namespace {

// Run loses the link, and no transaction was open to lose with it: the error is the lost link's,
// not the broken session's.
void ExpectLinkLostWithoutATransaction(const std::function<void()>& run)
{
    try {
        run();
        FAIL() << "no error";
    } catch (const ESessionBroken& e) {
        FAIL() << "no transaction was open: " << e.message().toStdString();
    } catch (const qv::EConnectionLost&) {
    }
}

} // namespace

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

namespace {
// A scripted session that knows its current database as the driver does (from "use" answers);
// a new link starts in master.
class DatabaseSession : public ScriptedSession {
public:
    QString database = QStringLiteral("master");
    void open(const ParamList& params) override
    {
        ScriptedSession::open(params);
        database = QStringLiteral("master");
    }
    ExecOutcome execute(const StatementRequest& request) override
    {
        ExecOutcome out = ScriptedSession::execute(request);
        if (request.sql.startsWith(QLatin1String("use [")))
            database = request.sql.mid(5, request.sql.size() - 6);
        return out;
    }
    QString currentDatabase() const override { return database; }
};

const char* const kEof = "[FreeTDS][SQL Server]Unexpected EOF from the server";
} // namespace

// The server's refusal on a live link ("database does not exist", 911, state 08004 through
// FreeTDS) is its message: the session, its transaction and its database stay.
TEST(LostLink, TheServersRefusalOfADatabaseKeepsTheSession)
{
    auto session = std::make_shared<DatabaseSession>();
    Connection conn;
    conn.SetDriver(session);
    int lostCalls = 0;
    conn.AfterLost = [&](Connection&) { ++lostCalls; };
    conn.Open();
    conn.StartTransaction();
    session->fixture().exact("use [typo]").fails("[FreeTDS][SQL Server]Database 'typo' does not exist. Make sure that the name is entered correctly.", "08004", 911);
    Query q;
    q.SetConnection(&conn);
    q.SetSQLText(QStringLiteral("use [typo]"));
    try {
        q.ExecSQL();
        FAIL() << "no error";
    } catch (const qv::EConnectionLost& e) {
        FAIL() << "taken for a lost link: " << e.message().toStdString();
    } catch (const qv::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("does not exist")));
    }
    EXPECT_TRUE(conn.Connected());
    EXPECT_FALSE(conn.Lost());
    EXPECT_TRUE(conn.InTransaction());
    EXPECT_EQ(lostCalls, 0);
    EXPECT_EQ(session->events().count(QStringLiteral("Close")), 0);
}

// At the reconnect the session's database is gone: the new link is closed again and the
// statement fails naming the database and the server's reason; it never runs in master. The
// next statement asks again and runs once the database can be entered.
TEST(LostLink, AReconnectThatCannotEnterTheSessionsDatabaseStops)
{
    auto session = std::make_shared<DatabaseSession>();
    Connection conn;
    conn.SetDriver(session);
    int asked = 0;
    conn.ReconnectQuery = [&](Connection&) { return ++asked > 0; };
    conn.Open();
    session->fixture().exact("use [SalesDemo]").once();
    session->fixture().exact("select * from big").once().fails(kEof, "HY000", 20017);
    session->fixture().exact("set textsize 65536");
    session->fixture().exact("select 1").returns({column("", "int")}, {{1}});
    Query q;
    q.SetConnection(&conn);
    for (const char* sql : {"use [SalesDemo]", "set textsize 65536"}) {
        q.SetSQLText(QString::fromLatin1(sql));
        q.ExecSQL();
    }
    q.SetSQLText(QStringLiteral("select * from big"));
    EXPECT_THROW(q.Open(), qv::EConnectionLost);
    ASSERT_TRUE(conn.Lost());

    // The database went meanwhile: the new link refuses it twice, then takes it.
    session->fixture()
        .exact("use [SalesDemo]")
        .fails("[FreeTDS][SQL Server]Database 'SalesDemo' does not exist. Make sure that the name is entered correctly.", "08004", 911)
        .times = 2;
    session->fixture().exact("use [SalesDemo]");
    session->clearRecord();
    q.SetSQLText(QStringLiteral("select 1"));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            q.Open();
            FAIL() << "ran without the session's database";
        } catch (const ESessionBroken& e) {
            EXPECT_TRUE(e.message().startsWith(SessionDatabaseRefusedText(QStringLiteral("SalesDemo")))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Database 'SalesDemo' does not exist"))) << e.message().toStdString();
        }
        EXPECT_EQ(asked, attempt);
        EXPECT_FALSE(conn.Connected());
        EXPECT_TRUE(conn.Lost());
        EXPECT_EQ(session->statements().count(QStringLiteral("select 1")), 0);
        EXPECT_EQ(session->statements().count(QStringLiteral("set textsize 65536")), 0);
    }
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(session->database, QStringLiteral("SalesDemo"));
    const QStringList sent = session->statements();
    EXPECT_EQ(sent.mid(sent.size() - 3), (QStringList{QStringLiteral("use [SalesDemo]"), QStringLiteral("set textsize 65536"),
                                                      QStringLiteral("select 1")}));
}

// A transaction the user began with "begin tran" (no transaction of the connection's own) is
// the server's: after the batch the connection asks @@trancount, and a link lost while it is
// open stops the run (ESessionBroken) and fails the first statement after the reconnect. After
// "commit" the server says none is open, and a loss is then a plain lost link.
TEST(LostLink, ATypedTransactionIsTheServersAndIsLostWithTheLink)
{
    auto session = std::make_shared<DatabaseSession>();
    Connection conn;
    conn.SetDriver(session);
    conn.ReconnectQuery = [](Connection&) { return true; };
    conn.Open();
    session->fixture().exact("begin tran");
    session->fixture().exact("commit tran");
    // After each "begin tran" one is open; after "commit tran" the session's own answer (none).
    session->fixture().serverState(1).times = 2;
    session->fixture().exact("select * from big").times = 2;
    session->fixture().rules.back().fails(kEof, "HY000", 20017);
    session->fixture().exact("select 1").returns({column("", "int")}, {{1}});
    Query q;
    q.SetConnection(&conn);
    q.SetSQLText(QStringLiteral("begin tran"));
    q.ExecSQL();
    EXPECT_TRUE(conn.TransactionOpen());
    EXPECT_FALSE(conn.InTransaction()); // not one the connection started
    q.SetSQLText(QStringLiteral("select * from big"));
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const ESessionBroken& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("トランザクション"))) << e.message().toStdString();
    }
    q.SetSQLText(QStringLiteral("select 1"));
    try {
        q.Open();
        FAIL() << "ran after its transaction was lost";
    } catch (const ESessionBroken& e) {
        EXPECT_EQ(e.message(), TransactionLostText());
    }
    EXPECT_EQ(session->statements().count(QStringLiteral("select 1")), 0);
    EXPECT_FALSE(conn.TransactionOpen());

    // Begun and committed: nothing is open when the link goes.
    for (const char* sql : {"begin tran", "commit tran"}) {
        q.SetSQLText(QString::fromLatin1(sql));
        q.ExecSQL();
    }
    EXPECT_FALSE(conn.TransactionOpen());
    q.SetSQLText(QStringLiteral("select * from big"));
    ExpectLinkLostWithoutATransaction([&] { q.Open(); });
    q.SetSQLText(QStringLiteral("select 1"));
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(session->statements().count(QStringLiteral("select 1")), 1);
}

// Which batches say they begin or end a transaction, read as the server reads them: the
// transaction counts as open until the server's answer after such a batch is read.
TEST(LostLink, BatchesThatSayTheyBeginOrEndATransaction)
{
    struct Case {
        const char* sql;
        bool says;
        const char* words; // which (ReadTransactionWords): b(egin), c(ommit), r(ollback), s(ave)
    };
    const Case cases[] = {
        {"begin tran", true, "b"},
        {"BEGIN DISTRIBUTED TRANSACTION", true, "b"},
        {"update t set a = 1\ncommit", true, "c"},
        {"save tran p1", true, "s"},
        {"rollback transaction p1", true, "r"},
        {"-- note\r\nbegin tran", true, "b"},
        {"/* a /* b */ select */ commit", true, "c"},
        {"\u3000rollback", true, "r"},
        {"begin transaction\ninsert into t values (1)\ncommit work", true, "bc"},
        {"save transaction [s]\nif @@error <> 0 rollback transaction [s]", true, "rs"},
        {"BEGIN TRAN; begin distributed tran; ROLLBACK; Commit", true, "bcr"},
        // Calls of code are followed by the server's answer alone.
        {"exec dbo.OpenOrder", false, ""},
        {"dbo.OpenOrder 1, 2", false, ""},
        {"begin select 1 end", false, ""},
        {"begin try select 1 end try begin catch end catch", false, ""},
        {"select [begin], [commit], [rollback] from [save] tran", false, ""},
        {"begin distributed select 1", false, ""},
        // A line comment that a CR ends; words in comments and strings are none.
        {"-- commit\rselect 1", false, ""},
        {"select 'commit', N'begin tran' /* rollback */", false, ""},
        {"select \"commit\", 'it''s begin tran'", false, ""},
        {"/* a /* commit */ still */ select 1", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(SaysTransaction(sql), c.says) << c.sql;
        const TransactionWords w = ReadTransactionWords(sql);
        QString read;
        read += w.begin ? "b" : "";
        read += w.commit ? "c" : "";
        read += w.rollback ? "r" : "";
        read += w.save ? "s" : "";
        EXPECT_EQ(read, QString::fromLatin1(c.words)) << c.sql;
    }
}

// A procedure that begins a transaction and does not commit it: the connection asks the server
// after the "exec", the transaction is the server's, and a lost link stops the run as after a
// typed "begin tran".
TEST(LostLink, ATransactionLeftOpenByAProcedureIsLostWithTheLink)
{
    auto session = std::make_shared<DatabaseSession>();
    Connection conn;
    conn.SetDriver(session);
    conn.ReconnectQuery = [](Connection&) { return true; };
    conn.Open();
    session->fixture().exact("exec dbo.OpenOrder");
    session->fixture().serverState(1).once();
    session->fixture().exact("select * from big").fails(kEof, "HY000", 20017).once();
    session->fixture().exact("select 1").returns({column("", "int")}, {{1}});
    Query q;
    q.SetConnection(&conn);
    q.SetSQLText(QStringLiteral("exec dbo.OpenOrder"));
    q.ExecSQL();
    EXPECT_EQ(session->statements().count(ServerStateStatement()), 1);
    EXPECT_TRUE(conn.TransactionOpen());
    q.SetSQLText(QStringLiteral("select * from big"));
    EXPECT_THROW(q.Open(), ESessionBroken);
    q.SetSQLText(QStringLiteral("select 1"));
    try {
        q.Open();
        FAIL() << "ran after its transaction was lost";
    } catch (const ESessionBroken& e) {
        EXPECT_EQ(e.message(), TransactionLostText());
    }
    EXPECT_EQ(session->statements().count(QStringLiteral("select 1")), 0);
}

// The session's database is the one the driver reports after each batch: a typed "use" moves
// it, it is said once per change, and the reconnect goes back to it (the new link starts in
// master).
TEST(LostLink, TheSessionsDatabaseFollowsTheServerAndIsRestoredAtTheReconnect)
{
    auto session = std::make_shared<DatabaseSession>();
    Connection conn;
    conn.SetDriver(session);
    conn.Params().setValue(QStringLiteral("DataBase"), QStringLiteral("SalesDemo"));
    conn.ReconnectQuery = [](Connection&) { return true; };
    QStringList said;
    QObject::connect(&conn, &Connection::DatabaseChanged, [&](const QString& db) { said << db; });
    conn.Open();
    EXPECT_EQ(conn.CurrentDatabase(), QStringLiteral("master"));
    session->fixture().exact("use [tempdb]");
    session->fixture().exact("select * from big").fails(kEof, "HY000", 20017).once();
    session->fixture().exact("select 1").returns({column("", "int")}, {{1}});
    Query q;
    q.SetConnection(&conn);
    q.SetSQLText(QStringLiteral("use [tempdb]"));
    q.ExecSQL();
    EXPECT_EQ(conn.CurrentDatabase(), QStringLiteral("tempdb"));
    q.ExecSQL(); // the same database again: nothing new is said
    EXPECT_EQ(said, (QStringList{QStringLiteral("master"), QStringLiteral("tempdb")}));
    q.SetSQLText(QStringLiteral("select * from big"));
    EXPECT_THROW(q.Open(), qv::EConnectionLost);
    session->clearRecord();
    q.SetSQLText(QStringLiteral("select 1"));
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(session->statements(), (QStringList{QStringLiteral("use [tempdb]"), QStringLiteral("select 1")}));
    EXPECT_EQ(conn.CurrentDatabase(), QStringLiteral("tempdb"));
    EXPECT_EQ(said.last(), QStringLiteral("tempdb"));
    // Under a case-sensitive collation a name in another case than the log-on's database is
    // another database: the reconnect goes back to it.
    session->fixture().exact("use [SALESDEMO]");
    session->fixture().exact("select * from big").fails(kEof, "HY000", 20017).once();
    q.SetSQLText(QStringLiteral("use [SALESDEMO]"));
    q.ExecSQL();
    q.SetSQLText(QStringLiteral("select * from big"));
    EXPECT_THROW(q.Open(), qv::EConnectionLost);
    session->clearRecord();
    q.SetSQLText(QStringLiteral("select 1"));
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(session->statements(), (QStringList{QStringLiteral("use [SALESDEMO]"), QStringLiteral("select 1")}));
    EXPECT_EQ(conn.CurrentDatabase(), QStringLiteral("SALESDEMO"));
}

// A link cut inside a procedure call, with no transaction open before it: the procedure's own
// work goes with the link, no transaction of the run does; the loss is a plain lost link and the
// next statement runs after the reconnect. A cut inside a typed "begin tran" counts as a lost
// transaction (the server may have begun it).
TEST(LostLink, ACutInsideACallLosesOnlyATransactionThatWasOpenBefore)
{
    auto session = std::make_shared<DatabaseSession>();
    Connection conn;
    conn.SetDriver(session);
    conn.ReconnectQuery = [](Connection&) { return true; };
    conn.Open();
    session->fixture().exact("exec dbo.Renumber").fails(kEof, "HY000", 20017).once();
    session->fixture().exact("begin tran").fails(kEof, "HY000", 20017).once();
    session->fixture().exact("select 1").returns({column("", "int")}, {{1}});
    Query q;
    q.SetConnection(&conn);
    q.SetSQLText(QStringLiteral("exec dbo.Renumber"));
    ExpectLinkLostWithoutATransaction([&] { q.ExecSQL(); });
    q.SetSQLText(QStringLiteral("select 1"));
    ASSERT_NO_THROW(q.Open());
    q.SetSQLText(QStringLiteral("begin tran"));
    EXPECT_THROW(q.ExecSQL(), ESessionBroken);
}
