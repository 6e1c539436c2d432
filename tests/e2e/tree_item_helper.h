#pragma once
// Tree items by their text, as a test walks the connection window's object tree.
#include <QString>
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

} // namespace qvtest
