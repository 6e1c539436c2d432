#pragma once
// What the parts of the row store (screen_strings*.cpp) share, and nothing else includes: the
// block of rows, the builder of fresh blocks, the tests of a row's words, the cut of a wrapped
// line and the counters that tests read.
#include "editor/charclass.h"
#include "editor/row_text.h"
#include "editor/screen_strings.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace qv {

inline constexpr int kLoadRows = 512;   // rows per block when a text is loaded
inline constexpr int kMaxRows = 1024;   // a block that grows beyond this is split
inline constexpr uint32_t kBracketBits = 0xF0u;

inline bool IsComputed(uint32_t item) { return (item & kBracketBits) != 0; }

// Only the open bracket pair carries over, and it is computed.
inline bool PlainState(const TRowAttributeData& d)
{
    return d.BracketIndex >= -1 && d.StartToken == 0 && d.WrappedByte == 0 && d.ElementIndex == 0 && d.Remain == 0
           && d.PrevToken == 0 && d.DataStr.isEmpty();
}
inline bool IsWrappedItem(uint32_t item) { return (item & 3u) == raWrapped; }

inline TRowAttributeData InitialState()
{
    TRowAttributeData d;
    d.RowAttribute = raCrlf;
    d.PrevRowAttribute = raCrlf;
    d.BracketIndex = -1;
    return d;
}

struct TEditorScreenStrings::Block {
    TRowText text;
    std::vector<uint32_t> ends;
    std::vector<uint32_t> item, item2;
    std::unique_ptr<std::vector<quintptr>> data;
    std::unique_ptr<std::vector<QString>> dataStr;
    int lineEnds = 0; // rows that are not raWrapped
    int computed = 0; // rows whose stored state is computed
    // Every row of the block is "not computed" whatever its stored words say: marking the
    // rows below an edit costs one flag per block instead of one write per row.
    bool stale = false;
    // The open bracket pair at the start of the first row when nothing else carries over
    // (found for the whole text by the quick row scan, so that a far jump parses from the
    // block start instead of from the top); -2 unknown. Doubtful after a change above it
    // until the re-parse of that change settles it (the store's m_doubtfulFrom).
    int hint = -2;
    // The block may hold a row that a wrap from its start would cut elsewhere (a key in a long
    // wrapped line closes its re-wrap with one, see ReplaceWrappedRows; undo puts such rows
    // back): the rows the idle walk looks at for SettleAheadFrom.
    bool unsettled = false;

    void materialize()
    {
        if (!stale)
            return;
        for (size_t r = 0; r < item.size(); ++r) {
            item[r] &= 3u;
            item2[r] &= 0xFFFF0000u;
        }
        dataStr.reset();
        computed = 0;
        stale = false;
    }
    uint32_t itemAt(int r) const { return stale ? item[size_t(r)] & 3u : item[size_t(r)]; }
    uint32_t item2At(int r) const { return stale ? item2[size_t(r)] & 0xFFFF0000u : item2[size_t(r)]; }

    int rows() const { return int(ends.size()); }
    uint32_t start(int r) const { return r ? ends[size_t(r - 1)] : 0; }
    QStringView view(int r) const
    {
        const uint32_t s = start(r);
        return text.view(s, ends[size_t(r)] - s);
    }
    void setItem(int r, uint32_t v)
    {
        materialize();
        const uint32_t old = item[size_t(r)];
        lineEnds += int(!IsWrappedItem(v)) - int(!IsWrappedItem(old));
        computed += int(IsComputed(v)) - int(IsComputed(old));
        item[size_t(r)] = v;
    }
};

// Appends rows to a fresh list of blocks (loading and whole-text re-wrapping).
class TBlockBuilder {
public:
    using Block = TEditorScreenStrings::Block;
    // With CopyRows each row's text is copied as it comes (rows read from the store itself: a
    // view of a Latin-1 block lasts only while its widened copy is cached).
    explicit TBlockBuilder(std::vector<std::unique_ptr<Block>>& out, bool copyRows = false)
        : m_out(out), m_copyRows(copyRows)
    {
    }
    ~TBlockBuilder() { Flush(); }
    void AddRow(QStringView text, uint32_t item, uint32_t item2)
    {
        if (!m_cur) {
            m_cur = std::make_unique<Block>();
            m_cur->ends.reserve(kLoadRows);
            m_cur->item.reserve(kLoadRows);
            m_cur->item2.reserve(kLoadRows);
        }
        if (m_copyRows)
            m_own.append(text);
        else
            m_pieces.push_back(text);
        m_len += uint32_t(text.size());
        m_cur->ends.push_back(m_len);
        m_cur->item.push_back(item);
        m_cur->item2.push_back(item2);
        if (!IsWrappedItem(item))
            ++m_cur->lineEnds;
        if (IsComputed(item))
            ++m_cur->computed;
        if (m_cur->rows() >= kLoadRows)
            Flush();
    }
    // Pieces are views (unless CopyRows); the builder copies them when a block is complete, so
    // the viewed text must live until Flush.
    void Flush()
    {
        if (!m_cur)
            return;
        m_cur->text = m_copyRows ? TRowText::FromText(m_own) : TRowText::FromPieces(m_pieces, qsizetype(m_len));
        m_own.resize(0);
        m_out.push_back(std::move(m_cur));
        m_pieces.clear();
        m_len = 0;
    }
    int PendingRows() const { return m_cur ? m_cur->rows() : 0; }
    // Changes how the row added last ends.
    void SetLastRowEnd(TRowAttribute a)
    {
        Block* b = m_cur && m_cur->rows() > 0 ? m_cur.get() : (m_out.empty() ? nullptr : m_out.back().get());
        if (!b || b->rows() == 0)
            return;
        uint32_t& it = b->item.back();
        b->lineEnds -= int(!IsWrappedItem(it));
        it = (it & ~3u) | uint32_t(a);
        b->lineEnds += int(!IsWrappedItem(it));
    }
    // Drops the row added last when it is empty; true when it did.
    bool DropLastEmptyRow()
    {
        Flush();
        if (m_out.empty())
            return false;
        Block& b = *m_out.back();
        if (b.rows() == 0 || b.start(b.rows() - 1) != b.ends.back())
            return false;
        b.lineEnds -= int(!IsWrappedItem(b.item.back()));
        b.computed -= int(IsComputed(b.item.back()));
        b.ends.pop_back();
        b.item.pop_back();
        b.item2.pop_back();
        if (b.rows() == 0)
            m_out.pop_back();
        return true;
    }

private:
    std::vector<std::unique_ptr<Block>>& m_out;
    std::unique_ptr<Block> m_cur;
    std::vector<QStringView> m_pieces;
    bool m_copyRows = false;
    QString m_own;
    uint32_t m_len = 0;
};

// The units the row that starts Rest takes (Rest running from a row start to the end of its
// logical line, or at least kWrapLookahead units of it: the cut reads no further), or -1 when
// Rest is the last row of its line. The wrap of a line from any row start on depends only on
// the text from there to the line's end.
inline int WrapCut(QStringView rest, const TColumnMapSettings& cs, const TEditorWrapOption& o)
{
    const int wrapByte = o.WrapByte();
    const QString map = GetColumnMap(rest, cs);
    TEditorAttributeArray cur(rest, map);
    cur.SetPosition(wrapByte);
    const int leadLimit = (wrapByte / 5) * 4;
    if (cur.Attribute() == u'0')
        return -1;
    if (cur.Attribute() == u'4') {
        cur.Prior();
    } else if (o.WordBreak() && wrapByte < cur.Size()) {
        while (!(cur.Attribute() == u'2' || cur.Attribute() == u'3' || IsSecondCell(cur.Attribute()))
               && cur.Position() > wrapByte / 3) {
            const int before = cur.Position();
            cur.StepBack();
            if (cur.Position() == before)
                break;
        }
    }
    if (o.FollowPunctuation()) {
        while (cur.Position() < wrapByte + 2 && ContainsMBStr(cur.NextPositionString(), o.PunctuationStr())) {
            cur.Next();
            if (cur.Attribute() == u'4')
                cur.Next();
        }
    }
    if (o.Leading() && cur.Position() < cur.Size()) {
        while (cur.Position() > leadLimit && ContainsMBStr(cur.PositionString(), o.LeadStr()))
            cur.StepBack();
        if (cur.Position() + 1 < cur.Size()) {
            QString n = cur.NextPositionString();
            QString c = cur.PositionString();
            if (ContainsMBStr(n, o.FollowStr())) {
                while (cur.Position() > leadLimit && (ContainsMBStr(c, o.LeadStr()) || ContainsMBStr(n, o.FollowStr()))) {
                    cur.StepBack();
                    n = c;
                    c = cur.PositionString();
                }
            }
        }
    }
    return std::max(1, std::min<int>(cur.SourcePos(), int(rest.size())));
}

// Units of a line's text that a cut reads at most from the row start: the column map stops
// after WrapByte + 3 columns and every unit takes at least one.
inline int WrapLookahead(const TEditorWrapOption& o) { return 2 * o.WrapByte() + 16; }

// Cuts one logical line into rows; sink(text, wrapped) gets each piece, and
// sink_last_crlf() turns the previous piece into the line's end (FollowRetMark).
template <class Sink, class MarkLast>
void WrapLine(QStringView line, const TColumnMapSettings& cs, const TEditorWrapOption& o, Sink&& sink,
              MarkLast&& markLastCrlf)
{
    if (line.isEmpty()) {
        sink(line, false);
        return;
    }
    QStringView rest = line;
    for (;;) {
        const int cut = WrapCut(rest, cs, o);
        if (cut < 0) {
            if (!rest.isEmpty())
                sink(rest, false);
            else if (!o.FollowRetMark())
                sink(rest, false);
            else
                markLastCrlf();
            return;
        }
        sink(rest.left(cut), true);
        rest = rest.mid(cut);
    }
}

// Counters for tests and benchmarks (RowUnitsRead, RowsReplaced, RowsWritten, RowsSettledAhead,
// UndoCharsCopied).
inline std::atomic<long> g_rowUnitsRead{0};
inline std::atomic<long> g_rowsReplaced{0};
inline std::atomic<long> g_rowsWritten{0};
inline std::atomic<long> g_rowsSettledAhead{0};
inline std::atomic<long> g_undoCharsCopied{0};

} // namespace qv
