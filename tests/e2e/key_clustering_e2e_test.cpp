// The constraint window on the keys of a SalesDemo whose Customers are clustered on their code
// (PK_Customers nonclustered, UQ_Customers_Code clustered), end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, the key opened inside the main window, changed with the
// mouse and the keyboard, and 作成 clicked. Each key is added back with the clustering it has
// (without the keyword the server would make the primary key clustered and the unique constraint
// nonclustered); the preview left with Esc sends nothing; a refused ADD is rolled back once and
// the next try sends its statements once.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_preview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/constraint_window.h"
#include "support/key_helper.h"
#include "tables/storage_frame.h"
#include "key_apply_e2e_helper.h"

#include <QLineEdit>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct KeyClusteringE2E : KeyApplyE2E {
    KeyClusteringE2E() : KeyApplyE2E({QStringLiteral("e2e/fixtures/key_clustering")}, true) {}
    void TearDown() override
    {
        if (TfrmConst* w = Child<TfrmConst>())
            CloseWithoutApplying(w);
        KeyApplyE2E::TearDown();
    }
    TfrmConst* Open(const QString& name) { return OpenDefinition<TfrmConst>(ObjType::Constraint, name, QString()); }
    // The table's column put into the key: a click on it in the table's list, then 追加.
    static void AddKeyColumn(TfrmConst* w, const QString& column)
    {
        ASSERT_TRUE(ClickEntry(w->lstTabCol, column)) << column.toStdString();
        ClickButton(w->btnIns);
        ASSERT_FALSE(w->lstIdxCol->findItems(column, Qt::MatchExactly).isEmpty()) << column.toStdString();
    }
    // The apply's run: up to the window's reload.
    QString ApplyRun(qsizetype from) const { return Run(from); }
    // The run's "use" goes from master, where the session is: every apply takes it back there.
    static QString UniqueRun(const QString& column)
    {
        return "[1] begin transaction request\n"
               "[1] master> use [SalesDemo]\n"
               "[1] SalesDemo> IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(N'[dbo].[UQ_Customers_Code]') "
               "and id = object_id(N'[dbo].[Customers]'))\n"
               "ALTER TABLE [SalesDemo].[dbo].[Customers] DROP CONSTRAINT [UQ_Customers_Code]\n"
               "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [UQ_Customers_Code]\n"
               "UNIQUE CLUSTERED ([CustomerCode], [" +
               column + "])\nON [PRIMARY]\n";
    }
};

} // namespace

// Name added to the clustered unique constraint: it comes back clustered.
TEST_F(KeyClusteringE2E, AClusteredUniqueConstraintComesBackClustered)
{
    TfrmConst* w = Open("UQ_Customers_Code");
    ASSERT_TRUE(w) << Problems();
    ASSERT_EQ(w->ConstKind(), constraint::Unique);
    AddKeyColumn(w, "Name");
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_EQ(ApplyRun(from).toStdString(), (UniqueRun("Name") + "[1] commit request\n"
                                                                  "[1] rollback request\n")
                                                .toStdString())
        << server.logText().mid(from).toStdString();
    EXPECT_FALSE(w->Modified());
}

// The nonclustered primary key moved to another file group on its storage page: it comes back
// nonclustered, and the foreign key of Orders on it goes along in the same transaction.
TEST_F(KeyClusteringE2E, ANonclusteredPrimaryKeyComesBackNonclustered)
{
    TfrmConst* w = Open("PK_Customers");
    ASSERT_TRUE(w) << Problems();
    ASSERT_EQ(w->ConstKind(), constraint::PrimaryKey);
    QTabBar* bar = w->pagObject->tabBar();
    Click(bar, bar->tabRect(w->pagObject->indexOf(w->tabStorage)).center());
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabStorage) << Problems();
    QLineEdit* edit = w->fraStorage->cmbFileGroup->lineEdit();
    ASSERT_TRUE(edit);
    edit->setFocus();
    pressKey(edit, Qt::Key_A, Qt::ControlModifier);
    pressKey(edit, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ARCHIVE"));
    ASSERT_TRUE(w->Modified());
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_EQ(ApplyRun(from).toStdString(),
              "[1] begin transaction request\n"
              "[1] master> use [SalesDemo]\n"
              "[1] SalesDemo> ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]\n"
              "[1] SalesDemo> IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(N'[dbo].[PK_Customers]') and "
              "id = object_id(N'[dbo].[Customers]'))\n"
              "ALTER TABLE [SalesDemo].[dbo].[Customers] DROP CONSTRAINT [PK_Customers]\n"
              "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [PK_Customers]\n"
              "PRIMARY KEY NONCLUSTERED ([CustomerID])\n"
              "ON [ARCHIVE]\n"
              "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) "
              "REFERENCES [dbo].[Customers] ([CustomerID])\n"
              "[1] commit request\n"
              "[1] rollback request\n")
        << server.logText().mid(from).toStdString();
    EXPECT_FALSE(w->Modified());
}

// With the preview on, 作成 shows the clustered ADD; Esc leaves the preview and nothing is sent.
// The next 作成, run from the preview's 実行, sends it once.
TEST_F(KeyClusteringE2E, EscInThePreviewSendsNothing)
{
    TfrmConst* w = Open("UQ_Customers_Code");
    ASSERT_TRUE(w) << Problems();
    AddKeyColumn(w, "Name");
    qvOption.ShowDDL = true;
    QStringList previewed;
    whenModal([&previewed](QWidget* d) {
        auto* preview = qobject_cast<TfrmDDLPreview*>(d);
        if (!preview) {
            d->close();
            return;
        }
        previewed = preview->txtLog->Lines().ToStringList();
        pressKey(preview, Qt::Key_Escape);
    });
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    EXPECT_TRUE(previewed.join("\n").contains("ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [UQ_Customers_Code]\n"
                                              "UNIQUE CLUSTERED ([CustomerCode], [Name])\n"))
        << previewed.join("\n").toStdString();
    QString log = server.logText().mid(from);
    for (const char* word : {"begin transaction", "ALTER TABLE", "DROP", "commit", "rollback"})
        EXPECT_FALSE(log.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << "\n" << log.toStdString();
    EXPECT_TRUE(w->Modified());

    whenModal([](QWidget* d) {
        if (auto* preview = qobject_cast<TfrmDDLPreview*>(d))
            ClickButton(preview->btnOK);
        else
            d->close();
    });
    const qsizetype again = server.logText().size();
    ClickCompile(w);
    log = server.logText().mid(again);
    EXPECT_EQ(log.count("DROP CONSTRAINT [UQ_Customers_Code]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("UNIQUE CLUSTERED ([CustomerCode], [Name])"), 1) << log.toStdString();
    EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A column no key can take: the server refuses the ADD; one rollback ends the run and the window
// keeps the change. Note taken out and Name put in, the next 作成 sends its drop and ADD once.
TEST_F(KeyClusteringE2E, ARefusedAddRollsBackOnceAndTheRetrySendsItsStatementsOnce)
{
    TfrmConst* w = Open("UQ_Customers_Code");
    ASSERT_TRUE(w) << Problems();
    AddKeyColumn(w, "Note");
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    // After the rollback the way back to master, where the session was.
    EXPECT_EQ(ApplyRun(from).toStdString(), (UniqueRun("Note") + "[1] rollback request\n"
                                                                  "[1] rollback request\n"
                                                                  "[1] SalesDemo> use [master]\n")
                                                .toStdString())
        << server.logText().mid(from).toStdString();
    EXPECT_TRUE(closer.log.join("\n").contains("Column 'Note' in table 'dbo.Customers' is of a type that is invalid"))
        << Problems();
    EXPECT_TRUE(w->Modified());

    ASSERT_TRUE(ClickEntry(w->lstIdxCol, "Note"));
    ClickButton(w->btnDel);
    AddKeyColumn(w, "Name");
    const qsizetype again = server.logText().size();
    ClickCompile(w);
    EXPECT_EQ(ApplyRun(again).toStdString(), (UniqueRun("Name") + "[1] commit request\n"
                                                                   "[1] rollback request\n")
                                                 .toStdString())
        << server.logText().mid(again).toStdString();
    const QString log = server.logText().mid(again);
    EXPECT_FALSE(log.contains("[Note]")) << log.toStdString();
    EXPECT_EQ(log.count("select @@trancount"), 0) << log.toStdString();
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
