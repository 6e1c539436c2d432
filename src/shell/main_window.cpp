#include "shell/main_window.h"

#include "services/object_types.h"
#include "services/application.h"
#include "shell/menu_bar.h"
#include <algorithm>
#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QListView>
#include <QPointer>
#include <QStyle>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "services/connection_window_iface.h"
#include "connection/object_window.h"
#include "shell/edit_dispatch.h"
#include "shell/editor_commands.h"
#include "services/escape_watch.h"
#include "services/main_actions.h"
#include "services/registered_windows.h"
#include "services/globals.h"
#include "services/help.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/options.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "services/settings.h"
#include "services/workspace.h"
#include "services/qvform.h"
#include "shell/version_window.h"
#include "shell/window_commands.h"
#include "platform/messages.h"
#include "platform/textcodec.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/sql_history.h"

namespace qv {

namespace {

// The menu bar or an open menu worked by keys holds the focus only for the time of the choice.
bool IsMenuFocus(const QWidget* w) { return qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w); }

// Object-list commands: they act in the connection windows, not here.
const char* const kObjectActions[] = {
    "actNew", "actOpen", "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop", "actExec",
    "actCompile", "actScript", "actPrint", "actSynonym", "actCross", "actMatrix", "actGrant", "actAnalyze",
    "actComment", "actDelete", "actGrep", "actExport", "actRestore", "actLoad", "actConstEnable",
    "actConstDisable", "actAddWorkSpace"};

struct NewButton {
    const char* name;
    const char* hint;
    int type;
};
const NewButton kNewButtons[] = {
    {"btnNewTable", "新規テーブル", ObjType::Table},    {"btnNewIndex", "新規インデックス", ObjType::Index},
    {"btnNewView", "新規ビュー", ObjType::View},       {"btnNewProc", "新規プロシージャ", ObjType::Procedure},
    {"btnNewFunc", "新規ファンクション", ObjType::Function}, {"btnNewTrigger", "新規トリガー", ObjType::Trigger},
    {"btnNewSequence", "新規シーケンス", ObjType::Sequence}, {"btnNewSynonym", "新規シノニム", ObjType::Synonym},
    {"btnNewConst", "新規制約", ObjType::Constraint},
};

// The tool bars: name, caption, menu tag, reset row.
struct BarDef {
    const char* name;
    const char* caption;
    int row;
};
const BarDef kBars[] = {
    {"pnlDB", "データベース", 0}, {"pnlEdit", "編集", 0},   {"pnlTool", "ツール", 1},
    {"pnlAdmin", "管理", 1},      {"pnlTool2", "ツール", 1}, {"pnlNewObj", "新規オブジェクト", 2},
};

// Commands that open windows of other parts and need a current connection (window_commands.h),
// besides the registered administration and tool windows' commands.
const char* const kConnectionCommands[] = {"actViewSQL", "actViewScript", "actViewField"};
// Commands that open windows of other parts without a connection.
const char* const kFreeCommands[] = {
    "actViewTemplate", "actToolCommandSetup", "actToolReportSetup", "actToolOption", "actToolEditorOption",
    "actToolScriptOption", "actHelpSupport", "mnuQvInfo", "actHelpHomePageTop", "actHelpHomePageFAQ",
    "actHelpHomePageTech"};

IConnectionWindow* connectionOf(QWidget* w) { return w ? dynamic_cast<IConnectionWindow*>(w) : nullptr; }

void notAvailable()
{
    ShowMessageBox(QStringLiteral("この機能はまだ利用できません。"), MB_ICONINFORMATION);
}

// Lays the shown windows of the area out side by side (Qt::Horizontal) or one above the other
// (Qt::Vertical), each as high or as wide as the area.
void tileSubWindows(QMdiArea* mdi, Qt::Orientation orientation)
{
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : mdi->subWindowList())
        if (!s->isMinimized() && s->isVisible())
            subs.append(s);
    if (subs.isEmpty())
        return;
    const QRect r = mdi->viewport()->rect();
    const bool sideBySide = orientation == Qt::Horizontal;
    const int step = (sideBySide ? r.width() : r.height()) / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(sideBySide ? QRect(i * step, 0, step, r.height()) : QRect(0, i * step, r.width(), step));
    }
}

} // namespace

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
    // Commit and rollback only while every connection runs in a transaction.
    s[QStringLiteral("actDBCommit")] = any && in.autoTran;
    s[QStringLiteral("actDBRollback")] = any && in.autoTran;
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

void TfrmMain::createActions()
{
    for (const auto& d : MainActions()) {
        auto* a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QLatin1String(d.name));
        if (*d.key)
            a->setShortcut(QKeySequence(QLatin1String(d.key), QKeySequence::PortableText));
        if (d.image >= 0)
            a->setIcon(imgMain(d.image));
        a->setIconVisibleInMenu(true);
        m_actions.insert(QLatin1String(d.name), a);
    }
    // The macro-run entry also answers Ctrl+M.
    m_actions.value(QStringLiteral("actEditMacroExec"))
        ->setShortcuts({QKeySequence(QStringLiteral("Shift+Ctrl+L")), QKeySequence(QStringLiteral("Ctrl+M"))});
    for (const char* n : {"actAdminExport", "actAdminImport", "actWindowArrange"})
        m_actions.value(QLatin1String(n))->setVisible(false);
    m_actions.value(QStringLiteral("actEditSelectMode"))->setCheckable(true);
    for (const auto& b : kNewButtons) {
        auto* a = new QAction(imgMain(b.type), QString::fromUtf8(b.hint), this);
        a->setObjectName(QLatin1String(b.name));
        a->setData(b.type);
        m_actions.insert(QLatin1String(b.name), a);
    }
    // Object-list commands act in the connection windows; here they only hold the keys.
    for (const char* n : kObjectActions)
        m_actions.value(QLatin1String(n))->setEnabled(false);
}

void TfrmMain::createToolBars()
{
    for (const auto& b : kBars) {
        auto* t = new QToolBar(QString::fromUtf8(b.caption), this);
        t->setObjectName(QLatin1String(b.name));
        t->setIconSize(QSize(22, 22));
        m_toolBars.insert(QLatin1String(b.name), t);
    }
    auto add = [this](const char* bar, std::initializer_list<const char*> names) {
        QToolBar* t = m_toolBars.value(QLatin1String(bar));
        for (const char* n : names) {
            if (!*n)
                t->addSeparator();
            else
                t->addAction(m_actions.value(QLatin1String(n)));
        }
    };
    add("pnlDB", {"actDBLogon", "actDBLogoff"});
    m_cmbDBName = new QComboBox(this);
    m_cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    m_cmbDBName->setFixedWidth(330);
    m_cmbDBName->setToolTip(QStringLiteral("現行データベース"));
    m_toolBars.value(QStringLiteral("pnlDB"))->addWidget(m_cmbDBName);
    connect(m_cmbDBName, &QComboBox::currentIndexChanged, this, [this] { cmbDBNameChange(); });
    add("pnlDB", {"actDBCommit", "actDBRollback"});
    add("pnlEdit", {"actEditUndo", "", "actEditCut", "actEditCopy", "actEditPaste"});
    add("pnlTool", {"actViewSQL", "actViewScript", "actViewField"});
    // The registered windows' commands of the 管理 and ツール menus, in their tool bars' order.
    auto addRegistered = [this](const char* bar, CommandMenu menu) {
        for (const RegisteredWindow* w : RegisteredToolBarCommands(menu))
            m_toolBars.value(QLatin1String(bar))->addAction(m_actions.value(QLatin1String(w->action.name)));
    };
    addRegistered("pnlAdmin", CommandMenu::Admin);
    addRegistered("pnlTool2", CommandMenu::Tool);
    // Management Studio and Profiler show a short caption beside their image.
    QToolBar* t2 = m_toolBars.value(QStringLiteral("pnlTool2"));
    auto captioned = [this, t2](const char* actName, const QString& caption) {
        QAction* target = m_actions.value(QLatin1String(actName));
        auto* proxy = new QAction(target->icon(), caption, t2);
        proxy->setObjectName(QLatin1String(actName) + QStringLiteral("Button"));
        proxy->setToolTip(target->text());
        proxy->setEnabled(target->isEnabled());
        connect(target, &QAction::changed, proxy, [proxy, target] { proxy->setEnabled(target->isEnabled()); });
        connect(proxy, &QAction::triggered, target, &QAction::trigger);
        t2->addAction(proxy);
        if (auto* b = qobject_cast<QToolButton*>(t2->widgetForAction(proxy)))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    };
    captioned("actViewMS", QStringLiteral("Management Studio"));
    t2->addAction(m_actions.value(QStringLiteral("actViewMSDTS")));
    captioned("actViewMSProfiler", QStringLiteral("Profiler"));
    QToolBar* nb = m_toolBars.value(QStringLiteral("pnlNewObj"));
    for (const auto& b : kNewButtons)
        nb->addAction(m_actions.value(QLatin1String(b.name)));
    ResetToolBars();
}

void TfrmMain::ResetToolBars()
{
    // Every bar docked back at the top in its row and shown.
    int row = 0;
    bool first = true;
    for (const auto& b : kBars) {
        QToolBar* t = m_toolBars.value(QLatin1String(b.name));
        removeToolBar(t);
        if (!first && b.row != row)
            addToolBarBreak(Qt::TopToolBarArea);
        row = b.row;
        first = false;
        addToolBar(Qt::TopToolBarArea, t);
        t->show();
    }
}

QMenu* TfrmMain::newMenu(QMenu* parent, const char* name, const QString& title)
{
    QMenu* m = parent ? parent->addMenu(title) : menuBar()->addMenu(title);
    m->setObjectName(QLatin1String(name));
    m_menus.insert(QLatin1String(name), m);
    return m;
}

void TfrmMain::addToMenu(QMenu* m, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (!*n)
            m->addSeparator();
        else
            m->addAction(m_actions.value(QLatin1String(n)));
    }
}

void TfrmMain::createMenus()
{
    setMenuBar(new TqvMenuBar(this));
    QMenuBar* mb = menuBar();
    mb->setObjectName(QStringLiteral("mnuMain"));
    // The registered windows' commands of one menu.
    auto addRegistered = [this](QMenu* m, CommandMenu menu) {
        for (const RegisteredWindow* w : RegisteredCommands(menu))
            m->addAction(m_actions.value(QLatin1String(w->action.name)));
    };

    QMenu* file = newMenu(nullptr, "mnuFile", QStringLiteral("ファイル(&F)"));
    addToMenu(file, {"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff", ""});
    QMenu* recent = newMenu(file, "mnuRecentObject", QStringLiteral("最近開いたオブジェクト"));
    for (int k = 0; k < 10; ++k) {
        auto* a = recent->addAction(QString());
        a->setObjectName(QStringLiteral("mnuRecentObject%1").arg(k));
        a->setVisible(false);
    }
    connect(recent, &QMenu::triggered, this, &TfrmMain::mnuRecentObjectClick);
    connect(file, &QMenu::aboutToShow, this, &TfrmMain::SetRecentObjectMenu);
    file->addSeparator();
    addToMenu(file, {"actFileExit"});

    QMenu* edit = newMenu(nullptr, "mnuEdit", QStringLiteral("編集(&E)"));
    addToMenu(edit, {"actEditUndo", "actEditRedo", "", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
               "actEditSelectAll", "actEditSelectMode", "", "actEditFind", "actEditFindNext", "actEditFindPrev",
               "actEditReplace", "actEditFindClear", "actEditJump", "", "actEditUpperCase", "actEditLowerCase",
               "actEditHanToZen", "actEditZenToHan", "", "actEditIndentF", "actEditIndentR", "actEditComment",
               "actEditFormat", "", "actEditMacroRec", "actEditMacroExec", "actEditMacroSave", "actEditMacroLoad",
               "", "actEditJumpDefine"});

    fillViewMenu(newMenu(nullptr, "mnuDisplay", QStringLiteral("表示(&V)")));

    QMenu* admin = newMenu(nullptr, "mnuAdmin", QStringLiteral("管理(&A)"));
    addRegistered(admin, CommandMenu::Admin);
    admin->addSeparator();
    // The hidden export and import commands open no registered window; they take their places
    // between 復元 (position 20) and BCP (30) like the registered commands beside them.
    QList<std::pair<int, const char*>> data = {{25, "actAdminExport"}, {25, "actAdminImport"}};
    for (const RegisteredWindow* w : RegisteredCommands(CommandMenu::AdminData))
        data.append({w->position, w->action.name});
    std::stable_sort(data.begin(), data.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& command : data)
        admin->addAction(m_actions.value(QLatin1String(command.second)));

    QMenu* tool = newMenu(nullptr, "mnuTool", QStringLiteral("ツール(&T)"));
    QMenu* cmd = newMenu(tool, "mnuCommandMenu", QStringLiteral("ユーザー定義コマンド"));
    cmd->addSeparator()->setObjectName(QStringLiteral("mnuTB1"));
    addToMenu(cmd, {"actToolCommandSetup"});
    QMenu* rep = newMenu(tool, "mnuReportMenu", QStringLiteral("レポート出力"));
    rep->addSeparator()->setObjectName(QStringLiteral("mnuTB2"));
    addToMenu(rep, {"actToolReportSetup"});
    connect(rep, &QMenu::aboutToShow, this, [this, rep] {
        // Report items need a current connection with a selected object.
        IConnectionWindow* c = CurrentForm();
        const bool on = c && c->SelectedObjectCount() > 0;
        for (QAction* a : rep->actions()) {
            if (a->isSeparator())
                break;
            a->setEnabled(on);
        }
    });
    addRegistered(tool, CommandMenu::Tool);
    addToMenu(tool, {"", "actViewMS", "actViewMSDTS", "actViewMSProfiler", "", "actToolOption", "actToolEditorOption",
               "actToolScriptOption"});

    QMenu* win = newMenu(nullptr, "mnuWindow", QStringLiteral("ウィンドウ(&W)"));
    addToMenu(win, {"actWindowCascade", "actWindowTileH", "actWindowTileV", "actWindowMinimizeAll", "actWindowArrange",
              "", "actWindowClose"});
    connect(win, &QMenu::aboutToShow, this, &TfrmMain::fillWindowMenu);

    QMenu* help = newMenu(nullptr, "mnuHelp", QStringLiteral("ヘルプ(&H)"));
    addToMenu(help, {"actHelp", ""});
    QMenu* home = newMenu(help, "mnuHelpHomePage", QStringLiteral("ホームページを開く"));
    // SetHomePage: an item per page whose address is known.
    if (!HelpBinding::homePageAddress().isEmpty())
        addToMenu(home, {"actHelpHomePageTop"});
    if (!HelpBinding::faqPageAddress().isEmpty())
        addToMenu(home, {"actHelpHomePageFAQ"});
    home->menuAction()->setVisible(!home->isEmpty());
    help->addSeparator();
    addToMenu(help, {"actHelpAbout", "actHelpSupport"});

    mb->addAction(m_actions.value(QStringLiteral("mnuNewFeatures")));
    mb->addAction(m_actions.value(QStringLiteral("mnuQvInfo")));

    createEditorPopup();
    // Shortcuts of the menu actions work everywhere in the main window.
    addActions(m_actions.values());
    for (const char* n : kObjectActions)
        removeAction(m_actions.value(QLatin1String(n)));
}

void TfrmMain::fillViewMenu(QMenu* view)
{
    addToMenu(view, {"actViewSQL", "actViewScript", "actViewField", "actViewTemplate", ""});
    m_toolBarMenu = newMenu(view, "mnuToolBar", QStringLiteral("ツールバー"));
    struct BarItem {
        const char* caption;
        int tag;
    };
    for (const BarItem& bi : {BarItem{"標準", 1}, BarItem{"編集", 2}, BarItem{"表示", 3}, BarItem{"管理", 4},
                              BarItem{"ツール", 6}, BarItem{"新規作成", 5}}) {
        auto* a = m_toolBarMenu->addAction(QString::fromUtf8(bi.caption));
        a->setCheckable(true);
        a->setChecked(true);
        a->setData(bi.tag);
        a->setObjectName(QStringLiteral("mnuToolBar%1").arg(bi.tag));
    }
    m_toolBarMenu->addSeparator();
    // A command, not a state: no check box.
    auto* reset = m_toolBarMenu->addAction(QStringLiteral("位置の初期化"));
    reset->setData(7);
    reset->setObjectName(QStringLiteral("mnuToolBar7"));
    connect(m_toolBarMenu, &QMenu::triggered, this, &TfrmMain::mnuToolClick);
    view->addSeparator();
    auto toggle = [this, view](const char* name, const QString& caption) {
        auto* a = view->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setChecked(true);
        m_actions.insert(QLatin1String(name), a);
        return a;
    };
    connect(toggle("mnuWorkSpace", QStringLiteral("ワークスペース")), &QAction::triggered, this,
            &TfrmMain::setWorkSpaceVisible);
    connect(toggle("mnuTaskBar", QStringLiteral("タスクバー")), &QAction::triggered, this,
            &TfrmMain::setTaskBarVisible);
    connect(toggle("mnuStsbar", QStringLiteral("ステータスバー")), &QAction::triggered, this,
            &TfrmMain::setStatusBarVisible);
    view->addSeparator();
    auto* dispGroup = new QActionGroup(this);
    auto* dispList = toggle("mnuDispList", QStringLiteral("一覧(&L)"));
    auto* dispReport = toggle("mnuDispReport", QStringLiteral("詳細(&D)"));
    dispGroup->addAction(dispList);
    dispGroup->addAction(dispReport);
    dispList->setChecked(false); // the group does not untick an action that came in ticked
    dispReport->setChecked(true);
    connect(dispList, &QAction::triggered, this, [this] {
        for (IConnectionWindow* c : ConnectionWindows())
            c->SetObjectListDetails(false);
    });
    connect(dispReport, &QAction::triggered, this, [this] {
        for (IConnectionWindow* c : ConnectionWindows())
            c->SetObjectListDetails(true);
    });
    view->addSeparator();
    addToMenu(view, {"mnuReload"});
    connect(view, &QMenu::aboutToShow, this, &TfrmMain::mnuDisplayShow);
}

// The SQL editors' popup menu, and the jump entry of the popup and of the 編集 menu.
void TfrmMain::createEditorPopup()
{
    m_popEditor = new QMenu(this);
    m_popEditor->setObjectName(QStringLiteral("popEditor"));
    addToMenu(m_popEditor,
        {"actEditUndo", "actEditRedo", "", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
         "actEditSelectAll", "actEditSelectMode", "", "actEditFind", "actEditFindNext", "actEditFindPrev",
         "actEditReplace", "actEditFindClear", "actEditJump", "", "actEditUpperCase", "actEditLowerCase",
         "actEditHanToZen", "actEditZenToHan", "", "actEditIndentF", "actEditIndentR", "actEditComment",
         "actEditFormat", "actEditGetSQL", "", "actEditMacroRec", "actEditMacroExec", "actEditMacroSave",
         "actEditMacroLoad", "", "actEditJumpDefine", "", "actViewField", "actViewTemplate"});
    // The popup's jump entry carries Ctrl+O, which works in the editors that show the popup
    // (each editor takes the entry when the popup is given to it).
    if (QAction* jump = m_actions.value(QStringLiteral("actEditJumpDefine"))) {
        auto* popupJump = new QAction(jump->icon(), jump->text(), m_popEditor);
        popupJump->setObjectName(QStringLiteral("actEditJumpDefinePopup"));
        popupJump->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
        popupJump->setShortcutContext(Qt::WidgetShortcut);
        popupJump->setIconVisibleInMenu(true);
        popupJump->setEnabled(jump->isEnabled());
        connect(jump, &QAction::changed, popupJump, [jump, popupJump] { popupJump->setEnabled(jump->isEnabled()); });
        connect(popupJump, &QAction::triggered, jump, [jump] {
            if (jump->isEnabled())
                jump->trigger();
        });
        m_popEditor->insertAction(jump, popupJump);
        m_popEditor->removeAction(jump);
        // The 編集 menu names the key that jumps (the popup entry's, which works in the editors;
        // the command has none of its own in the main window unless the user gives it one).
        if (QMenu* edit = m_menus.value(QStringLiteral("mnuEdit"))) {
            auto* menuJump = new QAction(jump->icon(), jump->text(), edit);
            menuJump->setObjectName(QStringLiteral("actEditJumpDefineMenu"));
            menuJump->setIconVisibleInMenu(true);
            const auto follow = [jump, popupJump, menuJump] {
                const QKeySequence key = jump->shortcut().isEmpty() ? popupJump->shortcut() : jump->shortcut();
                menuJump->setText(jump->text() + (key.isEmpty() ? QString() : u'\t' + ShortCutToText(key)));
                menuJump->setEnabled(jump->isEnabled());
            };
            follow();
            connect(jump, &QAction::changed, menuJump, follow);
            connect(popupJump, &QAction::changed, menuJump, follow);
            connect(menuJump, &QAction::triggered, jump, [jump] {
                if (jump->isEnabled())
                    jump->trigger();
            });
            edit->insertAction(jump, menuJump);
            edit->removeAction(jump);
        }
    }
}

void TfrmMain::createTaskBar()
{
    m_tolTask = new QToolBar(QStringLiteral("タスクバー"), this);
    m_tolTask->setObjectName(QStringLiteral("tolTask"));
    m_tolTask->setMovable(false);
    m_tolTask->setFloatable(false);
    m_tolTask->setIconSize(QSize(16, 16));
    m_tolTask->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_tolTask->setContextMenuPolicy(Qt::CustomContextMenu);
    m_taskGroup = new QActionGroup(this);
    m_taskGroup->setExclusive(true);
    addToolBar(Qt::BottomToolBarArea, m_tolTask);
    m_popTask = new QMenu(this);
    m_popTask->setObjectName(QStringLiteral("popTaskPopup"));
    auto* close = m_popTask->addAction(QStringLiteral("閉じる"));
    close->setObjectName(QStringLiteral("mnuCloseWindow"));
    connect(close, &QAction::triggered, this, &TfrmMain::CloseActiveChild);
    connect(m_tolTask, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The button under the mouse becomes the active window first.
        if (QAction* a = m_tolTask->actionAt(pos))
            a->trigger();
        m_popTask->popup(m_tolTask->mapToGlobal(pos));
    });
}

namespace {
// Every icon of the work space's icon view takes the view's icon size, whatever sizes its image
// comes in, so that the titles line up under their icons.
class WorkSpaceIconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option->widget))
            option->decorationSize = view->iconSize();
    }
};
} // namespace

void TfrmMain::createWorkSpace()
{
    m_dockWorkSpace = new QDockWidget(this);
    m_dockWorkSpace->setObjectName(QStringLiteral("splWorkSpace"));
    m_dockWorkSpace->setTitleBarWidget(new QWidget(m_dockWorkSpace));
    m_dockWorkSpace->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_lstWorkSpace = new QTreeWidget(m_dockWorkSpace);
    m_lstWorkSpace->setObjectName(QStringLiteral("lstWorkSpace"));
    m_lstWorkSpace->setToolTip(
        QStringLiteral("頻繁に利用するオブジェクトを登録する事で、すばやくオブジェクト情報を参照できます。"));
    m_lstWorkSpace->setHeaderLabels({QStringLiteral("タイトル"), QStringLiteral("オブジェクト名"),
                                     QStringLiteral("データベース名"), QStringLiteral("所有者")});
    m_lstWorkSpace->setRootIsDecorated(false);
    m_lstWorkSpace->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lstWorkSpace->header()->resizeSection(0, 200);
    for (int i = 1; i < 4; ++i)
        m_lstWorkSpace->header()->resizeSection(i, 160);
    // The icon view shows the same items: large icons with their titles, wrapped.
    // (Found by name: lstWorkSpaceIcons, in the stack workSpaceViews.)
    auto* icons = new QListView;
    icons->setObjectName(QStringLiteral("lstWorkSpaceIcons"));
    icons->setToolTip(m_lstWorkSpace->toolTip());
    icons->setModel(m_lstWorkSpace->model());
    icons->setSelectionModel(m_lstWorkSpace->selectionModel());
    icons->setModelColumn(0);
    icons->setViewMode(QListView::IconMode);
    icons->setIconSize(QSize(32, 32));
    icons->setItemDelegate(new WorkSpaceIconDelegate(icons));
    icons->setGridSize(QSize(150, 64));
    icons->setWordWrap(true);
    icons->setResizeMode(QListView::Adjust);
    icons->setMovement(QListView::Static);
    icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* views = new QStackedWidget(m_dockWorkSpace);
    views->setObjectName(QStringLiteral("workSpaceViews"));
    views->addWidget(m_lstWorkSpace);
    views->addWidget(icons);
    m_dockWorkSpace->setWidget(views);
    addDockWidget(Qt::BottomDockWidgetArea, m_dockWorkSpace);
    resizeDocks({m_dockWorkSpace}, {110}, Qt::Vertical);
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

// Ends the current connection's transaction and starts the next; a failure is reported
// as one, with the driver's message, and after a failed rollback (which leaves no transaction
// open) the next one still starts, so that no later change commits at once. A commit or
// rollback stopped with Esc did not fail: it may have ended on the server or not, and a box
// says so in full with how to check it.
void TfrmMain::EndTransaction(bool commit)
{
    IConnectionWindow* c = CurrentForm();
    if (!c)
        return;
    const QString head = QStringLiteral("現行データベース [ ") + ConnectText(c) +
                         QStringLiteral(" ] のトランザクションを ") +
                         (commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    QString text;
    try {
        if (commit)
            c->Commit();
        else
            c->Rollback();
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        if (db::IsTransactionOutcomeUnknown(e)) {
            m_stsMain->setPanelText(2, head + QStringLiteral(" の途中で中止しました。結果は分かりません。"));
            ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONWARNING);
            return;
        }
        QString failed = head + QStringLiteral(" できませんでした: ") + QString::fromUtf8(e.what());
        // A failed commit keeps its transaction; a failed rollback leaves none open.
        if (!commit) {
            try {
                c->StartTransaction(); // starts one only when none is open
            } catch (const EAbort&) {
                // The user stopped the start (a reconnect declined): the failure above is what is shown.
            } catch (const std::exception& next) {
                failed += QStringLiteral("\n新しいトランザクションを開始できませんでした: ") + QString::fromUtf8(next.what());
            }
        }
        m_stsMain->setPanelText(2, failed);
        return;
    }
    try {
        c->StartTransaction();
        text = head + QStringLiteral(" しました。");
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        text = head + QStringLiteral(" しましたが、新しいトランザクションを開始できませんでした: ") +
               QString::fromUtf8(e.what());
    }
    // Data shown from the rolled-back transaction is read again.
    if (!commit)
        if (QMdiSubWindow* sub = m_mdi->activeSubWindow())
            if (auto* form = qobject_cast<TqvForm*>(sub->widget()); form && form->DataPageShown()) {
                try {
                    MessageEvent ev(WM_RELOAD);
                    QCoreApplication::sendEvent(form, &ev);
                } catch (...) {
                    HandleException(std::current_exception());
                }
            }
    m_stsMain->setPanelText(2, text);
}

void TfrmMain::ArrangeMinimized()
{
    // The minimised windows in a row along the bottom of the area (more rows upwards when
    // they do not fit); the others stay where they are.
    const QRect area = m_mdi->viewport()->rect();
    int x = 0, y = area.bottom() + 1;
    bool first = true;
    for (QMdiSubWindow* s : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!s->isMinimized())
            continue;
        const QSize size = s->size();
        if (first || x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        s->move(x, y);
        x += size.width();
        first = false;
    }
}

// The 編集 menu's commands: the focused control's edit commands and those of the active SQL editor.
void TfrmMain::wireEditCommands()
{
    auto on = [this](const char* name, auto fn) {
        connect(m_actions.value(QLatin1String(name)), &QAction::triggered, this, fn);
    };
    auto edit = [this](EditCommand cmd) { sendEditCommand(EditFocus(), cmd); };
    on("actEditUndo", [edit] { edit(EditCommand::Undo); });
    // Redo is a real redo only in the SQL editor; plain edits undo (their undo toggles).
    on("actEditRedo", [this, edit] {
        edit(isTextEditorTarget(EditFocus()) ? EditCommand::Redo : EditCommand::Undo);
    });
    on("actEditCut", [edit] { edit(EditCommand::Cut); });
    on("actEditCopy", [edit] { edit(EditCommand::Copy); });
    on("actEditPaste", [edit] { edit(EditCommand::Paste); });
    on("actEditDelete", [edit] { edit(EditCommand::Clear); });
    on("actEditSelectAll", [edit] { edit(EditCommand::SelectAll); });
    // The commands of the active SQL editor; the states follow what the command changed.
    auto onEditor = [this, on](const char* name, auto fn) {
        on(name, [this, fn] {
            QPointer<TqvMemo> memo = ActiveEditor();
            if (!memo)
                return;
            fn(memo.data());
            EditorStateChanged();
        });
    };
    onEditor("actEditFind", [](TqvMemo* m) { EditorFind(m); });
    onEditor("actEditFindNext", [](TqvMemo* m) { EditorFindNext(m); });
    onEditor("actEditFindPrev", [](TqvMemo* m) { EditorFindPrev(m); });
    onEditor("actEditReplace", [](TqvMemo* m) { EditorReplace(m); });
    onEditor("actEditFindClear", [](TqvMemo* m) { EditorFindClear(m); });
    onEditor("actEditJump", [](TqvMemo* m) { EditorJump(m); });
    onEditor("actEditComment", [](TqvMemo* m) { EditorToggleComment(m); });
    onEditor("actEditSelectMode", [](TqvMemo* m) { EditorToggleBoxMode(m); });
    onEditor("actEditMacroRec", [](TqvMemo* m) { EditorMacroRecord(m); });
    onEditor("actEditMacroExec", [](TqvMemo* m) { EditorMacroRun(m); });
    onEditor("actEditMacroSave", [this](TqvMemo* m) { EditorMacroSave(m, this); });
    onEditor("actEditMacroLoad", [this](TqvMemo* m) { EditorMacroLoad(m, this); });
}

void TfrmMain::wireCommands()
{
    auto on = [this](const char* name, auto fn) {
        connect(m_actions.value(QLatin1String(name)), &QAction::triggered, this, fn);
    };
    on("actDBCommit", [this] { EndTransaction(true); });
    on("actDBRollback", [this] { EndTransaction(false); });
    on("actDBLogon", [this] { m_logon(LogonRequest{}); });
    on("actDBLogoff", [this] {
        IConnectionWindow* c = CurrentForm();
        if (!c)
            return;
        try {
            QWidget* w = c->connectionWidget();
            QWidget* f = qobject_cast<QMdiSubWindow*>(w->parentWidget()) ? w->parentWidget() : w;
            if (auto* sub = qobject_cast<QMdiSubWindow*>(f))
                m_mdi->setActiveSubWindow(sub);
            f->close();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    on("actFileExit", [this] { close(); });
    for (const auto& b : kNewButtons) {
        const int type = b.type;
        on(b.name, [this, type] { RunOnCurrentForm([type](IConnectionWindow& c) { c.NewObject(type); }); });
    }
    wireEditCommands();
    m_actions.value(QStringLiteral("mnuReload"))->installEventFilter(this);
    qApp->installEventFilter(this); // F1: see eventFilter
    on("mnuReload", [this] {
        const bool byKey = m_reloadByKey;
        m_reloadByKey = false;
        mnuReloadClick(byKey);
    });
    on("actWindowCascade", [this] { m_mdi->cascadeSubWindows(); });
    on("actWindowTileH", [this] { tileSubWindows(m_mdi, Qt::Vertical); });
    on("actWindowTileV", [this] { tileSubWindows(m_mdi, Qt::Horizontal); });
    on("actWindowMinimizeAll", [this] {
        const auto subs = m_mdi->subWindowList();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            (*it)->showMinimized();
    });
    on("actWindowArrange", [this] { ArrangeMinimized(); });
    on("actWindowClose", [this] { CloseActiveChild(); });
    on("actHelp", [] { HelpBinding::showContents(); });
    // The new-features topic; the browser shows it, so the contents are not opened after it.
    on("mnuNewFeatures", [] { HelpBinding::showContext(50); });
    on("actHelpAbout", [] { TfrmRegist::ShowWindow(); });
    for (const char* n : kConnectionCommands) {
        const QString name = QLatin1String(n);
        on(n, [this, name] { runCommand(name, true); });
    }
    for (const RegisteredWindow& w : RegisteredWindows())
        if (w.hasCommand()) {
            const QString name = QLatin1String(w.action.name);
            on(w.action.name, [this, name] { runCommand(name, true); });
        }
    for (const char* n : kFreeCommands) {
        const QString name = QLatin1String(n);
        on(n, [this, name] { runCommand(name, false); });
    }
}

void TfrmMain::runCommand(const QString& name, bool needsConnection)
{
    IConnectionWindow* c = CurrentForm();
    if (needsConnection && !c)
        return;
    const CommandHandler h = CommandHandlerOf(name);
    if (h)
        h(c);
    else if (!qv::OpenPendingWindow(*this, name, c))
        notAvailable();
    // The setup editors change the definitions the menus are built from.
    if (name == QLatin1String("actToolCommandSetup"))
        SetCommandList();
    else if (name == QLatin1String("actToolReportSetup"))
        SetReportList();
}

void TfrmMain::updateEditActions()
{
    if (m_actions.isEmpty())
        return;
    const bool readOnly = isReadOnlyEditTarget(EditFocus());
    for (const char* n : {"actEditUndo", "actEditRedo", "actEditCut", "actEditDelete"})
        m_actions.value(QLatin1String(n))->setEnabled(!readOnly);
    const QMimeData* md = QApplication::clipboard()->mimeData();
    m_actions.value(QStringLiteral("actEditPaste"))->setEnabled(md && md->hasText() && !readOnly);
    EditorStateChanged();
}

QWidget* TfrmMain::EditFocus() const
{
    QWidget* f = QApplication::focusWidget();
    return IsMenuFocus(f) ? m_editFocus.data() : f;
}

TqvMemo* TfrmMain::ActiveEditor() const
{
    return qobject_cast<TqvMemo*>(EditFocus());
}

void TfrmMain::EditorStateChanged()
{
    if (m_actions.isEmpty())
        return;
    const EditorCommandStates s = ComputeEditorCommandStates(ActiveEditor());
    for (auto it = s.enabled.cbegin(); it != s.enabled.cend(); ++it)
        m_actions.value(it.key())->setEnabled(it.value());
    m_actions.value(QStringLiteral("actEditSelectMode"))->setChecked(s.boxMode);
    // The record entry says whether it starts or ends a recording.
    QAction* rec = m_actions.value(QStringLiteral("actEditMacroRec"));
    const QString caption = s.recording ? QStringLiteral("マクロ記録終了") : QStringLiteral("マクロ記録開始");
    if (rec->text() != caption) {
        rec->setText(caption);
        rec->setToolTip(caption);
        rec->setStatusTip(s.recording ? QStringLiteral("キーボードマクロの記録を終了します。")
                                      : QStringLiteral("キーボードマクロの記録を開始します。"));
        rec->setIcon(imgMain(s.recording ? 155 : 154));
    }
}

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

namespace {
// The object count status panel 2 was last given, kept beside the main window: a change of the
// current connection's object list (rows added or removed, emptied, refilled) brings a count
// that the panel still shows up to date once the change is over.
class ObjectCountWatch : public QObject {
public:
    explicit ObjectCountWatch(TfrmMain* main) : QObject(main), m_main(main) { setObjectName(name()); }
    static ObjectCountWatch* of(TfrmMain* main)
    {
        // Found by its name: the class has no meta-object of its own for a typed search.
        auto* w = dynamic_cast<ObjectCountWatch*>(main->findChild<QObject*>(name(), Qt::FindDirectChildrenOnly));
        return w ? w : new ObjectCountWatch(main);
    }
    static QString name() { return QStringLiteral("objectCountWatch"); }
    void show(IConnectionWindow* c)
    {
        m_text = DefMessageText(c->ObjectCount(), c->SelectedObjectCount());
        m_main->stsMain()->setPanelText(2, m_text);
    }
    void watch(IConnectionWindow* conn)
    {
        auto* o = dynamic_cast<TfrmObject*>(conn);
        if (!o || !o->lstObject)
            return;
        const auto changed = [this] {
            if (m_queued)
                return;
            m_queued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_queued = false;
                IConnectionWindow* c = m_main->CurrentForm();
                if (!c || !m_main->stsMain() || EscapeWatch::active() || m_text.isNull() ||
                    m_main->stsMain()->panelText(2) != m_text)
                    return; // the panel shows something else than the count
                show(c);
            }, Qt::QueuedConnection);
        };
        QAbstractItemModel* model = o->lstObject->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
    }

private:
    TfrmMain* m_main;
    QString m_text;
    bool m_queued = false;
};
} // namespace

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

bool TfrmMain::eventFilter(QObject* watched, QEvent* e)
{
    // F1 anywhere in the program: the help topic of the window it was pressed in (a key that a
    // command took as its shortcut never arrives here as a key press).
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_F1 && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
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

// ---- view menu and bars ------------------------------------------------------------------

QToolBar* TfrmMain::toolBar(const QString& name) const { return m_toolBars.value(name); }

QList<QToolBar*> TfrmMain::toolBars() const
{
    QList<QToolBar*> out;
    for (const char* n : {"pnlDB", "pnlEdit", "pnlTool", "pnlTool2", "pnlAdmin", "pnlNewObj"})
        out.append(m_toolBars.value(QLatin1String(n)));
    return out;
}

namespace {
const char* barOfTag(int tag)
{
    switch (tag) {
    case 1: return "pnlDB";
    case 2: return "pnlEdit";
    case 3: return "pnlTool";
    case 4: return "pnlAdmin";
    case 5: return "pnlNewObj";
    case 6: return "pnlTool2";
    default: return nullptr;
    }
}
} // namespace

void TfrmMain::mnuDisplayShow()
{
    const bool any = m_cmbDBName->count() > 0;
    for (const char* n : {"mnuDispList", "mnuDispReport", "mnuReload"})
        m_actions.value(QLatin1String(n))->setEnabled(any);
    for (QAction* a : m_toolBarMenu->actions()) {
        if (const char* bar = barOfTag(a->data().toInt()))
            a->setChecked(m_toolBars.value(QLatin1String(bar))->isVisible());
    }
    m_actions.value(QStringLiteral("mnuWorkSpace"))->setChecked(m_dockWorkSpace->isVisible());
    m_actions.value(QStringLiteral("mnuTaskBar"))->setChecked(m_tolTask->isVisible());
    m_actions.value(QStringLiteral("mnuStsbar"))->setChecked(m_stsMain->isVisible());
}

void TfrmMain::mnuToolClick(QAction* item)
{
    const int tag = item->data().toInt();
    if (const char* bar = barOfTag(tag)) {
        m_toolBars.value(QLatin1String(bar))->setVisible(item->isChecked());
        return;
    }
    if (tag == 7) {
        if (ShowMessageBox(QStringLiteral("ツールバーの位置を初期化します。よろしいですか？"),
                           MB_YESNO | MB_ICONINFORMATION) == IDYES)
            ResetToolBars();
    }
}

void TfrmMain::setWorkSpaceVisible(bool on)
{
    m_dockWorkSpace->setVisible(on);
    m_actions.value(QStringLiteral("mnuWorkSpace"))->setChecked(on);
}

void TfrmMain::setTaskBarVisible(bool on)
{
    m_tolTask->setVisible(on);
    m_actions.value(QStringLiteral("mnuTaskBar"))->setChecked(on);
}

void TfrmMain::setStatusBarVisible(bool on)
{
    m_stsMain->setVisible(on);
    m_actions.value(QStringLiteral("mnuStsbar"))->setChecked(on);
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
