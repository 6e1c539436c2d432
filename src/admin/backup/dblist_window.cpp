#include "admin/backup/dblist_window.h"

#include "connection/tool_window_registry.h"
#include "services/qvstrings.h"
#include "controls/inputs/input_dialog.h"

#include "connection/list_window_actions.h"
#include "admin/backup/dblist_text.h"
#include "admin/database/database_window.h"
#include "services/application.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/wait_cursor.h"
#include "connection/object_actions.h"
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "connection/script_output_options.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "platform/permission_error.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <exception>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// The database window of a database (no name: a new database), owned by the connection window
// as its object list opens it. Throws what the window's reads throw, and EAbort when the
// database's window is open already (it came forward).
QWidget* OpenDatabaseWindow(TfrmObject* conn, const QString& owner, const QString& name)
{
    return OwnedByConnection(conn, new Tfrmdb(conn, QString(), owner, name, omDefine));
}
} // namespace

TfrmDbList::Ui& TfrmDbList::ui()
{
    static Ui u{
        DefaultListWindowUi().confirm, DefaultListWindowUi().message, DefaultListWindowUi().scriptOptions,
        [](QString& source, QString& destination) {
            return InputCopyDatabases(S("データベースのコピー"), S("データベースのコピーを行います。"), source, destination);
        }};
    return u;
}

TfrmDbList::TfrmDbList(TfrmObject* owner)
    : TAdminListWindow(owner, {&staticMetaObject, S("データベース情報"), QStringLiteral("DBLIST"), false, true},
                       {ObjType::OwnDatabase, [this] { actNewExecute(); }, [this] { actOpenExecute(); }, [this] { actScriptExecute(); },
                        [this] { actDeleteExecute(); }})
{
    setObjectName(QStringLiteral("frmDbList"));
    actCopy = MakeGuardedAction(this, -1, S("コピー(&C)"), [this] { actCopyExecute(); });
    actOnline = MakeGuardedAction(this, -1, S("オンライン(&N)"), [this] { actOnlineExecute(); });
    actOffline = MakeGuardedAction(this, -1, S("オフライン(&F)"), [this] { actOfflineExecute(); });
    actBackup = MakeGuardedAction(this, 7, S("バックアップ"), [this] { actBackupExecute(); });
    actDetach = MakeGuardedAction(this, -1, S("デタッチ(&D)"), [this] { actDetachExecute(); });
    actShrink = MakeGuardedAction(this, -1, S("最適サイズに縮小"), [this] { actShrinkExecute(); });
    // Every command's tip is its caption; new says what it does.
    for (QAction* a : {actOpen, actCopy, actScript, actDelete, actOnline, actOffline, actBackup, actDetach, actShrink,
                       actRefresh, actExit})
        a->setToolTip(a->text());
    actNew->setToolTip(S("新しいデータベースを作成します。"));

    mnuTool = new QMenu(S("データベース情報(&O)"), this);
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    QAction* newItem = mnuTool->addAction(imgMain(ObjType::OwnDatabase), S("新規作成(&N)"), actNew, &QAction::trigger);
    connect(actNew, &QAction::changed, newItem, [this, newItem] { newItem->setEnabled(actNew->isEnabled()); });
    mnuTool->addActions({actOpen, actCopy, actScript, actDelete});
    mnuTool->addSeparator();
    mnuTool->addActions({actOnline, actOffline});
    mnuTool->addSeparator();
    mnuTool->addActions({actBackup, actDetach});
    mnuTool->addSeparator();
    mnuTool->addAction(actShrink);
    connect(mnuTool, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

    lstDataBase = MakeCommandList(this, QStringLiteral("lstDataBase"));
    AddList(lstDataBase, mnuTool);

    FinishListWindow(lstDataBase, ObjType::OwnDatabase, 820, 420);
}

QList<QTreeWidgetItem*> TfrmDbList::SelectedItems() const
{
    return SelectedTopLevelItems(lstDataBase);
}

void TfrmDbList::UpdateActions()
{
    TfrmObject* conn = Connection();
    const dblist::Actions a =
        conn ? dblist::ComputeActions(int(SelectedItems().size()), conn->IsAzure(), conn->session()->g_DataBase)
             : dblist::Actions{};
    actNew->setEnabled(a.newDb);
    actOpen->setEnabled(a.open);
    actScript->setEnabled(a.script);
    actDelete->setEnabled(a.del);
    actDetach->setEnabled(a.detach);
    actOnline->setEnabled(a.online);
    actOffline->setEnabled(a.offline);
    actShrink->setEnabled(a.shrink);
    actBackup->setEnabled(a.backup);
    actCopy->setVisible(a.copyVisible);
    actCopy->setEnabled(a.copy);
}

void TfrmDbList::Reload()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    TObjectSession* s = conn->session();
    WaitCursor cursor;
    const IdleMessageOnExit idle;
    UpdateCaption();
    lstDataBase->clear();
    const QList<dblist::Column> columns = dblist::Columns();
    lstDataBase->setColumnCount(int(columns.size()));
    QStringList headers;
    for (const dblist::Column& c : columns)
        headers << c.caption;
    lstDataBase->setHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i) {
        const bool dateTime = columns.at(i).caption == QStringLiteral("作成日時");
        lstDataBase->setColumnWidth(i, dateTime ? std::max(columns.at(i).width, DateTimeColumnWidth(lstDataBase)) : columns.at(i).width);
    }
    if (IMainWindow* main = MainWindow())
        main->SetLoopMessage(0, 0);
    const ListPaintHold hold(lstDataBase);
    const bool azure = conn->IsAzure();
    RunListRead([&] {
        const QList<QVariantList> rows = conn->QueryRows(dblist::ListSQL(azure, conn->DataBase()));
        for (const QVariantList& row : rows) {
            if (EscapePressed())
                break;
            const QString name = row.value(0).toString();
            const QString state = row.value(3).toString();
            QString users;
            if (state == QLatin1String("ONLINE")) {
                try {
                    db::Query* q = s->OpenSQL(dblist::UserCountSQL(name, conn->DBVer()));
                    if (!q->Eof() && !q->Fields().isEmpty())
                        users = q->Fields().at(0)->AsString();
                    q->Close();
                } catch (const std::exception& e) {
                    // A database the login cannot enter keeps an empty count; the listing goes on.
                    DropError("dblist user count", e);
                    users.clear();
                }
            }
            QTreeWidgetItem* item = lstDataBase->AddItem(
                name, {row.value(1).toString(), row.value(2).toString(), state, users, row.value(4).toString()});
            const int icon = dblist::RowIcon(name, state, s->g_DataBase, azure);
            item->setIcon(0, imgMain(icon));
            item->setData(0, Qt::UserRole, icon);
            if (qvOption.Progress)
                QCoreApplication::processEvents();
        }
    }, ui().message);
    // By name, letter case ignored ("SalesDemo" among "master" … "tempdb", not before them).
    QList<QTreeWidgetItem*> items;
    while (lstDataBase->topLevelItemCount() > 0)
        items << lstDataBase->takeTopLevelItem(0);
    std::stable_sort(items.begin(), items.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
    });
    lstDataBase->addTopLevelItems(items);
    UpdateActions();
}

void TfrmDbList::RowLoop(const std::function<bool(QTreeWidgetItem*)>& each)
{
    ForEachSelectedRow(lstDataBase, each);
}

void TfrmDbList::actNewExecute()
{
    TfrmObject* conn = CommandConnection(actNew);
    if (!conn)
        return;
    QWidget* w = OpenDatabaseWindow(conn, QString(), QString()); // a failed read reaches the error box
    if (IMainWindow* main = MainWindow())
        main->AddChildWindow(w);
}

void TfrmDbList::actOpenExecute()
{
    TfrmObject* conn = CommandConnection(actOpen);
    if (!conn)
        return;
    const IdleMessageOnExit idle;
    RowLoop([&](QTreeWidgetItem* item) {
        return OpenRowWindow([&] { return OpenDatabaseWindow(conn, item->text(1), item->text(0)); },
                             [](QWidget* w) {
                                 if (IMainWindow* main = MainWindow())
                                     main->AddChildWindow(w);
                             },
                             ui().message);
    });
}

void TfrmDbList::actCopyExecute()
{
    TfrmObject* conn = CommandConnection(actCopy);
    const QList<QTreeWidgetItem*> items = SelectedItems();
    if (!conn || items.isEmpty())
        return;
    QString source = items.first()->text(0);
    QString destination;
    if (!ui().copyDatabases(source, destination))
        return;
    if (source.trimmed().isEmpty()) {
        ui().message(S("コピー元のデータベースを指定してください。"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (destination.trimmed().isEmpty()) {
        ui().message(S("コピー先のデータベースを指定してください。"), MB_OK | MB_ICONWARNING);
        return;
    }
    conn->session()->ExecuteSQL(dblist::CopySQL(source, destination));
    Reload();
    ui().message(S("データベースのコピーを実行しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmDbList::actScriptExecute()
{
    WriteListScripts(ui().scriptOptions, ui().message,
                     [&](TfrmObject* conn, const QString& path, bool one, const ScriptContext& context,
                         ListScriptOutcome& outcome) {
        QSet<QString> sharedGrantFiles;
        RowLoop([&](QTreeWidgetItem* item) {
            const QString name = item->text(0);
            const QString typeWord = GetObjectTypeName(item->data(0, Qt::UserRole).toInt());
            QFile target(one ? path : dblist::ScriptFilePath(path, name, ScriptOption.Dir, typeWord));
            std::function<void()> grants;
            if (ScriptOption.Grant) {
                grants = [&] {
                    const auto make = [&](QIODevice* out) {
                        OutputGrant(*conn->session(), name, name, QStringLiteral("%"), out, true);
                    };
                    if (ScriptOption.GrantMode == pmSameScript || one) {
                        WriteListScriptText(outcome, target, false, make);
                    } else if (ScriptOption.GrantMode == pmSeparateFolder) {
                        QFile grant(dblist::GrantFilePath(path, name));
                        WriteListScriptText(outcome, grant, true, make);
                    } else {
                        QFile grant(dblist::SharedGrantFilePath(path, ScriptOption.Dir, typeWord));
                        // A file left from an earlier run is started afresh, then appended to.
                        WriteListScriptText(outcome, grant, !sharedGrantFiles.contains(grant.fileName()), make);
                        sharedGrantFiles.insert(grant.fileName());
                    }
                };
            }
            // A database that fails is noted and the next one follows.
            WriteListScriptObject(outcome, name, target, !one, context, ObjType::Database, name, item->text(1), name, grants);
            return true;
        });
    });
}

void TfrmDbList::actDeleteExecute()
{
    TfrmObject* conn = CommandConnection(actDelete);
    if (!conn)
        return;
    const bool azure = conn->IsAzure();
    bool history = true;
    CheckList checks;
    if (!azure)
        checks << CheckItem{S("バックアップ履歴を削除する"), &history};
    if (ui().confirm(S("データベースを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks) != IDYES)
        return;
    const QList<QTreeWidgetItem*> items = SelectedItems();
    // The log-on database is never dropped, wherever it stands in the selection.
    for (QTreeWidgetItem* item : items)
        if (dblist::IsLogonIcon(item->data(0, Qt::UserRole).toInt())) {
            ui().message(S("ログインデータベースは削除できません。"), MB_OK | MB_ICONERROR);
            return;
        }
    TObjectSession* s = conn->session();
    const int ver = conn->DBVer();
    QList<actions::Row> rows;
    for (QTreeWidgetItem* item : items)
        rows << actions::Row{item->text(0), 1, {}};
    const CommitAround commitAround(OwnerForm());
    const IdleMessageOnExit idle;
    actions::DeleteHooks hooks;
    hooks.drop = [&](const actions::Row& r) {
        if (!azure && history)
            s->ExecuteSQL(dblist::DeleteHistorySQL(r.name, ver));
        s->ExecuteSQL(dblist::DropSQL(r.name, azure));
    };
    hooks.session = s->dmSQLServer->Connection;
    const actions::DeleteOutcome out = DeleteListRows(lstDataBase, items, rows, true, hooks);
    UpdateActions();
    if (out.error)
        std::rethrow_exception(out.error); // the database that failed stays selected
    if (!out.failures.isEmpty()) {
        // Databases that could not be dropped are named with the server's text, never
        // reported as dropped.
        ui().message(actions::FailureText(S("次のデータベースは削除できませんでした。"), rows, out.failures),
                     MB_OK | MB_ICONWARNING);
        if (!out.deleted.isEmpty())
            conn->ShowTree();
        return;
    }
    ui().message(S("データベースが削除されました。"), MB_OK | MB_ICONINFORMATION);
    conn->ShowTree();
}

void TfrmDbList::actDetachExecute()
{
    TfrmObject* conn = CommandConnection(actDetach);
    if (!conn)
        return;
    for (QTreeWidgetItem* item : SelectedTopLevelItems(lstDataBase))
        if (actions::IsSystemDatabase(item->text(0))) {
            ui().message(actions::SystemDatabaseDetachText(item->text(0)), MB_OK | MB_ICONWARNING);
            return; // refused before any statement
        }
    const int ver = conn->DBVer();
    bool statistics = false, fullText = false;
    CheckList checks{CheckItem{S("統計情報を更新する"), &statistics}};
    if (ver >= 9)
        checks << CheckItem{S("フルテキストインデックスも削除する"), &fullText};
    if (ui().confirm(S("データベースをデタッチしますか？"), MB_YESNO, checks) != IDYES)
        return;
    const CommitAround commitAround(OwnerForm());
    {
        const IdleMessageOnExit idle;
        RowLoop([&](QTreeWidgetItem* item) {
            conn->session()->ExecuteSQL(dblist::DetachSQL(item->text(0), statistics, fullText, ver));
            return true;
        });
    }
    Reload();
    ui().message(S("デタッチを実行しました。"), MB_OK);
}

void TfrmDbList::actOnlineExecute()
{
    TfrmObject* conn = CommandConnection(actOnline);
    if (!conn)
        return;
    const CommitAround commitAround(OwnerForm());
    {
        const IdleMessageOnExit idle;
        RowLoop([&](QTreeWidgetItem* item) {
            conn->session()->ExecuteSQL(dblist::OnlineSQL(item->text(0)));
            return true;
        });
    }
    Reload();
    conn->ShowTree();
}

void TfrmDbList::actOfflineExecute()
{
    TfrmObject* conn = CommandConnection(actOffline);
    if (!conn)
        return;
    const CommitAround commitAround(OwnerForm());
    {
        const IdleMessageOnExit idle;
        RowLoop([&](QTreeWidgetItem* item) {
            const QString name = item->text(0);
            if (name == conn->DataBase()) {
                ui().message(S("接続時に選択したDBはオフライン出来ません。"), MB_OK | MB_ICONINFORMATION);
                return true;
            }
            conn->session()->ExecuteSQL(dblist::OfflineSQL(name));
            return true;
        });
    }
    Reload();
    conn->ShowTree();
}

QString TfrmDbList::FreeSpace(const QString& database)
{
    TfrmObject* conn = Connection();
    db::Query* q = conn->session()->OpenSQL(dblist::FreeSpaceSQL(database, conn->DBVer()));
    QString free;
    const bool found = !q->Eof() && q->Fields().size() > 2;
    if (found)
        free = q->Fields().at(2)->AsString();
    q->Close();
    return found ? free : QString();
}

void TfrmDbList::actShrinkExecute()
{
    TfrmObject* conn = CommandConnection(actShrink);
    const QList<QTreeWidgetItem*> items = SelectedItems();
    if (!conn || items.isEmpty())
        return;
    const QString first = items.first()->text(0);
    const QString before = FreeSpace(first);
    if (ui().message(dblist::ShrinkQuestion(before), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    {
        const CommitAround commitAround(OwnerForm());
        WaitCursor cursor;
        const IdleMessageOnExit idle;
        RowLoop([&](QTreeWidgetItem* item) {
            conn->session()->ExecuteSQL(dblist::ShrinkSQL(item->text(0)));
            return true;
        });
    }
    const QString after = FreeSpace(first);
    if (!after.isEmpty())
        ui().message(dblist::ShrinkDoneText(before, after), MB_OK | MB_ICONINFORMATION);
    Reload();
}

void TfrmDbList::actBackupExecute()
{
    TfrmObject* conn = CommandConnection(actBackup);
    const QList<QTreeWidgetItem*> items = SelectedItems();
    if (!conn || items.isEmpty())
        return;
    ToolRequest r;
    r.window = QStringLiteral("TfrmBackup");
    r.caption = S("バックアップ");
    r.database = items.first()->text(0);
    const ToolFactory factory = ToolWindowFactories().value(r.window);
    QWidget* w = factory ? factory(conn, r) : new TfrmToolPlaceholder(conn, r);
    if (w)
        if (IMainWindow* main = MainWindow())
            main->AddChildWindow(w);
}

void RegisterDbListWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmDbList", NewForOwner<TfrmDbList>)
        .Command({"actAdminDatabase", "データベース情報(&D)", "", ObjType::OwnDatabase}, CommandMenu::Admin, 50, CommandNeeds::CurrentConnection)
        .Help("backup");
}

} // namespace qv
