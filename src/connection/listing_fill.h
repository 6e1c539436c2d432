#pragma once
// Filling the connection window's object list with listing entries. With progress off the
// list's painting is suspended, the entries are collected and added in one step at the end;
// with progress on the entries among the rows the list shows are added at once, the ones
// below them collected (the scroll bar counts them), and the list repainted as it grows (about
// 30 times a second, less often while a repaint takes more than a fifth of that time). Either
// way the collected entries go into the list in one step and the list is sorted once by its
// present sort settings when the listing ends.
#include "connection/listing_queries.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QTreeWidgetItem>
#include <functional>
#include <map>
#include <memory>

namespace qv {
class TqvListView;
}

namespace qv::listing {

class EntryTexts;

class ListFill {
public:
    // icon: the image of a type code (asked once per code).
    ListFill(TqvListView* list, bool progress, std::function<QIcon(int)> icon);
    // Without Finish (a failed listing) painting resumes; the collected entries are dropped with
    // progress off and added, unsorted, with progress on (every entry listed counts as shown).
    ~ListFill();
    ListFill(const ListFill&) = delete;
    ListFill& operator=(const ListFill&) = delete;

    // One entry: caption, sub-items, its type code under Qt::UserRole of column 0 and the
    // type's image.
    void Add(const Entry& e);
    // Adds the collected entries, sorts the list and resumes painting.
    void Finish();

private:
    QTreeWidgetItem* makeItem(const Entry& e);
    int shownRows() const; // rows the list shows at its present height (at least)
    void countCollectedInScrollBar();

    TqvListView* m_list;
    bool m_progress;
    bool m_done = false;
    static constexpr qint64 kRepaintMs = 30;
    qint64 m_repaintMs = kRepaintMs;
    QElapsedTimer m_painted;
    int m_barBase = -1; // the scroll bar's maximum for the rows in the list (-1: not read yet)
    int m_barSet = -1;  // the maximum set for them and the collected entries
    bool m_rowsChanged = false; // a row was added to the list since the last repaint
    std::function<QIcon(int)> m_icon;
    QHash<int, QIcon> m_icons;
    // Items whose column store the entries share, by column count and type code.
    std::map<QPair<int, int>, std::unique_ptr<QTreeWidgetItem>> m_shapes;
    QList<QTreeWidgetItem*> m_items;
    EntryTexts* m_texts = nullptr; // the entries' sub-item texts (held; items hold it too)
};

} // namespace qv::listing
