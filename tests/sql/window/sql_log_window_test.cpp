/*
 * Drives the SQL log window against a store filled with three statements, covering its history and
 * favourites tabs, the result it returns, its stored sizes and its error boxes. Modal runs are
 * replaced by ExecHook, which receives the window, acts on it and returns the dialog result, while
 * MessageHook collects the boxes as icon number and text. The store is a single shared instance,
 * so the fixture resets it before each test. New entries go on top, so row 0 is "select 3" and row
 * 2 is "select 1".
 */
#include "sql/sql_log_window.h"

#include "services/options.h"
#include "services/textfiles.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/registry.h"
#include "sql/sql_history.h"
#include "support/test_state.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QMenu>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct LogWindow : ::testing::Test {
    QTemporaryDir work;
    QStringList boxes;
    SqlLogStore& store = SqlLogStore::instance();

    void SetUp() override
    {
        qvOption.TempDir = work.path() + "/";
        store.reset();
        store.append(SqlLogStore::workDir(), {"select 1"}, 32);
        store.append(SqlLogStore::workDir(), {"select 2", "from orders"}, 32);
        store.append(SqlLogStore::workDir(), {"select 3"}, 32);
        TfrmSQLLog::MessageHook = [this](QWidget*, const QString& t, int icon) { boxes << QString::number(icon) + ":" + t; };
    }
    // MessageHook is static and captures this fixture, and the tests' ExecHook lambdas capture
    // their locals, so neither may stay in use after the test.
    void TearDown() override { qvtest::RestoreHooks(); }
    static void select(TfrmSQLLog& w, std::initializer_list<int> rows)
    {
        w.lstSQL->clearSelection();
        for (int r : rows) {
            w.lstSQL->topLevelItem(r)->setSelected(true);
            // The Select flag adds to the selection. The default of setCurrentItem would drop the
            // rows selected earlier in the loop, and a call with {0, 2} would end with row 2
            // alone.
            w.lstSQL->setCurrentItem(w.lstSQL->topLevelItem(r), 0, QItemSelectionModel::Select);
        }
    }
};

} // namespace

TEST_F(LogWindow, ListsThePreviewAndTheChoice)
{
    TfrmSQLLog::ExecHook = [&](TfrmSQLLog* w) {
        EXPECT_EQ(w->lstSQL->topLevelItemCount(), 3);
        // The list shows a statement of several lines as one line joined by spaces, while the
        // preview below keeps the lines apart.
        EXPECT_EQ(w->lstSQL->topLevelItem(1)->text(1), "select 2 from orders");
        select(*w, {1});
        EXPECT_EQ(w->txtSQL->Lines().ToStringList(), (QStringList{"select 2", "from orders"}));
        EXPECT_TRUE(w->btnRegist->isEnabled());
        if (qEnvironmentVariableIsSet("QORVEL_RENDER_DIR")) {
            w->show();
            w->grab().save(qEnvironmentVariable("QORVEL_RENDER_DIR") + "/sql_log.png");
        }
        w->btnSelectClick();
        return 1;
    };
    // The result is a letter for the tab, H for history or F for favourites, followed by the
    // chosen row, with -1 for no choice.
    EXPECT_EQ(TfrmSQLLog::ShowWindow(nullptr), "H1");
    // Closing without a choice on the favourites tab: the exit button and the close box.
    TfrmSQLLog::ExecHook = [&](TfrmSQLLog* w) {
        w->SetTab(1);
        EXPECT_FALSE(w->btnRegist->isEnabled());
        w->btnExitClick();
        return 0;
    };
    EXPECT_EQ(TfrmSQLLog::ShowWindow(nullptr), "F-1");
    TfrmSQLLog::ExecHook = [&](TfrmSQLLog* w) {
        // A selected row alone is no choice: closing the window with row 2 selected still gives
        // -1.
        select(*w, {2});
        w->show();
        w->close();
        return 0;
    };
    EXPECT_EQ(TfrmSQLLog::ShowWindow(nullptr), "H-1");
}

TEST_F(LogWindow, TabsSettingsAndControls)
{
    {
        TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TfrmSQLLog::FavoriteColumnKey(), true));
        reg.WriteInteger("INDEX1", 200);
        // Deleting a key that does not exist may report failure, so a missing key is accepted as
        // well. The history tab then starts without stored widths.
        ASSERT_TRUE(reg.DeleteKey(TfrmSQLLog::HistoryColumnKey()) || !reg.KeyExists(TfrmSQLLog::HistoryColumnKey()));
    }
    const QString sizeKey = SettingsRootKey + "\\GUI\\SQLLOG";
    TfrmSQLLog::ExecHook = [&](TfrmSQLLog* w) {
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        for (QToolButton* b : {w->btnSelect, w->btnRegist, w->btnDel, w->btnExit, w->btnUp, w->btnDown, w->btnFind})
            EXPECT_FALSE(b->icon().isNull()) << b->toolTip().toStdString();
        // Both tabs share one list widget, which moves to the page being shown. Its header and
        // column widths therefore have to change with the tab: 160 here without a stored value,
        // 200 on the favourites tab from INDEX1.
        EXPECT_EQ(w->lstSQL->parentWidget(), w->tabSQLHistory);
        EXPECT_EQ(w->lstSQL->columnWidth(0), 160);
        w->popSqlLogMenuPopup();
        EXPECT_FALSE(w->mnuRename->isVisible()); // history captions are not renamed
        w->SetTab(1);
        EXPECT_EQ(w->lstSQL->parentWidget(), w->tabFavoriteSQL);
        EXPECT_EQ(w->lstSQL->headerItem()->text(0), "SQL名");
        EXPECT_EQ(w->lstSQL->columnWidth(0), 200);
        w->popSqlLogMenuPopup();
        EXPECT_TRUE(w->mnuRename->isVisible());
        EXPECT_FALSE(w->mnuRename->isEnabled()); // nothing selected
        w->show();
        // Sent as key events because setText would bypass the key handling that turns typed
        // letters into capitals.
        for (QChar c : QString("where x")) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w->txtFind, &key);
        }
        EXPECT_EQ(w->txtFind->text(), "WHERE X");
        w->resize(700, 500);
        w->btnExitClick();
        return 0;
    };
    TfrmSQLLog::ShowWindow(nullptr);
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(TfrmSQLLog::HistoryColumnKey())); // created when missing …
    EXPECT_FALSE(reg.ValueExists("INDEX1"));                          // … and never written
    ASSERT_TRUE(reg.OpenKeyReadOnly(sizeKey));
    EXPECT_EQ(reg.ReadInteger("Width"), 700);
    // A maximized window leaves the stored size alone.
    TfrmSQLLog::ExecHook = [&](TfrmSQLLog* w) {
        // The width of 700 stored by the previous window is applied when this one opens.
        EXPECT_EQ(w->width(), 700);
        w->showMaximized();
        w->btnExitClick();
        return 0;
    };
    TfrmSQLLog::ShowWindow(nullptr);
    ASSERT_TRUE(reg.OpenKeyReadOnly(sizeKey));
    EXPECT_EQ(reg.ReadInteger("Width"), 700);
}

TEST_F(LogWindow, MoveDeleteRegisterRenameAndFind)
{
    TfrmSQLLog w;
    select(w, {0, 1});
    w.btnUpClick();
    EXPECT_EQ(boxes.last(), "48:同時に複数行を移動する事は出来ません。１行だけ選択して下さい。");
    select(w, {0});
    w.btnUpClick(); // first item: nothing moves
    EXPECT_EQ(store.history().first(), "SQLLOG3.SQL");
    w.btnDownClick();
    // The entry moved down one place and stays selected in its new row, so repeated clicks keep
    // moving the same one.
    EXPECT_EQ(store.history(), (QStringList{"SQLLOG2.SQL", "SQLLOG3.SQL", "SQLLOG1.SQL"}));
    EXPECT_TRUE(w.lstSQL->topLevelItem(1)->isSelected());

    // Register entries 0 and 2: both on top of the favourites, in history order.
    select(w, {0, 2});
    w.btnRegistClick();
    EXPECT_EQ(boxes.last(), "64:お気に入りSQLに登録しました。");
    // Row 2 was registered first and became F1, then row 0 became F2 and went above it. Working
    // from the bottom up keeps the history order although each new favourite is put on top.
    EXPECT_EQ(store.favorites(), (QStringList{"SQLLOGF2.SQL お気に入りSQL", "SQLLOGF1.SQL お気に入りSQL"}));

    w.SetTab(1);
    EXPECT_EQ(w.lstSQL->topLevelItem(0)->text(1), "select 2 from orders");
    // Editing the caption in the list renames the favourite in the store at once, with the
    // surrounding spaces trimmed. The file name before the first space stays the same.
    w.lstSQL->topLevelItem(1)->setText(0, "  月次 ");
    EXPECT_EQ(store.favorites().at(1), "SQLLOGF1.SQL 月次");

    w.SetTab(0);
    w.txtFind->setText("ORDERS");
    // Row 0 is the only entry containing "orders", and it is also the current one. The search
    // starts after it, passes the end and comes back to it, ignoring letter case.
    select(w, {0});
    w.btnFindClick(); // wraps to the top
    EXPECT_EQ(w.lstSQL->indexOfTopLevelItem(w.lstSQL->currentItem()), 0);
    w.txtFind->setText("zzz");
    w.btnFindClick();
    EXPECT_EQ(boxes.last(), "64:検索対象が見つかりませんでした。");

    // The order is now SQLLOG2, SQLLOG3, SQLLOG1. Removing row 0 shifts the later rows up, yet the
    // entry selected as row 2 must be the one that goes, leaving SQLLOG3.
    select(w, {0, 2});
    w.btnDelClick();
    EXPECT_EQ(store.history(), QStringList{"SQLLOG3.SQL"});
    EXPECT_EQ(w.lstSQL->topLevelItemCount(), 1);
}

TEST_F(LogWindow, AnUnreadableEntryEndsTheListWithTheErrorBox)
{
    // The middle entry loses its file before the window is built. The third entry is still intact
    // but is not listed, because loading stops at the first failure and shows one box.
    ASSERT_TRUE(QFile::remove(SqlLogStore::workDir() + store.history().at(1)));
    TfrmSQLLog w;
    EXPECT_EQ(w.lstSQL->topLevelItemCount(), 1); // the entries before it stay listed
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("16:")) << boxes[0].toStdString();
}

// A failed registration says so with the system's reason after the notice.
TEST_F(LogWindow, AFailedRegistrationSaysWhy)
{
    TfrmSQLLog w;
    // The file is removed after the window has filled its list, so the row can still be selected
    // and the failure arises on registration.
    ASSERT_TRUE(QFile::remove(SqlLogStore::workDir() + store.history().at(0)));
    select(w, {0});
    w.btnRegistClick();
    ASSERT_FALSE(boxes.isEmpty());
    const QString notice = QStringLiteral("16:ファイルの書き込みに失敗しました。\n");
    EXPECT_TRUE(boxes.last().startsWith(notice)) << boxes.last().toStdString();
    // A text longer than the notice shows that a reason follows it; the wording is left open
    // because it comes from the system.
    EXPECT_GT(boxes.last().size(), notice.size()) << boxes.last().toStdString();
}
