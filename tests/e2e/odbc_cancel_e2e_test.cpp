// A cancel that reaches a statement after the server's answer came, before its rows are read,
// through FreeTDS against the TDS test server (as when Esc is pressed in the instant the answer
// arrives): the driver manager closes the result, and the statement ends as cancelled, not with
// a call made on the closed result ("function sequence error"). The session goes on.
#include "platform/db/odbc_driver.h"
#include "platform/exceptions.h"
#include "test_server_helper.h"

#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv::db;

TEST(OdbcCancel, ACancelAfterTheAnswerEndsTheStatementAsCancelled)
{
    usePrivateOdbcConfig();
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    OdbcConnection odbc;
    ParamList p;
    p.setValue(QStringLiteral("ConnectionString"), connectionString(server.port(), QStringLiteral("SalesDemo")));
    odbc.open(p);
    StatementRequest customers;
    customers.sql = QStringLiteral("select * from dbo.Customers");
    customers.direct = true;
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "direct");
        StatementRequest request = customers;
        if (prepared) {
            request.sql = QStringLiteral("exec msdb.dbo.sp_help_job  @job_aspect = N'JOB', @job_id = ?");
            request.direct = false;
            BoundParam job;
            job.value = QStringLiteral("7A1C3E52-90B4-4F6A-8C1D-2E5B9F0A3D44");
            request.params.push_back(job);
        }
        odbc.setAnswerHook([&odbc] { odbc.cancel(); });
        QString outcome;
        try {
            const ExecOutcome out = odbc.execute(request);
            outcome = QStringLiteral("%1 results").arg(out.results.size());
            for (const auto& r : out.results)
                outcome += QStringLiteral(" (rows %1, count %2)").arg(r.table ? r.table->rowCount() : -2).arg(r.rowCount);
        } catch (const qv::EDatabaseError& e) {
            outcome = e.sqlState() + QLatin1Char(' ') + e.message();
        }
        odbc.setAnswerHook(nullptr);
        EXPECT_TRUE(outcome.startsWith(QLatin1String("HY008 "))) << outcome.toStdString();
        // The session goes on with the next statement.
        const ExecOutcome next = odbc.execute(customers);
        ASSERT_EQ(next.results.size(), 1u);
        EXPECT_EQ(next.results[0].table->rowCount(), 5);
    }
}
