// The SQL window and its tools inside the main window as a user works them, through unixODBC
// and FreeTDS against the demo: the result area after the builder was left open, the result
// grid's column menu on a right-clicked title, a double click on a result cell, the plan's time,
// the history rows of a large entry, the script runner (its log, progress, Esc and connection
// list), and the windows closing with their connection. Every mouse press and key goes to the
// widget under the point, as the window system would deliver it.
#include "define_window_e2e_helper.h"

#include "shell/main_window.h"
#include "shell/option_commands.h"
#include "services/options.h"
#include "controls/export/export_dialogs.h"
#include "controls/inputs/inputs.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "services/escape_watch.h"
#include "services/message_box.h"
#include "controls/string_editor.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/view/editor.h"
#include "platform/db/query.h"
#include "platform/registry.h"
#include "sql/exec_script_window.h"
#include "sql/explan_frame.h"
#include "sql/sql_designer.h"
#include "sql/sql_history.h"
#include "sql/sql_log_window.h"
#include "controls/lists/qv_treeview.h"
#include "sql/sql_window.h"
#include "sql/table_list_window.h"
#include "support/modal_helper.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"
#include "support/test_state.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QCheckBox>
#include <QPushButton>
#include <QUrl>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBar>

using namespace qvtest;
using namespace qv;

namespace {

const QString kCustomers = QStringLiteral("select * from dbo.Customers");

// The widget a mouse event at `at` (in w's coordinates) reaches: the deepest one under it.
QWidget* Under(QWidget* w, QPoint at, QPoint* local)
{
    QWidget* top = w->window();
    const QPoint global = w->mapToGlobal(at);
    QWidget* target = top->childAt(top->mapFromGlobal(global));
    if (!target)
        target = w;
    *local = target->mapFromGlobal(global);
    return target;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    QPoint local;
    QWidget* target = Under(w, at, &local);
    const QPoint global = target->mapToGlobal(local);
    QMouseEvent e(type, QPointF(local), QPointF(global), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseButtonPress, at, button);
    Mouse(w, QEvent::MouseButtonRelease, at, button);
}

void DoubleClick(QWidget* w, QPoint at)
{
    Click(w, at);
    Mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

// A right click: the press and release, then the context menu the window system sends.
void RightClick(QWidget* w, QPoint at)
{
    Click(w, at, Qt::RightButton);
    QPoint local;
    QWidget* target = Under(w, at, &local);
    QContextMenuEvent e(QContextMenuEvent::Mouse, local, target->mapToGlobal(local), Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void Key(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Types the accelerators `keys` into the popup menus as they open (a key that opens a
// submenu hands the next one to it). Polls from the event loop; no sleeps.
void WhenPopup(const QString& keys)
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, keys] {
        QWidget* menu = QApplication::activePopupWidget();
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        for (const QChar c : keys) {
            QWidget* target = QApplication::activePopupWidget();
            if (!target)
                break;
            Key(target, Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(c));
        }
        // A key that named nothing leaves the menu open: close it so that the test goes on.
        while (QWidget* left = QApplication::activePopupWidget())
            left->close();
    });
    timer->start();
}

class SqlWindowUiE2E : public DefineWindowE2E {
protected:
    SqlWindowUiE2E() : DefineWindowE2E({}) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        qvOption.TempDir = work.path() + "/";
        SqlLogStore::instance().reset();
        TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int icon, const QString&, bool*) {
            boxes << QString::number(icon) + ":" + text;
        };
        TfraData::MessageHook() = [this](const QString& text, TfraData::MessageKind) { notes << text; };
        TfrmExecScript::MessageHook = [this](QWidget*, const QString& text, int icon) {
            boxes << QString::number(icon) + ":" + text;
        };
        main.resize(1280, 860);
        main.show();
    }
    void TearDown() override
    {
        RestoreHooks();
        DefineWindowE2E::TearDown();
    }
    std::string Trouble() const
    {
        return (boxes.join("\n") + "\n" + notes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString();
    }
    // The SQL window from the main menu, on SalesDemo.
    TfrmSQL* OpenSql()
    {
        main.action(QStringLiteral("actViewSQL"))->trigger();
        TfrmSQL* sql = Child<TfrmSQL>();
        if (!sql)
            return nullptr;
        const int i = sql->cmbDatabase->findText(QStringLiteral("SalesDemo"));
        sql->cmbDatabase->setCurrentIndex(i);
        emit sql->cmbDatabase->activated(i);
        QCoreApplication::processEvents();
        return sql;
    }
    // The SQL window after a run of the customers, and status panel 2 then (the run's time);
    // null (the failure said) when the run did not give it.
    TfrmSQL* CustomersRun(QString& time)
    {
        TfrmSQL* w = OpenSql();
        if (!w) {
            ADD_FAILURE() << "no SQL window " << Trouble();
            return nullptr;
        }
        Run(w, kCustomers);
        time = main.stsMain()->panelText(2);
        if (!boxes.isEmpty() || !time.startsWith(QStringLiteral("処理時間(HH:MM:SS.Ms)："))) {
            ADD_FAILURE() << "the run did not end well: " << time.toStdString() << Trouble();
            return nullptr;
        }
        return w;
    }
    // Types a statement and runs it with the run button.
    void Run(TfrmSQL* w, const QString& text)
    {
        w->txtSQL->Lines().Assign({text});
        w->txtSQL->SetModified(true);
        pressToolButton(w->actExec);
        QCoreApplication::processEvents();
    }
    // The SQL window filling the main window's area, so that every column of a result shows.
    static void Maximize(TfrmSQL* w)
    {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->showMaximized();
        QCoreApplication::processEvents();
    }

    QStringList notes;
};

} // namespace

TEST_F(SqlWindowUiE2E, ResultsShowAfterAWindowWasClosedWithTheBuilderShown)
{
    main.resize(1280, 1100); // a tall screen: the builder and the editor keep their least heights
    TfrmSQL* first = OpenSql();
    ASSERT_TRUE(first) << Trouble();
    if (!first->pnlBuild->isVisible()) // an earlier test of this process may have left it shown
        pressToolButton(first->btnShowDesign);
    ASSERT_TRUE(first->pnlBuild->isVisible());
    QPointer<TfrmSQL> gone = first;
    pressToolButton(first->actExit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(gone);

    for (const bool builder : {true, false}) {
        SCOPED_TRACE(builder ? "builder shown" : "builder hidden again");
        TfrmSQL* w = OpenSql();
        ASSERT_TRUE(w) << Trouble();
        ASSERT_EQ(w->pnlBuild->isVisible(), builder);
        Maximize(w); // room for the builder, the editor and five rows
        Run(w, kCustomers);
        ASSERT_TRUE(boxes.isEmpty()) << Trouble();
        ASSERT_EQ(w->fraData->qryData->RecordCount(), 5);
        // The page is on the screen with room for the rows: the last row's cells lie inside
        // the grid's visible area.
        ASSERT_TRUE(w->pagData->isVisible());
        TqvDataGrid* grid = w->fraData->grdData1;
        EXPECT_GT(w->pagData->height(), 30);
        const QRect last = grid->GetCellRect(grid->IndicatorOffset() + 2, grid->TitleOffset() + 4);
        EXPECT_FALSE(last.isEmpty()) << "grid " << grid->height();
        EXPECT_TRUE(grid->viewport()->rect().contains(last)) << grid->viewport()->height();
        EXPECT_EQ(grid->CellText(grid->IndicatorOffset() + 2, grid->TitleOffset() + 4), QStringLiteral("O'Brien Trading"));
        saveGrab(w, builder ? "sql_window_results_with_builder" : "sql_window_results");
        // The builder's own toggle keeps the rows in view as well; hidden here, the next window
        // opens without it.
        pressToolButton(w->btnShowDesign);
        EXPECT_EQ(w->pnlBuild->isVisible(), !builder);
        EXPECT_GT(w->pagData->height(), 30);
        pressToolButton(w->actExit);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(SqlWindowUiE2E, ColumnMenuActsOnTheRightClickedTitle)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Maximize(w);
    TqvDataGrid* grid = w->fraData->grdData1;
    const int creditLimit = grid->IndicatorOffset() + 6;
    struct Case {
        const char* keys;   // the menu's accelerators
        const char* what;
    };
    const Case cases[] = {
        {"TS", "合計: the sum of CreditLimit from the server"},
        {"S", "並び替え: sorted by CreditLimit on the server"},
        {"C", "項目名をコピー: the title on the clipboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(w, kCustomers);
        ASSERT_TRUE(boxes.isEmpty()) << Trouble();
        ASSERT_EQ(w->fraData->qryData->RecordCount(), 5);
        notes.clear();
        QApplication::clipboard()->clear();
        // The current cell stays in the first column; the click is on another column's title.
        const QRect first = grid->GetCellRect(grid->IndicatorOffset(), grid->TitleOffset());
        Click(grid->viewport(), first.center());
        ASSERT_EQ(grid->SelectedField()->FieldName(), QStringLiteral("CustomerID"));
        const QRect title = grid->GetCellRect(creditLimit, 0);
        ASSERT_FALSE(title.isEmpty());
        WhenPopup(QString::fromLatin1(c.keys));
        RightClick(grid->viewport(), title.center());
        QCoreApplication::processEvents();
        if (QString::fromLatin1(c.keys) == "TS") {
            EXPECT_EQ(notes, QStringList{QStringLiteral("[CreditLimit]列の合計 = 2275000.5")}) << Trouble();
        } else if (QString::fromLatin1(c.keys) == "S") {
            w->fraData->qryData->First();
            EXPECT_EQ(w->fraData->qryData->FieldByName(QStringLiteral("CustomerID"))->AsString(), QStringLiteral("3"))
                << Trouble();
            EXPECT_EQ(w->fraData->qryData->RecordCount(), 5);
        } else {
            EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("CreditLimit"));
        }
    }
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(SqlWindowUiE2E, DoubleClickOnAResultCellOpensTheStringEditor)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Maximize(w);
    Run(w, kCustomers);
    ASSERT_TRUE(boxes.isEmpty()) << Trouble();
    TqvDataGrid* grid = w->fraData->grdData1;
    const int name = grid->IndicatorOffset() + 2;
    QStringList shown;
    TfrmMemo::ExecHook() = [&](TfrmMemo* memo) {
        shown << memo->EditorText();
        return int(QDialog::Rejected);
    };
    // A cell that is not current yet, and the same cell again (its in-place editor now lies
    // over it and takes the double click).
    for (const int row : {1, 1, 3}) {
        SCOPED_TRACE(row);
        shown.clear();
        const QRect cell = grid->GetCellRect(name, grid->TitleOffset() + row);
        ASSERT_FALSE(cell.isEmpty());
        DoubleClick(grid->viewport(), cell.center());
        QCoreApplication::processEvents();
        const QString expected = grid->CellText(name, grid->TitleOffset() + row);
        EXPECT_EQ(shown, QStringList{expected});
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The builder used and its window closed (the builder shown is remembered): the next SQL window
// opens with the builder and still shows its result rows (scrolled into sight where the window
// is too small for the builder, the editor and the rows), and a double click on a cell opens the
// string editor on the cell's value.
TEST_F(SqlWindowUiE2E, ResultRowsShowInTheWindowOpenedAfterTheBuilderWasUsed)
{
    TfrmSQL* first = OpenSql();
    ASSERT_TRUE(first) << Trouble();
    pressToolButton(first->btnShowDesign);
    ASSERT_TRUE(first->pnlBuild->isVisible());
    const auto chooser = TfrmTableList::ExecHook;
    TfrmTableList::ExecHook = [](TfrmTableList* list) {
        const int db = list->cmbDatabase->findText(QStringLiteral("SalesDemo"));
        list->cmbDatabase->setCurrentIndex(db);
        emit list->cmbDatabase->activated(db);
        for (const char* name : {"Customers", "Orders"})
            if (QListWidgetItem* item = list->lstTable->findItems(QLatin1String(name), Qt::MatchExactly).value(0))
                item->setSelected(true);
        return int(QDialog::Accepted);
    };
    pressToolButton(first->actInsTable);
    TfrmTableList::ExecHook = chooser;
    ASSERT_TRUE(first->txtSQL->Lines().GetTextStr().contains(QStringLiteral("[Orders]")));
    QPointer<TfrmSQL> gone = first;
    pressToolButton(first->actExit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(gone);

    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    ASSERT_TRUE(w->pnlBuild->isVisible());
    Maximize(w);
    Run(w, kCustomers);
    ASSERT_TRUE(boxes.isEmpty()) << Trouble();
    ASSERT_EQ(w->fraData->qryData->RecordCount(), 5);
    saveGrab(w, "sql_window_results_after_builder");
    TqvDataGrid* grid = w->fraData->grdData1;
    // Below the builder's design area and column grid the panes may lie past the window's
    // bottom: the user scrolls the result rows into sight.
    QCoreApplication::processEvents();
    if (auto* panes = w->findChild<QScrollArea*>(QStringLiteral("scrSplit")))
        panes->ensureWidgetVisible(grid, 0, 0);
    QCoreApplication::processEvents();
    const int name = grid->IndicatorOffset() + 2;
    QStringList shown;
    TfrmMemo::ExecHook() = [&](TfrmMemo* memo) {
        shown << memo->EditorText();
        return int(QDialog::Rejected);
    };
    for (const int row : {1, 2}) {
        SCOPED_TRACE(row);
        shown.clear();
        const QRect cell = grid->GetCellRect(name, grid->TitleOffset() + row);
        ASSERT_FALSE(cell.isEmpty()) << "grid " << grid->viewport()->height() << ", page " << w->pagData->height();
        ASSERT_TRUE(grid->viewport()->rect().contains(cell)) << grid->viewport()->height();
        DoubleClick(grid->viewport(), cell.center());
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, QStringList{grid->CellText(name, grid->TitleOffset() + row)});
        EXPECT_FALSE(shown.value(0).isEmpty());
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A click on a column title sorts; the next double click on a cell still opens its editor
// (only the title's own double click is taken by the sort).
TEST_F(SqlWindowUiE2E, ADoubleClickOnACellAfterASortOpensTheStringEditor)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Maximize(w);
    Run(w, kCustomers);
    ASSERT_TRUE(boxes.isEmpty()) << Trouble();
    TqvDataGrid* grid = w->fraData->grdData1;
    const int name = grid->IndicatorOffset() + 2;
    QStringList shown;
    TfrmMemo::ExecHook() = [&](TfrmMemo* memo) {
        shown << memo->EditorText();
        return int(QDialog::Rejected);
    };
    const qsizetype mark = server.logText().size();
    Click(grid->viewport(), grid->GetCellRect(name, 0).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(server.logText().mid(mark).contains("ORDER BY 3")) << server.logText().mid(mark).toStdString();
    EXPECT_TRUE(shown.isEmpty());
    // The current cell: its in-place editor lies over it and passes the double click on.
    const QRect cell = grid->GetCellRect(name, grid->TitleOffset() + 1);
    ASSERT_FALSE(cell.isEmpty());
    DoubleClick(grid->viewport(), cell.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList{grid->CellText(name, grid->TitleOffset() + 1)});
    // A double click on the title itself stays the title's: no editor.
    shown.clear();
    DoubleClick(grid->viewport(), grid->GetCellRect(name, 0).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(SqlWindowUiE2E, PlanModeShowsThePlanPageAndItsTime)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    pressToolButton(w->btnExplan);
    ASSERT_TRUE(w->btnExplan->isChecked());
    main.stsMain()->setPanelText(2, QString());
    w->txtSQL->Lines().Assign(
        {"select o.OrderID, c.Name from dbo.Orders o join dbo.Customers c on c.CustomerID = o.CustomerID",
         "select count(*) from dbo.Orders"});
    pressToolButton(w->actExec);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();
    EXPECT_EQ(w->fraExplan->lstPlan->topLevelItemCount(), 2) << Trouble();
    EXPECT_TRUE(w->pagExplan->isVisible());
    EXPECT_FALSE(w->pagData->isVisible());
    EXPECT_GT(w->pagExplan->height(), 30);
    EXPECT_TRUE(main.stsMain()->panelText(2).startsWith(QStringLiteral("処理時間(HH:MM:SS.Ms)："))) << main.stsMain()->panelText(2).toStdString();
    saveGrab(w, "sql_window_plan");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

QString WriteScript(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    return path;
}

// The runner's log as "text|mark" rows: "H" a row that carries the file header colour (blue),
// "E" a row with the error row mark rm1, "" any other row.
QStringList LogRows(QWidget* log)
{
    auto* memo = qobject_cast<TqvMemo*>(log);
    if (!memo)
        return {QStringLiteral("(the log is no SQL editor)")};
    QStringList rows;
    for (int line = 0; line < memo->Lines().Count(); ++line) {
        const int row = memo->Lines().LineToRow(line);
        QString mark;
        if (memo->InternalList().GetData(row) == 0xFF0000)
            mark += "H";
        if (memo->GetListRowMarks(row) & RowMark(1))
            mark += "E";
        rows << memo->Lines().Get(line) + "|" + mark;
    }
    return rows;
}

// What a row of the log shows on the screen: the pixels of its text by colour, and the colours
// of its background right of the text and its end-of-row mark.
struct PaintedRow {
    int blueInk = 0;  // blue text (blue well above red and green)
    int greyInk = 0;  // black or dark grey text: the font colour, black by default
    int otherInk = 0; // text of any other colour
    QSet<QRgb> background;
};

PaintedRow Painted(TqvMemo* log, int row)
{
    PaintedRow out;
    const QImage image = log->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = image.devicePixelRatio();
    const int top = log->TopMargin() + (row - log->TopRow()) * log->RowHeight();
    const int left = log->LeftMargin() - log->TopCol() * log->ColWidth();
    QRect text(left, top, log->GetRowWidth(row) * log->ColWidth(), log->FontHeight());
    text = text.intersected(QRect(log->LeftMargin(), 0, log->viewport()->width() - log->LeftMargin(), log->viewport()->height()));
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
            const QColor c = image.pixelColor(int(x * dpr), int(y * dpr));
            const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
            if (hi - lo < 40) {
                if (hi < 160)
                    ++out.greyInk;
            } else if (c.blue() - std::max(c.red(), c.green()) >= 40) {
                ++out.blueInk;
            } else {
                ++out.otherInk;
            }
        }
    for (int x = text.right() + 3 * log->ColWidth(); x < log->viewport()->width() - 2; x += 7)
        out.background << image.pixel(int(x * dpr), int((top + log->FontHeight() / 2) * dpr));
    return out;
}

} // namespace

TEST_F(SqlWindowUiE2E, ScriptRunnerLogsAsItGoesShowsProgressAndStopsOnEscape)
{
    const QString a = WriteScript(work.path() + "/a.sql", "select * from dbo.Customers\r\ngo\r\nselect * from dbo.NoSuchTable\r\ngo\r\n");
    const QString b = WriteScript(work.path() + "/b.sql", "select * from dbo.Products\r\n");
    ASSERT_FALSE(a.isEmpty() || b.isEmpty());
    main.action(QStringLiteral("actViewScript"))->trigger();
    TfrmExecScript* w = Child<TfrmExecScript>();
    ASSERT_TRUE(w) << Trouble();
    // The program's connections, its own chosen.
    QStringList offered, listed;
    for (int i = 0; i < w->cmbDBName->count(); ++i)
        offered << w->cmbDBName->itemText(i);
    for (int i = 0; i < main.cmbDBName()->count(); ++i)
        listed << main.cmbDBName()->itemText(i);
    EXPECT_EQ(offered, listed);
    EXPECT_EQ(w->cmbDBName->currentText(), main.cmbDBName()->currentText());
    const int sales = w->cmbDatabase->findText(QStringLiteral("SalesDemo"));
    ASSERT_GE(sales, 0);
    w->cmbDatabase->setCurrentIndex(sales);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    ASSERT_EQ(w->RunList(), (QStringList{a, b}));
    TfrmExecScript::AskHook = [](QWidget*, const QString&, bool* removeCompleted, bool* stopOnError) {
        *removeCompleted = false;
        *stopOnError = false;
        return 6;
    };
    QApplication::setActiveWindow(&main);

    // What the user sees while it runs: the status bar and the log at each new log row.
    QStringList status;
    auto* log = qobject_cast<TqvMemo*>(static_cast<QWidget*>(w->txtLog));
    ASSERT_TRUE(log) << "the log is the SQL editor";
    log->OnChange = [&](TEditor*) { status << main.stsMain()->panelText(2); };
    pressToolButton(w->actExec);
    EXPECT_EQ(LogRows(w->txtLog), (QStringList{"|", "スクリプト実行 [ " + a + " ]|H", "《正常終了》|", "《エラー》|E",
                                               "select * from dbo.NoSuchTable|",
                                               "[FreeTDS][SQL Server]Invalid object name 'dbo.NoSuchTable'.|",
                                               "|", "スクリプト実行 [ " + b + " ]|H", "《正常終了》|"}))
        << LogRows(w->txtLog).join("\n").toStdString();
    EXPECT_TRUE(status.contains(LoopMessageText(1, 2))) << status.join("\n").toStdString();
    EXPECT_TRUE(status.contains(LoopMessageText(2, 2))) << status.join("\n").toStdString();
    EXPECT_FALSE(main.stsMain()->panelText(2).contains(LoopMessageText(2, 2)));
    EXPECT_EQ(boxes, QStringList{"64:スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"});
    saveGrab(w, "script_runner_log");

    // Esc in the window as soon as the run handles events: the first file's first line is not
    // reached, the second file never starts.
    boxes.clear();
    QTimer::singleShot(0, w, [w] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(w);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    });
    pressToolButton(w->actExec);
    EXPECT_EQ(LogRows(w->txtLog), (QStringList{"|", "スクリプト実行 [ " + a + " ]|H"})) << LogRows(w->txtLog).join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList{"64:スクリプトの実行を終了しました。"});
    EXPECT_EQ(w->RunList(), (QStringList{a, b}));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The log as the user sees it after a run started from the button and confirmed in the
// question box: the program's SQL editor in plain colours, each file's header line in blue, the
// error line on the error row mark's colour, the log focused with the caret on its last line.
TEST_F(SqlWindowUiE2E, ScriptRunnerLogIsThePlainSqlEditorWithBlueHeadersAndMarkedErrors)
{
    const QString a = WriteScript(work.path() + "/a.sql", "select * from dbo.Customers\r\ngo\r\nselect * from dbo.NoSuchTable\r\ngo\r\n");
    const QString b = WriteScript(work.path() + "/b.sql", "select * from dbo.Products\r\n");
    ASSERT_FALSE(a.isEmpty() || b.isEmpty());
    const bool savedRemove = qvOption.ScriptCompDel, savedStop = qvOption.ScriptErrStop;
    qvOption.ScriptCompDel = false;
    qvOption.ScriptErrStop = false;
    main.action(QStringLiteral("actViewScript"))->trigger();
    TfrmExecScript* w = Child<TfrmExecScript>();
    ASSERT_TRUE(w) << Trouble();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        sub->showMaximized();
    QApplication::setActiveWindow(&main);
    const int sales = w->cmbDatabase->findText(QStringLiteral("SalesDemo"));
    ASSERT_GE(sales, 0);
    w->cmbDatabase->setCurrentIndex(sales);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    ASSERT_EQ(w->RunList(), (QStringList{a, b}));

    // The question: the files that end normally leave the list, ticked with a click; Yes.
    QString asked;
    whenModal([&](QWidget* box) {
        auto* dlg = qobject_cast<CheckMessageDialog*>(box);
        if (!dlg || dlg->checkBoxes.size() != 2) {
            box->close();
            return;
        }
        asked = dlg->message->text();
        Click(dlg->checkBoxes[0], dlg->checkBoxes[0]->rect().center());
        for (QPushButton* button : dlg->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("はい(&Y)"))
                Click(button, button->rect().center());
    });
    pressToolButton(w->actExec);
    EXPECT_EQ(asked, QStringLiteral("スクリプトを実行しますか？"));
    EXPECT_EQ(boxes, QStringList{"64:スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"}) << Trouble();
    EXPECT_EQ(w->RunList(), QStringList{a});

    auto* log = qobject_cast<TqvMemo*>(static_cast<QWidget*>(w->txtLog));
    ASSERT_TRUE(log) << "the log is the program's SQL editor";
    EXPECT_TRUE(log->ReadOnly());
    EXPECT_EQ(LogRows(w->txtLog), (QStringList{"|", "スクリプト実行 [ " + a + " ]|H", "《正常終了》|", "《エラー》|E",
                                               "select * from dbo.NoSuchTable|",
                                               "[FreeTDS][SQL Server]Invalid object name 'dbo.NoSuchTable'.|",
                                               "|", "スクリプト実行 [ " + b + " ]|H", "《正常終了》|"}))
        << LogRows(w->txtLog).join("\n").toStdString();
    EXPECT_EQ(main.focusWidget(), static_cast<QWidget*>(log)) << "the log has the main window's focus";
    EXPECT_EQ(log->Row(), log->Lines().LineToRow(log->Lines().Count() - 1));
    saveGrab(w, "script_runner_log_editor");

    // On the screen. Every row looked at is in view.
    const int header = log->Lines().LineToRow(1), failed = log->Lines().LineToRow(3),
              batch = log->Lines().LineToRow(4), secondHeader = log->Lines().LineToRow(7);
    for (const int row : {header, failed, batch, secondHeader})
        ASSERT_TRUE(row >= log->TopRow() && row < log->TopRow() + log->RowCount()) << row << " top " << log->TopRow();
    const QRgb white = qRgb(255, 255, 255), yellow = qRgb(255, 255, 0);
    for (const int row : {header, secondHeader}) {
        SCOPED_TRACE(row);
        const PaintedRow p = Painted(log, row);
        EXPECT_GT(p.blueInk, 40) << "the header is blue";
        EXPECT_EQ(p.greyInk, 0) << "no part of the header in the font colour";
        EXPECT_EQ(p.otherInk, 0) << "no part of the header in a token colour";
        EXPECT_EQ(p.background, QSet<QRgb>{white});
    }
    {
        // The failing batch: its reserved words, symbols and names all in the font colour.
        const PaintedRow p = Painted(log, batch);
        EXPECT_GT(p.greyInk, 40);
        EXPECT_EQ(p.blueInk, 0) << "a reserved word coloured";
        EXPECT_EQ(p.otherInk, 0) << "a symbol coloured";
        EXPECT_EQ(p.background, QSet<QRgb>{white});
    }
    {
        const PaintedRow p = Painted(log, failed);
        EXPECT_GT(p.greyInk, 20);
        EXPECT_EQ(p.background, QSet<QRgb>{yellow}) << "the error row on the row mark's colour";
    }
    // The editor options, accepted with OK, reach every open editor: the log stays plain.
    bool accepted = false;
    whenModal([&](QWidget* box) {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("OK")) {
                accepted = true;
                Click(button, button->rect().center());
                return;
            }
        box->close();
    });
    const bool savedCheck = qvOption.CheckInternet;
    qvOption.CheckInternet = false; // no news check from here
    InstallOptionCommands(main); // as the program does at start
    qvOption.CheckInternet = savedCheck;
    main.action(QStringLiteral("actToolEditorOption"))->trigger();
    EXPECT_TRUE(accepted);
    {
        const PaintedRow p = Painted(log, batch);
        EXPECT_GT(p.greyInk, 40);
        EXPECT_EQ(p.blueInk, 0) << "a reserved word coloured after the editor options";
        EXPECT_EQ(p.otherInk, 0) << "a symbol coloured after the editor options";
        EXPECT_GT(Painted(log, header).blueInk, 40) << "the header stays blue";
    }
    qvOption.ScriptCompDel = savedRemove;
    qvOption.ScriptErrStop = savedStop;
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(SqlWindowUiE2E, HistoryRowsHoldTheStartOfALargeEntryAndOpeningItLoadsItAll)
{
    // A script of some megabytes run earlier: one history entry.
    QStringList script;
    for (int i = 0; i < 20000; ++i)
        script << QStringLiteral("update dbo.Customers set Note = N'メモ %1' where CustomerID = %1 -- a long script line").arg(i);
    script << QStringLiteral("select 'the very last line'");
    SqlLogStore::instance().append(SqlLogStore::workDir(), script, 32);
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    QString row;
    bool marked = false, foundAtEnd = false;
    TfrmSQLLog::ExecHook = [&](TfrmSQLLog* log) {
        log->show();
        QTreeWidgetItem* item = log->lstSQL->topLevelItem(0);
        if (!item)
            return int(QDialog::Rejected);
        row = item->text(1);
        marked = row.endsWith(QStringLiteral("…"));
        // The search still sees the whole entry.
        log->txtFind->setText(QStringLiteral("VERY LAST"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(log->txtFind, &enter);
        foundAtEnd = item->isSelected();
        Click(log->btnSelect, log->btnSelect->rect().center());
        return log->result();
    };
    pressToolButton(w->actLog);
    EXPECT_LE(row.size(), 402) << row.left(200).toStdString();
    EXPECT_TRUE(row.startsWith(script[0] + " " + script[1])) << row.left(200).toStdString();
    EXPECT_TRUE(marked);
    EXPECT_TRUE(foundAtEnd);
    EXPECT_EQ(w->txtSQL->Lines().Count(), script.size());
    EXPECT_EQ(w->txtSQL->Lines().ToStringList().last(), script.last());
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();
}

// 選択 in the history and in the favourites puts the statement into the editor as stored: no
// line break after its last line, so a word typed at its end stays on that line.
TEST_F(SqlWindowUiE2E, AChosenHistoryOrFavouriteEntryEndsOnItsLastLine)
{
    const QStringList statement{QStringLiteral("select CustomerID"), QStringLiteral("  from dbo.Customers")};
    auto& store = SqlLogStore::instance();
    const QString dir = SqlLogStore::workDir();
    store.append(dir, statement, 32);
    store.registerFavorites(dir, {0});
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab == 0 ? "history" : "favourites");
        w->txtSQL->Lines().Clear();
        bool chosen = false;
        TfrmSQLLog::ExecHook = [&](TfrmSQLLog* log) {
            log->show();
            QCoreApplication::processEvents();
            QTabBar* tabs = log->pagSQLList->tabBar();
            Click(tabs, tabs->tabRect(tab).center());
            QTreeWidgetItem* item = log->lstSQL->topLevelItem(0);
            if (!item)
                return int(QDialog::Rejected);
            Click(log->lstSQL->viewport(), log->lstSQL->visualItemRect(item).center());
            chosen = item->isSelected();
            Click(log->btnSelect, log->btnSelect->rect().center());
            return log->result();
        };
        pressToolButton(w->actLog);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(w->txtSQL->Lines().GetTextStr(), statement.join("\r\n"));
        EXPECT_EQ(w->txtSQL->Lines().Count(), 2);
        // Typed at the end of the text, a word goes on the last line.
        QApplication::setActiveWindow(&main);
        w->txtSQL->setFocus();
        qvtest::pressKey(w->txtSQL, Qt::Key_End, Qt::ControlModifier);
        for (const QChar c : QStringLiteral(" c"))
            qvtest::pressKey(w->txtSQL, Qt::Key_unknown, Qt::NoModifier, QString(c));
        EXPECT_EQ(w->txtSQL->Lines().ToStringList(), QStringList({statement[0], statement[1] + " c"}));
    }
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();
}

TEST_F(SqlWindowUiE2E, ClosingTheConnectionClosesItsSqlAndScriptWindowsWithTheirFrames)
{
    TfrmSQL* sql = OpenSql();
    ASSERT_TRUE(sql) << Trouble();
    main.action(QStringLiteral("actViewScript"))->trigger();
    TfrmExecScript* script = Child<TfrmExecScript>();
    ASSERT_TRUE(script) << Trouble();
    QPointer<QWidget> sqlFrame = sql->frame(), scriptFrame = script->frame();
    ASSERT_NE(sqlFrame.data(), static_cast<QWidget*>(sql));
    ASSERT_NE(scriptFrame.data(), static_cast<QWidget*>(script));
    conn->frame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sqlFrame);
    EXPECT_FALSE(scriptFrame);
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        EXPECT_TRUE(sub->widget() && sub->widget()->isVisibleTo(sub)) << "an empty frame stays";
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();
}

TEST_F(SqlWindowUiE2E, ScriptRunnerRunsOnTheConnectionChosenInItsList)
{
    main.action(QStringLiteral("actViewScript"))->trigger();
    TfrmExecScript* w = Child<TfrmExecScript>();
    ASSERT_TRUE(w) << Trouble();
    ASSERT_EQ(w->cmbDBName->count(), 1);
    // A second connection, on SalesDemo: the runner's list follows the main window's.
    main.logonHandler()(LogonRequest{QStringLiteral("SalesDemo"), QStringLiteral("sa"), QStringLiteral("pass"),
                                     QStringLiteral("127.0.0.1,%1").arg(server.port()), true});
    ASSERT_EQ(main.cmbDBName()->count(), 2) << Trouble();
    auto* second = dynamic_cast<TfrmObject*>(main.CurrentForm());
    ASSERT_TRUE(second && second != conn);
    QStringList offered;
    for (int i = 0; i < w->cmbDBName->count(); ++i)
        offered << w->cmbDBName->itemText(i);
    EXPECT_EQ(offered, (QStringList{main.cmbDBName()->itemText(0), main.cmbDBName()->itemText(1)}));
    EXPECT_EQ(w->cmbDBName->currentIndex(), 0);

    const int i = w->cmbDBName->findText(main.cmbDBName()->itemText(1));
    w->cmbDBName->setCurrentIndex(i);
    emit w->cmbDBName->activated(i);
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(".SalesDemo"))) << w->windowTitle().toStdString();
    EXPECT_EQ(w->cmbDatabase->currentText(), QStringLiteral("SalesDemo"));

    // Its connection closes: the runner closes with it, with its frame.
    QPointer<QWidget> frame = w->frame();
    second->frame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame);
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// The task-bar button of a window's task action, clicked as a user does.
void ClickTaskButton(TfrmMain& main, QAction* task)
{
    ASSERT_TRUE(task);
    for (QToolButton* b : main.findChildren<QToolButton*>())
        if (b->defaultAction() == task && b->isVisible()) {
            Click(b, b->rect().center());
            QCoreApplication::processEvents();
            return;
        }
    ADD_FAILURE() << "no task button " << task->text().toStdString();
}

} // namespace

TEST_F(SqlWindowUiE2E, StatusPanelFollowsTheWindowInFront)
{
    QString time;
    TfrmSQL* w = CustomersRun(time);
    ASSERT_TRUE(w);
    const QString idle = DefMessageText(conn->ObjectCount(), conn->SelectedObjectCount());

    // Each window brought in front by its task button: its own text, the connection's idle text.
    ClickTaskButton(main, conn->TaskButton());
    EXPECT_EQ(main.stsMain()->panelText(2), idle);
    ClickTaskButton(main, w->TaskButton());
    EXPECT_EQ(main.stsMain()->panelText(2), time);

    // The program's own box after a statement without rows, answered with Enter: the window in
    // front keeps its text, and the next window brought in front shows its own.
    TfrmSQL::MessageHook = TfrmSQL::ShowMessage;
    QString said;
    whenModal([&](QWidget* box) {
        said = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) ? box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text()
                                                                           : box->windowTitle();
        Key(box, Qt::Key_Return);
    });
    Run(w, QStringLiteral("update dbo.Customers set Rank = Rank + 1"));
    EXPECT_TRUE(said.contains(QStringLiteral("SQLを実行しました。"))) << said.toStdString();
    EXPECT_EQ(main.stsMain()->panelText(2), w->StatusText());
    ClickTaskButton(main, conn->TaskButton());
    EXPECT_EQ(main.stsMain()->panelText(2), idle);
    saveGrab(&main, "status_panel_connection_in_front");
    ClickTaskButton(main, w->TaskButton());
    EXPECT_EQ(main.stsMain()->panelText(2), w->StatusText());
    saveGrab(&main, "status_panel_sql_window_in_front");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// CSV and INSERT exports of a result, each answered in its real dialog and information box:
// status panel 2 gives the SQL window its own status back (the run's time), never the
// connection's object count. When the connection window comes in front while an export runs,
// the panel shows that window's count as the export ends, and the SQL window's own status once
// its task button brings it in front again.
TEST_F(SqlWindowUiE2E, StatusPanelAfterAnExportSpeaksForTheWindowInFront)
{
    QString time;
    TfrmSQL* w = CustomersRun(time);
    ASSERT_TRUE(w);
    const QString idle = DefMessageText(conn->ObjectCount(), conn->SelectedObjectCount());
    auto* connSub = qobject_cast<QMdiSubWindow*>(conn->connectionWidget()->parentWidget());
    ASSERT_TRUE(connSub);
    TfraData::MessageHook() = nullptr; // the real information box
    const auto restore = qScopeGuard([] { ExportDialogHooks::fileDialog() = nullptr; });
    QStringList said;
    const auto answerInformation = [&said] {
        whenModal([&said](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            ASSERT_TRUE(box);
            said << box->text();
            box->button(QMessageBox::Ok)->click();
        });
    };
    const QString csv = work.path() + "/customers.csv", insert = work.path() + "/customers.sql";

    // The SQL window in front throughout.
    whenModal([&](QWidget* m) {
        auto* dlg = qobject_cast<TfrmCSVSQL*>(m);
        ASSERT_TRUE(dlg);
        dlg->txtSaveFile->setText(csv);
        answerInformation();
        clickWidget(dlg->btnOk);
    });
    Click(w->fraData->btnCSV, w->fraData->btnCSV->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(csv));
    EXPECT_EQ(said, QStringList{QStringLiteral("CSVを出力しました。")});
    EXPECT_EQ(main.stsMain()->panelText(2), time);
    ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) { return insert; };
    answerInformation();
    Click(w->fraData->btnInsert, w->fraData->btnInsert->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(insert));
    EXPECT_EQ(said.value(1), QStringLiteral("ファイルに出力しました。"));
    EXPECT_EQ(main.stsMain()->panelText(2), time);

    // The connection window comes in front while the INSERT export walks the records (the
    // file is chosen; the walk lets pending events through while it watches for Esc).
    QFile::remove(insert);
    main.activateWindow(); // the main window has the user's input again after the box
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &main);
    bool inLoop = false;
    ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) {
        QTimer::singleShot(0, &main, [&] {
            inLoop = EscapeWatch::active();
            main.mdiArea()->setActiveSubWindow(connSub);
        });
        return insert;
    };
    answerInformation();
    Click(w->fraData->btnInsert, w->fraData->btnInsert->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(insert));
    EXPECT_EQ(said.value(2), QStringLiteral("ファイルに出力しました。"));
    ASSERT_TRUE(inLoop) << "the connection window came in front after the export";
    ASSERT_EQ(main.mdiArea()->activeSubWindow(), connSub);
    EXPECT_EQ(main.stsMain()->panelText(2), idle);
    ClickTaskButton(main, w->TaskButton());
    EXPECT_EQ(main.stsMain()->panelText(2), time);
    saveGrab(&main, "status_panel_after_export");
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A statement without rows leaves no result page: the page of an earlier SELECT goes with the
// next run, the result area is hidden while nothing of the run holds a result set, and the
// result toggle (結果を閉じる) brings back no empty page.
TEST_F(SqlWindowUiE2E, AStatementWithoutRowsLeavesNoResultPage)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Maximize(w);
    Run(w, kCustomers);
    ASSERT_TRUE(w->pagData->isVisible());
    ASSERT_EQ(w->pagData->count(), 1);

    Run(w, QStringLiteral("update dbo.Customers set Rank = Rank + 1"));
    EXPECT_FALSE(w->pagData->isVisible()) << "pages " << w->pagData->count();
    // 結果を閉じる has no result to bring back: a click shows no empty page.
    EXPECT_FALSE(w->actHideResult->isEnabled());
    for (QObject* o : w->actHideResult->associatedObjects())
        if (auto* bar = qobject_cast<QToolBar*>(o))
            if (QWidget* b = bar->widgetForAction(w->actHideResult); b && b->isVisible())
                Click(b, b->rect().center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->pagData->isVisible());
    saveGrab(w, "sql_window_after_update");
    boxes.clear();

    // Two batches, a SELECT and a statement without rows: one page, the SELECT's.
    w->txtSQL->Lines().Assign({kCustomers, QStringLiteral("go"), QStringLiteral("update dbo.Customers set Rank = Rank + 1")});
    pressToolButton(w->actExec);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->pagData->isVisible());
    EXPECT_EQ(w->pagData->count(), 1);
    EXPECT_EQ(w->fraData->qryData->RecordCount(), 5);
    saveGrab(w, "sql_window_select_then_update");
    // With a result the toggle closes and reopens it.
    ASSERT_TRUE(w->actHideResult->isEnabled());
    pressToolButton(w->actHideResult);
    EXPECT_FALSE(w->pagData->isVisible());
    pressToolButton(w->actHideResult);
    EXPECT_TRUE(w->pagData->isVisible());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

