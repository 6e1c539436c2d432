#include "objects/name_questions.h"

#include "connection/object_session.h"
#include "services/qvstrings.h"

namespace qv {

QString NameQuestion(const QString& scope, bool azure)
{
    if (azure)
        return SameNameQuestion();
    return SameNameQuestion(scope.isEmpty() ? QStringLiteral("master") : scope);
}

void ReadWithAnswers(TObjectSession& session, bool azure, principal::NameRule& names, const std::function<void()>& read)
{
    read();
    for (QList<principal::NamePair> asked = names.TakeAsked(); !asked.isEmpty(); asked = names.TakeAsked()) {
        for (const principal::NamePair& pair : asked) {
            const QList<QStringList> rows = session.OpenRows(NameQuestion(pair.scope, azure), {pair.a, pair.b});
            names.Answer(pair, rows.value(0).value(0).trimmed() == QLatin1String("1"));
        }
        read();
    }
}

} // namespace qv
