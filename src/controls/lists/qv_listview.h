#pragma once
// TqvListView: a report-style list that sorts itself by a clicked column (a second click on
// the same column reverses), compares right-aligned columns as numbers, copies the captions of
// its selected rows and selects all rows on request.
//
// Column 0 holds the item caption, column k ≥ 1 sub-item k − 1.
#include <QTreeWidget>
#include <functional>

namespace qv {

// Order of two texts of a right-aligned column: "," is dropped, each text is read as a number
// (0 when it is not one) and values closer than 0.005 are equal. Returns −1, 0 or 1.
int CompareNumericTexts(const QString& a, const QString& b);

// How many collation keys the lists' sorts have made in this process (a sort of printable ASCII
// texts in a locale whose order of them is known makes none): the work a long sort does.
qsizetype CollationKeysMade();

// The least width of a column that shows a date and time as the driver writes it
// ("2024-04-01 09:00:00.000", every digit the font's widest) in `list`'s font, with the margins
// an item is drawn with: a 作成日時 column is never set narrower (its default width fits the
// default font only).
int DateTimeColumnWidth(const QWidget* list);

class TqvListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TqvListView(QWidget* parent = nullptr);

    // 0 unsorted; +k ascending, −k descending by column k counted from 1.
    int SortID() const { return m_sortId; }
    void SetSortID(int id) { m_sortId = id; }

    // Alignment of a column's header and cells; right-aligned columns sort as numbers.
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment ColumnAlignment(int column) const;

    // Item helpers: a new item with its caption and sub-items at the end of the list.
    QTreeWidgetItem* AddItem(const QString& caption, const QStringList& subItems = {});

    // What a click on column `column` (0-based) does: toggles or sets the sort, sorts, then
    // raises ColumnClicked.
    void ColumnClick(int column);
    // Sorts the items by the present sort id.
    void SortItems();
    // Adds items (not in a list) at the end and sorts the list as SortItems does, the items
    // added to the list once in their sorted places; the selection and the current item stay.
    void AddItemsSorted(const QList<QTreeWidgetItem*>& items);
    // Order of two items under the present sort id (after OnCompare).
    int Compare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;

    // Captions of the selected items in list order joined by CR LF onto the clipboard;
    // nothing happens when that text is empty.
    void CopyToClipboard();
    // Selects every item (only with multi-selection).
    void SelectAllItems();

    // Raised after the list's own compare; the handler may change the result.
    std::function<void(QTreeWidgetItem* a, QTreeWidgetItem* b, int& result)> OnCompare;

signals:
    void ColumnClicked(int column);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    bool SortsItems() const;                           // the present sort id orders anything
    void SortList(QList<QTreeWidgetItem*>& list) const; // list in the present sort order (stable)
    int m_sortId = 1;
};

} // namespace qv
