#include "support/key_helper.h"

#include <QApplication>

namespace qvtest {

bool pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    if (qt_sendShortcutOverrideEvent(w, 0, key, mods, text)) {
        if (mods != Qt::NoModifier)
            releaseModifiers();
        return true;
    }
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    if (mods != Qt::NoModifier)
        releaseModifiers();
    return false;
}

void releaseModifiers()
{
    if (QGuiApplication::keyboardModifiers() == Qt::NoModifier)
        return;
    // The application takes its modifier state from the key events it delivers: a key without
    // modifiers, offered to a widget of its own, sets it back to none.
    QWidget target;
    for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_unknown, Qt::NoModifier);
        QApplication::sendEvent(&target, &key);
    }
}

void typeAfresh(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    pressKey(box, Qt::Key_Delete);
    for (const QChar c : text)
        pressKey(box, Qt::Key_unknown, Qt::NoModifier, QString(c));
}

} // namespace qvtest
