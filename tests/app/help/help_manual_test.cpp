// The bundled manual against what the program asks of it: every topic anchor the help binding
// can open exists in the page beside the program, every help context number that a window of
// the program asks for leads to a topic, and every window class finds its topic.
#include "app/services/help.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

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
