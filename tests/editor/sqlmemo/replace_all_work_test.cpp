// Replace-all and its undo walk the store's blocks in proportion to the hits and the blocks,
// not to hits times blocks, before and after the idle highlighting walk.
#include "../store_client_helper.h"
#include "editor/search/search_dialogs.h"
#include "editor/undo.h"
#include "memo_helper.h"
#include "platform/registry.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Presses "replace all" in the replace dialog with the given texts.
struct ReplaceAllPressed {
    ReplaceAllPressed(const QString& value, const QString& replacement)
    {
        TRegistry reg;
        reg.DeleteKey(SettingsRootKey + QStringLiteral("\\EDITOR"));
        TfrmEditSearchBase::ShowHook = [value, replacement](TfrmEditSearchBase* d) {
            d->cmbSearch->setEditText(value);
            d->cmbReplace->setEditText(replacement);
            d->btnAllReplace->click();
        };
    }
    ~ReplaceAllPressed() { TfrmEditSearchBase::ShowHook = nullptr; }
};

} // namespace

TEST(ReplaceAllWork, BlocksWalkedGrowWithHitsAndBlocksOnly)
{
    qvtest::SqlFountain fountain;
    struct Case {
        int every;   // one hit every this many lines
        bool walked; // the idle walk has computed every row's state before
    } cases[] = {{1, false}, {1, true}, {50, false}, {50, true}};
    const int lines = 30000;
    for (const Case& c : cases) {
        QString text;
        for (int i = 0; i < lines; ++i)
            text += (i % c.every == 0 ? QStringLiteral("select old_name, %1 from t -- (\r\n")
                                      : QStringLiteral("select c%1 from t /* x */\r\n"))
                        .arg(i);
        auto ed = memotest::MakeMemo(text);
        ed->SetFountain(&fountain);
        TEditorScreenStrings& store = ed->InternalList();
        store.InitBrackets();
        if (c.walked)
            store.ParseAheadFrom(0, store.Count());
        const qint64 blocks = store.Count() / 512 + 1;
        const qint64 hits = (lines + c.every - 1) / c.every;
        const qint64 bound = 4 * hits + 4 * blocks;
        QString expected = text;
        expected.replace(QStringLiteral("old_name"), QStringLiteral("new_name_longer"));

        const qint64 before = store.BlocksWalked();
        ReplaceAllPressed press(QStringLiteral("OLD_name"), QStringLiteral("new_name_longer"));
        ed->ShowReplaceDialog();
        ASSERT_EQ(ed->Lines().GetTextStr(), expected) << c.every;
        EXPECT_LE(store.BlocksWalked() - before, bound) << "every " << c.every << " walked " << c.walked;

        const qint64 beforeUndo = store.BlocksWalked();
        ed->handleEditCommand(EditCommand::Undo);
        ASSERT_EQ(ed->Lines().GetTextStr(), text) << c.every;
        EXPECT_LE(store.BlocksWalked() - beforeUndo, bound) << "undo, every " << c.every << " walked " << c.walked;

        // The states are the ones a fresh parse gives.
        store.ParseAheadFrom(0, store.Count());
        auto fresh = memotest::MakeMemo(text);
        fresh->SetFountain(&fountain);
        TEditorScreenStrings& ref = fresh->InternalList();
        ref.InitBrackets();
        ref.ParseAheadFrom(0, ref.Count());
        ASSERT_EQ(ref.Count(), store.Count());
        for (int r = 0; r < store.Count(); r += 97)
            ASSERT_EQ(store.GetBrackets(r), ref.GetBrackets(r)) << r;
    }
}

// The pattern is folded once per replace-all, not once per line.
TEST(ReplaceAllWork, PatternFoldedOnce)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("select Old_Name from t%1\r\n").arg(i);
    auto ed = memotest::MakeMemo(text);
    const long before = TTextSearcher::PatternsFolded();
    ReplaceAllPressed press(QStringLiteral("old_name"), QStringLiteral("n"));
    ed->ShowReplaceDialog();
    EXPECT_EQ(ed->Lines().GetTextStr().count(QStringLiteral("select n from")), 2000);
    EXPECT_LE(TTextSearcher::PatternsFolded() - before, 2);
}

// The editors that show the text hear of a replace-all once, as every row from the first
// changed one on (not once per changed line).
TEST(ReplaceAllWork, ClientsToldOnceWithTheChangedRows)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("select %1 from %2\r\n").arg(i % 3 == 0 ? QStringLiteral("old_name") : QStringLiteral("x")).arg(i);
    auto ed = memotest::MakeMemo(text);
    TEditorScreenStrings& store = ed->InternalList();
    qvtest::FakeEditor watcher;
    store.AddClient(&watcher);
    ReplaceAllPressed press(QStringLiteral("old_name"), QStringLiteral("a\r\nb"));
    ed->ShowReplaceDialog();
    store.RemoveClient(&watcher);
    ASSERT_EQ(watcher.changes.size(), 1u);
    const TEditorDrawInfo& d = watcher.changes.front();
    EXPECT_EQ(d.Start, 0);
    EXPECT_EQ(d.Delete, 300);
    EXPECT_EQ(d.Insert, store.Count());
    EXPECT_EQ(store.Count(), 400);
    EXPECT_EQ(ed->Lines().GetTextStr().count(QStringLiteral("select a\r\nb from")), 100);
}
