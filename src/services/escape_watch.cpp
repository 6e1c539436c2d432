#include "services/escape_watch.h"
#include "services/main_window_iface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QThread>
#include <QWidget>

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
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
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
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        w->m_lastPoll.start();
    }
    const bool esc = w->m_escape;
    if (started && !esc)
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
    EscapeWatch* watch = watcher();
    const bool heldBefore = watch->m_holdCloses;
    watch->m_holdCloses = true;
    struct Restore {
        bool started, held;
        ~Restore()
        {
            if (EscapeWatch* w = watcher())
                w->m_holdCloses = held;
            if (started)
                EscapeWatch::end();
        }
    } restore{started, heldBefore};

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

bool EscapeWatch::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::Close && m_holdCloses && o->isWidgetType()) {
        auto* w = static_cast<QWidget*>(o);
        if ((w->isWindow() && w->windowType() != Qt::Popup) || o->inherits("QMdiSubWindow")) {
            e->ignore();
            return true;
        }
    }
    if (!isUserInput(e->type()) || !o->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(o);
    if (QWidget* modal = QApplication::activeModalWidget();
        modal && modal != m_modalAtBegin && (target == modal || modal->isAncestorOf(target)))
        return false; // a box shown during the loop is answered as usual
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        QWidget* active = QApplication::activeWindow();
        auto* w = static_cast<QWidget*>(o);
        if (active && (w == active || active->isAncestorOf(w))) {
            m_escape = true;
            ++escapePresses();
        }
    }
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
