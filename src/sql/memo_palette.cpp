/*
 * Fills two sections of the SQL editor's tool palette, a database object tree and a reverse search
 * list, and puts the selected names into the editor as text. The tree is built down to the object
 * kinds; opening a node then reads its children through LoadNode, which swaps a placeholder child
 * for the rows. Both views keep image, schema and name in item data roles, and the insertion and
 * open commands work from these. Text reaches the editor by menu, Enter key or drag, the last
 * through an event filter on the editor's viewport. Queries need the frame's connection window, so
 * the palette stays empty until there is one.
 */
#include "sql/memo_palette.h"

#include "services/application.h"
#include "services/connection_window_iface.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/options.h"
#include "connection/pickers.h"
#include "services/wait_cursor.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/registry.h"
#include "sql/memo_frame.h"
#include "sql/palette_text.h"
#include "platform/dropped_errors.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

using namespace palette;

// When set, this replaces the project dialog that the third scope opens; returning false counts as
// a cancel. It is static, so one assignment covers all palettes.
std::function<bool(IConnectionWindow*)> TqvObjectPalette::ProjectDialogHook;
// When set, this answers the question of ExpandAll in place of the message box; true means go on.
std::function<bool(const QString&)> TqvObjectPalette::AskHook;

namespace {

// Caption of the placeholder child that gives an unread node its expand arrow. onlyDummy
// recognises it by this text, and LoadNode removes it once the rows are there.
const QString kDummy = QStringLiteral("dummy");
// Private drag format: the editor's viewport takes over only drags that carry it, and leaves
// others to the editor's own handling.
const QString kMime = QStringLiteral("application/x-qorvel-palette-text");
// The number stored here picks the icon and also tells what the node is: kind and object nodes
// hold their ObjType value, so comparing it with ObjType::Table works on either.
constexpr int kImageRole = Qt::UserRole;
constexpr int kDatabaseRole = Qt::UserRole + 1;
// An object node's schema and name as the catalog gave them: its caption "schema.name" cannot be
// split back when a name holds a ".".
constexpr int kSchemaRole = Qt::UserRole + 2;
constexpr int kNameRole = Qt::UserRole + 3;

QString editorKey() { return SettingsRootKey + QStringLiteral("\\EDITOR"); }

// A tree whose drag carries the palette's insertion text.
class PaletteTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // Called when a drag starts, so the text reflects the selection at that moment; unset, the
    // drag carries an empty text.
    std::function<QString()> dragText;

protected:
    QStringList mimeTypes() const override { return {kMime}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>&) const override
    {
        // The caller takes ownership. The same text is also set as plain text, so that targets
        // which don't know the private format can accept it.
        auto* m = new QMimeData;
        const QString text = dragText ? dragText() : QString();
        m->setData(kMime, text.toUtf8());
        m->setText(text);
        return m;
    }
};

int imageOf(const QTreeWidgetItem* item) { return item->data(0, kImageRole).toInt(); }
// Prefers the stored schema and name, and splits the caption only when no name was stored. With
// schema "dbo" and name "a.b" the caption is "dbo.a.b", which the stored parts keep unambiguous.
ObjName objectOf(const QTreeWidgetItem* item)
{
    const QString name = item->data(0, kNameRole).toString();
    return name.isEmpty() ? SplitObjName(item->text(0)) : ObjName{item->data(0, kSchemaRole).toString(), name};
}

// Counts the parents: 0 is the server, 1 a database, 2 an object kind, 3 an object, 4 a column.
// LoadNode and the commands choose what to do by these depths.
int levelOf(const QTreeWidgetItem* item)
{
    int level = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++level;
    return level;
}

// Position among the siblings, or among the top-level items when there is no parent; 0 for an item
// that is in no tree. The casts are there because Qt's look-ups take non-const pointers.
int indexOf(const QTreeWidgetItem* item)
{
    if (const QTreeWidgetItem* p = item->parent())
        return p->indexOfChild(const_cast<QTreeWidgetItem*>(item));
    return item->treeWidget() ? item->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : 0;
}

// Climbs until the depth is no greater than `level`. A column (4) asked for level 1 gives its
// database, but an item already above that level comes back unchanged, so the server asked for
// level 1 gives the server.
QTreeWidgetItem* ancestorAt(QTreeWidgetItem* item, int level)
{
    while (item && levelOf(item) > level)
        item = item->parent();
    return item;
}

QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, int image)
{
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setData(0, kImageRole, image);
    // A negative image means no icon; the placeholder is added with -1.
    if (image >= 0)
        item->setIcon(0, imgMain(image));
    return item;
}

bool onlyDummy(const QTreeWidgetItem* item) { return item->childCount() == 1 && item->child(0)->text(0) == kDummy; }

bool isDatabaseImage(int image)
{
    return image == kDatabaseImage || image == kLoginDatabaseImage || image == kAzureDatabaseImage;
}

} // namespace

// The frame becomes the parent and so deletes this object. Both bodies must already have a
// QVBoxLayout, because the casts below are unchecked, and the frame's editor must exist, because
// its viewport is hooked at the end.
TqvObjectPalette::TqvObjectPalette(TfraMemo* frame, QWidget* treeBody, QWidget* listBody)
    : QObject(frame), m_frame(frame)
{
    // The order is a contract: the combo index is passed to Databases as the scope, and the tree's
    // index is also what the registry stores.
    const QStringList scopes{QStringLiteral("すべてのDB"), QStringLiteral("ログインDB"), QStringLiteral("設定")};
    for (QWidget* body : {treeBody, listBody})
        delete body->findChild<QLabel*>(QStringLiteral("lblNotAvailable"));

    // The object tree.
    auto* tl = static_cast<QVBoxLayout*>(treeBody->layout());
    tl->setContentsMargins(2, 2, 2, 2);
    tl->setSpacing(2);
    cmbTree = new QComboBox(treeBody);
    cmbTree->setObjectName(QStringLiteral("cmbTree"));
    cmbTree->addItems(scopes);
    cmbTree->setCurrentIndex(1);
    auto* tree = new PaletteTree(treeBody);
    tree->dragText = [this] { return TreeText(); };
    trvObject = tree;
    trvObject->setObjectName(QStringLiteral("trvObject"));
    trvObject->setHeaderHidden(true);
    trvObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    trvObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trvObject->setDragEnabled(true);
    trvObject->setDragDropMode(QAbstractItemView::DragOnly);
    trvObject->setContextMenuPolicy(Qt::CustomContextMenu);
    tl->addWidget(cmbTree);
    tl->addWidget(trvObject, 1);

    // The reverse search.
    auto* ll = static_cast<QVBoxLayout*>(listBody->layout());
    ll->setContentsMargins(2, 2, 2, 2);
    ll->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(2);
    txtListSearch = new QLineEdit(listBody);
    txtListSearch->setObjectName(QStringLiteral("txtListSearch"));
    txtListSearch->setPlaceholderText(QStringLiteral("(検索)"));
    cmbList = new QComboBox(listBody);
    cmbList->setObjectName(QStringLiteral("cmbList"));
    cmbList->addItems(scopes);
    cmbList->setCurrentIndex(1);
    btnListSearch = new QToolButton(listBody);
    btnListSearch->setObjectName(QStringLiteral("btnListSearch"));
    btnListSearch->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    btnListSearch->setText(QStringLiteral("項目名を検索"));
    btnListSearch->setToolTip(QStringLiteral("項目名を検索"));
    head->addWidget(txtListSearch, 1);
    head->addWidget(cmbList);
    head->addWidget(btnListSearch);
    auto* list = new PaletteTree(listBody);
    list->dragText = [this] { return ListText(); };
    lstObject = list;
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->setRootIsDecorated(false);
    lstObject->setColumnCount(2);
    lstObject->setHeaderLabels({QStringLiteral("親オブジェクト"), QStringLiteral("検索対象")});
    lstObject->setColumnWidth(0, 120);
    lstObject->header()->setStretchLastSection(true);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstObject->setDragEnabled(true);
    lstObject->setDragDropMode(QAbstractItemView::DragOnly);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    ll->addLayout(head);
    ll->addWidget(lstObject, 1);

    // Actions and menus.
    auto action = [this](const char* name, const QString& caption, void (TqvObjectPalette::*slot)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, slot] { Guard([this, slot] { (this->*slot)(); }); });
        return a;
    };
    actInsertNodeText = new QAction(QStringLiteral("エディタへ挿入する(&A)"), this);
    actInsertNodeText->setObjectName(QStringLiteral("actInsertNodeText"));
    connect(actInsertNodeText, &QAction::triggered, this, [this] { InsertAtCaret(TreeText()); });
    actInsertListText = new QAction(QStringLiteral("エディタへ挿入する(&A)"), this);
    actInsertListText->setObjectName(QStringLiteral("actInsertListText"));
    connect(actInsertListText, &QAction::triggered, this, [this] { InsertAtCaret(ListText()); });
    actTreeSelectAllCol = action("actTreeSelectAllCol", QStringLiteral("列をすべて選択"), &TqvObjectPalette::SelectAllColumns);
    actTreeExpandAllNode = action("actTreeExpandAllNode", QStringLiteral("ノードをすべて開く"), &TqvObjectPalette::ExpandAll);
    actTreeCollapseAllNode = action("actTreeCollapseAllNode", QStringLiteral("ノードをすべて閉じる"), &TqvObjectPalette::CollapseAll);
    actRefreshObjectTree = action("actRefreshObjectTree", QStringLiteral("ツリーを最新の状態にする(&R)"), &TqvObjectPalette::BuildTree);
    actOpenDefineForTree = action("actOpenDefineForTree", QStringLiteral("定義情報を開く(&O)"), &TqvObjectPalette::OpenDefineForTree);
    actOpenDefineforList = action("actOpenDefineforList", QStringLiteral("定義情報を開く(&O)"), &TqvObjectPalette::OpenDefineForList);
    popObjTree = new QMenu(trvObject);
    popObjTree->setObjectName(QStringLiteral("popObjTree"));
    popObjTree->addAction(actInsertNodeText);
    popObjTree->addSeparator();
    popObjTree->addActions({actTreeSelectAllCol, actTreeExpandAllNode, actTreeCollapseAllNode, actRefreshObjectTree});
    popObjTree->addSeparator();
    popObjTree->addAction(actOpenDefineForTree);
    popObjList = new QMenu(lstObject);
    popObjList->setObjectName(QStringLiteral("popObjList"));
    popObjList->addAction(actInsertListText);
    popObjList->addSeparator();
    popObjList->addAction(actOpenDefineforList);

    connect(trvObject, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // A right click selects the node under the mouse.
        if (QTreeWidgetItem* item = trvObject->itemAt(p); item && !item->isSelected()) {
            trvObject->clearSelection();
            trvObject->setCurrentItem(item);
        }
        // Opening, closing or loading a node changes what the commands allow without changing the
        // selection, so the states are worked out again just before the menu shows.
        UpdateActions();
        popObjTree->popup(trvObject->viewport()->mapToGlobal(p));
    });
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        UpdateActions();
        popObjList->popup(lstObject->viewport()->mapToGlobal(p));
    });
    connect(trvObject, &QTreeWidget::itemSelectionChanged, this, &TqvObjectPalette::UpdateActions);
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, &TqvObjectPalette::UpdateActions);
    // Loading hangs on this signal, so setExpanded(true) in code loads a closed node as well, and
    // the rows are there when the call returns. Load errors end in this Guard and don't reach the
    // code that expanded the node.
    connect(trvObject, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Guard([this, item] { LoadNode(item); }); });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, [this] { Guard([this] { OpenDefineForList(); }); });
    // `activated` fires for a user's choice only, so the setCurrentIndex calls in this class
    // neither open the project dialog nor rebuild the tree.
    connect(cmbTree, &QComboBox::activated, this, [this](int i) { Guard([this, i] { TreeScopeChosen(i); }); });
    connect(cmbList, &QComboBox::activated, this, [this](int i) { Guard([this, i] { ListScopeChosen(i); }); });
    connect(txtListSearch, &QLineEdit::returnPressed, this, [this] { Guard([this] { Search(); }); });
    connect(btnListSearch, &QToolButton::clicked, this, [this] { Guard([this] { Search(); }); });

    trvObject->installEventFilter(this);
    lstObject->installEventFilter(this);
    // Drag and drop events of a scroll area arrive at its viewport, so the filter goes there and
    // not on the editor itself.
    m_viewport = m_frame->txtSQL->viewport();
    m_viewport->setAcceptDrops(true);
    m_viewport->installEventFilter(this);
    UpdateActions();
}

// Null until the frame has been attached to its window; the tree build, the node loading and the
// search then do nothing.
IConnectionWindow* TqvObjectPalette::Conn() const { return m_frame->OwnerForm(); }

void TqvObjectPalette::Guard(const std::function<void()>& work)
{
    // Query errors go to the application's error handler, not through the event loop.
    try {
        work();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// ---- tree ----------------------------------------------------------------------------------

void TqvObjectPalette::Initialize()
{
    m_schemaDisp = 1;
    TqvRegistry reg;
    if (reg.OpenKey(editorKey(), false))
        m_schemaDisp = std::clamp(reg.GetInteger(QStringLiteral("SchemaDisp"), 1), 0, 2);
    cmbTree->setCurrentIndex(m_schemaDisp);
    cmbList->setCurrentIndex(1);
    txtListSearch->clear();
    Guard([this] { BuildTree(); });
}

void TqvObjectPalette::DBChanged()
{
    // The hits came from the previous connection, so they are dropped; the search is not run
    // again.
    lstObject->clear();
    Guard([this] { BuildTree(); });
}

// Turns a scope into database names: 0 asks the server for its list, 1 gives just the connection's
// current database, anything else the databases stored for this server's project. Without a
// connection the list is empty.
QStringList TqvObjectPalette::Databases(int scope) const
{
    IConnectionWindow* c = Conn();
    if (!c)
        return {};
    QStringList list;
    switch (scope) {
    case 0: c->GetDatabase(list); break;
    case 1: list << c->DataBase(); break;
    default: list = StoredProjectDatabases(c->Server()); break;
    }
    return list;
}

// Clears first, so a frame without a connection ends up with an empty tree. Otherwise it creates
// server, databases and object kinds; the objects below are read when their kind node is opened.
void TqvObjectPalette::BuildTree()
{
    trvObject->clear();
    IConnectionWindow* c = Conn();
    if (!c)
        return;
    WaitCursor cursor;
    trvObject->setUpdatesEnabled(false);
    // Painting is switched on again in a destructor because reading the database list can throw.
    struct Restore {
        QTreeWidget* t;
        ~Restore() { t->setUpdatesEnabled(true); }
    } restore{trvObject};
    // The product version does not change during a session: it is read once per connection.
    if (m_versionOf != c) {
        m_version.clear();
        try {
            const QList<QVariantList> rows = c->QueryRows(QStringLiteral("SELECT SERVERPROPERTY(N'productversion')"));
            if (!rows.isEmpty() && !rows.first().isEmpty())
                m_version = rows.first().first().toString();
        } catch (const std::exception& e) {
            // The server node then shows no version; the node's own look-ups show a broken connection.
            DropError("palette server version", e);
        }
        m_versionOf = c;
    }
    // Caption is name and version, as in "SRV(version)"; when the version could not be read it
    // becomes "SRV()".
    auto* server = new QTreeWidgetItem(trvObject, {c->Server() + u'(' + m_version + u')'});
    server->setData(0, kImageRole, kServerImage);
    server->setIcon(0, imgMain(kServerImage));
    QStringList dbs = Databases(cmbTree->currentIndex());
    const QString login = c->DataBase();
    // Moves the login database to the front when the option asks for it. removeOne fails when the
    // scope doesn't contain it, so it is not added: {A, B, Login} becomes {Login, A, B}, while {A,
    // B} stays as it is.
    if (qvOption.UserFirst && dbs.size() > 1 && dbs.removeOne(login))
        dbs.prepend(login);
    // Only the login database gets this image; others get kDatabaseImage. TreeText relies on the
    // difference to decide which objects carry a database name.
    const int own = c->IsAzure() ? kAzureDatabaseImage : kLoginDatabaseImage;
    QTreeWidgetItem* loginNode = nullptr;
    for (const QString& db : dbs) {
        QTreeWidgetItem* node = addNode(server, db, db == login ? own : kDatabaseImage);
        // The kind nodes start without children; LoadNode gives them their placeholders when the
        // database node opens.
        for (int kind : ObjectKinds())
            addNode(node, GetObjectTypeName(kind), kind);
        if (db == login && !loginNode)
            loginNode = node;
    }
    server->setExpanded(true);
    if (loginNode) {
        // Expanding fires itemExpanded, so this also puts the placeholders under the kind nodes.
        // With the Azure image the node is selected but stays closed.
        if (own == kLoginDatabaseImage)
            loginNode->setExpanded(true);
        trvObject->setCurrentItem(loginNode);
        trvObject->scrollToItem(loginNode, QAbstractItemView::PositionAtTop);
    }
}

// Supplies the children of a node that is being opened, depending on its depth: a database
// prepares its kind nodes, a kind lists its objects, a table or view lists its columns. Below the
// database level a node without the placeholder counts as loaded and is not queried again.
void TqvObjectPalette::LoadNode(QTreeWidgetItem* item)
{
    IConnectionWindow* c = Conn();
    if (!c || !item)
        return;
    const int image = imageOf(item);
    const int level = levelOf(item);
    if (level == 1 && isDatabaseImage(image)) {
        // A kind whose query returned no rows also has no children, so closing and reopening the
        // database gives it a placeholder again and its next opening repeats the query.
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->childCount() == 0)
                addNode(item->child(i), kDummy, -1);
        return;
    }
    if (!onlyDummy(item))
        return;
    const QString database = ancestorAt(item, 1) ? ancestorAt(item, 1)->text(0) : QString();
    // The placeholder goes only once the rows are read: a node whose look-up failed closes and
    // can be opened again.
    const auto guarded = [item](const std::function<void()>& load) {
        try {
            load();
        } catch (...) {
            item->setExpanded(false);
            throw;
        }
    };
    // Kind nodes carry the same image as their objects, so the depth is what separates a table
    // from the Table kind; the parent must also be of the same kind.
    if (level == 3 && (image == ObjType::Table || image == ObjType::View) && imageOf(item->parent()) == image) {
        guarded([&] {
            const ObjName n = objectOf(item);
            // Read in the node's database; the session stays in the user's.
            const QList<QVariantList> rows = c->QueryRows(UseSql(database) + QStringLiteral("\r\n") + ColumnListSql(n.schema, n.name));
            delete item->takeChild(0);
            for (const QVariantList& row : rows)
                addNode(item, row.value(0).toString(), kColumnImage);
        });
        return;
    }
    if (level == 2) {
        guarded([&] {
            const QStringList types = KindTypeLiterals(image, qvOption.ShowSysObj);
            const QList<QVariantList> rows = c->QueryRows(UseSql(database) + QStringLiteral("\r\n") + ObjectListSql(c->DBVer(), types));
            delete item->takeChild(0);
            for (const QVariantList& row : rows) {
                // Column 0 is the name and column 1 the schema, so the row {Orders, dbo} is
                // captioned "dbo.Orders". The parts are stored separately for objectOf.
                QTreeWidgetItem* obj = addNode(item, row.value(1).toString() + u'.' + row.value(0).toString(), image);
                obj->setData(0, kSchemaRole, row.value(1).toString());
                obj->setData(0, kNameRole, row.value(0).toString());
                // Only tables and views can be opened further; objects of other kinds get no
                // placeholder and so remain leaves.
                if (image == ObjType::Table || image == ObjType::View)
                    addNode(obj, kDummy, -1);
            }
        });
    }
}

// Follows captions from the top level down, matching exactly and taking the first match among
// siblings. It sees only nodes already loaded, and returns null for an empty path or as soon as
// one step has no match.
QTreeWidgetItem* TqvObjectPalette::FindNode(const QStringList& path) const
{
    QTreeWidgetItem* node = nullptr;
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        const int n = node ? node->childCount() : trvObject->topLevelItemCount();
        for (int i = 0; i < n && !next; ++i) {
            QTreeWidgetItem* child = node ? node->child(i) : trvObject->topLevelItem(i);
            if (child->text(0) == text)
                next = child;
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

void TqvObjectPalette::TreeScopeChosen(int index)
{
    // Choosing the project scope first asks for the project's databases. On a cancel the combo
    // goes back to the last accepted scope, which m_schemaDisp still holds.
    if (index == 2 && !(ProjectDialogHook ? ProjectDialogHook(Conn()) : TfrmProject::ShowWindow(Conn()))) {
        cmbTree->setCurrentIndex(m_schemaDisp);
        return;
    }
    // The scope is remembered and stored after the build, so a build that throws leaves the
    // previous scope in the registry.
    BuildTree();
    m_schemaDisp = index;
    TqvRegistry reg;
    if (reg.OpenKey(editorKey(), false))
        reg.WriteInteger(QStringLiteral("SchemaDisp"), m_schemaDisp);
    trvObject->setFocus();
}

void TqvObjectPalette::ListScopeChosen(int index)
{
    if (index == 2 && !(ProjectDialogHook ? ProjectDialogHook(Conn()) : TfrmProject::ShowWindow(Conn())))
        return;
    BuildTree();
    TqvRegistry reg;
    if (reg.OpenKey(editorKey(), false))
        reg.WriteInteger(QStringLiteral("SchemaDisp"), m_schemaDisp);
}

// ---- insertion -------------------------------------------------------------------------------

QString TqvObjectPalette::TreeText() const
{
    std::vector<NodeSel> nodes;
    for (QTreeWidgetItem* item : trvObject->selectedItems()) {
        NodeSel n;
        n.text = item->text(0);
        if (!item->data(0, kNameRole).toString().isEmpty())
            n.object = objectOf(item);
        n.image = imageOf(item);
        n.level = levelOf(item);
        n.index = indexOf(item);
        QTreeWidgetItem* parent = item->parent();
        n.parentIndex = parent ? indexOf(parent) : -1;
        n.parentExpanded = !parent || parent->isExpanded();
        // The database is filled in only for objects outside the login database. An object under
        // the login node, whose image differs, goes without one.
        if (n.level == 3)
            if (QTreeWidgetItem* db = ancestorAt(item, 1); db && imageOf(db) == kDatabaseImage)
                n.database = db->text(0);
        nodes.push_back(n);
    }
    return TreeInsertText(std::move(nodes));
}

QString TqvObjectPalette::ListText() const
{
    std::vector<ListSel> items;
    // Walks the rows from top to bottom instead of using selectedItems, so the names are inserted
    // in the order shown.
    for (int i = 0; i < lstObject->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* item = lstObject->topLevelItem(i); item->isSelected())
            items.push_back({item->text(0), item->data(0, kDatabaseRole).toString(), objectOf(item)});
    return ListInsertText(items, Conn() ? Conn()->DataBase() : QString());
}

void TqvObjectPalette::InsertAtCaret(const QString& text)
{
    // Without this an empty text would replace, and so delete, what is selected in the editor.
    if (text.isEmpty())
        return;
    TqvMemo* memo = m_frame->txtSQL;
    memo->SetSelTextBuf(text); // replaces a selection; the caret goes after the text
    memo->setFocus();
}

// Inserts dropped text at a pixel position of the editor's viewport. A drop inside the current
// selection replaces it; anywhere else the selection is ended and the caret moves to the drop
// point first.
void TqvObjectPalette::DropAt(const QString& text, const QPoint& pos)
{
    if (text.isEmpty())
        return;
    TqvMemo* memo = m_frame->txtSQL;
    int row = 0, col = 0;
    memo->PosToRowCol(pos.x(), pos.y(), true, col, row);
    row = std::max(row, 0);
    col = std::max(col, 0);
    // A drop below the last line adds empty lines until the row exists: with 3 lines and row 5,
    // three are added, making 6.
    while (memo->Lines().Count() <= row)
        memo->Lines().Add(QString());
    bool inside = false;
    if (memo->Selected()) {
        const TSelectedPosition& s = memo->SelDrawPosition();
        // Compares row first, then column, and excludes both ends. With a selection from (2,4) to
        // (2,10), a drop at (2,7) is inside, while one at (2,4) or (2,10) is not and inserts
        // beside the selected text.
        inside = std::pair(row, col) > std::pair(s.Sr, s.Sc) && std::pair(row, col) < std::pair(s.Er, s.Ec);
    }
    if (!inside) {
        // This has to precede SetSelTextBuf, which would otherwise overwrite a selection the user
        // did not drop on.
        memo->CleanSelection();
        // The caret may stand past the end of the row: the row is padded up to it.
        const bool free = memo->Caret().FreeCaret;
        memo->Caret().FreeCaret = true;
        memo->SetRowCol(row, col);
        memo->Caret().FreeCaret = free;
    }
    memo->SetSelTextBuf(text);
    memo->setFocus();
}

// ---- reverse search ----------------------------------------------------------------------------

void TqvObjectPalette::Search()
{
    lstObject->clear();
    IConnectionWindow* c = Conn();
    if (!c)
        return;
    const QString text = txtListSearch->text();
    const int scope = cmbList->currentIndex();
    const QStringList dbs = Databases(scope);
    // An empty statement means that the server version has no reverse search. This is tested
    // before the loop, so the warning comes once and not per database.
    if (ReverseSearchSql(c->DBVer(), QString(), text).isEmpty()) {
        ShowMessageBox(QStringLiteral("このサーバーのバージョンでは逆引き検索を利用できません。"), MB_ICONWARNING);
        return;
    }
    WaitCursor cursor;
    IMainWindow* main = MainWindow();
    // The destructor resets the status bar however the loop ends: finished, stopped by Escape or
    // left through a query error.
    struct End {
        IMainWindow* m;
        ~End()
        {
            if (m)
                m->SetDefMessage();
        }
    } end{main};
    for (int i = 0; i < dbs.size(); ++i) {
        if (main)
            main->SetLoopMessage(i + 1, int(dbs.size()));
        // Escape is looked at between databases, so the first is searched in any case and a
        // running query is not cut short. Hits found so far stay in the list.
        if (i > 0 && EscapePressed())
            break;
        const QString& db = dbs.at(i);
        // OBJ_TYPE, OBJ_DB, OBJ_NAME, REF_OBJ_TYPE, REF_OBJ_DB, REF_OBJ_NAME, REF_DB_LINK; read in
        // each database, the session staying in the user's.
        for (const QVariantList& row : c->QueryRows(UseSql(db) + QStringLiteral("\r\n") + ReverseSearchSql(c->DBVer(), db, text))) {
            const QString refDb = row.value(4).toString();
            const QString refName = row.value(5).toString();
            // Under the login scope the caption is the name alone; otherwise the database goes in
            // front, so "Sales" and "Orders" give "Sales.Orders".
            auto* item = new QTreeWidgetItem(lstObject, {scope == 1 ? refName : refDb + u'.' + refName, row.value(2).toString()});
            const int image = XTypeToObjectType(row.value(3).toString());
            item->setData(0, kImageRole, image);
            item->setData(0, kDatabaseRole, refDb);
            // Columns 7 and 8 hold schema and name separately. objectOf reads these, so a database
            // in front of the caption doesn't disturb insertion or opening.
            item->setData(0, kSchemaRole, row.value(7).toString());
            item->setData(0, kNameRole, row.value(8).toString());
            item->setIcon(0, imgMain(image));
            item->setIcon(1, imgMain(kColumnImage));
        }
    }
    // Whole names: the parent column grows to its longest caption (120 at least).
    lstObject->resizeColumnToContents(0);
    lstObject->setColumnWidth(0, std::max(120, lstObject->columnWidth(0)));
}

// ---- tree and list commands ----------------------------------------------------------------------

void TqvObjectPalette::UpdateActions()
{
    const QList<QTreeWidgetItem*> sel = trvObject->selectedItems();
    QTreeWidgetItem* one = sel.size() == 1 ? sel.first() : nullptr;
    const int level = one ? levelOf(one) : -1;
    const int image = one ? imageOf(one) : -1;
    actInsertNodeText->setEnabled(!sel.isEmpty());
    // The depth test keeps out the Table and View kind nodes, which have the same image as the
    // objects below them.
    actTreeSelectAllCol->setEnabled(one && level > 2 && (image == ObjType::Table || image == ObjType::View || image == kColumnImage));
    actTreeExpandAllNode->setEnabled(one && one->childCount() > 0);
    actTreeCollapseAllNode->setEnabled(one && one->isExpanded());
    // A column (level 4) qualifies too, because OpenDefineForTree opens the table or view it
    // belongs to.
    actOpenDefineForTree->setEnabled(one && (level == 3 || level == 4));
    const QList<QTreeWidgetItem*> items = lstObject->selectedItems();
    actInsertListText->setEnabled(!items.isEmpty());
    actOpenDefineforList->setEnabled(items.size() == 1);
}

void TqvObjectPalette::SelectAllColumns()
{
    const QList<QTreeWidgetItem*> sel = trvObject->selectedItems();
    if (sel.size() != 1)
        return;
    QTreeWidgetItem* item = sel.first();
    QTreeWidgetItem* owner = imageOf(item) == kColumnImage ? item->parent() : item;
    // Starting from a column, its siblings are already loaded and are simply selected, without its
    // table. Starting from a table or view, that node stays selected along with its columns.
    if (owner != item) {
        for (int i = 0; i < owner->childCount(); ++i)
            owner->child(i)->setSelected(true);
        return;
    }
    owner->setExpanded(true); // loads the columns
    for (int i = 0; i < owner->childCount(); ++i)
        owner->child(i)->setSelected(true);
}

void TqvObjectPalette::ExpandAll()
{
    const QList<QTreeWidgetItem*> sel = trvObject->selectedItems();
    if (sel.size() != 1 || sel.first()->childCount() == 0)
        return;
    const QString question = QStringLiteral("情報を取得するのに時間がかかる可能性があります。\r\nノードをすべて開きますか？");
    if (!(AskHook ? AskHook(question) : ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES))
        return;
    WaitCursor cursor;
    trvObject->setUpdatesEnabled(false);
    std::function<void(QTreeWidgetItem*)> expand = [&](QTreeWidgetItem* item) {
        item->setExpanded(true);
        // The child count is read after setExpanded has loaded the node, so new children are
        // visited as well. Children with nothing below them, such as columns, are skipped.
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->childCount() > 0)
                expand(item->child(i));
    };
    try {
        expand(sel.first());
    } catch (...) {
        trvObject->setUpdatesEnabled(true);
        throw;
    }
    trvObject->setUpdatesEnabled(true);
}

// Closes the descendants before the node itself, so that opening it later shows its children
// closed. Loaded rows are kept.
void TqvObjectPalette::CollapseAll()
{
    const QList<QTreeWidgetItem*> sel = trvObject->selectedItems();
    if (sel.size() != 1)
        return;
    std::function<void(QTreeWidgetItem*)> collapse = [&](QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i)
            collapse(item->child(i));
        item->setExpanded(false);
    };
    collapse(sel.first());
}

// Does nothing without a connection, a name or a valid image. The call may return no window; one
// that it does return is handed to the main window, when there is one.
void TqvObjectPalette::OpenObject(int image, const QString& database, const palette::ObjName& n)
{
    IConnectionWindow* c = Conn();
    if (!c || n.name.isEmpty() || image < 0)
        return;
    if (QWidget* w = c->OpenObject(image, database, n.schema, n.name, omDefine, false, 0, QString()))
        if (IMainWindow* m = MainWindow())
            m->AddChildWindow(w);
}

void TqvObjectPalette::OpenDefineForTree()
{
    const QList<QTreeWidgetItem*> sel = trvObject->selectedItems();
    if (sel.size() != 1)
        return;
    QTreeWidgetItem* item = sel.first();
    const int level = levelOf(item);
    if (level == 4)
        item = item->parent();
    else if (level != 3)
        return;
    QTreeWidgetItem* db = ancestorAt(item, 1);
    OpenObject(imageOf(item), db ? db->text(0) : QString(), objectOf(item));
}

void TqvObjectPalette::OpenDefineForList()
{
    const QList<QTreeWidgetItem*> sel = lstObject->selectedItems();
    if (sel.size() != 1)
        return;
    QTreeWidgetItem* item = sel.first();
    OpenObject(item->data(0, kImageRole).toInt(), item->data(0, kDatabaseRole).toString(), objectOf(item));
}

// ---- keys and drops ----------------------------------------------------------------------------

bool TqvObjectPalette::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_viewport)
        return false; // the editor is gone: the frame is closing
    TqvMemo* memo = m_frame->txtSQL;
    if (watched == m_viewport) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            // Qt derives the drag enter and drag move events from QDropEvent, so one cast serves
            // both.
            auto* d = static_cast<QDropEvent*>(e);
            if (!d->mimeData()->hasFormat(kMime))
                return false;
            memo->setFocus();
            int row = 0, col = 0;
            memo->PosToRowCol(d->position().toPoint().x(), d->position().toPoint().y(), true, col, row);
            // The caret follows the mouse to show where the text would land. Free placement is
            // switched on just for this move, so the caret can stand past a line's end, and the
            // user's setting is then put back.
            const bool free = memo->Caret().FreeCaret;
            memo->Caret().FreeCaret = true;
            memo->SetRowCol(std::max(row, 0), std::max(col, 0));
            memo->Caret().FreeCaret = free;
            d->acceptProposedAction();
            return true;
        }
        if (e->type() == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(e);
            if (!d->mimeData()->hasFormat(kMime))
                return false;
            const QString text = QString::fromUtf8(d->mimeData()->data(kMime));
            const QPoint at = d->position().toPoint();
            Guard([this, &text, at] { DropAt(text, at); });
            // After a drop the tree's selection is cleared; the search list keeps its selection.
            if (d->source() == trvObject)
                trvObject->clearSelection();
            d->acceptProposedAction();
            return true;
        }
        return false;
    }
    if (watched != trvObject && watched != lstObject)
        return false;
    const bool isTree = watched == trvObject;
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Undo and redo act on the editor while the focus is in a palette view, and the focus
        // returns there afterwards. The modifiers must be exactly Ctrl, and the key is consumed
        // even when there is nothing to undo or redo.
        if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_Z || k->key() == Qt::Key_Y)) {
            QWidget* back = static_cast<QWidget*>(watched);
            memo->setFocus();
            if (k->key() == Qt::Key_Z && memo->CanUndo())
                memo->Undo();
            else if (k->key() == Qt::Key_Y && memo->CanRedo())
                memo->Redo();
            back->setFocus();
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // The list inserts on the press. The tree only notes the press here and inserts on the
            // release.
            if (isTree)
                m_enterDown = true;
            else
                InsertAtCaret(ListText());
            return true;
        }
    }
    if (isTree && e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        // A key held down also produces auto-repeat releases; ignoring them means one insertion,
        // at the real release.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !k->isAutoRepeat()) {
            const bool down = m_enterDown;
            m_enterDown = false;
            // Insertion needs a press seen by the tree. An Enter pressed elsewhere, for instance
            // to close a dialog, and released here inserts nothing.
            if (down)
                InsertAtCaret(TreeText());
            return true;
        }
    }
    return false;
}

} // namespace qv
