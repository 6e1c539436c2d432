// The constraint, index and trigger tree of the table window: the node texts, the menu state and
// the statements without a window, then the tree of a table opened through the connection window
// on the scripted session, with the exact statements its actions send.
#include "tables/table_window.h"

#include "tables/excel_report.h"
#include "tables/excel_report_window.h"

#include "services/message_box.h"
#include "services/options.h"
#include "objects/constraint_window.h"
#include "objects/index_text.h"
#include "objects/index_window.h"
#include "tables/storage_text.h"
#include "services/workspace.h"
#include "objects/trigger_window.h"
#include "support/test_env.h"
#include "tables/define_session_helper.h"
#include "tables/table_session_helper.h"
#include "tables/table_tree_fixture.h"
#include "tables/table_tree_text.h"
#include "support/sent_statement.h"
#include "support/result_print.h"

#include <QDir>
#include <QMenu>
#include <QRegularExpression>
#include <QTreeWidget>

using namespace qv;
using namespace qv::db;
using namespace qv::table;
using namespace qvtest;

namespace {

// Builds a tree node with its parameter text left empty, which is enough for the menu and
// statement tests: what they check depends on image, name, kind, state and schema. The schema
// falls back to dbo, so a node of another schema has to say so.
TreeNode Node(int image, const QString& name, const QString& kind, const QString& state, const QString& schema = "dbo")
{
    return TreeNode{image, name, kind, QString(), state, schema};
}

} // namespace

TEST(TableTreeText, ParameterTexts)
{
    // Key columns come first, joined by a comma and a blank; included columns follow in
    // parentheses, and without any the parentheses go too.
    EXPECT_EQ(IndexParams({"a", "b"}, {"c"}), "a, b(c)");
    EXPECT_EQ(IndexParams({"a"}, {}), "a");
    // Unlike index columns, key columns are bracketed, and a closing bracket inside a name is
    // doubled: x]y becomes [x]]y].
    EXPECT_EQ(KeyParams({"id", "x]y"}), "([id], [x]]y])");
    EXPECT_EQ(ForeignKeyParams({"x"}, "[dbo].[P]", {"id"}), "([x]) REFERENCES [dbo].[P] ([id])");
    // The five flags are insert, update, delete, instead-of and after, each passed as text. 1, 1,
    // 0, 0, 1 therefore reads AFTER INSERT, UPDATE.
    EXPECT_EQ(TriggerParams("1", "1", "0", "0", "1"), "AFTER INSERT, UPDATE");
    EXPECT_EQ(TriggerParams("0", "0", "1", "1", "0"), "INSTEAD OF DELETE");
    // The type code arrives as char(2), so a one-letter code carries a trailing blank. A default
    // yields an empty word, in line with the tree leaving defaults out.
    EXPECT_EQ(ConstraintKindWord("F "), "FOREIGN KEY");
    EXPECT_EQ(ConstraintKindWord("D "), "");
    // The flag says "disabled", not "enabled": 1 is the switched-off state.
    EXPECT_EQ(StateText("1"), "DISABLED");
    EXPECT_EQ(StateText("0"), "ENABLED");
}

TEST(TableTreeText, MenuState)
{
    // The four nodes differ in what may be switched: a check by its state alone, a key not at all,
    // an index and a trigger depending on the server version as well.
    const TreeNode check = Node(ConstraintImage, "CK", "CHECK", "DISABLED");
    const TreeNode key = Node(ConstraintImage, "PK", "PRIMARY KEY", "ENABLED");
    const TreeNode index = Node(IndexImage, "IX", "UNIQUE INDEX", "ENABLED");
    const TreeNode trigger = Node(TriggerImage, "tr", "TRIGGER", "DISABLED");
    struct Case {
        // A table that is still new gets an empty menu, even with an entry selected, as the last
        // case shows.
        bool isNew;
        // Level 1 is an entry and level 0 a root, which has no node and offers nothing but create.
        // Level -1 turns the whole menu off. The node is null for both 0 and -1, so MenuState may
        // not read it there.
        int level;
        const TreeNode* node;
        // Major server version. The same enabled index offers disable at 15 but not at 8, and the
        // same disabled trigger offers enable at 9 but not at 8, while the check can be enabled at
        // 8 already.
        int version;
        TreeMenuState want; // open, remove, create, enable, disable
    } cases[] = {
        {false, 1, &check, 8, {true, true, true, true, false}},
        {false, 1, &key, 15, {true, true, true, false, false}},
        {false, 1, &index, 15, {true, true, true, false, true}},
        {false, 1, &index, 8, {true, true, true, false, false}},
        {false, 1, &trigger, 8, {true, true, true, false, false}},
        {false, 1, &trigger, 9, {true, true, true, true, false}},
        {false, 0, nullptr, 15, {false, false, true, false, false}},
        {false, -1, nullptr, 15, {}},
        {true, 1, &check, 15, {}},
    };
    // The node name, version and level go into the message because a failed comparison alone would
    // not tell which row of the table it came from.
    for (const Case& c : cases)
        EXPECT_EQ(MenuState(c.isNew, c.level, c.node, c.version), c.want)
            << (c.node ? c.node->name.toStdString() : "root") << " v" << c.version << " level " << c.level;
}

TEST(TableTreeText, Statements)
{
    const TreeTable t{"sales", "dbo", "T", false};
    // Same table with the last field set. It changes the form of the index drop: "on [dbo].[T]"
    // after the index name instead of the table-qualified [dbo].[T].[IX]]1].
    const TreeTable azure{"sales", "dbo", "T", true};
    const TreeNode index = Node(IndexImage, "IX]1", "NONUNIQUE INDEX", "ENABLED");
    // The trigger's schema differs from the table's on purpose: the statements must take audit
    // from the node for the trigger and dbo from the table for its target.
    const TreeNode trigger = Node(TriggerImage, "tr", "TRIGGER", "ENABLED", "audit");
    const TreeNode quoted = Node(ConstraintImage, "CK \"q\"]", "CHECK", "ENABLED");
    // The database switch is a separate list element ahead of the drop, since the drop names the
    // table by schema and name without the database.
    EXPECT_EQ(DeleteStatements(t, index), QStringList({"use [sales]", "drop index [dbo].[T].[IX]]1]"}));
    EXPECT_EQ(DeleteStatements(azure, index), QStringList({"use [sales]", "drop index [IX]]1] on [dbo].[T]"}));
    EXPECT_EQ(DeleteStatements(t, trigger), QStringList({"use [sales]", "DROP TRIGGER [audit].[tr]"}));
    // Constraint names are bracketed, never double-quoted: the drop does not depend on QUOTED_IDENTIFIER.
    EXPECT_EQ(DeleteStatements(t, quoted), QStringList({"use [sales]", "ALTER TABLE [dbo].[T] DROP CONSTRAINT [CK \"q\"]]]"}));

    // SQL Server has no ENABLE for an index; a disabled one comes back through REBUILD, so
    // enabling and disabling are not mirror images here.
    EXPECT_EQ(SwitchStatement(t, index, true), "use [sales]\r\nalter index [IX]]1] on [dbo].[T] REBUILD");
    EXPECT_EQ(SwitchStatement(t, index, false), "use [sales]\r\nalter index [IX]]1] on [dbo].[T] DISABLE");
    // The trigger statements need no "use" line because the table is named with its database,
    // unlike the index and constraint forms.
    EXPECT_EQ(SwitchStatement(t, trigger, true), "ENABLE TRIGGER [audit].[tr] on [sales].[dbo].[T]");
    EXPECT_EQ(SwitchStatement(t, trigger, false), "DISABLE trigger [audit].[tr] on [sales].[dbo].[T]");
    EXPECT_EQ(SwitchStatement(t, quoted, false), "use [sales]\r\nalter table [dbo].[T] nocheck constraint [CK \"q\"]]]");

    // Names left bare by the bracket option keep their blanks.
    const bool saved = qvOption.UseLowerName;
    // The option is global, so its value is saved before and put back after. With it off, dbo.T
    // and CK1 lose their brackets while the "use" line keeps them.
    qvOption.UseLowerName = false;
    EXPECT_EQ(SwitchStatement(t, Node(ConstraintImage, "CK1", "CHECK", "DISABLED"), true),
              "use [sales]\r\nalter table dbo.T check constraint CK1");
    qvOption.UseLowerName = saved;
}

namespace {

// Test bed for a table window on a scripted session. A test calls Table first to connect and lay
// down the catalog answers, then OpenTable, then picks an entry with Select and triggers a menu
// action. Mark, taken before the action, lets Changes or StatementsFrom show what that action
// sent.
struct TableTree : DefineSession {
    // dbo.T in sales: two columns and the tree's fixture; the trigger's first answer (a
    // disabled one here) comes before the rows every later read gets.
    void Table(int triggerDisabled)
    {
        Connect();
        Fixture& f = session->fixture();
        for (const char* db : {"use [sales]", "use [master]", "USE [sales]"})
            f.exact(db);
        // Column a holds the disabled flag, b to f the five flags in the order TriggerParams takes
        // them. The rows below end in 1, 0, 0, 0, 1, which the tree shows as AFTER INSERT.
        const std::vector<ColumnDesc> triggerColumns{column("s", "sysname"), column("name", "sysname"), column("a", "int"),
                                                     column("b", "int"), column("c", "int"), column("d", "int"),
                                                     column("e", "int"), column("f", "int")};
        const QString triggers = QStringLiteral("select (schema_name|user_name)\\(uid\\), name, OBJECTPROPERTY.*");
        // The first of two rules on one pattern, used up by a single read. With triggerDisabled 1
        // the tree starts with DISABLED and can show ENABLED only after reading the catalog again.
        f.pattern(triggers).returns(triggerColumns, {{"dbo", "tr_T", triggerDisabled, 1, 0, 0, 0, 1}}).once();
        f.pattern(triggers).returns(triggerColumns, {{"dbo", "tr_T", 0, 1, 0, 0, 0, 1}});
        f.pattern("select a\\.id, cast\\(b\\.value as nvarchar\\(Max\\)\\).*")
            .returns({column("id", "int"), column("comment", "nvarchar(max)"), column("seed", "int"), column("inc", "int")},
                     {{1001, QVariant(), QVariant(), QVariant()}});
        NotVersioned(f);
        f.pattern("select dsidx\\.type .*").returns({column("type", "nvarchar(2)")}, {{"FG"}});
        f.pattern("select filegroup_name.*").returns({column("", "sysname")}, {{"PRIMARY"}});
        // The table has just id and parent_id, although the tree's index rows name code, qty and
        // note: the tree's texts come from its own catalog answers, not from this column list.
        f.pattern("select cols\\.COLUMN_NAME.*")
            .returns({column("COLUMN_NAME", "sysname"), column("DATA_TYPE", "nvarchar(128)"), column("o", "int"),
                      column("p", "int"), column("s", "int"), column("m", "int"), column("IS_NULLABLE", "nvarchar(1)"),
                      column("COLUMN_DEFAULT", "nvarchar(4000)"), column("comment", "nvarchar(max)"),
                      column("isIdentity", "int"), column("isPrimary", "nvarchar(1)"), column("scale", "int"),
                      column("collation", "sysname"), column("masking_function", "nvarchar(4000)"),
                      column("computed_definition", "nvarchar(max)")},
                     {{"id", "int", QVariant(), 10, 0, QVariant(), "N", QVariant(), QVariant(), 0, "Y", 0, QVariant(),
                       QVariant(), QVariant()},
                      {"parent_id", "int", QVariant(), 10, 0, QVariant(), "Y", QVariant(), QVariant(), 0, "N", 0,
                       QVariant(), QVariant(), QVariant()}});
        f.pattern("select a\\.name colname.*").returns({column("colname", "sysname"), column("constdefname", "sysname")}, {});
        // The key name and column agree with the PK_T entry that ConstTreeFixture supplies for the
        // tree; keep the two in step when changing either.
        f.pattern("EXEC sp_pkeys.*")
            .returns({column("q", "sysname"), column("o", "sysname"), column("t", "sysname"), column("COLUMN_NAME", "sysname"),
                      column("k", "smallint"), column("n", "sysname")},
                     {{"sales", "dbo", "T", "id", 1, "PK_T"}});
        f.pattern("select name, type from sys\\.indexes.*").returns({column("name", "sysname"), column("type", "int")}, {{"PK_T", 1}});
        ConstTreeFixture(f);
        // The table's columns for the windows of a new index or constraint.
        f.pattern("select name from syscolumns where id = .*").returns({column("name", "sysname")}, {{"id"}, {"parent_id"}});
    }

    TfrmTable* OpenTable()
    {
        // The cast gives null when no table window came back. The check below is non-fatal, as a
        // fatal one cannot be used in a function that returns a value, so callers must test the
        // result themselves.
        auto* w = qobject_cast<TfrmTable*>(Open(ObjType::Table, "sales", "dbo", "T"));
        EXPECT_TRUE(w) << errors.join("\n").toStdString();
        return w;
    }

    QTreeWidgetItem* Item(TfrmTable* w, const QString& name)
    {
        // The recursive flag is needed to reach entries below the three roots. The search runs
        // over the first column, the name, and the first hit wins.
        const auto found = w->lstConst->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    void Select(TfrmTable* w, const QString& name)
    {
        QTreeWidgetItem* item = Item(w, name);
        // A fatal check here leaves this helper but not the calling test, which would go on with
        // the previous selection.
        ASSERT_TRUE(item) << name.toStdString();
        w->lstConst->setCurrentItem(item);
    }

    // The statements from mark on that are not catalog reads.
    QStringList Changes(qsizetype mark) const
    {
        QStringList out;
        // Single-line reads and database switches are filtered out. A text with a line break is
        // kept whatever its first word, because a change can travel in a batch that opens with
        // "use", such as "use [sales]", a line break, then "alter table".
        static const QRegularExpression read(QStringLiteral("^\\s*(select|use |EXEC sp_pkeys)"),
                                             QRegularExpression::CaseInsensitiveOption);
        for (const QString& s : StatementsFrom(mark))
            if (!read.match(s).hasMatch() || s.contains(u'\n'))
                out << s;
        return out;
    }
};

} // namespace

TEST_F(TableTree, LoadShowsEveryNodeOnceWithItsParametersAndState)
{
    Table(0);
    TfrmTable* w = OpenTable();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->lstConst->topLevelItemCount(), 3);
    EXPECT_EQ(w->lstConst->topLevelItem(0)->text(0), "CONSTRAINT");
    EXPECT_EQ(w->lstConst->topLevelItem(1)->text(0), "INDEX");
    EXPECT_EQ(w->lstConst->topLevelItem(2)->text(0), "TRIGGER");
    // Five fixture rows turn into three constraints, and four index rows into two indexes: the
    // default, the key's own index PK_T and the row named after the table itself are dropped.
    // CK_T_qty shows the second of the two check clauses the fixture returns.
    const QList<TreeNode> want{
        {66, "PK_T", "PRIMARY KEY", "([id])", "ENABLED", "dbo"},
        {66, "FK_T_P", "FOREIGN KEY", "([parent_id]) REFERENCES [dbo].[P] ([id])", "ENABLED", "dbo"},
        {66, "CK_T_qty", "CHECK", "([qty]>=(0))", "DISABLED", "dbo"},
        {46, "IX_T_code", "NONUNIQUE INDEX", "code, qty(note)", "ENABLED", "dbo"},
        {46, "IX_T_parent", "NONUNIQUE INDEX", "parent_id", "DISABLED", "dbo"},
        {57, "tr_T", "TRIGGER", "AFTER INSERT", "ENABLED", "dbo"},
    };
    const QList<TreeNode> got = w->ConstNodes();
    // Fatal, because the loop below indexes got by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_EQ(got.at(i), want.at(i)) << got.at(i).name.toStdString() << " | " << got.at(i).params.toStdString();
    EXPECT_TRUE(w->lstConst->topLevelItem(0)->isExpanded());

    // The menu of the switched-off check offers enable, not disable; the key offers neither.
    Select(w, "CK_T_qty");
    // The menu items take their state from the current entry when the popup handler runs, so it
    // has to be called again after each new selection.
    w->popConstPopup();
    EXPECT_TRUE(w->mnuConstEnable->isEnabled());
    EXPECT_FALSE(w->mnuConstDisable->isEnabled());
    Select(w, "PK_T");
    w->popConstPopup();
    EXPECT_FALSE(w->mnuConstEnable->isEnabled());
    EXPECT_FALSE(w->mnuConstDisable->isEnabled());
    EXPECT_TRUE(w->mnuConstOpen->isEnabled());

    w->resize(900, 600);
    w->show();
    w->pagObject->setCurrentWidget(w->tabDefine);
    // Lets pending layout and paint events run, so that the grabbed picture shows the finished
    // page.
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR", testHome());
    // Saving an image does not create missing folders.
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + "/table_tree.png"));
}

TEST_F(TableTree, EnablingADisabledTriggerSendsItsStatementOnlyAndRebuilds)
{
    Table(1);
    TfrmTable* w = OpenTable();
    ASSERT_TRUE(w);
    QTreeWidgetItem* item = Item(w, "tr_T");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(3), "DISABLED");
    // The statement's answer must be scripted before the action sends it.
    session->fixture().exact("ENABLE TRIGGER [dbo].[tr_T] on [sales].[dbo].[T]");
    Select(w, "tr_T");
    w->popConstPopup();
    EXPECT_TRUE(w->mnuConstEnable->isEnabled());
    EXPECT_FALSE(w->mnuConstDisable->isEnabled());
    boxes.clear();
    const qsizetype mark = Mark();
    w->mnuConstEnable->trigger();
    // Changes hides the catalog reads that rebuild the tree, leaving just the switch itself.
    EXPECT_EQ(Changes(mark), QStringList({"ENABLE TRIGGER [dbo].[tr_T] on [sales].[dbo].[T]"}));
    // One question and no closing message. Unlike the delete question, it does not preselect the
    // second button.
    EXPECT_EQ(boxes, QStringList({QString::number(MB_YESNO | MB_ICONQUESTION) + ":トリガーを有効にしますか？"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // Looked up afresh: after the rebuild, the item pointer taken at the start may no longer be
    // valid.
    ASSERT_TRUE(Item(w, "tr_T"));
    EXPECT_EQ(Item(w, "tr_T")->text(3), "ENABLED"); // read again
}

TEST_F(TableTree, DeleteAsksRunsTheBracketedDropAndSays)
{
    struct Case {
        const char* node;
        QStringList statements;
        const char* question;
        const char* done;
    } cases[] = {
        {"CK_T_qty", {"use [sales]", "ALTER TABLE [dbo].[T] DROP CONSTRAINT [CK_T_qty]"}, "制約を削除しますか？", "制約が削除されました。"},
        {"IX_T_code", {"use [sales]", "drop index [dbo].[T].[IX_T_code]"}, "インデックスを削除しますか？",
         "インデックスが削除されました。"},
        {"tr_T", {"use [sales]", "DROP TRIGGER [dbo].[tr_T]"}, "トリガーを削除しますか？", "トリガーが削除されました。"},
    };
    Table(0);
    TfrmTable* w = OpenTable();
    ASSERT_TRUE(w);
    // Each case picks a different node, so none relies on an entry that an earlier round has
    // dropped.
    for (const Case& c : cases) {
        session->fixture().exact(c.statements.join("\n"));
        Select(w, c.node);
        boxes.clear();
        const qsizetype mark = Mark();
        w->mnuConstDelete->trigger();
        // One batch: its "use" line names the table's database and the session stays where it was.
        const QStringList sent = StatementsFrom(mark);
        // Other statements may follow the drop, so the test asks for at least one and compares the
        // first.
        ASSERT_GE(sent.size(), 1) << c.node;
        EXPECT_EQ(sent.value(0), c.statements.join("\n")) << c.node;
        // Exactly two boxes in this order: the question, with No as the default button, then the
        // notice that the object is gone.
        EXPECT_EQ(boxes, QStringList({QString::number(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) + ":" + c.question,
                                      QString::number(MB_OK | MB_ICONINFORMATION) + ":" + c.done}))
            << c.node;
    }
    // No: nothing is sent.
    Select(w, "IX_T_parent");
    // Queued ahead of the action, to be the reply to its question.
    answers << IDNO;
    const qsizetype mark = Mark();
    w->mnuConstDelete->trigger();
    // Checked against all statements rather than Changes, so even a catalog read after No would
    // fail the test.
    EXPECT_TRUE(StatementsFrom(mark).isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(TableTree, NewOpensTheKindsWindowForTheTable)
{
    Table(0);
    TfrmTable* w = OpenTable();
    ASSERT_TRUE(w);
    struct Case {
        const char* node; // a root or an entry: the new object is of its kind
        const char* windowClass;
    } cases[] = {{"TRIGGER", "qv::TfrmTrigger"}, {"IX_T_code", "qv::TfrmIndex"}, {"CONSTRAINT", "qv::TfrmConst"}};
    for (const Case& c : cases) {
        Select(w, c.node);
        w->popConstPopup();
        ASSERT_TRUE(w->mnuConstNew->isEnabled()) << c.node;
        // Windows from earlier rounds stay open under the main window, so the new one is found by
        // comparing the lists before and after.
        const auto before = main->findChildren<TfrmDefine*>();
        const qsizetype mark0 = Mark();
        w->mnuConstNew->trigger();
        TfrmDefine* opened = nullptr;
        for (TfrmDefine* d : main->findChildren<TfrmDefine*>())
            if (!before.contains(d))
                opened = d;
        ASSERT_TRUE(opened) << c.node << ": " << errors.join("\n").toStdString() << StatementsFrom(mark0).join("\n").toStdString();
        // The meta object reports the actual class with its namespace, which is why the expected
        // names start with qv::.
        EXPECT_STREQ(opened->metaObject()->className(), c.windowClass);
        EXPECT_TRUE(opened->IsNew());
        EXPECT_EQ(opened->cmbSchema->currentText(), "dbo");
        // The new object is made for this table.
        if (auto* index = qobject_cast<TfrmIndex*>(opened)) {
            EXPECT_EQ(index->TableName(), "T");
        }
        if (auto* trigger = qobject_cast<TfrmTrigger*>(opened)) {
            EXPECT_EQ(trigger->TblName, "T");
        }
        if (auto* cnst = qobject_cast<TfrmConst*>(opened)) {
            EXPECT_EQ(cnst->cmbTableName->currentText(), "T");
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(TableTree, OpenShowsTheEntryInItsWindowOnceAndRecordsIt)
{
    Table(0);
    // IX_T_code as the index window reads it.
    const auto rule = [this](const QString& sql, const QVariantList& params, std::vector<ColumnDesc> cols,
                             std::vector<QVariantList> rows) {
        // The rule is keyed by the text in the form the session receives it, and then narrowed to
        // one set of parameters. The parameters are positional: the index query takes name before
        // schema, the data space query schema before name.
        FixtureRule& r = session->fixture().exact(AsSent(sql));
        r.params = params;
        r.returns(std::move(cols), std::move(rows));
    };
    // The row describes a nonclustered index (type 2) that is neither unique nor disabled, has
    // fill factor 0 and no filter, matching the NONUNIQUE INDEX entry in the tree.
    rule(index::IndexSql(15, "sales", "dbo", "T"), {"IX_T_code", "dbo"},
         {column("", "nvarchar(128)"), column("", "nvarchar(128)"), column("type", "tinyint"), column("is_unique", "bit"),
          column("is_disabled", "bit"), column("fill_factor", "tinyint"), column("is_primary_key", "bit"),
          column("is_unique_constraint", "bit"), column("is_padded", "bit"), column("filter_definition", "nvarchar(max)")},
         {{"sales", "T", 2, false, false, 0, false, false, false, QVariant()}});
    rule(storage::DataSpaceTypeSql(46), {"dbo", "IX_T_code"}, {column("type", "char(2)")}, {{"FG"}});
    rule(storage::FileGroupSql(46, 15), {"dbo", "IX_T_code", "dbo", "T"}, {column("", "sysname")}, {{"PRIMARY"}});
    rule(index::TableColumnSql(), {"dbo", "T"}, {column("name", "sysname")}, {{"id"}, {"code"}, {"qty"}, {"note"}});
    // Key columns and included columns are separate reads, so note must be answered by the next
    // rule and not appear here.
    rule(index::KeyColumnSql(15), {"dbo", "T", "IX_T_code"}, {column("name", "sysname"), column("d", "int")},
         {{"code", 0}, {"qty", 0}});
    rule(index::IncludedColumnSql(), {"dbo", "T", "IX_T_code"}, {column("name", "sysname")}, {{"note"}});

    TfrmTable* w = OpenTable();
    ASSERT_TRUE(w);
    Select(w, "IX_T_code");
    // A function rather than a stored list, so that every check counts the windows open at that
    // moment.
    const auto indexWindows = [this] { return main->findChildren<TfrmIndex*>(); };
    w->mnuConstOpen->trigger();
    ASSERT_EQ(indexWindows().size(), 1) << errors.join("\n").toStdString();
    // The title names the table's database, sales, while the part after @ shows the connection
    // still in master.
    EXPECT_EQ(indexWindows().first()->windowTitle(), "INDEX - sales.dbo.T.IX_T_code @ srv.master");
    EXPECT_FALSE(indexWindows().first()->IsNew());
    bool recorded = false;
    // All slots are searched, so the test does not depend on which one takes the entry. Type, name
    // and parent table must match together.
    for (const auto& slot : RecentObjectList)
        for (const TqvRecentObject& e : slot)
            recorded |= e.ObjectType == 46 && e.ObjectName == "IX_T_code" && e.ParentObject == "T";
    EXPECT_TRUE(recorded);
    // Open again: the open window is brought forward, no second one.
    w->mnuConstOpen->trigger();
    EXPECT_EQ(indexWindows().size(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// The definition report takes the table's constraints and indexes from the loaded tree.
TEST_F(TableTree, DefinitionReportListsTheTreesConstraintsAndIndexes)
{
    Table(0);
    TfrmTable* w = OpenTable();
    ASSERT_TRUE(w);
    QStringList got;
    // The report's kind is turned back into the tree's image numbers, 46 for an index and 66 for
    // anything else, so that the expected lines can be compared with the tree's nodes.
    for (const report::ReportConstraint& c : report::TableFacts(*w, false).constraints)
        got << QString::number(c.kind == report::kIndexKind ? 46 : 66) + " " + c.name + " " + c.value;
    // Same order and parameter texts as in the tree, constraints before indexes; the trigger tr_T
    // is not part of this list.
    EXPECT_EQ(got, QStringList({"66 PK_T ([id])", "66 FK_T_P ([parent_id]) REFERENCES [dbo].[P] ([id])",
                                "66 CK_T_qty ([qty]>=(0))", "46 IX_T_code code, qty(note)", "46 IX_T_parent parent_id"}));
}
