// The layers of src/, lowest first; a folder includes its own headers, those of the folders
// below it, and the few headers above it that its row of the table names (each with its reason in
// docs/ARCHITECTURE.md):
//   platform/    the system, the settings store, the database driver, xlsx
//   sqltext/     the SQL text engine (Qt Core only: a library of its own)
//   services/    what every part uses: options, string and identifier helpers, object types,
//                message boxes, images, the child-window base class, the interfaces of the main
//                window and of the connection window, the main window's action table
//   editor/, controls/, connection/, sql/, tables/, objects/, admin/, tools/   the parts
//   shell/       the program: start, main window, menus and commands, options dialogs
//   and main.cpp, which starts the shell.
// The check reads the source tree: every "#include" line of every file under src/ against the
// table below, and names the file and line of each include outside its row.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include "support/test_env.h"

namespace {

// A folder (path relative to src/, with "/") and the include prefixes its files may use: whole
// folders ("tables/") or single headers ("connection/source_text.h"). A file under no row (main.cpp)
// and a row marked open may include anything; nothing outside the shell and main.cpp includes
// the shell.
struct LayerRule {
    QString folder;
    QStringList allowed;
    bool open = false;
};

const QString kShell = QStringLiteral("shell/");

QStringList Below(const QStringList& lower, std::initializer_list<const char*> more)
{
    QStringList out = lower;
    for (const char* m : more)
        out << QString::fromLatin1(m);
    return out;
}

const QList<LayerRule>& Rules()
{
    static const QStringList platform = {QStringLiteral("platform/")};
    static const QStringList sqltext = Below(platform, {"sqltext/"});
    static const QStringList services = Below(sqltext, {"services/"});
    static const QStringList editor = Below(services, {"editor/"});
    static const QStringList controls = Below(editor, {"controls/"});
    static const QStringList connection = Below(controls, {"connection/"});
    static const QStringList sql = Below(connection, {"sql/"});
    static const QStringList tables = Below(sql, {"tables/"});
    static const QStringList objects = Below(tables, {"objects/"});
    static const QStringList admin = Below(objects, {"admin/"});
    static const QList<LayerRule> rules = {
        {QStringLiteral("platform/"), platform},
        {QStringLiteral("sqltext/"), sqltext},
        {QStringLiteral("services/"), services},
        {QStringLiteral("editor/"), editor},
        {QStringLiteral("controls/"), controls},
        {QStringLiteral("connection/"),
         Below(connection, {"tables/define_script.h", "tables/excel_report.h", "tables/excel_report_window.h"})},
        {QStringLiteral("sql/"), sql},
        {QStringLiteral("tables/"), tables},
        {QStringLiteral("objects/"), objects},
        {QStringLiteral("admin/"), admin},
        {QStringLiteral("tools/"), Below(admin, {"tools/"})},
        {QStringLiteral("shell/"), {}, true},
    };
    return rules;
}

// The include lines of the files under root (a src/ folder) that break a rule, as
// "path:line: #include "…"" with the path relative to root.
QStringList LayeringViolations(const QString& root)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    QStringList out;
    const QDir base(root);
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = base.relativeFilePath(path);
        // Only the shell and the program's entry point may include the shell.
        const bool mayIncludeShell = rel.startsWith(kShell) || rel == QLatin1String("main.cpp");
        const LayerRule* rule = nullptr;
        for (const LayerRule& r : Rules())
            if (rel.startsWith(r.folder) && (!rule || r.folder.size() > rule->folder.size()))
                rule = &r;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            out << rel + QStringLiteral(": cannot be read: ") + f.errorString();
            continue;
        }
        QTextStream in(&f);
        for (int line = 1; !in.atEnd(); ++line) {
            const QString text = in.readLine();
            const QRegularExpressionMatch m = include.match(text);
            if (!m.hasMatch())
                continue;
            const QString target = m.captured(1);
            bool bad = !mayIncludeShell && target.startsWith(kShell);
            if (rule && !rule->open && !bad) {
                // A header of Qt or of the system beside the file (no folder) is the file's own.
                const bool own = !target.contains(u'/');
                bad = !own && std::none_of(rule->allowed.cbegin(), rule->allowed.cend(),
                                           [&](const QString& p) { return target.startsWith(p); });
            }
            if (bad)
                out << QStringLiteral("%1:%2: %3").arg(rel).arg(line).arg(text.trimmed());
        }
    }
    out.sort();
    return out;
}

TEST(Layering, SourceTreeKeepsTheLayers)
{
    const QString src = qvtest::sourceDir() + QStringLiteral("/src");
    ASSERT_TRUE(QDir(src).exists(QStringLiteral("shell"))) << src.toStdString();
    EXPECT_FALSE(QDir(src).exists(QStringLiteral("app")));
    const QStringList violations = LayeringViolations(src);
    EXPECT_TRUE(violations.isEmpty()) << "includes against the layers:\n"
                                      << violations.join(u'\n').toStdString();
}

// The check itself, on a small tree: which include lines it reports.
TEST(Layering, ReportsEachIncludeAgainstTheLayers)
{
    struct Case {
        const char* file;
        const char* line;
        bool reported;
    };
    const Case cases[] = {
        {"shell/main_window.cpp", "#include \"shell/menu_bar.h\"", false},
        {"main.cpp", "#include \"shell/program.h\"", false},
        {"services/qvform.cpp", "#include \"shell/main_window.h\"", true},
        {"sqltext/parser.cpp", "#include \"shell/main_window.h\"", true},
        {"editor/view/editor.cpp", "  #  include \"shell/main_window.h\"", true},
        {"tools/grant/grant_window.cpp", "#include \"shell/main_window.h\"", true},
        {"tools/grant/grant_window.cpp", "#include \"services/main_window_iface.h\"", false},
        {"tools/grant/grant_window.cpp", "// #include \"shell/main_window.h\"", false},
        {"services/qvform.cpp", "#include \"editor/sqlmemo/qvmemo.h\"", true},
        {"services/qvform.cpp", "#include \"sqltext/parser.h\"", false},
        {"services/qvform.cpp", "#include \"platform/messages.h\"", false},
        {"sqltext/parser.cpp", "#include \"services/qvstrings.h\"", true},
        {"sqltext/parser.cpp", "#include \"platform/exceptions.h\"", false},
        {"sqltext/parser.cpp", "#include \"trim.h\"", false},
        {"platform/registry.cpp", "#include \"services/globals.h\"", true},
        // The window folders: each row names what lies below and the few headers above.
        {"editor/view/editor.cpp", "#include \"controls/grid/qvgrid.h\"", true},
        {"controls/inputs/string_editor.cpp", "#include \"editor/view/editor.h\"", false},
        {"sql/sql_window.cpp", "#include \"tables/table_window.h\"", true},
        {"sql/sql_window.cpp", "#include \"connection/object_window.h\"", false},
        {"connection/object_window.cpp", "#include \"tables/table_window.h\"", true},
        {"connection/object_script.cpp", "#include \"tables/define_script.h\"", false},
        {"tables/table_window.cpp", "#include \"tables/storage_frame.h\"", false},
        {"tables/table_window.cpp", "#include \"objects/storage_frame.h\"", true},
        {"tables/table_window.cpp", "#include \"objects/index_window.h\"", true},
        {"objects/index_window.cpp", "#include \"admin/jobs/jobs_job_window.h\"", true},
        {"objects/security_list_window.cpp", "#include \"admin/admin_tool_window.h\"", true},
        {"objects/object_windows.cpp", "#include \"admin/jobs/jobs_job_window.h\"", true},
        {"connection/object_window.cpp", "#include \"objects/object_windows.h\"", true},
        {"admin/backup/backup_window.cpp", "#include \"tools/bcp/loader_window.h\"", true},
        {"admin/session/session_lock_window.cpp", "#include \"tools/trace/trace_text.h\"", true},
        {"tools/bcp/loader_window.cpp", "#include \"admin/admin_tool_window.h\"", false},
        {"tools/bcp/loader_window.cpp", "#include \"shell/main_window.h\"", true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#pragma once\n#include <QString>\n") + c.line + "\n");
        f.close();
        const QStringList v = LayeringViolations(dir.path());
        if (c.reported) {
            ASSERT_EQ(v.size(), 1) << c.file << ": " << c.line;
            EXPECT_EQ(v.first(), QString::fromUtf8(c.file) + QStringLiteral(":3: ") +
                                     QString::fromUtf8(c.line).trimmed())
                << c.line;
        } else {
            EXPECT_TRUE(v.isEmpty()) << c.file << ": " << c.line << " → " << v.join(u' ').toStdString();
        }
    }
}

} // namespace
