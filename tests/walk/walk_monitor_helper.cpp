/*
 * Watches a program driven step by step in the same process and writes what it finds as
 * tab-separated WALK lines on standard output. stepStarted marks the statement log, the status
 * text and the visible windows, and the check methods judge what came after those marks. Meanwhile
 * a timer on the GUI thread answers the boxes and dialogs a command opens and nudges a command
 * that stalls. A separate watchdog thread reads the shared context and progress time, and ends the
 * process with every thread's stack when progress() has not been called within the limit.
 */
#include "walk_monitor_helper.h"

#include "connection/ddl_exec.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "platform/db/connection.h"
#include "platform/dropped_errors.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <execinfo.h>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace qvwalk {

namespace {

// Guards g_window and g_command, which the walk replaces through setContext while the watchdog
// thread may be copying them. The two are always taken under one lock, so a report cannot pair one
// step's window with another's command.
std::mutex g_contextMutex;
QString g_window, g_command;
// Written by progress() and read by the watchdog without a lock. It starts at 0, which would look
// like an endless idle time, so start() calls progress() before it starts the thread.
std::atomic<qint64> g_lastProgress{0};
std::atomic<int> g_hangSeconds{15};
// Keeps a line from the watchdog thread from mixing with one the GUI thread is writing.
std::mutex g_outMutex;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The answerer's turn: it looks at the program this often while a step runs.
constexpr qint64 kAnswerTickMs = 40;

// Makes a text fit one field of a report line: a tab would start a new field and a line break a
// new line. The carriage return is dropped rather than marked, so a CR LF pair leaves one mark:
// "a<tab>b<CR><LF>c" becomes "a b ⏎ c".
QString OneLine(QString s)
{
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QString());
    s.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
    return s;
}

// Writes one line of five tab-separated fields: WALK, kind, window, command, detail. The kind is
// the one field not passed through OneLine, so callers must give it without tabs or line breaks.
void WriteLine(const QString& kind, const QString& window, const QString& command, const QString& detail)
{
    const QByteArray line = (QStringLiteral("WALK\t") + kind + QLatin1Char('\t') + OneLine(window) + QLatin1Char('\t') +
                             OneLine(command) + QLatin1Char('\t') + OneLine(detail) + QLatin1Char('\n'))
                                .toUtf8();
    std::lock_guard<std::mutex> lock(g_outMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed line by line because the watchdog ends the process with _Exit, which writes out no
    // buffered output.
    std::fflush(stdout);
}

// Every thread's stack: gdb when it can attach, else each thread prints its own from a signal.
void StackHandler(int)
{
    // At most 64 frames are kept; deeper callers are cut off.
    void* frames[64];
    const int n = backtrace(frames, 64);
    char head[64];
    const int len = std::snprintf(head, sizeof head, "--- thread %ld\n", long(syscall(SYS_gettid)));
    if (len > 0)
        (void)!write(2, head, size_t(len));
    // Writes straight to standard error without building an array of strings on the heap, since
    // the interrupted thread may have been inside the allocator.
    backtrace_symbols_fd(frames, n, 2);
}

void PrintAllStacks()
{
    // The order of the redirections matters: gdb's output first goes to this process's standard
    // error, and only then is gdb's own error stream thrown away. The timeout keeps a gdb that
    // cannot finish from holding the report for more than about a minute.
    const std::string cmd = "timeout 60 gdb -q -batch -nx -p " + std::to_string(getpid()) +
                            " -ex 'set pagination off' -ex 'thread apply all bt' 1>&2 2>/dev/null";
    if (std::system(cmd.c_str()) == 0)
        return;
    // The handler must be in place before the first signal is sent: SIGUSR2 ends a process that
    // has not set one.
    std::signal(SIGUSR2, StackHandler);
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            // The entries "." and ".." give 0 here and are skipped by the test below; the other
            // names are thread ids.
            const long tid = std::atol(e->d_name);
            if (tid > 0) {
                syscall(SYS_tgkill, getpid(), tid, SIGUSR2);
                // A tenth of a second for the thread to print its stack before the next one is
                // signalled, so that the stacks come out one after another.
                usleep(100000);
            }
        }
        closedir(d);
    }
}

// A caption as the user reads it, without its Alt key. The bracketed form goes first: "終了(&X)"
// gives "終了" and "E&xit" gives "Exit", while removing the & first would leave "終了(X)".
QString PlainText(const QString& caption)
{
    QString t = caption;
    t.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    t.remove(QLatin1Char('&'));
    return t.trimmed();
}

// Makes a text usable as part of a file name: letters and digits of any script stay, so Japanese
// titles remain readable, and "qv::TfrmSQL" becomes "qv__TfrmSQL". Cut at 60 characters so that a
// long title cannot make the name too long.
QString Sanitised(const QString& s)
{
    QString out;
    for (const QChar c : s)
        out += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) ? c : QLatin1Char('_');
    return out.left(60);
}

} // namespace

// ---- allow-list -----------------------------------------------------------------------------

const QList<AllowEntry>& AllowList()
{
    // Each entry is a window class, the box's text and the reason it may appear. %v stands for one
    // or more characters of any kind, and the rest must match exactly, line breaks and punctuation
    // included. AllowedReason returns the first entry that fits, so where two could match the same
    // box the earlier one gives the reason.
    static const QList<AllowEntry> list = {
        // ---- questions before a change, a clear, a drop or a close: answered one way on one run,
        // the other way on another
        {"main window", "ツールバーの位置を初期化します。よろしいですか？", "the question before the tool bars go back to their places"},
        {"qv::TfrmObject", "オブジェクトを削除しますか？", "the question before a drop from the tree or the list"},
        {"qv::TfrmObject", "データベースをデタッチしますか？", "the question before a detach from the tree"},
        {"qv::TfrmTable", "オブジェクトを削除しますか？", "the question before the table window's drop"},
        {"qv::TfrmView", "オブジェクトを削除しますか？", "the question before the view window's drop"},
        {"qv::TfrmSource", "オブジェクトを削除しますか？", "the question before the source window's drop"},
        {"qv::TfrmTrigger", "オブジェクトを削除しますか？", "the question before the trigger window's drop"},
        {"qv::TfrmIndex", "オブジェクトを削除しますか？", "the question before the index window's drop"},
        {"qv::TfrmConst", "オブジェクトを削除しますか？", "the question before the constraint window's drop"},
        {"qv::TfrmSynonym", "オブジェクトを削除しますか？", "the question before the synonym window's drop"},
        {"qv::TfrmSeq", "オブジェクトを削除しますか？", "the question before the sequence window's drop"},
        {"qv::TfrmTable", "情報が変更されています。コンパイルしますか？", "the question before a changed table window closes"},
        {"qv::TfrmView", "情報が変更されています。コンパイルしますか？", "the question before a changed view window closes"},
        {"qv::TfrmSource", "情報が変更されています。コンパイルしますか？", "the question before a changed source window closes"},
        {"qv::TfrmTrigger", "情報が変更されています。コンパイルしますか？", "the question before a changed trigger window closes"},
        {"qv::TfrmConst", "情報が変更されています。コンパイルしますか？", "the question before a changed constraint window closes"},
        {"qv::TfrmSynonym", "情報が変更されています。コンパイルしますか？", "the question before a changed synonym window closes (its refused CREATE kept the change)"},
        {"qv::TfrmIndex", "情報が変更されています。コンパイルしますか？", "the question before a changed index window closes (the typed walk closes it without its changes)"},
        {"qv::TfrmSeq", "情報が変更されています。コンパイルしますか？", "the question before a changed sequence window closes (the typed walk closes it without its changes)"},
        {"qv::TfrmSchema", "情報が変更されています。コンパイルしますか？", "the question before a changed schema window closes (the typed walk closes it without its changes)"},
        {"qv::TfrmUser", "情報が変更されています。コンパイルしますか？", "the question before a changed user window closes (the typed walk closes it without its changes)"},
        {"qv::TfrmRole", "情報が変更されています。コンパイルしますか？", "the question before a changed role window closes (the typed walk closes it without its changes)"},
        {"qv::TfrmLogin", "情報が変更されています。コンパイルしますか？", "the question before a changed login window closes (the typed walk closes it without its changes)"},
        {"qv::TfrmJob", "情報が変更されています。コンパイルしますか？", "the question before a changed job window closes (the typed walk closes it without its changes)"},
        {"qv::Tfrmjobschedule", "情報が変更されています。コンパイルしますか？", "the question before a changed schedule window closes (the typed walk closes it without its changes)"},
        {"qv::TfrmView", "全ての変更を取り消しますか？", "the question before the view window's 戻す discards the changes"},
        {"qv::TfrmSource", "全ての変更を取り消しますか？", "the question before the source window's 戻す discards the changes"},
        {"qv::TfrmTrigger", "全ての変更を取り消しますか？", "the question before the trigger window's 戻す discards the changes"},
        {"qv::TfrmTable", "抽出条件・ソート順をクリアしますか？", "the question before the data page's conditions are cleared"},
        {"qv::TfrmTable", "データを生成します。よろしいですか？", "the data generator's question before its run"},
        {"qv::TfrmView", "抽出条件・ソート順をクリアしますか？", "the question before the data page's conditions are cleared"},
        // ---- a command run on a window the walk has not filled in names the input it lacks
        {"qv::TfrmTable", "名前を入力して下さい。", "作成 (or the close's compile) of a new table without a name"},
        {"qv::TfrmView", "名前を入力して下さい。", "作成 of a new view without a name"},
        {"qv::TfrmSource", "名前を入力して下さい。", "作成 of a new procedure without a name"},
        {"qv::TfrmTrigger", "名前を入力して下さい。", "作成 of a new trigger without a name"},
        {"qv::TfrmConst", "列を指定して下さい。", "作成 of a new constraint without a column"},
        {"qv::TfrmRestore", "バックアップファイルを1つ以上指定してください。", "実行 of the restore without a backup file"},
        {"qv::TfrmLoader", "対象ファイルを選択して下さい。", "実行 of the bulk copy without a file"},
        {"qv::TfrmComp", "比較先が同一の場所を示しています。", "the comparison run at its defaults (both sides the same database) says so"},
        {"qv::TfrmTable", "この結果セットには書き込み出来ません。\n%v には主キー（一意なキー）がありません。",
         "a table without a key opened on its data page with editing on says so"},
        // ---- notices of a command the walk ran
        {"qv::TfrmObject", "オブジェクトが削除されました。", "the notice after a drop the walk confirmed"},
        {"qv::TfrmObject", "インデックスを%vしますか？\n(%v)", "the question before an index maintenance command"},
        {"qv::TfrmObject", "下記の閾値でインデックスを再編成/再構築しますか？\n%v", "the question before the automatic index maintenance"},
        {"qv::TfrmObject", "インデックスの%vが完了しました。\n%v", "the notice after an index maintenance command the walk confirmed"},
        {"qv::TfrmObject", "下記の閾値でインデックスが再編成/再構築されました。\n%v", "the notice after the automatic index maintenance"},
        {"qv::TfrmTable", "オブジェクトが削除されました。", "the notice after a drop the walk confirmed"},
        {"qv::TfrmView", "オブジェクトが削除されました。", "the notice after a drop the walk confirmed"},
        {"qv::TfrmSource", "オブジェクトが削除されました。", "the notice after a drop the walk confirmed"},
        {"qv::TfrmTrigger", "オブジェクトが削除されました。", "the notice after a drop the walk confirmed"},
        {"qv::TfrmIndex", "オブジェクトが削除されました。", "the notice after a drop the walk confirmed"},
        {"qv::TfrmConst", "オブジェクトが削除されました。", "the notice after a drop the walk confirmed"},
        {"qv::TfrmSynonym", "オブジェクトが削除されました。", "the notice after a drop the walk confirmed"},
        {"qv::TfrmSeq", "オブジェクトが削除されました。", "the notice after a drop the walk confirmed"},
        {"qv::TfrmObject", "デタッチを実行しました。", "the notice after a detach the walk confirmed"},
        {"qv::TfrmBackup", "データベース [%v] のバックアップが完了しました。", "the notice after a backup the walk ran"},
        {"*", "Qorvel情報のサイトから応答がありませんでした。\n%v\n%v\nページをブラウザで開きますが、表示されないことがあります。",
         "the news command, run by its key from any window: the test machine reaches no web site"},
        {"*", "ブラウザでページを開けませんでした。\n%v", "the news command's page: the test machine opens no browser"},
        {"qv::TfrmDbList", "スクリプトが出力されました。", "the notice after the script output of every database"},
        {"qv::TfrmJobList", "スクリプトが出力されました。", "the notice after the script output of every job"},
        {"qv::TfrmUserList", "スクリプトが出力されました。", "the notice after the script output of every login"},
        {"qv::TfrmStorage", "スクリプトが出力されました。", "the notice after the script output of every file group"},
        {"qv::TfrmObject", "システムデータベース [%v] はデタッチできません。", "detach on a system database's node is refused before any statement"},
        {"qv::TfrmSource", "コンパイルは正常に終了しました。", "the notice after a compile of an unchanged procedure or function"},
        {"qv::TfrmTrigger", "コンパイルは正常に終了しました。", "the notice after a compile of an unchanged trigger"},
        {"qv::TfrmTable", "指定した条件のSELECT文を、\nクリップボードに出力しました。", "the data page's copy of its SELECT to the clipboard"},
        {"qv::TfrmView", "指定した条件のSELECT文を、\nクリップボードに出力しました。", "the data page's copy of its SELECT to the clipboard"},
        {"qv::TfrmSQLCatch", "トレースを開始します。", "the notice before the statement catcher starts its trace"},
        {"qv::TfrmSQLCatch", "トレースを開始しました。", "the confirmation after the trace started"},
        {"qv::TfrmSQLCatch", "トレースを停止しました。", "the confirmation after the trace stopped"},
        {"qv::TfrmSQLCRUD", "トレースを開始しました。", "the confirmation after the trace started"},
        {"qv::TfrmSQLCRUD", "トレースを停止しました。", "the confirmation after the trace stopped"},
        {"qv::TfrmSQLCatch", "トレースが開始されていません。", "stop in a window that has created no trace (its folder question was not answered)"},
        {"qv::TfrmSQLCRUD", "トレースが開始されていません。", "stop in a window that has created no trace (its folder question was not answered)"},
        // ---- the server's refusals, shown as the server says them
        {"qv::TfrmView", "コンパイルエラーが発生しました。", "the server refused the view's CREATE (the part changes-refused)"},
        {"qv::TfrmSource", "コンパイルエラーが発生しました。", "the server refused the procedure's or function's CREATE (the part changes-refused)"},
        {"qv::TfrmTrigger", "コンパイルエラーが発生しました。", "the server refused the trigger's CREATE (the part changes-refused)"},
        {"qv::TfrmTable", "[FreeTDS][SQL Server]Could not drop object 'dbo.Customers' because it is referenced by a FOREIGN KEY constraint.",
         "the drop of a table that another table's foreign key references"},
        {"qv::TfrmTable", "[FreeTDS][SQL Server]Drop table operation failed on table 'SalesDemo.dbo.%v' because it is not a supported operation on system-versioned temporal tables.",
         "the drop of a system-versioned table or of its history table (PriceList, PriceListHistory)"},
        {"qv::TfrmTable", "システムバージョン管理の履歴テーブルは再作成できません（サーバーがテーブルの削除を拒否します）。\n先に元のテーブルのバージョン管理を解除してください。",
         "a change that would re-create a history table (PriceListHistory), refused before anything is sent"},
        // ---- a changed system-versioned table
        {"qv::TfrmTable", "テンポラルテーブルとして作成する場合は、権限タブとテンポラルタブ以外の情報を変更できません。",
         "the walk changed the definition page of a system-versioned table: it applies only its privileges and temporal pages"},
        {"qv::TfrmTable", "テーブルの再作成中にエラーが発生したため、処理を中断しました。%v",
         "a re-creation that the server refused reports where the rows are kept"},
        // ---- the random pass: a value typed into a result cell that the field's type cannot take
        {"qv::TfrmSQL", "'%v' は %v の値として正しくありません", "a typed value the field's type cannot take is refused with the field's name"},
        {"qv::TfrmSQL", "クリップボードに出力しました。", "the confirmation of a copy to the clipboard"},
        {"qv::TfrmSQL", "CSVを出力しました。", "the confirmation of a CSV export of the result"},
        {"qv::TfrmSQL", "ファイルに出力しました。", "the confirmation of an Excel export of the result"},
        {"qv::TfrmSQL", "レコードを削除しますか？", "the question before the result grid deletes the current row"},
        {"qv::TfrmSQL", "選択されたレコードをすべて削除してよいですか？", "the question before the result grid deletes the selected rows"},
        {"qv::TfrmTable", "列の名前を指定して下さい。", "a column row of the column grid left without a name"},
        {"qv::TfrmTable", "列の型を指定して下さい。", "a named column row of the column grid left without a type"},
        {"qv::TfrmTable", "項目列を１つ以上指定して下さい。", "every column row of the column grid left without a name"},
        {"qv::TfrmTable", "'%v' は %v の値として正しくありません", "a typed value the field's type cannot take is refused with the field's name"},
        // ---- the job window's grids: a typed cell the statements cannot carry is refused with the
        // cell's name (the typed walk types a name, then a number, a date, a time into an empty cell)
        {"qv::TfrmJob", "「%v」は一覧から選択して下さい。", "a typed choice that is not in the cell's list is refused with the cell's name"},
        {"qv::TfrmJob", "「%v」には日付を yyyy/mm/dd の形 (1990/01/01 以降) で入力して下さい。", "a typed start date that is no date is refused with the cell's name"},
        {"qv::TfrmJob", "「%v」には時刻を hh:mm:ss の形で入力して下さい。", "a typed start time that is no time is refused with the cell's name"},
        // ---- the program's exit with a changed window open (the random pass leaves them changed)
        {"main window", "情報が変更されています。コンパイルしますか？", "the question before a changed definition window closes with the program"},
        {"main window", "未確定の変更があります。コミットしますか？",
         "the exit with rows the random pass changed in a result grid inside the session's open transaction"},
        // The exit answers a window's question each button in turn, counted with the same
        // question met before; when its turn is はい, the changed window applies first, and a
        // column grid the random pass left without a name or a type is refused by the window's
        // own checks, as on its 作成: the window stays, and the exit asks again (answered いいえ).
        {"main window", "列の名前を指定して下さい。", "the exit applies a changed table window whose column grid has a row without a name"},
        {"main window", "列の型を指定して下さい。", "the exit applies a changed table window whose column grid has a named row without a type"},
        {"main window", "項目列を１つ以上指定して下さい。", "the exit applies a changed table window whose column grid has no named row"},
        // ---- the walk's own planted window (detector_test.cpp)
        {"TPlantWindow", "植えた質問をしますか？", "the planted question of three buttons"},
        {"TPlantWindow", "別の質問をしますか？", "the planted second question"},
    };
    return list;
}

// Returns the reason of the first entry whose window class and text fit the box, or an empty
// string, which answer() reports as an unexpected box. An entry's reason must therefore not be
// empty.
QString AllowedReason(const QString& window, const QString& shown)
{
    const QString cls = WindowClassOf(window);
    QString text = shown; // a line break is one, however the program writes it
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const AllowEntry& e : AllowList()) {
        // "*": a box of a main-window command, which a key runs from whatever window is in front.
        if (qstrcmp(e.window, "*") != 0 && cls != QString::fromUtf8(e.window))
            continue;
        // A text without %v is compared as it stands, with no pattern built for it.
        const QString exact = QString::fromUtf8(e.text);
        if (!exact.contains(QLatin1String("%v"))) {
            if (exact == text)
                return QString::fromUtf8(e.reason);
            continue;
        }
        // The fixed pieces are escaped one by one, since texts such as "[%v]" or "(%v)" hold
        // characters a pattern would read as its own. "データベース [%v] の…" splits into "データベース [" and
        // "] の…", and joining them with ".+?" lets a name of at least one character stand between.
        QStringList parts = exact.split(QStringLiteral("%v"));
        for (QString& p : parts)
            p = QRegularExpression::escape(p);
        const QString pattern = parts.join(QStringLiteral(".+?"));
        // Anchored at both ends, so a box with more text than the entry is not let through. The
        // dot also matches line breaks because some values, such as a server's message, can run
        // over several lines.
        if (QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'), QRegularExpression::DotMatchesEverythingOption).match(text).hasMatch())
            return QString::fromUtf8(e.reason);
    }
    return {};
}

// ---- monitor --------------------------------------------------------------------------------

Monitor::Monitor() = default;

Monitor& Monitor::instance()
{
    static Monitor* m = new Monitor; // lives to the process's end (the watchdog reads it)
    return *m;
}

// Sets the starting marks for the log, the record and the dropped errors, so that what was there
// before the walk is not held against it, then starts the answer timer and the watchdog. It starts
// one watchdog thread per call.
void Monitor::start(int hangSeconds, const QString& recordPath)
{
    // A positive number in the environment wins over the argument; an unset, unreadable, zero or
    // negative value leaves hangSeconds in force.
    bool ok = false;
    const int env = qEnvironmentVariableIntValue("QORVEL_WALK_HANG_SECONDS", &ok);
    g_hangSeconds = ok && env > 0 ? env : hangSeconds;
    m_record = recordPath;
    m_log = qEnvironmentVariable("QORVEL_WALK_LOG");
    if (!m_log.isEmpty())
        m_logSeen = QFileInfo(m_log).size();
    m_dropsSeen = int(qv::DroppedErrors().size());
    if (!m_record.isEmpty())
        m_recordSeen = QFileInfo(m_record).size();
    // Icons are recognised later by cache key, which copies of an icon share. m_images takes every
    // main image, m_tiles just those with no entry of their own, and it is m_tiles that
    // checkAction and checkImages look up.
    for (int i = 0; i < qv::kMainImageCount; ++i) {
        m_images.insert(qv::imgMain(i).cacheKey(), i);
        if (!qv::mainImageEntry(i))
            m_tiles.insert(qv::imgMain(i).cacheKey(), i);
    }
    // Sets the hang clock to now; from its first value of 0 the watchdog would report a hang at
    // its first look.
    progress();
    m_timer = new QTimer(this);
    m_timer->setInterval(kAnswerTickMs);
    connect(m_timer, &QTimer::timeout, this, &Monitor::answerTick);
    m_timer->start();
    // The statements the program waits for are counted (stalledStep stops its clock meanwhile).
    if (const qv::db::StatementWaiter program = qv::db::CurrentStatementWaiter())
        qv::db::SetStatementWaiter([this, program](const qv::db::StatementWait& w) {
            // Counts the waits in progress rather than setting a flag, so a wait begun inside
            // another does not clear the outer one's mark. answerTick reads the count and holds
            // back the stall clock while it is above zero.
            ++m_statementsWaited;
            // Takes the wait off the count on leaving the function, also when the program's waiter
            // leaves by an exception; a count left above zero would stop the stall clock for good.
            struct Done {
                std::atomic<int>& n;
                ~Done() { --n; }
            } done{m_statementsWaited};
            return program(w);
        });
    // gdb started by the watchdog may attach to this process.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // Detached because the loop never returns: it runs until the process ends, or ends the process
    // itself.
    std::thread([this] { watchdog(); }).detach();
}

// Applies from the watchdog's next look, at most about a quarter of a second later, and counts
// from the last progress, not from this call.
void Monitor::setHangSeconds(int seconds) { g_hangSeconds = seconds; }

// Runs on its own thread because a hang usually means that the GUI thread no longer turns its
// loop, so no timer there could report it.
void Monitor::watchdog()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // With a limit of 15 s, an idle time of 14999 ms goes on waiting and 15000 ms is reported.
        // With a look every 250 ms, a hang is reported up to about that much after the limit.
        const qint64 idle = NowMs() - g_lastProgress.load();
        if (idle < qint64(g_hangSeconds.load()) * 1000)
            continue;
        // Copied under the lock and used after it is released, so that the slow stack printing
        // below does not hold up setContext.
        QString w, c;
        {
            std::lock_guard<std::mutex> lock(g_contextMutex);
            w = g_window;
            c = g_command;
        }
        // Written directly and not through fail(), so a hang is never turned into a known fault.
        WriteLine(QStringLiteral("fail"), w, c,
                  QStringLiteral("hang: no progress for %1 s (stacks of every thread on standard error)").arg(idle / 1000));
        // A second line of its own kind, with no detail, lets a reader of the output tell a hang
        // from other failures without parsing the text.
        WriteLine(QStringLiteral("hang"), w, c, QString());
        std::fprintf(stderr, "walk: hang in window \"%s\", command \"%s\"; every thread's stack:\n",
                     w.toUtf8().constData(), c.toUtf8().constData());
        std::fflush(stderr);
        PrintAllStacks();
        std::fflush(stderr);
        // Leaves at once with status 70, running no destructors or exit handlers: those could wait
        // for the very threads that are stuck.
        std::_Exit(70);
    }
}

// Names the window and command that later report lines belong to. It also counts as progress, so
// each new context gets the full hang limit.
void Monitor::setContext(const QString& window, const QString& command)
{
    {
        std::lock_guard<std::mutex> lock(g_contextMutex);
        g_window = window;
        g_command = command;
    }
    progress();
}

// Returns a copy made under the lock; a reference would be read after the lock is gone.
QString Monitor::window() const
{
    std::lock_guard<std::mutex> lock(g_contextMutex);
    return g_window;
}

QString Monitor::command() const
{
    std::lock_guard<std::mutex> lock(g_contextMutex);
    return g_command;
}

// Restarts the hang clock. The answer timer does not call it, so a program whose event loop still
// turns but whose command never ends is caught by the watchdog all the same.
void Monitor::progress() { g_lastProgress = NowMs(); }

// Takes the marks the step's checks compare with. The log is read first: statements logged before
// the step still meet the deny list and move the transaction state, and are then cleared so that
// they do not count as the step's own. The copy of the transaction state is taken after that
// reading, or it would miss them.
void Monitor::stepStarted()
{
    readStatementLog();
    m_stepStatements.clear();
    m_transactionsAtStep = m_transactions;
    if (qv::TfrmMain* main = qv::TfrmMain::instance())
        m_statusBefore = main->stsMain()->panelText(2);
    // -1 means the step has not yet waited for its user; noteWait sets it once.
    m_firstWait = -1;
    // Both clocks start at the same moment, so the first timer turn of the step is measured from
    // here and not from the last tick before it.
    m_stepStart = m_stallTick = NowMs();
    m_stallLevel = 0;
    m_stallSeen.clear();
    // The windows already visible are remembered, so that a window appearing later can be taken
    // for one the command opened and may be waiting on.
    m_stepWindows.clear();
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible())
            m_stepWindows << t;
}

// Zero means that no step is running: answerTick then moves no clock, and noteWait and stalledStep
// return at once. Modal dialogs are still answered between steps.
void Monitor::stepEnded() { m_stepStart = 0; }

// Keeps the number of statements the step had sent when it first waited for its user. If three had
// been read by then, m_firstWait is 3 and the statements at 0 to 2 came before the wait. Later
// waits of the same step leave it as it is.
void Monitor::noteWait()
{
    if (m_stepStart == 0 || m_firstWait >= 0)
        return;
    // The log is read just before counting, otherwise statements already sent but not yet read
    // would seem to follow the wait.
    readStatementLog();
    m_firstWait = int(m_stepStatements.size());
}

// Copies the context under its lock and releases that before WriteLine takes the output lock, so
// the two locks are never held together here.
void Monitor::emitLine(const QString& kind, const QString& detail)
{
    QString w, c;
    {
        std::lock_guard<std::mutex> lock(g_contextMutex);
        w = g_window;
        c = g_command;
    }
    WriteLine(kind, w, c, detail);
}

// Reports a failure under the current context, unless the table of known faults has an entry for
// this window, command and detail; it then goes out as kind "known", with the fault's text added.
void Monitor::fail(const QString& detail)
{
    if (const KnownFault* k = KnownFaultFor(window(), command(), detail)) {
        emitLine(QStringLiteral("known"), QStringLiteral("%1 (known open fault: %2)").arg(detail, QString::fromUtf8(k->fault)));
        return;
    }
    emitLine(QStringLiteral("fail"), detail);
}

// One line per kind of check with the number of times it ran, such as "12 allow-list", so that a
// report without failures can be told from one whose checks had nothing to look at.
void Monitor::emitChecks()
{
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it)
        emitLine(QStringLiteral("checks"), QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
}

// Takes in what the statement log gained since the last reading, adds it to the step's statements
// and holds each statement against the deny list. It may be called at any moment: with no log, or
// nothing new in it, it changes nothing.
void Monitor::readStatementLog()
{
    if (m_log.isEmpty())
        return;
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= m_logSeen)
        return;
    f.seek(m_logSeen);
    QByteArray bytes = f.readAll();
    // A line still being written is left for the next reading. From "abc\nde" the last break is at
    // 3, so four bytes are taken, m_logSeen moves on by 4 and "de" is read again later with its
    // rest.
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0)
        return;
    bytes.truncate(end + 1);
    m_logSeen += end + 1;
    for (const LoggedStatement& st : ParseStatementLog(QString::fromUtf8(bytes))) {
        m_stepStatements << st;
        // Followed for events too, before they are skipped below, so the transaction state sees
        // every entry in the order of the log.
        m_transactions.follow(st);
        if (st.event)
            continue;
        checked(QStringLiteral("deny list"));
        if (const QString why = DeniedReason(st.text); !why.isEmpty())
            fail(QStringLiteral("a statement no user action may send (%1): [%2] %3").arg(why, st.database, st.text.left(300)));
    }
}

// Judges the step's statements as a whole: it must run before the next stepStarted clears them. It
// looks at re-creations outside a transaction, at the automatic transactions, and at whether the
// status bar's words match what was sent.
void Monitor::checkStepStatements()
{
    readStatementLog();
    // n receives the number of re-creations examined. The transaction state at the step's start
    // goes in as well, because a transaction opened by an earlier step has no begin among this
    // step's statements.
    int n = 0;
    for (const QString& o : UnguardedRecreations(m_stepStatements, &n, m_transactionsAtStep))
        fail(QStringLiteral("%1 is dropped and created again outside a transaction").arg(o));
    // Added even when n is 0, so the check has its line in emitChecks with a count of 0 instead of
    // being absent.
    m_checks[QStringLiteral("drop and re-create in a transaction")] += n;
    // The rule that a begin follows each commit and rollback holds only while the program's
    // automatic transaction option is on.
    if (qv::qvOption.AutoTran) {
        int kept = 0;
        for (const QString& f : TransactionsNotKept(m_stepStatements, &kept))
            fail(QStringLiteral("automatic transactions: ") + f);
        m_checks[QStringLiteral("a begin follows each commit and rollback")] += kept;
    }
    // What コミット and ロールバック say they did reached the server.
    if (qv::TfrmMain* main = qv::TfrmMain::instance()) {
        const QString status = main->stsMain()->panelText(2);
        for (const bool commit : {true, false}) {
            const QString said = commit ? QStringLiteral("のトランザクションを COMMIT しました。")
                                        : QStringLiteral("のトランザクションを ROLLBACK しました。");
            // A text unchanged since the step began is normally an earlier step's and says nothing
            // about this one. When the command itself is コミット or ロールバック it is checked even so,
            // since a second commit in a row can leave exactly the same words.
            if (!status.endsWith(said) || (status == m_statusBefore && !command().contains(commit ? QStringLiteral("コミット")
                                                                                                   : QStringLiteral("ロールバック"))))
                continue;
            checked(QStringLiteral("what コミット and ロールバック say is sent"));
            if (!TransactionEndSent(m_stepStatements, commit))
                fail(QStringLiteral("the status bar says \"%1\" and no %2 was sent").arg(status, commit ? QStringLiteral("commit") : QStringLiteral("rollback")));
        }
    }
}

// Reports two things gathered since the last call: errors the program dropped, and statements
// written to the record file. Each is reported once, because both marks are moved past what was
// read.
void Monitor::checkAfterStep()
{
    readStatementLog();
    const QStringList drops = qv::DroppedErrors();
    // The list is read from the last mark: with 2 errors seen and 5 in the list, those at 2, 3 and
    // 4 are reported and the mark becomes 5.
    for (int i = m_dropsSeen; i < drops.size(); ++i)
        fail(QStringLiteral("dropped error: ") + drops[i]);
    m_dropsSeen = int(drops.size());
    if (m_record.isEmpty())
        return;
    QFile f(m_record);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= m_recordSeen)
        return;
    f.seek(m_recordSeen);
    const QString text = QString::fromUtf8(f.readAll());
    m_recordSeen = f.size();
    // One entry per statement: "-- database <db>, <time>" / the statement / "go".
    const QStringList entries = text.split(QStringLiteral("\ngo\n"), Qt::SkipEmptyParts);
    for (const QString& e : entries) {
        QString statement = e.section(QLatin1Char('\n'), 1).trimmed();
        // The first line up to its comma, less the 12 characters of "-- database ": "-- database
        // SalesDemo, 10:15" gives "SalesDemo".
        const QString db = e.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(','), 0, 0).mid(12);
        fail(QStringLiteral("unanswered statement [%1]: %2").arg(db, statement.left(300)));
    }
}

// Checks that a window fits, saves its picture and looks at its images. Without a main window
// there is nothing to measure against and only the last two are done.
void Monitor::checkWindow(QWidget* w, const QString& name, bool dialog)
{
    qv::TfrmMain* main = qv::TfrmMain::instance();
    if (main) {
        // A dialog may be as large as the whole main window, while an MDI child has just the
        // client area inside it. The size compared includes the window's frame, and a size equal
        // to the room still fits.
        const QSize room = dialog ? main->size() : main->mdiArea()->viewport()->size();
        const QSize size = w->frameGeometry().size();
        if (size.width() > room.width() || size.height() > room.height())
            fail(QStringLiteral("window %1×%2 does not fit in the main window's client area %3×%4")
                     .arg(size.width()).arg(size.height()).arg(room.width()).arg(room.height()));
    }
    savePng(w, name);
    checkImages(w, name);
}

// An action without an icon passes. A numbered tile is reported once per image index and caption
// for the whole run, so a command that appears in many windows gives one failure and not one for
// each.
void Monitor::checkAction(QAction* a, const QString& where)
{
    if (!a || a->icon().isNull())
        return;
    const auto it = m_tiles.constFind(a->icon().cacheKey());
    // The insertion and the failure are one statement joined by a comma, so both depend on this
    // condition; splitting them needs braces.
    if (it != m_tiles.constEnd() && !m_tileReported.contains(qMakePair(*it, PlainText(a->text()))))
        m_tileReported.insert(qMakePair(*it, PlainText(a->text()))), fail(QStringLiteral("%1: action \"%2\" has image index %3, which has no drawn image (a numbered tile)")
                 .arg(where, PlainText(a->text()))
                 .arg(*it));
}

void Monitor::checkImages(QWidget* root, const QString& name)
{
    // Three ways to reach an action, because a widget or tool bar can show one that is not its
    // child: the children, the root's own list, and each tool bar's list. An action met twice is
    // still reported once, through m_tileReported.
    for (QAction* a : root->findChildren<QAction*>())
        checkAction(a, name);
    for (QAction* a : root->actions())
        checkAction(a, name);
    for (QToolBar* t : root->findChildren<QToolBar*>())
        for (QAction* a : t->actions())
            checkAction(a, name);
    for (QToolButton* b : root->findChildren<QToolButton*>()) {
        const auto it = m_tiles.constFind(b->icon().cacheKey());
        // The tool tip comes before the text as the label, since a tool button often shows only
        // its image.
        const QString label = b->toolTip().isEmpty() ? PlainText(b->text()) : PlainText(b->toolTip());
        if (!b->icon().isNull() && it != m_tiles.constEnd() && !m_tileReported.contains(qMakePair(*it, label)))
            m_tileReported.insert(qMakePair(*it, label)), fail(QStringLiteral("%1: button \"%2\" has image index %3, which has no drawn image (a numbered tile)")
                     .arg(name, label)
                     .arg(*it));
    }
}

// Does nothing unless a picture folder is set in the environment. The name is built from the part,
// a running number and the window's name: the seventh picture of part "main", of a box, is
// "main_007_box.png".
void Monitor::savePng(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QORVEL_WALK_PNG_DIR");
    if (dir.isEmpty() || !w)
        return;
    QDir().mkpath(dir);
    const QString part = qEnvironmentVariable("QORVEL_WALK_PART");
    const QString path = QStringLiteral("%1/%2_%3_%4.png")
                             .arg(dir, Sanitised(part))
                             .arg(++m_pngs, 3, 10, QLatin1Char('0'))
                             .arg(Sanitised(name));
    // The png line is written only for a file that was really saved; a picture that failed has
    // still used up its number.
    if (w->grab().save(path))
        emitLine(QStringLiteral("png"), path);
}

// The task bar's actions and the ウィンドウ menu's entries at this moment, to be compared by
// checkListing after a close. Without a main window both lists are empty.
Listing Monitor::listing() const
{
    Listing l;
    qv::TfrmMain* main = qv::TfrmMain::instance();
    if (!main)
        return l;
    for (QAction* a : main->tolTask()->actions())
        l.taskButtons << a;
    if (QMenu* win = main->menu(QStringLiteral("mnuWindow"))) {
        emit win->aboutToShow(); // the menu fills its window entries when it opens
        // Only entries carrying the windowItem property are windows; the rest are the menu's own
        // commands. The text after the first space is kept, so "3 Orders" becomes "Orders" and a
        // different leading word does not make the same window look new.
        for (QAction* a : win->actions())
            if (a->property("windowItem").toBool() && !a->isSeparator())
                l.windowItems << a->text().section(QLatin1Char(' '), 1);
    }
    return l;
}

// Compares the lists after a close with those taken before the window was opened: what is there
// now and was not before has been left behind. Entries that disappeared are not reported.
void Monitor::checkListing(const Listing& before, const QString& name)
{
    // Without this a closed window waiting for its deferred deletion could still be listed and be
    // reported wrongly.
    settle();
    const Listing now = listing();
    for (const QPointer<QAction>& a : now.taskButtons)
        if (a && !before.taskButtons.contains(a))
            fail(QStringLiteral("%1 closed, but the task bar still shows \"%2\"").arg(name, a->text().isEmpty() ? a->toolTip() : a->text()));
    // Each title found is taken out of the copy, so equal titles are counted: with "Orders" once
    // before and twice now, the second one finds no partner and fails.
    QStringList old = before.windowItems;
    for (const QString& t : now.windowItems)
        if (!old.removeOne(t))
            fail(QStringLiteral("%1 closed, but the ウィンドウ list still shows \"%2\"").arg(name, t));
}

// Lets closes finish. Deferred deletions are sent explicitly because processEvents alone may leave
// objects passed to deleteLater alive until control returns to an outer loop. Three rounds,
// because a deletion or an event can post further ones.
void Monitor::settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// ---- events ---------------------------------------------------------------------------------

void Monitor::sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    if (!w)
        return;
    // The press may close and delete the widget, as Esc does to some dialogs; the release is then
    // not sent.
    QPointer<QWidget> p = w;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    if (!p)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

void Monitor::click(QWidget* w, QPoint pos, Qt::MouseButton b)
{
    if (!w)
        return;
    // A negative x stands for the middle of the widget, which callers use when the exact place
    // does not matter.
    if (pos.x() < 0)
        pos = w->rect().center();
    QPointer<QWidget> p = w;
    const QPointF local(pos), global(w->mapToGlobal(pos));
    // sendEvent returns only after the handler has finished, so a press or release that opens a
    // modal dialog stays here until that dialog closes.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, b, b, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    if (!p)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void Monitor::doubleClick(QWidget* w, QPoint pos)
{
    // Each event goes to the deepest widget under the point, as the window system delivers it:
    // a first click that brings a widget over the point (a grid's in-place editor) gets the
    // double click on that widget.
    if (!w)
        return;
    // The point is fixed in screen coordinates once, since the widget that receives each event,
    // and so the local position, can change between the events.
    const QPoint global = w->mapToGlobal(pos);
    QPointer<QWidget> top = w->window(), given = w;
    auto send = [&](QEvent::Type type) {
        // If the window or the widget first given is gone, the rest of the double click is
        // dropped.
        if (!top || !given)
            return false;
        // A widget that was hidden meanwhile gets the events itself instead of whatever now lies
        // at that point; so it does when no child is found there.
        QWidget* target = given->isVisible() ? top->childAt(top->mapFromGlobal(global)) : nullptr;
        if (!target)
            target = given;
        const QPointF local = target->mapFromGlobal(QPointF(global));
        QMouseEvent e(type, local, QPointF(global), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
        return true;
    };
    // The sequence Qt delivers for a real double click: the second press arrives as the
    // double-click event and has its own release.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        if (!send(t))
            return;
}

// ---- the box answerer ---------------------------------------------------------------------

// The answerer acts from its timer; a click whose handler opens another box must not run
// inside the timer's own slot, or the timer could not answer that box: the click is posted.
void Monitor::postClick(QWidget* w)
{
    // Checked again when the posted call runs: a widget deleted in the meantime is passed over,
    // and a null widget makes the call do nothing.
    QPointer<QWidget> p = w;
    QMetaObject::invokeMethod(this, [p] { if (p) click(p); }, Qt::QueuedConnection);
}

void Monitor::postKey(QWidget* w, int key)
{
    QPointer<QWidget> p = w;
    QMetaObject::invokeMethod(this, [p, key] { if (p) sendKey(p, key); }, Qt::QueuedConnection);
}

// One turn of the answerer, every 40 ms as long as the event loop runs, nested loops of modal
// dialogs included. It corrects the stall clock, then deals with one thing: an open popup first,
// then the active modal dialog, and with neither of them the stalled step.
void Monitor::answerTick()
{
    // The time since the last turn spent waiting for a statement is not the command's stall; nor
    // is a turn that came late, the program at work in it (on a loaded machine a slow turn): a
    // user's key could not reach it then either, and a command waiting for its user turns the
    // loop on time. Such a turn counts as one on time.
    const qint64 now = NowMs();
    const qint64 turn = now - m_stallTick;
    // Moving the start forward takes time out of the stall. A turn of 200 ms spent on a statement
    // moves it by 200 and adds nothing; a late turn of 200 ms without a statement moves it by 160,
    // so that only the usual 40 count.
    if (m_stepStart != 0 && m_statementsWaited.load() > 0)
        m_stepStart += turn;
    else if (m_stepStart != 0 && turn > 2 * kAnswerTickMs)
        m_stepStart += turn - kAnswerTickMs;
    m_stallTick = now;
    // A popup menu that a command opened with exec() waits for a choice: Esc closes it.
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        emitLine(QStringLiteral("note"), QStringLiteral("popup menu closed with Esc"));
        postKey(popup, Qt::Key_Escape);
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        stalledStep();
        return;
    }
    // A dialog the walk operates itself is left alone: it is neither answered nor treated as a
    // stall.
    if (m_walkHandles && modal == m_walkHandles)
        return;
    // An open modal dialog means that the command is waiting for its user, so the statements sent
    // so far are counted before the box is answered.
    noteWait();
    // Another dialog starts again from the first attempt, and a last attempt of 0 lets it be
    // answered in this same turn.
    if (modal != m_modal) {
        m_modal = modal;
        m_attempts = 0;
        m_lastAttempt = 0;
    }
    // Gives the posted click or key time to act before the next attempt. With turns of 40 ms that
    // means about every fourth turn; without it one slow close would use up several attempts.
    if (NowMs() - m_lastAttempt < 150)
        return;
    m_lastAttempt = NowMs();
    answer(modal);
}

// True when a top-level window that was not visible at the step's start now is. The main window,
// menus and tool tips do not count, nor does an execution log whose run is still going, since that
// one is working and not waiting.
bool Monitor::waitsOnAWindow() const
{
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (!t->isVisible() || t == qv::TfrmMain::instance() || qobject_cast<QMenu*>(t) || t->windowType() == Qt::ToolTip ||
            std::any_of(m_stepWindows.cbegin(), m_stepWindows.cend(), [t](const QPointer<QWidget>& k) { return k.data() == t; }))
            continue;
        if (auto* log = qobject_cast<qv::TfrmDDLExec*>(t); log && log->Run().running())
            continue;
        return true;
    }
    return false;
}

// Tries to end a step that neither finishes nor shows a modal dialog, one measure for every two
// seconds of stall time as corrected by answerTick.
void Monitor::stalledStep()
{
    if (m_stepStart == 0)
        return;
    const qint64 running = NowMs() - m_stepStart;
    // The tool tip stands in for a missing text, so buttons that show only an image are recognised
    // as well. The caption must equal one of the words, not merely contain it.
    auto captionIs = [](QAbstractButton* b, std::initializer_list<const char*> words) {
        const QString t = PlainText(b->text().isEmpty() ? b->toolTip() : b->text());
        for (const char* w : words)
            if (t == QString::fromUtf8(w))
                return true;
        return false;
    };
    // Every 2 s the next thing a user tries: close a window the command waits for, Esc, stop
    // (停止, 中止, キャンセル), then close again (a stopped run leaves its window open).
    const int level = int(running / 2000);
    // Each level acts once: 3900 ms is still level 1, already done, and 4000 ms begins level 2.
    if (level <= m_stallLevel)
        return;
    if (waitsOnAWindow())
        noteWait();
    m_stallLevel = level;
    // While a loop of the program watches for Esc, it lets no other input through.
    if (qv::EscapeWatch::active())
        emitLine(QStringLiteral("note"), QStringLiteral("the program takes no input but Esc now (a loop's Esc watch is on)"));
    // Looks through the visible windows that were not there at the step's start and clicks the
    // first usable closing button it finds, then returns. A window without such a button is passed
    // over and the next one is tried.
    auto closeWaitedFor = [&] {
        for (QWidget* t : QApplication::topLevelWidgets()) {
            bool known = false;
            for (const QPointer<QWidget>& k : m_stepWindows)
                known = known || k.data() == t;
            if (known || !t->isVisible() || t == qv::TfrmMain::instance() || qobject_cast<QMenu*>(t) || t->windowType() == Qt::ToolTip)
                continue;
            const QString name = QString::fromLatin1(t->metaObject()->className()) + QStringLiteral(" \"") + t->windowTitle() + QLatin1Char('"');
            // Levels 1 and 4 both come here; the list keeps a window from being reported and
            // checked twice in one step.
            if (!m_stallSeen.contains(t)) {
                m_stallSeen << t;
                emitLine(QStringLiteral("window"), QString::fromLatin1(t->metaObject()->className()));
                checkWindow(t, name, true);
            }
            for (QAbstractButton* b : t->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->isEnabled() && captionIs(b, {"終了", "閉じる", "OK"})) {
                    emitLine(QStringLiteral("note"), QStringLiteral("the command waits for %1: closed with %2").arg(name, PlainText(b->text())));
                    postClick(b);
                    return;
                }
        }
    };
    switch (level) {
    case 1:
    case 4:
        closeWaitedFor();
        break;
    case 2: {
        emitLine(QStringLiteral("note"), QStringLiteral("the command still runs after 4 s: Esc"));
        // Esc goes where a user's key would: to the widget with the focus, else the active window,
        // else the main window.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!target)
            target = qv::TfrmMain::instance();
        postKey(target, Qt::Key_Escape);
        break;
    }
    case 3:
        // Unlike closeWaitedFor, this searches every top-level window, the main window and those
        // open before the step included, because the stop button of a running command may sit in
        // the window that started it.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->isEnabled() && captionIs(b, {"停止", "中止", "キャンセル"})) {
                    emitLine(QStringLiteral("note"), QStringLiteral("the command still runs after 6 s: %1 of %2 \"%3\"")
                                                         .arg(PlainText(b->text()), QString::fromLatin1(top->metaObject()->className()), top->windowTitle()));
                    postClick(b);
                    return;
                }
        break;
    // From level 5 on, that is after 10 s, nothing more is tried and the step is left to end by
    // itself or to reach the watchdog's limit.
    default:
        break;
    }
}

// One attempt at closing a modal dialog. The first attempt also reports it and checks it; each
// later one, made only while the same dialog stays open, tries another way. Clicks and keys that
// close it are posted, so this method returns before they take effect.
void Monitor::answer(QWidget* modal)
{
    const int attempt = m_attempts++;
    auto* box = qobject_cast<QMessageBox*>(modal);
    auto* check = qobject_cast<qv::CheckMessageDialog*>(modal);
    if (attempt == 0) {
        QString text;
        // The informative text follows after a line break, which is the form the allow-list
        // entries with several lines are compared with.
        if (box)
            text = box->text() + (box->informativeText().isEmpty() ? QString() : QLatin1Char('\n') + box->informativeText());
        else if (check && check->message)
            text = check->message->text();
        if (box || check) {
            ++m_boxes;
            // Judged by the window of the running step, not by the box's own parent. A box that is
            // not allowed is a failure but is still answered below, so the walk goes on.
            const QString reason = AllowedReason(window(), text);
            checked(QStringLiteral("allow-list"));
            emitLine(QStringLiteral("box"), text + (reason.isEmpty() ? QString() : QStringLiteral(" [allowed: ") + reason + QLatin1Char(']')));
            if (reason.isEmpty())
                fail(QStringLiteral("unexpected message box in %1: %2").arg(WindowClassOf(window()), text));
            // A given text is pictured and checked once in the whole run, however often the box
            // comes up.
            if (!m_boxPng.contains(text)) {
                m_boxPng.insert(text);
                checkWindow(modal, QStringLiteral("box"), true);
            }
        } else {
            emitLine(QStringLiteral("dialog"), QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle()));
            const QString name = QStringLiteral("dialog_") + QString::fromLatin1(modal->metaObject()->className());
            checkWindow(modal, name, true);
            // Its pages, each once, before it is closed.
            QPointer<QWidget> guard = modal;
            // Clicking a page runs the dialog's own code, which may close it, so the guard is
            // tested after each click. These clicks are sent at once and not posted, because each
            // picture has to show the page just opened.
            for (QTabWidget* tabs : modal->findChildren<QTabWidget*>()) {
                if (!guard)
                    return;
                if (!tabs->isVisible())
                    continue;
                for (int i = 0; i < tabs->count() && guard; ++i) {
                    // A disabled page cannot be reached, and the page already showing was pictured
                    // by checkWindow. If a dialog of three pages opens on the first, the second
                    // and third are clicked.
                    if (!tabs->isTabEnabled(i) || i == tabs->currentIndex())
                        continue;
                    emitLine(QStringLiteral("note"), QStringLiteral("dialog page ") + PlainText(tabs->tabText(i)));
                    click(tabs->tabBar(), tabs->tabBar()->tabRect(i).center());
                    if (guard)
                        savePng(modal, name + QStringLiteral("_") + PlainText(tabs->tabText(i)));
                }
            }
            if (!guard)
                return;
        }
    }
    // Keys go to the widget that holds the focus inside the dialog, or to the dialog itself if
    // none does.
    QWidget* focus = modal->focusWidget() ? modal->focusWidget() : modal;
    const QList<QAbstractButton*> buttons = modal->findChildren<QAbstractButton*>();
    // The buttons a user sees, from the left.
    auto visibleButtons = [&] {
        QList<QAbstractButton*> out;
        for (QAbstractButton* b : buttons)
            if (b->isVisible() && b->isEnabled() && qobject_cast<QPushButton*>(b))
                out << b;
        // Positions are compared in the dialog's coordinates, because the buttons may lie in
        // different containers; the order found is what "first", "last" and "in turn" mean below.
        std::stable_sort(out.begin(), out.end(), [modal](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(modal, QPoint(0, 0)).x() < b->mapTo(modal, QPoint(0, 0)).x();
        });
        return out;
    };
    if (box || check) {
        const QList<QAbstractButton*> vb = visibleButtons();
        // Three buttons or more: each in turn, counted per box signature (see Answer).
        if (attempt == 0 && vb.size() >= 3 && m_answer != Answer::No) {
            QString text = box ? box->text() : check && check->message ? check->message->text() : QString();
            QStringList captions;
            for (QAbstractButton* b : vb)
                captions << PlainText(b->text());
            // The count belongs to the text together with the captions, so the same question with
            // other buttons starts its own turns. For はい/いいえ/キャンセル the meetings 0, 1, 2 and 3 take
            // はい, いいえ, キャンセル and はい again.
            const int k = m_turns[text + QLatin1Char('\x1f') + captions.join(QLatin1Char('/'))]++;
            // In the Escape mode the first meeting is answered with Esc in place of the first
            // button; the second goes on with the second button, and the first button gets its
            // turn after the others.
            const bool esc = m_answer == Answer::Escape && k == 0;
            emitLine(QStringLiteral("answer"), QStringLiteral("%1 → %2 (%3)")
                                                   .arg(text, esc ? QStringLiteral("Esc") : captions[k % vb.size()], captions.join(QLatin1Char('/'))));
            if (esc)
                postKey(focus, Qt::Key_Escape);
            else
                postClick(vb[k % vb.size()]);
            return;
        }
        // The order of the words decides, not that of the buttons: キャンセル is taken before いいえ
        // wherever it stands. Null if the box has neither, as one with only OK.
        auto refusing = [&]() -> QAbstractButton* {
            for (const char* word : {"キャンセル", "いいえ", "Cancel", "No"})
                for (QAbstractButton* b : vb)
                    if (PlainText(b->text()).startsWith(QString::fromUtf8(word)))
                        return b;
            return nullptr;
        };
        // The box's own default, else a push button marked as default, else the leftmost. Null
        // when no button can be used, and posting a click on null does nothing.
        auto defaultButton = [&]() -> QAbstractButton* {
            if (box && box->defaultButton())
                return box->defaultButton();
            for (QAbstractButton* b : vb)
                if (auto* pb = qobject_cast<QPushButton*>(b); pb && pb->isDefault())
                    return b;
            return vb.isEmpty() ? nullptr : vb.first();
        };
        if (m_answer == Answer::Default) {
            // The affirmative button (はい, OK), else the default one; then the others in turn.
            QAbstractButton* yes = nullptr;
            // The first word that fits wins, so はい is preferred to OK even if OK stands further
            // left.
            for (const char* word : {"はい", "OK", "Yes"})
                for (QAbstractButton* b : vb)
                    if (!yes && PlainText(b->text()).startsWith(QString::fromUtf8(word)))
                        yes = b;
            // If the box is still open after the affirmative click, the attempts move along the
            // row: with two buttons, attempt 1 takes the second and attempt 2 the first.
            if (attempt == 0)
                postClick(yes ? yes : defaultButton());
            else if (!vb.isEmpty())
                postClick(vb[attempt % vb.size()]);
            return;
        }
        // Looks for いいえ itself, so a box that also offers キャンセル is answered with a no and not
        // cancelled. Without such a button the code below takes the refusing one or, failing that,
        // a button in turn.
        if (attempt == 0 && m_answer == Answer::No) {
            for (QAbstractButton* b : vb)
                if (PlainText(b->text()).startsWith(QStringLiteral("いいえ")) || PlainText(b->text()) == QStringLiteral("No")) {
                    postClick(b);
                    return;
                }
        }
        // Esc as a user presses it (a Yes/No box ignores it, as the program wants); then the
        // refusing button: キャンセル, いいえ; then the buttons in turn.
        if (attempt == 0 && m_answer == Answer::Escape) {
            postKey(focus, Qt::Key_Escape);
            return;
        }
        // Attempt 1 is included because in the Escape mode attempt 0 was spent on the key.
        if (attempt <= 1 && refusing()) {
            postClick(refusing());
            return;
        }
        // Reached when refusing did not help or was not possible. With two buttons, attempt 2
        // takes the first and attempt 3 the second, and so on until the box closes.
        if (!vb.isEmpty())
            postClick(vb[attempt % vb.size()]);
        return;
    }
    // Any other dialog: Esc, then a cancel or close button, then the last button.
    if (attempt == 0) {
        postKey(focus, Qt::Key_Escape);
        return;
    }
    const QList<QAbstractButton*> vb = visibleButtons();
    // The leftmost button that fits is taken. All but 終了 need only be contained in the caption, so
    // a longer caption such as "閉じる" with a key name after it also fits.
    for (QAbstractButton* b : vb) {
        const QString t = PlainText(b->text());
        if (t.contains(QStringLiteral("キャンセル")) || t.contains(QStringLiteral("閉じる")) ||
            t.contains(QStringLiteral("Cancel")) || t == QStringLiteral("終了")) {
            postClick(b);
            return;
        }
    }
    // With no cancel or close button the rightmost one is clicked, again on each later attempt
    // while the dialog stays open.
    if (!vb.isEmpty())
        postClick(vb.last());
}

} // namespace qvwalk
