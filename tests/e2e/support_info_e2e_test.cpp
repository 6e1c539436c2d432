// The support information of a FreeTDS connection to the TDS test server names that driver.
#include "shell/main_window.h"
#include "shell/support_info.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/logon_dialog.h"
#include "test_server_helper.h"
#include "support/hook_table.h"

#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

TEST(SupportInfoE2E, NamesTheFreeTdsDriver)
{
    usePrivateOdbcConfig();
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QStringList boxes;
    const auto savedLogonMessage = TfrmLogon::Message;
    TfrmLogon::Message = [&](QWidget*, const QString& text, int) { boxes << text; };
    {
        TfrmMain main;
        InstallConnectionCommands(main);
        InstallSqlCommands(main);
        main.setCommandLineArguments({QStringLiteral("/U=sa/pass@127.0.0.1,%1").arg(server.port())});
        main.FormPaint();
        ASSERT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        ASSERT_TRUE(main.CurrentForm());
        const SupportFacts facts = GatherSupportFacts(main.CurrentForm());
        ASSERT_TRUE(facts.driverName.has_value());
        EXPECT_TRUE(facts.driverName->contains(QStringLiteral("tdsodbc"), Qt::CaseInsensitive))
            << facts.driverName->toStdString();
        EXPECT_FALSE(facts.driverVersion.isEmpty());
        const QStringList lines = SupportLines(facts);
        EXPECT_TRUE(lines.contains(QStringLiteral("  DriverName         : ") + *facts.driverName));
        // How the link is protected: a loopback server, reached without the checks.
        EXPECT_TRUE(lines.contains(QStringLiteral("  接続の暗号化       : ローカル接続（暗号化は任意、証明書は確認しない）")))
            << lines.join("\n").toStdString();
        main.close();
    }
    TfrmLogon::Message = savedLogonMessage;
    qvtest::RestoreHook(TfrmLogon::ConnectionFactory);
}
