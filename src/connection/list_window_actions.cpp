#include "connection/list_window_actions.h"
#include "platform/system_error.h"
#include "connection/script_output.h"

#include "services/application.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/options.h"
#include "services/qvform.h"
#include "services/wait_cursor.h"
#include "connection/object_actions.h"
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/script_output_options.h"
#include "controls/lists/qv_listview.h"
#include "platform/exceptions.h"
#include "platform/file_write.h"
#include "platform/permission_error.h"
#include "platform/registry.h"

#include <QVBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QDialogButtonBox>
#include <QDialog>
#include <QAction>
#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QKeyEvent>
#include <QToolBar>

#include <exception>

namespace qv {

ListWindowUi DefaultListWindowUi()
{
    return {
        [](const QString& text, int flags, const CheckList& checks) { return ShowCheckMessageBox(text, flags, checks); },
        [](const QString& text, int flags) { return ShowMessageBox(text, flags); },
        [](TfrmObject* conn, QString& path) {
            QString nameTable;
            return TfrmScriptOption::ShowWindow(conn->session(), path, nameTable, MainWindowWidget());
        }};
}

void RunGuarded(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void ShowReadFailure(const std::exception& e, const std::function<int(const QString& text, int flags)>& message)
{
    message(ReadFailureText(e), MB_OK | (IsPermissionError(e) ? MB_ICONWARNING : MB_ICONERROR));
}

void RunListRead(const std::function<void()>& read, const std::function<int(const QString& text, int flags)>& message)
{
    try {
        read();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        ShowReadFailure(e, message);
    }
}

IdleMessageOnExit::~IdleMessageOnExit()
{
    if (IMainWindow* main = MainWindow())
        main->SetDefMessage();
}

ListPaintHold::ListPaintHold(QWidget* list) : m_list(list)
{
    if (!qvOption.Progress)
        m_list->setUpdatesEnabled(false);
}

ListPaintHold::~ListPaintHold() { m_list->setUpdatesEnabled(true); }

QAction* MakeGuardedAction(QObject* parent, int image, const QString& caption, std::function<void()> slot)
{
    auto* a = new QAction(image >= 0 ? imgMain(image) : QIcon(), caption, parent);
    QObject::connect(a, &QAction::triggered, parent, [slot = std::move(slot)] { RunGuarded(slot); });
    return a;
}

QToolBar* MakeCommandToolBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return bar;
}

void SetToolButtonMinWidth(QToolBar* bar, int width)
{
    for (QAction* a : bar->actions())
        if (QWidget* b = bar->widgetForAction(a))
            b->setMinimumWidth(width);
}

TqvListView* MakeCommandList(QWidget* parent, const QString& name)
{
    auto* list = new TqvListView(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setRootIsDecorated(false);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

void ConnectCommandList(TqvListView* list, QWidget* window, QAction* open, QMenu* menu, std::function<void()> update)
{
    list->installEventFilter(window);
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, window, [open] { open->trigger(); });
    QObject::connect(list, &QWidget::customContextMenuRequested, window, [menu, update] {
        update();
        menu->popup(QCursor::pos());
    });
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, window, std::move(update));
}

bool HandleListKeys(QEvent* event, const std::function<void()>& open, const std::function<void()>& del)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        RunGuarded(open);
        return true;
    }
    if (key == Qt::Key_Delete) {
        RunGuarded(del);
        return true;
    }
    return false;
}

void LoadWindowSize(TqvForm* form, const QString& key)
{
    if (!form->isNormalState())
        return;
    TqvRegistry reg;
    if (reg.OpenKey(key, true))
        form->resize(reg.GetInteger(QStringLiteral("Width"), form->width()),
                     reg.GetInteger(QStringLiteral("Height"), form->height()));
}

void SaveWindowSize(TqvForm* form, const QString& key)
{
    if (!form->isNormalState())
        return;
    TqvRegistry reg;
    if (!reg.OpenKey(key, true))
        return;
    reg.WriteInteger(QStringLiteral("Width"), form->width());
    reg.WriteInteger(QStringLiteral("Height"), form->height());
}

QList<QTreeWidgetItem*> SelectedTopLevelItems(const QTreeWidget* list)
{
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            out << list->topLevelItem(i);
    return out;
}

void ForEachSelectedRow(QTreeWidget* list, const std::function<bool(QTreeWidgetItem*)>& each)
{
    IMainWindow* main = MainWindow();
    const int total = int(SelectedTopLevelItems(list).size());
    int count = 0;
    while (!EscapePressed()) {
        const QList<QTreeWidgetItem*> items = SelectedTopLevelItems(list);
        if (items.isEmpty())
            break;
        QTreeWidgetItem* item = items.first();
        if (main)
            main->SetLoopMessage(++count, total);
        list->scrollToItem(item);
        if (!each(item))
            break; // the row stays selected
        item->setSelected(false);
    }
}

actions::DeleteOutcome DeleteListRows(QTreeWidget* list, const QList<QTreeWidgetItem*>& items,
                                      const QList<actions::Row>& rows, bool ignoreErrors, actions::DeleteHooks hooks)
{
    hooks.escape = [] { return EscapePressed(); };
    IMainWindow* main = MainWindow();
    hooks.progress = [main](int i, int n) {
        if (main)
            main->SetLoopMessage(i, n);
    };
    WaitCursor cursor;
    const QSignalBlocker block(list);
    actions::DeleteOutcome out = actions::RunDelete(rows, ignoreErrors, hooks);
    for (int idx : out.deleted)
        delete items.at(idx);
    return out;
}

bool WriteListScriptsReporting(TfrmObject* conn, const std::function<bool(TfrmObject* conn, QString& path)>& options,
                               const std::function<int(const QString& text, int flags)>& message,
                               const std::function<ListScriptOutcome(const QString& path, bool one,
                                                                     const ScriptContext& context)>& write)
{
    QString path;
    if (!options(conn, path))
        return false;
    ListScriptOutcome outcome;
    {
        WaitCursor cursor;
        const IdleMessageOnExit idle;
        try {
            outcome = write(path, ScriptOption.OneScript, ScriptContext{conn->session(), conn});
        } catch (const EAbort&) {
            return true; // キャンセル of the question about a character the file cannot hold
        }
    }
    message(ScriptSummaryText(outcome.written, outcome.failures, outcome.grantFailures),
            MB_OK | (outcome.failures.isEmpty() && outcome.grantFailures.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING));
    return true;
}

namespace {

QString ListFailureText(const std::exception& e)
{
    if (const auto* x = dynamic_cast<const Exception*>(&e))
        return x->message();
    return QString::fromUtf8(e.what());
}

} // namespace

bool WriteListScriptObject(ListScriptOutcome& outcome, const QString& who, QFile& file, bool anew,
                           const ScriptContext& context, int type, const QString& database, const QString& schema,
                           const QString& name, const std::function<void()>& grants)
{
    QString failure;
    try {
        WriteListScriptText(outcome, file, anew || !outcome.oneFileBegun, [&](QIODevice* out) {
            failure = OutputScript(context, type, database, schema, name, out, QString(), QString(), ScriptOption.Drop,
                                   QString());
            if (!failure.isEmpty())
                throw Exception(failure);
        });
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        failure = ListFailureText(e);
    }
    if (!failure.isEmpty()) {
        outcome.failures << who + QStringLiteral(": ") + failure; // the next object follows
        return false;
    }
    outcome.oneFileBegun = true;
    ++outcome.written;
    if (grants) {
        try {
            grants();
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            outcome.grantFailures << who + QStringLiteral(": ") + ListFailureText(e); // the script stays
        }
    }
    file.close();
    return true;
}

void WriteListScriptText(ListScriptOutcome& outcome, QFile& file, bool anew, const std::function<void(QIODevice*)>& make)
{
    QBuffer script;
    script.open(QIODevice::WriteOnly);
    make(&script);
    const bool wasOpen = file.isOpen();
    qint64 end = wasOpen ? file.size() : 0;
    try {
        outcome.writer.write(file, MemoryScriptText(script.data()), [&] {
            QDir().mkpath(QFileInfo(file.fileName()).absolutePath());
            if (!file.open(anew ? QIODevice::ReadWrite | QIODevice::Truncate : QIODevice::ReadWrite))
                throw Exception(QStringLiteral("ファイルを開けません: ") + file.fileName() + QStringLiteral("\r\n") +
                                SystemErrorText(file.errorString()));
            end = file.size();
        }, anew);
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        // What the failed write left goes: a file it began is removed (a cut-short script would
        // pass for one), a file it appended to is cut back to its former end.
        if (file.isOpen()) {
            if (end == 0) {
                file.close();
                file.remove();
            } else {
                file.resize(end);
            }
        }
        throw;
    }
}

QWidget* OwnedByConnection(TfrmObject* conn, QWidget* w)
{
    w->setProperty("qvOwnerForm", QVariant::fromValue<QObject*>(conn));
    return w;
}

bool OpenRowWindow(const std::function<QWidget*()>& make, const std::function<void(QWidget*)>& add,
                   const std::function<int(const QString& text, int flags)>& message)
{
    QWidget* w = nullptr;
    try {
        w = make();
    } catch (const EAlreadyShown&) {
        return true; // the window said why it could not open: the loop goes on
    } catch (const EAbort&) {
        return false; // the object's window is open: it came forward, the loop ends
    } catch (const std::exception& e) {
        ShowReadFailure(e, message);
        return true;
    }
    if (w)
        add(w);
    return true;
}

} // namespace qv

namespace qv {

QString AskServerFile(QWidget* parent, const QString& title, const QString& proposed)
{
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("dlgServerFile"));
    dlg.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dlg);
    auto* note = new QLabel(QStringLiteral("ファイルはサーバー上のものです。サーバーのファイルシステムはこのコンピューターの"
                                           "ものとは別なので、ここから参照することはできません。\n"
                                           "サーバー上のファイルのパスを入力して下さい。"),
                            &dlg);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    auto* edit = new QLineEdit(proposed, &dlg);
    edit->setObjectName(QStringLiteral("txtFile"));
    edit->setMinimumWidth(420);
    // The proposal is selected: a path typed or pasted replaces it, End keeps it to add to.
    edit->selectAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(note);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    return edit->text().trimmed();
}

} // namespace qv
