#pragma once
// TfrmLoader ("BCP"): the front end of the SQL Server bulk copy program. Page "DB→ファイル"
// writes format and native data files of the chosen tables and views into a folder, page
// "ファイル→DB" loads one data file into a table, page "結果ログ" shows the program's output.
// The command lines, the parameter file and the object-list statements are in bcp_text.h; the
// program is started through an argument list, never a shell.
#include "admin/admin_tool_window.h"
#include "services/process_runner.h"
#include "tools/bcp/bcp_text.h"

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace qv {

class TfrmObject;
class TqvMemo;
class TqvNumEdit;
class TqvStrEdit;

class TfrmLoader : public TAdminToolWindow {
    Q_OBJECT
public:
    // owner: the connection window; items: objects to preselect ("database.schema.name", each
    // part bracketed where it needs it, as bcp::ObjectArgument writes it and the lists show it), one
    // a line. Raises EAbort (no window) when the window of that connection is already open.
    TfrmLoader(TfrmObject* owner, const QString& items);

    // How the bulk copy program is started (tests replace it; unset: the program runs as a child
    // whose output reaches the log page while the window keeps painting). foreground returns
    // the program's exit code, NotStarted when it could not start, Crashed when it crashed.
    static constexpr int NotStarted = -1;
    static constexpr int Crashed = -2;
    struct Runner {
        std::function<int(const QString& program, const QStringList& args, const ProcessOutputSink& sink)> foreground;
        std::function<bool(const QString& program, const QStringList& args)> background;
    };
    static Runner& runner();
    // Message boxes (tests answer them here; unset: the program's own).
    static std::function<int(const QString& text, int flags)>& Message();

    // The bulk copy program on this machine: the "bcp" found on PATH or in the usual folders of
    // the SQL Server command-line tools; empty when none.
    static QString LocateTool();

    QToolBar* tolCmd = nullptr;
    QAction* actExec = nullptr;
    QAction* actExit = nullptr;
    QTabWidget* pagLoader = nullptr;
    QWidget* tabUnload = nullptr;
    QWidget* TabLoad = nullptr;
    QWidget* tabLog = nullptr;
    TqvStrEdit* txtSaveDir = nullptr;
    QToolButton* btnExpFile = nullptr;
    QCheckBox* chkCtlFile = nullptr;
    QCheckBox* chkDataFile = nullptr;
    QListWidget* lstSelect = nullptr;
    QListWidget* lstAll = nullptr;
    QToolButton* btnInsAll = nullptr;
    QToolButton* btnIns = nullptr;
    QToolButton* btnDel = nullptr;
    QToolButton* btnDelAll = nullptr;
    TqvStrEdit* txtControlFile = nullptr;
    QToolButton* btnLoadFile = nullptr;
    TqvStrEdit* txtDataFile = nullptr;
    QToolButton* btnDataFile = nullptr;
    QComboBox* cmbObject = nullptr;
    TqvStrEdit* txtLogFile = nullptr;
    TqvStrEdit* txtBadFile = nullptr;
    TqvNumEdit* txtFirstRow = nullptr;
    TqvNumEdit* txtLastRow = nullptr;
    TqvNumEdit* txtRows = nullptr;
    TqvNumEdit* txtErrors = nullptr;
    TqvNumEdit* txtBindSize = nullptr;
    QCheckBox* chkQuoted = nullptr;
    QCheckBox* chkBackground = nullptr;
    QRadioButton* rdoCurrentUser = nullptr;
    QRadioButton* rdoSpecifyUser = nullptr;
    QCheckBox* chkSQLWindow = nullptr;
    TqvStrEdit* txtUserID = nullptr;
    TqvStrEdit* txtPass = nullptr;
    TqvStrEdit* txtLoader = nullptr;
    QToolButton* btnLoaderPgm = nullptr;
    TqvMemo* txtLog = nullptr;
    // Above the log: which line of the log file held bytes that do not decode (hidden when none).
    QLabel* lblLogNote = nullptr;

    // Object lists of the window's connection (also after a connection change).
    void LoadObjects();
    void btnExecClick();
    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();
    void txtControlFileExit();
    void txtDataFileExit();
    void chkSQLWindowClick();
    void rdoUserIDClick();
    void RunImport();
    void RunExport();
    QStringList LogLines() const;

protected:
    void ConnectionChanged() override;

private:
    // The parts of the window the constructor builds, in their order.
    void BuildUnloadPage();
    void BuildLoadPage();
    void BuildLogPage();
    void ShowLastEntries();
    void ConnectControls();
    bool eventFilter(QObject* o, QEvent* e) override;
    bcp::RunFields fields() const;
    bcp::Logon logon() const;
    void storeOptions(bool import);
    enum class LineOutcome { Done, Failed, NotStarted };
    // Runs one command line; Failed leaves the failure message in m_failure.
    LineOutcome runLine(const QStringList& args);
    QString m_failure;
    int runChild(const QString& program, const QStringList& args);
    // Before a run whose command line carries a password: the question whether to go on.
    bool passwordAgreed(const QList<bcp::Command>& commands);
    void FormCloseQuery(bool& canClose) override;
    bool m_running = false;
    QString m_startError; // the system's text of the last start that failed
    void pageChanged();
    void moveItems(QListWidget* from, QListWidget* to, bool all);
    void addLog(const QString& line);
    // The log file's text on the log page, with the note when bytes of it do not decode (they
    // show as U+FFFD). Read failures throw.
    void showLogFile(const QString& fileName);
    // An empty log page for a run's output.
    void clearLog();
};

struct ToolWindowRegistry;
// Registers the window: its factory, its command and its help topic (one line of its folder's list of windows).
void RegisterLoaderWindow(ToolWindowRegistry& registry);

} // namespace qv
