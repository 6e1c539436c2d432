#pragma once
// Room for the option dialogs on a small screen: their pages scroll, and the dialog opens at its
// whole size where that fits, cut to the main window (and the screen) where it does not, with the
// OK / キャンセル row always shown (DialogRoom, services/window_room.h).
#include "services/window_room.h"

class QTabWidget;
class QWidget;

namespace qv {

// Puts every page of `pages` into a scroll area of its own (tab captions, order, visibility and
// the current page kept): the page keeps its least size and scrolls when the dialog is smaller.
void ScrollPages(QTabWidget* pages);

} // namespace qv
