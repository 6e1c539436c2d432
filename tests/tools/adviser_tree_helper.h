#pragma once
// The index adviser's trees as text: each table, then each of its indexes as "  name|type|columns|state".
#include <QStringList>
#include <QTreeWidget>

namespace qvtest {

inline QStringList AdviserTreeRows(QTreeWidget* t)
{
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = t->topLevelItem(i);
        out << top->text(0);
        for (int k = 0; k < top->childCount(); ++k) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << top->child(k)->text(c);
            out << "  " + cells.join("|");
        }
    }
    return out;
}

} // namespace qvtest
