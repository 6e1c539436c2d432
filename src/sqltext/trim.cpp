/*
 * Narrows a view from both ends past tab, LF, CR and space, then copies the rest, so text of
 * blanks alone gives an empty string.
 */
#include "sqltext/trim.h"

namespace qv {

namespace {

bool isTrimBlank(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

} // namespace

QString TrimWhiteSpace(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isTrimBlank(text[b]))
        ++b;
    while (e > b && isTrimBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b).toString();
}

} // namespace qv
