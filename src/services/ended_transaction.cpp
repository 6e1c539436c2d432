#include "services/ended_transaction.h"

namespace qv {

QString TransactionEndedByErrorText(db::Connection::TransactionEnd end, const QString& changes)
{
    using End = db::Connection::TransactionEnd;
    const bool undone = end == End::RolledBack;
    // Where the batch's own COMMIT or ROLLBACK may have ended it, or it may not have been open at
    // all, only that none is open now is known.
    const bool byServer = end == End::RolledBack || end == End::Ended;
    const QString head = byServer ? QStringLiteral("サーバーがこのエラーでトランザクションを終了しました。")
                                  : QStringLiteral("このエラーの後、トランザクションは開いていません。");
    if (changes.isEmpty())
        return undone ? QStringLiteral("サーバーがこのエラーでトランザクションを終了し、その変更を取り消しました。") : head;
    return undone ? QStringLiteral("サーバーがこのエラーでトランザクションを終了したため、") + changes +
                        QStringLiteral("は取り消されています。")
                  : head + changes + QStringLiteral("が確定されたか取り消されたかは分かりません。");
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
