// The session's read of the server's transaction state after a batch (ServerStateStatement),
// through FreeTDS against the TDS test server: the read goes to the server after every batch of
// the user's, its two integers are what the session takes, and a cancel that reaches the read as
// its answer comes fails the batch for the user as any cancelled statement does.
#include "platform/db/connection.h"
#include "platform/db/odbc_driver.h"
#include "platform/db/result_table.h"
#include "platform/exceptions.h"
#include "test_server_helper.h"

#include <gtest/gtest.h>
#include <memory>

using namespace qvtest;
using namespace qv::db;

namespace {

StatementRequest Batch(const char* sql)
{
    StatementRequest r;
    r.sql = QString::fromLatin1(sql);
    r.direct = true;
    r.keepRows = false;
    return r;
}

// A session through FreeTDS in SalesDemo on the demo server.
struct StateRead : ::testing::Test {
    void SetUp() override
    {
        usePrivateOdbcConfig();
        server = std::make_unique<TestServer>(QStringList{demoFixtures()});
        ASSERT_TRUE(server->ok()) << server->error().toStdString();
        conn.SetDriver(odbc);
        conn.Params().setValue(QStringLiteral("ConnectionString"), connectionString(server->port(), QStringLiteral("SalesDemo")));
        conn.Open();
    }
    std::unique_ptr<TestServer> server;
    std::shared_ptr<OdbcConnection> odbc = std::make_shared<OdbcConnection>();
    Connection conn;
};

} // namespace

TEST_F(StateRead, EveryBatchIsFollowedByOneReadWhoseIntegersTheSessionTakes)
{

    const qsizetype mark = server->logWithStateReads().size();
    const qint64 described = OdbcConnection::describedColumnsSoFar();
    const qint64 blocks = ResultTable::allocationsSoFar().blocks;
    struct Step {
        const char* batch;
        bool open;
        int levels;
    } const steps[] = {
        {"set nocount on", false, 0},
        {"begin tran", true, 1},
        {"begin tran", true, 2},
        {"set nocount off", true, 2},
        {"commit", true, 1},
        {"commit", false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.batch);
        conn.Execute(Batch(s.batch));
        EXPECT_EQ(conn.TransactionOpen(), s.open);
        EXPECT_EQ(conn.TransactionLevels(), s.levels);
    }
    // Six batches without an answer of rows: six reads, none of them describing a column or
    // making a result table.
    EXPECT_EQ(OdbcConnection::describedColumnsSoFar() - described, 0);
    EXPECT_EQ(ResultTable::allocationsSoFar().blocks - blocks, 0);
    QStringList expected;
    for (const Step& s : steps)
        expected << QString::fromLatin1(s.batch) << ServerStateStatement();
    QStringList sent = server->entriesSince(mark, true);
    sent.removeIf([](const QString& e) { return e.startsWith(QLatin1String("transaction ")); }); // the server's events
    EXPECT_EQ(sent, expected) << server->logWithStateReads().mid(mark).toStdString();
}

TEST_F(StateRead, ACancelAsTheReadsAnswerComesFailsTheBatchAsCancelled)
{
    conn.Execute(Batch("begin tran"));
    ASSERT_EQ(conn.TransactionLevels(), 1);

    // The batch's answer first, the read's second: Esc in the instant the read's answer came.
    int answers = 0;
    odbc->setAnswerHook([&] {
        if (++answers == 2)
            odbc->cancel();
    });
    QString outcome = QStringLiteral("no failure");
    try {
        conn.Execute(Batch("commit"));
    } catch (const qv::EConnectionLost& e) {
        outcome = QStringLiteral("lost link: ") + e.message();
    } catch (const qv::EDatabaseError& e) {
        outcome = e.sqlState() + QLatin1Char(' ') + e.message();
    }
    odbc->setAnswerHook(nullptr);
    EXPECT_EQ(answers, 2);
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("HY008 ") + CancelledText())) << outcome.toStdString();
    // The session goes on, and the next read puts its state in step with the server's.
    conn.Execute(Batch("set nocount on"));
    EXPECT_FALSE(conn.TransactionOpen());
    EXPECT_EQ(conn.TransactionLevels(), 0);
}
