#pragma once
// The schema and name the source page's script of a sequence or synonym window leaves an existing
// object under, read without any window: those its CREATE of the kind names, as the server reads
// them, so that a change of letter case alone is another name; and the one rename that cannot be
// carried: a new name with no schema, which the server puts in the user's default schema.
#include "connection/source_text.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace qv::renamed {

// The schema and name the script's first CREATE of `kind` ("SEQUENCE", "SYNONYM") names; the
// object's own `schema` where it names none, and both of the object's own where it creates none.
source::ModuleName After(const QString& schema, const QString& name, const QStringList& script, QLatin1String kind);

// Raises Exception (nothing is sent) when the script creates the object under another name than
// `name` without naming a schema: the server would put it in the default schema of the user, which
// may be another than `schema`, and what the drop took could not follow it. `kindText` names the
// kind in the message ("シーケンス", "シノニム").
void RefuseUnqualified(const QString& schema, const QString& name, const QStringList& script, QLatin1String kind,
                       const QString& kindText);

} // namespace qv::renamed
