#pragma once
// Where a window opens and how large, so that it is whole on a small screen: a window that
// opens at the mouse pointer, a dialog whose options scroll below a size that fits. (Defined with
// the other user-interface helpers, ui_helpers.cpp.)
#include <QPoint>
#include <QSize>

class QWidget;

namespace qv {

// A window that opens at the mouse pointer (the tables-and-columns browser, the table chooser):
// its frame's top left corner a title bar's height above and left of the pointer, at its present
// size, then moved (and made smaller where the screen is smaller) so that the whole window with
// its title bar and frame lies on the free area of the pointer's screen.
void PlaceAtPointer(QWidget* window);

// A shown window put with its frame's top left corner at `at`, then moved (and made smaller
// where the screen is smaller) so that the whole window with the frame it has lies on the free
// area of its screen.
void PlaceOnScreen(QWidget* window, QPoint at);

// The size a dialog opens at: `full` cut to the room it has, the window of `parent` (its frame,
// less a margin for the dialog's own frame) and the screen's free area; `full` as it is without
// either.
QSize DialogRoom(const QWidget* parent, QSize full);

} // namespace qv
