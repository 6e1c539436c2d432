#pragma once
// A click as the window system delivers it: the press and the release of the left button at a
// point of the widget (its middle unless given), sent to the widget; and the click on the tool
// button that shows an action.
#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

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

// Clicks the visible tool-bar button of an action, as the user presses it; a test failure when no
// tool bar shows one.
inline void pressToolButton(QAction* a)
{
    for (QObject* o : a->associatedObjects())
        if (auto* bar = qobject_cast<QToolBar*>(o))
            if (QWidget* b = bar->widgetForAction(a); b && b->isVisible()) {
                clickWidget(b);
                return;
            }
    ADD_FAILURE() << "no visible button for " << a->text().toStdString();
}

} // namespace qvtest
