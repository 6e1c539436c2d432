// The SQL editor with the editor settings as shipped ("ＭＳ ゴシック", which a Linux desktop does
// not have): it draws with a monospace family that covers Japanese, so a Japanese character
// fills its two cells and no gap opens between two of them.
#include "sql/sql_window.h"
#include "sql_window_fixture.h"

#include "support/modal_helper.h"

#include "services/editor_settings.h"
#include "shell/main_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct EditorDefaultFont : qvtest::SqlWindowFixture {};

// Whether column x of the band [top, bottom) of img holds ink: a pixel clearly darker than the
// background the band starts with.
bool InkAt(const QImage& img, int x, int top, int bottom)
{
    const int back = qGray(img.pixel(x, top));
    for (int y = top; y < bottom; ++y)
        if (back - qGray(img.pixel(x, y)) > 96)
            return true;
    return false;
}

// The longest run of blank columns between the first and the last inked column of [left, right).
int WidestGap(const QImage& img, int left, int right, int top, int bottom)
{
    int first = -1, last = -1;
    for (int x = left; x < right; ++x)
        if (InkAt(img, x, top, bottom)) {
            if (first < 0)
                first = x;
            last = x;
        }
    int widest = 0, run = 0;
    for (int x = first; x >= 0 && x <= last; ++x) {
        run = InkAt(img, x, top, bottom) ? 0 : run + 1;
        widest = std::max(widest, run);
    }
    return first < 0 ? -1 : widest;
}

} // namespace

TEST_F(EditorDefaultFont, JapaneseFillsItsTwoCellsWithTheShippedSettings)
{
    const QString cjk = QStringLiteral("Noto Sans Mono CJK JP");
    if (!QFontDatabase::families().contains(cjk))
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    EXPECT_EQ(EditorFontFamily(EditorPropertySet().Font.Name), cjk);
    EXPECT_EQ(EditorFontFamily(QStringLiteral("DejaVu Sans Mono")), QStringLiteral("DejaVu Sans Mono"));

    TfrmMain main;
    main.show();
    auto* sql = new TfrmSQL(&owner);
    main.AddChildWindow(sql);
    TqvMemo* memo = sql->fraMemo->txtSQL;
    memo->Lines().SetTextStr(QStringLiteral("select 顧客名, 受注番号 from dbo.受注 -- 日本語の注釈\r\n"));
    QApplication::processEvents();
    EXPECT_EQ(QFontInfo(memo->font()).family(), cjk);
    const QFontMetricsF fm(memo->font());
    EXPECT_DOUBLE_EQ(fm.horizontalAdvance(QStringLiteral("顧")), 2 * fm.horizontalAdvance(QLatin1Char('s')));
    qvtest::saveGrab(&main, QStringLiteral("sql_editor_default_font"));
    qDeleteAll(main.mdiArea()->subWindowList());
}

// A line of full-width strokes drawn by the editor as a user sees it: each full-width character
// takes exactly two cells, and between two of them no blank column opens where the font itself
// draws the strokes joined (the character margin of the shipped settings widens every cell).
TEST_F(EditorDefaultFont, FullWidthCharactersFillTheirTwoCellsWithoutAGap)
{
    const QString cjk = QStringLiteral("Noto Sans Mono CJK JP");
    if (!QFontDatabase::families().contains(cjk))
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    TfrmMain main;
    main.show();
    auto* sql = new TfrmSQL(&owner);
    main.AddChildWindow(sql);
    TqvMemo* memo = sql->fraMemo->txtSQL;
    ASSERT_EQ(EditorPropertySet().Margin.Character, 1);
    // Row 0: ASCII, then six long-vowel bars (a stroke from edge to edge of the glyph), then
    // ASCII again. Row 1: 漢字 as a user types them, for the picture.
    const QString bars = QStringLiteral("ーーーーーー");
    memo->Lines().SetTextStr(QStringLiteral("ab") + bars + QStringLiteral("cd\r\nselect 漢字 from 日本語表 -- 全角と半角\r\n"));
    QApplication::processEvents();
    const QImage shot = memo->viewport()->grab().toImage();
    qvtest::saveGrab(&main, QStringLiteral("sql_editor_full_width"));

    const int fw = memo->ColWidth();
    const int x0 = memo->LeftMargin() - memo->LeftScrollWidth();
    // The band above the caret row's underline.
    const int top = memo->TopMargin(), bottom = top + memo->FontHeight() * 3 / 4;
    // The font's own drawing of the bars, each drawn once, widened to two cells and set side by
    // side two cells apart: its widest gap. (The gap the font leaves between two glyphs widens
    // with them; an editor that drew each glyph twice over itself closed it, reading as bold.)
    const qreal advance = QFontMetricsF(memo->font()).horizontalAdvance(QChar(0x30FC));
    QFont widened = memo->font();
    widened.setStretch(qRound(200 * fw / advance));
    QImage native(QSize(int(bars.size()) * 2 * fw + 8, memo->FontHeight()), QImage::Format_RGB32);
    native.fill(Qt::white);
    {
        QPainter p(&native);
        p.setFont(widened);
        p.setPen(Qt::black);
        for (qsizetype i = 0; i < bars.size(); ++i)
            p.drawText(QPointF(4 + i * 2 * fw, QFontMetricsF(memo->font()).ascent()), bars.mid(i, 1));
    }
    const int nativeGap = WidestGap(native, 0, native.width(), 0, native.height());
    ASSERT_GE(nativeGap, 0);

    // The bars start after two cells and end after fourteen: the ASCII after them sits on the grid.
    const int barsLeft = x0 + 2 * fw, barsRight = x0 + 14 * fw;
    int inkLeft = -1, inkRight = -1;
    for (int x = barsLeft - fw / 2; x < barsRight + fw / 2; ++x)
        if (InkAt(shot, x, top, bottom)) {
            if (inkLeft < 0)
                inkLeft = x;
            inkRight = x;
        }
    ASSERT_GE(inkLeft, 0);
    // The strokes reach the edges of their twelve cells (within the font's own side bearing).
    EXPECT_LE(inkLeft - barsLeft, 2) << "left edge " << inkLeft << " cells from " << barsLeft;
    EXPECT_LE(barsRight - 1 - inkRight, 2) << "right edge " << inkRight << " cells to " << barsRight;
    EXPECT_LE(WidestGap(shot, barsLeft, barsRight, top, bottom), nativeGap)
        << "cell " << fw << " px, glyph " << QFontMetricsF(memo->font()).horizontalAdvance(QChar(0x30FC));
    // The ASCII after the bars lies in its own cells.
    EXPECT_TRUE(InkAt(shot, x0 + 14 * fw + fw / 2, top, bottom) || InkAt(shot, x0 + 14 * fw + fw / 2 - 1, top, bottom));
    qDeleteAll(main.mdiArea()->subWindowList());
}
