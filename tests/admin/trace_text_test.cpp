// The trace statements, the trace file name, the server folder typed by the user and the
// choice of the trace files from the server's listing.
#include "services/options.h"
#include "admin/session/trace_text.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(TraceText, FileNameIsFolderTraceAndFourteenDigits)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(trace::TraceFileName("/data/trc/", at), "/data/trc/trace20260304050607");
    EXPECT_EQ(trace::TraceFileName("/", at), "/trace20260304050607");
}

TEST(TraceText, CreateQuotesThePathAsLiteral)
{
    EXPECT_EQ(trace::CreateTraceSql("/tmp/o'brien/trace20260304050607"),
              "declare @trace_id int exec sp_trace_create @trace_id output, 2, N'/tmp/o''brien/trace20260304050607' "
              "select @trace_id go ");
}

TEST(TraceText, EventCallsOfStatementAndLockSets)
{
    const QString plain = trace::SetEventsSql(7, false);
    const QString locks = trace::SetEventsSql(7, true);
    EXPECT_TRUE(plain.startsWith("declare @trace_id int declare @on bit       set @trace_id = 7 set @on = 1 "
                                 "exec sp_trace_setevent @trace_id, 14, 27, @on exec sp_trace_setevent @trace_id, 14, 1, @on "));
    EXPECT_TRUE(plain.endsWith("exec sp_trace_setevent @trace_id, 114, 40, @on select @on\r\ngo"));
    EXPECT_EQ(plain.count("exec sp_trace_setevent"), 152);
    EXPECT_EQ(locks.count("exec sp_trace_setevent"), 152 + 153);
    EXPECT_TRUE(locks.contains("114, 40, @on \r\nexec sp_trace_setevent @trace_id, 23, 13, @on "));
    EXPECT_TRUE(locks.endsWith("exec sp_trace_setevent @trace_id, 189, 57, @on select @on\r\ngo"));
    EXPECT_FALSE(plain.contains(", 23, "));
}

TEST(TraceText, StatusStatements)
{
    for (int status : {0, 1, 2})
        EXPECT_EQ(trace::SetStatusSql(3, status),
                  QString("declare @trace_id int set @trace_id = 3 exec sp_trace_setstatus @trace_id, %1 select @trace_id\r\ngo")
                      .arg(status));
}

TEST(TraceText, TypedServerFolderGetsItsSeparator)
{
    const struct {
        const char *typed, *result;
    } cases[] = {
        {"/var/opt/mssql/trace", "/var/opt/mssql/trace/"},   // a Linux server's folder
        {" /var/opt/mssql/trace/ ", "/var/opt/mssql/trace/"}, // trimmed, already ending with it
        {"C:\\Traces", "C:\\Traces\\"},                      // written the Windows way
        {"D:", "D:\\"},                                       // a drive alone
        {"\\\\files\\trace", "\\\\files\\trace\\"},              // a share the server reaches
        {"   ", ""},                                          // blank: nothing to store
    };
    for (const auto& c : cases)
        EXPECT_EQ(trace::ServerFolder(c.typed), c.result) << c.typed;
}

TEST(TraceText, FolderChoiceStoresTheTypedServerPathAndCancelKeepsTheSetting)
{
    const TTrcOption saved = TrcOption;
    QStringList asked;
    QString answer;
    trace::Ui().folder = [&](const QString& title, const QString& start) {
        asked << title + "|" + start;
        return answer;
    };
    TrcOption.Path = QStringList{"/old/"};
    answer = "";
    EXPECT_FALSE(trace::SelectFolder());
    answer = "  ";
    EXPECT_FALSE(trace::SelectFolder());
    EXPECT_EQ(TrcOption.Path, QStringList{"/old/"});
    answer = "E:\\SQLTrace";
    EXPECT_TRUE(trace::SelectFolder());
    EXPECT_EQ(TrcOption.Path, QStringList{"E:\\SQLTrace\\"});
    EXPECT_EQ(asked, QStringList({QString::fromUtf8("トレースファイル格納フォルダの選択|/old/"),
                                  QString::fromUtf8("トレースファイル格納フォルダの選択|/old/"),
                                  QString::fromUtf8("トレースファイル格納フォルダの選択|/old/")}));

    // A start or refresh without a folder asks first; a cancelled question leaves it empty.
    TrcOption.Path = QStringList();
    asked.clear();
    answer = "";
    EXPECT_EQ(trace::FolderOrAsk(), "");
    answer = "/srv/t";
    EXPECT_EQ(trace::FolderOrAsk(), "/srv/t/");
    EXPECT_EQ(trace::FolderOrAsk(), "/srv/t/"); // set: not asked again
    EXPECT_EQ(asked.size(), 2);
    trace::Ui() = {};
    TrcOption = saved;
}

TEST(TraceText, FolderListingStatementByVersion)
{
    const QDateTime threshold(QDate(2026, 1, 10), QTime(9, 5, 7));
    EXPECT_EQ(trace::TraceFolderSql("/var/o'k/", threshold, 15),
              "select full_filesystem_path, level, case when last_write_time >= '2026-01-10T09:05:07' then 1 else 0 end "
              "from sys.dm_os_enumerate_filesystem(N'/var/o''k/', N'*.trc') where is_directory = 0");
    EXPECT_EQ(trace::TraceFolderSql("C:\\Traces\\", threshold, 12), "exec master.dbo.xp_dirtree N'C:\\Traces\\', 1, 1");
}

TEST(TraceText, FilesOfTheListingAsTheServerNamesThem)
{
    // From version 14: the files of the folder itself (lowest level), every one and the recent ones.
    const trace::TraceFiles v15 = trace::TraceFilesFromRows(
        {{"/t/b.trc", "1", "1"}, {"/t/a.trc", "0", "1"}, {"/t/old.trc", "0", "0"}, {"/t/sub/c.trc", "1", "0"}}, "/t/", 15);
    EXPECT_EQ(v15.all, QStringList({"/t/a.trc", "/t/old.trc"}));
    EXPECT_EQ(v15.recent, QStringList({"/t/a.trc"}));
    EXPECT_TRUE(trace::TraceFilesFromRows({}, "/t/", 15).all.isEmpty());
    // Before: xp_dirtree's names with the file flag and the ending ".trc", every one recent until
    // the files' own times tell.
    const trace::TraceFiles v12 = trace::TraceFilesFromRows(
        {{"sub", "1", "0"}, {"a.TRC", "1", "1"}, {"notes.txt", "1", "1"}, {"b.trc", "1", "1"}}, "C:\\T\\", 12);
    EXPECT_EQ(v12.all, QStringList({"C:\\T\\a.TRC", "C:\\T\\b.trc"}));
    EXPECT_EQ(v12.recent, v12.all);
}

// Before version 14 the files tell their own times: the last event of each file read alone, and
// the running traces' files (their newest events may not be in the file yet) taken as recent.
TEST(TraceText, BeforeTheListingHasTimesTheFilesTellTheirOwn)
{
    const QDateTime threshold(QDate(2026, 1, 10), QTime(9, 5, 7));
    EXPECT_EQ(trace::TraceFileTimesSql({"C:\\T\\a.trc", "C:\\T\\o'k.trc"}, threshold, 12),
              "select N'C:\\T\\a.trc', case when max(isnull(EndTime, StartTime)) >= '2026-01-10T09:05:07' then 1 else 0 end "
              "from ::fn_trace_gettable('C:\\T\\a.trc',1) union all "
              "select N'C:\\T\\o''k.trc', case when max(isnull(EndTime, StartTime)) >= '2026-01-10T09:05:07' then 1 else 0 end "
              "from ::fn_trace_gettable('C:\\T\\o''k.trc',1) union all "
              "select path, case when last_event_time >= '2026-01-10T09:05:07' then 1 else 0 end from sys.traces "
              "where path is not null");
    // SQL Server 2000 has no sys.traces: the files of its defined traces are named by fn_trace_getinfo.
    EXPECT_TRUE(trace::TraceFileTimesSql({"C:\\T\\a.trc"}, threshold, 8)
                    .endsWith(" union all select cast(value as nvarchar(260)), 1 from ::fn_trace_getinfo(default) where property = 2"));
    EXPECT_EQ(trace::TraceFileTimesSql({}, threshold, 12), QString());
    // A file is recent when a row marks it with 1 (a running trace's row may repeat a file's path).
    const QStringList all{"C:\\T\\a.trc", "C:\\T\\b.trc", "C:\\T\\run.trc", "C:\\T\\empty.trc"};
    EXPECT_EQ(trace::RecentFromTimes(all, {{"C:\\T\\a.trc", "1"},
                                           {"C:\\T\\b.trc", "0"},
                                           {"C:\\T\\run.trc", "0"},
                                           {"C:\\T\\empty.trc", "0"},
                                           {"c:\\t\\RUN.trc", "1"},
                                           {"C:\\T\\gone.trc", "1"}}),
              QStringList({"C:\\T\\a.trc", "C:\\T\\run.trc"}));
}

TEST(TraceText, CaptureReadQueryByVersion)
{
    const QString v15 = trace::CaptureReadSql("/t/o'k.trc", 15);
    EXPECT_EQ(v15, "select  trc.EventClass ,trcev.name ,cast(trc.TextData as nvarchar(max)) TextData ,trc.ApplicationName "
                   ",trc.NTUserName ,trc.LoginName ,trc.CPU ,trc.Reads ,trc.Writes ,trc.Duration ,trc.ClientProcessID "
                   ",trc.SPID ,trc.Error ,trc.DatabaseName ,trc.StartTime ,trc.EndTime ,trc.BinaryData "
                   "FROM  ::fn_trace_gettable('/t/o''k.trc',1) trc left outer join (select  trace_event_id ,name "
                   "from  sys.trace_events union select  65534,'Trace Start' union select  65533,'Trace End') trcev "
                   "on trc.EventClass = trcev.trace_event_id  where  trc.EventClass not in (23, 24, 65528)");
    const QString v8 = trace::CaptureReadSql("/t/a.trc", 8);
    // The texts read as Unicode on every version (text would lose what the collation lacks).
    EXPECT_TRUE(v8.contains(",cast(trc.TextData as nvarchar(4000)) TextData "));
    EXPECT_TRUE(v8.contains("left outer join (select 10 trace_event_id,'RPC:Completed' name union select 11,'RPC:Starting' "));
    EXPECT_TRUE(v8.contains("union select 44,'Reserved ' union select 45,'Reserved ' union select 46,'Object:Created' "));
    EXPECT_TRUE(v8.contains("union select 118,'Audit Object Derived Permission' union select  65534,'Trace Start'"));
    EXPECT_FALSE(v8.contains("sys.trace_events"));
}

TEST(TraceText, ErrorCell)
{
    EXPECT_EQ(trace::ErrorText("0"), "0 - OK");
    EXPECT_EQ(trace::ErrorText(""), "");
    EXPECT_EQ(trace::ErrorText("208"), "208");
}
