// A long text in the main window's status bar (a server's message of many lines) is shown on one
// line cut at the window's edge: the window keeps its width and its least width stays within the
// screen, and the whole text is the panel's tip.
#include "shell/main_window.h"
#include "support/modal_helper.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

using namespace qv;

TEST(StatusText, ALongMessageNeverWidensTheMainWindow)
{
    TfrmMain w;
    w.show();
    QCoreApplication::processEvents();
    w.resize(640, 480); // within the offscreen screen (800 wide), after any restored placement
    QCoreApplication::processEvents();
    const int screen = w.screen()->availableGeometry().width();
    const int before = w.width();
    ASSERT_LT(before, screen);
    const QString line = QStringLiteral("Msg 50000, Level 16, State 1: ") + QString(3000, QLatin1Char('x'));
    const QString text = line + QStringLiteral("\n") + line;
    w.SetStatusText(2, text);
    QCoreApplication::processEvents();

    EXPECT_EQ(w.width(), before);
    EXPECT_LT(w.minimumSizeHint().width(), screen);
    EXPECT_LT(w.minimumSize().width(), screen);
    auto* panel = w.findChild<QLabel*>(QStringLiteral("stsPanel2"));
    ASSERT_TRUE(panel);
    EXPECT_FALSE(w.stsMain()->panelText(2).contains(QLatin1Char('\n')));
    EXPECT_EQ(panel->toolTip(), text);
    EXPECT_LE(panel->geometry().right(), before);
    qvtest::saveGrab(&w, QStringLiteral("status_long_text"));
}
