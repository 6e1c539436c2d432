// The trigger window end to end: logged on to the TDS test server through the FreeTDS ODBC
// driver, the window loads a trigger with its header rewritten, and a compile that the server
// refuses is rolled back with the error listed under the editor. The server answers from the
// demo fixtures only; its record of unanswered statements stays empty.
#include "services/application.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "tables/define_frame.h"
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
#include "support/mouse_helper.h"
#include "sql/memo_frame.h"
#include "support/test_env.h"
#include "define_window_e2e_helper.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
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

namespace {

// The procedure and trigger windows with automatic transactions on (the session holds a
// transaction from the log-on), their boxes real message boxes; the server refuses chosen texts,
// ending the transaction with the refusal or keeping it.
struct SourceCompileE2E : KeptTransactionE2E {
    SourceCompileE2E() : KeptTransactionE2E({QStringLiteral("e2e/fixtures/kept_transaction")}, true) {}
    void SetUp() override
    {
        KeptTransactionE2E::SetUp();
        TfrmDefine::MessageHook = nullptr;
    }
    // The next real box is noted in `shown` and answered OK.
    void NoteBox()
    {
        whenModal([this](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            shown << (box ? box->text() : w->objectName());
            w->close();
        });
    }
    QStringList shown;
};

} // namespace

// 作成 with a text the server refuses: the server's error is listed under the editor and the box
// says "コンパイルエラーが発生しました。"; the apply goes back to the savepoint it set in the kept
// transaction while the server still holds it, and sends nothing when the server ended it with
// the refusal (a ROLLBACK then could only be refused; the box says that the work before the apply
// went with it), and the session's next transaction is open either way.
TEST_F(SourceCompileE2E, ARefusedCompileRollsBackOnlyATransactionTheServerStillHolds)
{
    struct Case {
        int type;
        const char* name;
        const char* from; // the editor's text changed from this
        const char* to;   // to this
        bool serverEnds;
        const char* error;
    };
    const Case cases[] = {
        {51, "GetCustomerOrders", "select OrderID", "selec OrderID", true, "Incorrect syntax near 'OrderID'."},
        {51, "GetCustomerOrders", "select OrderID", "sellect OrderID", false, "Incorrect syntax near 'OrderID'."},
        {57, "trCustomers_Update", "update c set", "update c settt", true, "Incorrect syntax near 'settt'."},
        {57, "trCustomers_Update", "update c set", "update c sellect", false, "Incorrect syntax near 'sellect'."},
    };
    db::Connection* link = conn->session()->dmSQLServer->Connection;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.to);
        ASSERT_TRUE(link->InTransaction());
        QWidget* opened = conn->OpenObject(c.type, "SalesDemo", "dbo", c.name, omSource, false, 0, QString());
        auto* w = qobject_cast<TfrmSourceBase*>(opened);
        ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
        main.AddChildWindow(w);
        QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
        const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral(".*%1.*").arg(QRegularExpression::escape(c.from))));
        ASSERT_GE(at, 0) << lines.join("\n").toStdString();
        lines[at].replace(c.from, c.to);
        w->fraMemo->txtSQL->Lines().Assign(lines);
        w->SetModified(true);
        const qsizetype mark = server.logText().size();
        shown.clear();
        NoteBox();
        pressToolButton(w->actCompile);
        QCoreApplication::processEvents();
        const QString sent = server.logText().mid(mark);
        // A transaction the server ended took the work done in it before the apply: the box says so.
        EXPECT_EQ(shown, QStringList{c.serverEnds ? QString::fromUtf8(
                                                        "コンパイルエラーが発生しました。\n"
                                                        "エラーが発生したため、サーバーがトランザクションを取り消しました。オブジェクトは変更されていません。"
                                                        "この変更の前から開いていたトランザクションで行った、コミットされていない変更も取り消されました。")
                                                  : QString::fromUtf8("コンパイルエラーが発生しました。")})
            << sent.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        ASSERT_TRUE(w->ErrorsShown());
        ASSERT_GE(w->lstError->count(), 1);
        EXPECT_TRUE(w->lstError->item(0)->text().endsWith(QString::fromUtf8(c.error))) << w->lstError->item(0)->text().toStdString();
        EXPECT_EQ(sent.count("transaction rolled back by the server"), c.serverEnds ? 1 : 0) << sent.toStdString();
        // A transaction that goes on is taken back to the savepoint set before the drop, never
        // rolled back whole.
        EXPECT_EQ(sent.count("save transaction qorvel_apply"), 1) << sent.toStdString();
        EXPECT_EQ(sent.count("rolled back to savepoint qorvel_apply"), c.serverEnds ? 0 : 1) << sent.toStdString();
        EXPECT_EQ(sent.count("rollback request"), 0) << sent.toStdString();
        EXPECT_FALSE(sent.contains("refused")) << sent.toStdString();
        EXPECT_TRUE(link->InTransaction());
        EXPECT_TRUE(w->Modified());
        errors.clear();
        DropPendingModalAnswers();
        EXPECT_TRUE(CloseWithoutApplying(w));
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
