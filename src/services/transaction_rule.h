#pragma once
// The rule around statements that cannot run inside a user transaction (ALTER DATABASE, BACKUP,
// RESTORE, DBCC, sp_detach_db, KILL …): the session's open transaction is committed first, with
// the next one held back (the session's rule would begin it at once under AutoTran), and
// afterwards, when the option AutoTran is on and none is open, the next one is started. A failure
// of either step is shown with the server's message and the work goes on.

#include <QString>

namespace qv {

class IConnectionWindow;

// The session's open transaction committed for work outside a transaction, a failure shown.
void CommitOpenTransaction(IConnectionWindow* conn);
// A new transaction when the option AutoTran is on and none is open, a failure shown.
void StartTransactionWhenAuto(IConnectionWindow* conn);
// What the user is told when work commits the transaction left open with its uncommitted
// changes: "開いていたトランザクションは、コミットされていない変更とともに" + when + "にコミットしました。"
// (when: "実行前").
QString OpenTransactionCommittedText(const QString& when);

// Commits on construction and starts the AutoTran transaction again on destruction, also when
// the statements between failed.
class CommitAround {
public:
    explicit CommitAround(IConnectionWindow* conn) : m_conn(conn) { CommitOpenTransaction(m_conn); }
    ~CommitAround() { StartTransactionWhenAuto(m_conn); }
    CommitAround(const CommitAround&) = delete;
    CommitAround& operator=(const CommitAround&) = delete;

private:
    IConnectionWindow* m_conn;
};

} // namespace qv
