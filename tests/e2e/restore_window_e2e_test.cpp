// The restore window end to end: logged on to the TDS test server through the FreeTDS ODBC
// driver, the window reads the backup sets of a chosen file (RESTORE HEADERONLY, answered with
// the columns and types SQL Server gives), proposes the target files (RESTORE FILELISTONLY) in
// the server's data folder, and restores the full and the differential backup over SalesDemo:
// the full one left ready for the differential, the differential recovering the database. The
// server answers from the demo fixtures only, and records anything they leave unanswered.
#include "admin/backup/backup_text.h"
#include "admin/backup/restore_window.h"
#include "connection/ddl_exec.h"
#include "define_window_e2e_helper.h"
#include "tables/define_frame.h"
#include "support/list_rows.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const char* File = "D:\\backup\\SalesDemo_20261201.bak";

struct RestoreE2E : ToolWindowE2E<TfrmRestore> {
    RestoreE2E() : ToolWindowE2E(QStringList()) {}
    void SetUp() override
    {
        ToolWindowE2E::SetUp();
        TfrmRestore::ui().openFile = [](const QString&, const QString&) { return QString::fromLatin1(File); };
    }
};

} // namespace

TEST_F(RestoreE2E, RestoresTheFullAndTheDifferentialBackupOfAFile)
{
    main.action("actAdminRestore")->trigger();
    auto* w = Child<TfrmRestore>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->grdBackupFile->setCurrentCell(0, 0);
    w->btnFile->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    // The database kind: the full and the differential set, not the log backup.
    EXPECT_EQ(TableColumn(w->grdBackupSet, 1), QStringList({QString::fromUtf8("SalesDemo-完全 データベース バックアップ"),
                                                       QString::fromUtf8("SalesDemo-差分 データベース バックアップ")}));
    EXPECT_EQ(TableColumn(w->grdBackupSet, 2), QStringList({QString::fromUtf8("データベース"), QString::fromUtf8("データベースの差分")}));
    EXPECT_EQ(TableColumn(w->grdBackupSet, 4), QStringList({"1", "2"}));
    EXPECT_EQ(w->cmbDatabase->currentText(), "SalesDemo");
    const QString data = "C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL\\Data\\";
    EXPECT_EQ(TableColumn(w->grdDatabaseFile, 0), QStringList({"SalesDemo", "SalesDemo_Archive", "SalesDemo_log"}));
    EXPECT_EQ(TableColumn(w->grdDatabaseFile, 1),
              QStringList({data + "SalesDemo.mdf", data + "SalesDemo_0.ndf", data + "SalesDemo_log_0.ldf"}));

    // Over the existing database, recovered at the end.
    w->chkOverWrite->setChecked(true);
    ASSERT_EQ(w->rdoRestoreState->checkedId(), 0);
    // The statements the fixture answers (a different one would stay open in the execution
    // window with the server's error).
    ASSERT_EQ(backup::RestoreStatements(w->Form()).filter("WITH"),
              QStringList({"WITH FILE = 1, NORECOVERY, REPLACE, NOUNLOAD, STATS = 10", "WITH FILE = 2, RECOVERY, REPLACE, NOUNLOAD, STATS = 10"}));
    const qsizetype from = server.logText().size();
    w->actExec->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty()) << server.logText().toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    // The full backup, then the differential one; the connection window's tree is read again.
    EXPECT_EQ(server.logText().mid(from), "[1] master> use [master]\n"
                                          "[1] master> RESTORE DATABASE [SalesDemo]\n"
                                          "FROM DISK = N'D:\\backup\\SalesDemo_20261201.bak'\n"
                                          "WITH FILE = 1, NORECOVERY, REPLACE, NOUNLOAD, STATS = 10\n"
                                          "[1] master> RESTORE DATABASE [SalesDemo]\n"
                                          "FROM DISK = N'D:\\backup\\SalesDemo_20261201.bak'\n"
                                          "WITH FILE = 2, RECOVERY, REPLACE, NOUNLOAD, STATS = 10\n"
                                          "[1] master> select name from master.dbo.sysdatabases where has_dbaccess(name) = 1\n"
                                          "[1] master> SELECT SERVERPROPERTY(N'productversion')\n");
}
