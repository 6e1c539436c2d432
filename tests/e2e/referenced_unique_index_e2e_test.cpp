// The index window on a unique index (no constraint) that a foreign key references, end to end:
// logged on to the TDS test server through the FreeTDS ODBC driver, UX_Customers_RowGuid of a
// SalesDemo whose Orders refer to their customer by RowGuid (FK_Orders_CustomerGuid) opened
// inside the main window and changed with the mouse and the keyboard. The server refuses DROP
// INDEX on an index a foreign key uses: a change the key can follow drops it before the index
// and adds it back after, in the one transaction; a change it cannot follow is refused in a real
// box naming it before anything is sent.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_preview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/index_window.h"
#include "support/key_helper.h"
#include "tables/storage_frame.h"
#include "key_apply_e2e_helper.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct ReferencedUniqueIndexE2E : KeyApplyE2E {
    explicit ReferencedUniqueIndexE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/unique_index")},
                                      bool foldersFirst = false)
        : KeyApplyE2E(folders, foldersFirst)
    {
    }
    void TearDown() override
    {
        if (TfrmIndex* w = Child<TfrmIndex>())
            CloseWithoutApplying(w);
        KeyApplyE2E::TearDown();
    }
    TfrmIndex* Open() { return OpenDefinition<TfrmIndex>(ObjType::Index, "UX_Customers_RowGuid", "Customers"); }
    // FillFactorを設定する ticked with a click and the percent typed.
    static void SetFillFactor(TfrmIndex* w, const QString& percent)
    {
        ClickButton(w->chkFillFactor);
        ASSERT_TRUE(w->chkFillFactor->isChecked());
        ASSERT_TRUE(w->txtFillFactorPercent->isEnabled());
        w->txtFillFactorPercent->setFocus();
        pressKey(w->txtFillFactorPercent, Qt::Key_A, Qt::ControlModifier);
        pressKey(w->txtFillFactorPercent, Qt::Key_unknown, Qt::NoModifier, percent);
        ASSERT_EQ(w->txtFillFactorPercent->text(), percent);
    }
    // The file group typed on the storage page (its tab clicked; the window stays on it: a
    // page change asks whether to apply the change first).
    static void TypeFileGroup(TfrmIndex* w, const QString& group)
    {
        QTabBar* bar = w->pagObject->tabBar();
        if (w->pagObject->currentWidget() != w->tabStorage)
            Click(bar, bar->tabRect(w->pagObject->indexOf(w->tabStorage)).center());
        ASSERT_EQ(w->pagObject->currentWidget(), w->tabStorage);
        QLineEdit* edit = w->fraStorage->cmbFileGroup->lineEdit();
        ASSERT_TRUE(edit);
        edit->setFocus();
        pressKey(edit, Qt::Key_A, Qt::ControlModifier);
        pressKey(edit, Qt::Key_unknown, Qt::NoModifier, group);
        ASSERT_EQ(w->fraStorage->cmbFileGroup->currentText(), group);
    }
    // The run's "use" goes from master, where the session is: every apply takes it back there.
    static QString Expected(const QString& fileGroup, bool fillFactor = true)
    {
        return QStringLiteral("[1] begin transaction request\n"
               "[1] master> use [SalesDemo]\n"
               "[1] SalesDemo> ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_CustomerGuid]\n"
               "[1] SalesDemo> IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'UX_Customers_RowGuid' and object_id = "
               "object_id(N'[dbo].[Customers]'))\n"
               "DROP INDEX [dbo].[Customers].[UX_Customers_RowGuid]\n"
               "[1] SalesDemo> CREATE UNIQUE INDEX [UX_Customers_RowGuid]\n"
               "ON [dbo].[Customers]\n"
               "([RowGuid])\n") +
               (fillFactor ? QStringLiteral("WITH FILLFACTOR = 80\n") : QString()) +
               "ON [" + fileGroup + "]\n"
               "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_CustomerGuid] FOREIGN KEY ([CustomerGuid]) "
               "REFERENCES [dbo].[Customers] ([RowGuid])\n";
    }
    static void ExpectNothingChangingSent(const QString& log)
    {
        for (const char* word : {"begin transaction", "ALTER TABLE", "DROP", "CREATE", "commit", "rollback"})
            EXPECT_FALSE(log.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << "\n" << log.toStdString();
    }
};

const char* const kBox = "次の外部キーが参照しているため、このインデックスの列・一意・フィルタの設定は変更できません。\n"
                         "dbo.Orders.FK_Orders_CustomerGuid";

} // namespace

// A fill factor set: the foreign key is dropped before the index and added back after it, before
// the index's rebuild, all in one transaction, and the index is never dropped while the key uses it.
TEST_F(ReferencedUniqueIndexE2E, AFillFactorTakesTheForeignKeyAlong)
{
    TfrmIndex* w = Open();
    ASSERT_TRUE(w) << Problems();
    ASSERT_TRUE(w->chkUnique->isChecked());
    SetFillFactor(w, "80");
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_EQ(Run(from).toStdString(), (Expected("PRIMARY") +
                                        "[1] SalesDemo> ALTER INDEX [UX_Customers_RowGuid] ON [dbo].[Customers] REBUILD\n"
                                        "[1] commit request\n"
                                        "[1] rollback request\n")
                                           .toStdString())
        << server.logText().mid(from).toStdString();
    EXPECT_FALSE(w->Modified());
}

// Changes the foreign key cannot follow (another key column, 一意 taken off, a filter: a foreign
// key needs an unfiltered unique index on its columns): 作成 shows a box naming the key, answered
// with a click on OK or with Esc, and nothing is sent; the window keeps the change.
TEST_F(ReferencedUniqueIndexE2E, AChangeTheForeignKeyCannotFollowIsRefusedNamingIt)
{
    TfrmDefine::MessageHook = nullptr; // the boxes are real message boxes here
    const struct {
        const char* what;
        std::function<void(TfrmIndex*)> change;
        bool escape;
    } cases[] = {
        {"a column added",
         [](TfrmIndex* w) {
             ASSERT_TRUE(ClickEntry(w->lstTabCol, "Name"));
             ClickButton(w->btnIns);
             ASSERT_EQ(w->lstIdxCol->count(), 2);
         },
         false},
        {"unique taken off",
         [](TfrmIndex* w) {
             ClickButton(w->chkUnique);
             ASSERT_FALSE(w->chkUnique->isChecked());
         },
         true},
        {"a filter typed",
         [](TfrmIndex* w) {
             ASSERT_TRUE(w->txtFilter->isEnabled());
             w->txtFilter->setFocus();
             pressKey(w->txtFilter, Qt::Key_unknown, Qt::NoModifier, "[IsActive] = 1");
             ASSERT_EQ(w->txtFilter->text(), "[IsActive] = 1");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmIndex* w = Open();
        ASSERT_TRUE(w) << Problems();
        c.change(w);
        ASSERT_TRUE(w->Modified());
        QStringList shown;
        AnswerNextBoxOkOrEsc(shown, c.escape, "referenced_unique_index_refusal");
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(kBox)});
        ExpectNothingChangingSent(server.logText().mid(from));
        EXPECT_TRUE(w->Modified());
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        ASSERT_TRUE(CloseWithoutApplying(w));
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// With the preview on, 作成 shows the key's drop and add around the index's; Esc leaves the
// preview and nothing is sent. The next 作成, run from the preview's 実行, sends them once.
TEST_F(ReferencedUniqueIndexE2E, EscInThePreviewSendsNothing)
{
    TfrmIndex* w = Open();
    ASSERT_TRUE(w) << Problems();
    SetFillFactor(w, "80");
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
    const QString text = previewed.join("\n");
    EXPECT_TRUE(text.contains("ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_CustomerGuid]\ngo\nIF EXISTS"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("ON [PRIMARY]\ngo\nALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_CustomerGuid]"))
        << text.toStdString();
    ExpectNothingChangingSent(server.logText().mid(from));
    EXPECT_TRUE(w->Modified());

    whenModal([](QWidget* d) {
        if (auto* preview = qobject_cast<TfrmDDLPreview*>(d))
            ClickButton(preview->btnOK);
        else
            d->close();
    });
    const qsizetype again = server.logText().size();
    ClickCompile(w);
    const QString log = server.logText().mid(again);
    EXPECT_EQ(log.count("DROP CONSTRAINT [FK_Orders_CustomerGuid]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("DROP INDEX"), 1) << log.toStdString();
    EXPECT_EQ(log.count("ADD CONSTRAINT [FK_Orders_CustomerGuid]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A file group the server does not have: it refuses the CREATE after the foreign key and the
// index are dropped; one rollback brings both back and the window keeps the change. With a file
// group it has, the next 作成 sends the key's drop, the index's and the add once each.
TEST_F(ReferencedUniqueIndexE2E, ARefusedCreateRollsBackOnceAndTheRetrySendsItsStatementsOnce)
{
    TfrmIndex* w = Open();
    ASSERT_TRUE(w) << Problems();
    TypeFileGroup(w, "NOFG");
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    QString expected = Expected("NOFG", false);
    expected.truncate(expected.indexOf("[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT"));
    // After the rollback the way back to master, where the session was.
    EXPECT_EQ(Run(from).toStdString(), (expected + "[1] rollback request\n"
                                                   "[1] rollback request\n"
                                                   "[1] SalesDemo> use [master]\n")
                                           .toStdString())
        << server.logText().mid(from).toStdString();
    EXPECT_TRUE(closer.log.join("\n").contains("Invalid filegroup 'NOFG' specified.")) << Problems();
    EXPECT_TRUE(closer.log.contains(QString::fromUtf8(
        "エラーが発生したため、トランザクションをロールバックしました。オブジェクトは変更されていません。")))
        << Problems();
    EXPECT_TRUE(w->Modified());

    TypeFileGroup(w, "ARCHIVE");
    const qsizetype again = server.logText().size();
    ClickCompile(w);
    EXPECT_EQ(Run(again).toStdString(), (Expected("ARCHIVE", false) + "[1] commit request\n"
                                                                      "[1] rollback request\n")
                                            .toStdString())
        << server.logText().mid(again).toStdString();
    const QString log = server.logText().mid(again);
    EXPECT_FALSE(log.contains("NOFG")) << log.toStdString();
    EXPECT_EQ(log.count("select @@trancount"), 0) << log.toStdString();
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// The same index on a database whose names compare by letter case, where Customers has the
// columns rowguid and " RowGuid" (a blank in front) beside RowGuid (e2e/fixtures/unique_index_twins).
struct ReferencedUniqueIndexTwinsE2E : ReferencedUniqueIndexE2E {
    ReferencedUniqueIndexTwinsE2E()
        : ReferencedUniqueIndexE2E(
              {QStringLiteral("e2e/fixtures/unique_index_twins"), QStringLiteral("e2e/fixtures/unique_index")}, true)
    {
    }
};

} // namespace

// The key column RowGuid swapped for its twin rowguid or for " RowGuid": another column, whose
// index the foreign key on RowGuid cannot use. 作成 shows the box naming the key (answered with
// OK or with Esc) and nothing is sent; the window keeps the change.
TEST_F(ReferencedUniqueIndexTwinsE2E, ATwinOfTheKeyColumnIsAnotherColumn)
{
    TfrmDefine::MessageHook = nullptr; // the boxes are real message boxes here
    const struct {
        const char* column;
        bool escape;
    } cases[] = {{"rowguid", false}, {" RowGuid", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        TfrmIndex* w = Open();
        ASSERT_TRUE(w) << Problems();
        ASSERT_TRUE(ClickEntry(w->lstIdxCol, "RowGuid"));
        ClickButton(w->btnDel);
        ASSERT_EQ(w->lstIdxCol->count(), 0);
        ASSERT_TRUE(ClickEntry(w->lstTabCol, c.column));
        ClickButton(w->btnIns);
        ASSERT_EQ(w->lstIdxCol->count(), 1);
        ASSERT_EQ(w->lstIdxCol->item(0)->text(), c.column);
        ASSERT_TRUE(w->Modified());
        QStringList shown;
        AnswerNextBoxOkOrEsc(shown, c.escape);
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(kBox)});
        ExpectNothingChangingSent(server.logText().mid(from));
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(w->lstIdxCol->item(0)->text(), c.column);
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        ASSERT_TRUE(CloseWithoutApplying(w));
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// The same index with an extended property on the foreign key that references it (and one on the
// index itself, which the index's own read writes back).
struct ReferencedUniqueIndexPropertiesE2E : WindowApplyE2E<TfrmIndex> {
    ReferencedUniqueIndexPropertiesE2E()
        : WindowApplyE2E({QStringLiteral("e2e/fixtures/unique_index_properties"), QStringLiteral("e2e/fixtures/unique_index")},
                         true)
    {
    }
};

} // namespace

// A fill factor set: the drop of the foreign key before the index takes the key's extended
// property with it. It is read before anything is sent and written back after the key is added
// again and the index rebuilt, before the commit, only where the key is there and lacks it; the
// index's row of that read is no constraint's and is not written by it.
TEST_F(ReferencedUniqueIndexPropertiesE2E, TheForeignKeysPropertyComesBackBeforeTheCommit)
{
    TfrmIndex* w = OpenDefinition<TfrmIndex>(ObjType::Index, "UX_Customers_RowGuid", "Customers");
    ASSERT_TRUE(w) << Problems();
    ReferencedUniqueIndexE2E::SetFillFactor(w, "80");
    if (HasFatalFailure())
        return;
    const qsizetype from = server.logText().size();
    const QString read = "case o.type when 'TR' then N'TRIGGER' else N'CONSTRAINT' end";
    const qsizetype readsBefore = server.logText().count(read);
    ClickCompile(w);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    const QString run = Run(from);
    const QString add = "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_CustomerGuid] FOREIGN KEY "
                        "([CustomerGuid]) REFERENCES [dbo].[Customers] ([RowGuid])\n"
                        "[1] SalesDemo> ALTER INDEX [UX_Customers_RowGuid] ON [dbo].[Customers] REBUILD\n";
    const QString property = QString::fromUtf8(
        "[1] SalesDemo> IF OBJECT_ID(N'[dbo].[FK_Orders_CustomerGuid]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
        "sys.fn_listextendedproperty(N'Owner', N'SCHEMA', N'dbo', N'TABLE', N'Orders', N'CONSTRAINT', "
        "N'FK_Orders_CustomerGuid'))\nEXEC sp_addextendedproperty @name = N'Owner', @value = N'営業部', "
        "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Orders', "
        "@level2type = N'CONSTRAINT', @level2name = N'FK_Orders_CustomerGuid'\n");
    const qsizetype added = run.indexOf(add), written = run.indexOf(property), committed = run.indexOf("[1] commit request\n");
    EXPECT_GE(added, 0) << run.toStdString();
    EXPECT_GT(written, added) << run.toStdString();
    // The run commits right after the write: nothing of its own between (the session's read of
    // its transaction state is left out of this log).
    EXPECT_EQ(run.mid(written + property.size(), committed - written - property.size()), "") << run.toStdString();
    EXPECT_EQ(run.count("sp_addextendedproperty"), 1) << run.toStdString();
    EXPECT_EQ(run.count("begin transaction request"), 1) << run.toStdString();
    // Read once, before the transaction began.
    ExpectReadOnceBeforeTheRun(from, read);
    EXPECT_EQ(readsBefore, 0);
    EXPECT_FALSE(w->Modified());
}

namespace {

// The same index on a SQL Server 2000: fn_listextendedproperty lists one table's members at a
// time, so the foreign key's property is listed under Orders, the key's own table.
struct ReferencedUniqueIndex2000E2E : WindowApplyE2E<TfrmIndex> {
    ReferencedUniqueIndex2000E2E()
        : WindowApplyE2E({QStringLiteral("e2e/fixtures/unique_index_2000"), QStringLiteral("e2e/fixtures/unique_index")}, true)
    {
    }
};

} // namespace

// A fill factor set on SQL Server 2000: the properties are read before anything is sent, the
// foreign key's under its own table at the level of constraints, and written back with the 2000
// level names after the key is added again, before the commit.
TEST_F(ReferencedUniqueIndex2000E2E, TheForeignKeysPropertyIsReadUnderItsOwnTableAndComesBack)
{
    TfrmIndex* w = OpenDefinition<TfrmIndex>(ObjType::Index, "UX_Customers_RowGuid", "Customers");
    ASSERT_TRUE(w) << Problems();
    // The storage page's file group read names the owner as a user: SQL Server 2000 has no
    // schema_id, and the file group is written back as read.
    EXPECT_TRUE(server.logText().contains("b.uid = user_id(N'dbo') and a.name = N'UX_Customers_RowGuid'"))
        << server.logText().toStdString();
    EXPECT_FALSE(server.logText().contains("schema_id(")) << server.logText().toStdString();
    ReferencedUniqueIndexE2E::SetFillFactor(w, "80");
    if (HasFatalFailure())
        return;
    const qsizetype from = server.logText().size();
    const QString sent = CompileCleanly(w, from);
    const QString read = "::fn_listextendedproperty(NULL, N'USER', N'dbo', N'TABLE', N'Orders', N'CONSTRAINT', "
                         "N'FK_Orders_CustomerGuid')";
    ExpectReadOnceBeforeTheRun(from, read);
    EXPECT_EQ(Run(from).toStdString(),
              QString::fromUtf8(
                  "[1] begin transaction request\n"
                  "[1] master> use [SalesDemo]\n"
                  "[1] SalesDemo> ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_CustomerGuid]\n"
                  "[1] SalesDemo> IF EXISTS (SELECT * FROM sysindexes WHERE name = N'UX_Customers_RowGuid' and id = "
                  "object_id(N'[dbo].[Customers]'))\n"
                  "DROP INDEX [dbo].[Customers].[UX_Customers_RowGuid]\n"
                  "[1] SalesDemo> CREATE UNIQUE INDEX [UX_Customers_RowGuid]\n"
                  "ON [dbo].[Customers]\n"
                  "([RowGuid])\n"
                  "WITH FILLFACTOR = 80\n"
                  "ON [PRIMARY]\n"
                  "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_CustomerGuid] FOREIGN KEY ([CustomerGuid]) "
                  "REFERENCES [dbo].[Customers] ([RowGuid])\n"
                  "[1] SalesDemo> IF OBJECT_ID(N'[dbo].[FK_Orders_CustomerGuid]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
                  "::fn_listextendedproperty(N'Owner', N'USER', N'dbo', N'TABLE', N'Orders', N'CONSTRAINT', "
                  "N'FK_Orders_CustomerGuid'))\n"
                  "EXEC sp_addextendedproperty @name = N'Owner', @value = N'営業部', @level0type = N'USER', @level0name = "
                  "N'dbo', @level1type = N'TABLE', @level1name = N'Orders', @level2type = N'CONSTRAINT', @level2name = "
                  "N'FK_Orders_CustomerGuid'\n"
                  "[1] commit request\n"
                  "[1] rollback request\n")
                  .toStdString())
        << sent.toStdString();
    EXPECT_FALSE(w->Modified());
}
