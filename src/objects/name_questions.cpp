#include "objects/name_questions.h"

#include "connection/object_session.h"
#include "platform/exceptions.h"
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
            // The question answers one row of 1 or 0; anything else is no answer, and a guess
            // either way would pair a principal with another's settings or part it from its own.
            const QString answer = rows.size() == 1 && rows.front().size() == 1 ? rows.front().front().trimmed() : QString();
            if (answer != QLatin1String("1") && answer != QLatin1String("0"))
                throw EDatabaseError(QStringLiteral("サーバーは「%1」と「%2」が同じ名前かどうかに答えませんでした。").arg(pair.a, pair.b));
            names.Answer(pair, answer == QLatin1String("1"));
        }
        read();
    }
}

} // namespace qv
