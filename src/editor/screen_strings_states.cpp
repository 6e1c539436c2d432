#include "editor/screen_strings.h"

#include "editor/screen_strings_blocks.h"

#include <algorithm>
#include <utility>

namespace qv {

// ---- highlighting states -----------------------------------------------------------------

bool TEditorScreenStrings::StoredEquals(int row, const TRowAttributeData& d) const
{
    const Loc l = Locate(row);
    const Block& b = *m_blocks[size_t(l.block)];
    if (b.stale)
        return false;
    const uint32_t it = b.item[size_t(l.row)], it2 = b.item2[size_t(l.row)];
    if ((it >> 2) != (PackRowItem(raCrlf, d) >> 2))
        return false;
    if ((it2 & 0xFFFFu) != (PackRowItem2(d, 0) & 0xFFFFu))
        return false;
    const QString stored = b.dataStr ? (*b.dataStr)[size_t(l.row)] : QString();
    return stored == d.DataStr;
}

void TEditorScreenStrings::MarkAllNotComputed(int fromRow)
{
    if (fromRow >= m_rowCount)
        return;
    const Loc first = Locate(std::max(0, fromRow));
    // Blocks from the clean mark on hold no computed row: the walk ends there.
    const size_t stop = std::min(m_blocks.size(), size_t(m_cleanFrom));
    m_cleanFrom = std::min(m_cleanFrom, first.block + 1);
    for (size_t bi = size_t(first.block); bi < stop; ++bi) {
        ++m_blocksWalked;
        Block& b = *m_blocks[bi];
        if (b.stale || (b.computed == 0 && !b.dataStr))
            continue;
        if (bi == size_t(first.block) && first.row > 0) {
            for (int r = first.row; r < b.rows(); ++r) {
                b.setItem(r, b.item[size_t(r)] & 3u);
                b.item2[size_t(r)] &= 0xFFFF0000u;
                if (b.dataStr)
                    (*b.dataStr)[size_t(r)].clear();
            }
            continue;
        }
        b.stale = true;
        b.computed = 0;
    }
}

// The state at the end of row Row from State, the state at its start: by the parser's quick row
// scan where only the open bracket pair carries over and the row ends its line (what a parse of
// the row gives then), else by the parse.
void TEditorScreenStrings::RowEndState(int row, TRowAttributeData& state, TFountainParser& parser) const
{
    if (PlainState(state) && state.RowAttribute != raWrapped) {
        int bracket = state.BracketIndex;
        if (parser.QuickRowEnd(RowView(row), bracket)) {
            state.BracketIndex = bracket;
            return;
        }
    }
    parser.LastTokenBracket(row, *this, state);
}

int TEditorScreenStrings::RunStates(int begin, TRowAttributeData& state, int horizon, bool stopOnMatch, bool notify,
                                    TFountainParser& parser)
{
    int changed = 0;
    int i = begin;
    bool stopped = false;
    for (; i <= horizon; ++i) {
        state.RowAttribute = GetRows(i);
        if (stopOnMatch && StoredEquals(i, state)) {
            stopped = true;
            break;
        }
        PutRowState(i, state);
        if (notify)
            for (TEditorStoreClient* c : m_clients)
                c->InvalidateRow(i);
        ++changed;
        // The last row's end state is no row's start: not scanned (a one-line file's row would
        // be read whole).
        if (i + 1 == m_rowCount)
            continue;
        RowEndState(i, state, parser);
        ++m_parsedRows;
        state.PrevRowAttribute = GetRows(i);
    }
    if (!stopped && stopOnMatch)
        MarkAllNotComputed(horizon + 1);
    if (stopOnMatch)
        SettleHints(stopped ? i : HintHoldsAfter(i, state, parser));
    return changed;
}

// A re-parse that ran out at Row (its start state State) without meeting a stored state: the
// parser's quick row scan from there to the next block start, without storing anything, tells
// whether that block's start state is still its hint. Returns that block's first row, or -1.
int TEditorScreenStrings::HintHoldsAfter(int row, const TRowAttributeData& state, TFountainParser& parser)
{
    if (row <= 0 || row >= m_rowCount || state.StartToken != 0 || state.WrappedByte != 0 || state.ElementIndex != 0
        || state.Remain != 0 || state.PrevToken != 0 || !state.DataStr.isEmpty() || state.BracketIndex < -1)
        return -1;
    int probe = state.BracketIndex;
    if (!parser.QuickRowEnd(QStringView(), probe))
        return -1;
    int bracket = state.BracketIndex;
    const Loc l = Locate(row);
    int bi = l.block;
    int start = row;
    if (l.row != 0) {
        const Block& b = *m_blocks[size_t(bi)];
        for (int r = l.row; r < b.rows(); ++r, ++start)
            if (IsWrappedItem(b.itemAt(r)) || !parser.QuickRowEnd(b.view(r), bracket))
                return -1;
        ++bi;
    }
    if (bi >= int(m_blocks.size()) || bi >= m_hintsGoneFrom || m_blocks[size_t(bi)]->hint != bracket
        || IsWrappedItem(GetItem(start - 1)))
        return -1;
    return start;
}

bool TEditorScreenStrings::HintUsable(int block) const
{
    return block < m_doubtfulFrom && block < m_hintsGoneFrom && m_blocks[size_t(block)]->hint >= -1;
}

// The doubtful blocks are always those from one block down: the mark is that block.
void TEditorScreenStrings::HintsDoubtfulFrom(int block)
{
    m_doubtfulFrom = std::min(m_doubtfulFrom, std::max(0, block));
}

// The states from StopRow on are the ones stored before the change (-1: not shown): hints of
// blocks starting there stay, the others go. Only the blocks between the change and StopRow
// are visited; without a stop row every hint below the change goes by one mark.
void TEditorScreenStrings::SettleHints(int stopRow)
{
    const int from = m_doubtfulFrom;
    m_doubtfulFrom = kNoBlock;
    const int nb = int(m_blocks.size());
    if (from >= nb || from >= m_hintsGoneFrom)
        return;
    if (stopRow < 0) {
        m_hintsGoneFrom = from;
        return;
    }
    EnsurePrefixTo(from);
    int start = m_rowPrefix[size_t(from)];
    for (int bi = from; bi < nb && bi < m_hintsGoneFrom && start < stopRow; ++bi) {
        ++m_blocksWalked;
        Block& b = *m_blocks[size_t(bi)];
        b.hint = -2;
        start += b.rows();
    }
}

// The start state of every block by the quick row scan, from the top as long as every row
// ends its line and the parser has the scan; the rest stay unknown.
void TEditorScreenStrings::ComputeHints()
{
    m_doubtfulFrom = kNoBlock;
    m_hintsGoneFrom = kNoBlock;
    for (auto& b : m_blocks)
        b->hint = -2;
    const TFountain* fountain = ReferenceFountain();
    if (!fountain || m_rowCount == 0)
        return;
    std::unique_ptr<TFountainParser> parser = fountain->CreateParser();
    int bracket = -1;
    if (!parser->QuickRowEnd(QStringView(), bracket))
        return;
    for (auto& bp : m_blocks) {
        Block& b = *bp;
        b.hint = bracket;
        // The last block's rows give no block a hint (a one-line file is one row, read
        // whole: scanning it would widen its whole text).
        if (&bp == &m_blocks.back())
            break;
        const int rows = b.rows();
        for (int r = 0; r < rows; ++r) {
            if (IsWrappedItem(b.item[size_t(r)]) || !parser->QuickRowEnd(b.view(r), bracket))
                return;
        }
    }
}

// Rows Begin .. Last from State (the state at Begin's start) by the parser's quick row scan,
// written as the full parse writes them, as long as only the open bracket pair carries over
// and the rows end their lines. Returns the first row not done, State holding its start state.
int TEditorScreenStrings::QuickStates(int begin, TRowAttributeData& state, int last, bool notify,
                                      TFountainParser& parser)
{
    if (begin > last || state.StartToken != 0 || state.WrappedByte != 0 || state.ElementIndex != 0
        || state.Remain != 0 || state.PrevToken != 0 || !state.DataStr.isEmpty() || state.BracketIndex < -1)
        return begin;
    int bracket = state.BracketIndex;
    if (!parser.QuickRowEnd(QStringView(), bracket))
        return begin;
    TRowAttributeData d;
    d.PrevRowAttribute = state.PrevRowAttribute;
    d.BracketIndex = state.BracketIndex;
    int row = begin;
    const Loc first = Locate(begin);
    for (size_t bi = size_t(first.block); bi < m_blocks.size() && row <= last; ++bi) {
        Block& b = *m_blocks[bi];
        b.materialize();
        MayHoldStates(int(bi));
        // Outside any pair, the rows before the next left bracket of the block's text are passed
        // without a scan: nothing in them changes the state.
        int plainUntil = 0;
        for (int r = bi == size_t(first.block) ? first.row : 0; r < b.rows() && row <= last; ++r, ++row) {
            const uint32_t it = b.item[size_t(r)];
            int next = d.BracketIndex;
            if (IsWrappedItem(it))
                goto done;
            if (next == -1 && r >= plainUntil) {
                const uint32_t from = b.start(r);
                // A Latin-1 block is searched in its bytes, without widening it.
                const QLatin1StringView narrow = b.text.NarrowView(from);
                const qsizetype at = narrow.isNull() ? parser.QuickOpenAt(b.text.view(from)) : parser.QuickOpenAt(narrow);
                plainUntil = int(std::upper_bound(b.ends.begin() + r, b.ends.end(), uint32_t(from + at)) - b.ends.begin());
            }
            if ((next != -1 || r >= plainUntil) && !parser.QuickRowEnd(b.view(r), next))
                goto done;
            b.setItem(r, PackRowItem(TRowAttribute(it & 3u), d));
            b.item2[size_t(r)] &= 0xFFFF0000u;
            if (b.dataStr)
                (*b.dataStr)[size_t(r)].clear();
            if (notify)
                for (TEditorStoreClient* c : m_clients)
                    c->InvalidateRow(row);
            ++m_parsedRows;
            d.BracketIndex = next;
            d.PrevRowAttribute = TRowAttribute(it & 3u);
        }
    }
done:
    state.PrevRowAttribute = d.PrevRowAttribute;
    state.BracketIndex = d.BracketIndex;
    return row;
}

int TEditorScreenStrings::UpdateBrackets(int row, bool notify)
{
    if (row < 0 || row >= m_rowCount)
        return 0;
    if (m_deferStates > 0 && notify) {
        // This edit is made already (the rows below it may have moved): one close below the
        // last waiting edit joins their run; one farther below has the run re-parsed first, and
        // the block start states below it stay in doubt for its own re-parse (the run's settled
        // every doubt); one at or above the last has moved the run's rows, whose states from the
        // higher of them down then wait for the idle walk, their block start states gone.
        if (m_deferFrom >= 0 && row <= m_deferLast) {
            const int from = std::min(row, m_deferFrom);
            m_deferFrom = m_deferLast = -1;
            MarkAllNotComputed(from);
            HintsDoubtfulFrom(Locate(from).block + 1);
            SettleHints(-1);
        } else if (m_deferFrom >= 0 && row > m_deferLast + ScreenRows()) {
            FlushDeferredStates();
            HintsDoubtfulFrom(Locate(row).block);
        }
        if (m_deferFrom < 0)
            m_deferFrom = row;
        m_deferLast = row;
        return 0;
    }
    // A state asked for meanwhile (paint) comes after the waiting edits' re-parse.
    if (m_deferFrom >= 0)
        FlushDeferredStates();
    return ReparseStates(row, row, notify);
}

void TEditorScreenStrings::BeginDeferStates()
{
    ++m_deferStates;
}

void TEditorScreenStrings::EndDeferStates()
{
    if (--m_deferStates == 0 && m_deferFrom >= 0)
        FlushDeferredStates();
}

void TEditorScreenStrings::FlushDeferredStates()
{
    const int from = std::exchange(m_deferFrom, -1), last = std::exchange(m_deferLast, -1);
    if (from >= 0 && from < m_rowCount)
        ReparseStates(from, std::min(last, m_rowCount - 1), true);
}

// The states of rows Row .. Last (edited, as the rows between them may be) parsed whatever is
// stored for them, then on from Last until a row's stored state is the one parsed, at most
// two screens past Last. Returns the rows whose state was written.
int TEditorScreenStrings::ReparseStates(int row, int last, bool notify)
{
    const TFountain* fountain = ReferenceFountain();
    if (!fountain)
        return 0;
    // Inside an update (a replace-all, an undo group) the edits share one parser.
    std::unique_ptr<TFountainParser> own;
    if (m_updateCount == 0)
        own = fountain->CreateParser();
    else if (!m_batchParser || m_batchFountain != fountain) {
        m_batchParser = fountain->CreateParser();
        m_batchFountain = fountain;
    }
    TFountainParser* const parser = own ? own.get() : m_batchParser.get();
    // The nearest row before Row whose state is computed, or the first row of a block (Row's
    // own included) whose start state is known; whole blocks without either are skipped.
    int hintRow = -1;
    int f = row - 1;
    {
        const Loc l = Locate(row);
        if (l.row == 0 && HintUsable(l.block))
            hintRow = row;
    }
    while (hintRow < 0 && f >= 0) {
        const Loc l = Locate(f);
        const Block& b = *m_blocks[size_t(l.block)];
        if (b.computed != 0 && IsComputed(b.itemAt(l.row)))
            break;
        if (b.computed == 0 || l.row == 0) {
            if (HintUsable(l.block)) {
                hintRow = f - l.row;
                break;
            }
            f -= l.row + 1;
            continue;
        }
        --f;
    }
    TRowAttributeData state;
    int begin;
    if (hintRow >= 0) {
        state = InitialState();
        state.BracketIndex = m_blocks[size_t(Locate(hintRow).block)]->hint;
        if (hintRow > 0)
            state.PrevRowAttribute = GetRows(hintRow - 1);
        begin = hintRow;
    } else if (f >= 0) {
        state = GetRowData(f);
        state.RowAttribute = GetRows(f);
        RowEndState(f, state, *parser);
        ++m_parsedRows;
        state.PrevRowAttribute = GetRows(f);
        begin = f + 1;
    } else {
        state = InitialState();
        begin = 0;
    }
    // The rows up to Last by the quick scan where the parser has one, by the full parse where not.
    int changed = 0;
    int from = begin;
    for (;;) {
        const int quick = QuickStates(from, state, last - 1, notify, *parser);
        changed += quick - from;
        from = quick;
        if (from >= last)
            break;
        changed += RunStates(from, state, from, false, notify, *parser);
        ++from;
    }
    const int horizon = std::min(last + 2 * ScreenRows(), m_rowCount - 1);
    return changed + RunStates(from, state, horizon, true, notify, *parser);
}

int TEditorScreenStrings::ParseAheadFrom(int row, int rows)
{
    const int end = std::min(m_rowCount, row + rows) - 1;
    const TFountain* fountain = ReferenceFountain();
    if (!fountain || row < 0)
        return end + 1;
    std::unique_ptr<TFountainParser> parser;
    int r = row;
    while (r <= end) {
        const Loc l = Locate(r);
        const Block& b = *m_blocks[size_t(l.block)];
        if (!b.stale && b.computed == b.rows()) {
            r += b.rows() - l.row;
            continue;
        }
        if (IsComputed(b.itemAt(l.row))) {
            ++r;
            continue;
        }
        if (!parser)
            parser = fountain->CreateParser();
        TRowAttributeData state = InitialState();
        if (r > 0) {
            state = GetRowData(r - 1);
            parser->LastTokenBracket(r - 1, *this, state);
            ++m_parsedRows;
            state.PrevRowAttribute = GetRows(r - 1);
        }
        const int q = QuickStates(r, state, end, false, *parser);
        if (q > end)
            break;
        // Rows the quick scan does not do (wrapped rows of a long line among them) are parsed
        // in one run as far as they are not computed, each once.
        int stop = q;
        while (stop < end && !IsComputed(GetItem(stop + 1)))
            ++stop;
        RunStates(q, state, stop, false, false, *parser);
        r = stop + 1;
    }
    return end + 1;
}

void TEditorScreenStrings::InitBrackets()
{
    if (RefLoading())
        return;
    MarkAllNotComputed(0);
    ComputeHints();
    if (m_rowCount == 0)
        return;
    const TFountain* fountain = ReferenceFountain();
    if (!fountain)
        return;
    const bool full = FirstClient() ? FirstClient()->InitBracketsFull() : m_defaultInitFull;
    const int top = FirstClient() ? FirstClient()->TopRow() : 0;
    const int horizon = full ? m_rowCount - 1 : std::min(m_rowCount - 1, 2 * ScreenRows() + top);
    std::unique_ptr<TFountainParser> parser = fountain->CreateParser();
    TRowAttributeData state = InitialState();
    RunStates(0, state, horizon, false, false, *parser);
}

} // namespace qv
