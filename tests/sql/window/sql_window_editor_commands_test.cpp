// The main window's editor commands (find, replace, jump, comment, box mode, key macros) on the
// SQL editor of an SQL window in the main window's area, and the editor frame's buttons that
// run them.
#include "sql/sql_window.h"
#include "services/main_actions.h"
#include "controls/inputs/input_dialog.h"
#include "sql_window_fixture.h"

#include "support/key_helper.h"
#include "support/mouse_helper.h"
#include "sql/memo_frame.h"
#include "support/modal_helper.h"

#include "shell/editor_commands.h"
#include "shell/editor_option_dialog.h"
#include "shell/option_commands.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "controls/inputs/inputs.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "editor/editor_fountain.h"
#include "editor/editor_strings.h"
#include "editor/screen_strings.h"
#include "editor/search/search_dialogs.h"
#include "editor/sqlmemo/key_macro.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/wrap.h"
#include "platform/db/scripted_session.h"
#include "editor/sqlmemo/memo_settings.h"
#include "sql/sql_history.h"

#include <QClipboard>
#include <QComboBox>
#include <QToolBar>
#include <QWindow>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

// Exported by Qt GUI: a mouse event of the window system for a window, delivered as the
// platform delivers it.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace {

// A left click on the middle of W as the window system delivers it to W's window: the
// application finds the widget under the point and gives the focus as a real click does.
void ClickAsTheWindowSystem(QWidget* w)
{
    static int timestamp = 0;
    QWidget* top = w->window();
    const QPoint local = w->mapTo(top, w->rect().center());
    const QPoint global = w->mapToGlobal(w->rect().center());
    timestamp += 1000; // never a double click
    qt_handleMouseEvent(top->windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, timestamp);
    QApplication::processEvents();
    qt_handleMouseEvent(top->windowHandle(), local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, timestamp + 10);
    QApplication::processEvents();
}

struct EditorCommands : qvtest::SqlWindowInMain {
    qvtest::BoxAnswers boxes;

    void SetUp() override
    {
        SqlWindowInMain::SetUp();
        SharedMacroList().Clear();
        SharedMacroList().SetStatus(msNone);
    }
    void TearDown() override
    {
        TfrmEditSearchBase::ShowHook = nullptr;
        SharedMacroList().Clear();
        SharedMacroList().SetStatus(msNone);
        SqlWindowInMain::TearDown();
    }
    QAction* act(const char* name) const { return main->action(QLatin1String(name)); }
    void run(const char* name)
    {
        // After a dialog the main window is active again (the window system does that).
        QApplication::processEvents();
        if (QApplication::activeWindow() != main.get())
            QApplication::setActiveWindow(main.get());
        QAction* a = act(name);
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    void text(const QString& t)
    {
        memo->Lines().SetTextStr(t);
        memo->SetRowCol(0, 0);
    }
    void type(const QString& s)
    {
        for (QChar c : s) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(memo, &e);
        }
    }
};

} // namespace

TEST_F(EditorCommands, EnabledStatesFollowTheFocusedEditor)
{
    ASSERT_EQ(main->ActiveEditor(), memo);
    for (const char* n : {"actEditFind", "actEditFindNext", "actEditFindPrev", "actEditReplace", "actEditFindClear",
                          "actEditJump", "actEditComment", "actEditSelectMode", "actEditMacroRec", "actEditMacroLoad"})
        EXPECT_TRUE(act(n)->isEnabled()) << n;
    // Nothing recorded yet: nothing to run or save.
    EXPECT_FALSE(act("actEditMacroExec")->isEnabled());
    EXPECT_FALSE(act("actEditMacroSave")->isEnabled());
    // The frame's buttons follow.
    for (const char* n : {"actEditFind", "actEditJump", "actEditComment", "actEditMacroRec"})
        EXPECT_TRUE(sql->fraMemo->findChild<QAction*>(n)->isEnabled()) << n;

    // A read-only editor: searching and jumping only.
    memo->SetReadOnly(true);
    main->EditorStateChanged();
    for (const char* n : {"actEditReplace", "actEditComment", "actEditMacroRec", "actEditMacroLoad"})
        EXPECT_FALSE(act(n)->isEnabled()) << n;
    EXPECT_TRUE(act("actEditFind")->isEnabled());
    memo->SetReadOnly(false);

    // Box mode: the comment toggle needs a selection.
    text("select 1\r\nselect 2\r\n");
    memo->SetSelectionMode(smBox);
    EXPECT_FALSE(act("actEditComment")->isEnabled());
    EXPECT_TRUE(act("actEditSelectMode")->isChecked());
    memo->SetSelectionMode(smLine);
    EXPECT_TRUE(act("actEditComment")->isEnabled());

    // Another control has the focus: no editor commands.
    sql->cmbDatabase->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(main->ActiveEditor(), nullptr);
    for (const QString& n : EditorCommandNames())
        EXPECT_FALSE(main->action(n)->isEnabled()) << n.toStdString();
    EXPECT_FALSE(sql->fraMemo->findChild<QAction*>("actEditFind")->isEnabled());
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

TEST_F(EditorCommands, FindReplaceAndJumpActOnTheEditor)
{
    text("select a from t\r\nselect b from t\r\nselect c from u\r\n");
    TfrmEditSearchBase::ShowHook = [](TfrmEditSearchBase* d) {
        d->cmbSearch->setEditText("from");
        d->btnFindNext->click();
    };
    run("actEditFind");
    EXPECT_EQ(memo->SelText(), "from");
    EXPECT_EQ(memo->Row(), 0);
    // F3 and Shift+F3 go on from there; the frame's button runs the same command.
    run("actEditFindNext");
    EXPECT_EQ(memo->Row(), 1);
    sql->fraMemo->findChild<QAction*>("actEditFindNext")->trigger();
    EXPECT_EQ(memo->Row(), 2);
    run("actEditFindPrev");
    EXPECT_EQ(memo->Row(), 1);
    run("actEditFindClear");
    EXPECT_TRUE(memo->SearchValue().isEmpty());

    TfrmEditSearchBase::ShowHook = [](TfrmEditSearchBase* d) {
        d->cmbSearch->setEditText("from t");
        d->cmbReplace->setEditText("from v");
        d->btnAllReplace->click();
    };
    run("actEditReplace");
    EXPECT_EQ(memo->Lines().ToStringList(), (QStringList{"select a from v", "select b from v", "select c from u"}));

    // Line jump asks for the line; one beyond the end is refused with the entry.
    qvtest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<InputDialog*>(w);
        ASSERT_TRUE(d);
        d->valueEdit->setText(" 3 ");
        d->accept();
    });
    run("actEditJump");
    EXPECT_EQ(memo->Row(), 2);
    qvtest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<InputDialog*>(w);
        ASSERT_TRUE(d);
        d->valueEdit->setText("99");
        d->accept();
    });
    run("actEditJump");
    EXPECT_EQ(boxes.seen, QStringList{"指定行 99 は見つかりませんでした。"});
    EXPECT_EQ(memo->Row(), 2);
}

TEST_F(EditorCommands, CommentAndBoxModeToggle)
{
    text("select 1\r\nselect 2\r\n");
    memo->SetSelStart(0);
    memo->SetSelLength(12); // into the second line
    run("actEditComment");
    EXPECT_EQ(memo->Lines()[0], "--select 1");
    EXPECT_EQ(memo->Lines()[1], "--select 2");
    run("actEditComment");
    EXPECT_EQ(memo->Lines().ToStringList(), (QStringList{"select 1", "select 2"}));

    // From the menu: the menu's pop-up takes the keyboard for a moment, the mode stays.
    QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(memo, &out);
    run("actEditSelectMode");
    QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(memo, &in);
    EXPECT_EQ(memo->SelectionMode(), smBox);
    EXPECT_TRUE(memo->KeyDownAltKey);
    EXPECT_TRUE(act("actEditSelectMode")->isChecked());
    run("actEditSelectMode");
    EXPECT_EQ(memo->SelectionMode(), smLine);
    EXPECT_FALSE(memo->KeyDownAltKey);
    EXPECT_FALSE(act("actEditSelectMode")->isChecked());
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

TEST_F(EditorCommands, KeyMacroRecordsRunsSavesAndLoads)
{
    text("");
    run("actEditMacroRec");
    EXPECT_EQ(act("actEditMacroRec")->text(), "マクロ記録終了");
    EXPECT_EQ(sql->fraMemo->findChild<QAction*>("actEditMacroRec")->text(), "マクロ記録終了");
    type("ab");
    run("actEditMacroRec");
    EXPECT_EQ(act("actEditMacroRec")->text(), "マクロ記録開始");
    EXPECT_EQ(memo->Lines()[0], "ab");
    run("actEditMacroExec");
    EXPECT_EQ(memo->Lines()[0], "abab");

    // Saved under a name without extension: the first filter's ".qvmcr" is added.
    const QString path = work.filePath("m");
    qvtest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(d);
        const auto accept = [d] { QMetaObject::invokeMethod(d, "accept"); };
        EXPECT_EQ(d->windowTitle(), "名前を付けて保存");
        d->selectFile(path);
        accept();
    });
    run("actEditMacroSave");
    EXPECT_TRUE(QFile::exists(path + ".qvmcr"));
    EXPECT_EQ(boxes.seen, QStringList{"ファイルを出力しました。"});

    // Loaded again into an empty macro, it types the same.
    SharedMacroList().Clear();
    SharedMacroList().SetStatus(msNone);
    main->EditorStateChanged();
    EXPECT_FALSE(act("actEditMacroExec")->isEnabled());
    qvtest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(d);
        const auto accept = [d] { QMetaObject::invokeMethod(d, "accept"); };
        EXPECT_EQ(d->windowTitle(), "マクロを開く");
        d->selectFile(path + ".qvmcr");
        accept();
    });
    run("actEditMacroLoad");
    run("actEditMacroExec");
    EXPECT_EQ(memo->Lines()[0], "ababab");

    // A file that is no macro is refused.
    QFile bad(work.filePath("bad.qvmcr"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a macro\r\n");
    bad.close();
    qvtest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(d);
        const auto accept = [d] { QMetaObject::invokeMethod(d, "accept"); };
        d->selectFile(bad.fileName());
        accept();
    });
    run("actEditMacroLoad");
    EXPECT_EQ(boxes.seen.last(), "キーマクロファイルを読み込めませんでした。");
}

TEST(EditorCommandRules, JumpEntriesAndMacroFileNames)
{
    const struct {
        QString entry;
        bool zeroBase;
        int count;
        std::optional<int> line;
    } jumps[] = {
        {"1", false, 3, 1}, {" 3 ", false, 3, 3}, {"4", false, 3, std::nullopt}, {"0", false, 3, std::nullopt},
        {"0", true, 3, 0},  {"-1", true, 3, std::nullopt}, {"x", false, 3, std::nullopt}, {"", false, 3, std::nullopt},
        {"1.5", false, 3, std::nullopt},
    };
    for (const auto& j : jumps)
        EXPECT_EQ(JumpLineOf(j.entry, j.zeroBase, j.count), j.line) << j.entry.toStdString();
    EXPECT_EQ(MacroSaveFileName("/x/m", 0), "/x/m.qvmcr");
    EXPECT_EQ(MacroSaveFileName("/x/m", 1), "/x/m.txt");
    EXPECT_EQ(MacroSaveFileName("/x/m", 5), "/x/m.qvmcr");
    EXPECT_EQ(MacroSaveFileName("/x/m.sql", 0), "/x/m.sql");
}

// Search and replace in a large script cost the rows with hits, never a copy of the text: a
// find that wraps round reads the text in place, and replace-all rewrites only the two lines
// with hits (one undo step that puts both back).
TEST_F(EditorCommands, WrappedFindAndReplaceAllTouchOnlyTheRowsWithHits)
{
    QStringList rows;
    rows.reserve(200000);
    for (int i = 0; i < 200000; ++i)
        rows << QStringLiteral("select %1 as n from sys.objects where object_id > %1").arg(i);
    rows[5] = QStringLiteral("select needle from t");
    rows[199990] = QStringLiteral("exec needle 1");
    memo->Lines().Assign(rows);

    const long reads = TEditorStrings::WholeTextReads();
    memo->SetRowCol(199995, 0);
    TfrmEditSearchBase::ShowHook = [](TfrmEditSearchBase* d) {
        d->cmbSearch->setEditText("needle");
        d->chkResearch->setChecked(true);
        d->btnFindNext->click();
    };
    run("actEditFind");
    EXPECT_EQ(memo->Row(), 5);
    EXPECT_EQ(memo->SelText(), "needle");
    run("actEditFindNext");
    EXPECT_EQ(memo->Row(), 199990);
    run("actEditFindNext"); // no hit below: round to the top
    EXPECT_EQ(memo->Row(), 5);
    EXPECT_EQ(TEditorStrings::WholeTextReads() - reads, 0);

    const long replaced = TEditorScreenStrings::RowsReplaced();
    TfrmEditSearchBase::ShowHook = [](TfrmEditSearchBase* d) {
        d->cmbSearch->setEditText("needle");
        d->cmbReplace->setEditText("pin");
        d->btnAllReplace->click();
    };
    run("actEditReplace");
    EXPECT_EQ(TEditorScreenStrings::RowsReplaced() - replaced, 2);
    EXPECT_EQ(TEditorStrings::WholeTextReads() - reads, 0);
    EXPECT_EQ(memo->Lines()[5], "select pin from t");
    EXPECT_EQ(memo->Lines()[199990], "exec pin 1");
    EXPECT_EQ(memo->Lines().Count(), 200000);
    EXPECT_EQ(memo->Row(), 199990); // the caret at the last replacement

    run("actEditUndo");
    EXPECT_EQ(memo->Lines()[5], "select needle from t");
    EXPECT_EQ(memo->Lines()[199990], "exec needle 1");
    EXPECT_EQ(memo->Lines().Count(), 200000);
}

// Replace-all keeps its results on wrapped rows, at the end of a text without a final line
// break, and for whole words at line starts and ends.
TEST_F(EditorCommands, ReplaceAllLineByLineKeepsWrappedRowsAndTheLastLine)
{
    struct Case {
        const char* text;
        bool wholeWord;
        const char* expect;
    };
    const Case cases[] = {
        {"ab ab\r\nxab\r\nab", false, "Z Z\r\nxZ\r\nZ"},
        {"ab ab\r\nxab\r\nab", true, "Z Z\r\nxab\r\nZ"},
        {"ab\r\n\r\nab\r\n", false, "Z\r\n\r\nZ\r\n"},
    };
    for (const Case& c : cases) {
        text(QString::fromLatin1(c.text));
        TfrmEditSearchBase::ShowHook = [&](TfrmEditSearchBase* d) {
            d->cmbSearch->setEditText("ab");
            d->cmbReplace->setEditText("Z");
            d->chkWholeWord->setChecked(c.wholeWord);
            d->btnAllReplace->click();
        };
        run("actEditReplace");
        EXPECT_EQ(memo->Lines().GetTextStr(), QString::fromLatin1(c.expect)) << c.text;
    }
    // A line wrapped over several rows is replaced as one line.
    memo->SetWordWrap(true);
    text(QString(300, u'a') + QStringLiteral(" needle ") + QString(300, u'b') + QStringLiteral("\r\nend"));
    ASSERT_GT(memo->InternalList().Count(), 3);
    TfrmEditSearchBase::ShowHook = [](TfrmEditSearchBase* d) {
        d->cmbSearch->setEditText("needle");
        d->cmbReplace->setEditText("pin");
        d->chkWholeWord->setChecked(false);
        d->btnAllReplace->click();
    };
    run("actEditReplace");
    EXPECT_EQ(memo->Lines().GetTextStr(), QString(300, u'a') + QStringLiteral(" pin ") + QString(300, u'b') + QStringLiteral("\r\nend"));
    memo->SetWordWrap(false);
}

// A jump to the end after an edit at the top parses the rows it shows and the rows of one
// block before them, not the text between: typed keys and Ctrl+End in a 200,000-row script.
TEST_F(EditorCommands, JumpToTheEndAfterAnEditAtTheTopParsesOnlyWhatItShows)
{
    QStringList rows;
    rows.reserve(200000);
    for (int i = 0; i < 200000; ++i)
        rows << QStringLiteral("select %1 as n from sys.objects /* c */ where object_id > %1").arg(i);
    memo->Lines().Assign(rows);
    memo->SetRowCol(0, 0);
    QApplication::processEvents();
    TEditorScreenStrings& store = memo->InternalList();
    type("x");
    QApplication::processEvents();
    store.ResetParsedRowCount();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(memo, &end);
    memo->grab();
    EXPECT_GE(memo->Row(), 199999);
    EXPECT_LE(store.ParsedRowCount(), 3 * memo->ScreenRows() + 512) << store.ParsedRowCount();
    // Page Down from the top after another edit: the same bound.
    memo->SetRowCol(0, 0);
    type("y");
    store.ResetParsedRowCount();
    QKeyEvent next(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(memo, &next);
    memo->grab();
    EXPECT_LE(store.ParsedRowCount(), 3 * memo->ScreenRows() + 512) << store.ParsedRowCount();
}

// The selection commands follow a selection however it was made: a double click on a word,
// Ctrl+A, Shift+Home and one Shift+Right each enable the text conversions and the jump to a
// definition at once, and a click that clears the selection disables them again.
TEST_F(EditorCommands, SelectionCommandsFollowEveryWayOfSelecting)
{
    const char* commands[] = {"actEditUpperCase", "actEditLowerCase", "actEditHanToZen", "actEditZenToHan",
                              "actEditJumpDefine"};
    auto enabled = [&] {
        QApplication::processEvents();
        QStringList off;
        for (const char* n : commands)
            if (!act(n)->isEnabled())
                off << n;
        return off.join(' ').toStdString();
    };
    auto clickAt = [&](QPoint p, QEvent::Type type) {
        QMouseEvent e(type, p, memo->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(memo->viewport(), &e);
    };
    auto keyPress = [&](int k, Qt::KeyboardModifiers m) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QCoreApplication::sendEvent(memo, &e);
    };
    auto clear = [&] {
        memo->SetRowCol(0, 2);
        memo->CleanSelection();
        QApplication::processEvents();
        ASSERT_FALSE(act("actEditUpperCase")->isEnabled());
    };
    text("select customer from t\r\nselect 2\r\n");
    memo->resize(600, 300);
    QApplication::processEvents();
    // A double click on "customer" (row 0, column 9).
    clear();
    const QPoint word(memo->LeftMargin() + memo->ColWidth() * 9 + memo->ColWidth() / 2,
                      memo->TopMargin() + memo->RowHeight() / 2);
    clickAt(word, QEvent::MouseButtonPress);
    clickAt(word, QEvent::MouseButtonRelease);
    clickAt(word, QEvent::MouseButtonDblClick);
    clickAt(word, QEvent::MouseButtonRelease);
    ASSERT_EQ(memo->SelText(), "customer");
    EXPECT_EQ(enabled(), "") << "double click";
    clear();
    keyPress(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(memo->Selected());
    EXPECT_EQ(enabled(), "") << "Ctrl+A";
    clear();
    memo->SetRowCol(0, 6);
    keyPress(Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_TRUE(memo->Selected());
    EXPECT_EQ(enabled(), "") << "Shift+Home";
    clear();
    keyPress(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(memo->Selected());
    EXPECT_EQ(enabled(), "") << "Shift+Right";
    // A click elsewhere clears it.
    clickAt(QPoint(memo->LeftMargin() + 2, memo->TopMargin() + memo->RowHeight() * 3 / 2), QEvent::MouseButtonPress);
    clickAt(QPoint(memo->LeftMargin() + 2, memo->TopMargin() + memo->RowHeight() * 3 / 2), QEvent::MouseButtonRelease);
    ASSERT_FALSE(memo->Selected());
    QApplication::processEvents();
    EXPECT_FALSE(act("actEditUpperCase")->isEnabled());
}

// Ctrl+O in the SQL editor jumps to the definition of the selected name, as the editor popup's
// entry shows; outside an editor the key does nothing.
TEST_F(EditorCommands, CtrlOInTheEditorJumpsToTheDefinition)
{
    int jumps = 0;
    QObject::connect(act("actEditJumpDefine"), &QAction::triggered, [&] { ++jumps; });
    SetCommandHandler("actEditJumpDefine", [](IConnectionWindow*) {});
    text("select * from Customers\r\n");
    memo->SetRowCol(0, 14);
    QKeyEvent sel(QEvent::KeyPress, Qt::Key_End, Qt::ShiftModifier);
    QCoreApplication::sendEvent(memo, &sel);
    QApplication::processEvents();
    ASSERT_EQ(memo->SelText(), "Customers");
    ASSERT_TRUE(act("actEditJumpDefine")->isEnabled());
    EXPECT_TRUE(qvtest::pressKey(memo, Qt::Key_O, Qt::ControlModifier));
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(memo->Lines()[0], "select * from Customers"); // the editor got no key
    // The popup names the key.
    bool shown = false;
    for (QAction* a : main->popEditor()->actions())
        if (a->text() == QStringLiteral("定義情報ジャンプ"))
            shown = a->shortcut() == QKeySequence(QStringLiteral("Ctrl+O"));
    EXPECT_TRUE(shown);
    // The 編集 menu names the same key, and its entry jumps from the editor.
    QAction* menuJump = nullptr;
    for (QAction* a : main->menu(QStringLiteral("mnuEdit"))->actions())
        if (a->text().startsWith(QStringLiteral("定義情報ジャンプ")))
            menuJump = a;
    ASSERT_TRUE(menuJump);
    EXPECT_EQ(menuJump->text(), QStringLiteral("定義情報ジャンプ\tCtrl+O"));
    EXPECT_TRUE(menuJump->isEnabled());
    emit main->menu(QStringLiteral("mnuEdit"))->aboutToShow();
    main->menu(QStringLiteral("mnuEdit"))->popup(main->mapToGlobal(QPoint(10, 30)));
    QApplication::processEvents();
    qvtest::saveGrab(main->menu(QStringLiteral("mnuEdit")), "edit_menu_jump_key");
    main->menu(QStringLiteral("mnuEdit"))->setActiveAction(menuJump);
    qvtest::pressKey(main->menu(QStringLiteral("mnuEdit")), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(jumps, 2);
    memo->setFocus();
    QApplication::processEvents();
    // The database box of the window has the focus: no jump.
    sql->cmbDatabase->setFocus();
    QApplication::processEvents();
    qvtest::pressKey(sql->cmbDatabase, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(jumps, 2);
    SetCommandHandler("actEditJumpDefine", {});
}

// The frame's font-size box follows the editor when the editor options change its font.
TEST_F(EditorCommands, FontSizeBoxFollowsTheEditorOptions)
{
    const auto saved = prpEditor;
    ASSERT_EQ(sql->fraMemo->spnFontSize->value(), memo->font().pointSize());
    const int size = memo->font().pointSize() + 5;
    InstallOptionCommands(*main); // as the program does at start
    qvtest::whenModal([size](QWidget* w) {
        auto* dlg = qobject_cast<TfrmEditorOption*>(w);
        ASSERT_TRUE(dlg);
        dlg->spins.value("FontSize")->setValue(size);
        dlg->btnOk->click();
    });
    run("actToolEditorOption");
    QApplication::processEvents();
    EXPECT_EQ(memo->font().pointSize(), size);
    EXPECT_EQ(sql->fraMemo->spnFontSize->value(), size);
    prpEditor = saved;
}

// Keys in one long line with word wrap on cost the rows around the caret, not the rest of the
// line: typed characters and a Backspace in the middle of a minified script of 400,000
// characters each rewrite about a screen of rows, and the window's text is the edited line.
TEST_F(EditorCommands, KeysInALongWrappedLineRewriteOnlyTheRowsAroundTheCaret)
{
    QString line;
    for (int i = 0; line.size() < 400000; ++i)
        line += QStringLiteral("select a%1,b from t where id=%1;").arg(i);
    memo->Lines().Assign(QStringList{line});
    memo->SetWordWrap(true);
    QApplication::processEvents();
    const int rows = memo->ListCount();
    ASSERT_GT(rows, 1000);
    memo->SetRowCol(rows / 2, 10);
    const int offset = memo->ColToChar(rows / 2, 10);
    const long written = TEditorScreenStrings::RowsWritten();
    for (const char* k : {"a", "b", "c"})
        qvtest::pressKey(memo, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(k));
    qvtest::pressKey(memo, Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_LE(TEditorScreenStrings::RowsWritten() - written, 4 * (memo->ScreenRows() + 12));
    EXPECT_EQ(memo->Lines().Count(), 1);
    EXPECT_EQ(memo->Lines()[0], QString(line).insert(offset, "ab"));
}

// Units a step read: handed to the highlighting scanner, walked for columns, copied out of the
// rows and tokenised by the quick row scan.
long UnitsRead()
{
    return TFountainParser::UnitsGiven() + ColumnUnitsWalked() + TEditorScreenStrings::RowUnitsRead()
           + TEditorParser::QuickScannedChars();
}

// Keys in one long line cost what the rows around the caret and the screen cost, not the line:
// in a minified script of 1 MB and of 16 MB in one line, word wrap off (the line is one row)
// and on, a character typed, Backspace and Delete near the line's start and far into it, each
// key with what it posts and its repaint, read as many units at 16 MB as at 1 MB, the text is
// the edited one and Ctrl+Z gives the line back.
TEST_F(EditorCommands, KeysInALongLineReadTheSameWhateverItsLength)
{
    struct Worst {
        long units = 0;
        QString line;
    };
    const auto run = [&](int mb, bool wrap) {
        QString line;
        for (int i = 0; line.size() < mb * 1024 * 1024; ++i)
            line += QStringLiteral("select o.name,N'顧客%1' as c from t where id=%1;").arg(i);
        // Each key starts from an editor whose idle highlighting walk has finished (the walk
        // runs by the clock, a slice at a time: what it left undone would vary the key's work).
        const auto settle = [&] {
            QApplication::processEvents();
            for (int i = 0; i < 100000 && memo->ParseAheadPending(); ++i)
                QApplication::processEvents();
        };
        memo->SetWordWrap(wrap);
        memo->Lines().SetTextStr(line);
        settle();
        memo->viewport()->repaint();
        // Far into the line: column 5,000 of the row, or the middle row of the wrapped line.
        const int farRow = wrap ? memo->ListCount() / 2 : 0, farCol = wrap ? 7 : 5000;
        Worst w;
        QString expected = line;
        for (const auto [row, col] : {std::pair{0, 3}, std::pair{farRow, farCol}}) {
            memo->SetRowCol(row, col);
            memo->viewport()->repaint();
            settle();
            const int at = memo->ColToChar(row, col);
            for (int k = 0; k < 3; ++k) {
                const long before = UnitsRead();
                switch (k) {
                case 0: qvtest::pressKey(memo, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")); break;
                case 1: qvtest::pressKey(memo, Qt::Key_Delete); break;
                case 2: qvtest::pressKey(memo, Qt::Key_Backspace); break;
                }
                // The key, what it posted and its repaint; the idle highlighting walk that runs
                // after it, a slice at a time while no key waits, is not the key's.
                QCoreApplication::sendPostedEvents();
                memo->viewport()->repaint();
                w.units = std::max(w.units, UnitsRead() - before);
                settle();
            }
            // q typed, the character after it deleted, then q erased: one character less.
            expected.remove(at, 1);
        }
        w.line = memo->Lines().GetTextStr();
        EXPECT_EQ(w.line, expected) << mb << " MB, wrap " << wrap;
        // Ctrl+Z for each of the six keys gives the line back.
        for (int k = 0; k < 6; ++k)
            qvtest::pressKey(memo, Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(memo->Lines().GetTextStr(), line) << mb << " MB, wrap " << wrap;
        return w;
    };
    for (const bool wrap : {false, true}) {
        const Worst small = run(1, wrap), large = run(16, wrap);
        EXPECT_LE(large.units, small.units + 2000) << "wrap " << wrap;
        EXPECT_LT(large.units, 200000) << "wrap " << wrap;
        RecordProperty(wrap ? "worst_key_units_wrap_on" : "worst_key_units_wrap_off", int(large.units));
    }
}

// The first key after the caret is placed in the middle of a long wrapped line, before the idle
// highlighting walk has reached it: the placement's paint parses the shown rows, and the key
// parses the rows around the caret, a few screens at most, not the line above or below it.
TEST_F(EditorCommands, AFirstKeyInTheMiddleOfAWrappedLineParsesTheRowsAroundIt)
{
    QString line;
    for (int i = 0; line.size() < 4 * 1024 * 1024; ++i)
        line += QStringLiteral("select o.name,N'顧客%1' as c /* n */ from t where id=%1;").arg(i);
    memo->SetWordWrap(true);
    memo->Lines().SetTextStr(line);
    memo->viewport()->repaint();
    TEditorScreenStrings& rows = memo->InternalList();
    const int middle = memo->ListCount() / 2;
    ASSERT_GT(middle, 10000);
    ASSERT_TRUE(rows.RowStatePending(middle)); // the walk has not been there
    memo->SetRowCol(middle, 7);
    memo->viewport()->repaint();
    const int at = memo->ColToChar(middle, 7);
    const qint64 parsed = rows.ParsedRowCount();
    const long units = UnitsRead();
    qvtest::pressKey(memo, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QCoreApplication::sendPostedEvents();
    memo->viewport()->repaint();
    EXPECT_LE(rows.ParsedRowCount() - parsed, 4 * memo->ScreenRows());
    EXPECT_LT(UnitsRead() - units, 100000);
    EXPECT_EQ(memo->Lines().GetTextStr(), QString(line).insert(at, u'q'));
}

// Keys typed in a long line cut at 80 columns, then Page Down through the whole line, Ctrl+End
// and Page Up back to the top: every screen the user sees shows each row of the line but its
// last 80 characters wide, the text is the typed one, and Ctrl+Z gives back the line.
TEST_F(EditorCommands, PagingThroughALongWrappedLineAfterKeysShowsFullRows)
{
    QString line;
    for (int i = 0; line.size() < 200000; ++i)
        line += QStringLiteral("select a%1,b from t where id=%1;").arg(i);
    memo->Lines().Assign(QStringList{line});
    memo->WrapOption().SetWrapByte(80); // the editor options' wrap width
    memo->SetWordWrap(true);
    QApplication::processEvents();
    ASSERT_FALSE(memo->WrapOption().WordBreak());
    qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
    qvtest::pressKey(memo, Qt::Key_Right);
    for (const char* k : {"a", "b", "c"})
        qvtest::pressKey(memo, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(k));
    QApplication::processEvents();
    auto seenRowsAreFull = [&](const char* where) {
        const int last = std::min(memo->TopRow() + memo->ScreenRows(), memo->ListCount() - 1);
        for (int r = memo->TopRow(); r <= last; ++r) {
            if (memo->GetRowAttribute(r) == raWrapped) {
                ASSERT_EQ(memo->GetRowString(r).size(), 80) << where << ": row " << r << " under top " << memo->TopRow();
            }
        }
    };
    int pages = 0;
    for (int before = -1; memo->TopRow() != before; ++pages) {
        before = memo->TopRow();
        qvtest::pressKey(memo, Qt::Key_PageDown);
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(seenRowsAreFull("Page Down"));
    }
    EXPECT_GT(pages, 2500 / memo->ScreenRows());
    qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
    qvtest::pressKey(memo, Qt::Key_Delete);
    qvtest::pressKey(memo, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(seenRowsAreFull("Ctrl+End"));
    for (int before = -1; memo->TopRow() != before;) {
        before = memo->TopRow();
        qvtest::pressKey(memo, Qt::Key_PageUp);
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(seenRowsAreFull("Page Up"));
    }
    EXPECT_EQ(memo->TopRow(), 0);
    qvtest::saveGrab(main.get(), QStringLiteral("sql_long_line_paged"));
    EXPECT_EQ(memo->Lines().Count(), 1);
    EXPECT_EQ(memo->Lines()[0], QString(line).insert(1, "abc").remove(0, 1));
    for (int i = 0; i < 4; ++i)
        qvtest::pressKey(memo, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(memo->Lines()[0], line);
}

// Keys in a long line cut at 80 columns leave rows further down cut where the old rows were cut.
// Whatever the user does next in the SQL window, the rows shown are those of a wrap of the line:
// Ctrl+Z with a redo waiting and Page Down, the window dragged taller and wider, Page Down through the
// whole line with the editor left idle after each screen, which then re-wraps nothing. Ctrl+Z gives back the
// line, and re-wrapping does not mark the text changed.
TEST_F(EditorCommands, LongWrappedLineShowsFullRowsAfterUndoResizeAndIdle)
{
    QString line;
    for (int i = 0; line.size() < 200000; ++i)
        line += QStringLiteral("select a%1,b from t where id=%1;").arg(i);
    main->resize(1000, 1100);
    auto* sub = qobject_cast<QMdiSubWindow*>(sql->parentWidget());
    ASSERT_TRUE(sub);
    sub->showNormal();
    sub->setGeometry(0, 0, 800, 380);
    memo->Lines().Assign(QStringList{line});
    memo->WrapOption().SetWrapByte(80);
    memo->SetWordWrap(true);
    QApplication::processEvents();
    TEditorScreenStrings& store = memo->InternalList();
    // What the user sees against the rows of a fresh wrap of the window's text.
    auto shownRowsAreWrapped = [&](const char* where) {
        TEditorScreenStrings fresh;
        fresh.WrapOption().Assign(memo->WrapOption());
        fresh.SetWordWrap(true);
        fresh.SetText(memo->Lines()[0]);
        const int last = std::min(memo->TopRow() + memo->ScreenRows(), memo->ListCount() - 1);
        for (int r = memo->TopRow(); r <= last; ++r)
            ASSERT_EQ(memo->GetRowString(r), fresh.Get(r)) << where << ": row " << r << " under top " << memo->TopRow();
    };
    auto typeKeys = [&](const char* keys) {
        for (const char* k = keys; *k; ++k)
            qvtest::pressKey(memo, Qt::Key_A, Qt::NoModifier, QString(QChar(*k)));
    };
    // The editor left idle until its walk is done, as when the user reads the screen.
    auto idle = [&] {
        QApplication::processEvents();
        for (int i = 0; i < 1000000 && memo->ParseAheadPending(); ++i)
            QApplication::processEvents();
        ASSERT_FALSE(memo->ParseAheadPending());
    };
    auto pageDown = [&](int pages, const char* where, bool reading = false) {
        for (int i = 0; i < pages; ++i) {
            qvtest::pressKey(memo, Qt::Key_PageDown);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
            ASSERT_NO_FATAL_FAILURE(shownRowsAreWrapped(where));
            if (reading) {
                ASSERT_NO_FATAL_FAILURE(idle());
            }
        }
    };
    // Keys at the start, one of them taken back: Page Down shows the rows below with a redo
    // waiting, and Ctrl+Y brings the key back.
    qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
    qvtest::pressKey(memo, Qt::Key_Right);
    typeKeys("ab");
    ASSERT_EQ(memo->Lines()[0], QString(line).insert(1, "ab"));
    qvtest::pressKey(memo, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(memo->Lines()[0], QString(line).insert(1, "a"));
    ASSERT_NO_FATAL_FAILURE(pageDown(6, "Page Down after Ctrl+Z"));
    qvtest::pressKey(memo, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(memo->Lines()[0], QString(line).insert(1, "ab"));
    ASSERT_NO_FATAL_FAILURE(shownRowsAreWrapped("Ctrl+Y"));

    // A key at the top of a short window, then the window dragged taller.
    qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
    typeKeys("c");
    const int rows = memo->ScreenRows();
    sub->resize(800, main->mdiArea()->viewport()->height()); // dragged down to the area's bottom
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    ASSERT_GT(memo->ScreenRows(), rows + 15);
    ASSERT_NO_FATAL_FAILURE(shownRowsAreWrapped("window taller"));
    sub->resize(main->mdiArea()->viewport()->size()); // and wider: whole rows in sight
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    ASSERT_NO_FATAL_FAILURE(shownRowsAreWrapped("window wider"));
    qvtest::saveGrab(main.get(), QStringLiteral("sql_long_line_taller"));

    // A key, then the editor left idle: paging through the whole line re-wraps nothing.
    typeKeys("d");
    const QString typed = QString(line).insert(1, "ab").insert(0, "cd");
    ASSERT_EQ(memo->Lines()[0], typed);
    memo->SetModified(false); // as after a save
    ASSERT_NO_FATAL_FAILURE(idle());
    const long written = TEditorScreenStrings::RowsWritten();
    for (int before = -1; memo->TopRow() != before;) {
        before = memo->TopRow();
        ASSERT_NO_FATAL_FAILURE(pageDown(1, "Page Down after idle", true));
    }
    EXPECT_GE(memo->TopRow() + memo->ScreenRows(), store.Count() - 1);
    EXPECT_EQ(TEditorScreenStrings::RowsWritten() - written, 0);
    EXPECT_EQ(memo->Lines()[0], typed);
    EXPECT_FALSE(memo->Modified());

    for (int i = 0; i < 4; ++i)
        qvtest::pressKey(memo, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(memo->Lines()[0], line);
    ASSERT_NO_FATAL_FAILURE(shownRowsAreWrapped("Ctrl+Z of every key"));
}

TEST_F(EditorCommands, BoxSelectedByShiftKeysKeepsItsFirstRowWhateverTheOrder)
{
    // 矩形選択モード from the 編集 menu by keys, then a box grown by Shift and the arrows from
    // the second column of the first row: down first or right first, the box is the same, and
    // Ctrl+C copies each of its rows. A box without width yet is no selection, but it goes on
    // from its anchor.
    const struct {
        const char* what;
        QList<int> keys;
    } orders[] = {
        {"down, down, right, right", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right}},
        {"right, right, down, down", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down}},
        {"down, right, down, right", {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right}},
        {"down, up, down, down, right, right", {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right,
                                                Qt::Key_Right}},
    };
    qvtest::pressKey(memo, Qt::Key_E, Qt::AltModifier, QStringLiteral("e"));
    QApplication::processEvents();
    QMenu* edit = main->menu(QStringLiteral("mnuEdit"));
    ASSERT_EQ(QApplication::activePopupWidget(), edit);
    qvtest::pressKey(edit, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::processEvents();
    ASSERT_EQ(memo->SelectionMode(), smBox);
    ASSERT_EQ(QApplication::focusWidget(), memo);
    for (const auto& o : orders) {
        SCOPED_TRACE(o.what);
        text("abcd\r\nefgh\r\nijkl\r\n");
        qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
        qvtest::pressKey(memo, Qt::Key_Right);
        for (int k : o.keys)
            qvtest::pressKey(memo, k, Qt::ShiftModifier);
        EXPECT_EQ(memo->SelectionMode(), smBox);
        QApplication::clipboard()->clear();
        qvtest::pressKey(memo, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "bc\r\nfg\r\njk\r\n");
        // Esc leaves the box as it is; Delete takes it out of every row.
        qvtest::pressKey(memo, Qt::Key_Escape);
        qvtest::pressKey(memo, Qt::Key_Delete);
        EXPECT_EQ(memo->Lines().ToStringList(), (QStringList{"ad", "eh", "il"}));
    }
    // A box whose left edge falls on the second cell of an emoji leaves the emoji out: a
    // character belongs to a box by its first column.
    text(QStringLiteral("ab") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("cd\r\nabxycd\r\n"));
    qvtest::pressKey(memo, Qt::Key_Down);
    for (int i = 0; i < 3; ++i)
        qvtest::pressKey(memo, Qt::Key_Right);
    for (int k : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Right})
        qvtest::pressKey(memo, k, Qt::ShiftModifier);
    QApplication::clipboard()->clear();
    qvtest::pressKey(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "c\r\nyc\r\n");
    // After typing, Shift+Right anchors anew at the caret: what was typed is not taken in.
    text("abcd\r\nefgh\r\n");
    qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
    qvtest::pressKey(memo, Qt::Key_Down, Qt::ShiftModifier);
    qvtest::pressKey(memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    qvtest::pressKey(memo, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(memo->SelText(), "e\r\n");
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

TEST_F(EditorCommands, MacroRecordButtonOfTheEditorsToolBarLeavesTheKeysToTheEditor)
{
    // Recording started and stopped by a click on the button of the SQL window's edit tool bar:
    // the editor keeps the keyboard, so the keys typed in between are the macro, and a run of
    // it types them again.
    text("");
    QAction* rec = sql->fraMemo->findChild<QAction*>("actEditMacroRec");
    ASSERT_TRUE(rec);
    QWidget* button = sql->fraMemo->tlbHeader->widgetForAction(rec);
    ASSERT_TRUE(button && button->isVisible());
    ClickAsTheWindowSystem(button);
    EXPECT_EQ(SharedMacroList().Status(), msRecording);
    EXPECT_EQ(QApplication::focusWidget(), memo);
    for (const QChar c : QStringLiteral("ab"))
        qvtest::pressKey(QApplication::focusWidget(), Qt::Key_A + (c.unicode() - u'a'), Qt::NoModifier, QString(c));
    ClickAsTheWindowSystem(button);
    EXPECT_EQ(SharedMacroList().Status(), msWaiting);
    EXPECT_EQ(QApplication::focusWidget(), memo);
    EXPECT_EQ(memo->Lines().GetTextStr(), "ab");
    run("actEditMacroExec");
    EXPECT_EQ(memo->Lines().GetTextStr(), "abab");
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}
