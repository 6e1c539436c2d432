// What the table, view and constraint windows' re-creates keep that their own definitions do not state,
// end to end: logged on to the TDS test server through the FreeTDS ODBC driver, SalesDemo objects
// whose catalog answers give them the properties a DROP loses (a switched-off CHECK, an untrusted
// NOT FOR REPLICATION key, another table's key switched off, a switched-off trigger with its
// order, identity values handed out, permissions on single columns, untrusted constraints and
// extended properties of constraints, indexes and triggers). 作成 is clicked on the
// window's tool bar; the server's log shows every property put back inside the one transaction,
// before its commit. A change of a table in place that takes more than one statement runs in one
// transaction too, rolled back whole when the server refuses a part of it, and so does a new
// object's apply of more than one statement. A seed the user gives the identity and the options of
// the keys' indexes (Customers) are carried by the re-create as well.
#include "connection/ddl_exec.h"
#include "connection/object_window.h"
#include "controls/grid/string_grid.h"
#include "controls/string_editor.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"
#include "services/options.h"
#include "objects/constraint_window.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "key_apply_e2e_helper.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTabBar>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct TableRecreateKeepsE2E : KeyApplyE2E {
    explicit TableRecreateKeepsE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/table_keeps")})
        : KeyApplyE2E(folders, true)
    {
    }
    BackupDataOn backupData;
    static void SetCell(TfrmTable* w, int col, int row, const QString& value)
    {
        w->grdColumn->SetCells(col, row, value);
        w->grdColumnSetEditText(col, row, value);
    }
    // The grid row of the column called `column` (-1: none).
    static int RowOf(TfrmTable* w, const QString& column)
    {
        for (int r = 1; r < w->grdColumn->RowCount(); ++r)
            if (w->grdColumn->Cells(table::colName, r) == column)
                return r;
        return -1;
    }
    // The ソース page, chosen on its tab.
    static void ToSource(TfrmTable* w)
    {
        QTabBar* bar = w->pagObject->tabBar();
        Click(bar, bar->tabRect(w->pagObject->indexOf(w->tabSource)).center());
    }
    // 作成 on a re-create that runs clean, in one transaction, and leaves the window unchanged;
    // the run as TableRun reads it.
    QString RecreateCleanly(TfrmTable* w)
    {
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        const QString run = TableRun(from);
        EXPECT_EQ(run.count("begin transaction request"), 1) << run.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        EXPECT_FALSE(w->Modified()) << Problems();
        return run;
    }
    // The run from its transaction's begin to the window's reading again, the backup table's
    // time stamp as <backup>.
    QString TableRun(qsizetype from) const
    {
        static const QRegularExpression stamp("_\\d{10}\\]");
        return Run(from).replace(stamp, "_<backup>]");
    }
};

// The check before COMMIT reads Orders without what the user accepted to lose at the question.
struct AcceptedLossesE2E : TableRecreateKeepsE2E {
    AcceptedLossesE2E()
        : TableRecreateKeepsE2E({QStringLiteral("e2e/fixtures/table_accepted_losses"), QStringLiteral("e2e/fixtures/table_keeps")})
    {
    }
};

// Products holds permissions of every kind the catalog spells, VIEW CHANGE TRACKING among them.
struct PermissionNamesE2E : TableRecreateKeepsE2E {
    PermissionNamesE2E()
        : TableRecreateKeepsE2E({QStringLiteral("e2e/fixtures/table_permission_names"), QStringLiteral("e2e/fixtures/table_keeps")})
    {
    }
};

// Whether `run` holds each of `lines` (each a logged statement, whole lines) in that order.
::testing::AssertionResult InOrder(const QString& run, const QStringList& lines)
{
    qsizetype at = 0;
    for (const QString& l : lines) {
        const qsizetype found = run.indexOf(l, at);
        if (found < 0)
            return ::testing::AssertionFailure() << "not found after position " << at << ":\n"
                                                 << l.toStdString() << "\n--- in ---\n"
                                                 << run.toStdString();
        at = found + l.size();
    }
    return ::testing::AssertionSuccess();
}

const QString kReseedCustomers = "[1] SalesDemo> IF IDENT_CURRENT(N'[dbo].[Customers]') IS NOT NULL\n"
                                 "BEGIN\n"
                                 "    IF IDENT_SEED(N'[dbo].[Customers]') = 1 AND IDENT_INCR(N'[dbo].[Customers]') = 1\n"
                                 "    BEGIN\n"
                                 "        IF EXISTS (SELECT * FROM [dbo].[Customers]) DBCC CHECKIDENT ('dbo.Customers', RESEED, 12)\n"
                                 "        ELSE DBCC CHECKIDENT ('dbo.Customers', RESEED, 13)\n"
                                 "    END\n";

} // namespace

// One table of cases for the table window: each re-create puts back what its table holds, in
// its transaction, before the commit; what must not be sent is not.
TEST_F(TableRecreateKeepsE2E, ARecreateKeepsWhatTheDropLoses)
{
    struct Case {
        const char* what;
        const char* table;
        std::function<void(TfrmTable*)> change;
        QStringList sent;      // in this order, before the commit
        QStringList notSent;   // anywhere in the run
        QString lost = {};     // the question before anything is sent: what nothing puts back
    };
    const QList<Case> cases = {
        {"a switched-off CHECK, identity values handed out", "Products",
         [](TfrmTable* w) {
             w->grdColumn->SetRow(4); // a column moved up: the table is created again
             QCoreApplication::processEvents(); // the row's actions follow the selected cell
             w->actColUp->trigger();
         },
         {"[1] SalesDemo> INSERT INTO [dbo].[Products]",
          "        IF EXISTS (SELECT * FROM [dbo].[Products]) DBCC CHECKIDENT ('dbo.Products', RESEED, 48)\n",
          "[1] SalesDemo> ALTER TABLE [dbo].[Products] WITH NOCHECK ADD CONSTRAINT [CK_Products_UnitPrice] CHECK ([UnitPrice]>=(0))\n",
          "[1] SalesDemo> ALTER TABLE [dbo].[Products] NOCHECK CONSTRAINT [CK_Products_UnitPrice]\n",
          "[1] commit request\n"},
         {"[dbo].[Products] ADD CONSTRAINT [CK_Products_UnitPrice]"}},
        {"an untrusted NOT FOR REPLICATION key of its own", "Orders",
         [](TfrmTable* w) { SetCell(w, table::colType, 2, "bigint"); },
         {"[1] SalesDemo> ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY "
          "([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID]) NOT FOR REPLICATION\n",
          "[1] commit request\n"},
         {"NOCHECK CONSTRAINT", "CHECKIDENT"},
         QString::fromUtf8("テーブルを再作成すると、次の設定は引き継がれずに失われます。\r\n・統計 ST_Orders_Total\r\n"
                           "・列 Total の拡張プロパティ Unit\r\n処理を続行しますか？")},
        {"another table's key switched off, a trigger switched off and first, column permissions, identity",
         "Customers", [](TfrmTable* w) { SetCell(w, table::colLength, 3, "50"); },
         {"[1] SalesDemo> ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]\n",
          "[1] SalesDemo> SET IDENTITY_INSERT [dbo].[Customers] OFF\n", kReseedCustomers,
          "[1] SalesDemo> CREATE TRIGGER [dbo].[trCustomers_Update]\n",
          "[1] SalesDemo> EXEC sp_settriggerorder @triggername = N'[dbo].[trCustomers_Update]', @order = N'First', "
          "@stmttype = N'UPDATE'\n",
          "[1] SalesDemo> DISABLE TRIGGER [dbo].[trCustomers_Update] ON [dbo].[Customers]\n",
          "[1] SalesDemo> GRANT SELECT ON [dbo].[Customers] TO [SalesReaders]\n",
          "[1] SalesDemo> DENY SELECT ([Note]) ON OBJECT::[dbo].[Customers] TO [SalesReaders]\n"
          "GRANT UPDATE ([Email], [Note]) ON OBJECT::[dbo].[Customers] TO [SalesReaders]\n",
          "[1] SalesDemo> ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY "
          "([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID])\n",
          "[1] SalesDemo> ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [FK_Orders_Customers]\n",
          // The extended properties of the table's key, an index, a trigger and the other table's
          // key, each where its member is there again.
          "[1] SalesDemo> IF OBJECT_ID(N'[dbo].[PK_Customers]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
          "sys.fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'TABLE', N'Customers', N'CONSTRAINT', "
          "N'PK_Customers'))\nEXEC sp_addextendedproperty @name = N'MS_Description', @value = N'得意先の主キー', "
          "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Customers', @level2type = "
          "N'CONSTRAINT', @level2name = N'PK_Customers'\n",
          "[1] SalesDemo> IF INDEXPROPERTY(OBJECT_ID(N'[dbo].[Customers]'), N'UQ_Customers_Code', 'IndexID') IS NOT NULL AND "
          "NOT EXISTS (SELECT * FROM sys.fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'TABLE', N'Customers', "
          "N'INDEX', N'UQ_Customers_Code'))\nEXEC sp_addextendedproperty @name = N'MS_Description', @value = "
          "N'得意先コードの一意', @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = "
          "N'Customers', @level2type = N'INDEX', @level2name = N'UQ_Customers_Code'\n",
          "[1] SalesDemo> IF OBJECT_ID(N'[dbo].[trCustomers_Update]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
          "sys.fn_listextendedproperty(N'Owner', N'SCHEMA', N'dbo', N'TABLE', N'Customers', N'TRIGGER', N'trCustomers_Update'))\n"
          "EXEC sp_addextendedproperty @name = N'Owner', @value = N'営業部', @level0type = N'SCHEMA', @level0name = N'dbo', "
          "@level1type = N'TABLE', @level1name = N'Customers', @level2type = N'TRIGGER', @level2name = N'trCustomers_Update'\n",
          "[1] SalesDemo> IF OBJECT_ID(N'[dbo].[FK_Orders_Customers]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
          "sys.fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'TABLE', N'Orders', N'CONSTRAINT', "
          "N'FK_Orders_Customers'))\nEXEC sp_addextendedproperty @name = N'MS_Description', @value = N'受注の得意先', "
          "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Orders', @level2type = "
          "N'CONSTRAINT', @level2name = N'FK_Orders_Customers'\n",
          "[1] commit request\n"},
         {"[dbo].[Orders] ADD CONSTRAINT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable* w = OpenDefinition<TfrmTable>(ObjType::Table, c.table, QString());
        ASSERT_TRUE(w) << Problems();
        c.change(w);
        ASSERT_TRUE(w->IsRecreate()) << Problems();
        const QString run = RecreateCleanly(w);
        EXPECT_TRUE(InOrder(run, c.sent));
        EXPECT_EQ(boxes.contains(c.lost), !c.lost.isEmpty()) << Problems();
        for (const QString& b : boxes)
            EXPECT_FALSE(b.contains(QString::fromUtf8("失われます。\r\n・")) && b != c.lost) << b.toStdString();
        for (const QString& n : c.notSent)
            EXPECT_FALSE(run.contains(n)) << n.toStdString() << "\n" << run.toStdString();
        EXPECT_TRUE(CloseWithoutApplying(w));
        boxes.clear();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The ソース page of a table with a switched-off CHECK shows it added without checking the rows
// and switched off again, as the re-create sends it.
TEST_F(TableRecreateKeepsE2E, TheSourcePageWritesASwitchedOffCheckSwitchedOff)
{
    TfrmTable* w = OpenDefinition<TfrmTable>(ObjType::Table, "Products", QString());
    ASSERT_TRUE(w) << Problems();
    auto* bar = w->pagObject->tabBar();
    const int index = w->pagObject->indexOf(w->tabSource);
    ASSERT_GE(index, 0);
    Click(bar, bar->tabRect(index).center());
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource) << Problems();
    const QString source = w->fraMemo->txtSQL->Lines().ToStringList().join(u'\n');
    EXPECT_TRUE(source.contains("ALTER TABLE [dbo].[Products] WITH NOCHECK ADD CONSTRAINT [CK_Products_UnitPrice] "
                                "CHECK ([UnitPrice]>=(0))\ngo\nALTER TABLE [dbo].[Products] NOCHECK CONSTRAINT "
                                "[CK_Products_UnitPrice]\ngo"))
        << source.toStdString();
    EXPECT_TRUE(CloseWithoutApplying(w));
}

// The view's ソース apply puts back the permissions on its single columns after the CREATE, each
// where the new text still has its column.
TEST_F(TableRecreateKeepsE2E, TheViewSourceApplyKeepsColumnPermissions)
{
    auto* w = OpenDefinition<TfrmView>(ObjType::View, "vCustomerOrders", QString());
    ASSERT_TRUE(w) << Problems();
    w->pagObject->setCurrentWidget(w->tabSource);
    ASSERT_FALSE(w->fraMemo->txtSQL->Lines().ToStringList().isEmpty());
    w->SetModified(true); // the text as it stands, applied again
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    const QString run = Run(from, "[1] procedure call sp_prepexec\n");
    EXPECT_TRUE(InOrder(run, {"DROP VIEW [dbo].[vCustomerOrders]\n", "[1] SalesDemo> create view dbo.vCustomerOrders",
                              "[1] SalesDemo> IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[vCustomerOrders]'), N'CustomerCode', "
                              "'ColumnId') IS NOT NULL\nGRANT SELECT ([CustomerCode]) ON OBJECT::[dbo].[vCustomerOrders] TO "
                              "[SalesReaders] WITH GRANT OPTION\n",
                              "[1] commit request\n"}));
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(CloseWithoutApplying(w));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A change in place of more than one statement (the table's comment and a column's) runs in one
// transaction: committed when both go through; when the server refuses the second, rolled back
// whole (the first is not left changed) and the window keeps the change.
TEST_F(TableRecreateKeepsE2E, AnAlterOfTwoStatementsRunsInOneTransaction)
{
    for (const char* comment : {"得意先番号", "拒否"}) {
        SCOPED_TRACE(comment);
        const bool refused = QString::fromUtf8(comment) == QString::fromUtf8("拒否");
        TfrmTable* w = OpenDefinition<TfrmTable>(ObjType::Table, "Orders", QString());
        ASSERT_TRUE(w) << Problems();
        w->txtComment->setText(QString::fromUtf8("受注（改）"));
        SetCell(w, table::colComment, 2, QString::fromUtf8(comment));
        ASSERT_FALSE(w->IsRecreate()) << Problems();
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        const QString run = Run(from, "[1] procedure call sp_prepexec\n");
        EXPECT_TRUE(InOrder(run, {"[1] begin transaction request\n", QString::fromUtf8("N'受注（改）'"),
                                  QString::fromUtf8("N'") + QString::fromUtf8(comment) + "'",
                                  refused ? "[1] rollback request\n" : "[1] commit request\n"}));
        EXPECT_EQ(run.contains("commit request"), !refused) << run.toStdString();
        EXPECT_EQ(w->Modified(), refused) << Problems();
        CloseWithoutApplying(w);
        boxes.clear();
        errors.clear();
    }
}

// The question that names what the re-create cannot put back comes before anything is sent:
// answered No, the server receives nothing that changes anything and the window keeps its edit.
TEST_F(TableRecreateKeepsE2E, NoToTheLossQuestionSendsNothing)
{
    TfrmTable* w = OpenDefinition<TfrmTable>(ObjType::Table, "Orders", QString());
    ASSERT_TRUE(w) << Problems();
    SetCell(w, table::colType, 2, "bigint");
    qv::TfrmDefine::MessageHook = [this](const QString& text, int) {
        boxes << text;
        return text.contains(QString::fromUtf8("引き継がれずに失われます")) ? 7 : 6; // IDNO to the loss
    };
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    const QString sent = server.logText().mid(from);
    EXPECT_FALSE(sent.contains("begin transaction request")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("DROP TABLE")) << sent.toStdString();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().contains(QString::fromUtf8("・統計 ST_Orders_Total"))) << Problems();
    EXPECT_TRUE(w->Modified());
    CloseWithoutApplying(w);
}

// One table of cases for the constraint window: an enabled but untrusted CHECK or FOREIGN KEY with
// NOT FOR REPLICATION comes back so (added without checking its rows, switched on without making it
// trusted) and its extended property is written back, all inside the apply's one transaction.
TEST_F(TableRecreateKeepsE2E, TheConstraintWindowKeepsWhatItsDropLoses)
{
    struct Case {
        const char* name;
        QStringList sent; // in this order, before the commit
    };
    const QList<Case> cases = {
        {"CK_Products_UnitPrice",
         {"DROP CONSTRAINT [CK_Products_UnitPrice]\n",
          "[1] SalesDemo> ALTER TABLE [dbo].[Products] WITH NOCHECK ADD CONSTRAINT [CK_Products_UnitPrice]\n"
          "CHECK NOT FOR REPLICATION (([UnitPrice]>=(0)))\n",
          "[1] SalesDemo> ALTER TABLE [dbo].[Products] CHECK CONSTRAINT [CK_Products_UnitPrice]\n",
          "[1] SalesDemo> EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'単価は0以上', @level0type = "
          "N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Products', @level2type = N'CONSTRAINT', "
          "@level2name = N'CK_Products_UnitPrice'\n",
          "[1] commit request\n"}},
        {"FK_Orders_Customers",
         {"DROP CONSTRAINT [FK_Orders_Customers]\n",
          "[1] SalesDemo> ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_Orders_Customers]\nFOREIGN KEY "
          "([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID]) ON DELETE NO ACTION NOT FOR REPLICATION\n",
          "[1] SalesDemo> ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT [FK_Orders_Customers]\n",
          "[1] SalesDemo> EXEC sp_addextendedproperty @name = N'Owner', @value = N'営業部', @level0type = N'SCHEMA', "
          "@level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Orders', @level2type = N'CONSTRAINT', "
          "@level2name = N'FK_Orders_Customers'\n",
          "[1] commit request\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* w = OpenDefinition<TfrmConst>(ObjType::Constraint, c.name, QString());
        ASSERT_TRUE(w) << Problems();
        ASSERT_TRUE(w->chkEnabled->isChecked());
        // Switched off and on again with the mouse: applied as it stands.
        ClickButton(w->chkEnabled);
        ClickButton(w->chkEnabled);
        ASSERT_TRUE(w->chkEnabled->isChecked());
        ASSERT_TRUE(w->Modified());
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        const QString run = Run(from);
        EXPECT_TRUE(InOrder(run, c.sent));
        // The property on its own, whatever the ADD looks like: after the drop, before the commit.
        EXPECT_TRUE(InOrder(run, {c.sent.at(0), c.sent.at(3), c.sent.at(4)}));
        EXPECT_FALSE(run.contains("NOCHECK CONSTRAINT")) << run.toStdString();
        EXPECT_FALSE(run.contains("WITH CHECK")) << run.toStdString();
        EXPECT_EQ(run.count("begin transaction request"), 1) << run.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        EXPECT_FALSE(w->Modified()) << Problems();
        EXPECT_TRUE(CloseWithoutApplying(w));
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The user's new seed is where the identity goes on. On the definition page (the rows come back)
// the old current value goes back only while the new table keeps the old seed and increment (the
// server compares them after the CREATE); with the seed 1000 past the kept rows (1 to 12) the
// next value is 1000. The ソース page's re-create copies no rows back: its table, whatever seed
// the text gives, starts at that seed, and the old value goes back only for the old seed.
TEST_F(TableRecreateKeepsE2E, ANewSeedIsWhereTheIdentityGoesOn)
{
    const QString object = "N'[dbo].[Customers]'";
    const QString kept = "[1] SalesDemo> IF IDENT_CURRENT(" + object + ") IS NOT NULL\nBEGIN\n"
                         "    IF IDENT_SEED(" + object + ") = 1 AND IDENT_INCR(" + object + ") = 1\n"
                         "    BEGIN\n"
                         "        IF EXISTS (SELECT * FROM [dbo].[Customers]) DBCC CHECKIDENT ('dbo.Customers', RESEED, 12)\n"
                         "        ELSE DBCC CHECKIDENT ('dbo.Customers', RESEED, 13)\n"
                         "    END\n";
    struct Case {
        const char* what;
        std::function<void(TfrmTable*)> change;
        QString after; // what follows the old seed's branch
    };
    const QList<Case> cases = {
        {"the definition page's default cell",
         [](TfrmTable* w) { SetCell(w, table::colDefault, RowOf(w, "CustomerID"), "IDENTITY(1000, 1)"); },
         "    ELSE IF IDENT_SEED(" + object + ") = 1000 AND IDENT_INCR(" + object + ") = 1 AND EXISTS (SELECT * FROM "
         "[dbo].[Customers])\n        DBCC CHECKIDENT ('dbo.Customers', RESEED, 999)\nEND\n"},
        {"the ソース page's text",
         [](TfrmTable* w) {
             ToSource(w);
             ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
             QStringList text = w->fraMemo->txtSQL->Lines().ToStringList();
             bool found = false;
             for (QString& l : text)
                 if (l.contains("IDENTITY(1, 1)")) {
                     l.replace("IDENTITY(1, 1)", "IDENTITY(1000, 1)");
                     found = true;
                 }
             ASSERT_TRUE(found) << text.join("\n").toStdString();
             w->fraMemo->txtSQL->Lines().Assign(text);
             w->SetModified(true);
         },
         "END\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable* w = OpenDefinition<TfrmTable>(ObjType::Table, "Customers", QString());
        ASSERT_TRUE(w) << Problems();
        c.change(w);
        ASSERT_TRUE(w->IsRecreate()) << Problems();
        EXPECT_TRUE(InOrder(RecreateCleanly(w), {"[1] SalesDemo> CREATE TABLE [dbo].[Customers]", "IDENTITY(1000, 1)",
                                                 kept + c.after, "[1] commit request\n"}));
        EXPECT_TRUE(CloseWithoutApplying(w));
        boxes.clear();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A column made longer re-creates Customers: its primary key and its UNIQUE key come back with
// their indexes' options as the catalog holds them (fill factor, PAD_INDEX, IGNORE_DUP_KEY,
// STATISTICS_NORECOMPUTE, page locks, compression) and the UNIQUE key in its own file group, before
// the commit; the ソース page's script shows them the same way.
TEST_F(TableRecreateKeepsE2E, TheKeysComeBackWithTheirIndexOptions)
{
    TfrmTable* w = OpenDefinition<TfrmTable>(ObjType::Table, "Customers", QString());
    ASSERT_TRUE(w) << Problems();
    const int email = RowOf(w, "Email");
    ASSERT_GT(email, 0);
    SetCell(w, table::colLength, email, "120");
    ASSERT_TRUE(w->IsRecreate()) << Problems();
    EXPECT_TRUE(InOrder(RecreateCleanly(w), {"[1] SalesDemo> CREATE TABLE [dbo].[Customers]",
                              "ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [PK_Customers]\nPRIMARY KEY ([CustomerID])\n"
                              "WITH (PAD_INDEX = ON, FILLFACTOR = 80, STATISTICS_NORECOMPUTE = ON, ALLOW_PAGE_LOCKS = OFF, "
                              "DATA_COMPRESSION = PAGE)\n",
                              "[1] SalesDemo> INSERT INTO [dbo].[Customers]",
                              "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [UQ_Customers_Code] UNIQUE "
                              "NONCLUSTERED ([CustomerCode])\nWITH (FILLFACTOR = 90, IGNORE_DUP_KEY = ON, "
                              "DATA_COMPRESSION = ROW)\nON [FG_Archive]\n",
                              "[1] commit request\n"}));
    EXPECT_TRUE(CloseWithoutApplying(w));

    // The ソース page shows the keys so, and its re-create sends them as shown.
    w = OpenDefinition<TfrmTable>(ObjType::Table, "Customers", QString());
    ASSERT_TRUE(w) << Problems();
    ToSource(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
    EXPECT_TRUE(InOrder(w->fraMemo->txtSQL->Lines().ToStringList().join(u'\n'),
                        {"PRIMARY KEY ([CustomerID])\nWITH (PAD_INDEX = ON, FILLFACTOR = 80, STATISTICS_NORECOMPUTE = ON, "
                         "ALLOW_PAGE_LOCKS = OFF, DATA_COMPRESSION = PAGE)\n",
                         "UNIQUE NONCLUSTERED ([CustomerCode])\nWITH (FILLFACTOR = 90, IGNORE_DUP_KEY = ON, "
                         "DATA_COMPRESSION = ROW)\nON [FG_Archive]\ngo"}));
    EXPECT_TRUE(CloseWithoutApplying(w));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A new table whose key the server refuses is not left half made: the CREATE TABLE and the key run
// in one transaction, rolled back with the refusal; the window stays a new table's with its edit,
// and a second 作成 sends the whole again in a transaction of its own. A new view whose script's
// second batch is refused goes the same way.
TEST_F(TableRecreateKeepsE2E, ANewObjectRefusedHalfWayLeavesNothing)
{
    QWidget* opened = conn->OpenObject(ObjType::Table, "SalesDemo", "dbo", "", omDefine, false, 0, QString());
    main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmTable*>(opened);
    ASSERT_TRUE(w) << Problems();
    w->txtName->setText("Parts");
    SetCell(w, table::colName, 1, "PartNo");
    SetCell(w, table::colType, 1, "int");
    SetCell(w, table::colKey, 1, "1");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const qsizetype from = server.logText().size();
        closer.log.clear();
        ClickCompile(w);
        const QString sent = server.logText().mid(from);
        EXPECT_TRUE(InOrder(sent, {"[1] begin transaction request\n", "[1] SalesDemo> CREATE TABLE [dbo].[Parts]",
                                   "ADD CONSTRAINT [PK_Parts]", "[1] rollback request\n"}));
        EXPECT_EQ(sent.count("CREATE TABLE [dbo].[Parts]"), 1) << sent.toStdString();
        EXPECT_FALSE(sent.contains("commit request")) << sent.toStdString();
        EXPECT_TRUE(closer.log.join("\n").contains(QString::fromUtf8("テーブルは作成されていません。"))) << Problems();
        EXPECT_TRUE(w->IsNew());
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(w->grdColumn->Cells(table::colName, 1), "PartNo");
    }
    EXPECT_TRUE(CloseWithoutApplying(w));

    opened = conn->OpenObject(ObjType::View, "SalesDemo", "dbo", "", omDefine, false, 0, QString());
    main.AddChildWindow(opened);
    auto* view = qobject_cast<TfrmView*>(opened);
    ASSERT_TRUE(view) << Problems();
    view->txtName->setText("vParts");
    view->SetSourceLines({"create view dbo.vParts as select 1 as PartNo", "go", "grant select on dbo.vParts to nobody"});
    view->SetModified(true);
    const qsizetype from = server.logText().size();
    closer.log.clear();
    ClickCompile(view);
    const QString sent = server.logText().mid(from);
    EXPECT_TRUE(InOrder(sent, {"[1] begin transaction request\n", "create view dbo.vParts", "grant select on dbo.vParts to nobody",
                               "[1] rollback request\n"}));
    EXPECT_FALSE(sent.contains("commit request")) << sent.toStdString();
    EXPECT_TRUE(closer.log.join("\n").contains(QString::fromUtf8("オブジェクトは作成されていません。"))) << Problems();
    EXPECT_TRUE(view->IsNew());
    EXPECT_TRUE(CloseWithoutApplying(view));
}

// はい to the question that names what the re-create loses (a statistics made by hand, a
// column's extended property) is the user's word: the check before COMMIT, which reads them
// gone, does not roll the change back for them, and no box names them as a loss.
TEST_F(AcceptedLossesE2E, WhatTheUserAcceptedToLoseIsNoDifferenceOfTheCheck)
{
    TfrmTable* w = OpenDefinition<TfrmTable>(ObjType::Table, "Orders", QString());
    ASSERT_TRUE(w) << Problems();
    SetCell(w, table::colType, 2, "bigint");
    ASSERT_TRUE(w->IsRecreate()) << Problems();
    const QString run = RecreateCleanly(w);
    EXPECT_TRUE(InOrder(run, {"[1] SalesDemo> ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_Orders_Customers]",
                              "[1] commit request\n"}));
    EXPECT_TRUE(boxes.contains(QString::fromUtf8("テーブルを再作成すると、次の設定は引き継がれずに失われます。\r\n・統計 ST_Orders_Total\r\n"
                                                 "・列 Total の拡張プロパティ Unit\r\n処理を続行しますか？")))
        << Problems();
    for (const QString& b : boxes)
        EXPECT_FALSE(b.contains(QString::fromUtf8("一致しません"))) << b.toStdString();
    EXPECT_TRUE(CloseWithoutApplying(w));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The re-create writes back every permission the catalog holds on the table, each as the catalog
// spells it (VIEW CHANGE TRACKING, TAKE OWNERSHIP, CONTROL …), granted, granted with the grant option
// or denied, to each grantee as the catalog names it, before the commit; the check before COMMIT,
// which reads VIEW CHANGE TRACKING back only where its GRANT came, compares equal and commits.
TEST_F(PermissionNamesE2E, ARecreateWritesBackEveryPermissionTheCatalogHolds)
{
    TfrmTable* w = OpenDefinition<TfrmTable>(ObjType::Table, "Products", QString());
    ASSERT_TRUE(w) << Problems();
    w->grdColumn->SetRow(4); // a column moved up: the table is created again
    QCoreApplication::processEvents();
    w->actColUp->trigger();
    ASSERT_TRUE(w->IsRecreate()) << Problems();
    const QString run = RecreateCleanly(w);
    const QStringList grants = {
        "[1] SalesDemo> GRANT REFERENCES ON [dbo].[Products] TO [ Sales]]Team] WITH GRANT OPTION\n",
        "[1] SalesDemo> GRANT SELECT ON [dbo].[Products] TO [SalesReaders]\n",
        "[1] SalesDemo> GRANT VIEW CHANGE TRACKING ON [dbo].[Products] TO [SalesReaders]\n",
        "[1] SalesDemo> DENY CONTROL ON [dbo].[Products] TO [Tanaka]\n",
        "[1] SalesDemo> DENY TAKE OWNERSHIP ON [dbo].[Products] TO [Tanaka]\n",
        "[1] SalesDemo> GRANT VIEW DEFINITION ON [dbo].[Products] TO [Tanaka] WITH GRANT OPTION\n",
    };
    EXPECT_TRUE(InOrder(run, QStringList{"[1] SalesDemo> CREATE TABLE [dbo].[Products]"} + grants + QStringList{"[1] commit request\n"}));
    for (const QString& g : grants)
        EXPECT_EQ(run.count(g), 1) << g.toStdString();
    EXPECT_FALSE(run.left(run.indexOf("[1] commit request\n")).contains("rollback request")) << run.toStdString();
    for (const QString& b : boxes)
        EXPECT_FALSE(b.contains(QString::fromUtf8("一致しません"))) << b.toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
