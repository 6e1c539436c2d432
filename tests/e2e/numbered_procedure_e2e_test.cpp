// A procedure with others numbered beside it, end to end: logged on to the TDS test server through
// the FreeTDS ODBC driver, SalesDemo's dbo.GetCustomerOrders (with ;2 and ;3 beside it) opened on
// its source page from the object list inside the main window, a line changed with real keys and
// 作成 clicked on the tool bar. Its DROP PROCEDURE would drop the whole group and the page creates
// number 1 alone: the box names the group's numbers before anything but the catalog's read is
// sent, and the window keeps the edited text. On SQL Server 2000 the same, where syscomments keeps
// the group's texts; a script of it carries the group.
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "objects/source_base.h"
#include "boxed_recreate_e2e_helper.h"

#include <QBuffer>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct NumberedProcedureE2E : BoxedRecreateE2E {
    NumberedProcedureE2E() : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/numbered_procedure")}) {}
};

// The same group, numbered beside the procedure by another session just after the page's own read
// found none: the check before COMMIT reads it.
struct NumberedProcedureCheckE2E : BoxedRecreateE2E {
    NumberedProcedureCheckE2E()
        : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/numbered_procedure_check"),
                                       QStringLiteral("e2e/fixtures/numbered_procedure")})
    {
    }
};

// SQL Server 2000, where syscomments keeps the group's texts under the procedure's id: number 1 and
// ;2 beside it, ;2's text in two pieces.
struct NumberedProcedure2000E2E : BoxedRecreateE2E {
    NumberedProcedure2000E2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/numbered_procedure_2000")) {}
};

// What a refused 作成 sends: the read of the group, in the procedure's database and back.
const QStringList GroupReadAlone{"use [SalesDemo]",
                                 "select procedure_number from sys.numbered_procedures where object_id = "
                                 "object_id(N'[dbo].[GetCustomerOrders]') order by 1",
                                 "use [master]"};
// The first line of the box that refuses it.
const char* const GroupRefused = "[dbo].[GetCustomerOrders] は番号付きプロシージャのグループ（;1, ;2, ;3）です。\r\n";

// The statements of a raw log sent on the first connection.
QStringList Statements(const QString& sent)
{
    QStringList statements;
    for (const QString& line : sent.split(u'\n'))
        if (const qsizetype prompt = line.indexOf("> "); line.startsWith("[1] ") && prompt > 0)
            statements << line.mid(prompt + 2);
    return statements;
}

} // namespace

// The first 作成's box closed with Esc, the second's with OK: each time the server gets the read of
// the numbered procedures and nothing after it (no transaction, no drop, no create).
TEST_F(NumberedProcedureE2E, AGroupIsNamedAndNothingIsSentOnItsSourcePage)
{
    auto* w = OpenInMain<TfrmSourceBase>(ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders", omSource, QString());
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
    EditScriptLine(w, "oldest first", 0, 0, " (checked)");
    const QString edited = w->fraMemo->txtSQL->Lines().GetTextStr();
    ASSERT_TRUE(edited.contains("oldest first (checked)")) << edited.toStdString();
    ASSERT_TRUE(w->Modified());

    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "OK");
        const QString sent = ApplyAnsweringTheBox(w, escape, escape ? QStringLiteral("numbered_procedure_box") : QString());

        ASSERT_EQ(shown.size(), 1) << Problems() << sent.toStdString();
        EXPECT_TRUE(shown.first().startsWith(QString::fromUtf8(GroupRefused))) << shown.first().toStdString();
        EXPECT_TRUE(shown.first().endsWith(QString::fromUtf8("何も実行していません。プロシージャは変更されていません。")))
            << shown.first().toStdString();
        // The statements sent: the read of the group, in the procedure's database and back.
        EXPECT_EQ(Statements(sent), GroupReadAlone) << sent.toStdString();
        EXPECT_FALSE(sent.contains("drop procedure", Qt::CaseInsensitive)) << sent.toStdString();
        EXPECT_FALSE(sent.contains("CREATE PROCEDURE", Qt::CaseInsensitive)) << sent.toStdString();
        EXPECT_FALSE(sent.contains("begin transaction", Qt::CaseInsensitive)) << sent.toStdString();
        EXPECT_EQ(w->fraMemo->txtSQL->Lines().GetTextStr(), edited);
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource);
    }
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The page's read of the group finds none, and the 作成 goes on: the check's read before anything
// is sent holds ;2 and ;3, its read after the DROP and CREATE the procedure alone. The run is rolled
// back, never committed, the box names the numbered procedures lost (closed with Esc), and the
// window keeps its text. The next 作成's own read sees the group: refused, nothing else sent.
TEST_F(NumberedProcedureCheckE2E, AGroupTheDropTookIsNamedByTheCheckAndRolledBack)
{
    auto* w = OpenInMain<TfrmSourceBase>(ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders", omSource, QString());
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    EditScriptLine(w, "oldest first", 0, 0, " (checked)");
    const QString edited = w->fraMemo->txtSQL->Lines().GetTextStr();
    ASSERT_TRUE(w->Modified());

    const QString log = ApplyAnsweringTheBox(w, true, QStringLiteral("numbered_procedure_check_box"));
    const QString box = ExpectCheckedRollback(w, log);
    ASSERT_FALSE(box.isEmpty()) << Problems();
    for (const char* line : {"・numbered procedure ;2：（あり） → （なし）", "・numbered procedure ;3：（あり） → （なし）",
                             "・numbered procedure ;3: definition：CREATE PROCEDURE dbo.GetCustomerOrders;3 AS SELECT 3 → （なし）"})
        EXPECT_TRUE(box.contains(QString::fromUtf8(line))) << line << "\n" << Problems();
    EXPECT_FALSE(box.contains("module [GetCustomerOrders]")) << Problems();
    // The check read the group before the drop was sent, and again after the create.
    const qsizetype drop = log.indexOf("drop procedure", 0, Qt::CaseInsensitive);
    ASSERT_GT(drop, 0) << log.toStdString();
    EXPECT_LT(log.indexOf("from sys.numbered_procedures x"), drop) << log.toStdString();
    EXPECT_GT(log.lastIndexOf("from sys.numbered_procedures x"), log.lastIndexOf("CREATE PROCEDURE", -1, Qt::CaseInsensitive))
        << log.toStdString();
    EXPECT_EQ(w->fraMemo->txtSQL->Lines().GetTextStr(), edited);
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource);
    EXPECT_TRUE(errors.isEmpty()) << Problems();

    // 作成 again: the group is seen before anything is sent this time.
    const QString again = ApplyAnsweringTheBox(w, false);
    ASSERT_EQ(shown.size(), 1) << Problems() << again.toStdString();
    EXPECT_TRUE(shown.first().startsWith(QString::fromUtf8(GroupRefused))) << shown.first().toStdString();
    EXPECT_EQ(Statements(again), GroupReadAlone) << again.toStdString();
    EXPECT_TRUE(w->Modified());
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// On SQL Server 2000 the source page shows number 1 alone; 作成 names the group and sends nothing
// more; the script carries ;2 after it, joined from its pieces at their stored lengths.
TEST_F(NumberedProcedure2000E2E, ItsSourcePageShowsNumberOneAloneAndItsScriptCarriesTheGroup)
{
    ASSERT_EQ(conn->session()->DBVer, 8) << Problems();
    auto* w = OpenInMain<TfrmSourceBase>(ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders", omSource, QString());
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    const QString page = w->fraMemo->txtSQL->Lines().GetTextStr();
    EXPECT_TRUE(page.contains("-- one customer's orders, oldest first")) << page.toStdString();
    EXPECT_FALSE(page.contains("this year's")) << page.toStdString();
    EXPECT_FALSE(page.contains(";2")) << page.toStdString();

    // 作成 of an edited page: the group named, nothing but its read sent, the edit kept.
    EditScriptLine(w, "oldest first", 0, 0, " (checked)");
    const QString edited = w->fraMemo->txtSQL->Lines().GetTextStr();
    const QString sent = ApplyAnsweringTheBox(w, false);
    ASSERT_EQ(shown.size(), 1) << Problems() << sent.toStdString();
    EXPECT_TRUE(shown.first().startsWith(
        QString::fromUtf8("[dbo].[GetCustomerOrders] は番号付きプロシージャのグループ（;1, ;2）です。\r\n")))
        << shown.first().toStdString();
    const QStringList statements = Statements(sent);
    EXPECT_TRUE(statements.contains("select distinct number from syscomments where id = "
                                    "object_id(N'[dbo].[GetCustomerOrders]') and number > 1 order by 1"))
        << sent.toStdString();
    EXPECT_TRUE(statements.filter(QRegularExpression("^(drop|create|begin)", QRegularExpression::CaseInsensitiveOption)).isEmpty())
        << sent.toStdString();
    EXPECT_EQ(w->fraMemo->txtSQL->Lines().GetTextStr(), edited);

    // Its script, as the object list's スクリプト出力 writes it (the schema left out, as the options say).
    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    shown.clear();
    EXPECT_EQ(OutputScript(ScriptContext{conn->session(), conn}, ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders",
                           &out, {}, {}, false, {}),
              QString());
    const QByteArray& bytes = out.data();
    const QString script = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(script.contains("CREATE PROCEDURE [GetCustomerOrders]\r\n@CustomerID int as\r\n")) << script.toStdString();
    EXPECT_TRUE(script.contains("go\r\nCREATE PROCEDURE [GetCustomerOrders];2\r\n@Year int as\r\n    -- this year's orders\r\n"
                                "    select 2\r\ngo\r\n"))
        << script.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
