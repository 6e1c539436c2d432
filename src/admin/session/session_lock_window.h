#pragma once
// TfrmLock: the locks window ("ロック情報"). For the connection chosen in its combo it lists the
// locks held or requested on the server (syslockinfo with sysprocesses), for one database or
// all, on a second session of its own opened for each reading, and shows the last statement of
// the process that holds the selected lock. Statements: admin/session/session_text.*.
#include "admin/session/session_tool_window.h"

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QComboBox;
class QDateEdit;
class QRadioButton;
class QTimeEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;

namespace qv {

class TfrmObject;
class TObjectSession;
class TqvListView;
namespace db {
class Query;
}

class TfrmLock : public TSessionToolWindow {
    Q_OBJECT
public:
    // owner: the calling connection window; database: a database node's name, or empty.
    // Raises EAbort (no window) when the window of that connection is already open.
    TfrmLock(TfrmObject* owner, const QString& database);

    // Message boxes (tests answer them here; unset: the program's own).
    static std::function<int(const QString& text, int flags)>& Message();

    QToolBar* tolCmd = nullptr;
    QComboBox* cmbDatabase = nullptr;
    QTabWidget* pagObject = nullptr;
    QWidget* tabLock = nullptr;
    QWidget* tabStats = nullptr;
    QCheckBox* chkShowSysObj = nullptr;
    QSplitter* splLock = nullptr;
    TqvListView* lstLock = nullptr;
    QMenu* mnuLock = nullptr;
    QAction* actExec = nullptr;
    QAction* actSelectFolder = nullptr;
    QAction* actReload = nullptr;
    QAction* actExit = nullptr;
    db::Query* qryLock = nullptr;

    // The statistics page: lock events of the trace files in the trace folder, summed per
    // object, and the single events and statements of a chosen object (admin/session/
    // session_lockstat_text.*). Both run on the connection's own session.
    QDateEdit* dtpFromDate = nullptr;
    QTimeEdit* dtpFromTime = nullptr;
    QRadioButton *rdoAll = nullptr, *rdoLock = nullptr, *rdoDeadLock = nullptr;
    TqvListView* lstLockStats = nullptr;
    TqvListView* lstLockDetail = nullptr;
    QMenu* popLockHistory = nullptr;
    QAction *actExcel = nullptr, *actCopy = nullptr, *mnuSQLCopy = nullptr;
    db::Query* qryLockStats = nullptr;
    db::Query* qryLockDetail = nullptr;
    void actExecExecute();
    void actSelectFolderExecute();
    void lstLockStatsSelectItem();
    void mnuSQLCopyClick();
    void actExcelExecute();
    void actCopyExecute();
    QList<QStringList> DetailRows(bool withHeadings) const;

    void Reload() override;
    QMenu* MergeMenu() const override { return mnuLock; }
    void lstLockSelectItem();
    void pagObjectChange();

protected:
    void FormCloseQuery(bool& canClose) override;

private:
    void BuildStatsPage();
    // The recent trace files of the trace folder as the server lists them; for the summary a
    // folder without any trace file is reported. False: nothing to read.
    bool ChooseStatFiles(TObjectSession* session, QStringList& files, bool summary);
};

struct ToolWindowRegistry;
// Registers the window: its factory, its command and its help topic (one line of its folder's list of windows).
void RegisterLockWindow(ToolWindowRegistry& registry);

} // namespace qv
