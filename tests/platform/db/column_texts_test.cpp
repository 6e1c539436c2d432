#include "platform/db/column_texts.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

namespace {

// Stands for the connection's session: the two OpenSQL routines on one shared query.
struct ColumnSession {
    Query* query = nullptr;
    QStringList calls; // "plain" or "params:<values>"
    Query* OpenSQL(const QString& sql)
    {
        calls << QStringLiteral("plain");
        query->Close();
        query->Params().Clear();
        query->SQL().SetText(sql);
        query->Open();
        return query;
    }
    Query* OpenSQL(const QString& sql, const QStringList& params)
    {
        calls << QStringLiteral("params:") + params.join(u',');
        query->Close();
        query->SetParamCreate(true);
        query->SQL().SetText(sql);
        for (int i = 0; i < params.size(); ++i)
            query->Params()[i].SetAsWideString(params.at(i));
        query->Open();
        return query;
    }
};

struct ColumnTextsTest : ::testing::Test {
    std::shared_ptr<ScriptedSession> driver = std::make_shared<ScriptedSession>();
    Connection conn;
    Query q;
    ColumnSession session;
    void SetUp() override
    {
        conn.SetDriver(driver);
        conn.Open();
        q.SetConnection(&conn);
        session.query = &q;
    }
};

} // namespace

TEST_F(ColumnTextsTest, ReadsTheAskedColumnOfEveryRowAndClosesTheQuery)
{
    driver->fixture().exact("select name, id from sys.objects")
        .returns({column("name", "nvarchar(20)"), column("id", "int")}, {{"a", 1}, {"b", 2}, {"c", 3}});
    struct Case {
        int column;
        QStringList expected;
    };
    for (const Case& c : {Case{0, {"a", "b", "c"}}, Case{1, {"1", "2", "3"}}}) {
        EXPECT_EQ(ColumnTexts(&session, QStringLiteral("select name, id from sys.objects"), {}, c.column), c.expected);
        EXPECT_FALSE(q.Active());
    }
    // No parameters: the text goes as written, through the plain routine.
    EXPECT_EQ(session.calls, QStringList({"plain", "plain"}));
}

TEST_F(ColumnTextsTest, ParametersGoThroughTheParameterRoutineInOrder)
{
    driver->fixture().exact("select name from sys.objects where schema_id = SCHEMA_ID(?) and type = ?")
        .returns({column("name", "nvarchar(20)")}, {{"t1"}});
    EXPECT_EQ(ColumnTexts(&session, QStringLiteral("select name from sys.objects where schema_id = SCHEMA_ID(:S) and type = :T"),
                          {QStringLiteral("dbo"), QStringLiteral("U")}),
              QStringList{"t1"});
    EXPECT_EQ(session.calls, QStringList{"params:dbo,U"});
    ASSERT_FALSE(driver->recorded().empty());
    EXPECT_EQ(driver->recorded().back().values, QVariantList({"dbo", "U"}));
    EXPECT_FALSE(q.Active());
}

TEST_F(ColumnTextsTest, AReadThatThrowsStillClosesTheQuery)
{
    driver->fixture().exact("select name from sys.objects").returns({column("name", "nvarchar(20)")}, {{"a"}, {"b"}});
    q.SQL().SetText(QStringLiteral("select name from sys.objects"));
    q.Open();
    int scrolls = 0;
    q.AfterScroll = [&scrolls](DataSet&) {
        if (++scrolls == 2)
            throw qv::EDatabaseError(QStringLiteral("the link broke"));
    };
    EXPECT_THROW(ColumnTexts(&q), qv::EDatabaseError);
    EXPECT_FALSE(q.Active());
}

TEST_F(ColumnTextsTest, EveryRowReachesTheCallerInOrderAndTheQueryIsClosed)
{
    driver->fixture().exact("select name, id from sys.objects")
        .returns({column("name", "nvarchar(20)"), column("id", "int")}, {{"a", 1}, {"b", 2}, {"c", 3}});
    driver->fixture().exact("select name, id from sys.objects where 1 = 0")
        .returns({column("name", "nvarchar(20)"), column("id", "int")}, {});
    struct Case {
        const char* sql;
        QStringList expected;
    };
    for (const Case& c : {Case{"select name, id from sys.objects", {"a:1", "b:2", "c:3"}},
                          Case{"select name, id from sys.objects where 1 = 0", {}}}) {
        QStringList seen;
        ForEachRow(&session, QString::fromLatin1(c.sql), {}, [&seen](const DataSet& row) {
            seen << row.Fields().at(0)->AsString() + u':' + row.FieldByName(QStringLiteral("id"))->AsString();
        });
        EXPECT_EQ(seen, c.expected) << c.sql;
        EXPECT_FALSE(q.Active()) << c.sql;
    }
    EXPECT_EQ(session.calls, QStringList({"plain", "plain"}));
}

TEST_F(ColumnTextsTest, ParametersOfAWalkGoThroughTheParameterRoutine)
{
    driver->fixture().exact("select name, type from sys.objects where schema_id = SCHEMA_ID(?)")
        .returns({column("name", "nvarchar(20)"), column("type", "char(2)")}, {{"t1", "U"}});
    QStringList seen;
    ForEachRow(&session, QStringLiteral("select name, type from sys.objects where schema_id = SCHEMA_ID(:S)"),
               {QStringLiteral("dbo")}, [&seen](const DataSet& row) { seen << row.Fields().at(1)->AsString(); });
    EXPECT_EQ(seen, QStringList{"U"});
    EXPECT_EQ(session.calls, QStringList{"params:dbo"});
    EXPECT_FALSE(q.Active());
}

// The walk stops at the failure, the query is closed, and the caller gets the very exception.
TEST_F(ColumnTextsTest, AWalkThatThrowsClosesTheQueryAndPassesTheErrorOn)
{
    driver->fixture().exact("select name from sys.objects").returns({column("name", "nvarchar(20)")}, {{"a"}, {"b"}, {"c"}});
    enum class Where { Callback, Read };
    for (const Where where : {Where::Callback, Where::Read}) {
        SCOPED_TRACE(where == Where::Callback ? "callback" : "read");
        q.SQL().SetText(QStringLiteral("select name from sys.objects"));
        q.Open();
        int scrolls = 0;
        q.AfterScroll = [&scrolls, where](DataSet&) {
            if (++scrolls == 2 && where == Where::Read)
                throw qv::EDatabaseError(QStringLiteral("the link broke"), QStringLiteral("08S01"), 10054);
        };
        QStringList seen;
        try {
            ForEachRow(&q, [&seen, where](const DataSet& row) {
                seen << row.Fields().at(0)->AsString();
                if (where == Where::Callback && seen.size() == 2)
                    throw qv::EDatabaseError(QStringLiteral("not a number"), QStringLiteral("22018"), 245);
            });
            ADD_FAILURE() << "the walk did not throw";
        } catch (const qv::EDatabaseError& e) {
            if (where == Where::Callback) {
                EXPECT_EQ(e.message(), QStringLiteral("not a number"));
                EXPECT_EQ(e.nativeError(), 245);
                EXPECT_EQ(seen, QStringList({"a", "b"}));
            } else {
                EXPECT_EQ(e.message(), QStringLiteral("the link broke"));
                EXPECT_EQ(e.sqlState(), QStringLiteral("08S01"));
                EXPECT_EQ(seen, QStringList({"a"}));
            }
        }
        q.AfterScroll = nullptr;
        EXPECT_FALSE(q.Active());
    }
}

// NULL stays apart from an empty text; every other cell reads as its text.
TEST_F(ColumnTextsTest, RowTextsKeepNullApartFromAnEmptyText)
{
    driver->fixture().exact("select name, note, id from t")
        .returns({column("name", "nvarchar(20)"), column("note", "nvarchar(20)"), column("id", "int")},
                 {{"a", QVariant(), 7}, {"", "x", QVariant()}});
    QList<QVariantList> rows;
    ForEachRow(&session, QStringLiteral("select name, note, id from t"), {},
               [&rows](const DataSet& row) { rows << RowTexts(row); });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), QVariantList({QStringLiteral("a"), QVariant(), QStringLiteral("7")}));
    EXPECT_EQ(rows.at(1), QVariantList({QString(""), QStringLiteral("x"), QVariant()}));
    EXPECT_FALSE(rows.at(0).at(1).isValid());
    EXPECT_TRUE(rows.at(1).at(0).isValid());
}

// A stop asked before each row (never past the last) ends the walk there: the rows before it reach the caller and the
// query is closed; a stop that never answers true walks every row.
TEST_F(ColumnTextsTest, AWalkUntilAStopHandsOverTheRowsBeforeItAndCloses)
{
    driver->fixture().exact("select name from sys.objects").returns({column("name", "nvarchar(20)")}, {{"a"}, {"b"}, {"c"}});
    struct Case {
        int stopAtPoll; // 0: never
        QStringList expected;
        int polls;
    };
    for (const Case& c : {Case{1, {}, 1}, Case{3, {"a", "b"}, 3}, Case{0, {"a", "b", "c"}, 3}}) {
        SCOPED_TRACE(c.stopAtPoll);
        q.SQL().SetText(QStringLiteral("select name from sys.objects"));
        q.Open();
        int polls = 0;
        QStringList seen;
        ForEachRowUntil(&q, [&] { return ++polls == c.stopAtPoll; },
                        [&seen](const DataSet& row) { seen << row.Fields().at(0)->AsString(); });
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(polls, c.polls);
        EXPECT_FALSE(q.Active());
    }
}

// The first row of an answer is decoded without moving on to the next one; no row gives nothing;
// the query is closed either way.
TEST_F(ColumnTextsTest, FirstRowReadsOneRowAndNoFurther)
{
    driver->fixture().exact("select name from sys.objects").returns({column("name", "nvarchar(20)")}, {{"a"}, {"b"}, {"c"}});
    driver->fixture().exact("select name from sys.tables").returns({column("name", "nvarchar(20)")}, {});
    int furthest = 0; // the furthest record the query stood on
    q.AfterScroll = [&furthest](DataSet& ds) { furthest = std::max(furthest, ds.RecNo()); };
    const auto name = [](const DataSet& row) { return row.Fields().at(0)->AsString(); };
    EXPECT_EQ(FirstRow(&session, QStringLiteral("select name from sys.objects"), {}, name), std::optional<QString>("a"));
    EXPECT_EQ(furthest, 1);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(FirstRow(&session, QStringLiteral("select name from sys.tables"), {}, name), std::nullopt);
    EXPECT_FALSE(q.Active());
}

// The values keep their types; NULL is an invalid value.
TEST_F(ColumnTextsTest, RowValuesKeepTheTypesAndNull)
{
    driver->fixture().exact("select name, id from t")
        .returns({column("name", "nvarchar(20)"), column("id", "int")}, {{"a", 7}, {QVariant(), QVariant()}});
    QList<QVariantList> rows;
    ForEachRow(&session, QStringLiteral("select name, id from t"), {}, [&rows](const DataSet& row) { rows << RowValues(row); });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), QVariantList({QStringLiteral("a"), 7}));
    EXPECT_NE(rows.at(0).at(1).typeId(), QMetaType::QString);
    EXPECT_FALSE(rows.at(1).at(0).isValid());
    EXPECT_FALSE(rows.at(1).at(1).isValid());
}
