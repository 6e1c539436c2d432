#pragma once
// Tree items by their text, as a test walks the connection window's object tree.
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace qvtest {

// The child of parent whose first column reads text; nullptr when none (or no parent).
inline QTreeWidgetItem* ChildOf(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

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
