#pragma once
// The editor's row store: the text as screen rows, each with the way it ends and the
// highlighting-parser state at its start, shared by every editor that shows it (its
// clients). Every change of the text goes through ReplaceRows, which re-wraps the touched
// logical lines, records one undo step, keeps row marks on their rows, re-parses only as far
// as the stored state at a row start changes (rows further down are parsed lazily when they
// are shown) and tells the clients which rows changed.
//
// Storage: rows live in blocks of a few hundred rows (one text per block, Latin-1 while it can
// be, plus row offsets and the two attribute words), with running row and line counts per
// block, so row and logical-line access is O(log n) (O(1) when walking rows in order) and an
// edit touches one block, never the whole text.
#include "editor/fountain.h"
#include "editor/rowattr.h"
#include "editor/wrap.h"

#include <climits>
#include <memory>
#include <vector>

namespace qv {

class TBlockBuilder;
class TEditorUndoObj;
struct TUndoData;

// What the last change did, for the clients' repaint.
struct TEditorDrawInfo {
    int Start = 0;   // first row touched
    int Delete = 0;  // rows removed there
    int Insert = 0;  // rows put there
    int Invalid = 0; // rows whose highlighting state changed, counted from Start
    bool NeedUpdate = false;
};

// An editor as the store sees it. The first client is the store's reference editor: its
// settings decide the column map, the screen height used for the re-parse horizon and the
// parser. Every method has a neutral default so that light clients (tests, tools) override
// only what they have.
class TEditorStoreClient {
public:
    virtual ~TEditorStoreClient() = default;
    // Caret (screen row and column) and top row.
    virtual int Row() const { return 0; }
    virtual int Col() const { return 0; }
    virtual void SetRow(int) {}
    virtual void SetCol(int) {}
    // The rows under the caret were cut anew and the caret's place in the text is now row Row,
    // column Col: set it there without scrolling.
    virtual void MoveCaretWithText(int row, int col)
    {
        SetRow(row);
        SetCol(col);
    }
    virtual int TopRow() const { return 0; }
    virtual void SetTopRow(int) {}
    virtual bool Focused() const { return false; }
    // Loading from a stream / being destroyed: whole-text work waits.
    virtual bool Loading() const { return false; }
    virtual bool Destroying() const { return false; }
    virtual void CleanSelection() {}
    // Row i's highlighting changed (repaint it).
    virtual void InvalidateRow(int) {}
    // The store changed; the draw information says which rows (see PlanScreenUpdate).
    virtual void DoChange(const TEditorDrawInfo&) {}
    // Recompute metrics and scroll ranges, repaint all.
    virtual void Relayout() {}
    // Rows that fit in the screen height (screen height div row height).
    virtual int ScreenRows() const { return 50; }
    // Tab width, delimiters and the ambiguous-width rule (wrap fields are the store's).
    virtual TColumnMapSettings ColumnMapSettings() const { return TColumnMapSettings(); }
    // The fountain whose parser highlights the text; nullptr for none.
    virtual const TFountain* ActiveFountain() const { return nullptr; }
    // Parse every row when the states are rebuilt instead of only the first screens.
    virtual bool InitBracketsFull() const { return false; }
    virtual void BeginCaretUpdate() {}
    virtual void EndCaretUpdate() {}
    // Caret to the character Offset units after the start of row Row (line breaks count 2).
    virtual void SetCaretByOffset(int /*row*/, int /*offset*/) {}
};

class TEditorScreenStrings : public TRowStrings {
public:
    TEditorScreenStrings();
    ~TEditorScreenStrings() override;
    TEditorScreenStrings(const TEditorScreenStrings&) = delete;
    TEditorScreenStrings& operator=(const TEditorScreenStrings&) = delete;

    // ---- row list ----
    int Count() const override { return m_rowCount; }
    QString Get(int index) const override;
    QStringView RowView(int index) const override;
    // The length of row Index in UTF-16 units, without reading its text (a Latin-1 block is
    // not widened for it).
    int RowLength(int index) const;
    // The first Units units of row Index (the whole row when it is shorter), as RowView gives
    // them, except that a longer row in a block held as Latin-1 is not widened whole for them:
    // they are copied out alone (see TRowText::Part), the view valid until the text changes or
    // the heads of other rows were read. What the editor draws of a long row is read this way.
    QStringView RowHead(int index, qsizetype units) const;
    // Appends Length units of row Index from Pos to Out, copied out of the row's block without
    // widening it (a long row is read in pieces this way).
    void AppendRowPart(int index, qsizetype pos, qsizetype length, QString& out) const;
    // The text of rows Index .. LastRow joined without line breaks, LastRow being the last row
    // that is stored with Index (a view, valid until the next change).
    QStringView RowsTextFrom(int index, int& lastRow) const;
    void Put(int index, const QString& s) override;
    void Insert(int index, const QString& s) override;
    void Delete(int index) override;
    // Drops selections, undo steps and row marks, empties the store, carets to 0,0.
    void Clear() override;
    uint32_t GetItem(int index) const override;
    void PutItem(int index, uint32_t value) override;
    uint32_t GetItem2(int index) const override;
    void PutItem2(int index, uint32_t value) override;
    quintptr GetData(int index) const override;
    void PutData(int index, quintptr value) override;
    QString GetDataStr(int index) const override;
    void PutDataStr(int index, const QString& value) override;

    // ---- clients ----
    // The store lives as long as someone holds it (editors hold a shared_ptr); the client
    // list is who is told about changes.
    void AddClient(TEditorStoreClient* client);
    void RemoveClient(TEditorStoreClient* client);
    int ClientCount() const { return int(m_clients.size()); }
    TEditorStoreClient* Client(int i) const { return m_clients[size_t(i)]; }
    TEditorStoreClient* FirstClient() const { return m_clients.empty() ? nullptr : m_clients.front(); }
    TEditorStoreClient* ActiveClient() const;
    // Moves a client from the store it holds to another one; nothing when it is the same.
    static void ExchangeStore(TEditorStoreClient* client, std::shared_ptr<TEditorScreenStrings>& holder,
                              const std::shared_ptr<TEditorScreenStrings>& target);

    // Settings used while no client is there (tools, tests, benchmarks).
    void SetDefaultFountain(const TFountain* f) { m_defaultFountain = f; }
    void SetDefaultColumnSettings(const TColumnMapSettings& s) { m_defaultColumns = s; }
    void SetDefaultScreenRows(int rows) { m_defaultScreenRows = rows; }
    void SetDefaultInitBracketsFull(bool v) { m_defaultInitFull = v; }

    // The column-map settings in force (reference editor's, with the store's wrap fields).
    TColumnMapSettings ColumnSettings() const;
    const TFountain* ReferenceFountain() const;

    // ---- editing ----
    // Replaces rows Index .. Index + Count - 1 by the text S (which may hold CR LF): the one
    // edit primitive, one undo step.
    void ReplaceRows(int index, int count, const QString& s);
    // The same, Replaced being the text of those rows as GetLineData gives it, read by the caller
    // just before (the whole text a command read to work on): the undo step takes it, shared, and
    // does not read the rows again. A text of another length, or rows that are not whole lines,
    // and the rows are read as ever.
    void ReplaceRows(int index, int count, const QString& s, const QString& replaced);
    // Replaces Removed units at Pos of row Index by S, the row being a whole line (not
    // wrapped, not continued) and S holding no line break: one undo step that keeps only the
    // removed units, the row's text edited in place and, where the parser has its quick row
    // scan, the state at the row's end found from the edit's neighbourhood (the scan from the
    // row's start to the edit and on until it meets the old scan in the unchanged tail)
    // instead of a parse of the row. A key in a long unwrapped row costs the units up to the
    // edit, not the row. False (nothing done) where it does not apply.
    bool EditInRow(int index, int pos, int removed, QStringView s);
    // Puts the text of step D back where the step replaced part of one whole line without its
    // line break (a key's step, or its redo), the way EditInRow edits: the row edited in place,
    // nothing of it read but the units the step replaces, which go to Replaced. False (nothing
    // done) where the step is not such a step or the rows it would take are not one row.
    bool ApplyStepInRow(const TUndoData& d, QString& replaced);
    // A key in a long wrapped line re-wraps only the rows near it and may leave, a screen
    // below, a row that ends before the wrap would end it (see ReplaceWrappedRows); undo puts
    // such rows back. Rows First .. Last are about to be shown: from any such row among them the
    // line is re-wrapped (the text stays; carets keep their place in the text, top rows below
    // it their row of the text) as far as Last and a screen further. The re-wrap is undone with
    // the step before it, and a redo step waiting puts the rows back first (see
    // TEditorUndoObj::BeginRewrap). Returns how many rows were re-wrapped from.
    int SettleWrap(int first, int last);
    // The same for rows the editor does not show, while it is idle: from row Row on, the rows
    // that a wrap from their start would cut elsewhere, each re-wrapped for at most Rows rows
    // and never past row Last (a row with no room below it before Last waits, and so does a
    // row whose highlighting state above is not computed yet), until about Rows rows were
    // looked at or written. Returns the row to go on from; past Last when none is left there.
    int SettleAheadFrom(int row, int last, int rows);
    // Whether some row may still be cut elsewhere than a wrap from its start cuts it.
    bool MayHoldUnsettledRows() const;
    // True while SettleWrap or SettleAheadFrom re-wraps: the rows change, the text does not.
    bool Settling() const { return m_settling; }
    // Row Index is a wrapped row that a wrap from its start would cut elsewhere.
    bool IsUnsettledRow(int index) const;
    qsizetype CharsBeforeCol(int index, int col) const;
    // How many rows ReplaceRows was given in this process: tests count the rows an edit touches.
    static long RowsReplaced();
    // How many rows the edits (ReplaceRows) and the re-wraps of rows about to be shown
    // (SettleWrap) wrote in this process: the rows an edit re-wrapped, which tests count for an
    // edit in a long wrapped line.
    static long RowsWritten();
    // How many rows the re-wraps of rows not shown (SettleAheadFrom, the idle walk) wrote in
    // this process; they are not among RowsWritten.
    static long RowsSettledAhead();
    // How many characters the edits' undo steps copied in this process: the replaced text read
    // out of the rows and any copy made of it to keep only what changed. Tests count it for a
    // replace of the whole text.
    static long UndoCharsCopied();
    // How many units the rows' texts were copied out as in this process (Get and GetLineData):
    // a counter for tests of paths that must read a long row's part, not the row.
    static long RowUnitsRead();
    void PutRowList(int index, int count, const TRowStrings& list);
    // Puts the rows of Text (its lines wrapped by the store's settings; an empty text is one
    // empty row) in place of Count rows at Index, the last new row ending as Last; with
    // DropEmptyWrapped an empty last row goes when Last is raWrapped. Row marks as PutRowList.
    // Returns the number of new rows. A long text goes into the blocks without a row list.
    int PutTextRows(int index, int count, QStringView text, TRowAttribute last, bool dropEmptyWrapped = false);
    // Puts the rows of Text cut at the given lengths (a row followed by CR LF in Text ends its
    // line, the last row ends as Last) in place of Count rows at Index; returns their number.
    int PutRowsOfLengths(int index, int count, QStringView text, TRowAttribute last, const std::vector<int>& lengths);
    // The lengths of the Count rows from Index (Text being their text as GetLineData gives it)
    // when a wrap of Text alone would cut it otherwise; empty when it would give these rows.
    std::vector<int> RowLengthsUnlessWrapped(int index, int count, const QString& text) const;
    TRowMarks DeleteRows(int index, int count);
    void GetLineData(int index, int rowCount, TRowAttribute& rowAttribute, int& count, QString& s) const;
    void AddRowBreak(int index, QString& s) const;
    int LineStartRow(int index) const;
    int LineEndRow(int index) const;

    // ---- highlighting states ----
    int UpdateBrackets(int row, bool notify);
    // Between these, the re-parse after each edit waits (edits made top down, as a replace-all
    // makes them): an edit close below the last waiting one joins its run, and the run is parsed
    // once, from its first edit to its last and on until the stored states agree. The caller
    // repaints the rows from the first edit down.
    void BeginDeferStates();
    void EndDeferStates();
    void InitBrackets();
    // Makes sure row's stored state is computed (paint time).
    void EnsureRowState(int row)
    {
        if (row >= 0 && row < m_rowCount && GetBrackets(row) == -2)
            UpdateBrackets(row, false);
    }
    // Computes the states of rows Row .. Row + Rows - 1 not computed yet (parsing ahead while
    // idle, from the top down); returns the row after them.
    int ParseAheadFrom(int row, int rows);
    // True while row's stored state is not computed yet.
    bool RowStatePending(int row) const { return row >= 0 && row < m_rowCount && GetBrackets(row) == -2; }
    // Rows parsed so far (a counter for tests and benchmarks).
    qint64 ParsedRowCount() const { return m_parsedRows; }
    void ResetParsedRowCount() { m_parsedRows = 0; }
    // Blocks an edit's bookkeeping visited so far (block index entries computed and block
    // start states settled): a counter for tests and benchmarks.
    qint64 BlocksWalked() const { return m_blocksWalked; }
    // Rows looked up by their index (Locate) so far: a counter for tests and benchmarks of
    // paths that must walk the blocks rather than the rows one by one.
    qint64 RowLookups() const { return m_rowLookups; }
    // The length of rows First .. Last as text, a CR LF after each row that ends its line.
    qsizetype TextLengthOfRows(int first, int last) const;
    // The length of the longest logical line, from the rows' lengths block by block.
    qsizetype LongestLineLength() const;
    // Bytes the rows hold: their texts (one byte a character in a block whose characters are
    // all below U+0100, two in the others), the per-row words, and the widened copies of the
    // blocks read last (see TRowText): a counter for tests and benchmarks.
    qint64 StoredBytes() const;

    // ---- draw information ----
    void SetDrawInfo(int start, int del, int invalid, int ins);
    const TEditorDrawInfo& DrawInfo() const { return m_drawInfo; }

    // ---- word wrap ----
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value);
    TEditorWrapOption& WrapOption() { return *m_wrapOption; }
    virtual void WrapText(QStringView s, TRowStrings& rows) const;
    virtual int WrapCount(QStringView s) const;
    void WrapAll();
    void UnwrapAll();

    // ---- undo ----
    TEditorUndoObj& UndoObj() { return *m_undoObj; }
    // Undo and redo settle no rows (SettleWrap) while they run, the caret's move among them.
    void Undo();
    void Redo();

    // ---- row marks ----
    void IncludeRowMarks(TRowMarks marks) { m_validRowMarks |= marks; }
    void ExcludeRowMarks(TRowMarks marks) { m_validRowMarks &= TRowMarks(~marks); }
    TRowMarks ValidRowMarks() const { return m_validRowMarks; }

    // ---- logical lines ----
    // Rows that are not raWrapped, plus the last row when it is.
    int LineCount() const;
    // First row of logical line Index; Index = LineCount gives the row count.
    int LineToRow(int line) const;
    // The 0-based logical line of a row.
    int RowToLine(int row) const;
    // The joined text of logical line Index without its line break.
    QString LineText(int line) const;

    // ---- position queries ----
    // Text length as the edit messages count it: every row plus 2 per line break.
    int GetTextLen() const;
    // 1 for an empty store, else the row count plus 1 when the text ends with a line break.
    int GetLineNumberCount() const;
    // Screen column ACol of row ARow to a character index in its logical line (a tab's fill
    // maps to the tab, either half of a double-width character to it); -1 outside.
    int ColToChar(int row, int col) const;

    // ---- whole text ----
    // All rows joined, CR LF after each raCrlf row.
    QString JoinRows() const;
    // The same text in pieces of about ChunkUnits units that end at row ends.
    void ForEachTextChunk(int chunkUnits, const std::function<void(QStringView)>& chunk) const;
    // Clears and takes a whole text: CR LF, LF or CR end a line, a final line break adds no
    // empty line, NUL is an ordinary character; then wraps and rebuilds the states.
    void SetText(QStringView text);
    // Streaming form of SetText: BeginLoad, AppendText per piece of text (each piece ends
    // at a line end except maybe the last), EndLoad.
    // ExpectedUnits: at most how many units the pieces will bring (0: not known); a line that
    // comes in many pieces then gets its room once, at its first piece after the first.
    void BeginLoad(qsizetype expectedUnits = 0);
    void AppendText(QStringView piece);
    void EndLoad();

    // Client helpers.
    void NotifyClients();
    void CleanSelections();
    void AdjustClientRows();
    void ResetClientCols();
    void RelayoutClients();

protected:
    void SetUpdateState(bool updating) override;

public:
    struct Block;

private:
    struct Loc {
        int block;
        int row;
    };
    Loc Locate(int row) const;
    void EnsurePrefix() const;
    void EnsurePrefixTo(int block) const;
    // Keep the block marks below on their blocks when blocks come and go.
    void BlocksInserted(int at, int n);
    void BlockErased(int at);
    bool HintUsable(int block) const;
    void MayHoldStates(int block);
    void Touch(int block) const
    {
        ++m_layoutVersion;
        if (block < m_prefixValid)
            m_prefixValid = block;
    }
    bool ReplaceWrappedRows(int startRow, int index, int endRow, const QString& s, int settleRows = -1);
    // Re-wraps the line from row Index (SettleWrap's step); false when it could not.
    bool SettleRow(int index, int settleRows);
    // Rows Index .. Index + Count - 1 may be cut elsewhere than a wrap from their start cuts.
    void MarkUnsettled(int index, int count);
    // ReadFromRows: Old was read out of the rows for the step (counted as copied).
    void TrimUndoStep(TUndoData& u, QString old, int row, int n, bool readFromRows = true) const;
    void ReplaceRowsRead(int index, int count, const QString& s, const QString* replaced);
    // EditInRow's states: the state at the end of row Index (edited at Pos, Removed units
    // having become Inserted) from the quick scans of the row before and after the edit; the
    // rows below re-parsed from there where it changed. False where the quick scan cannot tell.
    struct QuickEditScan;
    bool QuickEditPrepare(int index, int pos, int removed, QuickEditScan& scan);
    bool QuickEditStates(int index, int pos, int inserted, QuickEditScan& scan, int& invalid);
    // Whether EditInRow may replace Removed units at Pos of row Index by S.
    bool InRowEditFits(int index, int pos, int removed, QStringView s) const;
    // EditInRow's edit without its undo step: the text, the states below and the draw information.
    void ReplaceInRow(int index, int pos, int removed, QStringView s);
    // Puts the texts of List's rows in place of as many rows from Index when they lie in one
    // block, as one edit of its text (a re-wrap that moves the cut of every row would otherwise
    // move the block's units once for each row); false (nothing done) where they do not.
    bool PutRowTexts(int index, const TRowStrings& list);
    void InsertRowsAt(int index, int n);
    // Makes row Index the first row of a block; returns that block's position.
    int SplitBlockAt(int index);
    void DeleteRowsAt(int index, int n);
    void AppendBlockRows(std::unique_ptr<Block> b);
    // Marks of L new rows that take the place of Count rows at Index, as (new row, marks) in
    // row order; marks of rows that go without a successor leave the marks in use.
    std::vector<std::pair<int, TRowMarks>> MarksOfNewRows(int index, int count, int l);
    // Puts ready blocks in place of Count rows at Index.
    void SpliceBlocks(int index, int count, std::vector<std::unique_ptr<Block>> fresh);
    void MarkAllNotComputed(int fromRow);
    // Start states of whole blocks found by the quick row scan (see Block::hint): the text
    // changed in or above a block makes the hints below it doubtful until a re-parse shows the
    // state after the change is the one stored (RunStates stopping on a match).
    void HintsDoubtfulFrom(int block);
    void SettleHints(int stopRow);
    void ComputeHints();
    int QuickStates(int begin, TRowAttributeData& state, int last, bool notify, TFountainParser& parser);
    void RowEndState(int row, TRowAttributeData& state, TFountainParser& parser) const;
    int RunStates(int begin, TRowAttributeData& state, int horizon, bool stopOnMatch, bool notify,
                  TFountainParser& parser);
    int ReparseStates(int row, int last, bool notify);
    void FlushDeferredStates();
    int HintHoldsAfter(int row, const TRowAttributeData& state, TFountainParser& parser);
    bool StoredEquals(int row, const TRowAttributeData& d) const;
    int ScreenRows() const;
    bool RefLoading() const;
    void RebuildRows(bool wrap);
    // Adds the rows of the logical line of rows Row to Last, wrapped, to Builder, reading the line
    // in windows of kLongLineWindow units (a long row of a Latin-1 block is not widened whole for
    // it); false (nothing added) for a line shorter than a window, which is wrapped whole.
    bool WrapLongLine(TBlockBuilder& builder, int row, int last) const;
    static constexpr qsizetype kLongLineWindow = 64 * 1024;
    void ClearStorage();

    std::vector<std::unique_ptr<Block>> m_blocks;
    mutable std::vector<int> m_rowPrefix;  // rows before block b
    mutable std::vector<int> m_linePrefix; // line ends before block b
    mutable int m_prefixValid = 0;         // prefix entries valid for blocks < m_prefixValid (+1)
    mutable int m_lastBlock = 0;
    // Rows or line ends changed since: invalidates the sequential line cache.
    mutable quint64 m_layoutVersion = 0;
    mutable int m_cacheLine = -1;
    mutable int m_cacheRow = 0;
    mutable quint64 m_cacheVersion = 0;
    int m_rowCount = 0;
    int m_updateCount = 0;

    std::vector<TEditorStoreClient*> m_clients;
    TEditorDrawInfo m_drawInfo;
    TRowMarks m_validRowMarks = 0;
    std::unique_ptr<TEditorUndoObj> m_undoObj;
    bool m_wordWrap = false;
    bool m_settling = false; // SettleWrap or SettleAheadFrom re-wraps (a caret moved meanwhile does not settle)
    bool m_applyingStep = false; // Undo or Redo runs: nothing is settled meanwhile
    std::unique_ptr<TEditorWrapOption> m_wrapOption;

    const TFountain* m_defaultFountain = nullptr;
    TColumnMapSettings m_defaultColumns;
    int m_defaultScreenRows = 50;
    bool m_defaultInitFull = false;
    qint64 m_parsedRows = 0;
    static constexpr int kNoBlock = INT_MAX;
    // Hints of the blocks from here down are doubtful (see HintsDoubtfulFrom), and from here
    // down gone (a re-parse did not settle them): kNoBlock for none.
    int m_doubtfulFrom = kNoBlock;
    int m_hintsGoneFrom = kNoBlock;
    // Blocks from here down hold no computed row (kNoBlock: not known), so that marking the
    // rows below an edit not computed ends there.
    int m_cleanFrom = kNoBlock;
    // Edits waiting for their re-parse (BeginDeferStates): the first and the last one's row, -1 for none.
    int m_deferStates = 0;
    int m_deferFrom = -1;
    int m_deferLast = -1;
    mutable qint64 m_blocksWalked = 0;
    mutable qint64 m_rowLookups = 0;
    std::unique_ptr<TFountainParser> m_batchParser;
    const TFountain* m_batchFountain = nullptr;
    bool m_loadEndsWithBreak = false;
    bool m_loadLastWasCR = false;
    bool m_loadAny = false;
    int m_loadOldRows = 0;
    // Units the load may still bring (BeginLoad's ExpectedUnits less the pieces taken).
    qsizetype m_loadUnitsLeft = 0;
    friend class TBlockBuilder;
};

// What a client does with a change report: repaint rows, or scroll part of the text area.
struct TScreenUpdatePlan {
    bool RepaintAll = false;       // more rows changed than are visible
    int InvalidateFirst = 0;       // rows to repaint: InvalidateFirst .. InvalidateLast
    int InvalidateLast = -1;
    int ScrollFrom = 0;            // scroll rows from here by ScrollBy rows (0: no scroll)
    int ScrollBy = 0;
    int ExtraFirst = 0, ExtraLast = -1; // rows to repaint beyond the last row after a scroll
    int LeftbarFirst = 0, LeftbarLast = -1; // line-number bar rows to repaint
};
enum class TNumberMode { None, Line, Row };
TScreenUpdatePlan PlanScreenUpdate(const TEditorDrawInfo& info, int visibleRows, int rowCount, int topRow,
                                   TNumberMode numbers);

} // namespace qv
