#include "connection/object_session.h"

#include "services/options.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"
#include "support/held_session.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {
const QString Ver = QStringLiteral("select SERVERPROPERTY('productversion')");

struct ObjectSession : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    TObjectSession s;

    void Answer(const QString& sql, const QVariantList& row)
    {
        session->fixture().exact(sql).returns({column("", "nvarchar(128)")}, {row});
    }
    void Answer(const QString& sql, const std::vector<QVariantList>& rows, int columns = 1)
    {
        std::vector<ColumnDesc> cols;
        for (int i = 0; i < columns; ++i)
            cols.push_back(column(QStringLiteral("c%1").arg(i), "nvarchar(128)"));
        session->fixture().exact(sql).returns(cols, rows);
    }
    // A server that answers every fact statement.
    void Server(const QString& version, const QString& edition)
    {
        Answer(Ver, QVariantList{version});
        Answer(catalog::facts::Edition, QVariantList{edition});
        Answer(catalog::facts::LoginName, QVariantList{"sa"});
        Answer(catalog::facts::CurrentDatabase, QVariantList{"Sales"});
        Answer(catalog::facts::LoginDefaultDatabase("sa"), QVariantList{"Sales"});
        Answer(catalog::facts::UserName, QVariantList{"dbo"});
        Answer(catalog::facts::DefaultSchema, QVariantList{"dbo"});
        Answer(catalog::facts::Spid, QVariantList{"61"});
    }
    void Connect(const QString& sid = "Sales", int versionOverride = 0, const QString& server = "srv")
    {
        s.Connect(sid, "sa", "pw", server, versionOverride, session);
    }
};
} // namespace

TEST_F(ObjectSession, ConnectionFacts)
{
    Server("16.0.4135.4", "Enterprise Edition");
    Connect();
    EXPECT_EQ(s.DBVer, 16);
    EXPECT_FALSE(s.IsAzure);
    EXPECT_EQ(s.g_DataBase, "Sales");
    EXPECT_EQ(s.g_Schema, "dbo");
    EXPECT_EQ(s.MYSID, 61);
    EXPECT_EQ(s.ConnectionText(), "sa @ srv.Sales");
    EXPECT_EQ(session->openParams().value("OSAuthent"), "No");
    EXPECT_EQ(session->openParams().value("Database"), "Sales");
}

TEST_F(ObjectSession, AzureEditionAndServerName)
{
    Server("12.0.2000.8", "SQL Azure");
    Connect("", 0, "x.database.windows.net");
    EXPECT_TRUE(s.IsAzure);
    EXPECT_EQ(session->openParams().value("User_Name"), "sa@x.database.windows.net");
    EXPECT_EQ(s.g_DataBase, "master"); // no database given on Azure
    EXPECT_EQ(s.dmSQLServer->Login(), "sa@x.database.windows.net");
    EXPECT_EQ(s.g_UserID, "sa");
}

TEST_F(ObjectSession, VersionOverrideSendsNoVersionQuery)
{
    Server("16.0.4135.4", "SQL Azure");
    Connect("Sales", 9);
    EXPECT_EQ(s.DBVer, 9);
    EXPECT_FALSE(s.IsAzure);
    EXPECT_FALSE(session->statements().contains(Ver));
    EXPECT_FALSE(session->statements().contains(catalog::facts::Edition));
}

TEST_F(ObjectSession, FailedOpenRaises)
{
    session->failOpen("Login failed for user 'sa'.");
    EXPECT_THROW(Connect(), qv::Exception);
}

TEST_F(ObjectSession, ExecuteSqlBatchesAndErrors)
{
    Server("16.0.1", "Developer");
    Connect();
    session->clearRecord();
    session->fixture().exact("select 1").affects(0);
    session->fixture().exact("select 2").affects(0);
    s.ExecuteSQL(QStringList{"select 1", "  GO  ", "", "go", "select 2"}, false);
    ASSERT_EQ(session->recorded().size(), 2u);
    // The batches are "select 1\r\n" and "select 2\r\n"; the query drops the final line end.
    EXPECT_EQ(session->recorded()[0].sql, "select 1");
    EXPECT_EQ(session->recorded()[1].sql, "select 2");

    session->clearRecord();
    session->fixture().exact("bad").fails("boom");
    EXPECT_THROW(s.ExecuteSQL(QStringList{"bad", "go", "select 2"}, false), EDatabaseError);
    EXPECT_EQ(session->recorded().size(), 1u);
    EXPECT_FALSE(s.qryExec->Active());
    session->clearRecord();
    EXPECT_NO_THROW(s.ExecuteSQL(QStringList{"bad", "go", "select 2"}, true));
    EXPECT_EQ(session->recorded().size(), 2u);
    // ":" reaches the server as written.
    session->fixture().exact("select ':x'").affects(0);
    EXPECT_NO_THROW(s.ExecuteSQL("select ':x'"));
}

// Batches run whatever the one before did, but not past Esc or a lost link: those stop the run
// and reach the user.
TEST_F(ObjectSession, BatchesIgnoringErrorsStopAtACancelOrALostLink)
{
    Server("16.0.1", "Developer");
    Connect();
    session->fixture().exact("select 2").affects(0);
    struct Case {
        const char* batch;
        const char* message;
        const char* state;
    };
    const Case cases[] = {
        {"waitfor delay '00:01:00'", "[FreeTDS][SQL Server]Operation canceled", "HY008"},
        {"select 3", "[FreeTDS][SQL Server]Read from the server failed", "08S01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        session->fixture().exact(QString::fromUtf8(c.batch)).fails(QString::fromUtf8(c.message), QString::fromUtf8(c.state), 0);
        session->clearRecord();
        try {
            s.ExecuteSQL(QStringList{QString::fromUtf8(c.batch), "go", "select 2"}, true);
            ADD_FAILURE() << "the run went on past the failure";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.message))) << e.what();
        }
        ASSERT_EQ(session->recorded().size(), 1u);
        EXPECT_EQ(session->recorded()[0].sql, QString::fromUtf8(c.batch));
    }
}

// "Ignore errors" covers the server's refusal of a batch only: a refusal with which the server
// ended the session's transaction stops the run, and the batches after it are not sent outside it.
TEST_F(ObjectSession, BatchesIgnoringErrorsStopAtAnEndedTransaction)
{
    qvOption.AutoTran = true;
    Server("16.0.1", "Developer");
    Connect();
    qvOption.AutoTran = false;
    session->fixture().exact("begin transaction");
    session->fixture().exact("drop table [dbo].[x'y]").affects(0);
    FixtureRule& victim = session->fixture().exact("drop table [dbo].[表]");
    victim.fails("[FreeTDS][SQL Server]Transaction was deadlocked", "40001", 1205);
    victim.endsTransaction = true;
    session->fixture().exact("select 2").affects(0);
    session->clearRecord();
    try {
        s.ExecuteSQL(QStringList{"drop table [dbo].[x'y]", "go", "drop table [dbo].[表]", "go", "select 2"}, true);
        ADD_FAILURE() << "the run went on past the ended transaction";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith("[FreeTDS][SQL Server]Transaction was deadlocked")) << e.message().toStdString();
    }
    EXPECT_EQ(session->statements().filter("drop table").size(), 2);
    EXPECT_TRUE(session->statements().filter("select 2").isEmpty());
}

TEST_F(ObjectSession, OpenSqlWithValuesAndLookups)
{
    Server("16.0.1", "Developer");
    Connect();
    session->fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, {{"tempdb"}, {"Alpha"}, {"master"}});
    QStringList dbs;
    s.GetDatabase(dbs);
    EXPECT_EQ(dbs, QStringList({"Alpha", "master", "tempdb"}));

    session->fixture().exact("use [Sales]"); // a "use" line with parameters travels alone
    FixtureRule& rule = session->fixture().pattern(".*sys\\.objects as a.*schema_id\\(\\?\\).*");
    rule.params = QVariantList{"dbo"};
    rule.returns({column("name", "sysname")}, {{"T2"}, {"T1"}});
    QStringList objects;
    s.GetObject(objects, "Sales", "dbo", "TABLE");
    EXPECT_EQ(objects, QStringList({"T1", "T2"}));
    EXPECT_EQ(session->recorded().back().values, QVariantList{"dbo"});

    EXPECT_THROW(s.OpenSQL("select :A, :B", {"1"}), EDatabaseError);

    session->fixture().exact(catalog::DataTypeSql(58)).fails("no");
    QStringList types{"old"};
    EXPECT_THROW(s.GetDataType(types, 58), EDatabaseError);
    EXPECT_TRUE(types.isEmpty());
}

TEST_F(ObjectSession, DisconnectCommits)
{
    qvOption.AutoTran = true;
    Server("16.0.1", "Developer");
    Connect();
    qvOption.AutoTran = false;
    EXPECT_TRUE(session->events().contains("StartTransaction"));
    s.Disconnect();
    EXPECT_TRUE(session->events().contains("Commit"));
    EXPECT_FALSE(s.dmSQLServer->Connection->Connected());
}

TEST_F(ObjectSession, TableListingAndFailingDatabase)
{
    Server("16.0.4135.4", "Developer");
    Connect();
    session->clearRecord();
    session->fixture().pattern("set showplan.*").affects(0);
    session->fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, {{"bad"}, {"db"}});
    session->fixture().pattern("use \\[bad\\]\nselect distinct.*").fails("permission denied");
    session->fixture()
        .pattern("use \\[db\\]\nselect distinct.*")
        .returns({column("xtype", "char(2)"), column("name", "sysname"), column("db", "sysname"), column("owner", "sysname"),
                  column("xtype2", "char(2)"), column("crdate", "nvarchar(30)"), column("fg", "sysname"),
                  column("comment", "nvarchar(100)"), column("temporal", "nvarchar(100)")},
                 {{"U ", "Orders", "db", "dbo", "U ", "2024-01-02 03:04:05", "PRIMARY", QVariant(), "履歴(H)"}});
    TObjectSession::ListingRequest req;
    req.type = "TABLE";
    QList<listing::Entry> entries;
    QStringList failures;
    TObjectSession::ListingHooks hooks;
    hooks.addEntry = [&](const listing::Entry& e) { entries << e; };
    hooks.databaseFailed = [&](const QString& m) { failures << m; };
    EXPECT_EQ(s.ListObjects(req, hooks), listing::Layout::Table);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].caption, "Orders");
    EXPECT_EQ(entries[0].subItems.last(), "履歴(H)");
    EXPECT_EQ(failures.size(), 1);
    const QString* text = nullptr;
    for (const RecordedStatement& r : session->recorded())
        if (r.sql.contains("[db]"))
            text = &r.sql;
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith("use [db]\r\nselect distinct a.xtype"));
    EXPECT_TRUE(text->contains("temporal_type"));
}

// A listing's statements do not grow with its rows: the showplan resets, the database list and
// one statement per database, whatever the number of objects listed (a statement per row would
// make a listing of 100,000 objects wait on the server 100,000 times).
TEST_F(ObjectSession, TableListingSendsOneStatementPerDatabase)
{
    Server("16.0.4135.4", "Developer");
    Connect();
    session->fixture().pattern("set showplan.*").affects(0);
    session->fixture()
        .exact(catalog::DatabaseListSql(false))
        .returns({column("name", "sysname")}, {{"d1"}, {"d2"}, {"d3"}});
    std::vector<ColumnDesc> cols{column("xtype", "char(2)"),  column("name", "sysname"),     column("db", "sysname"),
                                 column("owner", "sysname"),  column("xtype2", "char(2)"),   column("crdate", "nvarchar(30)"),
                                 column("fg", "sysname"),     column("comment", "nvarchar(100)"),
                                 column("temporal", "nvarchar(100)")};
    std::vector<QVariantList> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({"U ", QStringLiteral("T%1").arg(i), "d", "dbo", "U ", "2024-01-02 03:04:05", "PRIMARY", QVariant(), ""});
    session->fixture().pattern("use \\[d\\d\\]\nselect distinct.*").returns(cols, rows);
    session->clearRecord();
    int added = 0;
    TObjectSession::ListingRequest req;
    req.type = "TABLE";
    TObjectSession::ListingHooks hooks;
    hooks.addEntry = [&](const listing::Entry&) { ++added; };
    EXPECT_EQ(s.ListObjects(req, hooks), listing::Layout::Table);
    EXPECT_EQ(added, 9000);
    const QStringList sent = session->statements();
    int showplan = 0, lists = 0, listings = 0;
    for (const QString& st : sent) {
        showplan += st.startsWith("set showplan") ? 1 : 0;
        lists += st == catalog::DatabaseListSql(false) ? 1 : 0;
        listings += st.contains("select distinct a.xtype") ? 1 : 0;
    }
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(listings, 3);
    EXPECT_EQ(sent.size(), showplan + lists + listings) << sent.join("\n").toStdString();
}

// A listing reads each row's values as texts; a value equal to the one above it (the database,
// the owner, the type, the file group of most rows) is compared where it is stored and shared
// with the row above, not made into a string of its own again.
TEST_F(ObjectSession, TableListingMakesStringsOnlyForTextsThatChange)
{
    Server("16.0.4135.4", "Developer");
    Connect();
    session->fixture().pattern("set showplan.*").affects(0);
    session->fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, {{"d1"}});
    std::vector<ColumnDesc> cols{column("xtype", "char(2)"),  column("name", "sysname"),     column("db", "sysname"),
                                 column("owner", "sysname"),  column("xtype2", "char(2)"),   column("crdate", "nvarchar(30)"),
                                 column("fg", "sysname"),     column("comment", "nvarchar(100)"),
                                 column("temporal", "nvarchar(100)")};
    std::vector<QVariantList> rows;
    const int count = 500;
    for (int i = 0; i < count; ++i)
        rows.push_back({"U ", QStringLiteral("T%1").arg(i), "d1", i < 250 ? "dbo" : "営業", "U ", "2024-01-02 03:04:05",
                        "PRIMARY", QVariant(), ""});
    session->fixture().pattern("use \\[d1\\]\nselect distinct.*").returns(cols, rows);
    QList<listing::Entry> entries;
    TObjectSession::ListingRequest req;
    req.type = "TABLE";
    TObjectSession::ListingHooks hooks;
    hooks.addEntry = [&](const listing::Entry& e) { entries << e; };
    const qint64 before = s.qryObject->FieldTextsMade();
    s.ListObjects(req, hooks);
    // The first row's nine values, then each name, and the owner where it changes.
    EXPECT_EQ(s.qryObject->FieldTextsMade() - before, 9 + (count - 1) + 1);
    ASSERT_EQ(entries.size(), count);
    EXPECT_EQ(entries[249].subItems.at(1), "dbo");
    EXPECT_EQ(entries[250].subItems.at(1), "営業");
    EXPECT_TRUE(entries[251].subItems.at(1).isSharedWith(entries[250].subItems.at(1)));
    EXPECT_EQ(entries[499].caption, "T499");
    EXPECT_TRUE(entries[1].subItems.at(0).isSharedWith(entries[0].subItems.at(0)));
}

TEST_F(ObjectSession, EscapeStopsRowsButLaterStatementsRun)
{
    Server("10.0.1", "Developer");
    Connect();
    session->fixture().pattern("set showplan.*").affects(0);
    session->fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, {{"a"}, {"b"}});
    std::vector<QVariantList> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back({"P ", QStringLiteral("p%1").arg(i), "a", "dbo", "P ", "2024-01-01", QVariant(), QVariant()});
    std::vector<ColumnDesc> cols;
    for (int i = 0; i < 8; ++i)
        cols.push_back(column(QStringLiteral("c%1").arg(i), "nvarchar(50)"));
    session->fixture().pattern("use \\[[ab]\\]\nselect a\\.type.*").returns(cols, rows);
    session->clearRecord();
    int added = 0;
    TObjectSession::ListingRequest req;
    req.type = "PROCEDURE";
    req.findText = "p";
    TObjectSession::ListingHooks hooks;
    hooks.addEntry = [&](const listing::Entry&) { ++added; };
    hooks.escapePressed = [&] { return added == 2; };
    EXPECT_EQ(s.ListObjects(req, hooks), listing::Layout::Source);
    EXPECT_EQ(added, 2);
    int listings = 0;
    for (const QString& st : session->statements())
        listings += st.contains("select a.type") ? 1 : 0;
    EXPECT_EQ(listings, 2);
}

TEST_F(ObjectSession, IndexListingReadsPermissionPerDatabase)
{
    Server("15.0.1", "Developer");
    Connect();
    session->fixture().pattern("set showplan.*").affects(0);
    session->fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, {{"db"}});
    session->fixture().pattern(".*has_perms_by_name.*").returns({column("p", "int")}, {{0}});
    std::vector<ColumnDesc> cols;
    for (int i = 0; i < 9; ++i)
        cols.push_back(column(QStringLiteral("c%1").arg(i), "nvarchar(50)"));
    session->fixture().pattern("use \\[db\\]\nselect N'IX'.*").returns(
        cols, {{"IX", "IX_A", "db", "dbo", "IX", "Orders", "(権限がありません)", "0", "PRIMARY"}});
    QList<listing::Entry> entries;
    TObjectSession::ListingRequest req;
    req.type = "INDEX";
    req.fragmentDown = true;
    TObjectSession::ListingHooks hooks;
    hooks.addEntry = [&](const listing::Entry& e) { entries << e; };
    s.ListObjects(req, hooks);
    EXPECT_TRUE(s.Fragment_flg);
    EXPECT_FALSE(s.Fragment_Gflg);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].subItems.value(4), "(権限がありません)");
    EXPECT_FALSE(session->statements().last().contains("dm_db_index_physical_stats"));
}

TEST_F(ObjectSession, ContiguityReportOnSqlServer2000)
{
    Server("8.00.2039", "Standard Edition");
    Connect("Sales", 0);
    ASSERT_EQ(s.DBVer, 8);
    session->fixture().pattern("set showplan.*").affects(0);
    session->fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, {{"db"}});
    session->fixture().pattern(".*is_srvrolemember.*").returns(
        {column("a", "int"), column("b", "int"), column("c", "int")}, {{0, 1, 0}});
    // The temporary table does not exist at first, then it does.
    session->fixture().exact(listing::TempIdxExistsSql).once().returns({column("name", "sysname")}, {});
    session->fixture().exact(listing::TempIdxExistsSql).returns({column("name", "sysname")}, {{"#temp_idx"}});
    session->fixture().pattern(".*create table #temp_idx.*").affects(0);
    session->fixture().exact(listing::TempIdxTruncateSql).affects(0);
    session->fixture().pattern(".*insert into #temp_idx exec.*").affects(0);
    std::vector<ColumnDesc> cols;
    for (int i = 0; i < 9; ++i)
        cols.push_back(column(QStringLiteral("c%1").arg(i), "nvarchar(50)"));
    session->fixture().pattern("use \\[db\\]\nselect N'IX'.*#temp_idx.*").returns(
        cols, {{"IX", "IX_A", "db", "dbo", "IX", "Orders", "0.37", "123.45", "PRIMARY"}});
    TObjectSession::ListingRequest req;
    req.type = "INDEX";
    req.fragmentDown = true;
    QList<listing::Entry> entries;
    TObjectSession::ListingHooks hooks;
    hooks.addEntry = [&](const listing::Entry& e) { entries << e; };
    session->clearRecord();
    s.ListObjects(req, hooks);
    s.ListObjects(req, hooks);
    EXPECT_TRUE(s.Fragment_Gflg);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].subItems.value(4), "0.37");
    const QStringList st = session->statements();
    EXPECT_EQ(st.filter("create table #temp_idx").size(), 1);
    EXPECT_EQ(st.filter("truncate table #temp_idx").size(), 1);
    EXPECT_EQ(st.filter("insert into #temp_idx").size(), 2);
    EXPECT_EQ(st.filter("set showplan_parsing off").size(), 2);
}

// A window's timer or queued call that runs inside the wait of a statement of the session and
// asks the session for a statement is refused before it touches the shared queries: the
// statement that waits comes back with its own text, parameter and rows, and the server receives
// nothing else. The same routines go through after the wait.
TEST_F(ObjectSession, RoutinesCalledInsideAWaitLeaveTheWaitingQueryAlone)
{
    const QString held = QStringLiteral("select name from sys.databases where name = :NAME");
    const QString heldSent = QStringLiteral("select name from sys.databases where name = ?");
    struct Case {
        const char* what;
        std::function<void(TObjectSession&)> inside;
    } cases[] = {
        {"OpenSQL with values", [](TObjectSession& t) { t.OpenSQL(QStringLiteral("select :A"), {QStringLiteral("1")}); }},
        {"OpenSQL", [](TObjectSession& t) { t.OpenSQL(QStringLiteral("select 1")); }},
        {"ExecuteSQL", [](TObjectSession& t) { t.ExecuteSQL(QStringLiteral("select 1")); }},
        {"ExecuteSQL of batches, errors ignored",
         [](TObjectSession& t) { t.ExecuteSQL(QStringList{QStringLiteral("select 1")}, true); }},
        {"a look-up",
         [](TObjectSession& t) {
             QStringList list;
             t.GetDatabase(list);
         }},
        {"the object listing", [](TObjectSession& t) { t.ListObjects({}, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto heldSession = std::make_shared<qvtest::HeldSession>(heldSent);
        session = heldSession;
        Server("16.0.1", "Developer");
        session->fixture().exact(heldSent).returns({column("name", "sysname")}, {{"Sales"}});
        session->fixture().exact("select 1").returns({column("", "int")}, {{1}});
        Connect();
        session->clearRecord();

        QString refused;
        bool busyInside = false;
        db::Query* q = nullptr;
        {
            qvtest::InsideTheWait waiter(
                [&] {
                    busyInside = s.Busy();
                    try {
                        c.inside(s);
                    } catch (const db::ESessionBusy& e) {
                        refused = e.message();
                    }
                },
                [&] { heldSession->release(); });
            ASSERT_NO_THROW(q = s.OpenSQL(held, {QStringLiteral("Sales")}));
        }
        EXPECT_TRUE(busyInside);
        EXPECT_EQ(refused, db::SessionBusyText());
        EXPECT_EQ(q->SQL().Text(), held);
        ASSERT_EQ(q->Params().Count(), 1);
        EXPECT_EQ(q->Params()[0].AsString(), QStringLiteral("Sales"));
        ASSERT_TRUE(q->Active());
        EXPECT_EQ(q->RecordCount(), 1);
        EXPECT_EQ(q->Fields().at(0)->AsString(), QStringLiteral("Sales"));
        EXPECT_EQ(session->statements(), QStringList({heldSent}));
        EXPECT_FALSE(s.Busy());

        // After the wait the routine runs.
        EXPECT_EQ(s.OpenRows(QStringLiteral("select 1")), QList<QStringList>({{"1"}}));
        s.Disconnect();
    }
}

// Work done in another database comes back to the one the session was in; under a
// case-sensitive collation a database named in another case is another database.
TEST_F(ObjectSession, WorkInAnotherDatabaseComesBackWhereTheSessionWas)
{
    Server("16.0.1", "Developer");
    session->setCurrentDatabase("Sales");
    Connect();
    session->fixture().pattern("use \\[(Sales|SALES|master)\\]");
    struct Case {
        const char* what;
        QString into;
        QStringList sent;
    };
    const Case cases[] = {
        {"another database", "master", {"use [master]", "use [Sales]"}},
        {"a database named in another case", "SALES", {"use [SALES]", "use [Sales]"}},
        {"the session's own", "Sales", {"use [Sales]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->clearRecord();
        {
            const TObjectSession::ComeBack comeBack(&s, c.into);
            s.ExecuteAsWritten(s.Use(c.into).trimmed());
            EXPECT_EQ(s.dmSQLServer->Connection->CurrentDatabase(), c.into);
        }
        EXPECT_EQ(session->statements(), c.sent);
        EXPECT_EQ(s.dmSQLServer->Connection->CurrentDatabase(), "Sales");
    }
}
