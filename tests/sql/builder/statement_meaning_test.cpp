/*
 * Checks the reader that turns one SQL statement into a normalised form, and two helpers that work
 * on plain SQL text. ReadStatementMeaning sets a flag telling whether it could parse the text, and
 * fills in a text that is compared for equality, so two statements count as the same when both are
 * understood and their texts match. The same result also carries the conditions, the tables and an
 * outer join mark. No state passes from one test to the next, and most checks are tables of inputs
 * with expected results, so a new rule usually needs just another row.
 */
#include "sql/statement_meaning.h"

#include <gtest/gtest.h>

using namespace qv;

// Pairs of statements the reader must tell apart or take as one: the rewrites the query builder
// makes (a join moved into WHERE, conditions reordered, brackets, AS) mean the same; a lost
// connective, a moved parenthesis, an outer join written as an inner one, another schema or
// database, another alias or another literal do not.
TEST(StatementMeaning, SameAndDifferentMeanings)
{
    // AND binds tighter than OR, so "a = 1 or b = 2 and c = 3" equals "a = 1 or (b = 2 and c = 3)"
    // and differs from "(a = 1 or b = 2) and c = 3". The members of an AND and the columns of
    // GROUP BY may change places. The tables in FROM, the keys of ORDER BY and the columns of an
    // INSERT may not, because their order shows in the result.
    const struct {
        // This side has to be readable in every pair, even where the meanings differ. Put the
        // well-formed statement here and the damaged one in b.
        const char* a;
        // Names match without regard to letter case or the style of quoting, while a string
        // literal counts letter by letter, its N prefix included. A name is not completed from
        // defaults: Shop..Orders and Shop.dbo.Orders stay different.
        const char* b;
        // False is also met when b cannot be read. The pair whose second text lost the AND between
        // "c.id = o.cid" and "c.id = 1" passes either way, as long as it is not taken for the
        // first.
        bool same;
    } cases[] = {
        // joins
        {"select o.id from dbo.Orders o inner join dbo.Customers c on c.id = o.cid where c.id = 1",
         "SELECT o.id FROM dbo.Orders o, dbo.Customers c WHERE c.id = o.cid AND c.id = 1", true},
        {"select o.id from dbo.Orders o join dbo.Customers c on c.id = o.cid where c.id = 1",
         "SELECT o.id FROM dbo.Orders o, dbo.Customers c WHERE c.id = 1 AND c.id = o.cid", true},
        {"select o.id from dbo.Orders o inner join dbo.Customers c on c.id = o.cid where c.id = 1",
         "SELECT o.id FROM dbo.Orders o, dbo.Customers c WHERE c.id = o.cid c.id = 1", false},
        {"select o.id from Orders o cross join Customers c", "select o.id from Orders o, Customers c", true},
        {"select o.id from Orders o left join Customers c on c.id = o.cid",
         "select o.id from Orders o, Customers c where c.id = o.cid", false},
        {"select o.id from Orders o left join Customers c on c.id = o.cid and c.k = 1",
         "select o.id from Orders o left join Customers c on c.id = o.cid where c.k = 1", false},
        {"select o.id from Orders o left outer join Customers c on c.id = o.cid",
         "select o.id from Orders o left join Customers c on c.id = o.cid", true},
        {"select o.id from Orders o right join Customers c on c.id = o.cid",
         "select o.id from Orders o left join Customers c on c.id = o.cid", false},
        {"select a.x from A a join B b on a.id = b.id join C c on c.id = b.id and c.k > 2",
         "select a.x from A a, B b, C c where c.k > 2 and a.id = b.id and c.id = b.id", true},
        {"select a.x from A a, B b", "select a.x from B b, A a", false}, // SELECT * order follows the tables
        // connectives and parentheses
        {"select * from t where a = 1 or b = 2 and c = 3", "select * from t where (a = 1 or b = 2) and c = 3", false},
        {"select * from t where a = 1 or b = 2 and c = 3", "select * from t where a = 1 or (b = 2 and c = 3)", true},
        {"select * from t where (a = 1) and ((b = 2))", "select * from t where b = 2 and a = 1", true},
        {"select * from t where not a = 1 and b = 2", "select * from t where not (a = 1 and b = 2)", false},
        {"select * from t where not (a = 1) and b = 2", "select * from t where b = 2 and not a = 1", true},
        {"select * from t where a <> 1", "select * from t where a != 1", true},
        {"select * from t where a < 1", "select * from t where a <= 1", false},
        {"select * from t where (a + 1) * 2 > 3", "select * from t where a + 1 * 2 > 3", false},
        // BETWEEN, IN, LIKE, NULL, EXISTS, sub-queries
        {"select * from t where a between 1 and 5 and b = 2", "select * from t where b = 2 and a between 1 and 5", true},
        {"select * from t where a between 1 and 5", "select * from t where a between 1 and 6", false},
        {"select * from t where a not between 1 and 5", "select * from t where a between 1 and 5", false},
        {"select * from t where a in (1, 2, 3)", "select * from t where a in (1,2,3)", true},
        {"select * from t where a in (1, 2, 3)", "select * from t where a in (1, 2)", false},
        {"select * from t where a not in (select x from u where y = 1 and z = 2)",
         "select * from t where a not in (select x from u where z = 2 and y = 1)", true},
        {"select * from t where a in (select x from u where y = 1 or z = 2 and w = 3)",
         "select * from t where a in (select x from u where (y = 1 or z = 2) and w = 3)", false},
        {"select * from t where exists (select 1 from u where u.id = t.id)",
         "select * from t where exists(select 1 from u where u.id = t.id)", true},
        {"select * from t where name like 'A%' escape '!'", "select * from t where name like 'A%'", false},
        {"select * from t where name is not null", "select * from t where name is null", false},
        {"select * from t where a > all (select x from u)", "select * from t where a > any (select x from u)", false},
        {"select * from t where a > some (select x from u)", "select * from t where a > any (select x from u)", true},
        // names, aliases, literals
        {"select [o].[Order ID] from [dbo].[Orders] as [o]", "select O.[order id] from DBO.ORDERS O", true},
        {"select o.id from Shop.dbo.Orders o", "select o.id from dbo.Orders o", false},
        {"select o.id from dbo.Orders o", "select o.id from Orders o", false},
        {"select o.id from Shop..Orders o", "select o.id from Shop.dbo.Orders o", false},
        {"select o.id from Orders o", "select o.id from Orders p", false},
        {"select Orders.id from Orders Orders", "select Orders.id from Orders", true},
        {"select o.id as n from Orders o", "select n = o.id from Orders o", true},
        {"select o.id n from Orders o", "select o.id as n from Orders o", true},
        {"select o.id from Orders o", "select o.id n from Orders o", false},
        {"select * from t where s = 'Abc'", "select * from t where s = 'abc'", false},
        {"select * from t where s = N'Abc'", "select * from t where s = 'Abc'", false},
        {"select * from t where [order] = 1", "select * from t where \"order\" = 1", true},
        {"select count(*) from t group by a, b", "select COUNT(*) from t group by b, a", true},
        {"select a from t order by a, b desc", "select a from t order by a asc, b desc", true},
        {"select a from t order by a, b desc", "select a from t order by b desc, a", false},
        {"select top 5 a from t", "select top (5) a from t", true},
        {"select distinct a from t", "select a from t", false},
        {"select a from t having count(*) > 1 and max(b) = 2", "select a from t having max(b) = 2 and count(*) > 1", true},
        // other statements
        {"update dbo.t set a = 1, b = 'x' where c = 2", "UPDATE dbo.t SET a = 1, b = 'x' WHERE c = 2", true},
        {"update dbo.t set a = 1 where c = 2 or d = 3", "update dbo.t set a = 1 where c = 2", false},
        {"delete from t where a = 1", "delete t where a = 1", true},
        {"insert into t (a, b) values (1, 'x')", "INSERT INTO t (a, b) VALUES(1, 'x')", true},
        {"insert into t (a, b) values (1, 'x')", "INSERT INTO t (b, a) VALUES(1, 'x')", false},
        {"create view v as select a from t", "CREATE VIEW v AS SELECT a FROM t", true},
    };
    for (const auto& c : cases) {
        // The assertions on the understood flag print no SQL of their own, so the trace is what
        // names the failing pair.
        SCOPED_TRACE(std::string(c.a) + "  |  " + c.b);
        const StatementMeaning a = ReadStatementMeaning(QString::fromUtf8(c.a));
        const StatementMeaning b = ReadStatementMeaning(QString::fromUtf8(c.b));
        // Without this a pair marked as different could pass although the reader had failed on
        // both texts. A failure here ends the whole test, so later pairs are not tried.
        ASSERT_TRUE(a.understood);
        if (!c.same && !b.understood)
            continue; // a text the reader cannot read means nothing the other does
        // At this point it can fail just for pairs marked as the same. It keeps two unread
        // statements from passing as equal because their texts happen to match.
        ASSERT_TRUE(b.understood);
        // Comparing the equality with the flag covers both directions: equal texts fail a pair
        // marked as different, and unequal texts fail a pair marked as the same.
        EXPECT_EQ(a.text == b.text, c.same) << a.text.toStdString() << "\n" << b.text.toStdString();
    }
}

// Statements outside the grammar are not understood: the builder then keeps the text.
TEST(StatementMeaning, WhatTheGrammarDoesNotHoldIsNotUnderstood)
{
    // Three groups are mixed here: valid SQL that the grammar leaves out, such as UNION, table
    // hints and common table expressions; texts that break off inside a condition, parenthesis,
    // string or comment; and an INSERT naming two columns but giving one value. A row has to move
    // to the table above once the grammar learns its construct.
    const char* const texts[] = {
        "select a from t union select b from u",
        "select a into #x from t",
        "select a from t with (nolock)",
        "select a from t option (recompile)",
        "with c as (select 1 x) select x from c",
        "select a from t; select b from u",
        "select a from (t join u on t.id = u.id)",
        "select a from t where",
        "select a from t where a = ",
        "select a from t where (a = 1",
        "select a from t where a = 'x",
        "select a from t where a = 1 /* open",
        "select a from t for xml auto",
        "insert into t (a, b) values (1)",
        "insert into t select * from u",
        "exec p",
        "",
    };
    for (const char* t : texts)
        EXPECT_FALSE(ReadStatementMeaning(QString::fromUtf8(t)).understood) << t;
}

// The conditions the builder takes one by one: the ON conditions of inner joins, then the WHERE
// conditions, each as written; a parenthesised AND gives its members, anything else stays whole.
TEST(StatementMeaning, ConditionsAsWritten)
{
    // The line breaks are CR LF as in edited text, and the literal 'a b' holds a space, so an
    // entry cut at white space or rebuilt with other spacing would show up.
    const StatementMeaning m = ReadStatementMeaning(
        "select o.id from dbo.Orders o inner join dbo.Customers c on c.CustomerID = o.CustomerID and c.k = 'a b'\r\n"
        "join Lines l on l.oid = o.id\r\n"
        "where (c.x = 1 and c.y between 2 and 3) and (c.z = 1 or c.w = 2) and not c.v in (1, 2)\r\n"
        "group by o.id having count(*) > 1 and (max(c.x) = 1 or min(c.x) = 0)");
    ASSERT_TRUE(m.understood);
    // The first ON gives two entries and the second gives one. In WHERE, the first parenthesis is
    // opened into "c.x = 1" and "c.y between 2 and 3", where the AND inside BETWEEN does not
    // split. The OR group keeps its parentheses, since without them a neighbouring AND would take
    // over its second half. That makes seven entries.
    EXPECT_EQ(m.whereConditions, QStringList({"c.CustomerID = o.CustomerID", "c.k = 'a b'", "l.oid = o.id", "c.x = 1",
                                              "c.y between 2 and 3", "(c.z = 1 or c.w = 2)", "not c.v in (1, 2)"}));
    // HAVING is split by the same rules but kept in a list of its own, because its conditions
    // apply to groups and cannot move to WHERE.
    EXPECT_EQ(m.havingConditions, QStringList({"count(*) > 1", "(max(c.x) = 1 or min(c.x) = 0)"}));
    // The size must hold before the elements are indexed below. Tables stand in the order written,
    // the FROM table first and then the joined ones.
    ASSERT_EQ(m.tables.size(), 3);
    EXPECT_EQ(m.tables[0].name, "dbo.Orders");
    EXPECT_EQ(m.tables[0].alias, "o");
    EXPECT_EQ(m.tables[2].name, "Lines");
    EXPECT_EQ(m.tables[2].alias, "l");
    // The mark matters to whoever uses the conditions: an ON condition of an inner join can move
    // to WHERE, but under an outer join that would drop the rows without a match.
    EXPECT_FALSE(m.outerJoin);
    EXPECT_TRUE(ReadStatementMeaning("select 1 from a left join b on a.id = b.id").outerJoin);

    // A condition with an OR outside parentheses needs brackets before another is added with AND.
    // Otherwise "a = 1 or b = 2" followed by "and c = 3" ties c to b alone.
    EXPECT_TRUE(HasTopLevelOr("a = 1 or b = 2"));
    EXPECT_TRUE(HasTopLevelOr("a = 1 and b = 2 OR c = 3"));
    EXPECT_FALSE(HasTopLevelOr("(a = 1 or b = 2)"));
    // The word has to be found as a keyword: neither the contents of a string nor a bracketed name
    // counts.
    EXPECT_FALSE(HasTopLevelOr("a = 'x or y'"));
    EXPECT_FALSE(HasTopLevelOr("[or] = 1"));
    EXPECT_FALSE(HasTopLevelOr("a between 1 and 2"));
}

// Where a second statement begins when nothing separates it from the first.
TEST(StatementMeaning, SecondStatementStart)
{
    const struct {
        const char* text;
        // Zero-based offset of the second statement's first letter, or -1 when there is none.
        // "select a from t" has 15 characters, so after CR LF the next statement starts at 17, and
        // after a single space at 16.
        qsizetype at;
    } cases[] = {
        {"select a from t\r\nselect b from u", 17},
        {"select a from t delete from u", 16},
        {"update t set a = 1 select 2", 19},
        {"select a from t union select b from u", -1},
        {"select a from t union all select b from u", -1},
        {"select a from t where a in (select b from u)", -1},
        {"select a from t where b = 'select'", -1},
        {"insert into t (a) values (1) select 2", -1},
        {"select a from [select]", -1},
        {"select a from t", -1},
    };
    // A SELECT after UNION or UNION ALL, inside parentheses, in a string or as a bracketed name
    // belongs to the first statement. The row with INSERT also expects -1, although a SELECT
    // follows its values.
    for (const auto& c : cases)
        EXPECT_EQ(SecondStatementStart(QString::fromUtf8(c.text)), c.at) << c.text;
}
