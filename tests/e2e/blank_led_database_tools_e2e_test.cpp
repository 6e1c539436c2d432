// The processes and locks windows opened from the connection window's tree on the database
// " SalesDemo" beside SalesDemo, end to end: logged on to the TDS test server through the FreeTDS
// ODBC driver, each lists on a second log-on of its own what tests/e2e/fixtures/
// blank_led_database_tools answers for " SalesDemo" (process 63), and its database box shows
// " SalesDemo", as does the processes list's database column; nothing is asked of SalesDemo.
#include "admin/session/session_lock_window.h"
#include "admin/session/session_process_window.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_listview.h"
#include "define_window_e2e_helper.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct BlankLedDatabaseToolsE2E : DefineWindowE2E {
    BlankLedDatabaseToolsE2E() : DefineWindowE2E({"e2e/fixtures/blank_led_database_tools"}, true) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        TfrmSession::Message() = [this](const QString& text, int) {
            boxes << text;
            return 6;
        };
        TfrmLock::Message() = [this](const QString& text, int) {
            boxes << text;
            return 1;
        };
    }
    void TearDown() override
    {
        TfrmSession::Message() = nullptr;
        TfrmLock::Message() = nullptr;
        DefineWindowE2E::TearDown();
    }
    QWidget* OpenFromTree(const char* window)
    {
        ToolRequest r;
        r.window = window;
        r.database = " SalesDemo";
        return conn->actions()->OpenTool(r);
    }
};

} // namespace

TEST_F(BlankLedDatabaseToolsE2E, TheProcessesAndLocksWindowsListTheDatabaseTheyWereOpenedOn)
{
    const qsizetype from = server.logText().size();
    auto* processes = qobject_cast<TfrmSession*>(OpenFromTree("TfrmSession"));
    ASSERT_TRUE(processes) << errors.join("\n").toStdString() << Unmatched().toStdString();
    EXPECT_EQ(processes->Cmbdatabase->currentText(), " SalesDemo");
    ASSERT_EQ(processes->lstSession->topLevelItemCount(), 1) << Unmatched().toStdString();
    EXPECT_EQ(processes->lstSession->topLevelItem(0)->text(0).trimmed(), "63");
    EXPECT_EQ(processes->lstSession->topLevelItem(0)->text(3), " SalesDemo") << "the list names the process's database";
    EXPECT_EQ(processes->lstSession->topLevelItem(0)->text(2), "app_user") << "the padding goes";

    auto* locks = qobject_cast<TfrmLock*>(OpenFromTree("TfrmLock"));
    ASSERT_TRUE(locks) << errors.join("\n").toStdString() << Unmatched().toStdString();
    EXPECT_EQ(locks->cmbDatabase->currentText(), " SalesDemo");
    ASSERT_EQ(locks->lstLock->topLevelItemCount(), 1) << Unmatched().toStdString();
    EXPECT_EQ(locks->lstLock->topLevelItem(0)->text(0).trimmed(), "63");

    const QString log = server.logText().mid(from);
    EXPECT_TRUE(log.contains("end = N' SalesDemo'   and  spid <> ")) << log.toStdString();
    EXPECT_FALSE(log.contains("N'SalesDemo'")) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty() && boxes.isEmpty()) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
