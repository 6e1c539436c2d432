// The bulk commands of the connection window when one object fails, end to end through FreeTDS
// against the TDS test server, driven from the main window as a user drives them: script output
// goes on past an object whose permissions cannot be read, paste goes on past a copy the server
// refuses, and both end with what was done and what failed with the server's message; so do the
// script commands of the storage window, the database list, the job list and the security list,
// and the comment check, printing and the full-text search go on past an object whose source
// cannot be read. Beside them: the paste dialog's owner box and its warning, the source history
// kept before a change when the source cannot be read, detach of a system database, the object
// list after a detach, and the INSERT export of a table with an identity column. Every message
// box is the real one, noted and answered by an event.
#include "admin/backup/dblist_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/storage/storage_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/grep_window.h"
#include "connection/object_paste.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "connection/script_output_options.h"
#include "controls/export/export_dialogs.h"
#include "controls/frame/data_frame.h"
#include "controls/inputs/input_dialog.h"
#include "controls/inputs/inputs.h"
#include "controls/lists/qv_treeview.h"
#include "controls/print/fprint.h"
#include "controls/print/print_helper.h"
#include "editor/editor_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/security_list_window.h"
#include "objects/trigger_window.h"
#include "platform/db/query.h"
#include "platform/textcodec.h"
#include "sql/memo_frame.h"
#include "tables/data_page.h"
#include "tables/view_window.h"
#include "tables/table_window.h"
#include "tools/comment/comment_window.h"
#include "support/exec_window_closer.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "tools_e2e_helper.h"
#include "support/result_print.h"
#include "support/list_rows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

using namespace qvtest;
using namespace qv;

namespace {


class BulkFailuresE2E : public DefineWindowE2E {
protected:
    explicit BulkFailuresE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/bulk_failures"),
                                                           QStringLiteral("e2e/fixtures/script_view_comments")})
        : DefineWindowE2E(folders, true)
    {
    }
    ToolBoxWatch watch;
    // 貼り付け run from the menu, each 新規オブジェクト名 dialog answered by `answer` as it shows
    // (once each: a dialog kept open after a warning is not answered again).
    ::testing::AssertionResult PasteAnswering(const std::function<void(InputDialog*)>& answer)
    {
        QList<QPointer<InputDialog>> seen;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto* d = qobject_cast<InputDialog*>(QApplication::activeModalWidget());
            if (!d || seen.contains(d))
                return;
            seen << d;
            answer(d);
        });
        typist.start(0);
        const bool ran = Run("actPaste");
        typist.stop();
        return ran ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "actPaste did not run";
    }
    // An execution window stopped at an error is closed as the user closes it.
    ExecWindowCloser closer{ExecWindowCloser::Questions::AnsweredYes};

    void SetUp() override
    {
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
        ExportDialogHooks::fileDialog() = nullptr;
    }
    // The script options answered as the user fills them in: a file per object in the folder `out`
    // (no sub-folder), no "use" line, the schema always written; the permissions in the same
    // script when `grants`, the DROP first when `drop`.
    static void ScriptEachIntoFolder(const QString& out, bool grants, bool drop)
    {
        TfrmScriptOption::ExecHook = [out, grants, drop](TfrmScriptOption* d) {
            d->txtDir->setText(out);
            d->chkDir->setChecked(false);
            d->chkOneScript->setChecked(false);
            d->rdoDatabase->SetItemIndex(qmNever);
            d->rdoOwner->SetItemIndex(qmAlways);
            d->chkGrant->setChecked(grants);
            if (grants)
                d->rdoGrant->SetItemIndex(pmSameScript);
            d->chkDrop->setChecked(drop);
            d->btnOk->click();
            return d->result();
        };
    }
    std::string Trouble() const
    {
        return (watch.texts.join("\n") + "\n" + boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched() +
                "\n" + closer.log.join("\n"))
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
    // A click on each named row of a list window's list, Ctrl held after the first.
    void ClickRows(QTreeWidget* list, const QStringList& names)
    {
        bool first = true;
        for (const QString& name : names) {
            QTreeWidgetItem* item = list->findItems(name, Qt::MatchExactly).value(0);
            ASSERT_TRUE(item) << name.toStdString() << Trouble();
            list->scrollToItem(item);
            Click(list->viewport(), list->visualItemRect(item).center(), first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }
    QTreeWidgetItem* TreeNode(const QStringList& path)
    {
        QTreeWidgetItem* node = conn->lstTree->topLevelItem(0);
        for (const QString& p : path)
            node = ChildNamed(node, p);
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
    ScriptEachIntoFolder(out, true, false);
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

// One file for all, its destination a folder: the run ends at the first object, with the one
// reason in the error box (not a failure per object); nothing is written, no closing message,
// and every row stays selected for another try.
TEST_F(BulkFailuresE2E, OneFileScriptOntoAFolderEndsAtTheFirstObjectWithItsReason)
{
    Choose({"SalesDemo"}, {"GetCustomerOrders", "fnTaxIncluded", "vCustomerOrders"});
    ASSERT_EQ(SelectedNames().size(), 3) << Trouble();
    const QString out = work.path() + "/scripts";
    ASSERT_TRUE(QDir().mkpath(out));
    TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
        d->chkOneScript->setChecked(true);
        d->txtDir->setText(out);
        d->chkGrant->setChecked(false);
        d->chkDrop->setChecked(false);
        d->btnOk->click();
        return d->result();
    };
    ASSERT_TRUE(Run("actScript"));
    ASSERT_EQ(watch.texts.size(), 1) << Trouble();
    const QString box = watch.texts.first();
    EXPECT_TRUE(box.startsWith(QString::fromUtf8("ファイルを開けません: ") + out)) << Trouble();
    EXPECT_EQ(box.count(QString::fromUtf8("ファイルを開けません")), 1) << Trouble();
    EXPECT_FALSE(box.contains(QString::fromUtf8("スクリプトが出力されました"))) << Trouble();
    EXPECT_EQ(Files(out), QStringList()) << Trouble();
    EXPECT_EQ(SelectedNames(), QStringList({"GetCustomerOrders", "fnTaxIncluded", "vCustomerOrders"}));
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
    int dialogs = 0;
    const qsizetype mark = Mark();
    ASSERT_TRUE(PasteAnswering([&](InputDialog* d) {
        ++dialogs;
        startOwners << (d->ownerBox ? d->ownerBox->currentText() : QString("(none)"));
        if (const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR"); !dir.isEmpty())
            d->grab().save(dir + QStringLiteral("/paste_dialog_%1.png").arg(dialogs));
        const QString name = d->valueEdit->text() + "2";
        d->valueEdit->selectAll();
        ToolsE2E::Keys(d->valueEdit, name);
        auto* ok = d->findChild<QPushButton*>("btnOK");
        if (dialogs == 1) {
            // No owner: the warning comes, the dialog stays with the name typed.
            d->ownerBox->setCurrentIndex(-1);
            ok->click();
            keptAfterWarning << (d->isVisible() ? d->valueEdit->text() : QString("(closed)"));
            d->ownerBox->setCurrentIndex(d->ownerBox->findText("dbo"));
        }
        ok->click();
    }));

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

// A procedure pasted under a name typed key by key into 新規オブジェクト名 with blanks at its end:
// the CREATE sent and the closing box name it without them, a blank at its start kept. Esc in the
// dialog first: nothing is created.
TEST_F(BulkFailuresE2E, PasteSendsTheTypedNameWithoutTheBlanksAtItsEnd)
{
    Choose({"SalesDemo", "PROCEDURE"}, {"GetCustomerOrders"});
    ASSERT_TRUE(Run("actCopy"));
    ASSERT_EQ(CopyObjectList().size(), 1) << Trouble();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "OK");
        watch.texts.clear();
        QStringList asked;
        const qsizetype mark = Mark();
        ASSERT_TRUE(PasteAnswering([&](InputDialog* d) {
            QString prompt;
            for (QLabel* l : d->findChildren<QLabel*>())
                prompt += l->text();
            asked << prompt;
            ToolsE2E::Type(d->valueEdit, " q'x  ");
            asked << d->valueEdit->text();
            if (escape)
                ToolsE2E::Key(d->valueEdit, Qt::Key_Escape);
            else
                d->findChild<QPushButton*>("btnOK")->click();
        }));
        ASSERT_EQ(asked.size(), 2) << Trouble();
        EXPECT_TRUE(asked.first().contains(QString::fromUtf8("新規オブジェクト名"))) << asked.first().toStdString();
        EXPECT_EQ(asked.last(), " q'x  ");
        const QString log = Since(mark);
        EXPECT_FALSE(log.contains("q'x  ")) << log.toStdString();
        if (escape) {
            EXPECT_FALSE(log.contains("CREATE PROCEDURE", Qt::CaseInsensitive)) << log.toStdString();
            continue;
        }
        EXPECT_TRUE(log.contains("CREATE PROCEDURE [dbo].[ q'x]")) << log.toStdString();
        EXPECT_TRUE(watch.texts.isEmpty()) << Trouble(); // a paste that went through says nothing
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {
// SalesDemo's dbo.GetCustomerOrders with ;2 and ;3 numbered beside it.
class NumberedGroupE2E : public BulkFailuresE2E {
protected:
    NumberedGroupE2E()
        : BulkFailuresE2E({QStringLiteral("e2e/fixtures/numbered_procedure"), QStringLiteral("e2e/fixtures/bulk_failures"),
                           QStringLiteral("e2e/fixtures/script_view_comments")})
    {
    }
};
} // namespace

// A procedure with others numbered beside it, output as a script with its DROP, and pasted under a
// new name typed into 新規オブジェクト名: the script drops the group once and creates all three,
// each in its own batch; the paste sends the three CREATEs under the typed name, ;2 and ;3 after
// it. Nothing of the group is left behind in silence.
TEST_F(NumberedGroupE2E, AScriptAndAPasteCarryTheProceduresNumberedBesideIt)
{
    Choose({"SalesDemo", "PROCEDURE"}, {"GetCustomerOrders"});
    const QString out = work.path() + "/scripts";
    ScriptEachIntoFolder(out, false, true);
    ASSERT_TRUE(Run("actScript"));
    ASSERT_EQ(Files(out), QStringList({"GetCustomerOrders.SQL"})) << Trouble();
    QFile file(out + "/GetCustomerOrders.SQL");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = TextEncoding::get(TextEncoding::Utf8).decode(file.readAll());
    const QStringList creates = script.split("\r\n").filter(QRegularExpression("^CREATE PROCEDURE"));
    EXPECT_EQ(creates, QStringList({"CREATE PROCEDURE [dbo].[GetCustomerOrders]", "CREATE PROCEDURE [dbo].[GetCustomerOrders];2",
                                    "CREATE PROCEDURE [dbo].[GetCustomerOrders];3"}))
        << script.toStdString();
    EXPECT_EQ(script.count("DROP PROCEDURE"), 1) << script.toStdString();
    EXPECT_TRUE(script.contains("CREATE PROCEDURE [dbo].[GetCustomerOrders];2\r\n@Year int AS SELECT 2\r\ngo\r\n"))
        << script.toStdString();
    EXPECT_TRUE(script.contains("CREATE PROCEDURE [dbo].[GetCustomerOrders];3\r\nas\r\n  SELECT 3\r\ngo\r\n"))
        << script.toStdString();

    EXPECT_EQ(watch.texts, QStringList{QString::fromUtf8("スクリプトが出力されました。")}) << Trouble();
    watch.texts.clear();

    Choose({"SalesDemo", "PROCEDURE"}, {"GetCustomerOrders"});
    ASSERT_TRUE(Run("actCopy"));
    ASSERT_EQ(CopyObjectList().size(), 1) << Trouble();
    const qsizetype mark = Mark();
    ASSERT_TRUE(PasteAnswering([](InputDialog* d) {
        ToolsE2E::Type(d->valueEdit, " q'x]");
        d->findChild<QPushButton*>("btnOK")->click();
    }));
    const QString log = Since(mark);
    const qsizetype first = log.indexOf("CREATE PROCEDURE [dbo].[ q'x]]]\n");
    const qsizetype second = log.indexOf("CREATE PROCEDURE [dbo].[ q'x]]];2\n@Year int AS SELECT 2");
    const qsizetype third = log.indexOf("CREATE PROCEDURE [dbo].[ q'x]]];3\nas\n  SELECT 3");
    EXPECT_GE(first, 0) << log.toStdString();
    EXPECT_GT(second, first) << log.toStdString();
    EXPECT_GT(third, second) << log.toStdString();
    EXPECT_TRUE(watch.texts.isEmpty()) << Trouble(); // a paste that went through says nothing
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

namespace {

// A list window opened from the main menu: its list, its script command and the rows to choose.
struct ListScriptCase {
    const char* menu;                 // the main window's action that opens the list window
    const char* window;               // its class
    QStringList rows;                 // the rows chosen, with Ctrl held after the first
    QStringList files;                // the files written
    QStringList firstLines;           // the first line of each
    QString failed;                   // the summary's failure line up to the server's message
    QString message;                  // the server's message in it
};

QTreeWidget* ListOf(QWidget* w)
{
    if (auto* d = qobject_cast<TfrmDbList*>(w))
        return d->lstDataBase;
    if (auto* j = qobject_cast<TfrmJobList*>(w))
        return j->pagJobList->currentWidget() == j->tabSchedule ? j->lstSchedule : j->lstJob;
    if (auto* u = qobject_cast<TfrmUserList*>(w))
        return u->lstObject;
    return nullptr;
}

QAction* ScriptCommandOf(QWidget* w)
{
    if (auto* d = qobject_cast<TfrmDbList*>(w))
        return d->actScript;
    if (auto* j = qobject_cast<TfrmJobList*>(w))
        return j->actScript;
    if (auto* u = qobject_cast<TfrmUserList*>(w))
        return u->actScript;
    return nullptr;
}

// The list's context menu opened on row as a right click opens it, and entry chosen in it with
// the keys. False when the menu did not open or does not offer entry enabled.
bool ChooseFromTheListMenu(QTreeWidget* list, QTreeWidgetItem* row, QAction* entry)
{
    const QPoint at = list->visualItemRect(row).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    if (!menu->actions().contains(entry) || !entry->isEnabled()) {
        menu->close();
        return false;
    }
    menu->setActiveAction(entry);
    qvtest::pressKey(menu, Qt::Key_Return);
    return true;
}

} // namespace

// スクリプト出力 from the context menu of the database list, the job list and the security list,
// with one object among those chosen whose script the server refuses: the others are written
// whole, nothing is left for the refused one, and the closing box names it with the server's
// message.
TEST_F(BulkFailuresE2E, ListWindowScriptsGoOnPastAnObjectThatFails)
{
    const ListScriptCase cases[] = {
        {"actAdminDatabase", "qv::TfrmDbList", {"master", "model", "SalesDemo"}, {"SalesDemo.SQL", "master.SQL"},
         {"CREATE DATABASE [SalesDemo] ON  PRIMARY", "CREATE DATABASE [master] ON  PRIMARY"}, "model: ", "The SELECT permission was denied on the object 'sysfiles', database 'model'"},
        {"actAdminJob", "qv::TfrmJobList",
         {QString::fromUtf8("SalesDemo 完全バックアップ"), QString::fromUtf8("統計情報の更新")},
         {QString::fromUtf8("統計情報の更新.SQL")},
         {QString::fromUtf8("EXEC msdb.dbo.sp_add_job N'統計情報の更新', 0, NULL, 1, N'[Uncategorized (Local)]', NULL, N'sa'")},
         QString::fromUtf8("SalesDemo 完全バックアップ: "),
         "The SELECT permission was denied on the object 'sysjobs', database 'msdb'"},
        {"actAdminUser", "qv::TfrmUserList", {"sa", "Tanaka"}, {"Tanaka.SQL"}, {"CREATE LOGIN [Tanaka] WITH"}, "sa: ",
         "The SELECT permission was denied on the object 'server_principals'"},
    };
    for (const ListScriptCase& c : cases) {
        SCOPED_TRACE(c.window);
        watch.texts.clear();
        const QString out = work.path() + "/" + QString::fromLatin1(c.window).mid(4);
        TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
            d->txtDir->setText(out);
            d->chkDir->setChecked(false);
            d->chkOneScript->setChecked(false);
            d->chkGrant->setChecked(false);
            d->chkDrop->setChecked(false);
            d->btnOk->click();
            return d->result();
        };
        main.action(c.menu)->trigger();
        QWidget* w = nullptr;
        for (QWidget* child : main.MDIChildren())
            if (QString::fromLatin1(child->metaObject()->className()) == QLatin1String(c.window))
                w = child;
        ASSERT_TRUE(w) << Trouble();
        QTreeWidget* list = ListOf(w);
        ASSERT_TRUE(list);
        ClickRows(list, c.rows);
        ASSERT_EQ(list->selectedItems().size(), c.rows.size()) << Trouble();
        ASSERT_TRUE(ChooseFromTheListMenu(list, list->selectedItems().value(0), ScriptCommandOf(w))) << Trouble();
        EXPECT_EQ(Files(out), c.files) << Trouble();
        for (int i = 0; i < c.files.size(); ++i) {
            QFile f(out + "/" + c.files.at(i));
            if (!f.open(QIODevice::ReadOnly))
                continue; // missing: the file list above says so
            const QString text = QString::fromUtf8(f.readAll());
            EXPECT_EQ(text.section("\r\n", 0, 0).trimmed(), c.firstLines.at(i)) << text.toStdString();
            EXPECT_TRUE(text.endsWith("\r\ngo\r\n")) << text.toStdString();
        }
        EXPECT_EQ(watch.texts.size(), 1) << Trouble();
        const QString box = watch.texts.value(0);
        EXPECT_TRUE(box.startsWith(QString::fromUtf8("%1 件のスクリプトが出力されました。\r\n"
                                                     "次のオブジェクトのスクリプトを出力できませんでした。\r\n")
                                       .arg(c.files.size()) +
                                   c.failed))
            << box.toStdString();
        EXPECT_TRUE(box.contains(c.message)) << box.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Trouble();
        w->close();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// The job '統計情報の更新' with an emoji in its description.
class ListScriptUnheldE2E : public BulkFailuresE2E {
protected:
    ListScriptUnheldE2E() : BulkFailuresE2E({QStringLiteral("e2e/fixtures/list_script_unheld")}) {}
};

} // namespace

// スクリプト出力 of the job list in SHIFT-JIS, of a job whose description SHIFT-JIS cannot hold:
// the question names the file, and comes before the file is touched. UTF-8 writes the file in
// UTF-8 with its mark (in a one-file run, what went into the file before it is turned into UTF-8
// too); replacements write the same script with "?"; キャンセル and Esc end the run with the
// earlier file of that name as it was, the one file of a one-file run included, and nothing more
// is said. Files read back byte for byte.
TEST_F(ListScriptUnheldE2E, AListScriptTheCodePageCannotHoldAsksFirst)
{
    const QString weekly = QString::fromUtf8("統計情報の更新");
    const QString nightly = QString::fromUtf8("SalesDemo 完全バックアップ");
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray earlier = sjis.encode(QString::fromUtf8("-- 以前の出力\r\n"));
    struct Case {
        const char* what;
        bool one;
        QStringList rows;
        QString button; // empty: Esc
    };
    const QList<Case> cases{
        {"UTF-8", false, {weekly}, QString::fromUtf8("UTF-8で出力(&U)")},
        {"replacements", false, {weekly}, QString::fromUtf8("置き換えて出力(&R)")},
        {"cancelled", false, {weekly}, QString::fromUtf8("キャンセル")},
        {"one file, Esc", true, {weekly}, {}},
        {"one file, UTF-8 after a job in the code page", true, {nightly, weekly}, QString::fromUtf8("UTF-8で出力(&U)")},
    };
    qvOption.Encoding = 0; // SHIFT-JIS
    main.action("actAdminJob")->trigger();
    auto* w = Child<TfrmJobList>();
    ASSERT_TRUE(w) << Trouble();
    QString utf8Script; // the script as the UTF-8 answer wrote it
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watch.texts.clear();
        watch.press.clear();
        const QString out = work.path() + QStringLiteral("/unheld%1").arg(++n);
        const QString file = c.one ? out + "/all.sql" : out + "/" + weekly + ".SQL";
        watch.press[QFileInfo(file).fileName() + QString::fromUtf8(" の ")] = c.button;
        ASSERT_TRUE(QDir().mkpath(out));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
            d->txtDir->setText(c.one ? file : out);
            d->chkDir->setChecked(false);
            d->chkOneScript->setChecked(c.one);
            d->chkGrant->setChecked(false);
            d->chkDrop->setChecked(false);
            d->btnOk->click();
            return d->result();
        };
        QTreeWidget* list = w->lstJob;
        list->clearSelection();
        ClickRows(list, c.rows);
        ASSERT_EQ(list->selectedItems().size(), c.rows.size()) << Trouble();
        ASSERT_TRUE(ChooseFromTheListMenu(list, list->selectedItems().value(0), w->actScript)) << Trouble();

        ASSERT_FALSE(watch.texts.isEmpty()) << Trouble();
        // The line is the file's: a file each is replaced, the one file holds the job before.
        EXPECT_TRUE(watch.texts.first().startsWith(QFileInfo(file).fileName() + QString::fromUtf8(" の ") +
                                                   (c.rows.size() == 2 ? QString() : QString::fromUtf8("1 行目の "))) &&
                    watch.texts.first().contains(QString::fromUtf8("の「😀」(U+1F600) は SHIFT-JIS では書けません。")))
            << watch.texts.first().toStdString();
        const bool written = c.button.startsWith(QString::fromUtf8("UTF-8")) || c.button.startsWith(QString::fromUtf8("置き換え"));
        EXPECT_EQ(watch.texts.mid(1), written ? QStringList{QString::fromUtf8("スクリプトが出力されました。")} : QStringList{})
            << Trouble();
        EXPECT_EQ(Files(out), QStringList{QFileInfo(file).fileName()});
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (!written) {
            EXPECT_EQ(bytes, earlier);
        } else if (c.button.startsWith(QString::fromUtf8("UTF-8"))) {
            ASSERT_TRUE(bytes.startsWith(bom)) << bytes.toStdString();
            const QString text = QString::fromUtf8(bytes.mid(3));
            EXPECT_FALSE(text.contains(QChar(0xFEFF)) || text.contains(QString::fromUtf8("以前"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8("N'毎週日曜に統計情報を更新します 😀'"))) << text.toStdString();
            EXPECT_EQ(text.contains(QString::fromUtf8("sp_add_job N'SalesDemo 完全バックアップ'")), c.rows.size() == 2)
                << text.toStdString();
            const qsizetype at = text.indexOf(QString::fromUtf8("😀"));
            const QString before = text.left(at);
            const qsizetype lineStart = before.contains("\r\n") ? before.lastIndexOf("\r\n") + 2 : 0;
            EXPECT_TRUE(watch.texts.first().startsWith(QFileInfo(file).fileName() +
                                                       QString::fromUtf8(" の %1 行目の %2 文字目")
                                                           .arg(before.count("\r\n") + 1)
                                                           .arg(at - lineStart + 1)))
                << "the question names the place in the file";
            if (!c.one)
                utf8Script = text;
        } else {
            ASSERT_FALSE(utf8Script.isEmpty());
            EXPECT_EQ(bytes, sjis.encode(utf8Script));
            EXPECT_TRUE(bytes.contains("?'")) << bytes.toStdString();
        }
        EXPECT_TRUE(errors.isEmpty()) << Trouble();
    }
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
    QWidget* opened = conn->OpenObject(ObjType::Trigger, "SalesDemo", "dbo", "trCustomers_Update", omSource, false, 0, QString());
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
    QWidget* opened = conn->OpenObject(ObjType::View, "SalesDemo", "dbo", "vCustomerOrders", omDefine, false, 0, QString());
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

namespace {

// The procedure whose source cannot be read, and a function with a comment.
class CommentReadE2E : public BulkFailuresE2E {
protected:
    CommentReadE2E() : BulkFailuresE2E({QStringLiteral("e2e/fixtures/comment_read_failure")}) {}
};

} // namespace

// コメントチェック over a procedure whose source the server refuses, listed first, and a
// function: the function's comment line is listed, and the error box names the procedure with
// the server's message.
TEST_F(CommentReadE2E, TheCommentCheckGoesOnPastAnUnreadableObject)
{
    Choose({"SalesDemo"}, {"fnTaxIncluded", "GetCustomerOrders"});
    ASSERT_EQ(SelectedNames().size(), 2) << Trouble();
    ASSERT_TRUE(Run("actComment")) << Trouble();
    auto* w = Child<TfrmComment>();
    ASSERT_TRUE(w) << Trouble();
    QStringList listed;
    for (int r = 0; r < w->grdComment->rowCount(); ++r)
        if (w->grdComment->item(r, 0) && !w->grdComment->item(r, 0)->text().isEmpty())
            listed << w->grdComment->item(r, 0)->text() + "|" + w->grdComment->item(r, 3)->text();
    EXPECT_EQ(listed, QStringList{"fnTaxIncluded|    -- the consumption tax of 10 %"}) << Trouble();
    ASSERT_EQ(watch.texts.size(), 1) << Trouble();
    EXPECT_TRUE(watch.texts.first().startsWith(QString::fromUtf8("次のオブジェクトのスクリプトを読み込めませんでした。\r\n"
                                                                 "dbo.GetCustomerOrders: ")))
        << watch.texts.first().toStdString();
    EXPECT_TRUE(watch.texts.first().contains("The SELECT permission was denied on the object 'sql_modules'"))
        << watch.texts.first().toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// 印刷 of the same two objects to a PDF file: the print window's 印刷 button prints the function's
// source on its one page, the procedure gets no (empty) page, and the warning box names it with
// the server's message.
TEST_F(CommentReadE2E, PrintingGoesOnPastAnUnreadableObjectAndNamesIt)
{
    if (!printtest::hasTool("pdftotext") || !printtest::hasTool("pdfinfo"))
        GTEST_SKIP() << "poppler-utils missing";
    const TqvPrintOption savedPrint = qvPrintOption;
    qvPrintOption = TqvPrintOption{};
    printtest::usePdf(150);
    const QString pdf = work.path() + "/objects.pdf";
    TfrmPrint::FileNameHook = [&](QWidget*, const QString&) { return pdf; };
    struct Restore {
        TqvPrintOption saved;
        ~Restore()
        {
            TfrmPrint::FileNameHook = nullptr;
            Printer().SetOutputFileName(QString());
            qvPrintOption = saved;
        }
    } restore{savedPrint};
    Choose({"SalesDemo"}, {"fnTaxIncluded", "GetCustomerOrders"});
    ASSERT_EQ(SelectedNames().size(), 2) << Trouble();
    bool dialogShown = false;
    qvtest::whenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<TfrmPrint*>(w);
        ASSERT_TRUE(dlg) << (w ? w->metaObject()->className() : "none");
        dialogShown = true;
        dlg->btnPrint->click();
    });
    ASSERT_TRUE(Run("actPrint")) << Trouble();
    ASSERT_TRUE(dialogShown) << Trouble();
    EXPECT_EQ(watch.texts.size(), 1) << Trouble();
    const QString box = watch.texts.value(0);
    EXPECT_TRUE(box.startsWith(QString::fromUtf8("次のオブジェクトのスクリプトを読み込めませんでした。\r\n\r\n"
                                                 "dbo.GetCustomerOrders: ")))
        << box.toStdString();
    EXPECT_TRUE(box.contains("The SELECT permission was denied on the object 'sql_modules'")) << box.toStdString();
    EXPECT_EQ(PrintData().PageCount(), 1);
    ASSERT_TRUE(QFile::exists(pdf)) << Trouble();
    EXPECT_EQ(printtest::pdfPages(pdf), 1);
    const QString printed = printtest::pdfPageTexts(pdf).join("\f");
    EXPECT_TRUE(printed.contains("fnTaxIncluded")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("-- the consumption tax of 10 %")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("return @Price * 1.10")) << printed.toStdString();
    EXPECT_FALSE(printed.contains("GetCustomerOrders")) << printed.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// 全文検索 over the same two objects for a word of the function's comment: the function is
// listed, and the closing box names the procedure, which could not be searched, with the
// server's message.
TEST_F(CommentReadE2E, FullTextSearchGoesOnPastAnUnreadableObjectAndNamesIt)
{
    Choose({"SalesDemo"}, {"fnTaxIncluded", "GetCustomerOrders"});
    ASSERT_EQ(SelectedNames().size(), 2) << Trouble();
    bool asked = false;
    qvtest::whenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<TfrmGrep*>(w);
        ASSERT_TRUE(dlg) << (w ? w->metaObject()->className() : "none");
        asked = true;
        EXPECT_EQ(dlg->rdoObject->ItemIndex(), 0); // the selected objects
        dlg->txtGrepWord->setText("consumption");
        Click(dlg->btnOk, dlg->btnOk->rect().center());
    });
    ASSERT_TRUE(Run("actGrep")) << Trouble();
    ASSERT_TRUE(asked) << Trouble();
    QStringList listed;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
        listed << conn->lstObject->topLevelItem(i)->text(0);
    EXPECT_EQ(listed, QStringList{"fnTaxIncluded"}) << Trouble();
    ASSERT_EQ(watch.texts.size(), 1) << Trouble();
    const QString box = watch.texts.first();
    EXPECT_TRUE(box.startsWith(QString::fromUtf8("検索を完了しました。\r\n"
                                                 "次のオブジェクトはスクリプトを読み込めなかったため、検索していません。\r\n\r\n"
                                                 "dbo.GetCustomerOrders: ")))
        << box.toStdString();
    EXPECT_TRUE(box.contains("The SELECT permission was denied on the object 'sql_modules'")) << box.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
