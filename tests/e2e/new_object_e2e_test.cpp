// New objects from the connection window end to end, logged on to the demo server in master:
// 新規作成 on a node of SalesDemo in the tree and シノニム作成 on an object of SalesDemo open
// their windows in SalesDemo, and their 作成 runs there. The server records every statement no
// fixture answers; the record stays empty. The demo keeps no state: each new object takes the
// name of one the demo has, so that the window's reading back after 作成 finds it.
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_treeview.h"
#include "objects/index_window.h"
#include "objects/synonym_window.h"
#include "tables/view_window.h"
#include "define_window_e2e_helper.h"
#include "source_page_e2e_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "tree_item_helper.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct NewObjectE2E : DefineWindowE2E {
    NewObjectE2E() : DefineWindowE2E({}) {}

    QTreeWidgetItem* SalesNode(const QString& type)
    {
        QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo");
        return type.isEmpty() ? sales : ChildNamed(sales, type);
    }
    // A left click on the tree node, as the user picks it.
    void ClickNode(QTreeWidgetItem* node)
    {
        conn->lstTree->scrollToItem(node);
        clickWidget(conn->lstTree->viewport(), conn->lstTree->visualItemRect(node).center());
    }
    // The item of the pop-up menu clicked, once the menu shows.
    static bool ClickMenuItem(QMenu* menu, QAction* item)
    {
        if (!menu->isVisible() || !item->isVisible() || !item->isEnabled())
            return false;
        clickWidget(menu, menu->actionGeometry(item).center());
        return true;
    }
    // The statement that follows the last "use" line before `statement` in the server's log.
    QString DatabaseOf(const QString& statement) const
    {
        const QString log = server.logText();
        const qsizetype at = log.indexOf(statement);
        if (at < 0)
            return QStringLiteral("(not sent)");
        const qsizetype use = log.lastIndexOf(QStringLiteral("use ["), at);
        if (use < 0)
            return QStringLiteral("(no use line)");
        const qsizetype end = log.indexOf(QLatin1Char(']'), use);
        return log.mid(use + 5, end - use - 5);
    }
};

} // namespace

TEST_F(NewObjectE2E, NewViewAndSynonymStartInTheDatabaseOfTheTreeAndTheObject)
{
    ASSERT_EQ(conn->DataBase(), "master");
    main.show();
    QApplication::processEvents();

    // 新規作成 from the pop-up menu of SalesDemo's view node.
    QTreeWidgetItem* views = SalesNode("VIEW");
    ASSERT_TRUE(views);
    ClickNode(views);
    ASSERT_EQ(conn->lstTree->currentItem(), views);
    const QPoint at = conn->lstTree->visualItemRect(views).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, conn->lstTree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(conn->lstTree->viewport(), &menu);
    ASSERT_TRUE(ClickMenuItem(conn->actions()->popTree, conn->actions()->action("actNew")));
    auto* view = Child<TfrmView>();
    ASSERT_TRUE(view) << boxes.join("\n").toStdString() << errors.join("\n").toStdString();
    EXPECT_EQ(view->cmbDatabase->currentText(), "SalesDemo");
    saveGrab(view, "new_view_in_tree_database");
    view->txtName->setText("vCustomerOrders");
    view->txtNameExit(view->txtName);
    view->SetSourceLines({"CREATE VIEW [dbo].[vCustomerOrders] AS", "SELECT OrderID FROM dbo.Orders"});
    ClickCompileButton(view);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(DatabaseOf("CREATE VIEW [dbo].[vCustomerOrders]"), "SalesDemo") << server.logText().toStdString();
    EXPECT_TRUE(view->windowTitle().contains("SalesDemo.dbo.vCustomerOrders")) << view->windowTitle().toStdString();

    // シノニム作成 on the view vCustomerOrders listed under SalesDemo.
    QTreeWidgetItem* row = conn->lstObject->findItems("vCustomerOrders", Qt::MatchExactly).value(0);
    ASSERT_TRUE(row) << Unmatched().toStdString();
    clickWidget(conn->lstObject->viewport(), conn->lstObject->visualItemRect(row).center());
    ASSERT_EQ(conn->lstObject->selectedItems().value(0), row);
    conn->actions()->mnuObject->popup(conn->lstObject->viewport()->mapToGlobal(conn->lstObject->visualItemRect(row).center()));
    ASSERT_TRUE(ClickMenuItem(conn->actions()->mnuObject, conn->actions()->action("actSynonym")));
    auto* synonym = Child<TfrmSynonym>();
    ASSERT_TRUE(synonym) << boxes.join("\n").toStdString() << errors.join("\n").toStdString();
    EXPECT_EQ(synonym->cmbDatabase->currentText(), "SalesDemo");
    EXPECT_EQ(synonym->cmbDatabaseList->currentText(), "SalesDemo");
    EXPECT_EQ(synonym->cmbTableName->currentText(), "vCustomerOrders");
    saveGrab(synonym, "new_synonym_in_object_database");
    synonym->txtName->setText("Kokyaku");
    ClickCompileButton(synonym);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(DatabaseOf("CREATE SYNONYM [dbo].[Kokyaku]"), "SalesDemo") << server.logText().toStdString();
    EXPECT_EQ(Unmatched(), QString());
}

// 新規インデックス on the main tool bar while SalesDemo's table listing shows the row Customers
// selected: the index window opens on that table, in its database and schema, whatever the
// row's other columns hold (its creation time among them).
TEST_F(NewObjectE2E, NewIndexFromTheToolBarTakesTheSelectedTableRow)
{
    main.show();
    QApplication::processEvents();
    QTreeWidgetItem* tables = SalesNode("TABLE");
    ASSERT_TRUE(tables);
    ClickNode(tables);
    ASSERT_EQ(conn->lstTree->currentItem(), tables);
    QTreeWidgetItem* row = conn->lstObject->findItems("Customers", Qt::MatchExactly).value(0);
    ASSERT_TRUE(row) << Unmatched().toStdString();
    conn->lstObject->scrollToItem(row);
    clickWidget(conn->lstObject->viewport(), conn->lstObject->visualItemRect(row).center());
    ASSERT_EQ(conn->lstObject->selectedItems().value(0), row);

    QAction* newIndex = main.action("btnNewIndex");
    ASSERT_TRUE(newIndex && newIndex->isEnabled());
    QToolButton* button = nullptr;
    for (QObject* o : newIndex->associatedObjects())
        if (auto* b = qobject_cast<QToolButton*>(o); b && b->isVisible())
            button = b;
    ASSERT_TRUE(button) << "no visible 新規インデックス button";
    clickWidget(button);
    QApplication::processEvents();
    auto* index = Child<TfrmIndex>();
    ASSERT_TRUE(index) << boxes.join("\n").toStdString() << errors.join("\n").toStdString();
    EXPECT_EQ(index->TableName(), "Customers");
    EXPECT_EQ(index->cmbTableName->currentText(), "Customers");
    EXPECT_EQ(index->cmbTableOwner->currentText(), "dbo");
    EXPECT_EQ(index->cmbDatabase->currentText(), "SalesDemo");
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << boxes.join("\n").toStdString() << errors.join("\n").toStdString();
    saveGrab(index, "new_index_from_tool_bar_on_table_row");
}
