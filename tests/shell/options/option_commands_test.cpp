// The main window's commands reach the dialogs: the editor options re-style the open SQL
// editors, the news item is marked by the check at start and cleared by its command.
#include "shell/menu_bar.h"
#include "support/test_env.h"
#include "services/main_actions.h"
#include "shell/editor_option_dialog.h"
#include "services/found/settings_helper.h"
#include "shell/main_window.h"
#include "shell/news_check.h"
#include "shell/option_commands.h"
#include "shell/option_dialog.h"
#include "shell/support_info.h"
#include "editor/edit/editor_prop.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/sqlmemo/memo_settings.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace qv;
using namespace qvtest;

namespace {

// Fixture for tests that install the commands on a local TfrmMain.
class OptionCommandsTest : public SettingsTest {
protected:
    void TearDown() override
    {
        // Handlers are registered by name rather than on a window, so they could outlive the
        // test's main window. The four commands triggered in these tests are reset here.
        for (const char* n : {"actToolOption", "actToolEditorOption", "actHelpSupport", "mnuQvInfo"})
            SetCommandHandler(QString::fromLatin1(n), nullptr);
        SettingsTest::TearDown();
    }
};

// Runs an event loop until the check reports its end, and returns false if the time cap comes
// first. Call it only while a check is running, because a finished signal sent earlier is missed.
bool waitNewsFinished(NewsCheck& n)
{
    QEventLoop loop;
    bool done = false;
    // The local loop is the context object, so the connection ends with this function and the
    // lambda cannot touch done afterwards.
    QObject::connect(&n, &NewsCheck::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(qvtest::kHangCapMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done;
}

} // namespace

TEST_F(OptionCommandsTest, EditorOptionsCommandRestylesOpenEditors)
{
    TfrmMain main;
    InstallOptionCommands(main);
    // Two editors, to show that the command reaches every open one and not just a single current
    // editor.
    TqvMemo a, b;
    ApplyMemoSettings(a, nullptr);
    ApplyMemoSettings(b, nullptr);
    // Installed before the trigger, since the modal dialog holds trigger() until it is closed.
    whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<TfrmEditorOption*>(w);
        if (!dlg) {
            w->close();
            return;
        }
        dlg->spins.value("FontSize")->setValue(21);
        dlg->btnOk->click();
    });
    main.action("actToolEditorOption")->trigger();
    // The size is read back from each editor, not from the stored options, so this proves the
    // restyling itself.
    for (TqvMemo* m : {&a, &b}) {
        TEditorProp p;
        p.Assign(*m);
        EXPECT_EQ(p.Font().pointSize(), 21);
    }
}

TEST_F(OptionCommandsTest, OptionsAndSupportCommandsOpenTheirWindows)
{
    TfrmMain main;
    InstallOptionCommands(main);
    QString seen;
    whenModal([&](QWidget* w) {
        seen = w->windowTitle();
        w->close();
    });
    main.action("actToolOption")->trigger();
    EXPECT_EQ(seen, "オプション");
    // Installed again for the second window. If something other than TfrmSupport opens, the title
    // check after the trigger fails.
    whenModal([&](QWidget* w) {
        seen = w->windowTitle();
        if (auto* s = qobject_cast<TfrmSupport*>(w)) {
            // No connection window exists in this test, so the report has to say that the values
            // could not be read.
            EXPECT_TRUE(s->txtSupport->toPlainText().contains("未接続のため取得できません。"));
        }
        w->close();
    });
    main.action("actHelpSupport")->trigger();
    EXPECT_EQ(seen, "サポート情報");
}

TEST_F(OptionCommandsTest, NewsCheckAtStartMarksTheMenuAndItsCommandClearsIt)
{
    // A server answering HEAD with a recent Last-Modified time.
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                // A request may arrive in pieces. peek leaves the bytes in the buffer, so the next
                // readyRead sees them again until the blank line that ends the headers is there.
                if (!s->peek(4096).contains("\r\n\r\n"))
                    return;
                s->readAll();
                // The length announces 10 bytes but none follow, which is correct for an answer to
                // HEAD.
                s->write("HTTP/1.1 200 OK\r\nLast-Modified: Fri, 01 May 2026 10:00:00 GMT\r\n"
                         "Content-Length: 10\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    // No port is given, so the system picks a free one. The server must be listening before
    // serverPort() goes into the settings.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    {
        TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
        reg.WriteString("QvInfoFileURL", QStringLiteral("http://127.0.0.1:%1/qvinfo.txt").arg(server.serverPort()));
        reg.WriteString("QvInfoPageURL", "http://127.0.0.1/news/");
    }
    TfrmMain main;
    // Set after TfrmMain is built, because its constructor loads the options from the store, and
    // before InstallOptionCommands, which starts the check.
    qvOption.CheckInternet = true;
    // Put back however the test ends: a later test must not meet this answer.
    const auto restoreOnline = qScopeGuard([] { NewsCheck::SystemOnline = {}; });
    NewsCheck::SystemOnline = [] { return true; }; // whatever the machine's network
    NewsCheck* news = InstallOptionCommands(main);
    QList<QUrl> opened;
    // Records the page instead of opening a browser.
    news->openUrl = [&](const QUrl& u) { opened << u; };
    // Guards the wait below, which would run to its time cap if no check were under way.
    ASSERT_TRUE(news->isChecking());
    ASSERT_TRUE(waitNewsFinished(*news));
    QAction* item = main.action("mnuQvInfo");
    // The marked caption is the plain one with two full-width blanks in front.
    EXPECT_EQ(item->text(), "\u3000\u3000Qorvel情報(&I)");
    EXPECT_EQ(item->data().toInt(), 166);
    main.resize(1000, 500);
    main.show();
    // Lets the window lay itself out and paint, so that the menu bar's geometry is valid when it
    // is read.
    QApplication::processEvents();
    saveGrab(&main, "main_news_mark");
    // The menu bar shows image 166 (a red sign) beside the caption.
    auto* bar = qobject_cast<TqvMenuBar*>(main.menuBar());
    ASSERT_NE(bar, nullptr);
    const QRect mark = bar->markRect(item);
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_TRUE(bar->actionGeometry(item).contains(mark));
    const QImage shot = bar->grab().toImage();
    int red = 0;
    for (int y = mark.top(); y <= mark.bottom(); ++y)
        for (int x = mark.left(); x <= mark.right(); ++x) {
            // Converts widget coordinates to image pixels, since the grab is larger on a scaled
            // display: with a bar 1000 wide and an image 2000 wide, x 30 reads pixel 60.
            const QColor c = shot.pixelColor(x * shot.width() / bar->width(), y * shot.height() / bar->height());
            // The comparison adds 1 for a pixel whose red exceeds both green and blue by more than
            // 60: (200, 40, 40) counts, a grey one does not.
            red += c.red() > c.green() + 60 && c.red() > c.blue() + 60;
        }
    EXPECT_GT(red, 10);
    item->trigger();
    // The command runs a check of its own; only when that has ended are the mark and the stored
    // time settled.
    ASSERT_TRUE(waitNewsFinished(*news));
    EXPECT_EQ(item->text(), "Qorvel情報(&I)");
    // The server's 10:00 GMT is stored as local time, so the expected value is converted the same
    // way to hold in any time zone.
    EXPECT_EQ(StoredNewsTime(), QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC).toLocalTime());
    // Counted over both checks together: the page opens once, not once per check.
    EXPECT_EQ(opened.size(), 1);
}

// Qorvel情報 while the news site does not answer (a refused port stands for the dead address): the
// warning box names the site's file before the page opens, and is answered with OK.
TEST_F(OptionCommandsTest, NewsCommandSaysTheSiteDidNotAnswer)
{
    // A port the system has just handed out and that is released again, so that most likely
    // nothing is listening on it.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    } // closed: connections are refused
    {
        TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
        reg.WriteString("QvInfoFileURL", QStringLiteral("http://127.0.0.1:%1/qvinfo.txt").arg(port));
        reg.WriteString("QvInfoPageURL", "http://127.0.0.1/news/");
    }
    TfrmMain main;
    // Off here, which leaves the command's own check as the only one that can show a box.
    qvOption.CheckInternet = false;
    const auto restoreOnline = qScopeGuard([] { NewsCheck::SystemOnline = {}; });
    NewsCheck::SystemOnline = [] { return true; };
    NewsCheck* news = InstallOptionCommands(main);
    QList<QUrl> opened;
    QStringList shown;
    news->openUrl = [&](const QUrl& u) { opened << u; };
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Inside the lambda this ASSERT only leaves the lambda, not the test; the size check on
        // shown further down then stops the test.
        ASSERT_TRUE(box);
        shown << box->text();
        EXPECT_TRUE(opened.isEmpty()); // the word comes before the page
        box->button(QMessageBox::Ok)->click();
    });
    main.action("mnuQvInfo")->trigger();
    ASSERT_TRUE(waitNewsFinished(*news));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Qorvel情報のサイトから応答がありませんでした。"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("http://127.0.0.1:%1/qvinfo.txt").arg(port))) << shown[0].toStdString();
    // The page is opened even though the site's file could not be reached, once the warning has
    // been answered.
    EXPECT_EQ(opened, QList<QUrl>({QUrl("http://127.0.0.1/news/")}));
}
