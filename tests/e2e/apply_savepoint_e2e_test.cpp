// An apply of a definition window inside the transaction that automatic transactions
// (自動でトランザクション開始する) keep open, end to end through FreeTDS against the TDS test
// server: the user inserts a row in the SQL window and does not commit it, then a view's
// re-create from its source page is refused by the server at the CREATE. The apply set a
// savepoint before its first statement and goes back to it: the transaction with the user's row
// goes on, and コミット on the main tool bar commits it. Where the server doomed the transaction
// or ended it itself, the whole transaction is gone and the execution log says that the user's
// earlier work went with it. The windows are driven by keys and clicks inside the main window;
// what the server received is read in its statement log.
#include "define_window_e2e_helper.h"

#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "editor/sqlmemo/qvmemo.h"
#include "controls/inputs/inputs.h"
#include "objects/login_window.h"
#include "platform/db/connection.h"
#include "services/options.h"
#include "sql/memo_frame.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "support/hook_table.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"
#include "tables/define_frame.h"

#include <QAction>
#include <QApplication>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <functional>

using namespace qvtest;
using namespace qv;

namespace {

class ApplySavepointE2E : public KeptTransactionE2E {
protected:
    ApplySavepointE2E() : KeptTransactionE2E({QStringLiteral("e2e/fixtures/apply_savepoint")}, true) {}
    void SetUp() override
    {
        qvOption.TempDir = work.path() + "/";
        SqlLogStore::instance().reset();
        TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int, const QString&, bool*) { boxes << text; };
        KeptTransactionE2E::SetUp();
    }
    void TearDown() override
    {
        RestoreHook(TfrmSQL::MessageHook);
        KeptTransactionE2E::TearDown();
    }
    std::string Trouble() const
    {
        return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched() + "\n" + exec.log.join("\n")).toStdString();
    }

    // Clicks the visible tool button of an action, and lets what it queued run.
    static void Press(QAction* a)
    {
        pressToolButton(a);
        QCoreApplication::processEvents();
    }
    // What reached the server since `mark`: each statement as sent (its connection and database
    // dropped) and each of the server's transaction events, in order.
    QStringList Sent(qsizetype mark) const { return server.entriesSince(mark); }
    // The SQL window from the 表示 tool bar, on SalesDemo, with `text` run by F5.
    void RunInSqlWindow(const QString& text)
    {
        Press(main.action(QStringLiteral("actViewSQL")));
        TfrmSQL* sql = Child<TfrmSQL>();
        ASSERT_TRUE(sql) << Trouble();
        const int i = sql->cmbDatabase->findText(QStringLiteral("SalesDemo"));
        sql->cmbDatabase->setCurrentIndex(i);
        emit sql->cmbDatabase->activated(i);
        sql->txtSQL->Lines().Assign(text.split('\n'));
        sql->txtSQL->SetModified(true);
        sql->txtSQL->setFocus();
        pressKey(sql->txtSQL, Qt::Key_F5);
        QCoreApplication::processEvents();
    }
    // The view's window as the object list opens it, its source page chosen on its tab and given
    // the user's text, then 作成 on its tool bar.
    TfrmDefine* ApplyViewSource(const QString& select)
    {
        QWidget* opened = conn->OpenObject(ObjType::View, "SalesDemo", "dbo", "vCustomerOrders", omDefine, false, 0, QString());
        if (opened)
            main.AddChildWindow(opened);
        auto* w = qobject_cast<TfrmDefine*>(opened);
        if (!w)
            return nullptr;
        QTabBar* bar = w->pagObject->tabBar();
        clickWidget(bar, bar->tabRect(w->pagObject->indexOf(w->tabSource)).center());
        w->fraMemo->txtSQL->Lines().Assign({"create view dbo.vCustomerOrders as", select});
        w->SetModified(true);
        Press(w->actCompile);
        TfrmDDLExec::WaitProc();
        return w;
    }

    // Types the text into a field, key by key.
    static void TypeInto(QWidget* w, const QString& text)
    {
        w->setFocus();
        for (const QChar ch : text)
            pressKey(w, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
    }

    void ExpectTheRowOutlivesARefusedNewPrincipal(int type, const QString& schema, const std::function<void(TfrmDefine*)>& fill,
                                                  const QString& created, int id);

    // A run stopped at an error outside the strict road asks whether to stop: answered Yes.
    ExecWindowCloser exec{ExecWindowCloser::Questions::AnsweredYes};
};

struct Case {
    const char* what;
    const char* select; // the view's text the server refuses
    bool kept;          // the user's row survives the refusal
    QStringList end;    // what follows the refused CREATE on the server
    const char* note;   // the execution log's line
};

} // namespace

// The user's uncommitted row survives a refused re-create when the server lets the transaction go
// on: the apply goes back to its own savepoint (ROLLBACK TRANSACTION qorvel_apply, no rollback of
// the transaction) and コミット commits the row. A doomed transaction can only be rolled back whole,
// and one the server ended is gone: then the log says that the earlier work went with it.
TEST_F(ApplySavepointE2E, ARefusedApplyTakesBackItselfAndNotTheUsersUncommittedWork)
{
    const QString create = "create view dbo.vCustomerOrders as\n";
    const Case cases[] = {
        {"the transaction goes on", "select c.CustomerCode, c.Refused from dbo.Customers c", true,
         {"if xact_state() = 1 rollback transaction qorvel_apply\nselect xact_state()", "rolled back to savepoint qorvel_apply"},
         "エラーが発生したため、この変更をロールバックしました。オブジェクトは変更されていません。"
         "この変更の前から開いていたトランザクションは、コミットされていない変更とともにそのまま残っています。"},
        {"the server doomed the transaction", "select c.CustomerCode, c.Doomed from dbo.Customers c", false,
         {"transaction doomed by the server", "if xact_state() = 1 rollback transaction qorvel_apply\nselect xact_state()",
          "rollback request"},
         "エラーが発生したため、トランザクションをロールバックしました。オブジェクトは変更されていません。"
         "この変更の前から開いていたトランザクションで行った、コミットされていない変更も取り消されました。"},
        {"the server ended the transaction", "select c.CustomerCode, c.Aborted from dbo.Customers c", false,
         // Whether XACT_ABORT rolled it back is asked before the next transaction begins.
         {"transaction rolled back by the server", db::XactAbortStatement(), "begin transaction"},
         "エラーが発生したため、サーバーがトランザクションを取り消しました。オブジェクトは変更されていません。"
         "この変更の前から開いていたトランザクションで行った、コミットされていない変更も取り消されました。"},
    };
    db::Connection* link = conn->session()->dmSQLServer->Connection;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(link->InTransaction());
        const qsizetype mark = server.logText().size();
        RunInSqlWindow("insert into dbo.TranRows values (7)");
        exec.log.clear();
        TfrmDefine* w = ApplyViewSource(QString::fromUtf8(c.select));
        ASSERT_TRUE(w) << Trouble();
        const QStringList sent = Sent(mark);
        const std::string all = sent.join("\n | ").toStdString();
        const qsizetype insert = sent.indexOf("insert into dbo.TranRows values (7)");
        const qsizetype save = sent.indexOf("if @@trancount > 0 save transaction qorvel_apply");
        const qsizetype refused = sent.indexOf(create + QString::fromUtf8(c.select));
        ASSERT_GE(insert, 0) << all;
        // The savepoint comes after the user's row and before the apply's first statement.
        EXPECT_GT(save, insert) << all;
        const auto drop = std::find_if(sent.cbegin() + insert, sent.cend(),
                                       [](const QString& s) { return s.endsWith("DROP VIEW [dbo].[vCustomerOrders]"); });
        ASSERT_NE(drop, sent.cend()) << all;
        EXPECT_LT(save, drop - sent.cbegin()) << all;
        ASSERT_GT(refused, save) << all;
        EXPECT_EQ(sent.mid(refused + 1, c.end.size()), c.end) << all;
        // Nothing committed, and the transaction of the row is ended only where it had to be.
        EXPECT_FALSE(sent.join("\n").contains("commit")) << all;
        EXPECT_EQ(sent.mid(insert).contains("rollback request") ||
                      sent.mid(insert).contains("transaction rolled back by the server"),
                  !c.kept)
            << all;
        EXPECT_TRUE(exec.log.contains(QString::fromUtf8(c.note))) << Trouble();
        EXPECT_TRUE(w->Modified()); // the user's text stays for another try
        EXPECT_TRUE(link->InTransaction());
        EXPECT_TRUE(errors.isEmpty()) << Trouble();

        // コミット commits the transaction the row ran in when it survived; otherwise the row went.
        const qsizetype beforeCommit = server.logText().size();
        Press(main.action(QStringLiteral("actDBCommit")));
        EXPECT_EQ(Sent(beforeCommit).value(0), "commit request") << server.logText().mid(beforeCommit).toStdString();
        const QStringList through = Sent(mark);
        const qsizetype commit = through.indexOf("commit request");
        const auto ended = [&through, insert, commit] {
            for (qsizetype i = insert; i < commit; ++i)
                if (through[i] == "rollback request" || through[i] == "transaction rolled back by the server")
                    return true;
            return false;
        };
        EXPECT_EQ(ended(), !c.kept) << through.join("\n | ").toStdString();
        EXPECT_TRUE(CloseWithoutApplying(w));
        boxes.clear();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A second 作成 after a refusal that went back to the savepoint sets the savepoint again and
// sends the apply once; the transaction of the user's row is still never ended.
TEST_F(ApplySavepointE2E, ASecondTryAfterTheRefusalSetsItsSavepointAgain)
{
    const qsizetype mark = server.logText().size();
    RunInSqlWindow("insert into dbo.TranRows values (8)");
    TfrmDefine* w = ApplyViewSource("select c.CustomerCode, c.Refused from dbo.Customers c");
    ASSERT_TRUE(w) << Trouble();
    Press(w->actCompile);
    TfrmDDLExec::WaitProc();
    const QStringList sent = Sent(mark);
    const std::string all = sent.join("\n | ").toStdString();
    EXPECT_EQ(sent.count("if @@trancount > 0 save transaction qorvel_apply"), 2) << all;
    EXPECT_EQ(sent.count("rolled back to savepoint qorvel_apply"), 2) << all;
    EXPECT_EQ(sent.count("create view dbo.vCustomerOrders as\nselect c.CustomerCode, c.Refused from dbo.Customers c"), 2) << all;
    EXPECT_FALSE(sent.contains("rollback request")) << all;
    EXPECT_FALSE(sent.join("\n").contains("commit")) << all;
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(CloseWithoutApplying(w));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A new principal's single statement takes part in the session's transaction (CREATE LOGIN,
// CREATE ROLE): it runs in the transaction AutoTran keeps, so the user's uncommitted row is not
// committed before it; the server refuses it, the row's transaction goes on untouched (no commit,
// no rollback), and コミット commits the row. `fill` types the window's fields; `created` is the
// statement's head.
void ApplySavepointE2E::ExpectTheRowOutlivesARefusedNewPrincipal(int type, const QString& schema,
                                                                 const std::function<void(TfrmDefine*)>& fill,
                                                                 const QString& created, int id)
{
    const qsizetype mark = server.logText().size();
    const QString insert = QStringLiteral("insert into dbo.TranRows values (%1)").arg(id);
    RunInSqlWindow(insert);
    QWidget* opened = conn->OpenObject(type, type == ObjType::OwnLogin ? QString() : QStringLiteral("SalesDemo"), schema, QString(),
                                       omDefine, false, 0, QString());
    if (opened)
        main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmDefine*>(opened);
    ASSERT_TRUE(w) << Trouble();
    fill(w);
    Press(w->actCompile);
    TfrmDDLExec::WaitProc();
    const QStringList sent = Sent(mark);
    const std::string all = sent.join("\n | ").toStdString();
    const qsizetype row = sent.indexOf(insert);
    const auto create = std::find_if(sent.cbegin(), sent.cend(), [&created](const QString& s) { return s.contains(created); });
    ASSERT_GE(row, 0) << all;
    ASSERT_NE(create, sent.cend()) << all << Trouble();
    EXPECT_GT(create - sent.cbegin(), row) << all;
    EXPECT_FALSE(sent.contains("commit request")) << all;
    EXPECT_FALSE(sent.contains("rollback request")) << all;
    EXPECT_TRUE(w->Modified()) << Trouble(); // what the user typed stays for another try
    const qsizetype beforeCommit = server.logText().size();
    Press(main.action(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Sent(beforeCommit).value(0), "commit request") << server.logText().mid(beforeCommit).toStdString();
    EXPECT_TRUE(CloseWithoutApplying(w));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A new login whose password the server refuses.
TEST_F(ApplySavepointE2E, ANewLoginDoesNotCommitTheUsersOpenWorkFirst)
{
    ExpectTheRowOutlivesARefusedNewPrincipal(
        ObjType::OwnLogin, QString(),
        [](TfrmDefine* d) {
            auto* w = qobject_cast<TfrmLogin*>(d);
            ASSERT_TRUE(w);
            clickWidget(w->rdoSQL, w->rdoSQL->rect().center());
            TypeInto(w->txtName, "Sato");
            TypeInto(w->txtPassword1, "Pw1");
            TypeInto(w->txtPassword2, "Pw1");
        },
        QStringLiteral("CREATE LOGIN [Sato]"), 9);
}

// A new role whose name is taken.
TEST_F(ApplySavepointE2E, ANewRoleRunsInTheOpenTransactionWithoutACommitBeforeIt)
{
    ExpectTheRowOutlivesARefusedNewPrincipal(
        ObjType::Role, QStringLiteral("dbo"), [](TfrmDefine* w) { TypeInto(w->txtName, "Auditors"); },
        QStringLiteral("CREATE ROLE [Auditors]"), 10);
}
