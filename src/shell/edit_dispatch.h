#pragma once
// The edit commands of the main window (undo, redo, cut, copy, paste, delete, select all)
// reach the focused control through this file. Standard Qt editors (line edits, editable
// combo boxes, plain and rich text edits, item views) and the grids (the data grids copy, paste,
// clear and select their records; the string grid copies its cells) are served here; the SQL
// editor and the list boxes implement EditTarget (services/edit_target.h).
#include "services/edit_target.h"

class QWidget;

namespace qv {

// Sends the command to w: its EditTarget first, then the standard editors. Returns whether
// someone handled it. A null w does nothing.
bool sendEditCommand(QWidget* w, EditCommand cmd);

// Whether w refuses changes: a read-only SQL editor, line edit, text edit or in-cell editor, a
// combo box that cannot be typed into, a data grid whose current cell cannot be changed.
bool isReadOnlyEditTarget(QWidget* w);

} // namespace qv
