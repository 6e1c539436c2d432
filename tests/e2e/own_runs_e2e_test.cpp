// The program's own statements in another database than the user's leave the shared session
// where the user has it, end to end through FreeTDS against the TDS test server: the user's SQL
// window works in auda; a command of a SalesDemo object runs there by naming SalesDemo, and
// afterwards the session, the SQL window's database box and the status bar are still on auda
// and the user's next statement runs there, as the server's log says.
#include "admin/backup/dblist_window.h"
#include "admin/session/session_analyze_dialog.h"
#include "connection/object_window_actions.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/object_types.h"
#include "sql/sql_window.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "tools/adviser/adviser_window.h"
#include "tools_e2e_helper.h"
#include "sql_editor_keys_e2e_helper.h"
#include "source_page_e2e_helper.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

const QString RunsHere = QStringLiteral("auda");

struct OwnRunsE2E : ToolsE2E {
    OwnRunsE2E() : ToolsE2E({QStringLiteral("e2e/fixtures/own_runs")}) {}
    TfrmSQL* sql = nullptr;

    void RunInSqlWindow(const QString& text)
    {
        RunInSqlEditor(sql, {text}, errors);
    }
    void OpenSqlWindowInAuda()
    {
        main.action(QStringLiteral("actViewSQL"))->trigger();
        sql = Child<TfrmSQL>();
        ASSERT_TRUE(sql) << Faults().toStdString();
        sql->resize(1100, 760);
        RunInSqlWindow("use " + RunsHere);
        ASSERT_EQ(Current(), RunsHere) << Faults().toStdString();
    }
    // What `sent` must hold was sent since `mark`; the session, the box and the status bar are on
    // auda, and the SQL window's next statement runs there.
    void ExpectSentFromAuda(qsizetype mark, const QString& sent)
    {
        const QStringList log = SentSince(mark);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& x) { return x.contains(sent); }))
            << sent.toStdString() << "\n" << log.join("\n").toStdString();
        EXPECT_EQ(Current(), RunsHere) << log.join("\n").toStdString();
        EXPECT_EQ(sql->cmbDatabase->currentText(), RunsHere);
        EXPECT_EQ(main.stsMain()->panelText(0),
                  QStringLiteral("127.0.0.1,%1 . %2 に接続中").arg(QString::number(server.port()), RunsHere));
        const qsizetype next = LogSize();
        RunInSqlWindow("select 1 as here");
        EXPECT_EQ(SentSince(next), (QStringList{RunsHere + "> use [" + RunsHere + "]", RunsHere + "> select 1 as here"}));
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    }
};

} // namespace

// 作成 of a definition window runs its script in the object's database: a new view of SalesDemo,
// and a changed comment of a SalesDemo table.
TEST_F(OwnRunsE2E, ApplyingADefinitionLeavesTheSessionWhereItIs)
{
    OpenSqlWindowInAuda();
    {
        SCOPED_TRACE("new view");
        // 新規作成 on SalesDemo's view node.
        conn->lstTree->setCurrentItem(Node("VIEW"));
        conn->actions()->action("actNew")->trigger();
        auto* view = Child<TfrmView>();
        ASSERT_TRUE(view) << Faults().toStdString();
        view->txtName->setText("vCustomerOrders");
        view->txtNameExit(view->txtName);
        view->SetSourceLines({"CREATE VIEW [dbo].[vCustomerOrders] AS", "SELECT OrderID FROM dbo.Orders"});
        const qsizetype mark = LogSize();
        ClickCompileButton(view);
        ExpectSentFromAuda(mark, "CREATE VIEW [dbo].[vCustomerOrders]");
        EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
        view->close();
    }
    {
        SCOPED_TRACE("table comment");
        auto* table = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
        ASSERT_TRUE(table) << Faults().toStdString();
        table->txtComment->setFocus();
        table->txtComment->selectAll();
        Keys(table->txtComment, QString::fromUtf8("顧客"));
        const qsizetype mark = LogSize();
        ClickCompileButton(table);
        ExpectSentFromAuda(mark, QString::fromUtf8("顧客"));
        EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
    }
}

// The table window's index tree: 削除 of an index drops it in the table's database.
TEST_F(OwnRunsE2E, DeletingAnIndexOfTheTableWindowLeavesTheSessionWhereItIs)
{
    OpenSqlWindowInAuda();
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
    ASSERT_TRUE(w) << Faults().toStdString();
    QTreeWidgetItem* index = nullptr;
    for (QTreeWidgetItemIterator it(w->lstConst); *it && !index; ++it)
        if ((*it)->text(0) == "IX_Orders_CustomerID")
            index = *it;
    ASSERT_TRUE(index) << Faults().toStdString();
    w->lstConst->scrollToItem(index);
    clickWidget(w->lstConst->viewport(), w->lstConst->visualItemRect(index).center());
    const qsizetype mark = LogSize();
    // The tree's popup menu, 削除(D).
    ASSERT_TRUE(w->mnuConstDelete->isEnabled());
    w->mnuConstDelete->trigger();
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("インデックスを削除しますか？"), QString::fromUtf8("インデックスが削除されました。")}))
        << Faults().toStdString();
    ExpectSentFromAuda(mark, "drop index [dbo].[Orders].[IX_Orders_CustomerID]");
    EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
}

// 統計情報 › 統計情報を削除する: the statistics of a SalesDemo table are looked up and dropped there.
TEST_F(OwnRunsE2E, DroppingTheStatisticsOfATableLeavesTheSessionWhereItIs)
{
    OpenSqlWindowInAuda();
    Select("TABLE", {"Customers"});
    const qsizetype mark = LogSize();
    WithModal<TfrmAnalyze>([&] { conn->actions()->action("actAnalyze")->trigger(); },
                           [&](TfrmAnalyze& d) {
                               clickWidget(d.rdoDel, QPoint(6, d.rdoDel->height() / 2));
                               ASSERT_TRUE(d.rdoDel->isChecked());
                               clickWidget(d.btnOk);
                           });
    EXPECT_TRUE(watch.texts.contains(QString::fromUtf8("統計情報を削除しました。"))) << Faults().toStdString();
    ExpectSentFromAuda(mark, "USE [SalesDemo] DROP STATISTICS [dbo].[Customers].[_WA_Sys_00000002_Customers]");
    EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
}

// The database list, opened and closed, leaves the session where the user has it.
TEST_F(OwnRunsE2E, TheDatabaseListLeavesTheSessionWhereItIs)
{
    OpenSqlWindowInAuda();
    const qsizetype mark = LogSize();
    main.action("actAdminDatabase")->trigger();
    auto* list = Child<TfrmDbList>();
    ASSERT_TRUE(list) << Faults().toStdString();
    QCoreApplication::processEvents();
    list->close();
    QCoreApplication::processEvents();
    ExpectSentFromAuda(mark, "");
    EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
}

// The index adviser's 作成 makes the proposed index in the table's database.
TEST_F(OwnRunsE2E, CreatingTheAdvisersIndexLeavesTheSessionWhereItIs)
{
    OpenSqlWindowInAuda();
    main.action("actToolIndexAdviser")->trigger();
    auto* w = Child<TfrmIndexAdviser>();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->cmbDatabase->setCurrentText("SalesDemo");
    w->txtSQL->Lines().Assign(QStringList{"select CustomerID, Name from dbo.Customers where Email = N'a@example.com'"});
    w->actExec->trigger();
    ASSERT_GT(w->lstNewIndex->topLevelItemCount(), 0) << Faults().toStdString();
    ASSERT_EQ(Current(), RunsHere) << Faults().toStdString();
    QTreeWidgetItem* proposal = w->lstNewIndex->topLevelItem(0)->child(0);
    ASSERT_TRUE(proposal);
    main.activateWindow();
    w->lstNewIndex->setFocus();
    w->lstNewIndex->scrollToItem(proposal);
    clickWidget(w->lstNewIndex->viewport(), w->lstNewIndex->visualItemRect(proposal).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->btnCreate->isEnabled()) << Faults().toStdString();
    const QString name = proposal->text(0); // the list is filled anew after 作成
    const qsizetype mark = LogSize();
    clickWidget(w->btnCreate);
    ExpectSentFromAuda(mark, "CREATE INDEX [" + name + "]");
    EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
}
