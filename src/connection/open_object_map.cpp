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

namespace {
QString BeforeFirstDot(const QString& name)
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
} // namespace

OpenRequest ResolveOpen(TObjectTypeCode type, const QString& database, const QString& schema, const QString& name,
                        TOpenMode mode, int defTopRecord, const QString& parentObject, const ListSelection& sel)
{
    OpenRequest r;
    r.objectType = type;
    r.database = database;
    r.schema = schema;
    r.name = name;
    r.mode = mode;
    switch (type) {
    case ObjType::Database: case ObjType::OwnDatabase: case ObjType::OfflineDatabase: r.window = DefinitionWindow::Database; break;
    case ObjType::User: case ObjType::OwnUser: r.window = DefinitionWindow::User; break;
    case ObjType::Schema: case ObjType::OwnSchema: case ObjType::OtherSchema: r.window = DefinitionWindow::Schema; break;
    case ObjType::Table: r.window = DefinitionWindow::Table; r.topRecord = defTopRecord; break;
    case ObjType::Index: r.window = DefinitionWindow::Index; r.tableName = IndexTableName(parentObject, sel); break;
    case ObjType::View: r.window = DefinitionWindow::View; r.topRecord = defTopRecord; break;
    case ObjType::Procedure: case ObjType::Function: r.window = DefinitionWindow::Source; break;
    case ObjType::Trigger: r.window = DefinitionWindow::Trigger; r.tableName = parentObject; break;
    case ObjType::Sequence: r.window = DefinitionWindow::Sequence; break;
    case ObjType::Synonym: r.window = DefinitionWindow::Synonym; break;
    case ObjType::Constraint: r.window = DefinitionWindow::Constraint; r.tableName = parentObject; break;
    case ObjType::Role: r.window = DefinitionWindow::Role; break;
    case ObjType::FileGroup: r.window = DefinitionWindow::FileGroup; r.tabImage = ObjType::FileGroup; break;
    case ObjType::TablePartition:
        r.window = DefinitionWindow::Table;
        r.name = BeforeFirstDot(name);
        r.topRecord = 0;
        break;
    case ObjType::IndexPartition:
        r.window = DefinitionWindow::Index;
        r.name = BeforeFirstDot(name);
        r.tableName = sel.hasItem ? sel.subItems.value(3) : QString();
        break;
    case ObjType::Job: r.window = DefinitionWindow::Job; break;
    case ObjType::Schedule: r.window = DefinitionWindow::JobSchedule; break;
    case ObjType::OwnLogin: case ObjType::Login: r.window = DefinitionWindow::Login; break;
    default: r.window = DefinitionWindow::None; break;
    }
    return r;
}

} // namespace qv
