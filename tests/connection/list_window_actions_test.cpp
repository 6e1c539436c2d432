// The shared command pieces of the administration windows: a guarded action reports what its
// slot raises instead of letting it out, the list keys run open or delete and consume only
// those keys, the window size goes to and comes back from its registry key.
#include "connection/list_window_actions.h"

#include "services/application.h"
#include "services/qvform.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QKeyEvent>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Collects the text of each reported exception in `errors`. GoogleTest builds a new fixture object
// for each test, so the list starts empty and a test can compare it with the exact texts it
// expects.
struct AdminActions : ::testing::Test {
    QStringList errors;
    void SetUp() override
    {
        // The handler captures `this`, so it must not outlive the fixture: TearDown takes it out
        // before the object is destroyed.
        SetExceptionBox([this](const QString&, const QString& text, bool) { errors << text; });
    }
    void TearDown() override { SetExceptionBox(nullptr); }
};

TEST_F(AdminActions, GuardedActionRunsItsSlotAndReportsWhatItRaises)
{
    QWidget owner;
    int runs = 0;
    // The action is parented to `owner`, which deletes it, so the test frees nothing. With -1 as
    // the image number the action gets no icon.
    QAction* ok = MakeGuardedAction(&owner, -1, QStringLiteral("&Go"), [&] { ++runs; });
    QAction* bad = MakeGuardedAction(&owner, -1, QStringLiteral("&Bad"), [] { throw Exception(QStringLiteral("boom")); });
    EXPECT_EQ(ok->parent(), &owner);
    EXPECT_EQ(ok->text(), QStringLiteral("&Go"));
    EXPECT_TRUE(ok->icon().isNull());
    ok->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(errors.isEmpty());
    // trigger() runs the slot before it returns, so the text is already in `errors` at the next
    // check.
    EXPECT_NO_THROW(bad->trigger());
    EXPECT_EQ(errors, QStringList{QStringLiteral("boom")});
}

TEST_F(AdminActions, ListKeysRunOpenOrDeleteAndLeaveOtherEvents)
{
    struct Case {
        QEvent::Type type;
        int key;
        bool consumed;
        int opens;
        int deletes;
    };
    // Return and Enter are separate Qt key codes, so each has its row. The release rows must count
    // nothing, or one keystroke would run its command twice.
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Return, true, 1, 0},  {QEvent::KeyPress, Qt::Key_Enter, true, 1, 0},
        {QEvent::KeyPress, Qt::Key_Delete, true, 0, 1},  {QEvent::KeyPress, Qt::Key_A, false, 0, 0},
        {QEvent::KeyRelease, Qt::Key_Return, false, 0, 0}, {QEvent::KeyRelease, Qt::Key_Delete, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        int opens = 0, deletes = 0;
        QKeyEvent event(c.type, c.key, Qt::NoModifier);
        EXPECT_EQ(HandleListKeys(&event, [&] { ++opens; }, [&] { ++deletes; }), c.consumed);
        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(deletes, c.deletes);
    }
    // A failing command is reported and the key still counts as handled.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(HandleListKeys(&del, [] {}, [] { throw Exception(QStringLiteral("denied")); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("denied")});
}

TEST_F(AdminActions, CommandToolBarAndButtonWidths)
{
    QWidget owner;
    QToolBar* bar = MakeCommandToolBar(&owner);
    EXPECT_EQ(bar->objectName(), QStringLiteral("tolCmd"));
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    bar->addAction(QStringLiteral("a"));
    bar->addAction(QStringLiteral("b"));
    SetToolButtonMinWidth(bar);
    // A widget's minimumWidth() is 0 until set, so 78 can only come from the call above, made once
    // addAction has created the buttons.
    for (QAction* a : bar->actions())
        EXPECT_EQ(bar->widgetForAction(a)->minimumWidth(), 78);
}

TEST_F(AdminActions, WindowSizeComesBackFromItsKey)
{
    const QString key = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\ADMINACTIONSTEST");
    {
        TqvForm form(nullptr);
        form.resize(431, 277);
        SaveWindowSize(&form, key);
    }
    TqvForm form(nullptr);
    // A starting size other than 431 x 277 makes the check fail if nothing is loaded.
    form.resize(200, 100);
    LoadWindowSize(&form, key);
    EXPECT_EQ(form.size(), QSize(431, 277));
}

} // namespace
