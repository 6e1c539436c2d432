/*
 * Shows one connection as a tree of databases and object types beside a list of objects, and ties
 * that window to the main window's connection list, menus and task bar. The constructor builds the
 * widgets, connects the session, fills the tree and wires the tree and list signals last. A tree
 * selection goes to ShowObject, which gets the target from the tree model, the columns from the
 * listing code and the rows from the session. Opening an object goes through OpenObject and
 * OpenWindow to a factory looked up by window name. On closing, the dependent windows are asked
 * and closed first, then formClose commits, leaves the main window and disconnects.
 */
#include "connection/object_window.h"
#include "platform/dropped_errors.h"
#include "connection/object_paste.h"
#include "connection/object_report.h"

#include "connection/pickers.h"
#include "services/object_types.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "platform/db/connection.h"
#include "services/options.h"
#include "services/qvform.h"
#include "services/qvstrings.h"
#include "services/textfiles.h"
#include "services/wait_cursor.h"
#include "connection/fragment_delegate.h"
#include "connection/listing_fill.h"
#include "connection/object_list_view.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
// Window size, window state, tree width and column widths are stored under this one key and so are
// shared by the windows of every connection. The display mode Disp is kept per server instead,
// under ProjectKey.
const QString ObjectKey = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\OBJECT");
// Name of the dynamic property that ties a window to its connection window. ownWindows reads it
// for windows that are not a TqvForm, so a window without it would stay open when its connection
// closes.
const char* const OwnerProperty = "qvOwnerForm";
// The tree panel is never narrower than this.
constexpr int TreeMinWidth = 30;
// These numbers are written to the registry as WindowState, so changing them would misread
// settings stored earlier.
enum { WindowNormal = 0, WindowMinimized = 1, WindowMaximized = 2 };


// Tree and list images by object-type code: the main image list.
QIcon TypeIcon(int code) { return imgMain(code); }

QToolButton* Button(QWidget* parent, const QString& hint, int image, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setToolTip(hint);
    b->setIcon(imgMain(image));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

IMainWindow* Main() { return MainWindow(); }

void SetStatusText(const QString& text)
{
    if (IMainWindow* m = Main())
        m->SetStatusText(2, text);
}

void SetDefMessage()
{
    if (IMainWindow* m = Main())
        m->SetDefMessage();
}

// Adds a node with its whole subtree and keeps the image code in Qt::UserRole. The caller must set
// *selected to null before the first call. The children are added before the node's own selected
// flag is looked at, so a marked child wins over its marked parent, and the first one found is
// kept.
TqvTreeNode* AddNodes(TqvTreeView* tree, TqvTreeNode* parent, const tree::Node& n, TqvTreeNode** selected)
{
    TqvTreeNode* node = tree->AddNode(parent, n.text);
    node->setData(0, Qt::UserRole, n.image);
    node->setIcon(0, TypeIcon(n.image));
    for (const tree::Node& c : n.children)
        AddNodes(tree, node, c, selected);
    if (n.expanded)
        node->setExpanded(true);
    if (n.selected && !*selected)
        *selected = node;
    return node;
}
} // namespace

// Defined by the program's list of every window (shell/window_list.cpp).
void RegisterDefinitionWindows(QHash<QString, WindowFactory>& factories);

QHash<QString, WindowFactory>& WindowFactories()
{
    static QHash<QString, WindowFactory> factories;
    // The comma expression lets a void call initialise a static, so the windows are registered
    // once, on the first call, when the map already exists. RegisterDefinitionWindows must use the
    // map it is given: calling WindowFactories from inside it would re-enter this initialisation.
    static const bool registered = (RegisterDefinitionWindows(factories), true); // the built windows
    Q_UNUSED(registered);
    return factories;
}

// Window that tells the user a definition window cannot be used yet; OpenWindow makes it when no
// factory is registered for the request. Schema dbo, name T1 and database Sales give a title
// ending in "Sales.dbo.T1"; without a schema it ends in "Sales.T1".
TfrmPlaceholder::TfrmPlaceholder(TfrmObject* owner, const OpenRequest& r, QWidget* parent) : QWidget(parent)
{
    setProperty(OwnerProperty, QVariant::fromValue<QObject*>(owner));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString name = r.schema.isEmpty() ? r.name : r.schema + QStringLiteral(".") + r.name;
    setWindowTitle(GetObjectTypeName(r.objectType) + QStringLiteral(" - ") + r.database + QStringLiteral(".") + name);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(S("%1 (%2)").arg(name.isEmpty() ? S("(新規)") : name, GetObjectTypeName(r.objectType)), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(new QLabel(S("データベース: %1").arg(r.database), this));
    layout->addWidget(new QLabel(S("このオブジェクトの定義ウィンドウ（%1）はまだ利用できません。").arg(r.window), this));
    layout->addStretch();
}

// The same notice for a request that is described by a window class and a ready caption instead of
// an object.
TfrmPlaceholder::TfrmPlaceholder(QObject* owner, const QString& windowClass, const QString& caption, QWidget* parent)
    : QWidget(parent)
{
    setProperty(OwnerProperty, QVariant::fromValue<QObject*>(owner));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(S("このウィンドウ（%1）はまだ利用できません。").arg(windowClass), this));
    layout->addStretch();
}

TfrmObject::TfrmObject(QWidget* parent, const QString& sid, const QString& userId, const QString& password,
                       const QString& server, std::shared_ptr<db::DriverConnection> driver, int versionOverride)
    : QWidget(parent), m_session(new TObjectSession(this))
{
    buildUi();
    // Comes after buildUi and before the three calls below, which write into the menus and actions
    // of this object.
    m_actions = new TObjectActions(this);
    SetCommandList();
    SetReportList();
    SetShortCut();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Both ways out of the constructor's work call this. Qt keeps override cursors on a stack, so
    // each set needs exactly one restore or the wait cursor would stay.
    auto restore = [] {
        QGuiApplication::restoreOverrideCursor();
        SetDefMessage();
    };
    m_userId = userId;
    SetStatusText(S("データベースに接続中です．．．"));
    try {
        m_session->Connect(sid, userId, password, server, versionOverride, std::move(driver));
        TObjectSession& s = *m_session;
        setWindowTitle(S("オブジェクトリスト - ") + s.g_UserID + QStringLiteral(" @ ") + server + QStringLiteral(".") +
                       s.g_DataBase);
        setWindowIcon(TypeIcon(94));
        showLinkSecurity();
        // The window takes its MDI frame; the main window lists the connection and tells
        // every child window.
        if (IMainWindow* m = Main()) {
            m->AddChildWindow(this);
            // Set before AddConnection, so that the catch block below also takes the window off
            // the list when AddConnection itself raises.
            m_registered = true;
            m->AddConnection(this);
        }
        (qvOption.TreeSort == 1 ? btnTree2 : btnTree1)->setChecked(true);
        Disp = 0;
        TqvRegistry reg;
        // When the server has no stored key yet, Disp stays 0 and every database is shown.
        if (reg.OpenKeyReadOnly(ProjectKey(s.dmSQLServer->Server())))
            Disp = reg.GetInteger(QStringLiteral("Disp"), 0);
        if (s.IsAzure) {
            // On Azure the box holds a single entry at index 0 while Disp is 1, so the box index
            // and the mode no longer match. That is why the box's handler further down leaves Disp
            // alone for Azure.
            Disp = tree::DispLogin;
            cmbTree->clear();
            cmbTree->addItem(S("ログインDB"));
            cmbTree->setCurrentIndex(0);
        } else {
            cmbTree->setCurrentIndex(qBound(0, Disp, 2));
        }
        ShowTree();
        btnLevel0->setChecked(qvOption.ShowLevel0);
        btnLevel1->setChecked(qvOption.ShowLevel1);
        // Has to follow AddChildWindow, because the stored size and state are applied to the frame
        // the window received there.
        LoadWindowSettings();
        // The list style follows the main window's view menu.
        if (IMainWindow* m = Main())
            if (QAction* list = m->action(QStringLiteral("mnuDispList")); list && list->isChecked())
                SetObjectListDetails(false);
        pnlFind->setVisible(qvOption.Find);
        lstObject->setSelectionBehavior(qvOption.RowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
        btnShowFragment->setChecked(qvOption.ShowFragment && !s.IsAzure);
        QStringList history;
        const QString all = QStringLiteral("%");
        // The four "%" name the same history that ShowObject saves after a search.
        LoadWhereHistory(all, all, all, all, history);
        cmbFind->addItems(history);
        // Filling an empty combo box makes its first entry current. Without this reset the newest
        // search text would stand in the box and filter the first listing.
        cmbFind->setCurrentIndex(-1);
        cmbFind->setEditText(QString());
        if (IMainWindow* m = Main())
            createTaskButton(m);
    } catch (...) {
        // The half-built window leaves the main window's list and its frame before it goes.
        if (m_registered) {
            // A constructor that raises never gets its destructor run, so formClose is not reached
            // and this block has to undo the registration, the task button, the frame and the
            // connection itself. Clearing the flag first makes FormActivate return early should
            // the removal activate this window.
            m_registered = false;
            Main()->RemoveConnection(this);
        }
        delete m_taskButton.data();
        // The window leaves its frame before the frame is deleted; otherwise the frame would
        // delete it as a child while its constructor is still running. frame() returns the window
        // itself when there is no frame, and then nothing is deleted here.
        if (QWidget* f = frame(); f != this) {
            setParent(nullptr);
            delete f;
        }
        m_closed = true;
        m_session->Disconnect();
        restore();
        throw;
    }
    restore();

    // Connected after the first ShowTree, and ShowTree blocks the tree's signals as well, so
    // building the tree does not start a listing; one begins when the current node changes later.
    connect(lstTree, &QTreeWidget::currentItemChanged, this, [this] {
        m_actions->actShowFragmentUpdate();
        ShowObject(false);
    });
    connect(btnTree1, &QToolButton::clicked, this, [this] {
        // A click on a checked button unchecks it, and the two order buttons share no exclusive
        // group, so both states are set by hand. This must happen before ShowTree, which reads the
        // order from btnTree2.
        btnTree1->setChecked(true);
        btnTree2->setChecked(false);
        qvOption.TreeSort = 0;
        btnLevel1->setToolTip(S("ユーザー選択時にオブジェクト一覧を表示する"));
        ShowTree();
    });
    connect(btnTree2, &QToolButton::clicked, this, [this] {
        btnTree2->setChecked(true);
        btnTree1->setChecked(false);
        qvOption.TreeSort = 1;
        btnLevel1->setToolTip(S("オブジェクトタイプ選択時にオブジェクト一覧を表示する"));
        ShowTree();
    });
    // The two level switches just store the option. TargetFor reads it at the next listing, so the
    // rows on screen stay until then.
    connect(btnLevel0, &QToolButton::toggled, this, [](bool on) { qvOption.ShowLevel0 = on; });
    connect(btnLevel1, &QToolButton::toggled, this, [](bool on) { qvOption.ShowLevel1 = on; });
    connect(cmbTree, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!m_session->IsAzure) {
            // "設定" first asks which databases to show; cancelled, the display stays as it was.
            if (index == tree::DispConfigured && !TfrmProject::ShowWindow(this)) {
                cmbTree->setCurrentIndex(qBound(0, Disp, 2));
                lstTree->setFocus();
                return;
            }
            Disp = index;
        }
        ShowTree();
        lstTree->setFocus();
    });
    // The stored state was put into the button before this connection, so restoring it started no
    // listing.
    connect(btnShowFragment, &QToolButton::toggled, this, [this] { ShowObject(false); });
    connect(cmbFind->lineEdit(), &QLineEdit::returnPressed, this, [this] { ShowObject(false); });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, [this] { actOpenExecute(); });
    lstObject->installEventFilter(this);
    wireActions();
}

void TfrmObject::wireActions()
{
    // The list's keys, edit commands and context menu reach the object-list commands.
    TObjectActions* a = m_actions;
    lstObject->onRename = [a] { a->StartRename(); };
    lstObject->onDelete = [a] { a->action(QStringLiteral("actDelete"))->trigger(); };
    lstObject->onCopy = [a] {
        // Runs before the enabled state is read, for paste as well as for copy. A disabled action
        // makes the key do nothing.
        a->mnuObjectClick();
        if (QAction* c = a->action(QStringLiteral("actCopy")); c->isEnabled())
            c->trigger();
    };
    lstObject->onPaste = [a] {
        a->mnuObjectClick();
        if (QAction* p = a->action(QStringLiteral("actPaste")); p->isEnabled())
            p->trigger();
    };
    lstObject->onContextMenu = [a](const QPoint& pos) { a->mnuObject->popup(pos); };
    connect(lstObject, &QTreeWidget::itemClicked, a, [a] { a->mnuObjectClick(); });
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [] { SetDefMessage(); });
    lstTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstTree, &QWidget::customContextMenuRequested, this, [this, a](const QPoint& pos) {
        // The tree selects on right click.
        if (QTreeWidgetItem* node = lstTree->itemAt(pos))
            lstTree->setCurrentItem(node);
        a->popTree->popup(lstTree->viewport()->mapToGlobal(pos));
    });
    // buildUi keeps this button in a local variable, so it is found by its object name. If the
    // name changed in one place only, the button would silently do nothing.
    if (auto* grep = findChild<QToolButton*>(QStringLiteral("btnGrep")))
        connect(grep, &QToolButton::clicked, a->action(QStringLiteral("actGrep")), &QAction::trigger);
    btnShowFragment->setToolTip(S("断片化の割合を表示します。(インデックス一覧)"));
    a->actShowFragmentUpdate();
    // The index list's figures are drawn as bars.
    m_fragmentDelegate = new TFragmentDelegate(lstObject);
    // Tells the delegate whether the current node is an index listing. With tree data off every
    // node qualifies, except on Azure. With it on, the database-first order needs the INDEX node
    // itself, while the type-first order accepts the INDEX node or a database below it: for INDEX
    // / Sales the text is "Sales" and the parent decides.
    m_fragmentDelegate->ownDrawing = [this] {
        if (m_session->IsAzure)
            return false;
        if (!qvOption.TreeData)
            return true;
        QTreeWidgetItem* node = lstTree->currentItem();
        if (!node)
            return false;
        const QString index = QStringLiteral("INDEX");
        if (btnTree1->isChecked())
            return node->text(0) == index;
        return node->text(0) == index || (node->parent() && node->parent()->text(0) == index);
    };
    // Asked while the list is in use, not stored, so the two session flags and the button take
    // effect without setting the delegate again. One of the three being false is enough to drop
    // the bars.
    m_fragmentDelegate->barsShown = [this] {
        return m_session->Fragment_flg && m_session->Fragment_Gflg && btnShowFragment->isChecked();
    };
    lstObject->setItemDelegate(m_fragmentDelegate);
}

TfrmObject::~TfrmObject()
{
    // Covers a window that is destroyed without a close event; after closeEvent the flag is
    // already set. The session is a child object of this window, so it still exists here and is
    // deleted later by the base class.
    if (!m_closed)
        formClose();
}

// Creates the widgets and their layouts without needing a connection; the session is still
// unconnected when this runs. Apart from the search button, the signals are wired later by the
// constructor and wireActions.
void TfrmObject::buildUi()
{
    setObjectName(QStringLiteral("frmObject"));
    pnlTree = new QWidget(this);
    auto* pnlTool = new QHBoxLayout;
    btnTree1 = Button(pnlTree, S("データベース→オブジェクト順に表示"), 121, true);
    btnTree2 = Button(pnlTree, S("オブジェクト→データベース順に表示"), 122, true);
    btnLevel0 = Button(pnlTree, S("サーバー選択時にオブジェクト一覧を表示する"), 123, true);
    btnLevel1 = Button(pnlTree, S("データベース選択時に従属オブジェクトを表示する"), 94, true);
    cmbTree = new QComboBox(pnlTree);
    // The order of the entries is the numbering of the display modes: index 0, 1 and 2 are stored
    // in Disp as DispAll, DispLogin and DispConfigured.
    cmbTree->addItems({S("すべてのDB"), S("ログインDB"), S("設定")});
    for (QToolButton* b : {btnTree1, btnTree2, btnLevel0, btnLevel1})
        pnlTool->addWidget(b);
    pnlTool->addWidget(cmbTree, 1);
    lstTree = new TqvTreeView(pnlTree);
    lstTree->setHeaderHidden(true);
    auto* treeLayout = new QVBoxLayout(pnlTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addLayout(pnlTool);
    treeLayout->addWidget(lstTree, 1);

    auto* pnlList = new QWidget(this);
    pnlFind = new QWidget(pnlList);
    auto* findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(0, 0, 0, 0);
    auto* btnWhere = Button(pnlFind, S("検索"), 23, false);
    auto* btnGrep = Button(pnlFind, S("全文検索"), 24, false);
    btnGrep->setObjectName(QStringLiteral("btnGrep"));
    cmbFind = new QComboBox(pnlFind);
    cmbFind->setEditable(true);
    btnShowFragment = Button(pnlFind, S("断片化割合"), 138, true);
    findLayout->addWidget(btnWhere);
    findLayout->addWidget(btnGrep);
    findLayout->addWidget(cmbFind, 1);
    findLayout->addWidget(btnShowFragment);
    connect(btnWhere, &QToolButton::clicked, this, [this] { ShowObject(false); });
    lstObject = new TObjectListView(pnlList);
    lstObject->setObjectName(QStringLiteral("lstObject")); // the main window's work space takes drops from it
    lstObject->setDragEnabled(true);
    lstObject->setRootIsDecorated(false);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setColumnCount(0);
    auto* listLayout = new QVBoxLayout(pnlList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(pnlFind);
    listLayout->addWidget(lstObject, 1);

    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->addWidget(pnlTree);
    spl1->addWidget(pnlList);
    // The tree panel keeps stretch 0, so a wider window gives its extra width to the list.
    spl1->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(spl1, 1);
    lblLink = new QLabel(this);
    lblLink->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    lblLink->hide();
    layout->addWidget(lblLink);
    resize(900, 560);
    // Starting split of the 900 wide window; LoadWindowSettings replaces it with the stored tree
    // width when there is one.
    spl1->setSizes({240, 660});
}

void TfrmObject::showLinkSecurity()
{
    db::Connection* con = m_session->dmSQLServer->Connection;
    QString text;
    try {
        // The report is searched for lines that begin with this text, and what follows it is
        // shown; if several match, the last one counts. No connection or no such line leaves the
        // text empty and the label hidden.
        const QString key = QStringLiteral("Link security = ");
        for (const QString& line : con ? con->GetInfoReport() : QStringList())
            if (line.startsWith(key))
                text = line.mid(key.size());
    } catch (const std::exception& e) {
        // The line is information only: without the driver's report it stays hidden.
        DropError("connection.linkSecurity", e);
    }
    lblLink->setText(S("接続: ") + text);
    lblLink->setVisible(!text.isEmpty());
}

namespace {

// Fills target with copies of the items of the main window's menu source above its separator
// sepName: caption, shortcut (shown; the key stays the main window's) and tag.
void CopyMenuItems(QMenu* target, const QString& source, const QString& sepName, QObject* owner,
                   const std::function<void(QAction*)>& click)
{
    // The loop runs over a copy of the action list, so removing items meanwhile is allowed. The
    // copies belong to owner and not to the menu, so taking them out of the menu would not free
    // them; with the delete the menu can be filled again at any time.
    for (QAction* a : target->actions()) {
        target->removeAction(a);
        delete a;
    }
    IMainWindow* m = MainWindow();
    QMenu* menu = m ? m->menu(source) : nullptr;
    // Without a main window or the named menu the target stays empty, since its former items are
    // already gone.
    if (!menu)
        return;
    for (QAction* a : menu->actions()) {
        // Items from this separator on are left out of the copy. If no separator has that name,
        // the whole menu is copied.
        if (a->isSeparator() && a->objectName() == sepName)
            break;
        auto* copy = new QAction(a->text(), owner);
        copy->setShortcutContext(Qt::WidgetShortcut);
        copy->setShortcut(a->shortcut());
        copy->setData(a->data());
        for (const QByteArray& mark : a->dynamicPropertyNames()) // which menu it copies
            copy->setProperty(mark.constData(), a->property(mark.constData()));
        // The handler receives the copy, not the original; it can use the tag and properties
        // copied above to tell which command was meant.
        QObject::connect(copy, &QAction::triggered, owner, [copy, click] { click(copy); });
        target->addAction(copy);
    }
}

} // namespace

void TfrmObject::SetCommandList()
{
    CopyMenuItems(m_actions->mnuCommand, S("mnuCommandMenu"), S("mnuTB1"), this,
                  [this](QAction* a) { UserCommandClick(a); });
}

void TfrmObject::SetReportList()
{
    CopyMenuItems(m_actions->mnuReport, S("mnuReportMenu"), S("mnuTB2"), this, [this](QAction* a) { ReportClick(a); });
}

void TfrmObject::ReportClick(QAction* item)
{
    // A hidden item is refused, whereas a null item is passed on to RunListReport.
    if (item && !item->isVisible())
        return;
    report::RunListReport(*this, lstObject, item);
}

void TfrmObject::SetShortCut()
{
    // Each object-list action shows the key the user gave the main window's action; the key
    // itself is handled by the main window, so here it only acts while the menu has the focus.
    IMainWindow* m = MainWindow();
    if (!m)
        return;
    // Each pair names this window's action first and the main window's second. The names differ
    // for actDelete and actBackUp; a pair whose action is missing on either side is skipped.
    static const std::pair<const char*, const char*> kMap[] = {
        {"actNew", "actNew"},           {"actDelete", "actEditDelete"}, {"actOpen", "actOpen"},
        {"actOpenDefine", "actOpenDefine"}, {"actOpenSource", "actOpenSource"}, {"actOpenData", "actOpenData"},
        {"actOpenDataTop", "actOpenDataTop"}, {"actExec", "actExec"},   {"actScript", "actScript"},
        {"actPrint", "actPrint"},       {"actSynonym", "actSynonym"},   {"actCross", "actCross"},
        {"actMatrix", "actMatrix"},     {"actGrant", "actGrant"},       {"actAnalyze", "actAnalyze"},
        {"actGrep", "actGrep"},         {"actExport", "actExport"},     {"actLoad", "actLoad"},
        {"actBackUp", "actAdminBackup"}, {"actRestore", "actRestore"},  {"actComment", "actComment"},
        {"actAddWorkSpace", "actAddWorkSpace"},
    };
    for (const auto& [mine, main] : kMap) {
        QAction* target = m_actions->action(QLatin1String(mine));
        QAction* source = m->action(QLatin1String(main));
        if (!target || !source)
            continue;
        target->setShortcutContext(Qt::WidgetShortcut);
        target->setShortcut(source->shortcut());
    }
}

// Describes the run as a tool request and leaves making the window to OpenTool, whose result is
// returned as it is. Schema dbo and name p1 give a caption ending in "dbo.p1".
QWidget* TfrmObject::RunStoredProgram(const QString& database, const QString& schema, const QString& name, int objectType)
{
    ToolRequest r;
    r.window = S("TfrmExecProc");
    r.caption = S("実行 - ") + schema + QStringLiteral(".") + name;
    r.database = database;
    r.schema = schema;
    r.name = name;
    r.objectType = objectType;
    return m_actions->OpenTool(r);
}

// "オブジェクトリスト(&O)" stands in the main menu bar while this window is active.
QMenu* TfrmObject::MergeMenu() const { return m_actions->mnuObject; }

// ShowTree and ShowObject both take the configured names from here, so the tree and a listing over
// several databases filter by the same source.
QStringList TfrmObject::configuredDatabases() const
{
    return StoredProjectDatabases(m_session->dmSQLServer->Server());
}

void TfrmObject::ShowTree()
{
    TObjectSession& s = *m_session;
    tree::Input in;
    // Asked before the tree is touched, so when the query raises, the tree on screen stays as it
    // was.
    s.GetDatabase(in.databases);
    in.server = s.dmSQLServer->Server();
    QString db = s.dmSQLServer->DataBase();
    // The session's name may carry enclosing quotes while the tree model compares it exactly with
    // the server's names: "Sales" in quotes would match no node. The size test keeps a single
    // quote character from being taken for a pair.
    if (db.size() >= 2 && db.startsWith(QLatin1Char('"')) && db.endsWith(QLatin1Char('"')))
        db = db.mid(1, db.size() - 2);
    in.connectionDb = db;
    in.configured = configuredDatabases();
    in.disp = Disp;
    in.typesFirst = btnTree2->isChecked();
    in.dbVer = s.DBVer;
    in.azure = s.IsAzure;
    // Without the block, deleting the nodes and selecting the new one would each fire
    // currentItemChanged and run ShowObject. It also means that the list is not refreshed by this
    // method.
    const QSignalBlocker block(lstTree);
    lstTree->setUpdatesEnabled(false);
    // Dropped before clear deletes the nodes of the tree.
    if (m_actions)
        m_actions->FRSelected = nullptr;
    lstTree->clear();
    in.productVersion = s.ProductVersion();
    TqvTreeNode* selected = nullptr;
    TqvTreeNode* root = AddNodes(lstTree, nullptr, tree::Build(in, qvOption), &selected);
    root->setExpanded(true);
    if (selected) {
        lstTree->setCurrentItem(selected);
        lstTree->scrollToItem(selected, QAbstractItemView::PositionAtTop);
    }
    lstTree->setUpdatesEnabled(true);
}

// Keeps the caption short for the task bar: up to 12 characters stay as they are, longer texts
// become 10 characters and an ellipsis. "sa@SRV" is kept; "admin@SERVER1" has 13 and becomes
// "admin@SERV…".
QString TfrmObject::TaskCaption(const QString& login, const QString& server)
{
    const QString text = login + QStringLiteral("@") + server;
    return text.size() > 12 ? text.left(10) + QString(QChar(0x2026)) : text;
}

// Counts the steps from the current node up to the root: 0 for the root, 2 for a leaf. Without a
// current node the result is -1, for which TargetFor lists nothing.
int TfrmObject::TreeLevel() const
{
    int level = -1;
    for (QTreeWidgetItem* n = lstTree->currentItem(); n; n = n->parent())
        ++level;
    return level;
}

QString TfrmObject::TreeDatabase() const
{
    QTreeWidgetItem* node = lstTree->currentItem();
    if (!node)
        return {};
    // The listing rule names the node's database; the level and level-1 listing switches do not
    // change which database a node stands for.
    TqvOption shown = qvOption;
    shown.ShowLevel0 = shown.ShowLevel1 = true;
    const tree::ListTarget target = tree::TargetFor(TreeLevel(), node->text(0), node->parent() ? node->parent()->text(0) : QString(),
                                                    btnTree2->isChecked(), Disp, m_session->g_DataBase, shown);
    // "%" stands for no single database, as for the root while all databases are shown. The caller
    // gets an empty text and picks its own default; NewObject takes the session's database.
    return target.database == QLatin1String("%") ? QString() : target.database;
}

// Stores the widths under the names that the last ShowObject recorded, so it must run while the
// list still has the columns of that listing. Before the first listing there are no columns and
// nothing is written.
void TfrmObject::saveColumnWidths()
{
    if (lstObject->columnCount() == 0 || FViewType.isEmpty())
        return;
    TqvRegistry reg;
    if (!reg.OpenKey(ObjectKey, true))
        return;
    // A column beyond the recorded names falls back to the view type followed by its number.
    for (int c = 0; c < lstObject->columnCount(); ++c)
        reg.WriteInteger(c < FColumnWidthNames.size() ? FColumnWidthNames.at(c) : FViewType + QString::number(c),
                         lstObject->columnWidth(c));
}

void TfrmObject::ShowObject(bool isGrep)
{
    // Must come first: setColumnCount(0) below discards the widths the user has set.
    saveColumnWidths();
    lstObject->clear();
    lstObject->setColumnCount(0); // a node that lists nothing shows no columns either
    QTreeWidgetItem* node = lstTree->currentItem();
    if (!node)
        return;
    const int level = TreeLevel();
    const tree::ListTarget target = tree::TargetFor(level, node->text(0), node->parent() ? node->parent()->text(0) : QString(),
                                                    btnTree2->isChecked(), Disp, m_session->g_DataBase, qvOption);
    if (!target.list)
        return;
    TObjectSession::ListingRequest req;
    req.type = target.type;
    req.database = target.database;
    req.disp = Disp;
    req.configured = configuredDatabases();
    // The name pattern and findText are two separate filters of the request. findText is filled in
    // below only for a normal search with the find option on and text in the box.
    req.pattern = listing::NamePattern(qvOption.Find, cmbFind->currentText(), qvOption.FindAuto, isGrep);
    if (qvOption.Find && !isGrep && !cmbFind->currentText().trimmed().isEmpty()) {
        const QString text = cmbFind->currentText().trimmed();
        req.findText = text;
        // The text moves to the top of the find history, which is stored.
        QStringList history;
        for (int i = 0; i < cmbFind->count(); ++i)
            history << cmbFind->itemText(i);
        // Searching for B with the history A, B, C gives B, A, C: an earlier entry moves up
        // instead of appearing twice. More than 20 entries drop the oldest.
        history.removeAll(text);
        history.prepend(text);
        while (history.size() > 20)
            history.removeLast();
        // The box is emptied and filled again without its signals. Selecting index 0 then puts the
        // searched text, now trimmed, back into the edit field that clear has emptied.
        const QSignalBlocker block(cmbFind);
        cmbFind->clear();
        cmbFind->addItems(history);
        cmbFind->setCurrentIndex(0);
        const QString all = QStringLiteral("%");
        SaveWhereHistory(all, all, all, all, history);
    }
    req.treeData = qvOption.TreeData;
    req.showSysObj = qvOption.ShowSysObj;
    req.fragmentDown = btnShowFragment->isChecked();

    const listing::Layout layout = listing::ChooseLayout(req.type, req.treeData);
    const auto columns = listing::Columns(layout, m_session->Kind(), req.fragmentDown);
    // The view type and the value names below describe the columns now being built.
    // saveColumnWidths uses them at the next listing or at closing, so they must change together
    // with the columns.
    FViewType = listing::ViewType(layout);
    QStringList captions;
    FColumnWidthNames.clear();
    for (const listing::Column& c : columns) {
        captions << c.caption;
        FColumnWidthNames << c.valueName;
    }
    lstObject->setColumnCount(static_cast<int>(columns.size()));
    lstObject->setHeaderLabels(captions);
    TqvRegistry reg;
    const bool open = reg.OpenKeyReadOnly(ObjectKey);
    // A date and time is never cut (a column hidden by width 0 stays so).
    const int dateWidth = DateTimeColumnWidth(lstObject);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        int width = open ? reg.GetInteger(columns[c].valueName, columns[c].width) : columns[c].width;
        if (columns[c].dateTime && width > 0)
            width = std::max(width, dateWidth);
        lstObject->setColumnWidth(c, width);
    }

    listing::ListFill fill(lstObject, qvOption.Progress, TypeIcon);
    // The hooks hold references to fill and failures, which are local to this method, so the
    // session must not keep them after ListObjects returns. Escape is not polled when there is no
    // main window.
    TObjectSession::ListingHooks hooks;
    hooks.escapePressed = [] { return Main() && EscapePressed(); };
    hooks.addEntry = [&fill](const listing::Entry& e) { fill.Add(e); };
    // A database whose query fails adds nothing and the others are still listed; its error is
    // shown once the listing ends.
    QStringList failures;
    hooks.databaseFailed = [&failures](const QString& message) { failures << message; };
    if (IMainWindow* m = Main())
        m->SetLoopMessage(0, 0);
    try {
        m_session->ListObjects(req, hooks);
    } catch (...) {
        SetDefMessage();
        throw; // the fill drops what it collected and resumes painting
    }
    fill.Finish();
    SetDefMessage();
    // Comes after SetDefMessage on purpose: in the other order the default text would replace the
    // failure message in the status bar.
    if (!failures.isEmpty()) {
        // The count of what was listed would read as complete: the status says what failed.
        SetStatusText(failures.join(QLatin1Char(' ')));
        TObjectActions::ui().message(failures.join(QLatin1Char('\n')), MB_ICONWARNING);
    }
}

QWidget* TfrmObject::OpenObject(int objectType, const QString& database, const QString& schema, const QString& objectName,
                                TOpenMode mode, bool /*showRefObject*/, int defTopRecord, const QString& parentObject)
{
    ListSelection sel;
    // The current row counts as selected through any of its cells.
    if (QTreeWidgetItem* item = lstObject->currentItem();
        item && lstObject->selectionModel()->rowIntersectsSelection(lstObject->indexFromItem(item).row(), QModelIndex())) {
        sel.hasItem = true;
        // Starts at 1 because column 0 is the object's name, so subItems index 0 is column 1.
        // Taking the larger count gives one text per column even when the row holds fewer cells.
        for (int c = 1; c < qMax(item->columnCount(), lstObject->columnCount()); ++c)
            sel.subItems << item->text(c);
    }
    sel.treeLevel = TreeLevel();
    sel.treeSort = btnTree2->isChecked() ? 1 : 0;
    QString db = database, owner = schema, parent = parentObject;
    if (objectType == ObjType::Index && objectName.isEmpty() && parentObject.isEmpty() && sel.hasItem) {
        // A new index takes its table by the kind of the selected row, whatever its columns hold:
        // a table row is the table, an index row names its table, a row of another kind none.
        // The index is made where its table is: in the row's database and schema.
        QTreeWidgetItem* item = lstObject->currentItem();
        // The kind comes from the type code stored in the row and not from its texts. A table row
        // Orders with Sales and dbo in the next two columns starts the index on Orders in
        // Sales.dbo, whatever database and schema were passed in.
        const int kind = item->data(0, Qt::UserRole).toInt();
        parent = kind == ObjType::Table ? item->text(0) : kind == ObjType::Index ? IndexTableName(QString(), sel) : QString();
        // The row has now served to find the table, so ResolveOpen is told that no row is selected
        // and gets the parent, database and schema directly. If one of the two columns is empty or
        // absent, value() gives an empty text and the passed database and schema are kept.
        sel.hasItem = false;
        if (!parent.isEmpty() && !sel.subItems.value(0).isEmpty() && !sel.subItems.value(1).isEmpty()) {
            db = sel.subItems.value(0);
            owner = sel.subItems.value(1);
        }
    }
    return OpenWindow(ResolveOpen(objectType, db, owner, objectName, mode, defTopRecord, parent, sel));
}

QWidget* TfrmObject::OpenWindow(const OpenRequest& r)
{
    // A null result alone does not mean failure: an empty window name, a factory returning null
    // and EAbort leave this flag false. It becomes true when an error was shown to the user.
    m_lastOpenFailed = false;
    if (r.window.isEmpty())
        return nullptr;
    // Handlers are tried in order, so the two special cases must stay ahead of the general ones;
    // behind them they could show a second message or report a deliberate stop as an error. No
    // exception derived from Exception or std::exception leaves this method from the factory call.
    try {
        // value() gives an empty function for an unknown name, and the placeholder window is made
        // instead.
        const auto factory = WindowFactories().value(r.window);
        QWidget* w = factory ? factory(this, r) : new TfrmPlaceholder(this, r);
        if (w)
            w->setProperty(OwnerProperty, QVariant::fromValue<QObject*>(this));
        return w;
    } catch (const EAlreadyShown&) {
        m_lastOpenFailed = true; // the window has shown why it could not open
        return nullptr;
    } catch (const EAbort&) {
        return nullptr; // a deliberate stop: the same window is open and came forward
    } catch (const Exception& e) {
        m_lastOpenFailed = true;
        ShowMessageBox(e.message(), MB_ICONERROR);
        return nullptr;
    } catch (const std::exception& e) {
        m_lastOpenFailed = true;
        ShowMessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return nullptr;
    }
}

void TfrmObject::actOpenExecute()
{
    m_actions->actOpenExecute();
}

bool TfrmObject::eventFilter(QObject* watched, QEvent* e)
{
    // Enter in the list opens the selected rows; while a caption is edited (the focus is in
    // the list's editor) Enter belongs to the edit.
    const QWidget* focus = QApplication::focusWidget();
    // The list's editor is a child widget of the list, so focus on a descendant other than the
    // list itself means that a caption is being edited.
    const bool editing = focus && focus != lstObject && lstObject->isAncestorOf(focus);
    if (watched == lstObject && e->type() == QEvent::KeyPress && !editing) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            actOpenExecute();
            // Swallows the key, so the list does not act on the same Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Collects the windows that belong to this connection, last MDI child first, leaving out this
// window itself. A TqvForm names its owner through OwnerForm, other widgets through the owner
// property. Without a main window the result is empty.
QList<QWidget*> TfrmObject::ownWindows() const
{
    QList<QWidget*> own;
    if (!Main())
        return own;
    const QList<QWidget*> children = Main()->MDIChildren();
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        QWidget* w = children.at(i);
        if (!w || w == this)
            continue;
        auto* form = qobject_cast<TqvForm*>(w);
        if (form ? form->OwnerForm() == this : w->property(OwnerProperty).value<QObject*>() == this)
            own << w;
    }
    return own;
}

bool TfrmObject::CloseQuery()
{
    if (!Main())
        return true;
    // Nothing is closed in this loop. The first window that refuses ends the whole close, and
    // windows that agreed before it stay open.
    for (QWidget* w : ownWindows()) {
        auto* form = qobject_cast<TqvForm*>(w);
        if (form) {
            if (!form->CloseQuery())
                return false;
            continue;
        }
        bool ok = true;
        // A window that is not a TqvForm can still take part by offering an invokable CloseQuery()
        // that returns bool. Without one, ok stays true and the window counts as agreeing.
        if (w->metaObject()->indexOfMethod("CloseQuery()") >= 0)
            QMetaObject::invokeMethod(w, "CloseQuery", Qt::DirectConnection, Q_RETURN_ARG(bool, ok));
        if (!ok)
            return false;
    }
    // The close commits the open transaction; records edited in it, or a transaction the server
    // reported open (a typed "begin tran"), are not committed without a question (No takes them
    // back, Cancel keeps the window).
    db::Connection* con = m_session->dmSQLServer->Connection;
    if (con && con->Connected() && (con->PendingWrites() || con->ServerReportedTransaction())) {
        const int answer = ShowMessageBox(QStringLiteral("未確定の変更があります。コミットしますか？"),
                                          MB_YESNOCANCEL | MB_ICONQUESTION);
        // Any answer other than Yes or No, such as Cancel, keeps the window and its transaction.
        if (answer != IDYES && answer != IDNO)
            return false;
        try {
            answer == IDYES ? con->Commit() : con->Rollback();
        } catch (const Exception& e) {
            // The window stays open with its transaction: the server's message says why.
            ShowMessageBox(e.message(), MB_ICONERROR);
            return false;
        } catch (const std::exception& e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
            return false;
        }
    }
    return true;
}

void TfrmObject::closeEvent(QCloseEvent* event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    // The windows of this connection close first (they agreed above), the connection last: a
    // window that closed after it, or was activated while it closed (minimized ones are), would
    // work on a closed connection.
    for (QWidget* w : ownWindows()) {
        // A window inside an MDI frame is closed through the frame, so no empty frame stays
        // behind.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->close();
        else
            w->close();
    }
    formClose();
    event->accept();
}

// Takes the connection down once, from closeEvent or from the destructor. The order matters:
// settings are read while the widgets still stand, the commit needs the open session, and the main
// window lets go of the connection before the session disconnects.
void TfrmObject::formClose()
{
    if (m_closed)
        return;
    // Set before any work, so a second call made while the steps below run, or later from the
    // destructor, returns at once.
    m_closed = true;
    // Null when the window was not registered; then the work space and connection list steps are
    // skipped.
    IMainWindow* main = m_registered ? Main() : nullptr;
    SetStatusText(QString());
    if (main)
        main->ShowWorkSpace(this);
    SaveWindowSettings();
    saveColumnWidths();
    db::Connection* con = m_session->dmSQLServer->Connection;
    // Unlike in CloseQuery, a failed commit cannot keep the window open any more: the message is
    // shown and the teardown goes on to the disconnect.
    try {
        // Every transaction the server holds, a typed one too, is committed with all its levels.
        if (con->Connected() && con->TransactionOpen())
            con->Commit();
    } catch (const Exception& e) {
        ShowMessageBox(e.message(), MB_ICONERROR);
    } catch (const std::exception& e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
    }
    {
        TqvRegistry reg;
        // Stored per server, where the constructor reads it when a window for the same server
        // opens.
        if (reg.OpenKey(ProjectKey(m_session->dmSQLServer->Server()), true))
            reg.WriteInteger(QStringLiteral("Disp"), Disp);
    }
    // The objects copied for a paste go with the window.
    CopyObjectList().clear();
    // The main window drops the connection from its list, selects its last one and tells
    // every child window; the session goes only after that.
    if (main) {
        // Cleared before the removal, so that FormActivate returns early if the main window
        // activates this window on the way.
        m_registered = false;
        main->RemoveConnection(this);
    }
    // The pointer may already be empty, which delete accepts. The frame's signal is cut next, so a
    // late activation cannot reach FormActivate once the session is closed.
    delete m_taskButton.data();
    if (m_frameConn)
        disconnect(m_frameConn);
    m_session->Disconnect();
}

// The MDI frame around this window, or the window itself when it has none. The constructor's catch
// block relies on that second case to tell whether there is a frame to delete. The cast is needed
// because the method is const and returns a pointer that can be changed.
QWidget* TfrmObject::frame() const
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return const_cast<TfrmObject*>(this);
}

int TfrmObject::TreeMinimumWidth() const
{
    return qMax(TreeMinWidth, pnlTree->minimumSizeHint().width());
}

void TfrmObject::LoadWindowSettings()
{
    TqvRegistry reg;
    const bool open = reg.OpenKeyReadOnly(ObjectKey);
    QWidget* f = frame();
    auto* sub = qobject_cast<QMdiSubWindow*>(f);
    IMainWindow* main = Main();
    // The size belongs to the normal state (it is also what a maximised window restores to).
    if (open && !f->isMaximized() && !f->isMinimized())
        f->resize(reg.GetInteger(QStringLiteral("Width"), f->width()), reg.GetInteger(QStringLiteral("Height"), f->height()));
    // The stored state applies when this is the sole MDI child. With other windows open, the new
    // one keeps the state the MDI area gave it.
    if (open && sub && main && main->MDIChildren() == QList<QWidget*>{this}) {
        // A stored minimised state opens normal.
        if (reg.GetInteger(QStringLiteral("WindowState"), 0) == WindowMaximized)
            sub->showMaximized();
        else if (sub->isMinimized() || sub->isMaximized())
            sub->showNormal();
    }
    // Both layouts are brought up to date first; otherwise the splitter would still report its old
    // width and the split below would be worked out from it.
    if (f->layout())
        f->layout()->activate();
    layout()->activate();
    const int current = spl1->sizes().value(0);
    // A stored width below the minimum is raised to it: stored 20 with a minimum of 150 gives 150.
    // The total is at least one more than the tree, so the list part cannot become zero or
    // negative; 900 with a tree of 240 leaves 660.
    const int tree = qMax(open ? reg.GetInteger(QStringLiteral("TreeWidth"), current) : current, TreeMinimumWidth());
    const int total = qMax(spl1->width(), tree + 1);
    spl1->setSizes({tree, total - tree});
}

void TfrmObject::SaveWindowSettings()
{
    TqvRegistry reg;
    if (!reg.OpenKey(ObjectKey, true))
        return;
    const QWidget* f = frame();
    const int state = f->isMaximized() ? WindowMaximized : f->isMinimized() ? WindowMinimized : WindowNormal;
    reg.WriteInteger(QStringLiteral("WindowState"), state);
    // The size of a maximised or minimised frame is not written, so the last normal size survives
    // for the next window.
    if (state == WindowNormal) {
        reg.WriteInteger(QStringLiteral("Width"), f->width());
        reg.WriteInteger(QStringLiteral("Height"), f->height());
    }
    // A width of 0 means that the tree panel is collapsed; skipping it keeps the last usable
    // width.
    if (const int tree = spl1->sizes().value(0); tree > 0)
        reg.WriteInteger(QStringLiteral("TreeWidth"), tree);
}

// Makes the main window follow this one when it comes to the front: connection box, status bar and
// task button. It does nothing before the window is registered or after it has left the list.
void TfrmObject::FormActivate()
{
    IMainWindow* main = Main();
    if (!main || !m_registered)
        return;
    // The item of this window (not just one with the same text: two windows may show the
    // same connection text).
    QComboBox* cmb = main->cmbDBName();
    // The entry is found by address. The cast to IConnectionWindow has to come before the
    // conversion to a number, because with several base classes that address can differ from the
    // one of the TfrmObject, and the search would find nothing.
    const int i = cmb->findData(QVariant::fromValue(reinterpret_cast<quintptr>(static_cast<IConnectionWindow*>(this))));
    if (i >= 0 && i != cmb->currentIndex())
        cmb->setCurrentIndex(i);
    // Called even when the box already stood on this entry, since setCurrentIndex is skipped in
    // that case.
    main->cmbDBNameChange();
    // The status bar names the connection of the window in front.
    m_session->dmSQLServer->ShowState();
    if (m_taskButton)
        m_taskButton->setChecked(true);
}

// Handles three events itself: a reload message lists the objects again, a new title is copied to
// the task button, and a new parent moves the activation watch to the new frame.
bool TfrmObject::event(QEvent* e)
{
    if (e->type() == messageEventType(WM_RELOAD)) {
        ShowObject(false);
        return true;
    }
    if (e->type() == QEvent::WindowTitleChange && m_taskButton)
        m_taskButton->setText(windowTitle());
    if (e->type() == QEvent::ParentChange) {
        // The watch on the former frame is dropped first. A window that now has no MDI frame is
        // left without one.
        if (m_frameConn)
            disconnect(m_frameConn);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            m_frameConn = connect(sub, &QMdiSubWindow::windowStateChanged, this,
                                  [this](Qt::WindowStates before, Qt::WindowStates now) {
                                      // Reacts to the step from inactive to active and ignores
                                      // other changes, so maximising the window already in front
                                      // does not run FormActivate again.
                                      if (!(before & Qt::WindowActive) && (now & Qt::WindowActive))
                                          FormActivate();
                                  });
    }
    return QWidget::event(e);
}

bool TfrmObject::Commit()
{
    return m_session->dmSQLServer->Connection->Commit();
}

bool TfrmObject::Rollback()
{
    return m_session->dmSQLServer->Connection->Rollback();
}

bool TfrmObject::InTransaction() const
{
    const db::Connection* c = m_session->dmSQLServer->Connection;
    // The connection is tested first, so a closed connection counts as having no transaction.
    return c->Connected() && c->TransactionOpen();
}

void TfrmObject::CommitBeforeOutsideWork()
{
    m_session->dmSQLServer->Connection->Commit(db::Connection::Next::Later);
}

void TfrmObject::StartTransaction()
{
    db::Connection* c = m_session->dmSQLServer->Connection;
    // Does nothing while disconnected or already in a transaction, so repeated calls do not nest.
    if (c->Connected() && !c->InTransaction())
        c->StartTransaction();
}

void TfrmObject::createTaskButton(IMainWindow* main)
{
    // The window's button on the main task bar: brings the window forward.
    auto* a = new QAction(main->tolTask());
    a->setCheckable(true);
    // Two windows of one login and server would read alike on the bar: the later one also names
    // its database (and a number while that is still taken).
    QStringList taken;
    for (QAction* other : main->taskGroup()->actions())
        taken << other->text();
    // For three windows of sa on SRV, all in Sales, the captions become "sa@SRV", "sa@SRV Sales"
    // and "sa@SRV Sales (2)". The number grows until the text is free.
    QString caption = TaskCaption(m_session->g_UserID, m_session->g_Server);
    if (taken.contains(caption))
        caption += QStringLiteral(" ") + m_session->g_DataBase;
    for (int n = 2; taken.contains(caption); ++n)
        caption = TaskCaption(m_session->g_UserID, m_session->g_Server) + QStringLiteral(" ") + m_session->g_DataBase +
                  QStringLiteral(" (%1)").arg(n);
    a->setText(caption);
    a->setToolTip(windowTitle());
    a->setIcon(TypeIcon(94));
    main->taskGroup()->addAction(a);
    main->tolTask()->addAction(a);
    a->setChecked(true);
    a->setData(QVariant::fromValue<QObject*>(this));
    connect(a, &QAction::triggered, this, [this] {
        // Without an MDI frame the click has no effect. A minimised frame is restored before it is
        // activated.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            if (sub->isMinimized())
                sub->showNormal();
            if (sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
        }
    });
    m_taskButton = a;
}

// Counts the rows of the last listing, after any find text or pattern has narrowed it.
int TfrmObject::ObjectCount() const { return lstObject->topLevelItemCount(); }

int TfrmObject::SelectedObjectCount() const { return static_cast<int>(lstObject->selectedItems().size()); }

// Turning the details off hides the header; the columns and their contents stay.
void TfrmObject::SetObjectListDetails(bool details) { lstObject->setHeaderHidden(!details); }

void TfrmObject::NewObject(int objectType)
{
    // A new object starts in the database the user has chosen in the tree.
    const QString treeDatabase = TreeDatabase();
    // The empty object name with omDefine asks for a new object. The schema is the session's own
    // even when the tree points to another database, though for an index OpenObject may take both
    // from the selected row.
    QWidget* w = OpenObject(objectType, treeDatabase.isEmpty() ? m_session->g_DataBase : treeDatabase, m_session->g_Schema,
                            QString(), omDefine, false, 0, QString());
    // Null comes back when opening failed or was stopped, and then there is no window to add.
    if (w && Main())
        Main()->AddChildWindow(w);
}

} // namespace qv
