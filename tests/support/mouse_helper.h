#pragma once
// A click as the window system delivers it: the press and the release of the left button at a
// point of the widget (its middle unless given), sent to the widget; and the click on the tool
// button that shows an action.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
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

// A click on a control where the user clicks it: a check box on its box at the left (it reacts on
// its box and caption only), anything else in its middle.
inline void clickControl(QWidget* w)
{
    clickWidget(w, w->inherits("QCheckBox") ? QPoint(6, w->height() / 2) : QPoint(-1, -1));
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

// A menu caption without its marked letter ("ファイル(&F)" → "ファイル", "&Edit" → "Edit").
inline QString menuCaption(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
}

// Chooses item of the menu bar's menu top with the mouse, as the user does: a press on the bar
// opens the menu, a click on the item chooses it. A test failure when either is not there or
// the item is disabled.
inline void chooseMenuItem(QMenuBar* bar, const QString& top, const QString& item)
{
    for (QAction* t : bar->actions()) {
        if (menuCaption(t->text()) != top || !t->menu())
            continue;
        const QPoint at = bar->actionGeometry(t).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
        QMenu* menu = t->menu();
        if (!menu->isVisible()) {
            ADD_FAILURE() << "the menu " << top.toStdString() << " did not open";
            return;
        }
        for (QAction* a : menu->actions())
            if (menuCaption(a->text()) == item) {
                EXPECT_TRUE(a->isEnabled()) << item.toStdString();
                clickWidget(menu, menu->actionGeometry(a).center());
                if (menu->isVisible())
                    menu->close();
                return;
            }
        menu->close();
        ADD_FAILURE() << "no item " << item.toStdString() << " in " << top.toStdString();
        return;
    }
    ADD_FAILURE() << "no menu " << top.toStdString();
}

} // namespace qvtest
