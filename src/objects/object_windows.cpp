#include "objects/object_windows.h"

#include "admin/session/session_analyze_dialog.h"
#include "admin/session/session_lock_window.h"
#include "admin/session/session_process_window.h"
#include "admin/backup/backup_window.h"
#include "admin/backup/dblist_window.h"
#include "admin/backup/restore_window.h"
#include "admin/storage/attach_window.h"
#include "admin/storage/storage_window.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "connection/object_window.h"
#include "sql/exec_proc_window.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/jobs/jobs_schedule_window.h"
#include "admin/database/database_window.h"
#include "objects/filegroup_window.h"
#include "objects/login_window.h"
#include "objects/role_window.h"
#include "objects/constraint_window.h"
#include "objects/index_window.h"
#include "objects/schema_window.h"
#include "objects/security_list_window.h"
#include "objects/user_window.h"
#include "objects/sequence_window.h"
#include "objects/synonym_window.h"
#include "objects/source_window.h"
#include "objects/trigger_window.h"
#include "tables/definition_registry.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "tables/excel_report_window.h"
#include "tools/bcp/loader_window.h"
#include "platform/exceptions.h"
#include "tools/compare/compare_window.h"
#include "tools/grant/grant_window.h"
#include "tools/matrix/matrix_window.h"
#include "tools/comment/comment_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/crud/sql_crud_window.h"
#include "tools/trace/sql_catch_window.h"

namespace qv {

namespace {
// The definition windows, one line each: every window registers its factory and its script
// routine from its own file.
void RegisterEveryDefinitionWindow(DefinitionRegistry& r)
{
    RegisterDatabaseWindow(r);
    RegisterSchemaWindow(r);
    RegisterFileGroupWindow(r);
    RegisterRoleWindow(r);
    RegisterUserWindow(r);
    RegisterSequenceWindow(r);
    RegisterSynonymWindow(r);
    RegisterViewWindow(r);
    RegisterSourceWindow(r);
    RegisterTriggerWindow(r);
    RegisterIndexWindow(r);
    RegisterConstraintWindow(r);
    RegisterTableWindow(r);
    RegisterJobWindow(r);
    RegisterJobScheduleWindow(r);
    RegisterLoginWindow(r);
}
} // namespace

void RegisterDefinitionWindows(QHash<QString, WindowFactory>& factories)
{
    DefinitionRegistry r;
    r.windows = &factories;
    RegisterEveryDefinitionWindow(r);
}

void RegisterDefinitionOpeners(QHash<TObjectTypeCode, Opener>& openers)
{
    DefinitionRegistry r;
    r.openers = &openers;
    RegisterEveryDefinitionWindow(r);
}

void RegisterToolWindows(QHash<QString, ToolFactory>& factories)
{
    // The stored-program runner, one per program and connection.
    factories[QStringLiteral("TfrmExecProc")] = [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
        const QString caption = TfrmExecProc::CaptionFor(owner->Server(), r.database, r.schema, r.name);
        if (IMainWindow* m = MainWindow())
            if (m->FindWindow(TfrmExecProc::staticMetaObject, caption, true))
                return nullptr;
        return new TfrmExecProc(owner->session(), r.database, r.schema, r.name, r.objectType);
    };
    // The statistics dialog: modal, over the connection window's selected tables and views.
    factories[QStringLiteral("TfrmAnalyze")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        TfrmAnalyze::ShowWindow(owner);
        return nullptr;
    };
    // The test-data generator of a table or view: modal, from the definition window's data page.
    factories[QStringLiteral("TfrmDataGenerate")] = [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
        TfrmDataGenerate::ShowWindow(owner, r.database, r.schema, r.name);
        return nullptr;
    };
    // The comment check over the selected objects; several may be open.
    factories[QStringLiteral("TfrmComment")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        return new TfrmComment(owner);
    };
    // The bulk copy window of a connection, with the objects handed over (an open one comes forward).
    factories[QStringLiteral("TfrmLoader")] = [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
        try {
            return new TfrmLoader(owner, r.text);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward (or a box said why not)
        }
    };
    factories[QStringLiteral("TfrmSession")] = [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
        try {
            return new TfrmSession(owner, r.database);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward
        }
    };
    factories[QStringLiteral("TfrmJobList")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        try {
            return new TfrmJobList(owner);
        } catch (const EAbort&) {
            return nullptr; // the open list of the connection came forward
        }
    };
    factories[QStringLiteral("TfrmLock")] = [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
        try {
            return new TfrmLock(owner, r.database);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward
        }
    };
    factories[QStringLiteral("TfrmSQLCatch")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        try {
            return new TfrmSQLCatch(owner);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward
        }
    };
    factories[QStringLiteral("TfrmSQLCRUD")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        try {
            return new TfrmSQLCRUD(owner);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward
        }
    };
    factories[QStringLiteral("TfrmUserList")] = [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
        try {
            return new TfrmUserList(owner, r.database);
        } catch (const EAbort&) {
            return nullptr; // the open list of the connection came forward
        }
    };
    // The database list of a connection (an open one comes forward).
    factories[QStringLiteral("TfrmDbList")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        try {
            return new TfrmDbList(owner);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward (or a box said why not)
        }
    };
    // The backup window of a connection, for a database (an open one comes forward).
    factories[QStringLiteral("TfrmBackup")] = [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
        try {
            return new TfrmBackup(owner, r.database);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward (or a box said why not)
        }
    };
    // The restore, file group and attach windows of a connection (an open one comes forward).
    factories[QStringLiteral("TfrmRestore")] = [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
        try {
            return new TfrmRestore(owner, r.database);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward (or a box said why not)
        }
    };
    factories[QStringLiteral("TfrmStorage")] = [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
        try {
            return new TfrmStorage(owner, r.database);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward (or a box said why not)
        }
    };
    factories[QStringLiteral("TfrmAttach")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        try {
            return new TfrmAttach(owner);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward (or a box said why not)
        }
    };
    // The data tools: object comparison (a new window each time), dependency matrix (a new
    // window each time) and bulk grant (an open one of the connection comes forward).
    factories[QStringLiteral("TfrmComp")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        return new TfrmComp(owner);
    };
    factories[QStringLiteral("TfrmMatrix")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        return new TfrmMatrix(owner);
    };
    factories[QStringLiteral("TfrmGrant")] = [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
        try {
            return new TfrmGrant(owner);
        } catch (const EAbort&) {
            return nullptr; // the open window of the connection came forward (or a box said why not)
        }
    };
}

void RegisterDefinitionScripts(QHash<int, DefineScriptRoutine>& routines)
{
    DefinitionRegistry r;
    r.scripts = &routines;
    RegisterEveryDefinitionWindow(r);
}

void RegisterDefinitionReports(QHash<int, report::DefinitionReportRoutines>& routines)
{
    routines[ObjType::Table] = TfrmDataObject::ReportRoutines<TfrmTable>();
    routines[ObjType::View] = TfrmDataObject::ReportRoutines<TfrmView>();
}

} // namespace qv
