// Replace-all and its undo walk the store's blocks in proportion to the hits and the blocks,
// not to hits times blocks, before and after the idle highlighting walk.
#include "../store_client_helper.h"
#include "editor/search/search_dialogs.h"
#include "editor/undo.h"
#include "memo_helper.h"
#include "platform/registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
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
    EXPECT_LE(TTextSearcher::PatternsFolded() - before, 3);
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
    ASSERT_EQ(watcher.changes.size(), 1u);
    {
        // Nothing to replace: nothing to tell.
        ReplaceAllPressed none(QStringLiteral("absent"), QStringLiteral("x"));
        QStringList said;
        TqvMemo::MessageHook = [&said](QWidget*, const QString& m) { said << m; };
        ed->ShowReplaceDialog();
        TqvMemo::MessageHook = nullptr;
    }
    store.RemoveClient(&watcher);
    ASSERT_EQ(watcher.changes.size(), 1u);
    const TEditorDrawInfo& d = watcher.changes.front();
    EXPECT_EQ(d.Start, 0);
    EXPECT_EQ(d.Delete, 300);
    EXPECT_EQ(d.Insert, store.Count());
    EXPECT_EQ(store.Count(), 400);
    EXPECT_EQ(ed->Lines().GetTextStr().count(QStringLiteral("select a\r\nb from")), 100);
}

// Word wrap on: lines of many rows that run over the store's block ends, the hits wherever the
// rows happen to be cut, whole words or not.
TEST(ReplaceAllWork, WrappedLinesAcrossStoredRuns)
{
    QString text;
    for (int i = 0; i < 60; ++i) {
        QString line;
        for (int k = 0; k < 400; ++k)
            line += (k % 37 == i % 37) ? QStringLiteral("Needle ") : QStringLiteral("hay%1 ").arg(k % 10);
        text += line + QStringLiteral("\r\n");
    }
    text += QStringLiteral("needles needle");
    for (const bool wholeWord : {false, true}) {
        auto ed = memotest::MakeMemo(text);
        ed->SetWordWrap(true);
        ASSERT_GT(ed->InternalList().Count(), 1100); // more rows than one stored run holds
        TRegistry reg;
        reg.DeleteKey(SettingsRootKey + QStringLiteral("\\EDITOR"));
        TfrmEditSearchBase::ShowHook = [wholeWord](TfrmEditSearchBase* d) {
            d->cmbSearch->setEditText(QStringLiteral("needle"));
            d->cmbReplace->setEditText(QStringLiteral("pin"));
            d->chkWholeWord->setChecked(wholeWord);
            d->btnAllReplace->click();
        };
        ed->ShowReplaceDialog();
        TfrmEditSearchBase::ShowHook = nullptr;
        QString expected = text;
        if (wholeWord)
            expected.replace(QRegularExpression(QStringLiteral("\\b[Nn]eedle\\b")), QStringLiteral("pin"));
        else
            expected.replace(QStringLiteral("needle"), QStringLiteral("pin"), Qt::CaseInsensitive);
        EXPECT_EQ(ed->Lines().GetTextStr(), expected) << wholeWord;
    }
}

// The one hit of the text lies across the end of a stored run, in a wrapped line: the runs
// without a hit are skipped, that line is still searched whole.
TEST(ReplaceAllWork, HitAcrossTheEndOfAStoredRun)
{
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("select x from t\r\n");
    text += QString(150000, QLatin1Char('h')) + QStringLiteral("\r\n");
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("select y from t\r\n");
    auto ed = memotest::MakeMemo(text);
    ed->SetWordWrap(true);
    TEditorScreenStrings& store = ed->InternalList();
    int last = -1;
    for (int row = 0; row < store.Count(); row = last + 1) {
        store.RowsTextFrom(row, last);
        if (store.GetRows(last) == raWrapped)
            break;
    }
    ASSERT_LT(last + 1, store.Count());
    ASSERT_EQ(store.GetRows(last), raWrapped);
    ASSERT_GT(last - store.LineStartRow(last), 10);
    const QString a = store.Get(last), b = store.Get(last + 1);
    store.Put(last, a.left(a.size() - 3) + QStringLiteral("nee"));
    store.Put(last + 1, QStringLiteral("dle") + b.mid(3));
    const QString before = ed->Lines().GetTextStr();
    ASSERT_EQ(before.count(QStringLiteral("needle")), 1);
    ReplaceAllPressed press(QStringLiteral("NEEDLE"), QStringLiteral("pin"));
    ed->ShowReplaceDialog();
    QString expected = before;
    expected.replace(QStringLiteral("needle"), QStringLiteral("pin"));
    EXPECT_EQ(ed->Lines().GetTextStr(), expected);
}
