// The administration windows' statements end to end: each window opened from the main window,
// driven by its own controls, logged on to the TDS test server through the FreeTDS ODBC driver;
// the server receives the exact statement text a SQL Server accepts.
#include "admin/backup/dblist_window.h"
#include "admin/backup/restore_window.h"
#include "admin/database/database_window.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/storage/storage_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/jobs/jobs_schedule_window.h"
#include "connection/catalog_queries.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "database_files_e2e_helper.h"
#include "define_window_e2e_helper.h"
#include "controls/inputs/inputs.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/connection.h"
#include "support/exec_window_closer.h"
#include "support/list_rows.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// A left click at `at` (the widget's centre when null), as the mouse gives it.
void Click(QWidget* w, QPoint at = QPoint(-1, -1))
{
    if (at == QPoint(-1, -1))
        at = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// One key press and release, with the text it types.
void Key(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Text typed character by character.
void Type(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        Key(w, ch.isLetterOrNumber() && ch.unicode() < 128 ? QChar(ch.toUpper()).unicode() : 0, QString(ch));
}

const char* BackupFile = "D:\\backup\\SalesDemo_20261201.bak";

struct RestoreStatementsE2E : ToolWindowE2E<TfrmRestore> {
    RestoreStatementsE2E() : ToolWindowE2E(QStringList()) {}
    void SetUp() override
    {
        ToolWindowE2E::SetUp();
        TfrmRestore::ui().openFile = [](const QString&, const QString&) { return QString::fromLatin1(BackupFile); };
    }
};

} // namespace

// A copy of SalesDemo restored under a new name: the target typed after the file was chosen
// proposes the copy's own files, and both restores move every file there (without the MOVE the
// copy would take the original's files).
TEST_F(RestoreStatementsE2E, RestoreUnderANewNameMovesEveryFile)
{
    main.action("actAdminRestore")->trigger();
    auto* w = Child<TfrmRestore>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->grdBackupFile->setCurrentCell(0, 0);
    w->btnFile->click();
    ASSERT_EQ(w->cmbDatabase->currentText(), "SalesDemo");

    QLineEdit* edit = w->cmbDatabase->lineEdit();
    edit->setFocus();
    edit->selectAll();
    Type(edit, "SalesDemo_Copy");
    Key(edit, Qt::Key_Return);
    const QString data = "C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL\\Data\\";
    EXPECT_EQ(TableColumn(w->grdDatabaseFile, 1), QStringList({data + "SalesDemo_Copy.mdf", data + "SalesDemo_Copy_0.ndf",
                                                              data + "SalesDemo_Copy_log_0.ldf"}));

    w->actExec->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("データベース [SalesDemo_Copy] の復元が完了しました。")}));
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty()) << server.logText().toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    const QString move = "MOVE N'SalesDemo' TO N'" + data + "SalesDemo_Copy.mdf', MOVE N'SalesDemo_Archive' TO N'" + data +
                         "SalesDemo_Copy_0.ndf', MOVE N'SalesDemo_log' TO N'" + data + "SalesDemo_Copy_log_0.ldf'";
    const QString log = server.logText();
    for (const QString& with : {"WITH FILE = 1, NORECOVERY, " + move + ", NOUNLOAD, STATS = 10",
                                "WITH FILE = 2, RECOVERY, " + move + ", NOUNLOAD, STATS = 10"})
        EXPECT_TRUE(log.contains("RESTORE DATABASE [SalesDemo_Copy]\nFROM DISK = N'D:\\backup\\SalesDemo_20261201.bak'\n" + with))
            << with.toStdString() << "\n" << log.toStdString();
}

namespace {

struct ScheduleStatementsE2E : ToolWindowE2E<TfrmJobList> {
    ScheduleStatementsE2E() : ToolWindowE2E(QStringList()) {}
    // A run stopped at a server error is closed (its log kept): a statement the server refuses
    // fails the test instead of leaving it waiting for a click. Its questions are answered Yes,
    // also for the create the closing main window asks for.
    ExecWindowCloser closer{ExecWindowCloser::Questions::AnsweredYes};
};

} // namespace

// A new shared schedule made from the job list's schedule page: the create batch keeps the id
// sp_add_schedule gives back and the window takes that id (10), never the highest one on the
// server; its delete then names that schedule.
TEST_F(ScheduleStatementsE2E, ANewScheduleTakesTheIdItsCreateGaveBack)
{
    main.action("actAdminJob")->trigger();
    auto* list = Child<TfrmJobList>();
    ASSERT_TRUE(list) << errors.join("\n").toStdString() << Unmatched().toStdString();
    list->pagJobList->setCurrentWidget(list->tabSchedule);
    list->UpdateActions();
    list->actNew->trigger();
    auto* w = Child<Tfrmjobschedule>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->txtName->setFocus();
    Type(w->txtName, QString::fromUtf8("月末集計"));
    w->dtpStartDay->setDate(QDate(2026, 12, 31));
    w->actCompile->trigger();
    EXPECT_TRUE(closer.log.isEmpty()) << closer.log.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty()) << server.logText().toStdString();
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("    @schedule_id            = @NewId output\nselect @NewId as schedule_id into #new_schedule_id"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("max(schedule_id)")) << log.toStdString();
    EXPECT_EQ(w->txtID->text(), "10");
    EXPECT_FALSE(w->IsNew());

    w->actDelete->trigger();
    EXPECT_TRUE(server.logText().contains("EXEC msdb.dbo.sp_delete_schedule 10, NULL, 1")) << server.logText().toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The shared schedule "毎晩 2 時" opened from the job list: ticking a job in its list and changing
// 間隔 each turn 作成 on at once (closing would ask to apply them), and 作成 sends the change.
TEST_F(ScheduleStatementsE2E, EditsTurnCreateOnAndCreateSendsThem)
{
    main.action("actAdminJob")->trigger();
    auto* list = Child<TfrmJobList>();
    ASSERT_TRUE(list) << errors.join("\n").toStdString() << Unmatched().toStdString();
    list->pagJobList->setCurrentWidget(list->tabSchedule);
    list->lstSchedule->clearSelection();
    for (int i = 0; i < list->lstSchedule->topLevelItemCount(); ++i)
        if (list->lstSchedule->topLevelItem(i)->text(0) == QString::fromUtf8("毎晩 2 時")) {
            list->lstSchedule->setCurrentItem(list->lstSchedule->topLevelItem(i));
            list->lstSchedule->topLevelItem(i)->setSelected(true);
        }
    list->UpdateActions();
    list->actOpen->trigger();
    auto* w = Child<Tfrmjobschedule>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    main.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(w->actCompile->isEnabled());

    // A job ticked with a click on its check cell.
    int row = -1;
    for (int r = 1; r < w->grdJob->RowCount(); ++r)
        if (!w->grdJob->Cells(1, r).isEmpty() && w->grdJob->Cells(0, r) != "1")
            row = r;
    ASSERT_GT(row, 0) << w->grdJob->Cols(1).join("|").toStdString();
    const QRect cell = w->grdJob->CellRect(0, row);
    ASSERT_FALSE(cell.isEmpty());
    Click(w->grdJob->viewport(), cell.center());
    EXPECT_EQ(w->grdJob->Cells(0, row), "1");
    EXPECT_TRUE(w->actCompile->isEnabled());

    // Read again (nothing changed then), and 間隔 stepped up with the arrow key.
    w->actRefresh->trigger();
    ASSERT_FALSE(w->actCompile->isEnabled()) << errors.join("\n").toStdString();
    ASSERT_TRUE(w->spnInterval->isEnabled()); // the schedule runs daily
    const int interval = w->spnInterval->value();
    w->spnInterval->setFocus();
    Key(w->spnInterval, Qt::Key_Up);
    EXPECT_EQ(w->spnInterval->value(), interval + 1);
    EXPECT_TRUE(w->actCompile->isEnabled());

    const qsizetype from = server.logText().size();
    w->actCompile->trigger();
    const QString sent = server.logText().mid(from);
    EXPECT_TRUE(sent.contains("sp_update_schedule")) << sent.toStdString();
    EXPECT_TRUE(closer.log.isEmpty()) << closer.log.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The files and file groups of an existing database go through the window's "列の削除" buttons:
// the primary data file, the last log file and PRIMARY stay; a removed file is REMOVE FILE, a
// removed group REMOVE FILE for each of its files and then REMOVE FILEGROUP. After the create
// command the connection window's tree is built again.
TEST_F(DatabaseFilesE2E, FilesAndFileGroupsAreRemovedThroughTheirButtons)
{
    Tfrmdb* w = OpenSalesDemo();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    ASSERT_EQ(w->grdFile->Cols(0).mid(1, 3), QStringList({"SalesDemo", "SalesDemo_log", "SalesDemo_Archive"}));
    ASSERT_EQ(w->grdFileGroup->Cols(0).mid(1, 2), QStringList({"PRIMARY", "FG_Archive"}));
    ASSERT_TRUE(w->btnColDelete && w->Btngrpdel);
    EXPECT_EQ(w->btnColDelete->toolTip(), QString::fromUtf8("列の削除"));
    EXPECT_EQ(w->Btngrpdel->toolTip(), QString::fromUtf8("列の削除"));
    saveGrab(w, "database_files");
    w->pagObject->setCurrentWidget(w->tabFileGrp);
    saveGrab(w, "database_filegroups");

    const struct {
        bool fileGrid;
        int row;
        bool enabled;
    } states[] = {{true, 1, false}, {true, 2, false}, {true, 3, true}, {false, 1, false}, {false, 2, true}};
    for (const auto& s : states) {
        w->pagObject->setCurrentWidget(s.fileGrid ? w->tabDefine : w->tabFileGrp);
        ClickCell(s.fileGrid ? w->grdFile : w->grdFileGroup, 0, s.row);
        EXPECT_EQ((s.fileGrid ? w->btnColDelete : w->Btngrpdel)->isEnabled(), s.enabled) << s.fileGrid << "," << s.row;
    }

    const QString alter = "ALTER DATABASE [SalesDemo]  ";
    const struct {
        bool fileGrid;
        QStringList statements;
    } removals[] = {
        {true, {alter + "REMOVE FILE [SalesDemo_Archive]"}},
        {false, {alter + "REMOVE FILE [SalesDemo_Archive]", alter + "REMOVE FILEGROUP [FG_Archive]"}},
    };
    for (const auto& c : removals) {
        w->pagObject->setCurrentWidget(c.fileGrid ? w->tabDefine : w->tabFileGrp);
        TqvStringGrid* grid = c.fileGrid ? w->grdFile : w->grdFileGroup;
        const int row = c.fileGrid ? 3 : 2;
        ClickCell(grid, 0, row);
        QToolButton* button = c.fileGrid ? w->btnColDelete : w->Btngrpdel;
        Click(button);
        EXPECT_FALSE(grid->Cols(0).contains(c.fileGrid ? "SalesDemo_Archive" : "FG_Archive"));
        // The run goes from where the session is: master at the log-on, SalesDemo after the
        // first run's USE line.
        const QString at = conn->session()->dmSQLServer->Connection->CurrentDatabase();
        const qsizetype from = server.logText().size();
            w->actCompile->trigger();
        EXPECT_TRUE(closer.log.isEmpty()) << closer.log.join("\n").toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty()) << server.logText().toStdString();
        // The apply, whole, up to the window's reading the database again (prepared statements
        // first); the connection window's tree reads the server's databases last.
        const QString sent = server.logText().mid(from);
        const qsizetype reload = sent.indexOf("[1] procedure call sp_prepexec\n");
        ASSERT_GE(reload, 0) << sent.toStdString();
        QString applied = "[1] " + at + "> select SERVERPROPERTY('productversion')\n[1] " + at + "> USE [SalesDemo]\n";
        for (const QString& statement : c.statements)
            applied += "[1] SalesDemo> " + statement + "\n";
        EXPECT_EQ(sent.left(reload), applied);
        const QString tree = "[1] SalesDemo> select name from master.dbo.sysdatabases where has_dbaccess(name) = 1\n"
                             "[1] SalesDemo> SELECT SERVERPROPERTY(N'productversion')\n";
        EXPECT_TRUE(sent.endsWith(tree)) << sent.toStdString();
        // Read again: the demo keeps no state.
        ASSERT_TRUE(w->grdFile->Cols(0).contains("SalesDemo_Archive"));
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The size column takes no "."; a growth edit left without a value says so and keeps the focus.
TEST_F(DatabaseFilesE2E, SizeTakesNoPointAndAGrowthEditNeedsAValue)
{
    Tfrmdb* w = OpenSalesDemo();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    ClickCell(w->grdFile, 3, 1);
    const QString size = w->grdFile->Cells(3, 1);
    QWidget* editor = Editor(w->grdFile);
    Key(editor, Qt::Key_End);
    Key(editor, Qt::Key_Period, ".");
    Key(editor, Qt::Key_5, "5");
    Key(editor, Qt::Key_Return);
    EXPECT_EQ(w->grdFile->Cells(3, 1), size + "5");

    boxes.clear();
    w->chkAutoExt->setChecked(true);
    w->radExtMb->setChecked(true);
    for (TqvNumEdit* edit : {w->txtMbSize, w->txtPersentSize}) {
        if (edit == w->txtPersentSize)
            w->radExtPercent->setChecked(true);
        edit->clear();
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        EXPECT_EQ(boxes, QStringList({QString::fromUtf8("値を入力してください。")})) << edit->objectName().toStdString();
        boxes.clear();
    }
}

namespace {

// The demo with a server that creates the database T5Db but refuses its compatibility level.
struct NewDatabaseE2E : DatabaseFilesE2E {
    NewDatabaseE2E() : DatabaseFilesE2E({"e2e/fixtures/new_database"}, true) {}
};

} // namespace

// A new database from the database list. Return in the file grid keeps the column and moves a
// row down, so sizes are typed file after file. A create whose later batch fails and is stopped
// with 中止 has made the database all the same: the window becomes that database's, and a
// second 作成 sends no CREATE DATABASE again. The run's window opens over the main window.
TEST_F(NewDatabaseE2E, ReturnMovesDownAndAStoppedCreateIsNotSentTwice)
{
    closer.stop(); // the stopped run is ended with its own 中止 below
    main.action("actAdminDatabase")->trigger();
    auto* list = Child<TfrmDbList>();
    ASSERT_TRUE(list) << errors.join("\n").toStdString() << Unmatched().toStdString();
    list->actNew->trigger();
    auto* w = Child<Tfrmdb>();
    ASSERT_TRUE(w && w->IsNew()) << errors.join("\n").toStdString() << Unmatched().toStdString();
    main.show();
    main.move(160, 120); // not at the screen's corner, where a window placed nowhere in particular opens
    w->txtName->setFocus();
    Type(w->txtName, "T5Db");
    ASSERT_EQ(w->grdFile->Cols(0).mid(1, 2), QStringList({"T5Db", "T5Db_log"}));
    const QString logPath = w->grdFile->Cells(4, 2);

    // The data file's size, Return, then the log file's size: each lands in the size column.
    ClickCell(w->grdFile, 3, 1);
    const auto editor = [w] { return Editor(w->grdFile); };
    Type(editor(), "8");
    Key(editor(), Qt::Key_Return);
    EXPECT_EQ(w->grdFile->Col(), 3);
    EXPECT_EQ(w->grdFile->Row(), 2);
    Type(editor(), "5");
    Key(editor(), Qt::Key_Return);
    EXPECT_EQ(w->grdFile->Row(), 3);
    EXPECT_EQ(w->grdFile->Cells(3, 1), "8");
    EXPECT_EQ(w->grdFile->Cells(3, 2), "5");
    EXPECT_EQ(w->grdFile->Cells(4, 2), logPath); // the path is as it was

    // 作成: CREATE DATABASE runs, the compatibility level is refused; the run is stopped.
    QStringList logs;
    QList<QRect> placed; // where the run's window stood (it opens over the main window)
    QTimer stopper;
    stopper.setInterval(0);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        for (TfrmDDLExec* x : TfrmDDLExec::OpenWindows())
            if (!x->Run().running() && x->btnOK->isEnabled()) {
                logs << x->LogLines().join("\n");
                placed << x->frameGeometry();
                Click(x->btnCancel);
            }
    });
    stopper.start();
    qsizetype from = server.logText().size();
    w->actCompile->trigger();
    QString sent = server.logText().mid(from);
    ASSERT_EQ(logs.size(), 1) << sent.toStdString();
    EXPECT_TRUE(logs.first().contains("sp_dbcmptlevel")) << logs.first().toStdString();
    EXPECT_EQ(sent.count("CREATE DATABASE [T5Db]"), 1) << sent.toStdString();
    ASSERT_EQ(placed.size(), 1);
    EXPECT_TRUE(main.frameGeometry().contains(placed.first()))
        << "run window at " << placed.first().x() << "," << placed.first().y() << " " << placed.first().width() << "x"
        << placed.first().height();
    EXPECT_TRUE(sent.contains("\\T5Db.mdf', SIZE = 8192KB,")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("\\T5Db_log.ldf', SIZE = 5120KB,")) << sent.toStdString();
    // The window is the new database's now, read back from the server.
    EXPECT_FALSE(w->IsNew());
    EXPECT_EQ(w->grdFile->Cols(3).mid(1, 2), QStringList({"8", "5"}));
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());

    // A second 作成 alters what differs; it never creates the database again.
    from = server.logText().size();
    w->actCompile->trigger();
    sent = server.logText().mid(from);
    EXPECT_FALSE(sent.contains("CREATE DATABASE")) << sent.toStdString();
    stopper.stop();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    saveGrab(w, "database_new_after_stop");
}

// A file group made read-only: whether the server has it read-only already is read in the
// database itself (a use line first, the way back after it in the same batch), whichever database
// the shared session is in, and the session stays there. The check box
// is ticked by a click, or from the keyboard: the arrow keys from the group's name and Space, with
// no text editor over the box.
TEST_F(DatabaseFilesE2E, TheReadOnlyCheckReadsTheDatabasesOwnFileGroups)
{
    const struct {
        const char* way;
        std::function<void(TqvStringGrid*)> tick;
    } ways[] = {
        {"click", [](TqvStringGrid* g) { ClickCell(g, 2, 2); }},
        {"keys",
         [](TqvStringGrid* g) {
             ClickCell(g, 0, 2);
             QApplication::setActiveWindow(g->window());
             for (int i = 0; i < 2; ++i)
                 Key(QApplication::focusWidget(), Qt::Key_Right);
             ASSERT_EQ(g->Col(), 2);
             EXPECT_FALSE(g->InplaceEditor() && g->InplaceEditor()->isVisible()) << "a text editor covers the check box";
             Key(QApplication::focusWidget(), Qt::Key_Space, " ");
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        Tfrmdb* w = OpenSalesDemo();
        ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
        conn->session()->ExecuteSQL("use [msdb]"); // as another window leaves it
        w->pagObject->setCurrentWidget(w->tabFileGrp);
        way.tick(w->grdFileGroup);
        ASSERT_EQ(w->grdFileGroup->Cells(2, 2), "1");
        const qsizetype from = server.logText().size();
        w->actCompile->trigger();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_TRUE(closer.log.isEmpty()) << closer.log.join("\n").toStdString();
        // The apply, whole, up to the window's reading the database again (prepared statements first).
        const QString sent = server.logText().mid(from);
        const qsizetype reload = sent.indexOf("[1] procedure call sp_prepexec\n");
        ASSERT_GE(reload, 0) << sent.toStdString();
        EXPECT_EQ(sent.left(reload),
                  "[1] msdb> select SERVERPROPERTY('productversion')\n"
                  "[1] msdb> use [SalesDemo]\n"
                  "SELECT convert(bit, (status & 0x08)) FROM sysfilegroups WHERE groupname=N'FG_Archive'\n"
                  "use [msdb]\n"
                  "[1] msdb> ALTER DATABASE [SalesDemo] MODIFY FILEGROUP [FG_Archive] READONLY\n");
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
        w->parentWidget()->close();
        QCoreApplication::processEvents();
    }
}

namespace {

// The demo with the first read of three windows failing (tests/admin/failures/admin_reads).
struct WindowReadFailsE2E : ToolWindowE2E<TfrmJobList> {
    WindowReadFailsE2E() : ToolWindowE2E({"admin/failures/admin_reads"}) {}
};

} // namespace

// A window whose first read fails opens nothing and says why with the server's own message:
// the database list's 新規, the job list's 開く on a job and 新規 on the schedule page.
TEST_F(WindowReadFailsE2E, TheServersMessageIsShownAndNoWindowOpens)
{
    const QString message = "Database 'msdb' cannot be opened due to inaccessible files";
    const struct {
        const char* what;
        std::function<void()> act;
        std::function<int()> windows;
    } cases[] = {
        {"database list 新規",
         [this] {
             main.action("actAdminDatabase")->trigger();
             auto* list = Child<TfrmDbList>();
             ASSERT_TRUE(list);
             list->actNew->trigger();
         },
         [this] { return int(main.findChildren<Tfrmdb*>().size()); }},
        {"job list 開く",
         [this] {
             main.action("actAdminJob")->trigger();
             auto* list = Child<TfrmJobList>();
             ASSERT_TRUE(list);
             list->pagJobList->setCurrentWidget(list->tabJob);
             list->lstJob->clearSelection();
             list->lstJob->topLevelItem(0)->setSelected(true);
             list->UpdateActions();
             list->actOpen->trigger();
         },
         [this] { return int(main.findChildren<TfrmJob*>().size()); }},
        {"schedule page 新規",
         [this] {
             main.action("actAdminJob")->trigger();
             auto* list = Child<TfrmJobList>();
             ASSERT_TRUE(list);
             list->pagJobList->setCurrentWidget(list->tabSchedule);
             list->UpdateActions();
             list->actNew->trigger();
         },
         [this] { return int(main.findChildren<Tfrmjobschedule*>().size()); }},
    };
    for (const auto& c : cases) {
        boxes.clear();
        errors.clear();
        c.act();
        const QStringList shown = boxes + errors;
        EXPECT_EQ(shown.size(), 1) << c.what << "\n" << shown.join("\n").toStdString();
        EXPECT_TRUE(shown.value(0).contains(message)) << c.what << "\n" << shown.join("\n").toStdString();
        EXPECT_EQ(c.windows(), 0) << c.what;
    }
}

namespace {

// The restore window with its own file question (the real dialog).
struct RestoreServerFileE2E : ToolWindowE2E<TfrmRestore> {
    RestoreServerFileE2E() : ToolWindowE2E(QStringList()) {}
};

} // namespace

// The backup file is the server's: "..." asks for its path on the server, saying so, from the
// server's backup folder, and the path typed there is read as a backup of the server.
TEST_F(RestoreServerFileE2E, TheBackupFileIsTypedAsAPathOfTheServer)
{
    main.action("actAdminRestore")->trigger();
    auto* w = Child<TfrmRestore>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->grdBackupFile->setCurrentCell(0, 0);
    QString title, note, proposed;
    whenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        if (auto* label = dialog->findChild<QLabel*>("lblNote"))
            note = label->text();
        auto* edit = dialog->findChild<QLineEdit*>("txtFile");
        if (!edit) {
            static_cast<QDialog*>(dialog)->reject();
            return;
        }
        proposed = edit->text();
        saveGrab(dialog, "restore_server_file");
        edit->selectAll();
        Type(edit, QString::fromLatin1(BackupFile));
        Key(edit, Qt::Key_Return);
    });
    Click(w->btnFile);
    EXPECT_EQ(title, QString::fromUtf8("復元対象ファイルの選択"));
    EXPECT_TRUE(note.contains(QString::fromUtf8("サーバー上"))) << note.toStdString();
    EXPECT_EQ(proposed, "C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL\\Backup\\.bak");
    EXPECT_EQ(w->grdBackupFile->item(0, 0) ? w->grdBackupFile->item(0, 0)->text() : QString(), QString::fromLatin1(BackupFile));
    EXPECT_EQ(TableColumn(w->grdBackupSet, 4), QStringList({"1", "2"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

struct StorageOnlineE2E : ToolWindowE2E<TfrmStorage> {
    StorageOnlineE2E() : ToolWindowE2E(QStringList()) {}
};

} // namespace

// Online on a log file: the restore names the file alone (a log file belongs to no file group).
TEST_F(StorageOnlineE2E, OnlineOnALogFileNamesNoFileGroup)
{
    main.action("actAdminStorage")->trigger();
    auto* w = Child<TfrmStorage>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->pagStorage->setCurrentWidget(w->tabFile);
    QTreeWidgetItem* log = nullptr;
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
        if (w->lstObject->topLevelItem(i)->text(0) == "mastlog")
            log = w->lstObject->topLevelItem(i);
    ASSERT_TRUE(log);
    w->lstObject->clearSelection();
    log->setSelected(true);
    w->UpdateActions();
    ASSERT_TRUE(w->actOnline->isEnabled());
    w->actOnline->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(server.logText().contains("use [master]\nrestore database [master] file = N'mastlog' with recovery\n"))
        << server.logText().toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
