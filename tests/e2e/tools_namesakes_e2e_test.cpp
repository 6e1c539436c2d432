// The data tools on objects whose names differ only by a blank at their start, on the test server
// through FreeTDS: SalesDemo holds the table dbo.[ Orders] beside dbo.Orders and the schema [ s]
// beside s. The test-data generator reads its parent table (親テーブル) and its link table
// (リンクテーブル値) picked from their lists by the names as they stand, so the rows it writes
// carry the values of [ Orders]; the object comparison lists the schema [ s] by its own name,
// and pairs [ Orders] with nothing but itself. Nothing is ever read from the namesakes.
#include "connection/tool_window_registry.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/globals.h"
#include "services/qvstrings.h"
#include "sqltext/sql_formatter.h"
#include "tables/table_window.h"
#include "tools/compare/compare_window.h"
#include "tools/field/field_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/generate/generate_rules.h"
#include "products_generator_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

const QString NsYes = QString::fromUtf8("はい(&Y)");
const QString NsRunAsked = QString::fromUtf8("データを生成します。よろしいですか？");

// Opens the combo's list with a click on its arrow and clicks the entry that reads `text`
// exactly (" Orders" is not "Orders").
void PickFromList(QComboBox* box, const QString& text)
{
    clickWidget(box, QPoint(box->width() - 6, box->height() / 2));
    QCoreApplication::processEvents();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(view->isVisible()) << text.toStdString();
    const int row = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(row, 0) << text.toStdString();
    const QModelIndex index = view->model()->index(row, box->modelColumn(), view->rootIndex());
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    clickWidget(view->viewport(), at);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isVisible()) << text.toStdString();
    EXPECT_EQ(box->currentText(), text);
}

// The statements of the server's log that name the namesake table dbo.Orders, bare or bracketed,
// in any database, or bind its name.
QStringList NamesakeReads(const QString& log)
{
    static const QRegularExpression namesake(QStringLiteral("\\[dbo\\]\\.\\[Orders\\]|dbo\\.Orders\\b|N'dbo'.*N'Orders'"));
    QStringList out;
    for (const QString& line : log.split('\n'))
        if (namesake.match(line).hasMatch())
            out << line;
    return out;
}

struct ToolsNamesakesE2E : ProductsGeneratorE2E {
    ToolsNamesakesE2E() : ProductsGeneratorE2E({"e2e/fixtures/tools_namesakes"}) {}
    // ProductCode numbered from 1; the price and the flag fixed, the weight left to its default.
    static void OtherRules(TfrmDataGenerate& g)
    {
        Choose(g, "ProductCode", QString::fromUtf8("連番"));
        Type(g.txtNumFrom, "1");
        Type(g.txtMarume, "1");
        for (const auto& [column, value] : {std::pair{"UnitPrice", "1"}, {"Discontinued", ""}}) {
            Choose(g, column, QString::fromUtf8("固定値"));
            g.txtVariable->setFocus();
            Keys(g.txtVariable, value);
        }
        Choose(g, "Weight", QString::fromUtf8("未指定"));
    }
    static void Run(TfrmDataGenerate& g) { clickWidget(g.tolCmd->widgetForAction(g.btnExec)); }
    // The Name values of the inserts into Products since `mark`, as the server's log shows them.
    QStringList InsertedNames(qsizetype mark) const
    {
        static const QRegularExpression name(QStringLiteral("insert into \\[dbo\\]\\.\\[Products\\].*(blank-\\d|plain-\\d)"));
        QStringList out;
        for (const QString& line : LogSince(mark).split('\n'))
            if (const QRegularExpressionMatch m = name.match(line); m.hasMatch())
                out << m.captured(1);
        return out;
    }
};

} // namespace

// 親テーブル: [ Orders] picked from the parent table's list beside Orders. Its rows are counted
// and its columns listed by its own name, the run reads its rows from it, and each row written
// carries one of its values; nothing is read from Orders.
TEST_F(ToolsNamesakesE2E, TheParentTableIsReadByItsOwnName)
{
    replies.Expect(NsRunAsked, NsYes);
    const qsizetype mark = LogSize();
    QStringList log;
    Generate([&](TfrmDataGenerate& g) {
        clickWidget(g.rdoMaster, QPoint(6, g.rdoMaster->height() / 2));
        ASSERT_TRUE(g.rdoMaster->isChecked());
        EXPECT_EQ(g.cmbMasterDatabase->currentText(), "SalesDemo");
        EXPECT_EQ(g.cmbMasterSchema->currentText(), "dbo");
        PickFromList(g.cmbMasterTable, " Orders");
        QStringList columns;
        for (int i = 0; i < g.cmbColumn->count(); ++i)
            columns << g.cmbColumn->itemText(i);
        EXPECT_EQ(columns, QStringList({"OrderNo", "Note"})) << Said().toStdString(); // as the server names them
        OtherRules(g);
        Choose(g, "Name", QString::fromUtf8("親テーブル値"));
        g.cmbColumn->setCurrentIndex(g.cmbColumn->findText("Note"));
        emit g.cmbColumn->activated(g.cmbColumn->currentIndex());
        Type(g.txtCountFrom, "1");
        Type(g.txtCountTo, "1");
        Shot(&g, "generate_parent_namesake");
        Run(g);
        log = g.txtLog->Lines().ToStringList();
    });
    EXPECT_EQ(replies.texts, QStringList({NsRunAsked})) << Said().toStdString();
    const QString sent = LogSince(mark);
    EXPECT_TRUE(sent.contains("select count(*) from [SalesDemo].[dbo].[ Orders]")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("SELECT * FROM [SalesDemo].[dbo].[ Orders]")) << sent.toStdString();
    EXPECT_EQ(NamesakeReads(sent), QStringList()) << sent.toStdString();
    // One row a parent row, each with the parent's note.
    QStringList names = InsertedNames(mark);
    names.sort();
    EXPECT_EQ(names, QStringList({"blank-1", "blank-2"})) << sent.toStdString() << log.join("\n").toStdString();
    EXPECT_EQ(log.value(log.size() - 1), QString::fromUtf8("データ作成処理が終了しました。")) << log.join("\n").toStdString();
    ExpectNoUnanswered();
}

// リンクテーブル値: [ Orders] picked from the link table's list beside Orders, its column from
// the column list its pick reads. The run reads the link values from [ Orders] and writes them;
// nothing is read from Orders.
TEST_F(ToolsNamesakesE2E, TheLinkTableIsReadByItsOwnName)
{
    replies.Expect(NsRunAsked, NsYes);
    const qsizetype mark = LogSize();
    QStringList log, rule;
    Generate([&](TfrmDataGenerate& g) {
        OtherRules(g);
        Choose(g, "Name", QString::fromUtf8("リンクテーブル値"));
        EXPECT_EQ(g.cmbLinkDatabase->currentText(), "SalesDemo");
        EXPECT_EQ(g.cmbLinkOwner->currentText(), "dbo");
        PickFromList(g.cmbLinkTable, " Orders");
        PickFromList(g.cmbLinkColumn, "Note");
        QTreeWidgetItem* item = g.lstColumn->findItems("Name", Qt::MatchExactly, 0).value(0);
        ASSERT_TRUE(item);
        rule << item->text(3) << item->text(4);
        Type(g.txtCount, "2");
        Shot(&g, "generate_link_namesake");
        Run(g);
        log = g.txtLog->Lines().ToStringList();
    });
    EXPECT_EQ(rule, QStringList({QString::fromUtf8("リンクテーブル値"), "SalesDemo.dbo. Orders.Note"}));
    EXPECT_EQ(replies.texts, QStringList({NsRunAsked})) << Said().toStdString();
    const QString sent = LogSince(mark);
    EXPECT_TRUE(sent.contains("select count(*) from [SalesDemo].[dbo].[ Orders]")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("SELECT [Note] FROM [SalesDemo].[dbo].[ Orders]")) << sent.toStdString();
    EXPECT_EQ(NamesakeReads(sent), QStringList()) << sent.toStdString();
    const QStringList names = InsertedNames(mark);
    EXPECT_EQ(names.size(), 2) << sent.toStdString() << log.join("\n").toStdString();
    for (const QString& n : names)
        EXPECT_TRUE(n.startsWith("blank-")) << n.toStdString();
    EXPECT_EQ(log.value(log.size() - 1), QString::fromUtf8("データ作成処理が終了しました。")) << log.join("\n").toStdString();
    ExpectNoUnanswered();
}

// The object comparison of SalesDemo's schema [ s] against its namesake s, each picked from its
// side's schema list: two places, each listed by its own schema's name, and each table shown as
// on its own side only; SalesDemo against model pairs [ Orders] with nothing, so neither side's
// Orders is scripted in its stead.
TEST_F(ToolsNamesakesE2E, TheComparisonListsEachSchemaAndTableByItsOwnName)
{
    qApp->installEventFilter(&watch); // the comparison's boxes are noted and closed
    conn->lstTree->setCurrentItem(Node("SalesDemo"));
    main.action("actViewComp")->trigger();
    auto* w = Child<TfrmComp>();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->cmbDBName1->setCurrentText("SalesDemo");
    w->cmbDBName2->setCurrentText("SalesDemo");
    PickFromList(w->cmbSchema1, " s");
    PickFromList(w->cmbSchema2, "s");
    clickWidget(w->btnTable);
    ASSERT_TRUE(w->btnTable->isChecked());
    qsizetype mark = LogSize();
    clickWidget(w->btnExec);
    EXPECT_EQ(watch.texts, QStringList({QString::fromUtf8("オブジェクト比較を終了しました。")})) << Faults().toStdString();
    QString sent = LogSince(mark);
    EXPECT_TRUE(sent.contains("schema_id(N' s')")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("schema_id(N's')")) << sent.toStdString();
    QStringList rows;
    for (const QStringList& r : w->OutputRows(false))
        rows << r.join("|");
    EXPECT_EQ(rows, (QStringList{QString::fromUtf8("Notes|SalesDemo| s|TABLE|比較先１にのみ存在"),
                                 QString::fromUtf8("Lines|SalesDemo|s|TABLE|比較先２にのみ存在")}))
        << Faults().toStdString();
    Shot(w, "compare_schema_namesake");

    // SalesDemo against model, every schema: [ Orders] on one side, Orders on the other.
    watch.texts.clear();
    w->cmbDBName2->setCurrentText("model");
    for (QComboBox* schema : {w->cmbSchema1, w->cmbSchema2})
        PickFromList(schema, compare::AllSchemas());
    mark = LogSize();
    clickWidget(w->btnExec);
    EXPECT_EQ(watch.texts, QStringList({QString::fromUtf8("オブジェクト比較を終了しました。")})) << Faults().toStdString();
    sent = LogSince(mark);
    rows.clear();
    for (const QStringList& r : w->OutputRows(false))
        rows << r.join("|");
    EXPECT_EQ(rows, (QStringList{QString::fromUtf8(" Orders|SalesDemo|dbo|TABLE|比較先１にのみ存在"),
                                 QString::fromUtf8("Orders|model|dbo|TABLE|比較先２にのみ存在")}))
        << sent.toStdString() << Faults().toStdString();
    EXPECT_EQ(NamesakeReads(sent), QStringList()) << sent.toStdString();
    ExpectNoUnanswered();
}

// The tables-and-columns browser on SalesDemo: the columns of [ Orders] and [d.ot] are read by
// those names, and SELECT文生成 from the column list's menu, with the aliases typed in their
// questions, qualifies each column by its own table's alias (the column "x.y" of d.ot stays one
// column of d.ot).
TEST_F(ToolsNamesakesE2E, TheTablesAndColumnsBrowserKeepsEachColumnWithItsTable)
{
    conn->lstTree->setCurrentItem(Node("SalesDemo"));
    main.action("actViewField")->trigger();
    TfrmField* w = TfrmField::FieldWindow(conn);
    ASSERT_TRUE(w) << Faults().toStdString();
    w->cmbDatabase->setCurrentText("SalesDemo");
    emit w->cmbDatabase->activated(w->cmbDatabase->currentIndex());
    const qsizetype mark = LogSize();
    w->lstTable->clearSelection();
    for (const QString& name : {QString(" Orders"), QString("d.ot")}) {
        const QList<QListWidgetItem*> found = w->lstTable->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_EQ(found.size(), 1) << name.toStdString() << Faults().toStdString();
        const QRect r = w->lstTable->visualItemRect(found.first());
        QMouseEvent press(QEvent::MouseButtonPress, r.center(), w->lstTable->viewport()->mapToGlobal(r.center()),
                          Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(w->lstTable->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, r.center(), w->lstTable->viewport()->mapToGlobal(r.center()),
                            Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(w->lstTable->viewport(), &release);
    }
    QStringList columns;
    for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i)
        columns << w->lstColumn->topLevelItem(i)->text(0);
    EXPECT_EQ(columns, QStringList({" Orders.Note", "d.ot.x.y"})) << LogSince(mark).toStdString() << Faults().toStdString();
    w->lstColumn->selectAll();
    // The aliases as the user types them in the two questions, each closed with Enter.
    QStringList asked;
    std::function<void(QWidget*)> answer;
    int left = 2;
    answer = [&](QWidget* d) {
        auto* input = qobject_cast<QInputDialog*>(d);
        ASSERT_TRUE(input) << d->metaObject()->className();
        asked << input->labelText();
        if (--left > 0)
            whenModal(answer);
        QLineEdit* edit = input->findChild<QLineEdit*>();
        edit->selectAll();
        Keys(edit, left == 1 ? "o" : "d");
        pressKey(edit, Qt::Key_Return);
    };
    whenModal(answer);
    // SELECT文生成 from the column list's menu.
    QTimer::singleShot(0, w, [w] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        clickWidget(menu, menu->actionGeometry(w->mnuCopySelect).center());
    });
    const QPoint at = w->lstColumn->visualItemRect(w->lstColumn->topLevelItem(0)).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, w->lstColumn->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(w->lstColumn->viewport(), &menuEvent);
    EXPECT_EQ(asked.size(), 2) << Faults().toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(),
              FormatSQLText("SELECT " + QuoteIdentifier("o") + "." + QuoteIdentifier("Note") + "," + QuoteIdentifier("d") +
                                ".[x.y] FROM [ Orders] " + QuoteIdentifier("o") + ",[d.ot] " + QuoteIdentifier("d"),
                            FormatOption))
        << asked.join("\n").toStdString();
    const QString sent = LogSince(mark);
    EXPECT_TRUE(sent.contains("-- values: dbo,  Orders") || sent.contains("N' Orders'")) << sent.toStdString();
    EXPECT_EQ(NamesakeReads(sent), QStringList()) << sent.toStdString();
    Shot(w, "field_namesake");
    w->close();
    ExpectNoUnanswered();
}
