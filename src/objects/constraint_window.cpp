#include "objects/constraint_window.h"

#include "objects/index_text.h"

#include "services/code_assist.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/ui_helpers.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/source_text.h"
#include "connection/object_window.h"
#include "controls/key_action.h"
#include "controls/grid/string_grid.h"
#include "editor/sqlmemo/qvmemo.h"
#include "tables/storage_frame.h"
#include "tables/storage_text.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "sql/memo_frame.h"
#include "tables/definition_registry.h"
#include "tables/table_recreate.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

using namespace constraint;

namespace {
DefineKind ConstKindDescriptor()
{
    DefineKind k;
    k.windowClass = &TfrmConst::staticMetaObject;
    k.objType = ObjType::Constraint;
    k.word = QStringLiteral("CONSTRAINT");
    k.settingsKey = QStringLiteral("CONST");
    k.menuTitle = QStringLiteral("CONSTRAINT(&O)");
    k.hasSchema = true;
    k.hasSource = false;
    return k;
}

QStringList Items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

const QString NotFound = QStringLiteral("オブジェクトが見つからないか、参照できませんでした。");
} // namespace

TfrmConst::TfrmConst(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                     const QString& tableName)
    : TfrmConst(owner, database, schema, objectName, tableName, false)
{
}

TfrmConst::TfrmConst(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                     const QString& tableName, bool scriptMode)
    : TfrmTableMember(owner, ConstKindDescriptor(), DefineArgs{database, schema, objectName, omDefine}, scriptMode)
{
    setObjectName(QStringLiteral("frmConst"));
    BuildPage();
    {
        const QSignalBlocker block(cmbDefDatabase);
        cmbDefDatabase->setEditText(database);
    }
    if (objectName.trimmed().isEmpty()) {
        const QSignalBlocker b1(cmbTableName), b2(cmbRefSchema), b3(cmbConstType);
        cmbTableName->setEditText(tableName);
        cmbRefSchema->setEditText(schema);
        cmbConstType->setCurrentIndex(PrimaryKey);
    }
    if (Azure()) {
        cmbDefDatabase->setEnabled(false);
        pagObject->setTabVisible(pagObject->indexOf(tabStorage), false);
    }
    if (!scriptMode)
        resize(919, 406);
    Start();
}

TfrmConst::~TfrmConst() = default;

bool TfrmConst::Azure() const { return OwnerForm() && OwnerForm()->IsAzure(); }
int TfrmConst::Version() const { return OwnerForm() ? OwnerForm()->DBVer() : 99; }

namespace {
// An editable name combo of the definition page.
TqvDropDownCombo* NewNameCombo(QWidget* parent, const char* name, int chars)
{
    auto* c = new TqvDropDownCombo(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->setMinimumContentsLength(chars);
    return c;
}
} // namespace

void TfrmConst::BuildPage()
{
    auto* define = new QVBoxLayout(tabDefine);
    define->setContentsMargins(0, 0, 0, 0);
    auto* pnlDefine = new QWidget(tabDefine);
    pnlDefine->setObjectName(QStringLiteral("pnlDefine"));
    auto* top = new QHBoxLayout(pnlDefine);
    top->setContentsMargins(8, 8, 8, 4);
    pnlObj = new QWidget(pnlDefine);
    pnlObj->setObjectName(QStringLiteral("pnlObj"));
    auto* obj = new QHBoxLayout(pnlObj);
    obj->setContentsMargins(0, 0, 0, 0);
    cmbTableName = NewNameCombo(pnlObj, "cmbTableName", 16);
    cmbConstType = new TqvComboBox(pnlObj);
    cmbConstType->setObjectName(QStringLiteral("cmbConstType"));
    cmbConstType->setEditable(false);
    cmbConstType->addItems({QStringLiteral("PRIMARY KEY"), QStringLiteral("UNIQUE KEY"), QStringLiteral("FOREIGN KEY"),
                            QStringLiteral("CHECK"), QStringLiteral("DEFAULT")});
    cmbDefDatabase = NewNameCombo(pnlObj, "cmbDefDatabase", 12);
    obj->addWidget(new QLabel(QStringLiteral("テーブル"), pnlObj));
    obj->addWidget(cmbTableName, 2);
    obj->addSpacing(8);
    obj->addWidget(new QLabel(QStringLiteral("タイプ"), pnlObj));
    obj->addWidget(cmbConstType, 1);
    obj->addSpacing(8);
    obj->addWidget(new QLabel(QStringLiteral("データベース"), pnlObj));
    obj->addWidget(cmbDefDatabase, 1);
    top->addWidget(pnlObj, 1);
    chkEnabled = new TqvCheckBox(QStringLiteral("有効"), pnlDefine);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled->setChecked(true);
    top->addSpacing(8);
    top->addWidget(chkEnabled);
    define->addWidget(pnlDefine);

    pagType = new QStackedWidget(tabDefine);
    pagType->setObjectName(QStringLiteral("pagType"));
    const auto page = [&](const char* name) {
        auto* w = new QWidget(pagType);
        w->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(8, 0, 8, 8);
        pagType->addWidget(w);
        return w;
    };
    tabPrimary = page("tabPrimary");
    tabUnique = page("tabUnique");
    tabForeign = page("tabForeign");
    tabCheck = page("tabCheck");
    tabDefault = page("tabDefault");
    define->addWidget(pagType, 1);

    BuildKeyPage();
    BuildForeignPage();
    BuildCheckAndDefaultPages();
    fraStorage = new TfraStorage(this);
    tabStorage = AddFramePage(QStringLiteral("tabStorage"), QStringLiteral("領域情報"), fraStorage);

    WirePage();
    WireDropDowns();
    WireForeignGrid();
}

// The column editor of PRIMARY KEY and UNIQUE: the key columns, the four buttons, the table's columns.
void TfrmConst::BuildKeyPage()
{
    pnlIndex = new QWidget(tabPrimary);
    pnlIndex->setObjectName(QStringLiteral("pnlIndex"));
    auto* grid = new QGridLayout(pnlIndex);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto list = [&](const char* name) {
        auto* l = new TqvListBox(pnlIndex);
        l->setObjectName(QString::fromLatin1(name));
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return l;
    };
    lstIdxCol = list("lstIdxCol");
    lstTabCol = list("lstTabCol");
    const auto button = [&](int image, const QString& text, const char* name) {
        auto* b = new QToolButton(pnlIndex);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(imgMain(image));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return b;
    };
    // The buttons point from the table's columns (right) to the constraint's (left).
    btnInsAll = button(31, QStringLiteral("全て追加"), "btnInsAll");
    btnIns = button(32, QStringLiteral("追加"), "btnIns");
    btnDel = button(33, QStringLiteral("削除"), "btnDel");
    btnDelAll = button(34, QStringLiteral("全て削除"), "btnDelAll");
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    for (QToolButton* b : {btnInsAll, btnIns, btnDel, btnDelAll})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("インデックスの列"), pnlIndex), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("テーブルの列"), pnlIndex), 0, 2);
    grid->addWidget(lstIdxCol, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(lstTabCol, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);
    tabPrimary->layout()->addWidget(pnlIndex);
}

// FOREIGN KEY: the referenced schema, table and index, the delete action and the column pairing grid.
void TfrmConst::BuildForeignPage()
{
    auto* refs = new QGridLayout;
    cmbRefSchema = NewNameCombo(tabForeign, "cmbRefSchema", 10);
    cmbRefTable = NewNameCombo(tabForeign, "cmbRefTable", 16);
    cmbRefIndex = NewNameCombo(tabForeign, "cmbRefIndex", 16);
    refs->addWidget(new QLabel(QStringLiteral("スキーマ"), tabForeign), 0, 0);
    refs->addWidget(cmbRefSchema, 0, 1);
    refs->addWidget(new QLabel(QStringLiteral("テーブル"), tabForeign), 1, 0);
    refs->addWidget(cmbRefTable, 1, 1);
    refs->addWidget(new QLabel(QStringLiteral("インデックス"), tabForeign), 2, 0);
    refs->addWidget(cmbRefIndex, 2, 1);
    refs->setColumnStretch(1, 1);
    rdoDeleteAction = new QGroupBox(QStringLiteral("親の削除時のアクション"), tabForeign);
    rdoDeleteAction->setObjectName(QStringLiteral("rdoDeleteAction"));
    grpDeleteAction = new QButtonGroup(rdoDeleteAction);
    auto* actions = new QGridLayout(rdoDeleteAction); // two columns: the page fits a low main area
    const QStringList captions{QStringLiteral("連鎖(CASCADE)"), QStringLiteral("NULL(SET NULL)"),
                               QStringLiteral("何もしない(NO ACTION)"), QStringLiteral("DEFAULT(SET DEFAULT)")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* r = new TqvRadioButton(captions.at(i), rdoDeleteAction);
        grpDeleteAction->addButton(r, i);
        actions->addWidget(r, i / 2, i % 2);
    }
    grpDeleteAction->button(NoAction)->setChecked(true); // the server's default: nothing cascades unasked
    if (OwnerForm() && OwnerForm()->DBVer() < 9) {
        // SQL Server 2000 knows only CASCADE and NO ACTION.
        grpDeleteAction->button(SetNull)->setEnabled(false);
        grpDeleteAction->button(SetDefault)->setEnabled(false);
    }
    auto* foreignTop = new QHBoxLayout;
    foreignTop->addLayout(refs, 1);
    foreignTop->addWidget(rdoDeleteAction);
    grdForeign = NewHeaderGrid(tabForeign, QStringLiteral("grdForeign"),
                               {QStringLiteral("参照先項目名"), QStringLiteral("テーブル項目名")});
    grdForeign->SetDefaultColWidth(200);
    grdForeign->SetDefaultRowHeight(qMax(18, grdForeign->fontMetrics().height() + 6));
    grdForeign->SetGridOptions(grdForeign->GridOptions() | goEditing | goTabs);
    grdForeign->SetGridMode(TqvGridEditorMode::geAccess);
    grdForeign->SetEditStyles(1, TqvGridEditStyle::geDropList);
    auto* foreign = static_cast<QVBoxLayout*>(tabForeign->layout());
    foreign->addLayout(foreignTop);
    foreign->addWidget(grdForeign, 1);
}

// CHECK (the condition's editor) and DEFAULT (the column and the value's editor).
void TfrmConst::BuildCheckAndDefaultPages()
{
    fraMemoC = new TfraMemo(tabCheck);
    fraMemoC->setObjectName(QStringLiteral("fraMemoC"));
    tabCheck->layout()->addWidget(fraMemoC);
    auto* defRow = new QHBoxLayout;
    cmbDefColumn = NewNameCombo(tabDefault, "cmbDefColumn", 16);
    defRow->addWidget(new QLabel(QStringLiteral("列"), tabDefault));
    defRow->addWidget(cmbDefColumn);
    defRow->addStretch(1);
    fraMemoD = new TfraMemo(tabDefault);
    fraMemoD->setObjectName(QStringLiteral("fraMemoD"));
    auto* def = static_cast<QVBoxLayout*>(tabDefault->layout());
    def->addLayout(defRow);
    def->addWidget(fraMemoD, 1);
}

// Change tracking, the type switch, the editors' completion, the column buttons and the name exits.
void TfrmConst::WirePage()
{
    for (QWidget* w : {static_cast<QWidget*>(cmbTableName), static_cast<QWidget*>(chkEnabled),
                       static_cast<QWidget*>(cmbDefDatabase), static_cast<QWidget*>(cmbRefSchema),
                       static_cast<QWidget*>(cmbRefTable), static_cast<QWidget*>(cmbRefIndex),
                       static_cast<QWidget*>(cmbDefColumn)})
        TrackChanges(w);
    connect(grpDeleteAction, &QButtonGroup::idClicked, this, [this] { Changed(); });
    connect(cmbConstType, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { cmbConstTypeChange(); }); });
    for (TfraMemo* memo : {fraMemoC, fraMemoD}) {
        // Completion with the window's own schema and database.
        memo->CodeAssistContext = [this, memo](CodeAssistRequest& r) {
            if (memo != (ConstKind() == Check ? fraMemoC : fraMemoD) || !CodeAssistSession(r))
                return false;
            r.database = Database();
            r.schema = ObjectSchema();
            return true;
        };
        auto previous = memo->txtSQL->OnChange;
        memo->txtSQL->OnChange = [this, previous](TEditor* e) {
            if (previous)
                previous(e);
            if (!m_loading && e->Modified())
                Changed();
        };
    }
    connect(btnInsAll, &QToolButton::clicked, this, [this] { btnInsAllClick(); });
    connect(btnIns, &QToolButton::clicked, this, [this] { btnInsClick(); });
    connect(btnDel, &QToolButton::clicked, this, [this] { btnDelClick(); });
    connect(btnDelAll, &QToolButton::clicked, this, [this] { btnDelAllClick(); });
    connect(lstTabCol, &QListWidget::itemDoubleClicked, this, [this] { btnInsClick(); });
    connect(lstIdxCol, &QListWidget::itemDoubleClicked, this, [this] { btnDelClick(); });
    lstTabCol->installEventFilter(new TqvKeyAction(this, Qt::Key_Return, [this] { btnInsClick(); }));
    lstIdxCol->installEventFilter(new TqvKeyAction(this, Qt::Key_Delete, [this] { btnDelClick(); }));
    const auto exitOf = [this](TqvDropDownCombo* c, void (TfrmConst::*f)()) {
        connect(c, &QComboBox::activated, this, [this, f] { Guard([&] { (this->*f)(); }); });
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this, f] { Guard([&] { (this->*f)(); }); });
    };
    for (TqvDropDownCombo* c : {cmbRefSchema, cmbRefTable, cmbRefIndex})
        exitOf(c, &TfrmConst::cmbRefSchemaExit);
    exitOf(cmbTableName, &TfrmConst::cmbTableNameExit);
    connect(cmbTableName, &QComboBox::editTextChanged, this, [this] {
        if (!m_loading)
            Guard([this] { ShowTabCol(); });
    });
}

// The drop-down lists, each read when it opens.
void TfrmConst::WireDropDowns()
{
    cmbTableName->OnDropDown = [this] {
        FillDropDown(cmbTableName, [this] {
            QStringList l;
            Session()->GetObject(l, DefDatabase(), ObjectSchema(), QStringLiteral("TABLE"));
            return l;
        });
    };
    cmbDefDatabase->OnDropDown = [this] {
        FillDropDown(cmbDefDatabase, [this] {
            QStringList l;
            Session()->GetDatabase(l);
            return l;
        });
    };
    cmbRefSchema->OnDropDown = [this] {
        FillDropDown(cmbRefSchema, [this] {
            QStringList l;
            Session()->GetUser(l, Database(), false);
            return l;
        });
    };
    cmbRefTable->OnDropDown = [this] {
        FillDropDown(cmbRefTable, [this] {
            QStringList l;
            Session()->GetObject(l, Database(), TypedName(cmbRefSchema->currentText()), QStringLiteral("TABLE"));
            return l;
        });
    };
    cmbRefIndex->OnDropDown = [this] {
        FillDropDown(cmbRefIndex, [this] {
            TObjectSession* s = Session();
            return db::ColumnTexts(s, s->Use(Database()) + ReferenceIndexSql(Azure()),
                                   {TypedName(cmbRefSchema->currentText()), TypedName(cmbRefTable->currentText())});
        });
    };
    cmbDefColumn->OnDropDown = [this] {
        FillDropDown(cmbDefColumn, [this] {
            TObjectSession* s = Session();
            return db::ColumnTexts(s, s->Use(DefDatabase()) + TableColumnSql(),
                                   {ObjectSchema(), TypedName(cmbTableName->currentText())});
        });
    };
}

// The pairing grid: the referenced column read-only, the table's column picked from its list.
void TfrmConst::WireForeignGrid()
{
    grdForeign->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, TGridDrawState) {
        if (c != 0 || r < 1)
            return;
        // The referenced columns are read-only.
        p.fillRect(rect, palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, grdForeign->Cells(c, r));
    };
    grdForeign->OnGetPickListitems = [this](int, int, QStringList& items) { items = Items(lstTabCol); };
    grdForeign->OnSelectCell = [this](int c, int r) {
        const bool editable = c == 1 && r >= 1 && !grdForeign->Cells(0, r).isEmpty();
        if (!editable && grdForeign->EditorMode())
            grdForeign->SetEditorMode(false);
        return true;
    };
    grdForeign->OnSetEditText = [this](TqvStringGrid*, int, int, const QString&) {
        if (!m_loading && grdForeign->IsChanged())
            Changed();
    };
    grdForeign->OnShowEditor = [this](TqvStringGrid*, int c, int r, TqvInplaceEditor* ed) {
        ed->setReadOnly(!(c == 1 && r >= 1 && !grdForeign->Cells(0, r).isEmpty()));
    };
}

void TfrmConst::Changed()
{
    SetModified(true);
    actCompile->setEnabled(true);
}

constraint::Kind TfrmConst::ConstKind() const
{
    const int i = cmbConstType->currentIndex();
    return i >= PrimaryKey && i <= Default ? constraint::Kind(i) : PrimaryKey;
}

int TfrmConst::DeleteActionIndex() const { return qMax(0, grpDeleteAction->checkedId()); }

void TfrmConst::SetDeleteActionIndex(int index)
{
    if (QAbstractButton* b = grpDeleteAction->button(index))
        b->setChecked(true);
}

QString TfrmConst::CheckText() const { return fraMemoC->txtSQL->Lines().GetTextStr(); }
QString TfrmConst::DefaultText() const { return fraMemoD->txtSQL->Lines().GetTextStr(); }

void TfrmConst::SetCheckText(const QString& text)
{
    const bool loading = m_loading;
    m_loading = true;
    fraMemoC->txtSQL->Lines().SetTextStr(text);
    fraMemoC->txtSQL->SetModified(false);
    m_loading = loading;
}

void TfrmConst::SetDefaultText(const QString& text)
{
    const bool loading = m_loading;
    m_loading = true;
    fraMemoD->txtSQL->Lines().SetTextStr(text);
    fraMemoD->txtSQL->SetModified(false);
    m_loading = loading;
}

void TfrmConst::ChangedIsNew()
{
    TfrmDefine::ChangedIsNew();
    pnlObj->setEnabled(IsNew());
    chkEnabled->setEnabled(!IsNew() && (ConstKind() == ForeignKey || ConstKind() == Check));
    pagObject->setTabVisible(pagObject->indexOf(tabStorage),
                             !Azure() && (ConstKind() == PrimaryKey || ConstKind() == Unique));
}

void TfrmConst::cmbConstTypeChange(bool read)
{
    const constraint::Kind kind = ConstKind();
    QWidget* pages[] = {tabPrimary, tabUnique, tabForeign, tabCheck, tabDefault};
    pagType->setCurrentWidget(pages[kind]);
    chkEnabled->setEnabled(!IsNew() && (kind == ForeignKey || kind == Check));
    if (kind == PrimaryKey || kind == Unique) {
        QWidget* target = pages[kind];
        if (pnlIndex->parentWidget() != target) {
            pnlIndex->setParent(target);
            target->layout()->addWidget(pnlIndex);
            pnlIndex->show();
        }
        if (read) {
            ShowTabCol();
            ShowIdxCol();
        }
    }
    pagObject->setTabVisible(pagObject->indexOf(tabStorage), !Azure() && (kind == PrimaryKey || kind == Unique));
    if (DefinePageActive() && !ScriptMode())
        (kind == Check ? fraMemoC : fraMemoD)->ShowData();
}

void TfrmConst::ShowTabCol()
{
    lstTabCol->clear();
    const QString schema = ObjectSchema();
    const QString table = TypedName(cmbTableName->currentText());
    m_tabColTable = table;
    if (schema.isEmpty() || table.isEmpty())
        return;
    WaitCursor cursor;
    TObjectSession* s = Session();
    lstTabCol->addItems(db::ColumnTexts(s->OpenSQL(s->Use(DefDatabase()) + TableColumnSql(), {schema, table})));
}

void TfrmConst::ShowIdxCol()
{
    lstIdxCol->clear();
    const QString schema = ObjectSchema();
    const QString table = TypedName(cmbTableName->currentText());
    const QString name = ObjectName();
    if (schema.isEmpty() || table.isEmpty() || name.isEmpty() || IsNew())
        return;
    lstIdxCol->addItems(IndexColumns(Database(), schema, table, name));
}

QStringList TfrmConst::IndexColumns(const QString& database, const QString& schema, const QString& table,
                                    const QString& index)
{
    WaitCursor cursor;
    TObjectSession* s = Session();
    return db::ColumnTexts(s->OpenSQL(s->Use(database) + IndexColumnSql(Version()), {schema, table, index}));
}

void TfrmConst::ShowPairs(const QList<QPair<QString, QString>>& pairs)
{
    grdForeign->SetEditorMode(false);
    grdForeign->SetRowCount(qMax(2, int(pairs.size()) + 1));
    for (int r = 1; r < grdForeign->RowCount(); ++r) {
        grdForeign->SetCells(0, r, pairs.value(r - 1).first);
        grdForeign->SetCells(1, r, pairs.value(r - 1).second);
    }
}

void TfrmConst::FillForeignGrid(const QString& database)
{
    QList<QPair<QString, QString>> pairs;
    for (const QString& referenced : IndexColumns(database, TypedName(cmbRefSchema->currentText()),
                                                  TypedName(cmbRefTable->currentText()),
                                                  TypedName(cmbRefIndex->currentText())))
        pairs.append({referenced, QString()});
    ShowPairs(pairs);
}

void TfrmConst::cmbRefSchemaExit()
{
    if (m_loading || TypedName(cmbRefSchema->currentText()).isEmpty() || TypedName(cmbRefIndex->currentText()).isEmpty())
        return;
    // Rebuilds the pairing: any pairing typed before is lost.
    FillForeignGrid(DefDatabase());
    grdForeign->SetCol(0);
    grdForeign->SetRow(1);
}

void TfrmConst::cmbTableNameExit()
{
    const QString table = TypedName(cmbTableName->currentText());
    if (table != m_tabColTable && !ObjectSchema().isEmpty() && !table.isEmpty()) {
        ShowTabCol();
        ShowIdxCol();
    }
}

void TfrmConst::btnInsAllClick()
{
    const QStringList have = Items(lstIdxCol);
    for (const QString& c : Items(lstTabCol))
        if (!have.contains(c)) {
            lstIdxCol->addItem(c);
            Changed();
        }
}

void TfrmConst::btnInsClick()
{
    const QStringList have = Items(lstIdxCol);
    for (int i = 0; i < lstTabCol->count(); ++i) {
        QListWidgetItem* item = lstTabCol->item(i);
        if (item->isSelected() && !have.contains(item->text())) {
            lstIdxCol->addItem(item->text());
            Changed();
        }
    }
}

void TfrmConst::btnDelClick()
{
    for (int i = lstIdxCol->count() - 1; i >= 0; --i)
        if (lstIdxCol->item(i)->isSelected()) {
            delete lstIdxCol->takeItem(i);
            Changed();
        }
}

void TfrmConst::btnDelAllClick()
{
    lstIdxCol->clear();
    Changed();
}

void TfrmConst::ShowData(bool isDrop)
{
    (void)isDrop;
    m_loading = true;
    struct Done {
        TfrmConst* w;
        ~Done()
        {
            w->m_loading = false;
            w->SetModified(false);
        }
    } done{this};
    TObjectSession* s = Session();
    WaitCursor cursor;
    if (!Azure()) {
        fraStorage->Init(DefDatabase(), ObjectSchema(), ObjectName(),
                         TypedName(cmbTableName->currentText()));
    }
    const QString schema = ObjectSchema();
    const QString name = ObjectName();
    m_clustered.reset();
    m_untrusted = m_notForReplication = false;
    m_enabled = true;
    m_keyOptions.reset();
    m_keyDisabled = false;
    m_keyLosses.clear();
    if (!IsNew()) {
        const QList<QStringList> found = s->OpenRows(s->Use(Database()) + ConstraintSql(Version()), {schema, name});
        if (found.isEmpty()) {
            if (SourceMode == smShow)
                Box(NotFound, MB_OK | MB_ICONERROR);
            Abort();
        }
        // The row names the table and the referenced key whose columns complete the model.
        const ConstraintDef named = ConstraintFromCatalog(found.first());
        QStringList columns, foreign;
        if (named.kind == PrimaryKey || named.kind == Unique) {
            // As ShowIdxCol: no read without a schema, table and name.
            if (!schema.isEmpty() && !named.table.isEmpty() && !name.isEmpty())
                columns = IndexColumns(Database(), schema, named.table, name);
        } else if (named.kind == ForeignKey) {
            columns = IndexColumns(Database(), named.refSchema, named.refTable,
                                   named.refIndex);
            foreign = db::ColumnTexts(s->OpenSQL(s->Use(Database()) + ForeignKeyColumnSql(), {schema, name}));
        }
        const ConstraintDef def = ConstraintFromCatalog(found.first(), columns, foreign);
        m_updateAction = def.updateAction;
        m_untrusted = def.untrusted;
        m_notForReplication = def.notForReplication;
        m_enabled = def.enabled;
        cmbTableName->setEditText(def.table);
        {
            const QSignalBlocker block(cmbConstType);
            cmbConstType->setCurrentIndex(def.kind);
        }
        if (fraStorage->ObjType() >= 0)
            fraStorage->SetTableName(def.table);
        switch (def.kind) {
        case Check: SetCheckText(def.expression); break;
        case PrimaryKey:
        case Unique: {
            if (!Azure())
                fraStorage->ShowDefine();
            lstIdxCol->clear();
            lstIdxCol->addItems(def.columns);
            // The clustering of the key's index (it has the key's name), written back as read.
            const QList<QStringList> keyIndex = s->OpenRows(
                s->Use(Database()) + index::IndexSql(Version(), Database(), schema, def.table), {name, schema});
            if (!keyIndex.isEmpty())
                m_clustered = index::IndexFromCatalog(Version(), keyIndex.first()).clustered;
            // Its options and disabled state, written back as read.
            QList<QVariantList> rows;
            db::ForEachRow(s, table::IndexDefinitionQuery(Version(), Database(), true, Azure()), {schema, def.table},
                           [&rows](const db::DataSet& row) { rows << db::RowValues(row); });
            table::CatalogIndex key;
            if (index::FindCatalogIndex(rows, name, &key)) {
                m_keyOptions = key.options;
                m_keyDisabled = key.disabled;
                m_keyLosses = table::UncarriedSettings(key);
            }
            break;
        }
        case ForeignKey:
            cmbRefSchema->setEditText(def.refSchema);
            cmbRefIndex->setEditText(def.refIndex);
            cmbRefTable->setEditText(def.refTable);
            SetDeleteActionIndex(def.deleteAction);
            ShowPairs(def.pairs);
            if (grdForeign->RowCount() > 1) {
                grdForeign->SetRow(1);
                grdForeign->SetCol(1);
                grdForeign->SetLeftCol(0); // both columns stay in view
            }
            break;
        case Default:
            cmbDefColumn->setEditText(def.defColumn);
            SetDefaultText(def.expression);
            break;
        }
        if (def.kind == ForeignKey || def.kind == Check)
            chkEnabled->setChecked(def.enabled);
        cmbConstTypeChange(false);
    }
    chkEnabled->setEnabled(!IsNew() && (ConstKind() == ForeignKey || ConstKind() == Check));
    if (IsNew())
        cmbConstTypeChange(false);
    ShowTabCol();
    grdForeign->Save();
    if (fraStorage->ObjType() >= 0)
        fraStorage->Save();
}

QStringList TfrmConst::PageConstraintStates(bool enabledChanged)
{
    QStringList out{QStringLiteral("definition"), QStringLiteral("uses_database_collation"), QStringLiteral("column_name"),
                    QStringLiteral("referenced_table"), QStringLiteral("delete_referential_action"),
                    QStringLiteral("delete_referential_action_desc"), QStringLiteral("is_disabled"),
                    QStringLiteral("is_system_named")};
    // Switched off, a trusted one is added back without checking its rows; switched on again, an
    // untrusted one stays so.
    if (enabledChanged)
        out << QStringLiteral("is_not_trusted");
    return out;
}

bool TfrmConst::EnabledChanged() const
{
    return (ConstKind() == ForeignKey || ConstKind() == Check) && chkEnabled->isChecked() != m_enabled;
}

constraint::ConstraintDef TfrmConst::Def() const
{
    ConstraintDef d;
    d.database = Database();
    d.defDatabase = DefDatabase();
    d.schema = ObjectSchema();
    d.name = ObjectName();
    d.table = TypedName(cmbTableName->currentText());
    d.kind = ConstKind();
    d.columns = Items(lstIdxCol);
    if (!IsNew()) {
        d.clustered = m_clustered;
        d.keyOptions = m_keyOptions;
        d.keyDisabled = m_keyDisabled;
    }
    d.refSchema = TypedName(cmbRefSchema->currentText());
    d.refTable = TypedName(cmbRefTable->currentText());
    d.refIndex = TypedName(cmbRefIndex->currentText());
    for (int r = 1; r < grdForeign->RowCount(); ++r)
        if (!grdForeign->Cells(0, r).isEmpty() || !grdForeign->Cells(1, r).isEmpty())
            d.pairs.append({grdForeign->Cells(0, r), grdForeign->Cells(1, r)});
    d.deleteAction = DeleteAction(DeleteActionIndex());
    d.updateAction = IsNew() ? NoAction : m_updateAction;
    d.expression = d.kind == Check ? CheckText() : DefaultText();
    d.defColumn = TypedName(cmbDefColumn->currentText());
    d.enabled = chkEnabled->isChecked();
    d.existing = !IsNew();
    d.untrusted = d.existing && m_untrusted;
    d.notForReplication = d.existing && m_notForReplication;
    return d;
}

constraint::TextContext TfrmConst::Context() const
{
    TextContext c;
    IConnectionWindow* conn = OwnerForm();
    c.scriptMode = SourceMode == smText;
    c.databaseOption = ScriptOption.Database;
    c.azure = Azure();
    c.dbVer = Version();
    c.connectionDatabase = conn ? conn->DataBase() : QString();
    c.schemaPrefix = GetSchemaPrefix(ObjectSchema());
    c.refSchemaPrefix = GetSchemaPrefixEx(TypedName(cmbRefSchema->currentText()), ObjectSchema());
    const constraint::Kind kind = ConstKind();
    const bool storage = !Azure() && fraStorage->ObjType() >= 0 &&
                         (kind == Unique || (kind == PrimaryKey && (ScriptOption.Filegroup || SourceMode == smShow)));
    if (storage) {
        QStringList clause;
        fraStorage->GetSourceCreate(clause);
        c.storageClause = clause.value(0);
        c.partitioned = c.storageClause.isEmpty() || fraStorage->StorageKind() == storage::Partition;
    }
    return c;
}

QStringList TfrmConst::GetSourceCreate() const
{
    WaitCursor cursor;
    return constraint::CreateText(Def(), Context());
}

QStringList TfrmConst::GetSourceDrop() const { return constraint::DropText(Def(), Context()); }

QStringList TfrmConst::GetDDL()
{
    QStringList lines = TfrmTableMember::GetDDL();
    if (IsNew())
        return lines;
    // Named before anything is sent: what the drop of the key's index takes and no ADD sets again.
    AskBeforeLosing(QStringLiteral("制約"), m_keyLosses);
    QList<QVariantList> referencing;
    lines = WithReferencingKeys(lines, referencing);
    // A clustered key dropped and added again rebuilds the table's other indexes, which enables
    // the disabled ones: disabled again after it, as read before anything is sent.
    const constraint::Kind kind = ConstKind();
    if ((kind == PrimaryKey || kind == Unique) && Version() >= 9 && m_clustered.value_or(false)) {
        TObjectSession* s = Session();
        const QString schema = ObjectSchema();
        const QString table = TypedName(cmbTableName->currentText());
        QStringList names;
        db::ForEachRow(s, s->Use(Database()) + index::DisabledIndexSql(), {schema, table, ObjectName()},
                       [&names](const db::DataSet& row) { names << db::RowValues(row).value(0).toString(); });
        lines = source::AppendBatch(lines, index::DisableAgainStatements(names, schema, table));
    }
    // The extended properties that go with the DROP (the constraint's, its key index's and those
    // of the foreign keys on the key), written back after everything is added again.
    QList<QVariantList> properties;
    db::ForEachRow(Session(),
                   table::KeyPropertiesQuery(Version(), Database(), ObjectSchema(),
                                             TypedName(cmbTableName->currentText()), ObjectName(), referencing),
                   {}, [&properties](const db::DataSet& row) { properties << db::RowValues(row); });
    return lines + table::MemberPropertyLines(properties, Version(), false);
}

QStringList TfrmConst::WithReferencingKeys(const QStringList& lines, QList<QVariantList>& rows)
{
    const constraint::Kind kind = ConstKind();
    if (kind != PrimaryKey && kind != Unique)
        return lines;
    // The server refuses to drop a key that foreign keys reference (error 3725).
    TObjectSession* s = Session();
    db::ForEachRow(s, s->Use(Database()) + constraint::ReferencingKeySql(Version()),
                   {ObjectSchema(), ObjectName()},
                   [&rows](const db::DataSet& row) { rows << db::RowValues(row); });
    if (rows.isEmpty())
        return lines;
    // A foreign key is added back against the columns it references: once the key has other
    // columns the server refuses that ADD, so such a change is refused here before anything runs.
    // Clustering and storage it follows. A primary key and a unique constraint serve it alike.
    index::IndexDef key;
    key.columns = Items(lstIdxCol);
    key.unique = true;
    const QStringList blocking = index::ForeignKeysLeftBehind(key, rows);
    if (!blocking.isEmpty())
        Warn(QStringLiteral("次の外部キーが参照しているため、このキーの列と一意の設定は変更できません。\n") +
                 blocking.join(QLatin1Char('\n')),
             lstIdxCol);
    const table::ReferencingKeys keys =
        table::ReferencingForeignKeyLines(rows, ObjectSchema(), TypedName(cmbTableName->currentText()));
    const qsizetype at = lines.size() >= 2 && lines.first().startsWith(QStringLiteral("use "), Qt::CaseInsensitive) ? 2 : 0;
    return lines.mid(0, at) + keys.drop + lines.mid(at) + keys.add;
}

void TfrmConst::CheckDefinition()
{
    if (cmbDefDatabase->IsNull())
        Warn(QStringLiteral("データベース名を入力して下さい。"), cmbDefDatabase);
    if (cmbTableName->IsNull())
        Warn(QStringLiteral("テーブルを入力して下さい。"), cmbTableName);
    switch (ConstKind()) {
    case PrimaryKey:
    case Unique:
        if (lstIdxCol->count() == 0)
            Warn(QStringLiteral("列を指定して下さい。"), lstIdxCol);
        break;
    case ForeignKey:
        if (cmbRefSchema->IsNull())
            Warn(QStringLiteral("スキーマを入力して下さい。"), cmbRefSchema);
        if (cmbRefTable->IsNull())
            Warn(QStringLiteral("親テーブルを入力して下さい。"), cmbRefTable);
        if (cmbRefIndex->IsNull())
            Warn(QStringLiteral("インデックスを入力して下さい。"), cmbRefIndex);
        for (int r = 1; r < grdForeign->RowCount(); ++r) {
            if (grdForeign->Cells(1, r).trimmed().isEmpty()) {
                grdForeign->SetCol(1);
                grdForeign->SetRow(r);
                Warn(QStringLiteral("テーブル項目名を入力して下さい。"), grdForeign);
            }
        }
        break;
    case Check:
        if (CheckText().trimmed().isEmpty())
            Warn(QStringLiteral("式を入力して下さい。"), fraMemoC->txtSQL);
        break;
    case Default:
        if (cmbDefColumn->IsNull())
            Warn(QStringLiteral("列を入力して下さい。"), cmbDefColumn);
        if (DefaultText().trimmed().isEmpty())
            Warn(QStringLiteral("式を入力して下さい。"), fraMemoD->txtSQL);
        break;
    }
}

QString TfrmConst::DropStatement() { return constraint::DeleteStatement(Def()); }

void TfrmConst::GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                          const QString& objectName, QIODevice& stream)
{
    std::unique_ptr<TfrmConst> w(
        new TfrmConst(owner ? owner->connectionWidget() : nullptr, database, schema, objectName, QString(), true));
    w->WriteScriptTo(stream);
    Abort();
}

void TfrmConst::GetStorageScript(TqvForm* tableWindow, const QString& database, const QString& schema,
                                 const QString& objectName, QStringList& lines)
{
    std::unique_ptr<TfrmConst> w(new TfrmConst(tableWindow, database, schema, objectName, QString(), true));
    w->SourceMode = tableWindow ? tableWindow->SourceMode : smText;
    w->ShowData(false);
    QStringList add = w->GetSourceCreate();
    RemoveBlankLines(add);
    lines << add;
    Abort();
}

void RegisterConstraintWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmConst", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmConst(owner, r.database, r.schema, r.name, r.tableName);
    })
        .Opens({ObjType::Constraint}, [](OpenRequest& r, const OpenContext& c) { r.tableName = c.parentObject; })
        .Script<TfrmConst>({ObjType::Constraint})
        .Help("constraint");
}

} // namespace qv
