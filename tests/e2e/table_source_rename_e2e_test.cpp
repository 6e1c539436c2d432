// The table window's ソース page whose CREATE TABLE names the table otherwise, end to end: logged on
// to the TDS test server through the FreeTDS ODBC driver, SalesDemo's dbo.Customers opened from the
// object list inside the main window, the name in its CREATE TABLE line changed with real keys and
// 作成 clicked on the tool bar. The re-create would drop Customers (its rows moved to a backup) and
// put its keys, indexes, permissions and the other tables' keys back on the name it had (a text
// that names the same table in another database is another table too): the box
// says the source page does not rename a table and how to rename one, before anything is sent; the
// window keeps its name, its caption and the edited text. The text put back to the table's own name
// re-creates it as before.
#include "tables/table_window.h"
#include "boxed_recreate_e2e_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace qvtest;
using namespace qv;

namespace {

const QString kRefused = QString::fromUtf8("ソースの CREATE TABLE は、テーブルを別の名前で作成します。\r\n");

struct TableSourceRenameE2E : BoxedRecreateE2E {
    TableSourceRenameE2E() : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/table_keeps")}) {}
    BackupDataOn backupData;
    QString grabBoxAs; // the next box rendered under this name

    // SalesDemo's dbo.Customers opened as the object list opens it, on its ソース page.
    TfrmTable* OpenCustomersOnSource()
    {
        auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers", omDefine, QString());
        if (!w)
            return nullptr;
        ShowSourcePage(w);
        return w->pagObject->currentWidget() == w->tabSource ? w : nullptr;
    }
    // The CREATE TABLE line's "[dbo].[Customers]" replaced by `to`, typed with real keys.
    static void RenameInCreate(TfrmTable* w, const QString& from, const QString& to)
    {
        const QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
        const auto line = std::find_if(lines.cbegin(), lines.cend(),
                                       [](const QString& l) { return l.startsWith("CREATE TABLE "); });
        ASSERT_NE(line, lines.cend()) << lines.join("\n").toStdString();
        const qsizetype at = line->indexOf(from);
        ASSERT_GE(at, 0) << line->toStdString();
        EditScriptLine(w, "CREATE TABLE ", static_cast<int>(line->size() - at - from.size()), static_cast<int>(from.size()), to);
    }
    // 作成 clicked, its box answered with Esc (an OK box closes on it) or OK; what the server
    // received from the click on, and whether anything but that one box came.
    QString ApplyAnswering(TfrmTable* w, bool escape)
    {
        return ApplyAnsweringTheBox(w, escape, std::exchange(grabBoxAs, QString()));
    }
};

} // namespace

// A table of new names, each typed into the CREATE TABLE line: the box names both tables and the
// ways to rename, nothing reaches the server (no backup, no drop, not even a read), the window
// keeps the table's name, its caption and the text; a second 作成 gets the same box, again with
// nothing sent. Then the text's own name put back: 作成 re-creates Customers and commits.
TEST_F(TableSourceRenameE2E, ATextThatNamesAnotherTableIsRefusedBeforeAnythingIsSent)
{
    const struct {
        const char* what;
        QString typed;  // in place of [dbo].[Customers]
        QString shown;  // as the box names it
        bool schemaMoved = false;
        QString shownFrom = "[dbo].[Customers]"; // the table as the box names it
    } cases[] = {
        {"another name", "[dbo].[Customers2]", "[dbo].[Customers2]"},
        {"a blank at the start", "[dbo].[ Customers]", "[dbo].[ Customers]"},
        {"a bracket", "[dbo].[Cust]]omers]", "[dbo].[Cust]]omers]"},
        {"an apostrophe and a dot", "[dbo].[Cust'o.mers]", "[dbo].[Cust'o.mers]"},
        {"a case-only twin", "[dbo].[customers]", "[dbo].[customers]"},
        {"Japanese", QString::fromUtf8("[dbo].[顧客]"), QString::fromUtf8("[dbo].[顧客]")},
        {"another schema", "[Reports].[Customers]", "[Reports].[Customers]", true},
        // The same table in another database: the database's name compared exactly.
        {"another database", "[Reports].[dbo].[Customers]", "[Reports].[dbo].[Customers]", false,
         "[SalesDemo].[dbo].[Customers]"},
        {"the database in another letter case", "salesdemo.dbo.Customers", "[salesdemo].[dbo].[Customers]", false,
         "[SalesDemo].[dbo].[Customers]"},
        {"a database with a blank at the start, no schema", "[ SalesDemo]..[Customers]", "[ SalesDemo].[dbo].[Customers]", false,
         "[SalesDemo].[dbo].[Customers]"},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable* w = OpenCustomersOnSource();
        ASSERT_TRUE(w) << Problems();
        const QString caption = w->windowTitle();
        RenameInCreate(w, "[dbo].[Customers]", c.typed);
        const QString edited = w->fraMemo->txtSQL->Lines().GetTextStr();
        ASSERT_TRUE(edited.contains("CREATE TABLE " + c.typed)) << edited.toStdString();
        ASSERT_TRUE(w->Modified());

        // The first 作成's box closed with Esc, the second's with OK: neither sends anything.
        for (const bool escape : {true, false}) {
            if (first && escape)
                grabBoxAs = "table_source_rename_box";
            const QString sent = ApplyAnswering(w, escape);
            EXPECT_TRUE(sent.trimmed().isEmpty()) << (escape ? "Esc: " : "OK: ") << sent.toStdString();
            ASSERT_EQ(shown.size(), 1) << Problems();
            const QString box = shown.first();
            EXPECT_TRUE(box.startsWith(kRefused + c.shownFrom + QString::fromUtf8(" → ") + c.shown + "\r\n"))
                << box.toStdString();
            EXPECT_TRUE(box.contains(QString::fromUtf8("オブジェクト一覧でテーブルを選んで F2 キーを押すと変更できます。")))
                << box.toStdString();
            EXPECT_EQ(box.contains("ALTER SCHEMA"), c.schemaMoved) << box.toStdString();
            EXPECT_TRUE(box.endsWith(QString::fromUtf8("テーブルとそのデータは変更されていません。"))) << box.toStdString();
            // The window as it was, with the user's text.
            EXPECT_EQ(w->txtName->text(), "Customers");
            EXPECT_EQ(w->cmbSchema->currentText(), "dbo");
            EXPECT_EQ(w->windowTitle(), caption);
            EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource);
            EXPECT_EQ(w->fraMemo->txtSQL->Lines().GetTextStr(), edited);
            EXPECT_TRUE(w->Modified());
        }
        if (first)
            saveGrab(&main, "table_source_rename_refused");
        first = false;
        EXPECT_TRUE(CloseWithoutApplying(w)) << Problems();
    }

    // The table's own name typed back: the re-create runs in its transaction and commits.
    TfrmTable* w = OpenCustomersOnSource();
    ASSERT_TRUE(w) << Problems();
    RenameInCreate(w, "[dbo].[Customers]", "[dbo].[Customers2]");
    ASSERT_EQ((ApplyAnswering(w, false).trimmed()), QString()) << Problems();
    RenameInCreate(w, "[dbo].[Customers2]", "[dbo].[Customers]");
    const QString log = Apply(w);
    EXPECT_TRUE(log.contains("CREATE TABLE [dbo].[Customers]")) << log.toStdString();
    EXPECT_FALSE(shown.join("\n").contains(kRefused)) << Problems();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
