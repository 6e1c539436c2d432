// The definition, administration and tool windows register in one call each, beside their own
// code (tables/definition_registry.h, connection/tool_window_registry.h). Everything else reads
// the registrations: the main window's menus, tool bars, menu states and command wiring, the
// window commands, the help topics and the stored shortcut keys. A registration that leaves out a
// part, or a window whose registration is not in any list, fails here by name.
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "services/help.h"
#include "services/main_actions.h"
#include "services/registered_windows.h"
#include "services/settings.h"
#include "shell/main_window.h"
#include "shell/window_commands.h"
#include "support/test_env.h"

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The main window's menu and tool bar of a command's menu.
struct Place {
    const char* menu;
    const char* bar;
};
Place PlaceOf(CommandMenu m)
{
    switch (m) {
    case CommandMenu::Admin: return {"mnuAdmin", "pnlAdmin"};
    case CommandMenu::AdminData: return {"mnuAdmin", nullptr};
    case CommandMenu::Tool: return {"mnuTool", "pnlTool2"};
    case CommandMenu::None: break;
    }
    return {nullptr, nullptr};
}

QString Source(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(RegisteredWindows, EachHasItsFactoryHelpTopicAndAUniqueClass)
{
    ASSERT_FALSE(RegisteredWindows().isEmpty());
    QSet<QString> classes;
    for (const RegisteredWindow& w : RegisteredWindows()) {
        const QString cls = QString::fromLatin1(w.windowClass);
        SCOPED_TRACE(cls.toStdString());
        EXPECT_FALSE(classes.contains(cls));
        classes.insert(cls);
        EXPECT_TRUE(ToolWindowFactories().contains(cls) || WindowFactories().contains(cls));
        EXPECT_FALSE(QByteArray(w.helpAnchor).isEmpty());
        EXPECT_EQ(HelpBinding::topicOfClass(cls), QString::fromLatin1(w.helpAnchor));
        EXPECT_TRUE(HelpBinding::topics().contains(QString::fromLatin1(w.helpAnchor)));
        for (int context : w.helpContexts)
            EXPECT_EQ(HelpBinding::topicOfContext(context), QString::fromLatin1(w.helpAnchor)) << context;
    }
}

// Every definition window is described by its registration with its help topic, and has no
// command of the main window (the object list opens it).
TEST(RegisteredWindows, EveryDefinitionWindowNamesItsHelpTopic)
{
    ASSERT_FALSE(WindowFactories().isEmpty());
    for (const QString& cls : WindowFactories().keys()) {
        SCOPED_TRACE(cls.toStdString());
        const RegisteredWindow* described = nullptr;
        for (const RegisteredWindow& w : RegisteredWindows())
            if (cls == QLatin1String(w.windowClass))
                described = &w;
        ASSERT_TRUE(described);
        EXPECT_FALSE(described->hasCommand());
        EXPECT_FALSE(QByteArray(described->helpAnchor).isEmpty());
        EXPECT_EQ(HelpBinding::topicOfClass(cls), QString::fromLatin1(described->helpAnchor));
    }
}

// Each command stands in its menu in the order of the positions, on its menu's tool bar when the
// menu has one, with its caption, access key and image; it is enabled by its rule, opens its window's
// class, and its key is stored under its name without "act".
TEST(RegisteredWindows, EachCommandStandsInItsMenuBarStatesAndKeys)
{
    TfrmMain main;
    MenuInputs in;
    in.any = in.current = true;
    const QHash<QString, bool> states = ComputeMenuState(in);
    QHash<QString, int> names; // action name → how often MainActions has it
    for (const MainActionDef& d : MainActions())
        ++names[QString::fromLatin1(d.name)];
    int commands = 0;
    for (CommandMenu m : {CommandMenu::Admin, CommandMenu::AdminData, CommandMenu::Tool}) {
        const Place place = PlaceOf(m);
        QMenu* menu = main.menu(QString::fromLatin1(place.menu));
        ASSERT_TRUE(menu) << place.menu;
        QToolBar* bar = place.bar ? main.toolBar(QString::fromLatin1(place.bar)) : nullptr;
        int lastMenuIndex = -1;
        QSet<int> positions;
        for (const RegisteredWindow* w : RegisteredCommands(m)) {
            ++commands;
            const QString name = QString::fromLatin1(w->action.name);
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(name.startsWith(QLatin1String("act")));
            EXPECT_EQ(names.value(name), 1);
            EXPECT_FALSE(positions.contains(w->position)) << "position " << w->position << " used twice";
            positions.insert(w->position);
            QAction* a = main.action(name);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->text(), QString::fromUtf8(w->action.caption));
            EXPECT_FALSE(QKeySequence::mnemonic(a->text()).isEmpty());
            EXPECT_FALSE(a->icon().isNull());
            const int menuIndex = int(menu->actions().indexOf(a));
            EXPECT_GT(menuIndex, lastMenuIndex) << "not in its menu, or out of its position's order";
            lastMenuIndex = menuIndex;
            EXPECT_EQ(bar && bar->actions().contains(a), bar != nullptr);
            EXPECT_TRUE(states.contains(name));
            const WindowCommand* cmd = FindWindowCommand(name);
            ASSERT_TRUE(cmd);
            EXPECT_STREQ(cmd->windowClass, w->windowClass);
            bool stored = false;
            for (const ShortcutEntry& e : ShortcutEntries())
                if (name == QLatin1String(e.actionName))
                    stored = QLatin1String(e.valueName) == name.mid(3);
            EXPECT_TRUE(stored);
        }
        // The tool bar holds them in its own order (where a command's place there differs).
        int lastBarIndex = -1;
        for (const RegisteredWindow* w : bar ? RegisteredToolBarCommands(m) : QList<const RegisteredWindow*>()) {
            const int barIndex = int(bar->actions().indexOf(main.action(QString::fromLatin1(w->action.name))));
            EXPECT_GT(barIndex, lastBarIndex) << w->action.name;
            lastBarIndex = barIndex;
        }
        // The access keys of a menu differ, so each letter opens one command.
        QSet<QString> keys;
        for (QAction* a : menu->actions())
            if (const QKeySequence k = QKeySequence::mnemonic(a->text()); !k.isEmpty() && a->isVisible()) {
                EXPECT_FALSE(keys.contains(k.toString())) << a->text().toStdString();
                keys.insert(k.toString());
            }
    }
    int registeredCommands = 0;
    for (const RegisteredWindow& w : RegisteredWindows())
        registeredCommands += w.hasCommand() ? 1 : 0;
    EXPECT_EQ(commands, registeredCommands) << "a command without a menu";
}

// Every registration function a window file defines is called from a list of windows: a
// registration written but left out of the lists fails by its name.
TEST(RegisteredWindows, EveryRegistrationOfTheSourcesIsInAList)
{
    static const QRegularExpression definition(
        QStringLiteral(R"(\nvoid (Register\w+)\((?:ToolWindowRegistry|DefinitionRegistry)& \w+\)\n\{)"));
    QStringList defined;
    QString all;
    QDirIterator it(qvtest::sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = Source(it.next());
        all += text;
        for (auto m = definition.globalMatch(text); m.hasNext();)
            defined << m.next().captured(1);
    }
    ASSERT_FALSE(defined.isEmpty());
    for (const QString& name : defined) {
        const QRegularExpression call(QStringLiteral(R"(\n\s+%1\(\w+\);)").arg(name));
        EXPECT_TRUE(call.match(all).hasMatch()) << name.toStdString() << " is in no list of windows";
    }
}
