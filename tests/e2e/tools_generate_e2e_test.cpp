// The test-data generator against the demo server through FreeTDS, opened from the table
// window's 生成 command: what it refuses before a run, what its checks send and what a run
// leaves behind on the session.
#include "connection/dm_sqlserver.h"
#include "services/globals.h"
#include "services/options.h"
#include "editor/editor_fountain.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/view/editor_settings_objects.h"
#include "connection/object_session.h"
#include "platform/db/connection.h"
#include "tables/table_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/generate/generate_rules.h"
#include "tools_e2e_helper.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include "support/modal_helper.h"

#include <QRadioButton>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

struct GeneratorE2E : ToolsE2E {
    TMemoOption savedMemo = MemoOption;
    void TearDown() override
    {
        MemoOption = savedMemo;
        ToolsE2E::TearDown();
    }
    // Opens the generator of a SalesDemo table the way a user does and runs `inside` in it.
    void Generate(const QString& table, const std::function<void(TfrmDataGenerate&)>& inside)
    {
        GenerateOn(table, inside, true);
    }
    static QTreeWidgetItem* Column(TfrmDataGenerate& g, const QString& name)
    {
        return g.lstColumn->findItems(name, Qt::MatchExactly, 0).value(0);
    }
    static void Choose(TfrmDataGenerate& g, const QString& column, const QString& kind)
    {
        g.lstColumn->setCurrentItem(Column(g, column));
        const int k = g.cmbSetType->findText(kind);
        ASSERT_GE(k, 0) << kind.toStdString();
        g.cmbSetType->setCurrentIndex(k);
        g.cmbSetTypeSelect();
    }
};

const QString Outgrown = QString::fromUtf8("連番の値が列に収まりません。開始値、増分値か作成件数を見直して下さい。");
const QString RunQuestion = QString::fromUtf8("データを生成します。よろしいですか？");

} // namespace

// Number edits take digits only (a count) or a signed number with decimals (a range); a count
// that would carry CustomerCode's zero-filled sequence past CHAR(6) is refused before the run.
TEST_F(GeneratorE2E, NumbersAreTypedAsNumbersAndASequenceMustFitItsColumn)
{
    QString count, from, code;
    Generate("Customers", [&](TfrmDataGenerate& g) {
        Type(g.txtCount, "1a0b0c0d0e0f0");
        count = g.txtCount->text();
        g.lstColumn->setCurrentItem(Column(g, "CustomerCode"));
        Type(g.txtNumFrom, "-1.5x");
        from = g.txtNumFrom->text();
        Type(g.txtNumFrom, "1");
        code = Column(g, "CustomerCode")->text(4);
        g.btnExec->trigger();
    });
    EXPECT_EQ(count, "1000000");
    EXPECT_EQ(from, "-1.5");
    EXPECT_EQ(code, QString::fromUtf8("1～(1)"));
    EXPECT_EQ(watch.texts, QStringList({Outgrown})) << Faults().toStdString();
    ExpectNoUnanswered();

    // 999,999 rows fit: the run is only asked for (and declined).
    watch.texts.clear();
    Generate("Customers", [&](TfrmDataGenerate& g) {
        Type(g.txtCount, "999999");
        g.btnExec->trigger();
    });
    EXPECT_EQ(watch.texts, QStringList({RunQuestion})) << Faults().toStdString();
    ExpectNoUnanswered();
}

// OrderID's default takes the next number of dbo.OrderNumbers: the check of that fixed value
// reads the sequence's current value and spends no number.
TEST_F(GeneratorE2E, FixedValueCheckSpendsNoSequenceNumber)
{
    const qsizetype mark = LogSize();
    QString rule;
    Generate("Orders", [&](TfrmDataGenerate& g) {
        rule = Column(g, "OrderID")->text(3) + "|" + Column(g, "OrderID")->text(4);
        Type(g.txtCount, "3");
        g.btnExec->trigger();
    });
    EXPECT_EQ(rule, QString::fromUtf8("固定値|(NEXT VALUE FOR [dbo].[OrderNumbers])"));
    EXPECT_EQ(watch.texts, QStringList({RunQuestion})) << Faults().toStdString();
    const QString log = LogSince(mark);
    EXPECT_TRUE(log.contains("use [SalesDemo]\nSELECT ((select current_value from sys.sequences where object_id = "
                             "object_id(N'[dbo].[OrderNumbers]')))"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("NEXT VALUE FOR", Qt::CaseInsensitive) && log.contains("SELECT (NEXT", Qt::CaseInsensitive))
        << log.toStdString();
    ExpectNoUnanswered();
}

// A link-table combo applies a typed name only when it is one of the names the combo lists: a
// typo leaves the rule without a table (its list is read, the name is not there), a listed
// table is taken.
TEST_F(GeneratorE2E, TypedLinkTableIsAppliedOnlyWhenListed)
{
    QString start, typo, listed;
    Generate("Orders", [&](TfrmDataGenerate& g) {
        Choose(g, "CustomerID", QString::fromUtf8("リンクテーブル値"));
        start = Column(g, "CustomerID")->text(4);
        Type(g.cmbLinkTable->lineEdit(), "Custmers");
        Key(g.cmbLinkTable->lineEdit(), Qt::Key_Return);
        typo = Column(g, "CustomerID")->text(4);
        Type(g.cmbLinkTable->lineEdit(), "Products");
        Key(g.cmbLinkTable->lineEdit(), Qt::Key_Return);
        listed = Column(g, "CustomerID")->text(4);
    });
    EXPECT_EQ(start.toStdString(), "SalesDemo.dbo.") << Faults().toStdString();
    EXPECT_EQ(typo.toStdString(), "SalesDemo.dbo.") << Faults().toStdString();
    EXPECT_EQ(listed.toStdString(), "SalesDemo.dbo.Products.") << Faults().toStdString();
    ExpectNoUnanswered();
}

// The update-mode test copies up to 100 rows of Customers, whose CustomerID is an identity
// column, into its scratch table with the columns named.
TEST_F(GeneratorE2E, UpdateTestCopiesATableWithAnIdentityColumn)
{
    const qsizetype mark = LogSize();
    watch.yes << QString::fromUtf8("データ生成のテストを行い、生成されるデータを表示します。\r\n"
                                   "(実際にテーブルにはデータは生成されません。)よろしいですか？");
    int rows = -1;
    Generate("Customers", [&](TfrmDataGenerate& g) {
        g.rdoUpdate->setChecked(true);
        g.btnTest->trigger();
        rows = g.pagMain->currentWidget() == g.tabResult ? 1 : 0;
    });
    const QString log = LogSince(mark);
    static const QRegularExpression copy(
        "set identity_insert \\[dbo\\]\\.\\[datagen_Customers\\d{10}\\] on\n"
        "insert into \\[dbo\\]\\.\\[datagen_Customers\\d{10}\\] \\(\\[CustomerID\\], \\[CustomerCode\\], \\[Name\\], "
        "\\[NameKana\\], \\[Email\\], \\[Rank\\], \\[CreditLimit\\], \\[Joined\\], \\[UpdatedAt\\], \\[IsActive\\], "
        "\\[Note\\], \\[RowGuid\\]\\) select top 100 \\[CustomerID\\], .*\\[RowGuid\\] from \\[dbo\\]\\.\\[Customers\\]\n"
        "set identity_insert \\[dbo\\]\\.\\[datagen_Customers\\d{10}\\] off");
    EXPECT_TRUE(copy.match(log).hasMatch()) << log.toStdString();
    EXPECT_EQ(rows, 1) << Faults().toStdString();
    ExpectNoUnanswered();
}

// An update run whose WHERE text the server refuses ends its transaction: nothing is left open
// on the connection.
TEST_F(GeneratorE2E, UpdateRunAfterAWhereErrorLeavesNoTransactionOpen)
{
    watch.yes << QString::fromUtf8("データを更新します。よろしいですか？");
    bool open = true;
    Generate("Customers", [&](TfrmDataGenerate& g) {
        g.rdoUpdate->setChecked(true);
        g.txtWhere->Lines().Assign(QStringList{"Nonsense = 1"});
        g.btnExec->trigger();
        open = conn->session()->dmSQLServer->Connection->InTransaction();
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(watch.texts.value(1), QString::fromUtf8("エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。"))
        << Faults().toStdString();
    ExpectNoUnanswered();
}

// A settings file that cannot be written (its name is taken by a folder) is said in a box before
// the run, which goes on; the folder is left as it was.
TEST_F(GeneratorE2E, SettingsThatCannotBeSavedAreSaidAndTheRunGoesOn)
{
    const QString file = datagen::SettingsFileName(DataDir(), conn->Server(), "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(QDir().mkpath(file + "/kept"));
    watch.yes << QString::fromUtf8("データを更新します。よろしいですか？");
    Generate("Customers", [&](TfrmDataGenerate& g) {
        g.rdoUpdate->setChecked(true);
        g.txtWhere->Lines().Assign(QStringList{"Nonsense = 1"});
        g.btnExec->trigger();
    });
    qsizetype said = -1;
    for (qsizetype i = 0; i < watch.texts.size(); ++i)
        if (watch.texts.at(i).startsWith(QString::fromUtf8("設定を保存できませんでした。\r\n")))
            said = i;
    ASSERT_GE(said, 0) << Faults().toStdString();
    EXPECT_TRUE(watch.texts.at(said).contains(file)) << Faults().toStdString();
    // The run went on to the server, which refused the WHERE text.
    EXPECT_EQ(watch.texts.value(said + 1), QString::fromUtf8("エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。"))
        << Faults().toStdString();
    EXPECT_TRUE(QFileInfo(file + "/kept").isDir());
    QDir(file).removeRecursively();
    ExpectNoUnanswered();
}

// The fixed-value and WHERE boxes are SQL editors that complete the names of the table's
// database (Ctrl+Space after "dbo."); the log is an editor in plain colours.
TEST_F(GeneratorE2E, FixedValueAndWhereEditorsCompleteNamesAndTheLogIsPlain)
{
    MemoOption.CodeAssistDelayShow = false;
    QStringList listed;
    bool plain = false;
    int rowsInSight = 0;
    Generate("Orders", [&](TfrmDataGenerate& g) {
        // The column list shows four whole rows at the window's own size.
        const int row = g.lstColumn->visualItemRect(g.lstColumn->topLevelItem(0)).height();
        rowsInSight = row > 0 ? g.lstColumn->viewport()->height() / row : 0;
        qvtest::saveGrab(&g, "data_generate_window");
        Choose(g, "Status", QString::fromUtf8("固定値"));
        g.rdoUpdate->setChecked(true);
        for (TqvMemo* memo : {g.txtVariable, g.txtWhere}) {
            const QString start = "(select top 1 Name from dbo.";
            memo->Lines().Assign(QStringList{start});
            memo->SetRowCol(0, int(start.size()));
            memo->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
            QApplication::sendEvent(memo, &press);
            listed << (memo->CodeAssist && memo->CodeAssist->CaptionList.contains("Customers") ? memo->objectName()
                                                                                            : QString());
            memo->CloseCodeAssist();
        }
        TEditorColors& c = g.txtLog->View().Colors();
        plain = c.Reserve().Color() == clNone && c.Comment().Color() == clNone && c.Str().Color() == clNone &&
                g.txtLog->View().Brackets().Count() == 0;
    });
    EXPECT_EQ(listed, QStringList({"txtVariable", "txtWhere"})) << Faults().toStdString();
    EXPECT_TRUE(plain);
    EXPECT_GE(rowsInSight, 4);
    ExpectNoUnanswered();
}
