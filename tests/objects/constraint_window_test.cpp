// The constraint window on the scripted session, opened through the connection window: a
// disabled foreign key (DROP, ADD, NOCHECK batch; re-enabled: CHECK batch), the pairing grid's
// rebuild, a primary key through GetStorageScript, a referenced key taking its foreign keys along
// or refusing a column change they cannot follow, a new check constraint, the checks, the delete
// statement, the script routine and the rendering.
#include "objects/constraint_text.h"
#include "objects/constraint_window.h"
#include "objects/index_text.h"
#include "tables/storage_frame.h"
#include "tables/storage_text.h"

#include "services/message_box.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "services/qvform.h"
#include "controls/grid/string_grid.h"
#include "controls/inputs/inputs.h"
#include "platform/exceptions.h"
#include "support/exec_window_closer.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "tables/define_script.h"
#include "tables/define_session_helper.h"
#include "support/sent_statement.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QButtonGroup>
#include <algorithm>
#include <QDir>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QPushButton>
#include <functional>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {


std::string S(const QStringList& l) { return l.join("|").toStdString(); }

struct ConstraintWindow : DefineSession {
    // A run stopped at an error keeps its execution window open: close it (as the user would)
    // so that the failure is reported instead of waiting.
    ExecWindowCloser closer;
    int version = 15;
    void SetUp() override
    {
        DefineSession::SetUp();
        const QString name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (name.startsWith("Sql2000")) {
            // A SQL Server 2000 log-on: these answers come before the helper's own.
            version = 8;
            Answer("select SERVERPROPERTY('productversion')", "8.00.2039");
            Answer(catalog::facts::ProductVersion, "8.00.2039");
        }
        Connect();
        for (const char* db : {"use [sales]", "use [master]", "USE [sales]"})
            session->fixture().exact(db);
        session->fixture().pattern("(IF EXISTS|ALTER) .*").affects(0);
        // No other index of the table is disabled.
        session->fixture()
            .pattern("(?s)(use \\[sales\\]\\s*)?select i\\.name from sys\\.indexes i where .* and i\\.is_disabled = 1 .*")
            .returns({column("name", "sysname")}, {});
        // No extended property on the constraint, its index or the keys on it.
        session->fixture()
            .pattern("(?s)use \\[sales\\]\\s*select (schema_name\\(t\\.schema_id\\), t\\.name, |N'dbo', ).*")
            .returns({column("", "sysname"), column("", "sysname"), column("", "nvarchar(10)"), column("", "sysname"),
                      column("", "sysname"), column("", "nvarchar(4000)")},
                     {});
        Rule(constraint::TableColumnSql(), {"dbo", "Orders"}, {column("name", "sysname")},
             {{"OrderID"}, {"CustomerID"}, {"Status"}});
    }
    void Rule(const QString& sql, const QVariantList& params, std::vector<ColumnDesc> cols, std::vector<QVariantList> rows)
    {
        FixtureRule& r = session->fixture().exact(AsSent(sql));
        r.params = params;
        r.returns(std::move(cols), std::move(rows));
    }
    // The catalog row of a constraint of dbo.Orders.
    void Row(const QString& name, const QString& type, const QVariant& condition, const QVariant& refTable,
             const QVariant& refIndex, const QVariant& rule, const QVariant& defColumn, const QVariant& defValue,
             int status)
    {
        Rule(constraint::ConstraintSql(version), {"dbo", name},
             {column("TABLE_NAME", "sysname"), column("CONSTRAINT_TYPE", "char(2)"),
              column("SEARCH_CONDITION", "nvarchar(4000)"), column("R_OWNER", "sysname"),
              column("R_CONSTRAINT_NAME", "sysname"), column("DELETE_RULE", "varchar(11)"),
              column("R_TABLE_NAME", "sysname"), column("DEF_COLUMN_NAME", "sysname"),
              column("DEF_VALUE", "nvarchar(4000)"), column("STATUS", "int"), column("UPDATE_RULE", "nvarchar(60)")},
             {{"Orders", type, condition, refTable.isNull() ? QVariant() : QVariant("dbo"), refIndex, rule, refTable,
               defColumn, defValue, status, rule}});
    }
    void DisabledForeignKey()
    {
        Row("FK_Orders_Customers", "F ", QVariant(), "Customers", "PK_Customers", "NO ACTION", QVariant(), QVariant(), 1);
        Rule(constraint::IndexColumnSql(version), {"dbo", "Customers", "PK_Customers"}, {column("name", "sysname")},
             {{"CustomerID"}});
        Rule(constraint::ForeignKeyColumnSql(), {"dbo", "FK_Orders_Customers"}, {column("COLUMN_NAME", "sysname")},
             {{"CustomerID"}});
    }
    // The row of a key's index as index::IndexSql reads it (from version 9 the index type: 1
    // clustered, 2 nonclustered; before 9 IsClustered).
    void KeyIndex(const QString& name, bool clustered, bool primaryKey = true)
    {
        if (version >= 9)
            Rule(index::IndexSql(version, "sales", "dbo", "Orders"), {name, "dbo"},
                 {column("", "nvarchar(128)"), column("", "nvarchar(128)"), column("type", "tinyint"),
                  column("is_unique", "bit"), column("is_disabled", "bit"), column("fill_factor", "tinyint"),
                  column("is_primary_key", "bit"), column("is_unique_constraint", "bit"), column("is_padded", "bit"),
                  column("filter_definition", "nvarchar(max)")},
                 {{"sales", "Orders", clustered ? 1 : 2, true, false, 0, primaryKey, !primaryKey, false, QVariant()}});
        else
            Rule(index::IndexSql(version, "sales", "dbo", "Orders"), {name, "dbo"},
                 {column("", "nvarchar(128)"), column("", "nvarchar(128)"), column("", "int"), column("", "int"),
                  column("", "int"), column("", "int"), column("", "int"), column("", "int"), column("", "int")},
                 {{"sales", "Orders", clustered ? 1 : 0, 1, 0, 0, 0, primaryKey ? 1 : 0, primaryKey ? 0 : 1}});
    }
    void PrimaryKey(std::vector<QVariantList> referencing = {}, bool clustered = true)
    {
        Key("PK_Orders", "PK", clustered, std::move(referencing));
    }
    // A key of dbo.Orders on OrderID: its catalog row, its index, columns and storage.
    void Key(const QString& name, const QString& type, bool clustered, std::vector<QVariantList> referencing = {})
    {
        KeyIndex(name, clustered, type == "PK");
        Rule(constraint::ReferencingKeySql(15), {"dbo", name},
             {column("", "sysname"), column("", "sysname"), column("", "sysname"), column("", "sysname"),
              column("", "sysname"), column("", "tinyint"), column("", "tinyint"), column("", "bit")},
             std::move(referencing));
        Row(name, type, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 0);
        Rule(storage::DataSpaceTypeSql(66), {"dbo", name}, {column("type", "char(2)")}, {{"FG"}});
        Rule(storage::FileGroupSql(66, 15), {"dbo", name}, {column("", "sysname")}, {{"PRIMARY"}});
        Rule(constraint::IndexColumnSql(15), {"dbo", "Orders", name}, {column("name", "sysname")},
             {{"OrderID"}});
    }
    // PK_Orders, referenced by a foreign key of dbo.Lines (ON DELETE CASCADE) and a switched-off
    // one of sales2.Notes.
    static std::vector<QVariantList> ReferencingPrimaryKey()
    {
        return {{"dbo", "Lines", "FK_Lines_Orders", "OrderID", "OrderID", 1, 0, false},
                {"sales2", "Notes", "FK_Notes_Orders", "Ref", "OrderID", 0, 0, true}};
    }
    // PK_Orders opened and moved to the file group ARCHIVE: a change its foreign keys follow.
    // PK_Orders (nonclustered) on the partition scheme PS_Orders(OrderID), its partitions
    // compressed as `compression` reads ("1:NONE,2:PAGE"): the options' read gives it.
    void KeyOnPartitionScheme(const QString& compression)
    {
        std::vector<FixtureRule>& rules = session->fixture().rules;
        const QVariantList row = PartitionedIndexRow("PK_Orders", true, "OrderID", false, compression, "PS_Orders", "OrderID");
        // Ahead of the helper's answers: the storage on the partition scheme, the options read.
        Rule(storage::DataSpaceTypeSql(66), {"dbo", "PK_Orders"}, {column("type", "char(2)")}, {{"PS"}});
        Rule(storage::PartitionSql(66), {"dbo", "PK_Orders"}, {column("", "sysname"), column("", "sysname")},
             {{"PS_Orders", "OrderID"}});
        Rule(table::IndexDefinitionQuery(15, "sales", true, false).section(QStringLiteral("\r\n"), 1), {"dbo", "Orders"},
             IndexDefinitionColumns(), {row});
        std::rotate(rules.begin(), rules.end() - 3, rules.end());
        PrimaryKey({}, false);
    }
    // KeyOnPartitionScheme, opened and moved to the file group PRIMARY on the storage page, 作成:
    // the ADD batch sent.
    QString KeyMovedToPrimary(const QString& compression)
    {
        KeyOnPartitionScheme(compression);
        TfrmConst* w = OpenConst("PK_Orders");
        if (!w)
            return "not opened: " + errors.join("\n") + boxes.join("\n");
        EXPECT_EQ(w->fraStorage->StorageKind(), storage::Partition);
        w->pagObject->setCurrentWidget(w->tabStorage);
        w->fraStorage->cmbStorageType->setCurrentIndex(w->fraStorage->cmbStorageType->findText(storage::StandardText));
        w->fraStorage->cmbFileGroup->setEditText("PRIMARY");
        EXPECT_TRUE(w->Modified());
        const qsizetype mark = Mark();
        w->Compile();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_FALSE(w->Modified());
        return Batches(mark).value(1);
    }
    TfrmConst* OpenReferencedKeyMovedToArchive()
    {
        PrimaryKey(ReferencingPrimaryKey());
        TfrmConst* w = OpenConst("PK_Orders");
        if (w)
            w->fraStorage->cmbFileGroup->setEditText("ARCHIVE");
        return w;
    }

    TfrmConst* OpenConst(const QString& name, const QString& table = QString())
    {
        QWidget* w = conn->OpenObject(ObjType::Constraint, "sales", "dbo", name, omDefine, false, 0, table);
        if (w)
            main->AddChildWindow(w);
        return qobject_cast<TfrmConst*>(w);
    }
    QStringList Batches(qsizetype mark) const
    {
        QStringList out;
        static const QRegularExpression ddl(QStringLiteral("^(IF EXISTS|ALTER) "));
        for (const QString& s : StatementsFrom(mark))
            if (ddl.match(s).hasMatch())
                out << QString(s).replace("\r\n", "\n");
        return out;
    }
};

const QString FkDrop = "IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(N'[dbo].[FK_Orders_Customers]') "
                       "and id = object_id(N'[dbo].[Orders]'))\nALTER TABLE [sales].[dbo].[Orders] DROP CONSTRAINT "
                       "[FK_Orders_Customers]";
// The foreign key is switched off: added back without checking the rows.
const QString FkAdd = "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_Orders_Customers]\nFOREIGN KEY "
                      "([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID]) ON DELETE NO ACTION";

} // namespace

TEST_F(ConstraintWindow, DisabledForeignKeyDropsAddsAndSwitchesOffChecking)
{
    DisabledForeignKey();
    TfrmConst* w = OpenConst("FK_Orders_Customers");
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
    EXPECT_EQ(w->windowTitle().toStdString(), "CONSTRAINT - sales.dbo.FK_Orders_Customers @ srv.master");
    EXPECT_EQ(w->ConstKind(), constraint::ForeignKey);
    EXPECT_EQ(w->pagType->currentWidget(), w->tabForeign);
    EXPECT_FALSE(w->chkEnabled->isChecked());
    EXPECT_TRUE(w->chkEnabled->isEnabled());
    EXPECT_FALSE(w->pnlObj->isEnabled());
    EXPECT_EQ(w->DeleteActionIndex(), constraint::NoAction);
    EXPECT_EQ(w->grdForeign->Cells(0, 1), "CustomerID");
    EXPECT_EQ(w->grdForeign->Cells(1, 1), "CustomerID");
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabStorage)));
    EXPECT_FALSE(w->Modified());
    w->resize(919, 406);
    saveGrab(w, "constraint_window_foreign");

    qsizetype mark = Mark();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // Its extended properties are read before anything is sent.
    EXPECT_TRUE(StatementsFrom(mark).value(0).contains("from sys.extended_properties")) << S(StatementsFrom(mark));
    EXPECT_EQ(StatementsFrom(mark).value(1), "use [sales]");
    EXPECT_EQ(Batches(mark), QStringList({FkDrop, FkAdd, "ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [FK_Orders_Customers]"}))
        << S(Batches(mark));
    w->chkEnabled->click();
    EXPECT_TRUE(w->Modified());
    mark = Mark();
    w->Compile();
    EXPECT_EQ(Batches(mark).value(1).toStdString(),
              "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers]\nFOREIGN KEY ([CustomerID]) REFERENCES "
              "[dbo].[Customers] ([CustomerID]) ON DELETE NO ACTION");
    EXPECT_EQ(Batches(mark).value(2).toStdString(), "ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT [FK_Orders_Customers]");
}

TEST_F(ConstraintWindow, LeavingTheReferencedIndexRebuildsThePairing)
{
    DisabledForeignKey();
    Rule(constraint::IndexColumnSql(15), {"dbo", "Customers", "UQ_Customers"}, {column("name", "sysname")},
         {{"Code"}, {"Branch"}});
    Rule(constraint::IndexColumnSql(15), {"dbo", "Customers", "nothing"}, {column("name", "sysname")}, {});
    TfrmConst* w = OpenConst("FK_Orders_Customers");
    ASSERT_TRUE(w);
    w->cmbRefIndex->setEditText("UQ_Customers");
    w->cmbRefSchemaExit();
    EXPECT_EQ(w->grdForeign->RowCount(), 3);
    EXPECT_EQ(w->grdForeign->Cells(0, 1), "Code");
    EXPECT_EQ(w->grdForeign->Cells(0, 2), "Branch");
    EXPECT_EQ(w->grdForeign->Cells(1, 1), "");
    // Unpaired: the apply stops there.
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_EQ(boxes.value(0).toStdString(), "48:" + QString::fromUtf8("テーブル項目名を入力して下さい。").toStdString());
    EXPECT_EQ(Mark(), mark);
    // An index without columns leaves one blank row.
    w->cmbRefIndex->setEditText("nothing");
    w->cmbRefSchemaExit();
    EXPECT_EQ(w->grdForeign->RowCount(), 2);
    EXPECT_EQ(w->grdForeign->Cells(0, 1), "");
}

TEST_F(ConstraintWindow, PrimaryKeyThroughGetStorageScript)
{
    PrimaryKey();
    TqvForm table(conn); // stands for the table window: its mode and connection
    table.SourceMode = smShow;
    QStringList lines{"CREATE TABLE [dbo].[Orders] (…)", "go"};
    EXPECT_THROW(TfrmConst::GetStorageScript(&table, "sales", "dbo", "PK_Orders", lines), EAbort);
    EXPECT_EQ(lines, QStringList({"CREATE TABLE [dbo].[Orders] (…)", "go", "use [sales]", "go",
                                  "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [PK_Orders]", "PRIMARY KEY CLUSTERED ([OrderID])",
                                  "ON [PRIMARY]", "go"}))
        << S(lines);
    // A written script without the Filegroup option: no storage clause, no switch by default.
    table.SourceMode = smText;
    ScriptOption.Filegroup = false;
    ScriptOption.Owner = qmAlways;
    lines.clear();
    EXPECT_THROW(TfrmConst::GetStorageScript(&table, "sales", "dbo", "PK_Orders", lines), EAbort);
    EXPECT_EQ(lines, QStringList({"ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [PK_Orders]", "PRIMARY KEY CLUSTERED ([OrderID])", "go"}))
        << S(lines);
    // A constraint that is not there: the box in the window's own mode, nothing appended.
    Rule(constraint::ConstraintSql(15), {"dbo", "gone"}, {column("TABLE_NAME", "sysname")}, {});
    table.SourceMode = smShow;
    lines.clear();
    EXPECT_THROW(TfrmConst::GetStorageScript(&table, "sales", "dbo", "gone", lines), EAbort);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(boxes.value(0).toStdString(),
              "16:" + QString::fromUtf8("オブジェクトが見つからないか、参照できませんでした。").toStdString());
}

// PK_Orders on the partition scheme PS_Orders with its partitions compressed apart, moved to the
// file group PRIMARY on the storage page: the ADD CONSTRAINT names no partitions (the server
// refuses ON PARTITIONS for an index that is not partitioned); a compression all its partitions
// share stays whole.
TEST_F(ConstraintWindow, AKeyMovedOffItsPartitionSchemeNamesNoPartitions)
{
    EXPECT_EQ(KeyMovedToPrimary("1:NONE,2:PAGE,3:ROW"),
              "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [PK_Orders]\nPRIMARY KEY NONCLUSTERED ([OrderID])\nON [PRIMARY]");
}

TEST_F(ConstraintWindow, AKeyMovedOffItsPartitionSchemeKeepsTheCompressionItsPartitionsShare)
{
    EXPECT_EQ(KeyMovedToPrimary("1:ROW,2:ROW"), "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [PK_Orders]\nPRIMARY KEY "
                                                "NONCLUSTERED ([OrderID])\nWITH (DATA_COMPRESSION = ROW)\nON [PRIMARY]");
}

TEST_F(ConstraintWindow, PrimaryKeyLoadsItsColumnsAndStorage)
{
    PrimaryKey();
    TfrmConst* w = OpenConst("PK_Orders");
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    EXPECT_EQ(w->pagType->currentWidget(), w->tabPrimary);
    EXPECT_EQ(w->lstIdxCol->count(), 1);
    EXPECT_EQ(w->lstTabCol->count(), 3);
    EXPECT_FALSE(w->chkEnabled->isEnabled());
    EXPECT_TRUE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabStorage)));
    EXPECT_EQ(w->fraStorage->cmbFileGroup->currentText(), "PRIMARY");
    w->resize(919, 406);
    saveGrab(w, "constraint_window_primary");
    // Another column: DROP and ADD, no CHECK batch.
    w->lstTabCol->item(2)->setSelected(true);
    w->btnInsClick();
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark).value(1).toStdString(),
              "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [PK_Orders]\nPRIMARY KEY CLUSTERED ([OrderID], [Status])\nON [PRIMARY]");
    EXPECT_EQ(Batches(mark).size(), 2);
    // Delete.
    session->fixture().exact("use [sales]\nalter table [sales].[dbo].[Orders] drop constraint [PK_Orders]");
    const qsizetype del = Mark();
    w->actDeleteExecute();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(StatementsFrom(del).join("|").replace("\r\n", "\n").toStdString(),
              "use [sales]\nalter table [sales].[dbo].[Orders] drop constraint [PK_Orders]");
}

// A key comes back with the clustering its index has: a nonclustered primary key stays
// nonclustered and a clustered unique constraint clustered (the server's defaults are the other
// way round); a new key says nothing and takes the server's default.
TEST_F(ConstraintWindow, AKeyIsAddedBackWithTheClusteringItsIndexHas)
{
    const struct {
        const char* name;
        const char* type;
        bool clustered;
        const char* line;
    } cases[] = {
        {"PK_Orders_N", "PK", false, "PRIMARY KEY NONCLUSTERED ([OrderID], [Status])"},
        {"PK_Orders_C", "PK", true, "PRIMARY KEY CLUSTERED ([OrderID], [Status])"},
        {"UQ_Orders_C", "UQ", true, "UNIQUE CLUSTERED ([OrderID], [Status])"},
        {"UQ_Orders_N", "UQ", false, "UNIQUE NONCLUSTERED ([OrderID], [Status])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.clustered ? " clustered" : " nonclustered"));
        Key(c.name, c.type, c.clustered);
        TfrmConst* w = OpenConst(c.name);
        ASSERT_TRUE(w) << errors.join("\n").toStdString();
        w->lstTabCol->item(2)->setSelected(true);
        w->btnInsClick();
        const qsizetype mark = Mark();
        w->Compile();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        const QStringList batches = Batches(mark);
        ASSERT_EQ(batches.size(), 2) << S(batches);
        EXPECT_EQ(batches.at(1).toStdString(), "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [" + std::string(c.name) +
                                                   "]\n" + c.line + "\nON [PRIMARY]");
    }
    TfrmConst* w = OpenConst("", "Orders");
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    w->cmbConstType->setCurrentIndex(constraint::PrimaryKey);
    w->txtName->setText("PK_New");
    w->lstTabCol->item(0)->setSelected(true);
    w->btnInsClick();
    EXPECT_TRUE(w->GetSourceCreate().contains("PRIMARY KEY ([OrderID])")) << S(w->GetSourceCreate());
}

// A primary key that foreign keys reference, moved to another file group: they are dropped
// before it and added again after it in the same run, with their actions and switched-off state
// (the server refuses the drop of a referenced key otherwise); the key keeps its columns.
TEST_F(ConstraintWindow, ReferencedPrimaryKeyTakesItsForeignKeysAlong)
{
    TfrmConst* w = OpenReferencedKeyMovedToArchive();
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    EXPECT_TRUE(w->Modified());
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    const QStringList batches = Batches(mark);
    ASSERT_EQ(batches.size(), 7) << S(batches);
    EXPECT_EQ(batches.at(0), "ALTER TABLE [dbo].[Lines] DROP CONSTRAINT [FK_Lines_Orders]");
    EXPECT_EQ(batches.at(1), "ALTER TABLE [sales2].[Notes] DROP CONSTRAINT [FK_Notes_Orders]");
    EXPECT_TRUE(batches.at(2).contains("DROP CONSTRAINT [PK_Orders]")) << S(batches);
    EXPECT_EQ(batches.at(3), "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [PK_Orders]\nPRIMARY KEY CLUSTERED ([OrderID])\n"
                             "ON [ARCHIVE]");
    EXPECT_EQ(batches.at(4), "ALTER TABLE [dbo].[Lines] ADD CONSTRAINT [FK_Lines_Orders] FOREIGN KEY ([OrderID]) "
                             "REFERENCES [dbo].[Orders] ([OrderID]) ON DELETE CASCADE");
    // Switched off: added without checking its rows, then switched off again.
    EXPECT_EQ(batches.at(5), "ALTER TABLE [sales2].[Notes] WITH NOCHECK ADD CONSTRAINT [FK_Notes_Orders] FOREIGN KEY ([Ref]) "
                             "REFERENCES [dbo].[Orders] ([OrderID])");
    EXPECT_EQ(batches.at(6), "ALTER TABLE [sales2].[Notes] NOCHECK CONSTRAINT [FK_Notes_Orders]");
}

// A key whose columns change under the foreign keys that reference it: they would be added back
// against columns the key no longer has, which the server refuses. 作成 shows a box naming every
// one of them, nothing is sent, and the window keeps the edit.
TEST_F(ConstraintWindow, AReferencedKeyRefusesAColumnChangeNamingItsForeignKeys)
{
    const QString refusal = "48:" + QString::fromUtf8("次の外部キーが参照しているため、このキーの列と一意の設定は変更できません。\n");
    const struct {
        const char* what;
        const char* name;
        const char* type;
        std::vector<QVariantList> referencing;
        std::function<void(TfrmConst*)> change;
        QStringList columns; // the key's columns after the change
        QString named;       // the keys the box names
    } cases[] = {
        {"a column added to a primary key", "PK_Orders", "PK", ReferencingPrimaryKey(),
         [](TfrmConst* w) {
             w->lstTabCol->item(2)->setSelected(true);
             w->btnInsClick();
         },
         {"OrderID", "Status"}, "dbo.Lines.FK_Lines_Orders\nsales2.Notes.FK_Notes_Orders"},
        {"the primary key's column replaced", "PK_Orders", "PK", ReferencingPrimaryKey(),
         [](TfrmConst* w) {
             w->btnDelAllClick();
             w->lstTabCol->item(1)->setSelected(true);
             w->btnInsClick();
         },
         {"CustomerID"}, "dbo.Lines.FK_Lines_Orders\nsales2.Notes.FK_Notes_Orders"},
        {"a column added to a unique constraint", "UQ_Orders", "UQ",
         {{"dbo", "Lines", "FK_Lines_OrdersUQ", "OrderID", "OrderID", 0, 0, false}},
         [](TfrmConst* w) {
             w->lstTabCol->item(1)->setSelected(true);
             w->btnInsClick();
         },
         {"OrderID", "CustomerID"}, "dbo.Lines.FK_Lines_OrdersUQ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Key(c.name, c.type, true, c.referencing);
        TfrmConst* w = OpenConst(c.name);
        ASSERT_TRUE(w) << errors.join("\n").toStdString();
        c.change(w);
        ASSERT_TRUE(w->Modified());
        boxes.clear();
        const qsizetype mark = Mark();
        w->Compile();
        EXPECT_EQ(boxes, QStringList{refusal + c.named});
        EXPECT_EQ(Batches(mark), QStringList());
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_TRUE(w->Modified());
        QStringList columns;
        for (int i = 0; i < w->lstIdxCol->count(); ++i)
            columns << w->lstIdxCol->item(i)->text();
        EXPECT_EQ(columns, c.columns);
        // Closed without applying, so that the next case opens its key afresh.
        w->SetModified(false);
        w->actExit->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The referencing foreign keys are read while the script is built: a read that fails on the way
// reaches the user, nothing is sent, the shared query is closed all the same, and the next
// compile reads them again and runs.
TEST_F(ConstraintWindow, AFailedReadOfTheReferencingKeysClosesTheSharedQuery)
{
    TfrmConst* w = OpenReferencedKeyMovedToArchive();
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    db::Query* shared = conn->session()->dmSQLServer->qryGeneral;
    int scrolls = 0;
    shared->AfterScroll = [&scrolls](DataSet&) {
        if (++scrolls == 2)
            throw EDatabaseError(QStringLiteral("the link broke"), QStringLiteral("08S01"), 10054);
    };
    qsizetype mark = Mark();
    w->Compile();
    shared->AfterScroll = nullptr;
    EXPECT_EQ(errors, QStringList{"the link broke\nオブジェクトは変更されていません。"});
    EXPECT_EQ(Batches(mark), QStringList());
    EXPECT_FALSE(shared->Active());

    errors.clear();
    mark = Mark();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark).size(), 7) << S(Batches(mark));
    EXPECT_FALSE(shared->Active());
}

TEST_F(ConstraintWindow, NewCheckConstraintIsAddedAfterItsChecks)
{
    TfrmConst* w = OpenConst("", "Orders");
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    EXPECT_TRUE(w->IsNew());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("CONSTRAINT - 新規"));
    EXPECT_TRUE(w->pnlObj->isEnabled());
    EXPECT_FALSE(w->chkEnabled->isEnabled());
    EXPECT_EQ(w->cmbTableName->currentText(), "Orders");
    EXPECT_EQ(w->lstTabCol->count(), 3);
    w->txtName->setText("CK_Orders_Status");
    w->Compile();
    EXPECT_EQ(boxes.value(0).toStdString(), "48:" + QString::fromUtf8("列を指定して下さい。").toStdString());
    w->cmbConstType->setCurrentIndex(constraint::Check);
    EXPECT_EQ(w->pagType->currentWidget(), w->tabCheck);
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabStorage)));
    w->Compile();
    EXPECT_EQ(boxes.value(1).toStdString(), "48:" + QString::fromUtf8("式を入力して下さい。").toStdString());
    w->SetCheckText("[Status] <> N''\r\nand [Status] is not null");
    w->resize(919, 406);
    saveGrab(w, "constraint_window_check");
    Row("CK_Orders_Status", "C ", "([Status]<>N'' AND [Status] IS NOT NULL)", QVariant(), QVariant(), QVariant(),
        QVariant(), QVariant(), 0);
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark).value(0).toStdString(),
              "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [CK_Orders_Status]\nCHECK ([Status] <> N'' and [Status] is not "
              "null)");
    // Reloaded as the existing constraint.
    EXPECT_FALSE(w->IsNew());
    EXPECT_FALSE(w->pnlObj->isEnabled());
    EXPECT_TRUE(w->chkEnabled->isEnabled());
    EXPECT_TRUE(w->chkEnabled->isChecked());
    EXPECT_EQ(w->CheckText().toStdString(), "([Status]<>N'' AND [Status] IS NOT NULL)");
}

// A DEFAULT and a switched-off CHECK opened from the connection window show what their catalog
// rows hold, and their apply sends it back.
TEST_F(ConstraintWindow, ExistingDefaultAndCheckShowTheirCatalogRows)
{
    Row("DF_Orders_Status", "D ", QVariant(), QVariant(), QVariant(), QVariant(), "Status", "(N'new')", 0);
    TfrmConst* d = OpenConst("DF_Orders_Status");
    ASSERT_TRUE(d) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
    EXPECT_EQ(d->ConstKind(), constraint::Default);
    EXPECT_EQ(d->pagType->currentWidget(), d->tabDefault);
    EXPECT_EQ(d->cmbTableName->currentText(), "Orders");
    EXPECT_EQ(d->cmbDefColumn->currentText(), "Status");
    EXPECT_EQ(d->DefaultText().toStdString(), "(N'new')");
    EXPECT_FALSE(d->chkEnabled->isEnabled());
    EXPECT_FALSE(d->Modified());
    d->resize(919, 406);
    saveGrab(d, "constraint_window_default");
    qsizetype mark = Mark();
    d->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark).value(1).toStdString(),
              "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [DF_Orders_Status]\n DEFAULT (N'new') FOR [Status]");

    Row("CK_Orders_Status", "C ", "([Status]<>N'')", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 1);
    TfrmConst* c = OpenConst("CK_Orders_Status");
    ASSERT_TRUE(c) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
    EXPECT_EQ(c->pagType->currentWidget(), c->tabCheck);
    EXPECT_EQ(c->CheckText().toStdString(), "([Status]<>N'')");
    EXPECT_TRUE(c->chkEnabled->isEnabled());
    EXPECT_FALSE(c->chkEnabled->isChecked());
    mark = Mark();
    c->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark).mid(1),
              QStringList({"ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [CK_Orders_Status]\nCHECK (([Status]<>N''))",
                           "ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [CK_Orders_Status]"}))
        << S(Batches(mark));
}

TEST_F(ConstraintWindow, ScriptRoutineWritesTheAddOrTheDrop)
{
    DisabledForeignKey();
    ScriptOption.Database = qmNever;
    ScriptOption.Owner = qmAlways;
    const auto script = [&](bool drop) {
        ScriptOption.Drop = drop;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        DefineScriptRequest r;
        r.objectType = ObjType::Constraint;
        r.database = "sales";
        r.schema = "dbo";
        r.name = "FK_Orders_Customers";
        EXPECT_THROW(DefinitionScripts().value(66)(conn, r, buffer), EAbort);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2).toStdString();
    };
    EXPECT_EQ(script(false), QString(FkAdd).replace("\n", "\r\n").toStdString() +
                                 "\r\ngo\r\nALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [FK_Orders_Customers]\r\ngo\r\n");
    EXPECT_EQ(script(true), "IF EXISTS (SELECT * FROM sysconstraints WHERE constid = "
                            "object_id(N'[dbo].[FK_Orders_Customers]') and id = object_id(N'[dbo].[Orders]'))\r\n"
                            "ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]\r\ngo\r\n");
}

TEST_F(ConstraintWindow, Sql2000ForeignKeyReadsTheSystemTablesAndOffersItsActionsOnly)
{
    DisabledForeignKey();
    TfrmConst* w = OpenConst("FK_Orders_Customers");
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
    EXPECT_FALSE(w->grpDeleteAction->button(constraint::SetNull)->isEnabled());
    EXPECT_FALSE(w->grpDeleteAction->button(constraint::SetDefault)->isEnabled());
    EXPECT_TRUE(w->grpDeleteAction->button(constraint::Cascade)->isEnabled());
    EXPECT_EQ(w->grdForeign->Cells(1, 1), "CustomerID");
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark), QStringList({FkDrop, FkAdd, "ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [FK_Orders_Customers]"}))
        << S(Batches(mark));
}
