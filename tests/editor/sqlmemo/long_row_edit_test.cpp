// Rows wider than the drawn limit of 10,000 columns, word wrap off: every edit acts where the
// caret stands for, whether the caret stands before the limit, on it, or past it (put there by
// Ctrl+End + Backspace or by a search), and undo and redo give the rows back. The caret past
// the limit is drawn on the hide mark at the limit.
#include "memo_helper.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <gtest/gtest.h>

using namespace qv;
namespace widerow {

using memotest::Key;

constexpr int kLimit = 10000;

// A row of N units whose every place reads differently ("c0 c1 c2 …"), with three markers: before
// the limit, across it and (when the row is long enough) well past it.
struct WideRow {
    QString row;
    int before = 4000, across = kLimit - 2, past = -1;
};

WideRow MakeRow(int n)
{
    WideRow r;
    r.row.reserve(n + 16);
    for (int i = 0; r.row.size() < n; ++i)
        r.row += QStringLiteral("c%1 ").arg(i);
    r.row.truncate(n);
    r.across = std::min(r.across, n - 3);
    if (n >= 15000)
        r.past = std::max(n / 3 * 2, kLimit + 2000);
    const auto put = [&](int at, const char* m) { r.row.replace(at, 3, QLatin1String(m)); };
    put(r.before, "@b@");
    put(r.across, "@a@");
    if (r.past >= 0)
        put(r.past, "@p@");
    return r;
}

// What the row should become: the caret as a unit index and the selection a search left.
struct Model {
    QString row;
    bool lineBreak = true;
    int caret = 0;
    int selFrom = -1, selTo = -1;
    void Cut()
    {
        row.remove(selFrom, selTo - selFrom);
        caret = selFrom;
        selFrom = selTo = -1;
    }
    void Put(const QString& s)
    {
        if (selFrom >= 0)
            Cut();
        row.insert(caret, s);
        caret += int(s.size());
    }
    void Back()
    {
        if (selFrom >= 0)
            return Cut();
        if (caret > 0)
            row.remove(--caret, 1);
    }
    void Del()
    {
        if (selFrom >= 0)
            return Cut();
        if (caret < row.size())
            row.remove(caret, 1);
        else
            lineBreak = false; // at the row's end Delete takes the line break
    }
    void Over(const QString& s)
    {
        if (selFrom >= 0)
            return Put(s);
        row.replace(caret, std::min<qsizetype>(s.size(), row.size() - caret), s);
        caret += int(s.size());
    }
    QString Text() const { return lineBreak ? row + QStringLiteral("\r\n") : row; }
};

enum class Reach { End, CtrlEndBackspace, SelectAll, FindBefore, FindAcross, FindPast };
enum class Act { Type, Paste, Backspace, Delete, Overwrite, ReplaceOne, ReplaceAll };

const char* Name(Reach r)
{
    switch (r) {
    case Reach::End: return "End";
    case Reach::CtrlEndBackspace: return "Ctrl+End, Backspace";
    case Reach::SelectAll: return "all selected";
    case Reach::FindBefore: return "found before the limit";
    case Reach::FindAcross: return "found across the limit";
    case Reach::FindPast: return "found past the limit";
    }
    return "";
}

const char* Name(Act a)
{
    switch (a) {
    case Act::Type: return "type";
    case Act::Paste: return "paste";
    case Act::Backspace: return "Backspace";
    case Act::Delete: return "Delete";
    case Act::Overwrite: return "overwrite";
    case Act::ReplaceOne: return "置換";
    case Act::ReplaceAll: return "すべて置換";
    }
    return "";
}

void TypeKeys(TqvMemo& memo, const QString& s)
{
    for (QChar c : s)
        Key(memo, Qt::Key_A + (c.unicode() - u'A'), Qt::NoModifier, QString(c));
}

} // namespace widerow


TEST(LongRowEdit, EditsBeforeAtAndPastTheDrawnLimitActWhereTheCaretStandsForAndUndoRedoGiveTheRowBack)
{
    memotest::ClearDialogSettings();
    memotest::Messages messages;
    for (const int n : {10001, 15000, 1000000, 16000000}) {
        const widerow::WideRow source = widerow::MakeRow(n);
        const QString original = source.row + QStringLiteral("\r\n");
        std::unique_ptr<TqvMemo> memo;
        for (const widerow::Reach reach : {widerow::Reach::End, widerow::Reach::CtrlEndBackspace, widerow::Reach::SelectAll, widerow::Reach::FindBefore, widerow::Reach::FindAcross,
                                  widerow::Reach::FindPast}) {
            const bool found = reach >= widerow::Reach::FindBefore;
            const int hit = reach == widerow::Reach::FindBefore ? source.before : reach == widerow::Reach::FindAcross ? source.across : source.past;
            if (found && hit < 0)
                continue;
            // The longest row takes the places at and past the limit only: the places before
            // it and across it go the same way on every row, and each case there moves the
            // row's 32 MB several times.
            if (n > 1000000 && (reach == widerow::Reach::SelectAll || reach == widerow::Reach::FindBefore
                                || reach == widerow::Reach::FindAcross))
                continue;
            const QString marker = reach == widerow::Reach::FindBefore ? QStringLiteral("@b@")
                                   : reach == widerow::Reach::FindAcross ? QStringLiteral("@a@") : QStringLiteral("@p@");
            for (const widerow::Act act : {widerow::Act::Type, widerow::Act::Paste, widerow::Act::Backspace, widerow::Act::Delete, widerow::Act::Overwrite, widerow::Act::ReplaceOne, widerow::Act::ReplaceAll}) {
                // A replace acts on a hit; overwriting a found hit is typing over it.
                if (!found && (act == widerow::Act::ReplaceOne || act == widerow::Act::ReplaceAll))
                    continue;
                if ((found || reach == widerow::Reach::SelectAll) && act == widerow::Act::Overwrite)
                    continue;
                const std::string what = std::to_string(n) + " units, " + widerow::Name(reach) + ", " + widerow::Name(act);
                // One editor a row length (loading 16 M units a case would be most of the
                // test's time): each case starts from the text undone back to the original,
                // the caret at its start.
                if (!memo || memo->Lines().GetTextStr() != original)
                    memo = memotest::MakeMemo(original);
                ASSERT_FALSE(memo->WordWrap()) << what;
                memotest::Key(*memo, Qt::Key_Home, Qt::ControlModifier);
                widerow::Model m{source.row};
                switch (reach) {
                case widerow::Reach::End:
                    memotest::Key(*memo, Qt::Key_End);
                    m.caret = widerow::kLimit;
                    break;
                case widerow::Reach::CtrlEndBackspace:
                    memotest::Key(*memo, Qt::Key_End, Qt::ControlModifier);
                    memotest::Key(*memo, Qt::Key_Backspace);
                    m.lineBreak = false;
                    m.caret = n;
                    break;
                case widerow::Reach::SelectAll:
                    // The selection's end stands past the limit, after the final line break.
                    memo->SelectAll();
                    m.row += QStringLiteral("\r\n");
                    m.lineBreak = false;
                    m.selFrom = 0;
                    m.selTo = m.caret = n + 2;
                    break;
                default:
                    memo->SetSearchValue(marker);
                    ASSERT_EQ(memo->NextSearch(), 6) << what;
                    ASSERT_EQ(memo->SelText(), marker) << what;
                    m.selFrom = hit;
                    m.selTo = m.caret = hit + 3;
                    break;
                }
                // Past the limit the caret is drawn on the hide mark, in view.
                if (m.caret >= widerow::kLimit && reach != widerow::Reach::SelectAll) {
                    EXPECT_EQ(memo->DrawnCol(), widerow::kLimit) << what;
                    EXPECT_FALSE(memo->CaretOutOfView()) << what;
                }
                bool follow = true;
                switch (act) {
                case widerow::Act::Type:
                    widerow::TypeKeys(*memo, QStringLiteral("ABC"));
                    m.Put(QStringLiteral("A"));
                    m.Put(QStringLiteral("B"));
                    m.Put(QStringLiteral("C"));
                    break;
                case widerow::Act::Paste:
                    QApplication::clipboard()->setText(QStringLiteral("XYZ"));
                    memo->PasteFromClipboard();
                    m.Put(QStringLiteral("XYZ"));
                    break;
                case widerow::Act::Backspace:
                    memotest::Key(*memo, Qt::Key_Backspace);
                    memotest::Key(*memo, Qt::Key_Backspace);
                    m.Back();
                    m.Back();
                    break;
                case widerow::Act::Delete:
                    memotest::Key(*memo, Qt::Key_Delete);
                    memotest::Key(*memo, Qt::Key_Delete);
                    m.Del();
                    m.Del();
                    break;
                case widerow::Act::Overwrite:
                    memo->SetOverWrite(true);
                    widerow::TypeKeys(*memo, QStringLiteral("OV"));
                    m.Over(QStringLiteral("OV"));
                    memo->SetOverWrite(false);
                    break;
                case widerow::Act::ReplaceOne:
                case widerow::Act::ReplaceAll: {
                    memotest::DialogScript script;
                    script.steps.push_back([&](TfrmEditSearchBase* d) {
                        d->cmbSearch->setEditText(marker);
                        d->cmbReplace->setEditText(QStringLiteral("ZZZ"));
                        (act == widerow::Act::ReplaceOne ? d->btnReplace : d->btnAllReplace)->click();
                    });
                    memo->ShowReplaceDialog();
                    EXPECT_GE(script.shown, 1) << what;
                    m.row.replace(hit, 3, QStringLiteral("ZZZ"));
                    follow = false;
                    break;
                }
                }
                // The caret stands just after the edit: the next key goes on from there.
                if (follow) {
                    widerow::TypeKeys(*memo, QStringLiteral("Q"));
                    m.Put(QStringLiteral("Q"));
                }
                const QString edited = m.Text();
                // Every case is reported: the first unit where the text differs, and where.
                const auto differs = [&](const QString& want, const char* step) {
                    const QString have = memo->Lines().GetTextStr();
                    if (have == want)
                        return false;
                    const auto at = std::mismatch(want.begin(), want.end(), have.begin(), have.end()).first - want.begin();
                    ADD_FAILURE() << what << step << ": the text differs from unit " << at << " (lengths " << want.size()
                                  << " and " << have.size() << ")";
                    return true;
                };
                if (differs(edited, ""))
                    continue;
                while (memo->CanUndo())
                    memo->Undo();
                if (differs(original, ", then undo"))
                    continue;
                while (memo->CanRedo())
                    memo->Redo();
                differs(edited, ", then redo");
                while (memo->CanUndo())
                    memo->Undo();
            }
        }
    }
}
