#pragma once
// The statement as the session receives it, for fixture rules and for comparing the recorded
// statements with a statement unit's text: every ":name" marker becomes "?" by the program's own
// parameter rule (string literals, quoted names, comments and "::" are passed over), and CR LF
// becomes LF as the scripted session records it.
#include "platform/db/sql_params.h"

#include <QString>

namespace qvtest {

inline QString AsSent(const QString& sql)
{
    QString text = qv::db::parseParams(sql).text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace qvtest
