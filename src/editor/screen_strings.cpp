#include "editor/screen_strings.h"

#include "editor/charclass.h"
#include "editor/row_text.h"
#include "editor/undo.h"

#include <algorithm>
#include <atomic>

namespace qv {

namespace {
constexpr int kLoadRows = 512;   // rows per block when a text is loaded
constexpr int kMaxRows = 1024;   // a block that grows beyond this is split
constexpr uint32_t kBracketBits = 0xF0u;

inline bool IsComputed(uint32_t item) { return (item & kBracketBits) != 0; }

// Only the open bracket pair carries over, and it is computed.
bool PlainState(const TRowAttributeData& d)
{
    return d.BracketIndex >= -1 && d.StartToken == 0 && d.WrappedByte == 0 && d.ElementIndex == 0 && d.Remain == 0
           && d.PrevToken == 0 && d.DataStr.isEmpty();
}
inline bool IsWrappedItem(uint32_t item) { return (item & 3u) == raWrapped; }

TRowAttributeData InitialState()
{
    TRowAttributeData d;
    d.RowAttribute = raCrlf;
    d.PrevRowAttribute = raCrlf;
    d.BracketIndex = -1;
    return d;
}
} // namespace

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

namespace {
// Writes rows R0 .. R1 - 1 of block B to Dst, a CR LF after each row that ends its line;
// returns where the writing ended.
char16_t* WriteBlockRows(const TEditorScreenStrings::Block& b, int r0, int r1, char16_t* dst)
{
    for (int r = r0; r < r1; ++r) {
        const uint32_t from = b.start(r), len = b.ends[size_t(r)] - from;
        b.text.CopyTo(dst, from, len);
        dst += len;
        if ((b.item[size_t(r)] & 3u) == raCrlf) {
            *dst++ = u'\r';
            *dst++ = u'\n';
        }
    }
    return dst;
}
} // namespace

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

TEditorScreenStrings::TEditorScreenStrings()
    : m_undoObj(std::make_unique<TEditorUndoObj>(this)), m_wrapOption(std::make_unique<TEditorWrapOption>())
{
    m_rowPrefix.assign(1, 0);
    m_linePrefix.assign(1, 0);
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

TEditorScreenStrings::Loc TEditorScreenStrings::Locate(int row) const
{
    ++m_rowLookups;
    EnsurePrefixTo(0);
    const int nb = int(m_blocks.size());
    int b = m_lastBlock;
    if (b >= 0 && b < m_prefixValid && row >= m_rowPrefix[size_t(b)] && row < m_rowPrefix[size_t(b) + 1])
        return {b, row - m_rowPrefix[size_t(b)]};
    if (row < m_rowPrefix[size_t(m_prefixValid)]) {
        const auto end = m_rowPrefix.begin() + m_prefixValid + 1;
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
    b = std::clamp(b, 0, std::max(0, nb - 1));
    m_lastBlock = b;
    EnsurePrefixTo(b + 1);
    return {b, row - m_rowPrefix[size_t(b)]};
}

void TEditorScreenStrings::BlocksInserted(int at, int n)
{
    for (int* mark : {&m_doubtfulFrom, &m_hintsGoneFrom})
        if (*mark != kNoBlock && *mark > at)
            *mark += n;
    // New blocks at the clean mark may carry computed rows: they count as above it.
    if (m_cleanFrom != kNoBlock && m_cleanFrom >= at)
        m_cleanFrom += n;
}

void TEditorScreenStrings::BlockErased(int at)
{
    for (int* mark : {&m_doubtfulFrom, &m_hintsGoneFrom, &m_cleanFrom})
        if (*mark != kNoBlock && *mark > at)
            --*mark;
}

void TEditorScreenStrings::MayHoldStates(int block)
{
    if (m_cleanFrom != kNoBlock)
        m_cleanFrom = std::max(m_cleanFrom, block + 1);
}

// ---- row list ----------------------------------------------------------------------------

namespace {
std::atomic<long> g_rowUnitsRead{0};
}

long TEditorScreenStrings::RowUnitsRead() { return g_rowUnitsRead.load(); }

QString TEditorScreenStrings::Get(int index) const
{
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

int TEditorScreenStrings::RowLength(int index) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    const Block& b = *m_blocks[size_t(l.block)];
    return int(b.ends[size_t(l.row)] - b.start(l.row));
}

QStringView TEditorScreenStrings::RowsTextFrom(int index, int& lastRow) const
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    const Block& b = *m_blocks[size_t(l.block)];
    lastRow = index + b.rows() - 1 - l.row;
    return b.text.view(b.start(l.row));
}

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
    const int64_t delta = int64_t(s.size()) - int64_t(en - st);
    for (size_t r = size_t(l.row); r < b.ends.size(); ++r)
        b.ends[r] = uint32_t(int64_t(b.ends[r]) + delta);
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
}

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
    if (r == 0)
        b.hint = -2;
    HintsDoubtfulFrom(bi + 1);
    const uint32_t pos = b.start(r);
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
            const uint32_t base = b.start(from);
            const uint32_t stop = b.ends[size_t(from + k - 1)];
            p->text = b.text.mid(base, stop - base);
            for (int i = 0; i < k; ++i) {
                p->ends.push_back(b.ends[size_t(from + i)] - base);
                p->item.push_back(b.item[size_t(from + i)]);
                p->item2.push_back(b.item2[size_t(from + i)]);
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
        m_blocks.erase(m_blocks.begin() + bi);
        BlocksInserted(bi, int(pieces.size()) - 1);
        m_blocks.insert(m_blocks.begin() + bi, std::make_move_iterator(pieces.begin()),
                        std::make_move_iterator(pieces.end()));
        m_lastBlock = bi;
    }
}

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
        if (b.rows() == 0) {
            m_blocks.erase(m_blocks.begin() + l.block);
            BlockErased(l.block);
            m_lastBlock = 0;
        } else if (b.text.capacity() > 4 * (b.text.size() + 256)) {
            b.text.squeeze();
        }
    }
}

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
    return b.dataStr && !b.stale ? (*b.dataStr)[size_t(l.row)] : QString();
}

void TEditorScreenStrings::PutDataStr(int index, const QString& value)
{
    CheckIndex(index, m_rowCount);
    const Loc l = Locate(index);
    Block& b = *m_blocks[size_t(l.block)];
    b.materialize();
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
    if (m_updateCount == 0)
        m_batchParser.reset();
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
    m_drawInfo = TEditorDrawInfo();
    AdjustClientRows();
}

// ---- clients -----------------------------------------------------------------------------

void TEditorScreenStrings::AddClient(TEditorStoreClient* client)
{
    if (client && std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
}

void TEditorScreenStrings::RemoveClient(TEditorStoreClient* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
}

TEditorStoreClient* TEditorScreenStrings::ActiveClient() const
{
    for (TEditorStoreClient* c : m_clients)
        if (c->Focused())
            return c;
    return FirstClient();
}

void TEditorScreenStrings::ExchangeStore(TEditorStoreClient* client, std::shared_ptr<TEditorScreenStrings>& holder,
                                         const std::shared_ptr<TEditorScreenStrings>& target)
{
    if (!target || holder == target)
        return;
    if (holder)
        holder->RemoveClient(client);
    holder = target;
    target->AddClient(client);
}

TColumnMapSettings TEditorScreenStrings::ColumnSettings() const
{
    TColumnMapSettings s = FirstClient() ? FirstClient()->ColumnMapSettings() : m_defaultColumns;
    s.WordWrap = m_wordWrap;
    s.WrapByte = m_wrapOption->WrapByte();
    s.TabSpaceCount = std::max(1, s.TabSpaceCount);
    return s;
}

const TFountain* TEditorScreenStrings::ReferenceFountain() const
{
    if (TEditorStoreClient* c = FirstClient())
        return c->ActiveFountain();
    return m_defaultFountain;
}

int TEditorScreenStrings::ScreenRows() const
{
    return std::max(1, FirstClient() ? FirstClient()->ScreenRows() : m_defaultScreenRows);
}

bool TEditorScreenStrings::RefLoading() const
{
    TEditorStoreClient* c = FirstClient();
    return c && (c->Loading() || c->Destroying());
}

void TEditorScreenStrings::NotifyClients()
{
    const TEditorDrawInfo info = m_drawInfo;
    for (TEditorStoreClient* c : std::vector<TEditorStoreClient*>(m_clients))
        c->DoChange(info);
}

void TEditorScreenStrings::CleanSelections()
{
    for (TEditorStoreClient* c : m_clients)
        c->CleanSelection();
}

void TEditorScreenStrings::AdjustClientRows()
{
    int last = 0;
    if (m_rowCount > 0)
        last = GetRows(m_rowCount - 1) == raEof ? m_rowCount - 1 : m_rowCount;
    for (TEditorStoreClient* c : m_clients) {
        if (c->Row() > last)
            c->SetRow(last);
        if (c->TopRow() > last)
            c->SetTopRow(last);
    }
}

void TEditorScreenStrings::ResetClientCols()
{
    for (TEditorStoreClient* c : m_clients)
        c->SetCol(0);
}

void TEditorScreenStrings::RelayoutClients()
{
    for (TEditorStoreClient* c : m_clients)
        c->Relayout();
}

void TEditorScreenStrings::SetDrawInfo(int start, int del, int invalid, int ins)
{
    m_drawInfo.Start = start;
    m_drawInfo.Delete = del;
    m_drawInfo.Invalid = invalid;
    m_drawInfo.Insert = ins;
    m_drawInfo.NeedUpdate = true;
}

// ---- line helpers ------------------------------------------------------------------------

// A few rows are walked; further (a long wrapped line) the line index answers, so that the
// start or end of a line of many rows costs a block, not the line.
constexpr int kLineWalk = 64;

int TEditorScreenStrings::LineStartRow(int index) const
{
    for (int steps = 0; index > 0 && index - 1 < m_rowCount && GetRows(index - 1) == raWrapped; --index)
        if (++steps == kLineWalk && index < m_rowCount)
            return LineToRow(RowToLine(index));
    return index;
}

int TEditorScreenStrings::LineEndRow(int index) const
{
    if (index < 0 || index >= m_rowCount)
        return index;
    for (int steps = 0; index < m_rowCount - 1 && GetRows(index) == raWrapped; ++index) {
        if (++steps < kLineWalk)
            continue;
        // On block by block: a block without a line end is passed whole.
        const Loc l = Locate(index);
        const int nb = int(m_blocks.size());
        for (int bi = l.block; bi < nb; ++bi) {
            EnsurePrefixTo(bi + 1);
            const Block& b = *m_blocks[size_t(bi)];
            if (b.lineEnds == 0)
                continue;
            for (int r = bi == l.block ? l.row : 0; r < b.rows(); ++r)
                if (!IsWrappedItem(b.itemAt(r)))
                    return std::min(m_rowPrefix[size_t(bi)] + r, m_rowCount - 1);
        }
        return m_rowCount - 1;
    }
    return index;
}

void TEditorScreenStrings::GetLineData(int index, int rowCount, TRowAttribute& rowAttribute, int& count,
                                       QString& s) const
{
    s.clear();
    count = 0;
    rowAttribute = raInvalid;
    if (index < 0 || index >= m_rowCount || rowCount == 0)
        return;
    const int last = rowCount < 0 ? LineEndRow(index) : std::min(index + rowCount - 1, m_rowCount - 1);
    s.resize(TextLengthOfRows(index, last));
    g_rowUnitsRead += long(s.size());
    // Block by block: one look-up for the first row; the rows written straight into the text.
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    const Loc l = Locate(index);
    int left = last - index + 1;
    for (size_t bi = size_t(l.block); bi < m_blocks.size() && left > 0; ++bi) {
        const Block& b = *m_blocks[bi];
        const int r0 = bi == size_t(l.block) ? l.row : 0;
        const int r1 = std::min(b.rows(), r0 + left);
        d = WriteBlockRows(b, r0, r1, d);
        left -= r1 - r0;
    }
    rowAttribute = GetRows(last);
    count = last - index + 1;
}

qsizetype TEditorScreenStrings::TextLengthOfRows(int first, int last) const
{
    if (first < 0 || first > last || first >= m_rowCount)
        return 0;
    const Loc l = Locate(first);
    qsizetype len = 0;
    int left = std::min(last, m_rowCount - 1) - first + 1;
    for (size_t bi = size_t(l.block); bi < m_blocks.size() && left > 0; ++bi) {
        const Block& b = *m_blocks[bi];
        const int r0 = bi == size_t(l.block) ? l.row : 0;
        const int r1 = std::min(b.rows(), r0 + left);
        len += qsizetype(b.ends[size_t(r1 - 1)] - b.start(r0));
        for (int r = r0; r < r1; ++r)
            if ((b.item[size_t(r)] & 3u) == raCrlf)
                len += 2;
        left -= r1 - r0;
    }
    return len;
}

qsizetype TEditorScreenStrings::LongestLineLength() const
{
    qsizetype longest = 0, line = 0;
    for (const auto& b : m_blocks) {
        for (int r = 0; r < b->rows(); ++r) {
            line += qsizetype(b->ends[size_t(r)] - b->start(r));
            if (!IsWrappedItem(b->item[size_t(r)])) {
                longest = std::max(longest, line);
                line = 0;
            }
        }
    }
    return std::max(longest, line);
}

void TEditorScreenStrings::AddRowBreak(int index, QString& s) const
{
    if (index >= 0 && index < m_rowCount && GetRows(index) == raCrlf)
        s.append(u"\r\n");
}

int TEditorScreenStrings::LineCount() const
{
    if (m_rowCount == 0)
        return 0;
    EnsurePrefix();
    return m_linePrefix.back() + (GetRows(m_rowCount - 1) == raWrapped ? 1 : 0);
}

int TEditorScreenStrings::LineToRow(int line) const
{
    const int lc = LineCount();
    if (line == lc)
        return m_rowCount;
    if (line < 0 || line > lc)
        throw EStringListError(line);
    if (line == 0)
        return 0;
    // Reading the lines in order: the next line starts after the end of the last one.
    if (m_cacheLine >= 0 && m_cacheVersion == m_layoutVersion) {
        if (line == m_cacheLine)
            return m_cacheRow;
        if (line == m_cacheLine + 1 && m_cacheRow < m_rowCount) {
            m_cacheRow = LineEndRow(m_cacheRow) + 1;
            m_cacheLine = line;
            return m_cacheRow;
        }
    }
    m_cacheVersion = m_layoutVersion;
    m_cacheLine = line;
    // Row of the line-th line end (1-based), then the row after it.
    const int nb = int(m_blocks.size());
    while (m_prefixValid < nb && m_linePrefix[size_t(m_prefixValid)] < line)
        EnsurePrefixTo(m_prefixValid + 1);
    const auto it = std::lower_bound(m_linePrefix.begin(), m_linePrefix.begin() + m_prefixValid + 1, line);
    const int b = int(it - m_linePrefix.begin()) - 1;
    const Block& blk = *m_blocks[size_t(b)];
    int k = m_linePrefix[size_t(b)];
    for (int r = 0; r < blk.rows(); ++r) {
        if (!IsWrappedItem(blk.item[size_t(r)]) && ++k == line)
            return m_cacheRow = m_rowPrefix[size_t(b)] + r + 1;
    }
    return m_cacheRow = m_rowCount;
}

int TEditorScreenStrings::RowToLine(int row) const
{
    if (row <= 0 || m_rowCount == 0)
        return 0;
    if (row >= m_rowCount)
        return LineCount();
    const Loc l = Locate(row);
    const Block& blk = *m_blocks[size_t(l.block)];
    int k = m_linePrefix[size_t(l.block)];
    for (int r = 0; r < l.row; ++r)
        if (!IsWrappedItem(blk.item[size_t(r)]))
            ++k;
    return k;
}

QString TEditorScreenStrings::LineText(int line) const
{
    const int row = LineToRow(line);
    if (row >= m_rowCount)
        throw EStringListError(line);
    const int last = LineEndRow(row);
    if (last == row)
        return RowView(row).toString();
    QString s;
    for (int r = row; r <= last; ++r)
        s.append(RowView(r));
    return s;
}

QString TEditorScreenStrings::JoinRows() const
{
    qsizetype len = 0;
    for (const auto& b : m_blocks)
        len += b->text.size() + 2 * b->rows();
    QString s(len, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(s.data());
    char16_t* d = begin;
    for (const auto& b : m_blocks)
        d = WriteBlockRows(*b, 0, b->rows(), d);
    s.truncate(d - begin);
    return s;
}

void TEditorScreenStrings::ForEachTextChunk(int chunkUnits, const std::function<void(QStringView)>& chunk) const
{
    QString s;
    s.reserve(chunkUnits + 1024);
    for (const auto& b : m_blocks) {
        for (int r = 0; r < b->rows(); ++r) {
            b->text.AppendTo(s, b->start(r), b->ends[size_t(r)] - b->start(r));
            if ((b->item[size_t(r)] & 3u) == raCrlf)
                s.append(u"\r\n");
        }
        if (s.size() >= chunkUnits) {
            chunk(s);
            s.resize(0);
        }
    }
    if (!s.isEmpty())
        chunk(s);
}

int TEditorScreenStrings::GetTextLen() const
{
    if (m_rowCount == 0)
        return 0;
    EnsurePrefix();
    qint64 len = 0;
    for (const auto& b : m_blocks)
        len += b->text.size();
    // Line ends are raCrlf rows and the raEof last row.
    const int breaks = m_linePrefix.back() - (GetRows(m_rowCount - 1) == raEof ? 1 : 0);
    return int(len + 2 * qint64(breaks));
}

qint64 TEditorScreenStrings::StoredBytes() const
{
    qint64 n = TRowText::DecodedBytesHeld();
    for (const auto& b : m_blocks) {
        n += b->text.BytesHeld();
        n += qint64(b->ends.capacity() + b->item.capacity() + b->item2.capacity()) * qint64(sizeof(uint32_t));
        if (b->data)
            n += qint64(b->data->capacity() * sizeof(quintptr));
        if (b->dataStr)
            for (const QString& d : *b->dataStr)
                n += qint64(sizeof(QString)) + d.capacity() * qint64(sizeof(QChar));
    }
    return n;
}

int TEditorScreenStrings::GetLineNumberCount() const
{
    if (m_rowCount == 0)
        return 1;
    return m_rowCount + (GetRows(m_rowCount - 1) != raEof ? 1 : 0);
}

int TEditorScreenStrings::ColToChar(int row, int col) const
{
    if (row < 0 || row > m_rowCount || col < 0)
        return -1;
    if (row == m_rowCount)
        return 0;
    const QStringView text = RowView(row);
    const QString map = GetColumnMap(text, ColumnSettings());
    int c = col;
    if (c < map.size() && map[c] == u'5')
        --c;
    while (c > 0 && c < map.size() && map[c] == u'3')
        --c;
    int index = std::min<int>(int(text.size()), c - ColumnMapExtra(map, c + 1));
    for (int r = row - 1; r >= 0 && GetRows(r) == raWrapped; --r)
        index += RowLength(r);
    return index;
}

// ---- editing -----------------------------------------------------------------------------

TRowMarks TEditorScreenStrings::DeleteRows(int index, int count)
{
    if (index < 0 || index >= m_rowCount || count <= 0)
        return 0;
    count = std::min(count, m_rowCount - index);
    TRowMarks marks = 0;
    for (int r = index; r < index + count; ++r)
        marks |= GetRowMarks(r);
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
    DeleteRowsAt(index, count);
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
    return marks;
}

int TEditorScreenStrings::SplitBlockAt(int index)
{
    if (index >= m_rowCount)
        return int(m_blocks.size());
    const Loc l = Locate(index);
    if (l.row == 0)
        return l.block;
    Block& b = *m_blocks[size_t(l.block)];
    b.materialize();
    auto tail = std::make_unique<Block>();
    tail->unsettled = b.unsettled;
    const uint32_t base = b.start(l.row);
    tail->text = b.text.mid(base);
    for (int r = l.row; r < b.rows(); ++r) {
        tail->ends.push_back(b.ends[size_t(r)] - base);
        tail->item.push_back(b.item[size_t(r)]);
        tail->item2.push_back(b.item2[size_t(r)]);
        if (!IsWrappedItem(b.item[size_t(r)]))
            ++tail->lineEnds;
        if (IsComputed(b.item[size_t(r)]))
            ++tail->computed;
    }
    if (b.data)
        tail->data = std::make_unique<std::vector<quintptr>>(b.data->begin() + l.row, b.data->end());
    if (b.dataStr)
        tail->dataStr = std::make_unique<std::vector<QString>>(b.dataStr->begin() + l.row, b.dataStr->end());
    b.text.truncate(base);
    b.text.squeeze();
    b.ends.resize(size_t(l.row));
    b.item.resize(size_t(l.row));
    b.item2.resize(size_t(l.row));
    if (b.data)
        b.data->resize(size_t(l.row));
    if (b.dataStr)
        b.dataStr->resize(size_t(l.row));
    b.lineEnds -= tail->lineEnds;
    b.computed -= tail->computed;
    BlocksInserted(l.block + 1, 1);
    m_blocks.insert(m_blocks.begin() + l.block + 1, std::move(tail));
    Touch(l.block);
    m_lastBlock = 0;
    return l.block + 1;
}

namespace {

// The units the row that starts Rest takes (Rest running from a row start to the end of its
// logical line, or at least kWrapLookahead units of it: the cut reads no further), or -1 when
// Rest is the last row of its line. The wrap of a line from any row start on depends only on
// the text from there to the line's end.
int WrapCut(QStringView rest, const TColumnMapSettings& cs, const TEditorWrapOption& o)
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
        while (!(cur.Attribute() == u'2' || cur.Attribute() == u'3' || cur.Attribute() == u'5')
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
int WrapLookahead(const TEditorWrapOption& o) { return 2 * o.WrapByte() + 16; }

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

void SetFreshMarks(std::vector<std::unique_ptr<TEditorScreenStrings::Block>>& fresh, int row, TRowMarks m)
{
    for (auto& b : fresh) {
        if (row < b->rows()) {
            uint32_t& it2 = b->item2[size_t(row)];
            it2 = (it2 & 0xFFFFu) | (uint32_t(m) << 16);
            return;
        }
        row -= b->rows();
    }
}

} // namespace

std::vector<std::pair<int, TRowMarks>> TEditorScreenStrings::MarksOfNewRows(int index, int count, int l)
{
    // Row marks of the new rows, from the old rows they replace (only rows that carry any).
    std::vector<std::pair<int, TRowMarks>> out;
    // The old rows' marks, read block by block (one look-up for the first row).
    std::vector<TRowMarks> marks(size_t(std::max(0, count)));
    if (count > 0) {
        const Loc first = Locate(index);
        size_t k = 0;
        for (size_t bi = size_t(first.block); bi < m_blocks.size() && k < marks.size(); ++bi) {
            const Block& b = *m_blocks[bi];
            for (int r = bi == size_t(first.block) ? first.row : 0; r < b.rows() && k < marks.size(); ++r)
                marks[k++] = TRowMarks(b.item2[size_t(r)] >> 16);
        }
    }
    auto oldMarks = [&](int row) { return marks[size_t(row - index)]; };
    auto give = [&](int newRow, TRowMarks m) {
        if (m)
            out.emplace_back(newRow, m);
    };
    if (l < count) {
        // The first surplus rows go; new row i takes the marks of the old row after them.
        TRowMarks surplus = 0;
        for (int r = index; r < index + count - l; ++r)
            surplus |= oldMarks(r);
        if (l == 0)
            ExcludeRowMarks(surplus);
        else
            give(0, TRowMarks(surplus | oldMarks(index + count - l)));
        for (int i = 1; i < l; ++i)
            give(i, oldMarks(index + count - l + i));
    } else if (l > count) {
        if (count > 0) {
            TEditorStoreClient* a = ActiveClient();
            const bool caretInside = a && a->Col() != 0;
            give(caretInside ? 0 : l - count, oldMarks(index));
        }
        for (int i = 1; i < count; ++i)
            give(l - count + i, oldMarks(index + i));
    } else {
        for (int i = 0; i < l; ++i)
            give(i, oldMarks(index + i));
    }
    return out;
}

void TEditorScreenStrings::SpliceBlocks(int index, int count, std::vector<std::unique_ptr<Block>> fresh)
{
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
    const int bi = SplitBlockAt(index);
    DeleteRowsAt(index, count);
    for (const auto& b : fresh)
        m_rowCount += b->rows();
    const int after = bi + int(fresh.size());
    BlocksInserted(bi, int(fresh.size()));
    m_blocks.insert(m_blocks.begin() + bi, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    MayHoldStates(after - 1);
    HintsDoubtfulFrom(after);
    Touch(bi);
    m_lastBlock = 0;
}

void TEditorScreenStrings::PutRowList(int index, int count, const TRowStrings& list)
{
    const int l = list.Count();
    BeginUpdate();
    const std::vector<std::pair<int, TRowMarks>> marks = MarksOfNewRows(index, count, l);

    if (l > 256 || count > 256) {
        // Many rows: splice whole blocks instead of writing row by row.
        std::vector<std::unique_ptr<Block>> fresh;
        {
            TBlockBuilder builder(fresh);
            for (int i = 0; i < l; ++i)
                builder.AddRow(list.RowView(i), list.GetItem(i), list.GetItem2(i) & 0xFFFFu);
        }
        for (const auto& [row, m] : marks)
            SetFreshMarks(fresh, row, m);
        SpliceBlocks(index, count, std::move(fresh));
        for (int i = 0; i < l; ++i) {
            if (const quintptr d = list.GetData(i))
                PutData(index + i, d);
            const QString ds = list.GetDataStr(i);
            if (!ds.isEmpty())
                PutDataStr(index + i, ds);
        }
        EndUpdate();
        return;
    }

    if (l < count)
        DeleteRows(index, count - l);
    else if (l > count)
        InsertRowsAt(index + count, l - count);
    size_t k = 0;
    for (int i = 0; i < l; ++i) {
        const int row = index + i;
        TRowMarks m = 0;
        if (k < marks.size() && marks[k].first == i)
            m = marks[k++].second;
        Put(row, list.Get(i));
        PutItem(row, list.GetItem(i));
        PutItem2(row, (list.GetItem2(i) & 0xFFFFu) | (uint32_t(m) << 16));
        PutData(row, list.GetData(i));
        PutDataStr(row, list.GetDataStr(i));
    }
    EndUpdate();
}

int TEditorScreenStrings::PutTextRows(int index, int count, QStringView text, TRowAttribute last, bool dropEmptyWrapped)
{
    if (text.size() <= 65536 && count <= 256) {
        TEditorStringList list;
        WrapText(text, list);
        if (dropEmptyWrapped && last == raWrapped && list.Count() > 0 && list.Get(list.Count() - 1).isEmpty())
            list.Delete(list.Count() - 1);
        if (list.Count() > 0)
            list.SetRows(list.Count() - 1, last);
        PutRowList(index, count, list);
        return list.Count();
    }
    // A long text goes straight into blocks: no list of row strings in between.
    std::vector<std::unique_ptr<Block>> fresh;
    {
        TBlockBuilder builder(fresh);
        if (text.isEmpty()) {
            builder.AddRow(text, raCrlf, 0);
        } else if (!m_wordWrap) {
            ForEachTextLine(text, [&](QStringView line) { builder.AddRow(line, raCrlf, 0); });
        } else {
            const TColumnMapSettings cs = ColumnSettings();
            ForEachTextLine(text, [&](QStringView line) {
                WrapLine(
                    line, cs, *m_wrapOption,
                    [&](QStringView piece, bool wrapped) { builder.AddRow(piece, wrapped ? raWrapped : raCrlf, 0); },
                    [&] { builder.SetLastRowEnd(raCrlf); });
            });
        }
        builder.Flush();
        if (dropEmptyWrapped && last == raWrapped)
            builder.DropLastEmptyRow();
        builder.SetLastRowEnd(last);
    }
    int l = 0;
    for (const auto& b : fresh)
        l += b->rows();
    BeginUpdate();
    for (const auto& [row, m] : MarksOfNewRows(index, count, l))
        SetFreshMarks(fresh, row, m);
    SpliceBlocks(index, count, std::move(fresh));
    EndUpdate();
    return l;
}

namespace {
std::atomic<long> g_rowsReplaced{0};
std::atomic<long> g_rowsWritten{0};
std::atomic<long> g_rowsSettledAhead{0};
std::atomic<long> g_undoCharsCopied{0};
} // namespace

long TEditorScreenStrings::RowsReplaced() { return g_rowsReplaced.load(); }
long TEditorScreenStrings::RowsWritten() { return g_rowsWritten.load(); }
long TEditorScreenStrings::RowsSettledAhead() { return g_rowsSettledAhead.load(); }
long TEditorScreenStrings::UndoCharsCopied() { return g_undoCharsCopied.load(); }

// The step keeps only what changed: the head and tail that the old text and the N new rows
// from Row share are read back from the rows when the step is applied. The new rows are
// compared where they lie, without joining them.
void TEditorScreenStrings::TrimUndoStep(TUndoData& u, QString old, int row, int n, bool readFromRows) const
{
    const qsizetype newLen = TextLengthOfRows(row, row + n - 1);
    const qsizetype m = std::min(old.size(), newLen);
    static const QChar crlf[2] = {QChar(u'\r'), QChar(u'\n')};
    // Read through a view: the text may be shared with the caller's copy, which stays as it is.
    const QStringView o = old;
    qsizetype head = 0;
    for (int r = row; r < row + n && head < m; ++r) {
        QStringView v = RowView(r);
        qsizetype k = 0;
        while (k < v.size() && head < m && o[head] == v[k])
            ++k, ++head;
        if (k < v.size())
            break;
        if (GetRows(r) == raCrlf) {
            qsizetype j = 0;
            while (j < 2 && head < m && o[head] == crlf[j])
                ++j, ++head;
            if (j < 2)
                break;
        }
    }
    qsizetype tail = 0;
    for (int r = row + n - 1; r >= row && tail < m - head; --r) {
        if (GetRows(r) == raCrlf) {
            int j = 1;
            while (j >= 0 && tail < m - head && o[o.size() - 1 - tail] == crlf[j])
                --j, ++tail;
            if (j >= 0)
                break;
        }
        QStringView v = RowView(r);
        qsizetype k = v.size() - 1;
        while (k >= 0 && tail < m - head && o[o.size() - 1 - tail] == v[k])
            --k, ++tail;
        if (k >= 0)
            break;
    }
    if (readFromRows)
        g_undoCharsCopied += long(old.size());
    const qsizetype changed = old.size() - head - tail;
    if (head + tail > 0 && changed >= old.size() / 2 && !old.isDetached()) {
        // Most of the text changed and the text is the caller's copy (read before the change):
        // the step shares it whole rather than copy the changed part out of it.
        u.InsertStr = std::move(old);
    } else if (head + tail > 0) {
        u.KeepHead = int(head);
        u.KeepTail = int(tail);
        if (changed >= old.size() / 2) {
            // Most of the text changed (a format of the whole text): the step keeps the old
            // text's buffer, cut in place, rather than a second copy of nearly all of it.
            old.truncate(old.size() - tail);
            old.remove(0, head);
            u.InsertStr = std::move(old);
        } else {
            u.InsertStr = old.mid(head, changed);
            g_undoCharsCopied += long(changed);
        }
    } else {
        u.InsertStr = std::move(old);
    }
}

// Under word wrap the rows after an edit are re-wrapped only as far as they change: the wrap of
// a line from a row start on depends only on the text from there to the line's end, so where a
// new row ends at the start of an old row of the line's unchanged tail, the old rows from there
// stay. Where the cuts shift (an insert or delete in text wrapped at a fixed width), the rows are
// re-wrapped for a screen's height past the edit and the next row ends where an old row ended
// (a row narrower than the width, below the screen), so that a key in a long line costs the
// rows around it, not the rest of the line. Returns false (nothing done) where this does not
// apply; the caller then re-wraps the whole line.
bool TEditorScreenStrings::ReplaceWrappedRows(int startRow, int index, int endRow, const QString& s, int settleRows)
{
    const int tailFirst = endRow + 1;
    if (!m_wordWrap || tailFirst >= m_rowCount || s.size() > 65536)
        return false;
    const TColumnMapSettings cs = ColumnSettings();
    const TEditorWrapOption& o = *m_wrapOption;
    const int lookahead = WrapLookahead(o);

    QString t;
    for (int row = startRow; row < index; ++row) {
        t.append(RowView(row));
        AddRowBreak(row, t);
    }
    t.append(s);
    const qsizetype tailStart = t.size();
    qsizetype lineStart = tailStart;
    while (lineStart > 0 && t[lineStart - 1] != u'\r' && t[lineStart - 1] != u'\n')
        --lineStart;

    struct Piece {
        qsizetype off, len;
        TRowAttribute end;
    };
    std::vector<Piece> pieces;
    // The whole lines of the new text before the line that the tail continues.
    ForEachTextLine(QStringView(t).left(lineStart), [&](QStringView line) {
        WrapLine(
            line, cs, o,
            [&](QStringView piece, bool wrapped) {
                pieces.push_back({piece.data() - t.constData(), piece.size(), wrapped ? raWrapped : raCrlf});
            },
            [&] {
                if (!pieces.empty())
                    pieces.back().end = raCrlf;
            });
    });

    // The tail's rows are read as the cuts need them; bounds[k] is where row tailFirst + k starts in t.
    std::vector<qsizetype> bounds;
    int tailRow = tailFirst;
    bool lineDone = false;
    TRowAttribute e = raEof;
    auto readTailRow = [&] {
        bounds.push_back(t.size());
        t.append(RowView(tailRow));
        const TRowAttribute a = GetRows(tailRow);
        if (a != raWrapped || tailRow == m_rowCount - 1) {
            lineDone = true;
            e = a;
        }
        ++tailRow;
    };
    auto ensure = [&](qsizetype pos) {
        while (!lineDone && t.size() - pos < lookahead)
            readTailRow();
    };
    // Past the edit, rows for a screen's height are re-wrapped before an old row end may close.
    if (settleRows < 0)
        settleRows = ScreenRows() + 8;
    int rowsPastEdit = 0;
    int keptFrom = -1; // first old row that stays
    size_t k = 0;
    qsizetype pos = lineStart;
    ensure(pos);
    if (lineDone && t.size() == lineStart) {
        pieces.push_back({pos, 0, e});
    } else {
        for (;;) {
            ensure(pos);
            const QStringView rest = QStringView(t).mid(pos);
            const int cut = WrapCut(rest, cs, o);
            if (cut < 0) {
                if (!rest.isEmpty() || !o.FollowRetMark())
                    pieces.push_back({pos, rest.size(), e});
                break;
            }
            if (pos >= tailStart && rowsPastEdit >= settleRows) {
                // The last old row end within this row's cut closes the re-wrap.
                while (k < bounds.size() && bounds[k] <= pos)
                    ++k;
                size_t j = k;
                while (j < bounds.size() && bounds[j] <= pos + cut)
                    ++j;
                if (j > k && bounds[j - 1] < pos + cut) {
                    pieces.push_back({pos, bounds[j - 1] - pos, raWrapped});
                    keptFrom = tailFirst + int(j - 1);
                    break;
                }
            }
            pieces.push_back({pos, cut, raWrapped});
            pos += cut;
            if (pos > tailStart)
                ++rowsPastEdit;
            while (k < bounds.size() && bounds[k] < pos)
                ++k;
            if (pos >= tailStart && ((k < bounds.size() && bounds[k] == pos) || (!lineDone && pos == t.size()))) {
                keptFrom = k < bounds.size() ? tailFirst + int(k) : tailRow;
                break;
            }
        }
    }
    if (keptFrom < 0)
        pieces.back().end = e;
    const int oldRows = (keptFrom >= 0 ? keptFrom : tailRow) - startRow;
    const int n = int(pieces.size());

    TUndoData& u = m_undoObj->AddUndoData();
    u.DataRow = startRow;
    int r;
    QString old;
    GetLineData(startRow, oldRows, u.RowAttribute, r, old);
    u.RowLengths = RowLengthsUnlessWrapped(startRow, oldRows, old);
    TEditorStringList list;
    list.BeginUpdate();
    for (const Piece& p : pieces)
        list.SetRows(list.Add(t.mid(p.off, p.len)), p.end);
    list.EndUpdate();
    PutRowList(startRow, oldRows, list);
    if (keptFrom >= 0)
        MarkUnsettled(startRow + n - 1, 1);
    g_rowsWritten += n;
    u.DeleteCount = n;
    TrimUndoStep(u, std::move(old), startRow, n);
    const int invalid = UpdateBrackets(startRow, true);
    SetDrawInfo(startRow, r, invalid, n);
    return true;
}

void TEditorScreenStrings::MarkUnsettled(int index, int count)
{
    for (int row = std::max(0, index); row < std::min(index + count, m_rowCount);) {
        const Loc l = Locate(row);
        Block& b = *m_blocks[size_t(l.block)];
        b.unsettled = true;
        row += b.rows() - l.row;
    }
}

bool TEditorScreenStrings::MayHoldUnsettledRows() const
{
    if (!m_wordWrap)
        return false;
    for (const auto& b : m_blocks)
        if (b->unsettled)
            return true;
    return false;
}

bool TEditorScreenStrings::IsUnsettledRow(int index) const
{
    if (!m_wordWrap || index < 0 || index >= m_rowCount - 1 || GetRows(index) != raWrapped)
        return false;
    const TColumnMapSettings cs = ColumnSettings();
    const TEditorWrapOption& o = *m_wrapOption;
    const int lookahead = WrapLookahead(o);
    QString t = RowView(index).toString();
    const qsizetype len = t.size();
    int row = index + 1;
    for (;;) {
        t.append(RowView(row));
        if (GetRows(row) != raWrapped || row == m_rowCount - 1 || t.size() >= len + lookahead)
            break;
        ++row;
    }
    const int cut = WrapCut(t, cs, o);
    return cut < 0 ? t.size() > len : cut != len;
}

// The characters of row Index left of screen column Col.
qsizetype TEditorScreenStrings::CharsBeforeCol(int index, int col) const
{
    const QStringView text = RowView(index);
    const TColumnMapSettings cs = ColumnSettings();
    qsizetype v = 0;
    while (v < text.size() && ExpandTabLength(text.left(v + 1), cs) <= col)
        ++v;
    return v;
}

bool TEditorScreenStrings::SettleRow(int row, int settleRows)
{
    // Carets at or below the row keep their place in the text, top rows below it their row
    // of the text.
    struct Caret {
        TEditorStoreClient* client;
        int row;
        qsizetype offset; // in the text from the row on
    };
    std::vector<Caret> carets;
    std::vector<std::pair<TEditorStoreClient*, int>> tops;
    for (TEditorStoreClient* c : m_clients) {
        if (c->Row() >= row && c->Row() < m_rowCount)
            carets.push_back({c, c->Row(), TextLengthOfRows(row, c->Row() - 1) + CharsBeforeCol(c->Row(), c->Col())});
        if (c->TopRow() > row)
            tops.emplace_back(c, c->TopRow());
    }
    BeginUpdate();
    m_undoObj->BeginRewrap();
    const bool done = ReplaceWrappedRows(row, row, row, RowView(row).toString(), settleRows);
    // The rows replaced and the rows put in their place.
    const int oldEnd = done ? m_drawInfo.Start + m_drawInfo.Delete : row;
    const int moved = done ? m_drawInfo.Insert - m_drawInfo.Delete : 0;
    m_undoObj->EndRewrap();
    EndUpdate();
    if (!done)
        return false;
    if (moved != 0)
        for (const auto& [c, top] : tops)
            if (top >= oldEnd)
                c->SetTopRow(top + moved);
    for (const Caret& k : carets) {
        if (k.row >= oldEnd) { // below the rows re-cut: the same row of the text
            if (moved != 0)
                k.client->MoveCaretWithText(k.row + moved, k.client->Col());
            continue;
        }
        qsizetype v = k.offset;
        int r = row;
        for (; r < m_rowCount - 1; ++r) {
            const qsizetype take = RowLength(r) + (GetRows(r) == raCrlf ? 2 : 0);
            if (v < take)
                break;
            v -= take;
        }
        const QStringView text = RowView(r);
        k.client->MoveCaretWithText(r, ExpandTabLength(text.left(std::min(v, text.size())), ColumnSettings()));
    }
    return true;
}

int TEditorScreenStrings::SettleWrap(int first, int last)
{
    if (!m_wordWrap || m_settling || m_applyingStep)
        return 0;
    m_settling = true;
    int settled = 0;
    for (int row = std::max(0, first); row <= std::min(last, m_rowCount - 2); ++row) {
        if (!IsUnsettledRow(row))
            continue;
        if (!SettleRow(row, last - row + ScreenRows() + 8))
            break;
        ++settled;
    }
    m_settling = false;
    return settled;
}

int TEditorScreenStrings::SettleAheadFrom(int row, int last, int rows)
{
    last = std::min(last, m_rowCount - 2);
    if (!m_wordWrap || m_settling || m_applyingStep)
        return last + 1;
    m_settling = true;
    row = std::max(0, row);
    int work = 0;
    const bool parsed = ReferenceFountain() != nullptr;
    // No more than a screen: the re-parse after it (UpdateBrackets, two screens deep) then
    // reaches the rows kept below and stops there.
    auto span = [&](int from) { return std::min({rows, ScreenRows(), last - from}); };
    auto quietBelow = [&](int r) {
        r = std::min(r, m_rowCount - 1);
        return !RowStatePending(r) || Locate(r).block >= m_cleanFrom;
    };
    while (row <= last && work < rows) {
        const Loc l = Locate(row);
        Block& b = *m_blocks[size_t(l.block)];
        const int blockEnd = row + b.rows() - l.row;
        if (!b.unsettled) {
            row = blockEnd;
            continue;
        }
        // Look through the block; a block looked through from its start and holding no row
        // to settle is clean.
        bool clean = l.row == 0;
        int found = -1;
        for (; row < blockEnd && row <= last && work < rows; ++row, ++work) {
            if (!IsUnsettledRow(row))
                continue;
            // The re-wrap closes at most Last - Row rows further (on a row cut where an old row
            // was cut) and writes no row after Last; a row with no room below it waits. So does a
            // row whose state above is not computed yet (its re-parse would parse all the rows up
            // to it first), or whose rows kept below are not computed while rows further down are
            // (the re-parse would not stop on them and would mark those not computed): the idle
            // walk's parse gets there first.
            if (row < last && (row == 0 || !parsed || (!RowStatePending(row - 1) && quietBelow(row + span(row) + 1)))) {
                found = row;
                break;
            }
            clean = false;
        }
        if (found < 0) {
            if (clean && row >= blockEnd)
                b.unsettled = false;
            continue;
        }
        const int n = span(found);
        const long written = g_rowsWritten;
        const bool done = SettleRow(found, n);
        // Counted apart from what edits and scrolls write (see RowsSettledAhead).
        g_rowsSettledAhead += g_rowsWritten - written;
        g_rowsWritten = written;
        if (!done) {
            row = found + 1;
            continue;
        }
        work += n;
        // The rows up to the one that closes the re-wrap are a wrap from their start.
        row = found + n;
    }
    m_settling = false;
    return row;
}

std::vector<int> TEditorScreenStrings::RowLengthsUnlessWrapped(int index, int count, const QString& text) const
{
    std::vector<int> lengths;
    if (!m_wordWrap || count <= 0)
        return lengths;
    TEditorStringList list;
    WrapText(text, list);
    // As PutTextRows for a step's text: an empty last row goes when the rows end inside a line.
    const TRowAttribute last = GetRows(index + count - 1);
    if (last == raWrapped && list.Count() > 0 && list.RowView(list.Count() - 1).isEmpty())
        list.Delete(list.Count() - 1);
    bool same = list.Count() == count;
    for (int i = 0; same && i < count; ++i)
        same = list.RowView(i) == RowView(index + i) && (i + 1 == count || list.GetRows(i) == GetRows(index + i));
    if (same)
        return lengths;
    for (int i = 0; i < count; ++i)
        lengths.push_back(int(RowView(index + i).size()));
    return lengths;
}

int TEditorScreenStrings::PutRowsOfLengths(int index, int count, QStringView text, TRowAttribute last,
                                           const std::vector<int>& lengths)
{
    TEditorStringList list;
    list.BeginUpdate();
    qsizetype pos = 0;
    for (size_t k = 0; k < lengths.size(); ++k) {
        const int len = lengths[k];
        const int i = list.Add(text.mid(pos, len).toString());
        pos += len;
        // Where the last row ends its line, the break that ends the text is that row's (a row of
        // the full width and an empty last row of its line), not this one's.
        const bool lastRowsBreak = last == raCrlf && pos + 2 == text.size() && k + 1 < lengths.size();
        if (text.mid(pos, 2) == u"\r\n" && !lastRowsBreak) {
            list.SetRows(i, raCrlf);
            pos += 2;
        } else {
            list.SetRows(i, raWrapped);
        }
    }
    if (list.Count() > 0)
        list.SetRows(list.Count() - 1, last);
    list.EndUpdate();
    PutRowList(index, count, list);
    // Rows of given lengths are not a wrap of their text (see RowLengthsUnlessWrapped).
    MarkUnsettled(index, list.Count());
    return list.Count();
}

void TEditorScreenStrings::ReplaceRows(int index, int count, const QString& s)
{
    ReplaceRowsRead(index, count, s, nullptr);
}

void TEditorScreenStrings::ReplaceRows(int index, int count, const QString& s, const QString& replaced)
{
    ReplaceRowsRead(index, count, s, &replaced);
}

void TEditorScreenStrings::ReplaceRowsRead(int index, int count, const QString& s, const QString* replaced)
{
    if (count > 0)
        g_rowsReplaced += count;
    if (index < 0 || count < 0 || index + count - 1 > m_rowCount - 1 || (count == 0 && s.isEmpty()))
        return;
    BeginUpdate();
    // The wrap from two rows before the edit on stays as it is.
    int startRow = index > 0 && index - 1 < m_rowCount && GetRows(index - 1) == raWrapped ? index - 1 : index;
    // Text put after a last row without line break continues that row's line (a new row
    // behind it would leave an end-of-text row in the middle).
    if (index == m_rowCount && m_rowCount > 0 && GetRows(m_rowCount - 1) != raCrlf) {
        startRow = m_rowCount - 1;
        if (startRow > 0 && GetRows(startRow - 1) == raWrapped)
            --startRow;
    }
    const int endRow = index + count - 1;
    const bool endsLine = endRow >= 0 && (endRow == m_rowCount - 1 || GetRows(endRow) != raWrapped);
    if (index == startRow && endsLine && s.isEmpty() && count > 0) {
        TUndoData& u = m_undoObj->AddUndoData();
        u.DataRow = index;
        int n;
        GetLineData(index, count, u.RowAttribute, n, u.InsertStr);
        u.RowLengths = RowLengthsUnlessWrapped(index, count, u.InsertStr);
        const TRowMarks m = DeleteRows(index, count);
        if (m_rowCount == 0)
            ExcludeRowMarks(m);
        else if (m) {
            const int target = std::min(index, m_rowCount - 1);
            SetRowMarks(target, GetRowMarks(target) | m);
        }
        const int invalid = UpdateBrackets(index, true);
        SetDrawInfo(index, count, invalid, 0);
        EndUpdate();
        return;
    }
    if (ReplaceWrappedRows(startRow, index, endRow, s)) {
        EndUpdate();
        return;
    }
    int lineEnd = LineEndRow(endRow);
    TRowAttribute e;
    if (endRow < lineEnd) {
        e = GetRows(lineEnd);
    } else if (lineEnd + 1 < m_rowCount) {
        lineEnd = LineEndRow(lineEnd + 1);
        e = GetRows(lineEnd);
    } else {
        e = s.endsWith(u'\n') ? raCrlf : raEof;
    }
    TUndoData& u = m_undoObj->AddUndoData();
    u.DataRow = startRow;
    int r;
    QString old;
    // The caller's text of the replaced rows is taken when they are whole lines and it is as long
    // as they are.
    const bool given = replaced && startRow == index && lineEnd == endRow
                       && replaced->size() == TextLengthOfRows(startRow, lineEnd);
    if (given) {
        old = *replaced;
        r = lineEnd - startRow + 1;
        u.RowAttribute = GetRows(lineEnd);
    } else {
        GetLineData(startRow, lineEnd - startRow + 1, u.RowAttribute, r, old);
    }
    u.RowLengths = RowLengthsUnlessWrapped(startRow, r, old);

    QString t;
    for (int row = startRow; row < index; ++row) {
        t.append(RowView(row));
        AddRowBreak(row, t);
    }
    t.append(s);
    for (int row = endRow + 1; row <= lineEnd; ++row) {
        t.append(RowView(row));
        AddRowBreak(row, t);
    }
    const int n = PutTextRows(startRow, lineEnd - startRow + 1, t, e);
    g_rowsWritten += n;
    u.DeleteCount = n;
    TrimUndoStep(u, std::move(old), startRow, n, !given);
    const int invalid = UpdateBrackets(startRow, true);
    SetDrawInfo(startRow, r, invalid, n);
    EndUpdate();
}

// ---- an edit inside one row --------------------------------------------------------------

namespace {
// How far a quick scan step may read past where it stops (a bracket, a doubled quote).
constexpr qsizetype kQuickReach = 16;
// How far past the edit the old scan's token starts are kept for the new scan to meet.
constexpr qsizetype kQuickWindow = 1024;
} // namespace

struct TEditorScreenStrings::QuickEditScan {
    std::unique_ptr<TFountainParser> parser;
    int removed = 0;
    // Where both scans start: a place before the edit that no token before it reads past.
    qsizetype from = 0;
    int fromBracket = -1;
    // The old scan's token starts at or past the edit's end, each with the open pair there.
    std::vector<std::pair<qsizetype, int>> starts;
    // The state stored at the next row's start: the old row's end.
    int oldEnd = -1;
};

bool TEditorScreenStrings::QuickEditPrepare(int index, int pos, int removed, QuickEditScan& scan)
{
    const TFountain* fountain = ReferenceFountain();
    if (!fountain || m_deferStates > 0 || m_deferFrom >= 0 || index + 1 >= m_rowCount)
        return false;
    const TRowAttributeData start = GetRowData(index), next = GetRowData(index + 1);
    if (!PlainState(start) || !PlainState(next))
        return false;
    scan.parser = fountain->CreateParser();
    scan.removed = removed;
    scan.oldEnd = next.BracketIndex;
    const QStringView row = RowView(index);
    qsizetype p = 0, at = 0;
    int b = start.BracketIndex;
    // The tokens that end well before the edit are the same after it.
    for (;;) {
        const qsizetype p0 = p;
        const int b0 = b;
        const int r = scan.parser->QuickStep(row, p, at, b);
        if (r < 0)
            return false;
        if (r == 0 || p + kQuickReach >= pos) {
            scan.from = p0;
            scan.fromBracket = b0;
            break;
        }
    }
    p = scan.from;
    b = scan.fromBracket;
    const qsizetype editEnd = qsizetype(pos) + removed;
    while (p <= editEnd + kQuickWindow) {
        const int before = b;
        const int r = scan.parser->QuickStep(row, p, at, b);
        if (r < 0)
            return false;
        if (at >= editEnd)
            scan.starts.emplace_back(at, before);
        if (r == 0)
            break;
    }
    return true;
}

bool TEditorScreenStrings::QuickEditStates(int index, int pos, int inserted, QuickEditScan& scan, int& invalid)
{
    const QStringView row = RowView(index);
    const qsizetype delta = qsizetype(inserted) - scan.removed;
    const qsizetype editEnd = qsizetype(pos) + inserted;
    qsizetype p = scan.from, at = 0;
    int b = scan.fromBracket;
    size_t k = 0;
    int end = b;
    bool met = false;
    for (;;) {
        const int before = b;
        const int r = scan.parser->QuickStep(row, p, at, b);
        if (r < 0)
            return false;
        if (at >= editEnd) {
            // The same place of the unchanged tail in the same state: the rest scans alike.
            const qsizetype old = at - delta;
            while (k < scan.starts.size() && scan.starts[k].first < old)
                ++k;
            if (k < scan.starts.size() && scan.starts[k].first == old && scan.starts[k].second == before) {
                met = true;
                break;
            }
        }
        if (r == 0) {
            end = b;
            break;
        }
    }
    invalid = 1;
    if (met || end == scan.oldEnd)
        return true;
    TRowAttributeData state = InitialState();
    state.BracketIndex = end;
    state.PrevRowAttribute = GetRows(index);
    HintsDoubtfulFrom(Locate(index).block + 1);
    const int horizon = std::min(index + 1 + 2 * ScreenRows(), m_rowCount - 1);
    invalid += RunStates(index + 1, state, horizon, true, true, *scan.parser);
    return true;
}

bool TEditorScreenStrings::EditInRow(int index, int pos, int removed, QStringView s)
{
    if (index < 0 || index >= m_rowCount || pos < 0 || removed < 0)
        return false;
    if (GetRows(index) == raWrapped || (index > 0 && GetRows(index - 1) == raWrapped))
        return false;
    const int length = RowLength(index);
    if (qsizetype(pos) + removed > length || s.contains(u'\r') || s.contains(u'\n'))
        return false;
    if (removed == 0 && s.isEmpty())
        return true;
    g_rowsReplaced += 1;
    BeginUpdate();
    QuickEditScan scan;
    const bool quick = QuickEditPrepare(index, pos, removed, scan);
    const Loc l = Locate(index);
    Block& b = *m_blocks[size_t(l.block)];
    const uint32_t from = b.start(l.row);
    TUndoData& u = m_undoObj->AddUndoData();
    u.DataRow = index;
    u.DeleteCount = 1;
    u.RowAttribute = GetRows(index);
    u.KeepHead = pos;
    // The step's text is the row as GetLineData reads it: its line break is part of the tail.
    u.KeepTail = length - pos - removed + (u.RowAttribute == raCrlf ? 2 : 0);
    b.text.AppendTo(u.InsertStr, qsizetype(from) + pos, removed);
    g_undoCharsCopied += long(removed);
    b.text.replace(qsizetype(from) + pos, removed, s);
    const int64_t delta = int64_t(s.size()) - removed;
    for (size_t r = size_t(l.row); r < b.ends.size(); ++r)
        b.ends[r] = uint32_t(int64_t(b.ends[r]) + delta);
    g_rowsWritten += 1;
    int invalid = 1;
    if (!quick || !QuickEditStates(index, pos, int(s.size()), scan, invalid)) {
        // The row's end state by a parse of the row: its start state is taken as new so that
        // the parse does not stop on it.
        if (index + 1 < m_rowCount) {
            HintsDoubtfulFrom(l.block + 1);
            MarkNotComputed(index);
            invalid = UpdateBrackets(index, true);
        }
    }
    SetDrawInfo(index, 1, invalid, 1);
    EndUpdate();
    return true;
}

// The caret goes back where the step had it, and scrolling to it re-wraps no row on the way: the
// row and column would be those of rows that change under them. The editor settles the rows it
// shows afterwards.
void TEditorScreenStrings::Undo()
{
    const bool held = std::exchange(m_applyingStep, true);
    m_undoObj->Undo();
    m_applyingStep = held;
}

void TEditorScreenStrings::Redo()
{
    const bool held = std::exchange(m_applyingStep, true);
    m_undoObj->Redo();
    m_applyingStep = held;
}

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

// ---- word wrap ---------------------------------------------------------------------------


void TEditorScreenStrings::WrapText(QStringView s, TRowStrings& rows) const
{
    rows.BeginUpdate();
    rows.Clear();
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
    if (ExpandTabLength(s, cs) < m_wrapOption->WrapByte())
        return 1;
    int n = 0;
    WrapLine(s, cs, *m_wrapOption, [&](QStringView, bool) { ++n; }, [] {});
    return n;
}

void TEditorScreenStrings::RebuildRows(bool wrap)
{
    const TColumnMapSettings cs = ColumnSettings();
    const int wrapByte = m_wrapOption->WrapByte();
    TRowAttribute lastAttr = GetRows(m_rowCount - 1);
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
            if (builder.PendingRows() == 0)
                keep.clear();
            row = last + 1;
        }
        builder.Flush();
    }
    ClearStorage();
    m_blocks = std::move(out);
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

void TEditorScreenStrings::BeginLoad()
{
    m_loadOldRows = m_rowCount;
    Clear();
    m_loadEndsWithBreak = false;
    m_loadAny = false;
}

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
    std::vector<std::unique_ptr<Block>> out;
    {
        TBlockBuilder builder(out);
        ForEachTextLine(piece, [&](QStringView line) {
            if (continueLast) {
                continueLast = false;
                const int last = m_rowCount - 1;
                Put(last, RowView(last).toString() + line.toString());
                return;
            }
            builder.AddRow(line, raCrlf, 0);
        });
    }
    for (auto& b : out) {
        m_rowCount += b->rows();
        m_blocks.push_back(std::move(b));
    }
    m_cleanFrom = kNoBlock;
    Touch(0);
    const char16_t lastCh = piece.back().unicode();
    m_loadEndsWithBreak = lastCh == u'\n' || lastCh == u'\r';
    m_loadLastWasCR = lastCh == u'\r';
    m_loadAny = true;
}

void TEditorScreenStrings::EndLoad()
{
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
    BeginUpdate();
    BeginLoad();
    AppendText(text);
    EndLoad();
    EndUpdate();
}

// ---- repaint plan ------------------------------------------------------------------------

TScreenUpdatePlan PlanScreenUpdate(const TEditorDrawInfo& info, int visibleRows, int rowCount, int topRow,
                                   TNumberMode numbers)
{
    TScreenUpdatePlan p;
    if (!info.NeedUpdate)
        return p;
    const int d = info.Insert - info.Delete;
    if (std::abs(d) > visibleRows) {
        p.RepaintAll = true;
        return p;
    }
    const int b = info.Start + std::max(info.Insert, info.Invalid);
    const bool pastEnd = b > rowCount - 1;
    p.InvalidateFirst = info.Start;
    p.InvalidateLast = b - 1;
    if (d == 0) {
        if (pastEnd)
            p.InvalidateLast = b + 1;
    } else {
        p.ScrollFrom = b;
        p.ScrollBy = d;
        if (pastEnd) {
            p.ExtraFirst = b;
            p.ExtraLast = b + 1;
        }
    }
    if (numbers == TNumberMode::Line || (numbers == TNumberMode::Row && d != 0 && topRow + visibleRows >= rowCount)) {
        p.LeftbarFirst = b;
        p.LeftbarLast = info.Start + visibleRows;
    }
    return p;
}

} // namespace qv
