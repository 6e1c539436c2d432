// The index window on the scripted session, opened through the connection window as the
// object list opens it: the load of an existing index, the statements of a fill-factor-only
// change, of a disabled index and of a new index, the refused fill factor, the 2000 forms,
// the script routine and the rendering.
#include "objects/constraint_text.h"
#include "objects/index_text.h"
#include "objects/index_window.h"
#include "services/options.h"
#include "tables/storage_frame.h"
#include "tables/storage_text.h"

#include "services/message_box.h"
#include "connection/ddl_exec.h"
#include "controls/inputs/inputs.h"
#include "platform/exceptions.h"
#include "support/exec_window_closer.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "tables/define_script.h"
#include "tables/define_session_helper.h"
#include "support/sent_statement.h"

#include <QBuffer>
#include <algorithm>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTabWidget>
#include <QPushButton>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {


struct IndexWindow : DefineSession {
    int version = 15;

    // A run stopped at an error keeps its execution window open: close it (as the user would)
    // so that the failure is reported instead of waiting.
    ExecWindowCloser closer;
    void Start(int ver = 15)
    {
        version = ver;
        if (ver < 9) {
            // A SQL Server 2000 log-on: these answers come before the helper's own.
            Answer("select SERVERPROPERTY('productversion')", "8.00.2039");
            Answer(catalog::facts::ProductVersion, "8.00.2039");
        }
        Connect();
        for (const char* db : {"use [sales]", "use [master]"})
            session->fixture().exact(db);
        // The DDL the window runs.
        session->fixture().pattern("(IF EXISTS|CREATE|ALTER|DROP|drop) .*").affects(0);
        // No other index of the table is disabled.
        session->fixture()
            .pattern("(?s)(use \\[sales\\]\\s*)?select i\\.name from sys\\.indexes i where .* and i\\.is_disabled = 1 .*")
            .returns({column("name", "sysname")}, {});
        // No extended property on a key's constraint or the foreign keys on it.
        session->fixture()
            .pattern("(?s)use \\[sales\\]\\s*select (schema_name\\(t\\.schema_id\\), t\\.name, |N'dbo', ).*")
            .returns({column("", "sysname"), column("", "sysname"), column("", "nvarchar(10)"), column("", "sysname"),
                      column("", "sysname"), column("", "nvarchar(4000)")},
                     {});
    }
    void Rule(const QString& sql, const QVariantList& params, std::vector<ColumnDesc> cols, std::vector<QVariantList> rows)
    {
        FixtureRule& r = session->fixture().exact(AsSent(sql));
        r.params = params;
        r.returns(std::move(cols), std::move(rows));
    }
    // IX_Orders on dbo.Orders in sales: (CustomerID, OrderedAt DESC), nonclustered, on PRIMARY;
    // with key, the (unique) index of a PRIMARY KEY (key 1) or UNIQUE constraint (key 2).
    void Existing(int fillFactor = 0, bool disabled = false, bool padded = false, const QVariant& filter = QVariant(),
                  int key = 0, bool partitioned = false)
    {
        if (version >= 9)
            Rule(index::IndexSql(version, "sales", "dbo", "Orders"), {"IX_Orders", "dbo"},
                 {column("", "nvarchar(128)"), column("", "nvarchar(128)"), column("type", "tinyint"),
                  column("is_unique", "bit"), column("is_disabled", "bit"), column("fill_factor", "tinyint"),
                  column("is_primary_key", "bit"), column("is_unique_constraint", "bit"), column("is_padded", "bit"),
                  column("filter_definition", "nvarchar(max)")},
                 {{"sales", "Orders", 2, key != 0, disabled, fillFactor, key == 1, key == 2, padded, filter}});
        else
            Rule(index::IndexSql(version, "sales", "dbo", "Orders"), {"IX_Orders", "dbo"},
                 {column("", "nvarchar(128)"), column("", "nvarchar(128)"), column("", "int"), column("", "int"),
                  column("", "int"), column("", "int"), column("", "int"), column("", "int"), column("", "int")},
                 {{"sales", "Orders", 0, key != 0 ? 1 : 0, QVariant(), fillFactor, padded ? 1 : 0, key == 1 ? 1 : 0,
                   key == 2 ? 1 : 0}});
        if (version >= 9)
            Rule(storage::DataSpaceTypeSql(46), {"dbo", "IX_Orders"}, {column("type", "char(2)")},
                 {{partitioned ? "PS" : "FG"}});
        if (partitioned)
            Rule(storage::PartitionSql(46), {"dbo", "IX_Orders"}, {column("", "sysname"), column("", "sysname")},
                 {{"PS_Orders", "OrderedAt"}});
        Rule(storage::FileGroupSql(46, version), {"dbo", "IX_Orders", "dbo", "Orders"}, {column("", "sysname")}, {{"PRIMARY"}});
        Rule(index::TableColumnSql(), {"dbo", "Orders"}, {column("name", "sysname")},
             {{"OrderID"}, {"CustomerID"}, {"OrderedAt"}, {"Status"}});
        Rule(index::KeyColumnSql(version), {"dbo", "Orders", "IX_Orders"},
             {column("name", "sysname"), column("d", "int")}, {{"CustomerID", 0}, {"OrderedAt", 1}});
        if (version >= 9)
            Rule(index::IncludedColumnSql(), {"dbo", "Orders", "IX_Orders"}, {column("name", "sysname")}, {});
    }
    // IX_Orders as Existing on the partition scheme PS_Orders(OrderedAt), its partitions compressed
    // as `compression` reads ("1:NONE,2:PAGE"): the options' read (IndexDefinitionQuery) gives it.
    void OnPartitionScheme(const QString& compression)
    {
        Start();
        Existing(0, false, false, QVariant(), 0, true);
        std::vector<QVariantList> rows;
        for (const auto& [name, descending] : {std::pair{"CustomerID", false}, std::pair{"OrderedAt", true}})
            rows.push_back(PartitionedIndexRow("IX_Orders", false, name, descending, compression, "PS_Orders", "OrderedAt"));
        Rule(table::IndexDefinitionQuery(15, "sales", true, false).section(QStringLiteral("\r\n"), 1), {"dbo", "Orders"},
             IndexDefinitionColumns(), rows);
        // Ahead of the helper's answer of no options.
        std::vector<FixtureRule>& rules = session->fixture().rules;
        std::rotate(rules.begin(), rules.end() - 1, rules.end());
    }
    // The index opened on its partition scheme, moved to the file group PRIMARY on the storage page
    // (or, not moved, given a fill factor of 80), 作成: the CREATE sent.
    QString CreateSent(bool moved)
    {
        TfrmIndex* w = OpenIndex("IX_Orders");
        if (!w)
            return "not opened: " + errors.join("\n") + boxes.join("\n");
        EXPECT_EQ(w->fraStorage->StorageKind(), storage::Partition);
        EXPECT_EQ(w->fraStorage->cmbPartition->currentText(), "PS_Orders");
        if (moved) {
            w->pagObject->setCurrentWidget(w->tabStorage);
            w->fraStorage->cmbStorageType->setCurrentIndex(w->fraStorage->cmbStorageType->findText(storage::StandardText));
            w->fraStorage->cmbFileGroup->setEditText("PRIMARY");
        } else {
            w->chkFillFactor->click();
            w->txtFillFactorPercent->setText("80");
        }
        EXPECT_TRUE(w->Modified());
        const qsizetype mark = Mark();
        w->actCompile->trigger();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_FALSE(w->Modified());
        return Batches(mark).value(1);
    }
    // The key's index (key as for Existing), no foreign key on it: Status added, 作成; the DDL
    // batches sent are those expected.
    void AddStatusToKeyIndex(int ver, int key, const QStringList& expected)
    {
        Start(ver);
        Existing(80, false, false, QVariant(), key);
        Rule(constraint::ReferencingKeySql(ver), {"dbo", "IX_Orders"}, ReferencingColumns(), {});
        TfrmIndex* w = OpenIndex("IX_Orders");
        ASSERT_TRUE(w) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
        EXPECT_TRUE(w->chkUnique->isChecked());
        w->lstTabCol->item(3)->setSelected(true); // Status
        w->btnInsClick();
        const qsizetype mark = Mark();
        w->actCompile->trigger();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        EXPECT_EQ(Batches(mark), expected);
        EXPECT_FALSE(w->Modified());
    }
    static std::vector<ColumnDesc> ReferencingColumns()
    {
        return {column("", "sysname"), column("", "sysname"), column("", "sysname"), column("", "sysname"),
                column("", "sysname"), column("", "tinyint"), column("", "tinyint"), column("", "bit")};
    }
    TfrmIndex* OpenIndex(const QString& name, const QString& table = "Orders")
    {
        QWidget* w = conn->OpenObject(ObjType::Index, "sales", "dbo", name, omDefine, false, 0, table);
        if (w)
            main->AddChildWindow(w);
        return qobject_cast<TfrmIndex*>(w);
    }
    // The DDL batches sent since mark (the reads left out).
    QStringList Batches(qsizetype mark) const
    {
        QStringList out;
        for (const QString& s : StatementsFrom(mark)) {
            static const QRegularExpression ddl(QStringLiteral("^(IF EXISTS|CREATE|ALTER|DROP|drop) "));
            if (ddl.match(s).hasMatch())
                out << QString(s).replace("\r\n", "\n");
        }
        return out;
    }
};

const QString DropBatch = "IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX_Orders' and object_id = "
                          "object_id(N'[dbo].[Orders]'))\nDROP INDEX [dbo].[Orders].[IX_Orders]";

} // namespace

TEST_F(IndexWindow, LoadsTheIndexWithItsColumnsAndStorage)
{
    Start();
    Existing(90);
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w) << boxes.join("\n").toStdString() << errors.join("\n").toStdString();
    EXPECT_EQ(w->windowTitle(), "INDEX - sales.dbo.Orders.IX_Orders @ srv.master");
    EXPECT_EQ(w->cmbTableName->currentText(), "Orders");
    EXPECT_EQ(w->cmbTableOwner->currentText(), "dbo");
    EXPECT_FALSE(w->chkCluster->isChecked());
    EXPECT_FALSE(w->chkUnique->isChecked());
    EXPECT_TRUE(w->chkEnable->isChecked());
    EXPECT_TRUE(w->chkEnable->isEnabled());
    EXPECT_TRUE(w->chkFillFactor->isChecked());
    EXPECT_EQ(w->txtFillFactorPercent->text(), "90");
    EXPECT_EQ(w->lstIdxCol->count(), 2);
    EXPECT_EQ(w->lstTabCol->count(), 4);
    EXPECT_EQ(w->fraStorage->cmbFileGroup->currentText(), "PRIMARY");
    EXPECT_FALSE(w->Modified());
    EXPECT_FALSE(w->IsCreate());
    EXPECT_EQ(OpenIndex("IX_Orders"), nullptr); // one window per index
    // The open window comes forward: restored from minimised and made the active one.
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_TRUE(sub);
    sub->showMinimized();
    const qsizetype before = Mark();
    EXPECT_EQ(OpenIndex("IX_Orders"), nullptr);
    EXPECT_EQ(Mark(), before); // nothing is read for the second opening
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), sub);
    w->pagObject->setCurrentWidget(w->tabDefine);
    w->resize(946, 498);
    saveGrab(w, "index_window");
    w->pagObject->setCurrentWidget(w->tabStorage);
    saveGrab(w, "index_window_storage");
}

// Output of an unmodified index: its CREATE script saved as schema.table.name.sql; a change
// turns output off until it is applied or reverted.
TEST_F(IndexWindow, SavesItsCreateScriptWhenUnmodified)
{
    Start();
    Existing(90);
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->actOutput && w->actPrint && w->actSave);
    EXPECT_TRUE(w->actSave->isEnabled());
    QTemporaryDir dir;
    const SavedOutput saved = SaveOutput(w, dir);
    EXPECT_EQ(saved.proposed, dir.path() + "/dbo.Orders.IX_Orders.sql");
    EXPECT_TRUE(saved.text.contains("CREATE") && saved.text.contains("[IX_Orders]")) << saved.text.toStdString();
    EXPECT_EQ(boxes.value(boxes.size() - 1), "64:" + QString::fromUtf8("スクリプトが出力されました。"));
    EXPECT_EQ(qvOption.FileDir, dir.path() + "/");
    w->txtFillFactorPercent->setText("80");
    EXPECT_FALSE(w->actSave->isEnabled());
    EXPECT_FALSE(w->actPrint->isEnabled());
}

TEST_F(IndexWindow, FillFactorOnlyChangeDropsCreatesAndRebuilds)
{
    Start();
    Existing();
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w);
    w->chkFillFactor->click();
    w->txtFillFactorPercent->setText("80");
    EXPECT_TRUE(w->Modified());
    EXPECT_FALSE(w->IsCreate()); // the fill factor alone forces nothing
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(StatementsFrom(mark).value(0), "use [sales]");
    EXPECT_EQ(Batches(mark), QStringList({DropBatch,
                                          "CREATE INDEX [IX_Orders]\nON [dbo].[Orders]\n([CustomerID], [OrderedAt] DESC)\n"
                                          "WITH FILLFACTOR = 80\nON [PRIMARY]",
                                          "ALTER INDEX [IX_Orders] ON [dbo].[Orders] REBUILD"}));
    EXPECT_FALSE(w->Modified());
}

TEST_F(IndexWindow, PaddingAndFilterSurviveTheReCreate)
{
    Start();
    Existing(75, false, true, "([Status]=N'受付')");
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->chkPadIndex->isChecked());
    EXPECT_TRUE(w->txtFilter->isEnabled());
    EXPECT_EQ(w->txtFilter->text().toStdString(), "([Status]=N'受付')");
    w->resize(946, 498);
    saveGrab(w, "index_window_filtered");
    w->txtFillFactorPercent->setText("70");
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark).value(1).toStdString(),
              "CREATE INDEX [IX_Orders]\nON [dbo].[Orders]\n([CustomerID], [OrderedAt] DESC)\n"
              "WHERE ([Status]=N'受付')\nWITH PAD_INDEX, FILLFACTOR = 70\nON [PRIMARY]");
    // Unchecking the fill factor drops the padding; a clustered index has no filter.
    w->chkFillFactor->click();
    EXPECT_FALSE(w->chkPadIndex->isChecked());
    w->chkCluster->click();
    EXPECT_FALSE(w->txtFilter->isEnabled());
    EXPECT_TRUE(w->txtFilter->text().isEmpty());
}

TEST_F(IndexWindow, FillFactorAbove100IsRefused)
{
    Start();
    Existing();
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w);
    w->chkFillFactor->click();
    w->txtFillFactorPercent->setText("101");
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_EQ(boxes, QStringList({"48:" + QString::fromUtf8("100%以内の数値を入力して下さい。")}));
    EXPECT_EQ(Mark(), mark);
    EXPECT_TRUE(w->Modified());
    // 0 with the box checked passes and is written as it is.
    w->txtFillFactorPercent->setText("0");
    w->actCompile->trigger();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(Batches(mark).value(1).contains("\nWITH FILLFACTOR = 0\n")) << Batches(mark).join("|").toStdString();
}

TEST_F(IndexWindow, DisablingAndChangingColumnsAndTheRules)
{
    Start();
    Existing();
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w);
    w->chkEnable->click();
    qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_EQ(Batches(mark).mid(1), QStringList({"CREATE INDEX [IX_Orders]\nON [dbo].[Orders]\n([CustomerID], "
                                                 "[OrderedAt] DESC)\nON [PRIMARY]",
                                                 "ALTER INDEX [IX_Orders]\n ON [dbo].[Orders] DISABLE"}));
    // A key column added: re-created, no REBUILD; a column already listed is not added again.
    w->lstTabCol->item(3)->setSelected(true); // Status
    w->lstTabCol->item(1)->setSelected(true); // CustomerID, already a key
    w->btnInsClick();
    EXPECT_EQ(w->lstIdxCol->count(), 3);
    w->chkAddColumn->click();
    w->btnIns2Click(); // both already keys
    EXPECT_EQ(w->lstAddColumn->count(), 0);
    w->lstTabCol->clearSelection();
    w->lstTabCol->item(0)->setSelected(true);
    w->btnIns2Click();
    EXPECT_EQ(w->lstAddColumn->count(), 1);
    EXPECT_TRUE(w->IsCreate());
    w->resize(946, 498);
    saveGrab(w, "index_window_included");
    mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark).mid(1), QStringList({"CREATE INDEX [IX_Orders]\nON [dbo].[Orders]\n([CustomerID], "
                                                 "[OrderedAt] DESC, [Status])\nINCLUDE([OrderID])\nON [PRIMARY]"}));
}

// IX_Orders on the partition scheme PS_Orders(OrderedAt) moved to the file group PRIMARY on the
// storage page: one file group has no partitions to name, so the CREATE names none (the server
// refuses ON PARTITIONS for an index that is not partitioned). A compression all its partitions
// share stays whole; partitions compressed apart leave none (the check before COMMIT compares the
// partition that stays). Kept on its partition scheme, each partition keeps its own.
TEST_F(IndexWindow, AnIndexMovedOffItsPartitionSchemeNamesNoPartitions)
{
    OnPartitionScheme("1:NONE,2:PAGE,3:ROW");
    EXPECT_EQ(CreateSent(true), "CREATE INDEX [IX_Orders]\nON [dbo].[Orders]\n([CustomerID], [OrderedAt] DESC)\nON [PRIMARY]");
}

TEST_F(IndexWindow, AnIndexMovedOffItsPartitionSchemeKeepsTheCompressionItsPartitionsShare)
{
    OnPartitionScheme("1:PAGE,2:PAGE");
    EXPECT_EQ(CreateSent(true), "CREATE INDEX [IX_Orders]\nON [dbo].[Orders]\n([CustomerID], [OrderedAt] DESC)\n"
                                "WITH (DATA_COMPRESSION = PAGE)\nON [PRIMARY]");
}

TEST_F(IndexWindow, AnIndexKeptOnItsPartitionSchemeKeepsEachPartitionsCompression)
{
    OnPartitionScheme("1:NONE,2:PAGE,3:ROW");
    const QString create = CreateSent(false);
    EXPECT_TRUE(create.startsWith("CREATE INDEX [IX_Orders]\nON [dbo].[Orders]\n([CustomerID], [OrderedAt] DESC)\n"
                                  "WITH (FILLFACTOR = 80, DATA_COMPRESSION = PAGE ON PARTITIONS (2), "
                                  "DATA_COMPRESSION = ROW ON PARTITIONS (3))\nON [PS_Orders]("))
        << create.toStdString();
}

TEST_F(IndexWindow, ColumnStoreAndTheCheckBoxRules)
{
    Start();
    Existing();
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->chkColumnStore->isEnabled());
    w->chkUnique->click();
    EXPECT_FALSE(w->chkColumnStore->isEnabled());
    w->chkUnique->click();
    EXPECT_TRUE(w->chkColumnStore->isEnabled());
    w->chkColumnStore->click();
    for (TqvCheckBox* c : {w->chkCluster, w->chkUnique, w->chkAddColumn, w->chkFillFactor}) {
        EXPECT_FALSE(c->isChecked());
        EXPECT_FALSE(c->isEnabled());
    }
    EXPECT_EQ(w->GetSourceCreate().value(2), "CREATE NONCLUSTERED COLUMNSTORE INDEX [IX_Orders]");
    w->chkColumnStore->click();
    w->chkCluster->click();
    EXPECT_FALSE(w->chkAddColumn->isEnabled());
    EXPECT_FALSE(w->chkColumnStore->isEnabled());
}

TEST_F(IndexWindow, NewIndexIsCreatedOnly)
{
    Start();
    TfrmIndex* w = qobject_cast<TfrmIndex*>(Open(46, "sales", "dbo", ""));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->IsNew());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("INDEX - 新規"));
    w->txtName->setText("IX_Orders");
    // Required: table, then key columns.
    w->actCompile->trigger();
    EXPECT_EQ(boxes.value(0), "48:" + QString::fromUtf8("テーブル名を入力して下さい。"));
    Existing();
    w->cmbTableName->setEditText("Orders");
    w->cmbTableNameExit();
    EXPECT_EQ(w->lstTabCol->count(), 4);
    w->actCompile->trigger();
    EXPECT_EQ(boxes.value(1), "48:" + QString::fromUtf8("インデックス列を指定して下さい。"));
    w->lstTabCol->item(1)->setSelected(true);
    w->btnInsClick();
    w->chkUnique->click();
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark), QStringList({"CREATE UNIQUE INDEX [IX_Orders]\nON [dbo].[Orders]\n([CustomerID])"}));
    EXPECT_FALSE(w->IsNew());
    EXPECT_EQ(w->windowTitle().toStdString(), "INDEX - sales.dbo.Orders.IX_Orders @ srv.master");
}

// IX_Orders as a key's index: a column added, 作成. The key is dropped and added again as a
// constraint, with its clustering, on 2000 and later; no DROP INDEX or CREATE INDEX is sent.
TEST_F(IndexWindow, AUniqueConstraintsIndexIsChangedAsItsConstraint)
{
    AddStatusToKeyIndex(15, 2,
                        {"IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX_Orders' and object_id = "
                         "object_id(N'[dbo].[Orders]'))\nALTER TABLE [dbo].[Orders] DROP CONSTRAINT [IX_Orders]",
                         "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [IX_Orders]\nUNIQUE NONCLUSTERED ([CustomerID], "
                         "[OrderedAt] DESC, [Status])\nWITH FILLFACTOR = 80\nON [PRIMARY]"});
}

TEST_F(IndexWindow, A2000PrimaryKeysIndexIsChangedAsItsConstraint)
{
    AddStatusToKeyIndex(8, 1,
                        {"IF EXISTS (SELECT * FROM sysindexes WHERE name = N'IX_Orders' and id = "
                         "object_id(N'[dbo].[Orders]'))\nALTER TABLE [dbo].[Orders] DROP CONSTRAINT [IX_Orders]",
                         "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [IX_Orders]\nPRIMARY KEY NONCLUSTERED ([CustomerID], "
                         "[OrderedAt] DESC, [Status])\nWITH FILLFACTOR = 80\nON [PRIMARY]"});
}

// A key that a foreign key references: a change the foreign key can follow (the clustering)
// drops it first and adds it back after the key; other key columns, or the unique flag taken
// off, are refused before any statement runs, with the foreign key named.
TEST_F(IndexWindow, AReferencedKeyTakesItsForeignKeyAlongOrIsRefused)
{
    Start();
    Existing(0, false, false, QVariant(), 1);
    Rule(constraint::ReferencingKeySql(15), {"dbo", "IX_Orders"}, ReferencingColumns(),
         {{"dbo", "Lines", "FK_Lines_Orders", "CustID", "CustomerID", 1, 0, false},
          {"dbo", "Lines", "FK_Lines_Orders", "Ordered", "OrderedAt", 1, 0, false}});
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w);
    w->chkCluster->click();
    qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(Batches(mark),
              QStringList({"ALTER TABLE [dbo].[Lines] DROP CONSTRAINT [FK_Lines_Orders]",
                           "IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX_Orders' and object_id = "
                           "object_id(N'[dbo].[Orders]'))\nALTER TABLE [dbo].[Orders] DROP CONSTRAINT [IX_Orders]",
                           "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [IX_Orders]\nPRIMARY KEY CLUSTERED ([CustomerID], [OrderedAt] DESC)\n"
                           "ON [PRIMARY]",
                           "ALTER TABLE [dbo].[Lines] ADD CONSTRAINT [FK_Lines_Orders] FOREIGN KEY ([CustID], [Ordered]) "
                           "REFERENCES [dbo].[Orders] ([CustomerID], [OrderedAt]) ON DELETE CASCADE"}));

    const QString refused = "48:" + QString::fromUtf8("次の外部キーが参照しているため、このキーの列と一意の設定は変更できません。\n"
                                                      "dbo.Lines.FK_Lines_Orders");
    const struct {
        const char* what;
        std::function<void()> change;
    } refusals[] = {
        {"a column added",
         [w] {
             w->lstTabCol->item(3)->setSelected(true);
             w->btnInsClick();
         }},
        {"unique taken off", [w] { w->chkUnique->click(); }},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        w->Reload();
        r.change();
        boxes.clear();
        mark = Mark();
        w->actCompile->trigger();
        EXPECT_EQ(boxes, QStringList{refused});
        EXPECT_TRUE(Batches(mark).isEmpty()) << Batches(mark).join("\n").toStdString();
        EXPECT_TRUE(w->Modified());
    }
}

// A constraint has no included columns and no filter: on a key's index the filter is shut (open
// again once unique is taken off, which makes it a plain index), and included columns are refused
// before anything runs.
TEST_F(IndexWindow, AKeysIndexTakesNoIncludedColumnsOrFilter)
{
    Start();
    Existing(0, false, false, QVariant(), 2);
    Rule(constraint::ReferencingKeySql(15), {"dbo", "IX_Orders"}, ReferencingColumns(), {});
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->txtFilter->isEnabled());
    w->chkUnique->click();
    EXPECT_TRUE(w->txtFilter->isEnabled());
    w->chkUnique->click();
    EXPECT_FALSE(w->txtFilter->isEnabled());
    w->chkAddColumn->click();
    w->lstTabCol->item(3)->setSelected(true);
    w->btnIns2Click();
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_EQ(boxes, QStringList{"48:" + QString::fromUtf8("主キー・一意制約のインデックスには付加列を指定できません。")});
    EXPECT_TRUE(Batches(mark).isEmpty());
    EXPECT_TRUE(w->Modified());
}

TEST_F(IndexWindow, OpenedWithoutTableFindsItAndDeletes)
{
    Start();
    Existing();
    Rule(index::IndexSql(15, "sales", "dbo", ""), {"IX_Orders", "dbo"},
         {column("", "nvarchar(128)"), column("", "nvarchar(128)"), column("type", "tinyint"), column("u", "bit"),
          column("d", "bit"), column("f", "tinyint"), column("p", "bit"), column("q", "bit"), column("pad", "bit"),
          column("filter", "nvarchar(max)")},
         {{"sales", "Orders", 1, true, false, 0, false, false, false, QVariant()}});
    TfrmIndex* w = OpenIndex("IX_Orders", "");
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    EXPECT_EQ(w->cmbTableName->currentText(), "Orders");
    EXPECT_EQ(w->TableName(), "Orders");
    EXPECT_EQ(w->fraStorage->TableName(), "Orders");
    EXPECT_TRUE(w->chkCluster->isChecked());
    EXPECT_TRUE(w->chkUnique->isChecked());
    EXPECT_EQ(w->windowTitle(), "INDEX - sales.dbo.Orders.IX_Orders @ srv.master");
    session->fixture().exact("use [sales]\ndrop index [dbo].[Orders].[IX_Orders]").affects(0);
    const qsizetype mark = Mark();
    w->actDeleteExecute();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(StatementsFrom(mark).join("|").replace("\r\n", "\n").toStdString(),
              "use [sales]\ndrop index [dbo].[Orders].[IX_Orders]");
    EXPECT_EQ(boxes.last(), "64:" + QString::fromUtf8("オブジェクトが削除されました。"));
}

TEST_F(IndexWindow, Sql2000FormsHaveNoRebuildNoIncludedColumnsAndAFixedEnabledBox)
{
    Start(8);
    Existing(70);
    TfrmIndex* w = OpenIndex("IX_Orders");
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
    EXPECT_FALSE(w->chkEnable->isEnabled());
    EXPECT_TRUE(w->chkEnable->isChecked());
    EXPECT_FALSE(w->chkAddColumn->isEnabled());
    EXPECT_FALSE(w->chkColumnStore->isEnabled());
    EXPECT_EQ(w->fraStorage->cmbStorageType->count(), 1); // no partition before 2005
    w->txtFillFactorPercent->setText("60");
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Batches(mark),
              QStringList({"IF EXISTS (SELECT * FROM sysindexes WHERE name = N'IX_Orders' and id = "
                           "object_id(N'[dbo].[Orders]'))\nDROP INDEX [dbo].[Orders].[IX_Orders]",
                           "CREATE INDEX [IX_Orders]\nON [dbo].[Orders]\n([CustomerID], [OrderedAt] DESC)\n"
                           "WITH FILLFACTOR = 60\nON [PRIMARY]"}));
}

TEST_F(IndexWindow, ScriptRoutineWritesTheCreateOrTheDrop)
{
    Start();
    Existing();
    ScriptOption.Database = qmNever;
    ScriptOption.Owner = qmAlways;
    const auto script = [&](bool drop) {
        ScriptOption.Drop = drop;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        DefineScriptRequest r;
        r.objectType = ObjType::Index;
        r.database = "sales";
        r.schema = "dbo";
        r.name = "IX_Orders";
        r.tableName = "Orders";
        EXPECT_THROW(DefinitionScripts().value(46)(conn, r, buffer), EAbort);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    };
    EXPECT_EQ(script(false), "CREATE INDEX [IX_Orders]\r\nON [dbo].[Orders]\r\n([CustomerID], [OrderedAt] DESC)\r\n"
                             "ON [PRIMARY]\r\ngo\r\n");
    EXPECT_EQ(script(true), "IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'IX_Orders' and object_id = "
                            "object_id(N'[dbo].[Orders]'))\r\nDROP INDEX [dbo].[Orders].[IX_Orders]\r\ngo\r\n");
}
