// The re-create decision, the ALTER script, the grid rules and the re-create pieces, without a window.
#include "platform/exceptions.h"
#include "services/options.h"
#include "tables/table_alter.h"
#include "tables/table_grid.h"
#include "tables/table_recreate.h"

#include <gtest/gtest.h>
#include "services/qvstrings.h"

using namespace qv::table;

namespace {

TableColumn Col(const char* name, const char* type, const char* length, bool notNull, const char* def, int loadedRow)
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

// dbo.T as loaded: a (int, key), b (varchar(10)), c (int default ((0))).
TableModel Loaded(bool identity = false)
{
    TableModel m;
    m.database = QStringLiteral("db");
    m.schema = QStringLiteral("dbo");
    m.name = QStringLiteral("T");
    m.isNew = false;
    m.columns << Col("a", identity ? "int" : "int", "", true, identity ? "IDENTITY(1, 1)" : "", 1)
              << Col("b", "varchar", "10", false, "", 2) << Col("c", "int", "", false, "((0))", 3);
    m.columns[0].primary = true;
    m.saved = m.columns;
    m.snapshotRows = 3;
    m.defaultColumns << DefaultColumn{QStringLiteral("c"), QStringLiteral("DF_T_c")};
    m.serverKey = ServerKey{{QStringLiteral("a")}, QStringLiteral("PK_T"), false};
    return m;
}

struct Fixture : ::testing::Test {
    bool saved = qv::qvOption.UseLowerName;
    void SetUp() override { qv::qvOption.UseLowerName = true; }
    void TearDown() override { qv::qvOption.UseLowerName = saved; }
};

struct DecisionCase {
    const char* what;
    bool identity;
    bool azure;
    const char* loadedPrimary;
    std::function<void(TableModel&)> change;
    bool recreate;
    QStringList depended = {}; // what the server says depends on the loaded columns
};

class RecreateDecision : public Fixture, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(RecreateDecision, CaseByCase)
{
    const DecisionCase& c = GetParam();
    TableModel m = Loaded(c.identity);
    c.change(m);
    RecreateFacts f;
    f.azure = c.azure;
    f.loadedPrimary = QString::fromUtf8(c.loadedPrimary);
    f.dependedColumns = [&] { return c.depended; };
    EXPECT_EQ(MustRecreate(m, f), c.recreate) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecreateDecision,
    ::testing::Values(
        DecisionCase{"no change", false, false, "a", [](TableModel&) {}, false},
        DecisionCase{"comment only", false, false, "a", [](TableModel& m) { m.columns[1].comment = QStringLiteral("x"); }, false},
        DecisionCase{"one column appended without default", false, false, "a",
                     [](TableModel& m) { m.columns << Col("d", "int", "", false, "", 0); }, false},
        DecisionCase{"two columns appended", false, false, "a",
                     [](TableModel& m) { m.columns << Col("d", "int", "", false, "", 0) << Col("e", "int", "", false, "", 0); },
                     true},
        DecisionCase{"one appended with a default", false, false, "a",
                     [](TableModel& m) { m.columns << Col("d", "int", "", false, "((1))", 0); }, true},
        DecisionCase{"a loaded column moved", false, false, "a", [](TableModel& m) { m.columns.swapItemsAt(1, 2); }, true},
        DecisionCase{"a loaded column deleted", false, false, "a", [](TableModel& m) { m.columns.removeAt(1); }, true},
        DecisionCase{"type change of a table with an int identity", true, false, "a",
                     [](TableModel& m) { m.columns[1].length = QStringLiteral("20"); }, true},
        DecisionCase{"type change without identity", false, false, "a",
                     [](TableModel& m) { m.columns[1].length = QStringLiteral("20"); }, false},
        DecisionCase{"Azure without key as loaded", false, true, "",
                     [](TableModel& m) { m.columns[1].length = QStringLiteral("20"); }, true},
        DecisionCase{"Azure with no key box", false, true, "a",
                     [](TableModel& m) {
                         m.columns[0].primary = false;
                         m.columns[1].length = QStringLiteral("20");
                     },
                     true},
        DecisionCase{"Azure with key", false, true, "a", [](TableModel& m) { m.columns[1].length = QStringLiteral("20"); },
                     false},
        // ALTER COLUMN is refused on a column that something depends on.
        DecisionCase{"type change of a column with a default", false, false, "a",
                     [](TableModel& m) { m.columns[2].type = QStringLiteral("bigint"); }, true},
        DecisionCase{"type change of a key column", false, false, "a",
                     [](TableModel& m) { m.columns[0].type = QStringLiteral("bigint"); }, true},
        DecisionCase{"length change of an indexed column", false, false, "a",
                     [](TableModel& m) { m.columns[1].length = QStringLiteral("20"); }, true, {"a", "b"}},
        DecisionCase{"NULL change of a column in a CHECK or foreign key, names in any case", false, false, "a",
                     [](TableModel& m) { m.columns[1].notNull = true; }, true, {"B"}},
        DecisionCase{"collation change of a depended column", false, false, "a",
                     [](TableModel& m) { m.columns[1].collation = QStringLiteral("Latin1_General_BIN"); }, true, {"b"}},
        DecisionCase{"type change of a column nothing depends on", false, false, "a",
                     [](TableModel& m) { m.columns[1].length = QStringLiteral("20"); }, false, {"a"}},
        DecisionCase{"a depended column's comment", false, false, "a",
                     [](TableModel& m) { m.columns[1].comment = QStringLiteral("x"); }, false, {"b"}},
        DecisionCase{"a default added to a depended column", false, false, "a",
                     [](TableModel& m) { m.columns[1].defaultValue = QStringLiteral("('x')"); }, false, {"b"}}));

TEST_F(Fixture, RecreateForNewSourceScriptAndStorage)
{
    TableModel m = Loaded();
    for (int i = 0; i < 4; ++i) {
        RecreateFacts f;
        f.scriptMode = i == 0;
        f.sourcePage = i == 1;
        f.storageChanged = i == 2;
        m.isNew = i == 3;
        EXPECT_TRUE(MustRecreate(m, f)) << i;
    }
}

TEST_F(Fixture, RenameAndTypeChangeGiveTheRenameFirstWithLiterals)
{
    TableModel m = Loaded();
    m.name = QStringLiteral("O'T");
    m.columns[1].name = QStringLiteral("b'new");
    m.columns[1].length = QStringLiteral("20");
    QStringList lines;
    AppendAlterScript(lines, m, DdlOptions{}, AlterLookups{});
    EXPECT_EQ(lines, QStringList({QStringLiteral("use [db]"), QStringLiteral("go"),
                                  QStringLiteral("Exec dbo.sp_rename @objname=N'[dbo].[O''T].[b]', @newname=N'b''new', @objtype=N'COLUMN'"),
                                  QStringLiteral("go"), QStringLiteral("use [db]"), QStringLiteral("go"),
                                  QStringLiteral("ALTER TABLE [dbo].[O'T]"),
                                  QStringLiteral("ALTER COLUMN  [b'new]") + QString(31 - 7, u' ') + QStringLiteral(" varchar(20) NULL"),
                                  QStringLiteral("go")}));
}

TEST_F(Fixture, DefaultChangeDropsTheServersConstraintAndAddsWithQuotedColumn)
{
    TableModel m = Loaded();
    m.columns[2].name = QStringLiteral("c x");
    m.columns[2].defaultValue = QStringLiteral("((5))");
    AlterLookups look;
    QStringList asked;
    look.currentDefaultName = [&](const QString& column) {
        asked << column;
        return QStringLiteral("DF_server]c");
    };
    QStringList lines;
    AppendAlterScript(lines, m, DdlOptions{}, look);
    EXPECT_EQ(asked, QStringList({QStringLiteral("c")})); // the name before the rename
    const QStringList tail = lines.mid(4);
    EXPECT_EQ(tail, QStringList({QStringLiteral("ALTER TABLE [dbo].[T]"), QStringLiteral(" DROP CONSTRAINT [DF_server]]c]"),
                                 QStringLiteral("go"), QStringLiteral("ALTER TABLE [dbo].[T]"),
                                 QStringLiteral("  ADD CONSTRAINT [DF_T_c] DEFAULT ((5)) FOR [c x]"), QStringLiteral("go")}));
}

TEST_F(Fixture, AppendedColumnCommentAndKeyChange)
{
    TableModel m = Loaded();
    m.columns << Col("d", "nvarchar", "5", false, "", 0);
    m.columns[1].comment = QStringLiteral("説明");
    m.comment = QStringLiteral("表");
    m.columns[0].primary = false; // every key box unticked: drop, add none
    QStringList lines;
    AppendAlterScript(lines, m, DdlOptions{}, AlterLookups{});
    EXPECT_EQ(lines, QStringList({QStringLiteral("ALTER TABLE [dbo].[T] DROP CONSTRAINT [PK_T]"), QStringLiteral("go"),
                                  QStringLiteral("use [db]"), QStringLiteral("ALTER TABLE [db].[dbo].[T]"),
                                  QStringLiteral("ADD [d]") + QString(31 - 3, u' ') + QStringLiteral(" nvarchar(5) NULL"),
                                  QStringLiteral("go"),
                                  QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', N'表', N'schema', N'dbo', N'table', N'T'"),
                                  QStringLiteral("go"),
                                  QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', N'説明' , N'schema', N'dbo', N'table', N'T', N'column', N'b'"),
                                  QStringLiteral("go")}));
}

TEST_F(Fixture, GridRules)
{
    EXPECT_FALSE(CellEditable(colLength, QStringLiteral("int"), true));
    EXPECT_TRUE(CellEditable(colLength, QStringLiteral("time"), true));
    EXPECT_FALSE(CellEditable(colType, QStringLiteral(""), false));
    EXPECT_FALSE(CellEditable(colCollation, QStringLiteral("int"), true));
    EXPECT_FALSE(CellEditable(colKey, QStringLiteral("int"), true));
    EXPECT_EQ(DefaultPickList(QStringLiteral("int")), QStringList({QStringLiteral("IDENTITY(1, 1)")}));
    EXPECT_EQ(DefaultPickList(QStringLiteral("datetime2")), QStringList({QStringLiteral("getdate()")}));
    QString collation = QStringLiteral("Japanese_CI_AS"), mask = QStringLiteral("email()");
    AfterTypePick(QStringLiteral("int"), collation, mask);
    EXPECT_TRUE(collation.isEmpty());
    EXPECT_TRUE(mask.isEmpty());
    mask = QStringLiteral("random(1, 100)");
    AfterTypePick(QStringLiteral("bigint"), collation, mask);
    EXPECT_EQ(mask, QStringLiteral("random(1, 100)"));
}

// A typed xml column changed in place keeps its schema collection in ALTER COLUMN.
TEST_F(Fixture, AnAlteredTypedXmlColumnKeepsItsSchemaCollection)
{
    TableModel m = Loaded();
    m.columns << Col("n", "xml", "DOCUMENT [dbo].[NoteSchemas]", false, "", 4);
    m.saved = m.columns;
    m.snapshotRows = 4;
    m.columns[3].notNull = true;
    EXPECT_FALSE(MustRecreate(m, RecreateFacts{}));
    QStringList lines;
    AppendAlterScript(lines, m, DdlOptions{}, AlterLookups{});
    EXPECT_TRUE(lines.contains(QStringLiteral("ALTER COLUMN  [n]") + QString(31 - 3, u' ') +
                               QStringLiteral(" xml(DOCUMENT [dbo].[NoteSchemas]) NOT NULL")))
        << lines.join(u'\n').toStdString();
}

// The schema collection goes with the type xml, and comes back with it to the column loaded so.
TEST_F(Fixture, ATypePickTakesTheSchemaCollectionWithTheTypeXml)
{
    const QString typed = QStringLiteral("CONTENT [dbo].[NoteSchemas]");
    const struct {
        const char* what;
        const char* type;
        QString length, loadedType, loadedLength;
        QString expected;
    } cases[] = {
        {"away from xml", "nvarchar", typed, "xml", typed, ""},
        {"away from xml, upper case", "NTEXT", QStringLiteral("document [s].[c]"), "xml", typed, ""},
        {"xml again", "xml", "", "xml", typed, typed},
        {"XML again", "XML", "", "xml", typed, typed},
        {"xml kept", "xml", typed, "xml", typed, typed},
        {"xml for a column loaded untyped", "xml", "", "xml", "", ""},
        {"xml for a column loaded as another type", "xml", "", "varchar", "10", ""},
        {"xml for a new column", "xml", "", "", "", ""},
        {"another length stays", "int", "10", "varchar", "10", "10"},
        {"another type's length stays with xml", "xml", "10", "xml", typed, "10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LengthAfterTypePick(QString::fromUtf8(c.type), c.length, c.loadedType, c.loadedLength), c.expected)
            << c.what;
}

struct QuoteCase {
    const char* value;
    const char* loaded;
    const char* expected;
};
class AutoQuote : public ::testing::TestWithParam<QuoteCase> {};
TEST_P(AutoQuote, OnlyTypedPlainText)
{
    const QuoteCase& c = GetParam();
    EXPECT_EQ(AutoQuoteDefault(QString::fromUtf8(c.value), QString::fromUtf8(c.loaded)), QString::fromUtf8(c.expected));
}
INSTANTIATE_TEST_SUITE_P(Cases, AutoQuote,
                         ::testing::Values(QuoteCase{"abc", "", "'abc'"}, QuoteCase{"O'x", "", "'O''x'"},
                                           QuoteCase{"0.5", "", "0.5"}, QuoteCase{"getdate()", "", "getdate()"},
                                           QuoteCase{"((0))", "", "((0))"}, QuoteCase{"(newid())", "", "(newid())"},
                                           QuoteCase{"N'x'", "", "N'x'"}, QuoteCase{"'x'", "", "'x'"},
                                           QuoteCase{"IDENTITY(1, 1)", "", "IDENTITY(1, 1)"},
                                           QuoteCase{"abc", "abc", "abc"}));

TEST_F(Fixture, BackupNameAndStatements)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(15, 6, 7));
    EXPECT_EQ(BackupTableName(QStringLiteral("abcdefghijklmnopqrstuvwxy"), at), QStringLiteral("abcdefghijklmnopqrs_0304150607"));
    EXPECT_EQ(BackupTableName(QStringLiteral("T"), at), QStringLiteral("T_0304150607"));
    QStringList lines;
    AppendBackup(lines, QStringLiteral("db"), QStringLiteral("dbo"), QStringLiteral("T]x"), QStringLiteral("B"));
    EXPECT_EQ(lines, QStringList({QStringLiteral("use [db]"), QStringLiteral("go"), QStringLiteral("SELECT * INTO [dbo].[B]"),
                                  QStringLiteral("  FROM [dbo].[T]]x]"), QStringLiteral("go")}));
}

TEST_F(Fixture, CopyBackMatchesLoadedPositionsAndSkipsNewAndComputed)
{
    TableModel m = Loaded(true);
    m.columns[1].name = QStringLiteral("b2");                 // renamed: server name b, grid name b2
    m.columns << Col("d", "int", "", false, "", 0);           // new: not copied
    m.columns.removeAt(2);                                     // c deleted: not copied
    TableColumn computed = Col("e", "int", "", false, "", 4);
    computed.computed = QStringLiteral("([a]*(2))");
    m.columns << computed;
    const CopyBack copy = MatchCopyBack(m, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e")});
    EXPECT_EQ(copy.insertColumns, QStringList({QStringLiteral("[a]"), QStringLiteral("[b2]")}));
    EXPECT_EQ(copy.selectColumns, QStringList({QStringLiteral("[a]"), QStringLiteral("[b]")}));
    EXPECT_TRUE(copy.identity);
    // An identity column that is not written needs no IDENTITY_INSERT.
    m.columns.removeAt(0);
    EXPECT_FALSE(MatchCopyBack(m, {QStringLiteral("a"), QStringLiteral("b")}).identity);
}

// The copy back pairs each grid row with the column it was loaded as, by that column's name in the
// server's columns at apply time. Where the server's reading holds other columns than the window
// loaded (a computed column another session dropped, one it added), the pairs stay right for what
// both have, and the difference is named so that the apply stops before anything is sent.
TEST_F(Fixture, CopyBackPairsColumnsByTheirLoadedNames)
{
    TableModel m = Loaded();
    TableColumn computed = Col("x", "", "", false, "", 2);
    computed.computed = QStringLiteral("([a]*(2))");
    m.columns = {m.columns.at(0), computed, Col("b", "varchar", "20", false, "", 3), Col("c", "int", "", false, "((0))", 4)};
    m.saved = m.columns;
    const QStringList server{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}; // x gone
    const CopyBack copy = MatchCopyBack(m, server);
    EXPECT_EQ(copy.insertColumns, QStringList({QStringLiteral("[a]"), QStringLiteral("[b]"), QStringLiteral("[c]")}));
    EXPECT_EQ(copy.selectColumns, QStringList({QStringLiteral("[a]"), QStringLiteral("[b]"), QStringLiteral("[c]")}));
    const struct {
        const char* what;
        QStringList server;
        QStringList lines;
    } cases[] = {
        {"as loaded", {"a", "x", "b", "c"}, {}},
        {"the computed column gone", server, {QString::fromUtf8("・サーバーにない列：[x]")}},
        {"a column added, one renamed", {"a", "x", "b2", "c", "d"},
         {QString::fromUtf8("・サーバーにない列：[b]"), QString::fromUtf8("・読み込んでいない列：[b2]"),
          QString::fromUtf8("・読み込んでいない列：[d]")}},
        {"the same columns in another order", {"a", "b", "x", "c"}, {QString::fromUtf8("・列の順序")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColumnsChangedSinceLoad(m.saved, c.server), c.lines) << c.what;
}

TEST_F(Fixture, AzureBackupIsFilledBeforeAnythingIsDropped)
{
    AzureColumn id{QStringLiteral("id"), QStringLiteral("int"), {}, QStringLiteral("10"), QStringLiteral("0"), false, true,
                   QStringLiteral("1"), QStringLiteral("1"), {}};
    AzureColumn name{QStringLiteral("name"), QStringLiteral("nvarchar"), QStringLiteral("-1"), {}, {}, true, false, {}, {},
                     QStringLiteral("(N'x')")};
    QStringList lines;
    AppendAzureBackup(lines, QStringLiteral("dbo"), QStringLiteral("T"), QStringLiteral("T_01"), {id, name},
                      {AzureIndexColumn{QStringLiteral("id"), false}});
    EXPECT_EQ(lines, QStringList({QStringLiteral("CREATE TABLE [dbo].[T_01]"), QStringLiteral("("),
                                  QStringLiteral("    [id]") + QString(27, u' ') + QStringLiteral("int NOT NULL IDENTITY(1, 1),"),
                                  QStringLiteral("    [name]") + QString(25, u' ') + QStringLiteral("nvarchar(max) NULL DEFAULT N'x'"),
                                  QStringLiteral(")"), QStringLiteral("go"),
                                  QStringLiteral("CREATE CLUSTERED INDEX [IX_T_01] ON [dbo].[T_01]([id])"), QStringLiteral("go"),
                                  QStringLiteral("SET IDENTITY_INSERT [dbo].[T_01] ON"), QStringLiteral("go"),
                                  QStringLiteral("INSERT INTO [dbo].[T_01]"), QStringLiteral("  ([id], [name])"),
                                  QStringLiteral("  SELECT [id], [name] FROM [dbo].[T]"), QStringLiteral("go"),
                                  QStringLiteral("SET IDENTITY_INSERT [dbo].[T_01] OFF"), QStringLiteral("go")}));
}

TEST_F(Fixture, DependentStatementsFromServerRows)
{
    const QString t = QStringLiteral("[dbo].[T]");
    EXPECT_EQ(IndexLines({{"IX_a", "2", "0", "2", "a", "0", "0", QVariant()},
                          {"IX_a", "2", "0", "2", "b", "1", "0", QVariant()},
                          {"IX_a", "2", "0", "2", "c", "0", "1", QVariant()},
                          {"UX]b", "3", "1", "2", "b", "0", "0", "([b] IS NOT NULL)"}},
                         t, 15),
              QStringList({QStringLiteral("CREATE NONCLUSTERED INDEX [IX_a] ON [dbo].[T] ([a], [b] DESC)"),
                           QStringLiteral("INCLUDE ([c])"), QStringLiteral("go"),
                           QStringLiteral("CREATE UNIQUE NONCLUSTERED INDEX [UX]]b] ON [dbo].[T] ([b])"),
                           QStringLiteral("WHERE ([b] IS NOT NULL)"), QStringLiteral("go")}));
    EXPECT_EQ(ForeignKeyLines({{"FK_T_P", "p1", "dbo", "P", "id1", "1", "0"}, {"FK_T_P", "p2", "dbo", "P", "id2", "1", "0"}}, t),
              QStringList({QStringLiteral("ALTER TABLE [dbo].[T] ADD CONSTRAINT [FK_T_P] FOREIGN KEY ([p1], [p2]) "
                                          "REFERENCES [dbo].[P] ([id1], [id2]) ON DELETE CASCADE"),
                           QStringLiteral("go")}));
    EXPECT_EQ(CheckConstraintLines({{"CK_T", "([q]>="}, {"CK_T", "(0))"}}, t),
              QStringList({QStringLiteral("ALTER TABLE [dbo].[T] ADD CONSTRAINT [CK_T] CHECK ([q]>=(0))"), QStringLiteral("go")}));
    EXPECT_EQ(UniqueConstraintLines({{"UQ_T", "b", "2", "0"}}, t),
              QStringList({QStringLiteral("ALTER TABLE [dbo].[T] ADD CONSTRAINT [UQ_T] UNIQUE NONCLUSTERED ([b])"),
                           QStringLiteral("go")}));
}

TEST_F(Fixture, RecreateOrderPutsRowsBackBeforeDependents)
{
    RecreateParts p;
    p.backup = {QStringLiteral("backup")};
    p.drop = {QStringLiteral("drop")};
    p.create = {QStringLiteral("create")};
    p.options = {QStringLiteral("options")};
    p.copyBack = {QStringLiteral("copy")};
    p.dependents = {QStringLiteral("index"), QStringLiteral("trigger"), QStringLiteral("grant")};
    p.comments = {QStringLiteral("comment")};
    p.referencingDrop = {QStringLiteral("drop other keys")};
    p.referencingAdd = {QStringLiteral("add other keys")};
    EXPECT_EQ(AssembleRecreate(p),
              QStringList({QStringLiteral("backup"), QStringLiteral("drop other keys"), QStringLiteral("drop"),
                           QStringLiteral("create"), QStringLiteral("options"), QStringLiteral("copy"), QStringLiteral("index"),
                           QStringLiteral("trigger"), QStringLiteral("grant"), QStringLiteral("add other keys"),
                           QStringLiteral("comment")}));
}

// The table's options that CREATE TABLE does not state are read per version and set again right
// after it, each only where it is not the default; a version that has no such option writes none.
TEST_F(Fixture, TheTablesOwnOptionsAreReadAndSetAgainPerVersion)
{
    const QString escalate = QStringLiteral("ALTER TABLE [dbo].[T]]x] SET (LOCK_ESCALATION = %1)");
    const QString option = QStringLiteral("EXEC sp_tableoption N'[dbo].[T]]x]', '%1', %2");
    const QString go = QStringLiteral("go");
    const struct {
        const char* what;
        int version;
        QVariantList row; // lock escalation, text in row limit, large values out of row, lock on bulk load
        QStringList lines;
    } cases[] = {
        {"every default", 15, {"TABLE", 0, false, false}, {}},
        {"lock escalation off", 10, {"DISABLE", 0, false, false}, {escalate.arg("DISABLE"), go}},
        {"lock escalation by partition, text in row",
         16,
         {"AUTO", 256, false, false},
         {escalate.arg("AUTO"), go, option.arg("text in row", "'256'"), go}},
        {"large values out of row, bulk load lock",
         13,
         {"TABLE", 0, true, true},
         {option.arg("large value types out of row", "1"), go, option.arg("table lock on bulk load", "1"), go}},
        {"2005 has no lock escalation", 9, {QVariant(), 0, true, false}, {option.arg("large value types out of row", "1"), go}},
        {"2000: text in row and the bulk load lock",
         8,
         {QVariant(), 1000, 0, 1},
         {option.arg("text in row", "'1000'"), go, option.arg("table lock on bulk load", "1"), go}},
    };
    const QList<TableColumn> columns{Col("Id", "int", "", true, "", 1), Col("Body", "ntext", "", false, "", 2)};
    for (const auto& c : cases) {
        EXPECT_EQ(TableOptionLines(c.row, c.version, "dbo", "T]x", columns), c.lines) << c.what;
        EXPECT_EQ(TableOptionsQuery(c.version, "D", "dbo", "T]x").contains("lock_escalation_desc"), c.version >= 10) << c.what;
        EXPECT_EQ(TableOptionsQuery(c.version, "D", "dbo", "T]x").contains("sys.tables"), c.version >= 9) << c.what;
    }
}

// The text in row limit is set again only on a new table that still has a text, ntext or image
// column (the server refuses the option on any other): a change that drops them all or gives them
// another type sends none, and the check before COMMIT leaves the limit out there; the other
// options are set as before. A type that is no system type may stand for text and keeps it.
TEST_F(Fixture, TheTextInRowLimitIsSetOnlyWhereTheNewTableHasATextColumn)
{
    const QString option = QStringLiteral("EXEC sp_tableoption N'[dbo].[Notes]', '%1', %2");
    const QString go = QStringLiteral("go");
    const TableColumn id = Col("Id", "int", "", true, "", 1);
    const struct {
        const char* what;
        int version;
        QList<TableColumn> columns; // the new table, as the definition page gives it
        bool textColumn;
    } cases[] = {
        {"ntext kept", 15, {id, Col("Body", "ntext", "", false, "", 2), Col("Memo", "varchar", "max", false, "", 3)}, true},
        {"image kept beside text changed", 15, {id, Col("Body", "nvarchar", "max", false, "", 2), Col("Pic", "IMAGE", "", false, "", 3)}, true},
        {"text kept, 2000", 8, {id, Col("Memo", "text", "", false, "", 2)}, true},
        {"all dropped", 15, {id, Col("Title", "nvarchar", "50", false, "", 2)}, false},
        {"all dropped, 2000", 8, {id}, false},
        {"ntext to nvarchar(max), text to varchar(max)", 15,
         {id, Col("Body", "nvarchar", "max", false, "", 2), Col("Memo", "varchar", "max", false, "", 3)}, false},
        {"image to varbinary(max), written [sys].[xml] beside", 13,
         {id, Col("Pic", "varbinary", "max", false, "", 2), Col("Doc", "[sys].[xml]", "", false, "", 3)}, false},
        {"an alias type", 15, {id, Col("Body", "dbo.Memo", "", false, "", 2)}, true},
    };
    for (const auto& c : cases) {
        const QVariantList row{QVariant(), 256, c.version >= 9, true};
        QStringList lines;
        if (c.textColumn)
            lines << option.arg("text in row", "'256'") << go;
        if (c.version >= 9)
            lines << option.arg("large value types out of row", "1") << go;
        lines << option.arg("table lock on bulk load", "1") << go;
        EXPECT_EQ(HasTextColumn(c.columns), c.textColumn) << c.what;
        EXPECT_EQ(TableOptionLines(row, c.version, "dbo", "Notes", c.columns), lines) << c.what;
    }
}

// The ソース page's text is read by the T-SQL tokens for the options no CREATE TABLE states: an
// option the user's script sets itself is not set again after it, and the check leaves it out;
// the others are set again and compared. Its columns, read from its first CREATE TABLE, decide
// whether the text in row limit can be set at all.
TEST_F(Fixture, TheSourcePagesTextIsReadForTheTablesOwnOptions)
{
    const QString create = QStringLiteral("CREATE TABLE [dbo].[P] (\n    [Id] int NOT NULL,\n    [Pic] %1 NULL,\n"
                                          "    [Twice] AS ([Id]*(2)),\n    [Memo] [dbo].[Memo] NULL,\n"
                                          "    CONSTRAINT [PK_P] PRIMARY KEY ([Id])\n)\ngo\n");
    const QVariantList row{"DISABLE", 256, true, true};
    const QString go = QStringLiteral("go");
    const QString escalate = QStringLiteral("ALTER TABLE [dbo].[P] SET (LOCK_ESCALATION = DISABLE)");
    const QString option = QStringLiteral("EXEC sp_tableoption N'[dbo].[P]', '%1', %2");
    const struct {
        const char* what;
        QString script;
        QStringList lines; // what the program sets after the script
        QStringList left;  // what the check leaves out of the table's options
    } cases[] = {
        {"an image column, nothing stated", create.arg("image"),
         {escalate, go, option.arg("text in row", "'256'"), go, option.arg("large value types out of row", "1"), go,
          option.arg("table lock on bulk load", "1"), go},
         {}},
        {"no text column: no limit", create.arg("varbinary(max)").replace("[dbo].[Memo]", "int"),
         {escalate, go, option.arg("large value types out of row", "1"), go, option.arg("table lock on bulk load", "1"), go},
         {"text_in_row_limit"}},
        {"an alias type may be text", create.arg("varbinary(max)"),
         {escalate, go, option.arg("text in row", "'256'"), go, option.arg("large value types out of row", "1"), go,
          option.arg("table lock on bulk load", "1"), go},
         {}},
        {"the script sets lock escalation and text in row itself",
         create.arg("image") + "ALTER TABLE [dbo].[P] SET ( lock_escalation = AUTO )\ngo\n"
                               "EXEC sys.sp_tableoption @TableNamePattern = N'[dbo].[P]', @OptionName = 'TEXT IN ROW', @OptionValue = 'OFF'\n",
         {option.arg("large value types out of row", "1"), go, option.arg("table lock on bulk load", "1"), go},
         {"lock_escalation", "lock_escalation_desc", "text_in_row_limit"}},
        {"the others, bracketed", create.arg("image") + "exec [sp_tableoption] 'dbo.P', 'large value types out of row', 0; "
                                                        "exec sp_tableoption 'dbo.P', 'table lock on bulk load', 0",
         {escalate, go, option.arg("text in row", "'256'"), go}, {"large_value_types_out_of_row", "lock_on_bulk_load"}},
        {"in a comment or a string it sets nothing",
         create.arg("image") + "-- ALTER TABLE [dbo].[P] SET (LOCK_ESCALATION = AUTO)\n"
                               "/* sp_tableoption 'dbo.P', 'table lock on bulk load', 0 */ select 'LOCK_ESCALATION'",
         {escalate, go, option.arg("text in row", "'256'"), go, option.arg("large value types out of row", "1"), go,
          option.arg("table lock on bulk load", "1"), go},
         {}},
    };
    const QStringList options{"lock_escalation", "lock_escalation_desc", "text_in_row_limit", "large_value_types_out_of_row",
                              "lock_on_bulk_load"};
    qv::recreate::Snapshot before, after;
    for (const QString& o : options) {
        before.insert("table: " + o, "1");
        after.insert("table: " + o, "0");
    }
    // What the text states of the table's own row is left out whatever the script.
    before.insert("table: lob_filegroup", "LOB");
    before.insert("table: durability_desc", "SCHEMA_AND_DATA");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<TableColumn> columns = ScriptColumns(c.script);
        ASSERT_EQ(columns.size(), 4);
        EXPECT_EQ(columns.at(2).name, "Twice");
        EXPECT_FALSE(columns.at(2).computed.isEmpty());
        const StatedTableOptions stated = TableOptionsStatedBy(c.script);
        EXPECT_EQ(TableOptionLines(row, 15, "dbo", "P", columns, stated), c.lines);
        QStringList named;
        for (const qv::recreate::Difference& d :
             qv::recreate::Compare(before, after, SourceTableLeaveOut(stated, HasTextColumn(columns))))
            named << d.property.mid(7);
        QStringList compared = options;
        for (const QString& l : c.left)
            compared.removeAll(l);
        compared.sort();
        EXPECT_EQ(named, compared);
    }
    EXPECT_EQ(ScriptColumns("ALTER TABLE T ADD a int").size(), 0);
    EXPECT_EQ(ScriptColumns("CREATE TABLE T ([a b] dbo . t, c AS a + 1, INDEX IX (a))").at(0).type, "dbo.t");
}

// A table keeps a large value file group only while it has a column of large values: the check
// before COMMIT lets the file group go or come with the last or first of them. A type the page
// cannot tell (an alias or CLR type, a computed column's) counts as one.
TEST(TableRecreate, LargeValueColumnsAreTheMaxTypesTheOldLobTypesXmlAndTheSpatialOnes)
{
    const TableColumn id = Col("Id", "int", "", true, "", 1);
    TableColumn computed = Col("Total", "", "", false, "", 3);
    computed.computed = QStringLiteral("[Qty] * [Price]");
    const struct {
        const char* type;
        const char* length;
        bool large;
    } cases[] = {
        {"nvarchar", "max", true}, {"VARCHAR", "MAX", true}, {"varbinary", "max", true}, {"[sys].[xml]", "", true},
        {"text", "", true},        {"ntext", "", true},      {"image", "", true},       {"geography", "", true},
        {"geometry", "", true},    {"json", "", true},       {"dbo.Memo", "", true},    {"nvarchar", "4000", false},
        {"varbinary", "8000", false}, {"char", "10", false}, {"hierarchyid", "", false}, {"sql_variant", "", false},
        {"datetime2", "7", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasLargeValueColumn({id, Col("Value", c.type, c.length, false, "", 2)}), c.large) << c.type << "(" << c.length << ")";
    }
    EXPECT_FALSE(HasLargeValueColumn({id}));
    EXPECT_TRUE(HasLargeValueColumn({id, computed}));
}

// The question before a re-create names, per version, what the session fixed at the CREATE and
// the statistics options of an index, each with the property of the check before COMMIT it takes.
TEST_F(Fixture, TheLossQuestionNamesWhatNoStatementAfterTheCreateGivesBack)
{
    const QStringList all = {"N'table: uses_ansi_nulls'", "N': is_ansi_padded'", "N': is_incremental'", "N': has_persisted_sample'"};
    const struct {
        int version;
        qsizetype named; // how many of all, in order
    } cases[] = {{8, 0}, {9, 2}, {11, 2}, {12, 3}, {14, 3}, {15, 4}, {16, 4}};
    for (const auto& c : cases) {
        const QString sql = LostPropertiesQuery(c.version, "D", "dbo", "T");
        for (qsizetype i = 0; i < all.size(); ++i)
            EXPECT_EQ(sql.contains(all.at(i)), i < c.named) << c.version << " " << all.at(i).toStdString();
        // Azure SQL Database reports version 12 and is asked about all of them.
        if (c.version == 12)
            for (const QString& part : all)
                EXPECT_TRUE(LostPropertiesQuery(c.version, "D", "dbo", "T", true).contains(part)) << part.toStdString();
        // The read keeps the first and the last part the question has always had.
        EXPECT_TRUE(sql.startsWith("use [D]\r\nselect N'統計 '")) << sql.toStdString();
        EXPECT_TRUE(sql.endsWith("OBJECTPROPERTY(c.cdefault, 'IsDefaultCnst') = 0))")) << sql.toStdString();
    }
}

// The question names, per version, the attributes of a column or of the table that no statement
// of the re-create writes, each with the properties of the check before COMMIT that it takes.
TEST_F(Fixture, TheLossQuestionNamesTheAttributesNoStatementWrites)
{
    const struct {
        const char* taken;
        int from;
    } attributes[] = {
        {"N'列 ' + c.name + N' の ROWGUIDCOL', N'column ' + quotename(c.name) + N': is_rowguidcol'", 8},
        {"N'table: lob_filegroup'", 9},
        {"N'列 ' + c.name + N' の SPARSE', N'column ' + quotename(c.name) + N': is_sparse'", 10},
        {"N': is_column_set'", 10},
        {"N': is_filestream' + nchar(10) + N'table: filestream_filegroup'", 10},
        {"N': encryption_*' + nchar(10) + N'column ' + quotename(c.name) + N': column_encryption_key_*'", 13},
        {"N': generated_always_type*' + nchar(10) + N'column ' + quotename(s.name) + N': is_hidden'", 13},
    };
    for (const int version : {8, 9, 10, 12, 13, 16}) {
        const QString sql = LostPropertiesQuery(version, "D", "dbo", "T");
        for (const auto& a : attributes)
            EXPECT_EQ(sql.contains(QString::fromUtf8(a.taken)), version >= a.from) << version << " " << a.taken;
    }
    // A column of an alias type (sysname too) gets the base type the page holds: named with its type
    // name, from 2005 on with its type id too (not a CLR type's, which the page writes as it is).
    for (const int version : {8, 9, 16}) {
        const QString sql = LostPropertiesQuery(version, "D", "dbo", "T");
        EXPECT_TRUE(sql.contains(QString::fromUtf8("N' の別名データ型 '"))) << version;
        EXPECT_EQ(sql.contains("c.xusertype <> c.xtype"), version < 9) << version;
        EXPECT_EQ(sql.contains("N': user_type_id' from sys.columns c join sys.types t on t.user_type_id = c.user_type_id where "
                               "c.object_id = object_id(N'[dbo].[T]') and c.user_type_id <> c.system_type_id and "
                               "t.is_assembly_type = 0"),
                  version >= 9)
            << version;
        EXPECT_TRUE(sql.endsWith("OBJECTPROPERTY(c.cdefault, 'IsDefaultCnst') = 0))")) << sql.toStdString();
    }
    // Before 2005 the row guid column is read from syscolumns, after it from sys.columns.
    EXPECT_TRUE(LostPropertiesQuery(8, "D", "dbo", "T").contains("columnproperty(c.id, c.name, 'IsRowGuidCol') = 1"));
    EXPECT_TRUE(LostPropertiesQuery(9, "D", "dbo", "T").contains("c.is_rowguidcol = 1"));
}

// A copy's UNIQUE constraints are named after the copy: names are unique per schema.
TEST_F(Fixture, CopyConstraintNamesFollowTheCopy)
{
    const struct {
        const char* name;
        const char* table;
        const char* copy;
        const char* expected;
    } cases[] = {
        {"UQ_Customers_Code", "Customers", "Clients", "UQ_Clients_Code"},
        {"uq_customers_code", "Customers", "Clients", "uq_Clients_code"},
        {"AK_Code", "Customers", "Clients", "AK_Code_Clients"},
        {"UQ_T", "T", "T2", "UQ_T2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyConstraintName(c.name, c.table, c.copy), QString::fromUtf8(c.expected)) << c.name;
}

// Keys of other tables on the re-created one: one per name and table, several columns, the
// actions, and a disabled key disabled again.
TEST_F(Fixture, ReferencingKeysAreDroppedAndAddedAgain)
{
    const ReferencingKeys k = ReferencingForeignKeyLines(
        {{"sales", "Lines", "FK_Lines_T", "t1", "a1", "1", "0", "0", "0", "0"},
         {"sales", "Lines", "FK_Lines_T", "t2", "a2", "1", "0", "0", "0", "0"},
         {"dbo", "Notes", "FK_Notes_T", "t", "a", "0", "2", "1", "1", "0"}},
        QStringLiteral("dbo"), QStringLiteral("T]x"));
    EXPECT_EQ(k.drop, QStringList({"ALTER TABLE [sales].[Lines] DROP CONSTRAINT [FK_Lines_T]", "go",
                                   "ALTER TABLE [dbo].[Notes] DROP CONSTRAINT [FK_Notes_T]", "go"}));
    EXPECT_EQ(k.add, QStringList({"ALTER TABLE [sales].[Lines] ADD CONSTRAINT [FK_Lines_T] FOREIGN KEY ([t1], [t2]) "
                                  "REFERENCES [dbo].[T]]x] ([a1], [a2]) ON DELETE CASCADE",
                                  "go",
                                  "ALTER TABLE [dbo].[Notes] WITH NOCHECK ADD CONSTRAINT [FK_Notes_T] FOREIGN KEY ([t]) "
                                  "REFERENCES [dbo].[T]]x] ([a]) ON UPDATE SET NULL",
                                  "go", "ALTER TABLE [dbo].[Notes] NOCHECK CONSTRAINT [FK_Notes_T]", "go"}));
}

// A CHECK or FOREIGN KEY comes back in the state it had, the table's own and another table's key
// on it alike: a switched-off or untrusted one is added WITH NOCHECK (its rows are not checked
// again: a row that breaks it would make the ADD fail, and a checked ADD makes it trusted), a
// switched-off one is switched off again, NOT FOR REPLICATION stays; a trusted one is checked.
TEST_F(Fixture, ConstraintsComeBackInTheStateTheyHad)
{
    const QString t = QStringLiteral("[dbo].[T]");
    struct Case {
        const char* what;
        QVariant disabled, untrusted, notForReplication; // as the catalog answers (bit, or int before 2005)
        const char* head;                                // what follows "ALTER TABLE [dbo].[T]"
        const char* checkTail;                           // what follows the constraint name of the CHECK
        const char* keyTail;                             // … and of the foreign key, after its REFERENCES
        bool switchedOff;
    };
    const QList<Case> cases = {
        {"trusted and on", false, false, false, " ADD CONSTRAINT", " CHECK ([q]>=(0))", "", false},
        {"switched off", true, true, false, " WITH NOCHECK ADD CONSTRAINT", " CHECK ([q]>=(0))", "", true},
        {"on, rows never checked", false, true, false, " WITH NOCHECK ADD CONSTRAINT", " CHECK ([q]>=(0))", "", false},
        {"not for replication", 0, 1, 1, " WITH NOCHECK ADD CONSTRAINT", " CHECK NOT FOR REPLICATION ([q]>=(0))",
         " NOT FOR REPLICATION", false},
        {"2000: switched off, not for replication", 1, 1, 1, " WITH NOCHECK ADD CONSTRAINT",
         " CHECK NOT FOR REPLICATION ([q]>=(0))", " NOT FOR REPLICATION", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto off = [&](const QString& table, const QString& name) {
            return c.switchedOff ? QStringList{"ALTER TABLE " + table + " NOCHECK CONSTRAINT [" + name + "]", "go"}
                                 : QStringList{};
        };
        EXPECT_EQ(CheckConstraintLines({{"CK_T", "([q]>=", c.disabled, c.untrusted, c.notForReplication},
                                        {"CK_T", "(0))", c.disabled, c.untrusted, c.notForReplication}},
                                       t),
                  QStringList({"ALTER TABLE [dbo].[T]" + QString(c.head) + " [CK_T]" + c.checkTail, "go"}) +
                      off(t, "CK_T"));
        EXPECT_EQ(ForeignKeyLines({{"FK_T_P", "p", "dbo", "P", "id", "1", "0", c.disabled, c.untrusted, c.notForReplication}}, t),
                  QStringList({"ALTER TABLE [dbo].[T]" + QString(c.head) +
                                   " [FK_T_P] FOREIGN KEY ([p]) REFERENCES [dbo].[P] ([id]) ON DELETE CASCADE" + c.keyTail,
                               "go"}) +
                      off(t, "FK_T_P"));
        const ReferencingKeys k = ReferencingForeignKeyLines(
            {{"sales", "Lines", "FK_Lines_T", "t", "a", "0", "0", c.disabled, c.untrusted, c.notForReplication}},
            QStringLiteral("dbo"), QStringLiteral("T"));
        EXPECT_EQ(k.add, QStringList({"ALTER TABLE [sales].[Lines]" + QString(c.head) +
                                          " [FK_Lines_T] FOREIGN KEY ([t]) REFERENCES [dbo].[T] ([a])" + c.keyTail,
                                      "go"}) +
                             off("[sales].[Lines]", "FK_Lines_T"));
    }
}

} // namespace

namespace {
TEST_F(Fixture, RecreatedKeyFollowsARenamedKeyColumn)
{
    TableModel m = Loaded(true);
    m.columns[0].name = QStringLiteral("a2");
    DdlOptions o;
    o.writeUse = false;
    o.recreating = true;
    o.withComments = false;
    QStringList lines;
    AppendCreateScript(lines, m, o);
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList({QStringLiteral("ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]"), QStringLiteral("PRIMARY KEY ([a2])"),
                           QStringLiteral("go")}));
}
} // namespace

namespace {
TEST_F(Fixture, MaskIsSetByItsOwnStatement)
{
    TableModel m = Loaded();
    m.columns[1].mask = QStringLiteral("partial(1, \"zzzzz\", 1)");
    QStringList lines;
    AppendAlterScript(lines, m, DdlOptions{}, AlterLookups{});
    EXPECT_EQ(lines, QStringList({QStringLiteral("ALTER TABLE [dbo].[T]"),
                                  QStringLiteral(" ALTER COLUMN [b] ADD MASKED WITH (FUNCTION = 'partial(1, \"zzzzz\", 1)')"),
                                  QStringLiteral("go")}));
    // Dropped again: DROP MASKED. No masks on Azure or before version 13.
    TableModel back = m;
    back.saved = m.columns;
    back.columns[1].mask.clear();
    lines.clear();
    AppendAlterScript(lines, back, DdlOptions{}, AlterLookups{});
    EXPECT_EQ(lines, QStringList({QStringLiteral("ALTER TABLE [dbo].[T]"), QStringLiteral(" ALTER COLUMN [b] DROP MASKED"),
                                  QStringLiteral("go")}));
    DdlOptions old;
    old.version = 12;
    lines.clear();
    AppendAlterScript(lines, m, old, AlterLookups{});
    EXPECT_TRUE(lines.isEmpty());
}
} // namespace

namespace {

// The identity goes on from the old table's current value where the new table keeps the old seed
// and increment (the server compares them, so a source page's text counts as the grid does):
// where rows are back the next row gets value + increment, in an empty table (never a row since
// the CREATE) the reseed value itself, so the batch adds the increment there. Given another seed or
// increment in the grid, the rows back start at the new seed, unless the new increment would run
// from it into the kept rows (between the old seed and the old current value): then after the
// last of them. A table that never handed a value out is left at its seed.
TEST_F(Fixture, TheIdentityGoesOnFromTheOldCurrentValueOrTheUsersNewSeed)
{
    const auto same = [](const QString& object, const QString& target, const QString& name, const char* seed,
                         const char* step, const char* current, const char* next) {
        return QStringList{"IF IDENT_CURRENT(" + object + ") IS NOT NULL", "BEGIN",
                           "    IF IDENT_SEED(" + object + ") = " + seed + " AND IDENT_INCR(" + object + ") = " + step,
                           "    BEGIN",
                           "        IF EXISTS (SELECT * FROM " + target + ") DBCC CHECKIDENT (" + name + ", RESEED, " + current + ")",
                           "        ELSE DBCC CHECKIDENT (" + name + ", RESEED, " + next + ")", "    END"};
    };
    const QStringList t = same("N'[dbo].[T]'", "[dbo].[T]", "'dbo.T'", "1", "1", "5", "6");
    const auto changed = [](const char* seed, const char* step, const char* reseed) {
        return QStringList{QString("    ELSE IF IDENT_SEED(N'[dbo].[T]') = %1 AND IDENT_INCR(N'[dbo].[T]') = %2 AND EXISTS "
                                   "(SELECT * FROM [dbo].[T])")
                               .arg(seed, step),
                           QString("        DBCC CHECKIDENT ('dbo.T', RESEED, %1)").arg(reseed)};
    };
    const QStringList end{"END", "go"};
    struct Case {
        const char* what;
        const char* current;
        const char* seed;
        const char* increment;
        const char* table;
        const char* grid; // the identity the grid gives now ("": not known, the source page)
        QStringList lines;
    };
    const QList<Case> cases = {
        {"the source page: the old identity only", " 5 ", "1", "1", "T", "", t + end},
        {"the grid's identity unchanged", "5", "1", "1", "T", "IDENTITY(1, 1)", t + end},
        {"a new seed past the kept rows: the new seed next", "5", "1", "1", "T", "identity(1000, 1)", t + changed("1000", "1", "999") + end},
        {"a new seed inside the kept rows: after the last of them", "5000", "1", "1", "T", "IDENTITY(1000, 1)",
         same("N'[dbo].[T]'", "[dbo].[T]", "'dbo.T'", "1", "1", "5000", "5001") + changed("1000", "1", "5000") + end},
        {"a new increment only", "5", "1", "1", "T", "IDENTITY(1, 2)", t + changed("1", "2", "5") + end},
        {"counting down from below the kept rows", "5", "1", "1", "T", "IDENTITY(-1, -1)", t + changed("-1", "-1", "0") + end},
        {"counting down from inside them: below the lowest", "5", "1", "1", "T", "IDENTITY(3, -1)", t + changed("3", "-1", "1") + end},
        {"counting down, a name in brackets", "-7", "-1", "-2", "T]x 1", "",
         same("N'[dbo].[T]]x 1]'", "[dbo].[T]]x 1]", "N'[dbo].[T]]x 1]'", "-1", "-2", "-7", "-9") + end},
        {"never used", "", "1", "1", "T", "IDENTITY(1000, 1)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReseedLines(c.current, c.seed, c.increment, "dbo", c.table, c.grid), c.lines) << c.what;
    // A value that is no whole number, or one past the range, never reaches the batch.
    EXPECT_THROW(ReseedLines("4; drop table x", "1", "1", "dbo", "T"), qv::Exception);
    EXPECT_THROW(ReseedLines("4", "1; drop table x", "1", "dbo", "T"), qv::Exception);
    EXPECT_THROW(ReseedLines("9223372036854775807", "1", "1", "dbo", "T"), qv::Exception);
    EXPECT_THROW(ReseedLines("9223372036854775806", "9223372036854775806", "-1", "dbo", "T",
                             "IDENTITY(9223372036854775800, -100)"),
                 qv::Exception);
    // From 2005 the catalog says whether a value was ever handed out; before it IDENT_CURRENT
    // still at the seed in an empty table counts as never used. The seed is read beside the
    // increment.
    EXPECT_TRUE(IdentityCurrentQuery(15, "db", "dbo", "T").contains("sys.identity_columns where object_id = "
                                                                    "object_id(N'[dbo].[T]') and last_value is not null"));
    // The seed is read beside the increment, and whether the table holds rows after them.
    for (const int version : {8, 15})
        EXPECT_TRUE(IdentityCurrentQuery(version, "db", "dbo", "T]x")
                        .endsWith("IDENT_INCR(N'[dbo].[T]]x]'), IDENT_SEED(N'[dbo].[T]]x]'), "
                                  "case when exists (select * from [dbo].[T]]x]) then 1 else 0 end"))
            << version;
    EXPECT_TRUE(IdentityCurrentQuery(8, "db", "dbo", "T").contains(
        "IDENT_CURRENT(N'[dbo].[T]') <> IDENT_SEED(N'[dbo].[T]') or exists (select * from sysindexes"));
}

// A name reaches every line of the reseed batch whole, bracketed with its "]" doubled, in a
// literal with its "'" doubled, once per place: a "%1" or "%2" in it is no place for the seed,
// the increment or the value, also where the grid gives a new seed.
TEST_F(Fixture, TheReseedBatchNamesTheTableWhole)
{
    const char* const names[] = {"Orders%1", "Orders%2", "x'", "a]b", "a[b", "my table", "a.b", "受注'明細"};
    for (const char* raw : names) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(name.toStdString());
        const QString target = "[dbo]." + qv::QuoteForced(name);
        const QString object = "N'" + QString(target).replace("'", "''") + "'";
        const QStringList expected{
            "IF IDENT_CURRENT(" + object + ") IS NOT NULL",
            "BEGIN",
            "    IF IDENT_SEED(" + object + ") = 1 AND IDENT_INCR(" + object + ") = 1",
            "    BEGIN",
            "        IF EXISTS (SELECT * FROM " + target + ") DBCC CHECKIDENT (" + object + ", RESEED, 5)",
            "        ELSE DBCC CHECKIDENT (" + object + ", RESEED, 6)",
            "    END",
            "    ELSE IF IDENT_SEED(" + object + ") = 1000 AND IDENT_INCR(" + object + ") = 1 AND EXISTS (SELECT * FROM " +
                target + ")",
            "        DBCC CHECKIDENT (" + object + ", RESEED, 999)",
            "END",
            "go"};
        EXPECT_EQ(ReseedLines("5", "1", "1", "dbo", name, "IDENTITY(1000, 1)"), expected);
    }
}

// Where the new table gets no rows back, the server reads the reseed value ReseedLines sends there
// (the old value + the increment) as the identity's current value: the check is to find that,
// under the name it has from 2005 on and before. Where rows come back, or no value was handed
// out, the value before stands.
TEST_F(Fixture, TheCheckExpectsTheReseedValueWhereNoRowsComeBack)
{
    struct Case {
        const char* what;
        const char* current;
        const char* seed;
        const char* increment;
        bool rowsBack;
        QString before, after; // "" for no expectation
    };
    const Case cases[] = {
        {"emptied by DELETE", "12", "1", "1", false, "12", "13"},
        {"counting down", " -7 ", "-1", "-2", false, "-7", "-9"},
        {"rows back", "12", "1", "1", true, "", ""},
        {"never handed out", "", "1", "1", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<qv::recreate::Expected> e = ReseedExpected(c.current, c.seed, c.increment, c.rowsBack);
        if (c.before.isEmpty()) {
            EXPECT_TRUE(e.isEmpty());
            continue;
        }
        // The value is the one the batch reseeds an empty table to.
        EXPECT_TRUE(ReseedLines(c.current, c.seed, c.increment, "dbo", "T")
                        .contains("        ELSE DBCC CHECKIDENT ('dbo.T', RESEED, " + c.after + ")"));
        QStringList properties;
        for (const qv::recreate::Expected& x : e) {
            properties << x.property;
            EXPECT_EQ(x.before, c.before);
            EXPECT_EQ(x.after, c.after);
        }
        EXPECT_EQ(properties, QStringList({"column * identity: last_value", "identity: last_value"}));
    }
    EXPECT_THROW(ReseedExpected("4; drop table x", "1", "1", false), qv::Exception);
    EXPECT_THROW(ReseedExpected("9223372036854775807", "1", "1", false), qv::Exception);
}

// The identity a re-create's text gives its table, read as the server reads the text: the column
// whose definition holds IDENTITY, with the seed and increment written (1, 1 where none are).
// What the reading cannot take for a whole number, and a text without an identity, give none,
// so that the check leaves the identity out as the user's change.
TEST_F(Fixture, TheIdentityOfARecreatesTextIsReadFromItsColumn)
{
    struct Case {
        const char* what;
        const char* text;
        std::optional<IdentitySpec> identity;
    };
    const QList<Case> cases = {
        {"the script as written", "CREATE TABLE [dbo].[T] (\n    [ID]  int IDENTITY(1, 1) NOT NULL,\n    [Name] nvarchar(10) NULL\n)",
         IdentitySpec{"ID", 1, 1}},
        {"no seed written", "create table T (a int, [b c]] d] bigint identity not null primary key)", IdentitySpec{"b c] d", 1, 1}},
        {"signs, comments and blanks", "/* CREATE TABLE X (z int IDENTITY(5, 5)) */\nCREATE TABLE \"T\" (\"n\" int IDENTITY ( -10 , - 2 ) -- x\n)",
         IdentitySpec{"n", -10, -2}},
        {"a name in a default or a check is no identity",
         "CREATE TABLE T (a int DEFAULT (IDENTITY), CONSTRAINT c CHECK (IDENTITY > 0), b int IDENTITY(100, 1))",
         IdentitySpec{"b", 100, 1}},
        {"the first CREATE TABLE only", "SET ANSI_NULLS ON\ngo\nCREATE TABLE T (a int)\ngo\nCREATE TABLE U (b int IDENTITY)", std::nullopt},
        {"a string and a quoted name that look like it", "CREATE TABLE T (a varchar(9) DEFAULT 'IDENTITY', [IDENTITY] int)",
         std::nullopt},
        {"no whole number", "CREATE TABLE T (a decimal(9, 2) IDENTITY(1.5, 1))", std::nullopt},
        {"past the range", "CREATE TABLE T (a decimal(38, 0) IDENTITY(99999999999999999999, 1))", std::nullopt},
        {"increment 0", "CREATE TABLE T (a int IDENTITY(1, 0))", std::nullopt},
        {"no CREATE TABLE", "ALTER TABLE T ADD a int IDENTITY", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptIdentity(c.text), c.identity) << c.what;
    // The grid's cell gives the same, without a column.
    EXPECT_EQ(IdentityOfCell(" identity ( 1000 , -1 ) "), (IdentitySpec{"", 1000, -1}));
    EXPECT_EQ(IdentityOfCell("IDENTITY"), (IdentitySpec{"", 1, 1}));
    for (const char* none : {"", "getdate()", "IDENTITY(1, 0)", "IDENTITY(1.5, 1)", "IDENTITY(99999999999999999999, 1)"})
        EXPECT_EQ(IdentityOfCell(none), std::nullopt) << none;
}

// A trigger's order and switched-off state, which its script does not hold, follow it.
TEST_F(Fixture, ATriggerKeepsItsOrderAndItsSwitchedOffState)
{
    struct Case {
        const char* what;
        QVariantList row; // owner, name, disabled, insert, update, delete, instead of, after, order flags
        int version;
        QStringList lines;
    };
    const QList<Case> cases = {
        {"plain", {"dbo", "tr", 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 15, {}},
        {"switched off", {"dbo", "tr", 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 15,
         {"DISABLE TRIGGER [dbo].[tr] ON [dbo].[T]", "go"}},
        {"switched off before 2005", {"dbo", "tr", 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 8,
         {"ALTER TABLE [dbo].[T] DISABLE TRIGGER [tr]", "go"}},
        {"first on insert, last on delete", {"dbo", "t'r", 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1}, 15,
         {"EXEC sp_settriggerorder @triggername = N'[dbo].[t''r]', @order = N'First', @stmttype = N'INSERT'", "go",
          "EXEC sp_settriggerorder @triggername = N'[dbo].[t''r]', @order = N'Last', @stmttype = N'DELETE'", "go"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriggerStateLines(c.row, c.version, QStringLiteral("T")), c.lines) << c.what;
}

// The extended properties of a re-created table's members: in the re-create each is written only
// where its member is there again and lacks it; the constraint window writes its own plainly. Before
// 2005 the level 0 is the owner and the listing function the old one; a NULL value stays NULL.
TEST_F(Fixture, MemberPropertiesAreWrittenBackWhereTheirMemberIsThere)
{
    struct Case {
        const char* what;
        int version;
        QVariantList row; // schema, table, kind, name, property, value, then the value's type columns
        bool guarded;
        QString want;
    };
    const QList<Case> cases = {
        {"an index in a re-create", 15, {"dbo", "T", "INDEX", "IX_T", "MS_Description", QString::fromUtf8("索引")}, true,
         QString::fromUtf8("IF INDEXPROPERTY(OBJECT_ID(N'[dbo].[T]'), N'IX_T', 'IndexID') IS NOT NULL AND NOT EXISTS (SELECT * "
                           "FROM sys.fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'TABLE', N'T', N'INDEX', "
                           "N'IX_T'))\nEXEC sp_addextendedproperty @name = N'MS_Description', @value = N'索引', @level0type = "
                           "N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'T', @level2type = N'INDEX', "
                           "@level2name = N'IX_T'")},
        {"another table's key before 2005, awkward names", 8, {"o'w", "U]", "CONSTRAINT", "F'K", "p'", "v'"}, true,
         "IF OBJECT_ID(N'[o''w].[F''K]') IS NOT NULL AND NOT EXISTS (SELECT * FROM ::fn_listextendedproperty(N'p''', N'USER', "
         "N'o''w', N'TABLE', N'U]', N'CONSTRAINT', N'F''K'))\nEXEC sp_addextendedproperty @name = N'p''', @value = N'v''', "
         "@level0type = N'USER', @level0name = N'o''w', @level1type = N'TABLE', @level1name = N'U]', @level2type = "
         "N'CONSTRAINT', @level2name = N'F''K'"},
        {"the constraint window's own, NULL value", 12, {"dbo", "T", "CONSTRAINT", "CK_T", "Flag", QVariant()}, false,
         "EXEC sp_addextendedproperty @name = N'Flag', @value = NULL, @level0type = N'SCHEMA', @level0name = N'dbo', "
         "@level1type = N'TABLE', @level1name = N'T', @level2type = N'CONSTRAINT', @level2name = N'CK_T'"},
        // A value of another type keeps it: the guard stays in front, the call runs with its
        // value in a variable of that type.
        {"an int on a trigger in a re-create", 15,
         {"dbo", "T", "TRIGGER", "tr", "Rev", "42", "int", 10, 0, 4, QByteArray::fromHex("0000002A"), QVariant()}, true,
         "IF OBJECT_ID(N'[dbo].[tr]') IS NOT NULL AND NOT EXISTS (SELECT * FROM sys.fn_listextendedproperty(N'Rev', N'SCHEMA', "
         "N'dbo', N'TABLE', N'T', N'TRIGGER', N'tr'))\nEXEC (N'DECLARE @v sql_variant SET @v = CONVERT(int, 0x0000002A) EXEC "
         "sp_addextendedproperty @name = N''Rev'', @value = @v, @level0type = N''SCHEMA'', @level0name = N''dbo'', "
         "@level1type = N''TABLE'', @level1name = N''T'', @level2type = N''TRIGGER'', @level2name = N''tr''')"},
        {"a datetime on a key before 2005, read as texts", 8,
         {"dbo", "T", "CONSTRAINT", "PK_T", "Since", "May  6 2024  7:08AM", "datetime", "23", "3", "8", "0x0000B1A800743C6F", QVariant()},
         true,
         "IF OBJECT_ID(N'[dbo].[PK_T]') IS NOT NULL AND NOT EXISTS (SELECT * FROM ::fn_listextendedproperty(N'Since', N'USER', "
         "N'dbo', N'TABLE', N'T', N'CONSTRAINT', N'PK_T'))\nEXEC (N'DECLARE @v sql_variant SET @v = CONVERT(datetime, "
         "0x0000B1A800743C6F) EXEC sp_addextendedproperty @name = N''Since'', @value = @v, @level0type = N''USER'', "
         "@level0name = N''dbo'', @level1type = N''TABLE'', @level1name = N''T'', @level2type = N''CONSTRAINT'', "
         "@level2name = N''PK_T''')"},
        {"the constraint window's own float, every digit", 15,
         {"dbo", "T", "CONSTRAINT", "CK_T", "Rate", "0.1", "float", 53, 0, 8, QVariant(), 0.1}, false,
         "EXEC (N'DECLARE @v sql_variant SET @v = CONVERT(float, 1.0000000000000001E-1) EXEC sp_addextendedproperty @name = "
         "N''Rate'', @value = @v, @level0type = N''SCHEMA'', @level0name = N''dbo'', @level1type = N''TABLE'', "
         "@level1name = N''T'', @level2type = N''CONSTRAINT'', @level2name = N''CK_T''')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MemberPropertyLines({c.row}, c.version, c.guarded), QStringList({c.want, "go"}));
    }
    // Before 2005 the listing goes by kind of member; from 2005 on one statement reads the table's
    // members and the other tables' keys on it.
    const QString old = MemberPropertiesQuery(8, "db", "dbo", "T", {});
    for (const char* kind : {"N'CONSTRAINT', NULL", "N'INDEX', NULL", "N'TRIGGER', NULL"})
        EXPECT_TRUE(old.contains(kind)) << kind;
    EXPECT_TRUE(MemberPropertiesQuery(15, "db", "dbo", "T", {}).contains("referenced_object_id = object_id(N'[dbo].[T]')"));
    EXPECT_TRUE(KeyPropertiesQuery(8, "db", "dbo", "T", "PK_T", {}).contains("N'INDEX', N'PK_T'"));
}

} // namespace
