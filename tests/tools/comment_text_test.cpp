// The comment check's scan: which lines hold comments, their rows and line numbers, the
// colouring of the comment column and the tab width.
#include "tools/comment/comment_text.h"

#include <gtest/gtest.h>

using namespace qv::comment;

namespace {

QStringList Lines(const QList<CommentRow>& rows)
{
    QStringList out;
    for (const CommentRow& r : rows)
        out << QStringList{r.name, r.type, r.line, r.text, QString::number(r.startState)}.join("|");
    return out;
}

TEST(CommentText, FindsCommentLines)
{
    const struct {
        QStringList script;
        QStringList rows;
    } cases[] = {
        // A statement followed by "--" is listed; "--" inside a literal is not.
        {{"select 1 -- one", "select '--x'", "select 2"}, {"P|PROCEDURE|3|select 1 -- one|0"}},
        // A block comment over three lines lists all three; the next line is plain again.
        {{"/* a", "b", "c */", "select 1"}, {"P|PROCEDURE|3|/* a|0", "||4|b|1", "||5|c */|1"}},
        // A complete block comment before a statement; the next line starts plain.
        {{"/* x */ select 1", "select 'a'"}, {"P|PROCEDURE|3|/* x */ select 1|0"}},
        // "--" right after a Japanese character.
        {{QString::fromUtf8("select 1 あ--注釈")}, {QString::fromUtf8("P|PROCEDURE|3|select 1 あ--注釈|0")}},
        // "--" in a quoted name is no comment; a line comment does not carry to the next line.
        {{"select \"a--b\" from t --c", "select 3"}, {"P|PROCEDURE|3|select \"a--b\" from t --c|0"}},
        // No comment at all.
        {{"select 1"}, {QString::fromUtf8("P|PROCEDURE|-|（コメントはありません）|0")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(CommentRows("P", "PROCEDURE", c.script, false)), c.rows) << c.script.join("\\n").toStdString();
    // Editors that number from zero: one less.
    EXPECT_EQ(CommentRows("P", "PROCEDURE", {"x", "-- y"}, true).first().line, "3");
    EXPECT_TRUE(CommentRows("P", "PROCEDURE", {"x"}, false).first().noComment);
}

TEST(CommentText, TabFillWidth)
{
    EXPECT_EQ(TabFillWidth("", 4), 4);
    EXPECT_EQ(TabFillWidth("ab", 4), 2);
    EXPECT_EQ(TabFillWidth(QString::fromUtf8("あ"), 4), 2); // full-width counts 2
    EXPECT_EQ(TabFillWidth("a\tb", 4), 3);
    EXPECT_EQ(TabFillWidth("abcd", 4), 4);
}

QString Marks(const DrawnLine& d)
{
    QString out;
    for (bool g : d.comment)
        out += g ? 'g' : 'b';
    return out;
}

TEST(CommentText, DrawsCommentsGreen)
{
    DrawnLine d = DrawCommentText("a --c", 0, 4);
    EXPECT_EQ(d.text, "a --c");
    EXPECT_EQ(Marks(d), "bbggg");
    d = DrawCommentText("x */ y", 1, 4);
    EXPECT_EQ(Marks(d), "ggggbb");
    EXPECT_EQ(Marks(DrawCommentText("'--' /*c*/ d", 0, 4)), "bbbbbgggggbb");
    d = DrawCommentText("\t-- t\r\nmore", 0, 4);
    EXPECT_EQ(d.text, "    -- t");
    EXPECT_EQ(Marks(d), "bbbbgggg");
}

TEST(CommentText, GridRowsHaveHeadingAndBlankLast)
{
    const QList<QStringList> rows = GridRows(CommentRows("P", "PROCEDURE", {"-- a"}, false));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.first(), (QStringList{QString::fromUtf8("プログラム名"), QString::fromUtf8("タイプ"),
                                         QString::fromUtf8("行番号"), QString::fromUtf8("コメント")}));
    EXPECT_EQ(rows.at(1), (QStringList{"P", "PROCEDURE", "3", "-- a"}));
    EXPECT_EQ(rows.last(), (QStringList{"", "", "", ""}));
}

} // namespace
