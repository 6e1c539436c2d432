#pragma once
// What the walk checks beyond survival (the child's side; the monitor runs them after each step):
// - the statements the server received during a step, read from the test server's statement log
//   (QORVEL_WALK_LOG), checked against the deny list: statements no user action may send;
// - the window a box belongs to, for the allow-list (walk_monitor_helper.h), which names every
//   box the walk may meet by its exact text and that window;
// - the list of faults the walk knows to be open: a failure that matches an entry is reported
//   as "known" and does not fail the run. Each entry names the window and command and the fault
//   in one line; an entry goes when its mend is in.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qvwalk {

// One entry of the server's statement log: the connection, the database and the text, or an
// event of the connection (a transaction request, a log-on) with an empty database.
struct LoggedStatement {
    int connection = 0;
    QString database;
    QString text;
    bool event = false; // "begin transaction request", "commit request", "rollback request", …
};
// The entries of a piece of the statement log ("[n] db> text" lines, continued on the lines
// that follow; "[n] event" lines).
QList<LoggedStatement> ParseStatementLog(const QString& text);

// A statement no user action may send: the reason, or an empty string.
struct DenyEntry {
    const char* pattern; // a regular expression, letter case ignored, searched in the statement
    const char* reason;
};
const QList<DenyEntry>& DenyList();
QString DeniedReason(const QString& statement);

// Whether each connection is in a transaction, followed statement by statement: the driver's
// requests, a begin, commit or rollback in a statement's text, the server's own rollback.
class OpenTransactions {
public:
    // Follows a statement or event of the log.
    void follow(const LoggedStatement& st);
    // Follows a request of the driver (an event of the log); true when it ended a transaction.
    bool request(int connection, const QString& event);
    // Follows a begin (begin) or a commit or rollback in a statement's text.
    void statement(int connection, bool begin);
    bool open(int connection) const { return m_open.value(connection); }

private:
    QHash<int, bool> m_open;
    QHash<int, bool> m_afterEnd; // the connection's last transaction request was an end
};

// Drop and re-create: an object dropped and created again (same kind, same name) by the
// statements of one step runs inside one transaction (open at the drop, begun in the step or
// before it, and not ended before the create). One line per object that does not; counts the
// checks. atStart: the connections' transactions when the step began.
QStringList UnguardedRecreations(const QList<LoggedStatement>& statements, int* checked,
                                 OpenTransactions atStart = {});

// With automatic transactions: every end of a transaction on a connection in one step (a
// commit or rollback, by request or statement, or the server's own rollback) is followed in the
// step by the begin of the next (a request, the end request's own begin, a statement), so the
// session is in a transaction when the step is over. One line per connection that is not;
// counts the checks.
QStringList TransactionsNotKept(const QList<LoggedStatement>& statements, int* checked);
// The step sent a commit (commit) or rollback of a transaction: a request or a statement.
bool TransactionEndSent(const QList<LoggedStatement>& statements, bool commit);

// How a failed apply ended on the server, after the statement the server refused (the last
// statement matching `refused`, a regular expression, letter case ignored), on its connection.
struct FailedApplyEnd {
    int refusedAt = -1;     // the refused statement's index, -1 when none matched
    int rollbacks = 0;      // rollbacks of the apply's work (a request or the text; a request
                            // right after another, the driver's end of the empty transaction it
                            // began with the first, not counted)
    int firstRollback = -1; // the first one's index
    bool committed = false; // a commit (request or text) came before the first rollback
    bool refusedEnd = false; // the server refused a commit or rollback (no transaction open)
};
FailedApplyEnd EndOfFailedApply(const QList<LoggedStatement>& statements, const QString& refused);

// A fault the walk finds and knows to be open.
struct KnownFault {
    const char* window;  // the start of the failing step's window name (class and title)
    const char* command; // a part of its command
    const char* detail;  // a part of the failure's text
    const char* fault;   // the fault in one line
};
const QList<KnownFault>& KnownOpenFaults();
// The entry a failure matches, or null. QORVEL_WALK_NO_KNOWN=1 matches none (every known fault
// fails the run, to see that the walk still catches it).
const KnownFault* KnownFaultFor(const QString& window, const QString& command, const QString& detail);
// The same match against the given list (QORVEL_WALK_NO_KNOWN=1 matches nothing).
const KnownFault* KnownFaultIn(const QList<KnownFault>& list, const QString& window, const QString& command, const QString& detail);

// The class of the window a step runs in ("main window" for the main window's commands): the
// first word of the walk's window name.
QString WindowClassOf(const QString& walkWindow);

} // namespace qvwalk
