/*
 * Pins down the text routines by tables of input and expected output: quoting of names and
 * literals, searching and trimming, conversion of variants with a default, and half-width and
 * full-width forms. Name quoting and blank line removal also depend on global options, so those
 * tests set the option through a small guard object that puts the old value back when its scope
 * ends. Tests without a guard run with whatever the option holds at that time.
 */
#include <gtest/gtest.h>

#include "services/options.h"
#include "services/qvstrings.h"
#include "platform/textcodec.h"

using namespace qv;

namespace {

// Sets the bracket option for one test and restores the default afterwards.
class BracketOption {
public:
    // The old value is taken in the initializer list, which runs before the body overwrites the
    // option.
    explicit BracketOption(bool on) : m_saved(qvOption.UseLowerName) { qvOption.UseLowerName = on; }
    ~BracketOption() { qvOption.UseLowerName = m_saved; }

private:
    bool m_saved;
};

// The same kind of guard for ScriptOption.NullLine; the destructor restores it even when an
// assertion leaves the test early.
class NullLineOption {
public:
    explicit NullLineOption(bool on) : m_saved(ScriptOption.NullLine) { ScriptOption.NullLine = on; }
    ~NullLineOption() { ScriptOption.NullLine = m_saved; }

private:
    bool m_saved;
};

} // namespace

TEST(QuoteIdentifier, OptionOnBracketsEveryNameAndDoublesClosingBrackets)
{
    BracketOption on(true);
    // Doubling applies to each "]" of the name and the outer pair is added afterwards: "[x]"
    // becomes "[[x]]" inside and "[[x]]]" with its closing bracket.
    const struct {
        QString in, out;
    } cases[] = {
        {"dbo", "[dbo]"},
        {"", "[]"},
        {"a]b", "[a]]b]"},
        {"]", "[]]]"},
        {"a b", "[a b]"},
        {" x ", "[ x ]"}, // not trimmed inside the brackets
        {"[x", "[[x]"},   // a name is data, whatever its first character
        {"[x]", "[[x]]]"},
        {"  [x]", "[  [x]]]"},
        {"表", "[表]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteIdentifier(c.in), c.out) << c.in.toStdString();
}

TEST(QuoteIdentifier, OptionOffKeepsOnlyRegularIdentifiersBare)
{
    BracketOption off(false);
    // With the option off a name stays bare if it needs no brackets. Reserved words need them in
    // any letter case ("select", "Go"), while "Select1" is an ordinary name. The force flag
    // brackets a regular name as well; an empty name without it stays empty rather than becoming
    // "[]".
    const struct {
        QString in;
        bool force;
        QString out;
    } cases[] = {
        {"dbo", false, "dbo"},
        {"_x1", false, "_x1"},
        {"表1", false, "表1"},
        {"Select1", false, "Select1"},
        {"a b", false, "[a b]"},
        {"a-b", false, "[a-b]"},
        {"a*b", false, "[a*b]"},
        {"1abc", false, "[1abc]"},
        {"select", false, "[select]"},
        {"Go", false, "[Go]"},
        {"a.b", false, "[a.b]"},
        {"f(x)", false, "[f(x)]"},
        {"a\"b", false, "[a\"b]"},
        {"host\\inst", false, "[host\\inst]"},
        {"a]b.c", false, "[a]]b.c]"},
        {"a]b", false, "[a]]b]"},
        {"dbo", true, "[dbo]"},
        {"[x", true, "[[x]"},
        {"", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteIdentifier(c.in, c.force), c.out) << c.in.toStdString();
    // One such character after a letter is enough to need brackets. "]" is not in the list because
    // it would be doubled and the expected text here does not allow for that.
    for (QChar ch : QStringLiteral(".,?/\\:;{}@!#$%&()=^|\""))
        EXPECT_EQ(QuoteIdentifier(QStringLiteral("a") + ch), QStringLiteral("[a") + ch + "]");
}

TEST(QuoteIdentifier, ANameStartingWithABracketCannotBreakOut)
{
    for (bool option : {false, true}) {
        BracketOption o(option);
        const QString db = QStringLiteral("[x]; drop table t--");
        // The "]" after x is doubled, so it does not end the name and the rest of the text remains
        // part of it.
        EXPECT_EQ(QStringLiteral("use ") + QuoteIdentifier(db), "use [[x]]; drop table t--]");
        // The variant for names the user may have typed bracketed keeps only a well-formed one.
        EXPECT_EQ(QuoteIdentifierKeepQuoted(db), "[[x]]; drop table t--]");
        // Well formed means an outer pair with each inner "]" doubled. "[a]]b]" passes and is
        // kept, and so are the blanks around " [x] ". In "[a]b]" the inner "]" stands alone, so
        // the whole text is quoted as data, its two "]" becoming four plus the closing one.
        EXPECT_EQ(QuoteIdentifierKeepQuoted("[a]]b]"), "[a]]b]");
        EXPECT_EQ(QuoteIdentifierKeepQuoted(" [x] "), " [x] ");
        EXPECT_EQ(QuoteIdentifierKeepQuoted("[a]b]"), "[[a]]b]]]");
        EXPECT_EQ(QuoteIdentifierKeepQuoted("[a]]"), "[[a]]]]]");
    }
}

TEST(QuoteIdentifier, ATypedNameKeepsItsLeadingBlankAndLosesOnlyTheBlanksAtItsEnd)
{
    BracketOption o(false);
    // The quoted column holds the form without force, so a regular name such as "Orders" stands
    // there bare.
    struct Case {
        QString typed, name, quoted;
    };
    const Case cases[] = {
        {" Orders", " Orders", "[ Orders]"},
        {" Orders  ", " Orders", "[ Orders]"},
        {"Orders  ", "Orders", "Orders"},
        {"orders", "orders", "orders"},
        {"d.ot ", "d.ot", "[d.ot]"},
        {"b]r", "b]r", "[b]]r]"},
        {"x'y", "x'y", "[x'y]"},
        {"a\"b", "a\"b", "[a\"b]"},
        {"%1 ", "%1", "[%1]"},
        {QString::fromUtf8("　受注 "), QString::fromUtf8("　受注"), QString::fromUtf8("[　受注]")},
        {"   ", "", "[]"},
        {"\tt", "\tt", "[\tt]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypedName(c.typed), c.name) << c.typed.toStdString();
        // The forced variant always brackets, so the pair is added to the expected text where the
        // table has a bare name.
        EXPECT_EQ(QuoteTrimmedForced(c.typed), c.quoted.startsWith(u'[') ? c.quoted : u'[' + c.quoted + u']')
            << c.typed.toStdString();
        // QuoteTrimmed is compared just for regular names without outer blanks, such as "Orders  "
        // once its end is cut.
        if (c.typed.trimmed().size() > 0 && c.name == c.name.trimmed() && IsRegularIdentifier(c.name))
            EXPECT_EQ(QuoteTrimmed(c.typed), c.quoted) << c.typed.toStdString();
    }
}

// The question whether two names are one goes with the names as parameters, never pasted into its
// text: on the connection as it is, or in the database named (always bracketed, "]" doubled)
// through that database's sp_executesql.
TEST(SameNameQuestion, NamesItsDatabaseAndTakesTheNamesAsParameters)
{
    // :A and :B are bound by the caller and handed on as @a and @b, so the names never become part
    // of the inner statement.
    const QString inner =
        ".dbo.sp_executesql N'select case when @a = @b then 1 else 0 end', N'@a nvarchar(256), @b nvarchar(256)', :A, :B";
    EXPECT_EQ(SameNameQuestion(), "select case when :A = :B then 1 else 0 end");
    EXPECT_EQ(SameNameQuestion("master"), "exec [master]" + inner);
    // Inside brackets only "]" is doubled; the single quote stays as it is, because the name is
    // not within a string literal.
    EXPECT_EQ(SameNameQuestion("Sales]'DB"), "exec [Sales]]'DB]" + inner);
    EXPECT_EQ(SameNameQuestion(QString::fromUtf8(" 販売.%1\"")), QString::fromUtf8("exec [ 販売.%1\"]") + inner);
}

TEST(DoubleQuoteName, FollowsCaseHyphenParenthesesAndOption)
{
    for (bool option : {false, true}) {
        BracketOption o(option);
        EXPECT_EQ(DoubleQuoteName("EMP"), option ? "\"EMP\"" : "EMP");
        EXPECT_EQ(DoubleQuoteName("Emp"), "\"Emp\"");
        EXPECT_EQ(DoubleQuoteName("A-B"), "\"A-B\"");
        EXPECT_EQ(DoubleQuoteName(" EMP"), "\" EMP\""); // trimmed text differs from the name
        // A text already in double quotes is kept when its content is plain, as "AB" on the next
        // line. With parentheses inside it is quoted again: each inner quote is doubled and one is
        // added outside, which makes three at either end.
        EXPECT_EQ(DoubleQuoteName("\"A(1)\""), "\"\"\"A(1)\"\"\"");
        EXPECT_EQ(DoubleQuoteName("\"AB\""), "\"AB\"");
    }
    BracketOption off(false);
    EXPECT_EQ(DoubleQuoteName(QStringLiteral("EMP（1）")), QStringLiteral("\"EMP（1）\""));
}

TEST(Literals, QuotingPrefixAndTest)
{
    EXPECT_EQ(QuoteLiteral("it's"), "'it''s'");
    EXPECT_EQ(QuoteLiteral(""), "''");
    const struct {
        // The prefix is added when the text both starts and ends with a quote. A lone quote meets
        // both conditions and becomes N', and a text that already has the prefix does not get a
        // second one.
        QString in, out;
    } prefix[] = {{"'x'", "N'x'"}, {"'x", "'x"}, {"x'", "x'"}, {"x", "x"}, {"", ""}, {"'", "N'"},
                  {"N'x'", "N'x'"}};
    for (const auto& c : prefix)
        EXPECT_EQ(AddUnicodePrefix(c.in), c.out) << c.in.toStdString();
    EXPECT_TRUE(IsUnicodeLiteral("N'x'"));
    EXPECT_TRUE(IsUnicodeLiteral("N''"));
    // The prefix must be a capital N, the closing quote must be there, and a line break inside
    // rules the literal out.
    EXPECT_FALSE(IsUnicodeLiteral("n'x'"));
    EXPECT_FALSE(IsUnicodeLiteral("N'x"));
    EXPECT_FALSE(IsUnicodeLiteral("N'a\nb'"));
}

TEST(StringRoutines, StrInArrayCopyFromToTrimAndRemoveCR)
{
    // The last argument allows a listed value to match as part of the text. An empty listed value
    // then matches nothing, while in exact mode it equals an empty text.
    EXPECT_FALSE(StrInArray(u"db_accessadmin", {"db_accessadmi"}, false));
    EXPECT_TRUE(StrInArray(u"db_accessadmin", {"db_accessadmi"}, true));
    EXPECT_FALSE(StrInArray(u"abc", {}, true));
    EXPECT_FALSE(StrInArray(u"abc", {""}, true));
    EXPECT_FALSE(StrInArray(u"ab", {"abc"}, true)); // the value inside the text, not the reverse
    EXPECT_FALSE(StrInArray(u"ABC", {"abc"}, false));
    EXPECT_TRUE(StrInArray(u"", {""}, false));

    // Both positions count from 1 and are inclusive, so 2 to 4 gives "bcd". An end past the text
    // is cut to its length, and a start of 0 acts like 1.
    EXPECT_EQ(CopyFromTo("abcdef", 2, 4), "bcd");
    EXPECT_EQ(CopyFromTo("abcdef", 4, 2), "");
    EXPECT_EQ(CopyFromTo("abcdef", 5, 99), "ef");
    EXPECT_EQ(CopyFromTo("abcdef", 0, 2), "ab");

    EXPECT_EQ(TrimWhiteSpace(u"\t\r\n a b \n"), "a b");
    EXPECT_EQ(TrimWhiteSpace(QStringLiteral("　a")), QStringLiteral("　a")); // full-width space
    // The literal is split because the hex escape would otherwise take the "a" as another digit.
    // The vertical tab stays, although QString::trimmed() would remove it.
    EXPECT_EQ(TrimWhiteSpace(u"\x0b" "a"), "\x0b" "a");
    EXPECT_EQ(RemoveCR("a\r\nb\r"), "a\nb");
}

TEST(StringRoutines, AnsiPosFromMatchesOnlyAtCharacterBoundaries)
{
    // Positions are bytes counted from 1, and 0 means not found. The second 表 has its trail byte
    // 5C at position 5, so a search from 4 finds no backslash.
    const TextEncoding& ansi = TextEncoding::get(TextEncoding::Ansi);
    const QByteArray text = ansi.encode(QStringLiteral("表\\表"));  // 95 5C 5C 95 5C
    EXPECT_EQ(AnsiPosFrom("\\", text, 1), 3); // the trail byte of 表 is no backslash
    EXPECT_EQ(AnsiPosFrom("\\", text, 4), 0);
    EXPECT_EQ(AnsiPosFrom("ab", "xxabab", 1), 3);
    EXPECT_EQ(AnsiPosFrom("ab", "xxabab", 4), 5);
    EXPECT_EQ(AnsiPosFrom("ab", "xxabab", 7), 0);
    EXPECT_EQ(AnsiPosFrom("", "xxabab", 1), 0);
}

TEST(StringRoutines, AsciiLowerLeavesNonAsciiLettersAlone)
{
    // QString::toLower() would also change the full-width letters and the Ü.
    EXPECT_EQ(AsciiLower(QStringLiteral("Select [ＡＢ] Über.SQL")), QStringLiteral("select [ＡＢ] Über.sql"));
    EXPECT_EQ(AsciiLower(QString()), QString());
}

TEST(StringRoutines, DisplayWidthCountsHalfWidthCells)
{
    EXPECT_EQ(DisplayWidth(QStringLiteral("ｱA")), 2);
    EXPECT_EQ(DisplayWidth(QStringLiteral("ア")), 2);
    // The letters take one cell each, which leaves two for the tab.
    EXPECT_EQ(DisplayWidth(u"a\tb"), 4);
    // The emoji is two UTF-16 units and counts four cells, twice as many as a full-width letter.
    EXPECT_EQ(DisplayWidth(QString::fromUcs4(U"\U0001F600")), 4);
    EXPECT_EQ(DisplayWidth(u""), 0);
}

TEST(VariantConversions, DefaultForNullAndUnconvertible)
{
    EXPECT_EQ(VarToIntDef(QVariant(), 5), 5);
    EXPECT_EQ(VarToIntDef(QVariant(QMetaType::fromType<int>()), 5), 5); // a typed null
    EXPECT_EQ(VarToIntDef("x", 5), 5);
    EXPECT_EQ(VarToIntDef("7", 5), 7);
    EXPECT_EQ(VarToIntDef(" 7 ", 5), 7);
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A number beyond the range of
    // int gives the default.
    EXPECT_EQ(VarToIntDef(2.5, 0), 2);
    EXPECT_EQ(VarToIntDef(3.5, 0), 4);
    EXPECT_EQ(VarToIntDef(1e20, 9), 9);
    EXPECT_DOUBLE_EQ(VarToFloatDef("1.25", 0), 1.25);
    EXPECT_DOUBLE_EQ(VarToFloatDef("abc", -1), -1);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(), -1), -1);
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(VarToDateTimeDef("2024/02/03 04:05:06", def),
              QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(VarToDateTimeDef("zzz", def), def);
    EXPECT_EQ(VarToDateTimeDef(QVariant(), def), def);
    // A number is taken as days from 1899-12-30: two days lead to 1900-01-01 and the half to noon.
    EXPECT_EQ(VarToDateTimeDef(2.5, def), QDateTime(QDate(1900, 1, 1), QTime(12, 0)));
}

TEST(RemoveBlankLines, OnlyWithTheOptionAndOnlyEmptyLines)
{
    // Without the guard the option is expected to be off, and the list keeps its four lines. With
    // it on, a line holding a blank is not empty and stays.
    QStringList lines = {"a", "", "b", ""};
    RemoveBlankLines(lines);
    EXPECT_EQ(lines.size(), 4);
    NullLineOption on(true);
    lines = {"a", "", "b", "", " "};
    RemoveBlankLines(lines);
    EXPECT_EQ(lines, QStringList({"a", "b", " "}));
}

TEST(WidthConversion, FullAndHalfWidthTables)
{
    const struct {
        QString half, full;
    } pairs[] = {
        {"Abc 123!~", QStringLiteral("Ａｂｃ　１２３！～")},
        {QStringLiteral("ｶﾞｷﾞﾊﾟﾎﾟｳﾞｱ"), QStringLiteral("ガギパポヴア")},
        {QStringLiteral("｢ｱｲｳ｣､｡･ｰ"), QStringLiteral("「アイウ」、。・ー")},
        {QStringLiteral("ｧｯｬ"), QStringLiteral("ァッャ")},
        {QStringLiteral("表"), QStringLiteral("表")},
        {"", ""},
    };
    // Each pair is checked both ways. A letter and its sound mark are two characters in half width
    // and one in full width, so ｶﾞ and ガ differ in length.
    for (const auto& p : pairs) {
        EXPECT_EQ(ToFullWidth(p.half), p.full) << p.half.toStdString();
        EXPECT_EQ(ToHalfWidth(p.full), p.half) << p.full.toStdString();
    }
    // A sound mark that cannot join its letter stays a mark of its own.
    EXPECT_EQ(ToFullWidth(QStringLiteral("ｱﾞﾟ")), QStringLiteral("ア゛゜"));
    EXPECT_EQ(ToHalfWidth(QStringLiteral("ア゛")), QStringLiteral("ｱﾞ"));
    // Characters without a half-width form stay.
    EXPECT_EQ(ToHalfWidth(QStringLiteral("あヵ")), QStringLiteral("あヵ"));
    // Long texts are converted whole.
    const QString longText(50000, u'a');
    // The round trip compares the full 50000 characters, so a cut at some buffer size would show.
    EXPECT_EQ(ToHalfWidth(ToFullWidth(longText)), longText);
}
