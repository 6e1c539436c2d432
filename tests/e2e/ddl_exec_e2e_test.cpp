// The script execution window end to end: logged on to the demo server through FreeTDS, a
// definition window's 作成 shows the window over the main window it disables, kept above it
// and active, until the user closes it with its own button; its log is drawn in its plain font.
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "objects/sequence_window.h"
#include "define_window_e2e_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "support/painted_text.h"
#include "editor/sqlmemo/qvmemo.h"

#include <QApplication>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

using namespace qvtest;
using namespace qv;

namespace {

struct DdlExecE2E : DefineWindowE2E {
    DdlExecE2E() : DefineWindowE2E({}) {}

    // The sequence OrderNumbers opened from the connection window, its increment changed and
    // 作成 clicked; `look` runs once the log window shows its finished run, and closes it.
    void ApplyAndLook(const std::function<void(TfrmDDLExec*)>& look)
    {
        qvOption.CloseDDL = false; // the log stays open after a clean run (restored by the fixture)
        main.show();
        QApplication::processEvents();
        QWidget* opened = conn->OpenObject(ObjType::Sequence, "SalesDemo", "dbo", "OrderNumbers", omDefine, false, 0, QString());
        ASSERT_TRUE(opened) << boxes.join("\n").toStdString() << errors.join("\n").toStdString();
        main.AddChildWindow(opened);
        auto* w = qobject_cast<TfrmSeq*>(opened);
        ASSERT_TRUE(w);
        w->txtInc->setText("5");
        bool shown = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            const QList<TfrmDDLExec*> open = TfrmDDLExec::OpenWindows();
            if (open.isEmpty() || !open.first()->isVisible() || open.first()->Run().running())
                return;
            user.stop();
            shown = true;
            look(open.first());
        });
        user.start(0);
        QToolButton* compile = qobject_cast<QToolButton*>(w->findChild<QToolBar*>("tolCmd")->widgetForAction(w->actCompile));
        ASSERT_TRUE(compile);
        clickWidget(compile);
        user.stop();
        ASSERT_TRUE(shown) << errors.join("\n").toStdString();
    }
};

} // namespace

TEST_F(DdlExecE2E, TheLogWindowStaysAboveTheMainWindowItDisables)
{
    // While 作成 waits for the log to close: what the user sees, then 終了.
    struct Seen {
        bool mainDisabled = false, active = false, above = false;
        QString button;
    } seen;
    ApplyAndLook([&](TfrmDDLExec* log) {
        seen.mainDisabled = !main.isEnabled();
        seen.active = QApplication::activeWindow() == log;
        seen.above = log->windowHandle() && log->windowHandle()->transientParent() == main.windowHandle();
        seen.button = log->btnCancel->text();
        saveGrab(log, "ddl_exec_log_window");
        clickWidget(log->btnCancel);
    });
    if (HasFatalFailure())
        return;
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

// The log's lines are drawn once each in the editor's plain font: a character drawn twice over
// itself reads as bold. (Its wide characters are drawn one by one, each seen at its place.)
TEST_F(DdlExecE2E, TheLogIsDrawnOnceInItsPlainFont)
{
    QStringList characters, boldOnes;
    QMap<QString, int> painted; // "character@x,y" → times drawn there
    QFont font;
    ApplyAndLook([&](TfrmDDLExec* log) {
        font = log->txtLog->font();
        for (const PaintedText& t : PaintedTexts(log->txtLog->viewport())) {
            if (t.font.bold())
                boldOnes << t.text;
            if (t.text.isEmpty())
                continue; // an ASCII run drawn from glyph indexes
            ++painted[QStringLiteral("%1@%2,%3").arg(t.text).arg(t.at.x()).arg(t.at.y())];
            characters << t.text;
        }
        clickWidget(log->btnCancel);
    });
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(font.bold()) << font.toString().toStdString();
    EXPECT_TRUE(boldOnes.isEmpty()) << boldOnes.join(QLatin1Char(' ')).toStdString();
    // The log's own lines are on the screen: 《正常終了》 after each statement.
    EXPECT_GE(characters.count(QStringLiteral("正")), 2) << characters.join(QString()).toStdString();
    QStringList twice;
    for (auto it = painted.cbegin(); it != painted.cend(); ++it)
        if (it.value() != 1)
            twice << QStringLiteral("%1 ×%2").arg(it.key()).arg(it.value());
    EXPECT_TRUE(twice.isEmpty()) << twice.join(QLatin1Char('\n')).toStdString();
}
