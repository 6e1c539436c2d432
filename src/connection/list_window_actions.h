#pragma once
// The small pieces the administration and object list windows build their commands from: the
// actions whose errors go to the exception box, the command tool bar, the Enter/Delete keys of
// a list and the window size kept under a registry key.
#include "connection/script_output.h"
#include "services/message_box.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>

class QAction;
class QEvent;
class QFile;
class QIODevice;
class QIcon;
class QMenu;
class QObject;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qv {

class TfrmObject;
class TqvForm;
class TqvListView;
struct ScriptContext;

namespace actions {
struct Row;
struct DeleteHooks;
struct DeleteOutcome;
} // namespace actions

// The questions of the list windows (database list, file groups, job list, security list); the
// tests answer them here.
struct ListWindowUi {
    std::function<int(const QString& text, int flags, const CheckList& checks)> confirm;
    std::function<int(const QString& text, int flags)> message;
    // The script output options: false for Cancel; path: the folder or, with OneScript, the file.
    std::function<bool(TfrmObject* conn, QString& path)> scriptOptions;
};
// The real boxes: ShowCheckMessageBox, ShowMessageBox and the script option window.
ListWindowUi DefaultListWindowUi();

// A file on the server (a backup file, a standby file): the server's file system is not this
// machine's, so the path is typed in a dialog that says so, starting from `proposed`. Answers
// the path typed, or an empty text when cancelled.
QString AskServerFile(QWidget* parent, const QString& title, const QString& proposed);

// Runs fn; an exception it raises goes to HandleException.
void RunGuarded(const std::function<void()>& fn);

// A failed read shown through message: the server's text, a warning when the login lacks the
// permission, else an error.
void ShowReadFailure(const std::exception& e, const std::function<int(const QString& text, int flags)>& message);
// Runs read; a failure other than EAbort is shown as ShowReadFailure says and the caller goes
// on with what was read. EAbort passes.
void RunListRead(const std::function<void()>& read, const std::function<int(const QString& text, int flags)>& message);

// The main window's idle status text again when the guard goes (after a loop's row count).
struct IdleMessageOnExit {
    IdleMessageOnExit() = default;
    IdleMessageOnExit(const IdleMessageOnExit&) = delete;
    IdleMessageOnExit& operator=(const IdleMessageOnExit&) = delete;
    ~IdleMessageOnExit();
};

// A list is not painted while it is filled, unless the progress option shows each row as it
// comes; painted again when the guard goes.
class ListPaintHold {
public:
    explicit ListPaintHold(QWidget* list);
    ListPaintHold(const ListPaintHold&) = delete;
    ListPaintHold& operator=(const ListPaintHold&) = delete;
    ~ListPaintHold();

private:
    QWidget* m_list;
};

// An action of parent with the main image `image` (no icon when image < 0) and the caption;
// triggering it runs slot through RunGuarded.
QAction* MakeGuardedAction(QObject* parent, int image, const QString& caption, std::function<void()> slot);

// The command tool bar "tolCmd" of parent: text under the icons.
QToolBar* MakeCommandToolBar(QWidget* parent);
// Every button of the bar's actions at least `width` wide.
void SetToolButtonMinWidth(QToolBar* bar, int width = 78);

// The object list of a list window, named name: whole rows, several at once, no editing, no
// tree lines, its own context menu.
TqvListView* MakeCommandList(QWidget* parent, const QString& name);
// The list's commands: window filters its keys (see HandleListKeys), a double click triggers
// open, the context menu runs update and pops menu up at the cursor, a change of the selection
// runs update.
void ConnectCommandList(TqvListView* list, QWidget* window, QAction* open, QMenu* menu, std::function<void()> update);

// A key press of a list: Enter/Return runs open, Delete runs del (both through RunGuarded).
// True when the event was one of those keys (it is then consumed); any other event: false.
bool HandleListKeys(QEvent* event, const std::function<void()>& open, const std::function<void()>& del);

// The selected top-level rows of list, in list order.
QList<QTreeWidgetItem*> SelectedTopLevelItems(const QTreeWidget* list);
// Runs each on the first selected row of list, scrolled into view, and unselects it, until no
// row is selected, Esc is pressed or each returns false (that row stays selected). The main
// window's loop message counts the rows.
void ForEachSelectedRow(QTreeWidget* list, const std::function<bool(QTreeWidgetItem*)>& each);

// The delete loop of a list window over rows, the selected items of list in the same order:
// the loop message counts the rows, Esc stops, hooks.drop drops one; with the wait cursor and
// the list's signals held. The rows dropped leave the list; those that failed stay selected.
actions::DeleteOutcome DeleteListRows(QTreeWidget* list, const QList<QTreeWidgetItem*>& items,
                                      const QList<actions::Row>& rows, bool ignoreErrors, actions::DeleteHooks hooks);

// The script command of a list window: asks the output options through options (Cancel: false,
// nothing written); then, with the wait cursor, runs write(path, one, context) and says through
// message what was written. one: every script goes into the file path, which the first script
// replaces (an earlier file stays as it was until then); else a file each below the folder path.
// The loop goes on past an object that fails: write returns what it wrote, the objects whose
// scripts failed and those written without their permissions ("name: message"); the closing
// message says all of it (ScriptSummaryText). A character the text-file encoding cannot hold is
// asked about once a run (outcome.writer); キャンセル ends the run there and says nothing more.
struct ListScriptOutcome {
    int written = 0;
    QStringList failures;
    QStringList grantFailures;
    ScriptTextWriter writer;
    bool oneFileBegun = false; // a one-file run: its file has taken the first script
};
bool WriteListScriptsReporting(TfrmObject* conn, const std::function<bool(TfrmObject* conn, QString& path)>& options,
                               const std::function<int(const QString& text, int flags)>& message,
                               const std::function<ListScriptOutcome(const QString& path, bool one,
                                                                     const ScriptContext& context)>& write);
// One object of such a loop: makes the object's script in memory, writes it into file (anew:
// emptied; else the one file of the run, replaced by the first script and appended to after),
// then runs grants when given. A file that cannot be opened or written, or a script that fails,
// is noted in outcome.failures as "who: message" (the file as it was); a failure of grants in
// outcome.grantFailures, the script staying. Only EAbort leaves. True when the script was written.
bool WriteListScriptObject(ListScriptOutcome& outcome, const QString& who, QFile& file, bool anew,
                           const ScriptContext& context, int type, const QString& database, const QString& schema,
                           const QString& name, const std::function<void()>& grants = {});
// Runs make on a memory buffer, then writes what it made at the end of file through
// outcome.writer, opening file first when it is not open (anew: emptied, else appended to; the
// folders on the way are made). A write that fails leaves the file as it was (one it made
// goes) and throws with the system's text.
void WriteListScriptText(ListScriptOutcome& outcome, QFile& file, bool anew, const std::function<void(QIODevice*)>& make);

// w, marked as a window of the connection window as the object list's windows are; returns w.
QWidget* OwnedByConnection(TfrmObject* conn, QWidget* w);

// One row of a loop that opens a window per selected row: make builds the window and add takes
// it. A window of that object already open (make stops with EAbort; it came forward) ends the
// loop: false. A window whose reads fail shows the server's message through message (or has
// shown it itself: EAlreadyShown) and the loop goes on: true.
bool OpenRowWindow(const std::function<QWidget*()>& make, const std::function<void(QWidget*)>& add,
                   const std::function<int(const QString& text, int flags)>& message);

// Width and Height under the registry key, only in the normal window state: read into the
// window's size, or written from it.
void LoadWindowSize(TqvForm* form, const QString& key);
void SaveWindowSize(TqvForm* form, const QString& key);

} // namespace qv
