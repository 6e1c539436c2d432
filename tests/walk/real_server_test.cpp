// The same walk against a real SQL Server: QORVEL_TEST_DSN is an ODBC connection string
// ("DRIVER=…;SERVER=host,port;UID=…;PWD=…") of a login that may create a database. The test
// creates a scratch database from the demo schema (tests/fixtures/demo/schema.sql), walks the
// object list and every object of it, and drops the database at the end. Without the variable
// the test is skipped.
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

// The demo schema's batches for the database named db.
QStringList SchemaBatches(const QString& db)
{
    QFile f(qvtest::fixturesDir() + QStringLiteral("/demo/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QRegularExpression(QStringLiteral("\\bSalesDemo\\b")), db);
    QStringList batches;
    for (const QString& b : text.split(QRegularExpression(QStringLiteral("^go\\s*$"), QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption)))
        if (!b.trimmed().isEmpty())
            batches << b;
    return batches;
}

} // namespace

TEST(WalkRealServer, ScratchDatabaseWalked)
{
    const QString dsn = qEnvironmentVariable("QORVEL_TEST_DSN");
    if (dsn.isEmpty())
        GTEST_SKIP() << "QORVEL_TEST_DSN is not set: the walk against a real SQL Server is skipped "
                        "(set it to an ODBC connection string of a login that may create a database)";
    qvtest::usePrivateOdbcConfig();
    const QString db = QStringLiteral("QorvelWalk_%1").arg(QCoreApplication::applicationPid());
    qvtest::OdbcClient admin;
    ASSERT_TRUE(admin.connect(dsn)) << admin.lastError().toStdString();
    for (const QString& batch : SchemaBatches(db))
        ASSERT_TRUE(admin.exec(batch)) << batch.toStdString() << "\n" << admin.lastError().toStdString();

    // The program logs on with the connection string's login, password and server.
    QProcessEnvironment env = ChildEnvironment(QStringLiteral("list"), 0, QString());
    env.insert(QStringLiteral("QORVEL_WALK_LOGON"), QStringLiteral("/U=%1/%2@%3").arg(Value(dsn, QStringLiteral("UID")), Value(dsn, QStringLiteral("PWD")), Value(dsn, QStringLiteral("SERVER"))));
    env.insert(QStringLiteral("QORVEL_WALK_DATABASE"), db);
    QStringList failures;
    for (const QString& part : {QStringLiteral("list"), QStringLiteral("objects--exit")}) {
        env.insert(QStringLiteral("QORVEL_WALK_PART"), part);
        const ChildRun run = RunChild(QStringLiteral("walk"), env, 600);
        PrintSummary(QStringLiteral("real server ") + part, run);
        if (!run.failures.isEmpty() || run.exitCode != 0)
            failures << part + QStringLiteral(": ") + Describe(run);
    }
    admin.exec(QStringLiteral("use master"));
    EXPECT_TRUE(admin.exec(QStringLiteral("alter database [%1] set single_user with rollback immediate; drop database [%1]").arg(db)))
        << admin.lastError().toStdString();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}
