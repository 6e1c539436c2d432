// A character outside the Basic Multilingual Plane (an emoji: two UTF-16 units) in the SQL window
// inside the main window, driven by keys and clicks as a user does: it takes two columns, the
// caret, the mouse, a selection and a search hit pass it whole, typing, Backspace and Delete never
// cut it in two, before the drawn limit of 10,000 columns and past it, and the saved file holds
// it whole. A text that still holds half of a pair (pasted from elsewhere) is not written with
// "?" in its place unasked.
#include "sql/sql_window.h"
#include "sql_window_fixture.h"

#include "editor/search/search_dialogs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/options.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

using namespace qv;

namespace {

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, two units

struct SqlWindowCharacters : qvtest::SqlWindowInMain {
    int encoding = qvOption.Encoding;
    QString path;
    void SetUp() override
    {
        SqlWindowInMain::SetUp();
        qvOption.Encoding = 2; // UTF-8
        path = work.filePath(QStringLiteral("emoji.sql"));
        TfrmSQL::OpenDialogHook = [this](QWidget*) { return QStringList{path}; };
        TfrmSQL::SaveDialogHook = [](QWidget*, const QString& p, int& filter) {
            filter = 1;
            return p;
        };
    }
    void TearDown() override
    {
        TfrmSQL::OpenDialogHook = nullptr;
        TfrmSQL::SaveDialogHook = nullptr;
        SqlWindowInMain::TearDown();
        qvOption.Encoding = encoding;
    }
    // The file holds Text in UTF-8; opened through the tool bar, the editor focused.
    void Open(const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        Activate();
        qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actOpen));
        ASSERT_EQ(memo->Lines().GetTextStr(), text);
        memo->setFocus();
    }
    // After a box or a dialog the main window is active again (the window system does that).
    void Activate()
    {
        QApplication::processEvents();
        if (QApplication::activeWindow() != main.get())
            QApplication::setActiveWindow(main.get());
        memo->setFocus();
    }
    QByteArray Saved()
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The pixel of the middle of a cell of row 0 in the window as it is scrolled.
    QPoint Cell(int col, int dx = 0) const
    {
        return QPoint(memo->LeftMargin() + (col - memo->TopCol()) * memo->ColWidth() + memo->ColWidth() / 2 + dx,
                      memo->TopMargin() + memo->FontHeight() / 2);
    }
};

enum class Do { Type, Backspace, Delete, Copy };
struct Step {
    int key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

} // namespace

TEST_F(SqlWindowCharacters, TheCaretNeverStandsInsideAnEmojiBeforeOrPastTheDrawnLimit)
{
    // A short row and one that goes on past the drawn limit with the emoji out there; the keys
    // reach the places around the emoji from either end of the row.
    const QString wide(10003, u'x');
    const struct {
        const char* what;
        QString prefix;     // before "ab😀cd"
        QList<Step> keys;   // from the row's start (Ctrl+Home) or its true end
        bool fromEnd;       // Ctrl+End and Backspace first: the caret at the row's true end
        Do act;
        int unitsBefore;    // the caret's place in "ab😀cd" (units) after the keys
        QString copied;     // Copy: what the clipboard holds
    } cases[] = {
        {"Right x3, type", QString(), {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}}, false, Do::Type, 4},
        {"End, Left x3, type", QString(), {{Qt::Key_End}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}}, false,
         Do::Type, 2},
        {"Right x3, Backspace", QString(), {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}}, false, Do::Backspace, 4},
        {"Right x2, Delete", QString(), {{Qt::Key_Right}, {Qt::Key_Right}}, false, Do::Delete, 2},
        {"Right x2, Shift+Right, copy", QString(), {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right, Qt::ShiftModifier}},
         false, Do::Copy, 2, kEmoji},
        {"Shift+End, Shift+Left x3, copy", QString(),
         {{Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier},
          {Qt::Key_Left, Qt::ShiftModifier}},
         false, Do::Copy, 0, QStringLiteral("ab")},
        {"past the limit: Left x3, type", wide, {{Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}}, true, Do::Type, 2},
        {"past the limit: Left x2, Backspace", wide, {{Qt::Key_Left}, {Qt::Key_Left}}, true, Do::Backspace, 4},
        {"past the limit: Left x3, Delete", wide, {{Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}}, true, Do::Delete, 2},
        {"past the limit: Left x3, Right, type", wide, {{Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Right}},
         true, Do::Type, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString row = c.prefix + QStringLiteral("ab") + kEmoji + QStringLiteral("cd");
        Open(row + QStringLiteral("\r\n"));
        QString line = row; // what the file should hold, without its line break when it was taken
        QString lineEnd = QStringLiteral("\r\n");
        qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
        if (c.fromEnd) {
            qvtest::pressKey(memo, Qt::Key_End, Qt::ControlModifier);
            qvtest::pressKey(memo, Qt::Key_Backspace);
            lineEnd.clear();
        }
        for (const Step& k : c.keys)
            qvtest::pressKey(memo, k.key, k.mods);
        const int at = int(c.prefix.size()) + c.unitsBefore;
        switch (c.act) {
        case Do::Type:
            qvtest::pressKey(memo, Qt::Key_Q, Qt::NoModifier, QStringLiteral("Q"));
            line.insert(at, u'Q');
            break;
        case Do::Backspace:
            qvtest::pressKey(memo, Qt::Key_Backspace);
            line.remove(at - 2, 2); // the emoji whole
            break;
        case Do::Delete:
            qvtest::pressKey(memo, Qt::Key_Delete);
            line.remove(at, 2);
            break;
        case Do::Copy: {
            QApplication::clipboard()->clear();
            qvtest::pressKey(memo, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
            break;
        }
        }
        EXPECT_EQ(memo->Lines().GetTextStr(), line + lineEnd);
        // Saved as it shows, asked nothing.
        qvtest::BoxAnswers boxes;
        qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actSave));
        EXPECT_EQ(boxes.seen, QStringList{"ファイルに出力しました。"});
        EXPECT_EQ(Saved(), (line + lineEnd).toUtf8());
    }
}

TEST_F(SqlWindowCharacters, AnEmojiTakesTwoColumnsAndAClickOnItPutsTheCaretBesideIt)
{
    Open(QStringLiteral("ab") + kEmoji + QStringLiteral("cd\r\n"));
    qvtest::pressKey(memo, Qt::Key_End);
    EXPECT_EQ(memo->Col(), 6); // a, b, the emoji's two, c, d
    if (const QByteArray dir = qgetenv("QORVEL_RENDER_DIR"); !dir.isEmpty())
        main->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/sql_window_emoji.png"));
    // A click on either half of the emoji, left or right of each cell's middle: the caret stands
    // before it or after it, and typed text goes there.
    const struct {
        int col, dx;
        int unitsBefore;
    } clicks[] = {{2, -3, 2}, {2, 3, 2}, {3, -3, 2}, {3, 3, 4}};
    for (const auto& k : clicks) {
        SCOPED_TRACE(k.col * 10 + k.dx);
        qvtest::clickWidget(memo->viewport(), Cell(k.col, k.dx));
        EXPECT_EQ(memo->Col(), k.unitsBefore == 2 ? 2 : 4);
        qvtest::pressKey(memo, Qt::Key_Q, Qt::NoModifier, QStringLiteral("Q"));
        QString want = QStringLiteral("ab") + kEmoji + QStringLiteral("cd\r\n");
        want.insert(k.unitsBefore, u'Q');
        EXPECT_EQ(memo->Lines().GetTextStr(), want);
        qvtest::pressKey(memo, Qt::Key_Z, Qt::ControlModifier);
    }
}

TEST_F(SqlWindowCharacters, ReplaceTakesWholeCharactersOnly)
{
    // 置換 finds the emoji whole; half of it is no character of the text and is not found, so
    // nothing of the emoji is replaced.
    const QString text = QStringLiteral("select N'") + kEmoji + QStringLiteral("x'\r\n");
    const struct {
        const char* what;
        QString find;
        QString after;
    } cases[] = {
        {"the emoji", kEmoji + QStringLiteral("x"), QStringLiteral("select N'E'\r\n")},
        {"its first half", kEmoji.left(1), text},
        {"its second half", kEmoji.mid(1) + QStringLiteral("x"), text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(text);
        qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
        QTimer answer;
        int shown = 0;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<TfrmEditSearchBase*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            if (shown++ > 0) {
                d->btnCancel->click();
                return;
            }
            d->cmbSearch->setEditText(c.find);
            d->cmbReplace->setEditText(QStringLiteral("E"));
            d->btnReplace->click();
        });
        answer.start();
        qvtest::BoxAnswers boxes;
        qvtest::pressKey(memo, Qt::Key_R, Qt::ControlModifier);
        EXPECT_GE(shown, 1);
        EXPECT_EQ(memo->Lines().GetTextStr(), c.after);
        memo->SetModified(false);
    }
}

TEST_F(SqlWindowCharacters, SavingHalfACharacterAsksFirst)
{
    // Half of a pair standing alone, pasted from elsewhere: UTF-8 cannot hold it. 保存 asks,
    // naming it; 置き換えて出力 writes "?" for it, キャンセル and Esc leave the file as it was.
    const QString half = kEmoji.left(1);
    const struct {
        const char* what;
        QMessageBox::StandardButton button; // NoButton: Esc
        QByteArray file;
        QStringList after;
    } cases[] = {
        {"置き換えて出力", QMessageBox::No, "select '?'\r\n", {"ファイルに出力しました。"}},
        {"キャンセル", QMessageBox::Cancel, "select ''\r\n", {}},
        {"Esc", QMessageBox::NoButton, "select ''\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(QStringLiteral("select ''\r\n"));
        qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 8; ++i)
            qvtest::pressKey(memo, Qt::Key_Right);
        QApplication::clipboard()->setText(half);
        qvtest::pressKey(memo, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(memo->Lines().GetTextStr(), QStringLiteral("select '") + half + QStringLiteral("'\r\n"));
        QStringList seen;
        QList<bool> utf8Offered;
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen << box->text();
            utf8Offered << (box->button(QMessageBox::Yes) != nullptr);
            if (box->button(QMessageBox::No) && c.button != QMessageBox::NoButton)
                box->button(c.button)->click();
            else if (box->button(QMessageBox::No))
                qvtest::pressKey(box, Qt::Key_Escape);
            else
                box->buttons().first()->click();
        });
        answer.start();
        qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actSave));
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen[0], QStringLiteral("1 行目の 9 文字目 の U+D83D は対になっていないサロゲート (文字の片割れ) で、UTF-8 では書けません。\r\n"
                                          "「?」に置き換えて出力してください。"));
        EXPECT_FALSE(utf8Offered.value(0)); // UTF-8 holds no half either
        EXPECT_EQ(seen.mid(1), c.after);
        EXPECT_EQ(Saved(), c.file);
        memo->SetModified(false);
    }
}
