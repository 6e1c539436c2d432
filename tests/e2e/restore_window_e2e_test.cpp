// The restore window end to end: logged on to the TDS test server through the FreeTDS ODBC
// driver, the window reads the backup sets of a chosen file (RESTORE HEADERONLY, answered with
// the columns and types SQL Server gives), proposes the target files (RESTORE FILELISTONLY) in
// the server's data folder, and restores the full and the differential backup over SalesDemo:
// the full one left ready for the differential, the differential recovering the database. The
// server answers from the demo fixtures only, and records anything they leave unanswered.
#include "admin/backup/backup_text.h"
#include "admin/backup/restore_window.h"
#include "connection/ddl_exec.h"
#include "box_replies_helper.h"
#include "define_window_e2e_helper.h"
#include "tables/define_frame.h"
#include "support/list_rows.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolBar>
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
    // The run window closed by itself after the clean run: the end is said in a box.
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("データベース [SalesDemo] の復元が完了しました。")}));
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

namespace {

// The restore window with its real file prompt and boxes: the prompt is typed into, the boxes
// answered by keys.
struct RestorePromptE2E : DefineWindowE2E {
    RestorePromptE2E() : DefineWindowE2E(QStringList()) {}
    BoxReplies replies;
    QTimer prompt;
    // What the user does in the next file prompt: types `text` (nothing when empty), then Enter,
    // or Esc with `cancel`.
    void AnswerPrompt(const QString& text, bool cancel)
    {
        prompt.disconnect();
        prompt.setInterval(0);
        QObject::connect(&prompt, &QTimer::timeout, [this, text, cancel] {
            QWidget* dlg = QApplication::activeModalWidget();
            if (!dlg || dlg->objectName() != "dlgServerFile")
                return;
            prompt.stop();
            auto* edit = dlg->findChild<QLineEdit*>("txtFile");
            for (const QChar ch : text) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(edit, &press);
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(edit, &release);
            }
            pressKey(edit, cancel ? Qt::Key_Escape : Qt::Key_Return);
        });
        prompt.start();
    }
};

} // namespace

// The file prompt opens with the server's backup folder proposed and selected: a path typed
// over it is the file, whole. Esc in the prompt changes nothing. The restore then runs on the
// typed file and its end is said in a box.
TEST_F(RestorePromptE2E, TypedFileReplacesTheProposalAndTheEndIsSaid)
{
    main.action("actAdminRestore")->trigger();
    auto* w = Child<TfrmRestore>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->grdBackupFile->setCurrentCell(0, 0);

    qsizetype mark = server.logText().size();
    AnswerPrompt("D:\\backup\\other.bak", true);
    clickWidget(w->btnFile);
    EXPECT_TRUE(TableColumn(w->grdBackupFile, 0).value(0).isEmpty());
    EXPECT_FALSE(server.logText().mid(mark).contains("headeronly")) << server.logText().mid(mark).toStdString();

    mark = server.logText().size();
    AnswerPrompt(QString::fromLatin1(File), false);
    clickWidget(w->btnFile);
    EXPECT_EQ(TableColumn(w->grdBackupFile, 0).value(0), QString::fromLatin1(File));
    EXPECT_TRUE(server.logText().mid(mark).contains("restore headeronly from disk = N'D:\\backup\\SalesDemo_20261201.bak'"))
        << server.logText().mid(mark).toStdString();
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();

    clickWidget(w->chkOverWrite);
    mark = server.logText().size();
    clickWidget(w->findChild<QToolBar*>()->widgetForAction(w->actExec));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(server.logText().mid(mark).contains("FROM DISK = N'D:\\backup\\SalesDemo_20261201.bak'\n"
                                                    "WITH FILE = 2, RECOVERY, REPLACE, NOUNLOAD, STATS = 10"))
        << server.logText().mid(mark).toStdString();
    EXPECT_EQ(replies.texts, QStringList({QString::fromUtf8("データベース [SalesDemo] の復元が完了しました。")}));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
