// The table window's re-create end to end: logged on to the TDS test server through the FreeTDS
// ODBC driver, a SalesDemo table is changed in a way that ALTER COLUMN cannot do (a column that
// an index, a key or a default depends on), or re-created while another table's foreign key
// references it. The server receives one transaction: the backup, the other tables' keys
// dropped, DROP and CREATE, the rows copied back, every constraint, index and key added again,
// the commit, and the backup dropped.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "platform/db/connection.h"
#include "controls/grid/string_grid.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "define_window_e2e_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct TableRecreateE2E : DefineWindowE2E {
    TableRecreateE2E() : DefineWindowE2E({}) {}
    explicit TableRecreateE2E(const QStringList& folders) : DefineWindowE2E(folders) {}
    BackupDataOn backupData;
    ExecWindowCloser exec;
    std::string Failures() const
    {
        return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched() + "\n" + exec.log.join("\n")).toStdString();
    }
    TfrmTable* Open(const QString& name)
    {
        QWidget* w = conn->OpenObject(ObjType::Table, "SalesDemo", "dbo", name, omDefine, false, 0, QString());
        if (w)
            main.AddChildWindow(w);
        return qobject_cast<TfrmTable*>(w);
    }
    static void SetCell(TfrmTable* w, int col, int row, const QString& value)
    {
        w->grdColumn->SetCells(col, row, value);
        w->grdColumnSetEditText(col, row, value);
    }
};

// The run in a log: from its transaction to the window's first reading after it, with the
// backup table's time stamp as <backup>.
QString RecreateRun(const QString& log)
{
    const qsizetype begin = log.indexOf("[1] begin transaction request\n");
    if (begin < 0)
        return "(no transaction)\n" + log;
    const qsizetype reload = log.indexOf("[1] procedure call sp_prepexec\n", begin);
    QString run = log.mid(begin, reload < 0 ? -1 : reload - begin);
    static const QRegularExpression stamp("_\\d{10}\\]");
    return run.replace(stamp, "_<backup>]");
}

// The re-create of Customers after a change of its Name column, as the server logs it up to the
// foreign key that comes back after the rows (the backup table's time stamp as <backup>).
const char* const kCustomersRecreatedToTheirKey =
    "[1] begin transaction request\n"
    "[1] master> use [SalesDemo]\n"
    "[1] SalesDemo> SELECT * INTO [dbo].[Customers_<backup>]\n"
    "  FROM [dbo].[Customers]\n"
    "[1] SalesDemo> ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]\n"
    "[1] SalesDemo> IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[Customers]'))\n"
    "DROP TABLE [dbo].[Customers]\n"
    "[1] SalesDemo> CREATE TABLE [dbo].[Customers]\n"
    "(\n"
    "    [CustomerID]                   int IDENTITY(1, 1) NOT NULL,\n"
    "    [CustomerCode]                 char(6) COLLATE Japanese_CI_AS  NOT NULL,\n"
    "    [Name]                         nvarchar(50) COLLATE Japanese_CI_AS  NOT NULL,\n"
    "    [NameKana]                     nvarchar(60) COLLATE Japanese_CI_AS  NULL,\n"
    "    [Email]                        varchar(100) COLLATE Japanese_CI_AS  NULL,\n"
    "    [Rank]                         tinyint CONSTRAINT [DF_Customers_Rank] DEFAULT ((3)) NOT NULL,\n"
    "    [CreditLimit]                  money CONSTRAINT [DF_Customers_CreditLimit] DEFAULT ((0)) NOT NULL,\n"
    "    [Joined]                       date CONSTRAINT [DF_Customers_Joined] DEFAULT (getdate()) NOT NULL,\n"
    "    [UpdatedAt]                    datetime2(3) CONSTRAINT [DF_Customers_UpdatedAt] DEFAULT (sysdatetime()) NOT NULL,\n"
    "    [IsActive]                     bit CONSTRAINT [DF_Customers_IsActive] DEFAULT ((1)) NOT NULL,\n"
    "    [Note]                         nvarchar(max) COLLATE Japanese_CI_AS  NULL,\n"
    "    [RowGuid]                      uniqueidentifier CONSTRAINT [DF_Customers_RowGuid] DEFAULT (newid()) NOT NULL\n"
    ")\n"
    "ON [PRIMARY]\n"
    "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [PK_Customers]\n"
    "PRIMARY KEY ([CustomerID])\n"
    "ON [PRIMARY]\n"
    "[1] SalesDemo> SET IDENTITY_INSERT [dbo].[Customers] ON\n"
    "[1] SalesDemo> INSERT INTO [dbo].[Customers]\n"
    "  ([CustomerID], [CustomerCode], [Name], [NameKana], [Email], [Rank], [CreditLimit], [Joined], [UpdatedAt], [IsActive], [Note], [RowGuid])\n"
    "  SELECT [CustomerID], [CustomerCode], [Name], [NameKana], [Email], [Rank], [CreditLimit], [Joined], [UpdatedAt], [IsActive], [Note], [RowGuid] FROM [dbo].[Customers_<backup>]\n"
    "[1] SalesDemo> SET IDENTITY_INSERT [dbo].[Customers] OFF\n"
    "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [UQ_Customers_Code] UNIQUE NONCLUSTERED ([CustomerCode])\n"
    "[1] SalesDemo> CREATE TRIGGER [dbo].[trCustomers_Update]\n"
    "on dbo.Customers after update as\n"
    "    update c set UpdatedAt = sysdatetime() from dbo.Customers c join inserted i on i.CustomerID = c.CustomerID\n"
    "[1] SalesDemo> GRANT SELECT ON [dbo].[Customers] TO [SalesReaders]\n"
    "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID])\n";

// The comments of a re-created table added again, each followed by the check that its
// transaction is still open: (column, comment) pairs, an empty column for the table's own.
QString CommentsAdded(const QString& table, const QList<std::pair<QString, QString>>& comments)
{
    QString run;
    for (const auto& [column, comment] : comments)
        run += "[1] SalesDemo> EXEC sp_addextendedproperty N'MS_Description', N'" + comment +
               "', N'schema', N'dbo', N'table', N'" + table + "'" +
               (column.isEmpty() ? QString() : ", N'column', N'" + column + "'") +
               "\n";
    return run;
}

// The end of a re-create that went through: the commit (the driver's return to autocommit sends
// the rollback after it), then the backup table dropped.
QString Committed(const QString& table)
{
    return "[1] commit request\n"
           "[1] rollback request\n"
           "[1] SalesDemo> use [SalesDemo]\n"
           "DROP TABLE [dbo].[" + table + "_<backup>]\n";
}

// The re-create of Orders, whole, with the types of its CustomerID and Status columns as changed
// (the backup table's time stamp as <backup>).
QString OrdersRecreated(const QString& customerId, const QString& status)
{
    return "[1] begin transaction request\n"
           "[1] SalesDemo> use [SalesDemo]\n"
           "[1] SalesDemo> SELECT * INTO [dbo].[Orders_<backup>]\n"
           "  FROM [dbo].[Orders]\n"
           "[1] SalesDemo> IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[Orders]'))\n"
           "DROP TABLE [dbo].[Orders]\n"
           "[1] SalesDemo> CREATE TABLE [dbo].[Orders]\n"
           "(\n"
           "    [OrderID]                      bigint CONSTRAINT [DF_Orders_OrderID] DEFAULT (NEXT VALUE FOR [dbo].[OrderNumbers]) NOT NULL,\n"
           "    [CustomerID]                   " + customerId + " NOT NULL,\n"
           "    [OrderedAt]                    datetime CONSTRAINT [DF_Orders_OrderedAt] DEFAULT (getdate()) NOT NULL,\n"
           "    [ShipTime]                     time(0) NULL,\n"
           "    [Total]                        numeric(14,2) NOT NULL,\n"
           "    [Status]                       " + status + " COLLATE Japanese_CI_AS  CONSTRAINT [DF_Orders_Status] DEFAULT (N'受付') NOT NULL\n"
           ")\n"
           "ON [PRIMARY]\n"
           "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [PK_Orders]\n"
           "PRIMARY KEY ([OrderID])\n"
           "ON [PRIMARY]\n"
           "[1] SalesDemo> INSERT INTO [dbo].[Orders]\n"
           "  ([OrderID], [CustomerID], [OrderedAt], [ShipTime], [Total], [Status])\n"
           "  SELECT [OrderID], [CustomerID], [OrderedAt], [ShipTime], [Total], [Status] FROM [dbo].[Orders_<backup>]\n"
           "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID])\n"
           "[1] SalesDemo> CREATE NONCLUSTERED INDEX [IX_Orders_CustomerID] ON [dbo].[Orders] ([CustomerID], [OrderedAt] DESC)\n" +
           CommentsAdded("Orders", {{"", "受注"}}) + Committed("Orders");
}

} // namespace

TEST_F(TableRecreateE2E, TypeChangeOfADependedColumnRecreatesWithEverythingKept)
{
    struct Case {
        const char* what;
        const char* table;
        int row;
        const char* type;
        QString run; // the run as the server logs it, the backup table's time stamp as <backup>
    };
    const QList<Case> cases = {
        // CustomerID: a foreign key and an index depend on it (the server's answer).
        {"foreign key and index", "Orders", 2, "bigint", OrdersRecreated("bigint", "nchar(2)")},
        // Status: its default.
        {"default", "Orders", 6, "nchar", OrdersRecreated("int", "nchar(4)")},
        // Customers is referenced by Orders: that key goes before the drop and comes back after the rows.
        {"referenced table", "Customers", 3, "nvarchar",
         kCustomersRecreatedToTheirKey +
             CommentsAdded("Customers", {{"", "顧客マスタ"},
                                         {"CustomerID", "顧客番号（自動採番）"},
                                         {"CustomerCode", "顧客コード"},
                                         {"Name", "顧客名"},
                                         {"NameKana", "顧客名（カナ）"},
                                         {"CreditLimit", "与信限度額"}}) +
             Committed("Customers")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable* w = Open(c.table);
        ASSERT_TRUE(w) << Failures();
        if (QString(c.what) == "default")
            SetCell(w, table::colLength, c.row, "4");
        else if (QString(c.what) == "referenced table")
            SetCell(w, table::colLength, c.row, "50");
        else
            SetCell(w, table::colType, c.row, c.type);
        ASSERT_TRUE(w->IsRecreate()) << Failures();
        const qsizetype from = server.logText().size();
        // The run's "use" goes from where the session is: master at the log-on, SalesDemo after
        // an earlier run's "use" line.
        const QString at = conn->session()->dmSQLServer->Connection->CurrentDatabase();
        QString expected = c.run;
        expected.replace(QRegularExpression("^(\\[1\\] begin transaction request\\n\\[1\\] )\\w+(> use \\[SalesDemo\\]\\n)"),
                         "\\1" + at + "\\2");
        w->Compile();
        TfrmDDLExec::WaitProc();
        // The run, whole: from its transaction to the window's reading the table again. Nothing is
        // rolled back before the commit (the driver's return to autocommit sends the rollback
        // after it); the backup table goes after the commit.
        EXPECT_EQ(RecreateRun(server.logText().mid(from)), expected);
        EXPECT_TRUE(errors.isEmpty()) << Failures();
        EXPECT_FALSE(w->Modified()) << Failures();
        EXPECT_TRUE(w->LastBackupName().isEmpty());
        EXPECT_TRUE(CloseWithoutApplying(w));
        boxes.clear();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The server refuses the other table's key when it comes back: the whole re-create is rolled
// back (the backup table with it): the table, its rows and the key on it stay as they were.
struct TableRecreateFailureE2E : TableRecreateE2E {
    TableRecreateFailureE2E() : TableRecreateE2E({QStringLiteral("e2e/fixtures/recreate_failure")}) {}
};

TEST_F(TableRecreateFailureE2E, AFailureRollsBackEverythingAndLeavesNoBackup)
{
    TfrmTable* w = Open("Customers");
    ASSERT_TRUE(w) << Failures();
    SetCell(w, table::colLength, 3, "50");
    const qsizetype from = server.logText().size();
    w->Compile();
    TfrmDDLExec::WaitProc();
    // The run, whole: the refused key ends it; the window asks whether a transaction is still
    // open and everything is rolled back (the driver's return to autocommit sends the second
    // rollback, of the empty transaction it began), nothing is committed and the backup table is
    // not dropped: whether it is still there is asked of the server.
    EXPECT_EQ(RecreateRun(server.logText().mid(from)),
        QString(kCustomersRecreatedToTheirKey) +
        "[1] rollback request\n"
        "[1] rollback request\n"
        "[1] SalesDemo> use [SalesDemo]\n"
        "select object_id(N'[dbo].[Customers_<backup>]')\n"
        // The apply's way back to master, where the session was.
        "[1] SalesDemo> use [master]\n");
    ASSERT_FALSE(boxes.isEmpty()) << Failures();
    // The box says that the transaction was rolled back (whether the backup is still there is
    // asked of the server afterwards).
    EXPECT_TRUE(boxes.last().startsWith(QString::fromUtf8("テーブルの再作成中にエラーが発生したため、処理を中断しました。\r\n"
                                                          "実行中のトランザクションはロールバックされました。")))
        << Failures();
    EXPECT_TRUE(w->Modified()); // the edit stays for another try
    EXPECT_TRUE(exec.log.join("\n").contains("FOREIGN KEY constraint")) << Failures();
    CloseWithoutApplying(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A failed re-create lets the table go at once: while its log still waits on the user, the
// server has received one rollback after the refused statement, and the log says that the
// table and its rows are unchanged; the box after it says the same, and nothing is sent twice.
TEST_F(TableRecreateFailureE2E, TheFailedRecreateRollsBackBeforeTheLogWaits)
{
    // With automatic transactions the rollback is the one request that ends the failed run.
    const auto restore = qScopeGuard([saved = qvOption.AutoTran] { qvOption.AutoTran = saved; });
    qvOption.AutoTran = true;
    db::Connection* connection = conn->session()->dmSQLServer->Connection;
    if (!connection->InTransaction())
        connection->StartTransaction();
    TfrmTable* w = Open("Customers");
    ASSERT_TRUE(w) << Failures();
    SetCell(w, table::colLength, 3, "50");
    exec.stop();
    QString whileOpen; // the server's log while the execution window waits on the user
    QStringList logWhileOpen;
    QTimer look;
    int ticks = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (TfrmDDLExec* e : TfrmDDLExec::OpenWindows()) {
            if (!e->isVisible() || e->Run().running() || !e->EndProc())
                continue;
            // The window waits once the line that ends the transaction is in its log; a run that
            // never writes it is closed after a cap that only stops a hang.
            const bool ended = e->LogLines().join("\n").contains(QString::fromUtf8("エラーが発生し"));
            if (ended || ++ticks > 6000) {
                whileOpen = server.logText();
                logWhileOpen = e->LogLines();
                e->close();
            }
        }
    });
    look.start(20);
    const qsizetype from = server.logText().size();
    w->Compile();
    TfrmDDLExec::WaitProc();
    look.stop();
    ASSERT_FALSE(whileOpen.isEmpty()) << Failures();
    const QString open = whileOpen.mid(from);
    const qsizetype refused = open.indexOf("ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers]");
    ASSERT_GE(refused, 0) << open.toStdString();
    // Inside the transaction AutoTran keeps: back to the savepoint the apply set, the transaction
    // itself goes on.
    EXPECT_EQ(open.mid(refused).count("rolled back to savepoint qorvel_apply"), 1) << open.toStdString();
    EXPECT_EQ(open.mid(refused).count("rollback request"), 0) << open.toStdString();
    EXPECT_TRUE(logWhileOpen.contains(QString::fromUtf8(
        "エラーが発生したため、この変更をロールバックしました。テーブルとそのデータは変更されていません。"
        "この変更の前から開いていたトランザクションは、コミットされていない変更とともにそのまま残っています。")))
        << logWhileOpen.join("\n").toStdString();
    // Nothing more reaches the server about the transaction once the log is closed.
    const QString after = server.logText().mid(from + open.size());
    EXPECT_FALSE(after.contains("rollback request")) << after.toStdString();
    EXPECT_FALSE(after.contains("rollback transaction")) << after.toStdString();
    EXPECT_FALSE(after.contains("commit request")) << after.toStdString();
    EXPECT_FALSE(whileOpen.mid(from).contains("begin transaction request")) << whileOpen.mid(from).toStdString();
    EXPECT_TRUE(connection->InTransaction());
    ASSERT_FALSE(boxes.isEmpty()) << Failures();
    EXPECT_EQ(boxes.last(), QString::fromUtf8("テーブルの再作成中にエラーが発生したため、処理を中断しました。\r\n"
                                              "この変更はロールバックされました。"
                                              "テーブルとそのデータは変更されていません。\r\n"
                                              "変更の前から開いていたトランザクションは、コミットされていない変更とともにそのまま残っています。"))
        << Failures();
    EXPECT_TRUE(w->LastBackupName().isEmpty());
    EXPECT_TRUE(w->Modified());
    CloseWithoutApplying(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A re-create the server refuses (the CREATE of Products) is rolled back with its backup table:
// the box says that the table and its rows are unchanged and names no backup table, as the
// server's answer about the backup after the rollback says. The history table of a
// system-versioned table, whose DROP the server refuses, is not re-created at all: the same
// change of its definition page sends nothing and the box says why.
struct TableRecreateRefusedE2E : TableRecreateE2E {
    TableRecreateRefusedE2E() : TableRecreateE2E({QStringLiteral("walk/fixtures/refuse-create")}) {}
};

TEST_F(TableRecreateRefusedE2E, TheBoxNamesNoBackupTableAfterTheRollback)
{
    for (const char* table : {"Products", "PriceListHistory"}) {
        SCOPED_TRACE(table);
        TfrmTable* w = Open(QString::fromLatin1(table));
        ASSERT_TRUE(w) << Failures();
        // A new column with a default: the table is re-created with its rows.
        const int row = w->grdColumn->RowCount() - 1;
        SetCell(w, table::colName, row, "Region");
        SetCell(w, table::colType, row, "nvarchar");
        SetCell(w, table::colLength, row, "20");
        SetCell(w, table::colDefault, row, QString::fromUtf8("(N'東京')"));
        SetCell(w, table::colNotNull, row, "1");
        boxes.clear();
        const qsizetype from = server.logText().size();
        w->Compile();
        TfrmDDLExec::WaitProc();
        const QString log = server.logText().mid(from);
        if (QLatin1String(table) == "PriceListHistory") {
            EXPECT_FALSE(log.contains("SELECT * INTO")) << log.toStdString();
            EXPECT_FALSE(log.contains("DROP TABLE")) << log.toStdString();
            EXPECT_FALSE(log.contains("begin transaction request")) << log.toStdString();
            ASSERT_FALSE(boxes.isEmpty()) << Failures();
            EXPECT_TRUE(boxes.last().startsWith(QString::fromUtf8("システムバージョン管理の履歴テーブルは再作成できません")))
                << Failures();
            EXPECT_TRUE(w->Modified());
            CloseWithoutApplying(w);
            continue;
        }
        ASSERT_TRUE(log.contains(QString("SELECT * INTO [dbo].[%1_").arg(table))) << log.toStdString();
        EXPECT_TRUE(log.contains("rollback request")) << log.toStdString();
        ASSERT_FALSE(boxes.isEmpty()) << Failures();
        EXPECT_EQ(boxes.last(), QString::fromUtf8("テーブルの再作成中にエラーが発生したため、処理を中断しました。\r\n"
                                                  "実行中のトランザクションはロールバックされました。"
                                                  "テーブルとそのデータは変更されていません。"))
            << Failures();
        EXPECT_TRUE(w->LastBackupName().isEmpty());
        EXPECT_TRUE(w->Modified());
        CloseWithoutApplying(w);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The table's trigger was created under QUOTED_IDENTIFIER OFF, the session reads text with it ON:
// the re-create sets it OFF for the trigger's CREATE and ON after it. When a later statement is
// refused (the other table's key), the run is rolled back, but a SET is no part of a transaction:
// the session is given its own settings back after the rollback, so the next statement the user
// runs is read as before, with or without automatic transactions.
struct TableRecreateSettingsE2E : TableRecreateE2E {
    TableRecreateSettingsE2E()
        : TableRecreateE2E({QStringLiteral("e2e/fixtures/module_keeps"), QStringLiteral("e2e/fixtures/recreate_failure")})
    {
    }
};

TEST_F(TableRecreateSettingsE2E, ARefusedStatementAfterTheTriggerGivesTheSessionItsSettingsBack)
{
    const auto restore = qScopeGuard([saved = qvOption.AutoTran] { qvOption.AutoTran = saved; });
    main.resize(1280, 900);
    main.show();
    QApplication::setActiveWindow(&main);
    db::Connection* connection = conn->session()->dmSQLServer->Connection;
    for (const bool autoTran : {false, true}) {
        SCOPED_TRACE(autoTran ? "AutoTran" : "autocommit");
        qvOption.AutoTran = autoTran;
        if (connection->InTransaction() != autoTran)
            autoTran ? connection->StartTransaction() : void(connection->Commit());
        TfrmTable* w = Open("Customers");
        ASSERT_TRUE(w) << Failures();
        SetCell(w, table::colLength, 3, "50");
        const qsizetype from = server.logText().size();
        pressToolButton(w->actCompile);
        TfrmDDLExec::WaitProc();
        const QString log = server.logText().mid(from);
        const qsizetype off = log.indexOf("> SET QUOTED_IDENTIFIER OFF\n");
        const qsizetype trigger = log.indexOf("> CREATE TRIGGER [dbo].[trCustomers_Update]");
        const qsizetype refused = log.indexOf("> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers]");
        ASSERT_GE(off, 0) << log.toStdString();
        ASSERT_GT(trigger, off) << log.toStdString();
        ASSERT_GT(refused, trigger) << log.toStdString();
        // The run's own ON after the trigger ran before the refusal; after the run's end the
        // session's own settings are sent again.
        const QString after = log.mid(refused);
        const qsizetype ended = qMax(after.indexOf("rollback request"), after.indexOf("rolled back to savepoint qorvel_apply"));
        ASSERT_GT(ended, 0) << after.toStdString();
        EXPECT_GT(after.indexOf("> SET QUOTED_IDENTIFIER ON\n", ended), ended) << after.toStdString();
        EXPECT_GT(after.indexOf("> SET ANSI_NULLS ON\n", ended), ended) << after.toStdString();
        EXPECT_FALSE(after.contains("QUOTED_IDENTIFIER OFF")) << after.toStdString();
        EXPECT_FALSE(after.contains("commit request")) << after.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Failures();
        EXPECT_TRUE(w->Modified());
        EXPECT_TRUE(CloseWithoutApplying(w));
        boxes.clear();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
