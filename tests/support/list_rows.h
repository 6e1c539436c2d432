#pragma once
// The rows of a report-style list as a user reads them: each top-level item's cells, in column
// order, joined by "|".
#include <QStringList>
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

} // namespace qvtest
