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
#include <array>
#include <cmath>
#include <map>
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

qsizetype collationKeysMade = 0;

// The order the collator gives texts of printable ASCII characters (object names mostly are),
// as two weights per character: a primary one (a letter's two cases equal) and a tertiary one
// (the case), the texts compared at the first level over their whole length, then at the third,
// as the collation algorithm does where each such character is one unit of its own (none ignored,
// no two joined, none expanded). Whether that holds is asked of the collator itself: every probe
// text (each character alone, each pair of letters, digits and the usual signs) must stand in the
// collator's order when put in this one. A locale where it does not (one that joins "ch" or
// "aa", say) gets none, and its texts are compared by the collator's keys.
class AsciiOrder {
public:
    static bool Printable(QStringView text)
    {
        for (const QChar c : text)
            if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                return false;
        return true;
    }
    // The order for `collator`'s locale, made once per locale in the process.
    static const AsciiOrder* For(const QCollator& collator)
    {
        static std::map<QString, std::optional<AsciiOrder>> made; // the GUI thread's only
        const QString name = collator.locale().name();
        auto it = made.find(name);
        if (it == made.end())
            it = made.emplace(name, Make(collator)).first;
        return it->second ? &*it->second : nullptr;
    }
    int Compare(QStringView a, QStringView b) const
    {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i)
            if (const int d = int(m_primary[a[i].unicode()]) - int(m_primary[b[i].unicode()]))
                return d < 0 ? -1 : 1;
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        for (qsizetype i = 0; i < n; ++i)
            if (const int d = int(m_tertiary[a[i].unicode()]) - int(m_tertiary[b[i].unicode()]))
                return d < 0 ? -1 : 1;
        return 0;
    }
    // The primary weights of `text`'s eight characters from `from` on, each one more than its
    // weight and 0 past the text's end: where two texts are equal before `from`, unequal heads
    // order them as Compare does.
    quint64 Head(QStringView text, qsizetype from) const
    {
        quint64 head = 0;
        for (qsizetype i = from; i < from + 8; ++i)
            head = (head << 8) | (i < text.size() ? m_primary[text[i].unicode()] + 1u : 0u);
        return head;
    }

private:
    static std::optional<AsciiOrder> Make(const QCollator& collator)
    {
        QCollator caseBlind(collator.locale());
        caseBlind.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList chars;
        for (char16_t c = 0x20; c <= 0x7E; ++c)
            chars << QString(QChar(c));
        for (const QString& c : chars)
            if (collator.compare(c, QString()) <= 0)
                return std::nullopt; // ignored at every level
        std::stable_sort(chars.begin(), chars.end(), [&](const QString& x, const QString& y) { return collator.compare(x, y) < 0; });
        AsciiOrder order;
        quint8 primary = 0, tertiary = 0;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            if (i > 0 && caseBlind.compare(chars[i - 1], chars[i]) != 0) {
                ++primary;
                tertiary = 0;
            } else if (i > 0) {
                if (collator.compare(chars[i - 1], chars[i]) == 0)
                    return std::nullopt; // two characters the collator does not tell apart
                ++tertiary;
            }
            order.m_primary[chars[i].at(0).unicode()] = primary;
            order.m_tertiary[chars[i].at(0).unicode()] = tertiary;
        }
        QStringList probes = chars;
        const QString pairChars = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ019_.-$#@ ");
        for (const QChar x : pairChars)
            for (const QChar y : pairChars)
                probes << QString(x) + y;
        std::sort(probes.begin(), probes.end(), [&](const QString& x, const QString& y) { return order.Compare(x, y) < 0; });
        for (qsizetype i = 1; i < probes.size(); ++i)
            if (collator.compare(probes[i - 1], probes[i]) != order.Compare(probes[i - 1], probes[i]))
                return std::nullopt;
        return order;
    }
    std::array<quint8, 128> m_primary{};
    std::array<quint8, 128> m_tertiary{};
};

// The order of texts that QString::localeAwareCompare gives, with the work per text done once:
// a collation key per text, made when the text is first compared with one the ASCII order cannot
// place (the C locale compares the texts themselves, as the collator does). Empty texts come
// first, as localeAwareCompare has them.
class TextOrder {
public:
    // `count`: how many texts will be ordered; the ASCII order is worth its making for a long list.
    explicit TextOrder(qsizetype count = 0) : m_plain(m_collator.locale().language() == QLocale::C)
    {
        if (!m_plain && count >= kAsciiOrderFrom)
            m_ascii = AsciiOrder::For(m_collator);
    }
    struct Key {
        QString text;
        bool ascii = false;                          // placed by the ASCII order
        mutable std::optional<QCollatorSortKey> key; // made when first needed
    };
    Key KeyOf(const QString& text) const { return {text, m_ascii && AsciiOrder::Printable(text), std::nullopt}; }
    int Compare(const Key& a, const Key& b) const
    {
        if (a.text.isEmpty() || b.text.isEmpty())
            return a.text.isEmpty() ? (b.text.isEmpty() ? 0 : -1) : 1;
        if (m_plain)
            return a.text.compare(b.text);
        if (a.ascii && b.ascii)
            return m_ascii->Compare(a.text, b.text);
        return SortKey(a).compare(SortKey(b));
    }
    // Texts compare as their UTF-16 code units (the C locale).
    bool Plain() const { return m_plain; }
    // An ASCII-placed text's head from `from` on (AsciiOrder::Head).
    quint64 AsciiHead(const Key& k, qsizetype from) const { return m_ascii->Head(k.text, from); }

private:
    static constexpr qsizetype kAsciiOrderFrom = 256;
    const QCollatorSortKey& SortKey(const Key& k) const
    {
        if (!k.key) {
            k.key = m_collator.sortKey(k.text);
            ++collationKeysMade;
        }
        return *k.key;
    }
    QCollator m_collator;
    bool m_plain;
    const AsciiOrder* m_ascii = nullptr;
};

} // namespace

qsizetype CollationKeysMade() { return collationKeysMade; }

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
        const TextOrder order(list.size());
        std::vector<TextOrder::Key> keys;
        keys.reserve(static_cast<size_t>(list.size()));
        for (QTreeWidgetItem* item : list)
            keys.push_back(order.KeyOf(item->text(k - 1)));
        const bool descending = m_sortId < 0;
        // Each text's characters after the part all texts share begin its key as two numbers:
        // in the C locale its eight code units, in a locale with the ASCII order (for texts it
        // places) the primary weights of eight characters. Most comparisons end there, without
        // reading the texts themselves (texts such as "Table_00001" differ only after their
        // common start).
        std::vector<std::pair<quint64, quint64>> heads;
        const bool asciiHeads = !order.Plain()
                                && std::any_of(keys.begin(), keys.end(), [](const TextOrder::Key& key) { return key.ascii; });
        if (order.Plain() || asciiHeads) {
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
                if (asciiHeads)
                    heads.emplace_back(key.ascii ? order.AsciiHead(key, common) : 0, 0);
                else
                    heads.emplace_back(unitsAt(key.text, common), unitsAt(key.text, common + 4));
        }
        const auto before = [&order, &keys, &heads, asciiHeads, descending](quint32 x, quint32 y) {
            if (descending)
                std::swap(x, y);
            if (!heads.empty() && heads[x] != heads[y] && (!asciiHeads || (keys[x].ascii && keys[y].ascii)))
                return heads[x] < heads[y]; // the texts differ within those characters: the same order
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
