#pragma once
// TfrmSQLCRUD: the table-access matrix window ("テーブルアクセス表"). For one database it
// records the statements that reach the server with a server-side trace (TTraceControl), takes
// the distinct successful statements of that database from the trace files, asks the server
// for each one's estimated plan and lists per target table which statements create, read,
// update or delete it. Classification and statements: tools/crud/crud_text.*.
#include "admin/admin_tool_window.h"

#include <QDateTime>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QListWidget;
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

class TfrmSQLCRUD : public TAdminToolWindow {
    Q_OBJECT
public:
    // owner: the connection window. Raises EAbort when the window of that connection is open.
    explicit TfrmSQLCRUD(TfrmObject* owner);

    QToolBar* tolCmd = nullptr;
    QComboBox* cmbDBName = nullptr;
    QComboBox* cmbOwner = nullptr;
    QListWidget* lstTable = nullptr;
    QDateEdit* dtpFromDate = nullptr;
    QTimeEdit* dtpFromTime = nullptr;
    QCheckBox* chkPerseSQL = nullptr;
    TqvListView* lstCRUD = nullptr;
    QMenu* popTrace = nullptr;
    QMenu* popOutput = nullptr;
    QMenu* mnuTool = nullptr;
    QAction *actStartTrace = nullptr, *actEndTrace = nullptr, *actRefresh = nullptr, *actSelectFolder = nullptr,
            *actOutput = nullptr, *actExcel = nullptr, *actCopy = nullptr, *actExit = nullptr, *actExplan = nullptr,
            *actSQLCopy = nullptr;
    TTraceControl* trace = nullptr;
    db::Query* qryGetTableName = nullptr;
    db::Query* qryPlan = nullptr;
    db::Query* qryTrcSQLGet = nullptr;

    QMenu* MergeMenu() const override { return mnuTool; }
    void Reload() override;
    void cmbDBNameChange();
    void cmbDBNameDropDown();
    void cmbOwnerSelect();
    void actExplanExecute();
    void actSQLCopyExecute();
    void actExcelExecute();
    void actCopyExecute();
    void UpdateActions();

    QDateTime Threshold() const;
    QList<QStringList> ExcelRows() const;
    QList<QStringList> ClipboardRows() const;

private:
    void Collect(TfrmObject* conn);
};

} // namespace qv
