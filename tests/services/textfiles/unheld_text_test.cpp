// Finding the first character a code page cannot hold in a text given in pieces: the line and
// the place in it are those of the whole text, however the pieces cut its line breaks.
#include "services/unheld_text.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(UnheldTextScan, NamesTheLineAndPlaceOfTheWholeText)
{
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const struct {
        const char* what;
        QStringList pieces;
        QString where; // empty: every character held
        QString character;
    } cases[] = {
        {"one piece", {QString::fromUtf8("ab\r\ncd😀")}, QString::fromUtf8("2 行目の 3 文字目"), QString::fromUtf8("😀")},
        {"CR LF cut between pieces", {"ab\r", QString::fromUtf8("\ncd😀")}, QString::fromUtf8("2 行目の 3 文字目"), QString::fromUtf8("😀")},
        {"a lone CR ends a line", {QString::fromUtf8("a\rb😀")}, QString::fromUtf8("2 行目の 2 文字目"), QString::fromUtf8("😀")},
        {"empty lines count", {"a\n", QString::fromUtf8("\n😀")}, QString::fromUtf8("3 行目の 1 文字目"), QString::fromUtf8("😀")},
        {"in a later piece, after held kanji and kana", {QString::fromUtf8("ｱ髙①\r\n"), QString::fromUtf8("x𠮷😀")},
         QString::fromUtf8("2 行目の 2 文字目"), QString::fromUtf8("𠮷")},
        {"everything held", {QString::fromUtf8("ｱ髙①"), "select 1\r\n"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnheldTextScan scan(sjis);
        for (const QString& piece : c.pieces)
            scan.take(piece);
        const std::optional<UnheldCharacter> whole = FindUnheldInLines(SplitTextLines(c.pieces.join(QString())), sjis);
        if (c.where.isEmpty()) {
            EXPECT_FALSE(scan.found());
            EXPECT_FALSE(whole);
            continue;
        }
        ASSERT_TRUE(scan.found());
        EXPECT_EQ(scan.found()->where, c.where);
        EXPECT_EQ(scan.found()->character, c.character);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->where, c.where);
    }
    // UTF-8 holds them all.
    UnheldTextScan utf8(TextEncoding::get(TextEncoding::Utf8));
    utf8.take(QString::fromUtf8("😀𠮷"));
    EXPECT_FALSE(utf8.found());
}
