#include "services/escape_watch.h"
#include "services/application.h"
#include "services/main_window_iface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <utility>

namespace qv {

namespace {
EscapeWatch*& watcher()
{
    static EscapeWatch* w = nullptr;
    return w;
}

// Every Esc press a watch recorded, for the whole run: a statement's wait cancels on a press
// made while it waits, never on one a loop or another wait recorded before it began.
int& escapePresses()
{
    static int n = 0;
    return n;
}

// Every kind of input the user gives a window: keys, shortcuts, the mouse (also its moves, a
// drag of the mouse), the wheel, context menus, drag and drop, the input method's text, touch,
// tablets and gestures, and a file the desktop asks the program to open. Everything else
// (painting, timers, layout, focus and activation, hover, a drag's leave) is no input.
bool isUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::FileOpen:
        return true;
    default:
        return false;
    }
}

// A held drag is refused as it comes, so that the desktop shows it cannot be dropped; a held
// drop is refused too, and the widget that had taken the drag before the hold began is told
// that it left, so that nothing of it stays behind (a drop mark, a scroll that follows it).
void refuseDrag(QObject* o, QEvent* e)
{
    if (e->type() != QEvent::DragEnter && e->type() != QEvent::DragMove && e->type() != QEvent::Drop)
        return;
    auto* drop = static_cast<QDropEvent*>(e);
    drop->setDropAction(Qt::IgnoreAction);
    drop->ignore();
    if (e->type() == QEvent::Drop) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(o, &leave);
    }
}

// The widget an input event's receiver belongs to: itself, or for an action or a shortcut
// object the nearest widget among its parents; null when there is none.
QWidget* ownerWidget(QObject* o)
{
    for (; o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget*>(o);
    return nullptr;
}

// Whether an input event asks for a command: a shortcut (of an action, a QShortcut, a button's
// or the menu bar's marked letter), or a press of the mouse on an enabled button, a tool bar or
// the menu bar.
bool asksForCommand(QEvent* e, QWidget* target)
{
    if (e->type() == QEvent::Shortcut)
        return true;
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
        return false;
    if (!target || !target->isEnabled())
        return false;
    for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QToolBar*>(w) || qobject_cast<QMenuBar*>(w))
            return true;
    return false;
}

bool isEscape(QEvent* e)
{
    if (e->type() == QEvent::KeyPress)
        return static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
    // Esc bound as some window's shortcut reaches that shortcut instead of the focused widget.
    return e->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(e)->key() == QKeySequence(Qt::Key_Escape);
}

bool& refusalPending()
{
    static bool pending = false;
    return pending;
}
} // namespace

void EscapeWatch::begin()
{
    EscapeWatch*& w = watcher();
    if (!w) {
        w = new EscapeWatch;
        w->m_modalAtBegin = QApplication::activeModalWidget();
        qApp->installEventFilter(w);
    }
}

void EscapeWatch::end()
{
    EscapeWatch*& w = watcher();
    if (!w)
        return;
    if (w->m_passes > 0) {
        w->m_endAsked = true; // the pass under way ends it (see pressed() and WaitForStatement)
        return;
    }
    qApp->removeEventFilter(w);
    delete w;
    w = nullptr;
}

bool EscapeWatch::active() { return watcher() != nullptr; }

namespace {
int& pollIntervalValue()
{
    static int ms = 20;
    return ms;
}
} // namespace

int EscapeWatch::pollInterval() { return pollIntervalValue(); }

void EscapeWatch::setPollInterval(int ms) { pollIntervalValue() = qMax(0, ms); }

bool EscapeWatch::pressed()
{
    const bool started = !active();
    if (started)
        begin();
    EscapeWatch* w = watcher();
    // Handling the pending events paints whatever the loop changed; doing that for every row of
    // a fast loop would cost more than the loop itself, so it happens at most once per interval.
    if (!w->m_escape && (!w->m_lastPoll.isValid() || w->m_lastPoll.elapsed() >= pollInterval())) {
        ++w->m_passes;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        --w->m_passes;
        w->m_lastPoll.start();
    }
    const bool esc = w->m_escape;
    if ((started && !esc) || (w->m_passes == 0 && w->m_endAsked))
        end();
    return esc;
}

namespace {
constexpr int QuietWaitMs = 150;   // a statement that answers within this is waited for as before
// How long a cancel may take before the link is given up: with the quiet wait before it, Esc
// gives the window back within a second also when the server does not answer at all.
constexpr int CancelGraceMs = 600;
} // namespace

db::WaitOutcome WaitForStatement(const db::StatementWait& w)
{
    if (w.waitFor(QuietWaitMs))
        return db::WaitOutcome::Finished;
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        w.waitFor(-1);
        return db::WaitOutcome::Finished;
    }
    const bool started = !EscapeWatch::active();
    if (started)
        EscapeWatch::begin();
    // The watch stays for the whole wait (an end() asked meanwhile, by a box or a loop's end
    // inside it, waits for the wait's end), so that its hold is not lifted under the statement.
    EscapeWatch* watch = watcher();
    struct Restore {
        bool started, held;
        QList<QPointer<QWidget>> shown;
        ~Restore()
        {
            EscapeWatch* w = watcher();
            w->m_holdCloses = held;
            w->m_shownInHold = std::move(shown);
            --w->m_passes;
            if (started || (w->m_passes == 0 && w->m_endAsked))
                EscapeWatch::end();
        }
    } restore{started, watch->m_holdCloses, std::exchange(watch->m_shownInHold, {})};
    watch->m_holdCloses = true;
    ++watch->m_passes;

    // The status bar says how to stop the wait while it lasts, as the loops over rows do.
    struct Hint {
        QPointer<QLabel> panel;
        QString before;
        Hint()
        {
            IMainWindow* main = MainWindow();
            panel = main && main->mainWidget() ? main->mainWidget()->findChild<QLabel*>(QStringLiteral("stsPanel2")) : nullptr;
            if (!panel || panel->text().contains(EscapeHintText()))
                return;
            before = panel->text();
            main->SetStatusText(2, EscapeHintText());
        }
        ~Hint()
        {
            if (panel && panel->text() == EscapeHintText())
                if (IMainWindow* main = MainWindow())
                    main->SetStatusText(2, before);
        }
    } hint;

    const int pressesBefore = escapePresses();
    bool cancelled = false;
    QElapsedTimer sinceCancel;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (w.waitFor(10))
            return cancelled ? db::WaitOutcome::Cancelled : db::WaitOutcome::Finished;
        if (!cancelled && escapePresses() > pressesBefore) {
            w.cancel();
            cancelled = true;
            sinceCancel.start();
        }
        if (cancelled && sinceCancel.elapsed() >= CancelGraceMs)
            return w.finished() ? db::WaitOutcome::Cancelled : db::WaitOutcome::Abandoned;
    }
}

bool EscapeWatch::heldClose(QWidget* w) const
{
    if (!m_holdCloses || !((w->isWindow() && w->windowType() != Qt::Popup) || w->inherits("QMdiSubWindow")))
        return false;
    for (const QPointer<QWidget>& shown : m_shownInHold)
        if (shown == w)
            return false; // a box shown inside the wait closes when it is answered
    return true;
}

void EscapeWatch::refuseCommand()
{
    if (std::exchange(refusalPending(), true))
        return; // the box of an earlier press says it already
    // The box comes from the event loop, not from inside the filter; the loop or the wait
    // handling events shows it and waits for its answer.
    QTimer::singleShot(0, qApp, [] {
        struct Done {
            ~Done() { refusalPending() = false; }
        } done;
        HandleException(std::make_exception_ptr(db::ESessionBusy(db::SessionBusyText(), QStringLiteral("HY010"))));
    });
}

bool EscapeWatch::eventFilter(QObject* o, QEvent* e)
{
    if (m_holdCloses && o->isWidgetType()) {
        auto* w = static_cast<QWidget*>(o);
        if (e->type() == QEvent::Show && (w->isWindow() || o->inherits("QMdiSubWindow")))
            m_shownInHold.append(w);
        else if (e->type() == QEvent::Close && heldClose(w)) {
            e->ignore();
            return true;
        }
    }
    if (!isUserInput(e->type()))
        return false;
    if (e->type() == QEvent::FileOpen)
        return true; // the desktop's request to open a file goes to the application object
    // A shortcut's event goes to its action or shortcut object; other input goes to widgets.
    if (!o->isWidgetType() && e->type() != QEvent::Shortcut)
        return false;
    QWidget* target = ownerWidget(o);
    if (QWidget* modal = QApplication::activeModalWidget();
        modal && modal != m_modalAtBegin && target && (target == modal || modal->isAncestorOf(target)))
        return false; // a box shown during the loop is answered as usual
    if (isEscape(e)) {
        QWidget* active = QApplication::activeWindow();
        if (active && target && (target == active || active->isAncestorOf(target))) {
            m_escape = true;
            ++escapePresses();
        }
        return true;
    }
    if (asksForCommand(e, target))
        refuseCommand();
    refuseDrag(o, e);
    return true; // no other input reaches the windows while the loop runs
}

QString EscapeHintText() { return QStringLiteral("[ESC]キーを押すと処理を中断します。"); }

bool EscapePressed()
{
    if (!QApplication::activeWindow())
        return false;
    return EscapeWatch::pressed();
}

} // namespace qv
