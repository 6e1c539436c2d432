#include "shell/main_window.h"
#include "shell/main_window_shared.h"

#include <algorithm>
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

#include "services/bound_keys.h"
#include "services/help.h"
#include "services/qvform.h"
#include "platform/messages.h"

namespace qv {

// ---- children ----------------------------------------------------------------------------

QMdiSubWindow* TfrmMain::AddChildWindow(QWidget* w)
{
    // A window that already sits in a frame of this area keeps it.
    if (auto* own = qobject_cast<QMdiSubWindow*>(w->parentWidget()); own && own->mdiArea() == m_mdi)
        return own;
    const bool sized = w->testAttribute(Qt::WA_Resized);
    const QSize wanted = w->size();
    QMdiSubWindow* sub = m_mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The area of a shown main window bounds a new window: one larger than the area, or placed
    // past its edge, would open partly out of sight.
    const QSize area = m_mdi->isVisible() ? m_mdi->viewport()->size() : QSize();
    if (sized) { // the window's own size, with the frame around it
        QSize size = sub->sizeHint().expandedTo(wanted + (sub->frameSize() - sub->contentsRect().size()));
        if (!area.isEmpty())
            size = size.boundedTo(area).expandedTo(sub->minimumSizeHint());
        sub->resize(size);
    }
    sub->setWindowIcon(w->windowIcon());
    // Restored from maximised (or from minimised), the window comes back inside the area as it
    // is then, not where its place before was.
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this, sub](Qt::WindowStates before, Qt::WindowStates now) {
        if ((before & (Qt::WindowMaximized | Qt::WindowMinimized)) && !(now & (Qt::WindowMaximized | Qt::WindowMinimized)))
            FitIntoArea(sub);
    });
    sub->show();
    // Opened maximised (the window in front is), it fills the area: the size its own settings
    // gave it while it was being shown does not count then.
    if (sub->isMaximized() && m_mdi->isVisible())
        sub->setGeometry(m_mdi->viewport()->rect());
    if (!area.isEmpty() && !sub->isMaximized())
        FitIntoArea(sub);
    return sub;
}

void TfrmMain::FitIntoArea(QMdiSubWindow* sub)
{
    const QSize area = m_mdi->viewport()->size();
    if (area.isEmpty() || !m_mdi->isVisible())
        return;
    const QSize size = sub->size().boundedTo(area).expandedTo(sub->minimumSizeHint());
    if (size != sub->size())
        sub->resize(size);
    const int x = std::max(0, std::min(sub->x(), area.width() - sub->width()));
    const int y = std::max(0, std::min(sub->y(), area.height() - sub->height()));
    if (x != sub->x() || y != sub->y())
        sub->move(x, y);
}

QList<QWidget*> TfrmMain::MDIChildren() const
{
    QList<QWidget*> out;
    for (QMdiSubWindow* s : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        // A sub-window being destroyed is still listed for a moment: it is a plain widget then.
        QMdiSubWindow* live = qobject_cast<QMdiSubWindow*>(static_cast<QObject*>(s));
        if (live && live->widget())
            out.append(live->widget());
    }
    return out;
}

QList<IConnectionWindow*> TfrmMain::ConnectionWindows() const
{
    QList<IConnectionWindow*> out;
    for (QWidget* w : MDIChildren())
        if (IConnectionWindow* c = connectionOf(w))
            out.append(c);
    return out;
}

void TfrmMain::BroadcastMessage(int msg)
{
    for (QWidget* w : MDIChildren()) {
        MessageEvent ev(msg);
        QCoreApplication::sendEvent(w, &ev);
    }
}

void TfrmMain::AddConnection(IConnectionWindow* conn)
{
    ObjectCountWatch::of(this)->watch(conn);
    m_cmbDBName->addItem(ConnectText(conn), QVariant::fromValue(reinterpret_cast<quintptr>(conn)));
    m_cmbDBName->setCurrentIndex(m_cmbDBName->count() - 1);
    BroadcastMessage(WM_DBCHANGE);
    ShowWorkSpace(nullptr);
    cmbDBNameChange();
}

void TfrmMain::RemoveConnection(IConnectionWindow* conn)
{
    const int i = m_cmbDBName->findData(QVariant::fromValue(reinterpret_cast<quintptr>(conn)));
    if (i >= 0)
        m_cmbDBName->removeItem(i);
    // The last connection left becomes the current one, before the children hear of it.
    if (m_cmbDBName->count() == 0)
        m_cmbDBName->clear();
    else
        m_cmbDBName->setCurrentIndex(m_cmbDBName->count() - 1);
    cmbDBNameChange();
    BroadcastMessage(WM_DBCHANGE);
    ShowWorkSpace(conn);
}

void TfrmMain::subWindowActivated(QMdiSubWindow* sub)
{
    // Only the active child's own menu stands in the menu bar.
    QMenu* merge = nullptr;
    if (sub) {
        if (auto* form = qobject_cast<TqvForm*>(sub->widget()))
            merge = form->MergeMenu();
        else if (IConnectionWindow* c = connectionOf(sub->widget()))
            merge = c->MergeMenu();
    }
    if (m_mergedMenu != merge) {
        if (m_mergedMenu)
            menuBar()->removeAction(m_mergedMenu->menuAction());
        m_mergedMenu = merge;
        if (merge) {
            QMenu* win = m_menus.value(QStringLiteral("mnuWindow"));
            menuBar()->insertMenu(win ? win->menuAction() : nullptr, merge);
        }
    }
    if (!sub || !sub->widget())
        return;
    QWidget* w = sub->widget();
    if (auto* form = qobject_cast<TqvForm*>(w)) {
        form->Activated();
    } else if (IConnectionWindow* c = connectionOf(w)) {
        const int i = m_cmbDBName->findData(QVariant::fromValue(reinterpret_cast<quintptr>(c)));
        if (i >= 0 && i != m_cmbDBName->currentIndex())
            m_cmbDBName->setCurrentIndex(i);
        else
            MenuUpdate();
    }
    ShowFrontStatus();
}

void TfrmMain::ShowFrontStatus()
{
    QMdiSubWindow* sub = m_mdi->activeSubWindow();
    if (!m_stsMain || !sub || !sub->widget() || static_cast<QObject*>(sub) == m_statusFront.data() || EscapeWatch::active())
        return;
    m_statusFront = sub;
    QString text;
    if (auto* form = qobject_cast<TqvForm*>(sub->widget()))
        text = form->StatusText();
    if (text.isNull()) {
        if (IConnectionWindow* c = CurrentForm())
            ObjectCountWatch::of(this)->show(c);
        else
            m_stsMain->setPanelText(2, text);
        return;
    }
    m_stsMain->setPanelText(2, text);
}

namespace {
// F1 (without Shift, Ctrl or Alt) shows the help of the window it is pressed in.
constexpr Qt::Key kWindowHelpKey = Qt::Key_F1;
QList<QKeySequence> windowHelpKeys() { return {QKeySequence(kWindowHelpKey)}; }
const WindowKeysDeclaration windowHelpKeysDeclared("TfrmMain", &windowHelpKeys);
} // namespace

bool TfrmMain::eventFilter(QObject* watched, QEvent* e)
{
    // F1 anywhere in the program: the help topic of the window it was pressed in (a key that a
    // command took as its shortcut never arrives here as a key press).
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == kWindowHelpKey && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            HelpBinding::showWindowHelp(static_cast<QWidget*>(watched));
            return true;
        }
    }
    if (e->type() == QEvent::Shortcut && watched == m_actions.value(QStringLiteral("mnuReload")))
        m_reloadByKey = true;
    return QMainWindow::eventFilter(watched, e);
}

namespace {
// The first enabled command of w whose caption carries the access key of letter.
bool TriggerAccessKey(QWidget* w, QChar letter)
{
    const QString key = QStringLiteral("&") + letter;
    auto carries = [&](const QString& text) { return text.contains(key, Qt::CaseInsensitive); };
    for (QAction* a : w->findChildren<QAction*>())
        if (a->isEnabled() && carries(a->text())) {
            a->trigger();
            return true;
        }
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isEnabled() && b->isVisibleTo(w) && carries(b->text())) {
            b->click();
            return true;
        }
    return false;
}
} // namespace

void TfrmMain::mnuReloadClick(bool byKey)
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* form = focus;
    while (form && !qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        form = form->parentWidget();
    if (!byKey || !form || !isTextEditorTarget(focus)) {
        if (QMdiSubWindow* sub = m_mdi->activeSubWindow()) {
            MessageEvent ev(WM_RELOAD);
            QCoreApplication::sendEvent(sub->widget(), &ev);
        }
        return;
    }
    // The editor's window: its own F5 (the SQL window runs its text), otherwise the command
    // with the access key C (the definition windows compile).
    // Straight to the window: delivery through the application would meet this shortcut again.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier); // a window that does not take it ignores it
    static_cast<QObject*>(form)->event(&f5);
    if (!f5.isAccepted())
        TriggerAccessKey(form, QLatin1Char('C'));
}

void TfrmMain::CloseActiveChild()
{
    if (QMdiSubWindow* sub = m_mdi->activeSubWindow())
        sub->close();
}

void TfrmMain::fillWindowMenu()
{
    QMenu* win = m_menus.value(QStringLiteral("mnuWindow"));
    for (QAction* a : win->actions())
        if (a->property("windowItem").toBool())
            delete a;
    const auto subs = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty())
        return;
    auto* sep = win->addSeparator();
    sep->setProperty("windowItem", true);
    int n = 1;
    for (QMdiSubWindow* s : subs) {
        auto* a = win->addAction(QStringLiteral("&%1 %2").arg(n++).arg(s->windowTitle()));
        a->setProperty("windowItem", true);
        a->setCheckable(true);
        a->setChecked(s == m_mdi->activeSubWindow());
        QPointer<QMdiSubWindow> ps = s;
        connect(a, &QAction::triggered, this, [this, ps] {
            if (!ps)
                return;
            if (ps->isMinimized())
                ps->showNormal();
            m_mdi->setActiveSubWindow(ps);
        });
    }
}

} // namespace qv
