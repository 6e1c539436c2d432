// `cmake --install` puts the program, its files beside it, the desktop entry and the icon in
// their places under the prefix, and nothing else; desktop-file-validate accepts the entry.
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A code of -1 stands for a program that did not start or that crashed.
struct ProgramRun {
    int code = -1;
    QString output;
};

// Runs a program to its end, waiting up to 3 minutes for the start and 10 for the finish. Error
// output is merged into the normal output, so an empty text means that neither stream said
// anything.
ProgramRun RunProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForStarted(180000)) {
        r.output = program + QStringLiteral(": ") + p.errorString();
        return r;
    }
    p.waitForFinished(600000);
    // The exit code means nothing after a crash, so it is replaced by -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// Paths relative to root, sorted because the iterator promises no order. Hidden files are included
// so that a stray one shows up; folders are not listed, so an empty one goes unnoticed.
QStringList FilesUnder(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// What an install holds: the program with its templates, samples and manual in bin/, the desktop
// entry and the icon in every size.
QStringList ExpectedFiles()
{
    QStringList out{QStringLiteral("bin/qorvel"), QStringLiteral("share/applications/qorvel.desktop"),
                    QStringLiteral("share/icons/hicolor/scalable/apps/qorvel.svg")};
    // The lists come from the source tree, so a new template, sample or manual page is expected
    // without a change here. Subfolders are not searched.
    const QString src = qvtest::sourceDir();
    for (const QString& f : QDir(src + QStringLiteral("/data/templates")).entryList({QStringLiteral("*.tpl")}, QDir::Files))
        out << QStringLiteral("bin/") + f;
    for (const QString& f : QDir(src + QStringLiteral("/data/sample")).entryList({QStringLiteral("*.sql")}, QDir::Files))
        out << QStringLiteral("bin/sample/") + f;
    for (const QString& f : QDir(src + QStringLiteral("/docs/help/ja")).entryList(QDir::Files))
        out << QStringLiteral("bin/help/ja/") + f;
    // Both %1 marks take the same number: 16 gives "16x16".
    for (int s : kIconSizes)
        out << QStringLiteral("share/icons/hicolor/%1x%1/apps/qorvel.png").arg(s);
    // Must sort as FilesUnder does, since the two lists are compared item by item.
    out.sort();
    return out;
}

// The keys of the [Desktop Entry] group.
QMap<QString, QString> EntryKeys(const QString& path)
{
    // An unreadable file gives an empty map, and the caller's comparisons then fail on empty
    // values.
    QFile f(path);
    QMap<QString, QString> keys;
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // Each line starting with "[" opens or closes the group, so keys of other groups are left
        // out. A key such as "Name[ja]" does not start with the bracket and is kept. The value is
        // everything after the first "=", later ones included.
        if (line.startsWith(u'['))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

} // namespace

// Installs the built program under two prefixes and checks the file list, the entry and the icons
// of each.
TEST(DesktopEntry, InstallPutsEntryAndIconsInTheXdgPlacesAndValidates)
{
    // A missing validator fails the test instead of skipping it.
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validate.isEmpty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A plain prefix, and one whose path needs quoting in Exec.
    struct Case {
        QString prefix;
        QString exec;
    };
    // The two prefixes are siblings, so the file list of one does not pick up files of the other.
    const QString plain = scratch.path() + QStringLiteral("/usr");
    const QString spaced = scratch.path() + QStringLiteral("/my apps $HOME");
    // The second literal puts two backslashes before $HOME in the file. Reading the value as a
    // string leaves one, and the quoting rules of Exec then turn that one and the "$" into a plain
    // "$".
    const Case cases[] = {
        {plain, plain + QStringLiteral("/bin/qorvel")},
        {spaced, QStringLiteral("\"") + scratch.path() + QStringLiteral("/my apps \\\\$HOME/bin/qorvel\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        // The arguments go to the program as a list, without a shell, so the space and the "$" in
        // the prefix need no quoting here.
        const ProgramRun install = RunProgram(QStringLiteral(QORVEL_CMAKE_COMMAND),
                                       {QStringLiteral("--install"), QStringLiteral(QORVEL_BINARY_DIR), QStringLiteral("--prefix"), c.prefix});
        // Ends the whole test on failure, as the checks below need the installed files.
        ASSERT_EQ(install.code, 0) << install.output.toStdString();
        EXPECT_EQ(FilesUnder(c.prefix), ExpectedFiles());

        const QString entry = c.prefix + QStringLiteral("/share/applications/qorvel.desktop");
        const ProgramRun valid = RunProgram(validate, {entry});
        EXPECT_EQ(valid.code, 0) << valid.output.toStdString();
        EXPECT_EQ(valid.output, QString()) << "no hints or warnings either";
        const QMap<QString, QString> keys = EntryKeys(entry);
        EXPECT_EQ(keys.value("Type"), "Application");
        EXPECT_EQ(keys.value("Name"), "Qorvel for SQL Server");
        EXPECT_EQ(keys.value("Name[ja]"), "Qorvel for SQL Server");
        EXPECT_EQ(keys.value("GenericName[ja]"), "SQL Server 開発・管理ツール");
        EXPECT_EQ(keys.value("Icon"), "qorvel");
        EXPECT_EQ(keys.value("Categories"), "Development;Database;");
        // The entry holds the full path of the program, so it differs for each prefix.
        EXPECT_EQ(keys.value("Exec"), c.exec);
        EXPECT_TRUE(QFileInfo(c.prefix + QStringLiteral("/bin/qorvel")).isExecutable());

        for (int s : kIconSizes) {
            // A missing or unreadable picture loads as a null image of size 0x0, so the size check
            // reports it too.
            const QImage icon(c.prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/qorvel.png").arg(s));
            EXPECT_EQ(icon.size(), QSize(s, s)) << s;
            EXPECT_TRUE(icon.hasAlphaChannel()) << s;
        }
        QSvgRenderer svg(c.prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/qorvel.svg"));
        EXPECT_TRUE(svg.isValid());
    }
}
