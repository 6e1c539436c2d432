#include "platform/db/query.h"
#include "platform/db/batch_reading.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "platform/tsql_tokens.h"

#include <algorithm>

namespace qv::db {

// ---- Param / Params -------------------------------------------------------------------------------

void Param::SetValue(const QVariant& v)
{
    m_value = v;
    if (m_type != ParamType::Unknown || !v.isValid())
        return;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
        m_type = ParamType::Integer;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        m_type = ParamType::Largeint;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        m_type = ParamType::Float;
        break;
    case QMetaType::Bool:
        m_type = ParamType::Boolean;
        break;
    case QMetaType::QDateTime:
        m_type = ParamType::DateTime;
        break;
    case QMetaType::QDate:
        m_type = ParamType::Date;
        break;
    case QMetaType::QTime:
        m_type = ParamType::Time;
        break;
    case QMetaType::QByteArray:
        m_type = ParamType::Blob;
        break;
    default:
        m_type = ParamType::WideString;
        break;
    }
}

void Param::Assign(const Param& other)
{
    m_type = other.m_type;
    m_value = other.m_value;
    m_direction = other.m_direction;
    m_size = other.m_size;
}

Param* Params::FindParam(const QString& name)
{
    for (auto& p : m_items)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param& Params::ParamByName(const QString& name)
{
    Param* p = FindParam(name);
    if (!p)
        throw EDatabaseError(QStringLiteral("パラメータ '%1' が見つかりません").arg(name));
    return *p;
}

Param& Params::Add(const QString& name)
{
    m_items.emplace_back(name);
    return m_items.back();
}

QStringList Params::Names() const
{
    QStringList out;
    for (const auto& p : m_items)
        out.append(p.Name());
    return out;
}

// ---- SQLStrings -------------------------------------------------------------------------------------

void SQLStrings::SetText(const QString& text)
{
    changing();
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines = t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    if (!m_lines.isEmpty() && m_lines.last().isEmpty() && text.endsWith(QLatin1Char('\n')))
        m_lines.removeLast();
    changed();
}

void SQLStrings::Clear()
{
    changing();
    m_lines.clear();
    changed();
}

void SQLStrings::Add(const QString& line)
{
    changing();
    QString t = line;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines.append(t.split(QLatin1Char('\n')));
    changed();
}

void SQLStrings::Assign(const QStringList& lines)
{
    changing();
    m_lines = lines;
    changed();
}

// ---- writing records back -----------------------------------------------------------------------------

QString quoteName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1String("]"), QLatin1String("]]"));
    return QLatin1Char('[') + n + QLatin1Char(']');
}

QStringList splitQualifiedName(const QString& name)
{
    return TsqlNameParts(name);
}

namespace {

// Sends a "use" line as a batch of its own: a leading one does not move the session for a
// statement sent as a remote procedure call, nor for the driver's catalog calls.
ExecOutcome runUseLine(Connection& c, const QString& line, bool noScan, bool ownRead = false)
{
    StatementRequest use;
    use.sql = line;
    use.noScan = noScan;
    use.direct = true;
    use.keepRows = false;
    use.ownRead = ownRead;
    return c.Execute(use);
}

// The read of a table's key columns in the database it names, without moving the session there:
// the catalog views of that database by their three-part names ("[db].sys.indexes" from
// version 9 on, "[db]..sysindexes" with "[db]..sysindexkeys" before), the table found by
// object_id(N'[db].[schema].[table]') ("[db]..[table]" without a schema; "[tempdb]..[#t]"
// finds the session's temporary table). Rows: index name, column name, of the primary key
// first, then of the unique indexes (the clustered one first, then by name), each in key
// order; hypothetical and disabled indexes are left out. serverVersion 0 reads as the newest.
QString keyReadStatement(int serverVersion, const QString& database, const QString& schema, const QString& table)
{
    const QString db = quoteName(database);
    QString object = db + QLatin1Char('.') + (schema.isEmpty() ? QString() : quoteName(schema)) + QLatin1Char('.') + quoteName(table);
    object.replace(QLatin1Char('\''), QLatin1String("''"));
    const QString id = QStringLiteral("object_id(N'") + object + QStringLiteral("')");
    if (serverVersion > 0 && serverVersion < 9)
        return QStringLiteral("select i.name, c.name from ") + db + QStringLiteral("..sysindexes i join ") + db
               + QStringLiteral("..sysindexkeys k on k.id = i.id and k.indid = i.indid join ") + db
               + QStringLiteral("..syscolumns c on c.id = k.id and c.colid = k.colid where i.id = ") + id
               + QStringLiteral(" and i.indid between 1 and 254 and (i.status & 2050) <> 0 and (i.status & 32) = 0"
                                " order by case when (i.status & 2048) <> 0 then 0 else 1 end,"
                                " case when i.indid = 1 then 0 else 1 end, i.name, k.keyno");
    return QStringLiteral("select i.name, c.name from ") + db + QStringLiteral(".sys.indexes i join ") + db
           + QStringLiteral(".sys.index_columns ic on ic.object_id = i.object_id and ic.index_id = i.index_id join ") + db
           + QStringLiteral(".sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id where i.object_id = ") + id
           + QStringLiteral(" and (i.is_primary_key = 1 or i.is_unique = 1) and i.is_hypothetical = 0 and i.is_disabled = 0"
                            " and ic.key_ordinal > 0 order by i.is_primary_key desc,"
                            " case when i.type = 1 then 0 else 1 end, i.name, ic.key_ordinal");
}

// The key columns from the rows of keyReadStatement: those of its first index.
QStringList keyColumnsOf(const QList<QVariantList>& rows)
{
    QStringList keys;
    for (const QVariantList& row : rows) {
        if (row.size() < 2 || row.at(0).toString() != rows.first().value(0).toString())
            break;
        keys.append(row.at(1).toString());
    }
    return keys;
}

ParamType paramTypeFor(FieldType t)
{
    switch (t) {
    case FieldType::Boolean: return ParamType::Boolean;
    case FieldType::Byte:
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Largeint: return ParamType::Largeint;
    case FieldType::Float:
    case FieldType::Single: return ParamType::Float;
    case FieldType::Currency: return ParamType::Currency;
    case FieldType::BCD:
    case FieldType::FMTBcd: return ParamType::BCD;
    case FieldType::Date: return ParamType::Date;
    case FieldType::Time: return ParamType::Time;
    case FieldType::TimeStamp: return ParamType::DateTime;
    case FieldType::Bytes:
    case FieldType::Blob: return ParamType::Blob;
    case FieldType::Guid: return ParamType::Guid;
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo: return ParamType::String;
    default: return ParamType::WideString;
    }
}

QVariant paramValue(const ColumnDesc& d, const QVariant& cell)
{
    if (!cell.isValid() || cell.isNull())
        return QVariant();
    const FieldType t = d.fieldType();
    switch (storageKindFor(d)) {
    case StorageKind::Int64:
        if (t == FieldType::Boolean)
            return cell.toLongLong() != 0;
        if (isIntegerType(t))
            return cell.toLongLong();
        return cellText(d, cell); // decimals and date-time values travel as their exact text
    case StorageKind::Double: return cell.toDouble();
    case StorageKind::Bytes: return cell.toByteArray();
    case StorageKind::Text: return cell.toString();
    }
    return QVariant();
}

bool sameCell(const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    return a.toLongLong() == b.toLongLong();
}

bool comparable(const ColumnDesc& d)
{
    const FieldType t = d.fieldType();
    return !isBlobType(t) && !isMemoType(t);
}

QString baseName(const ColumnDesc& d) { return d.baseColumn.isEmpty() ? d.name : d.baseColumn; }

BoundParam bindFor(const ColumnDesc& d, const QVariant& cell)
{
    BoundParam p;
    p.name = baseName(d).toUpper();
    p.type = paramTypeFor(d.fieldType());
    p.size = d.size;
    if (d.fieldType() == FieldType::TimeStamp || d.fieldType() == FieldType::Time)
        p.scale = d.typeName == QLatin1String("smalldatetime") ? 0 : (d.typeName == QLatin1String("datetime") ? 3 : d.scale);
    p.value = paramValue(d, cell);
    return p;
}

} // namespace

WriteStatement buildWriteStatement(DataSet::UpdateKind kind, const QString& table, const std::vector<ColumnDesc>& columns,
                                   const std::vector<int>& writable, const QStringList& keyColumns,
                                   const QVariantList& oldCells, const QVariantList& newCells)
{
    using UK = DataSet::UpdateKind;
    WriteStatement ws;
    auto col = [&](int i) -> const ColumnDesc& { return columns[static_cast<size_t>(i)]; };
    auto settable = [&](int i) { return !col(i).readOnly && !col(i).autoIncrement; };

    if (kind == UK::Insert) {
        QStringList names, marks;
        for (int i : writable) {
            const QVariant& v = newCells.value(i);
            if (!settable(i) || !v.isValid() || v.isNull())
                continue;
            names.append(quoteName(baseName(col(i))));
            marks.append(QStringLiteral("?"));
            ws.params.push_back(bindFor(col(i), v));
        }
        ws.sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                 : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        return ws;
    }

    QStringList sets;
    if (kind == UK::Modify) {
        for (int i : writable) {
            if (!settable(i) || sameCell(oldCells.value(i), newCells.value(i)))
                continue;
            sets.append(quoteName(baseName(col(i))) + QStringLiteral(" = ?"));
            ws.params.push_back(bindFor(col(i), newCells.value(i)));
        }
        if (sets.isEmpty())
            return WriteStatement(); // nothing changed: nothing to send
    }

    // WHERE: the key columns when the result holds them all, else every comparable column.
    std::vector<int> whereCols;
    if (!keyColumns.isEmpty()) {
        for (const QString& k : keyColumns) {
            int found = -1;
            for (int i : writable)
                if (baseName(col(i)).compare(k, Qt::CaseInsensitive) == 0) {
                    found = i;
                    break;
                }
            if (found < 0) {
                whereCols.clear();
                break;
            }
            whereCols.push_back(found);
        }
    }
    const bool keyed = !whereCols.empty();
    if (whereCols.empty())
        for (int i : writable)
            if (comparable(col(i)))
                whereCols.push_back(i);
    QStringList conds;
    for (int i : whereCols) {
        const QVariant& v = oldCells.value(i);
        if (!v.isValid() || v.isNull()) {
            conds.append(quoteName(baseName(col(i))) + QStringLiteral(" IS NULL"));
        } else {
            conds.append(quoteName(baseName(col(i))) + QStringLiteral(" = ?"));
            ws.params.push_back(bindFor(col(i), v));
        }
    }
    if (conds.isEmpty())
        throw EDatabaseError(QStringLiteral("更新するレコードを特定できる列がありません"));
    const QString where = conds.join(QStringLiteral(" AND "));
    if (kind == UK::Modify)
        ws.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), where);
    else
        ws.sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where);
    if (keyed) {
        const QVariantList& after = kind == UK::Modify ? newCells : oldCells;
        QStringList keyConds;
        for (int i : whereCols) {
            const QVariant& v = after.value(i);
            if (!v.isValid() || v.isNull()) {
                keyConds.append(quoteName(baseName(col(i))) + QStringLiteral(" IS NULL"));
            } else {
                keyConds.append(quoteName(baseName(col(i))) + QStringLiteral(" = ?"));
                ws.verifyParams.push_back(bindFor(col(i), v));
            }
        }
        ws.verifySql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, keyConds.join(QStringLiteral(" AND ")));
    }
    return ws;
}

// ---- Query ---------------------------------------------------------------------------------------------

Query::Query(QObject* parent) : DataSet(parent)
{
    m_sql.m_beforeChange = [this] { refuseWhileRunning(); };
    m_sql.m_onChange = [this] { sqlChanged(); };
}

void Query::refuseWhileRunning() const
{
    if (m_running)
        throw ESessionBusy(SessionBusyText(), QStringLiteral("HY010"));
}

void Query::CheckIdle() const { refuseWhileRunning(); }

void Query::refuseWhileSessionBusy() const
{
    refuseWhileRunning();
    // Another statement of the session waits: nothing of this query changes either.
    if (m_connection && m_connection->Busy())
        throw ESessionBusy(SessionBusyText(), QStringLiteral("HY010"));
}

Query::~Query()
{
    if (m_connection)
        m_connection->detach(this);
}

void Query::SetConnection(Connection* c)
{
    if (m_connection == c)
        return;
    refuseWhileRunning();
    Close();
    if (m_connection)
        m_connection->detach(this);
    m_connection = c;
    if (c)
        c->attach(this);
}

Connection& Query::connection()
{
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("クエリに接続が設定されていません"));
    return *m_connection;
}

void Query::SetParamCreate(bool on)
{
    if (m_paramCreate == on)
        return;
    refuseWhileRunning();
    m_paramCreate = on;
    m_parsedValid = false;
}

void Query::sqlChanged()
{
    Close();
    m_prepared = false;
    m_parsedValid = false;
    m_params.Clear();
    if (!m_paramCreate)
        return;
    try {
        m_parsed = parseParams(m_sql.Text());
        m_parsedValid = true;
        for (const QString& n : m_parsed.names)
            m_params.Add(n);
    } catch (const EDatabaseError&) {
        // The statement fails when it is prepared or run.
    }
}

void Query::Prepare()
{
    refuseWhileRunning();
    if (m_paramCreate && !m_parsedValid) {
        m_parsed = parseParams(m_sql.Text());
        m_parsedValid = true;
        for (const QString& n : m_parsed.names)
            if (!m_params.FindParam(n))
                m_params.Add(n);
    }
    m_kind = statementKind(m_sql.Text());
    m_prepared = true;
}

ExecOutcome Query::run(bool keepRows)
{
    Connection& c = connection();
    refuseWhileSessionBusy();
    Prepare();
    m_running = true;
    struct Ran {
        bool& running;
        ~Ran() { running = false; }
    } ran{m_running};
    StatementRequest req;
    req.noScan = !m_escapeExpand;
    req.direct = m_direct;
    req.keepRows = keepRows;
    QString text = m_sql.Text();
    if (m_paramCreate) {
        text = m_parsed.text;
        for (int idx : m_parsed.bindings) {
            const QString& name = m_parsed.names.at(idx);
            const Param* p = m_params.FindParam(name);
            BoundParam b;
            b.name = name;
            if (p) {
                b.type = p->DataType() == ParamType::Unknown ? ParamType::WideString : p->DataType();
                b.direction = p->Direction();
                b.size = p->Size();
                b.value = p->Value();
            }
            req.params.push_back(b);
        }
    }
    QString back; // where the session goes back to after a statement this query moved
    // The program's own batch that begins with a "use" line says itself where it runs.
    QString ownUse;
    if (m_keepsSessionDatabase) {
        QString useLine, rest;
        if (splitLeadingUse(text, useLine, rest) && !rest.trimmed().isEmpty())
            ownUse = useLineDatabase(useLine);
    }
    if (m_staysInDatabase && !ownUse.isEmpty()) {
        m_statementDatabase = ownUse;
    } else if (m_staysInDatabase) {
        const QString now = c.CurrentDatabase();
        if (m_statementDatabase.isEmpty()) {
            m_statementDatabase = now;
        } else if (!now.isEmpty() && now != m_statementDatabase) {
            // Ended by ";": a statement that begins with WITH or THROW must follow one so ended.
            text = QStringLiteral("use ") + quoteName(m_statementDatabase) + QStringLiteral(";\r\n") + text;
            back = now;
        }
    }
    // The program's own batch that begins in another database leaves the session where it was.
    QString target;
    // Exactly: under a case-sensitive collation "Sales" and "sales" are two databases.
    if (back.isEmpty() && !ownUse.isEmpty() && !c.CurrentDatabase().isEmpty() && ownUse != c.CurrentDatabase()) {
        target = ownUse;
        back = c.CurrentDatabase();
    }
    const QString& movedTo = target.isEmpty() ? m_statementDatabase : target;
    // A batch that drops the database the session came from leaves the session where it went:
    // there is nothing to go back to once the drop is done.
    const bool dropsBack = !back.isEmpty() && DropsDatabase(text, back);
    // The session goes back where it was, unless the statement itself went on elsewhere; the
    // server may spell the database it moved to in another case than the line that moved it.
    const auto goBack = [&] {
        if (!back.isEmpty() && c.Connected() && c.CurrentDatabase() != back
            && c.CurrentDatabase().compare(movedTo, Qt::CaseInsensitive) == 0)
            // Its only message tells the move; a "use" can neither begin nor end a transaction.
            runUseLine(c, QStringLiteral("use ") + quoteName(back), true, !target.isEmpty());
    };
    m_messages.clear();
    req.ownRead = m_ownReads && ReadsOnly(text);
    req.stateLater = m_stateLater;
    const bool keepPrepared = m_keepPrepared && req.params.empty() && !m_direct;
    if (!target.isEmpty() && !dropsBack && req.params.empty() && !keepPrepared) {
        // The way back in the same batch; a batch that says "use" again is left as written.
        QString useLine, rest;
        splitLeadingUse(text, useLine, rest);
        if (!saysUse(rest))
            text += QStringLiteral("\r\nuse ") + quoteName(back);
    }
    if (!req.params.empty() || keepPrepared) {
        // Bound values make the driver send the statement as a remote procedure call, in which
        // a leading "use" would not move the session: send that line as its own batch first. A
        // "use" of the database the session is in moves nothing: a prepared statement kept, and the
        // program's own text, go without it (a round trip saved on every catalog read of a window);
        // the user's text goes as written.
        QString useLine, rest;
        if (splitLeadingUse(text, useLine, rest)) {
            const QString named = useLineDatabase(useLine);
            const bool own = keepPrepared || m_ownReads || m_keepsSessionDatabase;
            const bool here = own && !named.isEmpty() && named == c.CurrentDatabase();
            // A "use" can neither begin nor end a transaction: the program's own goes as a read.
            if (!here)
                m_messages.append(runUseLine(c, useLine, req.noScan, req.ownRead || (m_ownReads && !target.isEmpty())).messages);
            text = rest;
        }
    }
    req.keepPrepared = keepPrepared;
    req.sql = text;
    ExecOutcome out;
    try {
        out = c.Execute(req);
    } catch (...) {
        // A failed drop most often failed at the drop: the database is there to go back to. The
        // way back is no batch of the caller's: what the failed batch did to the transaction
        // stays the session's word on its last batch (LastBatchEnd), which a run asks next.
        const Connection::TransactionEnd end = c.m_lastEnd;
        const bool endedByServer = c.m_endedByServer;
        try {
            goBack();
        } catch (const std::exception& e) {
            // The statement's own failure is what the user reads; the database box shows where
            // the session stayed.
            DropError("query.goBackAfterFailure", e);
        }
        c.m_lastEnd = end;
        c.m_endedByServer = endedByServer;
        throw;
    }
    m_messages.append(out.messages);
    if (!dropsBack)
        goBack();
    takeOutputs(out);
    if (const QStringList dropped = DroppedDatabases(text); !dropped.isEmpty())
        emit c.DatabasesDropped(dropped);
    return out;
}

void Query::takeOutputs(const ExecOutcome& out)
{
    if (!m_paramCreate)
        return;
    for (size_t i = 0; i < m_parsed.bindings.size() && i < static_cast<size_t>(out.outputs.size()); ++i) {
        Param* p = m_params.FindParam(m_parsed.names.at(m_parsed.bindings[i]));
        if (p && p->Direction() != ParamDirection::Input)
            p->SetValue(out.outputs.at(static_cast<qsizetype>(i)));
    }
}

std::shared_ptr<ResultTable> Query::InternalOpen()
{
    if (m_next) {
        auto t = std::move(m_next);
        m_next.reset();
        t->setCurrencyAsBcd(m_currencyAsBcd);
        decideUpdatable(*t);
        m_rowsAffected = t->rowCount();
        return t;
    }
    refuseWhileSessionBusy();
    m_pending.clear();
    m_resultNo = 0;
    ExecOutcome out = run(true);
    std::shared_ptr<ResultTable> first;
    for (auto& r : out.results) {
        if (!r.table)
            continue; // leading results without columns ("use", counts before SET NOCOUNT)
        if (!first)
            first = r.table;
        else
            m_pending.push_back(r.table);
    }
    if (!first)
        throw EDatabaseError(QStringLiteral("SQL が結果セットを返しませんでした。結果セットを返さない SQL は ExecSQL で実行してください。"),
                             QStringLiteral("HY000"));
    first->setCurrencyAsBcd(m_currencyAsBcd);
    decideUpdatable(*first);
    m_rowsAffected = first->rowCount();
    return first;
}

void Query::InternalClose()
{
    m_updatable = false;
    m_writeTable.clear();
    m_writable.clear();
    m_keys.reset();
}

void Query::ExecSQL()
{
    refuseWhileSessionBusy();
    Close();
    m_pending.clear();
    m_resultSetsDropped = 0;
    const ExecOutcome out = run(false);
    m_rowsAffected = -1;
    for (const auto& r : out.results) {
        if (r.table)
            ++m_resultSetsDropped;
        if (r.rowCount >= 0)
            m_rowsAffected = r.rowCount;
    }
}

bool Query::OpenIfRows()
{
    refuseWhileSessionBusy();
    Close();
    m_pending.clear();
    m_next.reset();
    ExecOutcome out = run(true);
    std::shared_ptr<ResultTable> first;
    std::deque<std::shared_ptr<ResultTable>> rest;
    qint64 affected = -1;
    for (auto& r : out.results) {
        if (!r.table) {
            if (r.rowCount >= 0)
                affected = r.rowCount;
            continue;
        }
        if (!first)
            first = r.table;
        else
            rest.push_back(r.table);
    }
    if (!first) {
        m_rowsAffected = affected;
        return false;
    }
    m_next = std::move(first);
    m_resultNo = 0;
    Open();
    m_pending = std::move(rest);
    return true;
}

bool Query::Requery()
{
    if (!Active()) {
        Open();
        return Active();
    }
    refuseWhileSessionBusy();
    CheckBrowseMode();
    const int resultNo = m_resultNo;
    Close();
    m_pending.clear();
    m_next.reset();
    ExecOutcome out = run(true);
    std::deque<std::shared_ptr<ResultTable>> tables;
    for (auto& r : out.results)
        if (r.table)
            tables.push_back(r.table);
    if (resultNo >= static_cast<int>(tables.size())) {
        m_resultNo = 0;
        return false;
    }
    tables.erase(tables.begin(), tables.begin() + resultNo);
    m_next = std::move(tables.front());
    tables.pop_front();
    m_resultNo = resultNo;
    Open();
    m_pending = std::move(tables);
    return true;
}

void Query::OpenNextResultOf(Query& other)
{
    if (other.m_pending.empty())
        throw EDatabaseError(QStringLiteral("SQL の結果セットがこれ以上ありません。"));
    auto next = other.m_pending.front();
    other.m_pending.pop_front();
    auto rest = std::move(other.m_pending); // the results after it follow this one now
    other.m_pending.clear();
    Close();
    if (&other != this) {
        SetParamCreate(other.m_paramCreate);
        SetSQLText(other.m_sql.Text());
        m_params = other.m_params;
        m_statementDatabase = other.m_statementDatabase;
    }
    m_next = std::move(next);
    m_resultNo = other.m_resultNo + 1;
    Open();
    m_pending = std::move(rest);
}

void Query::SortRecords(int fieldIndex, bool descending)
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return;
    CheckBrowseMode();
    const auto source = Table();
    const StorageKind kind = source->kind(fieldIndex);
    const FieldType type = Fields()[fieldIndex]->DataType();
    const bool decimalText = type == FieldType::BCD || type == FieldType::FMTBcd || type == FieldType::Currency;
    std::vector<QVariantList> records;
    records.reserve(static_cast<size_t>(RecordCount()));
    {
        // The grids follow again before the sorted records open: they rebuild their columns then.
        DisableControls();
        struct Enable { Query* q; ~Enable() { q->EnableControls(); } } enable{this};
        // Walked by hand: the data set reads its own records to sort them and stays open.
        for (First(); !Eof(); Next()) {
            QVariantList cells;
            for (Field* f : Fields())
                cells.append(f->Cell());
            records.push_back(std::move(cells));
        }
    }
    const auto isNull = [](const QVariant& v) { return !v.isValid() || v.isNull(); };
    const auto less = [&](const QVariantList& a, const QVariantList& b) {
        const QVariant& x = a.at(fieldIndex);
        const QVariant& y = b.at(fieldIndex);
        if (isNull(x) || isNull(y))
            return isNull(x) && !isNull(y);
        switch (kind) {
        case StorageKind::Int64: return x.toLongLong() < y.toLongLong(); // scaled decimals and dates too
        case StorageKind::Double: return x.toDouble() < y.toDouble();
        case StorageKind::Bytes: return x.toByteArray() < y.toByteArray();
        case StorageKind::Text:
            if (decimalText) // a decimal too wide for 64 bits is kept as its text
                return x.toString().toDouble() < y.toString().toDouble();
            return x.toString().compare(y.toString(), Qt::CaseInsensitive) < 0;
        }
        return false;
    };
    if (descending)
        std::stable_sort(records.begin(), records.end(), [&](const QVariantList& a, const QVariantList& b) { return less(b, a); });
    else
        std::stable_sort(records.begin(), records.end(), less);
    auto sorted = std::make_shared<ResultTable>(source->columns());
    sorted->setDatabase(source->database());
    sorted->reserve(static_cast<qint64>(records.size()));
    for (const QVariantList& cells : records) {
        for (int c = 0; c < cells.size(); ++c)
            sorted->appendCell(c, cells.at(c));
        sorted->endRow();
    }
    auto rest = std::move(m_pending);
    Close();
    m_next = std::move(sorted);
    Open();
    m_pending = std::move(rest);
}

void Query::SetUpdateTableName(const QString& name)
{
    m_updateTable = name;
    if (Active() && Table()) {
        decideUpdatable(*Table());
        FieldsCreated();
        DataEventNotify(DataEvent::DataSetChange); // the grids take the new state
    }
}

// A table in another database than the session's, or a temporary one (kept in tempdb), has its
// key read by keyReadStatement: the session stays in its database.
QStringList Query::WriteKeys()
{
    if (!m_updatable)
        return {};
    if (!m_keys) {
        Connection& c = connection();
        QString catalog = m_writeTableParts.value(0);
        const QString schema = m_writeTableParts.value(1), table = m_writeTableParts.value(2);
        const QString here = c.CurrentDatabase();
        // A temporary table and its keys live in tempdb, whichever database the session is in.
        if (catalog.isEmpty() && table.startsWith(QLatin1Char('#')) && !here.isEmpty())
            catalog = QStringLiteral("tempdb");
        if (!catalog.isEmpty() && !here.isEmpty() && here != catalog) {
            // The driver's catalog call reads only the session's database: the table's own
            // database is read by name, and the session stays where it is.
            StatementRequest read;
            // The session notes the server's major version among its parameters ("ServerVersion",
            // none: the newest).
            read.sql = keyReadStatement(c.Params().value(QStringLiteral("ServerVersion")).toInt(), catalog, schema, table);
            read.noScan = true;
            QList<QVariantList> rows;
            for (const auto& r : c.Execute(read).results)
                if (r.table && r.table->columnCount() >= 2) {
                    for (qint64 i = 0; i < r.table->rowCount(); ++i)
                        rows.append(QVariantList{r.table->cell(0, i), r.table->cell(1, i)});
                    break;
                }
            m_keys = keyColumnsOf(rows);
        } else {
            m_keys = c.KeyColumns(here.isEmpty() ? catalog : QString(), schema, table);
        }
    }
    return *m_keys;
}

bool Query::NextResultSet()
{
    if (m_pending.empty()) {
        Close();
        return false;
    }
    auto next = m_pending.front();
    m_pending.pop_front();
    auto rest = std::move(m_pending);
    const int resultNo = m_resultNo + 1;
    Close();
    m_next = next;
    m_resultNo = resultNo;
    Open();
    m_pending = std::move(rest);
    return true;
}

void Query::decideUpdatable(const ResultTable& result)
{
    const std::vector<ColumnDesc>& columns = result.columns();
    m_updatable = false;
    m_databaseUnknown = false;
    m_writeTable.clear();
    m_writable.clear();
    m_keys.reset();
    m_writeTableParts.clear();
    m_missingKeys.clear();
    m_tableHasNoKey = false;

    // The base table the driver reports; two different ones (a join) make the result read-only.
    QStringList base;
    bool conflict = false;
    for (const auto& c : columns) {
        if (c.baseTable.isEmpty())
            continue;
        const QStringList t{c.baseCatalog, c.baseSchema, c.baseTable};
        if (base.isEmpty())
            base = t;
        else if (base.at(2).compare(t.at(2), Qt::CaseInsensitive) != 0
                 || base.at(1).compare(t.at(1), Qt::CaseInsensitive) != 0
                 || base.at(0).compare(t.at(0), Qt::CaseInsensitive) != 0)
            conflict = true;
    }
    QStringList target;
    if (!m_updateTable.trimmed().isEmpty()) {
        const QStringList parts = splitQualifiedName(m_updateTable);
        target = QStringList{parts.size() >= 3 ? parts.at(parts.size() - 3) : QString(),
                             parts.size() >= 2 ? parts.at(parts.size() - 2) : QString(), parts.last()};
    } else {
        if (base.isEmpty() || conflict)
            return;
        target = base;
    }
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const auto& c = columns[static_cast<size_t>(i)];
        if (c.baseTable.isEmpty()) {
            if (base.isEmpty()) // nothing reported at all: every column belongs to the named table
                m_writable.push_back(i);
        } else if (c.baseTable.compare(target.at(2), Qt::CaseInsensitive) == 0) {
            m_writable.push_back(i);
        }
    }
    if (m_writable.empty())
        return;
    // A name of one or two parts resolves in the database the rows were read in, which the
    // session may have left by the time of the write.
    if (target.at(0).isEmpty() && !target.at(2).startsWith(QLatin1Char('#'))) {
        target[0] = result.database();
        if (target.at(0).isEmpty() && m_connection && !m_connection->CurrentDatabase().isEmpty()) {
            m_databaseUnknown = true;
            m_writable.clear();
            return;
        }
    }
    m_writeTableParts = target;
    // "[db]..[t]" keeps the default schema's resolution; a catalog the driver reports without a
    // schema is the driver's own qualifier ("main" of SQLite) and goes as it was reported.
    const bool reportedCatalog = m_updateTable.trimmed().isEmpty() && !base.isEmpty() && !base.at(0).isEmpty();
    if (!target.at(0).isEmpty() && (!target.at(1).isEmpty() || !reportedCatalog))
        m_writeTable = quoteName(target.at(0)) + QLatin1Char('.') + (target.at(1).isEmpty() ? QString() : quoteName(target.at(1)))
                       + QLatin1Char('.') + quoteName(target.at(2));
    else
        m_writeTable = (target.at(0).isEmpty() ? QString() : quoteName(target.at(0)) + QLatin1Char('.'))
                       + (target.at(1).isEmpty() ? QString() : quoteName(target.at(1)) + QLatin1Char('.')) + quoteName(target.at(2));
    m_updatable = true;
    if (m_keyRequired && !ReadOnly()) {
        const QStringList keys = WriteKeys();
        m_tableHasNoKey = keys.isEmpty();
        for (const QString& k : keys)
            if (!std::any_of(m_writable.begin(), m_writable.end(), [&](int i) {
                    return baseName(columns[static_cast<size_t>(i)]).compare(k, Qt::CaseInsensitive) == 0;
                }))
                m_missingKeys.append(k);
        if (m_tableHasNoKey || !m_missingKeys.isEmpty()) {
            m_updatable = false;
            m_writeTable.clear();
            m_writable.clear();
        }
    }
}

void Query::FieldsCreated()
{
    // Columns that do not belong to the written table (expressions, other tables) stay read-only.
    if (!m_updatable)
        return;
    for (Field* f : Fields())
        if (std::find(m_writable.begin(), m_writable.end(), f->Index()) == m_writable.end())
            f->SetReadOnly(true);
}

qint64 Query::verifiedCount(Connection& c, UpdateKind kind, const WriteStatement& ws)
{
    // The server told no row count (SET NOCOUNT ON): read the row again by its key inside the
    // write's transaction. Without a key the write cannot be checked and is not kept.
    if (ws.verifySql.isEmpty())
        throw EDatabaseError(QStringLiteral("サーバーが更新件数を返さず（SET NOCOUNT ON など）、キーのない表では更新されたレコードを確認できないため、変更を取り消しました。"));
    StatementRequest check;
    check.sql = ws.verifySql;
    check.params = ws.verifyParams;
    check.ownRead = true;
    const ExecOutcome out = c.Execute(check);
    qint64 rows = -1;
    for (const auto& r : out.results)
        if (r.table && r.table->rowCount() > 0 && r.table->columnCount() > 0) {
            bool ok = false;
            rows = r.table->text(0, 0).trimmed().toLongLong(&ok);
            if (!ok)
                rows = -1;
            break;
        }
    if (rows < 0)
        throw EDatabaseError(QStringLiteral("サーバーが更新件数を返さず、更新されたレコードも確認できないため、変更を取り消しました。"));
    if (kind == UpdateKind::Delete) {
        if (rows > 0)
            throw EDatabaseError(QStringLiteral("レコードが削除されていないため、変更を取り消しました。"));
        return 1; // the row is gone
    }
    return rows;
}

void Query::ApplyUpdate(UpdateKind kind, const QVariantList& oldCells, const QVariantList& newCells)
{
    if (!m_updatable)
        throw EDatabaseError(QStringLiteral("この結果セットには書き込み出来ません。"));
    Connection& c = connection();
    const WriteStatement ws = buildWriteStatement(kind, m_writeTable, Table()->columns(), m_writable, WriteKeys(), oldCells, newCells);
    if (ws.sql.isEmpty())
        return;
    StatementRequest req;
    req.sql = ws.sql;
    req.params = ws.params;
    req.keepRows = false;
    // A new record is read back, so that it shows the key and the defaults the server gave it
    // and a later edit finds it: by SCOPE_IDENTITY() in the INSERT's own batch when the table's
    // identity is among the columns (a trigger's own inserts do not move it; an OUTPUT clause
    // without INTO is refused on a table with triggers), else by the key values it was given,
    // in a statement of its own inside the write's transaction.
    std::vector<int> readBack;
    StatementRequest keyRead;
    if (kind == UpdateKind::Insert) {
        const std::vector<ColumnDesc>& cols = Table()->columns();
        auto col = [&](int i) -> const ColumnDesc& { return cols[static_cast<size_t>(i)]; };
        QStringList conds;
        std::vector<BoundParam> keyParams;
        for (int i : m_writable)
            if (col(i).autoIncrement) {
                conds = QStringList{quoteName(baseName(col(i))) + QStringLiteral(" = SCOPE_IDENTITY()")};
                break;
            }
        // A driver that does not flag the identity: one integer key left empty is the one the
        // server fills (SCOPE_IDENTITY answers NULL when it is not, and no row comes back).
        const QStringList keys = WriteKeys();
        if (conds.isEmpty() && keys.size() == 1)
            for (int i : m_writable)
                if (baseName(col(i)).compare(keys.first(), Qt::CaseInsensitive) == 0 && isIntegerType(col(i).fieldType())
                    && (!newCells.value(i).isValid() || newCells.value(i).isNull())) {
                    conds = QStringList{quoteName(baseName(col(i))) + QStringLiteral(" = SCOPE_IDENTITY()")};
                    break;
                }
        if (conds.isEmpty()) {
            for (const QString& k : keys) {
                int found = -1;
                for (int i : m_writable)
                    if (baseName(col(i)).compare(k, Qt::CaseInsensitive) == 0)
                        found = i;
                const QVariant v = found >= 0 ? newCells.value(found) : QVariant();
                if (!v.isValid() || v.isNull()) {
                    conds.clear();
                    break;
                }
                conds.append(quoteName(baseName(col(found))) + QStringLiteral(" = ?"));
                keyParams.push_back(bindFor(col(found), v));
            }
        }
        if (!conds.isEmpty()) {
            QStringList names;
            for (int i : m_writable) {
                names.append(quoteName(baseName(col(i))));
                readBack.push_back(i);
            }
            const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                       .arg(names.join(QStringLiteral(", ")), m_writeTable, conds.join(QStringLiteral(" AND ")));
            if (keyParams.empty()) {
                req.sql += QStringLiteral("; ") + select;
                req.keepRows = true;
            } else {
                keyRead.sql = select;
                keyRead.params = keyParams;
                keyRead.ownRead = true;
            }
        }
    }
    const auto takeReadBack = [&](const ExecOutcome& out) {
        bool found = false;
        for (const auto& r : out.results)
            if (!readBack.empty() && r.table && r.table->rowCount() == 1
                && r.table->columnCount() == int(readBack.size())) {
                for (size_t j = 0; j < readBack.size(); ++j)
                    SetInsertedCell(readBack[j], r.table->cell(int(j), 0));
                found = true;
            }
        return found;
    };
    // Without a transaction of the caller the write runs in one of its own, so that a write
    // that hits more than one row can be taken back.
    const bool own = !c.InTransaction();
    if (own)
        c.StartTransaction();
    try {
        const ExecOutcome out = c.Execute(req);
        qint64 count = -1;
        for (const auto& r : out.results)
            if (r.rowCount >= 0 && !r.table)
                count = r.rowCount;
        if (takeReadBack(out) && count < 0)
            count = 1; // the record is there: the server told no count (SET NOCOUNT ON)
        if (count < 0 && kind != UpdateKind::Insert)
            count = verifiedCount(c, kind, ws);
        if (count == 0)
            throw EDatabaseError(QStringLiteral("更新対象のレコードが見つかりません。他のユーザーによって変更または削除された可能性があります。"));
        if (count > 1)
            throw EDatabaseError(own ? QStringLiteral("%1 件のレコードが更新対象になったため、変更を取り消しました。").arg(count)
                                     : QStringLiteral("%1 件のレコードが更新対象になりました。トランザクションを取り消してください。").arg(count));
        if (!keyRead.sql.isEmpty())
            takeReadBack(c.Execute(keyRead));
    } catch (...) {
        if (own && c.InTransaction()) {
            try {
                c.Rollback();
            } catch (const std::exception& e) {
                // The failure that led here is raised below; the rollback's own one is secondary.
                DropError("query.rollbackAfterFailure", e);
            }
        }
        throw;
    }
    if (own)
        c.Commit();
    else
        c.NotePendingWrite(); // the caller's transaction now holds the change
}

} // namespace qv::db
