// The test-data generator on SalesDemo's Products through FreeTDS with a value file whose bytes
// do not all decode: before anything is sent, a question names the file and the line, いいえ its
// default; いいえ sends nothing, はい sends the rows with those bytes replaced.
#include "platform/textcodec.h"
#include "services/textfiles.h"
#include "products_generator_e2e_helper.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QRegularExpression>
#include <QToolBar>

using namespace qvtest;
using namespace qv;

namespace {

const QString TestAsked = QString::fromUtf8("データ生成のテストを行い、生成されるデータを表示します。");

struct GeneratorValueFileE2E : ProductsGeneratorE2E {
    GeneratorValueFileE2E() : ProductsGeneratorE2E({"e2e/fixtures/generate_collision"}) {}
    QString valueFile;

    void SetUp() override
    {
        ProductsGeneratorE2E::SetUp();
        // A UTF-8 file (its mark says so) whose second line holds a byte UTF-8 has no use for.
        ASSERT_TRUE(QDir().mkpath(DataDir() + "/DATAGEN"));
        valueFile = DataDir() + QString::fromUtf8("/DATAGEN/名前's [値].txt");
        QFile f(valueFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" "apple\r\nba\xFFnana\r\n");
    }
    void TearDown() override
    {
        QFile::remove(valueFile);
        ProductsGeneratorE2E::TearDown();
    }
    // The statements sent since `mark` other than the checks of the fixed values, which come
    // before the questions.
    QStringList Sent(qsizetype mark) const
    {
        static const QRegularExpression check(
            "^[^>]*> (use \\[SalesDemo\\]\\s*)?SELECT (N'x'|1|\\(\\(0\\)\\))(\\s*use \\[master\\])?\\s*$");
        QStringList out = SentSince(mark);
        out.removeIf([](const QString& s) { return check.match(s).hasMatch(); });
        return out;
    }
};

} // namespace

TEST_F(GeneratorValueFileE2E, AValueFileWithBytesThatDoNotDecodeIsAskedAboutBeforeAnythingIsSent)
{
    const QString question =
        QString::fromUtf8("ファイル \"%1\" の 2 行目から、UTF-8 として読めないバイトがあります。\n"
                          "読めない部分は置き換えて送られます。続けますか？")
            .arg(QDir::toNativeSeparators(QDir::cleanPath(valueFile)));
    replies.Expect(GenRunAsked, GenYes);
    replies.Expect(question, GenNo);
    replies.Expect(TestAsked, GenYes);
    replies.Expect(question, GenNo);
    replies.Expect(GenRunAsked, GenYes);
    replies.Expect(question, GenYes);
    QList<QStringList> sent;
    Generate([&](TfrmDataGenerate& g) {
        ProductCodesFrom(g, "10", "3");
        Choose(g, "Name", QString::fromUtf8("テンプレート"));
        const int item = g.cmbTemplate1->findText(QString::fromUtf8("名前'S [値]"));
        ASSERT_GE(item, 0);
        g.cmbTemplate1->setCurrentIndex(item);
        for (QAction* a : {g.btnExec, g.btnTest, g.btnExec}) {
            const qsizetype mark = LogSize();
            clickWidget(g.tolCmd->widgetForAction(a));
            sent << Sent(mark);
        }
    });
    ASSERT_EQ(replies.texts.size(), 6) << Said().toStdString();
    for (int i : {1, 3, 5}) {
        EXPECT_EQ(replies.texts.at(i), question) << Said().toStdString();
        EXPECT_EQ(replies.defaults.value(i), GenNo) << Said().toStdString();
    }
    // いいえ to the run and to the test sends nothing; はい then sends the three rows once, the
    // byte replaced.
    ASSERT_EQ(sent.size(), 3);
    for (int i : {0, 1})
        EXPECT_EQ(sent[i], QStringList()) << i;
    EXPECT_EQ(sent[2].filter("insert into [dbo].[Products]").size(), 3) << sent[2].join("\n").toStdString();
    EXPECT_EQ(sent[2].filter(QString::fromUtf8("ba\uFFFDnana")).size() + sent[2].filter("apple").size(), 3)
        << sent[2].join("\n").toStdString();
    ExpectNoUnanswered();
}
