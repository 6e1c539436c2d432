#pragma once
// A click as the window system delivers it: the press and the release of the left button at a
// point of the widget (its middle unless given), sent to the widget.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace qvtest {

inline void clickWidget(QWidget* w, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = w->rect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
}

} // namespace qvtest
