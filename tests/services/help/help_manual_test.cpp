// The bundled manual against what the program asks of it: every topic anchor the help binding
// can open exists in the page beside the program, every help context number that a window of
// the program asks for leads to a topic, and every window class finds its topic.
#include "services/help.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include "shell/main_window.h"
#include "support/child_main.h"
#include "support/key_helper.h"
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace qv;

namespace {

QString ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The ids of the page's elements.
QSet<QString> Anchors(const QString& html)
{
    QSet<QString> out;
    static const QRegularExpression id(QStringLiteral("\\bid=\"([^\"]+)\""));
    for (auto m = id.globalMatch(html); m.hasNext();)
        out.insert(m.next().captured(1));
    return out;
}

// Matches of `pattern` in the program's sources: the capture `group` of each.
QStringList SourceCaptures(const QString& pattern, int group = 1)
{
    const QRegularExpression re(pattern);
    QStringList out;
    QDirIterator it(QStringLiteral(QORVEL_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = ReadAll(it.next());
        for (auto m = re.globalMatch(text); m.hasNext();)
            out << m.next().captured(group);
    }
    return out;
}

} // namespace

TEST(HelpManual, EveryTopicTheProgramOpensIsAnAnchorOfTheManualBesideIt)
{
    // The copy the build puts beside the program is the one the help commands open; the
    // source's copy is the same page.
    const QString besideProgram = ReadAll(HelpBinding::helpFile());
    ASSERT_FALSE(besideProgram.isEmpty()) << HelpBinding::helpFile().toStdString();
    EXPECT_EQ(besideProgram, ReadAll(QStringLiteral(QORVEL_SOURCE_DIR "/docs/help/ja/index.html")));

    const QSet<QString> anchors = Anchors(besideProgram);
    const QStringList topics = HelpBinding::topics();
    ASSERT_FALSE(topics.isEmpty());
    for (const QString& t : topics)
        EXPECT_TRUE(anchors.contains(t)) << t.toStdString();
    // Every topic links back to the contents, and the contents list every topic.
    ASSERT_TRUE(anchors.contains(QStringLiteral("contents")));
    for (const QString& t : topics)
        EXPECT_TRUE(besideProgram.contains(QStringLiteral("href=\"#%1\"").arg(t))) << t.toStdString();
}

TEST(HelpManual, EveryHelpContextAndWindowClassOfTheProgramHasATopic)
{
    // The numbers the windows' help buttons and the menu ask for.
    const QStringList contexts = SourceCaptures(QStringLiteral("showContext\\((\\d+)\\)"));
    ASSERT_FALSE(contexts.isEmpty());
    for (const QString& c : contexts)
        EXPECT_FALSE(HelpBinding::topicOfContext(c.toInt()).isEmpty()) << c.toStdString();
    EXPECT_EQ(HelpBinding::topicOfContext(50), QStringLiteral("whatsnew"));
    EXPECT_EQ(HelpBinding::topicOfContext(20400), QStringLiteral("print"));
    EXPECT_EQ(HelpBinding::topicOfContext(1), QString());

    // Every window class of the program (Tfrm…) leads to a topic, directly or through its
    // base class; a class that only serves as the base of others needs none of its own.
    const QString declaration = QStringLiteral("class (Tfrm\\w*) *(?:final *)?: *public (?:qv::)?(\\w+)");
    const QStringList classes = SourceCaptures(declaration, 1);
    const QStringList bases = SourceCaptures(declaration, 2);
    ASSERT_FALSE(classes.isEmpty());
    ASSERT_EQ(classes.size(), bases.size());
    for (int i = 0; i < classes.size(); ++i) {
        const bool own = !HelpBinding::topicOfClass(classes[i]).isEmpty();
        const bool inherited = !HelpBinding::topicOfClass(bases[i]).isEmpty();
        const bool onlyABase = bases.contains(classes[i]);
        EXPECT_TRUE(own || inherited || onlyABase) << classes[i].toStdString();
    }
}

// The help commands of the main window on a desktop without xdg-open: the contents and every
// topic go to the web browser the user has (here a browser on the path that writes down what it
// was asked to open), by the keys a user presses. The offscreen platform has no desktop services
// of its own, so the program's own search for a browser is what opens it.
namespace {

// The program's main window; Alt+H, C (Qorvel ヘルプ) and then F1 on the main window. A message
// box fails the run with its text.
int HelpKeysChildMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    int rc = 0;
    QTimer boxes;
    boxes.setInterval(0);
    QObject::connect(&boxes, &QTimer::timeout, [&rc] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            std::fprintf(stderr, "box: %s\n", box->text().toUtf8().constData());
            rc = 3;
            box->done(QMessageBox::Ok);
        }
    });
    boxes.start();
    qv::TfrmMain w;
    w.show();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    qvtest::pressKey(&w, Qt::Key_H, Qt::AltModifier, QStringLiteral("h"));
    QApplication::processEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
        std::fprintf(stderr, "Alt+H opened no menu\n");
        return 4;
    }
    qvtest::pressKey(menu, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    QApplication::processEvents();
    qvtest::pressKey(&w, Qt::Key_F1);
    QApplication::processEvents();
    return rc;
}

const bool registeredHelpKeys = qvtest::RegisterChildMain("help-keys", HelpKeysChildMain);

} // namespace

TEST(HelpOpen, ContentsAndTopicsOpenInTheBrowserWithoutXdgOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("opened.txt"));
    // The path holds a browser and nothing else: no xdg-open, no desktop launcher.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("bin")));
    QFile browser(dir.filePath(QStringLiteral("bin/firefox")));
    ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
    browser.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
    browser.close();
    browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_NO_XDG_DESKTOP_PORTAL"), QStringLiteral("1"));
    for (const char* v : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "DESKTOP_SESSION"})
        env.remove(QString::fromLatin1(v));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--qorvel-child=help-keys")});
    ASSERT_TRUE(child.waitForFinished(qvtest::kHangCapMs));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    // The browser runs on its own: its notes are waited for (the timer only guards a hang).
    auto opened = [&record] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    };
    QFileSystemWatcher watcher({dir.path()});
    watcher.addPath(record);
    QEventLoop loop;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        watcher.addPath(record);
        if (opened().size() >= 2)
            loop.quit();
    });
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, [&] {
        if (opened().size() >= 2)
            loop.quit();
    });
    QTimer::singleShot(qvtest::kHangCapMs, &loop, &QEventLoop::quit);
    if (opened().size() < 2)
        loop.exec();

    const QString page = qv::HelpBinding::topicUrl(QString()).toString(QUrl::FullyEncoded);
    EXPECT_EQ(opened(), (QStringList{page + QStringLiteral("#contents"), page + QStringLiteral("#main")}));
}
