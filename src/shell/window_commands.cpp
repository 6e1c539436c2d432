/*
 * Carries out main window commands that open other windows, look up the object named in an editor,
 * or start SQL Server client tools. A table ties action names to window classes; OpenPendingWindow
 * takes an action through it to a real window, or to a placeholder when none can be made. The jump
 * and client-tool parts each split into functions that only build text or arguments and one that
 * acts on them, so the building can be checked without a server or a process. wireWindowCommands
 * connects the menu actions, and the connection and editor are looked up when an action fires, not
 * when it is wired.
 */
#include "shell/window_commands.h"
#include "services/main_actions.h"
#include "services/registered_windows.h"

#include "services/application.h"
#include "services/connection_window_iface.h"
#include "shell/editor_commands.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/process_runner.h"
#include "services/qvstrings.h"
#include "services/globals.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/registry.h"
#include "platform/tsql_tokens.h"
#include "sql/exec_script_window.h"
#include "sql/template_window.h"
#include "tools/field/field_window.h"
#include "tools/report/xls_setup_window.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTreeWidget>

namespace qv {

// ---- windows -----------------------------------------------------------------------------------

const QList<WindowCommand>& WindowCommands()
{
    // Built on the first call and constant afterwards, so windows have to be registered before
    // then to appear here. The entries hold bare character pointers, so the name strings must live
    // as long as the list.
    static const QList<WindowCommand> list = [] {
        QList<WindowCommand> l = {
            {"actViewSQL", "TfrmSQL", true, false},
            {"actViewScript", "TfrmExecScript", true, false},
            {"actViewField", "TfrmField", true, false},
            {"actViewTemplate", "TfrmTemplate", false, false},
            {"actToolCommandSetup", "TfrmUserCommand", false, true},
            {"actToolReportSetup", "TfrmXLSSetup", false, true},
            {"actToolOption", "TfrmOption", false, true},
            {"actToolEditorOption", "TfrmEditorOption", false, true},
            {"actToolScriptOption", "TfrmScriptOption", false, true},
            {"actHelpSupport", "TfrmSupport", false, true},
        };
        // The registered administration and tool windows, each of its connection; without a
        // window of its own the stand-in of a connection comes forward when open.
        for (const RegisteredWindow& w : RegisteredWindows())
            if (w.hasCommand())
                l.append(WindowCommand{w.action.name, w.windowClass, true, true});
        return l;
    }();
    return list;
}

const WindowCommand* FindWindowCommand(const QString& action)
{
    // The result points into the static list and stays valid until the program ends; callers must
    // not delete it. With a duplicate action name the first entry wins.
    for (const WindowCommand& c : WindowCommands())
        if (action == QLatin1String(c.action))
            return &c;
    return nullptr;
}

QString PendingWindowCaption(const QString& action, IConnectionWindow* conn)
{
    QString text;
    ActionInfo(action, &text, nullptr);
    // Removes a whole "(&O)", a trailing "..." and any other "&": "Options(&O)..." becomes
    // "Options". The bracketed form has to stand before the lone "&" in the pattern, or "(O)"
    // would be left behind.
    static const QRegularExpression accel(QStringLiteral("\\(&.\\)|\\.\\.\\.$|&"));
    text.remove(accel);
    const WindowCommand* cmd = FindWindowCommand(action);
    // The connection's text keeps the captions of different connections apart. OpenPendingWindow
    // finds open windows by this caption, so a change to its form also changes which windows count
    // as already open.
    if (cmd && cmd->needsConnection && conn)
        text += QStringLiteral(" - ") + conn->GetConnectInfo(QString(), QString(), true);
    return text;
}

QWidget* OpenPendingWindow(TfrmMain& main, const QString& action, IConnectionWindow* conn)
{
    // Past this check cmd is not null, and conn is not null for a command that needs a connection.
    // The code below relies on both.
    const WindowCommand* cmd = FindWindowCommand(action);
    if (!cmd || (cmd->needsConnection && !conn))
        return nullptr;
    if (action == QLatin1String("actViewTemplate"))
        return TfrmTemplate::ShowWindow(TemplateSelectWord(QApplication::focusWidget()), &main);
    if (action == QLatin1String("actToolReportSetup")) {
        // There is no window left to return after a modal run, so the main window stands in for
        // it; nullptr would tell the caller that nothing was opened.
        TfrmXLSSetup::ShowWindow(); // modal: back once closed
        return &main;
    }
    // A connection window that is not a TfrmObject falls through here, and in the branches below,
    // to the placeholder at the end.
    if (action == QLatin1String("actViewScript"))
        if (auto* objectWindow = dynamic_cast<TfrmObject*>(conn)) {
            auto* w = new TfrmExecScript(objectWindow->session());
            main.AddChildWindow(w);
            return w;
        }
    if (action == QLatin1String("actViewField"))
        if (auto* objectWindow = dynamic_cast<TfrmObject*>(conn)) {
            // The focused control is read before the browser is shown, because the new window may
            // take the focus and the selection would then no longer be found.
            const FieldBrowserArgs a = FieldBrowserArgsFor(conn, QApplication::focusWidget());
            return TfrmField::ShowWindow(objectWindow, a.database, a.table, a.schema);
        }
    // The registered administration and tool windows, opened through their factories. No window
    // back means the open one of that connection came forward.
    if (RegisteredCommand(action))
        if (auto* objectWindow = dynamic_cast<TfrmObject*>(conn))
            if (const ToolFactory factory = ToolWindowFactories().value(QString::fromLatin1(cmd->windowClass))) {
                ToolRequest r;
                r.window = QString::fromLatin1(cmd->windowClass);
                // Only a window the factory hands back is added as a child. On null the open
                // window is looked up by caption, and failing that the connection window is
                // returned, so the caller still sees the command as handled.
                if (QWidget* w = factory(objectWindow, r)) {
                    main.AddChildWindow(w);
                    return w;
                }
                if (QWidget* open = main.FindWindow(QWidget::staticMetaObject, PendingWindowCaption(action, conn), false))
                    return open;
                return objectWindow;
            }
    const QString caption = PendingWindowCaption(action, conn);
    // Commands not marked single skip this search and get a new placeholder each time.
    if (cmd->single)
        if (QWidget* open = main.FindWindow(TfrmPlaceholder::staticMetaObject, caption, true))
            return open;
    // conn may be null for a command that needs no connection, so it is touched only when the
    // table says it is needed.
    QObject* owner = cmd->needsConnection ? conn->connectionWidget() : nullptr;
    auto* w = new TfrmPlaceholder(owner, QString::fromLatin1(cmd->windowClass), caption);
    w->resize(420, 160);
    main.AddChildWindow(w);
    return w;
}

// ---- tables-and-columns browser and SQL reference ------------------------------------------------

FieldBrowserArgs FieldArgsFromText(const QString& selected, const QString& database, const QString& schema)
{
    // One empty last part is dropped, so a selection cut into "dbo" and "" is treated as the
    // single name "dbo" and becomes the table.
    QStringList parts = TsqlNameParts(selected);
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    FieldBrowserArgs a{database, schema, QString()};
    if (parts.size() == 1 && !parts[0].isEmpty()) {
        a.table = parts[0];
    } else if (parts.size() == 2) {
        // The database passed in stays. In the branch for three parts an empty middle one, as in
        // "sales..orders", leaves the schema empty; FieldBrowserArgsFor then fills in the
        // connection's default.
        a.schema = parts[0];
        a.table = parts[1];
    } else if (parts.size() >= 3) {
        a.database = parts[0];
        a.schema = parts[1];
        a.table = parts[2];
    }
    return a;
}

FieldBrowserArgs FieldBrowserArgsFor(IConnectionWindow* conn, QWidget* focus)
{
    FieldBrowserArgs a;
    if (!conn)
        return a;
    if (auto* memo = qobject_cast<TqvMemo*>(focus)) {
        a = FieldArgsFromText(memo->SelText(), conn->DataBase(), conn->GetCurrentSchema());
    } else if (auto* list = qobject_cast<QTreeWidget*>(focus)) {
        QTreeWidgetItem* item = list->currentItem();
        // The current item can be unselected, so both are checked. The list is expected to hold
        // the name in column 0, the database in 1 and the schema in 2; with only two columns the
        // schema text is empty and is filled in below.
        if (item && item->isSelected() && list->columnCount() > 1) {
            a.database = item->text(1);
            a.schema = item->text(2);
            a.table = item->text(0);
        }
    }
    // Runs after both branches, so any other focused control also yields the connection's database
    // and schema, with an empty table.
    if (a.database.isEmpty())
        a.database = conn->DataBase();
    if (a.schema.isEmpty())
        a.schema = conn->GetCurrentSchema();
    return a;
}

QString TemplateSelectWord(QWidget* focus)
{
    auto* memo = qobject_cast<TqvMemo*>(focus);
    return memo && memo->Selected() ? memo->SelText() : QString();
}

// ---- jump to definition ------------------------------------------------------------------------

QString JumpDefinitionDatabase(const QString& name, const QString& currentDatabase)
{
    // Cut by the tokens: a "." inside a quoted part is part of it.
    const QStringList parts = TsqlNameParts(name);
    // "sales.dbo.orders" has three parts and gives "sales"; "dbo.orders" has two and keeps the
    // current database.
    return parts.size() < 3 ? currentDatabase : parts.first();
}

QString JumpDefinitionSQL(const QString& name, const QString& database, int serverVersion)
{
    QString sql = database.isEmpty() ? QString()
                                     : QStringLiteral("use ") + QuoteIdentifier(database) + QStringLiteral("\r\n");
    // JumpToDefinition reads these columns by position: 0 schema, 1 type, 2 name. The order must
    // not change without changing it there too. For a name the server cannot resolve, object_id is
    // null and no row comes back.
    sql += QStringLiteral("select ") +
           (serverVersion >= 9 ? QStringLiteral("schema_name(uid)") : QStringLiteral("user_name(uid)")) +
           QStringLiteral(", xtype, name, object_name(parent_obj) parentname from sysobjects where id = object_id(N") +
           QuoteLiteral(name) + QStringLiteral(")");
    return sql;
}

void JumpToDefinition(TfrmMain& main, TqvMemo* memo)
{
    if (!memo || !memo->Selected())
        return;
    // Exceptions from the query or from opening the object end in HandleException, since they must
    // not travel out of a Qt slot into the event loop.
    try {
        IConnectionWindow* conn = main.CurrentForm();
        if (!conn)
            return;
        const QString name = memo->SelText().trimmed();
        if (name.isEmpty())
            return;
        const QString database = JumpDefinitionDatabase(name, conn->DataBase());
        const QList<QVariantList> rows = conn->QueryRows(JumpDefinitionSQL(name, database, conn->DBVer()));
        for (const QVariantList& row : rows) {
            // Columns 0 to 2 are read below, and reading past the end of a row is not allowed.
            if (row.size() < 3)
                continue;
            const int type = XTypeToObjectType(row.at(1).toString());
            const QString schema = row.at(0).toString();
            const QString objectName = row.at(2).toString();
            if (QWidget* w = conn->OpenObject(type, database, schema, objectName, qvOption.OpenMode, true, 0, QString()))
                main.AddChildWindow(w);
            // Recorded even when OpenObject returned no window, so the recent list does not depend
            // on a new child window having been made.
            main.RecentObjectCheck(type, database, schema, objectName, QString());
        }
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// ---- client tools ------------------------------------------------------------------------------

int ClientToolsVersion(const QString& folder)
{
    // Both separators are made one, so "C:\Tools\110\Binn" matches "/110/". The number needs a
    // separator on each side: a folder ending in "\110" gives 0. The highest version is tried
    // first and wins when a path holds several.
    QString f = folder;
    f.replace(u'\\', u'/');
    for (int v : {110, 100, 90, 80})
        if (f.contains(QStringLiteral("/%1/").arg(v)))
            return v;
    return 0;
}

// The folders are joined as they are, so each must already end in a separator. Version 80 takes
// its wizard from the tools folder; the later ones take it from the second folder.
ClientToolPaths ClientToolCandidates(int version, const QString& t, const QString& w)
{
    switch (version) {
    case 80:
        return {t + QStringLiteral("Binn/SQL Server Enterprise Manager.MSC"), t + QStringLiteral("Binn/dtswiz.exe"),
                t + QStringLiteral("Binn/profiler.exe")};
    case 90:
        return {t + QStringLiteral("Binn/VSShell/Common7/IDE/SqlWb.exe"), w + QStringLiteral("DTS/Binn/DTSWizard.exe"),
                t + QStringLiteral("Binn/PROFILER90.EXE")};
    case 100:
        return {t + QStringLiteral("Binn/VSShell/Common7/IDE/Ssms.exe"), w + QStringLiteral("Binn/DTSWizard.exe"),
                t + QStringLiteral("Binn/PROFILER.EXE")};
    case 110:
        return {t + QStringLiteral("Binn/ManagementStudio/Ssms.exe"), w + QStringLiteral("Binn/DTSWizard.exe"),
                t + QStringLiteral("Binn/PROFILER.EXE")};
    default: return {};
    }
}

void GetProgramPath()
{
    if (qvOption.MS_Cooperation)
        return;
    const int v = ClientToolsVersion(ClientToolsDir);
    QString tools, wizard;
    // An empty value stays empty, as adding a slash would turn it into the root folder.
    auto withSlash = [](QString p) {
        if (!p.isEmpty() && !p.endsWith(u'/') && !p.endsWith(u'\\'))
            p += u'/';
        return p;
    };
    try {
        TqvRegistry reg(HKEY_LOCAL_MACHINE, TRegistry::ReadOnlyAccess);
        const QString base = QStringLiteral("\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\");
        if (reg.OpenKey(base + QString::number(v) + QStringLiteral("\\Tools\\ClientSetup"), false))
            tools = withSlash(reg.GetString(QStringLiteral("SQLPath"), QString()));
        // The two sources match what ClientToolCandidates appends: for 90 the value is a root
        // folder to which "DTS/Binn/DTSWizard.exe" is added, for the others it is the DTS folder
        // itself, to which only "Binn/DTSWizard.exe" is added.
        if (v == 90) {
            if (reg.OpenKey(base + QStringLiteral("90"), false))
                wizard = withSlash(reg.GetString(QStringLiteral("VerSpecificRootDir"), QString()));
        } else if (reg.OpenKey(base + QString::number(v) + QStringLiteral("\\DTS\\Setup"), false)) {
            wizard = withSlash(reg.GetString(QStringLiteral("SQLPath"), QString()));
        }
    } catch (const std::exception& e) {
        // Tools not found in the machine settings are looked for in their usual folders below.
        DropError("clientTools.settings", e);
    }
    const ClientToolPaths c = ClientToolCandidates(v, tools, wizard);
    // Each path is taken over only when the file exists; otherwise the option keeps the value it
    // had.
    if (!c.ms.isEmpty() && QFileInfo(c.ms).isFile())
        qvOption.MS_EXE = c.ms;
    if (!c.dts.isEmpty() && QFileInfo(c.dts).isFile())
        qvOption.DTS_EXE = c.dts;
    if (!c.spf.isEmpty() && QFileInfo(c.spf).isFile())
        qvOption.SPF_EXE = c.spf;
    // Set whether or not a file was found, so later calls return at once and leave the paths
    // alone.
    qvOption.MS_Cooperation = true;
}

ToolLaunch ClientToolLaunch(ClientTool tool, const QString& program, bool autoLogon, bool windowsAuth,
                            const QString& login, const QString& server, const QString& database)
{
    ToolLaunch l;
    l.program = program;
    // The wizard gets no arguments even when autoLogon is true; other tools get none without it.
    if (tool == ClientTool::ImportWizard || !autoLogon)
        return l;
    if (windowsAuth) {
        l.arguments = {QStringLiteral("/E"), QStringLiteral("/S"), server};
    } else {
        // The password stays out of the command line (other users can read it there): the
        // tool asks for it.
        l.arguments = {QStringLiteral("/U"), login, QStringLiteral("/S"), server, QStringLiteral("/D"), database};
        l.asksPassword = true;
    }
    return l;
}

QString ClientToolQuestion(ClientTool tool)
{
    switch (tool) {
    case ClientTool::ManagementStudio: return QStringLiteral("SQL Server Management Studioを起動しますか？");
    case ClientTool::Profiler: return QStringLiteral("SQL Server Profilerを起動しますか？");
    case ClientTool::ImportWizard:
        return QStringLiteral("SQL Server インポートおよびエクスポート ウィザードを起動しますか？");
    }
    return QString();
}

std::function<bool(const QString&, const QStringList&)>& ClientToolStarter()
{
    // Callers receive a reference to this one object, so assigning to it replaces the starter for
    // all later launches until it is assigned again.
    static std::function<bool(const QString&, const QStringList&)> starter = [](const QString& p,
                                                                                const QStringList& a) {
        return StartBackgroundProcess(p, a);
    };
    return starter;
}

void StartClientTool(ClientTool tool, IConnectionWindow* conn)
{
    if (!conn)
        return;
    const QString program = tool == ClientTool::ManagementStudio ? qvOption.MS_EXE
                            : tool == ClientTool::Profiler       ? qvOption.SPF_EXE
                                                                 : qvOption.DTS_EXE;
    bool autoLogon = false;
    // An unrecognised folder gives version 0 and so lands here as well. autoLogon stays false on
    // this path, and the tool starts without arguments.
    if (tool == ClientTool::ImportWizard || ClientToolsVersion(ClientToolsDir) < 90) {
        if (ShowMessageBox(ClientToolQuestion(tool), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    } else {
        // The check box works on this variable through its pointer: it starts ticked, and what the
        // user leaves there decides whether ClientToolLaunch adds log-on arguments.
        autoLogon = true;
        QString text = ClientToolQuestion(tool);
        if (!conn->WindowsAuthentication())
            text += QStringLiteral("\n（自動ログインでは、パスワードは起動したツールの画面で入力します。）");
        if (ShowCheckMessageBox(text, MB_YESNO | MB_ICONQUESTION, {{QStringLiteral("自動ログイン"), &autoLogon}}) !=
            IDYES)
            return;
    }
    const ToolLaunch l = ClientToolLaunch(tool, program, autoLogon, conn->WindowsAuthentication(), conn->Login(),
                                          conn->Server(), conn->DataBase());
    ClientToolStarter()(l.program, l.arguments); // a failure to start is not reported
}

// ---- wiring ------------------------------------------------------------------------------------

void TfrmMain::wireWindowCommands()
{
    // A name missing from m_actions is skipped silently, so a misspelt one shows up only as a menu
    // item that does nothing. With this as the context object, the connections end with the main
    // window.
    auto on = [this](const char* name, auto fn) {
        if (QAction* a = m_actions.value(QLatin1String(name)))
            connect(a, &QAction::triggered, this, fn);
    };
    on("actViewMS", [this] { StartClientTool(ClientTool::ManagementStudio, CurrentForm()); });
    on("actViewMSProfiler", [this] { StartClientTool(ClientTool::Profiler, CurrentForm()); });
    on("actViewMSDTS", [this] { StartClientTool(ClientTool::ImportWizard, CurrentForm()); });
    on("actEditJumpDefine", [this] { JumpToDefinition(*this, ActiveEditor()); });
    // Works on the focused control, while the onEditor commands below work on ActiveEditor. Both
    // refresh the editor state after the change.
    auto convert = [this](TextConversion kind) {
        ConvertSelection(QApplication::focusWidget(), kind);
        EditorStateChanged();
    };
    on("actEditUpperCase", [convert] { convert(TextConversion::Upper); });
    on("actEditLowerCase", [convert] { convert(TextConversion::Lower); });
    on("actEditHanToZen", [convert] { convert(TextConversion::FullWidth); });
    on("actEditZenToHan", [convert] { convert(TextConversion::HalfWidth); });
    // The helpers are captured by value because the connected lambdas run long after this function
    // has returned; a reference to on or fn would dangle. Without an active editor nothing is
    // called.
    auto onEditor = [this, on](const char* name, void (*fn)(TqvMemo*)) {
        on(name, [this, fn] {
            if (TqvMemo* m = ActiveEditor()) {
                fn(m);
                EditorStateChanged();
            }
        });
    };
    onEditor("actEditIndentF", [](TqvMemo* m) { EditorIndent(m, true); });
    onEditor("actEditIndentR", [](TqvMemo* m) { EditorIndent(m, false); });
    onEditor("actEditFormat", [](TqvMemo* m) { EditorFormat(m); });
    onEditor("actEditGetSQL", [](TqvMemo* m) { EditorGetSQL(m); });
    // Done while wiring, so the tool paths are in the options before a client-tool action can read
    // them.
    if (!ClientToolsDir.isEmpty())
        GetProgramPath();
}

} // namespace qv
