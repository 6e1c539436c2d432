// An edit inside one row that is a whole line (a key without word wrap): the row is edited where
// it stands, the highlighting states of every row are those a fresh parse of the edited text
// gives, the state at the row's end is found from the edit's neighbourhood rather than a parse of
// the row, and undo and redo put the text back.
#include "editor/editor_fountain.h"
#include "editor/screen_strings.h"
#include "editor/undo.h"
#include "store_client_helper.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A long row of SQL with strings, names, comments and numbers, no line comment before its end.
QString LongRow(int units)
{
    QString s;
    for (int i = 0; s.size() < units; ++i)
        s += QStringLiteral("select o.name /* c%1 */, N'顧客%1' as [x y], 'it''s' from t where a=1e-5 and b=0x1F; ").arg(i);
    return s.left(units);
}

struct RowEdit {
    const char* what;
    int pos; // in the long row; negative: from its end
    int removed;
    QString insert;
};

// Every row's stored state, computed where it was not, against a store that parsed the same
// text whole.
void ExpectStatesOfAFreshParse(TEditorScreenStrings& store, const TFountain& fountain, const char* what)
{
    TEditorScreenStrings ref;
    ref.SetDefaultFountain(&fountain);
    ref.SetDefaultInitBracketsFull(true);
    ref.SetText(store.JoinRows());
    ASSERT_EQ(ref.Count(), store.Count()) << what;
    for (int r = 0; r < store.Count(); ++r) {
        store.EnsureRowState(r);
        ref.EnsureRowState(r);
        ASSERT_EQ(store.GetItem(r), ref.GetItem(r)) << what << ", row " << r;
        ASSERT_EQ(store.GetItem2(r), ref.GetItem2(r)) << what << ", row " << r;
    }
}

} // namespace

TEST(RowEdit, StatesAfterEditsInsideALongRowAreAFreshParseAndTheRowIsNotParsed)
{
    qvtest::SqlFountain fountain;
    qvtest::FakeEditor ed;
    ed.fountain = &fountain;
    ed.screenRows = 20;
    TEditorScreenStrings store;
    store.AddClient(&ed);
    store.UndoObj().SetListMax(1000);
    const QString row = LongRow(60000) + QStringLiteral(" -- the end /* not opened");
    // Rows below whose states follow the long row's end: a comment opened there reaches them.
    QString text = QStringLiteral("select 1\r\n") + row + QStringLiteral("\r\n");
    for (int i = 0; i < 200; ++i)
        text += i % 7 == 3 ? QStringLiteral("*/ select %1 /* open\r\n").arg(i) : QStringLiteral("select '%1' from t\r\n").arg(i);
    store.SetText(text);
    for (int r = 0; r < store.Count(); ++r)
        store.EnsureRowState(r);
    const QString original = store.JoinRows();

    // Applied in turn, each on the text the ones before left.
    const RowEdit edits[] = {
        {"a letter inside a word", 30000, 0, "x"},
        {"a comment opened at the start: the rows below are inside it", 0, 0, "/*"},
        {"that comment's opener taken away again", 0, 2, ""},
        {"a star after a slash makes a comment opener", 40001, 0, "/*"},
        {"the star removed", 40002, 1, ""},
        {"a quote inside a string", 20012, 0, "'"},
        {"a closing bracket typed inside a comment", 50010, 0, "*/"},
        {"the line comment near the end broken", -24, 1, ""},
        {"and made again", -24, 0, "-"},
        {"a comment opened after the line comment changes nothing", -3, 0, "/*"},
        {"a letter typed into the last name", -1, 0, "q"},
        {"a wide character in a number", 100, 0, "顧"},
    };
    std::vector<QString> texts{original};
    for (const RowEdit& e : edits) {
        const int length = store.RowLength(1);
        const int pos = e.pos < 0 ? length + e.pos : e.pos;
        const long given = TFountainParser::UnitsGiven();
        ASSERT_TRUE(store.EditInRow(1, pos, e.removed, e.insert)) << e.what;
        // The row itself is not handed to the parser: at most the short rows below it are.
        EXPECT_LT(TFountainParser::UnitsGiven() - given, 10000) << e.what;
        const int at = QStringLiteral("select 1\r\n").size() + pos;
        texts.push_back(QString(texts.back()).replace(at, e.removed, e.insert));
        ASSERT_EQ(store.JoinRows(), texts.back()) << e.what;
        ExpectStatesOfAFreshParse(store, fountain, e.what);
        EXPECT_EQ(store.Count(), 202) << e.what;
    }
    // Each edit is one undo step; undone one by one they give each text before back, redone the
    // edited ones, the row edited where it stands: neither reads the row out nor parses it.
    const auto step = [&](bool undo, size_t k) {
        const std::string what = std::string(undo ? "undo of " : "redo of ") + edits[k].what;
        const long given = TFountainParser::UnitsGiven();
        const long read = TEditorScreenStrings::RowUnitsRead();
        undo ? store.Undo() : store.Redo();
        EXPECT_LT(TFountainParser::UnitsGiven() - given, 10000) << what;
        EXPECT_EQ(TEditorScreenStrings::RowUnitsRead(), read) << what;
        ASSERT_EQ(store.JoinRows(), texts[undo ? k : k + 1]) << what;
        ExpectStatesOfAFreshParse(store, fountain, what.c_str());
        EXPECT_EQ(store.Count(), 202) << what;
    };
    for (size_t k = std::size(edits); k > 0; --k)
        step(true, k - 1);
    for (size_t k = 0; k < std::size(edits); ++k)
        step(false, k);
    store.RemoveClient(&ed);
}

// Where the edit does not fit a row that is a whole line, nothing is done: the caller replaces
// the rows.
TEST(RowEdit, RefusesWrappedRowsLineBreaksAndPlacesOutsideTheRow)
{
    TEditorScreenStrings store;
    store.SetText(u"abc\r\ndef");
    EXPECT_FALSE(store.EditInRow(0, 1, 0, u"x\r\ny"));
    EXPECT_FALSE(store.EditInRow(0, 3, 1, u"x"));
    EXPECT_FALSE(store.EditInRow(0, 4, 0, u"x"));
    EXPECT_FALSE(store.EditInRow(2, 0, 0, u"x"));
    EXPECT_FALSE(store.UndoObj().CanUndo());
    store.WrapOption().SetWrapByte(20);
    store.SetWordWrap(true);
    store.SetText(QString(50, u'a'));
    ASSERT_GT(store.Count(), 1);
    EXPECT_FALSE(store.EditInRow(0, 1, 0, u"x"));
    EXPECT_FALSE(store.EditInRow(1, 1, 0, u"x"));
    EXPECT_EQ(store.JoinRows(), QString(50, u'a'));
}

// The undo of a replace of many lines (one step a line, undone bottom up) finds each changed
// row's end state by the quick row scan: no row is handed to the full parse, each step scans the
// row above it, its own and the one below, and the states are those of a fresh parse.
TEST(RowEdit, UndoOfAReplaceOfManyLinesScansEachRowQuickly)
{
    qvtest::SqlFountain fountain;
    qvtest::FakeEditor ed;
    ed.fountain = &fountain;
    ed.screenRows = 20;
    TEditorScreenStrings store;
    store.AddClient(&ed);
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("/* block %1 */ update t set x = N'顧客' where id = %1 -- row\r\n").arg(i);
    store.SetText(text);
    for (int r = 0; r < store.Count(); ++r)
        store.EnsureRowState(r);
    // As a replace-all makes them: top down, one group, the re-parse waiting until the end.
    store.UndoObj().BeginGroup();
    store.BeginDeferStates();
    int hits = 0;
    for (int r = 0; r < store.Count(); r += 10, ++hits)
        store.ReplaceRows(r, 1, store.Get(r).replace(QStringLiteral("block"), QStringLiteral("BLOCK")) + "\r\n");
    store.EndDeferStates();
    store.UndoObj().EndGroup();
    for (int r = 0; r < store.Count(); ++r)
        store.EnsureRowState(r);
    const long given = TFountainParser::UnitsGiven();
    const qint64 parsed = store.ParsedRowCount();
    store.Undo();
    EXPECT_EQ(TFountainParser::UnitsGiven() - given, 0);
    EXPECT_LE(store.ParsedRowCount() - parsed, 3 * hits);
    EXPECT_EQ(store.JoinRows(), text);
    ExpectStatesOfAFreshParse(store, fountain, "undone");
    store.RemoveClient(&ed);
}
