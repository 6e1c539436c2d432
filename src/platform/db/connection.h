#pragma once
// One database session: its parameters, the driver connection and its transaction state.
// Every query bound to a connection runs on its one physical link.
#include "platform/db/driver.h"
#include "platform/db/session_settings.h"
#include "platform/exceptions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace qv::db {

class Query;
class StatementWorker;

// The session a run relied on is gone or could not be carried over to the new link: a
// transaction that was open when the link went, or the database or an option the new link
// refused at the reconnect. A run of several batches stops here and goes on only when the user
// explicitly asks for it.
class ESessionBroken : public EConnectionLost {
public:
    using EConnectionLost::EConnectionLost;
};

// A second piece of work was asked of a session while it does one (a timer, a queued call or
// a box's event loop ran inside the wait of a statement, a commit or a log-on). It is refused
// before anything of the session or of its queries changes; the work that waits goes on as if
// nothing had been asked.
class ESessionBusy : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};
QString SessionBusyText();

// How a statement that runs on a worker thread is waited for on the user-interface thread.
struct StatementWait {
    std::function<bool()> finished; // the statement is done (any thread may ask)
    std::function<bool(int ms)> waitFor; // blocks at most ms (-1: no limit) until it is done; true when done
    std::function<void()> cancel;   // asks the server to stop it
};
enum class WaitOutcome {
    Finished,  // done without a cancel
    Cancelled, // cancel() was called, and the statement is done since
    Abandoned, // cancel() was called and the statement still runs: the link is given up
};
// The waiter, set by the program (it keeps the windows painted and watches for Esc). Without one,
// or on a driver that cannot cancel, statements run on the calling thread as before.
using StatementWaiter = std::function<WaitOutcome(const StatementWait&)>;
void SetStatementWaiter(StatementWaiter waiter);
const StatementWaiter& CurrentStatementWaiter();
// A statement given up after its cancel goes on on its worker thread until the driver returns;
// that thread is joined once it has ended. This waits at most ms for the threads still in such
// a statement and joins them; true when none is left (the program calls it before it ends).
bool JoinGivenUpWorkers(int ms);

// The failure of a statement the user stopped and the server stopped, and of one the server
// did not answer after the cancel (the link is then given up).
QString CancelledText();
QString CancelUnansweredText();
// The line added to the failure of a batch whose link was lost after it was sent.
QString StatementOutcomeUnknownText();
// After Esc during a commit or rollback: answered by the server (the outcome is unknown; how to
// check it), or unanswered (the link was given up).
QString CommitCancelledText(bool commit);
QString CommitUnansweredText(bool commit);
// The failure of a commit or rollback stopped with Esc: nobody knows whether the transaction was
// committed (rolled back). The text says so and how to check; it never says the commit failed.
// Raised as ECommitCancelled (the server answered the cancel: the session goes on) or
// ECommitAbandoned (it did not: the link was given up, a lost link like any other).
class TransactionOutcomeUnknown {
public:
    virtual ~TransactionOutcomeUnknown() = default;
};
class ECommitCancelled : public EDatabaseError, public TransactionOutcomeUnknown {
public:
    using EDatabaseError::EDatabaseError;
};
class ECommitAbandoned : public EConnectionLost, public TransactionOutcomeUnknown {
public:
    using EConnectionLost::EConnectionLost;
};
// True for the failure of a commit or rollback whose outcome is unknown (either class above).
bool IsTransactionOutcomeUnknown(const std::exception& e);
// After Esc during the log-on.
QString LogonCancelledText();

class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    // Parameters ("Server", "Database", "User_Name", "Password", "OSAuthent", "ApplicationName",
    // or "ConnectionString" for a complete ODBC connection string); names ignore letter case.
    ParamList& Params() { return m_params; }
    const ParamList& Params() const { return m_params; }

    // The driver: ODBC unless one is set before opening (tests set a ScriptedSession).
    void SetDriver(std::shared_ptr<DriverConnection> driver);
    DriverConnection* Driver() const { return m_driver.get(); }

    void Open();
    void Close();
    // True while the session does a piece of work that may wait on the server or on the user
    // (a statement with its reconnect question, a commit, a rollback, the log-on). Events are
    // handled meanwhile; every entry of the session (and the queries' own changes) raises
    // ESessionBusy then, so a timer or a queued call asks this first and comes back later.
    bool Busy() const { return m_busy > 0; }
    bool Connected() const { return m_driver && m_driver->isOpen(); }
    void SetConnected(bool on) { on ? Open() : Close(); }

    bool InTransaction() const { return m_inTransaction; }
    // Whether the open transaction holds writes of edited records (noted by the data sets that
    // write them); a new transaction starts without.
    bool PendingWrites() const { return m_inTransaction && m_pendingWrites; }
    void NotePendingWrite() { m_pendingWrites = m_inTransaction; }
    void StartTransaction();
    // The one rule of ending a transaction, whoever asks (the main window's コミット and
    // ロールバック, a tool, a window before its statements): the transaction open on the session
    // (one this connection started, or one the server reported open after a typed "begin tran")
    // is committed or rolled back with every level the server counts (@@trancount above 1: a
    // procedure that began one and did not commit it), and the answer is true. When the server
    // still counts a transaction after the end, the failure says so with its count
    // (TransactionStillOpenText): an end is never reported that did not happen. A link lost once
    // the commit was asked for raises ECommitAbandoned (its outcome is unknown). Without one open nothing is sent and
    // the answer is false. When the session keeps a transaction (KeepsTransaction: AutoTran)
    // the next one begins with the end, also after a failed rollback, so no later change
    // commits behind the user's back: the driver stays in its manual-commit mode, where the next
    // transaction begins by itself. `Later` holds the next one back for statements that cannot
    // run inside a transaction (BACKUP, RESTORE, ALTER DATABASE, KILL …): the session commits
    // each statement until StartTransaction begins it.
    enum class Next { AsKept, Later };
    bool Commit(Next next = Next::AsKept);
    bool Rollback();
    // The end of a run inside the connection's transaction that stopped at an error, the one
    // rule of every apply: one ROLLBACK while the server still holds the transaction (as
    // @@trancount said after the failed batch), nothing when the server ended it itself in that
    // batch (XACT_ABORT, a batch-aborting error: a ROLLBACK would only be refused). Afterwards
    // the session is in step with the server, with the next transaction open when the session
    // keeps one (KeepsTransaction).
    enum class FailedRunEnd {
        RolledBack,    // the ROLLBACK was sent and done
        EndedByServer, // the server had ended the transaction: nothing sent
        NoneOpen,      // no transaction was open: nothing sent
    };
    FailedRunEnd EndFailedRun();
    // How the last batch's failure left the transaction it found open or may have begun (None
    // when the batch succeeded, or when no transaction can have been there: none open before it,
    // no BEGIN in it, IMPLICIT_TRANSACTIONS off and not switched on by it, no owed state read).
    // Decided by the server's count after the failure alone: with no transaction open then, it is
    // never None. RolledBack: one was open before and the error is known to roll back (XACT_ABORT
    // on, asked after the failure; a deadlock victim, 1205), its failure's text then ending with
    // TransactionUndoneText(). Ended: one was open before and how it ended is not known (a COMMIT
    // or ROLLBACK in a trigger, 3609, or a procedure, 266; any other error), ending with
    // TransactionEndedText(). MaybeEnded: none was open before as far as the session knows, but
    // batches whose state read was owed (StatementRequest::stateLater) may have begun one unseen
    // (TransactionMayHaveEndedText()), or the batch's own BEGIN may have run before the error
    // (TransactionBegunMayHaveEndedText(), rolled back where the error is known to roll back), or
    // under IMPLICIT_TRANSACTIONS its statements may have begun one
    // (TransactionImplicitMayHaveEndedText()); also where the count could not be read after the
    // failure (TransactionStateUnknownText()). EndedInBatch: the failed batch says COMMIT or
    // ROLLBACK itself, inside a transaction open before it or begun by it, and none is open
    // after it: whether its own word ran before the error, and so whether its changes were
    // committed, is not known; the text ends with TransactionEndedInBatchText(). The error's
    // number and XACT_ABORT choose among these words, never whether the transaction counts as
    // ended.
    //
    // The rule of every run of several batches (StepRun): after a failure with any of these,
    // nothing more of that run is sent unless the user chose it in the box of that error. What
    // follows would run without the transaction's earlier changes, outside any transaction or
    // in a new one. So also after a lost link (LostTransaction, ESessionBroken).
    enum class TransactionEnd { None, RolledBack, Ended, MaybeEnded, EndedInBatch };
    TransactionEnd LastBatchEnd() const { return m_lastEnd; }
    bool LastBatchEndedTransaction() const { return m_lastEnd != TransactionEnd::None; }
    // A number that changes whenever a transaction begins on the session: batches run under the
    // same number belong to the same transaction.
    quint64 TransactionSerial() const { return m_serial; }
    // Statements commit on their own while no transaction is started (default true).
    bool AutoCommit() const { return m_autoCommit; }
    void SetAutoCommit(bool on);

    // "name = value" lines about the connection, the client and the server ("Driver name = …").
    QStringList GetInfoReport();
    // The identifier quote pair, "[]" for SQL Server.
    QString IdentifierQuotes() const;

    // Runs one batch on the session (queries call it). The transaction state follows the
    // server's after it: after every batch, failed or not, with bound values or without, the
    // next round trip asks for @@trancount and IMPLICIT_TRANSACTIONS (ServerStateStatement, never
    // added to the batch itself: a CREATE PROCEDURE would take it into its body), and the
    // session takes the answer, not what the text reads (a trigger that leaves a transaction
    // open, a SET in a branch that did not run). Only a SELECT the program wrote for itself (its
    // check of a write, a catalog read: StatementRequest::ownRead) goes without, while the
    // option is known off. When
    // the server ended the connection's transaction (a typed COMMIT or ROLLBACK, XACT_ABORT, a
    // deadlock), the driver is put back in step at once: the next transaction begins when the
    // session keeps one, else the session commits each statement again; a change that runs
    // next is never committed behind the user's back. A lost link closes the connection,
    // calls AfterLost and raises EConnectionLost whose text begins with LostLinkText() and ends
    // with StatementOutcomeUnknownText() when the batch had been sent. A
    // statement on a connection whose link was lost asks ReconnectQuery first: true opens the
    // connection again with the same parameters, makes the database that was current when the
    // link went current again, gives it the options the old session had been given with SET
    // statements (SessionSettings), and runs the statement; false (or no hook) raises EConnectionLost
    // with LostLinkStateText(). When the new link refuses that database or one of those options,
    // it is closed again and the statement fails with ESessionBroken naming the database (or the
    // option) and the server's reason: nothing runs in another database than the session's.
    // A transaction that was open when the link went (one this connection started, or one the
    // server reported open after a batch) is gone: the loss itself
    // raises ESessionBroken, and the first statement after the reconnect is not run and fails
    // with TransactionLostText().
    ExecOutcome Execute(const StatementRequest& request);
    // Reads the server's transaction state when a batch run with StatementRequest::stateLater
    // left it unread: a run of several batches calls it when it ends, however it ends (its last
    // batch, a cancel, a stop), before the outcome is shown. Nothing is sent otherwise.
    void ReadOwedState();
    // True while such a batch left the state unread.
    bool StateOwed() const { return m_stateOwed; }
    // True while a transaction is open on the session: started here, or reported by the server
    // (@@trancount) after a batch (see Execute).
    bool TransactionOpen() const { return m_inTransaction || m_serverTransaction; }
    // True while the server reported a transaction open after a batch (a typed "begin tran", a
    // procedure or a trigger that left one open) that is not only the transaction the session
    // keeps by itself (KeepsTransaction): one without it, or a level above it. A typed "begin
    // tran" inside the kept transaction and a typed "commit" after it leave the kept one alone,
    // which the close commits as it commits every kept transaction: the user's COMMIT said so.
    // The transaction levels the server counted (@@trancount) as the session last read them
    // after a batch, or as it began or ended them itself since.
    int TransactionLevels() const { return m_depth; }
    bool ServerReportedTransaction() const { return Connected() && m_serverTransaction && (!m_inTransaction || m_depth > 1); }
    QStringList KeyColumns(const QString& catalog, const QString& schema, const QString& table);

    // True after the link was lost, until the connection is opened or closed again.
    bool Lost() const { return m_lost; }
    // True after the link was lost while a transaction was open or may have been (a batch whose
    // state read was owed), until the reconnect says so (ESessionBroken) or the connection is
    // opened or closed again: what a run relied on is gone with it.
    bool LostTransaction() const { return m_lost && m_lostTransaction; }
    // True when the server last said IMPLICIT_TRANSACTIONS on by a SET of the user's (not the
    // driver's way of keeping its transaction): a statement that touches data outside a
    // transaction begins one, which stays open until a COMMIT.
    bool ImplicitTransactions() const { return m_serverImplicit && (driverAutoCommit() || !m_driverImplicit); }

    // The database the session is in, as the server last reported it: read back from the driver
    // after the log-on and after every batch (the driver follows the server's database changes,
    // so a typed "use" or a script that changes database counts, without a round trip). Empty
    // before the first log-on and with a driver that reports none.
    QString CurrentDatabase() const { return m_database; }

signals:
    // The session went into another database (after a batch, the log-on or a reconnect).
    void DatabaseChanged(const QString& database);
    // A batch that the server ran to its end held DROP DATABASE statements of these names
    // (DroppedDatabases): a place that offers or shows a database reads the list again.
    void DatabasesDropped(const QStringList& names);
    // TransactionOpen() changed (after any entry of the session): commands that end a
    // transaction follow it.
    void TransactionOpenChanged(bool open);

public:

    std::function<void(Connection&)> BeforeConnect, AfterConnect, BeforeDisconnect;
    // Called once when the link is found lost (the session is already closed); must not throw.
    std::function<void(Connection&)> AfterLost;
    // Asked before a statement runs on a lost connection: true to open it again.
    std::function<bool(Connection&)> ReconnectQuery;
    // True when the session keeps a transaction open at all times (AutoTran): a reconnect starts
    // one on the new link before anything runs there.
    std::function<bool(Connection&)> KeepsTransaction;

private:
    friend class Query;
    void attach(Query* q);
    void detach(Query* q);
    void ensureDriver();
    // Raises ESessionBusy while the session works (Busy); every public entry starts with it.
    void refuseWhileBusy() const;
    // Marks the session busy while it lives.
    struct BusyScope {
        explicit BusyScope(Connection& c) : c(c) { ++c.m_busy; }
        ~BusyScope()
        {
            if (--c.m_busy == 0)
                c.noteTransactionOpen();
        }
        Connection& c;
    };
    // Says TransactionOpenChanged when the state differs from the one last said; never throws.
    void noteTransactionOpen() noexcept;
    // Open and StartTransaction without the busy check (a reconnect inside Execute).
    void openLink();
    void beginTransaction();
    // Closes the session after a lost link and gives the exception the user reads. With the
    // database that was current, the driver is still busy on a worker thread (a statement given
    // up after its cancel): it is handed over to that thread instead of closed.
    [[noreturn]] void linkLost(const EDatabaseError& e, const QString* database = nullptr);
    // The session as the lost one was, on the link just opened: its database, then its options.
    void restoreSession(const QString& database, const QStringList& settings);
    // Asks the server after a batch how many transaction levels are open and whether
    // IMPLICIT_TRANSACTIONS is on (ServerStateStatement), and follows its answer (followServer).
    void readServerState();
    // The server's state counts as unknown until its next read, none owed by a run's batch (the
    // link opened or closed, the driver's mode changed).
    void forgetState()
    {
        m_stateKnown = false;
        m_stateOwed = false;
        m_owedMayBegin = false;
    }
    // The pieces of Execute. A statement on a lost link: asks ReconnectQuery, opens the link
    // again and restores the session, or raises why it cannot run.
    struct LostSession {
        QString database;
        bool transaction, maybe, inCommit;
        QStringList settings;
    };
    void reconnectForStatement();
    // The new link could not take the lost session back (`e`): closed again, the loss kept for
    // the next statement, and the failure raised.
    [[noreturn]] void unrestored(const LostSession& lost, const EDatabaseError& e);
    // The state read sent with a batch in the same hand-over to the statement thread.
    struct StateAnswer {
        std::vector<qint64> row;
        std::exception_ptr error;
    };
    // Runs the batch, followed by the state read when `stateFollows` (its answer in `state`).
    ExecOutcome sendBatch(const StatementRequest& request, bool stateFollows, StateAnswer& state);
    // Takes the state read sent with a batch that succeeded; its own failure is raised.
    void takeBatchState(const StateAnswer& state);
    // After a failed batch: reads the server's state and, when the server ended a transaction
    // with the error, notes how (LastBatchEnd) and adds its line to the failure.
    // `wasOpen`: a transaction was open before the batch; `mayHaveBeenOpen`: batches before it
    // whose state read was owed may have begun one unseen.
    void followFailure(const StatementRequest& request, EDatabaseError& failure, bool wasOpen, bool mayHaveBeenOpen);
    // How the error ended the transaction that was open (`wasOpen`) or may have been; `xactAbort`
    // is XACT_ABORT as the server said it after the failure.
    TransactionEnd endOfFailure(const EDatabaseError& failure, bool wasOpen, bool xactAbort);
    // XACT_ABORT as the server says it now (XactAbortStatement); false when it cannot be read.
    bool xactAbortOn();
    // True when the batch's state read may wait (StatementRequest::stateLater, Execute).
    bool laterRead(const StatementRequest& request) const;
    // Follows the answer of ServerStateStatement (its first row; empty when none came back).
    void takeServerState(const std::vector<qint64>& row);
    // After a commit that ended inner levels first: raises TransactionStillOpenText when the
    // server counts more than the next transaction.
    void checkEnded(bool commit);
    // Sends one statement of the session's own (direct, no escapes).
    void sendDirect(const QString& sql);
    // Puts the driver's manual-commit mode back in step with a server that ended the transaction
    // itself: begins the next transaction (`goOn`), or goes back to autocommit.
    void realignDriver(bool goOn);
    // After a batch: takes @@trancount (`count`, -1 when unknown) as the session's state, and
    // puts the driver in step when the server ended the connection's transaction (with a driver
    // that keeps its transaction by IMPLICIT_TRANSACTIONS, a count of 0 after one counted).
    void followServer(int count);
    // Whether the driver is in autocommit mode: not in manual-commit mode, set or for a transaction.
    bool driverAutoCommit() const { return m_autoCommit && !m_inTransaction; }
    // @@trancount asked alone ("select @@trancount"), -1 when no count came back.
    int serverTransactionCount();
    // Sends one question of the session's own (direct, no escapes) whose answer is integers and
    // gives its first row's first `columns` values (DriverConnection::askIntegers), or nothing
    // when no row holds that many.
    std::vector<qint64> askServer(const QString& sql, int columns);
    // Reads the session's database back from the driver and says so when it changed.
    void noteDatabase();
    template <typename F> auto guarded(F&& f) -> decltype(f());
    // The shape of the entries that end the open transaction (Commit, Rollback): refused while
    // the session works, false without a transaction on an open link, the session busy while
    // `work` runs. A transaction the server holds without the driver's manual-commit mode (a
    // typed "begin tran") is ended by the statement `typed` and the server's count read after it.
    template <typename F> bool endingTransaction(const QString& typed, bool commit, F&& work);
    // The driver's rollback of the open transaction, a lost link raised as such.
    void rollbackOnServer();
    // After the connection's transaction ended: the next one is open when the session keeps one
    // (the driver's manual-commit mode began it), else the driver goes back to autocommit when
    // the session runs in it.
    void nextAfterEnd(bool keep);
    bool keepsTransaction() { return KeepsTransaction && KeepsTransaction(*this); }
    void noteBegun() { ++m_serial; }
    // The driver's execute, on a worker thread under the statement waiter when there is one.
    ExecOutcome run(const StatementRequest& request);
    // Any driver call that may wait on the server (a statement, commit, rollback, the transaction
    // mode, the log-on), the same way; Work names it in the failure after a cancel.
    enum class Work { Statement, Begin, Commit, Rollback, Open };
    ExecOutcome onWorker(std::function<ExecOutcome(DriverConnection&)> call, Work work);

    ParamList m_params;
    std::shared_ptr<DriverConnection> m_driver;
    QList<QPointer<Query>> m_queries;
    bool m_inTransaction = false;
    bool m_pendingWrites = false;
    bool m_serverTransaction = false; // the server reported a transaction open (a typed "begin tran")
    bool m_endedByServer = false;     // the last batch's failure or text ended the connection's transaction
    bool m_stateOwed = false;        // a stateLater batch ran without its state read since the last one
    bool m_owedMayBegin = false;     // one of those may fire a trigger (not a lone SELECT): it may have begun a transaction
    bool m_stateKnown = false;       // the server answered the state read since the link opened or the driver's mode changed
    bool m_serverImplicit = false;   // IMPLICIT_TRANSACTIONS as the server last said it, whoever set it
    bool m_driverImplicit = false;   // the server said the option is on in the driver's manual-commit mode: the driver keeps its transaction by it
    int m_depth = 0;                 // @@trancount as the server last said it (1 after a begin here)
    bool m_commitAsked = false;      // a commit is being sent: a lost link leaves its outcome unknown
    bool m_autoCommit = true;
    bool m_heldBack = false;         // Commit(Next::Later): no transaction until StartTransaction
    TransactionEnd m_lastEnd = TransactionEnd::None; // LastBatchEnd
    quint64 m_serial = 0;            // TransactionSerial
    bool m_saidOpen = false;         // TransactionOpen() as TransactionOpenChanged last said it
    bool m_lost = false;
    QString m_lostDatabase;          // current database when the link went
    bool m_lostTransaction = false;  // a transaction was open when the link went
    bool m_lostMaybe = false;        // only perhaps: batches whose state read was owed may have begun one
    bool m_lostInCommit = false;     // the link went after its commit was asked for
    bool m_running = false;          // a statement runs on a worker thread
    int m_busy = 0;                  // depth of the public entries at work (Busy)
    SessionSettings m_settings;      // the SET options the session was given
    QString m_database;              // the session's database after its last batch
    std::unique_ptr<StatementWorker> m_worker; // the thread statements run on under the waiter
};

// The failure of the first statement after a reconnect that lost an open transaction, and after
// one that may have lost one (batches whose state read was owed when the link went).
QString TransactionLostText();
QString TransactionMayBeLostText();
// The same after a link lost once the transaction's commit was asked for: its outcome is unknown,
// as CommitLinkLostText() said when the link went.
QString CommitLostText();
// The failure of a commit or rollback after which the server still counts a transaction.
QString TransactionStillOpenText(bool commit, int count);
// The line of a lost link after the commit was asked for: its outcome is unknown.
QString CommitLinkLostText();
// The connection's question for the server's transaction count and IMPLICIT_TRANSACTIONS
// ("select @@trancount, @@options & 2"), sent after every batch.
QString ServerStateStatement();
// The line added to the failure of a batch with which the server ended the open transaction
// (LastBatchEnd): rolled back, ended in a way the program cannot tell, or perhaps ended (a
// transaction the batches before may have begun unseen).
QString TransactionUndoneText();
QString TransactionEndedText();
QString TransactionMayHaveEndedText();
// The failed batch's own BEGIN may not have run before the error: what is known if it did
// (`rolledBack`: the error is known to roll back).
QString TransactionBegunMayHaveEndedText(bool rolledBack);
// The same where IMPLICIT_TRANSACTIONS was on (or the batch switched it on): a statement of the
// batch may have begun a transaction before the error.
QString TransactionImplicitMayHaveEndedText(bool rolledBack);
// The line of a failure after which the server's transaction state could not be read, where a
// transaction was or may have been open: whether it ended is not known.
QString TransactionStateUnknownText();
QString TransactionEndedInBatchText();
// The connection's question for XACT_ABORT ("select @@options & 16384"), asked after a failed
// batch with which the server ended a transaction, when the error alone does not say how.
QString XactAbortStatement();
// The head of the failure when the new link refuses the session's database or one of its SET
// options (the server's message follows on the next line).
QString SessionDatabaseRefusedText(const QString& database);
QString SessionSettingRefusedText(const QString& setting);

} // namespace qv::db
