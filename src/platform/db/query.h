#pragma once
// A statement on a connection: SQL text as lines, parameters made from ":name" markers, opening
// a result (every row is fetched into memory at once) or executing, and writing edited records
// back to the result's base table.
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/sql_params.h"

#include <QStringList>
#include <deque>
#include <functional>

namespace qv::db {

class Param {
public:
    Param() = default;
    explicit Param(QString name) : m_name(std::move(name)) {}

    QString Name() const { return m_name; }
    qv::db::ParamType DataType() const { return m_type; }
    void SetDataType(qv::db::ParamType t) { m_type = t; }
    ParamDirection ParamType() const { return m_direction; }
    ParamDirection Direction() const { return m_direction; }
    void SetDirection(ParamDirection d) { m_direction = d; }
    qint64 Size() const { return m_size; }
    void SetSize(qint64 s) { m_size = s; }
    QVariant Value() const { return m_value; }
    // Sets the value; a parameter without a data type takes one from the value.
    void SetValue(const QVariant& v);
    bool IsNull() const { return !m_value.isValid() || m_value.isNull(); }
    void Clear() { m_value = QVariant(); }
    QString AsString() const { return m_value.toString(); }
    void SetAsString(const QString& s) { SetTyped(ParamType::String, s); }
    void SetAsWideString(const QString& s) { SetTyped(ParamType::WideString, s); }
    void SetAsInteger(qint64 v) { SetTyped(ParamType::Integer, v); }
    void SetAsFloat(double v) { SetTyped(ParamType::Float, v); }
    void SetAsBoolean(bool v) { SetTyped(ParamType::Boolean, v); }
    void SetAsDateTime(const QDateTime& v) { SetTyped(ParamType::DateTime, v); }
    // Copies data type, value, direction and size.
    void Assign(const Param& other);

private:
    void SetTyped(qv::db::ParamType t, const QVariant& v)
    {
        m_type = t;
        m_value = v;
    }
    QString m_name;
    qv::db::ParamType m_type = ParamType::Unknown;
    ParamDirection m_direction = ParamDirection::Input;
    qint64 m_size = 0;
    QVariant m_value;
};

class Params {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    Param& operator[](int i) { return m_items.at(static_cast<size_t>(i)); }
    const Param& operator[](int i) const { return m_items.at(static_cast<size_t>(i)); }
    Param& Items(int i) { return (*this)[i]; }
    Param* FindParam(const QString& name);
    Param& ParamByName(const QString& name); // raises EDatabaseError when missing
    Param& Add(const QString& name);
    void Clear() { m_items.clear(); }
    QStringList Names() const;

private:
    std::deque<Param> m_items; // stable addresses
};

// The SQL text of a query as a list of lines.
class SQLStrings {
public:
    QString Text() const { return m_lines.join(QStringLiteral("\r\n")); }
    void SetText(const QString& text);
    void Clear();
    void Add(const QString& line);
    int Count() const { return static_cast<int>(m_lines.size()); }
    QString Strings(int i) const { return m_lines.value(i); }
    const QStringList& Lines() const { return m_lines; }
    void Assign(const QStringList& lines);

private:
    friend class Query;
    void changing() const { if (m_beforeChange) m_beforeChange(); }
    void changed() { if (m_onChange) m_onChange(); }
    QStringList m_lines;
    std::function<void()> m_beforeChange; // may throw: the text stays as it is
    std::function<void()> m_onChange;
};

// Builds the one INSERT, UPDATE or DELETE that writes a changed record to its base table.
// table is the quoted table name; writable lists the columns that belong to the table;
// keyColumns, when the result holds them all, make the WHERE clause, otherwise every original
// comparable value does (NULL compared with IS NULL). An UPDATE sets only changed columns;
// an empty sql means there is nothing to write.
// For an UPDATE or DELETE by key, verifySql counts the rows that hold the key after the write
// ("SELECT COUNT(*) FROM t WHERE k = ?", the new key values for an UPDATE, the old ones for a
// DELETE): the check of a write the server reports no row count for (SET NOCOUNT ON).
struct WriteStatement {
    QString sql;
    std::vector<BoundParam> params;
    QString verifySql;               // empty: no key, the row cannot be re-read
    std::vector<BoundParam> verifyParams;
};
WriteStatement buildWriteStatement(DataSet::UpdateKind kind, const QString& table, const std::vector<ColumnDesc>& columns,
                                   const std::vector<int>& writable, const QStringList& keyColumns,
                                   const QVariantList& oldCells, const QVariantList& newCells);
// "[name]" with inner "]" doubled.
QString quoteName(const QString& name);
// Splits "db.schema.table" / "[a.b].[c]" into its parts (brackets and double quotes removed).
QStringList splitQualifiedName(const QString& name);

// While a query's statement waits on the server (the windows are painted meanwhile), the query
// refuses with ESessionBusy every change asked of it from inside that wait: its text, its
// parameter mode, an open, a close, another run. Its parameters are changed through Params() by
// the routines that set its text first, which are refused then.
//
// Why Open fetches every row at once: FreeTDS allows one active result per connection, and the
// windows keep their results open while other statements run on the same session. Under the
// program's statement waiter the statement runs on the session's worker thread (connection.h);
// the rows go into chunked column storage (result_table.h), which never copies what it holds.
class Query : public DataSet {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    Connection* GetConnection() const { return m_connection; }
    void SetConnection(Connection* c);

    SQLStrings& SQL() { return m_sql; }
    const SQLStrings& SQL() const { return m_sql; }
    void SetSQLText(const QString& text) { m_sql.SetText(text); }

    qv::db::Params& Params() { return m_params; }
    Param* FindParam(const QString& name) { return m_params.FindParam(name); }
    Param& ParamByName(const QString& name) { return m_params.ParamByName(name); }

    // Parameter markers become parameters (default on); off sends ":" to the server as written.
    bool ParamCreate() const { return m_paramCreate; }
    void SetParamCreate(bool on);
    // Escape-sequence processing by the driver (default off: the program writes plain T-SQL, and
    // the driver's scan would rewrite "{…}" inside literals and comments).
    bool EscapeExpand() const { return m_escapeExpand; }
    void SetEscapeExpand(bool on) { m_escapeExpand = on; }
    // Execute without a prepare step (default off).
    bool DirectExecute() const { return m_direct; }
    void SetDirectExecute(bool on) { m_direct = on; }
    // The table edited records are written to when the driver cannot tell the result's base
    // table ("schema.table"; empty: none).
    QString UpdateTableName() const { return m_updateTable; }
    // Set on an open query, it decides again whether the result can be written.
    void SetUpdateTableName(const QString& name);
    // Edits go to the update table by its key alone: a result that lacks a key column (or a
    // table without a key) is read-only. Checked when the query opens writable.
    bool KeyRequired() const { return m_keyRequired; }
    void SetKeyRequired(bool on) { m_keyRequired = on; }
    // Why the last writable open left the result read-only for want of a key: the table's key
    // columns the result lacks, or every one (none) when the table has no key at all. Empty
    // when a key did not decide it.
    QStringList MissingKeys() const { return m_missingKeys; }
    bool TableHasNoKey() const { return m_tableHasNoKey; }
    // Edits name the database of the table they go to ("[db].[schema].[table]"): the one the
    // update table names, else the one the driver reports for the result's base table, else the
    // one the result was read in (ResultTable::database; a name of one or two parts resolves
    // there). A temporary table ("#t") keeps its name. When the session tells its database but
    // not the one of the result, the result is read-only (DatabaseUnknown): a write could land
    // in another database than the rows came from.
    bool DatabaseUnknown() const { return m_databaseUnknown; }
    // A query that stays in its database runs every statement after its first one in the
    // database that first one ran in: when the session has moved meanwhile (another window's run
    // or catalog read), the batch begins with "use [db]". Data frames turn it on and forget the
    // database with a new statement, so that a re-read, a re-sort or a re-open reads the rows
    // from where they came. A batch of the program's own (SetKeepsSessionDatabase) that begins
    // with a "use" line runs where that line says, and that is its statement database. Off by
    // default.
    void SetStaysInDatabase(bool on) { m_staysInDatabase = on; }
    // The database the statement first ran in; empty before it ran or when the session did not
    // tell. Set, it is where the next statement runs (empty: where the session is).
    QString StatementDatabase() const { return m_statementDatabase; }
    void SetStatementDatabase(const QString& name) { m_statementDatabase = name; }
    // The query runs the program's own catalog reads (default off): a batch of it that is one
    // SELECT (ReadsOnly), and a "use" line sent before it, go without the session's read of
    // the server's transaction state while the server last said IMPLICIT_TRANSACTIONS is off
    // (StatementRequest::ownRead). Never set on a query that runs the user's text.
    void SetOwnReads(bool on) { m_ownReads = on; }
    // The next batches are of a run whose state read may wait for its end
    // (StatementRequest::stateLater; the run calls Connection::ReadOwedState when it ends).
    void SetStateLater(bool on) { m_stateLater = on; }
    // The query runs text the program writes for itself (default off): a batch of it that begins
    // with a "use" line and goes on with more leaves the session in the database the server last
    // reported before it. When that differs from the line's, the batch ends with "use [that]"
    // (no round trip more); sent with bound values, or failed before its end, the session goes
    // back by a "use" of its own. A batch that says "use" again goes back only when it ended in
    // the database of its first line; a batch of "use" lines alone moves the session, as it says.
    // A batch that drops the database the session was in (DropsDatabase) stays where its first
    // line took it: the way back is neither sent with it nor after it, unless the batch failed.
    void SetKeepsSessionDatabase(bool on) { m_keepsSessionDatabase = on; }
    // A statement without bound values is prepared once and run again as prepared while its
    // text and the session's database stay the same (StatementRequest::keepPrepared; default
    // off): for a read the program makes twice. Its leading "use" line, which a prepared
    // statement cannot hold, goes as a batch of its own, or not at all where it names the
    // session's database.
    void SetKeepPrepared(bool on) { m_keepPrepared = on; }
    // Money columns become plain decimal (BCD) fields instead of currency fields (default off).
    bool CurrencyAsBCD() const { return m_currencyAsBcd; }
    void SetCurrencyAsBCD(bool on) { m_currencyAsBcd = on; }

    void Prepare();
    void Unprepare() { m_prepared = false; }
    bool Prepared() const { return m_prepared; }
    StatementKind Kind() const { return m_kind; }
    void ExecSQL();
    qint64 RowsAffected() const { return m_rowsAffected; }
    // The results with columns the last ExecSQL read and dropped (a procedure's SELECTs).
    int ResultSetsDropped() const { return m_resultSetsDropped; }
    QStringList Messages() const { return m_messages; }
    // Moves to the next result of the batch; false (and closed) when there is none.
    bool NextResultSet();
    // Runs the statement and opens its first result that has columns (true). A statement
    // without one counts as executed: false, closed, RowsAffected the last count it sent.
    bool OpenIfRows();
    // The batch this query ran holds results after the open one.
    bool MoreResults() const { return !m_pending.empty(); }
    // Opens the next result of the batch `other` ran; the results after it move along (other
    // keeps the one it has open). The query takes other's text and parameters with it, so that
    // Requery runs that batch.
    void OpenNextResultOf(Query& other);
    // The result of its batch the query holds: 0 for the first result with columns, 1 for the
    // next (NextResultSet, OpenNextResultOf) and so on.
    int ResultNo() const { return m_resultNo; }
    // Reads the result again from the server: pending edits are posted, the statement runs
    // again with its parameters as they are, and the same result of its batch opens (ResultNo),
    // with the results after it pending. False, and closed, when the batch no longer gives that
    // result. A query that is not open simply opens.
    bool Requery();
    // Orders the records in memory by one field (NULL first, then by value; equal values keep
    // their order) without running the statement again. Pending edits are posted first.
    void SortRecords(int fieldIndex, bool descending);
    // The key columns of the written table (read once per open); empty when not updatable.
    QStringList WriteKeys();
    // The result's rows can be written back (one base table that the layer can tell).
    bool Updatable() const { return m_updatable; }
    // The quoted base table edits go to, with its database when known; empty when not updatable.
    QString UpdateTable() const { return m_writeTable; }

    // The query's statement runs: it waits on the server, or the session asks the user about it.
    bool Running() const { return m_running; }

protected:
    std::shared_ptr<ResultTable> InternalOpen() override;
    void InternalClose() override;
    void CheckIdle() const override;
    void ApplyUpdate(UpdateKind kind, const QVariantList& oldCells, const QVariantList& newCells) override;
    // The rows a write hit, read again by key when the server reported no count.
    static qint64 verifiedCount(Connection& c, UpdateKind kind, const WriteStatement& ws);
    bool canModifyData() const override { return m_updatable; }
    void FieldsCreated() override;

private:
    void sqlChanged();
    // Raises ESessionBusy while the statement runs (Running); the second also while another
    // statement of the session waits (Connection::Busy).
    void refuseWhileRunning() const;
    void refuseWhileSessionBusy() const;
    ExecOutcome run(bool keepRows);
    void takeOutputs(const ExecOutcome& out);
    void decideUpdatable(const ResultTable& result);
    Connection& connection();

    QPointer<Connection> m_connection;
    SQLStrings m_sql;
    qv::db::Params m_params;
    ParsedSql m_parsed;
    bool m_parsedValid = false;
    bool m_paramCreate = true;
    bool m_escapeExpand = false;
    bool m_direct = false;
    bool m_keepPrepared = false;
    bool m_currencyAsBcd = false;
    bool m_keyRequired = false;
    bool m_prepared = false;
    bool m_running = false;
    StatementKind m_kind = StatementKind::Other;
    qint64 m_rowsAffected = -1;
    int m_resultSetsDropped = 0;
    QStringList m_messages;
    std::deque<std::shared_ptr<ResultTable>> m_pending;
    int m_resultNo = 0;
    std::shared_ptr<ResultTable> m_next;
    QString m_updateTable;
    bool m_updatable = false;
    QStringList m_missingKeys;
    bool m_tableHasNoKey = false;
    bool m_databaseUnknown = false;
    bool m_staysInDatabase = false;
    bool m_ownReads = false;
    bool m_stateLater = false;
    bool m_keepsSessionDatabase = false;
    QString m_statementDatabase;
    QString m_writeTable;
    QStringList m_writeTableParts; // catalog, schema, table (may be empty)
    std::vector<int> m_writable;
    std::optional<QStringList> m_keys;
};

} // namespace qv::db
