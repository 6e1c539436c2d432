#include "platform/db/batch_reading.h"

#include "platform/db/session_settings.h"
#include "platform/tsql_tokens.h"

#include <QSet>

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

bool ChangesTransaction(const QString& sql)
{
    // Words of a transaction, or a call of code that may begin or end one (a procedure, dynamic
    // SQL); a false hit costs one more round trip only.
    const std::vector<TsqlToken> tokens = BatchTokens(sql);
    if (SaysTransaction(sql, tokens))
        return true;
    for (size_t k = 0; k < tokens.size(); ++k)
        if (IsWord(sql, tokens, k, QLatin1String("exec")) || IsWord(sql, tokens, k, QLatin1String("execute")))
            return true;
    // The first statement of a batch may call a procedure by its bare name ("sp_who",
    // "dbo.p 1", "[受注].[登録]"): a first word that opens no other statement.
    if (tokens.empty())
        return false;
    const TsqlToken& first = tokens.front();
    if (first.kind == TsqlToken::QuotedName)
        return true;
    if (first.kind != TsqlToken::Word || sql[first.begin] == u'#')
        return false;
    // Words that open a statement of their own; any other first word is taken for a procedure.
    static const QSet<QString> statements = {
        QStringLiteral("select"),     QStringLiteral("insert"),     QStringLiteral("update"),    QStringLiteral("delete"),
        QStringLiteral("merge"),      QStringLiteral("with"),       QStringLiteral("set"),       QStringLiteral("use"),
        QStringLiteral("declare"),    QStringLiteral("print"),      QStringLiteral("if"),        QStringLiteral("while"),
        QStringLiteral("begin"),      QStringLiteral("create"),     QStringLiteral("alter"),     QStringLiteral("drop"),
        QStringLiteral("truncate"),   QStringLiteral("grant"),      QStringLiteral("revoke"),    QStringLiteral("deny"),
        QStringLiteral("raiserror"),  QStringLiteral("throw"),      QStringLiteral("waitfor"),   QStringLiteral("return"),
        QStringLiteral("dbcc"),       QStringLiteral("backup"),     QStringLiteral("restore"),   QStringLiteral("bulk"),
        QStringLiteral("open"),       QStringLiteral("fetch"),      QStringLiteral("close"),     QStringLiteral("deallocate"),
        QStringLiteral("checkpoint"), QStringLiteral("reconfigure"), QStringLiteral("kill"),     QStringLiteral("readtext"),
        QStringLiteral("writetext"),  QStringLiteral("updatetext"), QStringLiteral("enable"),    QStringLiteral("disable"),
        QStringLiteral("go"),         QStringLiteral("shutdown"),   QStringLiteral("setuser"),   QStringLiteral("revert"),
        QStringLiteral("receive"),    QStringLiteral("send"),       QStringLiteral("get"),       QStringLiteral("move"),
        QStringLiteral("end"),        QStringLiteral("break"),      QStringLiteral("continue"),  QStringLiteral("goto"),
        QStringLiteral("add"),        QStringLiteral("load"),       QStringLiteral("dump")};
    return !statements.contains(sql.mid(first.begin, first.end - first.begin).toLower());
}

std::optional<bool> ImplicitTransactionsSwitch(const QString& sql)
{
    // The last switch of the batch counts; ANSI_DEFAULTS sets IMPLICIT_TRANSACTIONS too. Each
    // SET with its list of options, as the session's settings read it.
    std::optional<bool> on;
    const std::vector<TsqlToken> tokens = BatchTokens(sql);
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (!IsWord(sql, tokens, k, QLatin1String("set")))
            continue;
        const std::optional<SetSwitch> sw = ReadSetSwitch(sql, tokens, k + 1);
        if (sw && (sw->switches(QLatin1String("IMPLICIT_TRANSACTIONS")) || sw->switches(QLatin1String("ANSI_DEFAULTS"))))
            on = sw->on;
    }
    return on;
}

} // namespace qv::db
