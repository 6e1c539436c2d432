// The locks window from the main window's administration menu on the scripted session: the
// lock list on a second session of its own, the database filter as a parameter, the row texts
// and colours, the last statement of the selected lock's process.
#include "admin/session/session_lock_window.h"
#include "admin/session/trace_text.h"
#include "session_window_helper.h"

#include "controls/lists/qv_listview.h"
#include "support/list_rows.h"

#include <QAction>
#include <QComboBox>
#include <QTabWidget>

using namespace qv;
using qvtest::ListRows;
using namespace qv::db;

namespace {

struct LockWindow : qvtest::SessionWindowTest {
    // Shared with the factory, so the test sees the statements and the Open and Close events of
    // the very session the window uses.
    std::shared_ptr<ScriptedSession> second = std::make_shared<ScriptedSession>();
    QStringList messages;
    QString all, filtered;

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        TSecondSession::DriverFactory() = [this] { return second; };
        TfrmLock::Message() = [this](const QString& text, int flags) {
            messages << QString::number(flags) + ":" + text;
            return 1;
        };
        // Also the req_spid of the third row below, which the list leaves out as the window's own
        // process.
        Answer(*second, "select @@SPID", "61");
        const QString head = "select l.req_spid, rtrim(p.loginame) as loginname, rtrim(p.hostname) as hostname, "
                             "rtrim(p.program_name) as program_name, p.cmd, object_name(l.rsc_objid) as objectname, "
                             "l.rsc_type, l.req_mode, p.blocked, sum(p.waittime), db_name(rsc_dbid) from "
                             "master.dbo.syslockinfo l with (NOLOCK) left outer join master.dbo.sysprocesses p on "
                             "p.spid = l.req_spid ";
        const QString tail = "group by l.req_spid, rtrim(p.loginame), rtrim(p.hostname), rtrim(p.program_name), "
                             "p.cmd, object_name(l.rsc_objid), l.rsc_type, l.req_mode, p.blocked, db_name(rsc_dbid) "
                             "order by l.req_spid";
        // The filter goes between the join and the grouping; apart from it the two statements are
        // the same.
        all = head + tail;
        filtered = head + "where db_name(rsc_dbid) = ? " + tail;
        const std::vector<ColumnDesc> cols = {
            column("req_spid", "smallint"), column("loginname", "nvarchar(128)"), column("hostname", "nvarchar(128)"),
            column("program_name", "nvarchar(128)"), column("cmd", "nchar(16)"), column("objectname", "nvarchar(128)"),
            column("rsc_type", "tinyint"), column("req_mode", "tinyint"), column("blocked", "smallint"),
            column("", "bigint"), column("", "nvarchar(128)")};
        second->fixture().exact(all).returns(
            cols, {{55, "sa", "PC1", "qorvel", "SELECT", QVariant(), 2, 3, 0, 0, "Sales"},
                   {57, "app", "PC2", "app", "UPDATE", "Orders", 5, 8, 55, 1200, "Sales"},
                   {61, "sa", "PC1", "qorvel", "SELECT", QVariant(), 2, 3, 0, 0, "master"}});
        // With params set, this rule is meant for the value Sales alone, and its single row tells
        // the filtered list from the full one.
        auto& one = second->fixture().exact(filtered);
        one.params = QVariantList{"Sales"};
        one.returns(cols, {{57, "app", "PC2", "app", "UPDATE", "Orders", 5, 8, 55, 1200, "Sales"}});
        // 57 is the process of the second lock row. The line break in the text is shown as one
        // blank in lstCursor, which keeps the statement on one row.
        second->fixture()
            .exact("dbcc inputbuffer (57)")
            .returns({column("EventType", "nvarchar(30)"), column("Parameters", "smallint"), column("EventInfo", "nvarchar(4000)")},
                     {{"Language Event", 0, "update Orders\r\nset x = 1"}});
    }
    void TearDown() override
    {
        TSecondSession::DriverFactory() = nullptr;
        TfrmLock::Message() = nullptr;
        SessionWindowTest::TearDown();
    }
    TfrmLock* OpenFromMenu()
    {
        main->action("actAdminLock")->trigger();
        // Takes the first locks window among the open children; null when the action opened none.
        for (QWidget* w : main->MDIChildren())
            if (auto* s = qobject_cast<TfrmLock*>(w))
                return s;
        return nullptr;
    }
};

TEST_F(LockWindow, ListsLocksOnTheSecondSessionWithoutItsOwn)
{
    Connect();
    const qsizetype mark = Mark();
    TfrmLock* w = OpenFromMenu();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("ロック情報 - sa @ srv.Sales"));
    // A database lock shows "DB" and no object; a waiting process names its blocker and time.
    EXPECT_EQ(ListRows(w->lstLock), (QStringList{QString::fromUtf8("      55|sa|Sales|PC1|qorvel||DB|共有||"),
                                             QString::fromUtf8("      57|app|Sales|PC2|app|Orders|TABLE|排他ｲﾝﾃﾝﾄ|55|1200")}));
    // Columns count from 0 as in the texts above: 1 is the log-on name, 7 the lock mode. In those
    // texts the process number is padded to eight places, a blocker or wait time of 0 is left
    // blank, and cmd is not shown.
    EXPECT_EQ(w->lstLock->topLevelItem(0)->foreground(1).color(), QColor(Qt::blue));
    EXPECT_NE(w->lstLock->topLevelItem(1)->foreground(1).color(), QColor(Qt::blue));
    EXPECT_EQ(w->lstLock->topLevelItem(1)->foreground(7).color(), QColor(Qt::red));
    // "(すべて)": no WHERE clause and no parameter.
    EXPECT_EQ(second->statements(), (QStringList{"select @@SPID", all}));
    EXPECT_TRUE(second->recorded().back().values.isEmpty());
    // One open and one close: the second session lives only as long as the refresh, and selecting
    // a row later has to open it again.
    EXPECT_EQ(second->events(), (QStringList{"Open", "Close"}));
    for (const QString& s : From(mark))
        EXPECT_FALSE(s.contains("syslockinfo")) << s.toStdString();

    // Clears the statements of the list, so what is recorded next comes from the selection alone.
    // The process number is not asked for again there.
    second->clearRecord();
    w->lstLock->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(second->statements(), QStringList{"dbcc inputbuffer (57)"});
    EXPECT_EQ(ListRows(w->lstCursor), QStringList{"update Orders set x = 1"});
    EXPECT_FALSE(second->isOpen());
    EXPECT_TRUE(messages.isEmpty());
    w->resize(1000, 420);
    SavePng(w, "locks");
}

TEST_F(LockWindow, OneDatabaseGoesAsAParameter)
{
    Connect();
    TfrmLock* w = OpenFromMenu();
    ASSERT_TRUE(w);
    second->clearRecord();
    w->cmbDatabase->setCurrentIndex(w->cmbDatabase->findText("Sales"));
    // Qt emits activated when the user picks an entry, not on setCurrentIndex, so the test sends
    // it itself to start the refresh.
    emit w->cmbDatabase->activated(w->cmbDatabase->currentIndex());
    EXPECT_EQ(second->statements(), (QStringList{"select @@SPID", filtered}));
    EXPECT_EQ(second->recorded().back().values, QVariantList{"Sales"});
    EXPECT_EQ(w->lstLock->topLevelItemCount(), 1);

    // The statistics page turns the database filter and the refresh off, and without a trace
    // folder it asks for one.
    const TTrcOption savedTrace = TrcOption;
    // TrcOption and the trace hooks are global, so both are reset straight after the page change,
    // before the checks. With no path set, the page asks for a folder; the hook notes the title
    // and chooses none.
    TrcOption.Path = QStringList();
    QStringList asked;
    trace::Ui().folder = [&](const QString& title, const QString&) {
        asked << title;
        return QString();
    };
    w->pagObject->setCurrentWidget(w->tabStats);
    trace::Ui() = {};
    TrcOption = savedTrace;
    EXPECT_FALSE(w->cmbDatabase->isEnabled());
    EXPECT_FALSE(w->actReload->isEnabled());
    EXPECT_EQ(asked, QStringList{QString::fromUtf8("トレースファイル格納フォルダの選択")});
}

TEST_F(LockWindow, FailuresOfTheListAndOfTheLogon)
{
    Connect();
    // SetUp has already scripted a good answer for this text, so the failure goes to the front,
    // where it is tried first.
    second->fixture().rules.insert(second->fixture().rules.begin(), FixtureRule{});
    second->fixture().rules.front().text = all;
    second->fixture().rules.front().fails("VIEW SERVER STATE permission was denied", "42000", 300);
    TfrmLock* w = OpenFromMenu();
    ASSERT_TRUE(w);
    // A refused permission gets the window's own box and not the standard one: errors holds a
    // single entry further down, and that is the log-on failure.
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("48:権限が不足している為、情報を表示する事が出来ません。")});
    // The session must be closed after a failed list too, not just after a good one.
    EXPECT_FALSE(second->isOpen());

    // The log-on failure of the second session reaches the standard error box.
    second->failOpen("Login failed for user 'sa'.");
    w->actReload->trigger();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("Login failed"));
}

} // namespace
