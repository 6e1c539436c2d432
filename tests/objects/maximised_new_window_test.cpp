// A new object's window opened while the window in front is maximised (the connection window
// here) opens maximised too and fills the main window's area, whatever size the window gives
// itself while it is shown; restored, it fits inside the area.
#include "tables/define_session_helper.h"

#include "connection/object_window.h"
#include "shell/main_window.h"
#include "support/modal_helper.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

using namespace qv;

namespace {

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

struct MaximisedNewWindow : qvtest::DefineSession, ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(MaximisedNewWindow, FillsTheArea)
{
    Connect();
    main->resize(1200, 900);
    main->show();
    Settle();
    QMdiArea* area = main->mdiArea();
    area->subWindowList().first()->showMaximized();
    Settle();
    conn->NewObject(GetParam());
    Settle();
    QMdiSubWindow* sub = area->activeSubWindow();
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->windowTitle().endsWith(QStringLiteral(" - 新規"))) << sub->windowTitle().toStdString();
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), area->viewport()->rect());
    qvtest::saveGrab(main.get(), QStringLiteral("maximised_new_%1").arg(GetParam()));
    sub->showNormal();
    Settle();
    EXPECT_TRUE(area->viewport()->rect().contains(sub->geometry()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MaximisedNewWindow, ::testing::Values(ObjType::Synonym, ObjType::Constraint, ObjType::View),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == ObjType::Synonym ? "Synonym" : i.param == ObjType::Constraint ? "Constraint" : "View";
                         });
