#pragma once
// The server's word on near-twin names (principal::NameRule): a window runs its window-free
// readers through ReadWithAnswers, which asks the server each pair of names the readers could not
// decide alone and reads again with the answers, before anything is sent.
#include "objects/principal_script.h"

#include <functional>

namespace qv {

class TObjectSession;

// The question for a pair of `scope` (SameNameQuestion): in the server's scope ("") master's
// collation, asked through master's sp_executesql; in a database, through that database's. On
// Azure SQL Database a connection is in one database (the login window's in master) and a call
// into another is refused: the question is asked on the connection as it is.
QString NameQuestion(const QString& scope, bool azure);

// Runs `read` (readers comparing names by `names`); while they ask of pairs the rule has no answer
// for, asks the server each such pair once (the two names as parameters), gives the answers to
// the rule and runs `read` again. The pairs are finite and each is asked once, so it ends. A
// question the server does not answer (a lost link, an error, or no single 1 or 0) stops with its
// message or one naming the pair: the exception goes on to the caller before anything else is sent.
void ReadWithAnswers(TObjectSession& session, bool azure, principal::NameRule& names, const std::function<void()>& read);

} // namespace qv
