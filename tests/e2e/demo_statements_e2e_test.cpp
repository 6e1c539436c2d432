// Statements of ordinary actions on the demo, through FreeTDS against the demo server: the data
// page opened with a row count other than the default (データを開く asks for it) gets that many
// rows, and the keys of every SalesDemo table answer the write-back of an edited SQL result.
#include "odbc_client_helper.h"
#include "test_server_helper.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace qvtest;

namespace {

struct DemoStatementCase {
    const char* statement;
    int rows;
    const char* firstValue; // of the first row's first column; null: no row expected
};

} // namespace

TEST(DemoStatementsE2E, RowCountsOtherThanTheDefaultAndTheKeysOfEveryTable)
{
    usePrivateOdbcConfig();
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    OdbcClient client;
    ASSERT_TRUE(client.connect(connectionString(server.port(), QStringLiteral("SalesDemo")))) << client.lastError().toStdString();
    const QString orders = QStringLiteral("select top %1 [OrderID], [CustomerID], [OrderedAt], cast([ShipTime] as VarChar(18)) as "
                                          "[ShipTime], [Total], [Status] from [SalesDemo].[dbo].[Orders]");
    const QString customers = QStringLiteral("select top %1 [CustomerID], [CustomerCode], [Name], [NameKana], [Email], [Rank], "
                                             "[CreditLimit], [Joined], cast([UpdatedAt] as VarChar(30)) as [UpdatedAt], [IsActive], "
                                             "[Note], [RowGuid] from [SalesDemo].[dbo].[Customers]");
    struct Case {
        QString statement;
        int rows;
        QString first;
    };
    const QList<Case> cases = {
        {orders.arg(1000), 3, QStringLiteral("1001")},
        {orders.arg(500), 3, QStringLiteral("1001")},
        {orders.arg(2), 2, QStringLiteral("1001")},
        {orders.arg(1), 1, QStringLiteral("1001")},
        {customers.arg(3), 3, QStringLiteral("1")},
        {customers.arg(50), 5, QStringLiteral("1")},
        {QStringLiteral("exec sp_pkeys @table_owner = N'dbo', @table_name = N'Orders'"), 1, QStringLiteral("SalesDemo")},
        {QStringLiteral("exec sp_pkeys @table_owner = N'dbo', @table_name = N'Products'"), 1, QStringLiteral("SalesDemo")},
        {QStringLiteral("exec sp_pkeys @table_owner = N'dbo', @table_name = N'PriceList'"), 1, QStringLiteral("SalesDemo")},
        {QStringLiteral("exec sp_pkeys @table_owner = N'dbo', @table_name = N'PriceListHistory'"), 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        ASSERT_TRUE(client.exec(c.statement)) << client.lastError().toStdString();
        ASSERT_FALSE(client.results().isEmpty());
        const OdbcResult& r = client.results().constLast();
        EXPECT_EQ(r.rows.size(), c.rows);
        if (!r.rows.isEmpty())
            EXPECT_EQ(r.rows.first().value(0).toString(), c.first);
    }
    // The statistics dialog on the system-versioned table and its history: the update, and the
    // delete mode's list, whose index statistics the server refuses to drop.
    for (const char* table : {"PriceList", "PriceListHistory"}) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(client.exec(QStringLiteral("USE [SalesDemo] UPDATE STATISTICS [dbo].[%1] WITH SAMPLE 10 PERCENT").arg(table)))
            << client.lastError().toStdString();
        ASSERT_TRUE(client.exec(
            QStringLiteral("SELECT st.name AS [Name] FROM dbo.sysobjects AS tbl INNER JOIN sys.schemas AS stbl ON "
                           "stbl.schema_id = tbl.uid INNER JOIN dbo.sysindexes st ON ( (st.indid <> 0 and st.indid <> 255) "
                           "and 0 = OBJECTPROPERTY(st.id,'IsMSShipped')) AND (st.id=tbl.id) WHERE (tbl.type in ('U', 'S', "
                           "'V')) and (tbl.name = ? and stbl.name= ?) ORDER BY [Name] ASC"),
            {QString::fromLatin1(table), QStringLiteral("dbo")}))
            << client.lastError().toStdString();
        ASSERT_EQ(client.results().constLast().rows.size(), 1);
        const QString name = client.results().constLast().rows.first().value(0).toString();
        EXPECT_FALSE(client.exec(QStringLiteral("USE [SalesDemo] DROP STATISTICS [dbo].[%1].[%2]").arg(table, name)));
        EXPECT_TRUE(client.lastError().contains(QStringLiteral("3739"))) << client.lastError().toStdString();
    }
    // The database window's compatibility level of a new database.
    EXPECT_TRUE(client.exec(QStringLiteral("EXEC dbo.sp_dbcmptlevel @dbname=N'SalesNew', @new_cmptlevel=150")))
        << client.lastError().toStdString();
}
