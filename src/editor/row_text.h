#pragma once
// The text of one block of the row store. While few of its characters are above U+00FF (the
// usual SQL script, with a Japanese literal or comment here and there) it is kept as Latin-1
// bytes, one byte a character, with the others beside it as (position, character) pairs; a
// block where they are many (one in kMaxWideShare or more) is kept as UTF-16, until the block
// is cut up or rebuilt and can be narrowed again. Positions and lengths are in UTF-16 units
// either way.
//
// Readers get UTF-16 views: a Latin-1 block is widened whole into a small per-thread cache of
// the blocks read last (kDecodedBlocks of them), so a view stays valid until the block
// changes or that many other Latin-1 blocks have been read after it. An edit of a block whose
// widened copy is cached edits only the copy, which stands for the text until it leaves the
// cache, when the block is narrowed again: a run of edits and reads in one block (a replace-all)
// widens and narrows it once.
//
// A long text (a long row) keeps room to spare in front of its units as well as behind them, and
// an edit moves the units on its shorter side: a key near the start of a 16 MB row moves the few
// units before it.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace qv {

class TRowText {
public:
    static constexpr int kDecodedBlocks = 8;
    static constexpr int kDecodedParts = 2;
    // A narrow text holds fewer than one character above U+00FF in this many.
    static constexpr int kMaxWideShare = 8;

    TRowText() = default;
    TRowText(TRowText&& other) noexcept;
    TRowText& operator=(TRowText&& other) noexcept;
    TRowText(const TRowText&) = delete;
    TRowText& operator=(const TRowText&) = delete;
    ~TRowText();

    // The pieces joined (Latin-1 when they all are).
    static TRowText FromPieces(const std::vector<QStringView>& pieces, qsizetype length);
    static TRowText FromText(QStringView text) { return FromPieces({text}, text.size()); }

    qsizetype size() const;
    // True while the text is held as UTF-16.
    bool IsWide() const;
    // Characters above U+00FF a narrow text holds beside its bytes.
    qsizetype Patches() const;
    // The text from Pos on, or Length units of it.
    QStringView view(qsizetype pos = 0) const { return Whole().mid(pos); }
    QStringView view(qsizetype pos, qsizetype length) const { return Whole().mid(pos, length); }
    // Length units from Pos as UTF-16 without widening the text: a copy of that part alone, kept
    // in a small per-thread cache of the parts read last (kDecodedParts of them), so that a view
    // stays valid until the text changes or that many other parts have been read after it. A
    // text held as UTF-16, or whose widened copy is cached, gives a view of that.
    QStringView Part(qsizetype pos, qsizetype length) const;
    // Appends Length units from Pos to Out (without widening the block).
    void AppendTo(QString& out, qsizetype pos, qsizetype length) const;
    // Writes Length units from Pos to Dst (without widening the block).
    void CopyTo(char16_t* dst, qsizetype pos, qsizetype length) const;
    // The text from Pos on as its Latin-1 bytes, a '?' standing for each character above U+00FF;
    // null while the text is held as UTF-16 (or its widened copy was edited).
    QLatin1StringView NarrowView(qsizetype pos) const
    {
        return m_wide || m_stale ? QLatin1StringView() : QLatin1StringView(m_latin1.constData() + pos, m_latin1.size() - pos);
    }

    void replace(qsizetype pos, qsizetype length, QStringView s);
    void remove(qsizetype pos, qsizetype length) { replace(pos, length, QStringView()); }
    TRowText mid(qsizetype pos, qsizetype length = -1) const;
    void truncate(qsizetype pos);
    qsizetype capacity() const { return m_wide ? m_utf16.capacity() : m_latin1.capacity(); }
    // Room for the text to grow to Capacity units at its end and more (and room in front of a
    // long one), as an edit that grows a text leaves it,
    // taken now, once, so that a text that grows piece by piece (a long line loaded) is written
    // where it stays: memory the allocator moves to grow a text costs on this kind of machine
    // what fresh memory costs, page by page, at its next use (a key far into a 16 MB row).
    void Reserve(qsizetype capacity);
    void squeeze();

    // Bytes this text holds (its own storage, not the cached widened copy).
    qsizetype BytesHeld() const;
    // Bytes the widened copies cached in this thread hold.
    static qsizetype DecodedBytesHeld();
    // How many times a Latin-1 block was widened in this thread (a counter for tests).
    static qint64 Widenings();
    // How many times an edit made a text's storage larger in this thread (a counter for tests:
    // a long text moved to larger memory pays the page faults of its whole length).
    static qint64 Growths();
    // How many units of text were moved, copied, widened or narrowed in this thread: the units
    // an edit moves aside (or the whole text, when it goes to larger memory or makes room in
    // front of itself), a block widened for a read, a widened copy narrowed back into its block,
    // and the parts copied out (a counter for tests: a key in a long row costs the units between
    // it and the row's nearer end, not the row).
    static qint64 UnitsCopied();

private:
    QStringView Whole() const;
    // The cached widened copy of this text, or nullptr.
    QString* Cached() const;
    void Widen();
    void DropCached() const;
    // Drops the cached parts of this text (it changed).
    void DropParts() const;
    // Brings the bytes and patches up to the cached copy after edits of the copy only.
    void Sync() const;
    // Narrow form of Text (bytes and patches) when it holds few enough characters above U+00FF.
    bool NarrowFrom(QStringView text);
    bool WantsWide() const { return qsizetype(m_patches.size()) * kMaxWideShare > m_latin1.size(); }

    // A character above U+00FF at a position of a narrow text (its byte there is a '?'), held as
    // its position plus m_shift: an edit near the start of a long text moves the units before it
    // and changes m_shift instead of the place of every such character after it (see replace).
    struct Patch {
        int32_t at;
        char16_t ch;
    };
    qsizetype PosOf(const Patch& p) const { return qsizetype(p.at) - m_shift; }
    // The first patch at Pos or after it.
    std::vector<Patch>::const_iterator PatchFrom(qsizetype pos) const;
    QByteArray m_latin1;
    // By position. A character above U+00FF typed or removed moves the entries behind it in
    // the list (not the text's units).
    std::vector<Patch> m_patches;
    qsizetype m_shift = 0;
    QString m_utf16;
    bool m_wide = false;
    // Names this text in the cache; 0 until it is first read widened.
    mutable quint64 m_id = 0;
    // The cached copy was edited and the bytes and patches were not: the copy is the text.
    mutable bool m_stale = false;
};

} // namespace qv
