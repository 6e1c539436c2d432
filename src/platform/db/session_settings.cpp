#include "platform/db/session_settings.h"

#include <algorithm>

namespace qv::db {

namespace {

struct Token {
    qsizetype start = 0;
    qsizetype end = 0; // one past the last character
    enum Kind { Word, Number, Quoted, Punct } kind = Word;
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

// Splits the text into tokens; comments are skipped. False when a string, a quoted name or a
// comment is not closed.
bool tokenize(const QString& s, std::vector<Token>& out)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            while (i < n && s.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            int depth = 0;
            while (i < n) {
                if (s.at(i) == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
                    ++depth;
                    i += 2;
                } else if (s.at(i) == u'*' && i + 1 < n && s.at(i + 1) == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            if (depth != 0)
                return false;
            continue;
        }
        Token t;
        t.start = i;
        const bool national = (c == u'N' || c == u'n') && i + 1 < n && s.at(i + 1) == u'\'';
        if (c == u'\'' || national || c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? QChar(u']') : national ? QChar(u'\'') : c;
            i += national ? 2 : 1;
            for (;;) {
                if (i >= n)
                    return false;
                if (s.at(i) == close) {
                    if (i + 1 < n && s.at(i + 1) == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            t.kind = Token::Quoted;
        } else if (c.isDigit() || ((c == u'-' || c == u'+') && i + 1 < n && s.at(i + 1).isDigit())) {
            ++i;
            while (i < n && (s.at(i).isLetterOrNumber() || s.at(i) == u'.'))
                ++i;
            t.kind = Token::Number;
        } else if (isWordChar(c)) {
            while (i < n && isWordChar(s.at(i)))
                ++i;
            t.kind = Token::Word;
        } else {
            ++i;
            t.kind = Token::Punct;
        }
        t.end = i;
        out.push_back(t);
    }
    return true;
}

} // namespace

std::vector<SessionSet> SessionSetStatements(const QString& batch)
{
    std::vector<Token> tokens;
    if (!tokenize(batch, tokens) || tokens.empty())
        return {};
    auto text = [&](const Token& t) { return batch.mid(t.start, t.end - t.start); };
    auto isSet = [&](const Token& t) {
        return t.kind == Token::Word && text(t).compare(QLatin1String("set"), Qt::CaseInsensitive) == 0;
    };
    std::vector<SessionSet> out;
    size_t i = 0;
    while (i < tokens.size()) {
        if (!isSet(tokens[i]))
            return {};
        size_t end = i + 1;
        while (end < tokens.size() && !isSet(tokens[end]) && text(tokens[end]) != QLatin1String(";"))
            ++end;
        // SET, at least one option word, and its value.
        if (end - i < 3 || tokens[i + 1].kind != Token::Word)
            return {};
        QStringList words;
        for (size_t k = i + 1; k < end; ++k) {
            const QString word = text(tokens[k]);
            // A variable (SET @x = …, SET ROWCOUNT @n) or an expression: nothing a new session
            // could be given again.
            if (word.startsWith(u'@') || word == QLatin1String("=") || word == QLatin1String("(")
                || word == QLatin1String(")"))
                return {};
            words << word.toUpper();
        }
        QStringList options;
        const qsizetype on = std::max(words.indexOf(QStringLiteral("ON")), words.indexOf(QStringLiteral("OFF")));
        if (words.size() >= 4 && words[0] == QLatin1String("TRANSACTION") && words[1] == QLatin1String("ISOLATION")
            && words[2] == QLatin1String("LEVEL")) {
            // The isolation level's value is one or two words.
            static const QStringList levels = {QStringLiteral("READ UNCOMMITTED"), QStringLiteral("READ COMMITTED"),
                                               QStringLiteral("REPEATABLE READ"), QStringLiteral("SNAPSHOT"),
                                               QStringLiteral("SERIALIZABLE")};
            if (!levels.contains(words.mid(3).join(u' ')))
                return {};
            options = words.mid(0, 3);
        } else if (on >= 0) {
            // Option names (with commas between them, or a table's name for IDENTITY_INSERT),
            // then ON or OFF, and nothing after it.
            if (on != words.size() - 1 || words.count(QStringLiteral("ON")) + words.count(QStringLiteral("OFF")) != 1)
                return {};
            for (size_t k = i + 1; k + 1 < end; ++k)
                if (tokens[k].kind == Token::Number || (tokens[k].kind == Token::Quoted && text(tokens[k]).endsWith(u'\'')))
                    return {};
            options = words.mid(0, on);
        } else {
            // One option and its one value: DATEFORMAT dmy, TEXTSIZE 2048, LANGUAGE N'…'.
            if (words.size() != 2)
                return {};
            options = words.mid(0, 1);
        }
        out.push_back({options.join(u' '), batch.mid(tokens[i].start, tokens[end - 1].end - tokens[i].start)});
        i = end;
        if (i < tokens.size() && text(tokens[i]) == QLatin1String(";"))
            ++i;
    }
    return out;
}

void SessionSettings::note(const QString& batch)
{
    for (SessionSet& s : SessionSetStatements(batch)) {
        m_sets.erase(std::remove_if(m_sets.begin(), m_sets.end(), [&](const SessionSet& o) { return o.options == s.options; }),
                     m_sets.end());
        m_sets.push_back(std::move(s));
    }
}

QStringList SessionSettings::statements() const
{
    QStringList out;
    for (const SessionSet& s : m_sets)
        out << s.text;
    return out;
}

} // namespace qv::db
