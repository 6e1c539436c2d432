// A procedure, trigger or view renamed on the source page of its window, end to end: logged on to
// the TDS test server through the FreeTDS ODBC driver, SalesDemo's dbo.GetCustomerOrders (which
// SalesReaders may execute), its disabled trigger dbo.trCustomers_Update or its indexed view
// dbo.vCustomerOrders (which SalesReaders may select from) opened in the main window, the name in
// its CREATE replaced, 作成 clicked and the real boxes answered by an event;
// what the server received read in its statement log. The fixture answers the reads of the new
// name as those of the old one, and the re-create check's read of the old name finds nothing once
// the re-create has run.
#include "shell/main_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/source_base.h"
#include "services/qvstrings.h"
#include "sql/memo_frame.h"
#include "tables/view_window.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include "services/options.h"
#include "services/textfiles.h"
#include "platform/textcodec.h"

#include <QDirIterator>
#include <QListWidget>
#include <QMessageBox>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kCompiled = QString::fromUtf8("コンパイルは正常に終了しました。");
const QString kCompileError = QString::fromUtf8("コンパイルエラーが発生しました。");

// A module of dbo and the schema and name its source page's CREATE gives it.
struct Renamed {
    const char* what;
    int type;
    QString name;                // as the catalog gives it
    QString newSchema, newName;  // as the catalog gives them after the rename
    QString kind;                // of the drop and the CREATE
    QStringList kept;            // what the drop took, put back on the new name, in order
};

struct SourceRenamedE2E : HistoryRecreateE2E {
    SourceRenamedE2E() : HistoryRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/source_renamed")}) {}

    // SalesDemo's dbo module `name` of the kind `type` opened on its source page.
    TfrmDefine* OpenOnSource(int type, const QString& name)
    {
        return OpenOnSourcePage(type, "dbo", name);
    }
    // The module `c.name` of dbo opened on its source page, its CREATE given the new schema and
    // name, compiled twice (the second time as the window shows it after the first).
    void RenameAndCompileTwice(const Renamed& c)
    {
        SCOPED_TRACE(c.what);
        SourceHistoryFiles(history, true); // an earlier case's
        TfrmDefine* w = OpenOnSource(c.type, c.name);
        ASSERT_TRUE(w) << Problems();
        const QString was = "[dbo]." + QuoteIdentifier(c.name, true),
                      is = QuoteIdentifier(c.newSchema, true) + "." + QuoteIdentifier(c.newName, true);
        // The view window's drop is its script's.
        const QString drop = c.type == ObjType::View ? QString("DROP VIEW ") : "drop " + c.kind.toLower() + " ";
        // A view's CREATE is the stored text's own, in its letter case.
        const QString create = (c.type == ObjType::View ? "create " + c.kind.toLower() : "CREATE " + c.kind) + " " + is;
        // The source windows say that the compile went through in a box; the view window's run log says it.
        const QStringList done = c.type == ObjType::View ? QStringList{} : QStringList{kCompiled};
        // A view's page shows its text as stored: its header names it dbo.vCustomerOrders.
        ReplaceInSource(w, c.type == ObjType::View ? "dbo." + c.name : was, is);
        QString log = Apply(w);
        QStringList keptUnderFormerName;
        for (const QString& k : c.kept)
            keptUnderFormerName << QString(k).replace(is, was).replace("N'" + c.newName + "'", "N'" + c.name + "'");
        ExpectInOrder(log,
                      QStringList{"begin transaction request", drop + was, create} + c.kept +
                          QStringList{"object_id(N'" + is + "')", "commit request"},
                      keptUnderFormerName, "first compile");
        EXPECT_EQ(shown, done) << Problems();
        const qsizetype commit = log.indexOf("commit request");
        ASSERT_GE(commit, 0) << Problems();
        EXPECT_FALSE(log.left(commit).contains("rollback request")) << log.toStdString();
        const QString reads = log.mid(commit);
        EXPECT_TRUE(reads.contains(is)) << reads.toStdString();
        EXPECT_FALSE(reads.contains(was)) << reads.toStdString();
        if (c.newName != c.name)
            EXPECT_FALSE(reads.contains(c.name)) << reads.toStdString();
        EXPECT_EQ(w->txtName->text(), c.newName);
        EXPECT_EQ(w->cmbSchema->currentText(), c.newSchema);
        EXPECT_TRUE(w->windowTitle().contains(c.newSchema + "." + c.newName)) << w->windowTitle().toStdString();
        EXPECT_FALSE(w->windowTitle().contains("dbo." + c.name)) << w->windowTitle().toStdString();
        EXPECT_FALSE(w->Modified()) << Problems();
        ASSERT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains(create))
            << w->fraMemo->txtSQL->Lines().GetTextStr().toStdString();
        saveGrab(w, "source_renamed_" + c.kind.toLower() + "_" + c.newSchema);
        // The source history: before, the module under its former name; after, under its new one.
        const SourceHistoryPair saved = TakeSourceHistoryPair(history);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.beforePath, "dbo/" + c.kind + "/" + SafeFileName(c.name) + ".sql");
        EXPECT_EQ(saved.afterPath, SafeFileName(c.newSchema) + "/" + c.kind + "/" + SafeFileName(c.newName) + ".sql");
        EXPECT_TRUE(saved.after.contains("CREATE " + c.kind + " " + QuoteIdentifier(c.newName, true))) << saved.after.toStdString();

        // A second compile of the source page as the window shows it now.
        w->SetModified(true);
        log = Apply(w);
        ExpectInOrder(log,
                      QStringList{"begin transaction request", drop + is, create} + c.kept +
                          QStringList{"commit request"},
                      {was}, "second compile");
        EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
        EXPECT_EQ(shown, done) << Problems();
        w->close();
    }
    // What the server received since `from` (raw log offsets), each statement's "[n] db> " prefix off.
    QString Received(qsizetype from) const { return WithoutPrompts(server.rawLogText().mid(from)); }
};

} // namespace

// A procedure, a trigger and a view renamed on their source pages: the drop is of the loaded name,
// the text creates the new one, what the drop took (SalesReaders' EXECUTE, the trigger's disabled
// state, the view's index with its property and SalesReaders' SELECT) is put back on the new name,
// and the check before COMMIT reads the module under the name it has
// now and commits. The window then reads the module under its new name (never the old one again):
// the name box and the caption show it, and a second 作成 drops and creates the new name.
TEST_F(SourceRenamedE2E, AModuleRenamedOnItsSourcePageIsReadAndCompiledUnderItsNewName)
{
    const Renamed cases[] = {
        {"a procedure, a bracket in its new name", ObjType::Procedure, "GetCustomerOrders", "dbo", "GetCustomer]Orders", "PROCEDURE",
         {"GRANT EXECUTE ON [dbo].[GetCustomer]]Orders] TO [SalesReaders]"}},
        {"a disabled trigger, a blank and Japanese in its new name", ObjType::Trigger, "trCustomers_Update", "dbo",
         QString::fromUtf8("trCustomers 更新"), "TRIGGER", {QString::fromUtf8("DISABLE TRIGGER [dbo].[trCustomers 更新] ON [dbo].[Customers]")}},
        // The view's index and SalesReaders' SELECT go with the drop: both come back on the new name.
        {"an indexed view, a blank at the start, a bracket and Japanese in its new name", ObjType::View, "vCustomerOrders", "dbo",
         QString::fromUtf8(" vCustomer]注文"), "VIEW",
         {QString::fromUtf8("CREATE UNIQUE CLUSTERED INDEX [CX_vCustomerOrders] ON [dbo].[ vCustomer]]注文] ([CustomerCode])"),
          QString::fromUtf8("EXEC sp_addextendedproperty @name = N'Purpose', @value = N'lookup', @level0type = N'SCHEMA', "
                            "@level0name = N'dbo', @level1type = N'VIEW', @level1name = N' vCustomer]注文', @level2type = N'INDEX', "
                            "@level2name = N'CX_vCustomerOrders'"),
          QString::fromUtf8("GRANT SELECT ON [dbo].[ vCustomer]]注文] TO [SalesReaders]")}},
    };
    for (const auto& c : cases)
        RenameAndCompileTwice(c);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The procedure moved to the schema Reports on its source page (its name kept): the check reads
// it in Reports, where its schema is the change; the schema box and the caption show Reports and a
// second 作成 addresses [Reports].[GetCustomerOrders].
TEST_F(SourceRenamedE2E, AProcedureMovedToAnotherSchemaOnItsSourcePageIsReadThere)
{
    RenameAndCompileTwice({"a procedure moved to Reports", ObjType::Procedure, "GetCustomerOrders", "Reports", "GetCustomerOrders",
                           "PROCEDURE", {"GRANT EXECUTE ON [Reports].[GetCustomerOrders] TO [SalesReaders]"}});
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The indexed view moved to the schema Reports on its source page (its name kept), on a server
// where nothing was renamed before: its index and SalesReaders' SELECT come back in Reports, the
// check reads it there, the schema box and the caption show Reports and a second 作成 addresses
// [Reports].[vCustomerOrders].
TEST_F(SourceRenamedE2E, AViewMovedToAnotherSchemaOnItsSourcePageIsReadThere)
{
    RenameAndCompileTwice({"an indexed view moved to Reports", ObjType::View, "vCustomerOrders", "Reports", "vCustomerOrders", "VIEW",
                           {"CREATE UNIQUE CLUSTERED INDEX [CX_vCustomerOrders] ON [Reports].[vCustomerOrders] ([CustomerCode])",
                            "GRANT SELECT ON [Reports].[vCustomerOrders] TO [SalesReaders]"}});
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The procedure renamed to a name another procedure has: the server refuses the CREATE, its error
// is listed under the editor and the box says the compile failed; the run is rolled back (the
// procedure is not left dropped), the window keeps its name and the edit. 作成 again after the
// failure sends the drop and the CREATE once each, not twice.
TEST_F(SourceRenamedE2E, ARenameToANameAlreadyTakenShowsTheServersErrorAndChangesNothing)
{
    auto* w = qobject_cast<TfrmSourceBase*>(OpenOnSource(ObjType::Procedure, "GetCustomerOrders"));
    ASSERT_TRUE(w) << Problems();
    ReplaceInSource(w, "[dbo].[GetCustomerOrders]", "[dbo].[GetOrders]");
    for (const char* what : {"first compile", "the retry"}) {
        const QString log = Apply(w);
        ExpectInOrder(log,
                      {"begin transaction request", "drop procedure [dbo].[GetCustomerOrders]",
                       "CREATE PROCEDURE [dbo].[GetOrders]", "rollback request"},
                      {"commit request", "GRANT EXECUTE"}, what);
        EXPECT_EQ(log.count("drop procedure [dbo].[GetCustomerOrders]"), 1) << what << log.toStdString();
        EXPECT_EQ(log.count("CREATE PROCEDURE [dbo].[GetOrders]"), 1) << what << log.toStdString();
        ASSERT_EQ(shown.size(), 1) << what << Problems();
        EXPECT_TRUE(shown.at(0).startsWith(kCompileError)) << what << Problems();
        ASSERT_TRUE(w->ErrorsShown()) << what;
        EXPECT_TRUE(w->lstError->item(0)->text().contains("There is already an object named 'GetOrders' in the database."))
            << what << w->lstError->item(0)->text().toStdString();
        EXPECT_EQ(w->txtName->text(), "GetCustomerOrders") << what;
        EXPECT_TRUE(w->Modified()) << what << ": the window keeps the edit";
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// SalesDemo's view vCustomerOrders with its INSTEAD OF trigger trV.
struct ViewWithTriggerRenamedE2E : BoxedRecreateE2E {
    ViewWithTriggerRenamedE2E() : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/view_trigger_unreadable")}) {}
};

} // namespace

// The view renamed on its source page while a trigger is on it: the trigger's script names the view
// it is on, so the apply stops before anything is sent (no transaction, no drop), its message naming
// the trigger; the window keeps its name and the edit. A new schema and a change of letter case alone
// are renames too, and 作成 again stops the same way.
TEST_F(ViewWithTriggerRenamedE2E, AViewWithATriggerRenamedOnItsSourcePageStopsBeforeAnythingIsSent)
{
    auto* w = qobject_cast<TfrmView*>(OpenInMain(ObjType::View, "SalesDemo", "dbo", "vCustomerOrders", omSource));
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
    const struct {
        const char* what;
        QString header;
    } cases[] = {
        {"a new name", QString::fromUtf8("create view dbo.[ v]]注文] as")},
        {"a new schema", "create view [Reports].vCustomerOrders as"},
        {"a change of letter case", "create view dbo.vcustomerorders as"},
    };
    for (const auto& c : cases)
        for (const char* attempt : {"first", "again"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + attempt);
            w->fraMemo->txtSQL->Lines().Assign({c.header, "select c.CustomerCode, c.Name from dbo.Customers c"});
            w->SetModified(true);
            errors.clear();
            const QString log = Apply(w);
            for (const char* absent : {"begin transaction request", "DROP VIEW", "create view", "commit request", "rollback request"})
                EXPECT_FALSE(log.contains(absent, Qt::CaseInsensitive)) << absent << "\n" << log.toStdString();
            ASSERT_EQ(errors.size() + shown.size(), 1) << Problems();
            const QString message = errors.isEmpty() ? shown.first() : errors.first();
            EXPECT_TRUE(message.startsWith(QString::fromUtf8("ビューの名前またはスキーマを変えると、次のトリガーを作り直せません。\r\n"
                                                             "・[dbo].[trV]\r\n")))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf8("オブジェクトは変更されていません。"))) << message.toStdString();
            EXPECT_EQ(w->txtName->text(), "vCustomerOrders");
            EXPECT_EQ(w->cmbSchema->currentText(), "dbo");
            EXPECT_TRUE(w->Modified());
            EXPECT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().startsWith(c.header));
        }
}
