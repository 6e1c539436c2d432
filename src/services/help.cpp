/*
 * Turns a help request into a page of the local manual. A context number or a window class is
 * looked up in the table here first and then among the registered windows, which gives an anchor.
 * The requests all end in showTopic, which builds a file URL from the anchor and tries Qt's
 * opener, then a list of browser commands. An empty anchor stands for "no topic" throughout and
 * leads to the contents. The bool results say whether something was launched.
 */
#include "services/help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include "services/message_box.h"
#include "services/registered_windows.h"

namespace qv {

namespace {

// One topic of the manual: its anchor, the window classes it describes and the help context
// numbers that lead to it. The registered windows (definition, administration and tool windows)
// name their topics in their registrations (registered_windows.h); these are the others.
struct HelpTopic {
    const char* anchor;
    // An initializer_list refers to its array without owning it; here the arrays live as long as
    // kTopics.
    std::initializer_list<const char*> classes;
    std::initializer_list<int> contexts;
};

// Searched from the top, so the first row that holds a class or number wins, also over a
// registration with the same one. topics() appends these anchors without a duplicate check, so
// keep each anchor to a single row.
const HelpTopic kTopics[] = {
    {"main", {"TfrmMain"}, {100}},
    {"whatsnew", {}, {50}},
    {"logon", {"TfrmLogon", "TfrmConnection"}, {}},
    {"object", {"TfrmObject", "TfrmPlaceholder", "TfrmToolPlaceholder"}, {}},
    {"script-option", {"TfrmScriptOption"}, {20300}},
    {"ddl", {"TfrmDDLPreview", "TfrmDDLExec"}, {}},
    {"grep", {"TfrmGrep"}, {}},
    {"script-names", {"TfrmNameTable"}, {}},
    {"sql", {"TfrmSQL", "TfrmTableList", "TfrmSQLBldConnect"}, {51100}},
    {"sql-log", {"TfrmSQLLog"}, {}},
    {"exec-script", {"TfrmExecScript"}, {}},
    {"template", {"TfrmTemplate"}, {}},
    {"user-command", {"TfrmUserCommand"}, {50400}},
    {"table", {"Tfrmdbselect", "TfrmMemo"}, {}},
    {"source", {"TfrmSourceBase"}, {}},
    {"sample", {"TfrmSample"}, {}},
    {"jobs", {"TfrmJobHistory", "TfrmExecJOB", "TfrmSqlMemo"}, {}},
    {"field", {"TfrmField", "TfrmFieldList"}, {30300}},
    {"report", {"TfrmXLSSetup"}, {50500}},
    {"export", {"TfrmCSVSQL", "TfrmXlsSQL"}, {51600, 21400}},
    {"print", {"TfrmPrint", "TfrmPreview"}, {20400}},
    {"option", {"TfrmOption", "TfrmProject"}, {50100}},
    {"editor-option", {"TfrmEditorOption"}, {50200}},
    {"search", {"TfrmEditSearch", "TfrmEditReplace", "TfrmEditSearchBase"}, {}},
    {"version", {"TfrmRegist"}, {}},
    {"support", {"TfrmSupport"}, {}},
};

// Meta-object class names carry their namespace, the names in kTopics don't. For "qv::TfrmGrep"
// the last "::" is at 2, so mid(4) leaves "TfrmGrep".
QString PlainClassName(const char* name)
{
    const QString n = QString::fromLatin1(name);
    const int colons = n.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? n : n.mid(colons + 2);
}

} // namespace

QString HelpBinding::helpFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help/ja/index.html");
}

QString HelpBinding::topicOfContext(int context)
{
    for (const HelpTopic& t : kTopics)
        for (int c : t.contexts)
            if (c == context)
                return QString::fromLatin1(t.anchor);
    for (const RegisteredWindow& w : RegisteredWindows())
        if (w.helpContexts.contains(context))
            return QString::fromLatin1(w.helpAnchor);
    return QString();
}

QString HelpBinding::topicOfClass(const QString& className)
{
    for (const HelpTopic& t : kTopics)
        for (const char* c : t.classes)
            if (className == QLatin1String(c))
                return QString::fromLatin1(t.anchor);
    // A registration with an empty helpAnchor gives an empty result as well, which showWindowHelp
    // takes as no topic and moves on to the base class.
    for (const RegisteredWindow& w : RegisteredWindows())
        if (className == QLatin1String(w.windowClass))
            return QString::fromLatin1(w.helpAnchor);
    return QString();
}

QStringList HelpBinding::topics()
{
    QStringList out;
    for (const HelpTopic& t : kTopics)
        out << QString::fromLatin1(t.anchor);
    // Registrations may have no anchor or share one: the first-character test skips the empty
    // ones, contains() the repeats. The pointer is dereferenced, so it must not be null.
    for (const RegisteredWindow& w : RegisteredWindows())
        if (*w.helpAnchor && !out.contains(QLatin1String(w.helpAnchor)))
            out << QString::fromLatin1(w.helpAnchor);
    return out;
}

QUrl HelpBinding::topicUrl(const QString& anchor)
{
    QUrl url = QUrl::fromLocalFile(helpFile());
    // Setting an empty fragment could leave a bare "#" at the end; with "sql" the URL ends in
    // index.html#sql.
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url;
}

bool HelpBinding::showTopic(const QString& anchor)
{
    const QString file = helpFile();
    if (!QFileInfo::exists(file)) {
        // A broken installation: said once with the path; later requests would only repeat
        // the same box, so they open nothing and stay quiet.
        static bool told = false;
        if (!told) {
            told = true;
            ShowMessageBox(QStringLiteral("ヘルプ（マニュアル）が見つかりません。\n") + file, MB_ICONERROR);
        }
        return false;
    }
    // Every request names an anchor: Qt opens a local file with one in the web browser ($BROWSER,
    // xdg-open or a browser on the path), without one it would need xdg-open alone.
    const QUrl url = topicUrl(anchor.isEmpty() ? QStringLiteral("contents") : anchor);
    if (QDesktopServices::openUrl(url))
        return true;
    // The platform found no launcher (or has no desktop services): the desktop's usual commands.
    QStringList launchers{QStringLiteral("xdg-open")};
    // An unset or empty variable adds nothing; a value that resolves to no executable is passed
    // over in the loop below.
    for (const char* variable : {"DEFAULT_BROWSER", "BROWSER"})
        if (const QString named = qEnvironmentVariable(variable); !named.isEmpty())
            launchers << named;
    launchers << QStringLiteral("x-www-browser") << QStringLiteral("firefox") << QStringLiteral("chromium")
              << QStringLiteral("google-chrome");
    // The first command that is found and starts ends the search. Success means only that the
    // process started, not that the page appeared. The URL is passed percent-encoded as one
    // argument, so spaces or Japanese characters in the folder path survive.
    for (const QString& launcher : launchers)
        if (const QString exe = QStandardPaths::findExecutable(launcher); !exe.isEmpty())
            if (QProcess::startDetached(exe, {QString::fromUtf8(url.toEncoded())}))
                return true;
    ShowMessageBox(QStringLiteral("ヘルプをブラウザで開けませんでした。\n") + url.toString(), MB_ICONERROR);
    return false;
}

bool HelpBinding::showContents() { return showTopic(QString()); }

// For example 20400 opens "print"; an unknown number yields an empty anchor, which showTopic
// replaces with "contents".
bool HelpBinding::showContext(int context) { return showTopic(topicOfContext(context)); }

bool HelpBinding::showWindowHelp(QWidget* w)
{
    QWidget* window = w ? w->window() : nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        const auto* area = main->findChild<QMdiArea*>();
        if (QMdiSubWindow* sub = area ? area->activeSubWindow() : nullptr; sub && sub->widget())
            window = sub->widget();
    }
    // Goes from the window's own class up through its bases, so the most specific topic wins. A
    // null window skips the loop and gets the contents.
    for (const QMetaObject* mo = window ? window->metaObject() : nullptr; mo; mo = mo->superClass())
        if (const QString anchor = topicOfClass(PlainClassName(mo->className())); !anchor.isEmpty())
            return showTopic(anchor);
    return showContents();
}

QString HelpBinding::homePageAddress() { return QString(); }
QString HelpBinding::faqPageAddress() { return QString(); }

} // namespace qv
