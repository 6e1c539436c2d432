/*
 * These tests run the script window against a scripted session, so that no server is needed and
 * each statement gets a fixed answer. A test writes small files to a temporary folder, puts them
 * on the run list, calls the window's actions and then looks at the list, the log, the message
 * boxes and the statements sent. Hooks stand in for the dialogs and record what would have been
 * shown or opened. The later tests place the window in a real main window to check its frame, its
 * task button and the file list beside the run list.
 */
#include "sql/exec_script_window.h"

#include "support/modal_helper.h"

#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "support/test_env.h"
#include "support/test_state.h"
#include "sql/task_button_helper.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include "support/mouse_helper.h"

#include <QFile>
#include <QHeaderView>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

struct ScriptWindow : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    TObjectSession owner;
    QTemporaryDir dir;
    QStringList boxes, opened;
    // The ask hook reads both values when the window calls it, so a test can set them at any time
    // before the run.
    bool removeCompleted = true, stopOnError = false;

    void SetUp() override
    {
        owner.dmSQLServer->Connection->SetDriver(session);
        // The driver has to be in place before Open, which would otherwise not go to the scripted
        // session.
        owner.dmSQLServer->Connection->Open();
        owner.g_DataBase = "Sales";
        qvOption.Encoding = 2;
        auto& f = session->fixture();
        f.pattern(".*sysdatabases.*|.*sys\\.databases.*").returns({column("name", "nvarchar(128)")}, {{"master"}, {"Sales"}});
        f.exact("use [Sales]");
        f.exact("select 1");
        // A file holding this word is the failing script of the tests; "select 1" is the one that
        // succeeds.
        f.exact("bad").fails("Incorrect syntax near 'bad'.");
        // Answers the question put before a run: the two choices go back through the pointers, and
        // IDYES lets the run start.
        TfrmExecScript::AskHook = [this](QWidget*, const QString&, bool* rc, bool* se) {
            *rc = removeCompleted;
            *se = stopOnError;
            return int(IDYES);
        };
        TfrmExecScript::MessageHook = [this](QWidget*, const QString& text, int) { boxes << text; };
        TfrmExecScript::OpenFileHook = [this](const QString& f) { opened << f; return true; };
    }
    // The hooks capture this fixture, so they must not stay set once it is destroyed.
    void TearDown() override { qvtest::RestoreHooks(); }
    // Returns the full path, the form in which the run list holds its entries. The local QFile
    // closes on return, so the text is on disk before the window reads it.
    QString file(const QString& name, const QByteArray& text)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    }
    // Shows the temporary folder in the window's file list, once the list has read it.
    void ShowFolder(TfrmExecScript* w)
    {
        QEventLoop loop;
        // Connected before SetFolder, so the signal cannot be missed. The loop is also the context
        // object, which ends the connection when this helper returns.
        QObject::connect(w->fileModel, &QFileSystemModel::directoryLoaded, &loop, [&](const QString& path) {
            // The model reports other folders as well; only the temporary one ends the wait.
            // Comparing QDir objects instead of strings lets different spellings of one path
            // match.
            if (QDir(path) == QDir(dir.path()))
                loop.quit();
        });
        QTimer::singleShot(qvtest::kHangCapMs, &loop, &QEventLoop::quit); // guards a hang only
        w->SetFolder(dir.path());
        loop.exec();
    }
};

} // namespace

TEST_F(ScriptWindow, FailingFileStaysInTheListTheOthersGo)
{
    TfrmExecScript w(&owner);
    const QString a = file("a.sql", "select 1\n"), b = file("b.sql", "bad\n"), c = file("c.sql", "select 1\n");
    // Given in reverse, so the a, b, c expected next shows that the list does not simply keep the
    // order of the argument.
    w.AddFiles({c, b, a});
    EXPECT_EQ(w.RunList(), (QStringList{a, b, c}));
    w.actExecExecute();
    // a and c ran without error and are removed; b failed and stays, ready to be corrected and run
    // again.
    EXPECT_EQ(w.RunList(), QStringList{b});
    EXPECT_EQ(boxes, QStringList{"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"});
    EXPECT_TRUE(w.txtLog->Lines().GetTextStr().contains("《エラー》\r\nbad\r\nIncorrect syntax near 'bad'."));
}

TEST_F(ScriptWindow, StopOnErrorKeepsTheRestAndACleanRunEmptiesTheList)
{
    stopOnError = true;
    TfrmExecScript w(&owner);
    const QString a = file("a.sql", "bad\n"), b = file("b.sql", "select 1\n");
    w.AddFiles({a, b});
    w.actExecExecute();
    // a fails first and ends the run, so b stays although nothing is wrong with it. The count of
    // zero below shows that it was never sent.
    EXPECT_EQ(w.RunList(), (QStringList{a, b}));
    EXPECT_EQ(session->statements().count("select 1"), 0);
    // Takes the failing file off the list. The second run then has only b, which empties the list
    // and gives the closing message without an error count.
    w.lstScript->setCurrentRow(0);
    w.actDeleteExecute();
    w.actExecExecute();
    EXPECT_TRUE(w.RunList().isEmpty());
    EXPECT_EQ(boxes.last(), "スクリプトの実行を終了しました。");
}

TEST_F(ScriptWindow, ListOrderAndOpeningAFile)
{
    TfrmExecScript w(&owner);
    w.AddFiles({"/x/1.sql", "/x/2.sql", "/x/3.sql"});
    // Row 2 moves up one place: 1, 2, 3 becomes 1, 3, 2.
    w.lstScript->setCurrentRow(2);
    w.actUpExecute();
    EXPECT_EQ(w.RunList(), (QStringList{"/x/1.sql", "/x/3.sql", "/x/2.sql"}));
    w.lstScript->setCurrentRow(0);
    w.actUpExecute(); // at the top: nothing happens
    // The entry from row 0 goes down to row 1, and the current row goes with it. The double click
    // below therefore opens 1.sql, not 3.sql, which took its old place.
    w.actDownExecute();
    EXPECT_EQ(w.RunList(), (QStringList{"/x/3.sql", "/x/1.sql", "/x/2.sql"}));
    emit w.lstScript->itemDoubleClicked(w.lstScript->currentItem());
    EXPECT_EQ(opened, QStringList{"/x/1.sql"});
}

// 終了 closes the window with its frame: no empty frame is left in the main window.
TEST_F(ScriptWindow, ExitClosesTheWindowWithItsFrame)
{
    TfrmMain main;
    main.resize(1024, 720);
    main.show();
    auto* w = new TfrmExecScript(&owner);
    // A QPointer turns null when the frame is deleted, so it can still be tested after the window
    // has closed.
    QPointer<QMdiSubWindow> sub = main.AddChildWindow(w);
    QCoreApplication::processEvents();
    ASSERT_TRUE(sub && sub->isVisible());
    w->actExit->trigger();
    QCoreApplication::processEvents();
    // processEvents does not by itself carry out deleteLater here, so the pending deletions are
    // delivered explicitly before the frames are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!sub || !sub->isVisible());
    EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
}

// Opened in the main window, the runner has its task button; its file list reads in Japanese.
TEST_F(ScriptWindow, TaskButtonAndAJapaneseFileList)
{
    TfrmMain main;
    main.resize(1024, 720);
    main.show();
    auto* w = new TfrmExecScript(&owner);
    QAction* button = qvtest::OpenWithTaskButton(main, w);
    ASSERT_TRUE(button);

    // 157 bytes are well below 1 KB; the size column must round up to "1 KB" and not down to zero.
    file("a.sql", QByteArray(157, 'x'));
    QDir(dir.path()).mkdir("sub");
    ShowFolder(w);
    const QModelIndex root = w->lstFile->rootIndex();
    // One file and one folder: a count of 2 also shows that the "." and ".." entries are not
    // listed.
    ASSERT_EQ(w->fileModel->rowCount(root), 2);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << w->fileModel->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"名前", "サイズ", "種類", "更新日時"}));
    // Looked up by path, so the checks do not depend on the row each entry is sorted to.
    const QModelIndex sql = w->fileModel->index(dir.filePath("a.sql"));
    const QModelIndex folder = w->fileModel->index(dir.filePath("sub"));
    EXPECT_EQ(sql.siblingAtColumn(1).data().toString(), "1 KB");
    EXPECT_EQ(sql.siblingAtColumn(2).data().toString(), "SQL ファイル");
    // The expected time is read from the file itself, which keeps the check independent of the
    // clock and the time zone.
    EXPECT_EQ(sql.siblingAtColumn(3).data().toString(),
              QFileInfo(dir.filePath("a.sql")).lastModified().toString("yyyy/MM/dd HH:mm"));
    EXPECT_EQ(folder.siblingAtColumn(1).data().toString(), "");
    EXPECT_EQ(folder.siblingAtColumn(2).data().toString(), "ファイル フォルダー");
    if (const QString out = qEnvironmentVariable("QORVEL_RENDER_DIR"); !out.isEmpty())
        main.grab().save(out + "/exec_script_window.png");

    qvtest::ExpectTaskButtonGoesWithTheWindow(main, button, [w] { w->actExit->trigger(); });
}

// The file list opens sorted by name from A to Z; a click on the name header turns it round.
TEST_F(ScriptWindow, FileListOpensInAscendingNameOrder)
{
    TfrmMain main;
    main.resize(1024, 720);
    main.show();
    auto* w = new TfrmExecScript(&owner);
    main.AddChildWindow(w);
    // Created out of order, so that neither the order of creation nor its reverse gives the
    // expected result.
    for (const char* name : {"b.sql", "c.sql", "a.sql"})
        file(QString::fromLatin1(name), "select 1");
    ShowFolder(w);
    QCoreApplication::processEvents(); // the model's own sort after the load
    QCoreApplication::processEvents();
    // Reads the rows under the list's root index, because the model spans the whole file system.
    // Each call reads them afresh, before and after the click.
    const auto shown = [w] {
        QStringList names;
        const QModelIndex root = w->lstFile->rootIndex();
        for (int r = 0; r < w->fileModel->rowCount(root); ++r)
            names << w->fileModel->index(r, 0, root).data().toString();
        return names;
    };
    EXPECT_EQ(shown(), (QStringList{"a.sql", "b.sql", "c.sql"}));
    EXPECT_EQ(w->lstFile->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QHeaderView* header = w->lstFile->header();
    // Ten pixels into the name section and at half height, clear of the section's edge, where a
    // press would start a resize instead of a sort.
    qvtest::clickWidget(header->viewport(), QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), (QStringList{"c.sql", "b.sql", "a.sql"}));
    w->actExit->trigger();
}

// The list changes while the run goes (an entry comes in at the top, the last one moves up): the
// run removes the entries it ran to their end, whatever row they are on by then, and no other.
TEST_F(ScriptWindow, TheRunRemovesTheEntriesItRanNotTheRowsTheyWereOn)
{
    TfrmExecScript w(&owner);
    const QString a = file("a.sql", "select 1\n"), b = file("b.sql", "bad\n"), c = file("c.sql", "select 1\n");
    // A name with blanks, a quote, a bracket and "%1", which must come through the list unchanged.
    const QString other = dir.filePath(" 表 ]'%1.sql");
    w.AddFiles({a, b, c});
    bool changed = false;
    w.txtLog->OnChange = [&](TEditor*) {
        // The handler is called for each change of the log. It waits until b.sql is mentioned, so
        // the list changes in the middle of the run, and the flag lets that happen once only.
        if (changed || !w.txtLog->Lines().GetTextStr().contains("b.sql"))
            return;
        changed = true;
        w.lstScript->insertItem(0, other);
        // With a, b, c still listed, the insert gives other, a, b, c; moving row 3 to row 1 then
        // gives other, c, a, b. Removing by the old rows 0 and 2 would take other and a, and leave
        // c and b.
        w.lstScript->insertItem(1, w.lstScript->takeItem(3));
    };
    w.actExecExecute();
    ASSERT_TRUE(changed);
    EXPECT_EQ(w.RunList(), (QStringList{other, b}));
    EXPECT_EQ(boxes, QStringList{"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"});
}
