#include "services/code_assist.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

struct Assist : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    Query query;
    QStringList words{"SELECT", "FROM"};
    QString edition = "Developer Edition (64-bit)";

    void SetUp() override
    {
        conn.SetDriver(session);
        conn.Open();
        query.SetConnection(&conn);
    }
    void catalog()
    {
        auto& f = session->fixture();
        const auto name = column("name", "nvarchar(128)");
        f.exact("select serverproperty('Edition')").returns({column("", "nvarchar(128)")}, {{edition}});
        f.pattern("use \\[.*\\]");
        // look-ups of single names
        f.pattern("select name from master\\.dbo\\.sysdatabases where has_dbaccess\\(name\\) = 1 and upper\\(name\\) = \\?")
            .returns({name}, {});
        f.rules.back().params = QVariantList{"SALESDEMO"};
        f.rules.back().results.front().rows = {{"SalesDemo"}};
        f.pattern("select name from master\\.dbo\\.sysdatabases where has_dbaccess\\(name\\) = 1 and upper\\(name\\) = \\?").returns({name}, {});
        f.pattern("select name from sysobjects where xtype in \\(N'U', N'S', N'V'\\) and upper\\(schema_name\\(uid\\)\\) = \\? collate database_default and upper\\(name\\) = \\?")
            .returns({name}, {{"Customers"}});
        f.rules.back().params = QVariantList{"DBO", "CUSTOMERS"};
        f.pattern("select name from sysobjects where xtype in \\(N'U', N'S', N'V'\\).*").returns({name}, {});
        f.pattern("select a\\.base_object_name .*").returns({column("base_object_name", "nvarchar(1035)")}, {});
        f.pattern("select name from sys\\.schemas where upper\\(name\\) = \\?").returns({name}, {{"dbo"}});
        f.rules.back().params = QVariantList{"DBO"};
        f.pattern("select name from sys\\.schemas where upper\\(name\\) = \\?").returns({name}, {});
        f.pattern("select name from sysobjects where xtype in \\(N'P', N'RF'.*").returns({name}, {{"usp_x"}});
        f.rules.back().params = QVariantList{"DBO", "USP_X"};
        f.pattern("select name from sysobjects where xtype in \\(N'P', N'RF'.*").returns({name}, {});
        // lists
        f.exact("select name from master.dbo.sysdatabases where has_dbaccess(name) = 1").returns({name}, {{"master"}, {"SalesDemo"}});
        f.pattern("use \\[SalesDemo\\]\nselect name from sys\\.schemas order by name").returns({name}, {{"dbo"}, {"sales"}});
        f.pattern("select name, xtype, case .*").returns({name, column("xtype", "char(2)"), column("Sort", "int")},
                                                        {{"Customers", "U ", 1}, {"vOrders", "V ", 2}, {"PK_Customers", "IX", 3}, {"usp_x", "P ", 5}});
        f.rules.back().params = QVariantList{"DBO", "DBO"};
        f.pattern("select COLUMN_NAME, DATA_TYPE, .*")
            .returns({column("COLUMN_NAME", "nvarchar(128)"), column("DATA_TYPE", "nvarchar(128)"), column("CHARACTER_OCTET_LENGTH", "int"),
                      column("NUMERIC_PRECISION", "tinyint"), column("NUMERIC_SCALE", "int"), column("CHARACTER_MAXIMUM_LENGTH", "int")},
                     {{"CustomerID", "int", QVariant(), 10, 0, QVariant()},
                      {"Name", "nvarchar", 100, QVariant(), QVariant(), 50},
                      {"Note", "varchar", -1, QVariant(), QVariant(), -1},
                      {"Code", "nchar", 20, QVariant(), QVariant(), 10},
                      {"Credit", "decimal", QVariant(), 10, 2, QVariant()},
                      {"Rate", "float", QVariant(), 53, QVariant(), QVariant()}});
        f.rules.back().params = QVariantList{"DBO", "CUSTOMERS"};
        f.pattern("use \\[.*\\]\nselect name from sys\\.schemas order by name").returns({name}, {});
        f.pattern("select name from sysusers where upper\\(name\\) = \\?").returns({name}, {});
        f.pattern("select name from sysobjects where .*upper\\(user_name\\(uid\\)\\).*").returns({name}, {});
        f.pattern("select b\\.COLUMN_NAME  from sysobjects a.*").returns({column("COLUMN_NAME", "nvarchar(128)")}, {{"customerid"}});
    }
    std::optional<CodeAssistList> build(const QString& token, const QStringList& text = {}, int ver = 15)
    {
        CodeAssistRequest r;
        r.query = &query;
        r.token = token;
        r.editorText = text;
        r.database = "SalesDemo";
        r.schema = "dbo";
        r.dbVer = ver;
        r.reservedWords = words;
        return BuildCodeAssistList(r);
    }
    static QStringList captions(const CodeAssistList& l)
    {
        QStringList out;
        for (const auto& r : l.rows)
            out << r.caption + "|" + r.type + "|" + QString::number(r.image);
        return out;
    }
};

} // namespace

TEST_F(Assist, EmptyTokenListsDatabasesSchemasObjectsAndWords)
{
    catalog();
    const auto l = build("");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->kind, CodeAssistList::Objects);
    EXPECT_EQ(l->caption1, "オブジェクト名");
    EXPECT_TRUE(l->unfinished);
    EXPECT_EQ(l->buffer, "");
    EXPECT_EQ(captions(*l), (QStringList{"master|DATABASE|1", "SalesDemo|DATABASE|116", "dbo|SCHEMA|3", "sales|SCHEMA|2",
                                         "Customers|TABLE|45", "vOrders|VIEW|47", "PK_Customers|INDEX|46", "usp_x|PROCEDURE|51",
                                         "SELECT|KEYWORD|10", "FROM|KEYWORD|10"}));
}

TEST_F(Assist, TableDotListsStarAndColumnsWithKeysAndSizes)
{
    catalog();
    const auto l = build("Customers.");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->kind, CodeAssistList::Columns);
    EXPECT_EQ(l->caption1, "列名");
    EXPECT_EQ(l->caption2, "データ型");
    EXPECT_FALSE(l->unfinished);
    EXPECT_EQ(captions(*l), (QStringList{"*||-1", "CustomerID|int|46", "Name|nvarchar(50)|-1", "Note|varchar(max)|-1",
                                         "Code|nchar(10)|-1", "Credit|decimal(10,2)|-1", "Rate|float(53)|-1"}));
    // Below version 9 the owner is the user: this catalog answers no table there.
    session->clearRecord();
    EXPECT_FALSE(build("[Customers].", {}, 8));
    EXPECT_TRUE(session->statements().contains("select name from sysusers where upper(name) = ?"));
}

TEST_F(Assist, SchemaDatabaseAndPrefixPatterns)
{
    catalog();
    // schema: its objects only
    auto l = build("dbo.");
    ASSERT_TRUE(l);
    EXPECT_EQ(captions(*l).first(), "Customers|TABLE|45");
    EXPECT_EQ(l->rows.size(), 4u);
    // database: its schemas
    l = build("salesdemo.");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->kind, CodeAssistList::Schemas);
    EXPECT_EQ(l->caption1, "スキーマ名");
    EXPECT_EQ(captions(*l), (QStringList{"dbo|SCHEMA|3", "sales|SCHEMA|2"}));
    // schema and prefix: databases, schemas and objects, no reserved words
    l = build("dbo.cu");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->buffer, "CU");
    EXPECT_EQ(l->rows.size(), 8u);
    EXPECT_EQ(captions(*l).last(), "usp_x|PROCEDURE|51");
    // database, empty middle part, table
    l = build("SalesDemo..Customers.");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->kind, CodeAssistList::Columns);
    // a lone dot: the schema's objects plus the schemas
    l = build(".");
    ASSERT_TRUE(l);
    EXPECT_EQ(captions(*l).first(), "dbo|SCHEMA|3");
}

TEST_F(Assist, AliasOfTheEditedStatement)
{
    catalog();
    const auto l = build("c.", {"-- customers", "select c.Name", "  from dbo.Customers c", " where 1 = 1"});
    ASSERT_TRUE(l);
    EXPECT_EQ(l->kind, CodeAssistList::Columns);
    EXPECT_EQ(l->rows.size(), 7u);
    // A statement that cannot be parsed gives no alias and no list.
    EXPECT_FALSE(build("c.", {"select (((("}));
}

// A typed part is unquoted once, by the tokens: a table named with brackets or double quotes
// of its own is that table, not Customers; quotes around Customers (and a ";" ending a part
// outside quotes) still name Customers.
TEST_F(Assist, EachTypedPartIsUnquotedOnce)
{
    catalog();
    const struct Case {
        const char* token;
        bool customers; // the list is the columns of Customers; else no table, no list
    } cases[] = {
        {"[Customers].", true},
        {"\"Customers\".", true},
        {"[dbo].[Customers].", true},
        {"dbo;.Customers;.", true},
        {"[[Customers]]].", false},     // the table "[Customers]"
        {"[\"Customers\"].", false},    // the table "\"Customers\""
        {"\"[Customers]\".", false},    // the table "[Customers]"
        {"[Customers;].", false},       // the table "Customers;"
        {"[Customers.x].", false},      // one part, the table "Customers.x"
        {"[Cust'omers].", false},
        {"[[].", false},                // the table "["
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        const auto l = build(QString::fromUtf8(c.token));
        if (c.customers) {
            ASSERT_TRUE(l);
            EXPECT_EQ(l->kind, CodeAssistList::Columns);
            EXPECT_EQ(l->rows.size(), 7u);
        } else {
            EXPECT_FALSE(l && l->kind == CodeAssistList::Columns);
        }
    }
}

TEST_F(Assist, UnknownNamesAndProceduresGiveNoList)
{
    catalog();
    EXPECT_FALSE(build("nothing."));
    EXPECT_FALSE(build("usp_x."));
    EXPECT_FALSE(build("a.b.c.d.e"));
    EXPECT_FALSE(build("...."));
}

TEST_F(Assist, DatabaseSwitchIsQuoted)
{
    EXPECT_EQ(CodeAssistUse("Sales Demo"), "use [Sales Demo]\r\n");
    EXPECT_EQ(CodeAssistUse("a]b"), "use [a]]b]\r\n");
    EXPECT_EQ(CodeAssistUse(""), "");
    catalog();
    session->fixture().rules.insert(session->fixture().rules.begin() + 1, FixtureRule());
    auto& r = session->fixture().rules[1];
    r.kind = FixtureRule::Kind::Pattern;
    r.text = "select name from master\\.dbo\\.sysdatabases where has_dbaccess\\(name\\) = 1 and upper\\(name\\) = \\?";
    r.params = QVariantList{"X]Y"};
    r.returns({column("name", "nvarchar(128)")}, {{"x]y"}});
    session->clearRecord();
    build("x]y.");
    const QStringList sent = session->statements();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const QString& s) { return s.startsWith("use [x]]y]\n"); }))
        << sent.join("\n").toStdString();
}

TEST_F(Assist, AzureUsesItsOwnCatalog)
{
    edition = "SQL Azure";
    catalog();
    session->fixture().exact("select db_name()").returns({column("", "nvarchar(128)")}, {{"SalesDemo"}});
    session->fixture().exact("select name from sys.databases").returns({column("name", "nvarchar(128)")}, {{"SalesDemo"}});
    session->fixture().exact("select name from sys.schemas order by name").returns({column("name", "nvarchar(128)")}, {{"dbo"}});
    const auto l = build("");
    ASSERT_TRUE(l);
    const QStringList sent = session->statements();
    EXPECT_TRUE(sent.contains("select name from sys.databases"));
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const QString& s) { return s.contains("from sys.indexes c inner join sys.sysobjects d"); }));
}

// The objects list's statement per server kind: the index names come from indexes only (not
// the heap, text/image, statistics or hypothetical entries of the catalog), and on Azure SQL
// Database the statement runs in the session's own database with no "use" in front.
TEST_F(Assist, ObjectListStatementPerServerKind)
{
    const QString objects =
        "select name, xtype, case when xtype in (N'U', N'S') then 1 when xtype = N'V' then 2 when xtype in (N'PK', N'F', "
        "N'C', N'D', N'UQ') then 4 when xtype in (N'P', N'RF', N'X') then 5 when xtype in (N'FN', N'IF', N'TF') then 6 when "
        "xtype = N'TR' then 7 when xtype = N'SO' then 8 when xtype = N'SN' then 9 end as Sort from sysobjects where xtype "
        "in(N'U', N'S', N'V', N'PK', N'F', N'C', N'D', N'UQ', N'P', N'RF', N'X', N'FN', N'IF', N'TF', N'TR', N'SN', N'SO') "
        "and %1 = ? collate database_default union %2c.name not like N'_WA_Sys%' and %3 = ? collate database_default "
        "order by Sort, name";
    const QString catalogIndexes =
        "select c.name, N'IX' as xtype, 3 as Sort from sysindexes c inner join sysobjects d on d.id = c.id where c.indid "
        "between 1 and 254 and indexproperty(c.id, c.name, 'IsStatistics') = 0 and indexproperty(c.id, c.name, "
        "'IsHypothetical') = 0 and ";
    const QString azureIndexes =
        "select c.name, N'IX' as xtype, 3 as Sort from sys.indexes c inner join sys.sysobjects d on d.id = c.object_id "
        "where c.type > 0 and c.is_hypothetical = 0 and ";
    struct Case {
        const char* kind;
        QString edition;
        int version;
        QString statement;
        bool use; // "use [SalesDemo]" goes before it
    };
    const QList<Case> cases = {
        {"SQL Server 2000", "Standard Edition", 8, objects.arg("upper(user_name(uid))", catalogIndexes, "upper(user_name(d.uid))"),
         true},
        {"SQL Server 2019", "Developer Edition (64-bit)", 15,
         objects.arg("upper(schema_name(uid))", catalogIndexes, "upper(schema_name(d.uid))"), true},
        {"Azure SQL Database", "SQL Azure", 12, objects.arg("upper(schema_name(uid))", azureIndexes, "upper(schema_name(d.uid))"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        session = std::make_shared<ScriptedSession>();
        conn.Close();
        conn.SetDriver(session);
        conn.Open();
        edition = c.edition;
        catalog();
        auto& f = session->fixture();
        f.rules.insert(f.rules.begin(), FixtureRule());
        f.rules.front().kind = FixtureRule::Kind::Exact;
        f.rules.front().text = "select db_name()";
        f.rules.front().returns({column("", "nvarchar(128)")}, {{"SalesDemo"}});
        // Below version 9 the schema is a user.
        f.rules.insert(f.rules.begin(), FixtureRule());
        f.rules.front().kind = FixtureRule::Kind::Exact;
        f.rules.front().text = "select name from sysusers where upper(name) = ?";
        f.rules.front().returns({column("name", "nvarchar(128)")}, {{"dbo"}});
        f.pattern("select name from sys\\.databases where upper\\(name\\) = \\?").returns({column("name", "nvarchar(128)")}, {});
        session->clearRecord();
        ASSERT_TRUE(build("dbo.", {}, c.version));
        const QStringList sent = session->statements();
        const qsizetype at = sent.indexOf(c.statement);
        ASSERT_GE(at, 1) << sent.join("\n---\n").toStdString();
        EXPECT_EQ(sent.at(at - 1) == "use [SalesDemo]", c.use) << sent.at(at - 1).toStdString();
        if (!c.use) {
            for (const QString& s : sent)
                EXPECT_FALSE(s.startsWith("use ")) << s.toStdString();
        }
    }
}

// On Azure SQL Database a name of another database is read through a connection of its own to
// that database: the session itself never switches databases.
TEST_F(Assist, AzureReadsAnotherDatabaseOnItsOwnConnection)
{
    edition = "SQL Azure";
    catalog();
    auto& f = session->fixture();
    const auto name = column("name", "nvarchar(128)");
    f.rules.insert(f.rules.begin(), FixtureRule());
    f.rules.front().kind = FixtureRule::Kind::Exact;
    f.rules.front().text = "select db_name()";
    f.rules.front().returns({column("", "nvarchar(128)")}, {{"SalesDemo"}});
    f.pattern("select name from sys\\.databases where upper\\(name\\) = \\?").returns({name}, {{"Archive"}});
    f.rules.back().params = QVariantList{"ARCHIVE"};

    auto other = std::make_shared<ScriptedSession>();
    other->fixture().exact("select name from sys.schemas order by name").returns({name}, {{"dbo"}, {"old"}});
    QStringList opened;
    CodeAssistDatabaseDriver() = [&](const QString& database) {
        opened << database;
        return other;
    };
    session->clearRecord();
    const auto l = build("archive.");
    CodeAssistDatabaseDriver() = nullptr;
    ASSERT_TRUE(l);
    EXPECT_EQ(l->kind, CodeAssistList::Schemas);
    EXPECT_EQ(captions(*l), (QStringList{"dbo|SCHEMA|3", "old|SCHEMA|2"}));
    EXPECT_EQ(opened, QStringList{"Archive"});
    for (const QString& s : session->statements())
        EXPECT_FALSE(s.startsWith("use ")) << s.toStdString();
    EXPECT_EQ(other->statements(), QStringList{"select name from sys.schemas order by name"});
}

// A name of another database is read there and the session goes back to where it was; of two
// databases that differ only in case (both found by upper(name)) the one spelt as typed is read.
TEST_F(Assist, ReadsInAnotherDatabaseGoBackAndTakeTheDatabaseSpeltAsTyped)
{
    catalog();
    session->fixture().rules.insert(session->fixture().rules.begin() + 1, FixtureRule());
    auto& r = session->fixture().rules[1];
    r.kind = FixtureRule::Kind::Pattern;
    r.text = "select name from master\\.dbo\\.sysdatabases where has_dbaccess\\(name\\) = 1 and upper\\(name\\) = \\?";
    r.params = QVariantList{"SALESDEMO"};
    r.returns({column("name", "nvarchar(128)")}, {{"SalesDemo"}, {"salesdemo"}});
    const struct {
        const char* token;
        const char* read; // the database the catalog is read in
    } cases[] = {{"salesdemo.", "salesdemo"}, {"SalesDemo.", "SalesDemo"}, {"salesdemo.dbo.", "salesdemo"}, {"SalesDemo.dbo.Customers.", "SalesDemo"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        session->setCurrentDatabase("auda");
        session->clearRecord();
        build(c.token);
        const QStringList sent = session->statements();
        const QString there = QStringLiteral("use [%1]").arg(QString::fromUtf8(c.read));
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const QString& s) { return s.startsWith(there); }))
            << sent.join("\n").toStdString();
        for (const QString& s : sent)
            EXPECT_FALSE(s.startsWith("use [") && !s.startsWith(there) && !s.startsWith("use [auda]")) << s.toStdString();
        EXPECT_EQ(session->currentDatabase(), QStringLiteral("auda")) << sent.join("\n").toStdString();
    }
}
