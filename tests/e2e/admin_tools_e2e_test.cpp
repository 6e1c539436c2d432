// The administration and data tools in the main window of the first start (1024 x 720), logged on
// to the demo server through FreeTDS, used as a user does: the report menu of the main menu, the
// backup's outcome, the task buttons of several tool windows, the process list's cells, the
// test-data generator's column list, the report definition editor's place and Tab in the job
// window's step grid. Each window is saved as a PNG to look at.
#include "admin/backup/backup_window.h"
#include "admin/jobs/jobs_grid_text.h"
#include "admin/jobs/jobs_grids.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/session/session_process_window.h"
#include "connection/ddl_exec.h"
#include "connection/object_report.h"
#include "controls/grid/string_grid.h"
#include "services/options.h"
#include "tables/report_definition.h"
#include "tables/table_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/report/xls_setup_window.h"
#include "tools_e2e_helper.h"
#include "support/key_helper.h"
#include "report_definition_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

struct AdminToolsE2E : ToolsE2E {
    TqvOption savedOption = qvOption;
    void SetUp() override
    {
        ToolsE2E::SetUp();
        main.resize(1024, 720);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        qvOption = savedOption;
        report::ReportRunHooks::message = nullptr;
        report::ReportRunHooks::saveDialog = nullptr;
        DropPendingModalAnswers();
        ToolsE2E::TearDown();
    }
    // A click on the SalesDemo node of the connection window's tree, or on one of its folders.
    void ClickNode(const QString& type)
    {
        QTreeWidgetItem* node = Node(type);
        ASSERT_TRUE(node) << type.toStdString();
        if (type.isEmpty() || node->text(0) != type)
            node = type.isEmpty() ? Node("TABLE")->parent() : node;
        conn->lstTree->scrollToItem(node);
        clickWidget(conn->lstTree->viewport(),
                          conn->lstTree->visualItemRect(node).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(conn->lstTree->currentItem(), node);
    }
    // A click on the row of the object list named name.
    QTreeWidgetItem* ClickRow(const QString& name)
    {
        QTreeWidgetItem* item = conn->lstObject->findItems(name, Qt::MatchExactly).value(0);
        if (!item)
            return nullptr;
        conn->lstObject->scrollToItem(item);
        clickWidget(conn->lstObject->viewport(),
                          conn->lstObject->visualItemRect(item).center());
        QCoreApplication::processEvents();
        return item;
    }
    // The rows of img (a grab of one cell) that hold ink: darker than the cell's background.
    static QPair<int, int> InkRows(const QImage& img)
    {
        const QRgb ground = img.pixel(img.width() - 1, 0);
        int top = -1, bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) + 60 < qGray(ground)) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
        return {top, bottom};
    }
};

} // namespace

// A report chosen in ツール > レポート出力 of the main menu runs over the objects selected in
// the object list, as the object list's own report menu does.
TEST_F(AdminToolsE2E, MainMenuReportRunsOverTheSelectedObjects)
{
    const qvtest::ReportDefinitionOnDisk def("objects", "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/>"
                                              "<BODY NAME=\"OBJECTNAME\" ROW=\"1\" COL=\"2\"/>");
    ASSERT_TRUE(def.written());
    main.SetReportList();
    qvOption.ExcelDir = work.path() + "/";
    const QString book = work.path() + "/objects.xlsx";
    report::ReportRunHooks::saveDialog = [&](const QString&, const QString&, const QString&) { return book; };
    report::ReportRunHooks::message = [this](const QString& text, int) { boxes << text; };

    ClickNode("TABLE");
    ASSERT_TRUE(ClickRow("Customers")) << Faults().toStdString();
    ASSERT_EQ(conn->lstObject->selectedItems().size(), 1);

    // The user opens ツール, then レポート出力, and chooses the report.
    QMenu* tool = main.menu("mnuTool");
    QMenu* reports = main.menu("mnuReportMenu");
    ASSERT_TRUE(tool && reports);
    QAction* item = nullptr;
    for (QAction* a : reports->actions())
        if (a->text() == "objects")
            item = a;
    ASSERT_TRUE(item);
    main.activateWindow();
    clickWidget(main.menuBar(),
                      main.menuBar()->actionGeometry(tool->menuAction()).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(tool->isVisible());
    tool->setActiveAction(reports->menuAction());
    pressKey(tool, Qt::Key_Right);
    QCoreApplication::processEvents();
    ASSERT_TRUE(reports->isVisible());
    saveGrab(reports, "admin_tools_report_menu");
    EXPECT_TRUE(item->isEnabled()) << "the report stays grey";
    reports->setActiveAction(item);
    pressKey(reports, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFile::exists(book)) << Faults().toStdString();
    ExpectNoUnanswered();
}

// A backup run from the administration menu ends with a message that names the database
// backed up; the window opens on the session's database.
TEST_F(AdminToolsE2E, BackupEndsWithAMessageThatNamesTheDatabase)
{
    qvOption.ShowDDL = false;
    qvOption.CloseDDL = true;
    main.action("actAdminBackup")->trigger();
    auto* w = Child<TfrmBackup>();
    ASSERT_TRUE(w) << Faults().toStdString();
    EXPECT_EQ(w->cmbDatabase->currentText(), "master");
    QCoreApplication::processEvents();
    saveGrab(w->parentWidget(), "admin_tools_backup");
    const qsizetype mark = LogSize();
    w->actExec->trigger();
    TfrmDDLExec::WaitProc();
    EXPECT_TRUE(LogSince(mark).contains("BACKUP DATABASE [master]")) << LogSince(mark).toStdString();
    EXPECT_EQ(watch.texts, QStringList{QString::fromUtf8("データベース [master] のバックアップが完了しました。")})
        << Faults().toStdString();
    ExpectNoUnanswered();
}

// Several tool windows of one connection: their task buttons read the same connection text, and
// each shows its window's own icon and, under the pointer, the window's whole caption.
TEST_F(AdminToolsE2E, TaskButtonsTellTheToolWindowsApart)
{
    for (const char* name : {"actAdminBackup", "actAdminRestore", "actAdminSession"}) {
        main.action(name)->trigger();
        QCoreApplication::processEvents();
    }
    QToolBar* bar = main.tolTask();
    QStringList tips, captions;
    QSet<qint64> icons;
    for (QAction* a : bar->actions()) {
        auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        if (!b || !b->isVisible())
            continue;
        auto* window = qobject_cast<QWidget*>(a->data().value<QObject*>());
        ASSERT_TRUE(window) << b->text().toStdString();
        tips << a->toolTip();
        captions << window->windowTitle();
        EXPECT_FALSE(a->icon().isNull()) << b->text().toStdString();
        icons << a->icon().cacheKey();
    }
    saveGrab(bar, "admin_tools_task_bar");
    EXPECT_EQ(tips.size(), 4) << tips.join("\n").toStdString();
    EXPECT_EQ(tips, captions);
    EXPECT_EQ(QSet<QString>(tips.begin(), tips.end()).size(), tips.size()) << tips.join("\n").toStdString();
    EXPECT_EQ(icons.size(), tips.size());
}

// The process list draws a cell whose text is cut on the line of the cells beside it: the first
// letter of the cut program name ("M") stands as high and as low as the first letter of the
// machine name beside it ("P"), both capitals without a descender.
TEST_F(AdminToolsE2E, ProcessListDrawsCutCellsOnTheLineOfTheOthers)
{
    main.action("actAdminSession")->trigger();
    auto* w = Child<TfrmSession>();
    ASSERT_TRUE(w) << Faults().toStdString();
    QCoreApplication::processEvents();
    saveGrab(w->parentWidget(), "admin_tools_process_list");
    QTreeWidget* list = w->lstSession;
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(6).startsWith("Microsoft SQL"))
            row = list->topLevelItem(i);
    ASSERT_TRUE(row);
    list->clearSelection();
    list->setCurrentItem(nullptr);
    const int machine = 5, program = 6;
    ASSERT_TRUE(row->text(machine).startsWith("P")) << row->text(machine).toStdString();
    ASSERT_GT(list->fontMetrics().horizontalAdvance(row->text(program)) + 12, list->columnWidth(program))
        << "the program's name is cut";
    QCoreApplication::processEvents();
    // The ink rows of the first letter of a cell.
    const auto firstLetter = [&](int column) {
        const QRect r = list->visualItemRect(row);
        const QRect cell(list->header()->sectionViewportPosition(column), r.top(), list->columnWidth(column), r.height());
        const QImage img = list->viewport()->grab(cell).toImage();
        const QRgb ground = img.pixel(0, img.height() / 2);
        int left = -1;
        for (int x = 0; x < img.width() && left < 0; ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qGray(img.pixel(x, y)) + 60 < qGray(ground)) {
                    left = x;
                    break;
                }
        const int width = list->fontMetrics().horizontalAdvance(row->text(column).left(1)) - 2;
        return InkRows(img.copy(std::max(0, left), 0, std::max(1, width), img.height()));
    };
    const auto cut = firstLetter(program);
    const auto beside = firstLetter(machine);
    EXPECT_EQ(cut, beside) << "cut " << cut.first << "-" << cut.second << ", beside " << beside.first << "-" << beside.second;
}

// The report definition editor opens over the main window's area, below its menu.
TEST_F(AdminToolsE2E, ReportDefinitionEditorOpensBelowTheMainMenu)
{
    QRect at, menu, frame;
    whenModal([&](QWidget* d) {
        QCoreApplication::processEvents();
        at = d->frameGeometry();
        saveGrab(d, "admin_tools_report_editor");
        qobject_cast<QDialog*>(d)->reject();
    });
    main.move(40, 30);
    QCoreApplication::processEvents();
    menu = QRect(main.menuBar()->mapToGlobal(QPoint(0, 0)), main.menuBar()->size());
    frame = main.frameGeometry();
    main.action("actToolReportSetup")->trigger();
    ASSERT_TRUE(at.isValid()) << Faults().toStdString();
    EXPECT_GT(at.top(), menu.bottom()) << "editor at " << at.top() << ", menu to " << menu.bottom();
    EXPECT_TRUE(frame.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
}

// Tab moves through the step grid's cells as it does through a sheet, and the edit stays in it.
TEST_F(AdminToolsE2E, TabMovesThroughTheStepGrid)
{
    QWidget* opened = conn->OpenObject(ObjType::Job, "", "", QString::fromUtf8("統計情報の更新"), omDefine, false, 0, QString());
    ASSERT_TRUE(opened) << Faults().toStdString();
    main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmJob*>(opened);
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    TqvStringGrid* g = w->fraGrids->grdStep;
    clickWidget(g->viewport(), g->CellRect(jobs::scName, 1).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(g->Col(), int(jobs::scName));
    for (int expected : {int(jobs::scType), int(jobs::scDatabase), int(jobs::scUser)}) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_TRUE(at == g || g->isAncestorOf(at)) << "the focus left the grid";
        pressKey(at, Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(g->Col(), expected);
        EXPECT_EQ(g->Row(), 1);
    }
    QWidget* at = QApplication::focusWidget();
    EXPECT_TRUE(at == g || g->isAncestorOf(at)) << "the focus left the grid";
    pressKey(at, Qt::Key_Backtab, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(g->Col(), int(jobs::scDatabase));
    saveGrab(w->parentWidget(), "admin_tools_job_steps");
}

// The test-data generator, opened from the table window's data page, shows its column list
// with room for the columns of a table, not a strip of a few rows.
TEST_F(AdminToolsE2E, GeneratorColumnListShowsTheTablesColumns)
{
    Select("TABLE", {"Customers"});
    QTreeWidgetItem* item = conn->lstObject->currentItem();
    ASSERT_TRUE(item);
    emit conn->lstObject->itemDoubleClicked(item, 0);
    auto* t = Child<TfrmTable>();
    ASSERT_TRUE(t) << Faults().toStdString();
    WithModal<TfrmDataGenerate>([&] { t->actDataGenerate->trigger(); }, [&](TfrmDataGenerate& g) {
        QCoreApplication::processEvents();
        saveGrab(&g, "admin_tools_generator");
        const int rows = g.lstColumn->viewport()->height() / std::max(1, g.lstColumn->sizeHintForRow(0));
        EXPECT_GE(rows, 8) << "the list shows " << rows << " rows";
        EXPECT_LE(g.frameGeometry().height(), main.height());
    });
}
