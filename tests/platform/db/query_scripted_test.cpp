#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/db/sql_params.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

namespace {

struct Scripted : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    Query q;
    void SetUp() override
    {
        conn.SetDriver(session);
        conn.Open();
        q.SetConnection(&conn);
    }
    Fixture& fx() { return session->fixture(); }
};

} // namespace

TEST_F(Scripted, UseLineOfAParameterisedTextGoesFirstAsItsOwnBatch)
{
    fx().exact("use [my db]");
    fx().exact("select ?").returns({column("", "nvarchar(10)")}, {{"x"}});
    q.SQL().SetText("use [my db]\r\nselect :a");
    ASSERT_EQ(q.Params().Count(), 1);
    q.ParamByName("a").SetAsWideString("x");
    q.Open();
    EXPECT_EQ(session->statements(), QStringList({"use [my db]", "select ?"}));
    ASSERT_EQ(session->recorded().size(), 2u);
    EXPECT_TRUE(session->recorded()[0].values.isEmpty());
    EXPECT_EQ(session->recorded()[1].names, QStringList{"A"});
    EXPECT_EQ(session->recorded()[1].values, QVariantList{"x"});
    EXPECT_EQ(q.Fields().at(0)->AsString(), "x");

    // Without bound values the text goes as one batch.
    session->clearRecord();
    fx().exact("use [my db]\nselect 1").returns({column("", "int")}, {{1}});
    q.SQL().SetText("use [my db]\r\nselect 1");
    q.Open();
    EXPECT_EQ(session->statements(), QStringList({"use [my db]\nselect 1"}));
}

// A rule with "after" answers only once a statement its pattern matches has been received: the
// catalog as that statement left it. The statement itself does not count for its own answer.
TEST_F(Scripted, ARuleAnswersAfterTheStatementItNamesOnly)
{
    FixtureRule& later = fx().pattern("select current_value").returns({column("", "int")}, {{101}});
    later.after = "alter sequence s restart with 101";
    fx().pattern("select current_value").returns({column("", "int")}, {{100}});
    FixtureRule& self = fx().exact("alter sequence s restart with 101").fails("answered after itself");
    self.after = "alter sequence s restart with 101";
    fx().pattern("alter sequence s restart with \\d+");
    const auto current = [this] {
        q.SQL().SetText("select current_value");
        q.Open();
        const QString v = q.Fields().at(0)->AsString();
        q.Close();
        return v;
    };
    EXPECT_EQ(current(), "100");
    q.SQL().SetText("alter sequence s restart with 100");
    q.ExecSQL();
    EXPECT_EQ(current(), "100");
    q.SQL().SetText("alter sequence s restart with 101");
    q.ExecSQL();
    EXPECT_EQ(current(), "101");
    EXPECT_EQ(session->recorded().size(), 5u);
}

TEST_F(Scripted, ParametersBindAtEveryMarkerInOrder)
{
    fx().pattern("select \\? ,\\n \\? , \\?").returns({column("n", "int")}, {});
    q.SQL().Add("select :a ,");
    q.SQL().Add(" :b , :a");
    EXPECT_EQ(q.Params().Names(), QStringList({"A", "B"}));
    q.ParamByName("A").SetValue(1);
    q.Params()[1].SetValue(QVariant()); // NULL
    q.Open();
    const auto& rec = session->recorded().back();
    EXPECT_EQ(rec.sql, "select ? ,\r\n ? , ?");
    EXPECT_EQ(rec.names, QStringList({"A", "B", "A"}));
    ASSERT_EQ(rec.values.size(), 3);
    EXPECT_EQ(rec.values[0].toInt(), 1);
    EXPECT_FALSE(rec.values[1].isValid());
    EXPECT_EQ(rec.values[2].toInt(), 1);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_THROW(q.ParamByName("zz"), qv::EDatabaseError);
}

TEST_F(Scripted, SwitchesForParametersEscapesAndDirectExecution)
{
    fx().pattern(".*").affects(0);
    q.SetParamCreate(false);
    q.SQL().SetText("select * from ::fn_trace_gettable(:x, default)");
    EXPECT_EQ(q.Params().Count(), 0);
    q.SetEscapeExpand(false);
    q.SetDirectExecute(true);
    q.ExecSQL();
    const auto& rec = session->recorded().back();
    EXPECT_EQ(rec.sql, "select * from ::fn_trace_gettable(:x, default)");
    EXPECT_TRUE(rec.noScan);
    EXPECT_TRUE(rec.direct);
    EXPECT_TRUE(rec.values.isEmpty());
}

TEST_F(Scripted, OpenSkipsResultsWithoutColumnsAndWalksTheRest)
{
    fx().exact("batch")
        .affects(3)
        .returns({column("a", "int")}, {{1}, {2}})
        .affects(1)
        .returns({column("b", "nvarchar(5)")}, {{"x"}});
    q.SQL().SetText("batch");
    q.Prepare();
    EXPECT_EQ(q.Kind(), StatementKind::Other);
    q.Open();
    EXPECT_EQ(q.FieldCount(), 1);
    EXPECT_EQ(q.Fields().at(0)->FieldName(), "a");
    EXPECT_EQ(q.RecordCount(), 2);
    ASSERT_TRUE(q.NextResultSet());
    EXPECT_EQ(q.Fields().at(0)->FieldName(), "b");
    EXPECT_EQ(q.Fields().at(0)->AsString(), "x");
    EXPECT_FALSE(q.NextResultSet());
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(session->recorded().size(), 1u);
}

// Reading a result again runs its batch again with the values bound as they are and opens the
// result the query held: the first, the one NextResultSet reached, or the one another query was
// handed; a batch that no longer gives it leaves the query closed.
TEST_F(Scripted, RequeryRunsTheBatchAgainAndOpensTheResultItHeld)
{
    const QString batch = "select ? as a\r\nselect ? as b";
    for (int n = 1; n <= 5; ++n) // the n-th run's answer
        fx().exact(batch)
            .once()
            .affects(1)
            .returns({column("a", "nvarchar(10)")}, {{QString("a%1").arg(n)}})
            .returns({column("b", "nvarchar(10)")}, {{QString("b%1").arg(n)}});
    fx().exact(batch).once().returns({column("a", "nvarchar(10)")}, {{"a6"}});
    const auto shown = [](Query& query) {
        return query.Active() ? query.Fields().at(0)->FieldName() + "=" + query.Fields().at(0)->AsString() : QString("closed");
    };
    q.SQL().SetText("select :x as a\r\nselect :y as b");
    q.ParamByName("x").SetAsWideString("1");
    q.ParamByName("y").SetAsWideString("2");
    q.Open();
    EXPECT_EQ(shown(q), "a=a1");
    ASSERT_TRUE(q.Requery());
    EXPECT_EQ(shown(q), "a=a2");
    ASSERT_TRUE(q.NextResultSet());
    EXPECT_EQ(q.ResultNo(), 1);
    ASSERT_TRUE(q.Requery());
    EXPECT_EQ(shown(q), "b=b3");
    EXPECT_EQ(q.ResultNo(), 1);

    q.Close();
    q.Open();
    EXPECT_EQ(shown(q), "a=a4");
    Query next;
    next.SetConnection(&conn);
    next.OpenNextResultOf(q);
    EXPECT_EQ(shown(next), "b=b4");
    ASSERT_TRUE(next.Requery());
    EXPECT_EQ(shown(next), "b=b5");
    EXPECT_EQ(shown(q), "a=a4"); // the other query keeps what it shows

    EXPECT_FALSE(next.Requery());
    EXPECT_EQ(shown(next), "closed");
    ASSERT_EQ(session->recorded().size(), 6u);
    for (const auto& run : session->recorded())
        EXPECT_EQ(run.values, (QVariantList{"1", "2"}));
}

TEST_F(Scripted, MoneyReadsAsCurrencyOrAsPlainDecimal)
{
    fx().exact("select m").returns({column("m", "money"), column("s", "smallmoney")}, {{"12.5000", "-0.0001"}});
    q.SQL().SetText("select m");
    q.Open();
    EXPECT_EQ(q.Fields().at(0)->DataType(), FieldType::Currency);
    EXPECT_EQ(q.Fields().at(0)->AsString(), "12.5");
    q.Close();
    q.SetCurrencyAsBCD(true);
    q.Open();
    EXPECT_EQ(q.Fields().at(0)->DataType(), FieldType::BCD);
    EXPECT_EQ(q.Fields().at(1)->DataType(), FieldType::BCD);
    EXPECT_EQ(q.Fields().at(0)->AsString(), "12.5");
    EXPECT_EQ(q.Fields().at(1)->AsString(), "-0.0001");
    EXPECT_DOUBLE_EQ(q.Fields().at(0)->AsFloat(), 12.5);
}

TEST_F(Scripted, ExecSqlReportsRowsAndOpenWithoutRowsFails)
{
    fx().exact("update t set a = 1").affects(2).affects(5);
    q.SQL().SetText("update t set a = 1");
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 5);
    EXPECT_THROW(q.Open(), qv::EDatabaseError);
    EXPECT_FALSE(q.Active());
}

TEST_F(Scripted, ErrorsCarryTheDriverTextAndLostLinksAreTheirOwnKind)
{
    fx().exact("bad").fails("Invalid object name 'x'.", "42S02", 208);
    fx().exact("gone").fails("Communication link failure", "08S01", 0);
    q.SQL().SetText("bad");
    try {
        q.ExecSQL();
        FAIL();
    } catch (const qv::EConnectionLost&) {
        FAIL() << "not a lost link";
    } catch (const qv::EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Invalid object name 'x'.");
        EXPECT_EQ(e.sqlState(), "42S02");
        EXPECT_EQ(e.nativeError(), 208);
    }
    q.SQL().SetText("unknown text");
    try {
        q.ExecSQL();
        FAIL();
    } catch (const qv::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("No fixture answers the statement:\nunknown text")) << e.message().toStdString();
    }
    q.SQL().SetText("gone");
    EXPECT_THROW(q.ExecSQL(), qv::EConnectionLost);
    EXPECT_FALSE(conn.Connected());
}

TEST_F(Scripted, TooLongParameterNameFailsTheStatement)
{
    q.SQL().SetText("select :" + QString(256, QLatin1Char('a')));
    EXPECT_THROW(q.Open(), qv::EDatabaseError);
    EXPECT_TRUE(session->recorded().empty());
}

TEST_F(Scripted, TransactionsAndInfo)
{
    EXPECT_FALSE(conn.InTransaction());
    conn.StartTransaction();
    EXPECT_TRUE(conn.InTransaction());
    EXPECT_THROW(conn.StartTransaction(), qv::EDatabaseError);
    conn.Commit();
    EXPECT_FALSE(conn.InTransaction());
    conn.StartTransaction();
    conn.Rollback();
    EXPECT_EQ(session->events(), QStringList({"Open", "StartTransaction", "Commit", "AutoCommit", "StartTransaction", "Rollback", "AutoCommit"}));
    EXPECT_TRUE(conn.GetInfoReport().first().startsWith("Driver name = "));
    EXPECT_EQ(conn.IdentifierQuotes(), "[]");
    conn.Close();
    EXPECT_TRUE(conn.GetInfoReport().isEmpty());
}

// ---- writing edited records back -----------------------------------------------------------------

namespace {

std::vector<ColumnDesc> orderColumns(const QString& table)
{
    auto id = column("id", "int", false);
    auto name = column("name", "nvarchar(20)");
    auto qty = column("qty", "decimal(10,2)");
    auto note = column("note", "nvarchar(max)");
    for (auto* c : {&id, &name, &qty, &note}) {
        if (!table.isEmpty()) {
            c->baseSchema = "dbo";
            c->baseTable = table;
            c->baseColumn = c->name;
        }
    }
    return {id, name, qty, note};
}

} // namespace

TEST_F(Scripted, EditingOneCellSendsOneUpdateByKey)
{
    fx().keys.insert("dbo.orders", {"id"});
    fx().exact("select * from Orders").returns(orderColumns("Orders"), {{1, "a", "1.50", "n"}, {2, "b", QVariant(), "m"}});
    fx().pattern("UPDATE .*").affects(1);
    q.SQL().SetText("select * from Orders");
    q.Open();
    ASSERT_TRUE(q.Updatable());
    EXPECT_TRUE(q.CanModify());
    q.Next();
    q.Edit();
    q.FieldByName("name")->SetAsString("新しい");
    q.Post();
    ASSERT_EQ(session->recorded().size(), 2u);
    const auto& rec = session->recorded()[1];
    EXPECT_EQ(rec.sql, "UPDATE [dbo].[Orders] SET [name] = ? WHERE [id] = ?");
    EXPECT_EQ(rec.values, QVariantList({QStringLiteral("新しい"), qint64(2)}));
    EXPECT_EQ(session->events().mid(1), QStringList({"StartTransaction", "Commit", "AutoCommit"}));
    EXPECT_EQ(q.FieldByName("name")->AsString(), QStringLiteral("新しい"));
}

TEST_F(Scripted, WithoutKeyEveryOriginalValueIdentifiesTheRow)
{
    fx().exact("select * from Orders").returns(orderColumns("Orders"), {{2, "b", QVariant(), "m"}});
    fx().pattern("UPDATE .*").affects(1);
    fx().pattern("DELETE .*").affects(1);
    fx().pattern("INSERT .*").affects(1);
    q.SQL().SetText("select * from Orders");
    q.Open();
    q.Edit();
    q.FieldByName("qty")->SetAsString("3.25");
    q.Post();
    auto rec = session->recorded().back();
    EXPECT_EQ(rec.sql, "UPDATE [dbo].[Orders] SET [qty] = ? WHERE [id] = ? AND [name] = ? AND [qty] IS NULL");
    EXPECT_EQ(rec.values, QVariantList({"3.25", qint64(2), "b"}));

    q.Delete();
    rec = session->recorded().back();
    EXPECT_EQ(rec.sql, "DELETE FROM [dbo].[Orders] WHERE [id] = ? AND [name] = ? AND [qty] = ?");
    EXPECT_EQ(rec.values, QVariantList({qint64(2), "b", "3.25"}));

    q.Append();
    q.FieldByName("id")->SetAsInteger(9);
    q.FieldByName("note")->SetAsString("x]y");
    q.Post();
    rec = session->recorded().back();
    EXPECT_EQ(rec.sql, "INSERT INTO [dbo].[Orders] ([id], [note]) VALUES (?, ?)");
    EXPECT_EQ(rec.values, QVariantList({qint64(9), "x]y"}));
}

// A new record is read back in its INSERT's batch: by SCOPE_IDENTITY() when the identity is
// among the columns, else by the key values it was given; the record keeps what the server
// holds (the key it gave, the defaults), so its next edit names the real key.
TEST_F(Scripted, AnInsertedRecordIsReadBackWithItsKeyAndDefaults)
{
    fx().keys.insert("dbo.orders", {"id"});
    auto identity = orderColumns("Orders");
    identity[0].autoIncrement = true;
    identity[0].readOnly = true;
    const struct {
        bool identity;
        QString select;
        QStringList sent;       // the statements of the insert
        QVariantList readValues; // the bound values of its read-back
    } cases[] = {
        {true, "select * from Orders",
         {"INSERT INTO [dbo].[Orders] ([name]) VALUES (?); SELECT [id], [name], [qty], [note] FROM [dbo].[Orders] WHERE "
          "[id] = SCOPE_IDENTITY()"},
         {"c"}},
        {false, "select * from Orders where 1 = 1",
         {"INSERT INTO [dbo].[Orders] ([id], [name]) VALUES (?, ?)",
          "SELECT [id], [name], [qty], [note] FROM [dbo].[Orders] WHERE [id] = ?"},
         {qint64(7)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity ? "identity" : "key given");
        fx().exact(c.select).returns(c.identity ? identity : orderColumns("Orders"), {{1, "a", "1.50", "n"}});
        if (c.identity) {
            fx().exact(c.sent[0]).returns(orderColumns("Orders"), {{7, "c", "2.25", "既定"}});
        } else {
            fx().exact(c.sent[0]).affects(1);
            fx().exact(c.sent[1]).returns(orderColumns("Orders"), {{7, "c", "2.25", "既定"}});
        }
        fx().pattern("UPDATE .*").affects(1);
        q.SQL().SetText(c.select);
        q.Open();
        q.Append();
        if (!c.identity)
            q.FieldByName("id")->SetAsInteger(7);
        q.FieldByName("name")->SetAsString("c");
        const qsizetype mark = session->recorded().size();
        q.Post();
        QStringList sent;
        for (qsizetype i = mark; i < qsizetype(session->recorded().size()); ++i)
            sent << session->recorded().at(i).sql;
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(session->recorded().back().values, c.identity ? QVariantList({"c"}) : c.readValues);
        EXPECT_EQ(q.FieldByName("id")->AsString(), "7");
        EXPECT_EQ(q.FieldByName("qty")->AsString(), "2.25");
        EXPECT_EQ(q.FieldByName("note")->AsString(), QString::fromUtf8("既定"));
        q.Edit();
        q.FieldByName("name")->SetAsString("d");
        q.Post();
        EXPECT_EQ(session->recorded().back().sql, "UPDATE [dbo].[Orders] SET [name] = ? WHERE [id] = ?");
        EXPECT_EQ(session->recorded().back().values, QVariantList({"d", qint64(7)}));
    }
}

TEST_F(Scripted, AWriteThatHitsNoRowOrSeveralFailsAndKeepsTheRecord)
{
    fx().keys.insert("dbo.orders", {"id"});
    fx().exact("select * from Orders").returns(orderColumns("Orders"), {{1, "a", "1.50", "n"}});
    fx().pattern("UPDATE .*").once().affects(0);
    fx().pattern("UPDATE .*").once().affects(2);
    q.SQL().SetText("select * from Orders");
    q.Open();
    for (int attempt = 0; attempt < 2; ++attempt) {
        q.Edit();
        q.FieldByName("name")->SetAsString("z");
        EXPECT_THROW(q.Post(), qv::EDatabaseError);
        q.Cancel();
        EXPECT_EQ(q.FieldByName("name")->AsString(), "a");
    }
    EXPECT_EQ(session->events().mid(1),
              QStringList({"StartTransaction", "Rollback", "AutoCommit", "StartTransaction", "Rollback", "AutoCommit"}));
}

TEST_F(Scripted, ResultsOverAJoinOrWithoutABaseTableAreReadOnly)
{
    auto cols = orderColumns("Orders");
    cols[3].baseTable = "Notes";
    fx().exact("join").returns(cols, {{1, "a", "1", "n"}});
    fx().exact("expr").returns({column("n", "int")}, {{1}});
    q.SQL().SetText("join");
    q.Open();
    EXPECT_FALSE(q.Updatable());
    EXPECT_FALSE(q.CanModify());
    EXPECT_THROW(q.Edit(), qv::EDatabaseError);
    q.SQL().SetText("expr");
    q.Open();
    EXPECT_FALSE(q.Updatable());

    // The frame's table name makes a result without base-table information writable.
    fx().exact("select * from plain").returns(orderColumns(QString()), {{1, "a", "1", "n"}});
    fx().pattern("UPDATE .*").affects(1);
    fx().keys.insert("sales.plain", {"id"});
    q.SetUpdateTableName("sales.plain");
    q.SQL().SetText("select * from plain");
    q.Open();
    ASSERT_TRUE(q.Updatable());
    q.Edit();
    q.FieldByName("name")->SetAsString("b");
    q.Post();
    EXPECT_EQ(session->recorded().back().sql, "UPDATE [sales].[plain] SET [name] = ? WHERE [id] = ?");
}

TEST(WriteStatement, QuotingAndNames)
{
    EXPECT_EQ(quoteName("a]b"), "[a]]b]");
    EXPECT_EQ(splitQualifiedName("[my db].dbo.[t.x]"), QStringList({"my db", "dbo", "t.x"}));
    EXPECT_EQ(splitQualifiedName("\"a\"\"b\".c"), QStringList({"a\"b", "c"}));
    EXPECT_EQ(splitQualifiedName("[SalesDemo].[dbo].[ Orders]"), QStringList({"SalesDemo", "dbo", " Orders"}));
    std::vector<ColumnDesc> cols{column("id", "int"), column("v", "nvarchar(5)")};
    cols[0].autoIncrement = true;
    // Nothing changed: nothing to send. Identity columns are never set but still identify.
    EXPECT_TRUE(buildWriteStatement(DataSet::UpdateKind::Modify, "[t]", cols, {0, 1}, {}, {1, "a"}, {1, "a"}).sql.isEmpty());
    EXPECT_EQ(buildWriteStatement(DataSet::UpdateKind::Insert, "[t]", cols, {0, 1}, {}, {}, {5, QVariant()}).sql,
              "INSERT INTO [t] DEFAULT VALUES");
    EXPECT_EQ(buildWriteStatement(DataSet::UpdateKind::Modify, "[t]", cols, {0, 1}, {"id"}, {1, "a"}, {1, "b"}).sql,
              "UPDATE [t] SET [v] = ? WHERE [id] = ?");
}

TEST_F(Scripted, FieldTextsOfEveryStoredKind)
{
    struct Col { const char* type; QVariant value; const char* text; };
    const Col cols[] = {
        {"int", 42, "42"},
        {"bit", true, "True"},
        {"datetime", "2024-01-02 03:04:05.120", "2024-01-02 03:04:05.120"},
        {"datetime2(7)", "2024-01-02 03:04:05.1234567", "2024-01-02 03:04:05.1234567"},
        {"smalldatetime", "2024-01-02 03:04:00", "2024-01-02 03:04:00"},
        {"date", "2024-02-29", "2024-02-29"},
        {"time(3)", "23:59:59.5", "23:59:59.500"},
        {"money", "12.5000", "12.5"},
        {"decimal(10,2)", "-3.10", "-3.1"},
        {"float", 0.25, "0.25"},
        {"nvarchar(20)", QStringLiteral("名前"), "名前"},
        {"varbinary(4)", QByteArray("AB\x0f", 3), "0x41420F"},
        {"varbinary(2)", QByteArray("", 0), "0x"},
    };
    std::vector<ColumnDesc> descs;
    QVariantList values, nulls;
    for (const Col& c : cols) {
        descs.push_back(column(QStringLiteral("c%1").arg(descs.size()), QString::fromLatin1(c.type)));
        values << c.value;
        nulls << QVariant();
    }
    fx().exact("select kinds").returns(descs, {values, nulls});
    q.SQL().SetText("select kinds");
    q.Open();
    for (int i = 0; i < q.FieldCount(); ++i) {
        const Field* f = q.Fields().at(i);
        EXPECT_EQ(f->AsString(), QString::fromUtf8(cols[i].text)) << cols[i].type;
        EXPECT_EQ(f->AsString(), cellText(f->Desc(), f->Cell())) << cols[i].type;
    }
    q.Next();
    for (const Field* f : q.Fields())
        EXPECT_EQ(f->AsString(), QString()) << f->Desc().typeName.toStdString();

}

TEST_F(Scripted, RepeatedAnswersFollowTheFixtureAndStayApart)
{
    auto n = column("n", "int", false);
    auto t = column("t", "nvarchar(10)");
    for (auto* c : {&n, &t}) {
        c->baseSchema = "dbo";
        c->baseTable = "T";
        c->baseColumn = c->name;
    }
    fx().keys.insert("dbo.t", {"n"});
    fx().exact("select n").returns({n, t}, {{1, "a"}, {2, "b"}});
    fx().pattern("INSERT .*").affects(1);
    fx().exact("SELECT [n], [t] FROM [dbo].[T] WHERE [n] = ?").returns({n, t}, {{3, "c"}}); // the new record read back
    auto texts = [&] {
        q.Close();
        q.Open();
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.Fields().at(0)->AsString() + q.Fields().at(1)->AsString();
        return out;
    };
    q.SQL().SetText("select n");
    EXPECT_EQ(texts(), QStringList({"1a", "2b"}));
    // A record appended to one answer is not in the next one.
    q.Append();
    q.Fields().at(0)->SetAsInteger(3);
    q.Fields().at(1)->SetAsString("c");
    EXPECT_EQ(q.Fields().at(0)->AsString() + q.Fields().at(1)->AsString(), "3c"); // the edit buffer
    q.Post();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(texts(), QStringList({"1a", "2b"}));
    // Changes to the fixture's rows and columns show in the next answer.
    fx().rules[0].results.front().rows[1][1] = "x";
    EXPECT_EQ(texts(), QStringList({"1a", "2x"}));
    fx().rules[0].results.front().rows.push_back({4, "d"});
    EXPECT_EQ(texts(), QStringList({"1a", "2x", "4d"}));
    fx().rules[0].results.front().columns[0].name = "m";
    EXPECT_EQ(texts(), QStringList({"1a", "2x", "4d"}));
    EXPECT_EQ(q.Fields().at(0)->FieldName(), "m");
}

TEST_F(Scripted, AWriteWithoutRowCountIsCheckedByReadingTheRowAgain)
{
    // SET NOCOUNT ON: the server answers a write with no row count at all.
    fx().keys.insert("dbo.orders", {"id"});
    fx().exact("select * from Orders").returns(orderColumns("Orders"), {{1, "a", "1.50", "n"}, {2, "b", QVariant(), "m"}});
    fx().pattern("UPDATE .*");
    fx().pattern("DELETE .*");
    for (int id : {1, 2}) {
        auto& check = fx().exact("SELECT COUNT(*) FROM [dbo].[Orders] WHERE [id] = ?");
        check.params = QVariantList{id};
        check.returns({column("", "int")}, {{id == 1 ? 0 : 1}});
    }
    q.SQL().SetText("select * from Orders");
    q.Open();

    // Row 1 is gone: the update hit nothing, so it is taken back and the record keeps its value.
    q.Edit();
    q.FieldByName("name")->SetAsString("z");
    EXPECT_THROW(q.Post(), qv::EDatabaseError);
    q.Cancel();
    EXPECT_EQ(q.FieldByName("name")->AsString(), "a");
    EXPECT_EQ(session->statements().back(), "SELECT COUNT(*) FROM [dbo].[Orders] WHERE [id] = ?");
    EXPECT_EQ(session->events().mid(1), QStringList({"StartTransaction", "Rollback", "AutoCommit"}));

    // Row 2 is there after the update: the write is kept.
    session->clearRecord();
    q.Next();
    q.Edit();
    q.FieldByName("name")->SetAsString("y");
    q.Post();
    EXPECT_EQ(session->statements(), QStringList({"UPDATE [dbo].[Orders] SET [name] = ? WHERE [id] = ?",
                                                  "SELECT COUNT(*) FROM [dbo].[Orders] WHERE [id] = ?"}));
    EXPECT_EQ(session->events(), QStringList({"StartTransaction", "Commit", "AutoCommit"}));

    // A delete whose row is still there afterwards did not delete it.
    EXPECT_THROW(q.Delete(), qv::EDatabaseError);
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(session->events().back(), "AutoCommit");
    EXPECT_EQ(session->events().at(session->events().size() - 2), "Rollback");
}

TEST_F(Scripted, AWriteWithoutRowCountOrKeyIsNotKept)
{
    fx().exact("select * from Orders").returns(orderColumns("Orders"), {{1, "a", "1.50", "n"}});
    fx().pattern("UPDATE .*");
    q.SQL().SetText("select * from Orders");
    q.Open();
    q.Edit();
    q.FieldByName("name")->SetAsString("z");
    try {
        q.Post();
        FAIL() << "a write that cannot be checked was kept";
    } catch (const qv::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("SET NOCOUNT ON")) << e.message().toStdString();
    }
    EXPECT_EQ(session->events().mid(1), QStringList({"StartTransaction", "Rollback", "AutoCommit"}));
}

// A result's writes name the database the rows were read in, whatever database the session is
// in at the write: the database the update table names, else the one of the result.
TEST_F(Scripted, WritesNameTheDatabaseTheRowsWereReadIn)
{
    struct Case {
        const char* what;
        QString updateTable; // empty: the table the driver reports (dbo.Orders)
        QString written;
    } cases[] = {
        {"reported base table", "", "[sales].[dbo].[Orders]"},
        {"two parts", "dbo.Orders", "[sales].[dbo].[Orders]"},
        {"one part: the default schema, as in the read", "Orders", "[sales]..[Orders]"},
        {"three parts: the named database", "[arch].dbo.Orders", "[arch].[dbo].[Orders]"},
        {"a temporary table lives with the session", "#Orders", "[#Orders]"},
    };
    fx().keys.insert("dbo.orders", {"id"});
    fx().keys.insert("orders", {"id"});
    fx().keys.insert("#orders", {"id"});
    fx().exact("use [master]");
    fx().exact("use [arch]");
    fx().pattern("select i\\.name, c\\.name from \\[arch\\]\\.sys\\.indexes .*").returns({column("", "sysname"), column("", "sysname")},
                                                                                       {{"PK_Orders", "id"}});
    fx().pattern("select i\\.name, c\\.name from \\[tempdb\\]\\.sys\\.indexes .*\\[#Orders\\].*")
        .returns({column("", "sysname"), column("", "sysname")}, {{"PK_t", "id"}});
    fx().pattern("(UPDATE|INSERT|DELETE) .*").affects(1);
    fx().pattern("SELECT .* WHERE \\[id\\] = \\?").returns(orderColumns(""), {{9, "c", QVariant(), QVariant()}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->setCurrentDatabase("master");
        fx().exact("use [sales]\nselect * from Orders").returns(orderColumns(c.updateTable.isEmpty() ? "Orders" : ""),
                                                                  {{1, "a", "1.50", "n"}})
            .once();
        q.SetUpdateTableName(c.updateTable);
        q.SetKeyRequired(true); // the key is read with the rows
        q.SQL().SetText("use [sales]\r\nselect * from Orders");
        q.Open();
        ASSERT_TRUE(q.Updatable());
        // Another window moves the session.
        Query other;
        other.SetConnection(&conn);
        other.SQL().SetText("use [master]");
        other.ExecSQL();
        ASSERT_EQ(conn.CurrentDatabase(), "master");
        session->clearRecord();
        q.Edit();
        q.FieldByName("name")->SetAsString("b");
        q.Post();
        q.Append();
        q.FieldByName("id")->SetAsInteger(9);
        q.FieldByName("name")->SetAsString("c");
        q.Post();
        q.Delete();
        const QString t = c.written;
        EXPECT_EQ(session->statements(),
                  QStringList({"UPDATE " + t + " SET [name] = ? WHERE [id] = ?", "INSERT INTO " + t + " ([id], [name]) VALUES (?, ?)",
                               "SELECT [id], [name], [qty], [note] FROM " + t + " WHERE [id] = ?",
                               "DELETE FROM " + t + " WHERE [id] = ?"}));
        q.Close();
    }
}

// When the session tells its database but not the one of a result, the result is read-only: a
// write by a name without its database could land in another database.
TEST_F(Scripted, AResultFromAnUnknownDatabaseIsNotWritten)
{
    fx().keys.insert("dbo.orders", {"id"});
    fx().exact("select * from Orders").returns(orderColumns("Orders"), {{1, "a", "1.50", "n"}});
    q.SQL().SetText("select * from Orders");
    q.Open(); // the session tells no database: the name is written as read
    EXPECT_TRUE(q.Updatable());
    EXPECT_FALSE(q.DatabaseUnknown());
    q.Close();
    // A driver that tells the session's database but left this result without one.
    struct Unstamped : ScriptedSession {
        QString currentDatabase() const override { return "sales"; }
    };
    auto unstamped = std::make_shared<Unstamped>();
    unstamped->fixture() = session->fixture();
    Connection c2;
    c2.SetDriver(unstamped);
    c2.Open();
    Query q2;
    q2.SetConnection(&c2);
    q2.SQL().SetText("select * from Orders");
    q2.Open();
    EXPECT_FALSE(q2.Updatable());
    EXPECT_TRUE(q2.DatabaseUnknown());
    EXPECT_FALSE(q2.CanModify());
    EXPECT_EQ(q2.UpdateTable(), QString());
}

// A query that stays in its database runs a later statement where its first one ran, in the
// same batch, once the session has moved; a bound statement sends the switch as its own batch.
TEST_F(Scripted, AQueryThatStaysInItsDatabaseRunsThereAgain)
{
    session->setCurrentDatabase("sales");
    fx().exact("use [master]");
    fx().exact("use [sales]");
    Query other;
    other.SetConnection(&conn);
    other.SQL().SetText("use [sales]");
    other.ExecSQL(); // the connection hears where the session is
    fx().exact("select * from Orders where id = ?").returns(orderColumns("Orders"), {{1, "a", "1.50", "n"}});
    q.SetStaysInDatabase(true);
    // The switch ends with ";": a statement that begins with WITH must follow one so ended.
    for (const QString read : {"select * from Orders", "with o as (select * from Orders) select * from o"}) {
        SCOPED_TRACE(read.toStdString());
        fx().exact(read).returns(orderColumns("Orders"), {{1, "a", "1.50", "n"}});
        fx().exact("use [sales];\n" + read).returns(orderColumns("Orders"), {{1, "a", "1.50", "n"}});
        other.SQL().SetText("use [sales]");
        other.ExecSQL();
        q.SetStatementDatabase({});
        q.SQL().SetText(read);
        q.Open();
        EXPECT_EQ(q.StatementDatabase(), "sales");
        other.SQL().SetText("use [master]");
        other.ExecSQL();
        session->clearRecord();
        ASSERT_TRUE(q.Requery());
        // The session goes back to where it was after the read.
        EXPECT_EQ(session->statements(), QStringList({"use [sales];\n" + read, "use [master]"}));
        QString useLine, rest;
        ASSERT_TRUE(splitLeadingUse(session->statements().value(0), useLine, rest));
        EXPECT_EQ(useLine, "use [sales]");
        EXPECT_EQ(rest, read);
    }
    session->clearRecord();
    q.SQL().SetText("select * from Orders where id = :id");
    q.ParamByName("id").SetValue(1);
    other.ExecSQL();
    q.Open();
    EXPECT_EQ(session->statements(), QStringList({"use [master]", "use [sales]", "select * from Orders where id = ?", "use [master]"}));
    // Told to forget it, the query runs where the session is.
    other.ExecSQL();
    session->clearRecord();
    q.SetStatementDatabase({});
    q.SQL().SetText("select * from Orders");
    q.Open();
    EXPECT_EQ(session->statements(), QStringList({"select * from Orders"}));
    // A database named in another case is another one under a case-sensitive collation.
    fx().exact("use [SALES]");
    other.SQL().SetText("use [sales]");
    other.ExecSQL();
    q.Close();
    q.SetStatementDatabase({});
    q.Open();
    ASSERT_EQ(q.StatementDatabase(), "sales");
    other.SQL().SetText("use [SALES]");
    other.ExecSQL();
    session->clearRecord();
    ASSERT_TRUE(q.Requery());
    EXPECT_EQ(session->statements(), QStringList({"use [sales];\nselect * from Orders", "use [SALES]"}));
    EXPECT_EQ(conn.CurrentDatabase(), "SALES");
}

// No grid action moves the session: the open that reads a result's key, the re-read and the
// re-open of a statement that ran in another database, and the write that reads the key then,
// each leave the session in the database it was in. A key in another database is read there
// by the catalog's three-part names; a temporary table's key in tempdb.
TEST_F(Scripted, GridActionsLeaveTheSessionInItsDatabase)
{
    const QString keyRead = "select i.name, c.name from \\[%1\\]\\.sys\\.indexes i .* where i\\.object_id = "
                            "object_id\\(N'%2'\\) .*";
    const std::vector<ColumnDesc> keyColumns{column("index", "sysname"), column("column", "sysname")};
    fx().pattern(keyRead.arg("(auda|audb)", "\\[(auda|audb)\\]\\.\\[dbo\\]\\.\\[k\\]")).returns(keyColumns, {{"PK_k", "id"}});
    fx().pattern(keyRead.arg("tempdb", "\\[tempdb\\]\\.\\.\\[#t\\]")).returns(keyColumns, {{"PK_t", "id"}});
    fx().pattern("use \\[(auda|audb)\\]");
    fx().exact("select * from #t").returns(orderColumns("#t"), {{2, "a", "1.50", "n"}});
    fx().pattern("(use \\[auda\\];\\n)?select \\* from (audb\\.dbo\\.k|k)( order by 1)?")
        .returns(orderColumns("k"), {{2, "a", "1.50", "n"}});
    fx().pattern("UPDATE .*").affects(1);
    Query other; // the user's own "use"
    other.SetConnection(&conn);
    const auto use = [&](const QString& db) {
        other.SQL().SetText("use [" + db + "]");
        other.ExecSQL();
    };
    struct Case {
        const char* what;
        QString before;           // where the session is when the rows are read
        QString read;             // the statement
        QString updateTable;      // the table the window names ("" : the one the driver reports)
        bool keyAtOpen;           // the key is read with the rows
        QString userMovesTo;      // the user's "use" after the read ("": none)
        std::function<void()> action;
        QString sent;             // the statement the action sends (pattern), besides "use" lines
    };
    const auto edit = [&] {
        q.Edit();
        q.FieldByName("name")->SetAsString("b");
        q.Post();
    };
    const auto resort = [&] {
        q.SQL().SetText("select * from k order by 1");
        q.Open();
    };
    const Case cases[] = {
        {"open, a key in another database", "auda", "select * from audb.dbo.k", "audb.dbo.k", true, "", [] {}, ""},
        {"write, a key in another database", "auda", "select * from audb.dbo.k", "audb.dbo.k", false, "", edit,
         "UPDATE [audb].[dbo].[k] SET [name] = ? WHERE [id] = ?"},
        {"open, a temporary table", "auda", "select * from #t", "#t", true, "", [] {}, ""},
        {"write, a temporary table", "auda", "select * from #t", "#t", false, "", edit, "UPDATE [#t] SET [name] = ? WHERE [id] = ?"},
        {"re-read after the user moved", "auda", "select * from k", "", false, "audb", [&] { ASSERT_TRUE(q.Requery()); },
         "use [auda];\nselect * from k"},
        {"re-sort after the user moved", "auda", "select * from k", "", false, "audb", resort, "use [auda];\nselect * from k order by 1"},
        {"write after the user moved", "auda", "select * from k", "", false, "audb", edit,
         "UPDATE [auda].[dbo].[k] SET [name] = ? WHERE [id] = ?"},
    };
    fx().keys.insert("dbo.k", {"id"});
    q.SetStaysInDatabase(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->setCurrentDatabase(c.before);
        use(c.before);
        q.Close();
        q.SetStatementDatabase({});
        q.SetUpdateTableName(c.updateTable);
        q.SetKeyRequired(c.keyAtOpen);
        q.SQL().SetText(c.read);
        session->clearRecord();
        q.Open();
        ASSERT_TRUE(q.Updatable());
        const QString expected = c.userMovesTo.isEmpty() ? c.before : c.userMovesTo;
        if (!c.userMovesTo.isEmpty())
            use(c.userMovesTo);
        EXPECT_EQ(conn.CurrentDatabase(), expected);
        c.action();
        EXPECT_EQ(conn.CurrentDatabase(), expected);
        EXPECT_EQ(q.WriteKeys(), QStringList{"id"});
        EXPECT_EQ(conn.CurrentDatabase(), expected);
        QStringList sent;
        for (const QString& s : session->statements())
            if (s.contains('\n') || (!s.startsWith("use ") && !s.startsWith("select i.name")))
                sent << s;
        if (!c.sent.isEmpty())
            EXPECT_EQ(sent.last(), c.sent);
        for (const QString& s : session->statements())
            EXPECT_FALSE(s == "use [audb]" && c.userMovesTo.isEmpty()) << "the session was moved to read the key";
    }
    // A database named in another case is another one under a case-sensitive collation: the
    // key is read there by name, not from the session's database.
    fx().pattern(keyRead.arg("AUDA", "\\[AUDA\\]\\.\\[dbo\\]\\.\\[k\\]")).returns(keyColumns, {{"PK_k", "id"}});
    fx().exact("select * from AUDA.dbo.k").returns(orderColumns("k"), {{2, "a", "1.50", "n"}});
    use("auda");
    q.Close();
    q.SetStatementDatabase({});
    q.SetUpdateTableName("AUDA.dbo.k");
    q.SetKeyRequired(true);
    q.SQL().SetText("select * from AUDA.dbo.k");
    session->clearRecord();
    q.Open();
    EXPECT_EQ(q.WriteKeys(), QStringList{"id"});
    EXPECT_TRUE(session->statements().filter(QRegularExpression("^select i\\.name, c\\.name from \\[AUDA\\]\\.sys\\.indexes ")).size() == 1)
        << session->statements().join(" | ").toStdString();
    EXPECT_EQ(conn.CurrentDatabase(), "auda");
    q.SetKeyRequired(false);
    // Before 2005 the key is read from the system tables of that database, a quote in a name
    // doubled once.
    conn.Params().setValue("ServerVersion", "8");
    fx().pattern("select i\\.name, c\\.name from \\[audb\\]\\.\\.sysindexes i join \\[audb\\]\\.\\.sysindexkeys k .*")
        .returns(keyColumns, {{"PK_k", "id"}, {"PK_k", "n"}, {"UQ_k", "v"}});
    use("auda");
    q.Close();
    fx().exact("select * from audb.dbo.[o'k]").returns(orderColumns(""), {{2, "a", "1.50", "n"}});
    q.SetUpdateTableName("audb.dbo.[o'k]");
    q.SQL().SetText("select * from audb.dbo.[o'k]");
    session->clearRecord();
    q.Open();
    EXPECT_EQ(q.WriteKeys(), QStringList({"id", "n"}));
    EXPECT_EQ(conn.CurrentDatabase(), "auda");
    ASSERT_FALSE(session->statements().isEmpty());
    EXPECT_TRUE(session->statements().join("\n").contains("where i.id = object_id(N'[audb].[dbo].[o''k]') and i.indid between 1 and 254"))
        << session->statements().join("\n").toStdString();
}

// A batch the program writes for itself in another database ("use [db]" first) leaves the
// session where the server last said it was: in the same batch when the text goes as one, by a
// "use" of its own when the text goes with bound values or failed before its end. Nothing more is
// sent when the session is already in that database (with bound values not even the "use"
// itself), when the batch says "use" again (its
// second line is where it meant to go), or when it is a "use" alone; a query that runs the
// user's text goes where the text says. A database is named exactly: under a case-sensitive
// collation "SALES" is another database than "sales".
TEST_F(Scripted, AProgramsOwnBatchInAnotherDatabaseLeavesTheSessionWhereItWas)
{
    const std::vector<ColumnDesc> names{column("name", "sysname")};
    fx().pattern("use \\[(sales|master|msdb)\\]");
    fx().exact("use [master]\nselect name from sys.databases").returns(names, {{"master"}});
    fx().exact("use [sales]\nselect name from sys.tables").returns(names, {{"t"}});
    // Under a case-sensitive collation "SALES" is another database than "sales".
    fx().exact("use [SALES]\nselect name from sys.tables").returns(names, {{"T"}});
    fx().exact("use [SALES]");
    // " sales", its name beginning with a blank, is another database than "sales" too.
    fx().exact("use [ sales]\nselect name from sys.tables").returns(names, {{"t2"}});
    fx().exact("use [ sales]");
    fx().exact("select name from sys.tables").returns(names, {{"t"}});
    fx().exact("select name from sysusers where name = ?").returns(names, {{"dbo"}});
    fx().exact("use [master]\nalter database [x] set read_only").affects(0);
    fx().exact("use [master]\nselect broken").fails("Invalid column name 'broken'.", "42S22", 207);
    fx().exact("select broken where name = ?").fails("Invalid column name 'broken'.", "42S22", 207);
    fx().exact("use [master]\nselect 1").returns({column("", "int")}, {{1}});
    fx().pattern("use \\[master\\]\ndrop database .*");
    fx().pattern("use \\[master\\]\n/\\* drop database \\[sales\\] \\*/ drop database .*");
    struct Case {
        const char* what;
        QString text;
        QString param;      // a bound value ("": none)
        bool programs;      // the program's own text, else the user's
        QStringList sent;
        QString after;      // the session's database after it
        bool fails;
        bool prepared = false; // kept prepared, as the check's catalog read
    };
    const Case cases[] = {
        {"a read in master, one batch", "use [master]\r\nselect name from sys.databases", "", true,
         {"use [master]\nselect name from sys.databases\nuse [sales]"}, "sales", false},
        {"a read with a bound value", "use [master]\r\nselect name from sysusers where name = :n", "dbo", true,
         {"use [master]", "select name from sysusers where name = ?", "use [sales]"}, "sales", false},
        {"an apply in master", "use [master]\r\nalter database [x] set read_only", "", true,
         {"use [master]\nalter database [x] set read_only\nuse [sales]"}, "sales", false},
        {"a read where the session is", "use [sales]\r\nselect name from sys.tables", "", true,
         {"use [sales]\nselect name from sys.tables"}, "sales", false},
        {"a read in a database named in another case", "use [SALES]\r\nselect name from sys.tables", "", true,
         {"use [SALES]\nselect name from sys.tables\nuse [sales]"}, "sales", false},
        {"a prepared read where the session is", "use [sales]\r\nselect name from sys.tables", "", true,
         {"select name from sys.tables"}, "sales", false, true},
        {"a read with a bound value where the session is", "use [sales]\r\nselect name from sysusers where name = :n",
         "dbo", true, {"select name from sysusers where name = ?"}, "sales", false},
        {"the user's text with a bound value where the session is",
         "use [sales]\r\nselect name from sysusers where name = :n", "dbo", false,
         {"use [sales]", "select name from sysusers where name = ?"}, "sales", false},
        {"a prepared read in a database named in another case", "use [SALES]\r\nselect name from sys.tables", "", true,
         {"use [SALES]", "select name from sys.tables", "use [sales]"}, "sales", false, true},
        {"a read in a database whose name begins with a blank", "use [ sales]\r\nselect name from sys.tables", "", true,
         {"use [ sales]\nselect name from sys.tables\nuse [sales]"}, "sales", false},
        {"a prepared read in a database whose name begins with a blank", "use [ sales]\r\nselect name from sys.tables", "", true,
         {"use [ sales]", "select name from sys.tables", "use [sales]"}, "sales", false, true},
        {"a read that fails", "use [master]\r\nselect broken", "", true,
         {"use [master]\nselect broken\nuse [sales]", "use [sales]"}, "sales", true},
        {"a read with a bound value that fails", "use [master]\r\nselect broken where name = :n", "x", true,
         {"use [master]", "select broken where name = ?", "use [sales]"}, "sales", true},
        {"a batch that goes on to another database", "use [master]\r\nselect 1\r\nuse [msdb]", "", true,
         {"use [master]\nselect 1\nuse [msdb]"}, "msdb", false},
        {"a use alone", "use [master]", "", true, {"use [master]"}, "master", false},
        // The database the session was in is gone: the session stays where the batch went.
        {"a drop of the session's own database", "use [master]\r\ndrop database [sales]", "", true,
         {"use [master]\ndrop database [sales]"}, "master", false},
        {"a drop of it among others, named in another case", "use [master]\r\ndrop database if exists x, [SALES]", "", true,
         {"use [master]\ndrop database if exists x, [SALES]"}, "master", false},
        {"a drop of another database", "use [master]\r\ndrop database [sales2], [sales ]", "", true,
         {"use [master]\ndrop database [sales2], [sales ]\nuse [sales]"}, "sales", false},
        {"a drop of it in a comment", "use [master]\r\n/* drop database [sales] */ drop database [x]", "", true,
         {"use [master]\n/* drop database [sales] */ drop database [x]\nuse [sales]"}, "sales", false},
        {"the user's text", "use [master]\r\nselect name from sys.databases", "", false,
         {"use [master]\nselect name from sys.databases"}, "master", false},
    };
    Query mover;
    mover.SetConnection(&conn);
    session->setCurrentDatabase("sales");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mover.SQL().SetText("use [sales]");
        mover.ExecSQL();
        ASSERT_EQ(conn.CurrentDatabase(), "sales");
        q.Close();
        q.SetKeepsSessionDatabase(c.programs);
        q.SetKeepPrepared(c.prepared);
        q.SQL().SetText(c.text);
        if (!c.param.isEmpty())
            q.Params()[0].SetAsWideString(c.param);
        session->clearRecord();
        const bool reads = !c.text.contains("alter") && c.text.contains("select");
        bool failed = false;
        try {
            if (reads)
                q.Open();
            else
                q.ExecSQL();
        } catch (const qv::EDatabaseError& e) {
            failed = true;
            EXPECT_TRUE(e.message().contains("Invalid column name 'broken'.")) << e.message().toStdString();
        }
        EXPECT_EQ(failed, c.fails);
        // Every batch sent is one round trip: the list is what the read costs.
        EXPECT_EQ(session->statements(), c.sent);
        EXPECT_EQ(conn.CurrentDatabase(), c.after);
        if (reads && !failed)
            EXPECT_FALSE(q.Eof());
    }
}
