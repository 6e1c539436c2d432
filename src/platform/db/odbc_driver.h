#pragma once
#include <functional>
#include <mutex>
// The ODBC driver of the data-access layer, over the unixODBC C API (wide-character calls).
// SQL Server is reached through FreeTDS (tdsodbc) or, when QORVEL_ODBC_DRIVER names it, the
// vendor's own ODBC driver.
#include "platform/db/driver.h"
#include "platform/db/server_certificate.h"
#include "platform/exceptions.h"

namespace qv::db {

// The ODBC connection string for a SQL Server session from the session parameters ("Server"
// as typed: host, host\instance or host,port; "Database"; "User_Name"; "Password";
// "OSAuthent"; "ApplicationName"; optional "Port" and "TDS_Version"). driver is a registered
// driver name or the path of a driver library. Values that hold ";", "{", "}", "=" or blanks at
// either end are braced as the driver reads them (FreeTDS: as they are; any other driver: "}"
// doubled), so they can never break the string. With FreeTDS a server without a port and
// without an instance name goes to port 1433.
QString buildSqlServerConnectionString(const ParamList& params, const QString& driver);
// True when the driver cannot read a value of the log-on from a connection string (FreeTDS and
// a value holding "};"): the log-on then passes the login and password to SQLConnect apart.
bool needsSeparateLogonArguments(const ParamList& params, const QString& driver);
// The driver for SQL Server: QORVEL_ODBC_DRIVER when set, else a registered "FreeTDS" driver,
// else the path of the FreeTDS library.
QString sqlServerDriver();
// Braces a connection-string value when it needs it, "}" doubled (the ODBC rule).
QString odbcValue(const QString& value);
// Braces a value for FreeTDS, which takes no doubled "}" and ends a braced value at "};".
QString freeTdsValue(const QString& value);
// True for a server name of Azure SQL Database.
bool isAzureServerName(const QString& server);

// Rows of the first block an answer is fetched in, when no block size is set.
inline constexpr int kFirstFetchBlockRows = 16;

class OdbcConnection : public DriverConnection {
public:
    OdbcConnection();
    ~OdbcConnection() override;

    // Opens with params["ConnectionString"] when given, else with the SQL Server string; a
    // refused SQL Server log-on raises ELogonRefused with its class (logon_failure.h), and a
    // server found to offer no TLS is reached in clear only where clear links are allowed.
    // "LoginTimeout" (seconds) limits the log-on, "QueryTimeout" (seconds) how long a statement
    // waits for the server in silence; then the driver cancels it and waits for the cancel's
    // acknowledgement apart (as long again at most). A time-out fails with a text that names it
    // and says whether the statement was cancelled or the server did not answer the cancel and
    // the link was given up (EConnectionLost, as any link the driver then reports dead).
    // cancel() during the log-on ends the probe of a refused link at once and starts nothing
    // after it (no probe, no clear retry): the log-on fails with HY008.
    void open(const ParamList& params) override;
    void close() override;
    bool isOpen() const override { return m_dbc != nullptr; }
    void setAutoCommit(bool on) override;
    void commit() override;
    void rollback() override;
    ExecOutcome execute(const StatementRequest& request) override;
    // Reads the first row's values straight into integers (SQLFetch, SQLGetData) on a statement
    // handle kept for these questions: no column is described and no result table is built. A
    // request with bound values or one whose rows are dropped goes through execute().
    std::vector<qint64> askIntegers(const StatementRequest& request, int columns) override;
    QStringList infoReport() override;
    QString identifierQuotes() const override;
    QStringList keyColumns(const QString& catalog, const QString& schema, const QString& table) override;
    QString currentDatabase() const override;
    bool canCancel() const override { return true; }
    bool countsTransactions() const override { return m_countsTransactions; }
    void cancel() override;

    // Rows per block fetch (tests make it small to cross block borders). When none is set, the
    // first block of an answer holds kFirstFetchBlockRows rows and each next one twice as many,
    // up to about 2 MB of buffers.
    void setFetchBlockRows(int rows) { m_blockRows = rows; }
    // Rows of bind buffers every block fetch set up since the program started, any thread (for
    // figures and tests: a small answer binds in proportion to what it holds).
    static qint64 boundRowsSoFar();
    // Columns of answers described (their names and types read from the driver) since the
    // program started, any thread (for tests: the read of the server's state describes none).
    static qint64 describedColumnsSoFar();
    // Statements prepared (SQLPrepare) since the program started, any thread (for tests: a
    // text run again as a kept prepared statement is not prepared again).
    static qint64 preparedSoFar();
    // Called when the server's answer to a statement came, before its results are read (tests
    // cancel there, as a late Esc does).
    void setAnswerHook(std::function<void()> hook) { m_answered = std::move(hook); }
    // The wait time-out of the statements run from now on (seconds; 0: none), until the next
    // log-on reads "QueryTimeout" again.
    void setQueryTimeout(int seconds) { m_queryTimeout = qMax(0, seconds); }

private:
    QString m_linkSecurity; // LinkSecurityText of the open link, for the info report
    ExecOutcome executeStatement(const StatementRequest& request);
    std::vector<qint64> readIntegers(const StatementRequest& request, int columns, QStringList& messages);
    // The failure of a statement as the user reads it: a cancel named as such, a time-out with
    // its wait, a link the driver reports dead as lost.
    [[noreturn]] void raiseFailure(const EDatabaseError& e);
    // After a statement that succeeded: a link that broke while its answer came in is lost.
    void checkLinkAfter(const QStringList& messages) const;
    // Makes the statement handle known to cancel() while it lives.
    class RunningScope {
    public:
        RunningScope(OdbcConnection* c, void* statement);
        ~RunningScope();

    private:
        OdbcConnection* m_c;
    };
    // The driver reports the link dead (SQL_ATTR_CONNECTION_DEAD).
    bool linkDead() const;
    // Raises the connection handle's diagnostics: EConnectionLost when the link is gone.
    [[noreturn]] void raiseOnLink(const QString& fallback) const;
    void applyWaitTimeout(void* st) const;

    void* m_dbc = nullptr;
    // The statement handle execute() is running, for cancel() from another thread.
    std::mutex m_runningLock;
    void* m_running = nullptr;
    bool m_cancelAsked = false; // cancel() was called for the statement that runs or last ran
    bool cancelAsked();
    bool m_opening = false; // open() runs: cancel() stops its probe
    ProbeStop m_openStop;
    int m_queryTimeout = 0;
    QString m_quotes = QStringLiteral("\"\"");
    int m_blockRows = 0;
    std::function<void()> m_answered;
    bool m_advisorySizes = false; // the server does not hold values to declared sizes (SQLite)
    bool m_countsTransactions = true; // the server answers @@TRANCOUNT (not SQLite)
    bool m_gdAnyColumn = false;
    bool m_namesDatabases = false; // the driver's statements can name a database (catalog)
    bool m_blockReread = false; // SQLSetPos positions inside a block and SQLGetData reads there
    bool m_boundReread = false; // SQLGetData reads a bound column of the current row
    // The statement handle of askIntegers, kept while the link is open, and what it is set up for.
    void* m_askStmt = nullptr;
    int m_askNoScan = -1;
    int m_askTimeout = 0;
    // The kept prepared statement (StatementRequest::keepPrepared) and what it was prepared for.
    void* m_keptStmt = nullptr;
    QString m_keptText;
    QString m_keptDatabase;
    bool m_keptNoScan = false;
    void dropKept();
};

} // namespace qv::db
