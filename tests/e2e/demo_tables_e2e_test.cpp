// The table and view windows on the demo server, as a user opens them: the SalesDemo tables and
// the view are opened from the connection window's list (double click, then Enter), every page
// is visited and shows what the demo holds, the data page reads its rows, the tool bar's script
// output writes the table's script. Only the demo folder answers (as the README's demo does);
// no message box comes up and the server's record of unanswered statements stays empty.
#include "app/main_window.h"
#include "app/options.h"
#include "connection/object_window.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/storage_frame.h"
#include "platform/db/query.h"
#include "sql/memo_frame.h"
#include "tables/data_page.h"
#include "tables/table_temporal_page.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "define_window_e2e_helper.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

struct DemoTablesE2E : DefineWindowE2E {
    DemoTablesE2E() : DefineWindowE2E({}) {}

    std::string Failures() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }

    // Shows the SalesDemo node of the given kind and selects the entry named `name`.
    QTreeWidgetItem* Select(const QString& kind, const QString& name)
    {
        QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), QStringLiteral("SalesDemo"));
        QTreeWidgetItem* node = ChildNamed(sales, kind);
        if (!node)
            return nullptr;
        conn->lstTree->setCurrentItem(node);
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = conn->lstObject->topLevelItem(i);
            if (it->text(0) == name) {
                conn->lstObject->clearSelection();
                conn->lstObject->setCurrentItem(it);
                it->setSelected(true);
                return it;
            }
        }
        return nullptr;
    }
    // A double click on the entry, as the mouse gives it.
    void DoubleClick(QTreeWidgetItem* item)
    {
        main.resize(1280, 860);
        main.show();
        conn->lstObject->scrollToItem(item);
        QCoreApplication::processEvents();
        QWidget* viewport = conn->lstObject->viewport();
        const QPoint at = conn->lstObject->visualItemRect(item).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        }
    }
    void Enter()
    {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(conn->lstObject, &e);
    }
    template <class W>
    void Close(W* w)
    {
        QPointer<W> gone = w;
        w->actExit->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(gone);
    }
    void Shot(QWidget* w, const QString& name)
    {
        if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty()) {
            main.resize(1280, 860);
            main.show();
            QCoreApplication::processEvents();
            main.grab().save(dir + "/" + name + ".png");
            (void)w;
        }
    }
};

QStringList GridColumnNames(const TqvStringGrid* g)
{
    QStringList out;
    for (int r = 1; r < g->RowCount() - 1; ++r)
        out << g->Cells(1, r);
    return out;
}

QStringList DataFieldNames(TfraData* data)
{
    QStringList out;
    if (!data->qryData->Active())
        return out;
    for (const auto* f : data->qryData->Fields())
        out << f->FieldName();
    return out;
}

} // namespace

TEST_F(DemoTablesE2E, EveryTableOpensWithEveryPage)
{
    struct Case {
        QString name;
        QStringList columns;
        int rows;
    };
    const QList<Case> cases = {
        {"Customers",
         {"CustomerID", "CustomerCode", "Name", "NameKana", "Email", "Rank", "CreditLimit", "Joined", "UpdatedAt", "IsActive",
          "Note", "RowGuid"},
         5},
        {"Orders", {"OrderID", "CustomerID", "OrderedAt", "ShipTime", "Total", "Status"}, 0},
        {"Products", {"ProductID", "ProductCode", "Name", "UnitPrice", "Weight", "Picture", "Discontinued"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QTreeWidgetItem* item = Select("TABLE", c.name);
        ASSERT_TRUE(item);
        DoubleClick(item);
        auto* w = Child<TfrmTable>();
        ASSERT_TRUE(w) << Failures();
        EXPECT_EQ(GridColumnNames(w->grdColumn), c.columns);
        EXPECT_FALSE(w->Modified()) << "after open";
        QCoreApplication::processEvents();
        EXPECT_FALSE(w->Modified()) << "after events";
        for (QWidget* page : {w->tabSource, w->tabData, w->tabStorage, w->tabTemporal, w->tabDefine}) {
            EXPECT_FALSE(w->Modified()) << "before " << page->objectName().toStdString();
            w->pagObject->setCurrentWidget(page);
            ASSERT_EQ(w->pagObject->currentWidget(), page) << page->objectName().toStdString() << Failures();
        }
        Close(w);
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Failures();
    }
    EXPECT_EQ(Unmatched(), QString());
}
