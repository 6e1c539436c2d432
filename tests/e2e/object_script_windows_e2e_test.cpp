// Object scripts of views, procedures and functions from the connection window's スクリプト出力,
// end to end through FreeTDS against the TDS test server: the objects are scripted by their
// definition windows' script routines, so a view's script keeps the comment statements of the
// view and its columns, the DROP statement asks whether the object exists, and the schema
// option of the output dialog decides how the objects are named. A script, a table's rows and a
// source history file that the text-file code page cannot hold are asked about before they are
// written.
#include "define_window_e2e_helper.h"

#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/grep_window.h"
#include "connection/object_paste.h"
#include "connection/object_script_commands.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "connection/script_output_options.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/source_base.h"
#include "sql/memo_frame.h"
#include "controls/lists/qv_treeview.h"
#include "support/list_rows.h"
#include "support/modal_helper.h"
#include "platform/textcodec.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

using namespace qvtest;
using namespace qv;

namespace {


// The demo, its view carrying MS_Description comments on itself and two columns.
class ObjectScriptWindowsE2E : public DefineWindowE2E {
protected:
    explicit ObjectScriptWindowsE2E(const QString& fixture = QStringLiteral("e2e/fixtures/script_view_comments"))
        : DefineWindowE2E({fixture}, true)
    {
    }
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        m_savedUi = TObjectActions::ui();
        m_savedScript = ScriptOption;
        m_savedOption = qvOption;
        qvOption.Encoding = 2; // UTF-8
        TObjectActions::ui().message = [this](const QString& text, int flags) {
            boxes << QString::number(flags) + ":" + text;
            return int(IDOK);
        };
        ListCommandHooks::MessageHook = [this](const QString& text, int flags) { boxes << QString::number(flags) + ":" + text; };
    }
    void TearDown() override
    {
        DefineWindowE2E::TearDown();
        TObjectActions::ui() = m_savedUi;
        ScriptOption = m_savedScript;
        qvOption = m_savedOption;
        ListCommandHooks::MessageHook = nullptr;
        TfrmScriptOption::ExecHook = nullptr;
        ObjectPasteHooks() = PasteHooks();
        CopyObjectList().clear();
        TfrmGrep::ExecHook = nullptr;
        TfrmGrep::MessageHook = nullptr;
    }
    std::string Trouble() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
    static void Click(QWidget* w, const QPoint& at)
    {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        }
        QApplication::processEvents();
    }
    // The list of a type of SalesDemo as a click on its tree node shows it, then a click on the
    // object's name.
    void Choose(const QString& type, const QString& name)
    {
        main.resize(1280, 860);
        main.show();
        QApplication::processEvents();
        QTreeWidgetItem* node = ChildNamed(ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo"), type);
        ASSERT_TRUE(node) << type.toStdString() << Trouble();
        conn->lstTree->scrollToItem(node);
        Click(conn->lstTree->viewport(), conn->lstTree->visualItemRect(node).center());
        QTreeWidgetItem* item = conn->lstObject->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_TRUE(item) << name.toStdString() << Trouble();
        conn->lstObject->scrollToItem(item);
        Click(conn->lstObject->viewport(), conn->lstObject->visualRect(conn->lstObject->indexFromItem(item, 0)).center());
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
    // スクリプト出力 into a folder of its own, the dialog's options set as a user sets them;
    // the text of the one file written.
    QString ScriptOutput(const QString& folder, int schemaMode, bool withDrop, bool viewColumns = false,
                         bool sameName = false)
    {
        const QString out = work.path() + "/" + folder;
        TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
            d->txtDir->setText(out);
            d->chkDir->setChecked(false);
            d->chkSameName->setChecked(sameName);
            d->chkOneScript->setChecked(false);
            d->rdoDatabase->SetItemIndex(qmNever);
            d->rdoOwner->SetItemIndex(schemaMode);
            d->chkGrant->setChecked(false);
            d->chkDrop->setChecked(withDrop);
            d->chkListViewCol->setChecked(viewColumns);
            d->btnOk->click();
            return d->result();
        };
        if (!Run("actScript"))
            return "actScript not enabled";
        QStringList files;
        for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        if (files.size() != 1)
            return "files: " + files.join(", ");
        QFile f(files.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The bytes of a file.
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private:
    TObjectActions::Ui m_savedUi;
    TScriptOption m_savedScript;
    TqvOption m_savedOption;
};

} // namespace

// The view's script: the DROP asks whether the view exists, the CREATE is its stored text under
// the head the options ask for (schema, column list), and the comments of the view and of its
// commented columns follow as statements.
TEST_F(ObjectScriptWindowsE2E, ViewScriptKeepsItsCommentsAndDropsOnlyWhatExists)
{
    Choose("VIEW", "vCustomerOrders");
    const QString text = ScriptOutput("view", qmAlways, true, true);
    EXPECT_EQ(text,
              "IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[vCustomerOrders]'))\r\n"
              "DROP VIEW [dbo].[vCustomerOrders]\r\n"
              "go\r\n"
              "CREATE VIEW [dbo].[vCustomerOrders] ([CustomerCode], [Name], [OrderID], [Total])\r\n"
              "as\r\n"
              "    select c.CustomerCode, c.Name, o.OrderID, o.Total\r\n"
              "    from dbo.Customers c join dbo.Orders o on o.CustomerID = c.CustomerID\r\n"
              "go\r\n"
              "EXEC sp_addextendedproperty N'MS_Description', N'顧客別の受注一覧' , N'schema', N'dbo', N'view', "
              "N'vCustomerOrders'\r\n"
              "go\r\n"
              "EXEC sp_addextendedproperty N'MS_Description', N'顧客コード' , N'schema', N'dbo', N'view', "
              "N'vCustomerOrders', N'column', N'CustomerCode'\r\n"
              "go\r\n"
              "EXEC sp_addextendedproperty N'MS_Description', N'顧客名' , N'schema', N'dbo', N'view', "
              "N'vCustomerOrders', N'column', N'Name'\r\n"
              "go\r\n")
        << Trouble();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The schema option of the output dialog names procedures, functions, triggers and views: always
// qualified, or never.
TEST_F(ObjectScriptWindowsE2E, SchemaOptionNamesProceduresFunctionsAndTriggers)
{
    const QString procedure = "@CustomerID int as\r\n"
                              "    -- one customer's orders, oldest first\r\n"
                              "    select OrderID, Total from dbo.Orders where CustomerID = @CustomerID order by OrderID\r\n"
                              "go\r\n";
    const QString function = "(@Price money) returns money as\r\nbegin\r\n    return @Price * 1.10\r\nend\r\ngo\r\n";
    const QString view = "as\r\n"
                         "    select c.CustomerCode, c.Name, o.OrderID, o.Total\r\n"
                         "    from dbo.Customers c join dbo.Orders o on o.CustomerID = c.CustomerID\r\n"
                         "go\r\n";
    const QString trigger = "on dbo.Customers after update as\r\n"
                            "    update c set UpdatedAt = sysdatetime() from dbo.Customers c join inserted i on "
                            "i.CustomerID = c.CustomerID\r\n"
                            "go\r\n";
    struct Case {
        const char* type;
        const char* name;
        int schemaMode;
        QString text;
    } cases[] = {
        {"PROCEDURE", "GetCustomerOrders", qmAlways, "CREATE PROCEDURE [dbo].[GetCustomerOrders]\r\n" + procedure},
        {"PROCEDURE", "GetCustomerOrders", qmNever, "CREATE PROCEDURE [GetCustomerOrders]\r\n" + procedure},
        {"FUNCTION", "fnTaxIncluded", qmAlways, "CREATE FUNCTION [dbo].[fnTaxIncluded]\r\n" + function},
        {"FUNCTION", "fnTaxIncluded", qmNever, "CREATE FUNCTION [fnTaxIncluded]\r\n" + function},
        {"TRIGGER", "trCustomers_Update", qmAlways, "CREATE TRIGGER [dbo].[trCustomers_Update]\r\n" + trigger},
        {"TRIGGER", "trCustomers_Update", qmNever, "CREATE TRIGGER [trCustomers_Update]\r\n" + trigger},
        {"VIEW", "vCustomerOrders", qmAlways, "CREATE VIEW [dbo].[vCustomerOrders]\r\n" + view},
        {"VIEW", "vCustomerOrders", qmNever, "CREATE VIEW [vCustomerOrders]\r\n" + view},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.schemaMode));
        Choose(c.type, c.name);
        const QString text = ScriptOutput(QStringLiteral("case%1").arg(n++), c.schemaMode, false);
        // A view's comments follow its CREATE.
        EXPECT_EQ(QString(c.type) == "VIEW" ? text.left(c.text.size()) : text, c.text) << Trouble();
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A copy of the view pasted under a new name: the server receives the view under that name and
// the comments of the view and its columns on the copy.
TEST_F(ObjectScriptWindowsE2E, PastedViewKeepsItsCommentsUnderTheNewName)
{
    Choose("VIEW", "vCustomerOrders");
    CopyObjectList().clear();
    ASSERT_TRUE(Run("actCopy"));
    ASSERT_EQ(CopyObjectList().size(), 1) << Trouble();
    ObjectPasteHooks().input = [](QString& name, QString& schema, const QStringList& schemas, bool table, bool&, bool&) {
        EXPECT_FALSE(table);
        EXPECT_TRUE(schemas.contains("dbo"));
        name = "vCustomerOrders2";
        schema = "dbo";
        return true;
    };
    ObjectPasteHooks().message = [this](const QString& text, int flags) { boxes << QString::number(flags) + ":" + text; };
    // While the execution window runs the statements, the main window takes no input.
    QList<bool> mainEnabledDuringRun;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!TfrmDDLExec::OpenWindows().isEmpty())
            mainEnabledDuringRun << main.isEnabled();
    });
    watch.start();
    const qsizetype from = server.logText().size();
    ASSERT_TRUE(Run("actPaste"));
    watch.stop();
    ASSERT_FALSE(mainEnabledDuringRun.isEmpty());
    EXPECT_FALSE(mainEnabledDuringRun.contains(true));
    EXPECT_TRUE(main.isEnabled());
    const QString log = server.logText().mid(from);
    for (const char* sent :
         {"CREATE VIEW [dbo].[vCustomerOrders2]",
          "EXEC sp_addextendedproperty N'MS_Description', N'顧客別の受注一覧' , N'schema', N'dbo', N'view', "
          "N'vCustomerOrders2'",
          "EXEC sp_addextendedproperty N'MS_Description', N'顧客コード' , N'schema', N'dbo', N'view', "
          "N'vCustomerOrders2', N'column', N'CustomerCode'",
          "EXEC sp_addextendedproperty N'MS_Description', N'顧客名' , N'schema', N'dbo', N'view', "
          "N'vCustomerOrders2', N'column', N'Name'"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(sent))) << sent << "\n" << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// 全文検索 over the listed views searches their scripts: a column's comment is found there.
TEST_F(ObjectScriptWindowsE2E, FullTextSearchFindsAViewColumnsComment)
{
    Choose("VIEW", "vCustomerOrders");
    TfrmGrep::MessageHook = [this](const QString& text, int flags) { boxes << QString::number(flags) + ":" + text; };
    TfrmGrep::ExecHook = [](TfrmGrep* d) {
        d->txtGrepWord->setText(QString::fromUtf8("顧客コード"));
        d->btnOk->click();
        return d->result();
    };
    ASSERT_TRUE(Run("actGrep"));
    QStringList found;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
        found << conn->lstObject->topLevelItem(i)->text(0);
    EXPECT_EQ(found, QStringList{"vCustomerOrders"}) << Trouble();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {
// The demo's procedure with an emoji in its comment, and a row of its Products with one in its name.
class ObjectScriptUnheldE2E : public ObjectScriptWindowsE2E {
protected:
    ObjectScriptUnheldE2E() : ObjectScriptWindowsE2E(QStringLiteral("e2e/fixtures/script_unheld")) {}
};
} // namespace

// スクリプト出力 in SHIFT-JIS of a procedure whose text SHIFT-JIS cannot hold asks before the
// file is touched, naming the file, the line and the place of the first such character: UTF-8
// writes the file in UTF-8 with its mark, replacements write "?", キャンセル and Esc leave the
// earlier file of that name as it was (and say nothing more). Files read back byte for byte.
TEST_F(ObjectScriptUnheldE2E, AScriptTheCodePageCannotHoldAsksFirst)
{
    const QString script = QString::fromUtf8("CREATE PROCEDURE [dbo].[GetCustomerOrders]\r\n@CustomerID int as\r\n"
                                             "    -- one customer's orders, oldest first 😀\r\n"
                                             "    select OrderID, Total from dbo.Orders where CustomerID = @CustomerID order by OrderID\r\n"
                                             "go\r\n");
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const QByteArray earlier = sjis.encode(QString::fromUtf8("-- 以前の出力\r\n"));
    struct Case {
        const char* what;
        QString button; // empty: Esc
        QByteArray file;
        QStringList boxes;
    };
    const QList<Case> cases{
        {"UTF-8", "UTF-8で出力(&U)", "\xEF\xBB\xBF" + script.toUtf8(), {"64:スクリプトが出力されました。"}},
        {"replacements", "置き換えて出力(&R)", sjis.encode(script), {"64:スクリプトが出力されました。"}},
        {"cancelled", "キャンセル", earlier, {}},
        {"Esc", {}, earlier, {}},
    };
    qvOption.Encoding = 0; // SHIFT-JIS
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QStringLiteral("unheld%1").arg(++n);
        const QString path = work.path() + "/" + folder + "/GetCustomerOrders.SQL";
        ASSERT_TRUE(QDir().mkpath(work.path() + "/" + folder));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        QString question;
        whenModal([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            ASSERT_TRUE(box);
            question = box->text();
            answerBox(box, c.button);
        });
        boxes.clear();
        Choose("PROCEDURE", "GetCustomerOrders");
        ScriptOutput(folder, qmAlways, false, false, true);
        EXPECT_EQ(question, QString::fromUtf8("GetCustomerOrders.SQL の 3 行目の 44 文字目 の「😀」(U+1F600) は SHIFT-JIS では書けません。\r\n"
                                              "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。"));
        EXPECT_EQ(Bytes(path), c.file);
        EXPECT_EQ(QDir(work.path() + "/" + folder).entryList(QDir::Files | QDir::Hidden), QStringList{"GetCustomerOrders.SQL"});
        EXPECT_EQ(boxes, c.boxes) << Trouble();
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// スクリプト出力 in SHIFT-JIS of a table with its rows in a data file of their own, one row
// holding a character SHIFT-JIS cannot hold, an earlier data file of that name in place: the
// question names the data file (not the file the rows are first written into), its line and the
// place in it. UTF-8 writes the data file in UTF-8 with its mark, replacements write "?";
// キャンセル and Esc leave the earlier data file as it was with nothing beside it, write no
// script of the table, and the closing box names the table among those not written. Files read
// back byte for byte.
TEST_F(ObjectScriptUnheldE2E, TheRowsOfATableTheCodePageCannotHoldAskFirst)
{
    const QString rows = QString::fromUtf8(
        "SET IDENTITY_INSERT [Products] ON\r\ngo\r\n"
        "INSERT INTO [Products]\r\n ([ProductID],[ProductCode],[Name],[UnitPrice],[Weight],[Picture],[Discontinued])\r\n"
        " VALUES(1,'TEA-001',N'緑茶 ティーバッグ 50袋',980,0.25,NULL,0)\r\ngo\r\n"
        "INSERT INTO [Products]\r\n ([ProductID],[ProductCode],[Name],[UnitPrice],[Weight],[Picture],[Discontinued])\r\n"
        " VALUES(2,'TEA-002',N'ほうじ茶 😀 200g',1200,0.2,0x89504E470D0A1A0A,0)\r\ngo\r\n"
        "INSERT INTO [Products]\r\n ([ProductID],[ProductCode],[Name],[UnitPrice],[Weight],[Picture],[Discontinued])\r\n"
        " VALUES(3,'CUP-010',N'湯呑み（有田焼）',3500,0.35,NULL,1)\r\ngo\r\n"
        "SET IDENTITY_INSERT [Products] OFF\r\ngo\r\n");
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const QByteArray earlier = sjis.encode(QString::fromUtf8("-- 以前のデータ\r\n"));
    const QString notWritten = QString::fromUtf8("48:0 件のスクリプトが出力されました。\r\n"
                                                 "次のオブジェクトのスクリプトを出力できませんでした。\r\n"
                                                 "dbo.Products: データの出力をキャンセルしました: ");
    struct Case {
        const char* what;
        QString button; // empty: Esc
        QByteArray file;
        bool written; // the table's script is written and the run says so
    };
    const QList<Case> cases{
        {"UTF-8", "UTF-8で出力(&U)", "\xEF\xBB\xBF" + rows.toUtf8(), true},
        {"replacements", "置き換えて出力(&R)", sjis.encode(rows), true},
        {"cancelled", "キャンセル", earlier, false},
        {"Esc", {}, earlier, false},
    };
    ASSERT_TRUE(sjis.encode(rows).contains("N'\x82\xd9\x82\xa4\x82\xb6\x92\x83 ? 200g'")); // the one "?"
    qvOption.Encoding = 0; // SHIFT-JIS
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = work.path() + QStringLiteral("/rows%1").arg(++n);
        const QString dataFolder = out + "/SalesDemo/dbo/DATA";
        const QString data = dataFolder + "/Products.SQL";
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        {
            QFile f(data);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        QString question;
        QStringList asked; // the data folder while the question is shown
        whenModal([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            ASSERT_TRUE(box);
            question = box->text();
            asked = QDir(dataFolder).entryList(QDir::Files | QDir::Hidden);
            answerBox(box, c.button);
        });
        boxes.clear();
        Choose("TABLE", "Products");
        TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
            d->txtDir->setText(out);
            d->chkDir->setChecked(false);
            d->chkSameName->setChecked(true);
            d->chkOneScript->setChecked(false);
            d->rdoDatabase->SetItemIndex(qmNever);
            d->chkGrant->setChecked(false);
            d->chkDrop->setChecked(false);
            d->chkIndex->setChecked(false);
            d->chkInsert->setChecked(true);
            d->rdoInsert->SetItemIndex(pmSeparateFolder); // the rows in a DATA folder of their own
            d->btnOk->click();
            return d->result();
        };
        ASSERT_TRUE(Run("actScript")) << Trouble();
        EXPECT_EQ(question, QString::fromUtf8("Products.SQL の 9 行目の 28 文字目 の「😀」(U+1F600) は SHIFT-JIS では書けません。\r\n"
                                              "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。"));
        // The rows go into a file beside the data file first; the question names the data file.
        ASSERT_EQ(asked.size(), 2) << asked.join(", ").toStdString();
        EXPECT_EQ(asked.first(), "Products.SQL");
        EXPECT_TRUE(asked.last().startsWith("Products.SQL.")) << asked.last().toStdString();
        EXPECT_EQ(Bytes(data), c.file);
        QStringList files;
        for (QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << QDir(out).relativeFilePath(it.next());
        files.sort();
        const QStringList expected = c.written ? QStringList{"Products.SQL", "SalesDemo/dbo/DATA/Products.SQL"}
                                               : QStringList{"SalesDemo/dbo/DATA/Products.SQL"};
        EXPECT_EQ(files, expected);
        EXPECT_EQ(boxes, QStringList{c.written ? QString::fromUtf8("64:スクリプトが出力されました。") : notWritten + data})
            << Trouble();
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The procedure window's compile with the source history on, in SHIFT-JIS, of a procedure whose
// source SHIFT-JIS cannot hold: the question comes before the history file is written (the
// history before the change: before the change is sent). UTF-8 writes the history file in UTF-8
// with its mark, replacements write "?"; キャンセル and Esc write no history file, and the
// change goes ahead without it.
TEST_F(ObjectScriptUnheldE2E, TheSourceHistoryTheCodePageCannotHoldAsksFirst)
{
    main.resize(1280, 860);
    main.show();
    QWidget* opened = conn->OpenObject(ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders", omSource, false, 0, QString());
    auto* w = qobject_cast<TfrmSourceBase*>(opened);
    ASSERT_TRUE(w) << Trouble();
    main.AddChildWindow(w);
    const QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
    ASSERT_EQ(lines.size(), 7) << Trouble();

    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const QString source = QString::fromUtf8("CREATE PROCEDURE [GetCustomerOrders]\r\n@CustomerID int as\r\n"
                                             "    -- one customer's orders, oldest first 😀\r\n"
                                             "    select OrderID, Total from dbo.Orders where CustomerID = @CustomerID order by OrderID\r\n"
                                             "go\r\n");
    struct Case {
        const char* what;
        bool before;    // the history before the change, else after it
        QString button; // empty: Esc
        QByteArray file; // empty: none
    };
    const QList<Case> cases{
        {"before, UTF-8", true, "UTF-8で出力(&U)", "\xEF\xBB\xBF" + source.toUtf8()},
        {"before, replacements", true, "置き換えて出力(&R)", sjis.encode(source)},
        {"before, cancelled", true, "キャンセル", {}},
        {"before, Esc", true, {}, {}},
        {"after, UTF-8", false, "UTF-8で出力(&U)", "\xEF\xBB\xBF" + source.toUtf8()},
        {"after, cancelled", false, "キャンセル", {}},
    };
    qvOption.Encoding = 0; // SHIFT-JIS
    ScriptOption.Database = qmNever; // the history is the script as the script output options write it
    ScriptOption.Owner = qmDiffOwner;
    qvOption.SaveBeforeSrcDialog = qvOption.SaveAfterSrcDialog = false;
    qvOption.SaveBeforeSrcRenum = qvOption.SaveAfterSrcRenum = false;
    qvOption.SaveBeforeSrcHead = qvOption.SaveAfterSrcHead = false;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString history = work.path() + QStringLiteral("/history%1").arg(++n);
        qvOption.SaveBeforeSrc = c.before;
        qvOption.SaveAfterSrc = !c.before;
        (c.before ? qvOption.SaveBeforeSrcDir : qvOption.SaveAfterSrcDir) = history;
        QStringList changed = lines;
        const QString change = QStringLiteral(" -- change %1").arg(n);
        changed[5] += change;
        w->fraMemo->txtSQL->Lines().Assign(changed);
        const qsizetype mark = server.logText().size();
        QString question;
        bool sentFirst = true, filedFirst = true; // at the question: the change sent, a file written
        whenModal([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            ASSERT_TRUE(box);
            question = box->text();
            sentFirst = server.logText().mid(mark).contains(change);
            filedFirst = QDirIterator(history, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories).hasNext();
            answerBox(box, c.button);
        });
        boxes.clear();
        w->actCompile->trigger();
        EXPECT_EQ(question, QString::fromUtf8("3 行目の 44 文字目 の「😀」(U+1F600) は SHIFT-JIS では書けません。\r\n"
                                              "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。"));
        EXPECT_EQ(sentFirst, !c.before);
        EXPECT_FALSE(filedFirst);
        EXPECT_TRUE(server.logText().mid(mark).contains(change)) << server.logText().mid(mark).toStdString();
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8("コンパイルは正常に終了しました。")}) << Trouble();
        QStringList files;
        for (QDirIterator it(history, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << QDir(history).relativeFilePath(it.next());
        EXPECT_EQ(files, c.file.isEmpty() ? QStringList() : QStringList{"dbo/PROCEDURE/GetCustomerOrders.sql"});
        if (!c.file.isEmpty())
            EXPECT_EQ(Bytes(history + "/dbo/PROCEDURE/GetCustomerOrders.sql"), c.file);
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
