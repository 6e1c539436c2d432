// The script-name table is reached by its own name, whatever the name holds: a table " names"
// beside "names" (or a schema " dbo" beside "dbo") is read, filled and stored as itself, and the
// options dialog offers each table as the SQL text that reads it.
#include "connection/catalog_queries.h"
#include "connection/object_actions.h"
#include "connection/object_script.h"
#include "connection/recreate_check.h"
#include "connection/script_names.h"
#include "connection/script_names_window.h"
#include "connection/script_output_options.h"

#include "services/message_box.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "script_session_helper.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// The awkward names, each beside a namesake that a loose reading would reach instead.
struct Awkward {
    const char* name;     // the table (or schema) as the catalog gives it
    const char* quoted;   // as a reference part (bare only when the server reads it bare)
    const char* namesake; // the other object beside it
};
const Awkward kNames[] = {
    {" names", "[ names]", "names"},
    {"n.ames", "[n.ames]", "ames"},
    {"n]ames", "[n]]ames]", "n]"},
    {"n'ames", "[n'ames]", "n"},
    {"n\"ames", "[n\"ames]", "n"},
    {"%1", "[%1]", "1"},
    {"名前表", "名前表", "名前"},
    {"Names", "Names", "names"},
};

QString U(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST(ScriptNamesExact, ReferencePartsReadTheirOwnTable)
{
    for (const Awkward& a : kNames) {
        EXPECT_EQ(NameTableRefPart(U(a.name)), U(a.quoted)) << a.name;
        // Read back as the window and the look-ups read it: the same three names.
        const QString ref = NameTableRefText(U(" Sales"), U(a.name), U(a.name));
        const NameTableRef r = SplitNameTableRef(ref, "Cur", "dbo");
        EXPECT_EQ(r.database, " Sales") << ref.toStdString();
        EXPECT_EQ(r.schema, U(a.name)) << ref.toStdString();
        EXPECT_EQ(r.name, U(a.name)) << ref.toStdString();
    }
}

// The object list's schema parameter names the schema as given: " dbo" lists its own tables.
TEST(ScriptNamesExact, ObjectListOwnerKeepsTheSchemaAsGiven)
{
    EXPECT_EQ(catalog::ObjectListOwner(" dbo"), " dbo");
    EXPECT_EQ(catalog::ObjectListOwner("dbo"), "dbo");
    EXPECT_EQ(catalog::ObjectListOwner("  "), "%");
    EXPECT_EQ(catalog::ObjectListOwner(""), "%");
}

// A script of an object of " Sales" written from a session in "Sales" names its database: run
// from Sales it would otherwise reach the namesake.
TEST(ScriptNamesExact, ScriptUseLineOfADatabaseWithABlankInFront)
{
    const TScriptOption saved = ScriptOption;
    ScriptOption.Database = qmDiffLogin;
    ScriptSession s(16);
    EXPECT_EQ(ScriptUseLines(s.session, " Sales"), (QStringList{"use [ Sales]", "go"}));
    EXPECT_EQ(ScriptUseLines(s.session, "sales"), (QStringList{"use [sales]", "go"}));
    EXPECT_TRUE(ScriptUseLines(s.session, "Sales").isEmpty());
    ScriptOption = saved;
}

// " master" is a user database beside the system one: only the system databases' own names are.
TEST(ScriptNamesExact, OnlyTheSystemDatabasesOwnNamesAreSystem)
{
    EXPECT_TRUE(actions::IsSystemDatabase("master"));
    EXPECT_TRUE(actions::IsSystemDatabase("MSDB"));
    EXPECT_FALSE(actions::IsSystemDatabase(" master"));
    EXPECT_FALSE(actions::IsSystemDatabase(" tempdb"));
}

// The partitioning column " d" of a re-created heap is its own member, beside a key column "d".
TEST(ScriptNamesExact, APartitioningColumnIsLeftOutUnderItsOwnName)
{
    const QStringList out = recreate::StorageMoveLeaveOut("", {recreate::MovedIndex{"CIX", {"d"}, true}}, true,
                                                          {" d", "d  "});
    EXPECT_TRUE(out.contains("index (heap) column [ d]")) << out.join("\n").toStdString();
    EXPECT_TRUE(out.contains("index [CIX] column [ d]")) << out.join("\n").toStdString();
    EXPECT_TRUE(out.contains("index (heap) column [d]")) << out.join("\n").toStdString();
    // "d" is a key column of CIX: its row there is compared.
    EXPECT_FALSE(out.contains("index [CIX] column [d]")) << out.join("\n").toStdString();
    EXPECT_FALSE(out.join("\n").contains("[d  ]")) << out.join("\n").toStdString();
}

namespace {

struct NameTableExact : ::testing::Test {
    TScriptOption saved = ScriptOption;
    ScriptSession s{16};
    QStringList messages, asked;
    void SetUp() override
    {
        ScriptOption.NameTable = {"srv=Sales.dbo.NAMES"};
        s.answer(catalog::DatabaseListSql(false), {{"master"}, {"Sales"}, {" Sales"}});
        s.answer("use [Sales]\nSELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM [dbo].[NAMES]", {}, 5);
        TfrmNameTable::MessageHook = [this](const QString& t, int) { messages << t; };
        TfrmNameTable::AskHook = [this](const QString& t, int, bool* check) {
            asked << t;
            if (check)
                *check = false;
            return IDYES;
        };
        TfrmScriptOption::MessageHook = [this](const QString& t, int) { messages << t; };
    }
    void TearDown() override
    {
        ScriptOption = saved;
        TfrmNameTable::MessageHook = nullptr;
        TfrmNameTable::AskHook = nullptr;
        TfrmScriptOption::MessageHook = nullptr;
    }
    // The table schema.name exists with the name table's layout.
    void Table(const QString& schema, const QString& name)
    {
        const QString table = QuoteForced(schema) + '.' + QuoteForced(name);
        s.answer("use [Sales]\nSELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM " + table, {}, 5);
        s.answer("select count(object_id(?))", {{"1"}}).params = QVariantList{table};
        s.driver->fixture().exact(NameTableInitialRowsSql("Sales", schema, name, false, 16)).affects(3);
    }
};

} // namespace

// Each name typed (or picked) into the boxes: 登録 checks that table, 初期データ登録 fills it,
// the entry names it; nothing names its namesake. Blanks at the end of a typed name go.
TEST_F(NameTableExact, TheBoxesTableIsReadFilledAndStoredByItsOwnName)
{
    struct Case {
        QString schema, name;       // as in the boxes
        QString ownSchema, ownName; // the table reached
        QString namesake;           // "schema.name" never to be named
        QString entry;
    };
    QList<Case> cases;
    for (const Awkward& a : kNames)
        cases.append({"dbo", U(a.name), "dbo", U(a.name), "[dbo].[" + QString(U(a.namesake)).replace("]", "]]") + "]",
                      "Sales.dbo." + U(a.quoted)});
    cases.append({" dbo", "names", " dbo", "names", "[dbo].[names]", "Sales.[ dbo].names"});
    cases.append({"dbo  ", " names  ", "dbo", " names", "[dbo].[names]", "Sales.dbo.[ names]"});
    for (const Case& c : cases) {
        SCOPED_TRACE(("[" + c.schema + "].[" + c.name + "]").toStdString());
        Table(c.ownSchema, c.ownName);
        TfrmNameTable w(&s.session);
        w.SelectConnection(&s.session);
        const qsizetype from = s.sent().size();
        w.cmbSchema->setEditText(c.schema);
        w.cmbName->setEditText(c.name);
        asked.clear();
        w.btnCommitClick();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        EXPECT_TRUE(w.LayoutOk());
        const QString own = QuoteForced(c.ownSchema) + '.' + QuoteForced(c.ownName);
        EXPECT_EQ(w.UpdateTable(), "[Sales]." + own);
        EXPECT_EQ(ScriptOption.NameTable, QStringList{"srv=" + c.entry});
        w.mnuInstDataClick();
        EXPECT_EQ(asked, QStringList{"初期データを登録しますか？"});
        const QString sent = s.sent().mid(from).join("\n");
        EXPECT_TRUE(sent.contains("FROM " + own)) << sent.toStdString();
        EXPECT_TRUE(sent.contains("INSERT INTO " + own + " (DATABASE_NAME")) << sent.toStdString();
        EXPECT_FALSE(sent.contains(c.namesake)) << sent.toStdString();
        messages.clear();
    }
}

// The name box of the options dialog offers each table of the default schema as the text that
// reads it; picking " names" keeps "[ names]", which 開始 checks and hands on.
TEST_F(NameTableExact, OptionsOfferEachTableAsTheTextThatReadsIt)
{
    const QString list = catalog::ObjectListSql(s.session.Kind(), "Sales", "TABLE", false);
    std::vector<QVariantList> rows;
    QStringList offered;
    for (const Awkward& a : kNames) {
        rows.push_back({U(a.name)});
        rows.push_back({U(a.namesake)});
    }
    s.answer(list.mid(list.indexOf('\n') + 1).replace(":OWNER", "?"), rows).params = QVariantList{"dbo"};
    s.answer("SELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM [ names]", {}, 5);
    QString path, table;
    TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
        d->cmbNameTable->showPopup();
        d->cmbNameTable->hidePopup();
        for (int i = 0; i < d->cmbNameTable->count(); ++i)
            offered << d->cmbNameTable->itemText(i);
        d->cmbNameTable->setCurrentIndex(int(offered.indexOf("[ names]")));
        d->btnOkClick();
        return d->result();
    };
    const bool started = TfrmScriptOption::ShowWindow(&s.session, path, table);
    TfrmScriptOption::ExecHook = nullptr;
    for (const Awkward& a : kNames)
        EXPECT_TRUE(offered.contains(U(a.quoted))) << a.name << "\n" << offered.join("|").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    ASSERT_TRUE(started);
    EXPECT_EQ(table, "[ names]");
    EXPECT_EQ(ScriptOption.NameTable, QStringList{"srv=[ names]"});
}
