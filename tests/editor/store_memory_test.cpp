// What the row store holds for its text, counted by the store: a script of characters below
// U+0100 takes about one byte a character (plus the per-row words), however it was read or
// edited, and a character above that widens only the block that holds it.
#include "editor/row_text.h"
#include "editor/screen_strings.h"
#include "store_client_helper.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kCrlf = QStringLiteral("\r\n");

QString ScriptLine(int i)
{
    return QStringLiteral("select col_%1, N'café €x', 12.5 from dbo.t%1 where id = %1 -- ß").arg(i).replace(u'€', u'¤');
}

QStringList ScriptLines(int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << ScriptLine(i);
    return lines;
}

double BytesPerCharacter(const TEditorScreenStrings& s)
{
    qint64 chars = 0;
    for (int i = 0; i < s.Count(); ++i)
        chars += s.RowView(i).size() + (s.GetRows(i) == raCrlf ? 2 : 0);
    return double(s.StoredBytes()) / double(chars);
}

QStringList Rows(const TEditorScreenStrings& s)
{
    QStringList out;
    for (int i = 0; i < s.Count(); ++i)
        out << s.RowView(i).toString();
    return out;
}

} // namespace

TEST(EditorStoreMemory, LatinTextTakesAboutOneBytePerCharacter)
{
    // Rows of about 70 characters: the text's byte a character, the row's 12 bytes of words
    // and the few widened blocks come to about 1.3; two bytes a character would be above 2.1.
    constexpr double kGoal = 1.4;
    const int n = 60000;
    QStringList expected = ScriptLines(n);
    TEditorScreenStrings s;
    s.SetText(expected.join(kCrlf) + kCrlf);
    ASSERT_EQ(Rows(s), expected);
    EXPECT_LE(BytesPerCharacter(s), kGoal) << "loaded";

    // Reading every row keeps only a few blocks widened.
    for (int i = 0; i < s.Count(); ++i)
        ASSERT_EQ(s.RowView(i), expected[i]) << i;
    EXPECT_LE(BytesPerCharacter(s), kGoal) << "every row read";
    EXPECT_LE(TRowText::DecodedBytesHeld(), qint64(TRowText::kDecodedBlocks) * 1024 * 2 * 100);

    const struct {
        const char* name;
        int row;
        int count;
        QString text;
    } edits[] = {
        {"a Latin-1 row replaced", 100, 1, "update t set a = 'é' where 1 = 1" + kCrlf},
        {"rows inserted across blocks", 5000, 0, QString("insert t values (1)" + kCrlf).repeated(1500)},
        {"rows deleted across blocks", 9000, 1200, QString()},
        {"a row above U+00FF", 15000, 1, QStringLiteral("select N'日本語'") + kCrlf},
        {"text appended at the end", s.Count(), 0, "go" + kCrlf},
    };
    for (const auto& e : edits) {
        s.ReplaceRows(e.row, e.count, e.text);
        QStringList put = e.text.split(kCrlf);
        put.removeLast();
        expected = expected.mid(0, e.row) + put + expected.mid(e.row + e.count);
        ASSERT_EQ(Rows(s), expected) << e.name;
        EXPECT_LE(BytesPerCharacter(s), kGoal) << e.name;
    }
    // Undo brings every row back, the widened block included.
    for (int i = 0; i < int(std::size(edits)); ++i)
        s.Undo();
    EXPECT_EQ(Rows(s), ScriptLines(n));
    EXPECT_LE(BytesPerCharacter(s), kGoal) << "undone";
    EXPECT_EQ(s.JoinRows(), ScriptLines(n).join(kCrlf) + kCrlf);
}

// A run of edits and reads in one Latin-1 block (what a replace-all does) widens it once.
TEST(EditorStoreMemory, EditsInAReadBlockKeepItsWidenedCopy)
{
    TEditorScreenStrings s;
    const QStringList lines = ScriptLines(400);
    s.SetText(lines.join(kCrlf) + kCrlf);
    int last = 0;
    ASSERT_FALSE(s.RowsTextFrom(0, last).isEmpty());
    const qint64 before = TRowText::Widenings();
    QStringList expected = lines;
    for (int r = 0; r < 400; r += 7) {
        expected[r] = lines[r].toUpper().replace(u'ß', u'x');
        s.ReplaceRows(r, 1, expected[r] + kCrlf);
        ASSERT_EQ(s.RowsTextFrom(0, last).left(expected[0].size()), expected[0]);
        ASSERT_EQ(s.RowView(r), expected[r]);
    }
    EXPECT_EQ(TRowText::Widenings(), before);
    EXPECT_EQ(Rows(s), expected);
}

// A block's text is narrow exactly when every character is below U+0100, wherever the first
// other one stands (in the part read 16 characters at a time or in the rest), and reads back
// as it was given.
TEST(EditorStoreMemory, BlockTextIsNarrowOnlyForLatinOne)
{
    const QString latin = QStringLiteral("select \u00ff\u00e9\u0080 from t where a = 'x' and b = 1 -- end");
    ASSERT_EQ(latin.size(), 48);
    const struct {
        qsizetype at;
        char16_t ch;
    } cases[] = {{-1, 0}, {0, u'日'}, {15, u'\u0100'}, {16, u'語'}, {31, u'\u8000'}, {32, u'\uff00'}, {47, u'\u0101'}};
    for (const auto& c : cases) {
        QString text = latin;
        if (c.at >= 0)
            text[c.at] = QChar(c.ch);
        const std::vector<QStringView> pieces = {QStringView(text).left(3), QStringView(text).mid(3)};
        const TRowText t = TRowText::FromPieces(pieces, text.size());
        EXPECT_EQ(t.IsWide(), c.at >= 0) << c.at;
        EXPECT_EQ(t.view(), text) << c.at;
        EXPECT_EQ(t.BytesHeld(), c.at >= 0 ? 2 * text.size() : text.size()) << c.at;
        // Cut out of a wide text, the part without the wide character is narrow again.
        if (c.at > 0) {
            const TRowText head = t.mid(0, c.at);
            EXPECT_FALSE(head.IsWide()) << c.at;
            EXPECT_EQ(head.view(), text.left(c.at)) << c.at;
        }
    }
}
