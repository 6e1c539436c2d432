// The table and view windows when the server refuses one of their catalog reads, end to end
// through FreeTDS: the server's message comes up in the program's real message box, a window
// whose first read failed does not open, and a window that did open stays usable. The server
// answers from tests/tables/fixtures/load_failure (the refusals) before the demo folder.
#include "support/main_children.h"
#include "support/list_rows.h"
#include "services/application.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "support/test_env.h"
#include "tables/define_frame.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "test_server_helper.h"
#include "support/hook_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct TableLoadFailureE2E : ::testing::Test {
    QTemporaryDir work;
    QString unmatched = work.path() + "/unmatched.sql";
    TestServer server{{sourceDir() + "/tests/tables/fixtures/load_failure", demoFixtures()}, {"--record", unmatched}};
    QStringList questions; // the windows' own boxes
    QStringList shown;     // the texts of the real message boxes
    QTimer watcher;
    TfrmMain main;
    TfrmObject* conn = nullptr;
    decltype(TfrmLogon::Message) savedLogonMessage = TfrmLogon::Message;

    void SetUp() override
    {
        usePrivateOdbcConfig();
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        TfrmLogon::Message = [this](QWidget*, const QString& text, int) { questions << text; };
        TfrmDefine::MessageHook = [this](const QString& text, int) {
            questions << text;
            return IDNO;
        };
        // The real box: read and closed with its OK button as the user would.
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        watcher.start();
        InstallConnectionCommands(main);
        InstallSqlCommands(main);
        main.setCommandLineArguments({QStringLiteral("/U=sa/pass@127.0.0.1,%1").arg(server.port())});
        main.FormPaint();
        conn = dynamic_cast<TfrmObject*>(main.CurrentForm());
        ASSERT_TRUE(conn) << questions.join("\n").toStdString() << server.logText().toStdString();
        main.resize(1280, 860);
        main.show();
    }
    void TearDown() override
    {
        watcher.stop();
        main.close();
        TfrmLogon::Message = savedLogonMessage;
        TfrmDefine::MessageHook = nullptr;
        qvtest::RestoreHook(TfrmLogon::ConnectionFactory);
    }
    QString Unmatched() const
    {
        QFile f(unmatched);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Double click on the entry `name` of the SalesDemo node `kind`.
    void Open(const QString& kind, const QString& name)
    {
        QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), QStringLiteral("SalesDemo"));
        conn->lstTree->setCurrentItem(ChildNamed(sales, kind));
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            if (conn->lstObject->topLevelItem(i)->text(0) == name)
                item = conn->lstObject->topLevelItem(i);
        ASSERT_TRUE(item) << name.toStdString();
        conn->lstObject->clearSelection();
        conn->lstObject->setCurrentItem(item);
        item->setSelected(true);
        emit conn->lstObject->itemDoubleClicked(item, 0);
    }
    template <class T>
    T* Child()
    {
        return LastChild<T>(main);
    }
};

const QString Refused = QStringLiteral("The SELECT permission was denied on the object '%1'");

} // namespace

// The first read of the table and of the view is refused: the message, and no window.
TEST_F(TableLoadFailureE2E, FirstReadRefusedShowsTheServersMessageAndOpensNoWindow)
{
    struct Case {
        QString kind, name;
    };
    for (const Case& c : {Case{"TABLE", "Customers"}, Case{"VIEW", "vCustomerOrders"}}) {
        SCOPED_TRACE(c.name.toStdString());
        shown.clear();
        Open(c.kind, c.name);
        ASSERT_EQ(shown.size(), 1) << questions.join("\n").toStdString();
        EXPECT_TRUE(shown.first().contains(Refused.arg("extended_properties"))) << shown.first().toStdString();
        EXPECT_FALSE(Child<TfrmTable>());
        EXPECT_FALSE(Child<TfrmView>());
    }
    // The next table opens as before.
    shown.clear();
    Open("TABLE", "Products");
    EXPECT_TRUE(Child<TfrmTable>());
    EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join("\n").toStdString();
    EXPECT_EQ(Unmatched(), QString());
}

// A page whose read is refused shows the message; the window is not left "changed" by the
// half-done load, so the next page opens without asking to apply anything.
TEST_F(TableLoadFailureE2E, RefusedPageReadLeavesTheWindowUnchanged)
{
    Open("TABLE", "Orders");
    auto* w = Child<TfrmTable>();
    ASSERT_TRUE(w);
    w->pagObject->setCurrentWidget(w->tabSource);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(Refused.arg("check_constraints"))) << shown.first().toStdString();
    EXPECT_FALSE(w->Modified());
    w->pagObject->setCurrentWidget(w->tabData);
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabData);
    EXPECT_TRUE(questions.isEmpty()) << questions.join("\n").toStdString();
    EXPECT_EQ(Unmatched(), QString());
}

// The system-versioning settings cannot be read: the message, the page hidden, the rest shown.
TEST_F(TableLoadFailureE2E, RefusedVersioningReadIsShownAndHidesItsPage)
{
    Open("TABLE", "PriceList");
    auto* w = Child<TfrmTable>();
    ASSERT_TRUE(w);
    ASSERT_EQ(shown.size(), 1) << questions.join("\n").toStdString();
    EXPECT_TRUE(shown.first().contains(Refused.arg("tables"))) << shown.first().toStdString();
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabTemporal)));
    EXPECT_EQ(w->txtComment->text(), QString::fromUtf8("価格表（履歴管理）"));
    EXPECT_TRUE(questions.isEmpty()) << questions.join("\n").toStdString();
    EXPECT_EQ(Unmatched(), QString());
}
