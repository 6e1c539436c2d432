// The session tells which databases a batch it ran to its end dropped, each by the name the
// server reads: the windows that offer a database read their lists again after such a batch only.
#include "platform/db/batch_reading.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

namespace {

struct DroppedDatabasesSignal : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    Query q;
    QList<QStringList> told;
    void SetUp() override
    {
        conn.SetDriver(session);
        conn.Open();
        q.SetConnection(&conn);
        QObject::connect(&conn, &Connection::DatabasesDropped, [this](const QStringList& names) { told << names; });
    }
    Fixture& fx() { return session->fixture(); }
};

} // namespace

TEST_F(DroppedDatabasesSignal, ABatchRunToItsEndTellsTheDatabasesItDroppedByTheirExactNames)
{
    fx().pattern("select .*").returns({column("", "int")}, {{1}});
    fx().exact("drop database [refused]").fails("Cannot drop database \"refused\" because it is currently in use.", "42000", 3702);
    fx().pattern("(use \\[master\\]\n)?(/\\*.*\\*/ )?drop (database|table) .*");
    struct Case {
        const char* what;
        QString text;
        bool programs; // the program's own text (a leading "use" with its way back)
        QList<QStringList> told;
    };
    const QList<Case> cases = {
        {"awkward names, quoted each way", QString::fromUtf8("drop database [ Sales], [d.b], [b]]r], [x'y], \"q\"\"q\", [%1], [販売], sales"),
         false,
         {{" Sales", "d.b", "b]r", "x'y", "q\"q", "%1", QString::fromUtf8("販売"), "sales"}}},
        {"a case-only twin keeps its case", "drop database [Sales]", false, {{"Sales"}}},
        {"if exists", "drop database if exists [x]", false, {{"x"}}},
        {"the program's own drop from master", "use [master]\r\ndrop database [ x]", true, {{" x"}}},
        {"a drop in a comment", "/* drop database [a] */ drop table [drop database]", false, {}},
        {"a drop in a string", "select 'drop database [a]'", false, {}},
        {"a batch without a drop", "select 1", false, {}},
        {"a drop the server refused", "drop database [refused]", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        q.SetKeepsSessionDatabase(c.programs);
        q.SQL().SetText(c.text);
        try {
            q.ExecSQL();
        } catch (const qv::Exception&) {
            // the refused drop: its failure is the caller's to show
        }
        q.Close();
        EXPECT_EQ(told, c.told);
    }
}

TEST(DroppedDatabases, NamesAreReadByTheTokens)
{
    EXPECT_EQ(DroppedDatabases("DROP DATABASE a\r\nDrop Database [b c] ; drop database \"d\""),
              (QStringList{"a", "b c", "d"}));
    EXPECT_EQ(DroppedDatabases("-- drop database a\r\nselect 1"), QStringList{});
    EXPECT_EQ(DroppedDatabases("drop database [unclosed"), QStringList{});
    // An empty quoted name names no database: none is read for it, the names beside it are.
    EXPECT_EQ(DroppedDatabases("drop database [], \"q\"\"uoted\"\r\ngo"), QStringList{"q\"uoted"});
    EXPECT_EQ(DroppedDatabases("drop database \"\", [ a.]]b], 販売"), (QStringList{" a.]b", "販売"}));
}
