// The options dialog through its widgets: OK without changes, the thresholds, the key page,
// the folder boxes and the transaction step of the AutoTran option.
#include "services/found/settings_helper.h"
#include "shell/mainwin/fake_connection_helper.h"
#include "services/globals.h"
#include "shell/main_window.h"
#include "shell/option_commands.h"
#include "shell/option_dialog.h"
#include "shell/format_option_frame.h"
#include "services/options.h"
#include "shell/shortcut_tree.h"
#include "controls/inputs/inputs.h"
#include "controls/export/file_filter.h"
#include "support/modal_helper.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QKeyEvent>

using namespace qv;
using namespace qvtest;

namespace {

// A connection window whose session may hold an open transaction.
class TranConnection : public FakeConnectionWindow {
public:
    using FakeConnectionWindow::FakeConnectionWindow;
    bool open = false;
    bool InTransaction() const override { return open; }
};

// Answers the next message boxes, one answer each, and notes their texts.
void answerBoxes(QStringList* texts, QList<QMessageBox::StandardButton> answers)
{
    if (answers.isEmpty())
        return;
    whenModal([texts, answers](QWidget* w) {
        auto* mb = qobject_cast<QMessageBox*>(w);
        if (!mb) {
            w->close();
            return;
        }
        texts->append(mb->text());
        if (QAbstractButton* b = mb->button(answers.first()))
            b->click();
        else
            mb->accept();
        answerBoxes(texts, answers.mid(1));
    });
}
void answerBox(QStringList* texts, QMessageBox::StandardButton answer) { answerBoxes(texts, {answer}); }

// While it lives, any message box is noted and answered with `answer`: a box that should not
// appear makes the test fail instead of waiting for a user.
class BoxGuard {
public:
    explicit BoxGuard(QMessageBox::StandardButton answer) : m_answer(answer)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!mb || !mb->isVisible())
                return;
            texts << mb->text();
            if (QAbstractButton* b = mb->button(m_answer))
                b->click();
            else
                mb->close();
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

// Presses and releases a key on w, as typing would.
void typeKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QString text = key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde && !(mods & Qt::ControlModifier)
        ? QString(QChar(key)).toLower() : QString();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

struct Records {
    TqvOption o = qvOption;
    TqvPrintOption p = qvPrintOption;
    TScriptOption s = ScriptOption;
    TLoadOption l = LoadOption;
    TFormatOption f = FormatOption;
    TMemoOption m = MemoOption;
    TTrcOption t = TrcOption;
    TCompOption c = CompOption;
    TLockOption k = LockOption;
    EditorPropertySet e = prpEditor;
    QStringList words = ReserveWordList;
    QStringList shortcuts = currentShortcuts();
    bool operator==(const Records&) const = default;

    static QStringList currentShortcuts()
    {
        QStringList out;
        for (const ShortcutEntry& s : ShortcutEntries())
            out << ShortcutText(QString::fromLatin1(s.actionName));
        return out;
    }
};

class OptionDialogTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        main = std::make_unique<TfrmMain>(); // loads every option from the empty store
    }
    void TearDown() override
    {
        main.reset();
        SettingsTest::TearDown();
    }
    std::unique_ptr<TfrmMain> main;
};

} // namespace

TEST_F(OptionDialogTest, OkWithoutChangeKeepsEveryRecordAndLeavesTheSessionAlone)
{
    ASSERT_FALSE(Records().shortcuts.filter("Ctrl+F").isEmpty()); // bound to the main window's actions
    for (bool autoTran : {false, true}) {
        qvOption.AutoTran = autoTran;
        TranConnection conn;
        conn.open = true;
        const Records before;
        TfrmOption dlg(&conn, main.get());
        BoxGuard guard(QMessageBox::No);
        dlg.btnOkClick();
        EXPECT_TRUE(guard.texts.isEmpty()) << guard.texts.join("|").toStdString();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(Records() == before) << autoTran;
        EXPECT_TRUE(conn.calls.isEmpty()) << conn.calls.join(",").toStdString();
    }
}

TEST_F(OptionDialogTest, ControlsStoreIntoTheirFields)
{
    TfrmOption dlg(nullptr, main.get());
    dlg.checks.value("UserFirst")->setChecked(true);
    dlg.typeButtons.value("ShowView")->setChecked(false);
    dlg.radios.value("TreeSort")->button(1)->setChecked(true);
    dlg.numbers.value("SQLBuf")->setValueInt(7);
    dlg.numbers.value("ExcelTop")->setValueInt(3);
    dlg.combos.value("ExcelLeft")->setCurrentIndex(27);
    dlg.combos.value("Encoding")->setCurrentIndex(3);
    dlg.radios.value("CSVQuotation")->button(2)->setChecked(true);
    dlg.texts.value("MS_EXE")->setText("/opt/ms/ssms");
    dlg.btnOkClick();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(qvOption.UserFirst);
    EXPECT_FALSE(qvOption.ShowView);
    EXPECT_EQ(qvOption.TreeSort, 1);
    EXPECT_EQ(qvOption.SQLBuf, 7);
    EXPECT_EQ(qvOption.ExcelTop, 2);
    EXPECT_EQ(qvOption.ExcelLeft, 27);
    EXPECT_EQ(dlg.combos.value("ExcelLeft")->itemText(27), "AB");
    EXPECT_EQ(qvOption.Encoding, 3);
    EXPECT_EQ(qvOption.CSVQuotation, 2);
    EXPECT_EQ(qvOption.MS_EXE, "/opt/ms/ssms");
}

TEST_F(OptionDialogTest, RebuildNotAboveReorganiseIsRefused)
{
    const TqvOption before = qvOption;
    TfrmOption dlg(nullptr, main.get());
    dlg.show();
    dlg.numbers.value("IdxReorganize")->setValueInt(40);
    dlg.numbers.value("IdxRebuild")->setValueInt(40);
    QStringList boxes;
    answerBox(&boxes, QMessageBox::Ok);
    dlg.btnOkClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("再編成の閾値よりも再構築の閾値を高く設定して下さい。")) << boxes[0].toStdString();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.pages->tabText(dlg.pages->currentIndex()), "詳細設定");
    EXPECT_TRUE(qvOption == before);
}

TEST_F(OptionDialogTest, ReorganiseThresholdOfThreeAsksOnce)
{
    {
        TfrmOption dlg(nullptr, main.get());
        dlg.numbers.value("IdxReorganize")->setValueInt(3);
        QStringList boxes;
        answerBox(&boxes, QMessageBox::No);
        dlg.btnOkClick();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains("[再編成：3%以上]、[再構築：31%以上]")) << boxes[0].toStdString();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(qvOption.IdxReorganize, 5);
        answerBox(&boxes, QMessageBox::Yes);
        dlg.btnOkClick();
        EXPECT_EQ(boxes.size(), 2);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(qvOption.IdxReorganize, 3);
    }
    TfrmOption again(nullptr, main.get());
    BoxGuard guard(QMessageBox::No);
    again.btnOkClick();
    EXPECT_TRUE(guard.texts.isEmpty());
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

TEST_F(OptionDialogTest, KeyPageIgnoresBareLettersRefusesDuplicatesAndClearsWithSpace)
{
    QAction* find = main->action("actEditFind");
    QAction* replace = main->action("actEditReplace");
    ASSERT_EQ(find->shortcut(), QKeySequence("Ctrl+F"));
    {
        TfrmOption dlg(nullptr, main.get());
        dlg.show();
        dlg.pages->setCurrentWidget(dlg.page("キー操作"));
        ShortcutTree* tree = dlg.lstShortCut;
        ASSERT_TRUE(tree->isEnabled());
        tree->setCurrentItem(tree->itemFor("actEditReplace"));
        tree->setFocus();
        typeKey(tree, Qt::Key_Q);                         // bare letter: ignored
        EXPECT_EQ(tree->shortcutText("actEditReplace"), "Ctrl+R");
        QStringList boxes;
        answerBox(&boxes, QMessageBox::Ok);
        typeKey(tree, Qt::Key_F, Qt::ControlModifier);    // actEditFind has it
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0], "同じショートカットが既に存在しています。");
        EXPECT_EQ(tree->shortcutText("actEditReplace"), "Ctrl+R");
        typeKey(tree, Qt::Key_H, Qt::ControlModifier);
        EXPECT_EQ(tree->shortcutText("actEditReplace"), "Ctrl+H");
        tree->setCurrentItem(tree->itemFor("actEditFind"));
        typeKey(tree, Qt::Key_Space);
        EXPECT_EQ(tree->shortcutText("actEditFind"), "");
        dlg.btnOkClick();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(find->shortcut().isEmpty());
    EXPECT_EQ(replace->shortcut(), QKeySequence("Ctrl+H"));
    // Saved and started again: the cleared shortcut is the designed one once more.
    SaveSettings();
    main.reset();
    RestartStore();
    main = std::make_unique<TfrmMain>();
    EXPECT_EQ(main->action("actEditFind")->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(main->action("actEditReplace")->shortcut(), QKeySequence("Ctrl+H"));
}

// A key the program binds outside the page (最新の情報に更新's F5, the macro run's second key
// Ctrl+M, a key the editor takes for itself whether or not one is open) is refused as a
// duplicate: given to 小文字に変更 it would make both commands dead (Qt takes an ambiguous key for
// neither) or take the key from the editor. After OK both keys still run their commands.
TEST_F(OptionDialogTest, KeyPageRefusesAKeyTheProgramBindsElsewhere)
{
    main->show();
    QAction* reload = main->action("mnuReload");
    QAction* macro = main->action("actEditMacroExec");
    ASSERT_EQ(reload->shortcut(), QKeySequence("F5"));
    ASSERT_TRUE(macro->shortcuts().contains(QKeySequence("Ctrl+M")));
    {
        TfrmOption dlg(nullptr, main.get());
        dlg.show();
        dlg.pages->setCurrentWidget(dlg.page("キー操作"));
        ShortcutTree* tree = dlg.lstShortCut;
        tree->setCurrentItem(tree->itemFor("actEditLowerCase"));
        tree->setFocus();
        const QString before = tree->shortcutText("actEditLowerCase");
        const struct {
            int key;
            Qt::KeyboardModifiers mods;
        } taken[] = {
            {Qt::Key_F5, Qt::NoModifier},
            {Qt::Key_M, Qt::ControlModifier},
            // keys the editor takes for itself: Tab and the keys that type
            {Qt::Key_Tab, Qt::NoModifier},
            {Qt::Key_Tab, Qt::ShiftModifier},
            {Qt::Key_Minus, Qt::NoModifier},
            {Qt::Key_A, Qt::ShiftModifier},
            {Qt::Key_0, Qt::ControlModifier}, // the data grid's NULL
            {Qt::Key_F1, Qt::NoModifier},      // the help of the window it is pressed in
        };
        for (const auto& k : taken) {
            SCOPED_TRACE(QKeySequence(QKeyCombination(k.mods, Qt::Key(k.key))).toString().toStdString());
            QStringList boxes;
            answerBox(&boxes, QMessageBox::Ok);
            typeKey(tree, k.key, k.mods);
            EXPECT_EQ(boxes, QStringList({"同じショートカットが既に存在しています。"}));
            EXPECT_EQ(tree->shortcutText("actEditLowerCase"), before);
        }
        if (const QString to = qEnvironmentVariable("QORVEL_RENDER_DIR"); !to.isEmpty())
            dlg.grab().save(to + "/option_key_page.png");
        dlg.btnOkClick();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(reload->shortcut(), QKeySequence("F5"));
    EXPECT_TRUE(macro->shortcuts().contains(QKeySequence("Ctrl+M")));
    for (QAction* a : main->findChildren<QAction*>()) {
        if (a != reload)
            EXPECT_FALSE(a->shortcuts().contains(QKeySequence("F5"))) << a->objectName().toStdString();
    }
}

// 定義情報ジャンプ works in the editors by Ctrl+O (the editor popup's entry carries it): the key
// page lists that key, and a key typed there goes to that entry, not to a second shortcut.
TEST_F(OptionDialogTest, KeyPageListsTheEditorsJumpKey)
{
    QAction* popupJump = main->findChild<QAction*>("actEditJumpDefinePopup");
    ASSERT_TRUE(popupJump);
    ASSERT_EQ(popupJump->shortcut(), QKeySequence("Ctrl+O"));
    TfrmOption dlg(nullptr, main.get());
    dlg.show();
    dlg.pages->setCurrentWidget(dlg.page("キー操作"));
    ShortcutTree* tree = dlg.lstShortCut;
    EXPECT_EQ(tree->shortcutText("actEditJumpDefine"), "Ctrl+O");
    tree->setCurrentItem(tree->itemFor("actEditJumpDefine"));
    tree->setFocus();
    typeKey(tree, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tree->shortcutText("actEditJumpDefine"), "Shift+Ctrl+J");
    dlg.btnOkClick();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(popupJump->shortcut(), QKeySequence("Shift+Ctrl+J"));
    EXPECT_TRUE(main->action("actEditJumpDefine")->shortcut().isEmpty());
}

TEST_F(OptionDialogTest, EmptiedFolderBoxesRestoreTheirDefaults)
{
    qvOption.CSVDir = "/srv/csv/";
    qvOption.TempDir = "/srv/work/";
    TfrmOption dlg(nullptr, main.get());
    dlg.texts.value("CSVDir")->setText("");
    dlg.texts.value("TempDir")->setText("  ");
    dlg.texts.value("FileDir")->setText("/srv/sql");
    dlg.btnOkClick();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(qvOption.CSVDir, DocumentsDir());
    EXPECT_EQ(qvOption.TempDir, DataDir() + "temp/");
    EXPECT_EQ(qvOption.FileDir, "/srv/sql/");
}

TEST_F(OptionDialogTest, AutoTranChangeAsksBeforeCommittingAndNeverHalfApplies)
{
    TranConnection conn;
    conn.open = true;
    // Declined: nothing committed, nothing stored.
    {
        TfrmOption dlg(&conn, main.get());
        dlg.checks.value("AutoTran")->setChecked(true);
        dlg.checks.value("UserFirst")->setChecked(true);
        QStringList boxes;
        answerBox(&boxes, QMessageBox::No);
        dlg.btnOkClick();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(conn.calls.isEmpty());
        EXPECT_FALSE(qvOption.AutoTran);
        EXPECT_FALSE(qvOption.UserFirst);
    }
    // Accepted but the commit fails: the error is shown and every option stays as it was.
    {
        conn.failCommit = true;
        const TqvOption before = qvOption;
        TfrmOption dlg(&conn, main.get());
        dlg.checks.value("AutoTran")->setChecked(true);
        dlg.checks.value("CodeAssist")->setChecked(false);
        QStringList boxes;
        answerBoxes(&boxes, {QMessageBox::Yes, QMessageBox::Ok});
        dlg.btnOkClick();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[1], "commit failed");
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(qvOption == before);
        EXPECT_EQ(conn.calls, QStringList({"Commit"}));
    }
    // Accepted and committed: a transaction is started and the option stored.
    {
        conn.failCommit = false;
        conn.calls.clear();
        TfrmOption dlg(&conn, main.get());
        dlg.checks.value("AutoTran")->setChecked(true);
        QStringList boxes;
        answerBox(&boxes, QMessageBox::Yes);
        dlg.btnOkClick();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(qvOption.AutoTran);
        EXPECT_EQ(conn.calls, QStringList({"Commit", "StartTransaction"}));
    }
    // Switched off without an open transaction: committed without a question.
    {
        conn.open = false;
        conn.calls.clear();
        TfrmOption dlg(&conn, main.get());
        dlg.checks.value("AutoTran")->setChecked(false);
        dlg.btnOkClick();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(qvOption.AutoTran);
        EXPECT_EQ(conn.calls, QStringList({"Commit"}));
    }
}

TEST_F(OptionDialogTest, ExternalScriptsNeedAConnectionOfVersion13)
{
    {
        TfrmOption dlg(nullptr, main.get());
        EXPECT_FALSE(dlg.btnScriptExec->isEnabled());
    }
    TranConnection conn;
    conn.version = 15;
    TfrmOption dlg(&conn, main.get());
    ASSERT_TRUE(dlg.btnScriptExec->isEnabled());
    dlg.checks.value("Script")->setChecked(false);
    QStringList boxes;
    answerBoxes(&boxes, {QMessageBox::Yes, QMessageBox::Ok});
    dlg.btnScriptExec->click();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(conn.calls, QStringList({"EXEC sp_configure 'external scripts enabled', 0 RECONFIGURE WITH OVERRIDE"}));
}

TEST_F(OptionDialogTest, PagesRenderWithoutClippedText)
{
    TfrmOption dlg(nullptr, main.get());
    dlg.show();
    for (int i = 0; i < dlg.pages->count(); ++i) {
        dlg.pages->setCurrentIndex(i);
        QApplication::processEvents();
        saveGrab(&dlg, QStringLiteral("option_page_%1").arg(i));
        // Every label and check box gets at least the width its text needs.
        for (auto* c : dlg.pages->widget(i)->findChildren<QCheckBox*>()) {
            if (c->isVisible()) {
                EXPECT_GE(c->width(), c->sizeHint().width()) << c->text().toStdString();
            }
        }
    }
}

// The hidden "整形出力" page is never shown, yet it loads the formatter options and OK stores
// what its controls hold; the sample follows the choices.
TEST_F(OptionDialogTest, HiddenFormatPageLoadsAndStoresTheFormatterOptions)
{
    FormatOption.Indent = 6;
    FormatOption.ReserveTrans = 1;
    TfrmOption dlg(nullptr, main.get());
    const int tab = dlg.pages->indexOf(dlg.page("整形出力"));
    ASSERT_GE(tab, 0);
    EXPECT_FALSE(dlg.pages->isTabVisible(tab));
    ASSERT_NE(dlg.fraFormat, nullptr);
    EXPECT_EQ(dlg.fraFormat->txtIndent->text(), "6");
    EXPECT_TRUE(dlg.fraFormat->txtFormat->toPlainText().contains("select")); // lower-case reserved words
    dlg.fraFormat->txtIndent->setText("2");
    dlg.fraFormat->radios.value("CommaPos")->button(1)->setChecked(true);
    dlg.fraFormat->radios.value("ItemTrans")->button(2)->setChecked(true);
    dlg.btnOkClick();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(FormatOption.Indent, 2);
    EXPECT_EQ(FormatOption.CommaPos, 1);
    EXPECT_EQ(FormatOption.ItemTrans, 2);
    EXPECT_EQ(FormatOption.ReserveTrans, 1);
}

namespace {

// The template file's "..." opens a file dialog whose filters are in Qt's form (no Windows
// "|*.xlsx" pairs shown to the user), whatever form the stored filter has.
TEST_F(OptionDialogTest, TemplateFileDialogShowsQtFilters)
{
    TfrmOption dlg(nullptr, main.get());
    QLineEdit* edit = dlg.texts.value(QStringLiteral("ExcelFormMatrix"));
    ASSERT_TRUE(edit);
    auto* grid = qobject_cast<QGridLayout*>(edit->parentWidget()->layout());
    ASSERT_TRUE(grid);
    int row = 0, col = 0, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(edit), &row, &col, &rs, &cs);
    QToolButton* browse = nullptr;
    for (int c = col + cs; c < grid->columnCount() && !browse; ++c)
        if (QLayoutItem* it = grid->itemAtPosition(row, c))
            browse = qobject_cast<QToolButton*>(it->widget());
    ASSERT_TRUE(browse);
    QStringList filters;
    whenModal([&](QWidget* w) {
        if (auto* fd = qobject_cast<QFileDialog*>(w))
            filters = fd->nameFilters();
        w->close();
    });
    browse->click();
    ASSERT_FALSE(filters.isEmpty());
    for (const QString& f : filters)
        EXPECT_FALSE(f.contains(u'|')) << f.toStdString();
    EXPECT_TRUE(filters.first().contains(QStringLiteral("*.xls"))) << filters.join(";;").toStdString();
}

TEST(FileFilter, WindowsPairsBecomeQtFilters)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Excelファイル(*.xlsx)|*.xlsx", "Excelファイル(*.xlsx)"},
        {"A(*.a)|*.a|すべてのファイル(*.*)|*.*", "A(*.a);;すべてのファイル(*.*)"},
        {"SQLファイル(*.sql);;すべてのファイル(*)", "SQLファイル(*.sql);;すべてのファイル(*)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace

namespace {

// Switching "自動でトランザクション開始する" on in the options dialog opened from the main window's
// menu enables commit and rollback at once, without another window being activated first.
TEST_F(OptionDialogTest, AutoTranSwitchedOnEnablesCommitAndRollbackAtOnce)
{
    InstallOptionCommands(*main);
    main->show();
    FakeConnectionWindow conn;
    conn.open();
    main->MenuUpdate();
    ASSERT_FALSE(main->action(QStringLiteral("actDBCommit"))->isEnabled());
    whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<TfrmOption*>(w);
        if (!dlg) {
            w->close();
            return;
        }
        dlg->checks.value(QStringLiteral("AutoTran"))->setChecked(true);
        dlg->btnOkClick();
    });
    main->action(QStringLiteral("actToolOption"))->trigger();
    EXPECT_TRUE(qvOption.AutoTran);
    EXPECT_TRUE(main->action(QStringLiteral("actDBCommit"))->isEnabled());
    EXPECT_TRUE(main->action(QStringLiteral("actDBRollback"))->isEnabled());
}

} // namespace

namespace {

// Without the SQL Server client tools (always on Linux unless the machine settings name them)
// their three commands stay disabled and the options dialog shows their paths disabled, with a
// note why; where the tools are found the fields can be edited.
TEST_F(OptionDialogTest, ClientToolPathsAreOfferedOnlyWhereTheToolsAre)
{
    InstallOptionCommands(*main);
    main->resize(1024, 720);
    main->show();
    const QString saved = ClientToolsDir;
    for (const bool found : {false, true}) {
        ClientToolsDir = found ? QStringLiteral("/opt/tools") : QString();
        bool seen = false;
        whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<TfrmOption*>(w);
            if (!dlg) {
                w->close();
                return;
            }
            seen = true;
            for (const char* key : {"DTS_EXE", "MS_EXE", "SPF_EXE"})
                EXPECT_EQ(dlg->texts.value(QLatin1String(key))->isEnabled(), found) << key;
            auto* note = dlg->findChild<QLabel*>(QStringLiteral("lblClientToolsMissing"));
            EXPECT_EQ(note != nullptr, !found);
            if (note) {
                dlg->pages->setCurrentWidget(dlg->page(QStringLiteral("詳細設定")));
                saveGrab(dlg, QStringLiteral("options_client_tools"));
            }
            dlg->reject();
        });
        main->action(QStringLiteral("actToolOption"))->trigger();
        EXPECT_TRUE(seen);
        main->MenuUpdate();
        if (!found) {
            for (const char* n : {"actViewMS", "actViewMSDTS", "actViewMSProfiler"})
                EXPECT_FALSE(main->action(QLatin1String(n))->isEnabled()) << n;
        }
    }
    ClientToolsDir = saved;
}

} // namespace
