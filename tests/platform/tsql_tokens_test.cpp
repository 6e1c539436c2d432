// The one reading of T-SQL text: tokens, comments, quotes and brackets, as a table of cases.
#include "platform/tsql_tokens.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv;

namespace {

// Each token as kind:text, joined by spaces; "!" at the end when the text was not closed.
QString Read(const QString& text)
{
    std::vector<TsqlToken> tokens;
    const bool closed = TsqlTokens(text, tokens);
    QStringList out;
    for (const TsqlToken& t : tokens) {
        static const char* const kinds[] = {"w", "v", "n", "s", "q", "p"};
        out << QString::fromLatin1(kinds[t.kind]) + u':' + text.mid(t.begin, t.end - t.begin)
                   + (t.national ? QStringLiteral("(N)") : QString());
    }
    if (!closed)
        out << QStringLiteral("!");
    return out.join(u' ');
}

} // namespace

TEST(TsqlTokens, ReadsTheTextAsTheServerDoes)
{
    const struct {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"select a,b from t", "w:select w:a p:, w:b w:from w:t"},
        // Comments: to the line's end, and block comments nested; white space of any kind.
        {"a -- b c\nd", "w:a w:d"},
        {"a --", "w:a"},
        {"a /* b /* c */ d */ e", "w:a w:e"},
        {"a/**/b", "w:a w:b"},
        {"a /* b /* c */ d", "w:a !"},
        {"a\u3000b\tc\r\nd", "w:a w:b w:c w:d"},
        // A line comment ends at a CR as at an LF: what follows it is code.
        {"--\r", ""},
        {"--\r:z", "p:: w:z"},
        {"--\rUSE[", "w:USE !"},
        {"-- note\rSET IMPLICIT_TRANSACTIONS ON", "w:SET w:IMPLICIT_TRANSACTIONS w:ON"},
        {"a -- b\r\nc -- d\n\re", "w:a w:c w:e"},
        {"\u3000dbo.DoWork\u30001", "w:dbo p:. w:DoWork n:1"},
        // Strings and quoted names, their doubled closers inside; comment marks inside are text.
        {"'it''s' N'x' n'y'", "s:'it''s' s:N'x'(N) s:n'y'(N)"},
        {"'-- no' [/* no */] \"a\"\"b\"", "s:'-- no' q:[/* no */] q:\"a\"\"b\""},
        {"[a]]b] [c]", "q:[a]]b] q:[c]"},
        {"'open", "!"},
        {"x [open", "w:x !"},
        {"ABN'x'", "w:ABN s:'x'"},
        // Words, variables and temporary names; any character above U+007F is a letter.
        {"@x @@rowcount #t ##g _a$1 名前 dbo.T", "v:@x v:@@rowcount w:#t w:##g w:_a$1 w:名前 w:dbo p:. w:T"},
        // Numbers: decimals, exponents, hex; a sign is a symbol of its own.
        {"1 2.5 .5 1e+10 0x1F -3", "n:1 n:2.5 n:.5 n:1e+10 n:0x1F p:- n:3"},
        // An exponent's sign and digits are both optional, as the server reads "9E-" for 9E0:
        // "1E--" is a number and a minus, no comment.
        {"1E--", "n:1E- p:-"},
        {"1E-- x", "n:1E- p:- w:x"},
        {"9E 9E+ 9e-x 2.e5", "n:9E n:9E+ n:9e- w:x n:2.e5"},
        {"a<>b!=c>=d $", "w:a p:< p:> w:b p:! p:= w:c p:> p:= w:d p:$"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(QString::fromUtf8(c.text)), QString::fromUtf8(c.tokens)) << c.text;
}

TEST(TsqlTokens, CommentAndQuotedEndsAndUnquotedTexts)
{
    const QString text = QStringLiteral("x -- c\ny /* a /* b */ */ 'a''b' [c]]d] N'e'");
    EXPECT_EQ(TsqlCommentEnd(text, 0), 0);
    EXPECT_EQ(TsqlCommentEnd(text, 2), text.indexOf(u'\n'));
    EXPECT_EQ(TsqlCommentEnd(QStringLiteral("-- a\rb\nc"), 0), 4);
    EXPECT_EQ(TsqlCommentEnd(text, 9), text.indexOf(QStringLiteral(" 'a''b'")));
    EXPECT_EQ(TsqlCommentEnd(QStringLiteral("/* /* */"), 0), -1);
    EXPECT_EQ(TsqlQuotedEnd(QStringLiteral("'a''b' c"), 0), 6);
    EXPECT_EQ(TsqlQuotedEnd(QStringLiteral("x"), 0), 0);
    EXPECT_EQ(TsqlQuotedEnd(QStringLiteral("[a"), 0), -1);
    std::vector<TsqlToken> tokens;
    ASSERT_TRUE(TsqlTokens(text, tokens));
    QStringList unquoted;
    for (const TsqlToken& t : tokens)
        if (t.kind == TsqlToken::String || t.kind == TsqlToken::QuotedName)
            unquoted << TsqlUnquoted(text, t);
    EXPECT_EQ(unquoted, QStringList({"a'b", "c]d", "e"}));
}

// The readers that walk a text themselves take its tokens one at a time: the next after blanks
// and comments, never one that is not closed.
TEST(TsqlTokens, NextTokenPassesBlanksAndComments)
{
    const QString text = QStringLiteral("-- a\r /* b /* c */ */\u3000exec [x");
    TsqlToken t;
    ASSERT_TRUE(TsqlNextToken(text, 0, t));
    EXPECT_TRUE(TsqlIsWord(text, t, QLatin1String("EXEC")));
    EXPECT_FALSE(TsqlIsWord(text, t, QLatin1String("exe")));
    EXPECT_FALSE(TsqlNextToken(text, t.end, t)); // "[x" is not closed
    EXPECT_FALSE(TsqlNextToken(QStringLiteral("  -- only"), 0, t));
    EXPECT_FALSE(TsqlNextToken(QStringLiteral("/* open"), 0, t));
    EXPECT_EQ(TsqlGapEnd(QStringLiteral("/* open"), 0), -1);
    EXPECT_EQ(TsqlGapEnd(QStringLiteral(" --\rx"), 0), 4);
}

// The parts of a dotted name as the readers of a name take them: a "." inside a quoted part is
// the part's, quotes and doubled closers go, blanks and comments between the parts do not count.
TEST(TsqlTokens, NamePartsAreCutAtTheDotsOutsideQuotes)
{
    const struct {
        const char* text;
        QStringList parts;
    } cases[] = {
        {"", {""}},
        {"t", {"t"}},
        {"[my db].dbo.[t.x]", {"my db", "dbo", "t.x"}},
        {"\"a\"\"b\".c", {"a\"b", "c"}},
        {"[a]]b].[c'd]", {"a]b", "c'd"}},
        {"db..t", {"db", "", "t"}},
        {" dbo . /* x.y */ t ", {"dbo", "t"}},
        {"[Orders%2].[受注.明細]", {"Orders%2", "受注.明細"}},
        {"[a[b].[my table]", {"a[b", "my table"}},
        {"s.[open", {"s", "open"}},
        {"s.", {"s", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TsqlNameParts(QString::fromUtf8(c.text)), c.parts) << c.text;
}

// A quoted part is the name exactly as it stands between its quotes: the blanks it begins or ends
// with are the name's (" Orders" is another table than "Orders"); only the blanks and comments
// outside quotes are not.
TEST(TsqlTokens, AQuotedPartKeepsEveryCharacterItHolds)
{
    const struct {
        const char* text;
        QStringList parts;
    } cases[] = {
        {"[ Orders]", {" Orders"}},
        {"dbo.[ Orders]", {"dbo", " Orders"}},
        {"[ Sales] . dbo . [Orders ]", {" Sales", "dbo", "Orders "}},
        {"\" Orders\"", {" Orders"}},
        {"[ ]", {" "}},
        {"[d.ot]", {"d.ot"}},
        {"[b]]r].[x']", {"b]r", "x'"}},
        {"\"x\"\"y\".[ a\"b]", {"x\"y", " a\"b"}},
        {"[Orders%1]", {"Orders%1"}},
        {"[ 受注].[明細 ]", {" 受注", "明細 "}},
        {"[orders].[Orders]", {"orders", "Orders"}},
        {"[ Sales]/* c */./*d*/dbo--e\n.[ t]", {" Sales", "dbo", " t"}},
        {"\u3000[ t]\u3000", {" t"}},
        {"[ open", {" open"}},
        {"[ Orders] x", {" Orders x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TsqlNameParts(QString::fromUtf8(c.text)), c.parts) << c.text;
}

// Read as written, a name keeps its quotes and ends where a blank, a comment or ";" follows it:
// what comes after is an alias or the rest of the statement.
TEST(TsqlTokens, NamePartsAsWrittenKeepTheQuotesAndEndAtTheFirstGap)
{
    const struct {
        const char* text;
        QStringList parts;
    } cases[] = {
        {"", {}},
        {"  ", {}},
        {"dbo.t1 x", {"dbo", "t1"}},
        {"[my table] x", {"[my table]"}},
        {"[a]]b].\"c d\";rest", {"[a]]b]", "\"c d\""}},
        {"db..t/*c*/.x", {"db", "", "t"}},
        {"[x'] a join [y'] b", {"[x']"}},
        {"[受注.明細]", {"[受注.明細]"}},
        {"s.[open", {"s", "[open"}},
        {";t", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TsqlNameParts(QString::fromUtf8(c.text), TsqlNamePartsMode::AsWritten), c.parts) << c.text;
}

// The name typed before a caret: the run of names and dots that ends the text, a quoted part
// (open or closed) whole with its blanks, dots and quotes; nothing when the text ends otherwise.
TEST(TsqlTokens, TheNameThatEndsTheTextIsReadByTheTokens)
{
    const struct {
        const char* text;
        const char* name;
        const char* lastPart;
    } cases[] = {
        {"", "", ""},
        {"select * from dbo.cu", "dbo.cu", "cu"},
        {"from [my db].dbo.", "[my db].dbo.", ""},
        {"select \"x\"\"y\".", "\"x\"\"y\".", ""},
        {"select [ Orders]", "[ Orders]", "[ Orders]"},
        {"from [my ta", "[my ta", "[my ta"},
        {"from [my db].dbo.[t ", "[my db].dbo.[t ", "[t "},
        {"select \"cus", "\"cus", "\"cus"},
        {"x [a.b].[c]]d].[%1].[受注 明細]", "[a.b].[c]]d].[%1].[受注 明細]", "[受注 明細]"},
        {"db..t", "db..t", "t"},
        {"a .", ".", ""},
        {"a b", "b", "b"},
        {"x[a][b]", "[b]", "[b]"},
        {"where x = ", "", ""},
        {"select (", "", ""},
        {"select 'a b'", "", ""},
        {"select 'a b", "", ""},
        {"select 1.", "", ""},
        {"x /* c */", "", ""},
        {"x /* c", "", ""},
        {"x -- c.", "", ""},
        {"@v.", ".", ""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(text.mid(TsqlTrailingNameStart(text)), QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(text.mid(TsqlTrailingNameStart(text, true)), QString::fromUtf8(c.lastPart)) << c.text;
    }
}
