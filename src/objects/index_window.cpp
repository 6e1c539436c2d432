/*
 * Lets the user view, edit, script and re-create one index. The constructor builds the page and
 * starts the load; ShowData reads the catalog into the controls and saves their values as the
 * baseline that IsCreate and IndexStates compare with. Def and Context turn the controls and the
 * last load into plain values, from which the functions of qv::index write the CREATE and DROP
 * text. On apply, GetDDL joins that text with the foreign keys, disabled indexes and extended
 * properties that the drop would lose, and Compile lets the reload take over the new table and
 * schema. The facts kept from the load, such as m_asRead, m_primaryKey and m_loadedUnique, stay
 * valid until the next ShowData.
 */
#include "objects/index_window.h"

#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/ui_helpers.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/source_text.h"
#include "controls/key_action.h"
#include "tables/storage_frame.h"
#include "tables/storage_text.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "objects/constraint_text.h"
#include "tables/define_text.h"
#include "tables/definition_registry.h"
#include "tables/table_recreate.h"
#include "sql/memo_frame.h"
#include "editor/sqlmemo/qvmemo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
DefineKind IndexKind()
{
    DefineKind k;
    k.windowClass = &TfrmIndex::staticMetaObject;
    k.objType = ObjType::Index;
    k.word = QStringLiteral("INDEX");
    k.settingsKey = QStringLiteral("INDEX");
    k.menuTitle = QStringLiteral("INDEX(&O)");
    k.hasOutput = true;
    k.hasSchema = true;
    k.hasSource = true;
    return k;
}

// Shows each key column with its order after its name ("ASC", "DESC"); the item keeps the
// name alone, which is what the statements read.
class KeyOrderDelegate : public QStyledItemDelegate {
public:
    KeyOrderDelegate(QObject* parent, const QSet<QString>& descending)
        : QStyledItemDelegate(parent), m_descending(descending)
    {
    }

    // The order is added only to the painted text. A column whose name is not in the set shows
    // ASC, so a newly added key column needs no entry of its own.
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        const QString name = value.toString();
        return name + (m_descending.contains(name) ? QStringLiteral("  DESC") : QStringLiteral("  ASC"));
    }

private:
    // A reference to the window's own set and not a copy: ShowData refills the set in place and
    // the list shows the new order without being told. The set has to live as long as the delegate
    // paints.
    const QSet<QString>& m_descending;
};

// The caption of an existing index names its table: "INDEX - db.schema.table.name @ server.db".
QString IndexCaption(IConnectionWindow* conn, const QString& database, const QString& schema, const QString& table,
                     const QString& name)
{
    // The table goes into the name part because index names are unique only within a table: IX1 on
    // T1 and IX1 on T2 get the captions "T1.IX1" and "T2.IX1". Without a connection, server and
    // current database are passed as empty texts.
    return DefineCaption(QStringLiteral("INDEX"), false, database, schema, table + QLatin1Char('.') + name,
                         conn ? conn->Server() : QString(), conn ? conn->DataBase() : QString(), true);
}

// One window per index, by the caption that names its table; "" (a new index, script mode)
// checks nothing.
QString OpenIndexCaption(QObject* owner, const QString& database, const QString& schema, const QString& name,
                         const QString& table, bool scriptMode)
{
    if (scriptMode || name.trimmed().isEmpty())
        return QString();
    return IndexCaption(ConnectionOfOwner(owner), database, schema, table, name);
}

QToolButton* ToolButton(QWidget* parent, int image, const QString& text, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(imgMain(image));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
}

TqvListBox* ListBox(QWidget* parent, const char* name)
{
    auto* l = new TqvListBox(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Several rows can be marked at once; AddSelected and RemoveSelected work through all marked
    // rows.
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return l;
}

// A key column's name (an entry that shows its sort order keeps the name apart).
QString ItemName(const QListWidgetItem* item)
{
    // Rows of the included and table column lists are added as plain text and carry no UserRole
    // value, so their text is the name.
    const QVariant name = item->data(Qt::UserRole);
    return name.isValid() ? name.toString() : item->text();
}

QStringList ListTexts(const QListWidget* list)
{
    // The row order is kept, and for the key list it is the key order: Def passes it on as the
    // order of the columns in the statement.
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << ItemName(list->item(i));
    return out;
}

// A key column's item: its name (the list's delegate shows the sort order after it).
QListWidgetItem* KeyItem(const QString& name)
{
    auto* item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, name);
    return item;
}

} // namespace

TfrmIndex::TfrmIndex(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                     TOpenMode mode, const QString& tableName)
    : TfrmIndex(owner, database, schema, objectName, mode, tableName, false)
{
}

// The caption for the search of an open window is worked out from the arguments alone, since no
// member of this window exists yet while the base's arguments are evaluated.
TfrmIndex::TfrmIndex(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                     TOpenMode mode, const QString& tableName, bool scriptMode)
    : TfrmTableMember(BringOpenForward(owner, staticMetaObject,
                                       OpenIndexCaption(owner, database, schema, objectName, tableName, scriptMode)),
                      IndexKind(), DefineArgs{database, schema, objectName, mode}, scriptMode),
      FTableName(tableName)
{
    setObjectName(QStringLiteral("frmIndex"));
    BuildPage();
    IConnectionWindow* conn = OwnerForm();
    const bool azure = conn && conn->IsAzure();
    // Without a connection the version counts as 99, so every "from version n" test below passes
    // and the page offers its newer options.
    const int ver = conn ? conn->DBVer() : 99;
    if (azure)
        chkFillFactor->hide();
    chkAddColumn->setEnabled(ver >= 9);
    // Column store is offered from version 11 on and not on Azure; ColumnStoreRule applies the
    // same limit whenever another box changes.
    chkColumnStore->setEnabled(!(ver <= 10 || azure));
    FilterRule();
    lblFilter->setVisible(ver >= 10);
    txtFilter->setVisible(ver >= 10);
    if (!scriptMode)
        resize(946, 498);
    // On Azure the storage frame is never initialised, which StorageReady takes into account. In
    // script mode the initialisation is left to ShowData, which does it only when
    // ScriptOption.Filegroup is set.
    if (azure)
        pagObject->setTabVisible(pagObject->indexOf(tabStorage), false);
    else if (!scriptMode)
        fraStorage->Init(database, schema, objectName, tableName);
    // The load writes into the controls and the storage frame, so BuildPage and the version rules
    // have to be done before it.
    Start();
    if (!scriptMode && tableName.isEmpty() && !IsNew()) {
        // The table found by the load, as the catalog names it.
        FTableName = cmbTableName->currentText();
        if (fraStorage->ObjType() >= 0)
            fraStorage->SetTableName(FTableName);
        // The caption contains FTableName, so it is written again now that the name is known.
        ChangedIsNew();
    }
}

// WirePage has to come last: it connects to controls that the two builders and the storage page
// create, and the starting states set while building then run no handler and count as no change.
void TfrmIndex::BuildPage()
{
    QWidget* header = BuildHeader();
    QLayout* lists = BuildColumnLists();
    auto* page = new QVBoxLayout(tabDefine);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(header);
    page->addLayout(lists, 1);

    fraStorage = new TfraStorage(this);
    tabStorage = AddFramePage(QStringLiteral("tabStorage"), QStringLiteral("領域情報"), fraStorage);
    WirePage();
}

// The upper part: the table, the index's flags, the fill factor and the filter.
QWidget* TfrmIndex::BuildHeader()
{
    auto* body1 = new QWidget(tabDefine);
    body1->setObjectName(QStringLiteral("pnlBody1"));
    auto* top = new QGridLayout(body1);
    top->setContentsMargins(8, 8, 8, 4);
    lblTableName = new QLabel(QStringLiteral("テーブル"), body1);
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    const auto combo = [&](const char* name) {
        auto* c = new TqvDropDownCombo(body1);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setMinimumContentsLength(14);
        return c;
    };
    cmbTableOwner = combo("cmbTableOwner");
    cmbTableName = combo("cmbTableName");
    const auto check = [&](const QString& text, const char* name) {
        auto* c = new TqvCheckBox(text, body1);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    chkUnique = check(QStringLiteral("一意"), "chkUnique");
    chkCluster = check(QStringLiteral("クラスタ"), "chkCluster");
    chkFillFactor = check(QStringLiteral("FillFactorを設定する"), "chkFillFactor");
    txtFillFactorPercent = new TqvNumEdit(body1);
    txtFillFactorPercent->setObjectName(QStringLiteral("txtFillFactorPercent"));
    // Three digits are enough for "100" but also let "999" through; FillFactorProblem turns down
    // values above 100 in CheckDefinition.
    txtFillFactorPercent->setMaxLength(3);
    txtFillFactorPercent->setMaximumWidth(txtFillFactorPercent->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    lblPercent = new QLabel(QStringLiteral("%"), body1);
    chkPadIndex = check(QStringLiteral("パディング"), "chkPadIndex");
    chkPadIndex->setToolTip(QStringLiteral("中間レベルのページにも FillFactor を適用します。"));
    chkPadIndex->setVisible(false);
    lblFilter = new QLabel(QStringLiteral("フィルタ"), body1);
    txtFilter = new TqvStrEdit(body1);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(QStringLiteral("例: [Status] = N'受付'"));
    lblFilter->setBuddy(txtFilter);
    chkEnable = check(QStringLiteral("有効"), "chkEnable");
    chkEnable->setChecked(true);
    chkAddColumn = check(QStringLiteral("付加列"), "chkAddColumn");
    chkColumnStore = check(QStringLiteral("カラムストア"), "chkColumnStore");
    // chkFillFactor starts unchecked and so sends no toggled signal; its dependent fields are
    // therefore hidden here by hand, as chkPadIndex is above. chkFillFactorClick shows them later.
    txtFillFactorPercent->setVisible(false);
    txtFillFactorPercent->setEnabled(false);
    lblPercent->setVisible(false);

    top->addWidget(lblTableName, 0, 0);
    auto* tables = new QHBoxLayout;
    tables->addWidget(cmbTableOwner, 1);
    tables->addWidget(new QLabel(QStringLiteral("."), body1));
    tables->addWidget(cmbTableName, 2);
    top->addLayout(tables, 0, 1);
    auto* checks = new QHBoxLayout;
    checks->setSpacing(14);
    checks->addWidget(chkUnique);
    checks->addWidget(chkCluster);
    auto* fill = new QHBoxLayout;
    fill->setSpacing(4);
    fill->addWidget(chkFillFactor);
    fill->addWidget(txtFillFactorPercent);
    fill->addWidget(lblPercent);
    fill->addWidget(chkPadIndex);
    checks->addLayout(fill);
    checks->addWidget(chkEnable);
    checks->addWidget(chkAddColumn);
    checks->addWidget(chkColumnStore);
    checks->addStretch(1);
    top->addLayout(checks, 1, 0, 1, 2);
    top->addWidget(lblFilter, 2, 0);
    top->addWidget(txtFilter, 2, 1);
    top->setColumnStretch(1, 1);
    return body1;
}

// The lower part: the key columns and the included columns (left), the table's columns (right).
QLayout* TfrmIndex::BuildColumnLists()
{
    // Left: the key columns and (below) the included columns, each with its buttons.
    auto* body2 = new QWidget(tabDefine);
    body2->setObjectName(QStringLiteral("PnlBody2"));
    auto* left = new QVBoxLayout(body2);
    left->setContentsMargins(8, 0, 0, 8);
    // Builds one captioned list with its add and remove buttons and puts it into the left column.
    // The buttons and the list are reference parameters, so each call fills the window's own
    // members, which WirePage and the click handlers use afterwards.
    const auto columnPanel = [&](const char* panelName, const QString& caption, const char* listName,
                                 QToolButton*& ins, QToolButton*& del, const char* insName, const char* delName,
                                 TqvListBox*& list) {
        auto* panel = new QWidget(body2);
        panel->setObjectName(QString::fromLatin1(panelName));
        auto* v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new QLabel(caption, panel));
        auto* h = new QHBoxLayout;
        list = ListBox(panel, listName);
        h->addWidget(list, 1);
        auto* buttons = new QVBoxLayout;
        buttons->addStretch(1);
        ins = ToolButton(panel, 32, QStringLiteral("追加"), insName);
        del = ToolButton(panel, 33, QStringLiteral("削除"), delName);
        buttons->addWidget(ins);
        buttons->addWidget(del);
        buttons->addStretch(1);
        h->addLayout(buttons);
        v->addLayout(h, 1);
        left->addWidget(panel, 1);
        return panel;
    };
    pnlNormalBody = columnPanel("pnlNormalBody", QStringLiteral("インデックスの列"), "lstIdxCol", btnIns, btnDel, "btnIns",
                                "btnDel", lstIdxCol);
    pnlGeneralAddColumn = columnPanel("pnlGeneralAddColumn", QStringLiteral("付加列"), "lstAddColumn", btnIns2, btnDel2,
                                      "btnIns2", "btnDel2", lstAddColumn);
    // Stays hidden until chkAddColumnClick or a load with included columns shows it.
    pnlGeneralAddColumn->setVisible(false);

    auto* body3 = new QWidget(tabDefine);
    body3->setObjectName(QStringLiteral("PnlBody3"));
    auto* right = new QVBoxLayout(body3);
    right->setContentsMargins(0, 0, 8, 8);
    right->addWidget(new QLabel(QStringLiteral("テーブルの列"), body3));
    lstTabCol = ListBox(body3, "lstTabCol");
    right->addWidget(lstTabCol, 1);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(12);
    lower->addWidget(body2, 1);
    lower->addWidget(body3, 1);
    return lower;
}

// Change tracking, the flags' and buttons' handlers, the table name's exits and drop-downs.
void TfrmIndex::WirePage()
{
    // The column lists are missing here because AddSelected and RemoveSelected report their
    // changes through Changed themselves.
    for (QWidget* w : {static_cast<QWidget*>(cmbTableOwner), static_cast<QWidget*>(cmbTableName),
                       static_cast<QWidget*>(txtFillFactorPercent), static_cast<QWidget*>(chkEnable),
                       static_cast<QWidget*>(chkUnique), static_cast<QWidget*>(chkCluster),
                       static_cast<QWidget*>(chkFillFactor), static_cast<QWidget*>(chkAddColumn),
                       static_cast<QWidget*>(chkColumnStore), static_cast<QWidget*>(chkPadIndex),
                       static_cast<QWidget*>(txtFilter)})
        TrackChanges(w);
    // The boxes are followed by toggled and not by clicked, so the handlers also run when ShowData
    // or another handler sets a box in code. Unchecking chkFillFactor from chkColumnStoreClick,
    // for example, hides the percent field too.
    connect(chkUnique, &QCheckBox::toggled, this, [this] { chkUniqueClick(); });
    connect(chkCluster, &QCheckBox::toggled, this, [this] { chkClusterClick(); });
    connect(chkFillFactor, &QCheckBox::toggled, this, [this] { chkFillFactorClick(); });
    connect(chkAddColumn, &QCheckBox::toggled, this, [this] { chkAddColumnClick(); });
    connect(chkColumnStore, &QCheckBox::toggled, this, [this] { chkColumnStoreClick(); });
    connect(btnIns, &QToolButton::clicked, this, [this] { btnInsClick(); });
    connect(btnDel, &QToolButton::clicked, this, [this] { btnDelClick(); });
    connect(btnIns2, &QToolButton::clicked, this, [this] { btnIns2Click(); });
    connect(btnDel2, &QToolButton::clicked, this, [this] { btnDel2Click(); });
    // Double-click and Enter in the table's columns add to the key list; a column gets into the
    // included list only by btnIns2.
    connect(lstTabCol, &QListWidget::itemDoubleClicked, this, [this] { btnInsClick(); });
    connect(lstIdxCol, &QListWidget::itemDoubleClicked, this, [this] { btnDelClick(); });
    connect(lstAddColumn, &QListWidget::itemDoubleClicked, this, [this] { btnDel2Click(); });
    lstTabCol->installEventFilter(new TqvKeyAction(this, Qt::Key_Return, [this] { btnInsClick(); }));
    lstIdxCol->installEventFilter(new TqvKeyAction(this, Qt::Key_Delete, [this] { btnDelClick(); }));
    lstIdxCol->setItemDelegate(new KeyOrderDelegate(lstIdxCol, m_descending));
    lstAddColumn->installEventFilter(new TqvKeyAction(this, Qt::Key_Delete, [this] { btnDel2Click(); }));
    // Makes a slot out of an exit method and runs it inside Guard, as the exits can query the
    // catalog through ShowTabCol.
    const auto guarded = [this](void (TfrmIndex::*f)()) { return [this, f] { Guard([&] { (this->*f)(); }); }; };
    // Picking an entry and then leaving the field can call the same exit twice. The exit compares
    // with m_boundTable, so the second call finds the table already loaded and leaves the key list
    // alone.
    connect(cmbTableName, &QComboBox::activated, this, guarded(&TfrmIndex::cmbTableNameExit));
    connect(cmbTableName->lineEdit(), &QLineEdit::editingFinished, this, guarded(&TfrmIndex::cmbTableNameExit));
    connect(cmbTableOwner, &QComboBox::activated, this, guarded(&TfrmIndex::cmbTableOwnerExit));
    connect(cmbTableOwner->lineEdit(), &QLineEdit::editingFinished, this, guarded(&TfrmIndex::cmbTableOwnerExit));
    cmbTableOwner->OnDropDown = [this] {
        FillDropDown(cmbTableOwner, [this] {
            QStringList list;
            Session()->GetUser(list, Database(), false);
            return list;
        });
    };
    // The owner is read each time the fill function runs, not when it is set up here, so the
    // tables asked for are those of the owner typed at that moment.
    cmbTableName->OnDropDown = [this] {
        FillDropDown(cmbTableName, [this] {
            QStringList list;
            Session()->GetObject(list, Database(), TypedName(cmbTableOwner->currentText()), QStringLiteral("TABLE"));
            return list;
        });
    };
}

// Both omDefine and omData lead to the definition page, as an index has no data page of its own;
// other modes open the source page.
QWidget* TfrmIndex::PageForMode(TOpenMode mode)
{
    switch (mode) {
    case omDefine:
    case omData: return tabDefine;
    default: return tabSource; // the form's own page
    }
}

void TfrmIndex::ChangedIsNew()
{
    // The base goes first so that the title set below is the one that stays. It comes from
    // IndexCaption, as does the caption the constructor searches by, and the two have to stay the
    // same for an open index to be found.
    TfrmDefine::ChangedIsNew();
    if (ScriptMode() || IsNew())
        return;
    setWindowTitle(IndexCaption(OwnerForm(), Database(), ObjectSchema(), FTableName,
                                ObjectName()));
}

void TfrmIndex::Changed()
{
    SetModified(true);
    actCompile->setEnabled(true);
}

// Column store is possible unless one of the other boxes is checked (or the server cannot).
void TfrmIndex::ColumnStoreRule(std::initializer_list<TqvCheckBox*> others)
{
    IConnectionWindow* conn = OwnerForm();
    const int ver = conn ? conn->DBVer() : 99;
    bool enable = !(ver <= 10 || (conn && conn->IsAzure()));
    // The caller passes the boxes other than the one just cleared. On version 11, clearing
    // chkFillFactor while chkUnique is checked still gives false, because one checked box is
    // enough to rule column store out.
    for (TqvCheckBox* c : others)
        if (c->isChecked())
            enable = false;
    chkColumnStore->setEnabled(enable);
}

// A filter needs version 10 and a nonclustered row-store index that is no PRIMARY KEY or UNIQUE
// constraint.
void TfrmIndex::FilterRule()
{
    IConnectionWindow* conn = OwnerForm();
    // The index counts as a key only while chkUnique is checked: with the flag taken off it comes
    // back as a plain index, which may have a filter.
    const bool key = !IsNew() && (m_primaryKey || m_uniqueConstraint) && chkUnique->isChecked();
    const bool possible =
        (!conn || conn->DBVer() >= 10) && !chkCluster->isChecked() && !chkColumnStore->isChecked() && !key;
    txtFilter->setEnabled(possible);
    // The text is removed and not just greyed out, so checking chkCluster and clearing it again
    // leaves an empty filter.
    if (!possible)
        txtFilter->clear();
}

void TfrmIndex::chkUniqueClick()
{
    FilterRule();
    if (chkUnique->isChecked())
        chkColumnStore->setEnabled(false);
    else
        ColumnStoreRule({chkCluster, chkAddColumn, chkFillFactor});
}

void TfrmIndex::chkClusterClick()
{
    FilterRule();
    IConnectionWindow* conn = OwnerForm();
    // A clustered index takes no included columns, and before version 9 there are none at all.
    // Clearing the box also runs chkAddColumnClick, which empties the included list.
    if (chkCluster->isChecked() || (conn && conn->DBVer() < 9)) {
        chkAddColumn->setChecked(false);
        chkAddColumn->setEnabled(false);
        chkColumnStore->setEnabled(false);
    } else {
        chkAddColumn->setEnabled(true);
        ColumnStoreRule({chkUnique, chkAddColumn, chkFillFactor});
    }
}

void TfrmIndex::chkFillFactorClick()
{
    const bool on = chkFillFactor->isChecked();
    txtFillFactorPercent->setEnabled(on);
    txtFillFactorPercent->setVisible(on);
    lblPercent->setVisible(on);
    chkPadIndex->setVisible(on);
    // Def reads chkPadIndex whether it is visible or not, so a hidden box left checked would still
    // ask for padding.
    if (!on)
        chkPadIndex->setChecked(false);
    if (on)
        chkColumnStore->setEnabled(false);
    else
        ColumnStoreRule({chkCluster, chkUnique, chkAddColumn});
}

void TfrmIndex::chkAddColumnClick()
{
    const bool on = chkAddColumn->isChecked();
    pnlGeneralAddColumn->setVisible(on);
    if (on) {
        chkColumnStore->setEnabled(false);
    } else {
        ColumnStoreRule({chkCluster, chkUnique, chkFillFactor});
        // Def reads this list without looking at the box, so emptying it is what takes the
        // included columns out of the definition.
        lstAddColumn->clear();
    }
}

void TfrmIndex::chkColumnStoreClick()
{
    FilterRule();
    const bool on = chkColumnStore->isChecked();
    // chkCluster has to come before chkAddColumn. Clearing chkCluster runs chkClusterClick, which
    // can enable chkAddColumn again; its own later turn in the loop then disables it.
    for (TqvCheckBox* c : {chkCluster, chkUnique, chkAddColumn, chkFillFactor}) {
        if (on)
            c->setChecked(false);
        c->setEnabled(!on);
    }
    // The loop has just enabled all four boxes, so for a server before version 9 the included
    // columns are switched off again.
    if (!on) {
        IConnectionWindow* conn = OwnerForm();
        if (conn && conn->DBVer() < 9)
            chkAddColumn->setEnabled(false);
    }
}

void TfrmIndex::AddSelected(TqvListBox* target)
{
    // A column may stand in only one of the two lists, and once. With Id and Name marked and Id
    // already a key, adding to the included columns takes Name alone. The names are compared
    // exactly.
    const QStringList keys = ListTexts(lstIdxCol);
    const QStringList included = ListTexts(lstAddColumn);
    for (int i = 0; i < lstTabCol->count(); ++i) {
        QListWidgetItem* item = lstTabCol->item(i);
        if (!item->isSelected())
            continue;
        const QString name = item->text();
        if (keys.contains(name) || included.contains(name) || ListTexts(target).contains(name))
            continue;
        // The key list needs items with the name in UserRole, as its delegate adds the sort order
        // to what is shown; the included list shows plain names.
        if (target == lstIdxCol)
            target->addItem(KeyItem(name));
        else
            target->addItem(name);
        Changed();
    }
}

void TfrmIndex::RemoveSelected(TqvListBox* list)
{
    // Runs from the end because taking a row out moves the later ones up. With rows 1 and 2
    // marked, a forward run would remove row 1, find the old row 2 at position 1 and step past it.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->item(i)->isSelected()) {
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete list->takeItem(i);
            Changed();
        }
    }
}

void TfrmIndex::btnInsClick() { AddSelected(lstIdxCol); }
void TfrmIndex::btnDelClick() { RemoveSelected(lstIdxCol); }
void TfrmIndex::btnIns2Click() { AddSelected(lstAddColumn); }
void TfrmIndex::btnDel2Click() { RemoveSelected(lstAddColumn); }

void TfrmIndex::cmbTableNameExit()
{
    // The columns are loaded only when the table differs from the one last loaded, because
    // ShowTabCol empties the key list; merely passing through the field must not cost the user the
    // chosen keys.
    const QString table = TypedName(cmbTableName->currentText());
    if (table != m_boundTable && !TypedName(cmbTableOwner->currentText()).isEmpty() && !table.isEmpty())
        ShowTabCol();
}

void TfrmIndex::cmbTableOwnerExit()
{
    const QString owner = TypedName(cmbTableOwner->currentText());
    if (owner != m_boundOwner && !owner.isEmpty() && TypedName(cmbTableName->currentText()).isEmpty())
        ShowTabCol();
}

void TfrmIndex::ShowTabCol()
{
    WaitCursor cursor;
    lstTabCol->clear();
    m_boundOwner = TypedName(cmbTableOwner->currentText());
    m_boundTable = TypedName(cmbTableName->currentText());
    TObjectSession* s = Session();
    lstTabCol->addItems(db::ColumnTexts(s, s->Use(Database()) + index::TableColumnSql(), {m_boundOwner, m_boundTable}));
    lstIdxCol->clear(); // another table: its key columns start afresh
}

// Tells whether the storage frame may be asked for its definition or clause. No connection counts
// as not Azure, so ObjType alone decides then.
bool TfrmIndex::StorageReady() const
{
    IConnectionWindow* conn = OwnerForm();
    return !(conn && conn->IsAzure()) && fraStorage->ObjType() >= 0;
}

// Loads the page in a fixed order: reset every control, read the catalog, fill the controls, save
// the baseline, then build the source text. isDrop chooses the DROP instead of the CREATE text for
// the source page. A failed lookup leaves by Abort with the page already reset.
void TfrmIndex::ShowData(bool isDrop)
{
    WaitCursor cursor;
    IConnectionWindow* conn = OwnerForm();
    const int ver = conn ? conn->DBVer() : 99;
    const bool azure = conn && conn->IsAzure();
    if (m_applying) {
        // After an applied change: the index lives in its table's schema and on its table.
        m_applying = false;
        FTableName = TypedName(cmbTableName->currentText());
        if (fraStorage->ObjType() >= 0)
            fraStorage->SetTableName(FTableName);
        if (ObjectSchema() != TypedName(cmbTableOwner->currentText())) {
            // Blocked so that correcting the schema is not taken for a choice made by the user.
            const QSignalBlocker block(cmbSchema);
            cmbSchema->setEditText(TypedName(cmbTableOwner->currentText()));
        }
    }
    // Column store is cleared first: if it was on, its handler enables the boxes that it had
    // locked.
    chkColumnStore->setChecked(false);
    chkCluster->setChecked(false);
    chkUnique->setChecked(false);
    chkEnable->setChecked(true);
    // ALTER INDEX with DISABLE exists from version 9 on, so older servers cannot switch the flag.
    chkEnable->setEnabled(ver >= 9);
    chkFillFactor->setChecked(false);
    txtFillFactorPercent->clear();
    chkPadIndex->setChecked(false);
    txtFilter->clear();
    {
        const QSignalBlocker b1(cmbTableOwner), b2(cmbTableName);
        cmbTableOwner->setEditText(ObjectSchema());
        cmbTableName->setEditText(FTableName);
    }
    lstIdxCol->clear();
    lstAddColumn->clear();
    lstTabCol->clear();
    m_descending.clear();
    // With these empty, the first table entered for a new index differs from the bound one, and
    // the exit loads its columns.
    m_boundOwner.clear();
    m_boundTable.clear();
    m_primaryKey = m_uniqueConstraint = m_loadedUnique = false;
    m_loadedTable.clear();
    m_asRead = table::CatalogIndex();
    m_readFound = false;
    chkAddColumn->setChecked(false);
    // A script reads the storage only if its clause is wanted; the window reads it whenever the
    // server is not Azure.
    if (!azure && (ScriptOption.Filegroup || !ScriptMode()))
        fraStorage->Init(Database(), ObjectSchema(), ObjectName(), FTableName);

    if (IsNew()) {
        if (!TypedName(cmbTableOwner->currentText()).isEmpty() && !TypedName(cmbTableName->currentText()).isEmpty())
            ShowTabCol();
    } else {
        TObjectSession* s = Session();
        const QString use = s->Use(Database());
        const QString owner = TypedName(cmbTableOwner->currentText());
        const QList<QStringList> found =
            s->OpenRows(use + index::IndexSql(ver, Database(), owner, TypedName(cmbTableName->currentText())),
                        {ObjectName(), owner});
        // The message appears only in the window and a script run stays silent, but both stop
        // here, since the code below takes the first row for granted.
        if (found.isEmpty()) {
            if (SourceMode == smShow)
                Box(QStringLiteral("オブジェクトが見つからないか、参照できませんでした。"), MB_OK | MB_ICONERROR);
            Abort();
        }
        // The table comes from the row found and not from the field, which is empty when the index
        // was opened by schema and name alone. The reads below need it as a parameter.
        const QString table = found.first().value(1);
        const QStringList params{ObjectSchema(), table, ObjectName()};
        const QList<QStringList> keys = s->OpenRows(use + index::KeyColumnSql(ver), params);
        const QStringList included =
            ver >= 9 ? db::ColumnTexts(s, use + index::IncludedColumnSql(), params) : QStringList();
        const index::IndexDef def = index::IndexFromCatalog(ver, found.first(), keys, included);
        {
            // The options the page does not show and the kind, as the catalog holds them.
            QList<QVariantList> rows;
            db::ForEachRow(s, table::IndexDefinitionQuery(ver, Database(), true, azure), {owner, table},
                           [&rows](const db::DataSet& row) { rows << db::RowValues(row); });
            m_readFound = index::FindCatalogIndex(rows, ObjectName(), &m_asRead);
        }
        // Kept before the boxes are set: checking chkUnique runs FilterRule, which reads the two
        // key flags. m_loadedUnique and m_loadedTable also keep the state of the server while the
        // user edits, for DropAndCreateLines.
        m_primaryKey = def.primaryKey;
        m_uniqueConstraint = def.uniqueConstraint;
        m_loadedUnique = def.unique;
        m_loadedTable = def.table;
        {
            const QSignalBlocker b1(cmbDatabase), b2(cmbTableName);
            cmbDatabase->setEditText(def.database);
            cmbTableName->setEditText(def.table);
        }
        // An index opened without its table gives the frame the name now, before ShowDefine reads
        // by it.
        if (FTableName.isEmpty() && fraStorage->ObjType() >= 0 && fraStorage->TableName().isEmpty())
            fraStorage->SetTableName(def.table);
        if (StorageReady())
            fraStorage->ShowDefine();
        chkCluster->setChecked(def.clustered);
        chkColumnStore->setChecked(def.columnStore);
        chkUnique->setChecked(def.unique);
        chkEnable->setChecked(def.enabled);
        chkFillFactor->setChecked(def.fillFactorOn);
        if (def.fillFactorOn)
            txtFillFactorPercent->setText(def.fillFactor);
        chkPadIndex->setChecked(def.padIndex);
        // The filter comes after the flags, whose handlers run FilterRule and could clear the text
        // again.
        txtFilter->setText(def.filter);
        // Called directly as well, because a box that kept its state sent no signal and the key
        // flags may have changed since the last load.
        FilterRule();

        // Has to come before the key columns are filled in, as it empties their list.
        ShowTabCol();
        m_descending = def.descending;
        for (const QString& column : def.columns)
            lstIdxCol->addItem(KeyItem(column));
        lstAddColumn->addItems(def.included);
        if (lstAddColumn->count() > 0) {
            const QSignalBlocker block(chkAddColumn); // keeps the list just read
            chkAddColumn->setChecked(true);
            // With its signal blocked the box does not run chkAddColumnClick, so the panel is
            // shown and column store locked by hand.
            pnlGeneralAddColumn->setVisible(true);
            chkColumnStore->setEnabled(false);
        }
    }
    // From here on the values just loaded are what IsChanged compares with.
    chkCluster->Save();
    chkColumnStore->Save();
    chkUnique->Save();
    chkFillFactor->Save();
    txtFillFactorPercent->Save();
    cmbDatabase->Save();
    cmbTableOwner->Save();
    cmbTableName->Save();
    if (fraStorage->ObjType() >= 0)
        fraStorage->Save();
    // The key columns are kept as one text, so their order counts too: "Id\nName" against
    // "Name\nId" is a change and makes IsCreate true.
    FlstIdxColSave = ListTexts(lstIdxCol).join(QLatin1Char('\n'));
    // Comes after the baseline is saved, as the text depends on IsCreate through Context. With
    // another page active the source is left empty instead of being built.
    if (SourceMode == smShow)
        SetSourceLines(SourcePageActive() ? (isDrop ? GetSourceDrop() : GetSourceCreate()) : QStringList());
    // Comes last, because filling the tracked controls above can itself mark the window as
    // modified.
    SetModified(false);
}

// Answers whether the index has to be made anew; Context passes the result to CreateText. A fill
// factor changed from 80 to 90 and nothing else gives false, and for an enabled index from version
// 9 on the text then ends with a REBUILD. Script mode and the source page always count as a fresh
// CREATE.
bool TfrmIndex::IsCreate() const
{
    return IsNew() || SourceMode == smText || SourcePageActive() || (fraStorage->ObjType() >= 0 && fraStorage->IsCreate()) ||
           chkCluster->IsChanged() || chkUnique->IsChanged() || cmbTableOwner->IsChanged() ||
           cmbTableName->IsChanged() || ListTexts(lstIdxCol).join(QLatin1Char('\n')) != FlstIdxColSave;
}

// Mixes two sources: names, columns and flags are the present state of the page, while the key
// flags, asRead, options and loaded are those of the last load. Comparing the two is how
// EnforcesKey and StaysKey can tell a key that lost its uniqueness.
index::IndexDef TfrmIndex::Def() const
{
    index::IndexDef d;
    d.database = Database();
    d.schema = ObjectSchema();
    d.name = ObjectName();
    d.tableOwner = TypedName(cmbTableOwner->currentText());
    d.table = TypedName(cmbTableName->currentText());
    d.columns = ListTexts(lstIdxCol);
    d.descending = m_descending;
    d.included = ListTexts(lstAddColumn);
    d.unique = chkUnique->isChecked();
    d.clustered = chkCluster->isChecked();
    d.columnStore = chkColumnStore->isChecked();
    d.enabled = chkEnable->isChecked();
    d.fillFactorOn = chkFillFactor->isChecked();
    d.fillFactor = txtFillFactorPercent->text();
    d.padIndex = chkPadIndex->isChecked();
    // A disabled field means the index cannot have a filter, so none is passed on whatever the
    // field holds.
    d.filter = txtFilter->isEnabled() ? txtFilter->text() : QString();
    d.primaryKey = m_primaryKey;
    d.uniqueConstraint = m_uniqueConstraint;
    d.asRead = m_asRead;
    // The page has no controls for these options, so a re-create can only write them back as read.
    // For a new index m_asRead is empty and they keep their defaults.
    d.options = m_asRead.options;
    d.loaded = m_readFound;
    return d;
}

QStringList TfrmIndex::IndexStates() const
{
    PageChanges c;
    // Both boxes count as one change since the catalog holds them in one value: type 1 is
    // clustered, type 6 nonclustered column store.
    c.clustered = chkCluster->IsChanged() || chkColumnStore->IsChanged();
    c.unique = chkUnique->IsChanged();
    c.fillFactor = chkFillFactor->IsChanged() || txtFillFactorPercent->IsChanged();
    c.padIndex = chkPadIndex->IsChanged();
    c.filter = txtFilter->IsChanged();
    c.storage = fraStorage->ObjType() >= 0 && fraStorage->IsCreate();
    c.enabled = chkEnable->IsChanged();
    return PageStates(c);
}

// Translates the page's changes into the names of the catalog values they replace. It works from
// the flags passed in and touches no control. One change can give several names, as old and new
// catalogs call the same setting differently.
QStringList TfrmIndex::PageStates(const PageChanges& changed)
{
    // The options the page does not show are written back as read (Def); IGNORE_DUP_KEY goes
    // where the uniqueness goes, and with it a key the index was. Before 2005 the flags of
    // sysindexes.status and INDEXPROPERTY.
    QStringList out;
    if (changed.clustered)
        out << QStringLiteral("type") << QStringLiteral("type_desc") << QStringLiteral("IsClustered");
    if (changed.unique)
        out << QStringLiteral("is_unique") << QStringLiteral("IsUnique") << QStringLiteral("ignore_dup_key")
            << QStringLiteral("is_primary_key") << QStringLiteral("is_unique_constraint");
    if (changed.fillFactor)
        out << QStringLiteral("fill_factor");
    if (changed.padIndex)
        out << QStringLiteral("is_padded") << QStringLiteral("IsPadIndex");
    if (changed.filter)
        out << QStringLiteral("has_filter") << QStringLiteral("filter_definition");
    if (changed.storage)
        out << QStringLiteral("filegroup");
    if (changed.enabled)
        out << QStringLiteral("is_disabled");
    // The status value packs several flags together, so each of these changes touches it. A change
    // of padding alone gives "is_padded", "IsPadIndex" and "status".
    if (changed.clustered || changed.unique || changed.padIndex)
        out << QStringLiteral("status");
    return out;
}

index::TextContext TfrmIndex::Context() const
{
    index::TextContext c;
    IConnectionWindow* conn = OwnerForm();
    c.dbVer = conn ? conn->DBVer() : 99;
    c.azure = conn && conn->IsAzure();
    c.scriptMode = SourceMode == smText;
    c.databaseOption = ScriptOption.Database;
    c.connectionDatabase = conn ? conn->DataBase() : QString();
    c.ownerPrefix = GetSchemaPrefixEx(TypedName(cmbTableOwner->currentText()), ObjectSchema());
    c.isCreate = IsCreate();
    // The window always writes the storage clause when the frame is ready; a script does so only
    // with the Filegroup option.
    if (StorageReady() && (ScriptOption.Filegroup || SourceMode == smShow)) {
        QStringList clause;
        fraStorage->GetSourceCreate(clause);
        // value(0) gives an empty text when the frame wrote no line. CreateText then leaves the
        // clause out, and the index counts as staying with its table, hence partitioned.
        c.storageClause = clause.value(0);
        c.partitioned = c.storageClause.isEmpty() || fraStorage->StorageKind() == storage::Partition;
    }
    return c;
}

QStringList TfrmIndex::GetSourceCreate() const { return index::CreateText(Def(), Context()); }

// The table is part of the file name so that indexes of the same name on two tables do not share a
// file: IX1 on dbo.T1 gives "dbo.T1.IX1.sql".
QString TfrmIndex::OutputFileName() const
{
    return ObjectSchema() + QLatin1Char('.') + TableName() + QLatin1Char('.') + ObjectName() +
           QStringLiteral(".sql");
}

QStringList TfrmIndex::GetSourceDrop() const { return index::DropText(Def(), Context()); }

void TfrmIndex::CheckDefinition()
{
    // An XML or spatial index, for example, has settings the page cannot show, so it may be
    // changed only through its source text.
    if (!index::Modelled(Def()) && !SourcePageActive())
        Warn(table::KindName(m_asRead) + QStringLiteral("は定義情報ページでは変更できません。ソースページで変更して下さい。"),
             lstIdxCol);
    // Table and key columns are required only where the page supplies them; a source text names
    // its own.
    if (DefinePageActive()) {
        if (cmbTableName->IsNull())
            Warn(lblTableName->text() + QStringLiteral("名を入力して下さい。"), cmbTableName);
        if (lstIdxCol->count() == 0)
            Warn(QStringLiteral("インデックス列を指定して下さい。"), lstIdxCol);
    }
    if (chkAddColumn->isChecked() && lstAddColumn->count() == 0)
        Warn(QStringLiteral("付加列インデックス列を指定して下さい。"), lstAddColumn);
    // A PRIMARY KEY or UNIQUE constraint has no included columns (nor a filter: FilterRule).
    if (!IsNew() && !SourcePageActive() && index::StaysKey(Def()) && lstAddColumn->count() > 0)
        Warn(QStringLiteral("主キー・一意制約のインデックスには付加列を指定できません。"), lstAddColumn);
    const QString problem = index::FillFactorProblem(chkFillFactor->isChecked(), txtFillFactorPercent->text());
    if (!problem.isEmpty())
        Warn(problem, txtFillFactorPercent);
    // The storage settings are checked only while their page is the one in front.
    if (StorageReady() && pagObject->currentWidget() == tabStorage)
        fraStorage->Check();
    if (!IsNew() && SourcePageActive()) {
        // The window reads the index again under the name the text gives it, on its table.
        const std::optional<index::CreatedIndex> made = index::CreatedIndexName(SourceLines());
        if (made && !made->named)
            Warn(QStringLiteral("ソースの ADD CONSTRAINT に制約名がありません。名前はサーバーが付けるため、"
                                "作成後の制約をこのウィンドウで読み直せません。CONSTRAINT の後に名前を指定して下さい。"),
                 fraMemo->txtSQL);
        // For IX1 on dbo.T1 the text "CREATE INDEX IX2 ON dbo.T2" is stopped here, while "ON T1"
        // and "ON dbo.T1" pass as the same table. A move that keeps the name IX1 is not stopped,
        // because NameAfterApply is then empty.
        if (made && !NameAfterApply().isEmpty() &&
            !index::StaysOnTable(*made, Database(), cmbTableOwner->currentText(), cmbTableName->currentText()))
            Warn(QStringLiteral("インデックス名の変更と別のテーブルへの移動は同時にはできません。"
                                "名前の変更とテーブルの変更は別々に実行して下さい。"),
                 fraMemo->txtSQL);
    }
}

// Gives the new name only if the source page renames an existing index, and an empty text in all
// other cases, also when the text makes no index or names no constraint. The comparison is exact,
// so changing "ix1" to "IX1" counts as a rename.
QString TfrmIndex::NameAfterApply() const
{
    if (IsNew() || !SourcePageActive())
        return {};
    const std::optional<index::CreatedIndex> made = index::CreatedIndexName(SourceLines());
    if (!made || made->name.isEmpty() || made->name == ObjectName())
        return {};
    return made->name;
}

// An empty result means no rename. Otherwise it carries the old and the new name, and its last
// value says whether the index belongs to a constraint.
recreate::MemberRename TfrmIndex::RecreateMemberRename() const
{
    const QString renamed = NameAfterApply();
    if (renamed.isEmpty())
        return {};
    return {ObjectName(), renamed, true, m_primaryKey || m_uniqueConstraint};
}

// m_applying tells ShowData that the reload follows an applied change. ShowData clears it when it
// runs; the line after the base call clears it when no reload took place.
void TfrmIndex::Compile()
{
    // The reload after a successful run takes the table's schema as the index's.
    m_applying = true;
    TfrmDefine::Compile();
    m_applying = false;
    if (!IsNew())
        ChangedIsNew(); // the caption names the table the index now lives on
    // ShowData ends with the modified mark off, so a window no longer modified shows what the
    // server holds and the frame can be read afresh. With edits still pending it is left alone.
    IConnectionWindow* conn = OwnerForm();
    if (!(conn && conn->IsAzure()) && !Modified())
        fraStorage->Init(Database(), ObjectSchema(), ObjectName(), FTableName);
}

QStringList TfrmIndex::GetDDL()
{
    QList<QVariantList> referencing;
    // Also fills referencing with the foreign keys that point at this index, which the property
    // query further down needs.
    QStringList lines = DropAndCreateLines(referencing);
    // A new index or an empty script drops nothing, so there is nothing to ask about or to save.
    if (IsNew() || IsBlankScript(lines))
        return lines;
    // Named before anything is sent: what the drop takes and no CREATE sets again.
    if (m_readFound)
        AskBeforeLosing(QStringLiteral("インデックス"), table::UncarriedSettings(m_asRead));
    // The drop takes the index's extended properties with it: read now, written back after the
    // create in the same transaction.
    const index::IndexDef def = Def();
    // A rename on the source page: written back onto the index under its new name.
    const QString renamed = NameAfterApply();
    // The properties are read under the present name and written back under the name the index has
    // after the run; without a rename both holders are equal.
    const source::PropertyHolder holder{source::Holder::Index, def.schema, def.table, def.name};
    source::PropertyHolder after = holder;
    if (!renamed.isEmpty())
        after.name = renamed;
    QStringList properties =
        source::KeepProperties(*Session(), Database(), holder, after, SourcePageActive() ? SourceLines() : QStringList());
    // A key goes by DROP CONSTRAINT, which also takes the properties set on the constraint and on
    // the foreign keys dropped with it; a unique index takes those of the foreign keys dropped
    // before it. Written back where each is there again.
    const int ver = Session()->DBVer;
    const bool key = m_primaryKey || m_uniqueConstraint;
    const QString read = table::DroppedKeyPropertiesQuery(ver, Database(), def.schema, key ? def.table : m_loadedTable,
                                                          def.name, key, referencing);
    if (!read.isEmpty()) {
        QList<QVariantList> rows;
        db::ForEachRow(Session(), read, {}, [&rows](const db::DataSet& row) { rows << db::RowValues(row); });
        // The key's own properties go onto the key under its new name (those of the foreign keys
        // stay on theirs).
        if (key && !renamed.isEmpty())
            for (QVariantList& row : rows)
                if (row.size() > 3 && RowText(row, 1) == def.table && RowText(row, 3) == def.name)
                    row[3] = renamed;
        properties << table::KeyConstraintPropertyStatements(rows, ver);
    }
    // The order of the batches matters: first the index is made, then the others are disabled
    // again, then the properties go back onto objects that exist. DisabledAgain queries the server
    // now, while the disabled state can still be read.
    return source::AppendBatch(source::AppendBatch(lines, DisabledAgain(def)), properties);
}

QStringList TfrmIndex::DisabledAgain(const index::IndexDef& def)
{
    // The clustering as loaded (the box's state before the user's change), as the page or the
    // text writes it.
    const bool wasClustered = chkCluster->isChecked() != chkCluster->IsChanged();
    // A box now unchecked but changed gives false != true, so the index was clustered when loaded.
    // Either side is enough: dropping a clustered index rebuilds the others just as creating one
    // does.
    const bool clustered = wasClustered || (SourcePageActive() ? index::CreatesClustered(SourceLines()) : def.clustered);
    TObjectSession* s = Session();
    if (!clustered || s->DBVer < 9)
        return {};
    // This index is left out by the name it has on the server, since its own enabled state is
    // written by CreateText.
    QStringList names;
    db::ForEachRow(s, s->Use(Database()) + index::DisabledIndexSql(),
                   {def.schema, def.table, m_asRead.name.isEmpty() ? def.name : m_asRead.name},
                   [&names](const db::DataSet& row) { names << db::RowValues(row).value(0).toString(); });
    return index::DisableAgainStatements(names, def.schema, def.table);
}

// Writes the drop and the create. If foreign keys reference the index, their drops go in front and
// their adds after the create; without any, the base's text is enough. rows hands the keys found
// back to GetDDL.
QStringList TfrmIndex::DropAndCreateLines(QList<QVariantList>& rows)
{
    const index::IndexDef def = Def();
    const bool key = index::EnforcesKey(def);
    // Foreign keys may reference the index of a key or a unique index as read: the server
    // refuses to drop it while they do (errors 3723, 3725).
    if (IsNew() || !(key || m_loadedUnique))
        return TfrmTableMember::GetDDL();
    TObjectSession* s = Session();
    const QString schema = ObjectSchema();
    const int ver = OwnerForm() ? OwnerForm()->DBVer() : 99;
    // A constraint's name is unique within its schema, so schema and name find it. A plain index
    // needs its table as well, and that is the table as loaded, where the server still has it.
    db::ForEachRow(s,
                   s->Use(Database()) +
                       (key ? constraint::ReferencingKeySql(ver) : constraint::ReferencingIndexKeySql(ver)),
                   key ? QStringList{schema, def.name} : QStringList{schema, m_loadedTable, def.name},
                   [&rows](const db::DataSet& row) { rows << db::RowValues(row); });
    if (rows.isEmpty())
        return TfrmTableMember::GetDDL();
    // Settings made on the page can be compared with the referenced columns before anything is
    // sent. A source text is taken as written and skips this check.
    if (!SourcePageActive()) {
        const QStringList blocking = index::ForeignKeysLeftBehind(def, rows);
        if (!blocking.isEmpty())
            Warn((key ? QStringLiteral("次の外部キーが参照しているため、このキーの列と一意の設定は変更できません。\n")
                      : QStringLiteral("次の外部キーが参照しているため、このインデックスの列・一意・フィルタの設定は変更できません。\n")) +
                     blocking.join(QLatin1Char('\n')),
                 lstIdxCol);
    }
    const table::ReferencingKeys keys = table::ReferencingForeignKeyLines(rows, schema, def.table);
    QStringList lines = GetSourceDrop();
    // The foreign key drops have to run in the right database but before the index is dropped. If
    // the text starts with "use [db]" and "go" they go in at position 2, otherwise at 0.
    const qsizetype at = lines.size() >= 2 && lines.first().startsWith(QStringLiteral("use "), Qt::CaseInsensitive) ? 2 : 0;
    lines = lines.mid(0, at) + keys.drop + lines.mid(at);
    // The text of the source page cannot be split at its CREATE, so the foreign keys are added
    // after all of it.
    if (SourcePageActive())
        return lines + SourceLines() + keys.add;
    // Here the adds go through afterCreate and not to the end, so that they run while the new
    // index is still enabled: a DISABLE comes after them.
    index::TextContext ctx = Context();
    ctx.afterCreate = keys.add;
    return lines + index::CreateText(def, ctx);
}

QString TfrmIndex::DropStatement()
{
    IConnectionWindow* conn = OwnerForm();
    return index::DeleteStatement(Def(), conn && conn->IsAzure());
}

void TfrmIndex::GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                          const QString& objectName, QIODevice& stream, const QString& tableName)
{
    // The last argument turns on script mode, in which no search for an open window takes place.
    // The unique_ptr deletes the window on every way out of the function.
    std::unique_ptr<TfrmIndex> w(new TfrmIndex(owner ? owner->connectionWidget() : nullptr, database, schema,
                                               objectName, omDefine, tableName, true));
    w->WriteScriptTo(stream);
    Abort();
}

// Connects the index window with the object types it opens for. The Opens callbacks fill in the
// table name before the factory builds the window; it matters because schema and index name alone
// can match indexes on several tables.
void RegisterIndexWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmIndex", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmIndex(owner, r.database, r.schema, r.name, r.mode, r.tableName);
    })
        .Opens({ObjType::Index},
               [](OpenRequest& r, const OpenContext& c) { r.tableName = IndexTableName(c.parentObject, c.sel); })
        // A partition entry ("IX.2") opens its index on the text before the first "."; the list
        // row holds the table in sub-item 3.
        .Opens({ObjType::IndexPartition},
               [](OpenRequest& r, const OpenContext& c) {
                   r.name = PartitionOwnerName(r.name);
                   // Without a selected row the table stays empty; the load then searches by
                   // schema and name and takes the table from the row it finds.
                   r.tableName = c.sel.hasItem ? c.sel.subItems.value(3) : QString();
               })
        .Script<TfrmIndex>({ObjType::Index})
        .Help("index");
}

} // namespace qv
