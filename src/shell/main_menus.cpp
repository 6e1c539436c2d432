// The main window's user-command and report menus, built from the definition files.
#include "services/connection_window_iface.h"
#include "services/application.h"
#include "services/bound_keys.h"
#include "services/settings.h"
#include "shell/main_window.h"
#include "services/qvdoc.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

namespace qv {

namespace {

// Removes the items above the separator named separatorName; returns the separator.
QAction* clearAboveSeparator(QMenu* menu, const QString& separatorName)
{
    QAction* sep = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() && a->objectName() == separatorName) {
            sep = a;
            break;
        }
        menu->removeAction(a);
        delete a;
    }
    return sep;
}

} // namespace

void TfrmMain::SetCommandList()
{
    QMenu* menu = m_menus.value(QStringLiteral("mnuCommandMenu"));
    if (!menu)
        return;
    QAction* sep = clearAboveSeparator(menu, QStringLiteral("mnuTB1"));
    // A command's key that the program or an earlier command already binds is left off its menu
    // entry: bound twice, the key would run neither (the editor refuses such keys; a file written
    // before keeps its key and shows it there).
    QStringList bound = KeysBound(this, [](const QAction* a) { return a->property("qvCommandItem").toBool() ? -1 : 0; });
    for (const QvMenuEntry& e : UserCommandMenuEntries(UserCommandDir())) {
        auto* a = new QAction(e.Name, menu);
        const QKeySequence key = CodeToShortCut(e.ShortCut);
        if (const QString text = ShortCutToText(key); !text.isEmpty() && !bound.contains(text)) {
            a->setShortcut(key);
            bound << text;
        }
        a->setData(e.Tag);
        a->setProperty("qvCommandItem", true);
        connect(a, &QAction::triggered, this, [this, a] { mnuUserCommandClick(a); });
        menu->insertAction(sep, a);
    }
    const QList<IConnectionWindow*> conns = ConnectionWindows();
    for (auto it = conns.rbegin(); it != conns.rend(); ++it)
        (*it)->SetCommandList();
}

void TfrmMain::SetReportList()
{
    QMenu* menu = m_menus.value(QStringLiteral("mnuReportMenu"));
    if (!menu)
        return;
    QAction* sep = clearAboveSeparator(menu, QStringLiteral("mnuTB2"));
    for (const QvMenuEntry& e : ReportMenuEntries(ReportDefinitionDir())) {
        auto* a = new QAction(e.Name, menu);
        a->setData(e.Tag);
        a->setProperty("qvReportItem", true);
        connect(a, &QAction::triggered, this, [this, a] { mnuReportClick(a); });
        menu->insertAction(sep, a);
    }
    const QList<IConnectionWindow*> conns = ConnectionWindows();
    for (auto it = conns.rbegin(); it != conns.rend(); ++it)
        (*it)->SetReportList();
}

void TfrmMain::RunOnCurrentForm(const std::function<void(IConnectionWindow&)>& command)
{
    if (m_cmbDBName->currentIndex() < 0)
        return;
    try {
        if (IConnectionWindow* c = CurrentForm())
            command(*c);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TfrmMain::mnuUserCommandClick(QAction* item)
{
    RunOnCurrentForm([item](IConnectionWindow& c) { c.UserCommandClick(item); });
}

void TfrmMain::mnuReportClick(QAction* item)
{
    RunOnCurrentForm([item](IConnectionWindow& c) { c.ReportClick(item); });
}

} // namespace qv
