#include "services/code_assist.h"
#include "assist_list_text.h"
#include "services/object_types.h"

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
        // look-ups of single names, as the server compares them: SalesDemo's name by a
        // case-insensitive collation (either spelling finds it), its objects' names exactly
        for (const char* spelt : {"SalesDemo", "salesdemo"}) {
            f.pattern("select name from (master\\.dbo\\.sysdatabases|sys\\.databases) where has_dbaccess\\(name\\) = 1 and name = \\?").returns({name}, {{"SalesDemo"}});
            f.rules.back().params = QVariantList{spelt};
        }
        f.pattern("select name from (master\\.dbo\\.sysdatabases|sys\\.databases) where has_dbaccess\\(name\\) = 1 and name = \\?").returns({name}, {});
        f.pattern("select name from sysobjects where xtype in \\(N'U', N'S', N'V'\\) and schema_name\\(uid\\) = \\? collate database_default and name = \\?")
            .returns({name}, {{"Customers"}});
        f.rules.back().params = QVariantList{"dbo", "Customers"};
        f.pattern("select name from sysobjects where xtype in \\(N'U', N'S', N'V'\\).*").returns({name}, {});
        f.pattern("select a\\.base_object_name .*").returns({column("base_object_name", "nvarchar(1035)")}, {});
        f.pattern("select name from sys\\.schemas where name = \\?").returns({name}, {{"dbo"}});
        f.rules.back().params = QVariantList{"dbo"};
        f.pattern("select name from sys\\.schemas where name = \\?").returns({name}, {});
        f.pattern("select name from sysobjects where xtype in \\(N'P', N'RF'.*").returns({name}, {{"usp_x"}});
        f.rules.back().params = QVariantList{"dbo", "usp_x"};
        f.pattern("select name from sysobjects where xtype in \\(N'P', N'RF'.*").returns({name}, {});
        // lists
        f.exact("select name from master.dbo.sysdatabases where has_dbaccess(name) = 1").returns({name}, {{"master"}, {"SalesDemo"}});
        f.pattern("use \\[SalesDemo\\]\nselect name from sys\\.schemas order by name").returns({name}, {{"dbo"}, {"sales"}});
        f.pattern("select name, xtype, case .*").returns({name, column("xtype", "char(2)"), column("Sort", "int")},
                                                        {{"Customers", "U ", 1}, {"vOrders", "V ", 2}, {"PK_Customers", "IX", 3}, {"usp_x", "P ", 5}});
        f.rules.back().params = QVariantList{"dbo", "dbo"};
        f.pattern("select COLUMN_NAME, DATA_TYPE, .*")
            .returns({column("COLUMN_NAME", "nvarchar(128)"), column("DATA_TYPE", "nvarchar(128)"), column("CHARACTER_OCTET_LENGTH", "int"),
                      column("NUMERIC_PRECISION", "tinyint"), column("NUMERIC_SCALE", "int"), column("CHARACTER_MAXIMUM_LENGTH", "int")},
                     {{"CustomerID", "int", QVariant(), 10, 0, QVariant()},
                      {"Name", "nvarchar", 100, QVariant(), QVariant(), 50},
                      {"Note", "varchar", -1, QVariant(), QVariant(), -1},
                      {"Code", "nchar", 20, QVariant(), QVariant(), 10},
                      {"Credit", "decimal", QVariant(), 10, 2, QVariant()},
                      {"Rate", "float", QVariant(), 53, QVariant(), QVariant()}});
        f.rules.back().params = QVariantList{"dbo", "Customers"};
        f.pattern("use \\[.*\\]\nselect name from sys\\.schemas order by name").returns({name}, {});
        f.pattern("select name from sysusers where name = \\?").returns({name}, {});
        f.pattern("select name from sysobjects where .*user_name\\(uid\\).*").returns({name}, {});
        f.pattern("select b\\.COLUMN_NAME  from sysobjects a.*").returns({column("COLUMN_NAME", "nvarchar(128)")}, {{"CustomerID"}});
    }
    // The catalog on Azure SQL Database, the session in SalesDemo.
    void azureCatalog()
    {
        edition = "SQL Azure";
        catalogInSalesDemo();
    }
    // The catalog, the session in SalesDemo by db_name().
    void catalogInSalesDemo()
    {
        catalog();
        auto& f = session->fixture();
        f.rules.insert(f.rules.begin(), FixtureRule());
        f.rules.front().kind = FixtureRule::Kind::Exact;
        f.rules.front().text = "select db_name()";
        f.rules.front().returns({column("", "nvarchar(128)")}, {{"SalesDemo"}});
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
    EXPECT_TRUE(session->statements().contains("select name from sysusers where name = ?"));
    // The database look-up reads the catalog view from version 9 on, sysdatabases before.
    EXPECT_TRUE(session->statements().contains("select name from master.dbo.sysdatabases where has_dbaccess(name) = 1 and name = ?"));
    session->clearRecord();
    build("Customers.");
    EXPECT_TRUE(session->statements().contains("select name from sys.databases where has_dbaccess(name) = 1 and name = ?"));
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
    r.text = "select name from (master\\.dbo\\.sysdatabases|sys\\.databases) where has_dbaccess\\(name\\) = 1 and name = \\?";
    r.params = QVariantList{"x]y"};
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
        {"SQL Server 2000", "Standard Edition", 8, objects.arg("user_name(uid)", catalogIndexes, "user_name(d.uid)"), true},
        {"SQL Server 2019", "Developer Edition (64-bit)", 15, objects.arg("schema_name(uid)", catalogIndexes, "schema_name(d.uid)"),
         true},
        {"Azure SQL Database", "SQL Azure", 12, objects.arg("schema_name(uid)", azureIndexes, "schema_name(d.uid)"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        session = std::make_shared<ScriptedSession>();
        conn.Close();
        conn.SetDriver(session);
        conn.Open();
        edition = c.edition;
        catalogInSalesDemo();
        auto& f = session->fixture();
        // Below version 9 the schema is a user.
        f.rules.insert(f.rules.begin(), FixtureRule());
        f.rules.front().kind = FixtureRule::Kind::Exact;
        f.rules.front().text = "select name from sysusers where name = ?";
        f.rules.front().returns({column("name", "nvarchar(128)")}, {{"dbo"}});
        f.pattern("select name from sys\\.databases where name = \\?").returns({column("name", "nvarchar(128)")}, {});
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
    azureCatalog();
    auto& f = session->fixture();
    const auto name = column("name", "nvarchar(128)");
    f.pattern("select name from sys\\.databases where name = \\?").returns({name}, {{"Archive"}});
    f.rules.back().params = QVariantList{"archive"};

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
// databases that differ only in case (a server whose collation tells them apart) the one spelt as
// typed is read.
TEST_F(Assist, ReadsInAnotherDatabaseGoBackAndTakeTheDatabaseSpeltAsTyped)
{
    catalog();
    for (const char* spelt : {"SalesDemo", "salesdemo"}) {
        session->fixture().rules.insert(session->fixture().rules.begin() + 1, FixtureRule());
        auto& r = session->fixture().rules[1];
        r.kind = FixtureRule::Kind::Pattern;
        r.text = "select name from (master\\.dbo\\.sysdatabases|sys\\.databases) where has_dbaccess\\(name\\) = 1 and name = \\?";
        r.params = QVariantList{spelt};
        r.returns({column("name", "nvarchar(128)")}, {{spelt}});
    }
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

namespace {

// A database whose collation tells names apart by letter case (the scripted session answers a
// name only as the server spells it): the tables T and t, K with the columns ID (its key) and id,
// and tables named with a blank at the start, a dot, "]", "'", '"', "%1" and in Japanese. The
// server's word on whether an alias typed in another letter case is the one written is
// `aliasesFold` (a case-insensitive collation says yes).
struct TwinAssist : Assist {
    struct Table {
        const char* name;
        QStringList columns;
        QStringList keys;
    };
    const std::vector<Table> tables{
        {"T", {"UPPER_C1", "UPPER_C2"}, {"UPPER_C1"}},
        {"t", {"lower_c1"}, {}},
        {"K", {"ID", "id"}, {"ID"}},
        {" t", {"c_blank"}, {}},
        {"a.b", {"c_dot"}, {}},
        {"x]y", {"c_bracket"}, {}},
        {"o'k", {"c_quote"}, {}},
        {"q\"t", {"c_dquote"}, {}},
        {"%1", {"c_percent"}, {}},
        {"販売", {"売上"}, {}},
    };
    void twins(bool aliasesFold)
    {
        auto& f = session->fixture();
        const auto name = column("name", "nvarchar(128)");
        f.exact("select serverproperty('Edition')").returns({column("", "nvarchar(128)")}, {{edition}});
        f.pattern("use \\[.*\\]");
        f.pattern("select name from (master\\.dbo\\.sysdatabases|sys\\.databases) where has_dbaccess\\(name\\) = 1 and name = \\?").returns({name}, {});
        const std::vector<ColumnDesc> cols{column("COLUMN_NAME", "nvarchar(128)"), column("DATA_TYPE", "nvarchar(128)"),
                                           column("CHARACTER_OCTET_LENGTH", "int"), column("NUMERIC_PRECISION", "tinyint"),
                                           column("NUMERIC_SCALE", "int"), column("CHARACTER_MAXIMUM_LENGTH", "int")};
        for (const Table& t : tables) {
            const QString table = QString::fromUtf8(t.name);
            f.pattern("select name from sysobjects where xtype in \\(N'U', N'S', N'V'\\) and schema_name\\(uid\\) = \\? collate "
                      "database_default and name = \\?")
                .returns({name}, {{table}});
            f.rules.back().params = QVariantList{"dbo", table};
            std::vector<QVariantList> rows;
            for (const QString& c : t.columns)
                rows.push_back({c, "int", QVariant(), 10, 0, QVariant()});
            f.pattern("select COLUMN_NAME, DATA_TYPE, CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, "
                      "CHARACTER_MAXIMUM_LENGTH from INFORMATION_SCHEMA\\.COLUMNS where TABLE_SCHEMA = \\? and TABLE_NAME = \\? "
                      "order by ORDINAL_POSITION")
                .returns(cols, rows);
            f.rules.back().params = QVariantList{"dbo", table};
            std::vector<QVariantList> keys;
            for (const QString& k : t.keys)
                keys.push_back({k});
            f.pattern("select b\\.COLUMN_NAME  from sysobjects a.* where a\\.xtype = N'PK' and TABLE_SCHEMA = \\? and TABLE_NAME = \\?")
                .returns({column("COLUMN_NAME", "nvarchar(128)")}, keys);
            f.rules.back().params = QVariantList{"dbo", table};
        }
        f.pattern("select name from sysobjects where xtype in \\(N'U', N'S', N'V'\\).*").returns({name}, {});
        f.pattern("select a\\.base_object_name .*").returns({column("base_object_name", "nvarchar(1035)")}, {});
        f.pattern("select name from sys\\.schemas where name = \\?").returns({name}, {{"dbo"}});
        f.rules.back().params = QVariantList{"dbo"};
        f.pattern("select name from sys\\.schemas where name = \\?").returns({name}, {});
        f.pattern("select name from sysobjects where xtype in \\(N'P', N'RF'.*").returns({name}, {});
        f.pattern("select case when \\? = \\? then 1 else 0 end").returns({column("", "int")}, {{aliasesFold ? 1 : 0}});
    }
    // The columns listed after "*", a key column marked "+"; or "no list".
    static QString columns(const std::optional<CodeAssistList>& l) { return qvtest::ColumnsListed(l, true); }
    // The values the columns' read and the keys' read were sent with.
    QStringList columnReads() const
    {
        QStringList out;
        for (const RecordedStatement& r : session->recorded())
            if (r.sql.contains("INFORMATION_SCHEMA"))
                out << QVariant(r.values).toStringList().join("|");
        return out;
    }
};

} // namespace

TEST_F(TwinAssist, EachNameReachesTheServerAsTypedAndNamesOnlyItsOwnTable)
{
    const QStringList join{"select * from dbo.T a join dbo.t b on a.UPPER_C1 = b.lower_c1"};
    const struct Case {
        const char* token;
        QStringList text;
        const char* apart; // the list where the server tells the alias "A" from "a"
        const char* one;   // where it does not
        const char* read;        // the table the columns were read of, as sent
    } cases[] = {
        {"T.", {}, "UPPER_C1+,UPPER_C2", "UPPER_C1+,UPPER_C2", "T"},
        {"t.", {}, "lower_c1", "lower_c1", "t"},
        {"dbo.t.", {}, "lower_c1", "lower_c1", "t"},
        {"[dbo].[T].", {}, "UPPER_C1+,UPPER_C2", "UPPER_C1+,UPPER_C2", "T"},
        {"dbo.t.lo", {}, "lower_c1", "lower_c1", "t"},
        {"DBO.t.", {}, "no list", "no list", ""},
        {"K.", {}, "ID+,id", "ID+,id", "K"},
        {"[ t].", {}, "c_blank", "c_blank", " t"},
        {"[a.b].", {}, "c_dot", "c_dot", "a.b"},
        {"[x]]y].", {}, "c_bracket", "c_bracket", "x]y"},
        {"[o'k].", {}, "c_quote", "c_quote", "o'k"},
        {"\"q\"\"t\".", {}, "c_dquote", "c_dquote", "q\"t"},
        {"[%1].", {}, "c_percent", "c_percent", "%1"},
        {"販売.", {}, "売上", "売上", "販売"},
        {"b.", join, "lower_c1", "lower_c1", "t"},
        {"a.", join, "UPPER_C1+,UPPER_C2", "UPPER_C1+,UPPER_C2", "T"},
        {"A.", join, "no list", "UPPER_C1+,UPPER_C2", "T"},
        {"B.u", join, "no list", "lower_c1", "t"},
        {"ｂ.", join, "no list", "lower_c1", "t"},                                   // a width twin
        {"タ.", {"select * from dbo.t た"}, "no list", "lower_c1", "t"},           // a kana twin
        {"c.", join, "no list", "no list", ""},                                     // another name
        {"[ x].", {"select * from dbo.[a.b] [ x]"}, "c_dot", "c_dot", "a.b"},
        {"q.", {"select * from dbo.[%1] q, dbo.販売 Q"}, "c_percent", "c_percent", "%1"},
    };
    for (const bool fold : {false, true}) {
        session = std::make_shared<ScriptedSession>();
        conn.Close();
        conn.SetDriver(session);
        conn.Open();
        twins(fold);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(fold ? "aliases fold: " : "aliases apart: ") + c.token);
            session->clearRecord();
            const QString listed = columns(build(QString::fromUtf8(c.token), c.text));
            EXPECT_EQ(listed, QString::fromUtf8(fold ? c.one : c.apart)) << session->statements().join("\n").toStdString();
            const QString read = QString::fromUtf8(c.read);
            if (listed != "no list")
                EXPECT_EQ(columnReads(), QStringList({"dbo|" + read, "dbo|" + read}));
        }
    }
}

// The server is asked about an alias only when it is written otherwise than typed, and then with
// the two spellings.
TEST_F(TwinAssist, AnAliasWrittenOtherwiseIsAskedOfTheServer)
{
    twins(true);
    build("b.", {"select * from dbo.T a join dbo.t b"});
    for (const RecordedStatement& r : session->recorded())
        EXPECT_FALSE(r.sql.startsWith("select case when")) << r.sql.toStdString();
    session->clearRecord();
    build("B.", {"select * from dbo.T a join dbo.t b"});
    QStringList asked;
    for (const RecordedStatement& r : session->recorded())
        if (r.sql.startsWith("select case when"))
            asked << QVariant(r.values).toStringList().join("|");
    EXPECT_EQ(asked, QStringList{"b|B"});
    // A width or kana twin is asked too; a name that differs under every collation is not.
    const struct {
        const char* token;
        QString text;
        QStringList asked;
    } cases[] = {
        {"ｂ.", "select * from dbo.T a join dbo.t b", {QString::fromUtf8("b|ｂ")}},
        {"タ.", QString::fromUtf8("select * from dbo.t た"), {QString::fromUtf8("た|タ")}},
        {"é.", "select * from dbo.t e", {QString::fromUtf8("e|é")}},
        {"c.", "select * from dbo.T a join dbo.t b", {}},
    };
    for (const auto& c : cases) {
        session->clearRecord();
        build(QString::fromUtf8(c.token), {c.text});
        QStringList got;
        for (const RecordedStatement& r : session->recorded())
            if (r.sql.startsWith("select case when"))
                got << QVariant(r.values).toStringList().join("|");
        EXPECT_EQ(got, c.asked) << c.token;
    }
}

// On Azure SQL Database a database written otherwise than the session's own is read on a
// connection of its own, keyed by that exact name, and the connection is let go after the list.
TEST_F(Assist, AzureTakesADatabaseSpeltOtherwiseOnAConnectionOfItsOwn)
{
    azureCatalog();
    auto& f = session->fixture();
    const auto name = column("name", "nvarchar(128)");
    f.pattern("select name from sys\\.databases where name = \\?").returns({name}, {});

    auto other = std::make_shared<ScriptedSession>();
    other->fixture()
        .pattern("select COLUMN_NAME, DATA_TYPE, .*")
        .returns({column("COLUMN_NAME", "nvarchar(128)"), column("DATA_TYPE", "nvarchar(128)"), column("CHARACTER_OCTET_LENGTH", "int"),
                  column("NUMERIC_PRECISION", "tinyint"), column("NUMERIC_SCALE", "int"), column("CHARACTER_MAXIMUM_LENGTH", "int")},
                 {{"Id", "int", QVariant(), 10, 0, QVariant()}});
    other->fixture().rules.back().params = QVariantList{"dbo", "Customers"};
    other->fixture().pattern("select b\\.COLUMN_NAME  from sysobjects a.*").returns({column("COLUMN_NAME", "nvarchar(128)")}, {{"Id"}});
    QStringList opened;
    CodeAssistDatabaseDriver() = [&](const QString& database) {
        opened << database;
        return other;
    };
    session->clearRecord();
    const auto l = build("c.", {"select * from salesdemo.dbo.Customers c"});
    CodeAssistDatabaseDriver() = nullptr;
    ASSERT_TRUE(l) << session->statements().join("\n").toStdString();
    EXPECT_EQ(captions(*l), (QStringList{"*||-1", "Id|int|46"}));
    EXPECT_EQ(opened, QStringList{"salesdemo"}); // one connection for both reads
    EXPECT_EQ(other.use_count(), 1) << "the connection to salesdemo is still held";
    for (const QString& s : session->statements())
        EXPECT_FALSE(s.contains("INFORMATION_SCHEMA")) << s.toStdString();
}
