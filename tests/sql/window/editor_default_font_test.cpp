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
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct EditorDefaultFont : qvtest::SqlWindowFixture {};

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
