#pragma once
// Room for the option dialogs on a small screen: their pages scroll, and the dialog opens at its
// whole size where that fits, cut to the main window (and the screen) where it does not, with the
// OK / キャンセル row always shown.
#include <QSize>

class QTabWidget;
class QWidget;

namespace qv {

// Puts every page of `pages` into a scroll area of its own (tab captions, order, visibility and
// the current page kept): the page keeps its least size and scrolls when the dialog is smaller.
void ScrollPages(QTabWidget* pages);

// `full` cut to the room the dialog has: the window of `parent` (its frame, less a margin for the
// dialog's own frame) and the screen's free area; `full` as it is without either.
QSize DialogRoom(const QWidget* parent, QSize full);

} // namespace qv
