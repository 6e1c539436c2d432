#pragma once
// The small pieces the administration and object list windows build their commands from: the
// actions whose errors go to the exception box, the command tool bar, the Enter/Delete keys of
// a list and the window size kept under a registry key.
#include "app/services/message_box.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QEvent;
class QIcon;
class QObject;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qv {

class TfrmObject;
class TqvForm;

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

// An action of parent with the main image `image` (no icon when image < 0) and the caption;
// triggering it runs slot through RunGuarded.
QAction* MakeGuardedAction(QObject* parent, int image, const QString& caption, std::function<void()> slot);

// The command tool bar "tolCmd" of parent: text under the icons.
QToolBar* MakeCommandToolBar(QWidget* parent);
// Every button of the bar's actions at least `width` wide.
void SetToolButtonMinWidth(QToolBar* bar, int width = 78);

// A key press of a list: Enter/Return runs open, Delete runs del (both through RunGuarded).
// True when the event was one of those keys (it is then consumed); any other event: false.
bool HandleListKeys(QEvent* event, const std::function<void()>& open, const std::function<void()>& del);

// The selected top-level rows of list, in list order.
QList<QTreeWidgetItem*> SelectedTopLevelItems(const QTreeWidget* list);
// Runs each on the first selected row of list, scrolled into view, and unselects it, until no
// row is selected, Esc is pressed or each returns false (that row stays selected). The main
// window's loop message counts the rows.
void ForEachSelectedRow(QTreeWidget* list, const std::function<bool(QTreeWidgetItem*)>& each);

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
