#include "tools/crud/sql_crud_window.h"

#include <optional>

#include "connection/tool_window_registry.h"
#include "controls/inputs/drop_down_combo.h"

#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "tools/crud/crud_text.h"
#include "tools/trace/trace_control.h"
#include "admin/session/trace_text.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

namespace {
const QString CrudTitle = QString::fromUtf8("テーブルアクセス表");
constexpr int SqlColumn = 5;

} // namespace

TfrmSQLCRUD::TfrmSQLCRUD(TfrmObject* owner)
    : TTraceListWindow(owner, Kind{&staticMetaObject, CrudTitle, QStringLiteral("SQLCRUD"), true, false}, false,
                       {.refresh = S("トレースデータを元に、テーブル別のSQL文を表示します。|トレースデータを元に、テーブル別のSQL文を表示します。"),
                        .explan = S("実行計画|トレース情報内で選択中のSQL文に対する実行計画を表示します。")},
                       QStringLiteral("TBLACCESS"))
{
    setObjectName(QStringLiteral("frmSQLCRUD"));
    SetIcon(106);
    qryGetTableName = new db::Query(this);
    qryPlan = new db::Query(this);
    qryTrcSQLGet = new db::Query(this);
    for (db::Query* q : {qryGetTableName, qryPlan, qryTrcSQLGet})
        q->SetParamCreate(false);
    // The catalog and trace reads are the program's own: one in another database leaves the
    // session where it was.
    for (db::Query* q : {qryGetTableName, qryTrcSQLGet})
        q->SetKeepsSessionDatabase(true);

    mnuTool->addActions({actExcel, actSQLCopy});
    tolCmd->addActions({actStartTrace, actEndTrace, actRefresh});
    trace::AddFolderButton(tolCmd, actSelectFolder);
    tolCmd->addSeparator();
    tolCmd->addActions({actOutput, actExit});
    trace::FinishCommandBar(tolCmd, actOutput);

    auto* pnlDatabase = new QWidget(this);
    auto* dl = new QHBoxLayout(pnlDatabase);
    dl->setContentsMargins(4, 0, 4, 0);
    dl->addWidget(new QLabel(S("　データベース"), pnlDatabase));
    auto* dbCombo = new TDropDownCombo(pnlDatabase);
    dbCombo->onDropDown = [this] {
        try {
            cmbDBNameDropDown();
        } catch (...) {
            HandleException(std::current_exception());
        }
    };
    cmbDBName = dbCombo;
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setEditable(true);
    cmbDBName->setCompleter(nullptr);
    cmbDBName->setInsertPolicy(QComboBox::NoInsert);
    cmbDBName->setMaxVisibleItems(20);
    cmbDBName->setMinimumContentsLength(16);
    dl->addWidget(cmbDBName, 1);

    chkPerseSQL = new QCheckBox(S("固定の数値・文字列情報を無視する"), this);
    chkPerseSQL->setObjectName(QStringLiteral("chkPerseSQL"));
    chkPerseSQL->setChecked(true);
    QWidget* pnlSessionListTop = MakeThresholdRow(S("( セッションの初回トレース開始またはセッション切断時刻 )"), chkPerseSQL);

    auto* pnlTableList = new QWidget(this);
    auto* ll = new QVBoxLayout(pnlTableList);
    ll->setContentsMargins(4, 4, 0, 4);
    auto* ownerRow = new QHBoxLayout;
    ownerRow->addWidget(new QLabel(S("所有者"), pnlTableList));
    cmbOwner = new QComboBox(pnlTableList);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setMaxVisibleItems(20);
    ownerRow->addWidget(cmbOwner, 1);
    ll->addLayout(ownerRow);
    lstTable = new QListWidget(pnlTableList);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    ll->addWidget(lstTable, 1);

    lstCRUD = new TqvListView(this);
    lstCRUD->setObjectName(QStringLiteral("lstCRUD"));
    lstCRUD->setColumnCount(6);
    lstCRUD->setHeaderLabels({S("テーブル名"), QStringLiteral("C"), QStringLiteral("R"), QStringLiteral("U"),
                              QStringLiteral("D"), QStringLiteral("SQL")});
    lstCRUD->setColumnWidth(0, 140);
    for (int i = 1; i <= 4; ++i) {
        lstCRUD->setColumnWidth(i, 30);
        lstCRUD->SetColumnAlignment(i, Qt::AlignCenter);
    }
    lstCRUD->header()->setStretchLastSection(true);
    SetStatementList(lstCRUD, SqlColumn);

    auto* spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->addWidget(pnlTableList);
    spl1->addWidget(lstCRUD);
    spl1->setStretchFactor(0, 0);
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({200, 700});
    spl1->setChildrenCollapsible(false);

    MakeTraceLayout(pnlDatabase, pnlSessionListTop)->addWidget(spl1, 1);
    resize(900, 520);

    if (trace::FolderSetting().isEmpty())
        trace::SelectFolder();
    FillConnections();
    UpdateCaption();
    {
        const QSignalBlocker block(cmbDBName);
        cmbDBName->setEditText(Connection() ? Connection()->session()->g_DataBase : QString());
    }
    cmbDBNameChange();
    connect(cmbDBName, &QComboBox::editTextChanged, this, [this] { cmbDBNameChange(); });
    connect(cmbOwner, &QComboBox::activated, this, [this] {
        try {
            cmbOwnerSelect();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    UpdateActions();
}

void TfrmSQLCRUD::cmbDBNameChange()
{
    try {
        UpdateCaption();
        TfrmObject* conn = Connection();
        if (!conn)
            return;
        QStringList users;
        conn->session()->GetUser(users, cmbDBName->currentText(), false);
        users.sort(Qt::CaseInsensitive);
        cmbOwner->clear();
        cmbOwner->addItems(users);
        const int dbo = cmbOwner->findText(QStringLiteral("dbo"));
        if (dbo >= 0)
            cmbOwner->setCurrentIndex(dbo);
        cmbOwnerSelect();
    } catch (const std::exception& e) {
        // Called at every key stroke in the database box: a name typed half-way is no database,
        // and a box per key would stop the typing. The lists stay empty.
        DropError("table-access database", e);
    }
}

void TfrmSQLCRUD::cmbDBNameDropDown()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    QStringList list;
    conn->session()->GetDatabase(list);
    const QString text = cmbDBName->currentText();
    const QSignalBlocker block(cmbDBName);
    cmbDBName->clear();
    cmbDBName->addItems(list);
    cmbDBName->setEditText(text);
}

void TfrmSQLCRUD::cmbOwnerSelect()
{
    lstTable->clear();
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    TObjectSession* session = conn->session();
    qryGetTableName->Close();
    qryGetTableName->SetConnection(session->dmSQLServer->Connection);
    qryGetTableName->SQL().SetText(session->Use(cmbDBName->currentText()) +
                                   crud::TableListSql(cmbDBName->currentText(), cmbOwner->currentText(),
                                                      session->DBVer, qvOption.ShowSysObj));
    qryGetTableName->Open();
    QStringList names = db::ColumnTexts(qryGetTableName);
    names.sort(Qt::CaseInsensitive);
    for (const QString& n : QStringList(QStringLiteral("*")) + names) {
        auto* item = new QListWidgetItem(n, lstTable);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(n == QLatin1String("*") && item == lstTable->item(0) ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmSQLCRUD::Reload()
{
    bool anyChecked = false;
    for (int i = 0; i < lstTable->count(); ++i)
        anyChecked = anyChecked || lstTable->item(i)->checkState() == Qt::Checked;
    if (cmbDBName->currentText().isEmpty()) {
        trace::Message(S("データベースを選択して下さい。"), MB_ICONWARNING);
        cmbDBName->setFocus();
        return;
    }
    if (!anyChecked) {
        trace::Message(S("対象テーブルを選択して下さい。"), MB_ICONWARNING);
        return;
    }
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    WaitCursor cursor;
    Collect(conn);
}

void TfrmSQLCRUD::Collect(TfrmObject* conn)
{
    trace::TraceFiles files;
    if (!trace::ChooseFiles(conn->session(), Threshold(), files))
        return;
    IMainWindow* main = MainWindow();
    if (main)
        main->SetLoopMessage(0, 0);
    TObjectSession* session = conn->session();
    lstCRUD->setUpdatesEnabled(false);
    lstCRUD->clear();
    // Made before the clean-up, so that it goes after the plan mode is off.
    std::optional<TObjectSession::ComeBack> comeBack;
    struct Cleanup {
        TfrmSQLCRUD* w;
        TObjectSession* session;
        ~Cleanup()
        {
            w->lstCRUD->setUpdatesEnabled(true);
            w->UpdateActions();
            if (IMainWindow* m = MainWindow())
                m->SetDefMessage();
            // Also after Esc or a failure: the session must run statements again.
            try {
                session->ExecuteSQL(QStringLiteral("set showplan_all off"));
            } catch (const std::exception&) {
                // A session left in plan mode would answer every later statement with a plan.
                HandleException(std::current_exception());
            }
        }
    } cleanup{this, session};

    const QString database = cmbDBName->currentText();
    const bool mask = chkPerseSQL->isChecked();
    QStringList statements;
    for (const QString& file : files.recent) {
        if (trace::Escape()) {
            trace::Message(S("処理を中断します。"), MB_ICONWARNING);
            return;
        }
        qryTrcSQLGet->Close();
        qryTrcSQLGet->SetConnection(session->dmSQLServer->Connection);
        qryTrcSQLGet->SQL().SetText(crud::TraceStatementsSql(file, database, session->DBVer));
        qryTrcSQLGet->Open();
        db::ForEachRow(qryTrcSQLGet, [&statements, mask](const db::DataSet& row) {
            const db::Field* f = row.Fields().at(0);
            if (!f->IsNull())
                if (const auto s = crud::GatherStatement(f->AsString(), mask))
                    crud::AddDistinct(statements, *s);
        });
    }

    QStringList targets;
    if (lstTable->count() > 0 && lstTable->item(0)->checkState() == Qt::Checked) {
        cmbOwnerSelect();
        for (int i = 1; i < lstTable->count(); ++i)
            targets << lstTable->item(i)->text().toUpper();
    } else {
        for (int i = 0; i < lstTable->count(); ++i)
            if (lstTable->item(i)->checkState() == Qt::Checked)
                targets << lstTable->item(i)->text();
    }

    // The plans are read in the chosen database; the session then goes back to the user's.
    comeBack.emplace(session, database);
    session->ExecuteSQL(QStringLiteral("use ") + QuoteIdentifier(database));
    qryPlan->Close();
    qryPlan->SetConnection(session->dmSQLServer->Connection);
    qryPlan->SQL().SetText(QStringLiteral("set showplan_all on"));
    qryPlan->ExecSQL();

    crud::Classifier classifier(targets);
    const auto add = [this](const QList<crud::Row>& rows) {
        for (const crud::Row& r : rows)
            lstCRUD->AddItem(r.table, {r.c, r.r, r.u, r.d, r.sql});
    };
    for (const QString& s : statements) {
        if (trace::Escape()) {
            trace::Message(S("処理を中断します。"), MB_ICONWARNING);
            return;
        }
        try {
            classifier.BeginStatement();
            qryPlan->Close();
            qryPlan->SQL().SetText(s);
            qryPlan->SetDirectExecute(true);
            bool planned = true;
            try {
                qryPlan->Open();
            } catch (const EDatabaseError& e) {
                // A statement the server cannot plan (a temporary table, a dropped object) is
                // classified from its text instead; its row still shows.
                DropError("table-access plan", e);
                planned = false;
            }
            if (!planned) {
                add(classifier.Fallback(s));
            } else {
                db::Field* op = qryPlan->FindField(QStringLiteral("PhysicalOp"));
                db::ForEachRow(qryPlan, [&](const db::DataSet& plan) {
                    const auto text = [&plan](int i) {
                        if (i >= plan.Fields().size())
                            return QString();
                        const db::Field* f = plan.Fields().at(i);
                        return f->IsNull() ? QString() : f->AsString();
                    };
                    crud::PlanRow row{text(0), text(7), text(15), op && !op->IsNull() ? op->AsString() : QString()};
                    add(classifier.Plan(s, row));
                });
            }
        } catch (const std::exception& e) {
            // One statement that cannot be classified does not stop the others.
            DropError("table-access statement", e);
        }
        qryPlan->Close();
        qryPlan->SetDirectExecute(false);
    }
    lstCRUD->SetSortID(1);
    lstCRUD->SortItems();
}

void RegisterSqlCrudWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmSQLCRUD", NewForOwner<TfrmSQLCRUD>)
        .Command({"actViewSQLCRUD", "テーブルアクセス表(&A)", "", 106}, CommandMenu::Tool, 40, CommandNeeds::AnySqlServer)
        .ToolBarPosition(30) // on the tool bar before SQL capture
        .Help("crud", {51300});
}

} // namespace qv
