#pragma once
// What the child windows and the other parts of the program need of the main window: the
// current connection, the MDI area and its windows, the status texts, the recent objects, the
// task bar, the current-connection list and a few named actions, menus and tool bars. The main
// window (shell/) implements this and registers itself; the parts below the shell reach
// it only through MainWindow(), never through the shell's headers.
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QActionGroup;
class QComboBox;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMetaObject;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace qv {

class IConnectionWindow;

// A log-on request of the first paint and the log-on command.
struct LogonRequest {
    QString database, userId, password, server;
    bool autoPass = false;
};
// The log-on dialog, until its window exists a handler that records the calls.
using LogonHandler = std::function<bool(const LogonRequest&)>;

class IMainWindow {
public:
    virtual ~IMainWindow() = default;

    // The window itself (parent of the program's dialogs).
    virtual QMainWindow* mainWidget() = 0;

    // ---- connections and child windows
    virtual IConnectionWindow* CurrentForm() const = 0;
    virtual QList<IConnectionWindow*> ConnectionWindows() const = 0;
    // A connection window announces itself (adds its item, tells every child) and leaves.
    virtual void AddConnection(IConnectionWindow* conn) = 0;
    virtual void RemoveConnection(IConnectionWindow* conn) = 0;
    // Shows a child window in the MDI area (freed when it closes).
    virtual QMdiSubWindow* AddChildWindow(QWidget* w) = 0;
    virtual QList<QWidget*> MDIChildren() const = 0;
    // The last MDI child of the class (or a descendant) whose caption is exactly caption;
    // shown and brought forward when show is set; nullptr when none.
    virtual QWidget* FindWindow(const QMetaObject& cls, const QString& caption, bool show) const = 0;
    // Opens the "not available yet" window of a main-window command (or brings forward the open
    // one of a single window); nullptr when the command opens no window or needs a connection
    // and has none.
    virtual QWidget* OpenPendingWindow(const QString& action, IConnectionWindow* conn) = 0;

    // ---- status texts, menus, recent objects, work space
    virtual void SetDefMessage() = 0;
    virtual void SetLoopMessage(int nowCount, int maxCount) = 0;
    // Text of a status-bar panel (0 connection state, 1 spare, 2 messages).
    virtual void SetStatusText(int panel, const QString& text) = 0;
    virtual void MenuUpdate() = 0;
    virtual void cmbDBNameChange() = 0;
    // Rebuilds the Tools menu's user-command and report menus (and every connection window's copy).
    virtual void SetCommandList() = 0;
    virtual void SetReportList() = 0;
    // Recent objects of the current connection: records an opened object.
    virtual void RecentObjectCheck(int objectType, const QString& database, const QString& schema,
                                   const QString& objectName, const QString& parentObject) = 0;
    virtual void ShowWorkSpace(IConnectionWindow* eraseForm) = 0;
    // The state of an SQL editor changed (caret, selection, text, mode): the editor commands
    // take their enabled states again. Cheap; editors call it on every change.
    virtual void EditorStateChanged() = 0;

    // ---- log-on
    virtual const LogonHandler& logonHandler() const = 0;
    virtual void setLogonHandler(LogonHandler h) = 0;

    // ---- parts
    virtual QAction* action(const QString& name) const = 0;
    virtual QMenu* menu(const QString& name) const = 0;
    virtual QToolBar* toolBar(const QString& name) const = 0;
    virtual QComboBox* cmbDBName() const = 0;
    virtual QToolBar* tolTask() const = 0;
    virtual QActionGroup* taskGroup() const = 0;
    virtual QTreeWidget* lstWorkSpace() const = 0;
    virtual QMdiArea* mdiArea() const = 0;
    // The SQL editors' pop-up menu.
    virtual QMenu* popEditor() const = 0;
};

// Status panel 2's idle text over a list of objectCount entries, selectedCount of them selected.
QString DefMessageText(int objectCount, int selectedCount);

// The registered main window: nullptr before it exists and after it is gone.
IMainWindow* MainWindow();
// Its widget, or nullptr (a parent for dialogs that may open without a main window).
QWidget* MainWindowWidget();
// A main window kept past an event loop or in a handler: null once that window is gone.
class MainWindowRef {
public:
    explicit MainWindowRef(IMainWindow* w);
    IMainWindow* get() const;
    IMainWindow* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Its widget (nullptr once it is gone).
    QWidget* widget() const;

private:
    IMainWindow* m_main = nullptr;
    QPointer<QMainWindow> m_widget;
};

// The main window registers itself when it is built and unregisters when it goes (nullptr);
// only the window registered last is unregistered by its going.
void RegisterMainWindow(IMainWindow* w);
void UnregisterMainWindow(IMainWindow* w);

} // namespace qv
