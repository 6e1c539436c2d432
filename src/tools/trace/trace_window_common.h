#pragma once
// What the SQL capture and table-access matrix windows do alike: their base window
// (TTraceListWindow: the trace, the common actions and menus, the threshold pickers, the
// statement list's commands and outputs) and the helpers it is built from: the tool-bar actions,
// the trace start/stop for a connection, the folder button, the statement list's setup and
// commands (plan in a new SQL window, statement copy) and the list's output rows.
#include "admin/admin_tool_window.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QMenu;
class QTimeEdit;
class QToolBar;
class QVBoxLayout;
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

class TTraceListWindow : public TAdminToolWindow {
    Q_OBJECT
public:
    QToolBar* tolCmd = nullptr;
    QDateEdit* dtpFromDate = nullptr;
    QTimeEdit* dtpFromTime = nullptr;
    QMenu* popTrace = nullptr;
    QMenu* popOutput = nullptr;
    QMenu* mnuTool = nullptr;
    QAction *actStartTrace = nullptr, *actEndTrace = nullptr, *actRefresh = nullptr, *actSelectFolder = nullptr,
            *actOutput = nullptr, *actExcel = nullptr, *actCopy = nullptr, *actExit = nullptr, *actExplan = nullptr,
            *actSQLCopy = nullptr;
    TTraceControl* trace = nullptr;

    QMenu* MergeMenu() const override { return mnuTool; }
    void actExplanExecute();
    void actSQLCopyExecute();
    void actExcelExecute();
    void actCopyExecute();
    void UpdateActions();

    // The threshold of the files to read: the date picker's date with the time picker's time.
    QDateTime Threshold() const;
    // The list as output rows: the headings and every cell (Excel), or the cells without the
    // headings (clipboard).
    QList<QStringList> ExcelRows() const;
    virtual QList<QStringList> ClipboardRows() const;

protected:
    // The hints ("tool tip|status tip", empty: none) of the actions that differ per window.
    struct Hints {
        QString refresh{}, output{}, excel{}, copy{}, exit{}, explan{};
    };
    // Creates the trace (started with a question when askOnStart), the actions and the menus:
    // popOutput with the outputs, popTrace with plan and copy, mnuTool "<title>(&O)" with start
    // and stop, show and folder choice (the window adds its last group). excelName: the name of
    // the Excel output.
    TTraceListWindow(TfrmObject* owner, const Kind& kind, bool askOnStart, const Hints& hints, const QString& excelName);

    // The statement list: plan and copy take its sqlColumn, its selection updates the actions.
    void SetStatementList(TqvListView* list, int sqlColumn);
    // The row under the tool bar: "対象トレースファイル更新日時", the pickers (today, 0:00), the
    // note and the option.
    QWidget* MakeThresholdRow(const QString& note, QCheckBox* option);
    // The layout: the command bar, the connection and `extra` (none: space) in the top row, the
    // threshold row under it; the body goes below.
    QVBoxLayout* MakeTraceLayout(QWidget* extra, QWidget* thresholdRow);

private:
    TqvListView* m_list = nullptr;
    int m_sqlColumn = 0;
    QString m_excelName;
};

} // namespace qv
