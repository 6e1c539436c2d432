#include "objects/source_renamed.h"

#include "platform/exceptions.h"
#include "services/qvstrings.h"

namespace qv::renamed {

void RefuseUnqualified(const QString& schema, const QString& name, const QStringList& script, QLatin1String kind,
                       const QString& kindText)
{
    const std::optional<source::ModuleName> created = source::CreatedObject(script.join(QLatin1Char('\n')), {kind});
    if (!created || !created->schema.isEmpty() || created->name == name)
        return;
    throw Exception(QStringLiteral("スクリプトの CREATE %1 が新しい名前 %2 にスキーマを付けていないため、%3を作成するスキーマが決まりません。\r\n"
                                   "%4.%2 のようにスキーマを付けてください。\r\nオブジェクトは変更されていません。")
                        .arg(kind, QuoteIdentifier(created->name, true), kindText, QuoteIdentifier(schema, true)));
}

} // namespace qv::renamed
