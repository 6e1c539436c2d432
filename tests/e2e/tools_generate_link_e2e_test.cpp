// The test-data generator when the link drops inside its run, end to end through FreeTDS: the
// main window logs on through a relay in front of the TDS test server, the generator is opened
// with the table window's 生成 command and every box is answered in the box itself. The relay
// cuts the link at a chosen row.
#include "connection/object_session.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/options.h"
#include "tables/table_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/generate/generate_rules.h"
#include "box_replies_helper.h"
#include "products_generator_e2e_helper.h"
#include "linked_main_e2e_helper.h"
#include "stall_proxy_helper.h"
#include "support/list_rows.h"
#include "support/mouse_helper.h"
#include "support/test_env.h"
#include "test_server_helper.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

const QString LinkYes = QString::fromUtf8("はい(&Y)");
const QString LinkNo = QString::fromUtf8("いいえ(&N)");

class GeneratorLinkE2E : public LinkedMainE2E<> {
protected:
    // The Products table window of SalesDemo, opened with a double click on its entry.
    TfrmTable* OpenProducts(TfrmObject* conn)
    {
        QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), QStringLiteral("SalesDemo"));
        QTreeWidgetItem* node = ChildNamed(sales, QStringLiteral("TABLE"));
        if (!node)
            return nullptr;
        conn->lstTree->setCurrentItem(node);
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            if (conn->lstObject->topLevelItem(i)->text(0) == QStringLiteral("Products"))
                item = conn->lstObject->topLevelItem(i);
        if (!item)
            return nullptr;
        conn->lstObject->clearSelection();
        conn->lstObject->setCurrentItem(item);
        emit conn->lstObject->itemDoubleClicked(item, 0);
        return Child<TfrmTable>();
    }
    // Runs `inside` while the generator the table window's 生成 command opens is up.
    static void WithGenerator(TfrmTable* table, const std::function<void(TfrmDataGenerate&)>& inside)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<TfrmDataGenerate*>(QApplication::activeModalWidget())) {
                poll.stop();
                seen = true;
                inside(*d);
                if (d->isVisible())
                    d->reject();
            }
        });
        poll.start();
        table->actDataGenerate->trigger();
        poll.stop();
        EXPECT_TRUE(seen);
    }
};

} // namespace

// Six Products rows, codes 700001 on, committed every 2: the link drops at the fourth row's
// insert, with the third written since the last commit. The question after the drop is the
// one of an ended transaction (いいえ its default, the ticked ignore box no answer to it) and
// says the third row's outcome is not known; はい, connect again, はい: the fifth row is not
// run (the transaction went with the link) and the sixth is written in a new transaction. The
// log counts as committed only the rows of the COMMITs the server confirmed: 3, not 4.
TEST_F(GeneratorLinkE2E, TheCountCommittedAfterALostLinkIsOnlyWhatConfirmedCommitsCovered)
{
    TestServer server(QStringList{sourceDir() + QStringLiteral("/tests/e2e/fixtures/generate_collision"), demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 120000);
    ASSERT_TRUE(proxy.ok());
    qvOption.DataGenCommit = 2;
    TfrmObject* conn = LogOn(proxy.port());
    ASSERT_TRUE(conn) << errors.join("\n").toStdString() << server.logText().toStdString();
    const QString settings = datagen::SettingsFileName(DataDir(), conn->Server(), "SalesDemo", "dbo", "Products");
    QFile::remove(settings);
    TfrmTable* table = OpenProducts(conn);
    ASSERT_TRUE(table) << errors.join("\n").toStdString();

    BoxReplies replies;
    const QString error = QString::fromUtf8("データ生成中にエラーが発生しました。\r\n");
    replies.Expect(QString::fromUtf8("データを生成します。よろしいですか？"), LinkYes);
    replies.Expect(error, LinkYes, true);
    replies.Expect(QString::fromUtf8("サーバーとの接続が切断されました。"), LinkYes);
    replies.Expect(error, LinkYes);
    QStringList log;
    qsizetype mark = 0;
    WithGenerator(table, [&](TfrmDataGenerate& g) {
        ProductsGeneratorE2E::ProductCodesFrom(g, "700001", "6");
        mark = server.logText().size();
        proxy.dropOnRequest(QStringLiteral("700004"));
        clickWidget(g.tolCmd->widgetForAction(g.btnExec));
        log = g.txtLog->Lines().ToStringList();
    });
    table->close();
    QFile::remove(settings);
    const std::string all = (replies.texts.join("\n---\n") + "\n===\n" + log.join("\n") + "\n===\n" + errors.join("\n") +
                             "\n===\n" + server.logText().mid(mark))
                                .toStdString();
    EXPECT_TRUE(proxy.dropped()) << all;
    const QString newTransaction = QString::fromUtf8(
        "「はい」を選ぶと、残りのデータの登録を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。\r\n"
        "処理を継続しますか？");
    ASSERT_EQ(replies.texts.size(), 4) << all;
    EXPECT_EQ(replies.texts[1], error + QString::fromUtf8("このエラーの後、トランザクションは開いていません。"
                                                          "確定していなかった 1 件のデータが確定されたか取り消されたかは分かりません。\r\n") +
                                    newTransaction)
        << all;
    EXPECT_TRUE(replies.texts[2].startsWith(QString::fromUtf8("サーバーとの接続が切断されました。"))) << all;
    EXPECT_EQ(replies.texts[3], error + newTransaction) << all;
    // いいえ is the default of both questions after the drop.
    ASSERT_EQ(replies.defaults.size(), 4) << all;
    EXPECT_EQ(replies.defaults[1], LinkNo) << all;
    EXPECT_EQ(replies.defaults[3], LinkNo) << all;
    // The server received rows 1 to 3 before the drop and row 6 after it (the fourth never
    // reached it, the fifth was not run).
    QStringList codes;
    for (const QString& line : server.logText().mid(mark).split('\n'))
        if (line.contains("insert into [dbo].[Products]"))
            for (const QString& code : {"700001", "700002", "700003", "700004", "700005", "700006"})
                if (line.contains(code))
                    codes << code;
    EXPECT_EQ(codes, QStringList({"700001", "700002", "700003", "700006"})) << all;
    const QStringList progress = log.filter(QString::fromUtf8(" 件のデータを確定 (実行時間："));
    ASSERT_FALSE(progress.isEmpty()) << all;
    EXPECT_TRUE(progress.last().startsWith(QString::fromUtf8("3 件のデータを確定"))) << all;
    EXPECT_TRUE(log.contains(QString::fromUtf8(
        "1 件のデータは、確定されたか取り消されたかが分かりません。変更した内容を読み直して確かめてください。")))
        << all;
    EXPECT_EQ(log.last(), QString::fromUtf8("データ作成処理が終了しました。")) << all;
}
