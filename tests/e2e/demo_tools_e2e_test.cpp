// The data tools against the demo server only (tests/fixtures/demo, as the README starts it),
// through FreeTDS: each tool opens from its menu command as a user opens it, runs its first
// action and shows content, with no message box and no statement left unanswered. Message
// boxes are not replaced here: every box the program really shows is noted and closed.
#include "services/application.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "define_window_e2e_helper.h"
#include "tools_e2e_helper.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/dropped_errors.h"
#include "tables/table_window.h"
#include "tools/adviser/adviser_window.h"
#include "tools/bcp/loader_window.h"
#include "tools/comment/comment_window.h"
#include "tools/compare/compare_window.h"
#include "tools/crud/sql_crud_window.h"
#include "tools/field/field_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/grant/grant_window.h"
#include "tools/matrix/matrix_window.h"
#include "tools/report/xls_setup_window.h"
#include "tools/trace/sql_catch_window.h"
#include "admin/session/trace_text.h"
#include "controls/inputs/input_dialog.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// Fixture for the data tools. Each test opens a tool from the SalesDemo tree or from a menu
// command, checks its lists, and ends with ExpectClean. Boxes that a test expects are compared and
// removed from watch.texts on the way, so whatever is left at the end counts as a failure.
// TrcOption is global to the program, so it is saved and put back around each test.
struct DemoTools : ToolsE2E {
    // Copied when the fixture object is built. GoogleTest builds a new one for each test, so this
    // holds the options as they were before the test body changes them.
    TTrcOption savedTrace = TrcOption;

    void TearDown() override
    {
        // Restored here and not at the end of a test, because a failed ASSERT leaves the test body
        // early while TearDown still runs.
        TrcOption = savedTrace;
        ToolsE2E::TearDown();
    }
    // Everything that should not have happened: boxes, dropped errors, unanswered statements.
    void ExpectClean()
    {
        // A test that expects a box must compare and clear watch.texts first, or its own expected
        // text fails here. The three checks are EXPECTs, so one run reports the faults of all
        // three kinds.
        EXPECT_TRUE(watch.texts.isEmpty() && boxes.isEmpty() && errors.isEmpty()) << Faults().toStdString();
        EXPECT_TRUE(DroppedErrors().isEmpty()) << DroppedErrors().join("\n").toStdString();
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    }
    // Reads top-level items only, in the order shown. Callers that compare with a fixed list
    // therefore check the order too, unless they sort first.
    static QStringList Texts(const QTreeWidget* list, int column = 0)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
    static QStringList Texts(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

} // namespace

// The generator, reached from the table window's 生成 command, on Customers and on Orders.
TEST_F(DemoTools, GeneratorOnCustomersAndOrders)
{
    for (const QString table : {"Customers", "Orders"}) {
        Select("TABLE", {table});
        QTreeWidgetItem* item = conn->lstObject->currentItem();
        ASSERT_TRUE(item);
        // The signal is emitted directly, without mouse events. It needs the item that Select has
        // just made current, which is why a null item ends the test above.
        emit conn->lstObject->itemDoubleClicked(item, 0);
        auto* w = Child<TfrmTable>();
        ASSERT_TRUE(w) << Faults().toStdString();
        QStringList columns;
        // The trigger does not return while the dialog is up, so the dialog is inspected and
        // closed by the second function, which fills columns through its reference. If no dialog
        // came, columns would stay empty and the comparison below would fail.
        WithModal<TfrmDataGenerate>([&] { w->actDataGenerate->trigger(); },
                                    [&](TfrmDataGenerate& g) {
                                        for (int i = 0; i < g.lstColumn->topLevelItemCount(); ++i)
                                            columns << g.lstColumn->topLevelItem(i)->text(0);
                                        Shot(&g, "tools_generate_" + table.toLower());
                                        // Closed with its own command, which sends nothing.
                                        g.btnExit->trigger();
                                    });
        // The comparison is exact and in order: twelve names for Customers, six for Orders.
        // columns is declared inside the loop, so the second table starts with an empty list.
        if (table == "Customers")
            EXPECT_EQ(columns, QStringList({"CustomerID", "CustomerCode", "Name", "NameKana", "Email", "Rank",
                                            "CreditLimit", "Joined", "UpdatedAt", "IsActive", "Note", "RowGuid"}));
        else
            EXPECT_EQ(columns, QStringList({"OrderID", "CustomerID", "OrderedAt", "ShipTime", "Total", "Status"}));
    }
    ExpectClean();
}

TEST_F(DemoTools, ComparisonOfSalesDemoWithModel)
{
    conn->lstTree->setCurrentItem(Node("SalesDemo"));
    main.action("actViewComp")->trigger();
    auto* w = Child<TfrmComp>();
    ASSERT_TRUE(w) << Faults().toStdString();
    // Both sides start on the log-on database; the user picks SalesDemo against model.
    EXPECT_EQ(w->cmbDBName1->currentText(), "master");
    w->cmbDBName1->setCurrentText("SalesDemo");
    w->cmbDBName2->setCurrentText("model");
    // The kinds of object are switched on before the run, since the expected names below span
    // them: tables, keys and indexes, the view, the procedure, the function, the trigger, the
    // sequence and the synonym.
    for (QToolButton* b : {w->btnTable, w->btnIndex, w->btnView, w->btnProc, w->btnFunc, w->btnTrigger, w->btnSequence,
                           w->btnSynonym})
        b->setChecked(true);
    w->chkOnly1->setChecked(true);
    // The checks that follow read the end note and the result list at once, so they rely on the
    // comparison being finished when click returns.
    w->btnExec->click();
    // The end note is the one box expected.
    EXPECT_EQ(watch.texts, QStringList({QString::fromUtf8("オブジェクト比較を終了しました。")}));
    // The expected note is taken out, or ExpectClean would report it.
    watch.texts.clear();
    QStringList names = Texts(w->lstComp);
    // Sorting makes the check independent of the window's own order. QString compares by character
    // code, so upper case comes before lower case: OrderNumbers stands before Orders, and
    // fnTaxIncluded after UQ_Customers_Code.
    names.sort();
    EXPECT_EQ(names, QStringList({"Customers", "GetCustomerOrders", "IX_Orders_CustomerID", "Kokyaku", "OrderNumbers",
                                  "Orders", "PK_Customers", "PK_Orders", "PK_Products", "Products", "UQ_Customers_Code",
                                  "fnTaxIncluded", "trCustomers_Update", "vCustomerOrders"}))
        << Faults().toStdString();
    Shot(w, "tools_compare");
    ExpectClean();
}

TEST_F(DemoTools, BulkCopyListsTheDatabaseObjects)
{
    conn->lstTree->setCurrentItem(Node("SalesDemo"));
    main.action("actAdminLoad")->trigger();
    auto* w = Child<TfrmLoader>();
    ASSERT_TRUE(w) << Faults().toStdString();
    // The entries are joined and searched for each name as a substring, so further entries or text
    // around a name do not matter.
    const QStringList all = Texts(w->lstAll);
    for (const char* name : {"Customers", "Orders", "Products", "vCustomerOrders"})
        EXPECT_TRUE(all.join(",").contains(name)) << name << " in " << all.join(",").toStdString();
    Shot(w, "tools_bcp");
    ExpectClean();
}

TEST_F(DemoTools, MatrixGrantAndCommentOfTheSelectedObjects)
{
    Select("TABLE", {"Customers", "Orders"});
    TriggerObjectCommand("actMatrix");
    auto* matrix = Child<TfrmMatrix>();
    ASSERT_TRUE(matrix) << Faults().toStdString();
    // What refers to the tables: their synonym, trigger, view, procedure and foreign key.
    auto heading = [&](int row) {
        // Joins the texts of one row from column 2 on. A cell without an item gives a null
        // pointer, so it is entered as an empty text, which keeps the later cells in their places
        // between the commas.
        QStringList out;
        for (int c = 2; c < matrix->grdMatrix->columnCount(); ++c)
            out << (matrix->grdMatrix->item(row, c) ? matrix->grdMatrix->item(row, c)->text() : QString());
        return out.join(",");
    };
    // Four rows are the two selected tables and the same two extra rows that the field page below
    // counts as 2 + 17.
    EXPECT_EQ(matrix->grdMatrix->rowCount(), 4) << Faults().toStdString();
    EXPECT_EQ(heading(1), "GetCustomerOrders,Kokyaku,Orders,trCustomers_Update,vCustomerOrders") << Faults().toStdString();
    Shot(matrix, "tools_matrix");
    // What the tables refer to, then their columns.
    matrix->pagMatrix->setCurrentIndex(1);
    // Only Customers appears, because of the two tables only Orders refers to another one, through
    // its foreign key.
    EXPECT_EQ(heading(1), "Customers") << Faults().toStdString();
    Shot(matrix, "tools_matrix_references");
    matrix->pagMatrix->setCurrentIndex(2);
    // Customers has 12 columns and Orders 6; the shared CustomerID takes one row, so 12 + 6 - 1 =
    // 17, and 19 rows with the two extra ones.
    EXPECT_EQ(matrix->grdMatrix->rowCount(), 2 + 17) << Faults().toStdString(); // CustomerID is in both
    Shot(matrix, "tools_matrix_fields");

    Select("TABLE", {"Customers", "Orders"});
    TriggerObjectCommand("actGrant");
    auto* grant = Child<TfrmGrant>();
    ASSERT_TRUE(grant) << Faults().toStdString();
    // Runs the events still queued from opening the window before its lists are read.
    QCoreApplication::processEvents();
    // Logged on to master, the objects are SalesDemo's: its principals, the privileges of a
    // table and the permissions given so far.
    EXPECT_EQ(Texts(grant->lstUser).join(","), "guest,public,SalesReaders,Tanaka") << Faults().toStdString();
    // An ASSERT, because row 5 is read through its item pointers further down and must exist.
    ASSERT_EQ(grant->grdGrant->rowCount(), 9) << Faults().toStdString();
    QStringList given;
    for (int i = 0; i < grant->lstGrant->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = grant->lstGrant->topLevelItem(i);
        // The four columns become one string, so a permission is compared as a whole: who holds
        // it, the privilege, its state and the object.
        given << QStringList({it->text(0), it->text(1), it->text(2), it->text(3)}).join("|");
    }
    EXPECT_EQ(given, QStringList({QString::fromUtf8("SalesReaders|SELECT|許可|[SalesDemo].[dbo].[Customers]")}));
    Shot(grant, "tools_grant");
    // SELECT to Tanaka: the statements run in SalesDemo.
    for (int i = 0; i < grant->lstUser->topLevelItemCount(); ++i)
        if (grant->lstUser->topLevelItem(i)->text(0) == "Tanaka") {
            // The user is made current and also selected explicitly, so the selection does not
            // depend on how the list treats a new current item.
            grant->lstUser->setCurrentItem(grant->lstUser->topLevelItem(i));
            grant->lstUser->topLevelItem(i)->setSelected(true);
        }
    // Makes sure row 5 is SELECT before its box is ticked; with another order of rows a different
    // privilege would be granted.
    ASSERT_EQ(grant->grdGrant->item(5, 0)->text(), "SELECT");
    grant->grdGrant->item(5, 1)->setCheckState(Qt::Checked);
    // Entered before the trigger, because the question comes up while the command runs. The second
    // text expected below appears only after the grant has gone through.
    watch.yes << QString::fromUtf8("権限を付与しますか？");
    grant->actExec->trigger();
    EXPECT_EQ(watch.texts, QStringList({QString::fromUtf8("権限を付与しますか？"), QString::fromUtf8("権限を付与しました。")}));
    watch.texts.clear();
    const QString log = server.logText();
    // The log is searched for the use line directly followed by the GRANT, which shows the
    // database the statement ran in. Either kind of line break between them is accepted.
    EXPECT_TRUE(log.contains("use [SalesDemo]\nGRANT SELECT ON [SalesDemo].[dbo].[Customers] TO [Tanaka]") ||
                log.contains("use [SalesDemo]\r\nGRANT SELECT ON [SalesDemo].[dbo].[Customers] TO [Tanaka]"))
        << log.right(3000).toStdString();
    // The log-on database is master, so this catches a grant sent there, even one sent in addition
    // to the right one.
    EXPECT_FALSE(log.contains("use [master]\r\nGRANT") || log.contains("use [master]\nGRANT"));

    Select("PROCEDURE", {"GetCustomerOrders"});
    TriggerObjectCommand("actComment");
    auto* comment = Child<TfrmComment>();
    ASSERT_TRUE(comment) << Faults().toStdString();
    // The demo's comments are not compared here; one row is enough to show that the window also
    // takes a procedure.
    EXPECT_GT(comment->grdComment->rowCount(), 0) << Faults().toStdString();
    Shot(comment, "tools_comment");
    ExpectClean();
}

TEST_F(DemoTools, ReportEditorOpensFromTheToolMenu)
{
    // Without this flag the test would pass if the dialog never opened, since the function below
    // would not run and ExpectClean would find nothing wrong.
    bool seen = false;
    WithModal<TfrmXLSSetup>([&] { main.action("actToolReportSetup")->trigger(); },
                            [&](TfrmXLSSetup& d) {
                                seen = true;
                                Shot(&d, "tools_report");
                            });
    EXPECT_TRUE(seen);
    ExpectClean();
}

TEST_F(DemoTools, IndexAdviserAnalysesASelectOnCustomers)
{
    main.action("actToolIndexAdviser")->trigger();
    auto* w = Child<TfrmIndexAdviser>();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->cmbDatabase->setCurrentText("SalesDemo");
    w->txtSQL->Lines().Assign({"select CustomerID, Name from dbo.Customers where Email = N'a@example.com'"});
    w->actExecExecute();
    // An entry in either list is enough here. The trace test further down analyses the same
    // statement and checks the two lists separately.
    EXPECT_GT(w->lstIndex->topLevelItemCount() + w->lstNewIndex->topLevelItemCount(), 0) << Faults().toStdString();
    Shot(w, "tools_adviser");
    ExpectClean();
}

// The trace folder is the server's: typed as the server sees it (nothing of it exists on this
// machine), given to sp_trace_create as typed, listed by the server, and its files read by the
// server under the paths the listing gives.
TEST_F(DemoTools, CaptureAndAccessMatrixReadTheTraceFiles)
{
    const QString folder = "/var/opt/mssql/trace";
    ASSERT_FALSE(QFileInfo::exists(folder));
    // With no folder set the command has to ask for one. If it did not, title would stay empty and
    // the check of the window title below would fail.
    TrcOption.Path = QStringList();
    QString title, prompt;
    // Registered before the command is triggered, since the trigger is held up by the modal
    // dialog. An ASSERT in here leaves only this function, not the test.
    whenModal([&](QWidget* d) {
        auto* input = qobject_cast<InputDialog*>(d);
        ASSERT_TRUE(input) << d->metaObject()->className();
        title = input->windowTitle();
        prompt = input->findChild<QLabel*>() ? input->findChild<QLabel*>()->text() : QString();
        Shot(input, "tools_capture_folder");
        input->valueEdit->setFocus();
        // Types the folder key by key. Letter key codes run on from Key_A, so v becomes Key_A +
        // 21, which is Key_V. Other characters such as the slash get key 0 and are entered by
        // their text alone.
        for (const QChar ch : folder)
            pressKey(input->valueEdit, ch.isLetter() ? Qt::Key_A + (ch.toLower().unicode() - 'a') : 0, Qt::NoModifier, QString(ch));
        // Return confirms the input, which lets the triggered command go on and open its window.
        pressKey(input->valueEdit, Qt::Key_Return);
    });
    main.action("actViewSQLCatch")->trigger();
    auto* capture = Child<TfrmSQLCatch>();
    ASSERT_TRUE(capture) << Faults().toStdString();
    EXPECT_EQ(title, QString::fromUtf8("トレースファイル格納フォルダの選択"));
    EXPECT_TRUE(prompt.contains(QString::fromUtf8("サーバー"))) << prompt.toStdString();
    // The setting is the typed folder with a slash added, so a file name can follow it directly,
    // as in the sp_trace_create call below.
    EXPECT_EQ(trace::FolderSetting(), folder + "/");
    // A trace started and stopped on the server, its file in the typed folder.
    watch.yes << QString::fromUtf8("トレースを開始します。");
    capture->actStartTrace->trigger();
    capture->actEndTrace->trigger();
    EXPECT_EQ(watch.texts, QStringList({QString::fromUtf8("トレースを開始します。"), QString::fromUtf8("トレースを開始しました。"),
                                        QString::fromUtf8("トレースを停止しました。")}))
        << Faults().toStdString();
    // The fourteen digits may have any value. The name has no extension because sp_trace_create
    // adds .trc itself, which is what the listing below asks for.
    EXPECT_TRUE(QRegularExpression("exec sp_trace_create @trace_id output, 2, N'/var/opt/mssql/trace/trace\\d{14}' select @trace_id")
                    .match(server.logText())
                    .hasMatch())
        << server.logText().toStdString();
    watch.texts.clear();
    // Set before the refresh, so that the window's default start date does not decide whether the
    // demo's trace file is read.
    capture->dtpFromDate->setDate(QDate(2000, 1, 1));
    capture->actRefresh->trigger();
    // The server lists the folder and reads the file it named.
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("from sys.dm_os_enumerate_filesystem(N'/var/opt/mssql/trace/', N'*.trc')")) << log.toStdString();
    // The file is the one from the demo's listing, not the trace started above. The match is
    // exact, including case and the two blanks after FROM.
    EXPECT_TRUE(log.contains("FROM  ::fn_trace_gettable('/var/opt/mssql/trace/trace20261212080000.trc',1) trc")) << log.toStdString();
    // Trace start, two batches, a call of sp_executesql shown as its statement, trace end.
    const QStringList events = Texts(capture->lstTrace);
    EXPECT_EQ(events, QStringList({"Trace Start", "SQL:BatchCompleted", "SQL:BatchCompleted", "RPC:Completed", "Trace End"}))
        << Faults().toStdString();
    const QString select = "select CustomerID, Name from dbo.Customers where Email = N'a@example.com'";
    // The comparison above only notes a difference; this stops the test before rows 1 and 3 are
    // read through their pointers.
    ASSERT_EQ(capture->lstTrace->topLevelItemCount(), 5);
    EXPECT_EQ(capture->lstTrace->topLevelItem(1)->text(1), select);
    EXPECT_EQ(capture->lstTrace->topLevelItem(3)->text(1), "select OrderID, Total from dbo.Orders where CustomerID = @P1");
    Shot(capture, "tools_capture");

    // The batch's row goes to the index adviser, which analyses it.
    capture->lstTrace->clearSelection();
    // The selection is emptied first, so that exactly this row is handed to the adviser.
    capture->lstTrace->topLevelItem(1)->setSelected(true);
    capture->actIndexAdviser->trigger();
    auto* adviser = Child<TfrmIndexAdviser>();
    ASSERT_TRUE(adviser) << Faults().toStdString();
    EXPECT_EQ(adviser->txtSQL->Lines().ToStringList().join("\n"), select);
    EXPECT_EQ(adviser->cmbDatabase->currentText(), "SalesDemo"); // where the statement ran
    // No execute command is given here, unlike in the adviser's own test: the results must be
    // there from the hand-over alone. One index comes in the first list and at least one in the
    // second.
    EXPECT_EQ(adviser->lstIndex->topLevelItemCount(), 1) << Faults().toStdString();
    EXPECT_GT(adviser->lstNewIndex->topLevelItemCount(), 0) << Faults().toStdString();
    Shot(adviser, "tools_capture_adviser");

    main.action("actViewSQLCRUD")->trigger();
    auto* crud = Child<TfrmSQLCRUD>();
    ASSERT_TRUE(crud) << Faults().toStdString();
    crud->cmbDBName->setEditText("SalesDemo");
    // Setting the database name above must have filled the table list by now, before the refresh
    // is asked for.
    ASSERT_GT(crud->lstTable->count(), 1) << Faults().toStdString();
    crud->dtpFromDate->setDate(QDate(2000, 1, 1));
    crud->actRefresh->trigger();
    // Read from Customers, written to Orders (the literals masked).
    QStringList access;
    for (int i = 0; i < crud->lstCRUD->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = crud->lstCRUD->topLevelItem(i);
        // Five columns joined by bars, so the place of the star tells its column: in
        // CUSTOMERS||*|| it is column 2, the read, and in ORDERS|||*| column 3, the write.
        access << QStringList({it->text(0), it->text(1), it->text(2), it->text(3), it->text(4)}).join("|");
    }
    EXPECT_EQ(access, QStringList({"CUSTOMERS||*||", "ORDERS|||*|"})) << Faults().toStdString();
    // The log still holds the capture window's read of the same file. The lower-case from and the
    // where that follows tell this statement apart from it.
    EXPECT_TRUE(server.logText().contains("from ::fn_trace_gettable('/var/opt/mssql/trace/trace20261212080000.trc',1)  where"))
        << server.logText().toStdString();
    Shot(crud, "tools_crud");
    ExpectClean();
}

// 表・列 over every object it lists in SalesDemo (sorted by name): each clicked shows its columns as the catalog
// has them, its key columns marked, the synonym those of its table; nothing goes unanswered.
TEST_F(DemoTools, TablesAndColumnsBrowser)
{
    const QStringList customers{"CustomerID", "CustomerCode", "Name", "NameKana", "Email", "Rank",
                                "CreditLimit", "Joined", "UpdatedAt", "IsActive", "Note", "RowGuid"};
    const QStringList prices{"ProductCode", "UnitPrice", "SysStart", "SysEnd"};
    // Serves twice: the names in this order are the whole expected list, and each entry gives the
    // columns and keys expected after its click. A new object in the demo therefore needs its
    // entry at its sorted place.
    const struct {
        QString object;
        QStringList columns, keys;
    } objects[] = {
        {"Customers", customers, {"CustomerID"}},
        {"Kokyaku", customers, {"CustomerID"}},
        {"Orders", {"OrderID", "CustomerID", "OrderedAt", "ShipTime", "Total", "Status"}, {"OrderID"}},
        {"PriceList", prices, {"ProductCode"}},
        {"PriceListHistory", prices, {}},
        {"Products", {"ProductID", "ProductCode", "Name", "UnitPrice", "Weight", "Picture", "Discontinued"}, {"ProductID"}},
        {"vCustomerOrders", {"CustomerCode", "Name", "OrderID", "Total"}, {}},
    };
    conn->lstTree->setCurrentItem(Node("SalesDemo"));
    main.action("actViewField")->trigger();
    TfrmField* w = TfrmField::FieldWindow(conn);
    ASSERT_TRUE(w) << Faults().toStdString();
    // The log-on database (master) has no tables of dbo; the user picks SalesDemo.
    EXPECT_EQ(w->cmbDatabase->currentText(), "master");
    EXPECT_EQ(w->lstTable->count(), 0);
    w->cmbDatabase->setCurrentText("SalesDemo");
    // QComboBox sends activated only for a choice by the user, not for setCurrentText, so the
    // signal is emitted by hand.
    emit w->cmbDatabase->activated(w->cmbDatabase->currentIndex());
    QStringList listed;
    for (const auto& o : objects)
        listed << o.object;
    ASSERT_EQ(Texts(w->lstTable), listed) << Faults().toStdString();
    for (const auto& o : objects) {
        SCOPED_TRACE(o.object.toStdString());
        // The match must be exact, since PriceList is also the beginning of PriceListHistory.
        // value(0) gives null when nothing is found, which the next line catches.
        QListWidgetItem* item = w->lstTable->findItems(o.object, Qt::MatchExactly).value(0);
        ASSERT_TRUE(item);
        // visualItemRect is relative to the visible area, so an entry scrolled out of view would
        // give a point outside it and the click would miss.
        w->lstTable->scrollToItem(item);
        clickWidget(w->lstTable->viewport(), w->lstTable->visualItemRect(item).center());
        // Confirms that the click reached the entry; otherwise the columns below could still be
        // those of the object before.
        ASSERT_TRUE(item->isSelected());
        EXPECT_EQ(Texts(w->lstColumn), o.columns) << Faults().toStdString();
        QStringList marked;
        // A key column is recognised by having an icon. The view and the history table have no
        // key, so for them no column may carry one.
        for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i)
            if (!w->lstColumn->topLevelItem(i)->icon(0).isNull())
                marked << w->lstColumn->topLevelItem(i)->text(0);
        EXPECT_EQ(marked, o.keys);
        if (o.object == "Products")
            Shot(w, "tools_field");
    }
    // Closed before the final check, so that a box or error raised by closing is counted too.
    w->close();
    ExpectClean();
}
