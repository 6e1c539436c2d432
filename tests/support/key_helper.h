#pragma once
// A key pressed as the window system delivers it: the shortcut map sees it first (a command's
// shortcut fires and the widget gets nothing), then the widget gets the press and the release.
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QWidget>

// Exported by Qt GUI: offers a key to the shortcut map of the application as a real key press
// would; answers whether a shortcut took it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

namespace qvtest {

// Returns true when a shortcut took the key.
bool pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString());

// Replaces the line edit's text as the user does: the box focused, its text selected and
// deleted, then each character of text pressed as a key.
void typeAfresh(QLineEdit* box, const QString& text);

// Lets go of the modifier keys the application holds as pressed (a key offered with Ctrl leaves
// Ctrl held for every later click, which then toggles a list's selection). pressKey calls it.
void releaseModifiers();

} // namespace qvtest
