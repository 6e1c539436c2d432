// The restore window on the scripted session, opened from the main window's administration menu
// and the connection window's tree action: backup sets by restore kind, the proposed target
// files, the recovery state rules, files of other sets refused, and the exact RESTORE batches
// run around a commit.
#include "admin/backup/backup_text.h"
#include "admin/backup/restore_window.h"

#include "connection/object_window_actions.h"
#include "support/test_env.h"
#include "tables/define_session_helper.h"
#include "support/list_rows.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

const char* Full = "C:\\bak\\sales.bak";

// Each test gets a connected scripted session, with the window's message and file dialogs replaced
// by lambdas that work on messages and chosen. savedUi copies the hooks when the fixture object is
// built, before SetUp overwrites them, and TearDown puts that copy back.
struct Restore : DefineSession {
    TfrmRestore::Ui savedUi = TfrmRestore::ui();
    QStringList messages;
    QString chosen; // the next file the backup file dialog answers

    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        session->fixture().exact("use [master]");
        TfrmRestore::ui().message = [this](const QString& text, int) {
            messages << text;
            return 1;
        };
        TfrmRestore::ui().openFile = [this](const QString&, const QString&) { return chosen; };
        // Both the proposed target folder and the standby file follow from this answer: a folder
        // ending in Backup leads to its neighbour Data for the database files, while the undo file
        // is put into Backup itself.
        session->fixture().exact(backup::BackupDirectorySQL())
            .returns({column("", "nvarchar(512)")}, {{"C:\\Program Files\\MSSQL\\Backup"}});
        // A full, a differential, two log and a file group backup in one file.
        Header(Full, false, {{"full", 1, 1, "sales"}, {"diff", 5, 2, "sales"}, {"log1", 2, 3, "sales"}, {"log2", 2, 4, "sales"},
                             {"fg", 4, 5, "sales"}});
        // The other form of the header query answers with the first set alone. The test with a
        // foreign file scripts only this form for that file, so the file is turned away on this
        // answer.
        Header(Full, true, {{"full", 1, 1, "sales"}});
        session->fixture().exact(backup::FileListSQL({Full}))
            .returns({column("LogicalName", "nvarchar(128)"), column("PhysicalName", "nvarchar(260)"),
                      column("Type", "char(1)")},
                     {{"sales_data", "D:\\old\\Sales.MDF", "D"}, {"sales_log", "D:\\old\\sales_log.ldf", "L"}});
    }
    void TearDown() override
    {
        // The lambdas hold this, so they must be gone before the fixture object is destroyed.
        TfrmRestore::ui() = savedUi;
        DefineSession::TearDown();
    }
    // type decides under which restore kind a set is used: 1 and 5 under button 0, 2 under button
    // 1, 4 under button 2. position is the number that ends up in WITH FILE = n.
    struct Set {
        QString name;
        int type;
        int position;
        QString database;
    };
    // HEADERONLY of a file: BackupName (0), BackupType (2), Position (5), DatabaseName (9).
    void Header(const QString& file, bool noUnload, const QList<Set>& sets)
    {
        std::vector<ColumnDesc> cols;
        for (int c = 0; c < 10; ++c)
            cols.push_back(column(QString("c%1").arg(c), "nvarchar(128)"));
        std::vector<QVariantList> rows;
        // Empty text fills the columns between, so that the values land on their indexes: {"log1",
        // 2, 3, "sales"} becomes log1 at 0, 2 at 2, 3 at 5 and sales at 9. A row must keep ten
        // values, as many as cols has.
        for (const Set& s : sets)
            rows.push_back({s.name, "", s.type, "", "", s.position, "", "", "", s.database});
        session->fixture().exact(backup::HeaderOnlySQL(file, noUnload)).returns(cols, rows);
    }
    TfrmRestore* OpenFromMenu()
    {
        main->action("actAdminRestore")->trigger();
        // The window is found by class and caption, so this depends on the log-on being sa at
        // srv.master. The cast gives null when nothing is found, which is why callers assert the
        // result first.
        return qobject_cast<TfrmRestore*>(
            main->FindWindow(TfrmRestore::staticMetaObject, QString::fromUtf8("復元 - sa @ srv.master"), false));
    }
    void ChooseFile(TfrmRestore* w, int row, const QString& file)
    {
        // The order matters: the click calls the file dialog hook, which returns chosen as it is
        // at that moment, and the file goes to the current row of the grid.
        chosen = file;
        w->grdBackupFile->setCurrentCell(row, 0);
        w->btnFile->click();
    }
};

TEST_F(Restore, RestoresTheCheckedSetsOfAFileFromTheAdministrationMenu)
{
    TfrmRestore* w = OpenFromMenu();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->TaskCaption(), QString::fromUtf8("sa @ srv"));
    EXPECT_FALSE(w->grdBackupSet->isEnabled());

    ChooseFile(w, 0, Full);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // The database kind: the full and the differential set; the target from the first set.
    EXPECT_TRUE(w->grdBackupSet->isEnabled());
    EXPECT_EQ(TableColumn(w->grdBackupSet, 1), QStringList({"full", "diff"}));
    EXPECT_EQ(TableColumn(w->grdBackupSet, 2), QStringList({QString::fromUtf8("データベース"), QString::fromUtf8("データベースの差分")}));
    EXPECT_EQ(TableColumn(w->grdBackupSet, 4), QStringList({"1", "2"}));
    EXPECT_EQ(w->cmbDatabase->currentText(), "sales");
    // The target files lie in the server's data folder beside the backup folder.
    EXPECT_EQ(TableColumn(w->grdDatabaseFile, 0), QStringList({"sales_data", "sales_log"}));
    // The folder and spelling from the backup are dropped: D:\old\Sales.MDF is proposed as
    // sales.mdf under Data, and the log file as sales_log_0.ldf.
    EXPECT_EQ(TableColumn(w->grdDatabaseFile, 1),
              QStringList({"C:\\Program Files\\MSSQL\\Data\\sales.mdf", "C:\\Program Files\\MSSQL\\Data\\sales_log_0.ldf"}));

    // The log kind lists the two log backups.
    w->rdoRestoreType->button(1)->click();
    EXPECT_EQ(TableColumn(w->grdBackupSet, 1), QStringList({"log1", "log2"}));
    w->rdoRestoreType->button(0)->click();

    // Both sets, overwriting, left unusable for further logs.
    w->chkOverWrite->setChecked(true);
    w->rdoRestoreState->button(1)->click();
    // Shared by both batches: NORECOVERY comes from state button 1 and REPLACE from the overwrite
    // box. The files and groups test sets neither and gets RECOVERY without REPLACE.
    const QString tail = ", NORECOVERY, REPLACE, NOUNLOAD, STATS = 10";
    const QStringList batches = {
        "use [master]",
        "RESTORE DATABASE [sales]\nFROM DISK = N'C:\\bak\\sales.bak'\nWITH FILE = 1" + tail,
        "RESTORE DATABASE [sales]\nFROM DISK = N'C:\\bak\\sales.bak'\nWITH FILE = 2" + tail,
    };
    // The first entry is skipped because SetUp has already given it a rule.
    for (const QString& b : batches.mid(1))
        session->fixture().exact(b).affects(0);
    db::Connection* con = conn->session()->dmSQLServer->Connection;
    const bool savedAuto = qvOption.AutoTran;
    // AutoTran is a global option, so it is put back straight after the run, before an assertion
    // can leave the test early. With it off and a transaction opened by hand, the run meets an
    // open transaction that it has to end first, as SQL Server refuses RESTORE DATABASE inside
    // one.
    qvOption.AutoTran = false;
    con->StartTransaction();
    const qsizetype mark = Mark();
    w->actExec->trigger();
    qvOption.AutoTran = savedAuto;
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const QStringList sent = StatementsFrom(mark);
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.mid(0, 3), batches);
    EXPECT_FALSE(con->InTransaction()); // committed before the restore
}

TEST_F(Restore, ChecksStopBeforeAnythingRuns)
{
    TfrmRestore* w = OpenFromMenu();
    ASSERT_TRUE(w);
    qsizetype mark = Mark();
    w->actExec->trigger();
    EXPECT_EQ(messages.value(0), QString::fromUtf8("バックアップファイルを1つ以上指定してください。"));
    // Listed sets start out ticked, as the first test restores both without touching column 0.
    // They therefore have to be unticked one by one to reach the next refusal.
    ChooseFile(w, 0, Full);
    // No set ticked.
    for (int r = 0; r < w->grdBackupSet->rowCount(); ++r)
        w->grdBackupSet->item(r, 0)->setCheckState(Qt::Unchecked);
    mark = Mark();
    w->actExec->trigger();
    EXPECT_EQ(messages.last(), QString::fromUtf8("復元するバックアップセットを1つ以上指定して下さい。"));
    // The log-on database cannot be left unusable.
    w->grdBackupSet->item(0, 0)->setCheckState(Qt::Checked);
    // The window was opened on srv.master, so master is the log-on database. Together with state
    // button 1, which stands for NORECOVERY, it makes the run stop and bring the option page
    // forward.
    w->cmbDatabase->setEditText("master");
    w->rdoRestoreState->button(1)->click();
    w->actExec->trigger();
    EXPECT_EQ(messages.last(), QString::fromUtf8("接続時に選択したDBに対し使用不可状態にすることができません。"));
    EXPECT_EQ(w->pagRestore->currentWidget(), w->tabOption);
    EXPECT_TRUE(StatementsFrom(mark).filter("RESTORE DATABASE").isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(Restore, FilesAndGroupsKeepTheRecoveryStateAndMoveTheDataFiles)
{
    TfrmRestore* w = OpenFromMenu();
    ASSERT_TRUE(w);
    ChooseFile(w, 0, Full);
    w->rdoRestoreState->button(2)->click();
    EXPECT_TRUE(w->txtStandbyFile->isEnabled());
    EXPECT_EQ(w->txtStandbyFile->text(), "C:\\Program Files\\MSSQL\\Backup\\ROLLBACK_UNDO_sales.bak");
    // Files and groups: back to the usable state, STANDBY refused.
    w->rdoRestoreType->button(2)->click();
    EXPECT_EQ(w->rdoRestoreState->checkedId(), 0);
    EXPECT_TRUE(w->txtStandbyFile->text().isEmpty());
    w->rdoRestoreState->button(2)->click();
    EXPECT_EQ(messages.last(), QString::fromUtf8("ファイル・グループの復元において、このオプションを指定することはできません。"));
    EXPECT_EQ(w->rdoRestoreState->checkedId(), 0);
    EXPECT_FALSE(w->txtStandbyFile->isEnabled());

    // FILE = 5 is the position of the fg set in the backup, while FILE = N'sales_data' names the
    // logical file. Only the data file gets a MOVE; sales_log appears nowhere in the batch.
    // RECOVERY comes from the state that was forced back to button 0.
    const QString batch = "RESTORE DATABASE [sales]\nFILE = N'sales_data'\nFROM DISK = N'C:\\bak\\sales.bak'\n"
                          "WITH FILE = 5, RECOVERY, MOVE N'sales_data' TO N'C:\\Program Files\\MSSQL\\Data\\sales.mdf', "
                          "NOUNLOAD, STATS = 10";
    session->fixture().exact(batch).affects(0);
    const qsizetype mark = Mark();
    w->actExec->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(StatementsFrom(mark).contains(batch));
}

TEST_F(Restore, AFileOfAnotherSetOrTheSameFileTwiceNeverEntersTheGrid)
{
    const QString other = "C:\\bak\\other.bak";
    Header(other, true, {{"another", 1, 1, "hr"}});
    TfrmRestore* w = OpenFromMenu();
    ASSERT_TRUE(w);
    ChooseFile(w, 0, Full);
    // Adds the grid row that the next two choices are aimed at. Both are refused, so it stays
    // blank and NonEmpty drops it from the comparison.
    w->btnColInsert->click();
    ChooseFile(w, 1, other);
    EXPECT_EQ(messages.last(), QString::fromUtf8("異なるバックアップセットのファイルを指定することはできません。"));
    EXPECT_EQ(backup::NonEmpty(TableColumn(w->grdBackupFile, 0)), QStringList({Full}));
    ChooseFile(w, 1, Full);
    EXPECT_EQ(messages.last(), QString::fromUtf8("同一ファイルを指定することはできません。"));
    EXPECT_EQ(backup::NonEmpty(TableColumn(w->grdBackupFile, 0)), QStringList({Full}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(Restore, OpensFromTheConnectionTreeForADatabaseAndRenders)
{
    main->resize(1100, 760);
    main->show();
    ToolRequest r;
    r.window = "TfrmRestore";
    r.database = "sales";
    auto* w = qobject_cast<TfrmRestore*>(conn->actions()->OpenTool(r));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->cmbDatabase->currentText(), "sales");
    // The second request brings the open window forward.
    EXPECT_FALSE(qobject_cast<TfrmRestore*>(conn->actions()->OpenTool(r)));
    ChooseFile(w, 0, Full);
    w->parentWidget()->resize(660, 640);
    QCoreApplication::processEvents();
    // The pictures go to the folder named by the variable, or to the test home when it is unset.
    const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR", testHome());
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + "/restore_select.png"));
    w->pagRestore->setCurrentWidget(w->tabOption);
    w->rdoRestoreState->button(2)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + "/restore_option.png"));
}

} // namespace
