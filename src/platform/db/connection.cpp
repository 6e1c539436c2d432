#include "platform/db/connection.h"
#include "platform/db/batch_reading.h"
#include "platform/db/odbc_driver.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"

#include <QSet>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qv::db {

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection()
{
    const auto queries = m_queries;
    for (const auto& q : queries)
        if (q)
            q->SetConnection(nullptr);
    m_worker.reset();
    try {
        if (Connected())
            m_driver->close();
    } catch (const std::exception& e) {
        // The connection object goes away; a link that cannot close cleanly is gone all the same.
        DropError("connection.destroy", e);
    }
}

void Connection::noteTransactionOpen() noexcept
{
    const bool open = Connected() && TransactionOpen();
    if (open == m_saidOpen)
        return;
    m_saidOpen = open;
    try {
        emit TransactionOpenChanged(open);
    } catch (const std::exception& e) {
        // A follower of the state (a menu) failed; the session's own work is what counts here.
        DropError("connection.transactionOpenChanged", e);
    }
}

void Connection::refuseWhileBusy() const
{
    if (m_busy > 0)
        throw ESessionBusy(SessionBusyText(), QStringLiteral("HY010"));
}

QString SessionBusyText()
{
    return QStringLiteral("この接続では別の SQL を実行中です。実行中の SQL が終わってから、もう一度実行してください。");
}

void Connection::SetDriver(std::shared_ptr<DriverConnection> driver)
{
    refuseWhileBusy();
    if (Connected())
        Close();
    m_driver = std::move(driver);
}

void Connection::ensureDriver()
{
    if (!m_driver)
        m_driver = std::make_shared<OdbcConnection>();
}

void Connection::Open()
{
    refuseWhileBusy();
    BusyScope busy(*this);
    openLink();
}

void Connection::openLink()
{
    if (Connected())
        return;
    ensureDriver();
    if (BeforeConnect)
        BeforeConnect(*this);
    // The log-on waits on the server like a statement: the windows stay painted and Esc stops it.
    onWorker([params = m_params](DriverConnection& d) { d.open(params); return ExecOutcome(); }, Work::Open);
    m_lost = false;
    m_inTransaction = false;
    m_serverTransaction = false;
    m_depth = 0;
    m_endedByServer = false;
    forgetState();
    m_driverImplicit = false;
    m_settings.clear();
    if (!m_autoCommit)
        onWorker([](DriverConnection& d) { d.setAutoCommit(false); return ExecOutcome(); }, Work::Begin);
    noteDatabase();
    if (AfterConnect)
        AfterConnect(*this);
}

void Connection::Close()
{
    refuseWhileBusy();
    if (!m_driver)
        return;
    if (m_driver->isOpen() && BeforeDisconnect)
        BeforeDisconnect(*this);
    const auto queries = m_queries;
    for (const auto& q : queries)
        if (q)
            q->Close();
    m_inTransaction = false;
    m_serverTransaction = false;
    m_depth = 0;
    m_endedByServer = false;
    m_heldBack = false;
    forgetState();
    m_lost = false;
    m_settings.clear();
    m_worker.reset(); // idle here: no statement runs while the session closes
    m_driver->close();
    noteTransactionOpen();
}

QString TransactionUndoneText()
{
    return QStringLiteral("サーバーがこのエラーでトランザクションを終了したため、"
                          "このトランザクションでそれまでに行った変更はすべて取り消されています。");
}

QString TransactionEndedText()
{
    return QStringLiteral("サーバーがこのエラーでトランザクションを終了しました。"
                          "このトランザクションでそれまでに行った変更が確定されたか取り消されたかは分かりません。"
                          "変更した内容を読み直して確かめてください。");
}

QString TransactionMayHaveEndedText()
{
    return QStringLiteral("それまでのバッチ（トリガーなど）がトランザクションを開始していた場合、"
                          "サーバーはこのエラーでそのトランザクションを終了しました。"
                          "その変更が確定されたか取り消されたかは分かりません。変更した内容を読み直して確かめてください。");
}

QString TransactionImplicitMayHaveEndedText(bool rolledBack)
{
    return rolledBack ? QStringLiteral("IMPLICIT_TRANSACTIONS がオンのため、このバッチの文がこのエラーの前にトランザクションを開始していた場合、"
                                       "サーバーはこのエラーでそのトランザクションを終了したため、その変更はすべて取り消されています。")
                      : QStringLiteral("IMPLICIT_TRANSACTIONS がオンのため、このバッチの文がこのエラーの前にトランザクションを開始していた場合、"
                                       "サーバーはこのエラーでそのトランザクションを終了しました。"
                                       "その変更が確定されたか取り消されたかは分かりません。変更した内容を読み直して確かめてください。");
}

QString TransactionStateUnknownText()
{
    return QStringLiteral("このエラーの後、トランザクションが開いているかどうかをサーバーから読めませんでした。"
                          "トランザクションが終了したかどうか、その変更が確定されたか取り消されたかは分かりません。");
}

QString TransactionEndedInBatchText()
{
    return QStringLiteral("このバッチの後、トランザクションは開いていません。バッチ自身の COMMIT または ROLLBACK が"
                          "このエラーの前に実行されたのか、サーバーがこのエラーでトランザクションを終了したのかは分からないため、"
                          "このトランザクションで行った変更が確定されたか取り消されたかは分かりません。"
                          "変更した内容を読み直して確かめてください。");
}

QString TransactionBegunMayHaveEndedText(bool rolledBack)
{
    return rolledBack ? QStringLiteral("このバッチの BEGIN TRANSACTION がこのエラーの前に実行されていた場合、"
                                       "サーバーはこのエラーでそのトランザクションを終了したため、その変更はすべて取り消されています。")
                      : QStringLiteral("このバッチの BEGIN TRANSACTION がこのエラーの前に実行されていた場合、"
                                       "サーバーはこのエラーでそのトランザクションを終了しました。"
                                       "その変更が確定されたか取り消されたかは分かりません。変更した内容を読み直して確かめてください。");
}

QString XactAbortStatement() { return QStringLiteral("select @@options & 16384"); }

QString TransactionMayBeLostText()
{
    return QStringLiteral("接続し直しました。接続が切れた時にトランザクションが開いていた場合、それは失われました"
                          "（その変更は確定されていません）。この文は実行していません。");
}

QString TransactionLostText()
{
    return QStringLiteral("接続し直しましたが、接続が切れた時に開始していたトランザクションは失われました"
                          "（それまでの変更は確定されていません）。この文は実行していません。");
}

QString CommitLostText()
{
    return QStringLiteral("接続し直しました。コミットを送った後で接続が切れたため、トランザクションが確定されたかどうかは分かりません"
                          "（確定されていなければ、サーバーは切れた接続のトランザクションを取り消しています）。"
                          "変更した内容を読み直して、データベースにあるかを確かめてください。この文は実行していません。");
}

void Connection::linkLost(const EDatabaseError& e, const QString* database)
{
    const bool surelyOpen = m_inTransaction || m_serverTransaction;
    // A batch whose state read is owed may have begun one unseen (a trigger's BEGIN TRANSACTION).
    const bool maybeOpen = !surelyOpen && m_stateOwed && m_owedMayBegin;
    const bool wasInTransaction = surelyOpen || maybeOpen;
    // Once the commit was asked for, the server may have committed before the link went: also
    // when the request was answered and the link went on the count read after it.
    const bool commitAsked = m_commitAsked;
    m_commitAsked = false;
    if (!m_lost) {
        m_lostDatabase = database ? *database : m_driver ? m_driver->currentDatabase() : QString();
        if (m_lostDatabase.isEmpty())
            m_lostDatabase = m_database; // a driver that forgot it with the link: the last one it reported
        m_lostTransaction = wasInTransaction;
        m_lostMaybe = maybeOpen;
        m_lostInCommit = commitAsked;
    } else {
        m_lostMaybe = m_lostTransaction ? m_lostMaybe && maybeOpen : maybeOpen;
        m_lostTransaction = m_lostTransaction || wasInTransaction;
        m_lostInCommit = m_lostInCommit || commitAsked;
    }
    m_inTransaction = false;
    m_serverTransaction = false;
    m_depth = 0;
    m_endedByServer = false;
    if (database) {
        // The driver is still busy with a statement on its worker, which closes it when the
        // statement returns; this connection starts over with a new one when it opens again.
        m_driver.reset();
    } else {
        try {
            if (m_driver)
                m_driver->close();
        } catch (const std::exception& e) {
            // The link is already lost: closing it is tidying up, and the loss itself is raised below.
            DropError("connection.closeLost", e);
        }
    }
    const bool first = !m_lost;
    m_lost = true;
    if (first && AfterLost) {
        try {
            AfterLost(*this);
        } catch (const std::exception& e) {
            // The loss is raised below whatever the hook did; the hook's own failure is secondary.
            DropError("connection.afterLost", e);
        }
    }
    QString text = e.message();
    if (!text.startsWith(LostLinkText())) {
        QString head = LostLinkText();
        if (commitAsked)
            head += QLatin1Char('\n') + CommitLinkLostText();
        else if (surelyOpen)
            head += QStringLiteral("\n開始していたトランザクションは確定されていません。");
        else if (maybeOpen)
            head += QStringLiteral("\nそれまでのバッチ（トリガーなど）がトランザクションを開始していた場合、その変更は確定されていません。");
        text = text.isEmpty() ? head : head + QLatin1Char('\n') + text;
    }
    // Callers that tell errors apart by state (a procedure without a result: HY000) must never
    // take a lost link for something else: it carries a link-failure state.
    const QString state = IsLostLinkState(e.sqlState()) ? e.sqlState() : QStringLiteral("08S01");
    if (commitAsked)
        throw ECommitAbandoned(text, state, e.nativeError());
    // With the transaction its changes are gone: a run that goes on would do the rest without them.
    if (wasInTransaction)
        throw ESessionBroken(text, state, e.nativeError());
    throw EConnectionLost(text, state, e.nativeError());
}

template <typename F> auto Connection::guarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const EConnectionLost& e) {
        if (m_lost)
            throw; // the loss was handled where it was found (a statement given up after its cancel)
        linkLost(e);
    }
}

void Connection::StartTransaction()
{
    refuseWhileBusy();
    BusyScope busy(*this);
    beginTransaction();
}

void Connection::beginTransaction()
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("接続が開かれていません"), QStringLiteral("08003"));
    if (m_inTransaction)
        throw EDatabaseError(QStringLiteral("トランザクションはすでに開始されています"));
    guarded([&] { return onWorker([](DriverConnection& d) { d.setAutoCommit(false); return ExecOutcome(); }, Work::Begin); });
    forgetState(); // the driver's manual-commit mode may hold the option, its way back turns it off
    m_inTransaction = true;
    // The driver's transaction is one level over any the server already holds (a typed BEGIN
    // TRAN); a driver that keeps its transaction by IMPLICIT_TRANSACTIONS begins none while one
    // is open, and else with the first statement.
    m_depth = (m_serverTransaction ? m_depth : 0) + (m_driverImplicit ? 0 : 1);
    m_pendingWrites = false;
    m_endedByServer = false;
    m_heldBack = false;
    noteBegun();
}

template <typename F> bool Connection::endingTransaction(const QString& typed, bool commit, F&& work)
{
    refuseWhileBusy();
    m_endedByServer = false; // what ended the transaction before is no longer the last word
    if (!Connected() || (!m_inTransaction && !m_serverTransaction))
        return false;
    BusyScope busy(*this);
    // From here on a lost link leaves the commit's outcome unknown (linkLost says so).
    struct Asked {
        Connection& c;
        Asked(Connection& c, bool on) : c(c) { c.m_commitAsked = on; }
        ~Asked() { c.m_commitAsked = false; }
    } asked(*this, commit);
    if (m_inTransaction) {
        work();
    } else {
        // A typed "begin tran" while the driver commits each statement: the driver knows of no
        // transaction, the server ends it on the statement's word.
        sendDirect(typed);
        followServer(serverTransactionCount());
    }
    if (m_serverTransaction && !m_inTransaction)
        // The server still holds a transaction after its end: said, never reported as ended.
        throw EDatabaseError(TransactionStillOpenText(commit, m_depth), QStringLiteral("25000"));
    return true;
}

void Connection::sendDirect(const QString& sql)
{
    StatementRequest r;
    r.sql = sql;
    r.direct = true;
    r.noScan = true;
    guarded([&] { return run(r); });
}

QString TransactionStillOpenText(bool commit, int count)
{
    return (commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"))
           + QStringLiteral(" を送りましたが、サーバーではまだトランザクションが開いています（@@trancount = %1）。"
                            "変更は確定されていません。")
                 .arg(count);
}

QString CommitLinkLostText()
{
    return QStringLiteral("コミットを送った後で接続が切れたため、トランザクションが確定されたかどうかは分かりません"
                          "（確定されていなければ、サーバーは切れた接続のトランザクションを取り消します）。"
                          "確かめるには、接続し直してから、変更した内容を読み直して、データベースにあるかを確かめてください。");
}

void Connection::rollbackOnServer()
{
    guarded([&] { return onWorker([](DriverConnection& d) { d.rollback(); return ExecOutcome(); }, Work::Rollback); });
}

void Connection::nextAfterEnd(bool keep)
{
    m_pendingWrites = false;
    m_serverTransaction = false;
    m_depth = keep && !m_driverImplicit ? 1 : 0;
    if (keep) {
        // The driver's end in manual-commit mode begins the next transaction with it.
        m_inTransaction = true;
        noteBegun();
        return;
    }
    m_inTransaction = false;
    if (m_autoCommit) {
        forgetState();
        guarded([&] { return onWorker([](DriverConnection& d) { d.setAutoCommit(true); return ExecOutcome(); }, Work::Begin); });
    }
}

bool Connection::Commit(Next next)
{
    // Nested levels are ended with the transaction: the commit is the user's word for all of it.
    return endingTransaction(QStringLiteral("while @@trancount > 0 commit transaction"), true, [&] {
        // Levels a procedure left open inside the connection's transaction (its error 266): the
        // driver's commit ends one level only, and the rows would stay uncommitted. The inner
        // ones are committed first, and the server's count is read after the end.
        const bool nested = m_depth > 1;
        if (nested)
            sendDirect(QStringLiteral("while @@trancount > 1 commit transaction"));
        guarded([&] { return onWorker([](DriverConnection& d) { d.commit(); return ExecOutcome(); }, Work::Commit); });
        const bool kept = keepsTransaction();
        m_heldBack = kept && next == Next::Later;
        nextAfterEnd(kept && next == Next::AsKept);
        if (nested)
            checkEnded(true);
    });
}

void Connection::checkEnded(bool commit)
{
    const int count = serverTransactionCount();
    const int expected = m_inTransaction ? 1 : 0;
    if (count < 0 || count <= expected)
        return;
    m_depth = count;
    m_serverTransaction = true;
    throw EDatabaseError(TransactionStillOpenText(commit, count), QStringLiteral("25000"));
}

bool Connection::Rollback()
{
    return endingTransaction(QStringLiteral("rollback transaction"), false, [&] {
        const bool keep = keepsTransaction();
        try {
            rollbackOnServer();
        } catch (const ECommitCancelled&) {
            // Esc stopped the rollback and the session goes on: the transaction may still be open,
            // and switching back to autocommit would end it unasked (an ODBC driver commits an
            // open transaction then). It stays counted as open, for the user to check and end.
            throw;
        } catch (...) {
            m_pendingWrites = false;
            m_serverTransaction = false;
            m_depth = 0;
            // A kept transaction still counts as open: the one the server still holds, or the next.
            m_inTransaction = keep && Connected();
            if (Connected()) {
                try {
                    // A rollback the server refused because it had ended the transaction itself
                    // leaves the driver in its manual-commit mode: it is put back in step, with
                    // the next transaction begun when the session keeps one.
                    if (serverTransactionCount() == 0)
                        realignDriver(keep);
                    else if (!keep && m_autoCommit) {
                        forgetState();
                        onWorker([](DriverConnection& d) { d.setAutoCommit(true); return ExecOutcome(); }, Work::Begin);
                    }
                } catch (const std::exception& e) {
                    // The rollback's own failure is raised below and is what the user must read.
                    DropError("connection.autoCommitAfterRollback", e);
                }
            }
            throw;
        }
        nextAfterEnd(keep);
    });
}

Connection::FailedRunEnd Connection::EndFailedRun()
{
    refuseWhileBusy();
    if (m_endedByServer) {
        // The failed batch's answer said so, and the session was put in step there.
        m_endedByServer = false;
        return FailedRunEnd::EndedByServer;
    }
    if (!m_inTransaction || !Connected())
        return FailedRunEnd::NoneOpen;
    // With a kept transaction the next one follows the rollback without a request of its own.
    Rollback();
    return FailedRunEnd::RolledBack;
}

namespace {
StatementRequest ownQuestion(const QString& sql)
{
    StatementRequest r;
    r.sql = sql;
    r.direct = true;
    r.noScan = true;
    return r;
}

} // namespace

std::vector<qint64> Connection::askServer(const QString& sql, int columns)
{
    // Shared with the worker: a read given up after its cancel still writes its answer there.
    auto row = std::make_shared<std::vector<qint64>>();
    guarded([&] {
        return onWorker(
            [r = ownQuestion(sql), columns, row](DriverConnection& d) {
                *row = d.askIntegers(r, columns);
                return ExecOutcome();
            },
            Work::Statement);
    });
    return std::move(*row);
}

int Connection::serverTransactionCount()
{
    const std::vector<qint64> row = askServer(QStringLiteral("select @@trancount"), 1);
    return row.empty() ? -1 : static_cast<int>(row.front());
}

void Connection::realignDriver(bool goOn)
{
    // The driver in manual-commit mode still believes in the transaction the server ended: its
    // own request to end it (a switch back to autocommit, a commit, a rollback) is refused by
    // the server (no transaction to end) and leaves the driver as it was, and its request to
    // begin the next is taken as done, so the next "transaction" would commit statement by
    // statement. A transaction begun by a statement puts both in step again: it is the next
    // one, or it is empty and the driver's switch back to autocommit ends it.
    const bool backToAutoCommit = !goOn && m_autoCommit;
    forgetState();
    if (goOn)
        noteBegun();
    guarded([&] {
        return onWorker(
            [backToAutoCommit](DriverConnection& d) {
                StatementRequest begin;
                begin.sql = QStringLiteral("begin transaction");
                begin.direct = true;
                begin.noScan = true;
                d.execute(begin);
                if (backToAutoCommit)
                    d.setAutoCommit(true);
                return ExecOutcome();
            },
            Work::Begin);
    });
}

void Connection::SetAutoCommit(bool on)
{
    refuseWhileBusy();
    if (m_autoCommit == on)
        return;
    BusyScope busy(*this);
    m_autoCommit = on;
    if (Connected() && !m_inTransaction) {
        guarded([&] { return onWorker([on](DriverConnection& d) { d.setAutoCommit(on); return ExecOutcome(); }, Work::Begin); });
        forgetState(); // the driver's switch of mode may set the option on the server
    }
}

QStringList Connection::GetInfoReport()
{
    refuseWhileBusy();
    if (!Connected())
        return {};
    return m_driver->infoReport();
}

QString Connection::IdentifierQuotes() const
{
    return m_driver ? m_driver->identifierQuotes() : QStringLiteral("[]");
}

ExecOutcome Connection::Execute(const StatementRequest& request)
{
    refuseWhileBusy();
    BusyScope busy(*this);
    if (!Connected())
        reconnectForStatement();
    m_endedByServer = false;
    m_lastEnd = TransactionEnd::None;
    // Whether a transaction was open before the batch, as the server last said it (or the
    // session began it): what a failure of the batch may have ended.
    const bool openBefore = m_inTransaction || m_serverTransaction;
    // Batches before it whose state read was owed may have begun a transaction the session has
    // not seen (this batch's own part is its words, read after a failure).
    const bool mayHaveBeenOpen = m_stateOwed && m_owedMayBegin;
    // A batch whose text says it begins or ends a transaction counts it open until the server's
    // answer is read: a link lost meanwhile may have taken one with it.
    if (SaysTransaction(request.sql))
        m_serverTransaction = true;
    // The server's word after every batch: what the text says is no proof (a trigger or a
    // procedure may begin or end a transaction, a SET in a branch that did not run switches
    // nothing). The one exception: a SELECT the program wrote for itself (the check of its own
    // write, a catalog read), while the server last said IMPLICIT_TRANSACTIONS is off; such a SELECT can neither begin
    // nor end a transaction (a function cannot, and SELECT fires no trigger), and were it to
    // fail, the failure's read below still follows it. The read goes to the server right after
    // the batch in the same wait, one hand-over to the statement thread for both; its own failure
    // is raised after the batch's outcome is taken, as a read of its own would raise it.
    const bool stateFollows = (!request.ownRead || !m_stateKnown || m_serverImplicit) && !laterRead(request) && m_driver->countsTransactions();
    // A batch whose read waits for its run's end: the state known before it is all the session
    // has until the next read (the run's failed batch, its last, ReadOwedState). One that may
    // fire a trigger may begin a transaction meanwhile, which the session cannot see until then.
    if (!stateFollows && request.stateLater && m_driver->countsTransactions()) {
        m_stateKnown = false;
        m_stateOwed = true;
        m_owedMayBegin = m_owedMayBegin || !ReadsOnly(request.sql);
    }
    StateAnswer state;
    ExecOutcome out;
    try {
        out = sendBatch(request, stateFollows, state);
    } catch (EConnectionLost& lost) {
        // The batch was sent: the server may have run it, all of it or part, before the link went.
        if (!lost.message().contains(StatementOutcomeUnknownText()))
            lost.AddLine(StatementOutcomeUnknownText());
        throw;
    } catch (EDatabaseError& failure) {
        followFailure(request, failure, openBefore, mayHaveBeenOpen);
        throw;
    }
    if (request.params.empty())
        m_settings.note(request.sql);
    noteDatabase();
    if (stateFollows)
        takeBatchState(state);
    return out;
}

void Connection::reconnectForStatement()
{
    if (!m_lost)
        throw EDatabaseError(QStringLiteral("接続が開かれていません"), QStringLiteral("08003"));
    if (!ReconnectQuery || !ReconnectQuery(*this))
        throw EConnectionLost(LostLinkStateText(), QStringLiteral("08003"));
    // What is to be restored stays remembered until it is: a new link that cannot take it
    // is closed again, and the next statement asks once more.
    const LostSession lost{m_lostDatabase, m_lostTransaction, m_lostMaybe, m_lostInCommit, m_settings.statements()};
    openLink();
    try {
        restoreSession(lost.database, lost.settings);
        // A session that always has a transaction open (AutoTran) has one before anything runs.
        if (keepsTransaction() && !m_inTransaction && !m_heldBack)
            beginTransaction();
    } catch (const EDatabaseError& e) {
        unrestored(lost, e);
    }
    m_lostDatabase.clear();
    m_lostTransaction = false;
    m_lostMaybe = false;
    m_lostInCommit = false;
    noteDatabase();
    // After a commit the link lost, whether it was made is unknown: said as the loss said it.
    if (lost.inCommit)
        throw ESessionBroken(CommitLostText(), QStringLiteral("25000"));
    if (lost.transaction)
        throw ESessionBroken(lost.maybe ? TransactionMayBeLostText() : TransactionLostText(), QStringLiteral("25000"));
}

void Connection::unrestored(const LostSession& lost, const EDatabaseError& e)
{
    const bool linkWentAgain = !Connected() || dynamic_cast<const EConnectionLost*>(&e);
    if (Connected()) {
        try {
            m_driver->close();
        } catch (const std::exception& c) {
            // The new link is given up for the failure raised below; closing it is tidying up.
            DropError("connection.closeUnrestored", c);
        }
    }
    const bool first = !m_lost;
    m_lost = true;
    m_lostDatabase = lost.database;
    m_lostTransaction = lost.transaction;
    m_lostMaybe = lost.maybe;
    m_lostInCommit = lost.inCommit;
    m_inTransaction = false;
    m_serverTransaction = false;
    m_settings.clear();
    for (const QString& set : lost.settings)
        m_settings.note(set);
    if (first && AfterLost) {
        try {
            AfterLost(*this);
        } catch (const std::exception& h) {
            // The failure is raised below whatever the hook did; its own failure is secondary.
            DropError("connection.afterLost", h);
        }
    }
    if (dynamic_cast<const ESessionBroken*>(&e))
        throw; // called inside the handler of `e`: raised again as it came
    if (linkWentAgain && !lost.transaction)
        throw EConnectionLost(e.message(), e.sqlState(), e.nativeError());
    throw ESessionBroken(e.message(), e.sqlState(), e.nativeError());
}

ExecOutcome Connection::sendBatch(const StatementRequest& request, bool stateFollows, StateAnswer& state)
{
    if (!stateFollows)
        return guarded([&] { return run(request); });
    // Shared with the worker: a batch given up after its cancel still writes its answer there.
    auto answer = std::make_shared<StateAnswer>();
    ExecOutcome out = guarded([&] {
        return onWorker(
            [request, answer](DriverConnection& d) {
                ExecOutcome batch = d.execute(request);
                try {
                    answer->row = d.askIntegers(ownQuestion(ServerStateStatement()), 2);
                } catch (...) {
                    answer->error = std::current_exception();
                }
                return batch;
            },
            Work::Statement);
    });
    state = std::move(*answer);
    return out;
}

void Connection::takeBatchState(const StateAnswer& state)
{
    if (state.error)
        guarded([&]() -> ExecOutcome {
            try {
                std::rethrow_exception(state.error);
            } catch (const EConnectionLost&) {
                throw;
            } catch (const EDatabaseError& e) {
                // Stopped by the user's cancel while it ran, as a read waited for alone says it.
                if (e.sqlState() == QLatin1String("HY008"))
                    throw EDatabaseError(CancelledText() + QLatin1Char('\n') + e.message(), e.sqlState(), e.nativeError());
                throw;
            }
        });
    takeServerState(state.row);
}

namespace {
// The error number alone says how the transaction ended (or that nobody can tell): 0 when an
// informational message came first, 3609/266 for a COMMIT or ROLLBACK in a trigger or a
// procedure, 1205 for a deadlock victim.
bool ErrorDecidesEnd(int error) { return error == 0 || error == 3609 || error == 266 || error == 1205; }
// The error is known to roll the transaction back: a deadlock victim's is, and under XACT_ABORT
// any error's but a COMMIT or ROLLBACK in a trigger (3609) or a procedure (266), which ended it
// either way, and an informational message first (0: which error ended it is not known).
bool ErrorRollsBack(int error, bool xactAbort)
{
    const bool moduleEnded = error == 3609 || error == 266;
    return !moduleEnded && (error == 1205 || (error != 0 && xactAbort));
}
} // namespace

void Connection::followFailure(const StatementRequest& request, EDatabaseError& failure, bool wasOpen,
                               bool mayHaveBeenOpen)
{
    // A batch that failed part way may have changed database before its failure.
    if (Connected())
        noteDatabase();
    // The batch's own words: a BEGIN may have begun the transaction the error ended, a COMMIT or
    // a ROLLBACK may have ended it before the error (or not: the error may have come first).
    const TransactionWords words = ReadTransactionWords(request.sql);
    // Under IMPLICIT_TRANSACTIONS (on before the batch, or switched on by it) the batch's first
    // statement that touches data began one as a BEGIN would. A module's own transaction, begun
    // and ended inside its call, is nothing the batches after it relied on; one it left open is
    // counted by the state read after its batch.
    const bool implicitBegin = ImplicitTransactions() || SaysImplicitTransactions(request.sql);
    const bool begun = words.begin || implicitBegin;
    const bool inTransaction = wasOpen || begun;
    // Whether XACT_ABORT rolled it back is asked before the state is taken: with AutoTran the
    // next transaction begins there, and the question is about the one that ended.
    std::optional<bool> xactAbort;
    if (Connected() && m_driver->countsTransactions()) {
        // What ran of it may have begun a transaction, and the error may have ended one
        // (XACT_ABORT, a deadlock, a batch-aborting error).
        try {
            const std::vector<qint64> row = askServer(ServerStateStatement(), 2);
            const bool noneOpen = row.size() >= 2 && row[0] == 0;
            if (noneOpen && (inTransaction || mayHaveBeenOpen) && !words.ends() && !ErrorDecidesEnd(failure.nativeError()))
                xactAbort = xactAbortOn();
            takeServerState(row);
        } catch (const EConnectionLost&) {
            throw;
        } catch (const EDatabaseError& e) {
            // Where a transaction was or may have been there, whether it is still open is not
            // known: the run that relied on it stops, and the failure says why with the read's
            // own message. Where none can have been, the batch's own failure is all there is.
            if (inTransaction || mayHaveBeenOpen) {
                m_lastEnd = TransactionEnd::MaybeEnded;
                failure.AddLine(TransactionStateUnknownText() + QLatin1Char('\n') + e.message());
            } else {
                DropError("connection.tranCountAfterFailure", e);
            }
            return;
        }
    }
    // No transaction open after the batch, where one was open before it, the batch itself began
    // one or may have (its BEGIN, IMPLICIT_TRANSACTIONS), or a batch before it may have: the
    // server may have ended it with the error, or a word of the batch before the error. Whatever
    // the error's number, the run that relied on it does not go on by itself; the number and
    // XACT_ABORT only say what became of its changes (or that nobody knows).
    const bool endedNow = m_endedByServer || (!m_inTransaction && !m_serverTransaction);
    if (!endedNow || !Connected() || (!inTransaction && !mayHaveBeenOpen))
        return;
    m_lastEnd = words.ends() && inTransaction ? TransactionEnd::EndedInBatch
                                              : endOfFailure(failure, wasOpen, xactAbort.value_or(false));
    const bool rolledBack = ErrorRollsBack(failure.nativeError(), xactAbort.value_or(false));
    switch (m_lastEnd) {
    case TransactionEnd::RolledBack: failure.AddLine(TransactionUndoneText()); break;
    case TransactionEnd::Ended: failure.AddLine(TransactionEndedText()); break;
    case TransactionEnd::MaybeEnded:
        failure.AddLine(!begun || mayHaveBeenOpen ? TransactionMayHaveEndedText()
                        : words.begin          ? TransactionBegunMayHaveEndedText(rolledBack)
                                               : TransactionImplicitMayHaveEndedText(rolledBack));
        break;
    case TransactionEnd::EndedInBatch: failure.AddLine(TransactionEndedInBatchText()); break;
    case TransactionEnd::None: break;
    }
}

Connection::TransactionEnd Connection::endOfFailure(const EDatabaseError& failure, bool wasOpen, bool xactAbort)
{
    // Without one open before, the batch's own BEGIN (or an earlier batch's unseen one) may not
    // have run before the error, or the server refused the batch whole: that one ended is not
    // known, whatever the error.
    if (!wasOpen)
        return TransactionEnd::MaybeEnded;
    // The first of the server's messages names the error (0: an informational message came
    // first, and which error ended the transaction is not known).
    return ErrorRollsBack(failure.nativeError(), xactAbort) ? TransactionEnd::RolledBack : TransactionEnd::Ended;
}

bool Connection::xactAbortOn()
{
    try {
        const std::vector<qint64> row = askServer(XactAbortStatement(), 1);
        return !row.empty() && row.front() != 0;
    } catch (const EConnectionLost&) {
        throw;
    } catch (const EDatabaseError& e) {
        // Unknown XACT_ABORT: the failure then says that how the transaction ended is not known.
        DropError("connection.xactAbortAfterFailure", e);
        return false;
    }
}

void Connection::noteDatabase()
{
    // The driver keeps the database the server last reported (its ENVCHANGE after a "use", a
    // script or the log-on): reading it costs no round trip.
    // A driver that reports none leaves it unknown: nothing follows a guess.
    const QString database = m_driver ? m_driver->currentDatabase() : QString();
    if (database.isEmpty() || database == m_database)
        return;
    m_database = database;
    emit DatabaseChanged(database);
}

void Connection::restoreSession(const QString& database, const QStringList& settings)
{
    auto restore = [&](const QString& sql) {
        StatementRequest r;
        r.sql = sql;
        r.direct = true;
        r.noScan = true;
        r.keepRows = false;
        guarded([&] { return run(r); });
    };
    // Its database first, then the options set on it.
    // Exactly: under a case-sensitive collation a name in another case is another database.
    if (!database.isEmpty() && database != m_params.value(QStringLiteral("DataBase"))
        && database != m_driver->currentDatabase()) {
        try {
            restore(QStringLiteral("use [%1]").arg(QString(database).replace(QLatin1String("]"), QLatin1String("]]"))));
        } catch (const EConnectionLost&) {
            throw;
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(SessionDatabaseRefusedText(database) + QLatin1Char('\n') + e.message(), e.sqlState(),
                                 e.nativeError());
        }
    }
    for (const QString& set : settings)
        m_settings.note(set);
    for (const QString& set : settings) {
        try {
            restore(set);
        } catch (const EConnectionLost&) {
            throw;
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(SessionSettingRefusedText(set) + QLatin1Char('\n') + e.message(), e.sqlState(),
                                 e.nativeError());
        }
    }
}

bool Connection::laterRead(const StatementRequest& request) const
{
    // Only from a state the server's read left with no transaction but the session's own (the
    // one it keeps, one level) and no IMPLICIT_TRANSACTIONS but the driver's, through batches
    // that say no transaction word: such a batch that succeeds ends no transaction (a procedure
    // or a trigger that would fails its batch, which is read), so the driver has nothing to put
    // in step, and the next batch finds what the server holds in any case. Anything else is
    // read at once, as every batch is read.
    if (!request.stateLater || !(m_stateKnown || m_stateOwed) || m_lost)
        return false;
    const bool ownOnly = m_inTransaction ? m_depth <= 1 : (!m_serverTransaction && m_depth == 0);
    const bool implicitOwn = !m_serverImplicit || (!driverAutoCommit() && m_driverImplicit);
    // Only a plain change or read of rows, or a lone "use": a procedure may leave a transaction open without a
    // word of the batch saying so (a call by its name alone among them), and is read at once.
    return ownOnly && implicitOwn && ReadsOrChangesRowsOnly(request.sql);
}

void Connection::ReadOwedState()
{
    refuseWhileBusy();
    if (!m_stateOwed || !Connected())
        return;
    BusyScope busy(*this);
    readServerState();
}

void Connection::readServerState()
{
    if (!m_driver->countsTransactions())
        return; // no server's word to take: the state stays what the session did itself
    takeServerState(askServer(ServerStateStatement(), 2));
}

void Connection::takeServerState(const std::vector<qint64>& row)
{
    if (row.size() < 2)
        return; // no count came back: the state stays as the session had it (followServer)
    const bool on = (row[1] & 2) != 0;
    m_stateKnown = true;
    m_stateOwed = false;
    m_owedMayBegin = false;
    m_serverImplicit = on;
    // In manual-commit mode the driver itself may hold the option on (its way of keeping a
    // transaction): then it is no word of the user's, but the driver's way, and the level counted
    // when the transaction began was a guess for a driver that begins it at once: this one begins
    // it with the first statement that touches data.
    if (!driverAutoCommit()) {
        if (on && !m_driverImplicit)
            m_depth = 0;
        m_driverImplicit = on;
    }
    followServer(static_cast<int>(row.front()));
}

QString ServerStateStatement() { return QStringLiteral("select @@trancount, @@options & 2"); }

void Connection::followServer(int count)
{
    if (count < 0)
        return; // no count came back: the transaction still counts as open, the safe side for a lost link
    const int before = m_depth;
    if (count > 0 && !m_serverTransaction && !m_inTransaction)
        noteBegun();
    m_serverTransaction = count > 0;
    m_depth = count;
    if (!m_inTransaction || count > 0)
        return;
    if (m_driverImplicit) {
        // The driver keeps its transaction by IMPLICIT_TRANSACTIONS (FreeTDS before TDS 7.2, a
        // SET of the user's): the server begins it with the next statement that touches data, so
        // a count of 0 is an end only when one was counted before, and a BEGIN TRANSACTION
        // sent now would open two levels at once.
        if (before == 0)
            return;
        m_pendingWrites = false;
        m_endedByServer = true;
        if (keepsTransaction()) {
            noteBegun(); // the next statement begins the next one
            return;
        }
        m_inTransaction = false;
        if (m_autoCommit) {
            forgetState();
            guarded([&] { return onWorker([](DriverConnection& d) { d.setAutoCommit(true); return ExecOutcome(); }, Work::Begin); });
        }
        return;
    }
    // The server ended the connection's transaction: its changes were committed or rolled back
    // there, and the driver, still in its manual-commit mode, would let the next statement
    // commit at once.
    m_inTransaction = false;
    m_pendingWrites = false;
    m_endedByServer = true;
    const bool goOn = keepsTransaction();
    realignDriver(goOn);
    m_inTransaction = goOn;
    m_depth = goOn ? 1 : 0;
}

QString SessionDatabaseRefusedText(const QString& database)
{
    return QStringLiteral("接続し直しましたが、接続が切れた時のデータベース [%1] を使えませんでした。"
                          "この文とそれ以降の文は実行していません。サーバーの応答:").arg(database);
}

QString SessionSettingRefusedText(const QString& setting)
{
    return QStringLiteral("接続し直しましたが、接続が切れる前に実行した設定「%1」を戻せませんでした。"
                          "この文とそれ以降の文は実行していません。サーバーの応答:").arg(setting);
}

// The thread a session's statements run on under the statement waiter, one at a time. It is
// kept while the session lives (a thread per statement costs more than many statements) and
// joined when the session closes. A statement given up after its cancel keeps its thread: the
// thread is let go, finishes that statement on its own and ends; the next statement gets a new
// one. A thread let go is kept among the given-up workers (never detached) and joined once it
// has ended: by the next give-up, or by JoinGivenUpWorkers when the program ends. Its job holds
// what it uses (the driver, the statement's outcome) by shared ownership.
class StatementWorker {
public:
    StatementWorker()
        : m_state(std::make_shared<State>()), m_thread([s = m_state] {
              for (;;) {
                  std::function<void()> job;
                  {
                      std::unique_lock<std::mutex> lock(s->lock);
                      s->wake.wait(lock, [&] { return s->job || s->stop; });
                      if (!s->job)
                          break;
                      job = std::move(s->job);
                      s->job = nullptr;
                  }
                  job();
              }
              std::lock_guard<std::mutex> lock(s->lock);
              s->ended = true;
              s->wake.notify_all();
          })
    {
    }
    ~StatementWorker()
    {
        stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    StatementWorker(const StatementWorker&) = delete;
    StatementWorker& operator=(const StatementWorker&) = delete;

    void post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        m_state->job = std::move(job);
        m_state->wake.notify_one();
    }
    // Lets the thread go: it ends after the job it runs.
    void letGo() { stop(); }
    // Waits at most limit for the thread to end; true when it has (joining it then costs nothing).
    bool waitEnded(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_state->lock);
        return m_state->wake.wait_for(lock, limit, [&] { return m_state->ended; });
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        std::function<void()> job;
        bool stop = false;
        bool ended = false; // the thread has left its loop
    };
    void stop()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        m_state->stop = true;
        m_state->wake.notify_one();
    }
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

namespace {
StatementWaiter& waiterSlot()
{
    static StatementWaiter w;
    return w;
}

// The workers let go with a statement given up. The list is never destroyed: a worker still
// inside its statement when the program ends is not joined (its thread ends with the process),
// and it holds nothing the program's end destroys.
std::mutex& givenUpLock()
{
    static auto* m = new std::mutex;
    return *m;
}
std::vector<std::unique_ptr<StatementWorker>>& givenUp()
{
    static auto* v = new std::vector<std::unique_ptr<StatementWorker>>;
    return *v;
}

// Joins the given-up workers whose threads ended within limit (all of it shared by them).
void joinEnded(std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    std::lock_guard<std::mutex> lock(givenUpLock());
    auto& list = givenUp();
    for (auto it = list.begin(); it != list.end();) {
        const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                    until - std::chrono::steady_clock::now()));
        if ((*it)->waitEnded(left))
            it = list.erase(it); // joined by its destructor
        else
            ++it;
    }
}

void keepGivenUp(std::unique_ptr<StatementWorker> worker)
{
    worker->letGo();
    joinEnded(std::chrono::milliseconds(0));
    std::lock_guard<std::mutex> lock(givenUpLock());
    givenUp().push_back(std::move(worker));
}

// What a statement on a worker thread leaves behind; shared with the thread, which may outlive
// the wait when the link is given up.
struct Pending {
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    bool abandoned = false;
    ExecOutcome out;
    std::exception_ptr error;
};
} // namespace

void SetStatementWaiter(StatementWaiter waiter) { waiterSlot() = std::move(waiter); }

bool JoinGivenUpWorkers(int ms)
{
    joinEnded(std::chrono::milliseconds(qMax(0, ms)));
    std::lock_guard<std::mutex> lock(givenUpLock());
    return givenUp().empty();
}
const StatementWaiter& CurrentStatementWaiter() { return waiterSlot(); }

QString CancelledText() { return QStringLiteral("SQL を中止しました。"); }
QString StatementOutcomeUnknownText() { return QStringLiteral("SQL がサーバーで実行されたかどうかは分かりません。"); }
QString CancelUnansweredText()
{
    return QStringLiteral("SQL の中止を求めましたが、サーバーから応答がないため接続を切り離しました。") + StatementOutcomeUnknownText();
}

QString CommitCancelledText(bool commit)
{
    return commit ? QStringLiteral("コミットを中止しました。トランザクションが確定されたかどうかは分かりません。\n"
                                   "確かめるには、この接続で select @@trancount を実行してください。"
                                   "0 でなければトランザクションはまだ確定されていません"
                                   "（もう一度コミットするか、ロールバックしてください）。"
                                   "0 のときは、変更した内容を読み直して、データベースにあるかを確かめてください。")
                  : QStringLiteral("ロールバックを中止しました。トランザクションが取り消されたかどうかは分かりません。\n"
                                   "確かめるには、この接続で select @@trancount を実行してください。"
                                   "0 でなければトランザクションはまだ取り消されていません"
                                   "（もう一度ロールバックしてください）。"
                                   "0 のときは、変更した内容を読み直して、データベースから消えているかを確かめてください。");
}

bool IsTransactionOutcomeUnknown(const std::exception& e)
{
    return dynamic_cast<const TransactionOutcomeUnknown*>(&e) != nullptr;
}

QString CommitUnansweredText(bool commit)
{
    return (commit ? QStringLiteral("コミット") : QStringLiteral("ロールバック"))
           + QStringLiteral("の中止を求めましたが、サーバーから応答がないため接続を切り離しました。"
                            "トランザクションが確定されたか取り消されたかは分かりません"
                            "（確定されていなければ、サーバーは切り離された接続のトランザクションを取り消します）。"
                            "\n確かめるには、接続し直してから、変更した内容を読み直して、データベースにあるかを確かめてください"
                            "（切り離した接続のトランザクションは残らないため、新しい接続の select @@trancount は 0 です）。");
}

QString LogonCancelledText() { return QStringLiteral("サーバーへの接続を中止しました。"); }

ExecOutcome Connection::run(const StatementRequest& request)
{
    return onWorker([request](DriverConnection& d) { return d.execute(request); }, Work::Statement);
}

ExecOutcome Connection::onWorker(std::function<ExecOutcome(DriverConnection&)> call, Work work)
{
    const StatementWaiter& waiter = waiterSlot();
    if (!waiter || !m_driver->canCancel())
        return call(*m_driver);
    // Windows keep painting while the statement waits: a timer or a queued call of theirs must
    // not start a second statement on this session meanwhile.
    if (m_running)
        throw ESessionBusy(SessionBusyText(), QStringLiteral("HY010"));
    const QString database = work == Work::Open ? QString() : m_driver->currentDatabase();
    auto pending = std::make_shared<Pending>();
    std::shared_ptr<DriverConnection> driver = m_driver;
    if (!m_worker)
        m_worker = std::make_unique<StatementWorker>();
    m_worker->post([driver, call = std::move(call), pending]() mutable {
        ExecOutcome out;
        std::exception_ptr error;
        try {
            out = call(*driver);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(pending->lock);
        if (pending->abandoned) {
            // Nobody waits any more: the session this statement ran on is closed here.
            try {
                driver->close();
            } catch (const std::exception& e) {
                // The user was told the link is given up; closing what is left of it is tidying up.
                DropError("connection.closeGivenUp", e);
            }
        }
        driver.reset(); // the thread holds no session past its statement
        pending->out = std::move(out);
        pending->error = error;
        pending->done = true;
        pending->doneSignal.notify_all();
    });

    m_running = true;
    StatementWait wait;
    wait.finished = [pending] {
        std::lock_guard<std::mutex> lock(pending->lock);
        return pending->done;
    };
    wait.waitFor = [pending](int ms) {
        std::unique_lock<std::mutex> lock(pending->lock);
        if (ms < 0)
            pending->doneSignal.wait(lock, [&] { return pending->done; });
        else
            pending->doneSignal.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pending->done; });
        return pending->done;
    };
    wait.cancel = [driver] { driver->cancel(); };
    WaitOutcome outcome = WaitOutcome::Finished;
    QString waitFailure; // the waiter's own failure: the statement is stopped and given up, and it is said
    try {
        outcome = waiter(wait);
    } catch (const std::exception& e) {
        waitFailure = QString::fromUtf8(e.what());
    } catch (...) {
        waitFailure = QStringLiteral("The wait for the server's answer failed.");
    }
    if (!waitFailure.isEmpty()) {
        wait.cancel();
        outcome = WaitOutcome::Abandoned;
    }
    m_running = false;
    {
        std::unique_lock<std::mutex> lock(pending->lock);
        if (outcome != WaitOutcome::Abandoned)
            pending->doneSignal.wait(lock, [&] { return pending->done; });
        else if (!pending->done)
            pending->abandoned = true;
        else
            outcome = WaitOutcome::Cancelled;
    }
    if (!waitFailure.isEmpty() && outcome != WaitOutcome::Abandoned)
        // The statement ended before it could be given up: its own outcome is what the caller gets.
        DropError("connection.waiter", waitFailure);
    const auto withFailure = [&waitFailure](const QString& text) {
        return waitFailure.isEmpty() ? text : text + QLatin1Char('\n') + waitFailure;
    };
    if (outcome == WaitOutcome::Abandoned) {
        keepGivenUp(std::move(m_worker));
        switch (work) {
        case Work::Open:
            // The log-on goes on without us; its thread closes whatever it opens.
            m_driver.reset();
            throw EDatabaseError(withFailure(LogonCancelledText()), QStringLiteral("HY008"));
        case Work::Commit:
        case Work::Rollback:
            // Committed, rolled back or neither: no one can tell, and nothing of it is lost by us.
            // The text says so itself (CommitUnansweredText).
            m_inTransaction = false;
            m_serverTransaction = false;
            m_commitAsked = false;
            try {
                linkLost(EConnectionLost(withFailure(CommitUnansweredText(work == Work::Commit)), QStringLiteral("08S01")),
                         &database);
            } catch (const EConnectionLost& lost) {
                throw ECommitAbandoned(lost.message(), lost.sqlState(), lost.nativeError());
            }
        default:
            linkLost(EConnectionLost(withFailure(CancelUnansweredText()), QStringLiteral("08S01")), &database);
        }
    }
    if (outcome == WaitOutcome::Cancelled && (work == Work::Commit || work == Work::Rollback)) {
        // The commit or rollback may have ended on the server before the cancel, or not.
        QString text = CommitCancelledText(work == Work::Commit);
        if (pending->error) {
            try {
                std::rethrow_exception(pending->error);
            } catch (const EConnectionLost&) {
                throw;
            } catch (const EDatabaseError& e) {
                throw ECommitCancelled(text + QLatin1Char('\n') + e.message(), e.sqlState(), e.nativeError());
            }
        }
        return std::move(pending->out);
    }
    if (pending->error) {
        if (outcome == WaitOutcome::Cancelled) {
            try {
                std::rethrow_exception(pending->error);
            } catch (const EConnectionLost&) {
                throw;
            } catch (const EDatabaseError& e) {
                if (e.sqlState() == QLatin1String("HY008"))
                    throw EDatabaseError((work == Work::Open ? LogonCancelledText() : CancelledText()) + QLatin1Char('\n')
                                             + e.message(),
                                         e.sqlState(), e.nativeError());
                throw;
            }
        }
        std::rethrow_exception(pending->error);
    }
    return std::move(pending->out);
}

QStringList Connection::KeyColumns(const QString& catalog, const QString& schema, const QString& table)
{
    refuseWhileBusy();
    if (!Connected())
        return {};
    BusyScope busy(*this);
    // A catalog call waits on the server like a statement.
    auto keys = std::make_shared<QStringList>();
    guarded([&] {
        return onWorker([keys, catalog, schema, table](DriverConnection& d) {
            *keys = d.keyColumns(catalog, schema, table);
            return ExecOutcome();
        }, Work::Statement);
    });
    return *keys;
}

void Connection::attach(Query* q)
{
    if (!m_queries.contains(q))
        m_queries.append(q);
}

void Connection::detach(Query* q) { m_queries.removeAll(q); }

} // namespace qv::db
