// The backup window end to end: logged on to the TDS test server through the FreeTDS ODBC driver,
// the window opens from the administration menu with the server's backup folder, takes the
// latest backup's devices of the database picked from its drop-down (the driver binds the
// name), and runs its BACKUP statement. The server answers from the demo fixtures only, and
// records anything they leave unanswered.
#include "admin/backup/backup_text.h"
#include "admin/backup/backup_window.h"
#include "connection/ddl_exec.h"
#include "define_window_e2e_helper.h"
#include "tables/define_frame.h"
#include "support/list_rows.h"

#include <QAction>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct BackupE2E : ToolWindowE2E<TfrmBackup> {
    BackupE2E() : ToolWindowE2E(QStringList()) {}
};

} // namespace

TEST_F(BackupE2E, PicksTheDatabaseAndRunsTheBackupToItsLatestDevice)
{
    main.action("actAdminBackup")->trigger();
    auto* w = Child<TfrmBackup>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // master was never backed up: one file in the server's backup folder.
    EXPECT_EQ(TableColumn(w->grdOutput, 0), QStringList({"C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL\\Backup\\master.bak"}));

    // SalesDemo from the drop-down: its latest full backup's file.
    w->cmbDatabase->showPopup();
    const int i = w->cmbDatabase->findText("SalesDemo");
    w->cmbDatabase->hidePopup();
    ASSERT_GE(i, 0) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->cmbDatabase->setCurrentIndex(i);
    emit w->cmbDatabase->activated(i);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(TableColumn(w->grdOutput, 0), QStringList({"D:\\backup\\SalesDemo_20261201.bak"}));
    EXPECT_EQ(w->txtName->text(), QString::fromUtf8("SalesDemo-完全 データベース バックアップ"));

    // The statement the fixture answers (a different one would stay open in the execution
    // window with the server's error).
    const QString statement = QString::fromUtf8(
        "BACKUP DATABASE [SalesDemo]\nTO DISK = N'D:\\backup\\SalesDemo_20261201.bak'\n"
        "WITH NAME = N'SalesDemo-完全 データベース バックアップ', NOINIT, NOFORMAT, SKIP, NOREWIND, NOUNLOAD, STATS = 10");
    ASSERT_EQ(backup::BackupStatement(w->Form()).join("\n"), statement);
    w->actExec->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("データベース [SalesDemo] のバックアップが完了しました。")})
        << boxes.join("\n").toStdString();
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_TRUE(server.logText().contains("BACKUP DATABASE [SalesDemo]")) << server.logText().toStdString();
}
