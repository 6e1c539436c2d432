// The program's replaceable hooks (the static std::function slots its windows and units offer
// tests: message boxes, modal runs, file dialogs …): each with its header and the value it had
// when the test process started, so that the shared test main can tell a hook a test left set
// and put it back. hook_table_test.cpp checks that every such slot declared under src/ is listed.
#include "support/hook_table.h"

#include "admin/jobs/jobs_command_editor.h"
#include "admin/jobs/jobs_grids.h"
#include "admin/jobs/jobs_history_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/session/session_analyze_dialog.h"
#include "admin/session/session_lock_window.h"
#include "admin/session/session_process_window.h"
#include "admin/session/session_second.h"
#include "admin/storage/storage_window.h"
#include "services/code_assist.h"
#include "shell/news_check.h"
#include "shell/window_commands.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/grep_window.h"
#include "connection/logon_dialog.h"
#include "connection/object_report.h"
#include "connection/object_script_commands.h"
#include "connection/script_names_window.h"
#include "connection/script_output_options.h"
#include "connection/source_history.h"
#include "controls/export/export_dialogs.h"
#include "controls/export/grid_output.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "controls/print/fprint.h"
#include "controls/string_editor.h"
#include "editor/search/search_dialogs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/filegroup_window.h"
#include "objects/sample_window.h"
#include "objects/security_list_window.h"
#include "objects/source_window.h"
#include "platform/file_write.h"
#include "platform/registry_store.h"
#include "sql/exec_proc_window.h"
#include "sql/exec_script_window.h"
#include "sql/explan_frame.h"
#include "sql/memo_convert.h"
#include "sql/memo_palette.h"
#include "sql/sql_join_dialog.h"
#include "sql/sql_log_window.h"
#include "sql/sql_window.h"
#include "sql/table_list_window.h"
#include "tables/cross_ref_frame.h"
#include "tables/data_page.h"
#include "tables/define_frame.h"
#include "tools/adviser/adviser_window.h"
#include "tools/bcp/loader_window.h"
#include "tools/comment/comment_window.h"
#include "tools/field/field_window.h"
#include "tools/generate/data_generate_window.h"

#include <memory>

namespace qvtest {

namespace {

using namespace qv;

// A hook and a copy of its value at the start. A hook counts as changed when it now holds a
// callable of another type (a test's lambda), or another function pointer, or became empty
// or set.
template <class Signature>
TrackedHook Track(const char* header, const char* name, std::function<Signature>& slot)
{
    auto initial = std::make_shared<const std::function<Signature>>(slot);
    TrackedHook hook;
    hook.header = QString::fromLatin1(header);
    hook.name = QString::fromLatin1(name);
    hook.slot = &slot;
    hook.changed = [&slot, initial] {
        if (bool(slot) != bool(*initial) || slot.target_type() != initial->target_type())
            return true;
        const auto* now = slot.template target<Signature*>();
        const auto* then = initial->template target<Signature*>();
        return now && then && *now != *then;
    };
    hook.restore = [&slot, initial] { slot = *initial; };
    return hook;
}

} // namespace

const std::vector<TrackedHook>& TrackedHooks()
{
    static const std::vector<TrackedHook> hooks = {
        Track("admin/jobs/jobs_command_editor.h", "ExecHook", TfrmSqlMemo::ExecHook),
        Track("admin/jobs/jobs_list_window.h", "ui().confirm", TfrmJobList::ui().confirm),
        Track("admin/jobs/jobs_list_window.h", "ui().message", TfrmJobList::ui().message),
        Track("admin/jobs/jobs_list_window.h", "ui().scriptOptions", TfrmJobList::ui().scriptOptions),
        Track("admin/storage/storage_window.h", "ui().confirm", TfrmStorage::ui().confirm),
        Track("admin/storage/storage_window.h", "ui().message", TfrmStorage::ui().message),
        Track("admin/storage/storage_window.h", "ui().scriptOptions", TfrmStorage::ui().scriptOptions),
        Track("objects/security_list_window.h", "ui().confirm", TfrmUserList::ui().confirm),
        Track("objects/security_list_window.h", "ui().message", TfrmUserList::ui().message),
        Track("objects/security_list_window.h", "ui().scriptOptions", TfrmUserList::ui().scriptOptions),
        Track("admin/jobs/jobs_command_editor.h", "MessageHook", TfrmSqlMemo::MessageHook),
        Track("admin/jobs/jobs_grids.h", "DayDialogHook", TfraJobGrids::DayDialogHook),
        Track("admin/jobs/jobs_grids.h", "MessageHook", TfraJobGrids::MessageHook),
        Track("admin/jobs/jobs_history_window.h", "JobsMessageHook", jobs::JobsMessageHook()),
        Track("admin/session/session_analyze_dialog.h", "Message", TfrmAnalyze::Message()),
        Track("admin/session/session_analyze_dialog.h", "RunModal", TfrmAnalyze::RunModal()),
        Track("admin/session/session_lock_window.h", "Message", TfrmLock::Message()),
        Track("admin/session/session_process_window.h", "Message", TfrmSession::Message()),
        Track("admin/session/session_second.h", "DriverFactory", TSecondSession::DriverFactory()),
        Track("services/code_assist.h", "CodeAssistDatabaseDriver", CodeAssistDatabaseDriver()),
        Track("shell/news_check.h", "SystemOnline", NewsCheck::SystemOnline),
        Track("shell/window_commands.h", "ClientToolStarter", ClientToolStarter()),
        Track("connection/ddl_exec.h", "AskHook", TfrmDDLExec::AskHook),
        Track("connection/ddl_preview.h", "ExecHook", TfrmDDLPreview::ExecHook),
        Track("connection/ddl_preview.h", "SaveDialogHook", TfrmDDLPreview::SaveDialogHook),
        Track("connection/grep_window.h", "ExecHook", TfrmGrep::ExecHook),
        Track("connection/grep_window.h", "MessageHook", TfrmGrep::MessageHook),
        Track("connection/logon_dialog.h", "ConnectionFactory", TfrmLogon::ConnectionFactory),
        Track("connection/logon_dialog.h", "Message", TfrmLogon::Message),
        Track("connection/logon_dialog.h", "RunModal", TfrmLogon::RunModal),
        Track("connection/logon_dialog.h", "Question", TfrmLogon::Question),
        Track("connection/source_history.h", "SourceHistoryMessageHook", SourceHistoryMessageHook()),
        Track("connection/object_report.h", "folderDialog", report::ReportRunHooks::folderDialog),
        Track("connection/object_report.h", "message", report::ReportRunHooks::message),
        Track("connection/object_report.h", "saveDialog", report::ReportRunHooks::saveDialog),
        Track("connection/object_script_commands.h", "MessageHook", ListCommandHooks::MessageHook),
        Track("connection/script_names_window.h", "AskHook", TfrmNameTable::AskHook),
        Track("connection/script_names_window.h", "ExecHook", TfrmNameTable::ExecHook),
        Track("connection/script_names_window.h", "MessageHook", TfrmNameTable::MessageHook),
        Track("connection/script_output_options.h", "ExecHook", TfrmScriptOption::ExecHook),
        Track("connection/script_output_options.h", "MessageHook", TfrmScriptOption::MessageHook),
        Track("connection/script_output_options.h", "NameTableEditorHook", TfrmScriptOption::NameTableEditorHook),
        Track("connection/script_output_options.h", "PathDialogHook", TfrmScriptOption::PathDialogHook),
        Track("controls/export/export_dialogs.h", "ExecHook", TfrmCSVSQL::ExecHook()),
        Track("controls/export/export_dialogs.h", "ExecHook", TfrmXlsSQL::ExecHook()),
        Track("controls/export/export_dialogs.h", "fileDialog", ExportDialogHooks::fileDialog()),
        Track("controls/export/export_dialogs.h", "message", ExportDialogHooks::message()),
        Track("controls/export/grid_output.h", "message", exporting::GridOutputHooks::message()),
        Track("controls/frame/data_frame.h", "ConfirmHook", TfraData::ConfirmHook()),
        Track("controls/frame/data_frame.h", "CopyQuestionHook", TfraData::CopyQuestionHook()),
        Track("controls/frame/data_frame.h", "MessageHook", TfraData::MessageHook()),
        Track("controls/frame/data_frame.h", "TableNameHook", TfraData::TableNameHook()),
        Track("controls/grid/data_grid.h", "ConfirmHook", TqvDataGrid::ConfirmHook()),
        Track("controls/print/fprint.h", "FileNameHook", TfrmPrint::FileNameHook),
        Track("controls/string_editor.h", "ExecHook", TfrmMemo::ExecHook()),
        Track("editor/search/search_dialogs.h", "ShowHook", TfrmEditSearchBase::ShowHook),
        Track("editor/sqlmemo/qvmemo.h", "MessageHook", TqvMemo::MessageHook),
        Track("editor/sqlmemo/qvmemo.h", "ShortcutCommand", TqvMemo::ShortcutCommand),
        Track("objects/filegroup_window.h", "CheckBoxHook", TfrmTBS::CheckBoxHook),
        Track("objects/filegroup_window.h", "FolderHook", TfrmTBS::FolderHook),
        Track("objects/sample_window.h", "WarningHook", TfrmSample::WarningHook),
        Track("objects/source_window.h", "SaveDialogHook", TfrmSource::SaveDialogHook),
        Track("platform/file_write.h", "SystemWriteHook", SystemWriteHook()),
        Track("platform/registry_store.h", "writeHook", RegistryStore::writeHook),
        Track("sql/exec_proc_window.h", "MessageHook", TfrmExecProc::MessageHook),
        Track("sql/exec_script_window.h", "AskHook", TfrmExecScript::AskHook),
        Track("sql/exec_script_window.h", "MessageHook", TfrmExecScript::MessageHook),
        Track("sql/exec_script_window.h", "OpenFileHook", TfrmExecScript::OpenFileHook),
        Track("sql/explan_frame.h", "MessageHook", TfraExplan::MessageHook()),
        Track("sql/memo_convert.h", "InputHook", TfraMemoConvert::InputHook()),
        Track("sql/memo_convert.h", "MessageHook", TfraMemoConvert::MessageHook()),
        Track("sql/memo_palette.h", "AskHook", TqvObjectPalette::AskHook),
        Track("sql/memo_palette.h", "ProjectDialogHook", TqvObjectPalette::ProjectDialogHook),
        Track("sql/sql_join_dialog.h", "ExecHook", TfrmSQLBldConnect::ExecHook),
        Track("sql/sql_log_window.h", "ExecHook", TfrmSQLLog::ExecHook),
        Track("sql/sql_log_window.h", "MessageHook", TfrmSQLLog::MessageHook),
        Track("sql/sql_window.h", "MessageHook", TfrmSQL::MessageHook),
        Track("sql/sql_window.h", "OpenDialogHook", TfrmSQL::OpenDialogHook),
        Track("sql/sql_window.h", "SaveDialogHook", TfrmSQL::SaveDialogHook),
        Track("sql/sql_window.h", "ViewNameHook", TfrmSQL::ViewNameHook),
        Track("sql/table_list_window.h", "ExecHook", TfrmTableList::ExecHook),
        Track("tables/cross_ref_frame.h", "ExecHook", Tfrmdbselect::ExecHook),
        Track("tables/data_page.h", "ClipboardHook", TfraDataPage::ClipboardHook),
        Track("tables/define_frame.h", "MessageHook", TfrmDefine::MessageHook),
        Track("tables/define_frame.h", "OutputSaveDialog", TfrmDefine::OutputSaveDialog),
        Track("tools/adviser/adviser_window.h", "Input", TfrmIndexAdviser::Input()),
        Track("tools/adviser/adviser_window.h", "Message", TfrmIndexAdviser::Message()),
        Track("tools/bcp/loader_window.h", "Message", TfrmLoader::Message()),
        Track("tools/comment/comment_window.h", "Escape", TfrmComment::Escape()),
        Track("tools/field/field_window.h", "Input", TfrmField::Input()),
        Track("tools/generate/data_generate_window.h", "EscapeHook", TfrmDataGenerate::EscapeHook),
        Track("tools/generate/data_generate_window.h", "MessageHook", TfrmDataGenerate::MessageHook),
        Track("tools/generate/data_generate_window.h", "ShowHook", TfrmDataGenerate::ShowHook),
    };
    return hooks;
}

bool RestoreHookAt(const void* slot)
{
    for (const TrackedHook& hook : TrackedHooks()) {
        if (hook.slot == slot) {
            hook.restore();
            return true;
        }
    }
    return false;
}

} // namespace qvtest
