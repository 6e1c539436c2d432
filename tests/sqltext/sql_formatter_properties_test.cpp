// Properties of the SQL formatter over a corpus of real-looking scripts and random text: the
// meaning is kept (same token sequence), formatting is idempotent, and no input breaks it.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>

#include "sqltext/sql_formatter.h"
#include "sql_corpus_helper.h"

namespace {

using qv::FormatSQLText;
using qv::TFormatOption;
using sqlformat_test::SqlCorpus;
using sqlformat_test::SqlTokens;

// Every option at each of its documented values, one at a time, plus a few combinations.
std::vector<std::pair<std::string, TFormatOption>> OptionSets()
{
    std::vector<std::pair<std::string, TFormatOption>> sets;
    sets.emplace_back("defaults", TFormatOption());
    auto add = [&sets](const std::string& name, auto set) {
        TFormatOption o;
        set(o);
        sets.emplace_back(name, o);
    };
    add("Indent2", [](TFormatOption& o) { o.Indent = 2; });
    add("ItemReturn1", [](TFormatOption& o) { o.ItemReturn = 1; });
    add("ReservePos1", [](TFormatOption& o) { o.ReservePos = 1; });
    add("CommaPos1", [](TFormatOption& o) { o.CommaPos = 1; });
    add("AndPos1", [](TFormatOption& o) { o.AndPos = 1; });
    add("ReserveTrans1", [](TFormatOption& o) { o.ReserveTrans = 1; });
    add("ReserveTrans2", [](TFormatOption& o) { o.ReserveTrans = 2; });
    add("ItemTrans1", [](TFormatOption& o) { o.ItemTrans = 1; });
    add("ItemTrans2", [](TFormatOption& o) { o.ItemTrans = 2; });
    add("all_ones", [](TFormatOption& o) {
        o.ItemReturn = o.ReservePos = o.CommaPos = o.AndPos = o.ReserveTrans = o.ItemTrans = 1;
    });
    add("ends_left_lower", [](TFormatOption& o) {
        o.Indent = 3;
        o.ReservePos = o.CommaPos = o.AndPos = 1;
        o.ReserveTrans = 1;
        o.ItemTrans = 2;
    });
    return sets;
}

// The first difference of two token lists, for a readable failure.
std::string FirstDifference(const QStringList& a, const QStringList& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return "token " + std::to_string(i) + ": [" + a[i].toStdString() + "] became ["
                   + b[i].toStdString() + "]";
    return "token count " + std::to_string(a.size()) + " became " + std::to_string(b.size());
}

bool HasOnlyCrLfBreaksOutsideText(const QString& formatted, const QString& original)
{
    // A lone CR or LF may only come from inside a literal or comment of the original.
    static const QRegularExpression lone(QStringLiteral("\r(?!\n)|(?<!\r)\n"));
    return !lone.match(formatted).hasMatch() || lone.match(original).hasMatch();
}

TEST(FormatterProperties, CorpusKeepsTokensAndIsIdempotentForEveryOption)
{
    for (const auto& [optName, options] : OptionSets()) {
        for (const auto& script : SqlCorpus()) {
            SCOPED_TRACE(optName + " / " + script.name);
            const QString once = FormatSQLText(script.text, options);
            const QStringList before = SqlTokens(script.text);
            const QStringList after = SqlTokens(once);
            EXPECT_TRUE(before == after) << FirstDifference(before, after) << "\n" << once.toStdString();
            const QString twice = FormatSQLText(once, options);
            EXPECT_TRUE(once == twice) << "first:\n" << once.toStdString() << "\nsecond:\n" << twice.toStdString();
            EXPECT_TRUE(HasOnlyCrLfBreaksOutsideText(once, script.text)) << once.toStdString();
        }
    }
}

TEST(FormatterProperties, ShapesThatOnceMovedOnASecondRunStayPut)
{
    const QString shapes[] = {
        QStringLiteral("insert into t ([a], [b]) values('x', @y)\r\nexecute p"),
        QStringLiteral("select a from t where b = 1 and c = 2 -- c\r\norder by a"),
        QStringLiteral("GO where 2.5e x"),
        QStringLiteral("union from x"),
        QStringLiteral("while x loop ; y"),
        QStringLiteral("select a, b from t union select c, inner > - - 's',left -- c\r\na having x"),
        QStringLiteral("select between and \t/* c */thenintoloop"),
        QStringLiteral("select string_agg(a, ',') within group (order by a) from t"),
        QStringLiteral("select a /* b */inner join c on d = e"),
        QStringLiteral("update t set a = 1 where b = 2 or /* c */ delete from u"),
        QStringLiteral("declare)loop  end orderif--  /\r\nx"),
        QStringLiteral("select a from t1 left outer join t2 on x = y\r\n  left /on)by"),
        // A division laid out at a line's start must not stand alone there: that is a statement end.
        QStringLiteral("insert into)/("),
        QStringLiteral("insert into t)/\r\n(a) values (1)"),
        QStringLiteral("insert into)/\r\n/"),
        // A carriage return alone ends its line as CR LF does, also before a comment.
        QStringLiteral("select and\r/**/@"),
        QStringLiteral("select a from t where b = 1 and\r-- c\rc = 2"),
        QStringLiteral("update t set a = 1,\r-- c\rb = 2"),
    };
    for (const auto& [optName, options] : OptionSets()) {
        for (const QString& text : shapes) {
            SCOPED_TRACE(optName + ": " + text.toStdString());
            const QString once = FormatSQLText(text, options);
            EXPECT_TRUE(SqlTokens(text) == SqlTokens(once)) << once.toStdString();
            const QString twice = FormatSQLText(once, options);
            EXPECT_TRUE(once == twice) << "first:\n" << once.toStdString() << "\nsecond:\n" << twice.toStdString();
        }
    }
}

// A text that ends in a comment ends with the comment's line: the line end after it stays, the
// indentation of a next line that never comes is not written. Written with a lone CR, LF or
// CR LF, the text lays out as with CR LF.
TEST(FormatterProperties, ACommentAtTheEndIsTheLastLine)
{
    const QString texts[] = {
        QStringLiteral("select a from t -- note\r\n"),
        QStringLiteral("select a from t where b = 1 -- note\r\n\r\n"),
        QStringLiteral("select a, b from t where b = 1 and c = 2 -- note\r\n"),
        QStringLiteral("update t set a = 1 -- note\r\n"),
        QStringLiteral("insert into t values (1) -- note\r\n"),
        QStringLiteral("select a from t /* note */\r\n"),
    };
    for (const auto& [optName, options] : OptionSets()) {
        for (const QString& text : texts) {
            SCOPED_TRACE(optName + ": " + text.toStdString());
            const QString once = FormatSQLText(text, options);
            EXPECT_TRUE(once.endsWith(QStringLiteral("note\r\n")) || once.endsWith(QStringLiteral("*/\r\n")))
                << once.toStdString();
            EXPECT_EQ(FormatSQLText(once, options), once);
            QString lf = text;
            lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QString cr = text;
            cr.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
            EXPECT_EQ(FormatSQLText(lf, options), once);
            EXPECT_EQ(FormatSQLText(cr, options), once);
        }
    }
    for (const auto& [optName, options] : OptionSets()) {
        SCOPED_TRACE(optName);
        EXPECT_EQ(FormatSQLText(QStringLiteral("select a and\r/**/b"), options),
                  FormatSQLText(QStringLiteral("select a and\r\n/**/b"), options));
    }
}

TEST(FormatterProperties, RandomTextKeepsTokensAndIsIdempotent)
{
    const auto sets = OptionSets();
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        const QString text = sqlformat_test::RandomSqlText(seed, 20 + int(seed % 60));
        const auto& [optName, options] = sets[seed % sets.size()];
        SCOPED_TRACE("seed " + std::to_string(seed) + " " + optName);
        const QString once = FormatSQLText(text, options);
        const QStringList before = SqlTokens(text);
        const QStringList after = SqlTokens(once);
        ASSERT_TRUE(before == after) << FirstDifference(before, after) << "\ninput:\n"
                                 << text.toStdString() << "\noutput:\n" << once.toStdString();
        const QString twice = FormatSQLText(once, options);
        ASSERT_TRUE(once == twice) << "input:\n" << text.toStdString() << "\nfirst:\n"
                                   << once.toStdString() << "\nsecond:\n" << twice.toStdString();
    }
}

TEST(FormatterProperties, OddInputsDoNotBreakIt)
{
    const QString odd[] = {
        QStringLiteral("'unterminated literal\r\nselect a from t"),
        QStringLiteral("/* unterminated /* nested */ comment"),
        QStringLiteral("select [unterminated bracket"),
        QStringLiteral("\"unterminated name"),
        QStringLiteral("--"),
        QStringLiteral("-"),
        QStringLiteral("/"),
        QStringLiteral("\r"),
        QStringLiteral("end end end end else else ) ) ) (((("),
        QStringLiteral("select ,,,, from ,,, where and and or between"),
        QStringLiteral("insert into values values ( ( ( ) ) ) , ,"),
        QString(QChar(0)) + QStringLiteral("select\u2028a\u00a0b ") + QChar(0xD800),
        QStringLiteral("update set set set = = = ; ; ; / \r\n/\r\n/"),
    };
    for (const auto& [optName, options] : OptionSets()) {
        for (const QString& text : odd) {
            SCOPED_TRACE(optName + ": " + text.toStdString());
            const QString once = FormatSQLText(text, options);
            EXPECT_TRUE(SqlTokens(text) == SqlTokens(once)) << once.toStdString();
        }
    }
}

TEST(FormatterProperties, OutOfRangeOptionsAreHarmless)
{
    TFormatOption o;
    o.Indent = -8;
    o.ReserveTrans = 7;
    o.ItemTrans = -1;
    o.ReservePos = 5;
    o.CommaPos = 9;
    o.AndPos = 3;
    o.ItemReturn = 2;
    for (const auto& script : SqlCorpus()) {
        SCOPED_TRACE(script.name);
        const QString once = FormatSQLText(script.text, o);
        EXPECT_TRUE(SqlTokens(script.text) == SqlTokens(once)) << once.toStdString();
    }
    // An indent far beyond the dialog's two digits, and nesting without end, stay bounded.
    TFormatOption wide;
    wide.Indent = 1'000'000'000;
    const QString nested = FormatSQLText(QStringLiteral("begin\r\nbegin\r\nprint 1"), wide);
    EXPECT_LT(nested.size(), 5000);
    EXPECT_TRUE(nested.endsWith(QStringLiteral("PRINT 1")));
    const QString deep = FormatSQLText(QStringLiteral("begin\r\n").repeated(20000) + QStringLiteral("print 1"),
                                       TFormatOption());
    EXPECT_LT(deep.size(), 20000 * 1010);
    // Letter-case values outside 0 and 1 leave words as typed.
    EXPECT_EQ(FormatSQLText(QStringLiteral("select Col from Tab"), o).left(10), QStringLiteral("select Col"));
}

TEST(FormatterProperties, LongRunsOfBlanksAndEmptyLinesFinish)
{
    // Every line end and blank looks ahead past the run; the pass must stay linear.
    const QString lines = QString(QStringLiteral("\r\n")).repeated(50000);
    const QString blanks(200000, u' ');
    const QString texts[] = {
        QStringLiteral("select a") + lines + QStringLiteral("from t where x = 1") + lines + QStringLiteral("and y = 2"),
        QStringLiteral("select a") + blanks + QStringLiteral(", b from t where x = 1") + blanks + QStringLiteral("and y = 2"),
        QStringLiteral("update t set a = 1") + lines + QStringLiteral(", b = 2") + blanks + QStringLiteral("-- c"),
        QStringLiteral("insert into t (a, b)") + QString(QStringLiteral("\t \r\n")).repeated(50000) + QStringLiteral("values (1, 2)"),
        QStringLiteral("select a,") + QString(QStringLiteral(" \r\n")).repeated(50000) + QStringLiteral("-- c\r\n b from t"),
        QStringLiteral("print 1") + lines + QStringLiteral("begin") + lines + QStringLiteral("end"),
    };
    for (const QString& text : texts) {
        const QString once = FormatSQLText(text, TFormatOption());
        EXPECT_TRUE(SqlTokens(text) == SqlTokens(once));
    }
}

TEST(FormatterProperties, LongTextWithoutLineBreaksFinishes)
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("select a%1, b from t where x = %1 and (y = 'q' or z in (1, 2)) ; ").arg(i);
    const QString once = FormatSQLText(text, TFormatOption());
    EXPECT_TRUE(SqlTokens(text) == SqlTokens(once));
}

// The exact output, pinned. A generated script (the corpus scripts as GO batches, then random
// SQL-like text) goes through every option set, and each set's output is folded into one
// checksum: work on the formatter's speed must leave every character as it was. A checksum
// that moves names the option set whose output changed; a layout change made on purpose
// updates the table with the printed figures.
TEST(FormatterProperties, OutputOfAGeneratedScriptStaysTheSame)
{
    QString script;
    for (const auto& s : SqlCorpus()) {
        script += s.text;
        script += QStringLiteral("\r\nGO\r\n");
    }
    for (unsigned seed = 1; seed <= 300; ++seed) {
        script += sqlformat_test::RandomSqlText(seed, 40);
        script += seed % 7 == 0 ? QStringLiteral("\r\nGO\r\n") : QStringLiteral("\r\n");
    }
    auto fold = [](const QString& text) {
        quint64 h = 14695981039346656037ull; // FNV-1a over the UTF-16 code units
        for (const QChar c : text)
            h = (h ^ c.unicode()) * 1099511628211ull;
        return h;
    };
    static const std::map<std::string, quint64> expected = {
        {"defaults", 17740851065436151816ull},
        {"Indent2", 4524180339144273520ull},
        {"ItemReturn1", 17673256758872605774ull},
        {"ReservePos1", 10069030384600910510ull},
        {"CommaPos1", 13389269399465852541ull},
        {"AndPos1", 9229698345416997661ull},
        {"ReserveTrans1", 14851753404587170248ull},
        {"ReserveTrans2", 3995665078794288552ull},
        {"ItemTrans1", 16596837325953337256ull},
        {"ItemTrans2", 6441148453485619368ull},
        {"all_ones", 259740342791701452ull},
        {"ends_left_lower", 8813210405345455278ull},
    };
    for (const auto& [name, options] : OptionSets()) {
        const QString out = FormatSQLText(script, options);
        const auto it = expected.find(name);
        ASSERT_NE(it, expected.end()) << name;
        EXPECT_EQ(fold(out), it->second) << name << ": {\"" << name << "\", " << fold(out)
                                         << "ull}, (" << out.size() << " characters)";
    }
}

} // namespace
