#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"
#include "platform/db/query.h"
#include "platform/db/sql_params.h"

namespace qv::db {

ScriptedSession::ScriptedSession(Fixture fixture) : m_fixture(std::move(fixture)) {}

QStringList ScriptedSession::statements() const
{
    QStringList out;
    for (const auto& r : m_recorded)
        out.append(normalizeStatement(r.sql));
    return out;
}

void ScriptedSession::clearRecord()
{
    m_recorded.clear();
    m_events.clear();
}

void ScriptedSession::failOpen(const QString& message, const QString& sqlState)
{
    m_failOpen = message;
    m_failOpenState = sqlState;
}

void ScriptedSession::open(const ParamList& params)
{
    if (!m_failOpen.isEmpty()) {
        const QString msg = m_failOpen;
        m_failOpen.clear();
        throw EDatabaseError(msg, m_failOpenState, 18456);
    }
    m_params = params;
    m_open = true;
    m_autoCommit = true;
    m_extraLevels = 0;
    m_events.append(QStringLiteral("Open"));
}

void ScriptedSession::close()
{
    if (m_open)
        m_events.append(QStringLiteral("Close"));
    m_open = false;
}

void ScriptedSession::setAutoCommit(bool on)
{
    m_extraLevels = 0;
    if (on == m_autoCommit)
        return;
    m_autoCommit = on;
    m_events.append(on ? QStringLiteral("AutoCommit") : QStringLiteral("StartTransaction"));
}

void ScriptedSession::commit()
{
    m_extraLevels = 0;
    m_events.append(QStringLiteral("Commit"));
}

void ScriptedSession::rollback()
{
    m_extraLevels = 0;
    m_events.append(QStringLiteral("Rollback"));
}

ExecOutcome ScriptedSession::execute(const StatementRequest& request)
{
    if (!m_open)
        throw EConnectionLost(QStringLiteral("Connection is not open"), QStringLiteral("08003"));
    RecordedStatement rec;
    rec.sql = request.sql;
    rec.direct = request.direct;
    rec.noScan = request.noScan;
    for (const auto& p : request.params) {
        rec.names.append(p.name);
        rec.values.append(p.value);
    }
    m_recorded.push_back(rec);

    // A batch that ends by going back to another database is answered by the rules of what comes
    // before that line; the line moves the session once the rest ran without an error.
    QString trailingUse, beforeUse;
    const bool endsWithUse = splitTrailingUse(request.sql, beforeUse, trailingUse);
    const QString sql = normalizeStatement(endsWithUse ? beforeUse : request.sql);
    const bool withOption = sql == QLatin1String("select @@trancount, @@options & 2");
    // The connection's own questions for the transaction state are answered by a rule that names
    // them, never by a test's catch-all pattern.
    const bool xactAbort = sql == QLatin1String("select @@options & 16384");
    const bool stateQuestion = withOption || xactAbort || sql == QLatin1String("select @@trancount");
    const FixtureRule* rule = nullptr;
    int ruleIndex = -1;
    for (size_t i = 0; i < m_fixture.rules.size(); ++i) {
        const FixtureRule& r = m_fixture.rules[i];
        if (r.times > 0 && m_uses.value(static_cast<int>(i)) >= r.times)
            continue;
        if (stateQuestion && r.kind != FixtureRule::Kind::Exact)
            continue;
        if (r.matches(sql, rec.values) && r.follows(m_received)) {
            rule = &r;
            ruleIndex = static_cast<int>(i);
            m_uses[ruleIndex] += 1;
            break;
        }
    }
    m_received << sql; // after the match: a rule's "after" looks at the statements before
    if (!rule && stateQuestion) {
        // The connection's own question after a batch, or after a commit that ended inner
        // levels: without a rule of the test's, the transaction the driver's mode
        // holds is open (manual commit: one), as on a server that keeps it, with the levels the
        // answered rules began (beginsTransaction) or none after one that ended it
        // (endsTransaction), and IMPLICIT_TRANSACTIONS and XACT_ABORT are off. Not recorded: it is no statement
        // of the code under test.
        m_recorded.pop_back();
        ExecOutcome none;
        DriverResult dr;
        std::vector<ColumnDesc> columns{column(QString(), QStringLiteral("int"), false)};
        if (withOption)
            columns.push_back(column(QString(), QStringLiteral("int"), false));
        dr.table = std::make_shared<ResultTable>(columns);
        // XACT_ABORT is off unless a rule says otherwise.
        dr.table->appendInt(0, xactAbort ? 0 : qMax(0, (m_autoCommit ? 0 : 1) + m_extraLevels));
        if (withOption)
            dr.table->appendInt(1, 0);
        dr.table->endRow();
        none.results.push_back(std::move(dr));
        return none;
    }
    if (!rule) {
        QString msg = QStringLiteral("No fixture answers the statement:\n") + sql;
        if (!rec.values.isEmpty()) {
            QStringList vals;
            for (qsizetype i = 0; i < rec.values.size(); ++i) {
                const QVariant& v = rec.values.at(i);
                vals.append(QStringLiteral("%1=%2").arg(rec.names.value(i), v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("NULL")));
            }
            msg += QStringLiteral("\nparameters: ") + vals.join(QStringLiteral(", "));
        }
        throw EDatabaseError(msg, QStringLiteral("HY000"));
    }

    QString useLine, rest;
    if (!m_database.isEmpty() && splitLeadingUse(request.sql, useLine, rest)) {
        QStringList parts = splitQualifiedName(useLine.mid(3).trimmed());
        if (!parts.isEmpty() && !parts.last().isEmpty())
            m_database = parts.last();
    }
    ExecOutcome out;
    out.messages = rule->messages;
    for (size_t ri = 0; ri < rule->results.size(); ++ri) {
        const FixtureResult& fr = rule->results[ri];
        DriverResult dr;
        dr.rowCount = fr.rowCount;
        if (fr.hasColumns()) {
            dr.table = request.keepRows ? tableFor(ruleIndex, static_cast<int>(ri), fr)
                                        : std::make_shared<ResultTable>(fr.columns);
            dr.table->setDatabase(m_database);
        }
        out.results.push_back(std::move(dr));
    }
    for (const auto& p : request.params) {
        if (p.direction == ParamDirection::Input)
            out.outputs.append(p.value);
        else
            out.outputs.append(rule->outputs.value(p.name.toUpper(), p.value));
    }
    if (rule->endsTransaction || rule->commitsTransaction)
        m_extraLevels = m_autoCommit ? 0 : -1;
    else if (rule->beginsTransaction)
        ++m_extraLevels;
    // The rows were read before it.
    if (endsWithUse && !rule->error && !m_database.isEmpty()) {
        if (const QString name = useLineDatabase(trailingUse); !name.isEmpty())
            m_database = name;
    }
    if (rule->error) {
        const auto& e = *rule->error;
        const bool lost = IsLostLinkError(e.sqlState, e.message);
        if (lost) {
            m_open = false;
            throw EConnectionLost(e.message, e.sqlState, e.native);
        }
        throw EDatabaseError(e.message, e.sqlState, e.native);
    }
    return out;
}

namespace {

bool sameColumn(const ColumnDesc& a, const ColumnDesc& b)
{
    return a.name == b.name && a.typeName == b.typeName && a.sqlType == b.sqlType && a.size == b.size
           && a.precision == b.precision && a.scale == b.scale && a.nullable == b.nullable
           && a.autoIncrement == b.autoIncrement && a.readOnly == b.readOnly && a.baseCatalog == b.baseCatalog
           && a.baseSchema == b.baseSchema && a.baseTable == b.baseTable && a.baseColumn == b.baseColumn
           && a.currencyAsBcd == b.currencyAsBcd;
}

} // namespace

std::shared_ptr<ResultTable> ScriptedSession::tableFor(int rule, int result, const FixtureResult& fr)
{
    const QPair<int, int> key(rule, result);
    auto it = m_built.find(key);
    bool fresh = it != m_built.end() && it->rows.size() == fr.rows.size() && it->columns.size() == fr.columns.size();
    for (size_t c = 0; fresh && c < fr.columns.size(); ++c)
        fresh = sameColumn(it->columns[c], fr.columns[c]);
    for (size_t r = 0; fresh && r < fr.rows.size(); ++r)
        fresh = it->rows[r].isSharedWith(fr.rows[r]) || (it->rows[r].isEmpty() && fr.rows[r].isEmpty());
    if (!fresh) {
        auto table = std::make_shared<ResultTable>(fr.columns);
        table->reserve(static_cast<qint64>(fr.rows.size()));
        for (const auto& row : fr.rows) {
            for (int c = 0; c < table->columnCount(); ++c)
                table->appendCell(c, toCell(fr.columns[static_cast<size_t>(c)], row.at(c)));
            table->endRow();
        }
        it = m_built.insert(key, BuiltTable{fr.columns, fr.rows, std::move(table)});
    }
    // Each answer gets its own copy: a data set may append to or change its table.
    return std::make_shared<ResultTable>(*it->table);
}

QStringList ScriptedSession::infoReport()
{
    if (!m_fixture.info.isEmpty())
        return m_fixture.info;
    return {QStringLiteral("Driver name = qorvel scripted session"), QStringLiteral("Driver version = 1.0")};
}

QStringList ScriptedSession::keyColumns(const QString&, const QString& schema, const QString& table)
{
    return m_fixture.keyColumns(schema, table);
}

} // namespace qv::db
