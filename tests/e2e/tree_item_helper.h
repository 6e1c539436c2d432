#pragma once
// Tree items by their text, as a test walks the connection window's object tree (a child by its
// text: `ChildNamed` of support/list_rows.h).
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "support/list_rows.h"

namespace qvtest {

// Makes the top-level item of list whose first column reads caption the current and only
// selected one (none selected when no item reads so).
inline void SelectOnly(QTreeWidget* list, const QString& caption)
{
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == caption) {
            list->setCurrentItem(list->topLevelItem(i));
            list->topLevelItem(i)->setSelected(true);
        }
}

} // namespace qvtest
