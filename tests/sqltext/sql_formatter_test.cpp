// Layout of the SQL formatter: the documented examples byte for byte, and what each option does.
#include <gtest/gtest.h>

#include <QStringList>

#include "sqltext/sql_formatter.h"
#include "sqltext/sql_tokens.h"
#include "support/qt_print.h"


namespace {

using qv::TFormatOption;
using qv::FormatSQLText;

// Joins with CR LF between the lines and none after the last, so an expected result never ends in
// a line break: {"SELECT A", "  FROM T"} becomes "SELECT A\r\n  FROM T". Blanks inside an element
// count, at its start as indentation and at its end as trailing blanks the output must have.
QString Lines(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

// Passes its options explicitly, so a test that names none runs with a freshly built TFormatOption
// and not with the global qv::FormatOption. The test of the global options therefore calls the
// overload with a result argument directly.
QString Fmt(const QString& text, const TFormatOption& o = TFormatOption()) { return FormatSQLText(text, o); }

// Builds an option set inside an initialiser list, where separate assignments are not possible.
// The parameter is a plain function pointer, so a lambda passed here must capture nothing. Fields
// the function leaves alone keep their defaults.
TFormatOption With(void (*set)(TFormatOption&))
{
    TFormatOption o;
    set(o);
    return o;
}

// One row of the parameterised suites below; WorkedExample, OptionEffect and KeepsMeaning share
// it.
struct Example {
    // Becomes the last part of the generated test's name, so it may hold only letters, digits and
    // underscores and must be unique within its instantiation. It is also printed when a
    // comparison fails.
    const char* name;
    // Written as {} in a row, this gives the default options.
    TFormatOption options;
    QString input;
    // The output split at its line breaks, without the CR LF itself, which Lines puts back. A
    // trailing blank belongs to the expectation: "SELECT COUNT(*) " ends in one because the
    // formatter writes a blank after a closing parenthesis in a list, even when a line break
    // follows.
    QStringList expected;
};

// An empty fixture: GetParam supplies the row. It is a type of its own, apart from OptionEffect,
// because a TEST_P body runs for every instantiation of its fixture and the two tables are meant
// to be reported under separate names.
class WorkedExample : public testing::TestWithParam<Example> {};

TEST_P(WorkedExample, MatchesByteForByte)
{
    const Example& e = GetParam();
    // Compares the whole text at once, so a missing trailing blank fails just as a misplaced
    // keyword does.
    EXPECT_EQ(Fmt(e.input, e.options), Lines(e.expected)) << e.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Documented, WorkedExample, testing::Values(
    Example{"defaults", {}, "select a, b from t where x = 1 and y = 2",
            {"SELECT A", "      ,B", "  FROM T", " WHERE X = 1", "   AND Y = 2"}},
    Example{"comma_at_end", With([](TFormatOption& o) { o.CommaPos = 1; }), "select a, b from t",
            {"SELECT A,", "       B", "  FROM T"}},
    Example{"items_inline", With([](TFormatOption& o) { o.ItemReturn = 1; }), "select a, b from t",
            {"SELECT A, B", "  FROM T"}},
    Example{"keywords_left", With([](TFormatOption& o) { o.ReservePos = 1; }), "select a from t",
            {"SELECT A", "FROM   T"}},
    // A blank follows a closing parenthesis in a list, also before the line break.
    Example{"functions_in_list", {}, "select count(*), max(a) from t",
            {"SELECT COUNT(*) ", "      ,MAX(A) ", "  FROM T"}},
    Example{"comma_in_parentheses", {}, "select coalesce(a, b) from t",
            {"SELECT COALESCE(A, B) ", "  FROM T"}},
    Example{"between", {}, "select a from t where a between 1 and 2",
            {"SELECT A", "  FROM T", " WHERE A BETWEEN 1 AND 2"}},
    Example{"nested_parentheses", {}, "select max(abs(a)) from t",
            {"SELECT MAX(ABS(A) ) ", "  FROM T"}},
    Example{"literal_in_condition", {}, "select a from t where a = 'x'",
            {"SELECT A", "  FROM T", " WHERE A ='x'"}},
    Example{"insert", {}, "insert into t (a, b) values (1, 2)",
            {"INSERT INTO T", "       (A", "       ,B)", "VALUES (1", "       ,2)"}},
    Example{"inner_join", {}, "select a from t1 inner join t2 on t1.k = t2.k",
            {"SELECT A", "  FROM T1", " INNER JOIN T2 ON T1.K = T2.K"}},
    Example{"comment_after_comma", With([](TFormatOption& o) { o.CommaPos = 1; }),
            "select a, -- note\r\nb from t",
            {"SELECT A,-- note", "       B", "  FROM T"}},
    Example{"items_unchanged", With([](TFormatOption& o) { o.ItemTrans = 2; }), "select col from tab",
            {"SELECT col", "  FROM tab"}}
), [](const testing::TestParamInfo<Example>& i) { return std::string(i.param.name); });
// clang-format on

TFormatOption Opt(int indent, int itemReturn, int reservePos, int commaPos, int andPos, int reserveTrans,
                  int itemTrans)
{
    // All seven parameters are ints, so two swapped arguments compile without a word; the order is
    // that of the assignments below. Opt(4, 0, 0, 1, 0, 0, 0), for instance, is Indent 4 and
    // CommaPos 1 with the rest 0. Unlike With, this sets every listed option, so a row does not
    // depend on the defaults of TFormatOption.
    TFormatOption o;
    o.Indent = indent;
    o.ItemReturn = itemReturn;
    o.ReservePos = reservePos;
    o.CommaPos = commaPos;
    o.AndPos = andPos;
    o.ReserveTrans = reserveTrans;
    o.ItemTrans = itemTrans;
    return o;
}

// Same check as WorkedExample, applied to rows that mostly change one option at a time. Pairs such
// as ItemReturn_0 and ItemReturn_1 share their input, so the difference between their expected
// lines is the effect of that option.
class OptionEffect : public testing::TestWithParam<Example> {};

TEST_P(OptionEffect, LaysOutAsTheOptionSays)
{
    const Example& e = GetParam();
    EXPECT_EQ(Fmt(e.input, e.options), Lines(e.expected)) << e.name;
}

// Each option against the defaults (Indent 4, the others 0) on the same kind of input.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, OptionEffect, testing::Values(
    Example{"Indent_4", Opt(4, 0, 0, 0, 0, 0, 0), "begin\r\nprint 1\r\nend",
            {"BEGIN", "    PRINT 1", "END"}},
    Example{"Indent_2", Opt(2, 0, 0, 0, 0, 0, 0), "begin\r\nprint 1\r\nend",
            {"BEGIN", "  PRINT 1", "END"}},
    Example{"ItemReturn_0", Opt(4, 0, 0, 0, 0, 0, 0), "select a, b from t where x = 1 and y = 2 or z = 3",
            {"SELECT A", "      ,B", "  FROM T", " WHERE X = 1", "   AND Y = 2", "    OR Z = 3"}},
    Example{"ItemReturn_1", Opt(4, 1, 0, 0, 0, 0, 0), "select a, b from t where x = 1 and y = 2 or z = 3",
            {"SELECT A, B", "  FROM T", " WHERE X = 1 AND Y = 2 OR Z = 3"}},
    Example{"ReservePos_0", Opt(4, 0, 0, 0, 0, 0, 0), "select a, b from t group by a, b order by a, b",
            {"SELECT A", "      ,B", "  FROM T", " GROUP BY A", "         ,B", " ORDER BY A", "         ,B"}},
    Example{"ReservePos_1", Opt(4, 0, 1, 0, 0, 0, 0), "select a, b from t group by a, b order by a, b",
            {"SELECT A", "      ,B", "FROM   T", "GROUP BY A", "        ,B", "ORDER BY A", "        ,B"}},
    Example{"CommaPos_1", Opt(4, 0, 0, 1, 0, 0, 0), "select a, b from t group by a, b order by a, b",
            {"SELECT A,", "       B", "  FROM T", " GROUP BY A,", "          B", " ORDER BY A,", "          B"}},
    Example{"CommaPos_1_set", Opt(4, 0, 0, 1, 0, 0, 0), "update t set a = 1, b = 2 where c = 3",
            {"UPDATE T", "   SET A = 1,", "       B = 2", " WHERE C = 3"}},
    Example{"AndPos_1", Opt(4, 0, 0, 0, 1, 0, 0), "select a from t where x = 1 and y = 2",
            {"SELECT A", "  FROM T", " WHERE X = 1 AND", "       Y = 2"}},
    Example{"AndPos_ignored_inline", Opt(4, 1, 0, 0, 1, 0, 0), "select a from t where x = 1 and y = 2",
            {"SELECT A", "  FROM T", " WHERE X = 1 AND Y = 2"}},
    Example{"ReserveTrans_1", Opt(4, 0, 0, 0, 0, 1, 0), "Select a From t Where b = 1",
            {"select A", "  from T", " where B = 1"}},
    Example{"ReserveTrans_2", Opt(4, 0, 0, 0, 0, 2, 0), "Select a From t Where b = 1",
            {"Select A", "  From T", " Where B = 1"}},
    Example{"ItemTrans_1", Opt(4, 0, 0, 0, 0, 0, 1), "Select Col From Tab",
            {"SELECT col", "  FROM tab"}},
    Example{"both_unchanged", Opt(4, 0, 0, 0, 0, 2, 2), "Select Col From Tab Where x = 'A'",
            {"Select Col", "  From Tab", " Where x ='A'"}},
    // The clause layouts of the four statements.
    Example{"update", {}, "update t set a = 1, b = 'x' where c = 3",
            {"UPDATE T", "   SET A = 1", "      ,B ='x'", " WHERE C = 3"}},
    Example{"delete", {}, "delete from t where a = 1",
            {"DELETE ", "  FROM T", " WHERE A = 1"}},
    Example{"union_having", {}, "select a, count(*) from t group by a having count(*) > 1 union all select b, 0 from u",
            {"SELECT A", "      ,COUNT(*) ", "  FROM T", " GROUP BY A", "HAVING COUNT(*) > 1", " UNION ALL",
             "SELECT B", "      ,0", "  FROM U"}},
    Example{"outer_join_stays_together", {}, "select a from t1 left outer join t2 on t1.k = t2.k",
            {"SELECT A", "  FROM T1", "  LEFT OUTER JOIN T2 ON T1.K = T2.K"}},
    Example{"comment_before_comma", {}, "select a -- first\r\n, b from t",
            {"SELECT A -- first", "      ,B", "  FROM T"}},
    Example{"comment_after_and_stays_after_it", {}, "select a from t where x = 1 and -- why\r\ny = 2",
            {"SELECT A", "  FROM T", " WHERE X = 1", "   AND -- why", "       Y = 2"}},
    Example{"if_else_blocks", {}, "if @a = 1\r\nbegin\r\nprint 'one'\r\nend\r\nelse\r\nbegin\r\nprint 'other'\r\nend",
            {"IF @A = 1", "BEGIN", "    PRINT 'one'", "END", "ELSE", "BEGIN", "    PRINT 'other'", "END"}},
    Example{"while_loop_then_plain_loop", {}, "while x loop\r\nnull;\r\nend loop;\r\nloop\r\nnull;\r\nend loop;",
            {"WHILE X LOOP", "    NULL;", "END LOOP;", "LOOP", "    NULL;", "END LOOP;"}},
    Example{"comment_with_quote_in_statement", {}, "begin\r\nselect a from t where /* don't */ b = 1;\r\nend",
            {"BEGIN", "    SELECT A", "      FROM T", "     WHERE /* don't */B = 1;", "END"}}
), [](const testing::TestParamInfo<Example>& i) { return std::string(i.param.name); });
// clang-format on

// Shapes whose meaning the layout once changed: a keyword that follows the INSERT column list
// ran into the word before it, a GO line was pulled onto the line before, and the sign of an
// exponent after an operator was set apart from its number. Each keeps its tokens, lays out as
// shown and stays the same when formatted again.
class KeepsMeaning : public testing::TestWithParam<Example> {};

// Three independent checks on one output: the exact layout, the token sequence and a second run.
// They are EXPECTs, so a row whose layout has moved still reports whether its meaning was kept.
TEST_P(KeepsMeaning, LaysOutWithoutChangingTheTokens)
{
    const Example& e = GetParam();
    const QString once = Fmt(e.input, e.options);
    EXPECT_EQ(once, Lines(e.expected)) << e.name;
    // The output has its words in capitals while the input often has not, so this can hold only
    // because the token lists do not tell the letter case of plain words apart. In the last row
    // c+1e-5 keeps its number whole, while x1e-5 may become X1E -5: there x1e is a name, and the
    // minus is an operator of its own.
    EXPECT_EQ(sqlformat_test::SqlTokens(once), sqlformat_test::SqlTokens(e.input)) << e.name;
    // Feeds the output back in with the same options. "EXEC P " before a GO line shows why this
    // matters: the blank written by the first run must not grow to two in the second.
    EXPECT_EQ(Fmt(once, e.options), once) << e.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(InsertExecOutputExponents, KeepsMeaning, testing::Values(
    Example{"insert_exec", {}, "INSERT INTO t (a) EXEC p SELECT 1",
            {"INSERT INTO T", "       (A)", "EXEC P", "SELECT 1"}},
    Example{"insert_exec_with_parameters", {}, "INSERT INTO t (a) EXEC p @x = 1 SELECT 1",
            {"INSERT INTO T", "       (A)", "EXEC P @X = 1", "SELECT 1"}},
    Example{"insert_table_variable_then_block", {}, "INSERT INTO @t (a, b)\r\nBEGIN\r\nUPDATE t SET a = 1 WHERE b = 2\r\nEND",
            {"INSERT INTO @T", "       (A", "       ,B)", "BEGIN", "UPDATE T", "   SET A = 1", " WHERE B = 2 END"}},
    Example{"insert_exec_procedure_then_select", {}, "insert into #r (a, b) exec sp_who2\r\nselect * from #r",
            {"INSERT INTO #R", "       (A", "       ,B)", "EXEC SP_WHO2", "SELECT *", "  FROM #R"}},
    Example{"insert_exec_then_go_line", {}, "insert into t (a) exec p\r\nGO\r\nselect 1",
            {"INSERT INTO T", "       (A)", "EXEC P ", "GO", "SELECT 1"}},
    Example{"insert_output", {}, "insert into t (a) output inserted.a values (1)",
            {"INSERT INTO T", "       (A)", "OUTPUT INSERTED.A", "VALUES (1)"}},
    Example{"exponent_after_plus", {}, "select a from t where b = c+1e-5",
            {"SELECT A", "  FROM T", " WHERE B = C+1E-5"}},
    Example{"exponents_after_operators", {}, "select a from t where b = c%1e-5 and d = c&2.5E-3 or e = c|1e-1 and f = c^.5e-2 and g = ~1e-5",
            {"SELECT A", "  FROM T", " WHERE B = C%1E-5", "   AND D = C&2.5E-3", "    OR E = C|1E-1",
             "   AND F = C^.5E-2", "   AND G = ~1E-5"}},
    Example{"exponents_in_set", {}, "update t set a = c+1e-5, b = c%1E-2, c = x1e-5 where d = 1",
            {"UPDATE T", "   SET A = C+1E-5", "      ,B = C%1E-2", "      ,C = X1E -5", " WHERE D = 1"}}
), [](const testing::TestParamInfo<Example>& i) { return std::string(i.param.name); });
// clang-format on

// What the formatter keeps, whatever the layout around it.
TEST(FormatSQLText, KeepsLiteralsNamesAndCommentsByteForByte)
{
    // Puts line ends, doubled quotes, a doubled closing bracket, an apostrophe in a comment and
    // keywords in a literal into one statement. If the apostrophe in don't opened a literal, the
    // rest of the text would be read as part of it and the AND line would not be laid out.
    const QString text = QStringLiteral(
        "select 'it''s\r\n  two lines', /* keep\r\n     this */ a, \"Mixed \"\"Case\"\"\" from [my table]]x]\r\n"
        "where [a b] = N'x' -- don't\r\n  and c = 'select from where'");
    const QString out = Fmt(text);
    // Looks for each piece separately first, so a failure names the one that was changed; the full
    // comparison after it also fixes where the pieces stand.
    for (const char* kept : {"'it''s\r\n  two lines'", "/* keep\r\n     this */", "\"Mixed \"\"Case\"\"\"",
                             "[my table]]x]", "[a b]", "N'x'", "-- don't", "'select from where'"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(kept))) << kept << "\n" << out.toStdString();
    EXPECT_EQ(out, Lines({"SELECT 'it''s", "  two lines'", "      ,/* keep", "     this */ A",
                          "      ,\"Mixed \"\"Case\"\"\"", "  FROM [my table]]x]", " WHERE [a b] = N'x'-- don't",
                          "   AND C ='select from where'"}));
}

// Letter case of long words (eight characters and more are converted a run at a time): ASCII
// letters change, the characters around the letter ranges, bracketed parts, letters outside ASCII
// (by their own case) and letters whose other case is ASCII (long s, dotless i) as the rule says.
TEST(FormatSQLText, ConvertsTheCaseOfLongWordsCharacterByCharacter)
{
    const QString input = QString::fromUtf8(
        "select @abcdefghij_xyz, #tmp_abcdefghij, abc$defghijklmn, dbo.[Keep This Name]abcdefgh.[Long Bracketed Name]]x]tail_abcdefgh, "
        "\u00e9abcdefghijk, abcdefghijk\u00e9ab, abcdefgzZaA@`{xyzABCDEFGH, \u017fabcdefghijklmnopq, \u0131abcdefghijklmnopq "
        "from MixedCaseTableName_ABCdef");
    struct Case {
        int itemTrans;
        QStringList expected;
    };
    const Case cases[] = {
        {0, {"SELECT @ABCDEFGHIJ_XYZ", "      ,#TMP_ABCDEFGHIJ", "      ,ABC$DEFGHIJKLMN",
             "      ,DBO.[Keep This Name]ABCDEFGH.[Long Bracketed Name]]x]TAIL_ABCDEFGH", "      ,\u00c9ABCDEFGHIJK",
             "      ,ABCDEFGHIJK\u00c9AB", "      ,ABCDEFGZZAA@`{XYZABCDEFGH", "      ,\u017fABCDEFGHIJKLMNOPQ",
             "      ,\u0131ABCDEFGHIJKLMNOPQ", "  FROM MIXEDCASETABLENAME_ABCDEF"}},
        {1, {"SELECT @abcdefghij_xyz", "      ,#tmp_abcdefghij", "      ,abc$defghijklmn",
             "      ,dbo.[Keep This Name]abcdefgh.[Long Bracketed Name]]x]tail_abcdefgh", "      ,\u00e9abcdefghijk",
             "      ,abcdefghijk\u00e9ab", "      ,abcdefgzzaa@`{xyzabcdefgh", "      ,\u017fabcdefghijklmnopq",
             "      ,\u0131abcdefghijklmnopq", "  FROM mixedcasetablename_abcdef"}},
    };
    for (const Case& c : cases) {
        TFormatOption o;
        o.ItemTrans = c.itemTrans;
        EXPECT_EQ(Fmt(input, o), Lines(c.expected)) << "ItemTrans " << c.itemTrans;
    }
}

// Every keyword the layout acts on is known in any letter case (each case below lays out by at
// least one of them), and words that only begin or end like one, or quoted and bracketed names,
// are plain words. GO is written as typed.
TEST(FormatSQLText, LayoutKeywordsAreKnownInAnyLetterCase)
{
    // Plain C strings with the line breaks written out, unlike the Example rows, so each input and
    // its expected text can be read as a pair.
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"iF a = 1 tHeN\r\nx;\r\nElSiF a = 2 ThEn\r\ny;\r\nElSe\r\nz;\r\nEnD iF;",
         "IF A = 1 THEN\r\n    X;\r\nELSIF A = 2 THEN\r\n    Y;\r\nELSE\r\n    Z;\r\nEND IF;"},
        {"sElEcT a fRoM t1 LeFt OuTeR jOiN t2 oN t1.k = t2.k InNeR JoIn t3 On t3.k = t1.k RiGhT jOiN t4 oN t4.k = t1.k",
         "SELECT A\r\n  FROM T1\r\n  LEFT OUTER JOIN T2 ON T1.K = T2.K\r\n INNER JOIN T3 ON T3.K = T1.K\r\n RIGHT JOIN T4 ON T4.K = T1.K"},
        {"sElEcT a fRoM t wHeRe a BeTwEeN 1 AnD 2 oR b = 1 gRoUp By a HaViNg count(*) > 1 oRdEr bY a",
         "SELECT A\r\n  FROM T\r\n WHERE A BETWEEN 1 AND 2\r\n    OR B = 1\r\n GROUP BY A\r\nHAVING COUNT(*) > 1\r\n ORDER BY A"},
        {"InSeRt InTo t (a, b) VaLuEs (1, 2)",
         "INSERT INTO T\r\n       (A\r\n       ,B)\r\nVALUES (1\r\n       ,2)"},
        {"UpDaTe t SeT a = 1, b = 2 WhErE c = 3",
         "UPDATE T\r\n   SET A = 1\r\n      ,B = 2\r\n WHERE C = 3"},
        {"DeLeTe FrOm t WhErE a = 1",
         "DELETE \r\n  FROM T\r\n WHERE A = 1"},
        {"sElEcT a fRoM t UnIoN sElEcT b fRoM u FoR uPdAtE",
         "SELECT A\r\n  FROM T\r\n UNION \r\nSELECT B\r\n  FROM U\r\n   FOR UPDATE"},
        {"sElEcT a fRoM t\r\ngO\r\nsElEcT b fRoM u",
         "SELECT A\r\n  FROM T \r\ngO\r\nSELECT B\r\n  FROM U"},
        {"CrEaTe procedure p iS\r\nbEgIn\r\nx;\r\neXcEpTiOn\r\nwHeN e1 tHeN\r\ny;\r\nwHeN e2 tHeN\r\nz;\r\nEnD;",
         "CREATE PROCEDURE P \r\nIS\r\nBEGIN\r\n    X;\r\nEXCEPTION\r\n    WHEN E1 THEN\r\n        Y;\r\n    WHEN E2 THEN\r\n        Z;\r\nEND;"},
        {"dEcLaRe cUrSoR c iS select a from t;\r\nbegin\r\nwHiLe x LoOp\r\ny;\r\nEnD LoOp;\r\nfOr r in c LoOp\r\nz;\r\nend loop;\r\nend;",
         "DECLARE\r\nCURSOR C IS \r\nSELECT A\r\n  FROM T;\r\nBEGIN\r\n    WHILE X LOOP\r\n        Y;\r\n    END LOOP;\r\n    FOR R IN C LOOP\r\n        Z;\r\n    END LOOP;\r\nEND;"},
        {"print cAsE wHeN a = 1 tHeN 2 eLsE 3 EnD",
         "PRINT CASE WHEN A = 1 THEN\r\n    2 \r\nELSE\r\n    3 \r\nEND"},
        {"select selects, fromage, exceptio, exceptions, elsifs, s_lect, \"select\" from [from] where x = 'where'",
         "SELECT SELECTS\r\n      ,FROMAGE\r\n      ,EXCEPTIO\r\n      ,EXCEPTIONS\r\n      ,ELSIFS\r\n      ,S_LECT\r\n      ,\"select\"\r\n  FROM [from]\r\n WHERE X ='where'"},
    };
    // With the default options an unknown word comes out in capitals too, so the letters alone
    // prove nothing. What shows that a keyword was recognised is the layout: a missed fRoM would
    // leave FROM T on the SELECT line instead of starting its own. The last row checks the
    // reverse, with fromage and [from] causing no break.
    for (const Case& c : cases)
        EXPECT_EQ(Fmt(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(FormatSQLText, NeverJoinsWhatWasApart)
{
    // A name N and a literal, two minus signs, two literals, an operator typed apart.
    EXPECT_EQ(Fmt(QStringLiteral("select a from t where b = n 'x'")), Lines({"SELECT A", "  FROM T", " WHERE B = N 'x'"}));
    // Written together, the two signs would be --, which opens a comment and swallows the 1. The
    // blank after the second minus is the formatter's own and changes no token.
    EXPECT_EQ(Fmt(QStringLiteral("select a from t where b = 1 - -1")), Lines({"SELECT A", "  FROM T", " WHERE B = 1 - - 1"}));
    // Without the blank the text would read 'x''y', which is one literal holding a quote instead
    // of two literals.
    EXPECT_EQ(Fmt(QStringLiteral("update t set a = 'x' 'y'")), Lines({"UPDATE T", "   SET A ='x' 'y'"}));
    // Two operators typed apart remain two tokens; joined they would become the single operator
    // <>.
    EXPECT_EQ(Fmt(QStringLiteral("select a from t where b < > c")), Lines({"SELECT A", "  FROM T", " WHERE B < > C"}));
    // Typed together they stay together: N'…', a signed exponent, compound operators.
    EXPECT_EQ(Fmt(QStringLiteral("select a from t where b = N'x' and c <> 1e-5 and d >= 2")),
              Lines({"SELECT A", "  FROM T", " WHERE B = N'x'", "   AND C <> 1E-5", "   AND D >= 2"}));
    // Here the danger is the opposite one: += and != must not be split into their characters. The
    // comma still starts a new line, although the item after it is a comparison and not an
    // assignment.
    EXPECT_EQ(Fmt(QStringLiteral("update t set a += 1, b != 2")), Lines({"UPDATE T", "   SET A += 1", "      ,B != 2"}));
}

TEST(FormatSQLText, WordsAroundKeywordsThatDoNotBreakStaySeparate)
{
    // GROUP without BY (an ordered-set aggregate) and LEFT( as a function are ordinary words.
    EXPECT_EQ(Fmt(QStringLiteral("select string_agg(a, ',') within group (order by a) from t")),
              Lines({"SELECT STRING_AGG(A, ',') WITHIN GROUP (", " ORDER BY A) ", "  FROM T"}));
    // The comma inside the parentheses belongs to the call and stays on the line, while the one
    // after them separates list items and breaks. Read as a join word, LEFT would have started a
    // line of its own, as it does in LEFT OUTER JOIN.
    EXPECT_EQ(Fmt(QStringLiteral("select left(a, 2), x from t")),
              Lines({"SELECT LEFT(A, 2) ", "      ,X", "  FROM T"}));
    // A join word outside a SELECT is a plain word and keeps its blank.
    EXPECT_EQ(Fmt(QStringLiteral("delete d from t d left join u on u.k = d.k")),
              Lines({"DELETE D", "  FROM T D LEFT JOIN U ON U.K = D.K"}));
}

TEST(FormatSQLText, GoLinesEndTheStatementAndStayAlone)
{
    // Both separators keep the case they were typed in, even though the other words go to
    // capitals. The last GO has no line end after it and is still recognised. The blank after T,
    // before the line break, is part of the pinned output.
    EXPECT_EQ(Fmt(QStringLiteral("select a from t\r\ngo\r\nprint 'x'\r\nGO")),
              Lines({"SELECT A", "  FROM T ", "go", "PRINT 'x'", "GO"}));
    // "go" inside a statement is a name, not a batch separator.
    EXPECT_EQ(Fmt(QStringLiteral("select go from t as go where go.x = 1")),
              Lines({"SELECT GO", "  FROM T AS GO", " WHERE GO.X = 1"}));
}

TEST(FormatSQLText, LineBreaksAreCrLfWhateverTheInputUses)
{
    // The line end that closes the input does not reach the output, which stops at the last word.
    EXPECT_EQ(Fmt(QStringLiteral("select a\nfrom t\nwhere b = 1\n")), Lines({"SELECT A", "  FROM T", " WHERE B = 1"}));
    // Mixes LF and a lone CR in one text; each counts as one line end, so three statements give
    // three lines.
    EXPECT_EQ(Fmt(QStringLiteral("print 1\nprint 2\rprint 3")), Lines({"PRINT 1", "PRINT 2", "PRINT 3"}));
    // With CommaPos 1 the line end after a comment on a comma's line is CR LF too.
    TFormatOption o;
    o.CommaPos = 1;
    EXPECT_EQ(Fmt(QStringLiteral("select a, -- note\nb from t"), o), Lines({"SELECT A,-- note", "       B", "  FROM T"}));
}

// A level that is opened and not closed shows up as extra leading blanks on later lines, which is
// what these cases watch for. In the CASE example the two THEN branches push 'y' out to 12 blanks;
// END then falls straight back to 4 and PRINT 1 stays there, so the final END can return to 0.
TEST(FormatSQLText, IndentationDoesNotRunAway)
{
    // BEGIN TRANSACTION opens no block; further DECLAREs of one section stay on its level.
    EXPECT_EQ(Fmt(QStringLiteral("begin tran\r\nupdate t set a = 1;\r\ncommit tran")),
              Lines({"BEGIN TRAN", "UPDATE T", "   SET A = 1;", "COMMIT TRAN"}));
    // IS NULL is a condition, not a block header.
    EXPECT_EQ(Fmt(QStringLiteral("if @x is null\r\nprint 'a'\r\nprint 'b'")),
              Lines({"IF @X IS NULL", "PRINT 'a'", "PRINT 'b'"}));
    // The END of a CASE expression returns to the CASE's level, whatever its branches did.
    EXPECT_EQ(Fmt(QStringLiteral("begin\r\nset @a = case when @b = 1 then 'x' when @b = 2 then 'y' end\r\nprint 1\r\nend")),
              Lines({"BEGIN", "    SET @A = CASE WHEN @B = 1 THEN", "        'x' WHEN @B = 2 THEN", "            'y' ",
                     "    END", "    PRINT 1", "END"}));
    QString text = QStringLiteral("create procedure p as\r\nbegin\r\n");
    // If every DECLARE opened a level of four blanks, the last of these 200 would stand about 800
    // blanks in.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("declare @v%1 int\r\n").arg(i);
    text += QStringLiteral("end\r\n");
    const QStringList lines = Fmt(text).split(QStringLiteral("\r\n"));
    qsizetype widest = 0;
    // trimmed() drops blanks at both ends, so trailing ones are counted as well. The figure is
    // therefore never smaller than the real indentation, and the limit below holds for that too.
    for (const QString& l : lines)
        widest = qMax(widest, l.size() - l.trimmed().size());
    // Eight blanks are two levels at the default indent of 4.
    EXPECT_LE(widest, 8);
}

TEST(FormatSQLText, GlobalOptionsAreUsedAndNotChanged)
{
    // qv::FormatOption is shared by the whole test program, so it must be put back before the test
    // ends. The checks in between are EXPECTs, which carry on after a failure; an ASSERT would
    // return early and leave CommaPos at 1 for later tests that read the global.
    const qv::TFormatOption saved = qv::FormatOption;
    qv::FormatOption.CommaPos = 1;
    QString result;
    // This overload takes no options: it reads qv::FormatOption and hands the text back through
    // its second argument.
    FormatSQLText(QStringLiteral("select a, b from t"), result);
    EXPECT_EQ(result, Lines({"SELECT A,", "       B", "  FROM T"}));
    EXPECT_EQ(qv::FormatOption.CommaPos, 1);
    qv::FormatOption = saved;
}

TEST(FormatSQLText, EmptyAndBlankTextGiveEmptyResult)
{
    // QString compares a null and an empty string as equal, so either one passes.
    EXPECT_EQ(Fmt(QString()), QString());
    EXPECT_EQ(Fmt(QStringLiteral("   \r\n\r\n  \t \r\n")), QString());
}

TEST(FormatSQLText, BeginIndentsTheFollowingLines)
{
    // BEGIN itself stays at the margin and only the lines after it move in; END returns to the
    // level of its BEGIN.
    EXPECT_EQ(Fmt(QStringLiteral("begin\r\nprint 1\r\nprint 2\r\nend")),
              Lines({"BEGIN", "    PRINT 1", "    PRINT 2", "END"}));
    TFormatOption two;
    two.Indent = 2;
    EXPECT_EQ(Fmt(QStringLiteral("begin\r\nprint 1\r\nend"), two), Lines({"BEGIN", "  PRINT 1", "END"}));
}

// The blanks that indent a statement's lines, or stand wide between its words, take no layout
// step each: a script indented 64 blanks deep costs the formatter what one indented by 8 does.
TEST(FormatSQLText, WideBlanksInsideStatementsTakeNoStepEach)
{
    // {I} marks an indentation and {B} a gap between words. Each stands outside literals and
    // comments, since the script has none, and no gap is ever filled with nothing. Widening them
    // therefore leaves the token sequence alone and changes only the run of blanks the formatter
    // has to pass.
    const QString script = QStringLiteral(
        "select a,{I}b ,{B}c{B}=  1\r\n{I}from t{B}join u on t.id{B}={B}u.id\r\n{I}where x{B}={B}1\r\n"
        "{I}{I}and ( y{B}<>{B}2 or z{B}between 1{B}and 2 )\r\n"
        "update t\r\n{I}set a{B}={B}1,\r\n{I}b = 2{B}\r\n{I}where c{B}={B}3\r\n"
        "insert into t (a,\r\n{I}b)\r\n{I}values (1,{B}\r\n{I}2)\r\n"
        "create procedure p as\r\nbegin\r\n{I}select count(*){B}from ( select{B}x{B}from v ) q\r\n"
        "{I}delete from t{B}where a{B}in (1,{B}2)\r\nend\r\n");
    // Returns the cost of one run as a difference, because FormatLayoutSteps gives a running count
    // that earlier formatting has already moved. Nothing may be formatted between the two readings
    // except the text being measured; the formatted result itself is not needed.
    const auto steps = [&](const QString& indent, const QString& blank, const TFormatOption& o) {
        QString text = script;
        text.replace(QStringLiteral("{I}"), indent).replace(QStringLiteral("{B}"), blank);
        const qint64 before = qv::FormatLayoutSteps();
        FormatSQLText(text, o);
        return qv::FormatLayoutSteps() - before;
    };
    // The two sets move the line breaks: items keeps lists and conditions on one line, ends breaks
    // after a comma or AND instead of before it. Blanks next to those words are thus met in
    // different layouts.
    TFormatOption items, ends;
    items.ItemReturn = 1;
    ends.CommaPos = 1;
    ends.AndPos = 1;
    for (const TFormatOption& o : {TFormatOption(), items, ends}) {
        // Blanks and tabs, a few against many: the same steps.
        const qint64 narrow = steps(QString(8, u' '), QStringLiteral("  "), o);
        // Guards the equalities below, which would hold trivially at 0 == 0 if the counter never
        // moved.
        EXPECT_GT(narrow, 0);
        // The indentation grows from 8 to 64 blanks and the gaps from 2 to 16. Equality is exact,
        // with no tolerance, so even one extra step for a wider run fails.
        EXPECT_EQ(steps(QString(64, u' '), QString(16, u' '), o), narrow);
        // Compares two texts with tabs against each other and not with narrow, so it asks only
        // that the length of a run does not matter, also where blanks and tabs alternate within
        // it.
        EXPECT_EQ(steps(QStringLiteral("\t\t"), QStringLiteral(" \t"), o),
                  steps(QString(16, u'\t'), QStringLiteral(" \t\t\t\t\t\t\t \t"), o));
    }
}

} // namespace
