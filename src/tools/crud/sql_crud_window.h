#pragma once
// TfrmSQLCRUD: the table-access matrix window ("テーブルアクセス表"). For one database it
// records the statements that reach the server with a server-side trace (TTraceControl), takes
// the distinct successful statements of that database from the trace files, asks the server
// for each one's estimated plan and lists per target table which statements create, read,
// update or delete it. Classification and statements: tools/crud/crud_text.*.
#include "tools/trace/trace_window_common.h"

class QComboBox;
class QListWidget;

namespace qv {

namespace db {
class Query;
}

class TfrmSQLCRUD : public TTraceListWindow {
    Q_OBJECT
public:
    // owner: the connection window. Raises EAbort when the window of that connection is open.
    explicit TfrmSQLCRUD(TfrmObject* owner);

    QComboBox* cmbDBName = nullptr;
    QComboBox* cmbOwner = nullptr;
    QListWidget* lstTable = nullptr;
    QCheckBox* chkPerseSQL = nullptr;
    TqvListView* lstCRUD = nullptr;
    db::Query* qryGetTableName = nullptr;
    db::Query* qryPlan = nullptr;
    db::Query* qryTrcSQLGet = nullptr;

    void Reload() override;
    void cmbDBNameChange();
    void cmbDBNameDropDown();
    void cmbOwnerSelect();

private:
    void Collect(TfrmObject* conn);
};

struct ToolWindowRegistry;
// Registers the window: its factory, its command and its help topic (one line of its folder's list of windows).
void RegisterSqlCrudWindow(ToolWindowRegistry& registry);

} // namespace qv
