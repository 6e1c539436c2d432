#pragma once
// The one map from an object-type code to the definition window that shows such an object,
// with the arguments that window's constructor takes. The map is made of openers: each definition
// window registers, under its class name and beside its factory, the codes it opens and the
// arguments it takes from the request (shell/window_list.cpp lists the registrations;
// tables/definition_registry.h). A window is known by its class name ("TfrmTable", …) alone:
// the registration names it, and nothing else here lists the windows.
#include "services/object_types.h"
#include "services/options.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv {

// What the object list has selected, for the table name of an index.
struct ListSelection {
    bool hasItem = false;
    QStringList subItems;   // of the selected item
    int treeLevel = 0;      // level of the selected tree node
    int treeSort = 0;       // TreeSort option
};

struct OpenRequest {
    QString window;         // the class name of the definition window ("TfrmTable"); "" for none
    TObjectTypeCode objectType = 0;
    QString database;
    QString schema;
    QString name;
    QString tableName;      // index, trigger and constraint windows
    TOpenMode mode = omDefine;
    int topRecord = 0;      // table and view windows
    int tabImage = 0;       // file-group window
    // A new synonym pre-filled with its target object.
    QString targetDatabase, targetSchema, targetName, targetType;
};

// What the opening knows besides the object: the openers take the arguments of their kind from it.
struct OpenContext {
    int defTopRecord = 0;       // the records a table or view window fetches first
    QString parentObject;       // the table of an index, trigger or constraint, when known
    ListSelection sel;          // the object list's selection
};

// The arguments of an opener: sets what the window's constructor needs on a request that
// already holds the window, code, database, schema, name and mode.
using OpenRule = std::function<void(OpenRequest&, const OpenContext&)>;

// The opener of a code: the class name of the window that shows it and the arguments it takes
// (may be empty).
struct Opener {
    QString window;
    OpenRule arguments;
};

// The openers by object-type code, filled once from the registration of the definition windows
// (a registration made later, as in a test, adds to them).
QHash<TObjectTypeCode, Opener>& OpenRules();

// The class name of the window that shows a code; "" for codes without a window.
QString DefinitionWindowFor(TObjectTypeCode type);

// The owner's name before the last "." of a partition entry ("T.3" → "T", "d.ot.3" → "d.ot"); "" without a ".".
QString PartitionOwnerName(const QString& name);
// The table of an index: the parent object when given, else the list row's sub-item that holds it
// (3 where the list shows one object type, 5 where it shows every kind).
QString IndexTableName(const QString& parentObject, const ListSelection& sel);

// The window and arguments for a code; window None for codes without a window.
OpenRequest ResolveOpen(TObjectTypeCode type, const QString& database, const QString& schema, const QString& name,
                        TOpenMode mode, int defTopRecord, const QString& parentObject, const ListSelection& sel);

} // namespace qv
