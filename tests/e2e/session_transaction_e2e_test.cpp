// The session's transaction follows the server's, end to end through FreeTDS against the TDS test
// server, with automatic transactions on (自動でトランザクション開始する): after a typed COMMIT or
// ROLLBACK, or an error with which the server ended the transaction (XACT_ABORT), the next
// transaction begins before the next change runs, so that ロールバック and the close question's
// いいえ still take that change back; every batch is followed by one read of the server's state
// (its @@trancount and IMPLICIT_TRANSACTIONS), which the session takes as its own. The SQL window,
// the script runner and the grid are driven by keys and clicks inside the main window; what the
// server received is read in its statement log, the state reads included.
#include "define_window_e2e_helper.h"

#include "admin/jobs/jobs_list_window.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/batch_reading.h"
#include "platform/db/connection.h"
#include "platform/db/odbc_driver.h"
#include "platform/db/result_table.h"
#include "platform/db/query.h"
#include "services/options.h"
#include "shell/option_commands.h"
#include "shell/option_dialog.h"
#include "sql/exec_script.h"
#include "sql/exec_script_window.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "services/object_types.h"
#include "tables/table_window.h"
#include "support/hook_table.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolBar>

using namespace qvtest;
using namespace qv;

namespace {

class SessionTransactionE2E : public KeptTransactionE2E {
protected:
    SessionTransactionE2E() : KeptTransactionE2E({QStringLiteral("e2e/fixtures/kept_transaction")}, true) {}
    static void Click(QWidget* w, QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }

    static void Key(QWidget* w, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    }

    void SetUp() override
    {
        m_updateMode = qvOption.UpdateMode;
        qvOption.UpdateMode = false;
        qvOption.TempDir = work.path() + "/";
        SqlLogStore::instance().reset();
        TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int icon, const QString&, bool*) {
            boxes << QString::number(icon) + ":" + text;
        };
        TfraData::MessageHook() = [this](const QString& text, TfraData::MessageKind) { boxes << "frame:" + text; };
        TqvDataGrid::ConfirmHook() = [](QWidget*, const QString&) { return true; };
        TfrmExecScript::MessageHook = [this](QWidget*, const QString& text, int) { notes << text; };
        // The question answered with "エラーが発生した時点で処理を中断する" as the option holds it
        // (off unless a test says otherwise).
        qvOption.ScriptErrStop = false;
        TfrmExecScript::AskHook = [](QWidget*, const QString&, bool* removeCompleted, bool* stopOnError) {
            *removeCompleted = false;
            *stopOnError = qvOption.ScriptErrStop;
            return 6; // IDYES
        };
        KeptTransactionE2E::SetUp();
    }
    void TearDown() override
    {
        RestoreHook(TfrmSQL::MessageHook);
        RestoreHook(TqvDataGrid::ConfirmHook());
        RestoreHook(TfrmExecScript::MessageHook);
        RestoreHook(TfrmExecScript::AskHook);
        TfraData::MessageHook() = nullptr;
        qvOption.UpdateMode = m_updateMode;
        KeptTransactionE2E::TearDown();
    }
    std::string Trouble() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
    db::Connection* Link() const { return conn->session()->dmSQLServer->Connection; }

    // What reached the server since `mark`: each statement as sent (its connection and database
    // dropped) and each of the server's transaction events, in order.
    QStringList Sent(qsizetype mark) const { return server.entriesSince(mark, true); }
    qsizetype Mark() const { return server.logWithStateReads().size(); }

    TfrmSQL* OpenSql() { return OpenSqlOnDemo(); }
    // A menu of the main window opened by a click on the menu bar, `action` chosen in it with
    // Enter, as a user does.
    void Choose(const char* menu, const QString& action)
    {
        QMenu* m = main.menu(menu);
        ASSERT_TRUE(m);
        main.activateWindow();
        clickWidget(main.menuBar(), main.menuBar()->actionGeometry(m->menuAction()).center());
        QCoreApplication::processEvents();
        ASSERT_TRUE(m->isVisible());
        m->setActiveAction(main.action(action));
        pressKey(m, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    void Run(TfrmSQL* w, const QString& text) { RunInEditor(w, text); }
    // ロールバック (or コミット) on the main tool bar; the status bar's answer.
    QString EndTransaction(bool commit)
    {
        pressToolButton(main.action(commit ? QStringLiteral("actDBCommit") : QStringLiteral("actDBRollback")));
        QCoreApplication::processEvents();
        return main.stsMain()->panelText(2);
    }
    // A script file run by the script runner on SalesDemo from its 実行 button.
    void RunScript(const QByteArray& text)
    {
        const QString path = work.path() + QStringLiteral("/script%1.sql").arg(++m_scripts);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
        f.close();
        TfrmExecScript* w = Child<TfrmExecScript>();
        if (!w) {
            pressToolButton(main.action(QStringLiteral("actViewScript")));
            w = Child<TfrmExecScript>();
        }
        ASSERT_TRUE(w) << Trouble();
        w->cmbDatabase->setCurrentIndex(w->cmbDatabase->findText(QStringLiteral("SalesDemo")));
        w->lstScript->clear();
        w->AddFiles({path});
        ASSERT_EQ(w->RunList(), QStringList{path});
        pressToolButton(w->actExec);
        QCoreApplication::processEvents();
    }
    // The statement's place in `sent`, -1 when it is not there (from `from` on).
    static qsizetype At(const QStringList& sent, const QString& text, qsizetype from = 0)
    {
        for (qsizetype i = from; i < sent.size(); ++i)
            if (sent[i] == text || sent[i].endsWith("\n" + text))
                return i;
        return -1;
    }
    // The transaction the change `change` ran in is rolled back by the one rollback request after
    // it: after `ended` (the place of what ended the one before) a transaction was begun (by
    // statement, request, or the end request's own begin) and was still open when the change
    // ran, nothing commits between, and the rollback is not refused.
    static void ExpectRolledBackInItsTransaction(const QStringList& sent, qsizetype ended, const QString& change)
    {
        const std::string all = sent.join("\n | ").toStdString();
        const qsizetype at = At(sent, change, ended + 1);
        ASSERT_GT(at, ended) << all;
        // A commit or rollback request begins the next transaction with it (the driver's manual
        // mode); a rollback request right after one is its switch back to autocommit.
        bool open = false, afterEnd = false;
        for (qsizetype i = ended + 1; i < at; ++i) {
            const bool endRequest = sent[i] == "commit request" || sent[i] == "rollback request";
            if (sent[i] == "begin transaction" || sent[i] == "begin transaction request")
                open = true;
            else if (endRequest)
                open = !(afterEnd && sent[i] == "rollback request");
            else if (sent[i] == "transaction rolled back by the server")
                open = false;
            if (endRequest || sent[i].startsWith("begin transaction") || sent[i] == "transaction rolled back by the server")
                afterEnd = endRequest;
        }
        EXPECT_TRUE(open) << "no transaction open when the change ran: " << all;
        const qsizetype rollback = sent.indexOf("rollback request", at);
        ASSERT_GT(rollback, at) << all;
        for (qsizetype i = at; i < rollback; ++i)
            EXPECT_FALSE(sent[i].startsWith("commit")) << all;
        EXPECT_FALSE(sent.mid(rollback).contains("refused: no transaction open")) << all;
    }

    // The server's own count of the session's transaction levels, asked on the session.
    int ServerCount() const
    {
        db::Query q;
        q.SetConnection(Link());
        q.SetSQLText(QStringLiteral("select @@trancount"));
        q.Open();
        return q.Fields().at(0)->AsString().toInt();
    }
    // ファイル opened by a click on the menu bar, 終了 chosen with Enter; the texts of the boxes
    // that came, each answered with `button` (or closed).
    QStringList Exit(QMessageBox::StandardButton button = QMessageBox::No)
    {
        QStringList asked;
        std::function<void(QWidget*)> answer = [&asked, &answer, button](QWidget* box) {
            auto* m = qobject_cast<QMessageBox*>(box);
            asked << (m ? m->text() : box->objectName());
            whenModal(answer);
            if (m && m->button(button))
                m->button(button)->click();
            else
                box->close();
        };
        whenModal(answer);
        Choose("mnuFile", QStringLiteral("actFileExit")); // ファイル › 終了
        DropPendingModalAnswers(); // the answer for a box that did not come
        return asked;
    }
    // Types the text into the focused cell editor of the bind-variable grid, key by key.
    static void TypeInto(QWidget* w, const QString& text)
    {
        for (const QChar ch : text)
            Key(w, Qt::Key_0 + (ch.unicode() - u'0'), QString(ch));
    }

    QStringList notes;

private:
    bool m_updateMode = false;
    int m_scripts = 0;
};

} // namespace

// In the SQL window, a typed ROLLBACK, a typed COMMIT, or an error with which the server ended
// the transaction (XACT_ABORT ON) ends the session's transaction: the next one begins at once,
// so the insert after it is taken back by ロールバック, which says so and is not refused.
TEST_F(SessionTransactionE2E, AChangeAfterTheServerEndedTheTransactionCanStillBeRolledBack)
{
    struct Case {
        const char* what;
        QString ends;     // the batch that ends the transaction
        QString endsSent; // its last line as the server receives it
    };
    const Case cases[] = {
        {"a typed ROLLBACK", "rollback", "rollback"},
        {"a typed COMMIT", "commit", "commit"},
        {"an error under XACT_ABORT", "set xact_abort on\ninsert into dbo.TranRows values (2)", "insert into dbo.TranRows values (2)"},
    };
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    int n = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Link()->InTransaction());
        const qsizetype mark = Mark();
        const QString first = QStringLiteral("insert into dbo.TranRows values (%1)").arg(++n);
        const QString second = QStringLiteral("insert into dbo.TranRows values (%1)").arg(++n);
        Run(w, first);
        Run(w, c.ends);
        boxes.clear(); // the server's refusal of the duplicate, shown as the run's error
        Run(w, second);
        const QString status = EndTransaction(false);
        const QStringList sent = Sent(mark);
        const qsizetype ended = At(sent, c.endsSent);
        ASSERT_GE(ended, 0) << sent.join("\n | ").toStdString();
        ExpectRolledBackInItsTransaction(sent, ended, second);
        EXPECT_TRUE(status.endsWith(QStringLiteral(" のトランザクションを ROLLBACK しました。"))) << status.toStdString();
        EXPECT_TRUE(Link()->InTransaction());
        EXPECT_TRUE(errors.isEmpty()) << Trouble();
        Run(w, "set xact_abort off");
        boxes.clear();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// What a batch costs: every batch, failed or not, is followed by one read of the server's state
// (the count and the option in one statement, never two reads); a failure that ended the
// transaction also by the question whether XACT_ABORT rolled it back, then the begin of the next.
TEST_F(SessionTransactionE2E, EachBatchSendsOnlyWhatFollowingTheServerNeeds)
{
    struct Case {
        bool autoTran;
        QString batch;
        QStringList sent; // after the batch itself
    };
    const QString state = QStringLiteral("select @@trancount, @@options & 2");
    const Case cases[] = {
        {true, "select * from dbo.Customers", {state}},
        {true, "insert into dbo.TranRows values (4)", {state}},
        {true, "insert into dbo.TranRows values (2)", {state}}, // refused; the server keeps the transaction
        {true, "rollback", {state, "begin transaction"}},
        // After a failure with which the server ended the transaction, whether XACT_ABORT rolled
        // it back is asked before the next one begins.
        {true, "set xact_abort on\ninsert into dbo.TranRows values (2)",
         {"transaction rolled back by the server", state, db::XactAbortStatement(), "begin transaction"}},
        {true, "set xact_abort off", {state}},
        {true, "set implicit_transactions on", {state}},
        {true, "insert into dbo.TranRows values (4)", {state}},
        {true, "set implicit_transactions off", {state}},
        {true, "insert into dbo.TranRows values (4)", {state}},
        {false, "insert into dbo.TranRows values (4)", {state}},
        {false, "insert into dbo.TranRows values (2)", {state}},
        {false, "create procedure dbo.NoRead as select 1", {state}},
    };
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch.toStdString());
        if (qvOption.AutoTran != c.autoTran) {
            qvOption.AutoTran = c.autoTran;
            Link()->Commit(); // the session without a transaction, as the option's OK leaves it
            ASSERT_FALSE(Link()->InTransaction());
        }
        const qsizetype mark = Mark();
        Run(w, c.batch);
        QStringList sent = Sent(mark);
        const QString last = c.batch.section('\n', -1);
        const qsizetype at = At(sent, last);
        ASSERT_GE(at, 0) << sent.join("\n | ").toStdString();
        sent = sent.mid(at + 1);
        sent.removeAll("refused: no transaction open"); // counted below
        EXPECT_EQ(sent, c.sent);
        EXPECT_FALSE(server.logWithStateReads().mid(mark).contains("refused")) << server.logWithStateReads().mid(mark).toStdString();
        boxes.clear();
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The program's own catalog reads, each one SELECT, are followed by no read of the server's state
// while the server last said IMPLICIT_TRANSACTIONS is off: a table window opened as the object
// list opens it sends its reads alone. With the option typed on in the SQL window every such read
// is followed by one (a SELECT then begins a transaction), and a batch of the user's always is.
TEST_F(SessionTransactionE2E, OwnCatalogReadsAreFollowedByTheStateReadOnlyWhileTheOptionIsOn)
{
    const QString state = QStringLiteral("select @@trancount, @@options & 2");
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    for (const bool implicit : {false, true}) {
        SCOPED_TRACE(implicit);
        if (implicit)
            Run(w, "set implicit_transactions on");
        const qsizetype mark = Mark();
        auto* t = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
        ASSERT_TRUE(t) << Trouble();
        const QStringList sent = Sent(mark);
        const std::string all = sent.join("\n | ").toStdString();
        // A read with bound values is a prepared call, its release a call of its own.
        int reads = 0, followed = 0;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            if (sent[i] == state || !db::ReadsOnly(sent[i]))
                continue;
            ++reads;
            qsizetype next = i + 1;
            while (next < sent.size() && sent[next].startsWith("procedure call sp_unprepare"))
                ++next;
            followed += sent.value(next) == state;
        }
        EXPECT_GT(reads, 3) << all;
        EXPECT_EQ(followed, implicit ? reads : 0) << all;
        RecordProperty(implicit ? "sent_with_option_on" : "sent_with_option_off", int(sent.size()));
        RecordProperty(implicit ? "state_reads_with_option_on" : "state_reads_with_option_off", int(sent.count(state)));
        EXPECT_TRUE(CloseWithoutApplying(t)) << Trouble();
    }
    Run(w, "set implicit_transactions off");
    for (const char* batch : {"select * from dbo.Customers", "insert into dbo.TranRows values (4)"}) {
        SCOPED_TRACE(batch);
        const qsizetype mark = Mark();
        Run(w, QString::fromLatin1(batch));
        const QStringList sent = Sent(mark);
        const qsizetype at = At(sent, QString::fromLatin1(batch));
        ASSERT_GE(at, 0) << sent.join("\n | ").toStdString();
        EXPECT_EQ(sent.value(at + 1), state) << sent.join("\n | ").toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The script window runs each batch followed by one read of the server's state, read straight
// into its two integers: a script of six batches describes no more answer columns and makes no
// more result tables than a script of one.
TEST_F(SessionTransactionE2E, AScriptsStateReadsDescribeNoColumnsAndMakeNoResultTables)
{
    const QString insert = QStringLiteral("insert into dbo.TranRows values (4)");
    struct Work {
        qint64 described = 0, blocks = 0;
        qsizetype inserts = 0, reads = 0, others = 0;
        bool readLast = false; // the run's last statement is the state read
        std::string all;
    };
    // The script window's run of the batches, or the SQL window's of the same text (F5).
    TfrmSQL* sql = nullptr;
    auto run = [&](int batches, bool window, const QByteArray& head) {
        QByteArray text;
        for (int i = 0; i < batches; ++i)
            text += head + insert.toUtf8() + "\r\ngo\r\n";
        const qint64 described = db::OdbcConnection::describedColumnsSoFar();
        const qint64 blocks = db::ResultTable::allocationsSoFar().blocks;
        const qsizetype mark = Mark();
        if (window)
            Run(sql, QString::fromUtf8(text).replace("\r\n", "\n"));
        else
            RunScript(text);
        Work w{db::OdbcConnection::describedColumnsSoFar() - described, db::ResultTable::allocationsSoFar().blocks - blocks};
        const QStringList sent = Sent(mark);
        for (const QString& s : sent)
            ++(s.endsWith(insert) ? w.inserts : s == db::ServerStateStatement() ? w.reads : w.others);
        w.readLast = !sent.isEmpty() && sent.back() == db::ServerStateStatement();
        w.all = sent.join("\n | ").toStdString();
        return w;
    };
    // The state is read once a run: not between its batches, once after the last; a batch that
    // begins with a comment, or holds a word like "exec" only in a string, is as plain as one
    // without. A script run that goes on after errors ("エラーが発生した時点で処理を中断する"
    // off) reads it after each batch instead: only then is a later error known to end no
    // transaction a batch before it began unseen.
    enum Mode { ScriptStops, ScriptGoesOn, SqlWindow };
    for (const Mode mode : {ScriptStops, ScriptGoesOn, SqlWindow}) {
        const bool window = mode == SqlWindow;
        qvOption.ScriptErrStop = mode == ScriptStops;
        for (const QByteArray head : {QByteArray(), QByteArray("-- the next row: 'exec' is no call\r\n")}) {
            SCOPED_TRACE(window ? "SQL window" : mode == ScriptStops ? "script window, stops at errors" : "script window, goes on");
            SCOPED_TRACE(head.constData());
            if (window && !sql) {
                sql = OpenSql();
                ASSERT_TRUE(sql) << Trouble();
            }
            run(1, window, head); // the window opened and its lists read
            const Work one = run(1, window, head), six = run(6, window, head);
            EXPECT_EQ(one.inserts, 1);
            EXPECT_EQ(six.inserts, 6);
            // The SQL window's run moves the session to its database first, a batch read on its
            // own; the script's "use" line is read at once where the run reads every batch.
            EXPECT_EQ(one.reads, mode == ScriptStops ? 1 : 2) << one.all;
            EXPECT_EQ(six.reads, mode == ScriptGoesOn ? one.reads + 5 : one.reads) << six.all;
            EXPECT_TRUE(six.readLast) << six.all;
            EXPECT_EQ(six.others, one.others) << six.all; // the script's "use" line, once a run
            EXPECT_EQ(six.described, one.described);
            EXPECT_EQ(six.blocks, one.blocks);
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// Where a script's run must still read the server's state before its end: after a batch that
// says a transaction word (the window shows the transaction it opened), after a failed batch,
// and after the last batch, whatever it did; the main window's コミット follows the answer.
TEST_F(SessionTransactionE2E, AScriptReadsTheStateWhereItMatters)
{
    qvOption.AutoTran = false;
    Link()->Commit(); // the session without a transaction, as the option's OK leaves it
    ASSERT_FALSE(Link()->TransactionOpen());
    const QString state = db::ServerStateStatement();
    struct Case {
        const char* name;
        QByteArray script;
        QStringList sent; // the batches and state reads after the "use" line's, in order
        bool open;        // the transaction the window shows at the end
    };
    const QString ins = QStringLiteral("insert into dbo.TranRows values (4)");
    const QString bad = QStringLiteral("insert into dbo.TranRows values (2)");
    // The run goes on after errors ("エラーが発生した時点で処理を中断する" off): every batch is read.
    qvOption.ScriptErrStop = false;
    const Case cases[] = {
        {"begin tran in the first batch, nothing after", "begin transaction\r\ngo\r\ninsert into dbo.TranRows values (4)\r\ngo\r\n",
         {"begin transaction", state, ins, state}, true},
        {"a failing middle batch", "insert into dbo.TranRows values (4)\r\ngo\r\ninsert into dbo.TranRows values (2)\r\ngo\r\n"
         "insert into dbo.TranRows values (4)\r\ngo\r\n",
         // The first batch was read: no transaction was there, so the failure is an ordinary
         // one and the run goes on without asking XACT_ABORT.
         {ins, state, bad, state, ins, state}, false},
        {"the last batch commits", "begin transaction\r\ngo\r\ninsert into dbo.TranRows values (4)\r\ngo\r\ncommit\r\ngo\r\n",
         {"begin transaction", state, ins, state, "commit", state}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype mark = Mark();
        RunScript(c.script);
        QStringList sent = Sent(mark);
        const qsizetype use = sent.indexOf(QRegularExpression("^use .*"));
        ASSERT_GE(use, 0) << sent.join("\n | ").toStdString();
        sent = sent.mid(use + 1);
        if (!sent.isEmpty() && sent.front() == state)
            sent.removeFirst(); // the "use" line's own read
        sent.removeIf([](const QString& s) { return !s.startsWith("insert") && !s.startsWith("begin") && !s.startsWith("commit") && !s.startsWith("select @@"); });
        for (QString& s : sent)
            s = s.section('\n', -1);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(Link()->TransactionOpen(), c.open);
        EXPECT_EQ(main.action(QStringLiteral("actDBCommit"))->isEnabled(), c.open);
        if (Link()->TransactionOpen())
            Link()->Rollback();
        notes.clear();
    }
    PutAutoTranBack();
}

// A script of four batches where the second fails under XACT_ABORT: the server ends the
// transaction with it, the first batch's work with it, and the run stops there (the rest would
// run outside the transaction its batches were written for). A cell written in the SQL window's
// grid afterwards runs in the next one, and ファイル → 終了 asks about the edit, whose いいえ takes
// it back with one rollback the server does not refuse.
TEST_F(SessionTransactionE2E, ScriptRunnerFailureThenAGridEditAreTakenBackByTheClosesNo)
{
    const qsizetype mark = Mark();
    RunScript("insert into dbo.TranRows values (1)\r\ngo\r\n"
              "set xact_abort on\r\ninsert into dbo.TranRows values (2)\r\ngo\r\n"
              "set xact_abort off\r\ngo\r\n"
              "insert into dbo.TranRows values (3)\r\ngo\r\n");
    EXPECT_EQ(notes, QStringList{"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"});
    ASSERT_TRUE(server.logWithStateReads().mid(mark).contains("transaction rolled back by the server"));
    // The log says that the first batch's work, logged 《正常終了》, went with the transaction.
    const QStringList log = Child<TfrmExecScript>()->txtLog->Lines().ToStringList();
    const qsizetype undone = log.indexOf(QRegularExpression("^《取り消し》.*"));
    ASSERT_GE(undone, 0) << log.join("\n").toStdString();
    EXPECT_GT(undone, log.indexOf("《エラー》"));
    EXPECT_EQ(log.value(undone), ScriptEndedTransactionText(db::Connection::TransactionEnd::RolledBack));
    EXPECT_TRUE(log.value(undone + 1).endsWith("script1.sql ] の 1 番目のバッチ")) << log.join("\n").toStdString();
    EXPECT_EQ(log.value(undone + 2), ScriptNotRunText(db::Connection::TransactionEnd::RolledBack)) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("番目のバッチ").size(), 1) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter(db::TransactionUndoneText()).size(), 1) << log.join("\n").toStdString();
    for (const char* rest : {"set xact_abort off", "insert into dbo.TranRows values (3)"})
        EXPECT_LT(At(Sent(mark), QString::fromLatin1(rest)), 0) << Sent(mark).join("\n | ").toStdString();

    qvOption.UpdateMode = true;
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, "select * from dbo.Customers");
    TfraData* f = w->fraData;
    ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
    db::Field* name = f->qryData->FindField("Name");
    ASSERT_TRUE(name);
    QCoreApplication::processEvents();
    Click(f->grdData1->viewport(), f->grdData1->CellRect(name->Index() + f->grdData1->IndicatorOffset(), 2).center());
    auto focus = [f] { return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(f->grdData1); };
    Key(focus(), Qt::Key_End);
    Key(focus(), Qt::Key_A, "A");
    Key(focus(), Qt::Key_Down);
    const QString update = QStringLiteral("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'佐藤 花子A' WHERE [CustomerID] = 2");
    ASSERT_TRUE(server.logWithStateReads().mid(mark).contains(update)) << Trouble();
    ASSERT_TRUE(Link()->PendingWrites());

    QStringList asked;
    PutAutoTranBack(); // before the closing main window stores its options
    // The question answered いいえ; a box after it (a failed rollback) is noted and closed.
    std::function<void(QWidget*)> answer = [&asked, &answer](QWidget* box) {
        auto* m = qobject_cast<QMessageBox*>(box);
        asked << (m ? m->text() : box->objectName());
        if (asked.size() == 1 && m && m->button(QMessageBox::No)) {
            whenModal(answer);
            m->button(QMessageBox::No)->click();
        } else {
            box->close();
        }
    };
    whenModal(answer);
    Choose("mnuFile", QStringLiteral("actFileExit")); // ファイル › 終了
    DropPendingModalAnswers(); // the answer for a box that did not come
    EXPECT_EQ(asked, QStringList{QStringLiteral("未確定の変更があります。コミットしますか？")});
    const QStringList sent = Sent(mark);
    const qsizetype ended = sent.indexOf("transaction rolled back by the server");
    ExpectRolledBackInItsTransaction(sent, ended, update);
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The box of a failure with which the server ended the transaction says that the transaction's
// earlier changes are gone, besides the server's text; a failure the transaction survives does not.
TEST_F(SessionTransactionE2E, TheBoxSaysWhenTheServerUndidTheTransactionsChanges)
{
    struct Case {
        const char* what;
        QString batch;
        bool undone;
    };
    const Case cases[] = {
        {"a refused insert", "insert into dbo.TranRows values (2)", false},
        {"the same under XACT_ABORT", "set xact_abort on\ninsert into dbo.TranRows values (2)", true},
    };
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(w, "insert into dbo.TranRows values (70)");
        boxes.clear();
        Run(w, c.batch);
        ASSERT_EQ(boxes.size(), 1) << Trouble();
        EXPECT_TRUE(boxes.first().contains("Violation of PRIMARY KEY constraint 'PK_TranRows'")) << Trouble();
        EXPECT_EQ(boxes.first().endsWith("\n" + db::TransactionUndoneText()), c.undone) << Trouble();
        Run(w, "set xact_abort off");
        EndTransaction(false);
        boxes.clear();
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
}

// The job list (管理 › ジョブ情報) commits the session's transaction on each reading; the next
// one begins with that commit, so a change made afterwards is taken back by ロールバック, which
// says so and sends the rollback. With nothing open, ロールバック says that nothing was rolled
// back.
TEST_F(SessionTransactionE2E, TheJobListsCommitBeginsTheNextAndRollbackSaysWhatItDid)
{
    const qsizetype mark = Mark();
    Choose("mnuAdmin", QStringLiteral("actAdminJob")); // 管理 › ジョブ情報
    QStringList sent = Sent(mark);
    const qsizetype commit = sent.indexOf("commit request");
    ASSERT_GE(commit, 0) << sent.join("\n | ").toStdString();
    EXPECT_TRUE(Link()->InTransaction());
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    const QString change = QStringLiteral("insert into dbo.TranRows values (60)");
    Run(w, change);
    const QString status = EndTransaction(false);
    sent = Sent(mark);
    ExpectRolledBackInItsTransaction(sent, commit - 1, change); // from the job list's commit on
    EXPECT_TRUE(status.endsWith(QStringLiteral(" のトランザクションを ROLLBACK しました。"))) << status.toStdString();

    // The session without a transaction (held back, as for work outside one): no rollback is
    // sent, the status bar says so, and the next transaction begins.
    Link()->Commit(db::Connection::Next::Later);
    ASSERT_FALSE(Link()->TransactionOpen());
    const qsizetype none = Mark();
    const QString nothing = EndTransaction(false);
    EXPECT_TRUE(nothing.endsWith(QStringLiteral("には開いているトランザクションがないため、何も ROLLBACK していません。"
                                                "新しいトランザクションを開始しました。")))
        << nothing.toStdString();
    EXPECT_EQ(Sent(none), QStringList{"begin transaction request"}) << Sent(none).join("\n | ").toStdString();
    EXPECT_TRUE(Link()->InTransaction());
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A transaction the user began in the SQL window, with a change in it, is committed by
// 管理 › ジョブ情報, as its reading needs: the real box says so, after the server received the
// commit, and the list is shown. Reading the list again with nothing of the user's open says
// nothing.
TEST_F(SessionTransactionE2E, TheJobListSaysItCommittedTheUsersTransaction)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, QStringLiteral("begin transaction insert into dbo.TranRows values (61)"));
    ASSERT_TRUE(Link()->ServerReportedTransaction()) << Trouble();
    const qsizetype mark = Mark();
    QString said;
    QStringList sentBeforeTheBox;
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box) << modal->metaObject()->className();
        said = box->text();
        sentBeforeTheBox = Sent(mark);
        saveGrab(box, QStringLiteral("job_list_committed_users_transaction"));
        answerBox(box, QStringLiteral("OK"));
    });
    Choose("mnuAdmin", QStringLiteral("actAdminJob")); // 管理 › ジョブ情報
    EXPECT_EQ(said, QStringLiteral("開いていたトランザクションは、コミットされていない変更とともにジョブ情報を読む時にコミットしました。"));
    EXPECT_TRUE(sentBeforeTheBox.contains("commit request")) << sentBeforeTheBox.join("\n | ").toStdString();
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_FALSE(Link()->ServerReportedTransaction());
    ASSERT_FALSE(main.findChildren<TfrmJobList*>().isEmpty());

    // Nothing of the user's pending: the list is read again without a box.
    const qsizetype again = Mark();
    main.findChildren<TfrmJobList*>().first()->actRefresh->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sent(again).contains("commit request")) << Sent(again).join("\n | ").toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A procedure that began a transaction and did not commit it (the server's error 266 after the
// call) leaves the server counting two levels inside the session's transaction. コミット commits
// every level and ロールバック rolls all of them back; the server counts only the next
// transaction afterwards, and a second コミット has nothing nested left to end.
TEST_F(SessionTransactionE2E, CommitAndRollbackEndEveryLevelAProcedureLeftOpen)
{
    struct Case {
        bool commit;
        QStringList sent; // what reaches the server from the button on
        QString status;
    };
    const Case cases[] = {
        {true,
         {"while @@trancount > 1 commit transaction", "commit request", "select @@trancount"},
         " のトランザクションを COMMIT しました。"},
        {false, {"rollback request"}, " のトランザクションを ROLLBACK しました。"},
    };
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        Run(w, "dbo.DoWork 420");
        ASSERT_EQ(boxes.size(), 1) << Trouble();
        EXPECT_TRUE(boxes[0].contains("Transaction count after EXECUTE")) << Trouble();
        boxes.clear();
        ASSERT_EQ(ServerCount(), 2);
        ASSERT_TRUE(main.action(c.commit ? "actDBCommit" : "actDBRollback")->isEnabled());
        const qsizetype mark = Mark();
        const QString status = EndTransaction(c.commit);
        EXPECT_EQ(Sent(mark), c.sent);
        EXPECT_TRUE(status.endsWith(c.status)) << status.toStdString();
        EXPECT_EQ(ServerCount(), 1); // the next transaction alone
        EXPECT_TRUE(Link()->InTransaction());
    }
    const qsizetype mark = Mark();
    EXPECT_TRUE(EndTransaction(true).endsWith(" のトランザクションを COMMIT しました。"));
    EXPECT_EQ(Sent(mark), QStringList{"commit request"});
    EXPECT_EQ(ServerCount(), 1);
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// ファイル › 終了 after such a call asks about the transaction the server holds, and はい commits
// every level before the link closes.
TEST_F(SessionTransactionE2E, ExitCommitsEveryLevelAProcedureLeftOpen)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, "dbo.DoWork 421");
    ASSERT_EQ(ServerCount(), 2);
    const qsizetype mark = Mark();
    PutAutoTranBack(); // before the closing main window stores its options
    EXPECT_EQ(Exit(QMessageBox::Yes), QStringList{QStringLiteral("未確定の変更があります。コミットしますか？")});
    const QStringList sent = Sent(mark);
    const qsizetype levels = sent.indexOf("while @@trancount > 1 commit transaction");
    ASSERT_GE(levels, 0) << sent.join("\n | ").toStdString();
    EXPECT_EQ(sent.value(levels + 1), "commit request") << sent.join("\n | ").toStdString();
    // Nothing rolled the call's work back before its commit.
    EXPECT_FALSE(sent.mid(0, levels + 1).contains("rollback request")) << sent.join("\n | ").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A transaction typed in the SQL window and holding an insert is not committed by ファイル › 終了
// without the close question, with automatic transactions on or off: キャンセル sends nothing and
// keeps the windows; then いいえ rolls it back, はい commits it.
struct TypedTransactionExit {
    bool autoTran;
    QMessageBox::StandardButton answer;
    const char* end;      // what ends the transaction on the server
    const char* opposite; // what must not be sent before it
};

class ExitQuestionE2E : public SessionTransactionE2E, public testing::WithParamInterface<TypedTransactionExit> {};

TEST_P(ExitQuestionE2E, ExitAsksAboutATypedTransaction)
{
    const TypedTransactionExit& c = GetParam();
    if (!c.autoTran) {
        qvOption.AutoTran = false;
        Link()->Commit(); // the session without a transaction, as the option's OK leaves it
        ASSERT_FALSE(Link()->TransactionOpen());
    }
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, "begin transaction insert into dbo.TranRows values (370)");
    const int levels = ServerCount();
    ASSERT_EQ(levels, c.autoTran ? 2 : 1) << Trouble();
    ASSERT_FALSE(Link()->PendingWrites());
    const QStringList question{QStringLiteral("未確定の変更があります。コミットしますか？")};

    qsizetype mark = Mark();
    const QPointer<TfrmObject> connection = conn;
    const QPointer<TfrmSQL> sql = w;
    EXPECT_EQ(Exit(QMessageBox::Cancel), question);
    EXPECT_EQ(Sent(mark), QStringList{}) << Sent(mark).join("\n | ").toStdString();
    // Nothing below may go on with windows the cancelled exit closed after all.
    ASSERT_TRUE(connection && connection->isVisible()) << "キャンセル closed the connection window";
    ASSERT_TRUE(sql) << "キャンセル closed the SQL window";
    EXPECT_EQ(Child<TfrmSQL>(), w);
    EXPECT_EQ(ServerCount(), levels);

    mark = Mark();
    PutAutoTranBack(); // before the closing main window stores its options
    EXPECT_EQ(Exit(c.answer), question);
    const QStringList sent = Sent(mark);
    const std::string all = sent.join("\n | ").toStdString();
    const qsizetype end = sent.indexOf(QString::fromLatin1(c.end));
    ASSERT_GE(end, 0) << all;
    EXPECT_TRUE(sent.mid(0, end).filter(QString::fromLatin1(c.opposite)).isEmpty()) << all;
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitQuestionE2E,
                         testing::Values(TypedTransactionExit{false, QMessageBox::No, "rollback transaction", "commit"},
                                         TypedTransactionExit{false, QMessageBox::Yes, "while @@trancount > 0 commit transaction",
                                                              "rollback"},
                                         TypedTransactionExit{true, QMessageBox::No, "rollback request", "commit"},
                                         TypedTransactionExit{true, QMessageBox::Yes, "commit request", "rollback"}));

// With automatic transactions on, a typed BEGIN TRANSACTION inside the kept transaction and the
// typed COMMIT of it leave the server counting the kept level alone, as before the BEGIN: ファイル
// › 終了 commits it without a question, as it commits every kept transaction (the user's COMMIT
// said so), while the same BEGIN without its COMMIT is asked about (ExitQuestionE2E).
TEST_F(SessionTransactionE2E, ATypedTransactionCommittedInsideTheKeptOneIsCommittedByTheCloseUnasked)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, "begin transaction insert into dbo.TranRows values (372)");
    ASSERT_EQ(ServerCount(), 2);
    ASSERT_TRUE(Link()->ServerReportedTransaction());
    Run(w, "commit");
    ASSERT_EQ(ServerCount(), 1);
    EXPECT_FALSE(Link()->ServerReportedTransaction());
    EXPECT_TRUE(Link()->InTransaction());
    const qsizetype mark = Mark();
    PutAutoTranBack(); // before the closing main window stores its options
    EXPECT_EQ(Exit(QMessageBox::No), QStringList{});
    const QStringList sent = Sent(mark);
    const qsizetype commit = sent.indexOf("commit request");
    ASSERT_GE(commit, 0) << sent.join("\n | ").toStdString();
    // Nothing rolled the insert back before its commit (the empty next transaction may be after).
    EXPECT_FALSE(sent.mid(0, commit).contains("rollback request")) << sent.join("\n | ").toStdString();
    EXPECT_EQ(sent.count("commit request"), 1) << sent.join("\n | ").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// Without automatic transactions, a batch with a bind variable that begins a transaction is
// followed like any other: コミット and ロールバック come on while the server holds it, and
// コミット ends it on the server and goes off again.
TEST_F(SessionTransactionE2E, ABindVariableBatchThatBeginsATransactionIsFollowed)
{
    qvOption.AutoTran = false;
    Link()->Commit(); // the session without a transaction, as the option's OK leaves it
    ASSERT_FALSE(Link()->TransactionOpen());
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, "begin transaction insert into dbo.TranRows values (:id)");
    ASSERT_TRUE(w->grdParam->isVisible()) << Trouble();
    // The value typed into the grid's cell, then F5 from the editor.
    w->grdParam->setFocus();
    w->grdParam->setCurrentCell(0, 1);
    w->grdParam->editItem(w->grdParam->item(0, 1));
    auto* cell = w->grdParam->findChild<QLineEdit*>();
    ASSERT_TRUE(cell);
    TypeInto(cell, "360");
    const qsizetype mark = Mark();
    w->txtSQL->setFocus();
    Key(w->txtSQL, Qt::Key_F5);
    QCoreApplication::processEvents();
    const QStringList sent = Sent(mark);
    ASSERT_TRUE(sent.join("\n").contains("begin transaction insert into dbo.TranRows values")) << sent.join("\n | ").toStdString();
    EXPECT_EQ(ServerCount(), 1);
    EXPECT_TRUE(Link()->TransactionOpen());
    EXPECT_TRUE(main.action("actDBCommit")->isEnabled());
    EXPECT_TRUE(main.action("actDBRollback")->isEnabled());
    const qsizetype before = Mark();
    EXPECT_TRUE(EndTransaction(true).endsWith(" のトランザクションを COMMIT しました。"));
    EXPECT_EQ(Sent(before), (QStringList{"while @@trancount > 0 commit transaction", "select @@trancount"}));
    EXPECT_EQ(ServerCount(), 0);
    EXPECT_FALSE(main.action("actDBCommit")->isEnabled());
    EXPECT_FALSE(main.action("actDBRollback")->isEnabled());
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// Without automatic transactions, an INSERT whose trigger begins a transaction and leaves it open
// (SQL Server raises no error for such a trigger) says nothing of it in its text: the server's
// answer after the batch makes it the session's, typed with its number or with a bind variable
// (:id) whose value is typed into the grid. コミット and ロールバック come on, and each ends every
// level on the server and goes off again; the server's log shows the read after each batch.
TEST_F(SessionTransactionE2E, AnInsertWhoseTriggerLeavesATransactionOpenIsFollowed)
{
    struct Case {
        const char* what;
        QString batch;
        QString value;   // typed into the bind-variable grid; empty: none
        bool commit;
        QString ends;    // what the button sends
    };
    const Case cases[] = {
        {"a typed number, committed", "insert into dbo.AuditedRows values (501)", {}, true, "while @@trancount > 0 commit transaction"},
        {"a bind variable, committed", "insert into dbo.AuditedRows values (:id)", "502", true, "while @@trancount > 0 commit transaction"},
        {"a typed number, rolled back", "insert into dbo.AuditedRows values (503)", {}, false, "rollback transaction"},
    };
    qvOption.AutoTran = false;
    Link()->Commit(); // the session without a transaction, as the option's OK leaves it
    ASSERT_FALSE(Link()->TransactionOpen());
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    const QString state = QStringLiteral("select @@trancount, @@options & 2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(main.action("actDBCommit")->isEnabled());
        qsizetype mark = Mark();
        Run(w, c.batch);
        if (!c.value.isEmpty()) {
            ASSERT_TRUE(w->grdParam->isVisible()) << Trouble();
            ASSERT_EQ(Link()->TransactionOpen(), false); // nothing was sent yet
            w->grdParam->setFocus();
            w->grdParam->setCurrentCell(0, 1);
            w->grdParam->editItem(w->grdParam->item(0, 1));
            auto* cell = w->grdParam->findChild<QLineEdit*>();
            ASSERT_TRUE(cell);
            TypeInto(cell, c.value);
            mark = Mark();
            w->txtSQL->setFocus();
            Key(w->txtSQL, Qt::Key_F5);
            QCoreApplication::processEvents();
        }
        // The bound value as the driver's prepared call carries it.
        const QString sentBatch = c.value.isEmpty() ? c.batch : QStringLiteral("insert into dbo.AuditedRows values (N'%1')").arg(c.value);
        const QStringList sent = Sent(mark);
        const qsizetype at = At(sent, sentBatch);
        ASSERT_GE(at, 0) << sent.join("\n | ").toStdString();
        // One read after the batch (after the driver's release of its prepared call), the last thing sent.
        EXPECT_EQ(sent.mid(at + 1).count(state), 1) << sent.join("\n | ").toStdString();
        EXPECT_EQ(sent.last(), state) << sent.join("\n | ").toStdString();
        EXPECT_EQ(ServerCount(), 1);
        EXPECT_TRUE(Link()->TransactionOpen());
        EXPECT_TRUE(main.action("actDBCommit")->isEnabled());
        EXPECT_TRUE(main.action("actDBRollback")->isEnabled());
        const qsizetype before = Mark();
        const QString status = EndTransaction(c.commit);
        EXPECT_TRUE(status.endsWith(c.commit ? " のトランザクションを COMMIT しました。" : " のトランザクションを ROLLBACK しました。"))
            << status.toStdString();
        EXPECT_EQ(Sent(before), (QStringList{c.ends, "select @@trancount"}));
        EXPECT_EQ(ServerCount(), 0);
        EXPECT_FALSE(Link()->TransactionOpen());
        EXPECT_FALSE(main.action("actDBCommit")->isEnabled());
        EXPECT_FALSE(main.action("actDBRollback")->isEnabled());
    }
    // Each run says it ran, no more.
    EXPECT_EQ(boxes.filter(QRegularExpression("^64: SQLを実行しました。")).size(), boxes.size()) << Trouble();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// 自動でトランザクション開始する switched off in オプション › 詳細設定, はい to the commit
// question: the commit begins no next transaction, so the insert after it commits on its own,
// and コミット and ロールバック go off.
TEST_F(SessionTransactionE2E, SwitchingAutomaticTransactionsOffLeavesNoneOpen)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, "insert into dbo.TranRows values (361)");
    ASSERT_EQ(ServerCount(), 1);
    InstallOptionCommands(main);
    QStringList asked;
    bool ok = false;
    whenModal([&](QWidget* shown) {
        auto* dlg = qobject_cast<TfrmOption*>(shown);
        if (!dlg) {
            ADD_FAILURE() << "not the options dialog";
            shown->close();
            return;
        }
        QCheckBox* autoTran = dlg->checks.value(QStringLiteral("AutoTran"));
        dlg->pages->setCurrentWidget(dlg->pages->widget(dlg->pages->count() - 1));
        for (int i = 0; i < dlg->pages->count(); ++i)
            if (dlg->pages->widget(i)->isAncestorOf(autoTran))
                dlg->pages->setCurrentIndex(i);
        QCoreApplication::processEvents();
        clickWidget(autoTran, QPoint(6, autoTran->height() / 2));
        EXPECT_FALSE(autoTran->isChecked());
        // The commit question after OK, answered はい (the dialog itself is still modal until then).
        static std::function<void(QWidget*)> question;
        question = [&asked](QWidget* box) {
            auto* m = qobject_cast<QMessageBox*>(box);
            if (!m) {
                whenModal(question);
                return;
            }
            asked << m->text();
            m->button(QMessageBox::Yes)->click();
        };
        whenModal(question);
        ok = true;
        clickWidget(dlg->btnOk, dlg->btnOk->rect().center());
    });
    const qsizetype mark = Mark();
    main.action(QStringLiteral("actToolOption"))->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(ok);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(qvOption.AutoTran);
    EXPECT_EQ(ServerCount(), 0);
    Run(w, "insert into dbo.TranRows values (362)");
    EXPECT_EQ(ServerCount(), 0);
    EXPECT_FALSE(Link()->TransactionOpen());
    EXPECT_FALSE(main.action("actDBCommit")->isEnabled());
    const QStringList sent = Sent(mark);
    EXPECT_EQ(sent.count("commit request"), 1) << sent.join("\n | ").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
