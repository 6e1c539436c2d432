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
#include <functional>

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
