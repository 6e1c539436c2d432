/*
 * Checks the table that maps database objects to script file names: how a reference to it is
 * split, the SQL that creates and fills it, and the window that edits it. The plain tests call the
 * text functions directly. The window tests share a fixture that puts canned server answers behind
 * a session and turns message boxes and questions into string lists. A window test types into the
 * boxes, clicks commit, then looks at three places: what the user was told, which SQL was sent,
 * and the "srv=" entry left in ScriptOption.NameTable. Answers must be registered before the click
 * that needs them.
 */
#include "connection/script_names.h"
#include "connection/script_names_window.h"

#include "services/message_box.h"
#include "services/options.h"
#include "script_session_helper.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

TEST(ScriptNames, ReferenceSplitsAtItsDots)
{
    // Parts missing on the left come from the defaults "Cur" and "dbo", so "s.NAMES" gives Cur, s,
    // NAMES. With four parts neither of the first ones is used: "a.b.c.d" falls back to both
    // defaults and keeps only "d". A schema left empty between two dots stays empty, as in
    // "db..[[N]", and does not become "dbo".
    struct Case {
        const char* ref;
        const char *database, *schema, *name;
    } cases[] = {
        {"NAMES", "Cur", "dbo", "NAMES"},
        {"s.NAMES", "Cur", "s", "NAMES"},
        {"db.s.NAMES", "db", "s", "NAMES"},
        {"データ.販売.名前表", "データ", "販売", "名前表"},
        {"a.b.c.d", "Cur", "dbo", "d"},
        // The reference is SQL text: a quoted part is read whole and without its quotes.
        {"[my.db].dbo.[Script Names]", "my.db", "dbo", "Script Names"},
        {"[s.1].[N]]x]", "Cur", "s.1", "N]x"},
        {"\"a\"\"b\".[it's]", "Cur", "a\"b", "it's"},
        {"db..[[N]", "db", "", "[N"},
    };
    for (const Case& c : cases) {
        const NameTableRef r = SplitNameTableRef(QString::fromUtf8(c.ref), "Cur", "dbo");
        EXPECT_EQ(r.database, QString::fromUtf8(c.database)) << c.ref;
        EXPECT_EQ(r.schema, QString::fromUtf8(c.schema)) << c.ref;
        EXPECT_EQ(r.name, QString::fromUtf8(c.name)) << c.ref;
    }
}

// With the fourth argument false the rows are limited to the schema of the table; with true the
// filter, and the collate that goes with it, is absent. The last argument is the server version:
// 16 reads the owner with schema_name(uid), 8 with user_name(uid) cast to nvarchar.
TEST(ScriptNames, InitialRowsPerSchemaAndVersion)
{
    // The quote in s'1 has to come out in two ways: unchanged inside brackets, as [s'1], and
    // doubled inside the string literal, as N's''1'.
    const QString own = NameTableInitialRowsSql("Sales", "s'1", "NAMES", false, 16);
    EXPECT_TRUE(own.startsWith("use [Sales]\r\nINSERT INTO [s'1].[NAMES] (DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME)"));
    EXPECT_TRUE(own.endsWith(" AND schema_name(uid) = N's''1' collate database_default")) << own.toStdString();
    EXPECT_TRUE(own.contains("when xtype = 'V' then N'VIEW'"));
    EXPECT_TRUE(own.contains("when xtype in ('K', 'PK', 'UQ', 'F', 'C', 'D') then N'CONSTRAINT'"));
    const QString all = NameTableInitialRowsSql("Sales", "dbo", "NAMES", true, 8);
    EXPECT_FALSE(all.contains("collate"));
    EXPECT_TRUE(all.contains("cast(user_name(uid) as nvarchar(128))"));
    // The index takes its name from the table, so table N gets IX_N.
    EXPECT_TRUE(NameTableCreateSql("Sales", "dbo", "N", true).endsWith("CREATE CLUSTERED INDEX [IX_N] ON [dbo].[N] ([DATABASE_NAME])"));
}

namespace {
struct NameTableWindow : ::testing::Test {
    TScriptOption saved = ScriptOption;
    ScriptSession s{16};
    QStringList messages, asked;
    // No is the default answer, so a test has to choose Yes before anything is created.
    int answer = IDNO;
    void SetUp() override
    {
        ScriptOption.NameTable = {"srv=Sales.dbo.NAMES"};
        s.answer(catalog::DatabaseListSql(false), {{"master"}, {"Sales"}});
        TfrmNameTable::MessageHook = [this](const QString& t, int) { messages << t; };
        TfrmNameTable::AskHook = [this](const QString& t, int, bool* check) {
            // Questions are noted in the order they appear. The check box pointer may be null,
            // hence the test before it is written.
            asked << t;
            if (check)
                *check = false;
            // Read when the question appears, so a test can change the answer between two clicks
            // on the same window.
            return answer;
        };
    }
    void TearDown() override
    {
        // ScriptOption is global and a commit writes to it, so the saved copy goes back before the
        // next test.
        ScriptOption = saved;
        TfrmNameTable::MessageHook = nullptr;
        TfrmNameTable::AskHook = nullptr;
    }
    void Exists(bool exists)
    {
        // The window looks for the table through object_id with the quoted two-part name as
        // parameter; this answer fits [dbo].[NEWNAMES] alone.
        s.answer("select count(object_id(?))", {{exists ? "1" : "0"}}).params = QVariantList{"[dbo].[NEWNAMES]"};
    }
};
} // namespace

TEST_F(NameTableWindow, ExistingTableOfAnotherLayoutWarnsAndStoresTheEntry)
{
    s.answer("use [Sales]\nSELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM [dbo].[NAMES]", {}, 5);
    TfrmNameTable w(&s.session);
    w.SelectConnection(&s.session);
    // The layout is confirmed for NAMES as soon as the connection is selected, before any commit.
    EXPECT_TRUE(w.LayoutOk());
    EXPECT_EQ(w.UpdateTable(), "[Sales].[dbo].[NAMES]");
    EXPECT_EQ(w.windowTitle(), "スクリプト名テーブル編集 - Sales.dbo.NAMES @ srv");
    if (const QString dir = qEnvironmentVariable("QORVEL_PNG_DIR"); !dir.isEmpty())
        w.grab().save(dir + "/script_name_table.png");
    w.cmbName->setEditText("NEWNAMES");
    // The layout check is the five-column select itself: a table that lacks one of the columns
    // makes it fail, while the table still counts as existing.
    s.driver->fixture()
        .exact("use [Sales]\nSELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM [dbo].[NEWNAMES]")
        .fails("Invalid column name 'OWNER'.");
    Exists(true);
    w.btnCommitClick();
    EXPECT_EQ(messages, QStringList{"テーブルレイアウトが一致しません。"});
    EXPECT_EQ(ScriptOption.NameTable, QStringList{"srv=Sales.dbo.NEWNAMES"});
}

// The entry is kept as the SQL text the look-ups read ("FROM " + the entry): names that need
// quotes are quoted, and a window opened again reads the same database, schema and table.
TEST_F(NameTableWindow, TheStoredEntryNamesTheTableItWasGivenForWhateverItsNames)
{
    // SetUp has already registered the database list, so its rows are changed in place to add
    // "my.db".
    for (auto& rule : s.driver->fixture().rules)
        if (rule.text == catalog::DatabaseListSql(false))
            rule.results.front().rows = {{"master"}, {"Sales"}, {"my.db"}};
    s.answer("use [my.db]\nSELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM [s.1].[N]]x]", {}, 5);
    s.answer("select count(object_id(?))", {{"1"}}).params = QVariantList{"[s.1].[N]]x]"};
    {
        TfrmNameTable w(&s.session);
        w.SelectConnection(&s.session);
        w.cmbDatabase->setCurrentText("my.db");
        w.cmbSchema->setEditText("s.1");
        w.cmbName->setEditText("N]x");
        w.btnCommitClick();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    }
    // Each part is quoted only where it needs it. The dot forces brackets on my.db and s.1, and
    // the bracket in N]x is doubled to give [N]]x].
    EXPECT_EQ(ScriptOption.NameTable, QStringList{"srv=[my.db].[s.1].[N]]x]"});
    // The second window has nothing but the stored entry to go by, which makes this a full round
    // trip through the text.
    TfrmNameTable again(&s.session);
    again.SelectConnection(&s.session);
    EXPECT_EQ(again.cmbDatabase->currentText(), "my.db");
    EXPECT_EQ(again.cmbSchema->currentText(), "s.1");
    EXPECT_EQ(again.cmbName->currentText(), "N]x");
    EXPECT_TRUE(again.LayoutOk());
    EXPECT_EQ(again.UpdateTable(), "[my.db].[s.1].[N]]x]");
}

TEST_F(NameTableWindow, MissingTableCreatedOnYesWithTheSchemaRows)
{
    TfrmNameTable w(&s.session);
    w.SelectConnection(&s.session);
    w.cmbName->setEditText("NEWNAMES");
    Exists(false);
    // Answering No creates nothing and stores the entry.
    w.btnCommitClick();
    EXPECT_EQ(asked, QStringList{"テーブルが見つかりません。新規作成しますか？"});
    EXPECT_FALSE(s.sent().join("\n").contains("CREATE TABLE"));
    EXPECT_EQ(ScriptOption.NameTable, QStringList{"srv=Sales.dbo.NEWNAMES"});
    // Yes: created, then the initial rows of the schema only.
    answer = IDYES;
    asked.clear();
    // Both statements are matched by their exact text, the creation and the filling, with the
    // version of the session (16) in the second.
    s.driver->fixture().exact(NameTableCreateSql("Sales", "dbo", "NEWNAMES", false)).affects(0);
    s.driver->fixture().exact(NameTableInitialRowsSql("Sales", "dbo", "NEWNAMES", false, 16)).affects(3);
    s.answer("use [Sales]\nSELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM [dbo].[NEWNAMES]", {}, 5);
    Exists(false);
    w.btnCommitClick();
    // The second question comes only after the table has been created.
    EXPECT_EQ(asked, (QStringList{"テーブルが見つかりません。新規作成しますか？", "初期データを登録しますか？"}));
    const QString sent = s.sent().join("\n");
    EXPECT_TRUE(sent.contains("CREATE TABLE [dbo].[NEWNAMES]"));
    EXPECT_TRUE(sent.contains("schema_name(uid) = N'dbo' collate database_default"));
    EXPECT_TRUE(w.LayoutOk());
}

// A creation the server refuses reaches the user with the server's message; the entry is stored
// all the same and the layout stays unconfirmed.
TEST_F(NameTableWindow, RefusedCreationShowsTheServersMessage)
{
    TfrmNameTable w(&s.session);
    w.SelectConnection(&s.session);
    w.cmbName->setEditText("NEWNAMES");
    answer = IDYES;
    Exists(false);
    s.driver->fixture()
        .exact(NameTableCreateSql("Sales", "dbo", "NEWNAMES", false))
        .fails("CREATE TABLE permission denied in database 'Sales'.", "42000", 262);
    w.btnCommitClick();
    // Stops here when there is no message, since the next line reads the first one.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("CREATE TABLE permission denied in database 'Sales'.")) << messages[0].toStdString();
    EXPECT_FALSE(w.LayoutOk());
    EXPECT_EQ(ScriptOption.NameTable, QStringList{"srv=Sales.dbo.NEWNAMES"});
}

TEST_F(NameTableWindow, SizeIsKeptUnderItsKey)
{
    s.answer("use [Sales]\nSELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM [dbo].[NAMES]", {}, 5);
    // The hook runs in place of the modal loop, so the size set here is what the window has when
    // ShowWindow() ends.
    TfrmNameTable::ExecHook = [](TfrmNameTable* w) {
        w->resize(640, 400);
        return 0;
    };
    TfrmNameTable::ShowWindow(&s.session);
    int width = 0;
    // A new window is opened with nothing resized; its width can be 640 only if the first one was
    // stored.
    TfrmNameTable::ExecHook = [&](TfrmNameTable* w) {
        width = w->width();
        return 0;
    };
    TfrmNameTable::ShowWindow(&s.session);
    TfrmNameTable::ExecHook = nullptr;
    EXPECT_EQ(width, 640);
}
