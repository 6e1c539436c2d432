// The SQL window's editor as a user drives it: search, box selection with Alt held, the strip
// under the ruler and the input-method composition.
#include "sql/sql_window.h"
#include "sql_window_fixture.h"

#include "services/options.h"
#include "connection/object_session.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/scripted_session.h"
#include "sql/memo_frame.h"
#include "sql/sql_history.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

// Drives the memo of a freshly built TfrmSQL through its own calls and through synthetic Qt
// events, then compares text, selection or painted pixels with what is expected. The window owns
// the memo, so the raw pointer is good only as long as w lives. Helpers turn cells into viewport
// points and points into mouse events, and paint the viewport into an image. Tests that paint show
// the window first, and the mouse test also needs it active and focused.
struct SqlWindowEditor : qvtest::SqlWindowFixture {
    std::unique_ptr<TfrmSQL> w;
    TqvMemo* memo = nullptr;
    QStringList messages;

    void SetUp() override
    {
        SqlWindowFixture::SetUp();
        w = std::make_unique<TfrmSQL>(&owner);
        memo = w->fraMemo->txtSQL;
        // The hook is static and the lambda holds this fixture, so TearDown has to clear it before
        // the fixture goes away.
        TqvMemo::MessageHook = [this](QWidget*, const QString& text) { messages << text; };
    }
    void TearDown() override { TqvMemo::MessageHook = nullptr; }

    void ShowFocused()
    {
        w->resize(700, 500);
        w->show();
        QApplication::setActiveWindow(w.get());
        memo->setFocus();
        QApplication::processEvents();
    }
    // Whole-word find-next of NAME from a caret position; the row where it was found or -1.
    int FindName(int row, int col, TSearchOptions options = sfrDown | sfrWholeWord)
    {
        // A selection or caret left by an earlier search would shift where this one starts, so
        // both are set anew.
        memo->CleanSelection();
        memo->SetRowCol(row, col);
        memo->SetSearchValue(QStringLiteral("NAME"));
        memo->SetSearchOptions(options);
        const int r = (options & sfrDown) ? memo->NextSearch() : memo->PrevSearch();
        // Any result but 6 counts as no hit, and the caret row is read only after a hit.
        return r == 6 ? memo->Row() : -1;
    }
    QPoint CellPoint(int row, int col) const
    {
        // x is the left edge of the column, so a drag from column 2 to column 4 covers columns 2
        // and 3. Half the font height keeps y inside the row, clear of its borders.
        return QPoint(memo->LeftMargin() + col * memo->ColWidth() - memo->LeftScrollWidth(),
                      memo->TopMargin() + row * memo->RowHeight() + memo->FontHeight() / 2);
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods)
    {
        QWidget* vp = memo->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &press);
        // A move has no button of its own; the held left button goes in the second argument, which
        // is what makes it a drag.
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, mods);
        QApplication::sendEvent(vp, &release);
    }
    void Alt(QEvent::Type t)
    {
        // The press carries AltModifier and the release does not, so the editor sees Alt held
        // exactly between the two.
        QKeyEvent k(t, Qt::Key_Alt, t == QEvent::KeyPress ? Qt::AltModifier : Qt::NoModifier);
        QApplication::sendEvent(memo, &k);
    }
    // The editor's viewport painted over a known background.
    QImage Render(const QColor& background = QColor(255, 0, 255))
    {
        QWidget* vp = memo->viewport();
        QImage img(vp->size(), QImage::Format_RGB32);
        img.fill(background);
        // Without DrawWindowBackground Qt does not fill the widget's background first, so a pixel
        // the editor fails to paint keeps the loud fill colour.
        vp->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    }
    static void Save(const QImage& img, const char* name)
    {
        if (qEnvironmentVariableIsSet("QORVEL_RENDER_DIR"))
            img.save(qEnvironmentVariable("QORVEL_RENDER_DIR") + "/" + name);
    }
};

} // namespace

TEST_F(SqlWindowEditor, WholeWordSearchSeesTheWholeWrappedLine)
{
    memo->SetWordWrap(true);
    memo->WrapOption().SetWrapByte(20);
    const QString x = QStringLiteral("X");
    // Rows count from the start of the wrapped line, not of the text. With 20 characters a row,
    // 8180 X fill 409 rows and NAME opens the next one; 8195 X, a blank and NAME end at 8200, so
    // XXXX starts a new row although the word goes on.
    struct Case {
        const char* what;
        QString text;
        int row, col;
        TSearchOptions options;
        int want; // row of the hit, -1 for none
    } cases[] = {
        // The block that the search hands on starts at the wrapped row that holds NAME.
        {"block starts inside the word", x.repeated(8180) + "NAME" + QStringLiteral(" end").repeated(20), 0, 0,
         sfrDown | sfrWholeWord, -1},
        // The first block ends after NAME, the line goes on with X.
        {"block ends inside the word", x.repeated(8195) + " NAMEXXXX end", 0, 0, sfrDown | sfrWholeWord, -1},
        {"caret at a wrapped row start", x.repeated(20) + "NAME", 1, 0, sfrDown | sfrWholeWord, -1},
        // Backwards from the last row: the second block ends with the row that ends with NAME.
        {"backwards, block ends inside the word", x.repeated(1815) + " NAME" + x.repeated(8180), 500, 8, sfrWholeWord,
         -1},
        {"blank at the end of the row above", x.repeated(19) + " NAME", 1, 0, sfrDown | sfrWholeWord, 1},
        {"without whole word", x.repeated(20) + "NAME", 0, 0, sfrDown, 1},
    };
    for (const Case& c : cases) {
        memo->Lines().SetTextStr(QStringLiteral("select 1\r\n") + c.text + QStringLiteral("\r\nselect 2"));
        // "select 1" takes row 0, so start row and wanted row both move down by one. The backward
        // case thus starts on row 501, after the 8 characters of "select 2", since its 10000
        // characters fill 500 rows.
        EXPECT_EQ(FindName(c.row + 1, c.col, c.options), c.want < 0 ? -1 : c.want + 1) << c.what;
    }
}

TEST_F(SqlWindowEditor, CaseIsFoldedOneCharacterAtATime)
{
    // Full upper-casing turns ß into SS, which would make STRASSE match; folding one character to
    // one keeps it apart.
    memo->Lines().SetTextStr(QStringLiteral("select * from t where city = N'Straße'"));
    struct Case {
        const char16_t* value;
        TSearchOptions options;
        bool found;
    } cases[] = {
        {u"straße", sfrDown, true},
        {u"STRASSE", sfrDown, false},
        {u"strasse", sfrDown, false},
        {u"Straße", sfrDown | sfrMatchCase, true},
        {u"straße", sfrDown | sfrMatchCase, false},
    };
    for (const Case& c : cases) {
        const QString value = QString::fromUtf16(c.value);
        memo->CleanSelection();
        memo->SetRowCol(0, 0);
        memo->SetSearchValue(value);
        memo->SetSearchOptions(c.options);
        EXPECT_EQ(memo->NextSearch() == 6, c.found) << value.toStdString();
        if (c.found) {
            // Both sides are upper-cased in full, so the case of the hit does not matter but its
            // extent does.
            EXPECT_EQ(memo->SelText().toUpper(), value.toUpper()) << value.toStdString();
        }
    }
}

TEST_F(SqlWindowEditor, AltDragSelectsABoxThatTakesWideCharactersByTheirFirstColumn)
{
    ShowFocused();
    ASSERT_TRUE(memo->hasFocus());
    const QString text = QStringLiteral("abcdef\r\ng漢hij\r\nklmnop");
    memo->Lines().SetTextStr(text);
    // 漢 takes columns 1 and 2 of the middle row.
    struct Case {
        // The end column is exclusive. Columns 2 to 4 take h in column 3 but not 漢, which starts
        // in column 1; columns 0 to 2 take 漢 although its second half lies outside.
        int fromCol, toCol;
        QString selected, remaining;
    } cases[] = {
        // Across the left edge: left out; across the right edge: taken in.
        {2, 4, QStringLiteral("cd\r\nh\r\nmn\r\n"), QStringLiteral("abef\r\ng漢ij\r\nklop")},
        {0, 2, QStringLiteral("ab\r\ng漢\r\nkl\r\n"), QStringLiteral("cdef\r\nhij\r\nmnop")},
    };
    for (const Case& c : cases) {
        Alt(QEvent::KeyPress);
        Drag(CellPoint(0, c.fromCol), CellPoint(2, c.toCol), Qt::AltModifier);
        Alt(QEvent::KeyRelease);
        // An Alt state that outlived the release would turn the plain drag at the end into a box.
        EXPECT_FALSE(memo->KeyDownAltKey);
        ASSERT_EQ(memo->SelectionMode(), smBox);
        EXPECT_EQ(memo->SelText(), c.selected);
        // The length counts the line break after each row of the box: "cd", "h" and "mn" give 5 +
        // 3 * 2 = 11.
        EXPECT_EQ(memo->SelLength(), int(c.selected.size()));
        memo->DeleteSelection();
        EXPECT_EQ(memo->Lines().GetTextStr(), c.remaining);
        // A single undo has to bring back all three rows, and the next case starts from that text.
        memo->Undo();
        EXPECT_EQ(memo->Lines().GetTextStr(), text);
    }
    // Without Alt the same drag selects a stream.
    Drag(CellPoint(0, 2), CellPoint(1, 4), Qt::NoModifier);
    // Column 4 of the second row lies just after h, because 漢 fills two columns.
    EXPECT_EQ(memo->SelectionMode(), smLine);
    EXPECT_EQ(memo->SelText(), QStringLiteral("cdef\r\ng漢h"));
}

TEST_F(SqlWindowEditor, StripBetweenRulerAndFirstRowIsPainted)
{
    w->resize(700, 500);
    w->show();
    QApplication::processEvents();
    memo->Ruler().SetVisible(true);
    memo->Margin().SetTop(6);
    memo->Lines().SetTextStr(QStringLiteral("select 1"));
    const QImage img = Render();
    Save(img, "sql_editor_top_strip.png");
    const QColor base = memo->viewport()->palette().color(QPalette::Base);
    const int top = memo->RulerHeight(), bottom = memo->TopMargin();
    // Were the strip empty, the loop below would look at no pixel and the test would pass for
    // nothing.
    ASSERT_EQ(bottom - top, 6);
    int leftovers = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = memo->LeftMargin(); x < img.width(); ++x)
            leftovers += QColor(img.pixel(x, y)) != base;
    EXPECT_EQ(leftovers, 0);
}

TEST_F(SqlWindowEditor, CompositionPushesTheFollowingCharactersRight)
{
    w->resize(700, 500);
    w->show();
    QApplication::processEvents();
    const int fw = memo->ColWidth();
    // Columns 4 to 9 (the characters after the composition) as painted.
    auto tail = [&](const QImage& img) {
        return img.copy(memo->LeftMargin() + 4 * fw, memo->TopMargin(), 6 * fw, memo->FontHeight());
    };
    // The reference picture has XY as real text, which puts cdef in columns 4 to 7, where the
    // composition should push it.
    memo->Lines().SetTextStr(QStringLiteral("abXYcdef"));
    memo->SetRowCol(0, 2);
    const QImage want = Render();

    memo->Lines().SetTextStr(QStringLiteral("abcdef"));
    memo->SetRowCol(0, 2);
    QInputMethodEvent compose(QStringLiteral("XY"), {{QInputMethodEvent::Cursor, 0, 1, QVariant()}});
    QApplication::sendEvent(memo, &compose);
    const QImage got = Render();
    Save(got, "sql_editor_preedit.png");
    EXPECT_EQ(memo->Lines().GetTextStr(), QStringLiteral("abcdef")); // nothing typed yet
    // Only the tail is compared, as the composed XY may be drawn unlike plain text.
    EXPECT_EQ(tail(got), tail(want));

    // An event with a commit string and no preedit text ends the composition and enters XY at the
    // caret.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("XY"));
    QApplication::sendEvent(memo, &commit);
    EXPECT_EQ(memo->Lines().GetTextStr(), QStringLiteral("abXYcdef"));
}
