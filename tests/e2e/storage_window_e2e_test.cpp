// The file groups and files window end to end: opened from the connection window's tree action
// on SalesDemo, logged on to the TDS test server through the FreeTDS ODBC driver; the groups and
// the files as SQL Server's catalog types give them (smallint ids, int pages, bit flags), a
// group set read-only and back, and a file shrunk. The server answers from the demo fixtures
// only (which keep no state: the list read again shows the catalog as it was), and records
// anything they leave unanswered.
#include "admin/storage/storage_window.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_listview.h"
#include "define_window_e2e_helper.h"
#include "tables/define_frame.h"

#include <QAction>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct StorageE2E : ToolWindowE2E<TfrmStorage> {
    StorageE2E() : ToolWindowE2E(QStringList()) {}
};

QStringList Row(const TqvListView* list, int r)
{
    QStringList out;
    const QTreeWidgetItem* item = list->topLevelItem(r);
    for (int c = 0; item && c < list->columnCount(); ++c)
        out << item->text(c);
    return out;
}

} // namespace

TEST_F(StorageE2E, ListsGroupsAndFilesAndRunsTheirCommands)
{
    ToolRequest r;
    r.window = "TfrmStorage";
    r.database = "SalesDemo";
    auto* w = qobject_cast<TfrmStorage*>(conn->actions()->OpenTool(r));
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    ASSERT_TRUE(errors.isEmpty() && boxes.isEmpty()) << errors.join("\n").toStdString() << boxes.join("\n").toStdString()
                                                     << Unmatched().toStdString();
    ASSERT_EQ(w->lstObject->topLevelItemCount(), 2);
    // Sizes in MB from 8 KB pages; the usage rate is the bar's (not shown as text).
    EXPECT_EQ(Row(w->lstObject, 0), QStringList({"PRIMARY", "8.0", "UNLIMITED", "3.7", "0.460938", "4.3", "*", "", "1"}));
    EXPECT_EQ(Row(w->lstObject, 1), QStringList({"FG_Archive", "10.0", "UNLIMITED", "5.0", "0.5", "5.0", "", "", "1"}));

    // FG_Archive read-only and back; the list is read again after each (the demo answers the
    // catalog as it was).
    for (int i = 0; i < 2; ++i) {
        w->lstObject->clearSelection();
        w->lstObject->topLevelItem(1)->setSelected(true);
        w->actReadOnly->trigger();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        ASSERT_EQ(w->lstObject->topLevelItemCount(), 2);
        EXPECT_EQ(Row(w->lstObject, 1).value(0), "FG_Archive");
    }

    // The files page: data, log and the archive file, each in its group.
    w->pagStorage->setCurrentWidget(w->tabFile);
    ASSERT_EQ(w->lstObject->topLevelItemCount(), 3) << errors.join("\n").toStdString() << Unmatched().toStdString();
    const QString data = QString::fromUtf8("データ");
    EXPECT_EQ(Row(w->lstObject, 0),
              QStringList({"SalesDemo", "D:\\data\\SalesDemo.mdf", data, "PRIMARY", "8.0", "UNLIMITED", "3.7", "0.460938", "4.3", "ONLINE"}));
    EXPECT_EQ(Row(w->lstObject, 1), QStringList({"SalesDemo_log", "D:\\data\\SalesDemo_log.ldf", QString::fromUtf8("ログ"), "", "8.0",
                                                 "2,097,152.0", "0.5", "0.0683594", "7.5", "ONLINE"}));
    // Shrinking the archive file: dbcc shrinkfile answers with a row, as the server does.
    w->lstObject->clearSelection();
    w->lstObject->topLevelItem(2)->setSelected(true);
    w->actShrink->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("最適サイズに縮小しますか？")}));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    const QString log = server.logText();
    EXPECT_EQ(log.count("modify filegroup [FG_Archive] read_only"), 2);
    EXPECT_TRUE(log.contains("dbcc shrinkfile (N'SalesDemo_Archive') with no_infomsgs"));
}
