#pragma once
// TfrmTable: the definition window of a table (object type 45). The definition page holds the
// column grid and the table comment; the source page the CREATE (or DROP) script; the storage
// page the storage frame; the system-versioning page its history table and period columns (from
// version 13). Below the column grid the tree of the table's constraints, indexes and triggers
// (table_window_tree.cpp) opens, deletes, creates, enables and disables them. An apply either
// alters the table in place or re-creates it with its
// rows kept in a backup table (see table_alter.h and table_recreate.h for the text).
#include "tables/data_object_window.h"
#include "tables/define_script.h"
#include "tables/table_model.h"
#include "tables/table_recreate.h"
#include "tables/table_tree_text.h"

#include <optional>

class QIODevice;
class QMenu;
class QTreeWidgetItem;
class QSplitter;
class QToolButton;
class QTreeWidget;

namespace qv {

class TfraStorage;
class TTemporalPage;
class TqvStringGrid;

class TfrmTable : public TfrmDataObject {
    Q_OBJECT
public:
    // Raises EAbort (no window) when the table's window is already open or the table cannot be read.
    TfrmTable(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
              TOpenMode mode, int defTopRecord = 0);

    // The class-level script routine (see define_script.h): ends with EAbort.
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream);

    // Definition page.
    QWidget* pnlFieldTop = nullptr;
    QToolBar* tooColSetting = nullptr;
    QAction* btnColInsert = nullptr;
    QAction* btnColDelete = nullptr;
    QAction* actColUp = nullptr;
    QAction* actColDown = nullptr;
    TqvStrEdit* txtComment = nullptr;
    TqvStringGrid* grdColumn = nullptr;
    QSplitter* spl1 = nullptr;
    QWidget* pnlConst = nullptr;
    QTreeWidget* lstConst = nullptr; // constraint, index and trigger tree
    QMenu* popConst = nullptr;
    QAction* mnuConstOpen = nullptr;
    QAction* mnuConstDelete = nullptr;
    QAction* mnuConstNew = nullptr;
    QAction* mnuConstEnable = nullptr;
    QAction* mnuConstDisable = nullptr;
    // Other pages (the data, privileges and dependency pages are TfrmDataObject's).
    QWidget* tabStorage = nullptr;
    TfraStorage* fraStorage = nullptr;
    QWidget* tabTemporal = nullptr;  // system-versioning settings (table_window_temporal.cpp)
    TTemporalPage* pnlTmp = nullptr;

    QStringList FPrimary;            // key columns as loaded (sp_pkeys)
    QStringList FDataType, FCollType;

    // The grid (and the comment, names and storage) as a table model.
    table::TableModel GridModel() const;
    // True when an apply drops and re-creates the table.
    bool IsRecreate() const;
    // The scripts of the current state.
    QStringList GetSourceCreate();
    QStringList GetSourceDrop() const;
    QStringList GetSourceAlter();
    // The backup table name of the last re-create ("" when none was made).
    QString LastBackupName() const { return m_backupName; }

    // Grid handlers.
    void btnColInsertClick();
    void btnColDeleteClick();
    void actColUpExecute();
    void actColDownExecute();
    void UpdateColumnActions();
    bool grdColumnSelectCell(int col, int row);
    void grdColumnGetPickListitems(int col, int row, QStringList& items);
    void grdColumnSelectListItems(int col, int row);
    void grdColumnSetEditText(int col, int row, const QString& value);
    void grdColumnEditButtonClick();

    // The constraint, index and trigger tree: rebuilt from the catalog at every load and after
    // each delete, enable and disable; its nodes as read (level 1, in tree order).
    void ShowConstTree();
    QList<table::TreeNode> ConstNodes() const;
    void popConstPopup();
    void mnuConstOpenClick();
    void mnuConstDeleteClick();
    void mnuConstNewClick();
    void mnuConstEnableClick();
    void mnuConstDisableClick();

    void Compile() override;
    void ChangedIsNew() override;
    // GUI\TABLE: the frame's size and ConstHeight, the height of the dependent-object panel.
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    report::DefinitionFacts ReportFacts(bool withCross) override;
    void ShowData(bool isDrop) override;
    QStringList GetDDL() override;
    QStringList ScriptText(bool isDrop) override;
    QString DropStatement() override;
    QList<QWidget*> ExistingOnlyPages() override;
    QWidget* PageForMode(TOpenMode mode) override;
    void PageShown() override;
    int NoChangeFlags() const override;
    // What the grid's change states (the columns it changed, the key, the comments), the rows
    // where they are not kept, and on the source page and the versioning page what their text
    // states about the table.
    QStringList RecreateLeaveOut() const override;
    // The identity's current value where the new table gets no rows back (ReseedExpected).
    QList<recreate::Expected> RecreateExpected() const override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class TfrmDataObject; // the report routines open the invisible window
    TfrmTable(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
              TOpenMode mode, int defTopRecord, bool scriptMode);
    void BuildPages();
    void DoTableCompile();
    QStringList StorageLeaveOut() const; // what a storage page change moves (RecreateLeaveOut)
    // The column that keeps the identity the table had, where the re-create's text (the grid's,
    // or the source page's script) gives the same column IDENTITY with the seed and increment read
    // before anything was sent: the reseed then puts it where it stood, and the check compares
    // it. "" where the text changes the identity, or the table has none.
    QString KeptIdentityColumn() const;
    // The re-create's reads before anything is sent: what depends on the table, the other
    // tables' keys on it, the identity's current value, the backup (backupName "" for none) and
    // the DROP.
    void ReadRecreateParts(table::RecreateParts& parts, const QString& backupName, bool clustered,
                           const QList<table::CatalogIndex>& keys);
    // The questions before a re-create: the source page's empty table, and rows that are lost.
    void AskBeforeRecreate(bool sourcePage, bool keepsRows, bool backupMade, bool clustered);
    // The re-create's run in one transaction; the backup table (backupName, "" for none) is
    // dropped after a clean run when dropBackup.
    void RunTableRecreate(const QStringList& lines, const QString& backupName, bool dropBackup);
    // Whether the re-create being run keeps the rows (the check compares their count then).
    bool m_recreateKeepsRows = true;
    // The identity as the re-create read it before anything was sent (IdentityCurrentQuery): its
    // current value ("" for none), seed, increment, and whether the table held rows.
    struct IdentityRead {
        QString current, seed, increment;
        bool holdsRows = true;
    };
    IdentityRead m_identity;
    // What the check reads of the members the grid's renames rewrote (RenamedMemberExpected).
    QList<recreate::Expected> m_renamedExpected;
    // What the user answered はい to losing (AskBeforeRecreate): the check leaves it out.
    QStringList m_acceptedLosses;
    bool HasClusteredIndex();
    void AutoQuoteDefaults(bool exists);
    void AppendAzureBackupOfTable(QStringList& backup, const QString& backupName);
    void ShowTemporaryName(const QString& name);
    void CheckGrid();
    QString Database() const;
    QString Schema() const;
    QString TableName() const;
    int Version() const;
    bool Azure() const;
    QList<QVariantList> Rows(const QString& sql, const QStringList& params);
    // Statements of the table's constraints (CHECK, FOREIGN KEY, UNIQUE) as the server holds them.
    // copyName: the name of the copy the script makes; its UNIQUE constraints get its names.
    // keys: the indexes of the table's keys (KeyIndexes), whose options and storage they keep.
    // target: the table the lines are for as the script names it (empty: this one, "[s].[t]").
    // The columns `renames` names (GridRenames) are written under their new names; `expected`
    // (where given) gets what the check before COMMIT then reads of them
    // (table::RenamedMemberExpected).
    QStringList ServerConstraintLines(bool withChecksAndForeignKeys, const QList<table::CatalogIndex>& keys,
                                      const table::ColumnRenames& renames, const QString& copyName = {},
                                      const QString& target = {}, QList<recreate::Expected>* expected = nullptr);
    // The table's indexes as the catalog holds them, those of its keys among them (options, file
    // group, disabled state).
    QList<table::CatalogIndex> KeyIndexes();
    // The identity the grid gives its identity column ("IDENTITY(1000, 1)"); empty for none.
    QString GridIdentity() const;
    // The loaded key's index among `keys`, a heap's data compression, and, where the grid gives a
    // table without a key one, whether another index is clustered, into the model.
    void AddKeyStorage(table::TableModel& m, const QList<table::CatalogIndex>& keys);
    // Indexes, triggers and privileges of the table, read before it is dropped, the columns
    // `renames` names under their new names (what the check then reads of the indexes into
    // `expected`); a trigger that names a renamed column stops the apply before anything is sent.
    QStringList DependentLines(const table::ColumnRenames& renames, QList<recreate::Expected>* expected = nullptr);
    // The columns the grid renames: name as loaded → name now.
    table::ColumnRenames GridRenames() const;
    // The box after a failed re-create (its transaction already ended, `end.kept` when the table
    // is known to be intact): what holds, whether the work before it in an open transaction stays,
    // and where the rows are when that is not known.
    void ReportRecreateFailure(bool backup, const FailedApply& end);
    void FillGrid(const QList<QVariantList>& rows, qint64 seed, qint64 increment);
    void FormResize();
    void SetGridRowCount(int rows);
    void BuildConstTree();
    void SwitchConst(bool enable);
    // The node of a level-1 item (image 0 for a root or none).
    table::TreeNode NodeOf(const QTreeWidgetItem* item) const;
    // Script output (table_window_script.cpp): the rows as INSERT statements, to the stream or
    // to the data file the script options choose, and the scripts of the table's indexes.
    void WriteDataScript(QIODevice& stream);
    // System versioning (table_window_temporal.cpp): the load of the page, the checks before an
    // apply, the change statements of an existing table and the page's two buttons.
    void LoadTemporal();
    void CheckTemporalSettings();
    // A system-versioned table's history table cannot be dropped: its re-create stops here,
    // before anything is sent, with a box that says why.
    void RefuseHistoryTableRecreate();
    // The change statements of the versioning page; what they change of the table's catalog rows
    // is kept for the check before COMMIT (m_temporalLeaveOut).
    void GetTemporalScript(QStringList& lines);
    void btnTmpHistTblSelectClick();
    void btnTmpHistTblOpenClick();
    void WriteIndexScripts(QIODevice& stream);

    table::TableModel m_loaded;      // the table as last loaded
    QList<table::DefaultColumn> FDefaultColumns;
    table::ServerKey m_serverKey;
    QList<recreate::MovedIndex> m_movedIndexes; // the indexes as the re-create read them (StorageLeaveOut)
    // The loaded columns that something on the server depends on, read once per load when an
    // apply changes a loaded column's definition.
    mutable std::optional<QStringList> m_dependedColumns;
    QString m_tableId;
    int m_temporalType = 0; // as loaded: 2 system-versioned, 1 a history table, 0 neither
    // What the versioning page's statements change, left out of the check before COMMIT alone
    // (table::AppendTemporalScript).
    QStringList m_temporalLeaveOut;
    bool m_temporalApply = false; // the apply under way is the versioning page's (DoTableCompile)
    QString m_backupName;
    int m_defTopRecord = 0;
    int m_constHeight = -1;
    bool m_constHeightPending = true;
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of shell/window_list.cpp).
void RegisterTableWindow(DefinitionRegistry& registry);

} // namespace qv
