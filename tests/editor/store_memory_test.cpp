// What the row store holds for its text, counted by the store: a script of characters below
// U+0100 takes about one byte a character (plus the per-row words), however it was read or
// edited, and a character above that widens only the block that holds it.
#include "editor/row_text.h"
#include "editor/rowattr.h"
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

QString JapaneseEveryThirdRow(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += (i % 3 ? ScriptLine(i) : QStringLiteral("select N'顧客%1' as c from sys.objects o -- row").arg(i)) + kCrlf;
    return s;
}

double BytesPerCharacter(const TEditorScreenStrings& s)
{
    qint64 chars = 0;
    for (int i = 0; i < s.Count(); ++i)
        chars += s.RowView(i).size() + (s.GetRows(i) == raCrlf ? 2 : 0);
    return double(s.StoredBytes()) / double(chars);
}

QStringList RowTexts(const TEditorScreenStrings& s)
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
    ASSERT_EQ(RowTexts(s), expected);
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
        {"a Japanese literal in every third row", 20000, 9000, JapaneseEveryThirdRow(9000)},
        {"text appended at the end", s.Count(), 0, "go" + kCrlf},
    };
    for (const auto& e : edits) {
        s.ReplaceRows(e.row, e.count, e.text);
        QStringList put = e.text.split(kCrlf);
        put.removeLast();
        expected = expected.mid(0, e.row) + put + expected.mid(e.row + e.count);
        ASSERT_EQ(RowTexts(s), expected) << e.name;
        EXPECT_LE(BytesPerCharacter(s), kGoal) << e.name;
    }
    // Undo brings every row back, the widened block included.
    for (int i = 0; i < int(std::size(edits)); ++i)
        s.Undo();
    EXPECT_EQ(RowTexts(s), ScriptLines(n));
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
    EXPECT_EQ(RowTexts(s), expected);
}

// Keys typed into a long row move the units behind them where they stand: the row's storage,
// or its widened copy that the editor reads, has room to spare and is never moved to larger
// memory for a key (a move pays page faults for the whole row: tens of milliseconds at 16 MB).
TEST(EditorStoreMemory, KeysInALongRowDoNotMoveItsStorage)
{
    QString row;
    while (row.size() < 4 * 1024 * 1024)
        row += QStringLiteral("select o.name, N'顧客' from sys.objects o where o.id = 1; ");
    const struct {
        const char* name;
        bool widened; // read whole first, as the editor reads a row it shows
        int firstKeyGrowths; // a text built whole has no room yet: at most one growth
    } cases[] = {{"widened copy", true, 0}, {"narrow text", false, 1}};
    for (const auto& c : cases) {
        TEditorScreenStrings s;
        s.SetText(row);
        if (c.widened) {
            ASSERT_EQ(s.RowView(0).size(), row.size());
        }
        QString expected = row;
        const qint64 before = TRowText::Growths();
        ASSERT_TRUE(s.EditInRow(0, 5, 0, u"x"));
        expected.insert(5, u'x');
        EXPECT_LE(TRowText::Growths() - before, c.firstKeyGrowths) << c.name;
        const qint64 afterFirst = TRowText::Growths();
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(s.EditInRow(0, 6 + i, 0, u"y"));
            expected.insert(6 + i, u'y');
        }
        ASSERT_TRUE(s.EditInRow(0, 100, 3, QStringView()));
        expected.remove(100, 3);
        EXPECT_EQ(TRowText::Growths(), afterFirst) << c.name;
        EXPECT_TRUE(s.RowView(0) == expected) << c.name;
    }
}

// A block's text stays narrow while fewer than one character in TRowText::kMaxWideShare is
// above U+00FF, wherever those stand (in the part read 16 characters at a time or in the rest),
// and reads back as it was given, whole, in parts and cut up.
TEST(EditorStoreMemory, BlockTextIsNarrowWhileFewCharactersAreAboveLatinOne)
{
    const QString latin = QStringLiteral("select \u00ff\u00e9\u0080 from t where a = 'x' and b = 1 -- end");
    ASSERT_EQ(latin.size(), 48);
    const struct {
        std::vector<qsizetype> at;
        bool wide;
    } cases[] = {{{}, false},           {{0}, false},         {{15}, false},
                 {{16, 31}, false},     {{32, 47}, false},    {{0, 1, 2, 3, 4, 5, 6}, true},
                 {{10, 20, 30, 40, 41, 42, 47}, true}};
    const char16_t wide[] = {u'日', u'\u0100', u'語', u'\u8000', u'\uff00', u'\u0101', u'本'};
    for (const auto& c : cases) {
        QString text = latin;
        for (size_t i = 0; i < c.at.size(); ++i)
            text[c.at[i]] = QChar(wide[i]);
        const std::vector<QStringView> pieces = {QStringView(text).left(3), QStringView(text).mid(3)};
        const TRowText t = TRowText::FromPieces(pieces, text.size());
        const auto where = QString::number(c.at.empty() ? -1 : c.at.front()).toStdString();
        EXPECT_EQ(t.IsWide(), c.wide) << where;
        EXPECT_EQ(t.Patches(), c.wide ? 0 : qsizetype(c.at.size())) << where;
        EXPECT_EQ(t.view(), text) << where;
        QString parts;
        t.AppendTo(parts, 0, 20);
        t.AppendTo(parts, 20, 28);
        EXPECT_EQ(parts, text) << where;
        EXPECT_EQ(t.mid(5, 30).view(), text.mid(5, 30)) << where;
        EXPECT_EQ(t.mid(40).view(), text.mid(40)) << where;
    }
}

// Edits of a narrow block keep its characters above U+00FF where they belong; many of them
// make it UTF-16, and it is narrow again once it is cut up without them.
TEST(EditorStoreMemory, EditsMoveTheCharactersAboveLatinOne)
{
    TRowText t = TRowText::FromText(u"abc\u65e5def\u672cghi0123456789abcdefghij");
    ASSERT_FALSE(t.IsWide());
    QString model = t.view().toString();
    const struct {
        qsizetype pos, length;
        QString s;
    } edits[] = {{0, 0, "xy"},       {4, 2, "Z"},         {6, 1, QStringLiteral("語")},
                 {0, 1, QString()},  {9, 0, "0123456789abcdef0123456789"}, {2, 3, QStringLiteral("日本語日本語日本語日本語")}};
    for (const auto& e : edits) {
        t.replace(e.pos, e.length, e.s);
        model.replace(e.pos, e.length, e.s);
        ASSERT_EQ(t.view(), model) << e.pos;
        QString whole;
        t.AppendTo(whole, 0, t.size());
        ASSERT_EQ(whole, model) << e.pos;
    }
    EXPECT_TRUE(t.IsWide()); // the twelve Japanese characters put in make it UTF-16
    const TRowText tail = t.mid(20);
    EXPECT_FALSE(tail.IsWide());
    EXPECT_EQ(tail.view(), model.mid(20));
    t.truncate(3);
    EXPECT_EQ(t.view(), model.left(3));
}

// The same in a long narrow text, where an edit in its first half moves the units before it
// and changes where the characters above U+00FF are counted from instead of moving each of them:
// edits at either end, characters above U+00FF typed, replaced and removed there, each read back
// whole, in parts (as the editor reads a long row's head) and cut up.
TEST(EditorStoreMemory, EditsAtEitherEndOfALongNarrowTextKeepItsCharactersInPlace)
{
    QString model;
    while (model.size() < 300 * 1024)
        model += QStringLiteral("select N'顧客' as c, 'café' from t where id = 1; ");
    TRowText t = TRowText::FromText(model);
    ASSERT_FALSE(t.IsWide());
    ASSERT_GT(t.Patches(), 10000);
    const struct {
        bool fromEnd;
        qsizetype at, length;
        QString s;
    } edits[] = {{false, 0, 0, "xy"},
                 {false, 9, 1, QStringLiteral("語")},
                 {false, 3, 0, QStringLiteral("日本")},
                 {false, 10, 2, QString()},
                 {false, 0, 4, QStringLiteral("本")},
                 {false, 1, 0, QString(70000, u'a')},
                 {false, 5, 70000, QString()},
                 {true, 4, 0, QStringLiteral("語x")},
                 {true, 30, 3, QString()},
                 {true, 0, 0, QStringLiteral("顧")},
                 {false, 2, 3, "q"}};
    for (size_t k = 0; k < std::size(edits); ++k) {
        const auto& e = edits[k];
        const qsizetype pos = e.fromEnd ? t.size() - e.at : e.at;
        t.replace(pos, e.length, e.s);
        model.replace(pos, e.length, e.s);
        ASSERT_FALSE(t.IsWide()) << k;
        QString whole;
        t.AppendTo(whole, 0, t.size());
        ASSERT_TRUE(whole == model) << k;
        EXPECT_EQ(t.Part(0, 40), QStringView(model).left(40)) << k;
        EXPECT_EQ(t.Part(t.size() - 40, 40), QStringView(model).right(40)) << k;
        EXPECT_TRUE(t.mid(3, 1000).view() == QStringView(model).mid(3, 1000)) << k;
    }
    EXPECT_TRUE(t.view() == model);
}

// Re-wrapping reads rows from many blocks before the new ones are complete: a store cut into
// blocks of a few rows each (rows deleted out of every block) keeps its text through word wrap
// on and off, beyond what the cache of widened blocks holds.
TEST(EditorStoreMemory, RewrappingManySmallBlocksKeepsTheText)
{
    TEditorScreenStrings s;
    QStringList lines = ScriptLines(40 * 512);
    s.SetText(lines.join(kCrlf) + kCrlf);
    for (int b = 39; b >= 0; --b) {
        s.DeleteRows(b * 512 + 5, 500);
        lines.remove(b * 512 + 5, 500);
    }
    ASSERT_EQ(RowTexts(s), lines);
    s.WrapOption().SetWrapByte(200);
    for (const bool wrap : {true, false}) {
        s.SetWordWrap(wrap);
        EXPECT_TRUE(RowTexts(s) == lines) << wrap;
    }
}

// Rows edited in many blocks, each just after it was read (its widened copy edited alone),
// read back right once those blocks have left the cache of widened blocks; a block edited into
// mostly Japanese text is held as UTF-16 then, the others at a byte a character.
TEST(EditorStoreMemory, EditedCopiesGoBackIntoTheirBlocks)
{
    TEditorScreenStrings s;
    QStringList lines = ScriptLines(100 * 512);
    s.SetText(lines.join(kCrlf) + kCrlf);
    for (int b = 0; b < 100; ++b) {
        const int row = b * 512 + 100;
        ASSERT_EQ(s.RowView(row), lines[row]);
        lines[row] = b == 7 ? QString(6000, QChar(u'語')) : QStringLiteral("update t%1 set a = N'日本' -- é").arg(b);
        s.ReplaceRows(row, 1, lines[row] + kCrlf);
        lines.insert(row + 1, QStringLiteral("go"));
        s.ReplaceRows(row + 1, 0, "go" + kCrlf);
    }
    EXPECT_TRUE(RowTexts(s) == lines);
    EXPECT_TRUE(RowTexts(s) == lines); // read again after every block was narrowed and widened again
    EXPECT_EQ(s.JoinRows(), lines.join(kCrlf) + kCrlf);
    // The row inserted in every block doubled the room of its per-row words: 1.6, not 1.4.
    EXPECT_LE(BytesPerCharacter(s), 1.6);
}

// A key at either end of a 16 MB row, and Backspace there, moves the few units between it and
// the row's nearer end, whatever the row holds: a widened copy read whole, a Latin-1 row edited
// in its bytes (with or without characters above U+00FF beside them, whose places do not move
// one by one), the same row loaded piece by piece as a file's long line is, a row held as UTF-16.
// Nothing of the row is moved aside, moved to larger memory, widened or narrowed for a key, nor
// for the undo of each key, step by step, and its redo: each gives the text before it back and
// costs the units of a key.
TEST(EditorStoreMemory, AKeyAtEitherEndOfALongRowMovesOnlyTheUnitsOnItsShorterSide)
{
    constexpr qsizetype kRow = 16 * 1024 * 1024;
    constexpr qint64 kKeyUnits = 64;
    const auto fill = [](const QString& unit) {
        QString r;
        r.reserve(kRow + unit.size());
        while (r.size() < kRow)
            r += unit;
        return r;
    };
    const struct {
        const char* name;
        QString row;
        bool widened; // read whole first
        bool inPieces; // loaded in pieces of 256 K characters, as a file's long line
    } cases[] = {
        {"widened copy", fill(QStringLiteral("select o.name,N'顧客1' as c from sys.objects o where o.id=1;")), true, false},
        {"Latin-1 bytes", fill(QStringLiteral("select o.name, 'café' as c from sys.objects o where o.id = 1; ")), false, false},
        {"Latin-1 bytes and characters above U+00FF",
         fill(QStringLiteral("select o.name,N'顧客1' as c from sys.objects o where o.id=1;")), false, false},
        {"loaded in pieces", fill(QStringLiteral("select o.name,N'顧客1' as c from sys.objects o where o.id=1;")), false, true},
        {"UTF-16", fill(QStringLiteral("顧客名簿の一覧表です")), false, false},
    };
    const struct {
        bool fromEnd;
        int at, removed;
        const char* typed;
    } keys[] = {{false, 5, 0, "x"}, {false, 6, 0, "y"}, {false, 0, 0, "z"}, {false, 7, 1, ""},
                {false, 0, 1, ""},  {true, 5, 0, "x"},  {true, 0, 0, "y"},  {true, 3, 1, ""}};
    for (const auto& c : cases) {
        TEditorScreenStrings s;
        if (c.inPieces) {
            s.BeginLoad();
            for (qsizetype at = 0; at < c.row.size(); at += 256 * 1024)
                s.AppendText(QStringView(c.row).mid(at, 256 * 1024));
            s.EndLoad();
            ASSERT_EQ(s.Count(), 1);
        } else {
            s.SetText(c.row);
        }
        if (c.widened) {
            ASSERT_EQ(s.RowView(0).size(), c.row.size());
        }
        std::vector<QString> texts{c.row};
        const qint64 widenings = TRowText::Widenings();
        const qint64 growths = TRowText::Growths();
        for (size_t k = 0; k < std::size(keys); ++k) {
            const int pos = keys[k].fromEnd ? s.RowLength(0) - keys[k].at : keys[k].at;
            const QString typed = QString::fromLatin1(keys[k].typed);
            const qint64 before = TRowText::UnitsCopied();
            ASSERT_TRUE(s.EditInRow(0, pos, keys[k].removed, typed));
            EXPECT_LE(TRowText::UnitsCopied() - before, kKeyUnits) << c.name << ", key " << k;
            texts.push_back(QString(texts.back()).replace(pos, keys[k].removed, typed));
        }
        // The row is read back in a piece, not widened.
        const auto row = [&] {
            QString r;
            s.AppendRowPart(0, 0, s.RowLength(0), r);
            return r;
        };
        EXPECT_TRUE(row() == texts.back()) << c.name;
        // Each key undone, then redone, on its own.
        const auto step = [&](bool undo, size_t text, const char* what) {
            const qint64 before = TRowText::UnitsCopied();
            const long read = TEditorScreenStrings::RowUnitsRead();
            undo ? s.Undo() : s.Redo();
            EXPECT_LE(TRowText::UnitsCopied() - before, kKeyUnits) << c.name << ", " << what << " to text " << text;
            EXPECT_EQ(TEditorScreenStrings::RowUnitsRead(), read) << c.name << ", " << what << " to text " << text;
            EXPECT_EQ(TRowText::Widenings(), widenings) << c.name << ", " << what << " to text " << text;
            EXPECT_EQ(TRowText::Growths(), growths) << c.name << ", " << what << " to text " << text;
            EXPECT_EQ(s.RowLength(0), texts[text].size()) << c.name << ", " << what << " to text " << text;
            EXPECT_TRUE(row() == texts[text]) << c.name << ", " << what << " to text " << text;
        };
        for (size_t k = std::size(keys); k > 0; --k)
            step(true, k - 1, "undo");
        for (size_t k = 1; k <= std::size(keys); ++k)
            step(false, k, "redo");
        EXPECT_EQ(TRowText::Widenings(), widenings) << c.name;
        EXPECT_EQ(TRowText::Growths(), growths) << c.name;
    }
}

// A line loaded in pieces, as a file of one long line is read: with the load's size given, the
// row is laid out once with room for all of it and written where it stays, so that no later
// use (a key far into the row) meets memory the allocator moved while the row grew. Word wrap
// switched on then cuts the row as a wrap of the whole text does, reading it in windows: the
// row is not widened whole (32 MB of UTF-16 at 16 MB, all of it fresh memory).
TEST(EditorStoreMemory, ALongLineLoadedInPiecesIsWrittenWhereItStaysAndWrappedWithoutWideningIt)
{
    QString line;
    for (int i = 0; line.size() < 2 * 1024 * 1024; ++i)
        line += QStringLiteral("select o.name,N'顧客%1' as c from sys.objects o where o.id=%1;").arg(i);
    constexpr qsizetype kPiece = 256 * 1024;
    const struct {
        const char* name;
        qsizetype expected; // what BeginLoad is told
        qint64 maxGrowths;
    } cases[] = {{"size given", line.size(), 1}, {"size not given", 0, 64}};
    for (const auto& c : cases) {
        TEditorScreenStrings s;
        const qint64 growths = TRowText::Growths();
        s.BeginLoad(c.expected);
        for (qsizetype at = 0; at < line.size(); at += kPiece)
            s.AppendText(QStringView(line).mid(at, kPiece));
        s.EndLoad();
        const qint64 grown = TRowText::Growths() - growths;
        EXPECT_LE(grown, c.maxGrowths) << c.name;
        if (c.expected == 0) {
            EXPECT_GT(grown, 1) << c.name << ": the row grew at its end without the load's size";
        }
        ASSERT_EQ(s.Count(), 1) << c.name;
        // A key in the middle moves the units on its shorter side where they stand.
        const qint64 before = TRowText::Growths();
        ASSERT_TRUE(s.EditInRow(0, int(line.size() / 2), 0, u"x"));
        EXPECT_EQ(TRowText::Growths(), before) << c.name;
    }

    // Word wrap on: the rows of a wrap of the whole text, nothing widened on the way.
    TEditorScreenStrings s;
    s.BeginLoad(line.size());
    for (qsizetype at = 0; at < line.size(); at += kPiece)
        s.AppendText(QStringView(line).mid(at, kPiece));
    s.EndLoad();
    s.WrapOption().SetWrapByte(120);
    const qint64 widenings = TRowText::Widenings();
    const qint64 copied = TRowText::UnitsCopied();
    s.SetWordWrap(true);
    EXPECT_EQ(TRowText::Widenings(), widenings);
    // Each unit read out of the row once (windows overlap by less than a window) and written
    // into the new blocks once.
    EXPECT_LE(TRowText::UnitsCopied() - copied, 3 * line.size());
    ASSERT_GT(s.Count(), 1000);
    TEditorStringList whole;
    s.WrapText(line, whole);
    ASSERT_EQ(s.Count(), whole.Count());
    int differing = 0;
    for (int i = 0; i < s.Count(); ++i)
        differing += s.RowView(i) != whole.RowView(i) || (i + 1 < s.Count() && s.GetRows(i) != whole.GetRows(i));
    EXPECT_EQ(differing, 0);
}
