#include "shell/main_window.h"
#include "shell/main_window_shared.h"

#include "services/application.h"
#include <algorithm>
#include <QAction>
#include <QKeySequence>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include "services/registered_windows.h"
#include "services/globals.h"
#include "services/images.h"
#include "services/message_box.h"
#include "platform/dropped_errors.h"
#include "services/settings.h"
#include "services/workspace.h"
#include "services/qvform.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/sql_history.h"

namespace qv {

// The main window's free functions, status bar, creation, start and stop. Its other parts:
// main_window_menus.cpp (menus, tool bars, task bar, work space, the view menu and bars),
// _commands.cpp (the commands' wiring, the transaction's end), _services.cpp (what the other
// windows ask of it), _children.cpp (the MDI children and the connections).

// ---- free functions ----------------------------------------------------------------------

QColor barColour() { return QColor(0xB5, 0xCA, 0xFF); }

CommandLine ParseCommandLine(const QStringList& args)
{
    CommandLine cl;
    for (const QString& arg : args) {
        const QString up = arg.toUpper();
        if (up.startsWith(QLatin1String("/U="))) {
            const QString v = arg.mid(3);
            cl.loginGiven = true;
            cl.login.clear();
            cl.password.clear();
            cl.server.clear();
            // "login/password@server": the server is what follows the last "@" (a password may
            // hold "@", a server name never does), the login what comes before the first "/".
            const qsizetype at = v.lastIndexOf(QLatin1Char('@'));
            const QString account = at < 0 ? v : v.left(at);
            if (at >= 0)
                cl.server = v.mid(at + 1);
            const qsizetype slash = account.indexOf(QLatin1Char('/'));
            cl.login = slash < 0 ? account : account.left(slash);
            if (slash >= 0)
                cl.password = account.mid(slash + 1);
        } else if (up.startsWith(QLatin1String("/V="))) {
            bool ok = false;
            const int n = arg.mid(3).trimmed().toInt(&ok);
            cl.versionGiven = true;
            cl.versionOverride = ok ? n : 0;
        }
    }
    return cl;
}

QString LoopMessageText(int nowCount, int maxCount)
{
    static const QString esc = QStringLiteral(" [ESC]キーを押すと処理を中断します。");
    if (nowCount == 0 && maxCount == 0)
        return esc;
    if (maxCount <= 0)
        return QString::number(nowCount) + QStringLiteral("件処理中...") + esc;
    return QString::number(nowCount) + QStringLiteral(" / ") + QString::number(maxCount) + esc;
}

QHash<QString, bool> ComputeMenuState(const MenuInputs& in)
{
    QHash<QString, bool> s;
    const bool any = in.any;
    for (const char* n : {"btnNewTable", "btnNewIndex", "btnNewView", "btnNewProc", "btnNewFunc", "btnNewTrigger",
                          "btnNewConst"})
        s[QLatin1String(n)] = any;
    s[QStringLiteral("btnNewSynonym")] = any && in.version >= 9;
    s[QStringLiteral("btnNewSequence")] = any && !in.azure && in.version >= 11;
    for (const char* n : {"actDBLogoff", "actViewSQL", "actViewScript", "actViewField"})
        s[QLatin1String(n)] = any;
    // Commit and rollback while every connection runs in a transaction, and whenever the current
    // one has a transaction open (one a tool began, a typed "begin tran").
    s[QStringLiteral("actDBCommit")] = any && (in.autoTran || in.transactionOpen);
    s[QStringLiteral("actDBRollback")] = any && (in.autoTran || in.transactionOpen);
    // The external tools also need their program file.
    auto tool = [&](const QString& exe) { return any && in.clientTools && !exe.isEmpty() && QFileInfo::exists(exe); };
    s[QStringLiteral("actViewMSDTS")] = tool(in.dtsExe);
    s[QStringLiteral("actViewMS")] = tool(in.msExe);
    s[QStringLiteral("actViewMSProfiler")] = tool(in.spfExe) && !in.azure;
    // The administration and tool windows' commands, each by what its registration says it needs.
    for (const RegisteredWindow& w : RegisteredWindows())
        if (w.hasCommand())
            s[QLatin1String(w.action.name)] = CommandEnabled(w.needs, any, in.current, in.azure);
    s[QStringLiteral("actToolCommandSetup")] = true;
    return s;
}

// ---- status bar ------------------------------------------------------------------------

TqvStatusBar::TqvStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("stsMain"));
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("stsPanel%1").arg(i));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
    }
    m_panels[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_panels[0]->setMinimumWidth(200); // wider when the connection state needs it
    m_panels[1]->setAlignment(Qt::AlignCenter);
    m_panels[1]->setFixedWidth(20);
    addWidget(m_panels[0]);
    addWidget(m_panels[1]);
    addWidget(m_panels[2], 1);
    // A long message (a server's text) is cut at the window's edge and never widens the window.
    m_panels[2]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_panels[2]->setMinimumWidth(0);
}

void TqvStatusBar::setPanelText(int i, const QString& text)
{
    if (i < 0 || i >= 3)
        return;
    if (i == 2) {
        // One line in the panel; the whole text where the pointer rests on it.
        QString line = text;
        line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_panels[i]->setText(line);
        m_panels[i]->setToolTip(line == text ? QString() : text);
        return;
    }
    m_panels[i]->setText(text);
}

bool TqvStatusBar::event(QEvent* e)
{
    // Hints of actions are not shown here: the program writes the panels itself.
    if (e->type() == QEvent::StatusTip)
        return true;
    return QStatusBar::event(e);
}

// ---- main window -----------------------------------------------------------------------

TfrmMain* TfrmMain::instance() { return dynamic_cast<TfrmMain*>(MainWindow()); }

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    RegisterMainWindow(this);
    setObjectName(QStringLiteral("frmMain"));
    // Statements that take a while are waited for with the windows painted and Esc watched.
    db::SetStatementWaiter(WaitForStatement);
    m_logon = [this](const LogonRequest& r) {
        m_logonCalls.append(r);
        return false;
    };
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // The child widgets are destroyed after this body, when this object is no longer a
    // TfrmMain: their signals (the MDI area's activation change above all) must not reach its
    // slots any more.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(QApplication::clipboard(), nullptr, this, nullptr);
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    m_actions.clear();
    if (MainWindow() == this) {
        UnregisterMainWindow(this);
        db::SetStatementWaiter(nullptr);
        TqvMemo::ShortcutCommand = nullptr;
    }
}

QMenu* TfrmMain::createPopupMenu()
{
    // The caller deletes the menu it gets: a new one with the submenu's own actions (an action
    // triggered there reaches mnuToolClick through the submenu, which holds it too).
    mnuDisplayShow();
    auto* popup = new QMenu(this);
    popup->addActions(m_toolBarMenu->actions());
    return popup;
}

void TfrmMain::FormCreate()
{
    ensureIconTheme();
    // No application display name: on X11 Qt would append it to every window's caption.
    setWindowTitle(applicationTitle());
    setWindowIcon(imgMain(0));

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiClient"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TfrmMain::subWindowActivated);

    createActions();
    // Key macros record and play the menu commands' shortcuts typed in an editor; the macro
    // commands themselves are not part of a macro.
    TqvMemo::ShortcutCommand = [this](const QKeySequence& key, bool run) {
        for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
            QAction* a = it.value();
            if (!a || !a->isEnabled() || !a->shortcuts().contains(key) || it.key().startsWith(QLatin1String("actEditMacro")))
                continue;
            if (run)
                a->trigger();
            return true;
        }
        return false;
    };
    createToolBars();
    createMenus();
    createTaskBar();
    createWorkSpace();
    m_stsMain = new TqvStatusBar(this);
    setStatusBar(m_stsMain);
    wireCommands();
    paintBarColour();

    LoadStartSettings();

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The menu bar takes the focus while it is worked by keys (Alt+E): the commands go on
        // acting on the control that had it before.
        if (!IsMenuFocus(now))
            m_editFocus = now;
        updateEditActions();
    });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { updateEditActions(); });

    wireWindowCommands();
    createWorkSpacePanel();
    SetCommandList();
    SetReportList();

    cmbDBNameChange();
    m_stsMain->clearMessage();
    updateEditActions();
    resize(1024, 720);
}

void TfrmMain::LoadStartSettings()
{
    LookupClientTools();
    SetShortcutActionOwner(this);
    LoadSettings();
    // The macro-run entry of the menu also answers Ctrl+M, whatever key the settings give it.
    if (QAction* run = m_actions.value(QStringLiteral("actEditMacroExec"))) {
        const QKeySequence extra(QStringLiteral("Ctrl+M"));
        QList<QKeySequence> keys = run->shortcuts();
        if (!keys.contains(extra))
            run->setShortcuts(keys << extra);
    }
    try {
        LoadRecentObjects();
    } catch (const std::exception& e) {
        // The program starts with an empty recent-object list; the settings store notes a damaged file.
        DropError("main.loadRecentObjects", e);
    }
    ApplyDateTimeFormats(qvOption.DateFormat, qvOption.TimeFormat);
    // The SQL history and favourites, from the work folder the settings name; a list that
    // cannot be read stays unloaded (and is never written back).
    try {
        SqlLogStore::instance().load(SqlLogStore::workDir());
    } catch (const std::exception& e) {
        // The lists stay unloaded, so nothing is written back over the files.
        DropError("main.loadSqlHistory", e);
    }
    // Excel files are written by the program itself in the 2007 format.
    if (qvOption.ExcelExt.isEmpty())
        qvOption.ExcelExt = QStringLiteral(".xlsx");
    ExcelFileFilter = qvOption.ExcelExt.compare(QLatin1String(".XLSX"), Qt::CaseInsensitive) == 0
                          ? QStringLiteral("Excelファイル(*.xlsx)|*.xlsx")
                          : QStringLiteral("Excelファイル(*.xls)|*.xls");
}
void TfrmMain::paintBarColour()
{
    const QString c = barColour().name();
    menuBar()->setStyleSheet(QStringLiteral("QMenuBar#mnuMain { background: %1; }"
                                            "QMenuBar#mnuMain::item { background: transparent; padding: 4px 8px; }"
                                            "QMenuBar#mnuMain::item:selected { background: palette(highlight);"
                                            " color: palette(highlighted-text); }")
                                 .arg(c));
    for (QToolBar* t : toolBars())
        t->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; }").arg(c));
    m_tolTask->setStyleSheet(QStringLiteral("QToolBar#tolTask { background: %1; border: none; }").arg(c));
    QPalette p = palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Window));
    setPalette(p);
}

// ---- start and stop ----------------------------------------------------------------------

bool TfrmMain::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip)
        return true; // hints never reach the status bar
    // Back from a box: another window may have come in front while it was up.
    if (e->type() == QEvent::WindowActivate)
        ShowFrontStatus();
    // The task bar is as high from the first show as a button with a Japanese caption makes it
    // (the fonts and style are settled then), so that the main area does not shrink under the
    // windows already placed in it when such a window opens.
    if (e->type() == QEvent::Show && m_tolTask && m_tolTask->minimumHeight() == 0) {
        QAction probe(imgMain(0), QStringLiteral("あA"));
        m_tolTask->addAction(&probe);
        const QStyle* st = m_tolTask->style();
        const int margin = st->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, m_tolTask)
                         + st->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, m_tolTask);
        m_tolTask->setMinimumHeight(m_tolTask->widgetForAction(&probe)->sizeHint().height() + 2 * margin);
        m_tolTask->removeAction(&probe);
    }
    if (e->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        QMetaObject::invokeMethod(this, [this] { FormPaint(); }, Qt::QueuedConnection);
    }
    return QMainWindow::event(e);
}

void TfrmMain::FormPaint()
{
    m_painted = true;
    if (m_formPainted)
        return;
    m_formPainted = true;
    LoadMainPlacement();
    WorkSpaceSetIconView(m_workSpaceStyle != 3);
    const QStringList args = m_argsSet ? m_args : QCoreApplication::arguments().mid(1);
    const CommandLine cl = ParseCommandLine(args);
    if (cl.versionGiven)
        ServerVersionOverride = cl.versionOverride;
    LogonRequest r;
    if (cl.loginGiven && !cl.login.isEmpty()) {
        r.userId = cl.login;
        r.password = cl.password;
        r.server = cl.server;
        r.autoPass = true;
    }
    m_logon(r);
}

bool TfrmMain::askChildrenToClose()
{
    bool ok = true;
    for (QWidget* w : MDIChildren()) {
        if (auto* form = qobject_cast<TqvForm*>(w)) {
            if (!form->CloseQuery()) {
                ok = false;
                break;
            }
        } else if (IConnectionWindow* c = connectionOf(w)) {
            if (!c->CloseQuery()) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) // asked again next time
        for (QWidget* w : MDIChildren())
            if (auto* form = qobject_cast<TqvForm*>(w))
                form->ResetCloseQuery();
    return ok;
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    if (!askChildrenToClose()) {
        e->ignore();
        return;
    }
    m_closing = true;
    // Connection windows from the last to the first, then whatever is left.
    const QList<QWidget*> children = MDIChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (connectionOf(*it))
            if (auto* sub = qobject_cast<QMdiSubWindow*>((*it)->parentWidget()))
                sub->close();
    for (QMdiSubWindow* s : m_mdi->subWindowList())
        s->close();
    e->accept();
    FormClose();
}

void TfrmMain::FormClose()
{
    // Placement, settings and recent objects, in this order; an error ends the sequence.
    try {
        SaveMainPlacement();
        SaveSettings();
        SaveRecentObjects();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

QString ConnectText(IConnectionWindow* c) { return c->GetConnectInfo(QString(), QString(), true); }

} // namespace qv
