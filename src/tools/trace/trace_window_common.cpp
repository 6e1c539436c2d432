#include "tools/trace/trace_window_common.h"

#include "admin/admin_actions.h"
#include "app/services/images.h"
#include "app/services/main_window_iface.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "editor/view/editor.h"
#include "sql/sql_window.h"
#include "tools/trace/trace_control.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace qv::trace {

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

} // namespace qv::trace
