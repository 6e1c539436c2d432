#include "connection/open_object_map.h"

namespace qv {

QString DefinitionWindowClass(DefinitionWindow w)
{
    switch (w) {
    case DefinitionWindow::None: return QString();
    case DefinitionWindow::Database: return QStringLiteral("Tfrmdb");
    case DefinitionWindow::User: return QStringLiteral("TfrmUser");
    case DefinitionWindow::Schema: return QStringLiteral("TfrmSchema");
    case DefinitionWindow::Table: return QStringLiteral("TfrmTable");
    case DefinitionWindow::Index: return QStringLiteral("TfrmIndex");
    case DefinitionWindow::View: return QStringLiteral("TfrmView");
    case DefinitionWindow::Source: return QStringLiteral("TfrmSource");
    case DefinitionWindow::Trigger: return QStringLiteral("TfrmTrigger");
    case DefinitionWindow::Sequence: return QStringLiteral("TfrmSeq");
    case DefinitionWindow::Synonym: return QStringLiteral("TfrmSynonym");
    case DefinitionWindow::Constraint: return QStringLiteral("TfrmConst");
    case DefinitionWindow::Role: return QStringLiteral("TfrmRole");
    case DefinitionWindow::FileGroup: return QStringLiteral("TfrmTBS");
    case DefinitionWindow::Job: return QStringLiteral("TfrmJob");
    case DefinitionWindow::JobSchedule: return QStringLiteral("Tfrmjobschedule");
    case DefinitionWindow::Login: return QStringLiteral("TfrmLogin");
    }
    return QString();
}

// Defined beside the list of definition windows (objects/object_windows.cpp).
void RegisterDefinitionOpeners(QHash<TObjectTypeCode, OpenRule>& openers);

const QHash<TObjectTypeCode, OpenRule>& OpenRules()
{
    static const QHash<TObjectTypeCode, OpenRule> rules = [] {
        QHash<TObjectTypeCode, OpenRule> r;
        RegisterDefinitionOpeners(r);
        return r;
    }();
    return rules;
}

QString PartitionOwnerName(const QString& name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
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
    OpenRequest r;
    r.objectType = type;
    r.database = database;
    r.schema = schema;
    r.name = name;
    r.mode = mode;
    if (const auto rule = OpenRules().find(type); rule != OpenRules().end())
        (*rule)(r, OpenContext{defTopRecord, parentObject, sel});
    return r;
}

} // namespace qv
