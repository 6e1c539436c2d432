// The shared test main puts the program's hooks back after each test and fails a test that left
// one set (support/test_state.h); it knows them from the table in support/hook_table.cpp. This
// check reads the headers under src/ and fails, naming header and slot, when a hook declared
// there is not in the table (or the table names one that is gone): a static std::function slot,
// or a static or free function returning a std::function by reference, or the ListWindowUi slots
// of a list window's ui().
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "support/hook_table.h"
#include "support/test_env.h"

namespace {

// "header|name" of every hook declared in the headers under root.
QSet<QString> DeclaredHooks(const QString& root)
{
    static const QRegularExpression member(
        QStringLiteral(R"re(static\s+std::function<[^;{}]*?>\s*&?\s*(\w+)\s*(?:\(\s*\))?\s*;)re"));
    static const QRegularExpression freeFunction(
        QStringLiteral(R"re((?:^|\n)(?:inline\s+)?std::function<[^;{}]*?>\s*&\s*(\w+)\s*\(\s*\)\s*;)re"));
    QSet<QString> out;
    QDirIterator it(root, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        const QString header = path.mid(root.size() + 1);
        for (const QRegularExpression* re : {&member, &freeFunction}) {
            auto m = re->globalMatch(text);
            while (m.hasNext())
                out.insert(header + u'|' + m.next().captured(1));
        }
        // A list window's questions: the three slots of its ListWindowUi, reached through ui().
        if (text.contains(QStringLiteral("using Ui = ListWindowUi;")) && text.contains(QStringLiteral("static Ui& ui();")))
            for (const char* slot : {"confirm", "message", "scriptOptions"})
                out.insert(header + QStringLiteral("|ui().") + QLatin1String(slot));
    }
    return out;
}

TEST(HookTable, ListsEveryHookOfTheProgram)
{
    const QSet<QString> declared = DeclaredHooks(qvtest::sourceDir() + QStringLiteral("/src"));
    ASSERT_GT(declared.size(), 50); // the tree was found
    QSet<QString> tracked;
    for (const qvtest::TrackedHook& hook : qvtest::TrackedHooks())
        tracked.insert(hook.header + u'|' + hook.name);
    QStringList missing = (declared - tracked).values(), stale = (tracked - declared).values();
    missing.sort();
    stale.sort();
    EXPECT_TRUE(missing.isEmpty()) << "hooks not in tests/support/hook_table.cpp:\n"
                                   << missing.join(u'\n').toStdString();
    EXPECT_TRUE(stale.isEmpty()) << "hooks in tests/support/hook_table.cpp that src/ no longer declares:\n"
                                 << stale.join(u'\n').toStdString();
}

} // namespace
