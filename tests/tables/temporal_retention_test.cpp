// The history retention of a system-versioned table, without a window: where the catalog read
// asks for it, how a row decodes, how the versioning clause writes it back (by unit, infinite, by
// server version and on Azure SQL Database), that the versioning page's statements and the table's
// script carry it, and what the page's statements leave out of the check before COMMIT.
#include "tables/table_temporal_text.h"

#include "tables/table_ddl.h"
#include "tables/table_queries.h"

#include <QVariant>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::table;

namespace {

// A row of TemporalQuery for a versioned table, with the retention's two cells when given.
QVariantList VersionedRow(const QVariantList& retention = {})
{
    QVariantList row{2, "dbo", "T_history", "ValidFrom", "AS_ROW_START", false, "ValidTo", "AS_ROW_END", true};
    return row + retention;
}

TemporalSettings Versioned(const QString& historySchema = "dbo", const QString& historyTable = "T_history")
{
    TemporalSettings s;
    s.versioned = true;
    s.historySchema = historySchema;
    s.historyTable = historyTable;
    s.startColumn = "ValidFrom";
    s.endColumn = "ValidTo";
    return s;
}

TemporalSettings Keeping(TemporalSettings s, int period, const QString& unit)
{
    s.retentionPeriod = period;
    s.retentionUnit = unit;
    return s;
}

} // namespace

// The two columns are asked for from SQL Server 2017 on and on Azure SQL Database (whose version
// reads 12), never before: sys.tables has no such column there.
TEST(TemporalRetention, TheCatalogReadAsksForItWhereTheServerKeepsIt)
{
    const QString columns = ", tbl.history_retention_period, tbl.history_retention_period_unit_desc from ";
    struct Case {
        int version;
        bool azure;
        bool asked;
    };
    for (const Case& c : {Case{13, false, false}, Case{14, false, true}, Case{16, false, true}, Case{12, true, true}}) {
        EXPECT_EQ(HistoryRetentionKept(c.version, c.azure), c.asked) << c.version << " " << c.azure;
        EXPECT_EQ(TemporalQuery(c.version, c.azure).contains(columns), c.asked) << c.version << " " << c.azure;
        EXPECT_TRUE(TemporalQuery(c.version, c.azure).endsWith(" WHERE tbl.object_id = :id"));
    }
}

// A finite retention is kept with its unit as the catalog names it; INFINITE, NULL (a table
// without history), 0 and a row of a server before 2017 (no such cells) keep nothing.
TEST(TemporalRetention, ARowDecodesItsRetention)
{
    struct Case {
        const char* what;
        QVariantList cells;
        int period;
        QString unit;
    };
    const QList<Case> cases = {
        {"days", {3, "DAY"}, 3, "DAY"},
        {"weeks", {2, "WEEK"}, 2, "WEEK"},
        {"months", {6, "MONTH"}, 6, "MONTH"},
        {"one year", {1, "YEAR"}, 1, "YEAR"},
        {"padded, lower case", {" 10 ", "year "}, 10, "YEAR"},
        {"infinite", {-1, "INFINITE"}, 0, ""},
        {"no history", {QVariant(), QVariant()}, 0, ""},
        {"zero", {0, "DAY"}, 0, ""},
        {"before 2017", {}, 0, ""},
    };
    for (const Case& c : cases) {
        const TemporalSettings s = TemporalFromRow(VersionedRow(c.cells));
        EXPECT_EQ(s.retentionPeriod, c.period) << c.what;
        EXPECT_EQ(s.retentionUnit, c.unit) << c.what;
        EXPECT_TRUE(s.versioned) << c.what;
        EXPECT_EQ(s.historyTable, "T_history") << c.what;
        EXPECT_TRUE(s.endHidden) << c.what;
    }
}

// HISTORY_RETENTION_PERIOD follows the consistency check inside the parentheses, in the unit's
// plural but for 1; alone where the table names no history table; not at all where it is
// infinite, or where the server keeps no retention.
TEST(TemporalRetention, TheVersioningClauseWritesAFiniteRetentionBack)
{
    const QString head = "(SYSTEM_VERSIONING = ON (HISTORY_TABLE = [dbo].[T_history], DATA_CONSISTENCY_CHECK = ON";
    struct Case {
        const char* what;
        TemporalSettings s;
        int version;
        bool azure;
        QString clause;
    };
    TemporalSettings noCheck = Keeping(Versioned(), 6, "MONTH");
    noCheck.consistency = false;
    const QList<Case> cases = {
        {"days", Keeping(Versioned(), 3, "DAY"), 14, false, head + ", HISTORY_RETENTION_PERIOD = 3 DAYS))"},
        {"one day", Keeping(Versioned(), 1, "DAY"), 14, false, head + ", HISTORY_RETENTION_PERIOD = 1 DAY))"},
        {"weeks", Keeping(Versioned(), 2, "WEEK"), 15, false, head + ", HISTORY_RETENTION_PERIOD = 2 WEEKS))"},
        {"months", Keeping(Versioned(), 6, "MONTH"), 16, false, head + ", HISTORY_RETENTION_PERIOD = 6 MONTHS))"},
        {"one year", Keeping(Versioned(), 1, "YEAR"), 14, false, head + ", HISTORY_RETENTION_PERIOD = 1 YEAR))"},
        {"years", Keeping(Versioned(), 10, "YEAR"), 14, false, head + ", HISTORY_RETENTION_PERIOD = 10 YEARS))"},
        {"without the consistency check", noCheck, 14, false,
         "(SYSTEM_VERSIONING = ON (HISTORY_TABLE = [dbo].[T_history], DATA_CONSISTENCY_CHECK = OFF, "
         "HISTORY_RETENTION_PERIOD = 6 MONTHS))"},
        {"Azure SQL Database", Keeping(Versioned(), 9, "MONTH"), 12, true, head + ", HISTORY_RETENTION_PERIOD = 9 MONTHS))"},
        {"infinite", Versioned(), 16, false, head + "))"},
        {"SQL Server 2016", Keeping(Versioned(), 6, "MONTH"), 13, false, head + "))"},
        {"no history table named", Keeping(Versioned("", ""), 6, "MONTH"), 14, false,
         "(SYSTEM_VERSIONING = ON (HISTORY_RETENTION_PERIOD = 6 MONTHS))"},
        {"no history table, infinite", Versioned("", ""), 14, false, "(SYSTEM_VERSIONING = ON)"},
        {"awkward history names", Keeping(Versioned(" h]s", "履歴.'%1\""), 2, "WEEK"), 14, false,
         "(SYSTEM_VERSIONING = ON (HISTORY_TABLE = [ h]]s].[履歴.'%1\"], DATA_CONSISTENCY_CHECK = ON, "
         "HISTORY_RETENTION_PERIOD = 2 WEEKS))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersioningClause(c.s, c.version, c.azure), c.clause) << c.what;
}

// The versioning page's change of the history table switches versioning off and on again with the
// retention the table had; the change leaves out of the check the history table alone. Names as a
// user may type them: another name, a case-only twin, blanks, a dot, quotes, "]", "%1", Japanese.
TEST(TemporalRetention, ANewHistoryTableKeepsTheRetentionAndLeavesOutOnlyItsName)
{
    const TemporalSettings loaded = Keeping(Versioned(), 6, "MONTH");
    TemporalLookups look;
    look.versionedNow = [] { return true; };
    struct Case {
        int version;
        bool azure;
        QString retention;
    };
    struct Name {
        QString typed, quoted;
    };
    const QString a = "ALTER TABLE [dbo].[T] SET ";
    for (const Name& n : {Name{"T_history2", "[T_history2]"}, Name{"T_HISTORY", "[T_HISTORY]"},
                          Name{" 履歴.'%1\"]", "[ 履歴.'%1\"]]]"}}) {
        TemporalSettings now = loaded;
        now.historyTable = n.typed;
        for (const Case& c : {Case{14, false, ", HISTORY_RETENTION_PERIOD = 6 MONTHS"},
                              Case{12, true, ", HISTORY_RETENTION_PERIOD = 6 MONTHS"}, Case{13, false, ""}}) {
            QStringList lines, leaveOut;
            TemporalChange change{"sales", "dbo", "T", now, loaded, {}, c.version, c.azure};
            ASSERT_TRUE(AppendTemporalScript(lines, change, look, &leaveOut));
            EXPECT_EQ(lines, QStringList({"use [sales]", "go", a + "(SYSTEM_VERSIONING = OFF)", "go",
                                          a + "(SYSTEM_VERSIONING = ON (HISTORY_TABLE = [dbo]." + n.quoted +
                                              ", DATA_CONSISTENCY_CHECK = ON" + c.retention + "))",
                                          "go"}))
                << c.version << " " << n.typed.toStdString();
            EXPECT_EQ(leaveOut, QStringList({"table: history_table"})) << c.version;
        }
    }
}

// What each kind of change of the page leaves out of the check: only what its statements change.
TEST(TemporalRetention, EachChangeLeavesOutOfTheCheckWhatItsStatementsChange)
{
    const TemporalSettings loaded = Keeping(Versioned(), 6, "MONTH");
    TemporalSettings off = loaded;
    off.versioned = false;
    TemporalSettings hidden = loaded;
    hidden.startHidden = true;
    TemporalSettings swapped = loaded;
    swapped.startColumn = "ValidTo";
    swapped.endColumn = "ValidFrom";
    TemporalSettings plain;
    TemporalSettings on = Versioned(" h]s", "履歴");
    TemporalSettings sameAgain = loaded;
    sameAgain.consistency = false; // no statement: the box is only read with a new history table
    const QStringList switched{"table: temporal_type*", "table: history_table", "table: history_retention_period*"};
    struct Case {
        const char* what;
        TemporalSettings loaded, now;
        bool versionedNow, dropPeriod;
        QStringList defaults;
        QStringList leaveOut;
    };
    const QList<Case> cases = {
        {"nothing changed", loaded, sameAgain, true, false, {}, {}},
        {"off, period kept", loaded, off, true, false, {}, switched},
        {"off, period dropped", loaded, off, true, true, {},
         switched + QStringList{"column [ValidFrom]: generated_always_type*", "column [ValidFrom]: is_hidden",
                                "column [ValidTo]: generated_always_type*", "column [ValidTo]: is_hidden"}},
        {"a hidden flag in place", loaded, hidden, true, false, {}, {"column [ValidFrom]: is_hidden"}},
        {"period columns swapped", loaded, swapped, true, false, {"DF]a"},
         {"constraint [DF]]a]", "constraint [DF]]a]: *", "object [DF]]a]", "object [DF]]a]: *", "column [ValidFrom]",
          "column [ValidFrom]: *", "column [ValidTo]", "column [ValidTo]: *"}},
        {"on for a table without period", plain, on, false, false, {},
         switched + QStringList{"column [ValidFrom]", "column [ValidFrom]: *", "column [ValidTo]", "column [ValidTo]: *"}},
    };
    QList<TableColumn> columns;
    for (const char* name : {"ValidFrom", "ValidTo"}) {
        TableColumn c;
        c.name = name;
        c.type = "datetime2";
        c.notNull = true;
        columns << c;
    }
    for (const Case& c : cases) {
        TemporalLookups look;
        look.versionedNow = [&] { return c.versionedNow; };
        look.askDropPeriod = [&] { return c.dropPeriod; };
        look.askRecreateColumns = [] { return true; };
        look.defaultConstraints = [&](const QString&, const QString&) { return c.defaults; };
        QStringList lines, leaveOut;
        ASSERT_TRUE(AppendTemporalScript(lines, {"sales", "dbo", "T", c.now, c.loaded, columns, 16, false}, look, &leaveOut))
            << c.what;
        EXPECT_EQ(leaveOut, c.leaveOut) << c.what << "\n" << lines.join("\n").toStdString();
        // Versioning switched on again keeps the retention the page holds.
        if (c.now.versioned && c.versionedNow && lines.join("\n").contains("SYSTEM_VERSIONING = ON"))
            EXPECT_TRUE(lines.join("\n").contains("HISTORY_RETENTION_PERIOD = 6 MONTHS")) << c.what;
    }
}

// The table's script writes the retention wherever it writes SYSTEM_VERSIONING, by the server it
// is written for.
TEST(TemporalRetention, TheTableScriptCarriesTheRetention)
{
    TableModel m;
    m.database = "sales";
    m.schema = "dbo";
    m.name = "T";
    TableColumn id;
    id.name = "id";
    id.type = "int";
    id.notNull = true;
    id.primary = true;
    m.columns << id;
    for (const char* name : {"ValidFrom", "ValidTo"}) {
        TableColumn c;
        c.name = name;
        c.type = "datetime2";
        c.notNull = true;
        m.columns << c;
    }
    m.versioning = Keeping(Versioned(), 2, "YEAR");
    struct Case {
        int version;
        bool azure;
        QString on;
    };
    const QString head = "ALTER TABLE [dbo].[T] SET (SYSTEM_VERSIONING = ON (HISTORY_TABLE = [dbo].[T_history], "
                         "DATA_CONSISTENCY_CHECK = ON";
    for (const Case& c : {Case{14, false, head + ", HISTORY_RETENTION_PERIOD = 2 YEARS))"},
                          Case{12, true, head + ", HISTORY_RETENTION_PERIOD = 2 YEARS))"}, Case{13, false, head + "))"}}) {
        DdlOptions o;
        o.version = c.version;
        o.azure = c.azure;
        o.writeUse = false;
        o.schemaPrefix = "[dbo].";
        QStringList lines;
        AppendCreateScript(lines, m, o);
        EXPECT_EQ(lines.filter("SYSTEM_VERSIONING"), QStringList({c.on})) << c.version << "\n" << lines.join("\n").toStdString();
    }
}
