// The statistics page of the locks window on the scripted session: the summary over the trace
// files newer than the threshold on the connection's own session, the detail of a chosen
// object, the statements copied from the detail.
#include "admin/session/session_lock_window.h"
#include "admin/session/session_lockstat_text.h"
#include "session_window_helper.h"

#include "controls/lists/qv_listview.h"
#include "admin/session/trace_text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QTabWidget>
#include <QTimeEdit>

using namespace qv;
using namespace qv::db;

namespace {

// The trace folder on the server: nothing of it exists on this machine.
const QString Folder = "/var/opt/mssql/trace/";

struct LockStats : qvtest::SessionWindowTest {
    std::shared_ptr<ScriptedSession> second = std::make_shared<ScriptedSession>();
    TTrcOption savedTrace = TrcOption;
    QStringList messages;

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        TrcOption.Path = QStringList{Folder};
        TSecondSession::DriverFactory() = [this] { return second; };
        TfrmLock::Message() = [this](const QString& text, int flags) {
            messages << QString::number(flags) + ":" + text;
            return 1;
        };
        trace::Ui().folder = [](const QString&, const QString&) { return QString(); };
        Answer(*second, "select @@SPID", "61");
        second->fixture().pattern("select l\\.req_spid.*").returns({column("req_spid", "smallint")}, {});
        Connect();
    }
    void TearDown() override
    {
        TSecondSession::DriverFactory() = nullptr;
        TfrmLock::Message() = nullptr;
        trace::Ui() = {};
        TrcOption = savedTrace;
        SessionWindowTest::TearDown();
    }
    TfrmLock* OpenStats()
    {
        main->action("actAdminLock")->trigger();
        for (QWidget* w : main->MDIChildren())
            if (auto* s = qobject_cast<TfrmLock*>(w)) {
                s->pagObject->setCurrentWidget(s->tabStats);
                return s;
            }
        return nullptr;
    }
    static QStringList Rows(TqvListView* list, int columns)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells << list->topLevelItem(i)->text(c);
            out << cells.join("|");
        }
        return out;
    }
};

TEST_F(LockStats, SummaryAndDetailOfTheRecentFiles)
{
    const QDateTime threshold(QDate(2026, 1, 10), QTime(12, 0, 0));
    const QString recent = Folder + "a.trc";
    TraceFolderAnswer(Folder, threshold, {{recent, 0, 1}, {Folder + "old.trc", 0, 0}});
    const QString listing = normalizeStatement(trace::TraceFolderSql(Folder, threshold, 15));
    const QString summary = lockstat::SummarySql({recent}, lockstat::Kind::All, true);
    session->fixture().exact(summary).returns(
        {column("EventName", "nvarchar(30)"), column("ObjectName", "nvarchar(128)"), column("LockCount", "int"),
         column("FirstStartDate", "nvarchar(30)"), column("LastStartDate", "nvarchar(30)"), column("Average", "bigint"),
         column("IsDeadLock", "int")},
        {{QString::fromUtf8("ロック:取得"), "Orders", 12, "2026-01-10 12:00:00", "2026-01-10 12:30:00", 2345678, 0},
         {QString::fromUtf8("デッドロック"), "Orders", 1, "2026-01-10 12:10:00", "2026-01-10 12:10:00", 0, 1},
         {QString::fromUtf8("デッドロック"), "Lines", 1, "2026-01-10 12:10:00", "2026-01-10 12:10:00", 0, 1},
         {"x", QVariant(), 3, QVariant(), QVariant(), 0, 0}});
    const QString detail = lockstat::DetailSql({recent}, 15);
    session->fixture().exact(detail).returns(
        {column("EventName", "nvarchar(30)"), column("SPID", "int"), column("ObjectName", "nvarchar(128)"),
         column("TextData", "nvarchar(max)"), column("StartTime", "nvarchar(30)"), column("EndTime", "nvarchar(30)"),
         column("Duration", "bigint"), column("IsLock", "int"), column("IsDeadLock", "int")},
        {{"Lock:Deadlock", 57, "Lines", QVariant(), "2026-01-10 12:10:00", QVariant(), 1500, 1, 1},
         {"SQL:BatchCompleted", 57, QVariant(), "update orders\r\nset a = 1", "2026-01-10 12:09:00", QVariant(), 2000, 0, 0},
         {"SQL:BatchCompleted", 58, QVariant(), "select 1; select * from Orders", "2026-01-10 12:08:00", QVariant(), 10, 0, 0},
         {"Lock:Acquired", 58, "Customers", QVariant(), "2026-01-10 12:07:00", QVariant(), 10, 1, 0}});
    TfrmLock* w = OpenStats();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->actExec->isEnabled());
    w->chkShowSysObj->setChecked(true);
    w->dtpFromDate->setDate(threshold.date());
    w->dtpFromTime->setTime(threshold.time());
    const auto mark = Mark();
    w->actExec->trigger();
    EXPECT_EQ(From(mark), QStringList({listing, normalizeStatement(summary)}));
    EXPECT_EQ(Rows(w->lstLockStats, 7),
              QStringList({QString::fromUtf8("Orders|ロック:取得|12|2026-01-10 12:00:00|2026-01-10 12:30:00|2,345|0"),
                           QString::fromUtf8("Orders|デッドロック|1|2026-01-10 12:10:00|2026-01-10 12:10:00|0|1"),
                           QString::fromUtf8("Lines|デッドロック|1|2026-01-10 12:10:00|2026-01-10 12:10:00|0|1")}));
    EXPECT_EQ(w->lstLockStats->topLevelItem(1)->foreground(0).color(), QColor(Qt::red));

    // A deadlock row: every deadlocked object's events and the statements naming them.
    const auto detailMark = Mark();
    w->lstLockStats->topLevelItem(2)->setSelected(true);
    EXPECT_EQ(From(detailMark), QStringList({listing, normalizeStatement(detail)}));
    EXPECT_EQ(Rows(w->lstLockDetail, 7),
              QStringList({"Lock:Deadlock|57|Lines|2026-01-10 12:10:00||1|",
                           "SQL:BatchCompleted|57||2026-01-10 12:09:00||2|update orders set a = 1"}));
    EXPECT_TRUE(w->actCopy->isEnabled());

    w->lstLockDetail->topLevelItem(0)->setSelected(true);
    w->lstLockDetail->topLevelItem(1)->setSelected(true);
    w->mnuSQLCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "update orders\r\nset a = 1\r\ngo");
    EXPECT_TRUE(w->lstLockDetail->selectedItems().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    w->resize(1000, 560);
    SavePng(w, "lockstats");
}

TEST_F(LockStats, NoTraceFileWarnsAndOldFilesListNothing)
{
    const QDateTime threshold(QDate(2026, 1, 10), QTime(0, 0, 0));
    TraceFolderAnswer(Folder, threshold, {}).once();
    TraceFolderAnswer(Folder, threshold, {{Folder + "old.trc", 0, 0}});
    TfrmLock* w = OpenStats();
    ASSERT_NE(w, nullptr);
    w->dtpFromDate->setDate(threshold.date());
    const auto mark = Mark();
    w->actExec->trigger();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(
                            "48:トレースファイルが見つかりませんでした。\n\r選択ボタンよりトレースファイル格納フォルダを指定してください。")});
    // A folder whose files are all older than the threshold: no message, nothing read.
    messages.clear();
    w->actExec->trigger();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(From(mark).filter("fn_trace_gettable").isEmpty());
    EXPECT_EQ(w->lstLockStats->topLevelItemCount(), 0);
}

// A server before SQL Server 2017 lists its trace folder without times: the files tell their own
// (their last events, from the files themselves), and only those at or after the time chosen are
// summed.
struct LockStatsBefore2017 : LockStats {
    void SetUp() override
    {
        productVersion = QStringLiteral("13.0.5026.0");
        LockStats::SetUp();
    }
};

TEST_F(LockStatsBefore2017, OnlyTheFilesWhoseEventsReachTheTimeAreSummed)
{
    session->fixture()
        .exact("exec master.dbo.xp_dirtree N'" + Folder + "', 1, 1")
        .returns({column("subdirectory", "nvarchar(260)"), column("depth", "int"), column("file", "int")},
                 {{"a.trc", 1, 1}, {"old.trc", 1, 1}, {"notes.txt", 1, 1}, {"archive", 1, 0}});
    const QDateTime threshold(QDate(2099, 1, 1), QTime(0, 0));
    const QString times = trace::TraceFileTimesSql({Folder + "a.trc", Folder + "old.trc"}, threshold, 13);
    session->fixture().exact(times).returns({column("", "nvarchar(260)"), column("", "int")},
                                            {{Folder + "a.trc", 1}, {Folder + "old.trc", 0}});
    const QString summary = lockstat::SummarySql({Folder + "a.trc"}, lockstat::Kind::All, false);
    session->fixture().exact(summary).returns(
        {column("EventName", "nvarchar(30)"), column("ObjectName", "nvarchar(128)"), column("LockCount", "int"),
         column("FirstStartDate", "nvarchar(30)"), column("LastStartDate", "nvarchar(30)"), column("Average", "bigint"),
         column("IsDeadLock", "int")},
        {});
    TfrmLock* w = OpenStats();
    ASSERT_NE(w, nullptr);
    w->show();
    w->chkShowSysObj->setChecked(false);
    w->dtpFromDate->setDate(threshold.date());
    w->dtpFromTime->setTime(threshold.time());
    const auto mark = Mark();
    w->actExec->trigger();
    EXPECT_EQ(From(mark), QStringList({"exec master.dbo.xp_dirtree N'" + Folder + "', 1, 1", normalizeStatement(times),
                                       normalizeStatement(summary)}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    SavePng(w, "lockstats_before_2017");
}

} // namespace
