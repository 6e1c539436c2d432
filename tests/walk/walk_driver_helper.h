#pragma once
// The walk itself, in the child process: it drives the running program (the main window
// logged on to the demo) through the program's own action lists — the main menu and tool bars,
// the tree popup of each node kind, the object list's popup with an object of each kind
// selected, every SalesDemo object opened by double click — and walks every window that opens:
// its pages, its tool-bar buttons and menu commands, then its close through its own 終了
// command or through its frame. The detectors are in walk_monitor_helper.h.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "walk_monitor_helper.h"

class QAction;
class QTreeWidget;
class QMenu;
class QWidget;
namespace qv {
class TfrmSQL;
}

namespace qvwalk {

struct WalkCounts {
    int windows = 0, commands = 0;
};

class Walker {
public:
    // closeByExit: windows close through their own 終了 command where they have one, else
    // through their frame.
    explicit Walker(bool closeByExit) : m_closeByExit(closeByExit) {}

    // The parts of the walk.
    void MainMenu();
    void TreeMenus();
    void ListMenus();
    void OpenObjects(const QStringList& kinds);
    // Opens an object of the walked database by a double click on its row of the object list
    // (type code and name), or a principal or schema by a double click on its row of the
    // security list's tab ("login", "user", "schema", "role"; the walked database chosen for
    // the per-database tabs). Returns the windows opened.
    QList<QPointer<QWidget>> OpenListed(int type, const QString& name);
    QList<QPointer<QWidget>> OpenFromSecurityList(const QString& tab, const QString& name);
    // The SQL window on the walked database, for each of its tables: the table's rows queried
    // (a grid shows them), the statement formatted with SQL整形 (the text changes; Ctrl+Z and
    // 元に戻す bring it back exactly), a double click on a varchar or nvarchar cell of the first
    // row (the string editor opens on the cell's text), the rows sorted by a click on the first
    // column's title (the grid then holds the same rows in that column's order) and the double
    // click again; where the result can be written, that cell edited and written (the UPDATE the
    // server received carries the typed text and a key that finds the row), a record inserted
    // and edited again (its UPDATE finds it by the key the server gave it, not by NULL); the
    // result exported to CSV and to xlsx through the export's own dialog (each file's rows are
    // the grid's). Last, the SQL builder shown on the last statement and a table added from its
    // chooser (the statement keeps its table and names the added one).
    void SqlWindow();
    // The data generator on dbo.Products, opened from its table window's 生成: 3 rows, started
    // with 実行 and its question answered as a user does; the run's commit is one of the step's
    // statements the step's checks see.
    void GeneratorRun();
    // The index list of the walked database (its INDEX node): the first index's context menu,
    // each command of its インデックスの断片化解消 entry, their questions answered as a user does.
    void IndexMaintenance();
    // The last step of each part: the main window's 終了 command.
    void Exit();

    // A step: one command of one window; returns the windows it opened (MDI children and
    // top-level windows, not modal dialogs: the answerer handles those).
    QList<QPointer<QWidget>> Step(const QString& window, const QString& command, const std::function<void()>& act);
    // A window opened by a step: checks, pages, commands (deep), and its close. A list window
    // with a script command (database list, job list, security list, storage) runs it, when
    // walked deep, on every row of its list, its options answered with a folder of the walk's
    // and OK: its closing box is on the allow-list and it leaves no empty script file.
    void WalkWindow(QWidget* w, bool deep);
    // The same for every window of a step, then the listing check against the state before it.
    void WalkOpened(const QList<QPointer<QWidget>>& opened, bool deep);

    // A window's name in the report: class and title.
    static QString NameOf(QWidget* w);
    // The enabled, visible commands of a menu (its submenus' commands too), after the menu
    // updated their states as it does when it opens.
    static QList<QAction*> Commands(QMenu* menu);
    // Opens a widget's context menu by a right-click event at pos (viewport coordinates) and
    // returns the menu that popped up (hidden again), or null.
    static QMenu* ContextMenu(QWidget* viewport, QPoint pos);

    // Every menu of the main menu bar opened by a click on its title and by its Alt key (to the
    // widget that has the focus in window: its editor, else its focus): both show the same items, enabled alike.
    void CheckMenusByKey(const QString& name, QWidget* window);

private:
    QWidget* ConnectionFrame() const;
    void ActivateConnection();
    void VisitPages(QWidget* w, const QString& name);
    void WalkCommands(QWidget* w, const QString& name);
    void Close(QWidget* w, const QString& name);
    void CellDoubleClick(const QPointer<qv::TfrmSQL>& sql, const QString& table, const QString& when);
    void Builder(const QPointer<qv::TfrmSQL>& sql, const QString& table, const QString& added);
    void ExportCsv(const QPointer<qv::TfrmSQL>& sql, const QString& table, bool excel);
    void CellEdits(const QPointer<qv::TfrmSQL>& sql, const QString& table);
    void ListScripts(QWidget* w, const QString& name);
    // スクリプト出力 of every row of `list`: each file written holds `eachHolds` (unless empty).
    void ListScripts(QWidget* w, const QString& name, QTreeWidget* list, QAction* script, const QString& eachHolds);

    bool m_closeByExit;
    QStringList m_deepDone; // window classes walked deep once in this part
    QStringList m_keyMenusDone; // window classes whose menus were opened by their Alt keys
    Listing m_lastBefore; // the task bar and ウィンドウ list before the last step
    int m_markers = 0; // the texts typed into cells, each unique
    bool m_sortedBeforeDoubleClick = false; // a result of the SQL window sorted by a title click, no cell double-clicked since
};

} // namespace qvwalk
