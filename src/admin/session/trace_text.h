#pragma once
// The statements and file rules of the server-side traces that the SQL capture window, the
// table-access matrix window and the lock statistics use: the trace file name, the
// sp_trace_create / sp_trace_setevent / sp_trace_setstatus texts, the server's listing of the
// trace folder (TrcOption.Path) with the choice of its files, and the capture window's read
// query. No window here: the folder question and the boxes go through Ui().
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv {
class TObjectSession;
}

namespace qv::trace {

// The trace folder setting: the folder on the server with a trailing separator, or empty. The
// server writes the trace files and reads them back, so the folder is a path as the server sees
// it (typed, never picked from this machine's folders), and its files are listed by the server.
QString FolderSetting();
void SetFolderSetting(const QString& text);

// A typed server folder as the setting stores it: trimmed, with a trailing separator appended
// when missing ("\" for a path written the Windows way, with a drive letter or a "\", and
// "/" otherwise); empty for a blank text.
QString ServerFolder(const QString& typed);

// "<folder setting>trace<yyyyMMddHHmmss>": the file the server writes (it adds ".trc").
QString TraceFileName(const QString& folderSetting, const QDateTime& now);

// The statements, each sent whole as one batch.
QString CreateTraceSql(const QString& fileName);
QString SetEventsSql(int traceId, bool withLocks);
// status 1 start, 0 stop, 2 close.
QString SetStatusSql(int traceId, int status);

// "::fn_trace_gettable('<path>',1)": one file, read alone.
QString TraceTable(const QString& path);

// The server's listing of the "*.trc" files of a folder (the setting's text). From version 14 on
// "select full_filesystem_path, level, case when last_write_time >= '<threshold, ISO 8601>' then
// 1 else 0 end from sys.dm_os_enumerate_filesystem(N'<folder>', N'*.trc') where is_directory = 0";
// before, "exec master.dbo.xp_dirtree N'<folder>', 1, 1" (name, depth, file flag), which tells
// no modification time.
QString TraceFolderSql(const QString& folderSetting, const QDateTime& threshold, int version);
// The trace files of the folder by the path the server reads them under, in the server's order:
// every one, and those modified at or after the threshold. From version 14 on, the files
// directly in the folder are the rows of the lowest level (the listing descends into
// sub-folders); before, the rows with the file flag whose name ends in ".trc", every one of them
// recent until TraceFileTimesSql has told which are.
struct TraceFiles {
    QStringList all;
    QStringList recent;
};
TraceFiles TraceFilesFromRows(const QList<QStringList>& rows, const QString& folderSetting, int version);
// Before version 14 the listing tells no time: the files themselves do. One row per file, its
// path and 1 when its last event (EndTime, else StartTime, as fn_trace_gettable reads the file
// alone) is at or after the threshold, else 0; then a row with 1 for the file of every trace
// the server has defined (sys.traces' last_event_time from version 9; before, fn_trace_getinfo
// names the files of the defined traces, all taken as recent), whose newest events may not be
// in its file yet. Empty for no file.
QString TraceFileTimesSql(const QStringList& files, const QDateTime& threshold, int version);
// The files of `all` that a row of TraceFileTimesSql marks with 1 (paths compared ignoring case).
QStringList RecentFromTimes(const QStringList& all, const QList<QStringList>& rows);

// The capture window's read query of one file for a server of major version `version`.
QString CaptureReadSql(const QString& path, int version);
// The Error cell: "0 - OK" for 0, the value's text otherwise.
QString ErrorText(const QString& value);

// Dialogs and messages of the trace commands (tests replace them; unset: the program's own).
struct TraceUi {
    std::function<int(const QString& text, int flags)> message;
    // The start question with its check box; answers the button (IDYES …).
    std::function<int(const QString& text, int flags, const QString& check, bool& checked)> confirm;
    // The folder question: title, the folder shown at first; answers the typed text or "" on cancel.
    std::function<QString(const QString& title, const QString& start)> folder;
    // Esc during a long loop.
    std::function<bool()> escape;
};
TraceUi& Ui();
int Message(const QString& text, int flags);
bool Escape();
// Asks for the trace folder on the server ("トレースファイル格納フォルダの選択", the folder
// `start` shown); the typed text, or "" on cancel.
QString AskFolder(const QString& start);

// The folder choice command: asks, seeded with the current folder, and stores a typed folder
// (ServerFolder). Cancel or a blank text keeps the setting as it was. True when a folder was stored.
bool SelectFolder();

// The folder of a start or a refresh: the setting, asked for when empty (and then stored);
// empty when that question is cancelled.
QString FolderOrAsk();

// The files of a refresh: the folder (FolderOrAsk; false when its question is cancelled) listed
// by the server on the session (TraceFolderSql, run on its connection), then TraceFilesFromRows;
// before version 14 the recent ones as the files' own times tell (TraceFileTimesSql).
bool ChooseFiles(TObjectSession* session, const QDateTime& threshold, TraceFiles& files);

} // namespace qv::trace
