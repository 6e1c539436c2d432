// Re-creates of modules that keep what their text does not say, end to end: logged on to the TDS
// test server through the FreeTDS ODBC driver, SalesDemo's procedure, function, trigger and view
// hold the QUOTED_IDENTIFIER or ANSI_NULLS setting they were created under, an owner, a start-up
// mark and properties on their parameters. Each is opened on its source page, a line edited with
// keys, 作成 clicked and the box answered; the server's log shows the text run under the module's
// own settings, the session's own set back after it (also after a refused text), and what the drop
// lost put back before the commit.
#include "objects/source_window.h"
#include "objects/trigger_window.h"
#include "tables/view_window.h"
#include "recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <QMessageBox>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct ModuleKeepsE2E : RecreateE2E {
    ModuleKeepsE2E() : RecreateE2E({QStringLiteral("e2e/fixtures/module_keeps")}) {}
    void SetUp() override
    {
        RecreateE2E::SetUp();
        TfrmDefine::MessageHook = nullptr; // real message boxes
        qvOption.AutoTran = false;
        db::Connection* connection = conn->session()->dmSQLServer->Connection;
        if (connection->InTransaction())
            connection->Commit();
    }
    void TearDown() override
    {
        qvOption.AutoTran = m_autoTran;
        RecreateE2E::TearDown();
    }

private:
    bool m_autoTran = qvOption.AutoTran;
};

const QString ProcedureText = QStringLiteral(
    "CREATE PROCEDURE [dbo].[GetCustomerOrders]\n@CustomerID int as\n    -- one customer's orders, oldest first\n"
    "    select OrderID, Total from dbo.Orders where CustomerID = @CustomerID order by OrderID");
const QString ViewText = QStringLiteral("create view dbo.vCustomerOrders as\n    select c.CustomerCode, c.Name, o.OrderID, o.Total\n"
                                        "    from dbo.Customers c join dbo.Orders o on o.CustomerID = c.CustomerID");

} // namespace

TEST_F(ModuleKeepsE2E, ARecreateRunsTheTextUnderTheModulesOwnSettingsAndPutsBackWhatItsDropLost)
{
    const struct {
        const char* what;
        int type;
        QString name;
        QString marker; // the line edited: a character typed at its end
        QString typed;
        QStringList expected; // in this order among the statements the server received
        QString box;          // the box after the run; "" for none
    } cases[] = {
        {"a procedure with QUOTED_IDENTIFIER off, an owner, a parameter's property and the start-up mark",
         ObjType::Procedure,
         "GetCustomerOrders",
         "order by OrderID",
         ";",
         {"begin transaction request", "drop procedure [dbo].[GetCustomerOrders]", "SET QUOTED_IDENTIFIER OFF",
          ProcedureText + ";", "SET QUOTED_IDENTIFIER ON",
          "ALTER AUTHORIZATION ON OBJECT::[dbo].[GetCustomerOrders] TO [Tanaka]",
          "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[GetCustomerOrders]'), N'@CustomerID', 'ColumnId') IS NOT NULL AND NOT EXISTS "
          "(SELECT * FROM sys.fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'PROCEDURE', N'GetCustomerOrders', "
          "N'PARAMETER', N'@CustomerID'))\nEXEC sp_addextendedproperty @name = N'MS_Description', @value = N'顧客の番号', "
          "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'PROCEDURE', @level1name = N'GetCustomerOrders', "
          "@level2type = N'PARAMETER', @level2name = N'@CustomerID'",
          "EXEC sp_procoption N'[dbo].[GetCustomerOrders]', 'startup', 'on'", "commit request"},
         "コンパイルは正常に終了しました。"},
        {"the same procedure's text refused: the session's setting is set back, the run rolled back",
         ObjType::Procedure,
         "GetCustomerOrders",
         "order by OrderID",
         "D",
         {"begin transaction request", "SET QUOTED_IDENTIFIER OFF", ProcedureText + "D", "SET QUOTED_IDENTIFIER ON",
          "rollback request"},
         "コンパイルエラーが発生しました。"},
        {"a function with ANSI_NULLS off and a parameter's property",
         ObjType::Function,
         "fnTaxIncluded",
         "return @Price * 1.10",
         ";",
         {"begin transaction request", "SET ANSI_NULLS OFF",
          "CREATE FUNCTION [dbo].[fnTaxIncluded]\n(@Price money) returns money as\nbegin\n    return @Price * 1.10;\nend",
          "SET ANSI_NULLS ON",
          "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[fnTaxIncluded]'), N'@Price', 'ColumnId') IS NOT NULL AND NOT EXISTS "
          "(SELECT * FROM sys.fn_listextendedproperty(N'Unit', N'SCHEMA', N'dbo', N'FUNCTION', N'fnTaxIncluded', N'PARAMETER', "
          "N'@Price'))\nEXEC sp_addextendedproperty @name = N'Unit', @value = N'yen', @level0type = N'SCHEMA', "
          "@level0name = N'dbo', @level1type = N'FUNCTION', @level1name = N'fnTaxIncluded', @level2type = N'PARAMETER', "
          "@level2name = N'@Price'",
          "commit request"},
         "コンパイルは正常に終了しました。"},
        {"a trigger with QUOTED_IDENTIFIER off",
         ObjType::Trigger,
         "trCustomers_Update",
         "join inserted i on",
         ";",
         {"begin transaction request", "SET QUOTED_IDENTIFIER OFF",
          "CREATE TRIGGER [dbo].[trCustomers_Update]\non dbo.Customers after update as\n"
          "    update c set UpdatedAt = sysdatetime() from dbo.Customers c join inserted i on i.CustomerID = c.CustomerID;",
          "SET QUOTED_IDENTIFIER ON", "commit request"},
         "コンパイルは正常に終了しました。"},
        {"a view with QUOTED_IDENTIFIER off", ObjType::View, "vCustomerOrders", "join dbo.Orders o", ";",
         {"select sessionproperty('QUOTED_IDENTIFIER'), sessionproperty('ANSI_NULLS')", "begin transaction request",
          "DROP VIEW [dbo].[vCustomerOrders]", "SET QUOTED_IDENTIFIER OFF", ViewText + ";", "SET QUOTED_IDENTIFIER ON",
          "commit request"},
         ""},
        {"the same view's text refused: the session's own setting back after the rollback", ObjType::View, "vCustomerOrders",
         "join dbo.Orders o", "D",
         {"begin transaction request", "SET QUOTED_IDENTIFIER OFF", ViewText + "D", "rollback request",
          "SET QUOTED_IDENTIFIER ON"},
         ""},
    };
    for (const auto& c : cases) {
        QWidget* opened = conn->OpenObject(c.type, "SalesDemo", "dbo", c.name, omSource, false, 0, QString());
        auto* w = qobject_cast<TfrmDefine*>(opened);
        ASSERT_TRUE(w) << c.what << Problems();
        main.AddChildWindow(w);
        ShowSourcePage(w);
        EditScriptLine(w, c.marker, 0, 0, c.typed);
        QStringList shown;
        if (!c.box.isEmpty())
            AnswerNextBox(shown, QMessageBox::Ok);
        const qsizetype from = server.logText().size();
        ClickCompileButton(w);
        const QStringList sent = Statements(from);
        EXPECT_TRUE(InOrder(sent, c.expected)) << c.what << Problems();
        // The setting is set once each way: nothing is sent twice.
        EXPECT_EQ(sent.filter(QRegularExpression("^SET (QUOTED_IDENTIFIER|ANSI_NULLS) OFF$")).size(), 1) << c.what;
        if (!c.box.isEmpty())
            EXPECT_EQ(shown, QStringList{c.box}) << c.what << Problems();
        EXPECT_TRUE(Unmatched().isEmpty()) << c.what << Unmatched().toStdString();
        CloseWithoutApplying(w);
        DropPendingModalAnswers();
    }
}
