// The index adviser from the main window's tool menu on the scripted session: the plan read
// under SHOWPLAN_ALL, the catalog statements in the chosen database, the trees, dropping an
// index, the cost test (which never leaves its index behind), refusals and the history.
#include "tools/adviser_tree_helper.h"
#include "tools/adviser/adviser_window.h"

#include "admin/session_window_helper.h"
#include "support/japanese_dialogs.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/sql_history.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace qv;
using namespace qv::db;

namespace {

const QString Statement = "select * from Orders o where o.CustomerID = 5 and o.OrderDate > '2024-01-01'";
const QString TypeSql =
    "select xtype from sysobjects where schema_name(uid) = ? collate database_default and name = ?";
const QString IndexSql = "select schema_name(b.uid) , a.name, indexproperty(a.id, a.name, N'IsUnique'),  "
                         "indexproperty(a.id, a.name, N'IsDisabled') from sysindexes as a inner join sysobjects as b "
                         "on b.id = a.id where a.id = object_id(quotename(?) + '.' + quotename(?))   and a.name not "
                         "like N'_WA_Sys%'";
const QString ExistsSql = "select name from syscolumns where id = object_id(quotename(?) + '.' + quotename(?))    and "
                          "name      = ?";
QString ColumnsSql(bool included)
{
    return QString(" select b.name from sys.index_columns a ,sys.columns b , sys.indexes c  where a.object_id = "
                   "b.object_id    and b.object_id = c.object_id    and a.column_id = b.column_id    and a.index_id  "
                   "= c.index_id    and a.is_included_column = %1    and a.object_id = object_id(quotename(?) + '.' + "
                   "quotename(?))    and c.name      = ?")
        .arg(included ? 1 : 0)
        .trimmed();
}

struct IndexAdviser : qvtest::SessionWindowTest {
    QStringList messages;
    QList<int> answers;
    QTemporaryDir temp;

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        qvOption.UseLowerName = true;
        qvOption.TempDir = temp.path();
        SqlLogStore::instance().reset();
        TfrmIndexAdviser::Message() = [this](const QString& text, int flags) {
            messages << QString::number(flags) + ":" + text;
            return answers.isEmpty() ? 6 : answers.takeFirst();
        };
        Connect();
        Fixture& f = session->fixture();
        f.exact("use [Sales]");
        f.exact(TypeSql).returns({column("xtype", "char(2)")}, {{"U "}});
        f.exact(IndexSql).returns({column("", "nvarchar(128)"), column("name", "sysname"), column("", "int"), column("", "int")},
                                  {{"dbo", "PK_Orders", 1, 0}, {"dbo", "IX_Cust", 0, 0}});
        Names(ColumnsSql(false), "PK_Orders", {"OrderID"});
        Names(ColumnsSql(false), "IX_Cust", {"CustomerID", "OrderDate"});
        f.exact(ColumnsSql(true)).returns({column("name", "sysname")}, {});
        // The condition's names are looked up as columns of each table: Orders has CustomerID
        // and OrderDate.
        for (const char* name : {"CustomerID", "OrderDate"})
            f.exact(ExistsSql).returns({column("name", "sysname")}, {{QString(name)}}).params = QVariantList{"dbo", "Orders", name};
        f.exact(ExistsSql).returns({column("name", "sysname")}, {});
    }
    void TearDown() override
    {
        TfrmIndexAdviser::Message() = nullptr;
        SqlLogStore::instance().reset();
        SessionWindowTest::TearDown();
    }
    void Names(const QString& sql, const QString& index, const QStringList& names)
    {
        std::vector<QVariantList> rows;
        for (const QString& n : names)
            rows.push_back({n});
        FixtureRule& r = session->fixture().exact(sql).returns({column("name", "sysname")}, rows);
        r.params = QVariantList{"dbo", "Orders", index};
    }
    // SHOWPLAN_ALL rows of the statement: (PhysicalOp, Argument, TotalSubtreeCost).
    FixtureRule& Plan(const QString& sql, const std::vector<QVariantList>& ops)
    {
        std::vector<ColumnDesc> cols;
        for (const char* n : {"StmtText", "StmtId", "NodeId", "Parent", "PhysicalOp", "LogicalOp", "Argument",
                              "DefinedValues", "EstimateRows", "EstimateIO", "EstimateCPU", "AvgRowSize",
                              "TotalSubtreeCost", "OutputList", "Warnings", "Type", "Parallel", "EstimateExecutions"})
            cols.push_back(column(n, "nvarchar(4000)"));
        std::vector<QVariantList> rows;
        for (const QVariantList& op : ops) {
            QVariantList r;
            for (int i = 0; i < 18; ++i)
                r << QVariant();
            r[0] = sql;
            r[4] = op.value(0);
            r[6] = op.value(1);
            r[12] = op.value(2);
            rows.push_back(r);
        }
        return session->fixture().exact(sql).returns(cols, rows);
    }
    TfrmIndexAdviser* OpenFromMenu()
    {
        main->action("actToolIndexAdviser")->trigger();
        for (QWidget* w : main->MDIChildren())
            if (auto* a = qobject_cast<TfrmIndexAdviser*>(w))
                return a;
        return nullptr;
    }
    static QStringList Tree(QTreeWidget* t) { return qvtest::AdviserTreeRows(t); }
    static QTreeWidgetItem* Node(QTreeWidget* t, const QString& text)
    {
        const auto found = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(IndexAdviser, AnalysesThePlanAndTheCatalogInTheChosenDatabase)
{
    Plan(Statement, {{"Clustered Index Scan", "OBJECT:([Sales].[dbo].[Orders].[PK_Orders] AS [o])", "0.0032831"}});
    TfrmIndexAdviser* w = OpenFromMenu();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("インデックスアドバイザ - sa @ srv.Sales"));
    EXPECT_EQ(w->cmbDatabase->currentText(), "Sales");
    EXPECT_EQ(w->txtColCount->text(), "2");
    const qsizetype mark = Mark();
    w->SetStatement(Statement);
    w->actExec->trigger();
    const QStringList expected{"use [Sales]", "set showplan_all on", Statement, "set showplan_all off",
                               // the existing indexes
                               "use [Sales]", TypeSql, "use [Sales]", IndexSql, "use [Sales]", ColumnsSql(false),
                               "use [Sales]", ColumnsSql(true), "use [Sales]", ColumnsSql(false), "use [Sales]",
                               ColumnsSql(true),
                               // the proposals: the qualified columns belong to Orders through the alias
                               "use [Sales]", TypeSql};
    const QStringList sent = From(mark);
    EXPECT_EQ(sent.mid(0, expected.size()), expected);
    // The rest: the names of the condition looked up as columns, in the table's database.
    for (const QString& s : sent.mid(expected.size()))
        EXPECT_TRUE(s == "use [Sales]" || s == ExistsSql) << s.toStdString();
    EXPECT_EQ(TfrmIndexAdviser::PlanCost(), "0.003283");
    EXPECT_EQ(Tree(w->lstIndex), (QStringList{"Orders", QString::fromUtf8("  PK_Orders|UNIQUE INDEX|[OrderID]|使用"),
                                              QString::fromUtf8("  IX_Cust|NONUNIQUE INDEX|[CustomerID], [OrderDate]|未使用")}));
    EXPECT_EQ(Tree(w->lstNewIndex),
              (QStringList{"Orders", QString::fromUtf8("  IX_Cust|NONUNIQUE INDEX|[CustomerID], [OrderDate]|作成済"),
                           QString::fromUtf8("  idx_Orders|NONUNIQUE INDEX|[OrderDate], [CustomerID]|未作成")}));
    // Unused indexes are red, created proposals grey.
    EXPECT_EQ(Node(w->lstIndex, "IX_Cust")->foreground(0).color(), QColor(Qt::red));
    EXPECT_EQ(Node(w->lstNewIndex, "IX_Cust")->foreground(0).color(), QColor(Qt::gray));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    SavePng(w, "adviser");
    // Several advisers may be open.
    EXPECT_NE(OpenFromMenu(), nullptr);
}

TEST_F(IndexAdviser, DropsAnIndexAndAnalysesAgain)
{
    Plan(Statement, {{"Clustered Index Scan", "OBJECT:([Sales].[dbo].[Orders].[PK_Orders] AS [o])", "0.5"}});
    session->fixture().exact("use [Sales]\n drop index [dbo].[Orders].[IX_Cust]");
    TfrmIndexAdviser* w = OpenFromMenu();
    ASSERT_TRUE(w);
    w->SetStatement(Statement);
    w->actExec->trigger();
    w->lstIndex->setCurrentItem(Node(w->lstIndex, "IX_Cust"));
    ASSERT_TRUE(w->mnuIndexDelete->isEnabled());
    const qsizetype mark = Mark();
    answers = {6};
    w->mnuIndexDelete->trigger();
    const QStringList sent = From(mark);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), "use [Sales]\n drop index [dbo].[Orders].[IX_Cust]");
    EXPECT_TRUE(sent.contains("set showplan_all on")); // analysed again
    EXPECT_EQ(messages, (QStringList{QString::fromUtf8("292:このインデックスが他のSQLで使用される場合もありますが、\r\nインデックスを削除しますか？"),
                                     QString::fromUtf8("64:インデックスが削除されました。")}));
    // No: nothing is dropped.
    messages.clear();
    answers = {7};
    const qsizetype again = Mark();
    w->lstIndex->setCurrentItem(Node(w->lstIndex, "PK_Orders"));
    w->mnuIndexDelete->trigger();
    EXPECT_TRUE(From(again).isEmpty());
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("292:インデックスを削除しますか？")});
}

TEST_F(IndexAdviser, CostTestComparesAndAlwaysDropsItsIndex)
{
    const QString create = "use [Sales]\ncreate index [idx_Orders]\non [dbo].[Orders]([OrderDate], [CustomerID])";
    const QString drop = "use [Sales]\n drop index [dbo].[Orders].[idx_Orders]";
    session->fixture().exact(create);
    session->fixture().exact(drop);
    Plan(Statement, {{"Clustered Index Scan", "OBJECT:([Sales].[dbo].[Orders].[PK_Orders] AS [o])", "0.5"}}).times = 2;
    Plan(Statement, {{"Index Seek", "OBJECT:([Sales].[dbo].[Orders].[idx_Orders] AS [o])", "0.2"}}).times = 1;
    Plan(Statement, {{"Clustered Index Scan", "OBJECT:([Sales].[dbo].[Orders].[PK_Orders] AS [o])", "0.5"}}).times = 1;
    session->fixture().exact(Statement).fails("Invalid object name 'Orders'.");
    TfrmIndexAdviser* w = OpenFromMenu();
    ASSERT_TRUE(w);
    w->SetStatement(Statement);
    w->actExec->trigger();
    w->lstNewIndex->setCurrentItem(Node(w->lstNewIndex, "idx_Orders"));

    messages.clear();
    answers = {6};
    qsizetype mark = Mark();
    w->actTestExecute();
    QStringList sent = From(mark);
    EXPECT_EQ(sent.filter("index").size(), 2);
    EXPECT_LT(sent.indexOf(create), sent.indexOf(drop));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.at(1).startsWith(QString::fromUtf8("0:              【テスト結果】")));
    EXPECT_TRUE(messages.at(1).contains(QString::fromUtf8("[インデックス作成前]　　0.5\r\n[インデックス作成後]　　0.2\r\n")));
    EXPECT_TRUE(messages.at(1).contains(QString::fromUtf8("] 　-0.3\r\n")));

    // The plan with the index fails: the index is dropped all the same.
    messages.clear();
    answers = {6};
    mark = Mark();
    w->actTestExecute();
    sent = From(mark);
    EXPECT_TRUE(sent.contains(create));
    EXPECT_TRUE(sent.contains(drop));
    EXPECT_LT(sent.indexOf(create), sent.indexOf(drop));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.at(1).startsWith("48:")) << messages.at(1).toStdString();
    EXPECT_TRUE(messages.at(1).contains("Invalid object name 'Orders'.")) << messages.at(1).toStdString();
}

TEST_F(IndexAdviser, RefusesWhatItCannotAnalyse)
{
    const struct {
        QString sql;
        QString message;
    } cases[] = {
        {"insert into Orders values (1)", QString::fromUtf8("48:この SQL を解析することが出来ません。")},
        {"select a from Orders union select a from Lines", QString::fromUtf8("48:この SQL を解析することは出来ません。")},
        {"select * from Orders where OrderID = :id", QString::fromUtf8("48:バインド変数がある場合インデックスアドバイザを使用できません。")},
        {"select * from V", QString::fromUtf8("16:対象のテーブルが見つかりません。")},
    };
    Plan("insert into Orders values (1)", {});
    Plan("select a from Orders union select a from Lines", {});
    Plan("select * from V", {});
    FixtureRule& view = session->fixture().exact(TypeSql).returns({column("xtype", "char(2)")}, {{"V "}});
    view.params = QVariantList{"dbo", "V"};
    session->fixture().rules.insert(session->fixture().rules.begin(), view);
    TfrmIndexAdviser* w = OpenFromMenu();
    ASSERT_TRUE(w);
    for (const auto& c : cases) {
        messages.clear();
        w->SetStatement(c.sql);
        w->actExec->trigger();
        EXPECT_EQ(messages, QStringList{c.message}) << c.sql.toStdString();
    }
    // A column limit of 0 is refused before anything runs.
    messages.clear();
    w->txtColCount->setText("0");
    const qsizetype mark = Mark();
    w->actExec->trigger();
    EXPECT_TRUE(From(mark).isEmpty());
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("48:作成するインデックス列の上限数は1以上の整数で入力して下さい。")});
}

TEST_F(IndexAdviser, HistoryTakesModifiedStatements)
{
    Plan(Statement, {{"Clustered Index Scan", "OBJECT:([Sales].[dbo].[Orders].[PK_Orders] AS [o])", "0.5"}});
    const QString other = "select * from Orders o where o.OrderID = 1";
    Plan(other, {});
    TfrmIndexAdviser* w = OpenFromMenu();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->FLog, -1);
    w->actNext->trigger(); // nothing newer
    EXPECT_EQ(w->FLog, -1);
    w->SetStatement(Statement);
    w->actExec->trigger();
    w->SetStatement(other);
    w->actExec->trigger();
    EXPECT_EQ(SqlLogStore::instance().history().size(), 2);
    EXPECT_EQ(w->FLog, 0);
    // Unchanged text is not recorded again.
    w->actExec->trigger();
    EXPECT_EQ(SqlLogStore::instance().history().size(), 2);
    w->actPrev->trigger();
    EXPECT_EQ(w->FLog, 1);
    EXPECT_EQ(w->txtSQL->Lines().ToStringList(), QStringList{Statement});
    w->actPrev->trigger(); // the oldest stays
    EXPECT_EQ(w->FLog, 1);
    w->actNext->trigger();
    EXPECT_EQ(w->txtSQL->Lines().ToStringList(), QStringList{other});
    w->actNext->trigger();
    EXPECT_EQ(w->FLog, -1);
    EXPECT_TRUE(w->txtSQL->Lines().ToStringList().join("").isEmpty());
}

} // namespace

// The suite CTest runs once more under LANG=C and LANG=en_US.UTF-8 (tools_dialogs_c, _en).
using JapaneseDialogsOfTheIndexAdviser = IndexAdviser;

// A proposed index is renamed in Qt's input dialog: no English in it; Esc keeps the name.
TEST_F(JapaneseDialogsOfTheIndexAdviser, TheNewNameQuestion)
{
    qvtest::JapaneseDialogsSetting japanese;
    ASSERT_TRUE(japanese.ok()) << "Qt's translations (qt6-translations-l10n) are not installed";
    Plan(Statement, {{"Clustered Index Scan", "OBJECT:([Sales].[dbo].[Orders].[PK_Orders] AS [o])", "0.5"}});
    TfrmIndexAdviser* w = OpenFromMenu();
    ASSERT_TRUE(w);
    w->SetStatement(Statement);
    w->actExec->trigger();
    QTreeWidgetItem* proposal = Node(w->lstNewIndex, "idx_Orders");
    ASSERT_TRUE(proposal) << Tree(w->lstNewIndex).join("\n").toStdString();
    w->lstNewIndex->setCurrentItem(proposal);
    QApplication::setActiveWindow(main.get());
    w->lstNewIndex->setFocus(); // the list in focus: its commands follow the chosen proposal
    ASSERT_TRUE(w->actNameChange->isEnabled());
    bool seen = false;
    qvtest::whenModal([&](QWidget* d) {
        EXPECT_TRUE(qobject_cast<QInputDialog*>(d)) << d->metaObject()->className();
        qvtest::ExpectJapanese(d, QStringLiteral("input_index_name"));
        seen = true;
        qvtest::pressKey(d, Qt::Key_Escape);
    });
    w->actNameChange->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(proposal->text(0), "idx_Orders");
}
