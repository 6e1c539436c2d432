/*
 * Lets the user pick two places, reads the object list of each, and shows how the scripts of the
 * paired objects compare. The constructor builds the controls and fills both sides through
 * FillConnections and ConnectChange. btnExecClick checks the input and hands over to RunCompare,
 * which reads the keys of both sides and gives compare::Pair hooks for scripting an object, adding
 * a row and noticing Esc. Side 1's connection is the form's owner, side 2's is m_owner2, and
 * CompOption and ScriptOption are shared with the rest of the program. The finished list feeds the
 * two outputs and OpenRows, which open objects from the column texts and item data that AddRow
 * stored.
 */
#include "tools/compare/compare_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/wait_cursor.h"
#include "connection/object_script.h"
#include "connection/object_window.h"
#include "controls/export/grid_output.h"
#include "controls/inputs/inputs.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/registry.h"
#include "tools/tool_ui.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

const QString GuiKey = SettingsRootKey + QStringLiteral("\\GUI\\COMP");

// The item data carries the window address as an integer, so it has to be cast back to
// IConnectionWindow* first, and only then does dynamic_cast find the TfrmObject. An item without
// data yields 0 and so null, as does a connection widget of another type.
TfrmObject* ItemWindow(const QComboBox* combo, int index)
{
    auto* c = reinterpret_cast<IConnectionWindow*>(combo->itemData(index).value<quintptr>());
    return c ? dynamic_cast<TfrmObject*>(c->connectionWidget()) : nullptr;
}

// The schema combo lists the side's schemas each time it drops down.
class SchemaCombo : public TqvComboBox {
public:
    using TqvComboBox::TqvComboBox;
    std::function<void()> dropDown;
    void showPopup() override
    {
        if (dropDown) {
            // An exception must not travel through Qt's event handling, so it is reported here.
            // The popup still opens afterwards, with whatever the list holds by then.
            try {
                dropDown();
            } catch (...) {
                HandleException(std::current_exception());
            }
        }
        TqvComboBox::showPopup();
    }
};

QToolButton* CommandButton(QToolBar* bar, const QString& text, int image, const QString& hint)
{
    auto* b = new QToolButton(bar);
    b->setText(text);
    b->setIcon(imgMain(image));
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumWidth(78);
    bar->addWidget(b);
    return b;
}

} // namespace

// The order matters: buildUi creates the controls that the later lines fill, and each
// FillConnections has to precede its ConnectChange, which reads the combo's current item. During
// ConnectChange(1) the second combo is still empty, so the kind buttons get their state from
// ConnectChange(2).
TfrmComp::TfrmComp(TfrmObject* owner) : TqvForm(owner), m_owner2(owner)
{
    setWindowTitle(QStringLiteral("オブジェクト比較"));
    CreateTaskButton();
    SetIcon(135);
    if (owner)
        SetTaskCaption(owner->GetConnectInfo(QString(), QString(), true));
    buildUi();
    chkEqurl->setChecked(CompOption.Equrl);
    chkNotEqurl->setChecked(CompOption.NotEqurl);
    chkOnly1->setChecked(CompOption.Only1);
    chkOnly2->setChecked(CompOption.Only2);
    FillConnections(cmbConnect1, owner);
    // Called by hand because filling the combo sends no signal: FillConnections blocks them, and
    // the handler listens to activated, which answers the user's choice alone.
    ConnectChange(1);
    FillConnections(cmbConnect2, m_owner2);
    ConnectChange(2);
    resize(900, 560);
    UpdateActions();
}

// Side 1 has no member of its own: ConnectChange moves the form's owner with SetOwnerForm, and
// this reads it back. Without an owner, or with a connection widget of another type, the result is
// null and callers have to test for it.
TfrmObject* TfrmComp::Side1() const
{
    return OwnerForm() ? dynamic_cast<TfrmObject*>(OwnerForm()->connectionWidget()) : nullptr;
}

// Builds one side's box and returns its three combos through the reference parameters, so the same
// code serves both sides. The side number goes into the object names, such as cmbDBName2, and into
// the two handlers.
QGroupBox* TfrmComp::buildSide(int side, QComboBox*& connect, QComboBox*& db, TqvComboBox*& schema)
{
    auto* g = new QGroupBox(side == 1 ? QStringLiteral("比較先１") : QStringLiteral("比較先２"), this);
    auto* gl = new QGridLayout(g);
    connect = new QComboBox(g);
    connect->setObjectName(QStringLiteral("cmbConnect%1").arg(side));
    connect->setMinimumContentsLength(14);
    connect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    db = new QComboBox(g);
    db->setObjectName(QStringLiteral("cmbDBName%1").arg(side));
    db->setMinimumContentsLength(10);
    db->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* s = new SchemaCombo(g);
    s->setObjectName(QStringLiteral("cmbSchema%1").arg(side));
    s->setEditable(true);
    s->setMaxVisibleItems(20);
    // An editable combo brings a completer that fills in a listed entry while the user types.
    // Without it the typed schema name stays exactly as entered.
    s->setCompleter(nullptr);
    s->setMinimumContentsLength(10);
    s->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Runs before the popup is shown, so the list that opens is the one just read for this side's
    // connection and database.
    s->dropDown = [this, side] { cmbSchemaDropDown(side); };
    schema = s;
    gl->addWidget(new QLabel(QStringLiteral("接続"), g), 0, 0);
    gl->addWidget(connect, 0, 1);
    gl->addWidget(new QLabel(QStringLiteral("DB"), g), 1, 0);
    gl->addWidget(db, 1, 1);
    gl->addWidget(new QLabel(QStringLiteral("所有者"), g), 2, 0);
    gl->addWidget(schema, 2, 1);
    gl->setColumnStretch(1, 1);
    // activated also fires when the current entry is picked again, so choosing the same connection
    // reloads its databases and resets the schema box.
    QObject::connect(connect, &QComboBox::activated, this, [this, side] {
        try {
            ConnectChange(side);
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    return g;
}

void TfrmComp::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    auto* tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    btnExec = CommandButton(tolCmd, QStringLiteral("実行(&E)"), 28, QStringLiteral("オブジェクト比較を実行します。"));
    actOutput = new QAction(imgMain(36), QStringLiteral("出力(&P)"), this);
    actExcel = new QAction(imgMain(44), QStringLiteral("Excel出力"), this);
    actCopy = new QAction(imgMain(21), QStringLiteral("クリップボード出力"), this);
    popOutput = new QMenu(this);
    btnOutput = tools::AddOutputButton(tolCmd, actOutput, popOutput, actExcel, actCopy);
    btnExit = CommandButton(tolCmd, QStringLiteral("終了(&X)"), 42, QStringLiteral("画面を閉じます。"));
    root->addWidget(tolCmd);

    auto* pnlComp = new QWidget(this);
    auto* pl = new QHBoxLayout(pnlComp);
    pl->setContentsMargins(4, 0, 4, 0);
    grpComp1 = buildSide(1, cmbConnect1, cmbDBName1, cmbSchema1);
    grpComp2 = buildSide(2, cmbConnect2, cmbDBName2, cmbSchema2);
    grpOption = new QGroupBox(QStringLiteral(" 表示するオブジェクトの条件 "), pnlComp);
    auto* ol = new QVBoxLayout(grpOption);
    chkEqurl = new QCheckBox(QStringLiteral("内容一致"), grpOption);
    chkNotEqurl = new QCheckBox(QStringLiteral("内容不一致"), grpOption);
    chkOnly1 = new QCheckBox(QStringLiteral("比較先１にのみ存在する"), grpOption);
    chkOnly2 = new QCheckBox(QStringLiteral("比較先２にのみ存在する"), grpOption);
    for (QCheckBox* c : {chkEqurl, chkNotEqurl, chkOnly1, chkOnly2})
        ol->addWidget(c);
    // The two sides share what the filter box leaves, half each.
    pl->addWidget(grpComp1, 1);
    pl->addWidget(grpComp2, 1);
    pl->addWidget(grpOption, 0);
    root->addWidget(pnlComp);

    auto* pnlNewObj = new QWidget(this);
    auto* nl = new QHBoxLayout(pnlNewObj);
    nl->setContentsMargins(4, 0, 4, 0);
    nl->setSpacing(2);
    // The object type number doubles as the image number here, as it does in AddRow, so a button
    // and the rows of its kind show the same picture.
    auto kindButton = [&](const QString& text, int image) {
        auto* b = new QToolButton(pnlNewObj);
        b->setText(text);
        b->setIcon(imgMain(image));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        nl->addWidget(b);
        return b;
    };
    btnTable = kindButton(QStringLiteral("テーブル"), ObjType::Table);
    btnIndex = kindButton(QStringLiteral("インデックス"), ObjType::Index);
    btnView = kindButton(QStringLiteral("ビュー"), ObjType::View);
    btnProc = kindButton(QStringLiteral("プロシージャ"), ObjType::Procedure);
    btnFunc = kindButton(QStringLiteral("ファンクション"), ObjType::Function);
    btnTrigger = kindButton(QStringLiteral("トリガー"), ObjType::Trigger);
    btnSequence = kindButton(QStringLiteral("シーケンス"), ObjType::Sequence);
    btnSynonym = kindButton(QStringLiteral("シノニム"), ObjType::Synonym);
    nl->addStretch(1);
    root->addWidget(pnlNewObj);

    lstComp = new TqvListView(this);
    lstComp->setObjectName(QStringLiteral("lstComp"));
    // The order of these five columns is relied on elsewhere: AddRow fills them by position,
    // OpenOn reads the schema from column 2, OpenRows the result from column 4, and OutputRows
    // copies columns 0 to 4.
    lstComp->setHeaderLabels({QStringLiteral("オブジェクト名"), QStringLiteral("データベース"), QStringLiteral("スキーマ"),
                              QStringLiteral("タイプ"), QStringLiteral("比較結果")});
    lstComp->setColumnWidth(0, 200);
    lstComp->setColumnWidth(1, 120);
    lstComp->setColumnWidth(2, 120);
    lstComp->setColumnWidth(3, 120);
    lstComp->header()->setStretchLastSection(true);
    lstComp->setRootIsDecorated(false);
    lstComp->setSelectionMode(QAbstractItemView::SingleSelection);
    lstComp->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstComp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstComp->setContextMenuPolicy(Qt::CustomContextMenu);
    root->addWidget(lstComp, 1);

    popObject = new QMenu(this);
    mnuOpen = popObject->addAction(QStringLiteral("開く(&O)"));
    mnuOpen1 = popObject->addAction(QStringLiteral("比較先１のオブジェクトを開く"));
    mnuOpen2 = popObject->addAction(QStringLiteral("比較先２のオブジェクトを開く"));

    connect(btnExec, &QToolButton::clicked, this, tools::Guarded(this, &TfrmComp::btnExecClick));
    connect(btnExit, &QToolButton::clicked, this, [this] { frame()->close(); });
    connect(actExcel, &QAction::triggered, this, tools::Guarded(this, &TfrmComp::actExcelExecute));
    connect(actCopy, &QAction::triggered, this, tools::Guarded(this, &TfrmComp::actCopyExecute));
    connect(mnuOpen, &QAction::triggered, this, tools::Guarded(this, &TfrmComp::mnuOpenClick));
    connect(mnuOpen1, &QAction::triggered, this, tools::Guarded(this, &TfrmComp::mnuOpen1Click));
    connect(mnuOpen2, &QAction::triggered, this, tools::Guarded(this, &TfrmComp::mnuOpen2Click));
    connect(lstComp, &QTreeWidget::itemDoubleClicked, this, tools::Guarded(this, &TfrmComp::mnuOpenClick));
    // The three open entries are enabled anew each time the menu is asked for, depending on
    // whether a row is selected. The position arrives in viewport coordinates, hence the mapping
    // through viewport() and not through the list itself.
    connect(lstComp, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const bool any = !lstComp->selectedItems().isEmpty();
        for (QAction* a : {mnuOpen, mnuOpen1, mnuOpen2})
            a->setEnabled(any);
        popObject->popup(lstComp->viewport()->mapToGlobal(pos));
    });
}

// Has to be called after each change between an empty and a filled list; RunCompare does so after
// clearing and again after the pairing.
void TfrmComp::UpdateActions()
{
    const bool any = lstComp->topLevelItemCount() > 0;
    for (QAction* a : {actOutput, actExcel, actCopy})
        a->setEnabled(any);
}

// Copies the main window's connection list, texts and window addresses alike, and selects the
// entry of the given window. If that window is not in the list, the combo stays on its first
// entry, so a caller that needs to know has to look for it, as DBChange does.
void TfrmComp::FillConnections(QComboBox* combo, TfrmObject* select)
{
    const QSignalBlocker block(combo);
    combo->clear();
    if (IMainWindow* main = MainWindow(); main && main->cmbDBName()) {
        const QComboBox* list = main->cmbDBName();
        for (int i = 0; i < list->count(); ++i)
            combo->addItem(list->itemText(i), list->itemData(i));
    }
    for (int i = 0; i < combo->count(); ++i)
        if (select && ItemWindow(combo, i) == select)
            combo->setCurrentIndex(i);
}

// A kind is offered as soon as one of the sides supports it, since an object found on one side
// alone is a result too. With versions 10 and 11, the latter not Azure, both buttons are enabled;
// with 8 and 8 both are disabled. Until both combos have a connection the buttons keep their
// state.
void TfrmComp::UpdateKindButtons()
{
    TfrmObject* a = cmbConnect1->currentIndex() >= 0 ? ItemWindow(cmbConnect1, cmbConnect1->currentIndex()) : nullptr;
    TfrmObject* b = cmbConnect2->currentIndex() >= 0 ? ItemWindow(cmbConnect2, cmbConnect2->currentIndex()) : nullptr;
    if (!a || !b)
        return;
    btnSynonym->setEnabled(a->DBVer() >= 9 || b->DBVer() >= 9);
    btnSequence->setEnabled((a->DBVer() >= 11 && !a->IsAzure()) || (b->DBVer() >= 11 && !b->IsAzure()));
}

// Makes the chosen connection the side's connection and reloads what depends on it: the kind
// buttons, the database list and the schema box, which goes back to all schemas. With no
// connection behind the entry, the side keeps its former one.
void TfrmComp::ConnectChange(int side)
{
    QComboBox* combo = side == 1 ? cmbConnect1 : cmbConnect2;
    const int index = combo->currentIndex();
    TfrmObject* conn = index >= 0 ? ItemWindow(combo, index) : nullptr;
    UpdateKindButtons();
    if (!conn)
        return;
    // The two sides are stored differently, side 1 as the owner of the form and side 2 in
    // m_owner2; Side1 and Side2 hide this from the other methods.
    if (side == 1)
        SetOwnerForm(conn);
    else
        m_owner2 = conn;
    QComboBox* db = side == 1 ? cmbDBName1 : cmbDBName2;
    QStringList list;
    conn->GetDatabase(list);
    {
        const QSignalBlocker block(db);
        db->clear();
        db->addItems(list);
        // findText gives -1 when the connection's database is not in the list; max turns that into
        // 0, the first entry, instead of leaving the box without a selection.
        db->setCurrentIndex(std::max(0, int(db->findText(conn->DataBase()))));
    }
    (side == 1 ? cmbSchema1 : cmbSchema2)->setEditText(compare::AllSchemas());
    // On Azure the box is locked on the database selected above.
    db->setEnabled(!conn->IsAzure());
}

// Reads the schemas of the selected database anew, with the entry for all schemas put first.
// Without a connection the old list stays.
void TfrmComp::cmbSchemaDropDown(int side)
{
    TfrmObject* conn = side == 1 ? Side1() : Side2();
    TqvComboBox* combo = side == 1 ? cmbSchema1 : cmbSchema2;
    if (!conn)
        return;
    QStringList list;
    conn->session()->GetUser(list, (side == 1 ? cmbDBName1 : cmbDBName2)->currentText(), false);
    list.prepend(compare::AllSchemas());
    // clear and addItems overwrite the edit field of an editable combo, so the user's text is
    // saved first and put back at the end, even if it is not in the new list.
    const QString text = combo->currentText();
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(list);
    combo->setEditText(text);
}

compare::Side TfrmComp::SideOf(int side) const
{
    // The schema box lists the catalog's schemas and takes a typed one: a blank at its start is
    // part of the name (" s" and "s" are two schemas).
    if (side == 1)
        return {cmbConnect1->currentText(), cmbDBName1->currentText(), TypedName(cmbSchema1->currentText())};
    return {cmbConnect2->currentText(), cmbDBName2->currentText(), TypedName(cmbSchema2->currentText())};
}

// The kinds come in the order of this table, not in the order the buttons were pressed. With no
// button pressed the list is empty and goes to ObjectListSql like that.
QList<compare::Kind> TfrmComp::CheckedKinds() const
{
    using K = compare::Kind;
    QList<K> kinds;
    const QList<QPair<QToolButton*, K>> buttons = {{btnTable, K::Table},     {btnIndex, K::Index},
                                                   {btnView, K::View},       {btnProc, K::Procedure},
                                                   {btnFunc, K::Function},   {btnTrigger, K::Trigger},
                                                   {btnSynonym, K::Synonym}, {btnSequence, K::Sequence}};
    for (const auto& [button, kind] : buttons)
        if (button->isChecked())
            kinds << kind;
    return kinds;
}

QString TfrmComp::BuildObjectSQL(int side) const
{
    TfrmObject* conn = side == 1 ? Side1() : Side2();
    const compare::Side s = SideOf(side);
    // A side without a connection gets a default ServerKind, so the statement can be built even
    // then. RunCompare has already returned in that case.
    const catalog::ServerKind kind = conn ? conn->session()->Kind() : catalog::ServerKind{};
    return compare::ObjectListSql(kind, CheckedKinds(), s.database, s.schema, qvOption.ShowSysObj);
}

// The checks run one after the other; the first that fails shows its message, moves the focus to
// the control concerned and ends the run before any query.
void TfrmComp::btnExecClick()
{
    if (!chkEqurl->isChecked() && !chkNotEqurl->isChecked() && !chkOnly1->isChecked() && !chkOnly2->isChecked()) {
        tools::Message(QStringLiteral("表示するオブジェクト条件を指定して下さい。"), MB_ICONWARNING);
        chkEqurl->setFocus();
        return;
    }
    if (cmbSchema1->currentText().trimmed().isEmpty()) {
        tools::Message(QStringLiteral("比較先１のスキーマを指定して下さい。"), MB_ICONWARNING);
        cmbSchema1->setFocus();
        return;
    }
    if (cmbSchema2->currentText().trimmed().isEmpty()) {
        tools::Message(QStringLiteral("比較先２のスキーマを指定して下さい。"), MB_ICONWARNING);
        cmbSchema2->setFocus();
        return;
    }
    // SamePlace gets both sides as SideOf builds them, the same values RunCompare works with, so
    // the check and the run agree on what a side is.
    if (compare::SamePlace(SideOf(1), SideOf(2))) {
        tools::Message(QStringLiteral("比較先が同一の場所を示しています。"), MB_ICONWARNING);
        cmbSchema1->setFocus();
        return;
    }
    RunCompare();
}

// Works in three stages: read the keys of both sides, adjust the script options so that naming
// alone makes no difference, then let compare::Pair fetch scripts and report rows through the
// hooks. Esc during the first stage leaves the previous result on screen; during the last it keeps
// the rows added so far.
void TfrmComp::RunCompare()
{
    TfrmObject* conn1 = Side1();
    TfrmObject* conn2 = Side2();
    if (!conn1 || !conn2)
        return;
    // Remembered in the shared options, from which the constructor sets the check boxes of the
    // next window.
    CompOption.Equrl = chkEqurl->isChecked();
    CompOption.NotEqurl = chkNotEqurl->isChecked();
    CompOption.Only1 = chkOnly1->isChecked();
    CompOption.Only2 = chkOnly2->isChecked();
    const compare::Side side1 = SideOf(1), side2 = SideOf(2);
    const QString sql1 = BuildObjectSQL(1), sql2 = BuildObjectSQL(2);

    // OutputScript works under the shared ScriptOption, which this run changes. The guard puts the
    // copy back on every way out, be it the normal end, a return after Esc or an exception. It has
    // to stay below saved and main, since it captures both by reference.
    const TScriptOption saved = ScriptOption;
    IMainWindow* main = MainWindow();
    const auto restore = qScopeGuard([&] {
        ScriptOption = saved;
        if (main)
            main->SetDefMessage();
    });
    WaitCursor wait;
    if (main) {
        EscapeWatch::begin();
        main->SetStatusText(2, QStringLiteral(" 比較中... [ESC]キーを押すと処理を中断します。"));
        // repaint draws at once; update would wait for the event loop, which does not get its turn
        // while this method is busy.
        main->mainWidget()->repaint();
    }
    // Both lists are read before anything of the previous run goes.
    QList<compare::Key> keys[2];
    const bool differ = compare::SchemasDiffer(side1, side2);
    for (int side = 0; side < 2; ++side) {
        bool stopped = false;
        // Index 0 is side 1 and index 1 is side 2. The stop test stores its answer in stopped
        // while returning it, so the code below can tell a list cut short by Esc from one read to
        // its end.
        db::ForEachRowUntil(
            (side == 0 ? conn1 : conn2)->session()->OpenSQL(side == 0 ? sql1 : sql2),
            [&stopped] { return stopped = tools::Escape(); },
            [&](const db::DataSet& row) { keys[side] << compare::KeyFromCatalog(db::RowTexts(row), differ); });
        if (stopped)
            return;
    }
    // With different databases, a database name in the scripts would make otherwise equal objects
    // differ: a table scripted as DB1.dbo.T on one side and DB2.dbo.T on the other. With the same
    // database the user's own setting stays. The owner is treated likewise when the schemas
    // differ.
    if (side1.database != side2.database)
        ScriptOption.Database = qmNever;
    if (differ)
        ScriptOption.Owner = qmNever;
    ScriptOption.Index = false;
    ScriptOption.Insert = false;
    // First point at which the old result is given up; the lists of both sides have been read by
    // now. The outputs are disabled until rows exist again.
    lstComp->clear();
    UpdateActions();

    compare::Hooks hooks;
    hooks.escapePressed = [] { return tools::Escape(); };
    QStringList failures; // the objects left out because their script could not be read
    // Gives the script of one object as text. A failure is noted for the final message and
    // answered with a null string, so one unreadable object does not end the run.
    hooks.script = [&](int side, int type, const QString& database, const QString& schema, const QString& name,
                       const QString& table) {
        TfrmObject* conn = side == 1 ? conn1 : conn2;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // An empty return value means success; otherwise it is the reason, which goes into the
        // failure line. The table name is passed on for indexes alone, other types get an empty
        // one.
        const QString failure =
            OutputScript(ScriptContext{conn->session(), conn}, static_cast<TObjectTypeCode>(type), database, schema,
                         name, &buffer, {}, {}, false, type == ObjType::Index ? table : QString());
        if (!failure.isEmpty()) {
            failures << QStringLiteral("比較先%1 %2.%3.%4: %5")
                            .arg(side == 1 ? QStringLiteral("１") : QStringLiteral("２"), database, schema, name, failure);
            return QString();
        }
        // The buffer is read as UTF-16, two bytes to a unit, so 10 bytes make 5 units; hence the
        // halved size.
        const QByteArray& bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    };
    // Rows reach the list one by one while the pairing goes on, which is why an interrupted run
    // still has something to show.
    hooks.addRow = [this](const compare::Row& row) { AddRow(row); };
    const compare::Filter filter{chkEqurl->isChecked(), chkNotEqurl->isChecked(), chkOnly1->isChecked(),
                                 chkOnly2->isChecked()};
    const bool finished = compare::Pair(keys[0], keys[1], side1, side2, filter, hooks);
    UpdateActions();
    // There are three endings: objects were left out, and the heading says whether the run
    // finished or was stopped; all went well, and the end is announced; or Esc with nothing left
    // out, which shows no message because the user asked for it.
    if (!failures.isEmpty())
        // Also after Esc: what was left out is said, so no row passes for a compared one.
        tools::Message((finished ? QStringLiteral("オブジェクト比較を終了しました。\r\n")
                                 : QStringLiteral("オブジェクト比較を中断しました。\r\n")) +
                           QStringLiteral("次のオブジェクトはスクリプトを取得できなかったため比較していません。\r\n") +
                           failures.join(QStringLiteral("\r\n")),
                       MB_ICONWARNING);
    else if (finished)
        tools::Message(QStringLiteral("オブジェクト比較を終了しました。"), MB_ICONINFORMATION);
}

// The item is the sole store of the row: the visible texts go into the columns, while the type
// number and the parent sit in UserRole and UserRole + 1 of column 0, where OpenOn picks them up.
void TfrmComp::AddRow(const compare::Row& row)
{
    QTreeWidgetItem* item = lstComp->AddItem(row.name, {row.database, row.schema, row.typeName, row.result});
    item->setIcon(0, imgMain(row.objectType));
    item->setData(0, Qt::UserRole, row.objectType);
    item->setData(0, Qt::UserRole + 1, row.parent);
    // Keeps the newest row in view during a long run.
    lstComp->scrollToItem(item);
}

// Opens the row's object on one side. Connection and database come from that side's present
// settings; type, name and parent come from the row, and the schema is worked out by OpenSchema
// from the row's text and both sides, this side first.
void TfrmComp::OpenOn(int side, QTreeWidgetItem* item)
{
    TfrmObject* conn = side == 1 ? Side1() : Side2();
    if (!conn)
        return;
    const int type = item->data(0, Qt::UserRole).toInt();
    const QString database = (side == 1 ? cmbDBName1 : cmbDBName2)->currentText();
    const QString schema =
        compare::OpenSchema(SideOf(side), SideOf(side == 1 ? 2 : 1), item->text(2));
    const QString parent = item->data(0, Qt::UserRole + 1).toString();
    QWidget* w = conn->OpenObject(type, database, schema, item->text(0), qvOption.OpenMode, false, 0, parent);
    if (IMainWindow* main = MainWindow()) {
        // A window that already has a parent has its place; one without is handed to the main
        // window. The recent-object entry is made in either case, even when no window came back.
        if (w && !w->parentWidget())
            main->AddChildWindow(w);
        main->RecentObjectCheck(type, database, schema, item->text(0), parent);
    }
}

// Opens the selected rows on the sides asked for, as far as the row's result says the object
// exists there. With both flags set, an object found on one side alone is opened once, one found
// on both sides twice.
void TfrmComp::OpenRows(bool side1, bool side2)
{
    // The rows are collected first because the loop below deselects them as it goes, which would
    // otherwise change the selection while it is being read.
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < lstComp->topLevelItemCount(); ++i)
        if (lstComp->topLevelItem(i)->isSelected())
            rows << lstComp->topLevelItem(i);
    IMainWindow* main = MainWindow();
    const auto restore = qScopeGuard([main] {
        if (main)
            main->SetDefMessage();
    });
    for (int i = 0; i < rows.size(); ++i) {
        if (main)
            main->SetLoopMessage(i + 1, int(rows.size()));
        if (tools::Escape())
            break;
        QTreeWidgetItem* item = rows.at(i);
        const QString result = item->text(4);
        if (side1 && compare::OpensOnSide1(result))
            OpenOn(1, item);
        if (side2 && compare::OpensOnSide2(result))
            OpenOn(2, item);
        // Deselecting a row marks it as done: after Esc, the rows not reached are the ones still
        // selected.
        item->setSelected(false);
    }
}

// Reads the texts straight from the list, so the outputs have the order and wording on screen. The
// count 5 has to follow the header labels set in buildUi.
QList<QStringList> TfrmComp::OutputRows(bool withHeading) const
{
    QList<QStringList> rows;
    if (withHeading) {
        QStringList heading;
        for (int c = 0; c < 5; ++c)
            heading << lstComp->headerItem()->text(c);
        rows << heading;
    }
    for (int i = 0; i < lstComp->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << lstComp->topLevelItem(i)->text(c);
        rows << cells;
    }
    return rows;
}

void TfrmComp::actExcelExecute()
{
    if (lstComp->topLevelItemCount() > 0)
        exporting::GridExcelOutput(this, QStringLiteral("OBJECTCOMP"), OutputRows(true));
}

// Goes without the captions, unlike the Excel output, so the first copied line is already an
// object.
void TfrmComp::actCopyExecute()
{
    if (lstComp->topLevelItemCount() > 0)
        exporting::GridClipboardOutput(OutputRows(false));
}

// Refills both connection combos while holding on to the connection each one showed, and closes
// the window if either of them is gone.
void TfrmComp::DBChange()
{
    // Both have to be read before the refill, which clears the combos.
    TfrmObject* own1 = cmbConnect1->currentIndex() >= 0 ? ItemWindow(cmbConnect1, cmbConnect1->currentIndex()) : nullptr;
    TfrmObject* own2 = cmbConnect2->currentIndex() >= 0 ? ItemWindow(cmbConnect2, cmbConnect2->currentIndex()) : nullptr;
    FillConnections(cmbConnect1, own1);
    FillConnections(cmbConnect2, own2);
    // The selection cannot answer this, because a combo whose connection is gone falls back to its
    // first entry; so the refilled list is searched for the window itself. A side that had no
    // connection counts as not found.
    auto found = [](QComboBox* combo, TfrmObject* own) {
        if (!own)
            return false;
        for (int i = 0; i < combo->count(); ++i)
            if (ItemWindow(combo, i) == own)
                return true;
        return false;
    };
    if (!found(cmbConnect1, own1) || !found(cmbConnect2, own2))
        frame()->close();
}

void TfrmComp::LoadWindowSettings() { LoadWindowSize(this, GuiKey); }

void TfrmComp::SaveWindowSettings() { SaveWindowSize(this, GuiKey); }

void RegisterCompareWindow(ToolWindowRegistry& registry)
{
    // A new window each time.
    registry.Tool("TfrmComp", NewForOwner<TfrmComp>)
        .Command({"actViewComp", "オブジェクト比較(&C)", "", 135}, CommandMenu::Tool, 10, CommandNeeds::AnyConnection)
        .Help("compare", {50600});
}

} // namespace qv
