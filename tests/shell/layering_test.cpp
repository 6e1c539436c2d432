// The layers of src/, lowest first; a layer includes only its own headers and those of the
// layers below it:
//   1. platform/       the system, the settings store, the database driver, xlsx
//   2. app/sqltext/    the SQL text engine: parser, batch splitter, comments, script text,
//                      formatter, reserved words (Qt Core only: a library of its own)
//   3. app/services/   what every part uses: option records and their load and save, string
//                      and identifier helpers, object types, text files, message boxes, images,
//                      the child-window base class, the interfaces of the main window and of the
//                      connection window, the main window's action table and command handlers
//   4. the parts: controls/, editor/, connection/, sql/, tables/, objects/, admin/, tools/
//      (they include one another)
//   5. app/shell/      the program: start, main window, its menus and commands, the options
//                      dialogs, support information, news check, version window
//   and main.cpp, which starts the shell.
// The check reads the source tree: every "#include" line of every file under src/ against
// the rules below.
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

// A folder (path relative to src/, with "/") and the include prefixes its files may use; an
// empty list allows everything but the forbidden prefix.
struct LayerRule {
    QString folder;
    QStringList allowed;
};

const QString kShell = QStringLiteral("shell/");

const QList<LayerRule>& Rules()
{
    static const QList<LayerRule> rules = {
        {QStringLiteral("platform/"), {QStringLiteral("platform/")}},
        {QStringLiteral("sqltext/"), {QStringLiteral("platform/"), QStringLiteral("sqltext/")}},
        {QStringLiteral("services/"),
         {QStringLiteral("platform/"), QStringLiteral("sqltext/"), QStringLiteral("services/")}},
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
            if (rel.startsWith(r.folder))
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
            if (rule && !bad) {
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
