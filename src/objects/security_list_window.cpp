/*
 * Shows the logins, users, schemas and roles of a connection in a single tree list that moves
 * between the tab pages, and opens, scripts or deletes the selected entries. Changing the
 * connection, database or tab ends in Reload, which clears the list and fills it again from the
 * queries of seclist. A row keeps its object type code in Qt::UserRole of column 0, and the later
 * actions work from that code and the column texts without asking the server again. UpdateActions
 * derives the enabled actions from connection, tab and selection, so the execute methods call it
 * first and then test their own action.
 */
#include "objects/security_list_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/transaction_rule.h"
#include "services/wait_cursor.h"
#include "connection/object_actions.h"
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/script_output_options.h"
#include "controls/lists/qv_listview.h"
#include "objects/login_window.h"
#include "objects/role_window.h"
#include "objects/user_window.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/permission_error.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

using seclist::Tab;

namespace {
// Sits at index 0 of cmbDatabase, in front of the server's names. Reload tests index and text
// together, so a real database with this same name further down is still listed as a single one.
const QString AllDatabases = QString::fromUtf8("(すべて)");
// Loading and saving the window size share this key; changing it leaves the sizes already stored
// behind.
const QString SettingsKey = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\USERLIST");
} // namespace

// The static object is shared by all windows of this class, and the reference is not const, so a
// message or confirm function replaced through it applies to all of them.
TfrmUserList::Ui& TfrmUserList::ui()
{
    static Ui u = DefaultListWindowUi();
    return u;
}

TfrmUserList::TfrmUserList(TfrmObject* owner, const QString& database)
    : TqvForm(owner ? static_cast<QObject*>(owner) : nullptr)
{
    setObjectName(QStringLiteral("frmUserList"));
    if (owner)
        BringOpenForward(owner, staticMetaObject, LookupCaption());
    setWindowTitle(LookupCaption());

    tolCmd = MakeCommandToolBar(this);
    const auto make = [this](int image, const QString& caption, const QString& hint, std::function<void()> slot) {
        QAction* a = MakeGuardedAction(this, image, caption, std::move(slot));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    actNew = make(119, S("新規(&N)"), S("新しいユーザー・プロファイル・ロールを作成します。"), [this] { actNewExecute(); });
    actOpen = make(17, S("開く(&O)"), S("選択中のユーザー・プロファイル・ロールを開きます。"), [this] { actOpenExecute(); });
    actScript = make(18, S("スクリプト出力(&S)"), S("スクリプト出力"), [this] { actScriptExecute(); });
    actDelete = make(41, S("削除(&D)"), S("選択中のオブジェクトを削除します。"), [this] { actDeleteExecute(); });
    actRefresh = make(16, S("最新(&R)"), S("リストの内容を最新の状態に変更します。"), [this] { Reload(); });
    actExit = make(42, S("終了(&X)"), S("画面を閉じます。"), [this] { frame()->close(); });
    // actScript is left out here and offered through mnuObject, while refresh and exit are on the
    // toolbar but not in that menu.
    tolCmd->addActions({actNew, actOpen, actDelete, actRefresh, actExit});
    SetToolButtonMinWidth(tolCmd);
    auto* pnl = new QWidget(this);
    pnl->setObjectName(QStringLiteral("pnlConnection"));
    auto* pl = new QHBoxLayout(pnl);
    pl->setContentsMargins(8, 0, 4, 0);
    pl->addWidget(new QLabel(S("接続"), pnl));
    cmbConnection = new QComboBox(pnl);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setMinimumContentsLength(16);
    cmbConnection->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pl->addWidget(cmbConnection, 1);
    lblDatabase = new QLabel(S("データベース"), pnl);
    pl->addWidget(lblDatabase);
    cmbDatabase = new QComboBox(pnl);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setMinimumContentsLength(10);
    cmbDatabase->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pl->addWidget(cmbDatabase, 1);

    mnuObject = new QMenu(S("ユーザー情報(&O)"), this);
    mnuObject->addActions({actNew, actOpen, actScript, actDelete});

    pagUsrList = new QTabWidget(this);
    pagUsrList->setObjectName(QStringLiteral("pagUsrList"));
    // A page starts with nothing but an empty layout. MoveList adds lstObject to page->layout()
    // without a null test, so a new page needs a layout too.
    const auto page = [this](Tab tab, const char* name) {
        auto* w = new QWidget(pagUsrList);
        w->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        pagUsrList->addTab(w, imgMain(seclist::TabImage(tab)), seclist::TabCaption(tab));
        return w;
    };
    tabLogin = page(Tab::Login, "tabLogin");
    tabUser = page(Tab::User, "tabUser");
    tabSchema = page(Tab::Schema, "tabSchema");
    tabDBRole = page(Tab::DBRole, "tabDBRole");
    tabSRole = page(Tab::SRole, "tabSRole");
    pagUsrList->setTabIcon(pagUsrList->indexOf(tabUser), imgMain(ObjType::OwnUser));

    // The list is created on the login page, which is also the tab selected at the end of the
    // constructor. MoveList takes it to another page when the tab changes.
    lstObject = MakeCommandList(tabLogin, QStringLiteral("lstObject"));
    ConnectCommandList(lstObject, this, actOpen, mnuObject, [this] {
        UpdateActions();
        ShowCountWhenInFront();
    });
    tabLogin->layout()->addWidget(lstObject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(tolCmd);
    top->addWidget(pnl, 1);
    layout->addLayout(top);
    layout->addWidget(pagUsrList, 1);

    CreateTaskButton();
    SetIcon(ObjType::OwnUser);
    resize(760, 460);
    EnsureWindowSettings();

    // activated is emitted for a choice by the user and not for changes made in code, so refilling
    // either combo box does not start a reload.
    connect(cmbConnection, &QComboBox::activated, this, [this] { RunGuarded([this] { cmbConnectionChange(); }); });
    connect(cmbDatabase, &QComboBox::activated, this, [this] { RunGuarded([this] { Reload(); }); });
    // Unlike activated, currentChanged also fires when code switches the tab. m_building and the
    // signal blockers elsewhere keep such switches from listing. Exceptions are caught here
    // because they must not travel through Qt's signal delivery.
    connect(pagUsrList, &QTabWidget::currentChanged, this, [this] {
        if (m_building)
            return;
        try {
            pagUsrListChange();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });

    // The connections are filled in and the tab is set while m_building still holds, so the first
    // listing is started once, by one of the two branches below.
    FillConnections();
    SetActiveTab(Tab::Login);
    m_building = false;
    // Without a given database, cmbConnectionChange preselects the one the connection is in. With
    // one, the combo is filled here so that the caller's choice is not replaced by the
    // connection's own database.
    if (database.trimmed().isEmpty()) {
        cmbConnectionChange();
    } else {
        TfrmObject* conn = Connection();
        QStringList list;
        if (conn)
            conn->GetDatabase(list);
        list.prepend(AllDatabases);
        cmbDatabase->clear();
        cmbDatabase->addItems(list);
        // findText gives -1 for a name that is not in the list, and max turns that into 0, the
        // entry for all databases. The match respects letter case because two databases may differ
        // in nothing else.
        cmbDatabase->setCurrentIndex(std::max(0, int(cmbDatabase->findText(database, Qt::MatchExactly | Qt::MatchCaseSensitive))));
        pagUsrList->setTabVisible(pagUsrList->indexOf(tabSchema), conn && conn->DBVer() >= 9);
        Reload();
    }
}

// The total comes first, then the number of selected rows.
QString TfrmUserList::StatusText() const
{
    return DefMessageText(lstObject->topLevelItemCount(), int(lstObject->selectedItems().size()));
}

void TfrmUserList::ShowCountWhenInFront()
{
    // A loop that deselects what it has handled keeps its progress in the panel until it ends.
    IMainWindow* main = MainWindow();
    // A list behind another window must not overwrite the message of the window in front, so the
    // count is shown only when this one is the active sub-window.
    if (!main || EscapeWatch::active() || main->mdiArea()->activeSubWindow() != frame())
        return;
    main->SetDefMessage();
}

// The constructor hands this text to BringOpenForward and also sets it as the window title. Both
// must keep coming from here, or the text looked for and the text shown would differ.
QString TfrmUserList::LookupCaption() const
{
    IConnectionWindow* c = OwnerForm();
    if (!c)
        return S("ユーザー情報");
    return S("ユーザー情報 - ") + c->Login() + QStringLiteral(" @ ") + c->Server() + QStringLiteral(".") + c->DataBase();
}

// Null when there is no owner form or its widget is not a TfrmObject. The callers test for that
// before they use the session.
TfrmObject* TfrmUserList::Connection() const
{
    return OwnerForm() ? dynamic_cast<TfrmObject*>(OwnerForm()->connectionWidget()) : nullptr;
}

// Copies texts and item data from the main window's connection combo. The data is the address of
// the connection window as a quintptr, so the own entry is found by identity and not by its text,
// which two connections may share.
void TfrmUserList::FillConnections()
{
    IMainWindow* main = MainWindow();
    const QSignalBlocker block(cmbConnection);
    cmbConnection->clear();
    if (main && main->cmbDBName())
        for (int i = 0; i < main->cmbDBName()->count(); ++i)
            cmbConnection->addItem(main->cmbDBName()->itemText(i), main->cmbDBName()->itemData(i));
    const auto own = reinterpret_cast<quintptr>(OwnerForm());
    for (int i = 0; i < cmbConnection->count(); ++i)
        if (cmbConnection->itemData(i).value<quintptr>() == own)
            cmbConnection->setCurrentIndex(i);
}

QWidget* TfrmUserList::TabPage(Tab tab) const
{
    switch (tab) {
    case Tab::Login: return tabLogin;
    case Tab::User: return tabUser;
    case Tab::Schema: return tabSchema;
    case Tab::DBRole: return tabDBRole;
    case Tab::SRole: return tabSRole;
    }
    // Reached only for a value outside the enum. The switch has no default label, so a compiler
    // can warn when a new Tab is not handled.
    return tabLogin;
}

// Compares page pointers instead of indexes, so the order and visibility of the tabs do not
// matter. The login tab is also the answer when there is no current page.
Tab TfrmUserList::ActiveTab() const
{
    QWidget* w = pagUsrList->currentWidget();
    if (w == tabUser)
        return Tab::User;
    if (w == tabSchema)
        return Tab::Schema;
    if (w == tabDBRole)
        return Tab::DBRole;
    if (w == tabSRole)
        return Tab::SRole;
    return Tab::Login;
}

// The blocker suppresses pagUsrListChange, so MoveList has to be called by hand and nothing is
// listed. The caller reloads when it needs rows.
void TfrmUserList::SetActiveTab(Tab tab)
{
    {
        const QSignalBlocker block(pagUsrList);
        pagUsrList->setCurrentWidget(TabPage(tab));
    }
    MoveList();
}

// Brings the shared list and the controls around it in line with the current tab. Calling it again
// on the same tab is harmless, since the list is moved only when its parent is another page.
void TfrmUserList::MoveList()
{
    QWidget* page = pagUsrList->currentWidget();
    if (page && lstObject->parentWidget() != page) {
        page->layout()->addWidget(lstObject);
        // Qt hides a widget when its parent changes, so without this call the list could stay
        // invisible on the new page.
        lstObject->show();
    }
    const bool perDb = seclist::PerDatabase(ActiveTab());
    lblDatabase->setVisible(perDb);
    cmbDatabase->setVisible(perDb);
    actNew->setIcon(imgMain(seclist::TabImage(ActiveTab())));
}

// Follows the chosen connection in a fixed order: main window, owner form, database combo, visible
// tabs, list. The owner form has to be set before Connection is called, because Connection reads
// it.
void TfrmUserList::cmbConnectionChange()
{
    IMainWindow* main = MainWindow();
    const int index = cmbConnection->currentIndex();
    if (main && main->cmbDBName() && index >= 0) {
        main->cmbDBName()->setCurrentIndex(main->cmbDBName()->findText(cmbConnection->itemText(index)));
        main->MenuUpdate();
    }
    // Turns the address stored by FillConnections back into the pointer. With an empty combo the
    // index is -1 and the present owner stays.
    if (index >= 0)
        SetOwnerForm(reinterpret_cast<IConnectionWindow*>(cmbConnection->itemData(index).value<quintptr>()));
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    QStringList list;
    conn->GetDatabase(list);
    list.prepend(AllDatabases);
    cmbDatabase->clear();
    cmbDatabase->addItems(list);
    cmbDatabase->setCurrentIndex(std::max(0, int(cmbDatabase->findText(conn->DataBase(), Qt::MatchExactly | Qt::MatchCaseSensitive))));
    const bool azure = conn->IsAzure();
    const bool master = seclist::IsMasterDatabase(conn->DataBase());
    {
        // Hiding the current tab makes Qt select another one and emit currentChanged, which would
        // list here and again at the end. On Azure the server roles are hidden, and the logins
        // remain only when the connection is in master; with a connection to db1 both tabs
        // disappear.
        const QSignalBlocker block(pagUsrList);
        // Version 9 is SQL Server 2005, the first one whose schemas are separate from users.
        pagUsrList->setTabVisible(pagUsrList->indexOf(tabSchema), conn->DBVer() >= 9);
        pagUsrList->setTabVisible(pagUsrList->indexOf(tabSRole), !azure);
        pagUsrList->setTabVisible(pagUsrList->indexOf(tabLogin), !azure || master);
        // Azure SQL Database cannot change the database of an open connection with USE, so there
        // is nothing else to choose.
        cmbDatabase->setEnabled(!azure);
        if (azure && ((ActiveTab() == Tab::Login && !master) || ActiveTab() == Tab::SRole))
            pagUsrList->setCurrentWidget(tabUser);
    }
    MoveList();
    Reload();
}

void TfrmUserList::pagUsrListChange()
{
    MoveList();
    Reload();
}

// Rebuilds columns and rows for the current tab, with one query per database. Without a connection
// it returns before clearing, so the old rows stay.
void TfrmUserList::Reload()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    TObjectSession* s = conn->session();
    WaitCursor cursor;
    IMainWindow* main = MainWindow();
    const IdleMessageOnExit idle;
    setWindowTitle(LookupCaption());
    SetTaskCaption(conn->Login() + QStringLiteral(" @ ") + conn->Server());

    const Tab tab = ActiveTab();
    const bool azure = conn->IsAzure();
    const bool master = seclist::IsMasterDatabase(conn->DataBase());
    lstObject->clear();
    // The last argument hides the login column on the users tab: true for Azure with the
    // connection in db1, false in master or on an ordinary server.
    const QList<seclist::Column> columns = seclist::Columns(tab, conn->DBVer(), azure && !master);
    lstObject->setColumnCount(int(columns.size()));
    QStringList headers;
    for (const seclist::Column& c : columns)
        headers << c.caption;
    lstObject->setHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i) {
        // The creation date column is recognised by its caption, so that text must match the one
        // in seclist::Columns. The width test keeps a column of width 0 from being widened.
        const bool dateTime = columns.at(i).caption == QStringLiteral("作成日時") && columns.at(i).width > 0;
        lstObject->setColumnWidth(i, dateTime ? std::max(columns.at(i).width, DateTimeColumnWidth(lstObject)) : columns.at(i).width);
        lstObject->setColumnHidden(i, columns.at(i).width == 0);
        lstObject->SetColumnAlignment(i, columns.at(i).rightAligned ? Qt::AlignRight | Qt::AlignVCenter
                                                                     : Qt::AlignLeft | Qt::AlignVCenter);
    }
    MoveList();
    const ListPaintHold hold(lstObject);

    QStringList databases;
    // With the entry for all databases in front of master and db1, the loop starts at 1 and gives
    // master and db1. The login and server role tabs take the else branch, so their query runs
    // once.
    if (seclist::PerDatabase(tab) && cmbDatabase->currentIndex() == 0 && cmbDatabase->currentText() == AllDatabases)
        for (int i = 1; i < cmbDatabase->count(); ++i)
            databases << cmbDatabase->itemText(i);
    else
        databases << cmbDatabase->currentText();
    const seclist::Own own{conn->Login(), s->g_User, s->GetCurrentSchema(), conn->DataBase()};
    // Escape is tested here between databases and again between rows in the read below, so a long
    // listing can stop within one database. The rows read so far stay.
    for (int i = 0; i < databases.size() && !EscapePressed(); ++i) {
        if (main)
            main->SetLoopMessage(i + 1, int(databases.size()));
        // The listing goes on with the next database.
        RunListRead([&] {
            db::ForEachRowUntil(
                s->OpenSQL(seclist::ObjectSQL(tab, databases.at(i), conn->DBVer(), azure)), [] { return EscapePressed(); },
                [&](const db::DataSet& row) {
                    const QStringList values = db::RowStrings(row);
                    // value(n) gives an empty string past the end, so a row with fewer columns
                    // than expected does not fail here.
                    QTreeWidgetItem* item = lstObject->AddItem(values.value(0), seclist::SubItems(tab, values));
                    const int icon = seclist::EntryIcon(tab, values.value(0), values.value(1), own);
                    item->setIcon(0, imgMain(icon));
                    // The code is stored beside the icon because it cannot be read back from a
                    // QIcon. Open, script and delete take their object type from here, so a row
                    // without it would count as type 0.
                    item->setData(0, Qt::UserRole, icon);
                    // Lets the window handle events between two rows, which means that handlers
                    // can run while the list is only partly filled.
                    if (qvOption.Progress)
                        QCoreApplication::processEvents();
                });
        }, ui().message);
    }
    // Clearing the list dropped the selection, so the actions that depend on it have to be worked
    // out again.
    UpdateActions();
}

QList<QTreeWidgetItem*> TfrmUserList::SelectedItems() const
{
    return SelectedTopLevelItems(lstObject);
}

// Server roles can be opened and scripted but not created or deleted. Users on Azure outside
// master cannot be created or opened, and actScript follows actOpen, so it is disabled with it.
void TfrmUserList::UpdateActions()
{
    TfrmObject* conn = Connection();
    const Tab tab = ActiveTab();
    const bool azureUserOutsideMaster = conn && conn->IsAzure() && tab == Tab::User &&
                                        !seclist::IsMasterDatabase(conn->DataBase());
    const QList<QTreeWidgetItem*> sel = SelectedItems();
    actNew->setEnabled(conn && tab != Tab::SRole && !azureUserOutsideMaster);
    actOpen->setEnabled(conn && !sel.isEmpty() && !azureUserOutsideMaster);
    actScript->setEnabled(actOpen->isEnabled());
    bool del = conn && !sel.isEmpty() && tab != Tab::SRole;
    // Column 3 was filled through SubItems, which turns the coded value into text. The comparison
    // holds as long as SubItems and FixedRoleText use the same wording.
    if (del && tab == Tab::DBRole)
        del = sel.first()->text(3) != seclist::FixedRoleText();
    actDelete->setEnabled(del);
}

void TfrmUserList::actNewExecute()
{
    // Brings the state up to date first, so that the test below does not rely on an earlier
    // selection or connection.
    UpdateActions();
    TfrmObject* conn = Connection();
    if (!conn || !actNew->isEnabled())
        return;
    TObjectSession* s = conn->session();
    QWidget* w = nullptr;
    // The database passed is the connection's own, whatever cmbDatabase shows. Logins belong to
    // the server and get none, and a role also gets the current user as its owner.
    switch (ActiveTab()) {
    case Tab::User: w = conn->OpenObject(ObjType::OwnUser, conn->DataBase(), QString(), QString(), omDefine, false, 0, QString()); break;
    case Tab::DBRole: w = conn->OpenObject(ObjType::Role, conn->DataBase(), s->g_User, QString(), omDefine, false, 0, QString()); break;
    case Tab::Login: w = conn->OpenObject(ObjType::OwnLogin, QString(), QString(), QString(), omDefine, false, 0, QString()); break;
    case Tab::Schema: w = conn->OpenObject(ObjType::OwnSchema, conn->DataBase(), QString(), QString(), omDefine, false, 0, QString()); break;
    case Tab::SRole: break;
    }
    if (w)
        if (IMainWindow* main = MainWindow())
            main->AddChildWindow(w);
}

void TfrmUserList::actOpenExecute()
{
    UpdateActions();
    TfrmObject* conn = Connection();
    if (!conn || !actOpen->isEnabled())
        return;
    IMainWindow* main = MainWindow();
    // The list is a copy taken before the loop, so deselecting entries inside it does not disturb
    // the iteration.
    const QList<QTreeWidgetItem*> items = SelectedItems();
    const Tab tab = ActiveTab();
    const IdleMessageOnExit idle;
    for (int i = 0; i < items.size() && !EscapePressed(); ++i) {
        QTreeWidgetItem* item = items.at(i);
        if (main)
            main->SetLoopMessage(i + 1, int(items.size()));
        const QString name = item->text(0);
        const QString db = item->text(1);
        const QString owner = item->text(2);
        int type = item->data(0, Qt::UserRole).toInt();
        QString database, schema;
        // What columns 1 and 2 mean depends on the tab. Column 1 is the database for users,
        // schemas and database roles, and column 2 is the owner for the last two. Logins and
        // server roles have neither, so both names stay empty.
        switch (tab) {
        case Tab::User: database = db; break;
        case Tab::SRole: break;
        case Tab::DBRole:
        case Tab::Schema:
            database = db;
            schema = owner;
            break;
        case Tab::Login: break;
        }
        // The open-by-type routine: a window already open comes forward and ends the loop.
        QWidget* w = conn->OpenObject(type, database, schema, name, qvOption.OpenMode, false, 0, QString());
        if (!w)
            return;
        if (main)
            main->AddChildWindow(w);
        // Opened entries are deselected one by one, so after Escape or an early return the
        // selection shows what is still to be opened.
        item->setSelected(false);
    }
}

// Writes the permission script of one entry to the stream, choosing the routine by type code.
// Schemas fall to the default and write nothing. Exceptions other than EAbort pass to the caller.
void TfrmUserList::OutputResource(int objectType, const QString& database, const QString& schema,
                                  const QString& objectName, QIODevice& stream)
{
    IConnectionWindow* conn = OwnerForm();
    try {
        switch (objectType) {
        case ObjType::User:
        case ObjType::OwnUser: TfrmUser::GetScriptResource(conn, database, objectName, stream); break;
        case ObjType::Role:
            // Database roles and server roles share one type code, so the tab has to tell them
            // apart.
            if (ActiveTab() == Tab::DBRole)
                TfrmRole::GetScriptResource(conn, database, schema, objectName, stream);
            break;
        case ObjType::OwnLogin:
        case ObjType::Login: TfrmLogin::GetScriptResource(conn, objectName, stream); break;
        default: break;
        }
    } catch (const EAbort&) {
        // The script routines end with the silent abort once they have written.
    }
}

void TfrmUserList::actScriptExecute()
{
    UpdateActions();
    TfrmObject* conn = Connection();
    if (!conn || !actScript->isEnabled())
        return;
    IMainWindow* main = MainWindow();
    const Tab tab = ActiveTab();
    // For these two tabs columns 1 and 2 hold neither a database nor an owner, so both are passed
    // on empty instead of ending up in file names or scripts.
    const bool serverLevel = tab == Tab::Login || tab == Tab::SRole;
    WriteListScriptsReporting(conn, ui().scriptOptions, ui().message,
                              [&](const QString& path, bool one, const ScriptContext& context) {
        ListScriptOutcome outcome;
        // Remembers which shared grant files this run has already written to. If three users of
        // db1 share a file, the flag passed below is true for the first and false for the next
        // two, so only the first one starts the file.
        QSet<QString> sharedGrantFiles;
        const QList<QTreeWidgetItem*> items = SelectedItems();
        for (int i = 0; i < items.size() && !EscapePressed(); ++i) {
            QTreeWidgetItem* item = items.at(i);
            lstObject->scrollToItem(item);
            if (main)
                main->SetLoopMessage(i + 1, int(items.size()));
            const QString caption = item->text(0);
            const QString database = serverLevel ? QString() : item->text(1);
            const QString owner = serverLevel ? QString() : item->text(2);
            const int type = item->data(0, Qt::UserRole).toInt();
            // When everything goes into one script, path is that file itself. Otherwise it is the
            // chosen folder and the file name is built per entry.
            QFile target(one ? path
                             : seclist::ScriptFilePath(path, tab, database, caption, ScriptOption.Dir,
                                                       GetObjectTypeName(type)));
            const QString schema = tab == Tab::DBRole || tab == Tab::Schema ? owner : QString();
            std::function<void()> grants;
            if (ScriptOption.Grant && tab != Tab::SRole) {
                // The lambda captures variables of this loop pass by reference. It has to run
                // inside the WriteListScriptObject call below and must not be kept for later.
                grants = [&] {
                    const auto make = [&](QIODevice* out) { OutputResource(type, database, owner, caption, *out); };
                    // A single output file overrides the grant mode, because path then names a
                    // file and no further files can be placed under it.
                    if (ScriptOption.GrantMode == pmSameScript || one) {
                        WriteListScriptText(outcome, target, false, make);
                    } else if (ScriptOption.GrantMode == pmSeparateFolder) {
                        QFile grant(seclist::GrantFilePath(path, tab, database, caption));
                        WriteListScriptText(outcome, grant, true, make);
                    } else {
                        const QString file = seclist::SharedGrantFilePath(path, tab, database, ScriptOption.Dir);
                        QFile grant(file);
                        WriteListScriptText(outcome, grant, !sharedGrantFiles.contains(file), make);
                        sharedGrantFiles.insert(file);
                    }
                };
            }
            // An object that fails is noted and the next one follows.
            const QString who = database.isEmpty() ? caption : database + QLatin1Char('.') + caption;
            WriteListScriptObject(outcome, who, target, !one, context, type, database, schema, caption, grants);
            // Deselecting what has been handled leaves the remaining entries selected when Escape
            // ends the loop.
            item->setSelected(false);
        }
        return outcome;
    });
}

void TfrmUserList::actDeleteExecute()
{
    UpdateActions();
    TfrmObject* conn = Connection();
    if (!conn || !actDelete->isEnabled())
        return;
    const QList<QTreeWidgetItem*> items = SelectedItems();
    bool ignore = qvOption.DelErr;
    const CheckList checks{CheckItem{S("削除時のエラーを無視する"), &ignore}};
    // The second button, No, is the default, so pressing Enter by habit deletes nothing.
    const int answer = ui().confirm(S("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks);
    // Stored before the answer is tested, so a changed check box is kept even when the user says
    // no.
    qvOption.DelErr = ignore;
    if (answer != IDYES)
        return;
    const Tab tab = ActiveTab();
    TObjectSession* s = conn->session();
    const int ver = conn->DBVer();
    // Copies the texts out of the list items before anything is deleted, so the failure message at
    // the end does not depend on items that may be gone. sub starts at column 1, which makes
    // sub.value(0) the first column after the name.
    QList<actions::Row> rows;
    for (QTreeWidgetItem* item : items) {
        actions::Row r;
        r.name = item->text(0);
        r.type = item->data(0, Qt::UserRole).toInt();
        for (int c = 1; c < lstObject->columnCount(); ++c)
            r.sub << item->text(c);
        rows << r;
    }
    actions::DeleteHooks hooks;
    hooks.drop = [&](const actions::Row& r) {
        // On the logins tab the first sub-item is the kind of login and not a database, so an
        // empty name is given to Use.
        const QString db = tab == Tab::Login ? QString() : r.database();
        const QString sql = seclist::DeleteStatement(tab, r.name, s->Use(db), r.sub.value(0), ver);
        if (ver >= 9) {
            s->ExecuteSQL(sql);
            return;
        }
        const CommitAround around(conn); // before 2005 the statement runs outside a transaction
        s->ExecuteSQL(sql);
    };
    hooks.session = s->dmSQLServer->Connection;
    const actions::DeleteOutcome out = DeleteListRows(lstObject, items, rows, ignore, hooks);
    // The message and the actions are reset before the outcome is looked at, because the rethrow
    // and the return below would skip them.
    if (IMainWindow* main = MainWindow())
        main->SetDefMessage();
    UpdateActions();
    if (out.error) {
        // The entry that failed stays selected; the server's text names it.
        std::rethrow_exception(out.error);
    }
    // Reached when no error stopped the run. Failures that were collected give a warning and end
    // the method; the success message and the refresh of the connection's tree follow only when
    // there were none.
    if (!out.failures.isEmpty()) {
        ui().message(actions::DeleteFailureText(rows, out.failures), MB_OK | MB_ICONWARNING);
        return;
    }
    ui().message(S("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
    conn->ShowTree();
}

// Called to match the window to the present connections. The remembered text must be read before
// FillConnections clears the combo. An entry has to match in both text and address; if none does,
// the window closes.
void TfrmUserList::DBChange()
{
    const QString remembered = cmbConnection->currentText();
    const auto own = reinterpret_cast<quintptr>(OwnerForm());
    FillConnections();
    int found = -1;
    for (int i = 0; i < cmbConnection->count(); ++i)
        if (cmbConnection->itemText(i) == remembered && cmbConnection->itemData(i).value<quintptr>() == own)
            found = i;
    if (found < 0) {
        frame()->close();
        return;
    }
    const QSignalBlocker block(cmbConnection);
    cmbConnection->setCurrentIndex(found);
}

bool TfrmUserList::eventFilter(QObject* watched, QEvent* event)
{
    // The keys go through trigger, which does nothing for a disabled action, so they obey the same
    // rules as toolbar and menu.
    if (watched == lstObject && HandleListKeys(event, [this] { actOpen->trigger(); }, [this] { actDelete->trigger(); }))
        return true;
    return TqvForm::eventFilter(watched, event);
}

void TfrmUserList::LoadWindowSettings() { LoadWindowSize(this, SettingsKey); }

void TfrmUserList::SaveWindowSettings() { SaveWindowSize(this, SettingsKey); }

// Ties the window to its factory, its entry in the admin menu and its help page. The command
// requires a current connection.
void RegisterSecurityListWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmUserList", NewForDatabase<TfrmUserList>)
        .Command({"actAdminUser", "ユーザー情報(&U)", "", 3}, CommandMenu::Admin, 10, CommandNeeds::CurrentConnection)
        .Help("security-list", {40100});
}

} // namespace qv
