#include "services/workspace_rules.h"

#include "services/object_types.h"

#include <QTreeWidget>

#include <algorithm>

namespace qv {

QList<WorkSpaceDropItem> SelectedDropItems(const QTreeWidget* objectList)
{
    QList<WorkSpaceDropItem> out;
    if (!objectList)
        return out;
    for (int i = 0; i < objectList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = objectList->topLevelItem(i);
        if (!it->isSelected())
            continue;
        WorkSpaceDropItem d;
        d.ObjectType = it->data(0, Qt::UserRole).toInt();
        d.Caption = it->text(0);
        for (int c = 1; c < it->columnCount(); ++c)
            d.SubItems << it->text(c);
        out << d;
    }
    return out;
}

QString WorkSpaceParentOf(const WorkSpaceDropItem& item, int treeSort, int treeLevel)
{
    if (item.ObjectType != ObjType::Index)
        return QString();
    const bool fourth = (treeSort == 0 && treeLevel == 2) || (treeSort == 1 && (treeLevel == 1 || treeLevel == 2));
    return item.SubItems.value(fourth ? 3 : 5);
}

bool SameWorkSpaceObject(const TqvWorkSpace& a, const TqvWorkSpace& b)
{
    return a.ObjectType == b.ObjectType && a.ObjectName == b.ObjectName && a.ParentObject == b.ParentObject &&
           a.Schema == b.Schema && a.DataBase == b.DataBase && a.Connect == b.Connect;
}

int AddWorkSpaceEntries(QList<TqvWorkSpace>& list, const QString& connect, const QList<WorkSpaceDropItem>& items,
                        int treeSort, int treeLevel)
{
    int added = 0;
    for (const WorkSpaceDropItem& it : items) {
        TqvWorkSpace e;
        e.ObjectType = it.ObjectType;
        e.ObjectName = it.Caption;
        e.ParentObject = WorkSpaceParentOf(it, treeSort, treeLevel);
        e.DataBase = it.SubItems.value(0);
        e.Schema = it.SubItems.value(1);
        e.Connect = connect;
        const bool known = std::any_of(list.cbegin(), list.cend(),
                                       [&](const TqvWorkSpace& x) { return SameWorkSpaceObject(x, e); });
        if (known)
            continue;
        e.Title = it.Caption + QStringLiteral(" (") + e.DataBase + u'.' + e.Schema +
                  (it.ObjectType == ObjType::Index ? u'.' + e.ParentObject : QString()) + u')';
        list.append(e);
        ++added;
    }
    return added;
}

bool RenameWorkSpaceEntry(QList<TqvWorkSpace>& list, const TqvWorkSpace& key, const QString& title)
{
    for (TqvWorkSpace& e : list) {
        if (!SameWorkSpaceObject(e, key))
            continue;
        if (e.Title == title)
            return false;
        e.Title = title;
        return true;
    }
    return false;
}

bool RemoveWorkSpaceEntry(QList<TqvWorkSpace>& list, const TqvWorkSpace& key)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (SameWorkSpaceObject(list[i], key)) {
            list.removeAt(i);
            return true;
        }
    return false;
}

TqvWorkSpace WorkSpaceEntryOf(const QTreeWidgetItem* item)
{
    TqvWorkSpace e;
    e.ObjectType = item->data(0, Qt::UserRole).toInt();
    e.Title = item->text(0);
    e.ObjectName = item->text(1);
    e.DataBase = item->text(2);
    e.Schema = item->text(3);
    e.ParentObject = item->data(1, Qt::UserRole).toString();
    e.Connect = item->data(2, Qt::UserRole).toString();
    return e;
}

} // namespace qv
