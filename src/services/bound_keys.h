#pragma once
// Every key the program binds, in one place: the keys of the actions and shortcuts the main
// window holds (its menus and tool bars, the editor popup, the user commands and their copies in
// the object lists, every open window's own keys), each as its settings text
// (`ShortCutToText`). A page that assigns a key (the key pages of the options dialogs, the
// user-command editor) asks this before it takes one: a key bound twice in one window runs
// neither command.
#include <QStringList>

#include <functional>

class QAction;
class QObject;

namespace qv {

// How many of an action's keys the asking page sets itself (they are compared apart):
// 0 none, 1 the first (a fixed second key still counts), -1 all of them.
using OwnKeys = std::function<int(const QAction*)>;

// The keys bound under `owner` (the main window), those the page owns left out.
QStringList KeysBound(const QObject* owner, const OwnKeys& own = {});

} // namespace qv
