#include "tools/trace/sql_catch_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/escape_watch.h"
#include "services/main_window_iface.h"
#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "tools/adviser/adviser_window.h"
#include "tools/trace/trace_control.h"
#include "admin/session/trace_text.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>

namespace qv {

namespace {
const QString CatchTitle = QString::fromUtf8("SQLキャッチ");
constexpr int TextColumn = 1;
constexpr int DatabaseColumn = 12;
} // namespace

TfrmSQLCatch::TfrmSQLCatch(TfrmObject* owner)
    : TTraceListWindow(owner, Kind{&staticMetaObject, CatchTitle, QStringLiteral("SQLCATCH"), true, false}, true,
                       {.refresh = S("トレース結果を表示します。|トレース結果を表示します。"),
                        .output = S("表の結果を外部に出力します。|表の結果を外部に出力します。"),
                        .excel = S("Excel出力|実行結果をExcelに出力します。"),
                        .copy = S("クリップボード出力|実行結果をクリップボードにコピーします。"),
                        .exit = S("画面を閉じます。|画面を閉じます。")},
                       QStringLiteral("SQLCATCH"))
{
    setObjectName(QStringLiteral("frmSQLCatch"));
    SetIcon(105);
    qryTrcDataSet = new db::Query(this);
    qryTrcDataSet->SetParamCreate(false);

    actIndexAdviser = trace::MakeAction(
        this, -1, S("インデックスアドバイザ(&I)"),
        S("インデックスアドバイザ|使用されているインデックスを調べ、最適なインデックスを作成します。"),
        [this] { actIndexAdviserExecute(); });
    popTrace->addAction(actIndexAdviser);
    mnuTool->addAction(actSQLCopy);
    tolCmd->addActions({actStartTrace, actEndTrace});
    tolCmd->addSeparator();
    tolCmd->addAction(actRefresh);
    trace::AddFolderButton(tolCmd, actSelectFolder);
    tolCmd->addActions({actOutput, actExit});
    trace::FinishCommandBar(tolCmd, actOutput);

    chkExtractSQL = new QCheckBox(S("「sp_executesql」の場合SQL文だけを表示"), this);
    chkExtractSQL->setObjectName(QStringLiteral("chkExtractSQL"));
    chkExtractSQL->setChecked(true);
    QWidget* pnlSessionListTop = MakeThresholdRow(S("(以降)"), chkExtractSQL);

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
    SetStatementList(lstTrace, TextColumn);
    connect(chkExtractSQL, &QCheckBox::clicked, this, [this] {
        try {
            Reload();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });

    auto* body = new QHBoxLayout;
    body->addWidget(tolTrace);
    body->addWidget(lstTrace, 1);
    MakeTraceLayout(nullptr, pnlSessionListTop)->addLayout(body, 1);
    resize(900, 500);

    if (trace::FolderSetting().isEmpty())
        trace::SelectFolder();
    FillConnections();
    cmbConnectionChange();
    UpdateActions();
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
    trace::TraceFiles files;
    if (!trace::ChooseFiles(conn->session(), Threshold(), files))
        return;
    const bool extract = chkExtractSQL->isChecked();
    for (const QString& file : files.recent) {
        const int version = conn->session()->dmSQLServer->GetDBVersion();
        qryTrcDataSet->Close();
        qryTrcDataSet->SetConnection(conn->session()->dmSQLServer->Connection);
        qryTrcDataSet->SQL().SetText(trace::CaptureReadSql(file, version));
        qryTrcDataSet->Open();
        const auto f = [this](int i) {
            db::Field* field = qryTrcDataSet->Fields().at(i);
            return field->IsNull() ? QString() : field->AsString();
        };
        db::ForEachRow(qryTrcDataSet, [this, &f, extract](const db::DataSet&) {
            const QString text = extract ? UnwrapExecuteSQL(f(2), true) : f(2);
            lstTrace->AddItem(f(1), {text, f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), f(11),
                                     trace::ErrorText(f(12)), f(13), f(14), f(15), f(16)});
        });
    }
}

QString TfrmSQLCatch::SelectedText() const
{
    return trace::SelectedText(lstTrace, TextColumn);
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

QList<QStringList> TfrmSQLCatch::ClipboardRows() const
{
    QList<QStringList> rows = ExcelRows().mid(1);
    for (QStringList& r : rows)
        r.removeLast(); // BinaryData stays out of the clipboard
    return rows;
}

void RegisterSqlCatchWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmSQLCatch", NewForOwner<TfrmSQLCatch>)
        .Command({"actViewSQLCatch", "SQLキャッチ(&T)", "", 105}, CommandMenu::Tool, 30, CommandNeeds::AnySqlServer)
        .ToolBarPosition(40) // on the tool bar after the table-access matrix
        .Help("catch", {51200});
}

} // namespace qv
