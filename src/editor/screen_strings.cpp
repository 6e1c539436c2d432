/*
 * Keeps the rows of a text in blocks, each with one joined text, the end offsets of its rows and
 * their packed words. Locate turns a row number into a block and a row inside it, using prefix
 * sums that are filled in only as far as needed. Row edits change the block they hit, splitting or
 * dropping it when its size calls for it, while a change of word wrap builds a new set of blocks
 * from the old one and swaps it in. A load runs BeginLoad, AppendText for each piece, then
 * EndLoad.
 */
#include "editor/screen_strings.h"

#include "editor/screen_strings_blocks.h"
#include "editor/undo.h"

#include <algorithm>

namespace qv {

// The store itself: its blocks and their index, the row list, word wrap and the whole text (the
// blocks built anew). Its other parts: screen_strings_clients.cpp (the editors that show it,
// their repaint), _lines.cpp (logical lines and lengths), _edit.cpp (the one edit primitive and
// its undo step), _rewrap.cpp (the rows re-wrapped near an edit and settled later), _in_row.cpp
// (an edit inside one row), _states.cpp (highlighting states and their re-parse).

TEditorScreenStrings::TEditorScreenStrings()
    : m_undoObj(std::make_unique<TEditorUndoObj>(this)), m_wrapOption(std::make_unique<TEditorWrapOption>())
{
    // The prefix arrays have one entry more than there are blocks: entry b counts the rows or line
    // ends before block b, so entry 0 is 0 even in an empty store.
    m_rowPrefix.assign(1, 0);
    m_linePrefix.assign(1, 0);
    // A changed wrap option matters only while the rows are wrapped. The rows are rebuilt before
    // the clients are laid out again, since their row numbers have to fit the new rows.
    m_wrapOption->OnChange = TNotifyEvent::Fn(this, [this](TPersistent*) {
        if (!m_wordWrap || RefLoading())
            return;
        m_undoObj->Clear();
        WrapAll();
        InitBrackets();
        RelayoutClients();
        AdjustClientRows();
        ResetClientCols();
    });
    OnChange = TNotifyEvent::Fn(this, [this](TPersistent*) { NotifyClients(); });
}

TEditorScreenStrings::~TEditorScreenStrings()
{
    // The handler set in the constructor captures this, so it is removed before the members it
    // uses are destroyed.
    OnChange = TNotifyEvent();
    OnChanging = TNotifyEvent();
}

// ---- block index -------------------------------------------------------------------------

// The prefix entries are made valid as far as a query needs them: an edit walks on from the
// block it changed only up to the next block asked for, so a run of edits down the text (a
// replace-all) or up it (its undo) costs the blocks it passes, not the blocks below each edit.
void TEditorScreenStrings::EnsurePrefixTo(int block) const
{
    const int nb = int(m_blocks.size());
    if (int(m_rowPrefix.size()) != nb + 1) {
        m_rowPrefix.resize(size_t(nb) + 1);
        m_linePrefix.resize(size_t(nb) + 1);
    }
    // Entries up to and including m_prefixValid can be trusted. The clamp covers blocks that have
    // gone since the last call, when the old value could point past the arrays.
    m_prefixValid = std::clamp(m_prefixValid, 0, nb);
    m_rowPrefix[0] = 0;
    m_linePrefix[0] = 0;
    const int to = std::min(block, nb);
    for (int b = m_prefixValid; b < to; ++b) {
        m_rowPrefix[size_t(b) + 1] = m_rowPrefix[size_t(b)] + m_blocks[size_t(b)]->rows();
        m_linePrefix[size_t(b) + 1] = m_linePrefix[size_t(b)] + m_blocks[size_t(b)]->lineEnds;
        ++m_blocksWalked;
    }
    m_prefixValid = std::max(m_prefixValid, to);
}

void TEditorScreenStrings::EnsurePrefix() const { EnsurePrefixTo(int(m_blocks.size())); }

// Tries the block of the previous lookup first, then a binary search among the valid prefix
// entries, and only then walks on into blocks not yet summed. Runs of lookups close together
// therefore cost next to nothing.
TEditorScreenStrings::Loc TEditorScreenStrings::Locate(int row) const
{
    ++m_rowLookups;
    // This sums no block, but it fits the arrays and m_prefixValid to the current number of
    // blocks, which the reads below rely on.
    EnsurePrefixTo(0);
    const int nb = int(m_blocks.size());
    int b = m_lastBlock;
    if (b >= 0 && b < m_prefixValid && row >= m_rowPrefix[size_t(b)] && row < m_rowPrefix[size_t(b) + 1])
        return {b, row - m_rowPrefix[size_t(b)]};
    if (row < m_rowPrefix[size_t(m_prefixValid)]) {
        const auto end = m_rowPrefix.begin() + m_prefixValid + 1;
        // The entry after the block is the first one greater than row. With blocks of 3, 4 and 5
        // rows the entries are 0, 3, 7, 12; row 7 finds 12 at index 3, which gives block 2, row 0.
        b = int(std::upper_bound(m_rowPrefix.begin(), end, row) - m_rowPrefix.begin()) - 1;
    } else {
        // Walk on from the last valid entry to the block that holds the row.
        b = m_prefixValid;
        while (b < nb) {
            EnsurePrefixTo(b + 1);
            if (row < m_rowPrefix[size_t(b) + 1])
                break;
            ++b;
        }
    }
    // A row past the end lands in the last block, and an empty store gives block 0, which does not
    // exist: callers check the index or the block list first.
    b = std::clamp(b, 0, std::max(0, nb - 1));
    m_lastBlock = b;
    EnsurePrefixTo(b + 1);
    return {b, row - m_rowPrefix[size_t(b)]};
}

// Moves the block marks when n blocks are added at a position. When block 2 is split into three, n
// is 2: a doubtful mark at 3 moves to 5, while one at 2 stays and so covers all the pieces.
void TEditorScreenStrings::BlocksInserted(int at, int n)
{
    for (int* mark : {&m_doubtfulFrom, &m_hintsGoneFrom})
        if (*mark != kNoBlock && *mark > at)
            *mark += n;
    // New blocks at the clean mark may carry computed rows: they count as above it.
    if (m_cleanFrom != kNoBlock && m_cleanFrom >= at)
        m_cleanFrom += n;
}

// A mark on the erased block itself stays, as it then names the block that moved into its place.
void TEditorScreenStrings::BlockErased(int at)
{
    for (int* mark : {&m_doubtfulFrom, &m_hintsGoneFrom, &m_cleanFrom})
        if (*mark != kNoBlock && *mark > at)
            --*mark;
}

// Blocks from m_cleanFrom on are taken to hold no computed states, so the mark has to move below a
// block before a state is stored in it.
void TEditorScreenStrings::MayHoldStates(int block)
{
    if (m_cleanFrom != kNoBlock)
        m_cleanFrom = std::max(m_cleanFrom, block + 1);
}

// ---- row list ----------------------------------------------------------------------------

long TEditorScreenStrings::RowUnitsRead() { return g_rowUnitsRead.load(); }

QString TEditorScreenStrings::Get(int index) const
{
    // Only text copied out through Get is counted here; RowView hands out a view and adds nothing.
    const QStringView v = RowView(index);
    g_rowUnitsRead += long(v.size());
    return v.toString();
}

QStringView TEditorScreenStrings::RowView(int index) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    return m_blocks[size_t(l.block)]->view(l.row);
}

// A row of at most the given units is returned whole as a view of the block. For a longer one only
// its head is copied out, which spares widening a block that may hold a very long row. A negative
// count gives an empty view.
QStringView TEditorScreenStrings::RowHead(int index, qsizetype units) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    const Block& b = *m_blocks[size_t(l.block)];
    const uint32_t start = b.start(l.row);
    const qsizetype length = qsizetype(b.ends[size_t(l.row)] - start);
    return length <= units ? b.view(l.row) : b.text.Part(start, std::max<qsizetype>(units, 0));
}

int TEditorScreenStrings::RowLength(int index) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    const Block& b = *m_blocks[size_t(l.block)];
    return int(b.ends[size_t(l.row)] - b.start(l.row));
}

// Position and length are clamped to the row, so a request past its end is shortened: with a row
// of 10 units, 5 units from 8 append 2. The block is not widened for it.
void TEditorScreenStrings::AppendRowPart(int index, qsizetype pos, qsizetype length, QString& out) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    const Block& b = *m_blocks[size_t(l.block)];
    const qsizetype rowLength = qsizetype(b.ends[size_t(l.row)] - b.start(l.row));
    pos = std::clamp<qsizetype>(pos, 0, rowLength);
    length = std::clamp<qsizetype>(length, 0, rowLength - pos);
    b.text.AppendTo(out, qsizetype(b.start(l.row)) + pos, length);
}

// Gives the text from the start of a row to the end of its block, the rows run together with
// nothing between them, so the caller needs their lengths to tell them apart. If row 100 is row 4
// of a block of 10, lastRow becomes 100 + 10 - 1 - 4 = 105.
QStringView TEditorScreenStrings::RowsTextFrom(int index, int& lastRow) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    const Block& b = *m_blocks[size_t(l.block)];
    lastRow = index + b.rows() - 1 - l.row;
    return b.text.view(b.start(l.row));
}

// Replaces the text of a row and leaves its ending, marks and stored state alone. A changed text
// can change the highlighting further down, which is why the hints of the blocks below become
// doubtful.
void TEditorScreenStrings::Put(int index, const QString& s)
{
    CheckIndex(index, m_rowCount);
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
    const Loc l = Locate(index);
    Block& b = *m_blocks[size_t(l.block)];
    b.materialize();
    HintsDoubtfulFrom(l.block + 1);
    const uint32_t st = b.start(l.row), en = b.ends[size_t(l.row)];
    b.text.replace(qsizetype(st), qsizetype(en - st), s);
    // The difference is signed because the new text may be shorter. The ends of this row and of
    // those behind it in the block all move by it; other blocks have their own offsets and are not
    // touched.
    const int64_t delta = int64_t(s.size()) - int64_t(en - st);
    for (size_t r = size_t(l.row); r < b.ends.size(); ++r)
        b.ends[r] = uint32_t(int64_t(b.ends[r]) + delta);
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
}

// Inserts n empty rows before index, or at the end of the last block when index is at or past the
// row count. It does not notify; the callers do. A count of zero or less changes nothing.
void TEditorScreenStrings::InsertRowsAt(int index, int n)
{
    if (n <= 0)
        return;
    if (m_blocks.empty()) {
        m_blocks.push_back(std::make_unique<Block>());
        Touch(0);
    }
    int bi;
    int r;
    if (index >= m_rowCount) {
        bi = int(m_blocks.size()) - 1;
        r = m_blocks[size_t(bi)]->rows();
    } else {
        const Loc l = Locate(index);
        bi = l.block;
        r = l.row;
    }
    Block& b = *m_blocks[size_t(bi)];
    b.materialize();
    // The block is about to begin with another row, so a hint about its old first row no longer
    // holds.
    if (r == 0)
        b.hint = -2;
    HintsDoubtfulFrom(bi + 1);
    const uint32_t pos = b.start(r);
    // Each new row ends where it starts, so it is empty and no other offset changes. Its zero
    // words mean raCrlf and not computed, which is why lineEnds grows by n and the computed count
    // stays.
    b.ends.insert(b.ends.begin() + r, size_t(n), pos);
    b.item.insert(b.item.begin() + r, size_t(n), 0u);
    b.item2.insert(b.item2.begin() + r, size_t(n), 0u);
    if (b.data)
        b.data->insert(b.data->begin() + r, size_t(n), 0);
    if (b.dataStr)
        b.dataStr->insert(b.dataStr->begin() + r, size_t(n), QString());
    b.lineEnds += n;
    m_rowCount += n;
    Touch(bi);
    // Split an overgrown block into pieces of kLoadRows rows.
    if (b.rows() > kMaxRows) {
        std::vector<std::unique_ptr<Block>> pieces;
        int from = 0;
        while (from < b.rows()) {
            const int k = std::min(kLoadRows, b.rows() - from);
            auto p = std::make_unique<Block>();
            p->unsettled = b.unsettled;
            // Offsets in a piece count from its own start: a row that ended at 520 in a block cut
            // at 500 ends at 20 in the piece.
            const uint32_t base = b.start(from);
            const uint32_t stop = b.ends[size_t(from + k - 1)];
            p->text = b.text.mid(base, stop - base);
            for (int i = 0; i < k; ++i) {
                p->ends.push_back(b.ends[size_t(from + i)] - base);
                p->item.push_back(b.item[size_t(from + i)]);
                p->item2.push_back(b.item2[size_t(from + i)]);
                // The counts are taken afresh from the copied words, as the totals of the old
                // block do not tell how they fall among the pieces.
                if (!IsWrappedItem(p->item.back()))
                    ++p->lineEnds;
                if (IsComputed(p->item.back()))
                    ++p->computed;
            }
            if (b.data)
                p->data = std::make_unique<std::vector<quintptr>>(b.data->begin() + from, b.data->begin() + from + k);
            if (b.dataStr)
                p->dataStr = std::make_unique<std::vector<QString>>(b.dataStr->begin() + from,
                                                                    b.dataStr->begin() + from + k);
            pieces.push_back(std::move(p));
            from += k;
        }
        // b refers to the erased block from here on and must not be used; the pieces hold copies
        // of all they need. One block goes and all the pieces come, so the marks move by one less
        // than the number of pieces.
        m_blocks.erase(m_blocks.begin() + bi);
        BlocksInserted(bi, int(pieces.size()) - 1);
        m_blocks.insert(m_blocks.begin() + bi, std::make_move_iterator(pieces.begin()),
                        std::make_move_iterator(pieces.end()));
        m_lastBlock = bi;
    }
}

// Deletes up to n rows, one block at a time, without notifying. The index stays the same because
// the following rows move up to it: 10 rows from row 5 of an 8-row block take 3 there and 7 from
// the blocks after it. A count that reaches past the end stops at the last row.
void TEditorScreenStrings::DeleteRowsAt(int index, int n)
{
    while (n > 0 && index < m_rowCount) {
        const Loc l = Locate(index);
        Block& b = *m_blocks[size_t(l.block)];
        b.materialize();
        if (l.row == 0)
            b.hint = -2;
        HintsDoubtfulFrom(l.block + 1);
        const int k = std::min(n, b.rows() - l.row);
        const uint32_t st = b.start(l.row), en = b.ends[size_t(l.row + k - 1)];
        // The line ends and computed rows are taken off the totals while the words of these rows
        // are still there to be read.
        for (int i = 0; i < k; ++i) {
            const uint32_t it = b.item[size_t(l.row + i)];
            b.lineEnds -= int(!IsWrappedItem(it));
            b.computed -= int(IsComputed(it));
        }
        b.text.remove(qsizetype(st), qsizetype(en - st));
        b.ends.erase(b.ends.begin() + l.row, b.ends.begin() + l.row + k);
        for (size_t r = size_t(l.row); r < b.ends.size(); ++r)
            b.ends[r] -= en - st;
        b.item.erase(b.item.begin() + l.row, b.item.begin() + l.row + k);
        b.item2.erase(b.item2.begin() + l.row, b.item2.begin() + l.row + k);
        if (b.data)
            b.data->erase(b.data->begin() + l.row, b.data->begin() + l.row + k);
        if (b.dataStr)
            b.dataStr->erase(b.dataStr->begin() + l.row, b.dataStr->begin() + l.row + k);
        m_rowCount -= k;
        n -= k;
        Touch(l.block);
        // An empty block is dropped at once, since other code takes a block to have at least one
        // row, as with ends.back() in AppendText.
        if (b.rows() == 0) {
            m_blocks.erase(m_blocks.begin() + l.block);
            BlockErased(l.block);
            m_lastBlock = 0;
        } else if (b.text.capacity() > 4 * (b.text.size() + 256)) {
            // The memory is given back only when it is far larger than the text, so that ordinary
            // edits keep their room: a text of 1000 units is squeezed once its capacity exceeds 4
            // * 1256 = 5024.
            b.text.squeeze();
        }
    }
}

// The index may equal the row count, which appends. The row is first made empty and then filled by
// Put, yet listeners see a single change.
void TEditorScreenStrings::Insert(int index, const QString& s)
{
    if (index < 0 || index > m_rowCount)
        throw EStringListError(index);
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
    const int saved = m_updateCount;
    m_updateCount = 1; // Put must not notify on its own
    InsertRowsAt(index, 1);
    Put(index, s);
    m_updateCount = saved;
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
}

void TEditorScreenStrings::Delete(int index)
{
    CheckIndex(index, m_rowCount);
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
    DeleteRowsAt(index, 1);
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
}

// Empties the rows and all that is derived from them, but leaves undo steps, clients and draw info
// to the caller. It does not notify, so RebuildRows can use it just before it puts the new blocks
// in.
void TEditorScreenStrings::ClearStorage()
{
    ++m_layoutVersion;
    m_blocks.clear();
    m_doubtfulFrom = kNoBlock;
    m_hintsGoneFrom = kNoBlock;
    m_cleanFrom = kNoBlock;
    m_deferFrom = m_deferLast = -1;
    m_rowCount = 0;
    m_prefixValid = 0;
    m_lastBlock = 0;
    m_rowPrefix.assign(1, 0);
    m_linePrefix.assign(1, 0);
}

void TEditorScreenStrings::Clear()
{
    CleanSelections();
    m_undoObj->Clear();
    // The extent to repaint is set while m_rowCount still holds the old count. It has to be there
    // before OnChange runs and is reset only afterwards.
    SetDrawInfo(0, m_rowCount, 0, 0);
    if (m_rowCount > 0 || !m_blocks.empty()) {
        if (m_updateCount == 0 && OnChanging)
            OnChanging(this);
        ClearStorage();
        if (m_updateCount == 0 && OnChange)
            OnChange(this);
    }
    m_drawInfo = TEditorDrawInfo();
    for (TEditorStoreClient* c : m_clients) {
        c->SetRow(0);
        c->SetCol(0);
    }
    m_validRowMarks = 0;
}

uint32_t TEditorScreenStrings::GetItem(int index) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    return m_blocks[size_t(l.block)]->itemAt(l.row);
}

void TEditorScreenStrings::PutItem(int index, uint32_t value)
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    Block& b = *m_blocks[size_t(l.block)];
    // Compared before the word is overwritten. Going from raWrapped to raCrlf changes the number
    // of line ends and so the line prefix, while going from raCrlf to raEof only makes the hints
    // below doubtful.
    const bool lineChange = IsWrappedItem(b.item[size_t(l.row)]) != IsWrappedItem(value);
    if (((b.item[size_t(l.row)] ^ value) & 3u) != 0)
        HintsDoubtfulFrom(l.block + 1);
    if (IsComputed(value))
        MayHoldStates(l.block);
    b.setItem(l.row, value);
    if (lineChange)
        Touch(l.block);
}

uint32_t TEditorScreenStrings::GetItem2(int index) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    return m_blocks[size_t(l.block)]->item2At(l.row);
}

void TEditorScreenStrings::PutItem2(int index, uint32_t value)
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    Block& b = *m_blocks[size_t(l.block)];
    b.materialize();
    b.item2[size_t(l.row)] = value;
}

quintptr TEditorScreenStrings::GetData(int index) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    const Block& b = *m_blocks[size_t(l.block)];
    return b.data ? (*b.data)[size_t(l.row)] : 0;
}

void TEditorScreenStrings::PutData(int index, quintptr value)
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    Block& b = *m_blocks[size_t(l.block)];
    // Most texts need no data values, so a block gets the list with its first value other than 0;
    // until then GetData answers 0.
    if (!b.data) {
        if (value == 0)
            return;
        b.data = std::make_unique<std::vector<quintptr>>(size_t(b.rows()), 0);
    }
    (*b.data)[size_t(l.row)] = value;
}

QString TEditorScreenStrings::GetDataStr(int index) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    const Block& b = *m_blocks[size_t(l.block)];
    // Strings of a stale block belong to states that no longer hold and read as empty.
    return b.dataStr && !b.stale ? (*b.dataStr)[size_t(l.row)] : QString();
}

void TEditorScreenStrings::PutDataStr(int index, const QString& value)
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    Block& b = *m_blocks[size_t(l.block)];
    b.materialize();
    // An empty string needs no list, as a block without one already reads as empty. The first real
    // string is parser state, so the clean mark is moved below this block.
    if (!b.dataStr) {
        if (value.isEmpty())
            return;
        b.dataStr = std::make_unique<std::vector<QString>>(size_t(b.rows()));
        MayHoldStates(l.block);
    }
    (*b.dataStr)[size_t(l.row)] = value;
}

void TEditorScreenStrings::SetUpdateState(bool updating)
{
    if (updating) {
        if (m_updateCount == 0 && OnChanging)
            OnChanging(this);
        ++m_updateCount;
        return;
    }
    --m_updateCount;
    // The parser kept for the batch is released when the outermost level ends, before the
    // listeners run. The draw info is reset after OnChange, so that a listener can still read it.
    if (m_updateCount == 0)
        m_batchParser.reset();
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
    m_drawInfo = TEditorDrawInfo();
    AdjustClientRows();
}

// ---- word wrap ---------------------------------------------------------------------------


void TEditorScreenStrings::WrapText(QStringView s, TRowStrings& rows) const
{
    rows.BeginUpdate();
    rows.Clear();
    // An empty text still gives one empty row, so the caller has a row to work with.
    if (s.isEmpty()) {
        rows.Add(QString());
    } else if (!m_wordWrap) {
        ForEachTextLine(s, [&](QStringView line) { rows.Add(line.toString()); });
    } else {
        const TColumnMapSettings cs = ColumnSettings();
        ForEachTextLine(s, [&](QStringView line) {
            WrapLine(
                line, cs, *m_wrapOption,
                [&](QStringView piece, bool wrapped) {
                    const int i = rows.Add(piece.toString());
                    rows.SetRows(i, wrapped ? raWrapped : raCrlf);
                },
                [&] {
                    // The line ended right at the last cut: that row was added as wrapped and is
                    // now the end of its line.
                    if (rows.Count() > 0)
                        rows.SetRows(rows.Count() - 1, raCrlf);
                });
        });
    }
    rows.EndUpdate();
}

int TEditorScreenStrings::WrapCount(QStringView s) const
{
    if (!m_wordWrap)
        return 1;
    const TColumnMapSettings cs = ColumnSettings();
    // A line narrower than the limit is settled without looking for cuts: with a limit of 80, 79
    // columns give 1 at once, while 80 are left to WrapLine. Width counts expanded tabs, not
    // units.
    if (ExpandTabLength(s, cs) < m_wrapOption->WrapByte())
        return 1;
    int n = 0;
    WrapLine(s, cs, *m_wrapOption, [&](QStringView, bool) { ++n; }, [] {});
    return n;
}

// Wraps a long logical line straight into the builder, holding only a window of its text instead
// of the whole line joined. Returns false, with nothing added, when the line is shorter than
// kLongLineWindow; RebuildRows then joins and wraps it itself.
bool TEditorScreenStrings::WrapLongLine(TBlockBuilder& builder, int row, int last) const
{
    qsizetype length = 0;
    for (int r = row; r <= last; ++r)
        length += RowLength(r);
    if (length < kLongLineWindow)
        return false;
    const TColumnMapSettings cs = ColumnSettings();
    const TEditorWrapOption& o = *m_wrapOption;
    const qsizetype lookahead = WrapLookahead(o);
    // The line's units from Base on that were read (its rows copied out piece by piece), the
    // next unit to read at Off of row Rr.
    QString t;
    qsizetype base = 0, read = 0, off = 0;
    int rr = row;
    const auto fill = [&](qsizetype pos) {
        // Reads on until WrapCut can see lookahead units past pos or the line is used up. Since
        // read stays below length here, there is still a row with units left, and rr cannot run
        // past last.
        while (read < length && read - pos < lookahead) {
            const qsizetype rowLength = RowLength(rr);
            if (off >= rowLength) {
                ++rr;
                off = 0;
                continue;
            }
            const qsizetype take = std::min(rowLength - off, kLongLineWindow);
            AppendRowPart(rr, off, take, t);
            off += take;
            read += take;
        }
    };
    // A row goes to the builder when the next is known: the last one takes the marks of the old
    // rows past the new ones, and a line end that follows the last cut turns it into that end.
    QString pending;
    bool pendingWrapped = false, any = false;
    int made = 0;
    const auto put = [&](bool lastRow) {
        // New row k keeps the marks of old row k. If five old rows become three, the third also
        // takes the marks of the fourth and fifth; if more rows come out than went in, the extra
        // ones have none.
        TRowMarks m = made < last - row + 1 ? GetRowMarks(row + made) : 0;
        if (lastRow)
            for (int r = row + made + 1; r <= last; ++r)
                m |= GetRowMarks(r);
        builder.AddRow(pending, pendingWrapped ? raWrapped : raCrlf, uint32_t(m) << 16);
        ++made;
    };
    qsizetype pos = 0;
    for (;;) {
        // Used units are cut from the front only after a whole window of them has gathered; doing
        // it at each cut would move the rest of the window once per row.
        if (pos - base >= kLongLineWindow) {
            t.remove(0, pos - base);
            base = pos;
        }
        fill(pos);
        const QStringView rest = QStringView(t).mid(pos - base);
        const int cut = WrapCut(rest, cs, o);
        if (cut < 0) {
            // A negative cut means the rest fits in one row. If nothing is left, FollowRetMark
            // decides: with it the pending row becomes the line's end, without it an empty row
            // follows.
            if (!rest.isEmpty() || !o.FollowRetMark()) {
                if (any)
                    put(false);
                pending = rest.toString();
                pendingWrapped = false;
            } else {
                pendingWrapped = false;
            }
            put(true);
            return true;
        }
        if (any)
            put(false);
        pending = rest.left(cut).toString();
        pendingWrapped = true;
        any = true;
        pos += cut;
    }
}

// Reads the old rows line by line into new blocks, wrapped or joined, and swaps these in at the
// end. There must be at least one row, which both callers check.
void TEditorScreenStrings::RebuildRows(bool wrap)
{
    const TColumnMapSettings cs = ColumnSettings();
    const int wrapByte = m_wrapOption->WrapByte();
    TRowAttribute lastAttr = GetRows(m_rowCount - 1);
    // The builder gives each line's last row raCrlf, so the ending of the final row is remembered
    // and put back at the end. An unwrapped text has no row left to continue on, so raWrapped
    // turns into raEof.
    if (!wrap && lastAttr == raWrapped)
        lastAttr = raEof;
    std::vector<std::unique_ptr<Block>> out;
    {
        TBlockBuilder builder(out, true);
        std::vector<QString> keep; // joined lines must live until their block is copied
        int row = 0;
        QString joined;
        while (row < m_rowCount) {
            const int last = LineEndRow(row);
            if (wrap && WrapLongLine(builder, row, last)) {
                row = last + 1;
                continue;
            }
            QStringView line;
            if (last == row) {
                line = RowView(row);
            } else {
                joined.clear();
                for (int r = row; r <= last; ++r)
                    joined.append(RowView(r));
                keep.push_back(joined);
                line = keep.back();
            }
            TRowMarks unionMarks = 0;
            // The rows of a line may become one, so their marks are gathered and none is lost in
            // joining.
            for (int r = row; r <= last; ++r)
                unionMarks |= GetRowMarks(r);
            if (!wrap || ExpandTabLength(line, cs) < wrapByte) {
                builder.AddRow(line, raCrlf, uint32_t(unionMarks) << 16);
            } else {
                std::vector<std::pair<QStringView, bool>> pieces;
                WrapLine(
                    line, cs, *m_wrapOption, [&](QStringView p, bool w) { pieces.emplace_back(p, w); },
                    [&] {
                        if (!pieces.empty())
                            pieces.back().second = false;
                    });
                const int oldRows = last - row + 1;
                for (size_t k = 0; k < pieces.size(); ++k) {
                    TRowMarks m = 0;
                    if (int(k) < oldRows)
                        m = GetRowMarks(row + int(k));
                    if (k + 1 == pieces.size())
                        for (int r = row + int(pieces.size()); r <= last; ++r)
                            m |= GetRowMarks(r);
                    builder.AddRow(pieces[k].first, pieces[k].second ? raWrapped : raCrlf, uint32_t(m) << 16);
                }
            }
            // With no rows pending, the builder has copied what it was given and the joined lines
            // can go.
            if (builder.PendingRows() == 0)
                keep.clear();
            row = last + 1;
        }
        // Flushed while the old blocks still exist, since pending rows may be views of their text.
        builder.Flush();
    }
    ClearStorage();
    m_blocks = std::move(out);
    // ClearStorage set the count to 0, so it is added up again here, before SetRows needs it to
    // find the last row.
    for (const auto& b : m_blocks)
        m_rowCount += b->rows();
    if (m_rowCount > 0)
        SetRows(m_rowCount - 1, lastAttr);
}

void TEditorScreenStrings::WrapAll()
{
    if (m_rowCount == 0 || RefLoading())
        return;
    CleanSelections();
    // OnChange is taken out so that the EndUpdate below does not report the rebuild; it must be
    // put back only after that call. Inside an outer batch this EndUpdate ends nothing, and the
    // outer one notifies.
    const TNotifyEvent saved = OnChange;
    OnChange = TNotifyEvent();
    BeginUpdate();
    RebuildRows(true);
    EndUpdate();
    OnChange = saved;
}

void TEditorScreenStrings::UnwrapAll()
{
    if (m_rowCount == 0)
        return;
    CleanSelections();
    const TNotifyEvent saved = OnChange;
    OnChange = TNotifyEvent();
    BeginUpdate();
    RebuildRows(false);
    EndUpdate();
    OnChange = saved;
}

void TEditorScreenStrings::SetWordWrap(bool value)
{
    if (m_wordWrap == value)
        return;
    m_wordWrap = value;
    // While loading, only the flag is changed; rows, undo steps and clients stay as they are.
    if (RefLoading())
        return;
    m_undoObj->Clear();
    if (value)
        WrapAll();
    else
        UnwrapAll();
    InitBrackets();
    RelayoutClients();
    AdjustClientRows();
    ResetClientCols();
}

// ---- whole text --------------------------------------------------------------------------

void TEditorScreenStrings::BeginLoad(qsizetype expectedUnits)
{
    m_loadUnitsLeft = expectedUnits;
    // Kept before Clear sets the count to 0, because EndLoad needs the old extent for the repaint.
    m_loadOldRows = m_rowCount;
    Clear();
    m_loadEndsWithBreak = false;
    m_loadAny = false;
}

// Adds the next piece of a load, which may be cut anywhere, even inside a line. The pieces "ab"
// and "c\nd" give the rows "abc" and "d", and "ab\r" followed by "\ncd" gives "ab" and "cd", with
// no empty row between them.
void TEditorScreenStrings::AppendText(QStringView piece)
{
    if (piece.isEmpty())
        return;
    // A CR LF split between two pieces: the LF completes the CR that ended the last one.
    if (m_loadAny && m_loadLastWasCR && piece.front() == u'\n') {
        piece = piece.mid(1);
        m_loadLastWasCR = false;
        if (piece.isEmpty())
            return;
    }
    // A line left open by the previous piece continues here.
    bool continueLast = m_loadAny && !m_loadEndsWithBreak && m_rowCount > 0;
    const qsizetype pieceUnits = piece.size();
    std::vector<std::unique_ptr<Block>> out;
    {
        // The builder lives only in this scope, so it is finished before its blocks are moved into
        // the store.
        TBlockBuilder builder(out);
        ForEachTextLine(piece, [&](QStringView line) {
            if (continueLast) {
                continueLast = false;
                const int last = m_rowCount - 1;
                const Loc l = Locate(last);
                Block& b = *m_blocks[size_t(l.block)];
                // Growing in place works only for the last row of a block, whose units end the
                // block's text.
                if (l.row + 1 != b.rows()) {
                    Put(last, RowView(last).toString() + line.toString());
                    return;
                }
                // The line goes on at the end of the block's text, in place: a line that comes
                // in many pieces costs its length once.
                if (m_updateCount == 0 && OnChanging)
                    OnChanging(this);
                b.materialize();
                HintsDoubtfulFrom(l.block + 1);
                // Room for the rest of the load, once: the line is written where it stays.
                if (m_loadUnitsLeft > 0) {
                    b.text.Reserve(b.text.size() + m_loadUnitsLeft);
                    m_loadUnitsLeft = 0;
                }
                b.text.replace(b.text.size(), 0, line);
                // No row follows in the block, so this is the only offset to move.
                b.ends.back() += uint32_t(line.size());
                if (m_updateCount == 0 && OnChange)
                    OnChange(this);
                return;
            }
            builder.AddRow(line, raCrlf, 0);
        });
    }
    for (auto& b : out) {
        // The new rows are counted only now: during the loop m_rowCount - 1 had to name the row
        // left open by the previous piece.
        m_rowCount += b->rows();
        m_blocks.push_back(std::move(b));
    }
    m_cleanFrom = kNoBlock;
    Touch(0);
    const char16_t lastCh = piece.back().unicode();
    m_loadEndsWithBreak = lastCh == u'\n' || lastCh == u'\r';
    m_loadLastWasCR = lastCh == u'\r';
    // The expected size is only an estimate, and a text that turns out longer must not make it
    // negative.
    m_loadUnitsLeft = std::max<qsizetype>(0, m_loadUnitsLeft - pieceUnits);
    m_loadAny = true;
}

void TEditorScreenStrings::EndLoad()
{
    // A text without a final line break ends in raEof, otherwise its last row stays raCrlf. This
    // comes before WrapAll, which carries the ending over to the new last row.
    if (m_loadAny && !m_loadEndsWithBreak && m_rowCount > 0)
        SetRows(m_rowCount - 1, raEof);
    if (m_wordWrap)
        WrapAll();
    InitBrackets();
    // The clients repaint the whole text.
    SetDrawInfo(0, m_loadOldRows, 0, m_rowCount);
}

void TEditorScreenStrings::SetText(QStringView text)
{
    // The batch makes the clearing, loading and wrapping one change for listeners, and the repaint
    // extent set by EndLoad is still in place when EndUpdate notifies them.
    BeginUpdate();
    BeginLoad();
    AppendText(text);
    EndLoad();
    EndUpdate();
}

} // namespace qv
