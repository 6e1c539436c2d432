#pragma once
// The rule of every run of the program's own batches (the generator's rows, a script in the
// execution window, a list of deletes): after an error with which the server ended the
// transaction the run relied on (db::Connection::LastBatchEndedTransaction), nothing more of the
// run is sent unless the user chooses it in that error's box, whose default is to stop. These
// texts go into that box and into the run's log: what is known of the changes the transaction
// held, and what going on would do. A count of committed changes is only what a COMMIT the
// server confirmed covered.
#include "platform/db/connection.h"

#include <QString>

namespace qv {

// "The server ended the transaction with this error", then what became of `changes` (a noun
// phrase such as "前回の確定の後に登録した 19 件のデータ"; empty: nothing is said of them):
// undone when the server is known to roll back with the error (TransactionEnd::RolledBack),
// else committed or undone, which is not known. Where the failed batch's own COMMIT or ROLLBACK
// may have ended it (EndedInBatch), or one may not have been open (MaybeEnded), it says only
// that none is open after the error, not that the server ended it.
QString TransactionEndedByErrorText(db::Connection::TransactionEnd end, const QString& changes = {});
// What the answer `button` (はい, 継続) does to `rest` (a noun phrase: "残りのデータの登録"):
// it runs in a new transaction without the ended one's changes, or, when the session holds none
// (automatic transactions off), outside any transaction, each statement committed on its own;
// or, under IMPLICIT_TRANSACTIONS (`implicitTransactions`), outside the ended one, the first
// statement that changes data beginning a new one that stays open until a COMMIT.
QString GoOnAfterEndedText(const QString& button, const QString& rest, bool newTransaction,
                           bool implicitTransactions = false);

} // namespace qv
