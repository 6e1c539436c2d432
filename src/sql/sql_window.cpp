#include "sql/sql_window.h"

#include "services/bound_keys.h"
#include "services/connection_window_iface.h"
#include "services/workspace_rules.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "platform/registry.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "controls/grid/data_grid.h"
#include "controls/inputs/drop_down_combo.h"
#include "editor/view/editor.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/textcodec.h"
#include "sql/builder_catalog.h"
#include "sql/child_window_support.h"
#include "sql/connection_choice.h"
#include "sql/sql_designer.h"
#include "sql/sql_error.h"
#include "sql/sql_join_dialog.h"
#include "sql/table_list_window.h"
#include "sql/sql_files.h"
#include "sql/sql_history.h"
#include "sql/sql_log_window.h"
#include "sql/memo_text.h"
#include "services/textfiles.h"
#include "services/wait_cursor.h"
#include "platform/dropped_errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QActionGroup>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <numeric>

namespace qv {

void TfrmSQL::ShowMessage(QWidget*, const QString& text, int icon, const QString& checkCaption, bool* check)
{
    if (check && !checkCaption.isEmpty())
        ShowCheckMessageBox(text, icon, {CheckItem{checkCaption, check}});
    else
        ShowMessageBox(text, icon);
}

std::function<void(QWidget*, const QString&, int, const QString&, bool*)> TfrmSQL::MessageHook = TfrmSQL::ShowMessage;

namespace {
const QString WindowKey = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\EXECSQL");

// A command of the window's tool bars: its image and caption, the caption without "&" as tip.
template <class Slot>
QAction* AddCommand(QObject* receiver, QToolBar* bar, int image, const QString& caption, Slot slot)
{
    QAction* a = bar->addAction(imgMain(image), caption, receiver, slot);
    a->setToolTip(QString(caption).remove(QLatin1Char('&')));
    return a;
}
}

TfrmSQL::TfrmSQL(TObjectSession* owner, QWidget* parent)
    : TqvForm(owner ? owner->parent() : nullptr, parent), m_owner(owner)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowTitle(QStringLiteral("SQL 実行 - ") +
                   (OwnerForm() ? OwnerForm()->GetConnectInfo(QString(), QString(), true) : owner->ConnectionText()));
    QLayout* tools = BuildTools();
    QSplitter* editor = BuildEditor();
    BuildResults();
    BuildBuilder();

    m_split = new QSplitter(Qt::Vertical, this);
    m_split->addWidget(pnlBuild);
    m_split->addWidget(editor);
    m_split->addWidget(pagData);
    m_split->addWidget(pagExplan);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);
    // The builder gives way to the result area (ShowResult gives it its height) down to its tool
    // bar, a design area that shows a table box whole and the column grid's header and rows.

    // A window smaller than the builder, the editor and the result page need together (a small
    // screen) scrolls them rather than squeezing the builder's design area away.
    auto* splitScroll = new QScrollArea(this);
    splitScroll->setObjectName(QStringLiteral("scrSplit"));
    splitScroll->setFrameShape(QFrame::NoFrame);
    splitScroll->setWidgetResizable(true);
    splitScroll->setWidget(m_split);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(splitScroll, 1);
    resize(800, 600);
    setAcceptDrops(true);

    FillConnections();
    FillDatabases();
    m_dropWatch = new DroppedDatabaseWatch(
        cmbDatabase, [this] { return m_owner; }, [this] { return m_running; },
        [this](const QString& message) { MessageHook(this, message, MB_ICONERROR, QString(), nullptr); });
    m_dropWatch->Watch();
    fraMemo->ShowData();
    ShowResult(false);
    txtSQL->OnChange = [this, frameChange = txtSQL->OnChange](TEditor* e) {
        if (frameChange)
            frameChange(e);
        UpdateActions();
    };
    UpdateActions();
    SetIcon(10);
    CreateTaskButton();
    SetTaskCaption(OwnerForm() ? OwnerForm()->GetConnectInfo(QString(), QString(), true) : owner->ConnectionText());
    // Both lists reach their index files from the first SQL window on.
    try {
        SqlLogStore::instance().saveIndexes(SqlLogStore::workDir());
    } catch (const std::exception& e) {
        // The window works without the index files; the first run's history step writes them again.
        DropError("sql window history index", e);
    }
}

// The command and option tool bars (the tool menu beside them) over the connection and
// database boxes.
QLayout* TfrmSQL::BuildTools()
{
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actExec = AddCommand(this, tolCmd, 28, QStringLiteral("実行(&E)"), [this] { actExecExecute(); });
    actPrev = AddCommand(this, tolCmd, 29, QStringLiteral("前(&P)"), [this] { actPrevExecute(); });
    actNext = AddCommand(this, tolCmd, 30, QStringLiteral("次(&N)"), [this] { actNextExecute(); });
    actLog = AddCommand(this, tolCmd, 86, QStringLiteral("履歴(&L)"), [this] { actLogExecute(); });
    actExit = AddCommand(this, tolCmd, 42, QStringLiteral("終了(&X)"), [this] { frame()->close(); });
    tolOption = new QToolBar(this);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setToolButtonStyle(Qt::ToolButtonIconOnly);
    actOpen = AddCommand(this, tolOption, 17, QStringLiteral("開く(&O)"), [this] { actOpenExecute(); });
    actSave = AddCommand(this, tolOption, 18, QStringLiteral("保存(&S)"), [this] {
        try {
            actSaveExecute();
        } catch (const Exception& e) {
            MessageHook(this, e.message(), MB_ICONERROR, QString(), nullptr);
        }
    });
    mnuTool = new QMenu(QStringLiteral("SQL実行(&O)"), this);
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addActions({actExec, actPrev, actNext, actLog, actOpen, actSave});
    // The toggle brings back a result, never an empty page where no statement gave one.
    actHideResult = AddCommand(this, tolOption, 96, QStringLiteral("結果を閉じる"), [this] {
        ShowResult(!ResultShown() && HasResult());
        UpdateActions();
    });
    btnShowDesign = tolOption->addAction(imgMain(110), QStringLiteral("SQLビルダ"));
    btnShowDesign->setObjectName(QStringLiteral("btnShowDesign"));
    btnShowDesign->setCheckable(true);
    connect(btnShowDesign, &QAction::toggled, this, [this](bool on) {
        ShowBuilder(on);
        if (auto* memo = qobject_cast<TqvMemo*>(txtSQL))
            memo->CloseCodeAssist();
    });
    btnExplan = tolOption->addAction(imgMain(112), QStringLiteral("実行計画"));
    btnExplan->setCheckable(true);
    connect(btnExplan, &QAction::toggled, this, [this](bool on) {
        ShowResult(on);
        UpdateActions();
        if (auto* memo = qobject_cast<TqvMemo*>(txtSQL))
            memo->CloseCodeAssist();
    });
    auto* pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto* names = new QHBoxLayout(pnlName);
    names->setContentsMargins(4, 0, 4, 0);
    cmbDBName = new QComboBox(pnlName);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* databases = new TDropDownCombo(pnlName);
    // A list that could not be read (a lost link) is read when it drops down once the link is
    // back: the databases are offered again, the one shown kept.
    databases->onDropDown = [this] {
        const db::Connection* c = m_owner && m_owner->dmSQLServer ? m_owner->dmSQLServer->Connection : nullptr;
        if (m_databasesUnread && c && c->Connected())
            FillDatabases();
    };
    cmbDatabase = databases;
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    names->addWidget(new QLabel(QStringLiteral("接続"), pnlName));
    names->addWidget(cmbDBName);
    names->addSpacing(8);
    names->addWidget(new QLabel(QStringLiteral("データベース"), pnlName));
    names->addWidget(cmbDatabase);
    names->addStretch(1);
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameSelect(); });
    // The commands on one row, the connection and database boxes on the next.
    auto* tools = new QVBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);
    auto* bars = new QHBoxLayout;
    bars->setSpacing(0);
    bars->addWidget(tolCmd);
    bars->addWidget(tolOption);
    bars->addStretch(1);
    tools->addLayout(bars);
    tools->addWidget(pnlName);
    return tools;
}

// The SQL editor with its completion context, and the bind-variable grid beside it.
QSplitter* TfrmSQL::BuildEditor()
{
    fraMemo = new TfraMemo(this);
    fraMemo->setObjectName(QStringLiteral("fraMemo"));
    txtSQL = fraMemo->txtSQL;
    fraMemo->CodeAssistContext = [this](CodeAssistRequest& r) {
        if (!m_owner || !m_owner->dmSQLServer || !m_owner->dmSQLServer->Connection)
            return false;
        if (!m_qryCodeAssist)
            m_qryCodeAssist = std::make_unique<db::Query>();
        m_qryCodeAssist->SetConnection(m_owner->dmSQLServer->Connection);
        r.query = m_qryCodeAssist.get();
        r.database = cmbDatabase->currentText();
        r.schema = m_owner->dmSQLServer->GetDefSchema();
        r.dbVer = m_owner->DBVer;
        return true;
    };
    grdParam = new QTableWidget(0, 2, this);
    grdParam->setHorizontalHeaderLabels({QStringLiteral("バインド変数名"), QStringLiteral("値")});
    grdParam->verticalHeader()->hide();
    grdParam->setColumnWidth(0, 120);
    grdParam->horizontalHeader()->setStretchLastSection(true);
    grdParam->hide();
    auto* top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(fraMemo);
    top->addWidget(grdParam);
    top->setStretchFactor(0, 3);
    return top;
}

// The result pages and the estimated plan's page.
void TfrmSQL::BuildResults()
{
    pagData = new QTabWidget(this);
    fraData = new TfraData(this, pagData);
    fraData->setObjectName(QStringLiteral("fraData"));
    fraData->SetTableName(QStringLiteral("SQL"));
    if (m_owner && m_owner->dmSQLServer)
        fraData->SetConnection(m_owner->dmSQLServer->Connection);
    pagData->addTab(fraData, QStringLiteral("結果"));
    // The result page keeps two rows in sight beside the builder: a window too small for both
    // scrolls its panes (scrSplit) rather than cutting the result to its title row.
    pagData->setMinimumHeight(pagData->minimumSizeHint().height() + 2 * (fraData->grdData1->DefaultRowHeight() + 1));

    pagExplan = new QTabWidget(this);
    fraExplan = new TfraExplan(pagExplan);
    fraExplan->spl1->hide();
    if (m_owner && m_owner->dmSQLServer)
        fraExplan->SetConnection(m_owner->dmSQLServer->Connection);
    pagExplan->addTab(fraExplan, QStringLiteral("実行計画"));
}

// The query builder: its tool bar with the statement-type menu, and the designer bound to the
// window's text, catalog and messages.
void TfrmSQL::BuildBuilder()
{
    pnlBuild = new TqvBuilderPage(this);
    pnlBuild->setObjectName(QStringLiteral("pnlBuild"));
    auto* tolDesign = new QToolBar(pnlBuild);
    tolDesign->setObjectName(QStringLiteral("tolDesign"));
    tolDesign->setToolButtonStyle(Qt::ToolButtonIconOnly);
    popSQLType = new QMenu(this);
    auto* types = new QActionGroup(popSQLType);
    const std::pair<const char*, TqvSQLType> typeItems[] = {{"SELECT", sqltSelect}, {"INSERT", sqltInsert},
                                                           {"UPDATE", sqltUpdate}, {"DELETE", sqltDelete},
                                                           {"CREATE VIEW", sqltCreateView}};
    for (const auto& [caption, type] : typeItems) {
        QAction* a = popSQLType->addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        a->setData(int(type));
        types->addAction(a);
        connect(a, &QAction::triggered, this, [this, sqlType = type] { SetBuilderType(sqlType); });
    }
    connect(popSQLType, &QMenu::aboutToShow, this, [this] {
        for (QAction* a : popSQLType->actions())
            a->setChecked(a->data().toInt() == int(pnlBuild->SQLDesign->Design().SQLType()));
    });
    btnSQLType = tolDesign->addAction(imgMain(10), QStringLiteral("SQL"));
    btnSQLType->setMenu(popSQLType);
    // A click on the button itself opens the menu under it, where its arrow opens it too.
    connect(btnSQLType, &QAction::triggered, this, [this, tolDesign] {
        const QWidget* button = tolDesign->widgetForAction(btnSQLType);
        popSQLType->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(QPoint(0, 0)));
    });
    actInsTable = AddCommand(this, tolDesign, 39, QStringLiteral("テーブル追加(&I)"), [this] { actInsTableExecute(); });
    actDelTable = AddCommand(this, tolDesign, 40, QStringLiteral("テーブル削除(&D)"), [this] { actDelTableExecute(); });
    static_cast<QVBoxLayout*>(pnlBuild->layout())->insertWidget(0, tolDesign);
    {
        auto* designer = pnlBuild->SQLDesign;
        if (m_owner && m_owner->dmSQLServer && m_owner->dmSQLServer->Connection) {
            m_catalog = std::make_unique<TqvConnectionCatalog>(m_owner->dmSQLServer->Connection, m_owner->g_DataBase,
                                                               m_owner->g_User, m_owner->IsAzure);
            designer->Design().Catalog = m_catalog.get();
        }
        // The builder reads the catalog of the database the window runs in.
        connect(cmbDatabase, &QComboBox::currentTextChanged, this, [this](const QString& database) {
            // The box lists the server's databases: " Sales" is another database than "Sales".
            if (m_catalog && !database.trimmed().isEmpty())
                m_catalog->SetDatabase(database);
        });
        designer->GetText = [this] { return txtSQL->Lines().GetTextStr(); };
        designer->SetText = [this](const QString& text) {
            // One undo step: 元に戻す brings the text before the builder's change back.
            txtSQL->ReplaceAllText(text);
            if (!txtSQL->Modified() && !text.isEmpty())
                txtSQL->SetModified(true);
            txtSQL->SetRowCol(0, 0);
        };
        designer->Warn = [this](const QString& message) { MessageHook(this, message, MB_ICONWARNING, QString(), nullptr); };
        designer->Error = [this](const QString& message) { MessageHook(this, message, MB_ICONERROR, QString(), nullptr); };
        connect(designer, &TqvSQLDesigner::ConnectDblClick, this, [this, designer](TqvSQLBuildConnect* c) {
            if (TfrmSQLBldConnect::ShowWindow(&designer->Design(), c, this)) {
                designer->Surface()->update();
                designer->DesignToSQL();
            }
        });
        connect(designer, &TqvSQLDesigner::DesignChanged, this, [this] { UpdateActions(); });
        designer->AcceptDrag = [this](QObject* source) { return SQLDesignDragOver(source); };
        designer->DropFrom = [this](QObject* source) { SQLDesignDragDrop(source); };
    }
    pnlBuild->hide();
}

TfrmSQL::~TfrmSQL() = default;

void TfrmSQL::FillDatabases()
{
    const QString chosen = cmbDatabase->currentText();
    QStringList dbs;
    try {
        m_owner->GetDatabase(dbs);
    } catch (const Exception& e) {
        MessageHook(this, e.message(), MB_ICONERROR, QString(), nullptr);
        // An unread list (a lost link not connected again) leaves the box as it was, on the
        // session's database: the one the reconnect goes back to.
        if (!m_owner->IsAzure) {
            m_databasesUnread = true;
            FollowSessionDatabase();
            return;
        }
    }
    m_databasesUnread = false;
    cmbDatabase->clear();
    cmbDatabase->addItems(dbs);
    const int keep = chosen.isEmpty() ? -1 : dbs.indexOf(chosen);
    cmbDatabase->setCurrentIndex(keep >= 0 ? keep : std::max<int>(0, dbs.indexOf(m_owner->g_DataBase)));
    cmbDatabase->setEnabled(!m_owner->IsAzure);
    if (m_owner->IsAzure) {
        cmbDatabase->clear();
        cmbDatabase->addItem(m_owner->g_DataBase);
    }
}

void TfrmSQL::FollowSessionDatabase()
{
    if (!m_owner || !m_owner->dmSQLServer || !m_owner->dmSQLServer->Connection || m_owner->IsAzure)
        return;
    const db::Connection* c = m_owner->dmSQLServer->Connection;
    // A lost link keeps the database it was in: the reconnect goes back there.
    const QString database = c->Connected() || c->Lost() ? c->CurrentDatabase() : QString();
    if (database.isEmpty() || database == cmbDatabase->currentText())
        return;
    // Exactly: under a case-sensitive collation "Sales" and "sales" are two databases.
    int i = cmbDatabase->findText(database);
    if (i < 0) {
        cmbDatabase->addItem(database);
        i = cmbDatabase->count() - 1;
    }
    cmbDatabase->setCurrentIndex(i);
}

void TfrmSQL::FillConnections()
{
    FillConnectionChoices(cmbDBName, OwnerForm(),
                          OwnerForm() ? OwnerForm()->GetConnectInfo(QString(), QString(), true) : m_owner->ConnectionText());
}

void TfrmSQL::cmbDBNameSelect()
{
    IConnectionWindow* conn = nullptr;
    TfrmObject* window = ChosenOtherConnection(cmbDBName, m_owner, &conn);
    if (!window)
        return;
    SetOwnerForm(conn);
    SetSession(window->session());
    fraMemo->DBChanged();
    setWindowTitle(QStringLiteral("SQL 実行 - ") + conn->GetConnectInfo(QString(), QString(), true));
    SetTaskCaption(conn->GetConnectInfo(QString(), QString(), true));
    cmbDatabase->clear(); // the new connection's own database is chosen
    FillDatabases();
}

void TfrmSQL::SetSession(TObjectSession* session)
{
    m_owner = session;
    db::Connection* c = session && session->dmSQLServer ? session->dmSQLServer->Connection : nullptr;
    ClearRun();
    fraData->SetConnection(c);
    fraExplan->SetConnection(c);
    m_qryCodeAssist.reset();
    if (m_dropWatch)
        m_dropWatch->Watch();
    // The builder asks its catalog questions on the chosen connection from now on.
    if (c) {
        const QString database = cmbDatabase->currentText();
        m_catalog = std::make_unique<TqvConnectionCatalog>(c, database.trimmed().isEmpty() ? session->g_DataBase : database,
                                                           session->g_User, session->IsAzure);
        pnlBuild->SQLDesign->Design().Catalog = m_catalog.get();
    } else {
        pnlBuild->SQLDesign->Design().Catalog = nullptr;
        m_catalog.reset();
    }
}

void TfrmSQL::DBChange()
{
    if (!MainWindow()) {
        FillDatabases();
        return;
    }
    const QString chosen = cmbDBName->currentText();
    FillConnections();
    if (!ConnectionStillListed(cmbDBName, chosen)) {
        frame()->close(); // the window with its frame: no empty frame stays behind
        return;
    }
    FillDatabases();
}

void TfrmSQL::UpdateActions()
{
    // Runs on every change of the text: the shape of the text only, never the joined text.
    const bool empty = EditorTextEmpty(txtSQL->Lines());
    actExec->setEnabled(!empty && !EditorTextIsOneBreak(txtSQL->Lines()));
    actSave->setEnabled(!empty);
    actHideResult->setEnabled(ResultShown() || HasResult());
    if (actDelTable)
        actDelTable->setEnabled(pnlBuild->SQLDesign->Design().Selected() != nullptr);
    if (actInsTable)
        actInsTable->setEnabled(InsTableAllowed());
}

std::function<bool(QWidget*, QString&)> TfrmSQL::ViewNameHook = [](QWidget* parent, QString& name) {
    return InputTextBox(parent, QApplication::applicationName(), QStringLiteral("ビュー名"), name);
};

void TfrmSQL::ShowBuilder(bool show)
{
    if (btnShowDesign->isChecked() != show) {
        btnShowDesign->setChecked(show); // comes back here through the toggle
        return;
    }
    pnlBuild->setVisible(show);
    if (show) {
        GiveBuilderRoom();
        if (pnlBuild->layout())
            pnlBuild->layout()->activate();
        pnlBuild->HalveDesignArea();
        pnlBuild->SQLDesign->SQLToDesign();
    }
    UpdateActions();
}

// The builder shown takes half of the window's room, and never less than its least height (a
// design area that shows a table box's columns, the column grid's header and rows); the editor
// and the result page share the rest as they did.
void TfrmSQL::GiveBuilderRoom()
{
    QList<int> sizes = m_split->sizes();
    const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    if (total <= 0)
        return; // not laid out yet: the splitter shares out the room when it is
    const int iBuild = m_split->indexOf(pnlBuild);
    const int iTop = m_split->indexOf(fraMemo->parentWidget());
    QWidget* result = pagData->isVisibleTo(this) ? pagData : pagExplan->isVisibleTo(this) ? pagExplan : nullptr;
    const int iResult = result ? m_split->indexOf(result) : -1;
    const int build = std::min(total, std::max(pnlBuild->minimumSizeHint().height(), total / 2));
    const int others = total - build;
    const int top = sizes.value(iTop), below = iResult >= 0 ? sizes.value(iResult) : 0;
    const int editor = top + below > 0 ? int(qint64(others) * top / (top + below)) : others;
    for (int& size : sizes)
        size = 0;
    sizes[iBuild] = build;
    sizes[iTop] = iResult >= 0 ? editor : others;
    if (iResult >= 0)
        sizes[iResult] = others - editor;
    m_split->setSizes(sizes);
}

void TfrmSQL::SetBuilderType(TqvSQLType type)
{
    auto* designer = pnlBuild->SQLDesign;
    auto& design = designer->Design();
    const TqvSQLType current = design.SQLType();
    if (type == sqltCreateView) {
        QString name = design.ViewName;
        if (!ViewNameHook(this, name))
            return;
        design.ViewName = name;
    }
    const bool keep = (type == sqltSelect && current == sqltCreateView) || (type == sqltCreateView && current == sqltSelect);
    // Another kind starts an empty statement: a text in the editor goes only when the user says so.
    if (!keep && type != current && !EditorTextEmpty(txtSQL->Lines()) &&
        ShowMessageBox(QStringLiteral("SQL文を消去して、新しい %1 文を作成しますか？")
                           .arg(QString::fromLatin1(type == sqltInsert   ? "INSERT"
                                                    : type == sqltUpdate ? "UPDATE"
                                                    : type == sqltDelete ? "DELETE"
                                                    : type == sqltCreateView ? "CREATE VIEW"
                                                                             : "SELECT")),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    designer->SetSQLType(type, keep);
    if (type == sqltSelect || type == sqltCreateView)
        designer->DesignToSQL();
    UpdateActions();
}

bool TfrmSQL::InsTableAllowed() const
{
    const TqvSQLDesign& design = pnlBuild->SQLDesign->Design();
    return m_owner && (design.Tables().empty() || design.SQLType() == sqltSelect || design.SQLType() == sqltCreateView);
}

void TfrmSQL::actInsTableExecute()
{
    if (!InsTableAllowed())
        return;
    QStringList names;
    TfrmTableList::ShowWindow(m_owner, names, this, cmbDatabase->currentText(), QString());
    addBuilderTables(names, true);
}

void TfrmSQL::addBuilderTables(const QStringList& names, bool oneForChanges)
{
    auto* designer = pnlBuild->SQLDesign;
    // A text typed since the design was last read is read first: the tables join that statement.
    designer->SQLToDesign();
    // One synchronisation for all chosen tables: version and default schema are asked once.
    TqvBuilderCatalog* catalog = designer->Design().Catalog;
    if (catalog)
        catalog->BeginSync();
    struct End {
        TqvBuilderCatalog* c;
        ~End()
        {
            if (c)
                c->EndSync();
        }
    } end{catalog};
    bool added = false;
    for (const QString& name : names) {
        designer->AddTable(name);
        added = true;
        const TqvSQLType type = designer->Design().SQLType();
        if (oneForChanges && type != sqltSelect && type != sqltCreateView)
            break; // INSERT, UPDATE and DELETE take one table
    }
    if (added)
        designer->DesignToSQL();
    UpdateActions();
}

bool TfrmSQL::SQLDesignDragOver(QObject* source) const
{
    auto* list = qobject_cast<const QTreeWidget*>(source);
    if (!list)
        return false;
    if (IMainWindow* main = MainWindow(); main && list == main->lstWorkSpace())
        return true;
    // The object list of this window's connection window.
    auto* connection = m_owner ? qobject_cast<QWidget*>(m_owner->parent()) : nullptr;
    return connection && list->objectName() == QLatin1String("lstObject") && connection->isAncestorOf(list);
}

void TfrmSQL::SQLDesignDragDrop(QObject* source)
{
    if (!SQLDesignDragOver(source))
        return;
    auto* list = qobject_cast<const QTreeWidget*>(source);
    const IMainWindow* main = MainWindow();
    const bool workSpace = main && list == main->lstWorkSpace();
    auto* own = m_owner ? dynamic_cast<IConnectionWindow*>(m_owner->parent()) : nullptr;
    const QString ownConnect = own ? own->GetConnectInfo(QString(), QString(), true) : QString();
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = list->topLevelItem(i);
        if (!it->isSelected())
            continue;
        // A work-space entry of another connection names a table this window's server may not have.
        if (workSpace && WorkSpaceEntryOf(it).Connect != ownConnect)
            continue;
        const int type = it->data(0, Qt::UserRole).toInt();
        // Work space rows: title, name, database, schema; object list rows: name, database, schema.
        const QString name = BuilderDropName(type, it->text(workSpace ? 2 : 1), it->text(workSpace ? 3 : 2),
                                             it->text(workSpace ? 1 : 0));
        if (!name.isEmpty())
            names << name;
    }
    addBuilderTables(names, false);
}

void TfrmSQL::actDelTableExecute()
{
    pnlBuild->SQLDesign->RemoveSelected();
    UpdateActions();
}

void TfrmSQL::FormCloseQuery(bool& canClose)
{
    // The result stays until the close is decided: the connection window asks about edited
    // records after its windows' queries, and its キャンセル keeps this window as it was.
    canClose = true;
    if (IMainWindow* main = MainWindow())
        main->SetStatusText(2, QString());
}

void TfrmSQL::FormClose()
{
    fraData->qryData->Close();
}

void TfrmSQL::ResetEditorState()
{
    txtSQL->SetSelectionMode(smLine);
    txtSQL->KeyDownAltKey = false;
    if (auto* memo = qobject_cast<TqvMemo*>(txtSQL))
        memo->CloseCodeAssist();
}

void TfrmSQL::LoadWindowSettings()
{
    TqvRegistry reg;
    if (!ReadWindowSize(*this, reg, WindowKey))
        return;
    ShowBuilder(reg.GetBool(QStringLiteral("ShowBuild"), false));
}

void TfrmSQL::SaveWindowSettings()
{
    TqvRegistry reg;
    if (!WriteWindowSize(*this, reg, WindowKey))
        return;
    reg.WriteBool(QStringLiteral("ShowBuild"), btnShowDesign->isChecked());
}

bool TfrmSQL::HasResult() const
{
    if (btnExplan->isChecked())
        return !fraExplan->Nodes().empty();
    return pagData->count() >= 2 || (fraData->qryData && fraData->qryData->Active() && fraData->qryData->FieldCount() > 0);
}

bool TfrmSQL::ResultShown() const
{
    auto* self = const_cast<TfrmSQL*>(this);
    return pagData->isVisibleTo(self) || pagExplan->isVisibleTo(self);
}

void TfrmSQL::ShowResult(bool show)
{
    // One of the two result areas at a time: the plan page in plan mode. The splitter keeps a
    // hidden page at no height, so a page that comes in gets its height here: the remembered
    // one, or half the client height when that is too small or too large.
    const bool plan = btnExplan->isChecked();
    const int client = m_split->height() > 0 ? m_split->height() : height();
    QWidget* shown = pagData->isVisibleTo(this) ? pagData : pagExplan->isVisibleTo(this) ? pagExplan : nullptr;
    if (shown) {
        const int h = m_split->sizes().value(m_split->indexOf(shown));
        if (h > 30 && h < client - 100)
            m_resultHeight = h;
    }
    QWidget* page = show ? (plan ? pagExplan : pagData) : nullptr;
    if (!page) {
        pagData->hide();
        pagExplan->hide();
        return;
    }
    if (page == shown && m_split->sizes().value(m_split->indexOf(page)) > 0)
        return;
    if (m_resultHeight <= 30 || m_resultHeight > client - 100)
        m_resultHeight = client / 2;
    (page == pagData ? pagExplan : pagData)->hide();
    QList<int> sizes = m_split->sizes();
    const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    page->show();
    if (total <= 0)
        return; // not laid out yet: the splitter shares out the room when it is
    const int iBuild = m_split->indexOf(pnlBuild);
    const int iTop = m_split->indexOf(fraMemo->parentWidget());
    int rest = std::max(0, total - m_resultHeight);
    const QList<int> before = sizes;
    for (int& s : sizes)
        s = 0;
    if (pnlBuild->isVisibleTo(this)) {
        const int build = before.value(iBuild), top = before.value(iTop);
        const int editorLeast = m_split->widget(iTop)->minimumSizeHint().height();
        // Three areas share the room: the builder keeps a usable design area (its least height:
        // a table box's columns and the column grid's rows) and the editor its least height; the
        // result page gives way for them down to a quarter.
        const int buildLeast = std::min(total, pnlBuild->minimumSizeHint().height());
        const int shortfall = buildLeast + editorLeast - rest;
        if (shortfall > 0)
            rest = std::min(rest + shortfall, total - std::min(total - rest, total / 4));
        int share = build + top > 0 ? int(qint64(rest) * build / (build + top)) : rest / 2;
        share = std::min(std::max(share, buildLeast), std::max(buildLeast, rest - editorLeast));
        sizes[iBuild] = std::min(share, rest);
        sizes[iTop] = rest - sizes[iBuild];
    } else {
        sizes[iTop] = rest;
    }
    sizes[m_split->indexOf(page)] = total - rest;
    m_split->setSizes(sizes);
}

void TfrmSQL::RunPlan(const QStringList& lines)
{
    fraExplan->SetSQL(SqlRun::planText(lines));
    ReadParamGrid();
    m_binds.apply(fraExplan->qryData->Params());
    SyncParamGrid();
    if (m_binds.visible()) {
        MessageHook(this, SqlRun::planRefused(), 48, QString(), nullptr);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    ShowResult(true);
    // The time reaches the status bar whether the plan came or failed.
    const auto showTime = [this, &clock] {
        m_status = SqlRun::timeText(clock.elapsed());
        if (IMainWindow* main = MainWindow())
            main->SetStatusText(2, m_status);
    };
    try {
        fraExplan->ShowData();
    } catch (const Exception& e) {
        showTime();
        txtSQL->setFocus();
        SelectSQLError(fraMemo->txtSQL, txtSQL->Lines().Count() - 1, 0);
        MessageHook(this, e.message(), MB_ICONERROR, QString(), nullptr);
        return;
    }
    showTime();
}

void TfrmSQL::ClearRun()
{
    for (int i = 1; i < m_frames.size(); ++i)
        delete m_frames[i];
    m_frames.clear();
    while (pagData->count() > 1)
        pagData->removeTab(pagData->count() - 1);
    if (fraData->qryData)
        fraData->qryData->Close();
}

void TfrmSQL::SyncParamGrid()
{
    const auto& rows = m_binds.rows();
    grdParam->setRowCount(int(rows.size()));
    for (int k = 0; k < rows.size(); ++k) {
        auto* name = new QTableWidgetItem(rows[k].name);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        name->setBackground(palette().button());
        grdParam->setItem(k, 0, name);
        grdParam->setItem(k, 1, new QTableWidgetItem(rows[k].value));
    }
    if (m_binds.visible() && !grdParam->isVisibleTo(this)) {
        // The grid comes in at a third of the editor area's width.
        auto* top = static_cast<QSplitter*>(grdParam->parentWidget());
        const int total = top->isVisible() ? top->width() : width();
        grdParam->show();
        top->setSizes({total - total / 3, total / 3});
        fraMemo->HidePalette(); // the grid takes the palette's place
    }
    grdParam->setVisible(m_binds.visible());
    if (m_binds.visible() && grdParam->rowCount() > 0)
        grdParam->setCurrentCell(0, 1);
}

void TfrmSQL::ReadParamGrid()
{
    // A value still in the cell editor counts: the run button does not take the focus, so
    // nothing else would commit it.
    const QModelIndex current = grdParam->currentIndex();
    grdParam->setCurrentIndex(QModelIndex());
    grdParam->setCurrentIndex(current);
    for (int k = 0; k < grdParam->rowCount(); ++k)
        if (auto* item = grdParam->item(k, 1))
            m_binds.setValue(k, item->text());
}

void TfrmSQL::actExecExecute()
{
    WaitCursor cursor;
    struct Restore {
        TfrmSQL* w;
        ~Restore()
        {
            w->m_running = false;
            w->FollowSessionDatabase();
            w->m_dropWatch->Check(); // a database the run dropped leaves the box
            w->ResetEditorState();
            w->UpdateActions(); // the result toggle follows what the run left
        }
    } restore{this};
    m_running = true;

    const QStringList text = txtSQL->Lines().ToStringList();
    if (txtSQL->Modified() && qvOption.SQLBuf > 0) {
        SqlLogStore::instance().append(SqlLogStore::workDir(), text, qvOption.SQLBuf);
        m_log = 0;
    }
    txtSQL->SetModified(false);
    ClearRun();

    try {
        if (!cmbDatabase->currentText().isEmpty()) {
            const QString use = m_owner->Use(cmbDatabase->currentText());
            db::Connection* link = m_owner->dmSQLServer->Connection;
            const bool wasUp = link->Connected();
            try {
                m_owner->ExecuteSQL(use);
            } catch (const EConnectionLost& e) {
                // The window's own switch found the link gone (a server restart while the window
                // waited) before anything of the text was sent: dropped, as the retry's question to
                // connect again tells the loss now, and the retry shows its own failure.
                if (!wasUp || !link->Lost())
                    throw;
                DropError("sql window database switch before reconnecting", e);
                m_owner->ExecuteSQL(use);
            }
        }
    } catch (const Exception& e) {
        MessageHook(this, e.message(), 16, QString(), nullptr);
        return;
    }
    QStringList lines = text;
    if (qvOption.UsePartial && txtSQL->SelLength() > 0)
        lines = SplitTextLines(txtSQL->SelText());

    if (btnExplan->isChecked()) {
        RunPlan(lines);
        return;
    }
    ReadParamGrid();
    SqlRun::Host host;
    host.queryFor = [this](int n) {
        while (m_frames.size() <= n) {
            if (m_frames.isEmpty()) {
                m_frames.append(fraData);
                continue;
            }
            auto* f = new TfraData(this, pagData);
            f->setObjectName(QStringLiteral("fraData%1").arg(m_frames.size()));
            f->SetConnection(m_owner->dmSQLServer->Connection);
            f->SetGridType(fraData->GridType());
            f->hide();
            m_frames.append(f);
        }
        return m_frames.at(n)->qryData;
    };
    host.frameText = [this](int n, const QString& sql, bool sortsByStatement) {
        m_frames.at(n)->SetRunSQL(sql, sortsByStatement);
    };
    host.resultPage = [this](int n, const QString& caption) {
        TfraData* f = m_frames.at(n);
        if (f != fraData)
            pagData->addTab(f, caption);
    };
    host.note = [this](const QString& t, bool offer, bool& suppress) {
        MessageHook(this, t, 64, offer ? QStringLiteral("以降の結果ダイアログを表示しない") : QString(), offer ? &suppress : nullptr);
    };
    // A selection the user made before the run stays; the lines an error of the run selected give
    // way to those of its next error.
    const bool userSelection = fraMemo->txtSQL->SelLength() > 0;
    host.error = [this, userSelection](const QString& m, int firstLine, int lastLine, bool offer, bool& cont) {
        txtSQL->setFocus();
        SelectSQLError(fraMemo->txtSQL, lastLine, firstLine, userSelection);
        MessageHook(this, m, 48, offer ? QStringLiteral("処理を続行する") : QString(), offer ? &cont : nullptr);
    };
    host.status = [this](const QString& t) {
        m_status = t;
        if (IMainWindow* main = MainWindow())
            main->SetStatusText(2, t);
    };
    SqlRun run(host, m_binds);
    run.run(lines);
    SyncParamGrid();
    const bool anyRows = fraData->qryData && fraData->qryData->Active() && fraData->qryData->FieldCount() > 0;
    ShowResult(pagData->count() >= 2 || anyRows);
}

void TfrmSQL::LoadHistoryEntry(int index, bool favorite)
{
    WaitCursor cursor;
    // An entry that cannot be read leaves the editor empty; the position still moves.
    m_log = index;
    QString text;
    if (index >= 0) {
        try {
            const auto& store = SqlLogStore::instance();
            const QString dir = SqlLogStore::workDir();
            // The text as stored: a string list's form would put a line break after its last line.
            text = SqlLogStore::readEntry(favorite ? store.favoriteEntryFile(dir, index) : store.historyEntryFile(dir, index))
                       .join(QStringLiteral("\r\n"));
        } catch (const std::exception& e) {
            // An unreadable entry leaves the editor empty and the position still moves.
            DropError("sql window history entry", e);
            text.clear();
        }
    }
    txtSQL->Lines().SetTextStr(text);
    m_openedFile.clear(); // the text is a history entry now, no file
    txtSQL->EditorUndoObj().Clear();
    txtSQL->SetRowCol(0, 0);
    // An unchanged stored text is not appended again when it runs.
    txtSQL->SetModified(false);
    if (pnlBuild->isVisibleTo(this))
        pnlBuild->SQLDesign->SQLToDesign();
}

void TfrmSQL::actLogExecute()
{
    txtSQL->SetSelectionMode(smLine);
    txtSQL->KeyDownAltKey = false;
    const QString answer = TfrmSQLLog::ShowWindow(this);
    const int index = answer.mid(1).toInt();
    // After a favourite, the previous and next commands go on from its index in the history.
    if (index >= 0)
        LoadHistoryEntry(index, answer.startsWith(QLatin1Char('F')));
}

void TfrmSQL::actPrevExecute()
{
    if (m_log < SqlLogStore::instance().history().size() - 1)
        LoadHistoryEntry(m_log + 1);
    ResetEditorState();
}

void TfrmSQL::actNextExecute()
{
    if (m_log >= 0)
        LoadHistoryEntry(m_log - 1);
    ResetEditorState();
}

std::function<QStringList(QWidget*)> TfrmSQL::OpenDialogHook = [](QWidget* parent) {
    QFileDialog dlg(parent, QString(), QString(), SqlFileFilter());
    dlg.setFileMode(QFileDialog::ExistingFiles);
    return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles() : QStringList();
};

std::function<QString(QWidget*, const QString&, int&)> TfrmSQL::SaveDialogHook = [](QWidget* parent, const QString& proposed, int& filter) {
    QFileDialog dlg(parent, QStringLiteral("名前を付けて保存"), proposed, SqlFileFilter());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    filter = SqlFileFilterIndex(dlg.selectedNameFilter());
    return dlg.selectedFiles().first();
};

void TfrmSQL::LoadFiles(const QStringList& files)
{
    if (files.isEmpty())
        return;
    // The frame loads (sorted, in the text-file encoding, undo cleared, caret at the start);
    // the window's text is no file of the frame, and a loaded text that runs is a new
    // history entry like any typed one.
    bool replaced = false;
    try {
        fraMemo->OpenFiles(files, fraMemo->OpenFilePath(), &replaced);
        // 保存 proposes the one file opened; a text of several files is a new script.
        m_openedFile = files.size() == 1 ? files.first() : QString();
    } catch (const Exception& e) {
        // The text read up to the error is no file: 保存 proposes none.
        if (replaced)
            m_openedFile.clear();
        MessageHook(this, e.message(), MB_ICONERROR, QString(), nullptr);
    }
    txtSQL->SetModified(true);
    if (pnlBuild->isVisibleTo(this))
        pnlBuild->SQLDesign->SQLToDesign();
}

void TfrmSQL::actOpenExecute()
{
    LoadFiles(OpenDialogHook(this));
}

void TfrmSQL::actSaveExecute()
{
    if (EditorTextEmpty(txtSQL->Lines()))
        return;
    const QString dir = qvOption.FileDir.isEmpty() ? QDir::homePath() : qvOption.FileDir;
    int filter = 0;
    const QString proposed =
        m_openedFile.isEmpty() ? UniqueFileName(QDir(dir).filePath(QStringLiteral("Script.sql"))) : m_openedFile;
    const QString chosen = SaveDialogHook(this, proposed, filter);
    if (chosen.isEmpty())
        return;
    // Saving a copy does not make the text an old one: it still goes to the history when run.
    const bool modified = txtSQL->Modified();
    bool written = false;
    try {
        written = fraMemo->WriteFile(SqlSaveFileName(chosen, filter));
    } catch (...) {
        txtSQL->SetModified(modified);
        throw;
    }
    txtSQL->SetModified(modified);
    if (!written)
        return;
    MessageHook(this, QStringLiteral("ファイルに出力しました。"), MB_ICONINFORMATION, QString(), nullptr);
}

void TfrmSQL::dragEnterEvent(QDragEnterEvent* e) { AcceptFileDrag(e); }

void TfrmSQL::dropEvent(QDropEvent* e)
{
    LoadFiles(DroppedFiles(e));
    e->acceptProposedAction();
}

void TfrmSQL::showEvent(QShowEvent* e)
{
    TqvForm::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    FitIntoArea();
    // Once more when the main window has laid itself out with the new window (task button).
    QTimer::singleShot(0, this, [this] { FitIntoArea(); });
    txtSQL->setFocus();
}

void TfrmSQL::FitIntoArea()
{
    // A new window (default or stored size) lies wholly inside the main window's area.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea() || sub->isMaximized())
        return;
    const QSize area = sub->mdiArea()->viewport()->size();
    if (area.isEmpty())
        return;
    const QSize size = sub->size().boundedTo(area).expandedTo(sub->minimumSizeHint().boundedTo(area));
    if (size != sub->size())
        sub->resize(size);
    QPoint pos = sub->pos();
    pos.setX(std::max(0, std::min(pos.x(), area.width() - size.width())));
    pos.setY(std::max(0, std::min(pos.y(), area.height() - size.height())));
    if (pos != sub->pos())
        sub->move(pos);
}

namespace {
// F5 runs the text (最新の情報に更新 hands it its F5 while the editor has the focus).
constexpr Qt::Key kSqlWindowRunKey = Qt::Key_F5;
QList<QKeySequence> sqlWindowKeys() { return {{QKeySequence(kSqlWindowRunKey)}}; }
const WindowKeysDeclaration sqlWindowKeysDeclared("TfrmSQL", &sqlWindowKeys);
} // namespace

void TfrmSQL::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == kSqlWindowRunKey) {
        actExecExecute();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace qv
