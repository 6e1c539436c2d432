// The index and constraint windows end to end: logged on to the TDS test server through the
// FreeTDS ODBC driver, each window loads an existing object of SalesDemo, applies a change,
// creates a new object and deletes one. The server answers from the demo fixtures alone and
// records anything they leave unanswered: the record stays empty.
#include "services/application.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/connection_commands.h"
#include "connection/ddl_exec.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "controls/grid/string_grid.h"
#include "objects/constraint_window.h"
#include "objects/index_window.h"

#include <QListWidget>
#include "support/exec_window_closer.h"
#include "support/key_helper.h"
#include "tables/storage_frame.h"
#include "support/test_env.h"
#include "define_window_e2e_helper.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QPushButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct IndexConstraintE2E : DefineWindowE2E {
    IndexConstraintE2E() : DefineWindowE2E({}) {}
    // A run stopped at an error keeps its execution window open: close it (as the user would)
    // so that the failure is reported instead of waiting.
    ExecWindowCloser closer{ExecWindowCloser::Questions::AnsweredYes};
    QWidget* Open(int type, const QString& name, const QString& table)
    {
        QWidget* w = conn->OpenObject(type, "SalesDemo", "dbo", name, omDefine, false, 0, table);
        if (w)
            main.AddChildWindow(w);
        return w;
    }
    std::string Problems() const
    {
        return (errors.join("\n") + "\n" + boxes.join("\n") + "\n" + Unmatched()).toStdString();
    }
    // A left click (press and release) at a point of the widget.
    static void Click(QWidget* target, QPoint at)
    {
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        }
    }
};

} // namespace

TEST_F(IndexConstraintE2E, IndexWindowLoadsAppliesCreatesAndDrops)
{
    auto* w = qobject_cast<TfrmIndex*>(Open(46, "IX_Orders_CustomerID", "Orders"));
    ASSERT_TRUE(w) << Problems();
    EXPECT_EQ(w->lstIdxCol->count(), 2);
    EXPECT_EQ(w->lstTabCol->count(), 6);
    EXPECT_EQ(w->fraStorage->cmbFileGroup->currentText(), "PRIMARY");

    // Fill factor only: DROP, CREATE with the fill factor, REBUILD.
    w->chkFillFactor->click();
    w->txtFillFactorPercent->setText("80");
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_FALSE(w->Modified());

    // A new index.
    auto* n = qobject_cast<TfrmIndex*>(Open(46, "", "Orders"));
    ASSERT_TRUE(n) << Problems();
    n->txtName->setText("IX_Orders_Status");
    EXPECT_EQ(n->lstTabCol->count(), 6);
    n->lstTabCol->item(5)->setSelected(true); // Status
    n->btnInsClick();
    n->Compile();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_FALSE(n->IsNew());

    // Delete.
    QPointer<TfrmIndex> gone = w;
    w->actDeleteExecute();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_EQ(boxes.last(), QString::fromUtf8("オブジェクトが削除されました。"));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("WITH FILLFACTOR = 80")) << log.toStdString();
    EXPECT_TRUE(log.contains("ALTER INDEX [IX_Orders_CustomerID] ON [dbo].[Orders] REBUILD"));
    EXPECT_TRUE(log.contains("CREATE INDEX [IX_Orders_Status]"));
    EXPECT_TRUE(log.contains("drop index [dbo].[Orders].[IX_Orders_CustomerID]"));
}

TEST_F(IndexConstraintE2E, ConstraintWindowLoadsAppliesCreatesAndDrops)
{
    auto* w = qobject_cast<TfrmConst*>(Open(66, "FK_Orders_Customers", QString()));
    ASSERT_TRUE(w) << Problems();
    EXPECT_EQ(w->ConstKind(), constraint::ForeignKey);
    EXPECT_TRUE(w->chkEnabled->isChecked());
    EXPECT_EQ(w->grdForeign->Cells(0, 1), "CustomerID");
    EXPECT_EQ(w->grdForeign->Cells(1, 1), "CustomerID");

    // Switched off: DROP, ADD and the NOCHECK batch.
    w->chkEnabled->click();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_FALSE(w->Modified());

    // A new check constraint on Orders.
    auto* n = qobject_cast<TfrmConst*>(Open(66, "", "Orders"));
    ASSERT_TRUE(n) << Problems();
    n->txtName->setText("CK_Orders_Total");
    n->cmbConstType->setCurrentIndex(constraint::Check);
    n->SetCheckText("[Total] >= 0");
    n->Compile();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_FALSE(n->IsNew());

    // Delete.
    QPointer<TfrmConst> gone = n;
    n->actDeleteExecute();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_Orders_Customers]"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("ALTER TABLE [dbo].[Orders] NOCHECK CONSTRAINT [FK_Orders_Customers]"));
    EXPECT_TRUE(log.contains("ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [CK_Orders_Total]"));
    EXPECT_TRUE(log.contains("alter table [SalesDemo].[dbo].[Orders] drop constraint [CK_Orders_Total]"));
}

// A primary key that a foreign key of another table references, moved to another file group on
// its storage page (the tab clicked, the group typed, 作成 clicked): the window's run drops that
// key first and adds it again after the primary key, all in one run (the server refuses to drop a
// referenced key otherwise); the key keeps its columns, so the foreign key can follow.
TEST_F(IndexConstraintE2E, ReferencedPrimaryKeyTakesTheForeignKeyAlong)
{
    auto* w = qobject_cast<TfrmConst*>(Open(66, "PK_Customers", QString()));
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
    auto* button = qobject_cast<QToolButton*>(w->tolCmd->widgetForAction(w->actCompile));
    ASSERT_TRUE(button && button->isEnabled());
    Click(button, button->rect().center());
    TfrmDDLExec::WaitProc();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    // The run, whole: from its transaction to the window's reload (the driver's return to
    // autocommit sends the rollback after the commit).
    const QString log = server.logText().mid(from);
    const qsizetype begin = log.indexOf("[1] begin transaction request\n");
    const qsizetype reload = log.indexOf("[1] procedure call sp_prepexec\n", begin);
    ASSERT_GE(begin, 0) << log.toStdString();
    ASSERT_GT(reload, begin) << log.toStdString();
    EXPECT_EQ(log.mid(begin, reload - begin),
              "[1] begin transaction request\n"
              "[1] master> use [SalesDemo]\n"
              "[1] SalesDemo> ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]\n"
              "[1] SalesDemo> IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(N'[dbo].[PK_Customers]') and "
              "id = object_id(N'[dbo].[Customers]'))\n"
              "ALTER TABLE [SalesDemo].[dbo].[Customers] DROP CONSTRAINT [PK_Customers]\n"
              "[1] SalesDemo> ALTER TABLE [dbo].[Customers] ADD CONSTRAINT [PK_Customers]\n"
              "PRIMARY KEY CLUSTERED ([CustomerID])\n"
              "ON [ARCHIVE]\n"
              "[1] SalesDemo> ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) "
              "REFERENCES [dbo].[Customers] ([CustomerID])\n"
              "[1] commit request\n"
              "[1] rollback request\n");
    EXPECT_FALSE(w->Modified());
}

// A file group typed on the storage page is a change like any other: 作成 comes on at once (it
// stayed off, so that the change could only be applied through the close's question), and a
// click on it sends the index on that file group.
TEST_F(IndexConstraintE2E, AFileGroupTypedOnTheStoragePageTurnsOnCompileAndIsSent)
{
    auto* w = qobject_cast<TfrmIndex*>(Open(46, "IX_Orders_CustomerID", "Orders"));
    ASSERT_TRUE(w) << Problems();
    QTabBar* bar = w->pagObject->tabBar();
    const int page = w->pagObject->indexOf(w->tabStorage);
    ASSERT_GE(page, 0);
    const QPoint at = bar->tabRect(page).center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabStorage) << Problems();
    EXPECT_FALSE(w->actCompile->isEnabled());
    QLineEdit* edit = w->fraStorage->cmbFileGroup->lineEdit();
    ASSERT_TRUE(edit);
    edit->setFocus();
    pressKey(edit, Qt::Key_A, Qt::ControlModifier);
    pressKey(edit, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ARCHIVE"));
    EXPECT_EQ(w->fraStorage->cmbFileGroup->currentText(), "ARCHIVE");
    EXPECT_TRUE(w->Modified());
    EXPECT_TRUE(w->actCompile->isEnabled());

    const qsizetype mark = server.logText().size();
    auto* button = qobject_cast<QToolButton*>(w->tolCmd->widgetForAction(w->actCompile));
    ASSERT_TRUE(button && button->isEnabled());
    button->click();
    TfrmDDLExec::WaitProc();
    const QString sent = server.logText().mid(mark);
    EXPECT_TRUE(sent.contains("ON [ARCHIVE]")) << sent.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
}

// 削除 of an index that enforces a PRIMARY KEY or UNIQUE constraint drops the constraint (the
// server refuses DROP INDEX on such an index); the tool button clicked, the question answered.
TEST_F(IndexConstraintE2E, DeletingAConstraintsIndexDropsTheConstraint)
{
    main.resize(1280, 900);
    main.show();
    const struct {
        const char* index;
        const char* table;
        const char* statement;
    } cases[] = {
        {"PK_Customers", "Customers", "ALTER TABLE [dbo].[Customers] DROP CONSTRAINT [PK_Customers]"},
        {"UQ_Customers_Code", "Customers", "ALTER TABLE [dbo].[Customers] DROP CONSTRAINT [UQ_Customers_Code]"},
        {"IX_Orders_CustomerID", "Orders", "drop index [dbo].[Orders].[IX_Orders_CustomerID]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto* w = qobject_cast<TfrmIndex*>(Open(46, c.index, c.table));
        ASSERT_TRUE(w) << Problems();
        boxes.clear();
        const qsizetype from = server.logText().size();
        QPointer<TfrmIndex> gone = w;
        auto* button = qobject_cast<QToolButton*>(w->tolCmd->widgetForAction(w->actDelete));
        ASSERT_TRUE(button && button->isEnabled());
        {
            const QPoint at = button->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), button->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(button, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), button->mapToGlobal(QPointF(at)), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(button, &release);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(gone);
        const QString log = server.logText().mid(from);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.statement))) << log.toStdString();
        EXPECT_EQ(log.contains("drop index", Qt::CaseInsensitive), QString(c.statement).startsWith("drop index"))
            << log.toStdString();
        EXPECT_EQ(boxes, QStringList({QString::fromUtf8("オブジェクトを削除しますか？"),
                                      QString::fromUtf8("オブジェクトが削除されました。")}))
            << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
