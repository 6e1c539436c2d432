// The table and view windows on the demo server, as a user opens them: the SalesDemo tables and
// the view are opened from the connection window's list (double click, then Enter), every page
// is visited and shows what the demo holds, the data page reads its rows, the tool bar's script
// output writes the table's script. Only the demo folder answers (as the README's demo does);
// no message box comes up and the server's record of unanswered statements stays empty.
#include "support/list_rows.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/object_window.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "tables/storage_frame.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "sql/memo_frame.h"
#include "tables/cross_ref_frame.h"
#include "tables/data_page.h"
#include "tables/privileges_frame.h"
#include "tables/table_temporal_page.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "define_window_e2e_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct DemoTablesE2E : DefineWindowE2E {
    DemoTablesE2E() : DefineWindowE2E({}) {}
    void SetUp() override
    {
        ClearDroppedErrors();
        DefineWindowE2E::SetUp();
    }
    // Nothing was dropped on the way: every read the windows make has its answer.
    void TearDown() override
    {
        EXPECT_EQ(DroppedErrors(), QStringList());
        DefineWindowE2E::TearDown();
    }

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
    void Shot(const QString& name)
    {
        if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty()) {
            main.resize(1280, 860);
            main.show();
            QCoreApplication::processEvents();
            main.grab().save(dir + "/" + name + ".png");
        }
    }
};

// The table window's grid: the name in its second column and an empty row for a new column at
// the end; the view window's: the name first and no such row.
QStringList GridColumnNames(const TqvStringGrid* g, int nameColumn = 1, int extraRows = 1)
{
    QStringList out;
    for (int r = 1; r < g->RowCount() - extraRows; ++r)
        out << g->Cells(nameColumn, r);
    return out;
}

QStringList TreeNames(const QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            out << tree->topLevelItem(i)->child(j)->text(0);
    return out;
}

QStringList TopTexts(const QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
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

// Every SalesDemo table, opened by a double click on its list entry and again by Enter: the
// definition grid and tree, the CREATE script, the rows of the data page, the storage and the
// system-versioning page, and the script file of the tool bar's output.
TEST_F(DemoTablesE2E, EveryTableOpensWithEveryPage)
{
    struct Case {
        QString name;
        QString comment;
        QStringList columns;
        QStringList tree; // names under the constraint, index and trigger roots
        int rows;
        int temporal; // 0 none, 1 history table (no page), 2 system-versioned
        QString refusedDrop; // the server's refusal of DROP TABLE, if it refuses
    };
    const QList<Case> cases = {
        {"Customers", QString::fromUtf8("顧客マスタ"),
         {"CustomerID", "CustomerCode", "Name", "NameKana", "Email", "Rank", "CreditLimit", "Joined", "UpdatedAt", "IsActive",
          "Note", "RowGuid"},
         {"PK_Customers", "UQ_Customers_Code", "trCustomers_Update"}, 5, 0, "referenced by a FOREIGN KEY constraint"},
        {"Orders", QString::fromUtf8("受注"), {"OrderID", "CustomerID", "OrderedAt", "ShipTime", "Total", "Status"},
         {"PK_Orders", "FK_Orders_Customers", "IX_Orders_CustomerID"}, 3, 0, QString()},
        {"PriceList", QString::fromUtf8("価格表（履歴管理）"), {"ProductCode", "UnitPrice", "SysStart", "SysEnd"}, {"PK_PriceList"}, 3, 2,
         "not a supported operation on system-versioned temporal tables"},
        {"PriceListHistory", QString(), {"ProductCode", "UnitPrice", "SysStart", "SysEnd"}, {}, 1, 1,
         "not a supported operation on system-versioned temporal tables"},
        {"Products", QString::fromUtf8("商品マスタ"),
         {"ProductID", "ProductCode", "Name", "UnitPrice", "Weight", "Picture", "Discontinued"},
         {"PK_Products", "CK_Products_UnitPrice"}, 3, 0, QString()},
    };
    const QString saved = work.path() + "/saved.sql";
    TfrmDefine::OutputSaveDialog = [&](const QString&, const QString&, const QString&) { return saved; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QTreeWidgetItem* item = Select("TABLE", c.name);
        ASSERT_TRUE(item);
        DoubleClick(item);
        auto* w = Child<TfrmTable>();
        ASSERT_TRUE(w) << Failures();
        EXPECT_EQ(w->txtName->text(), c.name);
        EXPECT_EQ(w->txtComment->text(), c.comment);
        EXPECT_EQ(GridColumnNames(w->grdColumn), c.columns);
        EXPECT_EQ(TreeNames(w->lstConst), c.tree);
        Shot("table_" + c.name + "_define");

        w->pagObject->setCurrentWidget(w->tabSource);
        ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource) << Failures();
        const QString source = w->fraMemo->txtSQL->Lines().ToStringList().join(u'\n');
        EXPECT_TRUE(source.contains("CREATE TABLE [dbo].[" + c.name + "]")) << source.toStdString();
        Shot("table_" + c.name + "_source");

        // The data page with editing on (the option's default): a table without a key says so.
        QStringList said;
        TfraData::MessageHook() = [&said](const QString& text, TfraData::MessageKind) { said << text; };
        w->pagObject->setCurrentWidget(w->tabData);
        TfraData::MessageHook() = nullptr;
        EXPECT_EQ(said, c.temporal == 1 ? QStringList{QString::fromUtf8("この結果セットには書き込み出来ません。\r\n"
                                                                        "[SalesDemo].[dbo].[PriceListHistory] には主キー（一意なキー）がありません。")}
                                        : QStringList());
        ASSERT_EQ(w->pagObject->currentWidget(), w->tabData) << Failures();
        TfraData* data = w->fraDataPage->fraData;
        ASSERT_TRUE(data->qryData->Active()) << Failures();
        EXPECT_EQ(data->qryData->RecordCount(), c.rows);
        EXPECT_EQ(DataFieldNames(data), c.columns);
        // Shown again with the default condition from the page's own button.
        w->fraDataPage->btnExec->trigger();
        EXPECT_EQ(data->qryData->RecordCount(), c.rows) << Failures();
        EXPECT_EQ(w->fraDataPage->pnlWhereTmp->isHidden(), c.temporal != 2);
        if (c.temporal == 2) {
            // The rows as of today (the period's default), then every version with the history.
            TfraDataPage* p = w->fraDataPage;
            p->rdoHistory->click();
            p->btnExec->trigger();
            EXPECT_EQ(data->qryData->RecordCount(), c.rows) << Failures();
            p->cmbHistoryDispMode->setCurrentIndex(p->cmbHistoryDispMode->findText("ALL"));
            p->btnExec->trigger();
            EXPECT_EQ(data->qryData->RecordCount(), c.rows + 1) << Failures();
            Shot("table_" + c.name + "_history");
            p->rdoCurrent->click();
        }
        Shot("table_" + c.name + "_data");

        w->pagObject->setCurrentWidget(w->tabStorage);
        ASSERT_EQ(w->pagObject->currentWidget(), w->tabStorage) << Failures();
        EXPECT_EQ(w->fraStorage->cmbFileGroup->currentText(), "PRIMARY");
        Shot("table_" + c.name + "_storage");

        const int temporalTab = w->pagObject->indexOf(w->tabTemporal);
        EXPECT_EQ(w->pagObject->isTabVisible(temporalTab), c.temporal != 1);
        if (c.temporal != 1) {
            w->pagObject->setCurrentWidget(w->tabTemporal);
            ASSERT_EQ(w->pagObject->currentWidget(), w->tabTemporal) << Failures();
            EXPECT_EQ(w->pnlTmp->chkCreateTmpTbl->isChecked(), c.temporal == 2);
            EXPECT_EQ(w->pnlTmp->txtTmpHistTblName->text(), c.temporal == 2 ? "PriceListHistory" : "");
            EXPECT_EQ(w->pnlTmp->cmbTmpHistStartCol->currentText(), c.temporal == 2 ? "SysStart" : "");
            EXPECT_EQ(w->pnlTmp->cmbTmpHistEndCol->currentText(), c.temporal == 2 ? "SysEnd" : "");
            Shot("table_" + c.name + "_temporal");
        }
        w->pagObject->setCurrentWidget(w->tabDefine);

        // The tool bar's output to a file: the table's script.
        QFile::remove(saved);
        w->actSave->trigger();
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << Failures();
        const QString script = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(script.contains("CREATE TABLE [dbo].[" + c.name + "]")) << script.toStdString();
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8("スクリプトが出力されました。")}) << Failures();
        boxes.clear();
        Close(w);
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Failures();

        // Enter on the entry opens it as well; its tool bar's delete drops it (the demo keeps
        // no state: the table is there again for the next open).
        item = Select("TABLE", c.name);
        ASSERT_TRUE(item);
        conn->lstObject->setFocus();
        Enter();
        w = Child<TfrmTable>();
        ASSERT_TRUE(w) << Failures();
        EXPECT_EQ(GridColumnNames(w->grdColumn), c.columns);
        QPointer<TfrmTable> deleted = w;
        w->actDelete->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.refusedDrop.isEmpty()) {
            EXPECT_FALSE(deleted) << Failures();
            EXPECT_EQ(boxes, (QStringList{QString::fromUtf8("オブジェクトを削除しますか？"),
                                          QString::fromUtf8("オブジェクトが削除されました。")}))
                << Failures();
            EXPECT_TRUE(errors.isEmpty()) << Failures();
        } else {
            // The server's refusal is shown and the window stays.
            ASSERT_TRUE(deleted);
            EXPECT_EQ(boxes, QStringList{QString::fromUtf8("オブジェクトを削除しますか？")}) << Failures();
            ASSERT_EQ(errors.size(), 1) << Failures();
            EXPECT_TRUE(errors.first().contains(c.refusedDrop)) << errors.first().toStdString();
            errors.clear();
            Close(w);
        }
        boxes.clear();
    }
    TfrmDefine::OutputSaveDialog = nullptr;
    EXPECT_EQ(Unmatched(), QString());
}

// The view, opened by a double click and by Enter: its columns, its source, its rows, the plan
// of its SELECT, its permissions and its dependencies.
TEST_F(DemoTablesE2E, TheViewOpensWithEveryPage)
{
    const QStringList columns{"CustomerCode", "Name", "OrderID", "Total"};
    const QString saved = work.path() + "/view.sql";
    TfrmDefine::OutputSaveDialog = [&](const QString&, const QString&, const QString&) { return saved; };
    QTreeWidgetItem* item = Select("VIEW", "vCustomerOrders");
    ASSERT_TRUE(item);
    DoubleClick(item);
    auto* w = Child<TfrmView>();
    ASSERT_TRUE(w) << Failures();
    EXPECT_EQ(GridColumnNames(w->grdColumn, 0, 0), columns);
    Shot("view_define");

    w->pagObject->setCurrentWidget(w->tabSource);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource) << Failures();
    const QString source = w->fraMemo->txtSQL->Lines().ToStringList().join(u'\n');
    EXPECT_TRUE(source.contains("create view dbo.vCustomerOrders")) << source.toStdString();
    EXPECT_TRUE(source.contains("join dbo.Orders o on o.CustomerID = c.CustomerID")) << source.toStdString();
    Shot("view_source");

    w->pagObject->setCurrentWidget(w->tabData);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabData) << Failures();
    TfraData* data = w->fraDataPage->fraData;
    ASSERT_TRUE(data->qryData->Active()) << Failures();
    EXPECT_EQ(data->qryData->RecordCount(), 3);
    EXPECT_EQ(DataFieldNames(data), columns);
    Shot("view_data");

    // Nobody holds a permission on the view: all principals are listed on request.
    w->pagObject->setCurrentWidget(w->tabGrant);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabGrant) << Failures();
    EXPECT_EQ(w->fraGrant->lstGrant->topLevelItemCount(), 0);
    w->fraGrant->rdoShowAll->click();
    EXPECT_EQ(TopTexts(w->fraGrant->lstGrant), (QStringList{"guest", "public", "SalesReaders", "Tanaka"})) << Failures();
    Shot("view_grant");

    // It reads the two tables, whose keys and indexes hang below them.
    w->pagObject->setCurrentWidget(w->tabCross);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabCross) << Failures();
    ASSERT_EQ(TopTexts(w->fraCross->lstTree1), QStringList{"dbo.vCustomerOrders"}) << Failures();
    QStringList referenced;
    for (int i = 0; i < w->fraCross->lstTree1->topLevelItem(0)->childCount(); ++i)
        referenced << w->fraCross->lstTree1->topLevelItem(0)->child(i)->text(0);
    EXPECT_EQ(referenced, (QStringList{"dbo.Customers", "dbo.Orders"}));
    Shot("view_cross");
    w->pagObject->setCurrentWidget(w->tabDefine);

    QFile::remove(saved);
    w->actSave->trigger();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << Failures();
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains("create view dbo.vCustomerOrders"));
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("スクリプトが出力されました。")}) << Failures();
    boxes.clear();
    Close(w);

    item = Select("VIEW", "vCustomerOrders");
    ASSERT_TRUE(item);
    conn->lstObject->setFocus();
    Enter();
    w = Child<TfrmView>();
    ASSERT_TRUE(w) << Failures();
    EXPECT_EQ(GridColumnNames(w->grdColumn, 0, 0), columns);
    QPointer<TfrmView> deleted = w;
    w->actDelete->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(deleted) << Failures();
    EXPECT_EQ(boxes, (QStringList{QString::fromUtf8("オブジェクトを削除しますか？"), QString::fromUtf8("オブジェクトが削除されました。")}));
    boxes.clear();
    TfrmDefine::OutputSaveDialog = nullptr;
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Failures();
    EXPECT_EQ(Unmatched(), QString());
}

// A copy of the table's rows with the comment as the heading: each column's comment from the
// table window's column grid, the column name where it has none (the demo comments five of
// Customers' columns).
TEST_F(DemoTablesE2E, CopiedRowsAreHeadedByTheColumnComments)
{
    const TTitleMode savedTitle = qvOption.PasteTitle;
    const bool savedDialog = qvOption.PasteDialog;
    const int savedColumn = qvOption.PasteColumn;
    qvOption.PasteTitle = tmComment;
    qvOption.PasteDialog = false;
    qvOption.PasteColumn = 0;
    QTreeWidgetItem* item = Select("TABLE", "Customers");
    ASSERT_TRUE(item);
    DoubleClick(item);
    auto* w = Child<TfrmTable>();
    ASSERT_TRUE(w) << Failures();
    w->pagObject->setCurrentWidget(w->tabData);
    TfraData* data = w->fraDataPage->fraData;
    ASSERT_TRUE(data->qryData->Active()) << Failures();
    QApplication::clipboard()->clear();
    QString told;
    whenModal([&told](QWidget* box) {
        if (auto* b = qobject_cast<QMessageBox*>(box)) {
            told = b->text();
            b->accept();
        }
    });
    clickWidget(data->btnCopy);
    EXPECT_EQ(told, QString::fromUtf8("クリップボードに出力しました。"));
    const QString heading = QApplication::clipboard()->text().section(QStringLiteral("\r\n"), 0, 0);
    EXPECT_EQ(heading, QString::fromUtf8("顧客番号（自動採番）\t顧客コード\t顧客名\t顧客名（カナ）\tEmail\tRank\t与信限度額\t"
                                         "Joined\tUpdatedAt\tIsActive\tNote\tRowGuid"))
        << Failures();
    qvOption.PasteTitle = savedTitle;
    qvOption.PasteDialog = savedDialog;
    qvOption.PasteColumn = savedColumn;
    Close(w);
}
