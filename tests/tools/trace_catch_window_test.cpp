// The SQL capture window from the main window's view menu on the scripted session: the trace
// statements of start and stop, the read of the trace files newer than the threshold and the
// rows it lists, the hand-over to the index adviser, the outputs' rows.
#include "admin/session_window_helper.h"
#include "services/message_box.h"
#include "controls/lists/qv_listview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "tools/adviser/adviser_window.h"
#include "tools/trace/sql_catch_window.h"
#include "tools/trace/trace_control.h"
#include "admin/session/trace_text.h"
#include "support/list_rows.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTimeEdit>

using namespace qv;
using qvtest::ListRows;
using namespace qv::db;

namespace {

// A folder of the server: nothing of it exists on this machine.
const QString Folder = "/var/opt/mssql/trace/";

struct CatchWindow : qvtest::SessionWindowTest {
    TTrcOption savedTrace = TrcOption;
    QStringList messages;
    int answer = IDYES;
    bool checkLocks = false;
    QString createPattern;

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        TrcOption.Path = QStringList{Folder};
        trace::Ui().message = [this](const QString& text, int flags) {
            messages << QString::number(flags) + ":" + text;
            return IDOK;
        };
        trace::Ui().confirm = [this](const QString& text, int flags, const QString& check, bool& checked) {
            messages << QString::number(flags) + ":" + text + "[" + check + "]";
            checked = checkLocks;
            return answer;
        };
        trace::Ui().folder = [](const QString&, const QString&) { return QString(); };
        createPattern = QRegularExpression::escape("declare @trace_id int exec sp_trace_create @trace_id output, 2, N'" +
                                                   Folder + "trace") +
                        "\\d{14}" + QRegularExpression::escape("' select @trace_id go");
        Connect();
    }
    void TearDown() override
    {
        trace::Ui() = {};
        TrcOption = savedTrace;
        SessionWindowTest::TearDown();
    }
    void TraceAnswers()
    {
        session->fixture().pattern(createPattern).returns({column("", "int")}, {{4}});
        session->fixture().exact(trace::SetEventsSql(4, false)).returns({column("", "bit")}, {{1}});
        session->fixture().exact(trace::SetEventsSql(4, true)).returns({column("", "bit")}, {{1}});
        for (int status : {0, 1, 2})
            session->fixture().exact(trace::SetStatusSql(4, status)).returns({column("", "int")}, {{4}});
    }
    TfrmSQLCatch* OpenFromMenu()
    {
        main->action("actViewSQLCatch")->trigger();
        for (QWidget* w : main->MDIChildren())
            if (auto* s = qobject_cast<TfrmSQLCatch*>(w))
                return s;
        return nullptr;
    }
};

const QString Status(int id, int status)
{
    return normalizeStatement(trace::SetStatusSql(id, status));
}

TEST_F(CatchWindow, StartWithLocksSendsCreateEventsAndStartThenStopClosesIt)
{
    TraceAnswers();
    TfrmSQLCatch* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("SQLキャッチ - sa @ srv.Sales"));
    checkLocks = true;
    const auto mark = Mark();
    w->actStartTrace->trigger();
    QStringList sent = From(mark);
    ASSERT_EQ(sent.size(), 3) << sent.join("\n---\n").toStdString();
    EXPECT_TRUE(QRegularExpression("^" + createPattern + "$").match(sent[0]).hasMatch()) << sent[0].toStdString();
    EXPECT_EQ(sent[1], normalizeStatement(trace::SetEventsSql(4, true)));
    EXPECT_EQ(sent[2], Status(4, 1));
    EXPECT_EQ(messages, QStringList({QString::fromUtf8("68:トレースを開始します。[ロック情報を含める]"),
                                     QString::fromUtf8("64:トレースを開始しました。")}));
    EXPECT_EQ(w->trace->G_intTraceFlg, 1);

    // A second start does nothing and asks nothing.
    messages.clear();
    const auto again = Mark();
    w->actStartTrace->trigger();
    EXPECT_TRUE(From(again).isEmpty());
    EXPECT_TRUE(messages.isEmpty());

    const auto stop = Mark();
    w->actEndTrace->trigger();
    EXPECT_EQ(From(stop), QStringList({Status(4, 0), Status(4, 2)}));
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("64:トレースを停止しました。")});
    EXPECT_EQ(w->trace->G_intTraceFlg, 0);
}

TEST_F(CatchWindow, AnsweringNoCreatesNothing)
{
    TraceAnswers();
    TfrmSQLCatch* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    answer = IDNO;
    const auto mark = Mark();
    w->actStartTrace->trigger();
    EXPECT_TRUE(From(mark).isEmpty());
    EXPECT_EQ(w->trace->G_intTraceFlg, 0);
}

TEST_F(CatchWindow, FailedStartAndStopWithoutTraceReportTheirMessages)
{
    session->fixture().pattern(createPattern).returns({column("", "int")}, {{9}});
    session->fixture().exact(trace::SetEventsSql(9, false)).fails("You do not have permission to run 'SP_TRACE_SETEVENT'.");
    session->fixture().exact(trace::SetStatusSql(9, 0)).fails("Could not find the requested trace.");
    TfrmSQLCatch* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    w->actStartTrace->trigger();
    // Each note carries the server's reason.
    EXPECT_EQ(messages.last(), QString::fromUtf8("64:トレース開始に失敗しました。\n\n"
                                                 "You do not have permission to run 'SP_TRACE_SETEVENT'."));
    EXPECT_EQ(w->trace->G_intTraceFlg, 0);

    // The trace the failed start created stays defined: stop addresses it, and the server's
    // refusal comes with the note.
    const auto mark = Mark();
    w->actEndTrace->trigger();
    EXPECT_EQ(From(mark), QStringList{Status(9, 0)});
    EXPECT_EQ(messages.last(), QString::fromUtf8("64:トレースが開始されていません。\n\nCould not find the requested trace."));

    // A window that never created a trace sends nothing to stop: id 0 names no trace.
    w->trace->G_intTraceID = 0;
    const auto none = Mark();
    w->actEndTrace->trigger();
    EXPECT_TRUE(From(none).isEmpty());
    EXPECT_EQ(messages.last(), QString::fromUtf8("64:トレースが開始されていません。"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CatchWindow, ClosingStopsARunningTraceSilently)
{
    TraceAnswers();
    TfrmSQLCatch* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    w->actStartTrace->trigger();
    messages.clear();
    const auto mark = Mark();
    w->frame()->close();
    EXPECT_EQ(From(mark), QStringList({Status(4, 0), Status(4, 2)}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CatchWindow, RefreshReadsTheFilesFromTheThresholdOnAndListsTheEvents)
{
    const QDateTime threshold(QDate(2026, 1, 10), QTime(12, 0, 0));
    // The server lists the folder; a file of a sub-folder (deeper level) is not read.
    const QString path = Folder + "new.trc";
    TraceFolderAnswer(Folder, threshold, {{Folder + "old.trc", 0, 0}, {path, 0, 1}, {Folder + "sub/x.trc", 1, 1}});
    const std::vector<ColumnDesc> cols = {
        column("EventClass", "int"),       column("name", "nvarchar(128)"),     column("TextData", "nvarchar(max)"),
        column("ApplicationName", "nvarchar(128)"), column("NTUserName", "nvarchar(128)"),
        column("LoginName", "nvarchar(128)"), column("CPU", "int"),       column("Reads", "bigint"),
        column("Writes", "bigint"),        column("Duration", "bigint"),        column("ClientProcessID", "int"),
        column("SPID", "int"),             column("Error", "int"),              column("DatabaseName", "nvarchar(128)"),
        column("StartTime", "nvarchar(30)"), column("EndTime", "nvarchar(30)"), column("BinaryData", "nvarchar(100)")};
    session->fixture().exact(trace::CaptureReadSql(path, 15)).returns(
        cols, {{12, "SQL:BatchCompleted", "exec sp_executesql N'select * from T where a = ''x''',N'@p int',@p=1", "app",
                "", "sa", 0, 5, 0, 100, 4711, 57, 0, "Sales", "2026-01-10 12:00:01", "2026-01-10 12:00:01", QVariant()},
               {25, "Lock:Deadlock", "", "app", "", "sa", QVariant(), QVariant(), QVariant(), QVariant(), 4711, 58,
                QVariant(), "Sales", "2026-01-10 12:00:02", QVariant(), "0x01"}});
    TfrmSQLCatch* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    w->dtpFromDate->setDate(threshold.date());
    w->dtpFromTime->setTime(threshold.time());
    const auto mark = Mark();
    w->actRefresh->trigger();
    EXPECT_EQ(From(mark), QStringList({normalizeStatement(trace::TraceFolderSql(Folder, threshold, 15)),
                                       "select SERVERPROPERTY('productversion')", normalizeStatement(trace::CaptureReadSql(path, 15))}));
    EXPECT_EQ(ListRows(w->lstTrace),
              QStringList({"SQL:BatchCompleted|select * from T where a = 'x'|app||sa|0|5|0|100|4711|57|0 - OK|Sales|"
                           "2026-01-10 12:00:01|2026-01-10 12:00:01|",
                           "Lock:Deadlock||app||sa|||||4711|58||Sales|2026-01-10 12:00:02||0x01"}));
    EXPECT_TRUE(w->actCopy->isEnabled());
    // The clipboard rows leave BinaryData out, the Excel rows keep it under the headings.
    EXPECT_EQ(w->ClipboardRows().at(1).size(), 15);
    EXPECT_EQ(w->ExcelRows().at(0).first(), "EventClass");
    EXPECT_EQ(w->ExcelRows().at(2).last(), "0x01");

    // Unchecking the extraction reads again and shows the call whole.
    w->chkExtractSQL->click();
    EXPECT_EQ(w->lstTrace->topLevelItem(0)->text(1),
              "exec sp_executesql N'select * from T where a = ''x''',N'@p int',@p=1");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    qvtest::SessionWindowTest::SavePng(w, "sqlcatch");

    // The row's statement goes to a new index adviser on the same connection, which analyses it
    // (here the scripted session has no plan for it: the adviser says so in its own box).
    QStringList adviserBoxes;
    TfrmIndexAdviser::Message() = [&](const QString& text, int) {
        adviserBoxes << text;
        return IDOK;
    };
    w->lstTrace->topLevelItem(0)->setSelected(true);
    w->actIndexAdviser->trigger();
    TfrmIndexAdviser::Message() = nullptr;
    EXPECT_EQ(adviserBoxes.size(), 1);
    TfrmIndexAdviser* adviser = nullptr;
    for (QWidget* c : main->MDIChildren())
        if (auto* a = qobject_cast<TfrmIndexAdviser*>(c))
            adviser = a;
    ASSERT_TRUE(adviser);
    EXPECT_EQ(adviser->Connection(), conn);
    EXPECT_EQ(adviser->txtSQL->Lines().ToStringList().join("\n"), w->lstTrace->topLevelItem(0)->text(1));
}

TEST_F(CatchWindow, NoRecentFileLeavesTheListEmptyAndSecondOpenComesForward)
{
    const QDateTime threshold(QDate(2026, 1, 10), QTime(0, 0, 0));
    TraceFolderAnswer(Folder, threshold, {{Folder + "old.trc", 0, 0}});
    TfrmSQLCatch* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    w->dtpFromDate->setDate(threshold.date());
    const auto mark = Mark();
    w->actRefresh->trigger();
    EXPECT_EQ(From(mark), QStringList{normalizeStatement(trace::TraceFolderSql(Folder, threshold, 15))});
    EXPECT_EQ(w->lstTrace->topLevelItemCount(), 0);
    EXPECT_TRUE(messages.isEmpty());
    main->action("actViewSQLCatch")->trigger();
    int count = 0;
    for (QWidget* c : main->MDIChildren())
        count += qobject_cast<TfrmSQLCatch*>(c) ? 1 : 0;
    EXPECT_EQ(count, 1);
}

// A server before SQL Server 2017 lists the folder without times: the files tell their own (their
// last events, and the running trace's), and only those at or after the time chosen are read.
struct CatchWindowBefore2017 : CatchWindow {
    void SetUp() override
    {
        productVersion = QStringLiteral("13.0.5026.0");
        CatchWindow::SetUp();
    }
};

TEST_F(CatchWindowBefore2017, OnlyTheFilesWhoseEventsReachTheTimeAreRead)
{
    const QString listing = "exec master.dbo.xp_dirtree N'" + Folder + "', 1, 1";
    session->fixture().exact(listing).returns(
        {column("subdirectory", "nvarchar(260)"), column("depth", "int"), column("file", "int")},
        {{"a.trc", 1, 1}, {"old.trc", 1, 1}, {"run.trc", 1, 1}, {"notes.txt", 1, 1}});
    const QDateTime threshold(QDate(2026, 1, 10), QTime(12, 0, 0));
    const QStringList files{Folder + "a.trc", Folder + "old.trc", Folder + "run.trc"};
    const QString times = trace::TraceFileTimesSql(files, threshold, 13);
    // a.trc ends after the time; old.trc and run.trc before, but run.trc is the running trace's.
    session->fixture().exact(times).returns(
        {column("", "nvarchar(260)"), column("", "int")},
        {{files[0], 1}, {files[1], 0}, {files[2], 0}, {files[2], 1}});
    for (const QString& file : {files[0], files[2]})
        session->fixture().exact(trace::CaptureReadSql(file, 13)).returns({column("EventClass", "int")}, {});
    TfrmSQLCatch* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    w->dtpFromDate->setDate(threshold.date());
    w->dtpFromTime->setTime(threshold.time());
    const auto mark = Mark();
    w->actRefresh->trigger();
    const QStringList sent = From(mark);
    EXPECT_EQ(sent.filter("xp_dirtree"), QStringList{normalizeStatement(listing)});
    EXPECT_EQ(sent.filter("sys.traces"), QStringList{normalizeStatement(times)});
    EXPECT_EQ(sent.filter("xp_cmdshell"), QStringList());
    EXPECT_EQ(sent.filter(QRegularExpression("^select  trc\\.EventClass")),
              QStringList({normalizeStatement(trace::CaptureReadSql(files[0], 13)),
                           normalizeStatement(trace::CaptureReadSql(files[2], 13))}))
        << sent.join("\n---\n").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

} // namespace
