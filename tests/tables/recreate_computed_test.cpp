// What the check before COMMIT compares of a computed column that a table's re-create writes
// again as it was, while other columns change: its derived type follows them, its expression
// and PERSISTED do not.
#include "connection/recreate_check.h"
#include "tables/table_recreate.h"

#include <gtest/gtest.h>

using namespace qv::table;
namespace recreate = qv::recreate;

namespace {

TableColumn Stored(const char* name)
{
    TableColumn c;
    c.name = QString::fromUtf8(name);
    c.type = QStringLiteral("nvarchar");
    c.length = QStringLiteral("50");
    return c;
}

TableColumn Computed(const char* name, bool persisted, bool notNull)
{
    TableColumn c = Stored(name);
    c.computed = QStringLiteral("([FirstName]+N' '+[LastName])");
    c.persisted = persisted;
    c.notNull = notNull;
    return c;
}

// The names of the properties the check would name, for the snapshots before and after.
QStringList Named(const recreate::Snapshot& before, const recreate::Snapshot& after, const QStringList& leaveOut)
{
    QStringList names;
    for (const recreate::Difference& d : recreate::Compare(before, after, leaveOut))
        names << d.property;
    return names;
}

} // namespace

TEST(RecreateComputed, ADerivedTypeFollowsTheChangedColumnsWhileTheExpressionStaysCompared)
{
    const struct {
        const char* what;
        TableColumn loaded;     // FullName as loaded
        TableColumn now;        // and in the grid
        QStringList changed;    // the columns the user changed
        recreate::Snapshot before, after;
        QStringList named;
    } cases[] = {
        {"widened source: the derived length, type ids, collation and nullability follow",
         Computed("FullName", false, false), Computed("FullName", false, false), {"LastName"},
         {{"column [FullName]: max_length", "202"}, {"column [FullName]: system_type_id", "231"},
          {"column [FullName]: user_type_id", "231"}, {"column [FullName]: type_name", "nvarchar"},
          {"column [FullName]: precision", "0"}, {"column [FullName]: scale", "0"},
          {"column [FullName]: collation_name", "Japanese_CI_AS"}, {"column [FullName]: is_nullable", "1"},
          {"column [FullName]: definition", "([FirstName]+N' '+[LastName])"}, {"column [FullName]: is_persisted", "0"}},
         {{"column [FullName]: max_length", "302"}, {"column [FullName]: system_type_id", "167"},
          {"column [FullName]: user_type_id", "167"}, {"column [FullName]: type_name", "varchar"},
          {"column [FullName]: precision", "19"}, {"column [FullName]: scale", "2"},
          {"column [FullName]: collation_name", "Latin1_General_CI_AS"}, {"column [FullName]: is_nullable", "0"},
          {"column [FullName]: definition", "([FirstName]+N' '+[LastName])"}, {"column [FullName]: is_persisted", "0"}},
         {}},
        {"the expression and PERSISTED stay compared",
         Computed("FullName", true, false), Computed("FullName", true, false), {"LastName"},
         {{"column [FullName]: definition", "([FirstName]+N' '+[LastName])"}, {"column [FullName]: is_persisted", "1"},
          {"column [FullName]: is_rowguidcol", "0"}},
         {{"column [FullName]: definition", "([FirstName])"}, {"column [FullName]: is_persisted", "0"},
          {"column [FullName]: is_rowguidcol", "1"}},
         {"column [FullName]: definition", "column [FullName]: is_persisted", "column [FullName]: is_rowguidcol"}},
        {"SQL Server 2000 names the length length",
         Computed("FullName", false, false), Computed("FullName", false, false), {"LastName"},
         {{"column [FullName]: length", "100"}}, {{"column [FullName]: length", "200"}}, {}},
        {"nothing changed: nothing left out",
         Computed("FullName", false, false), Computed("FullName", false, false), {},
         {{"column [FullName]: max_length", "100"}}, {{"column [FullName]: max_length", "200"}},
         {"column [FullName]: max_length"}},
        {"a persisted column loaded NOT NULL keeps its nullability compared",
         Computed("FullName", true, true), Computed("FullName", true, true), {"LastName"},
         {{"column [FullName]: is_nullable", "0"}, {"column [FullName]: max_length", "100"}},
         {{"column [FullName]: is_nullable", "1"}, {"column [FullName]: max_length", "200"}},
         {"column [FullName]: is_nullable"}},
        {"a column made computed now is no derived one",
         Stored("FullName"), Computed("FullName", false, false), {"LastName"},
         {{"column [FullName]: max_length", "100"}}, {{"column [FullName]: max_length", "200"}},
         {"column [FullName]: max_length"}},
        {"a stored column keeps its type compared",
         Stored("FullName"), Stored("FullName"), {"LastName"},
         {{"column [FullName]: max_length", "100"}}, {{"column [FullName]: max_length", "200"}},
         {"column [FullName]: max_length"}},
        {"a column of another name stays compared",
         Computed("FullName", false, false), Computed("FullName", false, false), {"LastName"},
         {{"column [Full]: max_length", "100"}}, {{"column [Full]: max_length", "200"}},
         {"column [Full]: max_length"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList leaveOut = DerivedComputedLeaveOut({Stored("LastName"), c.loaded}, {Stored("LastName"), c.now}, c.changed);
        EXPECT_EQ(Named(c.before, c.after, leaveOut), c.named) << leaveOut.join(u'\n').toStdString();
    }
}
