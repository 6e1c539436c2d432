/*
 * Rewrites and splits SQL text by scanning it as text, without parsing the statements. Parameter
 * replacement runs through one scanner: markParameters builds a table of "?" marks and hands it to
 * substituteParameters, which looks up the names that scanParameters finds. The two "use" helpers
 * work with patterns instead, one at the start of the text and one at its end. The functions share
 * no changing state.
 */
#include "tds_sql.h"

#include <QRegularExpression>

namespace qvtds {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
           || c == QLatin1Char('$');
}

// Calls Replace(name) for each "@name" outside literals, identifiers and comments; a
// replacement of std::nullopt keeps the original text.
template <typename F>
QString scanParameters(const QString& sql, F replace)
{
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    int i = 0;
    // Copies up to end and moves i there, so a skipped stretch cannot be scanned again.
    auto copyUntil = [&](int end) { out += sql.mid(i, end - i); i = end; };
    while (i < n) {
        QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    // A doubled closing character stays inside: 'it''s @x' is one literal and its
                    // @x is left alone.
                    if (j + 1 < n && sql.at(j + 1) == close) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // An unterminated literal leaves j at n; the clamp then copies the rest of the text.
            copyUntil(qMin(n, j + 1));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(j < 0 ? n : j);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            // The look back keeps "a@b" whole. "@@ROWCOUNT" is taken as one name, so a parameter
            // "@ROWCOUNT" does not match inside it.
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == QLatin1Char('@') && (i == 0 || !isNameChar(sql.at(i - 1)))) {
            int j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            QString name = sql.mid(i, j - i);
            // The replacement goes straight to the output and is not scanned again, so an "@"
            // within it stays.
            auto r = replace(name);
            if (r) {
                out += *r;
                i = j;
            } else {
                copyUntil(j);
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

QString normaliseLineEnds(const QString& sql)
{
    QString s = sql;
    // Pairs go first; otherwise "\r\n" would turn into two line ends.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QStringList declaredParameterNames(const QString& declaration)
{
    QStringList names;
    // A name counts at the start or after a comma, so the comma in "@a decimal(10,2),@b int"
    // yields no extra name.
    static const QRegularExpression re(QStringLiteral("(?:^|,)\\s*(@[\\w@#$]+)"));
    auto it = re.globalMatch(declaration);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

QString substituteParameters(const QString& sql, const QHash<QString, QString>& literals)
{
    QHash<QString, QString> lower;
    for (auto it = literals.begin(); it != literals.end(); ++it)
        lower.insert(it.key().toLower(), it.value());
    return scanParameters(sql, [&](const QString& name) -> std::optional<QString> {
        auto it = lower.constFind(name.toLower());
        if (it == lower.constEnd())
            return std::nullopt;
        return *it;
    });
}

QString markParameters(const QString& sql, const QStringList& names)
{
    QHash<QString, QString> marks;
    for (const QString& n : names)
        marks.insert(n, QStringLiteral("?"));
    return substituteParameters(sql, marks);
}

bool takeUseLine(const QString& sql, QString* database, QString* rest)
{
    // Expects "\n" line ends. "use [a]]b] select 1" gives the name a]b and the rest "select 1", as
    // the lookahead consumes nothing.
    static const QRegularExpression re(
        // The name ends its line, or a statement follows it on the same line, as the server reads
        // "use [db] select ...".
        QStringLiteral("^\\s*use\\s+(\\[(?:[^\\]]|\\]\\])+\\]|\"[^\"]+\"|[^\\s;\\[\"]+)[ \\t]*;?[ \\t]*(?:\\n|$|(?=\\S))"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = re.match(sql);
    if (!m.hasMatch())
        return false;
    QString name = m.captured(1);
    if (name.startsWith(QLatin1Char('['))) {
        name = name.mid(1, name.size() - 2);
        name.replace(QLatin1String("]]"), QLatin1String("]"));
    } else if (name.startsWith(QLatin1Char('"'))) {
        name = name.mid(1, name.size() - 2);
    }
    *database = name;
    *rest = sql.mid(m.capturedEnd(0));
    return true;
}

bool takeTrailingUseLine(const QString& sql, QString* useLine, QString* before)
{
    static const QRegularExpression re(
        QStringLiteral("\\n[ \\t]*(use\\s+(?:\\[(?:[^\\]]|\\]\\])+\\]|\"[^\"]+\"|[^\\s;\\[\"]+)[ \\t]*;?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = normaliseLineEnds(sql);
    auto m = re.match(text);
    // Blank text before the line means there is nothing to split off, so that is no trailing line.
    if (!m.hasMatch() || text.left(m.capturedStart(0)).trimmed().isEmpty())
        return false;
    *useLine = m.captured(1);
    *before = text.left(m.capturedStart(0));
    return true;
}

} // namespace qvtds
