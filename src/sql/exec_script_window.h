#pragma once
// TfrmExecScript: picks script files in a folder view (or takes them dropped on the window),
// orders them in a run list and runs them on a connection's database, batch by batch, with a log.
#include "services/qvform.h"

#include <functional>

class QAction;
class QComboBox;
class QFileSystemModel;
class QListWidget;
class QSplitter;
class QToolBar;
class QTreeView;

namespace qv {

class DroppedDatabaseWatch;

class TObjectSession;
class TqvMemo;
namespace db {
class Query;
}

class TfrmExecScript : public TqvForm {
    Q_OBJECT
public:
    explicit TfrmExecScript(TObjectSession* owner, QWidget* parent = nullptr);
    ~TfrmExecScript() override;

    // Appends files (sorted) to the run list; each entry has a number of its own.
    void AddFiles(QStringList files);
    void actSelectExecute();
    void actUpExecute();
    void actDownExecute();
    void actDeleteExecute();
    // Runs the list after the question. With "正常終了したスクリプトをリストから削除する" ticked, the
    // entries the run ran to their end leave the list: one that failed, the one Esc stopped in
    // and those after it stay.
    void actExecExecute();
    // Shows a folder in the file view.
    void SetFolder(const QString& path);
    QStringList RunList() const;

    // The question before a run with its two check boxes; answers IDYES to run. Tests replace it.
    static std::function<int(QWidget*, const QString& text, bool* removeCompleted, bool* stopOnError)> AskHook;
    // Information and error boxes; tests replace it.
    static std::function<void(QWidget*, const QString& text, int icon)> MessageHook;
    // Opens a file with the desktop's program for it; tests replace it.
    static std::function<bool(const QString& file)> OpenFileHook;

    QToolBar* tolCmd = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr, *actSelect = nullptr, *actUp = nullptr, *actDown = nullptr,
            *actDelete = nullptr;
    QComboBox *cmbDBName = nullptr, *cmbDatabase = nullptr, *cmbFolder = nullptr;
    QFileSystemModel* fileModel = nullptr;
    QTreeView* lstFile = nullptr;
    QListWidget* lstScript = nullptr;
    // The log: the SQL editor, read-only and in plain colours.
    TqvMemo* txtLog = nullptr;
    QSplitter *splVert = nullptr, *splHorz = nullptr;

    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    // The set of open connections changed: the connection list follows the main window's; the
    // window closes when its own connection is gone.
    void DBChange() override;
    // The connection chosen in cmbDBName becomes the window's.
    void cmbDBNameSelect();

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void updateActions();
    void openSelected();
    void FillConnections();
    void FillDatabases();
    // A log line; file headers carry the header colour, error lines the error row mark. The log
    // takes the focus with the caret on its last line.
    void AddLogLine(const QString& line, int kind);

    TObjectSession* m_owner;
    db::Query* m_query;
    bool m_running = false; // in the window's own run
    DroppedDatabaseWatch* m_dropWatch = nullptr; // the database box after a drop
    quint64 m_lastEntry = 0; // the number of the run list's last new entry
};

} // namespace qv
