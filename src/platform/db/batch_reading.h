#pragma once
// What a batch's text says of the session's transaction, read by the T-SQL tokens
// (platform/tsql_tokens) as the server reads the batch: words in comments and strings are none.
// The state itself is the server's answer after each batch; this says only what must be known
// before the answer comes.
#include <QString>

namespace qv::db {

// True when the batch says BEGIN [DISTRIBUTED] TRAN[SACTION], COMMIT, ROLLBACK or SAVE
// TRAN[SACTION]: the transaction counts as open until the server's answer is read (a link lost
// meanwhile may have taken one with it).
bool SaysTransaction(const QString& sql);

} // namespace qv::db
