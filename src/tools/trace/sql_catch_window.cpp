#include "tools/trace/sql_catch_window.h"

#include "admin/admin_actions.h"
#include "app/services/application.h"
#include "app/services/escape_watch.h"
#include "app/services/main_window_iface.h"
#include "app/sqltext/script_text.h"
#include "app/services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/export/grid_output.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/query.h"
#include "tools/adviser/adviser_window.h"
#include "tools/trace/trace_control.h"
#include "tools/trace/trace_text.h"
#include "tools/trace/trace_window_common.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

namespace {
QString S(const char* text) { return QString::fromUtf8(text); }
const QString Title = QString::fromUtf8("SQLキャッチ");
constexpr int TextColumn = 1;
constexpr int DatabaseColumn = 12;
} // namespace

TfrmSQLCatch::TfrmSQLCatch(TfrmObject* owner)
    : TAdminToolWindow(owner, Kind{&staticMetaObject, Title, QStringLiteral("SQLCATCH"), true, false})
{
    setObjectName(QStringLiteral("frmSQLCatch"));
    SetIcon(105);
    trace = new TTraceControl(this);
    qryTrcDataSet = new db::Query(this);
    qryTrcDataSet->SetParamCreate(false);

    const auto make = [this](int image, const QString& caption, const QString& hint, std::function<void()> slot) {
        return trace::MakeAction(this, image, caption, hint, std::move(slot));
    };
    actStartTrace = make(108, S("開始(&S)"), S("トレースを開始します。|トレースを開始します。"), [this] { actStartTraceExecute(); });
    actEndTrace = make(109, S("停止(&E)"), S("トレースを終了します。|トレースを終了します。"), [this] { frmdebu(); });
    actRefresh = make(86, S("表示(&V)"), S("トレース結果を表示します。|トレース結果を表示します。"), [this] { Reload(); });
    actSelectFolder = make(17, S("トレースフォルダ選択"),
                           S("トレースフォルダ選択|トレースファイルが格納されているフォルダを選択します。"),
                           [] { trace::SelectFolder(); });
    actOutput = make(36, S("出力(&P)"), S("表の結果を外部に出力します。|表の結果を外部に出力します。"), [] {});
    actExcel = make(44, S("Excel出力"), S("Excel出力|実行結果をExcelに出力します。"), [this] { actExcelExecute(); });
    actCopy = make(21, S("クリップボード出力"), S("クリップボード出力|実行結果をクリップボードにコピーします。"),
                   [this] { actCopyExecute(); });
    actExit = make(42, S("終了(&X)"), S("画面を閉じます。|画面を閉じます。"), [this] { frame()->close(); });
    actExplan = make(89, S("実行計画(&P)"), QString(), [this] { actExplanExecute(); });
    actSQLCopy = make(21, S("SQL文をコピー(&C)"), QString(), [this] { actSQLCopyExecute(); });
    actIndexAdviser = make(-1, S("インデックスアドバイザ(&I)"),
                           S("インデックスアドバイザ|使用されているインデックスを調べ、最適なインデックスを作成します。"),
                           [this] { actIndexAdviserExecute(); });

    popOutput = new QMenu(this);
    popOutput->addActions({actExcel, actCopy});
    actOutput->setMenu(popOutput);
    popTrace = new QMenu(this);
    popTrace->addActions({actExplan, actSQLCopy, actIndexAdviser});
    mnuTool = new QMenu(S("SQLキャッチ(&O)"), this);
    mnuTool->addActions({actStartTrace, actEndTrace});
    mnuTool->addSeparator();
    mnuTool->addActions({actRefresh, actSelectFolder});
    mnuTool->addSeparator();
    mnuTool->addAction(actSQLCopy);

    tolCmd = MakeCommandToolBar(this);
    tolCmd->addActions({actStartTrace, actEndTrace});
    tolCmd->addSeparator();
    tolCmd->addAction(actRefresh);
    trace::AddFolderButton(tolCmd, actSelectFolder);
    tolCmd->addActions({actOutput, actExit});
    trace::FinishCommandBar(tolCmd, actOutput);
    pnlName->setVisible(false);

    auto* pnlSessionListTop = new QWidget(this);
    auto* tl = new QHBoxLayout(pnlSessionListTop);
    tl->setContentsMargins(6, 2, 6, 2);
    tl->addWidget(new QLabel(S("対象トレースファイル更新日時"), pnlSessionListTop));
    dtpFromDate = new QDateEdit(QDate::currentDate(), pnlSessionListTop);
    dtpFromDate->setObjectName(QStringLiteral("dtpFromDate"));
    dtpFromDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    dtpFromTime = new QTimeEdit(QTime(0, 0, 0), pnlSessionListTop);
    dtpFromTime->setObjectName(QStringLiteral("dtpFromTime"));
    dtpFromTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    tl->addWidget(dtpFromDate);
    tl->addWidget(dtpFromTime);
    tl->addWidget(new QLabel(S("(以降)"), pnlSessionListTop));
    tl->addSpacing(16);
    chkExtractSQL = new QCheckBox(S("「sp_executesql」の場合SQL文だけを表示"), pnlSessionListTop);
    chkExtractSQL->setObjectName(QStringLiteral("chkExtractSQL"));
    chkExtractSQL->setChecked(true);
    tl->addWidget(chkExtractSQL);
    tl->addStretch();

    tolTrace = new QToolBar(this);
    tolTrace->setOrientation(Qt::Vertical);
    tolTrace->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tolTrace->addActions({actExplan, actSQLCopy});

    lstTrace = new TqvListView(this);
    lstTrace->setObjectName(QStringLiteral("lstTrace"));
    const struct {
        const char* caption;
        int width;
        bool right;
    } columns[] = {{"EventClass", 150, false}, {"TextData", 250, false},    {"ApplicationName", 120, false},
                   {"NTUserName", 90, false},  {"LoginName", 80, false},    {"CPU", 50, true},
                   {"Reads", 50, true},        {"Writes", 70, true},        {"Duration", 80, true},
                   {"ClientProcessID", 130, true}, {"SPID", 60, true},      {"Error", 70, false},
                   {"DataBaseName", 120, false}, {"StartTime", 70, false},  {"EndTime", 70, false},
                   {"BinaryData", 120, false}};
    QStringList headers;
    for (const auto& c : columns)
        headers << QString::fromLatin1(c.caption);
    lstTrace->setColumnCount(headers.size());
    lstTrace->setHeaderLabels(headers);
    for (int i = 0; i < headers.size(); ++i) {
        lstTrace->setColumnWidth(i, columns[i].width);
        if (columns[i].right)
            lstTrace->SetColumnAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
    }
    trace::SetUpStatementList(this, lstTrace, popTrace, actExplan);
    connect(lstTrace, &QTreeWidget::itemSelectionChanged, this, &TfrmSQLCatch::UpdateActions);
    connect(chkExtractSQL, &QCheckBox::clicked, this, [this] {
        try {
            Reload();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(tolCmd);
    top->addWidget(pnlName);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(pnlSessionListTop);
    auto* body = new QHBoxLayout;
    body->addWidget(tolTrace);
    body->addWidget(lstTrace, 1);
    layout->addLayout(body, 1);
    resize(900, 500);

    if (trace::FolderSetting().isEmpty())
        trace::SelectFolder();
    FillConnections();
    cmbConnectionChange();
    UpdateActions();
}

QDateTime TfrmSQLCatch::Threshold() const
{
    return QDateTime(dtpFromDate->date(), dtpFromTime->time());
}

void TfrmSQLCatch::UpdateActions()
{
    trace::UpdateListActions(lstTrace, actExplan, actSQLCopy, {actOutput, actExcel, actCopy});
}

void TfrmSQLCatch::actStartTraceExecute()
{
    trace::StartTrace(trace, Connection(), true);
}

void TfrmSQLCatch::frmdebu()
{
    trace::StopTrace(trace, Connection());
}

void TfrmSQLCatch::FormClose()
{
    if (trace->G_intTraceFlg == 1)
        trace::StopTrace(trace, Connection(), true);
}

void TfrmSQLCatch::Reload()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    WaitCursor cursor;
    struct Restore {
        TfrmSQLCatch* w;
        ~Restore()
        {
            w->lstTrace->setUpdatesEnabled(true);
            w->UpdateActions();
            if (IMainWindow* m = MainWindow())
                m->SetDefMessage();
        }
    } restore{this};
    lstTrace->setUpdatesEnabled(false);
    lstTrace->clear();
    QStringList files;
    if (!trace::ChooseFiles(Threshold(), files))
        return;
    const bool extract = chkExtractSQL->isChecked();
    for (const QString& file : files) {
        const int version = conn->session()->dmSQLServer->GetDBVersion();
        qryTrcDataSet->Close();
        qryTrcDataSet->SetConnection(conn->session()->dmSQLServer->Connection);
        qryTrcDataSet->SQL().SetText(trace::CaptureReadSql(file, version));
        qryTrcDataSet->Open();
        const auto f = [this](int i) {
            db::Field* field = qryTrcDataSet->Fields().at(i);
            return field->IsNull() ? QString() : field->AsString();
        };
        while (!qryTrcDataSet->Eof()) {
            const QString text = extract ? UnwrapExecuteSQL(f(2), true) : f(2);
            lstTrace->AddItem(f(1), {text, f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), f(11),
                                     trace::ErrorText(f(12)), f(13), f(14), f(15), f(16)});
            qryTrcDataSet->Next();
        }
        qryTrcDataSet->Close();
    }
}

QString TfrmSQLCatch::SelectedText() const
{
    return trace::SelectedText(lstTrace, TextColumn);
}

void TfrmSQLCatch::actExplanExecute()
{
    trace::ShowSelectedPlan(Connection(), lstTrace, TextColumn);
}

void TfrmSQLCatch::actSQLCopyExecute()
{
    trace::CopySelected(lstTrace, TextColumn);
}

void TfrmSQLCatch::actIndexAdviserExecute()
{
    if (lstTrace->selectedItems().isEmpty())
        return;
    // The adviser opens on the row's statement and analyses it in the database it ran in.
    const QList<QTreeWidgetItem*> rows = lstTrace->selectedItems();
    if (IMainWindow* main = MainWindow())
        TfrmIndexAdviser::Open(*main, Connection(), SelectedText(), rows.first()->text(DatabaseColumn));
}

QList<QStringList> TfrmSQLCatch::ExcelRows() const
{
    return trace::ListRows(lstTrace);
}

QList<QStringList> TfrmSQLCatch::ClipboardRows() const
{
    QList<QStringList> rows = ExcelRows().mid(1);
    for (QStringList& r : rows)
        r.removeLast(); // BinaryData stays out of the clipboard
    return rows;
}

void TfrmSQLCatch::actExcelExecute()
{
    exporting::GridExcelOutput(this, QStringLiteral("SQLCATCH"), ExcelRows());
}

void TfrmSQLCatch::actCopyExecute()
{
    exporting::GridClipboardOutput(ClipboardRows());
}

} // namespace qv
