/*
 * Moves editor settings through a TEditorProp holder: in from a stored property set or an editor,
 * out to an editor or another holder. The tests check the values that arrive and which of these
 * steps raise the holder's change events. After a change to the holder, AssignTo is called again
 * to bring the editor up to date.
 */
#include "services/editor_settings.h"
#include "edit_helper.h"
#include "editor/edit/editor_prop.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace qv;
using namespace edtest;

TEST(EditorProp, NewHolderOntoNewEditorTakesSystemColours)
{
    TEditorProp prop;
    EXPECT_EQ(prop.Color(), clWindow);
    auto ed = MakeEditor(QStringLiteral("x"));
    prop.AssignTo(*ed);
    // The default clWindow stands for a system colour: the viewport must show the application
    // palette's own Base, whatever that is.
    EXPECT_EQ(ed->viewport()->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(ed->viewport()->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
}

TEST(EditorProp, EventsFireOnlyOnChange)
{
    TEditorProp prop;
    int color = 0, hit = 0;
    prop.OnColorChange = [&](TEditorProp*) { ++color; };
    prop.OnHitStyleChange = [&](TEditorProp*) { ++hit; };
    // clWindow is already the holder's colour, so this must stay silent; the next call brings a
    // new value and counts once.
    prop.SetColor(clWindow);
    EXPECT_EQ(color, 0);
    prop.SetColor(0x123456);
    EXPECT_EQ(color, 1);
    // From an editor: the hit style changes without an event; onto another holder with one.
    auto ed = MakeEditor(QString());
    ed->SetHitStyle(hsDraw);
    prop.Assign(*ed);
    EXPECT_EQ(prop.HitStyle(), hsDraw);
    EXPECT_EQ(hit, 0);
    TEditorProp other;
    int otherHit = 0;
    other.OnHitStyleChange = [&](TEditorProp*) { ++otherHit; };
    prop.AssignTo(other);
    EXPECT_EQ(other.HitStyle(), hsDraw);
    EXPECT_EQ(otherHit, 1);
}

TEST(EditorProp, WordWrapAndStoredSettings)
{
    EditorPropertySet set;
    set.WordWrap = true;
    set.SetWrapByte(30);
    set.Caret.SoftTab = true;
    set.SetTabSpaceCount(4);
    set.SetReserveWordList({QStringLiteral("SELECT"), QStringLiteral("FROM")});
    TEditorProp prop;
    prop.AssignFromSettings(set);
    auto ed = MakeEditor(QString(70, u'x'));
    int relayouts = 0;
    ed->OnChange = [&](TEditor*) { ++relayouts; };
    prop.AssignTo(*ed);
    EXPECT_TRUE(ed->WordWrap());
    EXPECT_EQ(ed->WrapOption().WrapByte(), 30);
    // ListCount counts display rows: 70 characters wrapped at 30 give rows of 30, 30 and 10, and
    // one row again without wrap.
    EXPECT_EQ(ed->ListCount(), 3);
    EXPECT_TRUE(ed->Caret().SoftTab);
    EXPECT_EQ(ed->Caret().TabSpaceCount(), 4);
    EXPECT_EQ(ed->ReserveWordList().size(), 2);
    // Off again: the wrap goes first.
    prop.SetWordWrap(false);
    prop.AssignTo(*ed);
    EXPECT_FALSE(ed->WordWrap());
    EXPECT_EQ(ed->ListCount(), 1);
}
