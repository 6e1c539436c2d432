#pragma once
// TfrmSQLCatch: the SQL capture window ("SQLキャッチ"). It starts and stops a server-side trace of
// the statements a server runs (TTraceControl), reads the trace files of the trace folder written
// since a chosen time and lists one row per recorded event; a row's statement can be copied,
// shown with its estimated plan in a new SQL window or handed to the index adviser, and the
// list written to Excel or the clipboard. Statements and file rules: tools/trace/trace_text.*.
#include "admin/admin_tool_window.h"

#include <QDateTime>
#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QMenu;
class QTimeEdit;
class QToolBar;

namespace qv {

class TfrmObject;
class TqvListView;
class TTraceControl;
namespace db {
class Query;
}

class TfrmSQLCatch : public TAdminToolWindow {
    Q_OBJECT
public:
    // owner: the connection window. Raises EAbort when the window of that connection is open.
    explicit TfrmSQLCatch(TfrmObject* owner);

    QToolBar* tolCmd = nullptr;
    QToolBar* tolTrace = nullptr;
    QDateEdit* dtpFromDate = nullptr;
    QTimeEdit* dtpFromTime = nullptr;
    QCheckBox* chkExtractSQL = nullptr;
    TqvListView* lstTrace = nullptr;
    QMenu* popTrace = nullptr;
    QMenu* popOutput = nullptr;
    QMenu* mnuTool = nullptr;
    QAction *actStartTrace = nullptr, *actEndTrace = nullptr, *actRefresh = nullptr, *actSelectFolder = nullptr,
            *actOutput = nullptr, *actExcel = nullptr, *actCopy = nullptr, *actExit = nullptr, *actExplan = nullptr,
            *actSQLCopy = nullptr, *actIndexAdviser = nullptr;
    TTraceControl* trace = nullptr;
    db::Query* qryTrcDataSet = nullptr;

    QMenu* MergeMenu() const override { return mnuTool; }
    void Reload() override;
    void actStartTraceExecute();
    void frmdebu();
    void actExplanExecute();
    void actSQLCopyExecute();
    void actIndexAdviserExecute();
    void actExcelExecute();
    void actCopyExecute();
    void UpdateActions();

    // The threshold of the files to read: the date picker's date with the time picker's time.
    QDateTime Threshold() const;
    // The list as output rows: the headings and every cell (Excel), or the cells without
    // BinaryData and without headings (clipboard).
    QList<QStringList> ExcelRows() const;
    QList<QStringList> ClipboardRows() const;

protected:
    void FormClose() override;

private:
    QString SelectedText() const;
};

} // namespace qv
