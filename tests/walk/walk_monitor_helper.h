#pragma once
// The walk's detectors, in the child process that runs the program: what the walk is doing
// (window and command), a watchdog thread that reports a hang with every thread's stack, the
// answerer of message boxes and dialogs (real key and mouse events, texts checked against the
// allow-list), dropped errors, statements the demo did not answer, windows too large for the
// main window, images drawn as numbered tiles, windows still listed after their close, and the
// PNG of every window. Everything it finds goes to standard output as one line per event:
//   WALK<TAB>kind<TAB>window<TAB>command<TAB>detail
// which the test in the parent process reads (walk_parent_helper.h).
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>

#include "walk_oracles_helper.h"

class QAction;
class QIcon;
class QMdiSubWindow;
class QTimer;
class QWidget;

namespace qvwalk {

// An expected message box: the window it belongs to (the class of the window the walk is in
// when the box shows, "main window", or "*" for a box of a main-window command that a key runs
// from whatever window is in front), its exact text (with "%v" where it carries a value the
// walk or the server chose: an object's name, a typed value), and why the walk may meet it.
struct AllowEntry {
    const char* window;
    const char* text;
    const char* reason;
};
const QList<AllowEntry>& AllowList();
// The reason of the entry that allows text in window (a walk window name), or an empty string.
QString AllowedReason(const QString& window, const QString& text);

// How boxes are answered: the affirmative button (はい, OK; else the default one), Esc (then the
// refusing button: キャンセル, いいえ), or the "いいえ" button. A box of three or more buttons
// (はい / いいえ / キャンセル) is answered with each button in turn instead: the k-th time a run
// meets a box of that text and those buttons, it presses the k-th button from the left (modulo
// their number); under Escape the first meeting presses Esc and the later ones the k-th button.
// So the runs of both policies together press every button of a box they meet often enough.
enum class Answer { Default, Escape, No };

// What a window looked like before a command: its task-bar buttons and ウィンドウ list entries.
struct Listing {
    QList<QPointer<QAction>> taskButtons;
    QStringList windowItems;
};

class Monitor : public QObject {
    Q_OBJECT
public:
    static Monitor& instance();

    // Starts the watchdog thread and the box answerer. hangSeconds: no progress for that long
    // is a hang (QORVEL_WALK_HANG_SECONDS overrides it). record: the server's record file.
    void start(int hangSeconds, const QString& recordPath);
    // The watchdog's limit from now on (a planted fault that never ends is told apart sooner).
    void setHangSeconds(int seconds);
    void setAnswer(Answer a) { m_answer = a; }
    Answer answerPolicy() const { return m_answer; }

    // The walk's position, printed with every event and by the watchdog.
    void setContext(const QString& window, const QString& command);
    QString window() const;
    QString command() const;
    // The walk moved on (the watchdog measures from here).
    void progress();
    // A step's command runs from here to its return. A command that keeps running its own
    // loop without a box gets what a user gives it: after 2 s a window it opened and waits for
    // is pictured and closed with its 終了, 閉じる or OK button; after 4 s Esc; after 6 s a click
    // on a visible 停止, 中止 or キャンセル button; after 8 s the close again; the watchdog
    // calls it a hang once nothing moved for its limit (start's hangSeconds). The time counted
    // leaves out the waits for statements: a slow server is the program at work, not a command
    // that waits for its user.
    void stepStarted();
    void stepEnded();

    // One event line (kind: window, command, box, answer, dialog, png, fail, note, skip, event).
    void emitLine(const QString& kind, const QString& detail);
    // A failure of the step; one that the list of known open faults names is reported as
    // "known" (walk_oracles_helper.h).
    void fail(const QString& detail);
    // One check of an oracle ran (counted per oracle, printed at the end of the part).
    void checked(const QString& oracle) { ++m_checks[oracle]; }
    void emitChecks();

    // The statements the server received since the current step began (the test server's
    // statement log, QORVEL_WALK_LOG), events included; read by checkAfterStep.
    const QList<LoggedStatement>& stepStatements() const { return m_stepStatements; }
    // Reads the new part of the statement log now (checkAfterStep does it too).
    void readStatementLog();
    // Once at the end of a step: its drops and re-creations ran in a transaction.
    void checkStepStatements();
    // How many of the step's statements the server had received when something first waited on
    // the user in the step (a modal box or dialog, a window the command waits for); -1 when
    // nothing waited.
    int firstWait() const { return m_firstWait; }

    // After each step: dropped errors and unanswered statements since the last check.
    void checkAfterStep();
    // A window just opened: PNG, size against the main window's client area, images.
    void checkWindow(QWidget* w, const QString& name, bool dialog);
    // The actions of a widget tree whose image is a numbered tile (no drawn image).
    void checkImages(QWidget* root, const QString& name);
    void checkAction(QAction* a, const QString& where);
    // Saves the widget's picture as <folder>/<serial>_<name>.png when QORVEL_WALK_PNG_DIR is set.
    void savePng(QWidget* w, const QString& name);

    // The task bar and ウィンドウ list now, and the check that nothing was added after a close.
    Listing listing() const;
    void checkListing(const Listing& before, const QString& name);

    // Events (key presses, clicks) as a user gives them.
    static void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {});
    static void click(QWidget* w, QPoint pos = QPoint(-1, -1), Qt::MouseButton b = Qt::LeftButton);
    static void doubleClick(QWidget* w, QPoint pos);
    // Handles the posted events and deferred deletes.
    static void settle();

    // A modal dialog the walk itself fills in and closes (it acts on it when it shows): the
    // answerer leaves it alone until it is gone or this is called with null.
    void setHandledByWalk(QWidget* modal) { m_walkHandles = modal; }

    int boxesAnswered() const { return m_boxes; }
    // The image index of an icon of the main image list, or -1.
    int imageIndexOf(const QIcon& icon) const { return m_images.value(icon.cacheKey(), -1); }

private:
    Monitor();
    void answerTick();
    void postClick(QWidget* w);
    void postKey(QWidget* w, int key);
    void stalledStep();
    // Whether the command waits on a window it opened: one there to answer, not an execution log
    // whose batches still run. A command that keeps working past the answerer's steps (a slow
    // machine's) waits on nobody; a box is the answerer's own case.
    bool waitsOnAWindow() const;
    // Something waits on the user now: notes how far the server's log had come (firstWait).
    void noteWait();
    void answer(QWidget* modal);
    void watchdog();

    Answer m_answer = Answer::Default;
    QTimer* m_timer = nullptr;
    QString m_record;
    qint64 m_recordSeen = 0;
    int m_dropsSeen = 0;
    int m_boxes = 0;
    int m_pngs = 0;
    qint64 m_stepStart = 0; // 0 outside a command; moved on by the time spent on statements
    qint64 m_stallTick = 0; // the last turn of the answerer in a command
    std::atomic<int> m_statementsWaited{0}; // statements the program waits for now
    QList<QPointer<QWidget>> m_stepWindows; // the top-level windows when the command started
    QList<QPointer<QWidget>> m_stallSeen;   // windows a waiting command opened, pictured once
    int m_stallLevel = 0;
    QPointer<QWidget> m_modal;
    QPointer<QWidget> m_walkHandles;
    int m_attempts = 0;
    qint64 m_lastAttempt = 0;
    QSet<QString> m_boxPng;
    QHash<qint64, int> m_tiles; // icon cache key → image index drawn as a numbered tile
    QHash<qint64, int> m_images; // icon cache key → image index, every index
    QSet<QPair<int, QString>> m_tileReported; // index and caption, reported once
    QHash<QString, int> m_turns; // box signature (text and buttons) → times met in this run
    QString m_log; // the server's statement log
    qint64 m_logSeen = 0;
    QString m_logRest; // an entry not ended yet
    QList<LoggedStatement> m_stepStatements;
    OpenTransactions m_transactions;        // every connection's transaction, as the log has it so far
    OpenTransactions m_transactionsAtStep;  // … when the step began
    QString m_statusBefore; // the main window's message panel when the step began
    int m_firstWait = -1;
    QMap<QString, int> m_checks;
};

// The monitor of this process.
inline Monitor& M() { return Monitor::instance(); }

} // namespace qvwalk
