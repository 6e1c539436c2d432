// The program's end with a connection's windows open, end to end against the TDS test server:
// ファイル › 終了 closes each connection's own windows first and the connection last, whether
// the windows were minimized (ウィンドウ › 全てを最小化) or not, and no box comes up. The menus
// are chosen with the mouse.
#include "connection/dm_sqlserver.h"
#include "controls/grid/data_grid.h"
#include "services/application.h"
#include "services/message_box.h"
#include "platform/exceptions.h"
#include "connection/object_session.h"
#include "platform/db/connection.h"
#include "tools/grant/grant_window.h"
#include "tools_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "support/test_state.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace qvtest;
using namespace qv;

namespace {

class ExitWithWindows : public ToolsE2E, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(ExitWithWindows, TheWindowsCloseBeforeTheirConnection)
{
    const bool minimized = GetParam();
    Select("TABLE", {"Customers"});
    TriggerObjectCommand("actGrant");
    auto* grant = Child<TfrmGrant>();
    ASSERT_TRUE(grant) << Faults().toStdString();
    QCoreApplication::processEvents();

    auto order = std::make_shared<QStringList>(); // what closed, in order
    QObject::connect(grant, &TqvForm::closed, [order] { *order << QStringLiteral("権限"); });
    db::Connection* link = conn->session()->dmSQLServer->Connection;
    const auto before = link->BeforeDisconnect;
    link->BeforeDisconnect = [order, before](db::Connection& c) {
        *order << QStringLiteral("接続");
        if (before)
            before(c);
    };
    QApplication::setActiveWindow(&main);
    if (minimized) {
        chooseMenuItem(main.menuBar(), QStringLiteral("ウィンドウ"), QStringLiteral("全てを最小化"));
        QCoreApplication::processEvents();
        for (QMdiSubWindow* s : main.findChildren<QMdiSubWindow*>())
            EXPECT_TRUE(s->isMinimized()) << s->windowTitle().toStdString();
    }
    chooseMenuItem(main.menuBar(), QStringLiteral("ファイル"), QStringLiteral("終了"));
    QCoreApplication::processEvents();

    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(*order, QStringList({QStringLiteral("権限"), QStringLiteral("接続")})) << Faults().toStdString();
    EXPECT_TRUE(watch.texts.isEmpty()) << Faults().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << Faults().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Exit, ExitWithWindows, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Minimized" : "Normal"; });

// Every kind of box the program shows is at least as wide as its caption with the title bar's
// icon and buttons: the error box of a failure the program reports (the box "接続が開かれていません"
// was cut to "Qorvel f…L Server"), the data grid's question and the input box of one line. Each
// is shown for real and answered with Esc; its title bar at its width is saved as a picture.
TEST(BoxCaption, NoBoxCutsItsCaption)
{
    SetExceptionBox(nullptr); // the real error box
    const QString title = QStringLiteral("Qorvel for SQL Server");
    const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
    const struct Case {
        const char* what;
        std::function<void()> show;
    } cases[] = {
        {"error_box", [] { HandleException(std::make_exception_ptr(EDatabaseError(QStringLiteral("接続が開かれていません"), QStringLiteral("08003")))); }},
        {"grid_question", [] { TqvDataGrid::ConfirmHook()(nullptr, QStringLiteral("削除しますか？")); }},
        {"input_box", [title] {
             QString value = QStringLiteral("v");
             InputTextBox(nullptr, title, QStringLiteral("ビュー名"), value);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int width = 0;
        QString shownTitle;
        whenModal([&](QWidget* w) {
            width = w->width();
            shownTitle = w->windowTitle();
            // The title bar a window of this width gets, drawn by the style.
            QMdiArea area;
            auto* sub = area.addSubWindow(new QWidget);
            sub->setWindowTitle(w->windowTitle());
            sub->setWindowIcon(w->windowIcon());
            area.resize(width + 40, 120);
            sub->setGeometry(0, 0, width, 100);
            area.show();
            saveGrab(&area, QStringLiteral("box_caption_") + QLatin1String(c.what));
            saveGrab(w, QStringLiteral("box_caption_") + QLatin1String(c.what) + QStringLiteral("_box"));
            pressKey(w, Qt::Key_Escape);
        });
        c.show();
        EXPECT_FALSE(shownTitle.isEmpty());
        EXPECT_GE(width, titleFont.horizontalAdvance(std::max(shownTitle, title, [](const QString& a, const QString& b) {
                             return a.size() < b.size();
                         })) + 100)
            << shownTitle.toStdString();
    }
    RestoreHooks();
}
