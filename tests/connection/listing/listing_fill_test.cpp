#include "connection/listing_fill.h"
#include "controls/lists/qv_listview.h"

#include <QPixmap>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <malloc.h>

using namespace qv;
using namespace qv::listing;

namespace {

Entry MakeEntryFor(const QString& caption, int image)
{
    Entry e;
    e.caption = caption;
    e.image = image;
    e.subItems = {QStringLiteral("db"), QStringLiteral("dbo")};
    return e;
}

struct IconSource {
    QList<int> asked;
    std::function<QIcon(int)> fn()
    {
        return [this](int code) {
            asked << code;
            QPixmap pm(16, 16);
            pm.fill(code == 1 ? Qt::red : Qt::blue);
            return QIcon(pm);
        };
    }
};

QStringList Captions(const TqvListView& list)
{
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        out << list.topLevelItem(i)->text(0);
    return out;
}

} // namespace

TEST(ListFill, WithoutProgressEntriesComeAtTheEndSorted)
{
    TqvListView list;
    list.setColumnCount(3);
    IconSource icons;
    {
        ListFill fill(&list, false, icons.fn());
        EXPECT_FALSE(list.updatesEnabled());
        fill.Add(MakeEntryFor("c", 1));
        fill.Add(MakeEntryFor("a", 2));
        fill.Add(MakeEntryFor("b", 1));
        EXPECT_EQ(list.topLevelItemCount(), 0);
        fill.Finish();
    }
    EXPECT_TRUE(list.updatesEnabled());
    EXPECT_EQ(Captions(list), QStringList({"a", "b", "c"}));
    EXPECT_EQ(icons.asked, QList<int>({1, 2})); // once per type code
    QTreeWidgetItem* a = list.topLevelItem(0);
    EXPECT_EQ(a->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_FALSE(a->icon(0).isNull());
    EXPECT_EQ(a->text(1), "db");
    EXPECT_EQ(a->text(2), "dbo");
}

TEST(ListFill, WithProgressEachEntryShowsAtOnce)
{
    TqvListView list;
    list.setColumnCount(3);
    list.SetSortID(-1);
    ListFill fill(&list, true, nullptr);
    EXPECT_TRUE(list.updatesEnabled());
    fill.Add(MakeEntryFor("a", 1));
    EXPECT_EQ(Captions(list), QStringList({"a"}));
    fill.Add(MakeEntryFor("b", 1));
    EXPECT_EQ(Captions(list), QStringList({"a", "b"}));
    EXPECT_TRUE(list.topLevelItem(0)->icon(0).isNull()); // no image source
    fill.Finish();
    EXPECT_EQ(Captions(list), QStringList({"b", "a"}));
}

TEST(ListFill, AFailedListingDropsWhatItCollected)
{
    TqvListView list;
    list.setColumnCount(3);
    {
        ListFill fill(&list, false, nullptr);
        fill.Add(MakeEntryFor("a", 1));
    }
    EXPECT_TRUE(list.updatesEnabled());
    EXPECT_EQ(list.topLevelItemCount(), 0);
    {
        ListFill fill(&list, true, nullptr);
        fill.Add(MakeEntryFor("a", 1)); // already shown: it stays
    }
    EXPECT_EQ(Captions(list), QStringList({"a"}));
    // With progress on every entry listed before the failure counts as shown and stays, in the
    // order listed, those below the shown rows too.
    list.clear();
    list.resize(300, 120);
    QStringList listed;
    {
        ListFill fill(&list, true, nullptr);
        for (int i = 0; i < 300; ++i) {
            listed << QStringLiteral("t%1").arg((i * 7) % 300, 3, 10, QLatin1Char('0'));
            fill.Add(MakeEntryFor(listed.last(), 1));
        }
    }
    EXPECT_EQ(Captions(list), listed);
}

TEST(ListFill, EntriesKeepTheirTextsColumnsAndTakeANewCaption)
{
    TqvListView list;
    list.setColumnCount(3);
    ListFill fill(&list, false, nullptr);
    fill.Add(MakeEntryFor("a", 45));
    fill.Finish();
    QTreeWidgetItem* a = list.topLevelItem(0);
    EXPECT_EQ(a->columnCount(), 3);
    EXPECT_EQ(a->text(0), "a");
    EXPECT_EQ(a->text(2), "dbo");
    EXPECT_EQ(a->data(0, Qt::UserRole).toInt(), 45);
    EXPECT_EQ(list.model()->data(list.model()->index(0, 1)).toString(), "db");
    // A caption changed in place (a rename) is what the list shows from then on.
    int changes = 0;
    QObject::connect(list.model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    a->setText(0, "b");
    EXPECT_EQ(a->text(0), "b");
    EXPECT_EQ(list.model()->data(list.model()->index(0, 0)).toString(), "b");
    EXPECT_EQ(changes, 1);
}

TEST(ListFill, WithProgressALongListingEndsCompleteAndSorted)
{
    // More entries than the list shows: those below the shown rows come in steps, and the
    // finished list holds every entry once, sorted.
    TqvListView list;
    list.setColumnCount(3);
    list.resize(300, 120);
    ListFill fill(&list, true, nullptr);
    const int count = 2000;
    for (int i = 0; i < count; ++i)
        fill.Add(MakeEntryFor(QStringLiteral("t%1").arg((i * 7919) % count, 5, 10, QLatin1Char('0')), 1));
    EXPECT_GE(list.topLevelItemCount(), 1); // the first entries show at once
    fill.Finish();
    ASSERT_EQ(list.topLevelItemCount(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(list.topLevelItem(i)->text(0), QStringLiteral("t%1").arg(i, 5, 10, QLatin1Char('0')));
}

TEST(ListFill, WithProgressTheRowsBelowTheShownOnesWaitAndTheScrollBarCountsThem)
{
    // Every row added to a list makes it lay out all its rows again at the next repaint: while
    // a long listing runs with progress on, only the rows the list shows go into it, one by one;
    // the others wait for the end (no input but Esc reaches the list meanwhile), and the scroll
    // bar's range grows with them as the list is repainted.
    TqvListView list;
    list.setColumnCount(3);
    list.resize(300, 120);
    list.show();
    const int shown = list.viewport()->height() / list.fontMetrics().height() + 1;
    int inserted = 0;
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    ListFill fill(&list, true, nullptr);
    QScrollBar* bar = list.verticalScrollBar();
    // The list is repainted at the screen's pace: entries are added until a repaint has counted
    // collected ones (a cap only against a hang).
    int count = 0;
    while (bar->maximum() <= list.topLevelItemCount() && count < 500000) {
        fill.Add(MakeEntryFor(QStringLiteral("t%1").arg(count, 7, 10, QLatin1Char('0')), 1));
        ++count;
    }
    ASSERT_GT(bar->maximum(), list.topLevelItemCount()) << count << " entries added";
    EXPECT_LE(list.topLevelItemCount(), shown);
    EXPECT_EQ(inserted, list.topLevelItemCount());
    EXPECT_LT(bar->maximum(), count);
    const int firstRows = list.topLevelItemCount();
    for (int i = 0; i < 50; ++i, ++count)
        fill.Add(MakeEntryFor(QStringLiteral("t%1").arg(count, 7, 10, QLatin1Char('0')), 1));
    fill.Finish();
    QCoreApplication::processEvents();
    // The shown rows went back with the rest: every entry once, in order, and the scroll bar
    // is the list's own again.
    ASSERT_EQ(list.topLevelItemCount(), count);
    EXPECT_EQ(inserted, firstRows + count);
    for (int i = 0; i < count; i += 997)
        ASSERT_EQ(list.topLevelItem(i)->text(0), QStringLiteral("t%1").arg(i, 7, 10, QLatin1Char('0')));
    EXPECT_LE(bar->maximum(), count - 1);
    EXPECT_GE(bar->maximum(), count - shown);
}

TEST(ListFill, CollectedEntriesGoIntoTheListOnceInTheirSortedPlaces)
{
    // Each insertion or removal of many rows makes the list and its view go over all of them:
    // the collected entries are inserted once, sorted, with nothing taken out again. With
    // progress on, the rows already shown are taken out once and go back with the rest.
    struct Case {
        bool progress;
        int inserts, removals;
    };
    for (const Case c : {Case{false, 1, 0}, Case{true, 1, 1}}) {
        TqvListView list;
        list.setColumnCount(3);
        list.resize(300, 120);
        ListFill fill(&list, c.progress, nullptr);
        const int count = 500;
        for (int i = 0; i < count; ++i)
            fill.Add(MakeEntryFor(QStringLiteral("t%1").arg((i * 7919) % count, 4, 10, QLatin1Char('0')), 1));
        int inserts = 0, removals = 0;
        QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
        QObject::connect(list.model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
        fill.Finish();
        EXPECT_EQ(inserts, c.inserts) << "progress " << c.progress;
        EXPECT_EQ(removals, c.removals) << "progress " << c.progress;
        ASSERT_EQ(list.topLevelItemCount(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(list.topLevelItem(i)->text(0), QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')));
    }
}

TEST(ListFill, EntriesOfOneShapeKeepTheirOwnValues)
{
    // Entries of the same column count and type code start from one column store: a value set
    // on one of them is that entry's alone, and each keeps its column count and type code.
    TqvListView list;
    list.setColumnCount(3);
    ListFill fill(&list, false, nullptr);
    fill.Add(MakeEntryFor("a", 7));
    fill.Add(MakeEntryFor("b", 7));
    fill.Add(MakeEntryFor("c", 8));
    fill.Finish();
    QTreeWidgetItem* a = list.topLevelItem(0);
    QTreeWidgetItem* b = list.topLevelItem(1);
    QTreeWidgetItem* c = list.topLevelItem(2);
    a->setToolTip(0, "tip");
    a->setData(2, Qt::UserRole, 99);
    a->setText(2, "other");
    EXPECT_EQ(a->toolTip(0), "tip");
    EXPECT_TRUE(b->toolTip(0).isEmpty());
    EXPECT_EQ(a->data(2, Qt::UserRole).toInt(), 99);
    EXPECT_EQ(b->data(2, Qt::UserRole).toInt(), 7);
    EXPECT_EQ(c->data(2, Qt::UserRole).toInt(), 8);
    EXPECT_EQ(a->text(2), "other");
    EXPECT_EQ(b->text(2), "dbo");
    for (QTreeWidgetItem* item : {a, b, c})
        EXPECT_EQ(item->columnCount(), 3);
    EXPECT_EQ(b->data(0, Qt::UserRole).toInt(), 7);
    EXPECT_EQ(c->data(0, Qt::UserRole).toInt(), 8);
}

TEST(ListFill, EntriesOfDifferentColumnCountsInOneListing)
{
    TqvListView list;
    list.setColumnCount(3);
    list.SetSortID(0);
    ListFill fill(&list, false, nullptr);
    Entry bare;
    bare.caption = "bare";
    bare.image = 3;
    fill.Add(MakeEntryFor("a", 1));
    fill.Add(bare);
    fill.Add(MakeEntryFor("b", 1));
    fill.Finish();
    ASSERT_EQ(Captions(list), QStringList({"a", "bare", "b"}));
    QTreeWidgetItem* a = list.topLevelItem(0);
    QTreeWidgetItem* noSubItems = list.topLevelItem(1);
    QTreeWidgetItem* b = list.topLevelItem(2);
    EXPECT_EQ(noSubItems->columnCount(), 1);
    EXPECT_TRUE(noSubItems->text(1).isEmpty());
    EXPECT_EQ(noSubItems->data(0, Qt::UserRole).toInt(), 3);
    for (QTreeWidgetItem* item : {a, b}) {
        EXPECT_EQ(item->columnCount(), 3);
        EXPECT_EQ(item->text(1), "db");
        EXPECT_EQ(item->text(2), "dbo");
    }
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(ListFill, AListedEntryHoldsAFewHundredBytes)
{
    // A listing of a hundred thousand entries on a fresh heap pays mostly for the memory it
    // touches first: what an entry holds once listed (its item, its share of the texts) is kept
    // small. The texts are made before counting, as the rows they come from are; the entries
    // are made while counting, as the listing makes them.
    const int count = 20000;
    QStringList captions, dates;
    for (int i = 0; i < count; ++i) {
        captions << QStringLiteral("Table_%1").arg(i, 5, 10, QLatin1Char('0'));
        dates << QStringLiteral("2024-01-02 03:%1:%2.000").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    }
    const QString db = QStringLiteral("db"), owner = QStringLiteral("dbo"), type = QStringLiteral("U "),
                  group = QStringLiteral("PRIMARY");
    TqvListView list;
    list.setColumnCount(8);
    const auto held = [] {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<double>(m.uordblks + m.hblkhd);
    };
    const double before = held();
    {
        ListFill fill(&list, false, nullptr);
        for (int i = 0; i < count; ++i) {
            Entry e;
            e.caption = captions.at(i);
            e.image = 1;
            e.subItems = {db, owner, type, dates.at(i), group, QString(), QString()};
            fill.Add(e);
        }
        fill.Finish();
    }
    const double perEntry = (held() - before) / count;
    ASSERT_EQ(list.topLevelItemCount(), count);
    EXPECT_EQ(list.topLevelItem(count - 1)->text(4), dates.at(count - 1));
    EXPECT_LT(perEntry, 400.0);
}
#endif
