/*
 * Keeps the one process-wide pointer to the main window, set and cleared by the register
 * functions, and hands out the window or its widget, null while none is registered.
 */
#include "services/main_window_iface.h"

#include <QMainWindow>

namespace qv {

namespace {
IMainWindow* g_mainWindow = nullptr;
} // namespace

IMainWindow* MainWindow() { return g_mainWindow; }

QWidget* MainWindowWidget() { return g_mainWindow ? g_mainWindow->mainWidget() : nullptr; }

QString DefMessageText(int objectCount, int selectedCount)
{
    if (selectedCount <= 0)
        return QString::number(objectCount) + QStringLiteral("個のオブジェクトがあります。");
    return QString::number(objectCount) + QStringLiteral("個中 ") + QString::number(selectedCount) +
           QStringLiteral("個のオブジェクトを選択中。");
}

void RegisterMainWindow(IMainWindow* w) { g_mainWindow = w; }

// Clears the pointer only if w still holds it, so a late call for an earlier window leaves its
// successor registered.
void UnregisterMainWindow(IMainWindow* w)
{
    if (g_mainWindow == w)
        g_mainWindow = nullptr;
}

MainWindowRef::MainWindowRef(IMainWindow* w) : m_main(w), m_widget(w ? w->mainWidget() : nullptr) {}

IMainWindow* MainWindowRef::get() const { return m_widget ? m_main : nullptr; }

QWidget* MainWindowRef::widget() const { return m_widget.data(); }

} // namespace qv
