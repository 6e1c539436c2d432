// The lock statistics queries over the trace files and the detail's choice of rows.
#include "admin/session/session_lockstat_text.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::lockstat;

TEST(LockStatText, SummaryOfTwoFilesBothKindsWithoutSystemObjects)
{
    const QString sql = SummarySql({"/t/a.trc", "/t/o'b.trc"}, Kind::All, false);
    EXPECT_TRUE(sql.startsWith("select EventName, ObjectName, Sum(LockCount) LockCount, min(FirstStartDate) "
                               "FirstStartDate, max(LastStartDate) LastStartDate, avg(Average) Average, IsDeadLock from ("
                               "select case EventClass when 24 then N'"));
    // Japanese texts as Unicode literals: varchar ones become "?" outside a Japanese collation.
    EXPECT_TRUE(sql.contains(QString::fromUtf8("when 27 then N'ロック:タイムアウト' when 60 then N'ロック:エスカレーション' ")));
    EXPECT_TRUE(sql.contains(QString::fromUtf8("isnull(object_name(ObjectID), N'(不明)')")));
    EXPECT_TRUE(sql.contains("from ::fn_trace_gettable(N'/t/a.trc', 1) lock0 group by ObjectID, EventClass having "
                             "ObjectID > 0 and EventClass in (24, 26, 27, 60)  union all select N'"));
    EXPECT_TRUE(sql.contains("from ::fn_trace_gettable(N'/t/o''b.trc', 1) lock1 group by ObjectID, EventClass having "
                             "EventClass in (25, 59) "));
    EXPECT_EQ(sql.count("fn_trace_gettable"), 4);
    EXPECT_TRUE(sql.endsWith(") stat group by ObjectName, EventName, IsDeadLock, IsSysObj having IsSysObj = 0 order by 3 desc, 4"));
    EXPECT_EQ(SummarySql({"/t/a.trc"}, Kind::Lock, true).count("fn_trace_gettable"), 1);
    EXPECT_FALSE(SummarySql({"/t/a.trc"}, Kind::Lock, true).contains("25, 59"));
    EXPECT_FALSE(SummarySql({"/t/a.trc"}, Kind::DeadLock, true).contains("24, 26, 27, 60"));
    EXPECT_TRUE(SummarySql({"/t/a.trc"}, Kind::DeadLock, true).endsWith(") stat group by ObjectName, EventName, IsDeadLock order by 3 desc, 4"));
    EXPECT_TRUE(SummarySql({}, Kind::All, true).isEmpty());
}

TEST(LockStatText, DetailOfOneFile)
{
    const QString sql = DetailSql({"/t/a.trc"}, 15);
    // The statement texts are read as Unicode: nvarchar(max) from version 9, nvarchar(4000) before.
    EXPECT_TRUE(sql.contains(",cast(TextData as nvarchar(max)) as TextData ,"));
    EXPECT_TRUE(sql.contains(",cast(null as nvarchar(max)) TextData ,"));
    EXPECT_FALSE(sql.contains("varchar(8000)) as TextData"));
    EXPECT_TRUE(DetailSql({"/t/a.trc"}, 8).contains(",cast(TextData as nvarchar(4000)) as TextData ,"));
    EXPECT_TRUE(sql.startsWith("select * from (select case EventClass when 12 then 'SQL:BatchCompleted' "));
    EXPECT_TRUE(sql.contains("from ::fn_trace_gettable(N'/t/a.trc', 1) stmt0 where EventClass in (12, 13, 40, 41, 42, 43, "
                             "44, 45) union all select case EventClass when 23 then 'Lock:Released' "));
    EXPECT_TRUE(sql.endsWith("from ::fn_trace_gettable(N'/t/a.trc', 1) loc0 where EventClass in (23, 24, 25, 26, 27, 59, "
                             "60) and ObjectID > 0 ) detail order by 5 desc"));
}

TEST(LockStatText, DetailNamesAndRowChoice)
{
    const QList<SummaryRow> rows = {{"Orders", false}, {"Orders", true}, {"Lines", true}, {QString::fromUtf8("(不明)"), true}};
    EXPECT_EQ(DetailNames(rows, 0), QStringList{"ORDERS"});
    EXPECT_EQ(DetailNames(rows, 2), QStringList({"ORDERS", "LINES"}));
    const QStringList names = {"ORDERS"};
    const struct {
        const char *object, *text;
        bool taken;
    } cases[] = {
        {"orders", "", true},
        {"", "update dbo.orders set a = 1", true},
        {"", "select 1; select * from Orders", false},
        {"", "-- Orders\nselect 1", false},
        {"", "select * from Lines", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetailMatches(c.object, c.text, names), c.taken) << c.object << "|" << c.text;
}

TEST(LockStatText, FiguresAndCopiedStatements)
{
    EXPECT_EQ(Milliseconds("1234567890"), "1,234,567");
    EXPECT_EQ(Milliseconds("999"), "0");
    EXPECT_EQ(CopyStatements({"select 1", "update T set a = 1"}), "select 1\r\ngo\r\nupdate T set a = 1\r\ngo");
}
