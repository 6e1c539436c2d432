// The ODBC driver against SQLite's real ODBC driver, on a database file made by the test.
#include "platform/db/connection.h"
#include "platform/db/link_security.h"
#include "platform/db/odbc_driver.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "support/test_env.h"

#include <sql.h>
#include <sqlext.h>
#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>
#include <tuple>
#include "support/qt_print.h"

using namespace qv::db;

// The statement attributes the block fetch sets, refused on demand: this executable's definition
// is found before the driver manager's, and passes every other call through to it.
namespace {
SQLINTEGER g_refusedStmtAttr = 0;
}
extern "C" SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT st, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length)
{
    using Real = SQLRETURN(SQL_API*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SQLSetStmtAttr"));
    if (attr == g_refusedStmtAttr)
        return SQL_ERROR;
    return real(st, attr, value, length);
}

namespace {

QString sqliteDriverPath()
{
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"})
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return QString();
}

struct Sqlite : ::testing::Test {
    Connection conn;
    Query q;
    QString file;
    void SetUp() override
    {
        const QString driver = sqliteDriverPath();
        if (driver.isEmpty())
            GTEST_SKIP() << "libsqliteodbc is not installed";
        file = qvtest::testHome() + QStringLiteral("/odbc_%1.db").arg(reinterpret_cast<quintptr>(this));
        QFile::remove(file);
        conn.Params().setValue("ConnectionString", "Driver=" + driver + ";Database=" + file);
        conn.Open();
        q.SetConnection(&conn);
        exec("create table t (id int primary key, big bigint, name nvarchar(50), amount decimal(12,2), ts datetime, "
             "note nvarchar(20))");
        for (int i = 1; i <= 7; ++i) {
            q.SQL().SetText("insert into t values (:id, :big, :name, :amount, :ts, :note)");
            q.ParamByName("id").SetAsInteger(i);
            q.ParamByName("big").SetAsInteger(qint64(1) << (30 + i));
            q.ParamByName("name").SetAsWideString(QStringLiteral("名前%1 ｶﾅ 𠀋").arg(i));
            q.ParamByName("amount").SetValue(QStringLiteral("%1.25").arg(i * 100));
            q.ParamByName("ts").SetAsDateTime(QDateTime(QDate(2024, 1, i), QTime(10, 20, 30, 450)));
            if (i % 2)
                q.ParamByName("note").Clear();
            else
                q.ParamByName("note").SetAsWideString("n");
            q.ExecSQL();
            ASSERT_EQ(q.RowsAffected(), 1);
        }
    }
    void TearDown() override
    {
        q.Close();
        conn.Close();
        if (!file.isEmpty())
            QFile::remove(file);
    }
    void exec(const QString& sql)
    {
        q.SQL().SetText(sql);
        q.ExecSQL();
    }
};

} // namespace

TEST_F(Sqlite, TypedColumnsNullsAndJapaneseTextRoundTrip)
{
    q.SQL().SetText("select * from t order by id");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 7);
    EXPECT_EQ(q.FieldByName("id")->DataType(), FieldType::Integer);
    EXPECT_EQ(q.FieldByName("big")->DataType(), FieldType::Largeint);
    EXPECT_EQ(q.FieldByName("name")->DataType(), FieldType::WideString);
    // SQLite's driver gives decimals as text without their scale: they stay exact text.
    EXPECT_TRUE(isNumericType(q.FieldByName("amount")->DataType()));
    EXPECT_EQ(q.FieldByName("ts")->DataType(), FieldType::TimeStamp);
    q.SetRecNo(2);
    EXPECT_EQ(q.FieldByName("id")->AsInteger(), 2);
    EXPECT_EQ(q.FieldByName("big")->AsLargeInt(), qint64(1) << 32);
    EXPECT_EQ(q.FieldByName("name")->AsString(), QStringLiteral("名前2 ｶﾅ 𠀋"));
    EXPECT_EQ(q.FieldByName("amount")->AsString(), "200.25");
    EXPECT_EQ(q.FieldByName("ts")->AsDateTime(), QDateTime(QDate(2024, 1, 2), QTime(10, 20, 30, 450)));
    EXPECT_EQ(q.FieldByName("note")->AsString(), "n");
    q.Next();
    EXPECT_TRUE(q.FieldByName("note")->IsNull());
    EXPECT_FALSE(q.FieldByName("name")->IsNull());
}

TEST_F(Sqlite, ABlockFetchTheDriverCannotSetUpIsAnErrorNotAnEmptyResult)
{
    // Each attribute refused in turn: without the rows-fetched count every block would read as
    // empty, a result without rows and no error.
    for (const SQLINTEGER attr : {SQL_ATTR_ROW_BIND_TYPE, SQL_ATTR_ROWS_FETCHED_PTR, SQL_ATTR_ROW_STATUS_PTR}) {
        SCOPED_TRACE(attr);
        g_refusedStmtAttr = attr;
        q.SQL().SetText("select id, big from t order by id");
        EXPECT_THROW(q.Open(), qv::EDatabaseError);
        g_refusedStmtAttr = 0;
        q.Close();
    }
    q.SQL().SetText("select id, big from t order by id");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 7);
}

TEST_F(Sqlite, BlockFetchAcrossBlockBordersAndLongValues)
{
    auto* odbc = dynamic_cast<OdbcConnection*>(conn.Driver());
    ASSERT_NE(odbc, nullptr);
    odbc->setFetchBlockRows(3);
    // Fixed-width columns are bound and fetched three rows at a time.
    q.SQL().SetText("select id, big, ts, amount * 2 as twice from t order by id");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 7);
    for (int i = 1; i <= 7; ++i, q.Next()) {
        EXPECT_EQ(q.FieldByName("id")->AsInteger(), i);
        EXPECT_EQ(q.FieldByName("big")->AsLargeInt(), qint64(1) << (30 + i));
        EXPECT_EQ(q.FieldByName("ts")->AsDateTime(), QDateTime(QDate(2024, 1, i), QTime(10, 20, 30, 450)));
    }
    // SQLite does not hold a value to its declared size: the layer reads it again in full.
    exec("update t set note = '" + QString(300, QChar(u'長')) + "' where id = 5");
    q.SQL().SetText("select id, note from t order by id");
    q.Open();
    QList<int> ids;
    for (q.First(); !q.Eof(); q.Next())
        ids << q.Fields().at(0)->AsInteger();
    EXPECT_EQ(ids, QList<int>({1, 2, 3, 4, 5, 6, 7}));
    q.SetRecNo(5);
    EXPECT_EQ(q.FieldByName("note")->AsString(), QString(300, QChar(u'長')));
    q.Next();
    EXPECT_EQ(q.FieldByName("note")->AsString(), "n");
}

TEST_F(Sqlite, LongDataBesideBoundColumnsNullsAndValuesBeyondTheirSize)
{
    auto* odbc = dynamic_cast<OdbcConnection*>(conn.Driver());
    ASSERT_NE(odbc, nullptr);
    odbc->setFetchBlockRows(3);
    // A long-data column between bound ones, short columns whose values pass their declared
    // size, NULLs in every column, and a row count that is no multiple of the block size.
    exec("create table u (id int, body text, code nvarchar(4), n int, raw varbinary(2))");
    struct Row {
        QString body, code;
        QVariant n;
        QByteArray raw;
    };
    std::vector<Row> rows;
    for (int i = 1; i <= 11; ++i) {
        Row r;
        r.body = i % 4 == 0 ? QString()
                 : i % 4 == 1 ? QStringLiteral("短%1").arg(i)
                              : QString(i * 1500, QChar(u'文')) + QString::number(i);
        r.code = i % 3 == 0 ? QString() : QStringLiteral("c%1").arg(QString(i * 3, QChar(u'ｶ')));
        r.n = i % 5 == 0 ? QVariant() : QVariant(i * 11);
        r.raw = i % 2 ? QByteArray(i * 4, char(i)) : QByteArray();
        q.SQL().SetText("insert into u values (:id, :body, :code, :n, :raw)");
        q.ParamByName("id").SetAsInteger(i);
        r.body.isNull() ? q.ParamByName("body").Clear() : q.ParamByName("body").SetAsWideString(r.body);
        r.code.isNull() ? q.ParamByName("code").Clear() : q.ParamByName("code").SetAsWideString(r.code);
        r.n.isValid() ? q.ParamByName("n").SetAsInteger(r.n.toInt()) : q.ParamByName("n").Clear();
        r.raw.isNull() ? q.ParamByName("raw").Clear() : q.ParamByName("raw").SetValue(r.raw);
        q.ExecSQL();
        rows.push_back(r);
    }
    for (const char* sql : {"select id, body, code, n, raw from u order by id", "select code, n, raw, id from u order by id"}) {
        SCOPED_TRACE(sql);
        q.SQL().SetText(QString::fromLatin1(sql));
        q.Open();
        ASSERT_EQ(q.RecordCount(), 11);
        const bool withBody = q.FindField("body") != nullptr;
        int i = 1;
        for (q.First(); !q.Eof(); q.Next(), ++i) {
            const Row& r = rows[static_cast<size_t>(i - 1)];
            EXPECT_EQ(q.FieldByName("id")->AsInteger(), i);
            if (withBody) {
                EXPECT_EQ(q.FieldByName("body")->IsNull(), r.body.isNull()) << i;
                EXPECT_EQ(q.FieldByName("body")->AsString(), r.body) << i;
            }
            EXPECT_EQ(q.FieldByName("code")->IsNull(), r.code.isNull()) << i;
            EXPECT_EQ(q.FieldByName("code")->AsString(), r.code) << i;
            EXPECT_EQ(q.FieldByName("n")->IsNull(), !r.n.isValid()) << i;
            if (r.n.isValid()) {
                EXPECT_EQ(q.FieldByName("n")->AsInteger(), r.n.toInt()) << i;
            }
            EXPECT_EQ(q.FieldByName("raw")->IsNull(), r.raw.isNull()) << i;
            EXPECT_EQ(q.FieldByName("raw")->AsBytes(), r.raw) << i;
        }
        EXPECT_EQ(i, 12);
    }
}

TEST_F(Sqlite, ErrorsCarryTheDriversMessage)
{
    q.SQL().SetText("select * from no_such_table");
    try {
        q.Open();
        FAIL();
    } catch (const qv::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("no such table")) << e.message().toStdString();
        EXPECT_FALSE(e.sqlState().isEmpty());
    }
    // The session goes on.
    q.SQL().SetText("select count(*) from t");
    q.Open();
    EXPECT_EQ(q.Fields().at(0)->AsInteger(), 7);
}

TEST_F(Sqlite, ExecSqlRowCountsAndSeveralStatements)
{
    exec("update t set note = 'x' where id <= 3");
    EXPECT_EQ(q.RowsAffected(), 3);
    exec("delete from t where id = 99");
    EXPECT_EQ(q.RowsAffected(), 0);
    // SQLite's driver takes one statement per call: the refusal comes back with its own text
    // and nothing of the text runs.
    try {
        exec("insert into t (id) values (10); insert into t (id) values (11)");
    } catch (const qv::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("only one SQL statement")) << e.message().toStdString();
    }
    q.SQL().SetText("select count(*) from t where id >= 10");
    q.Open();
    const int added = q.Fields().at(0)->AsInteger();
    EXPECT_TRUE(added == 0 || added == 2) << added;
}

// A one-row answer read through the driver takes from the allocator what its row holds, not a
// block of megabytes a column: the read after every batch and every small catalog read are such.
TEST_F(Sqlite, AOneRowAnswerAllocatesForItsRowOnly)
{
    q.SQL().SetText("select count(*), max(id), max(name) from t");
    const ResultTable::Allocations before = ResultTable::allocationsSoFar();
    q.Open();
    const ResultTable::Allocations after = ResultTable::allocationsSoFar();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields().at(0)->AsInteger(), 7);
    EXPECT_LE(after.blocks - before.blocks, 4);
    EXPECT_LE(after.bytes - before.bytes, 1024);
}

// The block fetch binds buffers for a few rows first and for twice as many each next block: a
// one-row answer binds no more than the first block, a long one about what it holds, every row
// read in order across the growing blocks.
TEST_F(Sqlite, BlockFetchBindsInProportionToTheAnswer)
{
    const qint64 before = OdbcConnection::boundRowsSoFar();
    q.SQL().SetText("select id, big from t where id = 3");
    q.Open();
    const qint64 oneRow = OdbcConnection::boundRowsSoFar() - before;
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields().at(1)->AsLargeInt(), qint64(1) << 33);
    EXPECT_GT(oneRow, 0); // read by blocks, not row by row
    EXPECT_LE(oneRow, kFirstFetchBlockRows);
    q.Close();

    exec("create table nums (a int, b bigint)");
    exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) insert into nums select i, i * 3 from n");
    const qint64 beforeLong = OdbcConnection::boundRowsSoFar();
    q.SQL().SetText("select a, b from nums order by a");
    q.Open();
    const qint64 longAnswer = OdbcConnection::boundRowsSoFar() - beforeLong;
    ASSERT_EQ(q.RecordCount(), 1000);
    for (int i = 1; i <= 1000; ++i) {
        q.SetRecNo(i);
        ASSERT_EQ(q.Fields().at(0)->AsInteger(), i);
        ASSERT_EQ(q.Fields().at(1)->AsLargeInt(), qint64(i) * 3);
    }
    EXPECT_GE(longAnswer, 1000);
    EXPECT_LE(longAnswer, 2 * 1000 + kFirstFetchBlockRows);
}

// The session's question for its transaction state reads one row of integers straight from the
// driver: no column is described, no result table or bind buffer is made, whatever the answer's
// shape; a failure is the driver's message, and the kept statement handle serves again after it.
TEST_F(Sqlite, AQuestionOfIntegersIsReadWithoutDescribingColumnsOrATable)
{
    auto* odbc = dynamic_cast<OdbcConnection*>(conn.Driver());
    ASSERT_TRUE(odbc);
    exec("create table empty (a int)");
    struct Case {
        const char* sql;
        int columns;
        std::vector<qint64> row;
    } const cases[] = {
        {"select 3, 2", 2, {3, 2}},
        {"select id, big from t where id = 3", 2, {3, qint64(1) << 33}},
        {"select id, big from t order by id", 2, {1, qint64(1) << 31}}, // the first row of seven
        {"select null, 7", 2, {0, 7}},
        {"select 9, 8, 7", 2, {9, 8}},
        {"select 5", 2, {}},                 // too few columns: nothing
        {"select a, a from empty", 2, {}},   // no row: nothing
        {"select 4", 1, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        StatementRequest r;
        r.sql = QString::fromLatin1(c.sql);
        r.direct = true;
        r.noScan = true;
        const qint64 described = OdbcConnection::describedColumnsSoFar();
        const qint64 bound = OdbcConnection::boundRowsSoFar();
        const ResultTable::Allocations tables = ResultTable::allocationsSoFar();
        EXPECT_EQ(odbc->askIntegers(r, c.columns), c.row);
        EXPECT_EQ(OdbcConnection::describedColumnsSoFar() - described, 0);
        EXPECT_EQ(OdbcConnection::boundRowsSoFar() - bound, 0);
        EXPECT_EQ(ResultTable::allocationsSoFar().blocks - tables.blocks, 0);
        // The same question as a statement describes its columns: the count counts.
        const qint64 before = OdbcConnection::describedColumnsSoFar();
        odbc->execute(r);
        EXPECT_GT(OdbcConnection::describedColumnsSoFar() - before, 0);
    }
    StatementRequest wrong;
    wrong.sql = QStringLiteral("select a, b from nowhere");
    wrong.direct = true;
    try {
        odbc->askIntegers(wrong, 2);
        ADD_FAILURE() << "no error";
    } catch (const qv::EConnectionLost& e) {
        ADD_FAILURE() << "a refused question is no lost link: " << e.message().toStdString();
    } catch (const qv::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("nowhere")) << e.message().toStdString();
    }
    StatementRequest again;
    again.sql = QStringLiteral("select count(*), max(id) from t");
    EXPECT_EQ(odbc->askIntegers(again, 2), (std::vector<qint64>{7, 7}));
    // No cursor is left open on the link: the session goes on.
    exec("delete from t where id = 7");
    EXPECT_EQ(odbc->askIntegers(again, 2), (std::vector<qint64>{6, 6}));
}

TEST_F(Sqlite, TransactionsRollBack)
{
    conn.StartTransaction();
    exec("delete from t");
    conn.Rollback();
    q.SQL().SetText("select count(*) from t");
    q.Open();
    EXPECT_EQ(q.Fields().at(0)->AsInteger(), 7);
    conn.StartTransaction();
    exec("delete from t where id = 1");
    conn.Commit();
    q.SQL().SetText("select count(*) from t");
    q.Open();
    EXPECT_EQ(q.Fields().at(0)->AsInteger(), 6);
    EXPECT_TRUE(conn.GetInfoReport().first().startsWith("Driver name = "));
}

TEST_F(Sqlite, EditedRecordsAreWrittenBack)
{
    q.SQL().SetText("select id, name, amount, note from t where id <= 3 order by id");
    q.Open();
    if (!q.Updatable())
        GTEST_SKIP() << "this SQLite ODBC driver does not report base tables";
    q.SetRecNo(2);
    q.Edit();
    q.FieldByName("name")->SetAsString(QStringLiteral("変更"));
    q.Post();
    q.Last();
    q.Delete();
    q.Append();
    q.FieldByName("id")->SetAsInteger(20);
    q.FieldByName("amount")->SetAsString("1.5");
    q.Post();
    Query check;
    check.SetConnection(&conn);
    check.SQL().SetText("select id, name, amount from t where id in (2, 3, 20) order by id");
    check.Open();
    ASSERT_EQ(check.RecordCount(), 2);
    EXPECT_EQ(check.FieldByName("name")->AsString(), QStringLiteral("変更"));
    check.Next();
    EXPECT_EQ(check.FieldByName("id")->AsInteger(), 20);
    EXPECT_EQ(check.FieldByName("amount")->AsString(), "1.5");

    // Another writer removed the row: the write hits nothing and fails.
    q.First();
    exec("delete from t where id = 1");
    q.SQL().SetText("select id, name from t order by id");
    q.Open();
    Query other;
    other.SetConnection(&conn);
    other.SQL().SetText("delete from t where id = 2");
    other.ExecSQL();
    q.Edit();
    q.FieldByName("name")->SetAsString("zzz");
    EXPECT_THROW(q.Post(), qv::EDatabaseError);
    q.Cancel();
    EXPECT_EQ(q.FieldByName("name")->AsString(), QStringLiteral("変更"));
}

TEST(ConnectionString, SqlServerCasesAreBuiltAndBraced)
{
    struct Case {
        QString driver, server, db, user, password, osAuth, app;
        QString expect;
    };
    const QString tds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    // A server off this machine is named by its section of the program's freetds.conf.
    const LinkSecurity checked{false, true, true, {}};
    auto section = [&](const QString& server) { return TdsSectionFor(ParseServerAddress(server), checked).name; };
    const Case cases[] = {
        {tds, "127.0.0.1", "master", "sa", "pw", "No", "qorvel",
         "Driver=" + tds + ";Server=127.0.0.1;Port=1433;Database=master;UID=sa;PWD=pw;APP=qorvel;TDS_Version=7.4;ClientCharset=UTF-8;Encryption=request"},
        {tds, "localhost,1444", "", "sa", "a;b}c", "No", "",
         "Driver=" + tds + ";Server=localhost;Port=1444;UID=sa;PWD={a;b}c};TDS_Version=7.4;ClientCharset=UTF-8;Encryption=request"},
        {tds, "host\\SQL2019", "my db", "", "", "Yes", "",
         "Driver=" + tds + ";Servername=" + section("host\\SQL2019") + ";Database=my db;Trusted_Connection=Yes;TDS_Version=7.4;ClientCharset=UTF-8"},
        {"FreeTDS", "x.database.windows.net", "db", "u@x.database.windows.net", " pw ", "No", "",
         "Driver=FreeTDS;Servername=" + section("x.database.windows.net") + ";Database=db;UID=u@x.database.windows.net;PWD={ pw };"
         "TDS_Version=7.4;ClientCharset=UTF-8"},
        {"ODBC Driver 18 for SQL Server", "x.database.windows.net,1433", "db", "u", "p=q", "No", "a{b",
         "Driver=ODBC Driver 18 for SQL Server;Server=x.database.windows.net,1433;Database=db;UID=u;PWD={p=q};APP={a{b};Encrypt=yes"},
    };
    for (const auto& c : cases) {
        ParamList p;
        p.setValue("SERVER", c.server);
        p.setValue("database", c.db);
        p.setValue("User_Name", c.user);
        p.setValue("Password", c.password);
        p.setValue("OSAuthent", c.osAuth);
        p.setValue("ApplicationName", c.app);
        EXPECT_EQ(buildSqlServerConnectionString(p, c.driver), c.expect);
    }
    // FreeTDS cannot read a value holding "};" from the string: the log-on passes it apart.
    for (const auto& [password, driver, apart] : {std::tuple{QStringLiteral("a};b"), tds, true},
                                                  std::tuple{QStringLiteral("a}b;c"), tds, false},
                                                  std::tuple{QStringLiteral("a};b"), QStringLiteral("ODBC Driver 18 for SQL Server"), false}}) {
        ParamList p;
        p.setValue("Server", "127.0.0.1");
        p.setValue("User_Name", "sa");
        p.setValue("Password", password);
        EXPECT_EQ(needsSeparateLogonArguments(p, driver), apart) << password.toStdString() << " " << driver.toStdString();
    }
    ParamList p;
    p.setValue("Server", "h");
    p.setValue("TDS_Version", "auto");
    EXPECT_TRUE(buildSqlServerConnectionString(p, tds).contains(";TDS_Version=auto;"));
    EXPECT_TRUE(isAzureServerName("tcp:abc.database.windows.net,1433"));
    EXPECT_FALSE(isAzureServerName("database.windows.net.example.com"));
}

// FreeTDS has no default port: a server typed without one goes to 1433 as SQL Server's own driver
// does, a port typed after "," or given as its own parameter wins, and a named instance is left to
// FreeTDS's browser-service look-up (which it makes only when no port is set).
TEST(ConnectionString, FreeTdsServerFormsAndTheirPort)
{
    struct Case {
        QString server, portParam;
        QString expect; // loopback: the Server and Port keywords; else the lines of its conf section
    };
    const Case cases[] = {
        {"127.0.0.1", "", "Server=127.0.0.1;Port=1433;"},
        {"localhost,14330", "", "Server=localhost;Port=14330;"},
        {"host", "", "host = host\n\tport = 1433\n"},
        {" host ", "", "host = host\n\tport = 1433\n"},
        {"tcp:host", "", "host = host\n\tport = 1433\n"},
        {"host,", "", "host = host\n\tport = 1433\n"},
        {"host,14330", "", "host = host\n\tport = 14330\n"},
        {"tcp:host, 1444", "", "host = host\n\tport = 1444\n"},
        {"host", "1500", "host = host\n\tport = 1500\n"},
        {"host\\SQL2019", "", "host = host\n\tinstance = SQL2019\n"},
        {"host\\SQL2019,1501", "", "host = host\n\tport = 1501\n"},
        {"x.database.windows.net", "", "host = x.database.windows.net\n\tport = 1433\n"},
    };
    for (const auto& c : cases) {
        ParamList p;
        p.setValue("Server", c.server);
        if (!c.portParam.isEmpty())
            p.setValue("Port", c.portParam);
        const QString built = buildSqlServerConnectionString(p, QStringLiteral("FreeTDS"));
        if (c.expect.startsWith("Server=")) {
            EXPECT_TRUE(built.startsWith("Driver=FreeTDS;" + c.expect)) << qPrintable(c.server) << " -> " << qPrintable(built);
            continue;
        }
        // A server off this machine is reached through its section of the program's freetds.conf.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Servername=([^;]+);")).match(built);
        ASSERT_TRUE(m.hasMatch()) << qPrintable(built);
        QFile conf(TdsConfigPath());
        ASSERT_TRUE(conf.open(QIODevice::ReadOnly)) << qPrintable(TdsConfigPath());
        const QString text = QString::fromUtf8(conf.readAll());
        const qsizetype at = text.indexOf(QLatin1Char('[') + m.captured(1) + QStringLiteral("]\n\t"));
        ASSERT_GE(at, 0) << qPrintable(text);
        EXPECT_TRUE(text.mid(at).section(QLatin1Char(']'), 1).startsWith("\n\t" + c.expect)) << qPrintable(c.server) << " -> " << qPrintable(text.mid(at));
        EXPECT_FALSE(built.contains(QStringLiteral("Port="))) << qPrintable(built);
    }
    // Another driver takes the port in the server text and is given no Port keyword.
    ParamList p;
    p.setValue("Server", "host");
    EXPECT_FALSE(buildSqlServerConnectionString(p, QStringLiteral("ODBC Driver 18 for SQL Server")).contains("Port="));
    p.setValue("Port", "1500");
    EXPECT_TRUE(buildSqlServerConnectionString(p, QStringLiteral("ODBC Driver 18 for SQL Server")).contains(";Server=host,1500;"));
}

TEST(ConnectionString, DriverOverrideFromTheEnvironment)
{
    qputenv("QORVEL_ODBC_DRIVER", "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(sqlServerDriver(), "ODBC Driver 18 for SQL Server");
    qunsetenv("QORVEL_ODBC_DRIVER");
    EXPECT_FALSE(sqlServerDriver().isEmpty());
}

TEST(OdbcConnection, RefusedLogOnIsAnOrdinaryError)
{
    Connection c;
    c.Params().setValue("ConnectionString", "Driver=/nonexistent/driver.so;Database=x");
    EXPECT_THROW(c.Open(), qv::EDatabaseError);
    EXPECT_FALSE(c.Connected());
}

TEST_F(Sqlite, TimeTextsAreReadExactlyAndAWrongOneIsNamed)
{
    exec("create table v (tm time)");
    exec("insert into v values ('10:20:30.5')");
    exec("insert into v values ('00:00:00')");
    q.SQL().SetText("select tm from v order by rowid");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("tm")->DataType(), FieldType::Time);
    EXPECT_EQ(q.FieldByName("tm")->AsDateTime().time(), QTime(10, 20, 30, 500));
    q.Next();
    EXPECT_EQ(q.FieldByName("tm")->AsDateTime().time(), QTime(0, 0));
    q.Close();

    exec("insert into v values ('25:61')");
    q.SQL().SetText("select tm from v");
    try {
        q.Open();
        ADD_FAILURE() << "a time text that is no time was read";
    } catch (const qv::EDatabaseError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("'25:61'")) << e.what();
    }
}

// A read the program makes twice (the check before COMMIT reads the same catalog rows before and
// after a re-create) is prepared once and run again as prepared: the second run prepares nothing
// and reads the rows as they are then. Another text, or a run that failed, prepares anew; a query
// that does not keep its statement prepares nothing for a text without bound values.
TEST_F(Sqlite, AKeptStatementIsPreparedOnceAndRunAgainWithTheRowsAsTheyAreThen)
{
    Query read;
    read.SetConnection(&conn);
    read.SetParamCreate(false);
    read.SetKeepPrepared(true);
    const auto run = [&read](const QString& sql) {
        read.Close();
        read.SQL().SetText(sql);
        read.Open();
        QStringList rows;
        for (read.First(); !read.Eof(); read.Next())
            rows << read.Fields().at(0)->AsString();
        read.Close();
        return rows.join(u',');
    };
    const QString ids = QStringLiteral("select id from t where id > 5 order by id");
    struct Step {
        const char* what;
        std::function<void()> before;
        QString sql;
        QString rows;
        int prepared;
    } const steps[] = {
        {"the first run prepares", [] {}, ids, QStringLiteral("6,7"), 1},
        {"the same text again prepares nothing and reads the rows as they are now",
         [&] { exec("insert into t (id) values (8)"); }, ids, QStringLiteral("6,7,8"), 0},
        {"and once more", [&] { exec("delete from t where id = 6"); }, ids, QStringLiteral("7,8"), 0},
        {"another text is prepared", [] {}, QStringLiteral("select id from t where id = 7"), QStringLiteral("7"), 1},
        {"the first text again is prepared again (one statement is kept)", [] {}, ids, QStringLiteral("7,8"), 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.before();
        const qint64 prepared = OdbcConnection::preparedSoFar();
        EXPECT_EQ(run(s.sql), s.rows);
        EXPECT_EQ(OdbcConnection::preparedSoFar() - prepared, s.prepared);
    }
    // A kept statement whose run fails is not kept: the next run prepares again, and reads.
    exec("create table gone (a int)");
    exec("insert into gone values (4)");
    const QString fromGone = QStringLiteral("select a from gone");
    EXPECT_EQ(run(fromGone), QStringLiteral("4"));
    exec("drop table gone");
    EXPECT_THROW(run(fromGone), qv::EDatabaseError);
    exec("create table gone (a int)");
    exec("insert into gone values (5)");
    const qint64 prepared = OdbcConnection::preparedSoFar();
    EXPECT_EQ(run(fromGone), QStringLiteral("5"));
    EXPECT_EQ(OdbcConnection::preparedSoFar() - prepared, 1);
    // Without the setting a text without bound values runs directly, prepared never.
    const qint64 direct = OdbcConnection::preparedSoFar();
    q.SQL().SetText(ids);
    q.Open();
    q.Close();
    q.Open();
    q.Close();
    EXPECT_EQ(OdbcConnection::preparedSoFar() - direct, 0);
}
