#pragma once
// TfrmSQLCatch: the SQL capture window ("SQLキャッチ"). It starts and stops a server-side trace of
// the statements a server runs (TTraceControl), reads the trace files of the trace folder written
// since a chosen time and lists one row per recorded event; a row's statement can be copied,
// shown with its estimated plan in a new SQL window or handed to the index adviser, and the
// list written to Excel or the clipboard. Statements and file rules: admin/session/trace_text.*.
#include "tools/trace/trace_window_common.h"

namespace qv {

namespace db {
class Query;
}

class TfrmSQLCatch : public TTraceListWindow {
    Q_OBJECT
public:
    // owner: the connection window. Raises EAbort when the window of that connection is open.
    explicit TfrmSQLCatch(TfrmObject* owner);

    QToolBar* tolTrace = nullptr;
    QCheckBox* chkExtractSQL = nullptr;
    TqvListView* lstTrace = nullptr;
    QAction* actIndexAdviser = nullptr;
    db::Query* qryTrcDataSet = nullptr;

    void Reload() override;
    void actIndexAdviserExecute();

    // The cells without BinaryData and without headings.
    QList<QStringList> ClipboardRows() const override;

protected:
    void FormClose() override;

private:
    QString SelectedText() const;
};

struct ToolWindowRegistry;
// Registers the window: its factory, its command and its help topic (one line of its folder's list of windows).
void RegisterSqlCatchWindow(ToolWindowRegistry& registry);

} // namespace qv
