#pragma once
// TfrmConst: the definition window of a table constraint (object type 66): PRIMARY KEY,
// UNIQUE, FOREIGN KEY (referenced key, column pairs, delete action), CHECK and DEFAULT, the
// enabled state of foreign keys and check constraints and, for keys, the storage page. Every
// apply drops the constraint and adds it again with ALTER TABLE; the statements come from
// objects/constraint_text.*. No source page.
#include "objects/constraint_text.h"
#include "objects/table_member_window.h"
#include "services/qvstrings.h"
#include "tables/define_script.h"

#include <memory>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace qv {

class TfraMemo;
class TqvListBox;
class TqvStringGrid;
namespace db {
class Query;
}

class TfrmConst : public TfrmTableMember {
    Q_OBJECT
public:
    // tableName: the table of a new constraint. Raises EAbort (no window) when the
    // constraint's window is already open or the constraint cannot be read.
    TfrmConst(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
              const QString& tableName);
    ~TfrmConst() override;

    // The class-level script routine (see define_script.h): ends with EAbort.
    static void GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                          const QString& objectName, QIODevice& stream);
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
    {
        GetScript(owner, request.database, request.schema, request.name, stream);
    }
    // For the table window's script: appends the ADD script of the constraint (blank lines
    // removed) to lines, in the source mode of tableWindow; ends with EAbort (also when the
    // constraint does not exist, after the "not found" box in the window's own mode).
    static void GetStorageScript(TqvForm* tableWindow, const QString& database, const QString& schema,
                                 const QString& objectName, QStringList& lines);

    QWidget* pnlObj = nullptr;
    TqvDropDownCombo* cmbTableName = nullptr;
    TqvComboBox* cmbConstType = nullptr;
    TqvDropDownCombo* cmbDefDatabase = nullptr;
    TqvCheckBox* chkEnabled = nullptr;
    QStackedWidget* pagType = nullptr;
    QWidget* tabPrimary = nullptr;
    QWidget* tabUnique = nullptr;
    QWidget* tabForeign = nullptr;
    QWidget* tabCheck = nullptr;
    QWidget* tabDefault = nullptr;
    QWidget* pnlIndex = nullptr; // the column editor of PRIMARY KEY and UNIQUE
    TqvListBox* lstIdxCol = nullptr;
    TqvListBox* lstTabCol = nullptr;
    QToolButton* btnInsAll = nullptr;
    QToolButton* btnIns = nullptr;
    QToolButton* btnDel = nullptr;
    QToolButton* btnDelAll = nullptr;
    TqvDropDownCombo* cmbRefSchema = nullptr;
    TqvDropDownCombo* cmbRefTable = nullptr;
    TqvDropDownCombo* cmbRefIndex = nullptr;
    QGroupBox* rdoDeleteAction = nullptr;
    QButtonGroup* grpDeleteAction = nullptr;
    TqvStringGrid* grdForeign = nullptr;
    TfraMemo* fraMemoC = nullptr;
    TfraMemo* fraMemoD = nullptr;
    TqvDropDownCombo* cmbDefColumn = nullptr;

    constraint::Kind ConstKind() const;
    int DeleteActionIndex() const;
    void SetDeleteActionIndex(int index);
    QString CheckText() const;
    void SetCheckText(const QString& text);
    QString DefaultText() const;
    void SetDefaultText(const QString& text);

    QStringList GetSourceCreate() const override;
    QStringList GetSourceDrop() const override;

    // Handlers (also reached through the controls).
    void cmbConstTypeChange(bool read = true);
    void cmbRefSchemaExit();
    void cmbTableNameExit();
    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();

    void ChangedIsNew() override;

protected:
    // The DROP and ADD of an existing key; the foreign keys that reference a primary key or
    // unique constraint are dropped before it and added after it in the same run. A change of
    // the key's columns, which they cannot follow, is refused in a box naming them before
    // anything is sent.
    QStringList GetDDL() override;
    // The lines with the foreign keys on a key dropped before it and added after it; rows gets
    // the rows of the foreign keys read (constraint::ReferencingKeySql).
    QStringList WithReferencingKeys(const QStringList& lines, QList<QVariantList>& rows);
    void ShowData(bool isDrop) override;
    void CheckDefinition() override;
    QString DropStatement() override;
    QList<QWidget*> ExistingOnlyPages() override { return {}; }
    QString MemberTable() const override { return TypedName(cmbTableName->currentText()); }
    QStringList IndexStates() const override { return KeyIndexStates(); }
    std::optional<QStringList> ConstraintStates() const override { return PageConstraintStates(EnabledChanged()); }

public:
    // A key's clustering and index options are written back as read: of its index's row only
    // where it lies (MemberRecreate::indexStates).
    static QStringList KeyIndexStates() { return {QStringLiteral("filegroup"), QStringLiteral("status")}; }
    // Of the constraint's or foreign key's own row what the page states: a CHECK's or DEFAULT's
    // expression and column, a foreign key's referenced table and delete action, the enabled state
    // (and, where it changed, the trust that goes with it), and the name the re-create writes. Its
    // NOT FOR REPLICATION, update action and trust otherwise are written back as read and compared.
    static QStringList PageConstraintStates(bool enabledChanged);

private:
    TfrmConst(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
              const QString& tableName, bool scriptMode);
    void BuildPage();
    void BuildKeyPage();
    void BuildForeignPage();
    void BuildCheckAndDefaultPages();
    void WirePage();
    void WireDropDowns();
    void WireForeignGrid();
    void ShowTabCol();
    void ShowIdxCol();
    // The key columns of an index (IndexColumnSql) in `database`.
    QStringList IndexColumns(const QString& database, const QString& schema, const QString& table,
                             const QString& index);
    // The pairing grid: one row per pair (at least one row), column 0 the referenced column.
    void ShowPairs(const QList<QPair<QString, QString>>& pairs);
    void FillForeignGrid(const QString& database);
    void Changed();
    bool Azure() const;
    int Version() const;
    constraint::ConstraintDef Def() const;
    constraint::TextContext Context() const;
    QString Database() const { return ObjectDatabase(); }
    QString DefDatabase() const { return TypedName(cmbDefDatabase->currentText()); }

    bool m_loading = false;
    constraint::DeleteAction m_updateAction = constraint::NoAction; // the foreign key's update rule as read
    // A foreign key's or check constraint's untrusted state and NOT FOR REPLICATION as read.
    bool m_untrusted = false;
    bool m_notForReplication = false;
    bool m_enabled = true; // a foreign key's or check constraint's enabled state as read
    bool EnabledChanged() const;
    std::optional<bool> m_clustered; // a key's clustering as read (none for a new constraint)
    // A key's index options and disabled state as read (none for a new constraint).
    std::optional<table::IndexOptions> m_keyOptions;
    bool m_keyDisabled = false;
    QList<table::UncarriedSetting> m_keyLosses; // what a re-create of the key's index cannot set again
    QString m_tabColTable; // the table name last used for the table's columns
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of objects/object_windows.cpp).
void RegisterConstraintWindow(DefinitionRegistry& registry);

} // namespace qv
