/*
 * Drives the program's windows the way a user does, by clicks, keys and menus, and reports what
 * goes wrong. Commands run through Walker::Step, which lists the windows before and after an
 * action and returns the new ones; WalkOpened and WalkWindow then check those, visit their pages
 * and commands when asked to go deep, and close them. The parts for the main menu, tree, list, SQL
 * window, indexes and generator find the connection window and build on that chain. Each Step
 * overwrites m_lastBefore, so WalkOpened belongs directly after the Step whose windows it gets.
 * Commands can destroy windows and actions, hence the QPointer guards tested again after steps.
 */
#include "support/key_helper.h"
#include "support/list_rows.h"
#include "walk_driver_helper.h"

#include "walk_monitor_helper.h"

#include "services/application.h"
#include "shell/main_window.h"
#include "services/qvform.h"
#include "services/registered_windows.h"
#include "connection/object_window.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "controls/string_editor.h"
#include "sql/table_list_window.h"
#include "tables/table_window.h"
#include "tools/generate/data_generate_window.h"
#include "services/object_types.h"
#include <QListWidget>
#include "controls/export/export_dialogs.h"
#include "controls/inputs/inputs.h"
#include "platform/textcodec.h"
#include "platform/xlsx/xlsx.h"
#include "services/options.h"
#include "platform/db/query.h"
#include "sql/sql_window.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_treeview.h"
#include "editor/editor_strings.h"
#include "editor/view/editor.h"
#include "objects/security_list_window.h"
#include "admin/backup/dblist_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/storage/storage_window.h"
#include "connection/script_output_options.h"
#include <QCheckBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <cmath>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QInputMethodEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace qvwalk {

namespace {

qv::TfrmMain* Main() { return qv::TfrmMain::instance(); }

// Reduces a caption to its bare words so that captions compare and print alike.
QString Plain(const QString& caption)
{
    // The bracketed form goes first: "開く(&O)..." becomes "開く...", then "開く". Were the "&" removed
    // first, "(O)" would stay behind. A caption such as "&Open..." has no brackets and ends as
    // "Open". A caption of dots alone ends empty, which callers must expect.
    QString t = caption;
    t.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    t.remove(QLatin1Char('&'));
    t.remove(QStringLiteral("..."));
    return t.trimmed();
}

// The name a command carries in the report: its caption with the object name in brackets, as in
// "SQL実行 [actViewSQL]", so that the same caption in two windows can be told apart.
QString CommandName(QAction* a)
{
    const QString text = Plain(a->text());
    const QString name = a->objectName();
    // Without a caption the object name serves, then the tool tip. What has neither is described
    // by its icon and its parent, so that the report still leads to the action.
    if (text.isEmpty()) {
        if (!name.isEmpty())
            return name;
        if (!Plain(a->toolTip()).isEmpty())
            return Plain(a->toolTip());
        QObject* owner = a->parent();
        // A negative index means that the icon was not recognised; then the icon's own name is
        // printed, or "?" when that is empty too.
        const int image = Monitor::instance().imageIndexOf(a->icon());
        return QStringLiteral("(action without caption, icon %1, of %2)")
            .arg(image >= 0 ? QString::number(image) : a->icon().name().isEmpty() ? QStringLiteral("?") : a->icon().name())
            .arg(owner ? (owner->objectName().isEmpty() ? QString::fromLatin1(owner->metaObject()->className()) : owner->objectName())
                       : QStringLiteral("nobody"));
    }
    return name.isEmpty() ? text : text + QStringLiteral(" [") + name + QLatin1Char(']');
}

// Compared after Plain, so "終了(&X)" matches as well as "終了".
bool IsExit(const QString& caption) { return Plain(caption) == QStringLiteral("終了"); }

// The menus an action stands in set its state again, as they do each time a user opens them.
void RefreshState(QAction* a)
{
    // The signal alone is sent and the menu stays closed. Objects that are no menu, such as tool
    // bars, are passed over by the cast, so an action standing in no menu keeps the state it has.
    for (QObject* o : a->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            emit menu->aboutToShow();
}

// Windows that a step may open: the MDI children and the visible top-level windows other than
// the main window, menus and modal dialogs.
QList<QWidget*> OpenWindows()
{
    // MDI children are listed by the widget inside the frame, whether shown or not. Code that
    // needs the frame goes through FrameOf.
    QList<QWidget*> out;
    if (qv::TfrmMain* m = Main())
        for (QMdiSubWindow* s : m->mdiArea()->subWindowList())
            if (s->widget())
                out << s->widget();
    for (QWidget* t : QApplication::topLevelWidgets()) {
        // A frame that is itself a top-level window is left out, because the loop above works with
        // the inner widgets and a frame listed here would count one window twice.
        if (!t->isVisible() || t == Main() || qobject_cast<QMenu*>(t) || t->isModal() ||
            t->windowType() == Qt::ToolTip || t->windowType() == Qt::Popup || t->inherits("QMdiSubWindow"))
            continue;
        out << t;
    }
    return out;
}

// The MDI frame around a window, or the window itself when it stands alone. Title, visibility and
// closing are asked of the frame, since an inner widget can be hidden while its frame is still on
// the screen.
QWidget* FrameOf(QWidget* w)
{
    if (auto* s = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        return s;
    return w;
}

// Windows that have no task-bar button, each with its reason.
const QHash<QString, QString>& WithoutTaskButton()
{
    // The keys are class names with their namespace, exactly as metaObject()->className() returns
    // them; a key without "qv::" would match nothing.
    static const QHash<QString, QString> list = {
        {QStringLiteral("qv::TfrmField"), QStringLiteral("the tables-and-columns browser: a stay-on-top window of the connection window, not a child window")},
        {QStringLiteral("qv::TfrmTemplate"), QStringLiteral("the SQL reference: a stay-on-top window of the main window, not a child window")},
        {QStringLiteral("qv::TfrmSample"), QStringLiteral("the sample source: a stay-on-top window without a task button")},
    };
    return list;
}

// Every window the program opens has its button on the task bar while it is open: a button
// whose data is the window (TqvForm::CreateTaskButton), shown.
void CheckTaskButton(QWidget* w)
{
    if (WithoutTaskButton().contains(QString::fromLatin1(w->metaObject()->className())))
        return;
    M().checked(QStringLiteral("task button"));
    QToolBar* bar = Main() ? Main()->tolTask() : nullptr;
    if (!bar)
        return;
    // An action whose data holds no object yields a null pointer here and so cannot match the
    // window. A button that exists but is hidden does not count.
    for (QAction* a : bar->actions())
        if (a->data().value<QObject*>() == w && a->isVisible())
            return;
    M().fail(QStringLiteral("the window has no button on the task bar while it is open"));
}

// The enabled items of an open popup menu (its submenus by their own items), in order.
QStringList EnabledItems(QMenu* menu)
{
    // A disabled item is kept and marked " (無効)", so two lists compared with each other differ
    // when an item's state differs, not just when its caption does. Separators, hidden items and
    // the entries for open windows are left out.
    QStringList out;
    if (!menu)
        return out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || a->property("windowItem").toBool())
            continue;
        out << Plain(a->text()) + (a->isEnabled() ? QString() : QStringLiteral(" (無効)"));
    }
    return out;
}

// The text of every editable editor of a window.
struct EditorText {
    // Guarded, because the command run after this was taken may destroy the editor; the text is a
    // copy and stays usable.
    QPointer<qv::TEditor> editor;
    QString text;
};
QList<EditorText> EditorTexts(QWidget* w)
{
    // Taken before a command and handed to CheckUndo afterwards. Hidden and read-only editors are
    // left out, as a user cannot undo there; a null window gives an empty list.
    QList<EditorText> out;
    if (!w)
        return out;
    for (qv::TEditor* e : w->findChildren<qv::TEditor*>())
        if (e->isVisible() && !e->ReadOnly())
            out << EditorText{e, e->Lines().ToStringList().join(QLatin1Char('\n'))};
    return out;
}

// Joined with a plain line feed, so two texts compare by their lines whatever line break the
// editor uses.
QString TextOf(qv::TEditor* e) { return e->Lines().ToStringList().join(QLatin1Char('\n')); }

// After a command that changed an editor's text: Ctrl+Z to the editor brings the text before the
// command back; after a redo, the main menu's 元に戻す does the same.
void CheckUndo(const QList<EditorText>& before, const QString& command)
{
    // For a text "a" that the command turned into "b", Ctrl+Z must give "a", redo must give "b"
    // again, and the menu's undo must give "a" once more. Editors that the command left unchanged,
    // hid or destroyed are passed over.
    for (const EditorText& b : before) {
        qv::TEditor* e = b.editor;
        if (!e || !e->isVisible() || TextOf(e) == b.text)
            continue;
        // Kept so that the redo below can be seen to reach the command's result before the menu's
        // undo is judged.
        const QString after = TextOf(e);
        M().checked(QStringLiteral("undo restores"));
        e->setFocus();
        qvtest::pressKey(e, Qt::Key_Z, Qt::ControlModifier);
        Monitor::settle();
        // Handling the key may have destroyed the editor, so the raw pointer may be used again
        // only after this test.
        if (!b.editor)
            return;
        if (TextOf(e) != b.text) {
            M().fail(QStringLiteral("after \"%1\" changed the editor's text, Ctrl+Z does not bring it back (%2 characters before, %3 after the command, %4 after Ctrl+Z)")
                         .arg(command)
                         .arg(b.text.size())
                         .arg(after.size())
                         .arg(TextOf(e).size()));
            // Once the key has failed, the text is no longer the one the menu test starts from, so
            // that second half is left out for this editor.
            continue;
        }
        // Again through the menu: the change redone, then 元に戻す.
        e->setFocus();
        // The redo action is used when the editor itself has something to redo. Its state is
        // refreshed first, since no menu has been opened that would have updated it.
        if (QAction* redo = Main() ? Main()->action(QStringLiteral("actEditRedo")) : nullptr; redo && e->CanRedo()) {
            RefreshState(redo);
            redo->trigger();
            Monitor::settle();
        }
        QAction* undo = Main() ? Main()->action(QStringLiteral("actEditUndo")) : nullptr;
        // If the redo did not bring the command's text back, there is nothing for the menu's undo
        // to take away, and it is not judged.
        if (!b.editor || !undo || TextOf(e) != after)
            continue;
        M().checked(QStringLiteral("undo restores"));
        e->setFocus();
        RefreshState(undo);
        // A disabled action ignores trigger(), so this is reported by itself instead of as an undo
        // that restored the wrong text.
        if (!undo->isEnabled())
            M().fail(QStringLiteral("after \"%1\" changed the editor's text, the menu's 元に戻す is disabled").arg(command));
        else {
            undo->trigger();
            Monitor::settle();
            if (b.editor && TextOf(e) != b.text)
                M().fail(QStringLiteral("after \"%1\" changed the editor's text, the menu's 元に戻す does not bring it back").arg(command));
        }
    }
}

// Commands that replace an editor's text and are no edit (Ctrl+Z does not undo them), each with
// its reason.
const QHash<QString, QString>& NotAnEdit()
{
    // Keyed by the caption as Plain returns it, without its mnemonic; WalkCommands looks commands
    // up here before it calls CheckUndo.
    static const QHash<QString, QString> list = {
        {QStringLiteral("戻す"), QStringLiteral("loads the object again after the user confirmed 全ての変更を取り消しますか？")},
    };
    return list;
}

// Closes the popup menu that is open, as Esc does, and leaves the menu bar.
void CloseMenus(QWidget* focus)
{
    // One Esc closes one level, so a submenu and its parent need one each. After three tries a
    // popup still open is closed directly, so that it cannot swallow the keys of the next test.
    for (int i = 0; i < 3; ++i)
        if (QWidget* p = QApplication::activePopupWidget())
            Monitor::sendKey(p, Qt::Key_Escape);
    if (QWidget* p = QApplication::activePopupWidget())
        p->close();
    // With its popup closed a menu bar can keep a title active and would take the next letter
    // typed; one more Esc ends that.
    if (Main() && Main()->menuBar()->activeAction())
        Monitor::sendKey(Main()->menuBar(), Qt::Key_Escape);
    // The popup gave the activation back to the main window, as the window system does.
    // (The offscreen platform delivers the popup's activation late and leaves the closed popup
    // the active window: the activation goes back once its events are handled.)
    Monitor::settle();
    if (Main() && QApplication::activeWindow() != Main())
        QApplication::setActiveWindow(Main());
    if (focus)
        focus->setFocus();
}

} // namespace

// Opens each menu of the main window twice, by a click on its title and by its Alt letter, and
// compares the items shown. The click is the reference: what the key shows must equal it, in
// wording, order and state.
void Walker::CheckMenusByKey(const QString& name, QWidget* window)
{
    qv::TfrmMain* m = Main();
    if (!m)
        return;
    // The program's window active, and the window's input in it: its editor where it has one
    // (a user types there), else the control the window gave the focus, else its first one.
    Monitor::settle();
    if (QApplication::activeWindow() != m)
        QApplication::setActiveWindow(m);
    // Guarded, because a menu's handlers may destroy the control that is to get the focus back
    // between the two openings.
    QPointer<QWidget> focus;
    if (window) {
        for (qv::TEditor* e : window->findChildren<qv::TEditor*>())
            if (!focus && e->isVisible() && !e->ReadOnly())
                focus = e;
        if (!focus && window->focusWidget() && window->focusWidget()->isVisible())
            focus = window->focusWidget();
        // The last choice is the first visible, enabled control that Tab reaches. Strong and wheel
        // focus contain the tab bit and pass the test too.
        if (!focus)
            for (QWidget* c : window->findChildren<QWidget*>())
                if (!focus && c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus))
                    focus = c;
    }
    // Reached when no window was given or it has no control to focus; whatever holds the focus now
    // is then used, and failing that the key goes to the main window.
    if (!focus)
        focus = QApplication::focusWidget();
    if (focus)
        focus->setFocus();
    QMenuBar* bar = m->menuBar();
    for (QAction* top : bar->actions()) {
        QMenu* menu = top->menu();
        // The mnemonic of "ファイル(&F)" is Alt+F. A title without "&" gives an empty sequence, and
        // such a menu is passed over, since there is no key to compare with.
        const QKeySequence key = QKeySequence::mnemonic(top->text());
        if (!menu || !top->isVisible() || !top->isEnabled() || key.isEmpty())
            continue;
        // A control of the window with the same letter takes the key first, as on the desktop.
        QString taken;
        if (window)
            for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                if (taken.isEmpty() && b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == key)
                    taken = Plain(b->text());
        // This is noted and not counted as a failure: the letter belongs to the button while this
        // window has the focus, so the key says nothing about the menu.
        if (!taken.isEmpty()) {
            M().setContext(name, QStringLiteral("menu %1: by click and by %2").arg(Plain(top->text()), key.toString()));
            M().emitLine(QStringLiteral("note"), QStringLiteral("the window's own \"%1\" takes %2").arg(taken, key.toString()));
            continue;
        }
        M().setContext(name, QStringLiteral("menu %1: by click and by %2").arg(Plain(top->text()), key.toString()));
        M().progress();
        // A click on its title.
        if (focus)
            focus->setFocus();
        Monitor::click(bar, bar->actionGeometry(top).center());
        QStringList clicked;
        // Another popup than this title's own menu leaves the list empty, and the comparison is
        // then left out below.
        if (QApplication::activePopupWidget() == menu)
            clicked = EnabledItems(menu);
        CloseMenus(focus);
        // Alt and its letter, to the widget that has the focus, as the window system sends it.
        QWidget* target = focus ? focus.data() : static_cast<QWidget*>(m);
        // A mnemonic is a single combination, so its first element holds both the letter and the
        // Alt modifier.
        const QKeyCombination kc = key[0];
        qvtest::pressKey(target, int(kc.key()), kc.keyboardModifiers());
        QStringList keyed;
        // Read before CloseMenus runs, because afterwards no popup is active and the answer would
        // be lost.
        const bool opened = QApplication::activePopupWidget() == menu;
        if (opened)
            keyed = EnabledItems(menu);
        CloseMenus(focus);
        if (clicked.isEmpty())
            continue; // the click opened nothing (no title geometry): nothing to compare
        M().checked(QStringLiteral("menu by its Alt key"));
        if (!opened)
            M().fail(QStringLiteral("%1 does not open the menu %2 (the focus in %3)")
                         .arg(key.toString(), Plain(top->text()), QString::fromLatin1(target->metaObject()->className())));
        else if (keyed != clicked) {
            QStringList differ;
            // Running to the longer list, with value() giving an empty string past the end, makes
            // an item present in one list alone show up too: clicked {A, B} against keyed {A}
            // reports "B ≠ " with nothing after it.
            for (int i = 0; i < qMax(keyed.size(), clicked.size()); ++i)
                if (keyed.value(i) != clicked.value(i))
                    differ << QStringLiteral("%1 ≠ %2").arg(clicked.value(i), keyed.value(i));
            M().fail(QStringLiteral("the menu %1 opened by %2 shows other items than by a click (click ≠ key): %3")
                         .arg(Plain(top->text()), key.toString(), differ.join(QStringLiteral(", "))));
        }
    }
}

// Class and title as text, for the report and for contexts. Callers take it while the window lives
// and can go on using it once the window is gone. The frame's title comes first because that is
// what a user sees.
QString Walker::NameOf(QWidget* w)
{
    if (!w)
        return QStringLiteral("(gone)");
    QString title = FrameOf(w)->windowTitle();
    if (title.isEmpty())
        title = w->windowTitle();
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + title + QLatin1Char('"');
}

// The commands that can be run from a menu now, with submenus flattened in place. Disabled and
// hidden items are left out, so a result depends on the moment: callers activate the right window
// first.
QList<QAction*> Walker::Commands(QMenu* menu)
{
    QList<QAction*> out;
    if (!menu)
        return out;
    emit menu->aboutToShow(); // the menu sets its items' states as it opens
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
            continue;
        if (a->property("windowItem").toBool())
            continue; // the ウィンドウ menu's entries of the open windows
        // The recursion sends the submenu its own aboutToShow, so items filled or enabled as it
        // opens are seen too. A submenu's title is not itself a command.
        if (QMenu* sub = a->menu())
            out << Commands(sub);
        else
            out << a;
    }
    return out;
}

// Asks for the context menu at a point, as a right click does, and returns it hidden again; its
// actions can still be triggered. The menu must be shown without a wait for its choice, since the
// lines after the event run only once the handler has returned.
QMenu* Walker::ContextMenu(QWidget* viewport, QPoint pos)
{
    // A popup left from before would otherwise be taken for the menu asked for here.
    if (QWidget* p = QApplication::activePopupWidget())
        p->hide();
    QContextMenuEvent e(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos), Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
    // Null when the handler showed no menu, which callers report or skip.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu)
        menu->hide();
    return menu;
}

// The frame of the first connection window among the MDI children, or null when there is none, as
// after the log-off.
QWidget* Walker::ConnectionFrame() const
{
    qv::TfrmMain* m = Main();
    if (!m)
        return nullptr;
    for (QWidget* c : m->MDIChildren())
        if (qobject_cast<qv::TfrmObject*>(c))
            return FrameOf(c);
    return nullptr;
}

// Makes the connection window current before a command that depends on it. Without a connection
// window this does nothing, because the cast of a null frame is null.
void Walker::ActivateConnection()
{
    if (auto* s = qobject_cast<QMdiSubWindow*>(ConnectionFrame()))
        Main()->mdiArea()->setActiveSubWindow(s);
}

// Runs one action between two looks at the program and returns the windows it opened. The order
// matters: context and baseline come first, then the action, then the events it left behind, and
// last the checks and the comparison of windows.
QList<QPointer<QWidget>> Walker::Step(const QString& window, const QString& command, const std::function<void()>& act)
{
    M().setContext(window, command);
    M().emitLine(QStringLiteral("command"), QString());
    // Guarded: a window freed by the command must not pass for one it opened at the same address.
    QList<QPointer<QWidget>> before;
    for (QWidget* w : OpenWindows())
        before << w;
    // Kept for WalkOpened, which compares with it after the opened windows are closed again. The
    // next Step replaces it.
    m_lastBefore = M().listing();
    // What a command raises reaches the user as it does from a menu click: through the
    // application's handler, in the error box that the answerer then meets.
    M().stepStarted();
    // An exception must not leave this function: the walk would end there, and stepEnded and the
    // checks below would not run for this command.
    try {
        act();
    } catch (...) {
        qv::HandleException(std::current_exception());
    }
    M().stepEnded();
    // Windows and deletions can come from events still queued when the action returns; judging
    // before they are handled would miss a window or list one about to go.
    Monitor::settle();
    M().checkAfterStep();
    M().checkStepStatements();
    M().progress();
    QList<QPointer<QWidget>> opened;
    for (QWidget* w : OpenWindows()) {
        bool known = false;
        // A guard emptied during the action matches nothing, so a new window at a freed address
        // counts as opened.
        for (const QPointer<QWidget>& b : before)
            known = known || (b && b.data() == w);
        if (!known)
            opened << w;
    }
    return opened;
}

// Walks the windows a Step returned, then compares the program with its state before that step.
// Nothing opened means nothing to compare.
void Walker::WalkOpened(const QList<QPointer<QWidget>>& opened, bool deep)
{
    if (opened.isEmpty())
        return;
    // Copied at once, because the walk below runs steps of its own and each of them overwrites
    // m_lastBefore.
    const Listing before = m_lastBefore;
    QStringList names;
    for (const QPointer<QWidget>& w : opened)
        if (w) {
            // The name is taken before the walk, which normally ends with the window closed. A
            // window that vanished while an earlier one was walked is passed over.
            names << NameOf(w);
            WalkWindow(w, deep);
        }
    M().checkListing(before, names.join(QStringLiteral(", ")));
}

// Checks one window, walks it when deep is set, and closes it. Windows opened from inside a deep
// walk are walked without it, which keeps the recursion from going from window to window without
// end.
void Walker::WalkWindow(QWidget* w, bool deep)
{
    QPointer<QWidget> guard = w;
    const QString name = NameOf(w);
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    M().setContext(name, QStringLiteral("open"));
    // A message box has no pages or commands to walk: its text is judged, it is closed, and the
    // normal path is left. An empty reason means that the text is not on the allow-list.
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        // A box shown without a modal loop: checked against the allow-list like the others.
        const QString reason = AllowedReason(name, box->text());
        M().checked(QStringLiteral("allow-list"));
        M().emitLine(QStringLiteral("box"), box->text());
        if (reason.isEmpty())
            M().fail(QStringLiteral("unexpected message box (not modal) in %1: %2").arg(WindowClassOf(M().window()), box->text()));
        box->close();
        return;
    }
    M().emitLine(QStringLiteral("window"), cls);
    M().checkWindow(FrameOf(w), name, false);
    M().checkAfterStep();
    CheckTaskButton(w);
    // A window that stands in for one not built says only that: it opens nothing.
    if (qobject_cast<qv::TfrmPlaceholder*>(w) || qobject_cast<qv::TfrmToolPlaceholder*>(w))
        M().fail(QStringLiteral("a placeholder window opened in place of the command's window"));
    // A class is walked deeply once, because its commands are the same in each window of it.
    // OpenObjects empties the list before each object to have them all walked.
    if (deep && !m_deepDone.contains(cls)) {
        m_deepDone << cls;
        // Kept apart from m_deepDone, which OpenObjects clears: the menus are compared once per
        // class even when many objects of one kind are opened. Windows outside the MDI area are
        // left out, as the main menu does not merge with them.
        if (qobject_cast<QMdiSubWindow*>(FrameOf(w)) && !m_keyMenusDone.contains(cls)) {
            m_keyMenusDone << cls;
            CheckMenusByKey(name, w);
        }
        // Pages come before commands, so that controls built when their page first shows exist
        // when the commands are collected. Each stage may close the window, hence the guard
        // between them.
        VisitPages(w, name);
        if (guard)
            WalkCommands(w, name);
        if (guard)
            ListScripts(w, name);
    }
    if (guard)
        Close(w, name);
    else
        M().emitLine(QStringLiteral("note"), QStringLiteral("the window closed during its walk"));
}

namespace {
// A script file the program wrote, read in the encoding of its options.
QString FileText(const QString& path)
{
    // A file that cannot be opened gives an empty text, so a caller looking for a word in it
    // reports the file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return qv::TextEncoding::fromOption(qv::qvOption.Encoding).decode(file.readAll());
}
} // namespace

// Picks the list and script command of the windows that can write scripts for a selection of rows.
// A window of another class leaves both null and nothing is done.
void Walker::ListScripts(QWidget* w, const QString& name)
{
    QTreeWidget* list = nullptr;
    QAction* script = nullptr;
    if (auto* d = qobject_cast<qv::TfrmDbList*>(w)) {
        list = d->lstDataBase;
        script = d->actScript;
    } else if (auto* j = qobject_cast<qv::TfrmJobList*>(w)) {
        // Each page's rows: the jobs, then the shared schedules, each file of which adds one.
        QPointer<qv::TfrmJobList> guard = j;
        // Remembered so that the window is left on the page it was found on.
        QWidget* const page = j->pagJobList->currentWidget();
        j->pagJobList->setCurrentWidget(j->tabJob);
        ListScripts(w, name, j->lstJob, j->actScript, QString());
        if (!guard)
            return;
        j->pagJobList->setCurrentWidget(j->tabSchedule);
        // Files from the schedules must each contain this call. The jobs page passes an empty
        // string, which turns the content test off.
        ListScripts(w, name, j->lstSchedule, j->actScript, QStringLiteral("sp_add_schedule"));
        if (guard)
            j->pagJobList->setCurrentWidget(page);
        return;
    } else if (auto* u = qobject_cast<qv::TfrmUserList*>(w)) {
        list = u->lstObject;
        script = u->actScript;
    } else if (auto* st = qobject_cast<qv::TfrmStorage*>(w)) {
        list = st->lstObject;
        script = st->actScript;
    }
    if (list && script)
        ListScripts(w, name, list, script, QString());
}

// Selects all the rows, runs the script command with its options dialog answered, and examines the
// files written. eachHolds is a text that must occur in each file, or empty when size alone is
// judged.
void Walker::ListScripts(QWidget* w, const QString& name, QTreeWidget* list, QAction* script, const QString& eachHolds)
{
    // An empty list is a skip and not a failure: with no row selected the command has nothing to
    // write.
    if (list->topLevelItemCount() == 0) {
        M().emitLine(QStringLiteral("skip"), QStringLiteral("スクリプト出力: the list is empty"));
        return;
    }
    QPointer<QWidget> guard = w;
    // Every row, chosen as a user chooses them: Ctrl+A in the list.
    list->setFocus();
    Monitor::sendKey(list, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    RefreshState(script);
    if (!script->isEnabled()) {
        M().fail(QStringLiteral("スクリプト出力 is not enabled with every row of the list selected"));
        return;
    }
    // Removed with its content when this function returns. The "scripts" folder named below is not
    // created here, so if the program does not create it either, no file is found and that is
    // reported.
    QTemporaryDir dir;
    // The options dialog: the walk's folder typed in, one file per object, then OK.
    class Filler : public QObject {
    public:
        QString folder;
        // Installed on the application, this sees the events of its objects, and it returns false
        // so that they go on to their receivers. It answers the dialog while the script command's
        // trigger() may still be waiting for it.
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                if (auto* dlg = qobject_cast<qv::TfrmScriptOption*>(o)) {
                    // The answer runs later from the event queue, when the dialog may be gone and
                    // this local filter too. So the dialog is guarded and the folder copied, and
                    // the filter itself is not captured.
                    QPointer<qv::TfrmScriptOption> d = dlg;
                    const QString f = folder;
                    // Queued, because at the Show event the dialog is still being shown; the call
                    // then runs from the dialog's own event loop.
                    QMetaObject::invokeMethod(qApp, [d, f] {
                        if (!d)
                            return;
                        d->chkOneScript->setChecked(false);
                        d->txtDir->setFocus();
                        d->txtDir->selectAll();
                        // A commit string enters the whole path as one input and replaces the
                        // selection. It needs no key code for each character of the path.
                        QInputMethodEvent typed(QString(), {});
                        typed.setCommitString(f);
                        QApplication::sendEvent(d->txtDir, &typed);
                        Monitor::click(d->btnOk);
                    }, Qt::QueuedConnection);
                }
            return false;
        }
    } filler;
    filler.folder = dir.path() + QStringLiteral("/scripts");
    // The filter is in place for this one step; left installed, it would also answer the same
    // dialog when another command opens it.
    qApp->installEventFilter(&filler);
    Step(name, QStringLiteral("スクリプト出力 of every row, its options answered with a folder and OK"), [&] {
        if (script)
            script->trigger();
    });
    qApp->removeEventFilter(&filler);
    if (!guard)
        return;
    M().checked(QStringLiteral("list scripts: a file written, none empty"));
    int files = 0;
    for (QDirIterator it(filler.folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        ++files;
        // An empty file is reported as empty and not also as lacking the text, so one cause gives
        // one failure.
        if (QFileInfo(file).size() == 0)
            M().fail(QStringLiteral("スクリプト出力 left an empty script file: ") + QDir(filler.folder).relativeFilePath(file));
        else if (!eachHolds.isEmpty() && !FileText(file).contains(eachHolds))
            M().fail(QStringLiteral("スクリプト出力 wrote a file without ") + eachHolds + QStringLiteral(": ") +
                     QDir(filler.folder).relativeFilePath(file));
    }
    if (files == 0)
        M().fail(QStringLiteral("スクリプト出力 of every row wrote no script file"));
}

// Shows each page of the window's tab controls in turn, takes a picture of it, and puts the first
// page back. Disabled and hidden tabs are left out, as a user cannot reach them.
void Walker::VisitPages(QWidget* w, const QString& name)
{
    QPointer<QWidget> guard = w;
    // findChildren goes down through the levels, so a tab control inside another is met both from
    // its parent page and from the loop at the end. The set makes it visited once.
    QSet<QTabWidget*> seen;
    std::function<void(QTabWidget*)> visit = [&](QTabWidget* tabs) {
        if (seen.contains(tabs))
            return;
        seen.insert(tabs);
        const int original = tabs->currentIndex();
        for (int i = 0; i < tabs->count() && guard; ++i) {
            if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
                continue;
            const QString page = Plain(tabs->tabText(i));
            Step(name, QStringLiteral("page ") + page, [&] {
                QTabBar* bar = tabs->tabBar();
                Monitor::click(bar, bar->tabRect(i).center());
                // A click outside the visible part of the bar hits no tab; setting the index
                // directly still shows the page.
                if (tabs->currentIndex() != i) // a tab bar outside the visible area
                    tabs->setCurrentIndex(i);
            });
            if (!guard)
                return;
            M().savePng(FrameOf(w), name + QStringLiteral("_") + page);
            // Inner tab controls are visited while their page is in front, because they are
            // visible only then.
            if (QWidget* p = tabs->widget(i))
                for (QTabWidget* inner : p->findChildren<QTabWidget*>())
                    if (inner->isVisible())
                        visit(inner);
        }
        // The count is tested again, since showing the pages may have removed some and the old
        // index could then point past the end.
        if (guard && original >= 0 && original < tabs->count())
            tabs->setCurrentIndex(original);
    };
    for (QTabWidget* t : w->findChildren<QTabWidget*>())
        if (guard && t->isVisible())
            visit(t);
}

// Collects the commands a window offers and runs each one, walking what it opens. They are
// collected before the first one runs, because a command can change menus and bars while they are
// being read.
void Walker::WalkCommands(QWidget* w, const QString& name)
{
    QPointer<QWidget> guard = w;
    // The window's own menu and its tool bars' and tool buttons' commands, each once.
    QList<QAction*> commands;
    QMenu* merge = nullptr;
    if (auto* form = qobject_cast<qv::TqvForm*>(w))
        merge = form->MergeMenu();
    // One action often stands both in the menu and on a bar. The contains test keeps it from
    // running twice, and an action that just opens a menu is replaced by that menu's items
    // elsewhere.
    auto add = [&](QAction* a) {
        if (a && !a->isSeparator() && !commands.contains(a) && !a->menu())
            commands << a;
    };
    if (merge)
        for (QAction* a : Commands(merge))
            add(a);
    QList<QToolButton*> buttons;
    for (QToolBar* t : w->findChildren<QToolBar*>())
        for (QAction* a : t->actions()) {
            auto* tb = qobject_cast<QToolButton*>(t->widgetForAction(a));
            if (QMenu* sub = a->menu())
                for (QAction* s : Commands(sub))
                    add(s);
            // For a normal action the bar makes a button whose default action is that action. Any
            // other button was placed as a widget: its own default action is the command, and if
            // it has none the button is clicked later.
            if (tb && tb->defaultAction() != a) {
                // A tool button placed in the bar as a widget: its own click is the command.
                if (tb->defaultAction())
                    add(tb->defaultAction());
                else if (tb->isVisible())
                    buttons << tb;
            } else if (!a->menu() && (!t->widgetForAction(a) || tb)) {
                // Reached for an action with a normal button or with no widget at all. An action
                // that carries another control, such as a combo box or a field, is no command and
                // falls through.
                add(a);
            }
        }
    for (QToolButton* b : w->findChildren<QToolButton*>()) {
        // Buttons that sit directly in a tool bar were handled above, and those of a tab bar
        // scroll its tabs.
        if (qobject_cast<QToolBar*>(b->parentWidget()) || b->inherits("QTabBar") || qobject_cast<QTabBar*>(b->parentWidget()))
            continue;
        if (b->defaultAction())
            add(b->defaultAction());
        else if (b->isVisible())
            buttons << b;
        if (b->menu())
            for (QAction* s : Commands(b->menu()))
                add(s);
    }
    // Found so that it can be skipped in the loop: it would end the walk of this window early.
    // Close uses it as the last step.
    QAction* exit = nullptr;
    for (QAction* a : commands)
        if (IsExit(a->text()))
            exit = a;
    for (QAction* a : commands) {
        if (!guard)
            return;
        RefreshState(a);
        // Asked again just before the run, because an earlier command may have changed what is
        // possible now.
        if (a == exit || !a->isEnabled() || !a->isVisible())
            continue;
        QPointer<QAction> pa = a;
        // Taken for each command anew, since the texts it starts from are those the previous one
        // left.
        const QList<EditorText> texts = EditorTexts(w);
        const QList<QPointer<QWidget>> opened = Step(name, CommandName(a), [&] {
            if (pa)
                pa->trigger();
            // Triggered twice, a switch ends as it began and later commands meet the window
            // unchanged. The first trigger may have destroyed or disabled the action.
            if (pa && pa->isCheckable() && pa->isEnabled())
                pa->trigger(); // a switch goes back to its state
        });
        // The undo is tried when no window opened, because an open window would have the keyboard,
        // and what it does to the text is not this command's own edit.
        if (guard && opened.isEmpty() && !NotAnEdit().contains(Plain(a->text())))
            CheckUndo(texts, CommandName(a));
        WalkOpened(opened, false);
        // The remaining commands belong to the closed window and may be gone with it, so the walk
        // of this window ends here.
        if (!guard) {
            M().emitLine(QStringLiteral("note"), QStringLiteral("the window closed by this command"));
            return;
        }
    }
    for (QToolButton* b : buttons) {
        if (!guard)
            return;
        QPointer<QToolButton> pb = b;
        if (!b->isEnabled() || !b->isVisible() || IsExit(b->text()))
            continue;
        // A button captioned "..." shows why the label has several sources: Plain leaves nothing
        // of it, so the raw caption "..." is used. Without any caption the tool tip serves, then
        // the object name, then a fixed phrase.
        QString label = Plain(b->text().isEmpty() ? b->toolTip() : b->text());
        if (label.isEmpty())
            label = !b->text().isEmpty() ? b->text() : b->objectName().isEmpty() ? QStringLiteral("(button without caption)") : b->objectName();
        const QList<QPointer<QWidget>> opened = Step(name, QStringLiteral("button ") + label, [&] {
            if (pb)
                Monitor::click(pb);
        });
        WalkOpened(opened, false);
    }
}

// Closes a window as a user would and checks that it went. When a question kept it open it is
// closed again with the answer いいえ, and a window that stays even then is reported and removed by
// force.
void Walker::Close(QWidget* w, const QString& name)
{
    QPointer<QWidget> guard = w;
    QWidget* frame = FrameOf(w);
    QPointer<QWidget> guardFrame = frame;
    QAction* exit = nullptr;
    QAbstractButton* exitButton = nullptr;
    // With the switch off, or when the window has no 終了 of its own, both pointers stay null and
    // the frame is closed instead. An action is preferred to a button.
    if (m_closeByExit) {
        for (QAction* a : w->findChildren<QAction*>())
            if (IsExit(a->text()) && a->isEnabled())
                exit = a;
        if (!exit)
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (IsExit(b->text()) && b->isEnabled() && b->isVisible())
                    exitButton = b;
    }
    const QString how = exit || exitButton ? QStringLiteral("close: 終了") : QStringLiteral("close: frame");
    // Held in a lambda because the second try must use the same way of closing as the first.
    auto closeOnce = [&] {
        if (exit)
            exit->trigger();
        else if (exitButton)
            Monitor::click(exitButton);
        else if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
            // The frame's own close (its system menu's 閉じる, as the title bar's button does).
            QAction* close = nullptr;
            // The close entry is recognised by its standard shortcut or by its caption in either
            // language, as the caption depends on the translation loaded. If none is enabled, the
            // frame is closed directly.
            if (QMenu* sys = sub->systemMenu())
                for (QAction* a : sys->actions())
                    if (a->isEnabled() && (a->shortcut() == QKeySequence(QKeySequence::Close) || Plain(a->text()).contains(QStringLiteral("閉じる")) || Plain(a->text()).contains(QStringLiteral("Close"))))
                        close = a;
            if (close)
                close->trigger();
            else
                sub->close();
        } else
            frame->close();
    };
    // Counted before the close, so that a window which asked something can be told from one that
    // simply did not close. The second try is made for the first kind alone.
    const int boxes = M().boxesAnswered();
    Step(name, how, closeOnce);
    // A changed window asks first: answered "compile" it may stay open with the compile's
    // message; the close is tried again, answered "no".
    if (guardFrame && guardFrame->isVisible() && M().boxesAnswered() > boxes && M().answerPolicy() != Answer::No) {
        // The policy belongs to the whole run, so it is put back at once; otherwise later windows
        // would be answered いいえ as well.
        const Answer saved = M().answerPolicy();
        M().setAnswer(Answer::No);
        Step(name, how + QStringLiteral(" (questions answered いいえ)"), closeOnce);
        M().setAnswer(saved);
    }
    if (guardFrame && guardFrame->isVisible()) {
        // The frame still shows while its content is hidden: the inner window closed itself and
        // left its frame behind. This is reported in its own words because the cause differs from
        // a refused close.
        if (guard && guardFrame != guard && !guard->isVisible())
            M().fail(QStringLiteral("a blank frame is left after \"%1\" (the window closed itself inside its frame)").arg(how));
        else
            M().fail(QStringLiteral("the window is still open after \"%1\"").arg(how));
        M().savePng(guardFrame, name + QStringLiteral("_left_open"));
        // The failure is already recorded. The window is removed so that it does not disturb the
        // steps after it, and hidden and deleted when even this close is refused.
        guardFrame->close();
        Monitor::settle();
        if (guardFrame) {
            guardFrame->hide();
            guardFrame->deleteLater();
        }
        Monitor::settle();
    }
}

// ---- parts ----------------------------------------------------------------------------------

void Walker::MainMenu()
{
    // Gathers the commands from the menu bar and the tool bars first, checks them, and then runs
    // them one by one, each from an active connection window. The log-off is held back to the end.
    qv::TfrmMain* m = Main();
    ActivateConnection();
    CheckMenusByKey(QStringLiteral("main window"), ConnectionFrame());
    // Commands not triggered here, each with its reason.
    const QHash<QString, QString> skipped = {
        {QStringLiteral("actFileExit"), QStringLiteral("ends the program: the last step of every part")},
        {QStringLiteral("actDBLogoff"), QStringLiteral("ends the connection the other commands need: run after them")},
    };
    QList<QAction*> commands;
    auto add = [&](QAction* a) {
        if (a && !a->isSeparator() && !commands.contains(a))
            commands << a;
    };
    for (QAction* top : m->menuBar()->actions()) {
        // A title with a menu contributes that menu's items; a title without one is a command in
        // itself.
        if (QMenu* menu = top->menu()) {
            for (QAction* a : Commands(menu))
                add(a);
        } else if (top->isEnabled() && top->isVisible()) {
            add(top);
        }
    }
    for (QToolBar* t : m->toolBars())
        for (QAction* a : t->actions()) {
            auto* tb = qobject_cast<QToolButton*>(t->widgetForAction(a));
            // A button placed in the bar as a widget is known by its own default action. A control
            // that is no tool button, such as a combo box, is passed over.
            if (tb && tb->defaultAction() != a && tb->defaultAction())
                add(tb->defaultAction());
            else if (!t->widgetForAction(a) || (tb && tb->defaultAction() == a))
                add(a);
        }
    // Checked together before any of them runs, while the program is still as the log-on left it.
    for (QAction* a : commands)
        M().checkAction(a, QStringLiteral("main window"));
    // Every registered administration and tool window's command is walked from the menus.
    for (const qv::RegisteredWindow& reg : qv::RegisteredWindows())
        if (reg.hasCommand() && !commands.contains(m->action(QString::fromLatin1(reg.action.name)))) {
            M().setContext(QStringLiteral("main window"), QString::fromLatin1(reg.action.name));
            M().fail(QStringLiteral("the registered window %1 has its command %2 in no menu or tool bar")
                         .arg(QString::fromLatin1(reg.windowClass), QString::fromLatin1(reg.action.name)));
        }
    QAction* logoff = nullptr;
    for (QAction* a : commands) {
        if (skipped.contains(a->objectName())) {
            M().setContext(QStringLiteral("main window"), CommandName(a));
            M().emitLine(QStringLiteral("skip"), skipped.value(a->objectName()));
            // The action is remembered here and run after the loop, when nothing needs the
            // connection any more.
            if (a->objectName() == QLatin1String("actDBLogoff"))
                logoff = a;
            continue;
        }
        // The walk of the previous command may have left another window active, and many commands
        // act on or are enabled by the active one.
        ActivateConnection();
        RefreshState(a);
        if (!a->isEnabled())
            continue;
        QPointer<QAction> pa = a;
        // The action is guarded because the first trigger may destroy it; the second one returns a
        // switch to its state.
        const auto opened = Step(QStringLiteral("main window"), CommandName(a), [&] {
            pa->trigger();
            if (pa && pa->isCheckable())
                pa->trigger(); // a switch goes back to its state
        });
        // A registered window's command opens a window of the class it registered.
        if (const qv::RegisteredWindow* reg = qv::RegisteredCommand(a->objectName())) {
            bool found = false;
            for (const QPointer<QWidget>& w : opened)
                found = found || (w && QString::fromLatin1(w->metaObject()->className()) ==
                                           QStringLiteral("qv::") + QString::fromLatin1(reg->windowClass));
            M().checked(QStringLiteral("registered command opens its window"));
            if (!found)
                M().fail(QStringLiteral("the command opened no %1, the window it registered").arg(QString::fromLatin1(reg->windowClass)));
        }
        WalkOpened(opened, true);
    }
    if (logoff) {
        ActivateConnection();
        // Run last, as it takes away the window the other commands started from. What it opens is
        // walked without its commands.
        WalkOpened(Step(QStringLiteral("main window"), CommandName(logoff), [&] { logoff->trigger(); }), false);
    }
}

namespace {

// The database walked: SalesDemo on the demo, the scratch database on a real server.
QString Database()
{
    const QString db = qEnvironmentVariable("QORVEL_WALK_DATABASE");
    return db.isEmpty() ? QStringLiteral("SalesDemo") : db;
}

// Names are compared as the server's catalog compares them, without letter case: a server may
// list them in another case than they were created in.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The first connection window, or null; the parts of the walk report a null and stop.
qv::TfrmObject* Connection()
{
    for (QWidget* c : Main()->MDIChildren())
        if (auto* o = qobject_cast<qv::TfrmObject*>(c))
            return o;
    return nullptr;
}

// A path of texts from the top of the tree to a node.
QStringList PathOf(QTreeWidgetItem* it)
{
    // A path outlives the tree's items, which can be deleted and built again when a node is
    // selected. Find turns it back into the item of the moment.
    QStringList p;
    for (; it; it = it->parent())
        p.prepend(it->text(0));
    return p;
}

// Follows a path from the top, for example the root's text, then "SalesDemo", then "INDEX". Null
// as soon as one step is not found, so callers must test the result after each command that may
// rebuild the tree.
QTreeWidgetItem* Find(QTreeWidget* tree, const QStringList& path)
{
    if (path.isEmpty() || tree->topLevelItemCount() == 0)
        return nullptr;
    QTreeWidgetItem* it = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == path[0])
            it = tree->topLevelItem(i);
    for (int i = 1; it && i < path.size(); ++i)
        it = qvtest::ChildNamed(it, path[i]);
    return it;
}

// Selects by a real click, so that the program reacts as it does to the user; setting the current
// item is the fallback for a click that missed.
void Select(QTreeWidget* tree, QTreeWidgetItem* it)
{
    tree->scrollToItem(it);
    Monitor::click(tree->viewport(), tree->visualItemRect(it).center());
    if (tree->currentItem() != it)
        tree->setCurrentItem(it);
    Monitor::settle();
}

} // namespace

void Walker::TreeMenus()
{
    // First the connection window's own buttons, then the context menu of one node of each kind,
    // in both orders of the tree. Each menu command gets its node selected anew.
    qv::TfrmObject* conn = Connection();
    if (!conn) {
        M().fail(QStringLiteral("no connection window"));
        return;
    }
    const QString window = NameOf(conn);
    // The connection window itself: its picture, images and tool buttons (a switch is pressed
    // twice, back to its state); the tree orders are walked below.
    M().setContext(window, QStringLiteral("open"));
    M().emitLine(QStringLiteral("window"), QString::fromLatin1(conn->metaObject()->className()));
    M().checkWindow(FrameOf(conn), window, false);
    for (QToolButton* b : conn->findChildren<QToolButton*>()) {
        // The two order buttons are pressed below on purpose, because a change of order here would
        // alter the tree under the other buttons.
        if (!b->isVisible() || !b->isEnabled() || b == conn->btnTree1 || b == conn->btnTree2 || qobject_cast<QTabBar*>(b->parentWidget()))
            continue;
        QPointer<QToolButton> pb = b;
        const QString label = Plain(b->toolTip().isEmpty() ? b->text() : b->toolTip());
        ActivateConnection();
        WalkOpened(Step(window, QStringLiteral("button ") + (label.isEmpty() ? b->objectName() : label), [&] {
            Monitor::click(pb);
            if (pb && pb->isCheckable())
                Monitor::click(pb);
        }), true);
    }
    // One node of each kind, in both tree orders.
    for (int order = 0; order < 2; ++order) {
        ActivateConnection();
        Step(window, order == 0 ? QStringLiteral("tree: databases first") : QStringLiteral("tree: types first"), [&] {
            Monitor::click(order == 0 ? conn->btnTree1 : conn->btnTree2);
        });
        // Paths and not items: the commands run for one node may rebuild the tree before the next
        // node's turn.
        QList<QStringList> nodes;
        QTreeWidgetItem* root = conn->lstTree->topLevelItem(0);
        if (!root)
            continue;
        nodes << PathOf(root);
        // With databases first: the root, the walked database, master as another database, and the
        // nodes under the walked one.
        if (order == 0) {
            QTreeWidgetItem* sales = qvtest::ChildNamed(root, Database(), Qt::CaseInsensitive);
            QTreeWidgetItem* master = qvtest::ChildNamed(root, QStringLiteral("master"));
            if (sales)
                nodes << PathOf(sales);
            if (master)
                nodes << PathOf(master);
            for (int i = 0; sales && i < sales->childCount(); ++i)
                nodes << PathOf(sales->child(i));
        } else {
            for (int i = 0; i < root->childCount(); ++i) {
                nodes << PathOf(root->child(i));
                // The database node is taken under the first type alone, as one example of that
                // kind of node is enough.
                if (QTreeWidgetItem* db = qvtest::ChildNamed(root->child(i), Database(), Qt::CaseInsensitive); db && i == 0)
                    nodes << PathOf(db);
            }
        }
        for (const QStringList& path : nodes) {
            const QString where = window + QStringLiteral(" tree ") + path.join(QLatin1Char('/'));
            QTreeWidgetItem* node = Find(conn->lstTree, path);
            if (!node)
                continue;
            ActivateConnection();
            Step(where, QStringLiteral("select"), [&] { Select(conn->lstTree, node); });
            // Looked up again, because selecting the node may have filled or rebuilt that part of
            // the tree.
            node = Find(conn->lstTree, path);
            QMenu* menu = node ? ContextMenu(conn->lstTree->viewport(), conn->lstTree->visualItemRect(node).center()) : nullptr;
            if (!menu) {
                M().setContext(where, QStringLiteral("context menu"));
                M().fail(QStringLiteral("no context menu"));
                continue;
            }
            // The commands are kept by object name, since the menu is opened again for each of
            // them and its actions may then be other objects.
            QStringList names;
            for (QAction* a : Commands(menu))
                names << a->objectName();
            for (const QString& n : names) {
                ActivateConnection();
                node = Find(conn->lstTree, path);
                // Without its node the rest of the menu cannot be asked for, so the walk goes on
                // with the next path.
                if (!node)
                    break;
                Select(conn->lstTree, node);
                menu = ContextMenu(conn->lstTree->viewport(), conn->lstTree->visualItemRect(node).center());
                QAction* a = nullptr;
                for (QAction* c : Commands(menu))
                    if (c->objectName() == n)
                        a = c;
                // A command offered before may be gone or disabled now that another one has run;
                // it is then left out without a failure.
                if (!a)
                    continue;
                M().checkAction(a, where);
                WalkOpened(Step(where, CommandName(a), [&] { a->trigger(); }), true);
            }
        }
    }
    // Leaves the tree in the order that the list parts expect.
    Step(window, QStringLiteral("tree: databases first"), [&] { Monitor::click(conn->btnTree1); });
}

namespace {

// The object list's rows of the SalesDemo database: name and type code.
struct Row {
    // A copy of what identifies a list row. It stays usable when the list is filled again, while
    // the item's pointer does not; name and type together tell apart objects that share a name.
    QString name;
    int type;
};

QList<Row> Rows(qv::TfrmObject* conn)
{
    QList<Row> out;
    // The type code is stored in the first column under Qt::UserRole; RowItem reads it from the
    // same place.
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = conn->lstObject->topLevelItem(i);
        out << Row{it->text(0), it->data(0, Qt::UserRole).toInt()};
    }
    return out;
}

// Finds the row's present item in the list, or null when the object is no longer listed.
QTreeWidgetItem* RowItem(qv::TfrmObject* conn, const Row& r)
{
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = conn->lstObject->topLevelItem(i);
        if (SameName(it->text(0), r.name) && it->data(0, Qt::UserRole).toInt() == r.type)
            return it;
    }
    return nullptr;
}

// Brings the walked database's objects into the list. The order button comes first because the
// database is looked for directly under the root, which holds with databases first. False when it
// is not there.
bool ShowSalesDemo(qv::TfrmObject* conn)
{
    Monitor::click(conn->btnTree1);
    QTreeWidgetItem* root = conn->lstTree->topLevelItem(0);
    QTreeWidgetItem* sales = qvtest::ChildNamed(root, Database(), Qt::CaseInsensitive);
    if (!sales)
        return false;
    Select(conn->lstTree, sales);
    return true;
}

// Makes the row the one selection, so that a command meant for it does not act on others too, and
// returns its item. Null when the row is gone; callers must test this before they use the item's
// rectangle.
QTreeWidgetItem* SelectRow(qv::TfrmObject* conn, const Row& r)
{
    QTreeWidgetItem* it = RowItem(conn, r);
    if (!it)
        return nullptr;
    conn->lstObject->clearSelection();
    conn->lstObject->scrollToItem(it);
    Monitor::click(conn->lstObject->viewport(), conn->lstObject->visualItemRect(it).center());
    // A click that missed the row leaves it unselected, and it is then selected directly.
    if (!it->isSelected()) {
        conn->lstObject->setCurrentItem(it);
        it->setSelected(true);
    }
    return it;
}

} // namespace

void Walker::ListMenus()
{
    qv::TfrmObject* conn = Connection();
    if (!conn) {
        M().fail(QStringLiteral("no connection window"));
        return;
    }
    // Runs the context menu commands for one object of each type found in the list, since the menu
    // depends on the type.
    const QString window = NameOf(conn);
    ActivateConnection();
    Step(window, QStringLiteral("tree ") + Database(), [&] { ShowSalesDemo(conn); });
    // The first object of each type.
    QList<Row> kinds;
    // Rows come in list order, so the first insert of a type code picks its first object: types 1,
    // 1, 2 give rows one and three.
    QSet<int> types;
    for (const Row& r : Rows(conn))
        if (!types.contains(r.type)) {
            types.insert(r.type);
            kinds << r;
        }
    for (const Row& kind : kinds) {
        const QString where = window + QStringLiteral(" list ") + kind.name + QStringLiteral(" (type %1)").arg(kind.type);
        ActivateConnection();
        ShowSalesDemo(conn);
        QTreeWidgetItem* it = SelectRow(conn, kind);
        QMenu* menu = it ? ContextMenu(conn->lstObject->viewport(), conn->lstObject->visualItemRect(it).center()) : nullptr;
        if (!menu) {
            M().setContext(where, QStringLiteral("context menu"));
            M().fail(QStringLiteral("no context menu"));
            continue;
        }
        // Guarded pointers, because running one command may destroy the actions of those after it.
        QList<QPointer<QAction>> actions;
        for (QAction* a : Commands(menu))
            actions << a;
        for (const QPointer<QAction>& a : actions) {
            if (!a)
                continue;
            ActivateConnection();
            // The previous command may have moved the tree to another node. The database is
            // selected again only when that happened, which spares a reload for each command.
            if (conn->lstTree->currentItem() == nullptr || !SameName(conn->lstTree->currentItem()->text(0), Database()))
                ShowSalesDemo(conn);
            it = SelectRow(conn, kind);
            if (!it)
                break;
            // Opened again so that the actions take the state that fits this row; the tests after
            // it then read that state.
            menu = ContextMenu(conn->lstObject->viewport(), conn->lstObject->visualItemRect(it).center());
            if (!a->isEnabled() || !a->isVisible())
                continue;
            M().checkAction(a, where);
            WalkOpened(Step(where, CommandName(a), [&] { a->trigger(); }), true);
        }
    }
}

void Walker::OpenObjects(const QStringList& kinds)
{
    // Opens objects by double click and walks each window in full. kinds holds type codes written
    // as text, and an empty list takes each type.
    qv::TfrmObject* conn = Connection();
    if (!conn) {
        M().fail(QStringLiteral("no connection window"));
        return;
    }
    const QString window = NameOf(conn);
    ActivateConnection();
    Step(window, QStringLiteral("tree ") + Database(), [&] { ShowSalesDemo(conn); });
    // The rows are copied once at the start, so the loop is not disturbed when the list is
    // refilled while windows open and close.
    const QList<Row> rows = Rows(conn);
    if (rows.isEmpty())
        M().fail(QStringLiteral("the %1 node lists no objects").arg(Database()));
    for (const Row& r : rows) {
        if (!kinds.isEmpty() && !kinds.contains(QString::number(r.type)))
            continue;
        ActivateConnection();
        if (!conn->lstTree->currentItem() || !SameName(conn->lstTree->currentItem()->text(0), Database()))
            ShowSalesDemo(conn);
        QTreeWidgetItem* it = SelectRow(conn, r);
        if (!it)
            continue;
        const QString where = window + QStringLiteral(" list");
        const auto opened = Step(where, QStringLiteral("double click %1 (type %2)").arg(r.name).arg(r.type), [&] {
            Monitor::doubleClick(conn->lstObject->viewport(), conn->lstObject->visualItemRect(it).center());
        });
        if (opened.isEmpty())
            M().fail(QStringLiteral("the double click opened no window"));
        m_deepDone.clear(); // every object's window is walked in full
        WalkOpened(opened, true);
    }
}

namespace {

// The texts of one column of a grid's rows, from the top.
QStringList ColumnTexts(qv::TqvDataGrid* g, int column)
{
    // The grid counts its title rows and its indicator columns as cells, so data starts at
    // TitleOffset and at IndicatorOffset. The column given here counts data columns from 0.
    QStringList out;
    for (int r = g->TitleOffset(); r < g->RowCount(); ++r)
        out << g->CellText(g->IndicatorOffset() + column, r);
    return out;
}

// Whether texts are in ascending order, numbers compared as numbers.
bool Ascending(const QStringList& texts)
{
    // Neighbours are compared in pairs. "9" before "10" is in order because both are numbers,
    // though as texts they are not. Empty and single-row lists count as ordered.
    for (int i = 1; i < texts.size(); ++i) {
        bool a = false, b = false;
        const double x = texts[i - 1].toDouble(&a), y = texts[i].toDouble(&b);
        // Texts are out of order only when the locale's comparison and the plain one agree on it.
        // The server may sort by another collation than either, and this tolerates pairs on which
        // the two differ.
        if (a && b ? x > y : QString::localeAwareCompare(texts[i - 1], texts[i]) > 0 && texts[i - 1].compare(texts[i]) > 0)
            return false;
    }
    return true;
}


// The windows of a class shown while it lives (the string editor a double click opens): seen,
// not touched; the walk's answerer closes them as a user does.
class ShownWatch : public QObject {
public:
    // The watch lasts exactly as long as the object lives, from this installation to the removal
    // in the destructor, so it must be created before the step it observes.
    explicit ShownWatch(const char* className) : m_class(className) { qApp->installEventFilter(this); }
    ~ShownWatch() override { qApp->removeEventFilter(this); }
    QStringList texts; // the string editor's text when it showed
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType() && o->inherits(m_class)) {
            // A window of another watched class adds an empty string, so an empty list means that
            // none was shown. The text is read at the Show event, before anything is typed in the
            // editor.
            if (auto* memo = qobject_cast<qv::TfrmMemo*>(o))
                texts << memo->EditorText();
            else
                texts << QString();
        }
        return false;
    }

private:
    // The pointer is kept and not the characters, so the name passed in must outlive the object; a
    // string literal does.
    const char* m_class;
};

// A literal of a statement as the text its cell shows: N'…' and '…' unquoted, a number as is.
QString LiteralText(QString literal)
{
    // N'It''s' loses its N, then the outer quotes, and the doubled quote becomes one: It's. The
    // length test keeps a lone quote from being taken for an opening and a closing one at once. A
    // number such as 5 comes back unchanged.
    literal = literal.trimmed();
    if (literal.startsWith(QLatin1String("N'")))
        literal.remove(0, 1);
    if (literal.size() >= 2 && literal.startsWith(QLatin1Char('\'')) && literal.endsWith(QLatin1Char('\'')))
        literal = literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return literal;
}

// The first visible text field of a result that the string editor takes (varchar, nvarchar;
// char and nchar cells are edited in place only), or null.
qv::db::Field* FirstTextField(qv::db::Query* q)
{
    for (qv::db::Field* field : q->Fields())
        if ((field->DataType() == qv::db::FieldType::String || field->DataType() == qv::db::FieldType::WideString) && field->Visible())
            return field;
    return nullptr;
}

// Declared ahead because SameCellValue uses it before its definition.
bool SameValue(const QString& a, const QString& b);

// A workbook's cell against the grid's text: a date and time is a day number from 1899-12-30
// and a time a part of a day (to the millisecond).
bool SameCellValue(const QString& cell, const QString& shown)
{
    // Equal texts or numbers are settled here; what remains are dates and times, which a workbook
    // holds as numbers.
    if (SameValue(cell, shown))
        return true;
    bool number = false;
    const double days = cell.toDouble(&number);
    if (!number)
        return false;
    // The fullest format comes first, and a format fits only when the text matches it wholly. For
    // "1899-12-31 12:00:00" the cell must hold 1.5: 1.5 × 86400000 is 129600000 ms, which is also
    // the distance from the base date.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime at = QDateTime::fromString(shown, QString::fromLatin1(format));
        if (at.isValid()) {
            const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
            // Rounded to whole milliseconds, because most fractions of a day have no exact value
            // in a double and a direct comparison would fail on the last digits.
            return std::llround(days * 86400000.0) == base.msecsTo(at);
        }
    }
    for (const char* format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) // a time of day: a part of a day
        if (const QTime at = QTime::fromString(shown, QString::fromLatin1(format)); at.isValid())
            return std::llround(days * 86400000.0) == at.msecsSinceStartOfDay();
    return false;
}

// The fields of the lines of a CSV text ("…" enclosed, "" inside for a quote).
QList<QStringList> CsvLines(const QString& text)
{
    // Splits the text character by character, because commas and line breaks inside quotes belong
    // to their field. The line a,"b ""c""" gives the fields a and b "c". An empty line gives one
    // empty field and not an empty list.
    QList<QStringList> out;
    QStringList line;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one and the field goes on; a single one
            // ends the quoted part. The second quote is stepped over here.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = any = true;
        } else if (c == QLatin1Char(',')) {
            line << field, field.clear();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // A carriage return followed by a line feed is one line end; read separately the pair
            // would add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            line << field, field.clear();
            out << line, line.clear();
        } else {
            field += c;
            any = true;
        }
    }
    // A last line without a line end is still open here and is added; after a closing line end
    // both parts are empty and nothing is.
    if (!field.isEmpty() || !line.isEmpty())
        out << (line << field);
    Q_UNUSED(any);
    return out;
}

// Numbers compare by value, so "1.50" equals "1.5". If either side is no number the texts must be
// identical, in letter case too.
bool SameValue(const QString& a, const QString& b)
{
    bool x = false, y = false;
    const double p = a.toDouble(&x), q = b.toDouble(&y);
    return x && y ? p == q : a == b;
}

// The conditions of an UPDATE's WHERE that do not find the row whose cells are `row` (field
// name → text): one line each, or "no WHERE". nullFinds: an IS NULL finds a row whose cell is
// empty (else it finds none).
QStringList KeyMisses(const QString& statement, const QHash<QString, QString>& row, bool nullFinds)
{
    // Checks a statement against the cells as they were before the edit. WHERE [ID]=5 AND [Note]
    // IS NULL fits a row with ID "5" and an empty Note when nullFinds is set; without it the IS
    // NULL part is returned as a miss. An empty list means that the key finds the row.
    const qsizetype at = statement.indexOf(QLatin1String(" WHERE "), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {QStringLiteral("no WHERE")};
    QString where = statement.mid(at + 7);
    if (const qsizetype end = where.indexOf(QLatin1Char(';')); end >= 0)
        where.truncate(end);
    QStringList out;
    // The third group takes part in the match for "=" alone, so its absence marks an IS NULL
    // condition. A condition of another form is reported as not read instead of being passed over.
    static const QRegularExpression cond(QStringLiteral("^\\[([^\\]]+)\\]\\s*(=\\s*(.*)|IS NULL)$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& c : where.split(QStringLiteral(" AND "), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = cond.match(c.trimmed());
        if (!m.hasMatch()) {
            out << c.trimmed() + QStringLiteral(" (not read)");
            continue;
        }
        const QString field = m.captured(1);
        const bool isNull = !m.hasCaptured(3);
        if (!row.contains(field))
            out << c.trimmed() + QStringLiteral(" (no such column in the result)");
        else if (isNull ? !nullFinds || !row.value(field).isEmpty() : !SameValue(LiteralText(m.captured(3)), row.value(field)))
            out << c.trimmed() + QStringLiteral(" (the row holds \"%1\")").arg(row.value(field));
    }
    return out;
}

} // namespace

void Walker::SqlWindow()
{
    // For each table of the walked database: the query is typed and run, then formatted and
    // undone, and its result double-clicked, sorted, edited and exported. The SQL window stays
    // open throughout and is closed at the end.
    qv::TfrmObject* conn = Connection();
    if (!conn) {
        M().fail(QStringLiteral("no connection window"));
        return;
    }
    ActivateConnection();
    Step(NameOf(conn), QStringLiteral("tree ") + Database(), [&] { ShowSalesDemo(conn); });
    QStringList tables;
    for (const Row& r : Rows(conn))
        if (r.type == 45)
            tables << r.name;
    QPointer<qv::TfrmSQL> sql;
    for (const QPointer<QWidget>& w : Step(QStringLiteral("main window"), QStringLiteral("SQL実行 [actViewSQL]"),
                                           [] { Main()->action(QStringLiteral("actViewSQL"))->trigger(); }))
        if (auto* s = qobject_cast<qv::TfrmSQL*>(w.data()))
            sql = s;
    if (!sql) {
        M().fail(QStringLiteral("the SQL window did not open"));
        return;
    }
    const QString name = NameOf(sql);
    Step(name, QStringLiteral("database ") + Database(), [&] { sql->cmbDatabase->setCurrentText(Database()); });
    for (const QString& table : tables) {
        if (!sql)
            return;
        // Typed over the previous statement, so the editor holds one statement at a time; the last
        // one stays there for Builder.
        const QString statement = QStringLiteral("select * from dbo.%1").arg(table);
        Step(name, QStringLiteral("run ") + statement, [&] {
            // The program's window active again and the caret in the editor, as a user clicks it.
            if (QApplication::activeWindow() != Main())
                QApplication::setActiveWindow(Main());
            // With the whole text selected, the commit string replaces it. If the typing brings up
            // the code assistant and it takes the focus, Esc closes it before the statement is
            // run.
            sql->txtSQL->setFocus();
            qvtest::pressKey(sql->txtSQL, Qt::Key_A, Qt::ControlModifier);
            QInputMethodEvent typed(QString(), {});
            typed.setCommitString(statement);
            QApplication::sendEvent(sql->txtSQL, &typed);
            if (QWidget* f = QApplication::focusWidget(); f && f->inherits("qv::TqvCodeAssist"))
                Monitor::sendKey(f, Qt::Key_Escape);
            sql->actExec->trigger();
        });
        if (!sql || !sql->fraData)
            return;
        // The statement formatted with the main menu's SQL整形 (the whole text selected): the
        // text changes, and Ctrl+Z and 元に戻す bring the typed text back exactly.
        {
            // Taken after the typing, so that CheckUndo expects exactly the typed statement back
            // and not the one before it.
            const QList<EditorText> typed = EditorTexts(sql);
            QAction* format = Main()->action(QStringLiteral("actEditFormat"));
            Step(name, QStringLiteral("SQL整形 [actEditFormat] of \"%1\"").arg(statement), [&] {
                sql->txtSQL->setFocus();
                qvtest::pressKey(sql->txtSQL, Qt::Key_A, Qt::ControlModifier);
                RefreshState(format);
                format->trigger();
            });
            if (!sql)
                return;
            M().checked(QStringLiteral("SQL window: SQL整形 changes the statement"));
            if (TextOf(sql->txtSQL) == statement)
                M().fail(QStringLiteral("SQL整形 left \"%1\" as it was").arg(statement));
            CheckUndo(typed, QStringLiteral("SQL整形"));
            if (!sql)
                return;
        }
        qv::TqvDataGrid* g = sql->fraData->grdData1;
        M().setContext(name, QStringLiteral("run ") + statement);
        M().checked(QStringLiteral("SQL window: the query shows its rows"));
        // A result without a column beyond the indicator shows no data. The other tables are still
        // tried.
        if (!g->isVisible() || g->ColCount() <= g->IndicatorOffset()) {
            M().fail(QStringLiteral("the result of \"%1\" shows no grid").arg(statement));
            continue;
        }
        const int rows = g->RowCount() - g->TitleOffset();
        if (rows <= 0)
            continue; // an empty table: nothing to sort
        // (A sort of another table's result with no double click since counts as a sort before it.)
        CellDoubleClick(sql, table, m_sortedBeforeDoubleClick ? QStringLiteral("after a sort of an earlier result") : QStringLiteral("before a sort"));
        if (!sql)
            return;
        // Taken as texts, so that the rows before and after the sort can be compared although the
        // grid has been filled again.
        const QStringList before = ColumnTexts(g, 0);
        Step(name, QStringLiteral("sort dbo.%1 by its first column's title").arg(table), [&] {
            // Row 0 is the title row; a click there sorts by that column.
            Monitor::click(g->viewport(), g->GetCellRect(g->IndicatorOffset(), 0).center());
        });
        if (!sql)
            return;
        const QStringList after = ColumnTexts(g, 0);
        M().checked(QStringLiteral("SQL window: a sort keeps the rows in the column's order"));
        // Sorted copies compare the values and their number regardless of order. A row lost,
        // doubled or altered in this column shows as a difference.
        QStringList a = before, b = after;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b)
            M().fail(QStringLiteral("the sort of dbo.%1 changed the rows (%2 before, %3 after)").arg(table).arg(before.size()).arg(after.size()));
        else if (!Ascending(after) && !Ascending(QStringList(after.crbegin(), after.crend())))
            M().fail(QStringLiteral("after the sort the first column of dbo.%1 is in no order: %2").arg(table, after.join(QStringLiteral(", ")).left(200)));
        // Tells the next table's first double click that a sort has come before it;
        // CellDoubleClick takes the mark away. The report can then say under which of the two
        // conditions an editor failed to open.
        m_sortedBeforeDoubleClick = true;
        CellDoubleClick(sql, table, QStringLiteral("after a sort"));
        CellEdits(sql, table);
        ExportCsv(sql, table, false);
        ExportCsv(sql, table, true);
    }
    // The last table is the one whose statement stands in the editor, and the first one is added
    // to it. With a single table both are the same.
    if (!tables.isEmpty())
        Builder(sql, tables.last(), tables.first());
    if (sql)
        WalkOpened({QPointer<QWidget>(sql.data())}, false);
}

void Walker::Builder(const QPointer<qv::TfrmSQL>& sql, const QString& table, const QString& added)
{
    if (!sql)
        return;
    // Shows the query builder on the statement in the editor, adds a second table through its
    // chooser, and checks after each step that the statement still names what it should.
    const QString name = NameOf(sql);
    const QString statement = TextOf(sql->txtSQL);
    // The builder shown: the statement stays as the user typed it.
    Step(name, QStringLiteral("SQLビルダ [btnShowDesign] on \"%1\"").arg(statement.simplified()), [&] {
        RefreshState(sql->btnShowDesign);
        sql->btnShowDesign->trigger();
    });
    if (!sql)
        return;
    M().checked(QStringLiteral("SQL window: the builder keeps the statement"));
    // The button is a switch, so its checked state tells whether the builder is shown. Without the
    // builder the rest cannot be tried.
    if (!sql->btnShowDesign->isChecked()) {
        M().fail(QStringLiteral("SQLビルダ did not show the builder"));
        return;
    }
    if (!TextOf(sql->txtSQL).contains(table))
        M().fail(QStringLiteral("with the builder shown the statement lost dbo.%1: \"%2\"").arg(table, TextOf(sql->txtSQL).left(300)));
    // A table added from the builder's chooser (its row clicked, then its OK): the statement
    // names both tables.
    class Chooser : public QObject {
    public:
        QString table;
        // Set when the chooser shows, so that it is answered once; after the step it also tells
        // whether the chooser opened at all.
        bool chosen = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && !chosen)
                if (auto* dlg = qobject_cast<qv::TfrmTableList*>(o)) {
                    chosen = true;
                    QPointer<qv::TfrmTableList> d = dlg;
                    const QString t = table;
                    QMetaObject::invokeMethod(qApp, [d, t] {
                        if (!d)
                            return;
                        // The chooser starts on the connection's database, as a user finds it:
                        // the user picks the window's database in its list first.
                        if (const int db = d->cmbDatabase->findText(QStringLiteral("SalesDemo")); db >= 0 && db != d->cmbDatabase->currentIndex()) {
                            d->cmbDatabase->setCurrentIndex(db);
                            // setCurrentIndex does not send activated, which Qt sends when a user
                            // picks an entry, so it is sent by hand for the program to load that
                            // database's tables.
                            emit d->cmbDatabase->activated(db);
                        }
                        // The first row containing the name is taken, and it is scrolled into view
                        // because a click needs a visible place.
                        for (int i = 0; i < d->lstTable->count(); ++i)
                            if (d->lstTable->item(i)->text().contains(t)) {
                                d->lstTable->scrollToItem(d->lstTable->item(i));
                                Monitor::click(d->lstTable->viewport(), d->lstTable->visualItemRect(d->lstTable->item(i)).center());
                                break;
                            }
                        // btnOk is an action here, so the button that shows it is looked for and
                        // clicked.
                        for (QToolButton* b : d->findChildren<QToolButton*>())
                            if (b->defaultAction() == d->btnOk && b->isVisible()) {
                                Monitor::click(b);
                                return;
                            }
                    }, Qt::QueuedConnection);
                }
            return false;
        }
    } chooser;
    chooser.table = added;
    qApp->installEventFilter(&chooser);
    Step(name, QStringLiteral("テーブル追加 [actInsTable] dbo.%1").arg(added), [&] {
        RefreshState(sql->actInsTable);
        if (sql->actInsTable->isEnabled())
            sql->actInsTable->trigger();
    });
    qApp->removeEventFilter(&chooser);
    if (!sql)
        return;
    M().checked(QStringLiteral("SQL window: the builder keeps the statement"));
    const QString after = TextOf(sql->txtSQL);
    // A chooser that did not open explains a missing table, so it is reported alone; the statement
    // is judged only when the choice could be made.
    if (!chooser.chosen)
        M().fail(QStringLiteral("テーブル追加 opened no table chooser"));
    else if (!after.contains(table) || !after.contains(added))
        M().fail(QStringLiteral("after dbo.%1 was added in the builder the statement does not name dbo.%2 and dbo.%1: \"%3\"")
                     .arg(added, table, after.simplified().left(300)));
}

void Walker::CellDoubleClick(const QPointer<qv::TfrmSQL>& sql, const QString& table, const QString& when)
{
    if (!sql || !sql->fraData)
        return;
    // Double-clicks the first text cell of the first row and compares the text the string editor
    // showed with the cell. A result without such a column is passed over.
    qv::TqvDataGrid* g = sql->fraData->grdData1;
    qv::db::Field* text = FirstTextField(sql->fraData->qryData);
    if (!text)
        return;
    // The field's index counts data columns from 0, the grid's columns include the indicator. With
    // one indicator column, field 2 stands in grid column 3.
    const int column = g->IndicatorOffset() + text->Index();
    const int row = g->TitleOffset();
    // Read before the double click, as the reference for what the editor shows.
    const QString cell = g->CellText(column, row);
    // A double click on a text cell opens the string editor on the cell's text.
    ShownWatch memo("qv::TfrmMemo");
    // Cleared after the caller has worded its condition and before the double click, so a sort
    // counts as earlier only until the next double click.
    m_sortedBeforeDoubleClick = false;
    Step(NameOf(sql), QStringLiteral("double click dbo.%1 cell %2 of the first row %3").arg(table, text->FieldName(), when),
         [&] { Monitor::doubleClick(g->viewport(), g->GetCellRect(column, row).center()); });
    if (!sql)
        return;
    M().checked(QStringLiteral("SQL window: a double click on a text cell opens the string editor"));
    if (memo.texts.isEmpty())
        M().fail(QStringLiteral("a double click on cell %1 of dbo.%2 %3 opened no string editor").arg(text->FieldName(), table, when));
    else if (memo.texts.first() != cell)
        M().fail(QStringLiteral("the string editor opened on cell %1 of dbo.%2 shows \"%3\", the cell \"%4\"")
                     .arg(text->FieldName(), table, memo.texts.first(), cell));
}

void Walker::CellEdits(const QPointer<qv::TfrmSQL>& sql, const QString& table)
{
    if (!sql || !sql->fraData)
        return;
    // Edits a cell of the first row, inserts a record, and edits that record too, each time
    // reading the statements sent. It changes the data of the table, so later steps see longer
    // texts and one more row.
    const QString name = NameOf(sql);
    qv::TfraData* f = sql->fraData;
    qv::TqvDataGrid* g = f->grdData1;
    qv::db::Query* q = f->qryData;
    // The first text column, on the first row.
    qv::db::Field* text = FirstTextField(q);
    if (!text)
        return;
    const int column = g->IndicatorOffset() + text->Index();
    const int row = g->TitleOffset();
    // A result that cannot be changed, or a text column that cannot, is left out without a
    // failure.
    if (!q->CanModify() || !text->CanModify())
        return;

    // The cell edited in its in-place editor and written with a move to the next row: the
    // UPDATE carries the typed text and a key that finds the row. (A NULL key finds no row of a
    // new record: its key is the one the server gave it.)
    auto edit = [&](int r, const QString& what, bool nullFinds) {
        // The cells are read before the edit, because the key of the UPDATE must name the old
        // values. The lambda returns false only when the SQL window is gone; a failed check still
        // returns true.
        QHash<QString, QString> rowCells;
        for (qv::db::Field* field : q->Fields())
            rowCells.insert(field->FieldName(), g->CellText(g->IndicatorOffset() + field->Index(), r));
        // The counter makes each marker new, so a statement or value from an earlier edit cannot
        // pass for this one. A cell "Desk" with the marker "Wk1" must reach the server as
        // 'DeskWk1'.
        const QString marker = QStringLiteral("Wk%1").arg(++m_markers);
        const QString typed = rowCells.value(text->FieldName()) + marker;
        Step(name, QStringLiteral("edit dbo.%1 cell %2 of %3, then Down").arg(table, text->FieldName(), what), [&] {
            if (QApplication::activeWindow() != Main())
                QApplication::setActiveWindow(Main());
            Monitor::click(g->viewport(), g->GetCellRect(column, r).center());
            // The click may open the in-place editor or just select the cell. In the second case
            // the keys go to the grid.
            QWidget* editor = g->InplaceEditor() && g->InplaceEditor()->isVisible() ? static_cast<QWidget*>(g->InplaceEditor()) : g;
            editor->setFocus();
            // The caret goes to the end, so that the marker is appended and the value expected
            // above holds.
            Monitor::sendKey(editor, Qt::Key_End);
            // Each character is sent with its key code and its text: "1" gives Key_0 + 1, and "k"
            // gives Key_A + 10, which is Key_K. The arithmetic holds for digits and the letters A
            // to Z, which is what the markers consist of.
            for (const QChar c : marker)
                Monitor::sendKey(editor, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A'),
                                 Qt::NoModifier, QString(c));
            // Leaving the row is what writes it. The focus is asked for again, because typing may
            // have opened the in-place editor.
            Monitor::sendKey(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Down);
        });
        if (!sql)
            return false;
        M().checked(QStringLiteral("SQL window: an edited cell's UPDATE carries the typed value and the row's key"));
        QString update;
        // Entries that are events and not statements are passed over, and the last UPDATE of the
        // step is kept.
        for (const LoggedStatement& st : M().stepStatements())
            if (!st.event && st.text.trimmed().startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive))
                update = st.text.trimmed();
        QString quoted = typed;
        // A quote is doubled inside an SQL literal, so the typed text is put in that form before
        // it is searched for.
        quoted.replace(QStringLiteral("'"), QStringLiteral("''"));
        if (update.isEmpty())
            M().fail(QStringLiteral("the edit of cell %1 of %2 of dbo.%3 sent no UPDATE").arg(text->FieldName(), what, table));
        else if (!update.contains(QStringLiteral("'%1'").arg(quoted)))
            M().fail(QStringLiteral("the UPDATE of dbo.%1 does not carry the typed \"%2\": %3").arg(table, typed, update.left(300)));
        else if (const QStringList misses = KeyMisses(update, rowCells, nullFinds); !misses.isEmpty())
            M().fail(QStringLiteral("the UPDATE of %1 of dbo.%2 has a key that does not find the row: %3 in %4")
                         .arg(what, table, misses.join(QStringLiteral(", ")), update.left(300)));
        return true;
    };
    // For an existing row an empty cell may be a NULL, so an IS NULL condition on it is accepted
    // as finding the row.
    if (!edit(row, QStringLiteral("the first row"), true))
        return;

    // A new record: inserted with the record tool button, its text typed and written (INSERT),
    // then edited again: that UPDATE finds the new record by the key the server gave it.
    int added = -1;
    Step(name, QStringLiteral("insert a record into dbo.%1 [btnIns]").arg(table), [&] {
        Monitor::click(f->btnIns);
        // The grid's row is noted right after the click, while the new record is the current one.
        added = g->Row();
    });
    if (!sql)
        return;
    // Both are needed: a data row must be current and the query must be in insert mode. Otherwise
    // the typing below would change an existing record.
    if (added < g->TitleOffset() || q->State() != qv::db::dsInsert) {
        M().fail(QStringLiteral("the record tool button inserted no record into the result of dbo.%1").arg(table));
        return;
    }
    Step(name, QStringLiteral("type a text into the new record of dbo.%1, then Down").arg(table), [&] {
        Monitor::click(g->viewport(), g->GetCellRect(column, added).center());
        QWidget* editor = g->InplaceEditor() && g->InplaceEditor()->isVisible() ? static_cast<QWidget*>(g->InplaceEditor()) : g;
        editor->setFocus();
        // The new record's cell is empty, so the marker is the whole text and no End key is
        // needed.
        const QString marker = QStringLiteral("Nw%1").arg(++m_markers);
        for (const QChar c : marker)
            Monitor::sendKey(editor, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A'),
                             Qt::NoModifier, QString(c));
        Monitor::sendKey(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Down);
    });
    if (!sql)
        return;
    bool inserted = false;
    for (const LoggedStatement& st : M().stepStatements())
        inserted = inserted || (!st.event && st.text.trimmed().startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive));
    M().checked(QStringLiteral("SQL window: a new record is written with INSERT"));
    if (!inserted) {
        M().fail(QStringLiteral("the new record of dbo.%1 sent no INSERT").arg(table));
        return;
    }
    // Here an IS NULL condition counts as a miss: the record has been written, and a key still
    // empty would not find it.
    edit(added, QStringLiteral("the new record"), false);
}

void Walker::ExportCsv(const QPointer<qv::TfrmSQL>& sql, const QString& table, bool excel)
{
    if (!sql || !sql->fraData)
        return;
    qv::TfraData* f = sql->fraData;
    // One method serves both formats: the button, the file's ending, the reading back and the
    // comparison of cells depend on excel, the rest is shared.
    QToolButton* button = excel ? f->btnExcel : f->btnCSV;
    if (!button->isEnabled() || !button->isVisible())
        return;
    if (excel && qv::qvOption.ExcelDialog)
        return; // the system's save dialog alone: no dialog of the program's to answer
    qv::TqvDataGrid* g = f->grdData1;
    // Made at the first export and kept until the process ends, so the exports of all tables share
    // it.
    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/%1.%2").arg(table, excel ? QStringLiteral("xlsx") : QStringLiteral("csv"));
    // A file from an earlier export of the same table would otherwise be read back when this one
    // wrote nothing.
    QFile::remove(path);
    // The export's own dialog (no file dialog of the system): the file named in its field as a
    // user types it, then OK.
    class Filler : public QObject {
    public:
        QString path;
        // The first dialog shown is answered and a later one is not, so a dialog that comes back
        // is left to the walk's ordinary answers.
        bool filled = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && !filled)
                if (auto* dlg = qobject_cast<qv::TExportDialog*>(o)) {
                    filled = true;
                    QPointer<qv::TExportDialog> d = dlg;
                    const QString p = path;
                    QMetaObject::invokeMethod(qApp, [d, p] {
                        if (!d)
                            return;
                        d->txtSaveFile->setFocus();
                        d->txtSaveFile->selectAll();
                        QInputMethodEvent typed(QString(), {});
                        typed.setCommitString(p);
                        QApplication::sendEvent(d->txtSaveFile, &typed);
                        Monitor::click(d->btnOk);
                    }, Qt::QueuedConnection);
                }
            return false;
        }
    } filler;
    filler.path = path;
    qApp->installEventFilter(&filler);
    Step(NameOf(sql), QStringLiteral("%1 export of dbo.%2 [%3], its dialog answered with a file and OK")
                          .arg(excel ? QStringLiteral("Excel") : QStringLiteral("CSV"), table, button->objectName()),
         [&] { Monitor::click(button); });
    qApp->removeEventFilter(&filler);
    if (!sql)
        return;
    M().checked(excel ? QStringLiteral("SQL window: the xlsx file holds the grid's rows") : QStringLiteral("SQL window: the CSV file holds the grid's rows"));
    QList<QStringList> lines;
    if (excel) {
        // Reading throws when the file cannot be read as a workbook, and at(0) throws when it has
        // no sheet; both end in the one failure below.
        try {
            const std::vector<qv::xlsx::SheetContent> sheets = qv::xlsx::ReadWorkbook(path);
            int rows = 0, cols = 0;
            // The sheet holds a map from row and column, counted from 1, to the cells. The largest
            // of each gives the area to read, so that cells absent from the map still take their
            // place in a line.
            for (const auto& [at, v] : sheets.at(0).cells) {
                rows = std::max(rows, at.first);
                cols = std::max(cols, at.second);
            }
            for (int r = 1; r <= rows; ++r) {
                QStringList line;
                for (int c = 1; c <= cols; ++c)
                    line << sheets.at(0).value(r, c);
                lines << line;
            }
        } catch (const std::exception& e) {
            M().fail(QStringLiteral("the Excel export of dbo.%1 wrote no workbook %2 that reads back: %3").arg(table, path, QString::fromUtf8(e.what())));
            return;
        }
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            M().fail(QStringLiteral("the CSV export of dbo.%1 wrote no file %2").arg(table, path));
            return;
        }
        // Decoded by the program's encoding option, the one its files are written in; another
        // encoding would garble characters outside ASCII.
        lines = CsvLines(qv::TextEncoding::fromOption(qv::qvOption.Encoding).decode(file.readAll()));
    }
    const QString kind = excel ? QStringLiteral("xlsx workbook") : QStringLiteral("CSV file");
    QList<QStringList> grid;
    // Read after the export in the grid's own order, so a file in another order than the screen
    // does not pass.
    for (int r = g->TitleOffset(); r < g->RowCount(); ++r) {
        QStringList row;
        for (int c = g->IndicatorOffset(); c < g->ColCount(); ++c)
            row << g->CellText(c, r);
        grid << row;
    }
    // Binary columns are left empty in a file (the export's rule).
    QSet<int> binary;
    // Known by the field's type and kept by index, which is the column's position in the lists
    // built above.
    for (qv::db::Field* field : f->qryData->Fields())
        if (field->DataType() == qv::db::FieldType::Bytes || field->DataType() == qv::db::FieldType::Blob)
            binary << field->Index();
    // The file's last lines are the rows (a heading line before them when the options say so).
    if (lines.size() < grid.size()) {
        M().fail(QStringLiteral("the %1 of dbo.%2 holds %3 lines, the grid %4 rows").arg(kind, table).arg(lines.size()).arg(grid.size()));
        return;
    }
    const qsizetype first = lines.size() - grid.size();
    for (qsizetype i = 0; i < grid.size(); ++i) {
        // A cell missing from the line is a difference, and so is a value that does not match. For
        // a binary column an empty cell is right. The first difference ends the comparison, since
        // one shifted column would otherwise be reported for each cell.
        const QStringList& line = lines[first + i];
        for (qsizetype c = 0; c < grid[i].size(); ++c)
            if (c >= line.size() || (!(excel ? SameCellValue(line[c], grid[i][c]) : SameValue(line[c], binary.contains(int(c)) ? QString() : grid[i][c])) &&
                                         !(binary.contains(int(c)) && line[c].isEmpty()))) {
                M().fail(QStringLiteral("the %1 of dbo.%2, row %3 column %4: \"%5\", the grid \"%6\"")
                             .arg(kind, table).arg(i + 1).arg(c + 1).arg(c < line.size() ? line[c] : QStringLiteral("(none)"), grid[i][c]));
                return;
            }
    }
}

QList<QPointer<QWidget>> Walker::OpenListed(int type, const QString& name)
{
    // Opens one object of the walked database by double click and leaves its windows open for the
    // caller. An empty result covers a missing connection, a missing row and a double click that
    // opened nothing; the caller reports it.
    qv::TfrmObject* conn = Connection();
    if (!conn)
        return {};
    const QString where = NameOf(conn) + QStringLiteral(" list");
    ActivateConnection();
    Step(where, QStringLiteral("tree ") + Database(), [&] { ShowSalesDemo(conn); });
    return Step(where, QStringLiteral("double click %1 (type %2)").arg(name).arg(type), [&] {
        // When the row is not listed the step runs without an action and returns no window.
        if (QTreeWidgetItem* it = SelectRow(conn, Row{name, type}))
            Monitor::doubleClick(conn->lstObject->viewport(), conn->lstObject->visualItemRect(it).center());
    });
}

void Walker::IndexMaintenance()
{
    qv::TfrmObject* conn = Connection();
    if (!conn) {
        M().fail(QStringLiteral("no connection window"));
        return;
    }
    // Runs the three maintenance commands on the first index of the walked database, each from
    // that index's context menu.
    const QString window = NameOf(conn);
    // Brings the index list into view from any state and tells whether the INDEX node exists. It
    // is called again before each command, because walking the previous one may have moved the
    // tree.
    const auto showIndexes = [&] {
        ActivateConnection();
        if (!conn->btnShowFragment->isChecked()) // the fragmentation shown: the automatic command needs it
            Monitor::click(conn->btnShowFragment);
        ShowSalesDemo(conn);
        QTreeWidgetItem* sales = conn->lstTree->currentItem();
        QTreeWidgetItem* node = sales ? qvtest::ChildNamed(sales, QStringLiteral("INDEX")) : nullptr;
        if (node)
            Select(conn->lstTree, node);
        return node != nullptr;
    };
    bool shown = false;
    Step(window, QStringLiteral("tree %1 › INDEX").arg(Database()), [&] { shown = showIndexes(); });
    const QList<Row> rows = Rows(conn);
    if (!shown || rows.isEmpty()) {
        M().fail(QStringLiteral("the INDEX node of %1 lists no indexes").arg(Database()));
        return;
    }
    const Row first = rows.first();
    const QString where = window + QStringLiteral(" list ") + first.name + QStringLiteral(" (index)");
    for (const char* name : {"actIndexReorganize", "actIndexRebuild", "actIndexThreshold"}) {
        showIndexes();
        QTreeWidgetItem* it = SelectRow(conn, first);
        QMenu* menu = it ? ContextMenu(conn->lstObject->viewport(), conn->lstObject->visualItemRect(it).center()) : nullptr;
        QAction* a = conn->actions()->action(QString::fromLatin1(name));
        // Commands leaves out disabled items, so a command that is in the menu but cannot be used
        // is reported like a missing one.
        if (!menu || !a || !Commands(menu).contains(a)) {
            M().setContext(where, QString::fromLatin1(name));
            M().fail(QStringLiteral("the index's context menu offers no %1").arg(QString::fromLatin1(name)));
            continue;
        }
        menu->hide();
        M().checkAction(a, where);
        WalkOpened(Step(where, CommandName(a), [&] { a->trigger(); }), true);
    }
}

void Walker::GeneratorRun()
{
    // Opens the table window of Products, starts the data generator from it and lets it make three
    // rows. The table window must outlive the generator, whose command belongs to it.
    QPointer<qv::TfrmTable> table;
    for (const QPointer<QWidget>& w : OpenListed(qv::ObjType::Table, QStringLiteral("Products")))
        if (auto* t = qobject_cast<qv::TfrmTable*>(w.data()))
            table = t;
    if (!table) {
        M().fail(QStringLiteral("the table window of dbo.Products did not open"));
        return;
    }
    // In the generator: the row count typed as a user types it, then 実行.
    class Runner : public QObject {
    public:
        // Set when the generator shows, so that it is run once; it also tells after the step
        // whether the generator opened.
        bool started = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && !started)
                if (auto* dlg = qobject_cast<qv::TfrmDataGenerate*>(o)) {
                    started = true;
                    QPointer<qv::TfrmDataGenerate> g = dlg;
                    // Queued, so that the count is typed after the window has finished showing
                    // and, where trigger() waits for the generator, from within that wait.
                    QMetaObject::invokeMethod(qApp, [g] {
                        if (!g)
                            return;
                        g->txtCount->setFocus();
                        g->txtCount->selectAll();
                        QInputMethodEvent typed(QString(), {});
                        typed.setCommitString(QStringLiteral("3"));
                        QApplication::sendEvent(g->txtCount, &typed);
                        // The bar's button for the action is clicked; without such a button
                        // nothing runs.
                        if (QWidget* exec = g->tolCmd->widgetForAction(g->btnExec))
                            Monitor::click(exec);
                    }, Qt::QueuedConnection);
                }
            return false;
        }
    } runner;
    qApp->installEventFilter(&runner);
    Step(NameOf(table), QStringLiteral("生成 [actDataGenerate]: 3 rows, 実行"), [&] { table->actDataGenerate->trigger(); });
    qApp->removeEventFilter(&runner);
    if (!runner.started)
        M().fail(QStringLiteral("the data generator did not open"));
    if (table)
        Close(table, NameOf(table));
}

QList<QPointer<QWidget>> Walker::OpenFromSecurityList(const QString& tab, const QString& name)
{
    // Opens the security list, goes to a tab, and opens an entry by double click. The list is
    // closed before the return and the entry's windows are handed over open, so the caller has to
    // close them.
    ActivateConnection();
    QAction* open = Main()->action(QStringLiteral("actAdminUser"));
    QList<QPointer<QWidget>> lists = Step(QStringLiteral("main window"), CommandName(open), [&] { open->trigger(); });
    qv::TfrmUserList* list = nullptr;
    for (const QPointer<QWidget>& l : lists)
        if (auto* u = qobject_cast<qv::TfrmUserList*>(l.data()))
            list = u;
    if (!list) {
        M().fail(QStringLiteral("the security list did not open"));
        return {};
    }
    const QString where = NameOf(list);
    QPointer<qv::TfrmUserList> guard = list;
    // "login", "user" and "schema" are tested by name; another value leads to the database role
    // page.
    QWidget* page = tab == QLatin1String("login") ? list->tabLogin
                    : tab == QLatin1String("user")   ? list->tabUser
                    : tab == QLatin1String("schema") ? list->tabSchema
                                                     : list->tabDBRole;
    Step(where, QStringLiteral("page ") + tab, [&] {
        QTabBar* bar = list->pagUsrList->tabBar();
        const int i = list->pagUsrList->indexOf(page);
        Monitor::click(bar, bar->tabRect(i).center());
        if (list->pagUsrList->currentIndex() != i)
            list->pagUsrList->setCurrentIndex(i);
    });
    // The database choice is used where the page shows it. It is set to the walked database,
    // because the list may start on another one.
    if (guard && list->cmbDatabase->isVisible()) {
        const int db = list->cmbDatabase->findText(Database(), Qt::MatchFixedString); // letter case ignored
        Step(where, QStringLiteral("database ") + Database(), [&] {
            list->cmbDatabase->setCurrentIndex(db);
            // Sent by hand, since a change of index in code does not send the signal that a user's
            // choice does and the rows would stay those of the old database.
            emit list->cmbDatabase->activated(db);
        });
    }
    QTreeWidgetItem* row = nullptr;
    // The rows are read after page and database are set, as both change what the list holds.
    for (int i = 0; guard && i < list->lstObject->topLevelItemCount(); ++i)
        if (SameName(list->lstObject->topLevelItem(i)->text(0), name))
            row = list->lstObject->topLevelItem(i);
    QList<QPointer<QWidget>> opened;
    if (!row)
        M().fail(QStringLiteral("the security list's %1 page lists no \"%2\"").arg(tab, name));
    else
        opened = Step(where, QStringLiteral("double click ") + name, [&] {
            list->lstObject->scrollToItem(row);
            Monitor::doubleClick(list->lstObject->viewport(), list->lstObject->visualItemRect(row).center());
        });
    // The list itself is closed; the window it opened stays for the change.
    if (guard)
        WalkWindow(list, false);
    return opened;
}

void Walker::Exit()
{
    // Ends the program by its own exit command. A program that is already without its main window
    // needs nothing more.
    qv::TfrmMain* m = Main();
    if (!m)
        return;
    QPointer<qv::TfrmMain> main = m;
    // Tells a main window kept open by a question from one that ignored the command; the second
    // try is made only for the first.
    const int boxes = M().boxesAnswered();
    Step(QStringLiteral("main window"), QStringLiteral("終了 [actFileExit]"), [&] {
        m->action(QStringLiteral("actFileExit"))->trigger();
    });
    // A changed window asked first and stayed, as a window's own close does: again, answered いいえ.
    if (main && main->isVisible() && M().boxesAnswered() > boxes) {
        // Set for the rest of the run and not put back as Close does, because this is the last
        // step of the walk.
        M().setAnswer(Answer::No);
        Step(QStringLiteral("main window"), QStringLiteral("終了 [actFileExit] (questions answered いいえ)"), [&] {
            main->action(QStringLiteral("actFileExit"))->trigger();
        });
    }
}

} // namespace qvwalk
