// The script execution window end to end: logged on to the demo server through FreeTDS, a
// definition window's 作成 shows the window over the main window it disables, kept above it
// and active, until the user closes it with its own button.
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "objects/sequence_window.h"
#include "define_window_e2e_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct DdlExecE2E : DefineWindowE2E {
    DdlExecE2E() : DefineWindowE2E({}) {}
};

} // namespace

TEST_F(DdlExecE2E, TheLogWindowStaysAboveTheMainWindowItDisables)
{
    qvOption.CloseDDL = false; // the log stays open after a clean run (restored by the fixture)
    main.show();
    QApplication::processEvents();
    QWidget* opened = conn->OpenObject(58, "SalesDemo", "dbo", "OrderNumbers", omDefine, false, 0, QString());
    ASSERT_TRUE(opened) << boxes.join("\n").toStdString() << errors.join("\n").toStdString();
    main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmSeq*>(opened);
    ASSERT_TRUE(w);
    w->txtInc->setText("5");

    // While 作成 waits for the log to close: what the user sees, then 終了.
    struct Seen {
        bool shown = false, mainDisabled = false, active = false, above = false;
        QString button;
    } seen;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        const QList<TfrmDDLExec*> open = TfrmDDLExec::OpenWindows();
        if (open.isEmpty() || !open.first()->isVisible() || open.first()->Run().running())
            return;
        TfrmDDLExec* log = open.first();
        user.stop();
        seen.shown = true;
        seen.mainDisabled = !main.isEnabled();
        seen.active = QApplication::activeWindow() == log;
        seen.above = log->windowHandle() && log->windowHandle()->transientParent() == main.windowHandle();
        seen.button = log->btnCancel->text();
        saveGrab(log, "ddl_exec_log_window");
        clickWidget(log->btnCancel);
    });
    user.start(0);
    QToolButton* compile = qobject_cast<QToolButton*>(w->findChild<QToolBar*>("tolCmd")->widgetForAction(w->actCompile));
    ASSERT_TRUE(compile);
    clickWidget(compile);
    user.stop();

    ASSERT_TRUE(seen.shown) << errors.join("\n").toStdString();
    EXPECT_TRUE(seen.mainDisabled);
    EXPECT_TRUE(seen.active);
    EXPECT_TRUE(seen.above);
    EXPECT_EQ(seen.button, QString::fromUtf8("終了(&X)"));
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(server.logText().contains("INCREMENT BY 5")) << server.logText().toStdString();
    EXPECT_EQ(Unmatched(), QString());
}
