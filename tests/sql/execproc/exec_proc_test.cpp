/*
 * Checks how a stored procedure or table function is called, first as text and bound values and
 * then through the TfrmExecProc window. A procedure's values are bound as typed parameters to
 * markers in the call, while a table function's arguments are written into a select as literals.
 * The window tests run against a scripted session: the catalog answers must be scripted before the
 * window is built, because its constructor fills the parameter list from them, and the call must
 * be scripted before it is run. Messages arrive through a hook and results are read from the
 * output box.
 */
#include "sql/exec_proc.h"
#include "sql/exec_proc_window.h"

#include "support/modal_helper.h"

#include "services/options.h"
#include "shell/main_window.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"
#include "support/test_state.h"
#include "sql/task_button_helper.h"
#include "support/result_print.h"

#include <QAction>
#include <QDate>
#include <QToolBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

// A length of -1 means max. The length is shown for character and binary types only, so int with
// length 4 stays "int" and decimal gets no precision.
TEST(ExecProcText, TypeTextOfTheCatalogTypes)
{
    const struct { const char* type; qint64 length; const char* text; } cases[] = {
        {"int", 4, "int"},           {"nvarchar", 20, "nvarchar(20)"}, {"varchar", -1, "varchar(max)"},
        {"nvarchar", -1, "nvarchar(max)"}, {"varbinary", -1, "varbinary(max)"}, {"char", 10, "char(10)"},
        {"binary", 8, "binary(8)"},  {"date", 3, "date"},             {"decimal", 9, "decimal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcParamTypeText(c.type, c.length), QString(c.text)) << c.type;
}

// The return value is always assigned in the call, even when the list has no RESULT entry, and is
// never listed as an argument.
TEST(ExecProcText, CallWithoutParametersHasNoLineEnd)
{
    EXPECT_EQ(ExecCallText("dbo", "ping", {{"RESULT", "int", "", ProcParamKind::Result}}), "execute :qv_ret = [dbo].[ping]");
    EXPECT_EQ(ExecCallText("sales", "my proc", {}), "execute :qv_ret = [sales].[my proc]");
}

// Each argument's @ becomes a colon in the text, and its marker name is the upper-case form
// without the @. RESULT has the fixed marker QV_RET.
TEST(ExecProcText, OutputParametersAreMarkedOutput)
{
    const QList<ProcParam> params = {{"RESULT", "int", "", ProcParamKind::Result},
                                     {"@from", "date", "2024-01-01", ProcParamKind::Input},
                                     {"@total", "int", "", ProcParamKind::Output}};
    EXPECT_EQ(ExecCallText("dbo", "count_orders", params), "execute :qv_ret = [dbo].[count_orders]\r\n:from,:total output");
    EXPECT_EQ(ProcParamMarker(params[0]), "QV_RET");
    EXPECT_EQ(ProcParamMarker(params[2]), "TOTAL");
}

TEST(ExecProcText, ValuesAreBoundTypedNeverAsSqlText)
{
    // The decimal has 20 digits, more than a double can hold, so it is bound as text under the BCD
    // type. The quote in a'b is not doubled because the value never becomes part of the statement,
    // and an empty value is bound as null.
    const struct { const char* type; const char* value; ParamType dataType; QVariant bound; } cases[] = {
        {"date", "2024-01-01", ParamType::Date, QDate(2024, 1, 1)},
        {"datetime", "2024-01-02 03:04:05", ParamType::DateTime, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))},
        {"int", "12", ParamType::Integer, qint64(12)},
        {"decimal", "12345678901234567.891", ParamType::BCD, QString("12345678901234567.891")},
        {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF", ParamType::WideString,
         QString("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
        {"nvarchar(10)", "a'b", ParamType::WideString, QString("a'b")},
        {"int", "", ParamType::Integer, QVariant()},
    };
    for (const auto& c : cases) {
        Param target("P");
        BindProcParam(target, {"@p", c.type, c.value, ProcParamKind::Input});
        EXPECT_EQ(target.DataType(), c.dataType) << c.type;
        EXPECT_EQ(target.Value(), c.bound) << c.type;
        EXPECT_EQ(target.Direction(), ParamDirection::Input);
    }
    Param out("P");
    BindProcParam(out, {"@total", "int", "", ProcParamKind::Output});
    EXPECT_EQ(out.Direction(), ParamDirection::Output);
    Param ret("P");
    BindProcParam(ret, {"RESULT", "int", "", ProcParamKind::Result});
    EXPECT_EQ(ret.Direction(), ParamDirection::Result);
    // Text that is no value of its type throws instead of being passed on: "1+1" is not evaluated,
    // and month 13 is not carried into the next year.
    for (auto [type, value] : {std::pair{"int", "1+1"}, {"date", "2024-13-45"}, {"money", "1;drop table t"}}) {
        Param bad("P");
        EXPECT_THROW(BindProcParam(bad, {"@p", type, value, ProcParamKind::Input}), Exception) << type;
    }
}

TEST(ExecProcText, TableFunctionArgumentsQuoteTexts)
{
    // Literals need their own quoting: text goes into N'...' with inner quotes doubled, so the
    // comma inside it does not split the argument. A number stands bare, an empty value becomes
    // null, and RESULT is left out.
    const QList<ProcParam> params = {{"RESULT", "TABLE", "", ProcParamKind::Result},
                                     {"@name", "nvarchar(40)", "a, b 'c'", ProcParamKind::Input},
                                     {"@n", "int", "3", ProcParamKind::Input},
                                     {"@d", "date", "", ProcParamKind::Input}};
    EXPECT_EQ(TableFunctionSQL("Sales", "dbo", "f", params), "select * from [Sales].[dbo].[f](N'a, b ''c''',3,null)");
}

namespace {

// The owner's connection runs on the scripted session, so the tests need no server and can look at
// every statement the window sent.
struct ExecProcWindow : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    TObjectSession owner;
    QStringList boxes;

    // The rows passed to object() give their values in this column order; the second value is the
    // name, the fourth the length and the last the output flag.
    const std::vector<ColumnDesc> paramColumns = {
        column("parameter_id", "int"), column("name", "nvarchar(128)"), column("type", "nvarchar(128)"),
        column("length", "int"),       column("precision", "int"),     column("scale", "int"),
        column("usertype", "nvarchar(128)"), column("default_value", "nvarchar(10)"), column("is_output", "bit")};

    void SetUp() override
    {
        owner.dmSQLServer->Connection->SetDriver(session);
        owner.dmSQLServer->Connection->Open();
        owner.g_Server = "srv";
        owner.DBVer = 15;
        session->fixture().exact("use [Sales]");
        // The hook is static and captures this fixture, so TearDown has to restore it before the
        // fixture is gone.
        TfrmExecProc::MessageHook = [this](QWidget*, const QString& text, int icon) {
            boxes << QString::number(icon) + ":" + text;
        };
    }
    void TearDown() override { qvtest::RestoreHooks(); }
    // Scripts the two catalog queries for one object: its kind and its parameters. The kind is a
    // char(2) value, so a procedure is "P " with a trailing blank. Call it before building the
    // window.
    void object(const QString& kind, std::vector<QVariantList> params)
    {
        auto& f = session->fixture();
        f.pattern("select type from sys\\.objects .*").returns({column("type", "char(2)")}, {{kind}});
        f.pattern("select param\\.parameter_id .* order by 1").returns(paramColumns, std::move(params));
    }
    QStringList output(TfrmExecProc& w) const { return w.txtOutput->toPlainText().split('\n'); }
};

} // namespace

TEST_F(ExecProcWindow, ProcedureWithoutParametersShowsItsReturnValue)
{
    object("P ", {{0, "", "int", 0, 0, 0, "", " ", false}});
    // The scripted statement has ? where the call text has a marker, and outputs gives the value
    // that comes back under the marker's name.
    session->fixture().exact("execute ? = [dbo].[ping]").outputs["QV_RET"] = 0;
    TfrmExecProc w(&owner, "Sales", "dbo", "ping", 51);
    ASSERT_EQ(w.lstParam->topLevelItemCount(), 1);
    EXPECT_EQ(w.lstParam->topLevelItem(0)->text(0), "RESULT");
    w.btnExecClick();
    EXPECT_EQ(output(w), (QStringList{"【 実行後パラメータ値 】", "RESULT : 0"}));
    EXPECT_EQ(boxes, QStringList{"64:プログラムを実行しました。"});
    EXPECT_TRUE(w.windowTitle() == "ストアドプログラム実行 - dbo.ping @ srv.Sales");
}

TEST_F(ExecProcWindow, OutputParameterAndBoundDateAfterTheRun)
{
    object("P ", {{0, "", "int", 0, 0, 0, "", " ", false},
                  {1, "@from", "date", 3, 10, 0, "date", " ", false},
                  {2, "@total", "int", 4, 10, 0, "int", " ", true}});
    auto& rule = session->fixture().exact("execute ? = [dbo].[count_orders]\n?,? output");
    rule.outputs["QV_RET"] = 0;
    rule.outputs["TOTAL"] = 42;
    TfrmExecProc w(&owner, "Sales", "dbo", "count_orders", 51);
    ASSERT_EQ(w.lstParam->topLevelItemCount(), 3);
    EXPECT_EQ(w.lstParam->topLevelItem(2)->text(1), "int");
    // The text box edits the selected parameter, so the row has to be selected before the value is
    // typed.
    w.SelectParam(1);
    w.txtParam->setText("2024-01-01");
    w.btnExecClick();
    EXPECT_EQ(output(w), (QStringList{"【 実行後パラメータ値 】", "RESULT : 0", "@from : 2024-01-01", "@total : 42"}));
    // The call is the last statement recorded. Its values follow the markers, with the return
    // value first, so @from is at index 1 and must arrive as a date, not as text.
    const RecordedStatement& call = session->recorded().back();
    ASSERT_EQ(call.values.size(), 3);
    EXPECT_EQ(call.values[1].typeId(), QMetaType::QDate);
    EXPECT_EQ(call.values[1].toDate(), QDate(2024, 1, 1));
}

// The rows of a procedure's SELECTs are not shown; the output counts them after the values,
// and a call that failed after a result set counts none (its error box says what happened).
TEST_F(ExecProcWindow, ResultSetsOfAProcedureAreCountedNotShown)
{
    object("P ", {{0, "", "int", 0, 0, 0, "", " ", false}, {1, "@n", "int", 4, 10, 0, "int", " ", false}});
    auto& ok = session->fixture().exact("execute ? = [dbo].[report]\n?");
    // Both rules script the same statement and are told apart by the bound values: a null for the
    // return value, then @n as 1 or 2.
    ok.params = QVariantList{QVariant(), 1};
    ok.outputs["QV_RET"] = 0;
    // A row count of 3 stands between the two result sets. It is not a result set, so the output
    // must say 2.
    ok.returns({column("id", "int")}, {{1}, {2}}).affects(3).returns({column("n", "int")}, {{3}});
    auto& failing = session->fixture().exact("execute ? = [dbo].[report]\n?");
    failing.params = QVariantList{QVariant(), 2};
    failing.returns({column("id", "int")}, {{1}}).fails("Divide by zero error encountered.", "22012", 8134);
    TfrmExecProc w(&owner, "Sales", "dbo", "report", 51);
    w.SetParamValue(1, "1");
    w.btnExecClick();
    EXPECT_EQ(output(w), (QStringList{"【 実行後パラメータ値 】", "RESULT : 0", "@n : 1", "", "【 結果セット 】",
                                      "このプログラムは結果セットを 2 個返しました。",
                                      "この画面には表示されません。行は SQL 実行画面で実行すると表示されます。"}));
    EXPECT_EQ(boxes, QStringList{"64:プログラムを実行しました。"});
    // The second run uses the same window, so the check at the end also shows that the section
    // written by the first run does not stay in the output.
    boxes.clear();
    w.SetParamValue(1, "2");
    w.btnExecClick();
    EXPECT_EQ(w.ExecStatus, TExecStatus::esEndError);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("16:")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Divide by zero")) << boxes[0].toStdString();
    EXPECT_FALSE(output(w).contains("【 結果セット 】")) << w.txtOutput->toPlainText().toStdString();
}

TEST_F(ExecProcWindow, ValueThatDoesNotConvertStopsBeforeTheCall)
{
    object("P ", {{0, "", "int", 0, 0, 0, "", " ", false}, {1, "@n", "int", 4, 10, 0, "int", " ", false}});
    TfrmExecProc w(&owner, "Sales", "dbo", "p", 51);
    w.SetParamValue(1, "1+1");
    // The constructor has already sent its catalog queries, so the count is taken after it; an
    // unchanged count then means the failed conversion kept the call from being sent.
    const auto sent = session->recorded().size();
    w.btnExecClick();
    EXPECT_EQ(session->recorded().size(), sent);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("16:'1+1'"));
    EXPECT_EQ(w.ExecStatus, TExecStatus::esEndError);
}

TEST_F(ExecProcWindow, TableFunctionShowsItsRows)
{
    object("TF", {{0, "", "TABLE", 0, 0, 0, "", " ", false}, {1, "@name", "nvarchar", 40, 0, 0, "nvarchar", " ", false}});
    // The statement is matched with the value already inside it as a literal, since a table
    // function's arguments are not bound.
    session->fixture()
        .exact("select * from [Sales].[dbo].[orders_of](N'a, b')")
        .returns({column("id", "int"), column("who", "nvarchar(10)")}, {{1, "あ"}, {2, "い"}});
    TfrmExecProc w(&owner, "Sales", "dbo", "orders_of", 52);
    ASSERT_TRUE(w.TableFunction());
    EXPECT_EQ(w.lstParam->topLevelItem(1)->text(1), "nvarchar(40)");
    w.SetParamValue(1, "a, b");
    w.btnExecClick();
    // The rows are printed as tab-separated text under their column names, between the RESULT line
    // and the values of the other parameters.
    EXPECT_EQ(output(w), (QStringList{"【 実行後パラメータ値 】", "RESULT : TABLE", "id\twho", "1\tあ", "2\tい", "", "@name : a, b"}));
}

// Opened in the main window, the runner has its task button, which goes with the window.
TEST_F(ExecProcWindow, TaskButtonInTheMainWindow)
{
    TfrmMain main;
    main.resize(1024, 720);
    main.show();
    object("P ", {{0, "", "int", 0, 0, 0, "", " ", false}});
    auto* w = new TfrmExecProc(&owner, "Sales", "dbo", "ping", 51);
    QAction* button = qvtest::OpenWithTaskButton(main, w);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "ping");
    // Let pending layout and paint events run, so the picture saved below shows the opened window.
    QCoreApplication::processEvents();
    // The picture is written only when the variable names a folder; the checks do not depend on
    // it.
    if (const QString out = qEnvironmentVariable("QORVEL_RENDER_DIR"); !out.isEmpty())
        main.grab().save(out + "/exec_proc_window.png");
    // Closing goes through the window's own exit action, and the button has to disappear with it.
    qvtest::ExpectTaskButtonGoesWithTheWindow(main, button, [w] { w->btnExit->trigger(); });
}
