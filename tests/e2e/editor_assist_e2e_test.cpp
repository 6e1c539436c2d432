// The SQL editor of the SQL window inside the main window, against the TDS test server with the
// demo fixtures: the completion list under every key and modifier, input-method text while the
// list is open, key macros around input-method text, the completion options, and the editor
// settings of editors outside the SQL editor frame.
#include "define_window_e2e_helper.h"
#include "sql_editor_keys_e2e_helper.h"

#include "admin/jobs/jobs_command_editor.h"
#include "services/editor_settings.h"
#include "services/options.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/key_macro.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"
#include "editor/sqlmemo/memo_settings.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QPointer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QStyleHints>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kStart = QStringLiteral("select * from dbo.");

class EditorAssistE2E : public DefineWindowE2E {
protected:
    EditorAssistE2E() : DefineWindowE2E({QStringLiteral("e2e/fixtures/assist_quoted_names")}) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        if (HasFatalFailure())
            return;
        qvOption.TempDir = work.path() + "/";
        SqlLogStore::instance().reset();
        m_saved = qvOption;
        m_savedMemo = MemoOption;
        MemoOption.CodeAssistDelayShow = false; // the list opens at once: no waiting in tests
        TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int icon, const QString&, bool*) {
            boxes << QString::number(icon) + ":" + text;
        };
        main.resize(1100, 760);
        main.show();
        main.activateWindow();
        main.action(QStringLiteral("actViewSQL"))->trigger();
        sql = Child<TfrmSQL>();
        ASSERT_TRUE(sql);
        sql->cmbDatabase->setCurrentText(QStringLiteral("SalesDemo"));
        memo = sql->fraMemo->txtSQL;
        memo->setFocus();
        QCoreApplication::processEvents();
        // F1 opens the manual: a browser stands in for the desktop's.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_browser, "setSource");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qvOption = m_saved;
        MemoOption = m_savedMemo;
        TfrmSQL::MessageHook = TfrmSQL::ShowMessage;
        DefineWindowE2E::TearDown();
    }
    // Where a key goes: the focused control; the open list or the editor when the platform
    // reports no focus.
    QWidget* target() const { return MemoKeys{memo}.target(); }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QPointer<QWidget> t = target();
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(t, &press);
        if (!t)
            t = target();
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(t, &release);
    }
    void type(const QString& text) { MemoKeys{memo}.type(text); }
    // A key as the application delivers it: the focused control may claim it first
    // (ShortcutOverride); otherwise a main-window command with that shortcut takes it.
    void shortcut(int k, Qt::KeyboardModifiers mods)
    {
        QWidget* t = target();
        QKeyEvent over(QEvent::ShortcutOverride, k, mods);
        over.ignore();
        QApplication::sendEvent(t, &over);
        if (!over.isAccepted()) {
            const QKeySequence seq(QKeyCombination(mods, Qt::Key(k)));
            for (QAction* a : main.findChildren<QAction*>())
                if (a->isEnabled() && a->shortcuts().contains(seq)) {
                    a->trigger();
                    return;
                }
        }
        key(k, mods);
    }
    void ime(const QString& preedit, const QString& commit)
    {
        QInputMethodEvent e(preedit, {});
        e.setCommitString(commit);
        QApplication::sendEvent(target(), &e);
    }
    // A fresh text "select * from dbo." with the list of dbo's objects opened by Ctrl+Space.
    void openList()
    {
        memo->CloseCodeAssist();
        memo->Lines().Assign({kStart});
        memo->SetRowCol(0, int(kStart.size()));
        memo->setFocus();
        key(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    }
    QString line0() const { return MemoKeys{memo}.line0(); }

    TqvOption m_saved;
    TMemoOption m_savedMemo;
    QTextBrowser m_browser;
    TfrmSQL* sql = nullptr;
    TqvMemo* memo = nullptr;
};

} // namespace

TEST_F(EditorAssistE2E, EveryKeyWithEveryModifierInTheOpenListKeepsTheProgramUp)
{
    openList();
    ASSERT_TRUE(memo->CodeAssist) << Unmatched().toStdString() << errors.join("\n").toStdString();
    EXPECT_TRUE(memo->CodeAssist->CaptionList.contains(QStringLiteral("Customers")));
    EXPECT_EQ(target(), memo->CodeAssist.data());

    struct K {
        int key;
        QString text;
    };
    std::vector<K> keys;
    for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
        keys.push_back({k, QString(QChar(u'a' + (k - Qt::Key_A)))});
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
        keys.push_back({k, QString(QChar(u'0' + (k - Qt::Key_0)))});
    for (int k = Qt::Key_F1; k <= Qt::Key_F12; ++k)
        keys.push_back({k, QString()});
    for (int k : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_CapsLock, Qt::Key_Menu,
                  Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                  Qt::Key_PageDown, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Pause, Qt::Key_Print})
        keys.push_back({k, QString()});
    keys.push_back({Qt::Key_Backspace, QStringLiteral("\b")});
    keys.push_back({Qt::Key_Tab, QStringLiteral("\t")});
    keys.push_back({Qt::Key_Backtab, QString()});
    keys.push_back({Qt::Key_Return, QStringLiteral("\r")});
    keys.push_back({Qt::Key_Enter, QStringLiteral("\r")});
    keys.push_back({Qt::Key_Escape, QString(QChar(27))});
    keys.push_back({Qt::Key_Space, QStringLiteral(" ")});
    for (QChar c : QStringLiteral(".,;%-_[]'\"*/"))
        keys.push_back({int(c.unicode()), QString(c)});

    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier,
                                          Qt::ShiftModifier,
                                          Qt::ControlModifier,
                                          Qt::AltModifier,
                                          Qt::ShiftModifier | Qt::ControlModifier,
                                          Qt::ShiftModifier | Qt::AltModifier,
                                          Qt::ControlModifier | Qt::AltModifier,
                                          Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier};
    int opened = 0;
    for (const K& k : keys) {
        for (Qt::KeyboardModifiers m : mods) {
            const std::string what = QKeySequence(int(m) | k.key).toString().toStdString();
            openList();
            ASSERT_TRUE(memo->CodeAssist) << what;
            ++opened;
            // Start from a typed filter "c": the list shows Customers.
            type(QStringLiteral("c"));
            ASSERT_TRUE(memo->CodeAssist) << what;
            ASSERT_EQ(memo->CodeAssist->Buf->text(), QStringLiteral("c")) << what;
            const bool ctrlOrAlt = m & (Qt::ControlModifier | Qt::AltModifier);
            QString text = k.text;
            if (!text.isEmpty() && text[0].isLetter() && (m & Qt::ShiftModifier))
                text = text.toUpper();
            const QPointer<TqvCodeAssist> before = memo->CodeAssist;
            key(k.key, m, text);
            QPointer<TqvCodeAssist> list = memo->CodeAssist;
            if (list && list == before) {
                // The filter and the editor stay in step.
                EXPECT_EQ(memo->CodeAssist->Buf->text().toUpper(), line0().mid(kStart.size()).toUpper()) << what;
            }
            const bool modifierOnly = k.key == Qt::Key_Shift || k.key == Qt::Key_Control || k.key == Qt::Key_Alt
                                      || k.key == Qt::Key_Meta || k.key == Qt::Key_CapsLock;
            if (modifierOnly) {
                EXPECT_TRUE(list) << what;
                EXPECT_EQ(line0(), kStart + QStringLiteral("c")) << what;
            }
            if (k.key == Qt::Key_Escape) {
                EXPECT_FALSE(list) << what;
                EXPECT_EQ(line0(), kStart + QStringLiteral("c")) << what;
            }
            const bool letterOrDigit = (k.key >= Qt::Key_A && k.key <= Qt::Key_Z) || (k.key >= Qt::Key_0 && k.key <= Qt::Key_9);
            if (letterOrDigit && !ctrlOrAlt) {
                // A typed letter filters the list and is typed into the text.
                ASSERT_TRUE(list) << what;
                EXPECT_EQ(list->Buf->text(), QStringLiteral("c") + text) << what;
                EXPECT_EQ(line0(), kStart + QStringLiteral("c") + text) << what;
            }
            if (letterOrDigit && ctrlOrAlt && k.key != Qt::Key_V && k.key != Qt::Key_X) {
                // Shortcuts type nothing.
                EXPECT_EQ(line0(), kStart + QStringLiteral("c")) << what;
            }
            if (k.key == u'.' && !ctrlOrAlt) {
                // The full stop accepts Customers and asks for its columns.
                EXPECT_EQ(line0(), kStart + QStringLiteral("[Customers].")) << what;
                ASSERT_TRUE(list) << what;
                EXPECT_NE(list, before) << what;
                EXPECT_TRUE(list->CaptionList.contains(QStringLiteral("CustomerID"))) << what;
            }
            if ((k.key == Qt::Key_Tab || k.key == Qt::Key_Return) && !ctrlOrAlt) {
                EXPECT_FALSE(list) << what;
                EXPECT_TRUE(line0().startsWith(kStart + QStringLiteral("[Customers]"))) << what << " " << line0().toStdString();
            }
        }
    }
    EXPECT_EQ(opened, int(keys.size() * std::size(mods)));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.size() << " errors, the first: " << errors.value(0).toStdString();
}

TEST_F(EditorAssistE2E, JapaneseCommittedWhileTheListIsOpenReachesTheEditor)
{
    openList();
    ASSERT_TRUE(memo->CodeAssist);
    ASSERT_EQ(target(), memo->CodeAssist.data());
    ime(QStringLiteral("かすた"), QString());
    ASSERT_TRUE(memo->CodeAssist);
    ime(QString(), QStringLiteral("顧客"));
    EXPECT_EQ(line0(), kStart + QStringLiteral("顧客"));
    ASSERT_TRUE(memo->CodeAssist);
    EXPECT_EQ(memo->CodeAssist->Buf->text(), QStringLiteral("顧客"));
    EXPECT_EQ(memo->CodeAssist->topLevelItemCount(), 0); // no name starts with it
    // Backspace goes on removing what the input method typed.
    key(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(line0(), kStart + QStringLiteral("顧"));
}

TEST_F(EditorAssistE2E, CtrlJIsTheInputMethodsKeyWhileItComposes)
{
    memo->Lines().Assign({QString()});
    memo->SetRowCol(0, 0);
    auto claimed = [&] {
        QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_J, Qt::ControlModifier);
        over.ignore();
        QApplication::sendEvent(memo, &over);
        return over.isAccepted();
    };
    EXPECT_FALSE(claimed()); // the command's shortcut
    ime(QStringLiteral("にほん"), QString());
    EXPECT_TRUE(claimed()); // the input method's key
    ime(QString(), QStringLiteral("日本"));
    EXPECT_FALSE(claimed());
    EXPECT_EQ(line0(), QStringLiteral("日本"));
}

TEST_F(EditorAssistE2E, TheCompositionShowsItsSegmentsAsTheInputMethodFormatsThem)
{
    memo->Lines().Assign({QString()});
    memo->SetRowCol(0, 0);
    QCoreApplication::processEvents();
    const QRect caret = static_cast<QWidget*>(memo)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // "にほん" being converted (white on blue), "ご" still to convert (underlined).
    QTextCharFormat active;
    active.setBackground(QColor(0, 0, 255));
    active.setForeground(QColor(255, 255, 255));
    QTextCharFormat rest;
    rest.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    QInputMethodEvent e(QStringLiteral("にほんご"),
                        {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 3, active),
                         QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 3, 1, rest),
                         QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 4, 1, QVariant())});
    QApplication::sendEvent(memo, &e);
    const QImage shot = memo->grab().toImage();
    if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
        shot.save(dir + "/editor_composition.png");
    const int cell = memo->fontMetrics().horizontalAdvance(QLatin1Char('M'));
    // The top edge of the second character's cells: the active segment's background.
    EXPECT_EQ(shot.pixelColor(caret.left() + 3 * cell, caret.top() + 1), QColor(0, 0, 255));
    // The last character keeps the editor's background.
    EXPECT_NE(shot.pixelColor(caret.left() + 7 * cell, caret.top() + 1), QColor(0, 0, 255));
    ime(QString(), QStringLiteral("日本語"));
    EXPECT_EQ(line0(), QStringLiteral("日本語"));
}

TEST_F(EditorAssistE2E, KeyMacroAroundJapanesePlaysBackWhatWasTyped)
{
    memo->Lines().Assign({QString()});
    memo->SetRowCol(0, 0);
    ASSERT_EQ(memo->MacroList(), &SharedMacroList());
    memo->BeginMacroRec();
    ime(QStringLiteral("にほん"), QString());
    ime(QString(), QStringLiteral("日本"));
    type(QStringLiteral("ab"));
    key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    type(QStringLiteral("cd"));
    memo->EndMacroRec();
    ASSERT_EQ(memo->Lines().ToStringList(), (QStringList{QStringLiteral("日本ab"), QStringLiteral("cd")}));
    memo->Lines().Assign({QString()});
    memo->SetRowCol(0, 0);
    memo->ExecMacro();
    EXPECT_EQ(memo->Lines().ToStringList(), (QStringList{QStringLiteral("日本ab"), QStringLiteral("cd")}));
    SharedMacroList().Clear();
    SharedMacroList().SetStatus(msNone);
}

TEST_F(EditorAssistE2E, KeyMacroPlaysBackTheCommandShortcutsTypedInTheEditor)
{
    memo->Lines().Assign({QString()});
    memo->SetRowCol(0, 0);
    type(QStringLiteral("abc"));
    memo->BeginMacroRec();
    shortcut(Qt::Key_A, Qt::ControlModifier); // select all
    shortcut(Qt::Key_C, Qt::ControlModifier); // copy
    type(QStringLiteral("-"));                // typed over the selection
    shortcut(Qt::Key_V, Qt::ControlModifier); // paste
    memo->EndMacroRec();
    ASSERT_EQ(line0(), QStringLiteral("-abc"));
    memo->Lines().Assign({QStringLiteral("xy")});
    memo->EditorUndoObj().Clear();
    memo->SetRowCol(0, 2);
    memo->ExecMacro();
    EXPECT_EQ(line0(), QStringLiteral("-xy"));
    // The whole playback is one undo step.
    shortcut(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(line0(), QStringLiteral("xy"));
    // The macro commands themselves are not recorded.
    for (int i = 0; i < SharedMacroList().Count(); ++i)
        EXPECT_FALSE(SharedMacroList().Item(i).Ctrl && SharedMacroList().Item(i).Shift) << i;
    SharedMacroList().Clear();
    SharedMacroList().SetStatus(msNone);
}

TEST_F(EditorAssistE2E, CompletionFollowsItsOptions)
{
    // Off: typing "dbo." sends nothing to the server and opens no list.
    qvOption.CodeAssist = false;
    memo->Lines().Assign({QString()});
    memo->SetRowCol(0, 0);
    const QString before = server.logText();
    type(QStringLiteral("select * from dbo."));
    EXPECT_FALSE(memo->CodeAssist);
    EXPECT_EQ(line0(), kStart);
    EXPECT_EQ(server.logText(), before);

    // On, with bracket quoting: the accepted name goes in bracketed; rows carry their images.
    qvOption.CodeAssist = true;
    qvOption.UseLowerName = true;
    memo->Lines().Assign({QString()});
    memo->SetRowCol(0, 0);
    type(QStringLiteral("select * from dbo."));
    ASSERT_TRUE(memo->CodeAssist) << Unmatched().toStdString();
    EXPECT_NE(server.logText(), before);
    QTreeWidgetItem* first = memo->CodeAssist->topLevelItem(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(0), QStringLiteral("Customers"));
    EXPECT_FALSE(first->icon(0).isNull());
    if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty()) {
        QCoreApplication::processEvents();
        main.grab().save(dir + "/editor_completion_list.png");
    }
    type(QStringLiteral("cu"));
    key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_FALSE(memo->CodeAssist);
    EXPECT_EQ(line0().trimmed(), kStart + QStringLiteral("[Customers]")); // and the tab, as the editor types it

    // Without it: bare.
    qvOption.UseLowerName = false;
    memo->Lines().Assign({QString()});
    memo->SetRowCol(0, 0);
    type(QStringLiteral("select * from dbo.cu"));
    ASSERT_TRUE(memo->CodeAssist);
    key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(line0(), kStart + QStringLiteral("Customers"));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(EditorAssistE2E, TheJobCommandEditorStartsWithTheEditorSettings)
{
    const EditorPropertySet savedProp = prpEditor;
    prpEditor.Font.Size = 17;
    prpEditor.Color = 0xE0F0FF;
    QString command = QStringLiteral("select 1");
    bool seen = false;
    TfrmSqlMemo::ExecHook = [&](TfrmSqlMemo* dlg) {
        seen = true;
        TqvMemo* ed = dlg->txtComment;
        EXPECT_TRUE(MemoSettingsApplied(*ed));
        EXPECT_EQ(ed->font().pointSize(), 17);
        EXPECT_EQ(ed->MacroList(), &SharedMacroList());
        EXPECT_EQ(MemoPopupMenu(*ed), main.popEditor());
        if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty()) {
            dlg->show();
            QCoreApplication::processEvents();
            dlg->grab().save(dir + "/job_command_editor.png");
        }
        return 2;
    };
    TfrmSqlMemo::ShowWindow(nullptr, QStringLiteral("SalesDemo"), command);
    TfrmSqlMemo::ExecHook = nullptr;
    EXPECT_TRUE(seen);

    // An editor of a child window that does not prepare it itself gets the settings when the
    // window opens.
    sql->hide();
    auto* extra = new TqvMemo(sql);
    extra->setObjectName(QStringLiteral("txtExtra"));
    EXPECT_FALSE(MemoSettingsApplied(*extra));
    sql->show();
    EXPECT_TRUE(MemoSettingsApplied(*extra));
    EXPECT_EQ(extra->font().pointSize(), 17);
    prpEditor = savedProp;
}

TEST_F(EditorAssistE2E, AWheelStepScrollsOneRowMoreThanTheUsualScrolling)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("select %1").arg(i);
    memo->Lines().Assign(lines);
    memo->SetRowCol(0, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(memo->TopRow(), 0);
    const QPointF at(memo->viewport()->width() / 2.0, memo->viewport()->height() / 2.0);
    auto wheel = [&](int delta) {
        QWheelEvent e(at, memo->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(memo->viewport(), &e);
    };
    const int usual = QApplication::wheelScrollLines();
    wheel(-120);
    EXPECT_EQ(memo->TopRow(), usual + 1);
    wheel(120);
    EXPECT_EQ(memo->TopRow(), 0);
}

TEST_F(EditorAssistE2E, TheFirstBookmarkShowsInTheSqlEditor)
{
    memo->Lines().Assign({QStringLiteral("select 1"), QStringLiteral("select 2"), QStringLiteral("select 3")});
    memo->SetRowCol(1, 0);
    memo->SetRowMark(); // bookmark 0 on the second row
    ASSERT_TRUE(memo->GetListRowMarks(1) & RowMark(0));
    QCoreApplication::processEvents();
    const QImage shot = memo->grab().toImage();
    if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
        shot.save(dir + "/editor_bookmark.png");
    const QPoint origin = memo->viewport()->mapTo(memo, QPoint(0, 0));
    const int rh = memo->RowHeight();
    const int top = origin.y() + memo->TopMargin();
    // Somewhere in the bars left of the text the marked row differs from the rows around it.
    auto rowStrip = [&](int row) {
        QList<QRgb> px;
        for (int x = origin.x(); x < origin.x() + memo->LeftMargin() - 2; ++x)
            px << shot.pixel(x, top + row * rh + rh / 2);
        return px;
    };
    // (the bar's background there is of a colour the unmarked rows' bars do not have).
    const QList<QRgb> plain = rowStrip(0) + rowStrip(2);
    int own = 0;
    for (QRgb c : rowStrip(1))
        own += plain.contains(c) ? 0 : 1;
    EXPECT_GT(own, memo->LeftMargin() / 3);
}

TEST_F(EditorAssistE2E, TheMouseCursorOfEachAreaComesFromTheCursorSettings)
{
    memo->Lines().Assign({QStringLiteral("select 1"), QStringLiteral("select 2")});
    TEditorCursors& cursors = memo->Caret().Cursors();
    const TEditorCursors saved = cursors;
    cursors.DefaultCursor = -3;     // cross
    cursors.LeftMarginCursor = -22; // size-all
    QCoreApplication::processEvents();
    const int y = memo->TopMargin() + memo->RowHeight() / 2;
    auto move = [&](int x) {
        const QPointF at(x, y);
        QMouseEvent e(QEvent::MouseMove, at, memo->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(memo->viewport(), &e);
        return memo->viewport()->cursor().shape();
    };
    EXPECT_EQ(move(2), Qt::SizeAllCursor);
    EXPECT_EQ(move(memo->LeftMargin() + 3 * memo->RowHeight()), Qt::CrossCursor);
    cursors.Assign(saved);
}

// A name typed before a "." is read once without its quotes: "[Customers]." lists Customers'
// columns, while a table whose name holds brackets or a ";" of its own is that table (the demo
// has none: no list), never Customers.
TEST_F(EditorAssistE2E, ATypedQuotedNameIsReadOnce)
{
    qvOption.CodeAssist = true;
    const struct Case {
        const char* typed;
        bool customers; // the columns of Customers are listed; else no list
    } cases[] = {
        {"select [Customers].", true},
        {"select [[Customers]]].", false},
        {"select [\"Customers\"].", false},
        {"select [Customers;].", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        memo->CloseCodeAssist();
        memo->Lines().Assign({QString()});
        memo->SetRowCol(0, 0);
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(line0(), QString::fromUtf8(c.typed));
        const bool open = memo->CodeAssist && memo->CodeAssist->isVisible();
        ASSERT_EQ(open, c.customers) << Unmatched().toStdString();
        if (open) {
            QStringList items;
            for (int i = 0; i < memo->CodeAssist->topLevelItemCount(); ++i)
                items << memo->CodeAssist->topLevelItem(i)->text(0);
            EXPECT_TRUE(items.contains("CustomerID")) << items.join(",").toStdString();
        }
    }
    memo->CloseCodeAssist();
}
