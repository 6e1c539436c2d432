// Commands asked for while a statement waits, end to end through FreeTDS: the main window logs
// on through a relay in front of the TDS test server, the user clicks SalesDemo › TABLE and the
// relay holds the listing's answer. While the status bar says "[ESC]キーを押すと処理を中断します。"
// the user presses every key the main window's actions are bound to, the menu bar's Alt keys,
// clicks a tool-bar button and the menu bar: no command runs, each is refused with the busy box,
// and that box closes on OK, Enter, Esc and its close button, also once the server has answered.
// After the wait the listing is whole and the keys work again. Esc still cancels the wait.
#include "connection/object_window.h"
#include "controls/lists/qv_treeview.h"
#include "linked_main_e2e_helper.h"
#include "platform/db/connection.h"
#include "services/application.h"
#include "services/escape_watch.h"
#include "stall_proxy_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// The text that marks the object list's catalog read of the tables.
const QString WaitTableListing = QStringLiteral("from dbo.sysobjects as a");

// How a box is answered.
enum class WaitBoxAnswerWay { Ok, Enter, Escape, CloseButton };

const char* waitBoxAnswerName(WaitBoxAnswerWay a)
{
    switch (a) {
    case WaitBoxAnswerWay::Ok: return "OK";
    case WaitBoxAnswerWay::Enter: return "Enter";
    case WaitBoxAnswerWay::Escape: return "Esc";
    case WaitBoxAnswerWay::CloseButton: return "close button";
    }
    return "";
}

// A key (or click) the user gives while the statement waits.
struct WaitPress {
    QString what;
    std::function<void()> give;
};

class WaitCommandsE2E : public LinkedMainE2E<> {
protected:
    void SetUp() override
    {
        LinkedMainE2E::SetUp();
        SetExceptionBox(nullptr); // the program's real error box
        qvOption.QueryTimeout = 20; // a hold that is never released ends the test sooner
    }
    void TearDown() override
    {
        for (const QMetaObject::Connection& c : m_watched)
            QObject::disconnect(c);
        DropPendingModalAnswers();
        LinkedMainE2E::TearDown();
    }

    QTreeWidgetItem* TableNode()
    {
        QTreeWidgetItem* root = conn->lstTree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == QStringLiteral("SalesDemo")) {
                QTreeWidgetItem* db = root->child(i);
                for (int j = 0; j < db->childCount(); ++j)
                    if (db->child(j)->text(0) == QStringLiteral("TABLE"))
                        return db->child(j);
            }
        return nullptr;
    }
    // Notes every action of the main window and its children that runs.
    void WatchActions()
    {
        for (QAction* a : main.findChildren<QAction*>())
            m_watched << QObject::connect(a, &QAction::triggered, [this, a] {
                ran << (a->objectName().isEmpty() ? a->text() : a->objectName());
            });
    }
    bool Waiting() const
    {
        return EscapeWatch::active() && main.stsMain()->panelText(2).contains(EscapeHintText());
    }
    // The message box in front, answered the way `how` (a real event to the box); its text is
    // noted, and a box that stays open after the answer is a failure (and is hidden, so that the
    // test goes on).
    void AnswerBox(QMessageBox* box, WaitBoxAnswerWay how)
    {
        shown << box->text();
        switch (how) {
        case WaitBoxAnswerWay::Ok: {
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (!ok && !box->buttons().isEmpty())
                ok = box->buttons().first();
            ASSERT_TRUE(ok);
            clickWidget(ok);
            break;
        }
        case WaitBoxAnswerWay::Enter: pressKey(box, Qt::Key_Return); break;
        case WaitBoxAnswerWay::Escape: pressKey(box, Qt::Key_Escape); break;
        case WaitBoxAnswerWay::CloseButton: box->close(); break;
        }
        if (box->isVisible()) {
            stuck << QStringLiteral("%1 (%2)").arg(box->text(), QString::fromLatin1(waitBoxAnswerName(how)));
            box->hide(); // ends the box's loop without a close event
        }
        // The main window has the user's input again after the box, as the desktop gives it back.
        QTimer::singleShot(0, &main, [this] { QApplication::setActiveWindow(&main); });
    }
    // Gives the press and hands over the events it posted (the refusal comes from the event
    // loop), answering a message box they show with `how`; any other modal window is noted and
    // hidden. Returns how many message boxes were shown.
    int GiveAndAnswer(const WaitPress& press, WaitBoxAnswerWay how)
    {
        const qsizetype before = shown.size();
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                AnswerBox(box, how);
                return;
            }
            other_windows << press.what + QStringLiteral(": ") + modal->metaObject()->className();
            modal->hide();
        });
        answer.start();
        press.give();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        answer.stop();
        return static_cast<int>(shown.size() - before);
    }
    // Every key of every action under the main window (its menus, tool bars and the open
    // windows' actions), the menu bar's Alt keys, a tool-bar button and the menu bar clicked.
    QList<WaitPress> Presses()
    {
        QList<WaitPress> out;
        const auto key = [this](const QKeySequence& k) {
            return [this, k] {
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&main);
                pressKey(target, k[0].key(), k[0].keyboardModifiers());
            };
        };
        QStringList seen;
        for (QAction* a : main.findChildren<QAction*>())
            for (const QKeySequence& k : a->shortcuts())
                if (!k.isEmpty() && !seen.contains(k.toString())) {
                    seen << k.toString();
                    out << WaitPress{k.toString() + QStringLiteral(" (") + a->objectName() + QStringLiteral(")"), key(k)};
                }
        for (QAction* top : main.menuBar()->actions())
            if (const QKeySequence m = QKeySequence::mnemonic(top->text()); !m.isEmpty())
                out << WaitPress{QStringLiteral("menu bar ") + m.toString(), key(m)};
        out << WaitPress{QStringLiteral("tool-bar button 表・列"), [this] { pressToolButton(main.action(QStringLiteral("actViewField"))); }};
        out << WaitPress{QStringLiteral("menu bar click"), [this] {
                         QMenuBar* bar = main.menuBar();
                         clickWidget(bar, bar->actionGeometry(bar->actions().first()).center());
                     }};
        return out;
    }
    // Hands over events until done() holds (the listing may start from a posted event); the
    // cap only catches a hang.
    static void SpinUntil(const std::function<bool()>& done)
    {
        QElapsedTimer cap;
        cap.start();
        while (!done() && cap.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    int OpenChildren() const { return static_cast<int>(main.mdiArea()->subWindowList().size()); }

    TfrmObject* conn = nullptr;
    QStringList ran, shown, stuck, other_windows;
    QList<QMetaObject::Connection> m_watched;
};

} // namespace

TEST_F(WaitCommandsE2E, NoCommandRunsWhileAStatementWaitsAndTheRefusalBoxCloses)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port());
    ASSERT_TRUE(proxy.ok());
    conn = LogOn(proxy.port());
    ASSERT_TRUE(conn) << errors.join("\n").toStdString() << server.logText().toStdString();
    QTreeWidgetItem* table = TableNode();
    ASSERT_TRUE(table);
    conn->lstTree->scrollToItem(table);
    conn->lstTree->setFocus();
    WatchActions();
    const int children = OpenChildren();
    const QList<WaitPress> presses = Presses();
    ASSERT_GT(presses.size(), 20);
    ASSERT_TRUE(std::any_of(presses.begin(), presses.end(), [](const WaitPress& p) { return p.what.startsWith("Ctrl+T"); }));

    // Inside the wait: every press, each box answered in turn by OK, Enter, Esc, its close button;
    // the last box is answered after the server's answer came.
    bool pressedAll = false;
    int boxes = 0;
    QStringList boxless;
    QElapsedTimer cap;
    cap.start();
    QTimer inWait;
    inWait.setInterval(0);
    QObject::connect(&inWait, &QTimer::timeout, [&] {
        if (cap.elapsed() > 60000) {
            inWait.stop();
            proxy.release();
            return;
        }
        if (!proxy.holding() || !Waiting())
            return;
        inWait.stop();
        const QStringList ranBefore = ran;
        const int mark = static_cast<int>(server.logWithStateReads().size());
        for (qsizetype i = 0; i < presses.size(); ++i) {
            const int n = GiveAndAnswer(presses[i], static_cast<WaitBoxAnswerWay>(i % 4));
            boxes += n;
            if (n == 0)
                boxless << presses[i].what;
        }
        EXPECT_EQ(ran, ranBefore) << "commands ran inside the wait";
        // The server got nothing but the held listing (which it may log only now).
        QStringList sent = server.entriesSince(mark, true);
        sent.removeIf([](const QString& e) { return e.contains(WaitTableListing); });
        EXPECT_TRUE(sent.isEmpty()) << sent.join("\n").toStdString();
        // The server answers while a refusal box is up: the box still closes, then the wait ends.
        QTimer::singleShot(0, &main, [&] {
            int ticks = 0;
            QTimer late;
            late.setInterval(0);
            QObject::connect(&late, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                if (ticks++ == 0)
                    proxy.release(); // the relay lets the held answer through
                else if (!proxy.holding() && ticks > 20) {
                    late.stop();
                    AnswerBox(box, WaitBoxAnswerWay::CloseButton);
                }
            });
            late.start();
            const qsizetype before = shown.size();
            pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&main), Qt::Key_T,
                     Qt::ControlModifier);
            QElapsedTimer spin;
            spin.start();
            while (late.isActive() && spin.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (late.isActive()) {
                late.stop();
                proxy.release();
            }
            boxes += static_cast<int>(shown.size() - before);
        });
        pressedAll = true;
    });
    inWait.start();
    proxy.holdOnRequest(WaitTableListing);
    clickWidget(conn->lstTree->viewport(), conn->lstTree->visualItemRect(table).center());
    SpinUntil([&] { return pressedAll && !EscapeWatch::active(); });
    inWait.stop();

    ASSERT_TRUE(pressedAll) << "the listing never waited on the held answer";
    EXPECT_TRUE(stuck.isEmpty()) << "boxes that stayed open: " << stuck.join(" / ").toStdString();
    EXPECT_TRUE(other_windows.isEmpty()) << other_windows.join(" / ").toStdString();
    EXPECT_TRUE(ran.isEmpty()) << ran.join(", ").toStdString();
    for (const QString& text : shown)
        EXPECT_EQ(text, db::SessionBusyText());
    EXPECT_TRUE(boxless.size() < presses.size()) << "no press was refused";
    EXPECT_FALSE(boxless.contains(presses.last().what)) << "the menu bar click";
    for (const QString& p : boxless)
        EXPECT_FALSE(p.startsWith(QStringLiteral("Ctrl+T")) || p.startsWith(QStringLiteral("tool-bar"))) << p.toStdString();
    EXPECT_EQ(OpenChildren(), children);
    EXPECT_GE(boxes, 2);

    // After the wait: the listing is whole, nothing asked for meanwhile runs now, and the key
    // works again.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(EscapeWatch::active());
    EXPECT_NE(conn->lstObject->findItems(QStringLiteral("Customers"), Qt::MatchExactly).value(0), nullptr);
    EXPECT_TRUE(ran.isEmpty()) << ran.join(", ").toStdString();
    EXPECT_EQ(OpenChildren(), children);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&main), Qt::Key_T,
             Qt::ControlModifier);
    EXPECT_EQ(ran, QStringList{QStringLiteral("actViewField")});
}

// Esc pressed while the listing waits cancels the statement: the server gets the cancel, the
// wait ends, and no box is left open.
TEST_F(WaitCommandsE2E, EscapeStillCancelsTheWait)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port());
    ASSERT_TRUE(proxy.ok());
    conn = LogOn(proxy.port());
    ASSERT_TRUE(conn) << errors.join("\n").toStdString();
    QTreeWidgetItem* table = TableNode();
    ASSERT_TRUE(table);
    conn->lstTree->scrollToItem(table);
    conn->lstTree->setFocus();

    bool pressed = false;
    QTimer inWait;
    inWait.setInterval(0);
    QObject::connect(&inWait, &QTimer::timeout, [&] {
        if (!proxy.holding() || !Waiting())
            return;
        inWait.stop();
        pressed = true;
        pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&main), Qt::Key_Escape);
    });
    QTimer answer; // a box the cancel may bring is answered, and noted
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible())
            AnswerBox(box, WaitBoxAnswerWay::Enter);
    });
    answer.start();
    inWait.start();
    proxy.holdOnRequest(WaitTableListing);
    clickWidget(conn->lstTree->viewport(), conn->lstTree->visualItemRect(table).center());
    SpinUntil([&] { return pressed && !EscapeWatch::active(); });
    inWait.stop();
    answer.stop();
    ASSERT_TRUE(pressed) << "the listing never waited on the held answer";
    EXPECT_FALSE(proxy.holding()); // the cancel reached the server
    EXPECT_TRUE(stuck.isEmpty()) << stuck.join(" / ").toStdString();
    EXPECT_FALSE(EscapeWatch::active());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
