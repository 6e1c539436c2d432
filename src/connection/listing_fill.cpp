#include "connection/listing_fill.h"

#include "controls/lists/qv_listview.h"

#include <QScrollBar>
#include <QTreeWidgetItem>

#include <algorithm>
#include <deque>
#include <limits>

namespace qv::listing {

// The sub-item texts of one listing's entries, shared by their items: each entry's texts as
// indexes into one list of texts, a text equal to the one of the same column in the entry before
// kept once (a listing's database, owner, type and file group mostly repeat). An entry then holds
// a few bytes of indexes instead of a list of its own. The fill and the items made from it hold
// it; the last of them to let go deletes it (all on the user-interface thread).
class EntryTexts {
public:
    explicit EntryTexts(int columns) : m_columns(columns) {}
    EntryTexts(const EntryTexts&) = delete;
    EntryTexts& operator=(const EntryTexts&) = delete;

    int columns() const { return m_columns; }
    // Stores an entry's sub-items (columns() of them) and returns its row.
    quint32 Add(const QStringList& subItems)
    {
        if (m_columns == 0)
            return 0;
        const size_t first = m_cells.size();
        for (int c = 0; c < m_columns; ++c) {
            const QString& text = subItems.at(c);
            if (first >= static_cast<size_t>(m_columns)) {
                const quint32 above = m_cells[first - static_cast<size_t>(m_columns) + static_cast<size_t>(c)];
                const QString& aboveText = m_texts[above];
                if (aboveText.isSharedWith(text) || aboveText == text) {
                    m_cells.push_back(above);
                    continue;
                }
            }
            m_cells.push_back(static_cast<quint32>(m_texts.size()));
            m_texts.push_back(text);
        }
        return static_cast<quint32>(first / static_cast<size_t>(m_columns));
    }
    const QString& Text(quint32 row, int column) const
    {
        return m_texts[m_cells[static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column)]];
    }
    void Hold() { ++m_holders; }
    void Release()
    {
        if (--m_holders == 0)
            delete this;
    }

private:
    ~EntryTexts() = default;
    const int m_columns;
    int m_holders = 0;
    // Stored in blocks: growing never copies what is there (a long listing would copy its
    // texts and cells over and over as a list reallocated).
    std::deque<QString> m_texts;
    std::deque<quint32> m_cells; // columns() per entry, in the order of the entries
};

namespace {
// A list entry that serves its caption and image from the entry it was made of and its sub-items
// from the listing's shared texts, instead of one stored value per column: an item costs two
// allocations, which is most of what a listing of many entries pays on a fresh heap. A text set
// later (a renamed caption, a changed sub-item) is kept here as well and goes through the usual
// item path, so the list hears of it.
//
// The item's own column store (what columnCount() reads, and the type code under Qt::UserRole of
// its last column) is copied from a shape item of the same column count and type code: the copy
// shares the shape's store until something is set on the item, so an entry holds no store of its
// own, the largest part of an item's memory otherwise.
class EntryItem : public QTreeWidgetItem {
public:
    EntryItem(const QTreeWidgetItem& shape, const Entry& e, const QIcon& icon, EntryTexts* texts)
        : QTreeWidgetItem(shape), m_caption(e.caption), m_texts(texts), m_icon(icon), m_row(texts->Add(e.subItems)),
          m_image(e.image)
    {
        m_texts->Hold();
    }
    ~EntryItem() override { m_texts->Release(); }
    EntryItem(const EntryItem&) = delete;
    EntryItem& operator=(const EntryItem&) = delete;

    QVariant data(int column, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (column == 0)
                return m_caption;
            if (column > 0 && column <= m_texts->columns())
                return m_own ? m_own->at(column - 1) : m_texts->Text(m_row, column - 1);
        } else if (column == 0 && role == Qt::UserRole) {
            return m_image;
        } else if (column == 0 && role == Qt::DecorationRole && !m_icon.isNull()) {
            return m_icon;
        }
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant& value) override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (column == 0) {
                m_caption = value.toString();
            } else if (column > 0 && column <= m_texts->columns()) {
                if (!m_own) {
                    m_own = std::make_unique<QStringList>();
                    for (int c = 0; c < m_texts->columns(); ++c)
                        *m_own << m_texts->Text(m_row, c);
                }
                (*m_own)[column - 1] = value.toString();
            }
        } else if (column == 0 && role == Qt::UserRole) {
            m_image = value.toInt();
        } else if (column == 0 && role == Qt::DecorationRole) {
            m_icon = QIcon();
        }
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    QString m_caption;
    EntryTexts* m_texts;
    std::unique_ptr<QStringList> m_own; // the sub-items once one of them is set
    QIcon m_icon;
    quint32 m_row;
    int m_image = 0;
};
} // namespace

ListFill::ListFill(TqvListView* list, bool progress, std::function<QIcon(int)> icon)
    : m_list(list), m_progress(progress), m_icon(std::move(icon))
{
    if (!m_progress)
        m_list->setUpdatesEnabled(false);
}

ListFill::~ListFill()
{
    if (!m_done) {
        // With progress on every entry listed so far counts as shown, and stays; with it off
        // nothing was shown and nothing stays.
        if (m_progress && !m_items.isEmpty())
            m_list->addTopLevelItems(m_items);
        else
            qDeleteAll(m_items);
        m_list->setUpdatesEnabled(true);
    }
    if (m_texts)
        m_texts->Release();
}

QTreeWidgetItem* ListFill::makeItem(const Entry& e)
{
    QIcon icon;
    if (m_icon) {
        auto it = m_icons.constFind(e.image);
        if (it == m_icons.constEnd())
            it = m_icons.insert(e.image, m_icon(e.image));
        icon = *it;
    }
    const int columns = static_cast<int>(e.subItems.size());
    const QPair<int, int> key(columns, e.image);
    auto shape = m_shapes.find(key);
    if (shape == m_shapes.end()) {
        // The column count is that of the entry: its type code under the last column sizes the store.
        auto made = std::make_unique<QTreeWidgetItem>();
        made->setData(columns, Qt::UserRole, e.image);
        shape = m_shapes.emplace(key, std::move(made)).first;
    }
    if (!m_texts || m_texts->columns() != columns) {
        if (m_texts)
            m_texts->Release();
        m_texts = new EntryTexts(columns);
        m_texts->Hold();
    }
    return new EntryItem(*shape->second, e, icon, m_texts);
}

int ListFill::shownRows() const
{
    const int rowHeight = std::max(1, m_list->fontMetrics().height());
    return m_list->viewport()->height() / rowHeight + 1;
}

void ListFill::Add(const Entry& e)
{
    QTreeWidgetItem* item = makeItem(e);
    if (!m_progress) {
        m_items << item;
        return;
    }
    // An entry that lands among the rows the list shows is added at once. Those below them are
    // collected and go into the list in their sorted places when the listing ends: every
    // change of a long list lays the whole list out again, and input other than Esc does not
    // reach the list while it is filled, so nothing below the shown rows can be looked at
    // before then. The scroll bar counts them as they come.
    if (m_items.isEmpty() && m_list->topLevelItemCount() < shownRows()) {
        m_list->addTopLevelItem(item);
        m_barBase = -1;
        m_rowsChanged = true;
    } else {
        m_items << item;
    }
    // The list is repainted as it grows, at most at the screen's pace (painting every one of
    // tens of thousands of entries would cost minutes and show nothing more). Once the shown
    // rows are full only the scroll bar changes.
    if (m_painted.isValid() && m_painted.elapsed() < m_repaintMs)
        return;
    QElapsedTimer cost;
    cost.start();
    if (m_rowsChanged) {
        m_list->viewport()->repaint();
        m_rowsChanged = false;
    }
    countCollectedInScrollBar();
    m_repaintMs = std::max<qint64>(kRepaintMs, 4 * cost.elapsed());
    m_painted.start();
}

void ListFill::countCollectedInScrollBar()
{
    if (m_items.isEmpty() || m_list->topLevelItemCount() == 0)
        return;
    QScrollBar* bar = m_list->verticalScrollBar();
    // The list sets the range for its own rows when it lays them out (after the last row
    // added, or a resize); the collected entries extend that range, a row's height or one step
    // each.
    if (m_barBase < 0 || bar->maximum() != m_barSet)
        m_barBase = bar->maximum();
    const int rowStep = m_list->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                            ? 1
                            : std::max(1, m_list->visualItemRect(m_list->topLevelItem(0)).height());
    const qint64 wanted = m_barBase + static_cast<qint64>(m_items.size()) * rowStep;
    m_barSet = static_cast<int>(std::min<qint64>(wanted, std::numeric_limits<int>::max()));
    bar->setRange(bar->minimum(), m_barSet);
}

void ListFill::Finish()
{
    if (m_done)
        return;
    m_done = true;
    // The collected entries go into the list once, in their sorted places.
    m_list->AddItemsSorted(m_items);
    m_items.clear();
    if (m_progress)
        m_list->viewport()->update();
    m_list->setUpdatesEnabled(true);
}

} // namespace qv::listing
