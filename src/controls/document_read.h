#pragma once
// The read of a QVDOC file (a user command, a report definition) that an editor window shows.
#include <functional>

namespace qv {

// Runs read. A file whose format cannot be read shows QvDocFormatMessage() in an error box, any
// other failure goes to HandleException. False when read failed (the user has been told).
bool ReadDocumentShown(const std::function<void()>& read);

} // namespace qv
