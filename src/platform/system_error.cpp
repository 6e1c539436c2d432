/*
 * Turns an errno or a reported error text into a message with a Japanese cause sentence before the
 * system's wording; both overloads search one table, by number or by the text strerror gives for
 * each number.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace qv {

namespace {

struct Cause {
    int number;
    const char* sentence;
};

const Cause kCauses[] = {
    {EACCES, "アクセスする権限がありません。"},
    {EPERM, "アクセスする権限がありません。"},
    {ENOSPC, "ディスクの空き容量が足りません。"},
    {EDQUOT, "ディスクの空き容量が足りません。"},
    {EROFS, "読み取り専用のファイルシステムです。"},
    {ENOENT, "ファイルまたはフォルダが見つかりません。"},
    {ENOTDIR, "ファイルまたはフォルダが見つかりません。"},
    {EBUSY, "ファイルが使用中です。"},
    {ETXTBSY, "ファイルが使用中です。"},
};

const char* sentenceOf(int errorNumber)
{
    for (const Cause& c : kCauses)
        if (c.number == errorNumber)
            return c.sentence;
    return nullptr;
}

// strerror may overwrite its buffer on a later call, so the text is copied into a QString at once.
QString systemText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

QString joined(const char* sentence, const QString& text)
{
    return QString::fromUtf8(sentence) + QStringLiteral("(") + text + QStringLiteral(")");
}

} // namespace

QString SystemErrorText(int errorNumber)
{
    const char* sentence = sentenceOf(errorNumber);
    return sentence ? joined(sentence, systemText(errorNumber)) : systemText(errorNumber);
}

QString SystemErrorText(const QString& text)
{
    for (const Cause& c : kCauses) {
        if (text.contains(QString::fromUtf8(c.sentence)))
            return text;
    }
    for (const Cause& c : kCauses) {
        const QString own = systemText(c.number);
        // Every string ends with the empty string, so a blank system text must not be compared.
        // Any prefix stays inside the parentheses: "a: Permission denied" becomes the EACCES
        // sentence plus "(a: Permission denied)".
        if (!own.isEmpty() && text.endsWith(own))
            return joined(c.sentence, text);
    }
    return text;
}

} // namespace qv
