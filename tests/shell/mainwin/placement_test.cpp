#include <gtest/gtest.h>

#include <QDockWidget>
#include <QToolBar>

#include "shell/main_window.h"
#include "support/modal_helper.h"
#include "services/settings.h"
#include "platform/registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

using namespace qv;

namespace {
const QString kKey = SettingsRootKey + QStringLiteral("\\GUI\\MAIN");
}

TEST(MainPlacement, StoredValuesAfterCloseAndMinimisedRestoresNormal)
{
    Registry().DeleteKey(kKey);
    {
        TfrmMain w;
        w.setCommandLineArguments({});
        w.show();
        w.FormPaint(); // no key yet: the layout stays
        w.move(40, 30);
        w.resize(760, 560);
        w.setTaskBarVisible(false);
        w.close();
    }
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.GetInteger("WindowState", -1), 0);
    EXPECT_EQ(reg.GetInteger("Width", 0), 760);
    EXPECT_EQ(reg.GetInteger("Height", 0), 560);
    EXPECT_FALSE(reg.GetBool("TaskBar", true));
    EXPECT_TRUE(reg.GetBool("StatusBar", false));
    EXPECT_TRUE(reg.GetBool("WorkSpace", false));
    EXPECT_EQ(reg.GetInteger("WorkSpaceAlign", 0), 2);
    for (const char* bar : {"pnlDB", "pnlEdit", "pnlTool", "pnlTool2", "pnlAdmin", "pnlNewObj"}) {
        EXPECT_EQ(reg.ReadBinaryData(QString::fromLatin1(bar) + "Rect").size(), 16) << bar;
        EXPECT_TRUE(reg.GetBool(QString::fromLatin1(bar) + "Visible", false)) << bar;
        EXPECT_FALSE(reg.GetBool(QString::fromLatin1(bar) + "Float", true)) << bar;
    }
    // Stored as minimised: comes back normal at the stored bounds.
    reg.WriteInteger("WindowState", 1);
    reg.WriteInteger("WorkSpaceSize", 100000); // cut to half the client height
    reg.WriteBool("pnlEditVisible", false);
    reg.CloseKey();
    TfrmMain w;
    w.setCommandLineArguments({});
    w.show();
    w.FormPaint();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_EQ(w.size(), QSize(760, 560));
    EXPECT_FALSE(w.tolTask()->isVisible());
    EXPECT_FALSE(w.toolBar("pnlEdit")->isVisible());
    EXPECT_TRUE(w.toolBar("pnlDB")->isVisible());
    EXPECT_LE(w.workSpaceSize(), w.rect().height() / 2);
    w.setWorkSpaceSize(0);
    EXPECT_GE(w.workSpaceSize(), 1);
}

TEST(MainPlacement, DockSideAndSizeOfTheWorkSpace)
{
    Registry().DeleteKey(kKey);
    LoadSettings(); // stores the current settings version: the layout below is kept
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger("WorkSpaceAlign", 3);
    reg.WriteInteger("WorkSpaceSize", 150);
    reg.CloseKey();
    TfrmMain w;
    w.setCommandLineArguments({});
    w.resize(1000, 700);
    w.show();
    w.FormPaint();
    EXPECT_EQ(w.workSpaceAlign(), 3);
    EXPECT_EQ(w.dockWidgetArea(w.workSpaceDock()), Qt::LeftDockWidgetArea);
    qvtest::saveGrab(&w, "main_window_workspace_left");
    Registry().DeleteKey(kKey);
}

// A stored size larger than the screen, or a place off it, comes back on the screen with the
// frame: the status bar at the bottom is shown whole.
TEST(MainPlacement, AStoredPlaceLargerThanTheScreenIsCutToIt)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        QRect stored;
    } cases[] = {{QRect(0, 0, free.width() + 200, free.height() + 150)},
                 {QRect(free.right() - 100, free.bottom() - 80, 640, 480)},
                 {QRect(-300, -200, free.width(), free.height())}};
    for (const auto& c : cases) {
        {
            // The place a window of another screen left behind.
            TfrmMain before;
            before.setCommandLineArguments({});
            before.show();
            before.FormPaint();
            before.setGeometry(c.stored);
            before.close();
        }
        TfrmMain w;
        w.setCommandLineArguments({});
        w.show();
        w.FormPaint();
        QCoreApplication::processEvents();
        const QRect frame = w.frameGeometry();
        EXPECT_TRUE(free.contains(frame)) << c.stored.x() << "," << c.stored.y() << " " << c.stored.width() << "x"
                                          << c.stored.height() << " -> " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
        const QStatusBar* bar = w.statusBar();
        ASSERT_TRUE(bar && bar->isVisible());
        EXPECT_TRUE(free.contains(QRect(bar->mapToGlobal(QPoint()), bar->size())));
        if (c.stored.width() <= free.width() - 20 && c.stored.height() <= free.height() - 60)
            EXPECT_EQ(w.size(), c.stored.size()) << "a size that fits is kept";
    }
    Registry().DeleteKey(kKey);
}
