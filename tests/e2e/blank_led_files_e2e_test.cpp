// File groups and logical files whose names begin with a blank, end to end: SalesDemo holds the
// file group " fg" (its file " data", D:\data\ data.ndf) beside "fg" (its file "data",
// D:\data\data.ndf), as tests/e2e/fixtures/blank_led_files gives them, logged on to the TDS test
// server through the FreeTDS ODBC driver. The database window, opened from the database list and
// changed with clicks and keys in its grids, and the file groups and files window each send
// statements that name " fg" or " data" exactly, never the namesake; the grids show both.
#include "admin/backup/dblist_window.h"
#include "admin/database/database_window.h"
#include "admin/storage/storage_window.h"
#include "connection/object_window_actions.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "database_files_e2e_helper.h"
#include "define_window_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QStringList kGroups = {"PRIMARY", " fg", "fg"};
const QStringList kFiles = {"SalesDemo", "SalesDemo_log", " data", "data"};

struct BlankLedFilesE2E : DatabaseFilesE2E {
    BlankLedFilesE2E() : DatabaseFilesE2E({"e2e/fixtures/blank_led_files"}, true) {}

    // `text` typed at the end of a cell's value, then Enter.
    static void AppendToCell(TqvStringGrid* grid, int c, int r, const QString& text)
    {
        ClickCell(grid, c, r);
        pressKey(Editor(grid), Qt::Key_End);
        TypeInto(grid, text);
        pressKey(Editor(grid), Qt::Key_Return);
    }

    // What the server received while 作成 applied the window's change, up to the window's reading
    // the database again.
    QString Apply(Tfrmdb* w)
    {
        const qsizetype from = server.logText().size();
        pressToolButton(w->actCompile);
        const QString sent = server.logText().mid(from);
        const qsizetype reload = sent.indexOf("[1] procedure call sp_prepexec\n");
        EXPECT_GE(reload, 0) << sent.toStdString();
        return reload < 0 ? sent : sent.left(reload);
    }
};

// The file groups and files window on the same database, its questions answered はい.
struct BlankLedStorageE2E : ToolWindowE2E<TfrmStorage> {
    BlankLedStorageE2E() : ToolWindowE2E({"e2e/fixtures/blank_led_files"}, true) {}
};

} // namespace

// Each change to " fg" or " data" made in the grids reaches the server under that name alone; after
// each the window reads the database again and shows both groups and both files as the catalog
// names them.
TEST_F(BlankLedFilesE2E, TheDatabaseWindowAltersTheGroupOrFileWithABlankInFront)
{
    Tfrmdb* w = OpenSalesDemo();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    ASSERT_EQ(w->grdFile->Cols(0).mid(1, 4), kFiles);
    ASSERT_EQ(w->grdFile->Cols(2).mid(3, 2), QStringList({" fg", "fg"}));
    ASSERT_EQ(w->grdFileGroup->Cols(0).mid(1, 3), kGroups);

    const QString alter = "ALTER DATABASE [SalesDemo]";
    const struct {
        const char* what;
        bool filePage;
        std::function<void()> change;
        QStringList sent;     // statements the server must receive
        QStringList namesake; // texts that would reach "fg" or "data"
    } cases[] = {
        {"read-only ticked", false, [w] { ClickCell(w->grdFileGroup, 2, 2); },
         {"WHERE groupname=N' fg'", alter + " MODIFY FILEGROUP [ fg] READONLY"},
         {"groupname=N'fg'", "FILEGROUP [fg]"}},
        {"group removed", false,
         [w] {
             ClickCell(w->grdFileGroup, 0, 2);
             clickWidget(w->Btngrpdel);
         },
         {alter + "  REMOVE FILE [ data]\n", alter + "  REMOVE FILEGROUP [ fg]\n"},
         {"FILE [data]", "FILEGROUP [fg]"}},
        {"file removed", true,
         [w] {
             ClickCell(w->grdFile, 0, 3);
             clickWidget(w->btnColDelete);
         },
         {alter + "  REMOVE FILE [ data]\n"},
         {"FILE [data]"}},
        {"file resized", true, [w] { AppendToCell(w->grdFile, 3, 3, "0"); },
         {alter + " MODIFY FILE  ( NAME = N' data', SIZE = 102400KB)\n"},
         {"N'data'"}},
        {"file renamed", true, [w] { AppendToCell(w->grdFile, 0, 3, "2"); },
         {alter + " MODIFY FILE (NAME=N' data', NEWNAME=N' data2')\n"},
         {"N'data'", "N'data2'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w->pagObject->setCurrentWidget(c.filePage ? w->tabDefine : w->tabFileGrp);
        c.change();
        const QString sent = Apply(w);
        EXPECT_TRUE(closer.log.isEmpty()) << closer.log.join("\n").toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        for (const QString& s : c.sent)
            EXPECT_EQ(sent.count(s), 1) << s.toStdString() << "\n" << sent.toStdString();
        for (const QString& s : c.namesake)
            EXPECT_FALSE(sent.contains(s)) << s.toStdString() << "\n" << sent.toStdString();
        EXPECT_EQ(sent.count("ALTER DATABASE"), c.sent.filter("ALTER DATABASE").size()) << sent.toStdString();
        // Read again: the demo keeps no state, and both groups and files are shown as named.
        EXPECT_EQ(w->grdFile->Cols(0).mid(1, 4), kFiles);
        EXPECT_EQ(w->grdFileGroup->Cols(0).mid(1, 3), kGroups);
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    }
    w->pagObject->setCurrentWidget(w->tabFileGrp);
    saveGrab(w, "database_blank_led_filegroups");
}

// The group column's pick list of a new file offers " fg" and "fg" each as named, and a file added
// to " fg" is added there.
TEST_F(BlankLedFilesE2E, ANewFileGoesToTheGroupPickedWithABlankInFront)
{
    Tfrmdb* w = OpenSalesDemo();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->pagObject->setCurrentWidget(w->tabDefine);
    const int row = 5; // the empty slot under the four files
    ASSERT_EQ(w->grdFile->RowCount(), row + 1);
    // From the last file down to the empty slot, its logical name typed, then the right arrow to each column.
    ClickCell(w->grdFile, 0, row - 1);
    pressKey(Editor(w->grdFile), Qt::Key_Down);
    ASSERT_EQ(w->grdFile->Row(), row);
    const auto type = [w](const QString& text) { TypeInto(w->grdFile, text); };
    const auto next = [w] { // End, then the right arrow from the end of the text
        pressKey(Editor(w->grdFile), Qt::Key_End);
        pressKey(Editor(w->grdFile), Qt::Key_Right);
    };
    // A pick from the cell's list: dropped down with Alt+Down, `item` clicked, or reached with the
    // arrow keys on the open list (a popup takes the keyboard) and taken with Return.
    const auto pick = [w](const QString& item, QStringList* offered, bool byKeys = false) {
        pressKey(Editor(w->grdFile), Qt::Key_Down, Qt::AltModifier);
        auto* editor = w->grdFile->InplaceEditor();
        ASSERT_TRUE(editor && editor->ListVisible());
        QStringList items;
        for (int i = 0; i < editor->PickList()->count(); ++i)
            items << editor->PickList()->item(i)->text();
        if (offered)
            *offered = items;
        const int at = int(items.indexOf(item));
        ASSERT_GE(at, 0) << items.join("|").toStdString();
        QListWidget* list = editor->PickList();
        if (byKeys) {
            QWidget* keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : list;
            for (int i = list->currentRow(); i < at; ++i)
                pressKey(keys, Qt::Key_Down);
            for (int i = list->currentRow(); i > at; --i)
                pressKey(keys, Qt::Key_Up);
            ASSERT_EQ(list->currentRow(), at);
            pressKey(keys, Qt::Key_Return);
        } else {
            clickWidget(list->viewport(), list->visualItemRect(list->item(at)).center());
        }
        EXPECT_FALSE(editor->ListVisible());
    };
    type("n");
    next();
    ASSERT_EQ(w->grdFile->Col(), 1);
    pick(QString::fromUtf8("データ"), nullptr);
    next();
    ASSERT_EQ(w->grdFile->Col(), 2);
    QStringList offered;
    pick(" fg", &offered, true);
    EXPECT_EQ(offered, kGroups);
    saveGrab(w, "database_blank_led_group_pick");
    next();
    type("1");
    next();
    type("D:\\data\\");
    pressKey(Editor(w->grdFile), Qt::Key_Return);
    EXPECT_EQ(w->grdFile->Rows(row).mid(0, 5), QStringList({"n", QString::fromUtf8("データ"), " fg", "1", "D:\\data\\"}));

    const QString sent = Apply(w);
    EXPECT_TRUE(closer.log.isEmpty()) << closer.log.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(sent.contains("ALTER DATABASE [SalesDemo] ADD FILE  ( NAME = N'n', FILENAME = N'D:\\data\\n.ndf', SIZE = 1024KB, "
                              "MAXSIZE = UNLIMITED, FILEGROWTH = 0) TO FILEGROUP [ fg]\n"))
        << sent.toStdString();
    EXPECT_FALSE(sent.contains("FILEGROUP [fg]")) << sent.toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The file groups and files window lists " data" under its own name; 縮小 and 削除 of it name it,
// never "data".
TEST_F(BlankLedStorageE2E, TheStorageWindowShrinksAndRemovesTheFileWithABlankInFront)
{
    ToolRequest r;
    r.window = "TfrmStorage";
    r.database = "SalesDemo";
    auto* w = qobject_cast<TfrmStorage*>(conn->actions()->OpenTool(r));
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->pagStorage->setCurrentWidget(w->tabFile);
    ASSERT_EQ(w->lstObject->topLevelItemCount(), 4) << errors.join("\n").toStdString() << Unmatched().toStdString();
    QStringList names, groups;
    for (int i = 0; i < 4; ++i) {
        names << w->lstObject->topLevelItem(i)->text(0);
        groups << w->lstObject->topLevelItem(i)->text(3);
    }
    EXPECT_EQ(names, kFiles);
    EXPECT_EQ(groups, QStringList({"PRIMARY", "", " fg", "fg"}));

    // 削除 answered いいえ: nothing is sent and the file stays.
    w->lstObject->clearSelection();
    w->lstObject->topLevelItem(2)->setSelected(true);
    TfrmStorage::ui().confirm = [this](const QString& text, int, const CheckList&) {
        boxes << text;
        return 7; // IDNO
    };
    qsizetype from = server.logText().size();
    w->actDelete->trigger();
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("オブジェクトを削除しますか？")}));
    EXPECT_FALSE(server.logText().mid(from).contains("remove file")) << server.logText().mid(from).toStdString();
    EXPECT_EQ(w->lstObject->topLevelItemCount(), 4);
    TfrmStorage::ui().confirm = [this](const QString& text, int, const CheckList&) {
        boxes << text;
        return 6; // IDYES
    };

    const struct {
        const char* what;
        QAction* action;
        QString sent;
        QString namesake;
    } cases[] = {
        {"shrink", w->actShrink, "dbcc shrinkfile (N' data') with no_infomsgs", "N'data'"},
        {"delete", w->actDelete, "alter database [SalesDemo] remove file [ data]", "file [data]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w->lstObject->clearSelection();
        w->lstObject->topLevelItem(2)->setSelected(true);
        boxes.clear();
        from = server.logText().size();
        c.action->trigger();
        const QString sent = server.logText().mid(from);
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_EQ(sent.count(c.sent), 1) << sent.toStdString();
        EXPECT_FALSE(sent.contains(c.namesake)) << sent.toStdString();
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    }
}
