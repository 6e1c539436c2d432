// Statements of ordinary actions on the demo, through FreeTDS against the demo server: the data
// page opened with a row count other than the default (データを開く asks for it) gets that many
// rows, and the keys of every SalesDemo table answer the write-back of an edited SQL result; the
// program's own texts of a file brought online, a new shared schedule, the builder's look-ups,
// the object paste's reads, the report's date and comment fields and a script file that begins
// with a comment are answered as the server answers them.
#include "odbc_client_helper.h"
#include "test_server_helper.h"

#include "admin/jobs/jobs_shared_schedule_text.h"
#include "admin/storage/storage_list_text.h"
#include "services/object_types.h"
#include "connection/catalog_queries.h"
#include "connection/object_paste.h"
#include "connection/object_report.h"
#include "sql/builder_catalog.h"

#include "support/test_env.h"

#include <QMap>
#include <QRegularExpression>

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
        if (!r.rows.isEmpty()) {
            EXPECT_EQ(r.rows.first().value(0).toString(), c.first);
        }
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

namespace {

// The program's statement with its named markers (":OWNER") as the driver gets them: "?" each,
// the value of the name for each.
QString MarkedDemoStatement(const QString& text, const QMap<QString, QString>& byName, QVariantList* values)
{
    static const QRegularExpression marker(QStringLiteral(":([A-Z]+)"));
    QString out;
    qsizetype at = 0;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at) + QLatin1Char('?');
        *values << byName.value(m.captured(1));
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

} // namespace

TEST(DemoStatementsE2E, FilesSchedulesLookUpsPasteReportsAndCommentedScripts)
{
    usePrivateOdbcConfig();
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    OdbcClient client;
    ASSERT_TRUE(client.connect(connectionString(server.port(), QStringLiteral("SalesDemo")))) << client.lastError().toStdString();
    auto lastRows = [&client]() { return client.results().isEmpty() ? QList<QVariantList>() : client.results().constLast().rows; };

    // The storage window's オンライン on a data file of its file group and on the log file.
    for (const auto& [file, group] : {std::pair{"SalesDemo_Archive", "FG_Archive"}, std::pair{"SalesDemo_log", ""}}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(client.exec(qv::storagelist::OnlineSql(QStringLiteral("SalesDemo"), QString::fromLatin1(file), QString::fromLatin1(group))))
            << client.lastError().toStdString();
        ASSERT_TRUE(client.exec(QStringLiteral("use [SalesDemo]")));
    }

    // A new shared schedule of another name and timing than the demo's, attached to a job: the
    // id its batch kept is read and the table dropped.
    qv::jobs::SharedScheduleInput in;
    in.version = 15;
    in.name = QStringLiteral("毎週月曜 6 時");
    in.values.unit = qv::jobs::UnitOfFreqType(8);
    in.values.interval = QStringLiteral("1");
    in.values.dayMask = 2;
    in.values.subdayType = QStringLiteral("1回のみ");
    in.values.startDate = QStringLiteral("20261214");
    in.values.startTime = QStringLiteral("060000");
    in.jobs = {{QStringLiteral("統計情報の更新"), true, false}};
    const QStringList batches = qv::catalog::GoBatches(qv::jobs::SharedScheduleCreate(in, true));
    ASSERT_EQ(batches.size(), 1);
    EXPECT_TRUE(client.exec(batches.first())) << client.lastError().toStdString() << "\n" << batches.first().toStdString();
    ASSERT_TRUE(client.exec(qv::jobs::SharedScheduleNewIdQuery(in))) << client.lastError().toStdString();
    ASSERT_EQ(lastRows().size(), 1);
    EXPECT_EQ(lastRows().first().value(0).toInt(), 10);
    EXPECT_TRUE(client.exec(qv::jobs::SharedScheduleNewIdDrop())) << client.lastError().toStdString();

    // The query builder's look-ups: a table's keys and columns, the synonym's base, any other
    // name found nowhere (no rows, as the server answers).
    struct LookUp {
        const char* name;
        QStringList keys, firstColumns;
        QString base;
    };
    const LookUp lookUps[] = {
        {"PriceList", {QStringLiteral("ProductCode")}, {QStringLiteral("ProductCode"), QStringLiteral("UnitPrice")}, {}},
        {"PriceListHistory", {}, {QStringLiteral("ProductCode"), QStringLiteral("UnitPrice")}, {}},
        {"Kokyaku", {}, {}, QStringLiteral("[dbo].[Customers]")},
        {"NoSuchTable", {}, {}, {}},
    };
    for (const LookUp& l : lookUps) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(client.exec(qv::BuilderTableSql(QStringLiteral("SalesDemo"), QStringLiteral("dbo"), QString::fromLatin1(l.name), true, false)))
            << client.lastError().toStdString();
        QStringList keys, columns;
        QString base;
        for (const QVariantList& row : lastRows()) {
            const int kind = row.value(0).toInt();
            if (kind == 1)
                base = row.value(2).toString();
            else if (kind == 2)
                keys << row.value(2).toString();
            else
                columns << row.value(2).toString();
        }
        EXPECT_EQ(keys, l.keys);
        EXPECT_EQ(columns.mid(0, l.firstColumns.size()), l.firstColumns);
        EXPECT_EQ(base, l.base);
        ASSERT_TRUE(client.exec(QStringLiteral("use [SalesDemo]")));
        ASSERT_TRUE(client.exec(QStringLiteral("select name from syscolumns where id = object_id(quotename(?) + '.' + quotename(?)) ORDER BY colid"),
                                {QStringLiteral("dbo"), QString::fromLatin1(l.name)}))
            << client.lastError().toStdString();
        EXPECT_EQ(lastRows().size() >= 2, !l.firstColumns.isEmpty());
        ASSERT_TRUE(client.exec(QStringLiteral("select base_object_name from sys.synonyms where object_id = object_id(quotename(?) + '.' + quotename(?))"),
                                {QStringLiteral("dbo"), QString::fromLatin1(l.name)}))
            << client.lastError().toStdString();
        EXPECT_EQ(lastRows().isEmpty() ? QString() : lastRows().first().value(0).toString(), l.base);
    }

    // The paste of a copied table with its indexes and data: the columns with the identity flag,
    // the indexes other than foreign keys, the identity switch around the INSERT … SELECT.
    struct Paste {
        const char* table;
        int columns;
        QString identity;
        QStringList indexes;
    };
    const Paste pastes[] = {
        {"Customers", 12, QStringLiteral("CustomerID"), {QStringLiteral("PK_Customers"), QStringLiteral("UQ_Customers_Code")}},
        {"Products", 7, QStringLiteral("ProductID"), {QStringLiteral("PK_Products")}},
        {"Orders", 6, QString(), {QStringLiteral("PK_Orders"), QStringLiteral("IX_Orders_CustomerID")}},
        {"PriceListHistory", 4, QString(), {QStringLiteral("ix_PriceListHistory")}},
    };
    for (const Paste& p : pastes) {
        SCOPED_TRACE(p.table);
        const QMap<QString, QString> names = {{QStringLiteral("OWNER"), QStringLiteral("dbo")},
                                              {QStringLiteral("NAME"), QString::fromLatin1(p.table)},
                                              {QStringLiteral("TABLENAME"), QString::fromLatin1(p.table)}};
        QVariantList values;
        const QString columns = MarkedDemoStatement(qv::PasteColumnsSql(QStringLiteral("SalesDemo")), names, &values);
        ASSERT_TRUE(client.exec(QStringLiteral("use [SalesDemo]")));
        ASSERT_TRUE(client.exec(columns.section(QLatin1Char('\n'), 1), values)) << client.lastError().toStdString();
        EXPECT_EQ(lastRows().size(), p.columns);
        QString identity;
        for (const QVariantList& row : lastRows())
            if (row.value(1).toInt() == 1)
                identity = row.value(0).toString();
        EXPECT_EQ(identity, p.identity);
        values.clear();
        const QString indexes = MarkedDemoStatement(qv::PasteIndexListSql(false, QStringLiteral("SalesDemo")), names, &values);
        ASSERT_TRUE(client.exec(indexes.section(QLatin1Char('\n'), 1), values)) << client.lastError().toStdString();
        QStringList found;
        for (const QVariantList& row : lastRows())
            found << row.value(0).toString();
        EXPECT_EQ(found, p.indexes);
    }
    EXPECT_TRUE(client.exec(QStringLiteral("SET IDENTITY_INSERT [dbo].[Customers_Copy] ON"))) << client.lastError().toStdString();
    EXPECT_TRUE(client.exec(QStringLiteral("SET IDENTITY_INSERT [dbo].[Customers_Copy] OFF"))) << client.lastError().toStdString();

    // The object list report with the date and comment fields: created on the day the list
    // shows, the change date the same (so left empty), the table's description.
    struct Report {
        TObjectTypeCode type;
        const char* name;
        QString created, comment;
    };
    const Report reports[] = {
        {qv::ObjType::Table, "Customers", QStringLiteral("2024/04/01"), QStringLiteral("顧客マスタ")},
        {qv::ObjType::Table, "PriceListHistory", QStringLiteral("2024/04/01"), QString()},
        {qv::ObjType::View, "vCustomerOrders", QStringLiteral("2024/04/01"), QString()},
        {qv::ObjType::Procedure, "GetCustomerOrders", QStringLiteral("2024/04/01"), QString()},
        {qv::ObjType::Trigger, "trCustomers_Update", QStringLiteral("2024/04/01"), QString()},
        {qv::ObjType::Constraint, "FK_Orders_Customers", QStringLiteral("2024/04/01"), QString()},
        {qv::ObjType::Index, "IX_Orders_CustomerID", QString(), QString()},
    };
    for (const Report& r : reports) {
        SCOPED_TRACE(r.name);
        qv::report::ListObject o;
        o.type = int(r.type);
        o.database = QStringLiteral("SalesDemo");
        o.schema = QStringLiteral("dbo");
        o.name = QString::fromLatin1(r.name);
        QString failure;
        const qv::report::ObjectFacts f = qv::report::ReadObjectFacts(15, false, o, [&](const QString& sql) {
            if (!client.exec(sql))
                failure += client.lastError() + QLatin1Char('\n');
            return lastRows();
        });
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(f.created, r.created);
        EXPECT_EQ(f.updated, QString());
        EXPECT_EQ(f.comment, r.comment);
    }

    // A script file that begins with comments: the statement after them is answered.
    ASSERT_TRUE(client.exec(QStringLiteral("use [SalesDemo]")));
    for (const char* script : {"-- 顧客一覧\nselect * from dbo.Customers", "/* 顧客一覧 /* 入れ子 */ */\n-- 全件\nselect * from dbo.Customers"}) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(client.exec(QString::fromUtf8(script))) << client.lastError().toStdString();
        EXPECT_EQ(lastRows().size(), 5);
    }
    EXPECT_TRUE(client.exec(QStringLiteral("-- 作成\nCREATE TABLE dbo.Notes (NoteID int)"))) << client.lastError().toStdString();
    // Nothing else than a comment, or a comment never closed, is no statement the demo knows.
    EXPECT_FALSE(client.exec(QStringLiteral("/* not closed\nselect * from dbo.Customers")));
}
