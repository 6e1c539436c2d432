#pragma once
// The main window's child windows as a test looks one up by its type.
#include "shell/main_window.h"

#include <QWidget>

namespace qvtest {

// The main window's child window of type T (the last one), or null.
template <class T>
T* LastChild(const qv::TfrmMain& main)
{
    T* found = nullptr;
    for (QWidget* c : main.MDIChildren())
        if (auto* t = qobject_cast<T*>(c))
            found = t;
    return found;
}

} // namespace qvtest
