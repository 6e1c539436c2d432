// Table model, catalog queries and CREATE/DROP script text, without a window.
#include "services/options.h"
#include "tables/table_ddl.h"
#include "tables/table_model.h"
#include "tables/table_queries.h"
#include "tables/table_recreate.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv::table;

namespace {

struct LengthCase {
    const char* type;
    const char* maxLength;
    const char* precision;
    const char* numericScale;
    const char* scale;
    int version;
    const char* expected;
};

class LengthTextTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(LengthTextTest, GridText)
{
    const LengthCase& c = GetParam();
    EXPECT_EQ(LengthText(c.type, c.maxLength, c.precision, c.numericScale, c.scale, c.version), QString(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Types, LengthTextTest,
                         ::testing::Values(LengthCase{"varchar", "-1", "", "", "", 9, "max"},
                                           LengthCase{"nvarchar", "-1", "", "", "", 15, "max"},
                                           LengthCase{"VARBINARY", "-1", "", "", "", 10, "max"},
                                           LengthCase{"varchar", "-1", "", "", "", 8, "-1"},
                                           LengthCase{"varchar", "8000", "", "", "", 8, "8000"},
                                           LengthCase{"nchar", "10", "", "", "", 15, "10"},
                                           LengthCase{"decimal", "", "18", "2", "2", 15, "18,2"},
                                           LengthCase{"float", "", "53", "", "", 10, "53"},
                                           LengthCase{"float", "", "53", "", "", 9, ""},
                                           LengthCase{"datetime2", "", "", "", "7", 15, "7"},
                                           LengthCase{"int", "4", "10", "0", "0", 15, ""}));

TEST(TableModel, IdentityShowsSeedAndIncrementEvenWithoutDefault)
{
    EXPECT_EQ(DefaultCellText(QString(), true, 1, 1), QStringLiteral("IDENTITY(1, 1)"));
    EXPECT_EQ(DefaultCellText(QStringLiteral("((0))"), false, 0, 0), QStringLiteral("((0))"));
    EXPECT_EQ(DefaultCellText(QStringLiteral("NULL"), false, 0, 0), QString());
}

struct QueryCase {
    int version;
    bool azure;
    const char* present;
    const char* absent;
};

class TableQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(TableQueryTest, VersionForms)
{
    const QueryCase& c = GetParam();
    const QueryTarget t{c.version, c.azure, QStringLiteral("Sales]Db")};
    const QString all = TableQuery(t, false) + u'\n' + ColumnQuery(t) + u'\n' + ConstraintQuery(t) + u'\n' +
                        IndexQuery(t) + u'\n' + TriggerQuery(t);
    EXPECT_TRUE(all.contains(QString::fromUtf8(c.present))) << c.present;
    EXPECT_FALSE(all.contains(QString::fromUtf8(c.absent))) << c.absent;
    // The database only bracketed in the switch; names only as parameters.
    for (const QString& q : {TableQuery(t, false), ColumnQuery(t), ConstraintQuery(t), IndexQuery(t), TriggerQuery(t)})
        EXPECT_TRUE(q.startsWith(QStringLiteral("use [Sales]]Db]\r\n"))) << q.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Versions, TableQueryTest,
    ::testing::Values(QueryCase{8, false, "user_name(a.uid)", "schema_name("},
                      QueryCase{8, false, "nvarchar(4000)", "nvarchar(Max)"},
                      QueryCase{8, false, "sysproperties as b", "sys.extended_properties"},
                      QueryCase{8, false, "permissions(obj.id, col.name) != 0", "INFORMATION_SCHEMA"},
                      QueryCase{9, false, "schema_name(a.uid)", "user_name("},
                      QueryCase{9, false, "nvarchar(Max)", "masking_function"},
                      QueryCase{10, false, "sys.extended_properties as b", "sysproperties"},
                      QueryCase{13, false, "maskcol.masking_function", "user_name("},
                      QueryCase{16, false, "sys.masked_columns maskcol", "sys.all_objects where parent_object_id"},
                      QueryCase{12, true, "sys.all_objects where parent_object_id = object_id(quotename(:OWNER)",
                                "sysconstraints"},
                      QueryCase{12, true, "order by IsUnique, b.name", "IsUnique DESC"},
                      QueryCase{15, false, "sysconstraints a inner join sysobjects b", "order by IsUnique, b.name"}));

TEST(TableQueries, TableLookupByParameterAndLikeForTemporaryNames)
{
    const QueryTarget t{15, false, QStringLiteral("db")};
    EXPECT_TRUE(TableQuery(t, false).endsWith(QStringLiteral(" and a.name = :NAME")));
    EXPECT_TRUE(TableQuery(t, true).endsWith(QStringLiteral(" and a.name like :NAME + N'%'")));
    EXPECT_TRUE(TableQuery(t, false).contains(QStringLiteral("where schema_name(a.uid) = :OWNER collate database_default")));
    EXPECT_FALSE(TemporalQuery(15, false).startsWith(QStringLiteral("use ")));
    EXPECT_EQ(DefaultNameQuery(),
              QStringLiteral("select a.name colname, b.name constdefname from syscolumns a join sysobjects b"
                             " on a.cdefault = b.id and a.id = b.parent_obj where a.id = "
                             "object_id(quotename(:OWNER) + '.' + quotename(:TABLENAME))"));
}

TableColumn Col(const char* name, const char* type, const char* length, bool notNull, const char* def = "",
                int loadedRow = 0)
{
    TableColumn c;
    c.name = QString::fromUtf8(name);
    c.type = QString::fromUtf8(type);
    c.length = QString::fromUtf8(length);
    c.notNull = notNull;
    c.defaultValue = QString::fromUtf8(def);
    c.loadedRow = loadedRow;
    return c;
}

struct DdlFixture : ::testing::Test {
    bool saved = qv::qvOption.UseLowerName;
    void SetUp() override { qv::qvOption.UseLowerName = true; }
    void TearDown() override { qv::qvOption.UseLowerName = saved; }
};

using TableDdl = DdlFixture;

DdlOptions NoUse()
{
    DdlOptions o;
    o.writeUse = false;
    return o;
}

// The existing table [dbo].[T] with its one key column [a] int.
TableModel ExistingKeyTable()
{
    TableModel m;
    m.schema = QStringLiteral("dbo");
    m.name = QStringLiteral("T");
    m.isNew = false;
    m.columns << Col("a", "int", "", true, "", 1);
    return m;
}

TEST_F(TableDdl, DropScriptExactText)
{
    TableModel m;
    m.database = QStringLiteral("db");
    m.schema = QStringLiteral("dbo");
    m.name = QStringLiteral("T");
    QStringList lines;
    AppendDropScript(lines, m, DdlOptions{});
    EXPECT_EQ(lines, QStringList({QStringLiteral("use [db]"), QStringLiteral("go"),
                                  QStringLiteral("IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[T]'))"),
                                  QStringLiteral("DROP TABLE [dbo].[T]"), QStringLiteral("go")}));

    // A name with a quote and a bracket stays data.
    m.name = QStringLiteral("O'x]y");
    lines.clear();
    AppendDropScript(lines, m, NoUse());
    EXPECT_EQ(lines, QStringList({QStringLiteral("IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[O''x]]y]'))"),
                                  QStringLiteral("DROP TABLE [dbo].[O'x]]y]"), QStringLiteral("go")}));
}

// A typed xml column's schema collection is its length text, so the type is written with it
// wherever a type is written with its length.
TEST_F(TableDdl, ATypedXmlColumnIsWrittenWithItsSchemaCollection)
{
    const struct {
        bool document;
        const char* schema;
        const char* collection;
        const char* length;
    } cases[] = {
        {false, "dbo", "OrderNoteSchemas", "CONTENT [dbo].[OrderNoteSchemas]"},
        {true, "dbo", "OrderNoteSchemas", "DOCUMENT [dbo].[OrderNoteSchemas]"},
        {false, "Sales Docs", "Note]Schemas", "CONTENT [Sales Docs].[Note]]Schemas]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QString length = XmlLengthText(c.document, QString::fromUtf8(c.schema), QString::fromUtf8(c.collection));
        EXPECT_EQ(length, QString::fromUtf8(c.length));
        EXPECT_TRUE(IsXmlLengthText(length));
        TableModel m;
        m.schema = QStringLiteral("dbo");
        m.name = QStringLiteral("T");
        m.columns << Col("n", "xml", c.length, false);
        EXPECT_EQ(ColumnLine(m, 0, NoUse()),
                  QStringLiteral("    [n]") + QString(31 - 3, u' ') + QStringLiteral("xml(") + QString::fromUtf8(c.length) +
                      QStringLiteral(") NULL,"));
    }
    for (const char* other : {"", "max", "18,2", "CONTENTS"})
        EXPECT_FALSE(IsXmlLengthText(QString::fromUtf8(other))) << other;
    // The read of the collections takes the table's id and names no table.
    EXPECT_TRUE(XmlColumnsQuery().contains(QStringLiteral("c.object_id = :ID")));
    EXPECT_TRUE(XmlColumnsQuery().contains(QStringLiteral("is_xml_document")));
}

TEST_F(TableDdl, NewTableWithKeyIdentityAndDefaults)
{
    TableModel m;
    m.database = QStringLiteral("db");
    m.schema = QStringLiteral("dbo");
    m.name = QStringLiteral("T");
    m.columns << Col("a", "int", "", true, "IDENTITY(1, 1)") << Col("b", "varchar", "max", false)
              << Col("c", "nvarchar", "10", true, "('x')") << Col("d", "decimal", "18,2", false, "((0))");
    m.columns[0].primary = true;
    m.columns[1].collation = QStringLiteral("Japanese_CI_AS");
    QStringList lines;
    AppendCreateScript(lines, m, DdlOptions{});
    const QString pad = QString(31 - 3, u' ');
    EXPECT_EQ(lines, QStringList({QStringLiteral("use [db]"), QStringLiteral("go"), QStringLiteral("CREATE TABLE [dbo].[T]"),
                                  QStringLiteral("("),
                                  QStringLiteral("    [a]") + pad + QStringLiteral("int IDENTITY(1, 1) NOT NULL,"),
                                  QStringLiteral("    [b]") + pad + QStringLiteral("varchar(max) COLLATE Japanese_CI_AS  NULL,"),
                                  QStringLiteral("    [c]") + pad + QStringLiteral("nvarchar(10) DEFAULT N'x' NOT NULL,"),
                                  QStringLiteral("    [d]") + pad + QStringLiteral("decimal(18,2) DEFAULT ((0)) NULL"),
                                  QStringLiteral(")"), QStringLiteral("go"),
                                  QStringLiteral("ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]"),
                                  QStringLiteral("PRIMARY KEY ([a])")}));
}

struct DefaultCase {
    const char* column;
    int loadedRow;
    bool copy;
    const char* def;
    const char* type;
    const char* expected; // text after the type
    const char* loaded = nullptr; // the column's default as loaded (none: it had none)
};

class DefaultConstraintTest : public DdlFixture, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultConstraintTest, ConstraintNameAndValue)
{
    const DefaultCase& c = GetParam();
    TableModel m;
    m.schema = QStringLiteral("dbo");
    m.name = QStringLiteral("T");
    m.isNew = false;
    m.snapshotRows = 1;
    // The loaded row 1 is the column "code" with its default as loaded.
    m.saved << Col("code", c.type, "", false, c.loaded ? c.loaded : "", 1);
    m.defaultColumns << DefaultColumn{QStringLiteral("code"), QStringLiteral("DF_T]code")};
    m.columns << Col(c.column, c.type, "", false, c.def, c.loadedRow);
    DdlOptions o;
    o.copy = c.copy;
    const QString line = ColumnLine(m, 0, o);
    const QString head = QStringLiteral("    [") + QString::fromUtf8(c.column) + u']';
    EXPECT_EQ(line.mid(line.indexOf(QString::fromUtf8(c.type), head.size()) + qstrlen(c.type)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultConstraintTest,
    ::testing::Values(DefaultCase{"code", 1, false, "((0))", "int", " CONSTRAINT [DF_T]]code] DEFAULT ((0)) NULL,"},
                      DefaultCase{"code", 1, true, "((0))", "int", " DEFAULT ((0)) NULL,"},
                      DefaultCase{"code", 2, false, "((0))", "int", " DEFAULT ((0)) NULL,"},
                      DefaultCase{"code", 0, false, "((0))", "int", " DEFAULT ((0)) NULL,"},
                      // The loaded column renamed keeps its default's name; a new column under
                      // the old name gets a default of its own.
                      DefaultCase{"renamed", 1, false, "((0))", "int", " CONSTRAINT [DF_T]]code] DEFAULT ((0)) NULL,"},
                      DefaultCase{"renamed", 1, true, "((0))", "int", " DEFAULT ((0)) NULL,"},
                      DefaultCase{"code", 1, false, "('it''s')", "nchar", " CONSTRAINT [DF_T]]code] DEFAULT N'it''s' NULL,"},
                      DefaultCase{"code", 1, false, "('a')+('b')", "nvarchar", " CONSTRAINT [DF_T]]code] DEFAULT ('a')+('b') NULL,"},
                      DefaultCase{"code", 1, false, "(N'a')", "nvarchar", " CONSTRAINT [DF_T]]code] DEFAULT (N'a') NULL,"},
                      DefaultCase{"code", 1, false, "(getdate())", "datetime", " CONSTRAINT [DF_T]]code] DEFAULT (getdate()) NULL,"},
                      // A loaded default left as it was is written as stored; one the user
                      // changed, or a new column's, gets the N.
                      DefaultCase{"code", 1, false, "('')", "nvarchar", " CONSTRAINT [DF_T]]code] DEFAULT ('') NULL,", "('')"},
                      DefaultCase{"code", 1, false, "('it''s')", "nchar", " CONSTRAINT [DF_T]]code] DEFAULT ('it''s') NULL,",
                                  "('it''s')"},
                      DefaultCase{"code", 1, true, "('')", "ntext", " DEFAULT ('') NULL,", "('')"},
                      DefaultCase{"code", 1, false, "('x')", "nvarchar", " CONSTRAINT [DF_T]]code] DEFAULT N'x' NULL,", "('')"},
                      DefaultCase{"code", 0, false, "('')", "nvarchar", " DEFAULT N'' NULL,", "('')"}));

TEST_F(TableDdl, ExistingTableUsesServerKeyAndComments)
{
    TableModel m;
    m.database = QStringLiteral("db");
    m.schema = QStringLiteral("dbo");
    m.name = QStringLiteral("T");
    m.isNew = false;
    m.snapshotRows = 1;
    m.comment = QStringLiteral("表's");
    m.loadedComment = QStringLiteral("old");
    m.columns << Col("a", "int", "", true, "", 1);
    m.columns[0].primary = false; // no snapshot to compare the key boxes with: the key as loaded
    m.columns[0].comment = QStringLiteral("列");
    m.serverKey = ServerKey{{QStringLiteral("a")}, QStringLiteral("PK_T_1"), true};
    m.storageClause = QStringLiteral("ON [PRIMARY]");
    QStringList lines;
    DdlOptions o;
    o.writeUse = false;
    o.version = 8;
    AppendCreateScript(lines, m, o);
    const QString pad = QString(31 - 3, u' ');
    EXPECT_EQ(lines, QStringList({QStringLiteral("CREATE TABLE [dbo].[T]"), QStringLiteral("("),
                                         QStringLiteral("    [a]") + pad + QStringLiteral("int NOT NULL"), QStringLiteral(")"),
                                         QStringLiteral("ON [PRIMARY]"), QStringLiteral("go"),
                                         QStringLiteral("ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T_1]"),
                                         QStringLiteral("PRIMARY KEY NONCLUSTERED ([a])"), QStringLiteral("ON [PRIMARY]"),
                                         QStringLiteral("go"),
                                         QStringLiteral("EXEC sp_dropextendedproperty N'MS_Description', N'user', N'dbo', N'table', N'T'"),
                                         QStringLiteral("go"),
                                         QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', N'表''s', N'user', N'dbo', N'table', N'T'"),
                                         QStringLiteral("go"),
                                         QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', N'列', N'user', N'dbo', N'table', N'T', N'column', N'a'"),
                                         QStringLiteral("go")}));

    // Re-creating: the fresh table has no comment to drop.
    lines.clear();
    o.recreating = true;
    AppendCreateScript(lines, m, o);
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("sp_dropextendedproperty")));
}

// A comment written back as it was keeps the type it was added with (a varchar one stays
// varchar); a changed comment, or one of a new table, is nvarchar.
TEST_F(TableDdl, ACommentWrittenBackAsItWasKeepsItsType)
{
    qv::source::PropertyValue varchar(QStringLiteral("Customer"));
    varchar.baseType = QStringLiteral("varchar");
    varchar.maxLength = 8;
    varchar.bytes = QStringLiteral("0x437573746F6D6572");
    qv::source::PropertyValue nvarchar(QStringLiteral("Customer"));
    nvarchar.baseType = QStringLiteral("nvarchar");
    const QString typed = QStringLiteral("CONVERT(varchar(8), 0x437573746F6D6572)");
    struct Case {
        const char* what;
        bool isNew;
        bool column; // the comment is the column's, else the table's
        QString comment;
        qv::source::PropertyValue loaded;
        QString has, hasNot;
    } cases[] = {
        {"the table's comment as it was", false, false, "Customer", varchar, typed, "N'Customer'"},
        {"the column's comment as it was", false, true, "Customer", varchar, typed, "N'Customer'"},
        {"a changed comment", false, false, "Customers", varchar, "N'Customers'", "CONVERT("},
        {"a changed column comment", false, true, "Customers", varchar, "N'Customers'", "CONVERT("},
        {"an nvarchar comment", false, false, "Customer", nvarchar, "N'Customer'", "CONVERT("},
        {"a new table", true, false, "Customer", varchar, "N'Customer'", "CONVERT("},
    };
    for (const Case& c : cases) {
        TableModel m;
        m.schema = QStringLiteral("dbo");
        m.name = QStringLiteral("T");
        m.isNew = c.isNew;
        m.snapshotRows = 1;
        m.columns << Col("a", "int", "", true, "", 1);
        if (c.column) {
            m.columns[0].comment = c.comment;
            m.columns[0].loadedComment = *c.loaded.text;
            m.columns[0].loadedCommentValue = c.loaded;
        } else {
            m.comment = c.comment;
            m.loadedComment = *c.loaded.text;
            m.loadedCommentValue = c.loaded;
        }
        DdlOptions o = NoUse();
        o.recreating = true;
        o.version = 15;
        QStringList lines;
        AppendCreateScript(lines, m, o);
        const QString all = lines.join(u'\n');
        EXPECT_TRUE(all.contains(c.has)) << c.what << "\n" << all.toStdString();
        EXPECT_FALSE(all.contains(c.hasNot)) << c.what << "\n" << all.toStdString();
        // The one comment there is, on the table or on its column.
        EXPECT_EQ(all.count(QStringLiteral("sp_addextendedproperty")), 1) << c.what;
        EXPECT_EQ(all.contains(QStringLiteral("column'")), c.column) << c.what;
    }
}

// An IDENTITY column keeps NOT FOR REPLICATION in the table's definition.
TEST_F(TableDdl, AnIdentityKeepsNotForReplication)
{
    struct Case {
        const char* def;
        bool notForReplication;
        const char* expected; // text after the type
    } cases[] = {
        {"IDENTITY(1, 1)", true, " IDENTITY(1, 1) NOT FOR REPLICATION NOT NULL,"},
        {"IDENTITY(1, 1)", false, " IDENTITY(1, 1) NOT NULL,"},
        {"", true, " NOT NULL,"}, // the identity taken away in the grid
    };
    for (const Case& c : cases) {
        TableModel m;
        m.schema = QStringLiteral("dbo");
        m.name = QStringLiteral("T");
        m.isNew = false;
        m.snapshotRows = 1;
        m.columns << Col("id", "bigint", "", true, c.def, 1);
        m.columns[0].notForReplication = c.notForReplication;
        const QString line = ColumnLine(m, 0, DdlOptions{});
        EXPECT_EQ(line.mid(line.indexOf(QStringLiteral("bigint")) + 6), QString::fromUtf8(c.expected)) << c.def;
    }
}

TEST_F(TableDdl, TemporaryTableAndComputedColumn)
{
    TableModel m;
    m.schema = QStringLiteral("dbo");
    m.name = QStringLiteral("work");
    m.temp = TempKind::Local;
    m.comment = QStringLiteral("c");
    m.columns << Col("a", "int", "", false) << Col("b", "int", "", false);
    m.columns[1].computed = QStringLiteral("([a]*(2))");
    QStringList lines;
    AppendCreateScript(lines, m, NoUse());
    // No comment: a temporary table has none.
    const QString pad = QString(31 - 3, u' ');
    EXPECT_EQ(lines, QStringList({QStringLiteral("CREATE TABLE [dbo].[#work]"), QStringLiteral("("),
                                  QStringLiteral("    [a]") + pad + QStringLiteral("int NULL,"),
                                  QStringLiteral("    [b] AS ([a]*(2))"), QStringLiteral(")"), QStringLiteral("go")}));

    // A column whose computed values are stored stays so when the table is created again.
    m.columns[1].persisted = true;
    lines.clear();
    AppendCreateScript(lines, m, NoUse());
    EXPECT_EQ(lines, QStringList({QStringLiteral("CREATE TABLE [dbo].[#work]"), QStringLiteral("("),
                                  QStringLiteral("    [a]") + pad + QStringLiteral("int NULL,"),
                                  QStringLiteral("    [b] AS ([a]*(2)) PERSISTED"), QStringLiteral(")"), QStringLiteral("go")}));

    // NOT NULL comes back with a stored computed column only: the server takes it nowhere else
    // (an expression of NOT NULL columns reads as not nullable without being declared so).
    const struct {
        bool persisted;
        const char* line;
    } notNull[] = {{true, "    [b] AS ([a]*(2)) PERSISTED NOT NULL,"}, {false, "    [b] AS ([a]*(2)),"}};
    m.columns[1].notNull = true;
    for (const auto& c : notNull) {
        m.columns[1].persisted = c.persisted;
        EXPECT_EQ(ColumnLine(m, 1, NoUse()), QString::fromUtf8(c.line));
    }
}

} // namespace

namespace {

// The keys of an existing table come back with their indexes as the catalog holds them: the
// primary key in the CREATE script, each UNIQUE constraint in its ADD, with the options by server
// version (fill factor and PAD_INDEX, IGNORE_DUP_KEY, STATISTICS_NORECOMPUTE, locks, compression
// from 2008; before 2005 fill factor only and the locks by sp_indexoption), the file group of a
// nonclustered key and its disabled state; a heap keeps its own data compression.
TEST_F(TableDdl, KeysKeepTheirIndexOptionsStorageAndState)
{
    CatalogIndex options;
    options.name = QStringLiteral("PK_T");
    options.options.fillFactor = 80;
    options.options.padIndex = true;
    options.options.ignoreDupKey = true;
    options.options.noRecompute = true;
    options.options.rowLocks = false;
    options.options.pageLocks = false;
    options.options.compression = QStringLiteral("1:PAGE");
    CatalogIndex elsewhere;
    elsewhere.name = QStringLiteral("PK_T");
    elsewhere.dataSpace = QStringLiteral("FG_Archive");
    elsewhere.disabled = true;
    CatalogIndex descending;
    descending.name = QStringLiteral("PK_T");
    descending.keys = {QStringLiteral("[a] DESC")};
    struct Case {
        const char* what;
        int version;
        bool nonClustered;
        std::optional<CatalogIndex> index;
        QString heapCompression;
        QStringList key; // after "ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]"
        QStringList table = {QStringLiteral(")"), QStringLiteral("ON [PRIMARY]"), QStringLiteral("go")};
    };
    const QList<Case> cases = {
        {"every option, 2019", 15, false, options, {},
         {"PRIMARY KEY ([a])",
          "WITH (PAD_INDEX = ON, FILLFACTOR = 80, IGNORE_DUP_KEY = ON, STATISTICS_NORECOMPUTE = ON, ALLOW_ROW_LOCKS = OFF, "
          "ALLOW_PAGE_LOCKS = OFF, DATA_COMPRESSION = PAGE)",
          "ON [PRIMARY]", "go"}},
        {"2005: no compression", 9, false, options, {},
         {"PRIMARY KEY ([a])",
          "WITH (PAD_INDEX = ON, FILLFACTOR = 80, IGNORE_DUP_KEY = ON, STATISTICS_NORECOMPUTE = ON, ALLOW_ROW_LOCKS = OFF, "
          "ALLOW_PAGE_LOCKS = OFF)",
          "ON [PRIMARY]", "go"}},
        {"2000: fill factor, the locks by sp_indexoption", 8, false, options, {},
         {"PRIMARY KEY ([a])", "WITH FILLFACTOR = 80", "ON [PRIMARY]", "go",
          "EXEC sp_indexoption N'[dbo].[T].[PK_T]', N'DisAllowRowLocks', TRUE", "go",
          "EXEC sp_indexoption N'[dbo].[T].[PK_T]', N'DisAllowPageLocks', TRUE", "go"}},
        {"nonclustered in its own file group, disabled, on a compressed heap", 15, true, elsewhere, "1:ROW",
         {"PRIMARY KEY NONCLUSTERED ([a])", "ON [FG_Archive]", "go", "ALTER INDEX [PK_T] ON [dbo].[T] DISABLE", "go"},
         {")", "ON [PRIMARY]", "WITH (DATA_COMPRESSION = ROW)", "go"}},
        {"2000: disabled is not written", 8, true, elsewhere, {}, {"PRIMARY KEY NONCLUSTERED ([a])", "ON [FG_Archive]", "go"}},
        {"nonclustered in the default file group", 15, true, CatalogIndex{}, {}, {"PRIMARY KEY NONCLUSTERED ([a])", "go"}},
        {"not read", 15, false, std::nullopt, {}, {"PRIMARY KEY ([a])", "ON [PRIMARY]", "go"}},
        {"descending, 2019", 15, false, descending, {}, {"PRIMARY KEY ([a] DESC)", "ON [PRIMARY]", "go"}},
        {"descending, 2000", 8, false, descending, {}, {"PRIMARY KEY ([a] DESC)", "ON [PRIMARY]", "go"}},
        {"descending, nonclustered", 15, true, descending, {}, {"PRIMARY KEY NONCLUSTERED ([a] DESC)", "go"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableModel m = ExistingKeyTable();
        m.serverKey = ServerKey{{QStringLiteral("a")}, QStringLiteral("PK_T"), c.nonClustered, c.index};
        m.storageClause = QStringLiteral("ON [PRIMARY]");
        m.heapCompression = c.heapCompression;
        DdlOptions o = NoUse();
        o.version = c.version;
        o.withComments = false;
        QStringList lines;
        AppendCreateScript(lines, m, o);
        EXPECT_EQ(lines, QStringList({"CREATE TABLE [dbo].[T]", "(", "    [a]" + QString(28, u' ') + "int NOT NULL"}) + c.table +
                             QStringList{"ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]"} + c.key);
    }

    // A UNIQUE constraint's ADD, its index found by name among the table's.
    CatalogIndex unique = elsewhere;
    unique.name = QStringLiteral("UQ_T");
    unique.options.fillFactor = 90;
    const QList<QVariantList> rows = {{"UQ_T", "b", "2", "0"}, {"UQ_Other", "c", "1", "1"}};
    EXPECT_EQ(UniqueConstraintLines(rows, "[dbo].[T]", {unique}, 15, true),
              QStringList({"ALTER TABLE [dbo].[T] ADD CONSTRAINT [UQ_T] UNIQUE NONCLUSTERED ([b])", "WITH (FILLFACTOR = 90)",
                           "ON [FG_Archive]", "go", "ALTER INDEX [UQ_T] ON [dbo].[T] DISABLE", "go",
                           "ALTER TABLE [dbo].[T] ADD CONSTRAINT [UQ_Other] UNIQUE CLUSTERED ([c] DESC)", "go"}));
    // SQL Server 2000 knows no disabled index: the key is added enabled.
    EXPECT_EQ(UniqueConstraintLines(rows.mid(0, 1), "[dbo].[T]", {unique}, 8, false),
              QStringList({"ALTER TABLE [dbo].[T] ADD CONSTRAINT [UQ_T] UNIQUE NONCLUSTERED ([b])", "WITH FILLFACTOR = 90", "go"}));
    EXPECT_EQ(HeapCompressionQuery("db"),
              "use [db]\r\nselect stuff((select N',' + cast(p.partition_number as nvarchar(10)) + N':' + p.data_compression_desc "
              "from sys.partitions p where p.object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME)) and p.index_id = 0 "
              "order by p.partition_number for xml path('')), 1, 1, N'')");
}

// Data compression by partition is written only where the table (or its key) is created on a
// partition scheme: on a plain file group, without the storage clause or on Azure one partition
// is made, which takes one kind when all had it and the defaults otherwise.
// The key of an existing table is the one the grid ticks: the loaded key as it was (name,
// clustering, options) while the ticks are those loaded, else the ticked columns in grid order
// under the loaded key's name and clustering, or "PK_T" for a table that had none.
TEST_F(TableDdl, TheKeyIsTheOneTheGridTicks)
{
    struct Case {
        const char* what;
        ServerKey key;              // as loaded
        QList<bool> ticks;          // a, b and the new column c
        QString heapCompression;
        QStringList keyLines;       // from the key's ALTER TABLE on, before the comments; empty: no key
        bool renameA = false;
    };
    CatalogIndex filled;
    filled.name = QStringLiteral("PK_T_1");
    filled.options.fillFactor = 80;
    const ServerKey loaded{{QStringLiteral("a")}, QStringLiteral("PK_T_1"), false, filled};
    const ServerKey loadedNonClustered{{QStringLiteral("a")}, QStringLiteral("PK_T_1"), true, {}};
    CatalogIndex descending;
    descending.name = QStringLiteral("PK_T_1");
    descending.keys = {QStringLiteral("[a] DESC")};
    const ServerKey loadedDescending{{QStringLiteral("a")}, QStringLiteral("PK_T_1"), false, descending};
    ServerKey heap;
    ServerKey heapBesideClustered;
    heapBesideClustered.otherClusteredIndex = true;
    const QString add1 = QStringLiteral("ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T_1]");
    const QString addNew = QStringLiteral("ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]");
    const QString on = QStringLiteral("ON [PRIMARY]"), go = QStringLiteral("go");
    const QList<Case> cases = {
        {"ticks as loaded", loaded, {true, false, false}, {}, {add1, "PRIMARY KEY ([a])", "WITH (FILLFACTOR = 80)", on, go}},
        // The loaded key's index options go with the key whose columns the user changed.
        {"a column added to the key", loaded, {true, true, false}, {}, {add1, "PRIMARY KEY ([a], [b])", "WITH (FILLFACTOR = 80)", on, go}},
        {"the key moved to b", loaded, {false, true, false}, {}, {add1, "PRIMARY KEY ([b])", "WITH (FILLFACTOR = 80)", on, go}},
        {"a new column in the key", loaded, {true, false, true}, {}, {add1, "PRIMARY KEY ([a], [c])", "WITH (FILLFACTOR = 80)", on, go}},
        {"a renamed key column with b", loaded, {true, true, false}, {},
         {add1, "PRIMARY KEY ([a2], [b])", "WITH (FILLFACTOR = 80)", on, go}, true},
        {"every tick taken away", loaded, {false, false, false}, {}, {}},
        {"a descending key column stays descending", loadedDescending, {true, true, false}, {},
         {add1, "PRIMARY KEY ([a] DESC, [b])", on, go}},
        {"renamed, it stays descending", loadedDescending, {true, true, false}, {}, {add1, "PRIMARY KEY ([a2] DESC, [b])", on, go},
         true},
        {"a nonclustered key keeps its clustering", loadedNonClustered, {false, true, false}, {},
         {add1, "PRIMARY KEY NONCLUSTERED ([b])", go}},
        {"a heap given a key", heap, {false, true, false}, "1:PAGE",
         {addNew, "PRIMARY KEY ([b])", "WITH (DATA_COMPRESSION = PAGE)", on, go}},
        {"a table with another clustered index given a key", heapBesideClustered, {false, true, false}, {},
         {addNew, "PRIMARY KEY NONCLUSTERED ([b])", go}},
        {"a heap left without a key", heap, {false, false, false}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableModel m;
        m.schema = QStringLiteral("dbo");
        m.name = QStringLiteral("T");
        m.isNew = false;
        m.saved << Col("a", "int", "", true, "", 1) << Col("b", "int", "", true, "", 2);
        m.saved[0].primary = !c.key.columns.isEmpty();
        m.snapshotRows = 2;
        m.columns = m.saved;
        m.columns << Col("c", "int", "", true);
        if (c.renameA)
            m.columns[0].name = QStringLiteral("a2");
        for (int i = 0; i < 3; ++i)
            m.columns[i].primary = c.ticks.at(i);
        m.serverKey = c.key;
        m.storageClause = on;
        m.heapCompression = c.heapCompression;
        DdlOptions o = NoUse();
        o.withComments = false;
        QStringList lines;
        AppendCreateScript(lines, m, o);
        const qsizetype key = lines.indexOf(QRegularExpression("^ALTER TABLE .* ADD CONSTRAINT .*"));
        EXPECT_EQ(key < 0 ? QStringList() : lines.mid(key), c.keyLines) << lines.join("\n").toStdString();
    }
}

TEST_F(TableDdl, CompressionByPartitionOnlyOnAPartitionedTarget)
{
    const QString mixed = QStringLiteral("1:PAGE,2:ROW");
    const QString byKind = QStringLiteral("DATA_COMPRESSION = PAGE ON PARTITIONS (1), DATA_COMPRESSION = ROW ON PARTITIONS (2)");
    struct Case {
        const char* what;
        QString clause;
        bool writeStorage;
        bool azure;
        QString compression; // of the heap and of the clustered key alike
        QString with;        // the items of both WITH lines; empty: no WITH
    };
    const QList<Case> cases = {
        {"on the scheme", "ON [ps](a)", true, false, mixed, byKind},
        {"moved to a file group", "ON [PRIMARY]", true, false, mixed, {}},
        {"moved to a file group, one kind", "ON [PRIMARY]", true, false, "1:PAGE,2:PAGE", "DATA_COMPRESSION = PAGE"},
        {"storage not written", "ON [ps](a)", false, false, mixed, {}},
        {"Azure", "ON [ps](a)", true, true, mixed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CatalogIndex key;
        key.name = QStringLiteral("PK_T");
        key.options.compression = c.compression;
        TableModel m = ExistingKeyTable();
        m.serverKey = ServerKey{{QStringLiteral("a")}, QStringLiteral("PK_T"), false, key};
        m.storageClause = c.clause;
        m.heapCompression = c.compression;
        DdlOptions o = NoUse();
        o.writeStorage = c.writeStorage;
        o.azure = c.azure;
        o.withComments = false;
        QStringList lines;
        AppendCreateScript(lines, m, o);
        const QStringList with = lines.filter(QRegularExpression("^WITH "));
        const QStringList expected =
            c.with.isEmpty() ? QStringList() : QStringList({"WITH (" + c.with + ")", "WITH (" + c.with + ")"});
        EXPECT_EQ(with, expected) << lines.join("\n").toStdString();
    }
    // A UNIQUE constraint's index: by partition only on its own scheme.
    CatalogIndex unique;
    unique.name = QStringLiteral("UQ_T");
    unique.options.compression = mixed;
    const QList<QVariantList> rows = {{"UQ_T", "b", "2", "0"}};
    unique.dataSpace = QStringLiteral("FG_Archive");
    EXPECT_TRUE(UniqueConstraintLines(rows, "[dbo].[T]", {unique}, 15, true).filter("DATA_COMPRESSION").isEmpty());
    unique.dataSpace = QStringLiteral("ps");
    unique.partitionColumn = QStringLiteral("b");
    EXPECT_EQ(UniqueConstraintLines(rows, "[dbo].[T]", {unique}, 15, true).filter("DATA_COMPRESSION"),
              QStringList({"WITH (" + byKind + ")"}));
    EXPECT_TRUE(UniqueConstraintLines(rows, "[dbo].[T]", {unique}, 15, false).filter("DATA_COMPRESSION").isEmpty());
}

// The table's comment is written like its columns' on every server: Azure SQL Database takes
// sp_addextendedproperty as SQL Server does, and the check before COMMIT compares the comment there
// too, so a re-create that left it out was rolled back every time.
TEST_F(TableDdl, TheTablesCommentIsWrittenOnAzureAsElsewhere)
{
    const struct {
        const char* what;
        bool azure;
        bool recreating;
        bool changed;
    } cases[] = {
        {"SQL Server, re-create", false, true, false},
        {"Azure, re-create", true, true, false},
        {"Azure, the comment changed in place", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableModel m = ExistingKeyTable();
        m.columns.last().comment = m.columns.last().loadedComment = QStringLiteral("列");
        m.loadedComment = QStringLiteral("表");
        m.comment = c.changed ? QStringLiteral("新しい表") : m.loadedComment;
        DdlOptions o = NoUse();
        o.version = 12;
        o.azure = c.azure;
        o.recreating = c.recreating;
        QStringList lines;
        AppendCreateComments(lines, m, o);
        const QStringList table = lines.filter("sp_addextendedproperty").filter(QRegularExpression("N'table', N'T'$"));
        ASSERT_EQ(table.size(), 1) << lines.join("\n").toStdString();
        EXPECT_TRUE(table.first().contains(c.changed ? "新しい表" : "N'表'")) << table.first().toStdString();
        EXPECT_EQ(lines.filter("sp_dropextendedproperty").filter(QRegularExpression("N'table', N'T'$")).size(), c.recreating ? 0 : 1) << lines.join("\n").toStdString();
    }
}

} // namespace
