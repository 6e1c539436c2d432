#include "shell/main_window.h"
#include "shell/main_window_shared.h"

#include <algorithm>
#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "services/globals.h"
#include "services/images.h"
#include "platform/dropped_errors.h"
#include "services/workspace.h"
#include "services/qvform.h"
#include "shell/window_commands.h"

namespace qv {

// ---- services ----------------------------------------------------------------------------

IConnectionWindow* TfrmMain::CurrentForm() const
{
    const int i = m_cmbDBName ? m_cmbDBName->currentIndex() : -1;
    if (i < 0)
        return nullptr;
    return reinterpret_cast<IConnectionWindow*>(m_cmbDBName->itemData(i).value<quintptr>());
}

IConnectionWindow* TfrmMain::GetDBForm(const QString& serverName) const
{
    if (IConnectionWindow* c = CurrentForm(); c && ConnectText(c) == serverName)
        return c;
    const QList<QWidget*> children = MDIChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (IConnectionWindow* c = connectionOf(*it); c && ConnectText(c) == serverName)
            return c;
    return nullptr;
}

QWidget* TfrmMain::FindWindow(const QMetaObject& cls, const QString& caption, bool show) const
{
    const QList<QWidget*> children = MDIChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        QWidget* w = *it;
        if (!w->metaObject()->inherits(&cls) || w->windowTitle() != caption)
            continue;
        if (show)
            ShowWindowForward(w);
        return w;
    }
    return nullptr;
}
void TfrmMain::SetDefMessage()
{
    EscapeWatch::end();
    // The window in front says what it shows (the SQL window its last run); else the count. The
    // panel speaks for that window from now on: one that came in front while a loop ran (its
    // activation left the panel alone) gets its own text when it is brought in front again.
    QMdiSubWindow* sub = m_mdi ? m_mdi->activeSubWindow() : nullptr;
    m_statusFront = sub;
    if (sub)
        if (auto* form = qobject_cast<TqvForm*>(sub->widget()); form && !form->StatusText().isNull()) {
            m_stsMain->setPanelText(2, form->StatusText());
            return;
        }
    IConnectionWindow* c = CurrentForm();
    if (!c)
        return;
    ObjectCountWatch::of(this)->show(c);
}

void TfrmMain::SetLoopMessage(int nowCount, int maxCount)
{
    EscapeWatch::begin();
    m_stsMain->setPanelText(2, LoopMessageText(nowCount, maxCount));
    m_stsMain->panel(2)->repaint();
}

void TfrmMain::SetStatusText(int panel, const QString& text)
{
    if (m_stsMain)
        m_stsMain->setPanelText(panel, text);
}

QWidget* TfrmMain::OpenPendingWindow(const QString& action, IConnectionWindow* conn)
{
    return qv::OpenPendingWindow(*this, action, conn);
}

void TfrmMain::SetShortCut()
{
    for (IConnectionWindow* c : ConnectionWindows())
        c->SetShortCut();
}

void TfrmMain::ShowWorkSpace(IConnectionWindow* eraseForm)
{
    m_lstWorkSpace->setUpdatesEnabled(false);
    m_lstWorkSpace->clear();
    QStringList open;
    for (IConnectionWindow* c : ConnectionWindows())
        if (c != eraseForm)
            open << ConnectText(c);
    try {
        LoadWorkSpace();
    } catch (const std::exception& e) {
        // The work-space list is shown empty; the settings store notes a damaged file.
        DropError("main.loadWorkSpace", e);
    }
    for (const TqvWorkSpace& e : WorkSpaceList) {
        if (!open.contains(e.Connect, Qt::CaseInsensitive))
            continue;
        auto* item = new QTreeWidgetItem(m_lstWorkSpace, {e.Title, e.ObjectName, e.DataBase, e.Schema});
        item->setIcon(0, imgMain(e.ObjectType));
        item->setData(0, Qt::UserRole, e.ObjectType);
        item->setData(1, Qt::UserRole, e.ParentObject);
        item->setData(2, Qt::UserRole, e.Connect);
    }
    m_lstWorkSpace->sortItems(0, Qt::AscendingOrder);
    m_lstWorkSpace->setUpdatesEnabled(true);
}

void RecordRecentObject(QList<QList<TqvRecentObject>>& recent, const QString& connect, int objectType,
                        const QString& database, const QString& schema, const QString& objectName,
                        const QString& parentObject)
{
    TqvRecentObject n;
    n.ObjectType = objectType;
    n.Title = objectType == ObjType::Index && !parentObject.trimmed().isEmpty()
                  ? objectName + QStringLiteral(" (") + database + QLatin1Char('.') + schema + QLatin1Char('.') +
                        parentObject + QLatin1Char(')')
                  : objectName + QStringLiteral(" (") + database + QLatin1Char('.') + schema + QLatin1Char(')');
    n.ObjectName = objectName;
    n.ParentObject = parentObject;
    n.DataBase = database;
    n.Schema = schema;
    n.Connect = connect;
    for (auto& slot : recent) {
        if (slot.isEmpty() || slot.first().Connect != connect)
            continue;
        for (int j = 0; j < slot.size(); ++j) {
            const TqvRecentObject& e = slot.at(j);
            if (e.ObjectType == objectType && e.ObjectName == objectName && e.ParentObject == parentObject &&
                e.DataBase == database && e.Schema == schema) {
                slot.removeAt(j);
                slot.prepend(n);
                return;
            }
        }
    }
    for (auto& slot : recent) {
        if (!slot.isEmpty() && slot.first().Connect == connect) {
            slot.prepend(n);
            while (slot.size() > 11)
                slot.removeLast();
            return;
        }
    }
    recent.append({n});
}

void TfrmMain::RecentObjectCheck(int objectType, const QString& database, const QString& schema,
                                 const QString& objectName, const QString& parentObject)
{
    IConnectionWindow* c = CurrentForm();
    if (!c)
        return;
    RecordRecentObject(RecentObjectList, ConnectText(c), objectType, database, schema, objectName, parentObject);
}

void TfrmMain::SetRecentObjectMenu()
{
    QMenu* menu = m_menus.value(QStringLiteral("mnuRecentObject"));
    menu->menuAction()->setEnabled(false);
    const QString current = m_cmbDBName->currentText();
    if (RecentObjectList.isEmpty() || current.isEmpty())
        return;
    const QList<QAction*> items = menu->actions();
    for (const auto& slot : RecentObjectList) {
        if (menu->menuAction()->isEnabled())
            break;
        for (int k = 0; k < 10 && k < items.size(); ++k) {
            if (k >= slot.size()) {
                items[k]->setVisible(false);
                continue;
            }
            const TqvRecentObject& e = slot.at(k);
            if (e.Connect == current) {
                menu->menuAction()->setEnabled(true);
                items[k]->setText(e.Title);
                items[k]->setIcon(imgMain(e.ObjectType));
                items[k]->setVisible(true);
            }
        }
    }
}

void TfrmMain::mnuRecentObjectClick(QAction* item)
{
    IConnectionWindow* cur = CurrentForm();
    if (!cur)
        return;
    const QString c = ConnectText(cur);
    for (const auto& slot : RecentObjectList) {
        for (const TqvRecentObject& e : slot) {
            if (e.Connect != c || e.Title != item->text())
                continue;
            const TqvRecentObject entry = e; // the list changes below
            if (IConnectionWindow* conn = GetDBForm(c)) {
                const QString parent = entry.ObjectType == ObjType::Index ? entry.ParentObject : QString();
                if (QWidget* w = conn->OpenObject(entry.ObjectType, entry.DataBase, entry.Schema, entry.ObjectName,
                                                  qvOption.OpenMode, true, 0, parent))
                    AddChildWindow(w);
                RecentObjectCheck(entry.ObjectType, entry.DataBase, entry.Schema, entry.ObjectName, parent);
            }
            return;
        }
    }
}

void TfrmMain::MenuUpdate()
{
    MenuInputs in;
    in.any = m_cmbDBName->count() > 0;
    IConnectionWindow* c = CurrentForm();
    in.current = c != nullptr;
    if (c) {
        in.azure = c->IsAzure();
        in.version = c->DBVer();
        in.transactionOpen = c->InTransaction();
    }
    in.clientTools = !ClientToolsDir.isEmpty();
    in.msExe = qvOption.MS_EXE;
    in.dtsExe = qvOption.DTS_EXE;
    in.spfExe = qvOption.SPF_EXE;
    in.autoTran = qvOption.AutoTran;
    m_cmbDBName->setToolTip(m_cmbDBName->currentText());
    const auto state = ComputeMenuState(in);
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        if (QAction* a = m_actions.value(it.key()))
            a->setEnabled(it.value());
    // The user commands are always usable.
    if (QMenu* cmd = m_menus.value(QStringLiteral("mnuCommandMenu")))
        for (QAction* a : cmd->actions())
            if (!a->isSeparator())
                a->setEnabled(true);
    for (const char* n : {"mnuReload", "mnuDispList", "mnuDispReport"})
        if (QAction* a = m_actions.value(QLatin1String(n)))
            a->setEnabled(in.any);
}

void TfrmMain::cmbDBNameChange()
{
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    MenuUpdate();
    if (IConnectionWindow* c = CurrentForm()) {
        QWidget* w = c->connectionWidget();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
            if (m_mdi->activeSubWindow() != sub) {
                sub->show();
                m_mdi->setActiveSubWindow(sub);
            }
        }
    }
    busy = false;
}

} // namespace qv
