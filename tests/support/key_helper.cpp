#include "support/key_helper.h"

#include <QApplication>

namespace qvtest {

bool pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    if (qt_sendShortcutOverrideEvent(w, 0, key, mods, text))
        return true;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    return false;
}

} // namespace qvtest
