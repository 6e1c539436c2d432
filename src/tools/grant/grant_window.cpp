/*
 * The window that grants privileges on the objects selected in the connection window to one user
 * or role. Each activation runs FormActivate, which copies the selection into m_items and
 * m_itemTypes and then reads the existing permissions, fills the grid and ticks it for the chosen
 * user. Ticks set by code and by hand both pass through gridItemChanged, which applies the tick
 * rules. Compile sends the statements for the rows of the grid, popRevokeClick revokes listed
 * permissions, and both read the list again after a full run. FDatabase names the database that
 * the principals, queries and statements refer to, so it must be set before any of them is used.
 */
#include "tools/grant/grant_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/ended_transaction.h"
#include "services/transaction_rule.h"
#include "services/wait_cursor.h"
#include "connection/catalog_queries.h"
#include "connection/object_list_view.h"
#include "connection/object_window.h"
#include "connection/object_session.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "tools/tool_ui.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

namespace {
// The window size is kept under this key, by LoadWindowSettings and SaveWindowSettings.
const QString GrantKey = SettingsRootKey + QStringLiteral("\\GUI\\GRANT");
// Item data role that holds the object type of a principal; lstUserDblClick reads it to decide
// what to open.
constexpr int TypeRole = Qt::UserRole;

// The database of the objects selected in the connection window: GRANT names objects of the
// current database, and the principals and permissions are those of that database.
QString SelectedDatabase(const TfrmObject* owner)
{
    // The first selected object that names a database decides for the whole selection. With none,
    // the connection's own database is used.
    for (int i = 0; i < owner->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = owner->lstObject->topLevelItem(i);
        if (item->isSelected())
            if (const QString db = TObjectActions::RowOf(item).database(); !db.isEmpty())
                return db;
    }
    return owner->DataBase();
}

// Puts a caption above the body. The body is moved under the new box, which owns it from then on,
// and takes all the height the caption leaves.
QWidget* Titled(const QString& title, QWidget* body, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto* label = new QLabel(title, box);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    l->addWidget(label);
    body->setParent(box);
    l->addWidget(body, 1);
    return box;
}
} // namespace

QString TfrmGrant::CaptionFor(const TfrmObject* owner)
{
    return QStringLiteral("権限付与 - ") + owner->GetConnectInfo(QString(), QString(), true);
}

// Only the principals are read here. Objects and permissions wait for FormActivate, since the
// selection in the connection window may change between two activations.
TfrmGrant::TfrmGrant(TfrmObject* owner)
    : TqvForm(owner ? BringOpenForward(owner, staticMetaObject, CaptionFor(owner)) : nullptr)
{
    setWindowTitle(CaptionFor(owner));
    SetIcon(91);
    CreateTaskButton();
    SetTaskCaption(owner->GetConnectInfo(QString(), QString(), true));
    FDatabase = SelectedDatabase(owner);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* tolCmd = new QToolBar(this);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actExec = new QAction(imgMain(28), QStringLiteral("実行(&E)"), this);
    actExec->setToolTip(QStringLiteral("権限の付与を行います。"));
    actExit = new QAction(imgMain(42), QStringLiteral("終了(&X)"), this);
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    for (QAction* a : {actExec, actExit})
        if (QWidget* b = tolCmd->widgetForAction(a))
            b->setMinimumWidth(78);
    root->addWidget(tolCmd);
    m_menu = new QMenu(QStringLiteral("権限付与(&O)"), this);
    m_menu->addAction(actExec);

    lstUser = new TqvListView(this);
    lstUser->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("タイプ")});
    lstUser->setRootIsDecorated(false);
    lstUser->setColumnWidth(0, 160);
    grdGrant = new QTableWidget(0, 4, this);
    grdGrant->setHorizontalHeaderLabels(
        {QStringLiteral("権限"), QStringLiteral("許可"), QStringLiteral("許可の付与"), QStringLiteral("拒否")});
    grdGrant->verticalHeader()->hide();
    grdGrant->verticalHeader()->setDefaultSectionSize(grdGrant->fontMetrics().height() + 8);
    grdGrant->setColumnWidth(0, 174);
    for (int c = 1; c <= 3; ++c)
        grdGrant->setColumnWidth(c, 75);
    grdGrant->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdGrant->setSelectionMode(QAbstractItemView::NoSelection);
    lstGrant = new TqvListView(this);
    lstGrant->setHeaderLabels({QStringLiteral("権限付与先"), QStringLiteral("権限名"), QStringLiteral("状態"),
                               QStringLiteral("オブジェクト名")});
    lstGrant->setRootIsDecorated(false);
    lstGrant->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGrant->setColumnWidth(0, 140);
    lstGrant->setColumnWidth(1, 140);
    lstGrant->setColumnWidth(2, 110);
    lstGrant->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list handles its own key presses, so the Delete key has to be caught by eventFilter.
    lstGrant->installEventFilter(this);
    popRevoke = new QAction(QStringLiteral("権限の取消(&R)"), this);

    auto* top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(Titled(QStringLiteral(" ユーザー一覧"), lstUser, top));
    top->addWidget(Titled(QStringLiteral(" 権限一覧"), grdGrant, top));
    top->setStretchFactor(1, 1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(top);
    split->addWidget(Titled(QStringLiteral(" 付与済みの権限"), lstGrant, split));
    root->addWidget(split, 1);

    connect(actExec, &QAction::triggered, this, tools::Guarded(this, &TfrmGrant::Compile));
    connect(actExit, &QAction::triggered, this, [this] { frame()->close(); });
    connect(popRevoke, &QAction::triggered, this, tools::Guarded(this, &TfrmGrant::popRevokeClick));
    connect(lstUser, &QTreeWidget::itemSelectionChanged, this, tools::Guarded(this, &TfrmGrant::lstUserClick));
    connect(lstUser, &QTreeWidget::itemDoubleClicked, this, tools::Guarded(this, &TfrmGrant::lstUserDblClick));
    // itemChanged also fires when code changes a cell. SetChecked relies on that, while SetRows
    // and ClearTicks block the signals to avoid it.
    connect(grdGrant, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { gridItemChanged(item); });
    connect(lstGrant, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu;
        menu.addAction(popRevoke);
        menu.exec(lstGrant->viewport()->mapToGlobal(pos));
    });
    if (IMainWindow* main = MainWindow(); main && main->mdiArea())
        connect(main->mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            // The signal arrives for each window that becomes active, and with null when none is,
            // so anything but this window is ignored.
            if (sub && sub->widget() == this) {
                try {
                    FormActivate();
                } catch (...) {
                    // Exceptions must not travel through the Qt signal that called this, so they
                    // are handled here.
                    HandleException(std::current_exception());
                }
            }
        });
    resize(760, 560);
    LoadUsers();
    // Nobody is chosen yet, so the grid and the run action start disabled.
    UpdateGridState();
}

// Returns null when there is no owner form or its connection widget is of another class. The
// callers test for it before they use the session.
TfrmObject* TfrmGrant::Connection() const
{
    return OwnerForm() ? dynamic_cast<TfrmObject*>(OwnerForm()->connectionWidget()) : nullptr;
}

// Fills the list from the names in FDatabase, with one more query per name to tell users from
// roles. Clearing the list drops the chosen user, so the grid has nobody to apply to until another
// is picked.
void TfrmGrant::LoadUsers()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    WaitCursor wait;
    QStringList names;
    conn->session()->GetUser(names, FDatabase, true);
    lstUser->clear();
    for (const QString& name : names) {
        db::Query* q = conn->session()->OpenSQL(grant::PrincipalTypeSql(FDatabase), {name});
        // A name for which the query finds no row stays false and is listed as a role.
        bool user = false;
        if (!q->Eof())
            user = q->Fields().at(0)->AsInteger() == 1 || q->Fields().at(1)->AsInteger() == 1;
        q->Close();
        QTreeWidgetItem* item = lstUser->AddItem(name, {user ? QStringLiteral("USER") : QStringLiteral("ROLE")});
        // The object type serves both as the image number and as the stored type of the item.
        const int icon = user ? ObjType::User : ObjType::Role;
        item->setIcon(0, imgMain(icon));
        item->setData(0, TypeRole, icon);
    }
}

// The order is fixed: LoadGrants works on the objects and the database that LoadObjects sets.
void TfrmGrant::FormActivate()
{
    LoadObjects();
    LoadGrants();
}

// m_items and m_itemTypes are parallel lists: index i in both means the same object, so they are
// cleared and filled together.
void TfrmGrant::LoadObjects()
{
    m_items.clear();
    m_itemTypes.clear();
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = conn->lstObject->topLevelItem(i);
        if (!item->isSelected())
            continue;
        const actions::Row r = TObjectActions::RowOf(item);
        m_items << grant::ObjectEntry(r.database(), r.schema(), r.name);
        m_itemTypes << r.type;
    }
    // Objects of another database now: its principals.
    if (const QString db = SelectedDatabase(conn); !m_items.isEmpty() && db != FDatabase) {
        // Has to be set before LoadUsers, which reads the principals of FDatabase. An empty
        // selection leaves the database and the users as they are.
        FDatabase = db;
        LoadUsers();
    }
}

// Builds the rows unticked. The signals are blocked because each setItem would otherwise reach
// gridItemChanged and mark the window as modified.
void TfrmGrant::SetRows(const QStringList& privileges)
{
    const QSignalBlocker block(grdGrant);
    // Compile takes the privilege of a row from this list, so its order has to stay that of the
    // grid.
    m_privileges = privileges;
    grdGrant->setRowCount(int(privileges.size()));
    for (int r = 0; r < privileges.size(); ++r) {
        auto* name = new QTableWidgetItem(privileges.at(r));
        name->setFlags(Qt::ItemIsEnabled);
        grdGrant->setItem(r, 0, name);
        for (int c = 1; c <= 3; ++c) {
            auto* cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            cell->setCheckState(Qt::Unchecked);
            grdGrant->setItem(r, c, cell);
        }
    }
}

QStringList TfrmGrant::GridPrivileges() const { return m_privileges; }

// Blocked signals keep the tick rules and the modified mark out of a plain reset.
void TfrmGrant::ClearTicks()
{
    const QSignalBlocker block(grdGrant);
    for (int r = 0; r < grdGrant->rowCount(); ++r)
        for (int c = 1; c <= 3; ++c)
            if (QTableWidgetItem* cell = grdGrant->item(r, c))
                cell->setCheckState(Qt::Unchecked);
}

void TfrmGrant::UpdateGridState()
{
    // An item can stay the current one after it is deselected, so both conditions are tested.
    const bool chosen = lstUser->currentItem() && lstUser->currentItem()->isSelected();
    grdGrant->setEnabled(chosen);
    actExec->setEnabled(chosen);
}

// Reads the permissions of each object for the list below, and sets the grid rows from the
// object's kind. The same SQL text serves all objects, as the name is a parameter.
void TfrmGrant::LoadGrants()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    WaitCursor wait;
    lstGrant->clear();
    // The permissions are read where the objects are; the session stays in the user's database.
    const QString sql = grant::PermissionSql(FDatabase, conn->DBVer() >= 9, false);
    for (int i = 0; i < m_items.size(); ++i) {
        db::ForEachRow(conn->session(), sql, {m_items.at(i)}, [this, i](const db::DataSet& permission) {
            const auto& f = permission.Fields();
            // popRevokeClick reads these columns back by number: 0 grantee, 1 privilege, 3 object.
            // A change of order here has to be made there too.
            lstGrant->AddItem(f.at(0)->AsString(),
                              {f.at(1)->AsString(), grant::StateText(f.at(2)->IsNull() ? 0 : f.at(2)->AsInteger()),
                               m_items.at(i)});
        });
        const QStringList rows = grant::PrivilegeRows(m_itemTypes.at(i), conn->DBVer() >= 9);
        if (!rows.isEmpty())
            SetRows(rows);
    }
    lstGrant->SortItems();
    // New rows come unticked, so the ticks of the chosen user are put back at the end.
    lstUserClick();
}

// Shows the permissions of the chosen user as ticks. The grid is cleared and its state updated
// before the early return, so without a chosen user it ends up empty and disabled.
void TfrmGrant::lstUserClick()
{
    TfrmObject* conn = Connection();
    ClearTicks();
    UpdateGridState();
    QTreeWidgetItem* user = lstUser->currentItem();
    if (!conn || !user || !user->isSelected())
        return;
    WaitCursor wait;
    const QString sql = grant::PermissionSql(FDatabase, conn->DBVer() >= 9, true);
    for (int i = 0; i < m_items.size(); ++i) {
        const QStringList kindRows = grant::PrivilegeRows(m_itemTypes.at(i), conn->DBVer() >= 9);
        db::ForEachRow(conn->session(), sql, {m_items.at(i), user->text(0)}, [&](const db::DataSet& permission) {
            const auto& f = permission.Fields();
            // A privilege that the object's kind does not list gives -1, and the return skips just
            // this permission, not the loop.
            const int row = int(kindRows.indexOf(f.at(1)->AsString().trimmed()));
            if (row < 0 || row >= grdGrant->rowCount())
                return;
            switch (f.at(2)->IsNull() ? 0 : f.at(2)->AsInteger()) {
            // Ticking column 2 is enough for 204: gridItemChanged then ticks column 1 by the
            // rules. With several objects the ticks add up, but a grant and a denial exclude each
            // other: 205 from the first object and 206 from the second leave only column 3 ticked.
            case 204: SetChecked(2, row, true); break;
            case 205: SetChecked(1, row, true); break;
            case 206: SetChecked(3, row, true); break;
            default: break;
            }
        });
    }
    // Each tick set above marked the window as modified, though the user changed nothing, so the
    // mark is taken back last.
    SetModified(false);
}

// The values follow the order of the fields in Ticks, which is also the order of columns 1 to 3. A
// missing cell counts as not ticked.
grant::Ticks TfrmGrant::RowTicks(int row) const
{
    auto on = [&](int c) { return grdGrant->item(row, c) && grdGrant->item(row, c)->checkState() == Qt::Checked; };
    return {on(1), on(2), on(3)};
}

void TfrmGrant::SetChecked(int column, int row, bool value)
{
    if (QTableWidgetItem* cell = grdGrant->item(row, column))
        cell->setCheckState(value ? Qt::Checked : Qt::Unchecked); // the tick rules follow (itemChanged)
}

// Runs after the cell already has its new state, so RowTicks includes the change. With column 3
// ticked, a tick in column 2 gives {false, true, true}, and AfterTick turns that into {true, true,
// false}.
void TfrmGrant::gridItemChanged(QTableWidgetItem* item)
{
    // Writing the result back below fires this signal again for each changed cell; the flag stops
    // those nested calls. Column 0 holds the name and has no tick.
    if (m_applyingRules || item->column() < 1)
        return;
    const int row = item->row();
    const grant::Ticks t = grant::AfterTick(RowTicks(row), item->column(), item->checkState() == Qt::Checked);
    m_applyingRules = true;
    // Resets the flag on any way out; if it stayed set, the rules would no longer be applied.
    const auto done = qScopeGuard([this] { m_applyingRules = false; });
    const bool values[3] = {t.grant, t.withGrant, t.deny};
    for (int c = 1; c <= 3; ++c)
        if (QTableWidgetItem* cell = grdGrant->item(row, c))
            cell->setCheckState(values[c - 1] ? Qt::Checked : Qt::Unchecked);
    SetModified(true);
}

// Brings the chosen principal to the ticks shown, for all selected objects. Rows without a tick
// are sent too, as a REVOKE, so a run also removes privileges. A grid of 5 rows with one plain
// grant makes 4 + 2 = 6 statements per object, 12 for two objects.
void TfrmGrant::Compile()
{
    TfrmObject* conn = Connection();
    QTreeWidgetItem* user = lstUser->currentItem();
    if (!conn)
        return;
    if (!user || !user->isSelected()) {
        tools::Message(QStringLiteral("ユーザーを選択して下さい。"), MB_ICONWARNING);
        return;
    }
    if (tools::Message(QStringLiteral("権限を付与しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    IMainWindow* main = MainWindow();
    // Restores the message of the main window on every exit, also when an exception leaves the
    // method.
    const auto restore = qScopeGuard([main] {
        if (main)
            main->SetDefMessage();
    });
    WaitCursor wait;
    // Each statement runs on its own, outside any transaction. A refused one ends the run with
    // the server's message; after a lost link, a transaction the server ended or a stopped
    // statement the box says which statements had run and that the failing one's outcome is
    // not known: no such failure is taken for a refused statement.
    db::Connection* session = conn->session()->dmSQLServer->Connection;
    StepRun steps(session);
    QStringList sent;
    for (int i = 0; i < m_items.size(); ++i) {
        if (main)
            main->SetLoopMessage(i + 1, int(m_items.size()));
        // Asked once per object before its rows, so a stop here does not part the REVOKE from the
        // GRANT of one privilege. What ran before stays in force.
        if (tools::Escape())
            return;
        for (int row = 0; row < grdGrant->rowCount(); ++row) {
            for (const QString& sql :
                 grant::ApplyStatements(FDatabase, m_privileges.value(row), m_items.at(i), user->text(0), RowTicks(row))) {
                // The id is the index of the statement in `sent`, which is appended to before the
                // run. That way the ids from steps.done() lead back to their texts.
                const int id = int(sent.size());
                sent << sql;
                if (steps.run(id, [&] {
                        // The open transaction is committed first so that the statement runs
                        // outside it, and a new one is begun afterwards when the connection works
                        // that way.
                        CommitOpenTransaction(conn);
                        conn->ExecuteSQL(sql);
                        StartTransactionWhenAuto(conn);
                    }) == StepRun::Next::GoOn)
                    continue;
                const RunFailure& f = steps.failure();
                if (f.ignorable())
                    std::rethrow_exception(f.error); // the first refusal ends the run at the caller
                // The failing step may have been left before its own StartTransactionWhenAuto, so
                // the call is made here.
                StartTransactionWhenAuto(conn);
                QStringList ran;
                for (int done : steps.done())
                    ran << sent.at(done);
                // Only a transaction ended by the server adds a second text, saying what became of
                // it.
                const QString failure = f.kind == RunFailure::Kind::Ended
                                            ? f.message + QLatin1Char('\n') + TransactionEndedByErrorText(f.end)
                                            : f.message;
                // For the kind Ended the box says that the statement gave an error; for the
                // others, that its outcome is not known.
                tools::Message(grant::StoppedRunText(failure, ran, sql, f.kind != RunFailure::Kind::Ended), MB_ICONERROR);
                return;
            }
        }
    }
    // Reached only when all statements went through. Reading again shows what the server now
    // holds, not what was ticked.
    LoadGrants();
    tools::Message(QStringLiteral("権限を付与しました。"), MB_ICONINFORMATION);
}

void TfrmGrant::popRevokeClick()
{
    TfrmObject* conn = Connection();
    // The selected rows are collected first, because deleting items while counting through the
    // list would shift the indexes and skip rows.
    const QList<QTreeWidgetItem*> selected = [this] {
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < lstGrant->topLevelItemCount(); ++i)
            if (lstGrant->topLevelItem(i)->isSelected())
                rows << lstGrant->topLevelItem(i);
        return rows;
    }();
    if (!conn || selected.isEmpty())
        return;
    if (tools::CheckMessage(QStringLiteral("オブジェクト権限を取り消しますか？"), MB_YESNO | MB_ICONQUESTION, {}) != IDYES)
        return;
    for (QTreeWidgetItem* item : selected) {
        conn->ExecuteSQL(grant::RevokeStatement(FDatabase, item->text(1), item->text(3), item->text(0)));
        // Deleting the item also takes it out of the list. If a later statement throws, the rows
        // already revoked are gone and the others remain.
        delete item;
    }
    tools::Message(QStringLiteral("権限を取り消しました。"), MB_ICONINFORMATION);
    // CASCADE can remove permissions in rows that were not selected, so the list is read anew.
    LoadGrants();
}

// Opens the window of the user or role, by the type that LoadUsers stored in the item.
void TfrmGrant::lstUserDblClick()
{
    TfrmObject* conn = Connection();
    QTreeWidgetItem* user = lstUser->currentItem();
    if (!conn || !user)
        return;
    const int icon = user->data(0, TypeRole).toInt();
    QWidget* w = nullptr;
    if (icon == ObjType::User || icon == ObjType::OwnUser) {
        // On Azure a user of master is not opened; the comparison ignores case.
        if (conn->IsAzure() && FDatabase.compare(QStringLiteral("master"), Qt::CaseInsensitive) == 0)
            return;
        w = conn->OpenObject(icon, FDatabase, QString(), user->text(0), qvOption.OpenMode, false, 0, QString());
    } else if (icon == ObjType::Role) {
        // Unlike a user, a role is opened with its owner, which has to be read first. Without a
        // row the owner stays empty.
        db::Query* q = conn->session()->OpenSQL(grant::RoleOwnerSql(FDatabase, conn->IsAzure() || conn->DBVer() >= 9),
                                                {user->text(0)});
        const QString owner = q->Eof() ? QString() : q->Fields().at(0)->AsString();
        q->Close();
        w = conn->OpenObject(ObjType::Role, FDatabase, owner, user->text(0), qvOption.OpenMode, false, 0, QString());
    }
    // A window that already has a parent is in place; only one without a parent is added to the
    // main window.
    if (IMainWindow* main = MainWindow(); main && w && !w->parentWidget())
        main->AddChildWindow(w);
}

bool TfrmGrant::eventFilter(QObject* watched, QEvent* e)
{
    // Delete does the same as the context menu. The key is consumed even when the revoke fails,
    // and the exception is handled here so that it does not pass through Qt's event handling.
    if (watched == lstGrant && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        try {
            popRevokeClick();
        } catch (...) {
            HandleException(std::current_exception());
        }
        return true;
    }
    return TqvForm::eventFilter(watched, e);
}

void TfrmGrant::LoadWindowSettings() { LoadWindowSize(this, GrantKey); }

void TfrmGrant::SaveWindowSettings() { SaveWindowSize(this, GrantKey); }

// Makes the window known under its class name, together with the function that creates it for an
// owner and its help entry.
void RegisterGrantWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmGrant", NewForOwner<TfrmGrant>)
        .Help("grant", {20800});
}

} // namespace qv
