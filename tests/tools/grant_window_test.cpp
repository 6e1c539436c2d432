// The bulk grant window from the connection window's command on its selected objects, on the
// scripted session: principals, the privileges shown for one, the statements of a run and of a
// revoke, and one window per connection.
#include "tools/grant/grant_window.h"
#include "tools_window_helper.h"

#include "connection/dm_sqlserver.h"
#include "controls/lists/qv_listview.h"
#include "services/message_box.h"

#include <QAction>
#include <QMessageBox>
#include <QRegularExpression>

#include <QTableWidget>

using namespace qv;
using namespace qv::db;

namespace {

struct GrantWindow : qvtest::ToolWindowTest {
    const QString entry = "[Sales].[dbo].[Orders]";
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        qvOption.UseLowerName = true;
    }
    void Fixtures()
    {
        session->fixture()
            .exact(normalizeStatement(catalog::UserListSql({15, false}, "Sales", true)))
            .returns({column("name", "sysname")}, {{"app"}, {"readers"}});
        for (const auto& [name, user] : QList<QPair<QString, int>>{{"app", 1}, {"readers", 0}}) {
            auto& rule = session->fixture().exact(Received(grant::PrincipalTypeSql("Sales")));
            rule.params = QVariantList{name};
            rule.returns({column("issqluser", "int"), column("islogin", "int")}, {{user, 0}});
        }
        const std::vector<ColumnDesc> cols = {column("GRANTEE", "sysname"), column("PRIVILEGE", "varchar(20)"),
                                              column("PRIVTYPE", "int")};
        auto& all = session->fixture().exact(normalizeStatement(Received(grant::PermissionSql("Sales", true, false))));
        all.params = QVariantList{entry};
        all.returns(cols, {{"app", "SELECT", 204}, {"readers", "DELETE", 206}});
        auto& mine = session->fixture().exact(normalizeStatement(Received(grant::PermissionSql("Sales", true, true))));
        mine.params = QVariantList{entry, "app"};
        mine.returns(cols, {{"app", "SELECT", 204}});
        session->fixture().pattern("use \\[Sales\\]\n(GRANT|REVOKE|DENY) .*").affects(0);
    }
    TfrmGrant* Open()
    {
        conn->actions()->action("actGrant")->trigger();
        return Find<TfrmGrant>();
    }
    // The window on dbo.Orders of Sales, connected, with the fixtures answering.
    TfrmGrant* OpenOnOrders()
    {
        Connect();
        Fixtures();
        Row("Orders", 45, "Sales", "dbo");
        TfrmGrant* w = Open();
        if (w)
            w->FormActivate();
        return w;
    }
};

TEST_F(GrantWindow, ShowsThePrincipalsPrivilegesAndAppliesTheGrid)
{
    TfrmGrant* w = OpenOnOrders();
    ASSERT_TRUE(w);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(w->windowTitle(), "権限付与 - sa @ srv.Sales");
    EXPECT_EQ(w->Items(), QStringList{entry});
    ASSERT_EQ(w->lstUser->topLevelItemCount(), 2);
    EXPECT_EQ(w->lstUser->topLevelItem(1)->text(1), "ROLE");
    EXPECT_EQ(w->lstGrant->topLevelItemCount(), 2);
    EXPECT_EQ(w->GridPrivileges().size(), 9);

    // No principal: a warning and nothing sent.
    qsizetype mark = Mark();
    w->Compile();
    EXPECT_EQ(messages, QStringList{"48:ユーザーを選択して下さい。"});
    EXPECT_EQ(From(mark), QStringList{});

    // app holds SELECT with grant option: both ticks show.
    w->lstUser->setCurrentItem(w->lstUser->topLevelItem(0));
    const int select = int(w->GridPrivileges().indexOf("SELECT"));
    EXPECT_TRUE(w->RowTicks(select).grant && w->RowTicks(select).withGrant && !w->RowTicks(select).deny);
    // Deny DELETE (the tick rules clear nothing else there), then run.
    const int del = int(w->GridPrivileges().indexOf("DELETE"));
    w->SetChecked(1, del, true);
    w->SetChecked(3, del, true);
    EXPECT_FALSE(w->RowTicks(del).grant);
    messages.clear();
    mark = Mark();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(messages, (QStringList{"36:権限を付与しますか？", "64:権限を付与しました。"}));
    const QStringList sent = From(mark);
    EXPECT_TRUE(sent.contains("use [Sales]\nGRANT SELECT ON " + entry + " TO [app] WITH GRANT OPTION"));
    EXPECT_TRUE(sent.contains("use [Sales]\nDENY DELETE ON " + entry + " TO [app] CASCADE"));
    EXPECT_TRUE(sent.contains("use [Sales]\nREVOKE ALTER ON " + entry + " TO [app] CASCADE"));
    EXPECT_EQ(sent.filter(QRegularExpression("^use \\[Sales\\]\n(GRANT|REVOKE|DENY) ")).size(), 9);
    w->resize(760, 520);
    SavePng(w, "grant");

    // Revoke the listed DENY of readers.
    w->lstGrant->clearSelection();
    for (int i = 0; i < w->lstGrant->topLevelItemCount(); ++i)
        if (w->lstGrant->topLevelItem(i)->text(0) == "readers")
            w->lstGrant->topLevelItem(i)->setSelected(true);
    messages.clear();
    mark = Mark();
    w->popRevokeClick();
    EXPECT_EQ(messages, (QStringList{"36:オブジェクト権限を取り消しますか？", "64:権限を取り消しました。"}));
    EXPECT_EQ(From(mark).first(), "use [Sales]\nREVOKE DELETE ON " + entry + " FROM [readers] CASCADE");

    // One window per connection.
    conn->actions()->action("actGrant")->trigger();
    int count = 0;
    for (QWidget* child : main->MDIChildren())
        count += qobject_cast<TfrmGrant*>(child) ? 1 : 0;
    EXPECT_EQ(count, 1);
}


// The link goes at the third statement of a run: the run stops there (nothing more is sent, and
// no reconnect is asked for), and the box lists the two statements that had run and says the
// third one's outcome is not known; it never says the grant was done.
TEST_F(GrantWindow, ALostLinkStopsTheRunAndItsBoxListsTheStatementsThatHadRun)
{
    TfrmGrant* w = OpenOnOrders();
    ASSERT_TRUE(w);
    w->lstUser->setCurrentItem(w->lstUser->topLevelItem(0));
    const QStringList privileges = w->GridPrivileges();
    ASSERT_GE(privileges.size(), 3);
    // The grid's first rows as the run sends them: SELECT is held with grant option, the others
    // are revoked.
    const auto statement = [&](int row) {
        const QString p = privileges.at(row);
        return p == "SELECT" ? "GRANT SELECT ON " + entry + " TO [app] WITH GRANT OPTION"
                             : "REVOKE " + p + " ON " + entry + " TO [app] CASCADE";
    };
    // Ahead of the fixture's answer to every GRANT and REVOKE.
    FixtureRule lost;
    lost.text = normalizeStatement("use [Sales]\n" + statement(2));
    lost.fails("[unixODBC]Communication link failure", "08S01", 0);
    session->fixture().rules.insert(session->fixture().rules.begin(), lost);
    bool asked = false;
    TdmSQLServer::SetReconnectHook([&](const QString&) { return asked = true; });
    messages.clear();
    const qsizetype mark = Mark();
    w->actExec->trigger();
    TdmSQLServer::SetReconnectHook(nullptr);
    const QStringList sent = From(mark).filter(QRegularExpression("^use \\[Sales\\]\n(GRANT|REVOKE|DENY) "));
    EXPECT_EQ(sent.size(), 3) << sent.join("\n").toStdString();
    EXPECT_FALSE(asked);
    ASSERT_EQ(messages.size(), 2) << messages.join("\n").toStdString();
    EXPECT_EQ(messages[0], "36:権限を付与しますか？");
    EXPECT_EQ(messages[1], "16:サーバーとの接続が切断されました。\n[unixODBC]Communication link failure\n"
                           "SQL がサーバーで実行されたかどうかは分かりません。\n"
                           "\n"
                           "次の 2 文は実行しました。\n"
                           "  " + statement(0) + "\n"
                           "  " + statement(1) + "\n"
                           "次の文がサーバーで実行されたかどうかは分かりません。\n"
                           "  " + statement(2) + "\n"
                           "これ以降の文は実行していません。権限の一覧を読み直して確かめてください。");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // The box as the user sees it.
    std::unique_ptr<QMessageBox> box(createMessageBox(messages[1].section(':', 1), MB_ICONERROR));
    box->adjustSize();
    SavePng(box.get(), "grant_link_lost");
}

} // namespace
