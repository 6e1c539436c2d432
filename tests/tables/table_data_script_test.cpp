// The rows of a table in the script output: the text pieces without a window, then the script
// output run of the connection window on the scripted session (files as written).
#include "tables/table_data_script.h"

#include "services/options.h"
#include "services/textfiles.h"
#include "connection/script_output.h"
#include "objects/index_text.h"
#include "tables/storage_text.h"
#include "platform/exceptions.h"
#include "support/test_env.h"
#include "support/box_question_helper.h"
#include "support/modal_helper.h"
#include "platform/textcodec.h"
#include "tables/define_script.h"
#include "tables/table_session_helper.h"
#include "support/sent_statement.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::table;
using namespace qvtest;

TEST(TableDataScript, DataFilePathByModeTreeOrderAndSubFolders)
{
    struct Case {
        int mode;
        bool oneScript, dir, databasesFirst;
        QString path;
        bool append;
    };
    const QList<Case> cases = {
        {0, false, true, true, "", false},
        {1, true, true, true, "", false},
        {1, false, false, true, "/out/sales/dbo/DATA/T.SQL", false},
        {1, false, true, false, "/out/DATA/sales/dbo/T.SQL", false},
        {2, false, true, true, "/out/sales/dbo/_DATA.SQL", true},
        {2, false, true, false, "/out/TABLE/_DATA.SQL", true},
        {2, false, false, false, "/out/_DATA.SQL", true},
    };
    for (const Case& c : cases) {
        const DataFilePlace p = DataFilePath({"/out", "sales", "dbo", "T", c.mode, c.oneScript, c.dir, c.databasesFirst});
        EXPECT_EQ(p.path, c.path) << c.mode << c.dir << c.databasesFirst;
        EXPECT_EQ(p.append, c.append) << c.mode;
    }
    // A name never leaves the chosen folder.
    EXPECT_FALSE(DataFilePath({"/out", "sales", "..", "../x", 1, false, false, true}).path.contains("/../"));
}

TEST(TableDataScript, ListsAreCutAfterTheItemThatPassesSeventyCharacters)
{
    QStringList values;
    for (int i = 0; i < 8; ++i)
        values << "'" + QString(10, QChar(u'a' + i)) + "'";
    const QStringList lines = InsertRowLines("[dbo].[T]", {}, values);
    EXPECT_EQ(lines, QStringList({"INSERT INTO [dbo].[T]",
                                  " VALUES('aaaaaaaaaa','bbbbbbbbbb','cccccccccc','dddddddddd','eeeeeeeeee',",
                                  "'ffffffffff','gggggggggg','hhhhhhhhhh')", "go"}));
    EXPECT_EQ(InsertRowLines("[T]", {"[a]", "[b]"}, {"1", "NULL"}),
              QStringList({"INSERT INTO [T]", " ([a],[b])", " VALUES(1,NULL)", "go"}));
}

static TableColumn Col(const char* name, const char* type)
{
    TableColumn c;
    c.name = QString::fromUtf8(name);
    c.type = QString::fromUtf8(type);
    return c;
}

TEST(TableDataScript, ComputedRowVersionAndPeriodColumnsAreNotWritten)
{
    TableColumn id = Col("id", "int");
    id.defaultValue = "IDENTITY(1, 1)";
    TableColumn total = Col("total", "int");
    total.computed = "([a]+(1))";
    const TableColumn a = Col("a", "int"), rv = Col("rv", "rowversion"), odd = Col("x]y", "int");
    const TableColumn from = Col("ValidFrom", "datetime2");
    DataColumns plan = PlanDataColumns({a, total, rv, odd, from}, {"a", "total", "rv", "x]y", "ValidFrom"}, {"ValidFrom"});
    EXPECT_FALSE(plan.identity);
    EXPECT_EQ(plan.written, QList<bool>({true, false, false, true, false}));
    EXPECT_EQ(plan.columnList, QStringList({"[a]", "[x]]y]"}));
    plan = PlanDataColumns({a}, {"a"});
    EXPECT_TRUE(plan.columnList.isEmpty()); // a plain table: no column list
    plan = PlanDataColumns({id, a}, {"id", "a"});
    EXPECT_TRUE(plan.identity);
    EXPECT_EQ(plan.columnList, QStringList({"[id]", "[a]"}));
    // A case-only twin of a computed or row-version column is a column of its own, written; the
    // awkward names each by their exact name.
    TableColumn upper = Col("TOTAL", "int"), twin = Col("Rv", "int");
    const TableColumn blank = Col(" a", "int"), dot = Col("a.b", "int"), quote = Col("'\"%1", "int"), kanji = Col("合計", "int");
    TableColumn kanjiComputed = Col("合計２", "int");
    kanjiComputed.computed = "([合計]*(2))";
    plan = PlanDataColumns({total, upper, rv, twin, blank, dot, quote, kanji, kanjiComputed},
                           {"total", "TOTAL", "rv", "Rv", " a", "a.b", "'\"%1", "合計", "合計２"});
    EXPECT_EQ(plan.written, QList<bool>({false, true, false, true, true, true, true, true, false}));
    EXPECT_EQ(plan.columnList, QStringList({"[TOTAL]", "[Rv]", "[ a]", "[a.b]", "['\"%1]", "[合計]"}));
}

namespace {

struct TableScriptOutput : TableSession {
    QTemporaryDir dir;
    void SetUp() override
    {
        TableSession::SetUp();
        ConnectSales();
        NotVersioned(session->fixture());
        qv::qvOption.Encoding = 2;
        ScriptOption = TScriptOption{};
        ScriptOption.Path = dir.path();
        ScriptOption.Insert = true;
        ScriptOption.Owner = qmAlways;
    }
    void Rows(const QString& table, const std::vector<qv::db::ColumnDesc>& columns, const std::vector<QVariantList>& rows)
    {
        session->fixture().pattern("use \\[sales\\]\\s+SELECT \\* FROM \\[dbo\\]\\.\\[" + table + "\\]").returns(columns, rows);
    }
    // Writes the tables' scripts as the connection window's script output does.
    void Output(const QStringList& tables)
    {
        ScriptOutputRun run({conn->session(), conn}, {dir.path(), {}, false});
        run.begin();
        for (const QString& t : tables)
            run.write({"sales", "dbo", t, "TABLE", {}});
        EXPECT_TRUE(run.failures().isEmpty()) << run.failures().join("\n").toStdString();
    }
    QString Read(const QString& name) const
    {
        QFile f(dir.path() + "/" + name);
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return QString::fromUtf8(f.readAll());
    }
};

const QList<TableColumnRow> IdentityColumns = {
    {"id", "int", "", false, true, true},
    {"name", "nvarchar", "20"},
    {"bin", "varbinary", "16"},
    {"guid", "uniqueidentifier", ""},
    {"at", "datetime2", "", true, false, false, 7},
    {"note", "varchar", "10"},
};

} // namespace

TEST_F(TableScriptOutput, EveryValueIsWrittenAsALiteralThatGivesItBack)
{
    AddTable("T", 1001, IdentityColumns);
    using qv::db::column;
    Rows("T",
         {column("id", "int"), column("name", "nvarchar(20)"), column("bin", "varbinary(16)"),
          column("guid", "uniqueidentifier"), column("at", "datetime2(7)"), column("note", "varchar(10)")},
         {{1, "O'Brien", "0x00FF10", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "2024-05-06 07:08:09.1234567", ""},
          {2, QVariant(), QVariant(), QVariant(), QVariant(), "x"}});
    Output({"T"});
    const QString text = Read("T.SQL");
    const qsizetype data = text.indexOf("SET IDENTITY_INSERT");
    ASSERT_GT(data, 0) << text.toStdString();
    EXPECT_TRUE(text.left(data).contains("CREATE TABLE [dbo].[T]"));
    EXPECT_EQ(text.mid(data), "SET IDENTITY_INSERT [dbo].[T] ON\r\ngo\r\n"
                              "INSERT INTO [dbo].[T]\r\n"
                              " ([id],[name],[bin],[guid],[at],[note])\r\n"
                              " VALUES(1,N'O''Brien',0x00FF10,'6F9619FF-8B86-D011-B42D-00C04FC964FF',"
                              "'2024-05-06T07:08:09.1234567',\r\n'')\r\ngo\r\n"
                              "INSERT INTO [dbo].[T]\r\n"
                              " ([id],[name],[bin],[guid],[at],[note])\r\n"
                              " VALUES(2,NULL,NULL,NULL,NULL,'x')\r\ngo\r\n"
                              "SET IDENTITY_INSERT [dbo].[T] OFF\r\ngo\r\n");
}

TEST_F(TableScriptOutput, SeparateFileModeAppendsEveryTableOfTheRunToOneDataFile)
{
    ScriptOption.InsertMode = pmSeparateFile;
    ScriptOption.Database = qmAlways;
    AddTable("A", 1001, {{"code", "nvarchar", "5"}});
    AddTable("B", 1002, {{"n", "int", ""}});
    AddTable("E", 1003, {{"n", "int", ""}});
    using qv::db::column;
    Rows("A", {column("code", "nvarchar(5)")}, {{"a1"}, {"a2"}});
    Rows("B", {column("n", "int")}, {{7}});
    Rows("E", {column("n", "int")}, {});
    Output({"A", "E", "B"});
    EXPECT_EQ(Read("_DATA.SQL"), "use [sales]\r\ngo\r\n"
                                 "INSERT INTO [dbo].[A]\r\n VALUES(N'a1')\r\ngo\r\n"
                                 "INSERT INTO [dbo].[A]\r\n VALUES(N'a2')\r\ngo\r\n"
                                 "use [sales]\r\ngo\r\n"
                                 "INSERT INTO [dbo].[B]\r\n VALUES(7)\r\ngo\r\n");
    EXPECT_FALSE(Read("A.SQL").contains("INSERT")) << Read("A.SQL").toStdString();
    EXPECT_TRUE(Read("A.SQL").contains("CREATE TABLE [dbo].[A]"));
    // The table without rows writes no data statements; with its own files it would make none.
    ScriptOption.InsertMode = pmSeparateFolder;
    Output({"E"});
    EXPECT_FALSE(QDir(dir.path() + "/sales").exists());
    Output({"B"});
    EXPECT_EQ(Read("sales/dbo/DATA/B.SQL"), "use [sales]\r\ngo\r\nINSERT INTO [dbo].[B]\r\n VALUES(7)\r\ngo\r\n");
}

// The rows' data file in SHIFT-JIS, of a row SHIFT-JIS cannot hold: the program's question names
// the data file (not the file the rows are first written to) and comes before the row reaches
// it. UTF-8 writes the file in UTF-8 with its mark (what a file appended to held goes into UTF-8
// with it); replacements write "?"; キャンセル leaves the earlier file as it was, no file beside
// it, and names the table among those not written. Files read back byte for byte.
TEST_F(TableScriptOutput, ARowTheCodePageCannotHoldIsAskedAboutBeforeItsDataFile)
{
    qv::qvOption.Encoding = 0; // SHIFT-JIS
    AddTable("U", 1001, {{"s", "nvarchar", "10"}});
    using qv::db::column;
    Rows("U", {column("s", "nvarchar(10)")}, {{"a"}, {QString::fromUtf8("b😀")}});
    const qv::TextEncoding& sjis = qv::TextEncoding::get(qv::TextEncoding::Ansi);
    const QByteArray bom("\xEF\xBB\xBF");
    const QString earlier = QString::fromUtf8("-- 以前の出力\r\n");
    const QString rows = QString::fromUtf8("INSERT INTO [dbo].[U]\r\n VALUES(N'a')\r\ngo\r\n"
                                           "INSERT INTO [dbo].[U]\r\n VALUES(N'b😀')\r\ngo\r\n");
    const QString utf8 = QString::fromUtf8("UTF-8で出力(&U)"), replace = QString::fromUtf8("置き換えて出力(&R)"),
                  cancel = QString::fromUtf8("キャンセル");
    struct Case {
        const char* what;
        int mode;
        QString button;
        QByteArray file;
        int line; // of the question
    };
    const QList<Case> cases{
        {"a file a table, UTF-8", pmSeparateFolder, utf8, bom + rows.toUtf8(), 5},
        {"a file a table, replacements", pmSeparateFolder, replace, sjis.encode(rows), 5},
        {"a file a table, cancelled", pmSeparateFolder, cancel, sjis.encode(earlier), 5},
        {"one data file, UTF-8", pmSeparateFile, utf8, bom + (earlier + rows).toUtf8(), 6},
        {"one data file, cancelled", pmSeparateFile, cancel, sjis.encode(earlier), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir.path()).removeRecursively();
        ScriptOption.InsertMode = c.mode;
        const QString folder = c.mode == pmSeparateFolder ? dir.path() + "/sales/dbo/DATA" : dir.path();
        const QString name = c.mode == pmSeparateFolder ? "U.SQL" : "_DATA.SQL";
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            QFile f(folder + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(sjis.encode(earlier));
        }
        QString question;
        noteAndAnswerBox(question, c.button);
        ScriptOutputRun run({conn->session(), conn}, {dir.path(), {}, false});
        run.begin();
        run.write({"sales", "dbo", "U", "TABLE", {}});
        EXPECT_TRUE(question.startsWith(name + QString::fromUtf8(" の %1 行目の 12 文字目 の「😀」").arg(c.line)))
            << question.toStdString();
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.file);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^" + QRegularExpression::escape(name))),
                  QStringList{name})
            << "no file is left beside it";
        EXPECT_EQ(run.failures(), c.button == cancel ? QStringList{QString::fromUtf8("dbo.U: データの出力をキャンセルしました: ") +
                                                                   folder + "/" + name}
                                                     : QStringList{});
    }
}

namespace {

// The answers of the index window's load of dbo.Orders.IX_Orders (version 15).
void IndexLoad(qv::db::Fixture& f)
{
    using qv::db::column;
    const auto rule = [&f](const QString& sql, const QVariantList& params, std::vector<qv::db::ColumnDesc> cols,
                           std::vector<QVariantList> rows) {
        TableSession::Params(f.exact(qvtest::AsSent(sql)), params).returns(std::move(cols), std::move(rows));
    };
    rule(index::IndexSql(15, "sales", "dbo", "Orders"), {"IX_Orders", "dbo"},
         {column("", "nvarchar(128)"), column("", "nvarchar(128)"), column("type", "tinyint"), column("is_unique", "bit"),
          column("is_disabled", "bit"), column("fill_factor", "tinyint"), column("is_primary_key", "bit"),
          column("is_unique_constraint", "bit"), column("is_padded", "bit"), column("filter_definition", "nvarchar(max)")},
         {{"sales", "Orders", 2, false, false, 0, false, false, false, QVariant()}});
    rule(storage::DataSpaceTypeSql(46), {"dbo", "IX_Orders"}, {column("type", "char(2)")}, {{"FG"}});
    rule(storage::FileGroupSql(46, 15), {"dbo", "IX_Orders", "dbo", "Orders"}, {column("", "sysname")}, {{"PRIMARY"}});
    rule(index::TableColumnSql(), {"dbo", "Orders"}, {column("name", "sysname")}, {{"OrderID"}, {"CustomerID"}});
    rule(index::KeyColumnSql(15), {"dbo", "Orders", "IX_Orders"}, {column("name", "sysname"), column("d", "int")},
         {{"CustomerID", 0}});
    rule(index::IncludedColumnSql(), {"dbo", "Orders", "IX_Orders"}, {column("name", "sysname")}, {});
}

} // namespace

TEST_F(TableScriptOutput, IndexOptionWritesTheIndexesThatNoConstraintImplements)
{
    ScriptOption.Insert = false;
    ScriptOption.Index = true;
    AddTable("Orders", 1001, {{"OrderID", "int", "", false, false, true}, {"CustomerID", "int", ""}});
    qv::db::Fixture& f = session->fixture();
    using qv::db::column;
    Params(f.pattern("select name from sys\\.indexes where .*"), {"dbo", "Orders"})
        .returns({column("name", "sysname")}, {{"PK_Orders"}, {"IX_Orders"}});
    Params(f.pattern("select object_name\\(a\\.id\\) from sysconstraints .*"), {"dbo", "Orders", "PK_Orders"})
        .returns({column("", "sysname")}, {{"Orders"}});
    Params(f.pattern("select object_name\\(a\\.id\\) from sysconstraints .*"), {"dbo", "Orders", "IX_Orders"})
        .returns({column("", "sysname")}, {});
    IndexLoad(f);
    Output({"Orders"});
    const QString text = Read("Orders.SQL");
    EXPECT_TRUE(text.contains("CREATE TABLE [dbo].[Orders]")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("go\r\nCREATE INDEX [IX_Orders]\r\nON [dbo].[Orders]\r\n([CustomerID])\r\nON [PRIMARY]\r\ngo\r\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("PK_Orders]\r\nON")) << text.toStdString();

    // The DROP pass of the routine writes the DROP statement only: no rows are read, no index.
    ScriptOption.Insert = true;
    ScriptOption.Drop = true;
    const qsizetype mark = Mark();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_THROW(DefinitionScripts().value(45)(conn, {45, "sales", "dbo", "Orders", {}, {}, {}}, buffer), EAbort);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data().constData()), buffer.data().size() / 2),
              "IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[Orders]'))\r\n"
              "DROP TABLE [dbo].[Orders]\r\ngo\r\n");
    for (const QString& sent : StatementsFrom(mark))
        EXPECT_FALSE(sent.contains("SELECT *") || sent.contains("select name from sys.indexes")) << sent.toStdString();
}
