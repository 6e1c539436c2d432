// The security list ("管理" › "ユーザー情報") on Azure SQL Database, end to end: the log-on
// dialog typed into as the user does, through FreeTDS to the TDS test server posing as Azure
// SQL Database (edition "SQL Azure") whose databases are master and " master" (a blank in
// front; e2e/fixtures/azure_blank_master). On Azure only master lists the logins and the users
// with their logins; logged on to " master", the list is that of a user database.
#include "connection/connection_commands.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "objects/security_list_window.h"
#include "platform/registry.h"
#include "services/application.h"
#include "connection/saved_connections.h"
#include "shell/main_window.h"
#include "sql/sql_commands.h"
#include "support/key_helper.h"
#include "support/main_children.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "support/test_env.h"
#include "support/test_state.h"
#include "box_replies_helper.h"
#include "test_server_helper.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace qvtest;
using namespace qv;

namespace {

struct SecurityListAzureE2E : ::testing::Test {
    TestServer server{{sourceDir() + QStringLiteral("/tests/e2e/fixtures/azure_blank_master"), demoFixtures()}};
    std::unique_ptr<BoxReplies> boxes; // every box shown, answered with Esc
    std::unique_ptr<TfrmMain> main;
    QStringList errors;
    decltype(TfrmLogon::Message) m_savedLogonMessage;

    void SetUp() override
    {
        usePrivateOdbcConfig();
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        TqvRegistry reg;
        reg.DeleteKey(saved_connections::Key);
        boxes = std::make_unique<BoxReplies>();
        m_savedLogonMessage = TfrmLogon::Message;
        TfrmLogon::Message = [this](QWidget*, const QString& text, int) { errors << text; };
        qv::SetExceptionBox([this](const QString&, const QString& text, bool) { errors << text; });
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        boxes.reset();
        TfrmLogon::Message = m_savedLogonMessage;
        qv::SetExceptionBox(nullptr);
        qvtest::RestoreHooks();
    }
    // The program started without a log-on switch: the log-on dialog typed into (the database
    // box too) and sent with Enter.
    TfrmObject* LogOn(const QString& database)
    {
        TfrmLogon::RunModal = [this, database](TfrmLogon& dlg) {
            whenModal([this, &dlg, database](QWidget*) {
                dlg.activateWindow();
                QCoreApplication::processEvents();
                typeAfresh(dlg.txtUserID, QStringLiteral("sa"));
                typeAfresh(dlg.txtServer, QStringLiteral("127.0.0.1,%1").arg(server.port()));
                typeAfresh(dlg.cmbDataBase->lineEdit(), database);
                pressKey(dlg.cmbDataBase->lineEdit(), Qt::Key_Return);
            });
            return dlg.exec() == QDialog::Accepted;
        };
        main = std::make_unique<TfrmMain>();
        InstallConnectionCommands(*main);
        InstallSqlCommands(*main);
        main->setCommandLineArguments({});
        main->resize(1280, 860);
        main->show();
        main->FormPaint();
        return dynamic_cast<TfrmObject*>(main->CurrentForm());
    }
    std::string Problems() const
    {
        return (errors.join("\n") + "\n" + boxes->texts.join("\n") + "\n" + server.rawLogText()).toStdString();
    }
    // The list's entries, each "name|database".
    static QStringList Entries(TfrmUserList* w)
    {
        QStringList out;
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
            out << w->lstObject->topLevelItem(i)->text(0) + u'|' + w->lstObject->topLevelItem(i)->text(1);
        return out;
    }
    // The captions of the list's shown columns.
    static QStringList ShownColumns(TfrmUserList* w)
    {
        QStringList out;
        for (int i = 0; i < w->lstObject->columnCount(); ++i)
            if (!w->lstObject->isColumnHidden(i))
                out << w->lstObject->headerItem()->text(i);
        return out;
    }
    static QStringList ShownTabs(TfrmUserList* w)
    {
        QStringList out;
        for (int i = 0; i < w->pagUsrList->count(); ++i)
            if (w->pagUsrList->isTabVisible(i))
                out << w->pagUsrList->tabText(i);
        return out;
    }
    static void ClickTab(TfrmUserList* w, QWidget* page)
    {
        QTabBar* bar = w->pagUsrList->tabBar();
        clickWidget(bar, bar->tabRect(w->pagUsrList->indexOf(page)).center());
        ASSERT_EQ(w->pagUsrList->currentWidget(), page);
    }
};

} // namespace

// Logged on to " master": the list shows what a user database shows (no logins tab, the users
// without their logins, 新規作成 and 開く off for the users as in any user database of Azure)
// and nothing sent reads the logins or goes to master.
TEST_F(SecurityListAzureE2E, ABlankLedMasterIsAUserDatabase)
{
    TfrmObject* conn = LogOn(QStringLiteral(" master"));
    ASSERT_TRUE(conn) << Problems();
    ASSERT_TRUE(conn->IsAzure()) << Problems();
    ASSERT_EQ(conn->DataBase(), QStringLiteral(" master"));
    const qsizetype mark = server.logText().size();
    chooseMenuItem(main->menuBar(), QString::fromUtf8("管理"), QString::fromUtf8("ユーザー情報"));
    auto* w = LastChild<TfrmUserList>(*main);
    ASSERT_TRUE(w) << Problems();
    EXPECT_EQ(ShownTabs(w), (QStringList{QString::fromUtf8("ユーザー"), QString::fromUtf8("スキーマ"),
                                         QString::fromUtf8("データベースロール")}));
    EXPECT_EQ(w->pagUsrList->currentWidget(), w->tabUser);
    EXPECT_EQ(w->cmbDatabase->currentText(), QStringLiteral(" master"));
    EXPECT_FALSE(w->cmbDatabase->isEnabled());
    EXPECT_EQ(Entries(w), (QStringList{"dbo| master", " lg| master"}));
    EXPECT_EQ(ShownColumns(w), (QStringList{QString::fromUtf8("ユーザー名"), QString::fromUtf8("データベース"),
                                            QString::fromUtf8("既定スキーマ"), QString::fromUtf8("作成日時")}));
    EXPECT_FALSE(w->actNew->isEnabled());
    if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
        w->grab().save(dir + "/security_list_azure_blank_master.png");
    ClickTab(w, w->tabDBRole);
    EXPECT_EQ(Entries(w), QStringList{"rs_blank| master"});
    const QString sent = server.logText().mid(mark);
    for (const char* meant : {"sys.sql_logins", "use [master]", "master."})
        EXPECT_FALSE(sent.contains(QLatin1String(meant))) << meant << "\n" << sent.toStdString();
    EXPECT_TRUE(sent.contains("use [ master]")) << sent.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(boxes->texts.isEmpty()) << Problems();
}
