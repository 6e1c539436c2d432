/*
 * Turns scripted answers to SQL statements, loaded from JSON or built in code, into a list of
 * rules that can be tested against received statements. Both ways of building send cell values
 * through fixtureValue, so a rule holds values already converted to their column's type. A rule is
 * tried with matches, which wants statement text that went through normalizeStatement, and with
 * follows, which looks at the statements received before. Malformed input raises an Exception
 * while the fixture is being built, and from JSON the message names the source, the rule and the
 * result at fault.
 */
#include "platform/db/fixture.h"
#include "platform/db/connection.h"
#include "platform/exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qv::db {

// Brings a statement to the form in which rules compare it: line ends become "\n", blanks at line
// ends go, and so do blank lines at both ends. "\r\n  SELECT 1  \r\n" becomes "SELECT 1". Blank
// lines and indentation inside the statement stay, so they still count in a comparison.
QString normalizeStatement(const QString& sql)
{
    QString s = sql;
    // The pair has to go first: replacing single "\r" before it would turn each "\r\n" into two
    // line ends and add blank lines inside the statement.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = s.split(QLatin1Char('\n'));
    for (QString& l : lines) {
        qsizetype n = l.size();
        while (n > 0 && l.at(n - 1).isSpace())
            --n;
        l.truncate(n);
    }
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    // The loop above already cut trailing blanks, so a blank line is an empty one by now.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Blanks in front of the statement count no more than those after it.
    if (!lines.isEmpty()) {
        // Only the first line loses its indentation: "  SELECT a\n  FROM t" gives "SELECT a\n
        // FROM t".
        qsizetype n = 0;
        while (n < lines.first().size() && lines.first().at(n).isSpace())
            ++n;
        lines.first().remove(0, n);
    }
    return lines.join(QLatin1Char('\n'));
}

// Builds a result column for a rule written in code. An unknown type raises an exception at once.
ColumnDesc column(const QString& name, const QString& typeSpec, bool nullable)
{
    ColumnDesc d;
    d.name = name;
    if (!parseTypeSpec(typeSpec, d))
        throw Exception(QStringLiteral("Unknown column type \"%1\"").arg(typeSpec));
    // Set after parseTypeSpec, which fills the same descriptor, so the caller's argument has the
    // last word.
    d.nullable = nullable;
    return d;
}

// Converts one raw value, from JSON or from code, to the form a column of the given type holds.
// NULL input and a failure both come back as an invalid variant, and only the error text tells
// them apart. The text is written on failure and not cleared otherwise, so pass an empty string
// for each value.
QVariant fixtureValue(const QVariant& raw, FieldType type, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QVariant();
    };
    if (!raw.isValid() || raw.isNull())
        return QVariant();
    const bool isNumber = raw.typeId() == QMetaType::Double || raw.typeId() == QMetaType::Int
                          || raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::UInt
                          || raw.typeId() == QMetaType::ULongLong;
    switch (type) {
    case FieldType::Boolean: {
        if (raw.typeId() == QMetaType::Bool)
            return raw.toBool();
        if (isNumber)
            return raw.toLongLong() != 0;
        // Text is stricter than numbers: the number 2 counts as true, but the text "2" is refused.
        // Letter case and outer blanks don't matter.
        const QString s = raw.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("0"))
            return false;
        return fail(QStringLiteral("\"%1\" is not a bit value").arg(raw.toString()));
    }
    case FieldType::Byte:
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Largeint:
    case FieldType::Word: {
        bool ok = false;
        qlonglong v = 0;
        // A double is accepted only when it is whole: 3.0 gives 3, while 3.5 is cut to 3, differs
        // from its source and fails. Other raw types are read through their text, so a quoted "12"
        // works as well.
        if (raw.typeId() == QMetaType::Double) {
            const double d = raw.toDouble();
            v = static_cast<qlonglong>(d);
            ok = static_cast<double>(v) == d;
        } else {
            v = raw.toString().trimmed().toLongLong(&ok);
        }
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not an integer").arg(raw.toString()));
        return v;
    }
    case FieldType::Float:
    case FieldType::Single: {
        bool ok = false;
        const double d = raw.toString().trimmed().toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a number").arg(raw.toString()));
        return d;
    }
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd: {
        // Decimals are kept as text. Quoted "12.50" keeps its last zero, while a double is written
        // with 17 significant digits, so 0.1 becomes "0.10000000000000001". Quote a value in the
        // fixture when its exact digits matter.
        const QString s = raw.typeId() == QMetaType::Double ? QString::number(raw.toDouble(), 'g', 17)
                                                            : raw.toString().trimmed();
        bool ok = false;
        // The number itself is dropped; the conversion only checks that the text reads as one.
        s.toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a decimal number").arg(raw.toString()));
        return s;
    }
    case FieldType::Bytes:
    case FieldType::Blob: {
        if (raw.typeId() == QMetaType::QByteArray)
            return raw;
        // Binary text needs the 0x prefix and an even count of digits: "0x0AFF" gives two bytes,
        // "0x" alone an empty array, "0xABC" an error.
        QString s = raw.toString().trimmed();
        if (!s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            return fail(QStringLiteral("binary value \"%1\" must be written 0x…").arg(s));
        s = s.mid(2);
        if (s.size() % 2 != 0 || s.contains(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]"))))
            return fail(QStringLiteral("\"%1\" is not hexadecimal").arg(raw.toString()));
        return QByteArray::fromHex(s.toLatin1());
    }
    default:
        // Types without a case of their own hold text. A whole double loses its fraction part, so
        // 5.0 reads "5" and 2.5 stays "2.5".
        if (raw.typeId() == QMetaType::Double) {
            const double d = raw.toDouble();
            if (d == static_cast<double>(static_cast<qlonglong>(d)))
                return QString::number(static_cast<qlonglong>(d));
            return QString::number(d, 'g', 17);
        }
        if (raw.typeId() == QMetaType::Bool)
            return raw.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return raw.toString();
    }
}

// ---- FixtureRule --------------------------------------------------------------------------

bool FixtureRule::follows(const QStringList& received) const
{
    if (after.isEmpty())
        return true;
    // Compiled at the first call and kept, so a later change of after has no effect. The pattern
    // must cover the whole statement, "." also matches line ends, and letter case counts here
    // whatever ignoreCase says.
    if (!m_afterRe)
        m_afterRe = QRegularExpression(QRegularExpression::anchoredPattern(after),
                                       QRegularExpression::DotMatchesEverythingOption);
    for (const QString& sql : received)
        if (m_afterRe->match(sql).hasMatch())
            return true;
    return false;
}

// Tests the statement text first, then the bound values if the rule lists any. The sql argument
// must already be normalized: for an exact rule only the rule's own text is normalized here, so
// raw text with trailing blanks would not match.
bool FixtureRule::matches(const QString& sql, const QVariantList& boundValues) const
{
    if (kind == Kind::Exact) {
        if (QString::compare(normalizeStatement(text), sql, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0)
            return false;
    } else {
        // Compiled once, with ignoreCase as it stands at the first test; set text and ignoreCase
        // before that. The anchors make the pattern cover the whole statement, so "SELECT 1" does
        // not match "SELECT 1, 2", whereas "SELECT 1.*" does.
        if (!m_re) {
            QRegularExpression::PatternOptions opts = QRegularExpression::DotMatchesEverythingOption;
            if (ignoreCase)
                opts |= QRegularExpression::CaseInsensitiveOption;
            m_re = QRegularExpression(QRegularExpression::anchoredPattern(text), opts);
        }
        if (!m_re->match(sql).hasMatch())
            return false;
    }
    // Without params any bound values are accepted. An empty list is a condition of its own: the
    // statement must have none.
    if (params) {
        if (params->size() != boundValues.size())
            return false;
        for (qsizetype i = 0; i < params->size(); ++i) {
            const QVariant& a = params->at(i);
            const QVariant& b = boundValues.at(i);
            // NULL equals only NULL. Other values are compared as text, so a number 5 in the rule
            // fits a bound "5", but "5.0" does not fit "5"; ignoreCase applies to them too.
            const bool an = !a.isValid() || a.isNull();
            const bool bn = !b.isValid() || b.isNull();
            if (an != bn)
                return false;
            if (!an && QString::compare(a.toString(), b.toString(), ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0)
                return false;
        }
    }
    return true;
}

// Adds one result with rows. Calls can be chained, and each adds a further result after those
// before it. The result is stored only once every row has been converted, so an exception leaves
// the rule's results as they were.
FixtureRule& FixtureRule::returns(std::vector<ColumnDesc> columns, std::vector<QVariantList> rows)
{
    FixtureResult r;
    r.columns = std::move(columns);
    for (auto& row : rows) {
        if (row.size() != static_cast<qsizetype>(r.columns.size()))
            throw Exception(QStringLiteral("Fixture row has %1 values for %2 columns").arg(row.size()).arg(r.columns.size()));
        QVariantList conv;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Fresh for each value, because fixtureValue leaves the text alone when it succeeds.
            QString err;
            QVariant v = fixtureValue(row.at(i), r.columns[static_cast<size_t>(i)].fieldType(), &err);
            if (!err.isEmpty())
                throw Exception(QStringLiteral("Fixture value of column %1: %2").arg(r.columns[static_cast<size_t>(i)].name, err));
            conv.append(v);
        }
        r.rows.push_back(std::move(conv));
    }
    results.push_back(std::move(r));
    return *this;
}

// Adds a result that has a row count and no columns, in its place among the results of the chain.
FixtureRule& FixtureRule::affects(qint64 rowCount)
{
    FixtureResult r;
    r.rowCount = rowCount;
    results.push_back(std::move(r));
    return *this;
}

// Sets the rule's error and keeps its results. A second call replaces the first error, and the
// severity stays at FixtureError's default.
FixtureRule& FixtureRule::fails(const QString& message, const QString& sqlState, int native)
{
    FixtureError e;
    e.message = message;
    e.sqlState = sqlState;
    e.native = native;
    error = e;
    return *this;
}

// ---- Fixture --------------------------------------------------------------------------------

namespace {

// Never returns, so callers need no return or else after a failed check.
[[noreturn]] void loadError(const QString& where, const QString& why)
{
    throw Exception(QStringLiteral("Fixture %1: %2").arg(where, why));
}

// Reads one result from either a member of "results" or the rule object itself. Columns come first
// because each cell is converted by the type of its column; "rows" without them is refused. Rows
// and "rowCount" may stand together.
FixtureResult readResult(const QJsonObject& o, const QString& where)
{
    FixtureResult r;
    if (o.contains(QLatin1String("columns"))) {
        const QJsonArray cols = o.value(QLatin1String("columns")).toArray();
        // Also catches a "columns" that is no array, since toArray then gives an empty one.
        if (cols.isEmpty())
            loadError(where, QStringLiteral("\"columns\" must list at least one column"));
        for (const auto& cv : cols) {
            const QJsonObject c = cv.toObject();
            ColumnDesc d;
            d.name = c.value(QLatin1String("name")).toString();
            const QString type = c.value(QLatin1String("type")).toString();
            if (!parseTypeSpec(type, d))
                loadError(where, QStringLiteral("unknown type \"%1\" of column \"%2\"").arg(type, d.name));
            // Columns are nullable unless the fixture says otherwise; the two flags after this one
            // are off by default.
            d.nullable = c.value(QLatin1String("nullable")).toBool(true);
            d.readOnly = c.value(QLatin1String("readOnly")).toBool(false);
            d.autoIncrement = c.value(QLatin1String("identity")).toBool(false);
            const QString table = c.value(QLatin1String("table")).toString();
            if (!table.isEmpty()) {
                // The name is read from its end, so the short forms work: "db.dbo.T" gives table
                // T, schema dbo and catalog db, while "T" alone leaves schema and catalog unset. A
                // part that itself contains a dot cannot be written.
                const QStringList parts = table.split(QLatin1Char('.'));
                d.baseTable = parts.last();
                if (parts.size() >= 2)
                    d.baseSchema = parts.at(parts.size() - 2);
                if (parts.size() >= 3)
                    d.baseCatalog = parts.at(parts.size() - 3);
                // The base column takes the result column's name unless given, so only renamed
                // columns need "baseColumn".
                d.baseColumn = c.value(QLatin1String("baseColumn")).toString(d.name);
            }
            r.columns.push_back(d);
        }
        const QJsonArray rows = o.value(QLatin1String("rows")).toArray();
        int rn = 0;
        for (const auto& rv : rows) {
            ++rn;
            const QJsonArray row = rv.toArray();
            if (row.size() != static_cast<qsizetype>(r.columns.size()))
                loadError(where, QStringLiteral("row %1 has %2 values for %3 columns").arg(rn).arg(row.size()).arg(r.columns.size()));
            QVariantList values;
            for (qsizetype i = 0; i < row.size(); ++i) {
                QString err;
                const auto& col = r.columns[static_cast<size_t>(i)];
                QVariant v = fixtureValue(row.at(i).toVariant(), col.fieldType(), &err);
                if (!err.isEmpty())
                    loadError(where, QStringLiteral("row %1, column \"%2\": %3").arg(rn).arg(col.name, err));
                values.append(v);
            }
            r.rows.push_back(std::move(values));
        }
    } else if (o.contains(QLatin1String("rows"))) {
        loadError(where, QStringLiteral("\"rows\" without \"columns\""));
    }
    if (o.contains(QLatin1String("rowCount")))
        r.rowCount = static_cast<qint64>(o.value(QLatin1String("rowCount")).toDouble());
    return r;
}

} // namespace

// Builds a fixture from JSON text and stops at the first error with an exception, so no half-read
// fixture is handed out. The origin only serves the messages and each rule's origin text.
Fixture Fixture::fromJson(const QByteArray& json, const QString& origin)
{
    const QString src = origin.isEmpty() ? QStringLiteral("(in memory)") : origin;
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    if (perr.error != QJsonParseError::NoError)
        loadError(src, QStringLiteral("JSON error at offset %1: %2").arg(perr.offset).arg(perr.errorString()));
    if (!doc.isObject())
        loadError(src, QStringLiteral("the document must be a JSON object"));
    const QJsonObject root = doc.object();
    Fixture f;
    f.description = root.value(QLatin1String("description")).toString();
    f.version = root.value(QLatin1String("version")).toString();
    f.fallback = root.value(QLatin1String("fallback")).toBool();
    for (const auto& v : root.value(QLatin1String("info")).toArray())
        f.info.append(v.toString());
    const QJsonObject keys = root.value(QLatin1String("keys")).toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        QStringList cols;
        for (const auto& c : it.value().toArray())
            cols.append(c.toString());
        // Lower case, because keyColumns looks names up that way.
        f.keys.insert(it.key().toLower(), cols);
    }
    const QJsonArray rules = root.value(QLatin1String("rules")).toArray();
    int n = 0;
    for (const auto& rv : rules) {
        ++n;
        const QString where = QStringLiteral("%1, rule %2").arg(src, QString::number(n));
        if (!rv.isObject())
            loadError(where, QStringLiteral("a rule must be an object"));
        const QJsonObject o = rv.toObject();
        FixtureRule rule;
        rule.origin = where;
        const bool hasMatch = o.contains(QLatin1String("match"));
        const bool hasPattern = o.contains(QLatin1String("pattern"));
        // Equal flags mean both or neither were given; either way it would be unclear what the
        // rule compares.
        if (hasMatch == hasPattern)
            loadError(where, QStringLiteral("give exactly one of \"match\" and \"pattern\""));
        // A statement of several lines may be written as an array of strings, one per line, joined
        // here with "\n".
        auto textOf = [&](const QJsonValue& v) {
            if (v.isArray()) {
                QStringList lines;
                for (const auto& l : v.toArray())
                    lines.append(l.toString());
                return lines.join(QLatin1Char('\n'));
            }
            return v.toString();
        };
        if (hasMatch) {
            rule.kind = FixtureRule::Kind::Exact;
            rule.text = textOf(o.value(QLatin1String("match")));
        } else {
            rule.kind = FixtureRule::Kind::Pattern;
            rule.text = textOf(o.value(QLatin1String("pattern")));
            // Checked while loading, so that a mistake is reported with its rule; an invalid
            // expression would otherwise just match nothing later on.
            QRegularExpression re(rule.text);
            if (!re.isValid())
                loadError(where, QStringLiteral("bad pattern: %1").arg(re.errorString()));
        }
        rule.ignoreCase = o.value(QLatin1String("ignoreCase")).toBool(false);
        rule.times = o.value(QLatin1String("times")).toInt(0);
        rule.after = o.value(QLatin1String("after")).toString();
        if (!rule.after.isEmpty() && !QRegularExpression(rule.after).isValid())
            loadError(where, QStringLiteral("bad \"after\" pattern: %1").arg(QRegularExpression(rule.after).errorString()));
        rule.delayMs = o.value(QLatin1String("delay")).toInt(0);
        if (rule.delayMs < 0)
            loadError(where, QStringLiteral("\"delay\" is a number of milliseconds, 0 or more"));
        if (o.contains(QLatin1String("params"))) {
            QVariantList ps;
            // A JSON null becomes an invalid variant, which matches() takes as NULL.
            for (const auto& p : o.value(QLatin1String("params")).toArray())
                ps.append(p.isNull() ? QVariant() : p.toVariant());
            rule.params = ps;
        }
        // A rule with a single result may carry "columns" or "rowCount" directly. When "results"
        // is present, it alone is read and those direct entries are passed over.
        if (o.contains(QLatin1String("results"))) {
            int rn = 0;
            for (const auto& r : o.value(QLatin1String("results")).toArray())
                rule.results.push_back(readResult(r.toObject(), QStringLiteral("%1, result %2").arg(where, QString::number(++rn))));
        } else if (o.contains(QLatin1String("columns")) || o.contains(QLatin1String("rowCount"))) {
            rule.results.push_back(readResult(o, where));
        }
        if (o.contains(QLatin1String("error"))) {
            const QJsonValue ev = o.value(QLatin1String("error"));
            // The short form is a plain string for the message. In the object form, fields left
            // out keep FixtureError's own defaults, but a message is required in both.
            FixtureError e;
            if (ev.isString()) {
                e.message = ev.toString();
            } else {
                const QJsonObject eo = ev.toObject();
                e.message = eo.value(QLatin1String("message")).toString();
                e.sqlState = eo.value(QLatin1String("sqlState")).toString(e.sqlState);
                e.native = eo.value(QLatin1String("native")).toInt(e.native);
                e.severity = eo.value(QLatin1String("severity")).toInt(e.severity);
            }
            if (e.message.isEmpty())
                loadError(where, QStringLiteral("an error needs a message"));
            rule.error = e;
        }
        for (const auto& m : o.value(QLatin1String("messages")).toArray())
            rule.messages.append(m.toString());
        const QJsonObject outs = o.value(QLatin1String("outputs")).toObject();
        // Upper case, the same form as BoundParam::name.
        for (auto it = outs.begin(); it != outs.end(); ++it)
            rule.outputs.insert(it.key().toUpper(), it.value().toVariant());
        if (o.contains(QLatin1String("transaction"))) {
            // One word, or a list of them in the order the server does them ("begin", then
            // "abort": the statement begins a transaction and its error ends it).
            const QJsonValue v = o.value(QLatin1String("transaction"));
            QStringList words;
            if (v.isArray())
                for (const auto& w : v.toArray())
                    words << w.toString();
            else
                words << v.toString();
            // Each word sets a flag of its own, so a list can combine them and a repeated word
            // changes nothing. Any other word, a wrong letter case included, stops the load.
            for (const QString& t : words) {
                if (t == QLatin1String("begin"))
                    rule.beginsTransaction = true;
                else if (t == QLatin1String("abort"))
                    rule.endsTransaction = true;
                else if (t == QLatin1String("commit"))
                    rule.commitsTransaction = true;
                else if (t == QLatin1String("doom"))
                    rule.doomsTransaction = true;
                else
                    loadError(where, QStringLiteral("\"transaction\" is \"begin\", \"abort\", \"commit\" or \"doom\", or a list of them"));
            }
        }
        f.rules.push_back(std::move(rule));
    }
    return f;
}

// The path becomes the origin, so errors inside the file and the rules read from it name the file.
Fixture Fixture::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        loadError(path, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    return fromJson(file.readAll(), path);
}

// Adds another fixture's content behind this one's. Rules keep their order and their origin texts,
// which still name the source they came from. For a table both know, this fixture's key columns
// stay; the version is taken only if this one has none, and description and fallback are not
// touched.
void Fixture::merge(const Fixture& other)
{
    for (const auto& r : other.rules)
        rules.push_back(r);
    for (auto it = other.keys.begin(); it != other.keys.end(); ++it)
        if (!keys.contains(it.key()))
            keys.insert(it.key(), it.value());
    info.append(other.info);
    if (version.isEmpty())
        version = other.version;
}

// Appends an empty rule and returns it for chaining, as in exact(sql).affects(1). The reference
// points into rules, so finish the chain before adding another rule, which may move the elements.
FixtureRule& Fixture::add(FixtureRule::Kind kind, const QString& text)
{
    FixtureRule r;
    r.kind = kind;
    r.text = text;
    // Numbered from 1 and counted before the rule goes in; rules already loaded or merged count
    // too, so after three of them the next is rule 4.
    r.origin = QStringLiteral("(in code) rule %1").arg(rules.size() + 1);
    rules.push_back(std::move(r));
    return rules.back();
}

FixtureRule& Fixture::exact(const QString& sql) { return add(FixtureRule::Kind::Exact, sql); }

FixtureRule& Fixture::pattern(const QString& regex) { return add(FixtureRule::Kind::Pattern, regex); }

// Scripts the answer to the session's question about its transaction state: one row of two
// integers. serverState(1, true) answers 1 and 2, serverState(0, false) answers 0 and 0.
FixtureRule& Fixture::serverState(int trancount, bool implicitTransactions)
{
    return exact(ServerStateStatement())
        .returns({column(QString(), QStringLiteral("int"), false), column(QString(), QStringLiteral("int"), false)},
                 {{trancount, implicitTransactions ? 2 : 0}});
}

// Looks for the name with its schema first, then for the table alone: "dbo" and "Orders" try
// "dbo.orders", then "orders". An entry without a schema thus serves the table in every schema
// that has no entry of its own. Entries put into keys from code must be in lower case to be found;
// an unknown table gives an empty list.
QStringList Fixture::keyColumns(const QString& schema, const QString& table) const
{
    const QString full = (schema.isEmpty() ? table : schema + QLatin1Char('.') + table).toLower();
    auto it = keys.find(full);
    if (it != keys.end())
        return it.value();
    it = keys.find(table.toLower());
    return it != keys.end() ? it.value() : QStringList();
}

} // namespace qv::db
