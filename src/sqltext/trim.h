#pragma once
// The trimming rule of the text engine, shared with the rest of the program through
// services/qvstrings.h.
#include <QString>
#include <QStringView>

namespace qv {

// Removes tab, LF, CR and space (only those) from both ends.
QString TrimWhiteSpace(QStringView text);

} // namespace qv
