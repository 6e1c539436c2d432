// The check before COMMIT of every re-create, end to end: logged on to the TDS test server through
// the FreeTDS ODBC driver, each window that drops and creates (view, procedure, trigger, index,
// constraint, table, sequence, synonym, role, user, schema, login) applies a change of the user's
// with 作成. The fixture answers the catalog read of the object before anything is sent with the
// object as it is, and the same read after the re-create with a difference the user did not make.
// The run is rolled back, never committed, a real message box names the property that would have
// been lost (what the user's change covers is not named), and the window keeps the change. A
// second apply reads the object as the re-create leaves it both times and commits.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "platform/db/connection.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/constraint_window.h"
#include "objects/index_window.h"
#include "sql/memo_frame.h"
#include "sql/sql_window.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "controls/grid/string_grid.h"
#include "define_window_e2e_helper.h"
#include "boxed_recreate_e2e_helper.h"
#include "support/modal_helper.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabBar>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct RecreateCheckE2E : BoxedRecreateE2E {
    RecreateCheckE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_check")) {}
    BackupDataOn backupData;
};

struct ViewColumnCheckE2E : BoxedRecreateE2E {
    ViewColumnCheckE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_check_columns")) {}
};

struct CheckCase {
    const char* what;
    int type;
    const char* schema;
    const char* name;
    const char* table;
    std::function<void(TfrmDefine*)> change;
    QStringList named;    // the properties the box names (as its lines write them)
    QStringList notNamed; // what the user's change covers
};

} // namespace

TEST_F(RecreateCheckE2E, ADifferenceTheUserDidNotMakeRollsTheRecreateBackAndIsNamed)
{
    const auto fillFactor = [](TfrmDefine* w) {
        auto* index = qobject_cast<TfrmIndex*>(w);
        ASSERT_TRUE(index);
        clickWidget(index->chkFillFactor, index->chkFillFactor->rect().center());
        index->txtFillFactorPercent->setText("80");
    };
    const CheckCase cases[] = {
        {"view", ObjType::View, "dbo", "vCustomerOrders", "", CommentInFrontOfSource,
         {"・module [vCustomerOrders]: uses_quoted_identifier：1 → 0"}, {"definition"}},
        {"procedure", ObjType::Procedure, "dbo", "GetCustomerOrders", "", CommentInFrontOfSource,
         {"・module [GetCustomerOrders]: uses_ansi_nulls：1 → 0"}, {}},
        {"trigger", ObjType::Trigger, "dbo", "trCustomers_Update", "Customers", CommentInFrontOfSource,
         {"・trigger [trCustomers_Update] event UPDATE: is_first：1 → 0"}, {}},
        {"index", ObjType::Index, "dbo", "IX_Orders_CustomerID", "Orders", fillFactor,
         {"・index [IX_Orders_CustomerID] partition 1: data_compression：2 → 0", "・table: lock_escalation：2 → 0"},
         {"fill_factor"}},
        // The table's change covers no index: the index's fill factor counts as well.
        {"table", ObjType::Table, "dbo", "Orders", "", ThirdColumnToBigint,
         {"・index [IX_Orders_CustomerID] partition 1: data_compression：2 → 0",
          "・index [IX_Orders_CustomerID]: fill_factor：0 → 80", "・table: lock_escalation：2 → 0"},
         {"テーブルの再作成中にエラー"}},
        {"constraint", ObjType::Constraint, "dbo", "CK_Products_UnitPrice", "",
         [](TfrmDefine* w) {
             static_cast<TfrmConst*>(w)->SetCheckText("[UnitPrice] >= 1");
             w->SetModified(true);
             w->UpdateActions();
         },
         // The expression is the change; NOT FOR REPLICATION, written back as read, is not.
         {"・extended property [CK_Products_UnitPrice] [Note]：（あり） → （なし）",
          "・extended property [CK_Products_UnitPrice] [Note]: base_type：nvarchar → （なし）",
          "・constraint [CK_Products_UnitPrice]: is_not_for_replication：1 → 0"},
         {"definition"}},
        {"sequence", ObjType::Sequence, "dbo", "OrderNumbers", "", CommentInFrontOfSource,
         {"・sequence: current_value：1500 → 1001"}, {"start_value"}},
        {"synonym", ObjType::Synonym, "dbo", "Kokyaku", "", CommentInFrontOfSource,
         {"・permission GRANT SELECT on [Kokyaku] to [Tanaka]：（あり） → （なし）"}, {}},
        {"role", ObjType::Role, "dbo", "SalesReaders", "", CommentInFrontOfSource, {"・has member [Tanaka]：（あり） → （なし）"}, {"sid"}},
        // The user mapped to another login with real keys on the source page (a comment alone
        // is no change of a user's script).
        {"user", ObjType::User, "", "Tanaka", "",
         [](TfrmDefine* w) {
             ShowSourcePage(w);
             EditScriptLine(w, "FOR LOGIN [Tanaka]", 33, 6, "Suzuki");
         },
         {"・member of [SalesReaders]：（あり） → （なし）"}, {"sid"}},
        {"schema", ObjType::OwnSchema, "", "Reports", "", CommentInFrontOfSource,
         {"・permission GRANT SELECT to [Tanaka]: grantor：dbo → Tanaka"}, {}},
        {"login", ObjType::OwnLogin, "", "Tanaka", "", CommentInFrontOfSource, {"・login: is_disabled：1 → 0"}, {}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* w = OpenInMain(c.type, c.type == ObjType::OwnLogin ? "" : "SalesDemo", c.schema, c.name, omDefine, c.table);
        ASSERT_TRUE(w) << Problems();
        c.change(w);
        ASSERT_TRUE(w->Modified());
        exec.log.clear();
        const QString log = Apply(w);
        // What the user reads of the rollback (the execution log, or a box where it was closed)
        // says that differences were found, never that an error occurred. The procedure and
        // trigger windows run without an execution log: their check's box alone says it.
        const QString told = shown.join("\n") + "\n" + exec.log.join("\n");
        if (c.type != ObjType::Procedure && c.type != ObjType::Trigger)
            EXPECT_TRUE(told.contains(QString::fromUtf8("再作成後のオブジェクトが元と異なるため、"))) << Problems();
        EXPECT_FALSE(told.contains(QString::fromUtf8("エラー"))) << Problems();

        // One read before anything is sent, one after the run inside its transaction; then the
        // rollback, never a commit.
        EXPECT_LT(log.indexOf("select /* re-create check */"), log.indexOf("begin transaction request")) << log.toStdString();
        EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
        // The read after runs the statement the read before prepared: the server compiles it once.
        // The login's run ends in SalesDemo (its user is mapped there) while the read before was in
        // master, where the session was: a statement prepared in one database is prepared anew in
        // another.
        const bool movedOn = c.type == ObjType::OwnLogin;
        const auto callBefore = [&log](qsizetype read) {
            const qsizetype line = log.lastIndexOf(u'\n', read) + 1;
            const qsizetype previous = log.lastIndexOf(u'\n', line - 2) + 1;
            return log.mid(previous, line - 1 - previous).section(u' ', 1);
        };
        const qsizetype firstRead = log.indexOf("select /* re-create check */");
        EXPECT_EQ(callBefore(firstRead), "procedure call sp_prepexec") << log.toStdString();
        EXPECT_EQ(callBefore(log.indexOf("select /* re-create check */", firstRead + 1)),
                  movedOn ? "procedure call sp_prepexec" : "procedure call sp_execute")
            << log.toStdString();
        EXPECT_EQ(log.count("procedure call sp_execute\n"), movedOn ? 0 : 1) << log.toStdString();
        // Each read names the partitions once, and reads a table's columns and defaults as rows
        // of their own, not as XML.
        if (c.type == ObjType::Table || c.type == ObjType::Index) {
            EXPECT_EQ(log.count("from sys.partitions x"), 2) << log.toStdString();
            static const QRegularExpression asRows("select (/\\* re-create check \\*/ )?\\[key\\] = [^\n]*"
                                                   "from sys\\.(columns|default_constraints) x [^\n]*");
            QStringList rowSets;
            for (auto m = asRows.globalMatch(log); m.hasNext();)
                rowSets << m.next().captured(0);
            EXPECT_EQ(rowSets.size(), 4) << log.toStdString();
            EXPECT_FALSE(rowSets.join("").contains("for xml")) << rowSets.join("").toStdString();
        }
        const QString box = ExpectCheckedRollback(w, log);
        ASSERT_FALSE(box.isEmpty()) << Problems();
        for (const QString& n : c.named)
            EXPECT_TRUE(box.contains(n)) << n.toStdString() << "\n" << Problems();
        for (const QString& n : c.notNamed)
            EXPECT_FALSE(shown.join("\n").contains(n)) << n.toStdString() << "\n" << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();

        ExpectTheNextApplyCommits(w);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// A server whose database names compare as under a case-sensitive collation, with a database
// "salesdemo" beside the demo's "SalesDemo".
struct CaseNamedCheckE2E : BoxedRecreateE2E {
    CaseNamedCheckE2E()
        : BoxedRecreateE2E({QStringLiteral("e2e/fixtures/recreate_check"), QStringLiteral("e2e/fixtures/case_named_databases")},
                           {QStringLiteral("--case-sensitive-names")})
    {
    }
};

} // namespace

// The user's session is in salesdemo, another database than SalesDemo under a case-sensitive
// collation: the check's reads of a SalesDemo procedure run in SalesDemo, and the session comes
// back to salesdemo.
TEST_F(CaseNamedCheckE2E, TheCheckReadsTheObjectsDatabaseFromADatabaseNamedInAnotherCase)
{
    main.action(QStringLiteral("actViewSQL"))->trigger();
    auto* sql = Child<TfrmSQL>();
    ASSERT_TRUE(sql) << Problems();
    sql->txtSQL->Lines().Assign(QStringList{"use salesdemo"});
    sql->txtSQL->SetModified(true);
    sql->txtSQL->setFocus();
    AnswerEveryBox(); // what the run says
    pressKey(sql->txtSQL, Qt::Key_F5);
    DropPendingModalAnswers();
    ASSERT_EQ(Current(), "salesdemo") << Problems();
    auto* w = OpenInMain(ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders");
    ASSERT_TRUE(w) << Problems();
    EXPECT_EQ(Current(), "salesdemo") << Problems();
    CommentInFrontOfSource(w);
    const QString log = Apply(w);
    QStringList reads;
    for (const QString& line : log.split(u'\n'))
        if (line.contains("select /* re-create check */"))
            reads << line.left(line.indexOf(u'>'));
    ASSERT_EQ(reads.size(), 2) << log.toStdString();
    for (const QString& read : reads)
        EXPECT_TRUE(read.endsWith(" SalesDemo")) << read.toStdString() << "\n" << log.toStdString();
    ExpectCheckedRollback(w, log);
    EXPECT_EQ(Current(), "salesdemo") << log.toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

struct RecreateCheckReadE2E : BoxedRecreateE2E {
    RecreateCheckReadE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_check_empty")) {}
    BackupDataOn backupData;
};

} // namespace

// The check's first read finds no row of an object the window loaded (it did not see the object,
// and a comparison with nothing would let any loss through), or the server refuses it: the apply
// stops before anything is sent (no transaction, no backup, no DROP), the error box says so and
// that the object is unchanged, and the window keeps the change. The next 作成, whose read sees
// the object, sends the run once and commits.
TEST_F(RecreateCheckReadE2E, AFirstReadThatFindsNothingOrIsRefusedStopsTheApplyBeforeAnythingIsSent)
{
    const QString unchanged = QString::fromUtf8("オブジェクトは変更されていません。");
    const QString refused = QStringLiteral("Invalid object name 'sys.stats_columns'.");
    const struct {
        const char* what;
        int type;
        const char* name;
        std::function<void(TfrmDefine*)> change;
        QString told; // the error box's first line, in part
        const char* created; // the statement of the run that creates the object again
    } cases[] = {
        {"table, nothing found", ObjType::Table, "Orders", ThirdColumnToBigint,
         QString::fromUtf8("再作成前の確認の読み取りで、オブジェクト [SalesDemo].[dbo].[Orders] がカタログに見つかりませんでした。"),
         "CREATE TABLE [dbo].[Orders]"},
        {"view, nothing found", ObjType::View, "vCustomerOrders", CommentInFrontOfSource,
         QString::fromUtf8("再作成前の確認の読み取りで、オブジェクト [SalesDemo].[dbo].[vCustomerOrders] がカタログに見つかりませんでした。"),
         "create view"},
        {"procedure, refused", ObjType::Procedure, "GetCustomerOrders", CommentInFrontOfSource, refused, "create procedure"},
        {"table, refused", ObjType::Table, "Customers", ThirdColumnToBigint, refused, "CREATE TABLE [dbo].[Customers]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* w = OpenInMain(c.type, "SalesDemo", "dbo", c.name, omDefine, "");
        ASSERT_TRUE(w) << Problems();
        c.change(w);
        errors.clear();
        const QString log = Apply(w);
        EXPECT_EQ(log.count("select /* re-create check */"), 1) << log.toStdString();
        for (const char* sent : {"begin transaction request", "SELECT * INTO", "DROP ", "commit request", "rollback request"})
            EXPECT_FALSE(log.contains(sent, Qt::CaseInsensitive)) << sent << "\n" << log.toStdString();
        EXPECT_FALSE(log.contains(c.created, Qt::CaseInsensitive)) << log.toStdString();
        ASSERT_EQ(errors.size(), 1) << Problems();
        EXPECT_TRUE(errors.first().contains(c.told)) << Problems();
        EXPECT_TRUE(errors.first().endsWith(unchanged)) << Problems();
        EXPECT_TRUE(LossBox().isEmpty()) << Problems();
        EXPECT_TRUE(w->Modified()) << "the window keeps the change";

        errors.clear();
        const QString again = Apply(w);
        EXPECT_EQ(again.count("begin transaction request"), 1) << again.toStdString();
        EXPECT_EQ(again.count(c.created, Qt::CaseInsensitive), 1) << again.toStdString();
        ExpectCheckedCommit(w, again);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The server drops no history table while its table is system-versioned: a change that would
// re-create PriceListHistory (its source page's text) is refused before anything is sent, with a
// box that says why, at every 作成; the window keeps the change.
TEST_F(RecreateCheckE2E, AHistoryTableIsNotRecreatedAndNothingIsSent)
{
    auto* w = qobject_cast<TfrmTable*>(OpenInMain(ObjType::Table, "SalesDemo", "dbo", "PriceListHistory", omDefine, ""));
    ASSERT_TRUE(w) << Problems();
    CommentInFrontOfSource(w);
    ASSERT_TRUE(w->IsRecreate());
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const QString log = Apply(w);
        ASSERT_EQ(shown.size(), 1) << Problems();
        EXPECT_TRUE(shown.first().startsWith(
            QString::fromUtf8("システムバージョン管理の履歴テーブルは再作成できません（サーバーがテーブルの削除を拒否します）。")))
            << Problems();
        for (const char* sent : {"DROP TABLE", "SELECT * INTO", "begin transaction request", "select /* re-create check */"})
            EXPECT_FALSE(log.contains(sent, Qt::CaseInsensitive)) << sent << "\n" << log.toStdString();
        EXPECT_TRUE(w->Modified()) << "the window keeps the change";
        EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource);
        EXPECT_TRUE(errors.isEmpty()) << Problems();
    }
    CloseWithoutApplying(w);
}

// A grid change never reaches the versioning page: leaving the changed definition page for it
// asks first. いいえ drops the change (the grid is read again, nothing is sent, and no re-create
// waits on the versioning page); はい applies it on the definition page, where the check compares
// what the grid's change does not cover and names the index's and the table's lost settings.
TEST_F(RecreateCheckE2E, AGridChangeIsAppliedOnItsOwnPageOrDroppedBeforeTheVersioningPageShows)
{
    const auto isLeaving = [](QMessageBox* b) { return b->text().startsWith(QString::fromUtf8("情報が変更されています。")); };
    auto* w = qobject_cast<TfrmTable*>(OpenInMain(ObjType::Table, "SalesDemo", "dbo", "Orders", omDefine, ""));
    ASSERT_TRUE(w) << Problems();
    QTabBar* tabs = w->pagObject->tabBar();
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::No ? "いいえ" : "はい");
        if (w->pagObject->currentWidget() != w->tabDefine)
            clickWidget(tabs, tabs->tabRect(w->pagObject->indexOf(w->tabDefine)).center());
        ASSERT_EQ(w->pagObject->currentWidget(), w->tabDefine);
        ThirdColumnToBigint(w);
        shown.clear();
        AnswerQuestion(isLeaving, answer);
        const qsizetype from = server.rawLogText().size();
        clickWidget(tabs, tabs->tabRect(w->pagObject->indexOf(w->tabTemporal)).center());
        DropPendingModalAnswers();
        const QString log = server.rawLogText().mid(from);
        ASSERT_FALSE(shown.isEmpty()) << Problems();
        EXPECT_TRUE(shown.first().startsWith(QString::fromUtf8("情報が変更されています。コンパイルしますか？"))) << Problems();
        if (answer == QMessageBox::No) {
            EXPECT_EQ(shown.size(), 1) << Problems();
            EXPECT_EQ(w->pagObject->currentWidget(), w->tabTemporal);
            EXPECT_FALSE(w->Modified());
            EXPECT_NE(w->grdColumn->Cells(qv::table::colType, 2), "bigint");
            EXPECT_FALSE(w->IsRecreate());
            for (const char* sent : {"DROP TABLE", "begin transaction request", "select /* re-create check */"})
                EXPECT_FALSE(log.contains(sent)) << sent << "\n" << log.toStdString();
        } else {
            const QString box = ExpectCheckedRollback(w, log);
            for (const char* n : {"・index [IX_Orders_CustomerID]: fill_factor：0 → 80", "・table: lock_escalation：2 → 0"})
                EXPECT_TRUE(box.contains(QString::fromUtf8(n))) << n << "\n" << Problems();
            EXPECT_EQ(w->pagObject->currentWidget(), w->tabDefine) << "the page stays where the change was made";
            CloseWithoutApplying(w);
        }
        EXPECT_TRUE(errors.isEmpty()) << Problems();
    }
}

// The user's text takes a column out of the view: the column's description and its permission go
// with it (the restore skips a column that is gone), so the check finds no loss and the run
// commits; the column that stays keeps its permission compared.
TEST_F(ViewColumnCheckE2E, AColumnTheTextTakesAwayGoesWithWhatHungOnIt)
{
    auto* w = OpenInMain(ObjType::View, "SalesDemo", "dbo", "vCustomerOrders", omDefine, "");
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    EditScriptLine(w, "o.Total", 0, 9, ""); // ", o.Total" taken out
    ASSERT_TRUE(w->Modified());
    ASSERT_FALSE(w->fraMemo->txtSQL->Lines().ToStringList().join("\n").contains("o.Total"));
    const QString log = Apply(w);
    EXPECT_TRUE(log.contains(QRegularExpression("create view dbo\\.vCustomerOrders as\\s+select c\\.CustomerCode, "
                                                "c\\.Name, o\\.OrderID\\s+from dbo\\.Customers")))
        << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The same difference with automatic transactions on: the re-create ran inside the transaction the
// session keeps, after a savepoint of its own; the rollback on the difference goes back to that
// savepoint, so what the user did before in that transaction stays, and nothing is committed.
TEST_F(RecreateCheckE2E, ADifferenceInsideTheKeptTransactionGoesBackToTheApplysSavepoint)
{
    const auto restore = qScopeGuard([saved = qvOption.AutoTran] { qvOption.AutoTran = saved; });
    qvOption.AutoTran = true;
    db::Connection* link = conn->session()->dmSQLServer->Connection;
    const auto tableType = [](TfrmDefine* w) {
        auto* t = qobject_cast<TfrmTable*>(w);
        ASSERT_TRUE(t);
        t->grdColumn->SetCells(table::colType, 2, "bigint");
        t->grdColumnSetEditText(table::colType, 2, "bigint");
    };
    const CheckCase cases[] = {
        {"view", ObjType::View, "dbo", "vCustomerOrders", "", CommentInFrontOfSource,
         {"・module [vCustomerOrders]: uses_quoted_identifier：1 → 0"}, {}},
        {"procedure", ObjType::Procedure, "dbo", "GetCustomerOrders", "", CommentInFrontOfSource,
         {"・module [GetCustomerOrders]: uses_ansi_nulls：1 → 0"}, {}},
        {"table", ObjType::Table, "dbo", "Orders", "", tableType, {"・index [IX_Orders_CustomerID]: fill_factor：0 → 80"}, {}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!link->InTransaction())
            link->StartTransaction();
        auto* w = OpenInMain(c.type, "SalesDemo", c.schema, c.name, omDefine, c.table);
        ASSERT_TRUE(w) << Problems();
        c.change(w);
        const QString log = Apply(w);
        const qsizetype save = log.indexOf("save transaction qorvel_apply");
        const qsizetype second = log.lastIndexOf("select /* re-create check */");
        ASSERT_GE(save, 0) << log.toStdString();
        EXPECT_LT(log.indexOf("select /* re-create check */"), save) << log.toStdString();
        EXPECT_GT(second, save) << log.toStdString();
        EXPECT_GT(log.indexOf("rolled back to savepoint qorvel_apply", second), second) << log.toStdString();
        EXPECT_FALSE(log.contains("rollback request")) << log.toStdString();
        EXPECT_FALSE(log.contains("commit request")) << log.toStdString();
        const qsizetype box = shown.indexOf(QRegularExpression("^" + QRegularExpression::escape(kCheckLoss) + ".*",
                                                               QRegularExpression::DotMatchesEverythingOption));
        ASSERT_GE(box, 0) << Problems();
        for (const QString& n : c.named)
            EXPECT_TRUE(shown.at(box).contains(n)) << n.toStdString() << "\n" << Problems();
        EXPECT_TRUE(link->InTransaction());
        EXPECT_TRUE(w->Modified()) << "the window keeps the change";
        CloseWithoutApplying(w);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// A re-create of Customers, whose identity handed out values up to 12, from its definition page.
struct IdentityCase {
    const char* what;
    bool backup;
    std::function<void(TfrmDefine*)> change;
    bool commits;
    QString named; // the line of the check's box ("" where it commits)
};

struct IdentityReseedCheckE2E : BoxedRecreateE2E {
    explicit IdentityReseedCheckE2E(const QString& folder = QStringLiteral("e2e/fixtures/identity_reseed"))
        : BoxedRecreateE2E(folder)
    {
    }
    BackupDataOn backupData;

    // The identity given another seed in the grid.
    static std::function<void(TfrmDefine*)> Identity(const char* value)
    {
        return [value](TfrmDefine* w) {
            auto* t = qobject_cast<TfrmTable*>(w);
            ASSERT_TRUE(t);
            t->grdColumn->SetCells(table::colDefault, 1, value);
            t->grdColumnSetEditText(table::colDefault, 1, value);
        };
    }
    // The identity's own column (CustomerID int IDENTITY(1, 1)) to bigint in the grid.
    static void IdentityColumnToBigint(TfrmDefine* w)
    {
        auto* t = qobject_cast<TfrmTable*>(w);
        ASSERT_TRUE(t);
        t->grdColumn->SetCells(table::colType, 1, "bigint");
        t->grdColumnSetEditText(table::colType, 1, "bigint");
    }
    // The source page's line of CustomerID ("… int IDENTITY(1, 1) NOT NULL,") typed over: the
    // caret `back` characters from its end, `erase` of them taken out, `text` typed.
    static std::function<void(TfrmDefine*)> IdentityLine(int back, int erase, const char* text)
    {
        return [=](TfrmDefine* w) {
            ShowSourcePage(w);
            EditScriptLine(w, "[CustomerID]", back, erase, text);
        };
    }
    // Each case in the order of the fixture's answers: 作成 with every box answered; the reseed
    // sent, then the commit, or the rollback after the check's second read and its box.
    void Run(const QList<IdentityCase>& cases)
    {
        for (const IdentityCase& c : cases) {
            SCOPED_TRACE(c.what);
            qvOption.BackupData = c.backup;
            auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
            ASSERT_TRUE(w) << Problems();
            c.change(w);
            ASSERT_TRUE(w->IsRecreate()) << Problems();
            const QString log = Apply(w);

            EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
            EXPECT_TRUE(log.contains("ELSE DBCC CHECKIDENT ('dbo.Customers', RESEED, 13)")) << log.toStdString();
            EXPECT_EQ(log.count("commit request"), c.commits ? 1 : 0) << log.toStdString();
            EXPECT_TRUE(errors.isEmpty()) << Problems();
            if (c.commits) {
                EXPECT_TRUE(LossBox().isEmpty()) << Problems();
                EXPECT_FALSE(w->Modified()) << Problems();
            } else {
                EXPECT_LT(log.lastIndexOf("select /* re-create check */"), log.indexOf("rollback request")) << log.toStdString();
                EXPECT_TRUE(LossBox().contains(c.named)) << c.named.toStdString() << "\n" << Problems();
                EXPECT_TRUE(w->Modified()) << "the window keeps the change";
            }
            EXPECT_TRUE(CloseWithoutApplying(w)) << Problems();
        }
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    }
};

// The same on SQL Server 2000, whose identity rows (IDENT_SEED, IDENT_INCR, IDENT_CURRENT) name no
// column.
struct IdentityReseedCheck2000E2E : IdentityReseedCheckE2E {
    IdentityReseedCheck2000E2E() : IdentityReseedCheckE2E(QStringLiteral("e2e/fixtures/identity_reseed_2000")) {}
};

} // namespace

// A table whose identity handed out values up to 12 is re-created by its definition page. The
// reseed puts the identity where the next row takes 13: where the rows come back the server
// reads the current value 12 again, but where the new table gets none (all rows deleted before,
// or rows not kept) the reseed itself is what it reads, 13. That is the same table, and the run
// commits; any other value is a reseed that hands out something else next, and is named with the
// value it should have read. So too where the identity's own column gets another type with the
// same seed and increment, and where the source page's script (whose new table gets no rows
// back) keeps IDENTITY(1, 1) on CustomerID. A seed the user gives in the grid or the script, and
// an identity the script takes away, are the user's change.
TEST_F(IdentityReseedCheckE2E, TheCheckExpectsTheNextValueWhereTheNewTableGetsNoRowsBack)
{
    const QString lastValue = "・column [CustomerID] identity: last_value：";
    Run({
        {"all rows deleted: the reseed to the next value is read", true, ThirdColumnToBigint, true, ""},
        {"all rows deleted: a reseed to the old value would hand it out again", true, ThirdColumnToBigint, false,
         lastValue + "12 → 12（想定 13）"},
        {"rows back: the old value is read", true, ThirdColumnToBigint, true, ""},
        {"rows back: a value skipped", true, ThirdColumnToBigint, false, lastValue + "12 → 13"},
        {"rows not kept (no backup): the reseed to the next value is read", false, ThirdColumnToBigint, true, ""},
        {"all rows deleted, a new seed in the grid: the table starts at it", true, Identity("IDENTITY(1000, 1)"), true, ""},
        {"the identity's own column to bigint, its seed and increment kept: the reseed to the next value is read", true,
         IdentityColumnToBigint, true, ""},
        {"the identity's own column to bigint: a reseed to the old value would hand it out again", true,
         IdentityColumnToBigint, false, lastValue + "12 → 12（想定 13）"},
        {"the source page keeps the identity (NOT FOR REPLICATION is the script's): the reseed to the next value is read",
         true, IdentityLine(10, 0, " NOT FOR REPLICATION"), true, ""},
        {"the source page keeps the identity: a reseed to the old value would hand it out again", true,
         IdentityLine(10, 0, " NOT FOR REPLICATION"), false, lastValue + "12 → 12（想定 13）"},
        {"the source page gives a new seed: the table starts at it", true, IdentityLine(14, 1, "1000"), true, ""},
        {"the source page takes the identity away", true, IdentityLine(10, 15, ""), true, ""},
    });
}

// On SQL Server 2000 a change of another column leaves the identity compared: the reseed's value
// in the emptied table commits, the old value is named; so too for a new type of the identity's
// own column and a source page's script that keep its seed and increment.
TEST_F(IdentityReseedCheck2000E2E, TheCheckExpectsTheNextValueWhereTheNewTableGetsNoRowsBack)
{
    Run({
        {"all rows deleted: the reseed to the next value is read", true, ThirdColumnToBigint, true, ""},
        {"all rows deleted: a reseed to the old value would hand it out again", true, ThirdColumnToBigint, false,
         "・identity: last_value：12 → 12（想定 13）"},
        {"rows back: the old value is read", true, ThirdColumnToBigint, true, ""},
        {"all rows deleted, a new seed in the grid: the table starts at it", true, Identity("IDENTITY(1000, 1)"), true, ""},
        {"the identity's own column to bigint, its seed and increment kept: the reseed to the next value is read", true,
         IdentityColumnToBigint, true, ""},
        {"the identity's own column to bigint: a reseed to the old value would hand it out again", true,
         IdentityColumnToBigint, false, "・identity: last_value：12 → 12（想定 13）"},
        {"the source page keeps the identity: the reseed to the next value is read", true,
         IdentityLine(10, 0, " NOT FOR REPLICATION"), true, ""},
        {"the source page keeps the identity: a reseed to the old value would hand it out again", true,
         IdentityLine(10, 0, " NOT FOR REPLICATION"), false, "・identity: last_value：12 → 12（想定 13）"},
    });
}

namespace {

// SQL Server 2000's Customers (CustomerID, CustomerCode, Name) whose SELECT is granted to Tanaka on
// every column but Name, and whose UPDATE on CustomerCode alone.
struct ColumnGrants2000E2E : BoxedRecreateE2E {
    ColumnGrants2000E2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/column_grants_2000")) {}
    BackupDataOn backupData;

    // A click on the cell, the text typed key by key into its editor, Enter.
    static void TypeIntoCell(TqvStringGrid* g, int col, int row, const QString& text)
    {
        clickWidget(g->viewport(), g->CellRect(col, row).center());
        QWidget* editor = g->InplaceEditor() && g->InplaceEditor()->isVisible() ? static_cast<QWidget*>(g->InplaceEditor()) : g;
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
        for (const QChar ch : text)
            pressKey(editor, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        pressKey(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    }
    // The column Kana nvarchar(40) put in front of Name with 列の追加 on Name's row.
    static void KanaInFrontOfName(TfrmTable* w)
    {
        TqvStringGrid* g = w->grdColumn;
        ASSERT_EQ(g->Cells(table::colName, 3), "Name");
        clickWidget(g->viewport(), g->CellRect(table::colKey, 3).center());
        pressToolButton(w->btnColInsert);
        ASSERT_EQ(g->Cells(table::colName, 4), "Name");
        TypeIntoCell(g, table::colName, 3, "Kana");
        TypeIntoCell(g, table::colType, 3, "nvarchar");
        TypeIntoCell(g, table::colLength, 3, "40");
        ASSERT_EQ(g->Cells(table::colName, 3), "Kana");
        ASSERT_EQ(g->Cells(table::colType, 3), "nvarchar");
        ASSERT_TRUE(w->IsRecreate());
    }
};

} // namespace

// A column added in front of the one a permission on all columns leaves out moves that column's
// bit in the column map: the re-create writes the permission back by names (the grant on the
// table, then the column left out taken back, then the grant on CustomerCode alone, never widened
// to the table), and the check, which reads the permission by the columns' names, finds it as it
// was and commits. Where the read after it finds Name no longer left out, the run is rolled back
// and the box names it; the next apply, read alike both times, commits.
TEST_F(ColumnGrants2000E2E, APermissionOnAllColumnsButOneComesBackByNameAndTheCheckCommits)
{
    const QStringList writeBack{"GRANT SELECT ON [dbo].[Customers] TO [Tanaka]",
                                "REVOKE SELECT ([Name]) ON [dbo].[Customers] FROM [Tanaka]",
                                "GRANT UPDATE ([CustomerCode]) ON [dbo].[Customers] TO [Tanaka]"};
    const auto expectWrittenBack = [&writeBack](const QString& log) {
        qsizetype at = log.indexOf(QRegularExpression("\\[Kana\\] +nvarchar\\(40\\) NULL"));
        EXPECT_GE(at, 0) << log.toStdString();
        for (const QString& statement : writeBack) {
            const qsizetype next = log.indexOf(statement, at);
            EXPECT_GT(next, at) << statement.toStdString() << "\n" << log.toStdString();
            at = std::max(at, next);
        }
        EXPECT_LT(at, log.lastIndexOf("select /* re-create check */")) << log.toStdString();
        EXPECT_FALSE(log.contains("GRANT UPDATE ON [dbo].[Customers]")) << log.toStdString();
        EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
    };

    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    KanaInFrontOfName(w);
    const QString log = Apply(w);
    expectWrittenBack(log);
    EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
    EXPECT_LT(log.lastIndexOf("select /* re-create check */"), log.indexOf("commit request")) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(LossBox().isEmpty()) << Problems();
    EXPECT_FALSE(w->Modified()) << Problems();
    ASSERT_TRUE(CloseWithoutApplying(w)) << Problems();

    w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    KanaInFrontOfName(w);
    const QString lost = Apply(w);
    expectWrittenBack(lost);
    EXPECT_FALSE(lost.contains("commit request")) << lost.toStdString();
    EXPECT_LT(lost.lastIndexOf("select /* re-create check */"), lost.indexOf("rollback request")) << lost.toStdString();
    EXPECT_TRUE(LossBox().contains(
        "・permission 205 193 all columns but on [Customers] column [Name] to [Tanaka]：（あり） → （なし）"))
        << Problems();
    EXPECT_FALSE(LossBox().contains("column_order")) << Problems();
    EXPECT_TRUE(w->Modified()) << "the window keeps the change";
    ExpectTheNextApplyCommits(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// Orders with a typed xml column and a default bound to a column with sp_bindefault.
struct RecreateBindingsE2E : BoxedRecreateE2E {
    RecreateBindingsE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_bindings")) {}
    BackupDataOn backupData;
};

// Notes, the typed xml column, is grid row 7.
constexpr int kNotesRow = 7;

} // namespace

// The table window re-creates Orders for a type change of another column. Its CREATE TABLE writes
// the typed xml column with its XML schema collection, and the check, which reads each column's
// collection and default by name (their ids are renewed by every CREATE), finds it kept: the run
// commits. Where the read after the re-create finds the collection gone, the run is rolled back
// and the box names it; a second apply that reads Orders alike both times commits. Notes given
// another type by the user takes its collection with it: that is the user's change and commits.
// The bound default, which the question before sending named and the user answered はい to, is
// never a difference.
TEST_F(RecreateBindingsE2E, TheTableRecreateKeepsATypedXmlColumnsSchemaCollection)
{
    const QRegularExpression typedNotes("CREATE TABLE \\[dbo\\]\\.\\[Orders\\][^;]*\\[Notes\\]\\s+"
                                        "xml\\(CONTENT \\[dbo\\]\\.\\[OrderNoteSchemas\\]\\) NULL");
    const QString lost = QString::fromUtf8("・column [Notes]: xml_collection_name：[dbo].[OrderNoteSchemas] → （なし）");
    const struct {
        const char* what;
        bool notesToNvarchar;
        bool commits;
    } cases[] = {
        {"the collection kept", false, true},
        {"the collection lost after the re-create", false, false},
        {"Notes given the type nvarchar(max)", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
        ASSERT_TRUE(w) << Problems();
        EXPECT_EQ(w->grdColumn->Cells(table::colType, kNotesRow), "xml");
        EXPECT_EQ(w->grdColumn->Cells(table::colLength, kNotesRow), "CONTENT [dbo].[OrderNoteSchemas]");
        ThirdColumnToBigint(w);
        if (c.notesToNvarchar) {
            w->grdColumn->SetCells(table::colType, kNotesRow, "nvarchar");
            w->grdColumnSetEditText(table::colType, kNotesRow, "nvarchar");
            EXPECT_EQ(w->grdColumn->Cells(table::colLength, kNotesRow), "") << "the collection goes with the type";
            w->grdColumn->SetCells(table::colLength, kNotesRow, "max");
            w->grdColumnSetEditText(table::colLength, kNotesRow, "max");
        }
        const QString log = Apply(w);

        if (c.notesToNvarchar) {
            EXPECT_TRUE(log.contains(QRegularExpression("\\[Notes\\]\\s+nvarchar\\(max\\) NULL"))) << log.toStdString();
            EXPECT_FALSE(log.contains("OrderNoteSchemas")) << log.toStdString();
        } else {
            EXPECT_TRUE(log.contains(typedNotes)) << log.toStdString();
        }
        EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
        EXPECT_TRUE(shown.join("\n").contains(QString::fromUtf8("・列 ShipTime にバインドされたルール・デフォルト"))) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        const QPointer<TfrmTable> open = w;
        if (c.commits) {
            EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
            ExpectCommittedAndClose(w);
        } else {
            EXPECT_LT(log.lastIndexOf("select /* re-create check */"), log.lastIndexOf("rollback request"))
                << log.toStdString();
            EXPECT_FALSE(log.contains("commit request")) << log.toStdString();
            const QString box = LossBox();
            EXPECT_TRUE(box.contains(lost)) << Problems();
            EXPECT_FALSE(box.contains("default_name")) << Problems();
            EXPECT_FALSE(box.contains("_id")) << Problems();
            EXPECT_TRUE(w->Modified()) << "the window keeps the change";
            ExpectTheNextApplyCommits(w);
        }
        if (open) // closed as the user does, for the next case's window
            ASSERT_TRUE(CloseWithoutApplying(open)) << Problems();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A change ALTER makes in place (Notes made NOT NULL) writes the typed xml column's type with its
// collection in ALTER COLUMN, and the ソース page's script states it the same way.
TEST_F(RecreateBindingsE2E, TheAlterAndTheSourcePageStateTheTypedXmlColumn)
{
    TfrmTable* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
    ASSERT_TRUE(w) << Problems();
    saveGrab(w, "table_window_typed_xml");
    ShowSourcePage(w);
    saveGrab(w, "table_window_typed_xml_source");
    EXPECT_TRUE(w->fraMemo->txtSQL->Lines().ToStringList().join("\n").contains(
        QRegularExpression("\\[Notes\\]\\s+xml\\(CONTENT \\[dbo\\]\\.\\[OrderNoteSchemas\\]\\) NULL")))
        << w->fraMemo->txtSQL->Lines().ToStringList().join("\n").toStdString();
    QTabBar* tabs = w->pagObject->tabBar();
    clickWidget(tabs, tabs->tabRect(w->pagObject->indexOf(w->tabDefine)).center());
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabDefine);

    w->grdColumn->SetCells(table::colNotNull, kNotesRow, "1");
    w->grdColumnSetEditText(table::colNotNull, kNotesRow, "1");
    ASSERT_FALSE(w->IsRecreate()) << Problems();
    const QString log = Apply(w);
    EXPECT_TRUE(log.contains(QRegularExpression(
        "ALTER TABLE \\[dbo\\]\\.\\[Orders\\]\\s+ALTER COLUMN\\s+\\[Notes\\]\\s+xml\\(CONTENT \\[dbo\\]\\.\\[OrderNoteSchemas\\]\\) NOT NULL")))
        << log.toStdString();
    EXPECT_EQ(log.count("select /* re-create check */"), 0) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    ExpectCommittedAndClose(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

struct DefaultMovedE2E : BoxedRecreateE2E {
    DefaultMovedE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_default_moved")) {}
};

} // namespace

// The constraint window moves a default constraint to another column: the columns' defaults read
// by name follow the constraint the user changed, which is no loss; the run commits.
TEST_F(DefaultMovedE2E, ADefaultConstraintMovedToAnotherColumnCommits)
{
    QWidget* opened =
        conn->OpenObject(ObjType::Constraint, "SalesDemo", "dbo", "DF_Orders_Status", omDefine, false, 0, "Orders");
    if (opened)
        main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmConst*>(opened);
    ASSERT_TRUE(w) << Problems();
    ASSERT_EQ(w->cmbDefColumn->currentText(), "Status");
    w->cmbDefColumn->setEditText("Total");
    w->SetDefaultText("((0))");
    w->SetModified(true);
    w->UpdateActions();
    const QString log = Apply(w);
    EXPECT_TRUE(log.contains("DEFAULT ((0)) FOR [Total]")) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
