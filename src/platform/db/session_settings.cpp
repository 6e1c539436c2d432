#include "platform/db/session_settings.h"

#include <algorithm>

namespace qv::db {

namespace {

struct Token {
    qsizetype start = 0;
    qsizetype end = 0; // one past the last character
    enum Kind { Word, Number, Quoted, Punct } kind = Word;
    size_t raw = 0; // the index of its first T-SQL token
};

// The batch's tokens; a sign written against the number after it ("-1") is part of the number.
void tokenize(const QString& s, const std::vector<TsqlToken>& tokens, std::vector<Token>& out)
{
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
                out.push_back({t.begin, tokens[k + 1].end, Token::Number, k});
                ++k;
                continue;
            }
            break;
        }
        out.push_back({t.begin, t.end, kind, k});
    }
}

} // namespace

bool SetSwitch::switches(QLatin1String option) const
{
    for (qsizetype j = 0; j < words.size(); ++j)
        if (words[j] == option && (j == 0 || words[j - 1] == u',') && (j + 1 == words.size() || words[j + 1] == u','))
            return true;
    return false;
}

std::optional<SetSwitch> ReadSetSwitch(QStringView text, const std::vector<TsqlToken>& tokens, size_t k)
{
    SetSwitch out;
    for (; k < tokens.size(); ++k) {
        const TsqlToken& t = tokens[k];
        const QString word = text.mid(t.begin, t.end - t.begin).toString().toUpper();
        const bool first = out.words.isEmpty();
        if (t.kind == TsqlToken::Word && !first && (word == QLatin1String("ON") || word == QLatin1String("OFF"))) {
            out.on = word == QLatin1String("ON");
            out.end = k + 1;
            return out;
        }
        const bool name = t.kind == TsqlToken::Word || (t.kind == TsqlToken::QuotedName && !first);
        const bool between = t.kind == TsqlToken::Symbol && !first && (word == QLatin1String(",") || word == QLatin1String("."));
        if (!name && !between)
            return std::nullopt;
        out.words << word;
    }
    return std::nullopt;
}

std::vector<SessionSet> SessionSetStatements(const QString& batch)
{
    std::vector<TsqlToken> raw;
    std::vector<Token> tokens;
    if (!TsqlTokens(batch, raw)) // something not closed: the server refused the batch
        return {};
    tokenize(batch, raw, tokens);
    if (tokens.empty())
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
            const std::optional<SetSwitch> sw = ReadSetSwitch(batch, raw, tokens[i + 1].raw);
            if (!sw || sw->end != (end < tokens.size() ? tokens[end].raw : raw.size()))
                return {};
            options = sw->words;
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
