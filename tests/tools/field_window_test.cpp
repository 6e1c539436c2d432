// The tables-and-columns browser from the main window's view menu on the scripted session: the
// object and column lists, type texts and key marks, the kind buttons, the filters and the
// clipboard skeletons with aliases, the alias question in Japanese on any desktop locale.
#include "tools/field/field_window.h"

#include "admin/session_window_helper.h"
#include "support/japanese_dialogs.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "services/qvstrings.h"
#include "sqltext/sql_formatter.h"
#include "tools/field/field_text.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace qv;
using namespace qv::db;

namespace {

// The catalog reads as the session receives them (after the "use [Sales]" of their database, sent
// on its own): the owner, table and column parameters as "?".
QString TablesRead(const QString& kinds)
{
    return "select a.name, a.xtype, b.value from sysobjects as a left outer join sys.extended_properties as b on "
           "a.id = b.major_id and b.minor_id = 0 and b.name = N'MS_Description' where a.xtype in (" +
           kinds + ") and schema_name(a.uid) = ? collate database_default";
}
const char* const kColumnsRead =
    "select distinct a.COLUMN_NAME, a.DATA_TYPE, a.CHARACTER_OCTET_LENGTH, a.NUMERIC_PRECISION, a.NUMERIC_SCALE, "
    "a.CHARACTER_MAXIMUM_LENGTH , b.value, a.ORDINAL_POSITION from INFORMATION_SCHEMA.COLUMNS as a left outer join "
    "sys.extended_properties as b on object_id(quotename(a.TABLE_SCHEMA) + N'.' + quotename(a.TABLE_NAME)) = b.major_id "
    "and b.minor_id = a.ORDINAL_POSITION and b.class = 1 and b.name = N'MS_Description' where a.TABLE_SCHEMA = ? and "
    "a.TABLE_NAME = ? order by a.ORDINAL_POSITION";
const char* const kKeysRead =
    "select b.COLUMN_NAME  from sysobjects a inner join INFORMATION_SCHEMA.KEY_COLUMN_USAGE b on a.name = "
    "b.CONSTRAINT_NAME inner join sysindexes c on b.CONSTRAINT_NAME  = c.name where a.xtype = N'PK' and "
    "TABLE_SCHEMA = ? and TABLE_NAME = ?";

struct FieldBrowser : qvtest::SessionWindowTest {
    QList<QString> aliases; // answers of the alias box; "!" cancels
    QStringList asked;

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        qvOption.UseLowerName = true;
        TfrmField::Input() = [this](const QString&, const QString& prompt, QString& value) {
            asked << prompt;
            const QString a = aliases.isEmpty() ? value : aliases.takeFirst();
            if (a == "!")
                return false;
            value = a;
            return true;
        };
        Connect();
        Fixture& f = session->fixture();
        f.exact("use [Sales]");
        f.exact(catalog::UserListSql({15, false}, "Sales", false)).returns({column("name", "sysname")}, {{"dbo"}, {"sales"}});
        Tables(" 'U', 'S','V','SN'", {{"Orders", "U "}, {"Lines", "U "}, {"V1", "V "}});
        Tables(" 'U', 'S'", {{"Orders", "U "}, {"Lines", "U "}});
        Tables(" 'U', 'S','SN'", {{"Orders", "U "}, {"Lines", "U "}});
        Columns("Orders", {{"OrderID", "int", "", "10", "0", ""}, {"Note", "nvarchar", "-2", "", "", "-1"},
                           {"Amount", "decimal", "", "10", "2", ""}},
                {"OrderID"});
        Columns("Lines", {{"OrderID", "int", "", "10", "0", ""}, {"Qty", "smallint", "", "5", "0", ""}}, {});
    }
    void TearDown() override
    {
        TfrmField::Input() = nullptr;
        SessionWindowTest::TearDown();
    }
    // The tables and views of `schema` listed for `kinds`.
    void Tables(const QString& kinds, std::vector<QVariantList> rows, const QString& schema = "dbo")
    {
        for (QVariantList& row : rows) // no description: a NULL value
            row << QVariant();
        FixtureRule& r = session->fixture()
                             .exact(TablesRead(kinds))
                             .returns({column("name", "sysname"), column("xtype", "char(2)"), column("value", "sql_variant")}, rows);
        r.params = QVariantList{schema};
    }
    // The columns and key columns of schema.table.
    void Columns(const QString& table, const std::vector<QVariantList>& cols, const QStringList& keys,
                 const QString& schema = "dbo")
    {
        std::vector<QVariantList> rows;
        int n = 0;
        const auto v = [](const QVariant& x) { return x.toString().isEmpty() ? QVariant() : x; };
        for (const QVariantList& c : cols)
            rows.push_back({c[0], c[1], QVariant(), v(c[3]), v(c[4]), v(c[5]), QVariant(), ++n});
        FixtureRule& r = session->fixture()
                             .exact(kColumnsRead)
                             .returns({column("COLUMN_NAME", "sysname"), column("DATA_TYPE", "nvarchar(128)"),
                                       column("CHARACTER_OCTET_LENGTH", "int"), column("NUMERIC_PRECISION", "tinyint"),
                                       column("NUMERIC_SCALE", "int"), column("CHARACTER_MAXIMUM_LENGTH", "int"),
                                       column("value", "nvarchar(4000)"), column("ORDINAL_POSITION", "int")},
                                      rows);
        r.params = QVariantList{schema, table};
        std::vector<QVariantList> keyRows;
        for (const QString& k : keys)
            keyRows.push_back({k});
        FixtureRule& k = session->fixture().exact(kKeysRead).returns({column("COLUMN_NAME", "sysname")}, keyRows);
        k.params = QVariantList{schema, table};
    }
    TfrmField* OpenFromMenu()
    {
        QAction* a = main->action("actViewField");
        a->setEnabled(true);
        a->trigger();
        return TfrmField::FieldWindow(conn);
    }
    static QStringList Objects(QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    static QStringList Columns(QTreeWidget* t)
    {
        QStringList out;
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            out << t->topLevelItem(i)->text(0) + "|" + t->topLevelItem(i)->text(1) +
                       (t->topLevelItem(i)->icon(0).isNull() ? "" : "|key");
        return out;
    }
    static void Select(QListWidget* l, const QStringList& names)
    {
        l->clearSelection();
        for (int i = 0; i < l->count(); ++i)
            if (names.contains(l->item(i)->text())) {
                l->setCurrentRow(i, QItemSelectionModel::Select);
            }
    }
};

TEST_F(FieldBrowser, ListsObjectsAndColumnsWithTypesAndKeys)
{
    TfrmField* w = OpenFromMenu();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("表・列 - sa @ srv.Sales"));
    EXPECT_EQ(w->cmbDatabase->currentText(), "Sales");
    EXPECT_EQ(w->cmbOwner->currentText(), "dbo");
    EXPECT_EQ(Objects(w->lstTable), (QStringList{"Lines", "Orders", "V1"}));
    Select(w->lstTable, {"Orders"});
    EXPECT_EQ(Columns(w->lstColumn), (QStringList{"OrderID|int|key", "Note|nvarchar(max)", "Amount|decimal(10,2)"}));
    EXPECT_TRUE(w->mnuCopyInsert->isEnabled());
    // Two tables: captions carry the table's name; the key only under the table that has it.
    Select(w->lstTable, {"Orders", "Lines"});
    EXPECT_EQ(Columns(w->lstColumn), (QStringList{"Lines.OrderID|int", "Lines.Qty|smallint", "Orders.OrderID|int|key",
                                                  "Orders.Note|nvarchar(max)", "Orders.Amount|decimal(10,2)"}));
    EXPECT_FALSE(w->mnuCopyInsert->isEnabled());
    SavePng(w, "field");
    // The same browser comes back on the next use.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(OpenFromMenu(), w);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(FieldBrowser, KindButtonsAndCaseSensitiveFilter)
{
    TfrmField* w = OpenFromMenu();
    ASSERT_TRUE(w);
    w->btnView->click();
    w->btnSynonym->click();
    EXPECT_EQ(Objects(w->lstTable), (QStringList{"Lines", "Orders"}));
    w->btnTable->click(); // the last one stays down
    EXPECT_TRUE(w->btnTable->isChecked());
    w->txtFindTable->setText("ORD");
    emit w->txtFindTable->returnPressed();
    EXPECT_TRUE(Objects(w->lstTable).isEmpty());
    w->txtFindTable->setText("Ord");
    emit w->txtFindTable->returnPressed();
    EXPECT_EQ(Objects(w->lstTable), QStringList{"Orders"});
}

TEST_F(FieldBrowser, SkeletonsOnTheClipboard)
{
    TfrmField* w = OpenFromMenu();
    ASSERT_TRUE(w);
    Select(w->lstTable, {"Orders"});
    // One table, no column: every column of the table, its name followed by a blank.
    w->mnuCopySelect->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), FormatSQLText("SELECT * FROM [Orders] ", FormatOption));
    w->lstColumn->topLevelItem(0)->setSelected(true);
    w->lstColumn->topLevelItem(2)->setSelected(true);
    w->mnuCopyInsert->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              FormatSQLText("INSERT INTO [Orders] ([OrderID],[Amount]) VALUES()", FormatOption));
    // Two tables: two aliases, alias-qualified columns.
    Select(w->lstTable, {"Orders", "Lines"});
    w->lstColumn->topLevelItem(1)->setSelected(true);
    w->lstColumn->topLevelItem(2)->setSelected(true);
    aliases = {"l", "o"};
    w->mnuCopySelect->trigger();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(QApplication::clipboard()->text(),
              FormatSQLText("SELECT [l].[Qty],[o].[OrderID] FROM [Lines] [l],[Orders] [o]", FormatOption));
    // The aliases keep their letter case in the from list as in the select list (a
    // case-sensitive database tells l from L).
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.contains("[Lines] [l]") && text.contains("[Orders] [o]")) << text.toStdString();
    // Cancelling the second alias leaves the clipboard alone.
    QApplication::clipboard()->setText("before");
    aliases = {"l", "!"};
    w->mnuCopySelect->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

// The suite CTest runs once more under LANG=C and LANG=en_US.UTF-8 (tools_dialogs_c, _en).
using JapaneseDialogsOfTheFieldBrowser = FieldBrowser;

// The alias of each table is asked in Qt's input dialog: no English in it but the table's name;
// Esc there leaves the clipboard alone.
TEST_F(JapaneseDialogsOfTheFieldBrowser, TheAliasQuestion)
{
    qvtest::JapaneseDialogsSetting japanese;
    ASSERT_TRUE(japanese.ok()) << "Qt's translations (qt6-translations-l10n) are not installed";
    TfrmField::Input() = nullptr; // the program's own dialog
    TfrmField* w = OpenFromMenu();
    ASSERT_TRUE(w);
    Select(w->lstTable, {"Orders", "Lines"});
    w->lstColumn->topLevelItem(1)->setSelected(true);
    QApplication::clipboard()->setText("before");
    bool seen = false;
    qvtest::whenModal([&](QWidget* d) {
        EXPECT_TRUE(qobject_cast<QInputDialog*>(d)) << d->metaObject()->className();
        qvtest::ExpectJapanese(d, QStringLiteral("input_alias"), {"Lines", "Orders"}); // the tables' names
        seen = true;
        qvtest::pressKey(d, Qt::Key_Escape);
    });
    w->mnuCopySelect->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST(FieldText, TypeTexts)
{
    const struct {
        const char *type, *len, *prec, *scale;
        int version;
        const char* text;
    } cases[] = {{"nvarchar", "-1", "", "", 15, "nvarchar(max)"}, {"varchar", "-1", "", "", 8, "varchar(-1)"},
                 {"char", "10", "", "", 15, "char(10)"},          {"decimal", "", "10", "2", 15, "decimal(10,2)"},
                 {"float", "", "53", "", 15, "float(53)"},        {"int", "", "10", "0", 15, "int"}};
    for (const auto& c : cases)
        EXPECT_EQ(field::TypeText(c.type, c.len, c.prec, c.scale, c.version), c.text) << c.type;
    EXPECT_EQ(field::KindList(true, true, true, 15), " 'U', 'S','V','SN'");
    EXPECT_EQ(field::KindList(true, false, false, 9), " 'U'");
    EXPECT_EQ(field::UpdateText("[T]", {"a", "B"}),
              "UPDATE [T] SET\r\n" + DoubleQuoteName("a") + "= ,\r\n" + DoubleQuoteName("B") + "= ");
}

} // namespace

// The columns of two tables whose names hold a dot, a blank at their start or a bracket: each
// column goes out under its own table's alias, never cut from its caption at the first dot
// (a table "d.ot" is not a table "d", and its column "x.y" stays one column).
TEST_F(FieldBrowser, ColumnsKeepTheirTablesWhateverTheNames)
{
    const QList<QStringList> pairs = {{"d.ot", "Lines"}, {" Orders", "Orders"}, {"b]r", "x'y"}, {"%1", "注文"}};
    std::vector<QVariantList> listed;
    for (const QStringList& tables : pairs)
        for (const QString& t : tables) {
            listed.push_back({t, "U "});
            Columns(t, {{"x.y", "int", "", "10", "0", ""}}, {}, "sales");
        }
    Tables(" 'U', 'S','V','SN'", listed, "sales");
    TfrmField* w = OpenFromMenu();
    ASSERT_TRUE(w);
    w->cmbOwner->setCurrentIndex(w->cmbOwner->findText("sales"));
    emit w->cmbOwner->activated(w->cmbOwner->currentIndex());
    for (const QStringList& tables : pairs) {
        SCOPED_TRACE(tables.join(" | ").toStdString());
        Select(w->lstTable, tables);
        ASSERT_EQ(w->lstColumn->topLevelItemCount(), 2) << errors.join("\n").toStdString();
        for (int i = 0; i < 2; ++i)
            w->lstColumn->topLevelItem(i)->setSelected(true);
        // The aliases are asked in the list's order.
        QStringList order;
        for (const QString& o : Objects(w->lstTable))
            if (tables.contains(o))
                order << o;
        aliases = {"a", "b"};
        w->mnuCopySelect->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(),
                  FormatSQLText("SELECT [a].[x.y],[b].[x.y] FROM " + QuoteIdentifier(order.value(0)) + " [a]," +
                                    QuoteIdentifier(order.value(1)) + " [b]",
                                FormatOption));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}
