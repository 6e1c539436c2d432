/*
 * Tests the path helpers of the export and its CSV and Excel windows without a user at the screen.
 * A window takes its starting values from the global options when it is built and writes them back
 * when btnOkClick accepts the input, so each test sets the options first and builds the window
 * afterwards. Messages and the file dialog go through hooks, which lets a test record the texts
 * and choose the answers.
 */
#include <gtest/gtest.h>

#include "services/message_box.h"
#include "services/options.h"
#include "controls/export/export_dialogs.h"
#include "controls/inputs/inputs.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

using namespace qv;
using namespace qv::exporting;

namespace {

// Shared set-up for the window tests. The options are copied when the fixture is built, before a
// test can change them, and put back in TearDown, so no test passes its settings on to the next.
struct DialogTest : ::testing::Test {
    TqvOption saved = qvOption;
    QStringList messages;
    // No by default, so a test that expects an overwrite to go through has to say so.
    int answer = IDNO;
    QString dir = qvtest::testHome() + "/dialogs/";
    void SetUp() override
    {
        QDir().mkpath(dir);
        // The hook outlives the call and captures this fixture, so TearDown must clear it before
        // the fixture is destroyed.
        ExportDialogHooks::message() = [this](const QString& text, int) {
            messages << text;
            return answer;
        };
    }
    void TearDown() override
    {
        ExportDialogHooks::message() = nullptr;
        ExportDialogHooks::fileDialog() = nullptr;
        qvOption = saved;
    }
};

// The window rendered offscreen (saved as a PNG in $QORVEL_GRAB_DIR when set, for looking at
// it), and a check that no label or button is cut: each gets at least the width its text needs.
void render(QWidget& w, const QString& file)
{
    // The widths checked below are settled by the layout, which runs when the window is shown.
    w.show();
    const QString out = qEnvironmentVariable("QORVEL_GRAB_DIR");
    if (!out.isEmpty())
        w.grab().save(out + "/" + file);
    // Labels are allowed to be one pixel short of the measured text; buttons are not.
    for (QLabel* l : w.findChildren<QLabel*>())
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()) - 1) << l->text().toStdString();
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        // Buttons without a text have nothing that could be cut.
        if (!b->text().isEmpty()) {
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
        }
    }
    w.hide();
}

} // namespace

TEST(ExportPaths, ChecksAndExtensions)
{
    const QString dir = qvtest::testHome() + "/";
    EXPECT_EQ(CheckSavePath(dir + "a.csv"), QString());
    // A bare file name has no folder part and is refused with the same text as a missing folder.
    EXPECT_EQ(CheckSavePath("a.csv"), "指定されたフォルダは存在しないか、無効です。");
    EXPECT_EQ(CheckSavePath(dir + "missing/a.csv"), "指定されたフォルダは存在しないか、無効です。");
    // A name made up of the extension alone, or of blanks before it, counts as no name.
    EXPECT_EQ(CheckSavePath(dir + ".csv"), "ファイル名を入力して下さい。");
    EXPECT_EQ(CheckSavePath(dir + "  .csv"), "ファイル名を入力して下さい。");
    EXPECT_EQ(WithDefaultExtension("/x/a.CSV", ".csv", {".CSV"}), "/x/a.CSV");
    // An extension outside the accepted list is kept as part of the name and the default is added
    // after it. The comparison ignores case, as the lower-case name in the last test of this group
    // and ".CSV" above show together.
    EXPECT_EQ(WithDefaultExtension("/x/a.txt", ".csv", {".CSV"}), "/x/a.txt.csv");
    EXPECT_EQ(WithDefaultExtension("/x/a", ".xlsx", {".XLSX"}), "/x/a.xlsx");
    EXPECT_EQ(WithoutTrailingSeparator("/x/y/"), "/x/y");
    EXPECT_EQ(FolderOf("/x/y/a.csv"), "/x/y/");
}

TEST_F(DialogTest, CsvWindowLoadsAndStoresEveryOption)
{
    qvOption.CSVDir = dir;
    qvOption.Encoding = 3;
    qvOption.CSVLineBreak = 1;
    qvOption.CSVQuotation = 2;
    qvOption.CSVTitle = tmNone;
    qvOption.CSVRefresh = true;
    TfrmCSVSQL w;
    EXPECT_EQ(w.windowTitle(), "CSV出力");
    EXPECT_EQ(w.txtSaveFile->text(), dir);
    EXPECT_EQ(w.cmbEncoding->currentText(), "UTF-16 (LE)");
    EXPECT_EQ(w.cmbLineBreak->currentText(), "LF (UNIX)");
    EXPECT_EQ(w.rdoQuotation->checkedId(), 2);
    EXPECT_EQ(w.rdoTitleIndex->checkedId(), int(tmNone));
    EXPECT_TRUE(w.chkRefresh->isChecked());
    EXPECT_EQ(w.cmbEncoding->count(), 5);
    render(w, "frmCSVSQL.png");

    // Each choice moves away from its loaded value, so the checks after OK cannot pass on what was
    // there before.
    w.txtSaveFile->setText(dir + "out.csv");
    w.cmbEncoding->setCurrentIndex(0);
    w.cmbLineBreak->setCurrentIndex(0);
    w.rdoQuotation->button(1)->setChecked(true);
    w.rdoTitleIndex->button(int(tmComment))->setChecked(true);
    w.chkRefresh->setChecked(false);
    // out.csv must not exist in the test folder: the overwrite question would be answered with No
    // and OK refused.
    ASSERT_TRUE(w.btnOkClick());
    EXPECT_EQ(qvOption.Encoding, 0);
    EXPECT_EQ(qvOption.CSVLineBreak, 0);
    EXPECT_EQ(qvOption.CSVQuotation, 1);
    EXPECT_EQ(qvOption.CSVTitle, tmComment);
    EXPECT_FALSE(qvOption.CSVRefresh);
    // Only the folder part of the chosen path is remembered, with its trailing separator.
    EXPECT_EQ(qvOption.CSVDir, dir);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DialogTest, CsvWindowRefusesBadPathsAndAsksBeforeOverwriting)
{
    TfrmCSVSQL w;
    const std::pair<QString, const char*> refused[] = {
        {"bare.csv", "指定されたフォルダは存在しないか、無効です。"},
        {dir + ".csv", "ファイル名を入力して下さい。"},
    };
    for (const auto& [path, text] : refused) {
        // Emptied for each path, so that the comparison proves exactly one message per refusal.
        messages.clear();
        w.txtSaveFile->setText(path);
        EXPECT_FALSE(w.btnOkClick());
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(text)});
    }
    // An empty file is enough, as the question depends on the file's existence.
    QFile f(dir + "there.csv");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    messages.clear();
    w.txtSaveFile->setText(dir + "there.csv");
    answer = IDNO;
    EXPECT_FALSE(w.btnOkClick());
    EXPECT_EQ(messages, QStringList{dir + "there.csv はすでに存在します。\r\n上書きしますか？"});
    answer = IDYES;
    EXPECT_TRUE(w.btnOkClick());
}

TEST_F(DialogTest, CsvFileButton)
{
    TfrmCSVSQL w;
    QString proposed;
    ExportDialogHooks::fileDialog() = [&](const QString& caption, const QString& p, const QString& filter) {
        EXPECT_EQ(caption, "名前を付けて保存");
        EXPECT_EQ(filter, "CSVファイル(*.csv)|*.csv|すべてのファイル(*.*)|*.*");
        proposed = p;
        // The answer has no extension, so the window has to add .csv itself.
        return dir + "chosen";
    };
    w.txtSaveFile->setText(dir + "name/");
    w.btnSaveFile->click();
    // The trailing separator is dropped from the proposal, which makes the last part a file name.
    EXPECT_EQ(proposed, dir + "name");
    EXPECT_EQ(w.txtSaveFile->text(), dir + "chosen.csv");
}

TEST_F(DialogTest, ExcelWindowChecksAndStores)
{
    qvOption.ExcelSheet = "S";
    qvOption.ExcelTop = 4;
    qvOption.ExcelLeft = 2;
    qvOption.ExcelMode = 1;
    qvOption.ExcelTitle = tmComment;
    TfrmXlsSQL w(false);
    // Position options count from 0, while the window shows them as the sheet does: row 4 appears
    // as 5 and column 2 as C.
    EXPECT_EQ(w.txtRow->ValueInt(), 5);
    EXPECT_EQ(w.cmbColumn->currentText(), "C");
    EXPECT_EQ(w.cmbColumn->count(), 256);
    EXPECT_EQ(w.cmbColumn->itemText(255), "IV");
    EXPECT_EQ(w.rdoExcel->checkedId(), 1);
    EXPECT_EQ(w.rdoExcelTitle->checkedId(), int(tmComment));
    EXPECT_EQ(w.txtSheet->maxLength(), 31);
    render(w, "frmXlsSQL.png");

    w.txtSaveFile->setText(dir + "book.xlsx");
    w.txtRow->setValueInt(0);
    EXPECT_FALSE(w.btnOkClick());
    w.txtRow->setValueInt(65537);
    EXPECT_FALSE(w.btnOkClick());
    // The highest row accepted. With the row valid, the next refusal can only come from the sheet
    // name, and after that from the template file.
    w.txtRow->setValueInt(65536);
    w.txtSheet->setText("a[b");
    EXPECT_FALSE(w.btnOkClick());
    w.txtSheet->setText("シート");
    w.txtFormFile->setText(dir + "none.xlsx");
    EXPECT_FALSE(w.btnOkClick());
    // Four refusals gave one message each, in order; the count is asserted before the list is
    // indexed.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0], "行は 1 ～ 65536 の範囲で指定して下さい。");
    EXPECT_TRUE(messages[2].startsWith("次の使用できない文字が含まれています。"));
    EXPECT_EQ(messages[3], dir + "none.xlsx が存在しません。");
    // The missing template would otherwise refuse OK again.
    w.txtFormFile->clear();
    w.cmbColumn->setCurrentIndex(0);
    ASSERT_TRUE(w.btnOkClick());
    // Row 65536 is stored as 65535, counted from 0.
    EXPECT_EQ(qvOption.ExcelTop, 65535);
    EXPECT_EQ(qvOption.ExcelLeft, 0);
    EXPECT_EQ(qvOption.ExcelSheet, "シート");

    // The title option still holds tmComment here. With true passed, that choice is disabled and
    // the window falls back to the column names.
    TfrmXlsSQL sql(true);
    EXPECT_FALSE(sql.rdoExcelTitle->button(int(tmComment))->isEnabled());
    EXPECT_EQ(sql.rdoExcelTitle->checkedId(), int(tmColumnName));
}
