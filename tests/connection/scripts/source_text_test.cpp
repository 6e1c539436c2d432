// The source windows' text without a window: the header rewrite, the batches with their
// editor lines, the error lines mapped back, and the statements that put back what a
// DROP + CREATE loses.
#include "connection/source_text.h"

#include <optional>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::source;

TEST(SourceText, HeaderRewrite)
{
    const struct {
        Kind kind;
        QString in;
        QString out;
    } cases[] = {
        // lower case with extra blanks: the ON clause starts the next line
        {Kind::Trigger, "create   trigger dbo.t_x on dbo.T for insert as select 1",
         "CREATE TRIGGER [dbo].[t_x]\r\non dbo.T for insert as select 1"},
        // the letters "on" inside a name do not end the header
        {Kind::Trigger, "CREATE TRIGGER trg_Person on Person AFTER UPDATE AS RETURN",
         "CREATE TRIGGER [dbo].[t_x]\r\non Person AFTER UPDATE AS RETURN"},
        // a leading comment that holds the word CREATE stays
        {Kind::Trigger, "/* CREATE TRIGGER old on x */\r\n-- create it\r\nCREATE TRIGGER t\r\nON T FOR DELETE AS RETURN",
         "/* CREATE TRIGGER old on x */\r\n-- create it\r\nCREATE TRIGGER [dbo].[t_x]\r\nON T FOR DELETE AS RETURN"},
        // ON inside a bracketed name or a literal is no header end
        {Kind::Trigger, "CREATE TRIGGER [a on b] ON [T] AS select 'x on y'",
         "CREATE TRIGGER [dbo].[t_x]\r\nON [T] AS select 'x on y'"},
        // a comment right before ON
        {Kind::Trigger, "create trigger t/*c*/ON T AS RETURN", "CREATE TRIGGER [dbo].[t_x]\r\nON T AS RETURN"},
        // procedure parameters: the letters "as" inside GetLastOrders do not end the header
        {Kind::Procedure, "create proc dbo.GetLastOrders @Id int as select 1",
         "CREATE PROCEDURE [dbo].[t_x]\r\n@Id int as select 1"},
        {Kind::Procedure, "CREATE PROC dbo.p AS select 1", "CREATE PROCEDURE [dbo].[t_x]\r\nAS select 1"},
        // a numbered procedure whose name holds "(", "@" and " as ": the header ends after ";2"
        {Kind::Procedure, "create procedure [p (@x) as y];2 @a int as select 1", "CREATE PROCEDURE [dbo].[t_x]\r\n@a int as select 1"},
        {Kind::Procedure, "CREATE PROC dbo.[o'k%1];3\r\nAS select 3", "CREATE PROCEDURE [dbo].[t_x]\r\nAS select 3"},
        // options before AS stay
        {Kind::Procedure, "create procedure p with recompile as select 1",
         "CREATE PROCEDURE [dbo].[t_x]\r\nwith recompile as select 1"},
        {Kind::Procedure, "create procedure p\r\n(@a int)\r\nas select @a",
         "CREATE PROCEDURE [dbo].[t_x]\r\n(@a int)\r\nas select @a"},
        {Kind::Procedure, "CREATE OR ALTER PROCEDURE dbo.p AS select 1", "CREATE PROCEDURE [dbo].[t_x]\r\nAS select 1"},
        {Kind::Function, "CREATE FUNCTION dbo.f(@a int) RETURNS int AS BEGIN RETURN @a END",
         "CREATE FUNCTION [dbo].[t_x]\r\n(@a int) RETURNS int AS BEGIN RETURN @a END"},
        {Kind::View, "create view v as select 1 as a", "CREATE VIEW [dbo].[t_x]\r\nas select 1 as a"},
        // a one-line view keeps its body
        {Kind::View, "create view dbo.v with schemabinding as select a from dbo.T",
         "CREATE VIEW [dbo].[t_x]\r\nwith schemabinding as select a from dbo.T"},
        // no CREATE in code, or no header end: unchanged
        {Kind::Trigger, "-- CREATE TRIGGER t ON T", "-- CREATE TRIGGER t ON T"},
        {Kind::Procedure, "select 1", "select 1"},
        {Kind::Trigger, "CREATE TRIGGER t", "CREATE TRIGGER t"},
        // CREATE as part of a word is not the header
        {Kind::Procedure, "select createdate from T", "select createdate from T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RewriteHeader(c.in, c.kind, "[dbo].[t_x]"), c.out) << c.in.toStdString();
    EXPECT_EQ(RewriteHeader("create view v as select 1", Kind::View, "[dbo].[v]", "ALTER"),
              "ALTER VIEW [dbo].[v]\r\nas select 1");
}

TEST(SourceText, BatchesKnowTheirEditorLine)
{
    const QStringList lines{"use [sales]", "go", "CREATE PROCEDURE [dbo].[p]", "AS", "select ':x'  ", " GO ",
                            "", "go", "GRANT EXECUTE ON [dbo].[p] TO [u1]"};
    const QList<Batch> b = Batches(lines);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0].text, "use [sales]");
    EXPECT_EQ(b[0].firstLine, 0);
    EXPECT_EQ(b[1].text, "CREATE PROCEDURE [dbo].[p]\r\nAS\r\nselect ':x'  "); // as written, blanks kept
    EXPECT_EQ(b[1].firstLine, 2);
    EXPECT_EQ(b[2].text, "GRANT EXECUTE ON [dbo].[p] TO [u1]");
    EXPECT_EQ(b[2].firstLine, 8);
    EXPECT_EQ(TextLines("a\r\nb\nc\rd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_TRUE(TextLines("").isEmpty());
}

TEST(SourceText, ErrorLinesAreMappedToEditorLines)
{
    // A server error on line 5 of the batch that starts on editor row 2 is line 7 of the editor.
    const QStringList items = ErrorItems(QString::fromUtf8("行番号 5: 'x' 付近に不適切な構文があります。\r\n\r\nsecond line\nlast"));
    EXPECT_EQ(items.size(), 4);
    EXPECT_EQ(MapErrorLines(items, 2),
              QStringList({QString::fromUtf8("行番号7: 'x' 付近に不適切な構文があります。"), "", "second line", "last"}));
    // The server's line numbers come with the records.
    EXPECT_EQ(NumberErrorItems({"a", "b"}, {5, 0}), QStringList({QString::fromUtf8("行番号 5: a"), "b"}));
    EXPECT_EQ(NumberErrorItems({"a", "b"}, {5}), QStringList({"a", "b"}));
    EXPECT_EQ(MapErrorLines(NumberErrorItems({"x: y"}, {5}), 2), QStringList({QString::fromUtf8("行番号7: x: y")}));
    const struct {
        QString item;
        int line;
        int row;
    } cases[] = {
        {QString::fromUtf8("行番号7: x"), 7, 6},
        {"Msg: no number", 0, 0},
        {"no colon", 0, 0},
        {QString::fromUtf8("行番号 999: past the end"), 999, 9},
        {QString::fromUtf8("行番号-3: negative"), -3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorItemLine(c.item), c.line) << c.item.toStdString();
        EXPECT_EQ(ErrorItemRow(c.item, 9), c.row) << c.item.toStdString();
    }
}

TEST(SourceText, ReadingQueriesByVersion)
{
    EXPECT_EQ(SourceQuery(15, false, "sales"),
              "use [sales]\r\nselect definition from sys.sql_modules where object_id = object_id(:NAME)");
    EXPECT_EQ(SourceQuery(12, true, "sales"),
              "use [sales]\r\nselect definition from sys.sql_modules where object_id = object_id(:NAME)");
    // pieces with their stored length: never len(), which drops blanks at the piece's end
    const QString v8 = SourceQuery(8, false, "sales");
    EXPECT_TRUE(v8.contains("datalength(text) / 2")) << v8.toStdString();
    EXPECT_FALSE(v8.contains("len(")) << v8.toStdString();
    // with each piece's own flag: an encrypted module's pieces hold its encrypted bytes
    EXPECT_EQ(v8, "use [sales]\r\nselect text, datalength(text) / 2, encrypted from syscomments where id = object_id(:NAME) "
                  "and number < 2 order by colid");
    EXPECT_EQ(SourceQuery(8, true, "sales"), SourceQuery(12, true, "sales"));
}

TEST(SourceText, StatementsThatPutBackWhatARecreateLoses)
{
    EXPECT_EQ(AddPropertyStatement(15, Kind::Procedure, "dbo", "p", "", false, "MS_Description", "It's"),
              "EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'It''s', @level0type = N'SCHEMA', "
              "@level0name = N'dbo', @level1type = N'PROCEDURE', @level1name = N'p'");
    EXPECT_EQ(AddPropertyStatement(8, Kind::Trigger, "dbo", "t", "V", true, "n", "v"),
              "EXEC sp_addextendedproperty @name = N'n', @value = N'v', @level0type = N'USER', @level0name = N'dbo', "
              "@level1type = N'VIEW', @level1name = N'V', @level2type = N'TRIGGER', @level2name = N't'");
    EXPECT_EQ(DisableTriggerStatement(15, "dbo", "t]x", "T"), "DISABLE TRIGGER [dbo].[t]]x] ON [dbo].[T]");
    EXPECT_EQ(DisableTriggerStatement(8, "dbo", "t", "T"), "ALTER TABLE [dbo].[T] DISABLE TRIGGER [t]");
    EXPECT_EQ(PropertyQuery(15, Kind::Trigger, false, "sales"),
              "use [sales]\r\nselect name, convert(nvarchar(4000), value)" + TypedValueColumns("value") +
                  " from sys.fn_listextendedproperty(NULL, "
              "N'SCHEMA', :OWNER, N'TABLE', :PARENT, N'TRIGGER', :NAME) order by name");
    EXPECT_EQ(PropertyQuery(8, Kind::Function, false, "sales"),
              "use [sales]\r\nselect name, convert(nvarchar(4000), value)" + TypedValueColumns("value") +
                  " from ::fn_listextendedproperty(NULL, "
              "N'USER', :OWNER, N'FUNCTION', :NAME, NULL, NULL) order by name");
    Keep k;
    k.permissions = {"GRANT EXECUTE ON [dbo].[p] TO [u1]"};
    k.properties = {"EXEC sp_addextendedproperty x"};
    k.disableTrigger = "DISABLE TRIGGER y";
    EXPECT_EQ(k.Statements(), QStringList({"GRANT EXECUTE ON [dbo].[p] TO [u1]", "EXEC sp_addextendedproperty x",
                                           "DISABLE TRIGGER y"}));
}

// The extended properties of the holders a drop takes them from, read before the drop and written
// back on the holder after the create, per version: from 2005 sys.extended_properties by class,
// major and minor id (an index: 7, the table's object id and the index's id; a sequence or synonym:
// 1; a schema: 3; a user or role: 4); before 2005 ::fn_listextendedproperty at the levels where
// the kind exists then (an index under TABLE and VIEW, a user or role under USER); nothing where
// the kind does not exist (a sequence before 2012, a synonym or schema before 2005).
TEST(SourceText, TheExtendedPropertiesOfEveryHolderAreReadAndWrittenBackPerVersion)
{
    const PropertyHolder index{Holder::Index, "dbo", "Orders", "IX_1"};
    const PropertyHolder sequence{Holder::Sequence, "dbo", "", "Seq"};
    const PropertyHolder synonym{Holder::Synonym, "sales", "", "Syn"};
    const PropertyHolder schema{Holder::Schema, "", "", "Reports"};
    const PropertyHolder principal{Holder::Principal, "", "", "Tanaka"};
    const QString use = "use [d]\r\n";
    const QString typed = TypedValueColumns("p.value"), typed2000 = TypedValueColumns("value");
    const QString ep = "select p.name, convert(nvarchar(4000), p.value)" + typed + " from sys.extended_properties p where p.class = ";
    struct Case {
        const char* what;
        int dbVer;
        PropertyHolder at;
        QString query;
        QStringList params;
        QString written; // the levels of the statement written back for a row that is not on a view
    };
    const Case cases[] = {
        {"index", 15, index,
         use + "select p.name, convert(nvarchar(4000), p.value), objectproperty(p.major_id, 'IsView')" + typed + " from sys.extended_properties p "
               "where p.class = 7 and p.major_id = object_id(:PARENT) and p.minor_id = (select i.index_id from sys.indexes i "
               "where i.object_id = object_id(:PARENT) and i.name = :NAME) order by p.name",
         {"[dbo].[Orders]", "IX_1"},
         "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Orders', @level2type = N'INDEX', "
         "@level2name = N'IX_1'"},
        {"index before 2005", 8, index,
         use + "select name, convert(nvarchar(4000), value), 0" + typed2000 + " from ::fn_listextendedproperty(NULL, N'USER', :OWNER, N'TABLE', :TABLE, "
               "N'INDEX', :NAME) union all select name, convert(nvarchar(4000), value), 1" + typed2000 + " from ::fn_listextendedproperty(NULL, N'USER', "
               ":OWNER, N'VIEW', :TABLE, N'INDEX', :NAME) order by 1",
         {"dbo", "Orders", "IX_1"},
         "@level0type = N'USER', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Orders', @level2type = N'INDEX', "
         "@level2name = N'IX_1'"},
        {"sequence", 11, sequence, use + ep + "1 and p.major_id = object_id(:NAME) and p.minor_id = 0 order by p.name", {"[dbo].[Seq]"},
         "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'SEQUENCE', @level1name = N'Seq'"},
        {"sequence before 2012", 10, sequence, "", {"[dbo].[Seq]"}, ""},
        {"synonym", 9, synonym, use + ep + "1 and p.major_id = object_id(:NAME) and p.minor_id = 0 order by p.name", {"[sales].[Syn]"},
         "@level0type = N'SCHEMA', @level0name = N'sales', @level1type = N'SYNONYM', @level1name = N'Syn'"},
        {"synonym before 2005", 8, synonym, "", {"[sales].[Syn]"}, ""},
        {"schema", 16, schema, use + ep + "3 and p.major_id = schema_id(:NAME) order by p.name", {"Reports"},
         "@level0type = N'SCHEMA', @level0name = N'Reports'"},
        {"schema before 2005", 8, schema, "", {"Reports"}, ""},
        {"user or role", 10, principal, use + ep + "4 and p.major_id = database_principal_id(:NAME) order by p.name", {"Tanaka"},
         "@level0type = N'USER', @level0name = N'Tanaka'"},
        {"user or role before 2005", 8, principal,
         use + "select name, convert(nvarchar(4000), value)" + typed2000 + " from ::fn_listextendedproperty(NULL, N'USER', :NAME, NULL, NULL, NULL, NULL) "
               "order by name",
         {"Tanaka"}, "@level0type = N'USER', @level0name = N'Tanaka'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HolderPropertyQuery(c.dbVer, c.at, "d"), c.query) << c.what;
        EXPECT_EQ(HolderPropertyParams(c.dbVer, c.at), c.params) << c.what;
        if (c.query.isEmpty())
            continue;
        const QList<QList<std::optional<QString>>> rows{{QString("MS_Description"), QString("It's"), QString("0")}};
        EXPECT_EQ(PropertyStatements(c.dbVer, c.at, rows, {}),
                  QStringList{"EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'It''s', " + c.written})
            << c.what;
    }
    // An index of a view is written under VIEW; a property without a value as NULL; one the
    // script adds itself (read by the tokens: not in a comment) is left to the script.
    const QList<QList<std::optional<QString>>> rows{{QString("MS_Description"), QString("v"), QString("1")},
                                                    {QString("Owner"), std::nullopt, QString("1")},
                                                    {QString("Note"), QString("n"), QString("1")}};
    const QStringList script{"CREATE INDEX IX_1 ON dbo.V (a)", "go", "EXEC sp_addextendedproperty N'Note', N'new'",
                             "-- EXEC sp_addextendedproperty @name = N'Owner'"};
    EXPECT_EQ(PropertyStatements(15, index, rows, script),
              QStringList({"EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'v', @level0type = N'SCHEMA', @level0name = "
                           "N'dbo', @level1type = N'VIEW', @level1name = N'Orders', @level2type = N'INDEX', @level2name = N'IX_1'",
                           "EXEC sp_addextendedproperty @name = N'Owner', @value = NULL, @level0type = N'SCHEMA', @level0name = N'dbo', "
                           "@level1type = N'VIEW', @level1name = N'Orders', @level2type = N'INDEX', @level2name = N'IX_1'"}));
    // The statements go after the lines as a batch of their own.
    EXPECT_EQ(AppendBatch({"CREATE SYNONYM s FOR t", "GO", ""}, {"EXEC a"}), QStringList({"CREATE SYNONYM s FOR t", "GO", "", "EXEC a", "go"}));
    EXPECT_EQ(AppendBatch({"CREATE SYNONYM s FOR t"}, {"EXEC a"}), QStringList({"CREATE SYNONYM s FOR t", "go", "EXEC a", "go"}));
    EXPECT_EQ(AppendBatch({"x"}, {}), QStringList{"x"});
    // A signed module: the question names every signature before anything is sent.
    const QString question = SignatureLossText("[dbo].[p]", {"[Signer]", "[Key] (副署名)"});
    EXPECT_TRUE(question.contains("[dbo].[p]") && question.contains("[Signer], [Key] (副署名)")) << question.toStdString();
    EXPECT_TRUE(SignatureQuery("d").startsWith(use + "select coalesce(c.name, k.name)")) << SignatureQuery("d").toStdString();
}

// The procedures numbered beside a procedure, read where each generation keeps them, and the box
// that names the group: the page's 作成 would drop them all and create number 1 alone.
TEST(SourceText, TheProceduresNumberedBesideAProcedureAreReadPerVersionAndNamed)
{
    EXPECT_EQ(ProcedureGroupQuery(9, false, "sales"),
              "use [sales]\r\nselect procedure_number from sys.numbered_procedures where object_id = object_id(:NAME) order by 1");
    EXPECT_EQ(ProcedureGroupQuery(12, true, "sales"), ProcedureGroupQuery(16, false, "sales"));
    EXPECT_EQ(ProcedureGroupQuery(8, false, "sales"),
              "use [sales]\r\nselect distinct number from syscomments where id = object_id(:NAME) and number > 1 order by 1");
    const struct {
        const char* what;
        QList<QStringList> rows;
        QList<int> numbers;
    } cases[] = {
        {"no group", {}, {}},
        {"two numbered", {{"2"}, {"3"}}, {2, 3}},
        {"out of order, repeated, number 1 and a blank answer left", {{" 7"}, {"1"}, {"2"}, {"7"}, {""}}, {2, 7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcedureGroupFromCatalog(c.rows), c.numbers) << c.what;
    const QString box = ProcedureGroupRefusal("[dbo].[ p'%1]", {2, 10});
    EXPECT_TRUE(box.startsWith(QString::fromUtf8("[dbo].[ p'%1] は番号付きプロシージャのグループ（;1, ;2, ;10）です。\r\n"))) << box.toStdString();
    EXPECT_TRUE(box.endsWith(QString::fromUtf8("何も実行していません。プロシージャは変更されていません。"))) << box.toStdString();
}

// The settings a module was created under, its owner and its start-up mark, read per version
// (sys.sql_modules and sys.objects from 2005 and on Azure, OBJECTPROPERTY before), and the
// statements that create it again under its own settings and give the session its own back.
TEST(SourceText, AModuleIsCreatedAgainUnderItsOwnSettings)
{
    EXPECT_EQ(ModuleFactsQuery(15, false, "sales"),
              "use [sales]\r\nselect m.uses_quoted_identifier, m.uses_ansi_nulls, sessionproperty('QUOTED_IDENTIFIER'), "
              "sessionproperty('ANSI_NULLS'), objectproperty(o.object_id, 'ExecIsStartup'), user_name(o.principal_id) "
              "from sys.objects o inner join sys.sql_modules m on m.object_id = o.object_id where o.object_id = object_id(:NAME)");
    EXPECT_EQ(ModuleFactsQuery(12, true, "sales"), ModuleFactsQuery(9, false, "sales"));
    EXPECT_EQ(ModuleFactsQuery(8, false, "sales"),
              "use [sales]\r\nselect objectproperty(t.id, 'ExecIsQuotedIdentOn'), objectproperty(t.id, 'ExecIsAnsiNullsOn'), "
              "sessionproperty('QUOTED_IDENTIFIER'), sessionproperty('ANSI_NULLS'), objectproperty(t.id, 'ExecIsStartup'), "
              "NULL from (select object_id(:NAME) as id) t where t.id is not null");

    const struct {
        const char* what;
        QList<QStringList> rows;
        QStringList before, after;
        bool startup;
        QString owner;
    } cases[] = {
        {"no module (a new object, a CLR procedure)", {}, {}, {}, false, ""},
        {"created as the session reads text", {{"1", "1", "1", "1", "0", ""}}, {}, {}, false, ""},
        {"QUOTED_IDENTIFIER off", {{"0", "1", "1", "1", "0", ""}}, {"SET QUOTED_IDENTIFIER OFF"}, {"SET QUOTED_IDENTIFIER ON"}, false, ""},
        {"both off, a startup procedure with an owner",
         {{"0", "0", "1", "1", "1", "Tanaka"}},
         {"SET QUOTED_IDENTIFIER OFF", "SET ANSI_NULLS OFF"},
         {"SET QUOTED_IDENTIFIER ON", "SET ANSI_NULLS ON"},
         true,
         "Tanaka"},
        {"the session has ANSI_NULLS off itself", {{"1", "1", "1", "0", "", ""}}, {"SET ANSI_NULLS ON"}, {"SET ANSI_NULLS OFF"}, false, ""},
        {"a NULL setting (not a T-SQL module) counts as on", {{"", "", "1", "1", "", ""}}, {}, {}, false, ""},
    };
    for (const auto& c : cases) {
        const ModuleFacts f = ModuleFactsFromCatalog(c.rows);
        EXPECT_EQ(ModuleSettingStatements(f), c.before) << c.what;
        EXPECT_EQ(SessionSettingStatements(f), c.after) << c.what;
        EXPECT_EQ(f.startup, c.startup) << c.what;
        EXPECT_EQ(f.owner, c.owner) << c.what;
        // A script carries them around its text, and the source window's line count drops them again.
        const QStringList text{"CREATE PROCEDURE [dbo].[P4]", "as select \"qi-off\" as v", "go"};
        const QStringList script = WithModuleSettings(text, f);
        QStringList expected;
        for (const QString& s : c.before)
            expected << s << "go";
        expected << text;
        for (const QString& s : c.after)
            expected << s << "go";
        EXPECT_EQ(script, expected) << c.what;
        EXPECT_EQ(WithoutModuleSettings(script), text) << c.what;
    }
    EXPECT_EQ(OwnerStatement("dbo", "p]x", "Ta'naka"), "ALTER AUTHORIZATION ON OBJECT::[dbo].[p]]x] TO [Ta'naka]");
    EXPECT_EQ(StartupStatement("dbo", "p'x"), "EXEC sp_procoption N'[dbo].[p''x]', 'startup', 'on'");

    // The owner goes first: a change of owner drops the permissions on the object.
    Keep k;
    k.owner = "ALTER AUTHORIZATION ON OBJECT::[dbo].[p] TO [Tanaka]";
    k.permissions = {"GRANT EXECUTE ON [dbo].[p] TO [u1]"};
    k.startup = "EXEC sp_procoption N'[dbo].[p]', 'startup', 'on'";
    k.settings = {"SET QUOTED_IDENTIFIER OFF"};
    EXPECT_EQ(k.Statements(), QStringList({"ALTER AUTHORIZATION ON OBJECT::[dbo].[p] TO [Tanaka]", "GRANT EXECUTE ON [dbo].[p] TO [u1]",
                                           "EXEC sp_procoption N'[dbo].[p]', 'startup', 'on'"}));

    // A run that sets them is told from one that does not; the session's own come back as read.
    EXPECT_TRUE(SetsTextSettings({"use [sales]", "go", "  set quoted_identifier off", "go"}));
    EXPECT_TRUE(SetsTextSettings({"SET ANSI_NULLS ON"}));
    EXPECT_FALSE(SetsTextSettings({"-- SET QUOTED_IDENTIFIER OFF", "select 'SET ANSI_NULLS OFF'", "SET ANSI_NULLS_DFLT_ON ON"}));
    EXPECT_EQ(TextSettingStatements({false, true}), QStringList({"SET QUOTED_IDENTIFIER OFF", "SET ANSI_NULLS ON"}));
}

// The properties of a procedure's parameters and of a function's parameters and returned columns:
// read at level 2 under the module, written back where the new text still has the member and does
// not give the property itself.
TEST(SourceText, ParameterAndReturnedColumnPropertiesAreReadAndWrittenBackPerVersion)
{
    const QString typed = TypedValueColumns("value");
    EXPECT_EQ(MemberPropertyQuery(15, Kind::Procedure, "sales"),
              "use [sales]\r\nselect N'PARAMETER', objname, name, convert(nvarchar(4000), value)" + typed +
                  " from sys.fn_listextendedproperty(NULL, N'SCHEMA', :OWNER, N'PROCEDURE', :NAME, N'PARAMETER', NULL) order by 1, 2, 3");
    EXPECT_EQ(MemberPropertyQuery(8, Kind::Function, "sales"),
              "use [sales]\r\nselect N'PARAMETER', objname, name, convert(nvarchar(4000), value)" + typed +
                  " from ::fn_listextendedproperty(NULL, N'USER', :OWNER, N'FUNCTION', :NAME, N'PARAMETER', NULL) union all "
                  "select N'COLUMN', objname, name, convert(nvarchar(4000), value)" + typed +
                  " from ::fn_listextendedproperty(NULL, N'USER', :OWNER, N'FUNCTION', :NAME, N'COLUMN', NULL) order by 1, 2, 3");
    for (Kind k : {Kind::Trigger, Kind::View})
        EXPECT_TRUE(MemberPropertyQuery(15, k, "sales").isEmpty());

    EXPECT_EQ(AddMemberPropertyStatement(15, Kind::Procedure, "dbo", "p", "PARAMETER", "@Id", "MS_Description", "It's"),
              "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[p]'), N'@Id', 'ColumnId') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
              "sys.fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'PROCEDURE', N'p', N'PARAMETER', N'@Id'))\r\n"
              "EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'It''s', @level0type = N'SCHEMA', "
              "@level0name = N'dbo', @level1type = N'PROCEDURE', @level1name = N'p', @level2type = N'PARAMETER', @level2name = N'@Id'");
    EXPECT_EQ(AddMemberPropertyStatement(8, Kind::Function, "dbo", "f", "COLUMN", "c", "n", PropertyValue{}),
              "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[f]'), N'c', 'ColumnId') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
              "::fn_listextendedproperty(N'n', N'USER', N'dbo', N'FUNCTION', N'f', N'COLUMN', N'c'))\r\n"
              "EXEC sp_addextendedproperty @name = N'n', @value = NULL, @level0type = N'USER', @level0name = N'dbo', "
              "@level1type = N'FUNCTION', @level1name = N'f', @level2type = N'COLUMN', @level2name = N'c'");
}

// The module a source page's text creates, as the server reads its name: the window compares it
// with the object it holds to tell a rename (a case-only change among them) from a re-create.
TEST(SourceText, TheModuleATextCreates)
{
    const struct {
        const char* what;
        QString text;
        std::optional<ModuleName> created;
    } cases[] = {
        {"schema and name bracketed", "CREATE PROCEDURE [dbo].[GetOrders]\r\n@Id int AS select 1", ModuleName{"dbo", "GetOrders"}},
        {"no schema", "create proc GetOrders as select 1", ModuleName{"", "GetOrders"}},
        {"a blank at the start of the name", "CREATE PROCEDURE [dbo].[ GetOrders] AS select 1", ModuleName{"dbo", " GetOrders"}},
        {"the blanks at a name's end are no part of it", "CREATE VIEW [dbo].[v  ] AS select 1", ModuleName{"dbo", "v"}},
        {"a dot inside brackets", "CREATE VIEW [sales.eu].[v.1] AS select 1", ModuleName{"sales.eu", "v.1"}},
        {"a doubled closing bracket", "CREATE FUNCTION [dbo].[f]]x](@a int) RETURNS int AS BEGIN RETURN @a END",
         ModuleName{"dbo", "f]x"}},
        {"an apostrophe and %1", "CREATE PROCEDURE dbo.[O'Brien %1] AS select 1", ModuleName{"dbo", "O'Brien %1"}},
        {"a double-quoted name with a doubled quote", "CREATE PROCEDURE \"dbo\".\"say \"\"hi\"\"\" AS select 1",
         ModuleName{"dbo", "say \"hi\""}},
        {"Japanese, blanks and comments around the dot", "create   procedure /* 注文 */ [営業] . /* x */ [注文一覧]\nas select 1",
         ModuleName{QString::fromUtf8("営業"), QString::fromUtf8("注文一覧")}},
        {"a case-only twin keeps its letters", "CREATE PROCEDURE [dbo].[getorders] AS select 1", ModuleName{"dbo", "getorders"}},
        {"a database with its schema left out", "CREATE PROCEDURE [SalesDemo]..[p] AS select 1", ModuleName{"", "p"}},
        {"CREATE OR ALTER", "create or alter trigger [dbo].[trX] on dbo.T after insert as return", ModuleName{"dbo", "trX"}},
        {"a use line and comments with other CREATEs before it",
         "use [SalesDemo]\r\ngo\r\n-- CREATE PROCEDURE [dbo].[Old]\r\n/* create view v2 as select 1 */\r\nCREATE PROCEDURE [dbo].[New] AS select 1",
         ModuleName{"dbo", "New"}},
        {"a CREATE TABLE in the body after the header", "CREATE PROCEDURE p AS create table #t (a int)", ModuleName{"", "p"}},
        {"a string holding a CREATE is none", "select 'CREATE PROCEDURE x AS select 1'", std::nullopt},
        {"no module created", "ALTER PROCEDURE [dbo].[p] AS select 1", std::nullopt},
        {"nothing after the kind", "CREATE PROCEDURE", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<ModuleName> got = CreatedModule(c.text);
        ASSERT_EQ(got.has_value(), c.created.has_value()) << c.what;
        if (!got)
            continue;
        EXPECT_EQ(got->schema, c.created->schema) << c.what;
        EXPECT_EQ(got->name, c.created->name) << c.what;
    }
}

// The name a module's source text leaves it under: the window's schema where the text names none,
// the window's own names where it creates nothing.
TEST(SourceText, TheNameATextLeavesAModuleUnder)
{
    const ModuleName now{QString::fromUtf8("営業"), " p"};
    const struct {
        const char* what;
        QString text;
        ModuleName after;
    } cases[] = {
        {"the same names", QString::fromUtf8("CREATE PROCEDURE [営業].[ p] AS select 1"), now},
        {"a new name, no schema", "create proc [ P] as select 1", ModuleName{QString::fromUtf8("営業"), " P"}},
        {"a new schema and name", "CREATE PROCEDURE [d.o].[x]]y'] AS select 1", ModuleName{"d.o", "x]y'"}},
        {"no CREATE", "ALTER PROCEDURE [dbo].[q] AS select 1", now},
    };
    for (const auto& c : cases) {
        const ModuleName got = NameAfterText(c.text, now);
        EXPECT_EQ(got.schema, c.after.schema) << c.what;
        EXPECT_EQ(got.name, c.after.name) << c.what;
    }
}

// The same read for the objects other windows create from their source page's text: only the
// kinds asked for count, so a table's text that goes on to create an index names the table.
TEST(SourceText, TheObjectATextCreatesIsOfTheKindsAsked)
{
    const auto table = {QLatin1String("TABLE")};
    const auto schema = {QLatin1String("SCHEMA")};
    const auto sequence = {QLatin1String("SEQUENCE")};
    const struct {
        const char* what;
        QString text;
        std::initializer_list<QLatin1String> kinds;
        std::optional<ModuleName> created;
    } cases[] = {
        {"a table and its index", "CREATE TABLE [dbo].[ orders] (id int)\r\ngo\r\nCREATE INDEX [ix] ON [dbo].[ orders] (id)",
         table, ModuleName{"dbo", " orders"}},
        {"a dot, a closing bracket and an apostrophe", "create table [d.o]].t].[it's %1] (a int)", table,
         ModuleName{"d.o].t", "it's %1"}},
        {"a schema with its owner", "CREATE SCHEMA [営業\"x] AUTHORIZATION [dbo]", schema, ModuleName{"", QString::fromUtf8("営業\"x")}},
        {"a case-only twin", "CREATE SEQUENCE [dbo].[Seq] AS int START WITH 1", sequence, ModuleName{"dbo", "Seq"}},
        {"another kind first", "CREATE VIEW v AS select 1\r\ngo\r\nCREATE SEQUENCE s", sequence, ModuleName{"", "s"}},
        {"none of the kinds", "CREATE PROCEDURE p AS select 1", table, std::nullopt},
        {"a database and no schema", "CREATE TABLE [ o'x]..[t] (a int)", table, ModuleName{"", "t"}},
    };
    for (const auto& c : cases) {
        const std::optional<ModuleName> got = CreatedObject(c.text, c.kinds);
        ASSERT_EQ(got.has_value(), c.created.has_value()) << c.what;
        if (!got)
            continue;
        EXPECT_EQ(got->schema, c.created->schema) << c.what;
        EXPECT_EQ(got->name, c.created->name) << c.what;
    }
    // Every part, a database's and a server's among them, an empty one kept.
    EXPECT_EQ(CreatedObjectParts("CREATE TABLE [ o'x]..[t] (a int)", table), QStringList({" o'x", "", "t"}));
    EXPECT_EQ(CreatedObjectParts("create table s.[d.b].dbo.\"t]\" (a int)", table), QStringList({"s", "d.b", "dbo", "t]"}));
    EXPECT_EQ(CreatedObjectParts("CREATE VIEW v AS select 1", table), QStringList());
}
