// The shared user-interface helpers: the exit handling of the active control before a command
// reads the controls, the find-next step of a list's search box and a window's place on its screen.
#include "services/ui_helpers.h"
#include "services/window_room.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qv;

// A cell being edited and an edit box in the active window: their values are committed by
// ExitActiveControl, the control keeps the focus (a closed cell editor leaves it to its grid);
// a window that is not active is left alone.
TEST(ExitActiveControl, CommitsTheEditInProgress)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new QTableWidget(1, 1);
    auto* edit = new QLineEdit;
    layout->addWidget(grid);
    layout->addWidget(edit);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("old")));
    int exits = 0;
    QObject::connect(edit, &QLineEdit::editingFinished, [&] { ++exits; });
    window.show();
    window.activateWindow();
    QApplication::processEvents();

    for (QWidget* scope : {static_cast<QWidget*>(nullptr), &window}) {
        SCOPED_TRACE(scope ? "the window's control" : "the application's control");
        grid->item(0, 0)->setText(QStringLiteral("old"));
        grid->editItem(grid->item(0, 0));
        auto* cellEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(cellEditor);
        cellEditor->setText(QStringLiteral("new"));
        ExitActiveControl(scope);
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("new"));
        EXPECT_EQ(QApplication::focusWidget(), grid);

        exits = 0;
        edit->setFocus();
        edit->setText(QStringLiteral("typed"));
        ExitActiveControl(scope);
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(QApplication::focusWidget(), edit);
    }
}

namespace {

struct SearchList : ::testing::Test {
    QWidget window;
    QLineEdit* edit = new QLineEdit;
    QTreeWidget* list = new QTreeWidget;
    QStringList boxes;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(list);
        list->setColumnCount(2);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Caption, first sub-item.
        const QList<QStringList> rows = {{"alpha", "one"}, {"Orders", "two"}, {"gamma", "three"}, {"delta", "Beta"},
                                         {"epsilon", "five"}};
        for (const QStringList& r : rows)
            new QTreeWidgetItem(list, r);
    }
    void Select(int row)
    {
        list->clearSelection();
        if (row >= 0) {
            list->setCurrentItem(list->topLevelItem(row));
            list->topLevelItem(row)->setSelected(true);
        }
    }
    // The one selected row after the search, -1 for none; -2 for several.
    int Search(const QString& text)
    {
        edit->setText(text);
        SearchListView(edit, list, [this](const QString& t) { boxes << t; });
        const QList<QTreeWidgetItem*> sel = list->selectedItems();
        if (sel.size() > 1)
            return -2;
        return sel.isEmpty() ? -1 : list->indexOfTopLevelItem(sel.first());
    }
};

} // namespace

// The search order and what a match and a miss leave: the items after the selected one first,
// then from the top through the selected one; caption and first sub-item, ASCII letters
// compared without regard to case.
TEST_F(SearchList, SearchesAfterTheSelectedItemThenFromTheTop)
{
    struct Case {
        int selected;
        QString text;
        int found; // the selected row afterwards
        bool missed;
    };
    const QList<Case> cases = {
        {2, "ORDERS", 1, false}, // the second item only after the fourth and fifth fail
        {2, "bet", 3, false},    // the first sub-item, case ignored
        {2, "gam", 2, false},    // the selected item itself is found last
        {-1, "ALPHA", 0, false}, // no selection: from the top
        {-1, "zzz", -1, true},   // no selection, no match: one pass, the message
        {2, "zzz", 2, true},     // a miss leaves the selection as it was
        {4, "", 4, false},       // an empty text does nothing
        {0, "five", 4, false},   // the first sub-item of the last item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " from " + std::to_string(c.selected));
        boxes.clear();
        Select(c.selected);
        EXPECT_EQ(Search(c.text), c.found);
        EXPECT_EQ(boxes, c.missed ? QStringList{QStringLiteral("検索対象が見つかりませんでした。")} : QStringList());
        if (!c.missed && c.found >= 0) {
            EXPECT_EQ(list->currentItem(), list->topLevelItem(c.found));
        }
    }
    // Several selected rows: the search starts after the first of them, and the match is the
    // only selected row.
    list->clearSelection();
    list->topLevelItem(3)->setSelected(true);
    list->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(Search("a"), 2);
}

// A match is scrolled to the top of the view and the search box keeps the focus.
TEST_F(SearchList, AMatchIsScrolledToTheTop)
{
    for (int i = 0; i < 60; ++i)
        new QTreeWidgetItem(list, {QStringLiteral("row %1").arg(i), QString()});
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    Select(0);
    EXPECT_EQ(Search("row 40"), 45);
    EXPECT_EQ(list->visualItemRect(list->topLevelItem(45)).top(), 0);
    EXPECT_TRUE(edit->hasFocus());
}

// A shown window put at a point: where it fits it stands there; near the screen's edge it is
// moved back whole onto the screen; one larger than the screen is made as small as the screen.
TEST(PlaceOnScreen, KeepsTheWholeWindowOnItsScreen)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(window.screen());
    const QRect room = window.screen()->availableGeometry();
    // The frame the window system gives the window (the places below are the frame's).
    const QRect outer = window.frameGeometry(), inner = window.geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QSize whole = QSize(300, 200).grownBy(frame);
    const struct {
        const char* what;
        QSize size;
        QPoint at;
        QRect placed;
    } cases[] = {
        {"fits", {300, 200}, room.topLeft() + QPoint(40, 30), {room.topLeft() + QPoint(40, 30), whole}},
        {"past the bottom right", {300, 200}, room.bottomRight(),
         {room.bottomRight() - QPoint(whole.width() - 1, whole.height() - 1), whole}},
        {"above and left of the screen", {300, 200}, room.topLeft() - QPoint(50, 60), {room.topLeft(), whole}},
        {"larger than the screen", room.size() + QSize(200, 100), room.topLeft() + QPoint(10, 10), room},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.resize(c.size);
        PlaceOnScreen(&window, c.at);
        QApplication::processEvents();
        EXPECT_EQ(window.frameGeometry(), c.placed);
    }
}
