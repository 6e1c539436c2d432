/*
 * Runs the index adviser window: it asks the server for the plan of the typed statement, parses
 * that statement, and shows existing and proposed indexes in two trees whose nodes can be opened,
 * dropped, created, tested or renamed. An analysis has a fixed order: ExecutePlan fills the shared
 * used-index list and cost, the parser supplies tables and condition tokens, the adviser functions
 * fill m_result through the hooks of MakeCatalog, and ShowTrees draws it. Later commands read the
 * cells of the selected node, not m_result. Plan and catalog reads share qrySQL, so each sets the
 * modes it needs.
 */
#include "tools/adviser/adviser_window.h"

#include <optional>

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "services/bound_keys.h"
#include "services/application.h"
#include "services/code_assist.h"
#include "services/globals.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "sqltext/comments.h"
#include "sqltext/parser.h"
#include "services/transaction_rule.h"
#include "services/wait_cursor.h"
#include "connection/catalog_queries.h"
#include "connection/dm_sqlserver.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/textcodec.h"
#include "sql/explan_text.h"
#include "sql/memo_frame.h"
#include "sql/sql_error.h"
#include "sql/sql_history.h"
#include "sql/sql_log_window.h"
#include "tools/tool_ui.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

using namespace adviser;

namespace {

// F5 runs the analysis.
constexpr Qt::Key kAdviserRunKey = Qt::Key_F5;
QList<QKeySequence> adviserRunKeyList() { return {QKeySequence(kAdviserRunKey)}; }
// The key is handled in keyPressEvent and not by an action shortcut; this declares it for the
// window's class.
const WindowKeysDeclaration adviserRunKeyDeclared("TfrmIndexAdviser", &adviserRunKeyList);

const QString Title = QStringLiteral("インデックスアドバイザ");
const QString SettingsKey = SettingsRootKey + QStringLiteral("\\GUI\\INDEXADVISER");
const QString ColCountMessage = QStringLiteral("作成するインデックス列の上限数は1以上の整数で入力して下さい。");

// Columns of the trees: the node text, then the sub-items.
int Col(IndexSubItem s) { return int(s) + 1; }

// headers covers the node text and the first three sub-items; database, schema and table are added
// here. The columns must keep the order of IndexSubItem, because commands read the cells through
// Col.
QTreeWidget* MakeTree(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* t = new QTreeWidget(parent);
    t->setObjectName(name);
    QStringList all = headers;
    all << QStringLiteral("データベース") << QStringLiteral("スキーマ") << QStringLiteral("テーブル");
    t->setColumnCount(int(all.size()));
    t->setHeaderLabels(all);
    // siDatabase is 3, so Col gives 4: columns 4 to 6 are hidden and 0 to 3 stay visible. The
    // hidden cells tell the commands which table an index belongs to.
    for (int c = Col(siDatabase); c < t->columnCount(); ++c)
        t->setColumnHidden(c, true);
    t->setColumnWidth(0, 200);
    t->setColumnWidth(1, 130);
    t->setColumnWidth(2, 220);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The menu is made of the actions added to the tree, so its entries are enabled and disabled
    // together with them.
    t->setContextMenuPolicy(Qt::ActionsContextMenu);
    return t;
}
} // namespace

// One list for all adviser windows. ExecutePlan empties and refills it, and the analysis reads it
// directly afterwards.
QList<UsedIndex>& TfrmIndexAdviser::UsedIndexList()
{
    static QList<UsedIndex> list;
    return list;
}

// Shared in the same way as the used-index list. ExecutePlan overwrites it from the first plan
// row, so a caller that compares two plans has to copy the first value before running the second.
QString& TfrmIndexAdviser::PlanCost()
{
    static QString cost;
    return cost;
}

std::function<int(const QString&, int)>& TfrmIndexAdviser::Message()
{
    static std::function<int(const QString&, int)> hook;
    return hook;
}

std::function<bool(const QString&, const QString&, QString&)>& TfrmIndexAdviser::Input()
{
    static std::function<bool(const QString&, const QString&, QString&)> hook;
    return hook;
}

// A hook set through Message answers in place of the message box, so it has to return a button id
// such as IDYES.
int TfrmIndexAdviser::Box(const QString& text, int flags)
{
    return Message() ? Message()(text, flags) : ShowMessageBox(text, flags);
}

// The actions are made before the toolbar and trees that show them, and each control before the
// three calls at the end, because UpdateActions reads the editor, both trees and the buttons.
TfrmIndexAdviser::TfrmIndexAdviser(TfrmObject* owner)
    : TAdminToolWindow(owner, Kind{nullptr, Title, QStringLiteral("INDEXADVISER"), false, true})
{
    setObjectName(QStringLiteral("frmIndexAdviser"));
    SetIcon(134);
    qrySQL = new db::Query(this);
    // Its catalog reads are the program's own: one in another database leaves the session where it was.
    qrySQL->SetKeepsSessionDatabase(true);

    const auto make = [this](int image, const QString& caption, std::function<void()> slot) {
        return MakeGuardedAction(this, image, caption, std::move(slot));
    };
    actExec = make(28, QStringLiteral("解析(&E)"), [this] { actExecExecute(); });
    actExec->setToolTip(QStringLiteral("入力したSQL文を解析します。"));
    actPrev = make(29, QStringLiteral("前(&P)"), [this] { actPrevExecute(); });
    actNext = make(30, QStringLiteral("次(&N)"), [this] { actNextExecute(); });
    actLog = make(86, QStringLiteral("履歴(&L)"), [this] { actLogExecute(); });
    actExit = make(42, QStringLiteral("終了(&X)"), [this] { frame()->close(); });
    actCreate = make(15, QStringLiteral("作成"), [this] { actCreateExecute(); });
    actTest = make(43, QStringLiteral("テスト"), [this] { actTestExecute(); });
    actNameChange = make(-1, QStringLiteral("名前の変更"), [this] { actNameChangeExecute(); });
    mnuIndexOpen = make(17, QStringLiteral("開く(&O)"), [this] { mnuIndexOpenClick(); });
    mnuIndexDelete = make(41, QStringLiteral("削除(&D)"), [this] { mnuIndexDeleteClick(); });

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tolCmd->addActions({actExec, actPrev, actNext, actLog, actExit});
    for (QAction* a : tolCmd->actions())
        if (QWidget* b = tolCmd->widgetForAction(a))
            b->setMinimumWidth(78);

    auto* pnlTop = new QWidget(this);
    auto* tl = new QHBoxLayout(pnlTop);
    tl->setContentsMargins(4, 0, 4, 0);
    tl->addWidget(pnlName, 2);
    tl->addWidget(new QLabel(QStringLiteral("データベース"), pnlTop));
    cmbDatabase = new QComboBox(pnlTop);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setMinimumContentsLength(12);
    cmbDatabase->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tl->addWidget(cmbDatabase, 1);

    auto* pnlColCount = new QWidget(this);
    auto* cl = new QHBoxLayout(pnlColCount);
    cl->setContentsMargins(8, 2, 4, 2);
    cl->addWidget(new QLabel(QStringLiteral("作成するインデックス列の上限数"), pnlColCount));
    txtColCount = new QLineEdit(QStringLiteral("2"), pnlColCount);
    txtColCount->setObjectName(QStringLiteral("txtColCount"));
    // Nine digits reach 999999999 at most, which is below the int limit of 2147483647, so toInt
    // cannot overflow.
    txtColCount->setMaxLength(9);
    txtColCount->setValidator(new QIntValidator(0, 999999999, txtColCount));
    txtColCount->setAlignment(Qt::AlignRight);
    txtColCount->setMaximumWidth(80);
    cl->addWidget(txtColCount);
    cl->addStretch(1);

    txtSQL = new TqvMemo(this);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    // The completion request comes to the window, not to the splitter that holds the editor.
    txtSQL->SetCodeAssistOwner(this);
    // Completion has a query of its own, so a lookup leaves the text, parameters and modes of
    // qrySQL alone.
    qryCodeAssist = new db::Query(this);

    auto* pnlIndex = new QWidget(this);
    auto* il = new QVBoxLayout(pnlIndex);
    il->setContentsMargins(0, 0, 0, 0);
    lstIndex = MakeTree(pnlIndex, QStringLiteral("lstIndex"),
                        {QStringLiteral("現在のインデックス"), QStringLiteral("タイプ"), QStringLiteral("パラメータ"),
                         QStringLiteral("使用 / 未使用")});
    lstIndex->addActions({mnuIndexOpen, mnuIndexDelete});
    il->addWidget(lstIndex);

    auto* pnlNewIndex = new QWidget(this);
    auto* nl = new QVBoxLayout(pnlNewIndex);
    nl->setContentsMargins(0, 0, 0, 0);
    lstNewIndex = MakeTree(pnlNewIndex, QStringLiteral("lstNewIndex"),
                           {QStringLiteral("作成するインデックス"), QStringLiteral("タイプ"), QStringLiteral("パラメータ"),
                            QStringLiteral("未作成/作成済")});
    lstNewIndex->addActions({actCreate, actTest, actNameChange});
    nl->addWidget(lstNewIndex, 1);
    auto* pnlButton = new QHBoxLayout;
    pnlButton->addStretch(1);
    btnCreate = new QPushButton(imgMain(15), QStringLiteral("作成"), pnlNewIndex);
    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    btnTest = new QPushButton(imgMain(43), QStringLiteral("テスト"), pnlNewIndex);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    pnlButton->addWidget(btnCreate);
    pnlButton->addWidget(btnTest);
    nl->addLayout(pnlButton);
    // The buttons only trigger the actions. A disabled action ignores a trigger, so button and
    // menu obey the same condition.
    connect(btnCreate, &QPushButton::clicked, actCreate, &QAction::trigger);
    connect(btnTest, &QPushButton::clicked, actTest, &QAction::trigger);

    splMain = new QSplitter(Qt::Vertical, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->addWidget(txtSQL);
    splMain->addWidget(pnlIndex);
    splMain->addWidget(pnlNewIndex);
    splMain->setChildrenCollapsible(false);
    splMain->setSizes({160, 160, 160});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(tolCmd);
    top->addWidget(pnlTop, 1);
    layout->addLayout(top);
    layout->addWidget(pnlColCount);
    layout->addWidget(splMain, 1);
    resize(760, 560);

    // textEdited comes from typing and not from setText, so loading the settings raises no
    // warning. Only a plain "0" is caught here; an empty field or "00" is refused when the
    // analysis starts.
    connect(txtColCount, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text == QLatin1String("0")) {
            Box(ColCountMessage, MB_ICONWARNING);
            txtColCount->setFocus();
            txtColCount->selectAll();
        }
    });
    for (QTreeWidget* t : {lstIndex, lstNewIndex}) {
        connect(t, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
        // The filter gives the window F5, Delete and Enter before the tree handles them.
        t->installEventFilter(this);
    }
    // A double click also arrives for table nodes and for the placeholder; SelectedIndex sorts
    // those out.
    connect(lstIndex, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedIndex(lstIndex))
            mnuIndexOpen->trigger();
    });
    connect(lstNewIndex, &QTreeWidget::itemDoubleClicked, this, [this] {
        QTreeWidgetItem* node = SelectedIndex(lstNewIndex);
        // A proposal marked as created carries the name of an existing index, so it is not renamed
        // here.
        if (node && node->text(Col(siState)) == NotCreatedText())
            actNameChange->trigger();
    });
    // The proposal commands depend on which widget has the focus, so each focus change has to
    // bring them up to date. With this window as context, the connection ends when it is
    // destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
    txtSQL->OnChange = [this](TEditor*) { UpdateActions(); };
    txtSQL->installEventFilter(this);

    FillConnections();
    cmbConnectionChange();
    UpdateActions();
}

// Gives null when the connection has no TfrmObject window, since the adviser works through that
// one. With a blank statement the window opens without an analysis.
TfrmIndexAdviser* TfrmIndexAdviser::Open(IMainWindow& main, IConnectionWindow* conn, const QString& sql,
                                         const QString& database)
{
    auto* objectWindow = conn ? dynamic_cast<TfrmObject*>(conn->connectionWidget()) : nullptr;
    if (!objectWindow)
        return nullptr;
    auto* w = new TfrmIndexAdviser(objectWindow);
    main.AddChildWindow(w);
    if (sql.trimmed().isEmpty())
        return w;
    // The database is chosen before the run because actExecExecute reads it from the box. An empty
    // or unlisted name leaves the present choice.
    if (const int i = int(w->cmbDatabase->findText(database)); !database.isEmpty() && i >= 0)
        w->cmbDatabase->setCurrentIndex(i);
    w->SetStatement(sql);
    // A failed first analysis does not cost the user the window: an abort stays silent, another
    // error is shown, and the window is returned in both cases.
    try {
        w->actExecExecute();
    } catch (const EAbort&) {
    } catch (...) {
        HandleException(std::current_exception());
    }
    return w;
}

void TfrmIndexAdviser::SetStatement(const QString& sql)
{
    txtSQL->Lines().Assign(SplitTextLines(sql));
    txtSQL->SetRowCol(0, 0);
    // Marked as modified so that the next analysis puts this text into the history like typed
    // text.
    txtSQL->SetModified(true);
    UpdateActions();
}

void TfrmIndexAdviser::ConnectionChanged()
{
    TfrmObject* conn = Connection();
    // Closed before the connection is exchanged, so no open result of the former one is left on
    // the query.
    qrySQL->Close();
    QStringList list;
    if (conn) {
        qrySQL->SetConnection(conn->session()->dmSQLServer->Connection);
        conn->GetDatabase(list);
    }
    const QSignalBlocker block(cmbDatabase);
    cmbDatabase->clear();
    cmbDatabase->addItems(list);
    if (conn) {
        // The connection's own database ends up selected in any case; it is added when the list
        // does not contain it.
        const int i = int(cmbDatabase->findText(conn->DataBase()));
        if (i >= 0)
            cmbDatabase->setCurrentIndex(i);
        else {
            cmbDatabase->addItem(conn->DataBase());
            cmbDatabase->setCurrentIndex(cmbDatabase->count() - 1);
        }
        // An Azure SQL database cannot be left with USE, so the choice is fixed there.
        cmbDatabase->setEnabled(!conn->IsAzure());
    }
}

QString TfrmIndexAdviser::ChosenDatabase() const
{
    return cmbDatabase->currentText();
}

void TfrmIndexAdviser::LoadWindowSettings()
{
    TAdminToolWindow::LoadWindowSettings();
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsKey, true))
        return;
    // A missing value gives 2, and a stored 0 or negative number is lifted to 1, the smallest
    // limit the analysis accepts.
    txtColCount->setText(QString::number(std::max(1, reg.GetInteger(QStringLiteral("ColCount"), 2))));
}

void TfrmIndexAdviser::SaveWindowSettings()
{
    TAdminToolWindow::SaveWindowSettings();
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsKey, true))
        return;
    // An empty field is written as 0, which the next load turns into 1.
    reg.WriteInteger(QStringLiteral("ColCount"), txtColCount->text().toInt());
}

// ---- catalog --------------------------------------------------------------------------------

QList<QStringList> TfrmIndexAdviser::Rows(const QString& database, const QString& sql, const QStringList& params)
{
    // Set on each read, because ExecutePlan switches the same query to direct execution for a
    // while. The USE text and the select go out as one text, so object_id and the catalog views
    // are resolved in the wanted database.
    qrySQL->SetDirectExecute(false);
    return tools::OpenTextRows(*qrySQL, catalog::UseText(database) + sql, params);
}

QString TfrmIndexAdviser::GetDefaultSchema(const QString& database)
{
    TfrmObject* conn = Connection();
    if (!conn)
        return QString();
    // The connection already knows the schema for its own database, so only another database costs
    // a query.
    if (database == conn->DataBase())
        return conn->GetCurrentSchema();
    try {
        const QList<QStringList> rows = Rows(database, DefaultSchemaSql(conn->DBVer()), {});
        if (!rows.isEmpty() && !rows.first().isEmpty())
            return rows.first().first();
    } catch (const Exception&) {
        // Shown; the analysis goes on with the connection's schema.
        HandleException(std::current_exception());
    }
    // Reached when the query failed or gave no row, so the analysis still has a schema to work
    // with.
    return conn->GetCurrentSchema();
}

// The hooks keep a pointer to this window and run on qrySQL, so the catalog must not outlive it.
// Version and Azure kind are copied now; after a change of connection a new catalog is needed.
Catalog TfrmIndexAdviser::MakeCatalog()
{
    TfrmObject* conn = Connection();
    Catalog c;
    // Without a connection the high number selects the statement forms for version 9 and later.
    c.serverVersion = conn ? conn->DBVer() : 99;
    const bool azure = conn && conn->IsAzure();
    const int version = c.serverVersion;
    c.defaultSchema = [this](const QString& database) { return GetDefaultSchema(database); };
    // A view, another kind of object or a missing name all give false, and both adviser functions
    // then skip the entry.
    c.isTable = [this, version](const QString& database, const QString& schema, const QString& name) {
        const QList<QStringList> rows = Rows(database, TableTypeSql(version), {schema, name});
        return !rows.isEmpty() && XTypeToObjectType(rows.first().value(0)) == ObjType::Table;
    };
    c.indexes = [this, version, azure](const QString& database, const QString& schema, const QString& table) {
        return Rows(database, IndexListSql(version, azure), {schema, table});
    };
    c.indexColumns = [this, version](const QString& database, const QString& schema, const QString& table,
                                     const QString& index, bool included) {
        QStringList names;
        // The values follow the order of the parameters in the text, since the last one is named
        // differently in the two forms of the statement.
        for (const QStringList& row : Rows(database, IndexColumnsSql(version, included), {schema, table, index}))
            names << row.value(0);
        return names;
    };
    c.columnName = [this](const QString& database, const QString& schema, const QString& table,
                          const QString& column) -> std::optional<QString> {
        // The name returned is the stored one, which may differ in case from the one the statement
        // used.
        const QList<QStringList> rows = Rows(database, ColumnExistsSql(), {schema, table, column});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.front().value(0);
    };
    return c;
}

// ---- analysis -------------------------------------------------------------------------------

bool TfrmIndexAdviser::ExecutePlan()
{
    // With the partial option on, a selection is planned in place of the whole text. The function
    // returns false for an empty statement, for bind variables and for a server error; the user
    // has been told about the last two.
    QStringList lines = qvOption.UsePartial && txtSQL->SelLength() > 0 ? SplitTextLines(txtSQL->SelText())
                                                                      : txtSQL->Lines().ToStringList();
    // Only the text before the first line that holds nothing but "go" is planned, since the server
    // does not know that word.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) == 0) {
            lines = lines.mid(0, i);
            break;
        }
    // Removed before the test for emptiness, so a text made of comments alone is never sent.
    StripSQLComments(lines, true);
    const QString statement = lines.join(QStringLiteral("\r\n"));
    if (statement.trimmed().isEmpty())
        return false;

    bool result = false;
    // Records that the session really entered plan mode, so the error path switches it off only
    // when it was on.
    bool showplanOn = false;
    // The plan is read in the chosen database; the session then goes back to the user's.
    std::optional<TObjectSession::ComeBack> comeBack;
    // Declared outside the try block, so it is destroyed after plan mode has been switched off, on
    // the error path too. While that mode is on, the server describes statements and does not
    // execute them.
    if (TfrmObject* conn = Connection())
        comeBack.emplace(conn->session(), ChosenDatabase());
    try {
        qrySQL->Close();
        qrySQL->SetParamCreate(false);
        qrySQL->SetDirectExecute(false);
        // The database is switched before plan mode begins, because afterwards a USE would only be
        // described.
        const QString use = catalog::UseText(ChosenDatabase());
        if (!use.isEmpty()) {
            qrySQL->SQL().SetText(use);
            qrySQL->ExecSQL();
        }
        // SET SHOWPLAN_ALL has to be the only statement of its batch, so it is sent apart from the
        // USE and from the user's text.
        qrySQL->SQL().SetText(QStringLiteral("set showplan_all on"));
        qrySQL->ExecSQL();
        showplanOn = true;
        qrySQL->SetDirectExecute(true);
        // Turned on for the user's statement alone: its bind variables then appear in Params() and
        // can be refused before anything is opened.
        qrySQL->SetParamCreate(true);
        qrySQL->SQL().SetText(statement);
        if (qrySQL->Params().Count() > 0) {
            Box(QStringLiteral("バインド変数がある場合インデックスアドバイザを使用できません。"), MB_ICONWARNING);
        } else {
            qrySQL->Open();
            // Cleared only after the plan has opened, so a rejected statement leaves the former
            // list in place.
            UsedIndexList().clear();
            bool first = true;
            do {
                // Walked by hand: every result set of the text is read (ForEachRow closes after the first).
                for (qrySQL->First(); !qrySQL->Eof(); qrySQL->Next()) {
                    const auto value = [this](int column) {
                        // A result set with fewer columns, or a null cell, reads as an empty text,
                        // which PlanUsedIndex turns down. The plan row of the statement itself has
                        // no physical operator and is passed over this way.
                        db::Field* f = column < qrySQL->Fields().size() ? qrySQL->Fields().at(column) : nullptr;
                        return f && !f->IsNull() ? f->AsString() : QString();
                    };
                    UsedIndex used;
                    if (PlanUsedIndex(value(plan::pcPhysicalOp), value(plan::pcArgument), used))
                        UsedIndexList() << used;
                    // The first row is the root of the plan, and its subtree cost covers the
                    // operators below it. Later rows are parts of that sum, so they must not
                    // replace it.
                    if (first) {
                        first = false;
                        db::Field* cost = plan::pcTotalSubtreeCost < qrySQL->Fields().size()
                                              ? qrySQL->Fields().at(plan::pcTotalSubtreeCost)
                                              : nullptr;
                        if (cost && !cost->IsNull())
                            PlanCost() = plan::CostText(cost->AsString());
                    }
                }
            } while (qrySQL->NextResultSet());
            result = true;
        }
    } catch (const Exception& e) {
        // The result is closed and direct execution ended first, because the same query now has to
        // send the text that leaves plan mode.
        qrySQL->Close();
        qrySQL->SetDirectExecute(false);
        QString text = e.message();
        if (showplanOn)
            try {
                qrySQL->SetParamCreate(false);
                qrySQL->SQL().SetText(QStringLiteral("set showplan_all off"));
                qrySQL->ExecSQL();
            } catch (const Exception& off) {
                // The session stays in plan mode: the user is told with the first error.
                text += QStringLiteral("\r\n\r\n") + off.message();
            }
        txtSQL->setFocus();
        SelectSQLError(txtSQL, txtSQL->Lines().Count() - 1, 0);
        Box(text, MB_ICONWARNING);
        // The error has been shown, so the callers get false and stop without a second message.
        return false;
    }
    // Also reached after bind variables were refused, since plan mode is on by then and has to end
    // the same way.
    qrySQL->Close();
    qrySQL->SetDirectExecute(false);
    try {
        qrySQL->SetParamCreate(false);
        qrySQL->SQL().SetText(QStringLiteral("set showplan_all off"));
        qrySQL->ExecSQL();
    } catch (const Exception&) {
        // The plan was read; a session left in plan mode is shown, the analysis goes on.
        HandleException(std::current_exception());
    }
    return result;
}

void TfrmIndexAdviser::actExecExecute()
{
    if (txtColCount->text().toInt() < 1) {
        Box(ColCountMessage, MB_ICONWARNING);
        txtColCount->setFocus();
        return;
    }
    WaitCursor cursor;
    // Only changed text is stored, so running the same statement again adds no second entry. A
    // SQLBuf of 0 turns the history off.
    if (txtSQL->Modified() && qvOption.SQLBuf > 0) {
        try {
            SqlLogStore::instance().append(SqlLogStore::workDir(), txtSQL->Lines().ToStringList(), qvOption.SQLBuf);
            // The text just stored is the newest entry, number 0, so the previous command goes on
            // from there to number 1.
            FLog = 0;
        } catch (const std::exception& e) {
            // A history that cannot be written does not stop the analysis.
            DropError("adviser history", e);
        }
    }
    txtSQL->SetModified(false);

    try {
        if (!ExecutePlan())
            return;
    } catch (const Exception& e) {
        txtSQL->setFocus();
        Box(e.message(), MB_ICONERROR);
        return;
    }

    // Reached only after the server has planned the statement; the parse below then supplies the
    // table names, aliases and conditions the proposals need.
    const QString database = ChosenDatabase();
    QStringList lines = SplitTextLines(catalog::UseText(database) +
                                       (txtSQL->SelLength() > 0 ? txtSQL->SelText()
                                                                : txtSQL->Lines().ToStringList().join(QStringLiteral("\r\n"))));
    StripSQLComments(lines, true);
    // Stays at this value when the text is blank, so that case ends in the same refusal as an
    // unsupported kind of statement.
    TqvSQLType kind = sqltNone;
    TqvParseList columns, tables, orderBy;
    QStringList where, groupBy, having;
    QString viewName;
    if (!lines.join(QString()).trimmed().isEmpty()) {
        try {
            kind = ParseSQLStatement(lines.join(QStringLiteral("\r\n")), columns, tables, orderBy, where, groupBy,
                                     having, QStringLiteral("この SQL を解析することは出来ません。"), viewName);
        } catch (const ESQLParseError& e) {
            Box(e.message(), MB_ICONWARNING);
            return;
        }
    }
    if (kind != sqltSelect && kind != sqltUpdate && kind != sqltDelete) {
        Box(QStringLiteral("この SQL を解析することが出来ません。"), MB_ICONWARNING);
        return;
    }

    QList<StatementTable> statementTables;
    for (int i = 0; i < tables.Count(); ++i)
        statementTables << StatementTable{tables.ObjectName(i), tables.Alias(i)};
    const Catalog c = MakeCatalog();
    // The old result and both trees are emptied before the catalog is asked, so a failure cannot
    // leave the former analysis on show.
    m_result = AnalysisResult();
    lstIndex->clear();
    lstNewIndex->clear();
    // If a catalog query fails, the tables and indexes read so far are drawn and the error goes on
    // to the caller.
    try {
        ListCurrentIndexes(statementTables, database, UsedIndexList(), c, m_result.current);
    } catch (...) {
        ShowTrees(m_result);
        throw;
    }
    ShowTrees(m_result);
    // Only real tables get a node, so an empty list means none was recognised. The proposals below
    // apply the same table test and come out empty as well.
    if (m_result.current.isEmpty())
        Box(QStringLiteral("対象のテーブルが見つかりません。"), MB_ICONERROR);
    try {
        // groupBy, having and orderBy are parsed but not passed on, so a column named only there
        // leads to no proposal.
        ProposeIndexes(statementTables, database, where, txtColCount->text().toInt(), c, m_result.current,
                       m_result.proposed);
    } catch (...) {
        ShowTrees(m_result);
        throw;
    }
    ShowTrees(m_result);
}

// Rebuilds both trees from the given result, so it can be called again as the result grows.
// Clearing deletes the nodes, and no pointer to one may be kept across this call.
void TfrmIndexAdviser::ShowTrees(const AnalysisResult& result)
{
    const QColor grey(Qt::gray), red(Qt::red);
    for (QTreeWidget* tree : {lstIndex, lstNewIndex}) {
        const QList<TableNode>& tables = tree == lstIndex ? result.current : result.proposed;
        tree->setUpdatesEnabled(false);
        tree->clear();
        for (const TableNode& t : tables) {
            auto* top = new QTreeWidgetItem(tree, {t.text});
            top->setIcon(0, imgMain(ObjType::Table));
            for (const IndexNode& i : t.indexes) {
                // The name takes cell 0 and sub-item s lands in cell s + 1, the place Col(s)
                // gives. A placeholder has only its first cell.
                QStringList cells{i.text};
                cells << i.sub;
                auto* node = new QTreeWidgetItem(top, cells);
                node->setIcon(0, imgMain(ObjType::Index));
                // Red marks an index the plan did not use and a table without indexes; grey marks
                // a proposal whose columns are already indexed. The test for an empty sub comes
                // first, because a placeholder has no state to read.
                const bool redNode = tree == lstIndex && (i.sub.isEmpty() || i.sub.at(siState) == UnusedText());
                const bool greyNode = tree == lstNewIndex && !i.sub.isEmpty() && i.sub.at(siState) == CreatedText();
                if (redNode || greyNode)
                    for (int c = 0; c < tree->columnCount(); ++c)
                        node->setForeground(c, redNode ? red : grey);
            }
        }
        tree->expandAll();
        tree->setUpdatesEnabled(true);
    }
    // The current item went with the old nodes, so the commands are judged again.
    UpdateActions();
}

// ---- history --------------------------------------------------------------------------------

void TfrmIndexAdviser::LoadHistoryEntry(int index, bool favorite)
{
    WaitCursor cursor;
    QString text;
    try {
        const auto& store = SqlLogStore::instance();
        const QString dir = SqlLogStore::workDir();
        // The text as stored: a string list's form would put a line break after its last line.
        text = SqlLogStore::readEntry(favorite ? store.favoriteEntryFile(dir, index) : store.historyEntryFile(dir, index))
                   .join(QStringLiteral("\r\n"));
    } catch (const std::exception&) {
        // The editor keeps its text; the user sees why the entry did not come.
        HandleException(std::current_exception());
        return;
    }
    txtSQL->Lines().SetTextStr(text);
    // Unmodified, so running a loaded entry does not store it again. The undo list is emptied too,
    // and undo cannot bring back the text of another entry.
    txtSQL->SetModified(false);
    txtSQL->EditorUndoObj().Clear();
    txtSQL->SetRowCol(0, 0);
    UpdateActions();
}

void TfrmIndexAdviser::actPrevExecute()
{
    // Higher numbers are older entries; at the last stored one the command does nothing.
    if (FLog < SqlLogStore::instance().history().size() - 1) {
        ++FLog;
        LoadHistoryEntry(FLog, false);
    }
}

void TfrmIndexAdviser::actNextExecute()
{
    if (FLog < 0)
        return;
    // Going forward from entry 0 gives -1, which stands for an empty editor. With FLog at 1, the
    // first call loads entry 0, the second clears the editor and the third changes nothing.
    --FLog;
    if (FLog >= 0) {
        LoadHistoryEntry(FLog, false);
    } else {
        txtSQL->Lines().Assign({});
        txtSQL->SetModified(false);
        txtSQL->EditorUndoObj().Clear();
        UpdateActions();
    }
}

void TfrmIndexAdviser::actLogExecute()
{
    // The answer is one letter followed by the entry number, and F selects the favourites: "F12"
    // loads favourite 12. A negative number leaves the editor as it is.
    const QString answer = TfrmSQLLog::ShowWindow(this);
    const int index = answer.mid(1).toInt();
    if (index < 0)
        return;
    LoadHistoryEntry(index, answer.startsWith(QLatin1Char('F')));
    // Previous and next then continue from the number just chosen.
    FLog = index;
}

// ---- commands on the trees ------------------------------------------------------------------

QTreeWidgetItem* TfrmIndexAdviser::SelectedIndex(QTreeWidget* tree) const
{
    // Null for no selection, for a table node, which has no parent, and for the placeholder.
    // Callers rely on a node from here having its type, state and table cells filled.
    QTreeWidgetItem* node = tree->currentItem();
    if (!node || !node->parent() || node->text(0) == NoIndexText() || node->text(Col(siType)).isEmpty())
        return nullptr;
    return node;
}

bool TfrmIndexAdviser::ProposalActionsAllowed() const
{
    // While a pop-up (the proposal list's menu) has the keys, the list keeps its choice.
    if (QApplication::activePopupWidget())
        return actCreate->isEnabled();
    QWidget* f = QApplication::focusWidget();
    // The two buttons are listed because a click moves the focus to them; without them, that click
    // would disable the command it is about to run.
    if (f != lstNewIndex && f != btnCreate && f != btnTest)
        return false;
    QTreeWidgetItem* node = SelectedIndex(lstNewIndex);
    return node && node->text(Col(siState)) == NotCreatedText();
}

void TfrmIndexAdviser::UpdateActions()
{
    const QStringList lines = txtSQL->Lines().ToStringList();
    // An editor with one or two empty lines counts as empty, so the analysis cannot be started on
    // it.
    actExec->setEnabled(!(lines.isEmpty() || (lines.size() <= 2 && lines.join(QString()).isEmpty())));
    const bool proposal = ProposalActionsAllowed();
    for (QAction* a : {actCreate, actTest, actNameChange})
        a->setEnabled(proposal);
    btnCreate->setEnabled(proposal);
    btnTest->setEnabled(proposal);
    const bool index = SelectedIndex(lstIndex) != nullptr;
    mnuIndexOpen->setEnabled(index);
    mnuIndexDelete->setEnabled(index);
}

void TfrmIndexAdviser::mnuIndexOpenClick()
{
    QTreeWidgetItem* node = SelectedIndex(lstIndex);
    TfrmObject* conn = Connection();
    if (!node || !conn)
        return;
    const QString database = node->text(Col(siDatabase)), schema = node->text(Col(siSchema));
    const QString table = node->text(Col(siTable)), name = node->text(0);
    IMainWindow* main = MainWindow();
    // A window that already has a parent is in its place; only one without a parent is handed to
    // the main window.
    if (QWidget* w = conn->OpenObject(ObjType::Index, database, schema, name, qvOption.OpenMode, false, 0, table))
        if (main && !w->parentWidget())
            main->AddChildWindow(w);
    if (main)
        main->RecentObjectCheck(ObjType::Index, database, schema, name, table);
}

void TfrmIndexAdviser::mnuIndexDeleteClick()
{
    QTreeWidgetItem* node = SelectedIndex(lstIndex);
    TfrmObject* conn = Connection();
    if (!node || !conn)
        return;
    // The state speaks for the analysed statement alone, so for an unused index the question adds
    // that other SQL may need it.
    const QString question = node->text(Col(siState)) == UsedText()
                                 ? QStringLiteral("インデックスを削除しますか？")
                                 : QStringLiteral("このインデックスが他のSQLで使用される場合もありますが、\r\nインデックスを削除しますか？");
    // "No" is the default button, so pressing Enter at once does not drop the index.
    if (Box(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // The last use of node: the analysis that follows clears the tree and deletes it.
    conn->ExecuteSQL(DropIndexSql(conn->IsAzure(), node->text(Col(siDatabase)), node->text(Col(siSchema)),
                                  node->text(Col(siTable)), node->text(0)));
    actExecExecute();
    Box(QStringLiteral("インデックスが削除されました。"), MB_ICONINFORMATION);
}

void TfrmIndexAdviser::actCreateExecute()
{
    QTreeWidgetItem* node = SelectedIndex(lstNewIndex);
    TfrmObject* conn = Connection();
    if (!node || !conn || node->text(Col(siState)) != NotCreatedText())
        return;
    // Copied out of the cells, so the values do not depend on the node while the dialogs are open.
    const QString database = node->text(Col(siDatabase)), schema = node->text(Col(siSchema));
    QStringList lines = CreateIndexLines(database, schema, node->text(Col(siTable)), node->text(0),
                                         node->text(Col(siParams)));
    QWidget* main = MainWindowWidget();
    if (TfrmDDLPreview::ShowWindow(lines, database, QuoteIdentifier(schema), node->text(0), main)) {
        // The index is made in its table's database; the session goes back where it was after it.
        const TObjectSession::ComeBack comeBack(conn->session(), database);
        try {
            TfrmDDLExec::ShowWindow(conn->session(), lines, main);
        } catch (const EAbort&) {
            // The execution window has shown its own outcome.
        }
        // Called while comeBack is still alive, so the session goes back to its former database
        // only after this wait.
        TfrmDDLExec::WaitProc();
    }
    // Runs after a declined preview or an aborted execution too, so the trees show what the
    // catalog holds now.
    actExecExecute();
}

void TfrmIndexAdviser::actTestExecute()
{
    QTreeWidgetItem* node = SelectedIndex(lstNewIndex);
    TfrmObject* conn = Connection();
    if (!node || !conn || node->text(Col(siState)) != NotCreatedText())
        return;
    if (Box(QStringLiteral("作成前と作成後でコストを比較します。\r\n(インデックスを作成し、比較後にインデックスを削除します。)"
                           "\r\nよろしいですか？"),
            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const QString database = node->text(Col(siDatabase)), schema = node->text(Col(siSchema));
    const QString table = node->text(Col(siTable)), name = node->text(0), columns = node->text(Col(siParams));
    const QString noCost = QStringLiteral("コストを計算できません。");
    // Both plans go through this wrapper. False means that there is nothing to compare, while an
    // exception is reported here together with the note that the cost cannot be calculated.
    const auto plan = [&]() -> bool {
        try {
            return ExecutePlan();
        } catch (const Exception& e) {
            Box(noCost + QStringLiteral("\r\n\r\n") + e.message(), MB_ICONERROR);
            return true;
        }
    };
    if (!plan())
        return;
    // Copied at once, because the second plan writes to the same shared text.
    const QString before = PlanCost();
    // The index is really built for a moment, since the server weighs only indexes that exist when
    // it makes a plan.
    conn->ExecuteSQL(TestCreateIndexSql(database, schema, table, name, columns));
    // The test index never stays behind, also when the second plan cannot be read.
    const bool planned = plan();
    const QString after = PlanCost();
    conn->ExecuteSQL(DropIndexSql(conn->IsAzure(), database, schema, table, name));
    // Inside an open transaction the create and the drop would hold their locks until it ends. It
    // is therefore committed here, and a new one begins where transactions start automatically.
    if (conn->InTransaction()) {
        CommitOpenTransaction();
        StartTransactionWhenAuto();
    }
    if (!planned)
        return;
    Box(TestResultMessage(before, after), MB_OK);
}

void TfrmIndexAdviser::actNameChangeExecute()
{
    QTreeWidgetItem* node = SelectedIndex(lstNewIndex);
    if (!node || node->text(Col(siState)) != NotCreatedText())
        return;
    const QString caption = QStringLiteral("インデックス名の変更");
    const QString prompt = QStringLiteral("新しいインデックス名を入力して下さい。");
    QString value = node->text(0);
    // Asks again until the name is more than blanks or the user cancels; a cancel leaves the node
    // as it was.
    for (;;) {
        if (!tools::InputText(this, Input(), caption, prompt, value))
            return;
        if (!value.trimmed().isEmpty())
            break;
    }
    // Only the cell changes. Create and test take the name from there, while m_result keeps the
    // old one and the next analysis replaces both.
    node->setText(0, value);
}

// ---- keys -----------------------------------------------------------------------------------

bool TfrmIndexAdviser::event(QEvent* event)
{
    // The editor's completion request arrives as a message whose two parameters are the x and y
    // position for the list.
    if (event->type() == messageEventType(WM_CODEASSIST)) {
        auto* m = static_cast<MessageEvent*>(event);
        // An exception must not leave a Qt event handler, so it is shown here and the message
        // still counts as handled.
        try {
            CodeAssistRequested(int(m->wParam()), int(m->lParam()));
        } catch (...) {
            HandleException(std::current_exception());
        }
        return true;
    }
    return TAdminToolWindow::event(event);
}

void TfrmIndexAdviser::CodeAssistRequested(int x, int y)
{
    TfrmObject* conn = Connection();
    // Nothing is done when the option is off, when there is no session, or while the editor's
    // CodeAssist is already set.
    if (!qvOption.CodeAssist || txtSQL->CodeAssist || !conn || !conn->session()->dmSQLServer)
        return;
    // Set for each request, because the window may have moved to another connection since the last
    // one.
    qryCodeAssist->SetConnection(conn->session()->dmSQLServer->Connection);
    CodeAssistRequest req;
    req.query = qryCodeAssist;
    req.database = cmbDatabase->currentText();
    req.schema = conn->session()->dmSQLServer->GetDefSchema();
    req.dbVer = conn->DBVer();
    req.token = txtSQL->GetCodeAssistToken();
    req.editorText = txtSQL->Lines().ToStringList();
    req.reservedWords = ReserveWordList;
    // When no list comes back there is nothing to offer, and none is opened.
    if (const std::optional<CodeAssistList> list = BuildCodeAssistList(req))
        FillCodeAssist(txtSQL, this, *list, x, y, req.reservedWords);
}

void TfrmIndexAdviser::keyPressEvent(QKeyEvent* event)
{
    // Only F5 without modifiers starts the analysis; other combinations go to the base window.
    if (event->key() == kAdviserRunKey && event->modifiers() == Qt::NoModifier) {
        // Qt calls this directly, so errors are shown here: an abort is silent and no exception
        // travels on into the event loop.
        try {
            actExecExecute();
        } catch (const EAbort&) {
        } catch (...) {
            HandleException(std::current_exception());
        }
        return;
    }
    TAdminToolWindow::keyPressEvent(event);
}

bool TfrmIndexAdviser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F5 pressed in the editor or a tree is handed to the window and then swallowed, so the
        // widget does not act on it as well.
        if (key->key() == kAdviserRunKey) {
            keyPressEvent(key);
            return true;
        }
        // Delete and Enter act only on a real index in the upper tree. For a table node or the
        // placeholder the tree handles the key itself.
        if (watched == lstIndex && SelectedIndex(lstIndex)) {
            if (key->key() == Qt::Key_Delete) {
                mnuIndexDelete->trigger();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                mnuIndexOpen->trigger();
                return true;
            }
        }
    }
    return TAdminToolWindow::eventFilter(watched, event);
}

// Ties the window to its menu command, which needs a connection, and to its help page. The class
// name is the one the F5 declaration uses, so the two have to change together.
void RegisterIndexAdviserWindow(ToolWindowRegistry& registry)
{
    // A new window each time.
    registry.Tool("TfrmIndexAdviser", NewForOwner<TfrmIndexAdviser>)
        .Command({"actToolIndexAdviser", "インデックスアドバイザ(&I)", "", 134}, CommandMenu::Tool, 20, CommandNeeds::AnyConnection)
        .Help("adviser", {10700});
}

} // namespace qv
