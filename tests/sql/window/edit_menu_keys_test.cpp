// The main window's 編集 menu opened by keys (Alt+E) while an SQL editor has the focus: the menu
// bar takes the focus for the time of the choice, and the editor commands keep the states they
// have when the menu is opened by a click; a command chosen by keys acts on that editor.
#include "sql/sql_window.h"
#include "sql_window_fixture.h"

#include "support/key_helper.h"

#include "shell/main_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct EditMenuByKeys : qvtest::SqlWindowInMain {
    void SetUp() override
    {
        SqlWindowInMain::SetUp();
        memo->Lines().SetTextStr(QStringLiteral("select 1\r\nselect 2\r\n"));
        memo->SetRowCol(0, 0);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        SqlWindowInMain::TearDown();
    }
    // The enabled state of every entry of the 編集 menu, by its name.
    QMap<QString, bool> EditMenuStates() const
    {
        QMap<QString, bool> out;
        for (QAction* a : main->menu(QStringLiteral("mnuEdit"))->actions())
            if (!a->isSeparator() && !a->objectName().isEmpty())
                out.insert(a->objectName(), a->isEnabled());
        return out;
    }
};

} // namespace

TEST_F(EditMenuByKeys, AltEShowsTheEditorCommandsAsAClickDoes)
{
    // Opened by a click, the focus stays in the editor.
    QMenu* edit = main->menu(QStringLiteral("mnuEdit"));
    emit edit->aboutToShow();
    const QMap<QString, bool> byClick = EditMenuStates();
    ASSERT_TRUE(byClick.value(QStringLiteral("actEditFind")));
    ASSERT_TRUE(byClick.value(QStringLiteral("actEditComment")));

    qvtest::pressKey(memo, Qt::Key_E, Qt::AltModifier, QStringLiteral("e"));
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), edit);
    EXPECT_NE(QApplication::focusWidget(), memo); // the menu bar holds the keys now
    EXPECT_EQ(main->ActiveEditor(), memo);
    EXPECT_EQ(EditMenuStates(), byClick);

    // A command chosen by keys acts on the editor: コメント (un)comments the caret's line.
    QAction* comment = main->action(QStringLiteral("actEditComment"));
    edit->setActiveAction(comment);
    qvtest::pressKey(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(memo->Lines().ToStringList().value(0), QStringLiteral("--select 1"));
    EXPECT_EQ(QApplication::focusWidget(), memo);
}
