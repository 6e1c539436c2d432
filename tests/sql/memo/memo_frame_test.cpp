/*
 * Drives the SQL editor frame through real Qt events, actions and clicks, and reads the outcome
 * from its public widgets. The tests build their own frame, on its own or inside a form, and some
 * add a main window or a connection window to see how the frame binds to them. Database access
 * runs on a scripted session, files live in temporary folders, and dialogs are answered by a hook
 * installed before the call that opens them. Options such as qvOption, prpEditor and MemoOption
 * are globals shared by the tests, so they must be set before the frame reads them. The frame
 * takes its editor settings and its owner window in ShowData, which several tests leave out on
 * purpose to see the bare defaults.
 */
#include "sql/memo_frame.h"
#include "services/main_actions.h"

#include "support/modal_helper.h"

#include "services/connection_window_iface.h"
#include "services/editor_settings.h"
#include "shell/main_window.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvform.h"
#include "editor/sqlmemo/key_macro.h"
#include "editor/sqlmemo/memo_settings.h"
#include "editor/editor_strings.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/messages.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QDir>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

// Follows one code-assist request from the event to the visible list: the frame asks
// CodeAssistContext for a query, database, schema and version, the scripted session answers the
// catalog reads, and the rows end up as captions in the list hung on the editor.
TEST(MemoFrame, CodeAssistRequestShowsTheProviderRows)
{
    auto session = std::make_shared<ScriptedSession>();
    Connection conn;
    conn.SetDriver(session);
    conn.Open();
    Query query;
    query.SetConnection(&conn);
    const auto name = column("name", "nvarchar(128)");
    auto& f = session->fixture();
    f.exact("select serverproperty('Edition')").returns({column("", "nvarchar(128)")}, {{"Developer Edition (64-bit)"}});
    f.pattern("use \\[.*\\]");
    // The look-ups that check whether one name exists describe their column but return no row, so
    // the list is filled just from the three listing rules at the end of the script: databases,
    // schemas, and tables with views.
    f.pattern("select name from (master\\.dbo\\.sysdatabases|sys\\.databases) where has_dbaccess\\(name\\) = 1 and name = \\?").returns({name}, {});
    f.pattern("select name from sys\\.schemas where name = \\?").returns({name}, {});
    f.pattern("select name from sysobjects where xtype in \\(N'U', N'S', N'V'\\).*").returns({name}, {});
    f.pattern("select a\\.base_object_name .*").returns({column("base_object_name", "nvarchar(1035)")}, {});
    f.pattern("select name from sysobjects where xtype in \\(N'P', N'RF'.*").returns({name}, {});
    f.pattern("select name from sysusers where name = \\?").returns({name}, {});
    f.pattern("select name from sysobjects where .*user_name\\(uid\\).*").returns({name}, {});
    f.exact("select name from master.dbo.sysdatabases where has_dbaccess(name) = 1").returns({name}, {{"master"}, {"SalesDemo"}});
    f.pattern(".*select name from sys\\.schemas order by name").returns({name}, {{"dbo"}, {"sales"}});
    f.pattern("select name, xtype, case .*").returns({name, column("xtype", "char(2)"), column("Sort", "int")},
                                                    {{"Customers", "U ", 1}, {"vOrders", "V ", 2}});

    TfraMemo frame;
    frame.resize(600, 400);
    frame.show();
    QString database;
    // The callback fills in the request and returns true to let it go ahead; the second half of
    // the test swaps in one that returns false to refuse it.
    frame.CodeAssistContext = [&](CodeAssistRequest& r) {
        r.query = &query;
        r.database = database = "SalesDemo";
        r.schema = "dbo";
        r.dbVer = 15;
        return true;
    };
    frame.txtSQL->Lines().Assign({"select * from "});
    // "select * from " is 14 characters long, so column 14 puts the caret right behind the
    // trailing blank, where an object name would be typed.
    frame.txtSQL->SetRowCol(0, 14);

    // sendEvent delivers before it returns, so the list can be checked on the next line without
    // running the event loop.
    QCoreApplication::sendEvent(&frame, new MessageEvent(WM_CODEASSIST, 10, 20));
    ASSERT_TRUE(frame.txtSQL->CodeAssist);
    TqvCodeAssist* list = frame.txtSQL->CodeAssist;
    EXPECT_TRUE(list->CaptionList.contains("Customers"));
    EXPECT_TRUE(list->CaptionList.contains("vOrders"));
    EXPECT_TRUE(list->CaptionList.contains("SalesDemo"));
    EXPECT_GT(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("オブジェクト名"));
    // The first list has to go before the second request, or the check that no list is shown would
    // still see this one.
    delete list;

    // Without a connection the request shows nothing and sends nothing.
    frame.CodeAssistContext = [](CodeAssistRequest&) { return false; };
    // Taken just before the second request: an unchanged count shows that the refusal comes before
    // any statement reaches the session.
    const auto sent = session->statements().size();
    QCoreApplication::sendEvent(&frame, new MessageEvent(WM_CODEASSIST, 10, 20));
    EXPECT_FALSE(frame.txtSQL->CodeAssist);
    EXPECT_EQ(session->statements().size(), sent);
}

TEST(MemoFrame, OpenAndSaveRoundTripInUtf8WithoutByteOrderMark)
{
    qvOption.Encoding = 2;
    QTemporaryDir dir;
    const QString a = dir.filePath("a.sql"), b = dir.filePath("b.sql");
    // The files are opened without the Text flag, so the CR LF pairs and the UTF-8 bytes land on
    // disk exactly as written here. Each QFile closes at the end of its pass, which flushes the
    // data before the frame reads it.
    for (const auto& [path, text] : {std::pair{a, QByteArray("select N'日本語'\r\n")}, std::pair{b, QByteArray("go\r\nselect 2\r\n")}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    TfraMemo frame;
    // Set first so that the later check proves that opening clears the flag, and not merely that
    // it was never set.
    frame.txtSQL->SetModified(true);
    // The second argument is the file the frame claims afterwards. The list is handed over as b,
    // a, yet the text has the single line of a.sql followed by the two lines of b.sql.
    frame.OpenFiles({b, a}, b); // loaded in name order
    EXPECT_EQ(frame.txtSQL->Lines().ToStringList(), (QStringList{QStringLiteral("select N'日本語'"), "go", "select 2"}));
    EXPECT_EQ(frame.OpenFilePath(), b);
    EXPECT_EQ(frame.lblFileName->text(), b);
    EXPECT_FALSE(frame.txtSQL->Modified());

    const QString c = dir.filePath("c.sql");
    frame.txtSQL->SetModified(true);
    frame.WriteFile(c);
    EXPECT_FALSE(frame.txtSQL->Modified());
    QFile in(c);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // These three bytes are the UTF-8 byte order mark; the next check then makes sure the Japanese
    // text itself was stored as UTF-8.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.startsWith(QStringLiteral("select N'日本語'").toUtf8()));

    // A fresh frame reads the saved file back, so equal lines can come only from the disk and not
    // from text the first frame still holds.
    TfraMemo again;
    again.OpenFiles({c}, c);
    EXPECT_EQ(again.txtSQL->Lines().ToStringList(), frame.txtSQL->Lines().ToStringList());
}

// Saving over the opened file when it cannot be written keeps the notice and adds the system's
// reason; the editor stays modified.
TEST(MemoFrame, FailedSaveSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.sql");
    {
        // The block ends the life of the QFile, so the file is closed and complete before it is
        // opened in the frame.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("select 1\r\n");
    }
    TfraMemo frame;
    frame.OpenFiles({path}, path);
    // The file must go first, since a folder cannot be made under a name that is still taken.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(dir.path()).mkdir("a.sql")); // a folder where the file was: no write can succeed
    frame.txtSQL->SetModified(true);
    QString shown;
    // SaveFile blocks in the message box, so the hook has to be in place before the call. It
    // closes whatever modal window appears, message box or not, so that the test does not hang on
    // an unexpected one.
    qvtest::whenModal([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            shown = box->text();
        w->close();
    });
    frame.SaveFile();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ファイルが使用中です。\n"))) << shown.toStdString();
    // The reason comes from the system and its wording varies, so the test asks only that
    // something follows the fixed notice.
    EXPECT_GT(shown.size(), QStringLiteral("ファイルが使用中です。\n").size()) << shown.toStdString();
    EXPECT_TRUE(frame.txtSQL->Modified());
}

TEST(MemoFrame, RendersHeaderAndEditor)
{
    TfraMemo frame;
    frame.resize(640, 300);
    frame.txtSQL->Lines().Assign({"select * from Customers", "go"});
    frame.show();
    QCoreApplication::processEvents();
    // The picture is written only when this variable names a folder; the checks run the same
    // either way.
    const QString out = qEnvironmentVariable("QORVEL_GRAB_DIR");
    if (!out.isEmpty())
        frame.grab().save(out + "/memo_frame.png");
    EXPECT_TRUE(frame.actSaveFile->isEnabled());
    frame.txtSQL->Lines().Clear();
    EXPECT_FALSE(frame.actSaveNewFile->isEnabled());
}

// ---- header, settings, palette, zoom ------------------------------------------------------------

namespace {

// Returns the object names in toolbar order without the separators, so comparing with a list
// checks the order as well as the presence of the buttons.
QStringList headerActions(const TfraMemo& frame)
{
    QStringList out;
    for (QAction* a : frame.tlbHeader->actions())
        if (!a->isSeparator())
            out << a->objectName();
    return out;
}

// The delta goes in as the angle delta, which Qt counts in eighths of a degree: 120 is one notch
// of a common mouse wheel, positive when turned away from the user. The pixel delta stays empty.
// An event on the stack is fine here because sendEvent, unlike postEvent, does not take ownership.
void sendWheel(QWidget* target, int delta, Qt::KeyboardModifiers mods)
{
    const QPointF pos(10, 10);
    QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &e);
}

} // namespace

TEST(MemoFrame, HeaderRunsTheMainWindowCommandsInOrder)
{
    const QStringList expected = {
        "actSaveNewFile", "actEditUndo", "actEditRedo", "actEditFind", "actEditFindNext", "actEditFindPrev",
        "actEditReplace", "actEditFindClear", "actEditJump", "actEditUpperCase", "actEditLowerCase", "actEditHanToZen",
        "actEditZenToHan", "actEditIndentF", "actEditIndentR", "actEditComment", "actEditFormat", "actEditMacroRec",
        "actEditMacroExec", "actEditMacroSave", "actEditMacroLoad", "actEditJumpDefine", "actViewField",
        "actOpenSqlTemplate", "actOpenEditOption"};
    {
        // Without a main window the buttons are there with their pictures and do nothing.
        TfraMemo frame;
        EXPECT_EQ(headerActions(frame), expected);
        for (QAction* a : frame.tlbHeader->actions())
            if (!a->isSeparator()) {
                EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << a->objectName().toStdString();
                EXPECT_FALSE(a->text().contains(u'&')) << a->objectName().toStdString();
            }
        EXPECT_EQ(frame.actOpenEditOption->text(), QStringLiteral("エディタオプション"));
        // There is no result to compare: the point is that triggering a button returns quietly
        // when no main window exists to carry out the command.
        frame.findChild<QAction*>("actEditUpperCase")->trigger();
    }

    // The commands whose windows live elsewhere answer here without a dialog.
    for (const char* n : {"actEditUpperCase", "actViewTemplate", "actToolEditorOption"})
        SetCommandHandler(n, [](IConnectionWindow*) {});
    // The main window comes before the frame, in contrast to the block above, so that the buttons
    // find actions to run and to follow.
    TfrmMain main;
    TfraMemo frame;
    // Each pair holds the name of the frame's button and the name of the main window's action
    // behind it. The names are equal in the first pair and differ in the other two, so both kinds
    // of mapping are covered.
    for (const auto& [own, target] : {std::pair{"actEditUpperCase", "actEditUpperCase"},
                                      std::pair{"actOpenSqlTemplate", "actViewTemplate"},
                                      std::pair{"actOpenEditOption", "actToolEditorOption"}}) {
        QAction* t = main.action(target);
        // Qt ignores trigger on a disabled action, so the target is enabled before its runs are
        // counted.
        t->setEnabled(true);
        int runs = 0;
        const auto c = QObject::connect(t, &QAction::triggered, [&] { ++runs; });
        QAction* a = frame.findChild<QAction*>(own);
        ASSERT_TRUE(a) << own;
        a->trigger();
        EXPECT_EQ(runs, 1) << own;
        // The button follows the command's state; a disabled command is not run.
        t->setEnabled(false);
        EXPECT_FALSE(a->isEnabled()) << own;
        a->trigger();
        EXPECT_EQ(runs, 1) << own;
        // The lambda refers to runs, which ends with this pass of the loop while the action lives
        // on, so the connection must not outlast it.
        QObject::disconnect(c);
    }
    // Handlers are registered by name and not per window, so the stubs are replaced by empty
    // handlers before the test ends.
    for (const char* n : {"actEditUpperCase", "actViewTemplate", "actToolEditorOption"})
        SetCommandHandler(n, {});
}

TEST(MemoFrame, ShowDataAppliesTheEditorSettingsInAChildWindow)
{
    // ShowData reads these globals, so the test works on them directly and puts the copies back at
    // the end. The body keeps to EXPECT, because a failing ASSERT would return before the restore.
    const auto savedEditor = prpEditor;
    const auto savedMemo = MemoOption;
    auto setOptions = [](bool showPalette) {
        prpEditor.Font.Size = 14;
        prpEditor.Caret.FreeCaret = true;
        MemoOption.CodeAssistCallOfDot = false;
        MemoOption.CodeAssistDelayShow = false;
        MemoOption.CodeAssistDelayTime = 1234;
        MemoOption.ShowToolPalette = showPalette;
    };
    setOptions(true);

    // Outside a child window nothing happens.
    QWidget plain;
    // The parent is a plain QWidget and not a TqvForm, so ShowData leaves the frame as built: no
    // macro list, and size 10 although the settings now say 14.
    auto* loose = new TfraMemo(&plain);
    loose->ShowData();
    EXPECT_EQ(loose->txtSQL->MacroList(), nullptr);
    EXPECT_EQ(loose->spnFontSize->value(), 10);

    for (const bool showPalette : {true, false}) {
        TfrmMain main; // reads the stored options
        // Has to come after the main window, whose construction loads the stored options over the
        // values set earlier.
        setOptions(showPalette);
        TqvForm form(nullptr);
        auto* frame = new TfraMemo(&form);
        (new QVBoxLayout(&form))->addWidget(frame);
        // This line and the next put the frame in a state ShowData must undo: the Alt flag has to
        // be cleared, and the clicked convert section has to end up closed with the object tree
        // open.
        frame->txtSQL->KeyDownAltKey = true;
        frame->cpnlConvert->Header()->click();
        frame->ShowData();
        TqvMemo* m = frame->txtSQL;
        // Compares addresses: the editor must use the one shared macro list and not a copy of it.
        EXPECT_EQ(m->MacroList(), &SharedMacroList());
        EXPECT_EQ(MemoPopupMenu(*m), main.popEditor());
        EXPECT_FALSE(m->CodeAssistCallOfDot);
        EXPECT_FALSE(m->CodeAssistDelayShow);
        EXPECT_EQ(m->CodeAssistDelayTime, 1234);
        EXPECT_TRUE(m->DefaultCaretFreeCaret);
        EXPECT_FALSE(m->KeyDownAltKey);
        EXPECT_EQ(m->font().pointSize(), 14);
        EXPECT_EQ(frame->spnFontSize->value(), 14);
        // The form was built without a connection window, so there is no owner to report even
        // after ShowData.
        EXPECT_EQ(frame->OwnerForm(), nullptr);
        // The object tree section is open, the others closed; the shortcut section never shows.
        EXPECT_FALSE(frame->cpnlObjTree->Collapsed());
        EXPECT_TRUE(frame->cpnlRefSearch->Collapsed());
        EXPECT_TRUE(frame->cpnlConvert->Collapsed());
        EXPECT_TRUE(frame->cpnlEditFunc->isHidden());
        EXPECT_EQ(frame->PaletteShown(), showPalette);
        // A hidden palette reports width 0. The strip that reopens it is the counterpart: hidden
        // while the palette shows, and there when it does not.
        EXPECT_EQ(frame->PaletteWidth(), showPalette ? 320 : 0);
        EXPECT_EQ(frame->pnlPaletteOpen->isHidden(), showPalette);
        if (showPalette) {
            frame->txtSQL->Lines().Assign({"select *", "from Customers", "go"});
            form.resize(900, 400);
            form.show();
            QCoreApplication::processEvents();
            qvtest::saveGrab(&form, "memo_frame_in_window");
        } else {
            form.resize(900, 500);
            form.show();
            frame->ShowPalette();
            // A palette that started hidden still opens at the 320 of a frame set up by ShowData,
            // not at the 300 a bare frame starts with.
            EXPECT_EQ(frame->PaletteWidth(), 320);
        }
    }
    prpEditor = savedEditor;
    MemoOption = savedMemo;
}

TEST(MemoFrame, RowMarkCommandsNeedAMark)
{
    TfraMemo frame;
    frame.txtSQL->Lines().Assign({"a", "b", "c", "d"});
    EXPECT_TRUE(frame.actSetRowMark->isEnabled());
    EXPECT_FALSE(frame.actRowMarkNext->isEnabled());
    EXPECT_FALSE(frame.actRowMarkPrev->isEnabled());
    // Rows count from 0, so the mark sits on "c". The jump forward from row 0 and the jump back
    // from row 3 must both land on row 2, which also leaves the caret on the marked row for the
    // removal below.
    frame.txtSQL->SetRowCol(2, 0);
    frame.actSetRowMark->trigger();
    EXPECT_TRUE(frame.actRowMarkNext->isEnabled());
    EXPECT_TRUE(frame.actRowMarkPrev->isEnabled());
    frame.txtSQL->SetRowCol(0, 0);
    frame.actRowMarkNext->trigger();
    EXPECT_EQ(frame.txtSQL->Row(), 2);
    frame.txtSQL->SetRowCol(3, 0);
    frame.actRowMarkPrev->trigger();
    EXPECT_EQ(frame.txtSQL->Row(), 2);
    // Setting it again on the same row removes it.
    frame.actSetRowMark->trigger();
    EXPECT_FALSE(frame.actRowMarkNext->isEnabled());
}

TEST(MemoFrame, PaletteHidesAndReopensAtItsWidth)
{
    TfraMemo frame;
    frame.resize(900, 400);
    frame.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame.PaletteShown());
    // Without ShowData the palette has its built-in width of 300.
    EXPECT_EQ(frame.pnlToolPalette->width(), 300);

    // Closing must remember this width while PaletteWidth reports 0, so that the press on the
    // strip further down brings back 250.
    frame.SetPaletteWidth(250);
    frame.btnToolPaletteClose->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame.PaletteShown());
    EXPECT_EQ(frame.PaletteWidth(), 0);
    EXPECT_TRUE(frame.splPalette->isHidden());
    EXPECT_TRUE(frame.pnlPaletteOpen->isVisible());
    qvtest::saveGrab(&frame, "memo_frame_palette_hidden");

    // The strip turns light blue under the mouse and reopens the palette.
    const QColor face = frame.pnlPaletteOpen->palette().color(QPalette::Window);
    // The enter, leave and press events are built by hand and sent to the strip, so the test does
    // not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), frame.pnlPaletteOpen->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(frame.pnlPaletteOpen, &enter);
    EXPECT_EQ(frame.pnlPaletteOpen->palette().color(QPalette::Window), QColor(200, 216, 255));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(frame.pnlPaletteOpen, &leave);
    EXPECT_EQ(frame.pnlPaletteOpen->palette().color(QPalette::Window), face);
    // The press alone reopens the palette; no release is sent.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), frame.pnlPaletteOpen->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.pnlPaletteOpen, &press);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.PaletteShown());
    EXPECT_EQ(frame.PaletteWidth(), 250);
    EXPECT_EQ(frame.pnlToolPalette->width(), 250);
    EXPECT_TRUE(frame.pnlPaletteOpen->isHidden());
    // Nothing of the footer is cut off at that width.
    EXPECT_LE(frame.pnlToolPaletteFooter->minimumSizeHint().width(), 250);
    qvtest::saveGrab(&frame, "memo_frame_palette_250");

    // A remembered width that is too small reopens at 300.
    frame.SetPaletteWidth(80);
    frame.actHidePalette->trigger();
    frame.actShowPalette->trigger();
    EXPECT_EQ(frame.PaletteWidth(), 300);
}

TEST(MemoFrame, PaletteSectionsOpenOneAtATime)
{
    TfraMemo frame;
    frame.resize(900, 500);
    frame.show();
    QCoreApplication::processEvents();
    const QList<TqvCategoryPanel*> panels = {frame.cpnlObjTree, frame.cpnlRefSearch, frame.cpnlConvert};
    EXPECT_FALSE(frame.cpnlObjTree->Collapsed());
    EXPECT_EQ(frame.cpnlObjTree->Caption(), QStringLiteral("オブジェクトツリー"));
    EXPECT_EQ(frame.cpnlRefSearch->Caption(), QStringLiteral("逆引き検索"));
    EXPECT_EQ(frame.cpnlConvert->Caption(), QStringLiteral("SQLのプログラムソース化"));
    // The order matters: the object tree is open at the start, so clicking it first would close
    // it. Coming last, it is opened again and left open for the click that follows the loop.
    for (TqvCategoryPanel* open : {frame.cpnlRefSearch, frame.cpnlConvert, frame.cpnlObjTree}) {
        open->Header()->click();
        QCoreApplication::processEvents();
        for (TqvCategoryPanel* p : panels) {
            // Both directions are checked at once: the clicked section is open, and the two others
            // have closed without being clicked themselves.
            EXPECT_EQ(p->Collapsed(), p != open) << p->objectName().toStdString();
            EXPECT_EQ(p->Body()->isVisible(), p == open);
        }
        // The open section fills the palette above the footer.
        EXPECT_GT(open->height(), frame.ctgToolPalette->height() / 2);
    }
    // Clicking the open section closes it.
    frame.cpnlObjTree->Header()->click();
    // No section has to be open: a click on the open one closes it and opens no other in its
    // place.
    EXPECT_TRUE(frame.cpnlObjTree->Collapsed());
    frame.cpnlObjTree->Header()->click();
    QCoreApplication::processEvents();
    qvtest::saveGrab(&frame, "memo_frame_palette_shown");
}

TEST(MemoFrame, FontSizeFollowsTheSpinBoxAndCtrlWheel)
{
    TfraMemo frame;
    frame.resize(700, 400);
    frame.show();
    frame.spnFontSize->setValue(12);
    EXPECT_EQ(frame.txtSQL->font().pointSize(), 12);
    // Start size, wheel delta, modifier and expected size. One notch changes the size by 1, as in
    // 10 to 11 or 10 to 9. The sizes 6 and 50 are the limits where a further notch has no effect,
    // and without Ctrl the size stays as it is.
    const struct {
        int start, delta;
        Qt::KeyboardModifiers mods;
        int size;
    } cases[] = {
        {10, 120, Qt::ControlModifier, 11},
        {10, -120, Qt::ControlModifier, 9},
        {6, -120, Qt::ControlModifier, 6},
        {50, 120, Qt::ControlModifier, 50},
        {10, 120, Qt::NoModifier, 10},
    };
    for (const auto& c : cases)
        for (QWidget* target : {static_cast<QWidget*>(frame.txtSQL->viewport()), static_cast<QWidget*>(&frame)}) {
            // Every case runs once over the editor's viewport and once over the frame itself, so
            // the start size is set again before each turn.
            frame.spnFontSize->setValue(c.start);
            sendWheel(target, c.delta, c.mods);
            EXPECT_EQ(frame.spnFontSize->value(), c.size) << c.start << " " << c.delta;
            EXPECT_EQ(frame.txtSQL->font().pointSize(), c.size);
        }
    // Over the editor a notch also scrolls one row.
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QString::number(i);
    frame.txtSQL->Lines().Assign(rows);
    frame.txtSQL->SetRowCol(25, 0);
    frame.txtSQL->SetTopRow(20);
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.txtSQL->TopRow(), 20);
    // One notch down moves the top row from 20 to 21; the 240 below is two notches up in one event
    // and takes it from 21 to 19.
    sendWheel(frame.txtSQL->viewport(), -120, Qt::ControlModifier);
    EXPECT_EQ(frame.txtSQL->TopRow(), 21);
    sendWheel(frame.txtSQL->viewport(), 240, Qt::ControlModifier);
    EXPECT_EQ(frame.txtSQL->TopRow(), 19);
    // Finer wheels add up to a whole notch.
    frame.spnFontSize->setValue(10);
    // Half a notch leaves the size at 10; the second half completes 60 + 60 = 120 and gives 11.
    sendWheel(frame.txtSQL->viewport(), 60, Qt::ControlModifier);
    EXPECT_EQ(frame.spnFontSize->value(), 10);
    sendWheel(frame.txtSQL->viewport(), 60, Qt::ControlModifier);
    EXPECT_EQ(frame.spnFontSize->value(), 11);
}

TEST(MemoFrame, LeavingTheApplicationEndsBoxSelection)
{
    TfraMemo frame;
    frame.txtSQL->SetSelectionMode(smBox);
    frame.txtSQL->KeyDownAltKey = true;
    // Emits the application's signal directly, which stands for the user switching to another
    // program without any real change of focus.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(frame.txtSQL->SelectionMode(), smLine);
    EXPECT_FALSE(frame.txtSQL->KeyDownAltKey);
}

TEST(MemoFrame, SaveAsProposesTheOwnerWindowsObjectName)
{
    QTemporaryDir dir;
    const QString savedDir = qvOption.FileDir;
    // The save dialog starts in this folder, so pointing it at the empty temporary one decides
    // which names are already taken.
    qvOption.FileDir = dir.path();
    {
        TqvForm table(nullptr);
        table.SetObjType(ObjType::Table);
        auto* schema = new QComboBox(&table);
        // Both fields are ordinary Qt widgets, so the object names set here are what the frame has
        // to find them by in its window.
        schema->setObjectName("cmbSchema");
        schema->setEditable(true);
        auto* name = new QLineEdit(&table);
        name->setObjectName("txtName");
        name->setText("Orders");
        auto* frame = new TfraMemo(&table);
        // An empty schema is left out together with its dot: "Orders.sql", then "sales.Orders.sql"
        // once the schema is filled in. Without an object name the schema is dropped as well, and
        // the general "Script.sql" is proposed.
        EXPECT_EQ(frame->SaveFileProposal(), "Orders.sql");
        schema->setEditText("sales");
        EXPECT_EQ(frame->SaveFileProposal(), "sales.Orders.sql");
        name->clear();
        EXPECT_EQ(frame->SaveFileProposal(), "Script.sql");
    }

    // A window of another kind proposes Script.sql, numbered when that file exists.
    QFile(dir.filePath("Script.sql")).open(QIODevice::WriteOnly);
    // No object type is set on this form, so the general name applies. Script.sql already exists
    // in the folder, which leads to Script01.sql.
    TqvForm sql(nullptr);
    auto* frame = new TfraMemo(&sql);
    frame->txtSQL->Lines().Assign({"select 1"});
    QString proposed;
    // The dialog runs inside SaveNewFile, so the proposal must be read from within the hook;
    // closing the dialog then ends the call without a file being chosen.
    qvtest::whenModal([&](QWidget* w) {
        if (auto* d = qobject_cast<QFileDialog*>(w))
            proposed = d->selectedFiles().value(0);
        w->close();
    });
    frame->SaveNewFile();
    EXPECT_EQ(QFileInfo(proposed).fileName(), "Script01.sql");
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    qvOption.FileDir = savedDir;
}

namespace {

// The least a connection window must answer for a child window to hang on it.
class StubConnection : public QWidget, public IConnectionWindow {
public:
    // The stub is itself the widget, so one object serves both as the parent of the form and as
    // the connection the form reports.
    QWidget* connectionWidget() override { return this; }
    QString Login() const override { return "sa"; }
    QString Password() const override { return {}; }
    QString Server() const override { return "srv"; }
    QString DataBase() const override { return "master"; }
    QString UserID() const override { return "sa"; }
    int DBVer() const override { return 15; }
    bool IsAzure() const override { return false; }
    bool WindowsAuthentication() const override { return false; }
    QString GetCurrentSchema() const override { return "dbo"; }
    bool Commit() override { return false; }
    bool Rollback() override { return false; }
    void StartTransaction() override {}
    int ObjectCount() const override { return 0; }
    int SelectedObjectCount() const override { return 0; }
    void SetObjectListDetails(bool) override {}
    QWidget* OpenObject(int, const QString&, const QString&, const QString&, TOpenMode, bool, int,
                        const QString&) override { return nullptr; }
    void NewObject(int) override {}
    void GetDatabase(QStringList&) override {}
    void ExecuteSQL(const QString&) override {}
    void SetCommandList() override {}
    void SetReportList() override {}
    void SetShortCut() override {}
    void UserCommandClick(QAction*) override {}
    void ReportClick(QAction*) override {}
    bool CloseQuery() override { return true; }
};

} // namespace

TEST(MemoFrame, FollowsTheConnectionOfItsWindow)
{
    // Both connections are declared before the form and so outlive it, since locals are destroyed
    // in reverse order.
    StubConnection first, second;
    TqvForm form(&first);
    auto* frame = new TfraMemo(&form);
    EXPECT_EQ(frame->OwnerForm(), nullptr); // none until ShowData
    frame->ShowData();
    EXPECT_EQ(frame->OwnerForm(), &first);
    frame->txtSQL->Lines().Assign({"select 1"});
    // The form gets its new owner first and the frame is told afterwards through DBChanged. The
    // switch must not touch the text in the editor.
    form.SetOwnerForm(&second);
    frame->DBChanged();
    EXPECT_EQ(frame->OwnerForm(), &second);
    EXPECT_EQ(frame->txtSQL->Lines().ToStringList(), QStringList{"select 1"});
}

TEST(MemoFrame, EditorSettingsReachTheEditorWhole)
{
    // Bar and ruler colours, the line-number mode and the block-comment pair of the settings.
    const auto saved = prpEditor;
    // Every colour has a different value, so a setting copied to the wrong place would show up in
    // the checks.
    prpEditor.Leftbar.Color = 0x112233;
    prpEditor.Leftbar.BkColor = 0x445566;
    prpEditor.Leftbar.NumberMode = EditorPropertySet::nmLine;
    prpEditor.Ruler.Color = 0x010203;
    prpEditor.Ruler.BkColor = 0x040506;
    prpEditor.Ruler.MarkColor = 0x070809;
    prpEditor.View.Brackets = {EditorBracket{"/*", "*/", 0x008000, clNone}};
    TqvMemo memo;
    ApplyMemoSettings(memo, nullptr);
    // Put back before the first check: the checks then read what the memo took over and not the
    // globals, and a failing ASSERT cannot leave the changed settings behind.
    prpEditor = saved;
    EXPECT_EQ(memo.Leftbar().Color(), 0x112233u);
    EXPECT_EQ(memo.Leftbar().BkColor(), 0x445566u);
    EXPECT_EQ(memo.Leftbar().ShowNumberMode(), nmLine);
    EXPECT_EQ(memo.Ruler().Color(), 0x010203u);
    EXPECT_EQ(memo.Ruler().BkColor(), 0x040506u);
    EXPECT_EQ(memo.Ruler().MarkColor(), 0x070809u);
    const TFountainBracketCollection& brackets = memo.View().Brackets();
    // An ASSERT, because the lines below fetch item 0 and need it to exist. The count of 1 also
    // shows that the list from the settings replaces the pairs in the editor and is not added to
    // them.
    ASSERT_EQ(brackets.Count(), 1);
    EXPECT_EQ(brackets.GetBracketItem(0)->LeftBracket(), "/*");
    EXPECT_EQ(brackets.GetBracketItem(0)->RightBracket(), "*/");
    EXPECT_EQ(brackets.GetBracketItem(0)->ItemColor().Color(), 0x008000u);
    EXPECT_TRUE(brackets.GetBracketItem(0)->ItemColor().Visible());
}

// An open that fails: before the text is touched (a file that cannot be opened) the frame keeps
// the text and the file it had; after (a later file that opens but cannot be read, after a
// first one read with losses) the text read so far is claimed by no file and counts as modified.
TEST(MemoFrame, AFailedOpenClaimsTheOldFileOnlyWhileTheTextIsUntouched)
{
    qvOption.Encoding = 2;
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.sql"), lossy = dir.filePath("a.sql"), unreadable = dir.filePath("b.sql");
    // kept.sql starts with a byte order mark, which must not turn up in the text. In a.sql the
    // bytes E6 97 begin a three-byte UTF-8 character that never ends; each of the two becomes one
    // replacement character, hence the two in the expected text.
    for (const auto& [path, text] : {std::pair{kept, QByteArray("\xEF\xBB\xBFselect 1\r\n")}, std::pair{lossy, QByteArray("select '\xE6\x97'\r\n")}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    // Links to the process's own memory on Linux, where a read at offset 0 fails because nothing
    // is mapped at that address. The name b.sql matters too: files load in name order, so a.sql
    // has replaced the text by the time this one fails.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable)); // opens, reads nothing
    const struct {
        const char* label;
        QStringList files;
        QString text;   // the editor text after the failure
        QString path;   // the file the frame claims after it
        bool modified;
    } cases[] = {
        {"missing file", {dir.filePath("missing.sql")}, "select 1\r\n", kept, false},
        {"read error after a lossy file", {unreadable, lossy}, QString::fromUtf8("select '\xEF\xBF\xBD\xEF\xBF\xBD'\r\n"), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TfraMemo frame;
        frame.OpenFiles({kept}, kept);
        // Starts as true, so the missing-file case, which expects false, passes only if the
        // failing call writes the flag.
        bool replaced = true;
        // The first file of the list is also the one to be claimed; after a failure the frame must
        // not show it, but keep kept.sql or claim none.
        EXPECT_THROW(frame.OpenFiles(c.files, c.files.first(), &replaced), Exception);
        EXPECT_EQ(replaced, c.modified);
        EXPECT_EQ(frame.txtSQL->Lines().GetTextStr(), c.text);
        EXPECT_EQ(frame.OpenFilePath(), c.path);
        EXPECT_EQ(frame.lblFileName->text(), c.path);
        EXPECT_EQ(frame.txtSQL->Modified(), c.modified);
    }
}
