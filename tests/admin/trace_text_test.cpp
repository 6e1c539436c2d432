// The trace statements, the trace file name, the folder choice and the choice of the trace
// files by modification time.
#include "services/options.h"
#include "admin/session/trace_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

TEST(TraceText, FolderChoice)
{
    const struct {
        const char *chosen, *current, *result;
    } cases[] = {
        {"/srv/trc", "", "/srv/trc/"},     // chosen folder gets the separator
        {"/srv/trc/", "/old/", "/srv/trc/"}, // already ending with it
        {"", "/old/", "/old/"},            // cancel keeps the current folder
        {"", "", "/"},                     // cancel without any folder: a lone separator
    };
    for (const auto& c : cases)
        EXPECT_EQ(trace::FolderChoiceResult(c.chosen, c.current), c.result) << c.chosen << "|" << c.current;
}

TEST(TraceText, FilesAtOrAfterTheThresholdOnly)
{
    QTemporaryDir dir;
    const QDateTime threshold(QDate(2026, 1, 10), QTime(12, 0, 0));
    const auto make = [&](const QString& name, const QDateTime& at) {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush(); // a write flushed at close would stamp the file with the current time
        ASSERT_TRUE(f.setFileTime(at, QFileDevice::FileModificationTime));
    };
    make("at.trc", threshold);
    make("before.trc", threshold.addSecs(-1));
    make("later.trc", threshold.addSecs(3600));
    make("other.txt", threshold.addSecs(3600));
    QStringList files = trace::TraceFilesSince(dir.path(), threshold);
    files.sort();
    EXPECT_EQ(files, QStringList({dir.filePath("at.trc"), dir.filePath("later.trc")}));
    EXPECT_TRUE(trace::HasTraceFiles(dir.path()));
}

TEST(TraceText, ChooseFilesAsksForAMissingFolderAndCancelAborts)
{
    const TTrcOption saved = TrcOption;
    QTemporaryDir dir;
    QStringList asked;
    trace::Ui().folder = [&](const QString& title, const QString& start) {
        asked << title + "|" + start;
        return asked.size() == 1 ? QString() : dir.path();
    };
    TrcOption.Path = QStringList{"/no/such/folder/"};
    QStringList files{"x"};
    EXPECT_FALSE(trace::ChooseFiles(QDateTime(), files));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(asked, QStringList{QString::fromUtf8("トレースファイル格納フォルダの選択|")});
    EXPECT_TRUE(trace::ChooseFiles(QDateTime(), files));
    EXPECT_EQ(TrcOption.Path, QStringList{dir.path() + "/"});
    trace::Ui() = {};
    TrcOption = saved;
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
