// The index statements without a window: the CREATE script with its tail by version and
// re-create state, the guarded DROP of 2000 and later and of Azure, the fill-factor check,
// quoting of awkward names and the catalog reads.
#include "objects/index_text.h"

#include "services/options.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace qv::index;

namespace {
// Baseline definition for the tests: a plain index on two key columns. Each case takes a fresh
// copy and changes only the fields it is about, so editing a value here changes the expected text
// of most tests below. Flags left unset keep the defaults of IndexDef, which CreateText renders as
// a bare CREATE INDEX with no tail after its go.
IndexDef Def()
{
    IndexDef d;
    d.database = "sales";
    d.schema = "dbo";
    d.name = "IX_Orders";
    d.tableOwner = "dbo";
    d.table = "Orders";
    d.columns = {"CustomerID", "OrderedAt"};
    return d;
}
// Context to go with Def(). With isCreate true the script of an enabled index ends after its go;
// with false it gains an ALTER INDEX ... REBUILD from version 9 on. Cases that need another
// version or state replace the whole context with a new Ctx(...).
TextContext Ctx(int ver = 15, bool isCreate = true)
{
    TextContext c;
    c.dbVer = ver;
    // The prefix arrives already bracketed and with its trailing dot, and CreateText puts it
    // before the table name unchanged. A test that changes the schema therefore sets this field as
    // well as the schema of the definition.
    c.ownerPrefix = "[dbo].";
    c.isCreate = isCreate;
    return c;
}
} // namespace

TEST(IndexText, CreateLinesAndTails)
{
    // These five lines are the same in all the cases, because version, isCreate and enabled act
    // only on what follows the column list.
    const QStringList head{"use [sales]", "go", "CREATE INDEX [IX_Orders]", "ON [dbo].[Orders]",
                           "([CustomerID], [OrderedAt])"};
    // REBUILD needs both isCreate false and version 9 or later: 9 gives it, while 8 stops at go
    // because SQL Server 2000 has no ALTER INDEX. A disabled index gets DISABLE instead, even with
    // isCreate false at version 15, since a rebuild would enable it again. Note that REBUILD is
    // the last line, without a go, while DISABLE is followed by one.
    struct Case {
        const char* what;
        int ver;
        bool isCreate;
        bool enabled;
        QStringList tail;
    } cases[] = {
        {"re-created", 15, true, true, {"go"}},
        {"unchanged on 2005+: rebuilt", 9, false, true, {"go", "ALTER INDEX [IX_Orders] ON [dbo].[Orders] REBUILD"}},
        {"2000 never rebuilds", 8, false, true, {"go"}},
        {"disabled", 15, false, false, {"go", "ALTER INDEX [IX_Orders]", " ON [dbo].[Orders] DISABLE", "go"}},
    };
    for (const Case& c : cases) {
        IndexDef d = Def();
        d.enabled = c.enabled;
        EXPECT_EQ(CreateText(d, Ctx(c.ver, c.isCreate)), head + c.tail) << c.what;
    }
}

TEST(IndexText, FillFactorIncludedColumnStoreStorageAndDescending)
{
    const QStringList use{"use [sales]", "go"};
    struct Case {
        const char* what;
        // The callback gets both arguments because the text depends on both: key, filter and fill
        // factor come from the definition, the storage clause and version from the context.
        std::function<void(IndexDef&, TextContext&)> edit;
        QStringList expected;
    } cases[] = {
        {"unique clustered, descending key, included, fill factor, storage, rebuilt",
         [](IndexDef& d, TextContext& c) {
             d.unique = true;
             d.clustered = true;
             // Descending holds column names, not positions or a flag per column. Only the key
             // column found in it gets DESC, so CustomerID stays bare and OrderedAt becomes
             // [OrderedAt] DESC.
             d.descending = {"OrderedAt"};
             d.included = {"Status", "Total"};
             d.fillFactorOn = true;
             d.fillFactor = "80";
             // This assignment replaces the whole context, so it has to come before storageClause
             // is set; in the other order the clause would be lost and the ON [PRIMARY] line would
             // be missing.
             c = Ctx(15, false);
             c.storageClause = "ON [PRIMARY]";
         },
         use + QStringList{"CREATE UNIQUE CLUSTERED INDEX [IX_Orders]", "ON [dbo].[Orders]",
                           "([CustomerID], [OrderedAt] DESC)", "INCLUDE([Status], [Total])", "WITH FILLFACTOR = 80",
                           "ON [PRIMARY]", "go", "ALTER INDEX [IX_Orders] ON [dbo].[Orders] REBUILD"}},
        {"filter on one line, padded with fill factor",
         [](IndexDef& d, TextContext&) {
             // The script is a list of lines, so the filter must not bring its own line break. The
             // pair \r\n becomes a single blank: two blanks, or a break left in place, would fail
             // the comparison.
             d.filter = "[Status] = N'A'\r\nand [Total] > 0";
             d.padIndex = true;
             d.fillFactorOn = true;
             d.fillFactor = "90";
         },
         use + QStringList{"CREATE INDEX [IX_Orders]", "ON [dbo].[Orders]", "([CustomerID], [OrderedAt])",
                           "WHERE [Status] = N'A' and [Total] > 0", "WITH PAD_INDEX, FILLFACTOR = 90", "go"}},
        {"padded without fill factor",
         [](IndexDef& d, TextContext&) {
             d.filter = "[Status] = N'A'\r\nand [Total] > 0";
             d.padIndex = true;
             // The number is filled in while fillFactorOn stays off. The flag decides, so the
             // expected line is WITH PAD_INDEX alone and the 90 is not written.
             d.fillFactor = "90";
         },
         use + QStringList{"CREATE INDEX [IX_Orders]", "ON [dbo].[Orders]", "([CustomerID], [OrderedAt])",
                           "WHERE [Status] = N'A' and [Total] > 0", "WITH PAD_INDEX", "go"}},
        {"column store", [](IndexDef& d, TextContext&) { d.columnStore = true; },
         use + QStringList{"CREATE NONCLUSTERED COLUMNSTORE INDEX [IX_Orders]", "ON [dbo].[Orders]",
                           "([CustomerID], [OrderedAt])", "go"}},
        {"no key column", [](IndexDef& d, TextContext&) { d.columns.clear(); },
         use + QStringList{"CREATE INDEX [IX_Orders]", "ON [dbo].[Orders]", "()", "go"}},
    };
    // Two rules show in the last cases: a column store index has NONCLUSTERED written out although
    // a row index leaves it unsaid, and a definition without key columns still gives a complete
    // script, with () as its column list, instead of an empty result.
    for (const Case& c : cases) {
        IndexDef d = Def();
        TextContext ctx = Ctx();
        c.edit(d, ctx);
        EXPECT_EQ(CreateText(d, ctx), c.expected) << c.what;
    }
}

TEST(IndexText, DropByVersionAndAzure)
{
    // Inside the guard the index name is a bare string, as sys.indexes stores it, while the table
    // goes to object_id in its bracketed form with the owner. The 2000 guard reads sysindexes and
    // its id column instead.
    const QString since2005 = "IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX_Orders' and object_id = "
                              "object_id(N'[dbo].[Orders]'))";
    // The azure flag picks the form of the DROP, not the version: 15 without it names the index as
    // table.index, 12 with it writes the index first and the table after ON. The version picks the
    // catalog view in the guard.
    struct Case {
        const char* what;
        int ver;
        bool azure;
        QStringList expected;
    } cases[] = {
        {"2000", 8, false,
         {"use [sales]", "go",
          "IF EXISTS (SELECT * FROM sysindexes WHERE name = N'IX_Orders' and id = object_id(N'[dbo].[Orders]'))",
          "DROP INDEX [dbo].[Orders].[IX_Orders]", "go"}},
        {"2005 and later", 15, false, {"use [sales]", "go", since2005, "DROP INDEX [dbo].[Orders].[IX_Orders]", "go"}},
        {"Azure", 12, true, {"use [sales]", "go", since2005, "DROP INDEX [IX_Orders] ON [dbo].[Orders]", "go"}},
    };
    for (const Case& c : cases) {
        TextContext ctx = Ctx(c.ver);
        ctx.azure = c.azure;
        EXPECT_EQ(DropText(Def(), ctx), c.expected) << c.what;
    }
    // DeleteStatement gives one bare statement with lower-case keywords: no use line, no guard and
    // no go. It takes the azure flag directly instead of a context, so it builds the table's
    // prefix from the definition.
    EXPECT_EQ(DeleteStatement(Def(), false), "drop index [dbo].[Orders].[IX_Orders]");
    EXPECT_EQ(DeleteStatement(Def(), true), "drop index [IX_Orders] on [dbo].[Orders]");
    // The index of a PRIMARY KEY or UNIQUE constraint goes with its constraint.
    for (const bool azure : {false, true}) {
        // SQL Server refuses DROP INDEX for an index that backs a constraint, hence ALTER TABLE.
        // The expected text is the same with and without azure.
        IndexDef key = Def();
        key.primaryKey = true;
        EXPECT_EQ(DeleteStatement(key, azure), "ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [IX_Orders]");
        IndexDef unique = Def();
        // For the drop uniqueConstraint is enough on its own; the unique flag stays off here.
        // CreateText differs: it writes the constraint only while unique is set too.
        unique.uniqueConstraint = true;
        EXPECT_EQ(DeleteStatement(unique, azure), "ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [IX_Orders]");
    }
}

// The index of a PRIMARY KEY or UNIQUE constraint is dropped and added as that constraint, with
// its clustering always written and its options as the server version takes them.
TEST(IndexText, KeyIndexGoesAsItsConstraint)
{
    const QStringList use{"use [sales]", "go"};
    // Stands for the foreign keys put back after the key they reference. CreateText copies the
    // afterCreate lines as they are and adds no go of its own behind them, so the list carries its
    // own.
    const QStringList fkAdd{"ALTER TABLE [dbo].[Lines] ADD CONSTRAINT [FK_Lines_Orders] FOREIGN KEY ([OrderID]) "
                            "REFERENCES [dbo].[Orders] ([CustomerID])",
                            "go"};
    struct Case {
        const char* what;
        std::function<void(IndexDef&, TextContext&)> edit;
        QStringList expected;
    } cases[] = {
        {"unique constraint, descending key, storage",
         [](IndexDef& d, TextContext& c) {
             d.uniqueConstraint = true;
             d.unique = true;
             d.descending = {"OrderedAt"};
             // The storage clause is copied unchanged to a line of its own, after any WITH line
             // and before the go.
             c.storageClause = "ON [PRIMARY]";
         },
         use + QStringList{"ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [IX_Orders]",
                           "UNIQUE NONCLUSTERED ([CustomerID], [OrderedAt] DESC)", "ON [PRIMARY]", "go"}},
        {"clustered primary key, padded with fill factor, partition scheme",
         [](IndexDef& d, TextContext& c) {
             d.primaryKey = true;
             d.unique = true;
             d.clustered = true;
             d.fillFactorOn = true;
             d.fillFactor = "80";
             // Padding brings in the bracketed list, WITH (PAD_INDEX = ON, FILLFACTOR = 80). A
             // fill factor without padding keeps the short form WITH FILLFACTOR = 90 even at
             // version 15, as a later case shows.
             d.padIndex = true;
             c.storageClause = "ON [psYear]([OrderedAt])";
         },
         use + QStringList{"ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [IX_Orders]", "PRIMARY KEY CLUSTERED ([CustomerID], [OrderedAt])",
                           "WITH (PAD_INDEX = ON, FILLFACTOR = 80)", "ON [psYear]([OrderedAt])", "go"}},
        {"nonclustered primary key padded without fill factor on 2005",
         [](IndexDef& d, TextContext& c) {
             d.primaryKey = true;
             d.unique = true;
             d.padIndex = true;
             // Version 9 is the lowest that takes the bracketed option list, so this case holds
             // the lower edge of that form; the case at version 8 holds the other side.
             c = Ctx(9);
         },
         use + QStringList{"ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [IX_Orders]",
                           "PRIMARY KEY NONCLUSTERED ([CustomerID], [OrderedAt])", "WITH (PAD_INDEX = ON)", "go"}},
        {"2000: the fill factor alone",
         [](IndexDef& d, TextContext& c) {
             d.primaryKey = true;
             d.unique = true;
             d.clustered = true;
             d.fillFactorOn = true;
             d.fillFactor = "70";
             // Padding is on but leaves no trace in the expected text, because ADD CONSTRAINT on
             // SQL Server 2000 takes a fill factor and no PAD_INDEX. A plain CREATE INDEX does
             // have an old-style form for it, WITH PAD_INDEX.
             d.padIndex = true;
             c = Ctx(8);
             c.storageClause = "ON [FG_Archive]";
         },
         use + QStringList{"ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [IX_Orders]", "PRIMARY KEY CLUSTERED ([CustomerID], [OrderedAt])",
                           "WITH FILLFACTOR = 70", "ON [FG_Archive]", "go"}},
        {"unchanged on 2005+: rebuilt after the keys that reference it",
         [&fkAdd](IndexDef& d, TextContext& c) {
             d.uniqueConstraint = true;
             d.unique = true;
             d.fillFactorOn = true;
             d.fillFactor = "90";
             c = Ctx(15, false);
             // The order checked is the key with its go, then these lines, then the ALTER INDEX.
             // The foreign keys can only be added once the key they reference exists.
             c.afterCreate = fkAdd;
         },
         use + QStringList{"ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [IX_Orders]", "UNIQUE NONCLUSTERED ([CustomerID], [OrderedAt])",
                           "WITH FILLFACTOR = 90", "go"} +
             fkAdd + QStringList{"ALTER INDEX [IX_Orders] ON [dbo].[Orders] REBUILD"}},
        {"disabled after the keys that reference it",
         [&fkAdd](IndexDef& d, TextContext& c) {
             d.primaryKey = true;
             d.unique = true;
             // Disabling a key's index on SQL Server also disables the foreign keys that reference
             // it, so DISABLE has to follow the afterCreate lines and not stand directly behind
             // the key.
             d.enabled = false;
             c.afterCreate = fkAdd;
         },
         use + QStringList{"ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [IX_Orders]",
                           "PRIMARY KEY NONCLUSTERED ([CustomerID], [OrderedAt])", "go"} +
             fkAdd + QStringList{"ALTER INDEX [IX_Orders]", " ON [dbo].[Orders] DISABLE", "go"}},
        {"unique taken off: a plain index",
         [](IndexDef& d, TextContext&) {
             // The index was read as a constraint's, but unique is now off. A constraint cannot be
             // non-unique, so the text falls back to CREATE INDEX, and the included column, which
             // a constraint cannot have either, may be written.
             d.uniqueConstraint = true;
             d.included = {"Status"};
         },
         use + QStringList{"CREATE INDEX [IX_Orders]", "ON [dbo].[Orders]", "([CustomerID], [OrderedAt])", "INCLUDE([Status])", "go"}},
    };
    for (const Case& c : cases) {
        IndexDef d = Def();
        TextContext ctx = Ctx();
        c.edit(d, ctx);
        EXPECT_EQ(CreateText(d, ctx), c.expected) << c.what;
    }

    // The drop, by version, on Azure too.
    struct Drop {
        // The version changes only the guard here. Unlike a plain index, a constraint is dropped
        // by the same ALTER TABLE line on Azure and elsewhere.
        int ver;
        bool azure;
        QString exists;
    } drops[] = {
        {8, false, "IF EXISTS (SELECT * FROM sysindexes WHERE name = N'IX_Orders' and id = object_id(N'[dbo].[Orders]'))"},
        {15, false, "IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX_Orders' and object_id = object_id(N'[dbo].[Orders]'))"},
        {12, true, "IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX_Orders' and object_id = object_id(N'[dbo].[Orders]'))"},
    };
    for (const Drop& c : drops)
        for (const bool primaryKey : {false, true}) {
            // The conditional below yields the member itself, not a copy of its value, so the
            // assignment sets exactly one of the two flags and each version is checked once per
            // kind of constraint.
            IndexDef d = Def();
            (primaryKey ? d.primaryKey : d.uniqueConstraint) = true;
            TextContext ctx = Ctx(c.ver);
            ctx.azure = c.azure;
            const QStringList expected = use + QStringList{c.exists, "ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [IX_Orders]", "go"};
            EXPECT_EQ(DropText(d, ctx), expected) << c.ver << c.azure << primaryKey;
        }

    // Awkward names.
    IndexDef d = Def();
    d.database = "sa]les";
    d.schema = "my.s";
    // Inside brackets only the closing bracket is doubled: UQ]'1 becomes [UQ]]'1] and the single
    // quote stays as it is.
    d.name = "UQ]'1";
    d.table = "Or]ders";
    d.columns = {"a]b"};
    d.uniqueConstraint = true;
    d.unique = true;
    TextContext c = Ctx();
    c.ownerPrefix = "[my.s].";
    const QStringList awkward{"use [sa]]les]", "go", "ALTER TABLE [my.s].[Or]]ders] ADD CONSTRAINT [UQ]]'1]",
                              "UNIQUE NONCLUSTERED ([a]]b])", "go"};
    EXPECT_EQ(CreateText(d, c), awkward);
    EXPECT_EQ(DropText(d, c).value(3), "ALTER TABLE [my.s].[Or]]ders] DROP CONSTRAINT [UQ]]'1]");
}

// The foreign keys an applied index can no longer carry: all of them once it is not unique or
// is filtered, else those whose referenced columns are not its key columns.
TEST(IndexText, ForeignKeysLeftBehind)
{
    // Two keys: one on Code, one on (Code, Region) in another order.
    const QList<QVariantList> rows{{"dbo", "Orders", "FK_Orders_Code", "CustomerCode", "Code"},
                                   {"sales", "Notes", "FK_Notes_Code", "Ref", "Region"},
                                   {"sales", "Notes", "FK_Notes_Code", "Ref2", "Code"}};
    // Builds only what ForeignKeysLeftBehind is tested on: the key columns, uniqueness, the filter
    // and whether the index belongs to a constraint. Schema and table stay empty, since the rows
    // passed in name the foreign keys.
    const auto def = [](QStringList columns, bool unique, const QString& filter = {}, bool key = false) {
        IndexDef d;
        d.columns = columns;
        d.unique = unique;
        d.filter = filter;
        d.uniqueConstraint = key;
        return d;
    };
    // Columns are compared as a set, whole against whole. The key columns (Region, Code) fit
    // FK_Notes_Code, whatever the order of its rows, but leave FK_Orders_Code behind, which
    // references Code alone. (Code, Name) fits neither, so both are listed, as schema.table.key.
    const struct {
        const char* what;
        IndexDef def;
        QStringList left;
    } cases[] = {
        {"same column", def({"Code"}, true), {"sales.Notes.FK_Notes_Code"}},
        {"both columns", def({"Region", "Code"}, true), {"dbo.Orders.FK_Orders_Code"}},
        {"a column added", def({"Code", "Name"}, true), {"dbo.Orders.FK_Orders_Code", "sales.Notes.FK_Notes_Code"}},
        {"not unique", def({"Code"}, false), {"dbo.Orders.FK_Orders_Code", "sales.Notes.FK_Notes_Code"}},
        {"filtered", def({"Code"}, true, "[Code] IS NOT NULL"), {"dbo.Orders.FK_Orders_Code", "sales.Notes.FK_Notes_Code"}},
        {"a key's index", def({"Code"}, true, {}, true), {"sales.Notes.FK_Notes_Code"}},
        {"a key made plain", def({"Code"}, false, {}, true), {"dbo.Orders.FK_Orders_Code", "sales.Notes.FK_Notes_Code"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForeignKeysLeftBehind(c.def, rows), c.left) << c.what;
    // An index that is not unique could carry no foreign key, but with no rows there is none to
    // lose, so the list is empty.
    EXPECT_TRUE(ForeignKeysLeftBehind(def({"Code"}, false), {}).isEmpty());
}

// The key columns and the referenced ones are both the catalog's names: on a database whose
// names compare by letter case, "code" or " Code" is another column than "Code", and an index on
// it leaves the key on Code behind. Keys whose names hold dots stay apart.
TEST(IndexText, ForeignKeysLeftBehindByExactNames)
{
    // Nine names that lie close together or trip up text handling: another letter case, a leading
    // blank, a dot, a closing bracket, both quotes, the %1 placeholder of QString::arg and letters
    // outside ASCII. Each is tried against each, 81 pairs, and only the nine equal ones may leave
    // nothing behind.
    const QStringList names{"Code", "code", " Code", "Co.de", "Co]de", "Co'de", "Co\"de", "%1", QString::fromUtf8("コード")};
    IndexDef d;
    d.unique = true;
    for (const QString& referenced : names) {
        // A row holds the schema, table and name of the foreign key, then its own column and the
        // column it references. A foreign key on several columns takes one row per column.
        const QList<QVariantList> rows{{"dbo", "Orders", "FK_" + referenced, "Ref", referenced}};
        for (const QString& column : names) {
            d.columns = {column};
            EXPECT_EQ(ForeignKeysLeftBehind(d, rows).isEmpty(), column == referenced)
                << referenced.toStdString() << " / " << column.toStdString();
        }
    }
    // "a.b" of schema dbo and "b" of schema "dbo.a" are two tables: their keys on one column
    // each are not one key on two columns.
    const QList<QVariantList> dotted{{"dbo", "a.b", "FK", "Ref", "Code"}, {"dbo.a", "b", "FK", "Ref", "code"}};
    // With Code as the only key column, the key of table a.b fits and the one of schema dbo.a,
    // which references code, is left. The result prints as dbo.a.b.FK, a text both keys share.
    d.columns = {"Code"};
    EXPECT_EQ(ForeignKeysLeftBehind(d, dotted), QStringList{"dbo.a.b.FK"});
    d.columns = {"Code", "code"};
    // This is the check that catches grouping by the joined name. Merged under dbo.a.b.FK, the two
    // rows would look like one key on (Code, code), match the index and give an empty list. Kept
    // apart, each references one column out of two, so both are left and the same text appears
    // twice.
    EXPECT_EQ(ForeignKeysLeftBehind(d, dotted), (QStringList{"dbo.a.b.FK", "dbo.a.b.FK"}));
}

TEST(IndexText, AwkwardNamesAreBracketedEverywhere)
{
    IndexDef d = Def();
    d.database = "sa]les";
    d.schema = "my.s";
    // The name goes through two kinds of quoting. As an identifier it becomes [IX]]'1], with the
    // bracket doubled; as a string in the guard it becomes N'IX]''1', with the quote doubled and
    // the bracket left alone.
    d.name = "IX]'1";
    d.table = "Or]ders";
    d.columns = {"a]b"};
    TextContext c = Ctx();
    c.ownerPrefix = "[my.s].";
    EXPECT_EQ(CreateText(d, c),
              QStringList({"use [sa]]les]", "go", "CREATE INDEX [IX]]'1]", "ON [my.s].[Or]]ders]", "([a]]b])", "go"}));
    // The table name in the guard is quoted in layers: first bracketed to [my.s].[Or]]ders], then
    // placed in the N'...' string. Without the inner brackets object_id would split my.s at its
    // dot.
    EXPECT_EQ(DropText(d, c), QStringList({"use [sa]]les]", "go",
                                           "IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX]''1' and object_id = "
                                           "object_id(N'[my.s].[Or]]ders]'))",
                                           "DROP INDEX [my.s].[Or]]ders].[IX]]'1]", "go"}));
    c.azure = true;
    EXPECT_EQ(DropText(d, c), QStringList({"use [sa]]les]", "go",
                                           "IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX]''1' and object_id = "
                                           "object_id(N'[my.s].[Or]]ders]'))",
                                           "DROP INDEX [IX]]'1] ON [my.s].[Or]]ders]", "go"}));
    // The prefix [my.s] can only come from the schema field: tableOwner is still dbo from Def(),
    // and this function gets no context with an ownerPrefix.
    EXPECT_EQ(DeleteStatement(d, true), "drop index [IX]]'1] on [my.s].[Or]]ders]");
    // Given names are written into the query as a three-part name in a string literal. With empty
    // names, as in the version checks below, the query keeps the :OWNER parameter instead.
    EXPECT_TRUE(IndexSql(15, d.database, d.schema, d.table)
                    .endsWith(" and a.object_id = object_id(N'[sa]]les].[my.s].[Or]]ders]')"));
}

TEST(IndexText, DatabaseSwitchOfScripts)
{
    // Outside script mode the switch is always wanted here, even with qmNever. In script mode
    // qmAlways wants it except on Azure, qmDiffLogin wants it only when the connection's database
    // differs from the target (master against sales does, sales against sales does not), and
    // qmDiffOwner and qmNever do not want it.
    struct Case {
        bool script;
        int option;
        bool azure;
        QString connDb;
        bool wanted;
    } cases[] = {
        {false, qmNever, false, "master", true},  {false, qmNever, true, "master", true},
        {true, qmAlways, false, "master", true},  {true, qmAlways, true, "master", false},
        {true, qmDiffLogin, false, "master", true}, {true, qmDiffLogin, false, "sales", false},
        {true, qmDiffOwner, false, "master", false}, {true, qmNever, false, "master", false},
    };
    for (const Case& c : cases) {
        TextContext ctx = Ctx();
        ctx.scriptMode = c.script;
        ctx.databaseOption = c.option;
        ctx.azure = c.azure;
        ctx.connectionDatabase = c.connDb;
        EXPECT_EQ(WantsDatabaseSwitch(ctx, "sales"), c.wanted) << c.script << c.option << c.azure;
        // CreateText has to follow the same rule: its first line is the use statement exactly when
        // the switch is wanted. This ties the script to WantsDatabaseSwitch, so the two cannot
        // drift apart unnoticed.
        EXPECT_EQ(CreateText(Def(), ctx).value(0) == "use [sales]", c.wanted);
    }
}

TEST(IndexText, FillFactorCheck)
{
    const QString number = QString::fromUtf8("数値を入力して下さい。");
    const QString upTo100 = QString::fromUtf8("100%以内の数値を入力して下さい。");
    // An empty problem means the input is accepted. With the box unchecked the text is not judged,
    // so even 500 passes. When checked, 0 to 100 passes and 101 gets the limit message, while
    // blank text, 8x and also -1 get the message asking for a number.
    const struct {
        bool checked;
        QString text;
        QString problem;
    } cases[] = {{false, "", ""},      {false, "500", ""},    {true, "", number}, {true, " ", number},
                 {true, "101", upTo100}, {true, "100", ""},  {true, "0", ""},    {true, "80", ""},
                 {true, "8x", number}, {true, "-1", number}};
    for (const auto& c : cases)
        EXPECT_EQ(FillFactorProblem(c.checked, c.text), c.problem) << c.checked << c.text.toStdString();
}

TEST(IndexText, CatalogReadsByVersion)
{
    EXPECT_TRUE(IndexSql(8, "", "", "").contains("indexproperty(a.id, a.name, 'IndexFillFactor')"));
    // The owner is resolved with user_id on 2000 and with schema_id later, because schemas became
    // separate from users in SQL Server 2005.
    EXPECT_TRUE(IndexSql(8, "", "", "").endsWith("b.uid = user_id(:OWNER)"));
    EXPECT_TRUE(IndexSql(15, "", "", "").endsWith("b.uid = schema_id(:OWNER)"));
    // The 2000 query has no flags for constraints, so it counts PK and UQ objects that carry the
    // index's name on the same table. The counts come after the padding property, in columns 7 and
    // 8, where IndexFromCatalog looks for them.
    EXPECT_TRUE(IndexSql(8, "", "", "").contains("'IsPadIndex'), (select count(*) from sysobjects k where k.parent_obj = "
                                                 "a.id and k.name = a.name and k.xtype = 'PK'), (select count(*) from "
                                                 "sysobjects k where k.parent_obj = a.id and k.name = a.name and k.xtype = "
                                                 "'UQ') from"));
    // Matching up to the word from proves that nothing follows is_padded at version 9. At 10 the
    // filter is appended behind it, so the earlier columns keep their positions; IndexFromCatalog
    // reads by position and depends on that.
    EXPECT_TRUE(IndexSql(9, "", "", "").contains("a.is_padded from"));
    EXPECT_TRUE(IndexSql(10, "", "", "").contains("a.is_padded, a.filter_definition from"));
    EXPECT_TRUE(KeyColumnSql(8).contains("sysindexkeys"));
    EXPECT_TRUE(KeyColumnSql(8).endsWith("order by c.keyno"));
    // The same condition is negated here and used directly in IncludedColumnSql, so a column lands
    // in one list or the other. Type 2 is a nonclustered row index: the catalog flags the columns
    // of a nonclustered column store index as included too, and the type test keeps those in the
    // key list.
    EXPECT_TRUE(KeyColumnSql(9).contains("not(a.is_included_column = 1 and c.type = 2)"));
    EXPECT_TRUE(IncludedColumnSql().contains("a.is_included_column = 1 and c.type = 2"));
    // The full text is compared because each part matters: quotename keeps a dot or bracket in a
    // name from splitting it for object_id, and colorder returns the columns in table order.
    EXPECT_EQ(TableColumnSql(),
              "select name from syscolumns where id = object_id(quotename(:OWNER) + '.' + quotename(:NAME)) order by "
              "colorder");
}

// One index row per server version, as the reads give them (texts; NULL as ""): SQL Server 2000
// (index properties, padded in column 6), 2005 (type and bits, padded in column 8, no filter),
// 2008 on (the filter in column 9). Each row sets the flags so that a column read from the
// wrong place shows.
TEST(IndexText, IndexFromCatalogByServerVersion)
{
    // What a row should turn into. The fill factor is derived twice: 80 switches fillFactorOn on
    // and keeps the text, while 0 or an empty text switches it off and empties the text.
    struct Expected {
        bool clustered, columnStore, unique, enabled, fillFactorOn;
        QString fillFactor;
        bool padIndex;
        QString filter;
        bool primaryKey = false, uniqueConstraint = false;
    };
    struct Case {
        const char* server;
        int ver;
        // Flags arrive as 1 or True, and 0, False and the empty text all mean off. The rows may
        // differ in length: the first two end at column 6, and the missing key columns must then
        // read as not set.
        QStringList row;
        Expected want;
    };
    // Column 2, counted from 0, changes meaning: on 2000 it is a clustered flag, from 2005 it is
    // the index type, with 1 clustered, 2 nonclustered and 6 column store. A 2 read as a plain
    // flag would turn a nonclustered index into a clustered one. Column 4 says disabled, so
    // enabled is its opposite.
    const Case cases[] = {
        // 2000: clustered, unique, disabled, fill factor, padded.
        {"2000", 8, {"sales", "Orders", "1", "1", "1", "80", "1"}, {true, false, true, false, true, "80", true, ""}},
        {"2000 plain", 8, {"sales", "Orders", "0", "0", "", "0", "0"}, {false, false, false, true, false, "", false, ""}},
        // A 2000 row padded in column 6 and nothing in column 8.
        {"2000 pad column", 8, {"sales", "Orders", "0", "0", "0", "0", "1", "0", "0"},
         {false, false, false, true, false, "", true, ""}},
        // 2000: a primary key's and a unique constraint's index (the constraint objects counted in
        // columns 7 and 8).
        {"2000 primary key", 8, {"sales", "Orders", "1", "1", "0", "0", "0", "1", "0"},
         {true, false, true, true, false, "", false, "", true, false}},
        {"2000 unique constraint", 8, {"sales", "Orders", "0", "1", "0", "0", "0", "0", "1"},
         {false, false, true, true, false, "", false, "", false, true}},
        // 2005: type, is_unique, is_disabled, fill_factor, is_primary_key, is_unique_constraint, is_padded.
        {"2005", 9, {"sales", "Orders", "1", "True", "False", "90", "1", "0", "True"},
         {true, false, true, true, true, "90", true, "", true, false}},
        // Column 6 (is_primary_key) set, column 8 (is_padded) not: not padded from 2005 on.
        {"2005 pad column", 9, {"sales", "Orders", "2", "False", "True", "", "True", "False", "False"},
         {false, false, false, false, false, "", false, "", true, false}},
        // A unique constraint's index.
        {"2005 unique constraint", 9, {"sales", "Orders", "2", "True", "False", "0", "False", "True", "False"},
         {false, false, true, true, false, "", false, "", false, true}},
        // 2008 on: the filter; a column-store index.
        {"2008", 10, {"sales", "Orders", "6", "0", "0", "0", "0", "0", "0", "([Status]=(1))"},
         {false, true, false, true, false, "", false, "([Status]=(1))"}},
        {"2019", 15, {"sales", "Orders", "2", "1", "", "", "0", "0", "1", ""}, {false, false, true, true, false, "", true, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        // Key columns come as pairs of name and descending flag: both names go to columns in the
        // given order, and the 1 puts OrderedAt into descending. Included columns are passed only
        // from version 9, since SQL Server 2000 has none.
        const IndexDef d = IndexFromCatalog(c.ver, c.row, {{"CustomerID", "0"}, {"OrderedAt", "1"}},
                                            c.ver >= 9 ? QStringList{"Status"} : QStringList());
        EXPECT_EQ(d.database, "sales");
        EXPECT_EQ(d.table, "Orders");
        EXPECT_EQ(d.clustered, c.want.clustered);
        EXPECT_EQ(d.columnStore, c.want.columnStore);
        EXPECT_EQ(d.unique, c.want.unique);
        EXPECT_EQ(d.enabled, c.want.enabled);
        EXPECT_EQ(d.fillFactorOn, c.want.fillFactorOn);
        EXPECT_EQ(d.fillFactor, c.want.fillFactor);
        EXPECT_EQ(d.padIndex, c.want.padIndex);
        EXPECT_EQ(d.filter, c.want.filter);
        EXPECT_EQ(d.primaryKey, c.want.primaryKey);
        EXPECT_EQ(d.uniqueConstraint, c.want.uniqueConstraint);
        EXPECT_EQ(d.columns, QStringList({"CustomerID", "OrderedAt"}));
        EXPECT_EQ(d.descending, QSet<QString>{"OrderedAt"});
        EXPECT_EQ(d.included, c.ver >= 9 ? QStringList{"Status"} : QStringList());
    }
}

// What the page does not show is written as read: the options of a plain index, of a key and of a
// column store index by version, and an index of a kind the page cannot show as it stands.
TEST(IndexText, OptionsThePageDoesNotShowAreKept)
{
    struct Case {
        const char* what;
        int ver;
        std::function<void(IndexDef&)> set;
        QStringList withAndAfter; // the lines after the column list, up to the first "go" and what follows it
    };
    const QList<Case> cases = {
        {"locks, no recompute and compression with the page's fill factor", 15,
         [](IndexDef& d) {
             // Alone, this fill factor would be written as WITH FILLFACTOR = 80. The further
             // options force the bracketed list, and the page's value has to move into it, because
             // a statement takes only one WITH.
             d.fillFactorOn = true;
             d.fillFactor = "80";
             d.options.rowLocks = false;
             d.options.noRecompute = true;
             // The stored text has a part before the colon that is not written: 1:ROW becomes
             // DATA_COMPRESSION = ROW.
             d.options.compression = "1:ROW";
         },
         {"WITH (FILLFACTOR = 80, STATISTICS_NORECOMPUTE = ON, ALLOW_ROW_LOCKS = OFF, DATA_COMPRESSION = ROW)", "go"}},
        {"IGNORE_DUP_KEY goes with the unique flag", 15,
         [](IndexDef& d) { d.options.ignoreDupKey = true; },
         {"go"}},
        {"IGNORE_DUP_KEY on a unique index", 15,
         [](IndexDef& d) {
             d.unique = true;
             // The option is written only together with unique; the case before this one sets it
             // on a non-unique index and expects no WITH line. SQL Server rejects IGNORE_DUP_KEY =
             // ON for an index that is not unique.
             d.options.ignoreDupKey = true;
         },
         {"WITH (IGNORE_DUP_KEY = ON)", "go"}},
        {"2005: no compression", 9,
         [](IndexDef& d) {
             d.options.pageLocks = false;
             // Read but not written at version 9, since data compression starts with SQL Server
             // 2008. The page lock setting in the same definition still appears, so one
             // unsupported option does not drop the rest.
             d.options.compression = "1:PAGE";
         },
         {"WITH (ALLOW_PAGE_LOCKS = OFF)", "go"}},
        {"2000: the old list, locks by sp_indexoption", 8,
         [](IndexDef& d) {
             d.options.noRecompute = true;
             // CREATE INDEX on 2000 has no lock options, so the setting becomes a separate
             // sp_indexoption call after the first go. The sense turns round: rowLocks false is
             // written as DisAllowRowLocks TRUE.
             d.options.rowLocks = false;
         },
         {"WITH STATISTICS_NORECOMPUTE", "go", "EXEC sp_indexoption N'[dbo].[Orders].[IX_Orders]', N'DisAllowRowLocks', TRUE", "go"}},
        {"a column store index keeps only its archive compression", 15,
         [](IndexDef& d) {
             d.columnStore = true;
             // Set to show that it is dropped: a column store index takes no row lock option, so
             // the expected list holds the compression alone.
             d.options.rowLocks = false;
             d.options.compression = "1:COLUMNSTORE_ARCHIVE";
         },
         {"WITH (DATA_COMPRESSION = COLUMNSTORE_ARCHIVE)", "go"}},
        {"and its compression delay from 2016", 13,
         [](IndexDef& d) {
             d.columnStore = true;
             d.options.compressionDelay = 45;
         },
         {"WITH (COMPRESSION_DELAY = 45)", "go"}},
        {"OPTIMIZE_FOR_SEQUENTIAL_KEY from 2019", 15,
         [](IndexDef& d) { d.options.optimizeForSequentialKey = true; },
         {"WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)", "go"}},
        {"as read where the server reports an earlier version (Azure SQL Database)", 12,
         [](IndexDef& d) { d.options.optimizeForSequentialKey = true; },
         {"WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)", "go"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexDef d = Def();
        c.set(d);
        // Version 12 with OPTIMIZE_FOR_SEQUENTIAL_KEY gives the same line as 15. For this option
        // the value read from the server decides, not the version number, because Azure SQL
        // Database reports 12 although it knows the option.
        const QStringList lines = CreateText(d, Ctx(c.ver));
        const qsizetype columns = lines.indexOf("([CustomerID], [OrderedAt])");
        // The test has to stop here if the column line is missing. With an index of -1 the mid()
        // call below would start at 0 and compare the whole script, which would hide the real
        // cause.
        ASSERT_GE(columns, 0) << lines.join("\n").toStdString();
        EXPECT_EQ(lines.mid(columns + 1), c.withAndAfter);
    }

    // A key keeps its index's options in its ADD CONSTRAINT.
    IndexDef key = Def();
    key.name = "PK_Orders";
    key.primaryKey = key.unique = key.clustered = true;
    key.options.ignoreDupKey = true;
    key.options.pageLocks = false;
    // Skips the use line and its go and takes the three lines of the constraint. Unlike CREATE
    // INDEX, the column list shares its line with PRIMARY KEY CLUSTERED.
    EXPECT_EQ(CreateText(key, Ctx()).mid(2, 3),
              QStringList({"ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [PK_Orders]",
                           "PRIMARY KEY CLUSTERED ([CustomerID], [OrderedAt])",
                           "WITH (IGNORE_DUP_KEY = ON, ALLOW_PAGE_LOCKS = OFF)"}));
    key.options = {};
    key.options.optimizeForSequentialKey = true;
    EXPECT_EQ(CreateText(key, Ctx(15)).value(4), "WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)");

    // An XML index the page cannot show is written as the catalog holds it, disabled again.
    IndexDef xml = Def();
    xml.loaded = true;
    xml.asRead.name = "SX_Doc";
    xml.asRead.kind = table::ikXml;
    // Keys in asRead are already bracketed and are written unchanged, unlike the bare names in
    // columns. The names in name and xmlUsing are bare and get their brackets when written.
    xml.asRead.keys = {"[Doc]"};
    xml.asRead.xmlUsing = "PX_Doc";
    xml.asRead.xmlFor = "VALUE";
    xml.asRead.disabled = true;
    EXPECT_FALSE(Modelled(xml));
    EXPECT_EQ(CreateText(xml, Ctx()),
              QStringList({"use [sales]", "go", "CREATE XML INDEX [SX_Doc] ON [dbo].[Orders] ([Doc])",
                           "USING XML INDEX [PX_Doc] FOR VALUE", "go", "ALTER INDEX [SX_Doc] ON [dbo].[Orders] DISABLE",
                           "go"}));
    IndexDef plain = Def();
    plain.loaded = true;
    // A column store index counts as Modelled even when it was loaded, so its script is built from
    // the editable fields and not from asRead.
    plain.asRead.kind = table::ikColumnStore;
    EXPECT_TRUE(Modelled(plain));
}

// A clustered index or key written in a text, and the statements that disable the table's other
// indexes again after it.
TEST(IndexText, ClusteredTextsAndTheIndexesDisabledAgain)
{
    // CLUSTERED must be found as a keyword of its own, in either letter case and on a later line
    // of the text too. Looking for the plain letters would also hit NONCLUSTERED and the index
    // name IX_CLUSTERED.
    const struct {
        QStringList text;
        bool clustered;
    } cases[] = {
        {{"CREATE CLUSTERED INDEX [IX] ON [dbo].[T] ([a])"}, true},
        {{"ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]", "primary key clustered ([a])"}, true},
        {{"CREATE NONCLUSTERED INDEX [IX] ON [dbo].[T] ([a])"}, false},
        {{"CREATE INDEX [IX_CLUSTERED] ON [dbo].[T] ([a])"}, false},
        {{"ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T] PRIMARY KEY NONCLUSTERED ([a])"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreatesClustered(c.text), c.clustered) << c.text.join("\n").toStdString();
    // One statement per name, in the given order, without use or go, so the caller must place them
    // in a script itself. The name I]x shows that the closing bracket is doubled here as well.
    EXPECT_EQ(DisableAgainStatements({"IX_a", "I]x"}, "Sales", "Order Lines"),
              (QStringList{"ALTER INDEX [IX_a] ON [Sales].[Order Lines] DISABLE",
                           "ALTER INDEX [I]]x] ON [Sales].[Order Lines] DISABLE"}));
}

// The name and table a source text gives its index or key, read as the server reads them: quotes
// off with their doubled closers single, blanks at a name's end dropped (at its start kept), a
// case-only twin kept as written, words in comments and strings none.
TEST(IndexText, TheNameASourceTextGivesTheIndex)
{
    const struct {
        QStringList text;
        // No value means the text creates no index or key. An unnamed key is a different result:
        // ADD PRIMARY KEY without a constraint name still gives the table, with an empty name and
        // named false. A skipped schema, as in [Sales]..[t], stays empty while the database is
        // kept.
        std::optional<CreatedIndex> made;
    } cases[] = {
        {{"use [sales]", "go", "CREATE NONCLUSTERED INDEX [IX_b] ON [dbo].[T] ([a])", "go"}, CreatedIndex{"IX_b", "T", true, "dbo"}},
        {{"create unique clustered index ix_B on T(a)"}, CreatedIndex{"ix_B", "T"}},
        {{"CREATE INDEX [ I.x]]'\"  ] ON [Sales].[Order Lines] ([a])"}, CreatedIndex{" I.x]'\"", "Order Lines", true, "Sales"}},
        {{"CREATE INDEX \"%1 索引\" ON \"dbo\".\"T.x\" ([a])"}, CreatedIndex{"%1 索引", "T.x", true, "dbo"}},
        {{"-- CREATE INDEX [IX_comment] ON [dbo].[T]", "/* CREATE INDEX [IX_block] */",
          "CREATE NONCLUSTERED COLUMNSTORE INDEX [CS] ON [db].[dbo].[T] ([a])"},
         CreatedIndex{"CS", "T", true, "dbo", "db"}},
        {{"CREATE PRIMARY XML INDEX [PX] ON [dbo].[T] ([Doc])"}, CreatedIndex{"PX", "T", true, "dbo"}},
        {{"ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T2]", "PRIMARY KEY CLUSTERED ([a])"}, CreatedIndex{"PK_T2", "T", true, "dbo"}},
        {{"alter table T with nocheck add constraint [UQ ]]x] unique ([a])"}, CreatedIndex{"UQ ]x", "T"}},
        {{"ALTER TABLE [dbo].[T] ADD PRIMARY KEY ([a])"}, CreatedIndex{"", "T", false, "dbo"}},
        {{"CREATE INDEX [i] ON [Sales]..[t] ([a])"}, CreatedIndex{"i", "t", true, "", "Sales"}},
        {{"CREATE INDEX [i] ON [ other ] . /* x */ [T ]([a])"}, CreatedIndex{"i", "T", true, " other"}},
        {{"select 'CREATE INDEX [IX_s] ON [T]'", "CREATE TABLE [T2] ([a] int)"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<CreatedIndex> made = CreatedIndexName(c.text);
        // Presence is compared first and stops the test on a mismatch, because reading through an
        // empty optional below would be undefined behaviour.
        ASSERT_EQ(made.has_value(), c.made.has_value()) << c.text.join("\n").toStdString();
        if (!made)
            continue;
        EXPECT_EQ(made->name, c.made->name) << c.text.join("\n").toStdString();
        EXPECT_EQ(made->table, c.made->table) << c.text.join("\n").toStdString();
        EXPECT_EQ(made->named, c.made->named) << c.text.join("\n").toStdString();
        EXPECT_EQ(made->schema, c.made->schema) << c.text.join("\n").toStdString();
        EXPECT_EQ(made->database, c.made->database) << c.text.join("\n").toStdString();
    }
}

// An index a source text renames stays on its table only where the text names that table: its
// last part and every part written before it exactly as the catalog gives them (the index of
// [Sales].[dbo].[T] with a case-only twin [t] beside it, and a schema " dbo" beside dbo).
TEST(IndexText, ARenamedIndexStaysOnItsTableOnlyWhereTheTextNamesIt)
{
    // A part the text leaves out is no obstacle, so T alone and [Sales]..[T] both stay. A part
    // that is written must match exactly, letter case included. [T.x] is one name with a dot in
    // it, not table x of schema T, and so names another table.
    const struct {
        const char* on;
        bool stays;
    } cases[] = {
        {"[T]", true},
        {"T", true},
        {"[dbo].[T]", true},
        {"[dbo].[T  ]", true},
        {"[Sales].[dbo].[T]", true},
        {"[Sales]..[T]", true},
        {"[t]", false},
        {"[dbo].[t]", false},
        {"[DBO].[T]", false},
        {"[other].[T]", false},
        {"[ dbo].[T]", false},
        {"[sales].[dbo].[T]", false},
        {"[Other].[dbo].[T]", false},
        {"[dbo].[T2]", false},
        {"[T.x]", false},
    };
    for (const auto& c : cases) {
        const QString on = QString::fromUtf8(c.on);
        // The target goes through CreatedIndexName before it is compared, so brackets and trailing
        // blanks are already gone: [T  ] arrives as T and stays, while [ dbo] keeps its leading
        // blank and does not match dbo.
        const std::optional<CreatedIndex> index = CreatedIndexName({"CREATE INDEX [IX_new] ON " + on + " ([a])"});
        ASSERT_TRUE(index) << c.on;
        EXPECT_EQ(StaysOnTable(*index, "Sales", "dbo", "T"), c.stays) << c.on;
        // The same targets are run through ALTER TABLE ... ADD CONSTRAINT, since the table stands
        // in another place there, before the key's name. Both statements must lead to the same
        // answer.
        const std::optional<CreatedIndex> key =
            CreatedIndexName({"ALTER TABLE " + on + " ADD CONSTRAINT [PK_new] PRIMARY KEY ([a])"});
        ASSERT_TRUE(key) << c.on;
        EXPECT_EQ(StaysOnTable(*key, "Sales", "dbo", "T"), c.stays) << "ALTER TABLE " << c.on;
    }
    // A text that names no table: nothing to refuse.
    EXPECT_TRUE(StaysOnTable(CreatedIndex{"IX_new", ""}, "Sales", "dbo", "T"));
}
