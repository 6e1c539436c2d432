#pragma once
// Errors a catch site does not show to the user. Such a site says in a comment why dropping the
// error is right and reports it here: the message goes to the program's standard error output
// and is counted, so that a walk of the program can fail on any error dropped while it drives
// the windows.
#include <QString>
#include <QStringList>
#include <exception>

namespace qv {

// Records an error a catch site drops: where (a short site name) and the error's text.
void DropError(const char* where, const QString& message);
// The same for a std::exception (qv::Exception keeps its text as UTF-8 in what()).
void DropError(const char* where, const std::exception& e);

// What was dropped so far in this process ("where: message"), and a reset for tests.
QStringList DroppedErrors();
void ClearDroppedErrors();

} // namespace qv
