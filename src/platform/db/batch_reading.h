#pragma once
// What a batch's text says of the session's transaction, read by the T-SQL tokens
// (platform/tsql_tokens) as the server reads the batch: words in comments and strings are none.
// The state itself is the server's answer after each batch; this says only what must be known
// before the answer comes.
#include <QString>
#include <QStringList>

namespace qv::db {

// True when the batch says BEGIN [DISTRIBUTED] TRAN[SACTION], COMMIT, ROLLBACK or SAVE
// TRAN[SACTION]: the transaction counts as open until the server's answer is read (a link lost
// meanwhile may have taken one with it).
bool SaysTransaction(const QString& sql);

// The transaction words a batch holds, read as SaysTransaction reads them: BEGIN [DISTRIBUTED]
// TRAN[SACTION], COMMIT, ROLLBACK, SAVE TRAN[SACTION] (COMMIT and ROLLBACK in any form: WORK, a
// name, none). Where they stand (a branch that did not run, after the batch's failure) is not
// read: a word says only that the batch may have done it.
struct TransactionWords {
    bool begin = false;
    bool commit = false;
    bool rollback = false;
    bool save = false;
    bool any() const { return begin || commit || rollback || save; }
    // The batch may have ended a transaction by a word of its own.
    bool ends() const { return commit || rollback; }
};
TransactionWords ReadTransactionWords(const QString& sql);

// True when the batch is one SELECT (WITH … SELECT among them), or a lone USE, after at most
// one leading "use name": a batch that can neither begin nor end a transaction while
// IMPLICIT_TRANSACTIONS is off (a function cannot, and SELECT fires no trigger). Any word that
// begins a statement which could (EXEC, a transaction word, SET, a change of data or of the
// catalog …) makes it false, wherever it stands; so does a text the reading cannot close.
bool ReadsOnly(const QString& sql);

// True when a SET of the batch switches IMPLICIT_TRANSACTIONS or ANSI_DEFAULTS (which switches
// it) on, whatever else the SET names, or the value cannot be read (a SET left without ON or
// OFF, a text the reading cannot close after such a word): from there on the batch's first
// statement that touches data begins a transaction.
bool SaysImplicitTransactions(const QString& sql);

// True when the batch, after at most one leading "use name", is a lone USE or begins with
// SELECT, INSERT, UPDATE, DELETE or WITH, and no word of it calls a procedure (EXEC, EXECUTE),
// says a transaction, IMPLICIT_TRANSACTIONS or ANSI_DEFAULTS (which switches it on): a batch that, when it succeeds, leaves the
// session's transaction as it found it (a trigger that would end or leave one fails its batch).
// False for a text the reading cannot close.
bool ReadsOrChangesRowsOnly(const QString& sql);

// True when a statement of the batch is DROP DATABASE [IF EXISTS] with `database` among the
// names it lists (a name quoted or bare, compared without regard to case: a way back into a
// database of that name might find it gone). False for a text the reading cannot close before
// the statement.
bool DropsDatabase(const QString& sql, const QString& database);

// The names the DROP DATABASE [IF EXISTS] statements of the batch list, each as the server reads
// it (a quoted name unquoted), in the order written; none for a text the reading cannot close
// before such a statement.
QStringList DroppedDatabases(const QString& sql);

} // namespace qv::db
