// An encoding holds a character only when the character reads back as itself. The CP932
// converter writes nine characters as other ones without failing (a wave dash as a full-width
// tilde, a yen sign as a backslash …): each of them is found as the first one not held, and
// written as "?", the same as a character the converter refuses. What reads back, in every
// encoding the program offers, is neither found nor changed.
#include "platform/textcodec.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The nine characters the CP932 converter writes as others, each with what it reads back as.
struct OneWay {
    const char* character;
    const char* readBack;
};
const OneWay kOneWay[] = {
    {"〜", "～"}, {"−", "－"}, {"—", "―"}, {"‖", "∥"}, {"¥", "\\"}, {"¢", "￠"}, {"£", "￡"}, {"¬", "￢"}, {"‾", "~"},
};

} // namespace

TEST(TextEncodingReadBack, EveryCharacterTheCodePageWritesAsAnotherIsNotHeld)
{
    const TextEncoding& ansi = TextEncoding::get(TextEncoding::Ansi);
    for (const OneWay& c : kOneWay) {
        const QString ch = QString::fromUtf8(c.character);
        SCOPED_TRACE(ch.toStdString());
        // The converter's own mapping, which is why reading back is the test.
        EXPECT_EQ(ansi.decode(ansi.encode(QString::fromUtf8(c.readBack))), QString::fromUtf8(c.readBack));
        // Alone, after plain ASCII, after characters CP932 holds, and before an emoji.
        const struct {
            QString text;
            qsizetype at;
        } places[] = {
            {ch, 0},
            {"select N'" + ch + "'", 9},
            {QString::fromUtf8("ｱ①髙") + ch, 3},
            {ch + QString::fromUtf8("😀"), 0},
        };
        for (const auto& p : places) {
            EXPECT_EQ(ansi.firstUnheld(p.text), p.at);
            qsizetype at = -2;
            const QByteArray bytes = ansi.encode(p.text, &at);
            EXPECT_EQ(at, p.at);
            EXPECT_EQ(bytes, ansi.encode(p.text));
            QString replaced = p.text;
            replaced.replace(ch, QStringLiteral("?")).replace(QString::fromUtf8("😀"), QStringLiteral("?"));
            EXPECT_EQ(ansi.decode(bytes), replaced);
        }
    }
    // All nine in one line, as a user typed them: the first is found, each becomes "?".
    QString all;
    for (const OneWay& c : kOneWay)
        all += QString::fromUtf8(c.character) + u' ';
    EXPECT_EQ(ansi.firstUnheld("-- " + all), 3);
    EXPECT_EQ(ansi.decode(ansi.encode("-- " + all)), "-- ? ? ? ? ? ? ? ? ? ");
}

// What an encoding holds reads back unchanged and is not found, in each encoding offered:
// SHIFT-JIS (CP932) holds what it reads back as, among them the full-width forms the nine
// become; UTF-7 and the Unicode encodings hold the nine and an emoji.
TEST(TextEncodingReadBack, WhatEachEncodingHoldsIsNeitherFoundNorChanged)
{
    QString nine, back;
    for (const OneWay& c : kOneWay) {
        nine += QString::fromUtf8(c.character);
        back += QString::fromUtf8(c.readBack);
    }
    const QString held = QString::fromUtf8("ｱｲｳ ①② 髙 漢字 ～－―∥￠￡￢ \\~ ? ");
    const struct {
        const char* what;
        TextEncoding::Kind kind;
        QString text;
    } cases[] = {
        {"SHIFT-JIS", TextEncoding::Ansi, held + back},
        {"UTF-7", TextEncoding::Utf7, held + nine + QString::fromUtf8("😀 +-")},
        {"UTF-8", TextEncoding::Utf8, held + nine + QString::fromUtf8("😀")},
        {"UTF-16 (LE)", TextEncoding::Utf16LE, held + nine + QString::fromUtf8("😀")},
        {"UTF-16 (BE)", TextEncoding::Utf16BE, held + nine + QString::fromUtf8("😀")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TextEncoding& e = TextEncoding::get(c.kind);
        EXPECT_EQ(e.firstUnheld(c.text), -1);
        qsizetype at = -2;
        const QByteArray bytes = e.encode(c.text, &at);
        EXPECT_EQ(at, -1);
        EXPECT_EQ(e.decode(bytes), c.text);
    }
    // UTF-7 holds the nine: only a lone surrogate is not held there.
    const TextEncoding& utf7 = TextEncoding::get(TextEncoding::Utf7);
    EXPECT_EQ(utf7.firstUnheld(nine + QChar(0xDC00)), nine.size());
}

// A long text with one character not held far into it: found at its place, the text around it
// written unchanged and only that character replaced.
TEST(TextEncodingReadBack, OneCharacterFarIntoALongTextIsFoundAndReplacedAlone)
{
    const TextEncoding& ansi = TextEncoding::get(TextEncoding::Ansi);
    QString line = QString::fromUtf8("insert into t values (N'髙橋', N'ｱｲｳ', 1);\r\n");
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += line;
    const qsizetype at = text.size() - 7;
    QString withYen = text;
    withYen.insert(at, QString::fromUtf8("¥"));
    withYen += QString(600, u'x') + QString::fromUtf8("〜") + QString(600, u'y'); // a piece longer than a line
    EXPECT_EQ(ansi.firstUnheld(text), -1);
    EXPECT_EQ(ansi.firstUnheld(withYen), at);
    QString expected = withYen;
    expected.replace(QString::fromUtf8("¥"), QStringLiteral("?")).replace(QString::fromUtf8("〜"), QStringLiteral("?"));
    EXPECT_EQ(ansi.decode(ansi.encode(withYen)), expected);
}
