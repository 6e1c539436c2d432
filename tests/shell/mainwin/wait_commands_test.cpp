// What a statement's wait does with the commands asked for meanwhile, on a window of its own and
// a statement that answers when the test says so: a shortcut's action, a QShortcut and a button
// do not run but are refused with the busy box, which closes on each of its answers, and a box
// shown inside the wait closes while the wait still holds the other windows' closes and input.
// Esc bound as a window's shortcut still cancels the wait.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QContextMenuEvent>
#include <QDebug>
#include <QGesture>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

#include "platform/db/connection.h"
#include "services/application.h"
#include "services/escape_watch.h"
#include "services/message_box.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

using namespace qv;
using namespace qvtest;

namespace {

struct WaitingWindow {
    QMainWindow main;
    QLineEdit* edit = new QLineEdit;
    QPushButton* button = new QPushButton(QStringLiteral("実行"));
    QAction* action = new QAction(QStringLiteral("表・列"), &main);
    QShortcut* own = nullptr;
    QStringList ran;
    WaitingWindow()
    {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->addWidget(edit);
        layout->addWidget(button);
        main.setCentralWidget(body);
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
        main.addAction(action);
        own = new QShortcut(QKeySequence(QStringLiteral("F7")), &main);
        QObject::connect(action, &QAction::triggered, [this] { ran << QStringLiteral("action"); });
        QObject::connect(own, &QShortcut::activated, [this] { ran << QStringLiteral("shortcut"); });
        QObject::connect(button, &QPushButton::clicked, [this] { ran << QStringLiteral("button"); });
        main.show();
        QApplication::setActiveWindow(&main);
        edit->setFocus();
    }
};

// Runs a statement that answers once `done` is set, with `inside` called from the wait's event
// pass; returns the wait's outcome.
db::WaitOutcome WaitForTestStatement(const std::function<void(bool& done)>& inside)
{
    bool done = false, cancelled = false, called = false;
    db::StatementWait s;
    s.finished = [&] { return done || cancelled; };
    s.waitFor = [&](int) { return done || cancelled; };
    s.cancel = [&] { cancelled = true; };
    QTimer::singleShot(0, qApp, [&] {
        called = true;
        inside(done);
        done = true;
    });
    const db::WaitOutcome outcome = WaitForStatement(s);
    EXPECT_TRUE(called);
    return outcome;
}

enum class WaitBoxAnswerWay { Ok, Enter, Escape, CloseButton };

// Answers the next message box the way `how`; notes its text, and whether it stayed open.
struct WaitBoxAnswer {
    QStringList texts;
    int stuck = 0;
    QTimer timer;
    explicit WaitBoxAnswer(WaitBoxAnswerWay how)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, how] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            switch (how) {
            case WaitBoxAnswerWay::Ok: clickWidget(box->buttons().first()); break;
            case WaitBoxAnswerWay::Enter: pressKey(box, Qt::Key_Return); break;
            case WaitBoxAnswerWay::Escape: pressKey(box, Qt::Key_Escape); break;
            case WaitBoxAnswerWay::CloseButton: box->close(); break;
            }
            if (box->isVisible()) {
                ++stuck;
                box->hide(); // ends its loop without a close event, so that the test goes on
            }
        });
        timer.start();
    }
};

void handOverWaitEvents()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(WaitCommands, ACommandAskedForDuringTheWaitIsRefusedWithABoxThatCloses)
{
    struct Case {
        const char* what;
        std::function<void(WaitingWindow&)> give;
    };
    const QList<Case> gives{
        {"the action's shortcut", [](WaitingWindow& w) { pressKey(w.edit, Qt::Key_T, Qt::ControlModifier); }},
        {"a QShortcut", [](WaitingWindow& w) { pressKey(w.edit, Qt::Key_F7); }},
        {"a click on a button", [](WaitingWindow& w) { clickWidget(w.button); }},
    };
    for (const Case& c : gives)
        for (WaitBoxAnswerWay how : {WaitBoxAnswerWay::Ok, WaitBoxAnswerWay::Enter, WaitBoxAnswerWay::Escape, WaitBoxAnswerWay::CloseButton}) {
            SCOPED_TRACE(testing::Message() << c.what << ", answer " << static_cast<int>(how));
            WaitingWindow w;
            WaitBoxAnswer answer(how);
            const db::WaitOutcome outcome = WaitForTestStatement([&](bool&) {
                c.give(w);
                handOverWaitEvents();
                EXPECT_TRUE(w.ran.isEmpty());
                // Typing does not reach the window either, without a box.
                pressKey(w.edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                handOverWaitEvents();
            });
            EXPECT_EQ(outcome, db::WaitOutcome::Finished);
            EXPECT_EQ(answer.texts, QStringList{db::SessionBusyText()});
            EXPECT_EQ(answer.stuck, 0);
            EXPECT_TRUE(w.ran.isEmpty()) << w.ran.join(", ").toStdString();
            EXPECT_EQ(w.edit->text(), QString());
            EXPECT_FALSE(EscapeWatch::active());
            // After the wait the same command runs at once (the window has the user's input again
            // after the box, as the desktop gives it back).
            QApplication::setActiveWindow(&w.main);
            c.give(w);
            EXPECT_EQ(w.ran.size(), 1);
        }
}

// Several presses before the refusal is answered bring one box; each later press its own.
TEST(WaitCommands, PressesBeforeTheBoxIsAnsweredShareOneBox)
{
    WaitingWindow w;
    WaitBoxAnswer answer(WaitBoxAnswerWay::Enter);
    WaitForTestStatement([&](bool&) {
        pressKey(w.edit, Qt::Key_T, Qt::ControlModifier);
        pressKey(w.edit, Qt::Key_F7);
        handOverWaitEvents();
        QApplication::setActiveWindow(&w.main);
        pressKey(w.edit, Qt::Key_T, Qt::ControlModifier);
        handOverWaitEvents();
    });
    EXPECT_EQ(answer.texts.size(), 2);
    EXPECT_EQ(answer.stuck, 0);
    EXPECT_TRUE(w.ran.isEmpty());
}

// A box the waiting code shows (the program's message box, which ends a loop's watch before it
// shows) closes, and the wait goes on holding: a close of the window and a command after the box
// are still held.
TEST(WaitCommands, ABoxShownInsideTheWaitClosesAndTheWaitStillHolds)
{
    for (WaitBoxAnswerWay how : {WaitBoxAnswerWay::Ok, WaitBoxAnswerWay::Enter, WaitBoxAnswerWay::Escape, WaitBoxAnswerWay::CloseButton}) {
        SCOPED_TRACE(static_cast<int>(how));
        WaitingWindow w;
        bool closedUnderWait = true;
        QStringList boxes;
        WaitForTestStatement([&](bool&) {
            WaitBoxAnswer answer(how);
            ShowMessageBox(QStringLiteral("処理中のお知らせ"), MB_OK | MB_ICONINFORMATION);
            boxes = answer.texts;
            EXPECT_EQ(answer.stuck, 0);
            answer.timer.stop();
            QApplication::setActiveWindow(&w.main);
            EXPECT_TRUE(EscapeWatch::active());
            w.main.close();
            closedUnderWait = !w.main.isVisible();
            WaitBoxAnswer refusal(WaitBoxAnswerWay::Ok);
            pressKey(w.edit, Qt::Key_T, Qt::ControlModifier);
            handOverWaitEvents();
            boxes << refusal.texts;
        });
        EXPECT_EQ(boxes, (QStringList{QStringLiteral("処理中のお知らせ"), db::SessionBusyText()}));
        EXPECT_FALSE(closedUnderWait);
        EXPECT_TRUE(w.ran.isEmpty());
        EXPECT_FALSE(EscapeWatch::active());
    }
}

// Esc cancels the wait also when a window binds Esc as a shortcut of its own; the shortcut does
// not run.
TEST(WaitCommands, EscapeBoundAsAShortcutStillCancelsTheWait)
{
    WaitingWindow w;
    QShortcut esc(QKeySequence(Qt::Key_Escape), &w.main);
    int escRan = 0;
    QObject::connect(&esc, &QShortcut::activated, [&] { ++escRan; });
    bool done = false, cancelled = false;
    db::StatementWait s;
    s.finished = [&] { return done || cancelled; };
    s.waitFor = [&](int) { return done || cancelled; };
    s.cancel = [&] { cancelled = true; };
    QTimer::singleShot(0, qApp, [&] { pressKey(w.edit, Qt::Key_Escape); });
    EXPECT_EQ(WaitForStatement(s), db::WaitOutcome::Cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(escRan, 0);
    handOverWaitEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

namespace {

// A widget that notes every event that reaches it. It takes drags of files and touches, and a
// tap gesture, so that the application hands it what follows them too.
struct EventNotes : QWidget {
    QList<QEvent::Type> got;
    EventNotes()
    {
        setAttribute(Qt::WA_AcceptTouchEvents);
        setAcceptDrops(true);
        grabGesture(Qt::TapGesture);
        resize(200, 100);
    }
    bool event(QEvent* e) override
    {
        got << e->type();
        if (e->type() == QEvent::TouchBegin) {
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
    void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override { e->acceptProposedAction(); }
};

// Notes the events for the application object itself (a file the desktop asks to open).
struct ApplicationNotes : QObject {
    QList<QEvent::Type> got;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == qApp && e->type() == QEvent::FileOpen)
            got << e->type();
        return false;
    }
};

struct GestureOverride : QGestureEvent {
    explicit GestureOverride(const QList<QGesture*>& g) : QGestureEvent(g) { t = QEvent::GestureOverride; }
};

// One event of each kind as the window system would send it to a widget, and what comes before
// it (the drag's enter before its move, the touch's beginning before it moves).
struct EventCase {
    const char* what;
    QEvent::Type type;
    std::function<std::unique_ptr<QEvent>()> make;
    std::function<void(QWidget*)> before;
};

struct EventKinds {
    QMimeData files;
    QPointingDevice touch{QStringLiteral("touch"), 9001, QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger,
                          QInputDevice::Capability::Position, 2, 0};
    QPointingDevice pen{QStringLiteral("pen"), 9002, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2};
    QTapGesture tap;
    EventKinds() { files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/ 表 ]'%1.sql"))}); }

    std::function<void(QWidget*)> entered()
    {
        return [this](QWidget* w) {
            QDragEnterEvent e(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &e);
        };
    }
    std::function<void(QWidget*)> touched()
    {
        return [this](QWidget* w) {
            QTouchEvent e(QEvent::TouchBegin, &touch, Qt::NoModifier, {QEventPoint(1, QEventPoint::State::Pressed, QPointF(20, 20), QPointF(120, 120))});
            QCoreApplication::sendEvent(w, &e);
        };
    }

    // Every kind of input.
    QList<EventCase> input()
    {
        const QPointF at(20, 20), global(120, 120);
        const auto mouse = [at, global](QEvent::Type t, Qt::MouseButton b) {
            return [=] {
                return std::make_unique<QMouseEvent>(t, at, global, b, t == QEvent::MouseButtonRelease ? Qt::NoButton : b,
                                                     Qt::NoModifier);
            };
        };
        const auto key = [](QEvent::Type t, int k, const QString& text) {
            return [=] { return std::make_unique<QKeyEvent>(t, k, Qt::NoModifier, text); };
        };
        const auto touchEvent = [this, at, global](QEvent::Type t, QEventPoint::State s) {
            return [=] { return std::make_unique<QTouchEvent>(t, &touch, Qt::NoModifier, QList<QEventPoint>{QEventPoint(1, s, at, global)}); };
        };
        const auto tablet = [this, at, global](QEvent::Type t) {
            return [=] {
                return std::make_unique<QTabletEvent>(t, &pen, at, global, 0.5, 0.f, 0.f, 0.f, 0.0, 0.f, Qt::NoModifier, Qt::LeftButton,
                                                      t == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
            };
        };
        return {
            {"a key", QEvent::KeyPress, key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("a")), {}},
            {"a key's release", QEvent::KeyRelease, key(QEvent::KeyRelease, Qt::Key_A, QStringLiteral("a")), {}},
            {"a shortcut's override", QEvent::ShortcutOverride, key(QEvent::ShortcutOverride, Qt::Key_A, QStringLiteral("a")), {}},
            {"a mouse press", QEvent::MouseButtonPress, mouse(QEvent::MouseButtonPress, Qt::LeftButton), {}},
            {"a mouse release", QEvent::MouseButtonRelease, mouse(QEvent::MouseButtonRelease, Qt::LeftButton), {}},
            {"a double click", QEvent::MouseButtonDblClick, mouse(QEvent::MouseButtonDblClick, Qt::LeftButton), {}},
            {"a drag of the mouse", QEvent::MouseMove, mouse(QEvent::MouseMove, Qt::LeftButton), {}},
            {"a press on the frame", QEvent::NonClientAreaMouseButtonPress,
             mouse(QEvent::NonClientAreaMouseButtonPress, Qt::LeftButton), {}},
            {"a move on the frame", QEvent::NonClientAreaMouseMove, mouse(QEvent::NonClientAreaMouseMove, Qt::NoButton), {}},
            {"the wheel", QEvent::Wheel,
             [at, global] {
                 return std::make_unique<QWheelEvent>(at, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                      Qt::NoScrollPhase, false);
             },
             {}},
            {"a context menu", QEvent::ContextMenu,
             [] { return std::make_unique<QContextMenuEvent>(QContextMenuEvent::Mouse, QPoint(20, 20)); }, {}},
            {"a drag that enters", QEvent::DragEnter,
             [this] { return std::make_unique<QDragEnterEvent>(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier); },
             {}},
            {"a drag that moves", QEvent::DragMove,
             [this] { return std::make_unique<QDragMoveEvent>(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier); },
             entered()},
            {"a drop", QEvent::Drop,
             [this] { return std::make_unique<QDropEvent>(QPointF(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier); },
             entered()},
            {"the input method's text", QEvent::InputMethod,
             [] {
                 auto e = std::make_unique<QInputMethodEvent>(QString(), QList<QInputMethodEvent::Attribute>{});
                 e->setCommitString(QStringLiteral("表"));
                 return e;
             },
             {}},
            {"a touch", QEvent::TouchBegin, touchEvent(QEvent::TouchBegin, QEventPoint::State::Pressed), {}},
            {"a touch that moves", QEvent::TouchUpdate, touchEvent(QEvent::TouchUpdate, QEventPoint::State::Updated), touched()},
            {"a touch that ends", QEvent::TouchEnd, touchEvent(QEvent::TouchEnd, QEventPoint::State::Released), touched()},
            {"a touch the system cancels", QEvent::TouchCancel, touchEvent(QEvent::TouchCancel, QEventPoint::State::Released),
             touched()},
            {"a pen's press", QEvent::TabletPress, tablet(QEvent::TabletPress), {}},
            {"a pen's move", QEvent::TabletMove, tablet(QEvent::TabletMove), {}},
            {"a pen's release", QEvent::TabletRelease, tablet(QEvent::TabletRelease), {}},
            {"a pinch on the touch pad", QEvent::NativeGesture,
             [this, at, global] {
                 return std::make_unique<QNativeGestureEvent>(Qt::ZoomNativeGesture, &touch, 2, at, at, global, 0.5, QPointF());
             },
             {}},
            {"a tap", QEvent::Gesture, [this] { return std::make_unique<QGestureEvent>(QList<QGesture*>{&tap}); }, {}},
            {"a tap's override", QEvent::GestureOverride, [this] { return std::make_unique<GestureOverride>(QList<QGesture*>{&tap}); },
             {}},
        };
    }

    // Events that are no input: painting, timers, layout, focus and activation, hover, a drag
    // that leaves, the input method asking where the caret is.
    QList<EventCase> other()
    {
        return {
            {"a paint", QEvent::Paint, [] { return std::make_unique<QPaintEvent>(QRect(0, 0, 10, 10)); }, {}},
            {"a timer", QEvent::Timer, [] { return std::make_unique<QTimerEvent>(1); }, {}},
            {"an update request", QEvent::UpdateRequest, [] { return std::make_unique<QEvent>(QEvent::UpdateRequest); }, {}},
            {"a layout request", QEvent::LayoutRequest, [] { return std::make_unique<QEvent>(QEvent::LayoutRequest); }, {}},
            {"a resize", QEvent::Resize, [] { return std::make_unique<QResizeEvent>(QSize(200, 100), QSize(200, 100)); }, {}},
            {"the mouse enters", QEvent::Enter,
             [] { return std::make_unique<QEnterEvent>(QPointF(20, 20), QPointF(20, 20), QPointF(120, 120)); }, {}},
            {"the mouse leaves", QEvent::Leave, [] { return std::make_unique<QEvent>(QEvent::Leave); }, {}},
            {"a hover", QEvent::HoverMove,
             [] { return std::make_unique<QHoverEvent>(QEvent::HoverMove, QPointF(20, 20), QPointF(120, 120), QPointF(19, 19)); }, {}},
            {"a drag that leaves", QEvent::DragLeave, [] { return std::make_unique<QDragLeaveEvent>(); }, entered()},
            {"the focus", QEvent::FocusIn, [] { return std::make_unique<QFocusEvent>(QEvent::FocusIn, Qt::OtherFocusReason); }, {}},
            {"the window activated", QEvent::WindowActivate, [] { return std::make_unique<QEvent>(QEvent::WindowActivate); }, {}},
            {"the input method's question", QEvent::InputMethodQuery,
             [] { return std::make_unique<QInputMethodQueryEvent>(Qt::ImCursorRectangle); }, {}},
        };
    }
};

// Sends the case's event to w, from inside a statement's wait when inWait says so (what comes
// before it goes first, outside the wait); returns the event and what reached w.
std::pair<std::unique_ptr<QEvent>, QList<QEvent::Type>> Give(const EventCase& c, EventNotes* w, bool inWait)
{
    if (c.before)
        c.before(w);
    handOverWaitEvents(); // what the widget posted itself earlier (layout, paint) comes now
    w->got.clear();
    std::unique_ptr<QEvent> e = c.make();
    if (!inWait) {
        QCoreApplication::sendEvent(w, e.get());
    } else {
        WaitForTestStatement([&](bool&) {
            QCoreApplication::sendEvent(w, e.get());
            handOverWaitEvents();
        });
    }
    return {std::move(e), std::exchange(w->got, {})};
}

} // namespace

// Every kind of input the window system may send a widget is held while a statement waits (a
// drag and a drop are refused; the widget that had taken the drag before the wait is told it
// left), and a file the desktop asks to open is held too; the events that are no input reach
// the widget. Without a wait each of them reaches it.
TEST(WaitCommands, EveryKindOfInputIsHeldWhileAStatementWaits)
{
    WaitingWindow w;
    auto* notes = new EventNotes;
    w.main.centralWidget()->layout()->addWidget(notes);
    EventKinds kinds;
    const QList<EventCase> input = kinds.input();
    const QList<EventCase> other = kinds.other();
    ApplicationNotes app;
    qApp->installEventFilter(&app); // before the wait's watch: the watch sees the events first
    const auto removeApp = qScopeGuard([&] { qApp->removeEventFilter(&app); });

    for (const EventCase& c : input + other) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Give(c, notes, false).second.contains(c.type)) << "without a wait";
    }
    QFileOpenEvent open(QStringLiteral("/tmp/a.sql"));
    QCoreApplication::sendEvent(qApp, &open);
    EXPECT_EQ(app.got, QList<QEvent::Type>{QEvent::FileOpen});

    for (const EventCase& c : input) {
        SCOPED_TRACE(c.what);
        const auto [e, got] = Give(c, notes, true);
        if (c.type == QEvent::Drop)
            EXPECT_EQ(got, QList<QEvent::Type>{QEvent::DragLeave});
        else
            EXPECT_TRUE(got.isEmpty()) << QDebug::toString(got).toStdString();
        if (c.type == QEvent::DragEnter || c.type == QEvent::DragMove || c.type == QEvent::Drop) {
            EXPECT_FALSE(e->isAccepted());
            EXPECT_EQ(static_cast<QDropEvent*>(e.get())->dropAction(), Qt::IgnoreAction);
        }
        if (c.type == QEvent::Drop) {
            // Nothing of the drag is left: a move of it after the wait reaches no one.
            QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, &kinds.files, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(notes, &move);
            EXPECT_TRUE(notes->got.isEmpty());
        }
    }
    app.got.clear();
    WaitForTestStatement([&](bool&) {
        QFileOpenEvent held(QStringLiteral("/tmp/a.sql"));
        QCoreApplication::sendEvent(qApp, &held);
    });
    EXPECT_TRUE(app.got.isEmpty());
    for (const EventCase& c : other) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Give(c, notes, true).second.contains(c.type));
    }
    EXPECT_TRUE(w.ran.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // no refusal box for any of them
}
