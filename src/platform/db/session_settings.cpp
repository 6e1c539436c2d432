#include "platform/db/session_settings.h"

#include "platform/tsql_tokens.h"

#include <algorithm>

namespace qv::db {

namespace {

struct Token {
    qsizetype start = 0;
    qsizetype end = 0; // one past the last character
    enum Kind { Word, Number, Quoted, Punct } kind = Word;
};

// The batch's tokens; a sign written against the number after it ("-1") is part of the number.
// False when a string, a quoted name or a comment is not closed.
bool tokenize(const QString& s, std::vector<Token>& out)
{
    std::vector<TsqlToken> tokens;
    if (!TsqlTokens(s, tokens))
        return false;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const TsqlToken& t = tokens[k];
        Token::Kind kind = Token::Punct;
        switch (t.kind) {
        case TsqlToken::Word:
        case TsqlToken::Variable:
            kind = Token::Word;
            break;
        case TsqlToken::Number:
            kind = Token::Number;
            break;
        case TsqlToken::String:
        case TsqlToken::QuotedName:
            kind = Token::Quoted;
            break;
        case TsqlToken::Symbol:
            if ((s[t.begin] == u'-' || s[t.begin] == u'+') && k + 1 < tokens.size()
                && tokens[k + 1].kind == TsqlToken::Number && tokens[k + 1].begin == t.end) {
                out.push_back({t.begin, tokens[k + 1].end, Token::Number});
                ++k;
                continue;
            }
            break;
        }
        out.push_back({t.begin, t.end, kind});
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
