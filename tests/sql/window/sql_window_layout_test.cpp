// What the user sees of the SQL window inside the main window: the result rows keep their room
// when a palette section opens, the builder keeps a design area when a result comes in, the
// editor keeps its row height when the editor options are confirmed unchanged, the line
// numbers after a wrapped line stay right when the view starts inside that line, and an export
// leaves the grid on its record and the status bar on the window's own status.
#include "sql/sql_window.h"
#include "sql_window_fixture.h"

#include "controls/export/export_dialogs.h"
#include "controls/inputs/inputs.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "editor/sqlmemo/memo_settings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/scripted_session.h"
#include "services/editor_settings.h"
#include "shell/editor_option_dialog.h"
#include "shell/option_commands.h"
#include "sql/memo_frame.h"
#include "sql/sql_designer.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

struct SqlWindowLayout : qvtest::SqlWindowInMain {
    QStringList boxes;
    EditorPropertySet savedEditor = prpEditor;

    void SetUp() override
    {
        SqlWindowFixture::SetUp();
        TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int icon, const QString&, bool*) {
            boxes << QString::number(icon) + ":" + text;
        };
        std::vector<QVariantList> rows;
        for (int i = 1; i <= 60; ++i)
            rows.push_back({i, QStringLiteral("品目%1").arg(i)});
        session->fixture().exact("select id, name from dbo.Items").returns({column("id", "int"), column("name", "nvarchar(40)")}, rows);
        OpenWindowInMain({1024, 720});
        sql->showMaximized();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SqlWindowInMain::TearDown();
        prpEditor = savedEditor;
    }
    void Run()
    {
        memo->Lines().SetTextStr(QStringLiteral("select id, name from dbo.Items"));
        memo->SetModified(true);
        sql->actExec->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        ASSERT_TRUE(sql->fraData->qryData->Active());
    }
    int ResultRows() const { return sql->fraData->grdData1->VisibleRowCount(); }
    // The splitter that holds the builder, the editor and the result page.
    int SplitHeight() const { return sql->pnlBuild->parentWidget()->height(); }
    // Confirms the editor options with OK, after `act` ran on the dialog.
    void EditorOptionsOk(const std::function<void(TfrmEditorOption*)>& act = {})
    {
        InstallOptionCommands(*main); // as the program does at start
        bool shown = false;
        qvtest::whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<TfrmEditorOption*>(w);
            ASSERT_TRUE(dlg);
            shown = true;
            if (act)
                act(dlg);
            qvtest::clickWidget(dlg->btnOk);
        });
        main->action("actToolEditorOption")->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(shown);
    }
};

} // namespace

// Opening the palette's SQLのプログラムソース化 section keeps the result rows: the section scrolls
// inside the palette instead of pushing the result page out of the window.
TEST_F(SqlWindowLayout, PaletteSectionLeavesTheResultRowsTheirRoom)
{
    Run();
    const int rows = ResultRows();
    EXPECT_GE(rows, 5) << "result page " << sql->pagData->height() << " of " << sql->height();
    qvtest::clickWidget(sql->fraMemo->cpnlConvert->Header());
    QApplication::processEvents();
    ASSERT_FALSE(sql->fraMemo->cpnlConvert->Collapsed());
    EXPECT_EQ(ResultRows(), rows);
    EXPECT_GE(sql->pagData->height(), SplitHeight() / 3);
    qvtest::saveGrab(main.get(), "sql_window_palette_convert_with_result");
}

// A result that comes in while the builder is shown leaves the builder a design area (a quarter
// of the room at least), and the editor and the result page keep theirs.
TEST_F(SqlWindowLayout, BuilderKeepsADesignAreaWhenAResultComesIn)
{
    sql->btnShowDesign->trigger();
    QApplication::processEvents();
    const int build = sql->pnlBuild->height();
    ASSERT_GT(build, SplitHeight() / 4);
    Run();
    EXPECT_GE(sql->pnlBuild->height(), SplitHeight() / 4) << "builder " << build << " before";
    EXPECT_GE(memo->height(), memo->RowHeight() * 3);
    EXPECT_GE(ResultRows(), 2);
    qvtest::saveGrab(sql, "sql_window_builder_with_result");
}

// OK in エディタオプション without a change keeps the editors as they are: a stored font that the
// list does not hold (the shipped "ＭＳ ゴシック") is kept, rows stay as high as before. A font
// the user picks in the list is taken.
TEST_F(SqlWindowLayout, EditorOptionsOkKeepsTheEditorsRowHeight)
{
    const QString stored = prpEditor.Font.Name;
    const int rowHeight = memo->RowHeight();
    EditorOptionsOk();
    EXPECT_EQ(prpEditor.Font.Name, stored);
    EXPECT_EQ(memo->RowHeight(), rowHeight);
    EXPECT_EQ(memo->font().family(), EditorFontFamily(stored));

    QString picked;
    EditorOptionsOk([&](TfrmEditorOption* dlg) {
        const int at = dlg->lstFontName->currentIndex();
        dlg->lstFontName->setFocus();
        qvtest::pressKey(dlg->lstFontName, at + 1 < dlg->lstFontName->count() ? Qt::Key_Down : Qt::Key_Up);
        picked = dlg->lstFontName->currentText();
        ASSERT_NE(dlg->lstFontName->currentIndex(), at);
    });
    EXPECT_EQ(prpEditor.Font.Name, picked);
}

// With word wrap on, a long first line and the view scrolled by the wheel into it: the lines
// after it keep their numbers 2 and 3. The number cells are compared with those painted when
// the view started at the first row.
TEST_F(SqlWindowLayout, LineNumbersAfterAWrappedLineWhenTheViewStartsInsideIt)
{
    prpEditor.WordWrap = true;
    prpEditor.SetWrapByte(40);
    ApplyMemoSettings(*memo, MemoPopupMenu(*memo));
    memo->Lines().SetTextStr(QString(110, u'x') + QStringLiteral("\r\nselect 2\r\nselect 3"));
    memo->SetRowCol(0, 0);
    QApplication::processEvents();
    ASSERT_EQ(memo->ListCount(), 5); // three rows of the first line, then lines 2 and 3
    ASSERT_EQ(memo->TopRow(), 0);
    const int rh = memo->RowHeight(), top = memo->TopMargin();
    ASSERT_GE(memo->viewport()->height(), top + 5 * rh);
    const QImage before = memo->viewport()->grab().toImage();
    // One row a wheel step, so that the view starts inside the first line.
    const int lines = QApplication::wheelScrollLines();
    QApplication::setWheelScrollLines(1);
    QWheelEvent wheel(QPointF(50, 50), memo->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &wheel);
    QApplication::processEvents();
    QApplication::setWheelScrollLines(lines);
    const int first = memo->TopRow();
    ASSERT_TRUE(first > 0 && first < 3) << first; // a row of the first line
    const QImage after = memo->viewport()->grab().toImage();
    qvtest::saveGrab(memo, "sql_window_wrapped_line_numbers");
    const int width = std::min(before.width(), after.width());
    for (int row : {3, 4}) {
        const QImage was = before.copy(0, top + row * rh, width, rh);
        const QImage now = after.copy(0, top + (row - first) * rh, width, rh);
        EXPECT_TRUE(was == now) << "row of line " << row - 1;
    }
}

// A CSV and an INSERT export of the result, each confirmed in its dialog and closed with the
// information box's OK: the grid stays on the record the user was on, and status panel 2 shows
// the window's own status again (the run's time), not the connection's object count.
TEST_F(SqlWindowLayout, ExportsLeaveTheGridOnItsRecordAndTheWindowsStatus)
{
    Run();
    TqvDataGrid* grid = sql->fraData->grdData1;
    grid->setFocus();
    for (int i = 0; i < 2; ++i)
        qvtest::pressKey(grid, Qt::Key_Down);
    ASSERT_EQ(sql->fraData->qryData->RecNo(), 3);
    const QString status = main->stsMain()->panelText(2);
    ASSERT_TRUE(status.startsWith(QStringLiteral("処理時間"))) << status.toStdString();
    const QString csv = work.path() + "/items.csv", insert = work.path() + "/items.sql";
    QStringList boxes;
    const auto answerInformation = [&boxes] {
        qvtest::whenModal([&boxes](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            boxes << box->text();
            box->button(QMessageBox::Ok)->click();
        });
    };
    qvtest::whenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<TfrmCSVSQL*>(w);
        ASSERT_TRUE(dlg);
        dlg->txtSaveFile->setText(csv);
        answerInformation();
        qvtest::clickWidget(dlg->btnOk);
    });
    qvtest::clickWidget(sql->fraData->btnCSV);
    QApplication::processEvents();
    EXPECT_TRUE(QFile::exists(csv));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("CSVを出力しました。")});
    EXPECT_EQ(sql->fraData->qryData->RecNo(), 3);
    EXPECT_EQ(main->stsMain()->panelText(2), status);

    ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) { return insert; };
    answerInformation();
    qvtest::clickWidget(sql->fraData->btnInsert);
    QApplication::processEvents();
    EXPECT_TRUE(QFile::exists(insert));
    EXPECT_EQ(boxes.value(1), QStringLiteral("ファイルに出力しました。"));
    EXPECT_EQ(sql->fraData->qryData->RecNo(), 3);
    EXPECT_EQ(main->stsMain()->panelText(2), status);
    qvtest::saveGrab(main.get(), "sql_window_after_exports");
}
