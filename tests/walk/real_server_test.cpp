// The same walk against a real SQL Server: QORVEL_TEST_DSN is an ODBC connection string
// ("DRIVER=…;SERVER=host,port;UID=…;PWD=…") of a login that may create a database and a login.
// The test creates a scratch database from the demo schema (tests/fixtures/demo/schema.sql, its
// login named after the database, its extra file in the server's default data folder) with a
// few rows, applies one change in each definition window kind through the program
// (walk_changes_helper.h), reads the catalog back through its own ODBC connection to check that
// each change took and that no row was lost, then walks the object list and every object, and
// drops the database and the login at the end. Without the variable the test is skipped; the
// changes' driving runs on the demo in walk_test.cpp.
#include "walk_changes_helper.h"
#include "walk_parent_helper.h"

#include "e2e/odbc_client_helper.h"
#include "e2e/test_server_helper.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qvwalk;

namespace {

// A value of the connection string ("key=value;…", any letter case, braces allowed).
QString Value(const QString& dsn, const QString& key)
{
    for (const QString& part : dsn.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString k = part.section(QLatin1Char('='), 0, 0).trimmed();
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            QString v = part.section(QLatin1Char('='), 1).trimmed();
            if (v.startsWith(QLatin1Char('{')) && v.endsWith(QLatin1Char('}')))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

// The demo schema's batches for the database db and the login login: the login Tanaka takes
// the scratch name (a server may have a Tanaka of its own), and the archive file goes to the
// server's default data folder (the demo's D:\data need not exist there).
QStringList SchemaBatches(const QString& db, const QString& login)
{
    QFile f(qvtest::fixturesDir() + QStringLiteral("/demo/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("^--[^\n]*\n"), QRegularExpression::MultilineOption));
    text.replace(QRegularExpression(QStringLiteral("\\bSalesDemo")), db); // SalesDemo_Archive too
    text.replace(QRegularExpression(QStringLiteral("\\b(create|for) login Tanaka\\b")), QStringLiteral("\\1 login [%1]").arg(login));
    QStringList batches;
    for (QString b : text.split(QRegularExpression(QStringLiteral("^go\\s*$"), QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption))) {
        if (b.trimmed().isEmpty())
            continue;
        if (b.contains(QStringLiteral("add file ("))) {
            b = QStringLiteral(
                    "declare @path nvarchar(400) = convert(nvarchar(400), serverproperty('InstanceDefaultDataPath'));\n"
                    "declare @sql nvarchar(max) = N'alter database [%1] add file (name = N''%1_Archive'', filename = N''' "
                    "+ @path + N'%1_Archive.ndf'', size = 10MB, filegrowth = 10%) to filegroup FG_Archive';\n"
                    "exec (@sql)")
                    .arg(db);
        }
        batches << b;
    }
    return batches;
}

// A few rows in the tables, so that a change that re-creates a table shows whether it kept them.
QStringList SeedBatches(const QString& db)
{
    return {
        QStringLiteral("insert into [%1].dbo.Customers (CustomerCode, Name, NameKana) values "
                       "('C00001', N'山田商店', N'ヤマダショウテン'), ('C00002', N'佐藤工業', NULL), ('C00003', N'鈴木', N'スズキ')")
            .arg(db),
        QStringLiteral("insert into [%1].dbo.Products (ProductCode, Name, UnitPrice) values ('P-001', N'りんご', 120), ('P-002', N'みかん', 80)")
            .arg(db),
        QStringLiteral("insert into [%1].dbo.Orders (CustomerID, Total) select CustomerID, 1000 from [%1].dbo.Customers").arg(db),
        QStringLiteral("insert into [%1].dbo.PriceList (ProductCode, UnitPrice) values ('P-001', 120), ('P-002', 80)").arg(db),
    };
}

// The rows of each demo table, as "table rows" lines.
QString RowCounts(qvtest::OdbcClient& c, const QString& db)
{
    QStringList out;
    for (const char* table : {"Customers", "Products", "Orders", "PriceList", "PriceListHistory"}) {
        if (!c.exec(QStringLiteral("select count(*) from [%1].dbo.[%2]").arg(db, QString::fromLatin1(table))) || c.results().isEmpty() ||
            c.results()[0].rows.isEmpty())
            out << QStringLiteral("%1 (not read: %2)").arg(QString::fromLatin1(table), c.lastError());
        else
            out << QStringLiteral("%1 %2").arg(QString::fromLatin1(table), c.results()[0].rows[0].value(0).toString());
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

TEST(WalkRealServer, ScratchDatabaseChangedAndWalked)
{
    const QString dsn = qEnvironmentVariable("QORVEL_TEST_DSN");
    if (dsn.isEmpty())
        GTEST_SKIP() << "QORVEL_TEST_DSN is not set: the walk against a real SQL Server is skipped "
                        "(set it to an ODBC connection string of a login that may create a database and a login)";
    qvtest::usePrivateOdbcConfig();
    const QString db = QStringLiteral("QorvelWalk_%1").arg(QCoreApplication::applicationPid());
    const QString login = db + QStringLiteral("_Tanaka");
    qvtest::OdbcClient admin;
    ASSERT_TRUE(admin.connect(dsn)) << admin.lastError().toStdString();
    auto dropAll = [&] {
        admin.exec(QStringLiteral("use master"));
        admin.exec(QStringLiteral("if db_id(N'%1') is not null begin alter database [%1] set single_user with rollback immediate; drop database [%1] end").arg(db));
        admin.exec(QStringLiteral("if suser_id(N'%1') is not null drop login [%1]").arg(login));
    };
    QStringList failures;
    for (const QString& batch : SchemaBatches(db, login) + SeedBatches(db))
        if (!admin.exec(batch))
            failures << QStringLiteral("set-up: ") + admin.lastError() + QLatin1Char('\n') + batch;
    if (!failures.isEmpty()) {
        dropAll();
        FAIL() << failures.join(QLatin1Char('\n')).toStdString();
    }
    admin.exec(QStringLiteral("use master"));
    const QString rowsBefore = RowCounts(admin, db);

    // The program logs on with the connection string's login, password and server.
    QProcessEnvironment env = ChildEnvironment(QStringLiteral("changes"), 0, QString());
    env.insert(QStringLiteral("QORVEL_WALK_LOGON"), QStringLiteral("/U=%1/%2@%3").arg(Value(dsn, QStringLiteral("UID")), Value(dsn, QStringLiteral("PWD")), Value(dsn, QStringLiteral("SERVER"))));
    env.insert(QStringLiteral("QORVEL_WALK_DATABASE"), db);
    env.insert(QStringLiteral("QORVEL_WALK_LOGIN"), login);

    // One change in each definition window, then the catalog read back.
    const ChildRun changes = RunChild(QStringLiteral("walk"), env, 600);
    PrintSummary(QStringLiteral("real server changes"), changes);
    if (!changes.failures.isEmpty() || changes.exitCode != 0)
        failures << QStringLiteral("changes: ") + Describe(changes);
    for (const ChangeCase& c : ChangeCases()) {
        const QString query = QString(c.check).replace(QStringLiteral("{db}"), db).replace(QStringLiteral("{login}"), login);
        if (!admin.exec(query))
            failures << QStringLiteral("read-back of \"%1\" failed: %2\n%3").arg(c.what, admin.lastError(), query);
        else if (admin.results().isEmpty() || admin.results()[0].rows.isEmpty() || admin.results()[0].rows[0].value(0).toString() != QLatin1String("1"))
            failures << QStringLiteral("the change \"%1\" did not take: %2").arg(c.what, query);
    }
    const QString rowsAfter = RowCounts(admin, db);
    if (rowsAfter != rowsBefore)
        failures << QStringLiteral("rows before the changes:\n%1\nafter:\n%2").arg(rowsBefore, rowsAfter);

    // The object list and every object walked.
    for (const QString& part : {QStringLiteral("list"), QStringLiteral("objects--exit")}) {
        env.insert(QStringLiteral("QORVEL_WALK_PART"), part);
        const ChildRun run = RunChild(QStringLiteral("walk"), env, 600);
        PrintSummary(QStringLiteral("real server ") + part, run);
        if (!run.failures.isEmpty() || run.exitCode != 0)
            failures << part + QStringLiteral(": ") + Describe(run);
    }
    dropAll();
    EXPECT_TRUE(admin.exec(QStringLiteral("select 1 where db_id(N'%1') is null and suser_id(N'%2') is null").arg(db, login)) &&
                !admin.results().isEmpty() && admin.results()[0].rows.size() == 1)
        << "the scratch database or login is left: " << admin.lastError().toStdString();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The script the scratch database is made from runs on a server of its own: the demo's names
// are the scratch names, the login is renamed wherever it is named, and no file goes to the
// demo's D:\data folder.
TEST(WalkRealServer, ScratchScriptNamesTheScratchDatabaseAndLogin)
{
    const QStringList batches = SchemaBatches(QStringLiteral("QorvelWalk_7"), QStringLiteral("QorvelWalk_7_Tanaka"));
    ASSERT_GT(batches.size(), 10);
    const QString all = batches.join(QStringLiteral("\ngo\n"));
    EXPECT_FALSE(all.contains(QStringLiteral("SalesDemo"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("D:\\"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("create database QorvelWalk_7")));
    EXPECT_TRUE(all.contains(QStringLiteral("create login [QorvelWalk_7_Tanaka] with password")));
    EXPECT_TRUE(all.contains(QStringLiteral("create user Tanaka for login [QorvelWalk_7_Tanaka]")));
    EXPECT_TRUE(all.contains(QStringLiteral("alter role SalesReaders add member Tanaka")));
    EXPECT_TRUE(all.contains(QStringLiteral("serverproperty('InstanceDefaultDataPath')")));
    EXPECT_TRUE(all.contains(QStringLiteral("to filegroup FG_Archive")));
}
