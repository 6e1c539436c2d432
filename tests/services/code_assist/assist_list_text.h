#pragma once
// A completion list as the code assist tests compare it.
#include "services/code_assist.h"
#include "services/object_types.h"

#include <QStringList>

#include <optional>

namespace qvtest {

// The rows of a list of columns after "*" (a key column marked "+" when `keys`), "objects" for
// another list, "no list" for none.
inline QString ColumnsListed(const std::optional<qv::CodeAssistList>& l, bool keys = false)
{
    if (!l)
        return QStringLiteral("no list");
    if (l->kind != qv::CodeAssistList::Columns)
        return QStringLiteral("objects");
    QStringList out;
    for (size_t i = 1; i < l->rows.size(); ++i)
        out << l->rows[i].caption + (keys && l->rows[i].image == qv::ObjType::Index ? QStringLiteral("+") : QString());
    return out.join(u',');
}

} // namespace qvtest
