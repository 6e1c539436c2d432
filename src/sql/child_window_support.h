#pragma once
// What the SQL window, the script runner and the stored-program runner share as child windows
// of the main window: their size kept under their settings key, and files dropped on them.
#include <QStringList>

class QDragEnterEvent;
class QDropEvent;

namespace qv {

class TqvForm;
class TqvRegistry;

// Opens the window's settings key for reading and sizes the window from its "Width" and
// "Height" (the current size where one is missing); false, with nothing changed, when the key
// is not there. The caller reads its further values from `reg`.
bool ReadWindowSize(TqvForm& form, TqvRegistry& reg, const QString& key);
// Opens the window's settings key, creating it, and writes "Width" and "Height" when the
// window is neither maximized nor minimized; false when the key cannot be opened. The caller
// writes its further values to `reg`.
bool WriteWindowSize(const TqvForm& form, TqvRegistry& reg, const QString& key);

// Accepts a drag that carries files.
void AcceptFileDrag(QDragEnterEvent* e);
// The local files of a drop, in the drop's order; with maxLength given, paths longer than
// that are left out.
QStringList DroppedFiles(const QDropEvent* e, qsizetype maxLength = -1);

} // namespace qv
