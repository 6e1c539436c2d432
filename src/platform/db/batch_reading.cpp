#include "platform/db/batch_reading.h"

#include "platform/tsql_tokens.h"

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

bool SaysTransaction(QStringView sql, const std::vector<TsqlToken>& tokens)
{
    const auto tran = [&](size_t k) {
        return IsWord(sql, tokens, k, QLatin1String("tran")) || IsWord(sql, tokens, k, QLatin1String("transaction"));
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (IsWord(sql, tokens, k, QLatin1String("commit")) || IsWord(sql, tokens, k, QLatin1String("rollback")))
            return true;
        if (IsWord(sql, tokens, k, QLatin1String("begin"))
            && (tran(k + 1) || (IsWord(sql, tokens, k + 1, QLatin1String("distributed")) && tran(k + 2))))
            return true;
        if (IsWord(sql, tokens, k, QLatin1String("save")) && tran(k + 1))
            return true;
    }
    return false;
}

} // namespace

bool SaysTransaction(const QString& sql)
{
    return SaysTransaction(sql, BatchTokens(sql));
}

} // namespace qv::db
