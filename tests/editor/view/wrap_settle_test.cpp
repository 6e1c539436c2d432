// An editor showing one long line under word wrap, where a key re-wraps only the rows around it
// and leaves rows further down cut where the old rows were cut: whatever the user does next (undo,
// redo, a taller or wider window, waiting while the editor is idle, then scrolling), every row
// the editor shows is the row a wrap of the line gives, and the text, undo and redo stay as the
// keys made them.
#include "editor/screen_strings.h"
#include "editor/undo.h"
#include "editor/view/editor.h"

#include "support/key_helper.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;

namespace wrapsettle {

// A minified script in one line: no two rows alike, nothing but ASCII.
QString Script(int chars)
{
    QString s;
    for (int i = 0; s.size() < chars; ++i)
        s += QStringLiteral("select a%1,b from t where id=%1;").arg(i);
    return s.left(chars);
}

// The rows of Text wrapped afresh with the wrap options of S.
std::unique_ptr<TEditorScreenStrings> FreshWrap(const QString& text, TEditorScreenStrings& s)
{
    auto fresh = std::make_unique<TEditorScreenStrings>();
    fresh->WrapOption().Assign(s.WrapOption());
    fresh->SetWordWrap(true);
    fresh->SetText(text);
    return fresh;
}

// Empty when every row the editor shows is the row a wrap of its line gives (the wrap from a row
// start depends only on the text from there on, so the text from the first row shown is wrapped
// afresh); else the first shown row that is not.
std::string ShownRowsDiffer(TEditor& ed)
{
    TEditorScreenStrings& s = ed.InternalList();
    const int top = ed.TopRow();
    const int last = std::min(top + ed.ScreenRows(), s.Count() - 1);
    QString text;
    for (int r = top; r <= std::min(s.Count() - 1, last + 8); ++r) {
        text += s.RowView(r);
        if (s.GetRows(r) == raCrlf)
            text += QStringLiteral("\r\n");
    }
    const auto fresh = FreshWrap(text, s);
    for (int r = top; r <= last; ++r) {
        const bool wrapped = s.GetRows(r) == raWrapped && r < s.Count() - 1;
        if (s.RowView(r) != fresh->RowView(r - top) || wrapped != (fresh->GetRows(r - top) == raWrapped))
            return QStringLiteral("row %1 under top %2 is \"%3\" (%4 long), a wrap gives \"%5\"")
                .arg(r).arg(top).arg(s.Get(r)).arg(s.RowView(r).size()).arg(fresh->Get(r - top))
                .toStdString();
    }
    return {};
}

// The rows of the store that a wrap from their start would cut elsewhere.
std::vector<int> UnsettledRows(const TEditorScreenStrings& s)
{
    std::vector<int> rows;
    for (int r = 0; r < s.Count(); ++r)
        if (s.IsUnsettledRow(r))
            rows.push_back(r);
    return rows;
}

QStringList RowDump(const TEditorScreenStrings& s)
{
    QStringList out;
    for (int i = 0; i < s.Count(); ++i)
        out << s.Get(i) + "|" + QString("cwei").at(s.GetRows(i));
    return out;
}

// One editor with the long line and the text the user's keys make of it.
struct LongLineEditor {
    QString original = Script(200000) + QStringLiteral("\r\nnext line\r\n");
    QString typed = original; // the text with every key typed so far (redo restores it)
    TEditor ed;
    int changes = 0;

    explicit LongLineEditor(QSize size)
    {
        ed.resize(size);
        ed.show();
        ed.Lines().SetTextStr(original);
        ed.WrapOption().SetWrapByte(80);
        ed.SetWordWrap(true);
        ed.OnChange = [this](TEditor*) { ++changes; };
        ed.grab();
    }
    TEditorScreenStrings& store() { return ed.InternalList(); }
    // Keys typed at character Col of row Row, as the user types them; returns where they went
    // in the text.
    int Type(int row, int col, const QString& keys)
    {
        ed.SetRowCol(row, col);
        int offset = col;
        for (int r = store().LineStartRow(row); r < row; ++r)
            offset += int(store().RowView(r).size());
        for (QChar c : keys)
            qvtest::pressKey(&ed, Qt::Key_X, Qt::NoModifier, QString(c));
        typed.insert(offset, keys);
        return offset;
    }
    // Where the caret is in the text (the text is one line of ASCII characters and then others).
    int CaretOffset()
    {
        int offset = ed.Col();
        for (int r = store().LineStartRow(ed.Row()); r < ed.Row(); ++r)
            offset += int(store().RowView(r).size());
        return offset;
    }
    // Scrolls from row From to row To a screen at a time, each screen checked as it is shown.
    void Page(int from, int to)
    {
        const int step = from <= to ? ed.ScreenRows() : -ed.ScreenRows();
        for (int top = from; step > 0 ? top <= to : top >= to; top += step) {
            ed.SetTopRow(top);
            ASSERT_EQ(ShownRowsDiffer(ed), "") << "scrolled to " << top;
        }
    }
    // Scrolls down from row From to row To a screen at a time, the editor left idle after each
    // screen (the user reads it).
    void PageIdle(int from, int to)
    {
        for (int top = from; top <= to; top += ed.ScreenRows()) {
            ed.SetTopRow(top);
            ASSERT_EQ(ShownRowsDiffer(ed), "") << "scrolled to " << top;
            ed.grab(); // painted: the idle walk starts
            ASSERT_NO_FATAL_FAILURE(Idle());
        }
    }
    // The idle walk to its end, as the event loop runs it.
    void Idle()
    {
        for (int i = 0; i < 1000000 && ed.ParseAheadPending(); ++i)
            QCoreApplication::processEvents();
        ASSERT_FALSE(ed.ParseAheadPending());
    }
};

} // namespace wrapsettle

// Each case types in the long line and then undoes, redoes, resizes the window or waits while
// the editor is idle, scrolling where it says; after each step the rows shown are the rows of a
// wrap. Then undo of everything gives back the text and the rows it had, and redo every key.
TEST(WrapSettle, ShownRowsAreWrappedAfterUndoRedoResizeAndIdle)
{
    using wrapsettle::FreshWrap, wrapsettle::LongLineEditor, wrapsettle::RowDump, wrapsettle::ShownRowsDiffer,
        wrapsettle::UnsettledRows;
    const struct {
        const char* name;
        QSize size;
        std::function<void(LongLineEditor&)> steps;
    } cases[] = {
        {"undo, then scroll", {600, 400},
         [](LongLineEditor& l) {
             l.Type(3, 5, "xyz");
             l.Type(3, 5, "q");
             l.ed.Undo();
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "after undo";
             ASSERT_NO_FATAL_FAILURE(l.Page(0, 300));
             l.ed.Redo();
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "after redo";
             ASSERT_NO_FATAL_FAILURE(l.Page(l.ed.TopRow(), 0));
         }},
        {"undo with the screen below the key", {600, 400},
         [](LongLineEditor& l) {
             l.Type(3, 5, "xyz");
             l.ed.SetTopRow(20); // shows the row the key left, re-wrapped with the key's step
             l.Type(25, 7, "q");
             l.ed.SetTopRow(45);
             l.ed.Undo();
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "after undo";
             ASSERT_NO_FATAL_FAILURE(l.Page(l.ed.TopRow(), 400));
         }},
        {"undo that scrolls up to rows the first key left", {600, 400},
         [](LongLineEditor& l) {
             l.Type(3, 5, "xyz");
             const std::vector<int> left = UnsettledRows(l.store());
             ASSERT_EQ(left.size(), 1u);
             l.ed.SetTopRow(left[0] + 1);
             const int at = l.Type(left[0] + 1, 5, "q"); // re-wraps from the row above
             l.ed.SetTopRow(0);
             l.ed.Undo(); // the caret goes back below the screen: it scrolls
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "after undo";
             EXPECT_EQ(l.CaretOffset(), at);
             EXPECT_GE(l.ed.Row(), l.ed.TopRow());
             EXPECT_LE(l.ed.Row(), l.ed.TopRow() + l.ed.ScreenRows());
         }},
        {"redo, then scroll", {600, 400},
         [](LongLineEditor& l) {
             l.Type(3, 5, "xyz");
             l.Type(3, 5, "q");
             l.ed.Undo();
             l.ed.Undo();
             l.ed.Redo();
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "after redo";
             ASSERT_NO_FATAL_FAILURE(l.Page(0, 300));
             l.ed.Redo();
             ASSERT_NO_FATAL_FAILURE(l.Page(l.ed.TopRow(), 600));
         }},
        {"taller window", {600, 250},
         [](LongLineEditor& l) {
             l.Type(3, 5, "xyz");
             const int rows = l.ed.ScreenRows();
             l.ed.resize(600, 900);
             ASSERT_GT(l.ed.ScreenRows(), rows + 10);
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "taller";
         }},
        {"wider and taller window", {300, 250},
         [](LongLineEditor& l) {
             l.Type(3, 5, "xyz");
             l.ed.resize(900, 900);
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "wider and taller";
         }},
        {"wider, then narrower window", {300, 400},
         [](LongLineEditor& l) {
             l.Type(3, 5, "xyz");
             l.ed.resize(900, 400);
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "wider";
             l.ed.resize(250, 400);
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "narrower";
             l.ed.resize(250, 900);
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "narrower and taller";
         }},
        {"idle, then scroll down", {600, 400},
         [](LongLineEditor& l) {
             l.Type(3, 5, "xyz");
             l.Type(1000, 5, "q");
             l.ed.SetTopRow(0); // the caret stays out of sight, where the second key was
             l.ed.SetModified(false);
             l.ed.grab(); // painted: the idle walk starts
             const int changes = l.changes;
             const long settled = TEditorScreenStrings::RowsSettledAhead();
             ASSERT_NO_FATAL_FAILURE(l.Idle());
             EXPECT_GT(TEditorScreenStrings::RowsSettledAhead() - settled, 500);
             // The rows below the screen are re-wrapped as far as the walk goes (and no further:
             // the undo of the keys puts them back), and nothing told the owner of a change.
             const int ahead = TEditor::kSettleAheadScreens * l.ed.ScreenRows();
             for (int r : UnsettledRows(l.store()))
                 EXPECT_GE(r, ahead) << "left to re-wrap";
             EXPECT_LE(TEditorScreenStrings::RowsSettledAhead() - settled, ahead + 2 * l.ed.ScreenRows());
             EXPECT_FALSE(l.ed.Modified());
             EXPECT_EQ(l.changes, changes);
             // Paging down with the editor idle between the screens, no scroll pays for a re-wrap.
             const long written = TEditorScreenStrings::RowsWritten();
             ASSERT_NO_FATAL_FAILURE(l.PageIdle(0, l.store().Count()));
             EXPECT_EQ(TEditorScreenStrings::RowsWritten() - written, 0);
             EXPECT_EQ(UnsettledRows(l.store()), std::vector<int>{});
         }},
        {"idle with the screen at the end, then scroll up", {600, 400},
         [](LongLineEditor& l) {
             l.Type(3, 5, "xyz");
             l.ed.SetTopRow(l.store().Count() - l.ed.ScreenRows());
             ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "at the end";
             const int top = l.ed.TopRow();
             const QStringList shown = RowDump(l.store()).mid(0, top + l.ed.ScreenRows());
             const std::vector<int> left = UnsettledRows(l.store());
             ASSERT_FALSE(left.empty());
             l.ed.grab();
             ASSERT_NO_FATAL_FAILURE(l.Idle());
             // The rows shown and the rows above them stay as they are: re-cutting a row above
             // would move the text of the rows shown.
             EXPECT_EQ(l.ed.TopRow(), top);
             EXPECT_EQ(RowDump(l.store()).mid(0, top + l.ed.ScreenRows()), shown);
             EXPECT_EQ(UnsettledRows(l.store()), left);
             // Scrolling up re-wraps once, where the row the key left comes into sight: from it
             // through the screen and a screen further.
             const long written = TEditorScreenStrings::RowsWritten();
             ASSERT_NO_FATAL_FAILURE(l.Page(top, 0));
             EXPECT_LE(TEditorScreenStrings::RowsWritten() - written, 2 * l.ed.ScreenRows() + 12);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LongLineEditor l(c.size);
        const QStringList start = RowDump(l.store());
        ASSERT_EQ(start, RowDump(*FreshWrap(l.original, l.store())));
        c.steps(l);
        if (::testing::Test::HasFatalFailure())
            return;
        // Undo of everything: the text and the rows before the keys; redo: every key.
        while (l.store().UndoObj().CanUndo())
            l.ed.Undo();
        EXPECT_EQ(l.store().JoinRows(), l.original);
        EXPECT_EQ(RowDump(l.store()), start);
        while (l.store().UndoObj().CanRedo())
            l.ed.Redo();
        EXPECT_EQ(l.store().JoinRows(), l.typed);
        ASSERT_EQ(ShownRowsDiffer(l.ed), "") << "after redo of everything";
    }
}
