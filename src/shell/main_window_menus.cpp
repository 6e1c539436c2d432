#include "shell/main_window.h"
#include "shell/main_window_shared.h"

#include "shell/menu_bar.h"
#include <algorithm>
#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QActionGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QListView>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "services/registered_windows.h"
#include "services/help.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/settings.h"

namespace qv {

// ---- menus, tool bars, task bar and work space ------------------------------------------

namespace {

// Object-list commands: they act in the connection windows, not here.
const char* const kObjectActions[] = {
    "actNew", "actOpen", "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop", "actExec",
    "actCompile", "actScript", "actPrint", "actSynonym", "actCross", "actMatrix", "actGrant", "actAnalyze",
    "actComment", "actDelete", "actGrep", "actExport", "actRestore", "actLoad", "actConstEnable",
    "actConstDisable", "actAddWorkSpace"};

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
} // namespace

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
    // The selection is the list's: whole rows, as the list selects them. A click that selected
    // only the icon's cell would leave the row's other cells of an earlier list selection to be
    // deselected, and the list would take the entry for unselected while the icon shows it so.
    icons->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* views = new QStackedWidget(m_dockWorkSpace);
    views->setObjectName(QStringLiteral("workSpaceViews"));
    views->addWidget(m_lstWorkSpace);
    views->addWidget(icons);
    m_dockWorkSpace->setWidget(views);
    addDockWidget(Qt::BottomDockWidgetArea, m_dockWorkSpace);
    resizeDocks({m_dockWorkSpace}, {110}, Qt::Vertical);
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

} // namespace qv
