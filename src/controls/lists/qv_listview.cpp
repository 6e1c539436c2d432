#include "controls/lists/qv_listview.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QDrag>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <optional>

namespace qv {

namespace {

// The number a text of a right-aligned column stands for: "," dropped, 0 when not a number.
double NumericTextValue(QString s)
{
    s.remove(QLatin1Char(','));
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Hundredths, a half to the even neighbour; only the sign is reported so that large
// differences cannot overflow.
int CompareNumericValues(double a, double b)
{
    const double d = std::nearbyint((a - b) * 100.0);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

// The order of texts that QString::localeAwareCompare gives, with the work per text done once:
// a collation key per text (the C locale compares the texts themselves, as the collator does).
// Empty texts come first, as localeAwareCompare has them.
class TextOrder {
public:
    TextOrder() : m_plain(m_collator.locale().language() == QLocale::C) {}
    struct Key {
        QString text;
        std::optional<QCollatorSortKey> key; // none in the C locale and for empty texts
    };
    Key KeyOf(const QString& text) const
    {
        if (m_plain || text.isEmpty())
            return {text, std::nullopt};
        return {text, m_collator.sortKey(text)};
    }
    int Compare(const Key& a, const Key& b) const
    {
        if (a.text.isEmpty() || b.text.isEmpty())
            return a.text.isEmpty() ? (b.text.isEmpty() ? 0 : -1) : 1;
        if (m_plain)
            return a.text.compare(b.text);
        return a.key->compare(*b.key);
    }
    // Texts compare as their UTF-16 code units (the C locale).
    bool Plain() const { return m_plain; }

private:
    QCollator m_collator;
    bool m_plain;
};

} // namespace

int CompareNumericTexts(const QString& a, const QString& b)
{
    return CompareNumericValues(NumericTextValue(a), NumericTextValue(b));
}

namespace {

// Draws each cell with its column's alignment.
class ListAlignDelegate : public QStyledItemDelegate {
public:
    explicit ListAlignDelegate(TqvListView* list) : QStyledItemDelegate(list), m_list(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = m_list->ColumnAlignment(index.column()) | Qt::AlignVCenter;
        // A text too long for its cell is cut here and ends in "...", so that the style draws a
        // text that fits in the cell's own font: the style's cutting, and its "…" taken from
        // another font, put the cut text a few pixels above the line of the other cells.
        if (option->textElideMode == Qt::ElideNone || option->text.isEmpty())
            return;
        const QWidget* view = option->widget;
        const QStyle* style = view ? view->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        // One pixel kept spare: the style measures in fractions of a pixel, this in whole ones.
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, option, view).width() - 2 * margin - 1;
        const QFontMetrics& fm = option->fontMetrics;
        if (room <= 0 || fm.horizontalAdvance(option->text) <= room)
            return;
        const QString dots = QStringLiteral("...");
        qsizetype fits = 0, tooLong = option->text.size(); // the longest start that fits with the dots
        while (tooLong - fits > 1) {
            const qsizetype mid = (fits + tooLong) / 2;
            (fm.horizontalAdvance(option->text.left(mid) + dots) <= room ? fits : tooLong) = mid;
        }
        option->text = option->text.left(fits) + dots;
    }

private:
    TqvListView* m_list;
};

} // namespace

TqvListView::TqvListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setItemDelegate(new ListAlignDelegate(this));
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &TqvListView::ColumnClick);
}

void TqvListView::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    viewport()->update();
}

Qt::Alignment TqvListView::ColumnAlignment(int column) const
{
    const QVariant v = headerItem()->data(column, Qt::TextAlignmentRole);
    if (!v.isValid())
        return Qt::AlignLeft;
    return Qt::Alignment(v.toInt()) & Qt::AlignHorizontal_Mask;
}

QTreeWidgetItem* TqvListView::AddItem(const QString& caption, const QStringList& subItems)
{
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, caption);
    for (int i = 0; i < subItems.size(); ++i)
        item->setText(i + 1, subItems[i]);
    return item;
}

void TqvListView::ColumnClick(int column)
{
    const int c = column + 1;
    if (c == std::abs(m_sortId))
        m_sortId = -m_sortId;
    else
        m_sortId = c;
    SortItems();
    emit ColumnClicked(column);
}

int TqvListView::Compare(QTreeWidgetItem* a, QTreeWidgetItem* b) const
{
    const int k = std::abs(m_sortId);
    int result = 0;
    if (k != 0 && k <= columnCount()) {
        QString s1 = a->text(k - 1);
        QString s2 = b->text(k - 1);
        if (m_sortId < 0)
            std::swap(s1, s2);
        if (ColumnAlignment(k - 1) & Qt::AlignRight)
            result = CompareNumericTexts(s1, s2);
        else
            result = QString::localeAwareCompare(s1, s2);
    }
    if (OnCompare)
        OnCompare(a, b, result);
    return result;
}

bool TqvListView::SortsItems() const
{
    const int k = std::abs(m_sortId);
    return (k != 0 && k <= columnCount()) || OnCompare;
}

void TqvListView::SortList(QList<QTreeWidgetItem*>& list) const
{
    const int k = std::abs(m_sortId);
    const bool keyed = k != 0 && k <= columnCount();
    if (OnCompare || !keyed) {
        // The handler sees every comparison with its items.
        std::stable_sort(list.begin(), list.end(),
                         [this](QTreeWidgetItem* x, QTreeWidgetItem* y) { return Compare(x, y) < 0; });
    } else if (ColumnAlignment(k - 1) & Qt::AlignRight) {
        // The same order as Compare, with each text read and converted once.
        std::vector<std::pair<double, QTreeWidgetItem*>> keys;
        keys.reserve(list.size());
        for (QTreeWidgetItem* item : list)
            keys.emplace_back(NumericTextValue(item->text(k - 1)), item);
        const bool descending = m_sortId < 0;
        std::stable_sort(keys.begin(), keys.end(), [descending](const auto& x, const auto& y) {
            return (descending ? CompareNumericValues(y.first, x.first) : CompareNumericValues(x.first, y.first)) < 0;
        });
        for (qsizetype i = 0; i < list.size(); ++i)
            list[i] = keys[static_cast<size_t>(i)].second;
    } else {
        // The keys stay where they are made; the sort moves their four-byte positions (a long
        // list's keys would otherwise be moved some twenty times each, and the sort's buffer
        // would be as large as they are).
        const TextOrder order;
        std::vector<TextOrder::Key> keys;
        keys.reserve(static_cast<size_t>(list.size()));
        for (QTreeWidgetItem* item : list)
            keys.push_back(order.KeyOf(item->text(k - 1)));
        const bool descending = m_sortId < 0;
        // In the C locale each text's eight code units after the part all texts share begin its
        // key as two numbers: most comparisons end there, without reading the texts themselves
        // (texts such as "Table_00001" differ only after their common start).
        std::vector<std::pair<quint64, quint64>> heads;
        if (order.Plain()) {
            const QString first = keys.empty() ? QString() : keys.front().text;
            qsizetype common = first.size();
            for (const TextOrder::Key& key : keys) {
                common = std::min(common, key.text.size());
                qsizetype same = 0;
                while (same < common && key.text.at(same) == first.at(same))
                    ++same;
                common = same;
            }
            heads.reserve(keys.size());
            const auto unitsAt = [](const QString& text, qsizetype from) {
                quint64 units = 0;
                for (qsizetype i = from; i < from + 4; ++i)
                    units = (units << 16) | (i < text.size() ? text.at(i).unicode() : 0u);
                return units;
            };
            for (const TextOrder::Key& key : keys)
                heads.emplace_back(unitsAt(key.text, common), unitsAt(key.text, common + 4));
        }
        const auto before = [&order, &keys, &heads, descending](quint32 x, quint32 y) {
            if (descending)
                std::swap(x, y);
            if (!heads.empty() && heads[x] != heads[y])
                return heads[x] < heads[y]; // the texts differ within those units: the same order
            return order.Compare(keys[x], keys[y]) < 0;
        };
        std::vector<quint32> positions(keys.size());
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = static_cast<quint32>(i);
        // A list already in order (a server's answer often is) is left as it is.
        if (std::is_sorted(positions.begin(), positions.end(), before))
            return;
        std::stable_sort(positions.begin(), positions.end(), before);
        const QList<QTreeWidgetItem*> unsorted = list;
        for (qsizetype i = 0; i < list.size(); ++i)
            list[i] = unsorted[positions[static_cast<size_t>(i)]];
    }
}

void TqvListView::SortItems()
{
    AddItemsSorted({});
}

void TqvListView::AddItemsSorted(const QList<QTreeWidgetItem*>& items)
{
    if (!SortsItems() || topLevelItemCount() + items.size() < 2) {
        // Every pair compares equal (or there is no pair): the order stays.
        if (!items.isEmpty())
            addTopLevelItems(items);
        return;
    }
    QTreeWidgetItem* current = currentItem();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QList<QTreeWidgetItem*> list = topLevelItemCount() > 0 ? invisibleRootItem()->takeChildren() : QList<QTreeWidgetItem*>();
    list += items;
    SortList(list);
    addTopLevelItems(list);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

void TqvListView::CopyToClipboard()
{
    if (state() == QAbstractItemView::EditingState)
        return;
    QStringList captions;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            captions << topLevelItem(i)->text(0);
    const QString text = captions.join(QStringLiteral("\r\n"));
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TqvListView::SelectAllItems()
{
    if (state() == QAbstractItemView::EditingState)
        return;
    if (selectionMode() != QAbstractItemView::ExtendedSelection
        && selectionMode() != QAbstractItemView::MultiSelection)
        return;
    setUpdatesEnabled(false);
    selectAll();
    setUpdatesEnabled(true);
}

void TqvListView::keyPressEvent(QKeyEvent* e)
{
    if (e == QKeySequence::Copy) {
        CopyToClipboard();
        return;
    }
    if (e == QKeySequence::SelectAll) {
        SelectAllItems();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

void TqvListView::startDrag(Qt::DropActions supportedActions)
{
    // A drag shows only the drag cursor, no picture of the items.
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    QMimeData* data = model()->mimeData(indexes);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(supportedActions, defaultDropAction());
}

int DateTimeColumnWidth(const QWidget* list)
{
    const QFontMetrics fm(list->font());
    int width = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        width = std::max(width, fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000").replace(u'0', QChar(digit))));
    return width + 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
}

} // namespace qv
