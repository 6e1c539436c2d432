#pragma once
// What the SQL capture and table-access matrix windows do alike: their tool-bar actions, the
// trace start/stop for a connection, the folder button, the statement list's setup and
// commands (plan in a new SQL window, statement copy) and the list's output rows.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace qv {

class TfrmObject;
class TqvListView;
class TTraceControl;

namespace trace {

// An action with the image of the main list, "tool tip|status tip" as hint (empty: none), whose
// slot reports its exceptions.
QAction* MakeAction(QWidget* owner, int image, const QString& caption, const QString& hint, std::function<void()> slot);

// Starts the trace on the connection (none: nothing); stops it, also without a connection.
void StartTrace(TTraceControl* trace, TfrmObject* conn, bool ask);
void StopTrace(TTraceControl* trace, TfrmObject* conn, bool silent = false);

// Adds the "選択(&D)" button that runs the folder choice to the tool bar.
void AddFolderButton(QToolBar* bar, QAction* selectFolder);
// The output button drops its menu at once; every button is at least 78 wide.
void FinishCommandBar(QToolBar* bar, QAction* output);

// One selectable row at a time, read only; the context menu is popList, a double click runs plan.
void SetUpStatementList(QWidget* window, TqvListView* list, QMenu* popList, QAction* plan);
// Plan and copy need a selected row, the outputs need rows.
void UpdateListActions(const TqvListView* list, QAction* plan, QAction* sqlCopy, const QList<QAction*>& outputs);

// The text of the selected row's column (none selected: empty).
QString SelectedText(const TqvListView* list, int column);
// Opens a new SQL window of the connection with the statement and shows its estimated plan.
void ShowPlan(TfrmObject* conn, const QString& sql);
// The plan of the selected row's statement (no row or no connection: nothing).
void ShowSelectedPlan(TfrmObject* conn, const TqvListView* list, int column);
// Puts the selected row's statement on the clipboard (none selected: nothing).
void CopySelected(const TqvListView* list, int column);

// The headings and every cell of the list.
QList<QStringList> ListRows(const TqvListView* list);

} // namespace trace
} // namespace qv
