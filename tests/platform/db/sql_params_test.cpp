#include "platform/db/sql_params.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

TEST(SqlParams, NamesByTheMarkerRule)
{
    struct Case {
        QString sql;
        QStringList names;
        QString text;
    };
    const Case cases[] = {
        {QStringLiteral("select * from t where c = :ＣＯＤＥ１"), {QStringLiteral("ＣＯＤＥ１")}, QStringLiteral("select * from t where c = ?")},
        {QStringLiteral("x = :A１B)"), {QStringLiteral("A１B")}, QStringLiteral("x = ?)")},
        {QStringLiteral("x=:ｉｄ１２,"), {QStringLiteral("ＩＤ１２")}, QStringLiteral("x=?,")},
        {QStringLiteral(":a + :b - :a"), {"A", "B"}, QStringLiteral("? + ? - ?")},
        {QStringLiteral(":x_1$#y!"), {"X_1$#Y"}, QStringLiteral("?!")},
        {QStringLiteral(":s.t + :u."), {"S.T", "U"}, QStringLiteral("? + ?.")},
        {QStringLiteral(":\"my name\" :[other one]"), {"my name", "other one"}, QStringLiteral("? ?")},
        {QStringLiteral("名前 = :名前"), {QStringLiteral("名前")}, QStringLiteral("名前 = ?")},
        // nothing inside literals, identifiers, comments or "::"
        {QStringLiteral("select 'it'':x' , [a:b], \"c:d\" -- :c\n/* :e /* :f */ :g */ from ::fn_x(:p)"), {"P"},
         QStringLiteral("select 'it'':x' , [a:b], \"c:d\" -- :c\n/* :e /* :f */ :g */ from ::fn_x(?)")},
        {QStringLiteral("select N'a:b', :q"), {"Q"}, QStringLiteral("select N'a:b', ?")},
        {QStringLiteral("a : b :"), {}, QStringLiteral("a : b :")},
        {QStringLiteral("'unterminated :x"), {}, QStringLiteral("'unterminated :x")},
        // A quoted name not closed runs to the text's end, its last character kept.
        {QStringLiteral(":[abc"), {"abc"}, QStringLiteral("?")},
        {QStringLiteral("x = :\"ab"), {"ab"}, QStringLiteral("x = ?")},
        // Comments and numbers as the server reads them: a CR ends a line comment, "1E-" is a
        // number and the "-" after it no comment.
        {QStringLiteral("-- :a\r:b"), {"B"}, QStringLiteral("-- :a\r?")},
        {QStringLiteral("select 1E--:x"), {"X"}, QStringLiteral("select 1E--?")},
        {QStringLiteral("/* :a /* :b */ :c */ :d"), {"D"}, QStringLiteral("/* :a /* :b */ :c */ ?")},
        {QStringLiteral("/* open :a"), {}, QStringLiteral("/* open :a")},
    };
    for (const auto& c : cases) {
        const ParsedSql p = parseParams(c.sql);
        EXPECT_EQ(p.names, c.names) << c.sql.toStdString();
        EXPECT_EQ(p.text, c.text) << c.sql.toStdString();
    }
}

TEST(SqlParams, OneNameBindsAtEveryPlace)
{
    const ParsedSql p = parseParams(QStringLiteral(":a … :b … :a"));
    EXPECT_EQ(p.names, QStringList({"A", "B"}));
    EXPECT_EQ(p.bindings, std::vector<int>({0, 1, 0}));
}

TEST(SqlParams, NameLengthLimit)
{
    const QString ok(255, QLatin1Char('n'));
    EXPECT_EQ(parseParams(":" + ok).names.value(0).size(), 255);
    EXPECT_THROW(parseParams(":" + ok + "n"), qv::EDatabaseError);
    EXPECT_THROW(parseParams(":[" + ok + "n]"), qv::EDatabaseError);
}

TEST(SqlParams, StatementKind)
{
    EXPECT_EQ(statementKind("  -- note\n/* x */ SELECT 1"), StatementKind::Select);
    EXPECT_EQ(statementKind("with c as (select 1 a) select * from c"), StatementKind::Select);
    EXPECT_EQ(statementKind("(select 1)"), StatementKind::Select);
    EXPECT_EQ(statementKind("exec sp_who"), StatementKind::Execute);
    EXPECT_EQ(statementKind("EXECUTE p"), StatementKind::Execute);
    EXPECT_EQ(statementKind("{call p}"), StatementKind::Execute);
    EXPECT_EQ(statementKind("update t set a = 1"), StatementKind::Other);
    EXPECT_EQ(statementKind("selected"), StatementKind::Other);
    // The first token as the server reads it: "select8" is a name; a CR ends a comment.
    EXPECT_EQ(statementKind("select8"), StatementKind::Other);
    EXPECT_EQ(statementKind("exec_x 1"), StatementKind::Other);
    EXPECT_EQ(statementKind("select*from t"), StatementKind::Select);
    EXPECT_EQ(statementKind("-- x\rexec p"), StatementKind::Execute);
    EXPECT_EQ(statementKind("/* a /* b */ select */ exec p"), StatementKind::Execute);
    EXPECT_EQ(statementKind(""), StatementKind::Other);
}

TEST(SqlParams, LeadingUse)
{
    QString use, rest;
    ASSERT_TRUE(splitLeadingUse("use [my db]\r\nselect ?", use, rest));
    EXPECT_EQ(use, "use [my db]");
    EXPECT_EQ(rest, "select ?");
    ASSERT_TRUE(splitLeadingUse("-- c\nUSE [a\r\nb];select 1", use, rest));
    EXPECT_EQ(use, "USE [a\r\nb]");
    EXPECT_EQ(rest, "select 1");
    EXPECT_FALSE(splitLeadingUse("select 1 use", use, rest));
    EXPECT_FALSE(splitLeadingUse("user_x", use, rest));
    EXPECT_FALSE(splitLeadingUse("use", use, rest));
    // A comment that a CR ends before it; a block comment inside the line is the line's.
    ASSERT_TRUE(splitLeadingUse("-- c\ruse db /* a\nb */\nselect 1", use, rest));
    EXPECT_EQ(use, "use db /* a\nb */");
    EXPECT_EQ(rest, "select 1");
    // A statement on the same line: the name ends at its bracket, the statement is the rest.
    ASSERT_TRUE(splitLeadingUse("use [my db] select 1", use, rest));
    EXPECT_EQ(use, "use [my db]");
    EXPECT_EQ(rest, "select 1");
    EXPECT_EQ(useLineDatabase(use), "my db");
    // The name as its quotes hold it: a blank at its start or end is the name's.
    const struct {
        const char* line;
        const char* database;
    } named[] = {
        {"use [ Sales]", " Sales"},
        {"use [Sales ];", "Sales "},
        {"USE /* c */ \" Sales\" -- d", " Sales"},
        {"use [a]]b]", "a]b"},
        {"use [x'y]", "x'y"},
        {"use \"a\"\"b\"", "a\"b"},
        {"use [d.b]", "d.b"},
        {"use [%1]", "%1"},
        {"use [ 販売]", " 販売"},
        {"use sales;", "sales"},
        {"use Sales", "Sales"},
        {"use", ""},
        {"use ;", ""},
        {"select 1", ""},
    };
    for (const auto& n : named)
        EXPECT_EQ(useLineDatabase(QString::fromUtf8(n.line)), QString::fromUtf8(n.database)) << n.line;
    ASSERT_TRUE(splitLeadingUse("use master select name from sys.databases", use, rest));
    EXPECT_EQ(use, "use master");
    EXPECT_EQ(rest, "select name from sys.databases");
    // The ";" that ends the line may follow its line break, past blanks and comments; a second
    // ";" is the rest's, as the user wrote it.
    const struct {
        const char* text;
        const char* rest;
    } ended[] = {
        {"use [db]\n;select 1", "select 1"},
        {"use [db]\r;select 1SET", "select 1SET"},
        {"use [db]\r\n  -- c\n /* d */ ;\r\nwith x as (select 1 a) select a from x", "with x as (select 1 a) select a from x"},
        {"use [db];;select 1", ";select 1"},
        {"use [db]\n;", ""},
        {"use [db]\nselect ';'", "select ';'"},
    };
    for (const auto& e : ended) {
        ASSERT_TRUE(splitLeadingUse(QString::fromUtf8(e.text), use, rest)) << e.text;
        EXPECT_EQ(use, "use [db]") << e.text;
        EXPECT_EQ(rest, QString::fromUtf8(e.rest)) << e.text;
    }
}
