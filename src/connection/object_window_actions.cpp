/*
 * Builds the commands of a connection window's object list and object tree, puts them into their
 * menus and carries them out. The constructor fills a map of actions by name, and the menus, icons
 * and enabling rules look actions up there, so the names must agree. A list command turns the
 * selected rows into plain row values, then opens windows from them or runs SQL through the
 * window's session; many of these share one row loop that handles progress, Esc and deselection. A
 * tree command works on the node remembered when the tree popup opened, so the popup has to come
 * first. Message boxes and the copy, paste, grep, script and print commands go through replaceable
 * hooks shared by the connection windows.
 */
#include "connection/object_window_actions.h"
#include "services/qvstrings.h"
#include "controls/inputs/input_dialog.h"

#include "connection/object_paste.h"

#include "services/application.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "services/wait_cursor.h"
#include "services/workspace.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/object_list_view.h"
#include "connection/object_script.h"
#include "connection/object_script_commands.h"
#include "connection/object_window.h"
#include "controls/lists/qv_treeview.h"
#include "controls/print/fprint.h"
#include "connection/tool_window_registry.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
// The dynamic property under which a tool window carries its connection window. It is stored as a
// QObject pointer, so a reader must ask the QVariant for QObject*, not for TfrmObject*.
const char* const OwnerFormProperty = "qvOwnerForm";



// The first field of the first row of a query, "" without a row.
QString FirstValue(TObjectSession* s, const QString& sql, const QStringList& params = {})
{
    db::Query* q = s->OpenSQL(sql, params);
    QString value;
    // The Eof test comes first because a result without rows has no current row to read; the loop
    // over the fields then leaves after its first turn, so further columns are ignored.
    if (!q->Eof())
        for (db::Field* f : q->Fields()) {
            value = f->AsString();
            break;
        }
    try {
        q->Close();
    } catch (const std::exception& e) {
        // Closing after the read: the read's own outcome is what counts.
        DropError("objectActions.close", e);
    }
    return value;
}

// Whether a query gives at least one row.
bool HasRow(TObjectSession* s, const QString& sql, const QStringList& params)
{
    db::Query* q = s->OpenSQL(sql, params);
    const bool found = !q->Eof();
    try {
        q->Close();
    } catch (const std::exception& e) {
        // Closing after the read: the read's own outcome is what counts.
        DropError("objectActions.close", e);
    }
    return found;
}

// An error raised again with the object's name in front of its text.
[[noreturn]] void RethrowNamed(std::exception_ptr e, const actions::Row& row)
{
    // The order of the handlers matters. An EAbort passes unchanged, since it marks a deliberate
    // stop and not a message to extend. A database error is rebuilt with its SQL state and native
    // code, so a caller that tests those still can. Other standard exceptions keep only their
    // text, and anything else leaves this function as it came.
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        throw;
    } catch (const EDatabaseError& x) {
        throw EDatabaseError(actions::NamedError(row, x.message()), x.sqlState(), x.nativeError());
    } catch (const std::exception&) {
        throw Exception(actions::NamedError(row, actions::ErrorText(e)));
    }
}
} // namespace

// The map of tool-window builders by window name, filled on the first call. RegisterToolWindows
// gets the map as an argument because a call back to this function from there would enter the
// initialisation of the second static again.
QHash<QString, ToolFactory>& ToolWindowFactories()
{
    static QHash<QString, ToolFactory> factories;
    static const bool registered = (RegisterToolWindows(factories), true); // the built tool windows
    Q_UNUSED(registered);
    return factories;
}

TfrmToolPlaceholder::TfrmToolPlaceholder(TfrmObject* owner, const ToolRequest& r, QWidget* parent) : QWidget(parent)
{
    setProperty(OwnerFormProperty, QVariant::fromValue<QObject*>(owner));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(r.caption);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(r.caption, this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    // The target line appears when the request names a database or an object. Database Sales,
    // schema dbo and name Orders give Sales.dbo.Orders; a database alone gives Sales without a
    // trailing dot.
    if (!r.name.isEmpty() || !r.database.isEmpty()) {
        const QString name = r.schema.isEmpty() ? r.name : r.schema + QStringLiteral(".") + r.name;
        layout->addWidget(new QLabel(S("対象: %1").arg(r.database + (name.isEmpty() ? QString() : QStringLiteral(".") + name)), this));
    }
    layout->addWidget(new QLabel(S("このウィンドウ（%1）はまだ利用できません。").arg(r.window), this));
    layout->addStretch();
}

// The dialogs and the Esc test behind replaceable functions. The reference is to one static
// object, so a replaced function takes effect for the action objects of every open connection. The
// Esc test answers false while there is no main window.
TObjectActions::Ui& TObjectActions::ui()
{
    static Ui u{
        [](const QString& text, int flags, const CheckList& checks) { return ShowCheckMessageBox(text, flags, checks); },
        [](const QString& text, int flags) { return ShowMessageBox(text, flags); },
        [](const QString& caption, const QString& prompt, QString& value, bool numeric, QString& owner,
           const QStringList& owners, const CheckList& checks) {
            return ShowInputDialog(caption, prompt, value, numeric, owner, owners, checks);
        },
        [] { return MainWindow() && EscapePressed(); },
    };
    return u;
}

// The commands implemented elsewhere, also one static set for the whole program. The print entry
// is left empty here, so actPrint falls back to TfrmPrint with PrintSelectedScripts unless
// something assigns it. Handlers test the entries when triggered, so a later assignment still
// counts.
TObjectActions::Plugins& TObjectActions::plugins()
{
    // The object-script commands (object_script_commands.cpp, grep_window.cpp, object_paste.cpp).
    static Plugins s = [] {
        Plugins p;
        p.copy = [](TfrmObject* w) { w->actCopyExecute(); };
        p.paste = [](TfrmObject* w) { w->actPasteExecute(); };
        p.grep = [](TfrmObject* w) { w->actGrepExecute(); };
        p.script = [](TfrmObject* w) { w->actScriptExecute(); };
        p.clipboardHasEntries = [] { return !CopyObjectList().isEmpty(); };
        return p;
    }();
    return s;
}

// Creates the actions first, then sets the icons, then builds the menus. buildMenus finds actions
// by name in the map, so an action added after it would be missing from the menus.
TObjectActions::TObjectActions(TfrmObject* owner) : QObject(owner), m_w(owner)
{
    // New objects.
    const struct {
        const char* name;
        const char* caption;
        int type;
    } news[] = {{"actNewTable", "テーブル(&T)", ObjType::Table},
                {"actNewIndex", "インデックス(&I)", ObjType::Index},
                {"actNewView", "ビュー(&V)", ObjType::View},
                {"actNewProc", "プロシージャ(&P)", ObjType::Procedure},
                {"actNewFunc", "ファンクション(&F)", ObjType::Function},
                {"actNewTrigger", "トリガー(&G)", ObjType::Trigger},
                {"actNewSequence", "シーケンス(&Q)", ObjType::Sequence},
                {"actNewSynonym", "シノニム(&S)", ObjType::Synonym},
                {"actNewConst", "制約(&N)", ObjType::Constraint}};
    for (const auto& n : news) {
        // Copied into a local because the handler outlives both the loop variable and the table.
        // The same number is passed as the image index, so a new-object item wears the icon of its
        // type.
        const int type = n.type;
        add(QLatin1String(n.name), S(n.caption), [this, type] { NewObject(type); }, type);
    }
    // The type is worked out when the command is triggered, not now, so the item follows whatever
    // tree node is current at that moment.
    add(QStringLiteral("actNew"), S("新規作成(&N)"), [this] { NewObject(listingType()); });
    add(QStringLiteral("actCopy"), S("コピー(&C)"), [this] { actCopyExecute(); });
    add(QStringLiteral("actPaste"), S("貼り付け(&V)"), [this] { actPasteExecute(); });
    add(QStringLiteral("actDelete"), S("削除(&D)"), [this] { actDeleteExecute(); });
    add(QStringLiteral("actOpen"), S("開く(&O)"), [this] { actOpenExecute(); });
    add(QStringLiteral("actOpenDefine"), S("定義情報を開く"), [this] { OpenRows(omDefine, 0); });
    add(QStringLiteral("actOpenData"), S("データを開く"), [this] { OpenRows(omData, 0); });
    add(QStringLiteral("actOpenDataTop"), S("データを開く(件数指定)"), [this] { actOpenDataTopExecute(); });
    add(QStringLiteral("actOpenSource"), S("ソースを開く"), [this] { OpenRows(omSource, 0); });
    add(QStringLiteral("actIndexReorganize"), S("再編成(REORGANIZE)"), [this] { IndexCommand(index::Command::Reorganize); });
    add(QStringLiteral("actIndexRebuild"), S("再構築(REBUILD)"), [this] { IndexCommand(index::Command::Rebuild); });
    add(QStringLiteral("actIndexThreshold"), S("自動判定"), [this] { IndexCommand(index::Command::Automatic); });
    add(QStringLiteral("actScript"), S("スクリプト出力(&S)"), [this] {
        if (plugins().script)
            plugins().script(m_w);
        else
            placeholder(QStringLiteral("TfrmScriptOption"), S("スクリプト出力"));
    });
    add(QStringLiteral("actPrint"), S("印刷(&P)"), [this] {
        if (plugins().print)
            plugins().print(m_w);
        else
            TfrmPrint::ShowWindow(S("選択したオブジェクト"), [this] { PrintSelectedScripts(); });
    });
    add(QStringLiteral("actLoad"), S("BCP(&L)"), [this] { actLoadExecute(); });
    // Needs a selection, though the request itself carries no rows. Despite its name,
    // placeholder() looks for a registered factory first, so this opens the real window once one
    // is registered as TfrmGrant.
    add(QStringLiteral("actGrant"), S("権限(&G)"), [this] {
        if (!SelectedItems().isEmpty())
            placeholder(QStringLiteral("TfrmGrant"), S("権限"));
    });
    add(QStringLiteral("actCross"), S("依存関係 - クロスリファレンス(&F)"), [this] { actCrossExecute(); });
    add(QStringLiteral("actMatrix"), S("マトリックス表(&M)"), [this] {
        if (!SelectedItems().isEmpty())
            placeholder(QStringLiteral("TfrmMatrix"), S("マトリックス表"));
    });
    add(QStringLiteral("actAnalyze"), S("統計情報(&A)"), [this] { placeholder(QStringLiteral("TfrmAnalyze"), S("統計情報")); });
    add(QStringLiteral("actComment"), S("コメントチェック(&O)"), [this] {
        if (!SelectedItems().isEmpty())
            placeholder(QStringLiteral("TfrmComment"), S("コメントチェック"));
    }, 88);
    add(QStringLiteral("actExec"), S("実行(&E)"), [this] { actExecExecute(); });
    add(QStringLiteral("actConstEnable"), S("制約を有効にする"), [this] { ConstraintSwitch(true); });
    add(QStringLiteral("actConstDisable"), S("制約を無効にする"), [this] { ConstraintSwitch(false); });
    add(QStringLiteral("actSynonym"), S("シノニム作成(&Y)"), [this] { actSynonymExecute(); });
    add(QStringLiteral("actGrep"), S("全文検索"), [this] {
        if (plugins().grep)
            plugins().grep(m_w);
        else
            placeholder(QStringLiteral("TfrmGrep"), QStringLiteral("GREP"));
    });
    add(QStringLiteral("actAddWorkSpace"), S("ワークスペースに追加(&W)"), [this] { actAddWorkSpaceExecute(); });
    add(QStringLiteral("actShowFragment"), S("断片化割合表示"), [this] { m_w->ShowObject(false); });
    // Export has no effect of its own.
    add(QStringLiteral("actExport"), S("エクスポート(&R)"), [] {});
    add(QStringLiteral("actDBExport"), S("エクスポート(&P)"), [] {});
    // Tree popup.
    add(QStringLiteral("actLogon"), S("接続(&C)"), [this] { actLogonExecute(); });
    // The list in braces names the node types for which the window opens; on another node the
    // command does nothing. The user list also accepts an Azure database node, which the session,
    // lock, storage, backup and restore windows do not.
    add(QStringLiteral("actUser"), S("ユーザー情報(&U)"), [this] { TreeWindow(QStringLiteral("TfrmUserList"), S("ユーザー情報"), {ObjType::Database, ObjType::OwnDatabase, ObjType::AzureDatabase}); });
    add(QStringLiteral("actSession"), S("プロセス情報(&S)"), [this] { TreeWindow(QStringLiteral("TfrmSession"), S("プロセス情報"), {ObjType::Database, ObjType::OwnDatabase}); });
    add(QStringLiteral("actLock"), S("ロック情報(&L)"), [this] { TreeWindow(QStringLiteral("TfrmLock"), S("ロック情報"), {ObjType::Database, ObjType::OwnDatabase}); });
    add(QStringLiteral("actStorage"), S("ファイルグループ情報(&F)"), [this] { TreeWindow(QStringLiteral("TfrmStorage"), S("ファイルグループ情報"), {ObjType::Database, ObjType::OwnDatabase}); });
    add(QStringLiteral("actDatabase"), S("データベース情報(&D)"), [this] { placeholder(QStringLiteral("TfrmDbList"), S("データベース情報")); });
    add(QStringLiteral("actJob"), S("ジョブ情報(&J)"), [this] { placeholder(QStringLiteral("TfrmJobList"), S("ジョブ情報")); });
    add(QStringLiteral("actBackUp"), S("バックアップ(&B)"), [this] { TreeWindow(QStringLiteral("TfrmBackup"), S("バックアップ"), {ObjType::Database, ObjType::OwnDatabase}); });
    add(QStringLiteral("actRestore"), S("復元(&R)"), [this] { TreeWindow(QStringLiteral("TfrmRestore"), S("復元"), {ObjType::Database, ObjType::OwnDatabase}); });
    add(QStringLiteral("actDetach"), S("デタッチ(&T)"), [this] { actDetachExecute(); });
    // The images of the list and tree commands (the new-object items carry their type's).
    const struct {
        const char* name;
        int image;
    } images[] = {{"actLogon", 13},  {"actUser", 3},     {"actStorage", 69}, {"actSession", 124}, {"actLock", 6},
                  {"actJob", 97},    {"actDatabase", 116}, {"actDBExport", 7}, {"actOpen", 17},     {"actOpenDefine", 17},
                  {"actExec", 28},   {"actScript", 18},  {"actPrint", 98},   {"actSynonym", 60},  {"actCross", 92},
                  {"actGrant", 91},  {"actDelete", 41},  {"actGrep", 24},    {"actExport", 7},    {"actLoad", 9},
                  {"actBackUp", 7},  {"actRestore", 8},  {"actCopy", 21},    {"actPaste", 22},    {"actShowFragment", 138}};
    // A name in the table without an action is passed over, so a misspelt entry shows up as a
    // missing icon and not as an error.
    for (const auto& i : images)
        if (QAction* a = m_actions.value(QLatin1String(i.name)))
            a->setIcon(imgMain(i.image));
    buildMenus();
}

// Creates one action, owned by this object, and files it under its name. A negative image means no
// icon. The name is both the object name and the map key, and adding the same name twice would
// leave the first action out of reach of the map.
QAction* TObjectActions::add(const QString& name, const QString& caption, const std::function<void()>& handler, int image)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    if (image >= 0)
        a->setIcon(imgMain(image));
    // Exceptions are caught here because Qt does not support letting them travel out of a slot.
    // This is what lets the handlers below simply throw: the error ends up in HandleException.
    connect(a, &QAction::triggered, this, [handler] {
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    m_actions.insert(name, a);
    return a;
}

// Places the actions of the map into the list menu and the tree popup. Both menus hold the same
// QAction objects where they share a command, so enabling or hiding one in one menu changes it in
// the other; each menu therefore sets the states again just before it shows.
void TObjectActions::buildMenus()
{
    auto A = [this](const char* n) { return m_actions.value(QLatin1String(n)); };
    mnuObject = new QMenu(S("オブジェクトリスト(&O)"), m_w);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    // Opened from the main menu bar, the items follow the selection as they do in the pop-up.
    connect(mnuObject, &QMenu::aboutToShow, this, [this] { mnuObjectClick(); });
    mnuNew1 = mnuObject->addMenu(S("新規作成(&N)"));
    mnuNew1->setObjectName(QStringLiteral("mnuNew1"));
    for (const char* n : {"actNewTable", "actNewIndex", "actNewView", "actNewProc", "actNewFunc", "actNewTrigger",
                          "actNewSequence", "actNewSynonym", "actNewConst"})
        mnuNew1->addAction(A(n));
    // A submenu is filed by its menu action, so ApplyStates can enable or hide the whole submenu
    // by name like a plain command.
    m_actions.insert(QStringLiteral("mnuNew1"), mnuNew1->menuAction());
    mnuObject->addAction(A("actNew"));
    mnuObject->addAction(A("actCopy"));
    mnuObject->addAction(A("actPaste"));
    mnuObject->addAction(A("actDelete"));
    mnuObject->addSeparator();
    mnuObject->addAction(A("actOpenDefine"));
    mnuObject->addAction(A("actOpenData"));
    mnuObject->addAction(A("actOpenDataTop"));
    mnuObject->addAction(A("actOpenSource"));
    mnuIndexFragment = mnuObject->addMenu(S("インデックスの断片化解消"));
    mnuIndexFragment->setObjectName(QStringLiteral("mnuIndexFragment"));
    mnuIndexFragment->addAction(A("actIndexReorganize"));
    mnuIndexFragment->addAction(A("actIndexRebuild"));
    mnuIndexFragment->addAction(A("actIndexThreshold"));
    // The key differs from the menu's object name mnuIndexFragment; state rules must use
    // actIndexFragment to reach this submenu.
    m_actions.insert(QStringLiteral("actIndexFragment"), mnuIndexFragment->menuAction());
    mnuObject->addSeparator();
    mnuObject->addAction(A("actScript"));
    mnuReport = mnuObject->addMenu(S("レポート出力(&X)"));
    mnuReport->setObjectName(QStringLiteral("mnuReport"));
    m_actions.insert(QStringLiteral("mnuReport"), mnuReport->menuAction());
    mnuObject->addAction(A("actPrint"));
    // The backup action stands here hidden (the tree popup offers it).
    QAction* exportItem = mnuObject->addAction(A("actBackUp")->text());
    // An item of its own that passes the trigger on. Adding actBackUp itself and hiding it would
    // hide the backup command in the tree popup too.
    exportItem->setObjectName(QStringLiteral("mnuExport"));
    exportItem->setVisible(false);
    connect(exportItem, &QAction::triggered, A("actBackUp"), &QAction::trigger);
    mnuObject->addAction(A("actLoad"));
    mnuObject->addSeparator();
    // The field-view action belongs to the main window and is shared, not copied. It is looked up
    // once, so the item is absent when there is no main window at the time the menus are built.
    if (IMainWindow* m = MainWindow())
        if (QAction* field = m->action(QStringLiteral("actViewField")))
            mnuObject->addAction(field);
    mnuObject->addAction(A("actGrant"));
    mnuObject->addAction(A("actCross"));
    mnuObject->addAction(A("actMatrix"));
    mnuObject->addAction(A("actAnalyze"));
    mnuObject->addAction(A("actComment"));
    mnuCommand = mnuObject->addMenu(S("ユーザー定義コマンド(&U)"));
    mnuCommand->setObjectName(QStringLiteral("mnuCommand"));
    m_actions.insert(QStringLiteral("mnuCommand"), mnuCommand->menuAction());
    mnuObject->addSeparator();
    mnuObject->addAction(A("actExec"));
    mnuObject->addAction(A("actConstEnable"));
    mnuObject->addAction(A("actConstDisable"));
    mnuObject->addAction(A("actSynonym"));
    mnuObject->addAction(A("actGrep"));
    mnuObject->addAction(A("actAddWorkSpace"));
    connect(mnuObject, &QMenu::aboutToShow, this, [this] { mnuObjectClick(); });
    connect(mnuNew1, &QMenu::aboutToShow, this, [this] { mnuNew1Click(); });

    popTree = new QMenu(m_w);
    popTree->setObjectName(QStringLiteral("popTree"));
    popTree->addAction(A("actLogon"));
    popTree->addAction(A("actNew"));
    // This separator is filed in the map so that the state rules can hide it with its neighbours.
    // The second separator below gets only an object name and stays out of their reach.
    QAction* tb1 = popTree->addSeparator();
    tb1->setObjectName(QStringLiteral("mnuTB1"));
    m_actions.insert(QStringLiteral("mnuTB1"), tb1);
    for (const char* n : {"actUser", "actSession", "actLock", "actStorage", "actDatabase", "actJob"})
        popTree->addAction(A(n));
    popTree->addSeparator()->setObjectName(QStringLiteral("mnuTB2"));
    for (const char* n : {"actBackUp", "actRestore", "actDetach"})
        popTree->addAction(A(n));
    connect(popTree, &QMenu::aboutToShow, this, [this] { popTreePopup(); });
}

QList<QTreeWidgetItem*> TObjectActions::SelectedItems() const
{
    return SelectedRows(m_w->lstObject);
}

// Changes one whole row and leaves the other selected rows and the current row alone, because
// neither flag clears the selection first.
void TObjectActions::SetRowSelected(QTreeWidgetItem* item, bool on)
{
    QTreeWidget* list = m_w->lstObject;
    const QModelIndex index = list->indexFromItem(item);
    list->selectionModel()->select(index, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                              QItemSelectionModel::Rows);
}

// Copies a list row into plain values that stay usable after the item is deleted. Column 0 is the
// name and sub[0] is column 1. The larger of the two column counts is used so that missing
// trailing cells become empty strings: an item with 3 filled columns in a list of 6 still gives 5
// entries in sub.
actions::Row TObjectActions::RowOf(QTreeWidgetItem* item)
{
    actions::Row r;
    r.name = item->text(0);
    r.type = item->data(0, Qt::UserRole).toInt();
    const int columns = qMax(item->columnCount(), item->treeWidget() ? item->treeWidget()->columnCount() : 0);
    for (int c = 1; c < columns; ++c)
        r.sub << item->text(c);
    return r;
}

// Tells the SQL builders which listing the rows come from, judged by the tree level and the chosen
// tree order. The answer depends on the present tree state, so methods that loop over rows take it
// once before they start.
bool TObjectActions::TypeListLevel() const
{
    return actions::OnTypeListLevel(m_w->TreeLevel(), m_w->btnTree2->isChecked() ? 1 : 0);
}

// Completes a constraint row with the name of its table, which the drop and switch statements
// need. Rows of other types, and rows from a type listing, come back unchanged without a query.
actions::Row TObjectActions::WithConstraintTable(const actions::Row& r) const
{
    if (r.type != ObjType::Constraint || TypeListLevel())
        return r;
    TObjectSession* s = m_w->session();
    const QString table = FirstValue(s, s->Use(r.database()) + actions::ConstraintTableSql(r));
    // Stops here when the lookup gives nothing, so that no statement is built around an empty
    // table name.
    if (table.isEmpty())
        throw Exception(S("制約 %1 のテーブルが見つかりません。").arg(r.name));
    // The row is padded before the write because index 4 must exist: a row with 3 extra columns
    // gets two empty ones, then the last takes the table name.
    actions::Row full = r;
    while (full.sub.size() < 5)
        full.sub << QString();
    full.sub[4] = table;
    return full;
}

// The object type that the current tree node lists, 0 without a node. A node keeps its type code
// as user data. With types first, a database node under the index node gives the index type,
// because the parent is read instead of the node.
int TObjectActions::listingType() const
{
    QTreeWidgetItem* node = m_w->lstTree->currentItem();
    if (!node)
        return 0;
    const int image = node->data(0, Qt::UserRole).toInt();
    // Under the types-first order a database node stands for its parent's type.
    if (actions::IsDatabaseNode(image) && node->parent())
        return node->parent()->data(0, Qt::UserRole).toInt();
    return image;
}

// Applies the computed enabled and visible flags by action name. Names with no entry in the map
// are ignored, which lets the rules return helper results such as mnuGrant that are read
// separately.
void TObjectActions::ApplyStates(const actions::ActionStates& s)
{
    for (auto it = s.enabled.begin(); it != s.enabled.end(); ++it)
        if (QAction* a = m_actions.value(it.key()))
            a->setEnabled(it.value());
    for (auto it = s.visible.begin(); it != s.visible.end(); ++it)
        if (QAction* a = m_actions.value(it.key()))
            a->setVisible(it.value());
}

// Collects what the enabling rules depend on and applies their result. The decisions themselves
// are in ComputeListStates; this method supplies the selection, the tree position, the server
// version and what the submenus contain.
void TObjectActions::mnuObjectClick()
{
    TObjectSession* s = m_w->session();
    actions::EnableInputs in;
    for (QTreeWidgetItem* item : SelectedItems())
        in.selectedTypes << item->data(0, Qt::UserRole).toInt();
    QTreeWidgetItem* node = m_w->lstTree->currentItem();
    in.treeNodeSelected = node != nullptr;
    const int level = m_w->TreeLevel();
    const int sort = m_w->btnTree2->isChecked() ? 1 : 0;
    // With databases first only level 2 counts as a listing; with types first level 1 and deeper
    // do. Level 1 is therefore a listing in the second order and not in the first, and level -1,
    // no node, is a listing in neither.
    in.onListingLevel = (sort == 0 && level == 2) || (sort == 1 && level > 0);
    in.treeNodeImage = node ? node->data(0, Qt::UserRole).toInt() : -1;
    in.dbVer = s->DBVer;
    in.azure = s->IsAzure;
    in.fragmentFlg = s->Fragment_flg;
    in.fragmentGflg = s->Fragment_Gflg;
    in.showFragmentDown = m_w->btnShowFragment->isChecked();
    in.clipboardHasEntries = plugins().clipboardHasEntries && plugins().clipboardHasEntries();
    // The report and user-command submenus are filled from outside this class, so their items are
    // counted at each opening instead of being remembered.
    in.reportItems = static_cast<int>(mnuReport->actions().size());
    in.commandItems = static_cast<int>(mnuCommand->actions().size());
    const actions::ActionStates states = actions::ComputeListStates(in);
    ApplyStates(states);
    // The grant item also follows its own rule (not for an index, trigger or constraint under its node).
    m_actions.value(QStringLiteral("actGrant"))->setEnabled(states.isEnabled(QStringLiteral("actGrant")) &&
                                                            states.isEnabled(QStringLiteral("mnuGrant")));
    if (in.onListingLevel && node) {
        m_actions.value(QStringLiteral("actNew"))->setIcon(imgMain(listingType()));
    }
    // A report item carries its number as action data, and its rule is tested against the types of
    // the selected rows.
    for (QAction* item : mnuReport->actions())
        item->setEnabled(actions::ReportItemEnabled(item->data().toInt(), in.selectedTypes));
    // Copy and paste show the main window's edit shortcuts. The keys stay the main window's:
    // they only act here while the menu itself has the focus (the menu also stands in the
    // main menu bar, where a second owner of the same key would make it ambiguous).
    if (IMainWindow* m = MainWindow()) {
        for (const auto& [mine, main] : {std::pair{"actCopy", "actEditCopy"}, std::pair{"actPaste", "actEditPaste"}})
            if (QAction* source = m->action(QLatin1String(main))) {
                QAction* a = m_actions.value(QLatin1String(mine));
                a->setShortcutContext(Qt::WidgetShortcut);
                a->setShortcut(source->shortcut());
            }
    }
}

// Sets the two new-object items that depend on the server version, as the submenu opens.
void TObjectActions::mnuNew1Click()
{
    TObjectSession* s = m_w->session();
    m_actions.value(QStringLiteral("actNewSynonym"))->setEnabled(actions::NewSynonymEnabled(s->DBVer));
    m_actions.value(QStringLiteral("actNewSequence"))->setEnabled(actions::NewSequenceEnabled(s->DBVer, s->IsAzure));
}

// Prepares the tree popup and remembers the node it was opened for. TreeWindow, actDetachExecute
// and actLogonExecute work on that node and do nothing while it is null. FRSelected does not own
// the item, so it must be cleared before the tree drops its items.
void TObjectActions::popTreePopup()
{
    FRSelected = m_w->lstTree->currentItem();
    const int level = m_w->TreeLevel();
    const int sort = m_w->btnTree2->isChecked() ? 1 : 0;
    const bool listing = (sort == 0 && level == 2) || (sort == 1 && level > 0);
    ApplyStates(actions::ComputeTreeStates(FRSelected ? FRSelected->data(0, Qt::UserRole).toInt() : -1,
                                           m_w->session()->IsAzure, listing));
    if (listing && FRSelected)
        m_actions.value(QStringLiteral("actNew"))->setIcon(imgMain(listingType()));
}

// Offers the fragmentation display for index listings on servers other than Azure. An index
// listing is either the index node itself or, with types first, a database node at level 2 whose
// parent is the index node. The action and the toolbar button are set together so that they agree;
// without a current node both stay as they were.
void TObjectActions::actShowFragmentUpdate()
{
    QTreeWidgetItem* node = m_w->lstTree->currentItem();
    if (!node)
        return;
    const bool typesFirst = m_w->btnTree2->isChecked();
    const bool indexNode = node->data(0, Qt::UserRole).toInt() == ObjType::Index ||
                           (typesFirst && m_w->TreeLevel() == 2 && node->parent() &&
                            node->parent()->data(0, Qt::UserRole).toInt() == ObjType::Index);
    const bool on = !m_w->session()->IsAzure && indexNode;
    m_actions.value(QStringLiteral("actShowFragment"))->setEnabled(on);
    m_w->btnShowFragment->setEnabled(on);
}

// Shows step i of n in the main window. The count starts at 1, so callers with a zero-based index
// add one.
void TObjectActions::Progress(int i, int n)
{
    if (IMainWindow* m = MainWindow())
        m->SetLoopMessage(i, n);
}

// Runs the work for one row after another on a list of items taken beforehand, so deselecting does
// not disturb the walk. A row is deselected once its work returns, also when the work skipped it.
// If the work throws on the second of three rows, the first is deselected and the other two stay
// selected, which shows where it stopped. The work must not delete its item, since the item is
// used again afterwards.
void TObjectActions::RowLoop(const QList<QTreeWidgetItem*>& items, bool scroll,
                             const std::function<void(QTreeWidgetItem*)>& work)
{
    if (items.isEmpty())
        return;
    WaitCursor cursor;
    // Keeps the list's own signals quiet during the walk, so handlers of its selection changes do
    // not run for every deselected row.
    const QSignalBlocker block(m_w->lstObject);
    const auto n = static_cast<int>(items.size());
    // Puts the default status text back from a destructor, so it happens after the last row, after
    // Esc and when the work throws.
    struct Restore {
        ~Restore()
        {
            if (IMainWindow* m = MainWindow())
                m->SetDefMessage();
        }
    } restore;
    for (int i = 0; i < n; ++i) {
        // Esc is tested before a row starts, so a row in progress is finished and the remaining
        // rows stay selected.
        if (ui().escape && ui().escape())
            break;
        QTreeWidgetItem* item = items.at(i);
        if (scroll)
            m_w->lstObject->scrollToItem(item);
        Progress(i + 1, n);
        work(item);
        SetRowSelected(item, false);
    }
}

// Prints the scripts of the selected objects as one print job. Rows whose script cannot be read
// are collected and reported together after the job is closed, so one failure does not cost the
// user the other pages.
void TObjectActions::PrintSelectedScripts()
{
    const QList<QTreeWidgetItem*> items = SelectedItems();
    if (items.isEmpty())
        return;
    TObjectSession* s = m_w->session();
    QList<actions::Row> failedRows;
    QList<actions::DeleteFailure> failures;
    TfrmPrint::BeginPrint();
    try {
        RowLoop(items, true, [&](QTreeWidgetItem* item) {
            const actions::Row r = RowOf(item);
            if (r.type == ObjType::TablePartition || r.type == ObjType::IndexPartition) // partitions have no script of their own
                return;
            // The three-part name, such as Sales.dbo.PK_Orders, is also what object_id looks up
            // below. An index behind a primary key or unique constraint has the constraint's name,
            // so finding a constraint under the index's name means the index is printed with it.
            const QString full = r.database() + QStringLiteral(".") + r.schema() + QStringLiteral(".") + r.name;
            // An index of a primary-key or unique constraint is printed with its constraint.
            // sysobjects.uid holds the schema's id from 2005 on, the owner's before.
            if (r.type == ObjType::Index &&
                HasRow(s,
                       s->Use(r.database()) +
                           QStringLiteral("select object_name(a.constid) from sysconstraints a"
                                          "  left outer join sysobjects b                     "
                                          "    on a.constid = b.id                            ") +
                           (s->DBVer >= 9 ? QStringLiteral(" where b.uid = schema_id(:USER)                    ")
                                          : QStringLiteral(" where b.uid = user_id(:USER)                      ")) +
                           QStringLiteral("   and a.constid = object_id(:NAME)                "
                                          "   and xtype in ('PK', 'UQ')"),
                       {r.schema(), full}))
                return;
            // A row without a type code, 0, gets its code from the text of its type column.
            const TObjectTypeCode code = r.type ? r.type : GetObjectTypeCode(r.typeName().trimmed());
            QString error;
            const QString text = ObjectScriptText({s, m_w}, code, r.database(), r.schema(), r.name, &error);
            if (!error.isEmpty()) {
                // Not printed (an empty page would pass for the object's source); named at the end.
                failures << actions::DeleteFailure{static_cast<int>(failedRows.size()), error};
                // Added after the failure record, whose row number was the list size before this
                // line. The first failed row is thus number 0; swapping the two lines would make
                // each failure point one row too far.
                failedRows << r;
                return;
            }
            // Splits at line feeds and then drops a carriage return left at the end, so scripts
            // with either kind of line ending give the same lines.
            QStringList lines = text.split(QLatin1Char('\n'));
            for (QString& l : lines)
                if (l.endsWith(QLatin1Char('\r')))
                    l.chop(1);
            TfrmPrint::PrintSource(full, lines, true);
        });
    } catch (...) {
        // BeginPrint has to be matched by EndPrint on the error path too, before the error goes on
        // to the action's handler.
        TfrmPrint::EndPrint();
        throw;
    }
    TfrmPrint::EndPrint();
    if (!failures.isEmpty())
        ui().message(actions::FailureText(S("次のオブジェクトのスクリプトを読み込めませんでした。"), failedRows, failures),
                     MB_ICONWARNING);
}

void TObjectActions::NewObject(int type)
{
    m_w->NewObject(type);
}

// Opens the selected rows on the given page. The record count matters to the data page, and 0 is
// what the commands without a count pass. Rows are not scrolled into view, but each becomes the
// current one without changing the selection.
void TObjectActions::OpenRows(TOpenMode mode, int topRecord)
{
    const bool level = TypeListLevel();
    RowLoop(SelectedItems(), false, [&](QTreeWidgetItem* item) {
        const actions::Row r = RowOf(item);
        // The row is the list's current item while it opens: an index takes its table from it.
        m_w->lstObject->selectionModel()->setCurrentIndex(m_w->lstObject->indexFromItem(item), QItemSelectionModel::NoUpdate);
        QWidget* w = m_w->OpenObject(r.type, r.database(), r.schema(), r.name, mode, false, topRecord, QString());
        // A null window means there is nothing to add to the main window; the recent-object list
        // is told of the row either way. For an index it also gets the table, which is read from a
        // different place depending on the listing.
        if (IMainWindow* m = MainWindow()) {
            if (w)
                m->AddChildWindow(w);
            const QString parent = r.type == ObjType::Index ? actions::IndexTable(r, level) : QString();
            m->RecentObjectCheck(r.type, r.database(), r.schema(), r.name, parent);
        }
    });
}

// Asks for a record count and opens the data pages with it. Cancelling opens nothing; an empty
// entry counts as 0.
void TObjectActions::actOpenDataTopExecute()
{
    QString value = QString::number(qvOption.DefTopRecord);
    QString owner;
    bool makeDefault = false;
    if (!ui().input(S("データを開く(件数指定)"), S("レコード件数"), value, true, owner, {},
                    {CheckItem{S("既定値にする"), &makeDefault}}))
        return;
    if (value.trimmed().isEmpty())
        value = QStringLiteral("0");
    const int top = value.trimmed().toInt();
    // Only a positive count becomes the new default. With the box ticked, 500 is kept for the next
    // time, while 0 opens the data now and leaves the stored default as it was.
    if (makeDefault && top > 0)
        qvOption.DefTopRecord = top;
    OpenRows(omData, top);
}

// Opens a tool window through its registered factory, or the placeholder when the name is unknown.
// A factory may return null, and then nothing is added to the main window. The owner property is
// set here for factory windows, so a factory need not do it.
QWidget* TObjectActions::OpenTool(const ToolRequest& r)
{
    const ToolFactory factory = ToolWindowFactories().value(r.window);
    QWidget* w = factory ? factory(m_w, r) : new TfrmToolPlaceholder(m_w, r);
    if (w) {
        w->setProperty(OwnerFormProperty, QVariant::fromValue<QObject*>(m_w));
        if (IMainWindow* m = MainWindow())
            m->AddChildWindow(w);
    }
    return w;
}

// Opens a tool window that needs no object or database in its request. The name notwithstanding, a
// registered factory wins over the placeholder window.
void TObjectActions::placeholder(const QString& window, const QString& caption)
{
    ToolRequest r;
    r.window = window;
    r.caption = caption;
    OpenTool(r);
}

void TObjectActions::actExecExecute()
{
    RowLoop(SelectedItems(), true, [&](QTreeWidgetItem* item) {
        const actions::Row r = RowOf(item);
        // Rows that are neither procedures nor functions are passed over, but the loop still
        // deselects them.
        if (r.type != ObjType::Procedure && r.type != ObjType::Function)
            return;
        ToolRequest t;
        t.window = QStringLiteral("TfrmExecProc");
        t.caption = S("実行 - ") + r.schema() + QStringLiteral(".") + r.name;
        t.database = r.database();
        t.schema = r.schema();
        t.name = r.name;
        t.objectType = r.type;
        OpenTool(t);
    });
}

// Opens a new synonym definition for each selected object. The synonym's own name is left empty
// for the user, its schema is the session's current one, and the target fields point back to the
// row.
void TObjectActions::actSynonymExecute()
{
    TObjectSession* s = m_w->session();
    RowLoop(SelectedItems(), false, [&](QTreeWidgetItem* item) {
        const actions::Row r = RowOf(item);
        // The synonym starts beside its object, in the object's database.
        const QString database = r.database().isEmpty() ? s->g_DataBase : r.database();
        OpenRequest o =
            ResolveOpen(ObjType::Synonym, database, s->GetCurrentSchema(), QString(), omDefine, 0, QString(), {});
        o.targetDatabase = r.database();
        o.targetSchema = r.schema();
        o.targetName = r.name;
        o.targetType = r.typeName();
        if (QWidget* w = m_w->OpenWindow(o); w && MainWindow())
            MainWindow()->AddChildWindow(w);
    });
}

// Opens each selected object on its cross-reference page. The request is filled by hand because
// the window is chosen from the type alone; kinds outside the switch open nothing and are merely
// deselected.
void TObjectActions::actCrossExecute()
{
    RowLoop(SelectedItems(), true, [&](QTreeWidgetItem* item) {
        const actions::Row r = RowOf(item);
        OpenRequest o;
        o.objectType = r.type;
        o.database = r.database();
        o.schema = r.schema();
        o.name = r.name;
        o.mode = omCross;
        // The kinds with a cross-reference page, in the window that shows their code.
        switch (r.type) {
        case ObjType::Table:
        case ObjType::TablePartition:
        case ObjType::View:
        case ObjType::Procedure:
        case ObjType::Function:
        case ObjType::Trigger:
        case ObjType::Sequence: o.window = DefinitionWindowFor(r.type); break;
        default: return;
        }
        if (QWidget* w = m_w->OpenWindow(o); w && MainWindow())
            MainWindow()->AddChildWindow(w);
    });
}

// Sends the selected rows as one text to a single loader window. No window opens when LoadLines
// finds nothing to load, and the selection stays as it is because the row loop is not used.
void TObjectActions::actLoadExecute()
{
    QList<actions::Row> rows;
    for (QTreeWidgetItem* item : SelectedItems())
        rows << RowOf(item);
    const QString text = actions::LoadLines(rows);
    if (text.isEmpty())
        return;
    ToolRequest t;
    t.window = QStringLiteral("TfrmLoader");
    t.caption = QStringLiteral("BCP");
    t.text = text;
    OpenTool(t);
}

void TObjectActions::actAddWorkSpaceExecute()
{
    QList<actions::Row> rows;
    for (QTreeWidgetItem* item : SelectedItems())
        rows << RowOf(item);
    if (rows.isEmpty())
        return;
    const QString connect = m_w->GetConnectInfo(QString(), QString(), true);
    // The count of added entries decides whether to go on: with 0 the workspace is neither saved
    // nor brought up.
    if (actions::AddToWorkSpace(WorkSpaceList, rows, connect) == 0)
        return;
    SaveWorkSpace();
    if (IMainWindow* m = MainWindow())
        m->ShowWorkSpace(nullptr);
}

// Copies objects through the hook; when none is set, the list's own clipboard copy is used
// instead.
void TObjectActions::actCopyExecute()
{
    if (plugins().copy) {
        plugins().copy(m_w);
        return;
    }
    m_w->lstObject->CopyToClipboard();
}

void TObjectActions::actPasteExecute()
{
    if (plugins().paste && plugins().clipboardHasEntries && plugins().clipboardHasEntries())
        plugins().paste(m_w);
}

// Asks, drops the selected objects through RunDelete, then brings the list in line with what was
// really dropped. No is the default button, so a hasty Enter deletes nothing.
void TObjectActions::actDeleteExecute()
{
    const QList<QTreeWidgetItem*> items = SelectedItems();
    if (items.isEmpty())
        return;
    bool ignore = qvOption.DelErr;
    CheckList checks;
    if (items.size() > 1)
        checks << CheckItem{S("削除時のエラーを無視する"), &ignore};
    const int answer = ui().confirm(S("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks);
    // The choice about ignoring errors is remembered even when the user answers No. It is stored
    // only when the box was shown, that is, for more than one row.
    if (items.size() > 1)
        qvOption.DelErr = ignore;
    if (answer != IDYES)
        return;
    // Rows are copied in the order of the items, so a row number reported by RunDelete also finds
    // the item in the list.
    QList<actions::Row> rows;
    for (QTreeWidgetItem* item : items)
        rows << RowOf(item);
    TObjectSession* s = m_w->session();
    const bool level = TypeListLevel();
    actions::DeleteHooks hooks;
    // The hooks hold references to locals of this method, so they must not be kept beyond the
    // RunDelete call below. A constraint gets its table looked up just before its drop statement
    // is built.
    hooks.drop = [&](const actions::Row& r) {
        const QString sql = actions::DropStatement(WithConstraintTable(r), s->IsAzure, level);
        if (!sql.isEmpty())
            s->ExecuteSQL(s->Use(r.database()) + sql);
    };
    hooks.escape = ui().escape;
    hooks.progress = [this](int i, int n) { Progress(i, n); };
    hooks.session = s->dmSQLServer->Connection;
    actions::DeleteOutcome out;
    {
        WaitCursor cursor;
        const QSignalBlocker block(m_w->lstObject);
        out = actions::RunDelete(rows, ignore, hooks);
        // Deleting an item takes it out of the list and leaves its pointer in items dangling. The
        // code after this block therefore uses rows, whose copies are still valid.
        for (int idx : out.deleted)
            delete items.at(idx);
    }
    if (IMainWindow* m = MainWindow())
        m->SetDefMessage();
    // Raised after the list was updated, so objects dropped before the error are already gone from
    // view. The object's name is put in front of the message.
    if (out.error)
        RethrowNamed(out.error, rows.value(out.errorRow));
    if (!out.failures.isEmpty()) {
        ui().message(actions::DeleteFailureText(rows, out.failures), MB_ICONWARNING);
        return;
    }
    ui().message(S("オブジェクトが削除されました。"), MB_ICONINFORMATION);
}

// Enables or disables the selected constraints one at a time. Other rows are skipped, and the box
// for ignoring errors is offered only for more than one row.
void TObjectActions::ConstraintSwitch(bool enable)
{
    const QList<QTreeWidgetItem*> items = SelectedItems();
    if (items.isEmpty())
        return;
    bool ignore = false;
    CheckList checks;
    if (items.size() > 1)
        checks << CheckItem{S("エラーを無視する"), &ignore};
    if (ui().confirm(enable ? S("制約を有効にしますか？") : S("制約を無効にしますか？"), MB_YESNO | MB_ICONQUESTION, checks) != IDYES)
        return;
    TObjectSession* s = m_w->session();
    QList<actions::Row> rows;
    QList<actions::DeleteFailure> failures;
    QList<QTreeWidgetItem*> failed;
    // Every switch through the runner: an ordinary failure goes on where errors are ignored; an
    // ended transaction or a lost link stops the walk whatever the box said.
    QList<actions::Row> done;
    QList<QTreeWidgetItem*> doneItems;
    StepRun steps(s->dmSQLServer->Connection, {[&](const RunFailure&) { return ignore; }, {}});
    RowLoop(items, true, [&](QTreeWidgetItem* item) {
        const actions::Row r = RowOf(item);
        if (r.type != ObjType::Constraint)
            return;
        // Tells a success from an ignored failure: the runner answers GoOn for the latter as well,
        // so its result alone is not enough.
        bool switched = false;
        const StepRun::Next next = steps.run(static_cast<int>(done.size()), [&] {
            s->ExecuteSQL(s->Use(r.database()) + actions::ConstraintSwitchStatement(WithConstraintTable(r), enable));
            switched = true;
        });
        // Recorded after the run, so the step number passed above equals the row's place in done
        // and doneItems. The numbers from lastGone are used as indexes into both lists, which must
        // therefore grow together.
        done << r;
        doneItems << item;
        if (switched)
            return;
        const RunFailure& f = steps.failure();
        if (next == StepRun::Next::GoOn) {
            failures << actions::DeleteFailure{static_cast<int>(rows.size()), f.message};
            rows << r;
            // Only noted for now, because RowLoop deselects the row as soon as this returns; the
            // row can be selected again only after the loop.
            failed << item;
            return;
        }
        // The switches the ended transaction took stay selected with the failing one, and the
        // error names them.
        for (int gone : steps.lastGone())
            SetRowSelected(doneItems.at(gone), true);
        // Throwing from inside the loop also keeps the current row and the ones after it selected,
        // since RowLoop gets no chance to deselect them.
        RethrowNamed(actions::WithLines(f.error, actions::GoneRowsText(f, enable ? S("次の制約を有効にした変更") : S("次の制約を無効にした変更"),
                                                                       done, steps.lastGone(), !steps.undone().isEmpty())),
                     r);
    });
    // Constraints that could not be switched stay selected and are named.
    for (QTreeWidgetItem* item : failed)
        SetRowSelected(item, true);
    if (!failures.isEmpty()) {
        ui().message(actions::FailureText(enable ? S("次の制約を有効にできませんでした。") : S("次の制約を無効にできませんでした。"),
                                          rows, failures),
                     MB_ICONWARNING);
        return;
    }
    ui().message(enable ? S("制約を有効にしました。") : S("制約を無効にしました。"), MB_ICONINFORMATION);
}

// Reorganizes or rebuilds the selected indexes, or lets the thresholds decide. The statements are
// either executed during index::Run or, with the option to show DDL, gathered in a script that the
// user previews and then runs. The list is reloaded afterwards because its fragmentation figures
// may have changed.
void TObjectActions::IndexCommand(index::Command command)
{
    const QList<QTreeWidgetItem*> items = SelectedItems();
    if (items.isEmpty())
        return;
    TObjectSession* s = m_w->session();
    // Both thresholds are read once, so the question, the run and the closing message speak of the
    // same values.
    const int R = qvOption.IdxReorganize;
    const int B = qvOption.IdxRebuild;
    bool ignore = false;
    bool online = false;
    CheckList checks;
    // Not offered with ShowDDL, where the gathered script is run by TfrmDDLExec and not statement
    // by statement here.
    if (items.size() > 1 && !qvOption.ShowDDL)
        checks << CheckItem{index::IgnoreErrorsCaption, &ignore};
    // The online box applies to rebuilding, so it is considered for the rebuild and automatic
    // commands from version 9 on. If the edition cannot be read it stays 0 and is judged like any
    // other number.
    if (command != index::Command::Reorganize && s->DBVer >= 9) {
        qint64 edition = 0;
        try {
            edition = FirstValue(s, index::EditionIdSql).toLongLong();
        } catch (const std::exception& e) {
            // An edition the server does not name is one without online rebuilds: no box for them.
            DropError("indexMaintenance.edition", e);
        }
        if (index::OnlineEdition(edition))
            checks << CheckItem{index::OnlineCaption(command), &online};
    }
    if (ui().confirm(index::ConfirmText(command, s->DBVer, R, B), MB_YESNO | MB_ICONQUESTION, checks) != IDYES)
        return;
    QList<actions::Row> rows;
    for (QTreeWidgetItem* item : items)
        rows << RowOf(item);
    index::RunInput in;
    in.command = command;
    in.dbVer = s->DBVer;
    in.showDDL = qvOption.ShowDDL;
    in.online = online;
    in.ignoreErrors = ignore;
    in.reorganize = R;
    in.rebuild = B;
    in.typeListLevel = TypeListLevel();
    index::Hooks hooks;
    hooks.execute = [s](const QString& sql) { s->ExecuteSQL(sql); };
    hooks.session = s->dmSQLServer->Connection;
    // Holds a reference to the run input, which lives in this method as the hooks do. The table
    // name comes from a different column depending on the listing level.
    hooks.hasKeyColumns = [s, &in](const actions::Row& r) {
        return HasRow(s, index::KeyColumnsSql(r.database()), {r.schema(), actions::IndexTable(r, in.typeListLevel), r.name});
    };
    // An error while committing is shown here and not passed on, so it does not end the index run.
    // The hook that starts a transaction handles its errors likewise, and does nothing unless
    // automatic transactions are switched on.
    hooks.commit = [this] {
        try {
            m_w->CommitBeforeOutsideWork();
        } catch (const std::exception&) {
            ui().message(actions::ErrorText(std::current_exception()), MB_ICONERROR);
        }
    };
    hooks.startTransaction = [this] {
        try {
            if (qvOption.AutoTran)
                m_w->StartTransaction();
        } catch (const std::exception&) {
            ui().message(actions::ErrorText(std::current_exception()), MB_ICONERROR);
        }
    };
    hooks.escape = ui().escape;
    hooks.progress = [this](int i, int n) { Progress(i, n); };
    index::RunResult out;
    {
        WaitCursor cursor;
        const QSignalBlocker block(m_w->lstObject);
        out = index::Run(rows, in, hooks);
        // Deselects the rows that were handled, so those not reached after Esc or an error stay
        // selected for another try.
        for (int i : out.handled)
            SetRowSelected(items.at(i), false);
    }
    if (IMainWindow* m = MainWindow())
        m->SetDefMessage();
    if (out.error)
        std::rethrow_exception(out.error);
    // With the automatic command it can happen that no index reaches a threshold. This is told
    // apart from success, and the list need not be reloaded because nothing ran.
    if (command == index::Command::Automatic && out.statements == 0) {
        ui().message(index::NothingToDoText(R, B), MB_ICONINFORMATION);
        return;
    }
    // Errors of the script run are held back in these two until the list has been reloaded: one
    // keeps an exception to raise again, the other notes a run that ended with an error in its
    // log.
    std::exception_ptr scriptError;
    bool scriptFailed = false;
    if (in.showDDL) {
        if (out.script.isEmpty())
            return;
        try {
            QStringList script = out.script;
            // Leaving the preview ends the command without a message or a reload, as no statement
            // has been run.
            if (!TfrmDDLPreview::ShowWindow(script, QString(), QString(), index::PreviewName, MainWindowWidget()))
                return;
            // WaitProc follows ShowWindow here and in both handlers below, so it has been called
            // before the result is read or the list is reloaded.
            TfrmDDLExec::ShowWindow(s, script, MainWindowWidget());
            TfrmDDLExec::WaitProc();
            scriptFailed = !TfrmDDLExec::LastRunClean();
        } catch (const EAbort&) {
            // The run stopped at an error and the user ended it: its log shows the error.
            TfrmDDLExec::WaitProc();
            scriptFailed = true;
        } catch (const std::exception&) {
            TfrmDDLExec::WaitProc();
            scriptError = std::current_exception();
        }
    }
    // Done before the outcome is reported, because part of the statements may have taken effect
    // even when others failed. The item pointers taken at the start must not be used after this
    // call.
    m_w->ShowObject(false);
    if (scriptError)
        std::rethrow_exception(scriptError);
    if (scriptFailed) {
        ui().message(index::FailedText(command), MB_ICONWARNING);
        return;
    }
    if (!out.failures.isEmpty()) {
        ui().message(actions::FailureText(S("次のインデックスを処理できませんでした。"), rows, out.failures), MB_ICONWARNING);
        return;
    }
    ui().message(index::DoneText(command, R, B), MB_ICONINFORMATION);
}

// Detaches the database of the popup's node. The open transaction is committed before the question
// is asked, so on each way out after that a new one is started when automatic transactions are on,
// whatever the answer.
void TObjectActions::actDetachExecute()
{
    QTreeWidgetItem* node = FRSelected;
    if (!node)
        return;
    const bool typesFirst = m_w->btnTree2->isChecked();
    // Counts the node's own depth, since TreeLevel speaks of the current node, which may no longer
    // be the popup's. Starting at -1, a root gives 0, its child 1 and a grandchild 2. A database
    // stands at depth 1 with databases first and at depth 2 with types first.
    int nodeLevel = -1;
    for (QTreeWidgetItem* n = node; n; n = n->parent())
        ++nodeLevel;
    if (!((!typesFirst && nodeLevel == 1) || (typesFirst && nodeLevel == 2)))
        return;
    if (actions::IsSystemDatabase(node->text(0))) {
        // Refused before any statement: not even the open transaction is touched.
        ui().message(actions::SystemDatabaseDetachText(node->text(0)), MB_ICONWARNING);
        return;
    }
    TObjectSession* s = m_w->session();
    try {
        m_w->CommitBeforeOutsideWork();
    } catch (const std::exception&) {
        ui().message(actions::ErrorText(std::current_exception()), MB_ICONERROR);
    }
    // Keeps a failed detach until the transaction has been started again below, and only then lets
    // it reach the action's handler.
    std::exception_ptr error;
    {
        bool statistics = false;
        bool fullText = false;
        CheckList checks{CheckItem{S("統計情報を更新する"), &statistics}};
        // The full-text choice is offered above version 8 only; otherwise its flag stays false.
        if (s->DBVer > 8)
            checks << CheckItem{S("フルテキストインデックスも削除する"), &fullText};
        if (ui().confirm(S("データベースをデタッチしますか？"), MB_YESNO | MB_ICONQUESTION, checks) == IDYES) {
            try {
                // A database cannot be detached while the session is in it: the session moves to
                // master first (a batch of its own, so the procedure call stays first in its batch).
                s->ExecuteSQL(s->Use(QStringLiteral("master")).trimmed());
                s->ExecuteSQL(actions::DetachStatement(node->text(0), statistics, fullText, s->DBVer));
                ui().message(S("デタッチを実行しました。"), MB_ICONINFORMATION);
                // Cleared before the tree is reloaded, so that no tree command can reach an item
                // the reload has removed.
                FRSelected = nullptr;
                m_w->ShowTree();
                // The list showed the detached database's objects: they are gone from this server.
                m_w->lstObject->clear();
            } catch (...) {
                error = std::current_exception();
            }
        }
    }
    if (qvOption.AutoTran) {
        try {
            m_w->StartTransaction();
        } catch (const std::exception&) {
            ui().message(actions::ErrorText(std::current_exception()), MB_ICONERROR);
        }
    }
    if (error)
        std::rethrow_exception(error);
}

// Asks the main window to log on with this session's connection data. The clicked node only has to
// exist: the database comes from the session, not from the node. Without a main window or a
// handler nothing happens.
void TObjectActions::actLogonExecute()
{
    if (!FRSelected)
        return;
    IMainWindow* m = MainWindow();
    if (!m || !m->logonHandler())
        return;
    TObjectSession* s = m_w->session();
    LogonRequest r;
    r.database = s->g_DataBase;
    r.userId = s->g_UserID;
    r.password = s->g_Password;
    r.server = s->g_Server;
    r.autoPass = false;
    m->logonHandler()(r);
}

// Opens a tool window for the popup's node when its type is among those given. The node's text is
// used as the database name and ends the caption, as in "ロック情報 - Sales".
void TObjectActions::TreeWindow(const QString& window, const QString& caption, std::initializer_list<int> images)
{
    if (!FRSelected)
        return;
    const int image = FRSelected->data(0, Qt::UserRole).toInt();
    if (std::find(images.begin(), images.end(), image) == images.end())
        return;
    ToolRequest t;
    t.window = window;
    t.caption = caption + QStringLiteral(" - ") + FRSelected->text(0);
    t.database = FRSelected->text(0);
    OpenTool(t);
}

// Whether a row may be renamed; a null item is answered with false, on which StartRename relies
// when nothing is selected.
bool TObjectActions::lstObjectEditing(QTreeWidgetItem* item) const
{
    return item && actions::Renamable(item->data(0, Qt::UserRole).toInt());
}

// Starts editing a row's caption in place. The current row is taken if it is selected, otherwise
// the first selected one. The rename itself happens later, when the edit ends and finish runs.
void TObjectActions::StartRename()
{
    QTreeWidgetItem* item = m_w->lstObject->currentItem();
    if (!item || !SelectedItems().contains(item)) {
        const QList<QTreeWidgetItem*> sel = SelectedItems();
        item = sel.isEmpty() ? nullptr : sel.first();
    }
    if (!lstObjectEditing(item))
        return;
    m_renaming = item;
    m_renameOld = item->text(0);
    {
        // Changing an item's flags makes the list report a change, which its listeners should not
        // take for an edit.
        const QSignalBlocker block(m_w->lstObject);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    auto* list = m_w->lstObject;
    // The edit's end: the new caption renames the object, anything else leaves it.
    QMetaObject::Connection* done = new QMetaObject::Connection;
    // The two connections are kept on the heap because finish has to know them before they are
    // made, and its copies in both slots must see the same ones.
    QMetaObject::Connection* closed = new QMetaObject::Connection;
    // Runs once per edit, for whichever signal arrives first. It cuts both connections before
    // anything else, so the other signal or a later text change cannot start it again. After
    // Orders is changed to Orders2, itemChanged brings it here with the new text; after Esc only
    // closeEditor arrives, the text still equals the old name and no statement is sent.
    auto finish = [this, list, done, closed] {
        disconnect(*done);
        disconnect(*closed);
        delete done;
        delete closed;
        // The member is cleared before the rename is sent, so no item counts as being edited while
        // messages are shown.
        QTreeWidgetItem* item = m_renaming;
        m_renaming = nullptr;
        if (!item)
            return;
        {
            const QSignalBlocker block(list);
            // The row is editable only during the edit, so that ordinary clicks and keys do not
            // open an editor in the list.
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        }
        // A new name as typed: the blanks at its end dropped, as for every new name.
        const QString newName = TypedName(item->text(0));
        if (newName != m_renameOld) {
            lstObjectEdited(item, newName);
        } else if (item->text(0) != newName) {
            const QSignalBlocker block(list);
            item->setText(0, newName); // only blanks were added at the end: the name stays
        }
    };
    *done = connect(list, &QTreeWidget::itemChanged, this, [item, finish](QTreeWidgetItem* changed, int column) {
        // Changes to other rows or columns do not end the edit.
        if (changed == item && column == 0)
            finish();
    });
    *closed = connect(list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [finish] { finish(); });
    // Comes last because both connections must be in place before the editor can close.
    list->editItem(item, 0);
}

// Sends the rename to the server and settles the caption by its answer. Errors end here in a
// message box, so the caller gets false and no exception.
bool TObjectActions::lstObjectEdited(QTreeWidgetItem* item, const QString& newName)
{
    const actions::Row r = RowOf(item);
    // The row already shows the new caption at this point, so the old name comes from m_renameOld;
    // the statement is built from a copy of the row that carries it.
    const QString old = m_renameOld.isEmpty() ? r.name : m_renameOld;
    actions::Row before = r;
    before.name = old;
    TObjectSession* s = m_w->session();
    try {
        // An index that belongs to a constraint needs a different rename, so it is looked up under
        // its old name, the one the server still knows.
        bool ofConstraint = false;
        if (r.type == ObjType::Index)
            ofConstraint = FirstValue(s, s->Use(r.database()) + actions::IndexIsConstraintSql(old)).toInt() > 0;
        s->ExecuteSQL(s->Use(r.database()) + actions::RenameStatement(before, newName, ofConstraint, TypeListLevel()));
        const QSignalBlocker block(m_w->lstObject);
        // Replaces the typed text by the cleaned name. The list's signals are blocked so that this
        // does not look like another edit.
        item->setText(0, newName);
        m_renameOld.clear();
        return true;
    } catch (const std::exception&) {
        // The server refused: the row keeps its old name and the server's message is shown.
        {
            const QSignalBlocker block(m_w->lstObject);
            item->setText(0, old);
            m_renameOld.clear();
        }
        ui().message(actions::ErrorText(std::current_exception()), MB_ICONERROR);
        return false;
    }
}

} // namespace qv
