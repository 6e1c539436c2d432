#include "services/ended_transaction.h"

namespace qv {

QString TransactionEndedByErrorText(db::Connection::TransactionEnd end, const QString& changes)
{
    const bool undone = end == db::Connection::TransactionEnd::RolledBack;
    if (changes.isEmpty())
        return undone ? QStringLiteral("サーバーがこのエラーでトランザクションを終了し、その変更を取り消しました。")
                      : QStringLiteral("サーバーがこのエラーでトランザクションを終了しました。");
    return undone ? QStringLiteral("サーバーがこのエラーでトランザクションを終了したため、") + changes +
                        QStringLiteral("は取り消されています。")
                  : QStringLiteral("サーバーがこのエラーでトランザクションを終了しました。") + changes +
                        QStringLiteral("が確定されたか取り消されたかは分かりません。");
}

QString GoOnAfterEndedText(const QString& button, const QString& rest, bool newTransaction)
{
    return QStringLiteral("「") + button + QStringLiteral("」を選ぶと、") + rest +
           (newTransaction ? QStringLiteral("を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。")
                           : QStringLiteral("をトランザクションの外で行い、1 文ずつ確定します。"));
}

} // namespace qv
