#include "objects/source_renamed.h"

#include "platform/exceptions.h"
#include "services/qvstrings.h"

namespace qv::renamed {

namespace {
std::optional<source::ModuleName> Created(const QStringList& script, QLatin1String kind)
{
    return source::CreatedObject(script.join(QLatin1Char('\n')), {kind});
}
} // namespace

source::ModuleName After(const QString& schema, const QString& name, const QStringList& script, QLatin1String kind)
{
    source::ModuleName after{schema, name};
    if (const std::optional<source::ModuleName> created = Created(script, kind)) {
        after.name = created->name;
        if (!created->schema.isEmpty())
            after.schema = created->schema;
    }
    return after;
}

void RefuseUnqualified(const QString& schema, const QString& name, const QStringList& script, QLatin1String kind,
                       const QString& kindText)
{
    const std::optional<source::ModuleName> created = Created(script, kind);
    if (!created || !created->schema.isEmpty() || created->name == name)
        return;
    throw Exception(QStringLiteral("スクリプトの CREATE %1 が新しい名前 %2 にスキーマを付けていないため、%3を作成するスキーマが決まりません。\r\n"
                                   "%4.%2 のようにスキーマを付けてください。\r\nオブジェクトは変更されていません。")
                        .arg(kind, QuoteIdentifier(created->name, true), kindText, QuoteIdentifier(schema, true)));
}

} // namespace qv::renamed
