// Edits in one long logical line under word wrap: an edit re-wraps the rows around it, not the
// rest of the line, the text is always the edited text, undo and redo put the rows back, and
// where the wrap re-synchronises with the old rows the rows are the ones a fresh wrap gives.
#include "editor/screen_strings.h"
#include "editor/undo.h"
#include "store_client_helper.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace qv;

namespace {

constexpr int kLongLineScreenRows = 30;

struct LongLine {
    qvtest::SqlFountain fountain;
    std::shared_ptr<TEditorScreenStrings> store = std::make_shared<TEditorScreenStrings>();
    qvtest::FakeEditor ed;

    explicit LongLine(const QString& text, int wrapByte = 80)
    {
        ed.fountain = &fountain;
        ed.screenRows = kLongLineScreenRows;
        store->AddClient(&ed);
        store->WrapOption().SetWrapByte(wrapByte);
        store->SetWordWrap(true);
        store->SetText(text);
        store->UndoObj().SetListMax(10000);
    }
    ~LongLine() { store->RemoveClient(&ed); }
    // Types Ins at character Col of row Row as the editor does: the row replaced by its new text.
    void Type(int row, int col, const QString& ins)
    {
        const QString t = store->Get(row);
        store->ReplaceRows(row, 1, t.left(col) + ins + t.mid(col) + (store->GetRows(row) == raCrlf ? "\r\n" : ""));
    }
    void Erase(int row, int col)
    {
        const QString t = store->Get(row);
        store->ReplaceRows(row, 1, t.left(col) + t.mid(col + 1) + (store->GetRows(row) == raCrlf ? "\r\n" : ""));
    }
};

// A minified script in one line: no two rows alike, nothing but ASCII.
QString Minified(int chars)
{
    QString s;
    for (int i = 0; s.size() < chars; ++i)
        s += QStringLiteral("select a%1,b from t where id=%1;").arg(i);
    return s.left(chars);
}

// Rows as the store holds them, for comparing layouts.
QStringList Rows(const TEditorScreenStrings& s) { return qvtest::Dump(s); }

// Empty when equal, else where two texts or row lists first differ (printing them whole would
// bury the failure).
std::string Difference(const QString& a, const QString& b)
{
    if (a == b)
        return {};
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return QStringLiteral("at %1 (sizes %2, %3): \"%4\" vs \"%5\"")
        .arg(i).arg(a.size()).arg(b.size()).arg(a.mid(std::max<qsizetype>(0, i - 10), 30), b.mid(std::max<qsizetype>(0, i - 10), 30))
        .toStdString();
}
std::string Difference(const QStringList& a, const QStringList& b)
{
    if (a == b)
        return {};
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return QStringLiteral("row %1 (counts %2, %3): \"%4\" vs \"%5\"")
        .arg(i).arg(a.size()).arg(b.size()).arg(a.value(i), b.value(i))
        .toStdString();
}

QStringList FreshRows(const QString& text, int wrapByte, const TEditorWrapOption& o)
{
    TEditorScreenStrings fresh;
    fresh.WrapOption().Assign(o);
    fresh.WrapOption().SetWrapByte(wrapByte);
    fresh.SetWordWrap(true);
    fresh.SetText(text);
    return qvtest::Dump(fresh);
}

} // namespace

// Typing and erasing at the start, in the middle and near the end of a line of 400,000
// characters (5,000 rows) writes the rows of about a screen, and re-parses about as many; the
// text is the edited one, no row is wider than the wrap width, and undo and redo give back the
// rows as they were.
TEST(LongWrappedLine, AKeyRewrapsTheRowsAroundItNotTheRestOfTheLine)
{
    const QString original = Minified(400000) + "\r\nnext line\r\n";
    LongLine l(original);
    TEditorScreenStrings& s = *l.store;
    ASSERT_EQ(s.Count(), 5002);
    QString expected = original;
    const struct {
        int row, col;
        bool erase;
    } keys[] = {{0, 3, false}, {0, 4, false}, {2500, 10, false}, {2500, 10, true}, {2500, 10, true},
                {4990, 0, false}, {1, 79, true}, {3000, 5, false}};
    for (const auto& k : keys) {
        const QStringList before = Rows(s);
        // Where the key goes in the joined text: the rows before it in the line.
        int offset = k.col;
        for (int r = 0; r < k.row; ++r)
            offset += int(s.RowView(r).size());
        s.ParseAheadFrom(0, s.Count()); // what the idle walk has done between keys
        const long written = TEditorScreenStrings::RowsWritten();
        const qint64 parsed = s.ParsedRowCount();
        if (k.erase) {
            l.Erase(k.row, k.col);
            expected.remove(offset, 1);
        } else {
            l.Type(k.row, k.col, "x");
            expected.insert(offset, u'x');
        }
        EXPECT_LE(TEditorScreenStrings::RowsWritten() - written, kLongLineScreenRows + 12) << k.row;
        EXPECT_LE(s.ParsedRowCount() - parsed, 3 * kLongLineScreenRows + 12) << k.row;
        ASSERT_EQ(Difference(s.JoinRows(), expected), "") << k.row;
        for (int r = 0; r < s.Count(); ++r)
            ASSERT_LE(s.RowView(r).size(), 80) << r;
        const QStringList after = Rows(s);
        s.Undo();
        ASSERT_EQ(Difference(Rows(s), before), "") << k.row;
        s.Redo();
        ASSERT_EQ(Difference(Rows(s), after), "") << k.row;
    }
    EXPECT_EQ(s.Get(s.Count() - 1), "next line");
    EXPECT_EQ(s.LineCount(), 2);
    // The start and end of the long line from any of its rows.
    for (const int r : {0, 1, 63, 64, 65, 2500, s.Count() - 2}) {
        EXPECT_EQ(s.LineStartRow(r), 0) << r;
        EXPECT_EQ(s.LineEndRow(r), s.Count() - 2) << r;
    }
    EXPECT_EQ(s.LineStartRow(s.Count() - 1), s.Count() - 1);
    // Switching the wrap off and on lays the line out afresh.
    s.SetWordWrap(false);
    s.SetWordWrap(true);
    EXPECT_EQ(Difference(Rows(s), FreshRows(expected, 80, s.WrapOption())), "");
}

// With word break the cuts fall at delimiters; where a row has room for what is typed, the rows
// after it keep their old cuts: only the rows around the key are written, and they are the rows
// of a fresh wrap. Joining the long line with the next and undoing it go the same way.
TEST(LongWrappedLine, WrapThatResynchronisesKeepsTheOldRows)
{
    QString words;
    for (int i = 0; words.size() < 100000; ++i)
        words += QStringLiteral("w%1 ").arg(i, 29, 10, QChar(u'0')); // two words a row, 18 columns free
    const QString original = words + "\r\n" + words.left(3100) + "\r\n";
    LongLine l(original);
    TEditorScreenStrings& s = *l.store;
    s.WrapOption().SetWordBreak(true);
    const QStringList start = Rows(s);
    ASSERT_EQ(Difference(start, FreshRows(original, 80, s.WrapOption())), "");
    s.ParseAheadFrom(0, s.Count());
    const long written = TEditorScreenStrings::RowsWritten();
    const qint64 parsed = s.ParsedRowCount();
    l.Type(1000, 20, "xyz");
    EXPECT_LE(TEditorScreenStrings::RowsWritten() - written, 2);
    EXPECT_LE(s.ParsedRowCount() - parsed, 4);
    QString expected = s.JoinRows();
    EXPECT_EQ(Difference(Rows(s), FreshRows(expected, 80, s.WrapOption())), "");

    // Delete the line break: the next line continues the long one.
    const int lastOfLong = s.LineToRow(1) - 1;
    const long w2 = TEditorScreenStrings::RowsWritten();
    s.ReplaceRows(lastOfLong, 1, s.Get(lastOfLong));
    EXPECT_LE(TEditorScreenStrings::RowsWritten() - w2, kLongLineScreenRows + 12);
    EXPECT_EQ(s.LineCount(), 1);
    EXPECT_EQ(Difference(s.JoinRows(), QString(expected).remove(words.size() + 3, 2)), "");
    s.Undo();
    s.Undo();
    EXPECT_EQ(Difference(Rows(s), start), "");
}

// Random typing, erasing, pasting of several lines and joining of lines in long lines with
// double-width characters, tabs and every wrap rule on: the text is the edited one after every
// step, undo of everything gives back the first rows and redo the edited text.
TEST(LongWrappedLine, RandomEditsKeepTheTextAndUndo)
{
    QString original;
    for (int i = 0; i < 3000; ++i)
        original += (i % 5 == 0 ? QStringLiteral("顧客、「名前」。\t") : QStringLiteral("word%1, ").arg(i));
    original += "\r\nshort\r\n" + original.left(9000);
    for (int rules = 0; rules < 2; ++rules) {
        LongLine l(original, 40);
        TEditorScreenStrings& s = *l.store;
        if (rules == 1) {
            s.WrapOption().SetWordBreak(true);
            s.WrapOption().SetLeading(true);
            s.WrapOption().SetFollowPunctuation(true);
        }
        const QStringList start = Rows(s);
        QRandomGenerator rng(quint32(17 + rules));
        for (int step = 0; step < 200; ++step) {
            const int row = rng.bounded(s.Count());
            const QString t = s.Get(row);
            const int col = rng.bounded(int(t.size()) + 1);
            const QString brk = s.GetRows(row) == raCrlf ? "\r\n" : "";
            const QString before = s.JoinRows();
            const QStringList rowsBefore = Rows(s);
            int offset = col;
            for (int r = s.LineStartRow(row); r < row; ++r)
                offset += int(s.RowView(r).size());
            for (int r = 0; r < s.LineStartRow(row); ++r)
                offset += int(s.RowView(r).size()) + (s.GetRows(r) == raCrlf ? 2 : 0);
            QString expected = before;
            switch (rng.bounded(4)) {
            case 0: // a character, narrow or wide
                s.ReplaceRows(row, 1, t.left(col) + (step % 3 ? "q" : "漢") + t.mid(col) + brk);
                expected.insert(offset, step % 3 ? "q" : "漢");
                break;
            case 1: // erase one
                if (col >= t.size())
                    continue;
                s.ReplaceRows(row, 1, t.left(col) + t.mid(col + 1) + brk);
                expected.remove(offset, 1);
                break;
            case 2: // a paste of lines
                s.ReplaceRows(row, 1, t.left(col) + "a,\r\nb。c\r\n" + t.mid(col) + brk);
                expected.insert(offset, "a,\r\nb。c\r\n");
                break;
            default: // the row without its line break: joins the next line
                if (brk.isEmpty() || row + 1 >= s.Count())
                    continue;
                s.ReplaceRows(row, 1, t);
                expected.remove(offset + int(t.size()) - col, 2);
                break;
            }
            ASSERT_EQ(Difference(s.JoinRows(), expected), "") << "step " << step;
            const QStringList rowsAfter = Rows(s);
            s.Undo();
            ASSERT_EQ(Difference(Rows(s), rowsBefore), "") << "step " << step;
            s.Redo();
            ASSERT_EQ(Difference(Rows(s), rowsAfter), "") << "step " << step;
            for (int r = 0; r + 1 < s.Count(); ++r)
                ASSERT_NE(s.GetRows(r), raEof) << r;
        }
        const QString edited = s.JoinRows();
        while (s.UndoObj().CanUndo())
            s.Undo();
        EXPECT_EQ(Difference(Rows(s), start), "");
        while (s.UndoObj().CanRedo())
            s.Redo();
        EXPECT_EQ(Difference(s.JoinRows(), edited), "");
    }
}

// Keys in a long line cut at a fixed width leave rows below the screen cut where the old rows
// were cut; paging down through the line (each screen settled before it is shown, as the
// editor does) shows every row but the line's last exactly as wide as the wrap width, and the
// rows are then those of a fresh wrap. Undo gives back the text and rows the keys had, redo the
// settled rows.
TEST(LongWrappedLine, PagingDownShowsEveryRowAtTheWrapWidth)
{
    // Three typed and one erased; one typed and one erased (the line ends a full row).
    for (const QString& typedText : {QStringLiteral("xyz"), QStringLiteral("x")}) {
        SCOPED_TRACE(typedText.toStdString());
        const QString original = Minified(200000) + "\r\nnext line\r\n";
        LongLine l(original);
        TEditorScreenStrings& s = *l.store;
        QString expected = original;
        l.Type(3, 5, typedText);
        expected.insert(3 * 80 + 5, typedText);
        int offset = 2;
        for (int r = 0; r < 700; ++r)
            offset += int(s.RowView(r).size());
        l.Erase(700, 2);
        expected.remove(offset, 1);
        const QStringList typed = Rows(s);
        for (int top = 0; top < s.Count(); top += kLongLineScreenRows) {
            s.SettleWrap(top, top + kLongLineScreenRows);
            const int last = std::min(top + kLongLineScreenRows, s.Count() - 1);
            for (int r = top; r <= last; ++r) {
                if (s.GetRows(r) == raWrapped) {
                    ASSERT_EQ(s.RowView(r).size(), 80) << "row " << r << " seen from top " << top;
                }
            }
        }
        EXPECT_EQ(Difference(s.JoinRows(), expected), "");
        const QStringList settled = Rows(s);
        EXPECT_EQ(Difference(settled, FreshRows(expected, 80, s.WrapOption())), "");
        // The settled rows go back with the key that left them: two undo steps, two keys.
        s.Undo();
        s.Undo();
        EXPECT_EQ(Difference(s.JoinRows(), original), "");
        EXPECT_EQ(Difference(Rows(s), FreshRows(original, 80, s.WrapOption())), "");
        EXPECT_FALSE(s.UndoObj().CanUndo());
        s.Redo();
        s.Redo();
        EXPECT_EQ(Difference(Rows(s), settled), "");
        EXPECT_NE(typed, settled);
    }
}

// Keys, undo and redo in long lines with re-wraps of shown rows (SettleWrap) and of rows not shown
// (SettleAheadFrom, as the idle walk does) in between, redo steps waiting or not: after every step
// the text is the one the keys, undo and redo make, the rows just re-wrapped are the rows of a
// wrap, and at the end undo of everything gives back the first rows and redo the last text.
TEST(LongWrappedLine, RewrapsBetweenKeysUndoAndRedoKeepTheirTexts)
{
    const QString original = Minified(60000) + "\r\nshort\r\n" + Minified(20000) + "\r\n";
    for (const bool wordBreak : {false, true}) {
        SCOPED_TRACE(wordBreak ? "word break" : "fixed width");
        LongLine l(original, 40);
        TEditorScreenStrings& s = *l.store;
        if (wordBreak)
            s.WrapOption().SetWordBreak(true);
        const QStringList start = Rows(s);
        std::vector<QString> undone, redone; // the texts undo and redo give back
        long walked = 0;                     // rows the idle walk's steps re-wrapped
        QString current = original;
        QRandomGenerator rng(quint32(wordBreak ? 5 : 3));
        for (int step = 0; step < 400; ++step) {
            const int op = rng.bounded(6);
            if (op <= 1) { // a key
                const int row = rng.bounded(s.Count());
                const int col = rng.bounded(int(s.RowView(row).size()) + 1);
                if (op == 0 || col >= s.RowView(row).size())
                    l.Type(row, col, step % 2 ? "x" : "yz");
                else
                    l.Erase(row, col);
                undone.push_back(current);
                redone.clear();
                current = s.JoinRows();
            } else if (op == 2 && !undone.empty()) {
                s.Undo();
                redone.push_back(current);
                current = undone.back();
                undone.pop_back();
            } else if (op == 3 && !redone.empty()) {
                s.Redo();
                undone.push_back(current);
                current = redone.back();
                redone.pop_back();
            } else if (op == 4) { // a screen shown
                const int top = rng.bounded(s.Count());
                s.SettleWrap(top, top + kLongLineScreenRows);
                for (int r = top; r <= std::min(top + kLongLineScreenRows, s.Count() - 1); ++r)
                    ASSERT_FALSE(s.IsUnsettledRow(r)) << "row " << r << " shown from " << top << ", step " << step;
            } else if (op == 5) { // the idle walk's step: the parse, then the re-wrap
                s.ParseAheadFrom(0, s.Count());
                const int from = rng.bounded(s.Count());
                const long settled = TEditorScreenStrings::RowsSettledAhead();
                s.SettleAheadFrom(from, from + rng.bounded(600), 64);
                walked += TEditorScreenStrings::RowsSettledAhead() - settled;
            }
            ASSERT_EQ(Difference(s.JoinRows(), current), "") << "step " << step << ", op " << op;
            ASSERT_EQ(s.UndoObj().CanUndo(), !undone.empty()) << "step " << step;
            ASSERT_EQ(s.UndoObj().CanRedo(), !redone.empty()) << "step " << step;
        }
        if (!wordBreak) { // cuts at a fixed width shift to the line's end: the walk has rows to do
            EXPECT_GT(walked, 0);
        }
        const QString last = redone.empty() ? current : redone.front();
        while (s.UndoObj().CanUndo())
            s.Undo();
        EXPECT_EQ(Difference(Rows(s), start), "");
        while (s.UndoObj().CanRedo())
            s.Redo();
        EXPECT_EQ(Difference(s.JoinRows(), last), "");
    }
}
