// After an error with which the server ended a transaction, end to end through FreeTDS against the
// TDS test server, inside the main window with the real boxes answered by keys and clicks: the SQL
// window's box of that error comes unticked and the run stops unless the user ticks
// "処理を続行する" in it; the script window stops whatever "エラーが発生した時点で処理を中断する"
// says and logs which batches went with the transaction; a COMMIT in a trigger (3609) is never
// called a rollback; and batches that went without their state read (a trigger's BEGIN
// TRANSACTION) count a transaction as possibly ended.
#include "define_window_e2e_helper.h"

#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "services/message_box.h"
#include "services/options.h"
#include "sql/exec_script.h"
#include "sql/exec_script_window.h"
#include "sql/sql_history.h"
#include "sql/sql_run.h"
#include "sql/sql_window.h"
#include "support/go_on_text.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

using namespace qvtest;
using namespace qv;

namespace {

// One box as the user saw it.
struct Seen {
    QString text;
    bool offered = false; // "処理を続行する" was offered
    bool ticked = false;  // and came ticked
};

// How the user answers the boxes with "処理を続行する", in turn: tick it (a click) and press
// Enter, leave it and press Enter, or press Esc. Any other box: its check boxes left as they
// came, はい (or OK) clicked.
enum class ContinueAnswer { Tick, Leave, Escape };

class BoxUser {
public:
    explicit BoxUser(QList<ContinueAnswer> answers) : m_answers(std::move(answers))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    QList<Seen> boxes;
    QList<Seen> continueBoxes() const
    {
        QList<Seen> out;
        for (const Seen& b : boxes)
            if (b.offered)
                out << b;
        return out;
    }
    QString all() const
    {
        QStringList t;
        for (const Seen& b : boxes)
            t << b.text;
        return t.join("\n----\n");
    }

private:
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_last)
            return;
        m_last = modal;
        if (auto* box = qobject_cast<CheckMessageDialog*>(modal)) {
            Seen seen{box->message->text()};
            for (QCheckBox* c : box->checkBoxes)
                if (c->text() == QStringLiteral("処理を続行する")) {
                    seen.offered = true;
                    seen.ticked = c->isChecked();
                }
            boxes << seen;
            saveGrab(box, QStringLiteral("transaction_end_box_%1").arg(boxes.size()));
            if (seen.offered) {
                const ContinueAnswer a = m_answers.isEmpty() ? ContinueAnswer::Leave : m_answers.takeFirst();
                if (a == ContinueAnswer::Escape) {
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &esc);
                    return;
                }
                for (QCheckBox* c : box->checkBoxes)
                    if (c->text() == QStringLiteral("処理を続行する") && c->isChecked() != (a == ContinueAnswer::Tick))
                        clickControl(c);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &enter);
                return;
            }
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                if (b->text().startsWith(QStringLiteral("はい")) || b->text() == QStringLiteral("OK")) {
                    clickControl(b);
                    return;
                }
            box->close();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << Seen{box->text()};
            QAbstractButton* b = box->button(QMessageBox::Yes);
            if (!b)
                b = box->button(QMessageBox::Ok);
            if (b)
                clickControl(b);
            else
                box->close();
            return;
        }
        boxes << Seen{modal->windowTitle()};
        modal->close();
    }

    QList<ContinueAnswer> m_answers;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

class TransactionEndE2E : public KeptTransactionE2E {
protected:
    TransactionEndE2E() : KeptTransactionE2E({QStringLiteral("e2e/fixtures/transaction_end")}, true) {}
    void SetUp() override
    {
        SqlLogStore::instance().reset();
        qvOption.TempDir = work.path() + "/";
        KeptTransactionE2E::SetUp();
    }
    db::Connection* Link() const { return conn->session()->dmSQLServer->Connection; }
    qsizetype Mark() const { return server.logWithStateReads().size(); }
    // What reached the server since `mark`, state reads and the server's transaction events among them.
    QStringList Sent(qsizetype mark) const { return server.entriesSince(mark, true); }
    static qsizetype At(const QStringList& sent, const QString& text)
    {
        for (qsizetype i = 0; i < sent.size(); ++i)
            if (sent[i] == text || sent[i].endsWith("\n" + text))
                return i;
        return -1;
    }
    // Without a transaction of the session's own, as the option's OK leaves it.
    void AutoTranOff()
    {
        qvOption.AutoTran = false;
        Link()->Commit();
        ASSERT_FALSE(Link()->TransactionOpen());
    }
    TfrmSQL* OpenSql() { return OpenSqlOnDemo(); }
    void Run(TfrmSQL* w, const QString& text) { RunInEditor(w, text); }
    // 表示 › スクリプト実行 with the file, on SalesDemo; 実行 pressed. The log afterwards.
    QStringList RunScript(const QByteArray& text)
    {
        const QString path = work.path() + QStringLiteral("/script%1.sql").arg(++m_scripts);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return {};
        f.close();
        TfrmExecScript* w = Child<TfrmExecScript>();
        if (!w) {
            pressToolButton(main.action(QStringLiteral("actViewScript")));
            w = Child<TfrmExecScript>();
        }
        if (!w)
            return {};
        w->cmbDatabase->setCurrentIndex(w->cmbDatabase->findText(QStringLiteral("SalesDemo")));
        w->lstScript->clear();
        w->AddFiles({path});
        pressToolButton(w->actExec);
        QCoreApplication::processEvents();
        return w->txtLog->Lines().ToStringList();
    }
    void TearDown() override
    {
        if (Link()->Connected() && Link()->TransactionOpen())
            Link()->Rollback();
        KeptTransactionE2E::TearDown();
    }
    int m_scripts = 0;
};

const QString Dup = QStringLiteral("insert into dbo.t values (111, N'dup')");

} // namespace

// AutoTran off: a typed transaction, a soft error whose box the user ticks "処理を続行する" in,
// then a duplicate under XACT_ABORT with which the server rolls the transaction back. That box
// comes unticked and says that what follows would run outside any transaction; OK (or Esc)
// stops the run, and only a tick in that very box sends the rest.
TEST_F(TransactionEndE2E, TheSqlWindowStopsAfterAnErrorThatEndedTheTransaction)
{
    AutoTranOff();
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w);
    const QString text = QStringLiteral("set xact_abort off\ngo\nbegin transaction\ngo\ninsert into dbo.t values (111, N'x')\ngo\n"
                                        "raiserror('soft error', 16, 1)\ngo\nset xact_abort on\ngo\n") +
                         Dup + QStringLiteral("\ngo\ninsert into dbo.t values (117, N'x')\ngo\ninsert into dbo.t values (118, N'x')");
    struct Case {
        const char* what;
        ContinueAnswer atEnded;
        bool rest; // 117 and 118 sent
    };
    for (const Case& c : {Case{"OK with the box as it came", ContinueAnswer::Leave, false}, Case{"Esc", ContinueAnswer::Escape, false},
                          Case{"ticked in that box", ContinueAnswer::Tick, true}}) {
        SCOPED_TRACE(c.what);
        const qsizetype mark = Mark();
        BoxUser user({ContinueAnswer::Tick, c.atEnded});
        Run(w, text);
        const QList<Seen> boxes = user.continueBoxes();
        ASSERT_EQ(boxes.size(), 2) << user.all().toStdString();
        EXPECT_TRUE(boxes[0].text.contains("soft error"));
        EXPECT_FALSE(boxes[0].ticked);
        // The duplicate's box: unticked though the user went on at the box before.
        EXPECT_TRUE(boxes[1].text.contains("Violation of PRIMARY KEY constraint 'PK_t'")) << boxes[1].text.toStdString();
        EXPECT_FALSE(boxes[1].ticked);
        EXPECT_TRUE(boxes[1].text.endsWith(db::TransactionUndoneText() + "\n" + SqlWindowGoOnText(false)))
            << boxes[1].text.toStdString();
        const QStringList sent = Sent(mark);
        const qsizetype dup = At(sent, Dup);
        ASSERT_GE(dup, 0) << sent.join("\n | ").toStdString();
        EXPECT_GT(sent.indexOf("transaction rolled back by the server"), At(sent, "set xact_abort on"));
        EXPECT_EQ(At(sent, "insert into dbo.t values (117, N'x')") > dup, c.rest) << sent.join("\n | ").toStdString();
        EXPECT_EQ(At(sent, "insert into dbo.t values (118, N'x')") > dup, c.rest) << sent.join("\n | ").toStdString();
        Run(w, "set xact_abort off");
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A trigger that runs COMMIT TRANSACTION: the server commits, then fails the update with 3609.
// The box says that the transaction ended and that whether its changes were kept is not known,
// never that they were rolled back; with AutoTran off and on.
TEST_F(TransactionEndE2E, ACommitInATriggerIsNeverCalledARollback)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w);
    for (const bool autoTran : {true, false}) {
        SCOPED_TRACE(autoTran ? "AutoTran on" : "AutoTran off");
        if (!autoTran)
            AutoTranOff();
        const qsizetype mark = Mark();
        BoxUser user({});
        Run(w, QString(autoTran ? "" : "begin transaction\ngo\n") +
                   "insert into dbo.Committed values (1)\ngo\nupdate dbo.Committed set a = a + 1");
        // The insert's note ("SQLを実行しました。") aside, one box: the update's failure.
        QStringList failures;
        for (const Seen& b : user.boxes)
            if (!b.text.trimmed().startsWith(QStringLiteral("SQLを実行しました。")))
                failures << b.text;
        ASSERT_EQ(failures.size(), 1) << user.all().toStdString();
        const QString box = failures[0];
        EXPECT_TRUE(box.contains("The transaction ended in the trigger. The batch has been aborted.")) << box.toStdString();
        EXPECT_TRUE(box.endsWith("\n" + db::TransactionEndedText())) << box.toStdString();
        EXPECT_FALSE(box.contains("取り消されています")) << box.toStdString();
        EXPECT_TRUE(Sent(mark).contains("transaction committed by the server")) << Sent(mark).join("\n | ").toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The script window with "エラーが発生した時点で処理を中断する" unticked, AutoTran off: an error
// with which the server ended a transaction that earlier batches of the run were in stops the run;
// the log names those batches with what is known of their work, and says that the rest did not
// run. An INSERT whose trigger began a transaction is read at once (a run that goes on after
// errors reads the state after every batch): the batches since are named as in it.
TEST_F(TransactionEndE2E, TheScriptWindowStopsAfterAnErrorThatEndedTheRunsTransaction)
{
    AutoTranOff();
    using End = db::Connection::TransactionEnd;
    struct Case {
        const char* what;
        QByteArray script;
        End end;
        QString named;   // the numbers of the batches named
        QString event;   // the server's end of the transaction
    };
    const Case cases[] = {
        {"a duplicate under XACT_ABORT",
         "set xact_abort on\r\ngo\r\nbegin transaction\r\ngo\r\ninsert into dbo.t values (111, N'x')\r\ngo\r\n"
         "insert into dbo.t values (111, N'dup')\r\ngo\r\ninsert into dbo.t values (117, N'x')\r\ngo\r\n"
         "insert into dbo.t values (118, N'x')\r\ngo\r\ninsert into dbo.t values (119, N'x')\r\n",
         End::RolledBack, "2, 3", "transaction rolled back by the server"},
        {"a COMMIT in a trigger",
         "begin transaction\r\ngo\r\ninsert into dbo.t values (111, N'x')\r\ngo\r\nupdate dbo.Committed set a = a + 1\r\ngo\r\n"
         "insert into dbo.t values (117, N'x')\r\ngo\r\ninsert into dbo.t values (118, N'x')\r\ngo\r\n"
         "insert into dbo.t values (119, N'x')\r\n",
         End::Ended, "1, 2", "transaction committed by the server"},
        // The run reads the state after each batch where it goes on after errors: the trigger's
        // transaction is seen, and the duplicate's end is known.
        {"a trigger's BEGIN TRANSACTION, then a duplicate under XACT_ABORT",
         "set xact_abort on\r\ngo\r\ninsert into dbo.Audited values (1)\r\ngo\r\ninsert into dbo.t values (5, N'x')\r\ngo\r\n"
         "insert into dbo.t values (111, N'dup')\r\ngo\r\ninsert into dbo.t values (117, N'x')\r\ngo\r\n"
         "insert into dbo.t values (118, N'x')\r\ngo\r\ninsert into dbo.t values (119, N'x')\r\n",
         End::RolledBack, "2, 3", "transaction rolled back by the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype mark = Mark();
        BoxUser user({});
        const QStringList log = RunScript(c.script);
        // The question came with both boxes unticked, as the options hold them, and はい ran it.
        ASSERT_GE(user.boxes.size(), 2) << user.all().toStdString();
        EXPECT_EQ(user.boxes[0].text, QStringLiteral("スクリプトを実行しますか？"));
        EXPECT_EQ(user.boxes.last().text, QStringLiteral("スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"))
            << user.all().toStdString();
        const QStringList sent = Sent(mark);
        EXPECT_TRUE(sent.contains(c.event)) << sent.join("\n | ").toStdString();
        for (const char* rest : {"insert into dbo.t values (117, N'x')", "insert into dbo.t values (118, N'x')",
                                 "insert into dbo.t values (119, N'x')"})
            EXPECT_LT(At(sent, QString::fromLatin1(rest)), 0) << sent.join("\n | ").toStdString();
        const qsizetype head = log.indexOf(ScriptEndedTransactionText(c.end));
        ASSERT_GT(head, log.indexOf("《エラー》")) << log.join("\n").toStdString();
        ASSERT_GE(log.size(), head + 3) << log.join("\n").toStdString();
        EXPECT_TRUE(log[head + 1].endsWith(" ] の " + c.named + " 番目のバッチ")) << log.join("\n").toStdString();
        EXPECT_EQ(log[head + 2], ScriptNotRunText(c.end)) << log.join("\n").toStdString();
        EXPECT_EQ(log.filter("取り消されています").isEmpty(), c.end != End::RolledBack) << log.join("\n").toStdString();
        if (Link()->TransactionOpen())
            Link()->Rollback();
        BoxUser again({});
        RunScript("set xact_abort off\r\n");
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A failing batch that says a transaction word itself, AutoTran off, "stop on error" off: one
// that fails before its own COMMIT (which the program cannot tell ran or not), and one that
// began the transaction and failed in it under XACT_ABORT. The run stops there and the log says
// why; nothing after it reaches the server.
TEST_F(TransactionEndE2E, TheScriptWindowStopsAtAFailingBatchWithItsOwnTransactionWord)
{
    AutoTranOff();
    using End = db::Connection::TransactionEnd;
    struct Case {
        const char* what;
        QByteArray script;
        QStringList tail; // the log's last lines (the script's path as %1)
        QStringList notSent;
    };
    const Case cases[] = {
        {"a duplicate before the batch's own COMMIT",
         "set xact_abort on\r\ngo\r\nbegin transaction\r\ngo\r\ninsert into dbo.t values (161, N'a')\r\ngo\r\n"
         "insert into dbo.t values (161, N'dup')\r\ncommit transaction\r\ngo\r\ninsert into dbo.t values (165, N'x')\r\ngo\r\n"
         "insert into dbo.t values (166, N'x')\r\n",
         {ScriptEndedTransactionText(End::EndedInBatch), "  スクリプト [ %1 ] の 2, 3 番目のバッチ", ScriptNotRunText(End::EndedInBatch)},
         {"insert into dbo.t values (165, N'x')", "insert into dbo.t values (166, N'x')"}},
        {"a transaction begun and ended in the failing batch",
         "set xact_abort on\r\ngo\r\nbegin transaction\r\ninsert into dbo.t values (131, N'a')\r\n"
         "insert into dbo.t values (131, N'dup')\r\ngo\r\ninsert into dbo.t values (135, N'x')\r\ngo\r\ncommit transaction\r\n",
         {ScriptNotRunText(End::MaybeEnded)}, {"insert into dbo.t values (135, N'x')", "commit transaction"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype mark = Mark();
        BoxUser user({});
        const QStringList log = RunScript(c.script);
        ASSERT_GE(user.boxes.size(), 2) << user.all().toStdString();
        EXPECT_EQ(user.boxes.last().text, QStringLiteral("スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"))
            << user.all().toStdString();
        const QStringList sent = Sent(mark);
        EXPECT_TRUE(sent.contains("transaction rolled back by the server")) << sent.join("\n | ").toStdString();
        for (const QString& rest : c.notSent)
            EXPECT_LT(At(sent, rest), 0) << sent.join("\n | ").toStdString();
        const QString path = work.path() + QStringLiteral("/script%1.sql").arg(m_scripts);
        QStringList tail;
        for (const QString& l : c.tail)
            tail << (l.contains("%1") ? l.arg(path) : l);
        ASSERT_GE(log.size(), tail.size());
        EXPECT_EQ(log.mid(log.size() - tail.size()), tail) << log.join("\n").toStdString();
        EXPECT_GT(log.size() - tail.size(), log.indexOf("《エラー》")) << log.join("\n").toStdString();
        EXPECT_FALSE(Link()->TransactionOpen());
        BoxUser again({});
        RunScript("set xact_abort off\r\n");
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The SQL window, AutoTran off: "処理を続行する" ticked at a soft error, then a batch that begins
// a transaction and fails in it under XACT_ABORT. Its box comes unticked and says what became of
// the transaction's changes and where the rest would run: outside any transaction, or, with IMPLICIT_TRANSACTIONS on,
// in a transaction the next change begins and that stays open until a COMMIT. Left as it came,
// the rest is not sent; ticked, it runs as the box said.
TEST_F(TransactionEndE2E, TheSqlWindowsBoxOfABatchThatBeganItsTransactionComesUnticked)
{
    AutoTranOff();
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w);
    struct Case {
        const char* what;
        bool implicit;
        ContinueAnswer atEnded;
        bool rest;
        QString line; // what the box says of the transaction
    };
    // No transaction before the failing batch: whether its BEGIN ran before the error is not
    // known. Under IMPLICIT_TRANSACTIONS the statements before it began one (the test server
    // begins it with any statement its fixtures answer).
    for (const Case& c : {Case{"left as it came", false, ContinueAnswer::Leave, false, db::TransactionBegunMayHaveEndedText(true)},
                          Case{"IMPLICIT_TRANSACTIONS on, ticked", true, ContinueAnswer::Tick, true, db::TransactionUndoneText()}}) {
        SCOPED_TRACE(c.what);
        {
            BoxUser setting({});
            Run(w, c.implicit ? "set implicit_transactions on" : "set implicit_transactions off");
        }
        const QString text = QStringLiteral("set xact_abort off\ngo\nraiserror('soft error', 16, 1)\ngo\nset xact_abort on\ngo\n"
                                            "begin transaction\ninsert into dbo.t values (151, N'a')\ninsert into dbo.t values (151, N'dup')\ngo\n"
                                            "insert into dbo.t values (155, N'x')\ngo\ninsert into dbo.t values (156, N'x')");
        const qsizetype mark = Mark();
        BoxUser user({ContinueAnswer::Tick, c.atEnded});
        Run(w, text);
        const QList<Seen> boxes = user.continueBoxes();
        ASSERT_EQ(boxes.size(), 2) << user.all().toStdString();
        EXPECT_TRUE(boxes[1].text.contains("Violation of PRIMARY KEY constraint 'PK_t'")) << boxes[1].text.toStdString();
        EXPECT_FALSE(boxes[1].ticked);
        EXPECT_TRUE(boxes[1].text.endsWith(c.line + "\n" + SqlWindowGoOnText(false, c.implicit)))
            << boxes[1].text.toStdString();
        const QStringList sent = Sent(mark);
        EXPECT_TRUE(sent.contains("transaction rolled back by the server")) << sent.join("\n | ").toStdString();
        EXPECT_EQ(At(sent, "insert into dbo.t values (155, N'x')") >= 0, c.rest) << sent.join("\n | ").toStdString();
        EXPECT_EQ(At(sent, "insert into dbo.t values (156, N'x')") >= 0, c.rest) << sent.join("\n | ").toStdString();
        // What the box said: under IMPLICIT_TRANSACTIONS the rest is in a transaction still open.
        EXPECT_EQ(Link()->TransactionOpen(), c.implicit && c.rest);
        if (Link()->TransactionOpen())
            Link()->Rollback();
        Run(w, "set xact_abort off");
    }
    BoxUser setting({});
    Run(w, "set implicit_transactions off");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// AutoTran off: a batch that begins a transaction and fails with an error with which the server
// ends it without XACT_ABORT (a conversion error on the engine; on SQL Server a trigger's error, or
// any error the program does not know by its number). No transaction is open after it: whether
// its BEGIN ran is not known, so the script window stops whatever its options say, and the SQL
// window's box comes unticked though the user went on at the box before. Nothing after it
// reaches the server, the COMMIT that would fail among it.
TEST_F(TransactionEndE2E, AnErrorThatEndsTheTransactionWithoutXactAbortStopsTheRun)
{
    AutoTranOff();
    const QString maybe = QStringLiteral(
        "このバッチの BEGIN TRANSACTION がこのエラーの前に実行されていた場合、サーバーはこのエラーでそのトランザクションを終了しました。"
        "その変更が確定されたか取り消されたかは分かりません。変更した内容を読み直して確かめてください。");
    {
        SCOPED_TRACE("the script window, stop at errors off");
        qvOption.ScriptErrStop = false;
        const qsizetype mark = Mark();
        BoxUser user({});
        const QStringList log = RunScript(
            "set xact_abort off\r\ngo\r\nbegin transaction\r\ninsert into dbo.t values (171, N'a')\r\n"
            "select convert(int, 'x') as c\r\ngo\r\ninsert into dbo.t values (175, N'x')\r\ngo\r\n"
            "insert into dbo.t values (176, N'x')\r\ngo\r\ncommit transaction\r\n");
        const QStringList sent = Sent(mark);
        EXPECT_TRUE(sent.contains("transaction rolled back by the server")) << sent.join("\n | ").toStdString();
        for (const char* rest : {"insert into dbo.t values (175, N'x')", "insert into dbo.t values (176, N'x')", "commit transaction"})
            EXPECT_LT(At(sent, QString::fromLatin1(rest)), 0) << sent.join("\n | ").toStdString();
        ASSERT_GE(log.size(), 3) << log.join("\n").toStdString();
        EXPECT_EQ(log.mid(log.size() - 3),
                  (QStringList{"[FreeTDS][SQL Server]Conversion failed when converting the varchar value 'x' to data type int.", maybe,
                               QStringLiteral("トランザクションが終了した可能性があるため、これ以降のバッチは実行していません。")}))
            << log.join("\n").toStdString();
        EXPECT_TRUE(log.filter(QStringLiteral("《正常終了》")).size() == 1) << log.join("\n").toStdString();
        EXPECT_FALSE(Link()->TransactionOpen());
    }
    {
        SCOPED_TRACE("the SQL window, continued at a soft error before");
        TfrmSQL* w = OpenSql();
        ASSERT_TRUE(w);
        const qsizetype mark = Mark();
        BoxUser user({ContinueAnswer::Tick, ContinueAnswer::Leave});
        Run(w, QStringLiteral("set xact_abort off\ngo\nraiserror('soft error', 16, 1)\ngo\n"
                              "begin transaction\ninsert into dbo.t values (181, N'a')\nselect convert(int, 'x') as c\ngo\n"
                              "insert into dbo.t values (185, N'x')\ngo\ninsert into dbo.t values (186, N'x')"));
        const QList<Seen> boxes = user.continueBoxes();
        ASSERT_EQ(boxes.size(), 2) << user.all().toStdString();
        EXPECT_TRUE(boxes[0].text.contains("soft error"));
        EXPECT_FALSE(boxes[1].ticked);
        EXPECT_EQ(boxes[1].text, QStringLiteral("[FreeTDS][SQL Server]Conversion failed when converting the varchar value 'x' to data type int.\n") + maybe +
                                     QStringLiteral("\n「処理を続行する」を選ぶと、以降のバッチの実行をトランザクションの外で行い、1 文ずつ確定します。"))
            << boxes[1].text.toStdString();
        const QStringList sent = Sent(mark);
        for (const char* rest : {"insert into dbo.t values (185, N'x')", "insert into dbo.t values (186, N'x')"})
            EXPECT_LT(At(sent, QString::fromLatin1(rest)), 0) << sent.join("\n | ").toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// IMPLICIT_TRANSACTIONS set on by an earlier batch of the run, none open: a batch whose first
// statement changes rows (beginning a transaction) and whose later statement fails under
// XACT_ABORT stops the script window as the same batch with BEGIN TRANSACTION does; the run's
// COMMIT never commits the later batches without the failed batch's first statement.
TEST_F(TransactionEndE2E, ATransactionBegunImplicitlyByTheFailingBatchStopsTheScript)
{
    AutoTranOff();
    qvOption.ScriptErrStop = false;
    const qsizetype mark = Mark();
    BoxUser user({});
    const QStringList log = RunScript("set implicit_transactions on\r\ngo\r\nset xact_abort on\r\ngo\r\n"
                                      "insert into dbo.t values (141, N'a')\r\ninsert into dbo.t values (141, N'dup')\r\ngo\r\n"
                                      "insert into dbo.t values (145, N'x')\r\ngo\r\ncommit transaction\r\n");
    const QStringList sent = Sent(mark);
    EXPECT_TRUE(sent.contains("transaction rolled back by the server")) << sent.join("\n | ").toStdString();
    EXPECT_LT(At(sent, "insert into dbo.t values (145, N'x')"), 0) << sent.join("\n | ").toStdString();
    EXPECT_LT(At(sent, "commit transaction"), 0) << sent.join("\n | ").toStdString();
    ASSERT_GE(log.size(), 2) << log.join("\n").toStdString();
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{QStringLiteral("IMPLICIT_TRANSACTIONS がオンのため、このバッチの文がこのエラーの前にトランザクションを開始していた場合、"
                                          "サーバーはこのエラーでそのトランザクションを終了したため、その変更はすべて取り消されています。"),
                           QStringLiteral("トランザクションが終了した可能性があるため、これ以降のバッチは実行していません。")}))
        << log.join("\n").toStdString();
    BoxUser again({});
    RunScript("set implicit_transactions off\r\ngo\r\nset xact_abort off\r\n");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
