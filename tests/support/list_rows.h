#pragma once
// Lists and grids as a user reads them.
//
// The rows of a report-style list: each top-level item's cells, in column
// order, joined by "|".
#include <QCoreApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QTableWidget>
#include <QTreeWidget>

namespace qvtest {

inline QStringList ListRows(const QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        out << cells.join("|");
    }
    return out;
}

// The texts of one column of a table grid, top to bottom ("" for an empty cell).
inline QStringList TableColumn(const QTableWidget* grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
    return out;
}

// The child of parent (a tree node) whose first column reads text (in any letter case with
// Qt::CaseInsensitive); null when there is none or no parent.
inline QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& text,
                                   Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0).compare(text, cs) == 0)
            return parent->child(i);
    return nullptr;
}

// A double click on item's name, with the presses and releases a mouse sends.
inline void DoubleClickRow(QTreeWidget* list, QTreeWidgetItem* item)
{
    list->doItemsLayout();
    const QPoint pos(10, list->visualItemRect(item).center().y());
    const QPoint global = list->viewport()->mapToGlobal(pos);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, pos, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &e);
    }
}

} // namespace qvtest
