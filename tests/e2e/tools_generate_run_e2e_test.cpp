// The test-data generator's runs against the demo server through FreeTDS, opened from the table
// window's 生成 command, the run started with its 実行 button and every question answered in
// its real box: rows the server refuses, and the settings file of an earlier run read back.
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "services/globals.h"
#include "services/options.h"
#include "tables/table_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/generate/generate_rules.h"
#include "products_generator_e2e_helper.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

const QString GenErrorAsked = QString::fromUtf8("データ生成中にエラーが発生しました。\r\n処理を継続しますか？");

struct GeneratorRunE2E : ProductsGeneratorE2E {
    explicit GeneratorRunE2E(const QStringList& fixtures = {"e2e/fixtures/generate_collision"})
        : ProductsGeneratorE2E(fixtures)
    {
    }
    TqvOption saved = qvOption;

    void TearDown() override
    {
        qvOption = saved;
        ProductsGeneratorE2E::TearDown();
    }
    static QTreeWidgetItem* Column(TfrmDataGenerate& g, const QString& name)
    {
        return g.lstColumn->findItems(name, Qt::MatchExactly, 0).value(0);
    }
    // Products with one generated value a row: ProductCode numbered from 1 by 1.
    static void CodesFromOne(TfrmDataGenerate& g, const QString& count) { ProductCodesFrom(g, "1", count); }
    static void Run(TfrmDataGenerate& g) { clickWidget(g.tolCmd->widgetForAction(g.btnExec)); }
    QStringList Inserts(qsizetype mark) const
    {
        QStringList out;
        for (const QString& line : LogSince(mark).split('\n'))
            if (line.contains("insert into [dbo].[Products]"))
                out << line;
        return out;
    }
};

} // namespace

// Codes 1 and 2 are taken: with the ignore box ticked at the first refusal, the run sends every
// one of the 100 rows, and the log counts the 98 rows written and the 2 refused.
TEST_F(GeneratorRunE2E, RefusedRowsAreCountedAndEveryOtherRowIsSent)
{
    qvOption.DataGenCommit = 50;
    replies.Expect(GenRunAsked, GenYes);
    replies.Expect(GenErrorAsked, GenYes, true);
    const qsizetype mark = LogSize();
    QStringList log;
    Generate([&](TfrmDataGenerate& g) {
        CodesFromOne(g, "100");
        Run(g);
        log = g.txtLog->Lines().ToStringList();
    });
    // Asked once: the ticked box answers the second refusal.
    EXPECT_EQ(replies.texts, QStringList({GenRunAsked, GenErrorAsked})) << Said().toStdString();
    EXPECT_EQ(Inserts(mark).size(), 100) << LogSince(mark).toStdString();
    const QStringList progress = log.filter(QString::fromUtf8(" 件のデータを確定"));
    ASSERT_EQ(progress.size(), 2) << log.join("\n").toStdString();
    EXPECT_TRUE(progress.at(0).startsWith(QString::fromUtf8("48 件のデータを確定"))) << log.join("\n").toStdString();
    EXPECT_TRUE(progress.at(1).startsWith(QString::fromUtf8("98 件のデータを確定"))) << log.join("\n").toStdString();
    EXPECT_TRUE(log.contains(QString::fromUtf8("2 件のデータはエラーのため登録されませんでした。"))) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("Violation of UNIQUE KEY").size(), 2) << log.join("\n").toStdString();
    EXPECT_EQ(log.last(), QString::fromUtf8("データ作成処理が終了しました。"));
    ExpectNoUnanswered();
}

// いいえ at the first refusal stops the run there: nothing after the refused row is sent, the
// first row written stays, and the refusal is counted.
TEST_F(GeneratorRunE2E, NoAtARefusalStopsTheRunAtThatRow)
{
    qvOption.DataGenCommit = 50;
    replies.Expect(GenRunAsked, GenYes);
    replies.Expect(GenErrorAsked, GenNo);
    const qsizetype mark = LogSize();
    QStringList log;
    Generate([&](TfrmDataGenerate& g) {
        CodesFromOne(g, "100");
        Run(g);
        log = g.txtLog->Lines().ToStringList();
    });
    EXPECT_EQ(replies.texts, QStringList({GenRunAsked, GenErrorAsked})) << Said().toStdString();
    EXPECT_EQ(Inserts(mark).size(), 1) << LogSince(mark).toStdString();
    EXPECT_TRUE(log.contains(QString::fromUtf8("1 件のデータはエラーのため登録されませんでした。"))) << log.join("\n").toStdString();
    EXPECT_TRUE(log.filter(QString::fromUtf8(" 件のデータを確定")).isEmpty()) << log.join("\n").toStdString();
    ExpectNoUnanswered();
}

// いいえ at the first refused row ends the run's transaction as every other run end does: with
// automatic transactions off the session is left in none (the refused statement's locks go
// with it) and コミット and ロールバック are off; with them on the next transaction is open, begun
// with the end, and they are on.
TEST_F(GeneratorRunE2E, NoAtTheFirstRefusalEndsTheRunsTransaction)
{
    qvOption.DataGenCommit = 50;
    db::Connection* link = conn->session()->dmSQLServer->Connection;
    for (const bool autoTran : {false, true}) {
        SCOPED_TRACE(autoTran ? "automatic transactions" : "autocommit");
        qvOption.AutoTran = autoTran;
        if (autoTran)
            conn->StartTransaction(); // as the option's OK leaves the session
        QFile::remove(settings);      // no question about the last run's settings
        replies.texts.clear();
        replies.Expect(GenRunAsked, GenYes);
        replies.Expect(GenErrorAsked, GenNo);
        const qsizetype mark = LogSize();
        Generate([&](TfrmDataGenerate& g) {
            CodesFromOne(g, "100");
            Run(g);
        });
        EXPECT_EQ(replies.texts, QStringList({GenRunAsked, GenErrorAsked})) << Said().toStdString();
        const QString sent = LogSince(mark);
        const qsizetype refused = sent.indexOf("insert into [dbo].[Products]");
        ASSERT_GE(refused, 0) << sent.toStdString();
        EXPECT_GT(sent.indexOf("commit request", refused), refused) << sent.toStdString();
        EXPECT_EQ(link->TransactionOpen(), autoTran);
        if (autoTran)
            // The commit begins the next one; no switch back to autocommit follows it.
            EXPECT_GT(sent.lastIndexOf("commit request"), sent.lastIndexOf("rollback request")) << sent.toStdString();
        EXPECT_EQ(main.action(QStringLiteral("actDBCommit"))->isEnabled(), autoTran);
        EXPECT_EQ(main.action(QStringLiteral("actDBRollback"))->isEnabled(), autoTran);
    }
    ExpectNoUnanswered();
}

namespace {
// Products whose trigger rolls the transaction back when code 120 is inserted.
struct GeneratorTriggerE2E : GeneratorRunE2E {
    GeneratorTriggerE2E() : GeneratorRunE2E({"e2e/fixtures/generate_trigger_rollback"}) {}
};
const QString TriggerEndedAsked = QString::fromUtf8(
    "データ生成中にエラーが発生しました。\r\nサーバーがこのエラーでトランザクションを終了しました。"
    "確定していなかった 19 件のデータが確定されたか取り消されたかは分かりません。\r\n"
    "「はい」を選ぶと、残りのデータの登録を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。\r\n"
    "処理を継続しますか？");
} // namespace

// 200 rows committed every 50, the trigger ending the transaction at row 120 (rows 101 to 119
// went with it): the question says so, with いいえ as its default. いいえ sends nothing more and
// the log counts the 100 rows whose commit the server confirmed; はい sends the other 80 rows in
// a new transaction and the log counts 180. Either way rows 101 to 119 are said to be unknown.
TEST_F(GeneratorTriggerE2E, RowsOfTheTransactionATriggerEndedAreNotCountedAsCommitted)
{
    qvOption.DataGenCommit = 50;
    qvOption.AutoTran = false;
    struct Case {
        const char* name;
        QString answer;
        int inserts;
        QStringList progress;
    };
    for (const Case& c : {Case{"いいえ", GenNo, 120, {"50", "100", "100"}}, Case{"はい", GenYes, 200, {"50", "100", "130", "180"}}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(settings); // no question about the last run's settings
        replies.texts.clear();
        replies.defaults.clear();
        replies.Expect(GenRunAsked, GenYes);
        replies.Expect(TriggerEndedAsked, c.answer);
        const qsizetype mark = LogSize();
        QStringList log;
        Generate([&](TfrmDataGenerate& g) {
            CodesFromOne(g, "200");
            Run(g);
            log = g.txtLog->Lines().ToStringList();
        });
        const std::string all = log.join("\n").toStdString();
        EXPECT_EQ(replies.texts, QStringList({GenRunAsked, TriggerEndedAsked})) << Said().toStdString();
        EXPECT_EQ(replies.defaults.value(1), GenNo) << Said().toStdString();
        const QString sent = LogSince(mark);
        EXPECT_EQ(Inserts(mark).size(), c.inserts) << sent.toStdString();
        QStringList counts;
        for (const QString& line : log.filter(QString::fromUtf8(" 件のデータを確定 (実行時間：")))
            counts << line.section(' ', 0, 0);
        EXPECT_EQ(counts, c.progress) << all;
        EXPECT_TRUE(log.contains(QString::fromUtf8("19 件のデータは、確定されたか取り消されたかが分かりません。"
                                                   "変更した内容を読み直して確かめてください。")))
            << all;
        EXPECT_TRUE(log.contains(QString::fromUtf8("1 件のデータはエラーのため登録されませんでした。"))) << all;
        // The server's message, with the connection's line on how the transaction ended.
        EXPECT_EQ(log.filter(QRegularExpression("\\]The transaction ended in the trigger\\. The batch has been aborted\\.$")).size(), 1)
            << all;
        EXPECT_TRUE(log.contains(db::TransactionEndedText())) << all;
        EXPECT_EQ(log.last(), QString::fromUtf8("データ作成処理が終了しました。"));
        // いいえ: row 120 was the last one sent. はい: the rows after it went into a transaction
        // begun after the answer, and their commits reached the server.
        EXPECT_EQ(sent.count("commit request"), c.answer == GenNo ? 2 : 4) << sent.toStdString();
        EXPECT_FALSE(conn->session()->dmSQLServer->Connection->TransactionOpen());
    }
    ExpectNoUnanswered();
}

// The settings of a normal run name no parent table: read back in the next generator, they send
// no statement for a parent table and show no error.
TEST_F(GeneratorRunE2E, SettingsWithoutAParentTableAreReadBackQuietly)
{
    replies.Expect(GenRunAsked, GenYes);
    Generate([&](TfrmDataGenerate& g) {
        CodesFromOne(g, "3");
        Run(g);
    });
    ASSERT_TRUE(QFile::exists(settings)) << Said().toStdString();
    replies.texts.clear();
    replies.Expect(QString::fromUtf8("前回の設定値を読み込みますか？"), GenYes);
    const qsizetype mark = LogSize();
    QString count, code;
    Generate([&](TfrmDataGenerate& g) {
        count = g.txtCount->text();
        code = Column(g, "ProductCode")->text(3);
    });
    EXPECT_EQ(replies.texts, QStringList({QString::fromUtf8("前回の設定値を読み込みますか？")})) << Said().toStdString();
    EXPECT_EQ(count, "3");
    EXPECT_EQ(code, QString::fromUtf8("連番"));
    EXPECT_FALSE(LogSince(mark).contains("[]")) << LogSince(mark).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Said().toStdString();
    ExpectNoUnanswered();
}
