#pragma once
// TfrmDbList: the database list ("データベース情報") of the connection chosen in its combo: every
// database with owner, creation time, state, user count and collation; new, open, script, drop,
// detach, online, offline, shrink, backup and (on Azure) copy. Statements and texts come from
// admin/backup/dblist_text.*.
#include "admin/admin_list_window.h"
#include "admin/admin_tool_window.h"
#include "services/message_box.h"

#include <functional>

class QTreeWidgetItem;

namespace qv {

class TqvListView;

class TfrmDbList : public TAdminListWindow {
    Q_OBJECT
public:
    // owner: the connection window of the command. Raises EAbort (no window) when the list of
    // that connection is open already (it comes forward).
    explicit TfrmDbList(TfrmObject* owner);

    // Boxes and dialogs (tests answer them here; unset: the program's own).
    struct Ui {
        std::function<int(const QString& text, int flags, const CheckList& checks)> confirm;
        std::function<int(const QString& text, int flags)> message;
        // The script output options: false for Cancel; path: the folder or, with OneScript, the file.
        std::function<bool(TfrmObject* conn, QString& path)> scriptOptions;
        std::function<bool(QString& source, QString& destination)> copyDatabases;
    };
    static Ui& ui();

    TqvListView* lstDataBase = nullptr;
    QMenu* mnuTool = nullptr;
    QAction *actCopy = nullptr, *actOnline = nullptr, *actOffline = nullptr, *actBackup = nullptr;
    QAction *actDetach = nullptr, *actShrink = nullptr;

    void Reload() override;
    QMenu* MergeMenu() const override { return mnuTool; }
    void UpdateActions() override;

    void actNewExecute();
    void actOpenExecute();
    void actCopyExecute();
    void actScriptExecute();
    void actDeleteExecute();
    void actOnlineExecute();
    void actOfflineExecute();
    void actBackupExecute();
    void actDetachExecute();
    void actShrinkExecute();

protected:
    void ConnectionChanged() override { Reload(); }

private:
    QList<QTreeWidgetItem*> SelectedItems() const;
    // Walks the selected rows from the first: progress, Esc, each handled row deselected; a row
    // whose step answers false stays selected and ends the walk.
    void RowLoop(const std::function<bool(QTreeWidgetItem*)>& each);
    QString FreeSpace(const QString& database);
};

struct ToolWindowRegistry;
// Registers the window: its factory, its command and its help topic (one line of its folder's list of windows).
void RegisterDbListWindow(ToolWindowRegistry& registry);

} // namespace qv
