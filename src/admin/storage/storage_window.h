#pragma once
// TfrmStorage: the file groups and files window ("ファイルグループ情報") of one database: the file
// groups or the files with sizes in the chosen unit, limits, used and free space and a usage
// bar; new and open (file group and file definition window), script, delete, default file
// group, read-only, file online / offline and shrink. SQL Server connections only. Statements
// and cells come from admin/storage/storage_list_text.*.
#include "connection/list_window_actions.h"
#include "admin/admin_list_window.h"
#include "admin/storage/storage_list_text.h"
#include "services/message_box.h"

#include <functional>

class QTabWidget;
class QTreeWidgetItem;

namespace qv {

class TqvDropDownCombo;
class TqvListView;

// Settings under GUI\STORAGE: the window's Width and Height (shared with TfrmAttach) and, per
// column tag of the two pages, "TBSSize<tag>" / "TBSVisible<tag>" (file groups) and
// "FILESize<tag>" / "FILEVisible<tag>" (files). A row keeps every cell by tag (Cell), so the
// commands never depend on which columns are shown.
class TfrmStorage : public TAdminListWindow {
    Q_OBJECT
public:
    // owner: the connection window; database: the database to show (empty: the connection's).
    // Raises EAbort when the window of that connection is open (it comes forward).
    TfrmStorage(TfrmObject* owner, const QString& database);

    using Ui = ListWindowUi;
    static Ui& ui();

    TqvDropDownCombo* cmbDatabase = nullptr;
    TqvDropDownCombo* cmbSize = nullptr;
    QTabWidget* pagStorage = nullptr;
    QWidget *tabTBS = nullptr, *tabFile = nullptr;
    TqvListView* lstObject = nullptr;
    QMenu* mnuTool = nullptr;
    QAction *actDefault = nullptr, *actReadOnly = nullptr, *actOnline = nullptr, *actOffline = nullptr;
    QAction* actShrink = nullptr;

    bool FilePage() const;
    void Reload() override;
    QMenu* MergeMenu() const override { return mnuTool; }
    void UpdateActions() override;
    // The cell of a row by column tag (whether that column is shown or not).
    static QString Cell(const QTreeWidgetItem* item, int tag);

    void actNewExecute();
    void actOpenExecute();
    void actScriptExecute();
    void actDeleteExecute();
    void actDefaultExecute();
    void actReadOnlyExecute();
    void actOnlineExecute();
    void actOfflineExecute();
    void actShrinkExecute();

    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    void ConnectionChanged() override;

private:
    QString Database() const;
    QList<QTreeWidgetItem*> SelectedItems() const;
    void RowLoop(const std::function<bool(QTreeWidgetItem*)>& each);
    void PlaceList();
    void TakeWidths();
    QList<storagelist::ListColumn>& Columns(bool filePage) { return filePage ? FFILECol : FTBSCol; }

    QList<storagelist::ListColumn> FTBSCol = storagelist::GroupColumns();
    QList<storagelist::ListColumn> FFILECol = storagelist::FileColumns();
    QList<int> m_tags;     // the tag of each shown list column
    bool m_filePage = false; // the page the list was built for
    int m_rateColumn = -1;   // the list column drawn as the usage bar
};

struct ToolWindowRegistry;
// Registers the window: its factory, its command and its help topic (one line of its folder's list of windows).
void RegisterStorageWindow(ToolWindowRegistry& registry);

} // namespace qv
