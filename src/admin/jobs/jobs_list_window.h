#pragma once
// TfrmJobList: the SQL Server Agent jobs and shared schedules ("ジョブ情報") of the connection
// chosen in its combo, on two pages; new, open, script, delete, enable, disable, run and the
// history. SQL Server connections only. Statements: jobs_list_text.h.
#include "connection/list_window_actions.h"
#include "admin/admin_list_window.h"
#include "admin/admin_tool_window.h"
#include "services/message_box.h"

#include <functional>

class QTabWidget;
class QTreeWidgetItem;

namespace qv {

class TqvListView;

class TfrmJobList : public TAdminListWindow {
    Q_OBJECT
public:
    // owner: the connection window of the command. Raises EAbort (no window) when the list of
    // that connection is open already (it comes forward).
    explicit TfrmJobList(TfrmObject* owner);

    // Boxes and dialogs (tests answer them here; unset: the program's own).
    using Ui = ListWindowUi;
    static Ui& ui();

    QTabWidget* pagJobList = nullptr;
    QWidget* tabJob = nullptr;
    QWidget* tabSchedule = nullptr;
    TqvListView* lstJob = nullptr;
    TqvListView* lstSchedule = nullptr;
    QMenu* popObject = nullptr;
    QAction *actEnabled = nullptr, *actDisabled = nullptr, *actRun = nullptr, *actShowHist = nullptr;

    void Reload() override;
    void UpdateActions() override;

    void mnuNewClick();
    void mnuOpenClick();
    void mnuSaveClick();
    void mnuDelClick();
    void mnuUnBrokenClick() { SetEnabled(true); }
    void mnuBrokenClick() { SetEnabled(false); }
    void mnuRunClick();
    void actShowHistExecute();

    // The roles of the hidden item values: the job id of a job (and of a schedule's job below
    // version 9).
    static constexpr int JobIdRole = Qt::UserRole + 1;

protected:
    void ConnectionChanged() override { Reload(); }

private:
    bool OnSchedulePage() const;
    TqvListView* ActiveList() const;
    static QList<QTreeWidgetItem*> Selected(TqvListView* list);
    int Version() const;
    void SetEnabled(bool enable);
    // Walks the selected items of list from the first: progress, Esc; each handled item is
    // deselected. each answers false to end the walk.
    void Walk(TqvListView* list, bool scroll, const std::function<bool(QTreeWidgetItem*)>& each);
    QString StatementFor(QTreeWidgetItem* item, bool enable) const;
};

struct ToolWindowRegistry;
// Registers the window: its factory, its command and its help topic (one line of its folder's list of windows).
void RegisterJobListWindow(ToolWindowRegistry& registry);

} // namespace qv
