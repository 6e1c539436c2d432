#pragma once
// TSessionToolWindow: the base of the processes and locks windows. Both read the server's
// processes on a second session of their own (admin/session/session_second.h), filter them by
// the database chosen in a combo beside the connection combo ("(すべて)" first), and show the
// last statement of the selected process in a lower list.
#include "admin/admin_tool_window.h"
#include "admin/session/session_second.h"

#include <functional>

class QHBoxLayout;

namespace qv {

class TqvListView;
namespace db {
class Query;
}

class TSessionToolWindow : public TAdminToolWindow {
    Q_OBJECT
public:
    TSecondSession* second = nullptr;
    db::Query* qryGetspid = nullptr; // the second session's own process id
    db::Query* qryCursor = nullptr;  // the last statement of a process
    TqvListView* lstCursor = nullptr;

protected:
    // message: the window's message hook (unset: ShowMessageBox).
    TSessionToolWindow(TfrmObject* owner, const Kind& kind, const std::function<int(const QString&, int)>& message);

    // A box through the window's message hook.
    int Box(const QString& text, int flags) const;
    // A query on the second session.
    db::Query* NewSecondQuery(bool paramCreate);

    // Into row of panel: the connection panel (stretch 2), the label "データベース" and the
    // database combo named name (stretch 1), which the window's database filter reads.
    QComboBox* AddDatabaseCombo(QWidget* panel, QHBoxLayout* row, const QString& name);
    // The lower list "最後に実行したSQL" on parent; its context menu copies.
    TqvListView* MakeStatementList(QWidget* parent);
    // The window's layout: toolBar and panel in the top row, body below.
    void LayOut(QWidget* toolBar, QWidget* panel, QWidget* body);
    // The end of the constructor: the connections, then the window's database (empty: the
    // connection's own choice) and the first reading.
    void Start(const QString& database);
    // Whether the database combo filters (anything but "(すべて)").
    bool DatabaseFiltered() const;
    void FillDatabases(const QString& select);
    void ConnectionChanged() override;

    // Fills list through read with its painting held and its old rows gone; a failed read shows
    // the server's text (the list painted again first). EAbort passes.
    void FillList(TqvListView* list, const std::function<void()>& read);
    // The last statement of the process spid into lstCursor, read on the second session. A
    // failure leaves the list empty and is logged under what.
    void ShowLastStatement(const QString& spid, const char* what);

    bool m_building = true; // the constructor has not finished

private:
    const std::function<int(const QString&, int)>& m_message;
    QComboBox* m_database = nullptr;
};

} // namespace qv
