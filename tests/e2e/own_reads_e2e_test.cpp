// The program's own catalog reads leave the shared session where the user has it, end to end
// through FreeTDS against the TDS test server: the user's SQL window works in auda (or, on a
// server whose database names are case-sensitive, in salesdemo), and windows of
// SalesDemo open on the same session (the table, view and procedure windows, the grant window, the
// SQL window's palette with its object list, columns and reverse search, the script name table
// window and the procedure run window). Each reads in SalesDemo
// by naming it and leaves the session in auda: the user's next run finds it there (the window's
// own "use [auda]" is sent from auda) and its statement runs in auda, as the server's log says;
// the session, the SQL window's database box and the status bar all stay on auda.
#include "define_window_e2e_helper.h"
#include "tools_e2e_helper.h"

#include "services/object_types.h"
#include "shell/main_window.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/script_names_window.h"
#include "connection/script_output_options.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "sql/memo_frame.h"
#include "sql/memo_palette.h"
#include "sql/exec_proc_window.h"
#include "sql/sql_window.h"
#include "tables/table_window.h"
#include "controls/grid/string_grid.h"
#include "tools/grant/grant_window.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>

using namespace qv;

namespace {

struct OwnReadsE2E : qvtest::ToolsE2E {
    explicit OwnReadsE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/own_reads")},
                         const QStringList& serverArgs = {})
        : ToolsE2E(folders, serverArgs)
    {
    }
    void TearDown() override
    {
        TfrmScriptOption::ExecHook = nullptr;
        TfrmNameTable::ExecHook = nullptr;
        ToolsE2E::TearDown();
    }
    // Types the text into the SQL window's editor and presses F5.
    void Run(TfrmSQL* w, const QString& text)
    {
        w->txtSQL->Lines().Assign(QStringList{text});
        w->txtSQL->SetModified(true);
        w->txtSQL->setFocus();
        try {
            qvtest::pressKey(w->txtSQL, Qt::Key_F5);
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
    }
    // The user works in `here`; each window of SalesDemo reads its catalog and leaves the session
    // there.
    void ReadsLeaveTheSessionIn(const QString& here);
};

// A server whose databases compare as under a case-sensitive collation, with a database
// "salesdemo" beside the demo's "SalesDemo".
struct CaseNamedReadsE2E : OwnReadsE2E {
    CaseNamedReadsE2E()
        : OwnReadsE2E({QStringLiteral("e2e/fixtures/own_reads"), QStringLiteral("e2e/fixtures/case_named_databases")},
                      {QStringLiteral("--case-sensitive-names")})
    {
    }
};

} // namespace

TEST_F(OwnReadsE2E, AWindowsOwnReadsLeaveTheSessionWhereItIs) { ReadsLeaveTheSessionIn("auda"); }

// Under a case-sensitive collation "salesdemo" is another database than "SalesDemo": a read of
// SalesDemo's catalog from there names SalesDemo and comes back to salesdemo.
TEST_F(CaseNamedReadsE2E, AWindowsOwnReadsLeaveTheSessionInADatabaseNamedInAnotherCase)
{
    ReadsLeaveTheSessionIn("salesdemo");
}

void OwnReadsE2E::ReadsLeaveTheSessionIn(const QString& here)
{
    main.action(QStringLiteral("actViewSQL"))->trigger();
    TfrmSQL* w = Child<TfrmSQL>();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->resize(1100, 760);
    Run(w, "use " + here);
    ASSERT_EQ(Current(), here) << Faults().toStdString();
    const QString inHere = QStringLiteral("127.0.0.1,%1 . %2 に接続中").arg(QString::number(server.port()), here);
    TqvObjectPalette* pal = w->fraMemo->palette;
    const QString root = pal->trvObject->topLevelItem(0)->text(0);
    struct Case {
        const char* what;
        std::function<bool()> open; // false: the window did not open
    };
    const QList<Case> cases = {
        {"table window", [&] { return OpenInMain<QWidget>(ObjType::Table, "SalesDemo", "dbo", "Customers") != nullptr; }},
        {"view window", [&] { return OpenInMain<QWidget>(ObjType::View, "SalesDemo", "dbo", "vCustomerOrders") != nullptr; }},
        {"procedure window", [&] { return OpenInMain<QWidget>(ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders") != nullptr; }},
        {"grant window",
         [&] {
             Select("TABLE", {"Customers"});
             TriggerObjectCommand("actGrant");
             auto* grant = Child<TfrmGrant>();
             QCoreApplication::processEvents();
             if (!grant || grant->lstUser->topLevelItemCount() == 0)
                 return false;
             // A principal chosen: its own permissions are read.
             bool chosen = false;
             for (int i = 0; i < grant->lstUser->topLevelItemCount(); ++i)
                 if (grant->lstUser->topLevelItem(i)->text(0) == "Tanaka") {
                     grant->lstUser->setCurrentItem(grant->lstUser->topLevelItem(i));
                     grant->lstUser->topLevelItem(i)->setSelected(true);
                     chosen = true;
                 }
             return chosen && grant->lstGrant->topLevelItemCount() > 0;
         }},
        {"palette: the object list and a table's columns",
         [&] {
             // The tree of every database, chosen as the user does.
             pal->cmbTree->setCurrentIndex(0);
             emit pal->cmbTree->activated(0);
             if (QTreeWidgetItem* db = pal->FindNode({root, "SalesDemo"}))
                 db->setExpanded(true);
             QTreeWidgetItem* tables = pal->FindNode({root, "SalesDemo", "TABLE"});
             EXPECT_TRUE(tables) << root.toStdString();
             if (!tables)
                 return false;
             tables->setExpanded(true);
             QTreeWidgetItem* customers = pal->FindNode({root, "SalesDemo", "TABLE", "dbo.Customers"});
             EXPECT_TRUE(customers) << tables->childCount();
             if (!customers)
                 return false;
             customers->setExpanded(true);
             EXPECT_EQ(customers->childCount(), 12);
             return customers->childCount() == 12;
         }},
        {"script name table window",
         [&] {
             // From the script options of a SalesDemo table, the name table SalesDemo.dbo.NAMES.
             Select("TABLE", {"Customers"});
             bool shown = false;
             TfrmNameTable::ExecHook = [&](TfrmNameTable* t) {
                 shown = t->cmbDatabase->currentText() == "SalesDemo" && t->LayoutOk();
                 EXPECT_TRUE(shown) << t->cmbDatabase->currentText().toStdString();
                 return 0;
             };
             TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
                 d->show();
                 d->cmbNameTable->setEditText("SalesDemo.dbo.NAMES");
                 qvtest::clickWidget(d->btnNameTable);
                 return 0; // the options closed with Esc: no script
             };
             TriggerObjectCommand("actScript");
             TfrmScriptOption::ExecHook = nullptr;
             TfrmNameTable::ExecHook = nullptr;
             return shown;
         }},
        {"procedure run window",
         [&] {
             Select("PROCEDURE", {"GetCustomerOrders"});
             TriggerObjectCommand("actExec");
             auto* proc = Child<TfrmExecProc>();
             if (!proc || proc->lstParam->topLevelItemCount() < 2)
                 return false;
             proc->SetParamValue(1, "1");
             proc->btnExec->trigger();
             const bool ran = proc->ExecStatus == TExecStatus::esEndComplite;
             proc->close();
             return ran;
         }},
        {"palette: the reverse search over every database",
         [&] {
             w->fraMemo->ExpandCategory(w->fraMemo->cpnlRefSearch);
             pal->cmbList->setCurrentIndex(0);
             pal->txtListSearch->setText("id");
             pal->btnListSearch->click();
             return pal->lstObject->topLevelItemCount() > 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.open()) << Faults().toStdString();
        QCoreApplication::processEvents();

        const QStringList read = SentSince(0);
        // The window read SalesDemo's catalog by naming it, from where the user is.
        EXPECT_TRUE(std::any_of(read.begin(), read.end(),
                                [&](const QString& x) { return x.startsWith(here + "> use [SalesDemo]"); }))
            << read.join("\n").toStdString();
        EXPECT_EQ(Current(), here) << Faults().toStdString();
        const qsizetype mark = server.logText().size();
        w->activateWindow();
        Run(w, "update t set note = N'wrongdb' where id = 2");
        // The window's own switch to its database box's database finds the session there already.
        EXPECT_EQ(SentSince(mark),
                  (QStringList{here + "> use [" + here + "]", here + "> update t set note = N'wrongdb' where id = 2"}));
        EXPECT_EQ(Current(), here);
        EXPECT_EQ(w->cmbDatabase->currentText(), here);
        EXPECT_EQ(main.stsMain()->panelText(0), inHere);
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
        errors.clear();
    }
}

// Where the session already is in the window's database, its catalog reads go without a "use"
// line: a table window opened from the object list while the user works in SalesDemo sends each
// of its reads once, prepared, and nothing else, and the session stays in SalesDemo.
TEST_F(OwnReadsE2E, AWindowOpenedInTheSessionsDatabaseSendsItsReadsWithoutAUseLine)
{
    main.action(QStringLiteral("actViewSQL"))->trigger();
    TfrmSQL* w = Child<TfrmSQL>();
    ASSERT_TRUE(w) << Faults().toStdString();
    Run(w, "use SalesDemo");
    ASSERT_EQ(Current(), "SalesDemo") << Faults().toStdString();
    Select("TABLE", {"Customers"});
    QTreeWidgetItem* item = conn->lstObject->currentItem();
    ASSERT_TRUE(item);
    const qsizetype mark = server.logText().size();
    emit conn->lstObject->itemDoubleClicked(item, 0);
    auto* table = Child<TfrmTable>();
    ASSERT_TRUE(table) << Faults().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(table->grdColumn->Cells(1, 1), "CustomerID") << Faults().toStdString();

    const QStringList sent = SentSince(mark);
    const std::string all = sent.join("\n").toStdString();
    qsizetype reads = 0, prepared = 0;
    for (const QString& s : sent) {
        EXPECT_FALSE(s.contains(QRegularExpression("^[^\n>]*> use \\["))) << all;
        reads += s.startsWith("SalesDemo> ") ? 1 : 0;
        prepared += s == "procedure call sp_prepexec" ? 1 : 0;
    }
    EXPECT_GT(reads, 5) << all;
    EXPECT_EQ(prepared, reads) << all;
    EXPECT_EQ(Current(), "SalesDemo");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    table->close();
}
