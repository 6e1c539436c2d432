// The SQL window's tools against the demo alone, the way a user reaches them inside the main
// window, through unixODBC and FreeTDS: the query builder with its table chooser, the plan, the
// editor palette over every database, completion after "dbo." and after a database name in every
// demo database, the stored-program runner from the object list, the script-file runner, and the
// script-name table's lists from the script output options. Each finds content, no box, and the
// server's record of unanswered statements stays empty.
#include "define_window_e2e_helper.h"
#include "services/message_box.h"
#include "sql/sql_designer.h"
#include "support/key_helper.h"
#include "source_page_e2e_helper.h"
#include "sql/query_design.h"
#include <QInputMethodEvent>

#include "services/code_assist.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "connection/script_names_window.h"
#include "connection/script_output_options.h"
#include "controls/frame/data_frame.h"
#include "controls/lists/qv_treeview.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/exec_proc_window.h"
#include "sql/exec_script_window.h"
#include "sql/explan_frame.h"
#include "sql/memo_frame.h"
#include "sql/memo_palette.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "sql/table_list_window.h"
#include "support/test_env.h"
#include "support/modal_helper.h"
#include "controls/print/fprint.h"
#include "controls/print/print_helper.h"
#include "tree_item_helper.h"
#include "support/hook_table.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <functional>

using namespace qvtest;
using namespace qv;

namespace {

const QStringList kDatabases{"master", "tempdb", "model", "msdb", "SalesDemo"};


QStringList Texts(const QTreeWidgetItem* item)
{
    QStringList out;
    for (int i = 0; item && i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

QStringList Items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

class DemoSqlE2E : public DefineWindowE2E {
protected:
    DemoSqlE2E() : DefineWindowE2E({}) {}
    // The demo with the answers of further fixture folders first.
    explicit DemoSqlE2E(const QStringList& folders) : DefineWindowE2E(folders, true) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        qvOption.TempDir = work.path() + "/";
        SqlLogStore::instance().reset();
        TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int icon, const QString&, bool*) {
            boxes << QString::number(icon) + ":" + text;
        };
        TfraExplan::MessageHook() = [this](const QString& text, int flags, bool*) {
            boxes << QString::number(flags) + ":" + text;
            return 6;
        };
        TfrmExecProc::MessageHook = [this](QWidget*, const QString& text, int icon) { boxes << QString::number(icon) + ":" + text; };
        m_scriptAsk = TfrmExecScript::AskHook;
        TfrmExecScript::MessageHook = [this](QWidget*, const QString& text, int icon) {
            boxes << QString::number(icon) + ":" + text;
        };
        TfrmNameTable::MessageHook = [this](const QString& text, int flags) { boxes << QString::number(flags) + ":" + text; };
        TfrmScriptOption::MessageHook = [this](const QString& text, int flags) { boxes << QString::number(flags) + ":" + text; };
    }
    void TearDown() override
    {
        DefineWindowE2E::TearDown();
        qvtest::RestoreHook(TfrmSQL::MessageHook);
        TfraExplan::MessageHook() = nullptr;
        qvtest::RestoreHook(TfrmExecProc::MessageHook);
        qvtest::RestoreHook(TfrmExecScript::MessageHook);
        TfrmExecScript::AskHook = m_scriptAsk; // the question box itself, for a test that answers it
        TfrmNameTable::MessageHook = nullptr;
        TfrmNameTable::ExecHook = nullptr;
        TfrmScriptOption::MessageHook = nullptr;
        TfrmScriptOption::ExecHook = nullptr;
        TfrmTableList::ExecHook = nullptr;
        TqvObjectPalette::AskHook = nullptr;
    }
    // What went wrong so far: boxes, error boxes and the statements the demo left unanswered.
    std::string Trouble() const
    {
        return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString();
    }
    void ExpectClean()
    {
        EXPECT_TRUE(boxes.isEmpty()) << Trouble();
        EXPECT_TRUE(errors.isEmpty()) << Trouble();
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    }
    // Runs a user's step; an error that escapes it is noted as the program's error box would show it.
    void Do(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
    }
    // The SQL window from the main menu, on a database chosen in its list.
    TfrmSQL* OpenSql(const QString& database)
    {
        main.action(QStringLiteral("actViewSQL"))->trigger();
        TfrmSQL* sql = Child<TfrmSQL>();
        if (sql)
            Choose(sql->cmbDatabase, database);
        return sql;
    }
    static void Choose(QComboBox* box, const QString& text)
    {
        const int i = box->findText(text);
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // Drops the popup a user opens and closes it again.
    static void DropDown(QComboBox* box)
    {
        box->showPopup();
        box->hidePopup();
    }
    void Shot(QWidget* w, const QString& name)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QCoreApplication::applicationDirPath() + "/" + name + ".png"));
    }
    // The connection window's tree node of a SalesDemo object type ("" for the database).
    QTreeWidgetItem* SalesNode(const QString& type)
    {
        QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo");
        return type.isEmpty() ? sales : ChildNamed(sales, type);
    }
    // Selects one object in the object list under a node and runs a command of its menu.
    void RunOnObject(const QString& type, const QString& name, const char* action)
    {
        conn->lstTree->setCurrentItem(SalesNode(type));
        conn->lstObject->clearSelection();
        QTreeWidgetItem* item = conn->lstObject->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_TRUE(item) << name.toStdString() << Trouble();
        conn->actions()->SetRowSelected(item, true);
        conn->actions()->mnuObjectClick();
        QAction* a = conn->actions()->action(action);
        ASSERT_TRUE(a && a->isEnabled()) << action;
        Do([&] { a->trigger(); });
    }

private:
    decltype(TfrmExecScript::AskHook) m_scriptAsk;
};

} // namespace

TEST_F(DemoSqlE2E, BuilderAddsTablesChosenInTheTableChooser)
{
    main.resize(1280, 860);
    main.show();
    TfrmSQL* sql = OpenSql("SalesDemo");
    ASSERT_TRUE(sql) << Trouble();
    sql->btnShowDesign->trigger();
    ASSERT_TRUE(sql->btnShowDesign->isChecked());
    QStringList offered;
    TfrmTableList::ExecHook = [&](TfrmTableList* w) {
        Choose(w->cmbDatabase, "SalesDemo");
        for (int i = 0; i < w->lstTable->count(); ++i)
            offered << w->lstTable->item(i)->text();
        for (const char* name : {"Customers", "Orders"})
            if (QListWidgetItem* item = w->lstTable->findItems(QLatin1String(name), Qt::MatchExactly).value(0))
                item->setSelected(true);
        Shot(w, "demo_sql_table_chooser");
        return int(QDialog::Accepted);
    };
    Do([&] { sql->actInsTable->trigger(); });
    offered.sort(Qt::CaseInsensitive);
    EXPECT_EQ(offered, (QStringList{"Customers", "Kokyaku", "Orders", "Products", "vCustomerOrders"})) << Trouble();
    // The window runs in SalesDemo: the builder reads its catalog, so the chosen tables need no
    // database in front.
    const QString text = sql->txtSQL->Lines().ToStringList().join(u'\n');
    EXPECT_TRUE(text.contains("[Customers]")) << text.toStdString();
    EXPECT_TRUE(text.contains("[Orders]")) << text.toStdString();
    EXPECT_FALSE(text.contains("[SalesDemo].")) << text.toStdString();
    Shot(sql, "demo_sql_builder");
    // The window keeps its layout for the next one opened in this process: the builder goes away
    // again, so that later tests open the SQL window as a user first sees it.
    sql->btnShowDesign->trigger();
    ExpectClean();
}

// The builder's changes to a typed statement: it reads the tables of the window's database
// (not the log-on's), keeps the schema the text wrote, replaces the text as one undo step that
// Ctrl+Z takes back, and leaves a text alone that it cannot hold whole (a join it cannot write,
// a second statement), saying so.
TEST_F(DemoSqlE2E, BuilderChangesATypedStatementAsOneUndoStepAndNeverDropsWhatItCannotShow)
{
    main.resize(1280, 860);
    main.show();
    TfrmSQL* sql = OpenSql("SalesDemo");
    ASSERT_TRUE(sql) << Trouble();
    TfrmTableList::ExecHook = [&](TfrmTableList* w) {
        Choose(w->cmbDatabase, "SalesDemo");
        if (QListWidgetItem* item = w->lstTable->findItems(QStringLiteral("Orders"), Qt::MatchExactly).value(0))
            item->setSelected(true);
        return int(QDialog::Accepted);
    };
    const auto text = [sql] { return sql->txtSQL->Lines().ToStringList().join(u'\n'); };
    // The builder's button as the user leaves it (the window remembers it from the last one).
    const auto builder = [sql](bool shown) {
        if (sql->btnShowDesign->isChecked() != shown)
            sql->btnShowDesign->trigger();
    };
    const auto type = [sql](const QStringList& lines) {
        sql->txtSQL->Lines().Assign(lines);
        sql->txtSQL->EditorUndoObj().Clear();
        sql->txtSQL->SetModified(true);
    };

    // A clean statement: the box of an unqualified table has the columns of SalesDemo's table,
    // the schema written as dbo stays, and Ctrl+Z brings the typed text back.
    builder(false);
    type({"select c.Name", "from Customers c", "where c.CustomerID = 1"});
    builder(true);
    ASSERT_TRUE(sql->btnShowDesign->isChecked());
    const auto& tables = sql->pnlBuild->SQLDesign->Design().Tables();
    ASSERT_EQ(tables.size(), 1u) << Trouble();
    EXPECT_GE(tables.front()->IndexOfColumn("Name"), 0) << Trouble();
    builder(false);
    type({"select c.Name", "from dbo.Customers c"});
    const QString typed = text();
    builder(true);
    Do([&] { sql->actInsTable->trigger(); });
    const QString built = text();
    EXPECT_TRUE(built.contains("[dbo].[Customers] c", Qt::CaseInsensitive)) << built.toStdString();
    EXPECT_TRUE(built.contains("[Orders]")) << built.toStdString();
    EXPECT_TRUE(built.contains("c.Name", Qt::CaseInsensitive)) << built.toStdString();
    main.activateWindow();
    sql->txtSQL->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), sql->txtSQL);
    pressKey(sql->txtSQL, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), typed);
    ExpectClean();

    // A join the builder would write as a plain condition, and a second statement: the text
    // stays as typed and the box says why.
    const QStringList cases[] = {
        {"select o.OrderID, c.Name", "from dbo.Orders o left outer join dbo.Customers c on o.CustomerID = c.CustomerID"},
        {"select o.OrderID, c.Name", "from dbo.Orders o inner join dbo.Customers c on o.CustomerID = c.CustomerID",
         "go", "select p.Name from dbo.Products p"},
        {"select top 3 c.Name from dbo.Customers c; select 1"},
    };
    for (const QStringList& lines : cases) {
        SCOPED_TRACE(lines.join(" / ").toStdString());
        builder(false);
        type(lines);
        const QString before = text();
        builder(true);
        ASSERT_TRUE(sql->btnShowDesign->isChecked());
        boxes.clear();
        Do([&] { sql->actInsTable->trigger(); });
        EXPECT_EQ(text(), before);
        EXPECT_EQ(boxes, QStringList{QString::number(MB_ICONWARNING) + ":" + TqvSQLDesigner::KeepTextMessage()});
        boxes.clear();
        EXPECT_TRUE(errors.isEmpty()) << Trouble();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A statement typed with a Japanese input method on, its blanks committed as full-width ones
// (U+3000), which the server reads as white space: the builder reads the same table, columns and
// condition as from spaces, and a table chosen after joins that statement instead of leaving it
// alone as one it cannot hold.
TEST_F(DemoSqlE2E, BuilderReadsAStatementTypedWithFullWidthBlanks)
{
    main.resize(1280, 860);
    main.show();
    TfrmSQL* sql = OpenSql("SalesDemo");
    ASSERT_TRUE(sql) << Trouble();
    if (sql->btnShowDesign->isChecked())
        sql->btnShowDesign->trigger();
    sql->txtSQL->setFocus();
    const QString wide(QChar(0x3000));
    for (const QString& piece : QString::fromUtf8("select c.Name|from dbo.Customers c|where c.CustomerID = 1").split(u'|')) {
        if (piece.startsWith(QLatin1String("from")) || piece.startsWith(QLatin1String("where")))
            pressKey(sql->txtSQL, Qt::Key_Return);
        const QStringList words = piece.split(u' ');
        for (int i = 0; i < words.size(); ++i) {
            if (i > 0) {
                QInputMethodEvent e(QString(), {});
                e.setCommitString(wide);
                QApplication::sendEvent(sql->txtSQL, &e);
            }
            TypeText(sql->txtSQL, words[i]);
        }
    }
    const QString typed = sql->txtSQL->Lines().ToStringList().join(u'\n');
    ASSERT_EQ(typed, QString::fromUtf8("select　c.Name\nfrom　dbo.Customers　c\nwhere　c.CustomerID　=　1"));
    sql->btnShowDesign->trigger();
    ASSERT_TRUE(sql->btnShowDesign->isChecked());
    const TqvSQLDesign& design = sql->pnlBuild->SQLDesign->Design();
    ASSERT_EQ(design.Tables().size(), 1u) << Trouble();
    EXPECT_EQ(design.Tables().front()->TableName, "Customers");
    EXPECT_EQ(design.Tables().front()->Alias(), "c");
    EXPECT_GE(design.Tables().front()->IndexOfColumn("Name"), 0) << Trouble();
    EXPECT_TRUE(design.Whole());
    ASSERT_GE(design.Rows().size(), 2);
    EXPECT_EQ(design.Rows()[0][gcItem], "c.Name");
    EXPECT_EQ(design.Rows()[1][gcItem], "c.CustomerID");
    EXPECT_EQ(design.Rows()[1][gcCondition], "= 1");

    TfrmTableList::ExecHook = [&](TfrmTableList* w) {
        Choose(w->cmbDatabase, "SalesDemo");
        if (QListWidgetItem* item = w->lstTable->findItems(QStringLiteral("Orders"), Qt::MatchExactly).value(0))
            item->setSelected(true);
        return int(QDialog::Accepted);
    };
    Do([&] { sql->actInsTable->trigger(); });
    const QString built = sql->txtSQL->Lines().ToStringList().join(u'\n');
    EXPECT_TRUE(built.contains("[dbo].[Customers] c", Qt::CaseInsensitive)) << built.toStdString();
    EXPECT_TRUE(built.contains("[Orders]")) << built.toStdString();
    EXPECT_TRUE(built.contains("c.CustomerID = 1", Qt::CaseInsensitive)) << built.toStdString();
    sql->btnShowDesign->trigger(); // later tests open the SQL window without the builder
    sql->txtSQL->SetModified(false);
    ExpectClean();
}

TEST_F(DemoSqlE2E, PlanOfABatchIsATreePerStatement)
{
    TfrmSQL* sql = OpenSql("SalesDemo");
    ASSERT_TRUE(sql) << Trouble();
    sql->btnExplan->trigger();
    ASSERT_TRUE(sql->btnExplan->isChecked());
    sql->txtSQL->Lines().Assign(
        {"select o.OrderID, c.Name from dbo.Orders o join dbo.Customers c on c.CustomerID = o.CustomerID",
         "select count(*) from dbo.Orders"});
    Do([&] { sql->actExec->trigger(); });
    TqvTreeView* tree = sql->fraExplan->lstPlan;
    ASSERT_EQ(tree->topLevelItemCount(), 2) << Trouble();
    EXPECT_EQ(static_cast<TqvTreeNode*>(tree->topLevelItem(1))->ChildNode(0)->text(0), "Stream Aggregate");
    sql->resize(1000, 640);
    Shot(sql, "demo_sql_plan");
    ExpectClean();
}

TEST_F(DemoSqlE2E, PaletteOpensEveryDatabaseAndSearchesThemAll)
{
    TfrmSQL* sql = OpenSql("SalesDemo");
    ASSERT_TRUE(sql) << Trouble();
    TqvObjectPalette* pal = sql->fraMemo->palette;
    Choose(pal->cmbTree, QString::fromUtf8("すべてのDB"));
    QTreeWidgetItem* server = pal->trvObject->topLevelItem(0);
    ASSERT_TRUE(server);
    QStringList shown = Texts(server), all = kDatabases;
    shown.sort(Qt::CaseInsensitive);
    all.sort(Qt::CaseInsensitive);
    EXPECT_EQ(shown, all) << Trouble();
    for (const QString& db : kDatabases) {
        QTreeWidgetItem* node = ChildNamed(server, db);
        ASSERT_TRUE(node) << db.toStdString();
        node->setExpanded(true);
        for (int i = 0; i < node->childCount(); ++i)
            node->child(i)->setExpanded(true);
    }
    QTreeWidgetItem* sales = ChildNamed(server, "SalesDemo");
    EXPECT_EQ(Texts(ChildNamed(sales, "TABLE")),
              (QStringList{"dbo.Customers", "dbo.Orders", "dbo.PriceList", "dbo.PriceListHistory", "dbo.Products"}));
    EXPECT_EQ(Texts(ChildNamed(sales, "PROCEDURE")), QStringList{"dbo.GetCustomerOrders"});
    QTreeWidgetItem* orders = ChildNamed(ChildNamed(sales, "TABLE"), "dbo.Orders");
    orders->setExpanded(true);
    EXPECT_EQ(Texts(orders), (QStringList{"OrderID", "CustomerID", "OrderedAt", "ShipTime", "Total", "Status"}));
    EXPECT_EQ(Texts(ChildNamed(server, "msdb")), (QStringList{"TABLE", "VIEW", "SYNONYM", "PROCEDURE", "FUNCTION", "TRIGGER"}));

    sql->fraMemo->ExpandCategory(sql->fraMemo->cpnlRefSearch);
    Choose(pal->cmbList, QString::fromUtf8("すべてのDB"));
    pal->txtListSearch->setText("id");
    pal->btnListSearch->click();
    QStringList found;
    for (int i = 0; i < pal->lstObject->topLevelItemCount(); ++i)
        found << pal->lstObject->topLevelItem(i)->text(0) + " " + pal->lstObject->topLevelItem(i)->text(1);
    EXPECT_TRUE(found.contains("SalesDemo.dbo.Orders OrderID")) << found.join("\n").toStdString() << Trouble();
    sql->resize(1000, 640);
    Shot(sql, "demo_sql_palette");
    ExpectClean();
}

TEST_F(DemoSqlE2E, CompletionAfterSchemaAndDatabaseInEveryDatabase)
{
    TfrmSQL* sql = OpenSql("SalesDemo");
    ASSERT_TRUE(sql) << Trouble();
    TqvMemo* memo = sql->fraMemo->txtSQL;
    auto complete = [&](const QString& line) {
        memo->Lines().SetTextStr(line);
        const int last = memo->ListCount() - 1;
        memo->SetRowCol(last, int(memo->GetRowString(last).size()));
        QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
        Do([&] { QCoreApplication::sendEvent(memo, &f6); });
        QStringList names;
        if (memo->CodeAssist)
            names = memo->CodeAssist->CaptionList;
        memo->CloseCodeAssist();
        return names;
    };
    for (const QString& db : kDatabases) {
        SCOPED_TRACE(db.toStdString());
        Choose(sql->cmbDatabase, db);
        const QStringList dbo = complete("select * from dbo.");
        const QStringList inDb = complete("select * from " + db + ".");
        const QStringList inDbo = complete("select * from " + db + ".dbo.");
        EXPECT_TRUE(inDb.contains("dbo")) << inDb.join(",").toStdString() << Trouble();
        EXPECT_EQ(dbo, inDbo);
        // The system databases hold none of the demo's objects.
        for (const char* name : {"Customers", "vCustomerOrders", "GetCustomerOrders"})
            EXPECT_EQ(dbo.contains(name), db == "SalesDemo") << name << " " << dbo.join(",").toStdString();
    }
    // After FROM or JOIN (also on the line before) no index or constraint is offered; elsewhere
    // the schema's list holds them.
    Choose(sql->cmbDatabase, "SalesDemo");
    const QStringList parts{"IX_Orders_CustomerID", "PK_Customers", "FK_Orders_Customers", "DF_Orders_Status"};
    for (const QString& typed : {QString("select * from dbo."), QString("select * from dbo.Orders o join dbo."),
                                 QString("select *\r\n  FROM\r\n    dbo.")}) {
        const QStringList offered = complete(typed);
        EXPECT_TRUE(offered.contains("Customers") && offered.contains("vCustomerOrders")) << offered.join(",").toStdString();
        for (const QString& part : parts)
            EXPECT_FALSE(offered.contains(part)) << typed.toStdString() << ": " << part.toStdString();
    }
    const QStringList elsewhere = complete("drop index dbo.");
    for (const QString& part : parts)
        EXPECT_TRUE(elsewhere.contains(part)) << part.toStdString() << " " << elsewhere.join(",").toStdString();
    ExpectClean();
}

TEST_F(DemoSqlE2E, StoredProgramRunnerFromTheObjectList)
{
    RunOnObject("PROCEDURE", "GetCustomerOrders", "actExec");
    TfrmExecProc* proc = Child<TfrmExecProc>();
    ASSERT_TRUE(proc) << Trouble();
    ASSERT_GE(proc->lstParam->topLevelItemCount(), 2) << Trouble();
    proc->SetParamValue(1, "1");
    Do([&] { proc->btnExec->trigger(); });
    EXPECT_EQ(proc->ExecStatus, TExecStatus::esEndComplite) << Trouble();
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("64:プログラムを実行しました。")});
    boxes.clear();
    const QString output = proc->txtOutput->toPlainText();
    EXPECT_TRUE(output.contains("@CustomerID : 1")) << output.toStdString();
    proc->resize(900, 600);
    Shot(proc, "demo_sql_exec_proc");

    RunOnObject("FUNCTION", "fnTaxIncluded", "actExec");
    TfrmExecProc* fn = Child<TfrmExecProc>();
    ASSERT_TRUE(fn && fn != proc) << Trouble();
    ASSERT_GE(fn->lstParam->topLevelItemCount(), 2) << Trouble();
    fn->SetParamValue(1, "1000");
    Do([&] { fn->btnExec->trigger(); });
    EXPECT_EQ(fn->ExecStatus, TExecStatus::esEndComplite) << Trouble();
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("64:プログラムを実行しました。")});
    boxes.clear();
    ExpectClean();
}

namespace {
// The demo's GetCustomerOrders answers two result sets for customer 2.
class ProcResultSetsE2E : public DemoSqlE2E {
protected:
    ProcResultSetsE2E() : DemoSqlE2E({QStringLiteral("e2e/fixtures/proc_result_sets")}) {}
};
} // namespace

TEST_F(ProcResultSetsE2E, RunnerSaysHowManyResultSetsItDoesNotShow)
{
    RunOnObject("PROCEDURE", "GetCustomerOrders", "actExec");
    TfrmExecProc* proc = Child<TfrmExecProc>();
    ASSERT_TRUE(proc) << Trouble();
    ASSERT_EQ(proc->lstParam->topLevelItemCount(), 2) << Trouble();
    const QString count = QString::fromUtf8("このプログラムは結果セットを %1 個返しました。");
    const QString notShown = QString::fromUtf8("この画面には表示されません。行は SQL 実行画面で実行すると表示されます。");
    const struct { const char* customer; int sets; } cases[] = {{"2", 2}, {"1", 1}, {"2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customer);
        proc->SetParamValue(1, c.customer);
        Do([&] { proc->btnExec->trigger(); });
        EXPECT_EQ(proc->ExecStatus, TExecStatus::esEndComplite) << Trouble();
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8("64:プログラムを実行しました。")});
        boxes.clear();
        // The test server sends no return status: RESULT stays null.
        const QStringList expected{QString::fromUtf8("【 実行後パラメータ値 】"), "RESULT : (null)",
                                   QString("@CustomerID : ") + c.customer, "", QString::fromUtf8("【 結果セット 】"),
                                   count.arg(c.sets), notShown};
        EXPECT_EQ(proc->txtOutput->toPlainText().split('\n'), expected);
    }
    proc->resize(900, 600);
    Shot(proc, "demo_sql_exec_proc_result_sets");
    ExpectClean();
}

TEST_F(DemoSqlE2E, ScriptRunnerRunsDroppedFiles)
{
    const QString file = work.path() + "/demo.sql";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("select * from dbo.Customers\r\ngo\r\nselect * from dbo.Products\r\ngo\r\n");
    }
    main.resize(1280, 860);
    main.show();
    main.action(QStringLiteral("actViewScript"))->trigger();
    TfrmExecScript* w = Child<TfrmExecScript>();
    ASSERT_TRUE(w) << Trouble();
    Choose(w->cmbDatabase, "SalesDemo");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    ASSERT_EQ(w->RunList(), QStringList{file});
    TfrmExecScript::AskHook = [](QWidget*, const QString&, bool* removeCompleted, bool* stopOnError) {
        *removeCompleted = false;
        *stopOnError = true;
        return 6;
    };
    Do([&] { w->actExec->trigger(); });
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("64:スクリプトの実行を終了しました。")}) << Trouble();
    boxes.clear();
    const QString logText = w->txtLog->Lines().GetTextStr();
    EXPECT_FALSE(logText.contains(QString::fromUtf8("《エラー》"))) << logText.toStdString();
    w->resize(900, 600);
    Shot(w, "demo_sql_exec_script");
    ExpectClean();
}

TEST_F(DemoSqlE2E, ScriptNameTableListsFromTheScriptOptions)
{
    QStringList tables, schemas, names;
    TfrmNameTable::ExecHook = [&](TfrmNameTable* w) {
        Choose(w->cmbDatabase, "SalesDemo");
        DropDown(w->cmbSchema);
        schemas = Items(w->cmbSchema);
        w->cmbSchema->setEditText("dbo");
        DropDown(w->cmbName);
        names = Items(w->cmbName);
        Shot(w, "demo_sql_name_table");
        return int(QDialog::Accepted);
    };
    TfrmScriptOption::ExecHook = [&](TfrmScriptOption* w) {
        DropDown(w->cmbNameTable);
        tables = Items(w->cmbNameTable);
        // A table of its own in SalesDemo, not made yet.
        w->cmbNameTable->setEditText("SalesDemo.dbo.ScriptNames");
        w->btnNameTable->click();
        return int(QDialog::Rejected);
    };
    RunOnObject("TABLE", "Customers", "actScript");
    EXPECT_TRUE(schemas.contains("dbo")) << schemas.join(",").toStdString() << Trouble();
    EXPECT_EQ(names, (QStringList{"Customers", "Orders", "Products"})) << Trouble();
    EXPECT_EQ(tables, QStringList{}) << "master, the log-on database, has no table of dbo";
    ExpectClean();
}

// 印刷 on the object list prints the CREATE script of each selected object under its full name:
// the print dialog's 印刷 writes them to the PDF file.
TEST_F(DemoSqlE2E, PrintOfTheObjectListPrintsTheScriptsOfTheSelectedObjects)
{
    if (!printtest::hasTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("objects.pdf");
    printtest::usePdf(300);
    TfrmPrint::FileNameHook = [&](QWidget*, const QString&) { return pdf; };
    QString title;
    qvtest::whenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<TfrmPrint*>(w);
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        dlg->btnPrint->click();
    });
    RunOnObject("VIEW", "vCustomerOrders", "actPrint");
    TfrmPrint::FileNameHook = nullptr;
    EXPECT_TRUE(main.MDIChildren().size() == 1) << "a window opened beside the connection window";
    ASSERT_TRUE(QFile::exists(pdf)) << Trouble();
    const QString text = QString::fromUtf8(printtest::runTool("pdftotext", {pdf, "-"}));
    EXPECT_TRUE(text.contains("SalesDemo.dbo.vCustomerOrders")) << text.toStdString();
    EXPECT_TRUE(text.contains("CREATE VIEW", Qt::CaseInsensitive)) << text.toStdString();
    ExpectClean();
}
