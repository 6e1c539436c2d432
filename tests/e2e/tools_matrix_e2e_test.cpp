// The dependency matrix's Excel output on the demo server: the template named in the options is
// the base, its first column block repeated to the right as the matrix needs (page rows and
// columns from the options), then the cells; the end note.
#include "services/options.h"
#include "controls/export/export_dialogs.h"
#include "platform/xlsx/xlsx.h"
#include "tools/matrix/matrix_window.h"
#include "tools_e2e_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QDir>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>

using namespace qvtest;
using namespace qv;

namespace {

struct MatrixE2E : ToolsE2E {
    TqvOption saved = qvOption;
    void TearDown() override
    {
        ExportDialogHooks::fileDialog() = nullptr;
        qvOption = saved;
        ToolsE2E::TearDown();
    }
};

} // namespace

TEST_F(MatrixE2E, ExcelOutputRepeatsTheTemplateBlockToTheRight)
{
    // A template whose first block (rows 3-7, columns 3-4 for 5 rows and 2 columns a page)
    // carries a mark in a row the matrix does not fill.
    const QString form = work.path() + "/matrix_form.xlsx";
    {
        std::unique_ptr<xlsx::Book> t = xlsx::Book::blank();
        t->setText(0, 6, 3, QStringLiteral("M3"));
        t->setText(0, 6, 4, QStringLiteral("M4"));
        t->save(form);
    }
    qvOption.ExcelFormMatrix = form;
    qvOption.ExcelMatrixRow = 5;
    qvOption.ExcelMatrixCol = 2;
    const QString out = work.path() + "/out/matrix.xlsx";
    QDir().mkpath(work.path() + "/out");
    ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) { return out; };

    Select("TABLE", {"Customers", "Orders"});
    TriggerObjectCommand("actMatrix");
    auto* w = Child<TfrmMatrix>();
    ASSERT_TRUE(w) << Faults().toStdString();
    // What refers to the two tables: two heading rows and columns, two rows, five columns.
    ASSERT_EQ(w->grdMatrix->rowCount(), 4) << Faults().toStdString();
    ASSERT_EQ(w->grdMatrix->columnCount(), 7) << Faults().toStdString();
    watch.texts.clear();
    w->actExcel->trigger();
    EXPECT_EQ(watch.texts, QStringList({QString::fromUtf8("ファイルが出力されました。")})) << Faults().toStdString();
    const std::vector<xlsx::SheetContent> book = xlsx::ReadWorkbook(out);
    ASSERT_FALSE(book.empty());
    const xlsx::SheetContent& s = book.front();
    EXPECT_EQ(s.value(1, 1), QString::fromUtf8("OBJECT＼被参照"));
    EXPECT_EQ(s.value(3, 1), w->grdMatrix->item(2, 0)->text());
    // 7 columns, 2 a page: the block of columns 3-4 is repeated at 5-6 and 7-8.
    QStringList marks;
    for (int c = 3; c <= 9; ++c)
        marks << s.value(6, c);
    EXPECT_EQ(marks, QStringList({"M3", "M4", "M3", "M4", "M3", "M4", ""}));
    ExpectNoUnanswered();
}

// Scrolled to its far corner, the matrix still shows its two heading rows along the top and
// its two heading columns along the left, as the user sees them there.
TEST_F(MatrixE2E, HeadingRowsAndColumnsStayInSightWhenScrolled)
{
    Select("TABLE", {"Customers", "Orders"});
    TriggerObjectCommand("actMatrix");
    auto* w = Child<TfrmMatrix>();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->pagMatrix->setCurrentIndex(2); // columns of the tables: 19 rows
    QTableWidget* g = w->grdMatrix;
    QCoreApplication::processEvents();
    g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    ASSERT_GT(g->verticalScrollBar()->maximum(), 0);
    // The cell under a point of the grid's viewport, as drawn: by whichever view lies there.
    auto cellAt = [g](QPoint inViewport) {
        const QPoint p = g->viewport()->mapTo(g, inViewport);
        QWidget* under = g->childAt(p);
        auto* view = under ? qobject_cast<QAbstractItemView*>(under->parentWidget()) : nullptr;
        if (!view)
            return QModelIndex();
        return view->indexAt(view->viewport()->mapFrom(g, p));
    };
    const QModelIndex topLeft = cellAt(QPoint(3, 3));
    EXPECT_EQ(topLeft.row(), 0);
    EXPECT_EQ(topLeft.column(), 0);
    const QModelIndex topRight = cellAt(QPoint(g->columnViewportPosition(g->columnCount() - 1) + 3, g->rowHeight(0) + 3));
    EXPECT_EQ(topRight.row(), 1);
    EXPECT_EQ(topRight.column(), g->columnCount() - 1);
    const QModelIndex leftBottom = cellAt(QPoint(3, g->viewport()->height() - 3));
    EXPECT_EQ(leftBottom.column(), 0);
    EXPECT_EQ(leftBottom.row(), g->rowCount() - 1);
    Shot(w, "tools_matrix_scrolled");
    ExpectNoUnanswered();
}

// A click on a cell far from the headings makes it the current cell of the grid and of the
// heading strips that share its selection: the strips keep showing the heading rows and columns,
// before and after 最新, as they do when the grid is scrolled.
TEST_F(MatrixE2E, AClickedCellLeavesTheHeadingStripsWhereTheyAre)
{
    Select("TABLE", {"Customers", "Orders"});
    TriggerObjectCommand("actMatrix");
    auto* w = Child<TfrmMatrix>();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->pagMatrix->setCurrentIndex(2); // columns of the tables: 19 rows
    QTableWidget* g = w->grdMatrix;
    QCoreApplication::processEvents();
    ASSERT_GT(g->rowCount(), 10);
    auto cellAt = [g](QPoint inViewport) {
        const QPoint p = g->viewport()->mapTo(g, inViewport);
        QWidget* under = g->childAt(p);
        auto* view = under ? qobject_cast<QAbstractItemView*>(under->parentWidget()) : nullptr;
        if (!view)
            return QModelIndex();
        return view->indexAt(view->viewport()->mapFrom(g, p));
    };
    auto expectHeadingsInSight = [&](const char* when) {
        SCOPED_TRACE(when);
        const QModelIndex topLeft = cellAt(QPoint(3, 3));
        EXPECT_EQ(topLeft.row(), 0);
        EXPECT_EQ(topLeft.column(), 0);
        const QModelIndex leftBottom = cellAt(QPoint(3, g->viewport()->height() - 3));
        EXPECT_EQ(leftBottom.column(), 0);
        const int lastX = g->columnViewportPosition(g->columnCount() - 1) + 3;
        const QModelIndex topRight = cellAt(QPoint(lastX, g->rowHeight(0) + 3));
        EXPECT_EQ(topRight.row(), 1);
    };
    // The last body cell in sight, in the bottom row of the viewport and the last column, clicked
    // with the mouse, and 最新.
    const int bottomRow = g->rowAt(g->viewport()->height() - 4);
    ASSERT_GT(bottomRow, 1);
    const QRect cell = g->visualRect(g->model()->index(bottomRow, g->columnCount() - 1));
    const QPoint corner(cell.center().x(), std::min(cell.bottom() - 1, g->viewport()->height() - 4));
    clickWidget(g->viewport(), corner);
    QCoreApplication::processEvents();
    ASSERT_TRUE(g->currentIndex().isValid());
    ASSERT_GT(g->currentIndex().row(), 1);
    expectHeadingsInSight("after the click");
    w->actRefresh->trigger();
    QCoreApplication::processEvents();
    expectHeadingsInSight("after 最新");
    Shot(w, "tools_matrix_clicked");
    ExpectNoUnanswered();
}
