#include "platform/db/sql_params.h"
#include "platform/exceptions.h"
#include "platform/tsql_tokens.h"

namespace qv::db {

namespace {

bool isNameChar(char32_t c)
{
    if (c < 128)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
               || c == '#';
    if (c >= 0xFF10 && c <= 0xFF19)
        return true;
    return QChar::isLetter(c);
}

char32_t codeAt(const QString& s, qsizetype i, int* len)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        *len = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    *len = 1;
    return c.unicode();
}

[[noreturn]] void tooLong(const QString& name)
{
    throw EDatabaseError(QStringLiteral("パラメータ名が長すぎます (%1 文字を超えています): %2…")
                             .arg(kMaxParamNameLength)
                             .arg(name.left(32)),
                         QStringLiteral("HY000"));
}

} // namespace

ParsedSql parseParams(const QString& sql)
{
    ParsedSql out;
    out.text.reserve(sql.size());
    const QString& s = sql;
    const qsizetype n = s.size();
    // A parameter at this place: a "?" bound to the name's entry (the first of that name adds it).
    const auto bind = [&out](const QString& name) {
        qsizetype idx = out.names.indexOf(name);
        if (idx < 0) {
            idx = out.names.size();
            out.names.append(name);
        }
        out.bindings.push_back(static_cast<int>(idx));
        out.text.append(QLatin1Char('?'));
    };
    // A marker is a ":" that the T-SQL tokens read as a symbol: blanks, comments, strings and
    // quoted names are passed over whole (one not closed runs to the text's end).
    qsizetype i = 0;
    while (i < n) {
        qsizetype gap = TsqlGapEnd(s, i);
        if (gap < 0)
            gap = n;
        out.text.append(QStringView(s).mid(i, gap - i));
        i = gap;
        if (i >= n)
            break;
        TsqlToken t;
        TsqlTokenAt(s, i, t);
        if (t.kind == TsqlToken::Symbol && s.at(i) == QLatin1Char(':') && i + 1 < n) {
            const QChar after = s.at(i + 1);
            if (after == QLatin1Char(':')) {
                out.text.append(QStringLiteral("::")); // as in ::fn_trace_gettable
                i += 2;
                continue;
            }
            if (after == QLatin1Char('"') || after == QLatin1Char('[')) {
                // A quoted name, taken as written; one not closed runs to the text's end.
                const QChar close = after == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
                const qsizetype end = TsqlQuotedEnd(s, i + 1);
                QString name = end < 0 ? s.mid(i + 2) : s.mid(i + 2, end - i - 3);
                name.replace(QString(2, close), QString(close));
                if (name.size() > kMaxParamNameLength)
                    tooLong(name);
                if (!name.isEmpty()) {
                    bind(name);
                    i = end < 0 ? n : end;
                    continue;
                }
            } else {
                qsizetype j = i + 1;
                while (j < n) {
                    int len = 1;
                    const char32_t u = codeAt(s, j, &len);
                    if (isNameChar(u)) {
                        j += len;
                    } else if (u == '.' && j > i + 1 && j + 1 < n) {
                        int l2 = 1;
                        if (!isNameChar(codeAt(s, j + 1, &l2)))
                            break;
                        ++j;
                    } else {
                        break;
                    }
                    if (j - i - 1 > kMaxParamNameLength)
                        tooLong(s.mid(i + 1, j - i - 1));
                }
                if (j > i + 1) {
                    bind(s.mid(i + 1, j - i - 1).toUpper());
                    i = j;
                    continue;
                }
            }
        }
        out.text.append(QStringView(s).mid(t.begin, t.end - t.begin));
        i = t.end;
    }
    return out;
}

StatementKind statementKind(const QString& sql)
{
    TsqlToken t;
    if (!TsqlNextToken(sql, 0, t))
        return StatementKind::Other;
    if (sql.at(t.begin) == QLatin1Char('{'))
        return StatementKind::Execute; // {call …}
    if (sql.at(t.begin) == QLatin1Char('('))
        return StatementKind::Select;
    if (TsqlIsWord(sql, t, QLatin1String("select")) || TsqlIsWord(sql, t, QLatin1String("with")))
        return StatementKind::Select;
    if (TsqlIsWord(sql, t, QLatin1String("exec")) || TsqlIsWord(sql, t, QLatin1String("execute")) || TsqlIsWord(sql, t, QLatin1String("call")))
        return StatementKind::Execute;
    return StatementKind::Other;
}

bool splitLeadingUse(const QString& sql, QString& useLine, QString& rest)
{
    TsqlToken t, name;
    const qsizetype n = sql.size();
    if (!TsqlNextToken(sql, 0, t) || !TsqlIsWord(sql, t, QLatin1String("use")) || !TsqlNextToken(sql, t.end, name))
        return false;
    // The line ends at the first line break or ";" outside a comment after the name, or where a
    // statement begins on the same line ("use [db] select 1": the name ends at its bracket).
    const qsizetype start = t.begin;
    qsizetype j = name.end;
    while (j < n && sql.at(j) != QLatin1Char('\n') && sql.at(j) != QLatin1Char('\r') && sql.at(j) != QLatin1Char(';')) {
        if (sql.at(j).isSpace()) {
            ++j;
        } else if (const qsizetype after = TsqlCommentEnd(sql, j); after != j) {
            j = after < 0 ? n : after;
        } else {
            break;
        }
    }
    useLine = sql.mid(start, j - start).trimmed();
    // The ";" that ends the "use" may stand after the line break ("use [db]\n;with …"): it is
    // the line's, as it is when it follows on the same line.
    if (j < n && sql.at(j) != QLatin1Char(';'))
        if (const qsizetype next = TsqlGapEnd(sql, j); next > j && next < n && sql.at(next) == QLatin1Char(';'))
            j = next;
    if (j < n && sql.at(j) == QLatin1Char(';'))
        ++j;
    while (j < sql.size() && (sql.at(j) == QLatin1Char('\r') || sql.at(j) == QLatin1Char('\n')))
        ++j;
    rest = sql.mid(j);
    return true;
}

QString useLineDatabase(const QString& useLine)
{
    // The one token after "use": a quoted name keeps every character between its quotes ("use
    // [ Sales]" names " Sales", another database than Sales).
    TsqlToken t, name;
    if (!TsqlNextToken(useLine, 0, t) || !TsqlIsWord(useLine, t, QLatin1String("use")) || !TsqlNextToken(useLine, t.end, name))
        return {};
    if (name.kind == TsqlToken::QuotedName)
        return TsqlUnquoted(useLine, name);
    return name.kind == TsqlToken::Word ? useLine.mid(name.begin, name.end - name.begin) : QString();
}

bool saysUse(const QString& sql)
{
    std::vector<TsqlToken> tokens;
    TsqlTokens(sql, tokens);
    for (const TsqlToken& t : tokens)
        if (TsqlIsWord(sql, t, QLatin1String("use")))
            return true;
    return false;
}

bool splitTrailingUse(const QString& sql, QString& rest, QString& useLine)
{
    std::vector<TsqlToken> tokens;
    if (!TsqlTokens(sql, tokens) || tokens.size() < 3)
        return false;
    size_t last = tokens.size();
    while (last > 0 && tokens[last - 1].kind == TsqlToken::Symbol && sql.at(tokens[last - 1].begin) == QLatin1Char(';'))
        --last;
    // "use" and one name, the line's only code after what comes before it.
    if (last < 3 || (tokens[last - 1].kind != TsqlToken::Word && tokens[last - 1].kind != TsqlToken::QuotedName)
        || !TsqlIsWord(sql, tokens[last - 2], QLatin1String("use")))
        return false;
    const TsqlToken& use = tokens[last - 2];
    const TsqlToken& before = tokens[last - 3];
    const bool ended = before.kind == TsqlToken::Symbol && sql.at(before.begin) == QLatin1Char(';');
    if (!ended && !sql.mid(before.end, use.begin - before.end).contains(QLatin1Char('\n'))
        && !sql.mid(before.end, use.begin - before.end).contains(QLatin1Char('\r')))
        return false;
    rest = sql.left(use.begin);
    while (!rest.isEmpty() && rest.back().isSpace())
        rest.chop(1);
    useLine = sql.mid(use.begin).trimmed();
    return !rest.isEmpty();
}

} // namespace qv::db
