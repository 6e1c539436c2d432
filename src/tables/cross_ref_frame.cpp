/*
 * Fills two trees with the dependencies of one database object and opens the object behind a node.
 * ShowData sets the buttons by server version, settles the list of chosen databases, hands the
 * settings and a query reader to cross::Walker and turns the nodes it returns into tree items.
 * Reload and the database picker run ShowData again for the object it remembered. Items carry a
 * type code and sub items, so the order in which the walker writes the sub items must match what
 * popOpenClick reads. The picker dialog hands back a new database list only when it is accepted.
 */
#include "tables/cross_ref_frame.h"

#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvform.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/lists/qv_treeview.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "tables/define_frame.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
// Item data role for a node's type code: Fill writes it and popOpenClick reads it back as the type
// of object to open.
constexpr int ImageRole = Qt::UserRole + 7;

// A hook set on TfrmDefine takes the message and supplies the answer, so no box appears while it
// is set.
int Box(const QString& text, int flags)
{
    return TfrmDefine::MessageHook ? TfrmDefine::MessageHook(text, flags) : ShowMessageBox(text, flags);
}
} // namespace

// Builds the type buttons and the picker button on top, the two trees in a splitter below and one
// context menu that both trees share. The trees stay empty until ShowData is called.
TfraCross::TfraCross(QWidget* parent) : TfraFormPage(QStringLiteral("fraCross"), parent)
{
    QVBoxLayout* root = Column();
    QHBoxLayout* top = TopRow();
    grpShowObject = new QGroupBox(QStringLiteral(" 表示対象オブジェクト "), pnlTop);
    grpShowObject->setObjectName(QStringLiteral("grpShowObject"));
    auto* buttons = new QHBoxLayout(grpShowObject);
    struct B {
        QToolButton** slot;
        const char* name;
        int type;
        const char* hint;
    };
    // Each row ties a button member to its type code, which is also the icon index. The codes are
    // the ones in cross::FilterTypes(); a type that has a button but is missing there would be
    // shown even when its button is unticked.
    const B defs[] = {{&btnTree1Table, "btnTree1Table", ObjType::Table, "テーブル"},
                      {&btnTree1Index, "btnTree1Index", ObjType::Index, "インデックス"},
                      {&btnTree1View, "btnTree1View", ObjType::View, "ビュー"},
                      {&btnTree1Proc, "btnTree1Proc", ObjType::Procedure, "プロシージャ"},
                      {&btnTree1Func, "btnTree1Func", ObjType::Function, "ファンクション"},
                      {&btnTree1Trigger, "btnTree1Trigger", ObjType::Trigger, "トリガー"},
                      {&btnTree1Sequence, "btnTree1Sequence", ObjType::Sequence, "シーケンス"},
                      {&btnTree1Synonym, "btnTree1Synonym", ObjType::Synonym, "シノニム"}};
    for (const B& d : defs) {
        auto* b = new QToolButton(grpShowObject);
        b->setObjectName(QString::fromLatin1(d.name));
        b->setCheckable(true);
        // All start ticked, so the first ShowData hides no type.
        b->setChecked(true);
        b->setAutoRaise(true);
        b->setIcon(imgMain(d.type));
        b->setToolTip(QString::fromUtf8(d.hint));
        b->setProperty("objType", d.type);
        *d.slot = b;
        m_typeButtons << b;
        buttons->addWidget(b);
    }
    btnDbSelect = new QPushButton(QStringLiteral("別DBのオブジェクトを対象にする"), grpShowObject);
    btnDbSelect->setObjectName(QStringLiteral("btnDbSelect"));
    buttons->addSpacing(12);
    buttons->addWidget(btnDbSelect);
    buttons->addStretch(1);
    top->addWidget(grpShowObject, 1);
    btnReload = new QPushButton(QStringLiteral("再表示"), pnlTop);
    btnReload->setObjectName(QStringLiteral("btnReload"));
    top->addWidget(btnReload, 0, Qt::AlignBottom);

    splTree = new QSplitter(Qt::Horizontal, this);
    splTree->setObjectName(QStringLiteral("splTree"));
    splTree->setChildrenCollapsible(false);
    // Panel and tree are created in here, so the member pointers come in by reference. The
    // splitter places panels in the order they are added: the first call makes the left side.
    auto makeSide = [this](QWidget*& panel, TqvTreeView*& tree, const char* name, const QString& heading) {
        panel = new QWidget(splTree);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setMinimumWidth(30);
        auto* l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto* head = new QLabel(heading, panel);
        head->setFrameShape(QFrame::StyledPanel);
        head->setMargin(3);
        l->addWidget(head);
        tree = new TqvTreeView(panel);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        l->addWidget(tree, 1);
        splTree->addWidget(panel);
    };
    makeSide(pnlTree1, lstTree1, "pnlTree1", QStringLiteral(" 【 参\u3000照 】"));
    makeSide(pnlTree2, lstTree2, "pnlTree2", QStringLiteral(" 【 被参照 】"));
    lstTree1->setObjectName(QStringLiteral("lstTree1"));
    lstTree2->setObjectName(QStringLiteral("lstTree2"));
    root->addWidget(splTree, 1);

    popTree = new QMenu(this);
    popOpen = popTree->addAction(imgMain(17), QStringLiteral("オブジェクト情報を表示"));
    popTree->addSeparator();
    popExpand = popTree->addAction(QStringLiteral("開く"));
    popCollapse = popTree->addAction(QStringLiteral("閉じる"));
    popExpandAll = popTree->addAction(QStringLiteral("全て開く"));
    popCollapseAll = popTree->addAction(QStringLiteral("全て閉じる"));
    // Looks the tree up when the action fires, not when it is connected, because both trees share
    // the menu. With no focused tree or no current item the action does nothing.
    auto onTree = [this](auto fn) {
        return [this, fn] {
            TqvTreeView* t = FocusedTree();
            if (t && t->currentItem())
                fn(t->currentItem());
        };
    };
    connect(popOpen, &QAction::triggered, this, [this] { popOpenClick(); });
    connect(popExpand, &QAction::triggered, this, onTree([](QTreeWidgetItem* i) { i->setExpanded(true); }));
    connect(popCollapse, &QAction::triggered, this, onTree([](QTreeWidgetItem* i) { i->setExpanded(false); }));
    connect(popExpandAll, &QAction::triggered, this,
            onTree([](QTreeWidgetItem* i) { i->treeWidget()->expandRecursively(i->treeWidget()->indexFromItem(i)); }));
    connect(popCollapseAll, &QAction::triggered, this, onTree([](QTreeWidgetItem* i) {
                // Closes the children before the node itself, so they are still closed when the
                // node is opened again. The function refers to itself by reference, which holds
                // because it is called before it goes out of scope.
                std::function<void(QTreeWidgetItem*)> collapse = [&collapse](QTreeWidgetItem* n) {
                    for (int c = 0; c < n->childCount(); ++c)
                        collapse(n->child(c));
                    n->setExpanded(false);
                };
                collapse(i);
            }));
    for (TqvTreeView* t : {lstTree1, lstTree2}) {
        connect(t, &QWidget::customContextMenuRequested, this, [this, t](const QPoint& p) {
            // On empty space itemAt gives null, and the current item is left alone.
            if (QTreeWidgetItem* item = t->itemAt(p))
                t->setCurrentItem(item);
            // The menu actions find their tree through FocusedTree(), so the clicked tree needs
            // the focus before the menu opens.
            t->setFocus();
            popTree->popup(t->viewport()->mapToGlobal(p));
        });
        // Passes the tree along, so a double-click does not depend on the focus.
        connect(t, &QTreeWidget::itemDoubleClicked, this, [this, t](QTreeWidgetItem*, int) { popOpenClick(t); });
    }
    connect(btnReload, &QPushButton::clicked, this, [this] { btnReloadClick(); });
    connect(btnDbSelect, &QPushButton::clicked, this, [this] { btnDbSelectClick(); });
}

// At version 9 synonyms are enabled, at 10 the picker shows as well, at 11 sequences join them;
// Azure turns off the picker and sequences at every version. A disabled button keeps its tick, and
// ShowData goes by the tick alone.
void TfraCross::UpdateButtons(int dbVer, bool azure)
{
    btnDbSelect->setVisible(!azure && dbVer >= 10);
    btnTree1Synonym->setEnabled(dbVer >= 9);
    btnTree1Sequence->setEnabled(dbVer >= 11 && !azure);
}

// Reads the stored choice only while the list is empty, then drops names the connection does not
// list. When nothing is left, or there is no connection window, the list ends empty and the next
// call reads the settings again.
void TfraCross::LoadDbSelectNames(const QString& server)
{
    if (m_dbSelectNames.isEmpty())
        m_dbSelectNames = cross::LoadChoice(server);
    if (m_dbSelectNames.isEmpty())
        return;
    QStringList databases;
    if (IConnectionWindow* conn = Connection())
        conn->GetDatabase(databases);
    m_dbSelectNames = cross::KeepExisting(m_dbSelectNames, databases);
}

// Remembers the object before any read, so that reload and the picker can repeat the call even
// after a failed one. The left tree is walked and filled before the right walk starts, so an error
// in the second walk leaves the left tree complete.
void TfraCross::ShowData(const QString& database, const QString& schema, const QString& objName)
{
    TqvForm* form = Form();
    if (!form)
        return;
    TObjectSession* s = Session();
    m_objType = form->ObjType();
    m_database = database;
    m_schema = schema;
    m_objName = objName;
    WaitCursor cursor;
    lstTree1->setUpdatesEnabled(false);
    lstTree2->setUpdatesEnabled(false);
    lstTree1->clear();
    lstTree2->clear();
    // Turns painting of both trees back on however the method ends, also when a catalog read
    // throws.
    struct Resume {
        TfraCross* f;
        ~Resume()
        {
            f->lstTree1->setUpdatesEnabled(true);
            f->lstTree2->setUpdatesEnabled(true);
        }
    } resume{this};
    UpdateButtons(s->DBVer, s->IsAzure);
    // Has to run before the context is filled, which takes its list of databases from
    // m_dbSelectNames.
    LoadDbSelectNames(s->g_Server);

    cross::Context ctx;
    ctx.dbVer = s->DBVer;
    ctx.azure = s->IsAzure;
    ctx.database = database;
    ctx.chosen = m_dbSelectNames;
    ctx.crossLevel = qvOption.CrossLevel;
    // The walker is told which types to leave out, not which to show, so types without a button
    // stay visible.
    for (QToolButton* b : m_typeButtons)
        if (!b->isChecked())
            ctx.hiddenTypes.insert(b->property("objType").toInt());
    // Every read is taken whole before the walk goes on, so the shared query serves all.
    cross::Reader reader = [s](const QString& sql, const QStringList& params) {
        // The field count is taken from each row, so the queries with one, three, four and six
        // columns all go through this reader.
        QList<QVariantList> rows;
        db::ForEachRow(s, sql, params, [&rows](const db::DataSet& data) {
            QVariantList row;
            for (int i = 0; i < int(data.Fields().size()); ++i)
                row << data.Fields().at(i)->Value();
            rows << row;
        });
        return rows;
    };
    cross::Walker walker(ctx, reader);
    Fill(lstTree1, nullptr, walker.References(schema, objName, m_objType), true);
    lstTree1->expandAll();
    Fill(lstTree2, nullptr, walker.ReferencedBy(schema, objName, m_objType), false);
    lstTree2->expandAll();
}

// Adds the node, then its children under it, so the items keep the walker's order. A null parent
// stands for the root.
void TfraCross::Fill(TqvTreeView* tree, TqvTreeNode* parent, const cross::Node& node, bool left)
{
    TqvTreeNode* item = tree->AddNode(parent, node.text);
    item->setIcon(0, imgMain(node.image));
    item->setData(0, ImageRole, node.image);
    // The left root comes without sub items, and popOpenClick therefore ignores it; the right root
    // has them and can be opened.
    if (!node.subItems.isEmpty())
        item->SetSubItems(node.subItems);
    (void)left;
    for (const cross::Node& c : node.children)
        Fill(tree, item, c, left);
}

// 1 means the left tree, any other number the right one. Level 0 is written without a tab, a
// grandchild of the root with two.
QStringList TfraCross::TreeLines(int tree) const
{
    const TqvTreeView* t = tree == 1 ? lstTree1 : lstTree2;
    QStringList out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* i, int level) {
        out << QString(level, u'\t') + i->text(0);
        for (int c = 0; c < i->childCount(); ++c)
            walk(i->child(c), level + 1);
    };
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        walk(t->topLevelItem(i), 0);
    return out;
}

// The arguments are the members themselves, passed by reference; ShowData assigns each one to
// itself, which leaves it unchanged.
void TfraCross::btnReloadClick()
{
    WaitCursor cursor;
    ShowData(m_database, m_schema, m_objName);
}

// The picker edits a copy, so cancelling changes nothing. ShowData comes before the save and
// reduces the list to databases that exist, so the reduced list is what gets stored. If ShowData
// throws, the new choice stays in this page but is not written.
void TfraCross::btnDbSelectClick()
{
    IConnectionWindow* conn = Connection();
    if (!conn)
        return;
    QStringList names = m_dbSelectNames;
    if (!Tfrmdbselect::ShowWindow(conn, m_database, names))
        return;
    m_dbSelectNames = names;
    ShowData(m_database, m_schema, m_objName);
    cross::SaveChoice(Session()->g_Server, m_dbSelectNames);
}

// Null when the focus is on anything but the two trees; the menu actions and popOpenClick then do
// nothing.
TqvTreeView* TfraCross::FocusedTree() const
{
    QWidget* f = QApplication::focusWidget();
    if (f == lstTree1 || f == lstTree2)
        return static_cast<TqvTreeView*>(f);
    return nullptr;
}

void TfraCross::popOpenClick(TqvTreeView* tree)
{
    try {
        TqvTreeView* t = tree ? tree : FocusedTree();
        if (!t)
            return;
        auto* node = static_cast<TqvTreeNode*>(t->currentItem());
        if (!node)
            return;
        QString schema, name, database;
        const QStringList sub = node->SubItems();
        // The two walks store the sub items in different orders: schema, name, database on the
        // left, and database, schema, name on the right. Fewer than three means the node has no
        // object to open.
        if (t == lstTree1) {
            if (sub.size() < 3)
                return;
            schema = sub.at(0);
            name = sub.at(1);
            database = sub.at(2);
        } else {
            // The caption joins schema and name for the eye; a dot inside either is theirs.
            if (sub.size() < 3)
                return;
            schema = sub.at(1);
            name = sub.at(2);
            database = sub.at(0);
        }
        // A name the catalog returned as null arrives here as empty text, and such a node is not
        // opened.
        if (schema.isEmpty() || name.isEmpty())
            return;
        if (database.isEmpty() || database == m_database)
            database = m_database;
        // The code doubles as the node's icon index; it comes from the walk, so no catalog read is
        // needed to learn the type.
        const int type = node->data(0, ImageRole).toInt();
        IConnectionWindow* conn = Connection();
        if (!conn)
            return;
        conn->OpenObject(type, database, schema, name, qvOption.OpenMode, true, 0, QString());
        if (IMainWindow* main = MainWindow())
            main->RecentObjectCheck(type, database, schema, name, QString());
    } catch (const EAbort&) {
        // The window that failed to open has shown its message.
    } catch (const std::exception& e) {
        // Opening a node's object never reports an error from here; the window itself reports
        // its own failures, so only what it could not say is dropped.
        DropError("dependency tree: open", e);
    }
}

// Splits the width without the handle in two, the right side taking an odd pixel: 806 with a
// handle of 5 gives 400 and 401. It runs on each resize, so a position the user dragged the handle
// to is lost then. The lower bound of 0 covers a frame narrower than the handle.
void TfraCross::FrameResize()
{
    const int w = qMax(0, (width() - splTree->handleWidth()) / 2);
    splTree->setSizes({w, qMax(0, width() - splTree->handleWidth() - w)});
}

void TfraCross::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    FrameResize();
}

// ---- the picker ---------------------------------------------------------------------------

std::function<int(Tfrmdbselect&)> Tfrmdbselect::ExecHook;

// Leaves the list empty; ShowWindow fills it. OK goes through btnOkClick, which can refuse, while
// Cancel rejects at once.
Tfrmdbselect::Tfrmdbselect(IConnectionWindow* owner, QWidget* parent) : QDialog(parent)
{
    (void)owner;
    setObjectName(QStringLiteral("frmdbselect"));
    setWindowTitle(QStringLiteral("参照データベース"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("参照するDB"), this));
    chkUserList = new QListWidget(this);
    chkUserList->setObjectName(QStringLiteral("chkUserList"));
    l->addWidget(chkUserList, 1);
    auto* row = new QHBoxLayout;
    btnSelectAll = new QPushButton(QStringLiteral("全て選択"), this);
    btnClearAll = new QPushButton(QStringLiteral("全て選択解除"), this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    row->addWidget(btnSelectAll);
    row->addWidget(btnClearAll);
    row->addStretch(1);
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    l->addLayout(row);
    // Painting is held back during the loop, so the list is not redrawn for each item.
    auto tickAll = [this](bool on) {
        chkUserList->setUpdatesEnabled(false);
        for (int i = 0; i < chkUserList->count(); ++i)
            chkUserList->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        chkUserList->setUpdatesEnabled(true);
    };
    connect(btnSelectAll, &QPushButton::clicked, this, [tickAll] { tickAll(true); });
    connect(btnClearAll, &QPushButton::clicked, this, [tickAll] { tickAll(false); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 360);
}

// An empty list ticks everything. Names are compared with their letter case, so "sales" does not
// tick "Sales".
void Tfrmdbselect::SetChecks(const QStringList& names)
{
    for (int i = 0; i < chkUserList->count(); ++i) {
        QListWidgetItem* item = chkUserList->item(i);
        const bool on = names.isEmpty() || names.contains(item->text());
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Returns names in list order, not in the order of ticking; the walker later searches the
// databases in this order.
QStringList Tfrmdbselect::GetChecks() const
{
    QStringList out;
    for (int i = 0; i < chkUserList->count(); ++i)
        if (chkUserList->item(i)->checkState() == Qt::Checked)
            out << chkUserList->item(i)->text();
    return out;
}

// Keeps an empty choice from being accepted: SetChecks would read it as all databases, and
// LoadDbSelectNames as a choice still to be loaded.
void Tfrmdbselect::btnOkClick()
{
    if (GetChecks().isEmpty()) {
        Box(QStringLiteral("参照するデータベースを最低一つは選択して下さい。"), MB_OK | MB_ICONWARNING);
        chkUserList->setFocus();
        return;
    }
    accept();
}

// Writes dbselectNames only on acceptance. Without an owner the dialog lists no databases, so
// btnOkClick cannot accept it.
bool Tfrmdbselect::ShowWindow(IConnectionWindow* owner, const QString& dbName, QStringList& dbselectNames)
{
    (void)dbName;
    Tfrmdbselect dlg(owner, owner ? owner->connectionWidget() : nullptr);
    QStringList databases;
    if (owner)
        owner->GetDatabase(databases);
    for (const QString& d : databases) {
        // The list widget owns the item from here on, so nothing deletes it by hand.
        auto* item = new QListWidgetItem(d, dlg.chkUserList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    dlg.SetChecks(dbselectNames);
    const int result = ExecHook ? ExecHook(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return false;
    dbselectNames = dlg.GetChecks();
    return true;
}

} // namespace qv
