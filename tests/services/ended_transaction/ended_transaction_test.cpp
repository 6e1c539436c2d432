#include <gtest/gtest.h>

#include "services/ended_transaction.h"

using namespace qv;

namespace {

using End = db::Connection::TransactionEnd;

// What going on after a transaction the server ended does, for each state the session can be
// in afterwards: the box never promises a commit per statement where IMPLICIT_TRANSACTIONS would
// hold the next change open, and never a new transaction where the session keeps none.
TEST(EndedTransaction, GoingOnSaysWhereTheRestRunsInTheSessionsState)
{
    struct Case {
        bool newTransaction;
        bool implicitTransactions;
        const char* text;
    };
    const Case cases[] = {
        {true, false, "「継続」を選ぶと、残りのバッチの実行を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。"},
        {true, true, "「継続」を選ぶと、残りのバッチの実行を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。"},
        {false, false, "「継続」を選ぶと、残りのバッチの実行をトランザクションの外で行い、1 文ずつ確定します。"},
        {false, true,
         "「継続」を選ぶと、残りのバッチの実行を終了したトランザクションの外で行います。IMPLICIT_TRANSACTIONS がオンのため、"
         "データを変更する最初の文が新しいトランザクションを開始し、その変更は COMMIT するまで確定されません。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoOnAfterEndedText(QStringLiteral("継続"), QStringLiteral("残りのバッチの実行"), c.newTransaction,
                                     c.implicitTransactions),
                  QString::fromUtf8(c.text))
            << c.newTransaction << c.implicitTransactions;
}

// Only a rollback the server is known to have made says the changes are gone; every other end
// says that nobody knows whether they were committed.
TEST(EndedTransaction, WhatBecameOfTheChangesIsSaidOnlyWhereKnown)
{
    const QString rows = QStringLiteral("前回の確定の後に登録した 19 件のデータ");
    EXPECT_EQ(TransactionEndedByErrorText(End::RolledBack, rows),
              QStringLiteral("サーバーがこのエラーでトランザクションを終了したため、前回の確定の後に登録した 19 件のデータは取り消されています。"));
    for (End end : {End::Ended, End::MaybeEnded, End::EndedInBatch}) {
        const QString text = TransactionEndedByErrorText(end, rows);
        EXPECT_TRUE(text.contains(QStringLiteral("確定されたか取り消されたかは分かりません"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("取り消されています"))) << qPrintable(text);
        // Only an end the server is known to have made is said to be the server's.
        EXPECT_EQ(text.startsWith(QStringLiteral("サーバーがこのエラーでトランザクションを終了しました。")), end == End::Ended)
            << qPrintable(text);
    }
}

} // namespace
