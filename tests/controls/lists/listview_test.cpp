/*
 * Checks sorting, searching, copying and painting of the list and tree views. The sorting tests
 * use the list's own Compare as the yardstick: they order the same items with std::stable_sort and
 * expect SortItems to give that sequence, in several locales and both directions. The sort id
 * steers both sides: column plus one sorts ascending, its negative descending, and 0 compares no
 * column. The tree tests search nodes depth first, then grab widgets to make the drawing callback
 * run. Tests that change the default locale put the former one back at the end.
 */
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace qv;

namespace {

QStringList captions(const TqvListView& list)
{
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        out << list.topLevelItem(i)->text(0);
    return out;
}

QStringList column(const TqvListView& list, int col)
{
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        out << list.topLevelItem(i)->text(col);
    return out;
}

// Sorts the list and checks that its items stand in the order of the list's own Compare, items
// that compare equal in the order they were added.
void ExpectSortedAsCompared(TqvListView& list, std::vector<QTreeWidgetItem*> expected, const std::string& trace)
{
    // The caller passes the items in the order they were added, since a stable sort takes the
    // order of equal items from its input.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](QTreeWidgetItem* a, QTreeWidgetItem* b) { return list.Compare(a, b) < 0; });
    list.SortItems();
    // Pointers are compared, not texts, so two items with the same caption that swapped places
    // still fail the check.
    std::vector<QTreeWidgetItem*> sorted;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        sorted.push_back(list.topLevelItem(i));
    EXPECT_EQ(sorted, expected) << trace;
}

// `list` with one column holding `texts` as its items, in that order; the items.
std::vector<QTreeWidgetItem*> FillOneColumn(TqvListView& list, const QStringList& texts)
{
    list.setColumnCount(1);
    std::vector<QTreeWidgetItem*> items;
    for (const QString& text : texts)
        items.push_back(list.AddItem(text));
    return items;
}

} // namespace

TEST(CompareNumericTexts, SignOfHundredfoldDifference)
{
    struct Case { const char* a; const char* b; int expected; };
    // The commas are ignored: "1,200" against "950" is 250 apart, 25000 in hundredths, so the sign
    // is 1. "1.001" against "1.000" is 0.1 hundredths, which rounds to 0.
    const Case cases[] = {
        {"1,200", "950", 1},
        {"", "950", -1},          // not a number counts as 0
        {"abc", "0", 0},
        {"1.001", "1.000", 0},     // closer than 0.005
        {"1.01", "1.00", 1},
        {"30000000", "29000000", 1}, // hundredfold difference beyond 32-bit range
        {"3.0e7", "2.9e7", 1},
        {"-5", "5", -1},
        {"1e300", "-1e300", 1},    // overflows to infinity, still ordered
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNumericTexts(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign; a sort gives no dependable order if both
        // directions claim to be greater.
        EXPECT_EQ(CompareNumericTexts(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(TqvListView, ColumnClicksToggleAndSwitchSort)
{
    TqvListView list;
    list.setColumnCount(3);
    // The braces hold sub-items, so "x" lands in column 1 and "2" in column 2.
    list.AddItem("b", {"x", "2"});
    list.AddItem("a", {"z", "3"});
    list.AddItem("c", {"y", "1"});
    // A new list starts with id 1, the caption column ascending.
    EXPECT_EQ(list.SortID(), 1);
    int clicked = -1;
    QObject::connect(&list, &TqvListView::ColumnClicked, [&](int c) { clicked = c; });

    list.ColumnClick(2);
    EXPECT_EQ(list.SortID(), 3);
    // The signal carries the column index 2, not the sort id 3.
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(column(list, 2), (QStringList{"1", "2", "3"}));
    list.ColumnClick(2);
    EXPECT_EQ(list.SortID(), -3);
    EXPECT_EQ(column(list, 2), (QStringList{"3", "2", "1"}));
    // Another column starts ascending, even though the previous one was left descending.
    list.ColumnClick(1);
    EXPECT_EQ(list.SortID(), 2);
    EXPECT_EQ(column(list, 1), (QStringList{"x", "y", "z"}));
    // caption column: id 1 → first click on it reverses
    list.ColumnClick(0);
    // The id was 2, so this click switches columns and sorts ascending; the click after it
    // reverses the order.
    EXPECT_EQ(list.SortID(), 1);
    EXPECT_EQ(captions(list), (QStringList{"a", "b", "c"}));
    list.ColumnClick(0);
    EXPECT_EQ(captions(list), (QStringList{"c", "b", "a"}));
}

TEST(TqvListView, RightAlignedColumnsSortAsNumbers)
{
    TqvListView list;
    list.setColumnCount(2);
    // Right alignment is what selects numeric comparison for a column, so it has to be set before
    // the clicks that sort.
    list.SetColumnAlignment(1, Qt::AlignRight);
    list.AddItem("a", {"1,200"});
    list.AddItem("b", {"950"});
    list.AddItem("c", {""});
    list.AddItem("d", {"30000000"});
    list.AddItem("e", {"29000000"});
    list.ColumnClick(1);
    // The empty text counts as 0 and comes first, and 950 precedes 1200. As texts, "1,200" would
    // stand before "950".
    EXPECT_EQ(column(list, 1), (QStringList{"", "950", "1,200", "29000000", "30000000"}));
    // The picture is written only when the environment variable names a directory; without it the
    // test makes no file.
    if (!qEnvironmentVariableIsEmpty("QORVEL_FRAME_PNG_DIR")) {
        list.setHeaderLabels({"名前", "件数"});
        list.resize(300, 160);
        list.show();
        list.grab().save(qEnvironmentVariable("QORVEL_FRAME_PNG_DIR") + "/listview.png");
    }
    list.ColumnClick(1);
    EXPECT_EQ(column(list, 1), (QStringList{"30000000", "29000000", "1,200", "950", ""}));

    // Left-aligned, the same texts sort as texts.
    list.SetColumnAlignment(1, Qt::AlignLeft);
    // Clearing the id makes the next click a first click on the column, which sorts ascending.
    list.SetSortID(0);
    list.ColumnClick(1);
    EXPECT_EQ(column(list, 1).first(), "");
    EXPECT_EQ(column(list, 1)[1], "1,200");
}

TEST(TqvListView, CompareHandlerAndMissingSubItems)
{
    TqvListView list;
    list.setColumnCount(3);
    // The items have different numbers of sub-items on purpose: sort id 3 reads column 2, where a
    // has nothing and b has "k".
    auto* a = list.AddItem("a", {"q"});
    auto* b = list.AddItem("b", {"p", "k"});
    list.SetSortID(3);
    EXPECT_LT(list.Compare(a, b), 0); // a has no sub-item 1: empty text first
    list.SetSortID(9);                // beyond the columns: equal
    EXPECT_EQ(list.Compare(a, b), 0);
    list.SetSortID(0);
    EXPECT_EQ(list.Compare(a, b), 0);
    list.SetSortID(2);
    // The handler runs after the built-in comparison and finds its result in r, so it can adjust
    // that result or replace it.
    list.OnCompare = [](QTreeWidgetItem*, QTreeWidgetItem*, int& r) { r = -r; };
    EXPECT_LT(list.Compare(a, b), 0); // "q" > "p", reversed by the handler
}

TEST(TqvListView, CopySelectedCaptionsAndSelectAll)
{
    TqvListView list;
    list.setColumnCount(2);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char* s : {"one", "two", "three"})
        list.AddItem(s, {"sub"});
    QApplication::clipboard()->setText("before");
    list.CopyToClipboard(); // nothing selected: clipboard kept
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    // Selected bottom first, yet the copied text follows list order. It holds captions without the
    // "sub" column, joined by CR LF with no break at the end.
    list.topLevelItem(2)->setSelected(true);
    list.topLevelItem(0)->setSelected(true);
    list.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "one\r\nthree");
    list.SelectAllItems();
    EXPECT_EQ(list.selectedItems().size(), 3);

    // Cleared first, so the three items selected above can't be mistaken for the work of the next
    // call.
    list.clearSelection();
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.SelectAllItems(); // single selection: ignored
    EXPECT_EQ(list.selectedItems().size(), 0);
}

TEST(TqvTreeNode, FindNameAndDataDepthFirst)
{
    TqvTreeView tree;
    // "ABC" under x and "abc" directly under root both match the same search, so the node returned
    // shows whether the search went below the children.
    TqvTreeNode* root = tree.AddNode(nullptr, "root");
    TqvTreeNode* x = tree.AddNode(root, "x");
    TqvTreeNode* deep = tree.AddNode(x, "ABC");
    TqvTreeNode* full = tree.AddNode(root, QStringLiteral("ＡＢＣ"));
    TqvTreeNode* later = tree.AddNode(root, "abc");
    TqvTreeNode* empty = tree.AddNode(root, "");
    // Only the addresses matter: FindData looks for the same pointer, so both tags can hold 0.
    int tag1 = 0, tag2 = 0;
    deep->Data = &tag1;
    later->Data = &tag2;

    EXPECT_EQ(root->FindName("abc", false), later);  // children only; full-width is different
    EXPECT_EQ(root->FindName("abc", true), deep);    // x's children searched before x's siblings
    EXPECT_EQ(root->FindName("", false), empty);
    EXPECT_EQ(root->FindName(QStringLiteral("ａｂｃ"), false), nullptr);
    EXPECT_EQ(root->FindName(QStringLiteral("ＡＢＣ"), false), full);
    EXPECT_EQ(root->FindData(&tag1, false), nullptr);
    EXPECT_EQ(root->FindData(&tag1, true), deep);
    EXPECT_EQ(root->FindData(&tag2, true), later);
    // É occurs in both texts unchanged, while a and A fold together.
    EXPECT_TRUE(SameTextAscii(QStringLiteral("Éa"), QStringLiteral("ÉA")));
    EXPECT_FALSE(SameTextAscii(QStringLiteral("é"), QStringLiteral("É"))); // only A–Z fold
}

namespace {

// Member order matters. The header and the tree are children of the window but not heap objects,
// so they must be destroyed before it; declared after it, they are. Otherwise the window's
// destructor would try to delete them. The model likewise outlives the header that shows it.
struct HeaderedTree {
    QWidget window;
    QStandardItemModel model{0, 3};
    QHeaderView header{Qt::Horizontal, &window};
    TqvTreeView tree{&window};
    HeaderedTree()
    {
        model.setHorizontalHeaderLabels({"名前", "型", "サイズ"});
        model.setHeaderData(2, Qt::Horizontal, int(Qt::AlignRight), Qt::TextAlignmentRole);
        header.setModel(&model);
        // These widths put the section starts at 0, 160 and 270, positions the drawing test relies
        // on.
        header.resizeSection(0, 160);
        header.resizeSection(1, 110);
        header.resizeSection(2, 90);
        header.setGeometry(0, 0, 400, 24);
        tree.setGeometry(0, 24, 400, 180);
        // The header is a separate widget above the tree, and this call is what links its sections
        // to the columns the tree paints.
        tree.SetHeaderControl(&header);
        window.resize(400, 204);
    }
};

} // namespace

TEST(TqvTreeView, DrawsSubItemsInHeaderSections)
{
    HeaderedTree t;
    TqvTreeNode* table = t.tree.AddNode(nullptr, "dbo.Customers");
    TqvTreeNode* col = t.tree.AddNode(table, "CustomerID");
    col->SetSubItems({"int", "4", "extra"}); // three sub-items, two columns after the first
    TqvTreeNode* col2 = t.tree.AddNode(table, "CompanyName_with_a_really_long_name_here");
    col2->SetSubItems({"nvarchar", "80"});
    // Collapsed children aren't painted, and the callback would then never see col or col2.
    t.tree.expandAll();
    t.tree.setCurrentItem(col);

    std::vector<int> drawn;
    // Called for each sub-item that has a section. The bool is passed by reference: setting it to
    // false stops the tree from drawing that text itself.
    t.tree.OnCustomDrawSubItem = [&](TqvTreeView*, TqvTreeNode* node, bool& def, const QRect& r, QStyle::State, int i) {
        if (node == col) {
            drawn.push_back(i);
            // Sub-item i belongs to section i + 1, because the node's own text fills section 0. So
            // sub-item 0 starts at 160 and sub-item 1 at 270.
            EXPECT_EQ(r.left(), t.header.sectionViewportPosition(i + 1));
        }
        if (node == col2 && i == 0)
            def = false; // suppresses "nvarchar"
    };
    t.window.show();
    // grab() paints at once, without an event loop, so the callback has run before the checks.
    // Each further paint would append to drawn again, so the exact list also expects a single
    // pass.
    const QImage img = t.window.grab().toImage();
    if (!qEnvironmentVariableIsEmpty("QORVEL_FRAME_PNG_DIR"))
        img.save(qEnvironmentVariable("QORVEL_FRAME_PNG_DIR") + "/treeview.png");
    EXPECT_EQ(drawn, (std::vector<int>{0, 1})); // "extra" has no section
    // The first section is 160 wide, and the node text stops 5 pixels before its end.
    EXPECT_EQ(t.tree.TextClipRight(), 155);

    int scrolled = 0;
    QObject::connect(&t.tree, &TqvTreeView::Scrolled, [&] { ++scrolled; });
    // Forty more rows don't fit into the 180 pixel high tree, which gives the scroll bar a range
    // to move in.
    for (int i = 0; i < 40; ++i)
        t.tree.AddNode(table, QString("c%1").arg(i));
    // New rows are laid out lazily. Without this call the scroll bar could still have its old
    // range, and setValue(5) would be clamped.
    t.tree.doItemsLayout();
    t.tree.verticalScrollBar()->setValue(5);
    EXPECT_GE(scrolled, 1);

    // Resizing a section repaints with the new clip.
    t.header.resizeSection(0, 100);
    // The clip follows the live header width: 100 - 5 = 95.
    EXPECT_EQ(t.tree.TextClipRight(), 95);
}

TEST(TqvTreeView, WithoutHeaderClipsAtClientWidth)
{
    TqvTreeView tree;
    tree.resize(200, 100);
    TqvTreeNode* n = tree.AddNode(nullptr, "n");
    n->SetSubItems({"never drawn"});
    int calls = 0;
    tree.OnCustomDrawSubItem = [&](auto*, auto*, bool&, const QRect&, QStyle::State, int) { ++calls; };
    tree.show();
    (void)tree.grab();
    // With no header to give a section width, the viewport's width takes its place, with the same
    // margin of 5.
    EXPECT_EQ(tree.TextClipRight(), tree.viewport()->width() - 5);
    // Sub-items need header sections to be drawn in, so the callback isn't called at all.
    EXPECT_EQ(calls, 0);
}

TEST(TqvListView, SortingGivesTheOrderOfPairwiseComparisonInEveryLocale)
{
    // "b" and the empty text appear twice to test that equal items keep their order. In the last
    // pair the emoji starts with the UTF-16 unit D83D, below E000, although its code point 1F600
    // is above it.
    const QStringList texts = {"b",  "B",    "a",       "",     "Ä",       "ä",       "テーブル", "ﾃｰﾌﾞﾙ", "てーぶる",
                               "漢字", "Table_10", "Table_9", "table_9", "a b", "ab", "a-b", "Z",      "",       "b",
                               "\U0001F600", "\uE000x"}; // UTF-16 order differs from code-point order here
    // Some values are equal on purpose: "" and "abc" count as 0, and 950 and 950.004 differ by 0.4
    // hundredths. Keep such groups apart when adding values. 950.008 would equal 950.004 but not
    // 950, and std::stable_sort needs equality to carry over between items.
    const QStringList numbers = {"1,200", "950", "", "abc", "1.001", "1.000", "-5", "1e300", "3.0e7", "950.004"};
    // A default-constructed QLocale is a copy of the current default, so it must be taken before
    // the first setDefault.
    const QLocale saved;
    for (const char* name : {"C", "ja_JP", "en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        for (int id : {1, -1, 2, -2}) {
            TqvListView list;
            list.setColumnCount(2);
            list.SetColumnAlignment(1, Qt::AlignRight);
            list.setSelectionMode(QAbstractItemView::ExtendedSelection);
            std::vector<QTreeWidgetItem*> expected;
            for (qsizetype i = 0; i < texts.size(); ++i)
                expected.push_back(list.AddItem(texts[i], {numbers[i % numbers.size()]}));
            expected[3]->setSelected(true);
            expected[7]->setSelected(true);
            // NoUpdate moves the current item without touching the selection, which would
            // otherwise no longer be the two rows set above.
            list.setCurrentItem(expected[5], 0, QItemSelectionModel::NoUpdate);
            list.SetSortID(id);
            ExpectSortedAsCompared(list, expected, std::string(name) + " sort id " + std::to_string(id));
            // Sorting moves the items within the list, and the selection and the current item have
            // to travel with them.
            EXPECT_EQ(list.selectedItems().size(), 2);
            EXPECT_EQ(list.currentItem()->text(0), texts[5]);
        }
    }
    QLocale::setDefault(saved);
}

TEST(TqvListView, AddingItemsSortedGivesTheOrderOfAddingThenSorting)
{
    // AddItemsSorted(items) leaves the list as addTopLevelItems(items) then SortItems() would:
    // the same order (stable: equal keys keep the order the items were in), the selection and
    // the current item kept; the items are inserted once.
    const QStringList present = {"m", "b", "m"};
    const QStringList added = {"c", "a", "m", "b", "", "a"};
    struct Case {
        int sortId;
        bool withPresent, handler;
    };
    // The cases cover an empty and a filled list, both directions, no order at all (id 0), and an
    // order that comes from the handler alone (id 0 with a handler).
    const Case cases[] = {{1, false, false}, {-1, false, false}, {2, false, false}, {1, true, false},
                          {-2, true, false}, {0, true, false},   {0, false, true},  {1, true, true}};
    for (const Case& c : cases) {
        TqvListView reference, list;
        QList<QTreeWidgetItem*> items, items2;
        // Both lists get the same setup but items of their own, because a tree widget item can
        // belong to only one list.
        for (TqvListView* each : {&reference, &list}) {
            each->setColumnCount(2);
            each->setSelectionMode(QAbstractItemView::ExtendedSelection);
            each->SetSortID(c.sortId);
            if (c.handler) // reverses the order of the second column's texts
                each->OnCompare = [](QTreeWidgetItem* a, QTreeWidgetItem* b, int& r) {
                    // Ignores the result passed in r and compares b with a, so the second column
                    // runs descending whatever the sort id is.
                    r = QString::compare(b->text(1), a->text(1));
                };
            if (c.withPresent) {
                // The index makes the captions unique (m0, b1, m2) while the second column keeps
                // "m" twice, so a change in the order of equal keys can be seen in the captions.
                for (qsizetype i = 0; i < present.size(); ++i)
                    each->AddItem(present[i] + QStringLiteral("%1").arg(i), {present[i]});
                each->topLevelItem(1)->setSelected(true);
                each->setCurrentItem(each->topLevelItem(2), 0, QItemSelectionModel::NoUpdate);
            }
            QList<QTreeWidgetItem*>& out = each == &reference ? items : items2;
            for (qsizetype i = 0; i < added.size(); ++i) {
                auto* item = new QTreeWidgetItem;
                item->setText(0, added[i] + QStringLiteral("_%1").arg(i));
                // Shifted by two places, the second column reads m, b, "", a, c, a. Sorting by it
                // gives another order than sorting by caption.
                item->setText(1, added[(i + 2) % added.size()]);
                out << item;
            }
        }
        reference.addTopLevelItems(items);
        reference.SortItems();
        int inserts = 0, removals = 0;
        // Connected after the setup, so the counters see only what AddItemsSorted does.
        QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
        QObject::connect(list.model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
        list.AddItemsSorted(items2);
        const QString what = QStringLiteral("sort id %1, present %2, handler %3").arg(c.sortId).arg(c.withPresent).arg(c.handler);
        EXPECT_EQ(captions(list), captions(reference)) << qPrintable(what);
        EXPECT_EQ(inserts, 1) << qPrintable(what);
        // Rows already present are taken out once and put back together with the new ones. An
        // empty list has nothing to take out, and with id 0 and no handler the new items are
        // simply appended.
        EXPECT_EQ(removals, c.withPresent && (c.sortId != 0 || c.handler) ? 1 : 0) << qPrintable(what);
        if (c.withPresent) {
            // ASSERT leaves the test here on failure, because first() on an empty selection below
            // would be undefined.
            ASSERT_EQ(list.selectedItems().size(), 1) << qPrintable(what);
            EXPECT_EQ(list.selectedItems().first()->text(0), "b1") << qPrintable(what);
            EXPECT_EQ(list.currentItem()->text(0), "m2") << qPrintable(what);
        }
    }
}

TEST(TqvListView, TextsWithALongCommonStartSortAsWholeTexts)
{
    // Texts that share a long start and differ only beyond it, or only in their length, sort as
    // pairwise comparison orders them.
    const QStringList texts = {"schema.Table_0000000010", "schema.Table_0000000009", "schema.Table_00000000",
                               "schema.Table_0000000009x", "schema.", "schema.Table_0000000010",
                               QStringLiteral("schema.Table_00000000") + QChar(0) + "a", "schema.Table_0000000001",
                               "schema.Table_\U0001F600", "schema.Table_\uE000"};
    const QLocale saved;
    for (const char* name : {"C", "ja_JP"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        for (int id : {1, -1}) {
            TqvListView list;
            std::vector<QTreeWidgetItem*> expected = FillOneColumn(list, texts);
            list.SetSortID(id);
            ExpectSortedAsCompared(list, expected, std::string(name) + " sort id " + std::to_string(id));
        }
    }
    QLocale::setDefault(saved);
}

// A long list of names sorts as pairwise comparison orders them in every locale: in one whose
// order of printable ASCII texts is known without collation keys (Japanese, English, German)
// such names make no key; in one that joins letters ("ch" in Czech, "aa" in Danish) the keys
// order them. Texts with other characters among them are placed by their keys.
TEST(TqvListView, LongListsOfAsciiNamesSortAsComparedAndMakeKeysOnlyWhereTheLocaleNeedsThem)
{
    // Names as catalogs hold them: schema prefixes, cases, digits, signs, blanks, the letters
    // the locales above join.
    const QStringList parts = {"Table", "table", "TABLE", "ch", "Ch", "h", "H", "aa", "Aa", "a",
                               "z", "_", ".", "-", " ", "$", "#", "@", "0", "9", "10", "dbo.", "x", "cz"};
    // A fixed seed, with the remainder taken by hand, gives the same names everywhere; the
    // standard fixes this generator's output but not that of its distributions.
    std::mt19937 random(20261213);
    QStringList ascii;
    for (int i = 0; i < 600; ++i) {
        QString name;
        // Each name joins one to four parts, so there are duplicates and names that begin with
        // another name.
        for (int n = 1 + int(random() % 4); n > 0; --n)
            name += parts[int(random() % parts.size())];
        ascii << name;
    }
    QStringList prefixed; // a long start all share, the names after it
    for (const QString& name : ascii)
        prefixed << QStringLiteral("dbo.Table_") + name;
    const QStringList other = {"テーブル", "ｔａｂｌｅ", "Äa", "äa", "Table\u00A0x", "čh", "Table\tx"};
    struct Case {
        const char* locale;
        bool withOther;
        bool keysForAscii; // the sort makes keys for the ASCII names
    };
    const Case cases[] = {{"ja_JP", false, false}, {"en_US", false, false}, {"de_DE", false, false},
                          {"cs_CZ", false, true},  {"da_DK", false, true},  {"ja_JP", true, false},
                          {"C", false, false}};
    const QLocale saved;
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        // The prefixed names repeat the check with ten shared characters in front, where a
        // difference shows up only later in the text.
        for (const QStringList* names : {&ascii, &prefixed})
        for (int id : {1, -1}) {
            const QStringList texts = c.withOther ? *names + other : *names;
            const std::string trace = std::string(c.locale) + (c.withOther ? " with other texts" : "") + " sort id "
                                      + std::to_string(id) + (names == &prefixed ? " prefixed" : "");
            TqvListView list;
            std::vector<QTreeWidgetItem*> expected = FillOneColumn(list, texts);
            list.SetSortID(id);
            // The counter keeps running across sorts, so only the difference belongs to this one.
            // It is read again before ExpectSortedAsCompared, whose own sort and comparisons could
            // add to it.
            const qsizetype before = CollationKeysMade();
            list.SortItems();
            const qsizetype keys = CollationKeysMade() - before;
            // At least half of the 600 names, 300 keys, must be made where letters join. Elsewhere
            // plain ASCII lists allow none, and lists with other texts at most one key per text.
            if (c.keysForAscii)
                EXPECT_GE(keys, ascii.size() / 2) << trace;
            else
                EXPECT_LE(keys, c.withOther ? texts.size() : 0) << trace;
            // The list is already sorted here and gets sorted again. expected still has the order
            // of adding, and the two agree because the first sort left equal names in that order.
            ExpectSortedAsCompared(list, expected, trace);
        }
    }
    QLocale::setDefault(saved);
}
