// Re-creates that keep what the user did not change, end to end: logged on to the TDS test server
// through the FreeTDS ODBC driver, with SalesDemo objects that hold more than their definitions
// (index options and a file group, a disabled index, a column store index, a key's index
// options, a trigger set first, an indexed view, a sequence never used and then exhausted). Each
// window applies a change the way the user does (its page, 作成 on its tool bar) and the server's
// log shows what is put back in the same run.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/constraint_window.h"
#include "objects/index_window.h"
#include "objects/sequence_window.h"
#include "objects/trigger_window.h"
#include "sql/memo_frame.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "controls/grid/string_grid.h"
#include "recreate_e2e_helper.h"

#include <QTabWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct RecreateKeepsE2E : RecreateE2E {
    RecreateKeepsE2E() : RecreateE2E({QStringLiteral("e2e/fixtures/recreate_keeps")}) {}
    BackupDataOn backupData;
    // Orders re-created from its definition page (a column's type changed, 作成); the statements
    // the server received, the window closed again.
    QStringList RecreateOrders()
    {
        auto* w = OpenIn<TfrmTable>(ObjType::Table, "Orders", "");
        EXPECT_TRUE(w) << Problems();
        if (!w)
            return {};
        w->grdColumn->SetCells(table::colType, 2, "bigint");
        w->grdColumnSetEditText(table::colType, 2, "bigint");
        EXPECT_TRUE(w->IsRecreate());
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        const QStringList sent = Statements(from);
        CloseWithoutApplying(w);
        return sent;
    }
};


} // namespace

// A table re-create writes every index back as it stands: its options, its file group, a column
// store index with its archive compression, and a disabled index disabled again.
TEST_F(RecreateKeepsE2E, TableRecreateKeepsEveryIndexAsItStands)
{
    const QStringList sent = RecreateOrders();
    EXPECT_TRUE(InOrder(sent,
                        {"DROP TABLE [dbo].[Orders]",
                         "CREATE NONCLUSTERED INDEX [IX_Orders_CustomerID] ON [dbo].[Orders] ([CustomerID], [OrderedAt] DESC)\n"
                         "WITH (PAD_INDEX = ON, FILLFACTOR = 80, STATISTICS_NORECOMPUTE = ON, ALLOW_ROW_LOCKS = OFF, "
                         "DATA_COMPRESSION = PAGE)\n"
                         "ON [FG_Index]",
                         "CREATE NONCLUSTERED INDEX [IX_Orders_Status] ON [dbo].[Orders] ([Status])",
                         "ALTER INDEX [IX_Orders_Status] ON [dbo].[Orders] DISABLE",
                         "CREATE NONCLUSTERED COLUMNSTORE INDEX [CS_Orders] ON [dbo].[Orders] ([OrderedAt], [Total])\n"
                         "WITH (DATA_COMPRESSION = COLUMNSTORE_ARCHIVE)",
                         "commit request"}))
        << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
}

// The extended properties of what goes with a table's DROP come back with their own types: the
// index's int and the key's datetime are written, each where its member is there again, after
// the create and before the commit, from a variable of that type (never as their text, which
// would turn the datetime into text without its seconds).
TEST_F(RecreateKeepsE2E, TableRecreateKeepsTheTypeOfItsMembersProperties)
{
    const QStringList sent = RecreateOrders();
    EXPECT_TRUE(InOrder(sent,
                        {"DROP TABLE [dbo].[Orders]",
                         "IF INDEXPROPERTY(OBJECT_ID(N'[dbo].[Orders]'), N'IX_Orders_CustomerID', 'IndexID') IS NOT NULL AND NOT "
                         "EXISTS (SELECT * FROM sys.fn_listextendedproperty(N'Revision', N'SCHEMA', N'dbo', N'TABLE', N'Orders', "
                         "N'INDEX', N'IX_Orders_CustomerID'))\n"
                         "EXEC (N'DECLARE @v sql_variant SET @v = CONVERT(int, 0x0000002A) EXEC sp_addextendedproperty @name = "
                         "N''Revision'', @value = @v, @level0type = N''SCHEMA'', @level0name = N''dbo'', @level1type = N''TABLE'', "
                         "@level1name = N''Orders'', @level2type = N''INDEX'', @level2name = N''IX_Orders_CustomerID''')",
                         "IF OBJECT_ID(N'[dbo].[PK_Orders]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
                         "sys.fn_listextendedproperty(N'ReviewedAt', N'SCHEMA', N'dbo', N'TABLE', N'Orders', N'CONSTRAINT', "
                         "N'PK_Orders'))\n"
                         "EXEC (N'DECLARE @v sql_variant SET @v = CONVERT(datetime, 0x0000B16800759871) EXEC sp_addextendedproperty "
                         "@name = N''ReviewedAt'', @value = @v, @level0type = N''SCHEMA'', @level0name = N''dbo'', @level1type = "
                         "N''TABLE'', @level1name = N''Orders'', @level2type = N''CONSTRAINT'', @level2name = N''PK_Orders''')",
                         "commit request"}))
        << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
}

// An index the re-create cannot write (a hash index) stops it before anything is sent, by name.
TEST_F(RecreateKeepsE2E, AnIndexTheRecreateCannotWriteStopsItBeforeAnythingIsSent)
{
    auto* w = OpenIn<TfrmTable>(ObjType::Table, "Products", "");
    ASSERT_TRUE(w) << Problems();
    const int row = w->grdColumn->RowCount() - 1;
    for (const auto& [col, value] : QList<std::pair<int, QString>>{
             {table::colName, "Region"}, {table::colType, "nvarchar"}, {table::colLength, "20"}}) {
        w->grdColumn->SetCells(col, row, value);
        w->grdColumnSetEditText(col, row, value);
    }
    ASSERT_TRUE(w->IsRecreate());
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    const QString log = server.logText().mid(from);
    EXPECT_FALSE(log.contains("begin transaction")) << log.toStdString();
    EXPECT_FALSE(log.contains("SELECT * INTO")) << log.toStdString();
    EXPECT_FALSE(log.contains("DROP TABLE")) << log.toStdString();
    EXPECT_TRUE(errors.join("\n").contains(QString::fromUtf8("[HX_Products]（ハッシュインデックス）"))) << Problems();
    EXPECT_TRUE(w->Modified());
    CloseWithoutApplying(w);
}

// The index window's apply keeps the options its page does not show; a key changed in the
// constraint window keeps its index's options.
TEST_F(RecreateKeepsE2E, IndexAndKeyAppliesKeepTheOptionsTheirPagesDoNotShow)
{
    auto* w = OpenIn<TfrmIndex>(46, "IX_Orders_CustomerID", "Orders");
    ASSERT_TRUE(w) << Problems();
    ClickButton(w->chkFillFactor);
    w->txtFillFactorPercent->setText("80");
    qsizetype from = server.logText().size();
    ClickCompile(w);
    EXPECT_TRUE(InOrder(Statements(from),
                        {"DROP INDEX [dbo].[Orders].[IX_Orders_CustomerID]",
                         "CREATE INDEX [IX_Orders_CustomerID]\nON [dbo].[Orders]\n([CustomerID], [OrderedAt] DESC)\n"
                         "WITH (FILLFACTOR = 80, STATISTICS_NORECOMPUTE = ON, ALLOW_ROW_LOCKS = OFF, DATA_COMPRESSION = PAGE)\n"
                         "ON [PRIMARY]"}))
        << Problems();
    CloseWithoutApplying(w);

    auto* k = OpenIn<TfrmConst>(66, "UQ_Customers_Code", "");
    ASSERT_TRUE(k) << Problems();
    // A column put into the key with the mouse: its entry in the table's list, then 追加.
    ASSERT_TRUE(ClickEntry(k->lstTabCol, "Name")) << Problems();
    ClickButton(k->btnIns);
    ASSERT_FALSE(k->lstIdxCol->findItems("Name", Qt::MatchExactly).isEmpty());
    from = server.logText().size();
    ClickCompile(k);
    const QStringList sent = Statements(from);
    bool found = false;
    for (const QString& s : sent)
        found = found || (s.startsWith("ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [UQ_Customers_Code]") &&
                          s.contains("WITH (FILLFACTOR = 90, IGNORE_DUP_KEY = ON, ALLOW_PAGE_LOCKS = OFF)"));
    EXPECT_TRUE(found) << sent.join("\n---\n").toStdString() << Problems();
    CloseWithoutApplying(k);
}

// A re-create from the source page: an indexed view gets its indexes back with their properties, a
// trigger its order.
TEST_F(RecreateKeepsE2E, SourceRecreatesKeepAViewsIndexesAndATriggersOrder)
{
    auto* v = OpenIn<TfrmView>(47, "vCustomerOrders", "");
    ASSERT_TRUE(v) << Problems();
    EditSource(v, {"create view dbo.vCustomerOrders with schemabinding as",
                   "select c.CustomerCode, c.Name from dbo.Customers c"});
    qsizetype from = server.logText().size();
    ClickCompile(v);
    EXPECT_TRUE(InOrder(Statements(from),
                        {"DROP VIEW [dbo].[vCustomerOrders]",
                         "create view dbo.vCustomerOrders with schemabinding as\nselect c.CustomerCode, c.Name from dbo.Customers c",
                         "CREATE UNIQUE CLUSTERED INDEX [CX_vCustomerOrders] ON [dbo].[vCustomerOrders] ([CustomerCode])\n"
                         "WITH (FILLFACTOR = 70)",
                         "EXEC sp_addextendedproperty @name = N'Purpose', @value = N'lookup', @level0type = N'SCHEMA', "
                         "@level0name = N'dbo', @level1type = N'VIEW', @level1name = N'vCustomerOrders', @level2type = N'INDEX', "
                         "@level2name = N'CX_vCustomerOrders'",
                         "commit request"}))
        << Problems();
    CloseWithoutApplying(v);

    QWidget* opened = conn->OpenObject(ObjType::Trigger, "SalesDemo", "dbo", "trCustomers_Update", omSource, false, 0, QString());
    auto* t = qobject_cast<TfrmTrigger*>(opened);
    ASSERT_TRUE(t) << Problems();
    main.AddChildWindow(t);
    t->SetModified(true);
    from = server.logText().size();
    ClickCompile(t);
    EXPECT_TRUE(InOrder(Statements(from),
                        {"CREATE TRIGGER [dbo].[trCustomers_Update]\non dbo.Customers after update as\n"
                         "    update c set UpdatedAt = sysdatetime() from dbo.Customers c join inserted i on i.CustomerID = c.CustomerID",
                         "EXEC sp_settriggerorder @triggername = N'[dbo].[trCustomers_Update]', @order = N'First', "
                         "@stmttype = N'UPDATE'",
                         "commit request"}))
        << Problems();
    CloseWithoutApplying(t);
}

// A sequence re-created from its source page goes on where the dropped one stood: one never used
// gives its START WITH next (no RESTART past it); one in use is restarted at its current value and
// that value taken, so its next value follows it; an exhausted one is exhausted again.
TEST_F(RecreateKeepsE2E, SequenceSourceRecreateKeepsWhereItStood)
{
    auto* w = OpenIn<TfrmSeq>(58, "OrderNumbers", "");
    ASSERT_TRUE(w) << Problems();
    const QString current = w->pnlCurrent->text().trimmed();
    ASSERT_FALSE(current.isEmpty());
    const QStringList text{"create sequence dbo.OrderNumbers as bigint start with 100"};
    EditSource(w, text);
    qsizetype from = server.logText().size();
    ClickCompile(w);
    QStringList sent = Statements(from);
    EXPECT_TRUE(InOrder(sent, {"DROP SEQUENCE [dbo].[OrderNumbers]", text.first(), "commit request"})) << Problems();
    EXPECT_FALSE(sent.join("\n").contains("RESTART")) << sent.join("\n").toStdString();

    EditSource(w, text);
    from = server.logText().size();
    ClickCompile(w);
    sent = Statements(from);
    EXPECT_TRUE(InOrder(sent, {"DROP SEQUENCE [dbo].[OrderNumbers]", text.first(),
                               "ALTER SEQUENCE [dbo].[OrderNumbers] RESTART WITH " + current,
                               "DECLARE @last numeric(38, 0)\nSELECT @last = NEXT VALUE FOR [dbo].[OrderNumbers]",
                               "commit request"}))
        << Problems();
    CloseWithoutApplying(w);
}

// A schema re-created from its source page gets the permissions on it back.
TEST_F(RecreateKeepsE2E, SchemaSourceRecreateGrantsItsPermissionsAgain)
{
    auto* w = OpenIn<TfrmDefine>(125, "Reports", "");
    ASSERT_TRUE(w) << Problems();
    EditSource(w, {"create schema Reports authorization dbo"});
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    EXPECT_TRUE(InOrder(Statements(from), {"DROP SCHEMA [Reports]", "create schema Reports authorization dbo",
                                           "GRANT SELECT ON SCHEMA::[Reports] TO [SalesReaders]\n"
                                           "DENY DELETE ON SCHEMA::[Reports] TO [SalesReaders]",
                                           "commit request"}))
        << Problems();
    CloseWithoutApplying(w);
}

namespace {
struct SequenceBoundE2E : RecreateE2E {
    SequenceBoundE2E() : RecreateE2E({QStringLiteral("e2e/fixtures/sequence_bound")}) {}
};
} // namespace

// A sequence that stands at its MAXVALUE without cycling has no value left, whatever the catalog's
// is_exhausted says: re-created from its source page it is restarted at that value and the value
// taken once inside the transaction, so that it is exhausted again instead of handing out its
// START WITH value a second time.
TEST_F(SequenceBoundE2E, ASequenceAtItsBoundIsReCreatedExhausted)
{
    auto* w = OpenIn<TfrmSeq>(58, "OrderNumbers", "");
    ASSERT_TRUE(w) << Problems();
    ASSERT_EQ(w->pnlCurrent->text().trimmed(), "1003");
    const QStringList text{"create sequence dbo.OrderNumbers as bigint start with 1001 maxvalue 1003 no cycle"};
    EditSource(w, text);
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    const QStringList sent = Statements(from);
    EXPECT_TRUE(InOrder(sent, {"DROP SEQUENCE [dbo].[OrderNumbers]", text.first(),
                               "ALTER SEQUENCE [dbo].[OrderNumbers] RESTART WITH 1003",
                               "DECLARE @last numeric(38, 0)\nSELECT @last = NEXT VALUE FOR [dbo].[OrderNumbers]",
                               "commit request"}))
        << Problems() << sent.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_FALSE(w->Modified());
    CloseWithoutApplying(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
