/*
 * Builds the T-SQL text that creates, alters, drops, advances and resets a SQL Server sequence,
 * and works out the values a statement or script leaves unsaid. Catalog rows come in as text and
 * become a CatalogSequence or a Standing. Numbers stay text until ParseInteger turns them into
 * 128-bit integers for comparing, and IntegerText writes them back. StatedDefinition goes the
 * other way and reads a CREATE SEQUENCE out of a script, so that a caller can set it against the
 * catalog before using RestartText. The functions share no state and none of them contacts the
 * server.
 */
#include "objects/sequence_text.h"
#include "objects/principal_script.h"

#include "services/options.h"
#include "services/qvstrings.h"
#include "platform/db/column_texts.h"
#include "tables/define_text.h"

namespace qv::seq {

namespace {
QString Target(const QString& schema, const QString& name) { return QuoteTrimmed(schema) + QLatin1Char('.') + QuoteTrimmed(name); }

// Joins the switch and the statement after it into one string, sent as one batch. A "go" cannot
// stand in such a string, because it is a word of the client tools and not of T-SQL; the functions
// that return line lists use GoLine instead.
QString Use(const QString& database) { return DatabaseSwitchLine(database) + QStringLiteral("\r\n"); }

// Gives a clause for all three settings, so that AlterText can also state a change back to the
// default. CACHE without a number leaves the size to the server.
QString CacheClause(const Definition& d)
{
    switch (d.cache) {
    case Cache::Specified: return QStringLiteral("CACHE ") + d.cacheSize.trimmed();
    case Cache::None: return QStringLiteral("NO CACHE");
    default: return QStringLiteral("CACHE ");
    }
}
} // namespace

// Ignores case and outer blanks: " Int " gives 10, -2147483648 and 2147483647. The bounds are
// written exactly as the catalog text has them, since SequenceFromCatalog compares the two as
// strings; a plus sign or a leading zero here would break that test.
TypeDefaults DefaultsFor(const QString& type)
{
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("tinyint"))
        return {QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("255")};
    if (t == QLatin1String("smallint"))
        return {QStringLiteral("5"), QStringLiteral("-32768"), QStringLiteral("32767")};
    if (t == QLatin1String("int"))
        return {QStringLiteral("10"), QStringLiteral("-2147483648"), QStringLiteral("2147483647")};
    if (t == QLatin1String("bigint"))
        return {QStringLiteral("19"), QStringLiteral("-9223372036854775808"), QStringLiteral("9223372036854775807")};
    if (t == QLatin1String("decimal") || t == QLatin1String("numeric"))
        return {QStringLiteral("18"), QStringLiteral("-999999999999999999"), QStringLiteral("999999999999999999")};
    return {};
}

// LimitsOf dereferences the parsed bounds of each type accepted here without a check, so a type
// added to this list needs its row in DefaultsFor as well.
bool IsIntegerType(const QString& type)
{
    const QString t = type.trimmed().toLower();
    return t == QLatin1String("tinyint") || t == QLatin1String("smallint") || t == QLatin1String("int") ||
           t == QLatin1String("bigint");
}

// Goes by the system type id and not the type name, so a sequence of an alias type still finds the
// limits of its base type. On false both output strings are left as they were.
bool TypeLimits(int systemTypeId, QString& lowest, QString& highest)
{
    QString type;
    switch (systemTypeId) {
    case 48: type = QStringLiteral("tinyint"); break;
    case 52: type = QStringLiteral("smallint"); break;
    case 56: type = QStringLiteral("int"); break;
    case 127: type = QStringLiteral("bigint"); break;
    case 106: type = QStringLiteral("decimal"); break;
    case 108: type = QStringLiteral("numeric"); break;
    default: return false;
    }
    // For decimal and numeric these are the limits of precision 18. A decimal(10) sequence with
    // the maximum 9999999999 therefore does not match them, and its bounds count as stated values.
    const TypeDefaults d = DefaultsFor(type);
    lowest = d.minimum;
    highest = d.maximum;
    return true;
}

QString WithoutPoints(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('.'));
    return out;
}

QString DefinitionQuery(const QString& database)
{
    // The order of the columns is the index order SequenceFromCatalog reads, so both change
    // together. quotename keeps a name with dots or brackets a single part for object_id, and the
    // outer join keeps the row when no type name is found.
    return Use(database) +
           QStringLiteral("select a.current_value, a.minimum_value, a.maximum_value, a.increment, "
                          "a.is_cached, a.cache_size, b.name, a.precision, a.is_cycling, a.start_value, a.system_type_id "
                          "from sys.sequences a left outer join sys.systypes b on a.user_type_id = b.xusertype "
                          "where object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
}

// For an int sequence S with the prefix "[dbo].", start 1, increment 1 and no bounds, the lines
// are CREATE SEQUENCE [dbo].[S], AS int, START WITH 1, INCREMENT BY 1, NO MINVALUE, NO MAXVALUE,
// NO CYCLE, CACHE and go.
QStringList CreateText(const QString& switchDatabase, const QString& schemaPrefix, const QString& name,
                       const Definition& d)
{
    QStringList out;
    if (!switchDatabase.trimmed().isEmpty())
        out << DatabaseSwitchLine(switchDatabase) << GoLine();
    out << QStringLiteral("CREATE SEQUENCE ") + schemaPrefix + QuoteTrimmed(name);
    const QString type = d.type.trimmed();
    const QString lower = type.toLower();
    // Only these two types take a precision in brackets; the server rejects one after an integer
    // type.
    if (lower == QLatin1String("decimal") || lower == QLatin1String("numeric"))
        out << QStringLiteral("AS ") + type + QStringLiteral(" (") + d.precision.trimmed() + QStringLiteral(") ");
    else
        out << QStringLiteral("AS ") + type;
    // Without START WITH the server begins at the minimum when counting up and at the maximum when
    // counting down, so an empty field is left out instead of written as a number.
    if (!d.start.trimmed().isEmpty())
        out << QStringLiteral("START WITH ") + d.start.trimmed();
    if (!d.increment.trimmed().isEmpty())
        out << QStringLiteral("INCREMENT BY ") + d.increment.trimmed();
    if (d.noMin)
        out << QStringLiteral("NO MINVALUE");
    else if (!d.minimum.trimmed().isEmpty())
        out << QStringLiteral("MINVALUE ") + d.minimum.trimmed();
    if (d.noMax)
        out << QStringLiteral("NO MAXVALUE");
    else if (!d.maximum.trimmed().isEmpty())
        out << QStringLiteral("MAXVALUE ") + d.maximum.trimmed();
    out << (d.cycle ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
    out << CacheClause(d);
    out << GoLine();
    return out;
}

// Fields are compared as text with the ones loaded, and an emptied field gives no clause, which
// leaves the server's value alone. ALTER SEQUENCE knows no START WITH, so a changed start is
// written as RESTART WITH and also moves the current value.
QStringList AlterText(const QString& schema, const QString& name, const Definition& now, const Definition& loaded)
{
    QStringList clauses;
    if (now.start != loaded.start && !now.start.trimmed().isEmpty())
        clauses << QStringLiteral("RESTART WITH ") + now.start.trimmed();
    if (now.increment != loaded.increment && !now.increment.trimmed().isEmpty())
        clauses << QStringLiteral("INCREMENT BY ") + now.increment.trimmed();
    // Clearing the box without editing the number gives no clause, because the bound already has
    // that value.
    if (now.noMin) {
        if (!loaded.noMin)
            clauses << QStringLiteral("NO MINVALUE");
    } else if (now.minimum != loaded.minimum && !now.minimum.trimmed().isEmpty()) {
        clauses << QStringLiteral("MINVALUE ") + now.minimum.trimmed();
    }
    if (now.noMax) {
        if (!loaded.noMax)
            clauses << QStringLiteral("NO MAXVALUE");
    } else if (now.maximum != loaded.maximum && !now.maximum.trimmed().isEmpty()) {
        clauses << QStringLiteral("MAXVALUE ") + now.maximum.trimmed();
    }
    if (now.cycle != loaded.cycle)
        clauses << (now.cycle ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
    if (now.cache != loaded.cache || now.cacheSize != loaded.cacheSize)
        clauses << CacheClause(now);
    if (clauses.isEmpty())
        return {};
    QStringList out{QStringLiteral("ALTER SEQUENCE ") + Target(schema, name)};
    out << clauses << GoLine();
    return out;
}

QStringList DropText(const QString& database, const QString& schema, const QString& name)
{
    return {DatabaseSwitchLine(database), QStringLiteral("DROP SEQUENCE ") + Target(schema, name), GoLine()};
}

QString DeleteStatement(const QString& database, const QString& schema, const QString& name)
{
    return Use(database) + QStringLiteral("DROP SEQUENCE ") + Target(schema, name);
}

// Running this uses up a value even if nobody reads the result.
QString NextValueStatement(const QString& database, const QString& schema, const QString& name)
{
    return Use(database) + QStringLiteral("SELECT NEXT VALUE FOR ") + Target(schema, name);
}

QString ResetStatement(const QString& database, const QString& schema, const QString& name, const QString& start)
{
    return Use(database) + QStringLiteral("ALTER SEQUENCE ") + Target(schema, name) + QStringLiteral(" RESTART WITH ") +
           start.trimmed();
}

// Accepts one optional sign and then ASCII digits only, so "-42" parses while "", "+" and "1.0" do
// not. A signed 128-bit integer reaches about 1.7 * 10^38, so any 38 digits fit; leading zeros
// count towards the 38.
std::optional<__int128> ParseInteger(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == t.size() || t.size() - i > 38)
        return std::nullopt;
    __int128 v = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    return negative ? -v : v;
}

QString IntegerText(__int128 value)
{
    // The loop below writes no digit for zero and would return an empty text.
    if (value == 0)
        return QStringLiteral("0");
    const bool negative = value < 0;
    QString digits;
    while (value != 0) {
        // The remainder of a negative value is negative, so the sign is turned digit by digit: -42
        // gives 2, then 4, then "-42". Negating the whole value first would overflow for the
        // lowest __int128, which has no positive counterpart.
        const int d = int(value % 10);
        digits.prepend(QChar(u'0' + (d < 0 ? -d : d)));
        value /= 10;
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

std::optional<QString> NextValue(const QString& current, const QString& increment, const QString& minimum,
                                 const QString& maximum, bool cycle)
{
    const auto c = ParseInteger(current), inc = ParseInteger(increment), lo = ParseInteger(minimum),
               hi = ParseInteger(maximum);
    if (!c || !inc || !lo || !hi || *inc == 0)
        return std::nullopt;
    const __int128 next = *c + *inc;
    // Takes current 95, increment 10, minimum 1 and maximum 100: 105 is past the maximum, so a
    // cycling sequence goes on at 1 and another has no next value. The jump goes to the bound
    // itself; the overshoot of 5 is not carried over.
    if (next > *hi || next < *lo) {
        if (!cycle)
            return std::nullopt;
        return IntegerText(*inc > 0 ? *lo : *hi);
    }
    return IntegerText(next);
}

QString StandingQuery(int version, const QString& database)
{
    // arg applies to the literal alone, before the joining, so a percent sign in the database name
    // is not taken for a place marker. An older server has no last_used_value column and would
    // refuse the whole query if it were named, hence the plain null.
    return Use(database) +
           QStringLiteral("select a.is_exhausted, %1 from sys.sequences a "
                          "where object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))")
               .arg(version >= 14 ? QStringLiteral("case when a.last_used_value is null then 0 else 1 end")
                                  : QStringLiteral("null"));
}

Standing StandingFromCatalog(const QString& current, const QStringList& row)
{
    Standing s;
    s.current = current.trimmed();
    s.exhausted = db::FlagText(row.value(0).trimmed());
    // A NULL cell and a missing row both arrive as empty text here and leave the use unknown.
    const QString used = row.value(1).trimmed();
    if (!used.isEmpty())
        s.used = db::FlagText(used);
    return s;
}

bool UseUnknown(const Standing& s, const QString& start)
{
    const auto current = ParseInteger(s.current), first = ParseInteger(start);
    return !s.used && !s.exhausted && current && first && *current == *first;
}

QStringList RestartText(const QString& schema, const QString& name, const Standing& standing)
{
    // An unset optional does not equal false, so an unknown use goes on to the restart; only a
    // known "never used" stops here. With the current value 41 and increment 1, the batches
    // restart at 41, take 41 and leave 42 as the next value. DECLARE and SELECT share a batch
    // because a variable does not outlive its "go".
    if (standing.used == false || !ParseInteger(standing.current))
        return {};
    // Restarted at its current value and that value taken once: the catalog reads the current
    // value and the last value used as before, the next value follows it under the definition
    // the script states, and one that had no value left has none again.
    return {QStringLiteral("ALTER SEQUENCE ") + Target(schema, name) + QStringLiteral(" RESTART WITH ") + standing.current,
            GoLine(), QStringLiteral("DECLARE @last numeric(38, 0)"),
            QStringLiteral("SELECT @last = NEXT VALUE FOR ") + Target(schema, name), GoLine()};
}

namespace {
// A whole number at token i, its sign written as a symbol of its own before it.
std::optional<__int128> NumberAt(const principal::ScriptTokens& s, qsizetype& i)
{
    // The index moves past the sign even when no number follows. The callers give up the whole
    // reading in that case, so they never go on from there.
    QString text;
    if (s.IsSymbol(i, u'-') || s.IsSymbol(i, u'+'))
        text = s.Written(i++);
    if (i >= s.Size() || s.At(i).kind != TsqlToken::Number)
        return std::nullopt;
    text += s.Written(i++);
    return ParseInteger(text);
}

// The lowest and highest value of a sequence type written in a script; false for a type of the
// user's own, whose limits the script does not state.
bool LimitsOf(const QString& type, std::optional<__int128> precision, __int128& lowest, __int128& highest)
{
    const QString t = type.toLower();
    if (t == QLatin1String("decimal") || t == QLatin1String("numeric")) {
        const int digits = precision ? int(*precision) : 18;
        if (digits < 1 || digits > 38)
            return false;
        // Precision 5 gives 10^5 - 1 = 99999 and -99999. At 38 digits the product reaches 10^38
        // before the subtraction, which still fits the type.
        highest = 1;
        for (int d = 0; d < digits; ++d)
            highest *= 10;
        highest -= 1;
        lowest = -highest;
        return true;
    }
    if (!IsIntegerType(t))
        return false;
    const TypeDefaults d = DefaultsFor(t);
    lowest = *ParseInteger(d.minimum);
    highest = *ParseInteger(d.maximum);
    return true;
}
} // namespace

std::optional<Stated> StatedDefinition(const QStringList& lines, const QString& name, const principal::NameRule& names)
{
    const principal::ScriptTokens s(lines);
    for (qsizetype i = 0; i + 2 < s.Size(); ++i) {
        if (!s.IsWord(i, u"create") || !s.IsWord(i + 1, u"sequence"))
            continue;
        qsizetype at = i + 2;
        const QString stated = s.QualifiedName(i + 2, at);
        // A script may create several sequences; those with another name are passed over, and the
        // first match decides the result.
        if (!names.Same(stated, name))
            continue;
        QString type = QStringLiteral("bigint");
        std::optional<__int128> precision, start, increment = 1, minimum, maximum;
        bool cycle = false;
        // Takes the clauses in any order and ends at the first token that begins none of them,
        // such as a "go" or the next statement. When a clause is repeated, the later one counts.
        for (;;) {
            if (s.IsWord(at, u"as") && s.IsName(at + 1)) {
                qsizetype next = at + 1;
                type = s.QualifiedName(at + 1, next);
                // More than one token taken means the type has a schema before it. sys.int passes,
                // since its limits are known.
                if (next > at + 2 && !s.IsWord(at + 1, u"sys"))
                    return std::nullopt; // a schema's own type
                at = next;
                if (s.IsSymbol(at, u'(')) {
                    ++at;
                    if (!(precision = NumberAt(s, at)))
                        return std::nullopt;
                    // Steps over the scale, as in decimal(18, 0); only the first number sets the
                    // limits.
                    while (at < s.Size() && !s.IsSymbol(at, u')'))
                        ++at;
                    ++at;
                }
            } else if (s.IsWord(at, u"start") && s.IsWord(at + 1, u"with")) {
                at += 2;
                if (!(start = NumberAt(s, at)))
                    return std::nullopt;
            } else if (s.IsWord(at, u"increment") && s.IsWord(at + 1, u"by")) {
                at += 2;
                if (!(increment = NumberAt(s, at)))
                    return std::nullopt;
            } else if (s.IsWord(at, u"minvalue")) {
                ++at;
                if (!(minimum = NumberAt(s, at)))
                    return std::nullopt;
            } else if (s.IsWord(at, u"maxvalue")) {
                ++at;
                if (!(maximum = NumberAt(s, at)))
                    return std::nullopt;
            } else if (s.IsWord(at, u"no") && (s.IsWord(at + 1, u"minvalue") || s.IsWord(at + 1, u"maxvalue"))) {
                (s.IsWord(at + 1, u"minvalue") ? minimum : maximum).reset();
                at += 2;
            } else if (s.IsWord(at, u"cycle") || (s.IsWord(at, u"no") && s.IsWord(at + 1, u"cycle"))) {
                cycle = s.IsWord(at, u"cycle");
                at += cycle ? 1 : 2;
            } else if (s.IsWord(at, u"no") && s.IsWord(at + 1, u"cache")) {
                // The cache is not part of the result, but it has to be stepped over, or the loop
                // would end here and miss the clauses behind it.
                at += 2;
            } else if (s.IsWord(at, u"cache")) {
                ++at;
                if (at < s.Size() && s.At(at).kind == TsqlToken::Number)
                    ++at;
            } else {
                break;
            }
        }
        __int128 lowest = 0, highest = 0;
        if (!LimitsOf(type, precision, lowest, highest) || *increment == 0)
            return std::nullopt;
        // AS tinyint INCREMENT BY -1 with nothing else gives the bounds 0 and 255 and the start
        // 255.
        const __int128 lo = minimum.value_or(lowest), hi = maximum.value_or(highest);
        return Stated{IntegerText(start.value_or(*increment > 0 ? lo : hi)), IntegerText(*increment), IntegerText(lo),
                      IntegerText(hi), cycle};
    }
    return std::nullopt;
}

bool WithinBounds(const Stated& d, const QString& value)
{
    const auto v = ParseInteger(value), lo = ParseInteger(d.minimum), hi = ParseInteger(d.maximum);
    return !v || !lo || !hi || (*lo <= *v && *v <= *hi);
}

// Comparing as numbers makes "007", "+7" and "7" equal, so a script's way of writing a value does
// not count as a change.
bool SameNumber(const QString& a, const QString& b)
{
    const auto x = ParseInteger(a), y = ParseInteger(b);
    return x && y ? *x == *y : a.trimmed() == b.trimmed();
}

CatalogSequence SequenceFromCatalog(const QStringList& row)
{
    const auto text = [&row](int i) { return row.value(i).trimmed(); };
    CatalogSequence out;
    out.current = text(0);
    out.def.minimum = text(1);
    out.def.maximum = text(2);
    out.def.increment = text(3);
    const bool cached = db::FlagText(text(4));
    out.def.cacheSize = text(5);
    out.def.type = text(6);
    out.def.precision = text(7);
    out.def.cycle = db::FlagText(text(8));
    out.def.start = text(9);
    out.systemTypeId = text(10).toInt();
    // The cached flag is tested first, so a size reported beside a cleared flag does not turn the
    // cache on.
    out.def.cache = !cached                      ? Cache::None
                    : !out.def.cacheSize.isEmpty() ? Cache::Specified
                                                   : Cache::Default;
    QString lowest, highest;
    const bool known = TypeLimits(out.systemTypeId, lowest, highest);
    out.def.noMin = known && out.def.minimum == lowest;
    out.def.noMax = known && out.def.maximum == highest;
    return out;
}

} // namespace qv::seq
