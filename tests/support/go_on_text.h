#pragma once
// What the SQL window's box of a failure says going on would do, written out as the user reads
// it: in the next transaction the session keeps (AutoTran), outside the ended one under
// IMPLICIT_TRANSACTIONS, or outside any transaction.
#include <QString>

inline QString SqlWindowGoOnText(bool newTransaction, bool implicitTransactions = false)
{
    if (newTransaction)
        return QStringLiteral("「処理を続行する」を選ぶと、以降のバッチの実行を新しいトランザクションで行います"
                              "（終了したトランザクションの変更は含まれません）。");
    if (implicitTransactions)
        return QStringLiteral("「処理を続行する」を選ぶと、以降のバッチの実行を終了したトランザクションの外で行います。"
                              "IMPLICIT_TRANSACTIONS がオンのため、データを変更する最初の文が新しいトランザクションを開始し、"
                              "その変更は COMMIT するまで確定されません。");
    return QStringLiteral("「処理を続行する」を選ぶと、以降のバッチの実行をトランザクションの外で行い、1 文ずつ確定します。");
}
