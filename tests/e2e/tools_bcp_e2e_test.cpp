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
