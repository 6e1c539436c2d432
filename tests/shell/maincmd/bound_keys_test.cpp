// The one list of bound keys knows the keys each kind of window takes for itself before any such
// window opens: F1 for the window's help, the F5 of the SQL, source, trigger and adviser windows, every window's page steps, the
// editor's caret keys and the keys that type, the object list's rename and delete, the data
// grid's insert, edit and cancel keys and its NULL key; a key no window takes is in no kind's list.
// The declarations are read once: the key pages ask for every bound key on each key typed there.
#include "services/bound_keys.h"
#include "services/settings.h"
#include "shell/main_window.h"

#include <QKeySequence>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The kinds of window that take `key` for themselves, by the names they were declared with.
QStringList WindowKindsBinding(const QKeySequence& key)
{
    QStringList kinds;
    const QString text = ShortCutToText(key);
    for (const WindowKindKeys& k : DeclaredWindowKeys())
        if (k.keys.contains(text) && !kinds.contains(k.kind))
            kinds << k.kind;
    return kinds;
}

// A kind of this test's own, on a key nothing else binds, whose declaration counts its reads.
int boundKeysTestKindReads = 0;
QKeySequence BoundKeysTestKindKey()
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F35));
}
QList<QKeySequence> BoundKeysTestKindKeys()
{
    ++boundKeysTestKindReads;
    return {BoundKeysTestKindKey()};
}
const WindowKeysDeclaration boundKeysTestKind("BoundKeysTestKind", BoundKeysTestKindKeys);

} // namespace

TEST(BoundKeys, EveryWindowKindsOwnKeysAreKnownWithoutAWindowOpen)
{
    TfrmMain main; // no child window
    const struct {
        const char* key;
        QStringList kinds;
    } cases[] = {
        {"F1", {"TfrmMain"}}, // the help of the window it is pressed in
        {"F5", {"TfrmIndexAdviser", "TfrmSQL", "TfrmSource", "TfrmTrigger"}},
        {"Ctrl+PgUp", {"TEditor", "TqvForm"}}, // the window's page step comes first
        {"Ctrl+PgDown", {"TEditor", "TqvForm"}},
        {"Home", {"TEditor"}},
        {"Ctrl+Shift+End", {"TEditor"}},
        {"Alt+Left", {"TEditor"}},
        {"Del", {"TEditor", "TObjectListView"}},
        {"F2", {"TObjectListView", "TqvDataGrid"}},
        {"Ins", {"TqvDataGrid"}},
        {"Shift+Esc", {"TqvDataGrid"}},
        {"Ctrl+0", {"TfraData"}},
        {"Ctrl+Shift+0", {"TfraData"}},
        {"Ctrl+Alt+Shift+0", {"TfraData"}},
        {"Alt+Shift+Ins", {"TqvDataGrid"}},
        {"F6", {"TEditor"}},
        {"Tab", {"TEditor"}},
        {"Shift+Tab", {"TEditor"}},
        {"Return", {"TEditor"}},
        {"Shift+Backspace", {"TEditor"}},
        {"Ctrl+Space", {"TEditor"}},
        {"A", {"TEditor"}},
        {"Shift+A", {"TEditor"}},
        {"-", {"TEditor"}},
        {"Shift+/", {"TEditor"}},
        {"\xc2\xa5", {"TEditor"}}, // the yen key of a Japanese keyboard
        // keys no window takes for itself
        {"Ctrl+Tab", {}},
        {"Ctrl+A", {}},
        {"Alt+A", {}},
        {"Shift+F5", {}},
        {"Ctrl+J", {}},
        {"F7", {}},
        {"Shift+F1", {}},
        {"Ctrl+Esc", {}},
        {"Ctrl+Ins", {}},
        {"Ctrl+1", {}},
    };
    const QStringList bound = KeysBound(&main);
    for (const auto& c : cases) {
        const QKeySequence key = QKeySequence::fromString(QString::fromUtf8(c.key), QKeySequence::PortableText);
        SCOPED_TRACE(c.key);
        ASSERT_FALSE(key.isEmpty());
        QStringList kinds = WindowKindsBinding(key);
        kinds.sort();
        EXPECT_EQ(kinds, c.kinds);
        if (!c.kinds.isEmpty()) {
            EXPECT_TRUE(bound.contains(ShortCutToText(key))) << ShortCutToText(key).toStdString();
        }
    }
}

TEST(BoundKeys, TheKindsDeclarationsAreReadOnceForEveryAsking)
{
    TfrmMain main;
    for (int i = 0; i < 3; ++i) {
        const QStringList bound = KeysBound(&main);
        EXPECT_TRUE(bound.contains(ShortCutToText(BoundKeysTestKindKey())));
    }
    EXPECT_EQ(WindowKindsBinding(BoundKeysTestKindKey()), QStringList({"BoundKeysTestKind"}));
    EXPECT_EQ(boundKeysTestKindReads, 1);
}
