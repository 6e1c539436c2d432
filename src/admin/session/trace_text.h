#pragma once
// The statements and file rules of the server-side traces that the SQL capture window, the
// table-access matrix window and the lock statistics use: the trace file name, the
// sp_trace_create / sp_trace_setevent / sp_trace_setstatus texts, the choice of the trace files
// of the trace folder (TrcOption.Path) and the capture window's read query. No window here.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv::trace {

// The trace folder setting: its text (the folder with a trailing "/", or empty) and the folder
// without the trailing separator.
QString FolderSetting();
void SetFolderSetting(const QString& text);
QString FolderDir(const QString& setting);

// The folder a folder dialog answered (empty: cancelled) as the setting stores it: the chosen
// folder, else `current`'s directory part; a trailing "/" appended when missing (after trimming).
QString FolderChoiceResult(const QString& chosen, const QString& current);

// "<folder setting>trace<yyyyMMddHHmmss>": the file the server writes (it adds ".trc").
QString TraceFileName(const QString& folderSetting, const QDateTime& now);

// The statements, each sent whole as one batch.
QString CreateTraceSql(const QString& fileName);
QString SetEventsSql(int traceId, bool withLocks);
// status 1 start, 0 stop, 2 close.
QString SetStatusSql(int traceId, int status);

// "::fn_trace_gettable('<path>',1)": one file, read alone.
QString TraceTable(const QString& path);

// The trace files of `folder` ("*.trc", in the file system's order) modified at or after
// `threshold`, by full path.
QStringList TraceFilesSince(const QString& folder, const QDateTime& threshold);
// Whether the folder holds any "*.trc" file at all.
bool HasTraceFiles(const QString& folder);

// The capture window's read query of one file for a server of major version `version`.
QString CaptureReadSql(const QString& path, int version);
// The Error cell: "0 - OK" for 0, the value's text otherwise.
QString ErrorText(const QString& value);

// Dialogs and messages of the trace commands (tests replace them; unset: the program's own).
struct TraceUi {
    std::function<int(const QString& text, int flags)> message;
    // The start question with its check box; answers the button (IDYES …).
    std::function<int(const QString& text, int flags, const QString& check, bool& checked)> confirm;
    // The folder dialog: title, starting folder; answers the folder or "" on cancel.
    std::function<QString(const QString& title, const QString& start)> folder;
    // Esc during a long loop.
    std::function<bool()> escape;
};
TraceUi& Ui();
int Message(const QString& text, int flags);
bool Escape();
QString FolderDialog(const QString& start);

// The folder choice command: asks and stores the setting.
void SelectFolder();

// The files of a refresh: the folder of the setting (asked for when it does not exist; false
// when that dialog is cancelled), stored back with a trailing "/", then TraceFilesSince.
bool ChooseFiles(const QDateTime& threshold, QStringList& files, QString* folder = nullptr);

} // namespace qv::trace
