#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/textcodec.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <random>

using qv::TextEncoding;

namespace {

QString tempFile(const QString& name)
{
    QDir().mkpath(qvtest::testHome() + "/codec");
    return qvtest::testHome() + "/codec/" + name;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(TextEncoding, OptionValuesOutsideTheListActAsAnsi)
{
    EXPECT_EQ(TextEncoding::fromOption(2).kind(), TextEncoding::Utf8);
    EXPECT_EQ(TextEncoding::fromOption(4).kind(), TextEncoding::Utf16BE);
    for (int v : {0, 5, 7, -1, 1000})
        EXPECT_EQ(TextEncoding::fromOption(v).kind(), TextEncoding::Ansi) << v;
    EXPECT_EQ(TextEncoding::optionNames(),
              QStringList({"SHIFT-JIS", "UTF-7", "UTF-8", "UTF-16 (LE)", "UTF-16 (BE)"}));
}

TEST(TextEncoding, Cp932RoundTripsKanjiAndHalfWidthKatakana)
{
    const TextEncoding& ansi = TextEncoding::get(TextEncoding::Ansi);
    // 表 is 0x95 0x5C: its trail byte is the backslash, which must not turn into a yen sign.
    const QString kanji = QStringLiteral("表・列");
    EXPECT_EQ(ansi.encode(kanji), QByteArray("\x95\x5C\x81\x45\x97\xF1"));
    EXPECT_EQ(ansi.decode(ansi.encode(kanji)), kanji);

    const QString kana = QStringLiteral("ｶﾞｷﾞｸﾞ ﾃｽﾄ abc\\~");
    const QByteArray bytes = ansi.encode(kana);
    EXPECT_EQ(bytes.size(), kana.size()); // one byte per half-width letter
    EXPECT_EQ(ansi.decode(bytes), kana);
    EXPECT_TRUE(ansi.preamble().isEmpty());
}

TEST(TextEncoding, UnmappableCharactersBecomeQuestionMarks)
{
    const TextEncoding& ansi = TextEncoding::get(TextEncoding::Ansi);
    // An emoji (surrogate pair) and a lone surrogate cannot go to CP932.
    QString text = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b");
    text += QChar(0xD800);
    text += QStringLiteral("c");
    EXPECT_EQ(ansi.encode(text), QByteArray("a?b?c"));
    // A lead byte without its trail byte decodes to the replacement character.
    EXPECT_EQ(ansi.decode(QByteArray("x\x95")), QStringLiteral("x") + QChar(0xFFFD));
}

// CP932 has no code for U+FFFD: a U+FFFD in a decoded text is a byte that decodes to no
// character. Every code that decodes (one byte or two) is a character CP932 holds: written, it
// reads back as the same character, so a text read whole asks nothing when saved. Where a
// character has more than one code, the one written is the JIS X 0208 code, else NEC row 13's,
// else the IBM row's, never the NEC-selected IBM row's.
TEST(TextEncoding, EveryCp932CodeThatDecodesIsWrittenAsItsOneCode)
{
    const TextEncoding& ansi = TextEncoding::get(TextEncoding::Ansi);
    EXPECT_EQ(ansi.firstUnheld(QString(QChar(0xFFFD))), 0);
    int decoded = 0;
    QList<QByteArray> codes;
    for (int lead = 0x01; lead <= 0xFF; ++lead) { // a NUL is no text: the check refuses it first
        codes << QByteArray(1, char(lead));
        for (int trail = 0x40; trail <= 0xFC && ((lead >= 0x81 && lead <= 0x9F) || lead >= 0xE0); ++trail)
            codes << QByteArray(1, char(lead)) + char(trail);
    }
    for (const QByteArray& code : codes) {
        const QString c = ansi.decode(code);
        if (c.contains(QChar(0xFFFD)))
            continue;
        ++decoded;
        ASSERT_EQ(c.size(), 1) << code.toHex().constData();
        EXPECT_EQ(ansi.firstUnheld(c), -1) << code.toHex().constData();
        EXPECT_EQ(ansi.decode(ansi.encode(c)), c) << code.toHex().constData();
    }
    EXPECT_GT(decoded, 7000);
    const auto hex = [](const char* h) { return QByteArray::fromHex(h); };
    const struct {
        const char* codes; // every code of one character
        const char* written;
    } twins[] = {
        {"81E6879AFA5B", "81E6"}, // ∵
        {"81CAEEF9FA54", "81CA"}, // ￢
        {"81E08790", "81E0"},     // ≒
        {"8754FA4A", "8754"},     // Ⅰ
        {"878AFA58", "878A"},     // ㈱
        {"EEEFFA40", "FA40"},     // ⅰ
        {"ED40FA5C", "FA5C"},     // 纊
        {"EEFAFA55", "FA55"},     // ￤
    };
    for (const auto& t : twins) {
        const QByteArray forms = hex(t.codes);
        for (qsizetype i = 0; i < forms.size(); i += 2)
            EXPECT_EQ(ansi.encode(ansi.decode(forms.mid(i, 2))), hex(t.written)) << forms.mid(i, 2).toHex().constData();
    }
}

// The first character an encoding cannot hold is found before anything is written: a character
// outside CP932 (a pair whole, at its first unit), a lone surrogate; none for what it holds, and
// none in the Unicode encodings. encode with a position answers the same place.
TEST(TextEncoding, TheFirstCharacterAnEncodingCannotHoldIsFound)
{
    const QString emoji = QString::fromUtf8("😀");
    const QString lone = QString(QChar(0xD800));
    struct Case {
        const char* what;
        TextEncoding::Kind kind;
        QString text;
        qsizetype at;
    };
    const Case cases[] = {
        {"ASCII", TextEncoding::Ansi, "plain, text\r\n", -1},
        {"what CP932 holds", TextEncoding::Ansi, QString::fromUtf8("ｱｲｳ ①② 髙 漢字"), -1},
        {"an emoji after them", TextEncoding::Ansi, QString::fromUtf8("ｱｲｳ ①② 髙 ") + emoji + QString::fromUtf8(" 𠮷"), 9},
        {"a kanji outside the BMP first", TextEncoding::Ansi, QString::fromUtf8("ab𠮷😀"), 2},
        {"a Hangul letter after symbols CP932 holds", TextEncoding::Ansi, QString::fromUtf8("x√Ω한"), 3},
        {"a lone surrogate", TextEncoding::Ansi, "ab" + lone, 2},
        {"empty", TextEncoding::Ansi, "", -1},
        {"UTF-7 holds an emoji", TextEncoding::Utf7, "a" + emoji, -1},
        {"UTF-7 and a lone surrogate", TextEncoding::Utf7, "a" + lone + "b", 1},
        {"UTF-8", TextEncoding::Utf8, emoji + lone, -1},
        {"UTF-16", TextEncoding::Utf16LE, emoji, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextEncoding& e = TextEncoding::get(c.kind);
        EXPECT_EQ(e.firstUnheld(c.text), c.at);
        qsizetype at = -2;
        const QByteArray bytes = e.encode(c.text, &at);
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(bytes, e.encode(c.text));
    }
}

TEST(TextEncoding, Utf7RoundTripAndShiftStateClosedAroundReplacement)
{
    const TextEncoding& utf7 = TextEncoding::get(TextEncoding::Utf7);
    const QString text = QStringLiteral("select '日本語' + 1");
    const QByteArray bytes = utf7.encode(text);
    for (char c : bytes)
        EXPECT_LT(uchar(c), 0x80);
    EXPECT_EQ(utf7.decode(bytes), text);
    // A lone surrogate inside a base64 run: the run is closed before the "?".
    QString bad = QStringLiteral("日") + QChar(0xDC00) + QStringLiteral("本");
    EXPECT_EQ(utf7.decode(utf7.encode(bad)), QStringLiteral("日?本"));
}

TEST(TextEncoding, Utf16ByteOrders)
{
    const QString text = QStringLiteral("A表");
    EXPECT_EQ(TextEncoding::get(TextEncoding::Utf16LE).encode(text), QByteArray("A\0\x68\x88", 4));
    EXPECT_EQ(TextEncoding::get(TextEncoding::Utf16BE).encode(text), QByteArray("\0A\x88\x68", 4));
    EXPECT_EQ(TextEncoding::get(TextEncoding::Utf16BE).decode(QByteArray("\0A\x88", 3)),
              QStringLiteral("A") + QChar(0xFFFD));
}

TEST(TextEncoding, DecodingIntoAKeptStringGivesTheSameTextAsAFreshOne)
{
    // One string kept over all cases, long ones before short ones: what a longer piece left in
    // it must not show through a shorter one.
    const QList<QByteArray> cases = {
        QByteArray(5000, 'a') + "\r\n",
        QByteArray("\xEF\xBB\xBF" "select 1\r\n"),          // a leading mark
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "x"),          // two of them
        QByteArray("\xe8\xa1\xa8\xe5\xad\x97 kanji\n"),
        QByteArray("cut at the end \xe8\xa1"),                // a sequence cut by the piece's end
        QByteArray("\xe8\xa1"),
        QByteArray("\xc0\xaf overlong, \xed\xa0\x80 surrogate, \xff\xfe stray"),
        QByteArray("\xf0\x9f\x98\x80 outside the BMP\n"),
        QByteArray("A\0\x68\x88", 4),
        QByteArray("\0A\x88", 3),                             // a dangling odd byte in UTF-16
        QByteArray("\x82\xa0\xb1 +AKM- \x81", 9),
        QByteArray(),
    };
    QList<QByteArray> all = cases;
    std::mt19937 random(4711);
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes(int(random() % 64), '\0');
        for (char& c : bytes)
            c = char(random() % 4 == 0 ? 0x80 + random() % 0x80 : random() % 0x100);
        all.push_back(bytes);
    }
    for (const auto kind : {TextEncoding::Ansi, TextEncoding::Utf7, TextEncoding::Utf8, TextEncoding::Utf16LE,
                            TextEncoding::Utf16BE}) {
        const TextEncoding& enc = TextEncoding::get(kind);
        QString kept;
        for (const QByteArray& bytes : all) {
            enc.decodeInto(bytes, kept);
            ASSERT_EQ(kept, enc.decode(bytes)) << int(kind) << " " << bytes.toHex().constData();
        }
    }
}

TEST(TextFile, EachEncodingWritesItsMarkAndReadsBackAsWritten)
{
    const QStringList lines = {QStringLiteral("select * from [表]"), QString(),
                               QStringLiteral("ｶﾞ go")};
    const struct {
        TextEncoding::Kind kind;
        QByteArray mark;
    } cases[] = {
        {TextEncoding::Ansi, {}},
        {TextEncoding::Utf7, {}},
        {TextEncoding::Utf8, QByteArray("\xEF\xBB\xBF")},
        {TextEncoding::Utf16LE, QByteArray("\xFF\xFE")},
        {TextEncoding::Utf16BE, QByteArray("\xFE\xFF")},
    };
    for (const auto& c : cases) {
        const TextEncoding& enc = TextEncoding::get(c.kind);
        const QString path = tempFile(QStringLiteral("lines%1.sql").arg(int(c.kind)));
        qv::WriteTextFileLines(path, lines, enc);
        const QByteArray bytes = readBytes(path);
        EXPECT_EQ(bytes.left(c.mark.size()), c.mark) << enc.displayName().toStdString();
        EXPECT_EQ(qv::ReadTextFileLines(path, enc), lines) << enc.displayName().toStdString();
        EXPECT_EQ(qv::ReadTextFile(path, enc), lines.join("\r\n") + "\r\n");

        // Editors save without a mark; reading it back gives the same text.
        qv::WriteTextFile(path, QStringLiteral("x\r\ny"), enc, false);
        EXPECT_FALSE(!c.mark.isEmpty() && readBytes(path).startsWith(c.mark));
        EXPECT_EQ(qv::ReadTextFile(path, enc), QStringLiteral("x\r\ny"));
    }
}

// A leading mark names the encoding the file is read in, whatever encoding is chosen; only a
// file without one is read in the chosen encoding, and its bytes are text.
TEST(TextFile, TheMarkNamesTheEncodingWhateverIsChosen)
{
    const QString path = tempFile("marks.txt");
    const QByteArray marked[] = {QByteArray("\xEF\xBB\xBFok"), QByteArray("\xFF\xFEo\0k\0", 6), QByteArray("\xFE\xFF\0o\0k", 6)};
    for (const QByteArray& bytes : marked)
        for (int option = 0; option <= 4; ++option) {
            SCOPED_TRACE(bytes.toHex().toStdString() + " under " + std::to_string(option));
            writeBytes(path, bytes);
            EXPECT_EQ(qv::ReadTextFile(path, TextEncoding::fromOption(option)), QStringLiteral("ok"));
            const qv::TextFileText t = qv::ReadTextFileText(path, TextEncoding::fromOption(option));
            EXPECT_EQ(t.text, QStringLiteral("ok"));
            EXPECT_TRUE(t.mark);
            EXPECT_EQ(t.undecodableLine, 0);
        }
    // Without a mark the chosen encoding reads the bytes, "ok" in UTF-16 (LE) one character.
    writeBytes(path, QByteArray("ok"));
    EXPECT_EQ(qv::ReadTextFile(path, TextEncoding::get(TextEncoding::Utf16LE)), QString(QChar(0x6B6F)));
    EXPECT_FALSE(qv::ReadTextFileText(path, TextEncoding::get(TextEncoding::Utf16LE)).mark);
}

TEST(TextFile, LineBreaksOfEveryKindSplitLines)
{
    EXPECT_EQ(qv::SplitTextLines(u"a\r\nb\nc\rd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(qv::SplitTextLines(u"a\r\n\r\n"), QStringList({"a", ""}));
    EXPECT_EQ(qv::SplitTextLines(u""), QStringList());
    EXPECT_EQ(qv::SplitTextLines(u"\n"), QStringList({""}));
    EXPECT_EQ(qv::JoinTextLines({"a", ""}), QStringLiteral("a\r\n\r\n"));
}

TEST(TextFile, MissingFileOrFolderThrows)
{
    EXPECT_THROW(qv::ReadTextFile(tempFile("no-such-file"), TextEncoding::get(TextEncoding::Utf8)),
                 qv::Exception);
    EXPECT_THROW(qv::WriteTextFile(tempFile("no/such/dir.txt"), u"x",
                                   TextEncoding::get(TextEncoding::Utf8), true),
                 qv::Exception);
}
