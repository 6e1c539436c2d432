#pragma once
// TfrmField: the tables-and-columns browser ("表・列"). A small stay-on-top window, at most one
// per connection window (created on first use, hidden when closed, destroyed with the
// connection window), that lists the tables, views and synonyms of one schema and the columns
// of the chosen ones, and copies names and SELECT, INSERT and UPDATE skeletons to the
// clipboard. Logic: tools/field/field_text.*.
#include <QMap>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace qv {

class TfrmObject;
namespace db {
class Query;
}

class TfrmField : public QWidget {
    Q_OBJECT
public:
    // Shows the connection's browser (made when it has none) on the database and schema with the
    // table as current item.
    static TfrmField* ShowWindow(TfrmObject* owner, const QString& database, const QString& table, const QString& schema);
    // The browser of a connection window, or nullptr.
    static TfrmField* FieldWindow(TfrmObject* owner);
    // The alias question (tests answer here; unset: an input box). False when cancelled.
    static std::function<bool(const QString& caption, const QString& prompt, QString& value)>& Input();
    ~TfrmField() override;

    QToolButton *btnCopy = nullptr, *btnExit = nullptr;
    QToolButton *btnTable = nullptr, *btnView = nullptr, *btnSynonym = nullptr;
    QComboBox *cmbDatabase = nullptr, *cmbOwner = nullptr;
    QLineEdit *txtFindTable = nullptr, *txtFindColumn = nullptr;
    QListWidget* lstTable = nullptr;
    QTreeWidget* lstColumn = nullptr;
    QSplitter* splField = nullptr;
    QMenu* popField = nullptr;
    QAction *mnuCopy = nullptr, *mnuCopySelect = nullptr, *mnuCopyInsert = nullptr, *mnuCopyUpdate = nullptr;

    void LoadObjects();
    void lstTableClick();
    void chkButtonClick(QToolButton* clicked);
    void mnuCopyClick();
    void mnuCopySelectClick();
    void mnuCopyInsertClick();
    void mnuCopyUpdateClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TfrmField(TfrmObject* owner);
    // The parts of the window the constructor builds, in their order: the copy commands and
    // their menu, the tool bar of the commands, the object-kind buttons (no synonyms before
    // version 9), the database and owner lists, the object and column lists with their filters.
    void BuildCommands();
    QToolBar* BuildCommandBar();
    QToolBar* BuildKindBar(int version);
    QWidget* BuildNamePanel(bool azure);
    void BuildLists();
    QList<QStringList> Rows(const QString& sql, const QStringList& params);
    void LoadSettings();
    void SaveSettings();
    // The aliases of the selected objects (asked when more than one); false when cancelled.
    bool AskAliases(QMap<QString, QString>& aliases, QStringList& order);
    // The aliases in object order and the selected columns' references with them; false when
    // cancelled.
    bool AskColumnRefs(QStringList& order, QStringList& refs);
    QStringList SelectedObjects() const;
    // The names of the selected columns (without their object's name).
    QStringList SelectedColumnNames() const;
    TfrmObject* FOwner;
    db::Query* qry = nullptr;
    QWidget* m_focus = nullptr; // the list the copy works on
};

} // namespace qv
