// The check before COMMIT of a re-create, window-free: the catalog read per scope and version,
// the decoding of its rows into properties keyed by names, and the comparison that leaves out
// what the user's change covers.
#include "connection/recreate_check.h"
#include "services/qvstrings.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qv::recreate;

namespace {

Target Orders() { return {Scope::Object, QStringLiteral("sales"), QStringLiteral("dbo"), QStringLiteral("Orders")}; }

} // namespace

// The work of the read of a wide table: what it reads per column comes from sys.columns joined
// once, never from a lookup per column row, and the object's own rows with those it is the parent
// of (constraints, triggers) are found by the object's id and by their parent, never by a search
// of "this id or this parent", which has to go through all of sys.objects once per use; views that
// cannot hold a row of a table are not read for one.
TEST(RecreateCheck, AWideTablesReadLooksUpNothingPerColumnAndTheObjectsMembersByTheirParent)
{
    Target table = Orders();
    table.table = true;
    for (int version = 9; version <= 16; ++version) {
        const QString sql = SnapshotSql(table, version);
        const qsizetype columns = sql.indexOf("[key] = N'column ' + quotename(x.name), x.*");
        ASSERT_GE(columns, 0) << version;
        const QString columnPart = sql.mid(columns, sql.indexOf(u'\n', columns) - columns);
        EXPECT_FALSE(columnPart.contains("(select")) << version << ": " << columnPart.toStdString();
        EXPECT_FALSE(sql.contains("f.object_id = object_id(")) << version;
        // The object, its constraints and triggers, their comments and permissions; of what hangs on
        // it only a trigger has a module and events, so those two views take the triggers by their
        // parent instead of a search of sys.objects for every kind of child.
        EXPECT_EQ(sql.count("from sys.objects f where f.parent_object_id = object_id(N'[dbo].[Orders]')"), 2) << version;
        EXPECT_EQ(sql.count("from sys.triggers r where r.parent_id = object_id(N'[dbo].[Orders]')"), 3) << version;
        for (const char* view : {"from sys.sql_modules x where (x.object_id = object_id(N'[dbo].[Orders]') or x.object_id in "
                                 "(select r.object_id from sys.triggers r where r.parent_id = object_id(N'[dbo].[Orders]')))",
                                 "from sys.trigger_events x where (x.object_id = object_id(N'[dbo].[Orders]') or x.object_id in "
                                 "(select r.object_id from sys.triggers r where r.parent_id = object_id(N'[dbo].[Orders]')))"})
            EXPECT_TRUE(sql.contains(view)) << version << ": " << view;
        EXPECT_EQ(sql.count("select /* re-create check */"), 1) << version;
        // A table has no parameters and is no sequence or synonym; a procedure or a sequence reads them.
        for (const char* view : {"from sys.parameters x", "from sys.sequences x", "from sys.synonyms x"}) {
            EXPECT_FALSE(sql.contains(view)) << version << ": " << view;
            EXPECT_EQ(SnapshotSql(Orders(), version).contains(view), version >= 11 || view != QLatin1String("from sys.sequences x"))
                << version << ": " << view;
        }
    }
}

// The read of a wide table reads each catalog row once: its partitions once (the table's rows as a
// whole summed over the same rows), a constraint's object columns from its own view (no row of
// sys.objects beside it: only the object's own and its triggers', which have no view that gives
// them), and what grows with the columns (the columns, the defaults) as rows of their own, first,
// never written as XML value by value.
TEST(RecreateCheck, AWideTablesReadReadsEachCatalogRowOnceAndItsColumnsAsRows)
{
    Target table = Orders();
    table.table = true;
    const QString o = "object_id(N'[dbo].[Orders]')";
    for (int version = 9; version <= 17; ++version) {
        const QString sql = SnapshotSql(table, version);
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(sql.count("sys.partitions"), 1);
        for (const char* view : {"sys.partitions", "sys.columns", "sys.default_constraints", "sys.key_constraints",
                                 "sys.check_constraints", "sys.computed_columns", "sys.identity_columns",
                                 "sys.index_columns", "sys.stats_columns", "sys.trigger_events", "sys.sql_modules",
                                 "sys.database_permissions", "sys.extended_properties"})
            EXPECT_EQ(sql.count(QRegularExpression(QStringLiteral("\\b(from|join) ") + QRegularExpression::escape(view) +
                                                   QStringLiteral(" "))),
                      1)
                << view;
        // sys.objects: the object and its triggers, never every child of it.
        EXPECT_EQ(sql.count(QRegularExpression("\\bfrom sys\\.objects x ")), 1);
        EXPECT_TRUE(sql.contains("from sys.objects x where (x.object_id = " + o + " or x.object_id in (select r.object_id "
                                 "from sys.triggers r where r.parent_id = " + o + ")) for xml raw"));
        // The columns and the defaults: selects of their own before the (k, v) rows, no XML.
        const QStringList lines = sql.split(u'\n');
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines.at(0), "use [sales]");
        EXPECT_TRUE(lines.at(1).startsWith("select /* re-create check */ [key] = N'column ' + quotename(x.name), x.*"));
        EXPECT_TRUE(lines.at(1).contains(" from sys.columns x "));
        EXPECT_TRUE(lines.at(2).startsWith("select [key] = N'constraint ' + quotename(x.name), x.*"));
        EXPECT_TRUE(lines.at(2).contains(" from sys.default_constraints x "));
        EXPECT_EQ(lines.at(3), "select s.k, s.v from (");
        for (int i : {1, 2})
            EXPECT_FALSE(lines.at(i).contains("for xml", Qt::CaseInsensitive)) << lines.at(i).toStdString();
        EXPECT_EQ(sql.count("select /* re-create check */"), 1);
    }
    // Before 2005 (the older catalog) nothing is read as rows of its own.
    EXPECT_TRUE(SnapshotSql(table, 8).startsWith("use [sales]\nselect /* re-create check */ s.k, s.v from (\n"));
}

// A view's rows read as they are decode to the same properties as the same rows written as XML:
// the column "key" names the member, a renewed column is dropped, a NULL is no property, and the
// table's rows as a whole are a property of their own, whichever row gives them.
TEST(RecreateCheck, RowsReadAsTheyAreDecodeAsTheirXml)
{
    const QStringList columns{"key", "object_id", "column_id", "is_nullable", "collation_name", "default_name", "table_rows"};
    const QList<QVariantList> rows{{"column [a]", "5", "1", "0", "Japanese_CI_AS", QVariant(), "7"},
                                   {"column [b]", "5", "2", "1", QVariant(), "DF_b", QVariant()},
                                   {QVariant(), "5", "3", "1", QVariant(), QVariant(), QVariant()}};
    Snapshot plain;
    DecodeRows(plain, columns, rows);
    const Snapshot xml = DecodeSnapshot(
        {{"", "<r key=\"column [a]\" object_id=\"5\" column_id=\"1\" is_nullable=\"0\" collation_name=\"Japanese_CI_AS\" "
              "table_rows=\"7\"/><r key=\"column [b]\" object_id=\"5\" column_id=\"2\" is_nullable=\"1\" default_name=\"DF_b\"/>"}});
    const Snapshot expected{{"column [a]", ""},
                            {"column [a]: is_nullable", "0"},
                            {"column [a]: collation_name", "Japanese_CI_AS"},
                            {"column [b]", ""},
                            {"column [b]: is_nullable", "1"},
                            {"column [b]: default_name", "DF_b"},
                            {"table rows", "7"}};
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(xml, expected);
    // A default lost shows as a difference of the rows read as they are.
    Snapshot after;
    DecodeRows(after, columns, {{"column [a]", "9", "1", "0", "Japanese_CI_AS", QVariant(), "7"},
                                {"column [b]", "9", "2", "1", QVariant(), QVariant(), QVariant()}});
    const QList<Difference> lost = Compare(plain, after, {});
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.at(0).property, "column [b]: default_name");
    EXPECT_TRUE(lost.at(0).after.isNull());
    Snapshot none;
    EXPECT_THROW(DecodeRows(none, {"k1", "v1"}, {{"a", "b"}}), std::exception);
}

// Which catalog each scope and version reads: the newer views from 2005 on (the columns a
// version lacks left out), the older tables before; the database's use line except for a login.
TEST(RecreateCheck, TheReadFollowsTheScopeAndTheVersion)
{
    struct Case {
        Target target;
        int version;
        QStringList has;
        QStringList hasNot;
        bool azure = false;
    };
    const Target login{Scope::Login, QString(), QString(), QStringLiteral("Tanaka")};
    const Target role{Scope::Principal, QStringLiteral("sales"), QString(), QStringLiteral("Readers")};
    const Target schema{Scope::Schema, QStringLiteral("sales"), QString(), QStringLiteral("Reports")};
    Target table = Orders();
    table.table = true;
    // What an id names that the re-create keeps, read by name beside the id (the ids are renewed).
    const QString defaultName = "default_name = object_name(x.default_object_id)";
    const QString xmlCollection = "xml_collection_name = quotename(schema_name(c.schema_id)) + N'.' + quotename(c.name) "
                                  "from sys.columns x left join sys.xml_schema_collections c on c.xml_collection_id = "
                                  "x.xml_collection_id where";
    const QString filestream = "filestream_filegroup = (select d.name from sys.data_spaces d where d.data_space_id = "
                               "x.filestream_data_space_id)";
    const QString history = "history_table = (select quotename(schema_name(h.schema_id)) + N'.' + quotename(h.name) "
                            "from sys.tables h where h.object_id = x.history_table_id)";
    const QString ledger = "ledger_view = (select quotename(schema_name(v.schema_id)) + N'.' + quotename(v.name) "
                           "from sys.views v where v.object_id = x.ledger_view_id)";
    // EXECUTE AS OWNER (-2) is no principal; CALLER (NULL) reads NULL.
    const QString executeAs = "execute_as = case x.execute_as_principal_id when -2 then N'OWNER' else "
                              "user_name(x.execute_as_principal_id) end";
    // Before 2005 a column's property and permission by the column's name, a parameter's property
    // by the parameter's name (not by their numbers or the column map, which a column added or
    // moved shifts).
    const QString columnProperty2000 = "when 4 then quotename(object_name(x.id)) + N' column ' + "
                                       "quotename(col_name(x.id, x.smallid))";
    const QString parameterProperty2000 = "when 5 then N'parameter ' + (select c.name from syscolumns c where "
                                          "c.id = x.id and c.colid = x.smallid)";
    const QString columnPermission2000 = "N' column ' + quotename(c.name) + N' to ' + quotename(user_name(x.uid))";
    // Before 2005 a table's rows are counted (sysindexes.rows lags behind); nothing else is.
    const QString counted = "select k = N'table rows', v = convert(nvarchar(4000), count_big(*)) from [dbo].[Orders]";
    // From 2005 on the table's rows as a whole, apart from its indexes' partitions, summed over
    // the partitions' rows as they are read.
    const QString summed = ", table_rows = sum(case when x.index_id < 2 then x.rows end) over () from sys.partitions x";
    // A hypothetical index, its columns, partitions and statistics are read by no version.
    const QStringList realIndexes{
        "d.data_space_id = i.data_space_id where i.is_hypothetical = 0 and i.object_id = ",
        "i.index_id = x.index_id where i.is_hypothetical = 0 and x.object_id = ",
        "h.index_id = x.stats_id and h.is_hypothetical = 1) and x.object_id = ",
        "h.index_id = s.stats_id and h.is_hypothetical = 1) and x.object_id = "};
    const QString realIndexes2000 = "'IsAutoStatistics') = 0 and indexproperty(i.id, i.name, 'IsHypothetical') = 0";
    // The tables on either side of a foreign key by schema and name.
    const QString keyTables = "parent_table = (select quotename(schema_name(q.schema_id)) + N'.' + quotename(q.name) "
                              "from sys.objects q where q.object_id = x.parent_object_id), referenced_table = (select "
                              "quotename(schema_name(q.schema_id)) + N'.' + quotename(q.name) from sys.objects q where "
                              "q.object_id = x.referenced_object_id)";
    const Case cases[] = {
        {Orders(), 16, {history, ledger}, {}},
        {Orders(), 15,
         {"use [sales]\nselect /* re-create check */ [key] = N'column ' + quotename(x.name), x.*",
          "\nselect s.k, s.v from (\n", "object_id(N'[dbo].[Orders]')", "sys.indexes",
          "sys.sql_modules", "x.data_compression", "sys.sequences", "last_used_value", "sys.extended_properties",
          "sys.database_permissions", "sys.triggers", "sys.trigger_events", "sys.stats", "sys.identity_columns",
          "sys.default_constraints", "sys.masked_columns", "for xml raw('r'), binary base64", defaultName, xmlCollection,
          filestream, history, executeAs},
         {"sysobjects", "count_big", "N'table rows'", "table_rows"}},
        {Orders(), 15, realIndexes + QStringList{keyTables}, {}},
        // A default's column by name; a CHECK's columns are in its definition (the re-create adds
        // every CHECK to the table as a whole, none beside a column). A constraint's owner by name.
        {Orders(), 15,
         {"\nselect [key] = N'constraint ' + quotename(x.name), x.*, owner_name = user_name(x.principal_id), "
          "column_name = col_name(x.parent_object_id, x.parent_column_id) from sys.default_constraints x "
          "where x.parent_object_id = object_id(N'[dbo].[Orders]')\n",
          "select [key] = N'constraint ' + quotename(x.name), x.*, owner_name = user_name(x.principal_id) "
          "from sys.check_constraints x",
          "select [key] = N'foreign key ' + quotename(x.name), x.*, owner_name = user_name(x.principal_id), parent_table"},
         {}},
        {table, 9, realIndexes + QStringList{summed, keyTables}, {"count_big"}},
        {table, 13, {defaultName, xmlCollection, filestream, history, summed}, {"count_big", "ledger_view ="}},
        {Orders(), 12, {defaultName, xmlCollection, filestream}, {"history_table ="}},
        {Orders(), 10, {"x.data_compression", "x.is_readonly", filestream}, {"sys.sequences", "sys.masked_columns"}},
        {Orders(), 9, {"sys.partitions", defaultName, xmlCollection},
         {"data_compression", "is_readonly", "sys.sequences", "filestream_filegroup", "history_table ="}},
        {Orders(), 8,
         {"use [sales]\nselect /* re-create check */", "sysobjects", "syscolumns", "sysindexes", "sysindexkeys",
          "sysproperties", "sysprotects", "syscomments", "ExecIsQuotedIdentOn", "ExecIsTriggerDisabled",
          "select k = N'column ' + quotename(c.name) + N': default_name', "
          "v = convert(nvarchar(4000), object_name(nullif(c.cdefault, 0))) from syscolumns c",
          columnProperty2000, parameterProperty2000, columnPermission2000},
         {"sys.", "for xml", "i.rows", "count_big", "table: rows"}},
        // A trigger's order is keyed by the statement it fires after, as from 2005 on.
        {Orders(), 8,
         {"select k = N'trigger ' + quotename(f.name) + N' event UPDATE: is_first', "
          "v = convert(nvarchar(4000), objectproperty(f.id, 'ExecIsFirstUpdateTrigger')) from sysobjects f where "
          "(f.id = object_id(N'[dbo].[Orders]') or f.parent_obj = object_id(N'[dbo].[Orders]')) and "
          "objectproperty(f.id, 'ExecIsUpdateTrigger') = 1",
          "select k = N'trigger ' + quotename(f.name) + N' event DELETE', v = convert(nvarchar(4000), N'')",
          "N' event INSERT: is_last', v = convert(nvarchar(4000), objectproperty(f.id, 'ExecIsLastInsertTrigger'))"},
         {": ExecIsFirst", ": ExecIsLast"}},
        {table, 8, {counted, realIndexes2000}, {"i.rows", "sum(x.rows)"}},
        {Orders(), 8,
         {realIndexes2000, "select k = N'column ' + quotename(c.name) + N': is_not_for_replication', "
                           "v = convert(nvarchar(4000), columnproperty(c.id, c.name, 'IsIdNotForRepl')) from syscolumns c"},
         {"is_hypothetical", "N'table rows'"}},
        {login, 15, {"select /* re-create check */", "sys.server_principals", "sys.sql_logins", "IsMustChange",
                     "sys.server_role_members", "sys.server_permissions", "sys.server_principal_credentials",
                     "owner_name = suser_name(x.owning_principal_id)",
                     // What other logins hold on the login, keyed by the holder.
                     "N' on login to ' + quotename(suser_name(x.grantee_principal_id)), grantor = "
                     "suser_name(x.grantor_principal_id) from sys.server_permissions x where x.class = 101 and x.major_id = "
                     "(select q.principal_id from sys.server_principals q where q.name = N'Tanaka')"},
         {"use "}},
        // A server role's owner exists from 2012 on.
        {login, 10, {"sys.server_principals"}, {"owning_principal_id"}},
        {login, 8, {"master.dbo.syslogins"}, {"use ", "sys."}},
        // Azure SQL Database has no credentials, server permissions or LOGINPROPERTY.
        {login, 12, {"sys.server_principals", "sys.sql_logins", "sys.server_role_members"},
         {"use ", "sys.credentials", "sys.server_principal_credentials", "sys.server_permissions", "loginproperty"}, true},
        {Orders(), 12, {"sys.indexes", "sys.sql_modules", "sys.sequences", "sys.database_permissions"}, {"sys.server_"}, true},
        {role, 12, {"use [sales]", "sys.database_role_members"}, {"sys.server_"}, true},
        {schema, 12, {"schema_id(N'Reports')"}, {"sys.server_"}, true},
        {role, 15, {"use [sales]", "database_principal_id(N'Readers')", "sys.database_role_members", "owns schema"}, {}},
        {role, 8, {"sysusers", "sysmembers"}, {"sys."}},
        {schema, 15, {"schema_id(N'Reports')", "x.class = 3"}, {}},
    };
    for (const Case& c : cases) {
        const QString sql = SnapshotSql(c.target, c.version, c.azure);
        SCOPED_TRACE(sql.toStdString());
        for (const QString& part : c.has)
            EXPECT_TRUE(sql.contains(part)) << part.toStdString();
        for (const QString& part : c.hasNot)
            EXPECT_FALSE(sql.contains(part)) << part.toStdString();
    }
    // Nothing to read: no scope, or a schema of its own before 2005.
    EXPECT_TRUE(SnapshotSql(Target{}, 15).isEmpty());
    EXPECT_TRUE(SnapshotSql(schema, 8).isEmpty());
    // A name with a quote or a bracket stays one literal.
    const QString odd = SnapshotSql({Scope::Object, "d]b", "s", "O'k]"}, 15);
    EXPECT_TRUE(odd.startsWith("use [d]]b]\n"));
    EXPECT_TRUE(odd.contains("object_id(N'[s].[O''k]]]')"));
}

// Every row of the newer catalog is one member with its columns; ids and dates that every
// CREATE renews are left out; the older catalog's rows are properties as they are.
TEST(RecreateCheck, RowsBecomePropertiesKeyedByNames)
{
    const Snapshot s = DecodeSnapshot(
        {{"", "<r key=\"index [IX_a]\" object_id=\"5\" name=\"IX_a\" index_id=\"2\" fill_factor=\"80\" "
              "data_space_id=\"1\" filegroup=\"PRIMARY\"/><r key=\"index (heap)\" type=\"0\"/>"},
         {"", "<r key=\"module [tr]\" definition=\"create trigger tr&#x0D;&#x0A;on t\" uses_quoted_identifier=\"0\" "
              "create_date=\"2024-01-01T00:00:00\"/>"},
         {"column [a]: collation_name", "Japanese_CI_AS"}});
    const Snapshot expected{{"index [IX_a]", ""},
                            {"index [IX_a]: fill_factor", "80"},
                            {"index [IX_a]: filegroup", "PRIMARY"},
                            {"index (heap)", ""},
                            {"index (heap): type", "0"},
                            {"module [tr]", ""},
                            {"module [tr]: definition", "create trigger tr\r\non t"},
                            {"module [tr]: uses_quoted_identifier", "0"},
                            {"column [a]: collation_name", "Japanese_CI_AS"}};
    EXPECT_EQ(s, expected);
    EXPECT_THROW(DecodeSnapshot({{"", "<r key=\"x\""}}), std::exception);

    // A server role's owner is compared by name (its id is renewed); a login has none (the
    // column is left out of the row where it is NULL) and compares equal.
    const Snapshot role = DecodeSnapshot({{"", "<r key=\"login\" type=\"R\" owning_principal_id=\"259\" owner_name=\"Tanaka\"/>"}});
    EXPECT_EQ(role, (Snapshot{{"login", ""}, {"login: type", "R"}, {"login: owner_name", "Tanaka"}}));
    const Snapshot other = DecodeSnapshot({{"", "<r key=\"login\" type=\"R\" owning_principal_id=\"1\" owner_name=\"sa\"/>"}});
    ASSERT_EQ(Compare(role, other, {}).size(), 1);
    EXPECT_EQ(Compare(role, other, {}).at(0).property, "login: owner_name");
    const Snapshot login = DecodeSnapshot({{"", "<r key=\"login\" type=\"S\"/>"}});
    EXPECT_TRUE(Compare(login, login, {}).isEmpty());
}

// An id every CREATE renews is no difference; the rule, default, XML schema collection, file
// group or history table it names is compared by name. Before 2005 the rows of k and v are the
// properties as they are (a table's row count among them).
TEST(RecreateCheck, WhatAnIdNamesIsComparedByItsName)
{
    struct Case {
        const char* what;
        QList<QPair<QString, QString>> before, after;
        QStringList named;
        QStringList leaveOut = {};
    } cases[] = {
        {"the same XML schema collection under a new id",
         {{"", "<r key=\"column [Notes]\" xml_collection_id=\"65536\" xml_collection_name=\"[dbo].[NoteSchemas]\"/>"}},
         {{"", "<r key=\"column [Notes]\" xml_collection_id=\"65540\" xml_collection_name=\"[dbo].[NoteSchemas]\"/>"}},
         {}},
        {"another XML schema collection",
         {{"", "<r key=\"column [Notes]\" xml_collection_id=\"65536\" xml_collection_name=\"[dbo].[NoteSchemas]\"/>"}},
         {{"", "<r key=\"column [Notes]\" xml_collection_id=\"65537\" xml_collection_name=\"[sales].[NoteSchemas]\"/>"}},
         {"column [Notes]: xml_collection_name"}},
        {"the typed xml column become untyped",
         {{"", "<r key=\"column [Notes]\" xml_collection_id=\"65536\" xml_collection_name=\"[dbo].[NoteSchemas]\"/>"}},
         {{"", "<r key=\"column [Notes]\" xml_collection_id=\"0\"/>"}},
         {"column [Notes]: xml_collection_name"}},
        {"a default constraint under its name, a new id",
         {{"", "<r key=\"column [Status]\" default_object_id=\"5\" default_name=\"DF_Orders_Status\"/>"}},
         {{"", "<r key=\"column [Status]\" default_object_id=\"9\" default_name=\"DF_Orders_Status\"/>"}},
         {}},
        {"a default bound with sp_bindefault lost",
         {{"", "<r key=\"column [Status]\" default_object_id=\"5\" default_name=\"DefaultStatus\"/>"}},
         {{"", "<r key=\"column [Status]\" default_object_id=\"0\"/>"}},
         {"column [Status]: default_name"}},
        {"another bound default",
         {{"", "<r key=\"column [Status]\" default_object_id=\"5\" default_name=\"DefaultStatus\"/>"}},
         {{"", "<r key=\"column [Status]\" default_object_id=\"6\" default_name=\"DefaultOpen\"/>"}},
         {"column [Status]: default_name"}},
        {"what the user's change covers",
         {{"", "<r key=\"column [Status]\" default_object_id=\"5\" default_name=\"DefaultStatus\"/>"}},
         {{"", "<r key=\"column [Status]\" default_object_id=\"0\"/>"}},
         {},
         {"column [Status]: default_name"}},
        {"the FILESTREAM data on another file group",
         {{"", "<r key=\"table\" filestream_data_space_id=\"2\" filestream_filegroup=\"FS_Docs\"/>"}},
         {{"", "<r key=\"table\" filestream_data_space_id=\"3\" filestream_filegroup=\"FS_Default\"/>"}},
         {"table: filestream_filegroup"}},
        {"the same history table",
         {{"", "<r key=\"table\" history_table_id=\"101\" history_table=\"[history].[Orders]\"/>"}},
         {{"", "<r key=\"table\" history_table_id=\"101\" history_table=\"[history].[Orders]\"/>"}},
         {}},
        {"a history table of the server's instead of the one it had",
         {{"", "<r key=\"table\" history_table_id=\"101\" history_table=\"[history].[Orders]\"/>"}},
         {{"", "<r key=\"table\" history_table_id=\"205\" history_table=\"[dbo].[MSSQL_TemporalHistoryFor_1]\"/>"}},
         {"table: history_table"}},
        {"the ledger view of the re-created ledger table, under the same name",
         {{"", "<r key=\"table\" ledger_view_id=\"301\" ledger_view=\"[dbo].[Orders_Ledger]\"/>"}},
         {{"", "<r key=\"table\" ledger_view_id=\"412\" ledger_view=\"[dbo].[Orders_Ledger]\"/>"}},
         {}},
        {"a ledger view under the server's name instead of the one it had",
         {{"", "<r key=\"table\" ledger_view_id=\"301\" ledger_view=\"[audit].[OrdersHistory]\"/>"}},
         {{"", "<r key=\"table\" ledger_view_id=\"412\" ledger_view=\"[dbo].[Orders_Ledger_1]\"/>"}},
         {"table: ledger_view"}},
        {"the rows counted alike", {{"table rows", "1000"}}, {{"table rows", "1000"}}, {}},
        {"a row lost", {{"table rows", "1000"}}, {{"table rows", "999"}}, {"table rows"}},
        {"rows the re-create does not keep", {{"table rows", "1000"}}, {{"table rows", "0"}}, {}, {"table rows"}},
        // A changed key leaves out its index with its partitions; the table's rows stay compared,
        // as they do where the ソース page leaves out the table's own properties.
        {"a row dropped by a narrower key",
         {{"", "<r key=\"index [PK_Orders] partition 1\" rows=\"1000\"/>"}, {"table rows", "1000"}},
         {{"", "<r key=\"index [PK_Orders] partition 1\" rows=\"990\"/>"}, {"table rows", "990"}},
         {"table rows"},
         {"index [PK_Orders]", "index [PK_Orders]: *", "index [PK_Orders] *", "index [PK_Orders] *: *", "table: *"}},
        {"before 2005: a bound default lost", {{"column [Status]: default_name", "DefaultStatus"}}, {}, {"column [Status]: default_name"}},
    };
    for (const Case& c : cases) {
        QStringList named;
        for (const Difference& d : Compare(DecodeSnapshot(c.before), DecodeSnapshot(c.after), c.leaveOut))
            named << d.property;
        EXPECT_EQ(named, c.named) << c.what;
    }
}

// What differs is named, what the change covers is left out, and a member the re-create adds
// is no loss.
TEST(RecreateCheck, TheComparisonNamesWhatWouldBeLost)
{
    const Snapshot before{{"index [IX_a]", ""},
                          {"index [IX_a]: fill_factor", "80"},
                          {"index [IX_a]: optimize_for_sequential_key", "1"},
                          {"module [p]: definition", "create proc p as select 1"},
                          {"module [p]: uses_quoted_identifier", "0"},
                          {"permission GRANT EXECUTE on [p] to [u]", ""},
                          {"permission GRANT EXECUTE on [p] to [u]: grantor", "dbo"}};
    Snapshot after = before;
    after["index [IX_a]: fill_factor"] = "90";
    after["module [p]: definition"] = "create proc p as select 2";
    after["module [p]: uses_quoted_identifier"] = "1";
    after.remove("permission GRANT EXECUTE on [p] to [u]");
    after.remove("permission GRANT EXECUTE on [p] to [u]: grantor");
    after.remove("index [IX_a]: optimize_for_sequential_key");
    after["index [IX_b]"] = "";
    after["index [IX_b]: fill_factor"] = "0";
    after["index [IX_a]: compression_delay"] = "5";

    const QList<Difference> d = Compare(before, after, {"module *: definition", "INDEX [ix_a]: fill_*"});
    QStringList names;
    for (const Difference& x : d)
        names << x.property;
    ASSERT_EQ(names, QStringList({"index [IX_a]: compression_delay", "index [IX_a]: optimize_for_sequential_key",
                                  "module [p]: uses_quoted_identifier", "permission GRANT EXECUTE on [p] to [u]",
                                  "permission GRANT EXECUTE on [p] to [u]: grantor"}));
    EXPECT_TRUE(d.at(0).before.isNull());
    EXPECT_EQ(d.at(1).before, "1");
    EXPECT_TRUE(d.at(1).after.isNull());
    EXPECT_EQ(d.at(3).before, "");
    EXPECT_TRUE(Compare(before, before, {}).isEmpty());

    // A pattern without ": " names members: their row, and all of one the change takes away; a
    // member that stays keeps its properties compared.
    const Snapshot events{{"trigger [t] event UPDATE", ""},
                          {"trigger [t] event UPDATE: is_first", "1"},
                          {"trigger [t] event DELETE", ""},
                          {"trigger [t] event DELETE: is_last", "1"}};
    const Snapshot eventsAfter{{"trigger [t] event UPDATE", ""}, {"trigger [t] event UPDATE: is_first", "0"}};
    const QList<Difference> e = Compare(events, eventsAfter, {"trigger * event *"});
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e.at(0).property, "trigger [t] event UPDATE: is_first");
    EXPECT_EQ(Compare(events, eventsAfter, {}).size(), 3);

    const QString box = LossText(d, 2);
    EXPECT_TRUE(box.startsWith(QString::fromUtf8("再作成の結果が元のオブジェクトと一致しません。")));
    EXPECT_TRUE(box.contains(QString::fromUtf8("・index [IX_a]: compression_delay：（なし） → 5")));
    EXPECT_TRUE(box.contains(QString::fromUtf8("・index [IX_a]: optimize_for_sequential_key：1 → （なし）")));
    EXPECT_TRUE(box.endsWith(QString::fromUtf8("ほか 3 件")));
}

// Before 2005 a permission's column map (sysprotects.columns) numbers the columns: with its first
// bit clear it lists single columns, with it set it covers every column but those listed. Both
// are read by the columns' names, so that no key holds the map: a column added in front of one
// left out moves its bit and changes no key. A permission without a map is keyed by the object.
TEST(RecreateCheck, APermissionOnColumnsIsKeyedByTheirNamesBefore2005)
{
    const QString sql = SnapshotSql(Orders(), 8);
    const QString head = "select k = N'permission ' + convert(nvarchar(10), x.protecttype) + N' ' + "
                         "convert(nvarchar(10), x.action) + N'";
    const QString family = "(select f.id from sysobjects f where (f.id = object_id(N'[dbo].[Orders]') or "
                           "f.parent_obj = object_id(N'[dbo].[Orders]')))";
    const QString bit = " and convert(tinyint, substring(x.columns, c.colid / 8 + 1, 1)) & power(2, c.colid % 8) <> 0";
    const QStringList rows{
        head + " on ' + quotename(object_name(x.id)) + N' to ' + quotename(user_name(x.uid)), "
               "v = convert(nvarchar(4000), user_name(x.grantor)) from sysprotects x where x.id in " +
            family + " and x.columns is null",
        head + " all columns on ' + quotename(object_name(x.id)) + N' to ' + quotename(user_name(x.uid)), "
               "v = convert(nvarchar(4000), user_name(x.grantor)) from sysprotects x where x.id in " +
            family + " and convert(tinyint, substring(x.columns, 1, 1)) & 1 = 1",
        head + " all columns but on ' + quotename(object_name(x.id)) + N' column ' + quotename(c.name) + N' to ' + "
               "quotename(user_name(x.uid)), v = convert(nvarchar(4000), N'') from sysprotects x join syscolumns c on "
               "c.id = x.id where x.id in " +
            family + " and convert(tinyint, substring(x.columns, 1, 1)) & 1 = 1" + bit,
        head + " on ' + quotename(object_name(x.id)) + N' column ' + quotename(c.name) + N' to ' + "
               "quotename(user_name(x.uid)), v = convert(nvarchar(4000), user_name(x.grantor)) from sysprotects x join "
               "syscolumns c on c.id = x.id where x.id in " +
            family + " and convert(tinyint, substring(x.columns, 1, 1)) & 1 = 0" + bit,
    };
    for (const QString& row : rows)
        EXPECT_TRUE(sql.contains(row)) << row.toStdString() << "\n" << sql.toStdString();
    EXPECT_EQ(sql.count("from sysprotects x"), 4);
    EXPECT_FALSE(sql.contains("x.columns)")) << "no key holds the column map";

    // SELECT granted to Tanaka on every column of Customers but Name, UPDATE on CustomerCode alone.
    const QString all = "permission 205 193 all columns on [Customers] to [Tanaka]";
    const QString butName = "permission 205 193 all columns but on [Customers] column [Name] to [Tanaka]";
    const QString code = "permission 205 197 on [Customers] column [CustomerCode] to [Tanaka]";
    const Snapshot before{{"column [CustomerCode]", ""}, {"column [Name]", ""}, {all, "dbo"}, {butName, ""}, {code, "dbo"}};
    const auto without = [&before](const QStringList& keys, const Snapshot& added = {}) {
        Snapshot s = before;
        for (const QString& k : keys)
            s.remove(k);
        for (auto i = added.cbegin(); i != added.cend(); ++i)
            s.insert(i.key(), i.value());
        return s;
    };
    struct Case {
        const char* what;
        Snapshot after;
        QStringList leaveOut;
        QStringList named;
    };
    const Case cases[] = {
        {"a column added in front of Name", without({}, {{"column [Kana]", ""}}), {"column [Kana]", "column [Kana]: *"}, {}},
        {"Name no longer left out", without({butName}), {}, {butName}},
        {"the permission on all columns lost", without({all, butName}), {}, {butName, all}},
        {"SELECT on all columns but Name written as one on single columns", without({all, butName}, {{
             "permission 205 193 on [Customers] column [CustomerCode] to [Tanaka]", "dbo"}}),
         {}, {butName, all}},
        // What hangs on a column the grid takes away or renames goes with it or comes back under
        // the new name, as the grid's leave-outs name it.
        {"Name taken away", without({"column [Name]", butName}), {"column [Name]", "column [Name]: *", "* column [Name]"}, {}},
        {"Name renamed", without({"column [Name]", butName}, {{"column [FullName]", ""}, {
             "permission 205 193 all columns but on [Customers] column [FullName] to [Tanaka]", ""}}),
         {"permission * on [Customers] column [Name] to *", "column [Name]", "column [Name]: *"}, {}},
    };
    for (const Case& c : cases) {
        QStringList named;
        for (const Difference& d : Compare(before, c.after, c.leaveOut))
            named << d.property;
        EXPECT_EQ(named, c.named) << c.what;
    }
}

// A re-create from the source text of the view [vOrders]: what its text states is left out, with
// what hangs on a column or parameter the text takes away (its extended properties, its column
// permissions, which the restore skips); a column that stays keeps them compared, and so does
// every other module and trigger of the view (its INSTEAD OF trigger, created from its own script).
TEST(RecreateCheck, ASourceTextLeavesOutWhatItStatesOfItsOwnObjectOnly)
{
    struct Case {
        const char* what;
        Snapshot before, after;
        QStringList named;
    };
    const Snapshot view{{"column [Total]", ""},
                        {"column [Total]: type_name", "money"},
                        {"column [a]]b]", ""},
                        {"module [vOrders]", ""},
                        {"module [vOrders]: definition", "create view vOrders as select Total, [a]b] from Orders"},
                        {"module [vOrders]: uses_database_collation", "1"},
                        {"module [vOrders]: uses_quoted_identifier", "1"},
                        {"module [trOrders]", ""},
                        {"module [trOrders]: definition", "create trigger trOrders on vOrders instead of insert as ..."},
                        {"module [trOrders]: execute_as", "OWNER"},
                        {"trigger [trOrders]", ""},
                        {"trigger [trOrders]: is_instead_of_trigger", "1"},
                        {"trigger [trOrders] event INSERT", ""},
                        {"trigger [trOrders] event INSERT: is_first", "0"}};
    const auto with = [&view](const QMap<QString, QString>& set, const QStringList& removed = {}) {
        Snapshot s = view;
        for (auto i = set.cbegin(); i != set.cend(); ++i)
            s[i.key()] = i.value();
        for (const QString& k : removed)
            s.remove(k);
        return s;
    };
    const QMap<QString, QString> description{{"extended property [vOrders] column [Total] [MS_Description]", ""},
                                             {"extended property [vOrders] column [Total] [MS_Description]: base_type", "nvarchar"}};
    const QMap<QString, QString> grant{{"permission GRANT SELECT on [vOrders] column [Total] to [Tanaka]", ""},
                                       {"permission GRANT SELECT on [vOrders] column [Total] to [Tanaka]: grantor", "dbo"}};
    const QStringList totalGone{"column [Total]", "column [Total]: type_name"};
    const Case cases[] = {
        {"a column taken away with its description", with(description), with({}, totalGone), {}},
        {"a column taken away with its permission", with(grant), with({}, totalGone), {}},
        {"before 2005: a column taken away with its description and permission",
         with({{"extended property [vOrders] column [Total] [MS_Description]", "nvarchar:Sum"},
               {"permission 205 193 on [vOrders] column [Total] to [Tanaka]", "dbo"}}),
         with({}, totalGone), {}},
        {"a column that stays loses its description", with(description), view,
         {"extended property [vOrders] column [Total] [MS_Description]",
          "extended property [vOrders] column [Total] [MS_Description]: base_type"}},
        {"a column that stays loses its permission", with(grant), view,
         {"permission GRANT SELECT on [vOrders] column [Total] to [Tanaka]",
          "permission GRANT SELECT on [vOrders] column [Total] to [Tanaka]: grantor"}},
        {"a bracket in the name of the column taken away",
         with({{"extended property [vOrders] column [a]]b] [MS_Description]", ""}}), with({}, {"column [a]]b]"}), {}},
        {"a parameter taken away with its description",
         {{"parameter @from", ""}, {"parameter @from: type_name", "date"},
          {"extended property parameter @from [MS_Description]", ""},
          {"extended property parameter @from [MS_Description]: base_type", "nvarchar"}},
         {}, {}},
        {"a parameter that stays loses its description",
         {{"parameter @from", ""}, {"extended property parameter @from [MS_Description]", ""}}, {{"parameter @from", ""}},
         {"extended property parameter @from [MS_Description]"}},
        {"the view's text and the collation it is read under", view,
         with({{"module [vOrders]: definition", "create view vOrders as select 1 as Total"},
               {"module [vOrders]: uses_database_collation", "0"}}),
         {}},
        {"the view's QUOTED_IDENTIFIER", view, with({{"module [vOrders]: uses_quoted_identifier", "0"}}),
         {"module [vOrders]: uses_quoted_identifier"}},
        {"its trigger created again from another text", view,
         with({{"module [trOrders]: definition", "create trigger trOrders on vOrders after insert as ..."},
               {"module [trOrders]: execute_as", "dbo"},
               {"trigger [trOrders]: is_instead_of_trigger", "0"}}),
         {"module [trOrders]: definition", "module [trOrders]: execute_as", "trigger [trOrders]: is_instead_of_trigger"}},
        {"its trigger's event lost", view,
         with({}, {"trigger [trOrders] event INSERT", "trigger [trOrders] event INSERT: is_first"}),
         {"trigger [trOrders] event INSERT", "trigger [trOrders] event INSERT: is_first"}},
    };
    for (const Case& c : cases) {
        QStringList named;
        for (const Difference& d : Compare(c.before, c.after, SourceTextLeaveOut("vOrders")))
            named << d.property;
        EXPECT_EQ(named, c.named) << c.what;
    }
    // A trigger's own text states its events and kind.
    const Snapshot trigger{{"trigger [trOrders] event INSERT", ""}, {"trigger [trOrders]: is_instead_of_trigger", "1"}};
    EXPECT_TRUE(Compare(trigger, {{"trigger [trOrders] event UPDATE", ""}, {"trigger [trOrders]: is_instead_of_trigger", "0"}},
                        SourceTextLeaveOut("trOrders"))
                    .isEmpty());
}

// A property the re-create is known to leave at another value (an identity reseeded in a table
// that got no rows back reads the next value, 13, where the original read the last one handed
// out, 12) is compared with that value: it passes, any other value is named with the value it
// should have read, the value before included. The expectation holds only for the value it names
// before; a leave-out still wins; before 2005 the property has its own name.
TEST(RecreateCheck, AnExpectedValueIsComparedInsteadOfTheValueBefore)
{
    const QList<Expected> expected{{"column * identity: last_value", "12", "13"}, {"identity: last_value", "12", "13"}};
    struct Case {
        const char* what;
        QString property;
        QString before;
        QString after; // null: not there after
        QStringList leaveOut;
        QString named; // the box's line, "" for no difference
    };
    const QString column = "column [id] identity: last_value";
    const Case cases[] = {
        {"the next value", column, "12", "13", {}, ""},
        {"the old value: the next row would take it again", column, "12", "12", {}, "・" + column + "：12 → 12（想定 13）"},
        {"one value skipped", column, "12", "14", {}, "・" + column + "：12 → 14（想定 13）"},
        {"never handed out", column, "12", QString(), {}, "・" + column + "：12 → （なし）（想定 13）"},
        {"another value before: compared as it was", column, "11", "11", {}, ""},
        {"another value before, another after", column, "11", "13", {}, "・" + column + "：11 → 13"},
        {"left out by the user's change", column, "12", "1000", {"column [id] identity: *"}, ""},
        {"before 2005", "identity: last_value", "12", "13", {}, ""},
        {"before 2005, the old value", "identity: last_value", "12", "12", {}, "・identity: last_value：12 → 12（想定 13）"},
        {"another property keeps its value", "column [id] identity: seed_value", "12", "13", {},
         "・column [id] identity: seed_value：12 → 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString member = c.property.left(c.property.lastIndexOf(": "));
        const Snapshot before{{member, ""}, {c.property, c.before}};
        Snapshot after{{member, ""}};
        if (!c.after.isNull())
            after.insert(c.property, c.after);
        const QList<Difference> d = Compare(before, after, c.leaveOut, expected);
        if (c.named.isEmpty()) {
            EXPECT_TRUE(d.isEmpty()) << LossText(d).toStdString();
            continue;
        }
        ASSERT_EQ(d.size(), 1) << LossText(d).toStdString();
        EXPECT_EQ(LossText(d).split('\n').value(1), c.named);
    }
}

// A move of the table's storage: the snapshot before and after of a table whose clustered key
// PK_T holds the rows, with IX_a on the default file group (written without ON, it goes with the
// rows), IX_b on a group of its own (written ON it) and UQ_c, a nonclustered key on the default
// group. What goes with the rows is the move itself; what lands elsewhere than it was written to
// is named.
TEST(RecreateCheck, AStorageMoveLeavesOutOnlyWhatGoesWithTheRows)
{
    const QList<MovedIndex> indexes{{"PK_T", {"id"}, true}, {"IX_a", {"code"}, true}, {"IX_b", {"qty"}, false},
                                    {"UQ_c", {"code"}, true}};
    const Snapshot before{{"table", ""},
                          {"table: lob_filegroup", "PRIMARY"},
                          {"index [PK_T]", ""},
                          {"index [PK_T]: filegroup", "PRIMARY"},
                          {"index [IX_a]", ""},
                          {"index [IX_a]: filegroup", "PRIMARY"},
                          {"index [IX_a]: fill_factor", "80"},
                          {"index [IX_b]", ""},
                          {"index [IX_b]: filegroup", "DATA3"},
                          {"index [UQ_c]", ""},
                          {"index [UQ_c]: filegroup", "PRIMARY"}};
    struct Case {
        const char* what;
        QMap<QString, QString> changed; // property → value after ("" removes it)
        bool partitioned;
        QStringList named;
    } cases[] = {
        {"the rows, the large values and the index on the default group go to the new group",
         {{"table: lob_filegroup", "DATA2"}, {"index [PK_T]: filegroup", "DATA2"}, {"index [IX_a]: filegroup", "DATA2"},
          {"index [UQ_c]: filegroup", "DATA2"}},
         false,
         {}},
        {"an index on a group of its own stays there", {{"index [PK_T]: filegroup", "DATA2"}}, false, {}},
        {"an index on a group of its own that lands with the rows is a loss",
         {{"index [PK_T]: filegroup", "DATA2"}, {"index [IX_b]: filegroup", "DATA2"}},
         false,
         {"index [IX_b]: filegroup"}},
        {"an index on a group of its own that lands on the default group is a loss",
         {{"index [IX_b]: filegroup", "PRIMARY"}},
         false,
         {"index [IX_b]: filegroup"}},
        {"what goes with the rows keeps its other options compared",
         {{"index [IX_a]: filegroup", "DATA2"}, {"index [IX_a]: fill_factor", "0"}},
         false,
         {"index [IX_a]: fill_factor"}},
        {"an index that goes with the rows but is gone is a loss",
         {{"index [IX_a]", ""}, {"index [IX_a]: filegroup", ""}, {"index [IX_a]: fill_factor", ""}},
         false,
         {"index [IX_a]", "index [IX_a]: fill_factor"}},
        {"partitioned: what goes with the rows takes its partitions and the partitioning column",
         {{"index [PK_T]: filegroup", "PS_T"}, {"index [IX_a]: filegroup", "PS_T"},
          {"index [IX_a] partition 2", "\x01"}, {"index [IX_a] column [d]: partition_ordinal", "1"}},
         true,
         {}},
        {"partitioned: an index on a group of its own keeps its partitions compared",
         {{"index [IX_b]: filegroup", "PS_T"}},
         true,
         {"index [IX_b]: filegroup"}},
    };
    for (const Case& c : cases) {
        Snapshot after = before;
        for (auto it = c.changed.cbegin(); it != c.changed.cend(); ++it) {
            if (it.value().isEmpty())
                after.remove(it.key());
            else
                after[it.key()] = it.value() == "\x01" ? QString("") : it.value();
        }
        QStringList named;
        for (const Difference& d : Compare(before, after, StorageMoveLeaveOut("PK_T", indexes, c.partitioned, {"d"})))
            named << d.property;
        EXPECT_EQ(named, c.named) << c.what;
    }
    // Nothing left out names an index that keeps a place of its own.
    for (const QString& p : StorageMoveLeaveOut("PK_T", indexes, true, {"d"}))
        EXPECT_FALSE(p.contains("IX_b")) << p.toStdString();
    // A heap (no clustered key) and a clustered key the read did not list still go with the rows.
    EXPECT_TRUE(StorageMoveLeaveOut("", {}, false, {}).contains("index (heap): filegroup"));
    EXPECT_TRUE(StorageMoveLeaveOut("CIX", {}, false, {}).contains("index [CIX]: filegroup"));
}

// A changed column that stays on the table: what its grid row states, and what follows a new
// type, is the user's change; what no row states (ROWGUIDCOL, SPARSE, FILESTREAM, encryption,
// GENERATED ALWAYS, HIDDEN, a rule, a key's descending order, its comment and permissions) is a
// loss the check names. Its IDENTITY goes with it unless it keeps it.
TEST(RecreateCheck, AChangedColumnLeavesOutOnlyWhatItsRowStates)
{
    const Snapshot before{{"column [c]", ""},
                          {"column [c]: type_name", "int"},
                          {"column [c]: system_type_id", "56"},
                          {"column [c]: user_type_id", "56"},
                          {"column [c]: max_length", "4"},
                          {"column [c]: length", "4"},
                          {"column [c]: precision", "10"},
                          {"column [c]: scale", "0"},
                          {"column [c]: is_nullable", "0"},
                          {"column [c]: collation_name", "Japanese_CI_AS"},
                          {"column [c]: default_name", "DF_T_c"},
                          {"column [c]: is_masked", "1"},
                          {"column [c]: masking_function", "default()"},
                          {"column [c]: is_computed", "0"},
                          {"column [c]: column_order", "2"},
                          {"column [c]: is_ansi_padded", "0"},
                          {"column [c]: xml_collection_name", "[dbo].[X]"},
                          {"column [c]: is_xml_document", "1"},
                          {"column [c]: vector_dimensions", "3"},
                          {"column [c]: is_identity", "1"},
                          {"column [c]: is_not_for_replication", "1"},
                          {"column [c] identity", ""},
                          {"column [c] identity: seed_value", "1"},
                          {"column [c]: is_rowguidcol", "1"},
                          {"column [c]: is_sparse", "1"},
                          {"column [c]: is_filestream", "1"},
                          {"column [c]: is_column_set", "1"},
                          {"column [c]: encryption_type", "1"},
                          {"column [c]: generated_always_type", "1"},
                          {"column [c]: is_hidden", "1"},
                          {"column [c]: rule_name", "R_c"},
                          {"index [PK_T] column [c]", ""},
                          {"index [PK_T] column [c]: is_descending_key", "1"},
                          {"statistics [S_c] column [c]: stats_column_id", "1"},
                          {"extended property [T] column [c] [Unit]: value_bytes", "0x41"},
                          {"permission GRANT UPDATE on [T] column [c] to [u]: grantor", "dbo"}};
    const QStringList stated{"type_name", "system_type_id", "user_type_id", "max_length", "length", "precision", "scale",
                             "is_nullable", "collation_name", "default_name", "is_masked", "masking_function",
                             "is_computed", "column_order"};
    const QStringList withTheType{"is_ansi_padded", "xml_collection_name", "is_xml_document", "vector_dimensions"};
    const QStringList identity{"is_identity", "is_not_for_replication"};
    QStringList unstated;
    for (const QString& k : before.keys())
        if (k.startsWith("column [c]: ") && !stated.contains(k.mid(12)) && !withTheType.contains(k.mid(12)) &&
            !identity.contains(k.mid(12)))
            unstated << k;
    const QStringList hangingOn{"extended property [T] column [c] [Unit]: value_bytes", "index [PK_T] column [c]: is_descending_key",
                                "permission GRANT UPDATE on [T] column [c] to [u]: grantor",
                                "statistics [S_c] column [c]: stats_column_id"};
    struct Case {
        const char* what;
        bool typeChanged, identityGoes;
        QStringList named; // of the properties all changed, those the check names
    } cases[] = {
        {"another default: what follows the type and the identity kept are compared", false, false,
         QStringList(withTheType) << "column [c] identity: seed_value" << identity << unstated << hangingOn},
        {"another type: what follows it goes with it", true, false,
         QStringList{"column [c] identity: seed_value"} << identity << unstated << hangingOn},
        {"the identity taken away with a new type", true, true, QStringList(unstated) << hangingOn},
    };
    for (const Case& c : cases) {
        Snapshot after = before;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.key().contains(": "))
                it.value() += "x"; // every property reads otherwise
        QStringList named;
        for (const Difference& d : Compare(before, after, ChangedColumnLeaveOut("c", c.typeChanged, c.identityGoes)))
            named << d.property;
        QStringList want = c.named;
        for (QString& w : want)
            if (!w.contains(' '))
                w = "column [c]: " + w;
        want.sort();
        EXPECT_EQ(named, want) << c.what;
    }
    // The computed expression and PERSISTED are the row's own, read under the column's name.
    const QStringList out = ChangedColumnLeaveOut("a]b", false, false);
    for (const char* p : {"column [a]]b]: definition", "column [a]]b]: is_persisted", "column [a]]b]: type_name"})
        EXPECT_TRUE(out.contains(p)) << p;
}

// A multi-statement function's returned table: its PRIMARY KEY, UNIQUE, CHECK and DEFAULT get
// names the server makes up at every CREATE (PK__fnOpen__<hex>), so the ones that are gone and
// their index, partitions and statistics are no loss; the function's own rows stay compared.
TEST(RecreateCheck, AFunctionsReturnedTableMembersUnderMadeUpNamesAreNoLoss)
{
    const QString pk = "[PK__fnOpen__3213E83F1A14E395]", df = "[DF__fnOpen__Qty__2B3F6F97]";
    const Snapshot before{{"object [fnOpen]", ""},
                          {"object [fnOpen]: owner_name", "dbo"},
                          {"object [fnOpen]: type", "TF"},
                          {"object " + pk, ""},
                          {"object " + pk + ": type", "PK"},
                          {"object " + df, ""},
                          {"object " + df + ": type", "D"},
                          {"constraint " + pk, ""},
                          {"constraint " + pk + ": is_system_named", "1"},
                          {"constraint " + df, ""},
                          {"constraint " + df + ": definition", "((0))"},
                          {"index " + pk, ""},
                          {"index " + pk + ": type", "1"},
                          {"index " + pk + " column [Id]", ""},
                          {"index " + pk + " column [Id]: key_ordinal", "1"},
                          {"index " + pk + " partition 1", ""},
                          {"index " + pk + " partition 1: rows", "0"},
                          {"statistics " + pk, ""},
                          {"statistics " + pk + ": auto_created", "0"},
                          {"statistics " + pk + " column [Id]", ""},
                          {"statistics " + pk + " column [Id]: stats_column_id", "1"},
                          {"module [fnOpen]", ""},
                          {"module [fnOpen]: uses_ansi_nulls", "1"},
                          {"permission GRANT SELECT on [fnOpen] to [u]", ""},
                          {"permission GRANT SELECT on [fnOpen] to [u]: grantor", "dbo"}};
    // The same members again under the names the next CREATE makes up.
    Snapshot renamed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        renamed.insert(QString(it.key()).replace("3213E83F1A14E395", "3213E83F7D2A5C11").replace("2B3F6F97", "5E4A1B02"),
                       it.value());
    struct Case {
        const char* what;
        QMap<QString, QString> changed; // property → value after ("\x02": every property holding that name goes)
        QStringList named;
    } cases[] = {
        {"the key and the default under new names", {}, {}},
        {"the key and the default dropped from the text, the table a heap",
         {{"__fnOpen__", "\x02"}, {"index (heap)", ""}, {"index (heap): type", "0"}},
         {}},
        {"the function's owner", {{"object [fnOpen]: owner_name", "Tanaka"}}, {"object [fnOpen]: owner_name"}},
        {"the function's own row gone", {{"object [fnOpen]", "\x02"}}, {"object [fnOpen]", "object [fnOpen]: owner_name"}},
        {"the function's ANSI_NULLS", {{"module [fnOpen]: uses_ansi_nulls", "0"}}, {"module [fnOpen]: uses_ansi_nulls"}},
        {"a permission on the function", {{"permission GRANT SELECT on [fnOpen] to [u]", "\x02"}},
         {"permission GRANT SELECT on [fnOpen] to [u]", "permission GRANT SELECT on [fnOpen] to [u]: grantor"}},
    };
    const QStringList leaveOut = SourceTextLeaveOut("fnOpen") + ReturnedTableLeaveOut();
    for (const Case& c : cases) {
        Snapshot after = renamed;
        for (auto it = c.changed.cbegin(); it != c.changed.cend(); ++it) {
            if (it.value() == "\x02") {
                for (const QString& k : after.keys())
                    if (k.contains(it.key()))
                        after.remove(k);
            } else {
                after[it.key()] = it.value();
            }
        }
        QStringList named;
        for (const Difference& d : Compare(before, after, leaveOut))
            named << d.property;
        EXPECT_EQ(named, c.named) << c.what;
    }
    // What the source text states alone names every made-up member that is gone.
    QStringList named;
    for (const Difference& d : Compare(before, renamed, SourceTextLeaveOut("fnOpen")))
        named << d.property;
    EXPECT_TRUE(named.contains("constraint " + pk)) << named.join("\n").toStdString();
    EXPECT_TRUE(named.contains("index " + pk + " column [Id]: key_ordinal")) << named.join("\n").toStdString();
}

// A module renamed by its source text is read under its new name; the members that name the
// module itself are keyed under the former name so that it compares with the one it was, and
// nothing else is renamed: a column or a grantee of the same name, or a name that only begins
// like it, keeps its key; a sequence's and a synonym's own rows name no object and stay.
TEST(RecreateCheck, AnObjectReadUnderItsNewNameIsKeyedUnderItsFormerName)
{
    const struct {
        const char* what;
        QString former, now;
    } names[] = {
        {"a bracket", "GetOrders", "Get]Orders"},
        {"a blank at the start, a dot, an apostrophe, %1", "p", " p.x'%1"},
        {"a double quote and Japanese", QString::fromUtf8("注文"), QString::fromUtf8("注文\"一覧")},
        {"a case-only twin", "getorders", "GetOrders"},
    };
    for (const auto& n : names) {
        const QString was = qv::QuoteIdentifier(n.former, true), is = qv::QuoteIdentifier(n.now, true);
        // The snapshot with the members that name the module itself under `self`; the grantee, the
        // column and the name that only begins like it stay under the new name.
        const auto snapshot = [&is](const QString& self) {
            return Snapshot{{"object " + self + ": schema_name", "dbo"},
                            {"module " + self + ": uses_ansi_nulls", "1"},
                            {"trigger " + self + " event UPDATE: is_first", "1"},
                            {"extended property " + self + " [MS_Description]: value_bytes", "AA=="},
                            {"extended property parameter @a [x]: value_bytes", "AQ=="},
                            {"permission GRANT EXECUTE on " + self + " to " + is, "dbo"},
                            {"column " + is + ": type_name", "int"},
                            {"sequence: current_value", "1500"},
                            {"synonym: base_object_name", "[dbo].[Orders]"},
                            {"object " + is.chopped(1) + "x]: type", "P "}};
        };
        const Snapshot keyed = UnderFormerName(snapshot(is), n.former, n.now);
        const Snapshot want = snapshot(was);
        EXPECT_EQ(keyed, want) << n.what;
    }
}

// The procedures numbered beside a procedure (";2", ";3" …) go with its DROP PROCEDURE. Every
// version reads them with the procedure (sys.numbered_procedures from 2005 and on Azure, the
// syscomments rows numbered above 1 before it, where number 1 alone is the procedure's own text),
// keyed by their number; a table has none and does not read them. A group held before and not
// held the same after is named, whatever a source text leaves out of its own module and whatever
// the name it is read under.
TEST(RecreateCheck, TheProceduresNumberedBesideAProcedureAreCompared)
{
    const QString names[] = {" p", "a.b", "p]x", "p'x", "p\"x", "p%1", QString::fromUtf8("注文一覧"), "GETORDERS", "GetOrders"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const Target procedure{Scope::Object, QStringLiteral("sales"), QStringLiteral("dbo"), name};
        const QString o = "object_id(" + qv::QuoteNLiteral("[dbo]." + qv::QuoteIdentifier(name, true)) + ")";
        const QString read2005 = "select [key] = N'numbered procedure ;' + convert(nvarchar(10), x.procedure_number), "
                                 "x.definition from sys.numbered_procedures x where x.object_id = " + o +
                                 " for xml raw('r'), binary base64)";
        for (const auto& [version, azure] : {std::pair{9, false}, std::pair{16, false}, std::pair{12, true}})
            EXPECT_TRUE(SnapshotSql(procedure, version, azure).contains(read2005)) << version;
        const QString sql2000 = SnapshotSql(procedure, 8);
        EXPECT_TRUE(sql2000.contains("select k = N'module ' + quotename(f.name) + N': definition ' + convert(nvarchar(10), "
                                     "c.colid), v = convert(nvarchar(4000), c.text) from syscomments c join sysobjects f "
                                     "on c.id = f.id where (f.id = " + o + " or f.parent_obj = " + o + ") and c.number < 2"))
            << sql2000.toStdString();
        EXPECT_TRUE(sql2000.contains("select k = N'numbered procedure ;' + convert(nvarchar(10), c.number), "
                                     "v = convert(nvarchar(4000), N'') from syscomments c where c.id = " + o +
                                     " and c.number > 1 and c.colid = 1"))
            << sql2000.toStdString();
        EXPECT_TRUE(sql2000.contains("select k = N'numbered procedure ;' + convert(nvarchar(10), c.number) + N': definition ' + "
                                     "convert(nvarchar(10), c.colid), v = convert(nvarchar(4000), c.text) from syscomments c "
                                     "where c.id = " + o + " and c.number > 1\n"))
            << sql2000.toStdString();
        Target table = procedure;
        table.table = true;
        for (const int version : {8, 15})
            EXPECT_FALSE(SnapshotSql(table, version).contains("numbered procedure")) << version;

        // The group as each version's answer gives it: the drop took it away, the text gave back
        // number 1 alone.
        const QString self = "module " + qv::QuoteIdentifier(name, true);
        const Snapshot held2005 = DecodeSnapshot(
            {{"", "<r key=\"" + self.toHtmlEscaped() + "\" definition=\"create procedure p as select 1\"/>"},
             {"", "<r key=\"numbered procedure ;2\" definition=\"create procedure p;2 as select 2\"/>"
                  "<r key=\"numbered procedure ;3\" definition=\"create procedure p;3 as select 3\"/>"}});
        EXPECT_EQ(held2005.value("numbered procedure ;2: definition"), "create procedure p;2 as select 2");
        const Snapshot held2000 = DecodeSnapshot({{self + ": definition 1", "create procedure p as select 1"},
                                                  {"numbered procedure ;2", ""},
                                                  {"numbered procedure ;2: definition 1", "create procedure p;2 as select 2"},
                                                  {"numbered procedure ;3", ""},
                                                  {"numbered procedure ;3: definition 1", "create procedure p;3 as select 3"}});
        for (const Snapshot& before : {held2005, held2000}) {
            Snapshot alone, changed = before;
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                if (!it.key().startsWith("numbered procedure "))
                    alone.insert(it.key(), it.value());
            for (auto it = changed.begin(); it != changed.end(); ++it)
                if (it.key().startsWith("numbered procedure ;3: definition"))
                    *it = "create procedure p;3 as select 33";
            const auto named = [&before, &name](const Snapshot& after) {
                QStringList out;
                for (const Difference& d : Compare(before, after, SourceTextLeaveOut(name)))
                    out << d.property;
                return out;
            };
            const QString piece = before.contains("numbered procedure ;2: definition") ? ": definition" : ": definition 1";
            EXPECT_EQ(named(alone), QStringList({"numbered procedure ;2", "numbered procedure ;2" + piece,
                                                 "numbered procedure ;3", "numbered procedure ;3" + piece}));
            EXPECT_EQ(named(changed), QStringList({"numbered procedure ;3" + piece}));
            EXPECT_TRUE(named(before).isEmpty());
            // Read under a new name, the group keeps its keys.
            EXPECT_EQ(UnderFormerName(before, "renamed", name).keys().filter("numbered procedure "),
                      before.keys().filter("numbered procedure "));
        }
        const QString box = LossText(Compare(held2005, DecodeSnapshot({{"", "<r key=\"" + self.toHtmlEscaped() + "\"/>"}}),
                                             SourceTextLeaveOut(name)));
        EXPECT_TRUE(box.contains(QString::fromUtf8("・numbered procedure ;2：（あり） → （なし）"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QString::fromUtf8("・numbered procedure ;3: definition：create procedure p;3 as select 3 → （なし）")))
            << box.toStdString();
    }
}
