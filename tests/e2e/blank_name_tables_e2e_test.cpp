// Tables and databases whose names begin with a blank, beside their namesakes, end to end: the
// main window logged on to the TDS test server through FreeTDS, the windows opened as the user
// opens them, and what the server received read in its log.
// - The script name table " names" (2 rows) beside "names" (3 rows): picked in the script output
//   options' name box, opened with 設定, registered with 登録 and filled with 初期データ登録; every
//   read and write names "[dbo].[ names]", never "[dbo].[names]".
// - The SQL window's builder in the database " Sales" beside "Sales": the table box of Orders
//   shows the columns of " Sales" (BlankId, BlankNote), read with "Use [ Sales]".
// - The SQL window's palette: SalesDemo's table "d.ot" of dbo is read and inserted as itself.
#include "tools_e2e_helper.h"

#include "connection/object_session.h"
#include "connection/script_names.h"
#include "connection/script_names_window.h"
#include "connection/script_output_options.h"
#include "controls/frame/data_frame.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/options.h"
#include "sql/memo_frame.h"
#include "sql/memo_palette.h"
#include "sql/query_design.h"
#include "sql/sql_designer.h"
#include "sql/sql_window.h"
#include "support/combo_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeWidget>

using namespace qv;
using namespace qvtest;

namespace {

const QString kInitialData = QString::fromUtf8("初期データを登録しますか？");

struct BlankNameTablesE2E : ToolsE2E {
    BlankNameTablesE2E() : ToolsE2E({QStringLiteral("e2e/fixtures/blank_name_tables")}) {}
    TScriptOption saved = ScriptOption;
    void TearDown() override
    {
        TfrmScriptOption::ExecHook = nullptr;
        TfrmNameTable::ExecHook = nullptr;
        ScriptOption = saved;
        ToolsE2E::TearDown();
    }
    // The server's statements since `mark`, joined.
    QString Sent(qsizetype mark) const { return SentSince(mark).join("\n"); }
};

} // namespace

TEST_F(BlankNameTablesE2E, TheScriptNameTableWithABlankInFrontIsReadAndFilledAndNotItsNamesake)
{
    const QString database = conn->session()->g_DataBase;
    Select("TABLE", {"Customers"});
    const qsizetype mark = LogSize();
    QStringList offered;
    QString title, shownName, afterEditor;
    int rowsShown = -1;
    QString declined, filled, again;
    TfrmNameTable::ExecHook = [&](TfrmNameTable* t) {
        t->show();
        QCoreApplication::processEvents();
        title = t->windowTitle();
        shownName = t->cmbName->currentText();
        // 登録: the table exists with the layout; nothing is asked.
        const qsizetype before = LogSize();
        clickWidget(t->btnCommit, QPoint(t->btnCommit->width() / 3, t->btnCommit->height() / 2));
        QCoreApplication::processEvents();
        EXPECT_TRUE(t->LayoutOk()) << Faults().toStdString();
        rowsShown = t->fraData->qryData && t->fraData->qryData->Active() ? t->fraData->qryData->RecordCount() : -1;
        Shot(t, "blank_name_table");
        // 初期データ登録, its question answered いいえ (a yes/no box takes no Esc): nothing is written.
        watch.press.insert(kInitialData, QString::fromUtf8("いいえ(&N)"));
        const qsizetype no = LogSize();
        t->mnuInstData->trigger();
        QCoreApplication::processEvents();
        declined = LogSince(no);
        // Again, answered Yes: the rows go into " names" once.
        watch.press.insert(kInitialData, QString::fromUtf8("はい(&Y)"));
        const qsizetype yes = LogSize();
        t->mnuInstData->trigger();
        QCoreApplication::processEvents();
        filled = LogSince(yes);
        again = LogSince(before);
        return 0;
    };
    TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
        d->show();
        PickFromList(d->cmbNameTable, "[ names]");
        for (int i = 0; i < d->cmbNameTable->count(); ++i)
            offered << d->cmbNameTable->itemText(i);
        EXPECT_EQ(d->cmbNameTable->currentText(), "[ names]");
        clickWidget(d->btnNameTable);
        afterEditor = d->cmbNameTable->currentText();
        Shot(d, "blank_name_table_options");
        return 0; // the options closed with Esc: no script
    };
    TriggerObjectCommand("actScript");
    TfrmScriptOption::ExecHook = nullptr;
    TfrmNameTable::ExecHook = nullptr;

    // What the user saw: the catalog's tables offered as the text that reads each, the editor on
    // " names" with its two rows, and the entry it stored back in the box.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"Customers", "[ names]", "names"})) << Faults().toStdString();
    EXPECT_EQ(shownName, " names");
    EXPECT_EQ(title, QString::fromUtf8("スクリプト名テーブル編集 - ") + database + ".dbo. names @ " +
                         conn->session()->g_Server)
        << title.toStdString();
    EXPECT_EQ(rowsShown, 2);
    EXPECT_EQ(afterEditor, NameTableRefPart(database) + ".dbo.[ names]");
    EXPECT_EQ(ScriptOption.NameTable.filter(conn->session()->g_Server + "="),
              QStringList{conn->session()->g_Server + "=" + afterEditor});

    // What the server received: " names" read, checked and filled; Esc wrote nothing; nothing
    // reached "names".
    const QString sent = Sent(mark);
    EXPECT_TRUE(sent.contains("SELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM [dbo].[ names]"))
        << sent.toStdString();
    EXPECT_TRUE(again.contains("select count(object_id(")) << again.toStdString();
    EXPECT_FALSE(declined.contains("INSERT")) << declined.toStdString();
    EXPECT_EQ(filled.count("INSERT INTO [dbo].[ names] (DATABASE_NAME"), 1) << filled.toStdString();
    EXPECT_FALSE(sent.contains("[dbo].[names]")) << "the namesake was reached\n" << sent.toStdString();
    EXPECT_EQ(watch.texts.filter(kInitialData).size(), 2) << Faults().toStdString();
    ExpectNoUnanswered();
}

// The builder of an SQL window in " Sales": the table box of Orders lists the columns of
// " Sales", read by naming " Sales".
TEST_F(BlankNameTablesE2E, TheBuilderReadsTheTablesOfTheDatabaseWithABlankInFront)
{
    main.action(QStringLiteral("actViewSQL"))->trigger();
    auto* sql = Child<TfrmSQL>();
    ASSERT_TRUE(sql) << Faults().toStdString();
    sql->resize(1100, 760);
    PickFromList(sql->cmbDatabase, " Sales");
    ASSERT_EQ(sql->cmbDatabase->currentText(), " Sales");
    const qsizetype mark = LogSize();
    sql->txtSQL->setFocus();
    Keys(sql->txtSQL, "select * from Orders");
    pressToolButton(sql->btnShowDesign);
    const auto hide = qScopeGuard([sql] {
        if (sql->btnShowDesign->isChecked())
            sql->btnShowDesign->trigger(); // the next SQL window of the process opens without it
    });
    QCoreApplication::processEvents();
    Shot(sql, "blank_name_builder");

    const auto& tables = sql->pnlBuild->SQLDesign->Design().Tables();
    ASSERT_EQ(tables.size(), 1u) << Faults().toStdString();
    QStringList columns;
    for (const TqvBuildColumn& c : tables.front()->Items)
        columns << c.Name;
    EXPECT_EQ(columns, (QStringList{"*", "BlankId", "BlankNote"})) << Faults().toStdString() << "\n"
                                                                  << Sent(mark).toStdString();
    EXPECT_EQ(tables.front()->TableDatabase, " Sales");
    const QString sent = Sent(mark);
    EXPECT_TRUE(sent.contains("Use [ Sales]")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("Use [Sales]")) << "the namesake was read\n" << sent.toStdString();
    ExpectNoUnanswered();
}

// The palette of an SQL window: SalesDemo's table "d.ot" of dbo is read and inserted as itself,
// not as the table "ot" of a schema "d".
TEST_F(BlankNameTablesE2E, ThePaletteReadsAndInsertsATableWhoseNameHoldsADot)
{
    main.action(QStringLiteral("actViewSQL"))->trigger();
    auto* sql = Child<TfrmSQL>();
    ASSERT_TRUE(sql) << Faults().toStdString();
    sql->resize(1100, 760);
    TqvObjectPalette* pal = sql->fraMemo->palette;
    pal->cmbTree->setCurrentIndex(0);
    emit pal->cmbTree->activated(0);
    const QString root = pal->trvObject->topLevelItem(0)->text(0);
    QTreeWidgetItem* db = pal->FindNode({root, "SalesDemo"});
    ASSERT_TRUE(db) << Faults().toStdString();
    db->setExpanded(true);
    QTreeWidgetItem* tables = pal->FindNode({root, "SalesDemo", "TABLE"});
    ASSERT_TRUE(tables);
    const qsizetype mark = LogSize();
    tables->setExpanded(true);
    QTreeWidgetItem* dotted = pal->FindNode({root, "SalesDemo", "TABLE", "dbo.d.ot"});
    ASSERT_TRUE(dotted) << Faults().toStdString();
    dotted->setExpanded(true);
    ASSERT_EQ(dotted->childCount(), 1) << Faults().toStdString();
    EXPECT_EQ(dotted->child(0)->text(0), "dot1");
    const QString sent = Sent(mark);
    EXPECT_TRUE(sent.contains("TABLE_SCHEMA = N'dbo' AND  TABLE_NAME = N'd.ot'")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("N'ot'")) << sent.toStdString();

    // Dragged to the editor: the drag carries the table's own name.
    pal->trvObject->clearSelection();
    dotted->setSelected(true);
    std::unique_ptr<QMimeData> mime(pal->trvObject->model()->mimeData(pal->trvObject->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), "[SalesDemo].[dbo].[d.ot]");
    ExpectNoUnanswered();
}
