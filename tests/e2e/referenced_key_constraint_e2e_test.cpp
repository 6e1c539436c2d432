// The constraint window on a primary key that a foreign key references, end to end: logged on to
// the TDS test server through the FreeTDS ODBC driver, PK_Customers of SalesDemo (FK_Orders_Customers
// of Orders references it) opened inside the main window and its columns changed with the mouse.
// The foreign key would be added back against columns the key no longer has, which the server
// refuses: 作成 shows a real box naming the foreign key before anything is sent, and the window
// keeps the edit. The columns put back and the key moved to another file group, the next 作成
// takes the foreign key along, sending its statements once.
#include "shell/main_window.h"
#include "services/options.h"
#include "objects/constraint_window.h"
#include "support/key_helper.h"
#include "tables/storage_frame.h"
#include "key_apply_e2e_helper.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct ReferencedKeyConstraintE2E : KeyApplyE2E {
    ReferencedKeyConstraintE2E() : KeyApplyE2E(QStringList{}) {}
    void TearDown() override
    {
        if (TfrmConst* w = Child<TfrmConst>())
            CloseWithoutApplying(w);
        KeyApplyE2E::TearDown();
    }
    TfrmConst* Open() { return OpenDefinition<TfrmConst>(ObjType::Constraint, "PK_Customers", QString()); }
    // The key's columns, in key order.
    static QStringList KeyColumns(TfrmConst* w)
    {
        QStringList out;
        for (int i = 0; i < w->lstIdxCol->count(); ++i)
            out << w->lstIdxCol->item(i)->text();
        return out;
    }
    // The table's column put into the key: a click on it in the table's list, then 追加.
    static void AddKeyColumn(TfrmConst* w, const QString& column)
    {
        ASSERT_TRUE(ClickEntry(w->lstTabCol, column)) << column.toStdString();
        ClickButton(w->btnIns);
        ASSERT_TRUE(KeyColumns(w).contains(column)) << column.toStdString();
    }
    // The key's column taken out: a click on it in the key's list, then 削除.
    static void RemoveKeyColumn(TfrmConst* w, const QString& column)
    {
        ASSERT_TRUE(ClickEntry(w->lstIdxCol, column)) << column.toStdString();
        ClickButton(w->btnDel);
        ASSERT_FALSE(KeyColumns(w).contains(column)) << column.toStdString();
    }
    static void ExpectNothingChangingSent(const QString& log)
    {
        for (const char* word : {"begin transaction", "ALTER TABLE", "DROP", "commit", "rollback"})
            EXPECT_FALSE(log.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << "\n" << log.toStdString();
    }
};

const char* const kReferencedKeyBox = "次の外部キーが参照しているため、このキーの列と一意の設定は変更できません。\n"
                         "dbo.Orders.FK_Orders_Customers";

} // namespace

// Column changes the foreign key cannot follow, the box answered with a click on OK or with Esc:
// nothing is sent and the window keeps the edit.
TEST_F(ReferencedKeyConstraintE2E, AColumnChangeIsRefusedNamingTheForeignKey)
{
    TfrmDefine::MessageHook = nullptr; // the boxes are real message boxes here
    const struct {
        const char* what;
        std::function<void(TfrmConst*)> change;
        QStringList columns; // the key's columns after the change
        bool escape;
    } cases[] = {
        {"a column added", [](TfrmConst* w) { AddKeyColumn(w, "CustomerCode"); }, {"CustomerID", "CustomerCode"}, false},
        {"the column replaced",
         [](TfrmConst* w) {
             RemoveKeyColumn(w, "CustomerID");
             AddKeyColumn(w, "CustomerCode");
         },
         {"CustomerCode"}, true},
    };
    bool grabbed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmConst* w = Open();
        ASSERT_TRUE(w) << Problems();
        ASSERT_EQ(KeyColumns(w), QStringList{"CustomerID"});
        c.change(w);
        ASSERT_TRUE(w->Modified());
        QStringList shown;
        AnswerNextBoxOkOrEsc(shown, c.escape, grabbed ? nullptr : "referenced_key_constraint_refusal");
        grabbed = true;
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(kReferencedKeyBox)});
        ExpectNothingChangingSent(server.logText().mid(from));
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(KeyColumns(w), c.columns);
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        ASSERT_TRUE(CloseWithoutApplying(w));
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The column added and the storage tab clicked: the question whether to apply first, answered
// はい, runs into the refusal, the window stays on its page and nothing is sent. The column taken
// out again, the question answered いいえ, and the key moved to the file group ARCHIVE: 作成 drops
// the foreign key before the key and adds it back after it, in one transaction, each statement
// once, and nothing of the refused edit is sent.
TEST_F(ReferencedKeyConstraintE2E, AfterTheRefusalAChangeTheForeignKeyFollowsTakesItAlong)
{
    TfrmDefine::MessageHook = nullptr;
    TfrmConst* w = Open();
    ASSERT_TRUE(w) << Problems();
    const QString question = QString::fromUtf8("情報が変更されています。コンパイルしますか？");
    QStringList shown;
    QMessageBox::StandardButton toQuestion = QMessageBox::Yes;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown << box->text();
        ClickButton(box->button(box->text() == question ? toQuestion : QMessageBox::Ok));
    });
    answerer.start(0);
    QTabBar* bar = w->pagObject->tabBar();
    const auto clickStorageTab = [w, bar] { Click(bar, bar->tabRect(w->pagObject->indexOf(w->tabStorage)).center()); };

    AddKeyColumn(w, "CustomerCode");
    qsizetype from = server.logText().size();
    clickStorageTab();
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(shown, QStringList({question, QString::fromUtf8(kReferencedKeyBox)}));
    ExpectNothingChangingSent(server.logText().mid(from));
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabDefine);
    EXPECT_TRUE(w->Modified());

    RemoveKeyColumn(w, "CustomerCode");
    toQuestion = QMessageBox::No;
    clickStorageTab();
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabStorage) << Problems();
    QLineEdit* edit = w->fraStorage->cmbFileGroup->lineEdit();
    ASSERT_TRUE(edit);
    edit->setFocus();
    pressKey(edit, Qt::Key_A, Qt::ControlModifier);
    pressKey(edit, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ARCHIVE"));
    ASSERT_TRUE(w->Modified());
    from = server.logText().size();
    ClickCompile(w);
    answerer.stop();
    EXPECT_EQ(shown, QStringList({question, QString::fromUtf8(kReferencedKeyBox), question}));
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_EQ(Run(from).toStdString(),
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
              "[1] rollback request\n")
        << server.logText().mid(from).toStdString();
    EXPECT_FALSE(server.logText().mid(from).contains("CustomerCode")) << server.logText().mid(from).toStdString();
    EXPECT_FALSE(w->Modified());
}
