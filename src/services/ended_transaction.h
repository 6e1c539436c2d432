#pragma once
// The rule of every run of the program's own batches (the generator's rows, a script in the
// execution window, a list of deletes): after an error with which the server ended the
// transaction the run relied on (db::Connection::LastBatchEndedTransaction), nothing more of the
// run is sent unless the user chooses it in that error's box, whose default is to stop. These
// texts go into that box and into the run's log: what is known of the changes the transaction
// held, and what going on would do. A count of committed changes is only what a COMMIT the
// server confirmed covered.
#include "platform/db/connection.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>

namespace qv {

// "The server ended the transaction with this error", then what became of `changes` (a noun
// phrase such as "前回の確定の後に登録した 19 件のデータ"; empty: nothing is said of them):
// undone when the server is known to roll back with the error (TransactionEnd::RolledBack),
// else committed or undone, which is not known. Where the failed batch's own COMMIT or ROLLBACK
// may have ended it (EndedInBatch), or one may not have been open (MaybeEnded), it says only
// that none is open after the error, not that the server ended it.
QString TransactionEndedByErrorText(db::Connection::TransactionEnd end, const QString& changes = {});
// What the answer `button` (はい, 継続, 処理を続行する) does to `rest` (a noun phrase: "残りのデータの登録"):
// it runs in a new transaction without the ended one's changes, or, when the session holds none
// (automatic transactions off), outside any transaction, each statement committed on its own;
// or, under IMPLICIT_TRANSACTIONS (`implicitTransactions`), outside the ended one, the first
// statement that changes data beginning a new one that stays open until a COMMIT.
QString GoOnAfterEndedText(const QString& button, const QString& rest, bool newTransaction,
                           bool implicitTransactions = false);
// The same with the session's state after the failure: a new transaction where one is open
// (AutoTran began the next), else as IMPLICIT_TRANSACTIONS says.
QString GoOnAfterEndedText(const QString& button, const QString& rest, const db::Connection& c);

// ---- the runner of every loop of the program's own statements

// What a failed step of a run means for the rest of the run: the one judgement every loop takes.
struct RunFailure {
    enum class Kind {
        // The server refused the step, and the session's transaction is as it was: "ignore
        // errors" (or the user's choice in the error's box) may go on.
        Ordinary,
        // The step was stopped (Esc, the time-out) or the session was busy: the run stops unless
        // the user chooses to go on in that failure's box; "ignore errors" does not cover it.
        Stopped,
        // A transaction the run relied on ended with the error, or may have
        // (db::Connection::LastBatchEnd says how): the same.
        Ended,
        // The link went (or connecting again lost what the run relied on): the same.
        Lost,
    };
    Kind kind = Kind::Ordinary;
    db::Connection::TransactionEnd end = db::Connection::TransactionEnd::None;
    QString message;
    std::exception_ptr error;
    // Lost: connecting again lost what the run relied on (db::ESessionBroken), or the link went
    // while a transaction was open or may have been (db::Connection::LostTransaction).
    bool sessionBroken = false;
    bool transactionLost = false;
    // True where the run may go on by itself ("ignore errors"): an ordinary failure only.
    bool ignorable() const { return kind == Kind::Ordinary; }
};
// The judgement of the failure `error` of a step that ran on `c` (null: no session to ask).
RunFailure JudgeFailure(std::exception_ptr error, const db::Connection* c);

// A loop of the program's own statements on one session: the SQL window's batches, a script,
// the generator's rows, a list of drops, grants or switches. Each step is run through it; after
// a failed step it asks the loop's hook whether to go on: `ordinary` after an ordinary failure
// (the loop's "ignore errors", or its box), `ended` after any other (an ended transaction, a
// lost link, a stopped step), which only an explicit choice of the user in that failure's box
// may answer true; a missing hook stops. It keeps which steps went into which transaction, so
// that a failure that ended a transaction names the steps whose work went with it: undone where
// the server is known to have rolled it back, else not known.
class StepRun {
public:
    struct Hooks {
        std::function<bool(const RunFailure&)> ordinary;
        std::function<bool(const RunFailure&)> ended;
    };
    explicit StepRun(db::Connection* c, Hooks hooks = {}) : m_connection(c), m_hooks(std::move(hooks)) {}
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    enum class Next { GoOn, Stop };
    // Runs step `id`. qv::EAbort passes through untouched; any other failure is judged
    // (failure()), the steps its ended transaction took are moved out of done() first, and the
    // hooks are asked.
    Next run(int id, const std::function<void()>& step);
    const RunFailure& failure() const { return m_failure; }

    // A COMMIT the server confirmed: the work of every step done so far is committed.
    void committed();
    // The steps whose work stands: committed, done outside any transaction, or in the one open.
    QList<int> done() const;
    // Of those, the ones a confirmed COMMIT covered, or that ran outside any transaction.
    QList<int> committedSteps() const;
    // The steps whose work went with an ended transaction: known undone, or not known.
    const QList<int>& undone() const { return m_undone; }
    const QList<int>& unknown() const { return m_unknown; }
    // The steps the last failure moved out of done() (into undone() or unknown()).
    const QList<int>& lastGone() const { return m_lastGone; }

private:
    struct Done {
        int id;
        quint64 transaction; // the session's TransactionSerial after the step
        bool open;           // a transaction was open after it: its work is not committed yet
        bool unread;         // the session's state was owed after it (a transaction perhaps begun unseen)
    };
    void takeGone(quint64 transaction, const RunFailure& f);
    db::Connection* m_connection;
    Hooks m_hooks;
    RunFailure m_failure;
    QList<Done> m_done;
    QList<int> m_undone, m_unknown, m_lastGone;
};

} // namespace qv
