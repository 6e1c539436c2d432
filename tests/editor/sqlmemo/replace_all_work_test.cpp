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

#include <random>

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

// An editor on Text with the SQL syntax (word-wrapped when Wrap), the rows' states computed as a
// load leaves them, every row's when Walked (as after the idle walk).
std::unique_ptr<TqvMemo> MemoWithStates(const QString& text, qvtest::SqlFountain& fountain, bool walked,
                                        bool wrap = false)
{
    auto ed = memotest::MakeMemo(text);
    if (wrap)
        ed->SetWordWrap(true);
    ed->SetFountain(&fountain);
    TEditorScreenStrings& store = ed->InternalList();
    store.InitBrackets();
    if (walked)
        store.ParseAheadFrom(0, store.Count());
    return ed;
}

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
        auto ed = MemoWithStates(text, fountain, c.walked);
        TEditorScreenStrings& store = ed->InternalList();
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
        auto fresh = MemoWithStates(text, fountain, true);
        TEditorScreenStrings& ref = fresh->InternalList();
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

namespace {

using RowState = std::tuple<uint32_t, uint32_t, QString>;

RowState StoredState(const TEditorScreenStrings& store, int r)
{
    return {store.GetItem(r), store.GetItem2(r) & 0xFFFFu, store.GetDataStr(r)};
}

// Every row's stored highlighting state, after the idle walk has computed those still pending.
std::vector<RowState> WalkedStates(TEditorScreenStrings& store)
{
    store.ParseAheadFrom(0, store.Count());
    std::vector<RowState> out;
    out.reserve(size_t(store.Count()));
    for (int r = 0; r < store.Count(); ++r)
        out.push_back(StoredState(store, r));
    return out;
}

// After a replace-all: a row far below shown first (a jump to the end, parsed from what the
// store knows above it) and then every row once the idle walk is done hold the states a fresh
// parse of the same text gives.
void ExpectStatesOfAFreshParse(TqvMemo& ed, qvtest::SqlFountain& fountain, const std::string& what)
{
    TEditorScreenStrings& store = ed.InternalList();
    const int far = store.Count() - 20;
    store.EnsureRowState(far);
    auto fresh = MemoWithStates(ed.Lines().GetTextStr(), fountain, false, ed.WordWrap());
    const std::vector<RowState> want = WalkedStates(fresh->InternalList());
    ASSERT_EQ(want.size(), size_t(store.Count())) << what;
    ASSERT_FALSE(store.RowStatePending(far)) << what;
    for (int r = far; r < store.Count() && !store.RowStatePending(r); ++r)
        ASSERT_EQ(StoredState(store, r), want[size_t(r)])
            << what << ", shown row " << r << ": " << store.Get(r).toStdString();
    const std::vector<RowState> got = WalkedStates(store);
    for (size_t r = 0; r < got.size(); ++r)
        ASSERT_EQ(got[r], want[r]) << what << ", row " << r << ": " << store.Get(int(r)).toStdString();
}

} // namespace

// The lines a replace-all changes close together are re-parsed as one run, not each on its own
// two screens ahead; the states it leaves (and the block start states a later edit far below
// starts from) are those a fresh parse of the new text gives, whatever the replacement opens
// or closes.
TEST(ReplaceAllWork, LinesCloseTogetherAreReparsedOnceAndTheStatesAreAFreshParse)
{
    qvtest::SqlFountain fountain;
    const int lines = 6000;
    struct Case {
        int every;
        bool walked;
        QString replacement;
    } cases[] = {
        {1, false, QStringLiteral("new_name_longer")}, {3, false, QStringLiteral("new_name_longer")},
        {3, true, QStringLiteral("new_name_longer")},  {50, false, QStringLiteral("new_name_longer")},
        {3, false, QStringLiteral("n /* c")},          {3, true, QStringLiteral("n /* c")},
        {7, false, QStringLiteral("n */ c")},          {3, false, QStringLiteral("n ' q")},
        {3, true, QStringLiteral("n ' q")},            {3, false, QStringLiteral("a\r\nb")},
        {3, true, QStringLiteral("a\r\n/*b")},
        // Farther apart than a screen: each run is re-parsed before the next edit's.
        {40, false, QStringLiteral("n ' q")},          {40, true, QStringLiteral("n /* c")},
        {40, false, QStringLiteral("a\r\n/*b")},       {40, true, QStringLiteral("n */ c")},
    };
    for (const Case& c : cases) {
        const std::string what =
            QStringLiteral("every %1, walked %2, by \"%3\"").arg(c.every).arg(c.walked).arg(c.replacement).toStdString();
        QString text;
        for (int i = 0; i < lines; ++i) {
            if (i % c.every == 0 && i >= lines / 3)
                text += QStringLiteral("select old_name, %1 from t -- (\r\n").arg(i);
            else if (i % 11 == 0)
                text += QStringLiteral("select (c%1, /* x\r\n").arg(i);
            else if (i % 11 == 1)
                text += QStringLiteral(" y */ 'z') from t\r\n");
            else
                text += QStringLiteral("select c%1 from t\r\n").arg(i);
        }
        auto ed = MemoWithStates(text, fountain, c.walked);
        TEditorScreenStrings& store = ed->InternalList();
        QString expected = text;
        expected.replace(QStringLiteral("old_name"), c.replacement);
        const qint64 hits = text.count(QStringLiteral("old_name"));

        const qint64 parsedBefore = store.ParsedRowCount();
        ReplaceAllPressed press(QStringLiteral("old_name"), c.replacement);
        ed->ShowReplaceDialog();
        ASSERT_EQ(ed->Lines().GetTextStr(), expected) << what;
        const qint64 parsed = store.ParsedRowCount() - parsedBefore;
        // Hits close together: no row parsed twice (each changed line on its own parsed two
        // screens ahead, over the next hits' rows); far apart, each line's own re-parse.
        const qint64 bound = c.every <= 7 ? qint64(store.Count()) : hits * (2 * 50 + 8);
        EXPECT_LE(parsed, bound) << what;

        ExpectStatesOfAFreshParse(*ed, fountain, what);
    }
}

// Two hits far apart: the first inside a block comment (what it puts there changes no state
// below), the second opening a block comment that stays open to the end. The block start states
// below the second are not trusted until its own re-parse settles them, even though the first
// one's re-parse, made after the second edit, settled everything it saw.
TEST(ReplaceAllWork, AnEditFarBelowAnotherKeepsTheStatesBelowItInDoubt)
{
    qvtest::SqlFountain fountain;
    for (const bool walked : {false, true}) {
        QString text;
        for (int i = 0; i < 6000; ++i) {
            if (i == 100)
                text += QStringLiteral("/* old_name */\r\n");
            else if (i == 3000)
                text += QStringLiteral("select old_name from t\r\n");
            else
                text += QStringLiteral("select c%1 from t\r\n").arg(i);
        }
        auto ed = MemoWithStates(text, fountain, walked);
        ReplaceAllPressed press(QStringLiteral("old_name"), QStringLiteral("n /* q"));
        ed->ShowReplaceDialog();
        QString expected = text;
        expected.replace(QStringLiteral("old_name"), QStringLiteral("n /* q"));
        ASSERT_EQ(ed->Lines().GetTextStr(), expected);
        ExpectStatesOfAFreshParse(*ed, fountain, walked ? "walked" : "not walked");
    }
}

// Edits made while the re-parse waits, in any order (a replace-all makes them top down; one
// above or at a waiting edit moves the rows the waiting run holds): what they leave is what a
// fresh parse of the text gives, at a row shown far below and after the walk.
TEST(ReplaceAllWork, EditsInAnyOrderWhileTheReparseWaits)
{
    qvtest::SqlFountain fountain;
    struct Edit {
        int row;
        QString text; // in place of the row's line; CR LF inside makes more rows
    };
    const QString open = QStringLiteral("select /* opened\r\n"), close = QStringLiteral("closed */ select 1\r\n"),
                  two = QStringLiteral("select 1\r\nselect 2\r\n");
    const std::vector<std::vector<Edit>> orders = {
        {{100, open}, {3000, close}},  {{3000, open}, {100, close}}, {{3000, open}, {3000, close}},
        {{3000, open}, {3010, close}}, {{3010, open}, {3000, two}},  {{100, two}, {110, open}, {4000, close}},
        {{4000, two}, {100, open}, {110, close}}, {{3000, open}, {100, two}},
    };
    for (size_t o = 0; o < orders.size(); ++o) {
        for (const bool walked : {false, true}) {
            QString text;
            for (int i = 0; i < 6000; ++i)
                text += i % 500 == 250 ? QStringLiteral("/* a\r\n b */ select 'x\r\n y' from t\r\n")
                                       : QStringLiteral("select c%1 from t\r\n").arg(i);
            auto ed = MemoWithStates(text, fountain, walked);
            TEditorScreenStrings& store = ed->InternalList();
            store.BeginUpdate();
            store.BeginDeferStates();
            for (const Edit& e : orders[o])
                store.ReplaceRows(e.row, 1, e.text);
            store.EndDeferStates();
            store.EndUpdate();
            ExpectStatesOfAFreshParse(*ed, fountain, "order " + std::to_string(o) + (walked ? ", walked" : ""));
        }
    }
}

// Word wrap on: long lines of many rows, a hit in each, close together; the replacement opens
// or closes what runs on over the rows and lines below.
TEST(ReplaceAllWork, WrappedLinesCloseTogetherLeaveTheStatesOfAFreshParse)
{
    qvtest::SqlFountain fountain;
    for (const QString& replacement : {QStringLiteral("x /* y"), QStringLiteral("x */ y"), QStringLiteral("x ' y")}) {
        QString text;
        for (int i = 0; i < 400; ++i) {
            QString line;
            for (int k = 0; k < 60; ++k)
                line += k == (i * 7) % 60 ? QStringLiteral("needle ") : QStringLiteral("hay%1 ").arg(k % 10);
            text += line + (i % 9 == 0 ? QStringLiteral("/* open\r\n") : i % 9 == 4 ? QStringLiteral("*/\r\n")
                                                                                   : QStringLiteral("\r\n"));
        }
        auto ed = MemoWithStates(text, fountain, false, true);
        TEditorScreenStrings& store = ed->InternalList();
        ASSERT_GT(store.Count(), 1200); // rows of several stored blocks
        ReplaceAllPressed press(QStringLiteral("needle"), replacement);
        ed->ShowReplaceDialog();
        QString expected = text;
        expected.replace(QStringLiteral("needle"), replacement);
        ASSERT_EQ(ed->Lines().GetTextStr(), expected);
        ExpectStatesOfAFreshParse(*ed, fountain, replacement.toStdString());
    }
}

// Random edits while the re-parse waits, top down as a replace-all makes them or in any order,
// close together or far apart, each putting lines that open, close or hold what runs on over
// rows: the states are a fresh parse's.
TEST(ReplaceAllWork, RandomEditsWhileTheReparseWaits)
{
    qvtest::SqlFountain fountain;
    const QString pieces[] = {QStringLiteral("select 1\r\n"), QStringLiteral("select /* a\r\n"),
                              QStringLiteral("b */ select 2\r\n"), QStringLiteral("select 'x\r\n"),
                              QStringLiteral("y' from t\r\n"), QStringLiteral("select 1\r\nselect 2\r\n"),
                              QStringLiteral("/* c */ select [n]\r\n")};
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        const bool topDown = seed % 2 == 1;
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += i % 97 == 5 ? QStringLiteral("/* x\r\n*/ select 'q\r\nr'\r\n")
                                : QStringLiteral("select c%1 from t\r\n").arg(i);
        auto ed = MemoWithStates(text, fountain, seed % 3 == 0);
        TEditorScreenStrings& store = ed->InternalList();
        store.BeginUpdate();
        store.BeginDeferStates();
        int row = int(rng() % 200);
        for (int e = 0; e < 20 && row < store.Count() - 1; ++e) {
            store.ReplaceRows(row, 1, pieces[rng() % std::size(pieces)]);
            const int step = rng() % 4 == 0 ? int(rng() % 400) + 30 : int(rng() % 8) + 1;
            row = topDown ? row + step : int(rng() % unsigned(store.Count() - 1));
        }
        store.EndDeferStates();
        store.EndUpdate();
        ExpectStatesOfAFreshParse(*ed, fountain, "seed " + std::to_string(seed));
    }
}
