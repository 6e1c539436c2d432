// The table window's data page whose read the server refuses, end to end through FreeTDS: the
// server's message is shown, and the window keeps the state the user left it in.
#include "define_window_e2e_helper.h"
#include "connection/object_window.h"
#include "controls/frame/data_frame.h"
#include "platform/db/query.h"
#include "services/object_types.h"
#include "tables/data_page.h"
#include "tables/table_window.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct DataReadRefusedE2E : DefineWindowE2E {
    DataReadRefusedE2E() : DefineWindowE2E({QStringLiteral("e2e/fixtures/data_read_refused")}, true) {}
    std::string Failures() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
    static void ClickTab(QTabWidget* tabs, QWidget* page)
    {
        QTabBar* bar = tabs->tabBar();
        const QPoint at = bar->tabRect(tabs->indexOf(page)).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
    }
};

} // namespace

// Clicking データ reads the rows; the server refuses: its message is shown, 作成 stays off and
// 出力 on as they were, and nothing counts as changed. Back on the definition page, 作成 still has
// nothing to say, and the page again sends nothing it did not send before.
TEST_F(DataReadRefusedE2E, ARefusedReadLeavesTheWindowAsItWas)
{
    main.resize(1280, 900);
    main.show();
    QWidget* opened = conn->OpenObject(ObjType::Table, "SalesDemo", "dbo", "Customers", omDefine, false, 0, QString());
    ASSERT_TRUE(opened) << Failures();
    main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmTable*>(opened);
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    // 削除 follows the page (the data page deletes records, not the table): not compared.
    const QList<QAction*> actions{w->actCompile, w->actOutput, w->actPrint, w->actSave, w->actRefresh};
    QList<bool> before;
    for (QAction* a : actions)
        before << a->isEnabled();
    ASSERT_FALSE(w->actCompile->isEnabled());
    ASSERT_TRUE(w->actOutput->isEnabled());
    ASSERT_TRUE(errors.isEmpty()) << Failures();

    const qsizetype mark = server.logText().size();
    ClickTab(w->pagObject, w->tabData);
    EXPECT_TRUE(server.logText().mid(mark).contains("from [SalesDemo].[dbo].[Customers]")) << server.logText().mid(mark).toStdString();
    ASSERT_EQ(errors.size(), 1) << Failures();
    EXPECT_TRUE(errors[0].contains("The SELECT permission was denied on the object 'Customers'")) << Failures();
    errors.clear();
    QList<bool> after;
    for (QAction* a : actions)
        after << a->isEnabled();
    EXPECT_EQ(after, before);
    EXPECT_FALSE(w->Modified());
    EXPECT_FALSE(w->fraDataPage->fraData->qryData->Active());

    ClickTab(w->pagObject, w->tabDefine);
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabDefine);
    EXPECT_FALSE(w->actCompile->isEnabled());
    EXPECT_TRUE(w->actOutput->isEnabled());
    boxes.clear();
    w->actCompile->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << Failures();
    EXPECT_TRUE(errors.isEmpty()) << Failures();
}
