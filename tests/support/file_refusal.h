#pragma once
// Where the system refuses a new file: a test of a write failure needs the refusal's own errno.
#include <QString>

namespace qvtest {

// The errno with which the system refuses a new file beside `path` (a temporary file named after
// it is tried, and removed again when it was made); 0 when the system lets it be created.
int NewFileRefusal(const QString& path);

} // namespace qvtest
