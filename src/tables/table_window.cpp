#include "tables/table_window.h"

#include "services/application.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "services/wait_cursor.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/kept_grants.h"
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/source_history.h"
#include "controls/grid/string_grid.h"
#include "controls/string_editor.h"
#include "tables/storage_frame.h"
#include "tables/storage_text.h"
#include "platform/db/connection.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "tables/cross_ref_frame.h"
#include "tables/data_page.h"
#include "tables/definition_registry.h"
#include "tables/privileges_frame.h"
#include "tables/define_text.h"
#include "services/textfiles.h"
#include "tables/excel_report_window.h"
#include "tables/table_alter.h"
#include "tables/table_ddl.h"
#include "tables/table_grid.h"
#include "tables/table_queries.h"
#include "tables/table_recreate.h"
#include "tables/table_temporal_page.h"
#include "tables/table_temporal_text.h"

#include <QAction>
#include <QDialog>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

using namespace table;

namespace {

DefineKind TableKind()
{
    DefineKind k;
    k.windowClass = &TfrmTable::staticMetaObject;
    k.objType = ObjType::Table;
    k.word = QStringLiteral("TABLE");
    k.settingsKey = QStringLiteral("TABLE");
    k.menuTitle = QStringLiteral("TABLE(&O)");
    k.hasOutput = true;
    k.hasSchema = true;
    k.hasSource = true;
    return k;
}

int LoadedRow(const TqvStringGrid* g, int row) { return int(qintptr(g->Objects(colName, row))); }

} // namespace

TfrmTable::TfrmTable(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                     TOpenMode mode, int defTopRecord)
    : TfrmTable(owner, database, schema, objectName, mode, defTopRecord, false)
{
}

TfrmTable::TfrmTable(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                     TOpenMode mode, int defTopRecord, bool scriptMode)
    : TfrmDataObject(owner, TableKind(), DefineArgs{database, schema, objectName, mode}, scriptMode, report::rtTable),
      m_defTopRecord(defTopRecord)
{
    setObjectName(QStringLiteral("frmTable"));
    BuildPages();
    if (!scriptMode)
        fraDataPage->InitState(defTopRecord, database, schema, objectName);
    LoadWindowSettings(); // the frame read its own part before this window's controls existed
    Start();
    if (!scriptMode)
        SetReportList();
}

void TfrmTable::BuildPages()
{
    // Definition page: tool bar and comment above the column grid, the dependent-object tree below.
    auto* define = new QVBoxLayout(tabDefine);
    define->setContentsMargins(0, 0, 0, 0);
    define->setSpacing(2);
    pnlFieldTop = new QWidget(tabDefine);
    pnlFieldTop->setObjectName(QStringLiteral("pnlFieldTop"));
    auto* top = new QHBoxLayout(pnlFieldTop);
    top->setContentsMargins(2, 2, 4, 2);
    tooColSetting = new QToolBar(pnlFieldTop);
    tooColSetting->setObjectName(QStringLiteral("tooColSetting"));
    tooColSetting->setIconSize(QSize(20, 20));
    const auto add = [this](int image, const QString& hint, auto slot) {
        QAction* a = new QAction(imgMain(image), hint, this);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [this, slot] { Guard([this, slot] { (this->*slot)(); }); });
        tooColSetting->addAction(a);
        return a;
    };
    btnColInsert = add(39, QStringLiteral("列の追加"), &TfrmTable::btnColInsertClick);
    btnColDelete = add(41, QStringLiteral("列の削除"), &TfrmTable::btnColDeleteClick);
    actColUp = add(35, QStringLiteral("上へ移動"), &TfrmTable::actColUpExecute);
    actColDown = add(36, QStringLiteral("下へ移動"), &TfrmTable::actColDownExecute);
    top->addWidget(tooColSetting);
    auto* lblComment = new QLabel(QStringLiteral("コメント"), pnlFieldTop);
    txtComment = new TqvStrEdit(pnlFieldTop);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    lblComment->setBuddy(txtComment);
    top->addSpacing(8);
    top->addWidget(lblComment);
    top->addWidget(txtComment, 1);
    define->addWidget(pnlFieldTop);

    spl1 = new QSplitter(Qt::Vertical, tabDefine);
    spl1->setObjectName(QStringLiteral("spl1"));
    grdColumn = new TqvStringGrid(spl1);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    grdColumn->SetColCount(GridColCount);
    grdColumn->SetFixedCols(0);
    grdColumn->SetRowCount(2);
    grdColumn->SetFixedRows(1);
    const int rowHeight = qMax(18, fontMetrics().height() + 4);
    grdColumn->SetDefaultRowHeight(rowHeight);
    grdColumn->SetGridMode(TqvGridEditorMode::geAccess);
    const QStringList captions{QStringLiteral("主キー"), QStringLiteral("項目名"), QStringLiteral("型"),
                               QStringLiteral("長さ"), QStringLiteral("必須"), QStringLiteral("省略時値"),
                               QStringLiteral("照合順序"), QStringLiteral("動的データマスク"), QStringLiteral("コメント")};
    grdColumn->SetHeader(captions);
    const int widths[] = {48, 180, 100, 100, 60, 100, 147, 118, 64};
    for (int c = 0; c < GridColCount; ++c)
        grdColumn->SetColWidths(c, qMax(widths[c], fontMetrics().horizontalAdvance(captions.at(c)) + 12));
    grdColumn->SetEditStyles(colKey, TqvGridEditStyle::geCheckBox);
    grdColumn->SetEditStyles(colType, TqvGridEditStyle::gePickList);
    grdColumn->SetEditStyles(colNotNull, TqvGridEditStyle::geCheckBox);
    grdColumn->SetEditStyles(colCollation, TqvGridEditStyle::gePickList);
    grdColumn->SetEditStyles(colMask, TqvGridEditStyle::gePickList);
    grdColumn->SetEditStyles(colComment, TqvGridEditStyle::geEllipsis);
    grdColumn->OnSelectCell = [this](int c, int r) { return grdColumnSelectCell(c, r); };
    grdColumn->OnGetPickListitems = [this](int c, int r, QStringList& items) { grdColumnGetPickListitems(c, r, items); };
    grdColumn->OnSelectListItems = [this](TqvStringGrid*, int c, int r, int) { grdColumnSelectListItems(c, r); };
    grdColumn->OnSetEditText = [this](TqvStringGrid*, int c, int r, const QString& v) { grdColumnSetEditText(c, r, v); };
    grdColumn->OnEditButtonClick = [this] { grdColumnEditButtonClick(); };
    grdColumn->OnShowEditor = [](TqvStringGrid*, int, int, TqvInplaceEditor*) {}; // letter case kept as typed

    pnlConst = new QWidget(spl1);
    pnlConst->setObjectName(QStringLiteral("pnlConst"));
    auto* constLayout = new QVBoxLayout(pnlConst);
    constLayout->setContentsMargins(0, 0, 0, 0);
    lstConst = new QTreeWidget(pnlConst);
    lstConst->setObjectName(QStringLiteral("lstConst"));
    BuildConstTree();
    lstConst->setMinimumHeight(30); // the splitter may make the panel low
    pnlConst->setMinimumHeight(30);
    constLayout->addWidget(lstConst);
    spl1->addWidget(grdColumn);
    spl1->addWidget(pnlConst);
    spl1->setStretchFactor(0, 1);
    spl1->setStretchFactor(1, 0);
    connect(spl1, &QSplitter::splitterMoved, this, [this] { m_constHeight = pnlConst->height(); });
    define->addWidget(spl1, 1);

    AddDataPage(datapage::Window::Table, [this] {
        QList<datapage::Column> columns;
        for (int r = 1; r <= grdColumn->RowCount() - 2; ++r)
            columns << datapage::Column{grdColumn->Cells(colName, r), grdColumn->Cells(colType, r),
                                         grdColumn->Cells(colComment, r)};
        return columns;
    });

    tabStorage = new QWidget(pagObject);
    tabStorage->setObjectName(QStringLiteral("tabStorage"));
    auto* storage = new QVBoxLayout(tabStorage);
    fraStorage = new TfraStorage(this, tabStorage);
    fraStorage->setObjectName(QStringLiteral("fraStorage"));
    storage->addWidget(fraStorage);
    storage->addStretch();
    pagObject->addTab(tabStorage, QStringLiteral("領域情報"));

    AddGrantAndCrossPages();

    tabTemporal = new QWidget(pagObject);
    tabTemporal->setObjectName(QStringLiteral("tabTemporal"));
    auto* temporal = new QVBoxLayout(tabTemporal);
    temporal->setContentsMargins(0, 0, 0, 0);
    pnlTmp = new TTemporalPage(tabTemporal);
    pnlTmp->OnChange = [this] {
        SetModified(true);
        UpdateActions(); // 作成 applies the change
    };
    pnlTmp->PeriodCandidates = [this] { return PeriodColumnCandidates(GridModel().columns); };
    pnlTmp->OnSelectTable = [this] { Guard([this] { btnTmpHistTblSelectClick(); }); };
    pnlTmp->OnOpenTable = [this] { Guard([this] { btnTmpHistTblOpenClick(); }); };
    temporal->addWidget(pnlTmp);
    ScrollWhenLow(tabTemporal); // its groups need more height than a small main area has
    pagObject->addTab(tabTemporal, QStringLiteral("テンポラル"));

    TrackChanges(txtComment);
    grdColumn->SetCol(colName);
    grdColumn->SetRow(1);
    grdColumn->SetLeftCol(0);
    UpdateColumnActions();
}

QString TfrmTable::Database() const { return ObjectDatabase(); }
QString TfrmTable::Schema() const { return ObjectSchema(); }
QString TfrmTable::TableName() const { return ObjectName(); }
int TfrmTable::Version() const { return OwnerForm() ? OwnerForm()->DBVer() : 15; }
bool TfrmTable::Azure() const { return OwnerForm() && OwnerForm()->IsAzure(); }

QList<QVariantList> TfrmTable::Rows(const QString& sql, const QStringList& params)
{
    QList<QVariantList> rows;
    // Always through the parameter routine, also with no values: the text's markers are checked.
    db::ForEachRow(Session()->OpenSQL(sql, params), [&rows](const db::DataSet& row) { rows << db::RowTexts(row); });
    return rows;
}

QList<QWidget*> TfrmTable::ExistingOnlyPages() { return {tabSource, tabData, tabGrant, tabCross}; }

QWidget* TfrmTable::PageForMode(TOpenMode mode)
{
    switch (mode) {
    case omData: return tabData;
    case omGrant: return tabGrant;
    case omCross: return tabCross;
    default: return TfrmDefine::PageForMode(mode);
    }
}

void TfrmTable::PageShown()
{
    if (pagObject->currentWidget() != tabData || IsNew() || ScriptMode())
        return;
    if (Azure()) {
        // Without a clustered index rows cannot be added on Azure; the data is still shown.
        const QString literal = QuoteLiteral(QuoteIdentifier(Schema(), true) + u'.' + QuoteIdentifier(TableName(), true));
        bool clustered = false;
        for (const QVariantList& r :
             Rows(QStringLiteral("select type from sys.indexes where object_id = object_id(N") + literal + u')', {}))
            clustered = clustered || RowText(r, 0).trimmed() == u"1";
        if (!clustered)
            Box(QStringLiteral("クラスタインデックスが存在しない為、\r\nデータを作成することができません。"),
                MB_OK | MB_ICONWARNING);
    }
    fraDataPage->ShowPageData(FPrimary);
}

int TfrmTable::NoChangeFlags() const { return MB_OK | MB_ICONINFORMATION; }

void TfrmTable::ChangedIsNew()
{
    TfrmDefine::ChangedIsNew();
    if (ScriptMode())
        return;
    const QSignalBlocker block(pagObject);
    pagObject->setTabVisible(pagObject->indexOf(tabStorage), !Azure());
    pagObject->setTabVisible(pagObject->indexOf(tabTemporal), Version() >= 13);
    actDataGenerate->setEnabled(!IsNew());
    // Dynamic data masks exist from version 13, not on Azure.
    if (Version() < 13 || Azure())
        grdColumn->SetColWidths(colMask, -1);
}

void TfrmTable::SetGridRowCount(int rows)
{
    grdColumn->SetRowCount(qMax(2, rows));
}

void TfrmTable::FillGrid(const QList<QVariantList>& rows, qint64 seed, qint64 increment)
{
    const int version = Version();
    const bool masks = version >= 13 && !Azure();
    grdColumn->SetRowCount(2);
    for (int c = 0; c < GridColCount; ++c) {
        grdColumn->SetCells(c, 1, QString());
        grdColumn->SetObjects(c, 1, nullptr);
    }
    SetGridRowCount(int(rows.size()) + 2);
    m_loaded.columns.clear();
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList& f = rows.at(i);
        const int r = i + 1;
        TableColumn c;
        c.name = RowText(f, 0);
        c.type = RowText(f, 1);
        // From version 9 the fraction scale comes before the collation; the older query has none.
        const int collationAt = version >= 9 ? 12 : 11;
        c.length = LengthText(c.type, RowText(f, 5), RowText(f, 3), RowText(f, 4), version >= 9 ? RowText(f, 11) : QString(), version);
        c.notNull = RowText(f, 6) != u"Y";
        c.defaultValue = DefaultCellText(RowText(f, 7), RowText(f, 9).trimmed() == u"1", seed, increment);
        c.primary = RowText(f, 10) == u"Y";
        c.comment = RowText(f, 8);
        c.collation = RowText(f, collationAt);
        int next = collationAt + 1;
        if (masks)
            c.mask = RowText(f, next);
        if (version >= 13)
            ++next;
        if (version >= 9)
            c.computed = RowText(f, next++);
        // After them: whether an IDENTITY is NOT FOR REPLICATION, then the comment's own type.
        const int notForReplicationAt = version >= 9 ? next : collationAt + 1;
        c.notForReplication = RowText(f, notForReplicationAt).trimmed() == u"1";
        c.loadedRow = r;
        c.loadedComment = c.comment;
        c.loadedCommentValue = source::PropertyValueAt(f, 8, notForReplicationAt + 1);
        grdColumn->SetCells(colKey, r, c.primary ? QStringLiteral("1") : QString());
        grdColumn->SetCells(colName, r, c.name);
        grdColumn->SetCells(colType, r, c.type);
        grdColumn->SetCells(colLength, r, c.length);
        grdColumn->SetCells(colNotNull, r, c.notNull ? QStringLiteral("1") : QString());
        grdColumn->SetCells(colDefault, r, c.defaultValue);
        grdColumn->SetCells(colCollation, r, c.collation);
        grdColumn->SetCells(colMask, r, c.mask);
        grdColumn->SetCells(colComment, r, c.comment);
        grdColumn->SetObjects(colName, r, reinterpret_cast<void*>(qintptr(r)));
        m_loaded.columns << c;
    }
    const int last = grdColumn->RowCount() - 1;
    for (int c = 0; c < GridColCount; ++c) {
        grdColumn->SetCells(c, last, QString());
        grdColumn->SetObjects(c, last, nullptr);
    }
}

void TfrmTable::ShowData(bool isDrop)
{
    WaitCursor cursor;
    // What the load filled in is no change of the user's, also when a read fails halfway.
    struct ClearModified {
        TfrmTable* window;
        ~ClearModified() { window->SetModified(false); }
    } clearModified{this};
    const QString database = Database(), schema = Schema(), name = TableName();
    const QueryTarget target{Version(), Azure(), database};
    if (!Azure())
        fraStorage->Init(database, schema, name, name);
    if (!IsNew()) {
        const QList<QVariantList> table = Rows(TableQuery(target, name.startsWith(u'#')), {schema, name});
        if (table.isEmpty()) {
            if (SourceMode == smShow)
                Box(QStringLiteral("オブジェクトが見つからないか、参照できませんでした。"), MB_OK | MB_ICONERROR);
            Abort();
        }
        const QVariantList& t = table.first();
        m_tableId = RowText(t, 0);
        m_loaded.loadedCommentValue = source::PropertyValueAt(t, 1, 4);
        {
            const QSignalBlocker block(txtComment);
            txtComment->setText(RowText(t, 1));
        }
        if (!Azure())
            fraStorage->ShowDefine();
        const QList<QVariantList> columns = Rows(ColumnQuery(target), {m_tableId});
        FillGrid(columns, RowText(t, 2).toLongLong(), RowText(t, 3).toLongLong());
        // A re-create keeps a computed column's stored values (read only when there is one).
        const bool computed = std::any_of(m_loaded.columns.begin(), m_loaded.columns.end(),
                                          [](const TableColumn& c) { return !c.computed.isEmpty(); });
        if (computed && Version() >= 9) {
            QStringList persisted;
            for (const QVariantList& r : Rows(Session()->Use(database) + PersistedColumnsQuery(), {m_tableId}))
                persisted << RowText(r, 0);
            for (TableColumn& c : m_loaded.columns)
                c.persisted = !c.computed.isEmpty() && persisted.contains(c.name);
        }
        // An xml column bound to an XML schema collection keeps it in its length text (read only
        // when there is an xml column; the type exists from 2005 on).
        const bool xml = std::any_of(m_loaded.columns.begin(), m_loaded.columns.end(),
                                     [](const TableColumn& c) { return c.type.compare(u"xml", Qt::CaseInsensitive) == 0; });
        if (xml && Version() >= 9)
            for (const QVariantList& r : Rows(Session()->Use(database) + XmlColumnsQuery(), {m_tableId}))
                for (int i = 0; i < m_loaded.columns.size(); ++i)
                    if (m_loaded.columns.at(i).name == RowText(r, 0)) {
                        TableColumn& c = m_loaded.columns[i];
                        c.length = XmlLengthText(RowFlag(r, 3), RowText(r, 1), RowText(r, 2));
                        grdColumn->SetCells(colLength, i + 1, c.length);
                        // The length column widens to show the collection's name whole.
                        const int width = grdColumn->fontMetrics().horizontalAdvance(c.length) + 12;
                        if (width > grdColumn->ColWidths(colLength)) {
                            grdColumn->SetColWidths(colLength, width);
                            FormResize();
                        }
                    }
        if (!ScriptMode())
            fraDataPage->RefillWhereGrid();
        FDefaultColumns.clear();
        try {
            for (const QVariantList& r : Rows(Session()->Use(database) + DefaultNameQuery(), {schema, name}))
                FDefaultColumns << DefaultColumn{RowText(r, 0), RowText(r, 1)};
        } catch (const std::exception& e) {
            // Without the names the statements name no default constraint; the table is shown.
            FDefaultColumns.clear();
            DropError("table window: default constraint names", e);
        }
        FPrimary.clear();
        try {
            for (const QVariantList& r : Rows(Session()->Use(database) + PrimaryKeyQuery(), {schema, name}))
                FPrimary << RowText(r, 3);
        } catch (const std::exception& e) {
            // Without it the data page edits without a key; the definition is shown as read.
            FPrimary.clear();
            DropError("table window: primary key columns", e);
        }
        m_serverKey = ServerKey{};
        m_dependedColumns.reset();
        m_serverKey.columns = FPrimary;
        if (!FPrimary.isEmpty()) {
            try {
                const QList<QVariantList> key = Rows(Session()->Use(database) + PrimaryKeyIndexQuery(Version()), {schema, name});
                if (!key.isEmpty()) {
                    m_serverKey.name = RowText(key.first(), 0);
                    m_serverKey.nonClustered = RowText(key.first(), 1).trimmed() != u"1";
                }
            } catch (const std::exception& e) {
                // The key is then re-created under its own default name and clustering.
                DropError("table window: primary key index", e);
            }
        }
    }
    ShowConstTree();
    LoadTemporal();
    m_loaded.comment = txtComment->text();
    m_loaded.loadedComment = m_loaded.comment;
    txtComment->Save();
    fraStorage->Save();
    grdColumn->Save();
    grdColumn->SetLeftCol(0);
    UpdateColumnActions();
    if (SourcePageActive() && SourceMode == smShow)
        SetSourceLines(isDrop ? GetSourceDrop() : GetSourceCreate());
    else if (!IsNew() && !ScriptMode() && pagObject->currentWidget() == tabGrant)
        fraGrant->ShowData(database, schema, name);
    else if (!IsNew() && !ScriptMode() && pagObject->currentWidget() == tabCross)
        fraCross->ShowData(database, schema, name);
    SetModified(false);
}

TableModel TfrmTable::GridModel() const
{
    TableModel m;
    m.database = Database();
    m.schema = Schema();
    m.name = TableName();
    m.comment = txtComment->text();
    m.loadedComment = m_loaded.comment;
    m.loadedCommentValue = m_loaded.loadedCommentValue;
    m.isNew = IsNew();
    m.defaultColumns = FDefaultColumns;
    m.serverKey = m_serverKey;
    m.saved = IsNew() ? QList<TableColumn>{} : m_loaded.columns;
    m.snapshotRows = int(m.saved.size());
    for (int r = 1; r <= grdColumn->RowCount() - 2; ++r) {
        TableColumn c;
        c.primary = grdColumn->Cells(colKey, r) == u"1";
        c.name = TypedName(grdColumn->Cells(colName, r));
        c.type = grdColumn->Cells(colType, r).trimmed();
        c.length = grdColumn->Cells(colLength, r).trimmed();
        c.notNull = grdColumn->Cells(colNotNull, r) == u"1";
        c.defaultValue = grdColumn->Cells(colDefault, r).trimmed();
        c.collation = grdColumn->Cells(colCollation, r).trimmed();
        c.mask = grdColumn->Cells(colMask, r).trimmed();
        c.comment = grdColumn->Cells(colComment, r);
        c.loadedRow = IsNew() ? 0 : LoadedRow(grdColumn, r);
        if (c.loadedRow > 0 && c.loadedRow <= m.saved.size()) {
            const TableColumn& s = m.saved.at(c.loadedRow - 1);
            c.loadedComment = s.comment;
            c.loadedCommentValue = s.loadedCommentValue;
            c.notForReplication = s.notForReplication;
            // A computed column stays computed while its name and type are those it was loaded with.
            if (c.name == s.name && c.type == s.type) {
                c.computed = s.computed;
                c.persisted = s.persisted;
            }
        }
        m.columns << c;
    }
    if (Version() >= 13)
        m.versioning = pnlTmp->Settings();
    if (!Azure()) {
        if (fraStorage->StorageKind() == storage::Temporary)
            m.temp = fraStorage->rdoGlobal->isChecked() ? TempKind::Global : TempKind::Local;
        QStringList clause;
        fraStorage->GetSourceCreate(clause);
        m.storageClause = clause.join(QStringLiteral("\r\n"));
    }
    return m;
}

bool TfrmTable::IsRecreate() const
{
    RecreateFacts f;
    f.scriptMode = SourceMode == smText;
    f.sourcePage = SourcePageActive();
    f.storageChanged = !Azure() && fraStorage->IsCreate();
    f.azure = Azure();
    f.loadedPrimary = FPrimary.join(QStringLiteral(", "));
    f.dependedColumns = [this] {
        if (!m_dependedColumns) {
            QStringList names;
            for (const QVariantList& r :
                 const_cast<TfrmTable*>(this)->Rows(DependedColumnsQuery(Version(), Database()), {Schema(), TableName()}))
                names << RowText(r, 0);
            m_dependedColumns = names;
        }
        return *m_dependedColumns;
    };
    return MustRecreate(GridModel(), f);
}

namespace {

// Whether a grid row's default cell makes its column the identity.
bool IsIdentityColumn(const TableColumn& c)
{
    return c.defaultValue.trimmed().startsWith(QStringLiteral("IDENTITY"), Qt::CaseInsensitive);
}

} // namespace

QString TfrmTable::GridIdentity() const
{
    for (const TableColumn& c : GridModel().columns)
        if (!c.name.isEmpty() && IsIdentityColumn(c))
            return c.defaultValue.trimmed();
    return QString();
}

QList<CatalogIndex> TfrmTable::KeyIndexes()
{
    return IndexesFromRows(Rows(IndexDefinitionQuery(Version(), Database(), true, Azure()), {Schema(), TableName()}));
}

void TfrmTable::AddKeyStorage(TableModel& m, const QList<CatalogIndex>& keys)
{
    for (const CatalogIndex& k : keys)
        if (!m.serverKey.name.isEmpty() && k.name == m.serverKey.name)
            m.serverKey.index = k;
    // A key the grid gives a table that had none is clustered unless an index already is.
    if (m.serverKey.columns.isEmpty() && GridKeyChanged(m))
        m.serverKey.otherClusteredIndex =
            !Rows(Session()->Use(Database()) + OtherClusteredIndexQuery(Version(), QStringLiteral("PK_") + m.name),
                  {Schema(), TableName()})
                 .isEmpty();
    if (Version() >= 10) {
        const QList<QVariantList> heap = Rows(HeapCompressionQuery(Database()), {Schema(), TableName()});
        m.heapCompression = heap.isEmpty() ? QString() : RowText(heap.first(), 0);
    }
}

ColumnRenames TfrmTable::GridRenames() const
{
    ColumnRenames renames;
    QHash<int, QString> loadedNames;
    for (const TableColumn& old : m_loaded.columns)
        if (old.loadedRow > 0)
            loadedNames.insert(old.loadedRow, old.name);
    for (const TableColumn& c : GridModel().columns) {
        const auto old = c.loadedRow > 0 ? loadedNames.constFind(c.loadedRow) : loadedNames.cend();
        if (old != loadedNames.cend() && !c.name.isEmpty() && *old != c.name)
            renames.insert(*old, c.name);
    }
    // A column whose name differs from a renamed one's in letter case only keeps its own.
    for (const TableColumn& old : m_loaded.columns)
        for (auto r = renames.cbegin(); r != renames.cend(); ++r)
            if (r.key() != old.name && r.key().compare(old.name, Qt::CaseInsensitive) == 0 && !renames.contains(old.name)) {
                renames.insert(old.name, old.name);
                break;
            }
    return renames;
}

QStringList TfrmTable::ServerConstraintLines(bool withChecksAndForeignKeys, const QList<CatalogIndex>& keys,
                                             const ColumnRenames& renames, const QString& copyName,
                                             const QString& scriptTarget, QList<recreate::Expected>* expected)
{
    const int version = Version();
    const QString database = Database();
    const QString schema = Schema(), name = TableName();
    const QStringList params{schema, name};
    const QString target =
        scriptTarget.isEmpty() ? QuoteIdentifier(schema) + u'.' + QuoteIdentifier(name) : scriptTarget;
    QStringList lines;
    if (withChecksAndForeignKeys) {
        const QList<QVariantList> checks = Rows(CheckConstraintQuery(version, database), params);
        const QList<QVariantList> foreignKeys = Rows(ForeignKeyQuery(version, database), params);
        lines << CheckConstraintLines(checks, target, renames);
        // A key's own columns, and those it references where it references this table.
        QList<QVariantList> renamedKeys = foreignKeys;
        RenameRowColumns(renamedKeys, 1, renames);
        for (QVariantList& r : renamedKeys)
            if (RowText(r, 2) == schema && RowText(r, 3) == name && r.size() > 4 &&
                !RenamedColumn(renames, RowText(r, 4)).isNull())
                r[4] = RenamedColumn(renames, RowText(r, 4));
        lines << ForeignKeyLines(renamedKeys, target);
        if (expected)
            *expected << RenamedMemberExpected(renames, checks, foreignKeys, {}, {}, schema, name);
    }
    QList<QVariantList> unique = Rows(UniqueConstraintQuery(version, database), params);
    RenameRowColumns(unique, 1, renames);
    QList<CatalogIndex> copyKeys = keys;
    for (CatalogIndex& k : copyKeys)
        RenameIndexColumns(k, renames);
    if (!copyName.isEmpty()) {
        for (QVariantList& r : unique)
            if (!r.isEmpty())
                r[0] = CopyConstraintName(r.at(0).toString(), TableName(), copyName);
        for (CatalogIndex& k : copyKeys)
            k.name = CopyConstraintName(k.name, TableName(), copyName);
    }
    const bool writeStorage = !Azure() && (SourceMode != smText || ScriptOption.Filegroup);
    lines << UniqueConstraintLines(unique, target, copyKeys, version, writeStorage);
    return lines;
}

QStringList TfrmTable::DependentLines(const ColumnRenames& renames, QList<recreate::Expected>* expected)
{
    const QString database = Database(), schema = Schema(), name = TableName();
    const QStringList params{schema, name};
    const QString target = QuoteIdentifier(schema) + u'.' + QuoteIdentifier(name);
    const QList<QVariantList> indexRows = Rows(IndexDefinitionQuery(Version(), database, false, Azure()), params);
    QStringList lines = IndexLines(indexRows, target, Version(), renames);
    if (expected)
        *expected << RenamedMemberExpected(renames, {}, {}, {}, IndexesFromRows(indexRows), schema, name);
    const QList<QVariantList> triggers = Rows(TriggerQuery(QueryTarget{Version(), Azure(), database}), params);
    TObjectSession* session = Session();
    const ScriptContext context{session, dynamic_cast<TfrmObject*>(OwnerForm())};
    // The statements run on this connection right after the new table: always schema-qualified.
    const TScriptOption savedOption = ScriptOption;
    struct Restore {
        const TScriptOption& saved;
        ~Restore() { ScriptOption = saved; }
    } restore{savedOption};
    ScriptOption.Owner = qmAlways;
    for (const QVariantList& t : triggers) {
        QString failure;
        const QString text =
            ObjectScriptText(context, ObjType::Trigger, database, RowText(t, 0), RowText(t, 1), &failure);
        if (!failure.isEmpty() || text.trimmed().isEmpty())
            throw Exception(QStringLiteral("トリガー %1 のスクリプトを読み込めませんでした。").arg(RowText(t, 1)) +
                            (failure.isEmpty() ? QString() : QStringLiteral("\r\n") + failure));
        // A trigger's text is the user's own: one that names a renamed column would be created
        // again naming a column the new table does not have, so nothing is sent.
        const QStringList named = ColumnsNamedIn(text, renames);
        if (!named.isEmpty()) {
            QStringList columns;
            for (const QString& c : named)
                columns << QuoteIdentifier(c, true) + QStringLiteral(" → ") + QuoteIdentifier(renames.value(c), true);
            throw Exception(QStringLiteral("トリガー %1 が名前を変更する列を参照しているため、テーブルを再作成できません。"
                                           "トリガーを書き換えてから、列名を変更してください。\r\n")
                                .arg(QuoteIdentifier(RowText(t, 1), true)) +
                            columns.join(QStringLiteral("\r\n")));
        }
        QStringList piece = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        while (!piece.isEmpty() && piece.last().trimmed().isEmpty())
            piece.removeLast();
        // The trigger's batch ends before its order and state are set.
        if (piece.isEmpty() || piece.last().trimmed().compare(QStringLiteral("go"), Qt::CaseInsensitive) != 0)
            piece << QStringLiteral("go");
        lines << piece << TriggerStateLines(t, Version(), name);
    }
    // An owner given with ALTER AUTHORIZATION, before the permissions (a change of owner drops them).
    lines << kept::OwnerText(kept::ReadOwner(*session, Version(), database, schema, name), schema, name);
    lines << GrantLines(*session, database, schema, name, false);
    // Permissions on single columns, each under the name its column has now.
    QMap<QString, QString> renamed;
    for (const TableColumn& old : m_loaded.columns)
        renamed.insert(old.name, QString());
    for (const TableColumn& c : GridModel().columns)
        for (const TableColumn& old : m_loaded.columns)
            if (c.loadedRow > 0 && old.loadedRow == c.loadedRow)
                renamed.insert(old.name, c.name);
    lines << kept::ColumnRegrantText(Version(), kept::ReadColumnGrants(*session, Version(), database, schema, name), schema,
                                     name, SourcePageActive() ? QMap<QString, QString>() : renamed);
    return lines;
}

QStringList TfrmTable::GetSourceCreate()
{
    TableModel m = GridModel();
    DdlOptions o;
    o.version = Version();
    o.azure = Azure();
    const bool text = SourceMode == smText;
    if (!NewObjectName.isEmpty() && !NewSchema.isEmpty()) {
        m.schema = NewSchema;
        m.name = NewObjectName;
        m.serverKey.name.clear(); // the copy's key is named after the copy: constraint names are unique per schema
        o.copy = true;
    }
    if (text) {
        IConnectionWindow* conn = OwnerForm();
        o.writeUse = !Azure() && (ScriptOption.Database == 0 ||
                                  (ScriptOption.Database == 1 && conn && Database() != conn->DataBase()));
        o.writeMask = ScriptOption.MaskOutput;
        o.writeStorage = ScriptOption.Filegroup;
        const QString prefix = GetSchemaPrefix(m.schema);
        if (prefix.isEmpty())
            o.noSchemaPrefix = true;
        else
            o.schemaPrefix = prefix;
    }
    o.recreating = IsRecreate();
    QList<CatalogIndex> keys;
    if (!IsNew()) {
        keys = KeyIndexes();
        AddKeyStorage(m, keys);
    }
    QStringList lines;
    AppendCreateScript(lines, m, o);
    if (!IsNew()) {
        const QString target = o.noSchemaPrefix ? QuoteIdentifier(m.name)
                                                : (o.schemaPrefix.isEmpty() ? QuoteIdentifier(m.schema) + u'.' : o.schemaPrefix) +
                                                      QuoteIdentifier(m.name);
        lines << ServerConstraintLines(!o.copy, keys, GridRenames(), o.copy ? m.name : QString(), target);
    }
    RemoveDuplicateUse(lines);
    return lines;
}

QStringList TfrmTable::GetSourceDrop() const
{
    TableModel m = GridModel();
    DdlOptions o;
    o.version = Version();
    o.azure = Azure();
    if (SourceMode == smText) {
        IConnectionWindow* conn = OwnerForm();
        o.writeUse = !Azure() && (ScriptOption.Database == 0 ||
                                  (ScriptOption.Database == 1 && conn && Database() != conn->DataBase()));
    }
    QStringList lines;
    AppendDropScript(lines, m, o);
    return lines;
}

QStringList TfrmTable::GetSourceAlter()
{
    const TableModel m = GridModel();
    DdlOptions o;
    o.version = Version();
    o.azure = Azure();
    AlterLookups look;
    const QString schema = Schema(), name = TableName();
    look.currentDefaultName = [this, schema, name](const QString& column) {
        const QList<QVariantList> r = Rows(Session()->Use(Database()) + CurrentDefaultQuery(Azure()),
                                           {QuoteIdentifier(schema, true) + u'.' + QuoteIdentifier(name, true), column});
        return r.isEmpty() ? QString() : RowText(r.first(), 0);
    };
    look.otherClusteredIndex = [this, schema, name](const QString& keyName) {
        return !Rows(Session()->Use(Database()) + OtherClusteredIndexQuery(Version(), keyName), {schema, name}).isEmpty();
    };
    QStringList lines;
    AppendAlterScript(lines, m, o, look);
    return lines;
}

QStringList TfrmTable::GetDDL()
{
    // The table's own apply road is DoTableCompile; this is the plain list for callers of the frame.
    if (pagObject->currentWidget() == tabGrant) {
        QStringList lines;
        fraGrant->GetSource(lines);
        return lines;
    }
    if (SourcePageActive())
        return SourceLines();
    return IsRecreate() ? GetSourceCreate() : GetSourceAlter();
}

QStringList TfrmTable::ScriptText(bool isDrop) { return isDrop ? GetSourceDrop() : GetSourceCreate(); }

QString TfrmTable::DropStatement()
{
    return QStringLiteral("DROP TABLE ") + QuoteIdentifier(Schema()) + u'.' + QuoteIdentifier(TableName());
}

void TfrmTable::Compile()
{
    // The privileges page applies its GRANT, DENY and REVOKE statements on the frame's road.
    if (pagObject->currentWidget() == tabGrant) {
        TfrmDefine::Compile();
        return;
    }
    Guard([this] { DoTableCompile(); });
}

void TfrmTable::CheckGrid()
{
    bool any = false;
    for (int r = 1; r <= grdColumn->RowCount() - 1; ++r) {
        const bool named = !grdColumn->Cells(colName, r).trimmed().isEmpty();
        if (!named && (!grdColumn->Cells(colType, r).trimmed().isEmpty() || !grdColumn->Cells(colLength, r).trimmed().isEmpty() ||
                       grdColumn->Cells(colNotNull, r) == u"1" || !grdColumn->Cells(colDefault, r).trimmed().isEmpty())) {
            grdColumn->SetCol(colName);
            grdColumn->SetRow(r);
            Warn(QStringLiteral("列の名前を指定して下さい。"), grdColumn);
        }
        if (named && grdColumn->Cells(colType, r).trimmed().isEmpty()) {
            grdColumn->SetCol(colType);
            grdColumn->SetRow(r);
            Warn(QStringLiteral("列の型を指定して下さい。"), grdColumn);
        }
        any = any || named;
    }
    if (!any)
        Warn(QStringLiteral("項目列を１つ以上指定して下さい。"), grdColumn);
}

void TfrmTable::DoTableCompile()
{
    grdColumn->HideEditor();
    CheckNames();
    const bool definePage = DefinePageActive();
    const bool sourcePage = SourcePageActive();
    const bool storagePage = pagObject->currentWidget() == tabStorage;
    if (definePage)
        CheckGrid();
    const bool azure = Azure();
    const bool exists = !IsNew();
    const QString database = Database(), schema = Schema(), name = TableName();
    // The re-create puts back what the drop takes on the table's own name: a text that creates it
    // under another name is refused before anything is read or sent.
    if (sourcePage && exists)
        if (const QString refusal = SourceRenameRefusal(SourceLines().join(u'\n'), database, schema, name); !refusal.isEmpty()) {
            Box(refusal, MB_OK | MB_ICONWARNING);
            Abort(); // the window keeps its text
        }
    const bool clustered = !(azure && exists) || HasClusteredIndex();
    if (storagePage)
        fraStorage->Check();
    if (Version() >= 13 && pnlTmp->chkCreateTmpTbl->isChecked())
        CheckTemporalSettings();
    if (qvOption.DefaultAutoQuote)
        AutoQuoteDefaults(exists);

    const bool recreate = IsRecreate();
    if (exists && recreate)
        RefuseHistoryTableRecreate();
    m_temporalApply = exists && !recreate && !sourcePage && pagObject->currentWidget() == tabTemporal;
    m_temporalLeaveOut.clear();
    const auto temporalApplyEnds = qScopeGuard([this] { m_temporalApply = false; });
    const bool temporary = !azure && fraStorage->StorageKind() == storage::Temporary;
    const bool backup = qvOption.BackupData && exists && recreate && !temporary;
    m_backupName.clear();
    const QString backupName = BackupTableName(name, QDateTime::currentDateTime());
    RecreateParts parts;
    QList<CatalogIndex> keys;
    if (exists && recreate) {
        keys = KeyIndexes();
        ReadRecreateParts(parts, backup ? backupName : QString(), clustered, keys);
    }
    const bool copyBackRuns = exists && recreate && backup &&
                              ((!azure && (definePage || storagePage || sourcePage)) || (azure && definePage && clustered));
    if (sourcePage) {
        parts.create = SourceLines();
        // What follows the text (the table's options, its triggers and permissions) starts a batch
        // of its own, also after a last batch the user left without "go".
        const auto last = std::find_if(parts.create.crbegin(), parts.create.crend(),
                                       [](const QString& l) { return !l.trimmed().isEmpty(); });
        if (last != parts.create.crend() && last->trimmed().compare(QStringLiteral("go"), Qt::CaseInsensitive) != 0)
            parts.create << QStringLiteral("go");
    } else if (recreate) {
        TableModel m = GridModel();
        if (exists)
            AddKeyStorage(m, keys);
        DdlOptions o;
        o.version = Version();
        o.azure = azure;
        o.recreating = exists;
        o.withComments = false;
        AppendCreateScript(parts.create, m, o);
        AppendCreateComments(parts.comments, m, o);
    } else {
        parts.create = GetSourceAlter();
        if (m_temporalApply)
            GetTemporalScript(parts.create);
    }
    if (IsBlankScript(parts.create) && parts.backup.isEmpty() && parts.drop.isEmpty()) {
        Box(QStringLiteral("変更箇所が見つかりませんでした。"), NoChangeFlags());
        TqvForm::SetIsNew(false);
        pagObjectChange();
        return;
    }
    if (copyBackRuns && !sourcePage) {
        // One reading of the columns the server holds now (the backup's), the copy built by names
        // from it; a table that no longer has the columns the window loaded stops here.
        QStringList serverColumns;
        for (const QVariantList& r : Rows(ServerColumnsQuery(database), {schema, name}))
            serverColumns << RowText(r, 0);
        if (const QStringList changed = ColumnsChangedSinceLoad(m_loaded.columns, serverColumns); !changed.isEmpty()) {
            Box(QStringLiteral("テーブル ") + QuoteIdentifier(schema, true) + u'.' + QuoteIdentifier(name, true) +
                    QStringLiteral(" の列が、ウィンドウに読み込んだ後に変更されています。データを列の名前で戻せないため、中止しました。\r\n") +
                    changed.join(QStringLiteral("\r\n")) +
                    QStringLiteral("\r\n最新の情報に更新してから、もう一度作成してください。テーブルとそのデータは変更されていません。"),
                MB_OK | MB_ICONWARNING);
            Abort();
        }
        AppendCopyBack(parts.copyBack, database, schema, name, backupName, MatchCopyBack(GridModel(), serverColumns));
    }
    // Rows are kept only when the copy back writes at least one column.
    const bool keepsRows = copyBackRuns && !parts.copyBack.isEmpty();
    if (exists && recreate)
        AskBeforeRecreate(sourcePage, keepsRows, !parts.backup.isEmpty(), clustered);

    QStringList lines = WithDatabaseSwitch(AssembleRecreate(parts), database);
    QWidget* main = MainWindowWidget();
    if (!TfrmDDLPreview::ShowWindow(lines, database, schema, name, main))
        return;
    TObjectSession* session = Session();
    // The script runs in the table's database; the session goes back where it was after it.
    const TObjectSession::ComeBack comeBack(session, database);
    const ScriptContext context{session, dynamic_cast<TfrmObject*>(OwnerForm())};
    if (exists)
        SaveBeforeSource(context, database, schema, name, ObjType());
    m_recreateKeepsRows = keepsRows && !sourcePage;
    if (exists && recreate) {
        RunTableRecreate(lines, parts.backup.isEmpty() ? QString() : backupName, keepsRows && !sourcePage);
    } else if ((exists && pagObject->currentWidget() == tabTemporal) || StatementCount(lines) > 1) {
        // More than one statement (versioning and its period columns, a column and its
        // comment, a new table and its key) runs in one transaction: a refused statement leaves
        // the table as it was, or no table at all. Versioning switched off and on again is
        // compared before COMMIT, as a re-create: what the page does not state (the retention,
        // the period) must come back as it was.
        if (exists)
            RunRecreate(session, lines, main, m_temporalApply);
        else
            RunRecreate(session, lines, main, false, QStringLiteral("テーブルは作成されていません。"));
        SaveAfterSource(context, database, schema, name, ObjType());
    } else {
        TfrmDDLExec::RunAndWait(session, lines, main);
        SaveAfterSource(context, database, schema, name, ObjType());
    }
    TqvForm::SetIsNew(false);
    if (temporary)
        ShowTemporaryName(name);
    pagObjectChange();
}

void TfrmTable::ReadRecreateParts(RecreateParts& parts, const QString& backupName, bool clustered,
                                  const QList<CatalogIndex>& keys)
{
    const QString database = Database(), schema = Schema(), name = TableName();
    m_identity = {};
    m_renamedExpected.clear();
    // The indexes as read: one on the default file group is written without ON and goes where
    // the table's rows go (the check leaves its place out on a storage move).
    m_movedIndexes.clear();
    for (const CatalogIndex& k : keys) {
        QStringList columns;
        for (const QString& key : k.keys)
            columns << StripBrackets(key.endsWith(QStringLiteral(" DESC")) ? key.chopped(5) : key);
        m_movedIndexes << recreate::MovedIndex{k.name, columns, k.dataSpace.isEmpty()};
    }
    // A source page's text states the table itself: the grid renames nothing there.
    const ColumnRenames renames = SourcePageActive() ? ColumnRenames() : GridRenames();
    // What depends on the table is read before anything is dropped; a read that fails stops here.
    if (!SourcePageActive())
        parts.dependents << ServerConstraintLines(true, keys, renames, {}, {}, &m_renamedExpected);
    // What CREATE TABLE cannot state (lock escalation, sp_tableoption) follows it, before the rows;
    // after the ソース page's text, but for what the text sets itself.
    {
        const QString script = SourcePageActive() ? SourceLines().join(u'\n') : QString();
        const QList<TableColumn> columns = SourcePageActive() ? ScriptColumns(script) : GridModel().columns;
        const StatedTableOptions stated = TableOptionsStatedBy(script);
        for (const QVariantList& r : Rows(TableOptionsQuery(Version(), database, schema, name), {}))
            parts.options << TableOptionLines(r, Version(), schema, name, columns, stated);
    }
    parts.dependents << DependentLines(renames, &m_renamedExpected);
    // Other tables' foreign keys on this one would stop the DROP: they go before it and come
    // back after the rows, referencing a renamed column under its new name.
    const QList<QVariantList> referencingRows = Rows(ReferencingForeignKeyQuery(Version(), database), {schema, name});
    QList<QVariantList> renamedReferencing = referencingRows;
    if (!SourcePageActive()) {
        RenameRowColumns(renamedReferencing, 4, renames);
        m_renamedExpected << RenamedMemberExpected(renames, {}, {}, referencingRows, {}, schema, name);
    }
    const ReferencingKeys referencing = ReferencingForeignKeyLines(renamedReferencing, schema, name);
    parts.referencingDrop = referencing.drop;
    parts.referencingAdd = referencing.add;
    // The extended properties of what goes with the DROP (its constraints, indexes, triggers and
    // the other tables' keys on it), each where its member is there again.
    // Read as values, not texts: a float property's double is written back with every digit.
    QList<QVariantList> properties;
    db::ForEachRow(Session()->OpenSQL(MemberPropertiesQuery(Version(), database, schema, name, referencingRows), {}),
                   [&properties](const db::DataSet& row) { properties << db::RowValues(row); });
    parts.properties = MemberPropertyLines(properties, Version(), true);
    // The identity goes on from where the old table stood, never from its seed again, unless the
    // user gave it a new seed or increment.
    if (std::any_of(m_loaded.columns.cbegin(), m_loaded.columns.cend(),
                    [](const TableColumn& c) { return c.defaultValue.startsWith(QStringLiteral("IDENTITY("), Qt::CaseInsensitive); })) {
        const QList<QVariantList> current = Rows(IdentityCurrentQuery(Version(), database, schema, name), {});
        if (!current.isEmpty()) {
            const QVariantList& row = current.first();
            parts.reseed = ReseedLines(RowText(row, 0), RowText(row, 2), RowText(row, 1), schema, name,
                                       SourcePageActive() ? QString() : GridIdentity());
            m_identity = IdentityRead{RowText(row, 0), RowText(row, 2), RowText(row, 1), RowText(row, 3) != u"0"};
        }
    }
    if (!backupName.isEmpty()) {
        if (!Azure())
            AppendBackup(parts.backup, database, schema, name, backupName);
        else if (clustered)
            AppendAzureBackupOfTable(parts.backup, backupName);
    }
    DdlOptions dropOptions;
    dropOptions.version = Version();
    dropOptions.azure = Azure();
    AppendDropScript(parts.drop, GridModel(), dropOptions);
}

void TfrmTable::AskBeforeRecreate(bool sourcePage, bool keepsRows, bool backupMade, bool clustered)
{
    // What the DROP takes with it and nothing puts back is named before anything is sent.
    m_acceptedLosses.clear();
    QStringList lost, taken;
    for (const QVariantList& r : Rows(LostPropertiesQuery(Version(), Database(), Schema(), TableName(), Azure()), {})) {
        lost << QStringLiteral("・") + RowText(r, 0);
        taken << RowText(r, 1).split(u'\n', Qt::SkipEmptyParts);
    }
    if (!lost.isEmpty() &&
        Box(QStringLiteral("テーブルを再作成すると、次の設定は引き継がれずに失われます。\r\n") + lost.join(QStringLiteral("\r\n")) +
                QStringLiteral("\r\n処理を続行しますか？"),
            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        Abort();
    // Lost with the user's word: the check before COMMIT does not take it back.
    m_acceptedLosses = taken;
    if (sourcePage &&
        Box(QStringLiteral("ソース修正時には、既存のデータは別テーブルに退避され、再作成後のテーブルは空になります。\r\n処理を続行しますか？"),
            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        Abort();
    // The source page keeps the rows in the backup table only; without one they are lost as well.
    if (keepsRows || (sourcePage && backupMade))
        return;
    const QString text =
        Azure() && !clustered && qvOption.BackupData
            ? QStringLiteral("クラスタインデックスが存在しない為、既存のデータを別テーブルに退避することができません。\r\n"
                             "また、テーブルの作成に失敗しても、テーブルは削除されますのでご注意ください。\r\n処理を続行しますか？")
            : QStringLiteral("テーブルを再作成する為、既存のデータは全て失われます。\r\n"
                             "また、テーブルの作成に失敗しても、テーブルは削除されますのでご注意ください。\r\n処理を続行しますか？");
    if (Box(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        Abort();
}

void TfrmTable::RunTableRecreate(const QStringList& lines, const QString& backupName, bool dropBackup)
{
    const QString database = Database(), schema = Schema(), name = TableName();
    TObjectSession* session = Session();
    QWidget* main = MainWindowWidget();
    // One transaction: a failure anywhere leaves the table, its rows and the keys on it as they
    // were, and no backup table. The table is read before anything is sent and compared before
    // the COMMIT, as every re-create.
    const ApplyRun run = RunApply(session, lines, main, true, QStringLiteral("テーブルとそのデータは変更されていません。"));
    const bool backupMade = !backupName.isEmpty();
    if (!run.clean && run.end.kept && run.lossesShown)
        Abort(); // the run itself went through; the rollback took the backup table with it
    if (!run.clean) {
        m_backupName = backupName;
        ReportRecreateFailure(backupMade, run.end);
        Abort(); // the window keeps its state
    }
    SaveAfterSource(ScriptContext{session, dynamic_cast<TfrmObject*>(OwnerForm())}, database, schema, name, ObjType());
    // The backup goes only after a clean run that copied the rows back.
    if (backupMade && dropBackup) {
        try {
            session->ExecuteSQL(DropBackupStatement(database, schema, backupName));
        } catch (...) {
            m_backupName = backupName; // the table is done; the backup stays and the error is shown
            HandleException(std::current_exception());
        }
    } else if (backupMade) {
        m_backupName = backupName;
    }
}

// The identity's current value in a new table that gets no rows back reads the reseed value, the
// next one, where the old table read the last one handed out: the check is told the value to find
// there rather than leave the identity out, so that a wrong reseed is still named.
QList<recreate::Expected> TfrmTable::RecreateExpected() const
{
    return ReseedExpected(m_identity.current, m_identity.seed, m_identity.increment,
                          m_recreateKeepsRows && m_identity.holdsRows) +
           m_renamedExpected;
}

QString TfrmTable::KeptIdentityColumn() const
{
    const auto had = std::find_if(m_loaded.columns.cbegin(), m_loaded.columns.cend(), IsIdentityColumn);
    bool seedOk = false, incrementOk = false;
    const IdentitySpec before{had == m_loaded.columns.cend() ? QString() : had->name, m_identity.seed.trimmed().toLongLong(&seedOk),
                              m_identity.increment.trimmed().toLongLong(&incrementOk)};
    if (before.column.isEmpty() || !seedOk || !incrementOk)
        return QString();
    std::optional<IdentitySpec> now;
    if (SourcePageActive()) {
        now = ScriptIdentity(SourceLines().join(u'\n'));
    } else {
        const QList<TableColumn> columns = GridModel().columns;
        const auto c = std::find_if(columns.cbegin(), columns.cend(),
                                    [&before](const TableColumn& col) { return col.name == before.column && IsIdentityColumn(col); });
        if (c != columns.cend() && (now = IdentityOfCell(c->defaultValue)))
            now->column = c->name;
    }
    return now == before ? before.column : QString();
}

QStringList TfrmTable::RecreateLeaveOut() const
{
    using recreate::Whole;
    // The versioning page drops nothing: only what its statements change is left out.
    if (m_temporalApply)
        return m_temporalLeaveOut;
    const QString table = QuoteIdentifier(TableName(), true);
    // A default the grid names keeps its name, as does a foreign key added back by its name; the
    // server no longer counts them as named by itself.
    QStringList out{QStringLiteral("constraint *: is_system_named"), QStringLiteral("foreign key *: is_system_named")};
    // An index automatic tuning made (Azure SQL Database) is written back as the user's own.
    out << QStringLiteral("index *: auto_created");
    for (const QString& lost : m_acceptedLosses)
        out << Whole(lost) << Whole(lost + QStringLiteral(" *"));
    if (!m_recreateKeepsRows)
        out << QStringLiteral("* partition *: rows") << QStringLiteral("table rows");
    if (SourcePageActive()) {
        out << TfrmDefine::RecreateLeaveOut();
        // Of the table's own row, what the text states: the options no CREATE TABLE states are
        // written back after it (ReadRecreateParts) and compared, but for those the text sets itself.
        const QString script = SourceLines().join(u'\n');
        out << SourceTableLeaveOut(TableOptionsStatedBy(script), HasTextColumn(ScriptColumns(script)));
        for (const QString& member : {QStringLiteral("column *"), QStringLiteral("constraint *"), QStringLiteral("index *"),
                                      QStringLiteral("statistics *"), QStringLiteral("foreign key *"),
                                      QStringLiteral("extended property ") + table + QStringLiteral(" *")})
            out << Whole(member);
        // An identity the script keeps as it was is where the reseed put it: its seed, increment
        // and current value are compared (before 2005 its rows name no column); the columns'
        // own properties are the text's, as is NOT FOR REPLICATION.
        if (!KeptIdentityColumn().isEmpty()) {
            out.removeAll(QStringLiteral("column *: *"));
            out << QStringLiteral("column [*]: *") << QStringLiteral("column * identity: is_not_for_replication");
        } else {
            out << Whole(QStringLiteral("identity"));
        }
        // The objects the text states (the table, its constraints) but their owner, which the
        // re-create writes back and the check compares.
        out << QStringLiteral("object *");
        for (const QString& column : {QStringLiteral("schema_name"), QStringLiteral("type"), QStringLiteral("is_ms_shipped"),
                                      QStringLiteral("is_published"), QStringLiteral("is_schema_published")})
            out << QStringLiteral("object *: ") + column;
        return out;
    }
    if (!Azure() && fraStorage->IsCreate())
        out << StorageLeaveOut();
    const TableModel now = GridModel();
    // Without a text, ntext or image column the new table can hold no text in row limit (the
    // server refuses the option there, so none is set): the user's change takes it away.
    if (!HasTextColumn(now.columns))
        out << QStringLiteral("table: text_in_row_limit");
    // A table has a large value file group only while it has large value columns: where the
    // change takes the last away or adds the first, the file group goes or comes with it.
    if (HasLargeValueColumn(m_loaded.columns) != HasLargeValueColumn(now.columns))
        out << QStringLiteral("table: lob_filegroup");
    const auto sameColumn = [](const TableColumn& a, const TableColumn& b) {
        return a.name == b.name && a.type == b.type && a.length == b.length && a.notNull == b.notNull &&
               a.defaultValue == b.defaultValue && a.collation == b.collation && a.mask == b.mask &&
               a.computed == b.computed && a.persisted == b.persisted && a.primary == b.primary;
    };
    QStringList changed;
    bool keyChanged = false, orderChanged = m_loaded.columns.size() != now.columns.size();
    for (qsizetype i = 0; i < now.columns.size(); ++i) {
        const TableColumn& c = now.columns.at(i);
        const auto old = std::find_if(m_loaded.columns.cbegin(), m_loaded.columns.cend(),
                                      [&c](const TableColumn& o) { return o.name == c.name; });
        if (old == m_loaded.columns.cend() || !sameColumn(*old, c))
            changed << c.name;
        if (old != m_loaded.columns.cend() && old->primary != c.primary)
            keyChanged = true;
        if (old == m_loaded.columns.cend() || old - m_loaded.columns.cbegin() != i)
            orderChanged = true;
        if (old == m_loaded.columns.cend() ? !c.comment.isEmpty() : old->comment != c.comment)
            out << Whole(QStringLiteral("extended property ") + table + QStringLiteral(" column ") +
                         QuoteIdentifier(c.name, true) + QStringLiteral(" [MS_Description]"));
        // A renamed row's comment and column permissions come back under its new name.
        if (c.loadedRow > 0 && c.loadedRow <= m_loaded.columns.size()) {
            const QString was = m_loaded.columns.at(c.loadedRow - 1).name;
            if (was != c.name) {
                const QString q = QuoteIdentifier(was, true);
                out << Whole(QStringLiteral("extended property ") + table + QStringLiteral(" column ") + q +
                             QStringLiteral(" [MS_Description]"))
                    << Whole(QStringLiteral("permission * on ") + table + QStringLiteral(" column ") + q +
                             QStringLiteral(" to *"));
            }
        }
    }
    for (const TableColumn& o : m_loaded.columns)
        if (std::none_of(now.columns.cbegin(), now.columns.cend(), [&o](const TableColumn& c) { return c.name == o.name; })) {
            changed << o.name;
            keyChanged = keyChanged || o.primary;
        }
    // A changed column that keeps the identity's seed and increment (a new type) keeps its place
    // as well: the reseed puts it there, and the check compares it, NOT FOR REPLICATION with it.
    const QString keptIdentity = KeptIdentityColumn();
    const auto columnNamed = [](const QList<TableColumn>& columns, const QString& name) {
        return std::find_if(columns.cbegin(), columns.cend(), [&name](const TableColumn& c) { return c.name == name; });
    };
    for (const QString& name : changed) {
        const QString q = QuoteIdentifier(name, true);
        const auto was = columnNamed(m_loaded.columns, name), is = columnNamed(now.columns, name);
        if (was != m_loaded.columns.cend() && is != now.columns.cend()) {
            // A column that stays: only what its row states goes, with what follows a new type.
            const bool typeChanged = was->type != is->type || was->length != is->length || was->computed != is->computed;
            out << recreate::ChangedColumnLeaveOut(name, typeChanged, name != keptIdentity);
        } else {
            out << Whole(QStringLiteral("column ") + q) << Whole(QStringLiteral("* column ") + q);
            if (name != keptIdentity)
                out << Whole(QStringLiteral("column ") + q + QStringLiteral(" identity"));
        }
        for (const DefaultColumn& d : FDefaultColumns)
            if (d.ColumnName == name)
                out << Whole(QStringLiteral("constraint ") + QuoteIdentifier(d.DefaultName, true))
                    << Whole(QStringLiteral("object ") + QuoteIdentifier(d.DefaultName, true));
    }
    out << DerivedComputedLeaveOut(m_loaded.columns, now.columns, changed);
    // Before 2005 the identity's rows name no column: they go with a change of the identity's own
    // column (a grid row that has or had IDENTITY) that does not keep it, and stay compared for a
    // change of any other.
    const auto identityIn = [](const QList<TableColumn>& columns, const QString& name) {
        return std::any_of(columns.cbegin(), columns.cend(),
                           [&name](const TableColumn& c) { return c.name == name && IsIdentityColumn(c); });
    };
    if (keptIdentity.isEmpty() && std::any_of(changed.cbegin(), changed.cend(), [&](const QString& name) {
            return identityIn(m_loaded.columns, name) || identityIn(now.columns, name);
        }))
        out << Whole(QStringLiteral("identity"));
    if (orderChanged)
        out << QStringLiteral("column *: column_order");
    if (keyChanged) {
        const QString key =
            QuoteIdentifier(m_serverKey.name.isEmpty() ? QStringLiteral("PK_") + TableName() : m_serverKey.name, true);
        for (const QString& member : {QStringLiteral("constraint "), QStringLiteral("index "), QStringLiteral("statistics "),
                                      QStringLiteral("object ")})
            out << Whole(member + key) << Whole(member + key + QStringLiteral(" *"));
        // A key added to a table without one may be clustered and take the heap's rows (the heap's
        // index row and partitions go); a clustered key taken away leaves them in a heap.
        if (m_serverKey.columns.isEmpty() || !m_serverKey.nonClustered)
            out << Whole(QStringLiteral("index (heap)")) << Whole(QStringLiteral("index (heap) *"));
    }
    if (now.comment != m_loaded.comment)
        out << Whole(QStringLiteral("extended property ") + table + QStringLiteral(" [MS_Description]"));
    return out;
}

// What the storage page's change moves: where the table's rows lie (its heap, or the clustered
// key that holds them), its large values and the indexes the re-create writes without a place
// of their own, which go with the rows; the partitions of those (their compression with them)
// only where the table is or becomes partitioned.
QStringList TfrmTable::StorageLeaveOut() const
{
    const bool partitioned = storage::KindOfText(fraStorage->cmbStorageType->SaveValue) == storage::Partition ||
                             fraStorage->StorageKind() == storage::Partition;
    QList<recreate::MovedIndex> indexes = m_movedIndexes;
    if (!m_serverKey.name.isEmpty() && !m_serverKey.nonClustered)
        indexes << recreate::MovedIndex{m_serverKey.name, m_serverKey.columns, true};
    return recreate::StorageMoveLeaveOut(m_serverKey.nonClustered ? QString() : m_serverKey.name, indexes, partitioned,
                                         {fraStorage->cmbPartItem->SaveValue, fraStorage->cmbPartItem->currentText()});
}

// Whether the stored table has a clustered index (read on Azure, where the backup needs one).
bool TfrmTable::HasClusteredIndex()
{
    const QString schema = Schema(), name = TableName();
    return !Rows(QStringLiteral("select type from sys.indexes where object_id = object_id(N") +
                     QuoteLiteral(QuoteIdentifier(schema, true) + u'.' + QuoteIdentifier(name, true)) +
                     QStringLiteral(") and type = 1"),
                 {})
                .isEmpty();
}

// The grid's default values quoted as the AutoQuote option asks (a loaded default that did
// not change stays as it was).
void TfrmTable::AutoQuoteDefaults(bool exists)
{
    for (int r = 1; r <= grdColumn->RowCount() - 1; ++r) {
        const int loaded = exists ? LoadedRow(grdColumn, r) : 0;
        const QString before = loaded > 0 && loaded <= m_loaded.columns.size() ? m_loaded.columns.at(loaded - 1).defaultValue
                                                                                : QString();
        const QString now = grdColumn->Cells(colDefault, r).trimmed();
        const QString quoted = AutoQuoteDefault(now, before);
        if (quoted != now)
            grdColumn->SetCells(colDefault, r, quoted);
    }
}

// The backup of an Azure table with a clustered index: its columns and the clustered index's
// columns read from the server.
void TfrmTable::AppendAzureBackupOfTable(QStringList& backup, const QString& backupName)
{
    const QString database = Database(), schema = Schema(), name = TableName();
    QList<AzureColumn> columns;
    for (const QVariantList& r : Rows(Session()->Use(database) + AzureColumnsQuery(schema, name), {}))
        columns << AzureColumnFromRow(r);
    QList<AzureIndexColumn> index;
    for (const QVariantList& r : Rows(Session()->Use(database) + AzureClusteredIndexQuery(schema, name), {}))
        index << AzureIndexColumn{RowText(r, 0), RowText(r, 1).trimmed() == u"1" || RowText(r, 1).toLower() == u"true"};
    AppendAzureBackup(backup, schema, name, backupName, columns, index);
}

// A created temporary table is shown where it lives: tempdb, its name with "#" (local) or
// "##" (global).
void TfrmTable::ShowTemporaryName(const QString& name)
{
    const QSignalBlocker b1(cmbDatabase), b2(txtName);
    cmbDatabase->setEditText(QStringLiteral("tempdb"));
    const bool global = fraStorage->rdoGlobal->isChecked();
    if (global && !name.startsWith(QStringLiteral("##")))
        txtName->setText(QStringLiteral("##") + name);
    else if (!global && !name.startsWith(u'#'))
        txtName->setText(u'#' + name);
}

void TfrmTable::ReportRecreateFailure(bool backup, const FailedApply& end)
{
    const bool rolledBack = end.kept;
    TObjectSession* session = Session();
    QString text = QStringLiteral("テーブルの再作成中にエラーが発生したため、処理を中断しました。");
    if (end.toSavepoint)
        text += QStringLiteral("\r\nこの変更はロールバックされました。");
    else if (rolledBack)
        text += QStringLiteral("\r\n実行中のトランザクションはロールバックされました。");
    // Where the rows are: the backup table when it still exists after the failure.
    bool backupExists = false;
    if (backup && !m_backupName.isEmpty()) {
        backupExists = true;
        try {
            const QString literal = QuoteLiteral(QuoteIdentifier(Schema(), true) + u'.' + QuoteIdentifier(m_backupName, true));
            const QList<QVariantList> r =
                Rows(session->Use(Database()) + QStringLiteral("select object_id(N") + literal + u')', {});
            backupExists = !r.isEmpty() && !r.first().value(0).isNull();
        } catch (const std::exception& e) {
            // Unknown: the user is told the backup table's name, so no row is taken for lost.
            DropError("table window: backup table check", e);
        }
        if (!backupExists)
            m_backupName.clear();
    }
    if (backupExists)
        text += QStringLiteral("\r\n元のデータはバックアップテーブル %1 に残っています（削除されていません）。")
                    .arg(QuoteIdentifier(Schema()) + u'.' + QuoteIdentifier(m_backupName));
    else if (rolledBack)
        text += QStringLiteral("テーブルとそのデータは変更されていません。");
    else if (backup)
        text += QStringLiteral("\r\nテーブルのデータは変更されていません。");
    // What became of the work done before the apply in the transaction it ran in.
    if (end.toSavepoint)
        text += QStringLiteral("\r\n変更の前から開いていたトランザクションは、コミットされていない変更とともにそのまま残っています。");
    else if (end.earlierLost)
        text += QStringLiteral("\r\n") + EarlierWorkLostText();
    Box(text, MB_OK | MB_ICONERROR);
}

// Grid editing.

void TfrmTable::UpdateColumnActions()
{
    const int row = grdColumn->Row();
    const int count = grdColumn->RowCount();
    actColUp->setEnabled(1 < row && row < count - 1);
    actColDown->setEnabled(row < count - 2);
}

void TfrmTable::btnColInsertClick()
{
    grdColumn->setFocus();
    const int row = qMax(1, grdColumn->Row());
    grdColumn->InsertRow(row);
    for (int c = 0; c < GridColCount; ++c)
        grdColumn->SetObjects(c, row, nullptr);
    grdColumn->MoveCurrent(grdColumn->Col(), row, false, true);
    UpdateColumnActions();
}

void TfrmTable::btnColDeleteClick()
{
    const int row = grdColumn->Row();
    if (row >= grdColumn->RowCount() - 1)
        return;
    grdColumn->setFocus();
    grdColumn->DeleteRow(row);
    grdColumn->InvalidateGrid();
    SetModified(true);
    if (grdColumn->Row() == grdColumn->RowCount() - 1)
        for (int c = 0; c < GridColCount; ++c)
            grdColumn->SetCells(c, grdColumn->Row(), QString());
    UpdateColumnActions();
    UpdateActions();
}

void TfrmTable::actColUpExecute()
{
    const int row = grdColumn->Row();
    if (!(1 < row && row < grdColumn->RowCount() - 1))
        return;
    grdColumn->MoveRow(row, row - 1);
    grdColumn->MoveCurrent(grdColumn->Col(), row - 1, false, true);
    SetModified(true);
    UpdateColumnActions();
    UpdateActions();
}

void TfrmTable::actColDownExecute()
{
    const int row = grdColumn->Row();
    if (!(row < grdColumn->RowCount() - 2))
        return;
    grdColumn->MoveRow(row, row + 1);
    grdColumn->MoveCurrent(grdColumn->Col(), row + 1, false, true);
    SetModified(true);
    UpdateColumnActions();
    UpdateActions();
}

bool TfrmTable::grdColumnSelectCell(int col, int row)
{
    const QString type = grdColumn->Cells(colType, row);
    const bool editable = CellEditable(col, type, !grdColumn->Cells(colName, row).trimmed().isEmpty());
    if (!editable)
        grdColumn->HideEditor();
    if (col == colDefault)
        grdColumn->SetEditStyles(colDefault, IsDefaultPickType(type) ? TqvGridEditStyle::gePickList
                                                                     : TqvGridEditStyle::geSimple);
    auto opts = grdColumn->GridOptions();
    if (editable)
        opts |= goEditing | goAlwaysShowEditor;
    else
        opts &= ~TGridOptions(goEditing | goAlwaysShowEditor);
    grdColumn->SetGridOptions(opts);
    QMetaObject::invokeMethod(this, [this] { UpdateColumnActions(); }, Qt::QueuedConnection);
    return true;
}

void TfrmTable::grdColumnGetPickListitems(int col, int row, QStringList& items)
{
    const QString type = grdColumn->Cells(colType, row);
    switch (col) {
    case colType:
        if (FDataType.isEmpty())
            Session()->GetDataType(FDataType, ObjType::Table);
        items = FDataType;
        break;
    case colCollation:
        if (FCollType.isEmpty())
            Session()->GetCollationType(FCollType);
        items = FCollType;
        break;
    case colMask: items = MaskPickList(type); break;
    case colDefault: items = DefaultPickList(type); break;
    default: break;
    }
}

void TfrmTable::grdColumnSelectListItems(int col, int row)
{
    if (col != colType)
        return;
    QString collation = grdColumn->Cells(colCollation, row);
    QString mask = grdColumn->Cells(colMask, row);
    const QString type = grdColumn->Cells(colType, row);
    AfterTypePick(type, collation, mask);
    grdColumn->SetCells(colCollation, row, collation);
    grdColumn->SetCells(colMask, row, mask);
    const int loaded = IsNew() ? 0 : LoadedRow(grdColumn, row);
    const TableColumn was = loaded > 0 && loaded <= m_loaded.columns.size() ? m_loaded.columns.at(loaded - 1) : TableColumn{};
    grdColumn->SetCells(colLength, row, LengthAfterTypePick(type, grdColumn->Cells(colLength, row), was.type, was.length));
}

void TfrmTable::grdColumnSetEditText(int col, int row, const QString& value)
{
    if (col == colKey && value == u"1")
        grdColumn->SetCells(colNotNull, row, QStringLiteral("1"));
    if (col == colDefault && value.toUpper().contains(u"IDENTITY("))
        grdColumn->SetCells(colNotNull, row, QStringLiteral("1"));
    if (col == colType)
        grdColumnSelectListItems(col, row);
    // Typing into the empty last row adds a column and a new empty last row.
    if (row == grdColumn->RowCount() - 1 && !value.isEmpty()) {
        grdColumn->SetRowCount(grdColumn->RowCount() + 1);
        const int last = grdColumn->RowCount() - 1;
        for (int c = 0; c < GridColCount; ++c) {
            grdColumn->SetCells(c, last, QString());
            grdColumn->SetObjects(c, last, nullptr);
            grdColumn->SetObjects(c, row, nullptr);
        }
    }
    if (grdColumn->IsChangedCell(col, row) || grdColumn->RowCount() != grdColumn->SaveRowCount()) {
        SetModified(true);
        UpdateActions(); // 作成 applies the change
    }
    UpdateColumnActions();
}

void TfrmTable::grdColumnEditButtonClick()
{
    const int row = grdColumn->Row();
    QString text = grdColumn->Cells(colComment, row);
    bool isNull = false;
    if (TfrmMemo::ShowWindow(text, isNull, false, false) == QDialog::Accepted && text != grdColumn->Cells(colComment, row)) {
        grdColumn->SetCells(colComment, row, text);
        grdColumnSetEditText(colComment, row, text);
    }
}

void TfrmTable::LoadWindowSettings()
{
    TfrmDefine::LoadWindowSettings();
    if (ScriptMode())
        return;
    TqvRegistry reg;
    if (reg.OpenKey(SettingsKey(), true))
        m_constHeight = reg.GetInteger(QStringLiteral("ConstHeight"), -1);
}

void TfrmTable::SaveWindowSettings()
{
    TfrmDefine::SaveWindowSettings();
    if (ScriptMode())
        return;
    TqvRegistry reg;
    if (reg.OpenKey(SettingsKey(), true))
        reg.WriteInteger(QStringLiteral("ConstHeight"), pnlConst->height());
}

void TfrmTable::showEvent(QShowEvent* e)
{
    TfrmDefine::showEvent(e);
    // The window may have its size before it is shown: lay the splitter out once it is.
    QMetaObject::invokeMethod(this, [this] { FormResize(); }, Qt::QueuedConnection);
}

void TfrmTable::resizeEvent(QResizeEvent* e)
{
    TfrmDefine::resizeEvent(e);
    FormResize();
}

void TfrmTable::FormResize()
{
    if (!grdColumn)
        return;
    if (spl1->isVisible() && spl1->height() > 100) {
        // The panel below the splitter keeps its height (stored, else a third of the page); the
        // grid takes what the window gains or loses. Moving the splitter sets a new height.
        const int total = spl1->height();
        if (m_constHeightPending) {
            m_constHeightPending = false;
            m_constHeight = m_constHeight > 0 ? m_constHeight : total / 3;
        }
        const int height = qBound(1, m_constHeight, qMax(1, total - 40));
        spl1->setSizes({total - height, height});
    }
    int used = 0;
    for (int c = 0; c < colComment; ++c)
        used += qMax(0, grdColumn->ColWidths(c));
    // The comment column takes the rest of the grid's width (the viewport is already without
    // the vertical scroll bar).
    const int width = grdColumn->viewport()->width() - used - GridColCount * grdColumn->GridLineWidth() - 2;
    grdColumn->SetColWidths(colComment, qMax(64, width));
}

void TfrmTable::GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
{
    std::unique_ptr<TfrmTable> w(new TfrmTable(owner ? owner->connectionWidget() : nullptr, request.database,
                                               request.schema, request.name, omDefine, 0, true));
    w->WriteScriptTo(stream, request.newSchema, request.newName);
    if (!ScriptOption.Drop) {
        if (ScriptOption.Insert)
            w->WriteDataScript(stream);
        if (ScriptOption.Index)
            w->WriteIndexScripts(stream);
    }
    Abort();
}

report::DefinitionFacts TfrmTable::ReportFacts(bool withCross) { return report::TableFacts(*this, withCross); }

void RegisterTableWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmTable", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmTable(owner, r.database, r.schema, r.name, r.mode, r.topRecord);
    })
        .Opens({ObjType::Table}, [](OpenRequest& r, const OpenContext& c) { r.topRecord = c.defTopRecord; })
        // A partition entry ("T.3") opens its table on the text before the first ".".
        .Opens({ObjType::TablePartition},
               [](OpenRequest& r, const OpenContext&) {
                   r.name = PartitionOwnerName(r.name);
                   r.topRecord = 0;
               })
        .Script<TfrmTable>({ObjType::Table})
        .Help("table");
}

} // namespace qv
