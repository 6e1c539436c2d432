#pragma once
// The task button of a window opened inside the main window: the main window adds one button for
// it when it opens, checked while it is the active window, and takes the button away when the
// window closes through its own exit command.
#include "shell/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

namespace qvtest {

// Opens w in the main window; returns the one task button that stands for it (null after a
// failure).
inline QAction* OpenWithTaskButton(qv::TfrmMain& main, QWidget* w)
{
    main.AddChildWindow(w);
    QList<QAction*> buttons;
    for (QAction* a : main.tolTask()->actions())
        if (a->data().value<QObject*>() == w)
            buttons << a;
    EXPECT_EQ(buttons.size(), 1);
    if (buttons.size() != 1)
        return nullptr;
    EXPECT_TRUE(buttons.first()->isChecked());
    return buttons.first();
}

// Runs exit (the window's own exit command) and checks that the window's button went with it.
inline void ExpectTaskButtonGoesWithTheWindow(qv::TfrmMain& main, QAction* button, const std::function<void()>& exit)
{
    const qsizetype before = main.tolTask()->actions().size();
    ASSERT_TRUE(main.tolTask()->actions().contains(button));
    exit();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.tolTask()->actions().size(), before - 1);
}

} // namespace qvtest
