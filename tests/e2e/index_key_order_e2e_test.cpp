// The index window's key columns with their order, end to end: logged on to the demo server,
// IX_Orders_CustomerID (CustomerID ascending, OrderedAt descending) opened by a double click in
// the index list shows each key column with ASC or DESC; a column added stays ascending.
#include "objects/index_window.h"
#include "controls/lists/qv_treeview.h"
#include "define_window_e2e_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "tree_item_helper.h"

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct IndexKeyOrderE2E : DefineWindowE2E {
    IndexKeyOrderE2E() : DefineWindowE2E({}) {}
};

// The key column list as the window shows it, one row a line.
QStringList Shown(TqvListBox* list)
{
    QStringList out;
    auto* delegate = qobject_cast<QStyledItemDelegate*>(list->itemDelegate());
    for (int i = 0; i < list->count(); ++i)
        out << (delegate ? delegate->displayText(list->item(i)->data(Qt::DisplayRole), QLocale()) : list->item(i)->text());
    return out;
}

} // namespace

TEST_F(IndexKeyOrderE2E, KeyColumnsShowTheirOrder)
{
    main.show();
    QApplication::processEvents();
    QTreeWidgetItem* indexes = ChildNamed(ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo"), "INDEX");
    ASSERT_TRUE(indexes);
    conn->lstTree->scrollToItem(indexes);
    clickWidget(conn->lstTree->viewport(), conn->lstTree->visualItemRect(indexes).center());
    QTreeWidgetItem* row = conn->lstObject->findItems("IX_Orders_CustomerID", Qt::MatchExactly).value(0);
    ASSERT_TRUE(row) << Unmatched().toStdString();
    const QPoint at = conn->lstObject->visualItemRect(row).center();
    clickWidget(conn->lstObject->viewport(), at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, conn->lstObject->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(conn->lstObject->viewport(), &twice);
    auto* w = Child<TfrmIndex>();
    ASSERT_TRUE(w) << boxes.join("\n").toStdString() << errors.join("\n").toStdString() << Unmatched().toStdString();
    EXPECT_EQ(Shown(w->lstIdxCol), QStringList({"CustomerID  ASC", "OrderedAt  DESC"}));
    // A table column added with 追加 is ascending.
    QListWidgetItem* amount = nullptr;
    for (int i = 0; i < w->lstTabCol->count(); ++i)
        if (w->lstIdxCol->findItems(w->lstTabCol->item(i)->text(), Qt::MatchExactly).isEmpty())
            amount = w->lstTabCol->item(i);
    ASSERT_TRUE(amount);
    w->lstTabCol->setCurrentItem(amount);
    clickWidget(w->btnIns);
    EXPECT_EQ(Shown(w->lstIdxCol).value(2), amount->text() + "  ASC");
    saveGrab(w, "index_window_key_order");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Unmatched(), QString());
}
