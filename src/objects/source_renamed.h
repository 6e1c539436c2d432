#pragma once
// The one rename by a sequence's or synonym's source page that cannot be carried: a new name with
// no schema, which the server puts in the user's default schema.
#include "connection/source_text.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace qv::renamed {

// Raises Exception (nothing is sent) when the script creates the object under another name than
// `name` without naming a schema: the server would put it in the default schema of the user, which
// may be another than `schema`, and what the drop took could not follow it. `kindText` names the
// kind in the message ("シーケンス", "シノニム").
void RefuseUnqualified(const QString& schema, const QString& name, const QStringList& script, QLatin1String kind,
                       const QString& kindText);

} // namespace qv::renamed
