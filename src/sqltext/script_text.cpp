/*
 * Tidies and inspects T-SQL text: script lines, wrapped statements, keywords, batches and object
 * names. The routines keep no state between calls; they work on the caller's strings, and the
 * synonym lookup gets its database access as a function argument. Wherever quotes or comments
 * decide the meaning, the T-SQL token helpers do the reading, so code and name splitting follow
 * the same rules. A dotted name is cut first, and each part then goes through one normalizer that
 * picks the quote or bracket routine.
 */
#include "sqltext/script_text.h"

#include "platform/tsql_tokens.h"
#include "platform/dropped_errors.h"

namespace qv {

namespace {

// Only a line starting in its first column with USE and a blank counts; an indented USE, or one
// followed by a tab, does not.
bool isUseLine(const QString& line)
{
    return line.left(4).toUpper() == QLatin1String("USE ");
}

} // namespace

void RemoveDuplicateUse(QStringList& lines)
{
    // A USE line is marked when the nearest USE line before it is the same text: then it
    // repeats the switch in force. One pass keeps this linear for long scripts.
    const qsizetype n = lines.size();
    std::vector<bool> marked(size_t(n), false);
    // Points into lines, which stays valid because nothing is removed until the marking pass is
    // over.
    const QString* inForce = nullptr;
    for (qsizetype k = 0; k < n; ++k) {
        if (!isUseLine(lines[k]))
            continue;
        // The match is exact, letter case included: "use a" after "USE a" stays and becomes the
        // line in force. With USE a, USE b, USE a, the third stays too, since b is in force by
        // then.
        if (inForce && lines[k] == *inForce) {
            marked[size_t(k)] = true;
            if (k + 1 < n) {
                const QString next = lines[k + 1].toUpper();
                if (next == QLatin1String("GO") || next.isEmpty()) {
                    marked[size_t(k + 1)] = true;
                    if (next == QLatin1String("GO") && k + 2 < n && lines[k + 2].isEmpty())
                        marked[size_t(k + 2)] = true;
                }
            }
        } else {
            inForce = &lines[k];
        }
    }
    for (qsizetype k = n - 1; k >= 1; --k)
        if (marked[size_t(k)])
            lines.removeAt(k);
}

QString UnwrapExecuteSQL(const QString& text, bool check)
{
    if (check) {
        // Used for the prefix test alone; the literal is cut from the untouched text, so its own
        // blanks and line ends survive.
        QString squeezed;
        squeezed.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u' ' || c == QChar(0x3000) || c == u'\t')
                continue;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
                continue;
            }
            squeezed += c;
        }
        if (!squeezed.toUpper().startsWith(QLatin1String("EXECSP_EXECUTESQL")))
            return text;
    }
    const qsizetype open = text.indexOf(u'\'');
    if (open < 0)
        return text;
    qsizetype i = open + 1;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] == u'\'') {
            // A doubled quote is content, so both characters are passed together. In N'select
            // ''a''' the last three quotes are one such pair and then the closing quote, giving
            // select 'a'.
            if (i + 1 < n && text[i + 1] == u'\'') {
                i += 2;
                continue;
            }
            QString inner = text.mid(open + 1, i - open - 1);
            inner.replace(QLatin1String("''"), QLatin1String("'"));
            return inner;
        }
        ++i;
    }
    return text;
}

bool IsCodeKeywordAt(const QString& text, const QString& keyword, qsizetype position)
{
    const qsizetype n = text.size();
    if (position < 1 || position > n)
        return false;
    const qsizetype at = position - 1; // 0-based
    const QStringView rest = QStringView(text).mid(at);
    // Looks at the text itself, in upper case only, not at the keyword argument. Other words skip
    // the neighbour test and need only lie outside literals, names and comments.
    if (rest.startsWith(QLatin1String("AS")) || rest.startsWith(QLatin1String("RETURNS"))) {
        const QChar before = at >= 1 ? text[at - 1] : QChar();
        const bool beforeOk = (at >= 1
                               && (before == u'\t' || before == u'\n' || before == u' '
                                   || before == u'"' || before == u']'))
                              || (at >= 2 && QStringView(text).mid(at - 2, 2) == u"*/");
        // The keyword's length decides where the following character is read. At the end of the
        // text there is none, so an AS that ends the text is refused.
        const qsizetype after = at + keyword.size();
        const QChar a = after < n ? text[after] : QChar();
        const QStringView a2 = after < n ? QStringView(text).mid(after, 2) : QStringView();
        const bool afterOk = (after < n
                              && (a == u'\t' || a == u'\r' || a == u'\n' || a == u' ' || a == u'"'
                                  || a == u'['))
                             || a2 == u"/*" || a2 == u"--";
        if (!beforeOk || !afterOk)
            return false;
    }
    // Skip every literal, name and comment that starts before the position; the position is
    // code when none of them reaches it. An unclosed construct runs to the end of the text.
    qsizetype i = 0;
    while (i < at) {
        qsizetype after = TsqlCommentEnd(text, i);
        if (after == i)
            after = TsqlQuotedEnd(text, i);
        if (after == i) {
            ++i;
            continue;
        }
        if (after < 0 || after > at)
            return false;
        i = after;
    }
    return true;
}

bool BatchDropsObject(QStringView batch)
{
    std::vector<TsqlToken> tokens;
    TsqlTokens(batch, tokens); // what stands before a part that is not closed is read all the same
    // Needs a token after DROP, so a DROP that ends the batch does not count. After DROP MEMBER
    // the search goes on, and a later DROP TABLE is still found.
    for (size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (!TsqlIsWord(batch, tokens[k], QLatin1String("drop")))
            continue;
        const TsqlToken& next = tokens[k + 1];
        if (next.kind == TsqlToken::QuotedName ||
            (next.kind == TsqlToken::Word && !TsqlIsWord(batch, next, QLatin1String("member"))))
            return true;
    }
    return false;
}

QString AzureDateExpr(const QString& expr)
{
    return QStringLiteral("dateadd(HOUR, 9, ") + expr + QStringLiteral(")");
}

QString DequoteName(const QString& name)
{
    if (!name.startsWith(u'"'))
        return name;
    QString inner = name.mid(1);
    if (inner.endsWith(u'"'))
        inner.chop(1);
    inner.replace(QLatin1String("\"\""), QLatin1String("\""));
    return inner;
}

QString StripBrackets(const QString& name)
{
    QString out = name;
    const bool open = out.startsWith(u'[');
    if (open)
        out.remove(0, 1);
    const bool close = out.endsWith(u']');
    if (close)
        out.chop(1);
    // Doubled brackets are an escape only within a complete pair: "[a]]b]" gives "a]b", while
    // "a]]" just loses its last bracket.
    if (open && close)
        out.replace(QLatin1String("]]"), QLatin1String("]"));
    return out;
}

QString NormalizeNamePart(const QString& part)
{
    // The semicolon must go first: in "[t];" it would hide the closing bracket and leave "t];".
    QString p = part;
    if (p.endsWith(u';'))
        p.chop(1);
    if (p.startsWith(u'"'))
        return DequoteName(p);
    if (p.startsWith(u'['))
        return StripBrackets(p);
    return p;
}

void SplitThreePartName(const QString& name, QString& first, QString& second, QString& third)
{
    // The dots as the tokens read them: a "." inside a quoted part is part of it.
    std::vector<TsqlToken> tokens;
    TsqlTokens(name, tokens); // a name not closed: the dots before it
    qsizetype p1 = -1, p2 = -1;
    for (const TsqlToken& t : tokens) {
        if (t.kind != TsqlToken::Symbol || name.at(t.begin) != u'.')
            continue;
        (p1 < 0 ? p1 : p2) = t.begin;
        if (p2 >= 0)
            break;
    }
    // Two dots are needed for a full split: "a.b.c.d" gives a, b and "c.d". With one dot, "dbo.t"
    // gives "dbo", an empty second part and the whole "dbo.t" as third. The outputs must not be
    // the same string as name, which is read again after first is written.
    first = NormalizeNamePart(p1 < 0 ? QString() : name.left(p1));
    second = NormalizeNamePart(p2 < 0 ? QString() : name.mid(p1 + 1, p2 - p1 - 1));
    third = NormalizeNamePart(p2 < 0 ? name : name.mid(p2 + 1));
}

QString SynonymBaseObjectSQL(const QString& database)
{
    // Doubling "]" keeps the name inside its brackets: a]b becomes use [a]]b].
    QString db = database;
    db.replace(u']', QLatin1String("]]"));
    // The leading use makes sys.synonyms and object_id work in that database. The inner join drops
    // a synonym whose base object does not resolve there, and the type filter keeps only tables
    // and views.
    return QStringLiteral("use [") + db + QStringLiteral("]\r\n")
           + QStringLiteral("select a.base_object_name from sys.synonyms as a                                ")
           + QStringLiteral("inner join sys.objects as b on b.object_id = object_id(a.base_object_name)      ")
           + QStringLiteral("where b.type in (N'U', N'S', N'V') and                                    ")
           + QStringLiteral("schema_name(a.schema_id) = :OWNER collate database_default and a.name = :NAME ");
}

QString GetSynonymBaseObject(const QString& database, const QString& owner,
                             const QString& synonymName, const FirstValueQuery& firstValue)
{
    // Calling an empty std::function would throw; returning here gives the same empty result
    // without reporting a dropped error.
    if (!firstValue)
        return {};
    try {
        const QVariant v = firstValue(SynonymBaseObjectSQL(database),
                                      {{QStringLiteral("OWNER"), owner},
                                       {QStringLiteral("NAME"), synonymName}});
        // A null value, as when no row matches, becomes an empty text, so callers cannot tell it
        // from a failed query.
        return v.isNull() ? QString() : v.toString();
    } catch (const std::exception& e) {
        // Completion after the synonym then offers no columns; the editing goes on.
        DropError("script.synonymBase", e);
        return {};
    }
}

} // namespace qv
