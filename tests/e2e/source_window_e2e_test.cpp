// The trigger window end to end: logged on to the TDS test server through the FreeTDS ODBC
// driver, the window loads a trigger with its header rewritten, and a compile that the server
// refuses is rolled back with the error listed under the editor. The server answers from the
// demo fixtures only; its record of unanswered statements stays empty.
#include "services/application.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/connection_commands.h"
#include "connection/logon_dialog.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "platform/db/connection.h"
#include "editor/editor_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/source_window.h"
#include "objects/trigger_window.h"
#include "support/modal_helper.h"
#include "sql/memo_frame.h"
#include "support/test_env.h"
#include "define_window_e2e_helper.h"

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct TriggerE2E : DefineWindowE2E {
    TriggerE2E() : DefineWindowE2E({}) {}
};

} // namespace

TEST_F(TriggerE2E, ARefusedCompileIsRolledBackAndListedAtTheEditorLine)
{
    QWidget* opened = conn->OpenObject(ObjType::Trigger, "SalesDemo", "dbo", "trCustomers_Update", omSource, false, 0, QString());
    auto* w = qobject_cast<TfrmTrigger*>(opened);
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    main.AddChildWindow(w);
    QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
    EXPECT_EQ(lines, QStringList({"use [SalesDemo]", "go", "CREATE TRIGGER [dbo].[trCustomers_Update]",
                                  "on dbo.Customers after update as",
                                  "    update c set UpdatedAt = sysdatetime() from dbo.Customers c join inserted i on "
                                  "i.CustomerID = c.CustomerID",
                                  "go"}));
    lines[4].replace("update c set", "update c sett");
    w->fraMemo->txtSQL->Lines().Assign(lines);
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_TRUE(w->ErrorsShown());
    ASSERT_GE(w->lstError->count(), 1);
    // The driver's message, as the statement routine reports it. (The driver manager keeps
    // the records' line numbers to itself here; with them the item would begin "行番号3: ".)
    const QString first = w->lstError->item(0)->text();
    EXPECT_TRUE(first.endsWith("Incorrect syntax near 'sett'.")) << first.toStdString();
    EXPECT_EQ(boxes.last(), QString::fromUtf8("コンパイルエラーが発生しました。"));
    EXPECT_FALSE(conn->session()->dmSQLServer->Connection->InTransaction());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The procedure window's 出力 button and its ファイル保存 item speak of the program's source, on the
// button's hint and in the status bar's; the button keeps its drop-down of 印刷 and ファイル保存.
TEST_F(TriggerE2E, TheSourceWindowsOutputHintsNameTheProgram)
{
    main.show();
    QWidget* opened = conn->OpenObject(ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders", omSource, false, 0, QString());
    ASSERT_TRUE(opened) << boxes.join("\n").toStdString() << errors.join("\n").toStdString();
    main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmSource*>(opened);
    ASSERT_TRUE(w);
    auto* output = qobject_cast<QToolButton*>(w->findChild<QToolBar*>("tolCmd")->widgetForAction(w->actOutput));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->toolTip(), QString::fromUtf8("プログラムの内容を外部に出力します。"));
    EXPECT_EQ(output->statusTip(), QString::fromUtf8("プログラムの内容を外部に出力します。"));
    EXPECT_EQ(w->actSave->statusTip(), QString::fromUtf8("プログラムソースをファイルに保存します。"));
    ASSERT_TRUE(w->actOutput->menu());
    EXPECT_EQ(w->actOutput->menu()->actions(), QList<QAction*>({w->actPrint, w->actSave}));
    EXPECT_EQ(output->popupMode(), QToolButton::InstantPopup);
    saveGrab(w, "source_window_output_hints");
}
