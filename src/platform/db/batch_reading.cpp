#include "platform/db/batch_reading.h"

#include "platform/tsql_tokens.h"

#include <algorithm>
#include <initializer_list>

namespace qv::db {

namespace {

bool IsWord(QStringView sql, const std::vector<TsqlToken>& tokens, size_t k, QLatin1String word)
{
    return k < tokens.size() && TsqlIsWord(sql, tokens[k], word);
}

// The batch's tokens as the server reads them; of a batch with something not closed, those
// before it (the server refuses such a batch).
std::vector<TsqlToken> BatchTokens(QStringView sql)
{
    std::vector<TsqlToken> tokens;
    TsqlTokens(sql, tokens);
    return tokens;
}

TransactionWords ReadTransactionWords(QStringView sql, const std::vector<TsqlToken>& tokens)
{
    const auto tran = [&](size_t k) {
        return IsWord(sql, tokens, k, QLatin1String("tran")) || IsWord(sql, tokens, k, QLatin1String("transaction"));
    };
    TransactionWords words;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (IsWord(sql, tokens, k, QLatin1String("commit")))
            words.commit = true;
        else if (IsWord(sql, tokens, k, QLatin1String("rollback")))
            words.rollback = true;
        else if (IsWord(sql, tokens, k, QLatin1String("begin"))
                 && (tran(k + 1) || (IsWord(sql, tokens, k + 1, QLatin1String("distributed")) && tran(k + 2))))
            words.begin = true;
        else if (IsWord(sql, tokens, k, QLatin1String("save")) && tran(k + 1))
            words.save = true;
    }
    return words;
}

bool SaysTransaction(QStringView sql, const std::vector<TsqlToken>& tokens)
{
    return ReadTransactionWords(sql, tokens).any();
}

// The words that begin a statement a lone SELECT must not hold: a call (a procedure may do
// anything), a transaction's, an option's, a change of rows (a trigger may end the transaction),
// of the catalog (a DDL trigger may), and the statements of control and cursors.
bool WordEndsReadsOnly(QStringView sql, const TsqlToken& t)
{
    static const char* const words[] = {
        "exec",     "execute", "begin",  "commit",   "rollback", "save",    "set",    "insert",  "update",
        "delete",   "merge",   "truncate", "create", "alter",    "drop",    "grant",  "revoke",  "deny",
        "enable",   "disable", "dbcc",   "bulk",     "kill",     "backup",  "restore", "checkpoint",
        "reconfigure", "shutdown", "open", "fetch",  "close",    "deallocate", "declare", "if",  "while",
        "goto",     "return",  "waitfor", "raiserror", "throw",  "print",   "use",    "receive", "send",
        "move",     "get",     "end",    "transaction", "tran",  "go"};
    if (t.kind != TsqlToken::Word)
        return false;
    for (const char* w : words)
        if (TsqlIsWord(sql, t, QLatin1String(w)))
            return true;
    return false;
}

bool IsOneOf(QStringView sql, const std::vector<TsqlToken>& tokens, size_t k, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (IsWord(sql, tokens, k, QLatin1String(w)))
            return true;
    return false;
}

// The batch's tokens, and where its first statement begins after one leading "use name" (the
// reads of another database begin so), ended by ";" or not: 0 without it, the tokens' count for
// a lone "use". False for an empty batch, one the reading cannot close, or a "use" that names no
// database.
bool StatementAfterUse(const QString& sql, std::vector<TsqlToken>& tokens, size_t& k)
{
    if (!TsqlTokens(sql, tokens) || tokens.empty())
        return false;
    k = 0;
    if (!IsWord(sql, tokens, 0, QLatin1String("use")))
        return true;
    if (tokens.size() < 2 || (tokens[1].kind != TsqlToken::Word && tokens[1].kind != TsqlToken::QuotedName))
        return false;
    k = 2;
    while (k < tokens.size() && tokens[k].kind == TsqlToken::Symbol && sql.at(tokens[k].begin) == QLatin1Char(';'))
        ++k;
    return true;
}

} // namespace

bool ReadsOrChangesRowsOnly(const QString& sql)
{
    std::vector<TsqlToken> tokens;
    size_t k = 0;
    if (!StatementAfterUse(sql, tokens, k))
        return false;
    if (k < tokens.size() && !IsOneOf(sql, tokens, k, {"select", "insert", "update", "delete", "with"}))
        return false;
    for (size_t i = k; i < tokens.size(); ++i)
        if (IsOneOf(sql, tokens, i, {"exec", "execute", "implicit_transactions", "ansi_defaults"}))
            return false;
    return !SaysTransaction(sql, tokens);
}

bool ReadsOnly(const QString& sql)
{
    std::vector<TsqlToken> tokens;
    size_t k = 0;
    if (!StatementAfterUse(sql, tokens, k))
        return false;
    if (k == tokens.size())
        return true;
    // "end" may close a CASE: it stands among the words only when no CASE is open.
    if (!IsOneOf(sql, tokens, k, {"select", "with"}))
        return false;
    int cases = 0;
    for (size_t i = k + 1; i < tokens.size(); ++i) {
        if (IsWord(sql, tokens, i, QLatin1String("case"))) {
            ++cases;
            continue;
        }
        if (cases > 0 && IsWord(sql, tokens, i, QLatin1String("end"))) {
            --cases;
            continue;
        }
        if (WordEndsReadsOnly(sql, tokens[i]))
            return false;
    }
    return true;
}

bool DropsDatabase(const QString& sql, const QString& database)
{
    if (database.isEmpty())
        return false;
    const QStringList dropped = DroppedDatabases(sql);
    return std::any_of(dropped.begin(), dropped.end(),
                       [&](const QString& name) { return name.compare(database, Qt::CaseInsensitive) == 0; });
}

QStringList DroppedDatabases(const QString& sql)
{
    // Most batches say no "drop": they are not read by the tokens for it.
    if (!sql.contains(QLatin1String("drop"), Qt::CaseInsensitive))
        return {};
    const std::vector<TsqlToken> tokens = BatchTokens(sql);
    const auto isName = [&](size_t k) {
        return k < tokens.size() && (tokens[k].kind == TsqlToken::Word || tokens[k].kind == TsqlToken::QuotedName);
    };
    const auto isComma = [&](size_t k) {
        return k < tokens.size() && tokens[k].kind == TsqlToken::Symbol && sql.at(tokens[k].begin) == QLatin1Char(',');
    };
    QStringList out;
    for (size_t k = 0; k + 2 < tokens.size(); ++k) {
        if (!IsWord(sql, tokens, k, QLatin1String("drop")) || !IsWord(sql, tokens, k + 1, QLatin1String("database")))
            continue;
        size_t n = k + 2;
        if (IsWord(sql, tokens, n, QLatin1String("if")) && IsWord(sql, tokens, n + 1, QLatin1String("exists")))
            n += 2;
        for (; isName(n); n += 2) {
            const TsqlToken& t = tokens[n];
            const QString name = t.kind == TsqlToken::QuotedName ? TsqlUnquoted(sql, t) : sql.mid(t.begin, t.end - t.begin);
            if (!name.isEmpty()) // "[]" or "" names no database: the server refuses it
                out << name;
            if (!isComma(n + 1))
                break;
        }
    }
    return out;
}

bool SaysImplicitTransactions(const QString& sql)
{
    // Most batches say neither word: they are not read by the tokens for it.
    if (!sql.contains(QLatin1String("implicit_transactions"), Qt::CaseInsensitive)
        && !sql.contains(QLatin1String("ansi_defaults"), Qt::CaseInsensitive))
        return false;
    std::vector<TsqlToken> tokens;
    // A text the reading cannot close is read as far as it goes; what follows is not known.
    const bool closed = TsqlTokens(sql, tokens);
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (!IsOneOf(sql, tokens, k, {"implicit_transactions", "ansi_defaults"}))
            continue;
        // SET a, b, c ON: the options of one SET, then its ON or OFF.
        size_t n = k + 1;
        while (n < tokens.size() && (tokens[n].kind == TsqlToken::Word || tokens[n].kind == TsqlToken::Symbol)
               && !IsOneOf(sql, tokens, n, {"on", "off"})
               && (tokens[n].kind == TsqlToken::Word || sql.at(tokens[n].begin) == QLatin1Char(',')))
            ++n;
        if (n == tokens.size() || IsWord(sql, tokens, n, QLatin1String("on")))
            return true;
    }
    return !closed;
}

bool SaysTransaction(const QString& sql)
{
    return SaysTransaction(sql, BatchTokens(sql));
}

TransactionWords ReadTransactionWords(const QString& sql)
{
    return ReadTransactionWords(sql, BatchTokens(sql));
}

} // namespace qv::db
