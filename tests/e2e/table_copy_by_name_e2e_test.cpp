// The table re-create's copy of the rows back, end to end: logged on to the TDS test server
// through the FreeTDS ODBC driver, the table window inside the main window re-creates Products,
// whose column read gives a computed column TaxedPrice after UnitPrice. The copy is built by the
// columns' names from one reading of the columns the server holds at apply time; where that
// reading no longer holds the columns the window loaded, the apply stops before anything is sent.
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "controls/grid/string_grid.h"
#include "define_window_e2e_helper.h"
#include "boxed_recreate_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct CopyByNameE2E : BoxedRecreateE2E {
    CopyByNameE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_copy_by_name")) {}
    BackupDataOn backupData;
    static inline const QString stop = QString::fromUtf8("テーブル [dbo].[Products] の列が、ウィンドウに読み込んだ後に変更されています。");
};

} // namespace

// Weight given the type real with the keys, then 作成. The server's columns read at apply time
// lack TaxedPrice (another session dropped it after the window's load): a copy paired by position
// would write Picture's values into Weight and Discontinued's into Picture, so the apply stops
// before anything is sent and the box names the column; Esc closes it, nothing is sent, and the
// window keeps the change. The next 作成 reads the columns as loaded: the copy pairs each column
// with itself by name, leaves the computed column out, the run is sent once and commits.
TEST_F(CopyByNameE2E, ATableThatNoLongerHasTheLoadedColumnsStopsAndTheCopyGoesByNames)
{
    TfrmTable* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Products");
    ASSERT_TRUE(w) << Problems();
    TqvStringGrid* g = w->grdColumn;
    ASSERT_EQ(g->Cells(table::colName, 5), "TaxedPrice");
    ASSERT_EQ(g->Cells(table::colName, 6), "Weight");
    TypeIntoColumnCell(w, table::colType, 6, QStringLiteral("real"));
    pressKey(g->InplaceEditor(), Qt::Key_Return);
    ASSERT_EQ(g->Cells(table::colType, 6), "real");
    ASSERT_TRUE(w->IsRecreate());

    bool closedByEsc = false;
    const QString stopped = Apply(w, [&] {
        whenModal([&](QWidget* box) {
            auto* b = qobject_cast<QMessageBox*>(box);
            shown << (b ? b->text() : QString("(closed %1)").arg(box->metaObject()->className()));
            AnswerEveryBox(); // the next ones, where there are any
            if (b && b->text().startsWith(stop)) {
                saveGrab(b, QStringLiteral("table_copy_columns_changed"));
                pressKey(b, Qt::Key_Escape);
                QCoreApplication::processEvents();
                closedByEsc = !b->isVisible();
            }
            if (box->isVisible())
                box->close();
        });
    });
    ASSERT_EQ(shown.size(), 1) << Problems();
    EXPECT_TRUE(shown.first().startsWith(stop)) << Problems();
    EXPECT_TRUE(shown.first().contains(QString::fromUtf8("・サーバーにない列：[TaxedPrice]"))) << Problems();
    EXPECT_TRUE(shown.first().contains(QString::fromUtf8("テーブルとそのデータは変更されていません。"))) << Problems();
    EXPECT_TRUE(closedByEsc);
    for (const char* sent : {"begin transaction request", "SELECT * INTO", "INSERT INTO", "DROP TABLE", "CREATE TABLE",
                             "select /* re-create check */"})
        EXPECT_FALSE(stopped.contains(sent)) << sent << "\n" << stopped.toStdString();
    EXPECT_TRUE(w->Modified()) << "the window keeps the change";
    EXPECT_TRUE(errors.isEmpty()) << Problems();

    const QString log = Apply(w);
    const QString columns = QStringLiteral("[ProductID], [ProductCode], [Name], [UnitPrice], [Weight], [Picture], [Discontinued]");
    const QRegularExpression copy(QStringLiteral("INSERT INTO \\[dbo\\]\\.\\[Products\\]\\s+\\(") + QRegularExpression::escape(columns) +
                                  QStringLiteral("\\)\\s+SELECT ") + QRegularExpression::escape(columns) +
                                  QStringLiteral(" FROM \\[dbo\\]\\.\\[Products_\\d{10}\\]"));
    EXPECT_TRUE(log.contains(copy)) << log.toStdString();
    EXPECT_EQ(log.count("INSERT INTO [dbo].[Products]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("begin transaction request"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression("\\[TaxedPrice\\]\\s+AS \\(\\[UnitPrice\\]\\*\\(1\\.1\\)\\)"))) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
