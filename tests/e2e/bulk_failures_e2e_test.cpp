// The bulk commands of the connection window when one object fails, end to end through FreeTDS
// against the TDS test server, driven from the main window as a user drives them: script output
// goes on past an object whose permissions cannot be read, paste goes on past a copy the server
// refuses, and both end with what was done and what failed with the server's message. Beside
// them: the paste dialog's owner box and its warning, the source history kept before a change
// when the source cannot be read, detach of a system database, the object list after a detach,
// and the INSERT export of a table with an identity column. Every message box is the real one,
// noted and answered by an event.
#include "admin/backup/dblist_window.h"
#include "admin/storage/storage_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/object_paste.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "connection/script_output_options.h"
#include "controls/export/export_dialogs.h"
#include "controls/frame/data_frame.h"
#include "controls/inputs/input_dialog.h"
#include "controls/inputs/inputs.h"
#include "controls/lists/qv_treeview.h"
#include "editor/editor_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/trigger_window.h"
#include "platform/db/query.h"
#include "sql/memo_frame.h"
#include "tables/data_page.h"
#include "tables/view_window.h"
#include "tables/table_window.h"
#include "tools_e2e_helper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace qvtest;
using namespace qv;

namespace {

QTreeWidgetItem* BulkChild(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

class BulkFailuresE2E : public DefineWindowE2E {
protected:
    explicit BulkFailuresE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/bulk_failures"),
                                                           QStringLiteral("e2e/fixtures/script_view_comments")})
        : DefineWindowE2E(folders, true)
    {
    }
    ToolBoxWatch watch;
    QTimer closer; // an execution window stopped at an error is closed as the user closes it
    QStringList execLog;

    void SetUp() override
    {
        m_savedAsk = TfrmDDLExec::AskHook;
        TfrmDDLExec::AskHook = [](QWidget*, const QString&) { return 6; };
        QObject::connect(&closer, &QTimer::timeout, [this] {
            for (TfrmDDLExec* e : TfrmDDLExec::OpenWindows())
                if (e->isVisible() && !e->Run().running()) {
                    execLog << e->LogLines();
                    e->close();
                }
        });
        closer.start(0);
        DefineWindowE2E::SetUp();
        m_savedScript = ScriptOption;
        m_savedOption = qvOption;
        qvOption.Encoding = 2; // UTF-8
        SetExceptionBox(nullptr); // errors go to the real error box, which the watch notes
        main.resize(1280, 860);
        main.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        closer.stop();
        ScriptOption = m_savedScript;
        qvOption = m_savedOption;
        DefineWindowE2E::TearDown();
        TfrmScriptOption::ExecHook = nullptr;
        ObjectPasteHooks() = PasteHooks();
        CopyObjectList().clear();
        TfrmDDLExec::AskHook = m_savedAsk;
        ExportDialogHooks::fileDialog() = nullptr;
    }
    std::string Trouble() const
    {
        return (watch.texts.join("\n") + "\n" + boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched() +
                "\n" + execLog.join("\n"))
            .toStdString();
    }
    static void Click(QWidget* w, const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, mods);
            QApplication::sendEvent(w, &e);
        }
        QApplication::processEvents();
    }
    QTreeWidgetItem* TreeNode(const QStringList& path)
    {
        QTreeWidgetItem* node = conn->lstTree->topLevelItem(0);
        for (const QString& p : path)
            node = BulkChild(node, p);
        return node;
    }
    // A click on a tree node, then a click (Ctrl held after the first) on each named row.
    void Choose(const QStringList& path, const QStringList& names)
    {
        QTreeWidgetItem* node = TreeNode(path);
        ASSERT_TRUE(node) << path.join("/").toStdString() << Trouble();
        conn->lstTree->scrollToItem(node);
        Click(conn->lstTree->viewport(), conn->lstTree->visualItemRect(node).center());
        bool first = true;
        for (const QString& name : names) {
            QTreeWidgetItem* item = conn->lstObject->findItems(name, Qt::MatchExactly).value(0);
            ASSERT_TRUE(item) << name.toStdString() << Trouble();
            conn->lstObject->scrollToItem(item);
            Click(conn->lstObject->viewport(), conn->lstObject->visualRect(conn->lstObject->indexFromItem(item, 0)).center(),
                  first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }
    bool Run(const char* action)
    {
        emit conn->actions()->mnuObject->aboutToShow();
        QAction* a = conn->actions()->action(action);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }
    QStringList Files(const QString& folder) const
    {
        QStringList files;
        for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << QDir(folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    QStringList SelectedNames() const
    {
        QStringList out;
        for (QTreeWidgetItem* item : conn->lstObject->selectedItems())
            if (!out.contains(item->text(0)))
                out << item->text(0);
        out.sort();
        return out;
    }
    // デタッチ from the tree's context menu on a database node, as the user reaches it.
    bool DetachFromTheTreeMenu(QTreeWidgetItem* node)
    {
        conn->lstTree->scrollToItem(node);
        const QPoint at = conn->lstTree->visualItemRect(node).center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, conn->lstTree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(conn->lstTree->viewport(), &menu);
        QAction* detach = conn->actions()->action("actDetach");
        conn->actions()->popTree->hide();
        if (conn->actions()->FRSelected != node || !detach->isVisible() || !detach->isEnabled())
            return false;
        detach->trigger();
        return true;
    }
    qsizetype Mark() const { return server.logText().size(); }
    QString Since(qsizetype mark) const { return server.logText().mid(mark); }

private:
    std::function<int(QWidget*, const QString&)> m_savedAsk;
    TScriptOption m_savedScript;
    TqvOption m_savedOption;
};

} // namespace

// Four objects with their permissions: the trigger's permissions cannot be read. Every script is
// written, the closing box names the trigger with the server's message, and the trigger's row
// stays selected for another try.
TEST_F(BulkFailuresE2E, ScriptOutputGoesOnPastAnObjectThatFailsAndNamesIt)
{
    Choose({"SalesDemo"}, {"GetCustomerOrders", "fnTaxIncluded", "trCustomers_Update", "vCustomerOrders"});
    ASSERT_EQ(SelectedNames().size(), 4) << Trouble();
    const QString out = work.path() + "/scripts";
    TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
        d->txtDir->setText(out);
        d->chkDir->setChecked(false);
        d->chkOneScript->setChecked(false);
        d->rdoDatabase->SetItemIndex(qmNever);
        d->rdoOwner->SetItemIndex(qmAlways);
        d->chkGrant->setChecked(true);
        d->rdoGrant->SetItemIndex(pmSameScript);
        d->chkDrop->setChecked(false);
        d->btnOk->click();
        return d->result();
    };
    ASSERT_TRUE(Run("actScript"));
    EXPECT_EQ(Files(out), QStringList({"GetCustomerOrders.SQL", "fnTaxIncluded.SQL", "trCustomers_Update.SQL",
                                       "vCustomerOrders.SQL"}))
        << Trouble();
    QFile trigger(out + "/trCustomers_Update.SQL");
    ASSERT_TRUE(trigger.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trigger.readAll().startsWith("CREATE TRIGGER [dbo].[trCustomers_Update]"));
    ASSERT_EQ(watch.texts.size(), 1) << Trouble();
    const QString box = watch.texts.first();
    EXPECT_TRUE(box.startsWith(QString::fromUtf8("4 件のスクリプトが出力されました。\r\n"
                                                 "次のオブジェクトの権限を出力できませんでした。\r\n"
                                                 "dbo.trCustomers_Update: ")))
        << box.toStdString();
    EXPECT_TRUE(box.contains("The SELECT permission was denied on the object 'database_permissions'")) << box.toStdString();
    EXPECT_EQ(SelectedNames(), QStringList{"trCustomers_Update"});
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// Paste of a view and a function into the VIEW node's database: the owner box starts on dbo; OK
// without an owner warns and keeps the dialog with the name typed; the server refuses the view's
// copy, the function's copy goes on, and the end names both with the server's message.
TEST_F(BulkFailuresE2E, PasteGoesOnPastARefusedCopyAndKeepsTheTypedName)
{
    Choose({"SalesDemo"}, {"vCustomerOrders", "fnTaxIncluded"});
    ASSERT_TRUE(Run("actCopy"));
    ASSERT_EQ(CopyObjectList().size(), 2) << Trouble();
    QTreeWidgetItem* viewNode = TreeNode({"SalesDemo", "VIEW"});
    ASSERT_TRUE(viewNode);
    Click(conn->lstTree->viewport(), conn->lstTree->visualItemRect(viewNode).center());

    QStringList startOwners, keptAfterWarning;
    QList<QPointer<InputDialog>> seen;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* d = qobject_cast<InputDialog*>(QApplication::activeModalWidget());
        if (!d || seen.contains(d))
            return;
        seen << d;
        typist.stop();
        startOwners << (d->ownerBox ? d->ownerBox->currentText() : QString("(none)"));
        if (const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR"); !dir.isEmpty())
            d->grab().save(dir + QStringLiteral("/paste_dialog_%1.png").arg(seen.size()));
        const QString name = d->valueEdit->text() + "2";
        d->valueEdit->selectAll();
        ToolsE2E::Keys(d->valueEdit, name);
        auto* ok = d->findChild<QPushButton*>("btnOK");
        if (seen.size() == 1) {
            // No owner: the warning comes, the dialog stays with the name typed.
            d->ownerBox->setCurrentIndex(-1);
            ok->click();
            keptAfterWarning << (d->isVisible() ? d->valueEdit->text() : QString("(closed)"));
            d->ownerBox->setCurrentIndex(d->ownerBox->findText("dbo"));
        }
        typist.start(0);
        ok->click();
    });
    typist.start(0);
    const qsizetype mark = Mark();
    ASSERT_TRUE(Run("actPaste"));
    typist.stop();

    EXPECT_EQ(startOwners, QStringList({"dbo", "dbo"})) << Trouble();
    EXPECT_EQ(keptAfterWarning, QStringList{"fnTaxIncluded2"}) << Trouble(); // the list's order: the function first
    const QString log = Since(mark);
    EXPECT_TRUE(log.contains("CREATE VIEW [dbo].[vCustomerOrders2]")) << log.toStdString();
    EXPECT_TRUE(log.contains("CREATE FUNCTION [dbo].[fnTaxIncluded2]")) << log.toStdString();
    ASSERT_EQ(watch.texts.size(), 2) << Trouble();
    EXPECT_EQ(watch.texts.first(), QString::fromUtf8("コピー先のスキーマを選択してください。"));
    const QString summary = watch.texts.last();
    EXPECT_TRUE(summary.startsWith(QString::fromUtf8("1 件のオブジェクトを貼り付けました。\r\n"
                                                     "SalesDemo.dbo.fnTaxIncluded2\r\n"
                                                     "次のオブジェクトを貼り付けできませんでした。\r\n"
                                                     "SalesDemo.dbo.vCustomerOrders → SalesDemo.dbo.vCustomerOrders2: ")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("There is already an object named 'vCustomerOrders2' in the database.")) << summary.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The storage window's scripts of both file groups: FG_Archive cannot be read. PRIMARY's file is
// written, no empty file stands for FG_Archive, and the box names it with the server's message.
TEST_F(BulkFailuresE2E, StorageScriptsGoOnPastAGroupThatFailsAndLeaveNoEmptyFile)
{
    ToolRequest r;
    r.window = "TfrmStorage";
    r.database = "SalesDemo";
    auto* w = qobject_cast<TfrmStorage*>(conn->actions()->OpenTool(r));
    ASSERT_TRUE(w) << Trouble();
    ASSERT_EQ(w->lstObject->topLevelItemCount(), 2) << Trouble();
    const QString out = work.path() + "/storage";
    TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
        d->txtDir->setText(out);
        d->chkDir->setChecked(false);
        d->chkOneScript->setChecked(false);
        d->chkDrop->setChecked(false);
        d->btnOk->click();
        return d->result();
    };
    w->lstObject->selectAll();
    w->actScript->trigger();
    EXPECT_EQ(Files(out), QStringList{"PRIMARY.SQL"}) << Trouble();
    ASSERT_EQ(watch.texts.size(), 1) << Trouble();
    const QString box = watch.texts.first();
    EXPECT_TRUE(box.startsWith(QString::fromUtf8("1 件のスクリプトが出力されました。\r\n"
                                                 "次のオブジェクトのスクリプトを出力できませんでした。\r\n"
                                                 "FG_Archive: ")))
        << box.toStdString();
    EXPECT_TRUE(box.contains("The SELECT permission was denied on the object 'filegroups'")) << box.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// デタッチ on master is refused before any statement; a detach of SalesDemo empties the list
// that showed its objects.
TEST_F(BulkFailuresE2E, DetachRefusesASystemDatabaseAndClearsTheDetachedList)
{
    QTreeWidgetItem* master = TreeNode({"master"});
    ASSERT_TRUE(master) << Trouble();
    Click(conn->lstTree->viewport(), conn->lstTree->visualItemRect(master).center());
    qsizetype mark = Mark();
    ASSERT_TRUE(DetachFromTheTreeMenu(master));
    EXPECT_EQ(watch.texts, QStringList{QString::fromUtf8("システムデータベース [master] はデタッチできません。")}) << Trouble();
    EXPECT_EQ(Since(mark), QString()) << "nothing is sent";

    watch.texts.clear();
    watch.yes << QString::fromUtf8("データベースをデタッチしますか？");
    Choose({"SalesDemo"}, {});
    ASSERT_GT(conn->lstObject->topLevelItemCount(), 0);
    mark = Mark();
    ASSERT_TRUE(DetachFromTheTreeMenu(TreeNode({"SalesDemo"})));
    EXPECT_TRUE(Since(mark).contains("sp_detach_db [SalesDemo],true, true")) << Since(mark).toStdString();
    EXPECT_EQ(watch.texts, QStringList({QString::fromUtf8("データベースをデタッチしますか？"),
                                        QString::fromUtf8("デタッチを実行しました。")}))
        << Trouble();
    EXPECT_EQ(conn->lstObject->topLevelItemCount(), 0);
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The database list's デタッチ with master among the selected rows: refused before any statement
// (not even the question), so SalesDemo selected beside it is not detached either.
TEST_F(BulkFailuresE2E, DatabaseListRefusesToDetachASystemDatabase)
{
    main.action("actAdminDatabase")->trigger();
    auto* w = Child<TfrmDbList>();
    ASSERT_TRUE(w) << Trouble();
    QTreeWidget* list = w->lstDataBase;
    list->clearSelection();
    bool first = true;
    for (const QString name : {"SalesDemo", "master"}) {
        QTreeWidgetItem* item = list->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_TRUE(item) << name.toStdString() << Trouble();
        Click(list->viewport(), list->visualItemRect(item).center(), first ? Qt::NoModifier : Qt::ControlModifier);
        first = false;
    }
    const qsizetype mark = Mark();
    w->actDetach->trigger();
    EXPECT_EQ(watch.texts, QStringList{QString::fromUtf8("システムデータベース [master] はデタッチできません。")}) << Trouble();
    EXPECT_FALSE(Since(mark).contains("sp_detach_db")) << Since(mark).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The INSERT export of the Products data page: ProductID is an identity column, so the rows are
// wrapped in IDENTITY_INSERT ON/OFF and the script can be run back.
TEST_F(BulkFailuresE2E, InsertExportOfAnIdentityTableSwitchesIdentityInsert)
{
    Choose({"SalesDemo", "TABLE"}, {"Products"});
    QTreeWidgetItem* item = conn->lstObject->currentItem();
    ASSERT_TRUE(item);
    emit conn->lstObject->itemDoubleClicked(item, 0);
    auto* w = Child<TfrmTable>();
    ASSERT_TRUE(w) << Trouble();
    w->pagObject->setCurrentWidget(w->tabData);
    TfraData* data = w->fraDataPage->fraData;
    ASSERT_TRUE(data->qryData->Active()) << Trouble();
    const QString path = work.path() + "/products.sql";
    ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) { return path; };
    data->btnInsert->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Trouble();
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split("\r\n");
    ASSERT_GE(lines.size(), 6) << text.toStdString();
    EXPECT_EQ(lines.mid(0, 2), QStringList({"SET IDENTITY_INSERT [dbo].[Products] ON", "go"})) << text.toStdString();
    EXPECT_TRUE(lines.at(2).startsWith("INSERT INTO [dbo].[Products] ([ProductID], ")) << text.toStdString();
    EXPECT_EQ(lines.mid(lines.size() - 3), QStringList({"SET IDENTITY_INSERT [dbo].[Products] OFF", "go", ""}))
        << text.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// The trigger whose source the server gives once (the window opens) and refuses afterwards.
class SourceHistoryE2E : public BulkFailuresE2E {
protected:
    SourceHistoryE2E() : BulkFailuresE2E({QStringLiteral("e2e/fixtures/source_read_failure")}) {}
    QString m_question;
};

} // namespace

// With the source history on, a change of the trigger whose source can no longer be read asks
// before it goes ahead: No sends nothing of the change; Yes sends it. No history file is left
// empty either way.
TEST_F(SourceHistoryE2E, UnreadableSourceAsksBeforeTheChangeAndWritesNoEmptyFile)
{
    const QString history = work.path() + "/history";
    qvOption.SaveBeforeSrc = true;
    qvOption.SaveBeforeSrcDialog = false;
    qvOption.SaveBeforeSrcDir = history;
    qvOption.SaveAfterSrc = false;
    QWidget* opened = conn->OpenObject(57, "SalesDemo", "dbo", "trCustomers_Update", omSource, false, 0, QString());
    auto* w = qobject_cast<TfrmTrigger*>(opened);
    ASSERT_TRUE(w) << Trouble();
    main.AddChildWindow(w);
    QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
    ASSERT_GE(lines.size(), 5) << Trouble();
    lines[4] += " -- changed";
    w->fraMemo->txtSQL->Lines().Assign(lines);

    const QString question = QString::fromUtf8("変更前ソースを保存できませんでした。\r\n");
    for (bool goAhead : {false, true}) {
        SCOPED_TRACE(goAhead);
        watch.texts.clear();
        watch.yes.clear();
        if (goAhead)
            watch.yes << m_question; // the same question as before, now answered Yes
        const qsizetype mark = Mark();
        w->actCompile->trigger();
        ASSERT_FALSE(watch.texts.isEmpty()) << Trouble();
        m_question = watch.texts.first();
        EXPECT_TRUE(m_question.startsWith(question)) << m_question.toStdString();
        EXPECT_TRUE(m_question.contains("The SELECT permission was denied on the object 'sql_modules'"))
            << m_question.toStdString();
        EXPECT_TRUE(m_question.endsWith(QString::fromUtf8("変更前ソースを保存せずに変更を続行しますか？")))
            << m_question.toStdString();
        EXPECT_EQ(Since(mark).contains("-- changed"), goAhead) << Since(mark).toStdString();
        EXPECT_TRUE(Files(history).isEmpty()) << Files(history).join(", ").toStdString();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// The view whose INSTEAD OF trigger cannot be scripted.
class ViewTriggerE2E : public BulkFailuresE2E {
protected:
    ViewTriggerE2E() : BulkFailuresE2E({QStringLiteral("e2e/fixtures/view_trigger_unreadable")}) {}
};

} // namespace

// A change of the view re-creates it, and the drop takes its trigger along: when the trigger's
// script cannot be read, nothing is dropped and the error names the trigger with the server's
// message.
TEST_F(ViewTriggerE2E, AnUnreadableTriggerStopsTheRecreateBeforeTheDrop)
{
    SetExceptionBox([this](const QString&, const QString& text, bool) { errors << text; });
    QWidget* opened = conn->OpenObject(47, "SalesDemo", "dbo", "vCustomerOrders", omDefine, false, 0, QString());
    auto* w = qobject_cast<TfrmView*>(opened);
    ASSERT_TRUE(w) << Trouble();
    main.AddChildWindow(w);
    w->pagObject->setCurrentWidget(w->tabSource);
    w->fraMemo->txtSQL->Lines().Assign(
        {"create view dbo.vCustomerOrders as", "select c.CustomerCode, c.Name from dbo.Customers c"});
    w->SetModified(true);
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    TfrmDDLExec::WaitProc();
    EXPECT_FALSE(Since(mark).contains("DROP VIEW")) << Since(mark).toStdString();
    ASSERT_EQ(errors.size(), 1) << Trouble();
    EXPECT_TRUE(errors.first().startsWith(QString::fromUtf8("トリガー trV のスクリプトを読み込めませんでした。\r\n")))
        << errors.first().toStdString();
    EXPECT_TRUE(errors.first().contains("The SELECT permission was denied on the object 'sql_modules'"))
        << errors.first().toStdString();
}
