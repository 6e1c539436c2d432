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

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct TableRecreateE2E : DefineWindowE2E {
    TableRecreateE2E() : DefineWindowE2E({}) {}
    explicit TableRecreateE2E(const QStringList& folders) : DefineWindowE2E(folders) {}
    bool savedBackup = qvOption.BackupData;
    // A run stopped at an error keeps its execution window open for the user: its log is kept
    // and the window closed, as the user would.
    QTimer closer;
    QStringList execLog;
    void SetUp() override
    {
        qvOption.BackupData = true;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            for (TfrmDDLExec* e : TfrmDDLExec::OpenWindows())
                if (e->isVisible() && !e->Run().running()) {
                    execLog << e->LogLines();
                    e->close();
                }
        });
        closer.start(20);
        DefineWindowE2E::SetUp();
    }
    void TearDown() override
    {
        closer.stop();
        DefineWindowE2E::TearDown();
        qvOption.BackupData = savedBackup;
    }
    std::string Failures() const
    {
        return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched() + "\n" + execLog.join("\n")).toStdString();
    }
    TfrmTable* Open(const QString& name)
    {
        QWidget* w = conn->OpenObject(45, "SalesDemo", "dbo", name, omDefine, false, 0, QString());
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

// The positions of the texts in the log, in order; -1 where one is missing or out of order.
QList<qsizetype> InOrder(const QString& log, const QStringList& texts)
{
    QList<qsizetype> at;
    qsizetype from = 0;
    for (const QString& t : texts) {
        const qsizetype i = from < 0 ? -1 : log.indexOf(t, from);
        at << i;
        from = i < 0 ? -1 : i + t.size();
    }
    return at;
}

} // namespace

TEST_F(TableRecreateE2E, TypeChangeOfADependedColumnRecreatesWithEverythingKept)
{
    struct Case {
        const char* what;
        const char* table;
        int row;
        const char* type;
        QStringList expected; // in this order
    };
    const QList<Case> cases = {
        // CustomerID: a foreign key and an index depend on it (the server's answer).
        {"foreign key and index", "Orders", 2, "bigint",
         {"begin transaction request", "SELECT * INTO [dbo].[Orders_", "DROP TABLE [dbo].[Orders]",
          "CREATE TABLE [dbo].[Orders]", "[CustomerID]                   bigint NOT NULL", "INSERT INTO [dbo].[Orders]",
          "ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID])",
          "CREATE NONCLUSTERED INDEX [IX_Orders_CustomerID] ON [dbo].[Orders] ([CustomerID], [OrderedAt] DESC)",
          "commit request", "DROP TABLE [dbo].[Orders_"}},
        // Status: its default.
        {"default", "Orders", 6, "nchar",
         {"begin transaction request", "SELECT * INTO [dbo].[Orders_", "DROP TABLE [dbo].[Orders]",
          "CREATE TABLE [dbo].[Orders]", "CONSTRAINT [DF_Orders_Status] DEFAULT (N'受付')", "INSERT INTO [dbo].[Orders]",
          "commit request", "DROP TABLE [dbo].[Orders_"}},
        // Customers is referenced by Orders: that key goes before the drop and comes back after the rows.
        {"referenced table", "Customers", 3, "nvarchar",
         {"begin transaction request", "SELECT * INTO [dbo].[Customers_",
          "ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]", "DROP TABLE [dbo].[Customers]",
          "CREATE TABLE [dbo].[Customers]", "INSERT INTO [dbo].[Customers]",
          "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) REFERENCES "
          "[dbo].[Customers] ([CustomerID])",
          "commit request", "DROP TABLE [dbo].[Customers_"}},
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
        w->Compile();
        TfrmDDLExec::WaitProc();
        const QString log = server.logText().mid(from);
        EXPECT_FALSE(log.contains("ALTER COLUMN")) << log.toStdString();
        const QList<qsizetype> at = InOrder(log, c.expected);
        for (int i = 0; i < at.size(); ++i)
            EXPECT_GE(at.at(i), 0) << c.expected.at(i).toStdString() << "\n" << log.toStdString();
        // Nothing rolled back before the commit (the driver's own rollback after it ends no work).
        const qsizetype rollback = log.indexOf("rollback request");
        EXPECT_TRUE(rollback < 0 || rollback > log.indexOf("commit request")) << log.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Failures();
        EXPECT_FALSE(w->Modified()) << Failures();
        EXPECT_TRUE(w->LastBackupName().isEmpty());
        QPointer<TfrmTable> gone = w;
        TfrmDefine::MessageHook = [this](const QString& text, int) {
            boxes << text;
            return IDNO; // an apply that failed is not tried again
        };
        w->actExit->trigger();
        TfrmDefine::MessageHook = [this](const QString& text, int) {
            boxes << text;
            return IDYES;
        };
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(gone);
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
    const QString log = server.logText().mid(from);
    const QStringList order{"begin transaction request", "SELECT * INTO [dbo].[Customers_",
                            "ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]",
                            "DROP TABLE [dbo].[Customers]", "INSERT INTO [dbo].[Customers]",
                            "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers]", "rollback request"};
    const QList<qsizetype> at = InOrder(log, order);
    for (int i = 0; i < at.size(); ++i)
        EXPECT_GE(at.at(i), 0) << order.at(i).toStdString() << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains("commit request")) << log.toStdString();
    EXPECT_FALSE(log.contains(QRegularExpression("DROP TABLE \\[dbo\\]\\.\\[Customers_"))) << log.toStdString();
    ASSERT_FALSE(boxes.isEmpty()) << Failures();
    // The box says that the transaction was rolled back (whether the backup is still there is
    // asked of the server afterwards).
    EXPECT_TRUE(boxes.last().startsWith(QString::fromUtf8("テーブルの再作成中にエラーが発生したため、処理を中断しました。\r\n"
                                                          "実行中のトランザクションはロールバックされました。")))
        << Failures();
    EXPECT_TRUE(w->Modified()); // the edit stays for another try
    EXPECT_TRUE(execLog.join("\n").contains("FOREIGN KEY constraint")) << Failures();
    TfrmDefine::MessageHook = [this](const QString& text, int) {
        boxes << text;
        return IDNO;
    };
    w->actExit->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    closer.stop();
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
    EXPECT_EQ(open.mid(refused).count("rollback request"), 1) << open.toStdString();
    EXPECT_TRUE(logWhileOpen.contains(QString::fromUtf8(
        "エラーが発生したため、トランザクションをロールバックしました。テーブルとそのデータは変更されていません。")))
        << logWhileOpen.join("\n").toStdString();
    // Nothing more reaches the server about the transaction once the log is closed.
    const QString after = server.logText().mid(from + open.size());
    EXPECT_FALSE(after.contains("rollback request")) << after.toStdString();
    EXPECT_FALSE(after.contains("commit request")) << after.toStdString();
    EXPECT_FALSE(whileOpen.mid(from).contains("begin transaction request")) << whileOpen.mid(from).toStdString();
    EXPECT_TRUE(connection->InTransaction());
    ASSERT_FALSE(boxes.isEmpty()) << Failures();
    EXPECT_EQ(boxes.last(), QString::fromUtf8("テーブルの再作成中にエラーが発生したため、処理を中断しました。\r\n"
                                              "実行中のトランザクションはロールバックされました。"
                                              "テーブルとそのデータは変更されていません。"))
        << Failures();
    EXPECT_TRUE(w->LastBackupName().isEmpty());
    EXPECT_TRUE(w->Modified());
    TfrmDefine::MessageHook = [this](const QString& text, int) {
        boxes << text;
        return IDNO;
    };
    w->actExit->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
