// The bulk copy window opened from the main menu on the demo server, running a stand-in for the
// bulk copy program (a shell script) as a real child: the outcome follows the program's exit
// code and error lines, the log fills while it runs, the password is asked about first.
#include "services/options.h"
#include "controls/inputs/inputs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "tools/bcp/loader_window.h"
#include "platform/textcodec.h"
#include "tools_e2e_helper.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/types.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString WriteQuestion = QString::fromUtf8("データベースの内容をファイルに書き込みます。よろしいですか？");
const QString PasswordQuestion = QString::fromUtf8(
    "パスワードがBCPのコマンドラインに含まれるため、実行中は同じマシンの他のユーザーにも見える場合があります。\r\n実行しますか？");
const QString Completed = QString::fromUtf8("BCPを完了しました。");

struct BulkCopyE2E : ToolsE2E {
    TLoadOption saved = LoadOption;
    QString fifo;
    void TearDown() override
    {
        LoadOption = saved;
        ToolsE2E::TearDown();
    }
    // A stand-in for bcp: prints its first line, waits until the test has seen that line in
    // the log (it reads the fifo the test then writes), prints `tail` and exits with `code`.
    QString Script(const QString& tail, int code)
    {
        fifo = work.path() + "/go.fifo";
        QFile::remove(fifo);
        EXPECT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        const QString path = work.path() + "/bcp";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The 10-second limit only frees a program whose window never showed its output while
        // it ran.
        f.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1/args.txt'\necho 'Starting copy...'\n"
                               "timeout 10 cat '%2' > /dev/null\nprintf '%3'\nexit %4\n")
                    .arg(work.path(), fifo, tail)
                    .arg(code)
                    .toUtf8());
        f.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    TfrmLoader* Open()
    {
        conn->lstTree->setCurrentItem(Node("SalesDemo"));
        main.action("actAdminLoad")->trigger();
        return Child<TfrmLoader>();
    }
    // Runs the export of Customers with the stand-in; `seenRunning`: whether the log showed the
    // program's first line while the program was still running.
    void Export(TfrmLoader* w, const QString& tool, bool& seenRunning)
    {
        w->txtLoader->setText(tool);
        w->txtSaveDir->setText(work.path() + "/out/");
        w->lstAll->setCurrentItem(w->lstAll->findItems("SalesDemo.dbo.Customers", Qt::MatchExactly).value(0));
        w->btnInsClick();
        w->chkCtlFile->setChecked(false);
        w->chkDataFile->setChecked(true);
        watch.yes << WriteQuestion << PasswordQuestion;
        seenRunning = false;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!w->LogLines().contains("Starting copy..."))
                return;
            // The write end opens only once the program waits at the read end: it is still
            // running, and its first line is already in the log.
            const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                look.stop();
                seenRunning = true;
                ::close(fd);
            }
        });
        look.start();
        w->actExec->trigger();
        look.stop();
    }
};

} // namespace

// A program that exits with 1 and reports a failed log-on: the run ends with a failure message
// that gives the code and the error lines, never the completion note.
TEST_F(BulkCopyE2E, AFailingProgramEndsWithItsCodeAndErrorLines)
{
    TfrmLoader* w = Open();
    ASSERT_TRUE(w) << Faults().toStdString();
    // The task bar names the window's connection.
    ASSERT_TRUE(w->TaskButton());
    EXPECT_FALSE(w->TaskButton()->text().isEmpty());
    bool seen = false;
    Export(w, Script("SQLState = 28000, NativeError = 18456\\nError = [unixODBC] Login failed for user sa.\\n", 1), seen);
    EXPECT_TRUE(seen) << "the log did not show the program's output while it ran";
    ASSERT_EQ(watch.texts.size(), 3) << Faults().toStdString();
    EXPECT_EQ(watch.texts.mid(0, 2), QStringList({WriteQuestion, PasswordQuestion}));
    EXPECT_EQ(watch.texts[2], QString::fromUtf8("BCPが失敗しました。(終了コード 1)\r\nSQLState = 28000, NativeError = 18456\r\n"
                                                "Error = [unixODBC] Login failed for user sa."));
    EXPECT_EQ(w->LogLines().value(0), "Starting copy...");
    QFile args(work.path() + "/args.txt");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).startsWith("SalesDemo.dbo.Customers out ")) << Faults().toStdString();
}

// Exit code 0 and no error line: the completion note; a password the user declines to show
// stops the run before the program starts.
TEST_F(BulkCopyE2E, ACleanRunCompletesAndTheUserMayDeclineThePasswordLine)
{
    TfrmLoader* w = Open();
    ASSERT_TRUE(w) << Faults().toStdString();
    bool seen = false;
    Export(w, Script("1 rows copied.\\n", 0), seen);
    EXPECT_TRUE(seen);
    EXPECT_EQ(watch.texts, QStringList({WriteQuestion, PasswordQuestion, Completed})) << Faults().toStdString();
    EXPECT_EQ(w->LogLines(), QStringList({"Starting copy...", "1 rows copied."}));

    watch.texts.clear();
    watch.yes = {WriteQuestion};
    QFile::remove(work.path() + "/args.txt");
    w->pagLoader->setCurrentWidget(w->tabUnload); // the run showed the log page
    w->actExec->trigger();
    EXPECT_EQ(watch.texts, QStringList({WriteQuestion, PasswordQuestion}));
    EXPECT_FALSE(QFile::exists(work.path() + "/args.txt"));
}

// A server's notices (severity 10 or less, "Changed database context …") in the program's output
// with exit code 0 are no failure: the export completes and its every command runs. A message of
// level 11 or more, or an exit code other than 0, fails the run at its first command with the code
// and the error lines (never the notices), and the data file's command does not run. The user
// picks the table, the format and data files and runs with the mouse.
TEST_F(BulkCopyE2E, ServerNoticesAreNoFailureErrorsAndExitCodesAre)
{
    const QString failed = QString::fromUtf8("BCPが失敗しました。(終了コード %1)");
    const QString contextNotice = QString::fromUtf8(
        "Msg 5701, Level 0, State 1\nServer 'qorvel-demo', Line 1\n\tChanged database context to 'SalesDemo'.\n");
    const struct {
        const char* what;
        QString output;
        int code;
        QString box;
        int commands; // the commands that ran
    } cases[] = {
        {"level 0", contextNotice + "Starting copy...\n1 rows copied.\n", 0, Completed, 2},
        {"level 10, in Japanese", QString::fromUtf8("Msg 5703, Level 10, State 1\n\t言語設定が 日本語 に変更されました。\n"), 0, Completed,
         2},
        {"level 11, exit 0", contextNotice + "Msg 2812, Level 11, State 62\n\tCould not find stored procedure 'x'.\n", 0,
         failed.arg(0) + "\r\nMsg 2812, Level 11, State 62", 1},
        {"level 16 between notices, exit 0",
         contextNotice + "Msg 208, Level 16, State 1\n\tInvalid object name 'dbo.Customers'.\n" + contextNotice, 0,
         failed.arg(0) + "\r\nMsg 208, Level 16, State 1", 1},
        {"exit 1 without a message", "Starting copy...\n", 1, failed.arg(1), 1},
        {"a notice and exit 3", contextNotice, 3, failed.arg(3), 1},
    };
    TfrmLoader* w = Open();
    ASSERT_TRUE(w) << Faults().toStdString();
    const QString calls = work.path() + "/calls.txt";
    const QString tool = work.path() + "/bcp";
    QTabBar* pages = w->pagLoader->tabBar();
    const auto toExportPage = [&] { clickWidget(pages, pages->tabRect(w->pagLoader->indexOf(w->tabUnload)).center()); };
    toExportPage();
    ASSERT_EQ(w->pagLoader->currentWidget(), w->tabUnload);
    w->txtLoader->setText(tool);
    w->txtSaveDir->setText(work.path() + "/out/");
    QListWidgetItem* customers = w->lstAll->findItems("SalesDemo.dbo.Customers", Qt::MatchExactly).value(0);
    ASSERT_TRUE(customers);
    clickWidget(w->lstAll->viewport(), w->lstAll->visualItemRect(customers).center());
    clickWidget(w->btnIns);
    ASSERT_EQ(w->lstSelect->count(), 1);
    for (QCheckBox* box : {w->chkCtlFile, w->chkDataFile})
        if (!box->isChecked())
            clickWidget(box);
    ASSERT_TRUE(w->chkCtlFile->isChecked() && w->chkDataFile->isChecked());
    QWidget* run = w->tolCmd->widgetForAction(w->actExec);
    ASSERT_TRUE(run);
    watch.yes << WriteQuestion << PasswordQuestion;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(calls);
        {
            QFile f(tool);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\ncat <<'END'\n%2END\nexit %3\n")
                        .arg(calls, c.output)
                        .arg(c.code)
                        .toUtf8());
        }
        QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        watch.texts.clear();
        clickWidget(run);
        EXPECT_EQ(watch.texts, QStringList({WriteQuestion, PasswordQuestion, c.box})) << Faults().toStdString();
        QFile f(calls);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList ran = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(ran.size(), c.commands);
        EXPECT_TRUE(ran[0].startsWith("SalesDemo.dbo.Customers format nul ")) << ran[0].toStdString();
        if (c.commands == 2)
            EXPECT_TRUE(ran[1].startsWith("SalesDemo.dbo.Customers out ")) << ran[1].toStdString();
        // The log shows what the program wrote, notices too.
        const QStringList once = c.output.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(w->LogLines(), c.commands == 2 ? once + once : once);
        // The run showed the log page; the user goes back to the export page.
        toExportPage();
        ASSERT_EQ(w->pagLoader->currentWidget(), w->tabUnload);
    }
}

// The run's log file in SHIFT-JIS when the program wrote what SHIFT-JIS cannot hold: asked
// before the file is touched, naming the first such character with its line and place; UTF-8
// writes the log in UTF-8 with its mark, replacements write "?", キャンセル and Esc leave the
// earlier log as it was. The run itself completes either way.
TEST_F(BulkCopyE2E, ALogTheCodePageCannotHoldAsksFirst)
{
    const int savedEncoding = qvOption.Encoding;
    qvOption.Encoding = 0; // SHIFT-JIS
    const QString question = QString::fromUtf8("3 行目の 16 文字目 の「😀」(U+1F600) は SHIFT-JIS では書けません。\r\n"
                                               "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。");
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const QByteArray earlier = sjis.encode(QString::fromUtf8("以前のログ\r\n"));
    // What the program wrote, below the log's first line.
    const QString log = QString::fromUtf8("Starting copy...\r\n1 rows copied. 😀\r\n");
    const struct {
        const char* what;
        const char* button; // empty: Esc
        QByteArray file;
    } cases[] = {
        {"UTF-8", "UTF-8で出力(&U)", "\xEF\xBB\xBF"},
        {"replacements", "置き換えて出力(&R)", {}},
        {"cancelled", "キャンセル", earlier},
        {"Esc", "", earlier},
    };
    TfrmLoader* w = Open();
    ASSERT_TRUE(w) << Faults().toStdString();
    const QString path = work.path() + "/export.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        w->txtLogFile->setText(path);
        watch.texts.clear();
        watch.press = {{question, QString::fromUtf8(c.button)}};
        w->pagLoader->setCurrentWidget(w->tabUnload);
        bool seen = false;
        Export(w, Script("1 rows copied. \xF0\x9F\x98\x80\\n", 0), seen);
        EXPECT_EQ(watch.texts, QStringList({WriteQuestion, PasswordQuestion, question, Completed})) << Faults().toStdString();
        const QStringList lines = w->LogLines();
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines.mid(1), SplitTextLines(log));
        const QString written = JoinTextLines(lines);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        if (c.file.isNull()) // replacements
            EXPECT_EQ(f.readAll(), sjis.encode(written));
        else if (c.file == "\xEF\xBB\xBF") // UTF-8
            EXPECT_EQ(f.readAll(), c.file + written.toUtf8());
        else
            EXPECT_EQ(f.readAll(), c.file);
        EXPECT_EQ(QDir(work.path()).entryList({"export.log*"}, QDir::Files | QDir::Hidden), QStringList{"export.log"});
    }
    qvOption.Encoding = savedEncoding;
}
