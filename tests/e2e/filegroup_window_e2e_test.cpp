// The file group window end to end: logged on to the TDS test server through the FreeTDS ODBC
// driver, the window loads the file group FG_Archive of SalesDemo with its file and applies a
// growth change and a new file; the window of PRIMARY lists the objects stored there. The
// server answers from the demo fixtures alone and records anything they leave unanswered: the
// record stays empty.
#include "services/application.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/connection_commands.h"
#include "connection/ddl_exec.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "objects/filegroup_window.h"
#include "support/test_env.h"
#include "define_window_e2e_helper.h"
#include "support/result_print.h"

#include <QCoreApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;
using qv::filegroup::Field;

namespace {

struct FileGroupE2E : DefineWindowE2E {
    FileGroupE2E() : DefineWindowE2E({}) {}
};

} // namespace

TEST_F(FileGroupE2E, LoadsAppliesAndListsStoredObjects)
{
    auto* w = OpenInMain<TfrmTBS>(ObjType::FileGroup, "SalesDemo", "", "FG_Archive");
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    const auto cell = [w](Field f, int r) { return w->grdFile->Cells(w->Column(f), r); };
    ASSERT_EQ(w->grdFile->RowCount(), 3);
    EXPECT_EQ(w->grdFile->Rows(1), QStringList({"SalesDemo_Archive", "D:\\data\\SalesDemo_Archive.ndf", "10", "10",
                                                "%", "UNLIMITED", "5.00", "500"}));

    // 64 MB growth for the file and a second file.
    w->grdFile->SetEditText(w->Column(Field::Growth), 1, "64");
    w->grdFile->SetEditText(w->Column(Field::Unit), 1, "MB");
    w->grdFile->SetEditText(w->Column(Field::Name), 2, "SalesDemo_Archive2");
    w->grdFile->SetEditText(w->Column(Field::Path), 2, "D:\\data\\SalesDemo_Archive2.ndf");
    w->grdFile->SetEditText(w->Column(Field::Size), 2, "8");
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());
    EXPECT_EQ(cell(Field::Size, 1), "10");

    // FG_Archive stores nothing yet; PRIMARY the tables with their keys and indexes.
    w->pagObject->setCurrentWidget(w->tabContents);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(w->lstObject->topLevelItemCount(), 0);
    auto* primary = qobject_cast<TfrmTBS*>(conn->OpenObject(ObjType::FileGroup, "SalesDemo", "", "PRIMARY", omDefine, false, 0, QString()));
    ASSERT_TRUE(primary) << errors.join("\n").toStdString() << Unmatched().toStdString();
    main.AddChildWindow(primary);
    primary->pagObject->setCurrentWidget(primary->tabContents);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    QStringList listed;
    for (int i = 0; i < primary->lstObject->topLevelItemCount(); ++i)
        listed << primary->lstObject->topLevelItem(i)->text(0) + "|" + primary->lstObject->topLevelItem(i)->text(2);
    EXPECT_EQ(listed.join(","), QStringList({"Customers|TABLE", "IX_Orders_CustomerID|INDEX", "Orders|TABLE",
                                             "PK_Customers|CONSTRAINT", "PK_Orders|CONSTRAINT", "PK_Products|CONSTRAINT",
                                             "Products|TABLE", "UQ_Customers_Code|INDEX", "UQ_Customers_Code|CONSTRAINT"})
                                    .join(","));

    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("MODIFY FILE (NAME = N'SalesDemo_Archive', MAXSIZE = UNLIMITED, FILEGROWTH = 65536KB)"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("ADD FILE (NAME = N'SalesDemo_Archive2', FILENAME = N'D:\\data\\SalesDemo_Archive2.ndf', "
                             "SIZE = 8192KB)"));
    EXPECT_TRUE(log.contains("TO FILEGROUP [FG_Archive]"));
}
