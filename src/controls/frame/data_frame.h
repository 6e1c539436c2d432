#pragma once
// TfraData: the frame that shows one result set. It holds one query and two interchangeable
// data grids over it (grdData1 one record per row, grdData2 one record per column; one is
// visible at a time), and a vertical tool bar that switches the grid, turns editing on and off,
// inserts, deletes and moves between records and starts the exports.
//
// The frame sorts by a clicked title (ORDER BY appended to the statement), keeps column widths
// of table and view results in the work folder, keeps the connection's transaction in step
// with the AutoTran option, edits long texts in the string editor and date-times in a calendar,
// and answers the column menu's aggregates with one query each.
#include "controls/frame/data_frame_logic.h"

#include <QDateTimeEdit>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace qv {

namespace db {
class Connection;
class DataSource;
class Field;
class Query;
} // namespace db

namespace exporting {
class Exporter;
} // namespace exporting

class TqvDataGrid;
class TqvDBGridV;
class TqvDBGridH;
class TGridItem;
class TColumn;
class TRow;

// What kind of window a frame sits on; the frame asks its owner nothing else.
enum class FrameOwnerKind { Other, TableWindow, ViewWindow, SQLWindow, DataGenerator };

class TfraData;

class TfraDataOwner {
public:
    virtual ~TfraDataOwner() = default;
    virtual FrameOwnerKind FrameOwnerType() const = 0;
    // The column comments of the result's fields by field name (the table and view windows'
    // column grids); used for comment headings of the exports.
    virtual QHash<QString, QString> FrameColumnComments() const { return {}; }
    // Reads the result again before an export. By default, which every owner keeps, the frame
    // runs its own statement again (TfraData::ReadAgain): on the SQL window that is the page's
    // batch alone, never the window's whole text, whose other batches would run again and
    // whose run replaces the pages, the one being exported among them.
    virtual void FrameReload(TfraData& frame);
    // The table an INSERT script names on the test-data generator ("schema.name").
    virtual QString FrameInsertTable() const { return {}; }
    // The control that takes the focus while an INSERT script is written (the test-data
    // generator's database box); by default the main window's top tool bar.
    virtual QWidget* FrameInsertFocus() const { return nullptr; }
};

class TfraData : public QWidget {
    Q_OBJECT
public:
    explicit TfraData(TfraDataOwner* owner, QWidget* parent = nullptr);
    ~TfraData() override;

    TfraDataOwner* Owner() const { return m_owner; }
    FrameOwnerKind OwnerKind() const { return m_owner ? m_owner->FrameOwnerType() : FrameOwnerKind::Other; }

    // ---- properties ----
    QString SQL() const { return m_sql; }
    void SetSQL(const QString& sql);          // clears the sort
    // The SQL window gives each page the text its result came from, before the result opens:
    // SetSQL and the edit state of the edit button. A page that sortsByStatement re-runs its
    // statement with ORDER BY on a title click; any other page (a call, a batch of several
    // statements) sorts its records in memory. A SELECT from one table is written back to that
    // table by its key when the result holds every key column; others stay read-only.
    void SetRunSQL(const QString& sql, bool sortsByStatement);
    // The table window's data page gives its table ("schema.name", quoted or not; empty: none):
    // edited records are written back to it by its key, and a result without the key (or a
    // table without one) stays read-only, said so when editing is turned on.
    void SetUpdateTable(const QString& table);
    // With editing turned on and an open result that cannot be written (no key): editing goes
    // off (the pencil and the cell editor) and the user is told why. Whether it was refused.
    bool RefuseUnwritableEditing();
    bool SortsByStatement() const { return !m_sortInMemory; }
    QString FromSQL() const { return m_fromSql; }
    void SetFromSQL(const QString& s) { m_fromSql = s; }
    // The frame's name of what it shows: "schema.name" on a table or view window, a word of its
    // own elsewhere ("SQL", "DATAGEN"). It names the export and column-width files only; it is
    // never read as a table's name.
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString& s)
    {
        m_tableName = s;
        m_tableSchema.clear();
        m_tableObject.clear();
    }
    // The table or view a table or view window's page shows, its schema and name as the catalog
    // gives them, kept apart (a name may hold a dot or begin with a blank): the INSERT export
    // names it by them. TableName becomes schema + "." + name.
    void SetTable(const QString& schema, const QString& name)
    {
        m_tableName = schema + u'.' + name;
        m_tableSchema = schema;
        m_tableObject = name;
    }
    QString TableSchema() const { return m_tableSchema; }
    QString TableObject() const { return m_tableObject; }
    QString DBName() const { return m_dbName; }
    void SetDBName(const QString& s) { m_dbName = s; }
    QStringList Primary() const { return m_primary; }
    void SetPrimary(const QStringList& names); // kept only on a table window
    bool GridType() const { return m_gridType; }
    void SetGridType(bool v) { m_gridType = v; }
    QString Sort() const { return m_sort; }
    bool Desc() const { return m_desc; }
    // The column-width file of this frame.
    QString ColumnWidthFileName() const;

    // ---- owner calls ----
    void SetConnection(db::Connection* c);
    void Prepare();
    void Open();
    // Reads the shown result again from the server: its statement runs again with its bind
    // values and sort, and the page shows the same result of its batch (db::Query::Requery).
    // A closed result opens. The query is closed afterwards when the batch no longer gives it.
    void ReadAgain();
    void qryDataBeforeClose();                 // the column-width writer
    void qryDataAfterOpenClose();              // buttons, transaction, widths, edit buttons

    // ---- user actions ----
    void TitleClick(int index);               // sort by select-list position index + 1
    void btnGridTypeClick();
    void btnUpdateClick();
    void btnInsClick();
    void btnDelClick();
    void btnFirstClick();
    void btnPrevClick();
    void btnNextClick();
    void btnLastClick();
    void NullKey();                            // Ctrl+0 on a grid
    void CellEditor();                         // ellipsis button or double click
    void DoubleClick();
    void dtpInputDateChange();
    void dtpInputDateCloseUp();
    void popColumnPopup();
    void mnuEditCopyClick();
    // The exports of the whole result (tool buttons and owner commands).
    void btnCSVClick();
    void btnExcelClick();
    void btnInsertClick();
    void btnCopyClick();
    void mnuSortClick();
    void Aggregate(AggregateKind kind);
    void TransactionRule();

    // The menu a grid offers at a client point (nullptr: none).
    QMenu* PopupMenuAt(bool recordPerRow, const QPoint& pos) const;

    // ---- parts ----
    db::Query* qryData = nullptr;
    db::Query* qryTemp = nullptr;
    db::DataSource* dsrTableData = nullptr;
    TqvDBGridV* grdData1 = nullptr;
    TqvDBGridH* grdData2 = nullptr;
    QScrollArea* scrButton = nullptr;
    QToolBar* tolLeft = nullptr;
    QDateTimeEdit* dtpInputDate = nullptr;
    QToolButton *btnUpdate = nullptr, *btnGridType = nullptr, *btnExcel = nullptr, *btnInsert = nullptr,
                *btnCopy = nullptr, *btnCSV = nullptr, *btnIns = nullptr, *btnDel = nullptr, *btnFirst = nullptr,
                *btnPrev = nullptr, *btnNext = nullptr, *btnLast = nullptr;
    QAction *btnS1 = nullptr, *btnS2 = nullptr;
    QMenu* popRecord = nullptr;
    QAction *mnuIns = nullptr, *mnuCopy = nullptr, *mnuPaste = nullptr, *mnuDel = nullptr;
    QMenu* popColumn = nullptr;
    QAction *mnuEditCopy = nullptr, *mnuSort = nullptr;
    QMenu* mnugroup = nullptr;
    QAction *mnuCount = nullptr, *mnuSum = nullptr, *mnuAverage = nullptr, *mnuMax = nullptr, *mnuMin = nullptr;
    int SelectedIndex = 0; // the column (row) the column menu was opened on

    // Shows or hides a tool button (the test-data generator hides several; hiding btnUpdate
    // removes the pop-up menus).
    void SetButtonVisible(QToolButton* button, bool visible);
    bool ButtonVisible(QToolButton* button) const;

    // The visible grid.
    TqvDataGrid* VisibleGrid() const;

    // Message boxes and the delete confirmation; tests replace them.
    enum class MessageKind { Warning, Information, Error };
    static std::function<void(const QString&, MessageKind)>& MessageHook();
    static std::function<bool(const QString&)>& ConfirmHook();
    // The table-name question of the INSERT export (false: cancelled).
    static std::function<bool(QString&)>& TableNameHook();
    // The copy question with its two check boxes (returns IDYES …).
    static std::function<int(const QString&, bool& heading, bool& comma)>& CopyQuestionHook();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs one export of the whole result (the steps of controls/export/exporter.h).
    void RunExport(exporting::Exporter& exporter);
    bool ReadForExport(bool refresh);
    void createTools();
    // The export buttons of the tool bar, each running its exporter (data_frame_export.cpp).
    using AddToolButton = std::function<void(QToolButton*& button, const char* name, const QString& hint,
                                             const char* icon, const QString& letter)>;
    void createExportTools(const AddToolButton& add);
    void createMenus();
    void setEditOptions(bool editable);
    void applyColumnWidths();
    void setEditButtonStyles();
    void clearMultiSelection();
    void paintCell(TqvDataGrid* grid, QPainter& p, const QRect& rect, int dataIndex, TGridItem* item, unsigned state);
    void showMessage(const QString& text, MessageKind kind);
    int DataColWidthLimit() const;

    TfraDataOwner* m_owner;
    QString m_sql, m_fromSql, m_tableName, m_tableSchema, m_tableObject, m_dbName, m_sort;
    bool m_desc = false;
    bool m_gridType = false;
    bool m_titleClicked = false;
    bool m_sortInMemory = false;
    QStringList m_primary;
    db::Field* m_calendarField = nullptr;
    QHash<QToolButton*, QAction*> m_buttonActions;
};

} // namespace qv
