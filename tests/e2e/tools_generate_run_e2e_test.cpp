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
#include <QToolBar>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

const QString GenRunAsked = QString::fromUtf8("データを生成します。よろしいですか？");
const QString GenErrorAsked = QString::fromUtf8("データ生成中にエラーが発生しました。\r\n処理を継続しますか？");
const QString GenYes = QString::fromUtf8("はい(&Y)");
const QString GenNo = QString::fromUtf8("いいえ(&N)");

struct GeneratorRunE2E : ProductsGeneratorE2E {
    GeneratorRunE2E() : ProductsGeneratorE2E({"e2e/fixtures/generate_collision"}) {}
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
    // Products with one generated value a row: ProductCode numbered from 1 by 1; the name, the
    // price and the flag fixed, the weight left to its default.
    static void CodesFromOne(TfrmDataGenerate& g, const QString& count)
    {
        Choose(g, "ProductCode", QString::fromUtf8("連番"));
        Type(g.txtNumFrom, "1");
        Type(g.txtMarume, "1");
        // Discontinued's fixed value starts as its default, ((0)).
        for (const auto& [column, value] : {std::pair{"Name", "N'x'"}, {"UnitPrice", "1"}, {"Discontinued", ""}}) {
            Choose(g, column, QString::fromUtf8("固定値"));
            g.txtVariable->setFocus();
            Keys(g.txtVariable, value);
        }
        Choose(g, "Weight", QString::fromUtf8("未指定"));
        Type(g.txtCount, count);
    }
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
