#include "platform/tsql_tokens.h"

namespace qv {

namespace {

bool isWordStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '#' || u == '@' || (u >= 0x80 && !c.isSpace());
}

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return isWordStart(c) || (u >= '0' && u <= '9') || u == '$';
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return isDigit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

qsizetype numberEnd(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    if (s[i] == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        i += 2;
        while (i < n && isHexDigit(s[i]))
            ++i;
        return i;
    }
    while (i < n && (isDigit(s[i]) || s[i] == u'.'))
        ++i;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        while (i < n && isDigit(s[i]))
            ++i;
    }
    return i;
}

} // namespace

qsizetype TsqlCommentEnd(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    if (i + 1 >= n)
        return i;
    if (s[i] == u'-' && s[i + 1] == u'-') {
        qsizetype j = i + 2;
        while (j < n && s[j] != u'\n' && s[j] != u'\r')
            ++j;
        return j;
    }
    if (s[i] != u'/' || s[i + 1] != u'*')
        return i;
    int depth = 1;
    const qsizetype end = TsqlBlockCommentRest(s, i + 2, depth);
    return depth == 0 ? end : -1;
}

qsizetype TsqlBlockCommentRest(QStringView s, qsizetype i, int& depth)
{
    const qsizetype n = s.size();
    while (i < n && depth > 0) {
        if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
            ++depth;
            i += 2;
        } else if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
            --depth;
            i += 2;
        } else {
            ++i;
        }
    }
    return i;
}

qsizetype TsqlQuotedEnd(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    if (i >= n)
        return i;
    const QChar c = s[i];
    const bool national = (c == u'N' || c == u'n') && i + 1 < n && s[i + 1] == u'\'';
    if (c != u'\'' && c != u'[' && c != u'"' && !national)
        return i;
    const QChar close = c == u'[' ? QChar(u']') : national ? QChar(u'\'') : c;
    for (qsizetype j = i + (national ? 2 : 1); j < n; ++j) {
        if (s[j] != close)
            continue;
        if (j + 1 < n && s[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return -1;
}

qsizetype TsqlGapEnd(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    while (i < n) {
        if (s[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype after = TsqlCommentEnd(s, i);
        if (after == i || after < 0)
            return after;
        i = after;
    }
    return i;
}

bool TsqlTokenAt(QStringView s, qsizetype i, TsqlToken& t)
{
    const qsizetype n = s.size();
    const QChar c = s[i];
    t = TsqlToken();
    t.begin = i;
    if (const qsizetype after = TsqlQuotedEnd(s, i); after != i) {
        t.national = c == u'N' || c == u'n';
        t.kind = c == u'[' || c == u'"' ? TsqlToken::QuotedName : TsqlToken::String;
        t.end = after < 0 ? n : after;
        return after >= 0;
    }
    if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(s[i + 1]))) {
        t.kind = TsqlToken::Number;
        t.end = numberEnd(s, i);
    } else if (isWordStart(c)) {
        t.kind = c == u'@' ? TsqlToken::Variable : TsqlToken::Word;
        ++i;
        while (i < n && isWordChar(s[i]))
            ++i;
        t.end = i;
    } else {
        t.kind = TsqlToken::Symbol;
        t.end = i + 1;
    }
    return true;
}

bool TsqlNextToken(QStringView s, qsizetype i, TsqlToken& t)
{
    i = TsqlGapEnd(s, i);
    return i >= 0 && i < s.size() && TsqlTokenAt(s, i, t);
}

bool TsqlIsWord(QStringView s, const TsqlToken& t, QLatin1String word)
{
    return t.kind == TsqlToken::Word && s.mid(t.begin, t.end - t.begin).compare(word, Qt::CaseInsensitive) == 0;
}

bool TsqlTokens(QStringView s, std::vector<TsqlToken>& out)
{
    const qsizetype n = s.size();
    qsizetype i = TsqlGapEnd(s, 0);
    while (i >= 0 && i < n) {
        TsqlToken t;
        if (!TsqlTokenAt(s, i, t))
            return false;
        out.push_back(t);
        i = TsqlGapEnd(s, t.end);
    }
    return i >= 0;
}

QString TsqlUnquoted(QStringView s, const TsqlToken& t)
{
    const qsizetype open = t.kind == TsqlToken::String && t.national ? 2 : 1;
    const QStringView body = s.mid(t.begin + open, t.end - t.begin - open - 1);
    const QChar close = s[t.end - 1];
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        out += body[i];
        if (body[i] == close)
            ++i; // the second of a doubled closer
    }
    return out;
}

QStringList TsqlNameParts(QStringView s, TsqlNamePartsMode mode)
{
    const bool asWritten = mode == TsqlNamePartsMode::AsWritten;
    QStringList parts;
    QString cur;
    bool partHasToken = false; // the part so far holds a token (a quoted name may be empty)
    bool gapBefore = false;    // blanks or comments stand between the last token and the next
    qsizetype i = TsqlGapEnd(s, 0);
    while (i >= 0 && i < s.size()) {
        TsqlToken t;
        const bool closed = TsqlTokenAt(s, i, t);
        if (asWritten && t.kind == TsqlToken::Symbol && s[t.begin] == u';')
            break;
        if (t.kind == TsqlToken::Symbol && s[t.begin] == u'.') {
            parts.append(cur);
            cur.clear();
            partHasToken = false;
        } else {
            // Blanks and comments outside quotes are no part of a name: between two tokens of
            // one part they stand as one blank, around a "." and at either end as nothing.
            if (gapBefore && partHasToken)
                cur += u' ';
            if (t.kind == TsqlToken::QuotedName && !asWritten)
                cur += closed ? TsqlUnquoted(s, t) : s.mid(t.begin + 1).toString();
            else
                cur += s.mid(t.begin, t.end - t.begin);
            partHasToken = true;
        }
        if (!closed)
            break;
        i = TsqlGapEnd(s, t.end);
        gapBefore = i != t.end;
        if (gapBefore && asWritten)
            break;
    }
    parts.append(cur);
    if (asWritten && parts.size() == 1 && parts.first().isEmpty())
        return {};
    return parts;
}

qsizetype TsqlTrailingNameStart(QStringView s, bool lastPart)
{
    std::vector<TsqlToken> tokens;
    if (!TsqlTokens(s, tokens)) {
        // The last token is open (a name still being typed) unless a comment is.
        const qsizetype i = TsqlGapEnd(s, tokens.empty() ? 0 : tokens.back().end);
        TsqlToken open;
        if (i < 0 || i >= s.size())
            return s.size();
        TsqlTokenAt(s, i, open);
        tokens.push_back(open);
    }
    const auto dot = [&](const TsqlToken& t) { return t.kind == TsqlToken::Symbol && s[t.begin] == u'.'; };
    const auto name = [](const TsqlToken& t) { return t.kind == TsqlToken::Word || t.kind == TsqlToken::QuotedName; };
    if (tokens.empty() || tokens.back().end != s.size() || !(dot(tokens.back()) || name(tokens.back())))
        return s.size();
    if (lastPart)
        return dot(tokens.back()) ? s.size() : tokens.back().begin;
    size_t k = tokens.size() - 1;
    // Back over the run: a name only where a "." follows it, a "." after a name or another ".".
    while (k > 0 && tokens[k - 1].end == tokens[k].begin && (dot(tokens[k - 1]) || (name(tokens[k - 1]) && dot(tokens[k]))))
        --k;
    return tokens[k].begin;
}

} // namespace qv
