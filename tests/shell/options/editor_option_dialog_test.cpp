// The editor options dialog through its widgets: OK re-styles every open SQL editor, cancel
// changes nothing, a reserved word with a blank keeps the dialog open.
#include "shell/editor_option_dialog.h"
#include "services/found/settings_helper.h"
#include "shell/main_window.h"
#include "sqltext/reserved_words.h"
#include "editor/edit/editor_prop.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/sqlmemo/memo_settings.h"
#include "support/clipped_controls.h"
#include "support/modal_helper.h"

#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace qv;
using namespace qvtest;

namespace {

// Drives the editor options dialog through its own widgets and compares the global settings and
// two live SQL editors before and after. The dialog starts from prpEditor and is edited on its own
// state; btnOkClick writes the result to the globals, and ApplyToOpenEditors then carries them to
// the editors. SetUp styles both editors from the current settings first, so a later difference
// comes from the test's own steps.
class EditorOptionTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        main = std::make_unique<TfrmMain>();
        for (auto& m : memos) {
            m = std::make_unique<TqvMemo>();
            ApplyMemoSettings(*m, nullptr);
        }
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the editors and the window are gone before the base fixture's
        // TearDown runs.
        for (auto& m : memos)
            m.reset();
        main.reset();
        SettingsTest::TearDown();
    }
    // A font of the dialog's list other than the current one.
    static QString otherFont(const TfrmEditorOption& dlg)
    {
        // Yields an empty string when the list holds no other font, which is why the OK test
        // asserts on the result before using it.
        for (int i = 0; i < dlg.lstFontName->count(); ++i)
            if (dlg.lstFontName->itemText(i) != dlg.edited().Font.Name)
                return dlg.lstFontName->itemText(i);
        return QString();
    }
    // Reads the colour back out of the editor itself, so it shows what was really applied rather
    // than what prpEditor holds.
    static TColor commentColor(TqvMemo& m)
    {
        TEditorProp p;
        p.Assign(m);
        return p.View().Colors().Comment().Color();
    }
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TqvMemo> memos[2];
};

} // namespace

TEST_F(EditorOptionTest, OkChangesFontAndColoursOfEveryOpenEditor)
{
    // Declared outside the block because it is compared after the dialog has been destroyed.
    QString font;
    {
        TfrmEditorOption dlg(prpEditor, main.get());
        font = otherFont(dlg);
        ASSERT_FALSE(font.isEmpty());
        dlg.lstFontName->setCurrentText(font);
        dlg.spins.value("FontSize")->setValue(17);
        dlg.pages->setCurrentWidget(dlg.page("フォントスタイル"));
        // The row must be selected before the colour is set, since setPanelColor names only the
        // panel and the colour goes to the selected row.
        dlg.lstColors->setCurrentRow(1); // コメント
        dlg.setPanelColor(dlg.pnlForeColor, 0x0000C0);
        dlg.lstColors->setCurrentRow(0); // 基本色
        dlg.setPanelColor(dlg.pnlBackColor, 0xE0FFFF);
        dlg.btnOkClick();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(prpEditor.Font.Name, font);
    EXPECT_EQ(prpEditor.Font.Size, 17);
    EXPECT_EQ(prpEditor.View.Colors.Comment.Color, TColor(0x0000C0));
    EXPECT_EQ(prpEditor.Color, TColor(0xE0FFFF));
    // Takes no editor list, so both memos must be reached without the test handing them over.
    TfrmEditorOption::ApplyToOpenEditors();
    for (auto& m : memos) {
        TEditorProp p;
        p.Assign(*m);
        EXPECT_EQ(p.Font().family(), font);
        EXPECT_EQ(p.Font().pointSize(), 17);
        EXPECT_EQ(commentColor(*m), TColor(0x0000C0));
        EXPECT_EQ(p.Color(), TColor(0xE0FFFF));
    }
}

TEST_F(EditorOptionTest, CancelChangesNothing)
{
    // Copies taken before the dialog exists, to compare the globals with afterwards.
    const EditorPropertySet before = prpEditor;
    const TMemoOption memoBefore = MemoOption;
    const QStringList wordsBefore = ReserveWordList;
    const TColor memoComment = commentColor(*memos[0]);
    {
        TfrmEditorOption dlg(prpEditor, main.get());
        dlg.lstFontName->setCurrentText(otherFont(dlg));
        dlg.lstColors->setCurrentRow(1);
        dlg.setPanelColor(dlg.pnlForeColor, 0x123456);
        dlg.spins.value("CodeAssistDelayTime")->setValue(1000);
        dlg.txtReserve->setPlainText("ONLYTHIS");
        dlg.reject();
    }
    EXPECT_TRUE(prpEditor == before);
    EXPECT_TRUE(MemoOption == memoBefore);
    EXPECT_EQ(ReserveWordList, wordsBefore);
    // Applying after the cancel would bring any leaked setting into the editors, so the unchanged
    // comment colour covers that path too.
    TfrmEditorOption::ApplyToOpenEditors();
    EXPECT_EQ(commentColor(*memos[0]), memoComment);
}

TEST_F(EditorOptionTest, ReservedWordWithBlankBlocksOk)
{
    const QStringList wordsBefore = ReserveWordList;
    TfrmEditorOption dlg(prpEditor, main.get());
    dlg.show();
    // Mixes empty lines with one entry that holds an inner blank; the message must name ORDER BY
    // alone.
    dlg.txtReserve->setPlainText("\nSELECT\n\nORDER BY\nFROM");
    QString text;
    // Set up before btnOkClick, because the message box is modal and has to be read and closed
    // while that call is still running. A modal widget of another type leaves the text empty and
    // fails the comparison below.
    whenModal([&](QWidget* w) {
        auto* mb = qobject_cast<QMessageBox*>(w);
        text = mb ? mb->text() : QString();
        w->close();
    });
    dlg.btnOkClick();
    EXPECT_EQ(text, "予約語に空白が含まれているため登録できません。(ORDER BY)");
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.pages->tabText(dlg.pages->currentIndex()), "予約語");
    EXPECT_EQ(ReserveWordList, wordsBefore);
    // Blank lines disappear on OK.
    dlg.txtReserve->setPlainText("\n  SELECT\n\nFROM  \n");
    // Same dialog as the refused attempt, so a refusal must leave it usable for a corrected list.
    dlg.btnOkClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Typed as SELECT then FROM with stray spaces, stored trimmed and in alphabetical order.
    EXPECT_EQ(ReserveWordList, QStringList({"FROM", "SELECT"}));
}

TEST_F(EditorOptionTest, HitColourUnspecifiedIsBlackAndRulerColoursTheLineNumbers)
{
    TfrmEditorOption dlg(prpEditor, main.get());
    dlg.pages->setCurrentWidget(dlg.page("フォントスタイル"));
    dlg.lstColors->setCurrentRow(2); // 検索一致文字
    // This row has no unspecified state: ticking the box sets the colour to 0, and the box clears
    // itself again.
    dlg.chkForeNone->setChecked(true);
    EXPECT_EQ(dlg.edited().View.Colors.Hit.Color, TColor(0));
    EXPECT_FALSE(dlg.chkForeNone->isChecked());
    dlg.lstColors->setCurrentRow(14); // ルーラー
    dlg.setPanelColor(dlg.pnlForeColor, 0x00AA00);
    EXPECT_EQ(dlg.edited().Ruler.Color, TColor(0x00AA00));
    // One colour choice on the ruler row sets two settings, the ruler's and the left bar's.
    EXPECT_EQ(dlg.edited().Leftbar.Color, TColor(0x00AA00));
}

// Every page of the dialog, at the size the dialog opens with, shows each of its controls whole.
TEST_F(EditorOptionTest, EveryPageShowsItsControlsWhole)
{
    TfrmEditorOption dlg(prpEditor, main.get());
    dlg.show();
    QStringList titles;
    for (int i = 0; i < dlg.pages->count(); ++i) {
        titles << dlg.pages->tabText(i);
        dlg.pages->setCurrentIndex(i);
        // Lets the pending layout and paint events of the newly shown page run before it is
        // grabbed and measured.
        QApplication::processEvents();
        saveGrab(&dlg, QStringLiteral("editor_option_page_%1").arg(i));
        EXPECT_EQ(ClippedControls(dlg.pages->widget(i)), QStringList()) << dlg.pages->tabText(i).toStdString();
    }
    // Fixes the titles and their order as well, so a page added, removed or moved fails here.
    EXPECT_EQ(titles, QStringList({"表示", "フォントスタイル", "編集動作", "予約語", "SQL整形", "キー操作"}));
}
