// Applies that drop an object and create it anew, end to end: logged on to the TDS test server
// through the FreeTDS ODBC driver, each definition window changes an existing SalesDemo object in
// a way the server refuses at the CREATE (duplicate keys, rows that break the new CHECK, a
// misspelt column, a start value out of range, an unknown owner). The run goes inside one
// transaction: the server sees it begin and roll back, never commit, nothing after the failing
// CREATE runs, the execution window's log says that nothing changed, and the window keeps what
// the user typed. The kinds that do not say that they re-create (synonym, role) are taken by
// the frame from their scripts.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/ddl_exec.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/constraint_window.h"
#include "objects/index_window.h"
#include "objects/schema_window.h"
#include "objects/sequence_window.h"
#include "platform/db/connection.h"
#include "sql/memo_frame.h"
#include "tables/view_window.h"
#include "define_window_e2e_helper.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct RecreateRollbackE2E : DefineWindowE2E {
    explicit RecreateRollbackE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/recreate_failure")},
                                 bool foldersFirst = false)
        : DefineWindowE2E(folders, foldersFirst)
    {
    }
    ExecWindowCloser exec{ExecWindowCloser::Questions::AnsweredYes};
    bool savedAutoTran = qvOption.AutoTran;

    void TearDown() override
    {
        qvOption.AutoTran = savedAutoTran; // before the main window stores its options
        DefineWindowE2E::TearDown();
    }
    TfrmDefine* Open(int type, const QString& name, const QString& table)
    {
        QWidget* w = conn->OpenObject(type, "SalesDemo", "dbo", name, omDefine, false, 0, table);
        if (w)
            main.AddChildWindow(w);
        return qobject_cast<TfrmDefine*>(w);
    }
    std::string Problems() const
    {
        return (errors.join("\n") + "\n" + boxes.join("\n") + "\n" + Unmatched() + "\n" + exec.log.join("\n"))
            .toStdString();
    }
};

// The source page with a text of the user's.
void EditSource(TfrmDefine* w, const QStringList& text)
{
    w->pagObject->setCurrentWidget(w->tabSource);
    w->fraMemo->txtSQL->Lines().Assign(text);
    w->SetModified(true);
}

struct Case {
    const char* kind;
    int type;
    const char* name;
    const char* table;
    std::function<void(TfrmDefine*)> change;
    const char* run; // what the server logs of the run: the drop, then the CREATE it refuses
};

const Case kCases[] = {
    {"view", 47, "vCustomerOrders", "",
     [](TfrmDefine* w) {
         EditSource(w, {"create view dbo.vCustomerOrders as", "select c.CustomerCode, c.Nmae from dbo.Customers c"});
     },
     "[1] SalesDemo> use [SalesDemo]\n"
     "[1] SalesDemo> IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[vCustomerOrders]'))\n"
     "DROP VIEW [dbo].[vCustomerOrders]\n"
     "[1] SalesDemo> create view dbo.vCustomerOrders as\n"
     "select c.CustomerCode, c.Nmae from dbo.Customers c\n"},
    {"index", 46, "IX_Orders_CustomerID", "Orders",
     [](TfrmDefine* w) { static_cast<TfrmIndex*>(w)->chkUnique->click(); },
     "[1] SalesDemo> use [SalesDemo]\n"
     "[1] SalesDemo> IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX_Orders_CustomerID' and object_id = "
     "object_id(N'[dbo].[Orders]'))\n"
     "DROP INDEX [dbo].[Orders].[IX_Orders_CustomerID]\n"
     "[1] SalesDemo> CREATE UNIQUE INDEX [IX_Orders_CustomerID]\n"
     "ON [dbo].[Orders]\n"
     "([CustomerID], [OrderedAt] DESC)\n"
     "ON [PRIMARY]\n"},
    {"constraint", 66, "CK_Products_UnitPrice", "",
     [](TfrmDefine* w) {
         static_cast<TfrmConst*>(w)->SetCheckText("[UnitPrice] >= 100");
         w->SetModified(true);
     },
     "[1] SalesDemo> use [SalesDemo]\n"
     "[1] SalesDemo> IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(N'[dbo].[CK_Products_UnitPrice]') "
     "and id = object_id(N'[dbo].[Products]'))\n"
     "ALTER TABLE [SalesDemo].[dbo].[Products] DROP CONSTRAINT [CK_Products_UnitPrice]\n"
     "[1] SalesDemo> ALTER TABLE [dbo].[Products] ADD CONSTRAINT [CK_Products_UnitPrice]\n"
     "CHECK ([UnitPrice] >= 100)\n"},
    {"sequence", 58, "OrderNumbers", "",
     [](TfrmDefine* w) { EditSource(w, {"create sequence dbo.OrderNumbers as tinyint start with 1001"}); },
     "[1] SalesDemo> use [SalesDemo]\n"
     "DROP SEQUENCE [dbo].[OrderNumbers]\n"
     "[1] SalesDemo> create sequence dbo.OrderNumbers as tinyint start with 1001\n"},
    {"schema", 125, "Reports", "",
     [](TfrmDefine* w) { EditSource(w, {"create schema Reports authorization NoSuchUser"}); },
     "[1] SalesDemo> use [SalesDemo]\n"
     "[1] SalesDemo> DROP SCHEMA [Reports]\n"
     "[1] SalesDemo> create schema Reports authorization NoSuchUser\n"},
    {"synonym", 60, "Kokyaku", "",
     [](TfrmDefine* w) { EditSource(w, {"create synonym dbo.Kokyaku for dbo.Clients"}); },
     "[1] SalesDemo> use [SalesDemo]\n"
     "[1] SalesDemo> IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[Kokyaku]'))\n"
     "DROP SYNONYM [dbo].[Kokyaku]\n"
     "[1] SalesDemo> create synonym dbo.Kokyaku for dbo.Clients\n"},
    {"role", 68, "SalesReaders", "",
     [](TfrmDefine* w) { EditSource(w, {"create role SalesReaders authorization NoSuchUser"}); },
     "[1] SalesDemo> use [SalesDemo]\n"
     // The server refuses DROP ROLE while the role has members: Tanaka is taken out first.
     "[1] SalesDemo> ALTER ROLE [SalesReaders] DROP MEMBER [Tanaka]\n"
     "[1] SalesDemo> DROP ROLE [SalesReaders]\n"
     "[1] SalesDemo> create role SalesReaders authorization NoSuchUser\n"},
};

} // namespace

TEST_F(RecreateRollbackE2E, AFailingCreateRollsTheDropBack)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        for (const bool autoTran : {false, true}) {
            SCOPED_TRACE(autoTran ? "AutoTran" : "autocommit");
            qvOption.AutoTran = autoTran;
            // The connection as a log-on with the option leaves it.
            db::Connection* connection = conn->session()->dmSQLServer->Connection;
            if (connection->InTransaction() != autoTran)
                autoTran ? connection->StartTransaction() : void(connection->Commit());
            TfrmDefine* w = Open(c.type, c.name, c.table);
            ASSERT_TRUE(w) << Problems();
            c.change(w);
            ASSERT_TRUE(w->Modified());
            // The run's "use" goes from where the session is: master, where every apply takes it
            // back after its run.
            const QString at = connection->CurrentDatabase();
            QString run = QString::fromUtf8(c.run);
            run.replace(QRegularExpression("^\\[1\\] SalesDemo(> use \\[SalesDemo\\]\\n)"), "[1] " + at + "\\1");
            const qsizetype from = server.logText().size();
            exec.log.clear();
            w->Compile();
            TfrmDDLExec::WaitProc();

            // What the window reads first (what a re-create keeps) goes by prepared statements and,
            // for the extended properties that go with a drop, one plain read; the run follows the
            // last of them. It begins a transaction, or inside the one AutoTran keeps open sets a
            // savepoint; after the refused CREATE the window asks whether a transaction is still
            // open and goes back to the savepoint (the transaction and what the user did in it
            // before stay), or sends one rollback of the transaction it began; nothing is
            // committed. Without automatic transactions the driver's return to autocommit rolls
            // back the empty transaction it began with the rollback.
            const QString log = server.logText().mid(from);
            const QString lastRead = "[1] procedure call sp_unprepare\n";
            qsizetype reads = log.lastIndexOf(lastRead);
            reads = reads < 0 ? -1 : reads + lastRead.size();
            const qsizetype properties = log.lastIndexOf(" from sys.extended_properties e ");
            if (properties > reads) // to the end of that read, its way back with it
                reads = log.indexOf("\n[1] ", properties) + 1;
            // The program's ways back to the session's database after its reads are no part of the run.
            static const QRegularExpression wayBack("^(\\[1\\] \\w+> use \\[\\w+\\](\\nuse \\[\\w+\\])*\\n)+");
            if (reads >= 0)
                reads += wayBack.match(log.mid(reads)).capturedLength();
            EXPECT_EQ(reads < 0 ? log : log.mid(reads),
                      // The savepoint belongs to the transaction, not to a database: it is set where
                      // the session is. After the rollback, the way back to where the session was.
                      autoTran ? "[1] " + at + "> if @@trancount > 0 save transaction qorvel_apply\n" +
                                     run +
                                     "[1] SalesDemo> if xact_state() = 1 rollback transaction qorvel_apply\n"
                                     "select xact_state()\n"
                                     "[1] rolled back to savepoint qorvel_apply\n"
                                     "[1] SalesDemo> use [" + at + "]\n"
                               : QString("[1] begin transaction request\n") + run + "[1] rollback request\n[1] rollback request\n"
                                     "[1] SalesDemo> use [" + at + "]\n")
                << log.toStdString();
            EXPECT_TRUE(exec.log.contains(
                autoTran ? QString::fromUtf8("エラーが発生したため、この変更をロールバックしました。オブジェクトは変更されていません。"
                                             "この変更の前から開いていたトランザクションは、コミットされていない変更とともにそのまま残っています。")
                         : QString::fromUtf8("エラーが発生したため、トランザクションをロールバックしました。オブジェクトは変更されていません。")))
                << Problems();
            EXPECT_TRUE(errors.isEmpty()) << Problems();
            // The window keeps the user's change for another try.
            EXPECT_TRUE(w->Modified());
            EXPECT_TRUE(CloseWithoutApplying(w));
            // With automatic transactions the next one is open again.
            EXPECT_EQ(connection->InTransaction(), autoTran);
        }
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The database window may not run a drop and create in a transaction (the server refuses
// CREATE DATABASE inside one): the run goes outside, the log says why in one line, and the
// refused CREATE shows as the run's error with the window keeping the text.
TEST_F(RecreateRollbackE2E, TheDatabaseWindowSaysWhyItsRecreateRunsOutsideATransaction)
{
    qvOption.AutoTran = true;
    db::Connection* connection = conn->session()->dmSQLServer->Connection;
    if (!connection->InTransaction())
        connection->StartTransaction();
    TfrmDefine* w = Open(ObjType::OwnDatabase, "SalesDemo", "");
    ASSERT_TRUE(w) << Problems();
    EditSource(w, {"drop database [Scratch]", "go", "create database [Scratch]"});
    const qsizetype from = server.logText().size();
    exec.log.clear();
    w->Compile();
    TfrmDDLExec::WaitProc();
    // The open transaction ends first (the driver's return to autocommit sends the rollback);
    // the next one begins after the run, before the database list is read again.
    EXPECT_EQ(server.logText().mid(from), "[1] commit request\n"
                                          "[1] rollback request\n"
                                          "[1] master> drop database [Scratch]\n"
                                          "[1] master> create database [Scratch]\n"
                                          "[1] begin transaction request\n"
                                          "[1] master> select name from master.dbo.sysdatabases where has_dbaccess(name) = 1\n"
                                          "[1] master> SELECT SERVERPROPERTY(N'productversion')\n");
    EXPECT_TRUE(exec.log.contains(QString::fromUtf8("データベースの作成・変更・削除はトランザクション内で実行できないため、"
                                                   "この変更はトランザクションの外で実行しました。"
                                                   "開いていたトランザクションは、コミットされていない変更とともに実行前にコミットしました。")))
        << Problems();
    EXPECT_FALSE(exec.log.contains(QString::fromUtf8(
        "エラーが発生したため、トランザクションをロールバックしました。オブジェクトは変更されていません。")));
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(connection->InTransaction(), true); // AutoTran starts the next one
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_TRUE(CloseWithoutApplying(w)); // closed without another try
}

// The login window's drop and create from its source page runs inside one transaction (CREATE
// and DROP LOGIN take part in one): the refused CREATE is rolled back with one ROLLBACK, so the
// login, its password, default database and mappings stay; nothing is committed.
TEST_F(RecreateRollbackE2E, ALoginRecreateRunsInsideATransactionAndKeepsTheLogin)
{
    QWidget* opened = conn->OpenObject(ObjType::OwnLogin, "", "", "Tanaka", omDefine, false, 0, QString());
    if (opened)
        main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmDefine*>(opened);
    ASSERT_TRUE(w) << Problems();
    EditSource(w, {"drop login [Tanaka]", "go", "create login [Tanaka] with password = N'Secret#2026', check_policy = off"});
    for (const bool autoTran : {true, false}) {
        SCOPED_TRACE(autoTran ? "AutoTran" : "autocommit");
        qvOption.AutoTran = autoTran;
        db::Connection* connection = conn->session()->dmSQLServer->Connection;
        if (connection->InTransaction() != autoTran)
            autoTran ? connection->StartTransaction() : void(connection->Commit());
        const qsizetype from = server.logText().size();
        exec.log.clear();
        boxes.clear();
        w->Compile();
        TfrmDDLExec::WaitProc();
        const QString log = server.logText().mid(from);
        const qsizetype drop = log.indexOf("drop login [Tanaka]");
        const qsizetype create = log.indexOf("create login [Tanaka]");
        EXPECT_GT(create, drop) << log.toStdString();
        EXPECT_GE(drop, 0) << log.toStdString();
        EXPECT_FALSE(log.mid(drop).contains("commit request")) << log.toStdString();
        if (autoTran) {
            // Inside the kept transaction: back to the apply's savepoint, set before the drop;
            // the transaction itself goes on.
            const qsizetype save = log.indexOf("save transaction qorvel_apply");
            EXPECT_GE(save, 0) << log.toStdString();
            EXPECT_LT(save, drop) << log.toStdString();
            EXPECT_GT(log.indexOf("rolled back to savepoint qorvel_apply", create), create) << log.toStdString();
            EXPECT_FALSE(log.mid(create).contains("rollback request")) << log.toStdString();
            EXPECT_FALSE(log.mid(create).contains("begin transaction request")) << log.toStdString();
        } else {
            const qsizetype rollback = log.indexOf("rollback request", create);
            EXPECT_GT(rollback, create) << log.toStdString();
            EXPECT_LT(log.indexOf("begin transaction request"), drop) << log.toStdString();
            EXPECT_GE(log.indexOf("begin transaction request"), 0) << log.toStdString();
        }
        EXPECT_EQ(connection->InTransaction(), autoTran);
        EXPECT_TRUE(exec.log.contains(
            autoTran ? QString::fromUtf8("エラーが発生したため、この変更をロールバックしました。オブジェクトは変更されていません。"
                                         "この変更の前から開いていたトランザクションは、コミットされていない変更とともにそのまま残っています。")
                     : QString::fromUtf8("エラーが発生したため、トランザクションをロールバックしました。オブジェクトは変更されていません。")))
            << Problems();
        EXPECT_TRUE(boxes.isEmpty()) << Problems(); // no question: nothing is at risk
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        EXPECT_TRUE(w->Modified());
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_TRUE(CloseWithoutApplying(w));
}

// A server that ends the transaction itself when the CREATE fails (XACT_ABORT ON, an error that
// aborts the batch): @@trancount is 0 when the program asks, so no ROLLBACK follows (the server
// would refuse it), the log says that the server took the change back, and the session is left
// in step with the server: the next try runs inside a transaction again (its DROP is rolled
// back with the failure), and with automatic transactions the next one is open.
struct AbortedRecreateE2E : RecreateRollbackE2E {
    AbortedRecreateE2E() : RecreateRollbackE2E({QStringLiteral("e2e/fixtures/recreate_abort")}, true) {}
};

TEST_F(AbortedRecreateE2E, NoRollbackFollowsAndTheNextTryRunsInATransactionAgain)
{
    for (const bool autoTran : {false, true}) {
        SCOPED_TRACE(autoTran ? "AutoTran" : "autocommit");
        qvOption.AutoTran = autoTran;
        db::Connection* connection = conn->session()->dmSQLServer->Connection;
        if (connection->InTransaction() != autoTran)
            autoTran ? connection->StartTransaction() : void(connection->Commit());
        TfrmDefine* w = Open(ObjType::View, "vCustomerOrders", "");
        ASSERT_TRUE(w) << Problems();
        EditSource(w, {"create view dbo.vCustomerOrders as", "select c.CustomerCode, c.Nmae from dbo.Customers c"});
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            const qsizetype from = server.logWithStateReads().size();
            exec.log.clear();
            w->Compile();
            TfrmDDLExec::WaitProc();
            const QString log = server.logWithStateReads().mid(from);
            const qsizetype drop = log.indexOf("DROP VIEW [dbo].[vCustomerOrders]");
            const qsizetype create = log.indexOf("c.Nmae", qMax(drop, qsizetype(0)));
            ASSERT_GT(drop, 0) << log.toStdString();
            ASSERT_GT(create, drop) << log.toStdString();
            // The server had a transaction to roll back: the DROP ran inside one.
            EXPECT_GT(log.indexOf("transaction rolled back by the server", create), create) << log.toStdString();
            const QString after = log.mid(create);
            // The failure is followed by one read of the server's state before the begin that
            // puts the driver in step.
            EXPECT_EQ(after.left(qMax(after.indexOf(QStringLiteral("> begin transaction")), qsizetype(0))).count("select @@trancount"), 1)
                << log.toStdString();
            EXPECT_FALSE(after.contains(QStringLiteral("> ROLLBACK"), Qt::CaseInsensitive)) << log.toStdString();
            EXPECT_FALSE(after.contains("commit request")) << log.toStdString();
            EXPECT_FALSE(log.contains("refused: no transaction open")) << log.toStdString();
            // Only the driver's switch back to autocommit ends the empty transaction that puts
            // it in step, after the begin.
            const qsizetype begin = after.indexOf(QStringLiteral("> begin transaction"));
            EXPECT_GT(begin, 0) << log.toStdString();
            EXPECT_EQ(after.count("rollback request"), autoTran ? 0 : 1) << log.toStdString();
            if (!autoTran) {
                EXPECT_GT(after.indexOf("rollback request"), begin) << log.toStdString();
            }
            // With automatic transactions it was open before the apply: what was done in it before
            // went with it, and the log says so.
            EXPECT_TRUE(exec.log.contains(
                QString::fromUtf8("エラーが発生したため、サーバーがトランザクションを取り消しました。オブジェクトは変更されていません。") +
                (autoTran ? QString::fromUtf8("この変更の前から開いていたトランザクションで行った、コミットされていない変更も取り消されました。")
                          : QString())))
                << Problems();
            EXPECT_TRUE(errors.isEmpty()) << Problems();
            EXPECT_TRUE(w->Modified());
            EXPECT_EQ(connection->InTransaction(), autoTran);
        }
        EXPECT_TRUE(CloseWithoutApplying(w));
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
