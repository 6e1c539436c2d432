#include "admin/admin_windows.h"

#include "admin/backup/backup_window.h"
#include "admin/backup/dblist_window.h"
#include "admin/backup/restore_window.h"
#include "admin/database/database_window.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/jobs/jobs_schedule_window.h"
#include "admin/session/session_analyze_dialog.h"
#include "admin/session/session_lock_window.h"
#include "admin/session/session_process_window.h"
#include "admin/storage/attach_window.h"
#include "admin/storage/storage_window.h"
#include "tables/definition_registry.h"

namespace qv {

void RegisterAdminWindows(DefinitionRegistry& r)
{
    RegisterDatabaseWindow(r);
    RegisterJobWindow(r);
    RegisterJobScheduleWindow(r);
    RegisterSessionWindow(r);
    RegisterLockWindow(r);
    RegisterStorageWindow(r);
    RegisterDbListWindow(r);
    RegisterJobListWindow(r);
    RegisterBackupWindow(r);
    RegisterRestoreWindow(r);
    RegisterAttachWindow(r);
    RegisterAnalyzeDialog(r);
}

} // namespace qv
