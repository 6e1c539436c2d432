#include "tools/trace/trace_window_common.h"

#include "connection/list_window_actions.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/qvstrings.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/export/grid_output.h"
#include "controls/lists/qv_listview.h"
#include "editor/view/editor.h"
#include "sql/sql_window.h"
#include "tools/trace/trace_control.h"
#include "admin/session/trace_text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {
namespace trace {

QAction* MakeAction(QWidget* owner, int image, const QString& caption, const QString& hint, std::function<void()> slot)
{
    QAction* a = MakeGuardedAction(owner, image, caption, std::move(slot));
    if (!hint.isEmpty()) {
        a->setToolTip(hint.section(u'|', 0, 0));
        a->setStatusTip(hint.section(u'|', 1));
    }
    return a;
}

void StartTrace(TTraceControl* trace, TfrmObject* conn, bool ask)
{
    if (conn)
        trace->Start(conn->session(), ask);
}

void StopTrace(TTraceControl* trace, TfrmObject* conn, bool silent)
{
    trace->Stop(conn ? conn->session() : nullptr, silent);
}

void AddFolderButton(QToolBar* bar, QAction* selectFolder)
{
    QAction* folderButton = bar->addAction(selectFolder->icon(), QString::fromUtf8("選択(&D)"));
    folderButton->setToolTip(selectFolder->toolTip());
    QObject::connect(folderButton, &QAction::triggered, selectFolder, &QAction::trigger);
}

void FinishCommandBar(QToolBar* bar, QAction* output)
{
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(output)))
        b->setPopupMode(QToolButton::InstantPopup);
    SetToolButtonMinWidth(bar);
}

void SetUpStatementList(QWidget* window, TqvListView* list, QMenu* popList, QAction* plan)
{
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setRootIsDecorated(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, window,
                     [list, popList](const QPoint& p) { popList->popup(list->viewport()->mapToGlobal(p)); });
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, plan, &QAction::trigger);
}

void UpdateListActions(const TqvListView* list, QAction* plan, QAction* sqlCopy, const QList<QAction*>& outputs)
{
    const bool selected = !list->selectedItems().isEmpty();
    plan->setEnabled(selected);
    sqlCopy->setEnabled(selected);
    const bool rows = list->topLevelItemCount() > 0;
    for (QAction* a : outputs)
        a->setEnabled(rows);
}

QString SelectedText(const TqvListView* list, int column)
{
    const QList<QTreeWidgetItem*> sel = list->selectedItems();
    return sel.isEmpty() ? QString() : sel.first()->text(column);
}

void ShowPlan(TfrmObject* conn, const QString& sql)
{
    auto* w = new TfrmSQL(conn->session());
    if (IMainWindow* m = MainWindow())
        m->AddChildWindow(w);
    w->txtSQL->Lines().SetTextStr(sql);
    w->btnExplan->setChecked(true);
    w->actExecExecute();
}

void ShowSelectedPlan(TfrmObject* conn, const TqvListView* list, int column)
{
    if (list->selectedItems().isEmpty() || !conn)
        return;
    ShowPlan(conn, SelectedText(list, column));
}

void CopySelected(const TqvListView* list, int column)
{
    if (!list->selectedItems().isEmpty())
        QApplication::clipboard()->setText(SelectedText(list, column));
}

QList<QStringList> ListRows(const TqvListView* list)
{
    QList<QStringList> rows;
    QStringList head;
    for (int c = 0; c < list->columnCount(); ++c)
        head << list->headerItem()->text(c);
    rows << head;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells;
    }
    return rows;
}

} // namespace trace

TTraceListWindow::TTraceListWindow(TfrmObject* owner, const Kind& kind, bool askOnStart, const Hints& hints,
                                   const QString& excelName)
    : TAdminToolWindow(owner, kind), m_excelName(excelName)
{
    trace = new TTraceControl(this);
    const auto make = [this](int image, const QString& caption, const QString& hint, std::function<void()> slot) {
        return trace::MakeAction(this, image, caption, hint, std::move(slot));
    };
    actStartTrace = make(108, S("開始(&S)"), S("トレースを開始します。|トレースを開始します。"),
                         [this, askOnStart] { trace::StartTrace(trace, Connection(), askOnStart); });
    actEndTrace = make(109, S("停止(&E)"), S("トレースを終了します。|トレースを終了します。"),
                       [this] { trace::StopTrace(trace, Connection()); });
    actRefresh = make(86, S("表示(&V)"), hints.refresh, [this] { Reload(); });
    actSelectFolder = make(17, S("トレースフォルダ選択"),
                           S("トレースフォルダ選択|トレースファイルが格納されているフォルダを選択します。"),
                           [] { trace::SelectFolder(); });
    actOutput = make(36, S("出力(&P)"), hints.output, [] {});
    actExcel = make(44, S("Excel出力"), hints.excel, [this] { actExcelExecute(); });
    actCopy = make(21, S("クリップボード出力"), hints.copy, [this] { actCopyExecute(); });
    actExit = make(42, S("終了(&X)"), hints.exit, [this] { frame()->close(); });
    actExplan = make(89, S("実行計画(&P)"), hints.explan, [this] { actExplanExecute(); });
    actSQLCopy = make(21, S("SQL文をコピー(&C)"), QString(), [this] { actSQLCopyExecute(); });

    popOutput = new QMenu(this);
    popOutput->addActions({actExcel, actCopy});
    actOutput->setMenu(popOutput);
    popTrace = new QMenu(this);
    popTrace->addActions({actExplan, actSQLCopy});
    mnuTool = new QMenu(kind.title + S("(&O)"), this);
    mnuTool->addActions({actStartTrace, actEndTrace});
    mnuTool->addSeparator();
    mnuTool->addActions({actRefresh, actSelectFolder});
    mnuTool->addSeparator();

    tolCmd = MakeCommandToolBar(this);
    pnlName->setVisible(false);
}

void TTraceListWindow::SetStatementList(TqvListView* list, int sqlColumn)
{
    m_list = list;
    m_sqlColumn = sqlColumn;
    trace::SetUpStatementList(this, list, popTrace, actExplan);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &TTraceListWindow::UpdateActions);
}

QWidget* TTraceListWindow::MakeThresholdRow(const QString& note, QCheckBox* option)
{
    auto* row = new QWidget(this);
    auto* rows = new QVBoxLayout(row);
    rows->setContentsMargins(6, 2, 6, 2);
    rows->setSpacing(2);
    auto* tl = new QHBoxLayout;
    tl->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(tl);
    tl->addWidget(new QLabel(S("対象トレースファイル更新日時"), row));
    dtpFromDate = new QDateEdit(QDate::currentDate(), row);
    dtpFromDate->setObjectName(QStringLiteral("dtpFromDate"));
    dtpFromDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    dtpFromTime = new QTimeEdit(QTime(0, 0, 0), row);
    dtpFromTime->setObjectName(QStringLiteral("dtpFromTime"));
    dtpFromTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    tl->addWidget(dtpFromDate);
    tl->addWidget(dtpFromTime);
    tl->addWidget(new QLabel(note, row));
    tl->addSpacing(16);
    tl->addWidget(option);
    tl->addStretch();
    return row;
}

QVBoxLayout* TTraceListWindow::MakeTraceLayout(QWidget* extra, QWidget* thresholdRow)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(tolCmd);
    top->addWidget(pnlName);
    if (extra)
        top->addWidget(extra, 1);
    else
        top->addStretch();
    layout->addLayout(top);
    layout->addWidget(thresholdRow);
    return layout;
}

QDateTime TTraceListWindow::Threshold() const
{
    return QDateTime(dtpFromDate->date(), dtpFromTime->time());
}

void TTraceListWindow::UpdateActions()
{
    trace::UpdateListActions(m_list, actExplan, actSQLCopy, {actOutput, actExcel, actCopy});
}

void TTraceListWindow::actExplanExecute()
{
    trace::ShowSelectedPlan(Connection(), m_list, m_sqlColumn);
}

void TTraceListWindow::actSQLCopyExecute()
{
    trace::CopySelected(m_list, m_sqlColumn);
}

QList<QStringList> TTraceListWindow::ExcelRows() const
{
    return trace::ListRows(m_list);
}

QList<QStringList> TTraceListWindow::ClipboardRows() const
{
    return ExcelRows().mid(1);
}

void TTraceListWindow::actExcelExecute()
{
    exporting::GridExcelOutput(this, m_excelName, ExcelRows());
}

void TTraceListWindow::actCopyExecute()
{
    exporting::GridClipboardOutput(ClipboardRows());
}

} // namespace qv
