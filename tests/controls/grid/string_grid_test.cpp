#include "grid_fixture_helper.h"
#include "controls/grid/string_grid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QLineEdit>
#include <QToolButton>

#include <functional>

using namespace qv;
using namespace qvtest;

namespace {

struct StringGrid : ::testing::Test {
    TqvStringGrid g;
    void Fill(int cols, int rows)
    {
        g.SetColCount(cols);
        g.SetRowCount(rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                g.SetCells(c, r, QStringLiteral("%1.%2").arg(c).arg(r));
    }
};

TEST_F(StringGrid, SnapshotSurvivesInsertAndDeleteOfARow)
{
    Fill(3, 5);
    EXPECT_TRUE(g.IsChanged());   // no snapshot yet
    g.Save();
    EXPECT_FALSE(g.IsChanged());
    g.InsertRow(2);
    EXPECT_TRUE(g.IsChanged());
    EXPECT_EQ(g.Cells(1, 2), QString());
    EXPECT_EQ(g.Cells(1, 3), QStringLiteral("1.2"));
    EXPECT_TRUE(g.IsChangedRow(2));
    g.DeleteRow(2);
    EXPECT_FALSE(g.IsChanged());
    g.SetCells(1, 3, QStringLiteral("x"));
    EXPECT_TRUE(g.IsChanged());
    EXPECT_TRUE(g.IsChangedRow(3));
    EXPECT_FALSE(g.IsChangedRow(2));
    EXPECT_TRUE(g.IsChangedCol(1));
    EXPECT_FALSE(g.IsChangedCol(2));
    EXPECT_TRUE(g.IsChangedCell(1, 3));
    EXPECT_FALSE(g.IsChangedCell(0, 3));
    EXPECT_EQ(g.SaveCells(1, 3), QStringLiteral("1.3"));
    EXPECT_EQ(g.SaveCells(1, 99), QString());
    EXPECT_EQ(g.SaveCols(0).size(), 5);
    EXPECT_TRUE(g.IsChangedCol(7));
    g.InsertCol(1);
    EXPECT_TRUE(g.IsChangedRow(0));
}

TEST_F(StringGrid, PickListCompletesTypedText)
{
    Fill(3, 3);
    g.SetCells(1, 1, QString());
    g.SetEditStyles(1, TqvGridEditStyle::gePickList);
    g.OnGetPickListitems = [](int, int, QStringList& items) { items << QStringLiteral("Abc") << QStringLiteral("abd"); };
    g.resize(300, 200);
    g.show();
    g.SetEditorMode(true);
    ASSERT_TRUE(g.InplaceEditor());
    g.InplaceEditor()->setFocus();
    Type(g.InplaceEditor(), QStringLiteral("a"));
    Type(g.InplaceEditor(), QStringLiteral("b"));
    EXPECT_EQ(g.InplaceEditor()->text(), QStringLiteral("Abc"));
    EXPECT_EQ(g.InplaceEditor()->selectedText(), QStringLiteral("c"));
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("Abc"));
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.Row(), 1);
    // no match: typed as it is
    Type(g.InplaceEditor(), QStringLiteral("z"));
    EXPECT_EQ(g.InplaceEditor()->text(), QStringLiteral("Abz"));
}

TEST_F(StringGrid, DropListLiftsTheLengthLimitAndShowEditorFires)
{
    Fill(3, 3);
    g.SetEditStyles(2, TqvGridEditStyle::geDropList);
    int shown = 0;
    g.OnShowEditor = [&](TqvStringGrid*, int, int, TqvInplaceEditor* ed) { ++shown; ed->setMaxLength(3); };
    g.resize(300, 200);
    g.show();
    g.SetEditorMode(true);
    EXPECT_GE(shown, 1);
    EXPECT_EQ(g.InplaceEditor()->maxLength(), 3);
    g.SetCol(2);
    EXPECT_EQ(g.InplaceEditor()->maxLength(), 32767);
    EXPECT_EQ(g.InplaceEditor()->EditStyle(), TEditStyle::esPickList);
}

TEST_F(StringGrid, CheckBoxCells)
{
    Fill(3, 3);
    g.SetEditStyles(1, TqvGridEditStyle::geCheckBox);
    g.SetEditStyles(2, TqvGridEditStyle::geViewCheckBox);
    g.SetCells(1, 1, QStringLiteral("2"));
    EXPECT_FALSE(g.Checked(1, 1));
    QStringList before;
    g.OnBeforeSetEditText = [&](TqvStringGrid*, int c, int r, const QString& v) { before << QStringLiteral("%1,%2=%3").arg(c).arg(r).arg(v); };
    g.SetChecked(1, 1, true);
    EXPECT_TRUE(g.Checked(1, 1));
    EXPECT_EQ(before, QStringList{QStringLiteral("1,1=1")});
    g.SetChecked(0, 1, true);          // not a check-box column
    EXPECT_EQ(g.Cells(0, 1), QStringLiteral("0.1"));
    g.resize(300, 200);
    g.show();
    g.MoveCurrent(1, 2, false, true);
    Type(&g, QStringLiteral(" "));
    EXPECT_TRUE(g.Checked(1, 2));
    g.MoveCurrent(2, 2, false, true);
    Type(&g, QStringLiteral(" "));
    EXPECT_FALSE(g.Checked(2, 2));     // view-only check boxes are never toggled
    const QRect rc = g.CellRect(1, 2);
    Click(g.viewport(), rc.center());
    EXPECT_EQ(g.Col(), 1);
    EXPECT_FALSE(g.Checked(1, 2));
    EXPECT_TRUE(g.IsNull(1, 2));
    g.SetCells(0, 2, QStringLiteral(" \t "));
    EXPECT_TRUE(g.IsNull(0, 2));
}

TEST_F(StringGrid, InsertColKeepsStylesByPosition)
{
    Fill(3, 3);
    g.SetEditStyles(1, TqvGridEditStyle::geCheckBox);
    g.InsertCol(1);
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.EditStyles(1), TqvGridEditStyle::geCheckBox);
    EXPECT_EQ(g.EditStyles(2), TqvGridEditStyle::geSimple);
    EXPECT_EQ(g.Cells(1, 1), QString());
    EXPECT_EQ(g.Cells(2, 1), QStringLiteral("1.1"));
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.EditStyles(99), TqvGridEditStyle::geSimple);
    g.SetEditStyles(99, TqvGridEditStyle::geCheckBox);   // ignored
}

TEST_F(StringGrid, RemoveColumnCases)
{
    Fill(4, 3);
    g.RemoveColumn(9);
    EXPECT_EQ(g.ColCount(), 4);
    g.RemoveColumn(0);     // below the fixed columns: the first non-fixed one goes
    EXPECT_EQ(g.ColCount(), 3);
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("2.1"));
    EXPECT_EQ(g.Cells(0, 1), QStringLiteral("0.1"));
    g.RemoveColumn(1);
    g.RemoveColumn(1);     // the last non-fixed column: its cells emptied, count drops
    EXPECT_EQ(g.ColCount(), 1);
}

TEST_F(StringGrid, ClearLeavesOneEmptyDataRow)
{
    Fill(3, 6);
    g.SetFixedRows(2);
    g.MoveCurrent(2, 4, false, true);
    g.Clear();
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.Cells(1, 2), QString());
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("1.1"));
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.Col(), 1);
}

// In access mode every cell has its editor up, except a check-box cell: the arrow keys reach it
// through the editor of its neighbour, a typed space ticks it (a view-only one stays), and the
// next cell has its editor again. The keys go where the focus is, as the user's do.
TEST_F(StringGrid, AccessModeCheckBoxCellsToggleFromTheKeyboard)
{
    Fill(4, 3);
    g.SetEditStyles(1, TqvGridEditStyle::geCheckBox);
    g.SetEditStyles(2, TqvGridEditStyle::geViewCheckBox);
    g.SetCells(1, 1, QString());
    g.SetCells(2, 1, QString());
    g.SetCells(0, 1, QString()); // an empty editor hands Right to the grid
    g.SetFixedCols(0);
    g.SetGridMode(TqvGridEditorMode::geAccess);
    QStringList set;
    g.OnSetEditText = [&](TqvStringGrid*, int c, int r, const QString& v) { set << QStringLiteral("%1,%2=%3").arg(c).arg(r).arg(v); };
    g.resize(400, 200);
    g.show();
    QApplication::setActiveWindow(&g);
    g.MoveCurrent(0, 1, false, true);
    g.setFocus();
    g.ShowEditor();
    ASSERT_TRUE(g.InplaceEditor() && g.InplaceEditor()->isVisible());
    const auto focused = [] { return QApplication::focusWidget(); };
    ASSERT_EQ(focused(), g.InplaceEditor());
    Key(focused(), Qt::Key_Right);
    ASSERT_EQ(g.Col(), 1);
    EXPECT_FALSE(g.InplaceEditor()->isVisible()) << "an editor covers the check box";
    Type(focused(), QStringLiteral(" "));
    EXPECT_TRUE(g.Checked(1, 1));
    EXPECT_EQ(set, QStringList{QStringLiteral("1,1=1")});
    Type(focused(), QStringLiteral(" "));
    EXPECT_FALSE(g.Checked(1, 1));
    Type(focused(), QStringLiteral(" "));
    Key(focused(), Qt::Key_Down);
    EXPECT_EQ(g.Row(), 2);
    Key(focused(), Qt::Key_Up);
    EXPECT_TRUE(g.Checked(1, 1)) << "moving away and back keeps the tick";
    Key(focused(), Qt::Key_Right);
    ASSERT_EQ(g.Col(), 2);
    Type(focused(), QStringLiteral(" "));
    EXPECT_EQ(g.Cells(2, 1), QString()) << "a view-only check box is never ticked";
    Key(focused(), Qt::Key_Right);
    ASSERT_EQ(g.Col(), 3);
    ASSERT_TRUE(g.InplaceEditor()->isVisible());
    EXPECT_EQ(focused(), g.InplaceEditor());
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("1"));
    EXPECT_EQ(g.Cells(1, 2), QStringLiteral("1.2"));
}

TEST_F(StringGrid, KeyboardModes)
{
    Fill(3, 4);
    g.resize(300, 200);
    g.show();
    g.setFocus();
    // geAccess: Enter moves right and stops at the last column; Esc keeps typed text
    g.SetGridMode(TqvGridEditorMode::geAccess);
    EXPECT_TRUE(g.GridOptions() & goAlwaysShowEditor);
    g.MoveCurrent(1, 1, false, true);
    g.ShowEditor();
    g.InplaceEditor()->setFocus();
    Key(g.InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(g.Col(), 2);
    Key(g.InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(g.Col(), 2);
    g.InplaceEditor()->selectAll();
    Type(g.InplaceEditor(), QStringLiteral("kept"));
    Key(g.InplaceEditor(), Qt::Key_Escape);
    EXPECT_EQ(g.Cells(2, 1), QStringLiteral("kept"));

    // geExcel: Enter moves down; Shift+Enter on row 1 stays
    g.SetGridMode(TqvGridEditorMode::geExcel);
    g.MoveCurrent(1, 1, false, true);
    Key(&g, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(g.Row(), 1);
    Key(&g, Qt::Key_Return);
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.Col(), 1);

    // geNormal: Esc drops what was typed
    g.SetGridMode(TqvGridEditorMode::geNormal);
    g.SetEditorMode(true);
    g.InplaceEditor()->setFocus();
    g.InplaceEditor()->selectAll();
    Type(g.InplaceEditor(), QStringLiteral("gone"));
    EXPECT_EQ(g.Cells(1, 2), QStringLiteral("gone"));
    Key(g.InplaceEditor(), Qt::Key_Escape);
    EXPECT_EQ(g.Cells(1, 2), QStringLiteral("1.2"));
}

TEST_F(StringGrid, ScrollBarAndHalfPageSteps)
{
    Fill(3, 101);
    g.resize(300, 200);
    g.show();
    const int vis = g.VisibleRowCount();
    ASSERT_GT(vis, 2);
    TScrollInfo v = g.VertScrollInfo();
    EXPECT_EQ(v.Min, 1);
    EXPECT_EQ(v.Max, 100);
    EXPECT_EQ(v.Page, vis);
    EXPECT_EQ(v.Pos, 1);
    g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(g.TopRow(), 1 + vis / 2);
    g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(g.TopRow(), 101 - vis);
    g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(g.TopRow(), 100 - vis);
}

TEST_F(StringGrid, GrowingBringsBackCellsScrolledOutWhileSmall)
{
    Fill(3, 4);
    g.SetFixedCols(0);
    EXPECT_EQ(g.LeftCol(), 0); // no longer starting behind the dropped fixed column
    EXPECT_EQ(g.Col(), 0);
    g.resize(70, 40); // the size before the window is laid out
    g.show();
    g.SetRow(3);
    g.SetCol(2);
    ASSERT_GT(g.LeftCol(), 0);
    ASSERT_GT(g.TopRow(), 1);
    g.resize(600, 400);
    EXPECT_EQ(g.LeftCol(), 0);
    EXPECT_EQ(g.TopRow(), 1);
    EXPECT_EQ(g.Col(), 2);
}

TEST_F(StringGrid, EllipsisButtonAndPickListAcceptance)
{
    Fill(3, 3);
    g.SetEditStyles(1, TqvGridEditStyle::geEllipsis);
    g.SetEditStyles(2, TqvGridEditStyle::gePickList);
    int clicks = 0;
    g.OnEditButtonClick = [&] { ++clicks; };
    QList<int> accepted;
    g.OnSelectListItems = [&](TqvStringGrid*, int c, int r, int index) { accepted << c << r << index; };
    g.OnGetPickListitems = [](int, int, QStringList& items) { items << QStringLiteral("int") << QStringLiteral("bigint"); };
    g.resize(300, 200);
    g.show();
    g.SetEditorMode(true);
    auto* button = g.InplaceEditor()->findChild<QToolButton*>();
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(clicks, 1);
    g.SetCol(2);
    EXPECT_EQ(g.InplaceEditor()->EditStyle(), TEditStyle::esPickList);
    g.InplaceEditor()->DropDown();
    ASSERT_TRUE(g.InplaceEditor()->ListVisible());
    g.InplaceEditor()->PickList()->setCurrentRow(1);
    g.InplaceEditor()->CloseUp(true);
    EXPECT_EQ(g.Cells(2, 1), QStringLiteral("bigint"));
    EXPECT_EQ(accepted, QList<int>({2, 1, 1}));
    // a pick list of one entry does not step on a double click
    g.OnGetPickListitems = [](int, int, QStringList& items) { items << QStringLiteral("only"); };
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), g.InplaceEditor()->mapToGlobal(QPointF(3, 3)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.InplaceEditor(), &dbl);
    EXPECT_EQ(g.Cells(2, 1), QStringLiteral("bigint"));
}

// The dropped list is driven by keys as the window system delivers them: Alt+Down to the editor
// opens it, the arrow and page keys go to the open list (a popup takes the keyboard) and move its
// selection, Return takes the chosen entry and Esc leaves the cell as it was.
TEST_F(StringGrid, ThePickListIsDrivenByKeys)
{
    const auto send = [](QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(w, &release);
    };
    const struct {
        const char* what;
        QList<int> keys; // to the open list, after Alt+Down
        int last;        // Return or Esc
        const char* cell;
    } cases[] = {
        {"one down", {Qt::Key_Down}, Qt::Key_Return, "bigint"},
        {"down twice, up once", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, Qt::Key_Return, "bigint"},
        {"page down", {Qt::Key_PageDown}, Qt::Key_Return, "smallint"},
        {"page down, page up", {Qt::Key_PageDown, Qt::Key_PageUp}, Qt::Key_Return, "int"},
        {"down, then Esc", {Qt::Key_Down}, Qt::Key_Escape, "2.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(3, 3);
        g.SetEditStyles(2, TqvGridEditStyle::gePickList);
        g.OnGetPickListitems = [](int, int, QStringList& items) {
            items << QStringLiteral("int") << QStringLiteral("bigint") << QStringLiteral("smallint");
        };
        g.resize(300, 200);
        g.show();
        g.SetEditorMode(true);
        g.SetCol(2);
        g.SetRow(1);
        TInplaceEditList* editor = g.InplaceEditor();
        ASSERT_EQ(editor->EditStyle(), TEditStyle::esPickList);
        editor->setText(QStringLiteral("int"));
        send(editor, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(editor->ListVisible());
        QWidget* list = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : editor->PickList();
        for (int k : c.keys)
            send(list, k);
        ASSERT_TRUE(editor->ListVisible());
        send(list, c.last);
        EXPECT_FALSE(editor->ListVisible());
        EXPECT_EQ(g.Cells(2, 1), QString::fromUtf8(c.cell));
        g.SetEditorMode(false);
    }
}

TEST_F(StringGrid, CopyPutsTheCurrentCell)
{
    Fill(3, 3);
    g.MoveCurrent(2, 1, false, true);
    g.CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2.1"));
}

TEST_F(StringGrid, Renders)
{
    Fill(4, 5);
    g.SetHeader({QString(), QStringLiteral("名前"), QStringLiteral("型"), QStringLiteral("NULL")});
    g.SetEditStyles(3, TqvGridEditStyle::geCheckBox);
    g.SetCells(3, 1, QStringLiteral("1"));
    g.SetCells(3, 2, QStringLiteral("2"));
    g.SetCells(3, 3, QString());
    g.SetEditStyles(2, TqvGridEditStyle::gePickList);
    g.resize(320, 160);
    g.show();
    g.MoveCurrent(2, 1, false, true);
    g.SetEditorMode(true);
    const QImage img = g.grab().toImage();
    const QString dir = qEnvironmentVariable("QORVEL_GRID_PNG_DIR");
    if (!dir.isEmpty())
        img.save(dir + QStringLiteral("/string_grid.png"));
    // the checked and unchecked glyphs differ
    const QRect a = g.CellRect(3, 1), b = g.CellRect(3, 3);
    EXPECT_NE(g.viewport()->grab(a).toImage(), g.viewport()->grab(b).toImage());
}

} // namespace

// A window fills its always-shown grid before it is first shown: the editor on the current cell
// shows the new text once the window appears, not what the cell held when the editor opened.
TEST(StringGridEditor, CellsFilledBeforeTheWindowShowsReachTheEditor)
{
    QWidget window;
    auto* g = new TqvStringGrid(&window);
    g->SetColCount(3);
    g->SetRowCount(3);
    g->SetGridMode(TqvGridEditorMode::geAccess);
    g->resize(300, 200);
    g->SetCol(1);
    g->SetRow(1);
    g->SetEditorMode(true);
    ASSERT_TRUE(g->InplaceEditor());
    g->SetCells(1, 1, QStringLiteral("CustomerID"));
    window.show();
    EXPECT_EQ(g->InplaceEditor()->text(), QStringLiteral("CustomerID"));
}

// The editor writes only into the cell its text came from: rows cut off, moved or deleted under
// it leave the current cell holding another row's text, and neither the focus leaving the grid
// nor typing writes the old text there.
TEST_F(StringGrid, TheEditorNeverWritesIntoAnotherRowsCell)
{
    struct Case {
        const char* what;
        std::function<void(TqvStringGrid&)> change; // the rows change under the editor on row 3
        int row;                                    // the current row after the change
    };
    const Case cases[] = {
        {"row count cut below the editor", [](TqvStringGrid& grid) { grid.SetRowCount(2); }, 1},
        {"row moved away", [](TqvStringGrid& grid) { grid.MoveRow(3, 1); }, 3},
        {"row deleted", [](TqvStringGrid& grid) { grid.DeleteRow(3); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TqvStringGrid grid;
        grid.SetColCount(3);
        grid.SetRowCount(6);
        for (int r = 0; r < 6; ++r)
            for (int col = 0; col < 3; ++col)
                grid.SetCells(col, r, QStringLiteral("%1.%2").arg(col).arg(r));
        grid.resize(300, 200);
        grid.SetGridMode(TqvGridEditorMode::geAccess);
        grid.show();
        grid.setFocus();
        grid.MoveCurrent(1, 3, false, true);
        grid.ShowEditor();
        ASSERT_TRUE(grid.InplaceEditor() && grid.InplaceEditor()->isVisible());
        grid.HideEditor(); // as an apply does before it reloads
        c.change(grid);
        ASSERT_EQ(grid.Row(), c.row);
        QList<QStringList> before;
        for (int r = 0; r < grid.RowCount(); ++r)
            before << grid.Rows(r);
        grid.InplaceEditorQv()->InputComplite(); // what the focus leaving the grid does
        QList<QStringList> after;
        for (int r = 0; r < grid.RowCount(); ++r)
            after << grid.Rows(r);
        EXPECT_EQ(after, before);
        // Shown again, the editor holds the current cell's own text.
        grid.ShowEditor();
        EXPECT_EQ(static_cast<QLineEdit*>(grid.InplaceEditor())->text(), grid.Cells(1, c.row));
    }
}

// With EscapeRestores, Esc in the editor puts back everything the edit of the cell changed:
// the cell, the cells its handler set, the row it added; OnEditBegun and OnEditCancelled
// bracket it. Without it, geAccess keeps the typed text.
TEST_F(StringGrid, EscapeRestoresTheGridAsItWasBeforeTheEdit)
{
    Fill(3, 4);
    g.resize(300, 200);
    g.SetGridMode(TqvGridEditorMode::geAccess);
    g.SetEscapeRestores(true);
    // The handler sets a neighbour cell and, typing into the last row, adds a row.
    g.OnSetEditText = [this](TqvStringGrid*, int c, int r, const QString& v) {
        g.SetCells(c + 1 < g.ColCount() ? c + 1 : 0, r, QStringLiteral("side ") + v);
        if (r == g.RowCount() - 1 && !v.isEmpty())
            g.SetRowCount(g.RowCount() + 1);
    };
    QStringList events;
    g.OnEditBegun = [&events](TqvStringGrid*, int c, int r) { events << QStringLiteral("begun %1.%2").arg(c).arg(r); };
    g.OnEditCancelled = [&events](TqvStringGrid*, int c, int r) { events << QStringLiteral("cancelled %1.%2").arg(c).arg(r); };
    g.show();
    g.setFocus();
    QList<QStringList> loaded;
    for (int r = 0; r < g.RowCount(); ++r)
        loaded << g.Rows(r);
    for (const int row : {1, 3}) {
        SCOPED_TRACE(row);
        events.clear();
        g.MoveCurrent(1, row, false, true);
        g.ShowEditor();
        QWidget* editor = g.InplaceEditor();
        editor->setFocus();
        static_cast<QLineEdit*>(editor)->selectAll();
        Type(editor, QStringLiteral("typed"));
        ASSERT_EQ(g.Cells(1, row), QStringLiteral("typed"));
        Key(editor, Qt::Key_Escape);
        QList<QStringList> now;
        for (int r = 0; r < g.RowCount(); ++r)
            now << g.Rows(r);
        EXPECT_EQ(now, loaded);
        EXPECT_EQ(static_cast<QLineEdit*>(editor)->text(), QStringLiteral("1.%1").arg(row));
        EXPECT_EQ(events, QStringList({QStringLiteral("begun 1.%1").arg(row), QStringLiteral("cancelled 1.%1").arg(row)}));
    }
    // Esc with nothing changed changes nothing and says nothing.
    events.clear();
    Key(g.InplaceEditor(), Qt::Key_Escape);
    EXPECT_TRUE(events.isEmpty());
}
