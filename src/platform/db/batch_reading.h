#pragma once
// What a batch's text means for the session's transaction, read by the T-SQL tokens
// (platform/tsql_tokens) as the server reads the batch: words in comments and strings are none.
#include <QString>

#include <optional>

namespace qv::db {

// True when a batch's text may begin or end a transaction: it says so ("begin tran", "commit",
// "rollback", "save tran") or it calls code that may ("exec", "execute", or a bare procedure
// name as the batch's first statement). The connection then asks the server (@@trancount)
// whether one is open; a false hit costs one round trip, a miss would lose the transaction.
bool ChangesTransaction(const QString& sql);

// True when the batch says BEGIN [DISTRIBUTED] TRAN[SACTION], COMMIT, ROLLBACK or SAVE
// TRAN[SACTION].
bool SaysTransaction(const QString& sql);

// What the batch leaves IMPLICIT_TRANSACTIONS at (SET IMPLICIT_TRANSACTIONS or ANSI_DEFAULTS ON or
// OFF, alone or in a list of options; the last one counts); nothing when it switches neither.
std::optional<bool> ImplicitTransactionsSwitch(const QString& sql);

} // namespace qv::db
