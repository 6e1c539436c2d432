// The constraint statements without a window: the ADD line of each kind, the CHECK / NOCHECK
// batch of an existing foreign key or check constraint, the guarded DROP with and without the
// database, the delete statement, the catalog type and delete-rule mapping and quoting.
#include "objects/constraint_text.h"

#include "services/options.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::constraint;

namespace {
ConstraintDef Def(Kind kind)
{
    ConstraintDef d;
    d.database = d.defDatabase = "sales";
    d.schema = "dbo";
    d.name = "C1";
    d.table = "Orders";
    d.kind = kind;
    return d;
}
TextContext Ctx()
{
    TextContext c;
    c.schemaPrefix = "[dbo].";
    c.refSchemaPrefix = "[dbo].";
    return c;
}
const QStringList Head{"use [sales]", "go", "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [C1]"};
} // namespace

TEST(ConstraintText, AddLineOfEachKind)
{
    ConstraintDef pk = Def(PrimaryKey);
    pk.columns = {"OrderID", "LineNo"};
    TextContext withStorage = Ctx();
    withStorage.storageClause = "ON [PRIMARY]";
    EXPECT_EQ(CreateText(pk, withStorage), Head + QStringList({"PRIMARY KEY ([OrderID], [LineNo])", "ON [PRIMARY]", "go"}));
    ConstraintDef uq = Def(Unique);
    uq.columns = {"Code"};
    EXPECT_EQ(CreateText(uq, Ctx()), Head + QStringList({"UNIQUE ([Code])", "go"}));
    ConstraintDef ck = Def(Check);
    ck.expression = "([Qty] > 0\r\nand [Qty] < 10)\nor\r[x] = 1";
    EXPECT_EQ(CreateText(ck, Ctx()), Head + QStringList({"CHECK (([Qty] > 0 and [Qty] < 10) or [x] = 1)", "go"}));
    ConstraintDef df = Def(Default);
    df.expression = "(getdate())";
    df.defColumn = "OrderedAt";
    EXPECT_EQ(CreateText(df, Ctx()), Head + QStringList({" DEFAULT (getdate()) FOR [OrderedAt]", "go"}));
}

// A key's line carries the clustering read for it; unknown (a new key) it says none.
TEST(ConstraintText, KeyLineCarriesTheClusteringAsRead)
{
    const struct {
        Kind kind;
        std::optional<bool> clustered;
        const char* line;
    } cases[] = {
        {PrimaryKey, std::nullopt, "PRIMARY KEY ([Code])"},
        {PrimaryKey, true, "PRIMARY KEY CLUSTERED ([Code])"},
        {PrimaryKey, false, "PRIMARY KEY NONCLUSTERED ([Code])"},
        {Unique, std::nullopt, "UNIQUE ([Code])"},
        {Unique, true, "UNIQUE CLUSTERED ([Code])"},
        {Unique, false, "UNIQUE NONCLUSTERED ([Code])"},
    };
    for (const auto& c : cases) {
        ConstraintDef def = Def(c.kind);
        def.existing = c.clustered.has_value();
        def.columns = {"Code"};
        def.clustered = c.clustered;
        EXPECT_EQ(CreateText(def, Ctx()), Head + QStringList({c.line, "go"})) << c.line;
    }
}

TEST(ConstraintText, ForeignKeyDeleteActions)
{
    const char* const actions[] = {" ON DELETE CASCADE", " ON DELETE SET NULL", " ON DELETE NO ACTION",
                                   " ON DELETE SET DEFAULT"};
    for (int a = 0; a < 4; ++a) {
        ConstraintDef fk = Def(ForeignKey);
        fk.refSchema = "dbo";
        fk.refTable = "Customers";
        fk.pairs = {{"CustomerID", "CustID"}, {"Branch", "Br"}};
        fk.deleteAction = DeleteAction(a);
        EXPECT_EQ(CreateText(fk, Ctx()),
                  Head + QStringList({"FOREIGN KEY ([CustID], [Br]) REFERENCES [dbo].[Customers] ([CustomerID], [Branch])" +
                                          QString::fromLatin1(actions[a]),
                                      "go"}));
    }
}

// The whole text of an existing constraint, of an update rule read from the catalog, of the DROP
// in each form and of awkward names: one case a text.
TEST(ConstraintText, WholeTextsOfExistingConstraintsDropsAndAwkwardNames)
{
    ConstraintDef upd = Def(ForeignKey); // an update rule read from the catalog is kept
    upd.refTable = "Customers";
    upd.pairs = {{"CustomerID", "CustomerID"}};
    upd.deleteAction = NoAction;
    upd.updateAction = Cascade;
    ConstraintDef fkOff = Def(ForeignKey); // an existing one gets its own CHECK / NOCHECK batch
    fkOff.refTable = "Customers";
    fkOff.pairs = {{"CustomerID", "CustomerID"}};
    fkOff.deleteAction = NoAction;
    fkOff.existing = true;
    fkOff.enabled = false;
    ConstraintDef fkOn = fkOff;
    fkOn.enabled = true;
    ConstraintDef ckOff = Def(Check);
    ckOff.expression = "1 = 1";
    ckOff.existing = true;
    ckOff.enabled = false;
    ConstraintDef fkUntrusted = fkOn; // switched on, its rows never checked, NOT FOR REPLICATION
    fkUntrusted.untrusted = true;
    fkUntrusted.notForReplication = true;
    fkUntrusted.updateAction = Cascade;
    ConstraintDef ckUntrusted = ckOff;
    ckUntrusted.enabled = true;
    ckUntrusted.untrusted = true;
    ConstraintDef ckReplOff = ckOff; // trusted or not, switched off: NOCHECK either way
    ckReplOff.notForReplication = true;
    ConstraintDef ckNewRepl = Def(Check); // a new constraint is added as the page shows it
    ckNewRepl.expression = "1 = 1";
    ckNewRepl.untrusted = true;
    ckNewRepl.notForReplication = true;
    ConstraintDef pkOff = Def(PrimaryKey); // never for keys and defaults
    pkOff.columns = {"OrderID"};
    pkOff.existing = true;
    pkOff.enabled = false;
    ConstraintDef awkward = Def(ForeignKey);
    awkward.database = awkward.defDatabase = "sa]les";
    awkward.schema = "s.x";
    awkward.name = "F]'K";
    awkward.table = "T]1";
    awkward.refTable = "R]1";
    awkward.pairs = {{"a]b", "c.d"}};
    TextContext awkwardCtx = Ctx();
    awkwardCtx.schemaPrefix = "[s.x].";
    TextContext script = Ctx();
    script.scriptMode = true;
    script.databaseOption = qmDiffOwner;
    TextContext azure = Ctx();
    azure.azure = true;
    const ConstraintDef pk = Def(PrimaryKey);

    struct Case {
        const char* name;
        QStringList text;
        QStringList expected;
    };
    const Case cases[] = {
        {"update rule", CreateText(upd, Ctx()),
         {"use [sales]", "go", "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [C1]",
          "FOREIGN KEY ([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID]) ON DELETE NO ACTION ON UPDATE CASCADE", "go"}},
        {"foreign key switched off", CreateText(fkOff, Ctx()),
         {"use [sales]", "go", "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [C1]",
          "FOREIGN KEY ([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID]) ON DELETE NO ACTION", "go",
          "ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [C1]", "go"}},
        {"foreign key switched on", CreateText(fkOn, Ctx()),
         {"use [sales]", "go", "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [C1]",
          "FOREIGN KEY ([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID]) ON DELETE NO ACTION", "go",
          "ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT [C1]", "go"}},
        {"check switched off", CreateText(ckOff, Ctx()),
         {"use [sales]", "go", "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [C1]", "CHECK (1 = 1)", "go",
          "ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [C1]", "go"}},
        {"foreign key untrusted, NOT FOR REPLICATION", CreateText(fkUntrusted, Ctx()),
         {"use [sales]", "go", "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [C1]",
          "FOREIGN KEY ([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID]) ON DELETE NO ACTION ON UPDATE CASCADE "
          "NOT FOR REPLICATION",
          "go", "ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT [C1]", "go"}},
        {"check untrusted", CreateText(ckUntrusted, Ctx()),
         {"use [sales]", "go", "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [C1]", "CHECK (1 = 1)", "go",
          "ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT [C1]", "go"}},
        {"check switched off, NOT FOR REPLICATION", CreateText(ckReplOff, Ctx()),
         {"use [sales]", "go", "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [C1]",
          "CHECK NOT FOR REPLICATION (1 = 1)", "go", "ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [C1]", "go"}},
        {"new check", CreateText(ckNewRepl, Ctx()),
         {"use [sales]", "go", "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [C1]", "CHECK (1 = 1)", "go"}},
        {"primary key switched off", CreateText(pkOff, Ctx()),
         {"use [sales]", "go", "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [C1]", "PRIMARY KEY ([OrderID])", "go"}},
        {"drop", DropText(pk, Ctx()),
         {"use [sales]", "go",
          "IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(N'[dbo].[C1]') and id = object_id(N'[dbo].[Orders]'))",
          "ALTER TABLE [sales].[dbo].[Orders] DROP CONSTRAINT [C1]", "go"}},
        {"drop in a script without the database", DropText(pk, script),
         {"IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(N'[dbo].[C1]') and id = object_id(N'[dbo].[Orders]'))",
          "ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [C1]", "go"}},
        {"drop on Azure", DropText(pk, azure),
         {"use [sales]", "go",
          "IF EXISTS (SELECT * FROM sys.all_objects WHERE object_id = object_id(N'[dbo].[C1]') and "
          "parent_object_id = object_id(N'[dbo].[Orders]'))",
          "ALTER TABLE [sales].[dbo].[Orders] DROP CONSTRAINT [C1]", "go"}},
        {"awkward names added", CreateText(awkward, awkwardCtx),
         {"use [sa]]les]", "go", "ALTER TABLE [s.x].[T]]1] ADD CONSTRAINT [F]]'K]",
          "FOREIGN KEY ([c.d]) REFERENCES [dbo].[R]]1] ([a]]b]) ON DELETE CASCADE", "go"}},
        {"awkward names dropped", DropText(awkward, awkwardCtx),
         {"use [sa]]les]", "go",
          "IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(N'[s.x].[F]]''K]') and id = object_id(N'[s.x].[T]]1]'))",
          "ALTER TABLE [sa]]les].[s.x].[T]]1] DROP CONSTRAINT [F]]'K]", "go"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text.join("\n").toStdString(), c.expected.join("\n").toStdString()) << c.name;
    EXPECT_EQ(DeleteStatement(pk), "alter table [sales].[dbo].[Orders] drop constraint [C1]");
}

TEST(ConstraintText, CatalogMappings)
{
    EXPECT_EQ(KindOfType("C "), Check);
    EXPECT_EQ(KindOfType("UQ"), Unique);
    EXPECT_EQ(KindOfType("PK"), PrimaryKey);
    EXPECT_EQ(KindOfType("F "), ForeignKey);
    EXPECT_EQ(KindOfType("D "), Default);
    EXPECT_EQ(KindOfType("U"), -1);
    EXPECT_EQ(ActionOfRule("CASCADE"), Cascade);
    EXPECT_EQ(ActionOfRule("SET NULL"), SetNull);
    EXPECT_EQ(ActionOfRule("SET DEFAULT"), SetDefault);
    EXPECT_EQ(ActionOfRule("NO ACTION"), NoAction);
    EXPECT_TRUE(ConstraintSql(15).contains("from sys.all_objects a"));
    EXPECT_TRUE(ConstraintSql(9).contains("from sysconstraints a"));
    EXPECT_TRUE(ConstraintSql(9).contains("schema_name(r.uid)"));
    EXPECT_TRUE(ConstraintSql(8).contains("user_name(r.uid)"));
    EXPECT_TRUE(ConstraintSql(8).contains("d.UPDATE_RULE as UPDATE_RULE"));
    EXPECT_TRUE(ConstraintSql(15).contains("as UPDATE_RULE"));
    EXPECT_TRUE(ReferenceIndexSql(true).startsWith("select name from sys.indexes"));
    EXPECT_TRUE(ReferenceIndexSql(false).startsWith("select name from sysindexes"));
}

namespace {
// Every field of a constraint model in one line, so that a case compares the whole model.
std::string ConstraintModelText(const ConstraintDef& d)
{
    static const char* const kinds[] = {"PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "CHECK", "DEFAULT"};
    static const char* const actions[] = {"CASCADE", "SET NULL", "NO ACTION", "SET DEFAULT"};
    QStringList pairs;
    for (const auto& p : d.pairs)
        pairs << p.first + "=" + p.second;
    QStringList fields{"table " + d.table, QString("kind ") + kinds[d.kind]};
    const auto add = [&](const char* label, const QString& value) {
        if (!value.isEmpty())
            fields << label + value;
    };
    add("columns ", d.columns.join(","));
    add("ref ", d.refSchema.isEmpty() && d.refTable.isEmpty() && d.refIndex.isEmpty()
                    ? QString()
                    : d.refSchema + "." + d.refTable + "." + d.refIndex);
    add("pairs ", pairs.join(","));
    fields << QString("delete ") + actions[d.deleteAction] << QString("update ") + actions[d.updateAction];
    add("expression ", d.expression);
    add("column ", d.defColumn);
    add("database ", d.database + d.defDatabase);
    add("name ", d.schema + d.name);
    fields << (d.enabled ? "enabled" : "disabled");
    if (d.untrusted)
        fields << "untrusted";
    if (d.notForReplication)
        fields << "not for replication";
    fields << (d.existing ? "existing" : "new");
    return fields.join(" | ").toStdString();
}
} // namespace

// The row of ConstraintSql as each server's query answers it (2000 and 2005 from sysconstraints
// and INFORMATION_SCHEMA, 2008 on from the sys views: the same columns), with the index columns
// and a foreign key's own columns.
TEST(ConstraintText, ConstraintFromCatalogByServerVersion)
{
    struct Case {
        const char* server;
        QStringList row; // TABLE_NAME … UPDATE_RULE
        QStringList columns, foreign;
        const char* want;
    };
    const Case cases[] = {
        {"2000 disabled foreign key",
         {"Orders", "F ", "", "dbo", "PK_Customers", "CASCADE", "Customers", "", "", "1", "NO ACTION"},
         {"CustomerID", "Region"},
         {"CustID"},
         "table Orders | kind FOREIGN KEY | ref dbo.Customers.PK_Customers | pairs CustomerID=CustID,Region= | "
         "delete CASCADE | update NO ACTION | disabled | existing"},
        {"2000 check",
         {"Orders", "C ", "([Qty] > 0)", "", "", "", "", "", "", "0", ""},
         {},
         {},
         "table Orders | kind CHECK | delete CASCADE | update NO ACTION | expression ([Qty] > 0) | enabled | existing"},
        {"2005 default",
         {"Orders", "D ", "", "", "", "", "", "OrderedAt", "(getdate())", "0", ""},
         {},
         {},
         "table Orders | kind DEFAULT | delete CASCADE | update NO ACTION | expression (getdate()) | column OrderedAt | "
         "enabled | existing"},
        {"2005 unique",
         {"Orders", "UQ", "", "", "", "", "", "", "", "0", ""},
         {"Code"},
         {},
         "table Orders | kind UNIQUE | columns Code | delete CASCADE | update NO ACTION | enabled | existing"},
        {"2008 foreign key",
         {"Orders", "F ", "", "sales", "AK_Customers", "SET NULL", "Customers", "", "", "0", "CASCADE"},
         {"Code"},
         {"CustomerCode"},
         "table Orders | kind FOREIGN KEY | ref sales.Customers.AK_Customers | pairs Code=CustomerCode | "
         "delete SET NULL | update CASCADE | enabled | existing"},
        {"2019 primary key",
         {"Order Lines", "PK", "", "", "", "", "", "", "", "0", "NO ACTION"},
         {"OrderID", "LineNo"},
         {},
         "table Order Lines | kind PRIMARY KEY | columns OrderID,LineNo | delete CASCADE | update NO ACTION | enabled | "
         "existing"},
        {"2000 untrusted NOT FOR REPLICATION foreign key",
         {"Orders", "F ", "", "dbo", "PK_Customers", "NO ACTION", "Customers", "", "", "0", "NO ACTION", "1", "1"},
         {"CustomerID"},
         {"CustID"},
         "table Orders | kind FOREIGN KEY | ref dbo.Customers.PK_Customers | pairs CustomerID=CustID | "
         "delete NO ACTION | update NO ACTION | enabled | untrusted | not for replication | existing"},
        {"2019 untrusted check",
         {"Orders", "C ", "([Qty] > 0)", "", "", "", "", "", "", "0", "", "1", "0"},
         {},
         {},
         "table Orders | kind CHECK | delete CASCADE | update NO ACTION | expression ([Qty] > 0) | enabled | untrusted | "
         "existing"},
        {"2019 disabled check",
         {"Orders", "C ", "([Status]<>'')", "", "", "", "", "", "", "1", ""},
         {},
         {},
         "table Orders | kind CHECK | delete CASCADE | update NO ACTION | expression ([Status]<>'') | disabled | "
         "existing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(ConstraintModelText(ConstraintFromCatalog(c.row, c.columns, c.foreign)), c.want);
    }
}
