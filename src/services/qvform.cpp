#include "services/qvform.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>

#include "services/bound_keys.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "platform/exceptions.h"
#include "platform/messages.h"

namespace qv {

IConnectionWindow* ConnectionOfOwner(QObject* owner)
{
    if (!owner)
        return nullptr;
    if (auto* conn = dynamic_cast<IConnectionWindow*>(owner))
        return conn;
    if (auto* form = qobject_cast<TqvForm*>(owner))
        return form->OwnerForm();
    if (auto* main = dynamic_cast<IMainWindow*>(owner))
        return main->CurrentForm();
    return nullptr;
}

void ShowWindowForward(QWidget* w)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    } else {
        w->show();
        w->raise();
    }
}

QObject* TqvForm::BringOpenForward(QObject* owner, const QMetaObject& cls, const SameWindow& same)
{
    IMainWindow* main = MainWindow();
    if (!same || !main)
        return owner;
    const QList<QWidget*> children = main->MDIChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!(*it)->metaObject()->inherits(&cls) || !same(*it))
            continue;
        ShowWindowForward(*it);
        Abort();
    }
    return owner;
}

QObject* TqvForm::BringOpenForward(QObject* owner, const QMetaObject& cls, const QString& caption)
{
    if (caption.isEmpty())
        return owner;
    return BringOpenForward(owner, cls, [&caption](const QWidget* w) { return w->windowTitle() == caption; });
}

namespace {

QTabWidget* firstTabWidget(QObject* o)
{
    for (QObject* c : o->children()) {
        if (auto* t = qobject_cast<QTabWidget*>(c))
            return t;
        if (QTabWidget* t = firstTabWidget(c))
            return t;
    }
    return nullptr;
}

// The key handling shared by the child windows: Alt pressed while an SQL editor of a child
// window has the focus (an AltKeyControl) switches that editor to box selection until Alt is
// released. The key itself goes on as usual.
class AltKeyWatch : public QObject {
public:
    using QObject::QObject;
    static void Install()
    {
        static QPointer<AltKeyWatch> watch;
        if (!watch && qApp) {
            watch = new AltKeyWatch(qApp);
            qApp->installEventFilter(watch);
        }
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Alt || k->isAutoRepeat())
            return false;
        auto* control = dynamic_cast<AltKeyControl*>(o); // key events reach the focused control first
        auto* widget = qobject_cast<QWidget*>(o);
        if (!control || !widget)
            return false;
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<TqvForm*>(w)) {
                control->setAltKeyDown(t == QEvent::KeyPress);
                break;
            }
        return false;
    }
};

} // namespace

namespace {
// Every window steps through its pages: Ctrl+PageUp back, Ctrl+PageDown on.
QList<QKeySequence> formKeys() { return {{QKeySequence(Qt::CTRL | Qt::Key_PageUp)}, {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}}; }
const WindowKeysDeclaration formKeysDeclared("TqvForm", &formKeys);
} // namespace

TqvForm::TqvForm(QObject* owner, QWidget* parent) : QWidget(parent)
{
    AltKeyWatch::Install();
    SourceMode = smShow;
    InitComponents();
    SetOwnerForm(ConnectionOfOwner(owner));
    const QList<QKeySequence> keys = formKeys();
    auto* prev = new QShortcut(keys.at(0), this);
    auto* next = new QShortcut(keys.at(1), this);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(prev, &QShortcut::activated, this, [this] { stepPage(false); });
    connect(next, &QShortcut::activated, this, [this] { stepPage(true); });
}

TqvForm::~TqvForm()
{
    delete m_taskButton.data();
    if (m_ownerConn)
        disconnect(m_ownerConn);
}

void TqvForm::InitComponents()
{
    m_useLowerName = qvOption.UseLowerName;
    ApplyComponentSettings();
}

void TqvForm::ApplyComponentSettings()
{
    // Names keep the letter case in which they are typed when the option asks for it.
    prepareControls(m_useLowerName);
    if (!m_pageControl)
        m_pageControl = firstTabWidget(this);
}

void TqvForm::ApplyEditorSettings() { prepareControls(false); }

void TqvForm::prepareControls(bool keepNameCase)
{
    // The input controls keep the letter case of typed names when asked; every editor of the
    // window starts with the user's editor settings, the editor menu, the shared key macro and
    // the completion options (one its window prepared itself keeps them).
    for (QObject* o : findChildren<QObject*>())
        if (auto* c = dynamic_cast<ChildWindowControl*>(o))
            c->prepareInChildWindow(keepNameCase);
}

namespace {
// The names of a definition window are typed by the user too, who may write them bracketed.
QString prefix(const QString& name) { return QuoteIdentifierKeepQuoted(name) + QLatin1Char('.'); }
} // namespace

QString TqvForm::GetSchemaPrefixEx(const QString& schema, const QString& ownerSchema) const
{
    if (schema.trimmed().isEmpty())
        return QString();
    if (SourceMode == smShow)
        return prefix(schema);
    // Compared as names: the blanks at the end do not count, a blank at the start does (" dbo"
    // is another schema than "dbo", and is named in the script).
    const QString s = TypedName(schema);
    switch (ScriptOption.Owner) {
    case qmAlways: return prefix(schema);
    case qmDiffLogin:
        return m_ownerForm && s == TypedName(m_ownerForm->GetCurrentSchema()) ? QString() : prefix(schema);
    case qmDiffOwner: return s == TypedName(ownerSchema) ? QString() : prefix(schema);
    default: return QString();
    }
}

QString TqvForm::GetDatabasePrefixEx(const QString& database, const QString& ownerDatabase) const
{
    if (database.trimmed().isEmpty())
        return QString();
    if (SourceMode == smShow)
        return prefix(database);
    if (m_ownerForm && m_ownerForm->IsAzure())
        return QString();
    // Compared as names, as the schema is.
    const QString d = TypedName(database);
    switch (ScriptOption.Database) {
    case qmAlways: return prefix(database);
    case qmDiffLogin:
        return m_ownerForm && d == TypedName(m_ownerForm->DataBase()) ? QString() : prefix(database);
    case qmDiffOwner: return d == TypedName(ownerDatabase) ? QString() : prefix(database);
    default: return QString();
    }
}

QString TqvForm::GetServerPrefixEx(const QString& server, const QString& owner) const
{
    Q_UNUSED(owner);
    return server.trimmed().isEmpty() ? QString() : prefix(server);
}

void TqvForm::SetOwnerForm(IConnectionWindow* value)
{
    if (value == m_ownerForm)
        return;
    if (m_ownerConn)
        disconnect(m_ownerConn);
    m_ownerForm = value;
    if (value && value->connectionWidget())
        m_ownerConn = connect(value->connectionWidget(), &QObject::destroyed, this, [this] { ownerGone(); });
    BindQueries();
}

void TqvForm::ownerGone()
{
    // The connection window is gone: the windows it owned go with it.
    m_ownerForm = nullptr;
    m_ownerConn = {};
    frame()->deleteLater();
}

void TqvForm::BindQueries()
{
    if (!m_ownerForm)
        return;
    const auto all = findChildren<QObject*>();
    for (QObject* o : all)
        if (auto* c = dynamic_cast<SessionClient*>(o))
            c->attachSession(m_ownerForm);
}

void TqvForm::SetObjType(int value)
{
    if (value == m_objType)
        return;
    m_objType = value;
    SetIcon(value);
}

void TqvForm::SetIcon(int imageIndex)
{
    const QIcon icon = imgMain(imageIndex);
    setWindowIcon(icon);
    if (frame() != this)
        frame()->setWindowIcon(icon);
    if (m_taskButton)
        m_taskButton->setIcon(icon);
}

void TqvForm::SetIsNew(bool value)
{
    m_isNew = value;
    ChangedIsNew();
}

void TqvForm::CreateTaskButton()
{
    if (m_taskButton)
        return;
    IMainWindow* main = MainWindow();
    if (!main)
        return;
    auto* a = new QAction(main->tolTask());
    a->setCheckable(true);
    a->setToolTip(windowTitle());
    a->setIcon(imgMain(m_objType));
    main->taskGroup()->addAction(a);
    main->tolTask()->addAction(a);
    a->setChecked(true);
    a->setData(QVariant::fromValue<QObject*>(this));
    connect(a, &QAction::triggered, this, [this] {
        QWidget* f = frame();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(f)) {
            if (sub->isMinimized())
                sub->showNormal();
            if (sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
        } else {
            f->show();
            f->raise();
            f->activateWindow();
        }
    });
    m_taskButton = a;
}

QString TqvForm::TaskCaption() const { return m_taskButton ? m_taskButton->text() : QString(); }

void TqvForm::SetTaskCaption(const QString& value)
{
    if (!m_taskButton)
        return;
    m_taskButton->setText(value.size() > 12 ? value.left(12) + QStringLiteral("…") : value);
}

QWidget* TqvForm::frame() const
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return const_cast<TqvForm*>(this);
}

bool TqvForm::isNormalState() const
{
    const QWidget* f = frame();
    return !f->isMaximized() && !f->isMinimized();
}

bool TqvForm::DataPageShown() const
{
    if (!HasDataPage())
        return false;
    for (const QTabWidget* t : findChildren<QTabWidget*>())
        if (t->currentIndex() == 2)
            return true;
    return false;
}

void TqvForm::EnsureWindowSettings()
{
    if (m_settingsLoaded)
        return;
    m_settingsLoaded = true;
    LoadWindowSettings();
}

void TqvForm::showEvent(QShowEvent* e)
{
    if (!m_settingsLoaded)
        ApplyComponentSettings();
    else
        ApplyEditorSettings();
    EnsureWindowSettings();
    QWidget::showEvent(e);
}

void TqvForm::stepPage(bool next)
{
    // Previous or next tab, without wrapping around; the key goes no further in any case.
    QTabWidget* pc = m_pageControl ? m_pageControl.data() : firstTabWidget(this);
    if (!pc || pc->count() <= 1)
        return;
    pc->setFocus();
    const int i = pc->currentIndex() + (next ? 1 : -1);
    if (i >= 0 && i < pc->count())
        pc->setCurrentIndex(i);
}

bool TqvForm::CloseQuery()
{
    if (m_closeApproved)
        return true;
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose && m_modified) {
        switch (ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                               MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            Compile();
            canClose = !m_modified;
            break;
        case IDNO: break;
        default: canClose = false; break;
        }
    }
    if (canClose) {
        SaveWindowSettings();
        m_closeApproved = true;
    }
    return canClose;
}

void TqvForm::closeEvent(QCloseEvent* e)
{
    if (!CloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    emit closed();
    e->accept();
    // The window is always freed when it closes.
    if (QWidget* f = frame(); f != this)
        f->setAttribute(Qt::WA_DeleteOnClose);
    else
        setAttribute(Qt::WA_DeleteOnClose);
}

void TqvForm::Activated()
{
    IMainWindow* main = MainWindow();
    if (!main)
        return;
    if (m_ownerForm) {
        // The item of the owner connection itself: two connections may show the same text, and
        // the text on Azure is built from the reported login, not the typed one.
        QComboBox* cmb = main->cmbDBName();
        const int idx = cmb->findData(QVariant::fromValue(reinterpret_cast<quintptr>(m_ownerForm)));
        if (idx >= 0)
            cmb->setCurrentIndex(idx);
    }
    main->MenuUpdate();
    if (m_taskButton)
        m_taskButton->setChecked(true);
}

bool TqvForm::event(QEvent* e)
{
    if (e->type() == messageEventType(WM_RELOAD)) {
        Reload();
        return true;
    }
    if (e->type() == messageEventType(WM_DBCHANGE)) {
        DBChange();
        return true;
    }
    if (e->type() == QEvent::WindowTitleChange && m_taskButton)
        m_taskButton->setToolTip(windowTitle());
    return QWidget::event(e);
}

} // namespace qv
