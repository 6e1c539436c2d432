// The log-on takes the server, port and password the user gave, end to end through FreeTDS
// against the TDS test server: a port the driver would cut to another number is refused before
// anything is sent, whichever way it was given (the command line, the dialog's boxes, a saved
// entry of the connection list); a saved entry fills only what was not given, on the command
// line and in the dialog that comes back after a failed log-on. The boxes are the program's real
// ones, answered with a key; the dialog is typed into and sent with Enter.
#include "connection/connection_commands.h"
#include "connection/logon_dialog.h"
#include "support/test_env.h"
#include "platform/db/connection.h"
#include "connection/object_session.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_window.h"
#include "connection/saved_connections.h"
#include "controls/lists/qv_listview.h"
#include "platform/registry.h"
#include "shell/main_window.h"
#include "sql/sql_commands.h"
#include "box_replies_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "support/test_state.h"
#include "test_server_helper.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

using namespace qvtest;
using namespace qv;

namespace {

// A loopback port nothing listens on.
quint16 DeadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString Address(quint16 port) { return QStringLiteral("127.0.0.1,%1").arg(port); }

struct LogOnAsGiven : ::testing::Test {
    std::unique_ptr<BoxReplies> boxes; // every box shown, answered with its key
    QList<LogonValues> shown;          // the boxes of each log-on dialog as it opened
    std::unique_ptr<TfrmMain> main;
    // What the user does in the first dialog (the later ones are cancelled with Esc).
    std::function<void(TfrmLogon&)> user;

    void SetUp() override
    {
        usePrivateOdbcConfig();
        TqvRegistry reg;
        reg.DeleteKey(saved_connections::Key);
        boxes = std::make_unique<BoxReplies>();
        TfrmLogon::RunModal = [this](TfrmLogon& dlg) {
            whenModal([this, &dlg](QWidget*) {
                // The dialog is the active window, its focus where it puts it, as the user finds it.
                dlg.activateWindow();
                QCoreApplication::processEvents();
                shown << dlg.Values();
                if (shown.size() == 1 && user)
                    user(dlg);
                if (dlg.isVisible())
                    pressKey(&dlg, Qt::Key_Escape);
            });
            return dlg.exec() == QDialog::Accepted;
        };
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        boxes.reset();
        qvtest::RestoreHooks();
    }
    static void Save(const QString& password, const QString& server)
    {
        LogonValues v;
        v.userId = QStringLiteral("sa");
        v.password = password;
        v.server = server;
        saved_connections::Save({}, v, true, true);
    }
    // The program's start: with commandLine its log-on switch, else the log-on dialog.
    TfrmObject* Start(const QString& commandLine)
    {
        main = std::make_unique<TfrmMain>();
        InstallConnectionCommands(*main);
        InstallSqlCommands(*main);
        main->setCommandLineArguments(commandLine.isEmpty() ? QStringList() : QStringList{commandLine});
        main->resize(1280, 860);
        main->show();
        main->FormPaint();
        return dynamic_cast<TfrmObject*>(main->CurrentForm());
    }
    std::string Seen() const { return boxes->texts.join("\n---\n").toStdString(); }
};

} // namespace

// Every port that is not a whole number from 1 to 65535 is refused with a box naming it, and
// the server never sees a log-on: on the command line (the dialog then comes back with the
// values given), typed into the dialog, and chosen from the connection list (the dialog stays).
TEST_F(LogOnAsGiven, APortOutsideOneTo65535IsRefusedBeforeAnythingIsSent)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString p = QString::number(server.port());
    const QStringList ports{QStringLiteral("0"),
                            QStringLiteral("65536"),
                            QString::number(server.port() + 65536), // the low 16 bits are the server's port
                            p + QStringLiteral("x"),
                            QStringLiteral("-1"),
                            p + QStringLiteral(" 0"),
                            QStringLiteral("1") + QString(18, QLatin1Char('0')) + p};
    enum class Way { CommandLine, Dialog, ConnectionList };
    for (const Way way : {Way::CommandLine, Way::Dialog, Way::ConnectionList}) {
        for (const QString& port : ports) {
            SCOPED_TRACE((QStringLiteral("way %1, port \"%2\"").arg(int(way)).arg(port)).toStdString());
            const QString typed = QStringLiteral("127.0.0.1, ") + port;
            boxes->texts.clear();
            shown.clear();
            user = nullptr;
            TqvRegistry().DeleteKey(saved_connections::Key);
            const qsizetype mark = server.rawLogText().size();
            TfrmObject* conn = nullptr;
            if (way == Way::CommandLine) {
                conn = Start(QStringLiteral("/U=sa/pass@") + typed);
                // The dialog comes back with the values given.
                ASSERT_EQ(shown.size(), 1) << Seen();
                EXPECT_EQ(shown[0].server, typed.trimmed());
                EXPECT_EQ(shown[0].password, QStringLiteral("pass"));
            } else {
                if (way == Way::ConnectionList)
                    Save(QStringLiteral("pass"), typed);
                bool stayed = false;
                user = [&](TfrmLogon& dlg) {
                    if (way == Way::Dialog) {
                        typeAfresh(dlg.txtUserID, QStringLiteral("sa"));
                        typeAfresh(dlg.txtPassword, QStringLiteral("pass"));
                        typeAfresh(dlg.txtServer, typed);
                        pressKey(dlg.txtServer, Qt::Key_Return);
                    } else {
                        ASSERT_EQ(dlg.lstUserID->topLevelItemCount(), 1);
                        QTreeWidgetItem* entry = dlg.lstUserID->topLevelItem(0);
                        clickWidget(dlg.lstUserID->viewport(), dlg.lstUserID->visualItemRect(entry).center());
                        EXPECT_EQ(dlg.txtServer->text(), typed);
                        pressKey(dlg.lstUserID, Qt::Key_Return);
                    }
                    stayed = dlg.isVisible();
                };
                conn = Start(QString());
                ASSERT_EQ(shown.size(), 1) << Seen();
                EXPECT_TRUE(stayed);
            }
            EXPECT_FALSE(conn);
            ASSERT_EQ(boxes->texts.size(), 1) << Seen();
            EXPECT_TRUE(boxes->texts[0].contains(QStringLiteral("ポート番号「") + port.trimmed() + QStringLiteral("」")))
                << Seen();
            EXPECT_FALSE(server.rawLogText().mid(mark).contains(QStringLiteral("log-on"))) << server.rawLogText().mid(mark).toStdString();
            main->close();
            main.reset();
        }
    }
}

// A saved entry of the connection list fills only what the user did not give: the password of
// the command line is the one sent, a command line without one takes the saved one, and after a
// failed log-on the dialog comes back with the values given, Enter logging on where they say.
TEST_F(LogOnAsGiven, ASavedEntryFillsOnlyWhatWasNotGiven)
{
    const QString saved = QStringLiteral("pa]s's");
    struct Case {
        const char* what;
        QString serverPassword;    // the one password the server takes
        QString commandPassword;   // "/U=sa/<this>@…", null for "/U=sa@…"
        bool savedHere;            // the saved entry names this server (else another one, which takes any)
        bool firstFails;           // the command line's log-on is refused; the user types the server's password
    } cases[] = {
        {"the password of the command line", QStringLiteral("pass"), QStringLiteral("pass"), true, false},
        {"no password on the command line", saved, QString(), true, false},
        {"the dialog after a refused log-on", QStringLiteral("y"), QStringLiteral("x"), false, true},
        {"the dialog after a refused log-on, the entry of this server", QStringLiteral("y"), QStringLiteral("x"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TqvRegistry().DeleteKey(saved_connections::Key);
        boxes->texts.clear();
        shown.clear();
        TestServer given({demoFixtures()}, {QStringLiteral("--password"), c.serverPassword});
        TestServer other({demoFixtures()}); // takes any password
        ASSERT_TRUE(given.ok() && other.ok());
        Save(saved, Address(c.savedHere ? given.port() : other.port()));
        user = [&](TfrmLogon& dlg) {
            // The focus is where the dialog put it; the password box is typed into and Enter sent.
            typeAfresh(dlg.txtPassword, c.serverPassword);
            dlg.lstUserID->setFocus();
            pressKey(dlg.lstUserID, Qt::Key_Return);
        };
        const QString account = c.commandPassword.isNull() ? QStringLiteral("sa") : QStringLiteral("sa/") + c.commandPassword;
        TfrmObject* conn = Start(QStringLiteral("/U=") + account + QStringLiteral("@") + Address(given.port()));
        ASSERT_TRUE(conn) << Seen() << "\n" << given.rawLogText().toStdString();
        EXPECT_EQ(conn->Server(), Address(given.port()));
        EXPECT_FALSE(other.rawLogText().contains(QStringLiteral("log-on"))) << other.rawLogText().toStdString();
        if (c.firstFails) {
            ASSERT_EQ(shown.size(), 1) << Seen();
            EXPECT_EQ(shown[0].server, Address(given.port()));
            EXPECT_EQ(shown[0].password, c.commandPassword);
            ASSERT_EQ(boxes->texts.size(), 1) << Seen();
            EXPECT_TRUE(boxes->texts[0].contains(QStringLiteral("ユーザー名とパスワード"))) << Seen();
        } else {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_TRUE(boxes->texts.isEmpty()) << Seen();
        }
        main->close();
        main.reset();
    }
}

// A database typed into the dialog's box is the one the session logs on to, exactly: a blank at
// its start is part of its name (" Sales" and "Sales" are two databases); blanks at its end go.
TEST_F(LogOnAsGiven, ADatabaseTypedWithABlankInFrontIsTheOneLoggedOnTo)
{
    TestServer given({demoFixtures(), sourceDir() + QStringLiteral("/tests/e2e/fixtures/blank_led_names")});
    ASSERT_TRUE(given.ok());
    user = [&](TfrmLogon& dlg) {
        typeAfresh(dlg.txtUserID, QStringLiteral("sa"));
        typeAfresh(dlg.txtServer, Address(given.port()));
        typeAfresh(dlg.cmbDataBase->lineEdit(), QStringLiteral(" Sales  "));
        pressKey(dlg.cmbDataBase->lineEdit(), Qt::Key_Return);
    };
    TfrmObject* conn = Start(QString());
    ASSERT_TRUE(conn) << Seen() << "\n" << given.rawLogText().toStdString();
    EXPECT_EQ(conn->DataBase(), QStringLiteral(" Sales"));
    EXPECT_EQ(conn->session()->dmSQLServer->Connection->CurrentDatabase(), QStringLiteral(" Sales"));
    EXPECT_FALSE(given.rawLogText().contains(QStringLiteral("Cannot open database"))) << given.rawLogText().toStdString();
    EXPECT_TRUE(boxes->texts.isEmpty()) << Seen();
}
