// A result sorted in memory: by the field's value in its own type, NULL first, equal values in
// the order they came, descending the reverse; the statement is not sent again and the next
// results of the batch stay where they were.
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

namespace {

struct SortInMemory : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    Query q;
    void SetUp() override
    {
        conn.SetDriver(session);
        conn.Open();
        q.SetConnection(&conn);
        session->fixture()
            .exact("exec p")
            .returns({column("id", "int"), column("amount", "decimal(12,2)"), column("name", "nvarchar(20)"),
                      column("at", "datetime"), column("big", "decimal(38,2)")},
                     {{1, "10.50", "beta", "2024-03-01 10:00:00", "12345678901234567890.00"},
                      {2, "9.75", "Alpha", "2023-12-31 23:59:59", "9.00"},
                      {3, QVariant(), "gamma", QVariant(), QVariant()},
                      {4, "10.50", "alpha", "2024-01-15 08:00:00", "100.00"}})
            .returns({column("next", "int")}, {{9}});
    }
    QStringList ids()
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.Fields()[0]->AsString();
        return out;
    }
};

} // namespace

TEST_F(SortInMemory, ByTheFieldsOwnOrder)
{
    q.SQL().SetText("exec p");
    ASSERT_TRUE(q.OpenIfRows());
    const struct {
        int field;
        bool desc;
        QStringList ids;
    } cases[] = {
        {1, false, {"3", "2", "1", "4"}}, // decimals by value, NULL first, the two 10.50 as they came
        {1, true, {"1", "4", "2", "3"}},
        {2, false, {"4", "2", "1", "3"}}, // text without regard to letter case (alpha, Alpha kept in order)
        {3, false, {"3", "2", "4", "1"}}, // date-times by time
        {4, false, {"3", "2", "4", "1"}}, // a decimal wider than 64 bits by value, not by text
        {0, true, {"4", "3", "2", "1"}},
    };
    session->clearRecord();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        q.SortRecords(c.field, c.desc);
        EXPECT_EQ(ids(), c.ids);
        EXPECT_EQ(q.RecordCount(), 4);
    }
    EXPECT_TRUE(session->statements().isEmpty());
    // The batch's next result is still there.
    EXPECT_TRUE(q.MoreResults());
    EXPECT_TRUE(q.NextResultSet());
    EXPECT_EQ(q.Fields()[0]->FieldName(), "next");
}
