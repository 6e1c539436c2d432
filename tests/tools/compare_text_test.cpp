// The object comparison without a window: the object-list statement by server generation, the
// pairing of the two lists and the rows it makes.
#include "tools/compare/compare_text.h"

#include "services/options.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::compare;

namespace {

struct CompareText : ::testing::Test {
    TqvOption saved = qvOption;
    void SetUp() override { qvOption.UseLowerName = true; }
    void TearDown() override { qvOption = saved; }
};

TEST_F(CompareText, TableBlockOfOneSchemaOnAServerFrom2005)
{
    const QString sql = ObjectListSql({15, false}, {Kind::Table}, "Sales", "dbo", false);
    EXPECT_EQ(sql,
              "use [Sales]\r\n"
              "select  a.type,a.name,schema_name(schema_id), cast(null as varchar)   from  [Sales].sys.objects as a "
              "  left outer join [Sales].sys.extended_properties as b on b.name = N'MS_Description' and b.major_id = "
              "a.object_id and b.minor_id = 0  where  a.type in (N'S',N'U')    and  (a.type not in(N'S',N'U') or "
              "a.object_id in (select object_id from [Sales].sys.tables))"
              " and a.type <> N'S' and a.name <> N'dtproperties' and (a.is_ms_shipped <> 1 and (select major_id from "
              "sys.extended_properties where major_id = a.object_id and minor_id = 0 and class = 1 and name = "
              "N'microsoft_database_tools_support') is null) "
              "and a.schema_id =schema_id(N'dbo')\r\n"
              "ORDER BY 1, 2, 3");
}

TEST_F(CompareText, EveryKindWhenNoneIsChosenInTheFixedOrder)
{
    const QString sql = ObjectListSql({15, false}, {}, "Sales", AllSchemas(), false);
    EXPECT_EQ(sql.count("\r\nunion all\r\n"), 7);
    EXPECT_FALSE(sql.contains("schema_id(N")); // "(全て)": no schema filter
    const QStringList order = {"(N'S',N'U')", "N'IX'", "a.type in (N'V')", "(N'P',N'RF',N'X')", "(N'FN',N'IF',N'TF')",
                               "(N'TR')", "(N'SN')", "(N'SO')"};
    qsizetype at = 0;
    for (const QString& part : order) {
        const qsizetype next = sql.indexOf(part, at);
        ASSERT_GT(next, at) << part.toStdString();
        at = next;
    }
}

TEST_F(CompareText, EachGenerationReadsItsOwnCatalog)
{
    struct Case {
        catalog::ServerKind server;
        Kind kind;
        QStringList has, hasNot;
    };
    const QList<Case> cases = {
        {{8, false}, Kind::Procedure, {"[Sales].dbo.sysobjects", " where a.xtype in (N'P',N'RF',N'X')", " and a.uid = user_id(N'sales')"},
         {"sys.objects"}},
        {{8, false}, Kind::Index, {"user_name(b.uid)", "dbo.sysindexes", " and b.uid = user_id(N'sales')"}, {"schema_name"}},
        {{15, false}, Kind::Index, {"schema_name(b.uid)", "and b.uid =schema_id(N'sales')"}, {}},
        // Azure: the index's schema is named by the schema id that sysobjects.uid holds.
        {{12, true}, Kind::Index,
         {"select N'IX', a.name, schema_name(b.uid), object_name(a.object_id)   from sys.indexes as a",
          "and b.uid = schema_id(N'sales')"},
         {"user_name"}},
        {{12, true}, Kind::Function, {".sys.procedures as b", "where a.type in (N'FN',N'IF',N'TF')"}, {"is_ms_shipped"}},
    };
    for (const Case& c : cases) {
        const QString sql = ObjectListSql(c.server, {c.kind}, "Sales", "sales", false);
        for (const QString& s : c.has)
            EXPECT_TRUE(sql.contains(s)) << sql.toStdString() << "\n  lacks " << s.toStdString();
        for (const QString& s : c.hasNot)
            EXPECT_FALSE(sql.contains(s)) << sql.toStdString() << "\n  has " << s.toStdString();
    }
}

TEST_F(CompareText, SchemaTextGoesAsALiteral)
{
    const QString sql = ObjectListSql({15, false}, {Kind::View}, "Sales", "o'brien", false);
    EXPECT_TRUE(sql.contains("schema_id(N'o''brien')"));
}

struct RunResult {
    QStringList rows, scripted;
    bool finished = false;
};

RunResult Compare(const QList<Key>& k1, const QList<Key>& k2, const Side& s1, const Side& s2, const Filter& f,
            const std::function<QString(int, const QString&)>& ddl, int escapeAfter = -1)
{
    RunResult run;
    int polls = 0;
    Hooks hooks;
    hooks.script = [&](int side, int type, const QString& db, const QString& schema, const QString& name,
                       const QString& table) {
        run.scripted << QString("%1:%2:%3.%4.%5:%6").arg(side).arg(type).arg(db, schema, name, table);
        return ddl(side, name);
    };
    hooks.escapePressed = [&] { return escapeAfter >= 0 && polls++ >= escapeAfter; };
    hooks.addRow = [&](const Row& r) {
        // One multi-argument arg(): a "%1" inside a name stays text.
        run.rows << QString("%1|%2|%3|%4|%5|%6|%7")
                        .arg(r.name, QString::number(r.objectType), r.database, r.schema, r.typeName, r.result, r.parent);
    };
    run.finished = Pair(k1, k2, s1, s2, f, hooks);
    return run;
}

// A catalog row becomes a key: the type code trimmed, the names as the catalog gave them but for
// a padding at their end (a blank at a name's start is part of it); the schema is left out when
// the sides' schemas differ, and a NULL parent (not an index) is empty.
TEST(CompareTextRows, KeyFromTheObjectListRow)
{
    struct Case {
        QVariantList cells;
        bool differ;
        QStringList expected; // type, name, schema, parent
    };
    const Case cases[] = {
        {{"U ", " Orders", "dbo ", QVariant()}, false, {"U", " Orders", "dbo", ""}},
        {{"U ", "Orders", " dbo", QVariant()}, false, {"U", "Orders", " dbo", ""}},
        {{"IX", "IX_Orders", "sales", " Orders "}, false, {"IX", "IX_Orders", "sales", " Orders"}},
        {{"V", "vOrders", "sales", QVariant()}, true, {"V", "vOrders", "", ""}},
    };
    for (const Case& c : cases) {
        const Key k = KeyFromCatalog(c.cells, c.differ);
        EXPECT_EQ(QStringList({k.type, k.name, k.schema, k.parent}), c.expected) << c.cells.value(1).toString().toStdString();
    }
}

TEST_F(CompareText, PairsByKeyAndComparesTheScripts)
{
    const QList<Key> k1 = {{"dbo", "Orders", "U", ""}, {"dbo", "p_list", "P", ""}, {"dbo", "IX_A", "IX", "Orders"},
                           {"dbo", "OnlyHere", "V", ""}};
    const QList<Key> k2 = {{"dbo", "ORDERS", "U", ""}, {"dbo", "p_list", "P", ""}, {"dbo", "IX_A", "IX", "Orders"},
                           {"dbo", "There", "FN", ""}};
    const Side s1{"sa @ srv.A", "A", "dbo"}, s2{"sa @ srv.B", "B", "dbo"};
    const RunResult run = Compare(k1, k2, s1, s2, {}, [](int side, const QString& name) {
        return name == "p_list" ? QString("create proc p_list as select %1").arg(side) : "create " + name;
    });
    EXPECT_TRUE(run.finished);
    // Pairs from the last side-1 key; names differing in case pair and are scripted as side 1 lists them.
    EXPECT_EQ(run.rows, (QStringList{"IX_A|46|A|dbo|INDEX|内容一致|Orders", "p_list|51|A|dbo|PROCEDURE|内容不一致|",
                                     "Orders|45|A|dbo|TABLE|内容一致|", "OnlyHere|47|A|dbo|VIEW|比較先１にのみ存在|",
                                     "There|52|B|dbo|FUNCTION|比較先２にのみ存在|"}));
    // Side 2 first; the index goes with its table.
    EXPECT_EQ(run.scripted, (QStringList{"2:46:B.dbo.IX_A:Orders", "1:46:A.dbo.IX_A:Orders", "2:51:B.dbo.p_list:",
                                         "1:51:A.dbo.p_list:", "2:45:B.dbo.Orders:", "1:45:A.dbo.Orders:"}));
}

TEST_F(CompareText, DifferentSchemasPairWithoutTheSchemaAndScriptUnderEachSidesSchema)
{
    // Keys are read with a blank schema when the sides name different schemas.
    const QList<Key> k1 = {{"", "T", "U", ""}};
    const QList<Key> k2 = {{"", "T", "U", ""}};
    const RunResult run = Compare(k1, k2, {"c", "Sales", "dbo"}, {"c", "Sales", "sales"}, {},
                            [](int, const QString&) { return QString("create table T"); });
    EXPECT_EQ(run.scripted, (QStringList{"2:45:Sales.sales.T:", "1:45:Sales.dbo.T:"}));
    EXPECT_EQ(run.rows, QStringList{"T|45|Sales|dbo|TABLE|内容一致|"});
}

TEST_F(CompareText, ALongSchemaNameStillPairs)
{
    const QString schema(40, u's');
    const QString name(300, u'n');
    const RunResult run = Compare({{schema, name, "P", ""}, {schema, "other", "P", ""}}, {{schema, name, "P", ""}},
                            {"c", "A", AllSchemas()}, {"c", "B", AllSchemas()}, {},
                            [](int, const QString&) { return QString("x"); });
    ASSERT_EQ(run.rows.size(), 2);
    EXPECT_TRUE(run.rows[0].startsWith(name + "|51|A|" + schema + "|PROCEDURE|内容一致"));
    EXPECT_TRUE(run.rows[1].startsWith("other|51|A|" + schema + "|PROCEDURE|比較先１にのみ存在"));
    EXPECT_EQ(MatchKey({"dbo", "T", "U", ""}).size(), 572);
}

TEST_F(CompareText, FiltersEmptyScriptsAndEsc)
{
    const QList<Key> k1 = {{"dbo", "A", "U", ""}, {"dbo", "Gone", "U", ""}, {"dbo", "One", "U", ""}};
    const QList<Key> k2 = {{"dbo", "A", "U", ""}, {"dbo", "Gone", "U", ""}, {"dbo", "Two", "U", ""}};
    const Side s1{"c", "A", "dbo"}, s2{"c", "B", "dbo"};
    auto ddl = [](int, const QString& name) { return name == "Gone" ? QString() : QString("create table"); };
    // Only side-2 rows asked for; an object that cannot be scripted gives no row.
    EXPECT_EQ(Compare(k1, k2, s1, s2, {false, false, false, true}, ddl).rows, QStringList{"Two|45|B|dbo|TABLE|比較先２にのみ存在|"});
    EXPECT_EQ(Compare(k1, k2, s1, s2, {}, ddl).rows.size(), 3);
    // Esc during the pairing: the rows so far stay, the run reports the stop.
    const RunResult stopped = Compare(k1, k2, s1, s2, {}, ddl, 3);
    EXPECT_FALSE(stopped.finished);
    EXPECT_EQ(stopped.rows, QStringList{"A|45|A|dbo|TABLE|内容一致|"});
}

TEST_F(CompareText, PlacesAndOpening)
{
    EXPECT_TRUE(SamePlace({"c", "A", "dbo"}, {"c", "A", "dbo"}));
    EXPECT_FALSE(SamePlace({"c", "A", "dbo"}, {"c", "A", "sales"}));
    EXPECT_FALSE(SamePlace({"c", "A", "dbo"}, {"d", "A", "dbo"}));
    EXPECT_EQ(OpenSchema({"c", "A", "dbo"}, {"c", "A", "sales"}, "x"), "dbo");
    EXPECT_EQ(OpenSchema({"c", "A", AllSchemas()}, {"c", "A", "sales"}, "x"), "x");
    EXPECT_TRUE(OpensOnSide1(EqualText()) && OpensOnSide2(EqualText()));
    EXPECT_TRUE(OpensOnSide1(Only1Text()) && !OpensOnSide2(Only1Text()));
    EXPECT_TRUE(!OpensOnSide1(Only2Text()) && OpensOnSide2(Only2Text()));
}

} // namespace

namespace {

// Database names come from the server or a box: whatever they hold, they stay one bracketed name
// in every place of the listing, with the bracket option on or off.
TEST(CompareTextNames, HostileDatabaseNamesStayOneQuotedName)
{
    const TqvOption saved = qvOption;
    for (const bool brackets : {true, false}) {
        qvOption.UseLowerName = brackets;
        for (const QString& name : {QStringLiteral("A;DROP DATABASE B"), QStringLiteral("\"x\".sys.objects--"),
                                    QStringLiteral("a]b; drop table t--"), QStringLiteral("SALES")}) {
            SCOPED_TRACE(name.toStdString());
            const QString sql = ObjectListSql({15, false}, {Kind::Table, Kind::View}, name, "dbo", false);
            const QString quoted = u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
            EXPECT_TRUE(sql.contains(quoted + QStringLiteral(".sys.objects"))) << sql.toStdString();
            EXPECT_TRUE(sql.contains(quoted + QStringLiteral(".sys.tables"))) << sql.toStdString();
            // Nothing of the name outside its brackets.
            QString rest = sql;
            rest.replace(quoted, QString());
            EXPECT_FALSE(rest.contains(QStringLiteral("DROP"), Qt::CaseInsensitive)) << sql.toStdString();
            EXPECT_FALSE(rest.contains(QStringLiteral("\"x\""))) << sql.toStdString();
        }
    }
    qvOption = saved;
}

} // namespace

// Objects whose names differ only by a blank at their start are two objects: neither is paired
// with the other's namesake, so no script is read for the one the user did not list; names
// with a dot, a bracket, quotes, "%1" or Japanese pair with themselves, and a case-only twin
// pairs as before (letter case ignored).
TEST(CompareTextRows, NamesakesAreNotPaired)
{
    const QStringList names = {" Orders", "d.ot", "b]r", "x'y", "q\"t", "%1", QString::fromUtf8("注文")};
    const Side s1{"sa @ srv.A", "A", AllSchemas()}, s2{"sa @ srv.B", "B", AllSchemas()};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString namesake = name.startsWith(u' ') ? name.mid(1) : name;
        const Key k1 = KeyFromCatalog({"U ", name, "dbo", QVariant()}, false);
        const Key k2 = KeyFromCatalog({"U ", namesake, "dbo", QVariant()}, false);
        QStringList scripted;
        const RunResult run = Compare({k1}, {k2}, s1, s2, {}, [&](int side, const QString& n) {
            scripted << QString::number(side) + ":" + n;
            return QStringLiteral("create table x (a int)");
        });
        if (namesake == name) {
            EXPECT_EQ(scripted, QStringList({"2:" + name, "1:" + name}));
            EXPECT_EQ(run.rows, QStringList({name + "|45|A|dbo|TABLE|内容一致|"}));
        } else {
            EXPECT_EQ(scripted, QStringList());
            EXPECT_EQ(run.rows, QStringList({name + "|45|A|dbo|TABLE|比較先１にのみ存在|",
                                             namesake + "|45|B|dbo|TABLE|比較先２にのみ存在|"}));
        }
    }
    // A case-only twin is the same object by the key (the comparison ignores letter case).
    const RunResult twin = Compare({KeyFromCatalog({"U ", "Orders", "dbo", QVariant()}, false)},
                                   {KeyFromCatalog({"U ", "orders", "dbo", QVariant()}, false)}, s1, s2, {},
                                   [](int, const QString&) { return QStringLiteral("create table x (a int)"); });
    EXPECT_EQ(twin.rows, QStringList({"Orders|45|A|dbo|TABLE|内容一致|"}));
}
