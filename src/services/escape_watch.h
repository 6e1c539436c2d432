#pragma once
// Esc polling for long loops that run on the user-interface thread. While a loop runs, an
// application event filter records an Esc key press made in the active window and swallows
// every other input (keys, the mouse, the wheel, drag and drop, the input method, touch), so the
// user can stop the loop but cannot start anything else meanwhile; a drag is refused as it
// comes. A command asked for meanwhile (a shortcut of any window, a menu key, a click on a
// button, a tool bar or the menu bar) does not run: it is refused with the session's busy
// error box, "この接続では別の SQL を実行中です。…", once for the presses made before that box is
// answered. A modal window that opens while the loop runs (a message box, an error box, a file
// dialog, that refusal) takes its input as usual: the loop waits for it and it must be
// answerable, and while a statement waits it is the one kind of window that may close.
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/db/connection.h"

namespace qv {

class EscapeWatch : public QObject {
    Q_OBJECT
public:
    // Starts watching (the main window's loop message does this; a second start does nothing).
    static void begin();
    // Ends watching and forgets a recorded Esc press. Asked while the watch handles events (a
    // poll of pressed(), a statement's wait), the watch ends when that pass returns: a box shown
    // inside a wait does not lift the wait's hold.
    static void end();
    static bool active();
    // Processes the pending events (at most once per poll interval) and tells whether Esc was pressed in the active window
    // since watching began; the same press is reported until watching ends.
    static bool pressed();
    // The least time in milliseconds between two event passes of pressed() while watching
    // (default 20; 0 handles the events at every call).
    static int pollInterval();
    static void setPollInterval(int ms);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend db::WaitOutcome WaitForStatement(const db::StatementWait& w);
    bool heldClose(QWidget* w) const;
    static void refuseCommand();
    bool m_escape = false;
    bool m_holdCloses = false; // a statement waits: no window may close under it
    QList<QPointer<QWidget>> m_shownInHold; // windows shown since the innermost wait began: they close as usual
    int m_passes = 0;        // event passes of the watch under way (a poll, a statement's wait)
    bool m_endAsked = false; // end() was asked during a pass
    QElapsedTimer m_lastPoll;
    QPointer<QWidget> m_modalAtBegin; // the modal window the loop itself runs in, if any
};

// The program's statement waiter (db::SetStatementWaiter): a statement that has not answered
// after a short while is waited for with the windows painted; Esc pressed in the active window
// while it waits cancels it (a press a loop recorded before the wait began is the loop's), and a server that does not answer the cancel within 0.6 s is given up (Esc gives the
// window back within a second either way).
db::WaitOutcome WaitForStatement(const db::StatementWait& w);

// The hint the status bar shows while the program waits on the server: "[ESC]キーを押すと処理を中断します。".
QString EscapeHintText();

// True when Esc was pressed in the active window during the running loop (see EscapeWatch).
// False when there is no active window.
bool EscapePressed();

} // namespace qv
