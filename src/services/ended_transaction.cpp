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

QString GoOnAfterEndedText(const QString& button, const QString& rest, bool newTransaction, bool implicitTransactions)
{
    const QString head = QStringLiteral("「") + button + QStringLiteral("」を選ぶと、") + rest;
    if (newTransaction)
        return head + QStringLiteral("を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。");
    if (implicitTransactions)
        return head + QStringLiteral("を終了したトランザクションの外で行います。IMPLICIT_TRANSACTIONS がオンのため、"
                                     "データを変更する最初の文が新しいトランザクションを開始し、その変更は COMMIT するまで確定されません。");
    return head + QStringLiteral("をトランザクションの外で行い、1 文ずつ確定します。");
}

} // namespace qv
