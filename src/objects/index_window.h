#pragma once
// TfrmIndex: the definition window of a table index (object type 46). Key columns in order,
// included columns (version 9 on), unique, clustered, column store (version 11 on, not on
// Azure), fill factor, enabled state and the storage page; every apply of an existing index
// drops and re-creates it, followed by ALTER INDEX … DISABLE or REBUILD; the index of a PRIMARY
// KEY or UNIQUE constraint is dropped and added as that constraint, in the same one run. The
// statements come from objects/index_text.*.
#include "objects/index_text.h"
#include "objects/table_member_window.h"
#include "tables/define_script.h"

class QLabel;
class QLayout;
class QToolButton;

namespace qv {

class TqvListBox;

class TfrmIndex : public TfrmTableMember {
    Q_OBJECT
public:
    // tableName may be empty: the index is then found by name and schema and its table taken
    // from the catalog. Raises EAbort (no window) when the index's window is already open or
    // the index cannot be read.
    TfrmIndex(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
              TOpenMode mode, const QString& tableName);

    // The class-level script routine (see define_script.h): ends with EAbort.
    static void GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                          const QString& objectName, QIODevice& stream, const QString& tableName);
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
    {
        GetScript(owner, request.database, request.schema, request.name, stream, request.tableName);
    }

    TqvDropDownCombo* cmbTableOwner = nullptr;
    TqvDropDownCombo* cmbTableName = nullptr;
    QLabel* lblTableName = nullptr;
    TqvCheckBox* chkUnique = nullptr;
    TqvCheckBox* chkCluster = nullptr;
    TqvCheckBox* chkFillFactor = nullptr;
    TqvNumEdit* txtFillFactorPercent = nullptr;
    QLabel* lblPercent = nullptr;
    TqvCheckBox* chkPadIndex = nullptr;  // the fill factor for the intermediate pages too
    QLabel* lblFilter = nullptr;
    TqvStrEdit* txtFilter = nullptr;     // the condition of a filtered index (version 10 on)
    TqvCheckBox* chkEnable = nullptr;
    TqvCheckBox* chkAddColumn = nullptr;
    TqvCheckBox* chkColumnStore = nullptr;
    QWidget* pnlNormalBody = nullptr;
    QWidget* pnlGeneralAddColumn = nullptr;
    TqvListBox* lstIdxCol = nullptr;
    TqvListBox* lstAddColumn = nullptr;
    TqvListBox* lstTabCol = nullptr;
    QToolButton* btnIns = nullptr;
    QToolButton* btnDel = nullptr;
    QToolButton* btnIns2 = nullptr;
    QToolButton* btnDel2 = nullptr;

    QString TableName() const { return FTableName; }
    // Whether the definition needs a fresh CREATE (a change of fill factor, column store,
    // enabled state or included columns alone does not).
    bool IsCreate() const;
    QStringList GetSourceCreate() const override;
    QStringList GetSourceDrop() const override;

    // Column list actions (also double-click and Enter / Delete in the lists).
    void btnInsClick();
    void btnDelClick();
    void btnIns2Click();
    void btnDel2Click();
    void cmbTableNameExit();
    void cmbTableOwnerExit();

    void Compile() override;
    void ChangedIsNew() override;

protected:
    void ShowData(bool isDrop) override;
    void CheckDefinition() override;
    // DropAndCreateLines, then the extended properties the drop takes written back.
    QStringList GetDDL() override;
    // The drop of an existing index and its create, as the page or the source page states them.
    // The index of a key, or a unique index, that foreign keys reference: those keys are dropped
    // before the index and added back after it; a change they cannot follow (other key columns,
    // unique taken off, a filter) is refused before anything runs, with the keys named. rows gets
    // the rows of those foreign keys (constraint::ReferencingKeySql / ReferencingIndexKeySql).
    QStringList DropAndCreateLines(QList<QVariantList>& rows);
    // The table's disabled nonclustered indexes disabled again where the re-create drops or
    // creates a clustered index (which enables them), read before anything is sent.
    QStringList DisabledAgain(const index::IndexDef& def);
    // Saved as schema.table.name.sql.
    QString OutputFileName() const override;
    QString DropStatement() override;
    QWidget* PageForMode(TOpenMode mode) override;
    QString MemberTable() const override { return FTableName; }
    QStringList MemberNames() const override { return {ObjectName(), m_asRead.name}; }
    // The name the source page's CREATE INDEX or ADD CONSTRAINT gives the index when it is
    // another than the window's (a case-only change among them); "" on the define page, for a new
    // index, or where the text keeps the name.
    QString NameAfterApply() const override;
    // The index (and the key it enforces) renamed on the source page: compared under its name as
    // read.
    recreate::MemberRename RecreateMemberRename() const override;
    QStringList IndexStates() const override;

public:
    // What the user changed on the define page since the index was read.
    struct PageChanges {
        bool clustered = false; // clustered or column store
        bool unique = false;
        bool fillFactor = false;
        bool padIndex = false;
        bool filter = false;
        bool storage = false; // file group or partition scheme
        bool enabled = false;
    };
    // The columns of the index's row the define page's changes state (MemberRecreate::indexStates):
    // only those, so that what the page writes again as it read it stays compared.
    static QStringList PageStates(const PageChanges& changed);

private:
    TfrmIndex(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
              TOpenMode mode, const QString& tableName, bool scriptMode);
    void BuildPage();
    QWidget* BuildHeader();
    QLayout* BuildColumnLists();
    void WirePage();
    void ShowTabCol();
    void Changed();
    void ColumnStoreRule(std::initializer_list<TqvCheckBox*> others);
    void chkUniqueClick();
    void chkClusterClick();
    void chkFillFactorClick();
    void chkAddColumnClick();
    void chkColumnStoreClick();
    void FilterRule();
    void AddSelected(TqvListBox* target);
    void RemoveSelected(TqvListBox* list);
    bool StorageReady() const;
    index::IndexDef Def() const;
    index::TextContext Context() const;
    QString Database() const { return ObjectDatabase(); }

    QString FTableName;
    QString FlstIdxColSave;
    QSet<QString> m_descending;          // key columns read as descending
    QString m_boundOwner, m_boundTable;  // the names last used for the table's columns
    bool m_applying = false;
    // The loaded index enforces a PRIMARY KEY or UNIQUE constraint (its delete drops that).
    bool m_primaryKey = false, m_uniqueConstraint = false;
    // The loaded index is unique (foreign keys may reference it) and lives on this table.
    bool m_loadedUnique = false;
    QString m_loadedTable;
    // The index as the catalog holds it (its options beyond those shown, its kind).
    table::CatalogIndex m_asRead;
    bool m_readFound = false;
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of objects/object_windows.cpp).
void RegisterIndexWindow(DefinitionRegistry& registry);

} // namespace qv
