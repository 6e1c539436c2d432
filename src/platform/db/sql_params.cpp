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
    // The line ends at the first line break or ";" outside a comment, a string or a quoted name.
    const qsizetype start = t.begin;
    qsizetype j = t.end;
    while (j < n && sql.at(j) != QLatin1Char('\n') && sql.at(j) != QLatin1Char('\r') && sql.at(j) != QLatin1Char(';')) {
        if (sql.at(j).isSpace()) {
            ++j;
        } else if (const qsizetype after = TsqlCommentEnd(sql, j); after != j) {
            j = after < 0 ? n : after;
        } else {
            TsqlTokenAt(sql, j, t);
            j = t.end;
        }
    }
    useLine = sql.mid(start, j - start).trimmed();
    if (j < sql.size() && sql.at(j) == QLatin1Char(';'))
        ++j;
    while (j < sql.size() && (sql.at(j) == QLatin1Char('\r') || sql.at(j) == QLatin1Char('\n')))
        ++j;
    rest = sql.mid(j);
    return true;
}

} // namespace qv::db
