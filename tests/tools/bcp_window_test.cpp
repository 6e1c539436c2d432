// The bulk copy window on a scripted connection: opening from the main menu and from the
// connection window's selection, the object lists, the checks before a run and the exact
// argument lists handed to the bulk copy program, with the parameter file beside them.
#include "tools/bcp/loader_window.h"

#include "admin/session_window_helper.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "controls/inputs/inputs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/textcodec.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

using namespace qv;
using qv::db::column;

namespace {

struct BcpWindow : qvtest::SessionWindowTest {
    QStringList messages; // "<flags>:<text>"
    QList<int> answers;   // Yes when none is left
    struct Call {
        QString program;
        QStringList args;
        bool background;
    };
    QList<Call> calls;
    int failAt = -1; // the call that cannot start
    QTemporaryDir tmp;
    TLoadOption savedLoad = LoadOption;
    QString tool;

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        qvOption.TempDir = tmp.path() + "/temp/";
        tool = tmp.path() + "/bcp";
        QFile t(tool);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        LoadOption = TLoadOption();
        LoadOption.Loader = tool;
        TfrmLoader::Message() = [this](const QString& text, int flags) {
            messages << QString::number(flags) + ":" + text;
            return answers.isEmpty() ? IDYES : answers.takeFirst();
        };
        TfrmLoader::runner().foreground = [this](const QString& p, const QStringList& a, const ProcessOutputSink& sink) {
            calls << Call{p, a, false};
            if (calls.size() - 1 == failAt)
                return TfrmLoader::NotStarted;
            sink.addLine("Starting copy...");
            sink.addLine(QString("%1 rows copied.").arg(calls.size()));
            return 0;
        };
        TfrmLoader::runner().background = [this](const QString& p, const QStringList& a) {
            calls << Call{p, a, true};
            return calls.size() - 1 != failAt;
        };
    }
    void TearDown() override
    {
        TfrmLoader::Message() = nullptr;
        TfrmLoader::runner() = {};
        LoadOption = savedLoad;
        SessionWindowTest::TearDown();
    }
    static std::vector<db::ColumnDesc> ObjectColumns()
    {
        return {column("", "nvarchar(128)"), column("", "sysname"), column("name", "sysname")};
    }
    void Objects()
    {
        db::ScriptedSession& s = *session;
        // This window's own database list instead of the connection's usual one.
        std::erase_if(s.fixture().rules, [](const db::FixtureRule& r) { return r.text == bcp::DatabaseListSql; });
        s.fixture().exact(bcp::DatabaseListSql).returns({column("name", "sysname")}, {{"Sales"}, {"Secret"}});
        s.fixture().exact(bcp::ObjectListSql("Sales", 15, false))
            .returns(ObjectColumns(), {{"Sales", "dbo", "orders"}, {"Sales", "dbo", "items"}, {"Sales", "dbo", "v"}});
        s.fixture().exact(bcp::ObjectListSql("Secret", 15, false)).fails("The server principal \"sa\" is not able to access the database");
    }
    TfrmLoader* Loader()
    {
        for (QWidget* w : main->MDIChildren())
            if (auto* l = qobject_cast<TfrmLoader*>(w))
                return l;
        return nullptr;
    }
    int LoaderCount()
    {
        int n = 0;
        for (QWidget* w : main->MDIChildren())
            n += qobject_cast<TfrmLoader*>(w) ? 1 : 0;
        return n;
    }
    static QStringList Items(QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // The window as the main menu opens it, shown at a user's size, its opening's errors cleared.
    TfrmLoader* ShownLoader()
    {
        Connect();
        Objects();
        main->action("actAdminLoad")->trigger();
        TfrmLoader* w = Loader();
        if (!w)
            return nullptr;
        errors.clear();
        main->resize(900, 700);
        main->show();
        w->parentWidget()->resize(680, 560);
        QCoreApplication::processEvents();
        return w;
    }
    // A click on the tab of a page, which shows that page.
    static void ClickTab(TfrmLoader* w, QWidget* page)
    {
        QTabBar* tabs = w->pagLoader->tabBar();
        qvtest::clickWidget(tabs, tabs->tabRect(w->pagLoader->indexOf(page)).center());
        ASSERT_EQ(w->pagLoader->currentWidget(), page);
    }
    QStringList Prm() const
    {
        return SplitTextLines(ReadTextFile(qvOption.TempDir + "BCP.PRM", TextEncoding::get(TextEncoding::Ansi)));
    }
};

} // namespace

TEST_F(BcpWindow, OpensFromTheMainMenuWithTheObjectLists)
{
    Connect();
    Objects();
    const qsizetype mark = Mark();
    main->action("actAdminLoad")->trigger();
    TfrmLoader* w = Loader();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "BCP - sa @ srv.Sales");
    EXPECT_EQ(w->cmbConnection->currentText(), "sa @ srv.Sales");
    EXPECT_EQ(w->btnIns->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(From(mark), QStringList({bcp::DatabaseListSql, db::normalizeStatement(bcp::ObjectListSql("Sales", 15, false)),
                                       db::normalizeStatement(bcp::ObjectListSql("Secret", 15, false))}));
    // The database that cannot be read reaches the error box; what was listed stays.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(Items(w->lstAll), QStringList({"Sales.dbo.items", "Sales.dbo.orders", "Sales.dbo.v"}));
    EXPECT_EQ(w->cmbObject->count(), 3);
    EXPECT_EQ(w->txtLoader->text(), tool);
    EXPECT_EQ(w->txtErrors->text(), "50");
    EXPECT_EQ(w->txtBindSize->text(), "4096");
    EXPECT_TRUE(w->rdoCurrentUser->isChecked());
    EXPECT_FALSE(w->txtUserID->isEnabled());
    // The result log is the tool's output: plain text, no SQL colours.
    EXPECT_EQ(w->txtLog->View().Colors().Reserve().Color(), clNone);
    EXPECT_EQ(int(w->txtLog->View().Colors().Reserve().Style()), 0);
    EXPECT_EQ(w->txtLog->View().Colors().Str().Color(), clNone);
    EXPECT_EQ(w->txtLog->View().Brackets().Count(), 0);

    // A second open of the same connection brings the first forward.
    main->action("actAdminLoad")->trigger();
    EXPECT_EQ(LoaderCount(), 1);
    w->resize(640, 520);
    qvtest::saveGrab(w, "bcp_unload");
    w->pagLoader->setCurrentWidget(w->TabLoad);
    qvtest::saveGrab(w, "bcp_load");
}

// The result log page shows the log file the runs write: before the first run there is none yet,
// and the page shows nothing and says nothing; once it is there the page shows it, and a log that
// is there but cannot be read still says why.
TEST_F(BcpWindow, TheLogPageShowsTheLogFileOnceItIsThere)
{
    TfrmLoader* w = ShownLoader();
    ASSERT_TRUE(w);
    const auto clickTab = [&](QWidget* page) { ClickTab(w, page); };
    const QString log = tmp.path() + "/ ログ's [1].LOG";
    w->txtLogFile->setText(log);
    clickTab(w->tabLog);
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(w->LogLines().join("").trimmed(), "");

    WriteTextFileLines(log, {"Starting copy...", "3 rows copied."}, GetFileEncoding());
    clickTab(w->TabLoad);
    clickTab(w->tabLog);
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(w->LogLines(), QStringList({"Starting copy...", "3 rows copied."}));

    // A folder by the log's name: there, but no file to read.
    w->txtLogFile->setText(tmp.path());
    clickTab(w->TabLoad);
    clickTab(w->tabLog);
    EXPECT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_EQ(w->LogLines(), QStringList({"Starting copy...", "3 rows copied."}));
}

// A log file is read as its bytes say: its mark first, and a byte that does not decode shows as
// U+FFFD while the note above the log names the file and the first line that held one; a log
// read whole hides the note again.
TEST_F(BcpWindow, TheLogPageNamesTheLineWithBytesThatDoNotDecode)
{
    TfrmLoader* w = ShownLoader();
    ASSERT_TRUE(w);
    const auto clickTab = [&](QWidget* page) { ClickTab(w, page); };
    const QString log = tmp.path() + "/ ログ's [1].LOG";
    const auto write = [&](const QByteArray& bytes) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    struct Case {
        QByteArray bytes;
        QStringList lines;
        QString note;
    };
    const QString utf8 = QString::fromUtf8("ファイル \"%1\" の %2 行目から、UTF-8 として読めないバイトがあります。\n"
                                           "読めない部分は置き換えて表示しています。");
    const QString sjis = QString::fromUtf8("ファイル \"%1\" の %2 行目から、SHIFT-JIS として読めないバイトがあります。\n"
                                           "読めない部分は置き換えて表示しています。");
    qvOption.Encoding = 0;
    const QString name = QDir::toNativeSeparators(log);
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF" "Starting copy...\r\n3 rows \xFF copied.\r\n",
         {"Starting copy...", QString::fromUtf8("3 rows \xEF\xBF\xBD copied.")}, utf8.arg(name, "2")},
        {"\xEF\xBB\xBF" "Starting copy...\r\n3 rows copied.\r\n", {"Starting copy...", "3 rows copied."}, {}},
        // No mark: the chosen encoding (SHIFT-JIS), where 0x81 0x20 is no character.
        {"a\r\nb\r\n\x81 c\r\n", {"a", "b", QString::fromUtf8("\xEF\xBF\xBD") + " c"}, sjis.arg(name, "3")},
        {"\xEF\xBB\xBF" "\xE6\x97\xA5\xE6\x9C\xAC\r\n", {QString::fromUtf8("日本")}, {}},
    };
    for (const Case& c : cases) {
        write(c.bytes);
        w->txtLogFile->setText(log);
        clickTab(w->TabLoad);
        clickTab(w->tabLog);
        EXPECT_EQ(errors, QStringList());
        EXPECT_EQ(w->LogLines(), c.lines);
        EXPECT_EQ(w->lblLogNote->isVisible(), !c.note.isEmpty()) << c.note.toStdString();
        EXPECT_EQ(w->lblLogNote->text(), c.note);
        if (!c.note.isEmpty())
            qvtest::saveGrab(w, "bcp_log_undecodable");
    }
}

// After an import run the log page shows the run's log file as its bytes say, with the note that
// names the line that held bytes that do not decode.
TEST_F(BcpWindow, TheImportRunsLogNamesTheLineWithBytesThatDoNotDecode)
{
    TfrmLoader* w = ShownLoader();
    ASSERT_TRUE(w);
    const QString data = tmp.path() + "/orders.dat";
    QFile(data).open(QIODevice::WriteOnly);
    const QString log = tmp.path() + "/orders.LOG";
    TfrmLoader::runner().foreground = [&](const QString& p, const QStringList& a, const ProcessOutputSink& sink) {
        calls << Call{p, a, false};
        sink.addLine("Starting copy...");
        QFile f(log);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("\xEF\xBB\xBF" "Starting copy...\r\n\r\n2 rows \xC3( copied.\r\n");
        return 0;
    };
    ClickTab(w, w->TabLoad);
    w->txtDataFile->setText(data);
    w->cmbObject->setEditText("Sales.dbo.orders");
    w->txtLogFile->setText(log);
    qvtest::clickWidget(w->tolCmd->widgetForAction(w->actExec));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(messages.last(), QString::number(MB_ICONINFORMATION) + ":BCPを完了しました。");
    EXPECT_EQ(w->pagLoader->currentWidget(), w->tabLog);
    EXPECT_EQ(w->LogLines(), QStringList({"Starting copy...", "", QString::fromUtf8("2 rows \xEF\xBF\xBD( copied.")}));
    EXPECT_TRUE(w->lblLogNote->isVisible());
    EXPECT_EQ(w->lblLogNote->text(),
              QString::fromUtf8("ファイル \"%1\" の 3 行目から、UTF-8 として読めないバイトがあります。\n"
                                "読めない部分は置き換えて表示しています。")
                  .arg(QDir::toNativeSeparators(log)));
    EXPECT_EQ(errors, QStringList());
}

TEST_F(BcpWindow, ExportRunsFormatFilesFirstAndRecordsNoPassword)
{
    Connect();
    Objects();
    ToolRequest r;
    r.window = "TfrmLoader";
    r.text = "Sales.dbo.orders\r\nSecret.dbo.hidden\r\nSales.dbo.items\r\n";
    auto* w = qobject_cast<TfrmLoader*>(conn->actions()->OpenTool(r));
    ASSERT_TRUE(w);
    EXPECT_EQ(Items(w->lstSelect), QStringList({"Sales.dbo.items", "Sales.dbo.orders"}));
    EXPECT_EQ(Items(w->lstAll), QStringList({"Sales.dbo.v"}));

    const QString out = tmp.path() + "/out";
    w->txtSaveDir->setText(out);
    w->txtLogFile->setText(tmp.path() + "/export.log");
    w->btnExecClick();
    ASSERT_EQ(calls.size(), 4);
    const QString dir = out + "/";
    const QStringList tail{"-n", "-m", "50", "-a", "4096", "-S", "srv", "-U", "sa", "-P", "pw"};
    EXPECT_EQ(calls[0].args, QStringList({"Sales.dbo.items", "format", "nul", "-f", dir + "Sales.dbo.items.fmt"}) + tail);
    EXPECT_EQ(calls[1].args, QStringList({"Sales.dbo.orders", "format", "nul", "-f", dir + "Sales.dbo.orders.fmt"}) + tail);
    EXPECT_EQ(calls[2].args, QStringList({"Sales.dbo.items", "out", dir + "Sales.dbo.items.dat"}) + tail);
    EXPECT_EQ(calls[3].args, QStringList({"Sales.dbo.orders", "out", dir + "Sales.dbo.orders.dat"}) + tail);
    EXPECT_EQ(calls[0].program, tool);
    EXPECT_FALSE(calls[0].background);
    const QStringList prm = Prm();
    ASSERT_EQ(prm.size(), 4);
    EXPECT_EQ(prm[0], tool + " Sales.dbo.items format nul -f " + dir + "Sales.dbo.items.fmt -n -m 50 -a 4096 -S srv");
    for (const QString& line : prm)
        EXPECT_FALSE(line.split(' ').contains("-P") || line.split(' ').contains("pw")); // words: the folder may hold "-P" or "pw"
    EXPECT_EQ(messages, QStringList({"292:データベースの内容をファイルに書き込みます。よろしいですか？",
                                     "308:パスワードがBCPのコマンドラインに含まれるため、実行中は同じマシンの他のユーザーにも見え"
                                     "る場合があります。\r\n実行しますか？",
                                     "64:BCPを完了しました。"}));
    EXPECT_EQ(w->pagLoader->currentWidget(), w->tabLog);
    EXPECT_EQ(w->LogLines().size(), 8);
    EXPECT_EQ(ReadTextFileLines(tmp.path() + "/export.log", GetFileEncoding()), w->LogLines());
    EXPECT_EQ(LoadOption.SaveDir, dir);
}

TEST_F(BcpWindow, ExportStopsWhenTheProgramCannotStart)
{
    Connect();
    Objects();
    ToolRequest r;
    r.window = "TfrmLoader";
    r.text = "Sales.dbo.orders\r\nSales.dbo.items\r\n";
    auto* w = qobject_cast<TfrmLoader*>(conn->actions()->OpenTool(r));
    ASSERT_TRUE(w);
    w->txtSaveDir->setText(tmp.path() + "/out/");
    failAt = 0;
    w->btnExecClick();
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(messages.last(), "48:" + tool + " の実行に失敗しました。\r\n" + tool + " は実行できるファイルではありません（実行の権限がありません）。");
    EXPECT_EQ(Prm().size(), 1);
}

// A program that cannot be started is named with the reason, the run started for real.
TEST_F(BcpWindow, AProgramThatCannotStartSaysWhy)
{
    Connect();
    Objects();
    TfrmLoader::runner() = {}; // the real child process
    const QString dir = tmp.path() + "/folder";
    ASSERT_TRUE(QDir().mkpath(dir));
    struct Case {
        QString tool;
        QString why;
    } cases[] = {
        {tmp.path() + "/missing/bcp", "プログラム " + tmp.path() + "/missing/bcp が見つかりません。"},
        {tool, tool + " は実行できるファイルではありません（実行の権限がありません）。"},
        {dir, dir + " は実行できるファイルではありません（実行の権限がありません）。"},
        {"qorvel-no-such-bcp", "プログラム qorvel-no-such-bcp が PATH のどのフォルダーにも見つかりません。"},
    };
    ToolRequest r;
    r.window = "TfrmLoader";
    r.text = "Sales.dbo.orders\r\n";
    auto* w = qobject_cast<TfrmLoader*>(conn->actions()->OpenTool(r));
    ASSERT_TRUE(w);
    w->txtSaveDir->setText(tmp.path() + "/out/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool.toStdString());
        w->txtLoader->setText(c.tool);
        w->pagLoader->setCurrentWidget(w->tabUnload); // a failed start left the log page in front
        messages.clear();
        w->btnExecClick();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last(), "48:" + c.tool + " の実行に失敗しました。\r\n" + c.why) << messages.join(" | ").toStdString();
    }
}

TEST_F(BcpWindow, ChecksBeforeARun)
{
    Connect();
    Objects();
    main->action("actAdminLoad")->trigger();
    TfrmLoader* w = Loader();
    ASSERT_TRUE(w);
    w->txtSaveDir->clear();
    w->btnExecClick();
    w->txtSaveDir->setText(tmp.path());
    w->btnExecClick();
    w->pagLoader->setCurrentWidget(w->TabLoad);
    w->txtControlFile->setText(tmp.path() + "/none.fmt");
    w->btnExecClick();
    w->txtControlFile->clear();
    w->btnExecClick();
    w->txtDataFile->setText(tmp.path() + "/none.dat");
    w->btnExecClick();
    EXPECT_EQ(messages, QStringList({"48:保存先ディレクトリ名を入力して下さい。", "48:対象ファイルを選択して下さい。",
                                     "48:フォーマットファイルが見つかりません。", "48:データファイル名を入力して下さい。",
                                     "48:データファイルが見つかりません。"}));
    EXPECT_TRUE(calls.isEmpty());

    // Leaving the format file fills the data file, the object and the log file.
    w->txtControlFile->setText("/x/orders.fmt");
    w->txtControlFileExit();
    EXPECT_EQ(w->txtDataFile->text(), "/x/orders.DAT");
    EXPECT_EQ(w->cmbObject->currentText(), "orders");
    EXPECT_EQ(w->txtLogFile->text(), qvOption.TempDir + "orders.LOG");

    // "現行ユーザーIDを使用" clears the user fields.
    w->rdoSpecifyUser->setChecked(true);
    w->rdoUserIDClick();
    w->txtUserID->setText("loader");
    w->txtPass->setText("secret");
    EXPECT_TRUE(w->txtUserID->isEnabled());
    w->rdoCurrentUser->setChecked(true);
    w->rdoUserIDClick();
    EXPECT_TRUE(w->txtUserID->text().isEmpty());
    EXPECT_TRUE(w->txtPass->text().isEmpty());
}

TEST_F(BcpWindow, ImportWithWindowsAuthenticationInTheBackground)
{
    Connect(true);
    Objects();
    main->action("actAdminLoad")->trigger();
    TfrmLoader* w = Loader();
    ASSERT_TRUE(w);
    const QString data = tmp.path() + "/orders.dat";
    QFile(data).open(QIODevice::WriteOnly);
    w->pagLoader->setCurrentWidget(w->TabLoad);
    w->txtDataFile->setText(data);
    w->cmbObject->setEditText("Sales.dbo.orders");
    w->txtErrors->clear();
    w->txtBindSize->clear();
    w->chkBackground->setChecked(true);
    w->btnExecClick();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].background);
    EXPECT_EQ(calls[0].args, QStringList({"Sales.dbo.orders", "in", data, "-n", "-S", "srv", "-T"}));
    EXPECT_EQ(Prm(), QStringList({tool + " Sales.dbo.orders in " + data + " -n -S srv"}));
    EXPECT_EQ(messages.last(), "64:BCPを開始しました。\r\n終了確認はプロセス情報画面で行って下さい。");
    EXPECT_EQ(LoadOption.DataFile, data);
}

// Objects whose names hold a dot, a bracket, a quote, a blank at the start, a percent sign, a
// Japanese letter or differ only in case: the lists show each as the program takes it, each part
// bracketed where it needs it; the objects handed over from the connection window are found as
// it writes them; the program receives those texts as its first argument, each in an argument of
// its own, and BCP.PRM records the same; the file names are the texts as listed.
TEST_F(BcpWindow, AwkwardNamesReachTheProgramBracketedPartByPart)
{
    Connect();
    db::ScriptedSession& s = *session;
    std::erase_if(s.fixture().rules, [](const db::FixtureRule& r) { return r.text == bcp::DatabaseListSql; });
    s.fixture().exact(bcp::DatabaseListSql).returns({column("name", "sysname")}, {{"auda"}, {"my db"}});
    s.fixture().exact(bcp::ObjectListSql("auda", 15, false))
        .returns(ObjectColumns(), {{"auda", "dbo", "d.ot"},
                                   {"auda", "dbo", "b]r"},
                                   {"auda", "dbo", "x'y"},
                                   {"auda", "dbo", " Orders"},
                                   {"auda", "dbo", "Orders"},
                                   {"auda", "dbo", "ORDERS"},
                                   {"auda", "dbo", "\"q%1"},
                                   {"auda", "販売", "表"}});
    s.fixture().exact(bcp::ObjectListSql("my db", 15, false)).returns(ObjectColumns(), {{"my db", "s.t", "d.ot"}});
    ToolRequest r;
    r.window = "TfrmLoader";
    // As the connection window hands them over, and a plain dotted text that is no listed object.
    r.text = "auda.dbo.[d.ot]\r\nauda.dbo.[b]]r]\r\nauda.dbo.[x'y]\r\nauda.dbo.[ Orders]\r\n[my db].[s.t].[d.ot]\r\n"
             "auda.dbo.d.ot\r\n";
    auto* w = qobject_cast<TfrmLoader*>(conn->actions()->OpenTool(r));
    ASSERT_TRUE(w);
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    const QStringList chosen = Items(w->lstSelect);
    EXPECT_EQ(sorted(chosen), QStringList({"[my db].[s.t].[d.ot]", "auda.dbo.[ Orders]", "auda.dbo.[b]]r]", "auda.dbo.[d.ot]",
                                           "auda.dbo.[x'y]"}));
    EXPECT_EQ(sorted(Items(w->lstAll)), QStringList({"auda.dbo.ORDERS", "auda.dbo.Orders", "auda.dbo.[\"q%1]", "auda.販売.表"}));

    const QString out = tmp.path() + "/out";
    w->txtSaveDir->setText(out);
    w->chkCtlFile->setChecked(false);
    w->btnExecClick();
    const QString dir = out + "/";
    const QStringList tail{"-n", "-m", "50", "-a", "4096", "-S", "srv", "-U", "sa", "-P", "pw"};
    QList<QStringList> args, expected;
    for (const Call& c : calls)
        args << c.args;
    QStringList prm;
    const auto quoted = [](const QString& a) { return a.contains(' ') ? "\"" + a + "\"" : a; };
    for (const QString& o : chosen) {
        expected << QStringList({o, "out", dir + o + ".dat"}) + tail;
        prm << tool + " " + quoted(o) + " out " + quoted(dir + o + ".dat") + " -n -m 50 -a 4096 -S srv";
    }
    EXPECT_EQ(args, expected);
    EXPECT_EQ(Prm(), prm);
    EXPECT_TRUE(Prm().contains(tool + " auda.dbo.[d.ot] out " + dir + "auda.dbo.[d.ot].dat -n -m 50 -a 4096 -S srv"));
    EXPECT_TRUE(Prm().contains(tool + " \"auda.dbo.[ Orders]\" out \"" + dir + "auda.dbo.[ Orders].dat\" -n -m 50 -a 4096 -S srv"));

    // ファイル→DB: the object chosen from the list goes as listed; the data file written above
    // gives the same object back when the field is left empty.
    calls.clear();
    const QString data = dir + "auda.dbo.[d.ot].dat";
    QDir().mkpath(dir);
    QFile(data).open(QIODevice::WriteOnly);
    w->pagLoader->setCurrentWidget(w->TabLoad);
    w->cmbObject->setCurrentIndex(w->cmbObject->findText("auda.dbo.[b]]r]", Qt::MatchExactly));
    w->txtDataFile->setText(data);
    w->btnExecClick();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args.mid(0, 3), QStringList({"auda.dbo.[b]]r]", "in", data}));
    w->cmbObject->setCurrentIndex(-1);
    w->cmbObject->setEditText(QString());
    w->txtLogFile->setText("x.log");
    w->txtDataFileExit();
    EXPECT_EQ(w->cmbObject->currentText(), "auda.dbo.[d.ot]");
}
