#include "connection/open_object_map.h"

namespace qv {

// Defined by the program's list of every window (shell/window_list.cpp).
void RegisterDefinitionOpeners(QHash<TObjectTypeCode, Opener>& openers);

QHash<TObjectTypeCode, Opener>& OpenRules()
{
    static QHash<TObjectTypeCode, Opener> rules = [] {
        QHash<TObjectTypeCode, Opener> r;
        RegisterDefinitionOpeners(r);
        return r;
    }();
    return rules;
}

QString DefinitionWindowFor(TObjectTypeCode type)
{
    return OpenRules().value(type).window;
}

QString PartitionOwnerName(const QString& name)
{
    // The entry is the owner's name, "." and the partition number: the owner's own name may hold
    // a dot ("d.ot.3" is a partition of d.ot), the number never does.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot);
}

QString IndexTableName(const QString& parentObject, const ListSelection& sel)
{
    if (!sel.hasItem || !parentObject.isEmpty())
        return parentObject;
    // The list shows one object type (the index listing, table name in sub-item 3) at a type
    // node; at the server or a database node it shows every kind and an index row keeps its
    // table's name in sub-item 5.
    const bool oneType = (sel.treeSort == 0 && sel.treeLevel == 2) ||
                         (sel.treeSort == 1 && (sel.treeLevel == 1 || sel.treeLevel == 2));
    return sel.subItems.value(oneType ? 3 : 5);
}

OpenRequest ResolveOpen(TObjectTypeCode type, const QString& database, const QString& schema, const QString& name,
                        TOpenMode mode, int defTopRecord, const QString& parentObject, const ListSelection& sel)
{
    OpenRequest r{.objectType = type, .database = database, .schema = schema, .name = name, .mode = mode};
    if (const auto opener = OpenRules().constFind(type); opener != OpenRules().constEnd()) {
        r.window = opener->window;
        if (opener->arguments)
            opener->arguments(r, OpenContext{defTopRecord, parentObject, sel});
    }
    return r;
}

} // namespace qv
