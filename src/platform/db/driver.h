#pragma once
#include <exception>
// The interface between the data-access layer and a database driver. Two drivers exist: ODBC
// (odbc_driver.h; the real servers) and the scripted session (scripted_session.h; tests).
#include "platform/db/result_table.h"
#include "platform/db/types.h"

#include <QMap>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace qv::db {

// One value bound to a "?" marker of a statement.
struct BoundParam {
    QString name;               // upper-case name of the ":name" marker it came from
    ParamType type = ParamType::WideString;
    ParamDirection direction = ParamDirection::Input;
    qint64 size = 0;
    int scale = -1;             // fraction digits of a date-time or decimal value; -1: the driver's choice
    QVariant value;             // invalid = NULL
};

struct StatementRequest {
    QString sql;                      // the text as the server receives it, "?" for each bound value
    std::vector<BoundParam> params;   // one per "?" in order of appearance
    bool noScan = false;              // no escape-sequence processing
    bool direct = false;              // execute directly, no prepare step
    bool keepRows = true;             // false: results are read and dropped (ExecSQL)
    // A SELECT the program wrote itself: the data-access layer's check of its own write (the row
    // read back by its key, the count of rows that hold it), or a catalog read of a query marked
    // so (Query::SetOwnReads) whose text is one SELECT (ReadsOnly). The session reads no
    // transaction state after it while the server last said IMPLICIT_TRANSACTIONS is off
    // (Connection::Execute says why).
    bool ownRead = false;
    // One batch of a run of several whose state read may wait for the run's end (a script's
    // batches but its last): the session sends none after it while the server last said no
    // transaction is open and IMPLICIT_TRANSACTIONS is off, the driver commits each statement
    // and the text says no transaction word; the state then counts as unknown until the next
    // batch's read or Connection::ReadOwedState. A failed batch still gets its read.
    bool stateLater = false;
    // Without bound values: the connection prepares the text once and runs it again as prepared
    // while the same text comes in the same database (one such statement is kept, the last):
    // the server compiles a read made twice, as the check before COMMIT makes it, once.
    bool keepPrepared = false;
};

// One result of a batch: rows (table set) or a row count.
struct DriverResult {
    std::shared_ptr<ResultTable> table; // null when the statement gave no columns
    qint64 rowCount = -1;               // rows affected; -1 when not reported
};

struct ExecOutcome {
    std::vector<DriverResult> results;
    QStringList messages;     // informational messages of the server
    QVariantList outputs;     // per bound parameter: its value after the call (output directions)
};

// Connection parameters: names matched without regard to letter case.
class ParamList {
public:
    QString value(const QString& name) const;
    bool contains(const QString& name) const;
    void setValue(const QString& name, const QString& value);
    void remove(const QString& name);
    void clear() { m_items.clear(); }
    QStringList names() const;
    QString operator[](const QString& name) const { return value(name); }

private:
    QList<QPair<QString, QString>> m_items;
};

// True when a driver error means the link to the server is gone: the SQLSTATEs 08S01
// (communication link failure), 08003 (connection not open) and 08007 (failure during a
// transaction), and the drivers' texts for
// a link that broke without such a state (FreeTDS "Unexpected EOF from the server", "Write to
// the server failed", "Read from the server failed", …). Any other state, class 08 included
// (FreeTDS reports the server's error 911 as 08004), is the server's message on a live link;
// the ODBC driver also asks the link itself (SQL_ATTR_CONNECTION_DEAD) after every failure.
bool IsLostLinkState(const QString& sqlState);
bool IsLostLinkText(const QString& message);
bool IsLostLinkError(const QString& sqlState, const QString& message);
// True for the SQLSTATEs of a time-out (HYT00 statement, HYT01 connection).
bool IsTimeoutState(const QString& sqlState);
// True when an error is about the session itself rather than the statement: a lost link, a
// failed reconnect, a time-out, a cancel, or a session busy with another statement (HY010: the
// program's ESessionBusy and the driver's function sequence error). Code that may drop a
// statement's failure (an optional look-up) never drops these: the user must read them.
bool IsSessionFailure(const std::exception& e);

// The texts the user reads when the link is gone.
QString LostLinkText();        // "サーバーとの接続が切断されました。"
QString LostLinkStateText();   // the link went earlier and was not opened again

class DriverConnection {
public:
    virtual ~DriverConnection() = default;
    virtual void open(const ParamList& params) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void setAutoCommit(bool on) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Runs one batch and reads every result it produces. Raises qv::EDatabaseError (or
    // qv::EConnectionLost) with the driver's messages.
    virtual ExecOutcome execute(const StatementRequest& request) = 0;
    // Runs a question of the session's own whose answer is one row of integers (the server's
    // transaction state after a batch) and gives the first `columns` values of its first row (a
    // NULL as 0), or nothing when no row of that many columns came back. Fails as execute()
    // does. The ODBC driver reads the values straight into integers, with no column described
    // and no result table built; this one takes them from execute()'s answer.
    virtual std::vector<qint64> askIntegers(const StatementRequest& request, int columns);
    // "name = value" lines about the connection, the client and the server.
    virtual QStringList infoReport() = 0;
    // The identifier quote pair, e.g. "[]" or "\"\"".
    virtual QString identifierQuotes() const = 0;
    // Primary-key columns of a table, else the columns of its first unique index; empty when none.
    virtual QStringList keyColumns(const QString& catalog, const QString& schema, const QString& table) = 0;
    // The session's current database as the driver last heard it from the server (no round trip);
    // empty when the driver cannot tell, or when its statements cannot name a database.
    virtual QString currentDatabase() const { return {}; }
    // True when execute() may run on a worker thread while cancel() is called from another one.
    virtual bool canCancel() const { return false; }
    // Asks the server to stop the statement execute() is running (from another thread).
    virtual void cancel() {}
    // True when the server answers @@TRANCOUNT and @@OPTIONS (SQL Server); SQLite, which the
    // data-access layer's own tests and benchmarks run the ODBC driver against, does not.
    virtual bool countsTransactions() const { return true; }
};

} // namespace qv::db
