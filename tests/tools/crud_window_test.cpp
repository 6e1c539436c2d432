// The table-access matrix window from the main window's view menu on the scripted session:
// the schema and table lists of the connection's database, the checks before a refresh, and
// the refresh: the trace read of the database's successful statements, the plan of each with
// SHOWPLAN_ALL on and off again, the marks per table.
#include "admin/session_window_helper.h"
#include "services/message_box.h"
#include "controls/lists/qv_listview.h"
#include "tools/crud/crud_text.h"
#include "tools/crud/sql_crud_window.h"
#include "admin/session/trace_text.h"
#include "support/list_rows.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QTimeEdit>

using namespace qv;
using qvtest::ListRows;
using namespace qv::db;

namespace {

const QString Folder = "C:\\Traces\\";

struct CrudWindow : qvtest::SessionWindowTest {
    TTrcOption savedTrace = TrcOption;
    QStringList messages;
    QString tables;
    int escapes = -1; // Esc after this many polls (-1: never)

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        TrcOption.Path = QStringList{Folder};
        trace::Ui().message = [this](const QString& text, int flags) {
            messages << QString::number(flags) + ":" + text;
            return IDOK;
        };
        trace::Ui().folder = [](const QString&, const QString&) { return QString(); };
        trace::Ui().escape = [this] { return escapes >= 0 && escapes-- == 0; };
        Connect();
        session->fixture().exact(catalog::UserListSql({15, false}, "Sales", false))
            .returns({column("name", "sysname")}, {{"app"}, {"dbo"}, {"guest"}});
        tables = "use [Sales]\r\n" + crud::TableListSql("Sales", "dbo", 15, false);
        session->fixture().exact(tables).returns({column("name", "sysname")}, {{"Orders"}, {"Lines"}, {"Customers"}});
    }
    void TearDown() override
    {
        trace::Ui() = {};
        TrcOption = savedTrace;
        SessionWindowTest::TearDown();
    }
    TfrmSQLCRUD* OpenFromMenu()
    {
        main->action("actViewSQLCRUD")->trigger();
        for (QWidget* w : main->MDIChildren())
            if (auto* s = qobject_cast<TfrmSQLCRUD*>(w))
                return s;
        return nullptr;
    }
    static QStringList Items(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "");
        return out;
    }
    // The server lists one recent trace file in the folder (the window's threshold: today 0:00).
    QString TraceFile()
    {
        const QString path = Folder + "trace1.trc";
        TraceFolderAnswer(Folder, QDateTime(QDate::currentDate(), QTime(0, 0)), {{path, 0, 1}});
        return path;
    }
    void Plan(const QString& sql, const std::vector<QVariantList>& rows)
    {
        const std::vector<ColumnDesc> cols = {
            column("StmtText", "nvarchar(max)"), column("StmtId", "int"), column("NodeId", "int"),
            column("Parent", "int"), column("PhysicalOp", "nvarchar(100)"), column("LogicalOp", "nvarchar(100)"),
            column("Argument", "nvarchar(max)"), column("DefinedValues", "nvarchar(max)"),
            column("EstimateRows", "float"), column("EstimateIO", "float"), column("EstimateCPU", "float"),
            column("AvgRowSize", "int"), column("TotalSubtreeCost", "float"), column("OutputList", "nvarchar(max)"),
            column("Warnings", "nvarchar(100)"), column("Type", "nvarchar(30)"), column("Parallel", "bit"),
            column("EstimateExecutions", "float")};
        session->fixture().exact(sql).returns(cols, rows);
    }
    static QVariantList PlanRow(const QString& text, const QString& op, const QString& defined, const QString& type)
    {
        return {text, 1, 1, 0, op.isEmpty() ? QVariant() : QVariant(op), QVariant(), QVariant(),
                defined.isEmpty() ? QVariant() : QVariant(defined), 1.0, 0.0, 0.0, 10, 0.1, QVariant(), QVariant(),
                type, false, 1.0};
    }
};

TEST_F(CrudWindow, OpensOnTheConnectionsDatabaseWithDboAndAllTablesChecked)
{
    const auto mark = Mark();
    TfrmSQLCRUD* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("テーブルアクセス表 - sa @ srv.Sales"));
    EXPECT_EQ(w->cmbDBName->currentText(), "Sales");
    EXPECT_EQ(w->cmbOwner->currentText(), "dbo");
    EXPECT_EQ(Items(w->lstTable), QStringList({"*+", "Customers", "Lines", "Orders"}));
    EXPECT_TRUE(From(mark).contains(normalizeStatement(tables)));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(CrudWindow, RefreshChecksDatabaseAndTablesFirst)
{
    TfrmSQLCRUD* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    w->lstTable->item(0)->setCheckState(Qt::Unchecked);
    const auto mark = Mark();
    w->actRefresh->trigger();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("48:対象テーブルを選択して下さい。")});
    // An unknown database typed in raises nothing; an empty one is refused even with checks.
    session->fixture().pattern("use \\[Nowhere\\].*").fails("Database 'Nowhere' does not exist.");
    w->cmbDBName->setEditText("Nowhere");
    EXPECT_TRUE(errors.isEmpty());
    w->cmbDBName->setEditText("");
    w->lstTable->addItem("Orders");
    w->lstTable->item(w->lstTable->count() - 1)->setCheckState(Qt::Checked);
    messages.clear();
    const auto again = Mark();
    w->actRefresh->trigger();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("48:データベースを選択して下さい。")});
    EXPECT_TRUE(From(again).filter("fn_trace_gettable").isEmpty());
    Q_UNUSED(mark);
}

TEST_F(CrudWindow, RefreshClassifiesTheDistinctStatementsByPlanOrText)
{
    const QString path = TraceFile();
    const QString sel = "select * from Orders where id = 0";
    const QString upd = "update Lines set qty = 0 where id = 0";
    const QString bad = "delete from Orders where id in (select id from Lines where";
    session->fixture().exact(crud::TraceStatementsSql(path, "Sales", 15)).returns(
        {column("TextData", "nvarchar(max)")},
        {{"select * from Orders where id = 5"}, {"SELECT * FROM Orders WHERE id = 7"}, {"exec dbo.p 1"},
         {"update Lines set qty = 3 where id = 9"}, {bad}, {QVariant()}});
    session->fixture().exact("use [Sales]").affects(-1);
    Plan(sel, {PlanRow(sel, "", "", "SELECT"),
               PlanRow("|--Clustered Index Seek(OBJECT:([Sales].[dbo].[Orders].[PK]))", "Clustered Index Seek", "[id]", "PLAN_ROW")});
    Plan(upd, {PlanRow(upd, "", "", "UPDATE"),
               PlanRow("|--Table Scan(OBJECT:([Sales].[dbo].[Lines]))", "Table Scan", "[qty]", "PLAN_ROW")});
    session->fixture().exact(bad).fails("Incorrect syntax near 'where'.");
    TfrmSQLCRUD* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    const auto mark = Mark();
    w->actRefresh->trigger();
    EXPECT_EQ(From(mark), QStringList({normalizeStatement(trace::TraceFolderSql(Folder, QDateTime(QDate::currentDate(), QTime(0, 0)), 15)),
                                       normalizeStatement(crud::TraceStatementsSql(path, "Sales", 15)),
                                       normalizeStatement(tables), "use [Sales]", "set showplan_all on", sel, upd, bad,
                                       "set showplan_all off"}));
    EXPECT_EQ(ListRows(w->lstCRUD), QStringList({"LINES|||*||" + upd, "ORDERS||*|||" + sel, "ORDERS||*|||" + bad}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    qvtest::SessionWindowTest::SavePng(w, "sqlcrud");
}

TEST_F(CrudWindow, EscInThePlanLoopStopsAndSwitchesThePlansOff)
{
    const QString path = TraceFile();
    session->fixture().exact(crud::TraceStatementsSql(path, "Sales", 15)).returns(
        {column("TextData", "nvarchar(max)")}, {{"select * from Orders"}, {"select * from Lines"}});
    session->fixture().exact("use [Sales]").affects(-1);
    TfrmSQLCRUD* w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    escapes = 1; // the file poll passes, the first statement poll stops
    const auto mark = Mark();
    w->actRefresh->trigger();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("48:処理を中断します。")});
    EXPECT_EQ(From(mark).last(), "set showplan_all off");
    EXPECT_TRUE(From(mark).filter("select * from").isEmpty());
}

} // namespace
