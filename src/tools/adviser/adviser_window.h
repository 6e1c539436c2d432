#pragma once
// TfrmIndexAdviser: the index adviser ("インデックスアドバイザ"). The user types or recalls one
// SELECT, UPDATE or DELETE statement; the analysis reads its estimated plan, lists the indexes
// of the tables it reads (used by the plan or not) and proposes non-unique indexes from the
// columns of its conditions. Existing indexes open and drop from the tree, proposals are
// created through the DDL preview and run windows, compared by plan cost or renamed. The
// window belongs to the main window and picks its connection in its own combo. Logic without
// the window: tools/adviser/adviser_text.*.
#include "admin/admin_tool_window.h"
#include "tools/adviser/adviser_text.h"

#include <functional>

class QAction;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class IMainWindow;
class TqvMemo;
namespace db {
class Query;
}

class TfrmIndexAdviser : public TAdminToolWindow {
    Q_OBJECT
public:
    explicit TfrmIndexAdviser(TfrmObject* owner);

    // Opens a new adviser on the connection with the statement in its editor and analyses it
    // at once (the SQL capture window hands its statements here), in `database` when the
    // connection has it (the database the statement ran in). nullptr without a connection.
    static TfrmIndexAdviser* Open(IMainWindow& main, IConnectionWindow* conn, const QString& sql,
                                  const QString& database = QString());
    // Puts a statement into the editor as typed text (the next analysis records it in the
    // SQL history).
    void SetStatement(const QString& sql);

    // The process-wide state of the last analysis.
    static QList<adviser::UsedIndex>& UsedIndexList();
    static QString& PlanCost();

    // Message boxes and the rename input (tests answer them here; unset: the program's own).
    static std::function<int(const QString& text, int flags)>& Message();
    static std::function<bool(const QString& caption, const QString& prompt, QString& value)>& Input();

    QToolBar* tolCmd = nullptr;
    QAction *actExec = nullptr, *actPrev = nullptr, *actNext = nullptr, *actLog = nullptr, *actExit = nullptr;
    QAction *actCreate = nullptr, *actTest = nullptr, *actNameChange = nullptr;
    QAction *mnuIndexOpen = nullptr, *mnuIndexDelete = nullptr;
    QComboBox* cmbDatabase = nullptr;
    QLineEdit* txtColCount = nullptr;
    TqvMemo* txtSQL = nullptr;
    QTreeWidget* lstIndex = nullptr;
    QTreeWidget* lstNewIndex = nullptr;
    QPushButton* btnCreate = nullptr;
    QPushButton* btnTest = nullptr;
    QSplitter* splMain = nullptr;
    db::Query* qrySQL = nullptr;
    int FLog = -1;

    void actExecExecute();
    bool ExecutePlan();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    void mnuIndexOpenClick();
    void mnuIndexDeleteClick();
    void actCreateExecute();
    void actTestExecute();
    void actNameChangeExecute();
    // The enabled states of the commands from the focus and the selected nodes.
    void UpdateActions();

    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    void ConnectionChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The editor's completion request: the list of the names at the caret in the chosen
    // database.
    void CodeAssistRequested(int x, int y);
    db::Query* qryCodeAssist = nullptr;
    int Box(const QString& text, int flags);
    QString ChosenDatabase() const;
    QString GetDefaultSchema(const QString& database);
    adviser::Catalog MakeCatalog();
    QList<QStringList> Rows(const QString& database, const QString& sql, const QStringList& params);
    void ShowTrees(const adviser::AnalysisResult& result);
    void LoadHistoryEntry(int index, bool favorite);
    // The selected level-1 node of a tree, or nullptr (the "no index" node counts as none).
    QTreeWidgetItem* SelectedIndex(QTreeWidget* tree) const;
    bool ProposalActionsAllowed() const;
    adviser::AnalysisResult m_result;
};

struct ToolWindowRegistry;
// Registers the window: its factory, its command and its help topic (one line of its folder's list of windows).
void RegisterIndexAdviserWindow(ToolWindowRegistry& registry);

} // namespace qv
