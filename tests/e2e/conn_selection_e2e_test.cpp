// The connection window's object-list commands against the demo through FreeTDS, with the
// rows chosen as a user chooses them: a mouse click on any cell of a row. The list selects
// single cells, so a click on the type cell selects that cell only; every command still acts
// on the clicked row. Also: a failed index maintenance run says that it failed, and a detach
// leaves the database before it detaches it.
#include "define_window_e2e_helper.h"

#include "services/application.h"
#include "services/images.h"
#include "services/options.h"
#include "services/qvdoc.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/ddl_preview.h"
#include "connection/grep_window.h"
#include "connection/index_maintenance.h"
#include "connection/object_paste.h"
#include "connection/object_report.h"
#include "connection/object_script_commands.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "connection/script_output_options.h"
#include "controls/lists/qv_treeview.h"
#include "controls/print/fprint.h"
#include "controls/print/print_helper.h"
#include "platform/db/connection.h"
#include "platform/xlsx/xlsx.h"
#include "report_definition_helper.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "tables/report_definition.h"
#include "tree_item_helper.h"
#include "support/hook_table.h"
#include "support/result_print.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace qvtest;
using namespace qv;

namespace {


class ConnSelectionE2E : public DefineWindowE2E {
protected:
    explicit ConnSelectionE2E(const QStringList& folders = {}) : DefineWindowE2E(folders) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        m_savedUi = TObjectActions::ui();
        m_savedScript = ScriptOption;
        m_savedOption = qvOption;
        m_savedClipboard = QApplication::clipboard()->text();
        qvOption.TempDir = work.path() + "/";
        qvOption.ExcelDir = work.path() + "/";
        TObjectActions::ui().message = [this](const QString& text, int flags) {
            boxes << QString::number(flags) + ":" + text;
            return int(IDOK);
        };
        TObjectActions::ui().confirm = [](const QString&, int, const CheckList&) { return int(IDYES); };
        TObjectActions::ui().escape = [] { return false; };
        ListCommandHooks::MessageHook = [this](const QString& text, int flags) { boxes << QString::number(flags) + ":" + text; };
        TfrmGrep::MessageHook = [this](const QString& text, int flags) { boxes << QString::number(flags) + ":" + text; };
        report::ReportRunHooks::message = [this](const QString& text, int flags) { boxes << QString::number(flags) + ":" + text; };
    }
    void TearDown() override
    {
        DefineWindowE2E::TearDown();
        TObjectActions::ui() = m_savedUi;
        ScriptOption = m_savedScript;
        qvOption = m_savedOption;
        ListCommandHooks::MessageHook = nullptr;
        TfrmGrep::MessageHook = nullptr;
        TfrmGrep::ExecHook = nullptr;
        TfrmScriptOption::ExecHook = nullptr;
        report::ReportRunHooks::message = nullptr;
        report::ReportRunHooks::saveDialog = nullptr;
        qvtest::RestoreHook(TfrmDDLPreview::ExecHook);
        TfrmDDLExec::AskHook = m_savedAsk;
        // The next tests of the process find the clipboard as it was.
        if (m_savedClipboard.isEmpty())
            QApplication::clipboard()->clear();
        else
            QApplication::clipboard()->setText(m_savedClipboard);
        CopyObjectList().clear();
    }
    std::string Trouble() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
    QTreeWidgetItem* SalesNode(const QString& type)
    {
        QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo");
        return type.isEmpty() ? sales : ChildNamed(sales, type);
    }
    // Shows the list of a type of SalesDemo, the way a click on the tree node does.
    void ShowList(const QString& type)
    {
        main.resize(1280, 860);
        main.show();
        QApplication::processEvents();
        QTreeWidgetItem* node = SalesNode(type);
        ASSERT_TRUE(node) << type.toStdString() << Trouble();
        conn->lstTree->scrollToItem(node);
        Click(conn->lstTree->viewport(), conn->lstTree->visualItemRect(node).center());
        ASSERT_EQ(conn->lstTree->currentItem(), node);
    }
    static void Click(QWidget* w, const QPoint& at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, keys);
            QApplication::sendEvent(w, &e);
        }
        QApplication::processEvents();
    }
    // A left click on one cell of the row named name.
    QTreeWidgetItem* ClickCell(const QString& name, int column, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTreeWidgetItem* item = conn->lstObject->findItems(name, Qt::MatchExactly).value(0);
        if (!item)
            return nullptr;
        conn->lstObject->scrollToItem(item);
        const QRect cell = conn->lstObject->visualRect(conn->lstObject->indexFromItem(item, column));
        Click(conn->lstObject->viewport(), cell.center(), keys);
        return item;
    }
    // The menu as the pop-up shows it, then the command.
    void Run(const char* action)
    {
        emit conn->actions()->mnuObject->aboutToShow();
        QAction* a = conn->actions()->action(action);
        ASSERT_TRUE(a && a->isEnabled()) << action;
        a->trigger();
    }
    QStringList Names() const
    {
        QStringList out;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            out << conn->lstObject->topLevelItem(i)->text(0);
        return out;
    }
    // Customers chosen as a user does: a click on its name, then on its type cell. Only the type
    // cell stays selected, and the row's own selected flag (the name cell's) is off.
    void ChooseCustomersByType()
    {
        ShowList("TABLE");
        ASSERT_TRUE(ClickCell("Customers", 0)) << Names().join(",").toStdString() << Trouble();
        QTreeWidgetItem* customers = ClickCell("Customers", 3);
        ASSERT_EQ(conn->lstObject->selectedItems(), QList<QTreeWidgetItem*>{customers});
        ASSERT_FALSE(customers->isSelected()) << "the name cell itself is not selected";
    }

    TObjectActions::Ui m_savedUi;

private:
    TScriptOption m_savedScript;
    TqvOption m_savedOption;
    QString m_savedClipboard;
    std::function<int(QWidget*, const QString&)> m_savedAsk = TfrmDDLExec::AskHook;
};

} // namespace

// Every command of the list acts on the row whose type cell was clicked.
TEST_F(ConnSelectionE2E, CommandsActOnTheRowOfAClickedTypeCell)
{
    // コピー: the object store and the clipboard hold Customers, not what was there before.
    ChooseCustomersByType();
    CopyObjectList().clear();
    QApplication::clipboard()->setText("earlier text");
    Run("actCopy");
    EXPECT_EQ(CopyObjectList().size(), 1) << Trouble();
    EXPECT_EQ(CopyObjectList().value(0).ObjectName, "Customers");
    EXPECT_EQ(QApplication::clipboard()->text(), "Customers");
    CopyObjectList().clear();

    // スクリプト出力: Customers' script file, and the row leaves the selection.
    ChooseCustomersByType();
    const QString out = work.path() + "/scripts";
    TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
        d->txtDir->setText(out);
        d->chkDir->setChecked(false);
        d->btnOk->click();
        return d->result();
    };
    Run("actScript");
    QStringList files;
    for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(out).relativeFilePath(it.next());
    EXPECT_EQ(files, QStringList{"Customers.SQL"}) << Trouble();
    QFile script(out + "/Customers.SQL");
    EXPECT_TRUE(script.open(QIODevice::ReadOnly) && script.readAll().contains("CREATE TABLE")) << Trouble();
    EXPECT_TRUE(conn->lstObject->selectedItems().isEmpty());
    EXPECT_EQ(boxes, QStringList{"64:" + QString::fromUtf8("スクリプトが出力されました。")});
    boxes.clear();

    // 全文検索: offered on the selected objects, and it searches Customers alone.
    ChooseCustomersByType();
    int offeredMode = -1;
    TfrmGrep::ExecHook = [&](TfrmGrep* d) {
        offeredMode = d->rdoObject->ItemIndex();
        d->txtGrepWord->setText("CREATE TABLE");
        d->btnOk->click();
        return d->result();
    };
    Run("actGrep");
    EXPECT_EQ(offeredMode, 0);
    EXPECT_EQ(Names(), QStringList{"Customers"}) << Trouble();

    // ユーザー定義コマンド: the command's statement names Customers.
    UserCommand c;
    c.Name = "stats";
    c.Seq = 1;
    c.Sql = "update statistics [dbo].[&NAME]";
    WriteUserCommand(UserCommandDir(), c);
    const auto removeCommand = qScopeGuard([] { QFile::remove(UserCommandFile(UserCommandDir(), "stats")); });
    main.SetCommandList();
    ChooseCustomersByType();
    const QList<QAction*> commands = conn->actions()->mnuCommand->actions();
    ASSERT_EQ(commands.size(), 1);
    QStringList shown;
    whenModal([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            shown << box->text();
            box->close();
        }
    });
    emit conn->actions()->mnuObject->aboutToShow();
    commands.at(0)->trigger();
    EXPECT_TRUE(server.logText().contains("update statistics [dbo].[Customers]")) << Trouble();
    EXPECT_EQ(shown, QStringList{QString::fromUtf8("コマンドを実行しました。")});

    // レポート出力: the object-list workbook names Customers.
    const qvtest::ReportDefinitionOnDisk def("objects", "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/>"
                                              "<BODY NAME=\"OBJECTNAME\" ROW=\"1\" COL=\"2\"/>");
    ASSERT_TRUE(def.written());
    main.SetReportList();
    ChooseCustomersByType();
    const QString book = work.path() + "/objects.xlsx";
    report::ReportRunHooks::saveDialog = [&](const QString&, const QString&, const QString&) { return book; };
    QAction* item = nullptr;
    for (QAction* a : conn->actions()->mnuReport->actions())
        if (a->text() == "objects")
            item = a;
    ASSERT_TRUE(item);
    emit conn->actions()->mnuObject->aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(QFile::exists(book)) << "no workbook " << Trouble();
    const auto sheets = xlsx::ReadWorkbook(book);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].value(4, 2), "Customers");
    EXPECT_EQ(sheets[0].value(5, 2), QString());
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The demo where the server refuses the reorganize of IX_Orders_CustomerID and the read of
// Customers' dates.
class ConnRefusedE2E : public ConnSelectionE2E {
protected:
    ConnRefusedE2E() : ConnSelectionE2E({"e2e/fixtures/conn-refused"}) {}
};

// Index maintenance through the DDL preview: the run stops at the refused statement in the
// execution window and the user ends it, at once or after going on past the error; the closing
// message then says that the work failed instead of announcing it done.
TEST_F(ConnRefusedE2E, FailedIndexMaintenanceRunSaysItFailed)
{
    qvOption.ShowDDL = true;
    qvOption.CloseDDL = true;
    TfrmDDLPreview::ExecHook = [](TfrmDDLPreview* p) {
        p->btnOK->click();
        return int(QDialog::Accepted);
    };
    TfrmDDLExec::AskHook = [](QWidget*, const QString&) { return 6; };
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "継続 without stopping at errors, then 終了" : "中止");
        boxes.clear();
        ShowList("INDEX");
        ASSERT_TRUE(ClickCell("IX_Orders_CustomerID", 3)) << Names().join(",").toStdString() << Trouble();
        // The user's answer to the stopped run, given from the event loop the command waits in.
        int clicks = 0;
        QTimer user;
        user.setInterval(0);
        QObject::connect(&user, &QTimer::timeout, [&] {
            for (TfrmDDLExec* w : TfrmDDLExec::OpenWindows()) {
                if (w->btnOK->isEnabled() && goOn) {
                    w->chkErrorStop->setChecked(false);
                    w->btnOK->click();
                    ++clicks;
                } else if (w->btnOK->isEnabled() || w->EndProc()) {
                    w->btnCancel->click();
                    ++clicks;
                }
            }
        });
        user.start();
        Run("actIndexReorganize");
        user.stop();
        EXPECT_GE(clicks, 1) << Trouble();
        EXPECT_TRUE(TfrmDDLExec::OpenWindows().isEmpty());
        EXPECT_TRUE(server.logText().contains("alter index [IX_Orders_CustomerID] on [dbo].[Orders] reorganize")) << Trouble();
        EXPECT_EQ(boxes, QStringList{"48:" + index::FailedText(index::Command::Reorganize)}) << Trouble();
        EXPECT_TRUE(errors.isEmpty()) << Trouble();
    }
}

// デタッチ from the tree's pop-up menu: the session leaves the database for master before
// sp_detach_db, which SQL Server refuses inside the database it detaches.
TEST_F(ConnSelectionE2E, DetachLeavesTheDatabaseFirst)
{
    ShowList("TABLE");
    conn->session()->ExecuteAsWritten("use [SalesDemo]"); // the user's own "use" leaves it there
    ASSERT_EQ(conn->session()->dmSQLServer->Connection->CurrentDatabase(), "SalesDemo");
    QTreeWidgetItem* sales = SalesNode("");
    conn->lstTree->scrollToItem(sales);
    const QPoint at = conn->lstTree->visualItemRect(sales).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, conn->lstTree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(conn->lstTree->viewport(), &menu);
    ASSERT_EQ(conn->actions()->FRSelected, sales);
    QAction* detach = conn->actions()->action("actDetach");
    ASSERT_TRUE(detach->isVisible() && detach->isEnabled());
    conn->actions()->popTree->hide();
    const int before = int(server.logText().size());
    detach->trigger();
    // Then the tree's database list is read again.
    EXPECT_EQ(server.logText().mid(before), "[1] SalesDemo> use [master]\n"
                                             "[1] master> sp_detach_db [SalesDemo],true, true\n"
                                             "[1] master> select name from master.dbo.sysdatabases where has_dbaccess(name) = 1\n"
                                             "[1] master> SELECT SERVERPROPERTY(N'productversion')\n")
        << Trouble();
    EXPECT_EQ(boxes, QStringList{"64:" + QString::fromUtf8("デタッチを実行しました。")}) << Trouble();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// 印刷 on the selected objects, the later ones added with Ctrl on their type cells: the PDF
// holds each source under its full name with its pages numbered from 1; an index that belongs
// to a primary key is left to its constraint.
TEST_F(ConnSelectionE2E, PrintOfSelectedObjectsPrintsEachSourceFromPageOne)
{
    if (!printtest::hasTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils missing";
    printtest::usePdf(300);
    const struct {
        const char* list;
        QStringList rows; // the first clicked on its name, the others Ctrl-clicked on their type
        QStringList printed; // full name, then a text of its source
    } cases[] = {
        {"", {"GetCustomerOrders", "fnTaxIncluded"},
         {"SalesDemo.dbo.GetCustomerOrders", "create procedure", "SalesDemo.dbo.fnTaxIncluded", "create function"}},
        {"INDEX", {"PK_Customers", "IX_Orders_CustomerID"}, {"SalesDemo.dbo.IX_Orders_CustomerID", "IX_Orders_CustomerID"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.join(",").toStdString());
        const QString pdf = work.path() + "/" + c.rows.first() + ".pdf";
        TfrmPrint::FileNameHook = [&](QWidget*, const QString&) { return pdf; };
        const auto restore = qScopeGuard([] { TfrmPrint::FileNameHook = nullptr; });
        ShowList(QLatin1String(c.list));
        for (const QString& row : c.rows)
            ASSERT_TRUE(ClickCell(row, row == c.rows.first() ? 0 : 3, row == c.rows.first() ? Qt::NoModifier : Qt::ControlModifier))
                << row.toStdString() << " " << Names().join(",").toStdString() << Trouble();
        ASSERT_EQ(conn->lstObject->selectedItems().size(), c.rows.size());
        whenModal([](QWidget* w) {
            auto* dlg = qobject_cast<TfrmPrint*>(w);
            ASSERT_NE(dlg, nullptr);
            dlg->btnPrint->click();
        });
        Run("actPrint");
        ASSERT_TRUE(QFile::exists(pdf)) << Trouble();
        const QString text = QString::fromUtf8(printtest::runTool("pdftotext", {"-layout", pdf, "-"}));
        QStringList pages = text.split(QLatin1Char('\f'));
        while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        ASSERT_EQ(pages.size(), c.printed.size() / 2) << text.toStdString() << Trouble();
        for (int i = 0; i < pages.size(); ++i) {
            const QString& page = pages[i];
            EXPECT_TRUE(page.contains(c.printed[2 * i])) << page.toStdString();
            EXPECT_TRUE(page.contains(c.printed[2 * i + 1], Qt::CaseInsensitive)) << page.toStdString();
            QStringList lines = page.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
                lines.removeLast();
            EXPECT_EQ(lines.value(lines.size() - 1).trimmed(), "1") << page.toStdString();
        }
        EXPECT_FALSE(text.contains("PK_Customers")) << text.toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The list and tree commands show their images, in the menus and the tree's pop-up.
TEST_F(ConnSelectionE2E, ListAndTreeCommandsShowTheirImages)
{
    const struct {
        const char* action;
        int image;
    } images[] = {{"actLogon", 13},  {"actUser", 3},     {"actStorage", 69},   {"actSession", 124}, {"actLock", 6},
                  {"actJob", 97},    {"actDatabase", 116}, {"actDBExport", 7},  {"actOpen", 17},     {"actOpenDefine", 17},
                  {"actExec", 28},   {"actScript", 18},  {"actPrint", 98},     {"actSynonym", 60},  {"actCross", 92},
                  {"actGrant", 91},  {"actDelete", 41},  {"actGrep", 24},      {"actExport", 7},    {"actLoad", 9},
                  {"actBackUp", 7},  {"actRestore", 8},  {"actCopy", 21},      {"actPaste", 22},    {"actShowFragment", 138}};
    for (const auto& i : images) {
        QAction* a = conn->actions()->action(i.action);
        ASSERT_TRUE(a) << i.action;
        EXPECT_FALSE(a->icon().isNull()) << i.action;
        EXPECT_EQ(a->icon().pixmap(16).toImage(), imgMain(i.image).pixmap(16).toImage()) << i.action;
    }
    if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty()) {
        ShowList("TABLE");
        ClickCell("Customers", 0);
        emit conn->actions()->mnuObject->aboutToShow();
        conn->actions()->mnuObject->popup(conn->mapToGlobal(QPoint(40, 40)));
        QApplication::processEvents();
        conn->actions()->mnuObject->grab().save(dir + "/conn_object_menu.png");
        conn->actions()->mnuObject->hide();
        const QPoint at = conn->lstTree->visualItemRect(SalesNode("")).center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, conn->lstTree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(conn->lstTree->viewport(), &menu);
        QApplication::processEvents();
        conn->actions()->popTree->grab().save(dir + "/conn_tree_menu.png");
        conn->actions()->popTree->hide();
    }
}

// Objects copied in a connection window go when that window closes.
TEST_F(ConnSelectionE2E, ClosingTheWindowEmptiesTheCopiedObjects)
{
    ShowList("TABLE");
    ASSERT_TRUE(ClickCell("Customers", 0)) << Trouble();
    CopyObjectList().clear();
    Run("actCopy");
    ASSERT_EQ(CopyObjectList().size(), 1) << Trouble();
    ASSERT_TRUE(conn->frame()->close());
    QApplication::processEvents();
    EXPECT_TRUE(CopyObjectList().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
}

// The index list's fragmentation columns come and go in the middle of the list: each column keeps
// its own width, so the fragmentation column never takes the width the stretched last column had.
TEST_F(ConnSelectionE2E, FragmentationColumnKeepsItsOwnWidth)
{
    if (conn->btnShowFragment->isChecked())
        conn->btnShowFragment->click();
    ShowList("INDEX");
    conn->frame()->showMaximized(); // room to spare: the last column stretches over it
    QApplication::processEvents();
    ASSERT_EQ(conn->lstObject->headerItem()->text(5), QString::fromUtf8("ファイルグループ名"));
    if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
        main.grab().save(dir + "/conn_index_plain.png");
    const int stretched = conn->lstObject->columnWidth(5);
    ASSERT_GT(stretched, 200) << "the last column fills the list";
    ASSERT_TRUE(conn->btnShowFragment->isEnabled());
    Click(conn->btnShowFragment, conn->btnShowFragment->rect().center());
    ASSERT_TRUE(conn->btnShowFragment->isChecked());
    ASSERT_EQ(conn->lstObject->headerItem()->text(5), QString::fromUtf8("断片化割合"));
    EXPECT_LE(conn->lstObject->columnWidth(5), 200);
    EXPECT_LE(conn->lstObject->columnWidth(6), 200);
    if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
        main.grab().save(dir + "/conn_index_fragments.png");
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The delete question through the program's own check box dialog, for one object (no check
// box) and for two (with the box that ignores errors): the short question stands on one line,
// and いいえ deletes nothing.
TEST_F(ConnSelectionE2E, DeleteQuestionStandsOnOneLine)
{
    TObjectActions::ui().confirm = m_savedUi.confirm; // the real dialog
    for (const QStringList& rows : {QStringList{"Customers"}, QStringList{"Customers", "Orders"}}) {
        SCOPED_TRACE(rows.join(",").toStdString());
        ShowList("TABLE");
        for (const QString& row : rows)
            ASSERT_TRUE(ClickCell(row, row == rows.first() ? 0 : 3, row == rows.first() ? Qt::NoModifier : Qt::ControlModifier))
                << Trouble();
        QString text;
        int lines = 0;
        qsizetype checks = -1;
        whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<CheckMessageDialog*>(w);
            ASSERT_TRUE(dlg);
            QApplication::processEvents();
            text = dlg->message->text();
            lines = dlg->message->height() / dlg->message->fontMetrics().lineSpacing();
            checks = dlg->checkBoxes.size();
            if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
                dlg->grab().save(dir + QStringLiteral("/conn_delete_question%1.png").arg(rows.size()));
            for (QPushButton* b : dlg->findChildren<QPushButton*>())
                if (b->text().startsWith(QString::fromUtf8("いいえ")))
                    b->click();
        });
        Run("actDelete");
        EXPECT_EQ(text, QString::fromUtf8("オブジェクトを削除しますか？"));
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(checks, rows.size() > 1 ? 1 : 0);
        EXPECT_TRUE(Names().contains("Customers"));
    }
    EXPECT_FALSE(server.logText().contains("drop table")) << Trouble();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
}

// Two connection windows: the status bar names the connection of the window brought to the
// front with its task button, and the two task buttons read differently.
TEST_F(ConnSelectionE2E, StatusBarFollowsTheWindowInFront)
{
    main.resize(1280, 860);
    main.show();
    LogonRequest second;
    second.database = "SalesDemo";
    second.userId = "sa";
    second.password = "pass";
    second.server = QStringLiteral("127.0.0.1,%1").arg(server.port());
    second.autoPass = true;
    main.logonHandler()(second);
    QApplication::processEvents();
    auto* other = dynamic_cast<TfrmObject*>(main.CurrentForm());
    ASSERT_TRUE(other && other != conn) << Trouble();
    const QString first = QStringLiteral("127.0.0.1,%1 . master に接続中").arg(server.port());
    const QString salesDemo = QStringLiteral("127.0.0.1,%1 . SalesDemo に接続中").arg(server.port());
    EXPECT_EQ(main.stsMain()->panelText(0), salesDemo);
    for (TfrmObject* front : {conn, other, conn}) {
        ASSERT_TRUE(front->TaskButton());
        front->TaskButton()->trigger();
        QApplication::processEvents();
        EXPECT_EQ(main.CurrentForm(), front);
        EXPECT_EQ(main.stsMain()->panelText(0), front == conn ? first : salesDemo);
    }
    EXPECT_NE(conn->TaskButton()->text(), other->TaskButton()->text());
    if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
        main.grab().save(dir + "/conn_two_connections.png");
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
}

// An object-list report whose reading fails half-way: the server's message reaches the user,
// no workbook is left behind and no completion is announced.
TEST_F(ConnRefusedE2E, FailedObjectListReportSavesNoWorkbook)
{
    const qvtest::ReportDefinitionOnDisk def("dates", "<BODY NAME=\"OBJECTNAME\" ROW=\"1\" COL=\"1\"/>"
                                              "<BODY NAME=\"CDATE\" ROW=\"1\" COL=\"2\"/>");
    ASSERT_TRUE(def.written());
    main.SetReportList();
    ShowList("TABLE");
    ASSERT_TRUE(ClickCell("Customers", 0)) << Names().join(",").toStdString() << Trouble();
    const QString book = work.path() + "/dates.xlsx";
    report::ReportRunHooks::saveDialog = [&](const QString&, const QString&, const QString&) { return book; };
    QAction* item = nullptr;
    for (QAction* a : conn->actions()->mnuReport->actions())
        if (a->text() == "dates")
            item = a;
    ASSERT_TRUE(item);
    emit conn->actions()->mnuObject->aboutToShow();
    try {
        item->trigger();
    } catch (...) {
        HandleException(std::current_exception()); // as the event loop hands it on
    }
    EXPECT_FALSE(QFile::exists(book)) << "a half-filled workbook was saved";
    EXPECT_EQ(errors.size(), 1) << Trouble();
    EXPECT_TRUE(errors.value(0).contains("SELECT permission was denied")) << Trouble();
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();
}
