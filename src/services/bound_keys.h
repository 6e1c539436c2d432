#pragma once
// Every key the program binds, in one place: the keys of the actions and shortcuts the main
// window holds (its menus and tool bars, the editor popup, the user commands and their copies in
// the object lists, every open window's own keys), and the keys each kind of window takes for
// itself, declared beside the code that binds them and known whether or not such a window is
// open, each as its settings text (`ShortCutToText`). A page that assigns a key (the key pages of
// the options dialogs, the user-command editor) asks this before it takes one: a key bound twice
// in one window runs neither command, and a command given a key a window takes for itself takes
// it from that window.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QAction;
class QObject;

namespace qv {

// How many of an action's keys the asking page sets itself (they are compared apart):
// 0 none, 1 the first (a fixed second key still counts), -1 all of them.
using OwnKeys = std::function<int(const QAction*)>;

// Declares the keys of a kind of window: a static object in the file that binds them, whose
// code takes the keys from the same list.
class WindowKeysDeclaration {
public:
    WindowKeysDeclaration(const char* kind, QList<QKeySequence> (*keys)());
};

// Each of `keys` with the modifiers `always` and every combination of the modifiers `any`.
QList<QKeySequence> KeysWithModifiers(std::initializer_list<Qt::Key> keys, Qt::KeyboardModifiers always,
                                      Qt::KeyboardModifiers any);

// A kind of window, by the name it was declared with, and the keys it takes for itself as
// settings texts.
struct WindowKindKeys {
    QString kind;
    QStringList keys;
};
// Every declared kind's keys, read from the declarations once, on first use (they are all made
// before main).
const QList<WindowKindKeys>& DeclaredWindowKeys();

// The keys bound under `owner` (the main window), those the page owns left out, and every key a
// kind of window takes for itself.
QStringList KeysBound(const QObject* owner, const OwnKeys& own = {});

} // namespace qv
