// The processes and locks windows end to end: logged on to the TDS test server through the
// FreeTDS ODBC driver, the processes window lists sysprocesses on a second log-on of its own
// (fixed-length columns padded with blanks, as the server gives them), shows a process's last
// statement (dbcc inputbuffer, on a session of its own) and kills it on the connection's
// session; the locks window lists syslockinfo the same way, one database bound as a parameter.
// The server answers from the demo fixtures only, and records anything they leave unanswered.
#include "admin/session/session_lock_window.h"
#include "admin/session/session_process_window.h"
#include "controls/lists/qv_listview.h"
#include "define_window_e2e_helper.h"
#include "support/list_rows.h"

#include <QAction>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct ProcessE2E : DefineWindowE2E {
    ProcessE2E() : DefineWindowE2E(QStringList()) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        TfrmSession::Message() = [this](const QString& text, int) {
            boxes << text;
            return 6;
        };
    }
    void TearDown() override
    {
        TfrmSession::Message() = nullptr;
        DefineWindowE2E::TearDown();
    }
};


} // namespace

TEST_F(ProcessE2E, ListsOnASecondSessionShowsTheLastStatementAndKills)
{
    main.action("actAdminSession")->trigger();
    auto* w = Child<TfrmSession>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    ASSERT_TRUE(errors.isEmpty() && boxes.isEmpty()) << errors.join("\n").toStdString() << boxes.join("\n").toStdString()
                                                     << Unmatched().toStdString();
    // The blanks that pad sysprocesses' fixed-length columns do not reach the list.
    EXPECT_EQ(ListRows(w->lstSession),
              QStringList({"      52|sleeping|sa|master||qorvel-host|qorvel_e2e_tests|AWAITING COMMAND",
                           "      57|sleeping|app_user|SalesDemo|CORP\\taro|PC-SALES02|Microsoft Office 2016|AWAITING COMMAND",
                           QString::fromUtf8("      61|runnable|CORP\\hanako|SalesDemo|CORP\\hanako|PC-DEV05|"
                                             "Microsoft SQL Server Management Studio - クエリ|SELECT")}));
    // The connection's own session (52) in blue.
    EXPECT_EQ(w->lstSession->topLevelItem(0)->foreground(1).color(), QColor(Qt::blue));

    // The last statement of 57, read on a session of its own.
    w->lstSession->clearSelection();
    w->lstSession->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(ListRows(w->lstCursor), QStringList({"select * from dbo.Orders where CustomerID = 12 order by OrderDate desc"}));

    // KILL on the connection's session, after the question.
    w->actKill->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("[1] master> KILL 57")) << log.toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(ProcessE2E, LocksListedAndFilteredByDatabaseOnASecondSession)
{
    TfrmLock::Message() = [this](const QString& text, int) {
        boxes << text;
        return 1;
    };
    main.action("actAdminLock")->trigger();
    auto* w = Child<TfrmLock>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    ASSERT_TRUE(errors.isEmpty() && boxes.isEmpty()) << errors.join("\n").toStdString() << boxes.join("\n").toStdString()
                                                     << Unmatched().toStdString();
    const QString waiting = QString::fromUtf8("      57|app_user|SalesDemo|PC-SALES02|Microsoft Office 2016|Orders|TABLE|排他ｲﾝﾃﾝﾄ|61|4200");
    // The second session's own locks (52: the demo answers every session's id so) are left out.
    EXPECT_EQ(ListRows(w->lstLock).value(0), waiting);
    EXPECT_EQ(ListRows(w->lstLock).value(1).section('|', 2, 2), "msdb");
    EXPECT_EQ(w->lstLock->topLevelItemCount(), 3);
    // One database: its name goes to the server as a parameter, bound by the driver.
    w->cmbDatabase->setCurrentIndex(w->cmbDatabase->findText("SalesDemo"));
    emit w->cmbDatabase->activated(w->cmbDatabase->currentIndex());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_EQ(w->lstLock->topLevelItemCount(), 2) << Unmatched().toStdString();
    EXPECT_EQ(ListRows(w->lstLock).value(0), waiting);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    TfrmLock::Message() = nullptr;
}
