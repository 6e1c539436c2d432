// The index window on the index of a UNIQUE constraint, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, UQ_Customers_Code of SalesDemo opened inside the main
// window, a column put into its key with the mouse (the table's column clicked, then 追加) and
// 作成 clicked. The server receives the constraint's drop and its ADD CONSTRAINT in one
// transaction, never DROP INDEX or CREATE INDEX; the preview left with Esc sends nothing; an ADD
// the server refuses is rolled back once, and the next try sends its statements once. The primary
// key PK_Customers, which a foreign key of Orders references, takes that key along or refuses.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/index_window.h"
#include "platform/db/connection.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "key_apply_e2e_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct KeyIndexE2E : KeyApplyE2E {
    KeyIndexE2E() : KeyApplyE2E({QStringLiteral("e2e/fixtures/key_index")}) {}
    void TearDown() override
    {
        // A window a failed test left changed closes without applying (no question left open).
        if (TfrmIndex* w = Child<TfrmIndex>())
            CloseWithoutApplying(w);
        KeyApplyE2E::TearDown();
    }
    TfrmIndex* OpenKeyIndex(const QString& name = QStringLiteral("UQ_Customers_Code"))
    {
        return OpenDefinition<TfrmIndex>(ObjType::Index, name, "Customers");
    }
    // The table's column put into the key: a click on it in the table's list, then 追加.
    static void AddKeyColumn(TfrmIndex* w, const QString& column)
    {
        ASSERT_TRUE(ClickEntry(w->lstTabCol, column)) << column.toStdString();
        ClickButton(w->btnIns);
        ASSERT_FALSE(w->lstIdxCol->findItems(column, Qt::MatchExactly).isEmpty()) << column.toStdString();
    }
};

const char* const kDrop = "[1] SalesDemo> IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'UQ_Customers_Code' and "
                          "object_id = object_id(N'[dbo].[Customers]'))\n"
                          "ALTER TABLE [dbo].[Customers] DROP CONSTRAINT [UQ_Customers_Code]\n";

} // namespace

// Name added to the key and 作成 clicked: the constraint is dropped and added as a constraint
// again, with both columns, in one transaction; a second click on 作成 while the run waits on
// the server sends nothing more.
TEST_F(KeyIndexE2E, AColumnAddedToAUniqueConstraintsIndexGoesAsTheConstraint)
{
    TfrmIndex* w = OpenKeyIndex();
    ASSERT_TRUE(w) << Problems();
    ASSERT_TRUE(w->chkUnique->isChecked());
    ASSERT_EQ(w->lstIdxCol->count(), 1);
    AddKeyColumn(w, "Name");
    EXPECT_TRUE(w->Modified());
    saveGrab(w, "key_index_window");
    const qsizetype from = server.logText().size();
    bool secondClick = false;
    QTimer::singleShot(0, [w, &secondClick] {
        secondClick = true;
        if (QWidget* b = w->tolCmd->widgetForAction(w->actCompile); b && b->isEnabled())
            ClickButton(static_cast<QAbstractButton*>(b));
    });
    ClickCompile(w);
    EXPECT_TRUE(secondClick);
    // The second click lands while a statement waits on the server (refused with the busy box) or
    // between two (the window is no longer changed): either way nothing more is sent.
    QStringList other = errors;
    other.removeIf([](const QString& e) { return e.trimmed() == db::SessionBusyText(); });
    EXPECT_TRUE(other.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_EQ(Run(from).toStdString(),
              std::string("[1] begin transaction request\n"
                          "[1] master> use [SalesDemo]\n") +
                  kDrop +
                  "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [UQ_Customers_Code]\n"
                  "UNIQUE NONCLUSTERED ([CustomerCode], [Name])\n"
                  "ON [PRIMARY]\n"
                  "[1] commit request\n"
                  "[1] rollback request\n")
        << server.logText().mid(from).toStdString();
    const QString log = server.logText().mid(from);
    EXPECT_EQ(log.count("begin transaction request"), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("DROP INDEX", Qt::CaseInsensitive)) << log.toStdString();
    EXPECT_FALSE(log.contains("CREATE UNIQUE INDEX", Qt::CaseInsensitive)) << log.toStdString();
    EXPECT_FALSE(w->Modified());
}

// With the preview on, 作成 shows the constraint's statements; Esc leaves the preview (pressed on
// the dialog, and in its script's editor, which has the focus as it opens) and the server
// receives nothing that changes anything, the window keeps the change. The next 作成, run from
// the preview's 実行, sends them once.
TEST_F(KeyIndexE2E, EscInThePreviewSendsNothing)
{
    TfrmIndex* w = OpenKeyIndex();
    ASSERT_TRUE(w) << Problems();
    AddKeyColumn(w, "Name");
    qvOption.ShowDDL = true;
    for (const bool inEditor : {false, true}) {
        SCOPED_TRACE(inEditor ? "Esc in the script's editor" : "Esc on the dialog");
        QStringList previewed;
        bool stayed = false;
        whenModal([&previewed, &stayed, inEditor](QWidget* d) {
            auto* preview = qobject_cast<TfrmDDLPreview*>(d);
            if (!preview) {
                d->close();
                return;
            }
            previewed = preview->txtLog->Lines().ToStringList();
            if (inEditor) {
                preview->txtLog->setFocus();
                pressKey(preview->txtLog, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")); // as the keyboard sends it
            } else {
                pressKey(preview, Qt::Key_Escape);
            }
            stayed = preview->isVisible();
            if (stayed)
                ClickButton(preview->btnCancel);
        });
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        EXPECT_FALSE(stayed) << "the preview stayed open after Esc";
        EXPECT_TRUE(previewed.join("\n").contains("ALTER TABLE [dbo].[Customers] DROP CONSTRAINT [UQ_Customers_Code]\ngo\n"
                                                  "ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [UQ_Customers_Code]\n"
                                                  "UNIQUE NONCLUSTERED ([CustomerCode], [Name])\n"))
            << previewed.join("\n").toStdString();
        const QString log = server.logText().mid(from);
        for (const char* word : {"begin transaction", "ALTER TABLE", "DROP", "commit", "rollback"})
            EXPECT_FALSE(log.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << "\n" << log.toStdString();
        EXPECT_TRUE(w->Modified());
        EXPECT_TRUE(errors.isEmpty()) << Problems();
    }

    whenModal([](QWidget* d) {
        if (auto* preview = qobject_cast<TfrmDDLPreview*>(d))
            ClickButton(preview->btnOK);
        else
            d->close();
    });
    const qsizetype again = server.logText().size();
    ClickCompile(w);
    QString log = server.logText().mid(again);
    EXPECT_EQ(log.count("DROP CONSTRAINT [UQ_Customers_Code]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("ADD CONSTRAINT [UQ_Customers_Code]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A column no key can take (nvarchar(max)): the server refuses the ADD. One rollback ends the
// run, nothing is committed, the window keeps the change. The user then takes the column out
// (a click on it, 削除), puts Name in and clicks 作成 again: that run sends its drop and ADD once,
// and nothing of the refused run comes again.
TEST_F(KeyIndexE2E, ARefusedAddRollsBackOnceAndTheRetrySendsItsStatementsOnce)
{
    TfrmIndex* w = OpenKeyIndex();
    ASSERT_TRUE(w) << Problems();
    AddKeyColumn(w, "Note");
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    EXPECT_EQ(Run(from).toStdString(),
              std::string("[1] begin transaction request\n"
                          "[1] master> use [SalesDemo]\n") +
                  kDrop +
                  "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [UQ_Customers_Code]\n"
                  "UNIQUE NONCLUSTERED ([CustomerCode], [Note])\n"
                  "ON [PRIMARY]\n"
                  "[1] rollback request\n"
                  "[1] rollback request\n"
                  // The way back to master, where the session was.
                  "[1] SalesDemo> use [master]\n")
        << server.logText().mid(from).toStdString();
    EXPECT_TRUE(closer.log.join("\n").contains("Column 'Note' in table 'dbo.Customers' is of a type that is invalid"))
        << Problems();
    EXPECT_TRUE(closer.log.contains(QString::fromUtf8(
        "エラーが発生したため、トランザクションをロールバックしました。オブジェクトは変更されていません。")))
        << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->lstIdxCol->count(), 2);

    ASSERT_TRUE(ClickEntry(w->lstIdxCol, "Note"));
    ClickButton(w->btnDel);
    AddKeyColumn(w, "Name");
    const qsizetype again = server.logText().size();
    ClickCompile(w);
    EXPECT_EQ(Run(again).toStdString(),
              // The retry begins in master again: the refused run went back there.
              std::string("[1] begin transaction request\n"
                          "[1] master> use [SalesDemo]\n") +
                  kDrop +
                  "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [UQ_Customers_Code]\n"
                  "UNIQUE NONCLUSTERED ([CustomerCode], [Name])\n"
                  "ON [PRIMARY]\n"
                  "[1] commit request\n"
                  "[1] rollback request\n")
        << server.logText().mid(again).toStdString();
    const QString log = server.logText().mid(again);
    EXPECT_FALSE(log.contains("[Note]")) << log.toStdString();
    EXPECT_EQ(log.count("select @@trancount"), 0) << log.toStdString();
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// PK_Customers, which FK_Orders_Customers references. A column added to the key: 作成 shows a box
// naming the foreign key (answered with a click on OK) and nothing is sent. The column taken out
// again and the key made nonclustered: the run drops the foreign key first and adds it back after
// the key, in the same transaction.
TEST_F(KeyIndexE2E, AReferencedPrimaryKeyRefusesNewColumnsAndTakesItsForeignKeyAlong)
{
    TfrmDefine::MessageHook = nullptr; // the boxes are real message boxes here
    TfrmIndex* w = OpenKeyIndex("PK_Customers");
    ASSERT_TRUE(w) << Problems();
    ASSERT_TRUE(w->chkCluster->isChecked());
    AddKeyColumn(w, "CustomerCode");
    QStringList shown;
    whenModal([&shown](QWidget* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        if (!box) {
            d->close();
            return;
        }
        shown << box->text();
        ClickButton(box->button(QMessageBox::Ok));
    });
    qsizetype from = server.logText().size();
    ClickCompile(w);
    EXPECT_EQ(shown, QStringList{QString::fromUtf8("次の外部キーが参照しているため、このキーの列と一意の設定は変更できません。\n"
                                                   "dbo.Orders.FK_Orders_Customers")});
    QString log = server.logText().mid(from);
    for (const char* word : {"begin transaction", "ALTER TABLE", "DROP", "commit", "rollback"})
        EXPECT_FALSE(log.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << "\n" << log.toStdString();
    EXPECT_TRUE(w->Modified());

    ASSERT_TRUE(ClickEntry(w->lstIdxCol, "CustomerCode"));
    ClickButton(w->btnDel);
    ClickButton(w->chkCluster);
    ASSERT_FALSE(w->chkCluster->isChecked());
    from = server.logText().size();
    ClickCompile(w);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_EQ(Run(from).toStdString(),
              "[1] begin transaction request\n"
              "[1] master> use [SalesDemo]\n"
              "[1] SalesDemo> ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]\n"
              "[1] SalesDemo> IF EXISTS (SELECT * FROM sys.indexes WHERE name = N'PK_Customers' and object_id = "
              "object_id(N'[dbo].[Customers]'))\n"
              "ALTER TABLE [dbo].[Customers] DROP CONSTRAINT [PK_Customers]\n"
              "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [PK_Customers]\n"
              "PRIMARY KEY NONCLUSTERED ([CustomerID])\n"
              "ON [PRIMARY]\n"
              "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) "
              "REFERENCES [dbo].[Customers] ([CustomerID])\n"
              "[1] commit request\n"
              "[1] rollback request\n")
        << server.logText().mid(from).toStdString();
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(shown.size(), 1);
}

namespace {

// PK_Customers with extended properties on the constraint, its index and the foreign key on it.
struct KeyPropertiesE2E : WindowApplyE2E<TfrmIndex> {
    KeyPropertiesE2E() : WindowApplyE2E({QStringLiteral("e2e/fixtures/key_properties")}, true) {}
};

} // namespace

// PK_Customers made nonclustered: the DROP CONSTRAINT takes the properties set on the key's
// constraint and on the foreign key dropped with it. Both come back after the key and the foreign
// key are added again, before the commit, each where its constraint is there again; the index's
// own property is written once.
TEST_F(KeyPropertiesE2E, AKeysConstraintPropertiesComeBackInTheSameTransaction)
{
    auto* w = OpenDefinition<TfrmIndex>(ObjType::Index, "PK_Customers", "Customers");
    ASSERT_TRUE(w) << Problems();
    ClickButton(w->chkCluster);
    ASSERT_FALSE(w->chkCluster->isChecked());
    const qsizetype from = server.logText().size();
    ClickCompile(w);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    const QString run = Run(from);
    const auto property = [](const QString& schema, const QString& table, const QString& kind, const QString& name,
                             const QString& property, const QString& value) {
        return QStringLiteral("EXEC sp_addextendedproperty @name = N'%1', @value = N'%2', @level0type = N'SCHEMA', "
                              "@level0name = N'%3', @level1type = N'TABLE', @level1name = N'%4', @level2type = N'%5', "
                              "@level2name = N'%6'")
            .arg(property, value, schema, table, kind, name);
    };
    const QString guard = QStringLiteral("IF OBJECT_ID(N'[dbo].[%1]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
                                         "sys.fn_listextendedproperty(N'%2', N'SCHEMA', N'dbo', N'TABLE', N'%3', N'CONSTRAINT', "
                                         "N'%1'))\n");
    const QStringList inOrder = {
        "[1] begin transaction request\n",
        "ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]\n",
        "ALTER TABLE [dbo].[Customers] DROP CONSTRAINT [PK_Customers]\n",
        "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [PK_Customers]\nPRIMARY KEY NONCLUSTERED ([CustomerID])\n",
        "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) "
        "REFERENCES [dbo].[Customers] ([CustomerID])\n",
        property("dbo", "Customers", "INDEX", "PK_Customers", "MS_Description", QString::fromUtf8("得意先番号の索引")) + "\n",
        guard.arg("PK_Customers", "MS_Description", "Customers") +
            property("dbo", "Customers", "CONSTRAINT", "PK_Customers", "MS_Description", QString::fromUtf8("得意先の主キー")) + "\n",
        guard.arg("FK_Orders_Customers", "Owner", "Orders") +
            property("dbo", "Orders", "CONSTRAINT", "FK_Orders_Customers", "Owner", QString::fromUtf8("営業部")) + "\n",
        "[1] commit request\n",
    };
    qsizetype at = 0;
    for (const QString& piece : inOrder) {
        const qsizetype found = run.indexOf(piece, at);
        EXPECT_GE(found, 0) << "missing after " << at << ":\n" << piece.toStdString() << "\n--- run:\n" << run.toStdString();
        if (found >= 0)
            at = found + piece.size();
    }
    EXPECT_EQ(run.count("begin transaction request"), 1) << run.toStdString();
    EXPECT_EQ(run.count("@level2type = N'INDEX'"), 1) << run.toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
}

namespace {

// The same key on a server that refuses, once, the write of the property back onto the key's
// constraint. The execution window that shows the failure is looked at and closed with its 終了
// button, as the user closes it.
struct KeyPropertiesRefusedE2E : WindowApplyE2E<TfrmIndex> {
    KeyPropertiesRefusedE2E()
        : WindowApplyE2E({QStringLiteral("e2e/fixtures/key_properties_refused"), QStringLiteral("e2e/fixtures/key_properties")},
                         true)
    {
    }
    void SetUp() override
    {
        WindowApplyE2E::SetUp();
        closer.stop();
        QObject::connect(&user, &QTimer::timeout, [this] {
            for (TfrmDDLExec* e : TfrmDDLExec::OpenWindows())
                if (e->isVisible() && !e->Run().running()) {
                    shown << e->LogLines();
                    if (!grabbed)
                        grabbed = !saveGrab(e, "key_property_refused_log").isEmpty();
                    ClickButton(e->btnCancel);
                }
        });
        user.start(20);
    }
    void TearDown() override
    {
        user.stop();
        WindowApplyE2E::TearDown();
    }
    QTimer user;
    QStringList shown;
    bool grabbed = false;
};

} // namespace

// PK_Customers made nonclustered; the server refuses the write of the key's constraint property.
// The whole change is rolled back (no commit) and the execution window shows the server's message
// and the rollback; the window keeps the change. The next 作成 reads the properties again and sends
// the whole change once more, each statement once, and commits.
TEST_F(KeyPropertiesRefusedE2E, ARefusedPropertyWriteRollsBackAndTheRetrySendsTheChangeWhole)
{
    auto* w = OpenDefinition<TfrmIndex>(ObjType::Index, "PK_Customers", "Customers");
    ASSERT_TRUE(w) << Problems();
    ClickButton(w->chkCluster);
    ASSERT_FALSE(w->chkCluster->isChecked());
    const QString read = "case o.type when 'TR' then N'TRIGGER' else N'CONSTRAINT' end";
    const QString guard = "IF OBJECT_ID(N'[dbo].[PK_Customers]') IS NOT NULL AND NOT EXISTS";
    const QString refused = QString::fromUtf8("拡張プロパティの変更は監査担当者の承認が必要です。");

    const qsizetype from = server.logText().size();
    ClickCompile(w);
    const QString failed = Run(from);
    const QStringList inOrder = {
        "[1] begin transaction request\n",
        "ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]\n",
        "ALTER TABLE [dbo].[Customers] DROP CONSTRAINT [PK_Customers]\n",
        "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [PK_Customers]\nPRIMARY KEY NONCLUSTERED ([CustomerID])\n",
        "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) ",
        "@level2type = N'INDEX', @level2name = N'PK_Customers'\n",
        guard,
        "@level2type = N'CONSTRAINT', @level2name = N'PK_Customers'\n",
        "@level2type = N'CONSTRAINT', @level2name = N'FK_Orders_Customers'\n"
        "[1] rollback request\n",
    };
    qsizetype at = 0;
    for (const QString& piece : inOrder) {
        const qsizetype found = failed.indexOf(piece, at);
        EXPECT_GE(found, 0) << "missing after " << at << ":\n" << piece.toStdString() << "\n--- run:\n" << failed.toStdString();
        if (found >= 0)
            at = found + piece.size();
    }
    EXPECT_FALSE(failed.contains("commit request")) << failed.toStdString();
    const QString seen = shown.join("\n");
    EXPECT_TRUE(seen.contains(refused)) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QString::fromUtf8(
        "エラーが発生したため、トランザクションをロールバックしました。オブジェクトは変更されていません。")))
        << seen.toStdString();
    EXPECT_TRUE(grabbed);
    EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(w->Modified());
    EXPECT_FALSE(w->chkCluster->isChecked());

    shown.clear();
    const qsizetype again = server.logText().size();
    ClickCompile(w);
    const QString retry = Run(again);
    // The properties are read again before the second transaction begins.
    ExpectReadOnceBeforeTheRun(again, read);
    for (const char* once : {"begin transaction request", "DROP CONSTRAINT [FK_Orders_Customers]", "DROP CONSTRAINT [PK_Customers]",
                             "ADD CONSTRAINT [PK_Customers]", "ADD CONSTRAINT [FK_Orders_Customers]",
                             "@level2type = N'INDEX', @level2name = N'PK_Customers'",
                             "@level2type = N'CONSTRAINT', @level2name = N'PK_Customers'",
                             "@level2type = N'CONSTRAINT', @level2name = N'FK_Orders_Customers'", "commit request"})
        EXPECT_EQ(retry.count(QLatin1String(once)), 1) << once << "\n" << retry.toStdString();
    EXPECT_LT(retry.indexOf("@level2name = N'FK_Orders_Customers'"), retry.indexOf("[1] commit request"));
    EXPECT_FALSE(retry.contains("rollback request\n[1] commit") || retry.contains(refused)) << retry.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
}

namespace {

// PK_Customers on a SQL Server 2000, with properties on its constraint and on the foreign key of
// Orders that references it: fn_listextendedproperty lists one table's members at a time.
struct KeyProperties2000E2E : WindowApplyE2E<TfrmIndex> {
    KeyProperties2000E2E() : WindowApplyE2E({QStringLiteral("e2e/fixtures/key_properties_2000")}, true) {}
};

} // namespace

// PK_Customers made nonclustered on SQL Server 2000: the read before anything is sent lists the
// key's constraint and index under Customers and the foreign key under Orders, its own table; the
// key's and the foreign key's properties come back with the 2000 level names after both are added
// again, before the commit.
TEST_F(KeyProperties2000E2E, TheForeignKeysPropertyOnAKeyIsReadUnderItsOwnTableAndComesBack)
{
    auto* w = OpenDefinition<TfrmIndex>(ObjType::Index, "PK_Customers", "Customers");
    ASSERT_TRUE(w) << Problems();
    // Nothing the window reads on SQL Server 2000 asks for schema_id, which it does not have.
    EXPECT_TRUE(server.logText().contains("b.uid = user_id(N'dbo') and a.name = N'PK_Customers'")) << server.logText().toStdString();
    EXPECT_FALSE(server.logText().contains("schema_id(")) << server.logText().toStdString();
    ClickButton(w->chkCluster);
    ASSERT_FALSE(w->chkCluster->isChecked());
    const qsizetype from = server.logText().size();
    const QString sent = CompileCleanly(w, from);
    const QString read = "::fn_listextendedproperty(NULL, N'USER', N'dbo', N'TABLE', N'Orders', N'CONSTRAINT', "
                         "N'FK_Orders_Customers')";
    ExpectReadOnceBeforeTheRun(from, read);
    EXPECT_EQ(Run(from).toStdString(),
              QString::fromUtf8(
                  "[1] begin transaction request\n"
                  "[1] master> use [SalesDemo]\n"
                  "[1] SalesDemo> ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]\n"
                  "[1] SalesDemo> IF EXISTS (SELECT * FROM sysindexes WHERE name = N'PK_Customers' and id = "
                  "object_id(N'[dbo].[Customers]'))\n"
                  "ALTER TABLE [dbo].[Customers] DROP CONSTRAINT [PK_Customers]\n"
                  "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [PK_Customers]\n"
                  "PRIMARY KEY NONCLUSTERED ([CustomerID])\n"
                  "ON [PRIMARY]\n"
                  "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) "
                  "REFERENCES [dbo].[Customers] ([CustomerID])\n"
                  "[1] SalesDemo> IF OBJECT_ID(N'[dbo].[PK_Customers]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
                  "::fn_listextendedproperty(N'MS_Description', N'USER', N'dbo', N'TABLE', N'Customers', N'CONSTRAINT', "
                  "N'PK_Customers'))\n"
                  "EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'得意先の主キー', @level0type = N'USER', "
                  "@level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Customers', @level2type = N'CONSTRAINT', "
                  "@level2name = N'PK_Customers'\n"
                  "IF OBJECT_ID(N'[dbo].[FK_Orders_Customers]') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
                  "::fn_listextendedproperty(N'Owner', N'USER', N'dbo', N'TABLE', N'Orders', N'CONSTRAINT', "
                  "N'FK_Orders_Customers'))\n"
                  "EXEC sp_addextendedproperty @name = N'Owner', @value = N'営業部', @level0type = N'USER', @level0name = "
                  "N'dbo', @level1type = N'TABLE', @level1name = N'Orders', @level2type = N'CONSTRAINT', @level2name = "
                  "N'FK_Orders_Customers'\n"
                  "[1] commit request\n"
                  "[1] rollback request\n")
                  .toStdString())
        << sent.toStdString();
    EXPECT_FALSE(w->Modified());
}
