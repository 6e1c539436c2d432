#include "connection/object_script_commands.h"

#include "services/escape_watch.h"
#include "services/main_actions.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "connection/script_output_options.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSet>
#include <QTreeWidget>

namespace qv {

std::function<void(const QString&, int)> ListCommandHooks::MessageHook;

void InstallScriptCommands(IMainWindow& main)
{
    MainWindowRef mainPtr(&main);
    SetCommandHandler(QStringLiteral("actToolScriptOption"),
                                [mainPtr](IConnectionWindow*) { TfrmScriptOption::ShowWindow(mainPtr.widget()); });
}

ListCommandHooks ListCommandHooks::Default()
{
    ListCommandHooks h;
    h.escapePressed = [] { return MainWindow() && EscapePressed(); };
    h.progress = [](int i, int n) {
        if (IMainWindow* m = MainWindow()) {
            if (n == 0)
                m->SetDefMessage();
            else
                m->SetLoopMessage(i, n);
        }
    };
    h.message = [](const QString& text, int flags) {
        if (MessageHook)
            MessageHook(text, flags);
        else
            ShowMessageBox(text, flags);
    };
    return h;
}

QList<QTreeWidgetItem*> SelectedRows(QTreeWidget* list)
{
    // selectedItems() names an item for any of its selected cells; isSelected() asks the first only.
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    const QSet<QTreeWidgetItem*> set(selected.begin(), selected.end());
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < list->topLevelItemCount() && rows.size() < set.size(); ++i)
        if (QTreeWidgetItem* item = list->topLevelItem(i); set.contains(item))
            rows << item;
    return rows;
}

void DeselectRow(QTreeWidget* list, QTreeWidgetItem* item)
{
    if (QItemSelectionModel* model = list->selectionModel())
        model->select(list->indexFromItem(item), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

ScriptOutputRow RowOf(QTreeWidgetItem* item, bool indexNodeSelected)
{
    ScriptOutputRow r;
    r.name = item->text(0);
    r.database = item->text(1);
    r.schema = item->text(2);
    r.typeName = item->text(3).trimmed();
    r.table = GetObjectTypeCode(r.typeName) == ObjType::Index ? IndexFileTable(indexNodeSelected, item->text(4), item->text(6))
                                                               : item->text(4);
    return r;
}

bool ScriptOutputExecute(const ScriptContext& context, QTreeWidget* list, bool typeFirst, bool indexNodeSelected,
                         const ListCommandHooks& hooks)
{
    const QList<QTreeWidgetItem*> rows = SelectedRows(list);
    if (rows.isEmpty())
        return false;
    QString path, nameTable;
    if (!TfrmScriptOption::ShowWindow(context.session, path, nameTable, list->window()))
        return false;

    ScriptOutputRun run(context, {path, nameTable, typeFirst});
    {
        WaitCursor cursor;
        run.begin();
        const auto n = int(rows.size());
        try {
            for (int i = 0; i < n; ++i) {
                if (hooks.progress)
                    hooks.progress(i + 1, n);
                if (hooks.escapePressed && hooks.escapePressed())
                    break;
                const auto failed = run.failures().size() + run.grantFailures().size();
                run.write(RowOf(rows.at(i), indexNodeSelected));
                if (run.failures().size() + run.grantFailures().size() == failed)
                    DeselectRow(list, rows.at(i)); // a row that failed stays selected for another try
            }
        } catch (...) {
            if (hooks.progress)
                hooks.progress(0, 0);
            throw;
        }
        if (hooks.progress)
            hooks.progress(0, 0);
    }
    if (hooks.message) {
        // "Done" only when everything was written; what failed is named with its message.
        const bool clean = run.failures().isEmpty() && run.grantFailures().isEmpty();
        hooks.message(ScriptSummaryText(run.written(), run.failures(), run.grantFailures()),
                      clean ? MB_ICONINFORMATION : MB_ICONWARNING);
    }
    return true;
}

void TfrmObject::actScriptExecute()
{
    // An index's table column depends on whether the index-type node (or a node below it) is selected.
    bool indexNode = false;
    if (QTreeWidgetItem* node = lstTree->currentItem())
        indexNode = node->data(0, Qt::UserRole).toInt() == ObjType::Index ||
                    (node->parent() && node->parent()->data(0, Qt::UserRole).toInt() == ObjType::Index);
    ScriptOutputExecute({session(), this}, lstObject, btnTree2->isChecked(), indexNode);
}

GrepRow GrepRowOf(QTreeWidgetItem* item)
{
    GrepRow r;
    r.caption = item->text(0);
    for (int c = 1; c < item->columnCount(); ++c)
        r.subItems << item->text(c);
    r.type = item->data(0, Qt::UserRole).toInt();
    r.icon = item->data(0, Qt::DecorationRole);
    return r;
}

QList<GrepRow> GrepScripts(const ScriptContext& context, const QList<GrepRow>& rows, const QString& word,
                           bool caseSensitive, const ListCommandHooks& hooks, QStringList& unread, bool* stopped,
                           const std::function<void(const GrepRow&)>& onMatch)
{
    QList<GrepRow> found;
    if (stopped)
        *stopped = false;
    const QString needle = caseSensitive ? word : word.toUpper();
    const auto n = int(rows.size());
    for (int i = 0; i < n; ++i) {
        if (hooks.progress)
            hooks.progress(i + 1, n);
        if (hooks.escapePressed && hooks.escapePressed()) {
            if (stopped)
                *stopped = true;
            break;
        }
        const GrepRow& r = rows.at(i);
        const TObjectTypeCode code = r.type ? r.type : GetObjectTypeCode(r.subItems.value(2).trimmed());
        QString error;
        const QString text = ObjectScriptText(context, code, r.subItems.value(0), r.subItems.value(1), r.caption, &error);
        if (!error.isEmpty()) {
            const QString schema = r.subItems.value(1);
            unread << (schema.isEmpty() ? r.caption : schema + QLatin1Char('.') + r.caption) + QStringLiteral(": ") +
                          error.trimmed();
            continue;
        }
        if (caseSensitive ? text.contains(needle) : text.toUpper().contains(needle)) {
            found << r;
            if (onMatch)
                onMatch(r);
        }
    }
    return found;
}

QString GrepSummaryText(const QStringList& unread, bool stopped)
{
    const QString done = stopped ? QStringLiteral("検索を中断しました。") : QStringLiteral("検索を完了しました。");
    if (unread.isEmpty())
        return done;
    return done + QStringLiteral("\r\n次のオブジェクトはスクリプトを読み込めなかったため、検索していません。\r\n\r\n") +
           unread.join(QStringLiteral("\r\n"));
}

} // namespace qv
