// A long text in the main window's status bar (a server's message of many lines) is shown on one
// line cut at the window's edge: the window keeps its width and its least width stays within the
// screen, and the whole text is the panel's tip.
#include "app/shell/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

using namespace qv;

TEST(StatusText, ALongMessageNeverWidensTheMainWindow)
{
    TfrmMain w;
    w.resize(900, 600);
    w.show();
    QCoreApplication::processEvents();
    const int screen = w.screen()->availableGeometry().width();
    const QString line = QStringLiteral("Msg 50000, Level 16, State 1: ") + QString(3000, QLatin1Char('x'));
    const QString text = line + QStringLiteral("\n") + line;
    w.SetStatusText(2, text);
    QCoreApplication::processEvents();

    EXPECT_EQ(w.width(), 900);
    EXPECT_LT(w.minimumSizeHint().width(), screen);
    EXPECT_LT(w.minimumSize().width(), screen);
    auto* panel = w.findChild<QLabel*>(QStringLiteral("stsPanel2"));
    ASSERT_TRUE(panel);
    EXPECT_FALSE(w.stsMain()->panelText(2).contains(QLatin1Char('\n')));
    EXPECT_EQ(panel->toolTip(), text);
    EXPECT_LE(panel->geometry().right(), w.width());
}
