#pragma once
// The name a definition window addresses its object by, read from a box of its name panel. An
// object that exists is named by the catalog's name, exactly: the window was opened with it and
// the panel is closed to edits then, so the box holds it as the catalog gave it (" r" and "r" are
// two roles). A new object is named as the user typed it, the blanks at its end dropped
// (`TypedName`).
#include "services/qvform.h"
#include "services/qvstrings.h"

namespace qv {

inline QString NameInWindow(const TqvForm& window, const QString& boxText)
{
    return window.IsNew() ? TypedName(boxText) : boxText;
}

} // namespace qv
